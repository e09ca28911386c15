#include "support/WhenModal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

QByteArray RunningTest()
{
    const char* function = QTest::currentTestFunction();
    if (!function)
        return {};
    const char* tag = QTest::currentDataTag();
    return QByteArray(function) + '/' + (tag ? tag : "");
}

void WhenModal(const QString& className, std::function<void(QDialog*)> act)
{
    static int seq = 0;
    // The answer announces itself with a message that the test expects: QtTest
    // fails the test function at its end when an expected message never came.
    const QByteArray answered = QStringLiteral("WhenModal #%1: answered the dialog %2").arg(++seq).arg(className).toUtf8();
    QTest::ignoreMessage(QtInfoMsg, answered.constData());
    const QByteArray armedIn = RunningTest();

    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, className, act, answered, armedIn] {
        if (RunningTest() != armedIn) {   // its test function is over: the answer goes with it
            timer->stop();
            timer->deleteLater();
            return;
        }
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != className || !dlg->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        qInfo("%s", answered.constData());
        QPointer<QDialog> guard(dlg);
        act(dlg);
        if (guard && guard->isVisible()) {
            QTest::qFail(qPrintable(QStringLiteral("WhenModal: the dialog %1 (\"%2\") is still open after its answer")
                                        .arg(className, guard->windowTitle())),
                         __FILE__, __LINE__);
            guard->reject();
        }
    });
    timer->start();
}

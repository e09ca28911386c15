// Helpers of the product master tests: answering the modal dialogs that a
// button opens (the edit password prompt, a group or product dialog) while
// the button's handler waits for them.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Acts on the next modal dialog of the given class as soon as it is shown.
// The action must close it: a dialog still open after it fails the test
// (and is then rejected, so the test does not hang on it).
inline void WhenModal(const QString& className, std::function<void(QDialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, className, act] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != className || !dlg->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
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

// Types the password into the edit and delete password prompt and presses OK.
inline void AnswerPassword(const QString& typed)
{
    WhenModal(QStringLiteral("frmEdtDelPass"), [typed](QDialog* dlg) {
        auto* box = dlg->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        box->setText(typed);
        dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
}

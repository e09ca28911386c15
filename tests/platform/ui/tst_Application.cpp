// What escapes a slot or an event handler: the application's notify logs
// it, shows it once, and the program goes on with its next event.
#include "platform/db/Database.h"
#include "platform/ui/Application.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void escapedErrorsAreShownOnceAndTheProgramGoesOn()
    {
        MsgRecorder boxes;
        const int before = ui::Application::escapedErrors();

        // A button whose slot fails with a database error, pressed as a user does.
        QPushButton failing(QStringLiteral("Fail"));
        QObject::connect(&failing, &QPushButton::clicked, [] {
            throw db::DbError(db::ErrorKind::CannotOpen, 14, QStringLiteral("The folder /x holds a password on line 3."));
        });
        failing.show();
        QVERIFY(QTest::qWaitForWindowExposed(&failing, kEventWaitMs));
        QTest::mouseClick(&failing, Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon(), int(ui::vbCritical));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("The folder /x holds a password on line 3.")),
                 qPrintable(boxes.last().text));

        // A timer's slot failing with any other exception, and one throwing
        // a non-exception; the events queued after them still run.
        bool laterRan = false;
        QObject scope;   // timers that have not run go with the function
        QTimer::singleShot(0, &scope, [] { throw std::runtime_error("index out of range"); });
        QTimer::singleShot(0, &scope, [] { throw 42; });
        QTimer::singleShot(0, &scope, [&laterRan] { laterRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(laterRan, kEventWaitMs);
        QCOMPARE(boxes.count(), 3);
        QVERIFY(boxes.messages().at(1).text.contains(QStringLiteral("index out of range")));
        QCOMPARE(ui::Application::escapedErrors(), before + 3);

        // An error met while the box of an earlier one stands is logged, not
        // shown: one box, never a cascade of them.
        QPushButton inner;
        QObject::connect(&inner, &QPushButton::clicked, [] { throw std::runtime_error("second"); });
        ui::MsgBoxHandler previous = ui::setMsgBoxHandler([&inner, &boxes](const ui::MsgRequest&) {
            QTest::mouseClick(&inner, Qt::LeftButton);
            return int(ui::vbOK);
        });
        inner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&inner, kEventWaitMs));
        QTest::mouseClick(&failing, Qt::LeftButton);
        ui::setMsgBoxHandler(previous);
        QCOMPARE(ui::Application::escapedErrors(), before + 5);

        // The program still answers.
        bool answered = false;
        QPushButton fine;
        QObject::connect(&fine, &QPushButton::clicked, [&answered] { answered = true; });
        fine.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fine, kEventWaitMs));
        QTest::mouseClick(&fine, Qt::LeftButton);
        QVERIFY(answered);
    }
};

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    testshard::Guarded<TestApplication> t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_Application.moc"

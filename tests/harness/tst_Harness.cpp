// The test programs' own helpers: an answer armed for a dialog that never
// comes fails the test function that armed it and answers nothing later; a
// test program's process killed on purpose leaves no folder behind.
#include "support/ChildRun.h"
#include "support/TestSupport.h"
#include "support/WhenModal.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

const QString kNeverShown = QStringLiteral("frmNeverShown");

}  // namespace

class TestHarness : public QObject {
    Q_OBJECT
private slots:
    // Seen from a second run of this program: the function that armed an
    // answer for a dialog that never came fails, naming the dialog; a later
    // function's dialog of the same name is not answered by it; an answer
    // whose dialog came passes.
    void unusedAnswerFailsItsTest()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        const ChildRun run = RunChildTests({QStringLiteral("armsForNothing"), QStringLiteral("answeredInTime"),
                                            QStringLiteral("laterDialogIsNotAnswered")});
        const QString& out = run.output;
        QVERIFY2(run.finished, qPrintable(out));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::armsForNothing() Not all expected messages were received")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("answered the dialog frmNeverShown")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::answeredInTime()")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::laterDialogIsNotAnswered()")), qPrintable(out));
    }

    // Run only by the check above.
    void armsForNothing()
    {
        if (!InHarnessChild())
            QSKIP("run by unusedAnswerFailsItsTest");
        WhenModal(kNeverShown, [](QDialog* d) { d->accept(); });
        QTest::qWait(50);
    }
    void answeredInTime()
    {
        if (!InHarnessChild())
            QSKIP("run by unusedAnswerFailsItsTest");
        QDialog d;
        d.setObjectName(QStringLiteral("frmShown"));
        bool answered = false;
        WhenModal(d.objectName(), [&answered](QDialog* dlg) {
            answered = true;
            dlg->accept();
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QVERIFY(answered);
    }
    void laterDialogIsNotAnswered()
    {
        if (!InHarnessChild())
            QSKIP("run by unusedAnswerFailsItsTest");
        QDialog d;
        d.setObjectName(kNeverShown);
        QTimer::singleShot(300, &d, [&d] { d.done(7); });
        QCOMPARE(d.exec(), 7);
    }

    // A test program's process started by a test and killed on purpose (a
    // workstation killed in the middle of its save) leaves nothing in the
    // temporary folder.
    void killedChildLeavesNoFolder()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        QTemporaryDir tmp, runtime;   // the child's temporary folder; Qt's runtime folder kept out of it
        QVERIFY(tmp.isValid() && runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HARNESS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("waitsToBeKilled")});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("waiting"), 60000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
    void waitsToBeKilled()
    {
        if (!InHarnessChild())
            QSKIP("run by killedChildLeavesNoFolder");
        MsgRecorder rec;   // as a worker records its message boxes
        printf("waiting\n");
        fflush(stdout);
        QTest::qWait(60000);
    }
};

QTEST_MAIN(TestHarness)
#include "tst_Harness.moc"

// The guard against dialogs that nobody answers (support/DialogGuard.h):
// one left open fails the running test within seconds, names it and closes
// it; one that a test is driving, or that stands over running work, is left
// alone.
#include "support/DialogGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

constexpr int kShortTimeout = 400;

// Collects what the guard reports instead of failing the test, with a short
// timeout, for as long as it lives.
struct Reports {
    QStringList texts;
    testguard::FailureHook previous;
    int previousTimeout = testguard::dialogTimeout();
    Reports()
    {
        previous = testguard::setFailureHook([this](const QString& t) { texts << t; });
        testguard::setDialogTimeout(kShortTimeout);
    }
    ~Reports()
    {
        testguard::setFailureHook(previous);
        testguard::setDialogTimeout(previousTimeout);
    }
};

using MakeDialog = std::function<QDialog*()>;

}  // namespace

class TestDialogGuard : public QObject {
    Q_OBJECT
private slots:
    void leftOpenIsReportedAndClosed_data()
    {
        QTest::addColumn<MakeDialog>("make");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("message box") << MakeDialog([] {
            auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Save changes"),
                                        QStringLiteral("Do you want to save?"), QMessageBox::Yes | QMessageBox::No);
            box->setInformativeText(QStringLiteral("Three lines changed"));
            return box;
        }) << QStringList{QStringLiteral("QMessageBox"), QStringLiteral("Save changes"), QStringLiteral("Do you want to save?"),
                          QStringLiteral("Three lines changed")};
        QTest::newRow("file dialog") << MakeDialog([] {
            auto* d = new QFileDialog(nullptr, QStringLiteral("Export"), QDir::tempPath());
            d->setAcceptMode(QFileDialog::AcceptSave);
            return d;
        }) << QStringList{QStringLiteral("QFileDialog"), QStringLiteral("Export"), QDir::tempPath()};
        QTest::newRow("input dialog") << MakeDialog([] {
            auto* d = new QInputDialog;
            d->setWindowTitle(QStringLiteral("Password"));
            d->setLabelText(QStringLiteral("Type the password"));
            return d;
        }) << QStringList{QStringLiteral("Password"), QStringLiteral("Type the password")};
        QTest::newRow("program's own dialog") << MakeDialog([] {
            auto* d = new QDialog;
            d->setObjectName(QStringLiteral("frmPick"));
            d->setWindowTitle(QStringLiteral("Pick a series"));
            auto* lay = new QVBoxLayout(d);
            lay->addWidget(new QLabel(QStringLiteral("Series to open")));
            lay->addWidget(new QLineEdit);
            return d;
        }) << QStringList{QStringLiteral("frmPick"), QStringLiteral("Pick a series"), QStringLiteral("Series to open")};
    }
    void leftOpenIsReportedAndClosed()
    {
        QFETCH(MakeDialog, make);
        QFETCH(QStringList, named);
        Reports reports;
        std::unique_ptr<QDialog> d(make());
        QElapsedTimer clock;
        clock.start();
        const int result = d->exec();
        const qint64 took = clock.elapsed();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!d->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(took >= kShortTimeout && took < 20 * kShortTimeout, qPrintable(QString::number(took)));
        QCOMPARE(reports.texts.size(), 1);
        for (const QString& n : named)
            QVERIFY2(reports.texts.constFirst().contains(n), qPrintable(reports.texts.constFirst()));
    }

    // A dialog that a test is working on, or that shows the progress of work,
    // is not waiting for anybody.
    void drivenIsLeftAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a test waits inside it") << "wait";
        QTest::newRow("keys typed now and then") << "keys";
        QTest::newRow("progress over running work") << "progress";
    }
    void drivenIsLeftAlone()
    {
        QFETCH(QString, how);
        Reports reports;
        const int span = 3 * kShortTimeout;
        if (how == QLatin1String("progress")) {
            QProgressDialog progress(QStringLiteral("Working"), QString(), 0, 100);
            progress.setWindowModality(Qt::ApplicationModal);
            progress.setMinimumDuration(0);
            progress.show();
            QVERIFY(QApplication::activeModalWidget() == &progress);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < span) {
                QTest::qSleep(5);   // the work
                progress.setValue(int(clock.elapsed() * 100 / span));
                QCoreApplication::processEvents();
            }
            progress.close();
        } else {
            QDialog d;
            auto* box = new QLineEdit(&d);
            (new QVBoxLayout(&d))->addWidget(box);
            if (how == QLatin1String("wait")) {
                QTimer::singleShot(0, &d, [&] {
                    QTest::qWait(span);
                    d.accept();
                });
            } else {
                // The dialog's loop sleeps between the keys.
                auto* typing = new QTimer(&d);
                QObject::connect(typing, &QTimer::timeout, box, [box] { QTest::keyClick(box, Qt::Key_A); });
                typing->start(kShortTimeout / 4);
                QTimer::singleShot(span, &d, [&] {
                    typing->stop();
                    d.accept();
                });
            }
            QCOMPARE(d.exec(), int(QDialog::Accepted));
            if (how == QLatin1String("keys"))
                QVERIFY(box->text().size() >= 4);
        }
        QVERIFY2(reports.texts.isEmpty(), qPrintable(reports.texts.join(QLatin1Char('\n'))));
    }

    // Without a hook the standing dialog fails the test function it stands in,
    // and the program goes on with the next one: seen from a second run of
    // this program that leaves one open.
    void failsTheRunningTestAndGoesOn()
    {
        if (qEnvironmentVariableIsSet("QV_GUARD_CHILD"))
            QSKIP("the parent's check");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_GUARD_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QV_TEST_DIALOG_TIMEOUT"), QString::number(kShortTimeout));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("leaveOneOpen"), QStringLiteral("runsAfterward")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(clock.elapsed() < 30000, qPrintable(out));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 1, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestDialogGuard::leaveOneOpen()")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("Left open on purpose")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("went on")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestDialogGuard::runsAfterward()")), qPrintable(out));
    }

    // Run only by the check above.
    void leaveOneOpen()
    {
        if (!qEnvironmentVariableIsSet("QV_GUARD_CHILD"))
            QSKIP("run by failsTheRunningTestAndGoesOn");
        QMessageBox box(QMessageBox::Information, QStringLiteral("Left open on purpose"), QStringLiteral("Nobody answers"));
        box.exec();
        qInfo("went on");
    }
    void runsAfterward()
    {
        if (!qEnvironmentVariableIsSet("QV_GUARD_CHILD"))
            QSKIP("run by failsTheRunningTestAndGoesOn");
    }
};

QTEST_MAIN(TestDialogGuard)
#include "tst_DialogGuard.moc"

// The guard against dialogs that nobody answers (support/DialogGuard.h):
// one left open fails the running test within seconds, names it and closes
// it, also a window shown modal without a loop of its own while the test
// polls; one that a test is driving, or that stands over running work, is
// left alone.
#include "support/ChildRun.h"
#include "support/DialogGuard.h"
#include "support/TestMain.h"
#include "support/Waits.h"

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

    // A window shown modal with show() or open() has no loop of its own: the
    // test polls around it (qWait, as QTRY_* does), and nobody answers it.
    void shownWithoutLoopIsReportedAndClosed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dialog shown modal") << "dialog";
        QTest::newRow("dialog opened window-modal") << "open";
        QTest::newRow("plain window shown modal") << "window";
    }
    void shownWithoutLoopIsReportedAndClosed()
    {
        QFETCH(QString, how);
        Reports reports;
        QWidget owner;
        if (how == QLatin1String("open"))
            owner.show();
        std::unique_ptr<QWidget> w(how == QLatin1String("window") ? new QWidget : new QDialog(&owner));
        w->setWindowTitle(QStringLiteral("Choose the company"));
        (new QVBoxLayout(w.get()))->addWidget(new QLabel(QStringLiteral("Companies of this folder"), w.get()));
        if (how == QLatin1String("open")) {
            static_cast<QDialog*>(w.get())->open();
        } else {
            w->setWindowModality(Qt::ApplicationModal);
            w->show();
        }
        QVERIFY(QApplication::activeModalWidget() == w.get());
        QElapsedTimer clock;
        clock.start();
        while (w->isVisible() && clock.elapsed() < 20 * kShortTimeout)
            QTest::qWait(20);
        const qint64 took = clock.elapsed();
        QVERIFY2(!w->isVisible(), qPrintable(QString::number(took)));
        QVERIFY2(took >= kShortTimeout / 2, qPrintable(QString::number(took)));
        QCOMPARE(reports.texts.size(), 1);
        for (const char* named : {"shown without a loop of its own", "Choose the company", "Companies of this folder"})
            QVERIFY2(reports.texts.constFirst().contains(QLatin1String(named)), qPrintable(reports.texts.constFirst()));
    }

    // A dialog that a test is working on, or that shows the progress of work,
    // is not waiting for anybody.
    void drivenIsLeftAlone_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a test waits inside it") << "wait";
        QTest::newRow("keys typed now and then") << "keys";
        QTest::newRow("progress over running work") << "progress";
        QTest::newRow("keys typed into a window shown modal") << "shown";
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
        } else if (how == QLatin1String("shown")) {
            // No loop of its own: the test types now and then and polls between.
            QDialog d;
            auto* box = new QLineEdit(&d);
            (new QVBoxLayout(&d))->addWidget(box);
            d.setWindowModality(Qt::ApplicationModal);
            d.show();
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < span) {
                QTest::keyClick(box, Qt::Key_A);
                QTest::qWait(kShortTimeout / 4);
            }
            QVERIFY(d.isVisible());
            d.accept();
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

    // Keys and clicks that go to the window beneath a dialog do not answer it,
    // whether the dialog runs its own loop or was only shown modal.
    void inputBeneathIsNoAnswer_data()
    {
        QTest::addColumn<bool>("ownLoop");
        QTest::newRow("dialog in its own loop") << true;
        QTest::newRow("dialog shown modal") << false;
    }
    void inputBeneathIsNoAnswer()
    {
        QFETCH(bool, ownLoop);
        Reports reports;
        QWidget beneath;
        auto* box = new QLineEdit(&beneath);
        (new QVBoxLayout(&beneath))->addWidget(box);
        beneath.show();
        QDialog d(&beneath);
        d.setWindowTitle(QStringLiteral("Nobody types here"));
        d.setWindowModality(Qt::ApplicationModal);
        QTimer typing;
        QObject::connect(&typing, &QTimer::timeout, box, [box] {
            QTest::keyClick(box, Qt::Key_A);
            QTest::mouseClick(box, Qt::LeftButton);
        });
        typing.start(kShortTimeout / 8);
        QElapsedTimer clock;
        clock.start();
        if (ownLoop) {
            QTimer::singleShot(20 * kShortTimeout, &d, &QDialog::accept);   // not reached when the guard works
            QCOMPARE(d.exec(), int(QDialog::Rejected));
        } else {
            d.show();
            while (d.isVisible() && clock.elapsed() < 20 * kShortTimeout)
                QTest::qWait(20);
        }
        typing.stop();
        QVERIFY2(!d.isVisible() && clock.elapsed() < 20 * kShortTimeout, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(box->text().size() >= 4);   // the keys did arrive beneath
        QCOMPARE(reports.texts.size(), 1);
        QVERIFY2(reports.texts.constFirst().contains(QLatin1String("Nobody types here")), qPrintable(reports.texts.constFirst()));
    }

    // Without a hook the standing dialog fails the test function it stands in,
    // and the program goes on with the next one: seen from a second run of
    // this program that leaves one open.
    // Without a hook the standing dialog, or the window shown modal while the
    // test polls, fails the test function it stands in, within seconds, and
    // the program goes on with the next one: seen from a second run of this
    // program that leaves them open.
    void failsTheRunningTestAndGoesOn()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_TEST_DIALOG_TIMEOUT"), QString::number(kShortTimeout));
        QElapsedTimer clock;
        clock.start();
        const ChildRun run = RunChildTests({QStringLiteral("leaveOneOpen"), QStringLiteral("leaveOneShownModal"),
                                            QStringLiteral("returnWithOneStanding"), QStringLiteral("runsAfterward")},
                                           env, kProgramWaitMs);
        const QString& out = run.output;
        // Shorter than the poll below that the guard's close of its window ends.
        QVERIFY2(run.finished && clock.elapsed() < kEventWaitMs, qPrintable(out));
        QCOMPARE(run.exitCode, 3);   // the number of failed functions
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestDialogGuard::leaveOneOpen()")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("Left open on purpose")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("went on")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestDialogGuard::leaveOneShownModal()")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("Shown modal on purpose")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("closed under the poll")), qPrintable(out));
        // The function that returns with a modal window standing fails, named
        // with the window; the window is no fault of the next function.
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestDialogGuard::returnWithOneStanding()")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("Standing on purpose")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestDialogGuard::runsAfterward()")), qPrintable(out));
    }

    // Run only by the check above.
    void leaveOneOpen()
    {
        if (!InHarnessChild())
            QSKIP("run by failsTheRunningTestAndGoesOn");
        QMessageBox box(QMessageBox::Information, QStringLiteral("Left open on purpose"), QStringLiteral("Nobody answers"));
        box.exec();
        qInfo("went on");
    }
    void leaveOneShownModal()
    {
        if (!InHarnessChild())
            QSKIP("run by failsTheRunningTestAndGoesOn");
        QDialog d;
        d.setWindowTitle(QStringLiteral("Shown modal on purpose"));
        d.setWindowModality(Qt::ApplicationModal);
        d.show();
        // A poll that would wait long for something the window keeps from happening.
        QElapsedTimer clock;
        clock.start();
        while (d.isVisible() && clock.elapsed() < kEventWaitMs)
            QTest::qWait(50);
        if (!d.isVisible())
            qInfo("closed under the poll");
    }
    void returnWithOneStanding()
    {
        if (!InHarnessChild())
            QSKIP("run by failsTheRunningTestAndGoesOn");
        auto* d = new QDialog;   // outlives the function, as a window a test forgot would
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowTitle(QStringLiteral("Standing on purpose"));
        d->setWindowModality(Qt::ApplicationModal);
        d->show();
        QTest::qWait(10);
    }
    void runsAfterward()
    {
        if (!InHarnessChild())
            QSKIP("run by failsTheRunningTestAndGoesOn");
        // The window left standing before is closed here, in another function.
        if (auto* w = QApplication::activeModalWidget())
            w->close();
    }
};

QV_TEST_MAIN(TestDialogGuard)
#include "tst_DialogGuard.moc"

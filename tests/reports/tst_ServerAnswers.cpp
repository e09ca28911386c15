// A database server that does not answer: the server process of one of this
// program's sessions is stopped (SIGSTOP) under a report window, a note
// window's save and a bare statement, on the test server's Unix socket and
// over TCP. Within a few seconds the program says that it waits for the
// server, keeps handling paint events and takes a Cancel (a click or
// Escape), which ends the wait within a second in words, with nothing saved
// and the window as it was; once the server runs again the same action goes
// through. The program never gives up by itself on a server whose
// connection is sound: a stopped process, a long statement, a server that
// takes no new session are waited for. A left wait ends the user's action:
// its later waits end at once. A write refused by a session of the
// program's own that the server has not let go of yet says so. A database
// that refuses new sessions is asked once a second, by the windows' and the
// threads' attempts together, over the socket and TCP alike.
//
// The stopped processes hold up every other session of their server that
// waits for all of them (a database dropped waits for each process to take
// note), so this program runs on a server of its own (CMakeLists.txt).
#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "documents/DispatchSave.h"
#include "documents/SaveFate.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/db/Database.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "platform/db/ServerSession.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"
#include "production/FrmOpStkWIP.h"
#include "production/FrmShortStk.h"
#include "production/FrmShortStkGrid.h"
#include "production/PdnFixture.h"
#include "support/CleanUp.h"
#include "support/GridKeys.h"
#include "support/HeldCommits.h"
#include "support/ServerSaves.h"
#include "records/NoteKinds.h"
#include "reports/RptStkVal.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/Waits.h"
#include "support/TestSupport.h"
#include "support/DispatchWorker.h"
#include "support/WorkerLines.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QInputMethodEvent>
#include <QCloseEvent>
#include <QThread>
#include <QtTest/qtestspontaneevent.h>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <optional>
#include <csignal>
#include <thread>
#include <sys/types.h>

using namespace notes;

namespace {

using db::waits::kConnectionDeadMs;
using db::waits::kServerNoticeMs;

// How long leaving a wait (at kLeaveAtMs) may take at most: the program's
// own limit for ending the session, and the rest of a second. Measured as
// the program's own time (NoticeWatch::ownMsSinceLeft): on a busy machine
// the windows' thread may wait for a processor many times that long.
constexpr qint64 kLeftWithinMs = 1000;

bool sessionAlive(int pid)
{
    return serverAdminConnection()->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"), {pid}).next();
}

// A held save's commit lands: its stopped process let run and its session
// ended (by the test's own session of another database), the commit
// written before the standby's wait kept. False when the session is still
// there after the test's limit.
bool letTheCommitLand(int pid)
{
    ::kill(pid, SIGCONT);
    serverAdminConnection()->execScript(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    for (QDeadlineTimer until(kEventWaitMs); sessionAlive(pid); QThread::msleep(kPollMs))
        if (until.hasExpired())
            return false;
    return true;
}

// A server process stopped for the life of the object, and let run again
// however the test ends.
class Stopped {
public:
    explicit Stopped(int pid) : m_pid(pid)
    {
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, SIGSTOP), 0);
    }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void resume()
    {
        if (m_pid > 0)
            ::kill(std::exchange(m_pid, 0), SIGCONT);
    }

private:
    int m_pid;
};


QString leftWords() { return QStringLiteral("The wait for the database server was stopped and its connection closed."); }

// The checks of one wait that the user left: said within a few seconds, in
// words of a wait for the server with its Cancel, the windows handling
// events all along; ended within a second of the leave, in the program's
// own time (the wait's end, and all that its action did after it up to now);
// the notice gone.
void checkToldAndLeft(const NoticeWatch& watch)
{
    const qint64 took = watch.ownMsSinceLeft();
    QVERIFY2(watch.firstSeenMs >= 0 && watch.firstSeenMs <= kServerNoticeMs + 2000, qPrintable(QString::number(watch.firstSeenMs)));
    QVERIFY2(!watch.texts.isEmpty() && watch.texts.first().startsWith(QStringLiteral("Waiting for the database server"))
                 && watch.texts.first().contains(QStringLiteral("Cancel stops waiting")),
             qPrintable(watch.texts.join(QLatin1Char('|'))));
    QVERIFY(watch.ticks >= (kLeaveAtMs - kServerNoticeMs) / 200);
    QVERIFY(watch.leftAtMs >= kLeaveAtMs);
    // Its Cancel stays where it first stood, whatever the words say.
    QVERIFY(!watch.cancelAt.isEmpty());
    for (const QPoint& at : watch.cancelAt)
        QCOMPARE(at, watch.cancelAt.first());
    QVERIFY2(took <= kLeftWithinMs, qPrintable(QStringLiteral("%1 ms of the program's own after the leave").arg(took)));
    QVERIFY(!StandingServerNotice());
}

// The process behind `pid` goes once it runs again: the server was asked to
// end it, so nothing that was sent to it is read after it.
void checkEndsOnceResumed(Stopped& stopped, int pid)
{
    stopped.resume();
    QDeadlineTimer gone(kEventWaitMs);
    while (sessionAlive(pid))
        QVERIFY2(!gone.hasExpired(), "the stopped session did not end once it ran again");
}

// The program's next action: it begins once the program has waited for the user.
void nextAction()
{
    QEventLoop idle;
    QTimer::singleShot(5, &idle, &QEventLoop::quit);
    idle.exec();
}

// True once the server has been asked to end the process (pg_terminate_backend
// sends it SIGTERM, which a stopped process keeps pending until it runs).
bool endAskedOf(int pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:")) {
            bool ok = false;
            const qulonglong pending = line.mid(7).trimmed().toULongLong(&ok, 16);
            if (ok && (pending & (1ULL << (SIGTERM - 1))))
                return true;
        }
    return false;
}

// Runs `act` once, on the windows' thread, when the notice has stood for a
// while and `atMs` have passed since the object was made: from inside the
// wait, as the user's own input comes.
class DuringWait {
public:
    DuringWait(qint64 atMs, std::function<void()> act) : m_atMs(atMs), m_act(std::move(act))
    {
        m_clock.start();
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_done || m_clock.elapsed() < m_atMs || !StandingServerNotice())
                return;
            m_done = true;
            m_timer.stop();
            m_act();
        });
        m_timer.start();
    }
    bool done() const { return m_done; }

private:
    qint64 m_atMs;
    std::function<void()> m_act;
    bool m_done = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// Whether the server takes new sessions of `database` (those open go on).
void allowSessions(const QString& database, bool on)
{
    serverAdminConnection()->execScript(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                                            .arg(db::quoteIdentifier(database), on ? QStringLiteral("true") : QStringLiteral("false")));
}

// How many attempts to open a session of `database` the server refused for
// its settings (ALLOW_CONNECTIONS false), from its log: scripts/test-server.sh
// keeps it as server.log beside the server's socket. -1 when there is none.
int refusalsLogged(const QString& database)
{
    QFile log(TestServerAddress().host + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return int(log.readAll().count(
        QStringLiteral("database \"%1\" is not currently accepting connections").arg(database).toUtf8()));
}

}  // namespace

class TestServerAnswers : public QObject {
    Q_OBJECT
    // Each of these takes about a minute: a share of its own.
    Q_CLASSINFO("QvOwnShare", "aLongStatementIsWaitedForToItsEnd aCommitNotToldInTimeIsToldAsItStands aReadSnapshotOutlastsTheIdleLimit")
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        if (!TestOnServer())
            QSKIP("a database server's sessions");
        inst = std::make_unique<TestInstallation>(40);
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        ui::InstallServerWaitNotice();
    }
    void cleanupTestCase()
    {
        db::setServerWaitHook({});
        inst.reset();
    }
    void init() { nextAction(); }

    // The valuation's Ok while the server process of the window's work
    // session is stopped: a notice within a few seconds; its Cancel ends the
    // run within a second with a box in words whose Ok would prepare the
    // report again; once the server runs, Ok makes the report.
    void aReportWindowOnAStoppedBackendIsLeftByItsCancel()
    {
        MsgRecorder rec;
        rec.answer(ui::vbCancel);
        Captured screen;
        RptStkVal dlg(RptStkVal::Variants().at(0));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kEventWaitMs));
        const int pid = sessionOf(G.cnWork);
        {
            Stopped stopped(pid);
            NoticeWatch watch(NoticeWatch::Leave::Click);
            dlg.cmdOk->click();
            checkToldAndLeft(watch);
            QCOMPARE(screen.runs, 0);
            // The box comes once Ok has returned.
            QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, kEventWaitMs);
            QVERIFY2(rec.last().text.startsWith(leftWords()), qPrintable(rec.last().text));
            QVERIFY2(rec.last().text.endsWith(QStringLiteral("Press Ok to prepare the report again.")), qPrintable(rec.last().text));
            QCOMPARE(dlg.runId(), 0);
            checkEndsOnceResumed(stopped, pid);
        }
        rec.clear();
        nextAction();
        dlg.cmdOk->setEnabled(true);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.runs, 1);
        QVERIFY(dlg.runId() > 0);
        dlg.close();
    }

    // A dispatch note's save while the server process of the year session
    // is stopped: the notice, then Escape ends the save within a second with
    // words that nothing was changed, the window keeps what was typed, and
    // nothing of the note is in the year; Save again once the server runs
    // saves it once.
    void aNoteSaveOnAStoppedBackendIsLeftByEscape()
    {
        MsgRecorder rec;
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, QStringLiteral("STOP/"));
        QVERIFY(w);
        auto typed = [&] {
            QStringList out;
            for (int r = 0; r < w->Fg->rows(); ++r)
                for (int col = 0; col < w->Fg->cols(); ++col)
                    out << w->Fg->textMatrix(r, col);
            return out << w->TxtDocPrefix->text() << w->DTPDate->value().toString();
        };
        const QStringList before = typed();
        auto notes = [] { return notesOf(QStringLiteral("STOP/")); };
        const qint64 saved = notes();
        const int pid = sessionOf(G.cnYear);
        {
            Stopped stopped(pid);
            NoticeWatch watch(NoticeWatch::Leave::Escape, w->Fg);
            const bool ok = DispatchSave::SaveDoc(*w);
            QVERIFY2(!ok, qPrintable(rec.dump()));
            checkToldAndLeft(watch);
            // Over the window that waits.
            QVERIFY2(w->frameGeometry().contains(watch.firstPlace.center()), qPrintable(QStringLiteral("%1,%2").arg(watch.firstPlace.x()).arg(watch.firstPlace.y())));
            nextAction();
            QCOMPARE(rec.count(), 1);
            QVERIFY2(rec.last().text.startsWith(leftWords()), qPrintable(rec.last().text));
            // It waited at its checks, which only read: nothing was changed.
            QVERIFY2(rec.last().text.contains(QStringLiteral("so nothing was changed.")), qPrintable(rec.last().text));
            QCOMPARE(typed(), before);
            QVERIFY(w->isVisible());
            checkEndsOnceResumed(stopped, pid);
        }
        nextAction();
        QCOMPARE(notes(), saved);
        rec.clear();
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notes(), saved + 1);
        w->close();
    }

    // A bare statement on a stopped server process, over the test server's
    // Unix socket and over TCP: the connection is sound (the system answers
    // for the process), so the program waits past the limit it keeps for a
    // dead connection until the user leaves; then the statement fails as a
    // left wait, the process is ended once it runs again, and the
    // connection's next statement opens a new session.
    void aStoppedBackendIsWaitedForUntilLeft_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<qint64>("leaveAtMs");
        QTest::newRow("unix socket") << false << qint64(kServerNoticeMs + 1000);
        QTest::newRow("tcp, past the dead connection's limit") << true << qint64(kConnectionDeadMs + 5000);
    }
    void aStoppedBackendIsWaitedForUntilLeft()
    {
        QFETCH(bool, tcp);
        QFETCH(qint64, leaveAtMs);
        ScratchFolder dir;
        db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        if (tcp) {
            const db::ServerAddress overTcp = TestServerTcpAddress(address.database);
            if (overTcp.host.isEmpty())
                QSKIP("the test server takes no TCP connections (QV_TEST_SERVER_TCP)");
            address = overTcp;
        }
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
        QVERIFY(server);
        QCOMPARE(server->sessionOption("tcp_user_timeout"), QByteArray::number(kConnectionDeadMs));
        QList<std::pair<db::ServerWait, qint64>> told;
        db::setServerWaitHook([&](db::ServerWait s, qint64 ms) {
            if (s != db::ServerWait::Quiet)
                told.append({s, ms});
            return ms >= leaveAtMs;
        });
        const int pid = server->sessionId();
        {
            Stopped stopped(pid);
            QElapsedTimer t;
            t.start();
            try {
                cn->query(QStringLiteral("SELECT 1")).next();
                QFAIL("a stopped server process answered");
            } catch (const db::DbError& e) {
                QVERIFY2(e.isConnectionLost() && e.isNoAnswer() && e.number() == db::DbError::kNoAnswer, e.what());
                QVERIFY2(e.description() == db::leftReadMessage(cn->readWords()), e.what());
            }
            QVERIFY2(t.elapsed() >= leaveAtMs, qPrintable(QString::number(t.elapsed())));
            nextAction();
            QVERIFY(!told.isEmpty());
            QCOMPARE(told.first().first, db::ServerWait::Waiting);
            QVERIFY(told.first().second >= kServerNoticeMs && told.first().second <= kServerNoticeMs + 2000);
            QCOMPARE(told.last().first, db::ServerWait::Ended);
            QVERIFY(told.last().second - told.at(told.size() - 2).second <= kLeftWithinMs);
            checkEndsOnceResumed(stopped, pid);
        }
        db::setServerWaitHook({});
        ui::InstallServerWaitNotice();
        nextAction();
        QCOMPARE(cn->query(QStringLiteral("SELECT 41 + 1")).next(), true);
        QVERIFY(server->sessionId() != pid);
    }

    // A statement the server works on is waited for to its end and told as
    // the server at work; so is one whose server takes no further session
    // (a server at its limit), where nobody can ask it about the statement:
    // the program never gives up for want of a second session.
    void aLongStatementIsWaitedForToItsEnd_data()
    {
        QTest::addColumn<bool>("sessionsRefused");
        QTest::addColumn<int>("seconds");
        QTest::newRow("a server at work") << false << 4;
        QTest::newRow("new sessions refused") << true << 45;
    }
    void aLongStatementIsWaitedForToItsEnd()
    {
        QFETCH(bool, sessionsRefused);
        QFETCH(int, seconds);
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        QList<db::ServerWait> told;
        db::setServerWaitHook([&](db::ServerWait s, qint64) {
            if (s != db::ServerWait::Quiet && (told.isEmpty() || told.last() != s))
                told.append(s);
            return false;
        });
        auto allow = [database = address.database](bool on) { allowSessions(database, on); };
        if (sessionsRefused)
            allow(false);
        auto allowAgain = CleanUp([&] {
            if (sessionsRefused)
                allow(true);
        });
        if (sessionsRefused)
            QVERIFY_THROWS_EXCEPTION(db::DbError, db::Connection::openServer(address, QStringLiteral("answers")));
        QElapsedTimer t;
        t.start();
        auto rs = cn->query(QStringLiteral("SELECT pg_sleep(CAST(? AS DOUBLE PRECISION)), 7"), {double(seconds)});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(1).toInt(), 7);
        QVERIFY(t.elapsed() >= seconds * 1000);
        db::setServerWaitHook({});
        ui::InstallServerWaitNotice();
        QVERIFY2(told.last() == db::ServerWait::Over, qPrintable(QString::number(told.size())));
        QVERIFY(told.contains(sessionsRefused ? db::ServerWait::Waiting : db::ServerWait::Working));
    }

    // One action waits once: after the user left a wait, the action's next
    // statement that does not answer ends once its wait would be told,
    // without a notice of its own, and the action after it waits again: one
    // that a box the user answered starts (as its Ok runs a report again),
    // though the program's loop never waited for him in between.
    void aLeftWaitEndsTheActionsLaterWaits()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto a = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        auto b = db::Connection::openServer(address, QStringLiteral("answers"));
        auto c = db::Connection::openServer(address, QStringLiteral("answers"));
        const int pidA = sessionOf(a), pidB = sessionOf(b), pidC = sessionOf(c);
        QElapsedTimer t;
        {
            Stopped stopA(pidA), stopB(pidB), stopC(pidC);
            NoticeWatch watch(NoticeWatch::Leave::Click);
            QVERIFY_THROWS_EXCEPTION(db::DbError, a->query(QStringLiteral("SELECT 1")).next());
            checkToldAndLeft(watch);
            NoticeWatch second;
            t.start();
            try {
                b->query(QStringLiteral("SELECT 2")).next();
                QFAIL("a stopped server process answered");
            } catch (const db::DbError& e) {
                QVERIFY2(e.isNoAnswer(), e.what());
            }
            QVERIFY2(t.elapsed() <= kServerNoticeMs + db::waits::kServerLeaveMs + kLeftWithinMs, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(second.firstSeenMs, qint64(-1));
            QVERIFY(!StandingServerNotice());
            {
                MsgRecorder rec;
                rec.answer(ui::vbOK);
                ui::MsgBox(leftWords(), ui::vbOKOnly, QStringLiteral("Informative message"));
                NoticeWatch third(NoticeWatch::Leave::Click);
                QVERIFY_THROWS_EXCEPTION(db::DbError, c->query(QStringLiteral("SELECT 5")).next());
                checkToldAndLeft(third);
            }
            nextAction();
        }
        nextAction();
        // Both processes run again; the next action's statements answer.
        QCOMPARE(a->query(QStringLiteral("SELECT 3")).next(), true);
        QCOMPARE(b->query(QStringLiteral("SELECT 4")).next(), true);
    }

    // A thread without the hook (a report's layout behind its window) whose
    // work is stopped: its wait for a stopped server process ends once its
    // leave flag is set, so whoever stopped it can wait for its end.
    void aThreadsWaitEndsWithItsLeaveFlag()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        const int pid = sessionOf(cn);
        std::atomic_bool leave{false};
        QSemaphore sending;   // the worker is about to send its statement
        QString said;
        {
            Stopped stopped(pid);
            std::thread worker([&] {
                db::setThreadWaitLeaveFlag(&leave);
                sending.release();
                try {
                    cn->query(QStringLiteral("SELECT 1")).next();
                } catch (const db::DbError& e) {
                    said = e.description();
                }
            });
            auto joined = qScopeGuard([&] {   // however the test ends
                leave = true;
                if (worker.joinable())
                    worker.join();
            });
            QVERIFY(sending.tryAcquire(1, kEventWaitMs));
            QElapsedTimer t;
            t.start();
            leave = true;
            worker.join();
            QVERIFY2(t.elapsed() <= db::waits::kServerLeaveAskMs + db::waits::kServerLeaveMs + kLeftWithinMs,
                     qPrintable(QString::number(t.elapsed())));
            QCOMPARE(said, db::leftReadMessage(cn->readWords()));
            checkEndsOnceResumed(stopped, pid);
        }
        QCOMPARE(cn->query(QStringLiteral("SELECT 5")).next(), true);
    }

    // A write of this workstation waits for a session of its own that was
    // given up but that the server has not let go of yet (its process is
    // stopped and holds the write lock): refused in words that say so, not
    // as another user's work; once the process ends, the write goes through.
    void aGivenUpSessionOfItsOwnIsNoOtherUser_data()
    {
        QTest::addColumn<bool>("ownHoldsIt");
        QTest::newRow("its own given-up session holds the lock") << true;
        QTest::newRow("another session holds it, one of its own given up") << false;
    }
    void aGivenUpSessionOfItsOwnIsNoOtherUser()
    {
        QFETCH(bool, ownHoldsIt);
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto a = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        a->setBusyTimeout(500);
        a->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)"));
        auto b = db::Connection::openServer(address, QStringLiteral("answers"));
        b->setBusyTimeout(500);
        auto c = db::Connection::openServer(address, QStringLiteral("answers"));
        const int pidA = sessionOf(a);
        {
            // The given-up session holds the write lock, or only waits
            // (left) while another session of the server holds it.
            std::optional<db::Transaction> tr, another;
            if (ownHoldsIt) {
                tr.emplace(a);
                a->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)"));
            } else {
                another.emplace(c);
                c->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)"));
            }
            Stopped stopped(pidA);
            NoticeWatch watch(NoticeWatch::Leave::Click);
            QVERIFY_THROWS_EXCEPTION(db::DbError, a->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)")));
            checkToldAndLeft(watch);
            nextAction();
            try {
                db::Transaction other(b);
                QFAIL("the lock of the stopped process was taken");
            } catch (const db::DbError& e) {
                QVERIFY2(e.isBusy(), e.what());
                QCOMPARE(e.isHeldByOwnSession(), ownHoldsIt);
                if (ownHoldsIt)
                    QCOMPARE(e.description(), db::heldByOwnSessionMessage());
            }
            tr.reset();
            another.reset();   // rolled back: the row of neither is kept
            stopped.resume();
            QDeadlineTimer gone(kEventWaitMs);
            while (sessionAlive(pidA))
                QVERIFY2(!gone.hasExpired(), "the given-up session did not end once it ran again");
        }
        {
            db::Transaction other(b);
            b->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (3, 3)"));
            other.commit();
        }
        auto rs = b->query(QStringLiteral("SELECT count(*), sum(k) FROM t"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 1);
        QCOMPARE(rs.value(1).toLongLong(), 3);
    }

    // A save whose commit the server holds, left by the user at 3 s: the
    // words never say that nothing was saved; meanwhile the window is held
    // (a key in the remark is not taken) and Save is refused; as soon as the
    // server tells whether the note was kept the window says which. Kept
    // (written, then held for a standby that never answers): the window
    // shows the note saved, by its number and with what was typed, and Save
    // stores no second note. Not kept (a check at the commit that takes its
    // time, then cancelled): everything as typed, and Save stores it once.
    void aCommitWithoutItsAnswerIsFoundOut_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept: a standby that never answers") << true;
        QTest::newRow("not kept: a check at the commit") << false;
    }
    void aCommitWithoutItsAnswerIsFoundOut()
    {
        QFETCH(bool, kept);
        MsgRecorder rec;
        const QString prefix = kept ? QStringLiteral("HELD/") : QStringLiteral("SLOW/");
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const qint64 saved = notesOf(prefix);
        w->txtRmk->setPlainText(QStringLiteral("as typed"));
        std::optional<CommitsHeld> held;
        std::optional<CommitsSlow> slow;
        if (kept) {
            held.emplace(QStringLiteral("sp"));
            QVERIFY(held->on());
        } else {
            slow.emplace(QStringLiteral("sp"));
        }

        NoticeWatch watch(NoticeWatch::Leave::Escape, w->Fg, 3000);
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        QVERIFY2(watch.leftAtMs >= 3000 && !watch.texts.isEmpty(), qPrintable(watch.texts.join(QLatin1Char('|'))));
        QVERIFY2(watch.texts.first().startsWith(QStringLiteral("Waiting for the database server to confirm the save")),
                 qPrintable(watch.texts.first()));
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        const QString said = rec.last().text;
        QVERIFY2(said.startsWith(leftWords()) && said.contains(QStringLiteral("is not known yet")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Nothing of the work")) && !said.contains(QStringLiteral("nothing was saved")), qPrintable(said));
        // Not saved again while the answer is awaited (the answer comes as
        // a queued call: no event is handled before this Save).
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        QVERIFY2(rec.count() == 2 && rec.last().text.startsWith(QStringLiteral("Whether the last save of this note was kept is not known yet")),
                 qPrintable(rec.dump()));
        // Held meanwhile, not disabled: nothing typed now could be lost to the answer.
        QVERIFY(docwin::SaveFateAwaited(w.get()) && w->isEnabled());
        const auto* banner = w->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("Whether this note was saved is being asked of the database server: it "
                                                "can not be changed until the server answers."));
        QTest::keyClick(w->txtRmk, Qt::Key_X);
        QCOMPARE(w->txtRmk->toPlainText(), QStringLiteral("as typed"));
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 3, qPrintable(rec.dump()), kEventWaitMs);
        QVERIFY(!docwin::SaveFateAwaited(w.get()));
        QVERIFY(w->isEnabled());
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("SaveFateBanner")));
        if (kept) {
            held->release();
            QVERIFY2(rec.last().text.startsWith(QStringLiteral("The note was saved as %1 ").arg(prefix)), qPrintable(rec.dump()));
            QCOMPARE(notesOf(prefix), saved + 1);
            QVERIFY(w->blnSaved);
            // Shown as any saved note: its number, what was typed, Edit usable.
            auto rs = G.cnYear->query(QStringLiteral("select SPId, DocNo, DocRmk from SP where DocPref = ?"), {prefix});
            QVERIFY(rs.next());
            QCOMPARE(w->lngTrnId, rs.value(0).toLongLong());
            QCOMPARE(w->TxtDocPrefix->text(), prefix);
            QCOMPARE(Val(w->txtDocNo->text()), rs.value(1).toDouble());
            QCOMPARE(rs.value(2).toString(), QStringLiteral("as typed"));
            QCOMPARE(w->txtRmk->toPlainText(), QStringLiteral("as typed"));
            QVERIFY(w->CmdEdit->isEnabled());
            QVERIFY(!w->CmdSave->isEnabled());
            QVERIFY(!w->blnNewDoc);
            // Save stores nothing more.
            rec.clear();
            notes::DispatchSave::SaveDoc(*w);
            QCOMPARE(notesOf(prefix), saved + 1);
        } else {
            slow->release();
            QVERIFY2(rec.last().text.contains(QStringLiteral("was not saved")), qPrintable(rec.dump()));
            QCOMPARE(notesOf(prefix), saved);
            // Everything as typed: Save stores it once.
            QCOMPARE(w->txtRmk->toPlainText(), QStringLiteral("as typed"));
            rec.clear();
            QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
            QCOMPARE(notesOf(prefix), saved + 1);
        }
        w->close();
    }

    // A note's COMMIT sent, and the server crashes before the commit is
    // written: a check at the commit sleeps, the processes that write the
    // log and pages are stopped so that nothing of the transaction reaches
    // the log, and the save's server process is killed. The server
    // restarts; other transactions then take the lost transaction's id (the
    // test makes sure that one did, and committed). The window says the note was not
    // saved, keeps its lines, and Save stores it once; with no transaction
    // after the restart, that answer comes within seconds.
    void aCommitLostInACrashIsNotTakenForKept_data()
    {
        QTest::addColumn<bool>("idsTaken");
        QTest::newRow("ids taken again after the restart") << true;
        QTest::newRow("no transaction after the restart") << false;
    }
    void aCommitLostInACrashIsNotTakenForKept()
    {
        QFETCH(bool, idsTaken);
        MsgRecorder rec;
        const QString prefix = idsTaken ? QStringLiteral("CRSA/") : QStringLiteral("CRSB/");
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const qint64 saved = notesOf(prefix);
        const QString line = w->Fg->textMatrix(1, ColumnsOf(w->kind().family).prdId);
        std::optional<CommitsSlow> slow(std::in_place, QStringLiteral("sp"));
        const int pid = sessionOf(G.cnYear);
        QVERIFY(pid > 0);
        // Nothing of the save reaches the log: what came before is written
        // out (a checkpoint), then the processes that write the log and
        // pages are stopped until the crash ends them.
        QList<int> writers;
        {
            auto admin = serverAdminConnection();
            admin->execScript(QStringLiteral("CHECKPOINT"));
            auto rs = admin->query(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE backend_type IN ('walwriter', 'background writer')"));
            while (rs.next())
                writers << rs.value(0).toInt();
        }
        QCOMPARE(writers.size(), 2);
        for (int writer : std::as_const(writers))
            ::kill(writer, SIGSTOP);
        auto resume = qScopeGuard([&] {
            for (int writer : std::as_const(writers))
                ::kill(writer, SIGCONT);
        });
        // The save's process is killed once the server shows it asleep at
        // its COMMIT. Its transaction's id is read first (the test server's
        // ids have not wrapped: the 32 bits are the whole id).
        std::atomic_bool killed{false};
        std::atomic<qint64> lostId{0};
        std::thread killer = onceTheServerShows(pid, QStringLiteral("query = 'COMMIT' AND wait_event = 'PgSleep'"), [&] {
            auto rs = serverAdminConnection()->query(
                QStringLiteral("SELECT CAST(CAST(backend_xid AS TEXT) AS BIGINT) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"),
                {pid});
            lostId = rs.next() ? rs.value(0).toLongLong() : 0;
            ::kill(pid, SIGKILL);
        }, killed);
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        killer.join();
        QVERIFY(killed);
        QVERIFY(lostId > 0);
        QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("is not known yet")), qPrintable(rec.dump()));
        QVERIFY(docwin::SaveFateAwaited(w.get()));
        QElapsedTimer since;
        since.start();
        // The server takes sessions again once it has restarted.
        QDeadlineTimer restarted(kProgramWaitMs);
        for (;;) {
            try {
                auto admin = serverAdminConnection();
                if (idsTaken) {
                    // The lost transaction's id handed out again, to a
                    // transaction that commits: a check by transaction ids
                    // would take the lost save for kept.
                    auto next = [&] {
                        auto rs = admin->query(QStringLiteral("SELECT txid_current()"));
                        return rs.next() ? rs.value(0).toLongLong() : 0;
                    };
                    for (qint64 id = next(); id <= lostId; id = next())
                        QVERIFY2(id > 0 && !restarted.hasExpired(), qPrintable(QString::number(id)));
                    auto rs = admin->query(QStringLiteral("SELECT txid_status(?)"), {qint64(lostId)});
                    QVERIFY(rs.next());
                    QCOMPARE(rs.value(0).toString(), QStringLiteral("committed"));
                }
                break;
            } catch (const db::DbError& e) {
                QVERIFY2(!restarted.hasExpired(), qPrintable(e.description()));
                QThread::msleep(kPollMs);
            }
        }
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
        qInfo("told %lld ms after the save's end", since.elapsed());
        QVERIFY2(rec.last().text == QStringLiteral("The note %1 %2 was not saved: nothing of it was stored. Please save it again.")
                                        .arg(prefix, w->txtDocNo->text()),
                 qPrintable(rec.dump()));
        QVERIFY(!docwin::SaveFateAwaited(w.get()));
        QCOMPARE(notesOf(prefix), saved);
        // The lines as typed: Save stores the note once.
        QCOMPARE(w->Fg->textMatrix(1, ColumnsOf(w->kind().family).prdId), line);
        slow.reset();
        rec.clear();
        QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved + 1);
        w->close();
    }

    // A save whose answer the server has not given within the program's
    // limit (its process stopped while its commit waits for a standby, so
    // that it neither ends nor finishes). Where the server can be asked and
    // still shows the save's session inside its commit, the program says so
    // at the limit, keeps the window held and Save refused, and asks on: the
    // process let go, its commit lands and the window shows the note saved,
    // one note stored, the status bar naming it. Where the database then
    // refuses new sessions for a while, the window stays held all the same
    // (its foot line says the server could not be asked just now) while the
    // commit lands, and the program tells it once the server takes sessions
    // again. Where the server cannot be asked from the start (its database
    // refuses new sessions: the link for the questions down before the
    // first), the program frees the window at the limit, says how to see
    // for oneself, and asks on in the background; the commit then lands and
    // the server takes sessions again: the asking in the background tells
    // it before anything else asks (the note saved as its number, in a box,
    // the status bar and the window's foot), and Save pressed in the window
    // then stores no second note.
    void aCommitNotToldInTimeIsToldAsItStands_data()
    {
        QTest::addColumn<bool>("canAsk");
        QTest::addColumn<bool>("thenRefused");
        QTest::newRow("the server still holds the save") << true << false;
        QTest::newRow("the server holds the save, then refuses sessions") << true << true;
        QTest::newRow("the server can not be asked") << false << false;
    }
    void aCommitNotToldInTimeIsToldAsItStands()
    {
        QFETCH(bool, canAsk);
        QFETCH(bool, thenRefused);
        MsgRecorder rec;
        const QString prefix = !canAsk ? QStringLiteral("LOST/") : thenRefused ? QStringLiteral("GAP/") : QStringLiteral("LATE/");
        // In the main window, whose status bar names the note.
        MDIInv main;
        main.show();
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        main.mdiArea()->addSubWindow(w.get())->show();
        const qint64 saved = notesOf(prefix);
        ui::SetCommitAskLimitMs(8000);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        std::optional<CommitsHeld> held(std::in_place, QStringLiteral("sp"));
        QVERIFY(held->on());
        const int pid = sessionOf(G.cnYear);
        QVERIFY(pid > 0);
        auto allow = [database = db::readInstallationBackend(G.strAppPath).address.database](bool on) { allowSessions(database, on); };
        // The save's process is stopped once it waits for the standby; where
        // the server is not to be asked, its database refuses new sessions
        // from then on (those open, the test's among them, go on).
        std::atomic_bool stopped{false};
        std::thread stopper = onceTheServerShows(pid, QStringLiteral("wait_event = 'SyncRep'"), [&, pid] {
            ::kill(pid, SIGSTOP);
            if (!canAsk)
                allow(false);
        }, stopped);
        auto letGo = [&] {
            if (!canAsk || thenRefused)
                allow(true);
            ::kill(pid, SIGCONT);
        };
        auto resume = CleanUp(letGo);
        {
            NoticeWatch watch(NoticeWatch::Leave::Escape, w->Fg, 3000);
            QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        }
        stopper.join();
        QVERIFY(stopped);
        QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("is not known yet")), qPrintable(rec.dump()));
        QVERIFY(docwin::SaveFateAwaited(w.get()));
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
        const QString number = prefix + QLatin1Char(' ') + w->txtDocNo->text();
        if (!canAsk) {
            QVERIFY2(rec.last().text == QStringLiteral("Whether the note %1 was saved is still not known: the database "
                                                       "server has not told it in 8 seconds. Look for it before saving it "
                                                       "again (open it by its number): if it is there, it was saved. The "
                                                       "program goes on asking while it runs and tells you if the server "
                                                       "answers; Save in this window asks the server first.")
                                            .arg(number),
                     qPrintable(rec.dump()));
            QVERIFY(!docwin::SaveFateAwaited(w.get()));
            QVERIFY(w->isEnabled());
            QCOMPARE(main.Panel(6), QStringLiteral("GDN For Sales %1: whether it was saved is not known; look for it").arg(number));
            // The commit lands.
            QVERIFY(letTheCommitLand(pid));
            // The server takes sessions again, and the standby is asked for no more.
            rec.clear();
            resume.dismiss();
            allow(true);
            held.reset();
            // The asking in the background tells it before anything else
            // asks: in a box, in the status bar and at the window's foot,
            // the note shown as saved.
            QTRY_VERIFY2_WITH_TIMEOUT(!rec.isEmpty(), qPrintable(rec.dump()), kEventWaitMs);
            QVERIFY2(rec.count() == 1 && rec.last().text == QStringLiteral("The database server has told it now: the note was "
                                                                           "saved as %1. The window shows it as saved.")
                                                                .arg(number),
                     qPrintable(rec.dump()));
            QCOMPARE(main.Panel(6), QStringLiteral("GDN For Sales: saved as %1").arg(number));
            const auto* told = w->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
            QVERIFY(told && told->isVisible());
            QCOMPARE(told->text(), QStringLiteral("The database server told it after the window was freed: this note was "
                                                  "saved as %1.")
                                       .arg(number));
            auto rs = G.cnYear->query(QStringLiteral("select SPId from SP where DocPref = ?"), {prefix});
            QVERIFY(rs.next());
            QCOMPARE(w->lngTrnId, rs.value(0).toLongLong());
            QVERIFY(w->blnSaved && !w->blnNewDoc);
            // Save then stores no second note.
            rec.clear();
            notes::DispatchSave::SaveDoc(*w);
            QCOMPARE(notesOf(prefix), saved + 1);
            w->close();
            return;
        }
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("The database server still holds the save of the note %1 and "
                                                           "has not finished it in 8 seconds").arg(number)),
                 qPrintable(rec.dump()));
        // Still held past the limit: Save refused in words, nothing stored.
        QVERIFY(docwin::SaveFateAwaited(w.get()));
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        QVERIFY2(rec.count() == 3 && rec.last().text.contains(QStringLiteral("still holds the last save of this note")),
                 qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved);
        if (thenRefused) {
            // The database refuses new sessions: the program can not ask,
            // and keeps the window held, saying so.
            allow(false);
            auto banner = [&] {
                const auto* b = w->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
                return b ? b->text() : QString();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(banner().contains(QStringLiteral("could not be asked just now")), qPrintable(banner()),
                                      kEventWaitMs);
            QVERIFY(docwin::SaveFateAwaited(w.get()));
            // Meanwhile the commit lands.
            // (The installation's database is read again once it takes sessions.)
            QVERIFY(letTheCommitLand(pid));
            // Save pressed after: refused, the window still held.
            rec.clear();
            QVERIFY(!notes::DispatchSave::SaveDoc(*w));
            QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("still holds the last save of this note")),
                     qPrintable(rec.dump()));
            QVERIFY(docwin::SaveFateAwaited(w.get()));
            // Sessions taken again: the program tells what became of it.
            allow(true);
            QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
        } else {
            // The process let go: the program ends the session it gave up, the
            // commit written before the standby's wait is kept, and the window says so.
            ::kill(pid, SIGCONT);
            QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 4, qPrintable(rec.dump()), kEventWaitMs);
        }
        QVERIFY2(rec.last().text == QStringLiteral("The note was saved as %1.").arg(number), qPrintable(rec.dump()));
        QVERIFY(!docwin::SaveFateAwaited(w.get()));
        QCOMPARE(main.Panel(6), QStringLiteral("GDN For Sales: saved as %1").arg(number));
        held.reset();
        QCOMPARE(notesOf(prefix), saved + 1);
        rec.clear();
        notes::DispatchSave::SaveDoc(*w);
        QCOMPARE(notesOf(prefix), saved + 1);
        w->close();
    }

    // Any other save whose commit went unanswered is told in words once the
    // server answers, through whichever of the program's reports said that
    // it is not known yet.
    void anotherSaveIsToldInWords()
    {
        MsgRecorder rec;
        G.cnYear->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_test_rows (k integer)"));
        CommitsHeld held(QStringLiteral("qv_test_rows"));
        QVERIFY(held.on());
        QWidget window;
        window.show();
        try {
            NoticeWatch watch(NoticeWatch::Leave::Escape, &window, 3000);
            db::Transaction t(G.cnYear);
            G.cnYear->exec(QStringLiteral("INSERT INTO qv_test_rows (k) VALUES (1)"));
            t.commit();
            QFAIL("the commit was answered");
        } catch (const db::DbError& e) {
            QCOMPARE(e.number(), db::DbError::kNoAnswerAtCommit);
            LibNotice(QStringLiteral("(Test) "), e, ui::vbCritical, QStringLiteral("Information message"));
        }
        QVERIFY2(rec.count() == 1 && rec.last().text.endsWith(ui::CommitAskedText()), qPrintable(rec.dump()));
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("The save that waited for the database server was kept: it is saved."));
        held.release();
        auto rs = G.cnYear->query(QStringLiteral("SELECT count(*) FROM qv_test_rows"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 1);
    }

    // The production and stock adjustment windows handle a save whose
    // COMMIT a synchronous standby holds, left at 3 s, as the note does:
    // the window held (nothing in it can be changed; Save refused in
    // words) until the server tells; then the document shown as saved by
    // its number, and Save storing nothing more: one document stored.
    void aHeldCommitHoldsTheWindowUntilKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("issue to production") << QStringLiteral("issue");
        QTest::newRow("shortage of stock") << QStringLiteral("shortage");
        QTest::newRow("opening stock") << QStringLiteral("opening");
    }
    void aHeldCommitHoldsTheWindowUntilKept()
    {
        QFETCH(QString, kind);
        MsgRecorder rec;
        // A product of the demo that has stock to issue, and one without an
        // opening row (a new line of the opening stock).
        auto product = [](const QString& sql) {
            auto rs = G.cnMst->query(sql, {G.intNewId});
            return rs.next() ? std::pair{rs.value(0).toLongLong(), rs.value(1).toString()} : std::pair{qint64(0), QString()};
        };
        const auto [withStock, withStockCode] = product(QStringLiteral(
            "select PrdId, PrdCode from PrdMst where NewId = ? and PrdCode <> '' order by PrdId limit 1"));
        QVERIFY(withStock > 0);
        std::unique_ptr<QWidget> window;
        std::function<void()> save;
        std::function<qint64()> stored;          // what the save stores, counted
        std::function<void()> checkShownSaved;   // the window after "kept"
        QString table, noun = QStringLiteral("document"), number;
        if (kind == QLatin1String("issue")) {
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,50,3)"),
                           {G.intNewId, G.intOldId, withStock});
            auto w = pdntest::openWindow(pdn::kIssue);
            pdntest::startNew(w.get(), rec, QStringLiteral("HI"), G.dtFrDt.addDays(5));
            QVERIFY(pdntest::typeCell(w.get(), 1, pdn::cCode, withStockCode));
            QVERIFY(pdntest::typeCell(w.get(), 1, pdn::cQty, QStringLiteral("1")));
            number = QStringLiteral("HI ") + w->txtDocNo->text();
            auto* win = w.get();
            save = [win] { QVERIFY(!win->Save()); };
            stored = [] {
                auto rs = G.cnYear->query(QStringLiteral("select count(*) from SP where DocPref = 'HI' and DocId = ?"), {pdn::kIssue});
                return rs.next() ? rs.value(0).toLongLong() : -1;
            };
            checkShownSaved = [win, prd = withStock] {
                auto rs = G.cnYear->query(QStringLiteral("select SPId, DocNo from SP where DocPref = 'HI' and DocId = ?"), {pdn::kIssue});
                QVERIFY(rs.next());
                QCOMPARE(win->lngTrnId, rs.value(0).toLongLong());
                QCOMPARE(Val(win->txtDocNo->text()), rs.value(1).toDouble());
                QVERIFY(!win->blnNewDoc && !win->blnEditMode && win->blnSaved);
                QVERIFY(win->CmdEdit->isEnabled() && win->CmdPrint->isEnabled());
                QCOMPARE(win->Fg->textMatrix(1, pdn::cPrdId).toLongLong(), prd);
            };
            table = QStringLiteral("sp");
            window = std::move(w);
        } else if (kind == QLatin1String("shortage")) {
            auto w = std::make_unique<FrmShortStk>();
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->show();
            QApplication::setActiveWindow(w.get());
            w->TxtDocPrefix->setText(QStringLiteral("HS"));
            rec.answer(ui::vbYes);   // "Do you want to add new record?"
            w->CmdNewClick();
            QVERIFY(w->blnNewDoc);
            QVERIFY(TypeInCell(w->Fg, w->txtGrid, 1, stkgrid::Code, withStockCode));
            QVERIFY(TypeInCell(w->Fg, w->txtGrid, 1, stkgrid::Qty, QStringLiteral("2")));
            number = QStringLiteral("HS ") + w->TxtDocNo->text();
            auto* win = w.get();
            save = [win] { win->SaveStkAdjDoc(); };
            stored = [] {
                auto rs = G.cnYear->query(QStringLiteral("select count(*) from SF1 where DocPrefix = 'HS' and DocId = 82"));
                return rs.next() ? rs.value(0).toLongLong() : -1;
            };
            checkShownSaved = [win] {
                auto rs = G.cnYear->query(QStringLiteral("select SF1Id, DocNo from SF1 where DocPrefix = 'HS' and DocId = 82"));
                QVERIFY(rs.next());
                QCOMPARE(win->lngSF1Id, rs.value(0).toLongLong());
                QCOMPARE(Val(win->TxtDocNo->text()), rs.value(1).toDouble());
                QVERIFY(!win->blnNewDoc && !win->editable() && win->blnSaved);
                QVERIFY(win->CmdEdit->isEnabled() && win->CmdPrint->isEnabled());
            };
            table = QStringLiteral("sf1");
            window = std::move(w);
        } else {
            const auto [fresh, freshCode] = product(QStringLiteral(
                "select PrdId, PrdCode from PrdMst where NewId = ? and PrdCode <> '' order by PrdId desc limit 1"));
            QVERIFY(fresh > 0);
            G.cnYear->exec(QStringLiteral("delete from OpStk where PrdId = ?"), {fresh});
            auto w = std::make_unique<FrmOpStkWIP>();
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->setIntDecide(1);
            w->show();
            QApplication::setActiveWindow(w.get());
            w->CmdShowClick();
            QVERIFY2(w->CmdSave->isEnabled(), qPrintable(rec.dump()));
            const int row = w->Fg->rows() - 1;
            QVERIFY(TypeInCell(w->Fg, w->txtGrid, row, stkgrid::Code, freshCode));
            QVERIFY(TypeInCell(w->Fg, w->txtGrid, row, stkgrid::Qty, QStringLiteral("7")));
            noun = QStringLiteral("opening stock");
            auto* win = w.get();
            save = [win] { win->CmdSaveClick(); };
            stored = [fresh = fresh] {
                auto rs = G.cnYear->query(QStringLiteral("select count(*) from OpStk where PrdId = ?"), {fresh});
                return rs.next() ? rs.value(0).toLongLong() : -1;
            };
            checkShownSaved = [win, fresh = fresh] {
                // The rows as stored now: the new line with its key.
                auto rs = G.cnYear->query(QStringLiteral("select OpStkId from OpStk where PrdId = ?"), {fresh});
                QVERIFY(rs.next());
                bool shown = false;
                for (int r = 1; r < win->Fg->rows(); ++r)
                    shown = shown || (win->Fg->textMatrix(r, stkgrid::PrdId).toLongLong() == fresh
                                      && win->Fg->textMatrix(r, stkgrid::Key).toLongLong() == rs.value(0).toLongLong());
                QVERIFY(shown);
            };
            table = QStringLiteral("opstk");
            window = std::move(w);
        }
        QVERIFY2(!QTest::currentTestFailed(), qPrintable(rec.dump()));
        const qint64 before = stored();
        CommitsHeld held(table);
        QVERIFY(held.on());
        rec.clear();
        {
            NoticeWatch watch(NoticeWatch::Leave::Escape, window.get(), 3000);
            save();
            QVERIFY2(watch.leftAtMs >= 3000, qPrintable(watch.texts.join(QLatin1Char('|'))));
        }
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(leftWords()) && rec.last().text.contains(QStringLiteral("is not known yet")),
                 qPrintable(rec.dump()));
        // Held: nothing in it takes input, and Save is refused in words.
        QVERIFY(docwin::SaveFateAwaited(window.get()) && window->isEnabled());
        const QList<QLineEdit*> boxes = window->findChildren<QLineEdit*>();
        QStringList typed;
        for (QLineEdit* b : boxes)
            typed << b->text();
        for (QLineEdit* b : boxes)
            if (b->isVisible())
                QTest::keyClick(b, Qt::Key_9);
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes.at(i)->text(), typed.at(i));
        const auto* banner = window->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
        QVERIFY(banner && banner->isVisible() && banner->text().contains(QStringLiteral("can not be changed")));
        window->grab().save(TestOutputPath(QStringLiteral("held-%1.png").arg(kind)));
        save();
        QVERIFY2(rec.count() == 2
                     && rec.last().text.startsWith(QStringLiteral("Whether the last save of this %1 was kept is not known yet").arg(noun)),
                 qPrintable(rec.dump()));
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 3, qPrintable(rec.dump()), kEventWaitMs);
        held.release();
        const QString kept = number.isEmpty() ? QStringLiteral("The %1 was saved.").arg(noun)
                                              : QStringLiteral("The %1 was saved as %2.").arg(noun, number);
        QVERIFY2(rec.last().text == kept, qPrintable(rec.dump()));
        QVERIFY(!docwin::SaveFateAwaited(window.get()) && window->isEnabled());
        QCOMPARE(stored(), before + 1);
        checkShownSaved();
        // Save stores nothing more.
        rec.clear();
        save();
        QCOMPARE(stored(), before + 1);
        window->close();
    }

    // A modal box that a timer opens 3 s into a 20 s wait takes its own
    // input: a click, Enter and Escape each close one, the notice stands
    // aside from it, and the statement's answer still comes. The notice's
    // Cancel stays within reach of a click while a box stands (the modal
    // box does not shut it off), and leaves the wait once the box is gone.
    void aBoxOpenedInAWaitTakesItsInput()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        // The statement's length: the boxes come 3 s apart inside it.
        constexpr int kSleepMs = 20000;
        const QString sleep = QStringLiteral("SELECT pg_sleep(%1), ").arg(kSleepMs / 1000);
        enum class Answer { Click, Enter, Escape, NoticeCancel };
        struct Box {
            Answer answer;
            int result = -1;
            bool closedByInput = false;
            bool noticeAside = false;
        };
        QList<Box> boxes{{Answer::Click}, {Answer::Enter}, {Answer::Escape}};
        // Opens the boxes one after another from a timer, 3 s apart.
        auto openBoxes = [&](QList<Box>& list, QElapsedTimer& clock) {
            auto timer = std::make_unique<QTimer>();
            timer->setInterval(50);
            // The count and the open box are the slot's own: it outlives this call.
            QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [&list, &clock, next = 0, open = false]() mutable {
                if (open || next >= list.size() || clock.elapsed() < 3000 * (next + 1) || !StandingServerNotice())
                    return;
                Box& b = list[next++];
                QMessageBox box(QMessageBox::Question, QStringLiteral("During a wait"), QStringLiteral("A box of a timer"),
                                QMessageBox::Ok | QMessageBox::Cancel);
                box.setDefaultButton(QMessageBox::Ok);
                box.setEscapeButton(QMessageBox::Cancel);
                QTimer::singleShot(300, &box, [&] {
                    QFrame* notice = StandingServerNotice();
                    // Beside the box's whole frame, title bar included, and on the screen.
                    b.noticeAside = notice && !notice->frameGeometry().intersects(box.frameGeometry()) &&
                                    notice->screen()->availableGeometry().contains(notice->frameGeometry());
                    switch (b.answer) {
                    case Answer::Click:
                        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
                        break;
                    case Answer::Enter:
                        QTest::keyClick(&box, Qt::Key_Return);
                        break;
                    case Answer::Escape:
                        QTest::keyClick(&box, Qt::Key_Escape);
                        break;
                    case Answer::NoticeCancel: {
                        // Through the notice's window, as the system hands a click over.
                        auto* cancel = notice ? notice->findChild<QPushButton*>(QStringLiteral("ServerWaitCancel")) : nullptr;
                        if (cancel)
                            QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(notice, cancel->rect().center()));
                        QTest::keyClick(&box, Qt::Key_Escape);
                        break;
                    }
                    }
                    b.closedByInput = !box.isVisible();
                });
                // A box its input did not close is closed here, so that the test ends.
                QTimer::singleShot(3000, &box, [&] { box.done(99); });
                open = true;
                b.result = box.exec();
                open = false;
            });
            timer->start();
            return timer;
        };
        {
            QElapsedTimer clock;
            clock.start();
            auto timer = openBoxes(boxes, clock);
            auto rs = cn->query(sleep + QStringLiteral("7"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(1).toInt(), 7);
            QVERIFY(clock.elapsed() >= kSleepMs);
        }
        QCOMPARE(boxes.at(0).result, int(QMessageBox::Ok));
        QCOMPARE(boxes.at(1).result, int(QMessageBox::Ok));
        QCOMPARE(boxes.at(2).result, int(QMessageBox::Cancel));
        for (const Box& b : std::as_const(boxes)) {
            QVERIFY(b.closedByInput);
            QVERIFY(b.noticeAside);
        }
        QVERIFY(!StandingServerNotice());
        nextAction();

        // The notice's Cancel while a box stands.
        QList<Box> leaving{{Answer::NoticeCancel}};
        QElapsedTimer clock;
        clock.start();
        auto timer = openBoxes(leaving, clock);
        try {
            cn->query(sleep + QStringLiteral("8")).next();
            QFAIL("the wait was not left");
        } catch (const db::DbError& e) {
            QVERIFY2(e.isNoAnswer() && e.number() == db::DbError::kNoAnswer, e.what());
        }
        QVERIFY2(clock.elapsed() < kSleepMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(leaving.first().closedByInput);
        QCOMPARE(leaving.first().result, int(QMessageBox::Cancel));
        QVERIFY(!StandingServerNotice());
        nextAction();
    }

    // While the notice stands nothing of the user's input reaches the
    // windows behind it: a key, the text of an input method, a click and a
    // close of a window are not taken; once the answer came they are.
    void inputDuringAWaitIsNotTaken()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        QWidget behind;
        auto* edit = new QLineEdit(&behind);
        auto* button = new QPushButton(QStringLiteral("Go"), &behind);
        button->move(0, 40);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, &behind, [&] { ++clicks; });
        behind.show();
        QWidget closable;
        closable.show();
        QVERIFY(QTest::qWaitForWindowExposed(&closable, kEventWaitMs));
        auto typeClickClose = [&] {
            QTest::keyClicks(edit, QStringLiteral("ab"));
            // Handed over as the system hands them (notify keeps them
            // spontaneous, as QTest's keys are).
            QInputMethodEvent im;
            im.setCommitString(QStringLiteral("c"));
            QSpontaneKeyEvent::setSpontaneous(&im);
            qApp->notify(edit, &im);
            QTest::mouseClick(button, Qt::LeftButton);
            QCloseEvent close;
            QSpontaneKeyEvent::setSpontaneous(&close);
            qApp->notify(closable.windowHandle(), &close);
        };
        {
            DuringWait during(3000, typeClickClose);
            auto rs = cn->query(QStringLiteral("SELECT pg_sleep(6), 9"));
            QVERIFY(rs.next());
            QVERIFY(during.done());
        }
        QCOMPARE(edit->text(), QString());
        QCOMPARE(clicks, 0);
        QVERIFY(closable.isVisible());
        nextAction();
        typeClickClose();
        QCOMPARE(edit->text(), QStringLiteral("abc"));
        QCOMPARE(clicks, 1);
        QVERIFY(!closable.isVisible());
    }

    // A session given up while its server took no new session (the user left
    // the wait for a stopped process; nobody could ask the server to end it)
    // is ended by the program within seconds of the server taking sessions
    // again: the stopped process has its end pending before it runs again.
    void aGivenUpSessionIsEndedOnceTheServerTakesSessions()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        auto allow = [database = address.database](bool on) { allowSessions(database, on); };
        const int pid = sessionOf(cn);
        allow(false);
        auto allowAgain = CleanUp([&] { allow(true); });
        Stopped stopped(pid);
        db::setServerWaitHook([](db::ServerWait, qint64 ms) { return ms >= 3000; });
        auto hookBack = qScopeGuard([] {
            db::setServerWaitHook({});
            ui::InstallServerWaitNotice();
        });
        QVERIFY_THROWS_EXCEPTION(db::DbError, cn->query(QStringLiteral("SELECT 1")).next());
        QVERIFY2(!endAskedOf(pid), "the server took the word while it refused sessions");
        allowAgain.dismiss();
        allow(true);
        QElapsedTimer since;
        since.start();
        QDeadlineTimer asked(kEventWaitMs);
        while (!endAskedOf(pid))
            QVERIFY2(!asked.hasExpired(), "the program did not end the given-up session");
        qInfo("the given-up session's end was asked %lld ms after the server took sessions again", since.elapsed());
        checkEndsOnceResumed(stopped, pid);
    }

    // A write transaction left idle by its workstation (a window whose user
    // went away with a note half saved: here another process that holds the
    // write lock and does nothing more) is ended by the server itself, so
    // that another workstation saves within the stated limit.
    void anIdleWriteIsEndedByTheServer()
    {
        auto holder = StartWorker(*inst, QStringLiteral("holdsAWrite"));
        QByteArray said;
        QVERIFY2(!WaitForLine(*holder, "holding", &said, kProgramWaitMs).isEmpty(), said.constData());
        QElapsedTimer since;
        since.start();
        G.cnYear->setBusyTimeout(1000);
        for (;;) {
            try {
                db::Transaction t(G.cnYear);
                t.commit();
                break;
            } catch (const db::DbError& e) {
                QVERIFY2(e.isBusy() && !e.isHeldByOwnSession(), e.what());
                QVERIFY2(since.elapsed() <= db::waits::kServerSessionEndMs, qPrintable(QString::number(since.elapsed())));
            }
        }
        qInfo("the other workstation wrote %lld ms after the idle write took its lock", since.elapsed());
        QVERIFY(since.elapsed() >= db::waits::kServerIdleInTransactionMs - 2000);
    }
    // The holder: a write transaction begun and left idle.
    void holdsAWrite()
    {
        if (!qEnvironmentVariableIsSet("QV_WORKER_FOLDER"))
            QSKIP("runs only when started by anIdleWriteIsEndedByTheServer");
        OpenWorkerInstallation();
        db::Transaction t(G.cnYear);
        printf("holding\n");
        fflush(stdout);
        QDeadlineTimer until(kProgramWaitMs);
        while (!until.hasExpired())
            QThread::msleep(kPollMs);
    }

    // A read of the company's year or masters that loses its session names
    // them as the user knows them (the company's name and the year), never
    // by the server's name of the database, and says that nothing was
    // changed: a read transaction, a statement on its own, a report run's
    // own rows in the work store, a read whose wait the user left.
    void aLostReadNamesTheCompanyAndYear_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("words");
        const QString company = G.strCompName.trimmed();
        QVERIFY(!company.isEmpty());
        const QString year = G.dtFrDt.year() == G.dtToDt.year()
                                 ? QStringLiteral("year %1").arg(G.dtFrDt.year())
                                 : QStringLiteral("year %1-%2").arg(G.dtFrDt.year()).arg(G.dtToDt.year());
        const QString data = QStringLiteral("the data of %1, %2").arg(company, year);
        const QString lost = QStringLiteral("The connection to the database server was lost while reading %1. Reading changes "
                                            "nothing, so nothing was changed.");
        const QString left = QStringLiteral("The wait for the database server was stopped and its connection closed. The "
                                            "program was only reading %1, so nothing was changed.");
        QTest::newRow("year, in a read") << "year" << "snapshot" << lost.arg(data);
        QTest::newRow("masters, in a read") << "masters" << "snapshot" << lost.arg(QStringLiteral("the masters of %1").arg(company));
        QTest::newRow("year, a statement on its own") << "year" << "alone" << lost.arg(data);
        QTest::newRow("year, a statement on its own left") << "year" << "left" << left.arg(data);
        QTest::newRow("work store, a run's own rows")
            << "work" << "own rows" << lost.arg(QStringLiteral("the reports' working data of %1, %2").arg(company, year));
    }
    void aLostReadNamesTheCompanyAndYear()
    {
        QFETCH(QString, database);
        QFETCH(QString, how);
        QFETCH(QString, words);
        const db::ConnPtr cn = database == QLatin1String("year") ? G.cnYear : database == QLatin1String("masters") ? G.cnMst : G.cnWork;
        // Its session answers now: the loss is met by the read, not by a
        // look at the session before it (another one of the process broke).
        QCOMPARE(cn->query(QStringLiteral("SELECT 1")).next(), true);
        std::optional<db::ReadSnapshot> snapshot;
        std::optional<db::Transaction> ownRows;
        if (how == QLatin1String("snapshot"))
            snapshot.emplace().add(cn);
        if (how == QLatin1String("own rows"))
            ownRows.emplace(cn, db::Transaction::Lock::Rows);
        QString statement = QStringLiteral("SELECT 1");
        if (how == QLatin1String("left")) {
            // Left as soon as it may be: the server answers only in a while.
            statement = QStringLiteral("SELECT pg_sleep(5)");
            db::setServerWaitHook([](db::ServerWait, qint64 ms) { return ms >= db::waits::kServerLeaveAskMs; });
        } else {
            serverAdminConnection()->query(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {sessionOf(cn)}).next();
        }
        {
            // The hook that leaves every wait goes before the closing
            // statement, which a busy machine may keep past its limit.
            auto hookBack = qScopeGuard([] {
                db::setServerWaitHook({});
                ui::InstallServerWaitNotice();
            });
            try {
                cn->query(statement).next();
                QFAIL("a read went on without its session");
            } catch (const db::DbError& e) {
                QVERIFY2(e.isConnectionLost() && db::isLostSessionMessage(e.description()), e.what());
                QVERIFY2(e.description().startsWith(words), qPrintable(e.description() + QStringLiteral(" | ") + words));
                QVERIFY2(!e.description().contains(cn->schemaName()) && !e.description().contains(QStringLiteral("saved")),
                         qPrintable(e.description()));
            }
        }
        ownRows.reset();
        snapshot.reset();
        nextAction();
        QCOMPARE(cn->query(QStringLiteral("SELECT 1")).next(), true);
    }

    // The valuation's Ok while the server process of the window's work
    // session is stopped, left by Escape: the run-lost box says that the
    // report was only reading the company's year and nothing was changed,
    // never that something was not saved; its Ok would prepare the report
    // again.
    void aReportLeftByEscapeSaysOnlyReadingWasUnderWay()
    {
        MsgRecorder rec;
        rec.answer(ui::vbCancel);
        Captured screen;
        RptStkVal dlg(RptStkVal::Variants().at(0));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kEventWaitMs));
        QCOMPARE(G.cnWork->query(QStringLiteral("SELECT 1")).next(), true);   // a session to stop
        const int pid = sessionOf(G.cnWork);
        Stopped stopped(pid);
        NoticeWatch watch(NoticeWatch::Leave::Escape, &dlg);
        dlg.cmdOk->click();
        checkToldAndLeft(watch);
        QCOMPARE(screen.runs, 0);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, kEventWaitMs);
        const QString company = G.strCompName.trimmed();
        const QString year = G.dtFrDt.year() == G.dtToDt.year()
                                 ? QStringLiteral("year %1").arg(G.dtFrDt.year())
                                 : QStringLiteral("year %1-%2").arg(G.dtFrDt.year()).arg(G.dtToDt.year());
        QCOMPARE(rec.last().text, QStringLiteral("The wait for the database server was stopped and its connection closed. The "
                                                 "program was only reading the data of %1, %2, so nothing was changed. Press "
                                                 "Ok to prepare the report again.")
                                      .arg(company, year));
        QVERIFY(!rec.last().text.contains(QStringLiteral("saved")));
        QCOMPARE(dlg.runId(), 0);
        checkEndsOnceResumed(stopped, pid);
        dlg.close();
        QVERIFY(!dlg.isVisible());
        nextAction();
        QCOMPARE(G.cnWork->query(QStringLiteral("SELECT 1")).next(), true);   // the next action has a session again
    }

    // A database that refuses new sessions (its settings here; a server at
    // its limit of sessions or starting up alike) is asked at most once a
    // second by the whole process. A note's Save whose year session was
    // ended goes on with its checks statement by statement: it says the
    // lost words once and asks the server about once a second. Every
    // attempt waits for its turn, a wait the user can leave. Once the
    // database takes sessions again, the next statement goes through, even
    // within the second of a refused attempt.
    void aRefusingDatabaseIsAskedOnceASecond()
    {
        MsgRecorder rec;
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, QStringLiteral("REFU/"));
        QVERIFY(w);
        const db::ServerAddress address = db::readInstallationBackend(G.strAppPath).address;
        auto other = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        const int before = refusalsLogged(address.database);
        QVERIFY2(before >= 0, "no server log beside the test server's socket");
        auto refused = [&] { return refusalsLogged(address.database) - before; };
        auto allow = [database = address.database](bool on) { allowSessions(database, on); };
        allow(false);
        auto allowAgain = CleanUp([&] { allow(true); });
        // The sessions end, as a restart of the server ends them.
        for (const db::ConnPtr& cn : {G.cnYear, other})
            serverAdminConnection()->query(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {sessionOf(cn)}).next();

        QElapsedTimer t;
        t.start();
        QVERIFY(!DispatchSave::SaveDoc(*w));
        // Every attempt counted began before the time taken: at most one a
        // second from the first.
        int n = refused();
        qint64 took = t.elapsed();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("The connection to the database server was lost")), qPrintable(rec.dump()));
        QVERIFY2(n >= 1 && n <= took / 1000 + 1, qPrintable(QStringLiteral("%1 refused in %2 ms").arg(n).arg(took)));
        qInfo("the save asked %d times in %lld ms", n, took);

        // Statements in a row on one connection: the refused attempt's words
        // each time, each statement waiting for its turn.
        nextAction();
        const int saveRefused = refused();
        t.restart();
        int statements = 0;
        constexpr qint64 kStatementsForMs = 2500;   // several turns of a second
        while (t.elapsed() < kStatementsForMs) {
            try {
                G.cnYear->query(QStringLiteral("SELECT 1")).next();
                QFAIL("a statement ran on a database that refuses sessions");
            } catch (const db::DbError& e) {
                QVERIFY2(e.isConnectionLost() && e.description() == db::lostReadMessage(G.cnYear->readWords()), e.what());
            }
            ++statements;
        }
        n = refused() - saveRefused;
        took = t.elapsed();
        QVERIFY2(n <= took / 1000 + 1, qPrintable(QStringLiteral("%1 refused in %2 ms").arg(n).arg(took)));
        QVERIFY(statements >= 2);

        // Another connection right after a refused attempt waits for its
        // turn; the user leaves that wait, and nothing more is asked.
        const int asked = refused();
        {
            QDeadlineTimer fresh(kEventWaitMs);
            while (refused() == asked) {
                QVERIFY2(!fresh.hasExpired(), "no attempt was refused");
                try {
                    G.cnYear->query(QStringLiteral("SELECT 1")).next();
                } catch (const db::DbError&) {
                }
            }
        }
        const int afterFresh = refused();
        QList<db::ServerWait> told;
        db::setServerWaitHook([&](db::ServerWait s, qint64 ms) {
            told << s;
            return ms >= db::waits::kServerLeaveAskMs;
        });
        auto hookBack = qScopeGuard([] {
            db::setServerWaitHook({});
            ui::InstallServerWaitNotice();
        });
        // Its session is found gone first (asked once another broke), then
        // a new one waited for.
        QString said;
        t.restart();
        for (int i = 0; i < 2 && !said.startsWith(leftWords()); ++i) {
            t.restart();
            try {
                other->query(QStringLiteral("SELECT 1")).next();
                QFAIL("a statement ran on a database that refuses sessions");
            } catch (const db::DbError& e) {
                said = e.description();
            }
        }
        QCOMPARE(said, db::leftReadMessage(other->readWords()));
        // The database has refused for seconds: the turn is told as a wait
        // for the server at once.
        QVERIFY2(told.size() >= 2 && told.first() == db::ServerWait::Waiting && told.last() == db::ServerWait::Ended,
                 qPrintable(QStringLiteral("%1 states told, the first %2").arg(told.size()).arg(told.isEmpty() ? -1 : int(told.first()))));
        QCOMPARE(refused(), afterFresh);
        hookBack.dismiss();
        db::setServerWaitHook({});
        ui::InstallServerWaitNotice();
        nextAction();

        // Refused once more, then taken at the next turn.
        try {
            G.cnYear->query(QStringLiteral("SELECT 1")).next();
            QFAIL("a statement ran on a database that refuses sessions");
        } catch (const db::DbError&) {
        }
        allowAgain.dismiss();
        allow(true);
        QCOMPARE(G.cnYear->query(QStringLiteral("SELECT 41 + 1")).next(), true);
        QCOMPARE(other->query(QStringLiteral("SELECT 41 + 1")).next(), true);
        rec.clear();
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        w->close();
    }

    // The turns of a refusing database hold the windows' attempts (named by
    // the installation's address) and the threads' (the commit check, the
    // given-up sessions: named by the address the connection's session
    // reached) together, however the server is reached: its socket, TCP by
    // its address or by a host name. The second attempt, of the other kind,
    // begins a second after the first began; each is refused once.
    void windowsAndThreadsTakeOneTurn_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("threadFirst");
        for (const char* route : {"socket", "tcp address", "tcp host name"})
            for (const bool threadFirst : {false, true})
                QTest::addRow("%s, %s first", route, threadFirst ? "a thread" : "a window")
                    << QString::fromLatin1(route) << threadFirst;
    }
    void windowsAndThreadsTakeOneTurn()
    {
        QFETCH(QString, route);
        QFETCH(bool, threadFirst);
        ScratchFolder dir;
        db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        const QByteArray passFileBefore = qgetenv("PGPASSFILE");
        const auto passFileBack = qScopeGuard([&] { qputenv("PGPASSFILE", passFileBefore); });
        QTemporaryDir passDir;
        if (route != QLatin1String("socket")) {
            const db::ServerAddress overTcp = TestServerTcpAddress(address.database);
            if (overTcp.host.isEmpty())
                QSKIP("the test server takes no TCP connections (QV_TEST_SERVER_TCP)");
            address = overTcp;
        }
        if (route == QLatin1String("tcp host name")) {
            // The loopback's password under the name too (libpq looks the
            // password up by the host as named).
            QFile given(qEnvironmentVariable("QV_TEST_SERVER_PASSFILE"));
            QVERIFY(passDir.isValid() && given.open(QIODevice::ReadOnly));
            QByteArray lines;
            for (const QByteArray& line : given.readAll().split('\n'))
                if (line.startsWith(address.host.toUtf8() + ':'))
                    lines += line + '\n' + "localhost" + line.mid(address.host.toUtf8().size()) + '\n';
            QFile named(passDir.filePath(QStringLiteral("pgpass")));
            QVERIFY(!lines.isEmpty() && named.open(QIODevice::WriteOnly) && named.write(lines) == lines.size());
            named.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            named.close();
            qputenv("PGPASSFILE", QFile::encodeName(named.fileName()));
            address.host = QStringLiteral("localhost");
        }
        auto cn = db::Connection::openServer(address, QStringLiteral("turns"), db::Connection::Mode::CreateIfMissing);
        auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
        QVERIFY(server);
        const db::ServerAddress reach = server->sessionOnServer().reach;
        QCOMPARE(reach.hostAddr.isEmpty(), route == QLatin1String("socket"));

        const int before = refusalsLogged(address.database);
        QVERIFY2(before >= 0, "no server log beside the test server's socket");
        auto refused = [&] { return refusalsLogged(address.database) - before; };
        auto allow = [database = address.database](bool on) { allowSessions(database, on); };
        allow(false);
        const auto allowAgain = CleanUp([&] { allow(true); });
        // A window's attempt, through the told wait; a thread's, within a limit.
        auto window = [&] {
            QString why;
            bool left = false;
            pg_conn* pg = db::openSession(address, kEventWaitMs, &why, &left);
            const bool wasRefused = pg && PQstatus(pg) != CONNECTION_OK;
            PQfinish(pg);
            return wasRefused;
        };
        auto thread = [&] {
            pg_conn* pg = db::sessionWithin(reach, kEventWaitMs);
            const bool none = pg == nullptr;
            PQfinish(pg);
            return none;
        };
        QElapsedTimer t;
        t.start();
        QVERIFY(threadFirst ? thread() : window());
        QCOMPARE(refused(), 1);
        QVERIFY(threadFirst ? window() : thread());
        const qint64 took = t.elapsed();
        QCOMPARE(refused(), 2);
        QVERIFY2(took >= db::kRefusedAgainMs,
                 qPrintable(QStringLiteral("the second attempt was refused %1 ms after the first began").arg(took)));
    }

    // Sessions of one read snapshot are not ended for sitting idle: the
    // second reads after longer than the limit a write may sit idle. A
    // session ended under the snapshot fails the test in the server's words
    // (an exception let through would end the whole program).
    void aReadSnapshotOutlastsTheIdleLimit()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        const char* step = "making the table";
        try {
            {
                auto made = db::Connection::openServer(address, QStringLiteral("reads"), db::Connection::Mode::CreateIfMissing);
                made->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY); INSERT INTO t (k) VALUES (1), (2)"));
            }
            step = "beginning the snapshot";
            auto a = db::Connection::openServer(address, QStringLiteral("reads"), db::Connection::Mode::Source);
            auto b = db::Connection::openServer(address, QStringLiteral("reads"), db::Connection::Mode::Source);
            db::ReadSnapshot snapshot;
            snapshot.add(a);
            snapshot.add(b);
            auto count = [](const db::ConnPtr& cn) {
                auto rs = cn->query(QStringLiteral("SELECT count(*) FROM t"));
                return rs.next() ? rs.value(0).toLongLong() : -1;
            };
            step = "the first read";
            QCOMPARE(count(a), 2);
            QDeadlineTimer idle(db::waits::kServerIdleInTransactionMs + 5000);
            while (!idle.hasExpired())
                QThread::msleep(kPollMs);
            step = "the reads after the idle limit";
            QCOMPARE(count(b), 2);
            QCOMPARE(count(a), 2);
            step = "the snapshot's end";
            snapshot.end();
        } catch (const db::DbError& e) {
            QFAIL(qPrintable(QStringLiteral("%1 failed: %2").arg(QLatin1String(step), e.description())));
        } catch (const std::exception& e) {
            QFAIL(qPrintable(QStringLiteral("%1 failed: %2").arg(QLatin1String(step), QString::fromLocal8Bit(e.what()))));
        }
    }
};

QV_TEST_MAIN(TestServerAnswers)
#include "tst_ServerAnswers.moc"

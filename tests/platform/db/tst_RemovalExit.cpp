// The end of a process whose report run is being removed in the background:
// processes built with AddressSanitizer (qv_removal_exit_probe) quit while
// their removals run, at different steps of them, both as the program's main
// ends and by exit(); every exit is clean. The program's end
// stops the removal within its limit, also when the server does not answer
// the removal's statement, and leaves the rest of the run to a later removal.
#include "core/Context.h"
#include "platform/db/FileConnection.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "reports/WorkRuns.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WorkerLines.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace {

#ifdef QV_REMOVAL_EXIT_PROBE
const QString kProbe = QStringLiteral(QV_REMOVAL_EXIT_PROBE);
#else
const QString kProbe;
#endif

void startProbe(QProcess& p, const QString& store, int rows, const QString& delay, const QString& how)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // What a process leaves allocated at its end is not the question here.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(kProbe, {store, QString::number(rows), delay, how});
}

// One exit of the table: how the probe quits, and when. `delayMs` < 0: at
// once, as the removal starts (a run of few rows); otherwise that long
// after the removal's first part, with rows of the run still left.
struct ExitCase {
    const char* how;
    int delayMs;
};

// Rows of a run whose removal is still going on for the longest delay of
// the table, under load too: a removal's part on a file spans 10,000 row
// ids and gives the writer the probe shows a turn between parts; on a
// server each part's statement sleeps kServerPaceSeconds first. The exits
// at once need no more than a few rows.
constexpr int kRows = 30000;
constexpr int kRowsAtOnce = 2000;
constexpr double kServerPaceSeconds = 0.5;

struct ProbeRun {
    QString failure;    // empty when the process ended well
    QByteArray out;
    qint64 left = -1;   // rows of the run left when it quit
    bool running = false;
};

// The warnings a probe gave ("warning: TEXT" on its standard error): a
// removal's database error, which the removal reports and goes on past.
QStringList warningsIn(const QByteArray& err)
{
    QStringList out;
    for (const QByteArray& line : err.split('\n'))
        if (line.startsWith("warning: "))
            out << QString::fromLocal8Bit(line.mid(9));
    return out;
}

// The probes' removals at a pace they can meet, while they are paced. On a
// server every statement of the probes that deletes rows of StkLdgr first
// sleeps `seconds` there (a removal at that pace, or one whose answer does
// not come); the test's own session deletes without a pause. The trigger
// that sleeps is there only while paced: the program opens no schema whose
// table carries a trigger that it did not make, and a process looks as it
// first opens it, so the probes are paced once they have opened the store
// (runProbes), and no longer when another opens it. On a file every fourth
// row deleted past a run's first kDeleteRows (its first part, the first span
// of row ids) costs some work of SQLite's own (a recursive query, tenths of a
// millisecond of the processor in a probe), so that no machine removes the
// rest of a run before its probe quits, while the first part commits as soon
// as a loaded machine deletes that many rows (and a probe that quits by
// exit() during a later part's statement, which it waits for, does not wait
// long); a copy of the store made while paced takes the pace along, and the
// test's own deletes, between the probes (paced(false)), go at full speed.
class SlowDeletes {
public:
    explicit SlowDeletes(double seconds) : m_seconds(seconds)
    {
        if (!G.cnWork->isServer()) {
            G.cnWork->execScript(QStringLiteral(
                "create table QvTestPace (Slow integer); insert into QvTestPace values (0); "
                "create trigger qv_pace before delete on StkLdgr when old.TempId > %1 and old.TempId % 4 = 0 and (select Slow from QvTestPace) = 1 begin "
                "select count(*) from (with recursive n(x) as (select 1 union all select x + 1 from n where x < 200) "
                "select x from n); end").arg(db::waits::kDeleteRows));
            return;
        }
        G.cnWork->query(QStringLiteral("select set_config('qv.test_deletes', 'fast', false)")).next();
    }
    ~SlowDeletes()
    {
        if (G.cnWork->isServer())
            paced(false);
        else
            G.cnWork->execScript(QStringLiteral("drop trigger qv_pace; drop table QvTestPace"));
    }
    void paced(bool on)
    {
        if (!G.cnWork->isServer()) {
            G.cnWork->exec(QStringLiteral("update QvTestPace set Slow = ?"), {on ? 1 : 0});
            return;
        }
        if (std::exchange(m_paced, on) == on)
            return;
        if (on)
            G.cnWork->execScript(QStringLiteral("create function qv_sleep_fn() returns trigger language plpgsql as $f$ begin "
                                                "if coalesce(current_setting('qv.test_deletes', true), '') <> 'fast' then "
                                                "perform pg_sleep(%1); end if; return null; end $f$; "
                                                "create trigger qv_sleep before delete on StkLdgr for each statement "
                                                "execute function qv_sleep_fn()")
                                     .arg(m_seconds));
        else
            G.cnWork->execScript(QStringLiteral("drop trigger qv_sleep on StkLdgr; drop function qv_sleep_fn()"));
    }

private:
    double m_seconds;
    bool m_paced = false;   // on a server: whether the trigger is there
};

// Runs the probes of `cases` side by side, each on its work store of
// `stores`, paced once every one has opened its store, and gives what each
// did, in the table's order.
std::vector<ProbeRun> runProbes(const std::vector<ExitCase>& cases, const QStringList& stores, SlowDeletes& pace)
{
    std::vector<std::unique_ptr<ChildProcess>> probes;
    for (size_t i = 0; i < cases.size(); ++i) {
        probes.push_back(std::make_unique<ChildProcess>());
        startProbe(*probes.back(), stores.at(qsizetype(i)), cases[i].delayMs < 0 ? kRowsAtOnce : kRows,
                   QString::number(cases[i].delayMs), QLatin1String(cases[i].how));
    }
    // A probe that did not open its store has ended with its error, told below.
    std::vector<QByteArray> said(cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        WaitForLine(*probes[i], "opened", &said[i]);
    pace.paced(true);
    for (const auto& p : probes)
        if (p->state() == QProcess::Running)
            SendLine(*p, "go");
    std::vector<ProbeRun> runs(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        QProcess& p = *probes[i];
        ProbeRun& r = runs[i];
        r.failure = WaitForEnd(p, kProgramWaitMs);
        r.out = said[i] + p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        if (r.failure.isEmpty() && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
            r.failure = QStringLiteral("exit code %1").arg(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1);
        if (r.failure.isEmpty() && err.contains("Sanitizer"))
            r.failure = QStringLiteral("a sanitizer's report");
        if (const QStringList warnings = warningsIn(err); r.failure.isEmpty() && !warnings.isEmpty())
            r.failure = QStringLiteral("the removal's error: ") + warnings.join(QStringLiteral("; "));
        if (!r.failure.isEmpty())
            r.failure += QStringLiteral(" (%1, %2 ms)\n%3\n%4")
                             .arg(QLatin1String(cases[i].how))
                             .arg(cases[i].delayMs)
                             .arg(QString::fromLocal8Bit(r.out), QString::fromLocal8Bit(err.right(6000)));
        for (const QByteArray& line : r.out.split('\n')) {
            const QList<QByteArray> w = line.split(' ');
            if (w.value(0) == "removing") {
                r.left = w.value(1).toLongLong();
                r.running = w.value(2) == "1";
            }
        }
    }
    pace.paced(false);
    return runs;
}

qint64 count(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnWork->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

// A session of another installation, on a database of its own, whose
// `delete from stkldgr` sleeps on the server (in pg_sleep, a step at a time)
// until the object lets it end: what another program on the same server
// may be doing while this test looks for its own probe's statement. The
// test must neither take it for its probe's nor end it.
class OthersSleepingDelete {
public:
    static constexpr qint64 kKey = 84;   // the advisory lock its delete waits for

    OthersSleepingDelete()
    {
        m_address = TestServerAddress(db::readInstallationBackend(m_folder.path()).address.database);
        m_holder = db::Connection::openServer(m_address, QStringLiteral("public"));
        m_holder->execScript(QStringLiteral(
            "create table stkldgr (x integer); insert into stkldgr values (1); "
            "create function others_wait() returns trigger language plpgsql as $f$ begin "
            "while not pg_try_advisory_xact_lock(%1) loop perform pg_sleep(0.05); end loop; return null; end $f$; "
            "create trigger others_wait before delete on stkldgr for each statement execute function others_wait()")
                                 .arg(kKey));
        m_holder->query(QStringLiteral("select pg_advisory_lock(?)"), {kKey}).next();
        m_thread = std::thread([this] {
            try {
                auto cn = db::Connection::openServer(m_address, QStringLiteral("public"));
                auto rs = cn->query(QStringLiteral("select pg_backend_pid()"));
                m_pid = rs.next() ? rs.value(0).toLongLong() : -1;
                m_deleted = cn->exec(QStringLiteral("delete from stkldgr"));
            } catch (const db::DbError& e) {
                m_error = QString::fromLocal8Bit(e.what());
            }
            m_done = true;
        });
    }
    ~OthersSleepingDelete()
    {
        m_holder.reset();   // its session's lock goes with it: the delete ends
        if (m_thread.joinable())
            m_thread.join();
    }

    // Whether its delete sleeps on the server now (looked up by its own session).
    bool sleeping()
    {
        return m_pid > 0 && !m_done &&
               m_holder->query(QStringLiteral("select 1 from pg_stat_activity where pid = ? and wait_event = 'PgSleep' "
                                              "and query ilike 'delete from stkldgr%'"),
                               {m_pid.load()})
                   .next();
    }
    // Empty once it sleeps in its delete (up to `ms`), else why not.
    QString waitUntilSleeping(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!sleeping()) {
            if (m_done)
                return QStringLiteral("the other database's delete ended before it slept: ") + m_error;
            if (t.elapsed() > ms)
                return QStringLiteral("the other database's delete never slept");
            QThread::msleep(20);
        }
        return QString();
    }
    // Lets the delete end and waits for it: empty when it ended by itself,
    // having deleted its row, else what happened to it.
    QString end()
    {
        m_holder->query(QStringLiteral("select pg_advisory_unlock(?)"), {kKey}).next();
        m_thread.join();
        if (!m_error.isEmpty())
            return QStringLiteral("the other database's delete failed: ") + m_error;
        return m_deleted == 1 ? QString() : QStringLiteral("the other database's delete deleted %1 rows").arg(m_deleted);
    }

private:
    ScratchFolder m_folder;   // the other database, dropped last
    db::ServerAddress m_address;
    db::ConnPtr m_holder;     // holds the lock that keeps the delete asleep
    std::thread m_thread;
    std::atomic<qint64> m_pid{0};
    std::atomic<bool> m_done{false};
    QString m_error;
    int m_deleted = -1;
};

// The runs the probes left (their owners ended) are removed here.
void removeWhatTheProbesLeft()
{
    db::waitForBackgroundWork();
    workruns::RemoveEndedRuns(G.cnWork);
    QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr")), qint64(0));
    QCOMPARE(count(QStringLiteral("select count(*) from WorkRun")), qint64(0));
}

}  // namespace

class TestRemovalExit : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        if (kProbe.isEmpty())
            QSKIP("the compiler here has no AddressSanitizer: no probe was built");
        inst = std::make_unique<TestInstallation>();
    }
    void cleanupTestCase() { inst.reset(); }

    // Exits while the removal runs, each clean. As main ends, at steps of
    // the removal from its first part on, with rows of the run still left.
    // By exit(): at once, as the removal starts (where the static objects
    // that the removal reads went while it ran), and in its middle. The
    // probes work on runs of their own: they run side by side.
    void exitsWhileARunIsRemovedAreClean()
    {
        const std::vector<ExitCase> cases = {
            {"main", 0}, {"main", 50}, {"main", 100}, {"main", 150}, {"main", 200}, {"main", 250}, {"main", 300},
            {"exit", -1}, {"exit", 0}, {"exit", 100}, {"exit", 200}, {"exit", 300},
        };
        SlowDeletes pace(kServerPaceSeconds);
        // On a server the probes share the installation's database. A file
        // takes one writer at a time, and each probe shows a writer that
        // waits, for which the others' writes and removals would give way:
        // there each probe has a copy of the work store (its pace comes
        // along).
        if (!G.cnWork->isServer())
            pace.paced(true);
        QTemporaryDir copies;
        QVERIFY(copies.isValid());
        QStringList stores;
        for (size_t i = 0; i < cases.size(); ++i) {
            if (G.cnWork->isServer()) {
                stores << G.strWorkDb;
            } else {
                stores << copies.filePath(QStringLiteral("work-%1").arg(i));
                db::FileConnection::copyFile(G.strWorkDb, stores.last());
            }
        }
        std::vector<ProbeRun> runs = runProbes(cases, stores, pace);
        // A removal that gave way to the other probes' writes on a loaded
        // server can have ended, its rows (all, or those after its first
        // part) left to a later removal, before its probe quit: that case
        // proved nothing and runs again alone. Only a removal that ended
        // cleanly: one that ended by a database error failed.
        for (size_t i = 0; i < cases.size(); ++i) {
            const ProbeRun& r = runs[i];
            if (r.failure.isEmpty() && cases[i].delayMs >= 0 && r.left > 0 && !r.running) {
                qInfo("%s %d ms: the removal gave way and ended cleanly before its probe quit, %lld rows left: the case runs again alone",
                      cases[i].how, cases[i].delayMs, r.left);
                runs[i] = runProbes({cases[i]}, {stores.at(qsizetype(i))}, pace).front();
            }
        }
        pace.paced(false);
        QStringList failures;
        for (size_t i = 0; i < cases.size(); ++i) {
            const ProbeRun& r = runs[i];
            if (!r.failure.isEmpty())
                failures << r.failure;
            else if (r.left < 0)
                failures << QStringLiteral("%1 %2 ms: no removal told\n%3").arg(QLatin1String(cases[i].how)).arg(cases[i].delayMs).arg(QString::fromLocal8Bit(r.out));
            // After its first part the removal had rows left and ran on.
            else if (cases[i].delayMs >= 0 && !(r.left > 0 && r.left < kRows && r.running))
                failures << QStringLiteral("%1 %2 ms: the removal was not under way\n%3").arg(QLatin1String(cases[i].how)).arg(cases[i].delayMs).arg(QString::fromLocal8Bit(r.out));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // What the probes left on the copies is removed later.
        if (!G.cnWork->isServer()) {
            for (const QString& store : stores) {
                db::ConnPtr cn = db::Connection::open(store);
                cn->exec(QStringLiteral("update QvTestPace set Slow = 0"));
                workruns::RemoveEndedRuns(cn);
                QCOMPARE(RowsText(cn, QStringLiteral("select (select count(*) from StkLdgr), (select count(*) from WorkRun)")),
                         QStringLiteral("0:0"));
            }
        }
    }

    // On a server whose answer to the removal's statement does not come
    // (it sleeps in it), the program still ends within its limit once it is
    // told to quit: the removal is left as it is. The same statement of
    // another installation sleeps on the same server meanwhile: the test
    // finds its probe's session on its own database, and the other one's
    // delete ends by itself afterwards.
    void quittingEndsWithinTheLimitWhenTheServerDoesNotAnswer()
    {
        if (!G.cnWork->isServer())
            QSKIP("a statement of a server");
        removeWhatTheProbesLeft();   // nothing else for a reservation's removal to meet
        OthersSleepingDelete others;
        QString othersSleep = others.waitUntilSleeping(kProgramWaitMs);
        QVERIFY2(othersSleep.isEmpty(), qPrintable(othersSleep));
        std::optional<SlowDeletes> noAnswer(std::in_place, 600);
        ChildProcess p;
        startProbe(p, G.strWorkDb, 200, QStringLiteral("wait"), QStringLiteral("main"));
        QByteArray log;
        QVERIFY2(!WaitForLine(p, "opened", &log).isEmpty(), log.constData());
        noAnswer->paced(true);
        p.write("go\n");
        QVERIFY2(!WaitForLine(p, "filled", &log).isEmpty(), log.constData());
        p.write("release\n");
        QVERIFY2(!WaitForLine(p, "released", &log).isEmpty(), log.constData());
        // The removal's delete sleeps on the server: the one session of this
        // installation's database, besides the test's own, that sleeps in it.
        const QString sleeping = QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                                                "and pid <> pg_backend_pid() and wait_event = 'PgSleep' "
                                                "and query ilike 'delete from stkldgr%'");
        QElapsedTimer waited;
        waited.start();
        qint64 backend = 0;
        while ((backend = count(sleeping)) <= 0) {
            QVERIFY2(waited.elapsed() < kProgramWaitMs, "the removal's delete never reached the server");
            QThread::msleep(20);
        }
        QElapsedTimer quitting;
        quitting.start();
        p.write("quit\n");
        const QString why = WaitForEnd(p, kProgramWaitMs);
        const qint64 took = quitting.elapsed();
        log += p.readAllStandardOutput();
        // The probe's session sleeps on after the probe has gone: only it is ended.
        G.cnWork->query(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                       "where pid = ? and datname = current_database()"),
                        {backend})
            .next();
        noAnswer.reset();
        QVERIFY2(others.sleeping(), "the other database's delete was ended");
        othersSleep = others.end();
        QVERIFY2(othersSleep.isEmpty(), qPrintable(othersSleep));
        QVERIFY2(why.isEmpty(), qPrintable(why + QLatin1Char('\n') + QString::fromLocal8Bit(log)));
        QCOMPARE(p.exitCode(), 0);
        // The end waited the limit, and not for the statement: the process
        // itself took a moment more to start and end.
        QVERIFY2(took < db::waits::kStopMs + 10000, qPrintable(QString::number(took)));
        QVERIFY2(!log.contains("stopped"), log.constData());
        removeWhatTheProbesLeft();
    }

    // What the probes of the exits left on the server (their owners ended)
    // is removed later; in the exits' share, after them.
    void whatTheProbesLeftIsRemovedLater() { removeWhatTheProbesLeft(); }
};

QV_TEST_MAIN(TestRemovalExit)
#include "tst_RemovalExit.moc"

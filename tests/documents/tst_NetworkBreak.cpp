// A workstation whose network breaks in the middle of a save, on a server
// reached over TCP: the workstation runs on a test host of its own (a
// network namespace, scripts/test-server.sh with QV_TEST_SERVER_NETNS), and
// the test takes its link down while the save's transaction is open and
// holds the year's write lock, or while its commit is at the server. The
// server ends that session by itself within the program's limit, so another
// workstation's save of the same kind of note goes through, and no session
// of the first stays behind. The save is held where the test wants it by a
// lock the test holds and lets go of: a test trigger waits for it, for the
// test host's sessions only.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "support/DispatchWorker.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WorkerLines.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <utility>

namespace {

// A command of the system's network tools; true when it did what was asked.
bool ipCommand(const QStringList& args)
{
    ChildProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(kProgramWaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The test host's link, taken down for the life of the object and up again
// however the test ends.
class LinkDown {
public:
    explicit LinkDown(QString link) : m_link(std::move(link)) { m_down = ipCommand({QStringLiteral("link"), QStringLiteral("set"), m_link, QStringLiteral("down")}); }
    ~LinkDown() { up(); }
    LinkDown(const LinkDown&) = delete;
    LinkDown& operator=(const LinkDown&) = delete;
    bool down() const { return m_down; }
    void up()
    {
        if (!std::exchange(m_down, false))
            return;
        ipCommand({QStringLiteral("link"), QStringLiteral("set"), m_link, QStringLiteral("up")});
        // The test host's end kept what it learnt while the link was down:
        // an address it could not resolve answers "No route to host" for a
        // while after the link is back. Forgotten, the next connection
        // resolves it afresh (the link's own end forgot it when it went down).
        const QString ns = qEnvironmentVariable("QV_TEST_NETNS");
        ipCommand({QStringLiteral("-n"), ns, QStringLiteral("neigh"), QStringLiteral("flush"), QStringLiteral("dev"),
                   ns + QLatin1Char('n')});
    }

private:
    QString m_link;
    bool m_down = false;
};

double num(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnYear->query(sql, params);
    return rs.next() ? rs.value(0).toDouble() : -1;
}

// The lock of the test's own that holds a save on the test host where the
// row wants it: a pair of keys, apart from the program's one-key write lock.
constexpr int kHoldKey1 = 20561, kHoldKey2 = 1;

// A worker as the test watches it: what it prints is read as it comes, and
// its end is taken note of as soon as it comes, since events are handled
// while the test waits.
class WorkerWatch {
public:
    explicit WorkerWatch(QProcess& p) : m_p(p) {}

    // Waits until `pred` holds or `ms` pass; with `orItsEnd` the worker's
    // end ends the wait too. True when `pred` held.
    template <class Pred>
    bool waitFor(Pred pred, qint64 ms, bool orItsEnd)
    {
        QDeadlineTimer deadline(qMax<qint64>(ms, 0));
        for (;;) {
            // The state first: what came with the end is read below.
            const bool ended = m_p.state() == QProcess::NotRunning;
            read();
            if (pred())
                return true;
            if ((orItsEnd && ended) || deadline.hasExpired())
                return false;
            QTest::qWait(kPollMs);
        }
    }
    // Waits for the worker's end.
    bool waitForEnd(qint64 ms)
    {
        return waitFor([this] { return m_p.state() == QProcess::NotRunning; }, ms, true);
    }
    const QByteArray& said() const { return m_out; }
    DispatchWorkerOutput output() const { return ReadDispatchWorkerOutput(m_out); }

    // For a failure: the account of the run as the message, and all the
    // worker printed, as it printed it, in the test's log.
    QByteArray fail(const char* what)
    {
        read();
        qInfo().noquote() << QString::fromLocal8Bit("The worker's stdout:\n" + m_out + "\nIts stderr:\n" + m_err);
        return QByteArray(what) + ": " + DescribeWorkerRun(m_p, m_out, m_err);
    }

private:
    void read()
    {
        m_out += m_p.readAllStandardOutput();
        m_err += m_p.readAllStandardError();
    }

    QProcess& m_p;
    QByteArray m_out, m_err;
};

// Fails the test with `what` and the worker's account when `cond` does not hold.
#define VERIFY_WORKER(watch, cond, what)                             \
    do {                                                             \
        if (!(cond))                                                 \
            QFAIL((watch).fail(what).constData());                   \
    } while (false)

}  // namespace

class TestNetworkBreak : public QObject {
    Q_OBJECT

private slots:
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(RunDispatchWorker());
    }

    // The save of a workstation on the test host is held after its first
    // line is written, inside the transaction, or in its commit: a test
    // trigger waits there for a lock the test holds. Its link goes down
    // then. Another workstation saves a note of the same kind and prefix.
    // Inside the transaction the cut-off session holds the year's lock,
    // still at work on its insert, or idle after it once the test lets it
    // go on (its answer lost): the other, refused before the break, is
    // refused until the server ends that session, and saves within the limit
    // the program sets the server; the cut-off note is not kept. At the
    // commit the commit has reached the server when the link goes down; the
    // test lets it go on, so the note is kept while its answer cannot reach
    // the workstation, which says that whether its note was kept is not
    // known, and, once its link is back, that it was. Either way the server
    // soon holds no session of the test host.
    void aSaveCutOffByTheNetworkHoldsNobodyForLong_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::addColumn<bool>("goneOn");   // let go of at the break
        QTest::newRow("inside the transaction, at its insert") << false << false;
        QTest::newRow("inside the transaction, idle after its insert") << false << true;
        QTest::newRow("at its commit") << true << true;
    }
    void aSaveCutOffByTheNetworkHoldsNobodyForLong()
    {
        QFETCH(bool, atCommit);
        QFETCH(bool, goneOn);
        if (!TestOnServer())
            QSKIP("the server's part: run with scripts/test-server.sh");
        const QString ns = qEnvironmentVariable("QV_TEST_NETNS");
        if (ns.isEmpty())
            QSKIP("no test host in a network namespace (QV_TEST_SERVER_NETNS, as root)");
        TestInstallation inst;
        const db::ServerAddress veth = [folder = inst.folder()] {
            qputenv("QV_TEST_SERVER_TCP", qgetenv("QV_TEST_SERVER_VETH"));
            return TestServerTcpAddress(db::readInstallationBackend(folder).address.database);
        }();
        QVERIFY(!veth.host.isEmpty());
        // The test host's workstation: the installation's folder with the
        // server named as that host reaches it.
        QTemporaryDir hostFolder;
        QVERIFY(hostFolder.isValid());
        for (const QString& name : QDir(inst.folder()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(inst.folder()).filePath(name), hostFolder.filePath(name)));
        db::InstallationBackend backend;
        backend.server = true;
        backend.address = veth;
        db::writeInstallationBackend(hostFolder.path(), backend);
        // The test host as the server sees it: the far end of its link.
        const QString host = veth.host;
        const QString far = host.section(QLatin1Char('.'), 0, 2) + QLatin1Char('.') + QString::number(host.section(QLatin1Char('.'), 3).toInt() + 1);

        // The lock is the test's own session's before the worker starts. The
        // trigger waits for it without the session's lock timeout (the
        // program's busy limit), which it puts back once it has it.
        const QString keys = QStringLiteral("%1, %2").arg(kHoldKey1).arg(kHoldKey2);
        G.cnYear->execScript(QStringLiteral("select pg_advisory_lock(%1)").arg(keys));
        bool holding = true;
        auto letGo = [&] {
            if (std::exchange(holding, false))
                G.cnYear->execScript(QStringLiteral("select pg_advisory_unlock(%1)").arg(keys));
        };
        // However the test ends: the lock let go of, then the trigger gone
        // (the database goes with the installation if a session still holds the table).
        bool holdMade = false;
        auto dropHold = qScopeGuard([&] {
            try {
                letGo();
                if (holdMade)
                    G.cnYear->execScript(QStringLiteral("drop trigger qv_test_hold on SPDet; drop function qv_test_hold()"));
            } catch (const db::DbError& e) {
                qWarning("the test trigger stays: %s", e.what());
            }
        });

        // The link is up again however the test ends, after the workers have
        // been stopped (the cut-off one cannot start another save meanwhile).
        // Both workstations open the installation before the trigger is made
        // (the program opens no schema whose table carries a trigger that it
        // did not make) and wait until the test lets them go on: the cut-off
        // one at once, the other when its save is due.
        std::optional<LinkDown> link;
        DispatchWorkerJob job;
        job.count = 1;
        job.prefix = QStringLiteral("N/");
        job.environment.insert(QStringLiteral("QV_WORKER_FOLDER"), hostFolder.path());
        job.environment.insert(QStringLiteral("PGPASSFILE"), qEnvironmentVariable("QV_TEST_SERVER_PASSFILE"));
        job.launcher = QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns};
        job.holdAfterOpening = true;
        auto cutOff = StartDispatchWorker(inst, job);
        WorkerWatch cut(*cutOff);
        DispatchWorkerJob otherJob{128, 1, QStringLiteral("N/"), 1000};
        otherJob.holdAfterOpening = true;
        auto other = StartDispatchWorker(inst, otherJob);
        WorkerWatch second(*other);
        auto stop = qScopeGuard([&] {
            for (QProcess* p : {cutOff.get(), other.get()}) {
                p->kill();
                p->waitForFinished(kProgramWaitMs);
            }
        });
        VERIFY_WORKER(cut, cutOff->waitForStarted(kProgramWaitMs), "the worker on the test host did not start");
        VERIFY_WORKER(second, other->waitForStarted(kProgramWaitMs), "the other workstation did not start");
        auto opened = [](const WorkerWatch& w) { return [&w] { return w.said().split('\n').contains("opened"); }; };
        VERIFY_WORKER(cut, cut.waitFor(opened(cut), kProgramWaitMs, true), "the worker on the test host did not open the installation");
        VERIFY_WORKER(second, second.waitFor(opened(second), kProgramWaitMs, true), "the other workstation did not open the installation");

        G.cnYear->execScript(QStringLiteral(
            "create function qv_test_hold() returns trigger language plpgsql as $f$ "
            "declare kept text := current_setting('lock_timeout'); "
            "begin if inet_client_addr() = inet '%1' then "
            "perform set_config('lock_timeout', '0', true); perform pg_advisory_xact_lock_shared(%2); "
            "perform set_config('lock_timeout', kept, true); end if; return new; end $f$; "
            "create %3 trigger qv_test_hold after insert on SPDet %4 for each row execute function qv_test_hold()")
                                 .arg(far, keys, atCommit ? QStringLiteral("constraint") : QString(),
                                      atCommit ? QStringLiteral("deferrable initially deferred") : QString()));
        holdMade = true;
        SendLine(*cutOff, "go");
        auto hostSessions = [&] {
            return num(QStringLiteral("select count(*) from pg_stat_activity where client_addr = CAST(? AS inet)"), {far});
        };
        // For a failure: the test host's sessions on the server, as it shows them.
        auto hostSessionsText = [&] {
            return RowsText(G.cnYear,
                            QStringLiteral("select pid, backend_start, state, wait_event, query from pg_stat_activity "
                                           "where client_addr = CAST(? AS inet) order by backend_start"),
                            {far}, QStringLiteral(" | "), QStringLiteral("\n"));
        };
        // The worker's session waits for the test's lock.
        qint64 backendPid = 0;
        QString statement;
        auto waitsForTheTest = [&] {
            auto rs = G.cnYear->query(QStringLiteral("select a.pid, a.query from pg_stat_activity a join pg_locks l on l.pid = a.pid "
                                                     "where a.client_addr = CAST(? AS inet) and a.wait_event_type = 'Lock' "
                                                     "and a.wait_event = 'advisory' and l.locktype = 'advisory' and not l.granted "
                                                     "and l.objsubid = 2 and CAST(l.classid AS BIGINT) = ? and CAST(l.objid AS BIGINT) = ?"),
                                      {far, kHoldKey1, kHoldKey2});
            if (rs.next()) {
                backendPid = rs.lng(QStringLiteral("pid"));
                statement = rs.str(QStringLiteral("query"));
            }
            return backendPid != 0;
        };
        VERIFY_WORKER(cut, cut.waitFor(waitsForTheTest, kProgramWaitMs, true), "the save on the test host never waited for the test's lock");
        // A save that waits is told: the workstation asks the server about
        // it in a session of its own, which the server is to end as well
        // once the link is down. The session has run its first statement,
        // the one that sets the server's watch over it: one cut off between
        // its start and that statement is not watched (a limit of settings
        // made by statements).
        VERIFY_WORKER(cut,
                      cut.waitFor(
                          [&] {
                              return num(QStringLiteral("select count(*) from pg_stat_activity where client_addr = CAST(? AS inet) "
                                                        "and backend_start > (select query_start from pg_stat_activity where pid = ?) "
                                                        "and query <> ''"),
                                         {far, backendPid}) > 0;
                          },
                          kProgramWaitMs, true),
                      "the workstation on the test host did not ask about its waiting save");
        if (atCommit) {
            QCOMPARE(statement, QStringLiteral("COMMIT"));
        } else {
            // It holds the year's write lock (the program's one lock of a single key).
            QCOMPARE(num(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and granted and objsubid = 1 "
                                        "and pid = ?"),
                         {backendPid}),
                     1.0);
        }

        // Another workstation, on this machine. Inside the transaction it is
        // refused while the cut-off session holds the year's lock, from
        // before the break on.
        if (!atCommit) {
            SendLine(*other, "go");
            VERIFY_WORKER(second, second.waitFor([&] { return second.output().busy > 0; }, kProgramWaitMs, true),
                          "the other workstation was never refused");
        }

        link.emplace(qEnvironmentVariable("QV_TEST_NETNS_LINK"));
        QVERIFY(link->down());
        QElapsedTimer sinceBreak;
        sinceBreak.start();

        // The save goes on at the server; its answer cannot reach the test host.
        if (goneOn)
            letGo();
        if (goneOn && !atCommit) {
            // Its statement done, the session waits for the next one, inside
            // its transaction.
            QString state;
            QVERIFY2(cut.waitFor(
                         [&] {
                             auto rs = G.cnYear->query(QStringLiteral("select state from pg_stat_activity where pid = ?"), {backendPid});
                             state = rs.next() ? rs.value(0).toString() : QStringLiteral("gone");
                             return state != QLatin1String("active");
                         },
                         kProgramWaitMs, false),
                     "the held insert did not go on once the test let go of its lock");
            QCOMPARE(state, QStringLiteral("idle in transaction"));
        }
        if (atCommit) {
            // The other saves once the commit has.
            QVERIFY2(cut.waitFor([&] { return num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")) == 1; },
                                 kProgramWaitMs, false),
                     "the held commit did not go on once the test let go of its lock");
            SendLine(*other, "go");
        }
        VERIFY_WORKER(second, second.waitFor([&] { return !second.output().saved.isEmpty(); },
                                             db::waits::kServerSessionEndMs + kProgramWaitMs, true),
                      "the other workstation did not save");
        const qint64 savedAfter = sinceBreak.elapsed();
        VERIFY_WORKER(second, second.waitForEnd(kProgramWaitMs), "the other workstation did not end");
        const DispatchWorkerOutput r = second.output();
        VERIFY_WORKER(second, other->exitStatus() == QProcess::NormalExit && other->exitCode() == 0 && r.done && r.saved.size() == 1,
                      "the other workstation's run");
        if (atCommit) {
            // The cut-off note was kept; its workstation could not know it.
            QCOMPARE(r.saved.first().first, QStringLiteral("2"));
            QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")), 2.0);
            VERIFY_WORKER(cut, cut.waitFor([&] { return cut.said().contains("message: "); }, db::waits::kServerSessionEndMs, true),
                          "the cut-off workstation said nothing of its commit");
            VERIFY_WORKER(cut, cut.said().contains(db::noAnswerMessage(db::WaitEnd::LostAtCommit, true).toUtf8()),
                          "the cut-off workstation did not say that its commit's answer never came");
        } else {
            // The server ended the cut-off session, the year's lock with it.
            QVERIFY2(savedAfter <= db::waits::kServerSessionEndMs,
                     qPrintable(QStringLiteral("the other saved %1 ms after the break").arg(savedAfter)));
            QCOMPARE(r.saved.first().first, QStringLiteral("1"));
            QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")), 1.0);
        }
        // No session of the test host stays on the server.
        QVERIFY2(cut.waitFor([&] { return hostSessions() == 0; }, db::waits::kServerSessionEndMs - sinceBreak.elapsed(), false),
                 qPrintable(QStringLiteral("sessions of the test host stay %1 ms after the break:\n%2")
                                .arg(sinceBreak.elapsed())
                                .arg(hostSessionsText())));
        QCOMPARE(num(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {backendPid}), 0.0);
        if (atCommit) {
            // Once its link is back, the cut-off workstation finds out from
            // the server that its note was kept, and says under which number.
            link->up();
            VERIFY_WORKER(cut, cut.waitFor([&] { return cut.said().contains("worker done"); }, kProgramWaitMs, true),
                          "the cut-off workstation did not end its run");
            VERIFY_WORKER(cut, cut.said().contains("message: The note was saved as N/ 1."),
                          "the cut-off workstation did not find out that its note was kept");
            QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")), 2.0);
        }
    }
};

QV_TEST_MAIN(TestNetworkBreak)
#include "tst_NetworkBreak.moc"

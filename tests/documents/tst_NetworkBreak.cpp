// A workstation whose network breaks in the middle of a save, on a server
// reached over TCP: the workstation runs on a test host of its own (a
// network namespace, scripts/test-server.sh with QV_TEST_SERVER_NETNS), and
// the test takes its link down while the save's transaction is open and
// holds the year's write lock. The server ends that session by itself
// within the program's limit, so another workstation's save of the same
// kind of note goes through, and no session of the first stays behind.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "support/DispatchWorker.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
        if (std::exchange(m_down, false))
            ipCommand({QStringLiteral("link"), QStringLiteral("set"), m_link, QStringLiteral("up")});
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

// Waits until `pred` holds or `ms` pass.
template <class Pred>
bool waitFor(Pred pred, qint64 ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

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

    // The save of a workstation on the test host stops after its first line
    // is written, inside the transaction, or in its commit (a test trigger
    // sleeps for sessions over TCP only); its link goes down then. Another
    // workstation saves a note of the same kind and prefix: inside the
    // transaction the cut-off session holds the year's lock, so the other
    // is refused until the server ends that session, and saves within the
    // limit the program sets the server. At the commit the cut-off
    // workstation says that whether its note was kept is not known (it was:
    // the commit had reached the server). Either way the server soon holds
    // no session of the test host.
    void aSaveCutOffByTheNetworkHoldsNobodyForLong_data()
    {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("inside the transaction") << false;
        QTest::newRow("at its commit") << true;
    }
    void aSaveCutOffByTheNetworkHoldsNobodyForLong()
    {
        QFETCH(bool, atCommit);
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

        G.cnYear->execScript(QStringLiteral(
            "create function qv_test_pause() returns trigger language plpgsql as $f$ "
            "begin if inet_client_addr() is not null then perform pg_sleep(3); end if; return new; end $f$; "
            "create %1 trigger qv_test_pause after insert on SPDet %2 for each row execute function qv_test_pause()")
                                 .arg(atCommit ? QStringLiteral("constraint") : QString(),
                                      atCommit ? QStringLiteral("deferrable initially deferred") : QString()));
        auto dropPause = qScopeGuard(
            [] { G.cnYear->execScript(QStringLiteral("drop trigger qv_test_pause on SPDet; drop function qv_test_pause()")); });

        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_WORKER_FOLDER"), hostFolder.path());
        env.insert(QStringLiteral("PGPASSFILE"), qEnvironmentVariable("QV_TEST_SERVER_PASSFILE"));
        env.insert(QStringLiteral("QV_WORKER_COUNT"), QStringLiteral("1"));
        env.insert(QStringLiteral("QV_WORKER_PREFIX"), QStringLiteral("N/"));
        auto cutOff = StartWorker(inst, QStringLiteral("worker"), env, {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns});
        QVERIFY(cutOff->waitForStarted(kProgramWaitMs));
        auto stop = qScopeGuard([&] {
            cutOff->kill();
            cutOff->waitForFinished(kProgramWaitMs);
        });
        const QString host = veth.host;
        const QString far = host.section(QLatin1Char('.'), 0, 2) + QLatin1Char('.') + QString::number(host.section(QLatin1Char('.'), 3).toInt() + 1);
        auto hostSessions = [&] {
            return num(QStringLiteral("select count(*) from pg_stat_activity where client_addr = CAST(? AS inet)"), {far});
        };
        qint64 backendPid = 0;
        QVERIFY2(waitFor(
                     [&] {
                         auto rs = G.cnYear->query(QStringLiteral("select pid from pg_stat_activity where client_addr = CAST(? AS inet) "
                                                                  "and wait_event = 'PgSleep'"),
                                                   {far});
                         backendPid = rs.next() ? rs.lng(QStringLiteral("pid")) : 0;
                         return backendPid != 0 || cutOff->state() != QProcess::Running;
                     },
                     kProgramWaitMs)
                     && backendPid != 0,
                 DescribeWorkerRun(*cutOff, cutOff->readAllStandardOutput()).constData());
        if (!atCommit)
            QVERIFY(num(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and pid = ?"), {backendPid}) > 0);

        LinkDown link(qEnvironmentVariable("QV_TEST_NETNS_LINK"));
        QVERIFY(link.down());
        QElapsedTimer sinceBreak;
        sinceBreak.start();

        // Another workstation, on this machine: refused while the lock is held, then saved.
        auto other = StartDispatchWorker(inst, {128, 1, QStringLiteral("N/"), 1000});
        QVERIFY(other->waitForStarted(kProgramWaitMs));
        QVERIFY2(other->waitForFinished(db::waits::kServerSessionEndMs + kProgramWaitMs), "the other workstation did not end");
        const qint64 savedAfter = sinceBreak.elapsed();
        const QByteArray text = other->readAllStandardOutput();
        const DispatchWorkerOutput r = ReadDispatchWorkerOutput(text);
        QVERIFY2(other->exitCode() == 0 && r.done && r.saved.size() == 1, DescribeWorkerRun(*other, text).constData());
        QVERIFY2(savedAfter <= db::waits::kServerSessionEndMs, qPrintable(QString::number(savedAfter)));
        if (atCommit) {
            // The cut-off note was kept; its workstation could not know it.
            QCOMPARE(r.saved.first().first, QStringLiteral("2"));
            QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")), 2.0);
            QByteArray said;
            QVERIFY2(waitFor(
                         [&] {
                             cutOff->waitForReadyRead(kPollMs);   // reads what came, and sees the process end
                             said += cutOff->readAllStandardOutput();
                             return said.contains("message: ") || cutOff->state() != QProcess::Running;
                         },
                         db::waits::kServerSessionEndMs),
                     DescribeWorkerRun(*cutOff, said).constData());
            QVERIFY2(said.contains(db::noAnswerMessage(db::WaitEnd::LostAtCommit, true).toUtf8()), said.constData());
        } else {
            QVERIFY2(r.busy > 0, text.constData());   // it met the cut-off session's lock
            QCOMPARE(r.saved.first().first, QStringLiteral("1"));
            QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")), 1.0);
        }
        // No session of the test host stays on the server.
        QVERIFY2(waitFor([&] { return hostSessions() == 0; }, db::waits::kServerSessionEndMs - sinceBreak.elapsed()),
                 qPrintable(QString::number(sinceBreak.elapsed())));
        QCOMPARE(num(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {backendPid}), 0.0);
        if (atCommit) {
            // Once its link is back, the cut-off workstation finds out from
            // the server that its note was kept, and says under which number.
            link.up();
            QByteArray said;
            QVERIFY2(waitFor(
                         [&] {
                             cutOff->waitForReadyRead(kPollMs);
                             said += cutOff->readAllStandardOutput();
                             return said.contains("worker done") || cutOff->state() != QProcess::Running;
                         },
                         kProgramWaitMs),
                     DescribeWorkerRun(*cutOff, said).constData());
            QVERIFY2(said.contains("message: The note was saved as N/ 1."), DescribeWorkerRun(*cutOff, said).constData());
            QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'N/'")), 2.0);
        }
    }
};

QV_TEST_MAIN(TestNetworkBreak)
#include "tst_NetworkBreak.moc"

// The server pass reaches only the throw-away server of scripts/test-server.sh:
// no PG* variable of the caller's gets to the programs it runs, and their
// connections go to that server's own socket, however the caller's
// environment points at another server. A run of the script killed before
// it could stop its server takes its command with it and leaves the server
// to the next run, which stops it and removes its folder, and never touches
// a run that goes on; the logs' folders of scripts/test.sh go the same way
// (scripts/held-folders.sh). A run ended by TERM drops its password file
// and sockets at once, and sets its folder aside for the next run. A killed
// test command takes its passes with it, and a pass that still runs keeps
// its folders; a killed test program's server goes with it.
#include "support/ChildRun.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString kScript = QStringLiteral(QV_SOURCE_DIR "/scripts/test-server.sh");
const QString kHeldFolders = QStringLiteral(QV_SOURCE_DIR "/scripts/held-folders.sh");

// A run of the script whose command says where its server is and then waits
// to be stopped: its cluster's folder, the server's process and the command's.
struct ServerRun {
    GroupProcess script;
    QString folder;
    int port = 0;   // of its socket (and of its loopback listener)
    pid_t server = 0;
    pid_t command = 0;
};

// Reads what the process says (into `said`) until `line` matches it, for
// up to `ms`; the match, which has none when the process ended first or
// the time ran out.
QRegularExpressionMatch waitForSaying(QProcess& p, const QRegularExpression& line, QString* said, int ms)
{
    QRegularExpressionMatch m;
    for (QDeadlineTimer wait(ms); !(m = line.match(*said)).hasMatch() && !wait.hasExpired();) {
        if (p.state() == QProcess::NotRunning)
            break;
        p.waitForReadyRead(kPollMs);
        *said += QString::fromLocal8Bit(p.readAll());
    }
    return m;
}

// Starts the script and waits for its server; a failure leaves `folder`
// empty and says why in `said`. With `base`, the script makes its folder
// there (QV_SCRIPT_FOLDERS).
void startServerRun(ServerRun& r, QString* said, const QString& base = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QV_TEST_SERVER"));
    if (!base.isEmpty())
        env.insert(QStringLiteral("QV_SCRIPT_FOLDERS"), base);
    r.script.process().setProcessEnvironment(env);
    r.script.process().setProcessChannelMode(QProcess::MergedChannels);
    r.script.start(QStringLiteral("bash"), {kScript, QStringLiteral("bash"), QStringLiteral("-c"),
                                            QStringLiteral("echo \"server: $QV_TEST_SERVER command $$\"; exec sleep 600")});
    static const QRegularExpression line(QStringLiteral("server: host=(\\S+) port=(\\d+) .* command (\\d+)"));
    const QRegularExpressionMatch m = waitForSaying(r.script.process(), line, said, kProgramWaitMs);
    if (!m.hasMatch())
        return;
    QFile pidFile(m.captured(1) + QStringLiteral("/data/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    r.server = pid_t(pidFile.readLine().trimmed().toLongLong());
    r.command = pid_t(m.captured(3).toLongLong());
    r.folder = m.captured(1);
    r.port = m.captured(2).toInt();
}

// Where the runs of scripts/test.sh started here make their logs' folders:
// this program's own temporary folder (QV_SCRIPT_FOLDERS, set below), so
// that what a run here leaves meets no other program's runs, and theirs
// none here.
QString logsBase() { return QDir::tempPath() + QStringLiteral("/qv-test"); }

bool processRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

// A process's state as the system shows it ('T' stopped by a signal); 0
// when it can not be read.
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype after = text.lastIndexOf(") ");
    return after < 0 || after + 2 >= text.size() ? 0 : text.at(after + 2);
}

// Whether nobody holds the lock of a held folder (scripts/held-folders.sh):
// its script, the commands it ran and their supervisor have all let it go,
// so that the next run takes the folder for one left behind. Taken for a
// moment to find out.
bool folderLockFree(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/lock")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);   // and the lock with it
    return free;
}

// Waits up to `ms` for `done`; whether it came.
template <typename Done>
bool waitUntil(Done done, int ms)
{
    for (QDeadlineTimer wait(ms); !done();) {
        if (wait.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Whether the server of a cluster folder answers on its socket.
bool serverAnswers(const QString& folder, int port)
{
    db::ServerAddress a;
    a.host = folder;
    a.port = port;
    a.user = QStringLiteral("postgres");
    a.database = QStringLiteral("postgres");
    try {
        auto cn = db::Connection::openServer(a, QStringLiteral("public"));
        return cn->fetchAll(QStringLiteral("select 1")).size() == 1;
    } catch (const db::DbError&) {
        return false;
    }
}

bool serverAnswers(const ServerRun& r) { return serverAnswers(r.folder, r.port); }

// Where a run ended by TERM moves its cluster's folder (BASE.XXXXXX) for
// the next run to remove: BASE-gone.XXXXXX.
QString setAside(const QString& folder)
{
    const qsizetype dot = folder.lastIndexOf(QLatin1Char('.'));
    return folder.left(dot) + QStringLiteral("-gone") + folder.mid(dot);
}

// What of a cluster's secrets is still there, in its folder or where it
// was set aside: its password files and its sockets.
QStringList secretsLeft(const QString& folder)
{
    QStringList out;
    for (const QString& dir : {folder, setAside(folder)}) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("tcp.pgpass"), QStringLiteral("password"), QStringLiteral(".s.PGSQL.*")},
                                                      QDir::Files | QDir::System | QDir::Hidden);
        for (const QString& f : files)
            out << dir + QLatin1Char('/') + f;
    }
    return out;
}

// Runs bash on a script text with the functions of held-folders.sh; its
// output, or why it did not end.
QString runWithHeldFolders(const QString& text, const QStringList& args)
{
    ChildProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), QStringLiteral("source \"$0\"; ") + text, kHeldFolders} + args);
    const QString late = WaitForEnd(p, kProgramWaitMs);
    return late.isEmpty() ? QString::fromLocal8Bit(p.readAll()) : late;
}

// The time in ms that run_tied's supervisor leaves now (scripts/held-folders.sh):
// `name` (tied_rest_us, tied_orphaned_us) stretched by the machine's load as
// the supervisor stretches it when its SIGTERM comes; 0 when it could not be
// read. Read just before the signal that it times.
int supervisorMs(const char* name)
{
    bool read = false;
    const int ms = runWithHeldFolders(QStringLiteral("stretch_us \"${!1}\"; echo $((stretched_us / 1000))"), {QLatin1String(name)})
                       .trimmed()
                       .toInt(&read);
    return read ? ms : 0;
}

// A copy of the source tree for scripts/test.sh: its scripts linked from
// the source, a build that does nothing, and `programs` (name, text) in its
// bin/, which a run puts first on PATH (a ctest of the test's own). False
// when it could not be made.
bool makeTestTree(const QTemporaryDir& tree, const QList<std::pair<QString, QByteArray>>& programs)
{
    if (!tree.isValid() || !QDir(tree.path()).mkpath(QStringLiteral("scripts")) || !QDir(tree.path()).mkpath(QStringLiteral("bin")))
        return false;
    for (const char* name : {"test.sh", "test-server.sh", "held-folders.sh", "test-clusters.sh", "install-deps.sh", "own-server.sh"})
        if (!QFile::link(QStringLiteral(QV_SOURCE_DIR "/scripts/") + QLatin1String(name), tree.filePath(QStringLiteral("scripts/")) + QLatin1String(name)))
            return false;
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(tree.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    if (!write(QStringLiteral("scripts/build.sh"), "mkdir -p build\n"))
        return false;
    for (const auto& [name, text] : programs)
        if (!write(QStringLiteral("bin/") + name, text))
            return false;
    return true;
}

// Starts scripts/test.sh of such a tree with its bin/ first on PATH, `more`
// in its environment, without a server of the caller's.
void startTestCommand(GroupProcess& run, const QTemporaryDir& tree, const QProcessEnvironment& more = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QV_TEST_SERVER"));
    env.insert(QStringLiteral("PATH"), tree.filePath(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(more);
    run.process().setProcessEnvironment(env);
    run.process().setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("bash"), {tree.filePath(QStringLiteral("scripts/test.sh"))});
}

// The processes that carry `mark` (NAME=VALUE) in the environment they were
// started with, less the servers' (which a killed script leaves to the next
// run): "PID NAME" each.
QStringList processesMarked(const QByteArray& mark)
{
    QStringList out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(mark))
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        if (name != QLatin1String("postgres"))
            out << entry + QLatin1Char(' ') + name;
    }
    return out;
}

// Stops and removes the servers and test hosts that killed runs of the
// script left, as its next run does; empty when that run ended well.
QString nextServerRun()
{
    GroupProcess next;
    next.process().setProcessChannelMode(QProcess::MergedChannels);
    next.start(QStringLiteral("bash"), {kScript, QStringLiteral("true")});
    const QString late = next.waitForEnd(kProgramWaitMs);
    if (!late.isEmpty())
        return late;
    return next.process().exitCode() == 0 ? QString() : QString::fromLocal8Bit(next.process().readAll());
}

QStringList pgVariables()
{
    QStringList out;
    const QStringList keys = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& k : keys)
        if (k.startsWith(QLatin1String("PG")))
            out << k;
    return out;
}

}  // namespace

class TestTestServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("QvOwnShare", "runsStartedSideBySideRemoveWhatWasLeft")
private slots:
    void initTestCase() { qputenv("QV_SCRIPT_FOLDERS", QFile::encodeName(QDir::tempPath())); }

    // Run in the server pass, and by the check below under a caller's
    // environment that names another server.
    void reachesOnlyItsOwnServer()
    {
        if (!TestOnServer())
            QSKIP("the server pass's check: run with scripts/test-server.sh");
        QVERIFY2(pgVariables().isEmpty(), qPrintable(pgVariables().join(QLatin1Char(' '))));
        const db::ServerAddress a = TestServerAddress();
        QVERIFY2(QDir::isAbsolutePath(a.host), qPrintable(a.host));
        auto cn = db::Connection::openServer(a, QStringLiteral("public"));
        const FirstRow r = ReadFirstRow(cn, QStringLiteral("select inet_server_addr() is null as local, "
                                                          "current_setting('unix_socket_directories') as sockets, "
                                                          "current_setting('data_directory') as data"));
        QVERIFY(!r.isEmpty());
        QVERIFY2(r.value(QStringLiteral("local")).toBool(), "the session came over TCP, not the server's socket");
        QCOMPARE(r.value(QStringLiteral("sockets")).toString(), a.host);
        QVERIFY2(r.value(QStringLiteral("data")).toString().startsWith(a.host + QLatin1Char('/')),
                 qPrintable(r.value(QStringLiteral("data")).toString()));
    }

    // The caller's PG* variables name a server that is not there: had any of
    // them reached the cluster's tools or the program, the run would fail.
    void callersServerVariablesAreCleared()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        GroupProcess run;
        QProcess& p = run.process();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QV_TEST_SERVER"));
        const struct {
            const char* name;
            const char* value;
        } decoys[] = {{"PGHOSTADDR", "127.0.0.1"}, {"PGHOST", "/nonexistent"}, {"PGPORT", "1"}, {"PGUSER", "decoy"},
                      {"PGDATABASE", "decoy"},      {"PGOPTIONS", "-c search_path=decoy"}, {"PGDATA", "/nonexistent"},
                      {"PGSSLMODE", "require"}};
        for (const auto& d : decoys)
            env.insert(QLatin1String(d.name), QLatin1String(d.value));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("bash"), {kScript, QCoreApplication::applicationFilePath(), QStringLiteral("reachesOnlyItsOwnServer")});
        // Stopped through its group, so that its trap stops the server, however this test ends.
        const QString late = run.waitForEnd(kProgramWaitMs);
        const QString out = QString::fromLocal8Bit(p.readAll());
        QVERIFY2(late.isEmpty(), qPrintable(late + QLatin1Char('\n') + out));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestTestServer::reachesOnlyItsOwnServer()")) &&
                     out.contains(QLatin1String(", 0 skipped")),
                 qPrintable(out));
    }

    // A run killed alone (its trap never ran) takes its command with it and
    // leaves its server running; the next run stops that server and removes
    // its folder, while a run that goes on keeps both, and stops them when
    // its group is signalled.
    void killedRunsServerGoesWithTheNextRun()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts servers of its own");
        QString said;
        ServerRun killed, live;
        startServerRun(killed, &said);
        QVERIFY2(!killed.folder.isEmpty(), qPrintable(said));
        said.clear();
        startServerRun(live, &said);
        QVERIFY2(!live.folder.isEmpty(), qPrintable(said));
        QVERIFY(serverAnswers(killed) && serverAnswers(live));

        ::kill(pid_t(killed.script.process().processId()), SIGKILL);
        const QString late = WaitForEnd(killed.script.process(), kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        // Its supervisor ends the command, then lets the folder's lock go:
        // only then is the folder one that the next run removes.
        QVERIFY2(waitUntil([&] { return folderLockFree(killed.folder); }, kProgramWaitMs),
                 "the killed run's folder is still locked: its supervisor or command still runs");
        QVERIFY2(!processRuns(killed.command), "the killed run's command still runs");
        QVERIFY(QFileInfo(killed.folder).isDir() && processRuns(killed.server));

        GroupProcess next;
        next.start(QStringLiteral("bash"), {kScript, QStringLiteral("true")});
        const QString nextLate = next.waitForEnd(kProgramWaitMs);
        QVERIFY2(nextLate.isEmpty(), qPrintable(nextLate));
        QCOMPARE(next.process().exitCode(), 0);
        QVERIFY2(!QFileInfo::exists(killed.folder), qPrintable(killed.folder));
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(killed.server), "the killed run's server still runs", kProgramWaitMs);

        QVERIFY(QFileInfo(live.folder).isDir());
        QVERIFY(serverAnswers(live));
        const QString stopped = live.script.stop();
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped));
        QVERIFY2(!QFileInfo::exists(live.folder), qPrintable(live.folder));
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(live.server), "the stopped run's server still runs", kProgramWaitMs);
    }

    // Runs started side by side, as the shares of the server pass and other
    // test commands start them, each removing as it starts the clusters
    // that killed runs left: folders left with a written lock that nobody
    // holds and, in the first round, two real ones (one server running, one
    // whose postmaster is stopped). The runs meet at the same folders: a
    // lock one opens may be freed by another that has just removed its
    // folder. Three rounds: every run ends well and nothing left stays
    // behind. It runs in a share of its own: on a busy machine its eighteen
    // clusters take minutes.
    void runsStartedSideBySideRemoveWhatWasLeft()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts servers of its own");
        constexpr int kRuns = 6, kRealLeft = 2, kLeft = 30, kRounds = 3;
        QTemporaryDir root;
        // The servers' user (the postgres user where the tests run as root) passes through it.
        QVERIFY(root.isValid() && QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ExeGroup |
                                                                          QFileDevice::ExeOther));
        const QString base = root.filePath(QStringLiteral("qv-pg"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_SCRIPT_FOLDERS"), root.path());
        ServerRun real[kRealLeft];
        // A failed round leaves nothing stopped, and what it left to a next run.
        const auto tidy = qScopeGuard([&] {
            if (real[1].server > 0)
                ::kill(real[1].server, SIGCONT);
            if (QDir(root.path()).entryList({QStringLiteral("qv-pg*")}, QDir::Dirs).isEmpty())
                return;
            GroupProcess next;
            next.process().setProcessEnvironment(env);
            next.start(QStringLiteral("bash"), {kScript, QStringLiteral("true")});
            next.waitForEnd(kProgramWaitMs);
        });
        for (int round = 1; round <= kRounds; ++round) {
            const int realLeft = round == 1 ? kRealLeft : 0;
            // Both run before either is killed: a run removes as it starts what the other left.
            for (int i = 0; i < realLeft; ++i) {
                QString said;
                startServerRun(real[i], &said, root.path());
                QVERIFY2(!real[i].folder.isEmpty(), qPrintable(said));
            }
            for (int i = 0; i < realLeft; ++i) {
                ::kill(pid_t(real[i].script.process().processId()), SIGKILL);
                const QString late = WaitForEnd(real[i].script.process(), kProgramWaitMs);
                QVERIFY2(late.isEmpty(), qPrintable(late));
                QVERIFY2(waitUntil([&] { return folderLockFree(real[i].folder); }, kProgramWaitMs), qPrintable(real[i].folder));
            }
            if (realLeft > 0) {
                QCOMPARE(::kill(real[1].server, SIGSTOP), 0);
                QVERIFY2(waitUntil([&] { return processState(real[1].server) == 'T'; }, kProgramWaitMs), "the postmaster did not stop");
            }
            // The rest: held folders with a few files, whose script ended
            // without removing them.
            const QString made = runWithHeldFolders(QStringLiteral("for ((i = 0; i < $2; i++)); do make_held_folder \"$1\"; "
                                                                   "for f in 1 2 3 4 5 6 7 8; do echo \"$f\" >\"$held_dir/$f\"; done; "
                                                                   "done; echo made"),
                                                    {base, QString::number(kLeft - realLeft)});
            QVERIFY2(made.trimmed() == QLatin1String("made"), qPrintable(made));
            QCOMPARE(QDir(root.path()).entryList({QStringLiteral("qv-pg.*")}, QDir::Dirs).size(), kLeft);

            GroupProcess runs[kRuns];
            for (GroupProcess& run : runs) {
                run.process().setProcessEnvironment(env);
                run.process().setProcessChannelMode(QProcess::MergedChannels);
                run.start(QStringLiteral("bash"), {kScript, QStringLiteral("true")});
            }
            QStringList failed;
            for (int i = 0; i < kRuns; ++i) {
                QProcess& p = runs[i].process();
                const QString late = runs[i].waitForEnd(kProgramWaitMs);
                if (!late.isEmpty() || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                    failed << QStringLiteral("run %1 ended with %2%3: %4")
                                  .arg(i + 1)
                                  .arg(p.exitCode())
                                  .arg(late.isEmpty() ? QString() : QStringLiteral(" (") + late + QLatin1Char(')'),
                                       QString::fromLocal8Bit(p.readAll()));
            }
            QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("round %1: ").arg(round) + failed.join(QLatin1Char('\n'))));
            const QStringList left = QDir(root.path()).entryList({QStringLiteral("qv-pg*")}, QDir::Dirs | QDir::Files | QDir::System);
            QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("round %1 left ").arg(round) + left.join(QLatin1Char(' '))));
            for (int i = 0; i < realLeft; ++i)
                QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(real[i].server), "a left cluster's server still runs", kProgramWaitMs);
        }
    }

    // A run ended while a process of its server is stopped (SIGSTOP, as the
    // tests do to play a server that does not answer), the way a supervisor
    // ends it (scripts/held-folders.sh): SIGTERM, and SIGKILL once the time
    // it leaves the rest of its group has passed (tied_rest_us, as the
    // machine's load stretches it). Within that time the run drops the
    // cluster's password file and sockets, lets the stopped process go,
    // stops its server and moves the cluster's folder aside, whatever its
    // size: the next run removes it.
    void runEndsBesideAStoppedServerProcess_data()
    {
        QTest::addColumn<bool>("postmaster");
        QTest::newRow("a session's server process") << false;
        QTest::newRow("the postmaster") << true;
    }
    void runEndsBesideAStoppedServerProcess()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        QFETCH(bool, postmaster);
        QString said;
        ServerRun run;
        startServerRun(run, &said);
        QVERIFY2(!run.folder.isEmpty(), qPrintable(said));
        db::ServerAddress a;
        a.host = run.folder;
        a.port = run.port;
        a.user = QStringLiteral("postgres");
        a.database = QStringLiteral("postgres");
        db::ConnPtr cn = db::Connection::openServer(a, QStringLiteral("public"));
        const pid_t stopped = postmaster ? run.server : pid_t(ReadFirstRow(cn, QStringLiteral("select pg_backend_pid() as pid"))
                                                                   .value(QStringLiteral("pid"))
                                                                   .toLongLong());
        QVERIFY(stopped > 0);
        // A failed run leaves nothing stopped, and its folder to the next run.
        const auto tidy = qScopeGuard([&] {
            ::kill(stopped, SIGCONT);
            if (QFileInfo::exists(run.folder))
                nextServerRun();
        });
        QCOMPARE(::kill(stopped, SIGSTOP), 0);
        QVERIFY2(waitUntil([&] { return processState(stopped) == 'T'; }, kProgramWaitMs), "the server process did not stop");

        const int restMs = supervisorMs("tied_rest_us");
        QVERIFY2(restMs > 0, "no time that the supervisor leaves (tied_rest_us)");
        const QString how = run.script.stop(restMs);
        QVERIFY2(how.isEmpty(), qPrintable(how));
        QVERIFY2(!QFileInfo::exists(run.folder), qPrintable(run.folder + QStringLiteral(" is still there")));
        QVERIFY2(QFileInfo(setAside(run.folder)).isDir(), qPrintable(setAside(run.folder)));
        QVERIFY2(secretsLeft(run.folder).isEmpty(), qPrintable(secretsLeft(run.folder).join(QLatin1Char(' '))));
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(run.server), "the run's server still runs", kProgramWaitMs);
        cn.reset();
        db::closeIdleSessions(a.database);
        const QString next = nextServerRun();
        QVERIFY2(next.isEmpty(), qPrintable(next));
        QVERIFY2(!QFileInfo::exists(setAside(run.folder)), "the next run left the folder set aside");
    }

    // A run signalled again and again while it ends, as the kernel does to a
    // script whose parent, a program of several threads, dies (the
    // parent-death signal comes once for each thread): SIGTERM to the
    // script until it has ended. The end begun by the first is not cut
    // short by the others: the server stops, the folder is set aside without
    // its secrets, and the next run removes it.
    void runEndsWhateverSignalsFollow()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        QString said;
        ServerRun run;
        startServerRun(run, &said);
        QVERIFY2(!run.folder.isEmpty(), qPrintable(said));
        QProcess& script = run.script.process();
        const pid_t pid = pid_t(script.processId());
        // The script is this program's child, not yet waited for while it
        // runs: its number is its own until then.
        int sent = 0;
        for (QDeadlineTimer wait(kProgramWaitMs); script.state() != QProcess::NotRunning && !wait.hasExpired(); ++sent) {
            ::kill(pid, SIGTERM);
            script.waitForFinished(kPollMs);
        }
        QVERIFY2(script.state() == QProcess::NotRunning, "the script did not end");
        QVERIFY2(sent > 1, "the script ended before a second signal");
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(run.server), "the run's server still runs", kProgramWaitMs);
        QVERIFY2(!QFileInfo::exists(run.folder) && QFileInfo(setAside(run.folder)).isDir(), qPrintable(run.folder));
        QVERIFY2(secretsLeft(run.folder).isEmpty(), qPrintable(secretsLeft(run.folder).join(QLatin1Char(' '))));
        const QString next = nextServerRun();
        QVERIFY2(next.isEmpty(), qPrintable(next));
        QVERIFY(!QFileInfo::exists(setAside(run.folder)));
    }

    // The same for scripts/test.sh's logs' folders: a folder whose script was
    // killed goes; one whose script runs stays, and so do a folder whose lock
    // is still being made (empty), one without a lock, and what a link of
    // the name leads to.
    void killedScriptsFolderGoesWithTheNextRun()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString base = root.filePath(QStringLiteral("qv-test"));
        auto holder = [&](GroupProcess& g) {
            g.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                             QStringLiteral("source \"$0\"; make_held_folder \"$1\"; echo \"$held_dir\"; "
                                                            "sleep 600 {held_lock}>&-"),
                                             kHeldFolders, base});
            for (QDeadlineTimer wait(kProgramWaitMs); !g.process().canReadLine() && !wait.hasExpired();)
                g.process().waitForReadyRead(kPollMs);
            return QString::fromLocal8Bit(g.process().readLine()).trimmed();
        };
        GroupProcess killedScript, liveScript;
        const QString killed = holder(killedScript), live = holder(liveScript);
        QVERIFY2(QFileInfo(killed).isDir() && QFileInfo(live).isDir(), qPrintable(killed + QLatin1Char(' ') + live));
        const QString being = base + QStringLiteral(".being"), unlocked = base + QStringLiteral(".nolock");
        QVERIFY(QDir().mkpath(being) && QDir().mkpath(unlocked));
        QVERIFY(QFile(being + QStringLiteral("/lock")).open(QIODevice::WriteOnly));
        // A folder elsewhere that looks left behind, reached through a link.
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QFile elsewhereLock(elsewhere + QStringLiteral("/lock"));
        QVERIFY(elsewhereLock.open(QIODevice::WriteOnly) && elsewhereLock.write("1\n") == 2);
        elsewhereLock.close();
        QVERIFY(QFile::link(elsewhere, base + QStringLiteral(".link")));

        ::kill(pid_t(killedScript.process().processId()), SIGKILL);
        const QString late = WaitForEnd(killedScript.process(), kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        killedScript.stop();   // its sleep, which never held the lock
        QVERIFY(QFileInfo(killed).isDir());

        const QString out = runWithHeldFolders(QStringLiteral("remove_left_folders \"$1\""), {base});
        QVERIFY2(!QFileInfo::exists(killed), qPrintable(out));
        QVERIFY2(QFileInfo(live).isDir() && QFileInfo(being).isDir() && QFileInfo(unlocked).isDir(), qPrintable(out));
        QVERIFY(QFileInfo(base + QStringLiteral(".link")).isSymLink() && QFileInfo(elsewhere + QStringLiteral("/lock")).isFile());
    }

    // scripts/test.sh stopped during its server pass, in a copy of the
    // source tree whose build does nothing and whose ctest (first on PATH)
    // passes at once in the files pass and waits in the server pass. Killed
    // outright, it takes the pass with it: the pass ends, and its server is
    // stopped by the pass's script or left to the next run, which stops it;
    // the logs' folder is left to the next run, which removes it. A pass
    // that is slow to end (it ignores SIGTERM) keeps the logs' folder and the
    // runtime folder in it from the next run while it runs (it runs that
    // next run's removal itself once told to end, and says what was left).
    // Terminated, the script ends once its pass has, and removes the folder
    // itself.
    void killedTestCommandTakesItsPassesWithIt_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("passIgnoresTerm");
        QTest::newRow("killed") << int(SIGKILL) << false;
        QTest::newRow("killed, its pass slow to end") << int(SIGKILL) << true;
        QTest::newRow("terminated") << int(SIGTERM) << false;
    }
    void killedTestCommandTakesItsPassesWithIt()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        QFETCH(int, signal);
        QFETCH(bool, passIgnoresTerm);
        QTemporaryDir tree;
        QVERIFY(makeTestTree(tree, {{QStringLiteral("ctest"),
                                     "#!/usr/bin/env bash\n"
                                     "case \" $* \" in *' -L server '*) ;; *) echo '100% tests passed, 0 tests failed out of 1'; exit 0;; esac\n"
                                     "if [ \"$QV_PASS_IGNORES_TERM\" = 1 ]; then\n"
                                     "  trap 'trap \"\" TERM; source \"$QV_HELD_FOLDERS\"; remove_left_folders \"$held_folders_base/qv-test\"\n"
                                     "        if [ -d \"$XDG_RUNTIME_DIR\" ]; then echo kept; else echo removed; fi >\"$QV_PASS_SAW\"' TERM\n"
                                     "fi\n"
                                     "echo \"server pass $$ $XDG_RUNTIME_DIR $QV_TEST_SERVER\"\n"
                                     "sleep 600 & wait\n"
                                     "while [ \"$QV_PASS_IGNORES_TERM\" = 1 ]; do sleep 600; done\n"}}));
        const QString saw = tree.filePath(QStringLiteral("saw"));
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_PASS_IGNORES_TERM"), passIgnoresTerm ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("QV_HELD_FOLDERS"), kHeldFolders);
        env.insert(QStringLiteral("QV_PASS_SAW"), saw);
        GroupProcess run;
        startTestCommand(run, tree, env);
        static const QRegularExpression line(QStringLiteral("server pass (\\d+) (\\S+)/runtime host=(\\S+) port=(\\d+) "));
        QString said;
        const QRegularExpressionMatch m = waitForSaying(run.process(), line, &said, kProgramWaitMs);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        const pid_t pass = pid_t(m.captured(1).toLongLong());
        const QString logs = m.captured(2), cluster = m.captured(3);
        QVERIFY2(logs.startsWith(logsBase() + QLatin1Char('.')) && QFileInfo(logs + QStringLiteral("/runtime")).isDir(), qPrintable(said));
        QVERIFY(processRuns(pass) && serverAnswers(cluster, m.captured(4).toInt()));

        ::kill(pid_t(run.process().processId()), signal);
        const QString late = WaitForEnd(run.process(), kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        if (signal == SIGTERM) {
            // Ended after its pass, whose server had stopped, and removed its folder.
            QVERIFY(!processRuns(pass));
            QVERIFY2(!QFileInfo::exists(cluster), qPrintable(cluster));
            QVERIFY2(!QFileInfo::exists(logs), qPrintable(logs));
            return;
        }
        QVERIFY2(waitUntil([&] { return !processRuns(pass); }, kProgramWaitMs), "the killed script's pass still runs");
        if (passIgnoresTerm) {
            QFile seen(saw);
            QVERIFY2(seen.open(QIODevice::ReadOnly), "the pass slow to end did not run the next run's removal");
            QCOMPARE(seen.readAll().trimmed(), QByteArray("kept"));
        }
        // Its script stops it as it ends, or leaves it to a next run.
        QString next;
        QVERIFY2(waitUntil(
                     [&] {
                         next = nextServerRun();
                         return !QFileInfo::exists(cluster) || !next.isEmpty();
                     },
                     kProgramWaitMs) &&
                     next.isEmpty(),
                 qPrintable(QStringLiteral("the pass's server was not stopped ") + next));
        QVERIFY(QFileInfo(logs).isDir());
        // A next run removes it once the last of the script's processes
        // (the pass's, the output's copy to the log) has let its lock go.
        QString out;
        QVERIFY2(waitUntil(
                     [&] {
                         out = runWithHeldFolders(QStringLiteral("remove_left_folders \"$1\""), {logsBase()});
                         return !QFileInfo::exists(logs);
                     },
                     kProgramWaitMs),
                 qPrintable(out));
    }

    // scripts/test.sh killed outright in its files pass or in its server
    // pass, whose programs take long to end on SIGTERM (as a test program
    // whose stack is being dumped) and whose ctest ends at once, leaving them
    // without a parent. In the server pass one more program runs on a server
    // of its own with a test host (scripts/own-server.sh with
    // QV_TEST_SERVER_NETNS, where the host can be made): a connection from
    // the host to the server whose link it took down, with data on its way
    // that never arrives (a workstation whose network broke). Within the
    // times its supervisors leave (twelve seconds on a quiet machine, more
    // on a busy one) nothing of the run is left: no script, supervisor,
    // copy of the output, program, test host or link (only the servers that
    // a script killed outright leaves to the next run, which stops them).
    // The programs are told to skip Qt Test's stack dump.
    void killedTestCommandLeavesNoProgramRunning_data()
    {
        QTest::addColumn<bool>("serverPass");
        QTest::newRow("in its files pass") << false;
        QTest::newRow("in its server pass") << true;
    }
    void killedTestCommandLeavesNoProgramRunning()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass");
        QFETCH(bool, serverPass);
        QTemporaryDir tree;
        QVERIFY(makeTestTree(
            tree, {{QStringLiteral("ctest"),
                    "#!/usr/bin/env bash\n"
                    "trap 'exit 143' TERM\n"
                    "pass=files\n"
                    "case \" $* \" in *' -L server '*) pass=server;; esac\n"
                    "if [ $pass != \"$QV_KILL_IN\" ]; then echo '100% tests passed, 0 tests failed out of 1'; exit 0; fi\n"
                    "programs=\n"
                    "for i in 1 2 3 4; do\n"
                    "  bash -c 'trap \"sleep 60; exit 1\" TERM; sleep 600 & wait' &\n"
                    "  programs=\"$programs $!\"\n"
                    "done\n"
                    "if [ $pass = server ]; then QV_TEST_SERVER_NETNS=1 bash ../scripts/own-server.sh host-program & fi\n"
                    "echo \"$pass pass $XDG_RUNTIME_DIR stack dump off: $QTEST_DISABLE_STACK_DUMP programs:$programs.\"\n"
                    "wait\n"},
                   {QStringLiteral("host-program"),
                    "#!/usr/bin/env bash\n"
                    "trap 'sleep 60; exit 1' TERM\n"
                    "if [ -z \"$QV_TEST_NETNS\" ]; then echo 'test host none.'; sleep 600 & wait; exit 1; fi\n"
                    "read -r host port _ <<<\"$QV_TEST_SERVER_VETH\"\n"
                    "fifo=$(mktemp -u) && mkfifo \"$fifo\" || exit 1\n"
                    "ip netns exec \"$QV_TEST_NETNS\" bash -c '\n"
                    "  if exec 3<>\"/dev/tcp/$0/$1\"; then echo connected >\"$2\"; else echo refused >\"$2\"; exit 1; fi\n"
                    "  read -r _ <\"$2\"; exec cat /dev/zero >&3' \"${host#host=}\" \"${port#port=}\" \"$fifo\" &\n"
                    "read -r connected <\"$fifo\"\n"
                    "ip link set \"$QV_TEST_NETNS_LINK\" down\n"
                    "echo sending >\"$fifo\"\n"
                    "rm -f \"$fifo\"\n"
                    "echo \"test host $QV_TEST_NETNS $QV_TEST_NETNS_LINK $connected.\"\n"
                    "wait\n"}}));
        // Every process of the run carries this in its environment.
        const QByteArray mark = "QV_KILLED_RUN=" + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
                                QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(mark.split('=').first()), QString::fromLatin1(mark.split('=').last()));
        env.insert(QStringLiteral("QV_KILL_IN"), serverPass ? QStringLiteral("server") : QStringLiteral("files"));
        env.remove(QStringLiteral("QTEST_DISABLE_STACK_DUMP"));
        GroupProcess run;
        startTestCommand(run, tree, env);
        static const QRegularExpression line(QStringLiteral("(files|server) pass (\\S+)/runtime stack dump off: (\\S*) programs:([ 0-9]+)\\."));
        QString said;
        const QRegularExpressionMatch m = waitForSaying(run.process(), line, &said, kProgramWaitMs);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        const QString logs = m.captured(2);
        QVERIFY2(logs.startsWith(logsBase() + QLatin1Char('.')), qPrintable(said));
        QCOMPARE(m.captured(3), QStringLiteral("1"));
        QList<pid_t> programs;
        for (const QString& pid : m.captured(4).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            programs << pid_t(pid.toLongLong());
        QCOMPARE(programs.size(), 4);
        for (pid_t p : std::as_const(programs))
            QVERIFY(processRuns(p));
        QString ns, link;
        if (serverPass) {
            static const QRegularExpression host(QStringLiteral("test host (none|(\\S+) (\\S+) (\\S+))\\."));
            const QRegularExpressionMatch h = waitForSaying(run.process(), host, &said, kProgramWaitMs);
            QVERIFY2(h.hasMatch(), qPrintable(said));
            if (h.captured(1) != QLatin1String("none")) {
                QCOMPARE(h.captured(4), QStringLiteral("connected"));
                ns = h.captured(2);
                link = h.captured(3);
                QVERIFY(QFileInfo::exists(QStringLiteral("/sys/class/net/") + link));
            } else {
                qInfo("no test host can be made here (it takes root and the network tools): its link is not looked at");
            }
        }

        // What the test command promises: a killed run's programs have all
        // ended this long after the kill. Each supervisor of run_tied ends
        // its group within the time it leaves once the script that started
        // it has gone (tied_orphaned_us, as the machine's load stretches
        // it), counted from its own signal, which a supervisor in another's
        // group gets at the latest as that one's time ends: the server pass
        // nests three (test.sh's pass, test-server.sh's command, and the
        // host program's own test-server.sh).
        const int orphanedMs = supervisorMs("tied_orphaned_us");
        QVERIFY2(orphanedMs > 0, "no time that the supervisor leaves (tied_orphaned_us)");
        const int groupEndsMs = 3 * orphanedMs;
        QDeadlineTimer promised(groupEndsMs);
        ::kill(pid_t(run.process().processId()), SIGKILL);
        const QString late = WaitForEnd(run.process(), kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        auto left = [&] {
            QStringList out = processesMarked(mark);
            if (!link.isEmpty() && QFileInfo::exists(QStringLiteral("/sys/class/net/") + link))
                out << QStringLiteral("the link ") + link;
            if (!ns.isEmpty() && QFileInfo::exists(QStringLiteral("/run/netns/") + ns))
                out << QStringLiteral("the namespace ") + ns;
            return out;
        };
        waitUntil([&] { return left().isEmpty(); }, int(promised.remainingTime()));
        QVERIFY2(left().isEmpty(), qPrintable(QStringLiteral("still there %1 s after the kill: ").arg(groupEndsMs / 1000.0) +
                                               left().join(QStringLiteral(", "))));
        // The servers go with the next run of the script, the logs' folder
        // with the next run of the command.
        if (serverPass) {
            const QString next = nextServerRun();
            QVERIFY2(next.isEmpty(), qPrintable(next));
        }
        const QString out = runWithHeldFolders(QStringLiteral("remove_left_folders \"$1\""), {logsBase()});
        QVERIFY2(!QFileInfo::exists(logs), qPrintable(out));
    }

    // scripts/test.sh ended in its server pass, in a copy of the source
    // tree as above. Killed outright, while the pass's command is slow to
    // end (it ignores SIGTERM): its supervisor gives the pass's script 4 s
    // and then kills it, before that script's own clean-up, and the
    // cluster's server runs on. Terminated, while the command ends at once:
    // the pass's script stops its server and sets its folder aside. Either
    // way the password file and the sockets are gone once the run has, and
    // the next run of the command, as it starts (seen from its files pass),
    // has stopped the server and removed the folder.
    void testCommandEndedInItsServerPassLeavesNoSecrets_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("passIgnoresTerm");
        QTest::newRow("killed, its clean-up cut short") << int(SIGKILL) << true;
        QTest::newRow("terminated") << int(SIGTERM) << false;
    }
    void testCommandEndedInItsServerPassLeavesNoSecrets()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        QFETCH(int, signal);
        QFETCH(bool, passIgnoresTerm);
        QTemporaryDir tree;
        QVERIFY(makeTestTree(tree, {{QStringLiteral("ctest"),
                                     "#!/usr/bin/env bash\n"
                                     "if [ -n \"$QV_LAST_CLUSTER\" ]; then\n"
                                     "  case \" $* \" in *' -L server '*) ;; *)\n"
                                     "    left=\n"
                                     "    for d in \"$QV_LAST_CLUSTER\" \"${QV_LAST_CLUSTER%.*}-gone.${QV_LAST_CLUSTER##*.}\"; do\n"
                                     "      if [ -e \"$d\" ]; then left=\"$left $d\"; fi\n"
                                     "    done\n"
                                     "    echo \"files pass; left:$left.\";;\n"
                                     "  esac\n"
                                     "  echo '100% tests passed, 0 tests failed out of 1'; exit 0\n"
                                     "fi\n"
                                     "case \" $* \" in *' -L server '*) ;; *) echo '100% tests passed, 0 tests failed out of 1'; exit 0;; esac\n"
                                     "if [ \"$QV_PASS_IGNORES_TERM\" = 1 ]; then trap '' TERM; fi\n"
                                     "echo \"server pass $QV_TEST_SERVER_PASSFILE $QV_TEST_SERVER.\"\n"
                                     "while :; do sleep 600; done\n"}}));
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_PASS_IGNORES_TERM"), passIgnoresTerm ? QStringLiteral("1") : QStringLiteral("0"));
        GroupProcess run;
        startTestCommand(run, tree, env);
        static const QRegularExpression line(QStringLiteral("server pass (\\S+) host=(\\S+) port=(\\d+) .*\\."));
        QString said;
        const QRegularExpressionMatch m = waitForSaying(run.process(), line, &said, kProgramWaitMs);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        const QString cluster = m.captured(2);
        QCOMPARE(m.captured(1), cluster + QStringLiteral("/tcp.pgpass"));
        QVERIFY(QFileInfo::exists(m.captured(1)) && QFileInfo::exists(cluster + QStringLiteral("/.s.PGSQL.") + m.captured(3)));
        QFile pidFile(cluster + QStringLiteral("/data/postmaster.pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t server = pid_t(pidFile.readLine().trimmed().toLongLong());
        QVERIFY(processRuns(server));

        ::kill(pid_t(run.process().processId()), signal);
        const QString late = WaitForEnd(run.process(), kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        // The run has ended once nothing holds its folders' locks (a folder
        // gone, or set aside, is held by nobody there).
        auto lockFreeOrGone = [](const QString& folder) { return !QFileInfo::exists(folder) || folderLockFree(folder); };
        QVERIFY2(waitUntil([&] { return lockFreeOrGone(cluster) && lockFreeOrGone(setAside(cluster)); }, kProgramWaitMs),
                 "the ended run's pass still holds its cluster");
        QVERIFY2(secretsLeft(cluster).isEmpty(), qPrintable(secretsLeft(cluster).join(QLatin1Char(' '))));
        if (passIgnoresTerm)
            QVERIFY2(QFileInfo(cluster).isDir() && processRuns(server), "the pass's script was not cut short: its server was stopped");

        GroupProcess next;
        QProcessEnvironment nextEnv;
        nextEnv.insert(QStringLiteral("QV_LAST_CLUSTER"), cluster);
        startTestCommand(next, tree, nextEnv);
        const QString nextLate = next.waitForEnd(kProgramWaitMs);
        const QString nextSaid = QString::fromLocal8Bit(next.process().readAll());
        QVERIFY2(nextLate.isEmpty() && next.process().exitCode() == 0, qPrintable(nextLate + nextSaid));
        QVERIFY2(nextSaid.contains(QLatin1String("files pass; left:.")), qPrintable(nextSaid));
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(server), "the killed run's server still runs", kProgramWaitMs);
    }

    // A test program killed while a script it started runs its server (a
    // time limit, a killed test command): the script stops the server and
    // takes its folder away (sets it aside) at once, not when its command
    // would have ended.
    void killedTestProgramsServerGoesWithIt()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        if (InHarnessChild())
            QSKIP("the parent's check");
        ChildProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HARNESS_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdsAServerRun")});
        static const QRegularExpression line(QStringLiteral("holding (\\S+) (\\d+)"));
        QString said;
        const QRegularExpressionMatch m = waitForSaying(child, line, &said, kProgramWaitMs);
        QVERIFY2(m.hasMatch(), qPrintable(said));
        const QString folder = m.captured(1);
        const pid_t server = pid_t(m.captured(2).toLongLong());
        QVERIFY(processRuns(server));
        ::kill(pid_t(child.processId()), SIGKILL);
        const QString late = WaitForEnd(child, kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        QVERIFY2(waitUntil([&] { return !processRuns(server) && !QFileInfo::exists(folder); }, kProgramWaitMs),
                 "the killed program's server still runs");
    }
    void holdsAServerRun()
    {
        if (!InHarnessChild())
            QSKIP("run by killedTestProgramsServerGoesWithIt");
        ServerRun r;
        QString said;
        startServerRun(r, &said);
        QVERIFY2(!r.folder.isEmpty(), qPrintable(said));
        std::printf("holding %s %d\n", qPrintable(r.folder), int(r.server));
        std::fflush(stdout);
        QThread::msleep(kProgramWaitMs);
    }
};

QV_TEST_MAIN(TestTestServer)
#include "tst_TestServer.moc"

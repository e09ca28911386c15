// The benchmarks' busy mode (bench/BenchBusy.h): the busy loops a benchmark
// starts end with it, however it is ended, and leave no process spinning on
// the machine.
#include "../../bench/BenchBusy.h"
#include "support/TestMain.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the busy mode promises: every loop has ended this long after its
// benchmark did. The kernel kills a loop as the benchmark's thread that
// started it ends; the loop has only to be scheduled once to die, which a
// loaded machine does within moments (a tenth of a second at a load of 40
// on 8 cores), and a loop that polled for its parent's end would not.
constexpr int kLoopsEndMs = 10000;

// The parent's id in /proc/PID/stat (the field after the state, which
// follows the name's closing parenthesis); -1 when the process is gone.
pid_t parentOf(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> after = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return after.size() > 1 ? pid_t(after.at(1).toInt()) : -1;
}

// The busy loops that `parent` started: its children that run as "BENCH spin".
QList<pid_t> loopsOf(pid_t parent)
{
    QList<pid_t> loops;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || parentOf(pid) != parent)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').value(1) == "spin")
            loops << pid;
    }
    return loops;
}

// Reaps the child `pid` if it has ended; true once it has.
bool reaped(pid_t pid)
{
    const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

}  // namespace

class TestBenchBusy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Processes orphaned below this one come here: a loop that outlives
        // its benchmark is seen as this test's child and stopped by it.
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    }

    // The preview benchmark in its busy mode on a few rows, signalled once
    // its loops run (the process of its own session among them): every loop
    // ends too.
    void loopsEndWithTheBenchmark_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void loopsEndWithTheBenchmark()
    {
        QFETCH(int, sig);
        const QString bench = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bench/bench_report"));
        QVERIFY2(QFileInfo(bench).isExecutable(), qPrintable(bench));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray program = QFile::encodeName(bench), folder = QFile::encodeName(dir.path());

        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // As started from a terminal: the signals' own actions (a
            // background job of a shell ignores Ctrl+C), the output dropped.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(program.constData(), "bench_report", "--busy", "200", folder.constData(), "window", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        QList<pid_t> loops;
        bool benchReaped = false;
        // Whatever fails, nothing is left spinning.
        const auto cleanUp = qScopeGuard([&] {
            if (!benchReaped) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            for (pid_t loop : loops)
                if (parentOf(loop) == ::getpid()) {
                    ::kill(loop, SIGKILL);
                    ::waitpid(loop, nullptr, 0);
                }
        });

        // The quiet rounds first; then the loops start.
        QTRY_VERIFY_WITH_TIMEOUT((loops = loopsOf(pid)).size() == kBusyLoops + 1, kProgramWaitMs);
        QVERIFY(::kill(pid, sig) == 0);
        // (QTRY evaluates its expression again once it holds: the reaping
        // is kept.)
        int status = 0;
        QTRY_VERIFY_WITH_TIMEOUT(benchReaped || (benchReaped = ::waitpid(pid, &status, WNOHANG) == pid), kProgramWaitMs);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), sig);

        // A loop that ended with it was handed here and is reaped; one that
        // still runs is a child of this test now. One deadline for all of
        // them, from the benchmark's end.
        const QDeadlineTimer promised(kLoopsEndMs);
        for (pid_t loop : loops)
            QTRY_VERIFY2_WITH_TIMEOUT(reaped(loop),
                                      qPrintable(QStringLiteral("busy loop %1 still runs %2 s after its benchmark ended")
                                                     .arg(loop)
                                                     .arg(kLoopsEndMs / 1000)),
                                      int(promised.remainingTime()));
    }
};

QV_TEST_MAIN(TestBenchBusy)
#include "tst_BenchBusy.moc"

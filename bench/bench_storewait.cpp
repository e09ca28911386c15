// What a writer of a file costs while it waits for another writer: another
// connection holds the work file's write lock for a few seconds, and a
// report window's write waits for it as the windows wait (db::waitForStore:
// slices of the busy wait with the store-wait hook that the report frame
// sets called between them, so the windows repaint), its processor time and
// its wake-ups (voluntary switches) counted; beside it the same wait through
// SQLite's own busy timeout on a raw connection, and the sliced wait on a
// thread without the hook (what the slices cost without the window's
// events), in turns, round after round. The target: the windows' wait
// wakes and spends no more than SQLite's own (wake-ups: medians of the
// rounds; processor time: the median of the rounds' differences, within
// 1 ms). Then a run written in parts beside another run written at the
// same time: each run's time alone and side by side.
//
// usage: bench_storewait [SECONDS [ROUNDS [PART]]]   (default 6: how long the lock is held; 7 rounds;
//        PART: wait or runs, both when not given)
#include "BenchBusy.h"
#include "platform/db/FastRows.h"
#include "platform/db/FileConnection.h"
#include "platform/db/Runs.h"
#include "reports/RptDlgFrame.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

struct Usage {
    double cpu = 0;
    long wakeUps = 0;
};

Usage threadUsage()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return {u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6, u.ru_nvcsw};
}

// Holds the file's write lock for `ms` on a connection of its own (another
// thread stands for another workstation).
std::thread holder(const QString& path, int ms, std::atomic<bool>& held)
{
    return std::thread([path, ms, &held] {
        db::ConnPtr cn = db::Connection::open(path);
        db::Transaction t(cn);
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        t.rollback();
    });
}

void waitFor(const std::atomic<bool>& flag)
{
    while (!flag)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int writeRows(const db::ConnPtr& cn, qint64 id, int n)
{
    db::RunWrite t(cn, id, {{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}});
    db::RowWriter out(cn, QStringLiteral("StkLdgr"), {QStringLiteral("SLId"), QStringLiteral("TempId"), QStringLiteral("PrdId")}, 500);
    for (int i = 0; i < n; ++i) {
        out.add(id).add(qint64(i + 1)).add(qint64(i % 97));
        out.endRow();
    }
    out.flush();
    t.commit();
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    const QString part = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
    {
        db::ConnPtr cn = db::Connection::open(path, db::Connection::Mode::CreateIfMissing);
        cn->execScript(QStringLiteral("CREATE TABLE StkLdgr (SLId INTEGER, TempId INTEGER, PrdId INTEGER);"
                                      "CREATE INDEX StkLdgr_Run ON StkLdgr (SLId, TempId)"));
        cn->lockRun(1);   // the lock file beside it, as a work file has once a run was reserved
    }
    const int holdMs = seconds * 1000;

    if (part.isEmpty() || part == QLatin1String("wait")) {
    // A report window's frame sets the hook that its runs' waits call.
    RptDlgFrame frame;
    // The windows' wait: the program's busy timeout, sliced, the hook
    // between the slices.
    db::ConnPtr window = db::Connection::open(path);
    // One wait through db::waitForStore on `cn`, on the calling thread.
    auto slicedWait = [&](const db::ConnPtr& cn) {
        std::atomic<bool> held{false};
        std::thread h = holder(path, holdMs, held);
        waitFor(held);
        const Usage before = threadUsage();
        QElapsedTimer t;
        t.start();
        db::waitForStore(cn, [&] {
            db::Transaction tr(cn);
            tr.rollback();
        });
        const Usage after = threadUsage();
        h.join();
        return std::tuple{t.elapsed() / 1000.0, after.cpu - before.cpu, after.wakeUps - before.wakeUps};
    };
    auto windowsWait = [&] { return slicedWait(window); };
    // The same sliced wait on a thread without the hook (the hook is the
    // thread's that set it): what the slices cost without the window's
    // events between them.
    auto slicesAlone = [&] {
        std::tuple<double, double, long> r;
        std::thread t([&] { r = slicedWait(db::Connection::open(path)); });
        t.join();
        return r;
    };
    // SQLite's own busy timeout on a raw connection.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(raw, holdMs + 5000);
    auto sqliteWait = [&] {
        std::atomic<bool> held{false};
        std::thread h = holder(path, holdMs, held);
        waitFor(held);
        const Usage before = threadUsage();
        QElapsedTimer t;
        t.start();
        const int rc = sqlite3_exec(raw, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr);
        const Usage after = threadUsage();
        h.join();
        if (rc != SQLITE_OK)
            fprintf(stderr, "SQLite's own wait ended with %d\n", rc);
        return std::tuple{t.elapsed() / 1000.0, after.cpu - before.cpu, after.wakeUps - before.wakeUps};
    };
    QList<double> waitedW, cpuW, wakesW, waitedS, cpuS, wakesS, cpuA, wakesA;
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            if (which == 0) {
                const auto [w, c, n] = windowsWait();
                waitedW << w, cpuW << c, wakesW << double(n);
                printf("round %d, the windows' wait: waited %.2f s, processor %.3f s, %ld wake-ups\n", round + 1, w, c, n);
            } else if (which == 1) {
                const auto [w, c, n] = sqliteWait();
                waitedS << w, cpuS << c, wakesS << double(n);
                printf("round %d, SQLite's own wait: waited %.2f s, processor %.3f s, %ld wake-ups\n", round + 1, w, c, n);
            } else {
                const auto [w, c, n] = slicesAlone();
                cpuA << c, wakesA << double(n);
                printf("round %d, the slices without the hook: waited %.2f s, processor %.3f s, %ld wake-ups\n", round + 1, w, c, n);
            }
            fflush(stdout);
        }
    sqlite3_close_v2(raw);
    window.reset();
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    // The target holds when the windows' wait wakes no more often than
    // SQLite's own (medians) and spends no more processor time, round by
    // round: the median of the rounds' differences (each round waits both
    // ways back to back, so the machine's load moves both alike) at most
    // 1 ms. The thread's clock steps in microseconds; 1 ms is a fifth of what
    // SQLite's own wait spends on a quiet machine (5 ms per 6 s), so a wait
    // dearer than that fails, as a ratio's allowance would not at these few
    // milliseconds.
    constexpr double kCpuNoise = 0.001;
    QList<double> dearer;
    for (qsizetype i = 0; i < std::min(cpuW.size(), cpuS.size()); ++i)
        dearer << cpuW.at(i) - cpuS.at(i);
    const double mw = median(wakesW), ms = median(wakesS), cw = median(cpuW), cs = median(cpuS), more = median(dearer);
    const bool holds = mw <= ms && more <= kCpuNoise;
    printf("a wait of %d s for another writer, medians of %d rounds: the windows' wait %.0f wake-ups, processor %.3f s; "
           "SQLite's own %.0f wake-ups, processor %.3f s; the windows' wait spends %.3f s more a round (%.2fx); "
           "target (no more than SQLite's own, processor within %.0f ms a round) %s; %s\n",
           seconds, rounds, mw, cw, ms, cs, more, cs > 0 ? cw / cs : 0.0, kCpuNoise * 1000, holds ? "holds" : "NOT MET",
           qPrintable(LoadNow()));
    printf("the same slices without the window's hook: %.0f wake-ups, processor %.3f s\n", median(wakesA), median(cpuA));
    fflush(stdout);
    }
    // Two runs written at the same time, each on a connection of its own,
    // against each alone.
    if (part.isEmpty() || part == QLatin1String("runs")) {
        constexpr int kRows = 1000000;
        auto one = [&](qint64 id) {
            db::ConnPtr cn = db::Connection::open(path);
            QElapsedTimer t;
            t.start();
            writeRows(cn, id, kRows);
            return t.elapsed() / 1000.0;
        };
        const double alone = one(10);
        double a = 0, b = 0;
        std::thread other([&] { b = one(12); });
        a = one(11);
        other.join();
        printf("a run of %d rows alone %.2f s; two side by side %.2f s and %.2f s\n", kRows, alone, a, b);
    }
    fflush(stdout);
    return 0;
}

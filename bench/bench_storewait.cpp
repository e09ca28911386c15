// What a writer of a file costs while it waits for another writer: another
// connection holds the work file's write lock for a few seconds, and a
// report window's write waits for it as the windows wait (db::waitForStore:
// slices of the busy wait with the store-wait hook that the report frame
// sets called between them, so the windows repaint), its processor time and
// its wake-ups (voluntary switches) counted; beside it the same wait through
// SQLite's own busy timeout on a raw connection, in turns, round after
// round. The target: the windows' wait wakes and spends no more than
// SQLite's own (medians of the rounds). Then a run written in parts beside
// another run written at the same time: each run's time alone and side by
// side.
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
    auto windowsWait = [&] {
        std::atomic<bool> held{false};
        std::thread h = holder(path, holdMs, held);
        waitFor(held);
        const Usage before = threadUsage();
        QElapsedTimer t;
        t.start();
        db::waitForStore(window, [&] {
            db::Transaction tr(window);
            tr.rollback();
        });
        const Usage after = threadUsage();
        h.join();
        return std::tuple{t.elapsed() / 1000.0, after.cpu - before.cpu, after.wakeUps - before.wakeUps};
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
    QList<double> waitedW, cpuW, wakesW, waitedS, cpuS, wakesS;
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0) {
                const auto [w, c, n] = windowsWait();
                waitedW << w, cpuW << c, wakesW << double(n);
                printf("round %d, the windows' wait: waited %.2f s, processor %.3f s, %ld wake-ups\n", round + 1, w, c, n);
            } else {
                const auto [w, c, n] = sqliteWait();
                waitedS << w, cpuS << c, wakesS << double(n);
                printf("round %d, SQLite's own wait: waited %.2f s, processor %.3f s, %ld wake-ups\n", round + 1, w, c, n);
            }
            fflush(stdout);
        }
    sqlite3_close_v2(raw);
    window.reset();
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    // A wake-up or two and a few milliseconds of processor are the noise of
    // a shared machine.
    const bool holds = median(wakesW) <= median(wakesS) + 2 && median(cpuW) <= median(cpuS) * 1.1 + 0.005;
    printf("a wait of %d s for another writer, medians of %d rounds: the windows' wait %.0f wake-ups, processor %.3f s; "
           "SQLite's own %.0f wake-ups, processor %.3f s; target (no more than SQLite's own) %s; %s\n",
           seconds, rounds, median(wakesW), median(cpuW), median(wakesS), median(cpuS), holds ? "holds" : "NOT MET",
           qPrintable(LoadNow()));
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

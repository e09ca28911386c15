// What a writer of a file costs while it waits for another writer: another
// connection holds the work file's write lock for a few seconds, and a
// writer's BEGIN waits for it (the program's busy wait: SQLite's own
// schedule of tries, shown waiting in the lock file), its processor time and
// its wake-ups (voluntary switches) counted; beside it the same wait through
// SQLite's own busy timeout on a raw connection. Then a run written in parts
// beside another run written at the same time: each run's time alone and
// side by side.
//
// usage: bench_storewait [SECONDS]   (default 6: how long the lock is held)
#include "platform/db/FastRows.h"
#include "platform/db/FileConnection.h"
#include "platform/db/Runs.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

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
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
    {
        db::ConnPtr cn = db::Connection::open(path, db::Connection::Mode::CreateIfMissing);
        cn->execScript(QStringLiteral("CREATE TABLE StkLdgr (SLId INTEGER, TempId INTEGER, PrdId INTEGER);"
                                      "CREATE INDEX StkLdgr_Run ON StkLdgr (SLId, TempId)"));
        cn->lockRun(1);   // the lock file beside it, as a work file has once a run was reserved
    }
    const int holdMs = seconds * 1000;

    // The program's wait.
    {
        db::ConnPtr cn = db::Connection::open(path);
        cn->setBusyTimeout(holdMs + 5000);
        std::atomic<bool> held{false};
        std::thread h = holder(path, holdMs, held);
        waitFor(held);
        const Usage before = threadUsage();
        QElapsedTimer t;
        t.start();
        {
            db::Transaction tr(cn);
            tr.rollback();
        }
        const Usage after = threadUsage();
        h.join();
        printf("the program's wait: waited %.2f s, processor %.3f s, %ld wake-ups\n", t.elapsed() / 1000.0, after.cpu - before.cpu,
               after.wakeUps - before.wakeUps);
    }
    // SQLite's own busy timeout on a raw connection.
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(raw, holdMs + 5000);
        std::atomic<bool> held{false};
        std::thread h = holder(path, holdMs, held);
        waitFor(held);
        const Usage before = threadUsage();
        QElapsedTimer t;
        t.start();
        const int rc = sqlite3_exec(raw, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr);
        const Usage after = threadUsage();
        h.join();
        sqlite3_close_v2(raw);
        printf("SQLite's own wait: waited %.2f s (rc %d), processor %.3f s, %ld wake-ups\n", t.elapsed() / 1000.0, rc,
               after.cpu - before.cpu, after.wakeUps - before.wakeUps);
    }
    // Two runs written at the same time, each on a connection of its own,
    // against each alone.
    {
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

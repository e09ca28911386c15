#include "platform/db/Runs.h"

#include "platform/db/FastRows.h"
#include "platform/db/SqlName.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace db {

namespace {

constexpr int kMisuse = 21;
constexpr int kCantOpen = 14;
// The page cache of a delete in the background, in MB.
constexpr int kBackgroundCacheMb = 8;

struct WaitHook {
    std::mutex mutex;
    std::function<void(StoreWait)> hook;
    QThread* thread = nullptr;   // the thread that set it: the only one that calls it
};

WaitHook& waitHook()
{
    static WaitHook* h = new WaitHook;   // never destroyed: a run may wait after the end of main
    return *h;
}

void callWaitHook(StoreWait state)
{
    WaitHook& h = waitHook();
    std::function<void(StoreWait)> hook;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.thread != QThread::currentThread())
            return;
        hook = h.hook;
    }
    if (hook)
        hook(state);
}

qint64 nowMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// Whether a part begun at `started` ends after the statement just run.
bool partIsDone(const ConnPtr& cn, qint64 started)
{
    const qint64 age = nowMs() - started;
    return age >= waits::kLongestPartMs || (age >= waits::kPartMs && cn->writersWaiting());
}

// The same for work in the background, which gives way at once (once it has
// had its share, after stepping aside for its longest time).
bool backgroundPartIsDone(const ConnPtr& cn, qint64 started, qint64 shareMs)
{
    const qint64 age = nowMs() - started;
    return age >= waits::kLongestPartMs || (age >= shareMs && cn->writersWaiting());
}

// The file's data version: it moves with each commit of another connection.
qint64 dataVersion(const ConnPtr& cn)
{
    auto rs = cn->query(QStringLiteral("PRAGMA data_version"));
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

// Work in the background that gave way waits while other connections go on
// committing; true when it waited its longest time.
bool stepAside(const ConnPtr& cn, const std::function<bool()>& goOn)
{
    qint64 seen = dataVersion(cn), quietFrom = nowMs();
    const qint64 until = quietFrom + waits::kStepAsideMs;
    while (nowMs() - quietFrom < waits::kQuietMs && goOn()) {
        if (nowMs() >= until)
            return true;
        QThread::msleep(20);
        if (const qint64 v = dataVersion(cn); v != seen) {
            seen = v;
            quietFrom = nowMs();
        }
    }
    return false;
}

// After a part of work in the background: the writers that wait get a
// turn, and how long the next part goes on before it gives way again comes
// back. Writers that took their turn are left to go on while they commit
// (stepAside). After a turn that nobody took (the writers still show and
// none of them committed: one that stopped while it waited) the next part
// goes on for its share whatever shows, so that the work always progresses;
// a writer that waits still gets a turn after each part.
qint64 afterBackgroundPart(const ConnPtr& cn, bool gaveWay, const std::function<bool()>& goOn)
{
    if (!gaveWay) {
        cn->letWaitingWritersIn(waits::kTurnMs);
        return 0;
    }
    const qint64 before = dataVersion(cn);
    cn->letWaitingWritersIn(waits::kTurnMs);
    if (cn->writersWaiting() && dataVersion(cn) == before)
        return waits::kBackgroundShareMs;
    return stepAside(cn, goOn) ? waits::kBackgroundShareMs : 0;
}

}  // namespace

void setStoreWaitHook(std::function<void(StoreWait)> hook)
{
    WaitHook& h = waitHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.hook = std::move(hook);
    h.thread = h.hook ? QThread::currentThread() : nullptr;
}

int storeWaitLimitMs(const ConnPtr& cn) { return std::max(1, cn->busyTimeout()) * waits::kWaitFactor; }

void waitForStore(const ConnPtr& cn, const std::function<void()>& attempt, const std::function<bool()>& goOn)
{
    const qint64 until = nowMs() + storeWaitLimitMs(cn);
    const int normal = cn->busyTimeout();
    const bool slices = normal > waits::kSliceMs;
    struct Restore {
        const ConnPtr& cn;
        int ms;
        bool set;
        ~Restore()
        {
            if (!set)
                return;
            cn->endSlicedWait();
            try {
                cn->setBusyTimeout(ms);
            } catch (const DbError&) {
                // a server session that broke: the next one starts with it
            }
        }
    } restore{cn, normal, slices};
    if (slices) {
        cn->beginSlicedWait();
        cn->setBusyTimeout(waits::kSliceMs);
    }
    // A wait that was shown ends shown, however it ends.
    struct Shown {
        bool waited = false;
        ~Shown()
        {
            if (!waited)
                return;
            try {
                callWaitHook(StoreWait::Over);
            } catch (...) {
                // nothing of the wait's own is left to undo
            }
        }
    } shown;
    int busy = 0;   // the error number of the busy store
    auto giveUpWhenDue = [&] {
        if (nowMs() >= until || (goOn && !goOn()))
            throw DbError(ErrorKind::Busy, busy, QStringLiteral("Another workstation is preparing a report; the store stayed busy."));
    };
    for (;;) {
        try {
            attempt();
            return;
        } catch (const DbError& e) {
            if (!e.isBusy())
                throw;
            busy = e.number();
        }
        giveUpWhenDue();
        // Between slices the hook and the pause to the next try; the slices
        // after the first wait for the writer's lock alone where the
        // connection can, and the work is begun again once the lock is free:
        // beginning it at every slice (its statements, their failure) would
        // cost more than the wait's tries themselves.
        for (;;) {
            shown.waited = true;
            callWaitHook(StoreWait::Waiting);
            if (!slices)
                break;
            cn->pauseBetweenSlices();
            if (cn->waitSliceForWriterLock() != Connection::WriterLock::Busy)
                break;
            giveUpWhenDue();
        }
    }
}

RunWrite::RunWrite(const ConnPtr& cn, qint64 runId, QList<RunTable> tables)
    : m_cn(cn), m_runId(runId), m_tables(std::move(tables))
{
    for (const RunTable& t : std::as_const(m_tables))
        requireSqlNames(t.table, {t.runColumn});
    if (m_cn->m_depth > 0) {
        // Inside a transaction already open: its lock holds, a savepoint suffices.
        m_nested = true;
        m_part = std::make_unique<Transaction>(m_cn);
        return;
    }
    if (m_cn->m_run)
        throw DbError(ErrorKind::Misuse, kMisuse, QStringLiteral("Two runs are written at once on one connection"));
    m_cn->m_run = this;
}

RunWrite::~RunWrite()
{
    if (m_done)
        return;
    if (m_cn->m_run == this)
        m_cn->m_run = nullptr;
    m_part.reset();   // rolled back
    if (m_committedParts) {
        try {
            deleteRunRows(m_cn, m_runId, m_tables);
        } catch (...) {
            // Left for the window's next run or its closing, which give the run up to be removed.
        }
    }
}

void RunWrite::beginPart()
{
    // On a server the run's transaction takes no lock, so nothing waits; and
    // a setting changed for the wait would be undone with the transaction if
    // it rolled back.
    if (m_cn->writesRunInParts())
        waitForStore(m_cn, [this] { m_part = std::make_unique<Transaction>(m_cn, Transaction::Lock::Rows); });
    else
        m_part = std::make_unique<Transaction>(m_cn, Transaction::Lock::Rows);
    // A run whose lock went with a broken server session may be removed by
    // another workstation meanwhile: rows written into it now could stay
    // for good. Its own rows are throw-away working data: said as a read.
    if (m_cn->runLockLost(m_runId)) {
        m_part.reset();
        throw DbError(ErrorKind::ConnectionLost, kCantOpen, lostReadMessage(m_cn->readWords()));
    }
    m_partStarted = nowMs();
}

void RunWrite::endPart()
{
    std::unique_ptr<Transaction> part = std::move(m_part);
    part->commit();
    m_committedParts = true;
}

void RunWrite::beforeWrite()
{
    if (m_nested || m_done || m_part)
        return;
    beginPart();
}

void RunWrite::afterWrite()
{
    if (m_nested || m_done || !m_part || !m_cn->writesRunInParts() || m_cn->m_depth != 1 ||
        !partIsDone(m_cn, m_partStarted))
        return;
    // A statement of the run is whole: the part ends here, and the writers
    // that wait meanwhile go before the next part begins.
    endPart();
    m_cn->letWaitingWritersIn(waits::kTurnMs);
}

void RunWrite::outsidePart(const std::function<void()>& step)
{
    if (m_nested || m_done) {
        step();
        return;
    }
    if (m_part) {
        if (m_cn->m_depth != 1)
            throw DbError(ErrorKind::Misuse, kMisuse, QStringLiteral("A run's part is left only between its statements"));
        endPart();
    }
    m_cn->m_run = nullptr;
    struct Again {
        RunWrite* run;
        ~Again() { run->m_cn->m_run = run; }
    } again{this};
    step();
}

void RunWrite::commit()
{
    if (m_done)
        throw DbError(ErrorKind::Misuse, kMisuse, QStringLiteral("The run was committed already"));
    if (m_nested) {
        m_part->commit();
        m_part.reset();
    } else {
        if (m_cn->m_run == this)
            m_cn->m_run = nullptr;
        if (m_part)
            endPart();
    }
    m_done = true;
}

bool deleteRunRows(const ConnPtr& cn, qint64 runId, const QList<RunTable>& tables, const std::function<bool()>& goOn)
{
    for (const RunTable& t : tables)
        requireSqlNames(t.table, {t.runColumn});
    auto whole = [&] {
        for (const RunTable& t : tables)
            cn->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(t.table, t.runColumn), {runId});
    };
    if (cn->transactionDepth() > 0) {
        Transaction t(cn);
        whole();
        t.commit();
        return true;
    }
    if (!cn->writesRunInParts()) {
        if (!goOn) {
            waitForStore(cn, [&] {
                Transaction t(cn, Transaction::Lock::Rows);
                whole();
                t.commit();
            });
            return true;
        }
        // Work in the background goes in parts that can be stopped between
        // them: the rows of a part found by their places in the table.
        for (const RunTable& t : tables) {
            const QString sql = QStringLiteral("DELETE FROM %1 WHERE ctid = ANY(ARRAY(SELECT ctid FROM %1 WHERE %2 = ? LIMIT %3))")
                                    .arg(t.table, t.runColumn)
                                    .arg(waits::kDeleteRows);
            for (int n = 1; n > 0;) {
                if (!goOn())
                    return false;
                waitForStore(
                    cn,
                    [&] {
                        Transaction part(cn, Transaction::Lock::Rows);
                        n = cn->exec(sql, {runId});
                        part.commit();
                    },
                    goOn);
            }
        }
        return true;
    }
    // Work in the background (a `goOn` given) gives way to every other
    // writer: its waits do not show, its part ends after the first statement
    // after which another writer waits, and once it has given way it steps
    // aside while that writer goes on; after a turn that nobody took its
    // next part goes on for its share (see waits and afterBackgroundPart).
    const bool background = bool(goOn);
    struct Unseen {
        const ConnPtr& cn;
        bool set;
        ~Unseen()
        {
            if (set)
                cn->setWaitsUnseen(false);
        }
    } unseen{cn, background};
    if (background)
        cn->setWaitsUnseen(true);
    // A large run's rows lie all over the table and its run index: the pages
    // that the parts dirty stay in the cache from one part to the next (in
    // the background a smaller cache, beside the caches of the runs of the
    // process's windows, which it would otherwise double; it costs a ledger's
    // removal a tenth more). A delete that a window waits for copies the log
    // back into the file (and syncs it) once it holds 64 MB, not every 4 MB.
    // In the background it keeps SQLite's 4 MB: each of its own commits
    // copies its pages back, so that the commit of another writer's run
    // beside it never copies and syncs a removal's pages.
    PageCacheScope cache(cn, background ? kBackgroundCacheMb : 64);
    struct Checkpoints {
        const ConnPtr& cn;
        bool set;
        Checkpoints(const ConnPtr& c, bool larger) : cn(c), set(larger)
        {
            if (set)
                cn->execScript(QStringLiteral("PRAGMA wal_autocheckpoint = 16384"));
        }
        ~Checkpoints()
        {
            if (!set)
                return;
            try {
                cn->execScript(QStringLiteral("PRAGMA wal_autocheckpoint = 1000"));
            } catch (const DbError&) {
                // the default comes back with the next connection
            }
        }
    } checkpoints(cn, !background);
    for (const RunTable& t : tables) {
        // The run's rows by spans of row ids, in the table's own order: a
        // part dirties whole pages of the table instead of a page for each
        // row (the run index's entries are small and few in comparison).
        qint64 lo = 0, hi = -1;
        {
            auto rs = cn->query(QStringLiteral("SELECT min(rowid), max(rowid) FROM %1 WHERE %2 = ?").arg(t.table, t.runColumn), {runId});
            if (rs.next() && !rs.value(0).isNull()) {
                lo = rs.value(0).toLongLong();
                hi = rs.value(1).toLongLong();
            }
        }
        // "+" keeps the planner on the row id's range: by the run index it
        // would read every row of the run left for each span.
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE rowid BETWEEN ? AND ? AND +%2 = ?").arg(t.table, t.runColumn);
        qint64 shareMs = 0;
        while (lo <= hi) {
            bool gaveWay = false;
            waitForStore(
                cn,
                [&] {
                    Transaction part(cn, Transaction::Lock::Rows);
                    const qint64 started = nowMs();
                    qint64 at = lo;
                    do {
                        cn->exec(sql, {at, at + waits::kDeleteRows - 1, runId});
                        at += waits::kDeleteRows;
                    } while (at <= hi && !(background ? backgroundPartIsDone(cn, started, shareMs) : partIsDone(cn, started)) && (!goOn || goOn()));
                    gaveWay = background && cn->writersWaiting();
                    part.commit();
                    lo = at;
                },
                goOn);
            if (lo <= hi) {
                if (goOn && !goOn())
                    return false;
                if (background)
                    shareMs = afterBackgroundPart(cn, gaveWay, goOn);
                else
                    cn->letWaitingWritersIn(waits::kTurnMs);
                // A long delete keeps the windows painted between its parts.
                callWaitHook(StoreWait::Working);
                if (goOn && !goOn())
                    return false;
            }
        }
    }
    return true;
}

// ------------------------------------------------------------ background

namespace {

struct Job {
    QString key;                       // the store's path and the job's name
    std::weak_ptr<Connection> store;
    std::function<ConnPtr()> open;     // a connection of its own to the store
    BackgroundJob job;
    std::thread thread;
    bool again = false;                // asked for again while it ran
    bool running = true;
};

struct Background {
    std::mutex mutex;
    std::condition_variable changed;
    std::list<std::shared_ptr<Job>> jobs;
    std::atomic<bool> stopping{false};
    bool atExit = false;
};

Background& background()
{
    static Background* b = new Background;   // never destroyed: stopBackgroundWork ends its threads
    return *b;
}

// The work stops at the end of the process's main thread: the destructors of
// its thread-local objects run (on the return from main, or in exit()) before
// any object of static storage is destroyed, which a job may be using.
struct StopAtMainThreadEnd {
    ~StopAtMainThreadEnd() { stopBackgroundWork(-1); }
};

void stopAtMainThreadEnd()
{
    if (::gettid() != ::getpid())
        return;   // not the process's main thread
    thread_local StopAtMainThreadEnd stop;
    (void)stop;
}

void stopAtExit() { stopBackgroundWork(-1); }

void runJob(const std::shared_ptr<Job>& j)
{
    Background& b = background();
    auto goOn = [j, &b] { return !b.stopping.load() && !j->store.expired(); };
    ConnPtr cn;
    for (;;) {
        try {
            if (!cn && goOn())
                cn = j->open();
            if (cn)
                j->job(cn, goOn);
        } catch (const DbError& e) {
            qWarning("%s: %s", qPrintable(j->key.section(QLatin1Char('\n'), -1)), e.what());
            if (e.isConnectionLost())
                cn.reset();
        } catch (const std::exception& e) {
            qWarning("%s: %s", qPrintable(j->key.section(QLatin1Char('\n'), -1)), e.what());
        }
        std::unique_lock<std::mutex> lock(b.mutex);
        if (j->again && goOn()) {
            j->again = false;
            continue;
        }
        // The connection closes before the job counts as ended, so that
        // nothing of it is open once a wait for the work returns.
        lock.unlock();
        cn.reset();
        lock.lock();
        if (j->again && goOn()) {
            j->again = false;
            continue;
        }
        j->running = false;
        b.changed.notify_all();
        return;
    }
}

// Joins the threads of jobs that have ended (the caller holds the mutex).
void reapEnded(Background& b)
{
    for (auto it = b.jobs.begin(); it != b.jobs.end();) {
        if ((*it)->running) {
            ++it;
            continue;
        }
        if ((*it)->thread.joinable())
            (*it)->thread.join();   // it has returned, or is about to
        it = b.jobs.erase(it);
    }
}

}  // namespace

void runInBackground(const ConnPtr& store, const QString& name, BackgroundJob job)
{
    Background& b = background();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.stopping.load())
        return;
    reapEnded(b);
    const QString key = store->path() + QLatin1Char('\n') + name;
    for (const auto& j : b.jobs)
        if (j->key == key && !j->store.expired()) {
            j->again = true;
            return;
        }
    stopAtMainThreadEnd();
    if (!b.atExit) {
        b.atExit = true;
        std::atexit(stopAtExit);   // an exit() of another thread
    }
    std::function<ConnPtr()> open;
    try {
        open = store->reopener();
    } catch (const DbError&) {
        return;   // a database that cannot be opened again (in memory): nothing to do beside it
    }
    auto j = std::make_shared<Job>();
    j->key = key;
    j->store = store;
    j->open = std::move(open);
    j->job = std::move(job);
    j->thread = std::thread([j] { runJob(j); });
    b.jobs.push_back(j);
}

bool waitForBackgroundWork(int ms)
{
    Background& b = background();
    std::unique_lock<std::mutex> lock(b.mutex);
    auto idle = [&b] { return std::none_of(b.jobs.begin(), b.jobs.end(), [](const auto& j) { return j->running; }); };
    bool none = true;
    if (ms < 0)
        b.changed.wait(lock, idle);
    else
        none = b.changed.wait_for(lock, std::chrono::milliseconds(ms), idle);
    reapEnded(b);
    return none;
}

bool stopBackgroundWork(int ms)
{
    Background& b = background();
    b.stopping = true;
    return waitForBackgroundWork(ms);
}

int endBackgroundWork(int status)
{
    if (!stopBackgroundWork()) {
        // A job that has not stopped may be using what the end of the
        // process would destroy: it ends here, its run left to a later
        // removal (its lock goes with the process).
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace db

// Waiting for the database server: the windows' wait hook, the told wait
// that every wait for the server goes through, and the wait for a
// session's answer.
#include "platform/db/ServerWait.h"

#include "platform/db/AnswerProbe.h"
#include "platform/db/Runs.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>

#include <libpq-fe.h>

#include <cerrno>
#include <condition_variable>
#include <optional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

namespace db {

namespace {

struct ServerWaitHook {
    std::mutex mutex;
    std::function<bool(ServerWait, qint64)> hook;
    QThread* thread = nullptr;
};

ServerWaitHook& serverWaitHook()
{
    static ServerWaitHook* h = new ServerWaitHook;   // never destroyed: background work may wait while the process ends
    return *h;
}

thread_local const std::atomic_bool* t_leaveFlag = nullptr;

// Asks the server to cancel what the session runs, from a thread of its
// own: the request opens a connection of its own to the server, which a
// network that broke can keep waiting for minutes.
void cancelInBackground(pg_conn* pg)
{
    PGcancel* cancel = PQgetCancel(pg);
    if (!cancel)
        return;
    std::thread([cancel] {
        char why[256];
        PQcancel(cancel, why, int(sizeof why));
        PQfreeCancel(cancel);
    }).detach();
}

}  // namespace

bool tellServerWait(ServerWait state, qint64 waitedMs)
{
    std::function<bool(ServerWait, qint64)> hook;
    {
        ServerWaitHook& h = serverWaitHook();
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.thread != QThread::currentThread())
            return t_leaveFlag && t_leaveFlag->load();
        hook = h.hook;
    }
    return hook && hook(state, waitedMs);
}

bool socketReady(int socket, short events, int ms)
{
    pollfd p{socket, events, 0};
    int r;
    do
        r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

Waited awaitTold(const ToldWait& wait)
{
    QElapsedTimer since;
    since.start();
    bool asked = false;
    Waited out = Waited::Ready;
    auto over = qScopeGuard([&] {
        // A wait that ended without its answer ends the user's action: a
        // later wait of it is left.
        if (asked)
            tellServerWait(out == Waited::Left || (out == Waited::Ready && wait.lost && wait.lost()) ? ServerWait::Ended
                                                                                                     : ServerWait::Over,
                           since.elapsed());
    });
    for (;;) {
        if (wait.ready && wait.ready())
            return out;
        const qint64 waited = since.elapsed();
        if (wait.limitMs >= 0 && waited >= wait.limitMs)
            return out = Waited::TimedOut;
        const ServerWait state = wait.state(waited);
        if (waited >= waits::kServerLeaveAskMs && (asked = true) && tellServerWait(state, waited)) {
            out = Waited::Left;
            if (wait.onLeft)
                wait.onLeft();
            return out;
        }
        // Slices: the hook is asked, the caller's work steps and the window repaints.
        const int slice = waited < waits::kServerLeaveAskMs ? int(waits::kServerLeaveAskMs - waited)
                          : waited < waits::kServerNoticeMs ? 250
                                                             : 50;
        if (wait.slice(slice))
            return out;
    }
}

Awaited awaitReady(pg_conn* pg, const ServerAddress& address, bool committing, const QByteArray& started)
{
    Awaited out;
    std::unique_ptr<AnswerProbe> probe;
    int flushed = 0;   // 0: everything went; 1: more to send; -1: failed
    ToldWait wait;
    wait.ready = [&] {
        flushed = PQflush(pg);
        if (flushed < 0 || PQstatus(pg) == CONNECTION_BAD)
            return true;   // the failure is read from the session
        return flushed == 0 && !PQisBusy(pg);
    };
    wait.state = [&](qint64 waited) {
        if (waited < waits::kServerNoticeMs)
            return ServerWait::Quiet;
        if (!probe)
            probe = std::make_unique<AnswerProbe>(address, PQbackendPID(pg));
        probe->step();
        return committing ? ServerWait::Confirming : probe->working() ? ServerWait::Working : ServerWait::Waiting;
    };
    wait.slice = [&](int ms) {
        return socketReady(PQsocket(pg), short(POLLIN | (flushed ? POLLOUT : 0)), ms) && !PQconsumeInput(pg);
    };
    wait.onLeft = [&] {
        out.answered = false;
        cancelInBackground(pg);
        if (!probe)
            probe = std::make_unique<AnswerProbe>(address, PQbackendPID(pg));
        out.ended = probe->endSession(waits::kServerLeaveMs, started);
    };
    // A wait on a connection that showed dead ends the user's action too.
    wait.lost = [&] { return PQstatus(pg) == CONNECTION_BAD; };
    awaitTold(wait);
    return out;
}

void setThreadWaitLeaveFlag(const std::atomic_bool* flag) { t_leaveFlag = flag; }

const std::atomic_bool* threadWaitLeaveFlag() { return t_leaveFlag; }

void setServerWaitHook(std::function<bool(ServerWait, qint64)> hook)
{
    ServerWaitHook& h = serverWaitHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.hook = std::move(hook);
    h.thread = h.hook ? QThread::currentThread() : nullptr;
}

bool awaitServerWork(const std::function<bool(int)>& ready)
{
    ToldWait wait;
    wait.state = [](qint64 waited) { return waited >= waits::kServerNoticeMs ? ServerWait::Busy : ServerWait::Quiet; };
    wait.slice = ready;
    return awaitTold(wait) == Waited::Ready;
}

namespace {
// A question of askCommit waits this long at most; they come this far apart.
constexpr int kAskMs = 5000, kAskAgainMs = 250;
}  // namespace

CommitCheck::Outcome askCommit(const std::shared_ptr<const CommitCheck>& check, bool untilTold)
{
    using Outcome = CommitCheck::Outcome;
    if (!check)
        return Outcome::NotKnownYet;
    struct Asking {
        std::mutex mutex;
        std::condition_variable told;
        std::atomic_bool stop{false};
        std::optional<Outcome> answer;
        Outcome last = Outcome::NotKnownYet;   // the last answer of a question not cut short
    };
    const auto a = std::make_shared<Asking>();
    std::thread asker([a, check, untilTold] {
        while (!a->stop.load()) {
            const Outcome o = check->ask(kAskMs, &a->stop);
            std::unique_lock<std::mutex> hold(a->mutex);
            if (a->stop.load())   // the question was cut short
                return;
            a->last = o;
            if (!untilTold || o == Outcome::Kept || o == Outcome::NotKept) {
                a->answer = o;
                a->told.notify_all();
                return;
            }
            a->told.wait_for(hold, std::chrono::milliseconds(kAskAgainMs), [&] { return a->stop.load(); });
        }
    });
    awaitServerWork([&](int ms) {
        std::unique_lock<std::mutex> hold(a->mutex);
        return a->told.wait_for(hold, std::chrono::milliseconds(ms), [&] { return a->answer.has_value(); });
    });
    {
        std::lock_guard<std::mutex> hold(a->mutex);
        a->stop.store(true);
    }
    a->told.notify_all();
    asker.join();   // its question looks at the flag every few milliseconds
    std::lock_guard<std::mutex> hold(a->mutex);
    return a->answer ? *a->answer : a->last;
}

}  // namespace db

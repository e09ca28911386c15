#include "platform/ui/CommitWatch.h"
#include "platform/db/Server.h"
#include "platform/ui/LateTelling.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace ui {

namespace {

// Asked this often until the server answers; one question waits this long
// at most.
constexpr int kAskEveryMs = 2000, kAskEveryMinMs = 50;
constexpr int kAskMs = 5000;
constexpr int kAskLimitMs = 10 * 60 * 1000;
// An answer that comes during the user's action is told this much later.
constexpr int kLaterMs = 200;

std::atomic<int> g_askLimitMs{kAskLimitMs};

class CommitWatcher : public QObject {
public:
    using Outcome = db::CommitCheck::Outcome;

    CommitWatcher(std::shared_ptr<const db::CommitCheck> check, QObject* context, std::function<void(Outcome)> told,
                  std::function<void(Outcome)> meanwhile)
        : QObject(context), m_told(std::move(told)), m_meanwhile(std::move(meanwhile))
    {
        const int limitMs = g_askLimitMs.load();
        // A short limit (a test's) is asked about more often.
        const int every = std::clamp(limitMs / 10, kAskEveryMinMs, kAskEveryMs);
        m_thread = std::thread([this, check = std::move(check), limit = QDeadlineTimer(limitMs), every] {
            // Whether the save's server has said it holds the transaction;
            // whether the limit was told (held, or not known); what was last
            // passed on past the limit.
            bool held = false, heldTold = false, unknownTold = false;
            std::optional<Outcome> last;
            for (;;) {
                // Before the limit the last question ends with it; past it
                // each question has its own time.
                const int ms = limit.hasExpired() ? kAskMs : int(std::clamp<qint64>(limit.remainingTime(), 1, kAskMs));
                const Outcome o = check->ask(ms, &m_stop);
                if (m_stop.load())
                    return;
                const bool past = limit.hasExpired();
                held = held || o == Outcome::StillHeld;
                // Only the server's answer ends the asking. Past the limit a
                // server that could not be asked and never said it holds the
                // transaction is told once as not known, and asked on in the
                // background: the commit may still land. One that said so
                // may still keep it: past the limit that is told once, and
                // the asking goes on whatever the questions meet, each change
                // of their answer passed on (still held, or not asked just now).
                if (o == Outcome::Kept || o == Outcome::NotKept) {
                    QMetaObject::invokeMethod(this, [this, o] { tell(o, true); }, Qt::QueuedConnection);
                    return;
                }
                if (past && !held && !unknownTold && o == Outcome::NotKnownYet) {
                    unknownTold = true;
                    QMetaObject::invokeMethod(this, [this] { tell(Outcome::NotKnownYet, false); }, Qt::QueuedConnection);
                }
                if (past && held && !unknownTold) {
                    if (!heldTold) {
                        heldTold = true;
                        QMetaObject::invokeMethod(this, [this] { tell(Outcome::StillHeld, false); }, Qt::QueuedConnection);
                    }
                    if (last != o) {
                        last = o;
                        QMetaObject::invokeMethod(this, [this, o] { passOn(o); }, Qt::QueuedConnection);
                    }
                }
                std::unique_lock<std::mutex> hold(m_mutex);
                const auto pause = std::chrono::milliseconds(past ? every : std::clamp<qint64>(limit.remainingTime(), 0, every));
                if (m_wake.wait_for(hold, pause, [this] { return m_stop.load(); }))
                    return;
            }
        });
    }

    ~CommitWatcher() override
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop.store(true);
        }
        m_wake.notify_all();
        m_thread.join();   // its waits look at the flag every few milliseconds
    }

private:
    // What the questions meet past the limit, once the server said it
    // holds the transaction: no window is opened for it.
    void passOn(Outcome o)
    {
        if (m_meanwhile)
            m_meanwhile(o);
    }

    void tell(Outcome o, bool final)
    {
        // An answer makes a "still held" or "not known" not told yet pointless.
        if (final)
            m_pending.clear();
        m_pending.append({o, final});
        flush();
    }

    // Tells what is pending, in order, one at a time: never from inside a
    // wait for the server or a write transaction (a queued call can run
    // there: nothing may open a window or use a connection then), nor
    // inside the words of the one before (a box open).
    void flush()
    {
        if (m_telling || m_pending.isEmpty())
            return;
        if (db::writeTransactionOpen() || ServerWaitUnderWay()) {
            if (!m_flushLater) {
                m_flushLater = true;
                QTimer::singleShot(kLaterMs, this, [this] {
                    m_flushLater = false;
                    flush();
                });
            }
            return;
        }
        const auto [o, final] = m_pending.takeFirst();
        if (final) {
            // Told once; the watcher goes with the answer.
            const auto told = std::exchange(m_told, {});
            deleteLater();
            if (told)
                told(o);
            return;
        }
        QPointer<CommitWatcher> self(this);
        const auto told = m_told;
        m_telling = true;
        if (told)
            told(o);
        if (!self)
            return;
        m_telling = false;
        flush();
    }

    std::function<void(Outcome)> m_told, m_meanwhile;
    QList<std::pair<Outcome, bool>> m_pending;   // told on this thread, not yet passed on (final or not)
    bool m_telling = false, m_flushLater = false;
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace

void WatchCommit(std::shared_ptr<const db::CommitCheck> check, QObject* context,
                 std::function<void(db::CommitCheck::Outcome)> told, std::function<void(db::CommitCheck::Outcome)> meanwhile)
{
    if (!check || !context)
        return;
    new CommitWatcher(std::move(check), context, std::move(told), std::move(meanwhile));
}

db::CommitCheck::Outcome AskCommitNow(const std::shared_ptr<const db::CommitCheck>& check)
{
    return db::askCommit(check, false);
}

void WhenNoServerWait(QObject* context, std::function<void()> act)
{
    if (!db::writeTransactionOpen() && !ServerWaitUnderWay()) {
        act();
        return;
    }
    QObject* on = context ? context : qApp;
    QTimer::singleShot(kLaterMs, on, [on, act = std::move(act)]() mutable { WhenNoServerWait(on, std::move(act)); });
}

int CommitAskLimitMs() { return g_askLimitMs.load(); }

void SetCommitAskLimitMs(int ms) { g_askLimitMs.store(ms > 0 ? ms : kAskLimitMs); }

QString CommitAskedText()
{
    return QStringLiteral("The program asks the database server whether it was saved and tells you as soon as the "
                          "server answers.");
}

QString UnansweredCommitText(db::CommitCheck::Outcome outcome)
{
    switch (outcome) {
    case db::CommitCheck::Outcome::Kept:
        return QStringLiteral("The save that waited for the database server was kept: it is saved.");
    case db::CommitCheck::Outcome::NotKept:
        return QStringLiteral("The save that waited for the database server was not kept: nothing of it was saved. "
                              "Please save again.");
    case db::CommitCheck::Outcome::StillHeld:
        return QStringLiteral("The database server still holds the save that waited for it and has not finished it "
                              "in %1: whether it is kept is decided there. The program keeps asking and tells you as "
                              "soon as the server finishes it; do not make the change again meanwhile.")
            .arg(CommitAskLimitText());
    case db::CommitCheck::Outcome::NotKnownYet:
        break;
    }
    return QStringLiteral("Whether the save that waited for the database server was kept is still not known: the "
                          "server has not told it in %1. Look at the data before saving again: if the change is "
                          "there, it was saved. The program goes on asking while it runs and tells you if the server "
                          "answers.")
        .arg(CommitAskLimitText());
}

QString CommitAskLimitText()
{
    const int s = CommitAskLimitMs() / 1000;
    return s >= 120 ? QStringLiteral("%1 minutes").arg(s / 60) : QStringLiteral("%1 seconds").arg(s);
}

QString UnaskableCommitText()
{
    return QStringLiteral("Whether the save that waited for the database server was kept can not be found out: the "
                          "program has no way to ask the server about it. Look at the data before saving again: if "
                          "the change is there, it was saved.");
}

void TellUnansweredCommits()
{
    for (auto& check : db::takeUnansweredCommits()) {
        if (!check) {
            QTimer::singleShot(0, qApp, [] {
                WhenNoServerWait(qApp, [] { MsgBox(UnaskableCommitText(), vbExclamation, QStringLiteral("Informative message")); });
            });
            continue;
        }
        // Told to the session that saved, like every late answer.
        TellLate(std::move(check), qApp,
                 {.told =
                      [](db::CommitCheck::Outcome o) {
                          MsgBox(UnansweredCommitText(o), o == db::CommitCheck::Outcome::Kept ? vbInformation : vbExclamation,
                                 QStringLiteral("Informative message"));
                      },
                  .untold = UnansweredUntoldText});
    }
}

QString UnansweredUntoldText(SessionEnd end)
{
    return QStringLiteral("Whether the save that waited for the database server was kept is still not known: it may "
                          "still be kept after %1. Once %1 nothing tells you whether it was kept: look at the data %2, "
                          "before making the change again.")
        .arg(SessionEndDone(end), SessionEndLookWhen(end));
}

}  // namespace ui

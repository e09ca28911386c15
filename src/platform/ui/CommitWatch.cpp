#include "platform/ui/CommitWatch.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ui {

namespace {

// Asked this often until the server answers; one question waits this long
// at most.
constexpr int kAskEveryMs = 2000;
constexpr int kAskMs = 5000;
constexpr int kAskLimitMs = 10 * 60 * 1000;
// An answer that comes during the user's action is told this much later.
constexpr int kLaterMs = 200;

std::atomic<int> g_askLimitMs{kAskLimitMs};

class CommitWatcher : public QObject {
public:
    using Outcome = db::CommitCheck::Outcome;

    CommitWatcher(std::shared_ptr<const db::CommitCheck> check, QObject* context, std::function<void(Outcome)> told)
        : QObject(context), m_told(std::move(told))
    {
        m_thread = std::thread([this, check = std::move(check), limit = QDeadlineTimer(g_askLimitMs.load())] {
            for (;;) {
                const int ms = int(std::clamp<qint64>(limit.remainingTime(), 1, kAskMs));
                const Outcome o = check->ask(ms, &m_stop);
                if (m_stop.load())
                    return;
                if (o == Outcome::Kept || o == Outcome::NotKept || limit.hasExpired()) {
                    QMetaObject::invokeMethod(this, [this, o] { tell(o); }, Qt::QueuedConnection);
                    return;
                }
                std::unique_lock<std::mutex> hold(m_mutex);
                const auto pause = std::chrono::milliseconds(std::clamp<qint64>(limit.remainingTime(), 0, kAskEveryMs));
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
    void tell(Outcome o)
    {
        // Never from inside a wait for the server or a write transaction
        // (a queued call can run there): nothing may open a window or use a
        // connection then. Told once the user's action is over.
        if (db::writeTransactionOpen() || ServerWaitUnderWay()) {
            QTimer::singleShot(kLaterMs, this, [this, o] { tell(o); });
            return;
        }
        // Told once; the watcher goes with the answer.
        const auto told = std::exchange(m_told, {});
        deleteLater();
        if (told)
            told(o);
    }

    std::function<void(Outcome)> m_told;
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace

void WatchCommit(std::shared_ptr<const db::CommitCheck> check, QObject* context,
                 std::function<void(db::CommitCheck::Outcome)> told)
{
    if (!check || !context)
        return;
    new CommitWatcher(std::move(check), context, std::move(told));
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
    case db::CommitCheck::Outcome::NotKnownYet:
    case db::CommitCheck::Outcome::StillHeld:
        break;
    }
    return QStringLiteral("Whether the save that waited for the database server was kept is still not known: the "
                          "server has not told it in %1. Look at the data before saving again: if the change is "
                          "there, it was saved.")
        .arg(CommitAskLimitText());
}

QString CommitAskLimitText()
{
    const int s = CommitAskLimitMs() / 1000;
    return s >= 120 ? QStringLiteral("%1 minutes").arg(s / 60) : QStringLiteral("%1 seconds").arg(s);
}

void TellUnansweredCommits()
{
    for (auto& check : db::takeUnansweredCommits())
        WatchCommit(std::move(check), qApp, [](db::CommitCheck::Outcome o) {
            MsgBox(UnansweredCommitText(o),
                   o == db::CommitCheck::Outcome::Kept ? vbInformation : vbExclamation,
                   QStringLiteral("Informative message"));
        });
}

}  // namespace ui

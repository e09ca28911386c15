#include "platform/ui/CommitWatch.h"

#include <QPointer>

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

class CommitWatcher : public QObject {
public:
    CommitWatcher(std::shared_ptr<const db::CommitCheck> check, QObject* context, std::function<void(bool)> told)
        : QObject(context), m_told(std::move(told))
    {
        m_thread = std::thread([this, check = std::move(check)] {
            using Outcome = db::CommitCheck::Outcome;
            for (;;) {
                const Outcome o = check->ask(kAskMs, &m_stop);
                if (m_stop.load())
                    return;
                if (o != Outcome::NotKnownYet) {
                    QMetaObject::invokeMethod(
                        this, [this, kept = o == Outcome::Kept] { tell(kept); }, Qt::QueuedConnection);
                    return;
                }
                std::unique_lock<std::mutex> hold(m_mutex);
                if (m_wake.wait_for(hold, std::chrono::milliseconds(kAskEveryMs), [this] { return m_stop.load(); }))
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
    void tell(bool kept)
    {
        // Told once; the watcher goes with the answer.
        const auto told = std::exchange(m_told, {});
        deleteLater();
        if (told)
            told(kept);
    }

    std::function<void(bool)> m_told;
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace

void WatchCommit(std::shared_ptr<const db::CommitCheck> check, QObject* context, std::function<void(bool kept)> told)
{
    if (!check || !context)
        return;
    new CommitWatcher(std::move(check), context, std::move(told));
}

QString CommitAskedText()
{
    return QStringLiteral("The program asks the database server whether it was saved and tells you as soon as the "
                          "server answers.");
}

}  // namespace ui

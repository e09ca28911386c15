// Server sessions that this process gave up (left by the user, or lost while
// the server may still keep them, with their locks): ended on the server as
// soon as it can be reached, by a thread of their own and before a write of
// the same database begins.
#pragma once

#include "platform/db/ServerSession.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace db {

// The statements that end a session given up and tell whether it is still
// there: a process is known by its id ($1) and the time it started ($2,
// QV_EPOCH_MICROS), so that a later session that took the same id is never
// touched.
extern const char* const kEndSessionSql;
extern const char* const kSessionThereSql;

// Ends a session given up and looks until the server no longer shows it:
// `run(sql)` runs kEndSessionSql, then kSessionThereSql, with the session's
// id and start, and answers the count that the answer holds, nothing when
// no answer came; `pause(ms)` waits between looks. The process goes within
// moments of the word (a stopped one when it runs again): looked at up to
// 20 times, 50 ms apart, no more once `stop` is set. True once it is gone.
bool endSessionSeenGone(const std::function<std::optional<qint64>(const char* sql)>& run,
                        const std::function<void(int ms)>& pause, const std::atomic_bool* stop = nullptr);

// Sessions of this process that were given up (left by the user, or lost
// while the server may still keep them): each is ended on the server as
// soon as the server can be reached, by a thread of its own that tries
// every kAgainMs until the server no longer shows it, and before a write of
// the same database begins (ServerConnection::endGivenUpSessions). The
// server also ends them by itself (the session settings), so none outlives
// waits::kServerSessionEndMs. The thread ends with the program.
class GivenUpSessions {
public:
    static GivenUpSessions& instance();

    struct Session {
        QByteArray key;          // of the server database as the connection names it (sessionKeyOf)
        ServerAddress reach;     // the very server the session reached
        QByteArray pid, started; // its process id and start (QV_EPOCH_MICROS), as text
    };

    // A session of a connection to `address`.
    void add(const ServerAddress& address, const SessionOnServer& session);
    bool any() const { return m_count.load() > 0; }
    // Those of the server database of `key` (sessionKeyOf).
    std::vector<Session> of(const QByteArray& key);
    // The server no longer shows it.
    void gone(const Session& s);
    // Ends the thread: every wait of it looks at the flag within a slice.
    void stop();

private:
    // Tried again this often while some are left; a try waits this long
    // at most for the server.
    static constexpr int kAgainMs = 2000;
    static constexpr int kTryMs = 5000;

    void run();
    // Ends `s` through the sound session `pg`; true once the server no
    // longer shows it (a stopped one goes once it runs again: its end is
    // asked for again on the next try).
    bool endOn(pg_conn* pg, const Session& s);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Session> m_sessions;
    std::atomic<int> m_count{0};
    std::atomic_bool m_stop{false};
    bool m_running = false;
    std::thread m_thread;
};

}  // namespace db

// Server sessions inside the db library: opening one without waiting inside
// libpq (SessionOpening, stepped by the answer probe, waited for through a
// told wait by openSession and with a limit by sessionWithin), a statement
// with a limit of its own on such a session, and what the process keeps of
// its sessions (the key of a server database, the count of broken ones).
#pragma once

#include "platform/db/Server.h"

#include <QByteArray>
#include <QString>

#include <atomic>

#include <libpq-fe.h>

namespace db {

// How many sessions of this process were found broken: a connection that
// opened its session before the latest one opens it again.
extern std::atomic<quint64> g_lostSessions;

// The key of a server database as this process's sessions are kept: one
// server database, one user.
QByteArray sessionKeyOf(const ServerAddress& a);

// A session to `address` (ServerConnection::sessionOptions) being opened
// through libpq's non-blocking start: each step goes on once its socket is
// ready. An open session is non-blocking. The session is closed with the
// object unless taken.
class SessionOpening {
public:
    enum class State { Opening, Open, Failed };
    explicit SessionOpening(const ServerAddress& address);
    ~SessionOpening();
    SessionOpening(const SessionOpening&) = delete;
    SessionOpening& operator=(const SessionOpening&) = delete;

    // Goes on once the socket is ready within `ms` (0: without waiting).
    State step(int ms);
    State state() const { return m_state; }
    // The session, open, failed (its message) or still opening; null when
    // libpq could not even start one.
    pg_conn* pg() const { return m_pg; }
    // Hands the session over to the caller.
    pg_conn* take();

private:
    pg_conn* m_pg = nullptr;
    State m_state = State::Failed;
    PostgresPollingStatusType m_polling = PGRES_POLLING_WRITING;
};

// Opens a session as PQconnectdbParams does, but waits for the server here:
// the wait is told as a statement's is (awaitTold), and given up after
// `timeoutMs` (libpq's connect timeout, which it keeps only in its own wait)
// or when the user leaves it (`*left`). Null with `why` when it was given
// up; a session that failed is handed over for its message.
pg_conn* openSession(const ServerAddress& address, qint64 timeoutMs, QString* why, bool* left);

// A session of its own to `address`, opened within `ms` (never through the
// windows' wait hook: for threads of their own), or null; less once `stop`
// is set.
pg_conn* sessionWithin(const ServerAddress& address, int ms, const std::atomic_bool* stop = nullptr);

// Runs a statement on `pg` (open, not blocking) and returns its last result,
// or null when no answer came within `ms` or `stop` was set meanwhile.
pg_result* execWithin(pg_conn* pg, const char* sql, int count, const char* const* values, int ms,
                      const std::atomic_bool* stop = nullptr);

}  // namespace db

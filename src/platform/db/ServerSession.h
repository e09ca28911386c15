// Server sessions inside the db library: opening one without waiting inside
// libpq (SessionOpening, stepped by the answer probe, waited for through a
// told wait by openSession and with a limit by sessionWithin; at most one
// attempt a second while the server refuses sessions), a statement
// with a limit of its own on such a session, and what the process keeps of
// its sessions (the key of a server database, the count of broken ones).
#pragma once

#include "platform/db/Server.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <utility>

#include <libpq-fe.h>

namespace db {

// A time of the server (a timestamptz column or expression) as a whole
// number of microseconds since the epoch: the same text on every session,
// whatever its DateStyle, TimeZone or zone abbreviations, so a session is
// told by its start exactly and a later session compares it as a number.
// The server's own function and operator are named: the expression is the
// same on any session's path.
#define QV_EPOCH_MICROS(t) "CAST(pg_catalog.round(EXTRACT(epoch FROM " t ") OPERATOR(pg_catalog.*) 1000000) AS pg_catalog.int8)"

// A session as a later look at its server knows it: the very server it
// reached (the host, the address and the port that libpq used), that
// server's identity (its system identifier and its start), and the
// session's process id and start, read when the session opened.
struct SessionOnServer {
    ServerAddress reach;
    QByteArray systemId;     // empty: the server did not tell it
    qint64 serverStart = 0;  // pg_postmaster_start_time(), QV_EPOCH_MICROS
    int pid = 0;
    qint64 started = 0;      // backend_start, QV_EPOCH_MICROS; 0: not known
    qint64 role = 0;         // the oid of the role it logged in as, which its commit marks carry
};

// The address that reaches the very server `pg` (open) reached: its host,
// the IP address it reached over TCP and its port, the rest as `address`.
ServerAddress reachedAddress(pg_conn* pg, const ServerAddress& address);

// How many sessions of this process were found broken: a connection that
// opened its session before the latest one opens it again.
extern std::atomic<quint64> g_lostSessions;

// The key of a server database as this process's sessions are kept: one
// server database, one user.
QByteArray sessionKeyOf(const ServerAddress& a);

// The key under which attempts to open a session of `a` take their turns
// (SessionOpening): the server they land on, the port, the database and the
// user. That server is the address libpq is told to use (hostaddr) or the
// host as named until a session of `a` has opened, and from then on the
// address that session reached over TCP, or the socket's folder: so a
// window's attempt (the address as the installation names it: a host name,
// an address, a socket's folder or the default socket) and a thread's (the
// address its connection's session reached, reachedAddress) share one key.
QByteArray attemptKeyOf(const ServerAddress& a);

// While a server database refuses new sessions (its settings, the server at
// its limit of sessions, starting up or down), the process tries to open
// one at most this often: an attempt that the server refused holds back
// the next attempt to the same server database, of any connection or
// thread, until this long after its own start.
constexpr int kRefusedAgainMs = 1000;

// The settings by which the server watches a session's workstation and ends
// the session once the workstation is gone (waits::kServerSessionEndMs): its
// own keepalive probes, tcp_user_timeout (servers 12 and later) and, while a
// statement is at work, a look at its client (14 and later), for a server of
// `serverVersion` (PQserverVersion). Every session of the program carries
// them, its own ones beside a connection's too: without them the server
// keeps a session of a workstation cut off while it was idle for as long as
// the system's keepalive time (two hours by default).
QList<std::pair<QByteArray, QByteArray>> workstationWatchSettings(int serverVersion);
// The same settings as one statement (set_config), for a session of its own.
QByteArray workstationWatchStatement(int serverVersion);

// A session to `address` (ServerConnection::sessionOptions) being opened
// through libpq's non-blocking start: each step goes on once its socket is
// ready. The attempt begins at once, or while the server database refuses
// sessions once its turn has come (kRefusedAgainMs): until then the session
// is Opening, and a step waits for the turn. An open session is
// non-blocking. The session is closed with the object unless taken.
class SessionOpening {
public:
    enum class State { Opening, Open, Failed };
    // `background`: a thread's own attempt (sessionWithin), which never
    // begins beside another attempt of the same server database; the
    // windows' attempts never begin beside a background one. So the first
    // refusal of a database is met by one attempt, and the turns after it
    // hold for every attempt.
    explicit SessionOpening(const ServerAddress& address, bool background = false);
    ~SessionOpening();
    SessionOpening(const SessionOpening&) = delete;
    SessionOpening& operator=(const SessionOpening&) = delete;

    // Goes on once the socket (before the attempt: its turn) is ready
    // within `ms` (0: without waiting).
    State step(int ms);
    State state() const { return m_state; }
    // How long the server database had refused this process's sessions
    // when this attempt was made (0: it did not).
    qint64 refusingForMs() const { return m_refusingForMs; }
    // The session, open, failed (its message) or still opening; null when
    // the attempt has not begun or libpq could not even start one.
    pg_conn* pg() const { return m_pg; }
    // Hands the session over to the caller.
    pg_conn* take();

private:
    // Begins the attempt when its turn has come; how long until it comes.
    qint64 beginInTurn();
    // The attempt failed: the next one waits for its turn.
    void failed();
    // The attempt is over (open, failed or abandoned).
    void landed();

    ServerAddress m_address;
    QByteArray m_key;
    bool m_background = false;
    bool m_begun = false;
    bool m_inFlight = false;
    QDeadlineTimer m_turnAfter;   // a second after the attempt began
    qint64 m_refusingForMs = 0;
    pg_conn* m_pg = nullptr;
    State m_state = State::Opening;
    PostgresPollingStatusType m_polling = PGRES_POLLING_WRITING;
};

// Opens a session as PQconnectdbParams does, but waits for the server here:
// the wait is told as a statement's is (awaitTold), and given up after
// `timeoutMs` (libpq's connect timeout, which it keeps only in its own wait)
// or when the user leaves it (`*left`). Null with `why` when it was given
// up; a session that failed is handed over for its message.
pg_conn* openSession(const ServerAddress& address, qint64 timeoutMs, QString* why, bool* left);

// A session of its own to `address`, opened within `ms` (never through the
// windows' wait hook: for threads of their own) with the server's watch over
// its workstation set (workstationWatchSettings), or null; less once `stop`
// is set.
pg_conn* sessionWithin(const ServerAddress& address, int ms, const std::atomic_bool* stop = nullptr);

// Runs a statement on `pg` (open, not blocking) and returns its last result,
// or null when no answer came within `ms` or `stop` was set meanwhile.
pg_result* execWithin(pg_conn* pg, const char* sql, int count, const char* const* values, int ms,
                      const std::atomic_bool* stop = nullptr);

}  // namespace db

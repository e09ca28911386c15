// The idle-session pool: server sessions of connections that closed, kept
// open for a while for the next connection to the same server database.
#pragma once

#include "platform/db/ServerSession.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>

#include <mutex>
#include <vector>

namespace db {

// The statements a session keeps prepared from one connection to the next
// (the same connection's opening, the savepoints that guard a statement):
// their names by their text.
struct KeptStatements {
    QHash<QByteArray, QByteArray> byText;
};

// Sessions of connections that closed, kept open for the next connection to
// the same database: starting a server session costs the server tens of
// milliseconds of work, and windows, reports and checks open and close
// connections all day. A session given back has its reset (settings,
// cursors, temporary tables, session locks, and the prepared statements
// its connection does not keep: ServerConnection's) sent at once and read
// when it is taken again; one that broke meanwhile is closed and a new one
// opened. A few are kept a database, none for long.
class IdleSessions {
public:
    static IdleSessions& instance();

    static QByteArray keyOf(const ServerAddress& a) { return sessionKeyOf(a); }

    // Keeps a session whose connection closed, when it is fit to be used
    // again, sending `reset`; otherwise (or beyond the limits) a session is closed.
    void give(const QByteArray& key, pg_conn* pg, const QByteArray& reset, KeptStatements kept);
    // A session to the database of `key` whose reset went through, with the
    // statements it keeps prepared, or null.
    pg_conn* take(const QByteArray& key, const ServerAddress& address, KeptStatements* kept);
    // Closes the idle sessions to `database` (all of them when empty); how many.
    int closeIdle(const QString& database);

private:
    // Few and not for long: every session kept counts against the server's
    // limit of sessions for all the workstations.
    static constexpr qint64 kIdleMs = 60 * 1000;
    static constexpr int kPerDatabase = 4;
    static constexpr size_t kAll = 8;

    struct Idle {
        QByteArray key;
        pg_conn* pg;
        QDeadlineTimer closeBy;
        quint64 generation;   // sessions found broken in the process when it was given back
        KeptStatements kept;
    };

    // Reads the reset sent when the session was given back, then asks the
    // server once more: a session ended while kept can have answered the
    // reset before it was ended.
    static bool resetDone(pg_conn* pg, const ServerAddress& address);
    // Takes out the sessions due to close, and those kept since before a
    // session of the process was found broken (the server may have
    // restarted), into `close`.
    void expire(std::vector<pg_conn*>& close);

    std::mutex m_mutex;
    std::vector<Idle> m_idle;   // oldest first
};

}  // namespace db

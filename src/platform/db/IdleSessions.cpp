// The idle-session pool of the server back end.
#include "platform/db/IdleSessions.h"

#include "platform/db/ServerWait.h"

#include <iterator>

namespace db {

IdleSessions& IdleSessions::instance()
{
    // Never destroyed: connections held by static objects close after
    // the end of main; the sessions left are closed with the process.
    static IdleSessions* pool = new IdleSessions;
    return *pool;
}

// Owns `pg` from here on: it is either closed or put in the pool. The reset is only sent, so a
// closing connection does not wait for its answer; take() reads that through resetDone().
void IdleSessions::give(const QByteArray& key, pg_conn* pg, const QByteArray& reset, KeptStatements kept)
{
    if (PQstatus(pg) != CONNECTION_OK || PQtransactionStatus(pg) != PQTRANS_IDLE
        || PQpipelineStatus(pg) != PQ_PIPELINE_OFF || !PQsendQuery(pg, reset.constData())) {
        PQfinish(pg);
        return;
    }
    // Filled under the mutex but closed after it is released, so that no other thread waits while
    // sessions are closed.
    std::vector<pg_conn*> close;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_idle.push_back({key, pg, QDeadlineTimer(kIdleMs), g_lostSessions.load(), std::move(kept)});
        int same = 0;
        // Walks from the newest: with five sessions of one key, the fifth one met is the oldest
        // and gets a deadline already past, which expire() below acts on.
        for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
            if (it->key == key && ++same > kPerDatabase)
                it->closeBy = QDeadlineTimer(0);   // the oldest beyond the limit go
        // Adding to `i` rather than subtracting from the unsigned size keeps a short list from
        // wrapping round: 3 sessions mark none, 9 mark only the first.
        for (size_t i = 0; i + kAll < m_idle.size(); ++i)
            m_idle[i].closeBy = QDeadlineTimer(0);   // the oldest beyond the whole limit go
        expire(close);
    }
    for (pg_conn* c : close)
        PQfinish(c);
}

pg_conn* IdleSessions::take(const QByteArray& key, const ServerAddress& address, KeptStatements* kept)
{
    // Each turn removes one session from the pool, so the loop ends with a usable one or with no
    // match left. The wait for the server runs outside the mutex.
    for (;;) {
        pg_conn* pg = nullptr;
        std::vector<pg_conn*> close;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            expire(close);
            for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it)
                if (it->key == key) {
                    pg = it->pg;
                    *kept = std::move(it->kept);
                    // A reverse iterator's base() is one place past its element, so the next one's
                    // base() is the element itself.
                    m_idle.erase(std::next(it).base());
                    break;
                }
        }
        for (pg_conn* c : close)
            PQfinish(c);
        if (!pg)
            return nullptr;
        if (resetDone(pg, address))
            return pg;
        PQfinish(pg);
    }
}

int IdleSessions::closeIdle(const QString& database)
{
    const QByteArray name = database.toUtf8();
    std::vector<pg_conn*> close;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (Idle& i : m_idle)
            if (name.isEmpty() || name == PQdb(i.pg))
                i.closeBy = QDeadlineTimer(0);
        expire(close);
    }
    for (pg_conn* c : close)
        PQfinish(c);
    return int(close.size());
}

bool IdleSessions::resetDone(pg_conn* pg, const ServerAddress& address)
{
    // Each answer waited for as a statement's is (a session whose
    // server stopped answering is not taken).
    auto results = [&](ExecStatusType want) {
        bool ok = true;
        // Reads on to the null result even after a failure, as libpq takes no new query before
        // that.
        for (;;) {
            if (!awaitReady(pg, address, false, QByteArray()).answered)
                return false;
            pg_result* res = PQgetResult(pg);
            if (!res)
                return ok;
            // (The reset's unlock answers with a row.)
            ok = ok && (PQresultStatus(res) == want || (want == PGRES_COMMAND_OK && PQresultStatus(res) == PGRES_TUPLES_OK));
            PQclear(res);
        }
    };
    if (!results(PGRES_COMMAND_OK) || PQstatus(pg) != CONNECTION_OK)
        return false;
    const bool ok = PQsendQuery(pg, "") && results(PGRES_EMPTY_QUERY);
    return ok && PQstatus(pg) == CONNECTION_OK && PQtransactionStatus(pg) == PQTRANS_IDLE;
}

// The caller holds m_mutex and closes what lands in `close`. The order of the sessions left is
// unchanged, which give() relies on for its limits.
void IdleSessions::expire(std::vector<pg_conn*>& close)
{
    const quint64 lost = g_lostSessions.load();
    std::vector<Idle> kept;
    kept.reserve(m_idle.size());
    for (Idle& i : m_idle) {
        // A session kept at a count of 3 goes as soon as the count is 4, whatever its deadline.
        if (i.closeBy.hasExpired() || i.generation != lost)
            close.push_back(i.pg);
        else
            kept.push_back(i);
    }
    m_idle.swap(kept);
}

void closeIdleSessions(const QString& database) { IdleSessions::instance().closeIdle(database); }

}  // namespace db

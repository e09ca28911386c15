// The server's commit check: the commit's mark and its session looked up
// in a session of its own.
#include "platform/db/ServerCommitCheck.h"

#include "platform/db/ServerSession.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace db {

ServerCommitCheck::ServerCommitCheck(ServerAddress address, int pid, QByteArray started, qint64 mark)
    : m_address(std::move(address)), m_pid(QByteArray::number(pid)), m_started(std::move(started)),
      m_mark(QByteArray::number(mark))
{
}

CommitCheck::Outcome ServerCommitCheck::ask(int ms, const std::atomic_bool* stop) const
{
    QDeadlineTimer until(ms);
    pg_conn* pg = sessionWithin(m_address, ms, stop);
    if (!pg)
        return Outcome::NotKnownYet;
    const char* values[] = {m_pid.constData(), m_started.constData()};
    auto run = [&](const char* sql) {
        return execWithin(pg, sql, 2, values, int(std::max<qint64>(until.remainingTime(), 1)), stop);
    };
    // First whether the session is still in a transaction; then, in a
    // statement of its own (a later snapshot), the mark: a transaction over
    // before the first answer is seen whole by the second.
    pg_result* res = run("SELECT state FROM pg_stat_activity "
                         "WHERE pid = CAST($1 AS INTEGER) AND backend_start = CAST($2 AS TIMESTAMPTZ)");
    Outcome out = Outcome::NotKnownYet;
    if (PQresultStatus(res) == PGRES_TUPLES_OK) {
        const bool over = PQntuples(res) == 0 || qstrcmp(PQgetvalue(res, 0, 0), "idle") == 0;
        PQclear(res);
        res = run("SELECT CAST(mark AS TEXT) FROM public.qv_commit_marks "
                  "WHERE pid = CAST($1 AS INTEGER) AND started = CAST($2 AS TIMESTAMPTZ)");
        if (PQresultStatus(res) == PGRES_TUPLES_OK) {
            const bool marked = PQntuples(res) == 1 && m_mark == PQgetvalue(res, 0, 0);
            out = marked ? Outcome::Kept : over ? Outcome::NotKept : Outcome::NotKnownYet;
        }
    }
    PQclear(res);
    PQfinish(pg);
    return out;
}

}  // namespace db

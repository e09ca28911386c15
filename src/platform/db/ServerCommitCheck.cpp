// The server's commit check: a transaction's status asked in a session of
// its own.
#include "platform/db/ServerCommitCheck.h"

#include "platform/db/ServerSession.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace db {

ServerCommitCheck::ServerCommitCheck(ServerAddress address, QByteArray transactionId)
    : m_address(std::move(address)), m_transactionId(std::move(transactionId))
{
}

CommitCheck::Outcome ServerCommitCheck::ask(int ms, const std::atomic_bool* stop) const
{
    QDeadlineTimer until(ms);
    pg_conn* pg = sessionWithin(m_address, ms, stop);
    if (!pg)
        return Outcome::NotKnownYet;
    const char* values[] = {m_transactionId.constData()};
    pg_result* res = execWithin(pg, "SELECT txid_status(CAST($1 AS BIGINT))", 1, values,
                                int(std::max<qint64>(until.remainingTime(), 1)), stop);
    Outcome out = Outcome::NotKnownYet;
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 && !PQgetisnull(res, 0, 0)) {
        const QByteArray status(PQgetvalue(res, 0, 0));
        out = status == "committed" ? Outcome::Kept : status == "aborted" ? Outcome::NotKept : Outcome::NotKnownYet;
    }
    PQclear(res);
    PQfinish(pg);
    return out;
}

}  // namespace db

// The server's commit check: the commit's mark and its session looked up
// in a session of its own, on the server the commit went to.
#include "platform/db/ServerCommitCheck.h"

#include "platform/db/Server.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace db {

QString commitMarksTableSql(const QString& schema)
{
    const QString table = quoteIdentifier(schema) + QStringLiteral(".qv_commit_marks");
    return QStringLiteral("CREATE TABLE %1 (pid integer NOT NULL, started bigint NOT NULL, mark bigint NOT NULL, "
                          "at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (pid, started)); "
                          "GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO PUBLIC")
        .arg(table);
}

ServerCommitCheck::ServerCommitCheck(SessionOnServer session, const QString& schema, qint64 mark)
    : m_session(std::move(session)), m_pid(QByteArray::number(m_session.pid)),
      m_started(QByteArray::number(m_session.started)), m_mark(QByteArray::number(mark)),
      // The server's identity as the session read it when it opened (a
      // server that did not let it read its system identifier: its start
      // alone), and the session's row.
      m_sessionSql(QStringLiteral("SELECT %1, " QV_EPOCH_MICROS("pg_postmaster_start_time()") ", pg_is_in_recovery(), "
                                  "a.pid IS NOT NULL, a.state, " QV_EPOCH_MICROS("a.backend_start") " "
                                  "FROM %2 LEFT JOIN pg_stat_activity a ON a.pid = CAST($1 AS INTEGER)")
                       .arg(m_session.systemId.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("CAST(s.system_identifier AS TEXT)"),
                            m_session.systemId.isEmpty() ? QStringLiteral("(SELECT 1) s") : QStringLiteral("pg_control_system() s"))
                       .toUtf8()),
      m_marksSql(QStringLiteral("SELECT CAST(mark AS TEXT) FROM %1.qv_commit_marks "
                                "WHERE pid = CAST($1 AS INTEGER) AND started = CAST($2 AS BIGINT)")
                     .arg(quoteIdentifier(schema))
                     .toUtf8())
{
}

CommitCheck::Outcome ServerCommitCheck::ask(int ms, const std::atomic_bool* stop) const
{
    if (m_session.started == 0)
        return Outcome::NotKnownYet;
    QDeadlineTimer until(ms);
    pg_conn* pg = sessionWithin(m_session.reach, ms, stop);
    if (!pg)
        return Outcome::NotKnownYet;
    const char* values[] = {m_pid.constData(), m_started.constData()};
    auto run = [&](const char* sql, int count) {
        return execWithin(pg, sql, count, values, int(std::max<qint64>(until.remainingTime(), 1)), stop);
    };
    // First the server (the one the session was on, in the same run) and
    // the session on it; then, in a statement of its own (a later
    // snapshot), the mark: a transaction over before the first answer is
    // seen whole by the second.
    pg_result* res = run(m_sessionSql.constData(), 1);
    Outcome out = Outcome::NotKnownYet;
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1) {
        auto text = [&](int column) { return QByteArray(PQgetvalue(res, 0, column)); };
        const qint64 serverStart = text(1).toLongLong();
        const bool sameServer = text(0) == m_session.systemId && text(2) == "f";
        // Asked: the server the session was on, in that run or a later one
        // (not another server, a standby, or an earlier run). Over: the
        // server restarted since, the session is gone, another one took its
        // id, or it sits idle. Held: it is still inside its transaction.
        // Neither: nothing is known of it (a row of another role's, a server
        // that does not track its sessions' state).
        const bool asked = sameServer && serverStart >= m_session.serverStart;
        bool over = false, held = false;
        if (asked && (serverStart > m_session.serverStart || text(3) == "f")) {
            over = true;
        } else if (asked && !PQgetisnull(res, 0, 5)) {
            const bool same = text(5).toLongLong() == m_session.started;
            over = !same || text(4) == "idle";
            held = same && !over && !PQgetisnull(res, 0, 4) && text(4) != "disabled";
        }
        PQclear(res);
        res = nullptr;
        if (asked) {
            res = run(m_marksSql.constData(), 2);
            if (PQresultStatus(res) == PGRES_TUPLES_OK) {
                const bool marked = PQntuples(res) == 1 && m_mark == PQgetvalue(res, 0, 0);
                out = marked ? Outcome::Kept : over ? Outcome::NotKept : held ? Outcome::StillHeld : Outcome::NotKnownYet;
            }
        }
    }
    PQclear(res);
    PQfinish(pg);
    return out;
}

}  // namespace db

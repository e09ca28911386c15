// The server's commit check: the commit's mark and its session looked up
// in a session of its own, on the server the commit went to.
#include "platform/db/ServerCommitCheck.h"

#include "platform/db/Server.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace db {

namespace {

// `text` as a literal of a statement.
QString literal(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

}  // namespace

QString commitMarksSql(const QString& schema)
{
    const QString s = quoteIdentifier(schema), table = s + QStringLiteral(".qv_commit_marks"), name = literal(table);
    // Whether the role that logged in may write any table of the schema but
    // the marks: a role that may only read the company writes no mark and
    // cleans none.
    const QString writes = QStringLiteral(
        "EXISTS (SELECT 1 FROM pg_class c WHERE c.relnamespace = (SELECT relnamespace FROM pg_class WHERE oid = %1::regclass) "
        "AND c.relkind IN ('r', 'p') AND c.relname <> 'qv_commit_marks' "
        "AND has_table_privilege(session_user, c.oid, 'INSERT, UPDATE, DELETE'))")
                               .arg(name);
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS %1 (pid integer NOT NULL, started bigint NOT NULL, mark bigint NOT NULL, "
               "at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (pid, started)); "
               // Nobody but the owner writes the table itself (nor locks it
               // against a save, nor puts a trigger on it): every other
               // right is taken back from every role, and reading given.
               "DO $d$ DECLARE r record; BEGIN "
               "FOR r IN SELECT DISTINCT a.grantee FROM pg_class c, aclexplode(c.relacl) a "
               "WHERE c.oid = %2::regclass AND a.grantee <> c.relowner AND a.privilege_type <> 'SELECT' LOOP "
               "EXECUTE format('REVOKE ALL ON %3 FROM %s', CASE WHEN r.grantee = 0 THEN 'PUBLIC' "
               "ELSE quote_ident(pg_get_userbyid(r.grantee)) END); "
               "END LOOP; END $d$; "
               "GRANT SELECT ON %1 TO PUBLIC; "
               // A session's mark, in its own row only: its process id is
               // the server's, and a new row's start must be the session's
               // where the owner may see it.
               "CREATE OR REPLACE FUNCTION %4.qv_commit_mark(bigint, bigint) RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ "
               "DECLARE seen bigint; BEGIN "
               "UPDATE %1 m SET mark = $2, at = clock_timestamp() WHERE m.pid = pg_backend_pid() AND m.started = $1; "
               "IF FOUND THEN RETURN; END IF; "
               "IF NOT %5 THEN RAISE EXCEPTION 'permission denied to mark a commit in %', %6 USING ERRCODE = '42501'; END IF; "
               "SELECT " QV_EPOCH_MICROS("a.backend_start") " INTO seen FROM pg_stat_activity a WHERE a.pid = pg_backend_pid(); "
               "IF seen <> $1 THEN "
               "RAISE EXCEPTION 'a commit mark names another session' USING ERRCODE = '22023'; END IF; "
               "INSERT INTO %1 (pid, started, mark, at) VALUES (pg_backend_pid(), $1, $2, clock_timestamp()) "
               "ON CONFLICT (pid, started) DO UPDATE SET mark = EXCLUDED.mark, at = EXCLUDED.at; "
               "END $f$; "
               // The rows of sessions gone for a day.
               "CREATE OR REPLACE FUNCTION %4.qv_commit_marks_clean() RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ BEGIN "
               "IF %5 THEN DELETE FROM %1 m WHERE m.at < clock_timestamp() - interval '1 day' "
               "AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = m.pid); END IF; "
               "END $f$; "
               "GRANT EXECUTE ON FUNCTION %4.qv_commit_mark(bigint, bigint), %4.qv_commit_marks_clean() TO PUBLIC")
        .arg(table, name, QString(table).replace(QLatin1Char('%'), QStringLiteral("%%")).replace(QLatin1Char('\''), QStringLiteral("''")),
             s, writes, literal(schema));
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

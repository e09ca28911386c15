// The server's commit check: the commit's mark and its session looked up
// in a session of its own, on the server the commit went to.
#include "platform/db/ServerCommitCheck.h"

#include "platform/db/Server.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace db {

QString commitMarksSql(const QString& schema)
{
    const QString s = quoteIdentifier(schema), table = s + QStringLiteral(".qv_commit_marks"), name = quoteLiteral(table);
    // Whether the role that logged in may write any table of the schema but
    // the marks (a whole table's right or a column's): a role that may only
    // read the company writes no mark and cleans none.
    const QString writes = QStringLiteral(
        "EXISTS (SELECT 1 FROM pg_class c WHERE c.relnamespace = %1::regnamespace "
        "AND c.relkind IN ('r', 'p') AND c.relname <> 'qv_commit_marks' "
        "AND (has_table_privilege(session_user, c.oid, 'INSERT, UPDATE, DELETE') "
        "OR has_any_column_privilege(session_user, c.oid, 'INSERT, UPDATE')))")
                               .arg(quoteLiteral(s));
    // Code or rights on the table that are not its owner's: a trigger, a
    // rule or row security would run in the owner's rights inside the
    // functions below, and another role's right to write it would let that
    // role forge or remove a mark. Asked with the table locked against a
    // trigger being added meanwhile. (A column's right, which only a grant
    // naming this table's columns gives, is found when the marks are
    // looked at, kMarksReadySql.)
    const QString foreign = QStringLiteral(
        "(SELECT c.relhasrules OR c.relrowsecurity "
        "OR (c.relhastriggers AND EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal)) "
        "OR EXISTS (SELECT 1 FROM aclexplode(c.relacl) a WHERE a.grantee <> c.relowner AND a.privilege_type <> 'SELECT') "
        "FROM pg_class c WHERE c.oid = %1::regclass)")
                                .arg(name);
    // `table` inside a format() string.
    const QString inFormat = QString(table).replace(QLatin1Char('%'), QStringLiteral("%%")).replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral(
               // Everything below is made by, and owned by, the schema's
               // owner, whoever the session is (a superuser's included): the
               // program trusts no marks of another owner.
               "DO $d$ BEGIN EXECUTE format('SET LOCAL ROLE %I', "
               "(SELECT pg_get_userbyid(n.nspowner) FROM pg_namespace n WHERE n.nspname = %6)); END $d$; "
               // Functions of the marks' names, and a table of theirs, that
               // another role made (one that may create in the schema, before
               // the marks were there) are removed: the program's sessions
               // would run that role's code.
               "DO $d$ DECLARE r record; BEGIN "
               "FOR r IN SELECT p.oid FROM pg_proc p WHERE p.pronamespace = %8::regnamespace "
               "AND p.proname IN ('qv_commit_mark', 'qv_commit_marks_clean') AND p.proowner <> (SELECT o.oid FROM pg_roles o WHERE o.rolname = current_user) LOOP "
               "EXECUTE format('DROP ROUTINE %s', r.oid::regprocedure); END LOOP; "
               "FOR r IN SELECT c.relkind FROM pg_class c WHERE c.relnamespace = %8::regnamespace "
               "AND c.relname = 'qv_commit_marks' AND (c.relowner <> (SELECT o.oid FROM pg_roles o WHERE o.rolname = current_user) OR c.relkind <> 'r') LOOP "
               "EXECUTE format('DROP %s %3 CASCADE', CASE r.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' "
               "WHEN 'f' THEN 'FOREIGN TABLE' WHEN 'S' THEN 'SEQUENCE' WHEN 'i' THEN 'INDEX' WHEN 'I' THEN 'INDEX' "
               "WHEN 'c' THEN 'TYPE' ELSE 'TABLE' END); END LOOP; END $d$; "
               // One row a session and role that saved: the session's process
               // id and start, the role that wrote it (the login), the mark of
               // its last commit. An older table (keyed by the session alone,
               // without the role) gets the role's column; its rows keep none.
               "CREATE TABLE IF NOT EXISTS %1 (pid integer NOT NULL, started bigint NOT NULL, mark bigint NOT NULL, "
               "at timestamptz NOT NULL DEFAULT now(), writer oid); "
               "ALTER TABLE %1 ADD COLUMN IF NOT EXISTS writer oid; "
               "ALTER TABLE %1 DROP CONSTRAINT IF EXISTS qv_commit_marks_pkey; "
               "CREATE UNIQUE INDEX IF NOT EXISTS qv_commit_marks_session ON %1 (pid, started, writer); "
               // Nothing runs on the table but the owner's own statements: its
               // triggers, rules and row security go.
               "DO $d$ DECLARE r record; BEGIN "
               "FOR r IN SELECT t.tgname FROM pg_trigger t WHERE t.tgrelid = %2::regclass AND NOT t.tgisinternal LOOP "
               "EXECUTE format('DROP TRIGGER %I ON %3', r.tgname); END LOOP; "
               "FOR r IN SELECT w.rulename FROM pg_rewrite w WHERE w.ev_class = %2::regclass LOOP "
               "EXECUTE format('DROP RULE %I ON %3', r.rulename); END LOOP; "
               "FOR r IN SELECT p.polname FROM pg_policy p WHERE p.polrelid = %2::regclass LOOP "
               "EXECUTE format('DROP POLICY %I ON %3', r.polname); END LOOP; "
               "EXECUTE format('ALTER TABLE %3 NO FORCE ROW LEVEL SECURITY, DISABLE ROW LEVEL SECURITY'); "
               // Nobody but the owner writes the table itself (nor locks it
               // against a save, nor puts a trigger on it): every other right,
               // of the table or of a column, is taken back from every role,
               // and reading given.
               "FOR r IN SELECT DISTINCT a.grantee FROM pg_class c, aclexplode(c.relacl) a "
               "WHERE c.oid = %2::regclass AND a.grantee <> c.relowner AND a.privilege_type <> 'SELECT' "
               "UNION SELECT a.grantee FROM pg_attribute t, pg_class c, aclexplode(t.attacl) a WHERE t.attrelid = %2::regclass "
               "AND c.oid = t.attrelid AND a.grantee <> c.relowner LOOP "
               "EXECUTE format('REVOKE ALL ON %3 FROM %s', CASE WHEN r.grantee = 0 THEN 'PUBLIC' "
               "ELSE quote_ident(pg_get_userbyid(r.grantee)) END); "
               "END LOOP; END $d$; "
               "GRANT SELECT ON %1 TO PUBLIC; "
               // A session's mark, in the row of its own process id and role
               // only (both the server's, not the caller's word), for a role
               // that may write the company, and never while code or rights
               // of another role are on the table. The start given must be
               // the session's where the owner may see it; where it may not
               // (another role's session), a wrong start can only make a row
               // that no check of another session or role reads.
               "CREATE OR REPLACE FUNCTION %4.qv_commit_mark(bigint, bigint) RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ "
               // (bool: the layer reads "boolean" in a script as a file's column type.)
               "DECLARE seen bigint; who oid; bad bool; BEGIN "
               "IF NOT %5 THEN RAISE EXCEPTION 'permission denied for schema %', %6 USING ERRCODE = '42501'; END IF; "
               "LOCK TABLE %1 IN ROW EXCLUSIVE MODE; "
               // The session's own entry gives its role (the login, which
               // the server fills in for every session) and its start (null
               // where the owner may not see another role's session).
               "SELECT %7, a.usesysid, " QV_EPOCH_MICROS("a.backend_start") " INTO bad, who, seen "
               "FROM pg_stat_get_activity(pg_backend_pid()) a; "
               "IF bad THEN RAISE EXCEPTION 'the commit marks of % carry code or rights of another role', %6 "
               "USING ERRCODE = '55000'; END IF; "
               "IF who IS NULL THEN RAISE EXCEPTION 'a commit mark without its role' USING ERRCODE = '55000'; END IF; "
               "IF seen <> $1 THEN "
               "RAISE EXCEPTION 'a commit mark names another session' USING ERRCODE = '22023'; END IF; "
               "INSERT INTO %1 (pid, started, writer, mark, at) VALUES (pg_backend_pid(), $1, who, $2, clock_timestamp()) "
               "ON CONFLICT (pid, started, writer) DO UPDATE SET mark = EXCLUDED.mark, at = EXCLUDED.at; "
               "END $f$; "
               // The rows of sessions gone for a day.
               "CREATE OR REPLACE FUNCTION %4.qv_commit_marks_clean() RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ BEGIN "
               "IF NOT %5 THEN RETURN; END IF; "
               "LOCK TABLE %1 IN ROW EXCLUSIVE MODE; "
               "IF %7 THEN RETURN; END IF; "
               "DELETE FROM %1 m WHERE m.at < clock_timestamp() - interval '1 day' "
               "AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = m.pid); "
               "END $f$; "
               "GRANT EXECUTE ON FUNCTION %4.qv_commit_mark(bigint, bigint), %4.qv_commit_marks_clean() TO PUBLIC; "
               "RESET ROLE")
        .arg(table, name, inFormat, s, writes, quoteLiteral(schema), foreign, quoteLiteral(s));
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
      m_role(QByteArray::number(m_session.role)),
      // The row of the session and of its role: one that another role wrote
      // under the same process id and start tells nothing of this commit.
      m_marksSql(QStringLiteral("SELECT CAST(mark AS TEXT) FROM %1.qv_commit_marks "
                                "WHERE pid = CAST($1 AS INTEGER) AND started = CAST($2 AS BIGINT) AND writer = CAST($3 AS OID)")
                     .arg(quoteIdentifier(schema))
                     .toUtf8())
{
}

CommitCheck::Outcome ServerCommitCheck::ask(int ms, const std::atomic_bool* stop) const
{
    if (m_session.started == 0 || m_session.role == 0)
        return Outcome::NotKnownYet;
    QDeadlineTimer until(ms);
    pg_conn* pg = sessionWithin(m_session.reach, ms, stop);
    if (!pg)
        return Outcome::NotKnownYet;
    const char* values[] = {m_pid.constData(), m_started.constData(), m_role.constData()};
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
            res = run(m_marksSql.constData(), 3);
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

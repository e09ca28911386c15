// The server's commit check: the commit's mark and its session looked up
// in a session of its own, on the server the commit went to.
#include "platform/db/ServerCommitCheck.h"

#include "platform/db/SchemaPath.h"
#include "platform/db/Server.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <mutex>
#include <utility>

namespace db {

const QString kMarksSchema = QStringLiteral("qv_marks");

namespace {

// The table's columns: name and type (as pg_type's oid).
constexpr const char* kMarksForm =
    "(a.attname = 'nsp' AND a.atttypid = CAST(26 AS pg_catalog.oid)) OR (a.attname = 'pid' AND a.atttypid = CAST(23 AS pg_catalog.oid)) "
    "OR (a.attname = 'started' AND a.atttypid = CAST(20 AS pg_catalog.oid)) "
    "OR (a.attname = 'writer' AND a.atttypid = CAST(26 AS pg_catalog.oid)) "
    "OR (a.attname = 'mark' AND a.atttypid = CAST(20 AS pg_catalog.oid)) "
    "OR (a.attname = 'at' AND a.atttypid = CAST(1184 AS pg_catalog.oid))";

// Whether the table `c` (a pg_class row) is of the marks' form: its six
// columns, and a unique index of the session's key (schema, process id,
// start, role) alone, which a mark's ON CONFLICT names.
QString formSql(const QString& c)
{
    return QStringLiteral(
               "(%1.relkind = 'r' AND (SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = %1.oid "
               "AND a.attnum > 0 AND NOT a.attisdropped AND (%2)) = 6 "
               "AND EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = %1.oid AND i.indisunique AND i.indisvalid "
               "AND i.indimmediate AND i.indpred IS NULL AND i.indexprs IS NULL AND i.indnatts = 4 AND i.indnkeyatts = 4 "
               "AND (SELECT pg_catalog.count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = %1.oid "
               "AND a.attnum = ANY (CAST(i.indkey AS pg_catalog.int2[])) "
               "AND a.attname IN ('nsp', 'pid', 'started', 'writer')) = 4))")
        .arg(c, QLatin1String(kMarksForm));
}

// Code or another role's right on the table `c`: a trigger, a rule or row
// security would run inside the mark's function in its owner's rights,
// and another role's right to write the table (or a column of it) would
// let that role forge or remove a mark.
// (`columns`: a column's right too, which costs a read of the table's
// columns.)
QString foreignOnTableSql(const QString& c, bool columns = true)
{
    return QStringLiteral(
               "(%1.relhasrules OR %1.relrowsecurity OR %1.relforcerowsecurity "
               "OR (%1.relhastriggers AND EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = %1.oid AND NOT t.tgisinternal)) "
               "OR EXISTS (SELECT 1 FROM pg_catalog.aclexplode(%1.relacl) a WHERE a.grantee <> %1.relowner AND a.privilege_type <> 'SELECT')%2)")
        .arg(c, columns ? QStringLiteral(" OR EXISTS (SELECT 1 FROM pg_catalog.pg_attribute t, pg_catalog.aclexplode(t.attacl) a "
                                         "WHERE t.attrelid = %1.oid AND a.grantee <> %1.relowner)")
                              .arg(c)
                        : QString());
}

}  // namespace

namespace {

// The object of one schema's marks (marksReadySql's), for the row of `s`.
QString marksObjectSql();

// The marks as sessions of the schemas `s` find them: `select` wraps the
// object of each (%1) and `where` picks the schemas.
QString marksFitnessSql(const QString& select, const QString& where)
{
    return QStringLiteral(
               "(SELECT %1 FROM pg_catalog.pg_namespace s "
               "LEFT JOIN pg_catalog.pg_namespace m ON m.nspname = CAST('qv_marks' AS pg_catalog.name) "
               "LEFT JOIN pg_catalog.pg_class c ON c.relnamespace = m.oid AND c.relname = CAST('commits' AS pg_catalog.name) "
               "LEFT JOIN pg_catalog.pg_proc f ON f.pronamespace = m.oid AND f.proname = CAST('mark' AS pg_catalog.name) "
               "AND f.proargtypes = CAST('26 20 20' AS pg_catalog.oidvector) "
               "LEFT JOIN pg_catalog.pg_proc k ON k.pronamespace = m.oid AND k.proname = CAST('clean' AS pg_catalog.name) "
               "AND k.proargtypes = CAST('26' AS pg_catalog.oidvector) "
               "WHERE %2)")
        .arg(QString(select).replace(QLatin1String("%OBJECT%"), marksObjectSql()), where);
}

}  // namespace

QString marksReadySql(const QString& schemaParam)
{
    return marksFitnessSql(QStringLiteral("%OBJECT%"), QStringLiteral("s.nspname = CAST(%1 AS pg_catalog.name)").arg(schemaParam));
}

QString marksReadyEachSql(const QString& schemasParam)
{
    return marksFitnessSql(QStringLiteral("pg_catalog.json_object_agg(s.nspname, %OBJECT%)"),
                           QStringLiteral("s.nspname = ANY (CAST(%1 AS pg_catalog.name[]))").arg(schemasParam));
}

QHash<QString, MarksFound> MarksFound::readEach(const QString& json)
{
    QHash<QString, MarksFound> out;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), read(QString::fromUtf8(QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact))));
    return out;
}

namespace {

QString marksObjectSql()
{
    return QStringLiteral(
               "pg_catalog.json_build_object('state', CASE WHEN m.oid IS NULL OR c.oid IS NULL OR f.oid IS NULL OR k.oid IS NULL THEN 0 "
               // Not the installation's owner's (nor a superuser's), another
               // role may create in the schema, the table or the functions
               // not the marks' owner's or of another form, code or another
               // role's rights on the table.
               "WHEN NOT (pg_catalog.pg_has_role(s.nspowner, m.nspowner, 'MEMBER') "
               "OR (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.oid = m.nspowner)) "
               "OR EXISTS (SELECT 1 FROM pg_catalog.aclexplode(m.nspacl) a WHERE a.grantee <> m.nspowner AND a.privilege_type = 'CREATE') "
               "OR c.relowner <> m.nspowner OR f.proowner <> m.nspowner OR k.proowner <> m.nspowner "
               "OR NOT f.prosecdef OR NOT k.prosecdef OR NOT %1 OR %2 THEN 1 ELSE 2 END, "
               "'schema', s.oid, 'marks', m.oid, 'table', c.oid, 'function', f.oid, 'owner', m.nspowner, "
               "'tableRights', CAST(c.relacl AS pg_catalog.text), 'schemaRights', CAST(m.nspacl AS pg_catalog.text), "
               "'mayMake', CASE WHEN m.oid IS NULL THEN pg_catalog.pg_has_role(s.nspowner, 'MEMBER') "
               "AND pg_catalog.has_database_privilege(pg_catalog.current_database(), 'CREATE') "
               "ELSE pg_catalog.pg_has_role(m.nspowner, 'MEMBER') AND (pg_catalog.pg_has_role(s.nspowner, m.nspowner, 'MEMBER') "
               "OR (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.oid = m.nspowner)) END)")
        .arg(formSql(QStringLiteral("c")), foreignOnTableSql(QStringLiteral("c")));
}

}  // namespace

namespace {

struct MarksSeen {
    std::mutex mutex;
    QHash<QByteArray, std::pair<MarksFound, quint64>> found;
};

MarksSeen& marksSeen()
{
    static MarksSeen seen;
    return seen;
}

}  // namespace

std::optional<MarksFound> marksFoundBefore(const QByteArray& key, const QString& schema)
{
    MarksSeen& seen = marksSeen();
    const quint64 epoch = pathLookEpoch();
    std::lock_guard<std::mutex> hold(seen.mutex);
    const auto it = seen.found.constFind(key + '\n' + schema.toUtf8());
    if (it == seen.found.constEnd() || it->second != epoch)
        return std::nullopt;
    return it->first;
}

void noteMarksFound(const QByteArray& key, const QString& schema, const MarksFound& found, quint64 epoch)
{
    if (!found.ready() || epoch != pathLookEpoch())
        return;
    MarksSeen& seen = marksSeen();
    std::lock_guard<std::mutex> hold(seen.mutex);
    seen.found.insert(key + '\n' + schema.toUtf8(), {found, epoch});
}

void forgetMarksFound(const QByteArray& key, const QString& schema)
{
    MarksSeen& seen = marksSeen();
    std::lock_guard<std::mutex> hold(seen.mutex);
    seen.found.remove(key + '\n' + schema.toUtf8());
}

MarksFound MarksFound::read(const QString& json)
{
    MarksFound m;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    if (o.isEmpty())
        return m;
    // Oids come as text or as numbers, whichever the server writes.
    auto oid = [&](const char* key) { return o.value(QLatin1String(key)).toVariant().toLongLong(); };
    auto text = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    m.state = int(oid("state"));
    m.mayMake = o.value(QLatin1String("mayMake")).toBool();
    m.schema = oid("schema");
    m.marks = oid("marks");
    m.table = oid("table");
    m.function = oid("function");
    m.owner = oid("owner");
    m.tableRights = text("tableRights");
    m.schemaRights = text("schemaRights");
    return m;
}

QString commitMarksSql(const QString& schema)
{
    // Whether the role that logged in may write any table of the schema
    // (the function's argument) but the marks (a whole table's right or a
    // column's): a role that may only read the company writes no mark and
    // cleans none.
    const QString writes = QStringLiteral(
        "EXISTS (SELECT 1 FROM pg_class c WHERE c.relnamespace = $1 AND c.relkind IN ('r', 'p') "
        "AND (has_table_privilege(session_user, c.oid, 'INSERT, UPDATE, DELETE') "
        "OR has_any_column_privilege(session_user, c.oid, 'INSERT, UPDATE')))");
    // Code or another role's right on the table, asked with the table
    // locked against a trigger being added meanwhile. (A column's right,
    // which only a grant naming the table's columns gives, runs no code:
    // the BEGIN's question of the marks and the check find it.)
    const QString foreign = QStringLiteral("(SELECT %1 FROM pg_class c WHERE c.oid = 'qv_marks.commits'::regclass)")
                                .arg(foreignOnTableSql(QStringLiteral("c"), false));
    return QStringLiteral(
               // The marks' schema, the company schema's owner's, where it is
               // missing; then everything as the marks' owner, whoever the
               // session is (a superuser's included).
               "DO $d$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = 'qv_marks') THEN "
               "EXECUTE pg_catalog.format('CREATE SCHEMA qv_marks AUTHORIZATION %I', "
               "(SELECT pg_catalog.pg_get_userbyid(n.nspowner) FROM pg_catalog.pg_namespace n WHERE n.nspname = %1)); END IF; "
               "EXECUTE pg_catalog.format('SET LOCAL ROLE %I', (SELECT pg_catalog.pg_get_userbyid(n.nspowner) "
               "FROM pg_catalog.pg_namespace n WHERE n.nspname = 'qv_marks')); END $d$; "
               "SET LOCAL search_path = pg_catalog, pg_temp; "
               // Nobody else creates in the schema; every role may look in it.
               "DO $d$ DECLARE r record; BEGIN "
               "FOR r IN SELECT a.grantee FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = 'qv_marks' "
               "AND a.grantee <> n.nspowner AND a.privilege_type = 'CREATE' LOOP "
               "EXECUTE format('REVOKE CREATE ON SCHEMA qv_marks FROM %s CASCADE', CASE WHEN r.grantee = 0 THEN 'PUBLIC' "
               "ELSE quote_ident(pg_get_userbyid(r.grantee)) END); END LOOP; "
               "IF NOT has_schema_privilege('public', 'qv_marks', 'USAGE') THEN GRANT USAGE ON SCHEMA qv_marks TO PUBLIC; END IF; "
               // A table of that name that is not the marks' (another
               // owner's, another kind or form) goes; the marks' rows of an
               // older form tell nothing of a commit of this one.
               "FOR r IN SELECT c.relkind FROM pg_class c WHERE c.relnamespace = 'qv_marks'::regnamespace AND c.relname = 'commits' "
               "AND (c.relowner <> (SELECT o.oid FROM pg_roles o WHERE o.rolname = current_user) OR NOT %2) LOOP "
               "EXECUTE format('DROP %s qv_marks.commits CASCADE', CASE r.relkind WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'MATERIALIZED VIEW' "
               "WHEN 'f' THEN 'FOREIGN TABLE' WHEN 'S' THEN 'SEQUENCE' WHEN 'i' THEN 'INDEX' WHEN 'I' THEN 'INDEX' "
               "WHEN 'c' THEN 'TYPE' ELSE 'TABLE' END); END LOOP; "
               // Functions of the marks' names that another role made.
               "FOR r IN SELECT p.oid FROM pg_proc p WHERE p.pronamespace = 'qv_marks'::regnamespace "
               "AND p.proname IN ('mark', 'clean') AND p.proowner <> (SELECT o.oid FROM pg_roles o WHERE o.rolname = current_user) LOOP "
               "EXECUTE format('DROP ROUTINE %s', r.oid::regprocedure); END LOOP; END $d$; "
               // One row a session, schema and role that saved: the schema,
               // the session's process id and start, the role that wrote it
               // (the login), the mark of its last commit.
               "CREATE TABLE IF NOT EXISTS qv_marks.commits (nsp oid NOT NULL, pid integer NOT NULL, started bigint NOT NULL, "
               "writer oid NOT NULL, mark bigint NOT NULL, at timestamptz NOT NULL DEFAULT now(), "
               "PRIMARY KEY (nsp, pid, started, writer)); "
               // Nothing runs on the table but the owner's own statements: its
               // triggers, rules and row security go (each only where there is
               // one: none of it waits for a lock when there is none).
               "DO $d$ DECLARE r record; BEGIN "
               "FOR r IN SELECT t.tgname FROM pg_trigger t WHERE t.tgrelid = 'qv_marks.commits'::regclass AND NOT t.tgisinternal LOOP "
               "EXECUTE format('DROP TRIGGER %I ON qv_marks.commits', r.tgname); END LOOP; "
               "FOR r IN SELECT w.rulename FROM pg_rewrite w WHERE w.ev_class = 'qv_marks.commits'::regclass LOOP "
               "EXECUTE format('DROP RULE %I ON qv_marks.commits', r.rulename); END LOOP; "
               "FOR r IN SELECT p.polname FROM pg_policy p WHERE p.polrelid = 'qv_marks.commits'::regclass LOOP "
               "EXECUTE format('DROP POLICY %I ON qv_marks.commits', r.polname); END LOOP; "
               "IF (SELECT c.relrowsecurity OR c.relforcerowsecurity FROM pg_class c WHERE c.oid = 'qv_marks.commits'::regclass) THEN "
               "ALTER TABLE qv_marks.commits NO FORCE ROW LEVEL SECURITY, DISABLE ROW LEVEL SECURITY; END IF; "
               // Nobody but the owner writes the table itself (nor locks it
               // against a save, nor puts a trigger on it): every other right,
               // of the table or of a column, is taken back from every role,
               // and reading given.
               "FOR r IN SELECT DISTINCT a.grantee FROM pg_class c, aclexplode(c.relacl) a "
               "WHERE c.oid = 'qv_marks.commits'::regclass AND a.grantee <> c.relowner AND a.privilege_type <> 'SELECT' "
               "UNION SELECT a.grantee FROM pg_attribute t, pg_class c, aclexplode(t.attacl) a WHERE t.attrelid = 'qv_marks.commits'::regclass "
               "AND c.oid = t.attrelid AND a.grantee <> c.relowner LOOP "
               "EXECUTE format('REVOKE ALL ON qv_marks.commits FROM %s CASCADE', CASE WHEN r.grantee = 0 THEN 'PUBLIC' "
               "ELSE quote_ident(pg_get_userbyid(r.grantee)) END); END LOOP; "
               "IF NOT has_table_privilege('public', 'qv_marks.commits', 'SELECT') THEN GRANT SELECT ON qv_marks.commits TO PUBLIC; END IF; "
               "END $d$; "
               // A session's mark, in the row of its own schema, process id
               // and role only (both the server's, not the caller's word),
               // never while code or rights of another role are on the table.
               // Only a session's first mark of a schema asks whether the role
               // may write the schema: its row is there for every later one.
               // The start given must be the session's where the owner may
               // see it; where it may not (another role's session), a wrong
               // start can only make a row that no check of another session
               // or role reads.
               "CREATE OR REPLACE FUNCTION qv_marks.mark(oid, bigint, bigint) RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ "
               // (bool: the layer reads "boolean" in a script as a file's column type.)
               "DECLARE seen bigint; who oid; bad bool; BEGIN "
               "LOCK TABLE qv_marks.commits IN ROW EXCLUSIVE MODE; "
               // The session's own entry gives its role (the login, which
               // the server fills in for every session) and its start (null
               // where the owner may not see another role's session).
               "SELECT %3, a.usesysid, " QV_EPOCH_MICROS("a.backend_start") " INTO bad, who, seen "
               "FROM pg_stat_get_activity(pg_backend_pid()) a; "
               "IF bad THEN RAISE EXCEPTION 'the commit marks carry code or rights of another role' USING ERRCODE = '55000'; END IF; "
               "IF who IS NULL THEN RAISE EXCEPTION 'a commit mark without its role' USING ERRCODE = '55000'; END IF; "
               "UPDATE qv_marks.commits SET mark = $3, at = clock_timestamp() "
               "WHERE nsp = $1 AND pid = pg_backend_pid() AND started = $2 AND writer = who; "
               "IF NOT FOUND THEN "
               "IF NOT %4 THEN RAISE EXCEPTION 'permission denied for schema %', $1::regnamespace USING ERRCODE = '42501'; END IF; "
               "IF seen <> $2 THEN RAISE EXCEPTION 'a commit mark names another session' USING ERRCODE = '22023'; END IF; "
               "INSERT INTO qv_marks.commits (nsp, pid, started, writer, mark, at) "
               "VALUES ($1, pg_backend_pid(), $2, who, $3, clock_timestamp()) "
               "ON CONFLICT (nsp, pid, started, writer) DO UPDATE SET mark = EXCLUDED.mark, at = EXCLUDED.at; "
               "END IF; END $f$; "
               // The rows of sessions gone for a day, by a role that may write
               // the schema named.
               "CREATE OR REPLACE FUNCTION qv_marks.clean(oid) RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ BEGIN "
               "IF NOT %4 THEN RETURN; END IF; "
               "LOCK TABLE qv_marks.commits IN ROW EXCLUSIVE MODE; "
               "IF %3 THEN RETURN; END IF; "
               "DELETE FROM qv_marks.commits m WHERE m.at < clock_timestamp() - interval '1 day' "
               "AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = m.pid); "
               "END $f$; "
               "GRANT EXECUTE ON FUNCTION qv_marks.mark(oid, bigint, bigint), qv_marks.clean(oid) TO PUBLIC; "
               "RESET ROLE")
        .arg(quoteLiteral(schema), formSql(QStringLiteral("c")), foreign, writes);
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
      m_role(QByteArray::number(m_session.role)), m_schema(schema.toUtf8()),
      // The row of the session, its schema and its role, read only from
      // marks that no other role may write (ready, in the same statement):
      // one that another role wrote under the same process id and start
      // tells nothing of this commit.
      m_marksSql(QStringLiteral("SELECT CAST(r.j ->> 'state' AS pg_catalog.int4), (SELECT CAST(k.mark AS pg_catalog.text) "
                                "FROM qv_marks.commits k WHERE k.nsp = CAST(r.j ->> 'schema' AS pg_catalog.oid) "
                                "AND k.pid = CAST($1 AS pg_catalog.int4) AND k.started = CAST($2 AS pg_catalog.int8) "
                                "AND k.writer = CAST($3 AS pg_catalog.oid)) FROM (SELECT %1 AS j) r")
                     .arg(marksReadySql(QStringLiteral("$4")))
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
    const char* values[] = {m_pid.constData(), m_started.constData(), m_role.constData(), m_schema.constData()};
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
            res = run(m_marksSql.constData(), 4);
            // Marks that another role may write (or none) tell nothing.
            if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 && QByteArray(PQgetvalue(res, 0, 0)) == "2") {
                const bool marked = m_mark == PQgetvalue(res, 0, 1);
                out = marked ? Outcome::Kept : over ? Outcome::NotKept : held ? Outcome::StillHeld : Outcome::NotKnownYet;
            }
        }
    }
    PQclear(res);
    PQfinish(pg);
    return out;
}

}  // namespace db

#include "platform/db/ServerConnection.h"
#include "platform/db/FigureSql.h"
#include "platform/db/GivenUpSessions.h"
#include "platform/db/IdleSessions.h"
#include "platform/db/NamedValues.h"
#include "platform/db/Runs.h"
#include "platform/db/SchemaPath.h"
#include "platform/db/ServerCommitCheck.h"
#include "platform/db/ServerSession.h"
#include "platform/db/ServerWait.h"
#include "platform/db/SqlName.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <libpq-fe.h>
#include <mutex>
#include <vector>

namespace db {

namespace {

// The result codes that DbError::number carries, as on the file back end.
constexpr int kError = 1, kBusy = 5, kCantOpen = 14, kConstraint = 19, kMisuse = 21, kRange = 25, kKeyTaken = 2067;

ErrorKind kindOfState(const QByteArray& state)
{
    if (state == "55P03" || state == "40001" || state == "40P01" || state == "57014")
        return ErrorKind::Busy;   // lock timeout, serialization failure, deadlock, cancelled wait
    if (state == "42P01")
        return ErrorKind::MissingTable;
    if (state == "42501")
        return ErrorKind::Denied;
    if (state.startsWith("23"))
        return ErrorKind::Constraint;
    if (state == "42601" || state == "42703" || state == "42883" || state == "42P02")
        return ErrorKind::Syntax;
    if (state.startsWith("08") || state.startsWith("28") || state == "3D000" || state == "3F000")
        return ErrorKind::CannotOpen;
    return ErrorKind::Other;
}

int numberOf(ErrorKind k)
{
    switch (k) {
    case ErrorKind::Busy: return kBusy;
    case ErrorKind::Constraint: return kConstraint;
    case ErrorKind::CannotOpen: return kCantOpen;
    case ErrorKind::Misuse: return kMisuse;
    default: return kError;
    }
}

QString quoteIdent(const QString& s) { return quoteIdentifier(s); }

// Type names of the schema files that the server spells differently: texts
// compared without regard to case become citext, "double" is "double precision",
// truth values stay the 0/1 integers that the program writes, a table
// "WITHOUT ROWID" is a plain table. Only scripts
// (schema statements) are mapped, never statements with values.
QString mapDdl(const QString& sql)
{
    static const QRegularExpression nocase(
        QStringLiteral(R"(\b(?:varchar|char|text|nvarchar)\s*(?:\(\s*\d+\s*\))?\s+collate\s+nocase\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dbl(QStringLiteral(R"(\bdouble\b(?!\s+precision))"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression boolean(QStringLiteral(R"(\bboolean\b)"), QRegularExpression::CaseInsensitiveOption);
    // A file keeps texts longer than their declared width: so does the server.
    static const QRegularExpression width(QStringLiteral(R"(\bvarchar\s*\(\s*\d+\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(nocase, QStringLiteral("citext"));
    out.replace(width, QStringLiteral("varchar"));
    out.replace(dbl, QStringLiteral("double precision"));
    out.replace(boolean, QStringLiteral("integer"));
    // A file's table kept in its key's order: a plain table with that key on a server.
    static const QRegularExpression withoutRowid(QStringLiteral(R"(\)\s*without\s+rowid\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    out.replace(withoutRowid, QStringLiteral(")"));
    // An INTEGER PRIMARY KEY left out of an insert takes the largest key plus
    // one, as a file's row id does: a trigger fills it in. Its condition is
    // asked by the server itself, so a row that brings its key (every long
    // run of rows) costs no call of the function.
    static const QRegularExpression rowidTable(
        QStringLiteral(R"(create\s+table\s+(?:if\s+not\s+exists\s+)?(\w+)\s*\(\s*(\w+)\s+integer\s+primary\s+key\b)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = rowidTable.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        // Called only for a row without its key: the function's look at the
        // whole row costs an insert of a wide row several times its own work.
        out += QStringLiteral(";\nCREATE OR REPLACE TRIGGER qv_rowid BEFORE INSERT ON %1 FOR EACH ROW "
                              "WHEN (NEW.%2 IS NULL) EXECUTE FUNCTION public.qv_rowid('%2')")
                   .arg(m.captured(1).toLower(), m.captured(2).toLower());
    }
    return out;
}

// The tables that a script makes, their names as it wrote them.
QStringList tablesMadeBy(const QString& sql)
{
    static const QRegularExpression made(
        QStringLiteral(R"(\bcreate\s+(?:unlogged\s+)?table\s+(?:if\s+not\s+exists\s+)?((?:"(?:[^"]|"")*"|\w+)(?:\s*\.\s*(?:"(?:[^"]|"")*"|\w+))?))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = made.globalMatch(sql); it.hasNext();)
        out << it.next().captured(1);
    out.removeDuplicates();
    return out;
}

// The trigger function behind keys that a file would take as row ids.
const char* kRowidFunction = R"(
CREATE OR REPLACE FUNCTION public.qv_rowid() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE next_key bigint;
BEGIN
  IF to_jsonb(NEW) ->> TG_ARGV[0] IS NULL THEN
    EXECUTE format('SELECT coalesce(max(%I), 0) + 1 FROM %I.%I', TG_ARGV[0], TG_TABLE_SCHEMA, TG_TABLE_NAME)
      INTO next_key;
    NEW := jsonb_populate_record(NEW, jsonb_build_object(TG_ARGV[0], next_key));
  END IF;
  RETURN NEW;
END $f$)";

}  // namespace

// A statement in the server's form: "$n" for each parameter; names[i] is the
// name of $i+1 for ":Name" parameters, empty for "?" ones.
struct ServerStatement {
    QByteArray text;
    QStringList names;
    int positional = 0;
    // An insert of one row of values, which changes exactly one row or fails.
    bool oneRowInsert = false;
    // Prepared forms on the server, one per list of value types sent: the
    // server plans a prepared statement once instead of at every run.
    std::vector<std::pair<std::vector<unsigned>, QByteArray>> prepared;
    // A one-row insert whose row can be repeated: the text before its row of
    // values, and that row ("($1, $2, ...)", no quotes in it).
    QByteArray head, row;
    // Its prepared forms of several rows: rows, one row's value types, name.
    std::vector<std::tuple<int, std::vector<unsigned>, QByteArray>> multi;
    // The prepared names of every form.
    QList<QByteArray> preparedNames() const
    {
        QList<QByteArray> out;
        for (const auto& p : prepared)
            out << p.second;
        for (const auto& m : multi)
            out << std::get<2>(m);
        return out;
    }
};

namespace {

const char* kStmtSavepoint = "SAVEPOINT qv_stmt";
// Rows of one insert held back to travel together: at most this many a
// statement, and never more values than a statement may take.
constexpr int kHeldRows = 64;
// A session not opened within this long is given up (libpq's connect timeout).
constexpr int kConnectSeconds = 10;
constexpr int kMaxParams = 32767;
const char* kStmtRelease = "RELEASE SAVEPOINT qv_stmt";
const char* kStmtUndo = "ROLLBACK TO SAVEPOINT qv_stmt; RELEASE SAVEPOINT qv_stmt";
// The savepoint and its release prepared, under these names.
// insertRows streams this many rows or more through COPY.
constexpr qsizetype kCopyRows = 1000;

const char* kGuardSavepoint = "qv_guard";
const char* kGuardRelease = "qv_guard_release";

// A session that is gone: its socket closed, or the server ending it.
bool sessionGone(pg_conn* pg, pg_result* res)
{
    // No result at all: the request could not be sent or nothing came back
    // (a session the server ended can still read as open until libpq next
    // reads its socket), so the session is not to be trusted any more.
    if (!pg || !res || PQstatus(pg) != CONNECTION_OK)
        return true;
    const QByteArray state(PQresultErrorField(res, PG_DIAG_SQLSTATE));
    if (state.isEmpty() && PQresultStatus(res) == PGRES_FATAL_ERROR) {
        // A failure of libpq's own, not the server's: the first statement
        // sent to a server that went away fails while writing ("server
        // closed the connection unexpectedly") before libpq has read the
        // closed socket and marked the session bad. Reading it tells.
        PQconsumeInput(pg);
        return PQstatus(pg) != CONNECTION_OK;
    }
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

// The rows of a server result, held whole.
class ServerCursor : public Cursor {
public:
    explicit ServerCursor(pg_result* res) : m_res(res) {}
    ~ServerCursor() override { PQclear(m_res); }

    bool step() override { return ++m_row < PQntuples(m_res); }
    int columnCount() const override { return PQnfields(m_res); }
    QString columnName(int i) const override { return QString::fromUtf8(PQfname(m_res, i)); }
    QVariant value(int i) const override { return ServerConnection::resultValue(m_res, m_row, i); }

private:
    pg_result* m_res;
    int m_row = -1;
};

// The session's start on the server, which tells it from a later one of
// the same id, and the server's start and system identifier, which tell the
// server (ServerCommitCheck.h). A server that lets no one read its system
// identifier is known by its start alone.
// (Read through the server's functions, not its views: a new session's
// server process plans the question in a fraction of the time.)
const char* kSessionSql = "(SELECT " QV_EPOCH_MICROS("a.backend_start") " FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a), "
                          QV_EPOCH_MICROS("pg_catalog.pg_postmaster_start_time()");
const char* kSystemIdSql = "(SELECT CAST(s.system_identifier AS pg_catalog.text) FROM pg_catalog.pg_control_system() s)";
// Whether the table that keeps a schema's version (`table`: its name,
// quoted, with its schema's, as a text of the statement) is there.
QString versionTableSql(const QString& table)
{
    return QStringLiteral("pg_catalog.to_regclass(%1) IS NOT NULL").arg(table);
}
// The role that the session logged in as, which its marks carry.
const char* kSessionRoleSql =
    "CAST(pg_catalog.to_regrole(pg_catalog.quote_ident(CAST(pg_catalog.session_user() AS pg_catalog.text))) AS pg_catalog.oid)";
// How long bringing the marks to their rights waits for a lock at most.
constexpr int kMarksRepairLockMs = 200;
// The path of a session that opens nothing of a schema: the catalogue alone.
const char* kCataloguePath = "pg_catalog,pg_temp";
// The session's schema and the server's catalogue, as the oids that the
// catalogue keeps (a question on a company's path compares exact types: an
// operator of another role's on a looser pair of types is never picked).
const char* kCurrentSchemaOid = "CAST(pg_catalog.to_regnamespace(pg_catalog.current_schema()) AS pg_catalog.oid)";
const char* kCatalogueOid = "CAST(CAST('pg_catalog' AS pg_catalog.regnamespace) AS pg_catalog.oid)";
// The marks' state for the BEGIN of a write transaction, asked in the same
// round trip, of the marks found ready (their schema, table and mark
// function by oid, with their owner, and the table's and the schema's
// rights as they were, null for none): 0 changed since (gone or made again,
// another owner, other rights on the table or a column of it, or on the
// schema, code put on the table); 1 as they were, without this session's
// right to mark (run the function, look in the schema, read the table); 2
// to mark. Lookups by oid alone, and the table's triggers only when it has
// or had some, which the server plans in a moment.
QString marksStateSql(const MarksFound& m)
{
    auto id = [](qint64 oid) { return QStringLiteral("CAST(%1 AS pg_catalog.oid)").arg(oid); };
    auto rights = [](const QString& r) { return r.isNull() ? QStringLiteral("NULL") : quoteLiteral(r); };
    return QStringLiteral(
               "(SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM pg_catalog.pg_class c WHERE c.oid = %1 AND c.relnamespace = %3 "
               "AND c.relowner = %4 AND NOT c.relhasrules AND NOT c.relrowsecurity AND NOT c.relforcerowsecurity "
               "AND CAST(c.relacl AS pg_catalog.text) IS NOT DISTINCT FROM %5 "
               "AND NOT (c.relhastriggers AND EXISTS (SELECT 1 FROM pg_catalog.pg_trigger t WHERE t.tgrelid = %1 AND NOT t.tgisinternal)) "
               "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute t, pg_catalog.aclexplode(t.attacl) a "
               "WHERE t.attrelid = %1 AND a.grantee <> %4)) "
               "OR NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p WHERE p.oid = %2 AND p.pronamespace = %3 AND p.proowner = %4 "
               "AND p.prosecdef) "
               "OR NOT EXISTS (SELECT 1 FROM pg_catalog.pg_namespace n WHERE n.oid = %3 AND n.nspowner = %4 "
               "AND CAST(n.nspacl AS pg_catalog.text) IS NOT DISTINCT FROM %6) THEN 0 "
               "WHEN pg_catalog.has_function_privilege(%2, 'EXECUTE') AND pg_catalog.has_schema_privilege(%3, 'USAGE') "
               "AND pg_catalog.has_table_privilege(%1, 'SELECT') THEN 2 ELSE 1 END)")
        .arg(id(m.table), id(m.function), id(m.marks), id(m.owner), rights(m.tableRights), rights(m.schemaRights));
}
// What a failed mark's statement is called among those sent with the commit.
const QString kMarkStep = QStringLiteral("the commit's mark");
// A commit's mark: a number drawn by the system's random source, so that
// no one foretells it from the marks that came before (every role reads
// the marks): a row changed by a role that could write the marks never
// carries the mark of a commit still unanswered. A session's row names its
// last commit alone.
qint64 newCommitMark()
{
    qint64 mark = 0;
    while (mark == 0)
        mark = qint64(QRandomGenerator::system()->generate64() >> 1);
    return mark;
}

// A number for a prepared statement's name, never given twice in the
// process: a session that the pool keeps may still hold a statement of an
// earlier connection's.
quint64 nextPreparedNumber()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// The servers (by their path key) that do not let the login read their
// system identifier: their sessions do not ask again.
struct SystemIdRefusals {
    std::mutex mutex;
    QSet<QByteArray> keys;
};

SystemIdRefusals& systemIdRefusals()
{
    static SystemIdRefusals refusals;
    return refusals;
}

bool systemIdRefused(const QByteArray& key)
{
    SystemIdRefusals& r = systemIdRefusals();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.keys.contains(key);
}

void noteSystemIdRefused(const QByteArray& key)
{
    SystemIdRefusals& r = systemIdRefusals();
    std::lock_guard<std::mutex> hold(r.mutex);
    r.keys.insert(key);
}

// One of the statements of GivenUpSessions.h in the form a connection's statements take.
QString withQuestionMarks(const char* sql)
{
    static const QRegularExpression mark(QStringLiteral("\\$[0-9]+"));
    return QString::fromLatin1(sql).replace(mark, QStringLiteral("?"));
}

}  // namespace

// ------------------------------------------------------------- the session

namespace {

// The server library's message with nothing of the settings in it: quoted
// texts (names of hosts, databases, users, sockets) and any other
// occurrence of the address's values are left out, so a mistyped or
// misplaced secret in the settings never reaches a message box or a log.
QString withoutSettingsValues(QString msg, const ServerAddress& a)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    msg.replace(quoted, QStringLiteral("\"...\""));
    for (const QString& v : {a.database, a.user, a.host})
        if (!v.trimmed().isEmpty())
            msg.replace(v.trimmed(), QStringLiteral("..."));
    return msg;
}

// A statement's error as the server words it, with any value of the settings
// that stands in it as a name of its own (a database, user or host named in
// a refusal) left out. Other quoted names (tables, keys) stay: they say what
// was refused and are no secret.
QString withoutSettingsNames(QString msg, const ServerAddress& a)
{
    for (const QString& v : {a.database, a.user, a.host, a.hostAddr}) {
        const QString name = v.trimmed();
        if (name.isEmpty())
            continue;
        const QRegularExpression alone(QStringLiteral("(?<![\\w])%1(?![\\w])").arg(QRegularExpression::escape(name)));
        msg.replace(alone, QStringLiteral("..."));
    }
    return msg;
}

}  // namespace

ConnPtr ServerConnection::open(const ServerAddress& server, const QString& schema, Mode mode)
{
    std::shared_ptr<ServerConnection> cn(new ServerConnection);
    cn->m_schema = schema;
    cn->m_address = server;
    cn->m_mode = mode;
    cn->m_path = QStringLiteral("%1/%2").arg(server.database, schema);
    cn->connect();
    return cn;
}

ServerConnection::~ServerConnection()
{
    if (!m_pg)
        return;
    // A session that broke, or that a loss in the process may have broken, is not kept.
    if (m_lostInTransaction || m_generation != g_lostSessions.load() || hasQueued()) {
        PQfinish(m_pg);
        return;
    }
    // Kept, its reset sent: every prepared statement of this connection's
    // goes but those the session keeps (their names are the process's own,
    // so none of another connection's meets one of them), and the settings,
    // cursors, temporary tables, session locks and notices go as DISCARD
    // ALL would take them.
    QByteArray reset;
    auto let = [&](const QByteArray& name) {
        if (!name.isEmpty())
            reset += "DEALLOCATE " + name + "; ";
    };
    for (const auto& entry : m_serverCache)
        for (const QByteArray& name : entry.second->preparedNames())
            let(name);
    for (const QByteArray& name : std::as_const(m_unprepare))
        let(name);
    let(m_beginWrite.name);
    let(m_beginOwn.name);
    reset += "CLOSE ALL; SET SESSION AUTHORIZATION DEFAULT; RESET ALL; UNLISTEN *; SELECT pg_catalog.pg_advisory_unlock_all(); "
             "DISCARD TEMP; DISCARD SEQUENCES";
    if (m_guardPrepared) {
        m_kept.byText.insert(kStmtSavepoint, kGuardSavepoint);
        m_kept.byText.insert(kStmtRelease, kGuardRelease);
    }
    IdleSessions::instance().give(IdleSessions::keyOf(m_address), m_pg, reset, std::move(m_kept));
}

Recordset ServerConnection::keptQuery(const QByteArray& text)
{
    const QString sql = QString::fromUtf8(text);
    const Step step(*this, sql);
    ensureSession();
    QByteArray name = m_kept.byText.value(text);
    if (name.isEmpty()) {
        name = "qv_kept" + QByteArray::number(nextPreparedNumber());
        pg_result* res = prepareNow(name.constData(), text.constData(), 0, nullptr);
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            raiseServer(res, sql);
        PQclear(res);
        m_kept.byText.insert(text, name);
    }
    pg_result* res = execPreparedNow(name.constData(), 0, nullptr, nullptr, nullptr);
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        raiseServer(res, sql);
    return Recordset(shared_from_this(), std::make_unique<ServerCursor>(res), sql);
}

QList<std::pair<QByteArray, QByteArray>> ServerConnection::sessionOptions(const ServerAddress& a)
{
    QList<std::pair<QByteArray, QByteArray>> out;
    auto add = [&](const char* k, const QByteArray& v) {
        if (!v.isEmpty())
            out.append({QByteArray(k), v});
    };
    add("host", a.host.toUtf8());
    add("hostaddr", a.hostAddr.toUtf8());
    add("port", QByteArray::number(a.port));
    add("dbname", a.database.toUtf8());
    add("user", a.user.toUtf8());
    add("client_encoding", "UTF8");
    add("application_name", "quorvel");
    // Every session starts with the server's catalogue alone on its path: a
    // session of the program's own (a commit's check, the end of a session
    // given up) names nothing of a schema, and a connection sets its
    // schema's path once it has found it safe (SchemaPath.h). A schema of
    // the login's name (the server's default path) never comes first.
    add("options", QByteArray("-c search_path=") + kCataloguePath);
    // A session is given up after 10 s of trying to open it (the wait told,
    // see openSession). An open one over TCP on which nothing of the server
    // has come for the limit (waits::kConnectionDeadMs) while something was
    // unanswered fails its statement as lost: the system probes a silent
    // connection from 10 s on, every 5 s, and what was sent or probed and
    // stays unacknowledged fails the connection at the limit. A server that
    // answers the probes is waited for, however long it takes. A Unix socket
    // takes no probes: the system tells its end at once.
    add("connect_timeout", QByteArray::number(kConnectSeconds));
    add("keepalives", "1");
    add("keepalives_idle", "10");
    add("keepalives_interval", "5");
    add("keepalives_count", "6");
    add("tcp_user_timeout", QByteArray::number(waits::kConnectionDeadMs));
    return out;
}

QByteArray ServerConnection::sessionOption(const char* keyword) const
{
    QByteArray value;
    if (!m_pg)
        return value;
    PQconninfoOption* options = PQconninfo(m_pg);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, keyword) == 0 && o->val)
            value = o->val;
    PQconninfoFree(options);
    return value;
}

void ServerConnection::connect()
{
    loseRunLocks(QStringLiteral("its session was replaced"));
    if (m_pg) {
        leaveToEnd();   // a broken session, which the server may still keep
        PQfinish(m_pg);
    }
    m_pg = nullptr;
    m_generation = g_lostSessions.load();
    m_kept = KeptStatements();
    m_pg = IdleSessions::instance().take(IdleSessions::keyOf(m_address), m_address, &m_kept);
    QString why = QStringLiteral("out of memory");
    bool left = false;
    if (!m_pg) {
        m_pg = openSession(m_address, kConnectSeconds * 1000, &why, &left);
        // A server at its limit of sessions: the ones this process keeps idle go first.
        if (m_pg && PQstatus(m_pg) != CONNECTION_OK && IdleSessions::instance().closeIdle(QString()) > 0) {
            PQfinish(m_pg);
            m_pg = openSession(m_address, kConnectSeconds * 1000, &why, &left);
        }
    }
    if (left)
        throw DbError(ErrorKind::ConnectionLost, DbError::kNoAnswer, leftMessage(), m_schema);
    if (!m_pg || PQstatus(m_pg) != CONNECTION_OK) {
        const QString msg = m_pg ? QString::fromUtf8(PQerrorMessage(m_pg)).trimmed() : why;
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("The database server of the installation cannot be reached: %1")
                          .arg(withoutSettingsValues(msg, m_address)),
                      m_schema);
    }
    // Every answer is waited for in awaitAnswer, never inside libpq.
    PQsetnonblocking(m_pg, 1);
    // Statements prepared in an earlier session are gone with it.
    for (auto& entry : m_serverCache) {
        entry.second->prepared.clear();
        entry.second->multi.clear();
    }
    m_unprepare.clear();
    // The savepoints kept prepared by the session, when it kept them.
    m_guardPrepared = m_kept.byText.remove(kStmtSavepoint) + m_kept.byText.remove(kStmtRelease) == 2;
    m_beginWrite = PreparedBegin();
    m_beginOwn = PreparedBegin();
    m_queued.clear();
    m_held = HeldRows();
    try {
        // The session's settings travel in one round trip. Its path is the
        // server's catalogue alone until the schema's is found safe to use
        // (SchemaPath.h): a session taken again from those kept idle holds
        // the path of the schema it was last used for.
        QString settings = QStringLiteral("SET client_min_messages = warning; SET search_path TO %1; SET lock_timeout = %2")
                               .arg(QLatin1String(kCataloguePath))
                               .arg(qMax(1, m_busyMs));
        // The server ends the session by itself once its workstation is gone
        // (waits::kServerSessionEndMs): left idle inside a transaction, or,
        // over TCP, nothing of the workstation for the limit while something
        // was unanswered (its own keepalive probes and tcp_user_timeout; a
        // statement at work looks at its client now and then). So no lock
        // outlives the window that took it, whatever became of the network.
        // A session opened to read holds no lock that a writer waits for: it
        // may sit idle in its read while the program writes elsewhere (a
        // merge's source between its steps), and only the connection's own
        // limits end it (a read transaction says the same, beginRead).
        const bool reads = m_mode == Mode::ReadOnly || m_mode == Mode::Source;
        settings += QStringLiteral("; SET idle_in_transaction_session_timeout = %1").arg(reads ? 0 : waits::kServerIdleInTransactionMs);
        for (const auto& [name, value] : workstationWatchSettings(PQserverVersion(m_pg)))
            settings += QStringLiteral("; SET %1 = %2").arg(QString::fromLatin1(name), QString::fromLatin1(value));
        if (m_mode == Mode::ReadOnly || m_mode == Mode::Source)
            settings += QStringLiteral("; SET default_transaction_read_only = on");
        serverScript(settings, false);
        // What the session needs to know, in one round trip (made only when
        // missing: the statements that make them cost the server work even
        // when nothing is made): with CreateIfMissing whether the citext
        // type and the key function are there, otherwise whether the schema
        // is; the session and its server (kSessionSql); the schemas of the
        // path as SchemaPath.h looks at them, with the commit marks as each
        // of them finds them (only when this process has not found them safe
        // since the last look), or else the marks of this schema when a
        // session that writes has not found them ready before; and, when the
        // schemas are safe, the schema's path set.
        const bool create = m_mode == Mode::CreateIfMissing;
        const bool writes = !reads && m_schema != QLatin1String("public");
        const QByteArray key = pathKey();
        const QString schemaLiteral = quoteLiteral(quoteIdent(m_schema));
        const QString pathLiteral = quoteLiteral(QStringLiteral("%1, public").arg(quoteIdent(m_schema)));
        // Asked again, with a look, when the schema (or public) found safe
        // before was made anew since.
        Recordset rs;
        bool known = false, madeSchema = false;
        quint64 look = 0;
        QStringList looked;
        std::optional<MarksFound> marksBefore;
        bool marksHere = false;
        for (int attempt = 0;; ++attempt) {
            const SafePath safe = pathFoundSafe(key, m_schema, writes);
            known = safe.schema != 0;
            look = pathLookEpoch();
            // With the schema, those of the stores chosen that are still to be looked at.
            looked = known ? QStringList() : pathsToLookAt(key, m_schema);
            // The marks as a session of this process found them ready before
            // (their fitness is not read again: the BEGIN's question finds a change).
            marksBefore = writes ? marksFoundBefore(key, m_schema) : std::optional<MarksFound>();
            marksHere = known && (create || writes) && !marksBefore;
            // Whether the schema is there (and, when it was found safe, still the same).
            const QString thereSql = known ? samePathSql(schemaLiteral, safe)
                                           : QStringLiteral("CASE WHEN pg_catalog.to_regnamespace(%1) IS NULL THEN 0 ELSE 1 END").arg(schemaLiteral);
            const QString versionSql = versionTableSql(quoteLiteral(quoteIdent(m_schema) + QStringLiteral(".qv_schema_version")));
            auto opened = [&](bool withSystemId) {
                const QString systemIdSql = withSystemId ? QLatin1String(kSystemIdSql) : QLatin1String("NULL");
                if (known && !marksHere && !create) {
                    // The opening of a later session: the same statement for
                    // every session of this schema, its values written in,
                    // kept prepared on the session (also while the pool keeps
                    // it idle).
                    return keptQuery(QStringLiteral("SELECT %1, 1, %2, NULL, %3, %4, %5, %1, NULL, NULL, %6")
                                         .arg(thereSql, QLatin1String(kSessionSql), systemIdSql, QLatin1String(kSessionRoleSql), versionSql,
                                              pathIfSameSql(schemaLiteral, safe, pathLiteral))
                                         .toUtf8());
                }
                const QString own =
                    create ? QStringLiteral("(SELECT pg_catalog.count(*) FROM pg_catalog.pg_extension e WHERE e.extname = 'citext'), "
                                            "(SELECT pg_catalog.count(*) FROM pg_catalog.pg_proc p WHERE p.proname = 'qv_rowid')")
                           : QStringLiteral("%1, 1").arg(thereSql);
                // The path problems and the schemas looked at, and the
                // schema's path set where there are none.
                const QString pathSql =
                    known ? QStringLiteral("NULL, NULL, %1").arg(pathIfSameSql(schemaLiteral, safe, pathLiteral))
                          : QStringLiteral("x.problems, x.found, pg_catalog.set_config('search_path', CASE WHEN x.problems IS NULL "
                                           "THEN %1 ELSE '%2' END, false) FROM (SELECT %3 AS problems, %4 AS found OFFSET 0) x")
                                .arg(pathLiteral, QLatin1String(kCataloguePath), pathProblemsSql(true), foundSchemasSql());
                const QString marksSql = !known     ? marksReadyEachSql(QStringLiteral(":schemas"))
                                         : marksHere ? marksReadySql(QStringLiteral("CAST(%1 AS pg_catalog.text)").arg(quoteLiteral(m_schema)))
                                                     : QStringLiteral("NULL");
                QVariantMap values;
                if (!known)
                    values.insert(QStringLiteral("schemas"), schemaArray(looked));
                return query(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6, %7, %8")
                                 .arg(own, QLatin1String(kSessionSql), marksSql, systemIdSql, QLatin1String(kSessionRoleSql), versionSql,
                                      thereSql, pathSql),
                             Named(values));
            };
            const bool systemId = !systemIdRefused(key);
            try {
                rs = opened(systemId);
            } catch (const DbError& e) {
                if (e.isConnectionLost() || !systemId)
                    throw;
                // A server that does not let the role read its system identifier: not asked again.
                noteSystemIdRefused(key);
                rs = opened(false);
            }
            rs.next();
            const qint64 there = rs.value(8).toLongLong();
            if (create && there == 0 && !madeSchema) {
                // A schema that is still to be made here is this session's to
                // make tables in; then it is looked at as any other. One that
                // is there is not made again: a role that works on it may not
                // make schemas.
                rs = Recordset();
                serverScript(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(quoteIdent(m_schema)), false);
                madeSchema = true;
            } else if (there != 2 || attempt > 1) {
                break;
            }
            // Made anew since it was found safe, or just now: looked at again.
            rs = Recordset();
            forgetPathSafe(key, m_schema);
            forgetMarksFound(key, m_schema);
        }
        const qint64 there = rs.value(8).toLongLong();
        if (there == 0)
            throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Could not find '%1' on the server.").arg(m_schema),
                          m_schema);
        if (there == 2)
            throw DbError(ErrorKind::CannotOpen, kCantOpen,
                          QStringLiteral("The schema %1 on the database server was made anew while it was opened: choose the company again.")
                              .arg(m_schema),
                          m_schema);
        m_versionTable = rs.value(7).toBool();
        const bool haveCitext = rs.value(0).toLongLong() > 0;
        const bool haveRowid = rs.value(1).toLongLong() > 0;
        m_session = SessionOnServer{.reach = reachedAddress(m_pg, m_address),
                                    .systemId = rs.value(5).toString().toUtf8(),
                                    .serverStart = rs.value(3).toLongLong(),
                                    .pid = PQbackendPID(m_pg),
                                    .started = rs.value(2).toLongLong(),
                                    .role = rs.value(6).toLongLong()};
        // The marks as this schema's sessions find them: read by the look
        // for every schema it looked at (those found ready noted for their
        // sessions), or for this schema alone.
        std::optional<MarksFound> marks;
        if (!known) {
            const QHash<QString, MarksFound> each = MarksFound::readEach(rs.value(4).toString());
            for (auto it = each.begin(); it != each.end(); ++it)
                noteMarksFound(key, it.key(), it.value(), look);
            if (each.contains(m_schema))
                marks = each.value(m_schema);
        } else if (marksHere && !rs.value(4).isNull()) {
            marks = MarksFound::read(rs.value(4).toString());
        }
        QList<PathProblem> problems = readPathProblems(rs.value(9).toString());
        const QHash<QString, qint64> found = readFoundSchemas(rs.value(10).toString());
        rs = Recordset();
        // A schema on the path where another role may put its code: this
        // session's role takes back what it may as the owner; what is left
        // keeps the schema closed. Another schema looked at with it is
        // looked at again by its own session.
        if (!problems.isEmpty()) {
            problems = settlePathProblems(m_schema, problems, writes, looked);
            query(QStringLiteral("SELECT pg_catalog.set_config('search_path', CAST(? AS pg_catalog.text), false)"),
                  {QStringLiteral("%1, public").arg(quoteIdent(m_schema))})
                .next();
        }
        // (public is on every path, so every look looks at it.)
        if (!known)
            notePathsSafe(key, found, problems, look);
        if (create) {
            if (!haveCitext)
                serverScript(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public"), false);
            if (!haveRowid)
                serverScript(QString::fromLatin1(kRowidFunction), false);
        }
        // Every schema that the program writes has its marks, never the
        // server's public one.
        m_markCommit = false;
        m_marksLook = false;
        m_marksStateSql.clear();
        m_marksUnmakeable = reads || m_schema == QLatin1String("public");
        if (!m_marksUnmakeable) {
            if (marksBefore)
                takeMarksReady(*marksBefore);
            else if (marks)
                takeMarksReady(*marks);
            else
                lookAtMarks();   // (not read: a schema made just now)
        }
    } catch (const DbError& e) {
        if (e.isNoAnswer())
            throw;   // the user left the wait: told in its own words, as a left wait for the session is
        DbError out(e.kind() == ErrorKind::Busy ? ErrorKind::Busy : ErrorKind::CannotOpen, e.number(), e.description(), m_schema);
        out.setDetails(e.details());
        throw out;
    }
}

QByteArray ServerConnection::pathKey() const { return sessionKeyOf(m_address); }

QList<PathProblem> ServerConnection::settlePathProblems(const QString& schema, QList<PathProblem> problems, bool writes,
                                                        const QStringList& looked)
{
    const QString takeBack = takeBackSql(problems);
    if (!takeBack.isEmpty()) {
        try {
            serverScript(takeBack, false);
        } catch (const DbError& e) {
            if (e.isConnectionLost())
                throw;
            // Not taken back: the words below name it.
            qWarning("rights on %s were not taken back: %s", qPrintable(schema), qPrintable(e.description()));
        }
        auto rs = query(QStringLiteral("SELECT %1").arg(pathProblemsSql(true)), Named(QVariantMap{{QStringLiteral("schemas"), schemaArray(looked)}}));
        problems = readPathProblems(rs.next() ? rs.value(0).toString() : QString());
    }
    // This schema's own, public's and the marks'.
    QList<PathProblem> own;
    for (const PathProblem& p : problems)
        if (p.refuses && (p.kind == PathProblem::Kind::Marks ? writes
                                                             : p.schema == schema || p.schema == QLatin1String("public") || p.schema.isEmpty()))
            own << p;
    if (own.isEmpty())
        return problems;
    QString details;
    const QString words = pathProblemMessage(schema, own, &details);
    qWarning("%s not opened: %s", qPrintable(schema), qPrintable(details));
    DbError e(ErrorKind::CannotOpen, kCantOpen, words, schema);
    e.setDetails(details);
    throw e;
}

int ServerConnection::sessionId() const { return m_pg ? PQbackendPID(m_pg) : 0; }

void ServerConnection::throwLost(const QString& why) const
{
    qWarning("database server session of %s lost: %s", qPrintable(m_schema), qPrintable(withoutSettingsValues(why, m_address)));
    // A read is said in the words of what was read, as its opener named it.
    throw DbError(ErrorKind::ConnectionLost, kCantOpen, reading() ? lostReadMessage(readWords()) : connectionLostMessage());
}

QString ServerConnection::leftMessage() const
{
    return reading() ? leftReadMessage(readWords()) : noAnswerMessage(WaitEnd::Left, false);
}

namespace {
// The first word of a statement, in lower case, past blanks and comments.
QString firstWord(const QString& sql)
{
    static const QRegularExpression word(QStringLiteral(R"(^(?:\s|--[^\n]*(?:\n|$)|/\*.*?\*/)*([A-Za-z]+))"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return word.match(sql).captured(1).toLower();
}

// Whether a statement only reads: a query that names nothing that writes
// (the text of its literals aside). Anything else counts as a write.
bool onlyReads(const QString& sql)
{
    static const QStringList queries{QStringLiteral("select"), QStringLiteral("with"), QStringLiteral("values"),
                                     QStringLiteral("table"), QStringLiteral("show")};
    if (!queries.contains(firstWord(sql)))
        return false;
    static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
    static const QRegularExpression writes(
        QStringLiteral(R"(\b(insert|update|delete|merge|into|create|drop|alter|truncate|copy|call|do|grant|lock)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return !QString(sql).remove(literal).contains(writes);
}

// A statement that begins or ends a transaction, or a part of one.
bool transactionControl(const QString& sql)
{
    static const QStringList words{QStringLiteral("begin"),   QStringLiteral("start"),     QStringLiteral("commit"),
                                   QStringLiteral("end"),     QStringLiteral("rollback"),  QStringLiteral("abort"),
                                   QStringLiteral("savepoint"), QStringLiteral("release")};
    return words.contains(firstWord(sql));
}
}  // namespace

bool ServerConnection::reading() const
{
    if (m_mode == Mode::ReadOnly || m_mode == Mode::Source || m_readTransaction)
        return true;
    // Inside a transaction, and at its begin and end, what the transaction
    // is: a report run's own rows are the program's working data, thrown
    // away after use; a write transaction writes the user's data.
    if (m_depth > 0 || !m_step || transactionControl(*m_step))
        return m_ownRows;
    // A statement on its own: a query only reads.
    return onlyReads(*m_step);
}

void ServerConnection::throwCommitNotKnown(WaitEnd how)
{
    DbError e(ErrorKind::ConnectionLost, DbError::kNoAnswerAtCommit, noAnswerMessage(how, true));
    if (m_commitMark > 0) {
        auto check = std::make_shared<ServerCommitCheck>(m_session, m_schema, m_commitMark);
        e.setCommitCheck(check);
        // A save's outcome is told to the user (a report run's own rows are not his save).
        if (!m_ownRows)
            noteUnansweredCommit(check);
    }
    throw e;
}

void ServerConnection::takeMarksState(const QByteArray& state)
{
    m_markCommit = state == "2";
    // Changed since they were found ready (gone, made again, code or
    // another role's right put on them): this commit goes without its
    // mark, and they are looked at, and brought back to their rights by a
    // session that may, before the next write.
    if (state == "0" && !m_marksUnmakeable) {
        m_marksLook = true;
        forgetMarksFound(pathKey(), m_schema);
    }
}

QString ServerConnection::marksStateOrNone() const
{
    return m_marksStateSql.isEmpty() ? QStringLiteral("NULL") : m_marksStateSql;
}

void ServerConnection::takeMarksReady(MarksFound found)
{
    // Missing or not fit to be trusted: made, or brought to their rights, by
    // a session that acts as their owner. Otherwise this session's commits
    // carry no mark (nor does it clean the marks): it runs no function and
    // trusts no table that another role could have made or could write;
    // and it looks at them again before its next write.
    if (!found.ready() && found.mayMake)
        found = makeMarks();
    m_marksStateSql.clear();
    m_markSql.clear();
    m_marksLook = !found.ready() && !m_marksUnmakeable;
    if (!found.ready())
        return;
    m_marksStateSql = marksStateSql(found);
    noteMarksFound(pathKey(), m_schema, found, pathLookEpoch());
    // The mark goes through the marks' function, and only from a
    // transaction that wrote something (it has a transaction id).
    m_markSql = QStringLiteral("SELECT qv_marks.mark(CAST(%1 AS pg_catalog.oid), CAST($1 AS pg_catalog.int8), "
                               "CAST($2 AS pg_catalog.int8)) WHERE pg_catalog.txid_current_if_assigned() IS NOT NULL")
                    .arg(found.schema)
                    .toUtf8();
    cleanMarksOnce(found.schema);
}

MarksFound ServerConnection::makeMarks()
{
    try {
        // Nothing waits long for a lock here: a repair that would (code on
        // the table, while a reader keeps it) is tried again before a later
        // write, and this write goes without a mark meanwhile.
        serverScript(QStringLiteral("BEGIN; SET LOCAL lock_timeout = %1; %2; COMMIT").arg(kMarksRepairLockMs).arg(commitMarksSql(m_schema)),
                     false);
    } catch (const DbError& e) {
        if (m_pg && PQstatus(m_pg) == CONNECTION_OK && inTransaction())
            PQclear(execNow("ROLLBACK"));
        if (e.isConnectionLost())
            throw;
        // Made by another session at the same moment (there now, with their
        // rights: read below), or kept from being repaired for now.
        qWarning("the commit marks of %s were not made here: %s", qPrintable(m_schema), qPrintable(e.description()));
    }
    MarksFound found;
    try {
        auto rs = query(QStringLiteral("SELECT %1").arg(marksReadySql(QStringLiteral("?"))), {m_schema});
        if (rs.next())
            found = MarksFound::read(rs.value(0).toString());
    } catch (const DbError& again) {
        if (again.isConnectionLost())
            throw;
    }
    if (!found.ready())
        qWarning("the commits of %s carry no mark for now: a commit without its answer can not be found out", qPrintable(m_schema));
    return found;
}

void ServerConnection::lookAtMarks()
{
    m_marksLook = false;
    if (m_marksUnmakeable || !m_pg || PQtransactionStatus(m_pg) != PQTRANS_IDLE)
        return;
    auto rs = query(QStringLiteral("SELECT %1").arg(marksReadySql(QStringLiteral("?"))), {m_schema});
    const QString found = rs.next() ? rs.value(0).toString() : QString();
    rs = Recordset();
    takeMarksReady(MarksFound::read(found));
}

void ServerConnection::cleanMarksOnce(qint64 schema)
{
    // The rows of a day ago whose sessions are gone (a role that may only
    // read the schema removes nothing). A commit's check asks while its
    // session is on the server, or a moment after it ended.
    static std::mutex mutex;
    static QSet<QByteArray> cleaned;
    const QByteArray key = sessionKeyOf(m_address) + '\n' + m_schema.toUtf8();
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (cleaned.contains(key))
            return;
        cleaned.insert(key);
    }
    try {
        query(QStringLiteral("SELECT qv_marks.clean(CAST(? AS pg_catalog.oid))"), {schema}).next();
    } catch (const DbError& e) {
        if (e.isConnectionLost())
            throw;
        // Left to a later process: one that may not delete, or meets another's clean-up.
    }
}

void ServerConnection::ensureSession()
{
    if (m_awaiting)   // a statement begun in an event handled while this connection waits for the server
        throw DbError(ErrorKind::Busy, kBusy, QStringLiteral("The connection waits for the database server."), m_path);
    if (m_lostInTransaction) {
        if (m_depth > 0)
            throwLost(QStringLiteral("the open transaction was lost with it"));
        m_lostInTransaction = false;
    }
    bool broken = !m_pg || PQstatus(m_pg) != CONNECTION_OK;
    if (!broken && m_generation != g_lostSessions.load() && m_depth == 0) {
        // Another session of the process broke (the server may have
        // restarted): this one is used on only once it answers. A sound one
        // is kept with its session locks, a report run's among them, which
        // a new session could not take over without a moment free between.
        broken = !sessionAnswers();
        if (broken)
            ++g_lostSessions;
        else
            m_generation = g_lostSessions.load();
    }
    if (!broken)
        return;
    if (m_depth > 0) {   // a session that broke under an open transaction
        m_lostInTransaction = true;
        throwLost(QStringLiteral("broken inside a transaction"));
    }
    try {
        connect();
    } catch (const DbError& e) {
        if (m_pg)
            PQfinish(m_pg);
        m_pg = nullptr;
        if (e.isNoAnswer())
            throw;   // the user left the wait for a new session: said in its own words
        throwLost(e.description());
    }
}

bool ServerConnection::sessionAnswers()
{
    if (PQpipelineStatus(m_pg) != PQ_PIPELINE_OFF || PQtransactionStatus(m_pg) != PQTRANS_IDLE)
        return false;
    pg_result* res = execNow("");
    const bool ok = PQresultStatus(res) == PGRES_EMPTY_QUERY;
    PQclear(res);
    return ok && PQstatus(m_pg) == CONNECTION_OK && PQtransactionStatus(m_pg) == PQTRANS_IDLE;
}

// ------------------------------------------------ waiting for the server

void ServerConnection::awaitAnswer()
{
    if (!m_pg)
        return;
    // Events are handled while a window is told of the wait: a statement of
    // this connection begun in one of them would take this one's answer.
    m_awaiting = true;
    Awaited a;
    try {
        a = awaitReady(m_pg, m_session.reach, m_committing, sessionStartText());
    } catch (...) {
        m_awaiting = false;
        throw;
    }
    m_awaiting = false;
    if (!a.answered)
        giveUpLeftSession(a.ended);
}

pg_result* ServerConnection::nextResult()
{
    awaitAnswer();
    return m_pg ? PQgetResult(m_pg) : nullptr;
}

pg_result* ServerConnection::lastResult()
{
    pg_result* last = nullptr;
    while (pg_result* res = nextResult()) {
        PQclear(last);
        last = res;
        const auto st = PQresultStatus(res);
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH || PQstatus(m_pg) == CONNECTION_BAD)
            break;
    }
    return last;
}

pg_result* ServerConnection::execNow(const char* sql)
{
    return m_pg && PQsendQuery(m_pg, sql) ? lastResult() : nullptr;
}

pg_result* ServerConnection::execPreparedNow(const char* name, int count, const char* const* values, const int* lengths,
                                             const int* formats)
{
    return m_pg && PQsendQueryPrepared(m_pg, name, count, values, lengths, formats, 0) ? lastResult() : nullptr;
}

pg_result* ServerConnection::prepareNow(const char* name, const char* text, int count, const unsigned* types)
{
    return m_pg && PQsendPrepare(m_pg, name, text, count, types) ? lastResult() : nullptr;
}

void ServerConnection::giveUpLeftSession(bool ended)
{
    // The statement was cancelled and the session is closed: its process
    // finds its client gone and rolls its transaction back, and is ended on
    // the server as soon as it can be reached. Once a COMMIT was sent,
    // whether it was kept is not known, whatever the server was told: a
    // commit under way (written, waiting for a standby) is kept however
    // its session ends. The server tells later (DbError::commitCheck).
    const bool unsure = m_committing;
    qWarning("the wait for the database server of %s was left: its session was closed%s", qPrintable(m_schema),
             ended ? " and ended" : "");
    leaveToEnd();   // ended or not, until the server no longer shows it: a stopped process keeps its locks
    PQfinish(m_pg);
    m_pg = nullptr;
    m_queued.clear();
    m_held = HeldRows();
    ++g_lostSessions;
    loseRunLocks(QStringLiteral("its wait for the server was left"));
    if (m_depth > 0)
        m_lostInTransaction = true;
    if (unsure)
        throwCommitNotKnown(WaitEnd::Left);
    throw DbError(ErrorKind::ConnectionLost, DbError::kNoAnswer, leftMessage());
}

void ServerConnection::leaveToEnd()
{
    if (m_pg)
        GivenUpSessions::instance().add(m_address, m_session);
}

void ServerConnection::endGivenUpSessions()
{
    if (!GivenUpSessions::instance().any())
        return;
    // Those on the server this session is on: another server would not show them.
    const QByteArray here = sessionKeyOf(m_session.reach);
    for (const GivenUpSessions::Session& g : GivenUpSessions::instance().of(sessionKeyOf(m_address))) {
        if (sessionKeyOf(g.reach) != here)
            continue;
        const QVariantList ids{g.pid.toLongLong(), g.started.toLongLong()};
        auto run = [&](const char* sql) -> std::optional<qint64> {
            auto rs = query(withQuestionMarks(sql), ids);
            return rs.next() ? rs.value(0).toLongLong() : 0;
        };
        if (endSessionSeenGone(run, [](int ms) { QThread::msleep(ms); }))
            GivenUpSessions::instance().gone(g);
    }
}

namespace {
// The schema's write lock (beginWrite): one key, its bits as pg_locks shows them.
const char* kWriteLockKey = "pg_catalog.hashtext(pg_catalog.concat('quorvel:', pg_catalog.current_schema()))";
}  // namespace

bool ServerConnection::lockHeldByGivenUp()
{
    const std::vector<GivenUpSessions::Session> mine = GivenUpSessions::instance().of(sessionKeyOf(m_address));
    if (mine.empty())
        return false;
    // The sessions that hold the lock now, known by id and start as the
    // given-up ones are.
    auto rs = query(QStringLiteral("SELECT l.pid, " QV_EPOCH_MICROS("a.backend_start") " FROM pg_catalog.pg_locks l "
                                   "JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
                                   "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 1 "
                                   "AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database()) "
                                   "AND ((CAST(l.classid AS BIGINT) << 32) | CAST(l.objid AS BIGINT)) = CAST(%1 AS BIGINT)")
                        .arg(QLatin1String(kWriteLockKey)));
    while (rs.next()) {
        const qint64 pid = rs.value(0).toLongLong(), started = rs.value(1).toLongLong();
        for (const GivenUpSessions::Session& g : mine)
            if (g.pid.toLongLong() == pid && g.started.toLongLong() == started)
                return true;
    }
    return false;
}

namespace {
// A run's lock: a session lock of its own key pair, apart from the
// schema's transaction lock (one key) and from other schemas' runs.
const QString kRunLockKey = QStringLiteral("pg_catalog.hashtext(pg_catalog.concat('quorvel-run:', pg_catalog.current_schema())), "
                                           "CAST(? AS pg_catalog.int4)");
}  // namespace

Connection::RunLock ServerConnection::lockRun(qint64 runId)
{
    if (m_runLocks.contains(runId))
        return RunLock::Held;
    if (runId <= 0 || runId > std::numeric_limits<qint32>::max())
        return RunLock::Unknown;
    auto rs = query(QStringLiteral("SELECT pg_catalog.pg_try_advisory_lock(%1)").arg(kRunLockKey), {runId});
    const bool taken = rs.next() && rs.value(0).toBool();
    if (taken) {
        m_runLocks.append(runId);
        m_lostRunLocks.removeOne(runId);
    }
    return taken ? RunLock::Taken : RunLock::Held;
}

void ServerConnection::unlockRun(qint64 runId)
{
    m_lostRunLocks.removeOne(runId);
    if (!m_runLocks.removeOne(runId))
        return;
    query(QStringLiteral("SELECT pg_catalog.pg_advisory_unlock(%1)").arg(kRunLockKey), {runId}).next();
}

bool ServerConnection::runLockKept(qint64 runId)
{
    if (!m_runLocks.contains(runId))
        return false;
    // The session that took the lock answers now, so it has held it since:
    // a session that broke meanwhile lets its locks go, and is never the
    // one that answers after it.
    try {
        query(QStringLiteral("SELECT 1")).next();
    } catch (const DbError& e) {
        if (!e.isConnectionLost())
            throw;
    }
    return m_runLocks.contains(runId) && m_pg && PQstatus(m_pg) == CONNECTION_OK;
}

bool ServerConnection::runLockLost(qint64 runId) const
{
    return m_lostRunLocks.contains(runId) || (m_runLocks.contains(runId) && (!m_pg || PQstatus(m_pg) != CONNECTION_OK));
}

void ServerConnection::loseRunLocks(const QString& why)
{
    // A session's locks go with it. They are never taken again on their own:
    // the runs were free meanwhile, and another workstation may have
    // removed them; their owners find out (runLockLost) and decide.
    for (qint64 id : std::as_const(m_runLocks)) {
        qWarning("report run %lld of %s lost its lock: %s", qlonglong(id), qPrintable(m_schema), qPrintable(why));
        m_lostRunLocks.append(id);
    }
    m_runLocks.clear();
}

std::function<ConnPtr()> ServerConnection::reopener() const
{
    return [address = m_address, schema = m_schema, mode = m_mode == Mode::CreateIfMissing ? Mode::OpenExisting : m_mode,
            busyMs = m_busyMs] {
        ConnPtr cn = open(address, schema, mode);
        cn->setBusyTimeout(busyMs);
        return cn;
    };
}

void ServerConnection::checkLost(pg_result* res)
{
    if (!sessionGone(m_pg, res))
        return;
    const QString why = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_pg)).trimmed();
    // The server's own word that it ended the session (shut down, restarted,
    // ended by another session) comes instead of the commit's answer: the
    // transaction was not kept. Without it (the connection broke) nobody knows.
    const bool serverSaid = res && PQresultErrorField(res, PG_DIAG_SQLSTATE) != nullptr;
    PQclear(res);
    // The server may still keep the session (the network broke, not the
    // server): it is ended there as soon as the server can be reached.
    leaveToEnd();
    ++g_lostSessions;
    loseRunLocks(QStringLiteral("its session broke"));
    if (m_depth > 0)
        m_lostInTransaction = true;
    if (m_committing && !serverSaid) {
        // The COMMIT may have reached the server before the connection broke.
        qWarning("database server session of %s lost at a commit: %s", qPrintable(m_schema),
                 qPrintable(withoutSettingsValues(why, m_address)));
        throwCommitNotKnown(WaitEnd::LostAtCommit);
    }
    throwLost(why);
}

bool ServerConnection::inTransaction() const { return m_pg && PQtransactionStatus(m_pg) != PQTRANS_IDLE; }

bool ServerConnection::guarded() const { return m_unguarded == 0 && PQtransactionStatus(m_pg) == PQTRANS_INTRANS; }

bool ServerConnection::prepareGuard()
{
    if (m_guardPrepared)
        return true;
    // Parsing the two never fails; a session that broke is found by the statement.
    for (const auto& [name, text] : {std::pair{kGuardSavepoint, kStmtSavepoint}, std::pair{kGuardRelease, kStmtRelease}}) {
        pg_result* res = prepareNow(name, text, 0, nullptr);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        if (!ok)
            return false;
    }
    return m_guardPrepared = true;
}

void ServerConnection::raiseServer(pg_result* res, const QString& sql)
{
    checkLost(res);
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    QString msg =
        withoutSettingsNames(QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_pg)).trimmed(), m_address);
    if (res)
        PQclear(res);
    const ErrorKind kind = kindOfState(state);
    // A right the login lacks, in words that say which (the statement's own
    // text when it is the one under way).
    if (kind == ErrorKind::Denied)
        msg = deniedMessage(sql.isEmpty() && m_step ? *m_step : sql, msg);
    // A key that another row holds carries the file's number of it.
    throw DbError(kind, state == "23505" ? kKeyTaken : numberOf(kind), msg, sql.isEmpty() ? m_path : sql);
}

// --------------------------------------------------------------- statements

Recordset ServerConnection::run(const QString& sql, const QVariantList* list, const Named* named)
{
    const Step step(*this, sql);
    ensureSession();
    return Recordset(shared_from_this(), std::make_unique<ServerCursor>(serverRun(sql, list, named)), sql);
}

pg_result* ServerConnection::queryResult(const QString& sql, const QVariantList& params)
{
    const Step step(*this, sql);
    ensureSession();
    return serverRun(sql, &params, nullptr);
}

QVariant ServerConnection::resultValue(const pg_result* res, int row, int i)
{
    // Values as the file back end gives them: whole numbers as integers,
    // other numbers as doubles, truth values as 0/1, everything else as text.
    if (PQgetisnull(res, row, i))
        return QVariant::fromValue(nullptr);
    const char* raw = PQgetvalue(res, row, i);
    const int len = PQgetlength(res, row, i);
    switch (PQftype(res, i)) {
    case 16:  // bool
        return QVariant(qlonglong(raw[0] == 't' ? 1 : 0));
    case 20: case 21: case 23: case 26:  // int8, int2, int4, oid
        return QVariant(QByteArray::fromRawData(raw, len).toLongLong());
    case 700: case 701:
        return QVariant(QByteArray::fromRawData(raw, len).toDouble());
    case 1700: {  // numeric: sum() of whole numbers stays whole
        const QByteArray t = QByteArray::fromRawData(raw, len);
        bool ok = false;
        const qlonglong n = t.contains('.') ? 0 : t.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant(t.toDouble());
    }
    case 17: {  // bytea
        size_t n = 0;
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &n);
        QByteArray out(reinterpret_cast<const char*>(b), qsizetype(n));
        PQfreemem(b);
        return QVariant(out);
    }
    default:
        return QVariant(QString::fromUtf8(raw, len));
    }
}

void ServerConnection::execQueued(const QString& sql, const QVariantList& values)
{
    const Step step(*this, sql);
    ensureSession();
    m_queueAny = true;
    bool queued = false;
    pg_result* res = nullptr;
    try {
        res = serverRun(sql, &values, nullptr, &queued);
    } catch (...) {
        m_queueAny = false;
        throw;
    }
    m_queueAny = false;
    if (!queued)
        PQclear(res);
}

int ServerConnection::runExec(const QString& sql, const QVariantList* list, const Named* named)
{
    const Step step(*this, sql);
    ensureSession();
    bool queued = false;
    pg_result* res = serverRun(sql, list, named, &queued);
    if (queued)
        return 1;   // a one-row insert, its result read with the next statement's
    const int changed = atoi(PQcmdTuples(res));
    PQclear(res);
    return changed;
}

void ServerConnection::runScript(const QString& sql, bool guarded)
{
    const Step step(*this, sql);
    ensureSession();
    serverScript(sql, guarded);
}

void ServerConnection::serverScript(const QString& sql, bool guarded, QByteArray* value)
{
    // Queued inserts first; a rollback takes a failed one back with the rest.
    if (hasQueued())
        sendQueued(!sql.startsWith(QLatin1String("ROLLBACK"), Qt::CaseInsensitive));
    QByteArray text = mapDdl(FigureFunctionsForServer(sql)).toUtf8();
    guarded = guarded && PQtransactionStatus(m_pg) == PQTRANS_INTRANS;
    if (guarded)   // one round trip; the line breaks keep a closing "--" comment from swallowing the release
        text = QByteArray(kStmtSavepoint) + ";\n" + text + "\n;" + kStmtRelease;
    pg_result* res = execNow(text.constData());
    const auto st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
        if (guarded && PQtransactionStatus(m_pg) == PQTRANS_INERROR)
            PQclear(execNow(kStmtUndo));
        raiseServer(res, sql.left(200));
    }
    if (value && st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0)
        *value = QByteArray(PQgetvalue(res, 0, PQnfields(res) - 1));
    PQclear(res);
    // A prepared "select *" over a changed table would fail: prepare again.
    static const QRegularExpression ddl(QStringLiteral(R"(\b(alter|drop|create)\b)"), QRegularExpression::CaseInsensitiveOption);
    if (sql.contains(ddl)) {
        forgetPrepared();
        m_versionTable.reset();
        takeBackCodeRights(tablesMadeBy(QString::fromUtf8(text)));
    }
}

void ServerConnection::takeBackCodeRights(const QStringList& tables)
{
    if (tables.isEmpty())
        return;
    // Default privileges may have given other roles TRIGGER, REFERENCES or
    // TRUNCATE on a table as it was made: taken back at once, in the
    // transaction that made it, so no other role puts code on a table of
    // the program's. (Names as the script wrote them, found on the
    // session's path as the script's were; exact types only.)
    auto rs = query(QStringLiteral(
                        "SELECT pg_catalog.quote_ident(CAST(n.nspname AS pg_catalog.text)) || '.' "
                        "|| pg_catalog.quote_ident(CAST(c.relname AS pg_catalog.text)), "
                        "CASE WHEN a.grantee = CAST(0 AS pg_catalog.oid) THEN 'PUBLIC' "
                        "ELSE pg_catalog.quote_ident(CAST(pg_catalog.pg_get_userbyid(a.grantee) AS pg_catalog.text)) END "
                        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace, "
                        "pg_catalog.aclexplode(c.relacl) a "
                        "WHERE c.oid = ANY (ARRAY(SELECT CAST(pg_catalog.to_regclass(m.t) AS pg_catalog.oid) "
                        "FROM pg_catalog.unnest(CAST(? AS pg_catalog.text[])) m (t))) "
                        "AND a.grantee <> c.relowner AND pg_catalog.pg_has_role(c.relowner, 'USAGE') "
                        "AND a.privilege_type = ANY (CAST('{TRIGGER,REFERENCES,TRUNCATE}' AS pg_catalog.text[])) "
                        "GROUP BY 1, 2"),
                    {schemaArray(tables)});
    QStringList revoke;
    while (rs.next())
        revoke << QStringLiteral("REVOKE TRIGGER, REFERENCES, TRUNCATE ON TABLE %1 FROM %2 CASCADE")
                      .arg(rs.value(0).toString(), rs.value(1).toString());
    rs = Recordset();
    if (!revoke.isEmpty())
        serverScript(revoke.join(QStringLiteral("; ")), true);
}

pg_result* ServerConnection::serverExecGuarded(const QByteArray& name, int count, const char* const* values,
                                         const int* lengths, const int* formats)
{
    if (!guarded())
        return execPreparedNow(name.constData(), count, values, lengths, formats);
    return runGuarded([&] { return PQsendQueryPrepared(m_pg, name.constData(), count, values, lengths, formats, 0); },
                      [&] { return execPreparedNow(name.constData(), count, values, lengths, formats); });
}

pg_result* ServerConnection::runGuarded(const std::function<int()>& send, const std::function<pg_result*()>& alone)
{
    const bool prepared = prepareGuard();
    if (!PQenterPipelineMode(m_pg))
        return alone();
    // Savepoint, statement and release travel together in one round trip.
    // When the statement fails the server skips the release; the savepoint
    // is then rolled back, which leaves the transaction as it was before.
    auto control = [&](const char* name, const char* text) {
        return prepared ? PQsendQueryPrepared(m_pg, name, 0, nullptr, nullptr, nullptr, 0)
                        : PQsendQueryParams(m_pg, text, 0, nullptr, nullptr, nullptr, nullptr, 0);
    };
    const bool sent = control(kGuardSavepoint, kStmtSavepoint) && send() && control(kGuardRelease, kStmtRelease)
                      && PQpipelineSync(m_pg);
    pg_result* results[3] = {nullptr, nullptr, nullptr};
    if (sent) {
        for (pg_result*& r : results) {
            r = nextResult();
            while (pg_result* more = nextResult())   // the end of this statement's results
                PQclear(more);
        }
        PQclear(nextResult());   // the pipeline's sync
    }
    PQexitPipelineMode(m_pg);
    auto ok = [](pg_result* r) {
        const auto st = PQresultStatus(r);
        return r && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
    };
    if (!sent || !results[0]) {
        for (pg_result* r : results)
            PQclear(r);
        return nullptr;   // the connection failed: raiseServer reads its message
    }
    if (ok(results[0]) && ok(results[1]) && ok(results[2])) {
        PQclear(results[0]);
        PQclear(results[2]);
        return results[1];
    }
    if (PQtransactionStatus(m_pg) == PQTRANS_INERROR)
        PQclear(execNow(kStmtUndo));
    pg_result* failed = !ok(results[0]) ? results[0] : !ok(results[1]) ? results[1] : results[2];
    for (pg_result* r : results)
        if (r != failed)
            PQclear(r);
    return failed;
}

const ServerStatement& ServerConnection::serverStatement(const QString& original)
{
    ++m_useClock;
    for (auto it = m_serverCache.begin(); it != m_serverCache.end(); ++it) {
        if (it->first == original) {
            // Most recently used first: the ones at the end make room.
            if (it != m_serverCache.begin())
                std::rotate(m_serverCache.begin(), it, it + 1);
            return *m_serverCache.front().second;
        }
    }
    auto stmt = std::make_shared<ServerStatement>();
    const QString sql = FigureFunctionsForServer(original);
    QString out;
    out.reserve(sql.size() + 8);
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {   // a literal or a quoted name, kept whole
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j - 1;
        } else if (c == QLatin1Char('?')) {
            stmt->names << QString();
            ++stmt->positional;
            out += QLatin1Char('$') + QString::number(stmt->names.size());
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))
                   && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int idx = -1;
            for (int k = 0; k < stmt->names.size(); ++k)
                if (stmt->names.at(k).compare(name, Qt::CaseInsensitive) == 0)
                    idx = k;
            if (idx < 0) {
                stmt->names << name;
                idx = int(stmt->names.size()) - 1;
            }
            out += QLatin1Char('$') + QString::number(idx + 1);
            i = j - 1;
        } else {
            out += c;
        }
    }
    stmt->text = out.toUtf8();
    static const QRegularExpression oneRow(QStringLiteral(R"(^\s*insert\s+into\s+[\w.]+\s*\([^()]*\)\s*values\s*\([^()]*\)\s*;?\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    stmt->oneRowInsert = oneRow.match(out).hasMatch();
    if (stmt->oneRowInsert) {
        const qsizetype open = stmt->text.lastIndexOf('(');
        const qsizetype close = stmt->text.lastIndexOf(')');
        const QByteArray row = stmt->text.mid(open, close - open + 1);
        if (open > 0 && close > open && !row.contains('\'') && !row.contains('"') && !row.contains('-')) {
            stmt->head = stmt->text.left(open);
            stmt->row = row;
        }
    }
    ++m_prepared;
    m_serverCache.insert(m_serverCache.begin(), {original, stmt});
    if (m_serverCache.size() > 96) {
        m_unprepare << m_serverCache.back().second->preparedNames();
        m_serverCache.pop_back();
    }
    return *stmt;
}

pg_result* ServerConnection::serverRun(const QString& sql, const QVariantList* list, const Named* named, bool* queued)
{
    const std::shared_ptr<ServerStatement> keep = [&] {
        serverStatement(sql);
        return m_serverCache.front().second;
    }();
    const ServerStatement& st = *keep;
    const int count = int(st.names.size());
    if (st.positional && st.positional != count)
        throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("The statement mixes ? and named parameters"), sql);
    QVariantList values;
    if (list) {
        if (count != list->size())
            throw DbError(ErrorKind::Misuse, kRange,
                          QStringLiteral("Statement takes %1 values, %2 given").arg(count).arg(list->size()), sql);
        if (count && !st.positional)
            throw DbError(ErrorKind::Misuse, kRange,
                          QStringLiteral("Parameter :%1 is named: give the values by name").arg(st.names.first()), sql);
        values = *list;
    } else {
        if (st.positional)
            throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("Parameter 1 has no name: give the values as a list"), sql);
        values = valuesInOrder(*named, st.names, sql);
    }

    // Numbers travel typed so that the server compares them as numbers; texts
    // travel untyped so that the server takes the type of what they meet.
    std::vector<QByteArray> data(count);
    std::vector<const char*> ptrs(count, nullptr);
    std::vector<unsigned> types(count, 0);
    std::vector<int> lengths(count, 0), formats(count, 0);
    for (int i = 0; i < count; ++i) {
        const QVariant& v = values.at(i);
        if (!v.isValid() || v.isNull()) {
            if (v.metaType().id() == QMetaType::QString)
                ptrs[i] = "";   // a null QString is the empty text, never Null
            continue;
        }
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            data[i] = v.toBool() ? "1" : "0";
            types[i] = 20;
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
        case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
            data[i] = QByteArray::number(v.toLongLong());
            types[i] = 20;   // int8
            break;
        case QMetaType::Double: case QMetaType::Float:
            data[i] = QByteArray::number(v.toDouble(), 'g', 17);
            types[i] = 701;  // float8
            break;
        case QMetaType::QDate:
            data[i] = toIsoDate(v.toDate()).toUtf8();
            break;
        case QMetaType::QDateTime:
            data[i] = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            break;
        case QMetaType::QByteArray:
            data[i] = v.toByteArray();
            types[i] = 17;   // bytea, sent as is
            formats[i] = 1;
            lengths[i] = int(data[i].size());
            break;
        default:
            data[i] = v.toString().toUtf8();
            break;
        }
        ptrs[i] = data[i].constData();
    }
    pg_result* res = runPrepared(keep, types, ptrs, lengths, formats, sql, queued);
    if (queued && *queued)
        return nullptr;
    const auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        raiseServer(res, sql);
    return res;
}

pg_result* ServerConnection::runPrepared(const std::shared_ptr<ServerStatement>& stmt, const std::vector<unsigned>& types,
                                   const std::vector<const char*>& values, const std::vector<int>& lengths,
                                   const std::vector<int>& formats, const QString& sql, bool* queued)
{
    ServerStatement& st = *stmt;
    const int count = int(types.size());
    auto prepared = [&] {
        return std::find_if(st.prepared.begin(), st.prepared.end(), [&](const auto& p) { return p.first == types; });
    };
    const bool queue = queued && (st.oneRowInsert || m_queueAny);
    // Consecutive rows of one insert are held back and go as one statement
    // of many rows: the server runs one statement instead of one a row.
    const bool hold = queue && !m_queueAny && !st.row.isEmpty() && count > 0 && queueing()
                      && prepared() != st.prepared.end();
    if (m_held.rows > 0
        && (!hold || m_held.st != stmt || m_held.types != types || m_held.rows >= kHeldRows
            || (m_held.rows + 1) * count > kMaxParams))
        flushRows();
    // Inside a WholeTransaction a one-row insert is queued: it travels with
    // the next statement that waits for its result, in one round trip.
    // A bounded queue: the server's answers to it never fill the socket.
    if (!m_queued.empty() && (!queueing() || prepared() == st.prepared.end() || m_queued.size() >= 256))
        sendQueued(true);
    if (hold && queueing()) {
        if (m_held.rows == 0) {
            m_held.st = stmt;
            m_held.types = types;
            m_held.sql = sql;
        }
        for (int i = 0; i < count; ++i) {
            const bool null = values[i] == nullptr;
            m_held.null.push_back(null);
            m_held.data.push_back(null ? QByteArray()
                                       : formats[i] == 1 ? QByteArray(values[i], lengths[i])
                                                         : QByteArray(values[i]));
            m_held.formats.push_back(formats[i]);
        }
        ++m_held.rows;
        *queued = true;
        return nullptr;
    }
    if (queueing() && prepared() != st.prepared.end() && (!m_queued.empty() || queue)) {
        const bool sent = enterQueue() && PQsendQueryPrepared(m_pg, prepared()->second.constData(), count, values.data(),
                                                              lengths.data(), formats.data(), 0);
        if (sent) {
            m_queued.push_back({sql, nullptr, {}});
            if (queue) {
                *queued = true;
                return nullptr;
            }
            return sendQueued(true, true);   // its result with the queued ones'
        }
        if (PQpipelineStatus(m_pg) != PQ_PIPELINE_OFF)
            sendQueued(true);   // a session that failed is reported lost; else the statement runs alone
    }
    // Statements dropped from the cache are let go on the server, outside a
    // transaction (where a failure could not spoil one).
    if (!m_unprepare.isEmpty() && PQtransactionStatus(m_pg) == PQTRANS_IDLE) {
        QByteArray sql;
        for (const QByteArray& name : std::as_const(m_unprepare))
            sql += "DEALLOCATE " + name + ";";
        m_unprepare.clear();
        PQclear(execNow(sql.constData()));
    }
    for (int attempt = 0;; ++attempt) {
        auto it = prepared();
        if (it == st.prepared.end()) {
            // A statement the server refuses fails alone inside a transaction, as on a file.
            const QByteArray name = "qv" + QByteArray::number(nextPreparedNumber());
            auto alone = [&] { return prepareNow(name.constData(), st.text.constData(), count, types.data()); };
            pg_result* res = guarded() ? runGuarded(
                                             [&] {
                                                 return PQsendPrepare(m_pg, name.constData(), st.text.constData(), count,
                                                                      types.data());
                                             },
                                             alone)
                                       : alone();
            if (PQresultStatus(res) != PGRES_COMMAND_OK)
                return res;
            PQclear(res);
            st.prepared.emplace_back(types, name);
            it = st.prepared.end() - 1;
        }
        pg_result* res = serverExecGuarded(it->second, count, values.data(), lengths.data(), formats.data());
        // A table changed under a prepared "select *": the statement is
        // prepared again and run once more (the failure was undone).
        const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
        if (attempt == 0 && state == "0A000" && PQtransactionStatus(m_pg) != PQTRANS_INERROR) {
            PQclear(res);
            PQclear(execNow(("DEALLOCATE " + it->second).constData()));
            st.prepared.erase(it);
            continue;
        }
        return res;
    }
}

bool ServerConnection::queueing() const
{
    // Never behind a failed statement: its transaction refuses the rest at once.
    return m_unguarded > 0 && m_depth > 0 && !m_lostInTransaction
           && (hasQueued() || PQtransactionStatus(m_pg) == PQTRANS_INTRANS);
}

void ServerConnection::flushRows()
{
    HeldRows h;
    std::swap(h, m_held);
    if (h.rows == 0)
        return;
    ServerStatement& st = *h.st;
    const int count = int(h.types.size());
    bool sent = enterQueue();
    for (int at = 0; sent && at < h.rows;) {
        int n = 1;
        while (n * 2 <= h.rows - at && n * 2 <= kHeldRows)
            n *= 2;
        QByteArray name;
        if (n == 1) {
            auto it = std::find_if(st.prepared.begin(), st.prepared.end(), [&](const auto& p) { return p.first == h.types; });
            if (it != st.prepared.end())
                name = it->second;
        } else {
            auto it = std::find_if(st.multi.begin(), st.multi.end(),
                                   [&](const auto& m) { return std::get<0>(m) == n && std::get<1>(m) == h.types; });
            if (it != st.multi.end()) {
                name = std::get<2>(*it);
            } else {
                // The text of n rows: the row again with its "$k" moved on by
                // a row's count of values each time.
                static const QRegularExpression mark(QStringLiteral(R"(\$(\d+))"));
                const QString row = QString::fromUtf8(st.row);
                QByteArray text = st.head;
                for (int r = 0; r < n; ++r) {
                    if (r)
                        text += ", ";
                    QString moved;
                    qsizetype last = 0;
                    for (auto m = mark.globalMatch(row); m.hasNext();) {
                        const auto hit = m.next();
                        moved += QStringView(row).mid(last, hit.capturedStart() - last);
                        moved += QLatin1Char('$') + QString::number(hit.captured(1).toInt() + r * count);
                        last = hit.capturedEnd();
                    }
                    moved += QStringView(row).mid(last);
                    text += moved.toUtf8();
                }
                std::vector<unsigned> types;
                for (int r = 0; r < n; ++r)
                    types.insert(types.end(), h.types.begin(), h.types.end());
                name = "qv" + QByteArray::number(nextPreparedNumber());
                sent = PQsendPrepare(m_pg, name.constData(), text.constData(), int(types.size()), types.data());
                if (!sent)
                    break;
                st.multi.emplace_back(n, h.types, name);
                m_queued.push_back({h.sql, h.st, name});
            }
        }
        std::vector<const char*> ptrs(size_t(n) * count);
        std::vector<int> lengths(ptrs.size());
        std::vector<int> formats(ptrs.size());
        for (size_t i = 0; i < ptrs.size(); ++i) {
            const size_t k = size_t(at) * count + i;
            ptrs[i] = h.null[k] ? nullptr : h.data[k].constData();
            lengths[i] = int(h.data[k].size());
            formats[i] = h.formats[k];
        }
        sent = name.isEmpty() ? PQsendQueryParams(m_pg, st.text.constData(), count, h.types.data(), ptrs.data(),
                                                  lengths.data(), formats.data(), 0)
                              : PQsendQueryPrepared(m_pg, name.constData(), int(ptrs.size()), ptrs.data(), lengths.data(),
                                                    formats.data(), 0);
        if (sent)
            m_queued.push_back({h.sql, nullptr, {}});
        at += n;
    }
    if (!sent && PQpipelineStatus(m_pg) != PQ_PIPELINE_OFF)
        sendQueued(true);   // the session failed: reported lost
    else if (!sent)
        checkLost(nullptr);
}

bool ServerConnection::enterQueue()
{
    return PQpipelineStatus(m_pg) == PQ_PIPELINE_ON || PQenterPipelineMode(m_pg);
}

pg_result* ServerConnection::sendQueued(bool raise, bool last)
{
    if (m_held.rows > 0) {
        if (raise)
            flushRows();
        else
            m_held = HeldRows();   // before a rollback: never sent
    }
    std::vector<Queued> queued;
    queued.swap(m_queued);
    pg_result* failed = nullptr;
    QString failedSql;
    pg_result* result = nullptr;
    bool broken = !PQpipelineSync(m_pg);
    for (size_t i = 0; i < queued.size() && !broken; ++i) {
        pg_result* r = nextResult();
        if (!r) {
            broken = true;
            break;
        }
        while (pg_result* more = nextResult())   // the end of this statement's results
            PQclear(more);
        const auto st = PQresultStatus(r);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            if (last && i + 1 == queued.size())
                result = r;
            else
                PQclear(r);
        } else {
            // A form of several rows that the server did not prepare is not kept.
            if (queued.at(i).madeFor) {
                auto& multi = queued.at(i).madeFor->multi;
                multi.erase(std::remove_if(multi.begin(), multi.end(),
                                           [&](const auto& m) { return std::get<2>(m) == queued.at(i).made; }),
                            multi.end());
            }
            if (st == PGRES_PIPELINE_ABORTED || failed) {
                PQclear(r);
            } else {
                failed = r;   // the first failure: the statements after it were skipped
                failedSql = queued.at(i).sql;
            }
        }
    }
    // Forms whose preparing was never read (the session broke) are not kept either.
    if (broken)
        for (const Queued& q : queued)
            if (q.madeFor)
                q.madeFor->multi.clear();
    if (!broken)
        PQclear(nextResult());   // the pipeline's sync
    PQexitPipelineMode(m_pg);
    if (broken) {
        PQclear(failed);
        PQclear(result);
        if (!raise)
            return nullptr;
        checkLost(nullptr);   // no result: the session is gone
    }
    if (failed) {
        PQclear(result);
        if (!raise) {
            PQclear(failed);
            return nullptr;
        }
        raiseServer(failed, failedSql);
    }
    return result;
}

void ServerConnection::forgetPrepared()
{
    if (!m_pg)
        return;
    bool any = false;
    for (auto& entry : m_serverCache) {
        any = any || !entry.second->prepared.empty() || !entry.second->multi.empty();
        entry.second->prepared.clear();
        entry.second->multi.clear();
    }
    m_unprepare.clear();
    if (any || m_guardPrepared || !m_beginWrite.name.isEmpty() || !m_beginOwn.name.isEmpty() || !m_kept.byText.isEmpty())
        PQclear(execNow("DEALLOCATE ALL"));
    m_kept = KeptStatements();
    m_guardPrepared = false;
    m_beginWrite = PreparedBegin();
    m_beginOwn = PreparedBegin();
}

// ------------------------------------------------------------ transactions

QString ServerConnection::beginQuestion(bool write) const
{
    return write ? QStringLiteral("SELECT pg_catalog.pg_advisory_xact_lock(%1), %2").arg(QLatin1String(kWriteLockKey), marksStateOrNone())
                 : QStringLiteral("SELECT %1").arg(marksStateOrNone());
}

QString ServerConnection::beginScript(bool write)
{
    // The question is prepared once a session, in the round trip of the
    // first BEGIN that asks it (and again when the marks found ready
    // change): the server plans it at its first run and never again.
    PreparedBegin& p = write ? m_beginWrite : m_beginOwn;
    const QString question = beginQuestion(write);
    QString script;
    if (p.name.isEmpty() || p.question != question) {
        forgetBegin(p);
        p.name = "qv_begin" + QByteArray::number(nextPreparedNumber());
        p.question = question;
        // After the BEGIN: nothing before it may start the transaction
        // (its isolation would be the session's default).
        script = QStringLiteral("PREPARE %1 AS %2; ").arg(QString::fromLatin1(p.name), question);
    }
    return QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED; %1EXECUTE %2").arg(script, QString::fromLatin1(p.name));
}

void ServerConnection::forgetBegin(PreparedBegin& p)
{
    // Let go outside a transaction; a BEGIN that failed may or may not have
    // prepared it, and the next one prepares its own.
    if (!p.name.isEmpty())
        m_unprepare << p.name;
    p = PreparedBegin();
}

void ServerConnection::beginWrite()
{
    // The server's form of BEGIN IMMEDIATE: one writer at a time per schema
    // (per database file), waiting at most the busy timeout for the lock.
    // Read committed whatever the server's default: each statement after the
    // lock sees what the writer before committed ("largest plus one").
    // The BEGIN and the lock travel together in one round trip: a lock that
    // times out leaves the transaction failed, and it is rolled back here.
    // A session of this process given up on the same database may still
    // hold that lock: it is ended first.
    // Whether its commit writes a mark is asked in the same round trip.
    // What it asks before its begin is the write's too.
    // (Told as the BEGIN it is, whatever of it is sent.)
    const QString begin = QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED; ") + beginQuestion(true);
    const Step step(*this, begin);
    m_ownRows = false;
    m_markCommit = false;
    endGivenUpSessions();
    try {
        // A session opened anew (the last one broke or was given up) finds
        // its marks before the BEGIN asks after them.
        ensureSession();
        if (m_marksLook)
            lookAtMarks();
        takeMarksState(scriptValue(beginScript(true)));
    } catch (const DbError& e) {
        forgetBegin(m_beginWrite);
        if (m_pg && PQstatus(m_pg) == CONNECTION_OK && inTransaction())
            PQclear(execNow("ROLLBACK"));
        // Not another user's work but this program's own session, which
        // the server has not let go of yet: said so. Another workstation's
        // lock is told as such.
        if (e.isBusy() && m_pg && PQstatus(m_pg) == CONNECTION_OK) {
            bool own = false;
            try {
                own = lockHeldByGivenUp();
            } catch (const DbError&) {
                // Not known: told as the busy store it is.
            }
            if (own)
                throw DbError(ErrorKind::Busy, DbError::kHeldByOwnSession, heldByOwnSessionMessage(), m_path);
        }
        throw;
    } catch (...) {
        forgetBegin(m_beginWrite);
        if (m_pg && PQstatus(m_pg) == CONNECTION_OK && inTransaction())
            PQclear(execNow("ROLLBACK"));
        throw;
    }
}

void ServerConnection::beginOwnRows()
{
    // Rows that are the writer's alone: no lock of the schema, so another
    // session writing its own rows of the same tables goes on beside it.
    const QString begin = QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED; ") + beginQuestion(false);
    const Step step(*this, begin);   // what it asks before its begin is the run's too
    m_ownRows = true;
    m_markCommit = false;
    try {
        ensureSession();
        if (m_marksLook)
            lookAtMarks();
        takeMarksState(scriptValue(beginScript(false)));
    } catch (...) {
        forgetBegin(m_beginOwn);
        if (m_pg && PQstatus(m_pg) == CONNECTION_OK && inTransaction())
            PQclear(execNow("ROLLBACK"));
        throw;
    }
}

void ServerConnection::commitWrite()
{
    if (m_lostInTransaction)
        throwLost(QStringLiteral("the transaction was not committed"));
    // A broken session is reported as such before anything is sent.
    ensureSession();
    // A server transaction that failed earlier would end in a silent
    // rollback on COMMIT: report it as the failure it is.
    if (!hasQueued() && PQtransactionStatus(m_pg) == PQTRANS_INERROR)
        throw DbError(ErrorKind::Other, kError, QStringLiteral("The transaction was rolled back after an earlier error"), m_path);
    m_committing = true;
    m_commitMark = m_markCommit && m_session.started != 0 ? newCommitMark() : 0;
    const auto committed = qScopeGuard([this] {
        m_committing = false;
        m_commitMark = 0;
        m_markCommit = false;
    });
    flushRows();
    // The mark and the COMMIT travel after the queued statements, in one
    // round trip: when one of them fails the server skips the rest, the
    // failure is raised, and the caller's rollback ends the transaction.
    // The mark is written only by a transaction that wrote something (it
    // has a transaction id): one that wrote nothing commits without waiting
    // for the disk.
    if (hasQueued() || m_commitMark > 0) {
        const QByteArray started = QByteArray::number(m_session.started), mark = QByteArray::number(m_commitMark);
        const char* values[] = {started.constData(), mark.constData()};
        bool sent = enterQueue();
        if (sent && m_commitMark > 0) {
            sent = PQsendQueryParams(m_pg, m_markSql.constData(), 2, nullptr, values, nullptr, nullptr, 0);
            if (sent)
                m_queued.push_back({kMarkStep, nullptr, {}});
        }
        // A mark that fails (its table or function dropped, the rights to
        // it taken meanwhile) fails this save, in words that say so: the
        // marks are looked at before the next one, which goes on at once.
        try {
            if (sent && PQsendQueryParams(m_pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0)) {
                m_queued.push_back({QStringLiteral("COMMIT"), nullptr, {}});
                sendQueued(true);
                return;
            }
            sendQueued(true);   // a session that failed is reported lost
        } catch (const DbError& e) {
            // A mark that waited out the lock timeout (the marks' owner
            // bringing them to their rights meanwhile) met a busy server:
            // nothing was changed, and the save is told as any busy one.
            if (m_commitMark > 0 && e.source() == kMarkStep && e.isBusy())
                throw;
            if (m_commitMark > 0) {
                m_marksLook = true;
                forgetMarksFound(pathKey(), m_schema);
            }
            // A login that may write no table of the company is told so:
            // saving again changes nothing until it is given the right.
            if (m_commitMark > 0 && e.source() == kMarkStep && e.isDenied())
                throw DbError(ErrorKind::Denied, kError,
                              deniedRightMessage(QStringLiteral("change"), QStringLiteral("the tables of the schema %1").arg(m_schema),
                                                 QStringLiteral("permission denied for schema %1").arg(m_schema)),
                              m_path);
            if (m_commitMark > 0 && e.source() == kMarkStep && !e.isConnectionLost()) {
                qWarning("the commit mark of %s failed: %s", qPrintable(m_schema), qPrintable(e.description()));
                throw DbError(ErrorKind::Other, DbError::kMarkFailed, markFailedMessage(), m_path);
            }
            throw;
        }
        if (PQtransactionStatus(m_pg) == PQTRANS_INERROR)
            throw DbError(ErrorKind::Other, kError, QStringLiteral("The transaction was rolled back after an earlier error"), m_path);
    }
    control(QStringLiteral("COMMIT"));
}

void ServerConnection::rollbackWrite()
{
    m_readTransaction = false;
    if (m_lostInTransaction) {
        m_lostInTransaction = false;   // nothing to roll back: the session and its transaction are gone
        m_queued.clear();
        m_held = HeldRows();
        return;
    }
    if (m_awaiting)   // begun in an event handled while this connection waits for the server
        throw DbError(ErrorKind::Busy, kBusy, QStringLiteral("The connection waits for the database server."), m_path);
    if (hasQueued() && m_pg)
        sendQueued(false);
    // On the transaction's own session: one that another session's loss
    // made suspect is not replaced first (a new one has nothing to roll back).
    if (m_pg && PQstatus(m_pg) == CONNECTION_OK && inTransaction())
        serverScript(QStringLiteral("ROLLBACK"), false);
}

QString ServerConnection::beginRead(const QString& shared)
{
    // The snapshot is taken and exported outside a savepoint (the server
    // exports none from a subtransaction) and kept until endRead; the id of
    // another session's snapshot goes into the statement text, so only its
    // own form is accepted.
    static const QRegularExpression snapshotId(QStringLiteral("^[0-9A-Fa-f]+(-[0-9A-Fa-f]+)*$"));
    if (!shared.isEmpty() && !snapshotId.match(shared).hasMatch())
        throw DbError(ErrorKind::Misuse, kMisuse, QStringLiteral("'%1' is not a snapshot of the server").arg(shared));
    ++m_unguarded;
    QString id = shared;
    // A read holds no lock that a writer waits for: the server does not end
    // it for sitting idle while the program works elsewhere between reads.
    const QString idleKept = QStringLiteral("; SET LOCAL idle_in_transaction_session_timeout = 0");
    m_readTransaction = true;   // from its begin: a loss there changes nothing either
    try {
        if (shared.isEmpty()) {
            control(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY") + idleKept);
            auto rs = query(QStringLiteral("SELECT pg_catalog.pg_export_snapshot()"));
            if (rs.next())
                id = rs.value(0).toString();
        } else {
            control(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT '%1'").arg(shared)
                    + idleKept);
        }
    } catch (...) {
        m_readTransaction = false;
        --m_unguarded;
        if (m_pg && PQstatus(m_pg) == CONNECTION_OK && inTransaction())
            PQclear(execNow("ROLLBACK"));
        throw;
    }
    --m_unguarded;
    return id;
}

void ServerConnection::endRead()
{
    // Nothing was written: the transaction is rolled back.
    rollbackWrite();
}

QByteArray ServerConnection::scriptValue(const QString& sql)
{
    const Step step(*this, sql);
    ensureSession();
    QByteArray value;
    serverScript(sql, false, &value);
    return value;
}

void ServerConnection::setBusyTimeout(int ms)
{
    m_busyMs = ms;
    if (m_pg && PQstatus(m_pg) == CONNECTION_OK)
        serverScript(QStringLiteral("SET lock_timeout = %1").arg(qMax(1, ms)), true);
}

// ------------------------------------------------------------- capabilities

qint64 ServerConnection::lastInsertId() const
{
    // Through the guarded path, also inside a WholeTransaction: lastval()
    // fails when no sequence was used, and that failure is not the caller's.
    auto* self = const_cast<ServerConnection*>(this);
    const int unguarded = std::exchange(self->m_unguarded, 0);
    struct Restore {
        ServerConnection* cn;
        int unguarded;
        ~Restore() { cn->m_unguarded = unguarded; }
    } restore{self, unguarded};
    try {
        auto rs = self->query(QStringLiteral("SELECT lastval()"));
        return rs.next() ? rs.lng(QStringLiteral("lastval")) : 0;
    } catch (const DbError& e) {
        if (e.isConnectionLost())
            throw;
        return 0;
    }
}

void ServerConnection::insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    // Many rows a statement: one round trip for a batch. Statements of
    // 128, 64, ..., 1 rows, so a table needs at most eight of them prepared;
    // the server takes at most 65535 values a statement.
    if (rows.isEmpty())
        return;
    requireSqlNames(table, columns);
    for (const QVariantList& row : rows)
        checkValues(row, table);
    aboutToWrite();
    // The rows are written whole or not at all (a savepoint inside a transaction).
    Transaction tr(shared_from_this());
    // Long runs of rows (a report's run) stream through COPY: one round trip
    // and no statement to parse or plan for each batch.
    if (rows.size() >= kCopyRows && copyRows(table, columns, rows)) {
        tr.commit();
        return;
    }
    const int perRow = qMax(1, int(columns.size()));
    int most = 128;
    while (most > 1 && most * perRow > 65535)
        most /= 2;
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    QString oneRow = QStringLiteral("(");
    for (int c = 0; c < perRow; ++c)
        oneRow += c ? QStringLiteral(",?") : QStringLiteral("?");
    oneRow += QLatin1Char(')');
    qsizetype done = 0;
    while (done < rows.size()) {
        int n = most;
        while (n > rows.size() - done)
            n /= 2;
        QString sql = head;
        QVariantList values;
        values.reserve(n * perRow);
        for (int r = 0; r < n; ++r) {
            const QVariantList& row = rows.at(done + r);
            if (row.size() != columns.size())
                throw DbError(ErrorKind::Misuse, kRange,
                              QStringLiteral("%1 values for %2 columns of %3").arg(row.size()).arg(columns.size()).arg(table));
            if (r)
                sql += QLatin1Char(',');
            sql += oneRow;
            values += row;
        }
        exec(sql, values);
        done += n;
    }
    tr.commit();
}

namespace {

bool isWholeNumberType(const QString& type)
{
    const QString t = type.toLower();
    return t.contains(QLatin1String("int")) || t.contains(QLatin1String("serial"));
}

}  // namespace

// A value in COPY's text form, as the same value bound as a parameter would
// be stored: Null as \N (a null text is the empty text), whole numbers and
// whole doubles as digits, other doubles in their shortest exact form, dates
// as ISO days; backslash, tab and line breaks escaped.
void ServerConnection::appendCopyValue(QByteArray& out, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        if (v.metaType().id() != QMetaType::QString)
            out += "\\N";
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        out += v.toBool() ? '1' : '0';
        return;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            out += QByteArray::number(qlonglong(d));
        else
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return;
    }
    case QMetaType::QDate:
        out += toIsoDate(v.toDate()).toUtf8();
        return;
    case QMetaType::QDateTime:
        out += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        return;
    default:
        break;
    }
    appendCopyText(out, v.toString());
}

void ServerConnection::appendCopyText(QByteArray& out, const QString& text)
{
    // One byte of a value in COPY's text form: its escapes, else itself.
    auto put = [&out](char c) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    };
    // Plain ASCII is copied character by character; other text goes through UTF-8.
    const qsizetype n = text.size();
    const QChar* p = text.constData();
    qsizetype i = 0;
    for (; i < n && p[i].unicode() < 0x80; ++i)
        put(char(p[i].unicode()));
    if (i == n)
        return;
    const QByteArray rest = QStringView(text).mid(i).toUtf8();
    for (const char c : rest)
        put(c);
}

QList<bool> ServerConnection::wholeNumberColumns(const QString& table, const QStringList& columns)
{
    QList<bool> whole;
    const QList<ColumnInfo> info = columnInfo(table);
    for (const QString& name : columns) {
        auto it = std::find_if(info.begin(), info.end(),
                               [&](const ColumnInfo& i) { return i.name.compare(name, Qt::CaseInsensitive) == 0; });
        whole << (it == info.end() || isWholeNumberType(it->type));
    }
    return whole;
}

bool ServerConnection::copyRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    // A parameter converts a fraction into a whole-number column (it rounds)
    // and sends bytes as they are; COPY's text would refuse the one and
    // needs the other escaped: such rows take the statements instead.
    QList<bool> whole;
    for (const QVariantList& row : rows) {
        if (row.size() != columns.size())
            throw DbError(ErrorKind::Misuse, kRange,
                          QStringLiteral("%1 values for %2 columns of %3").arg(row.size()).arg(columns.size()).arg(table));
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& v = row.at(c);
            const int type = v.metaType().id();
            if (type == QMetaType::QByteArray)
                return false;
            if ((type == QMetaType::Double || type == QMetaType::Float) && !v.isNull() && v.toDouble() != std::floor(v.toDouble())) {
                if (whole.isEmpty())
                    whole = wholeNumberColumns(table, columns);
                if (whole.at(c))
                    return false;
            }
        }
    }
    QByteArray data;
    for (const QVariantList& row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c)
                data += '\t';
            appendCopyValue(data, row.at(c));
        }
        data += '\n';
    }
    sendCopy(table, columns, data);
    return true;
}

void ServerConnection::copyIn(const QString& table, const QStringList& columns, const QByteArray& data)
{
    if (data.isEmpty())
        return;
    requireSqlNames(table, columns);
    // The rows are written whole or not at all (a savepoint inside a transaction).
    Transaction tr(shared_from_this());
    sendCopy(table, columns, data);
    tr.commit();
}

void ServerConnection::sendCopy(const QString& table, const QStringList& columns, const QByteArray& data)
{
    if (hasQueued())
        sendQueued(true);
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", ")));
    pg_result* res = execNow(sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN)
        raiseServer(res, sql);
    PQclear(res);
    bool sent = true;
    for (qsizetype at = 0; sent && at < data.size();) {
        const int n = int(std::min<qsizetype>(1 << 20, data.size() - at));
        const int put = PQputCopyData(m_pg, data.constData() + at, n);
        if (put == 0) {   // the session's buffer is full: wait until the server takes it
            awaitAnswer();
            continue;
        }
        sent = put == 1;
        at += n;
    }
    while (PQputCopyEnd(m_pg, sent ? nullptr : "the rows could not be sent") == 0)
        awaitAnswer();
    res = nextResult();
    while (pg_result* more = res ? nextResult() : nullptr)   // the end of the command's results
        PQclear(more);
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        raiseServer(res, sql);
    PQclear(res);
}

bool ServerConnection::tableExists(const QString& table)
{
    // The catalog itself: the standard's views over it cost a new session
    // milliseconds to plan. Names on the server are in lower case.
    return query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = CAST(pg_catalog.lower(?) AS pg_catalog.name) "
                                "AND relkind IN ('r', 'v', 'f', 'p') AND relnamespace = %1")
                     .arg(QLatin1String(kCurrentSchemaOid)),
                 {table})
        .next();
}

int ServerConnection::schemaVersion()
{
    // A one-row table of the schema keeps it (whether it is there was read
    // as the session opened, until the schema changes).
    if (!(m_versionTable ? *m_versionTable : tableExists(QStringLiteral("qv_schema_version"))))
        return 0;
    auto rs = query(QStringLiteral("SELECT fingerprint FROM qv_schema_version"));
    return rs.next() ? rs.value(0).toInt() : 0;
}

void ServerConnection::setSchemaVersion(int version)
{
    m_versionTable.reset();
    execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_schema_version (fingerprint integer)"));
    exec(QStringLiteral("DELETE FROM qv_schema_version"));
    exec(QStringLiteral("INSERT INTO qv_schema_version (fingerprint) VALUES (?)"), {version});
}

bool ServerConnection::indexExists(const QString& name)
{
    return query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relname = CAST(pg_catalog.lower(?) AS pg_catalog.name) "
                                "AND relkind IN ('i', 'I') AND relnamespace = %1")
                     .arg(QLatin1String(kCurrentSchemaOid)),
                 {name})
        .next();
}

QList<ColumnInfo> ServerConnection::columnInfo(const QString& table)
{
    QList<ColumnInfo> out;
    // The catalog read as information_schema.columns spells it, without that
    // view's scan of every column of the database: a document writer asks
    // for its tables' columns at every save. Names the program makes are in
    // lower case on the server (unquoted or quoted through quoteName).
    auto rs = query(QStringLiteral(
                        "SELECT a.attname AS column_name, "
                        "CASE WHEN t.typtype = 'd' THEN "
                        "  CASE WHEN bt.typelem <> CAST(0 AS pg_catalog.oid) AND bt.typlen = -1 THEN 'ARRAY' "
                        "       WHEN bt.typnamespace = %1 THEN pg_catalog.format_type(t.typbasetype, NULL) "
                        "       ELSE 'USER-DEFINED' END "
                        "ELSE CASE WHEN t.typelem <> CAST(0 AS pg_catalog.oid) AND t.typlen = -1 THEN 'ARRAY' "
                        "       WHEN t.typnamespace = %1 THEN pg_catalog.format_type(a.atttypid, NULL) "
                        "       ELSE 'USER-DEFINED' END END AS data_type, "
                        "CASE WHEN co.oid IS NOT NULL AND (co.collnamespace <> %1 "
                        "  OR co.collname <> CAST('default' AS pg_catalog.name)) THEN CAST(co.collname AS pg_catalog.text) END AS collation_name, "
                        "pg_catalog.pg_get_expr(ad.adbin, ad.adrelid) AS column_default "
                        "FROM pg_catalog.pg_class c "
                        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
                        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
                        "LEFT JOIN pg_catalog.pg_type bt ON t.typtype = 'd' AND bt.oid = t.typbasetype "
                        "LEFT JOIN pg_catalog.pg_collation co ON co.oid = a.attcollation "
                        "LEFT JOIN pg_catalog.pg_attrdef ad ON ad.adrelid = a.attrelid AND ad.adnum = a.attnum "
                        "WHERE c.relnamespace = %2 AND c.relname = CAST(pg_catalog.lower(?) AS pg_catalog.name) "
                        "AND c.relkind IN ('r', 'v', 'm', 'f', 'p') ORDER BY a.attnum")
                        .arg(QLatin1String(kCatalogueOid), QLatin1String(kCurrentSchemaOid)),
                    {table});
    while (rs.next())
        out << ColumnInfo{rs.value(0).toString(), rs.value(1).toString(), rs.str(QStringLiteral("collation_name")), rs.value(3)};
    return out;
}

QList<SchemaObject> ServerConnection::schemaObjects()
{
    // The marks table of an older version (a schema's own qv_commit_marks) is the server's
    // bookkeeping, not the database's.
    QList<SchemaObject> out;
    auto tables = query(QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE n.nspname = pg_catalog.current_schema() AND c.relkind = 'r' "
                                       "AND c.relname <> 'qv_commit_marks' ORDER BY c.oid"));
    while (tables.next())
        out << SchemaObject{QStringLiteral("table"), tables.value(0).toString(), tables.value(0).toString(), QString()};
    auto indexes = query(QStringLiteral("SELECT i.indexname, i.tablename, i.indexdef FROM pg_catalog.pg_indexes i "
                                        "JOIN pg_catalog.pg_class c ON c.relname = i.indexname AND c.relnamespace = "
                                        "(SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = pg_catalog.current_schema()) "
                                        "WHERE i.schemaname = pg_catalog.current_schema() AND i.tablename <> 'qv_commit_marks' ORDER BY c.oid"));
    while (indexes.next())
        out << SchemaObject{QStringLiteral("index"), indexes.value(0).toString(), indexes.value(1).toString(),
                            indexes.value(2).toString()};
    return out;
}

QString ServerConnection::quoteName(const QString& name) const
{
    // The server folds unquoted names to lower case: quoted names follow suit.
    return quoteIdent(name.toLower());
}

void ServerConnection::execTogether(const QStringList& statements, const QList<QVariantList>& params)
{
    if (statements.size() != params.size())
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("execTogether: a list of values for each statement"));
    if (statements.size() < 2) {
        Connection::execTogether(statements, params);
        return;
    }
    // Each statement of a WITH runs once and to its end, all on the same
    // snapshot; the values follow the text's order.
    QString sql = QStringLiteral("WITH ");
    QVariantList values;
    for (qsizetype i = 0; i + 1 < statements.size(); ++i) {
        sql += QStringLiteral("qv_w") + QString::number(i) + QStringLiteral(" AS (") + statements.at(i) + QStringLiteral("), ");
        values += params.at(i);
    }
    sql.chop(2);
    sql += QLatin1Char(' ') + statements.last();
    values += params.last();
    exec(sql, values);
}

void ServerConnection::lookAhead()
{
    const QByteArray key = pathKey();
    const QStringList looked = pathsToLookAt(key, QString());
    if (looked.isEmpty() || inTransaction())
        return;
    // A session whose earlier statements warmed the server's catalogue
    // caches looks at the stores in a fraction of a new session's time.
    const quint64 look = pathLookEpoch();
    auto rs = query(QStringLiteral("SELECT %1, %2, %3").arg(pathProblemsSql(true), foundSchemasSql(), marksReadyEachSql(QStringLiteral(":schemas"))),
                    Named(QVariantMap{{QStringLiteral("schemas"), schemaArray(looked)}}));
    if (!rs.next())
        return;
    const QList<PathProblem> problems = readPathProblems(rs.value(0).toString());
    const QHash<QString, qint64> found = readFoundSchemas(rs.value(1).toString());
    const QHash<QString, MarksFound> each = MarksFound::readEach(rs.value(2).toString());
    rs = Recordset();
    for (auto it = each.begin(); it != each.end(); ++it)
        noteMarksFound(key, it.key(), it.value(), look);
    notePathsSafe(key, found, problems, look);
}

QString ServerConnection::attach(const QString& path)
{
    // Every database of an installation is a schema of the same server
    // database: its tables are read under the schema's name.
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    if (!b.server || !sameServerDatabase(b.address, m_address))
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("%1 is not in the server database of this installation.").arg(path), path);
    const QString schema = schemaForFile(path);
    if (!query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = ?"), {schema}).next())
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Could not find '%1' on the server.").arg(path), path);
    // Its tables are worked on in this session as the session's own are:
    // it is looked at as a schema on the path is.
    const bool writes = m_mode != Mode::ReadOnly && m_mode != Mode::Source;
    const QByteArray key = pathKey();
    const SafePath safe = pathFoundSafe(key, schema, writes);
    // Found safe before, and still the same schema (not one made anew since).
    bool same = false;
    if (safe.schema != 0) {
        auto rs = query(QStringLiteral("SELECT %1").arg(samePathSql(quoteLiteral(quoteIdent(schema)), safe)));
        same = rs.next() && rs.value(0).toLongLong() == 1;
    }
    if (!same) {
        const quint64 look = pathLookEpoch();
        auto rs = query(QStringLiteral("SELECT %1, %2").arg(pathProblemsSql(true), foundSchemasSql()),
                        Named(QVariantMap{{QStringLiteral("schemas"), schemaArray({schema})}}));
        const bool read = rs.next();
        QList<PathProblem> problems = readPathProblems(read ? rs.value(0).toString() : QString());
        const QHash<QString, qint64> found = readFoundSchemas(read ? rs.value(1).toString() : QString());
        rs = Recordset();
        if (!problems.isEmpty())
            problems = settlePathProblems(schema, problems, writes, {schema});
        notePathsSafe(key, found, problems, look);
    }
    return schema;
}

}  // namespace db

// The PostgreSQL side of the database layer: installation settings, the
// translation of the layer's parameters into the server's, values both ways,
// and error kinds from SQLSTATE codes.
#include "platform/db/Server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <libpq-fe.h>

namespace db {

namespace {

const char* kSettingsFile = "Installation.ini";

// The result codes that DbError::number carries, as on the file back end.
constexpr int kError = 1, kBusy = 5, kCantOpen = 14, kConstraint = 19, kMisuse = 21, kRange = 25;

ErrorKind kindOfState(const QByteArray& state)
{
    if (state == "55P03" || state == "40001" || state == "40P01" || state == "57014")
        return ErrorKind::Busy;   // lock timeout, serialization failure, deadlock, cancelled wait
    if (state == "42P01")
        return ErrorKind::MissingTable;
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

QString quoteIdent(const QString& s)
{
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Type names of the schema files that the server spells differently: texts
// compared without regard to case become citext, "double" is "double precision",
// truth values stay the 0/1 integers that the program writes. Only scripts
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
    // An INTEGER PRIMARY KEY left out of an insert takes the largest key plus
    // one, as a file's row id does: a trigger fills it in.
    static const QRegularExpression rowidTable(
        QStringLiteral(R"(create\s+table\s+(?:if\s+not\s+exists\s+)?(\w+)\s*\(\s*(\w+)\s+integer\s+primary\s+key\b)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = rowidTable.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        out += QStringLiteral(";\nCREATE OR REPLACE TRIGGER qv_rowid BEFORE INSERT ON %1 FOR EACH ROW "
                              "EXECUTE FUNCTION public.qv_rowid('%2')")
                   .arg(m.captured(1).toLower(), m.captured(2).toLower());
    }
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
    // Prepared forms on the server, one per list of value types sent: the
    // server plans a prepared statement once instead of at every run.
    std::vector<std::pair<std::vector<unsigned>, QByteArray>> prepared;
};

// ------------------------------------------------------- installation settings

InstallationBackend readInstallationBackend(const QString& folder)
{
    InstallationBackend b;
    const QString file = QDir(folder).filePath(QString::fromLatin1(kSettingsFile));
    if (folder.isEmpty() || !QFileInfo::exists(file))
        return b;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Database"));
    const QString kind = s.value(QStringLiteral("Backend"), QStringLiteral("files")).toString().trimmed().toLower();
    if (kind == QLatin1String("files"))
        return b;
    if (kind != QLatin1String("server"))
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("Unknown back end '%1' in %2 (files or server).").arg(kind, file), file);
    if (s.contains(QStringLiteral("Password")))
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("%1 holds a password. Remove it and keep the password in the server's "
                                     "password file (~/.pgpass or the file PGPASSFILE names).")
                          .arg(file),
                      file);
    b.server = true;
    b.address.host = s.value(QStringLiteral("Host")).toString().trimmed();
    b.address.port = s.value(QStringLiteral("Port"), 5432).toInt();
    b.address.database = s.value(QStringLiteral("Name")).toString().trimmed();
    b.address.user = s.value(QStringLiteral("User")).toString().trimmed();
    if (b.address.database.isEmpty() || b.address.port <= 0)
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("%1 names a server without a database name or port.").arg(file), file);
    return b;
}

void writeInstallationBackend(const QString& folder, const InstallationBackend& backend)
{
    QSettings s(QDir(folder).filePath(QString::fromLatin1(kSettingsFile)), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Database"));
    s.remove(QString());
    s.setValue(QStringLiteral("Backend"), backend.server ? QStringLiteral("server") : QStringLiteral("files"));
    if (backend.server) {
        s.setValue(QStringLiteral("Host"), backend.address.host);
        s.setValue(QStringLiteral("Port"), backend.address.port);
        s.setValue(QStringLiteral("Name"), backend.address.database);
        s.setValue(QStringLiteral("User"), backend.address.user);
    }
    s.endGroup();
    s.sync();
    if (s.status() != QSettings::NoError)
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Cannot write %1").arg(s.fileName()), folder);
}

QString schemaForFile(const QString& fileName)
{
    QString base = QFileInfo(fileName).completeBaseName().toLower();
    for (QChar& c : base)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char('_');
    return base;
}

bool databaseExists(const QString& path)
{
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    if (!b.server)
        return QFileInfo::exists(path);
    auto cn = Connection::openServer(b.address, QStringLiteral("public"));
    return cn->query(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schemaForFile(path)}).next();
}

void removeDatabase(const QString& path)
{
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    if (!b.server) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        return;
    }
    auto cn = Connection::openServer(b.address, QStringLiteral("public"));
    cn->execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(schemaForFile(path))));
}

bool isDatabase(const Connection& cn, const QString& path)
{
    if (!cn.isServer()) {
        const QString a = QFileInfo(cn.path()).canonicalFilePath();
        return !a.isEmpty() && a == QFileInfo(path).canonicalFilePath();
    }
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    return b.server && cn.path() == QStringLiteral("%1/%2").arg(b.address.database, schemaForFile(path));
}

void copyDatabase(const QString& from, const QString& to)
{
    const InstallationBackend b = readInstallationBackend(QFileInfo(to).absolutePath());
    if (!b.server) {
        if (!QFile::copy(from, to))
            throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Cannot copy %1 to %2").arg(from, to), to);
        return;
    }
    const QString src = schemaForFile(from), dst = schemaForFile(to);
    auto cn = Connection::openServer(b.address, QStringLiteral("public"));
    Transaction tr(cn);
    cn->execScript(QStringLiteral("CREATE SCHEMA %1").arg(quoteIdent(dst)));
    const Table tables = cn->fetchAll(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ? ORDER BY 1"), {src});
    if (tables.isEmpty())
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Could not find '%1' on the server.").arg(src), from);
    for (const QVariantList& row : tables.rows) {
        const QString source = quoteIdent(src) + QLatin1Char('.') + quoteIdent(row.at(0).toString());
        const QString target = quoteIdent(dst) + QLatin1Char('.') + quoteIdent(row.at(0).toString());
        cn->execScript(QStringLiteral("CREATE TABLE %1 (LIKE %2 INCLUDING ALL); INSERT INTO %1 SELECT * FROM %2")
                           .arg(target, source));
    }
    // The triggers that give a key left out of an insert (the only triggers a schema has).
    auto rs = cn->query(QStringLiteral("SELECT c.relname, pg_get_triggerdef(t.oid) FROM pg_trigger t "
                                       "JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE n.nspname = ? AND NOT t.tgisinternal AND t.tgname = 'qv_rowid'"),
                        {src});
    QStringList triggers;
    while (rs.next()) {
        static const QRegularExpression arg(QStringLiteral(R"(qv_rowid\('(\w+)'\))"));
        const auto m = arg.match(rs.value(1).toString());
        if (m.hasMatch())
            triggers << QStringLiteral("CREATE TRIGGER qv_rowid BEFORE INSERT ON %1.%2 FOR EACH ROW "
                                       "EXECUTE FUNCTION public.qv_rowid('%3')")
                            .arg(quoteIdent(dst), quoteIdent(rs.value(0).toString()), m.captured(1));
    }
    for (const QString& t : triggers)
        cn->execScript(t);
    tr.commit();
}

void analyzeDatabase(const ConnPtr& cn)
{
    if (!cn->isServer()) {
        cn->execScript(QStringLiteral("ANALYZE"));
        return;
    }
    const Table tables = cn->fetchAll(
        QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = ? ORDER BY 1"), {cn->schemaName()});
    QStringList names;
    for (const QVariantList& row : tables.rows)
        names << quoteIdent(cn->schemaName()) + QLatin1Char('.') + quoteIdent(row.at(0).toString());
    if (!names.isEmpty())
        cn->execScript(QStringLiteral("VACUUM ANALYZE ") + names.join(QStringLiteral(", ")));
}

// ------------------------------------------------------------- the connection

ConnPtr Connection::openServer(const ServerAddress& server, const QString& schema, Mode mode)
{
    ConnPtr cn(new Connection);
    cn->m_schema = schema;
    cn->m_path = QStringLiteral("%1/%2").arg(server.database, schema);
    // Keywords and values travel apart, so no part of the address can change the others.
    const QByteArray host = server.host.toUtf8(), port = QByteArray::number(server.port),
                     dbname = server.database.toUtf8(), user = server.user.toUtf8();
    std::vector<const char*> keys, values;
    auto add = [&](const char* k, const QByteArray& v) {
        if (!v.isEmpty()) {
            keys.push_back(k);
            values.push_back(v.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", dbname);
    add("user", user);
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back("application_name");
    values.push_back("quorvel");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    cn->m_pg = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!cn->m_pg || PQstatus(cn->m_pg) != CONNECTION_OK) {
        const QString msg = cn->m_pg ? QString::fromUtf8(PQerrorMessage(cn->m_pg)).trimmed() : QStringLiteral("out of memory");
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("%1: %2").arg(msg, cn->m_path), cn->m_path);
    }
    try {
        cn->serverScript(QStringLiteral("SET client_min_messages = warning"));
        if (mode == Mode::CreateIfMissing) {
            cn->serverScript(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public"));
            if (!cn->query(QStringLiteral("SELECT 1 FROM pg_proc WHERE proname = 'qv_rowid'")).next())
                cn->serverScript(QString::fromLatin1(kRowidFunction));
            cn->serverScript(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(quoteIdent(schema)));
        } else {
            auto rs = cn->query(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {schema});
            if (!rs.next())
                throw DbError(ErrorKind::CannotOpen, kCantOpen,
                              QStringLiteral("Could not find '%1' on the server.").arg(cn->m_path), cn->m_path);
        }
        cn->serverScript(QStringLiteral("SET search_path TO %1, public").arg(quoteIdent(schema)));
        if (mode == Mode::ReadOnly)
            cn->serverScript(QStringLiteral("SET default_transaction_read_only = on"));
        cn->setBusyTimeout(cn->m_busyMs);
    } catch (const DbError& e) {
        throw DbError(e.kind() == ErrorKind::Busy ? ErrorKind::Busy : ErrorKind::CannotOpen, e.number(),
                      e.description(), cn->m_path);
    }
    return cn;
}

bool Connection::inServerTransaction() const { return m_pg && PQtransactionStatus(m_pg) != PQTRANS_IDLE; }

void Connection::raiseServer(pg_result* res, const QString& sql) const
{
    const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
    QString msg = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_pg)).trimmed();
    if (res)
        PQclear(res);
    const ErrorKind kind = state.isEmpty() && PQstatus(m_pg) != CONNECTION_OK ? ErrorKind::CannotOpen : kindOfState(state);
    throw DbError(kind, numberOf(kind), msg, sql.isEmpty() ? m_path : sql);
}

namespace {
const char* kStmtSavepoint = "SAVEPOINT qv_stmt";
const char* kStmtRelease = "RELEASE SAVEPOINT qv_stmt";
const char* kStmtUndo = "ROLLBACK TO SAVEPOINT qv_stmt; RELEASE SAVEPOINT qv_stmt";
}  // namespace

void Connection::serverScript(const QString& sql, bool guarded)
{
    QByteArray text = mapDdl(sql).toUtf8();
    guarded = guarded && PQtransactionStatus(m_pg) == PQTRANS_INTRANS;
    if (guarded)   // one round trip; the line breaks keep a closing "--" comment from swallowing the release
        text = QByteArray(kStmtSavepoint) + ";\n" + text + "\n;" + kStmtRelease;
    pg_result* res = PQexec(m_pg, text.constData());
    const auto st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
        if (guarded && PQtransactionStatus(m_pg) == PQTRANS_INERROR)
            PQclear(PQexec(m_pg, kStmtUndo));
        raiseServer(res, sql.left(200));
    }
    PQclear(res);
    // A prepared "select *" over a changed table would fail: prepare again.
    static const QRegularExpression ddl(QStringLiteral(R"(\b(alter|drop|create)\b)"), QRegularExpression::CaseInsensitiveOption);
    if (sql.contains(ddl))
        forgetPrepared();
}

pg_result* Connection::serverExecGuarded(const QByteArray& name, int count, const char* const* values,
                                         const int* lengths, const int* formats)
{
    if (PQtransactionStatus(m_pg) != PQTRANS_INTRANS || !PQenterPipelineMode(m_pg))
        return PQexecPrepared(m_pg, name.constData(), count, values, lengths, formats, 0);
    // Savepoint, statement and release travel together in one round trip.
    // When the statement fails the server skips the release; the savepoint
    // is then rolled back, which leaves the transaction as it was before.
    const bool sent = PQsendQueryParams(m_pg, kStmtSavepoint, 0, nullptr, nullptr, nullptr, nullptr, 0)
                      && PQsendQueryPrepared(m_pg, name.constData(), count, values, lengths, formats, 0)
                      && PQsendQueryParams(m_pg, kStmtRelease, 0, nullptr, nullptr, nullptr, nullptr, 0)
                      && PQpipelineSync(m_pg);
    pg_result* results[3] = {nullptr, nullptr, nullptr};
    if (sent) {
        for (pg_result*& r : results) {
            r = PQgetResult(m_pg);
            while (pg_result* more = PQgetResult(m_pg))   // the end of this statement's results
                PQclear(more);
        }
        PQclear(PQgetResult(m_pg));   // the pipeline's sync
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
        PQclear(PQexec(m_pg, kStmtUndo));
    pg_result* failed = !ok(results[0]) ? results[0] : !ok(results[1]) ? results[1] : results[2];
    for (pg_result* r : results)
        if (r != failed)
            PQclear(r);
    return failed;
}

const ServerStatement& Connection::serverStatement(const QString& sql)
{
    ++m_useClock;
    for (auto it = m_serverCache.begin(); it != m_serverCache.end(); ++it) {
        if (it->first == sql) {
            // Most recently used first: the ones at the end make room.
            if (it != m_serverCache.begin())
                std::rotate(m_serverCache.begin(), it, it + 1);
            return *m_serverCache.front().second;
        }
    }
    auto stmt = std::make_shared<ServerStatement>();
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
    ++m_prepared;
    m_serverCache.insert(m_serverCache.begin(), {sql, stmt});
    if (m_serverCache.size() > 96) {
        for (const auto& p : m_serverCache.back().second->prepared)
            m_unprepare << p.second;
        m_serverCache.pop_back();
    }
    return *stmt;
}

pg_result* Connection::serverRun(const QString& sql, const QVariantList* list, const Named* named)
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
        const QVariantMap& given = named->values();
        int used = 0;
        for (const QString& name : st.names) {
            auto it = given.constFind(name);
            if (it == given.constEnd())
                for (auto j = given.constBegin(); j != given.constEnd(); ++j)
                    if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                        it = j;
                        break;
                    }
            if (it == given.constEnd())
                throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("No value for parameter :%1").arg(name), sql);
            values << it.value();
            ++used;
        }
        if (used != given.size()) {
            QStringList extra;
            for (auto j = given.constBegin(); j != given.constEnd(); ++j) {
                bool found = false;
                for (const QString& name : st.names)
                    found = found || name.compare(j.key(), Qt::CaseInsensitive) == 0;
                if (!found)
                    extra << j.key();
            }
            throw DbError(ErrorKind::Misuse, kRange,
                          QStringLiteral("The statement has no parameter for %1").arg(extra.join(QStringLiteral(", "))), sql);
        }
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
    pg_result* res = runPrepared(*keep, types, ptrs, lengths, formats);
    const auto status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        raiseServer(res, sql);
    return res;
}

pg_result* Connection::runPrepared(ServerStatement& st, const std::vector<unsigned>& types,
                                   const std::vector<const char*>& values, const std::vector<int>& lengths,
                                   const std::vector<int>& formats)
{
    // Statements dropped from the cache are let go on the server, outside a
    // transaction (where a failure could not spoil one).
    if (!m_unprepare.isEmpty() && PQtransactionStatus(m_pg) == PQTRANS_IDLE) {
        QByteArray sql;
        for (const QByteArray& name : std::as_const(m_unprepare))
            sql += "DEALLOCATE " + name + ";";
        m_unprepare.clear();
        PQclear(PQexec(m_pg, sql.constData()));
    }
    const int count = int(types.size());
    for (int attempt = 0;; ++attempt) {
        auto it = std::find_if(st.prepared.begin(), st.prepared.end(), [&](const auto& p) { return p.first == types; });
        if (it == st.prepared.end()) {
            // A statement the server refuses fails alone inside a transaction, as on a file.
            const bool guarded = PQtransactionStatus(m_pg) == PQTRANS_INTRANS;
            if (guarded)
                PQclear(PQexec(m_pg, kStmtSavepoint));
            const QByteArray name = "qv" + QByteArray::number(++m_prepareSeq);
            pg_result* res = PQprepare(m_pg, name.constData(), st.text.constData(), count, types.data());
            if (PQresultStatus(res) != PGRES_COMMAND_OK) {
                if (guarded)
                    PQclear(PQexec(m_pg, kStmtUndo));
                return res;
            }
            PQclear(res);
            if (guarded)
                PQclear(PQexec(m_pg, kStmtRelease));
            st.prepared.emplace_back(types, name);
            it = st.prepared.end() - 1;
        }
        pg_result* res = serverExecGuarded(it->second, count, values.data(), lengths.data(), formats.data());
        // A table changed under a prepared "select *": the statement is
        // prepared again and run once more (the failure was undone).
        const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
        if (attempt == 0 && state == "0A000" && PQtransactionStatus(m_pg) != PQTRANS_INERROR) {
            PQclear(res);
            PQclear(PQexec(m_pg, ("DEALLOCATE " + it->second).constData()));
            st.prepared.erase(it);
            continue;
        }
        return res;
    }
}

void Connection::forgetPrepared()
{
    if (!m_pg)
        return;
    bool any = false;
    for (auto& entry : m_serverCache) {
        any = any || !entry.second->prepared.empty();
        entry.second->prepared.clear();
    }
    m_unprepare.clear();
    if (any)
        PQclear(PQexec(m_pg, "DEALLOCATE ALL"));
}

// ---------------------------------------------------------- server recordsets

Recordset::Recordset(std::shared_ptr<Connection> cn, pg_result* res, QString sql)
    : m_cn(std::move(cn)), m_res(res), m_sql(std::move(sql))
{
}

}  // namespace db

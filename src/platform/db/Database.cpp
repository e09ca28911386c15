#include "platform/db/Database.h"
#include "platform/db/Server.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace db {

namespace {

constexpr size_t kCacheSize = 96;

ErrorKind kindOf(int rc, const QString& msg)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::CannotOpen;
    case SQLITE_CONSTRAINT:
        return ErrorKind::Constraint;
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
        return ErrorKind::Misuse;
    default:
        break;
    }
    if (msg.startsWith(QLatin1String("no such table")))
        return ErrorKind::MissingTable;
    if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("no such column"))
        || msg.startsWith(QLatin1String("no such function")))
        return ErrorKind::Syntax;
    return ErrorKind::Other;
}

}  // namespace

DbError::DbError(ErrorKind kind, int number, QString description, QString source)
    : m_kind(kind), m_number(number), m_description(std::move(description)), m_source(std::move(source))
{
    m_what = QStringLiteral("%1 %2").arg(m_number).arg(m_description).toUtf8();
}

QString toIsoDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QDate fromIsoDate(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    if (s.size() >= 10) {
        QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d;
    }
    if (s.size() == 8)
        return QDate::fromString(s, QStringLiteral("yyyyMMdd"));
    return {};
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(std::shared_ptr<Connection> cn, sqlite3_stmt* st, bool cached, QString sql)
    : m_cn(std::move(cn)), m_st(st), m_cached(cached), m_sql(std::move(sql))
{
}

Recordset::Recordset(Recordset&& o) noexcept { *this = std::move(o); }

Recordset& Recordset::operator=(Recordset&& o) noexcept
{
    if (this != &o) {
        if (m_st)
            m_cn->release(m_st, m_cached);
        if (m_res)
            PQclear(m_res);
        m_cn = std::move(o.m_cn);
        m_st = o.m_st;
        o.m_st = nullptr;
        m_res = o.m_res;
        o.m_res = nullptr;
        m_row = o.m_row;
        m_cached = o.m_cached;
        m_started = o.m_started;
        m_peeked = o.m_peeked;
        m_done = o.m_done;
        m_hasRow = o.m_hasRow;
        m_sql = std::move(o.m_sql);
        m_names = std::move(o.m_names);
    }
    return *this;
}

Recordset::~Recordset()
{
    if (m_st)
        m_cn->release(m_st, m_cached);
    if (m_res)
        PQclear(m_res);
}

void Recordset::step()
{
    if (m_res && !m_done) {
        m_hasRow = ++m_row < PQntuples(m_res);
        m_done = !m_hasRow;
        return;
    }
    if (!m_st || m_done) {
        m_hasRow = false;
        m_done = true;
        return;
    }
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW) {
        m_hasRow = true;
        return;
    }
    m_hasRow = false;
    m_done = true;
    if (rc != SQLITE_DONE)
        m_cn->raise(rc, m_sql);
}

bool Recordset::next()
{
    if (m_peeked) {
        m_peeked = false;
        m_started = true;
        return m_hasRow;
    }
    m_started = true;
    step();
    return m_hasRow;
}

bool Recordset::isEmpty()
{
    if (!m_started && !m_peeked) {
        step();
        m_peeked = true;
        return !m_hasRow;
    }
    return !m_hasRow && m_done;
}

int Recordset::columnCount() const
{
    if (m_res)
        return PQnfields(m_res);
    return m_st ? sqlite3_column_count(m_st) : 0;
}

QString Recordset::columnName(int i) const
{
    if (m_res)
        return QString::fromUtf8(PQfname(m_res, i));
    return m_st ? QString::fromUtf8(sqlite3_column_name(m_st, i)) : QString();
}

int Recordset::indexOf(const QString& name) const
{
    if (m_names.isEmpty() && (m_st || m_res)) {
        auto* self = const_cast<Recordset*>(this);
        const int n = columnCount();
        for (int i = n - 1; i >= 0; --i)  // the first of two equal names wins
            self->m_names.insert(columnName(i).toLower(), i);
    }
    return m_names.value(name.toLower(), -1);
}

QVariant Recordset::value(int i) const
{
    if ((!m_st && !m_res) || !m_hasRow || i < 0 || i >= columnCount())
        throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                      QStringLiteral("No current row or no column %1").arg(i), m_sql);
    if (m_res) {
        // Values as the file back end gives them: whole numbers as integers,
        // other numbers as doubles, truth values as 0/1, everything else as text.
        if (PQgetisnull(m_res, m_row, i))
            return QVariant::fromValue(nullptr);
        const char* raw = PQgetvalue(m_res, m_row, i);
        const int len = PQgetlength(m_res, m_row, i);
        switch (PQftype(m_res, i)) {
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
    switch (sqlite3_column_type(m_st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(m_st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, i)),
                                          sqlite3_column_bytes(m_st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_st, i)),
                                   sqlite3_column_bytes(m_st, i)));
    default:
        return QVariant::fromValue(nullptr);
    }
}

QVariant Recordset::value(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw DbError(ErrorKind::Syntax, SQLITE_ERROR,
                      QStringLiteral("Item cannot be found in the collection: %1").arg(name), m_sql);
    return value(i);
}

bool Recordset::isNull(const QString& name) const { return value(name).isNull(); }

QString Recordset::str(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

double Recordset::num(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

qint64 Recordset::lng(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return qint64(std::llround(v.toDouble()));
}

QDate Recordset::date(const QString& name) const { return fromIsoDate(value(name)); }

// --------------------------------------------------------------- Connection

ConnPtr Connection::open(const QString& path, Mode mode)
{
    const InstallationBackend backend = readInstallationBackend(QFileInfo(path).absolutePath());
    if (backend.server)
        return openServer(backend.address, schemaForFile(path), mode);
    if (mode != Mode::CreateIfMissing && !QFileInfo::exists(path))
        throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN,
                      QStringLiteral("Could not find file '%1'.").arg(path), path);
    ConnPtr cn(new Connection);
    cn->m_path = path;
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == Mode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &cn->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = cn->m_db ? QString::fromUtf8(sqlite3_errmsg(cn->m_db)) : QStringLiteral("out of memory");
        throw DbError(ErrorKind::CannotOpen, rc, QStringLiteral("%1: %2").arg(msg, path), path);
    }
    sqlite3_extended_result_codes(cn->m_db, 1);
    cn->setBusyTimeout(cn->m_busyMs);
    try {
        // Reading the schema tells a database from any other file.
        cn->execScript(QStringLiteral("PRAGMA schema_version"));
        if (mode != Mode::ReadOnly) {
            // Switching a new file to WAL needs a lock for which SQLite does not
            // call the busy handler: wait for it here as any other write waits.
            const QDeadlineTimer deadline(cn->m_busyMs);
            for (;;) {
                try {
                    cn->execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
                    break;
                } catch (const DbError& e) {
                    if (!e.isBusy() || deadline.hasExpired())
                        throw;
                    QThread::msleep(5);
                }
            }
            cn->execScript(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } catch (const DbError& e) {
        throw DbError(e.kind() == ErrorKind::Busy ? ErrorKind::Busy : ErrorKind::CannotOpen, e.number(),
                      QStringLiteral("%1: %2").arg(e.description(), path), path);
    }
    return cn;
}

ConnPtr Connection::openMemory()
{
    ConnPtr cn(new Connection);
    cn->m_path = QStringLiteral(":memory:");
    if (sqlite3_open_v2(":memory:", &cn->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("in-memory database"));
    sqlite3_extended_result_codes(cn->m_db, 1);
    return cn;
}

Connection::~Connection()
{
    for (auto& e : m_cache)
        sqlite3_finalize(e.st);
    m_cache.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    if (m_pg)
        PQfinish(m_pg);
}

void Connection::setBusyTimeout(int ms)
{
    m_busyMs = ms;
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
    if (m_pg)
        serverScript(QStringLiteral("SET lock_timeout = %1").arg(qMax(1, ms)));
}

void Connection::raise(int rc, const QString& sql) const
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw DbError(kindOf(rc, msg), rc, msg, sql.isEmpty() ? m_path : sql);
}

sqlite3_stmt* Connection::prepare(const QString& sql, bool* cached)
{
    ++m_useClock;
    const size_t hash = qHash(sql);
    for (auto& e : m_cache) {
        if (!e.inUse && e.hash == hash && e.sql == sql) {
            e.inUse = true;
            e.lastUse = m_useClock;
            *cached = true;
            return e.st;
        }
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                      nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        raise(rc, sql);
    }
    if (!st)
        throw DbError(ErrorKind::Syntax, SQLITE_ERROR, QStringLiteral("Empty statement"), sql);
    ++m_prepared;
    *cached = true;
    if (m_cache.size() < kCacheSize) {
        m_cache.push_back({sql, hash, st, true, m_useClock});
        return st;
    }
    CacheEntry* oldest = nullptr;
    for (auto& e : m_cache)
        if (!e.inUse && (!oldest || e.lastUse < oldest->lastUse))
            oldest = &e;
    if (!oldest) {  // every cached statement is in use by an open recordset
        *cached = false;
        return st;
    }
    sqlite3_finalize(oldest->st);
    *oldest = {sql, hash, st, true, m_useClock};
    return st;
}

void Connection::release(sqlite3_stmt* st, bool cached)
{
    if (!cached) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (auto& e : m_cache) {
        if (e.st == st) {
            e.inUse = false;
            return;
        }
    }
    sqlite3_finalize(st);
}

void Connection::bind(sqlite3_stmt* st, const QVariantList& params, Connection* cn, const QString& sql)
{
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size())
        throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                      QStringLiteral("Statement takes %1 values, %2 given").arg(expected).arg(params.size()), sql);
    for (int i = 0; i < params.size(); ++i) {
        if (const char* name = sqlite3_bind_parameter_name(st, i + 1); name && name[0] != '?')
            throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                          QStringLiteral("Parameter %1 is named: give the values by name").arg(QString::fromUtf8(name)),
                          sql);
        bindValue(st, i + 1, params.at(i), cn, sql);
    }
}

void Connection::bind(sqlite3_stmt* st, const Named& params, Connection* cn, const QString& sql)
{
    const QVariantMap& values = params.values();
    const int count = sqlite3_bind_parameter_count(st);
    int used = 0;
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st, i);
        if (!raw || raw[0] == '?')
            throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                          QStringLiteral("Parameter %1 has no name: give the values as a list").arg(i), sql);
        const QString name = QString::fromUtf8(raw + 1);
        auto it = values.constFind(name);
        if (it == values.constEnd())
            for (auto j = values.constBegin(); j != values.constEnd(); ++j)
                if (j.key().compare(name, Qt::CaseInsensitive) == 0) {
                    it = j;
                    break;
                }
        if (it == values.constEnd())
            throw DbError(ErrorKind::Misuse, SQLITE_RANGE, QStringLiteral("No value for parameter :%1").arg(name), sql);
        bindValue(st, i, it.value(), cn, sql);
        ++used;
    }
    if (used != values.size()) {
        QStringList extra;
        for (auto j = values.constBegin(); j != values.constEnd(); ++j) {
            const QByteArray n = ":" + j.key().toUtf8();
            if (sqlite3_bind_parameter_index(st, n.constData()) == 0)
                extra << j.key();
        }
        throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                      QStringLiteral("The statement has no parameter for %1").arg(extra.join(QStringLiteral(", "))),
                      sql);
    }
}

void Connection::bindValue(sqlite3_stmt* st, int idx, const QVariant& v, Connection* cn, const QString& sql)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        // A null QString is the empty text, never Null.
        if (v.metaType().id() == QMetaType::QString)
            rc = sqlite3_bind_text(st, idx, "", 0, SQLITE_STATIC);
        else
            rc = sqlite3_bind_null(st, idx);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(st, idx, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, idx, v.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = toIsoDate(v.toDate()).toUtf8();
            rc = sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        cn->raise(rc, sql);
}

template <class P>
Recordset Connection::queryWith(const QString& sql, const P& params)
{
    if (m_pg) {
        if constexpr (std::is_same_v<P, Named>)
            return Recordset(shared_from_this(), serverRun(sql, nullptr, &params), sql);
        else
            return Recordset(shared_from_this(), serverRun(sql, &params, nullptr), sql);
    }
    bool cached = false;
    sqlite3_stmt* st = prepare(sql, &cached);
    try {
        bind(st, params, this, sql);
    } catch (...) {
        release(st, cached);
        throw;
    }
    return Recordset(shared_from_this(), st, cached, sql);
}

template <class P>
int Connection::execWith(const QString& sql, const P& params)
{
    if (m_pg) {
        pg_result* res;
        if constexpr (std::is_same_v<P, Named>)
            res = serverRun(sql, nullptr, &params);
        else
            res = serverRun(sql, &params, nullptr);
        const int changed = atoi(PQcmdTuples(res));
        PQclear(res);
        return changed;
    }
    bool cached = false;
    sqlite3_stmt* st = prepare(sql, &cached);
    int rc;
    try {
        bind(st, params, this, sql);
        do {
            rc = sqlite3_step(st);
        } while (rc == SQLITE_ROW);
    } catch (...) {
        release(st, cached);
        throw;
    }
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        release(st, cached);
        throw DbError(kindOf(rc, msg), rc, msg, sql);
    }
    release(st, cached);
    return sqlite3_changes(m_db);
}

Recordset Connection::query(const QString& sql, const QVariantList& params) { return queryWith(sql, params); }
Recordset Connection::query(const QString& sql, const Named& params) { return queryWith(sql, params); }
int Connection::exec(const QString& sql, const QVariantList& params) { return execWith(sql, params); }
int Connection::exec(const QString& sql, const Named& params) { return execWith(sql, params); }

void Connection::control(const QString& sql)
{
    if (m_pg)
        return serverScript(sql, false);
    fileScript(sql, false);
}

void Connection::execScript(const QString& sql)
{
    if (m_pg)
        return serverScript(sql);
    fileScript(sql, true);
}

void Connection::fileScript(const QString& sql, bool guarded)
{
    // Inside a transaction a script that fails half-way is undone whole, as
    // on a server, and the transaction goes on.
    guarded = guarded && !sqlite3_get_autocommit(m_db);
    QByteArray text = sql.toUtf8();
    if (guarded)
        text = "SAVEPOINT qv_stmt;\n" + text + "\n;RELEASE SAVEPOINT qv_stmt";
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_free(err);
        if (guarded)
            sqlite3_exec(m_db, "ROLLBACK TO SAVEPOINT qv_stmt; RELEASE SAVEPOINT qv_stmt", nullptr, nullptr, nullptr);
        throw DbError(kindOf(rc, msg), rc, msg, sql.left(200));
    }
}

qint64 Connection::lastInsertId() const
{
    if (m_pg) {
        // Through the guarded path: lastval() fails when no sequence was used.
        try {
            auto rs = const_cast<Connection*>(this)->query(QStringLiteral("SELECT lastval()"));
            return rs.next() ? rs.lng(QStringLiteral("lastval")) : 0;
        } catch (const DbError&) {
            return 0;
        }
    }
    return sqlite3_last_insert_rowid(m_db);
}

bool Connection::tableExists(const QString& table)
{
    if (m_pg)
        return query(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                    "AND lower(table_name) = lower(?)"),
                     {table})
            .next();
    auto rs = query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"),
                    {table});
    return rs.next();
}

QStringList Connection::columnsOf(const QString& table)
{
    QStringList out;
    auto rs = m_pg ? query(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                          "current_schema() AND lower(table_name) = lower(?) ORDER BY ordinal_position"),
                           {table})
                   : query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (rs.next())
        out << rs.value(0).toString();
    return out;
}

Table Connection::fetchAll(const QString& sql, const QVariantList& params)
{
    Table t;
    auto rs = query(sql, params);
    // The columns are read after the first step: a cached statement whose
    // table has changed is compiled again by that step ("select *").
    bool more = rs.next();
    const int n = rs.columnCount();
    for (int i = 0; i < n; ++i)
        t.columns << rs.columnName(i);
    for (; more; more = rs.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << rs.value(i);
        t.rows << row;
    }
    return t;
}

int Table::indexOf(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Table::value(int row, const QString& name) const
{
    const int c = indexOf(name);
    if (row < 0 || row >= rows.size() || c < 0)
        throw DbError(ErrorKind::Misuse, SQLITE_RANGE, QStringLiteral("No row %1 or column %2").arg(row).arg(name));
    return rows.at(row).at(c);
}

// -------------------------------------------------------------- Transaction

namespace {
int g_openWriteTransactions = 0;  // outermost write transactions open in the process
}

bool writeTransactionOpen() { return g_openWriteTransactions > 0; }

Transaction::Transaction(const ConnPtr& cn) : m_cn(cn)
{
    if (m_cn->m_depth == 0 && m_cn->m_pg) {
        // The server's form of BEGIN IMMEDIATE: one writer at a time per schema
        // (per database file), waiting at most the busy timeout for the lock.
        m_cn->control(QStringLiteral("BEGIN"));
        try {
            m_cn->query(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('quorvel:' || current_schema()))")).next();
        } catch (...) {
            m_cn->control(QStringLiteral("ROLLBACK"));
            throw;
        }
    } else if (m_cn->m_depth == 0) {
        m_cn->control(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        m_savepoint = QStringLiteral("sp%1").arg(++m_cn->m_savepointSeq);
        m_cn->control(QStringLiteral("SAVEPOINT %1").arg(m_savepoint));
    }
    ++m_cn->m_depth;
    m_active = true;
    g_openWriteTransactions += m_savepoint.isEmpty();
}

Transaction::~Transaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError(ErrorKind::Misuse, SQLITE_MISUSE, QStringLiteral("Transaction is not active"));
    if (m_savepoint.isEmpty()) {
        // A server transaction that failed earlier would end in a silent
        // rollback on COMMIT: report it as the failure it is.
        if (m_cn->m_pg && PQtransactionStatus(m_cn->m_pg) == PQTRANS_INERROR) {
            rollback();
            throw DbError(ErrorKind::Other, SQLITE_ERROR,
                          QStringLiteral("The transaction was rolled back after an earlier error"), m_cn->m_path);
        }
        try {
            m_cn->control(QStringLiteral("COMMIT"));
        } catch (...) {
            rollback();
            throw;
        }
    } else {
        m_cn->control(QStringLiteral("RELEASE %1").arg(m_savepoint));
    }
    m_active = false;
    --m_cn->m_depth;
    g_openWriteTransactions -= m_savepoint.isEmpty();
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    --m_cn->m_depth;
    g_openWriteTransactions -= m_savepoint.isEmpty();
    if (m_savepoint.isEmpty()) {
        if (m_cn->m_pg ? m_cn->inServerTransaction() : !sqlite3_get_autocommit(m_cn->m_db))
            m_cn->control(QStringLiteral("ROLLBACK"));
    } else {
        m_cn->control(QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(m_savepoint));
    }
}

}  // namespace db

/*
 * Reads and writes rows in bulk by one of three routes: a prepared SQLite statement for a file
 * connection, libpq results and COPY for a server connection, and plain Connection calls
 * otherwise. The constructors pick the route, and the other methods branch on it. A reader is
 * positioned by next() before its accessors read the current row; restart() runs the same
 * statement with new values. A writer gathers values in column order, endRow() closes a row and
 * writes a batch once it is full. The destructor of the writer writes nothing, so the caller ends
 * with flush() to send the last, partly filled batch.
 */
#include "platform/db/FastRows.h"

#include "platform/db/FileConnection.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "platform/db/SqlName.h"

#include <QStringEncoder>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace db {

namespace {

constexpr int kRange = 25;

// Refuses NaN and both infinities. add(double) calls it before a slot is taken, so a refused value
// leaves the row as it was.
void checkDouble(double v, const QString& sql)
{
    if (!std::isfinite(v))
        throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("A number that is not finite cannot be stored"), sql);
}

// Looks at UTF-16 units one by one: codes below 32 are refused except tab, line feed and carriage
// return, so no text with an embedded zero character gets past it.
void checkText(const QString& t, const QString& sql)
{
    for (const QChar c : t)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            throw DbError(ErrorKind::Misuse, kRange,
                          QStringLiteral("A text with a control character (code %1) cannot be stored").arg(c.unicode()), sql);
}

// Binds one value as the file back end binds it, checked as a statement's
// values are.
int bindVariant(sqlite3_stmt* st, int idx, const QVariant& v, const QString& sql)
{
    // A null or invalid value has no content to check and goes straight to the binding.
    if (v.isValid() && !v.isNull()) {
        switch (v.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            checkDouble(v.toDouble(), sql);
            break;
        case QMetaType::QString:
            checkText(v.toString(), sql);
            break;
        default:
            break;
        }
    }
    return bindFileValue(st, idx, v);
}

// Gives null for a null connection, one without a handle, or one of another class; callers take
// that null as the sign to try the other routes.
FileConnection* fileOf(const ConnPtr& cn)
{
    return cn && cn->handle() ? dynamic_cast<FileConnection*>(cn.get()) : nullptr;
}

ServerConnection* serverOf(const ConnPtr& cn)
{
    return cn && cn->isServer() ? dynamic_cast<ServerConnection*>(cn.get()) : nullptr;
}

// The server's type numbers of the columns read typed from their text.
enum : unsigned { kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kBytea = 17,
                  kNumeric = 1700 };

// The oid type is unsigned with 32 bits, so it fits a qint64 like the signed types beside it.
bool isWholeType(unsigned t) { return t == kInt8 || t == kInt2 || t == kInt4 || t == kOid; }

// A whole number as the server writes it: an optional sign and digits.
qint64 parseWhole(const char* p, int n)
{
    // The digits aren't checked, so this may be called only for columns that isWholeType()
    // accepts. An empty text gives 0.
    const bool negative = n > 0 && *p == '-';
    quint64 v = 0;
    for (int i = negative ? 1 : 0; i < n; ++i)
        v = v * 10 + quint64(p[i] - '0');
    // Negating while still unsigned lets the smallest value through: for "-9223372036854775808" v
    // is 2^63, which has no positive qint64, yet 0 - v wraps to the same bits and converts to the
    // right number. "-42" gives 42 and then -42.
    return negative ? qint64(0 - v) : qint64(v);
}

// A number of the server's float types ("1.5", "1e+20", "NaN", "-Infinity").
double parseReal(const char* p, int n)
{
    double v = 0;
    // The parse counts only if it used up all n characters. Otherwise, also for a value out of
    // range, Qt's parser decides, reading the same bytes without copying them.
    const auto r = std::from_chars(p, p + n, v);
    if (r.ec == std::errc() && r.ptr == p + n)
        return v;
    return QByteArray::fromRawData(p, n).toDouble();
}

}  // namespace

// ------------------------------------------------------------------ RowReader

namespace {

// The cursors open on each server connection for readers in batches. A
// reader takes the lowest number free on its connection, so that the texts
// that declare, fetch and close a cursor repeat from one reader to the next
// and stay prepared.
struct Cursors {
    std::mutex mutex;
    // Element n is true while cursor n of that connection is taken. The pointer serves as a key
    // only and is not followed.
    std::unordered_map<const Connection*, std::vector<bool>> open;
};

Cursors& cursors()
{
    static Cursors* c = new Cursors;   // never destroyed: a reader may close after the end of main
    return *c;
}

int takeCursor(const Connection* cn)
{
    Cursors& c = cursors();
    std::lock_guard<std::mutex> lock(c.mutex);
    std::vector<bool>& used = c.open[cn];
    // With {true, false, true} the number is 1; with {true, true} nothing is free and the distance
    // to the end gives 2, the index that push_back then fills. The number is worked out first
    // because push_back may invalidate the iterator.
    const auto free = std::find(used.begin(), used.end(), false);
    const int n = int(free - used.begin());
    if (free == used.end())
        used.push_back(true);
    else
        *free = true;
    return n;
}

void giveCursorBack(const Connection* cn, int n)
{
    Cursors& c = cursors();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.open.find(cn);
    if (it == c.open.end() || n >= int(it->second.size()))
        return;
    // Once no number is taken the entry goes, so a later connection at the same address doesn't
    // inherit it.
    it->second[size_t(n)] = false;
    if (std::find(it->second.begin(), it->second.end(), true) == it->second.end())
        c.open.erase(it);
}

QString cursorName(int n) { return QStringLiteral("qv_rows_") + QString::number(n); }

}  // namespace

// The fetch mode matters on a server connection only; the other routes ignore it.
RowReader::RowReader(const ConnPtr& cn, const QString& sql, const QVariantList& params, Fetch fetch)
    : m_cn(cn), m_file(fileOf(cn)), m_sql(sql), m_server(m_file ? nullptr : serverOf(cn)),
      m_batches(m_server && fetch == Fetch::InBatches)
{
    // Without a file, restart() runs the query right away, and the columns are learnt from its
    // result.
    if (!m_file) {
        restart(params);
        return;
    }
    m_st = m_file->prepare(sql, &m_cached);
    // A constructor that throws gets no destructor call, so a statement whose values are refused
    // has to be released here.
    try {
        restart(params);
    } catch (...) {
        m_file->release(m_st, m_cached);
        m_st = nullptr;
        throw;
    }
    m_columns = sqlite3_column_count(m_st);
    m_lastText.resize(size_t(m_columns));
    m_lastValue.resize(size_t(m_columns));
}

// On the server and generic routes the query runs here and its errors show here. On the file route
// this only binds the values; execution starts with the first next().
void RowReader::restart(const QVariantList& params)
{
    m_done = false;
    if (m_batches) {
        // The old result and cursor go first, so the cursor's number is free again and the
        // reader's own transaction, if it had one, has ended before the depth is looked at.
        clearResult();
        closeCursor();
        m_cursor = takeCursor(m_cn.get());
        try {
            // Declared in a transaction, the cursor hands its rows over as the
            // statement makes them; WITH HOLD keeps it past a commit of the
            // caller's transaction (only then are its rows kept on the server).
            if (m_cn->transactionDepth() == 0) {
                m_own = std::make_unique<ReadSnapshot>();
                m_own->add(m_cn);
            }
            PQclear(m_server->queryResult(QStringLiteral("DECLARE ") + cursorName(m_cursor) +
                                              QStringLiteral(" NO SCROLL CURSOR WITH HOLD FOR ") + m_sql,
                                          params));
        } catch (...) {
            // With the number handed back and m_cursor at -1, a later closeCursor() sends no CLOSE
            // for a cursor that was not declared.
            giveCursorBack(m_cn.get(), m_cursor);
            m_cursor = -1;
            m_own.reset();
            throw;
        }
        // Zero columns tells fetchBatch() to read the column types from the first batch.
        m_columns = 0;
        m_fetched = 0;
        fetchBatch();
        return;
    }
    if (m_server) {
        // Outside batches the whole result is held in memory until the last row is read, the
        // reader restarts or it is destroyed.
        clearResult();
        m_res = m_server->queryResult(m_sql, params);
        m_rowCount = PQntuples(m_res);
        takeColumns();
        return;
    }
    if (!m_file) {
        m_rs = m_cn->query(m_sql, params);
        return;
    }
    // SQLite refuses to bind to a statement that is still running, so the reset has to come before
    // the bindings.
    sqlite3_reset(m_st);
    // A reset keeps the old bindings. Insisting on the exact count makes sure no value of the
    // previous run stays in a parameter.
    if (sqlite3_bind_parameter_count(m_st) != params.size())
        throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                      QStringLiteral("Statement takes %1 values, %2 given").arg(sqlite3_bind_parameter_count(m_st)).arg(params.size()),
                      m_sql);
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < params.size(); ++i)
        if (const int rc = bindVariant(m_st, i + 1, params.at(i), m_sql); rc != SQLITE_OK)
            m_file->raise(rc, m_sql);
}

void RowReader::fetchBatch()
{
    clearResult();
    m_res = m_server->queryResult(QStringLiteral("FETCH FORWARD %1 FROM ").arg(kBatchRows) + cursorName(m_cursor), {});
    m_rowCount = PQntuples(m_res);
    ++m_fetched;
    // Taken from the first batch only, even if it has no rows, since an empty result still
    // describes its columns. Later batches keep the remembered texts, so a repeat is recognised
    // across the border of two batches.
    if (m_columns == 0 && PQnfields(m_res) > 0)
        takeColumns();
}

// The columns of the server's result: their count and types, and no value read yet.
void RowReader::takeColumns()
{
    m_columns = PQnfields(m_res);
    m_types.resize(size_t(m_columns));
    for (int i = 0; i < m_columns; ++i)
        m_types[size_t(i)] = PQftype(m_res, i);
    // An invalid QVariant means that no text is remembered. Without that mark a first empty text
    // would match the empty QByteArray here and come out as an invalid value.
    m_lastText.assign(size_t(m_columns), QByteArray());
    m_lastValue.assign(size_t(m_columns), QVariant());
}

void RowReader::closeCursor()
{
    if (m_cursor < 0)
        return;
    // m_cursor is cleared before the CLOSE, so a second call does nothing. The number is given
    // back even if the server refuses the CLOSE.
    const int n = m_cursor;
    m_cursor = -1;
    try {
        PQclear(m_server->queryResult(QStringLiteral("CLOSE ") + cursorName(n), {}));
    } catch (const DbError&) {
        // A session that broke, or a transaction rolled back, took the cursor along.
    }
    giveCursorBack(m_cn.get(), n);
    m_own.reset();   // the reader's own transaction ends with its cursor
}

RowReader::~RowReader()
{
    if (m_st)
        m_file->release(m_st, m_cached);
    clearResult();
    closeCursor();
}

void RowReader::clearResult()
{
    if (m_res)
        PQclear(m_res);
    m_res = nullptr;
    // One before the first row, so that the first increment in next() lands on row 0.
    m_row = -1;
    m_rowCount = 0;
}

bool RowReader::next()
{
    // Stepping a finished SQLite statement again would run it from the start; this flag keeps the
    // end final until restart().
    if (m_done)
        return false;
    if (m_server) {
        if (++m_row < m_rowCount)
            return true;
        // A full batch may have more after it.
        if (m_batches && m_rowCount == kBatchRows) {
            // A batch shorter than kBatchRows is the last one. If the total is an exact multiple
            // of kBatchRows, one further fetch comes back empty and ends the reading.
            fetchBatch();
            m_row = 0;
            if (m_rowCount > 0)
                return true;
        }
        m_done = true;
        clearResult();   // the rows read are let go at once
        closeCursor();
        return false;
    }
    if (!m_file) {
        const bool more = m_rs.next();
        // The column count of a generic connection is taken from the record set on each call, so
        // it is not known before the first next().
        m_columns = m_rs.columnCount();
        m_done = !more;
        return more;
    }
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    // Set before the error is raised, so a caller that catches it and calls next() again gets
    // false instead of another step.
    m_done = true;
    if (rc != SQLITE_DONE)
        m_file->raise(rc, m_sql);
    return false;
}

bool RowReader::isNull(int i) const
{
    if (m_server)
        return PQgetisnull(m_res, m_row, i) != 0;
    // Ask this before reading the column in another form: after SQLite has converted a value, the
    // type it reports is no longer defined.
    return m_file ? sqlite3_column_type(m_st, i) == SQLITE_NULL : m_rs.value(i).isNull();
}

// NULL reads as 0 on the server route, as SQLite has it too; isNull() tells it from a stored zero.
qint64 RowReader::int64(int i) const
{
    if (m_server) {
        if (PQgetisnull(m_res, m_row, i))
            return 0;
        if (isWholeType(m_types[size_t(i)]))
            return parseWhole(PQgetvalue(m_res, m_row, i), PQgetlength(m_res, m_row, i));
        return ServerConnection::resultValue(m_res, m_row, i).toLongLong();
    }
    return m_file ? sqlite3_column_int64(m_st, i) : m_rs.value(i).toLongLong();
}

double RowReader::real(int i) const
{
    if (m_server) {
        if (PQgetisnull(m_res, m_row, i))
            return 0;
        const unsigned t = m_types[size_t(i)];
        if (t == kFloat8 || t == kFloat4)
            return parseReal(PQgetvalue(m_res, m_row, i), PQgetlength(m_res, m_row, i));
        // Whole numbers go through parseWhole() and are then widened; beyond 2^53 the double may
        // be a rounded value.
        if (isWholeType(t))
            return double(parseWhole(PQgetvalue(m_res, m_row, i), PQgetlength(m_res, m_row, i)));
        return ServerConnection::resultValue(m_res, m_row, i).toDouble();
    }
    return m_file ? sqlite3_column_double(m_st, i) : m_rs.value(i).toDouble();
}

QString RowReader::text(int i) const
{
    if (m_server) {
        if (PQgetisnull(m_res, m_row, i))
            return QString();
        const unsigned t = m_types[size_t(i)];
        // These types get their text from the decoded value; the remaining ones take the
        // characters the server sent, read as UTF-8.
        if (t == kBool || t == kBytea || t == kFloat4 || t == kFloat8 || t == kNumeric || isWholeType(t))
            return ServerConnection::resultValue(m_res, m_row, i).toString();
        return QString::fromUtf8(PQgetvalue(m_res, m_row, i), PQgetlength(m_res, m_row, i));
    }
    if (!m_file)
        return m_rs.value(i).toString();
    // The text is requested before its length, because sqlite3_column_bytes() then counts the
    // bytes of the UTF-8 form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_st, i)) : QString();
}

// The view borrows its bytes. On the server route they live as long as the current result, on the
// file route until the next step or a conversion of the column, and on the generic route until the
// next call for any column, since m_utf8 is shared. Copy what has to last longer.
QByteArrayView RowReader::utf8(int i)
{
    if (m_server) {
        if (PQgetisnull(m_res, m_row, i))
            return {};
        // The server's characters are handed out as sent for each type, without the decoding
        // text() applies to booleans or floats.
        return QByteArrayView(PQgetvalue(m_res, m_row, i), PQgetlength(m_res, m_row, i));
    }
    if (!m_file) {
        m_utf8 = m_rs.value(i).toString().toUtf8();
        return m_utf8;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(m_st, i)) : QByteArrayView();
}

// A value of the server's row as Recordset::value gives it; a text that
// repeats the row before in its column is handed out again.
QVariant RowReader::serverValue(int i)
{
    if (PQgetisnull(m_res, m_row, i))
        return QVariant::fromValue(nullptr);
    const unsigned t = m_types[size_t(i)];
    const char* p = PQgetvalue(m_res, m_row, i);
    const int n = PQgetlength(m_res, m_row, i);
    if (isWholeType(t))
        return QVariant(qlonglong(parseWhole(p, n)));
    if (t == kFloat8 || t == kFloat4)
        return QVariant(parseReal(p, n));
    if (t == kBool || t == kBytea || t == kNumeric)
        return ServerConnection::resultValue(m_res, m_row, i);
    QByteArray& last = m_lastText[size_t(i)];
    QVariant& value = m_lastValue[size_t(i)];
    // For rows "open", "open", "shut" the second costs one memcmp and shares the first string's
    // data; only the first and third are decoded.
    if (value.isValid() && last.size() == n && std::memcmp(last.constData(), p, size_t(n)) == 0)
        return value;
    last.resize(n);
    std::memcpy(last.data(), p, size_t(n));
    value = QVariant(QString::fromUtf8(p, n));
    return value;
}

QVariant RowReader::value(int i)
{
    if (m_server)
        return serverValue(i);
    if (!m_file)
        return m_rs.value(i);
    // One look-up of the column; its value read without further checks
    // (the connection is used by one thread at a time).
    sqlite3_value* x = sqlite3_column_value(m_st, i);
    // The type is read before any conversion, as a conversion could change it.
    switch (sqlite3_value_type(x)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_value_int64(x)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(x));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(x));
        const int n = sqlite3_value_bytes(x);
        QByteArray& last = m_lastText[size_t(i)];
        QVariant& value = m_lastValue[size_t(i)];
        if (value.isValid() && last.size() == n && std::memcmp(last.constData(), p, size_t(n)) == 0)
            return value;
        last.resize(n);   // keeps the room it has: no allocation once it is large enough
        std::memcpy(last.data(), p, size_t(n));
        value = QVariant(QString::fromUtf8(p, n));
        return value;
    }
    case SQLITE_BLOB:
        // Copied, because SQLite's memory for the blob is gone after the next step.
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(x)), sqlite3_value_bytes(x)));
    default:
        return QVariant::fromValue(nullptr);
    }
}

// ------------------------------------------------------------------ RowWriter

RowWriter::RowWriter(ConnPtr cn, const QString& table, const QStringList& columns, int batchRows)
    : m_cn(std::move(cn)), m_table(table), m_columns(columns), m_batchRows(qMax(1, batchRows))
{
    // The names go into the INSERT text as they stand, without quotes, so they have to pass this
    // check first.
    requireSqlNames(table, columns);
    m_file = fileOf(m_cn);
    if (!m_file) {
        m_server = serverOf(m_cn);
        if (m_server) {
            m_perStatement = m_batchRows;
            // One slot for each value of a full batch, allocated once and overwritten by the
            // batches that follow.
            m_held.resize(size_t(m_batchRows) * size_t(columns.size()));
        }
        return;
    }
    // As Connection::insertRows: up to 100 rows and 4 000 values a statement.
    m_perStatement = int(std::clamp<qsizetype>(4000 / std::max<qsizetype>(1, columns.size()), 1, 100));
    m_held.resize(size_t(m_perStatement) * size_t(columns.size()));
}

RowWriter::~RowWriter()
{
    if (m_full)
        m_file->release(m_full, m_fullCached);
    if (m_rest)
        m_file->release(m_rest, m_restCached);
}

// Keeps two statements: one for full batches, used again and again, and one for a shorter rest,
// made anew only when its row count changes.
sqlite3_stmt* RowWriter::statementFor(int rows)
{
    sqlite3_stmt*& st = rows == m_perStatement ? m_full : m_rest;
    bool& cached = rows == m_perStatement ? m_fullCached : m_restCached;
    if (st && (rows == m_perStatement || rows == m_restRows))
        return st;
    if (st)
        m_file->release(st, cached);
    // Cleared before prepare(), so that if it throws, the destructor doesn't release the old
    // statement a second time.
    st = nullptr;
    QStringList marks;
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        marks << QStringLiteral("?");
    // Three columns and two rows give "(?, ?, ?),(?, ?, ?)".
    const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(QStringLiteral(", "))) +
            QStringList(rows, one).join(QLatin1Char(','));
    st = m_file->prepare(m_sql, &cached);
    if (rows != m_perStatement)
        m_restRows = rows;
    return st;
}

void RowWriter::writeHeld()
{
    if (m_heldRows == 0)
        return;
    m_cn->aboutToWrite();
    if (m_cn->transactionDepth() == 0)
        throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("Rows of %1 are written inside a transaction").arg(m_table));
    sqlite3_stmt* st = statementFor(m_heldRows);
    const int n = m_heldRows * int(m_columns.size());
    // Emptied before anything can fail below: a batch that raises an error is dropped and a later
    // flush() doesn't send it again. From here n holds the count.
    m_heldRows = 0;
    // The texts go as UTF-8, as the file keeps them: made here into one
    // buffer and bound from it, so SQLite neither copies nor converts them
    // (a null QString is the empty text).
    m_textAt.resize(size_t(n));
    // A UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two), so 10
    // units reserve 30 bytes. The buffer gets its full size before any text is encoded, as growing
    // it later would move texts already placed.
    qsizetype need = 0;
    for (int k = 0; k < n; ++k)
        if (m_held[size_t(k)].kind == Value::Text)
            need += m_held[size_t(k)].s.size() * 3;
    if (m_utf8.size() < need)
        m_utf8.resize(need);
    {
        // Stateless, so half a surrogate pair at the end of one text isn't carried over into the
        // next.
        QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        char* out = m_utf8.data();
        for (int k = 0; k < n; ++k) {
            const Value& v = m_held[size_t(k)];
            if (v.kind != Value::Text)
                continue;
            char* end = toUtf8.appendToBuffer(out, v.s);
            // Offset and length in the buffer: "ab" followed by "é" gives {0, 2} and {2, 2}.
            m_textAt[size_t(k)] = {out - m_utf8.constData(), end - out};
            out = end;
        }
    }
    for (int k = 0; k < n; ++k) {
        const Value& v = m_held[size_t(k)];
        int rc = SQLITE_OK;
        switch (v.kind) {
        case Value::Null: rc = sqlite3_bind_null(st, k + 1); break;
        case Value::Int: rc = sqlite3_bind_int64(st, k + 1, v.i); break;
        case Value::Real: rc = sqlite3_bind_double(st, k + 1, v.d); break;
        case Value::Text:
            // SQLITE_STATIC leaves the bytes with m_utf8, which must stay unchanged until the step
            // below is done.
            rc = sqlite3_bind_text(st, k + 1, m_utf8.constData() + m_textAt[size_t(k)].first, int(m_textAt[size_t(k)].second),
                                   SQLITE_STATIC);
            break;
        // On this route a QVariant is checked only now, so a value that is refused raises its
        // error when the batch is written and not at add().
        case Value::Any: rc = bindVariant(st, k + 1, v.v, m_table); break;
        }
        if (rc != SQLITE_OK) {
            sqlite3_reset(st);
            m_file->raise(rc, m_sql);
        }
    }
    const int rc = sqlite3_step(st);
    // Reset before the result is tested, so the statement is ready for new bindings after a
    // failure too.
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        m_file->raise(rc, m_sql);
    m_cn->wrote();
}

// Sends the held rows with COPY, or through insertRows() if one value in the batch needs a
// statement. The scan stops at the first such value.
void RowWriter::writeHeldServer()
{
    if (m_heldRows == 0)
        return;
    m_cn->aboutToWrite();
    const int nc = int(m_columns.size());
    const int n = m_heldRows * nc;
    m_heldRows = 0;
    // A fraction for a whole-number column is rounded by the server when it
    // comes as a parameter and refused by COPY; bytes need their own form:
    // such a batch takes the statements.
    bool statements = false;
    for (int k = 0; k < n && !statements; ++k) {
        const Value& v = m_held[size_t(k)];
        double d = 0;
        if (v.kind == Value::Real)
            d = v.d;
        else if (v.kind == Value::Any && !v.v.isNull()
                 && (v.v.metaType().id() == QMetaType::Double || v.v.metaType().id() == QMetaType::Float))
            d = v.v.toDouble();
        else {
            statements = v.kind == Value::Any && v.v.metaType().id() == QMetaType::QByteArray;
            continue;
        }
        // Only a fraction raises the question: 2.0 passes, 2.5 has its column looked up. The list
        // of whole-number columns is fetched once, at the first fraction, and kept. With 3
        // columns, k = 7 belongs to column 1.
        if (d != std::floor(d)) {
            if (m_whole.isEmpty())
                m_whole = m_server->wholeNumberColumns(m_table, m_columns);
            statements = m_whole.at(k % nc);
        }
    }
    if (statements) {
        QList<QVariantList> rows;
        rows.reserve(n / nc);
        for (int k = 0; k < n; k += nc) {
            QVariantList row;
            row.reserve(nc);
            for (int c = 0; c < nc; ++c) {
                const Value& v = m_held[size_t(k + c)];
                switch (v.kind) {
                case Value::Null: row << QVariant::fromValue(nullptr); break;
                case Value::Int: row << QVariant(qlonglong(v.i)); break;
                case Value::Real: row << QVariant(v.d); break;
                case Value::Text: row << QVariant(v.s); break;
                case Value::Any: row << v.v; break;
                }
            }
            rows << row;
        }
        m_cn->insertRows(m_table, m_columns, rows);
        return;
    }
    m_copy.clear();
    // Room enough: the longest qint64, -9223372036854775808, has 20 characters.
    char digits[32];
    for (int k = 0; k < n; ++k) {
        const Value& v = m_held[size_t(k)];
        switch (v.kind) {
        // The mark for NULL in COPY's text format, which keeps it apart from an empty text.
        case Value::Null: m_copy += "\\N"; break;
        case Value::Int: {
            const auto r = std::to_chars(digits, digits + sizeof digits, v.i);
            m_copy.append(digits, r.ptr - digits);
            break;
        }
        case Value::Real:
            // Below 2^53 a whole double converts to qint64 exactly. 3.0 is written as "3", a form
            // that a whole-number column accepts as well.
            if (v.d == std::floor(v.d) && std::fabs(v.d) < 9007199254740992.0) {
                const auto r = std::to_chars(digits, digits + sizeof digits, qint64(v.d));
                m_copy.append(digits, r.ptr - digits);
            } else {
                ServerConnection::appendCopyValue(m_copy, QVariant(v.d));
            }
            break;
        // Tabs and line feeds separate values and rows in this buffer, yet checkText() lets both
        // into a text, so texts can't be appended raw.
        case Value::Text: ServerConnection::appendCopyText(m_copy, v.s); break;
        case Value::Any: ServerConnection::appendCopyValue(m_copy, v.v); break;
        }
        // With 3 columns, k = 0 and 1 are followed by a tab and k = 2 by the line end.
        m_copy += (k + 1) % nc == 0 ? '\n' : '\t';
    }
    m_server->copyIn(m_table, m_columns, m_copy);
    m_cn->wrote();
}

// Counts a value of the current row, and refuses one beyond the last column before anything is
// stored.
void RowWriter::next()
{
    if (m_at >= m_columns.size())
        throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("More values than the %1 columns of %2").arg(m_columns.size()).arg(m_table));
    ++m_at;
}

RowWriter::Value& RowWriter::slot()
{
    next();
    // With 4 columns, 2 rows held and the third value coming in, m_at is now 3 and the slot is 2 *
    // 4 + 2 = 10. The index stays in range because endRow() writes the batch as soon as it is
    // full. The slot still has its old content, so the caller sets the kind.
    return m_held[size_t(m_heldRows) * size_t(m_columns.size()) + size_t(m_at - 1)];
}

RowWriter& RowWriter::add(qint64 v)
{
    if (!m_file && !m_server) {
        next();
        m_row << QVariant(qlonglong(v));
        return *this;
    }
    Value& x = slot();
    x.kind = Value::Int;
    x.i = v;
    return *this;
}

RowWriter& RowWriter::add(double v)
{
    checkDouble(v, m_table);
    if (!m_file && !m_server) {
        next();
        m_row << QVariant(v);
        return *this;
    }
    Value& x = slot();
    x.kind = Value::Real;
    x.d = v;
    return *this;
}

RowWriter& RowWriter::add(const QString& v)
{
    checkText(v, m_table);
    if (!m_file && !m_server) {
        next();
        m_row << QVariant(v);
        return *this;
    }
    Value& x = slot();
    x.kind = Value::Text;
    x.s = v;
    return *this;
}

RowWriter& RowWriter::addNull()
{
    if (!m_file && !m_server) {
        next();
        m_row << QVariant::fromValue(nullptr);
        return *this;
    }
    slot().kind = Value::Null;
    return *this;
}

// Takes the value unchecked, unlike the overloads for double and QString.
RowWriter& RowWriter::add(const QVariant& v)
{
    if (!m_file && !m_server) {
        next();
        m_row << v;
        return *this;
    }
    Value& x = slot();
    x.kind = Value::Any;
    x.v = v;
    return *this;
}

void RowWriter::endRow()
{
    // Raised before m_at is set back, so a row that is too short stays open and can still be
    // completed.
    if (m_at != m_columns.size())
        throw DbError(ErrorKind::Misuse, kRange,
                      QStringLiteral("%1 values for %2 columns of %3").arg(m_at).arg(m_columns.size()).arg(m_table));
    m_at = 0;
    if (m_server) {
        if (++m_heldRows == m_batchRows)
            writeHeldServer();
        return;
    }
    if (!m_file) {
        m_rows << std::move(m_row);
        // Gives the moved-from list a defined, empty state for the next row.
        m_row = QVariantList();
        if (m_rows.size() >= m_batchRows)
            flush();
        return;
    }
    if (++m_heldRows == m_perStatement)
        writeHeld();
}

// Belongs after endRow(): the values of an unfinished row sit in slots counted from m_heldRows,
// which the write sets back to 0. On the file route it also needs an open transaction if rows are
// held.
void RowWriter::flush()
{
    if (m_file) {
        writeHeld();
        return;
    }
    if (m_server) {
        writeHeldServer();
        return;
    }
    if (m_rows.isEmpty())
        return;
    // Moved out first, so rows whose insert fails are not sent again by the next flush.
    const QList<QVariantList> rows = std::move(m_rows);
    m_rows.clear();
    m_cn->insertRows(m_table, m_columns, rows);
}

void setPageCache(const ConnPtr& cn, int mebibytes, const QString& schema)
{
    // SQLite takes a negative cache_size as KiB and a positive one as pages: 8 MiB becomes -8192.
    // The product is made in 64 bits so that a large size can't overflow. A connection without a
    // handle is left alone.
    if (cn && cn->handle())
        cn->execScript(QStringLiteral("PRAGMA %1.cache_size = %2").arg(quoteIdentifier(schema)).arg(-qint64(mebibytes) * 1024));
}

PageCacheScope::PageCacheScope(const ConnPtr& cn, int mebibytes, const QString& schema) : m_cn(cn), m_schema(schema)
{
    if (!m_cn || !m_cn->handle())
        return;
    // The old size is read before the new one is set and kept with its sign, so it goes back in
    // the unit it had, pages or KiB.
    auto rs = m_cn->query(QStringLiteral("PRAGMA %1.cache_size").arg(quoteIdentifier(m_schema)));
    if (!rs.next())
        return;
    m_old = rs.value(0).toLongLong();
    m_set = true;
    setPageCache(m_cn, mebibytes, m_schema);
}

PageCacheScope::~PageCacheScope()
{
    // Stays false when the connection has no handle or the old size could not be read; there is
    // then nothing to put back.
    if (!m_set)
        return;
    // An exception leaving a destructor would end the program, so a database error stops here.
    try {
        m_cn->execScript(QStringLiteral("PRAGMA %1.cache_size = %2").arg(quoteIdentifier(m_schema)).arg(m_old));
    } catch (const DbError&) {
        // a smaller cache is no matter of the run's result
    }
    // The smaller cache has freed the run's pages.
    releaseFreedMemory();
}

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // glibc may keep freed memory for later allocations; this asks it to return what it can to the
    // system. With other C libraries the function does nothing.
    malloc_trim(0);
#endif
}

}  // namespace db

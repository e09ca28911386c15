// The yardsticks' own access to a database file: SQLite's C API on a
// connection of their own, each statement prepared once and run again with
// new values, values read straight from SQLite. A yardstick reads what the
// run it measures reads and writes what it writes, so that the ratio shows
// what the program's layers and the run's own work cost above the least a
// careful hand would write. Files only: on a server a benchmark prints its
// run alone.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace raw {

[[noreturn]] inline void fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "yardstick: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
    std::exit(2);
}

// "yyyy-MM-dd" as the number yyyyMMdd.
inline int dayNumber(std::string_view d)
{
    auto n = [&](size_t at, size_t len) {
        int x = 0;
        for (size_t i = at; i < at + len && i < d.size(); ++i)
            x = x * 10 + (d[i] - '0');
        return x;
    };
    return n(0, 4) * 10000 + n(5, 2) * 100 + n(8, 2);
}

// One prepared statement: bind from 1, step, read columns from 0; run()
// steps to the end; reset() makes it ready for new values.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_st, nullptr) != SQLITE_OK)
            fail(db, sql);
    }
    ~Stmt() { sqlite3_finalize(m_st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, long long v)
    {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    Stmt& bind(int i, int v) { return bind(i, static_cast<long long>(v)); }
    Stmt& bind(int i, double v)
    {
        sqlite3_bind_double(m_st, i, v);
        return *this;
    }
    // Text the caller keeps alive until the statement has run.
    Stmt& bind(int i, std::string_view v)
    {
        sqlite3_bind_text(m_st, i, v.data(), int(v.size()), SQLITE_STATIC);
        return *this;
    }
    Stmt& bindCopy(int i, std::string_view v)
    {
        sqlite3_bind_text(m_st, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bindNull(int i)
    {
        sqlite3_bind_null(m_st, i);
        return *this;
    }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db, sqlite3_sql(m_st));
        return false;
    }
    void run()
    {
        while (step()) {
        }
        reset();
    }
    void reset() { sqlite3_reset(m_st); }

    long long i64(int c) const { return sqlite3_column_int64(m_st, c); }
    double real(int c) const { return sqlite3_column_double(m_st, c); }
    bool null(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    std::string_view text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_st, c))) : std::string_view();
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;
};

// How a writing connection flushes its commits: as the program's company
// and year files do (each commit to the disk), or as its work file of
// report runs does (the write-ahead log on the disk at its checkpoints).
enum class Sync { Full, WorkFile };

// A connection to one file, with a page cache of 128 MB. Writing
// connections take the program's own settings for their files (write-ahead
// log; full sync, or for the work file the normal one), so a commit costs
// what the run's commit costs.
class Db {
public:
    explicit Db(const QString& path, bool write = false, Sync sync = Sync::Full)
    {
        const QByteArray p = path.toUtf8();
        // One thread uses the connection, as the program's own (no mutex).
        if (sqlite3_open_v2(p.constData(), &m_db, (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            fail(m_db, p.constData());
        sqlite3_busy_timeout(m_db, 10000);
        // A page cache as large as the one the report runs take (the
        // memory is taken only as pages are read).
        exec("PRAGMA cache_size=-131072");
        if (write) {
            exec("PRAGMA journal_mode=WAL");
            exec(sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        }
    }
    ~Db() { sqlite3_close_v2(m_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return m_db; }
    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "yardstick: %s: %s\n", sql, err ? err : "");
            std::exit(2);
        }
    }
    std::unique_ptr<Stmt> prepare(const char* sql) { return std::make_unique<Stmt>(m_db, sql); }
    std::unique_ptr<Stmt> prepare(const QString& sql)
    {
        const QByteArray s = sql.toUtf8();
        return std::make_unique<Stmt>(m_db, s.constData());
    }
    std::unique_ptr<Stmt> prepare(const QByteArray& sql) { return std::make_unique<Stmt>(m_db, sql.constData()); }

private:
    sqlite3* m_db = nullptr;
};

// Rows of one table written many to a statement (up to `perStatement` rows
// and 4 000 values, as the program's own writers do): the statement for a
// full batch prepared once, the rest written by flush(). Values are held
// until their batch is written, text copied into one buffer kept from batch
// to batch, so that writing a row allocates nothing once the first batch
// has gone; text may come from anywhere.
class Batch {
public:
    Batch(Db& db, std::string table, std::string columns, int nColumns, int perStatement = 100)
        : m_db(db), m_table(std::move(table)), m_columns(std::move(columns)), m_n(nColumns),
          m_per(std::max(1, std::min(perStatement, 4000 / std::max(1, nColumns))))
    {
        m_full = db.prepare(sql(m_per));
        m_values.reserve(size_t(m_per) * size_t(m_n));
        m_text.reserve(size_t(m_per) * 64);
    }
    Batch& add(long long v) { return put(Value{Value::Int, v, 0, 0, 0}); }
    Batch& add(int v) { return add(static_cast<long long>(v)); }
    Batch& add(double v) { return put(Value{Value::Real, 0, v, 0, 0}); }
    Batch& add(std::string_view v)
    {
        const unsigned at = unsigned(m_text.size());
        m_text.append(v);
        return put(Value{Value::Text, 0, 0, at, unsigned(v.size())});
    }
    Batch& add(const char* v) { return add(std::string_view(v)); }
    // Text without the blanks at either end and, with `upper`, in ASCII
    // upper case, as the runs write names and codes.
    Batch& addTrimmed(std::string_view v, bool upper)
    {
        while (!v.empty() && v.front() == ' ')
            v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ')
            v.remove_suffix(1);
        const unsigned at = unsigned(m_text.size());
        m_text.append(v);
        if (upper)
            for (size_t i = at; i < m_text.size(); ++i)
                if (m_text[i] >= 'a' && m_text[i] <= 'z')
                    m_text[i] = char(m_text[i] - 'a' + 'A');
        return put(Value{Value::Text, 0, 0, at, unsigned(v.size())});
    }
    Batch& addNull() { return put(Value{Value::Null, 0, 0, 0, 0}); }
    void flush()
    {
        const int rows = int(m_values.size()) / m_n;
        if (rows == 0)
            return;
        if (rows == m_per) {
            write(*m_full);
        } else {
            // The statements for the rest, kept by their number of rows.
            std::unique_ptr<Stmt>& rest = m_rest[rows];
            if (!rest)
                rest = m_db.prepare(sql(rows));
            write(*rest);
        }
    }

private:
    struct Value {
        enum Kind { Null, Int, Real, Text } kind;
        long long i;
        double d;
        unsigned at, size;   // text: its place in m_text
    };
    QByteArray sql(int rows) const
    {
        std::string one = "(";
        for (int c = 0; c < m_n; ++c)
            one += c ? ",?" : "?";
        one += ")";
        std::string out = "INSERT INTO " + m_table + " (" + m_columns + ") VALUES ";
        for (int r = 0; r < rows; ++r)
            out += (r ? "," : "") + one;
        return QByteArray::fromStdString(out);
    }
    Batch& put(const Value& v)
    {
        m_values.push_back(v);
        if (int(m_values.size()) == m_per * m_n)
            write(*m_full);
        return *this;
    }
    void write(Stmt& st)
    {
        const char* text = m_text.data();
        for (size_t i = 0; i < m_values.size(); ++i) {
            const Value& v = m_values[i];
            const int at = int(i) + 1;
            switch (v.kind) {
            case Value::Null: st.bindNull(at); break;
            case Value::Int: st.bind(at, v.i); break;
            case Value::Real: st.bind(at, v.d); break;
            case Value::Text: st.bind(at, std::string_view(text + v.at, v.size)); break;
            }
        }
        st.run();
        m_values.clear();
        m_text.clear();
    }
    Db& m_db;
    std::string m_table, m_columns;
    int m_n, m_per;
    std::unique_ptr<Stmt> m_full;
    std::map<int, std::unique_ptr<Stmt>> m_rest;
    std::vector<Value> m_values;
    std::string m_text;
};

// One row at a time with a statement's interface (bind by place from 1,
// run() to add the row) over a Batch of the table's columns.
class BatchRows {
public:
    BatchRows(Db& db, const char* table, const char* columns, int nColumns, int perStatement = 100)
        : m_batch(db, table, columns, nColumns, perStatement), m_row(size_t(nColumns))
    {
    }
    BatchRows& bind(int i, long long v) { return set(i, Cell{Cell::Int, v, 0, {}}); }
    BatchRows& bind(int i, int v) { return bind(i, static_cast<long long>(v)); }
    BatchRows& bind(int i, double v) { return set(i, Cell{Cell::Real, 0, v, {}}); }
    // Text the caller keeps alive until run().
    BatchRows& bind(int i, std::string_view v) { return set(i, Cell{Cell::Text, 0, 0, v}); }
    BatchRows& bindCopy(int i, std::string_view v) { return bind(i, v); }
    BatchRows& bindNull(int i) { return set(i, Cell{Cell::Null, 0, 0, {}}); }
    void run()
    {
        for (const Cell& c : m_row) {
            switch (c.kind) {
            case Cell::Null: m_batch.addNull(); break;
            case Cell::Int: m_batch.add(c.i); break;
            case Cell::Real: m_batch.add(c.d); break;
            case Cell::Text: m_batch.add(c.s); break;
            }
        }
    }
    void flush() { m_batch.flush(); }

private:
    struct Cell {
        enum Kind { Null, Int, Real, Text } kind;
        long long i;
        double d;
        std::string_view s;
    };
    BatchRows& set(int i, const Cell& c)
    {
        m_row[size_t(i - 1)] = c;
        return *this;
    }
    Batch m_batch;
    std::vector<Cell> m_row;
};

// A value of the program's rows handed to `sink` as the files keep it:
// whole numbers and reals as such, dates as "yyyy-MM-dd" text, a date and
// time as "yyyy-MM-dd HH:mm:ss", text as UTF-8, Null as Null. `sink` has
// addNull() and add() of long long, double and std::string_view.
template <class Sink>
void valueTo(const QVariant& v, Sink& sink)
{
    if (v.isNull()) {
        sink.addNull();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Bool:
        sink.add(static_cast<long long>(v.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sink.add(v.toDouble());
        return;
    case QMetaType::QDate:
        sink.add(std::string_view(v.toDate().toString(Qt::ISODate).toStdString()));
        return;
    case QMetaType::QDateTime:
        sink.add(std::string_view(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()));
        return;
    default:
        sink.add(std::string_view(v.toString().toStdString()));
    }
}

// The same value bound to place `i` of a statement.
inline void bindVariant(Stmt& st, int i, const QVariant& v)
{
    struct Place {
        Stmt& st;
        int i;
        void addNull() { st.bindNull(i); }
        void add(long long x) { st.bind(i, x); }
        void add(double x) { st.bind(i, x); }
        void add(std::string_view x) { st.bindCopy(i, x); }
    } place{st, i};
    valueTo(v, place);
}

// The program's rows of one table (values as QVariant) written many to a
// statement through a Batch; the rest is written when the Insert ends.
class Insert {
public:
    Insert(Db& db, const QString& table, const QStringList& columns)
        : m_batch(db, table.toStdString(), columns.join(QLatin1Char(',')).toStdString(), int(columns.size()))
    {
    }
    ~Insert() { m_batch.flush(); }
    void add(const QVariantList& row)
    {
        for (const QVariant& v : row)
            valueTo(v, m_batch);
    }

private:
    Batch m_batch;
};

// Text without the blanks at either end and, with `upper`, in ASCII upper
// case, as the runs write names and codes.
inline std::string upperTrim(std::string_view v, bool upper = true)
{
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    std::string out(v);
    if (upper)
        for (char& c : out)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
    return out;
}

// "yyyy-MM-dd" of a date, as the files keep dates.
inline QByteArray isoDay(int y, int m, int d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return QByteArray(buf);
}

}  // namespace raw

// Database layer: connections, recordsets with fields read by name,
// transactions and errors that callers can branch on. A connection is either
// an SQLite file (the default) or, for an installation whose settings name a
// server, one schema of a PostgreSQL database (see Server.h).
//
// Every value from outside the program's own constants reaches SQL as a bound
// parameter: "?" in the text and the value in a list, or ":Name" in the text
// and the value under that name in a db::Named map (for long inserts).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <exception>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace db {

// What kind of failure an error is; callers branch on this, never on the text.
enum class ErrorKind {
    Other,
    Busy,          // the file is locked by another writer: "another user on the same bill"
    MissingTable,  // the statement names a table the file does not have
    CannotOpen,    // the file is missing, unreadable or not a database
    Constraint,    // a key clash or another constraint refused the write
    Syntax,        // the statement itself is wrong
    Misuse         // the program asked for something impossible (a key of 0, ...)
};

class DbError : public std::exception {
public:
    DbError(ErrorKind kind, int number, QString description, QString source = QString());
    ErrorKind kind() const { return m_kind; }
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    bool isBusy() const { return m_kind == ErrorKind::Busy; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    ErrorKind m_kind;
    int m_number;
    QString m_description;
    QString m_source;
    QByteArray m_what;
};

class Connection;
struct ServerAddress;
struct ServerStatement;
using ConnPtr = std::shared_ptr<Connection>;

// Values of named parameters (":Qty" in the text, "Qty" as key; names are
// matched without regard to case). Every parameter of the statement needs a
// value and every value a parameter, so a misspelt name fails loudly.
class Named {
public:
    explicit Named(QVariantMap values) : m_values(std::move(values)) {}
    const QVariantMap& values() const { return m_values; }

private:
    QVariantMap m_values;
};

// The rows of one statement, read forward. Field names are matched without
// regard to case. A recordset keeps its statement until it is destroyed.
class Recordset {
public:
    Recordset() = default;
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset();

    // Moves to the next row; false at the end. The first call moves to the first row.
    bool next();
    // True when the statement returned no row at all (looks ahead once if needed).
    bool isEmpty();
    bool eof() const { return m_done; }

    int columnCount() const;
    QString columnName(int i) const;
    int indexOf(const QString& name) const;   // -1 when there is no such column
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }

    // Value of the current row: an invalid QVariant is never returned; Null is QVariant(nullptr_t).
    QVariant value(int i) const;
    QVariant value(const QString& name) const;  // throws DbError for an unknown column
    QVariant operator[](const QString& name) const { return value(name); }
    QVariant operator[](int i) const { return value(i); }
    bool isNull(const QString& name) const;

    // Convenience readers with the neutral value for Null.
    QString str(const QString& name) const;
    double num(const QString& name) const;
    qint64 lng(const QString& name) const;
    QDate date(const QString& name) const;

private:
    friend class Connection;
    Recordset(std::shared_ptr<Connection> cn, sqlite3_stmt* st, bool cached, QString sql);
    Recordset(std::shared_ptr<Connection> cn, pg_result* res, QString sql);
    void step();

    std::shared_ptr<Connection> m_cn;
    sqlite3_stmt* m_st = nullptr;
    pg_result* m_res = nullptr;  // a server result, held whole
    int m_row = -1;
    bool m_cached = false;
    bool m_started = false;   // next() has been called at least once
    bool m_peeked = false;    // a row was fetched by isEmpty() and not yet handed out
    bool m_done = false;
    bool m_hasRow = false;
    QString m_sql;
    QHash<QString, int> m_names;
};

// All rows of a statement held in memory, with a current row that can be
// moved anywhere (for look-ups that search the same rows more than once).
class Table {
public:
    QStringList columns;
    QList<QVariantList> rows;
    int current = 0;

    int size() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    int indexOf(const QString& name) const;
    QVariant value(int row, const QString& name) const;
};

// One open database file. Shared by every slot that refers to the same connection.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    enum class Mode { OpenExisting, CreateIfMissing, ReadOnly };

    // Opens the file; throws DbError (CannotOpen) when it cannot be opened.
    static ConnPtr open(const QString& path, Mode mode = Mode::OpenExisting);
    // A private database in memory, for work tables and tests.
    static ConnPtr openMemory();
    // One schema of a server database (made when missing with CreateIfMissing);
    // throws DbError (CannotOpen) when the server or the schema cannot be reached.
    static ConnPtr openServer(const ServerAddress& server, const QString& schema, Mode mode = Mode::OpenExisting);
    ~Connection();
    // One object owns the handle: a copy would close it twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }   // null on a server connection
    bool isServer() const { return m_pg != nullptr; }
    const QString& schemaName() const { return m_schema; }   // the server schema; empty for a file

    // Runs a statement that returns rows.
    Recordset query(const QString& sql, const QVariantList& params = {});
    // Reads every row of a statement into memory.
    Table fetchAll(const QString& sql, const QVariantList& params = {});
    // Runs a statement that returns no rows; returns the number of rows changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // The same with named parameters.
    Recordset query(const QString& sql, const Named& params);
    int exec(const QString& sql, const Named& params);
    // Runs several statements separated by semicolons, without parameters.
    void execScript(const QString& sql);
    qint64 lastInsertId() const;

    bool tableExists(const QString& table);
    QStringList columnsOf(const QString& table);

    // Milliseconds a writer waits for another writer before it gives up with Busy.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return m_busyMs; }

    int transactionDepth() const { return m_depth; }

    // How many statements were compiled so far (the statement cache's misses).
    qint64 statementsPrepared() const { return m_prepared; }

    // Raises DbError from the connection's current error state.
    [[noreturn]] void raise(int rc, const QString& sql = QString()) const;

private:
    friend class Recordset;
    friend class Transaction;
    Connection() = default;
    sqlite3_stmt* prepare(const QString& sql, bool* cached);
    void release(sqlite3_stmt* st, bool cached);
    static void bind(sqlite3_stmt* st, const QVariantList& params, Connection* cn, const QString& sql);
    static void bind(sqlite3_stmt* st, const Named& params, Connection* cn, const QString& sql);
    static void bindValue(sqlite3_stmt* st, int idx, const QVariant& v, Connection* cn, const QString& sql);
    template <class P>
    Recordset queryWith(const QString& sql, const P& params);
    template <class P>
    int execWith(const QString& sql, const P& params);
    // The server's side of query/exec: runs the statement with its values bound.
    pg_result* serverRun(const QString& sql, const QVariantList* list, const Named* named);
    // Inside a server transaction a failed statement would spoil the whole
    // transaction: these run each statement behind a savepoint of its own, so
    // that it fails alone, as on a file. `guarded = false` is for the
    // transaction's own statements (BEGIN, SAVEPOINT, COMMIT, ...).
    void serverScript(const QString& sql, bool guarded = true);
    pg_result* serverExecGuarded(const QByteArray& name, int count, const char* const* values, const int* lengths,
                                 const int* formats);
    // A statement of the transaction itself, never guarded.
    void control(const QString& sql);
    void fileScript(const QString& sql, bool guarded);
    [[noreturn]] void raiseServer(pg_result* res, const QString& sql) const;
    const ServerStatement& serverStatement(const QString& sql);
    // Runs a statement prepared on the server for these value types.
    pg_result* runPrepared(ServerStatement& st, const std::vector<unsigned>& types, const std::vector<const char*>& values,
                           const std::vector<int>& lengths, const std::vector<int>& formats);
    // Lets go of every prepared statement (after a change of the schema).
    void forgetPrepared();
    bool inServerTransaction() const;

    sqlite3* m_db = nullptr;
    pg_conn* m_pg = nullptr;
    QString m_schema;
    int m_lastChanges = 0;
    // Server statements with their "?"/":Name" turned into "$n", kept for reuse.
    std::vector<std::pair<QString, std::shared_ptr<ServerStatement>>> m_serverCache;
    QList<QByteArray> m_unprepare;   // prepared names to let go on the server
    int m_prepareSeq = 0;
    QString m_path;
    int m_busyMs = 5000;
    int m_depth = 0;
    int m_savepointSeq = 0;

    // Prepared statements kept for reuse; when full, the least recently used
    // one that is not in use makes room, so hot statements stay.
    struct CacheEntry {
        QString sql;
        size_t hash;
        sqlite3_stmt* st;
        bool inUse;
        quint64 lastUse;
    };
    std::vector<CacheEntry> m_cache;
    quint64 m_useClock = 0;
    qint64 m_prepared = 0;
};

// A write transaction. The outermost one starts with BEGIN IMMEDIATE (on a
// server: BEGIN and a transaction-level lock of the connection's schema), so a
// key taken as "largest plus one" inside it cannot be taken by another process
// or workstation at the same time; nested ones are savepoints. Anything not committed is rolled
// back when the object goes out of scope, also when an exception leaves it.
// True while any outermost write transaction is open in the process.
bool writeTransactionOpen();

class Transaction {
public:
    explicit Transaction(const ConnPtr& cn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return m_active; }

private:
    ConnPtr m_cn;
    QString m_savepoint;   // empty for the outermost transaction
    bool m_active = false;
};

// Value conversions shared by the whole program.
QString toIsoDate(const QDate& d);
QDate fromIsoDate(const QVariant& v);

}  // namespace db

// Reading and writing many rows without a QVariant per value, for the long
// runs of reports. On a file the values go straight between SQLite and the
// typed accessors; on a server the reader takes them from the text of the
// server's result and the writer goes through Connection::insertRows, so
// callers write one code for both back ends.
#pragma once

#include "platform/db/Database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <utility>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace db {

class FileConnection;
class ServerConnection;

// The rows of one statement, read forward with typed accessors. A text
// value read through value() that repeats the one of the row before in the
// same column is handed out again instead of decoded a second time.
class RowReader {
public:
    // How a server hands the rows over: whole, in one round trip, the result
    // held in memory until its last row is read; or, for long reads, a batch
    // at a time through a cursor of the session, so that memory holds one
    // batch however many rows there are. Outside a transaction of the
    // connection the reader holds a read-only one of its own until its last
    // row is read or it is destroyed: meanwhile the connection reads that
    // one state and takes no writes. Inside the caller's transaction the
    // cursor outlives its commit (a rollback takes it along, and the next
    // batch fails). A file always reads a row at a time.
    enum class Fetch { Whole, InBatches };
    // Rows of a batch.
    static constexpr int kBatchRows = 10000;

    RowReader(const ConnPtr& cn, const QString& sql, const QVariantList& params = {}, Fetch fetch = Fetch::Whole);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Runs the statement again from its start with other values (a file
    // keeps its compiled statement).
    void restart(const QVariantList& params);
    // Moves to the next row; false at the end. The first call moves to the first row.
    bool next();
    int columnCount() const { return m_columns; }
    const ConnPtr& connection() const { return m_cn; }
    // In batches: the batches fetched from the server since the last restart.
    int batchesFetched() const { return m_fetched; }

    bool isNull(int i) const;
    qint64 int64(int i) const;    // 0 for Null
    double real(int i) const;     // 0 for Null
    QString text(int i) const;    // empty for Null
    // The text of the column as UTF-8 bytes (empty for Null), valid until
    // the next row: no QString is made.
    QByteArrayView utf8(int i);
    // As Recordset::value: Null is QVariant(nullptr_t).
    QVariant value(int i);

private:
    void clearResult();
    QVariant serverValue(int i);
    // In batches: the result of the next FETCH (the column types taken from the first).
    void fetchBatch();
    void takeColumns();
    void closeCursor();

    ConnPtr m_cn;
    FileConnection* m_file = nullptr;
    sqlite3_stmt* m_st = nullptr;
    bool m_cached = false;        // m_st goes back to the connection's cache
    QString m_sql;
    // On a server: its result, whole, and the current row.
    ServerConnection* m_server = nullptr;
    pg_result* m_res = nullptr;
    int m_row = -1;
    int m_rowCount = 0;
    bool m_batches = false;        // Fetch::InBatches on a server
    int m_cursor = -1;             // the number of its open cursor, -1 when none
    int m_fetched = 0;
    std::unique_ptr<ReadSnapshot> m_own;   // the read transaction the cursor was declared in, if the reader's own
    std::vector<unsigned> m_types;   // the server's type of each column
    Recordset m_rs;               // on another back end
    int m_columns = 0;
    bool m_done = false;
    std::vector<QByteArray> m_lastText;   // per column: the last text read through value()
    std::vector<QVariant> m_lastValue;
    QByteArray m_utf8;                    // utf8() on another back end
};

// Rows of one table written inside the caller's transaction, one value at a
// time in the order of `columns`, each row closed by endRow(); flush()
// writes the rows still held. On a file many rows go in one step of a
// prepared insert (SQLite keeps its cursors at the end of the table between
// the rows of one statement, a statement a row would seek again for each);
// on a server a batch goes as one COPY, its text made straight from the
// values (through Connection::insertRows when a fraction meets a
// whole-number column or a value is bytes, as a parameter converts them). Values are
// refused as Connection refuses them: text with a control character other
// than tab and line breaks, numbers that are not finite.
class RowWriter {
public:
    RowWriter(ConnPtr cn, const QString& table, const QStringList& columns, int batchRows = 500);
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    RowWriter& add(qint64 v);
    RowWriter& add(int v) { return add(qint64(v)); }
    RowWriter& add(double v);
    RowWriter& add(const QString& v);   // a null QString is the empty text, as everywhere
    RowWriter& addNull();
    RowWriter& add(const QVariant& v);
    void endRow();
    void flush();

private:
    // A value held for a file's statement until its rows are written.
    struct Value {
        enum Kind : quint8 { Null, Int, Real, Text, Any } kind = Null;
        qint64 i = 0;
        double d = 0;
        QString s;
        QVariant v;
    };
    void next();      // counts a value of the open row
    Value& slot();    // counts a value and gives its place
    sqlite3_stmt* statementFor(int rows);
    void writeHeld();
    void writeHeldServer();

    ConnPtr m_cn;
    FileConnection* m_file = nullptr;
    ServerConnection* m_server = nullptr;
    QList<bool> m_whole;              // on a server: whole-number columns, asked once when needed
    QByteArray m_copy;                // on a server: the COPY text of a batch
    QString m_table;
    QStringList m_columns;
    int m_batchRows;
    int m_at = 0;                     // values given for the open row
    // On a file: the rows of one statement, and the statements for a full
    // batch and for the rest, taken from the connection's cache (a run of a
    // few rows does not compile its statements again) and handed back.
    int m_perStatement = 1;
    std::vector<Value> m_held;
    int m_heldRows = 0;
    sqlite3_stmt* m_full = nullptr;
    sqlite3_stmt* m_rest = nullptr;
    bool m_fullCached = false, m_restCached = false;
    int m_restRows = 0;
    // The held texts as UTF-8, all in one buffer kept from batch to batch,
    // and each text's place in it.
    QByteArray m_utf8;
    std::vector<std::pair<qsizetype, qsizetype>> m_textAt;
    QString m_sql;                    // of the last statement prepared, for errors
    QVariantList m_row;               // on another back end
    QList<QVariantList> m_rows;
};

// The page cache of one database of a file connection, in MB (nothing on a
// server, which sizes its own buffers).
void setPageCache(const ConnPtr& cn, int mebibytes, const QString& schema = QStringLiteral("main"));

// A larger page cache on a file connection for one long run, and the
// connection's own setting back after. SQLite's default is 2 MB: a run that
// writes or reads tens of megabytes through one connection then spills
// half-filled pages to the log and reads pages it has just dropped again.
// The memory is taken only as pages are used. A server sizes its own buffers.
class PageCacheScope {
public:
    PageCacheScope(const ConnPtr& cn, int mebibytes, const QString& schema = QStringLiteral("main"));
    ~PageCacheScope();
    PageCacheScope(const PageCacheScope&) = delete;
    PageCacheScope& operator=(const PageCacheScope&) = delete;

private:
    ConnPtr m_cn;
    QString m_schema;
    qint64 m_old = 0;
    bool m_set = false;
};

// Hands the memory that the process has freed back to the system. The C
// library keeps freed blocks for the process's later use, each thread's in
// an area of its own: the pages of a long run's large cache, once freed,
// would stay counted to the process, and a report then printed on another
// thread would add its own memory to theirs. Called when a long run or a
// report's reading ends; costs a walk over the free blocks.
void releaseFreedMemory();

}  // namespace db

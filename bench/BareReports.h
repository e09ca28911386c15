// An independent measure of the yardsticks: the same report rows worked
// out a second time, written apart from the yardsticks (no code of
// RawSqlite.h, the benchmarks or the program; SQLite's C API and the C
// library only), so that a yardstick's time can be checked against a second
// least-work version of the same reads and writes. Each function reads the
// tables its run reads and writes the run's rows into the work file under
// the run id it is given; the benchmark compares those rows with the run's
// before it times anything. The rules the program keeps in its code (the
// kinds' weights in the balance, the classes, the document codes) come in
// as plain tables from the caller.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bare {

// The connections are borrowed. The report classes copy this struct, finalize their own statements
// and close no connection, so the handles must stay open until those classes are destroyed. A
// change to the caller's struct after that has no effect on them.
struct Files {
    sqlite3* mst = nullptr;
    sqlite3* year = nullptr;
    sqlite3* work = nullptr;
    sqlite3* datSet = nullptr;
    // Bound to the NewId and OldId conditions of the queries. The master tables are filtered by
    // NewId alone, where they are filtered by company at all.
    int newId = 0, oldId = 0;
};

// Per document kind 0..511: its sign in the store balance (+1, -1, 0) and,
// for the date-wise movement, 1 when in the receipt class, 2 in the issue
// class (both bits when in both).
struct Kinds {
    // Multiplied with the quantity of a day row. The readers of this table use entry 0 for a kind
    // outside 0..511, so entry 0 also decides how such rows count.
    signed char balance[512];
    // Kept apart from the sign above: dateWise adds the plain quantity to receipts or issues by
    // these bits, while the running balance moves by the sign.
    unsigned char klass[512];
};

// Ends the process with status 3. Nothing is unwound, so a transaction still open is not
// committed. Call it straight after the failing call, because sqlite3_errmsg tells of the latest
// call on the connection.
inline void die(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "bare: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(3);
}

// Compiles one statement or ends the process, so callers need no check of the result. The caller
// owns the statement and must finalize it.
inline sqlite3_stmt* prep(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and reused many times,
    // which holds for the statements the classes prepare in their constructors.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        die(db, sql);
    return st;
}

// Steps once: true with a row ready, false at the end, and any other result ends the process. It
// does not reset the statement. The caller does that before binding again, and the bindings
// outlive the reset.
inline bool row(sqlite3* db, sqlite3_stmt* st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        die(db, sqlite3_sql(st));
    return false;
}

inline void run(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        die(db, sql);
}

// NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at the
// same time. The create flag is absent, so a missing file ends the process instead of making an
// empty database.
inline sqlite3* open(const char* path, bool write)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        die(db, path);
    // A lock held by another connection is waited for up to ten seconds. After that the busy
    // result reaches run() or row() and ends the process.
    sqlite3_busy_timeout(db, 10000);
    // A negative cache size is counted in KiB: 131072 KiB are 128 MiB for this connection.
    run(db, "PRAGMA cache_size=-131072");
    if (write) {
        // As the program keeps its work file: write-ahead log, normal sync.
        run(db, "PRAGMA journal_mode=WAL");
        // Under the write-ahead log, normal sync flushes at checkpoints instead of at each commit,
        // so the cost of a commit differs greatly from that of full sync.
        run(db, "PRAGMA synchronous=NORMAL");
    }
    return db;
}

// Null is read as empty text, so callers can use strlen and strcmp without a test. The pointer
// belongs to the statement and ends with its next step or reset, so text needed longer has to be
// copied.
inline const char* txt(sqlite3_stmt* st, int c)
{
    const unsigned char* p = sqlite3_column_text(st, c);
    return p ? reinterpret_cast<const char*>(p) : "";
}

// "yyyy-mm" of "yyyy-mm-dd".
inline void monthOf(const char* day, char out[8])
{
    // Takes seven bytes whatever they hold, so the date must have at least that many: "2024-05-17"
    // gives "2024-05". Months in this form compare as text in calendar order.
    std::memcpy(out, day, 7);
    out[7] = 0;
}

// A table of doubles by product key that grows as keys come.
struct PerProduct {
    // A block from realloc with n entries, every one of them set. Null as long as no key has come.
    double* v = nullptr;
    long long n = 0;
    ~PerProduct() { std::free(v); }
    // Gives the entry of a key, growing the table when needed. The key must be zero or more.
    // Growth may move the block, so a reference from an earlier call must not be used after a
    // later one.
    double& at(long long k)
    {
        if (k >= n) {
            // The 4096 spare entries keep rising keys from growing the table one by one. Key 5000
            // on an empty table makes 9096 entries, 0 to 9095.
            const long long m = k + 4096;
            v = static_cast<double*>(std::realloc(v, size_t(m) * sizeof(double)));
            // realloc leaves the added part undefined, so just the tail from the old n on is
            // cleared and the sums already there stay.
            std::memset(v + n, 0, size_t(m - n) * sizeof(double));
            n = m;
        }
        return v[k];
    }
    // Reads without growing. A key that never came gives 0, so it can't be told from a stored 0.
    // Where that matters, a second table serves as a flag, as m_hasOpRate does.
    double get(long long k) const { return k >= 0 && k < n ? v[k] : 0.0; }
    // Clears the values but keeps the block, so a repeated report does not pay for the growth
    // again.
    void zero()
    {
        if (v)
            std::memset(v, 0, size_t(n) * sizeof(double));
    }
};

// Rows of a fixed number of columns written into the work file: a row's
// values are bound straight into a statement of kRows rows, which runs when
// full; the rows left at the end go one at a time through a statement of
// one row, their values kept in a small table until then.
class Writer {
public:
    // The full statement has this many times the column count in parameters: 64 rows of 21 columns
    // make 1344. A larger value must stay within SQLite's limit of parameters per statement.
    static constexpr int kRows = 64;
    // Builds the two INSERT statements from one buffer. `cols` must name exactly `ncols` columns,
    // in the order in which the values of a row will be given.
    Writer(sqlite3* db, const char* table, const char* cols, int ncols) : m_db(db), m_n(ncols)
    {
        // Holds the group of one row, such as "(?,?,?)" for three columns. That is 2 * ncols + 1
        // characters and the closing zero, so the buffer suits up to 255 columns.
        char one[512];
        int k = 0;
        one[k++] = '(';
        for (int c = 0; c < ncols; ++c) {
            if (c)
                one[k++] = ',';
            one[k++] = '?';
        }
        one[k++] = ')';
        one[k] = 0;
        // Room for the names, for 64 groups each with a comma, and 64 bytes more for the fixed
        // words and the closing zero.
        const size_t len = std::strlen(table) + std::strlen(cols) + 64 + size_t(kRows) * (size_t(k) + 1);
        char* sql = static_cast<char*>(std::malloc(len));
        int at = std::snprintf(sql, len, "INSERT INTO %s (%s) VALUES %s", table, cols, one);
        // Must be prepared before the loop below, which lengthens the same text by 63 more groups
        // for the full statement.
        m_one = prep(db, sql);
        for (int r = 1; r < kRows; ++r)
            at += std::snprintf(sql + at, len - size_t(at), ",%s", one);
        m_many = prep(db, sql);
        std::free(sql);
        // calloc matters here: a cell starts with no text buffer and a capacity of 0, which is
        // what the realloc in s() builds on.
        m_cell = static_cast<Cell*>(std::calloc(size_t(kRows) * size_t(ncols), sizeof(Cell)));
    }
    // Writes nothing: rows still waiting are lost unless finish() was called before. It must run
    // while the connection is still open.
    ~Writer()
    {
        sqlite3_finalize(m_one);
        sqlite3_finalize(m_many);
        // A cell keeps its text buffer from batch to batch, also when it last held a number or
        // Null, so the buffers are freed here for all the cells.
        for (int i = 0; i < kRows * m_n; ++i)
            std::free(m_cell[i].s);
        std::free(m_cell);
    }
    // Adds an integer as the next value of the row. Like the other adders it keeps the value
    // twice, in the cell for finish() and bound into the full statement for end().
    void i(long long v)
    {
        Cell& c = cell();
        c.t = 1;
        c.i = v;
        // cell() has already moved m_at on by one, so what was the cell's index from 0 is now the
        // parameter's number from 1. Binding before cell() would hit the parameter before.
        sqlite3_bind_int64(m_many, m_at, v);
    }
    void d(double v)
    {
        Cell& c = cell();
        c.t = 2;
        c.d = v;
        sqlite3_bind_double(m_many, m_at, v);
    }
    // The text is copied, so a pointer into a result row or a shared buffer may be handed in and
    // reused straight after the call. `len` counts bytes, and the text needs no closing zero.
    void s(const char* p, int len)
    {
        Cell& c = cell();
        c.t = 3;
        // Grows with 32 bytes to spare and does not shrink: a text of 40 bytes makes a buffer of
        // 72, which later rows reuse. If the block moves, the pointer bound before is replaced
        // below, before the statement runs.
        if (len > c.cap) {
            c.cap = len + 32;
            c.s = static_cast<char*>(std::realloc(c.s, size_t(c.cap)));
        }
        // A cell that has had no text yet has a null buffer, so an empty text must not reach
        // memcpy.
        if (len > 0)
            std::memcpy(c.s, p, size_t(len));
        c.len = len;
        // Empty text stays text (a null pointer would bind Null).
        sqlite3_bind_text(m_many, m_at, len > 0 ? c.s : "", len, SQLITE_STATIC);
    }
    void s(const char* p) { s(p, int(std::strlen(p))); }
    // Marks the cell as Null. Its text buffer stays for a later row.
    void null()
    {
        cell().t = 0;
        sqlite3_bind_null(m_many, m_at);
    }
    // Closes a row; a full statement is written.
    void end()
    {
        // Expects that exactly m_n values were added since the last row. One too few or too many
        // would shift the columns of the rows that follow, since nothing else marks where a row
        // starts.
        if (++m_rows == kRows) {
            // An INSERT gives no rows, so the first step does the work and returns false. The call
            // is still needed for its check of the result.
            while (row(m_db, m_many)) {
            }
            sqlite3_reset(m_many);
            m_rows = 0;
            // The next batch starts again at the first cell and the first parameter. The old
            // bindings stay after the reset, but 64 new rows replace every one before the next
            // run.
            m_at = 0;
        }
    }
    // Writes the rows of an unfinished batch. Must come before the COMMIT, or these rows would
    // miss the transaction and stay in the cells. For 130 rows, two full statements have written
    // 128 and this writes the last 2.
    void finish()
    {
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_n; ++c) {
                // Cells lie row after row: with 8 columns, row 2, column 3 (from 0) is cell 19.
                const Cell& x = m_cell[r * m_n + c];
                switch (x.t) {
                case 1: sqlite3_bind_int64(m_one, c + 1, x.i); break;
                case 2: sqlite3_bind_double(m_one, c + 1, x.d); break;
                // The binding points into the cell's buffer, which does not change before the row
                // has been written.
                case 3: sqlite3_bind_text(m_one, c + 1, x.len > 0 ? x.s : "", x.len, SQLITE_STATIC); break;
                default: sqlite3_bind_null(m_one, c + 1);
                }
            }
            while (row(m_db, m_one)) {
            }
            // A statement that has been stepped takes no new bindings until it is reset.
            sqlite3_reset(m_one);
        }
        m_rows = 0;
        m_at = 0;
    }

private:
    // One kept value. `t` says which field counts: 0 Null, 1 integer, 2 double, 3 text. The other
    // fields may still hold values of earlier rows.
    struct Cell {
        int t;
        long long i;
        double d;
        char* s;
        int len, cap;
    };
    Cell& cell() { return m_cell[m_at++]; }
    sqlite3* m_db;
    int m_n;
    sqlite3_stmt* m_one = nullptr;
    sqlite3_stmt* m_many = nullptr;
    Cell* m_cell = nullptr;
    int m_rows = 0, m_at = 0;   // m_at counts the values bound, from 1 after the first
};

// ---------------------------------------------------------------- stock reports

class Stock {
public:
    // Prepares the statements once, so that a report costs just binding, stepping and resetting.
    // The Kinds table is kept by reference and must outlive this object.
    Stock(const Files& f, const Kinds& k) : m_f(f), m_k(k)
    {
        // total() gives one row with 0.0 when nothing matches, where sum() would give Null.
        m_op = prep(f.year, "SELECT total(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?");
        // The months run from the first up to, but not including, the second. The month rows'
        // quantities are added as they stand, whereas the day rows of StkSum are first multiplied
        // by the sign of their kind.
        m_mon = prep(f.year, "SELECT total(Qty) FROM StkMonth WHERE PrdId = ? AND NewId = ? AND OldId = ? AND Month >= ? AND Month < ? "
                             "AND Lines <> 0");
        m_day = prep(f.year, "SELECT DocDate, DocId, Qty FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? AND DocDate >= ? "
                             "AND DocDate < ? AND Lines <> 0");
        m_opAll = prep(f.year, "SELECT PrdId, Qty, DocId, Rate FROM OpStk WHERE NewId = ? AND OldId = ?");
        m_monAll = prep(f.year, "SELECT PrdId, Qty FROM StkMonth WHERE NewId = ? AND OldId = ? AND Month >= ? AND Month < ? AND Lines <> 0");
        // The month row picks the products with lines in the cut month, so day rows are looked up
        // for those products and no others.
        m_cut = prep(f.year, "SELECT m.PrdId, s.DocId, s.Qty FROM StkMonth m JOIN StkSum s ON s.PrdId = m.PrdId AND s.NewId = m.NewId "
                             "AND s.OldId = m.OldId WHERE m.NewId = ? AND m.OldId = ? AND m.Month = ? AND m.Lines <> 0 AND s.DocDate >= ? "
                             "AND s.DocDate < ? AND s.Lines <> 0");
        // The order decides which line counts as newest: the date first, then the header key, then
        // the line key for lines of the same document.
        m_buy = prep(f.year, "SELECT d.PrdId, h.DocId, d.Rate FROM SP h JOIN SPDet d ON d.SPId = h.SPId WHERE h.NewId = ? AND h.OldId = ? "
                             "AND h.DocId IN (1,6,8,13,86,92,107,109,111,113,115,117,119,121,123,134,147,150,151,170) AND h.DocDate < ? "
                             "ORDER BY h.DocDate, h.SPId, d.SPDetId");
        m_byName = prep(f.mst, "SELECT PrdId, PrdGrpId FROM PrdMst WHERE NewId = ? ORDER BY PrdName, PrdId");
        m_delStkMntDtPrd = prep(f.work, "DELETE FROM StkMntDtPrd WHERE STDID = ?");
        m_delTempTbl1 = prep(f.work, "DELETE FROM TempTbl1 WHERE TempTbl1Id = ?");
        m_delStkPos = prep(f.work, "DELETE FROM StkPos WHERE StkPosId = ?");
        // The columns named for a writer must stay in step with the adding calls of the method
        // that uses it. A column added here needs a call at the same place there.
        m_dayRows = new Writer(f.work, "StkMntDtPrd", "STDID, PrdId, PrdName, DocDate, OpQty, RctQty, IsuQty, ClStk", 8);
        m_valRows = new Writer(f.work, "TempTbl1", "TempTbl1Id, PrdGrpId, PrdId, BalQty, Rate, TotQty", 6);
        m_posRows = new Writer(f.work, "StkPos",
                               "StkPosId, PrdId, PrdCode, PrdName, PrdSubGrp, PrdMnGrp, BalStk, MinLevel, MaxLevel, Dificit, OverStk, DocId, "
                               "MdlId, Unit",
                               14);
        // The group is an inner join, so a product without a group of this company gets no row.
        // The main group and the unit are left joins: where they are missing the product stays,
        // with empty text.
        m_withGroups = prep(f.mst, "SELECT p.PrdId, p.PrdCode, p.PrdName, g.PrdGrpName, n.PrdGrpMnName, p.PrdMinLevel, p.PrdMaxLevel, "
                                   "u.UnitSName FROM PrdMst p JOIN PrdGrpMst g ON g.PrdGrpId = p.PrdGrpId LEFT JOIN PrdGrpMn n "
                                   "ON n.PrdGrpMnId = g.PrdGrpMnId LEFT JOIN UnitMst u ON u.UnitId = p.PrdUnit1Id "
                                   "WHERE p.NewId = ? AND g.NewId = ?");
    }
    // Finalizes the statements and deletes the writers, which finalize their own. This has to
    // happen before the year, master and work connections are closed.
    ~Stock()
    {
        for (sqlite3_stmt* s : {m_op, m_mon, m_day, m_opAll, m_monAll, m_cut, m_buy, m_byName, m_withGroups, m_delStkMntDtPrd,
                                m_delTempTbl1, m_delStkPos})
            sqlite3_finalize(s);
        delete m_dayRows;
        delete m_valRows;
        delete m_posRows;
    }

    // The date-wise movement (StkMntDtPrd) of `n` products from `from` to
    // `upTo` (the day after the last), the year starting on `yearStart`
    // (dates "yyyy-mm-dd", the year starting on a month's first day).
    int dateWise(int n, const long long* prd, const char* const* name, const char* yearStart, const char* from, const char* upTo, int runId)
    {
        // The opening of a product is put together from three parts: opening stock, whole months
        // before the month of `from`, and single days of that month before `from`. For a year from
        // 2024-04-01 and `from` 2024-06-15 these are the opening rows, April and May, and June 1
        // to 14.
        char yearMonth[8], fromMonth[8], monthStart[11];
        monthOf(yearStart, yearMonth);
        monthOf(from, fromMonth);
        // Takes "yyyy-mm-" and adds "01": 2024-06-15 gives 2024-06-01.
        std::memcpy(monthStart, from, 8);
        monthStart[8] = '0';
        monthStart[9] = '1';
        monthStart[10] = 0;
        // False when the period starts in the year's first month. No whole month lies before it
        // then, and the month query is left out.
        const bool months = std::strcmp(yearMonth, fromMonth) < 0;
        // Takes the write lock at the start instead of at the first write. The delete and the new
        // rows then become visible to other connections together.
        run(m_f.work, "BEGIN IMMEDIATE");
        // A second report under the same run id replaces the rows of the first.
        clear(m_delStkMntDtPrd, runId);
        Writer& w = *m_dayRows;
        int written = 0;
        for (int p = 0; p < n; ++p) {
            double bal = 0;
            sqlite3_bind_int64(m_op, 1, prd[p]);
            sqlite3_bind_int(m_op, 2, m_f.newId);
            sqlite3_bind_int(m_op, 3, m_f.oldId);
            if (row(m_f.year, m_op))
                bal += sqlite3_column_double(m_op, 0);
            sqlite3_reset(m_op);
            if (months) {
                sqlite3_bind_int64(m_mon, 1, prd[p]);
                sqlite3_bind_int(m_mon, 2, m_f.newId);
                sqlite3_bind_int(m_mon, 3, m_f.oldId);
                // Static binding makes no copy, so the strings must live until the statement is
                // done with. They do, as they belong to this call or to its caller.
                sqlite3_bind_text(m_mon, 4, yearMonth, 7, SQLITE_STATIC);
                sqlite3_bind_text(m_mon, 5, fromMonth, 7, SQLITE_STATIC);
                if (row(m_f.year, m_mon))
                    bal += sqlite3_column_double(m_mon, 0);
                sqlite3_reset(m_mon);
            }
            sqlite3_bind_int64(m_day, 1, prd[p]);
            sqlite3_bind_int(m_day, 2, m_f.newId);
            sqlite3_bind_int(m_day, 3, m_f.oldId);
            sqlite3_bind_text(m_day, 4, monthStart, 10, SQLITE_STATIC);
            sqlite3_bind_text(m_day, 5, upTo, -1, SQLITE_STATIC);
            // Days come in date order; a day is written when the next begins.
            char day[11] = {0};
            // dayMove is the signed movement of the open day, dayIn and dayOut its receipts and
            // issues by class. start holds the balance at `from`, and allIn and allOut add up the
            // whole period.
            double dayMove = 0, dayIn = 0, dayOut = 0, start = 0, allIn = 0, allOut = 0;
            bool open = false, started = false;
            const int nameLen = int(std::strlen(name[p]));
            // Writes the open day if it has receipts or issues, then carries its movement into the
            // balance. A day moved only by kinds of no class gets no row but still changes the
            // next opening.
            auto close = [&] {
                if (open && (dayIn != 0 || dayOut != 0)) {
                    w.i(runId);
                    w.i(prd[p]);
                    w.s(name[p], nameLen);
                    w.s(day, 10);
                    w.d(bal);
                    w.d(dayIn);
                    w.d(dayOut);
                    // The row shows the balance before the day. With an opening of 100, 20 in and
                    // 5 out it reads 100, 20, 5, 115, and only then may dayMove be added to bal.
                    w.d(bal + dayIn - dayOut);
                    w.end();
                    ++written;
                }
                if (open)
                    bal += dayMove;
                open = false;
                dayMove = dayIn = dayOut = 0;
            };
            while (row(m_f.year, m_day)) {
                const char* d = txt(m_day, 0);
                const int kind = sqlite3_column_int(m_day, 1);
                const double q = sqlite3_column_double(m_day, 2);
                const int k = kind >= 0 && kind < 512 ? kind : 0;
                // The query starts at the first of the month, so days before `from` come too. They
                // move the balance and make no row.
                if (std::strncmp(d, from, 10) < 0) {
                    bal += q * m_k.balance[k];
                    continue;
                }
                // The first line of the period fixes the opening, after the earlier days of the
                // month have been added and before the period itself moves the balance.
                if (!started) {
                    started = true;
                    start = bal;
                }
                // The day is kept as a copy, because `d` points into the current result row and
                // ends with the next step.
                if (!open || std::memcmp(day, d, 10) != 0) {
                    close();
                    std::memcpy(day, d, 10);
                    open = true;
                }
                dayMove += q * m_k.balance[k];
                // The two bits are tested on their own, so a kind in both classes counts as a
                // receipt and as an issue.
                if (m_k.klass[k] & 1) {
                    dayIn += q;
                    allIn += q;
                }
                if (m_k.klass[k] & 2) {
                    dayOut += q;
                    allOut += q;
                }
            }
            sqlite3_reset(m_day);
            // The last day has no following day to close it. With no day open this writes nothing.
            close();
            if (!started)
                start = bal;
            // No receipt or issue in the period: one row of the opening.
            if (allIn == 0 && allOut == 0 && start != 0) {
                w.i(runId);
                w.i(prd[p]);
                w.s(name[p], nameLen);
                w.s(from, 10);
                w.d(start);
                w.d(0);
                w.d(0);
                w.d(start);
                w.end();
                ++written;
            }
        }
        // The writer is shared by all products, so the last batch is flushed once, after the loop
        // and before the commit.
        w.finish();
        run(m_f.work, "COMMIT");
        return written;
    }

    // Every product's balance at the end of the day before `upTo` into
    // m_bal; with `rates`, the product's first opening row of the kinds 84,
    // 85, 98, 99 gives its opening rate (m_opRate, m_hasOpRate).
    void balances(const char* yearStart, const char* upTo, bool rates)
    {
        // The tables live as long as the object, so what an earlier report left must be cleared
        // before adding. The rates are cleared even when they are not asked for.
        m_bal.zero();
        m_opRate.zero();
        m_hasOpRate.zero();
        sqlite3_bind_int(m_opAll, 1, m_f.newId);
        sqlite3_bind_int(m_opAll, 2, m_f.oldId);
        while (row(m_f.year, m_opAll)) {
            const long long p = sqlite3_column_int64(m_opAll, 0);
            m_bal.at(p) += sqlite3_column_double(m_opAll, 1);
            if (rates) {
                const int kind = sqlite3_column_int(m_opAll, 2);
                // The flag is kept apart from the rate, so a first row with the rate 0 still shuts
                // out the later ones.
                if ((kind == 84 || kind == 85 || kind == 98 || kind == 99) && m_hasOpRate.get(p) == 0) {
                    m_hasOpRate.at(p) = 1;
                    m_opRate.at(p) = sqlite3_column_double(m_opAll, 3);
                }
            }
        }
        sqlite3_reset(m_opAll);
        char yearMonth[8], cutMonth[8], cutDay[11];
        monthOf(yearStart, yearMonth);
        monthOf(upTo, cutMonth);
        std::memcpy(cutDay, upTo, 8);
        cutDay[8] = '0';
        cutDay[9] = '1';
        cutDay[10] = 0;
        sqlite3_bind_int(m_monAll, 1, m_f.newId);
        sqlite3_bind_int(m_monAll, 2, m_f.oldId);
        sqlite3_bind_text(m_monAll, 3, yearMonth, 7, SQLITE_STATIC);
        sqlite3_bind_text(m_monAll, 4, cutMonth, 7, SQLITE_STATIC);
        // Whole months from the start of the year up to, but not including, the month of `upTo`.
        // The quantities go in without a sign from the kinds table.
        while (row(m_f.year, m_monAll))
            m_bal.at(sqlite3_column_int64(m_monAll, 0)) += sqlite3_column_double(m_monAll, 1);
        sqlite3_reset(m_monAll);
        // When `upTo` is the first of a month, the whole months already reach the day before it.
        // For 2024-07-11 the months end with June and the days July 1 to 10 are added here; for
        // 2024-07-01 nothing is left to add.
        if (std::strncmp(cutDay, upTo, 10) != 0) {
            sqlite3_bind_int(m_cut, 1, m_f.newId);
            sqlite3_bind_int(m_cut, 2, m_f.oldId);
            sqlite3_bind_text(m_cut, 3, cutMonth, 7, SQLITE_STATIC);
            sqlite3_bind_text(m_cut, 4, cutDay, 10, SQLITE_STATIC);
            sqlite3_bind_text(m_cut, 5, upTo, 10, SQLITE_STATIC);
            while (row(m_f.year, m_cut)) {
                const int kind = sqlite3_column_int(m_cut, 1);
                // Unlike the month rows, these need the sign of their kind. A kind outside the
                // table takes that of entry 0.
                m_bal.at(sqlite3_column_int64(m_cut, 0)) += sqlite3_column_double(m_cut, 2) * m_k.balance[kind >= 0 && kind < 512 ? kind : 0];
            }
            sqlite3_reset(m_cut);
        }
    }

    // The valuation (TempTbl1) of every product at the end of the day before
    // `upTo`: the balance and the rate of the newest purchase line, else the
    // opening rate, else the newest line of kind 147.
    int valuation(const char* yearStart, const char* upTo, int runId)
    {
        // Must come first, as it fills both the balances and the opening rates that the rows below
        // read.
        balances(yearStart, upTo, true);
        m_buyRate.zero();
        m_rate147.zero();
        sqlite3_bind_int(m_buy, 1, m_f.newId);
        sqlite3_bind_int(m_buy, 2, m_f.oldId);
        sqlite3_bind_text(m_buy, 3, upTo, 10, SQLITE_STATIC);
        while (row(m_f.year, m_buy)) {
            // Oldest first: the last one seen is the newest.
            const long long p = sqlite3_column_int64(m_buy, 0);
            const double r = sqlite3_column_double(m_buy, 2);
            // Kind 147 is among the kinds read, so its lines set this rate as well. The separate
            // table is of use when a later line has the rate 0: with 12.5 from kind 147 followed
            // by 0 from kind 1, and no opening rate, the product is valued at 12.5.
            m_buyRate.at(p) = r;
            if (sqlite3_column_int(m_buy, 1) == 147)
                m_rate147.at(p) = r;
        }
        sqlite3_reset(m_buy);
        // Balances and purchase rates are in memory by now, so the write lock is not held while
        // they are read.
        run(m_f.work, "BEGIN IMMEDIATE");
        clear(m_delTempTbl1, runId);
        Writer& w = *m_valRows;
        int written = 0;
        sqlite3_bind_int(m_byName, 1, m_f.newId);
        while (row(m_f.mst, m_byName)) {
            const long long p = sqlite3_column_int64(m_byName, 0);
            // A rate of 0 counts as no rate, both here and for the opening rate below. If all
            // three are 0, the row is written with 0.
            double r = m_buyRate.get(p);
            if (r == 0)
                r = m_opRate.get(p);
            if (r == 0)
                r = m_rate147.get(p);
            w.i(runId);
            w.i(sqlite3_column_int64(m_byName, 1));
            w.i(p);
            // get() instead of at(): a product without stock rows reads as 0 and still gets its
            // row.
            w.d(m_bal.get(p));
            w.d(r);
            w.d(0);
            w.end();
            ++written;
        }
        sqlite3_reset(m_byName);
        w.finish();
        run(m_f.work, "COMMIT");
        return written;
    }

    // The stock position (StkPos) of every product of the company's groups
    // at the end of the day before `upTo`.
    int position(const char* yearStart, const char* upTo, int runId)
    {
        // The position shows no value, so the opening rates are not gathered.
        balances(yearStart, upTo, false);
        run(m_f.work, "BEGIN IMMEDIATE");
        clear(m_delStkPos, runId);
        Writer& w = *m_posRows;
        int written = 0;
        // Shared by the texts of a row: clean() overwrites it, so each result must go to the
        // writer, which copies it, before the next call. Text beyond 512 bytes is cut. No closing
        // zero is set, so the length has to go along.
        char buf[512];
        // Trimmed of blanks, upper case (ASCII) when asked; into buf.
        auto clean = [&](int c, bool upper, int* len) {
            const char* s = txt(m_withGroups, c);
            int a = 0, b = int(std::strlen(s));
            while (a < b && s[a] == ' ')
                ++a;
            while (b > a && s[b - 1] == ' ')
                --b;
            int k = 0;
            // Changes just the bytes 'a' to 'z'. Bytes of longer UTF-8 characters lie outside that
            // range and pass unchanged.
            for (int i = a; i < b && k < int(sizeof buf); ++i)
                buf[k++] = upper && s[i] >= 'a' && s[i] <= 'z' ? char(s[i] - 32) : s[i];
            *len = k;
            return buf;
        };
        sqlite3_bind_int(m_withGroups, 1, m_f.newId);
        sqlite3_bind_int(m_withGroups, 2, m_f.newId);
        while (row(m_f.mst, m_withGroups)) {
            const long long p = sqlite3_column_int64(m_withGroups, 0);
            // A level that is Null in the master reads as 0.
            const double q = m_bal.get(p), lo = sqlite3_column_double(m_withGroups, 5), hi = sqlite3_column_double(m_withGroups, 6);
            int len = 0;
            w.i(runId);
            w.i(p);
            // The code keeps its case; the name and the two groups below are written in upper
            // case.
            const char* t = clean(1, false, &len);
            w.s(t, len);
            t = clean(2, true, &len);
            w.s(t, len);
            t = clean(3, true, &len);
            w.s(t, len);
            t = clean(4, true, &len);
            w.s(t, len);
            w.d(q);
            w.d(lo);
            w.d(hi);
            // With levels 10 and 50, a balance of 4 gives a shortage of 6, 60 gives an excess of
            // 10, and 30 gives 0 for both.
            w.d(q < lo ? lo - q : 0.0);
            // The test against the lower level keeps both figures from being set at once, even
            // where the upper level lies below the lower one.
            w.d(q >= lo && q > hi ? q - hi : 0.0);
            w.i(0);
            w.i(0);
            w.s(txt(m_withGroups, 7));
            w.end();
            ++written;
        }
        sqlite3_reset(m_withGroups);
        w.finish();
        run(m_f.work, "COMMIT");
        return written;
    }

private:
    // Empties one run's rows from the table that the given statement names. Called inside the
    // transaction, so that the old rows go at the same moment as the new ones appear.
    void clear(sqlite3_stmt* del, int runId)
    {
        sqlite3_bind_int(del, 1, runId);
        while (row(m_f.work, del)) {
        }
        sqlite3_reset(del);
    }
    Files m_f;
    // A reference, not a copy: the caller's table must outlive this object.
    const Kinds& m_k;
    sqlite3_stmt *m_op, *m_mon, *m_day, *m_opAll, *m_monAll, *m_cut, *m_buy, *m_byName, *m_withGroups;
    sqlite3_stmt *m_delStkMntDtPrd, *m_delTempTbl1, *m_delStkPos;
    Writer *m_dayRows, *m_valRows, *m_posRows;
    // Filled anew by each report and kept between reports for the space they have already grown
    // to.
    PerProduct m_bal, m_opRate, m_hasOpRate, m_buyRate, m_rate147;
};

// ---------------------------------------------------------------- stock ledger

// Per document kind 0..511: its code (DocType) and what a kind names in the
// party's place: 1 "Excess of Stock", 2 "Shortage of Stock", 3 "Issue to
// production", 4 "Receipt from production" (the last two in the one-product
// form only).
struct Codes {
    // Text closed with a zero, so at most 15 characters. The ledger writes it up to that zero.
    char code[512][16];
    // With 0 the party's name is looked up in the masters instead.
    unsigned char names[512];
};

// The stock ledger (StkLdgr) of the products `prd` in their order (the tree
// form: every column, names in upper case) or of one product (`one`: its
// location on each row, the rate and the document's keys left at 0), from
// `from` to the day before `upTo`, the year starting on `yearStart`. Each
// product's rows take consecutive places: the period's lines are read once
// in date order into memory, each chained to the line of its product
// before, and then written product by product, so that their places come
// one after the other; the movement before `from`, when the period starts
// later than the year, comes from the stock summary's day rows.
class Ledger {
public:
    // Most reads exist twice, for a whole list and for one product. The two forms of a read give
    // the same columns in the same order, so one loop serves both, but their parameters are
    // numbered differently.
    Ledger(const Files& f, const Kinds& k, const Codes& c) : m_f(f), m_k(k), m_c(c)
    {
        m_masters = prep(f.mst, "SELECT p.PrdId, p.PrdName, g.PrdGrpName, n.PrdGrpMnName, u.UnitSName FROM PrdMst p LEFT JOIN PrdGrpMst g "
                                "ON g.PrdGrpId = p.PrdGrpId LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId LEFT JOIN UnitMst u "
                                "ON u.UnitId = p.PrdUnit1Id WHERE p.NewId = ?");
        m_master = prep(f.mst, "SELECT PrdId, PrdName FROM PrdMst WHERE PrdId = ?");
        // Only the first row is taken, so the order decides which value becomes the location.
        m_location = prep(f.mst, "SELECT PrdFldVal FROM PrdDetFld WHERE PrdId = ? AND PrdFldId = 1 ORDER BY PrdDetFldId");
        m_accounts = prep(f.mst, "SELECT ActId, ActName FROM ActMst ORDER BY ActId");
        m_depts = prep(f.mst, "SELECT DeptId, DeptName FROM DeptMst ORDER BY DeptId");
        m_account = prep(f.mst, "SELECT ActName FROM ActMst WHERE ActId = ?");
        m_dept = prep(f.mst, "SELECT DeptName FROM DeptMst WHERE DeptId = ?");
        // OldId is a result column here and not a condition, because the kind and the unit are
        // taken from a product's first row whatever its OldId, while quantity and rate need the
        // matching one.
        m_op = prep(f.year, "SELECT PrdId, OldId, Qty, Rate, DocId, UnitId FROM OpStk WHERE NewId = ? ORDER BY OpStkId");
        m_opOne = prep(f.year, "SELECT PrdId, OldId, Qty, Rate, DocId, UnitId FROM OpStk WHERE NewId = ? AND PrdId = ? ORDER BY OpStkId");
        m_counts = prep(f.year, "SELECT PrdId, DocDate, DocId, Qty, Lines FROM StkSum WHERE NewId = ? AND OldId = ? AND DocDate >= ? "
                                "AND DocDate < ? AND Lines <> 0");
        m_countsOne = prep(f.year, "SELECT PrdId, DocDate, DocId, Qty, Lines FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? "
                                   "AND DocDate >= ? AND DocDate < ? AND Lines <> 0");
        m_lines = prep(f.year, "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, "
                               "SF2.UnitId, SF1.SF1Id FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? AND SF1.DocDate < ? "
                               "AND SF1.NewId = ? AND SF1.OldId = ? AND SF1.DocId <> 147 ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
        // SQLite keeps the table order of a CROSS JOIN. This makes it start from the product's
        // lines and fetch their headers by key, instead of walking through the headers of the
        // period.
        m_linesOne = prep(f.year, "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, "
                                  "SF2.UnitId, SF1.SF1Id FROM SF2 CROSS JOIN SF1 WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id "
                                  "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? AND SF1.DocId <> 147 "
                                  "ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
        // On an empty table max() still gives one row, holding Null, which reads as 0 and makes
        // the first place 1.
        m_first = prep(f.work, "SELECT max(TempId) FROM StkLdgr");
        // The 21 values of a row come from three places in ledger(): six from begin, eight written
        // in between and seven from finish. A change of the columns must be followed there.
        m_rows = new Writer(f.work, "StkLdgr",
                            "SLId, TempId, PrdId, PrdName, PrdSubGrp, PrdMnGrp, DocDate, DocNo, DocType, PartyName, OpQty, RctQty, IsuQty, "
                            "ClStk, Rate, TrnId, DocId, MdlId, DocUnitId, Unit, Location",
                            21);
    }
    ~Ledger()
    {
        for (sqlite3_stmt* s : {m_masters, m_master, m_location, m_accounts, m_depts, m_account, m_dept, m_op, m_opOne,
                                m_counts, m_countsOne, m_lines, m_linesOne, m_first})
            sqlite3_finalize(s);
        delete m_rows;
        clearNames();
    }

    // Returns the number of rows written. With `one` set, prd[0] is read without a look at `n`, so
    // the list must hold that product.
    int ledger(int n, const long long* prd, bool one, const char* yearStart, const char* from, const char* upTo, int runId)
    {
        // A product's slot by its key (a table as long as the largest key).
        long long maxId = 0;
        for (int i = 0; i < n; ++i)
            if (prd[i] > maxId)
                maxId = prd[i];
        // Sized by the largest key and not by the number of products, so that a line finds its
        // product by a plain index. -1 stands for a product not asked for.
        std::vector<int> slotOf(size_t(maxId) + 1, -1);
        std::vector<Slot> slot;
        slot.reserve(size_t(n));
        // A product listed twice gets one slot: keys 7, 3, 7 make slot 0 for 7 and slot 1 for 3.
        // Negative keys get none.
        for (int i = 0; i < n; ++i)
            if (prd[i] >= 0 && slotOf[size_t(prd[i])] < 0) {
                slotOf[size_t(prd[i])] = int(slot.size());
                slot.push_back(Slot());
                slot.back().id = prd[i];
            }
        // Null for a product outside the list. The loops over whole tables rely on this to pass
        // over its rows.
        auto find = [&](long long id) -> Slot* {
            return id >= 0 && id <= maxId && slotOf[size_t(id)] >= 0 ? &slot[size_t(slotOf[size_t(id)])] : nullptr;
        };
        // Masters.
        if (one) {
            // In this form the name is written as stored, without trimming or upper case.
            sqlite3_bind_int64(m_master, 1, prd[0]);
            if (row(m_f.mst, m_master))
                if (Slot* s = find(prd[0])) {
                    s->known = true;
                    s->name = txt(m_master, 1);
                }
            sqlite3_reset(m_master);
            sqlite3_bind_int64(m_location, 1, prd[0]);
            if (row(m_f.mst, m_location))
                if (Slot* s = find(prd[0]))
                    s->location = txt(m_location, 0);
            sqlite3_reset(m_location);
        } else {
            sqlite3_bind_int(m_masters, 1, m_f.newId);
            while (row(m_f.mst, m_masters)) {
                Slot* s = find(sqlite3_column_int64(m_masters, 0));
                // The first master row of a product counts. A product without one stays unknown
                // and gets neither lines nor a place in the ledger.
                if (!s || s->known)
                    continue;
                s->known = true;
                s->name = upper(txt(m_masters, 1));
                s->group = upper(txt(m_masters, 2));
                s->main = upper(txt(m_masters, 3));
                s->unit = txt(m_masters, 4);
            }
            sqlite3_reset(m_masters);
        }
        // Opening stock.
        sqlite3_stmt* op = one ? m_opOne : m_op;
        sqlite3_bind_int(op, 1, m_f.newId);
        if (one)
            sqlite3_bind_int64(op, 2, prd[0]);
        while (row(m_f.year, op)) {
            Slot* s = find(sqlite3_column_int64(op, 0));
            if (!s)
                continue;
            // Taken before the test of OldId, so the opening's kind and unit come from the first
            // row of the product even if its quantity is not counted.
            if (!s->hasKind) {
                s->hasKind = true;
                s->kind = sqlite3_column_int64(op, 4);
                s->unit0 = sqlite3_column_int64(op, 5);
            }
            if (sqlite3_column_int(op, 1) == m_f.oldId) {
                s->opening += sqlite3_column_double(op, 2);
                // The flag and not the value marks the rate as taken, so a first rate of 0 is
                // kept.
                if (!s->hasRate) {
                    s->hasRate = true;
                    s->rate = sqlite3_column_double(op, 3);
                }
            }
        }
        sqlite3_reset(op);
        // The balance's movement before the period, from the day rows.
        int at = 1;
        // Skipped when the period starts with the year, where the opening stock is already the
        // opening of the period. The counter `at` numbers the parameters, since the one-product
        // form puts the product first and moves the others up by one.
        if (std::strncmp(yearStart, from, 10) < 0) {
            sqlite3_stmt* cs = one ? m_countsOne : m_counts;
            if (one)
                sqlite3_bind_int64(cs, at++, prd[0]);
            sqlite3_bind_int(cs, at++, m_f.newId);
            sqlite3_bind_int(cs, at++, m_f.oldId);
            sqlite3_bind_text(cs, at++, yearStart, -1, SQLITE_STATIC);
            sqlite3_bind_text(cs, at, from, -1, SQLITE_STATIC);
            while (row(m_f.year, cs)) {
                Slot* s = find(sqlite3_column_int64(cs, 0));
                const int kind = sqlite3_column_int(cs, 2);
                // The quantity is turned into a movement by the sign of its kind, with entry 0 for
                // kinds outside the table.
                if (s)
                    s->opening += sqlite3_column_double(cs, 3) * m_k.balance[kind >= 0 && kind < 512 ? kind : 0];
            }
            sqlite3_reset(cs);
        }
        // The period's lines in date order, chained by product; a document's
        // number and party text made once for its lines.
        m_docs.clear();
        m_lineRows.clear();
        sqlite3_stmt* ls = one ? m_linesOne : m_lines;
        at = 1;
        if (one)
            sqlite3_bind_int64(ls, at++, prd[0]);
        sqlite3_bind_text(ls, at++, from, -1, SQLITE_STATIC);
        sqlite3_bind_text(ls, at++, upTo, -1, SQLITE_STATIC);
        sqlite3_bind_int(ls, at++, m_f.newId);
        sqlite3_bind_int(ls, at, m_f.oldId);
        // The key of the document last seen. Comparing with it is enough, because the statement's
        // order keeps the lines of a document together.
        long long header = -1;
        while (row(m_f.year, ls)) {
            Slot* s = find(sqlite3_column_int64(ls, 0));
            if (!s || !s->known)
                continue;
            // Comes after the test of the product, so a document none of whose lines are wanted
            // makes no entry.
            if (sqlite3_column_int64(ls, 9) != header) {
                header = sqlite3_column_int64(ls, 9);
                Doc d;
                d.id = header;
                // Ten bytes without a closing zero, so the date must be written with its length.
                std::memcpy(d.date, txt(ls, 1), 10);
                const char* pref = txt(ls, 2);
                // A Null number leaves the prefix and a blank. Otherwise whole numbers print
                // without a decimal point: prefix "SL" and 125.0 give "SL 125", and 125.5 gives
                // "SL 125.5".
                if (sqlite3_column_type(ls, 3) == SQLITE_NULL)
                    d.numberLen = std::snprintf(d.number, sizeof d.number, "%s ", pref);
                else
                    d.numberLen = std::snprintf(d.number, sizeof d.number, "%s %.15g", pref, sqlite3_column_double(ls, 3));
                d.kind = sqlite3_column_int(ls, 6);
                d.party = sqlite3_column_int64(ls, 4);
                m_docs.push_back(d);
            }
            LineRow l;
            l.doc = int(m_docs.size()) - 1;
            l.qty = sqlite3_column_double(ls, 5);
            l.rate = one ? 0.0 : sqlite3_column_double(ls, 7);
            l.unit = sqlite3_column_int64(ls, 8);
            l.next = -1;
            const int me = int(m_lineRows.size());
            if (s->last >= 0)
                m_lineRows[size_t(s->last)].next = me;
            else
                s->first = me;
            s->last = me;
            ++s->lines;
            m_lineRows.push_back(l);
        }
        sqlite3_reset(ls);
        // Directions: the kind's sign in the store balance.
        signed char dir[512];
        // Reduces the table to a bare sign, used to choose between the receipt and the issue
        // column as well as to move the balance.
        for (int k = 0; k < 512; ++k)
            dir[k] = m_k.balance[k] > 0 ? 1 : m_k.balance[k] < 0 ? -1 : 0;
        // Names of every account and department (one product: as its lines name them).
        if (!one) {
            // Loaded once for the whole tree form. The one-product form fills the same lists name
            // by name in lookUp.
            loadNames(m_accounts, m_accountName);
            loadNames(m_depts, m_deptName);
        }

        // The reads of the year file are finished, so the lock covers little beyond the writing.
        run(m_f.work, "BEGIN IMMEDIATE");
        long long next = 1;
        // Read under the write lock, so no other connection can take the same places between this
        // read and the inserts.
        if (row(m_f.work, m_first))
            next = sqlite3_column_int64(m_first, 0) + 1;
        sqlite3_reset(m_first);
        Writer& w = *m_rows;
        int written = 0;
        // Writes the first six columns of a row. The one-product form leaves the two groups Null.
        auto begin = [&](const Slot& s, long long temp) {
            w.i(runId);
            w.i(temp);
            w.i(s.id);
            w.s(s.name.c_str(), int(s.name.size()));
            if (one) {
                w.null();
                w.null();
            } else {
                w.s(s.group.c_str(), int(s.group.size()));
                w.s(s.main.c_str(), int(s.main.size()));
            }
        };
        // Writes the last seven columns and closes the row, so nothing may be added after it. Unit
        // and location exclude each other: the tree form fills the first, the one-product form the
        // second.
        auto finish = [&](const Slot& s, double rate, long long trn, long long kind, long long unit) {
            w.d(rate);
            if (one) {
                w.i(0);
                w.i(0);
                w.i(0);
                w.i(0);
                w.null();
                w.s(s.location.c_str(), int(s.location.size()));
            } else {
                w.i(trn);
                w.i(kind);
                w.i(0);
                w.i(unit);
                w.s(s.unit.c_str(), int(s.unit.size()));
                w.null();
            }
            w.end();
            ++written;
        };
        // Each product in the list's order: its opening row and its lines.
        for (int i = 0; i < n; ++i) {
            Slot* s = find(prd[i]);
            // Passes over products without a master, ones already written from an earlier place in
            // the list, and ones with neither an opening nor a line.
            if (!s || !s->known || s->placed || (s->opening == 0 && s->lines == 0))
                continue;
            s->placed = true;
            long long place = next;
            // Takes the product's whole range of places at once. With next at 11, an opening and
            // three lines, the rows get 11 to 14 and the next product starts at 15.
            next += (s->opening != 0 ? 1 : 0) + s->lines;
            double balance = s->opening;
            if (s->opening != 0) {
                begin(*s, place++);
                w.s(from, 10);
                w.s("");
                w.s("OPST");
                w.s("Opening Stock");
                w.d(s->opening);
                w.d(0);
                w.d(0);
                w.d(s->opening);
                // An opening row has no document behind it, so the tree form gets -1 as its key.
                finish(*s, s->rate, -1, s->kind, s->unit0);
            }
            for (int li = s->first; li >= 0; li = m_lineRows[size_t(li)].next) {
                const LineRow& l = m_lineRows[size_t(li)];
                const Doc& d = m_docs[size_t(l.doc)];
                const int k = d.kind >= 0 && d.kind < 512 ? d.kind : 0;
                begin(*s, place++);
                w.s(d.date, 10);
                w.s(d.number, d.numberLen);
                w.s(m_c.code[k]);
                // The writer copies the name at once, which matters because the next lookUp may
                // move the list that holds it.
                w.s(partyOf(d, k, one));
                // Repeats the opening of the period on each line. The running balance appears in
                // the closing column alone.
                w.d(s->opening);
                // From an opening of 10, a receipt of 4 writes 4, 0, 14 and a following issue of 6
                // writes 0, 6, 8. A kind without a sign writes three Nulls and leaves the balance
                // as it was.
                if (dir[k] != 0) {
                    balance += dir[k] * l.qty;
                    w.d(dir[k] > 0 ? l.qty : 0.0);
                    w.d(dir[k] < 0 ? l.qty : 0.0);
                    w.d(balance);
                } else {
                    w.null();
                    w.null();
                    w.null();
                }
                finish(*s, l.rate, d.id, d.kind, l.unit);
            }
        }
        w.finish();
        run(m_f.work, "COMMIT");
        // The next call then reads the names afresh, and loadNames, which appends, starts from
        // empty lists.
        clearNames();
        return written;
    }

private:
    // What is gathered for one product before writing. `lines` must equal the length of the chain
    // from `first`, since the places are counted from it.
    struct Slot {
        long long id = 0, kind = 0, unit0 = 0;
        std::string name, group, main, unit, location;
        double opening = 0, rate = 0;
        // first and last are indexes into m_lineRows, with -1 for a product without lines.
        int lines = 0, first = -1, last = -1;
        bool known = false, hasKind = false, hasRate = false, placed = false;
    };
    // What the lines of a document have in common, made once and referred to by index.
    struct Doc {
        long long id, party;
        int kind, numberLen;
        char date[10];
        char number[40];
    };
    struct LineRow {
        double qty, rate;
        long long unit;
        int doc, next;
    };
    // The party's text of a document of kind k.
    const char* partyOf(const Doc& d, int k, bool one)
    {
        // The fixed texts go before any name. For 3 and 4 the tree form falls through to the
        // master name.
        switch (m_c.names[k]) {
        case 1: return "Excess of Stock";
        case 2: return "Shortage of Stock";
        case 3:
            if (one)
                return "Issue to production";
            break;
        case 4:
            if (one)
                return "Receipt from production";
            break;
        default: break;
        }
        // For kind 209 the party is a key of the departments; for the other kinds it is one of the
        // accounts.
        if (d.kind == 209)
            return one ? lookUp(m_dept, m_deptName, d.party) : nameIn(m_deptName, d.party);
        return one ? lookUp(m_account, m_accountName, d.party) : nameIn(m_accountName, d.party);
    }
    std::vector<Doc> m_docs;
    std::vector<LineRow> m_lineRows;
    // Trims blanks at both ends and puts a to z into upper case, leaving other bytes as they are.
    // Text of nothing but blanks becomes empty.
    static std::string upper(const char* s)
    {
        std::string out(s);
        size_t a = 0, b = out.size();
        while (a < b && out[a] == ' ')
            ++a;
        while (b > a && out[b - 1] == ' ')
            --b;
        out = out.substr(a, b - a);
        for (char& c : out)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        return out;
    }
    // Appends to the list without looking for duplicates, so the list has to be empty at the
    // start.
    void loadNames(sqlite3_stmt* st, std::vector<std::pair<long long, std::string>>& out)
    {
        while (row(m_f.mst, st))
            out.push_back({sqlite3_column_int64(st, 0), txt(st, 1)});
        sqlite3_reset(st);
    }
    // By key among few names (a few dozen accounts and departments).
    static const char* nameIn(const std::vector<std::pair<long long, std::string>>& names, long long id)
    {
        for (const auto& [k, v] : names)
            if (k == id)
                return v.c_str();
        // A key without a master row gives empty text, so the writer gets valid text in this case
        // too.
        return "";
    }
    // Asks the master once per key and remembers the answer. The result points into the list and
    // may end when a further name is added.
    const char* lookUp(sqlite3_stmt* st, std::vector<std::pair<long long, std::string>>& names, long long id)
    {
        for (const auto& [k, v] : names)
            if (k == id)
                return v.c_str();
        sqlite3_bind_int64(st, 1, id);
        // A key that is not found is remembered too, with empty text, so it is not asked again.
        // The name is copied into the list before the reset ends the column's text.
        names.push_back({id, row(m_f.mst, st) ? txt(st, 0) : ""});
        sqlite3_reset(st);
        return names.back().second.c_str();
    }
    void clearNames()
    {
        m_accountName.clear();
        m_deptName.clear();
    }
    Files m_f;
    // Both tables are kept by reference and must outlive the ledger.
    const Kinds& m_k;
    const Codes& m_c;
    sqlite3_stmt *m_masters, *m_master, *m_location, *m_accounts, *m_depts, *m_account, *m_dept, *m_op, *m_opOne,
        *m_counts, *m_countsOne, *m_lines, *m_linesOne, *m_first;
    Writer* m_rows;
    std::vector<std::pair<long long, std::string>> m_accountName, m_deptName;
};

// ---------------------------------------------------------------- production

// The consumption report (Cons) and the production report (Prdn1, Prdn2)
// of a period. Dates "yyyy-mm-dd"; `upTo` the day after the last.
class Production {
public:
    // partyBalance: per kind, +1 a receipt from the party, -1 an issue to it.
    Production(const Files& f, const signed char* partyBalance) : m_f(f)
    {
        // The table is copied, so the caller need not keep it, but it must have all 512 entries.
        std::memcpy(m_party, partyBalance, sizeof m_party);
        m_cons = prep(f.year, "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty FROM SP h JOIN SPDet d ON d.SPId = h.SPId "
                              "WHERE h.NewId = ? AND h.OldId = ? AND h.DocId IN (179, 130) AND h.DocDate >= ? AND h.DocDate < ? "
                              "ORDER BY h.DocDate, h.SPId, d.SPDetId");
        // There is no lower limit on the date, because the rate in force on a day may have been
        // set long before the period. The order by date is what the binary search in consumption()
        // rests on.
        m_rates = prep(f.year, "SELECT WTDate, WTRate FROM WTRate WHERE NewId = ? AND PrdId = ? AND WTDate < ? ORDER BY WTDate, WTRId");
        m_consKey = prep(f.work, "SELECT max(ConsRowId) FROM Cons");
        // The quantity comes from Qty for kind 182 and from Qty3 for kind 180. The product,
        // quantity and rate must stay columns 3 to 5, as read() takes them by position.
        m_receipts = prep(f.year, "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, CASE WHEN h.DocId = 182 THEN d.Qty ELSE d.Qty3 END, d.Rate "
                                  "FROM SP h JOIN SPDet d ON d.SPId = h.SPId WHERE h.DocId IN (180, 182) AND h.DocDate >= ? "
                                  "AND h.DocDate < ? ORDER BY h.DocDate, h.SPId, d.SPDetId");
        m_issues = prep(f.year, "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty, d.Rate FROM SP h JOIN SPDet d ON d.SPId = h.SPId "
                                "WHERE h.DocId IN (179, 181) AND h.DocDate >= ? AND h.DocDate < ? ORDER BY h.DocDate, h.SPId, d.SPDetId");
        m_names = prep(f.mst, "SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ?");
        // Bills dated up to the start of the period, the newest of an output last. The left join
        // lets a bill without lines come too, with a Null input.
        m_bills = prep(f.mst, "SELECT b.OPPrdId, b.BOM1Id, b.OpQty, l.IPPrdId, l.IPQty FROM BOM1 b LEFT JOIN BOM2 l ON l.BOM1Id = b.BOM1Id "
                              "WHERE b.NewId = ? AND coalesce(b.LocId, 0) = 0 AND b.DocDate <= ? "
                              "ORDER BY b.OPPrdId, b.DocDate, b.BOM1Id, l.SrNo, l.BOM2Id");
        m_openingRows = prep(f.year, "SELECT PrdId, Qty FROM OpStkPrty WHERE NewId = ? AND OldId = ? AND ActId = ?");
        m_moves = prep(f.year, "SELECT SF2.PrdId, SF1.DocId, SF2.Qty FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? "
                               "AND SF1.DocDate < ? AND SF1.PartyId = ? AND SF1.NewId = ? AND SF1.OldId = ?");
        m_key1 = prep(f.work, "SELECT max(Prdn1Id) FROM Prdn1");
        m_key2 = prep(f.work, "SELECT max(Prdn2Id) FROM Prdn2");
        m_consRows = new Writer(f.work, "Cons", "ConsRowId, ConsId, Date, number, PrdId, Qty, Rate", 7);
        m_rows1 = new Writer(f.work, "Prdn1", "Prdn1Id, ReportId, DocDate, DocNo, PrdId, PrdName, Qty, Rate, Id1", 9);
        m_rows2 = new Writer(f.work, "Prdn2", "Prdn2Id, ReportId, DocDate, DocNo, PrdId, PrdName, OpStk, RctQty, Qty, Rate, BOMQty, Id1", 12);
    }
    // The statements and writers belong to this object and must go before the connections are
    // closed. The connections themselves stay open.
    ~Production()
    {
        for (sqlite3_stmt* s : {m_cons, m_rates, m_consKey, m_receipts, m_issues, m_names, m_bills, m_openingRows, m_moves,
                                m_key1, m_key2})
            sqlite3_finalize(s);
        delete m_consRows;
        delete m_rows1;
        delete m_rows2;
    }

    // Returns the number of lines, which is also the number of rows written.
    int consumption(const char* from, const char* upTo, int runId)
    {
        // The lines, and each product's rates (date order) read once when first met.
        struct Rate {
            char day[10];
            double rate;
        };
        // Rates by product, in date order. A product without rates has an empty list.
        std::unordered_map<long long, std::vector<Rate>> rates;
        std::vector<Line> lines;
        std::string numbers;
        // The lines are read to the end first, so the rates can then be fetched product by
        // product. The last argument is false because this statement has no rate column.
        read(m_cons, lines, numbers, [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 1, m_f.newId);
            sqlite3_bind_int(st, 2, m_f.oldId);
            sqlite3_bind_text(st, 3, from, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, upTo, -1, SQLITE_STATIC);
        }, false);
        for (const Line& l : lines) {
            // A product already met is left alone, also when its list came back empty, so its
            // rates are asked for once.
            auto it = rates.find(l.prd);
            if (it != rates.end())
                continue;
            std::vector<Rate>& list = rates[l.prd];
            sqlite3_bind_int(m_rates, 1, m_f.newId);
            sqlite3_bind_int64(m_rates, 2, l.prd);
            sqlite3_bind_text(m_rates, 3, upTo, -1, SQLITE_STATIC);
            while (row(m_f.year, m_rates)) {
                Rate r;
                std::memcpy(r.day, txt(m_rates, 0), 10);
                r.rate = sqlite3_column_double(m_rates, 1);
                list.push_back(r);
            }
            sqlite3_reset(m_rates);
        }
        run(m_f.work, "BEGIN IMMEDIATE");
        long long key = 1;
        // Read under the write lock, so the keys that follow can't be taken by another writer. An
        // empty table gives Null, read as 0, and the keys start at 1.
        if (row(m_f.work, m_consKey))
            key = sqlite3_column_int64(m_consKey, 0) + 1;
        sqlite3_reset(m_consKey);
        Writer& w = *m_consRows;
        for (const Line& l : lines) {
            // The last rate on or before the day (of two of one day the later).
            const std::vector<Rate>& list = rates[l.prd];
            // Ends with lo as the number of rates dated on or before the line. For rates of May 1,
            // May 10 and May 10, a line of May 10 ends at 3 and takes the second of that day,
            // while a line of May 5 ends at 1 and takes May 1.
            size_t lo = 0, hi = list.size();
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (std::memcmp(list[mid].day, l.date, 10) <= 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            w.i(key++);
            w.i(runId);
            w.s(l.date, 10);
            // The number is a piece of one shared string, found by position and length.
            w.s(numbers.data() + l.noAt, int(l.noLen));
            w.i(l.prd);
            w.d(l.qty);
            // lo is 0 when the product has no rate yet on that day, and the row then gets 0.
            w.d(lo == 0 ? 0.0 : list[lo - 1].rate);
            w.end();
        }
        w.finish();
        run(m_f.work, "COMMIT");
        return int(lines.size());
    }

    // Returns the rows of both tables together. All that is needed is worked out in memory first;
    // the transaction covers just the keys and the writing.
    int production(const char* yearStart, const char* from, const char* upTo, int runId)
    {
        auto period = [&](sqlite3_stmt* st) {
            sqlite3_bind_text(st, 1, from, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, upTo, -1, SQLITE_STATIC);
        };
        // Receipts and issues add their numbers to the same string. Lines hold positions and not
        // pointers, so they stay valid when the second read makes it grow.
        std::vector<Line> rec, isu;
        std::string numbers;
        read(m_receipts, rec, numbers, period, true);
        read(m_issues, isu, numbers, period, true);
        // Names.
        std::unordered_map<long long, std::string> name;
        sqlite3_bind_int(m_names, 1, m_f.newId);
        while (row(m_f.mst, m_names))
            name.emplace(sqlite3_column_int64(m_names, 0), txt(m_names, 1));
        sqlite3_reset(m_names);
        // The bill in force of each output: the bills come by output, date and
        // key, each with its lines; the last of an output stays.
        struct InForce {
            double opQty = 0;
            long long bill = -1;
            std::vector<std::pair<long long, double>> inputs;
        };
        std::unordered_map<long long, InForce> bill;
        sqlite3_bind_int(m_bills, 1, m_f.newId);
        sqlite3_bind_text(m_bills, 2, from, -1, SQLITE_STATIC);
        while (row(m_f.mst, m_bills)) {
            InForce& b = bill[sqlite3_column_int64(m_bills, 0)];
            const long long id = sqlite3_column_int64(m_bills, 1);
            // A new bill of the same output replaces the one before. If output 5 has bill 11 of
            // January and then bill 14 of March, the first row of 14 drops the inputs of 11, and
            // further rows of 14 only add inputs.
            if (id != b.bill) {
                b.bill = id;
                b.opQty = sqlite3_column_double(m_bills, 2);
                b.inputs.clear();
            }
            // A bill without lines comes as one row with a Null input. It still replaces an older
            // bill and leaves no inputs.
            if (sqlite3_column_type(m_bills, 3) != SQLITE_NULL)
                b.inputs.push_back({sqlite3_column_int64(m_bills, 3), sqlite3_column_double(m_bills, 4)});
        }
        sqlite3_reset(m_bills);
        // The party's (0) openings at `from`.
        std::unordered_map<long long, double> opening;
        sqlite3_bind_int(m_openingRows, 1, m_f.newId);
        sqlite3_bind_int(m_openingRows, 2, m_f.oldId);
        sqlite3_bind_int(m_openingRows, 3, 0);
        while (row(m_f.year, m_openingRows))
            opening[sqlite3_column_int64(m_openingRows, 0)] += sqlite3_column_double(m_openingRows, 1);
        sqlite3_reset(m_openingRows);
        // When the period starts later than the year, the party's movements in between are added
        // to its openings. `from` itself is left out, being the first day of the period.
        if (std::strncmp(yearStart, from, 10) < 0) {
            sqlite3_bind_text(m_moves, 1, yearStart, -1, SQLITE_STATIC);
            sqlite3_bind_text(m_moves, 2, from, -1, SQLITE_STATIC);
            sqlite3_bind_int(m_moves, 3, 0);
            sqlite3_bind_int(m_moves, 4, m_f.newId);
            sqlite3_bind_int(m_moves, 5, m_f.oldId);
            while (row(m_f.year, m_moves)) {
                const int kind = sqlite3_column_int(m_moves, 1);
                // Kinds outside the table are left out here, where the stock reports would use
                // entry 0.
                if (kind >= 0 && kind < 512 && m_party[kind] != 0)
                    opening[sqlite3_column_int64(m_moves, 0)] += m_party[kind] * sqlite3_column_double(m_moves, 2);
            }
            sqlite3_reset(m_moves);
        }
        // Prdn2: an issue a row; an input first met in a receipt's bill a row of its own.
        struct Out2 {
            int issue;   // -1: an input's own row
            // id1 is the number, from 1, of the last receipt whose bill names the product. 0 means
            // none and is written as Null.
            long long prd, id1;
            double bom;
        };
        std::vector<Out2> out2;
        // Leads from a product to its first row in out2, the one that gathers the bill quantity. A
        // product issued several times has several rows, but the need is shown on the first alone.
        std::unordered_map<long long, size_t> first;
        for (size_t i = 0; i < isu.size(); ++i) {
            // Must come before the push_back: the size is then the index of the row about to be
            // added. emplace leaves an entry that is already there.
            first.emplace(isu[i].prd, out2.size());
            out2.push_back({int(i), isu[i].prd, 0, 0});
        }
        for (size_t r = 0; r < rec.size(); ++r) {
            auto b = bill.find(rec[r].prd);
            // An output without a bill adds nothing, and an output quantity of 0 must be passed
            // over because the need is divided by it.
            if (b == bill.end() || b->second.opQty == 0)
                continue;
            for (const auto& [in, q] : b->second.inputs) {
                auto f = first.find(in);
                if (f == first.end()) {
                    f = first.emplace(in, out2.size()).first;
                    out2.push_back({-1, in, 0, 0});
                }
                // Scales the bill to the receipt and adds up over the receipts: 50 received on a
                // bill that makes 10 from 2 of the input need 50 * 2 / 10 = 10.
                out2[f->second].bom += rec[r].qty * q / b->second.opQty;
                // Overwritten by each later receipt that uses the input. The number matches the
                // Id1 written to Prdn1 below.
                out2[f->second].id1 = (long long)r + 1;
            }
        }
        run(m_f.work, "BEGIN IMMEDIATE");
        long long k1 = 1, k2 = 1;
        if (row(m_f.work, m_key1))
            k1 = sqlite3_column_int64(m_key1, 0) + 1;
        sqlite3_reset(m_key1);
        if (row(m_f.work, m_key2))
            k2 = sqlite3_column_int64(m_key2, 0) + 1;
        sqlite3_reset(m_key2);
        auto nameOf = [&](long long prd) -> const std::string& {
            // Gives a missing name an empty string that outlives the call, since the lambda
            // returns a reference.
            static const std::string none;
            auto n = name.find(prd);
            return n == name.end() ? none : n->second;
        };
        Writer& w1 = *m_rows1;
        for (size_t r = 0; r < rec.size(); ++r) {
            const Line& l = rec[r];
            const std::string& nm = nameOf(l.prd);
            w1.i(k1++);
            w1.i(runId);
            w1.s(l.date, 10);
            w1.s(numbers.data() + l.noAt, int(l.noLen));
            w1.i(l.prd);
            w1.s(nm.data(), int(nm.size()));
            w1.d(l.qty);
            w1.d(l.rate);
            // Counts the receipts of this report from 1, unlike the key in the first column, which
            // goes on from the rows already in the table.
            w1.i((long long)r + 1);
            w1.end();
        }
        w1.finish();
        Writer& w2 = *m_rows2;
        for (const Out2& o : out2) {
            const std::string& nm = nameOf(o.prd);
            w2.i(k2++);
            w2.i(runId);
            if (o.issue >= 0) {
                const Line& l = isu[size_t(o.issue)];
                const auto op = opening.find(o.prd);
                const double q = op == opening.end() ? 0.0 : op->second;
                w2.s(l.date, 10);
                w2.s(numbers.data() + l.noAt, int(l.noLen));
                w2.i(o.prd);
                w2.s(nm.data(), int(nm.size()));
                w2.d(q);
                w2.d(q);
                w2.d(l.qty);
                w2.d(l.rate);
            } else {
                // An input that was not issued has no document, so the row takes the first day of
                // the period and a blank for a number, with the quantities and the rate at 0. What
                // it tells is the need by the bills, written below.
                w2.s(from, 10);
                w2.s(" ");
                w2.i(o.prd);
                w2.s(nm.data(), int(nm.size()));
                w2.d(0);
                w2.d(0);
                w2.d(0);
                w2.d(0);
            }
            w2.d(o.bom);
            if (o.id1 > 0)
                w2.i(o.id1);
            else
                w2.null();
            w2.end();
        }
        w2.finish();
        run(m_f.work, "COMMIT");
        return int(rec.size() + out2.size());
    }

private:
    // A line as both reports use it. The date is ten bytes without a closing zero, and the number
    // lies in the shared string at noAt, noLen bytes long.
    struct Line {
        char date[10];
        unsigned noAt, noLen;
        long long prd;
        double qty, rate;
    };
    // The rows of a statement of date, prefix, number, product, quantity
    // (and rate, `withRate`), a document's number made as the program makes
    // it: the prefix and the number rounded to a whole.
    template <class Bind>
    void read(sqlite3_stmt* st, std::vector<Line>& out, std::string& numbers, const Bind& bind, bool withRate)
    {
        // The caller's function binds the parameters, since their number and order differ between
        // the statements that share this loop.
        bind(st);
        char buf[64];
        // Serves just as a mark that a row has been seen. The text it points to ends with the next
        // step, so the comparison uses the copy in `pref`.
        const char* lastPref = nullptr;
        double lastNo = 0;
        unsigned at = 0, len = 0;
        std::string pref;
        while (row(m_f.year, st)) {
            Line l;
            std::memcpy(l.date, txt(st, 0), 10);
            const char* p = txt(st, 1);
            const double no = sqlite3_column_double(st, 2);
            // The number is made anew only when the prefix or the number differs from the row
            // before. The other lines of a document share one piece of the string.
            if (!lastPref || no != lastNo || pref != p) {
                pref = p;
                lastPref = p;
                lastNo = no;
                // llround takes halves away from zero: prefix "A" with 12.0 gives "A12", and with
                // 41.5 gives "A42".
                const int n = std::snprintf(buf, sizeof buf, "%s%lld", p, std::llround(no));
                at = unsigned(numbers.size());
                len = unsigned(n);
                numbers.append(buf, size_t(n));
            }
            l.noAt = at;
            l.noLen = len;
            l.prd = sqlite3_column_int64(st, 3);
            l.qty = sqlite3_column_double(st, 4);
            // Column 5 exists only in the statements that are read with a rate, so it must not be
            // touched for the others.
            l.rate = withRate ? sqlite3_column_double(st, 5) : 0.0;
            out.push_back(l);
        }
        sqlite3_reset(st);
    }
    Files m_f;
    // The party's sign by kind, read in production() for the movements before the period.
    signed char m_party[512];
    sqlite3_stmt *m_cons, *m_rates, *m_consKey, *m_receipts, *m_issues, *m_names, *m_bills, *m_openingRows, *m_moves,
        *m_key1, *m_key2;
    Writer *m_consRows, *m_rows1, *m_rows2;
};

}  // namespace bare

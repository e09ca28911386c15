/*
 * Makes exact decimal sums available to SQL in two ways. For SQLite, callbacks turn their
 * arguments into billionths through addValue, keep them in a FigureSum and go back to a double
 * only for the result; figsum carries its sum from row to row in SQLite's aggregate memory. For a
 * server, the statement's text is scanned once, quoted parts and comments are copied as they
 * stand, and calls are replaced by numeric expressions. The functions must be registered on a
 * handle before a statement naming them is prepared there.
 */
#include "platform/db/FigureSql.h"

#include "platform/db/FigureSum.h"

#include <QStringList>

#include <sqlite3.h>

#include <cstring>
#include <type_traits>

namespace db {

namespace {

// Both callers turn NULL away first, as it would count as 0 here. Text is read as a number: "12"
// takes the integer path and adds 12000000000 billionths, "1.5" is added as a double. The product
// needs 128 bits, since the largest 64-bit integer times 10^9 is about 9.2 * 10^27.
void addValue(FigureSum& s, sqlite3_value* v)
{
    // A whole number is its own figure, however large.
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_FLOAT)
        s.add(sqlite3_value_double(v));
    else if (type == SQLITE_INTEGER || sqlite3_value_numeric_type(v) == SQLITE_INTEGER)
        s.addNanos(__int128(sqlite3_value_int64(v)) * 1000000000);
    else
        s.add(sqlite3_value_double(v));
}

// An aggregate's state lives in memory that SQLite aligns to 8 bytes, which
// a FigureSum (16-byte __int128) may not use in place: it is copied in and
// out of an aligned one.
struct SumState {
    // SQLite zeroes this memory when it first hands it out, so false means that `sum` holds no
    // FigureSum yet.
    bool started;
    unsigned char sum[sizeof(FigureSum)];
};
// The sum moves in and out by memcpy, which is defined only for a trivially copyable type.
static_assert(std::is_trivially_copyable_v<FigureSum>);

void figsumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // Returning before the state is allocated lets a group of nothing but NULLs end as NULL rather
    // than 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    FigureSum s;
    if (st->started)
        std::memcpy(static_cast<void*>(&s), st->sum, sizeof s);
    addValue(s, argv[0]);
    std::memcpy(st->sum, static_cast<const void*>(&s), sizeof s);
    st->started = true;
}

void figsumFinal(sqlite3_context* ctx)
{
    // Size 0 asks for the existing state without allocating one: a null pointer means that no step
    // stored a value.
    auto* st = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!st || !st->started) {
        sqlite3_result_null(ctx);
        return;
    }
    FigureSum s;
    std::memcpy(static_cast<void*>(&s), st->sum, sizeof s);
    sqlite3_result_double(ctx, s.value());
}

// For 0.1 and 0.2 the sum is 100000000 + 200000000 billionths, which gives 0.3, where adding the
// doubles gives 0.30000000000000004.
void figadd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    FigureSum s;
    addValue(s, argv[0]);
    addValue(s, argv[1]);
    sqlite3_result_double(ctx, s.value());
}

bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The end of the quoted text or comment that starts at `i`, or `i` when none does.
int skipQuoted(const QString& s, int i)
{
    const int n = int(s.size());
    const QChar c = s.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        int j = i + 1;
        while (j < n) {
            if (s.at(j) == c) {
                // A doubled quote is a quote inside the text, so 'it''s' is skipped as one piece.
                if (j + 1 < n && s.at(j + 1) == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
        const int j = int(s.indexOf(QLatin1Char('\n'), i));
        // The line break is left to the caller, which copies it, so the comment still ends there
        // in the rewritten statement.
        return j < 0 ? n : j;
    }
    return i;
}

// The arguments of the call whose "(" is at `open`, split at their top-level
// commas; `close` receives the position of the matching ")". False when the
// parentheses do not close.
bool callArguments(const QString& s, int open, QStringList* args, int* close)
{
    const int n = int(s.size());
    int depth = 0;
    int start = open + 1;
    for (int i = open + 1; i < n;) {
        const int after = skipQuoted(s, i);
        if (after != i) {
            i = after;
            continue;
        }
        const QChar c = s.at(i);
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Depth counts only the parentheses opened inside the call, so "(a, coalesce(b, 0))"
            // splits into "a" and " coalesce(b, 0)".
            if (depth == 0) {
                *args << s.mid(start, i - start);
                *close = i;
                return true;
            }
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            *args << s.mid(start, i - start);
            start = i + 1;
        }
        ++i;
    }
    return false;
}

// The inner parentheses make the cast cover the whole expression: "::" binds tighter than "-", so
// a - b would otherwise have only b cast.
QString figureOf(const QString& e) { return QStringLiteral("round((%1)::numeric, 9)").arg(e); }

}  // namespace

void RegisterFigureFunctions(sqlite3* handle)
{
    // Deterministic lets SQLite reuse a result for equal arguments; innocuous lets views and
    // triggers call the functions even where the schema is not trusted.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(handle, "figsum", 1, flags, nullptr, nullptr, figsumStep, figsumFinal, nullptr);
    sqlite3_create_function_v2(handle, "figadd", 2, flags, nullptr, figadd, nullptr, nullptr, nullptr);
}

QString FigureFunctionsForServer(const QString& sql)
{
    if (!sql.contains(QLatin1String("fig"), Qt::CaseInsensitive))
        return sql;
    QString out;
    out.reserve(sql.size() + 64);
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const int after = skipQuoted(sql, i);
        if (after != i) {
            out += QStringView(sql).mid(i, after - i);
            i = after;
            continue;
        }
        const bool sum = sql.mid(i, 6).compare(QLatin1String("figsum"), Qt::CaseInsensitive) == 0;
        const bool add = !sum && sql.mid(i, 6).compare(QLatin1String("figadd"), Qt::CaseInsensitive) == 0;
        if ((sum || add) && (i == 0 || (!identChar(sql.at(i - 1)) && sql.at(i - 1) != QLatin1Char('.')))) {
            int open = i + 6;
            while (open < n && sql.at(open).isSpace())
                ++open;
            QStringList args;
            int close = 0;
            // A longer name such as "figsum2", or a wrong number of arguments, fails here: the
            // name is then copied unchanged and the scan goes on into its arguments.
            if (open < n && sql.at(open) == QLatin1Char('(') && callArguments(sql, open, &args, &close)
                && args.size() == (sum ? 1 : 2)) {
                // The scan resumes after the closing parenthesis, so calls nested in the
                // arguments, as in figsum(figadd(a, b)), have to be rewritten here.
                for (QString& a : args)
                    a = FigureFunctionsForServer(a);
                // Both arguments go into one arg() call, which substitutes in a single pass: a
                // "%2" within the first is not taken for a place marker.
                out += sum ? QStringLiteral("(sum(%1))::float8").arg(figureOf(args.at(0)))
                           : QStringLiteral("(%1 + %2)::float8").arg(figureOf(args.at(0)), figureOf(args.at(1)));
                i = close + 1;
                continue;
            }
        }
        if (identChar(sql.at(i))) {   // a whole name, so "myfigsum" stays
            int j = i;
            while (j < n && identChar(sql.at(j)))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        out += sql.at(i);
        ++i;
    }
    return out;
}

}  // namespace db

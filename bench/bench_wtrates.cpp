// The recalculation of the daily weighted-average rates ("Recalculate
// Weighted Average Rate", wtrate::RecalcWTRates, which the demo also runs
// for its rates) on a demo of the given scale, beside its least work by hand
// on a raw connection of its own (files: SQLite's C API, RawSqlite.h; a
// server: libpq), on each back end:
// - the program: the products in groups of about 10 000 lines, each group
//   in one transaction: its products' openings and orders and its lines
//   read by the product indexes, the rows of its products deleted and
//   written;
// - the yardstick: one transaction; the kinds' directions, the openings, the
//   orders of kinds 2 and 5 and every store line of the company and year
//   (by product, date and posting) each read in one statement, the rates
//   worked out in one pass, the company's rows deleted in one statement and
//   written many to a statement (files) or in one COPY (server). The lines
//   are read in one of three ways, each timed: through one sort of the
//   year's lines ("sort"); by SF2's product index, each line's header by its
//   key ("index"); or the year's headers read into memory and SF2 read by
//   its product index alone, each product's lines put in order in memory
//   ("headers"). Which costs least depends on the back end and the machine:
//   the yardstick is the one of the three whose median is least.
// Both must leave the same rows (compared before anything is timed); then
// rounds of the program and the three yardsticks in turn (QV_BENCH_ROUNDS,
// 5 by default; each round starts one later in that order), the medians and
// the rounds' ratios printed, and the verdict: the program within twice the
// cheapest yardstick.
// Then the program once more from an empty rate table (as on a new demo or
// after a merge) on a new session, each group timed: a server that planned
// a group's delete once for all values while the table was nearly empty
// would keep that plan as the table grows.
//
// usage: bench_wtrates [SCALE [files|server]]   (default kMillionLineScale: a million posting lines)
//        scripts/test-server.sh build/bench/bench_wtrates [SCALE [server]]
#include "BenchCompare.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"
#include "support/TestSupport.h"
#include "utilities/WTRateUtil.h"

#include <QApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Line {
    long long prd;
    int day;   // yyyyMMdd
    int kind;
    double qty;
};
struct Order {
    long long prd, id;
    int day;
    double landed;
};
struct Opening {
    db::FigureSum qty;
    double rate = 0;
};
struct RateRow {
    long long prd;
    int day;
    double bal, rate;
};

// What the yardstick reads, as plain values.
struct Read {
    std::unordered_map<int, int> mode;   // kind -> 1 receipt, 2 issue
    std::unordered_map<long long, Opening> openings;
    std::vector<Order> orders;           // by product, date and order; the product's first line of each order
    std::vector<Line> lines;             // by product, date and posting
};

const char* const kOpenings = "select PrdId, Qty, Rate from OpStk where NewId = %1 and OldId = %2 order by PrdId, OpStkId";
const char* const kOrders =
    "select SPOrdDet.PrdId, SPOrd.SPOrdId, SPOrd.DocDate, SPOrdDet.Rate, SPOrdDet.EDRate, SPOrd.ETRate, SPOrd.PackChrgRate, "
    "SPOrd.LessOthRate, SPOrd.STaxRate from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
    "where SPOrd.NewId = %1 and SPOrd.OldId = %2 and SPOrd.DocId in (2, 5) and SPOrd.DocDate is not null "
    "and SPOrdDet.PrdId is not null order by SPOrdDet.PrdId, SPOrd.DocDate, SPOrd.SPOrdId, SPOrdDet.SPOrdDetId";
// The three reads of the lines (above).
enum class LinesBy { Sort, Index, Headers };
const char* const kLinesBy[] = {"sort", "index", "headers"};
const char* const kLines =
    "select SF2.PrdId, SF1.DocDate, SF1.DocId, SF2.Qty from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
    "where SF1.NewId = %1 and SF1.OldId = %2 order by SF2.PrdId, SF1.DocDate, SF1.SF1Id, SF2.SF2Id";
// SQLite reads SF2 first in a CROSS JOIN; a server is told by a lateral
// sub-query that it cannot pull up.
const char* const kLinesByIndexFile =
    "select SF2.PrdId, SF1.DocDate, SF1.DocId, SF2.Qty from SF2 cross join SF1 where SF1.SF1Id = SF2.SF1Id "
    "and SF1.NewId = %1 and SF1.OldId = %2 order by SF2.PrdId, SF1.DocDate, SF1.SF1Id, SF2.SF2Id";
const char* const kLinesByIndexServer =
    "select SF2.PrdId, H.DocDate, H.DocId, SF2.Qty from SF2 cross join lateral (select SF1.DocDate, SF1.DocId from SF1 "
    "where SF1.SF1Id = SF2.SF1Id and SF1.NewId = %1 and SF1.OldId = %2 offset 0) as H "
    "order by SF2.PrdId, H.DocDate, SF2.SF1Id, SF2.SF2Id";
const char* const kHeads = "select SF1Id, DocDate, DocId from SF1 where NewId = %1 and OldId = %2";
const char* const kHeadLines = "select PrdId, SF1Id, Qty from SF2 order by PrdId";

// The "headers" read: the lines of each product, as they come by product
// (SF2's index of product, document and quantity holds all that is read),
// put in order of day and document with their headers' day and kind. The
// lines of one product in one document are of one kind: their order among
// themselves changes no figure (the quantities add up exactly).
struct HeadLines {
    struct Head {
        int day, kind;
    };
    struct Seen {
        long long sf1;
        double qty;
        int day, kind;
    };
    std::unordered_map<long long, Head> heads;
    std::vector<Seen> product;
    long long prd = 0;
    void line(std::vector<Line>& out, long long p, long long sf1, double qty)
    {
        if (p != prd)
            flush(out);
        prd = p;
        const auto h = heads.find(sf1);
        if (h != heads.end())
            product.push_back({sf1, qty, h->second.day, h->second.kind});
    }
    void flush(std::vector<Line>& out)
    {
        std::stable_sort(product.begin(), product.end(), [](const Seen& a, const Seen& b) {
            return a.day != b.day ? a.day < b.day : a.sf1 < b.sf1;
        });
        for (const Seen& s : product)
            out.push_back({prd, s.day, s.kind, s.qty});
        product.clear();
    }
};

QByteArray company(const char* sql)
{
    return QString::fromLatin1(sql)
        .replace(QStringLiteral("%1"), QString::number(G.intNewId))
        .replace(QStringLiteral("%2"), QString::number(G.intOldId))
        .toUtf8();
}

void addOrder(Read& r, long long prd, long long id, int day, double rate, double ed, double et, double pack, double less,
              double stax)
{
    if (!r.orders.empty() && r.orders.back().prd == prd && r.orders.back().id == id)
        return;
    // The landed rate by the order's percentages.
    const double excise = rate * ed / 100;
    const double r1 = rate + excise + excise * et / 100;
    const double r2 = r1 + r1 * pack / 100;
    const double r3 = r2 - rate * less / 100;
    r.orders.push_back({prd, id, day, r3 + r3 * stax / 100});
}

// The rates of every product from what was read, as the daily rate makes
// them line after line.
std::vector<RateRow> work(const Read& r, int yearStart)
{
    static const std::unordered_set<int> receiptKinds = [] {
        const KindList& k = StockKinds::MovementClass(QStringLiteral("REC"));
        return std::unordered_set<int>(k.begin(), k.end());
    }();
    std::vector<RateRow> out;
    out.reserve(r.lines.size());
    size_t o = 0;
    for (size_t i = 0; i < r.lines.size();) {
        const long long prd = r.lines[i].prd;
        const auto op = r.openings.find(prd);
        db::FigureSum stock;
        double prevRate = 0;
        if (op != r.openings.end()) {
            stock = op->second.qty;
            prevRate = op->second.rate;
        }
        while (o < r.orders.size() && r.orders[o].prd < prd)
            ++o;
        size_t last = size_t(-1);   // the newest order of the product not after the day
        while (i < r.lines.size() && r.lines[i].prd == prd) {
            const int day = r.lines[i].day;
            size_t end = i;
            db::FigureSum receipts;
            for (; end < r.lines.size() && r.lines[end].prd == prd && r.lines[end].day == day; ++end)
                if (receiptKinds.count(r.lines[end].kind))
                    receipts.add(r.lines[end].qty);
            while (o < r.orders.size() && r.orders[o].prd == prd && r.orders[o].day <= day)
                last = o++;
            const double oq = stock.value(), rq = receipts.value();
            const double orderRate = last != size_t(-1) ? r.orders[last].landed : 0;
            bool row = false;
            for (; i < end; ++i) {
                const Line& l = r.lines[i];
                const auto m = r.mode.find(l.kind);
                const int mode = m == r.mode.end() ? 0 : m->second;
                if (mode) {
                    if (!row) {
                        out.push_back({prd, day, 0, 0});
                        row = true;
                    }
                    RateRow& w = out.back();
                    if (mode == 1) {
                        w.bal = db::FigureTotal({w.bal, l.qty});
                        w.rate = oq + rq != 0 ? (oq * prevRate + rq * orderRate) / (oq + rq) : 0.0;
                    } else {
                        w.rate = prevRate;
                        w.bal = db::FigureTotal({w.bal, -l.qty});
                    }
                }
                if (day >= yearStart) {
                    const int sign = StockKinds::BalanceDirection(l.kind);
                    if (sign > 0)
                        stock.add(l.qty);
                    else if (sign < 0)
                        stock.subtract(l.qty);
                }
            }
            if (row)
                prevRate = out.back().rate;
        }
        while (o < r.orders.size() && r.orders[o].prd == prd)
            ++o;
    }
    return out;
}

std::string isoDay(int day)
{
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", day / 10000, day / 100 % 100, day % 100);
    return b;
}

// The directions of the kinds, read on the program's settings connection
// (a table of a few hundred rows).
void readModes(Read& r)
{
    db::RowReader rs(G.cnDatSet, QStringLiteral("select DocId, DocStkType from DocIdDef"));
    while (rs.next()) {
        const QString t = rs.text(1).trimmed().toUpper();
        if (t == QLatin1String("IN") || t == QLatin1String("OUT"))
            r.mode[int(rs.int64(0))] = t == QLatin1String("IN") ? 1 : 2;
    }
}

// ------------------------------------------------------------ files

void yardFiles(LinesBy by)
{
    Read r;
    readModes(r);
    raw::Db db(G.strYearDb, true);
    db.exec("BEGIN IMMEDIATE");
    {
        auto st = db.prepare(company(kOpenings));
        while (st->step()) {
            const auto [it, fresh] = r.openings.try_emplace(st->i64(0));
            if (fresh)
                it->second.rate = st->real(2);
            if (!st->null(1))
                it->second.qty.add(st->real(1));
        }
    }
    {
        auto st = db.prepare(company(kOrders));
        while (st->step())
            addOrder(r, st->i64(0), st->i64(1), raw::dayNumber(st->text(2)), st->real(3), st->real(4), st->real(5), st->real(6),
                     st->real(7), st->real(8));
    }
    if (by == LinesBy::Headers) {
        HeadLines h;
        {
            auto st = db.prepare(company(kHeads));
            while (st->step())
                h.heads[st->i64(0)] = {raw::dayNumber(st->text(1)), int(st->i64(2))};
        }
        auto st = db.prepare(kHeadLines);
        while (st->step())
            h.line(r.lines, st->i64(0), st->i64(1), st->real(2));
        h.flush(r.lines);
    } else {
        auto st = db.prepare(company(by == LinesBy::Sort ? kLines : kLinesByIndexFile));
        while (st->step())
            r.lines.push_back({st->i64(0), raw::dayNumber(st->text(1)), int(st->i64(2)), st->real(3)});
    }
    const std::vector<RateRow> rows = work(r, raw::dayNumber(G.dtFrDt.toString(Qt::ISODate).toStdString()));
    db.prepare(company("delete from WTRate where NewId = %1"))->run();
    long long key = 0;
    {
        auto st = db.prepare("select coalesce(max(WTRId), 0) from WTRate");
        st->step();
        key = st->i64(0);
    }
    {
        raw::Batch b(db, "WTRate", "WTRId,NewId,WTDate,PrdId,BalQty,WTRate", 6);
        for (const RateRow& w : rows)
            b.add(++key).add(int(G.intNewId)).add(isoDay(w.day)).add(w.prd).add(w.bal).add(w.rate);
        b.flush();
    }
    db.exec("COMMIT");
}

// ------------------------------------------------------------ server

struct Pq {
    pg_conn* pg = nullptr;
    Pq()
    {
        const QString database = G.cnYear->path().section(QLatin1Char('/'), 0, 0);
        const QByteArray info = (qEnvironmentVariable("QV_TEST_SERVER") + QStringLiteral(" dbname=") + database).toUtf8();
        pg = PQconnectdb(info.constData());
        if (PQstatus(pg) != CONNECTION_OK)
            fail("connect");
        run("SET search_path TO \"" + G.cnYear->schemaName().toUtf8() + "\", public");
    }
    ~Pq() { PQfinish(pg); }
    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "yardstick: %s: %s\n", what, PQerrorMessage(pg));
        std::exit(2);
    }
    void run(const QByteArray& sql)
    {
        pg_result* r = PQexec(pg, sql.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(sql.constData());
        PQclear(r);
    }
    pg_result* rows(const QByteArray& sql)
    {
        pg_result* r = PQexec(pg, sql.constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            fail(sql.constData());
        return r;
    }
};

long long i64(pg_result* r, int row, int c) { return std::strtoll(PQgetvalue(r, row, c), nullptr, 10); }
double real(pg_result* r, int row, int c) { return std::strtod(PQgetvalue(r, row, c), nullptr); }
int day(pg_result* r, int row, int c) { return raw::dayNumber(PQgetvalue(r, row, c)); }

void yardServer(Pq& pq, LinesBy by)
{
    Read r;
    readModes(r);
    pq.run("BEGIN");
    pq.run("SELECT pg_advisory_xact_lock(hashtext('quorvel:' || current_schema()))");
    pg_result* res = pq.rows(company(kOpenings));
    for (int i = 0, n = PQntuples(res); i < n; ++i) {
        const auto [it, fresh] = r.openings.try_emplace(i64(res, i, 0));
        if (fresh)
            it->second.rate = real(res, i, 2);
        if (!PQgetisnull(res, i, 1))
            it->second.qty.add(real(res, i, 1));
    }
    PQclear(res);
    res = pq.rows(company(kOrders));
    for (int i = 0, n = PQntuples(res); i < n; ++i)
        addOrder(r, i64(res, i, 0), i64(res, i, 1), day(res, i, 2), real(res, i, 3), real(res, i, 4), real(res, i, 5),
                 real(res, i, 6), real(res, i, 7), real(res, i, 8));
    PQclear(res);
    if (by == LinesBy::Headers) {
        HeadLines h;
        res = pq.rows(company(kHeads));
        for (int i = 0, n = PQntuples(res); i < n; ++i)
            h.heads[i64(res, i, 0)] = {day(res, i, 1), int(i64(res, i, 2))};
        PQclear(res);
        res = pq.rows(kHeadLines);
        const int n = PQntuples(res);
        r.lines.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            h.line(r.lines, i64(res, i, 0), i64(res, i, 1), real(res, i, 2));
        h.flush(r.lines);
    } else {
        res = pq.rows(company(by == LinesBy::Sort ? kLines : kLinesByIndexServer));
        const int n = PQntuples(res);
        r.lines.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            r.lines.push_back({i64(res, i, 0), day(res, i, 1), int(i64(res, i, 2)), real(res, i, 3)});
    }
    PQclear(res);
    const std::vector<RateRow> rows = work(r, raw::dayNumber(G.dtFrDt.toString(Qt::ISODate).toStdString()));
    pq.run(company("delete from WTRate where NewId = %1"));
    res = pq.rows("select coalesce(max(WTRId), 0) from WTRate");
    long long key = i64(res, 0, 0);
    PQclear(res);
    res = PQexec(pq.pg, "COPY WTRate (WTRId, NewId, WTDate, PrdId, BalQty, WTRate) FROM STDIN");
    if (PQresultStatus(res) != PGRES_COPY_IN)
        pq.fail("COPY");
    PQclear(res);
    std::string text;
    text.reserve(1 << 20);
    char line[160];
    for (const RateRow& w : rows) {
        const int len = std::snprintf(line, sizeof line, "%lld\t%d\t%04d-%02d-%02d\t%lld\t%.17g\t%.17g\n", ++key, int(G.intNewId),
                                      w.day / 10000, w.day / 100 % 100, w.day % 100, w.prd, w.bal, w.rate);
        text.append(line, size_t(len));
        if (text.size() > (1 << 20) - 200) {
            if (PQputCopyData(pq.pg, text.data(), int(text.size())) != 1)
                pq.fail("COPY");
            text.clear();
        }
    }
    if (PQputCopyData(pq.pg, text.data(), int(text.size())) != 1 || PQputCopyEnd(pq.pg, nullptr) != 1)
        pq.fail("COPY");
    res = PQgetResult(pq.pg);
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        pq.fail("COPY");
    PQclear(res);
    while ((res = PQgetResult(pq.pg)))
        PQclear(res);
    pq.run("COMMIT");
}

// ------------------------------------------------------------ the rows

std::vector<RateRow> ratesNow()
{
    std::vector<RateRow> out;
    db::RowReader rs(G.cnYear, QStringLiteral("select PrdId, WTDate, BalQty, WTRate from WTRate where NewId = ? order by PrdId, WTDate"),
                     {G.intNewId});
    while (rs.next())
        out.push_back({rs.int64(0), raw::dayNumber(rs.text(1).toStdString()), rs.real(2), rs.real(3)});
    return out;
}

// Rows of the two that differ (figures to 1e-12 of their size).
long long differ(const std::vector<RateRow>& a, const std::vector<RateRow>& b)
{
    auto near = [](double x, double y) { return std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(y)); };
    long long n = std::llabs(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i].prd != b[i].prd || a[i].day != b[i].day || !near(a[i].bal, b[i].bal) || !near(a[i].rate, b[i].rate)) {
            if (n++ < 3)
                std::fprintf(stderr, "  product %lld, day %d: %.9f at %.9f against %.9f at %.9f\n", a[i].prd, a[i].day, a[i].bal, a[i].rate,
                             b[i].bal, b[i].rate);
        }
    return n;
}

int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    std::fprintf(stderr, "building the demo (%d documents) ...\n", scale);
    double buildSeconds = 0;
    const admin::DemoResult demo = OpenBenchDemo(dir.path(), scale, server, &buildSeconds);
    WarnIfShort(scale, demo.postingLines);
    std::printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
                qint64(demo.postingLines), demo.products, buildSeconds);
    std::fflush(stdout);

    std::unique_ptr<Pq> pq = server ? std::make_unique<Pq>() : nullptr;
    auto program = [&](int) {
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId);
        if (r.error) {
            std::fprintf(stderr, "recalculation failed at product %lld: %s\n", r.failedPrdId, r.error->what());
            std::exit(1);
        }
    };
    auto yardstick = [&](LinesBy by) { server ? yardServer(*pq, by) : yardFiles(by); };

    // The rows of all four, compared before anything is timed.
    program(0);
    const std::vector<RateRow> ours = ratesNow();
    for (LinesBy by : {LinesBy::Sort, LinesBy::Index, LinesBy::Headers}) {
        yardstick(by);
        const std::vector<RateRow> hand = ratesNow();
        const long long n = differ(ours, hand);
        std::printf("rate rows: %zu of the program, %zu of the yardstick (%s), %lld differ\n", ours.size(), hand.size(),
                    kLinesBy[int(by)], n);
        if (n != 0 && StopOnDifference())
            return 1;
    }
    std::fflush(stdout);

    // Rounds of the four in turn, each round starting one later.
    const int rounds = qEnvironmentVariableIsSet("QV_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("QV_BENCH_ROUNDS") : 5;
    SideBySide::Times run, yard[3];
    std::vector<std::function<void()>> turn{
        [&] { SideBySide().timeOne(run, program, 0); },
        [&] { SideBySide().timeOne(yard[0], [&](int) { yardstick(LinesBy::Sort); }, 0); },
        [&] { SideBySide().timeOne(yard[1], [&](int) { yardstick(LinesBy::Index); }, 0); },
        [&] { SideBySide().timeOne(yard[2], [&](int) { yardstick(LinesBy::Headers); }, 0); },
    };
    const QString loadBefore = SideBySide::load();
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < turn.size(); ++i)
            turn[(size_t(round) + i) % turn.size()]();
    const char* side = server ? "server" : "files";
    std::printf("recalculation of the daily rates, %s (%zu rows), %d rounds, load %s to %s:\n", side, ours.size(), rounds,
                qPrintable(loadBefore), qPrintable(SideBySide::load()));
    std::printf("  program: median %.3f s (slowest %.3f), processor %.3f s\n", run.median(), run.slowest(), run.cpuMedian());
    int cheapest = 0;
    for (int i = 0; i < 3; ++i) {
        std::printf("  yardstick, lines by %s: median %.3f s (slowest %.3f), processor %.3f s; program / it %.2f (processor %.2f)\n",
                    kLinesBy[i], yard[i].median(), yard[i].slowest(), yard[i].cpuMedian(),
                    SideBySide::pairedRatio(run.wall, yard[i].wall), SideBySide::pairedRatio(run.cpu, yard[i].cpu));
        if (yard[i].median() < yard[cheapest].median())
            cheapest = i;
    }
    const double ratio = SideBySide::pairedRatio(run.wall, yard[cheapest].wall);
    std::printf("verdict (%s): the program %s twice its least work (%.2f, the yardstick's lines by %s)\n", side,
                ratio <= 2 ? "within" : "NOT within", ratio, kLinesBy[cheapest]);
    std::fflush(stdout);

    // From an empty rate table, on a new session: each group timed. The
    // group's delete as the program sends it (the same text: the session's
    // own prepared statement) is first run a few times on the empty table,
    // as small runs before it would (a new installation's, a merge's), so
    // that the session plans it once for all values while the table is empty.
    // A server keeps a table's statistics of its columns through a
    // TRUNCATE: they go too, as a new installation's table has none.
    if (server)
        G.cnYear->execScript(QStringLiteral("TRUNCATE WTRate; DELETE FROM pg_statistic WHERE starelid = CAST('WTRate' AS regclass)"));
    else
        G.cnYear->exec(QStringLiteral("delete from WTRate"));
    {
        const db::ConnPtr fresh = G.cnYear->reopen();
        QString del = QStringLiteral("delete from WTRate where NewId = ? and PrdId >= ? and PrdId <= ? and PrdId in (?");
        for (int i = 1; i < 100; ++i)
            del += QStringLiteral(",?");
        del += QLatin1Char(')');
        auto deleteOf = [&](const QList<qint64>& some) {
            QVariantList ids{G.intNewId, some.first(), some.last()};
            for (qint64 prd : some)
                ids << prd;
            return ids;
        };
        QList<qint64> hundred;
        for (qint64 i = 1; i <= 100; ++i)
            hundred << i;
        for (int i = 0; i < 10; ++i)
            fresh->exec(del, deleteOf(hundred));
        QList<double> groups;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(fresh, G.cnDatSet, G.intNewId, G.intOldId, [&](qint64, qint64) {
            const qint64 now = clock.nsecsElapsed();
            groups << (now - last) / 1e6;
            last = now;
        });
        if (r.error) {
            std::fprintf(stderr, "recalculation failed at product %lld: %s\n", r.failedPrdId, r.error->what());
            return 1;
        }
        const double all = clock.nsecsElapsed() / 1e9;
        // The first interval holds the run's reads before its first group.
        const double first = groups.isEmpty() ? 0.0 : groups.takeFirst();
        QList<double> sorted = groups;
        std::sort(sorted.begin(), sorted.end());
        const int over = int(std::count_if(groups.begin(), groups.end(), [](double ms) { return ms > 100; }));
        QString plans;
        if (server) {
            // The plans the session settled on for the group's delete.
            auto rs = fresh->query(QStringLiteral("select generic_plans, custom_plans from pg_prepared_statements "
                                                  "where statement ilike 'delete from WTRate where%'"));
            while (rs.next())
                plans += QStringLiteral(", the delete's plans: %1 generic, %2 custom").arg(rs.lng(QStringLiteral("generic_plans")))
                             .arg(rs.lng(QStringLiteral("custom_plans")));
        }
        // The group's delete after the run, on the session's plan of it, for
        // a hundred products in the middle of the table, timed three times
        // inside a transaction undone.
        QList<qint64> prds;
        for (db::RowReader rs(fresh, QStringLiteral("select distinct PrdId from WTRate where NewId = ? order by PrdId"), {G.intNewId});
             rs.next();)
            prds << rs.int64(0);
        QList<double> deletes;
        if (prds.size() >= 100) {
            const QVariantList ids = deleteOf(prds.mid(prds.size() / 2 - 50, 100));
            for (int i = 0; i < 3; ++i) {
                db::Transaction tr(fresh);
                QElapsedTimer t;
                t.start();
                fresh->exec(del, ids);
                deletes << t.nsecsElapsed() / 1e6;
                tr.rollback();
            }
            std::sort(deletes.begin(), deletes.end());
            plans += QStringLiteral(", a delete of 100 products after the run %1 to %2 ms").arg(deletes.first(), 0, 'f', 1).arg(deletes.last(), 0, 'f', 1);
        }
        std::printf("from an empty rate table (%s): %.3f s; the reads before the first group and that group %.1f ms; the %lld "
                    "groups after it: median %.1f ms, slowest %.1f ms, %d over 100 ms%s; load %s\n",
                    side, all, first, qint64(groups.size()), sorted.isEmpty() ? 0.0 : sorted.at(sorted.size() / 2),
                    sorted.isEmpty() ? 0.0 : sorted.last(), over, qPrintable(plans), qPrintable(SideBySide::load()));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunOnBackEnds(argc, argv, runOn);
}

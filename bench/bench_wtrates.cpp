// The recalculation of the daily weighted-average rates ("Recalculate
// Weighted Average Rate", wtrate::RecalcWTRates, which the demo also runs
// for its rates) on a demo of the given scale, beside its least work by hand
// on a raw connection of its own (files: SQLite's C API, RawSqlite.h; a
// server: libpq), on each back end:
// - the program: the openings and orders read once, then the products in
//   groups of about 10 000 lines, each group in one transaction: its lines
//   read by SF2's product index, the rows of its products deleted and
//   written;
// - the yardstick: one transaction; the kinds' directions, the openings, the
//   orders of kinds 2 and 5 and every store line of the company and year
//   (by product, date and posting) each read in one statement, the rates
//   worked out in one pass, the company's rows deleted in one statement and
//   written many to a statement (files) or in one COPY (server). The lines
//   come through one sort of the year's lines: on files that costs less
//   processor than reading them by SF2's product index as the program's
//   groups must (at a million lines about 2.1 s against 2.5 to 3.3 s in
//   sqlite3 alone, a fresh connection each, five rounds in turn), so the
//   yardstick keeps the sort.
// Both must leave the same rows (compared before anything is timed); then
// three rounds of the two in turn, the medians and the rounds' ratios
// printed, and the verdict: the program within twice the yardstick.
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

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
const char* const kLines =
    "select SF2.PrdId, SF1.DocDate, SF1.DocId, SF2.Qty from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
    "where SF1.NewId = %1 and SF1.OldId = %2 order by SF2.PrdId, SF1.DocDate, SF1.SF1Id, SF2.SF2Id";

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

void yardFiles()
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
    {
        auto st = db.prepare(company(kLines));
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

void yardServer(Pq& pq)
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
    res = pq.rows(company(kLines));
    const int n = PQntuples(res);
    r.lines.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        r.lines.push_back({i64(res, i, 0), day(res, i, 1), int(i64(res, i, 2)), real(res, i, 3)});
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
    auto yardstick = [&](int) { server ? yardServer(*pq) : yardFiles(); };

    // The rows of both, compared before anything is timed.
    program(0);
    const std::vector<RateRow> ours = ratesNow();
    yardstick(0);
    const std::vector<RateRow> hand = ratesNow();
    const long long n = differ(ours, hand);
    std::printf("rate rows: %zu of the program, %zu of the yardstick, %lld differ\n", ours.size(), hand.size(), n);
    if (n != 0 && StopOnDifference())
        return 1;

    SideBySide s;
    s.time(3, program, yardstick);
    s.print(server ? "recalculation of the daily rates, server" : "recalculation of the daily rates, files", int(ours.size()));
    const double ratio = SideBySide::pairedRatio(s.run.wall, s.yard.wall);
    std::printf("verdict (%s): the program %s twice its least work (%.2f)\n", server ? "server" : "files",
                ratio <= 2 ? "within" : "NOT within", ratio);
    std::fflush(stdout);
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

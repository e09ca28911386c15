// The stock valuation of every product and the stock position at the year
// end and in the middle of a month, and the date-wise movement of 100
// products over the year, each beside a yardstick on a raw SQLite
// connection (RawSqlite.h: the C API, statements prepared once) that reads
// what the run needs from the same tables (the products from the masters,
// the opening stock, the stock summary's month and day rows, the
// valuation's rates from the purchase lines) and writes the same rows into
// the same run table under a run id of its own, and beside the independent
// bare version of BareReports.h, written apart from the yardstick. The rows
// of run, yardstick and bare version must agree before they are timed; then
// they take turns, seven rounds (21 for the date-wise movement, whose runs
// are short), each under the next run id; the medians and the medians of
// the rounds' ratios printed.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one (the server prints its runs alone):
//
// usage: bench_stkval [SCALE [files|server [PART,...]]]   (default kMillionLineScale, 28 700 documents: a million posting lines)
//        PART: valuation, position, datewise (or one of its shapes: year, quarter, busiest), closing (a window of the
//        date-wise movement of every product closed); parts named, the position is not checked against the posting lines
//        scripts/test-server.sh build/bench/bench_stkval [SCALE]
#include "BenchBar.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchCompare.h"
#include "BenchScale.h"
#include "BareReports.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "engine/ValuationRates.h"
#include "platform/ui/MsgBox.h"
#include "reports/RptStkPosTree.h"
#include "reports/RptStkVal.h"
#include "reports/StkReportRuns.h"
#include "reports/WorkRuns.h"
#include "reports/rptStkMntDtPrd.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

QString ids(const KindList& kinds)
{
    QStringList out;
    for (int k : kinds)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}

QByteArray iso(const QDate& d) { return d.toString(Qt::ISODate).toLatin1(); }
QByteArray monthOf(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")).toLatin1(); }

struct Figures {
    double bal = 0, rate = 0;
};

// The same balances from the posting lines with their headers, to check the
// summary's figures once (not timed).
QHash<qint64, Figures> rawBalances(const QDate& asOn)
{
    const QString sql =
        QStringLiteral("SELECT PrdId, sum(q) FROM ("
                       " SELECT SF2.PrdId AS PrdId, CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty WHEN SF1.DocId IN (%2) THEN -SF2.Qty ELSE 0 END AS q"
                       " FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id"
                       " WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ?"
                       " UNION ALL SELECT PrdId, Qty FROM OpStk WHERE NewId = ? AND OldId = ?) t GROUP BY PrdId")
            .arg(ids(StockKinds::BalanceOneWay().receipts), ids(StockKinds::BalanceOneWay().issues));
    QHash<qint64, Figures> out;
    auto rs = G.cnYear->query(sql, {G.dtFrDt.toString(Qt::ISODate), asOn.addDays(1).toString(Qt::ISODate), G.intNewId, G.intOldId,
                                    G.intNewId, G.intOldId});
    while (rs.next())
        out.insert(rs.value(0).toLongLong(), {rs.value(1).toDouble(), 0});
    return out;
}

// A quantity per product, kept in a vector by product key.
struct ByProduct {
    std::vector<double> v;
    double& operator[](long long prd)
    {
        if (prd >= (long long)v.size())
            v.resize(size_t(prd) + 1024, 0.0);
        return v[size_t(prd)];
    }
    double at(long long prd) const { return prd >= 0 && prd < (long long)v.size() ? v[size_t(prd)] : 0.0; }
    void clear() { std::fill(v.begin(), v.end(), 0.0); }
};

// The yardsticks: the least a careful hand would write for the same rows,
// on a connection to each file, every statement prepared once. A balance is
// the opening stock, the month rows of the whole months and the day rows of
// the month that the day cuts (found through that month's rows); each row
// comes in the key order of its table and is added into a vector by
// product, each kind weighed through a table by kind; the rows are written
// many to a statement.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, work{G.strWorkDb, true, raw::Sync::WorkFile};

    // The balance's parts.
    std::unique_ptr<raw::Stmt> opStk = year.prepare("SELECT PrdId, Qty, DocId, Rate FROM OpStk WHERE NewId = ? AND OldId = ? ORDER BY OpStkId");
    std::unique_ptr<raw::Stmt> months = year.prepare(
        "SELECT PrdId, sum(Qty) FROM StkMonth WHERE NewId = ? AND OldId = ? AND Month >= ? AND Month < ? AND Lines <> 0 GROUP BY PrdId");
    std::unique_ptr<raw::Stmt> cutDays = year.prepare(
        "SELECT s.PrdId, s.DocId, s.Qty FROM StkMonth m CROSS JOIN StkSum s WHERE m.NewId = ?1 AND m.OldId = ?2 AND m.Month = ?3 "
        "AND m.Lines <> 0 AND s.PrdId = m.PrdId AND s.NewId = ?1 AND s.OldId = ?2 AND s.DocDate >= ?4 AND s.DocDate < ?5 AND s.Lines <> 0");

    // Valuation: the products in name order, the purchase lines before the day (the newest gives the rate).
    std::unique_ptr<raw::Stmt> valProducts = mst.prepare("SELECT PrdId, PrdGrpId FROM PrdMst WHERE NewId = ? ORDER BY PrdName, PrdId");
    std::unique_ptr<raw::Stmt> purchases;
    std::unique_ptr<raw::Stmt> valDelete = work.prepare("DELETE FROM TempTbl1 WHERE TempTbl1Id = ?");
    raw::Batch valInsert{work, "TempTbl1", "TempTbl1Id, PrdGrpId, PrdId, BalQty, Rate, TotQty", 6};

    // Position: the groups with their main groups and the units (a few rows
    // each), then the products.
    std::unique_ptr<raw::Stmt> groups = mst.prepare(
        "SELECT g.PrdGrpId, g.PrdGrpName, n.PrdGrpMnName FROM PrdGrpMst g LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId "
        "WHERE g.NewId = ?");
    std::unique_ptr<raw::Stmt> units = mst.prepare("SELECT UnitId, UnitSName FROM UnitMst");
    std::unique_ptr<raw::Stmt> posProducts =
        mst.prepare("SELECT PrdId, PrdCode, PrdName, PrdGrpId, PrdMinLevel, PrdMaxLevel, PrdUnit1Id FROM PrdMst WHERE NewId = ?");
    std::unique_ptr<raw::Stmt> posDelete = work.prepare("DELETE FROM StkPos WHERE StkPosId = ?");
    raw::Batch posInsert{work, "StkPos",
                         "StkPosId, PrdId, PrdCode, PrdName, PrdSubGrp, PrdMnGrp, BalStk, MinLevel, MaxLevel, Dificit, OverStk, DocId, "
                         "MdlId, Unit",
                         14};

    // Date-wise: each product's opening stock and month rows before the
    // period's month, and its day rows from that month's first day, by key.
    std::unique_ptr<raw::Stmt> opening = year.prepare("SELECT total(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?");
    std::unique_ptr<raw::Stmt> monthsBefore = year.prepare(
        "SELECT total(Qty) FROM StkMonth WHERE PrdId = ? AND NewId = ? AND OldId = ? AND Month >= ? AND Month < ? AND Lines <> 0");
    std::unique_ptr<raw::Stmt> days = year.prepare("SELECT DocDate, DocId, Qty FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? "
                                                   "AND DocDate >= ? AND DocDate < ? AND Lines <> 0");
    std::unique_ptr<raw::Stmt> dayDelete = work.prepare("DELETE FROM StkMntDtPrd WHERE STDID = ?");
    raw::Batch dayInsert{work, "StkMntDtPrd", "STDID, PrdId, PrdName, DocDate, OpQty, RctQty, IsuQty, ClStk", 8, 64};

    // Per kind: its weight in the balance; bit 1 in the receipt class, bit 2 in the issue class.
    std::vector<int> balanceW, classBits;
    std::vector<char> purchaseKind;   // 1 a purchase kind of the rate, 2 also kind 147
    ByProduct bal, rate, rate147, opRate;
    std::vector<long long> newest, newest147;   // the newest line's date, header and line, packed, per product
    struct Day {
        char day[10];
        double move, rct, isu;
    };
    std::vector<Day> list;

    Yardstick()
    {
        balanceW.assign(512, 0);
        classBits.assign(512, 0);
        purchaseKind.assign(512, 0);
        for (int k : StockKinds::BalanceOneWay().receipts)
            balanceW[k] = 1;
        for (int k : StockKinds::BalanceOneWay().issues)
            balanceW[k] = -1;
        for (int k : StockKinds::MovementClass(QStringLiteral("REC")))
            classBits[k] |= 1;
        for (int k : StockKinds::MovementClass(QStringLiteral("ISS")))
            classBits[k] |= 2;
        for (const QString& k : QString::fromLatin1(valrates::kPurchase20).split(QLatin1Char(',')))
            purchaseKind[k.toInt()] = 1;
        purchaseKind[147] |= 2;
        purchases = year.prepare(QStringLiteral("SELECT d.PrdId, h.DocId, d.Rate, h.DocDate, h.SPId, d.SPDetId FROM SP h JOIN SPDet d "
                                                "ON d.SPId = h.SPId WHERE h.NewId = ? AND h.OldId = ? AND h.DocId IN (%1) AND h.DocDate < ?")
                                     .arg(QString::fromLatin1(valrates::kPurchase20)));
    }
    int weight(long long kind) const { return kind >= 0 && kind < 512 ? balanceW[size_t(kind)] : 0; }

    // Every product's balance at the end of `asOn` into `bal`; with `rates`
    // the opening rate of each product (its first opening row of kinds 84,
    // 85, 98, 99) into `opRate`.
    void balances(const QDate& asOn, bool rates)
    {
        bal.clear();
        opRate.clear();
        const QDate next = asOn.addDays(1), cut(next.year(), next.month(), 1);
        const QByteArray yearMonth = monthOf(G.dtFrDt), cutMonth = monthOf(cut), cutDay = iso(cut), nextDay = iso(next);
        std::vector<char> rated;
        opStk->bind(1, G.intNewId).bind(2, G.intOldId);
        while (opStk->step()) {
            const long long prd = opStk->i64(0);
            bal[prd] += opStk->real(1);
            if (rates) {
                const long long kind = opStk->i64(2);
                if (prd >= (long long)rated.size())
                    rated.resize(size_t(prd) + 1024, 0);
                if ((kind == 84 || kind == 85 || kind == 98 || kind == 99) && !rated[size_t(prd)]) {
                    rated[size_t(prd)] = 1;
                    opRate[prd] = opStk->real(3);
                }
            }
        }
        opStk->reset();
        months->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(yearMonth)).bind(4, std::string_view(cutMonth));
        while (months->step())
            bal[months->i64(0)] += months->real(1);
        months->reset();
        if (cut < next) {
            cutDays->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(cutMonth)).bind(4, std::string_view(cutDay));
            cutDays->bind(5, std::string_view(nextDay));
            while (cutDays->step())
                bal[cutDays->i64(0)] += cutDays->real(2) * weight(cutDays->i64(1));
            cutDays->reset();
        }
    }

    int valuation(const QDate& asOn, qint32 run)
    {
        balances(asOn, true);
        // The newest purchase line before the next day of each product, and the newest of kind 147.
        rate.clear();
        rate147.clear();
        newest.assign(newest.size(), -1);
        newest147.assign(newest147.size(), -1);
        const QByteArray next = iso(asOn.addDays(1));
        purchases->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(next));
        while (purchases->step()) {
            const long long prd = purchases->i64(0), kind = purchases->i64(1);
            // Date, header and line packed into one number that orders them.
            const long long key = (long long)raw::dayNumber(purchases->text(3)) * 1000000000000LL + purchases->i64(4) * 1000000 + purchases->i64(5);
            if (prd >= (long long)newest.size()) {
                newest.resize(size_t(prd) + 1024, -1);
                newest147.resize(size_t(prd) + 1024, -1);
            }
            if (key > newest[size_t(prd)]) {
                newest[size_t(prd)] = key;
                rate[prd] = purchases->real(2);
            }
            if (kind == 147 && key > newest147[size_t(prd)]) {
                newest147[size_t(prd)] = key;
                rate147[prd] = purchases->real(2);
            }
        }
        purchases->reset();
        work.exec("BEGIN IMMEDIATE");
        valDelete->bind(1, run).run();
        int rows = 0;
        valProducts->bind(1, G.intNewId);
        while (valProducts->step()) {
            const long long prd = valProducts->i64(0);
            double r = rate.at(prd);
            if (r == 0)
                r = opRate.at(prd);
            if (r == 0)
                r = rate147.at(prd);
            valInsert.add(qint64(run)).add(valProducts->i64(1)).add(prd).add(bal.at(prd)).add(r).add(0.0);
            ++rows;
        }
        valProducts->reset();
        valInsert.flush();
        work.exec("COMMIT");
        return rows;
    }

    int position(const QDate& asOn, qint32 run)
    {
        balances(asOn, false);
        // The groups' names and the units' short names, kept by key.
        std::unordered_map<long long, std::pair<std::string, std::string>> group;
        groups->bind(1, G.intNewId);
        while (groups->step())
            group.emplace(groups->i64(0), std::make_pair(std::string(groups->text(1)), std::string(groups->text(2))));
        groups->reset();
        std::unordered_map<long long, std::string> unit;
        while (units->step())
            unit.emplace(units->i64(0), std::string(units->text(1)));
        units->reset();
        work.exec("BEGIN IMMEDIATE");
        posDelete->bind(1, run).run();
        int rows = 0;
        posProducts->bind(1, G.intNewId);
        while (posProducts->step()) {
            const auto g = group.find(posProducts->i64(3));
            if (g == group.end())
                continue;
            const long long prd = posProducts->i64(0);
            const double q = bal.at(prd), lo = posProducts->real(4), hi = posProducts->real(5);
            const auto u = posProducts->null(6) ? unit.end() : unit.find(posProducts->i64(6));
            posInsert.add(qint64(run)).add(prd).addTrimmed(posProducts->text(1), false).addTrimmed(posProducts->text(2), true);
            posInsert.addTrimmed(g->second.first, true).addTrimmed(g->second.second, true).add(q).add(lo).add(hi);
            posInsert.add(q < lo ? lo - q : 0.0).add(q >= lo && q > hi ? q - hi : 0.0).add(0LL).add(0LL);
            posInsert.add(u == unit.end() ? std::string_view() : std::string_view(u->second));
            ++rows;
        }
        posProducts->reset();
        posInsert.flush();
        work.exec("COMMIT");
        return rows;
    }

    int dateWise(const QList<QPair<qint64, QString>>& prds, const QDate& from, const QDate& to, qint32 run)
    {
        const QDate monthStart(from.year(), from.month(), 1);
        const QByteArray yearMonth = monthOf(G.dtFrDt), fromMonth = monthOf(monthStart), dayStart = iso(monthStart),
                         first = iso(from), upTo = iso(to.addDays(1));
        const bool wholeMonths = yearMonth < fromMonth;
        work.exec("BEGIN IMMEDIATE");
        dayDelete->bind(1, run).run();
        int rows = 0;
        for (const auto& [prd, name] : prds) {
            const QByteArray nameText = name.toUtf8();
            opening->bind(1, prd).bind(2, G.intNewId).bind(3, G.intOldId);
            opening->step();
            double op = opening->real(0);
            opening->reset();
            if (wholeMonths) {
                monthsBefore->bind(1, prd).bind(2, G.intNewId).bind(3, G.intOldId).bind(4, std::string_view(yearMonth));
                monthsBefore->bind(5, std::string_view(fromMonth));
                monthsBefore->step();
                op += monthsBefore->real(0);
                monthsBefore->reset();
            }
            // The days in date order (the summary's key), each day's receipts and issues summed.
            list.clear();
            double rct = 0, isu = 0;
            days->bind(1, prd).bind(2, G.intNewId).bind(3, G.intOldId).bind(4, std::string_view(dayStart)).bind(5, std::string_view(upTo));
            while (days->step()) {
                const char* day = days->text(0).data();
                const long long kind = days->i64(1);
                const double qty = days->real(2);
                const int w = weight(kind);
                if (std::memcmp(day, first.constData(), 10) < 0) {
                    op += qty * w;
                    continue;
                }
                if (list.empty() || std::memcmp(list.back().day, day, 10) != 0) {
                    list.push_back(Day{{}, 0, 0, 0});
                    std::memcpy(list.back().day, day, 10);
                }
                Day& d = list.back();
                d.move += qty * w;
                const int bits = kind >= 0 && kind < 512 ? classBits[size_t(kind)] : 0;
                if (bits & 1) {
                    d.rct += qty;
                    rct += qty;
                }
                if (bits & 2) {
                    d.isu += qty;
                    isu += qty;
                }
            }
            days->reset();
            auto add = [&](std::string_view day, double o, double r, double i) {
                dayInsert.add(qint64(run)).add(prd).add(std::string_view(nameText.constData(), size_t(nameText.size()))).add(day);
                dayInsert.add(o).add(r).add(i).add(o + r - i);
                ++rows;
            };
            if (rct == 0 && isu == 0 && op != 0)
                add(std::string_view(first.constData(), 10), op, 0, 0);
            for (const Day& d : list) {
                if (d.rct != 0 || d.isu != 0)
                    add(std::string_view(d.day, 10), op, d.rct, d.isu);
                op += d.move;
            }
        }
        dayInsert.flush();
        work.exec("COMMIT");
        return rows;
    }
};

// The independent bare version (BareReports.h) on connections of its own,
// the kinds' rules handed to it as tables.
struct Bare {
    bare::Kinds kinds{};
    bare::Files f;
    std::unique_ptr<bare::Stock> stock;
    Bare()
    {
        f.mst = bare::open(G.strMstDb.toUtf8().constData(), false);
        f.year = bare::open(G.strYearDb.toUtf8().constData(), false);
        f.work = bare::open(G.strWorkDb.toUtf8().constData(), true);
        f.newId = G.intNewId;
        f.oldId = G.intOldId;
        for (int k : StockKinds::BalanceOneWay().receipts)
            kinds.balance[k] = 1;
        for (int k : StockKinds::BalanceOneWay().issues)
            kinds.balance[k] = -1;
        for (int k : StockKinds::MovementClass(QStringLiteral("REC")))
            kinds.klass[k] |= 1;
        for (int k : StockKinds::MovementClass(QStringLiteral("ISS")))
            kinds.klass[k] |= 2;
        stock = std::make_unique<bare::Stock>(f, kinds);
    }
    ~Bare()
    {
        stock.reset();
        for (sqlite3* db : {f.mst, f.year, f.work})
            sqlite3_close_v2(db);
    }
};

// The parts to run ("valuation", "position", "datewise", "closing"; every
// part when empty), and whether to check the position against the posting lines.
QStringList parts;
bool checkPostings = true;
constexpr int kRounds = 7, kShortRounds = 21;
bool wanted(const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); }

int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    fprintf(stderr, "building the demo (%d documents) ...\n", scale);
    double buildSeconds = 0;
    const admin::DemoResult demo = OpenBenchDemo(dir.path(), scale, server, &buildSeconds);
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, buildSeconds);
    fflush(stdout);
    const StkMntConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};
    const QDate yearEnd = G.dtToDt;
    // The yardsticks run on files only.
    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    std::unique_ptr<Bare> bare = server ? nullptr : std::make_unique<Bare>();
    // Every run, yardstick and bare version writes under the next run id,
    // so that each appends its rows at the end of its table's index as a
    // run of the program does (a window takes the next run id); the first
    // rows of each part, compared, are those of firstRun, firstYard and
    // firstBare.
    qint32 nextId = 1, firstRun = 0, firstYard = 0, firstBare = 0;
    // The run's rows (run 1) against the yardstick's and the bare version's.
    auto same = [&](const char* what, const QString& table, const QString& runCol, const RowMatch& key, const QStringList& cols) {
        if (!yard)
            return true;
        for (const auto& [other, name] : {std::pair<qint32, const char*>{firstYard, "the yardstick"}, {firstBare, "the bare version"}}) {
            int rows = 0;
            const int n = RunsDiffer(table, runCol, key, cols, firstRun, other, &rows);
            if (n != 0 || rows == 0) {
                fprintf(stderr, "%s: %d of %d rows of the run and %s differ\n", what, n, rows, name);
                if (StopOnDifference())
                    return false;
            }
        }
        return true;
    };
    const QByteArray yearStartText = G.dtFrDt.toString(Qt::ISODate).toLatin1();
    auto dayAfter = [](const QDate& d) { return d.addDays(1).toString(Qt::ISODate).toLatin1(); };

    // Valuation of every product at the year end.
    StkValOptions v;
    v.to = yearEnd;
    v.newId = G.intNewId;
    v.oldId = G.intOldId;
    v.yearStart = G.dtFrDt;
    if (wanted("valuation")) {
        const int rows = FillTempTbl1(v, firstRun = nextId++, cn);
        if (yard) {
            yard->valuation(yearEnd, firstYard = nextId++);
            bare->stock->valuation(yearStartText.constData(), dayAfter(yearEnd).constData(), firstBare = nextId++);
        }
        if (!same("valuation", QStringLiteral("TempTbl1"), QStringLiteral("TempTbl1Id"), ByKey({QStringLiteral("PrdId")}),
                  {QStringLiteral("PrdGrpId"), QStringLiteral("BalQty"), QStringLiteral("Rate"), QStringLiteral("TotQty")}))
            return 1;
        SideBySide t;
        t.time(
            kRounds, [&](int) { FillTempTbl1(v, nextId++, cn); },
            yard ? std::function<void(int)>([&](int) { yard->valuation(yearEnd, nextId++); }) : nullptr,
            yard ? std::function<void(int)>([&](int) {
                bare->stock->valuation(yearStartText.constData(), dayAfter(yearEnd).constData(), nextId++);
            })
                 : nullptr);
        t.print("valuation at the year end", rows);
        RptStkVal w(RptStkVal::Variants().first());
        TimeWithBar("valuation at the year end", kRounds, w, w.PrgBar,
                    [&](const RunProgress& progress) { FillTempTbl1(v, nextId++, cn, progress); });
    }

    // Stock position of every group at the year end, and in the middle of a
    // month late in the year (whole months and the days of the cut month).
    StkPosOptions s;
    auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpId FROM PrdGrpMst WHERE NewId = ?"), {G.intNewId});
    while (rs.next())
        s.groupIds << rs.lng(QStringLiteral("PrdGrpId"));
    s.newId = G.intNewId;
    s.oldId = G.intOldId;
    s.yearStart = G.dtFrDt;
    for (const QDate& asOn : {yearEnd, G.dtFrDt.addMonths(10).addDays(14)}) {
        if (!wanted("position"))
            break;
        s.asOn = asOn;
        const int rows = FillStkPos(s, firstRun = nextId++, cn);
        if (checkPostings) {
            // Once, the posting lines themselves.
            const QHash<qint64, Figures> raw = rawBalances(asOn);
            auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, BalStk FROM StkPos WHERE StkPosId = ?"), {firstRun});
            while (r.next()) {
                const qint64 prd = r.value(0).toLongLong();
                if (std::abs(r.value(1).toDouble() - raw.value(prd).bal) > 1e-6 * std::max(1.0, std::abs(raw.value(prd).bal))) {
                    fprintf(stderr, "position on %s, product %lld: run %g, postings %g\n", qPrintable(asOn.toString(Qt::ISODate)), prd,
                            r.value(1).toDouble(), raw.value(prd).bal);
                    return 1;
                }
            }
        }
        if (yard) {
            yard->position(asOn, firstYard = nextId++);
            bare->stock->position(yearStartText.constData(), dayAfter(asOn).constData(), firstBare = nextId++);
        }
        if (!same("position", QStringLiteral("StkPos"), QStringLiteral("StkPosId"), ByKey({QStringLiteral("PrdId")}),
                  {QStringLiteral("PrdCode"), QStringLiteral("PrdName"), QStringLiteral("PrdSubGrp"), QStringLiteral("PrdMnGrp"),
                   QStringLiteral("BalStk"), QStringLiteral("MinLevel"), QStringLiteral("MaxLevel"), QStringLiteral("Dificit"),
                   QStringLiteral("OverStk"), QStringLiteral("DocId"), QStringLiteral("MdlId"), QStringLiteral("Unit")}))
            return 1;
        SideBySide t;
        t.time(
            kRounds, [&](int) { FillStkPos(s, nextId++, cn); },
            yard ? std::function<void(int)>([&](int) { yard->position(asOn, nextId++); }) : nullptr,
            yard ? std::function<void(int)>([&](int) {
                bare->stock->position(yearStartText.constData(), dayAfter(asOn).constData(), nextId++);
            })
                 : nullptr);
        const char* what = asOn == yearEnd ? "stock position at the year end" : "stock position in the middle of a month";
        t.print(what, rows);
        RptStkPosTree w;
        TimeWithBar(what, kRounds, w, w.PrgBar, [&](const RunProgress& progress) { FillStkPos(s, nextId++, cn, progress); });
    }

    // Date-wise movement of 100 products over the year and over its last
    // quarter from the middle of a month, and of the busiest product.
    StkDtPrdOptions d;
    d.newId = G.intNewId;
    d.oldId = G.intOldId;
    d.yearStart = G.dtFrDt;
    auto pr = G.cnMst->query(QStringLiteral("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ? ORDER BY PrdName LIMIT 100"), {G.intNewId});
    while (pr.next())
        d.products.append({pr.lng(QStringLiteral("PrdId")), pr.str(QStringLiteral("PrdName"))});
    QList<QPair<qint64, QString>> busiest;
    if (wanted("datewise") || wanted("busiest")) {
        auto b = G.cnYear->query(QStringLiteral("SELECT PrdId FROM StkSum WHERE NewId = ? AND OldId = ? GROUP BY PrdId "
                                                "ORDER BY count(*) DESC, PrdId LIMIT 1"),
                                 {G.intNewId, G.intOldId});
        if (b.next()) {
            auto n = G.cnMst->query(QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), {b.value(0)});
            busiest.append({b.value(0).toLongLong(), n.next() ? n.value(0).toString() : QString()});
        }
    }
    struct Shape {
        const char* part;
        const char* what;
        QList<QPair<qint64, QString>> products;
        QDate from;
    };
    for (const Shape& sh : {Shape{"year", "date-wise movement of 100 products over the year", d.products, G.dtFrDt},
                            Shape{"quarter", "date-wise movement of 100 products from the middle of the tenth month", d.products,
                                  G.dtFrDt.addMonths(9).addDays(14)},
                            Shape{"busiest", "date-wise movement of the busiest product over the year", busiest, G.dtFrDt}}) {
        if (!wanted("datewise") && !wanted(sh.part))
            continue;
        d.products = sh.products;
        d.from = sh.from;
        d.to = yearEnd;
        const int rows = FillStkMntDtPrd(d, firstRun = nextId++, cn);
        // The bare version's products as plain arrays.
        std::vector<long long> ids;
        std::vector<QByteArray> names;
        std::vector<const char*> namePtrs;
        for (const auto& [id, name] : d.products) {
            ids.push_back(id);
            names.push_back(name.toUtf8());
        }
        for (const QByteArray& n : names)
            namePtrs.push_back(n.constData());
        const QByteArray fromText = d.from.toString(Qt::ISODate).toLatin1(), upTo = dayAfter(d.to);
        auto bareRun = [&](qint32 runId) {
            bare->stock->dateWise(int(ids.size()), ids.data(), namePtrs.data(), yearStartText.constData(), fromText.constData(),
                                  upTo.constData(), runId);
        };
        if (yard) {
            yard->dateWise(d.products, d.from, d.to, firstYard = nextId++);
            bareRun(firstBare = nextId++);
        }
        if (!same(sh.what, QStringLiteral("StkMntDtPrd"), QStringLiteral("STDID"),
                  ByKey({QStringLiteral("PrdId"), QStringLiteral("DocDate")}),
                  {QStringLiteral("PrdName"), QStringLiteral("OpQty"), QStringLiteral("RctQty"), QStringLiteral("IsuQty"),
                   QStringLiteral("ClStk")}))
            return 1;
        // The short runs take more rounds, so that their medians hold.
        SideBySide t;
        t.time(
            kShortRounds, [&](int) { FillStkMntDtPrd(d, nextId++, cn); },
            yard ? std::function<void(int)>([&](int) { yard->dateWise(d.products, d.from, d.to, nextId++); }) : nullptr,
            yard ? std::function<void(int)>([&](int) { bareRun(nextId++); }) : nullptr);
        t.print(sh.what, rows, true);
        rptStkMntDtPrd w;
        TimeWithBar(sh.what, kShortRounds, w, w.PrgBar1, [&](const RunProgress& progress) { FillStkMntDtPrd(d, nextId++, cn, progress); },
                    true);
    }
    // Closing a window of the date-wise movement of every product over the
    // year: as the window does it now (its run given up: the window gives
    // the keyboard back at once, and the rows go in the background, in
    // parts) beside the delete of the run's rows in one statement and one
    // transaction, as the window did before runs were removed in the
    // background. Three rounds, the order turned round each round.
    if (wanted("closing")) {
        StkDtPrdOptions all = d;
        all.products.clear();
        auto pr = G.cnMst->query(QStringLiteral("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ? ORDER BY PrdName"), {G.intNewId});
        while (pr.next())
            all.products.append({pr.lng(QStringLiteral("PrdId")), pr.str(QStringLiteral("PrdName"))});
        all.from = G.dtFrDt;
        all.to = yearEnd;
        const QList<db::RunTable> tables{{QStringLiteral("StkMntDtPrd"), QStringLiteral("STDID")}};
        QList<double> keyboard, background, whole;
        int rows = 0;
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < 2; ++k) {
                const qint32 id = workruns::Reserve(G.cnWork, tables);
                rows = FillStkMntDtPrd(all, id, cn);
                QElapsedTimer t;
                t.start();
                if ((round + k) % 2 == 0) {
                    workruns::Release(G.cnWork, id);
                    keyboard << t.nsecsElapsed() / 1e9;
                    db::waitForBackgroundWork();
                    background << t.nsecsElapsed() / 1e9;
                } else {
                    {
                        db::Transaction tr(G.cnWork);
                        G.cnWork->exec(QStringLiteral("DELETE FROM StkMntDtPrd WHERE STDID = ?"), {id});
                        tr.commit();
                    }
                    whole << t.nsecsElapsed() / 1e9;
                    workruns::Delete(G.cnWork, id, tables);
                }
            }
        const double ratio = SideBySide::pairedRatio(background, whole);
        printf("closing the date-wise movement of every product (%d rows): keyboard back after %.3f s, rows gone in the "
               "background after %.3f s; one delete statement in one transaction %.3f s (medians of three); ratio %.2f (goal at "
               "most 1.5: %s); load %s\n",
               rows, SideBySide::medianOf(keyboard), SideBySide::medianOf(background), SideBySide::medianOf(whole), ratio,
               ratio <= 1.5 ? "met" : "NOT MET", qPrintable(SideBySide::load()));
    }
    fflush(stdout);
    bare.reset();
    yard.reset();
    ResetContext();
    G.strAppPath.clear();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 3) {
        parts = QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','));
        checkPostings = false;
    }
    return RunOnBackEnds(argc, argv, runOn);
}

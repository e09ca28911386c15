// The stock valuation of every product and the stock position at the year
// end and in the middle of a month, and the date-wise movement of 100
// products over the year, each beside a yardstick on a raw SQLite
// connection (RawSqlite.h: the C API, statements prepared once) that reads
// what the run needs from the same tables (the products from the masters,
// the opening stock, the stock summary's month and day rows, the
// valuation's rates from the purchase lines) and writes the same rows into
// the same run table under a run id of its own. The rows of run and
// yardstick must agree before they are timed; five rounds of each, run and
// yardstick in turn, both medians and their ratio printed.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one (the server prints its runs alone):
//
// usage: bench_stkval [SCALE [files|server]]   (default kMillionLineScale, 58 000 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_stkval [SCALE]
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchCompare.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "engine/ValuationRates.h"
#include "platform/ui/MsgBox.h"
#include "reports/StkReportRuns.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The balance of every product at the end of a day over the tables the run
// reads: the opening stock, the stock summary's month rows of the whole
// months and its day rows of the month that the day cuts (reached through
// that month's rows, as a reader of the summary would). 13 parameters:
// bindBalance().
QString balanceSql()
{
    return QStringLiteral("SELECT PrdId, sum(q) AS Bal FROM ("
                          " SELECT PrdId, Qty AS q FROM OpStk WHERE NewId = ? AND OldId = ?"
                          " UNION ALL SELECT PrdId, Qty FROM StkMonth WHERE NewId = ? AND OldId = ? AND Month >= ? AND Month < ?"
                          " UNION ALL SELECT s.PrdId, CASE WHEN s.DocId IN (%1) THEN s.Qty WHEN s.DocId IN (%2) THEN -s.Qty ELSE 0 END"
                          "  FROM StkMonth m CROSS JOIN StkSum s WHERE m.NewId = ? AND m.OldId = ? AND m.Month = ?"
                          "  AND s.PrdId = m.PrdId AND s.NewId = ? AND s.OldId = ? AND s.DocDate >= ? AND s.DocDate < ?"
                          ") t GROUP BY PrdId")
        .arg(ids(StockKinds::BalanceOneWay().receipts), ids(StockKinds::BalanceOneWay().issues));
}

// The values of balanceSql() from `first` on, kept alive for the statement.
struct BalanceValues {
    QByteArray yearMonth, month, cut, next;
    BalanceValues(const QDate& asOn)
    {
        const QDate nextDay = asOn.addDays(1), cutDay(nextDay.year(), nextDay.month(), 1);
        yearMonth = monthOf(G.dtFrDt);
        month = monthOf(cutDay);
        cut = iso(cutDay);
        next = iso(nextDay);
    }
    int bind(raw::Stmt& st, int first) const
    {
        st.bind(first, G.intNewId).bind(first + 1, G.intOldId).bind(first + 2, G.intNewId).bind(first + 3, G.intOldId);
        st.bind(first + 4, std::string_view(yearMonth)).bind(first + 5, std::string_view(month));
        st.bind(first + 6, G.intNewId).bind(first + 7, G.intOldId).bind(first + 8, std::string_view(month));
        st.bind(first + 9, G.intNewId).bind(first + 10, G.intOldId).bind(first + 11, std::string_view(cut));
        st.bind(first + 12, std::string_view(next));
        return first + 13;
    }
};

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

// The yardsticks: a connection to each file and their statements, prepared once.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, work{G.strWorkDb, true};

    // Valuation at a day: every product of the company in name order with its
    // group, its balance and the rate of the chain (the last purchase line,
    // the opening rate, the last line of kind 147), into TempTbl1.
    std::unique_ptr<raw::Stmt> valProducts = mst.prepare("SELECT PrdId, PrdGrpId FROM PrdMst WHERE NewId = ? ORDER BY PrdName, PrdId");
    std::unique_ptr<raw::Stmt> valFigures = year.prepare(
        QStringLiteral("SELECT b.PrdId, b.Bal, coalesce(nullif(p.Rate, 0), nullif(o.Rate, 0), k.Rate, 0) FROM (%1) AS b"
                       " LEFT JOIN (SELECT PrdId, Rate FROM (SELECT SPDet.PrdId, SPDet.Rate, ROW_NUMBER() OVER (PARTITION BY SPDet.PrdId"
                       "  ORDER BY SP.DocDate DESC, SP.SPId DESC, SPDet.SPDetId DESC) AS Rn FROM SP JOIN SPDet ON SPDet.SPId = SP.SPId"
                       "  WHERE SP.NewId = ? AND SP.OldId = ? AND SP.DocDate < ? AND SP.DocId IN (%2)) AS x WHERE Rn = 1) AS p ON p.PrdId = b.PrdId"
                       " LEFT JOIN (SELECT PrdId, Rate FROM OpStk WHERE OpStkId IN (SELECT min(OpStkId) FROM OpStk"
                       "  WHERE DocId IN (84, 85, 98, 99) AND NewId = ? AND OldId = ? GROUP BY PrdId)) AS o ON o.PrdId = b.PrdId"
                       " LEFT JOIN (SELECT PrdId, Rate FROM (SELECT SPDet.PrdId, SPDet.Rate, ROW_NUMBER() OVER (PARTITION BY SPDet.PrdId"
                       "  ORDER BY SP.DocDate DESC, SP.SPId DESC, SPDet.SPDetId DESC) AS Rn FROM SP JOIN SPDet ON SPDet.SPId = SP.SPId"
                       "  WHERE SP.NewId = ? AND SP.OldId = ? AND SP.DocDate < ? AND SP.DocId = 147) AS z WHERE Rn = 1) AS k ON k.PrdId = b.PrdId")
            .arg(balanceSql(), QString::fromLatin1(valrates::kPurchase20)));
    std::unique_ptr<raw::Stmt> valDelete = work.prepare("DELETE FROM TempTbl1 WHERE TempTbl1Id = ?");
    // The rows go many to a statement, as the program's writers send them.
    std::unique_ptr<raw::BatchRows> valInsert =
        std::make_unique<raw::BatchRows>(work, "TempTbl1", "TempTbl1Id, PrdGrpId, PrdId, BalQty, Rate, TotQty", 6);

    // Position at a day: every product of the company's groups with its
    // names, levels and balance, into StkPos.
    std::unique_ptr<raw::Stmt> posProducts = mst.prepare(
        "SELECT p.PrdId, p.PrdCode, p.PrdName, g.PrdGrpName, n.PrdGrpMnName, p.PrdMinLevel, p.PrdMaxLevel, u.UnitSName FROM PrdMst p "
        "JOIN PrdGrpMst g ON g.PrdGrpId = p.PrdGrpId LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId "
        "LEFT JOIN UnitMst u ON u.UnitId = p.PrdUnit1Id WHERE p.NewId = ? AND g.NewId = ?");
    std::unique_ptr<raw::Stmt> balances = year.prepare(balanceSql());
    std::unique_ptr<raw::Stmt> posDelete = work.prepare("DELETE FROM StkPos WHERE StkPosId = ?");
    std::unique_ptr<raw::BatchRows> posInsert = std::make_unique<raw::BatchRows>(
        work, "StkPos", "StkPosId, PrdId, PrdCode, PrdName, PrdSubGrp, PrdMnGrp, BalStk, MinLevel, MaxLevel, Dificit, OverStk, DocId, "
                        "MdlId, Unit", 14);

    // Date-wise: each product's opening stock, the month rows before the
    // period's month and the day rows from that month's first day, by key.
    std::unique_ptr<raw::Stmt> opening = year.prepare(
        "SELECT coalesce((SELECT sum(Qty) FROM OpStk WHERE PrdId = ?1 AND NewId = ?2 AND OldId = ?3), 0) + "
        "coalesce((SELECT sum(Qty) FROM StkMonth WHERE PrdId = ?1 AND NewId = ?2 AND OldId = ?3 AND Month >= ?4 AND Month < ?5 "
        "AND Lines <> 0), 0)");
    std::unique_ptr<raw::Stmt> days = year.prepare("SELECT DocDate, DocId, Qty FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? "
                                                   "AND DocDate >= ? AND DocDate < ? AND Lines <> 0");
    std::unique_ptr<raw::Stmt> dayDelete = work.prepare("DELETE FROM StkMntDtPrd WHERE STDID = ?");
    std::unique_ptr<raw::BatchRows> dayInsert =
        std::make_unique<raw::BatchRows>(work, "StkMntDtPrd", "STDID, PrdId, PrdName, DocDate, OpQty, RctQty, IsuQty, ClStk", 8);
    // Per kind: its weight in the balance, and 1 in the receipt or issue class.
    std::vector<int> balanceW, recW, isuW;

    Yardstick()
    {
        auto mark = [](std::vector<int>& w, const KindList& kinds, int v) {
            for (int k : kinds) {
                if (k >= int(w.size()))
                    w.resize(k + 1, 0);
                w[k] = v;
            }
        };
        balanceW.assign(512, 0);
        recW = isuW = balanceW;
        mark(balanceW, StockKinds::BalanceOneWay().receipts, 1);
        mark(balanceW, StockKinds::BalanceOneWay().issues, -1);
        mark(recW, StockKinds::MovementClass(QStringLiteral("REC")), 1);
        mark(isuW, StockKinds::MovementClass(QStringLiteral("ISS")), 1);
    }

    int valuation(const QDate& asOn, qint32 run)
    {
        std::unordered_map<long long, std::pair<double, double>> fig;
        const BalanceValues b(asOn);
        const QByteArray next = iso(asOn.addDays(1));
        int i = b.bind(*valFigures, 1);
        valFigures->bind(i, G.intNewId).bind(i + 1, G.intOldId).bind(i + 2, std::string_view(next));
        valFigures->bind(i + 3, G.intNewId).bind(i + 4, G.intOldId);
        valFigures->bind(i + 5, G.intNewId).bind(i + 6, G.intOldId).bind(i + 7, std::string_view(next));
        while (valFigures->step())
            fig[valFigures->i64(0)] = {valFigures->real(1), valFigures->real(2)};
        valFigures->reset();
        work.exec("BEGIN IMMEDIATE");
        valDelete->bind(1, run).run();
        int rows = 0;
        valProducts->bind(1, G.intNewId);
        while (valProducts->step()) {
            const long long prd = valProducts->i64(0);
            const auto f = fig.find(prd);
            valInsert->bind(1, run).bind(2, valProducts->i64(1)).bind(3, prd);
            valInsert->bind(4, f == fig.end() ? 0.0 : f->second.first).bind(5, f == fig.end() ? 0.0 : f->second.second);
            valInsert->bind(6, 0.0).run();
            ++rows;
        }
        valProducts->reset();
        valInsert->flush();
        work.exec("COMMIT");
        return rows;
    }

    int position(const QDate& asOn, qint32 run)
    {
        std::unordered_map<long long, double> bal;
        const BalanceValues b(asOn);
        b.bind(*balances, 1);
        while (balances->step())
            bal[balances->i64(0)] = balances->real(1);
        balances->reset();
        work.exec("BEGIN IMMEDIATE");
        posDelete->bind(1, run).run();
        int rows = 0;
        posProducts->bind(1, G.intNewId).bind(2, G.intNewId);
        while (posProducts->step()) {
            const long long prd = posProducts->i64(0);
            const auto f = bal.find(prd);
            const double q = f == bal.end() ? 0.0 : f->second, lo = posProducts->real(5), hi = posProducts->real(6);
            const std::string code = raw::upperTrim(posProducts->text(1), false), name = raw::upperTrim(posProducts->text(2)),
                              grp = raw::upperTrim(posProducts->text(3)), mn = raw::upperTrim(posProducts->text(4));
            posInsert->bind(1, run).bind(2, prd).bind(3, std::string_view(code)).bind(4, std::string_view(name)).bind(5, std::string_view(grp));
            posInsert->bind(6, std::string_view(mn)).bind(7, q).bind(8, lo).bind(9, hi).bind(10, q < lo ? lo - q : 0.0);
            posInsert->bind(11, q >= lo && q > hi ? q - hi : 0.0).bind(12, 0).bind(13, 0).bindCopy(14, posProducts->text(7));
            posInsert->run();
            ++rows;
        }
        posProducts->reset();
        posInsert->flush();
        work.exec("COMMIT");
        return rows;
    }

    int dateWise(const QList<QPair<qint64, QString>>& prds, const QDate& from, const QDate& to, qint32 run)
    {
        const QDate monthStart(from.year(), from.month(), 1);
        const QByteArray yearMonth = monthOf(G.dtFrDt), fromMonth = monthOf(monthStart), dayStart = iso(monthStart),
                         first = iso(from), upTo = iso(to.addDays(1));
        work.exec("BEGIN IMMEDIATE");
        dayDelete->bind(1, run).run();
        int rows = 0;
        for (const auto& [prd, name] : prds) {
            const QByteArray nameText = name.toUtf8();
            opening->bind(1, prd).bind(2, G.intNewId).bind(3, G.intOldId).bind(4, std::string_view(yearMonth));
            opening->bind(5, std::string_view(fromMonth));
            opening->step();
            double op = opening->real(0);
            opening->reset();
            // The days in date order (the summary's key), each day's receipts and issues summed.
            struct Day {
                std::string day;
                double move = 0, rct = 0, isu = 0;
            };
            std::vector<Day> list;
            days->bind(1, prd).bind(2, G.intNewId).bind(3, G.intOldId).bind(4, std::string_view(dayStart)).bind(5, std::string_view(upTo));
            while (days->step()) {
                const std::string_view day = days->text(0).substr(0, 10);
                const long long kind = days->i64(1);
                const double qty = days->real(2);
                const int w = kind >= 0 && kind < (long long)balanceW.size() ? balanceW[kind] : 0;
                if (day < std::string_view(first)) {
                    op += qty * w;
                    continue;
                }
                if (list.empty() || list.back().day != day)
                    list.push_back({std::string(day)});
                Day& d = list.back();
                d.move += qty * w;
                if (kind >= 0 && kind < (long long)recW.size()) {
                    d.rct += recW[kind] ? qty : 0.0;
                    d.isu += isuW[kind] ? qty : 0.0;
                }
            }
            days->reset();
            double rct = 0, isu = 0;
            for (const Day& d : list) {
                rct += d.rct;
                isu += d.isu;
            }
            auto add = [&](std::string_view day, double o, double r, double i) {
                dayInsert->bind(1, run).bind(2, prd).bind(3, std::string_view(nameText)).bind(4, day).bind(5, o).bind(6, r);
                dayInsert->bind(7, i).bind(8, o + r - i);
                dayInsert->run();
                ++rows;
            };
            if (rct == 0 && isu == 0 && op != 0)
                add(std::string_view(first), op, 0, 0);
            for (const Day& d : list) {
                if (d.rct != 0 || d.isu != 0)
                    add(d.day, op, d.rct, d.isu);
                op += d.move;
            }
        }
        dayInsert->flush();
        work.exec("COMMIT");
        return rows;
    }
};

// Five rounds of wall-clock and processor time: the median and the slowest.
struct Timing {
    QList<double> wall, cpu;
    static double median(QList<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.isEmpty() ? 0 : v.at(v.size() / 2);
    }
    static double slowest(const QList<double>& v) { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }
};
void timeIt(Timing& t, const std::function<void()>& f)
{
    QElapsedTimer w;
    w.start();
    const std::clock_t c = std::clock();
    f();
    t.cpu << double(std::clock() - c) / CLOCKS_PER_SEC;
    t.wall << w.nsecsElapsed() / 1e9;
}

// The machine's load average over the last minute.
QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

void report(const char* what, int rows, const Timing& run, const Timing* hand)
{
    const double r = Timing::median(run.wall);
    if (!hand) {
        printf("%s (%d rows): run median %.3f s (slowest %.3f); load %s\n", what, rows, r, Timing::slowest(run.wall), qPrintable(load()));
        return;
    }
    const double h = Timing::median(hand->wall);
    printf("%s (%d rows): run %.3f s, yardstick %.3f s, ratio %.2f (slowest %.3f / %.3f; processor %.3f / %.3f s, ratio %.2f); load %s\n",
           what, rows, r, h, r / h, Timing::slowest(run.wall), Timing::slowest(hand->wall), Timing::median(run.cpu),
           Timing::median(hand->cpu), Timing::median(run.cpu) / Timing::median(hand->cpu), qPrintable(load()));
}

int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    QElapsedTimer build;
    build.start();
    fprintf(stderr, "building the demo (%d documents) ...\n", scale);
    const admin::DemoResult demo = BenchDemo(dir.path(), o, server);
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, build.elapsed() / 1000.0);
    fflush(stdout);

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);
    const StkMntConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};
    const QDate yearEnd = G.dtToDt;
    // The yardsticks run on files only.
    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    constexpr qint32 kYard = 1000;   // the yardstick's run ids
    auto same = [&](const char* what, const QString& table, const QString& runCol, const QString& key, const QStringList& cols) {
        if (!yard)
            return true;
        int rows = 0;
        const int n = RunsDiffer(table, runCol, key, cols, 1, kYard, &rows);
        if (n != 0 || rows == 0) {
            fprintf(stderr, "%s: %d of %d rows of the run and the yardstick differ\n", what, n, rows);
            return false;
        }
        return true;
    };

    // Valuation of every product at the year end.
    StkValOptions v;
    v.to = yearEnd;
    v.newId = G.intNewId;
    v.oldId = G.intOldId;
    v.yearStart = G.dtFrDt;
    int rows = FillTempTbl1(v, 1, cn);
    if (yard)
        yard->valuation(yearEnd, kYard);
    if (!same("valuation", QStringLiteral("TempTbl1"), QStringLiteral("TempTbl1Id"), QStringLiteral("y.PrdId = x.PrdId"),
              {QStringLiteral("PrdGrpId"), QStringLiteral("BalQty"), QStringLiteral("Rate"), QStringLiteral("TotQty")}))
        return 1;
    Timing run, hand;
    for (int round = 0; round < 5; ++round) {
        timeIt(run, [&] { FillTempTbl1(v, 2 + round, cn); });
        if (yard)
            timeIt(hand, [&] { yard->valuation(yearEnd, kYard + 1 + round); });
    }
    report("valuation at the year end", rows, run, yard ? &hand : nullptr);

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
        s.asOn = asOn;
        rows = FillStkPos(s, 1, cn);
        {
            // Once, the posting lines themselves.
            const QHash<qint64, Figures> raw = rawBalances(asOn);
            auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, BalStk FROM StkPos WHERE StkPosId = 1"));
            while (r.next()) {
                const qint64 prd = r.value(0).toLongLong();
                if (std::abs(r.value(1).toDouble() - raw.value(prd).bal) > 1e-6 * std::max(1.0, std::abs(raw.value(prd).bal))) {
                    fprintf(stderr, "position on %s, product %lld: run %g, postings %g\n", qPrintable(asOn.toString(Qt::ISODate)), prd,
                            r.value(1).toDouble(), raw.value(prd).bal);
                    return 1;
                }
            }
        }
        if (yard)
            yard->position(asOn, kYard);
        if (!same("position", QStringLiteral("StkPos"), QStringLiteral("StkPosId"), QStringLiteral("y.PrdId = x.PrdId"),
                  {QStringLiteral("PrdCode"), QStringLiteral("PrdName"), QStringLiteral("PrdSubGrp"), QStringLiteral("PrdMnGrp"),
                   QStringLiteral("BalStk"), QStringLiteral("MinLevel"), QStringLiteral("MaxLevel"), QStringLiteral("Dificit"),
                   QStringLiteral("OverStk"), QStringLiteral("Unit")}))
            return 1;
        run = hand = Timing();
        for (int round = 0; round < 5; ++round) {
            timeIt(run, [&] { FillStkPos(s, 2 + round, cn); });
            if (yard)
                timeIt(hand, [&] { yard->position(asOn, kYard + 1 + round); });
        }
        report(asOn == yearEnd ? "stock position at the year end" : "stock position in the middle of a month", rows, run,
               yard ? &hand : nullptr);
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
    {
        auto b = G.cnYear->query(QStringLiteral("SELECT PrdId FROM StkSum WHERE NewId = ? AND OldId = ? GROUP BY PrdId "
                                                "ORDER BY count(*) DESC, PrdId LIMIT 1"),
                                 {G.intNewId, G.intOldId});
        if (b.next()) {
            auto n = G.cnMst->query(QStringLiteral("SELECT PrdName FROM PrdMst WHERE PrdId = ?"), {b.value(0)});
            busiest.append({b.value(0).toLongLong(), n.next() ? n.value(0).toString() : QString()});
        }
    }
    struct Shape {
        const char* what;
        QList<QPair<qint64, QString>> products;
        QDate from;
    };
    for (const Shape& sh : {Shape{"date-wise movement of 100 products over the year", d.products, G.dtFrDt},
                            Shape{"date-wise movement of 100 products from the middle of the tenth month", d.products,
                                  G.dtFrDt.addMonths(9).addDays(14)},
                            Shape{"date-wise movement of the busiest product over the year", busiest, G.dtFrDt}}) {
        d.products = sh.products;
        d.from = sh.from;
        d.to = yearEnd;
        rows = FillStkMntDtPrd(d, 1, cn);
        if (yard)
            yard->dateWise(d.products, d.from, d.to, kYard);
        if (!same(sh.what, QStringLiteral("StkMntDtPrd"), QStringLiteral("STDID"),
                  QStringLiteral("y.PrdId = x.PrdId AND y.DocDate = x.DocDate"),
                  {QStringLiteral("PrdName"), QStringLiteral("OpQty"), QStringLiteral("RctQty"), QStringLiteral("IsuQty"),
                   QStringLiteral("ClStk")}))
            return 1;
        run = hand = Timing();
        for (int round = 0; round < 5; ++round) {
            timeIt(run, [&] { FillStkMntDtPrd(d, 2 + round, cn); });
            if (yard)
                timeIt(hand, [&] { yard->dateWise(d.products, d.from, d.to, kYard + 1 + round); });
        }
        report(sh.what, rows, run, yard ? &hand : nullptr);
    }
    fflush(stdout);
    yard.reset();
    ResetContext();
    G.strAppPath.clear();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunOnBackEnds(argc, argv, runOn);
}

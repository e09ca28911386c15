// The stock valuation of every product and the stock position at the year
// end and in the middle of a month, and the date-wise movement of 100
// products over the year, each against one hand-written query over the same
// tables the run reads (the opening stock and the stock summary's month and
// day rows; the valuation's rates from the purchase lines) that gives the
// same figures. Both must agree for every row before they are timed; five
// rounds of each, run and query in turn, the median and the slowest printed.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// usage: bench_stkval [SCALE [files|server]]   (default kMillionLineScale, 58 000 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_stkval [SCALE]
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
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

namespace {

QString ids(const KindList& kinds)
{
    QStringList out;
    for (int k : kinds)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}

// The balance of every product at the end of a day, written out by hand over
// the tables the run reads: the opening stock, the stock summary's month rows
// of the whole months and its day rows of the month that the day cuts
// (reached through that month's rows, as a reader of the summary would).
// Parameters: balanceParams(asOn).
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

// The year starts on the first of a month in the demo.
QVariantList balanceParams(const QDate& asOn)
{
    const QDate next = asOn.addDays(1), cut(next.year(), next.month(), 1);
    const QString month = cut.toString(QStringLiteral("yyyy-MM"));
    return {G.intNewId, G.intOldId, G.intNewId, G.intOldId, G.dtFrDt.toString(QStringLiteral("yyyy-MM")), month,
            G.intNewId, G.intOldId, month, G.intNewId, G.intOldId, cut.toString(Qt::ISODate), next.toString(Qt::ISODate)};
}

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

// Valuation: the balance and the rate chain (last purchase line, opening
// rate, last line of kind 147) of every product in one statement.
QHash<qint64, Figures> handValuation(const QDate& asOn)
{
    const QString next = asOn.addDays(1).toString(Qt::ISODate);
    const QString sql =
        QStringLiteral("SELECT b.PrdId, b.Bal, coalesce(nullif(p.Rate, 0), nullif(o.Rate, 0), k.Rate, 0) FROM (%1) AS b"
                       " LEFT JOIN (SELECT PrdId, Rate FROM (SELECT SPDet.PrdId, SPDet.Rate, ROW_NUMBER() OVER (PARTITION BY SPDet.PrdId"
                       "  ORDER BY SP.DocDate DESC, SP.SPId DESC, SPDet.SPDetId DESC) AS Rn FROM SP JOIN SPDet ON SPDet.SPId = SP.SPId"
                       "  WHERE SP.NewId = ? AND SP.OldId = ? AND SP.DocDate < ? AND SP.DocId IN (%2)) AS x WHERE Rn = 1) AS p ON p.PrdId = b.PrdId"
                       " LEFT JOIN (SELECT PrdId, Rate FROM OpStk WHERE OpStkId IN (SELECT min(OpStkId) FROM OpStk"
                       "  WHERE DocId IN (84, 85, 98, 99) AND NewId = ? AND OldId = ? GROUP BY PrdId)) AS o ON o.PrdId = b.PrdId"
                       " LEFT JOIN (SELECT PrdId, Rate FROM (SELECT SPDet.PrdId, SPDet.Rate, ROW_NUMBER() OVER (PARTITION BY SPDet.PrdId"
                       "  ORDER BY SP.DocDate DESC, SP.SPId DESC, SPDet.SPDetId DESC) AS Rn FROM SP JOIN SPDet ON SPDet.SPId = SP.SPId"
                       "  WHERE SP.NewId = ? AND SP.OldId = ? AND SP.DocDate < ? AND SP.DocId = 147) AS z WHERE Rn = 1) AS k ON k.PrdId = b.PrdId")
            .arg(balanceSql(), QString::fromLatin1(valrates::kPurchase20));
    const QVariantList p = balanceParams(asOn) + QVariantList{G.intNewId, G.intOldId, next, G.intNewId, G.intOldId,
                                                              G.intNewId, G.intOldId, next};
    QHash<qint64, Figures> out;
    auto rs = G.cnYear->query(sql, p);
    while (rs.next())
        out.insert(rs.value(0).toLongLong(), {rs.value(1).toDouble(), rs.value(2).toDouble()});
    return out;
}

QHash<qint64, Figures> handBalances(const QDate& asOn)
{
    QHash<qint64, Figures> out;
    auto rs = G.cnYear->query(balanceSql(), balanceParams(asOn));
    while (rs.next())
        out.insert(rs.value(0).toLongLong(), {rs.value(1).toDouble(), 0});
    return out;
}

// Date-wise: per product and moving day the opening (the balance before the
// period and the balance's movement of the earlier days), receipts and issues.
struct Day {
    double op = 0, rct = 0, isu = 0;
};
QHash<QString, Day> handDays(const QList<qint64>& prds, const QDate& from, const QDate& to)
{
    QStringList marks;
    for (int i = 0; i < prds.size(); ++i)
        marks << QStringLiteral("?");
    const QString in = marks.join(QLatin1Char(','));
    const QString bal = QStringLiteral("CASE WHEN DocId IN (%1) THEN Qty WHEN DocId IN (%2) THEN -Qty ELSE 0 END")
                            .arg(ids(StockKinds::BalanceOneWay().receipts), ids(StockKinds::BalanceOneWay().issues));
    const QString sql =
        QStringLiteral("SELECT PrdId, Day, coalesce((SELECT sum(Qty) FROM OpStk o WHERE o.PrdId = d.PrdId AND o.NewId = ? AND o.OldId = ?), 0)"
                       " + coalesce(sum(Move) OVER (PARTITION BY PrdId ORDER BY Day ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0), Rct, Isu"
                       " FROM (SELECT PrdId, substr(DocDate, 1, 10) AS Day, sum(%1) AS Move,"
                       "  sum(CASE WHEN DocDate >= ? AND DocId IN (%2) THEN Qty ELSE 0 END) AS Rct,"
                       "  sum(CASE WHEN DocDate >= ? AND DocId IN (%3) THEN Qty ELSE 0 END) AS Isu"
                       "  FROM StkSum WHERE DocDate >= ? AND DocDate < ?"
                       "  AND NewId = ? AND OldId = ? AND PrdId IN (%4) GROUP BY PrdId, substr(DocDate, 1, 10)) AS d")
            .arg(bal, ids(StockKinds::MovementClass(QStringLiteral("REC"))), ids(StockKinds::MovementClass(QStringLiteral("ISS"))), in);
    QVariantList p{G.intNewId, G.intOldId, from.toString(Qt::ISODate), from.toString(Qt::ISODate), G.dtFrDt.toString(Qt::ISODate),
                   to.addDays(1).toString(Qt::ISODate), G.intNewId, G.intOldId};
    for (qint64 id : prds)
        p << id;
    QHash<QString, Day> out;
    auto rs = G.cnYear->query(sql, p);
    while (rs.next()) {
        const double rct = rs.value(3).toDouble(), isu = rs.value(4).toDouble();
        if (rct != 0 || isu != 0)
            out.insert(rs.value(0).toString() + QLatin1Char('|') + rs.value(1).toString(), {rs.value(2).toDouble(), rct, isu});
    }
    return out;
}

bool near(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); }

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

void report(const char* what, int rows, const Timing& run, const Timing& hand)
{
    const double r = Timing::median(run.wall), h = Timing::median(hand.wall);
    printf("%s (%d rows): run median %.3f s (slowest %.3f); one hand-written query median %.3f s (slowest %.3f); ratio %.2f "
           "(processor time %.3f / %.3f, ratio %.2f); load %s\n",
           what, rows, r, Timing::slowest(run.wall), h, Timing::slowest(hand.wall), r / h, Timing::median(run.cpu),
           Timing::median(hand.cpu), Timing::median(run.cpu) / Timing::median(hand.cpu), qPrintable(load()));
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

    // Valuation of every product at the year end.
    StkValOptions v;
    v.to = yearEnd;
    v.newId = G.intNewId;
    v.oldId = G.intOldId;
    v.yearStart = G.dtFrDt;
    int rows = FillTempTbl1(v, 1, cn);
    {
        const QHash<qint64, Figures> hand = handValuation(yearEnd);
        auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, BalQty, Rate FROM TempTbl1 WHERE TempTbl1Id = 1"));
        while (r.next()) {
            const Figures h = hand.value(r.value(0).toLongLong());
            if (!near(r.value(1).toDouble(), h.bal) || !near(r.value(2).toDouble(), h.rate)) {
                fprintf(stderr, "valuation, product %lld: run %g at %g, hand-written %g at %g\n", r.value(0).toLongLong(),
                        r.value(1).toDouble(), r.value(2).toDouble(), h.bal, h.rate);
                return 1;
            }
        }
    }
    Timing run, hand;
    for (int round = 0; round < 5; ++round) {
        timeIt(run, [&] { FillTempTbl1(v, 2 + round, cn); });
        timeIt(hand, [&] { handValuation(yearEnd); });
    }
    report("valuation at the year end", rows, run, hand);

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
            // The summary's query and, once, the posting lines themselves.
            const QHash<qint64, Figures> h = handBalances(asOn), raw = rawBalances(asOn);
            auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, BalStk FROM StkPos WHERE StkPosId = 1"));
            int compared = 0;
            while (r.next()) {
                const qint64 prd = r.value(0).toLongLong();
                if (!near(r.value(1).toDouble(), h.value(prd).bal) || !near(r.value(1).toDouble(), raw.value(prd).bal)) {
                    fprintf(stderr, "position on %s, product %lld: run %g, summary query %g, postings %g\n",
                            qPrintable(asOn.toString(Qt::ISODate)), prd, r.value(1).toDouble(), h.value(prd).bal, raw.value(prd).bal);
                    return 1;
                }
                ++compared;
            }
            if (compared == 0) {
                fprintf(stderr, "position on %s: no rows\n", qPrintable(asOn.toString(Qt::ISODate)));
                return 1;
            }
        }
        run = hand = Timing();
        for (int round = 0; round < 5; ++round) {
            timeIt(run, [&] { FillStkPos(s, 2 + round, cn); });
            timeIt(hand, [&] { handBalances(asOn); });
        }
        report(asOn == yearEnd ? "stock position at the year end" : "stock position in the middle of a month", rows, run, hand);
    }

    // Date-wise movement of 100 products over the year.
    StkDtPrdOptions d;
    d.from = G.dtFrDt;
    d.to = yearEnd;
    d.newId = G.intNewId;
    d.oldId = G.intOldId;
    d.yearStart = G.dtFrDt;
    QList<qint64> prds;
    auto pr = G.cnMst->query(QStringLiteral("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ? ORDER BY PrdName LIMIT 100"), {G.intNewId});
    while (pr.next()) {
        d.products.append({pr.lng(QStringLiteral("PrdId")), pr.str(QStringLiteral("PrdName"))});
        prds << pr.lng(QStringLiteral("PrdId"));
    }
    rows = FillStkMntDtPrd(d, 1, cn);
    {
        const QHash<QString, Day> h = handDays(prds, d.from, d.to);
        int moving = 0;
        auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, DocDate, OpQty, RctQty, IsuQty FROM StkMntDtPrd WHERE STDID = 1"));
        while (r.next()) {
            const QString key = r.value(0).toString() + QLatin1Char('|') + r.value(1).toString();
            if (!h.contains(key))
                continue;   // a product without movement: its start-date row
            ++moving;
            const Day x = h.value(key);
            if (!near(r.value(2).toDouble(), x.op) || !near(r.value(3).toDouble(), x.rct) || !near(r.value(4).toDouble(), x.isu)) {
                fprintf(stderr, "date-wise, %s differs\n", qPrintable(key));
                return 1;
            }
        }
        if (moving != h.size()) {
            fprintf(stderr, "date-wise: %d moving days in the run, %d by hand\n", moving, int(h.size()));
            return 1;
        }
    }
    run = hand = Timing();
    for (int round = 0; round < 5; ++round) {
        timeIt(run, [&] { FillStkMntDtPrd(d, 2 + round, cn); });
        timeIt(hand, [&] { handDays(prds, d.from, d.to); });
    }
    report("date-wise movement of 100 products over the year", rows, run, hand);
    fflush(stdout);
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

// The stock ledger run (FillStkLdgr) of every product of the demo for its
// whole year, against one hand-written ordered query over the same year file
// that gives the same rows: every posting line with its running balance
// (opening stock plus the lines so far, by the kinds' DocIdDef directions),
// product by product in date order. Both must agree on every product's
// count of rows and last balance; the best of three rounds of each counts.
// The run includes reading the masters and writing its rows. Then the
// ledger of one product against its bare work: its lines of the year in
// date order with the running balance, through the product's index.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// usage: bench_stkldg [SCALE [files|server]]   (default kMillionLineScale, 58 000 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_stkldg [SCALE]
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "platform/ui/MsgBox.h"
#include "reports/StkLdgRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

struct Tail {
    int rows = 0;
    double balance = 0;
};

// The kinds of a direction; `product`: as the one-product ledger takes them
// (without ERP types 2 and 3).
QString kindsOf(const QString& direction, bool product = false)
{
    QStringList out;
    auto rs = G.cnDatSet->query(QStringLiteral("SELECT DISTINCT DocId FROM DocIdDef WHERE upper(trim(DocStkType)) = ?%1 ORDER BY DocId")
                                    .arg(product ? QStringLiteral(" AND ERPDocType NOT IN ('2','3')") : QString()),
                                {direction});
    while (rs.next())
        out << QString::number(rs.value(0).toLongLong());
    return out.isEmpty() ? QStringLiteral("-1") : out.join(QLatin1Char(','));
}

// Every line of the year with its running balance, product by product in
// date order; each row read whole, as a reader of the rows would.
QHash<qint64, Tail> handWritten(const QDate& from, const QDate& to)
{
    static QString sql;
    if (sql.isEmpty())
        sql = QStringLiteral(
                  "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, SF2.UnitId, "
                  "SF1.SF1Id, coalesce(op.Qty, 0) + sum(CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty WHEN SF1.DocId IN (%2) "
                  "THEN -SF2.Qty ELSE 0 END) OVER (PARTITION BY SF2.PrdId ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id) AS Bal "
                  "FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id "
                  "LEFT JOIN (SELECT PrdId, sum(Qty) AS Qty FROM OpStk WHERE NewId = ? AND OldId = ? GROUP BY PrdId) op "
                  "ON op.PrdId = SF2.PrdId "
                  "WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? AND SF1.DocId <> 147 "
                  "ORDER BY SF2.PrdId, SF1.DocDate, SF1.SF1Id, SF2.SF2Id")
                  .arg(kindsOf(QStringLiteral("IN")), kindsOf(QStringLiteral("OUT")));
    QHash<qint64, Tail> out;
    auto rs = G.cnYear->query(sql, {G.intNewId, G.intOldId, from.toString(Qt::ISODate), to.addDays(1).toString(Qt::ISODate),
                                    G.intNewId, G.intOldId});
    volatile double sink = 0;
    while (rs.next()) {
        for (int c = 1; c < 10; ++c)
            sink = sink + rs.value(c).toString().size();
        Tail& t = out[rs.value(0).toLongLong()];
        ++t.rows;
        t.balance = rs.value(10).toDouble();
    }
    return out;
}

// One product's lines of the period with their running balance, through the
// product's index, as its ledger reads them: the bare work of its ledger.
Tail handOneProduct(qint64 prd, const QDate& from, const QDate& to)
{
    static QString sql;
    if (sql.isEmpty())
        sql = QStringLiteral(
                  "SELECT SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, SF2.UnitId, SF1.SF1Id, "
                  "(SELECT coalesce(sum(Qty), 0) FROM OpStk WHERE PrdId = SF2.PrdId AND NewId = ? AND OldId = ?) + "
                  "sum(CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty WHEN SF1.DocId IN (%2) THEN -SF2.Qty ELSE 0 END) "
                  "OVER (ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id) AS Bal "
                  "FROM SF2 CROSS JOIN SF1 WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id "
                  "AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? AND SF1.DocId <> 147 "
                  "ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id")
                  .arg(kindsOf(QStringLiteral("IN"), true), kindsOf(QStringLiteral("OUT"), true));
    Tail t;
    auto rs = G.cnYear->query(sql, {G.intNewId, G.intOldId, prd, from.toString(Qt::ISODate), to.addDays(1).toString(Qt::ISODate),
                                    G.intNewId, G.intOldId});
    volatile double sink = 0;
    while (rs.next()) {
        for (int c = 0; c < 9; ++c)
            sink = sink + rs.value(c).toString().size();
        ++t.rows;
        t.balance = rs.value(9).toDouble();
    }
    return t;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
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
    const admin::DemoResult demo = BenchDemo(dir.path(), o, server);
    const double buildSeconds = build.elapsed() / 1000.0;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // Every product in the tree's order: main group, group, product, by name.
    StkLdgOptions opt;
    opt.form = LedgerForm::Tree;
    opt.from = G.dtFrDt;
    opt.to = G.dtToDt;
    opt.newId = G.intNewId;
    opt.oldId = G.intOldId;
    opt.yearStart = G.dtFrDt;
    auto rs = G.cnMst->query(QStringLiteral("SELECT PrdMst.PrdId FROM PrdMst JOIN PrdGrpMst ON PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
                                            "JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId WHERE PrdMst.NewId = ? "
                                            "ORDER BY PrdGrpMn.PrdGrpMnName, PrdGrpMst.PrdGrpName, PrdMst.PrdName"),
                             {G.intNewId});
    while (rs.next())
        opt.products << rs.value(0).toLongLong();
    const StkLdgConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};

    // Both give every product's rows and last balance alike.
    int rows = FillStkLdgr(opt, 1, cn);
    {
        const QHash<qint64, Tail> hand = handWritten(opt.from, opt.to);
        QHash<qint64, Tail> run;
        auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, DocType, ClStk FROM StkLdgr WHERE SLId = 1 ORDER BY TempId"));
        while (r.next()) {
            Tail& t = run[r.value(0).toLongLong()];
            if (r.value(1).toString() == QLatin1String("OPST"))
                continue;
            ++t.rows;
            if (!r.value(2).isNull())
                t.balance = r.value(2).toDouble();
        }
        if (run.size() < hand.size()) {
            fprintf(stderr, "run has %lld products with lines, the query %lld\n", qint64(run.size()), qint64(hand.size()));
            return 1;
        }
        for (auto it = hand.cbegin(); it != hand.cend(); ++it) {
            const Tail a = run.value(it.key());
            if (a.rows != it->rows || std::abs(a.balance - it->balance) > 1e-6) {
                fprintf(stderr, "product %lld: run %d rows to %g, query %d rows to %g\n", it.key(), a.rows, a.balance, it->rows,
                        it->balance);
                return 1;
            }
        }
    }
    double bestRun = 1e18, bestHand = 1e18, cpuRun = 1e18, cpuHand = 1e18;
    for (int round = 0; round < 3; ++round) {
        G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
        QElapsedTimer t;
        t.start();
        std::clock_t c = std::clock();
        rows = FillStkLdgr(opt, 2 + round, cn);
        cpuRun = std::min(cpuRun, double(std::clock() - c) / CLOCKS_PER_SEC);
        bestRun = std::min(bestRun, t.nsecsElapsed() / 1e9);
        t.restart();
        c = std::clock();
        volatile qsizetype n = handWritten(opt.from, opt.to).size();
        (void)n;
        cpuHand = std::min(cpuHand, double(std::clock() - c) / CLOCKS_PER_SEC);
        bestHand = std::min(bestHand, t.nsecsElapsed() / 1e9);
    }
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, buildSeconds);
    printf("ledger run (%d rows written): %.3f s; one hand-written ordered query: %.3f s; ratio %.2f\n", rows, bestRun, bestHand,
           bestRun / bestHand);
    printf("processor time: run %.3f s; query %.3f s; ratio %.2f\n", cpuRun, cpuHand, cpuRun / cpuHand);
    fflush(stdout);

    // The ledger of one product of middling activity against its bare work,
    // run and query in turn.
    StkLdgOptions one = opt;
    one.form = LedgerForm::Product;
    {
        auto r = G.cnYear->query(QStringLiteral("SELECT PrdId FROM (SELECT PrdId, sum(Lines) AS n FROM StkSum WHERE NewId = ? AND OldId = ? "
                                                "GROUP BY PrdId) t ORDER BY n, PrdId"),
                                 {G.intNewId, G.intOldId});
        QList<qint64> byLines;
        while (r.next())
            byLines << r.value(0).toLongLong();
        if (byLines.isEmpty())
            return 1;
        one.products = {byLines.at(byLines.size() / 2)};
    }
    const qint64 prd = one.products.first();
    G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
    int oneRows = FillStkLdgr(one, 1, cn);
    {
        const Tail hand = handOneProduct(prd, one.from, one.to);
        int lines = 0;
        double last = 0;
        auto r = G.cnWork->query(QStringLiteral("SELECT DocType, ClStk FROM StkLdgr WHERE SLId = 1 ORDER BY TempId"));
        while (r.next()) {
            if (r.value(0).toString() == QLatin1String("OPST"))
                continue;
            ++lines;
            if (!r.value(1).isNull())
                last = r.value(1).toDouble();
        }
        if (lines != hand.rows || std::abs(last - hand.balance) > 1e-6) {
            fprintf(stderr, "one product %lld: run %d lines to %g, query %d lines to %g\n", prd, lines, last, hand.rows, hand.balance);
            return 1;
        }
    }
    QList<double> oneRun, oneHand;
    for (int round = 0; round < 21; ++round) {
        G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
        QElapsedTimer t;
        t.start();
        oneRows = FillStkLdgr(one, 2 + round, cn);
        oneRun << t.nsecsElapsed() / 1e6;
        t.restart();
        volatile int n = handOneProduct(prd, one.from, one.to).rows;
        (void)n;
        oneHand << t.nsecsElapsed() / 1e6;
    }
    QFile loadAvg(QStringLiteral("/proc/loadavg"));
    const QString load = loadAvg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadAvg.readAll()).section(QLatin1Char(' '), 0, 0)
                                                           : QStringLiteral("?");
    printf("ledger of one product (%lld, %d rows written): median %.2f ms; its lines by hand: median %.2f ms; ratio %.2f; load %s\n",
           prd, oneRows, median(oneRun), median(oneHand), median(oneRun) / median(oneHand), qPrintable(load));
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

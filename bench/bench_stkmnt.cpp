// The stock movement run (FillStkMnt) for every product of the demo over
// its whole year, against an independent hand-written query over the same
// year file that computes the same opening, receipt, issue and closing
// figures from the posting lines: each header's kind and date weighed once
// (a materialized list of the year's headers), the lines summed by product
// with those weights, the opening stock added. Both must agree for every
// product. Seven rounds of each; the median and the slowest are printed.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// usage: bench_stkmnt [SCALE [files|server]]   (default kMillionLineScale, 58 000 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_stkmnt [SCALE]
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"
#include "reports/StkMntRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>

namespace {

QString ids(const QList<qint64>& kinds)
{
    QStringList out;
    for (qint64 k : kinds)
        out << QString::number(k);
    return out.isEmpty() ? QStringLiteral("-1") : out.join(QLatin1Char(','));
}

QList<qint64> kindsOf(const QString& codes)
{
    QList<qint64> out;
    for (int k : StockKinds::KindsOfTypeCodes(G.cnDatSet, codes))
        out << k;
    return out;
}

struct Row {
    double op = 0, rct = 0, isu = 0, cl = 0;
};

// Opening, receipts and issues of the chosen types, and closing, of every
// product with postings or opening stock, in one statement.
QHash<qint64, Row> handWritten(const QDate& from, const QDate& to)
{
    QList<qint64> rec, iss;
    for (int k : StockKinds::BalanceReceipts())
        rec << k;
    for (int k : StockKinds::BalanceIssues())
        iss << k;
    // Weights of a header: +1/-1 for the balance's receipts and issues before
    // the period (op) and over the year to its end (cl); 1 for the chosen
    // receipt and issue types within the period.
    static const QString sql =
        QStringLiteral("WITH H AS MATERIALIZED ("
                       " SELECT SF1Id,"
                       "  CASE WHEN DocId IN (%1) THEN 1 WHEN DocId IN (%2) THEN -1 ELSE 0 END AS cl,"
                       "  CASE WHEN DocDate >= :f THEN 0 WHEN DocId IN (%1) THEN 1 WHEN DocId IN (%2) THEN -1 ELSE 0 END AS op,"
                       "  CASE WHEN DocDate >= :f AND DocId IN (%3) THEN 1 ELSE 0 END AS rct,"
                       "  CASE WHEN DocDate >= :f AND DocId IN (%4) THEN 1 ELSE 0 END AS isu"
                       " FROM SF1 WHERE DocDate >= :y AND DocDate < :t AND NewId = :n AND OldId = :o)"
                       " SELECT PrdId, sum(op), sum(rct), sum(isu), sum(cl) FROM ("
                       "  SELECT SF2.PrdId AS PrdId, sum(SF2.Qty * H.op) AS op, sum(SF2.Qty * H.rct) AS rct,"
                       "   sum(SF2.Qty * H.isu) AS isu, sum(SF2.Qty * H.cl) AS cl"
                       "  FROM H JOIN SF2 ON SF2.SF1Id = H.SF1Id GROUP BY SF2.PrdId"
                       "  UNION ALL"
                       "  SELECT PrdId, sum(Qty), 0, 0, sum(Qty) FROM OpStk WHERE NewId = :n AND OldId = :o GROUP BY PrdId"
                       " ) t GROUP BY PrdId")
            .arg(ids(rec), ids(iss), ids(kindsOf(DefaultStkInTypes())), ids(kindsOf(DefaultStkOutTypes())));
    // The layer binds by position: the named places are written out in order.
    QString positional = sql;
    QVariantList params;
    const QString f = from.toString(Qt::ISODate);
    static const QRegularExpression re(QStringLiteral(":[fytno]"));
    QRegularExpressionMatchIterator it = re.globalMatch(sql);
    while (it.hasNext()) {
        const QString m = it.next().captured();
        params << (m == QLatin1String(":f")   ? QVariant(f)
                   : m == QLatin1String(":y") ? QVariant(G.dtFrDt.toString(Qt::ISODate))
                   : m == QLatin1String(":t") ? QVariant(to.addDays(1).toString(Qt::ISODate))
                   : m == QLatin1String(":n") ? QVariant(G.intNewId)
                                              : QVariant(G.intOldId));
    }
    positional.replace(re, QStringLiteral("?"));
    QHash<qint64, Row> out;
    auto rs = G.cnYear->query(positional, params);
    while (rs.next())
        out.insert(rs.value(0).toLongLong(),
                   {rs.value(1).toDouble(), rs.value(2).toDouble(), rs.value(3).toDouble(), rs.value(4).toDouble()});
    return out;
}

// The run and the statement on one back end; 1 when they disagree.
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

    StkMntOptions opt;
    opt.from = G.dtFrDt;
    opt.to = G.dtToDt;
    opt.inTypes = DefaultStkInTypes();
    opt.outTypes = DefaultStkOutTypes();
    opt.newId = G.intNewId;
    opt.oldId = G.intOldId;
    opt.yearStart = G.dtFrDt;
    auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpId FROM PrdGrpMst WHERE NewId = ?"), {G.intNewId});
    while (rs.next())
        opt.groupIds << rs.lng(QStringLiteral("PrdGrpId"));
    const StkMntConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};

    // Both give the same figures for every product.
    int rows = FillStkMnt(opt, 1, cn);
    const QHash<qint64, Row> hand = handWritten(opt.from, opt.to);
    {
        auto r = G.cnWork->query(QStringLiteral("SELECT PrdId, OpQty, RctQty, IsuQty, ClStk FROM StkMnt WHERE StkId = 1"));
        int compared = 0;
        while (r.next()) {
            const Row h = hand.value(r.value(0).toLongLong());
            const double a[] = {r.value(1).toDouble(), r.value(2).toDouble(), r.value(3).toDouble(), r.value(4).toDouble()};
            const double b[] = {h.op, h.rct, h.isu, h.cl};
            for (int i = 0; i < 4; ++i)
                if (std::abs(a[i] - b[i]) > 1e-6) {
                    fprintf(stderr, "product %lld, figure %d: run %g, hand-written %g\n", r.value(0).toLongLong(), i, a[i], b[i]);
                    return 1;
                }
            ++compared;
        }
        if (compared != rows)
            return 1;
    }
    // Wall-clock time and the process's processor time (which a busy machine
    // does not stretch), seven rounds each: the median and the slowest.
    QList<double> runT, handT, runCpu, handCpu;
    for (int round = 0; round < 7; ++round) {
        G.cnWork->exec(QStringLiteral("DELETE FROM StkMnt"));
        QElapsedTimer t;
        t.start();
        std::clock_t c = std::clock();
        rows = FillStkMnt(opt, 2 + round, cn);
        runCpu << double(std::clock() - c) / CLOCKS_PER_SEC;
        runT << t.nsecsElapsed() / 1e9;
        t.restart();
        c = std::clock();
        volatile qsizetype n = handWritten(opt.from, opt.to).size();
        (void)n;
        handCpu << double(std::clock() - c) / CLOCKS_PER_SEC;
        handT << t.nsecsElapsed() / 1e9;
    }
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    auto slowest = [](const QList<double>& v) { return *std::max_element(v.begin(), v.end()); };
    WarnIfShort(scale, demo.postingLines);
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, buildSeconds);
    printf("movement run (%d rows written): median %.3f s (slowest %.3f s); independent query: median %.3f s (slowest %.3f s); "
           "ratio of medians %.2f\n",
           rows, median(runT), slowest(runT), median(handT), slowest(handT), median(runT) / median(handT));
    printf("processor time: run median %.3f s; query median %.3f s; ratio %.2f\n", median(runCpu), median(handCpu),
           median(runCpu) / median(handCpu));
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

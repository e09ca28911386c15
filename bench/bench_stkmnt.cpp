// The stock movement run (FillStkMnt) for every product of the demo over
// its whole year, beside two measures:
// - its yardstick on a raw SQLite connection (RawSqlite.h: the C API,
//   statements prepared once) that reads what the run needs (the groups'
//   products with their names and unit, the balances from the opening stock
//   and the summary's month and day rows, the period's sums of the chosen
//   receipt and issue types and of production from the summary's day rows)
//   and writes the same StkMnt rows under a run id of its own; the rows of
//   both are compared before timing, then both are timed in turn and the
//   ratio printed (files);
// - once, an independent statement over the posting lines themselves (each
//   header's kind and date weighed once, the lines summed by product, the
//   opening stock added), which the run's figures must equal.
// Seven rounds; the medians, the slowest and the ratio are printed.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one (the server prints its run alone):
//
// usage: bench_stkmnt [SCALE [files|server]]   (default kMillionLineScale, 28 700 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_stkmnt [SCALE]
#include "BenchBar.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"
#include "reports/StkMntRun.h"
#include "reports/rptStkMntTree.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// The movement run written by hand on a raw connection.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, work{G.strWorkDb, true, raw::Sync::WorkFile};
    std::unique_ptr<raw::Stmt> products = mst.prepare(
        "SELECT p.PrdId, p.PrdName, p.PrdCode, g.PrdGrpName, n.PrdGrpMnName, u.UnitSName FROM PrdMst p "
        "JOIN PrdGrpMst g ON g.PrdGrpId = p.PrdGrpId LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId "
        "LEFT JOIN UnitMst u ON u.UnitId = p.PrdUnit1Id WHERE p.NewId = ? AND g.NewId = ?");
    // Opening (before the period) and closing balances from the opening stock and the month rows.
    std::unique_ptr<raw::Stmt> balances = year.prepare(
        "SELECT PrdId, sum(op), sum(cl) FROM (SELECT PrdId, Qty AS op, Qty AS cl FROM OpStk WHERE NewId = ?1 AND OldId = ?2 "
        "UNION ALL SELECT PrdId, CASE WHEN Month < ?3 THEN Qty ELSE 0 END, Qty FROM StkMonth WHERE NewId = ?1 AND OldId = ?2 "
        "AND Month >= ?4 AND Month < ?5 AND Lines <> 0) t GROUP BY PrdId");
    std::unique_ptr<raw::Stmt> sums;
    std::unique_ptr<raw::Stmt> remove = work.prepare("DELETE FROM StkMnt WHERE StkId = ?");
    // The rows go many to a statement, as the program's writers send them.
    std::unique_ptr<raw::BatchRows> insert = std::make_unique<raw::BatchRows>(
        work, "StkMnt",
        "StkId, PrdId, PrdName, PrdCode, PrdSubGrp, PrdMnGrp, Location, OpQty, PrdnQty, RctQty, IsuQty, ClStk, Rate, DocId, MdlId, Unit, "
        "SalQty, SalRate, ExcQty, ShrtQty",
        20);

    // Per kind: 1 a chosen receipt type, 2 a chosen issue type, 4 production (added).
    std::vector<int> kindBits = std::vector<int>(512, 0);

    Yardstick()
    {
        for (qint64 k : kindsOf(DefaultStkInTypes()))
            if (k >= 0 && k < 512)
                kindBits[k] |= 1;
        for (qint64 k : kindsOf(DefaultStkOutTypes()))
            if (k >= 0 && k < 512)
                kindBits[k] |= 2;
        for (int k : StockKinds::DocTypeClass(QStringLiteral("PDN")))
            if (k >= 0 && k < 512)
                kindBits[k] |= 4;
        // The period's day rows in key order (by product): summed here by kind.
        sums = year.prepare("SELECT PrdId, DocId, Qty FROM StkSum WHERE NewId = ? AND OldId = ? AND DocDate >= ? AND DocDate < ? "
                            "AND Lines <> 0");
    }

    // A period of whole months from the year's first day (as the benchmark asks).
    int movement(const QDate& from, const QDate& to, qint32 run)
    {
        struct F {
            double op = 0, cl = 0, rct = 0, isu = 0, pdn = 0;
        };
        std::unordered_map<long long, F> fig;
        const QByteArray fromMonth = from.toString(QStringLiteral("yyyy-MM")).toLatin1(),
                         yearMonth = G.dtFrDt.toString(QStringLiteral("yyyy-MM")).toLatin1(),
                         endMonth = to.addDays(1).toString(QStringLiteral("yyyy-MM")).toLatin1(),
                         f = from.toString(Qt::ISODate).toLatin1(), t = to.addDays(1).toString(Qt::ISODate).toLatin1();
        balances->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(fromMonth)).bind(4, std::string_view(yearMonth));
        balances->bind(5, std::string_view(endMonth));
        while (balances->step()) {
            F& x = fig[balances->i64(0)];
            x.op = balances->real(1);
            x.cl = balances->real(2);
        }
        balances->reset();
        sums->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(f)).bind(4, std::string_view(t));
        long long current = -1;
        F* x = nullptr;
        while (sums->step()) {
            if (!x || sums->i64(0) != current) {
                current = sums->i64(0);
                x = &fig[current];
            }
            const long long kind = sums->i64(1);
            const int bits = kind >= 0 && kind < 512 ? kindBits[kind] : 0;
            if (bits == 0)
                continue;
            const double q = sums->real(2);
            if (bits & 1)
                x->rct += q;
            if (bits & 2)
                x->isu += q;
            if (bits & 4)
                x->pdn += q;
        }
        sums->reset();
        work.exec("BEGIN IMMEDIATE");
        remove->bind(1, run).run();
        int rows = 0;
        products->bind(1, G.intNewId).bind(2, G.intNewId);
        while (products->step()) {
            const long long prd = products->i64(0);
            const auto it = fig.find(prd);
            const F x = it == fig.end() ? F() : it->second;
            const std::string name = raw::upperTrim(products->text(1)), code = raw::upperTrim(products->text(2), false),
                              grp = raw::upperTrim(products->text(3)), mn = raw::upperTrim(products->text(4));
            insert->bind(1, run).bind(2, prd).bind(3, std::string_view(name)).bind(4, std::string_view(code));
            insert->bind(5, std::string_view(grp)).bind(6, std::string_view(mn)).bind(7, std::string_view()).bind(8, x.op);
            insert->bind(9, x.pdn).bind(10, x.rct).bind(11, x.isu).bind(12, x.cl).bind(13, 0.0).bind(14, 0).bind(15, 0);
            insert->bindCopy(16, products->text(5)).bind(17, 0.0).bind(18, 0.0).bind(19, 0.0).bind(20, 0.0);
            insert->run();
            ++rows;
        }
        products->reset();
        insert->flush();
        work.exec("COMMIT");
        return rows;
    }
};

// The run and the statement on one back end; 1 when they disagree.
int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    double buildSeconds = 0;
    const admin::DemoResult demo = OpenBenchDemo(dir.path(), scale, server, &buildSeconds);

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
    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    if (yard) {
        // The yardstick's rows equal the run's, figure by figure.
        yard->movement(opt.from, opt.to, 1001);
        auto d = G.cnWork->query(QStringLiteral(
            "SELECT count(*) FROM StkMnt x LEFT JOIN StkMnt y ON y.StkId = 1001 AND y.PrdId = x.PrdId WHERE x.StkId = 1 AND "
            "(y.PrdId IS NULL OR abs(x.OpQty - y.OpQty) > 1e-6 OR abs(x.RctQty - y.RctQty) > 1e-6 OR abs(x.IsuQty - y.IsuQty) > 1e-6 "
            "OR abs(x.ClStk - y.ClStk) > 1e-6 OR abs(x.PrdnQty - y.PrdnQty) > 1e-6 OR x.PrdName IS NOT y.PrdName OR x.PrdCode IS NOT y.PrdCode "
            "OR x.PrdSubGrp IS NOT y.PrdSubGrp OR x.PrdMnGrp IS NOT y.PrdMnGrp OR x.Unit IS NOT y.Unit)"));
        d.next();
        auto n = G.cnWork->query(QStringLiteral("SELECT count(*) FROM StkMnt WHERE StkId = 1001"));
        n.next();
        if (d.value(0).toLongLong() != 0 || n.value(0).toLongLong() != rows) {
            fprintf(stderr, "movement: %lld of %d rows differ from the yardstick's (%lld rows)\n", d.value(0).toLongLong(), rows,
                    n.value(0).toLongLong());
            return 1;
        }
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
        if (yard) {
            t.restart();
            c = std::clock();
            yard->movement(opt.from, opt.to, 1002 + round);
            handCpu << double(std::clock() - c) / CLOCKS_PER_SEC;
            handT << t.nsecsElapsed() / 1e9;
        }
    }
    yard.reset();
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v.at(v.size() / 2);
    };
    auto slowest = [](const QList<double>& v) { return *std::max_element(v.begin(), v.end()); };
    WarnIfShort(scale, demo.postingLines);
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, buildSeconds);
    if (handT.isEmpty())
        printf("movement run (%d rows written): median %.3f s (slowest %.3f s); processor time %.3f s\n", rows, median(runT),
               slowest(runT), median(runCpu));
    else
        printf("movement run (%d rows written): run %.3f s, yardstick %.3f s, ratio %.2f (slowest %.3f / %.3f; processor %.3f / "
               "%.3f s, ratio %.2f)\n",
               rows, median(runT), median(handT), median(runT) / median(handT), slowest(runT), slowest(handT), median(runCpu),
               median(handCpu), median(runCpu) / median(handCpu));
    fflush(stdout);
    {
        int round = 0;
        rptStkMntTree w;
        TimeWithBar(
            "movement run", 7, w, w.PrgBar,
            [&](const std::function<void(int, int)>& progress) { FillStkMnt(opt, 2000 + round++, cn, progress); }, false,
            [] { G.cnWork->exec(QStringLiteral("DELETE FROM StkMnt")); });
    }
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
    return RunOnBackEnds(argc, argv, runOn);
}

// The recalculation's read of a group's rate sources (wtrate's groups call
// ReadRateSources in each group's transaction: the openings and the orders
// of kinds 2 and 5 of the group's range of products) as the year's orders
// grow, on each back end. On a demo of the given scale the products are cut
// into groups as the recalculation cuts them (about wtrate::kGroupLines
// posting lines each), and the groups of the lower half of the product ids
// are read. Then the year's orders are copied, with their lines of the
// upper half's products alone, three times (two, four and eight times the
// demo's orders): the groups read keep the same orders while the year
// holds eight times as many (a server's statistics taken again after each
// copy, as its upkeep would).
// At each size, rounds (QV_BENCH_ROUNDS, 5 by default; each round starts
// one later in turn) of the program's read and of the yardstick: the same
// sources read through the plain join of the orders and their lines (which
// a server planned as a hash join over every order of the year), each group
// in a transaction of its own, the read alone timed. The sources of both
// are compared with the program's at the demo's size before anything is
// timed. Printed: the medians a group and of all the groups read, and the
// verdict: the program's median a group at eight times the orders within
// 1.5 times its median at the demo's size.
//
// usage: bench_orderrates [SCALE [files|server]]   (default kMillionLineScale: a million posting lines)
//        scripts/test-server.sh build/bench/bench_orderrates [SCALE [server]]
#include "BenchCompare.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "core/Context.h"
#include "engine/Rates.h"
#include "engine/WTRate.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"
#include "support/TestSupport.h"
#include "utilities/WTRateUtil.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using Sources = QHash<qint64, RateSources>;

struct Group {
    qint64 first, last;
};

// The statement of the orders before their read went by the product index
// on a server: the orders and their lines joined, the planner's choice.
const QString kJoinedOrders = QStringLiteral(
    "select SPOrdDet.PrdId, SPOrd.SPOrdId, SPOrd.DocDate, SPOrdDet.Rate, SPOrdDet.EDRate, "
    "SPOrd.ETRate, SPOrd.PackChrgRate, SPOrd.LessOthRate, SPOrd.STaxRate "
    "from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
    "where SPOrdDet.PrdId >= ? and SPOrdDet.PrdId <= ? and SPOrd.NewId = ? and SPOrd.OldId = ? "
    "and SPOrd.DocId in (2, 5) and SPOrd.DocDate is not null "
    "order by SPOrdDet.PrdId, SPOrd.DocDate, SPOrd.SPOrdId, SPOrdDet.SPOrdDetId");

// The yardstick: the sources of first..last as ReadRateSources makes them,
// the orders through the plain join.
Sources joinedSources(qint64 first, qint64 last)
{
    Sources out;
    {
        QHash<qint64, db::FigureSum> opening;
        db::RowReader rs(G.cnYear,
                         QStringLiteral("select PrdId, Qty, Rate from OpStk where PrdId >= ? and PrdId <= ? and NewId = ? and OldId = ? "
                                        "order by PrdId, OpStkId"),
                         {first, last, G.intNewId, G.intOldId});
        while (rs.next()) {
            auto it = opening.find(rs.int64(0));
            if (it == opening.end()) {
                it = opening.insert(rs.int64(0), {});
                out[rs.int64(0)].openingRate = rs.real(2);
            }
            if (!rs.isNull(1))
                it->add(rs.real(1));
        }
        for (auto it = opening.cbegin(); it != opening.cend(); ++it)
            out[it.key()].openingQty = it->value();
    }
    db::RowReader rs(G.cnYear, kJoinedOrders, {first, last, G.intNewId, G.intOldId});
    qint64 seenPrd = 0, seenOrder = 0;
    bool any = false;
    while (rs.next()) {
        const qint64 prd = rs.int64(0), order = rs.int64(1);
        if (any && prd == seenPrd && order == seenOrder)
            continue;
        any = true;
        seenPrd = prd;
        seenOrder = order;
        out[prd].orders.append({db::fromIsoDate(rs.text(2)),
                                LandedRateByPercent(rs.real(3), rs.real(4), rs.real(5), rs.real(6), rs.real(7), rs.real(8))});
    }
    return out;
}

// Products of the two that differ (the first few printed).
int differ(const Sources& a, const Sources& b, const char* what)
{
    int n = 0;
    QList<qint64> keys = a.keys();
    for (qint64 k : b.keys())
        if (!a.contains(k))
            keys << k;
    for (qint64 k : keys) {
        const RateSources x = a.value(k), y = b.value(k);
        if (x.openingQty != y.openingQty || x.openingRate != y.openingRate || x.orders != y.orders) {
            if (n++ < 3)
                std::fprintf(stderr, "  %s: product %lld: %lld orders against %lld\n", what, k, qint64(x.orders.size()),
                             qint64(y.orders.size()));
        }
    }
    return n;
}

// The products with their posting lines of the company's year, cut into
// groups as the recalculation cuts them.
QList<Group> groupsOfTheYear()
{
    QList<std::pair<qint64, qint64>> products;
    for (db::RowReader rs(G.cnYear,
                          QStringLiteral("select SF2.PrdId, count(*) from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                                         "where SF1.NewId = ? and SF1.OldId = ? group by SF2.PrdId order by SF2.PrdId"),
                          {G.intNewId, G.intOldId});
         rs.next();)
        products.append({rs.int64(0), rs.int64(1)});
    QList<Group> out;
    for (qsizetype from = 0; from < products.size();) {
        qsizetype to = from;
        qint64 lines = products.at(from).second;
        while (to + 1 < products.size() && lines + products.at(to + 1).second <= wtrate::kGroupLines)
            lines += products.at(++to).second;
        out.append({products.at(from).first, products.at(to).first});
        from = to + 1;
    }
    return out;
}

qint64 count(const QString& sql, const QVariantList& params = {})
{
    db::RowReader rs(G.cnYear, sql, params);
    return rs.next() ? rs.int64(0) : 0;
}

qint64 ordersOfTheYear()
{
    return count(QStringLiteral("select count(*) from SPOrd where NewId = ? and OldId = ? and DocId in (2, 5)"), {G.intNewId, G.intOldId});
}

// Copies the company's orders of the year once, with their lines of the
// products after `split` alone: as many orders again, none of them with a
// line of a group read.
void copyOrders(qint64 split, bool server)
{
    const qint64 orders = count(QStringLiteral("select coalesce(max(SPOrdId), 0) from SPOrd"));
    const qint64 lines = count(QStringLiteral("select coalesce(max(SPOrdDetId), 0) from SPOrdDet"));
    db::Transaction tr(G.cnYear);
    G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, STaxRate, "
                                  "PackChrgRate, ETRate, LessOthRate) "
                                  "select SPOrdId + ?, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, STaxRate, "
                                  "PackChrgRate, ETRate, LessOthRate from SPOrd where NewId = ? and OldId = ? and SPOrdId <= ?"),
                   {orders, G.intNewId, G.intOldId, orders});
    G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, SrNo, PrdId, Qty, Rate, EDRate) "
                                  "select SPOrdDet.SPOrdDetId + ?, SPOrdDet.SPOrdId + ?, SPOrdDet.SrNo, SPOrdDet.PrdId, SPOrdDet.Qty, "
                                  "SPOrdDet.Rate, SPOrdDet.EDRate from SPOrdDet join SPOrd on SPOrd.SPOrdId = SPOrdDet.SPOrdId "
                                  "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrd.SPOrdId <= ? and SPOrdDet.PrdId > ?"),
                   {lines, orders, G.intNewId, G.intOldId, orders, split});
    tr.commit();
    if (server)
        G.cnYear->execScript(QStringLiteral("ANALYZE SPOrd; ANALYZE SPOrdDet"));
}

// One read of every group, each in a transaction of its own, the reads
// alone timed (ms each).
QList<double> readGroups(const QList<Group>& groups, const std::function<Sources(const Group&)>& read)
{
    QList<double> ms;
    for (const Group& g : groups) {
        db::Transaction tr(G.cnYear);
        QElapsedTimer t;
        t.start();
        const Sources s = read(g);
        ms << t.nsecsElapsed() / 1e6;
        tr.commit();
    }
    return ms;
}

int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    std::fprintf(stderr, "building the demo (%d documents) ...\n", scale);
    double buildSeconds = 0;
    const admin::DemoResult demo = OpenBenchDemo(dir.path(), scale, server, &buildSeconds);
    WarnIfShort(scale, demo.postingLines);
    const char* side = server ? "server" : "files";
    const QList<Group> all = groupsOfTheYear();
    if (all.size() < 2) {
        std::fprintf(stderr, "too few groups (%lld) at scale %d\n", qint64(all.size()), scale);
        return 1;
    }
    const QList<Group> groups = all.mid(0, all.size() / 2);
    const qint64 split = groups.last().last;
    const qint64 lines = count(QStringLiteral("select count(*) from SPOrdDet join SPOrd on SPOrd.SPOrdId = SPOrdDet.SPOrdId "
                                              "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrd.DocId in (2, 5) "
                                              "and SPOrdDet.PrdId <= ?"),
                               {G.intNewId, G.intOldId, split});
    std::printf("%s: documents %d, posting lines %lld, demo built in %.1f s; %lld groups, the first %lld read "
                "(products to id %lld, %lld order lines of kinds 2 and 5)\n",
                side, scale, qint64(demo.postingLines), buildSeconds, qint64(all.size()), qint64(groups.size()), split, lines);
    std::fflush(stdout);

    auto program = [](const Group& g) { return ReadRateSources(G.cnYear, G.intNewId, G.intOldId, g.first, g.last); };
    auto joined = [](const Group& g) { return joinedSources(g.first, g.last); };
    // The sources at the demo's size, which every size must give again.
    QList<Sources> expected;
    int differing = 0;
    for (const Group& g : groups) {
        expected << program(g);
        differing += differ(expected.last(), joined(g), "the join against the program");
    }
    std::printf("sources of %lld groups: %d products differ between the program and the join\n", qint64(groups.size()), differing);
    if (differing != 0 && StopOnDifference())
        return 1;

    const int rounds = qEnvironmentVariableIsSet("QV_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("QV_BENCH_ROUNDS") : 5;
    double firstMedian = 0, lastMedian = 0, firstJoined = 0, lastJoined = 0, firstWhole = 0, lastWhole = 0, firstWholeJoined = 0,
           lastWholeJoined = 0;
    for (int times = 1; times <= 8; times *= 2) {
        if (times > 1)
            copyOrders(split, server);
        for (qsizetype i = 0; i < groups.size(); ++i)
            differing += differ(program(groups.at(i)), expected.at(i), "the program against the demo's size") +
                         differ(joined(groups.at(i)), expected.at(i), "the join against the demo's size");
        if (differing != 0 && StopOnDifference())
            return 1;
        QList<double> perGroup[2], whole[2];
        for (int round = 0; round < rounds; ++round)
            for (int k = 0; k < 2; ++k) {
                const int which = (round + k) % 2;
                const QList<double> ms = readGroups(groups, which == 0 ? std::function<Sources(const Group&)>(program)
                                                                       : std::function<Sources(const Group&)>(joined));
                perGroup[which] += ms;
                whole[which] << std::accumulate(ms.begin(), ms.end(), 0.0);
            }
        const double program1 = SideBySide::medianOf(perGroup[0]), joined1 = SideBySide::medianOf(perGroup[1]);
        std::printf("orders x%d (%lld of kinds 2 and 5 in the year), %d rounds, load %s:\n", times, ordersOfTheYear(), rounds,
                    qPrintable(SideBySide::load()));
        std::printf("  program: a group median %.2f ms (slowest %.2f), the %lld groups median %.1f ms\n", program1,
                    *std::max_element(perGroup[0].begin(), perGroup[0].end()), qint64(groups.size()), SideBySide::medianOf(whole[0]));
        std::printf("  the join: a group median %.2f ms (slowest %.2f), the %lld groups median %.1f ms; program / join %.2f\n",
                    joined1, *std::max_element(perGroup[1].begin(), perGroup[1].end()), qint64(groups.size()),
                    SideBySide::medianOf(whole[1]), SideBySide::pairedRatio(whole[0], whole[1]));
        std::fflush(stdout);
        if (times == 1) {
            firstMedian = program1;
            firstJoined = joined1;
            firstWhole = SideBySide::medianOf(whole[0]);
            firstWholeJoined = SideBySide::medianOf(whole[1]);
        }
        lastMedian = program1;
        lastJoined = joined1;
        lastWhole = SideBySide::medianOf(whole[0]);
        lastWholeJoined = SideBySide::medianOf(whole[1]);
    }
    auto growth = [](double from, double to) { return from > 0 ? to / from : 0.0; };
    const double perGroup = growth(firstMedian, lastMedian);
    std::printf("verdict (%s): the program's read a group at eight times the orders %.2f times that at the demo's, "
                "the groups together %.2f (the join's %.2f and %.2f): %s\n",
                side, perGroup, growth(firstWhole, lastWhole), growth(firstJoined, lastJoined), growth(firstWholeJoined, lastWholeJoined),
                perGroup <= 1.5 ? "flat" : "NOT flat");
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

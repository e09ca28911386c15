// The recalculation's read of a group's rate sources (wtrate's groups call
// ReadRateSources in each group's transaction: the openings and the orders
// of kinds 2 and 5 of the group's range of products) with the year's orders
// eight times as many, on each back end. The demo of the given scale is
// built once and copied: store A keeps the demo's orders, store B is given
// eight times as many (the year's orders copied three times over, with
// their lines of the upper half of the product ids alone), so that the
// groups read, those of the lower half cut as the recalculation cuts them
// (about wtrate::kGroupLines posting lines each), keep the same orders in
// both. A server's statistics are taken of both stores alike.
// Both sizes are measured at the same moments: in each round
// (QV_BENCH_ROUNDS, 5 by default) each group is read four times in turn,
// by the program and by the yardstick on store A and on store B, the order
// of the four starting one later at each group; each read in a transaction
// of its own, the read alone timed. The yardstick reads the same sources
// through the plain join of the orders and their lines (which a server
// planned as a hash join over every order of the year). The sources of
// both reads on both stores are compared before anything is timed.
// Printed: the medians a group and of all the groups read for each read
// and store; x8 / x1, the median of the ratios of reads taken moments apart
// (each group's pair, and each round's groups together), which a machine's
// load moves alike on both sides; on a server, the buffers the order read's
// prepared statements touched (EXPLAIN (ANALYZE, BUFFERS) of each group's
// read after the timed rounds, as the server then plans them), which load
// does not move at all. The verdict: the program's read of a group at
// eight times the orders within 1.5 times that at the demo's size (the
// median of the pairs), and on a server its buffers of all the groups too.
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
#include "platform/db/Server.h"
#include "support/ServerPlans.h"
#include "support/TestSupport.h"
#include "utilities/WTRateUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <array>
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
RateOrdersRead joinedOrders(const Group& g) { return JoinedRateOrders(G.intNewId, G.intOldId, g.first, g.last); }

// The yardstick: the sources of first..last as ReadRateSources makes them,
// the orders through the plain join.
Sources joinedSources(const db::ConnPtr& cn, const Group& g)
{
    Sources out;
    {
        QHash<qint64, db::FigureSum> opening;
        db::RowReader rs(cn,
                         QStringLiteral("select PrdId, Qty, Rate from OpStk where PrdId >= ? and PrdId <= ? and NewId = ? and OldId = ? "
                                        "order by PrdId, OpStkId"),
                         {g.first, g.last, G.intNewId, G.intOldId});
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
    const RateOrdersRead joined = joinedOrders(g);
    db::RowReader rs(cn, joined.sql, joined.values);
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

Sources programSources(const db::ConnPtr& cn, const Group& g)
{
    return ReadRateSources(cn, G.intNewId, G.intOldId, g.first, g.last);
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

qint64 count(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {})
{
    db::RowReader rs(cn, sql, params);
    return rs.next() ? rs.int64(0) : 0;
}

// The products with their posting lines of the company's year, cut into
// groups as the recalculation cuts them.
QList<Group> groupsOfTheYear(const db::ConnPtr& cn)
{
    QList<std::pair<qint64, qint64>> products;
    for (db::RowReader rs(cn,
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

qint64 ordersOfTheYear(const db::ConnPtr& cn)
{
    return count(cn, QStringLiteral("select count(*) from SPOrd where NewId = ? and OldId = ? and DocId in (2, 5)"),
                 {G.intNewId, G.intOldId});
}

// Copies the company's orders of the year once, with their lines of the
// products after `split` alone: as many orders again, none of them with a
// line of a group read.
void copyOrders(const db::ConnPtr& cn, qint64 split)
{
    const qint64 orders = count(cn, QStringLiteral("select coalesce(max(SPOrdId), 0) from SPOrd"));
    const qint64 lines = count(cn, QStringLiteral("select coalesce(max(SPOrdDetId), 0) from SPOrdDet"));
    db::Transaction tr(cn);
    cn->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, STaxRate, "
                            "PackChrgRate, ETRate, LessOthRate) "
                            "select SPOrdId + ?, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, STaxRate, "
                            "PackChrgRate, ETRate, LessOthRate from SPOrd where NewId = ? and OldId = ? and SPOrdId <= ?"),
             {orders, G.intNewId, G.intOldId, orders});
    cn->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, SrNo, PrdId, Qty, Rate, EDRate) "
                            "select SPOrdDet.SPOrdDetId + ?, SPOrdDet.SPOrdId + ?, SPOrdDet.SrNo, SPOrdDet.PrdId, SPOrdDet.Qty, "
                            "SPOrdDet.Rate, SPOrdDet.EDRate from SPOrdDet join SPOrd on SPOrd.SPOrdId = SPOrdDet.SPOrdId "
                            "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrd.SPOrdId <= ? and SPOrdDet.PrdId > ?"),
             {lines, orders, G.intNewId, G.intOldId, orders, split});
    tr.commit();
}

// The four reads of a group: the program and the yardstick, each on the
// demo's orders (store A) and on eight times as many (store B).
enum Read { ProgramX1, ProgramX8, JoinX1, JoinX8, kReads };
const char* const kReadNames[kReads] = {"program  x1", "program  x8", "the join x1", "the join x8"};

// On a server: the shared buffers that the order read's prepared statement
// touched for each group (hit or read), summed over the groups, from
// EXPLAIN (ANALYZE, BUFFERS) EXECUTE on a session of its own. The groups
// are read once first, so that the server plans the statement as it does
// after as many runs (a generic plan, when it takes one, after five); -1
// when the statement was not found prepared.
qint64 bufferCount(const db::ConnPtr& store, const QList<Group>& groups,
                   const std::function<RateOrdersRead(const db::ConnPtr&, const Group&)>& statement)
{
    const db::ConnPtr cn = store->reopen();
    const QString name = PreparedDuring(cn, [&] {
        for (const Group& g : groups) {
            const RateOrdersRead st = statement(cn, g);
            for (db::RowReader rs(cn, st.sql, st.values); rs.next();) {
            }
        }
    });
    if (name.isEmpty())
        return -1;
    static const QRegularExpression buffers(QStringLiteral(R"(Buffers: shared(?: hit=(\d+))?(?: read=(\d+))?)"));
    qint64 total = 0;
    for (const Group& g : groups) {
        // The first line of buffers is the top node's: the whole execution's.
        const QString plan = ExplainPrepared(cn, name, statement(cn, g).values, QStringLiteral("ANALYZE, BUFFERS"));
        const QRegularExpressionMatch m = buffers.match(plan);
        total += m.captured(1).toLongLong() + m.captured(2).toLongLong();
    }
    return total;
}

int runOn(int scale, bool server)
{
    ScratchFolder dirA(server), dirB(server);
    std::fprintf(stderr, "building the demo (%d documents) ...\n", scale);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = BenchDemo(dirA.path(), BenchDemoOptions(scale), server);
    const double buildSeconds = build.elapsed() / 1000.0;
    WarnIfShort(scale, demo.postingLines);
    if (!CopyBenchInstallation(dirA.path(), dirB.path(), server)) {
        std::fprintf(stderr, "the demo could not be copied\n");
        return 1;
    }
    OpenDemoCompany(dirB.path(), demo);
    const db::ConnPtr storeB = G.cnYear;
    OpenDemoCompany(dirA.path(), demo);
    const db::ConnPtr storeA = G.cnYear;
    const db::ConnPtr stores[kReads] = {storeA, storeB, storeA, storeB};

    const char* side = server ? "server" : "files";
    const QList<Group> all = groupsOfTheYear(storeA);
    if (all.size() < 2) {
        std::fprintf(stderr, "too few groups (%lld) at scale %d\n", qint64(all.size()), scale);
        return 1;
    }
    const QList<Group> groups = all.mid(0, all.size() / 2);
    const qint64 split = groups.last().last;
    const qint64 lines = count(storeA,
                               QStringLiteral("select count(*) from SPOrdDet join SPOrd on SPOrd.SPOrdId = SPOrdDet.SPOrdId "
                                              "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrd.DocId in (2, 5) "
                                              "and SPOrdDet.PrdId <= ?"),
                               {G.intNewId, G.intOldId, split});
    for (int i = 0; i < 3; ++i)
        copyOrders(storeB, split);
    if (server)
        for (const db::ConnPtr& cn : {storeA, storeB})
            cn->execScript(QStringLiteral("ANALYZE OpStk; ANALYZE SPOrd; ANALYZE SPOrdDet"));
    std::printf("%s: documents %d, posting lines %lld, demo built in %.1f s; %lld groups, the first %lld read "
                "(products to id %lld, %lld order lines of kinds 2 and 5); orders of kinds 2 and 5 in the year: "
                "x1 %lld (store A), x8 %lld (store B)\n",
                side, scale, qint64(demo.postingLines), buildSeconds, qint64(all.size()), qint64(groups.size()), split, lines,
                ordersOfTheYear(storeA), ordersOfTheYear(storeB));
    std::fflush(stdout);

    auto read = [&](int which, const Group& g) {
        return which == ProgramX1 || which == ProgramX8 ? programSources(stores[which], g) : joinedSources(stores[which], g);
    };
    // The sources of the program at the demo's size, which every read on either store must give.
    int differing = 0;
    QList<Sources> expected;
    for (const Group& g : groups) {
        expected << read(ProgramX1, g);
        for (int which = ProgramX8; which < kReads; ++which)
            differing += differ(read(which, g), expected.last(), kReadNames[which]);
    }
    std::printf("sources of %lld groups: %d products differ from the program's on store A\n", qint64(groups.size()), differing);
    if (differing != 0 && StopOnDifference())
        return 1;

    const int rounds = qEnvironmentVariableIsSet("QV_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("QV_BENCH_ROUNDS") : 5;
    // ms[read][round * groups + group], and each round's groups together.
    std::array<QList<double>, kReads> ms, whole;
    const QString loadBefore = SideBySide::load();
    for (int round = 0; round < rounds; ++round) {
        std::array<double, kReads> sum{};
        for (qsizetype i = 0; i < groups.size(); ++i)
            for (int k = 0; k < kReads; ++k) {
                const int which = int((round + i + k) % kReads);
                db::Transaction tr(stores[which]);
                QElapsedTimer t;
                t.start();
                const Sources s = read(which, groups.at(i));
                const double took = t.nsecsElapsed() / 1e6;
                tr.commit();
                ms[which] << took;
                sum[which] += took;
            }
        for (int which = 0; which < kReads; ++which)
            whole[which] << sum[which];
    }
    const QString loadAfter = SideBySide::load();
    std::printf("%d rounds, each group read by the program and the join on both stores in turn, load %s:\n", rounds,
                qPrintable(loadAfter == loadBefore ? loadBefore : loadBefore + QStringLiteral(" to ") + loadAfter));
    for (int which = 0; which < kReads; ++which)
        std::printf("  %s: a group median %.2f ms (slowest %.2f), the %lld groups median %.1f ms\n", kReadNames[which],
                    SideBySide::medianOf(ms[which]), *std::max_element(ms[which].begin(), ms[which].end()), qint64(groups.size()),
                    SideBySide::medianOf(whole[which]));
    const double programGroup = SideBySide::pairedRatio(ms[ProgramX8], ms[ProgramX1]);
    const double programWhole = SideBySide::pairedRatio(whole[ProgramX8], whole[ProgramX1]);
    std::printf("  x8 / x1, paired: the program a group %.2f, the groups together %.2f; the join %.2f and %.2f\n", programGroup,
                programWhole, SideBySide::pairedRatio(ms[JoinX8], ms[JoinX1]), SideBySide::pairedRatio(whole[JoinX8], whole[JoinX1]));
    std::fflush(stdout);

    constexpr double kBound = 1.5;
    bool flat = programGroup <= kBound;
    QString buffers;
    if (server) {
        auto program = [](const db::ConnPtr& cn, const Group& g) {
            return RateOrdersStatement(cn, G.intNewId, G.intOldId, g.first, g.last);
        };
        auto joined = [](const db::ConnPtr&, const Group& g) { return joinedOrders(g); };
        std::array<qint64, kReads> b{};
        for (int which = 0; which < kReads; ++which)
            b[which] = bufferCount(stores[which], groups,
                                   which == ProgramX1 || which == ProgramX8
                                       ? std::function<RateOrdersRead(const db::ConnPtr&, const Group&)>(program)
                                       : std::function<RateOrdersRead(const db::ConnPtr&, const Group&)>(joined));
        if (std::any_of(b.begin(), b.end(), [](qint64 n) { return n <= 0; })) {
            std::fprintf(stderr, "the buffers of a read could not be counted\n");
            return 1;
        }
        const double programBuffers = double(b[ProgramX8]) / double(b[ProgramX1]);
        std::printf("  the order read's buffers, the %lld groups: the program %lld at x1, %lld at x8 (%.2f); the join %lld and %lld "
                    "(%.2f)\n",
                    qint64(groups.size()), b[ProgramX1], b[ProgramX8], programBuffers, b[JoinX1], b[JoinX8],
                    double(b[JoinX8]) / double(b[JoinX1]));
        flat = flat && programBuffers <= kBound;
        buffers = QStringLiteral(", its order read's buffers %1 times").arg(programBuffers, 0, 'f', 2);
    }
    std::printf("verdict (%s): the program's read of a group at eight times the orders %.2f times that at the demo's, "
                "paired%s (flat within %.1f): %s\n",
                side, programGroup, qPrintable(buffers), kBound, flat ? "flat" : "NOT flat");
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

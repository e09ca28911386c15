// Timing of the rate look-ups at demo scale: the dated rate of a line
// (GetPrdRate), the daily weighted-average update (UpdWTRate) and the moving
// average over chosen kinds (GetWTAvgRate).
//
// bench_rates [scale]   (stock documents of the demo year; 2000 by default)
#include "BenchDemo.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Rates.h"
#include "engine/WTRate.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Prints how SQLite would run a statement. EXPLAIN QUERY PLAN does not execute it, so params only
// have to fill the placeholders and need not match rows. Column 3, counted from 0, holds the
// readable text of each plan step.
void plan(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    auto rs = cn->query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    while (rs.next())
        std::printf("    plan: %s\n", qPrintable(rs.value(3).toString()));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A message goes to stderr and gets its default answer, so the run never stops to wait for a
    // click.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    const int scale = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;

    QTemporaryDir dir;
    const admin::DemoOptions o = BenchDemoOptions(scale);
    QElapsedTimer t;
    t.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    std::printf("demo: scale %d, %d products, %lld posting lines, made in %lld ms\n", scale, demo.products,
                demo.postingLines, t.elapsed());

    // The order matters: the path is set after the reset and before InitGlobals, and
    // OpenCompanyConnections is handed G.cnSys, so the system connections come first.
    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    QList<qint64> parties;
    {
        auto rs = G.cnMst->query(QStringLiteral("select ActId from ActMst where ActId > 30"));
        while (rs.next())
            parties << rs.lng(QStringLiteral("ActId"));
    }
    // Both end dates count: 1 April to 31 March of a 365-day year is 364 days apart, so days is
    // 365 and addDays(0 to 364) stays inside the year.
    const int days = int(demo.from.daysTo(demo.to)) + 1;

    // ---- GetPrdRate: one call per grid line.
    {
        // The fixed seed repeats the same draws from run to run, which lets the checksums of two
        // runs be compared.
        QRandomGenerator rng(1);
        const int calls = 20000;
        double sum = 0;
        t.restart();
        for (int i = 0; i < calls; ++i) {
            // About half the calls ask with account 0, the others with a random account from
            // parties, so both ways of asking are in the mean.
            qint64 act = rng.bounded(2) ? parties.at(rng.bounded(int(parties.size()))) : 0;
            sum += GetPrdRate(demo.from.addDays(rng.bounded(days)), 1 + rng.bounded(demo.products), act, 1 + rng.bounded(2));
        }
        // Nanoseconds to microseconds, then per call: 400,000,000 ns over 20,000 calls is 20 us.
        // The random draws are inside the measured time.
        const double us = t.nsecsElapsed() / 1000.0 / calls;
        std::printf("GetPrdRate: %d calls, %.1f us per call (checksum %.0f)\n", calls, us, sum);

        // For comparison: the same look-up on a connection opened per call.
        const int opened = 2000;
        t.restart();
        for (int i = 0; i < opened; ++i) {
            // cn lives for one pass of the loop, so the cost of opening is paid on each of the
            // 2,000 look-ups.
            auto cn = db::Connection::open(G.strMstDb);
            auto rs = cn->query(QStringLiteral("select PurRate from PrtyWRate where NewId = ? and PrdId = ? and RateType = '1' "
                                               "and RateDate <= ? order by RateDate desc, PrtyWRateId desc limit 1"),
                                {G.intNewId, 1 + rng.bounded(demo.products), demo.from.addDays(rng.bounded(days))});
            rs.next();
        }
        std::printf("  a connection opened per call instead: %.1f us per call\n", t.nsecsElapsed() / 1000.0 / opened);
        // Plans are asked for after the times have been printed, so they add nothing to them. This
        // one is the look-up with an account and rate type 2, the next the one without an account
        // and type 1.
        plan(G.cnMst,
             QStringLiteral("select PurRate from PrtyWRate where NewId = ? and PrdId = ? and ActId = ? and RateType = '2' "
                            "and RateDate <= ? order by RateDate desc, PrtyWRateId desc limit 1"),
             {1, 1, 31, demo.from});
        plan(G.cnMst,
             QStringLiteral("select PurRate from PrtyWRate where NewId = ? and PrdId = ? and RateType = '1' "
                            "and RateDate <= ? order by RateDate desc, PrtyWRateId desc limit 1"),
             {1, 1, demo.from});
    }

    // ---- UpdWTRate: the replay of the year's postings line by line, as the
    // recalculation does (receipts mode 1, issues mode 2).
    {
        struct Line { QDate date; qint64 prd; double qty; bool in; };
        QList<Line> lines;
        // Maps a document kind to true when its stock type is IN, whatever its case or outer
        // blanks. Inside this block the name hides the temporary folder's dir.
        QHash<int, bool> dir;
        {
            auto rs = G.cnDatSet->query(QStringLiteral("select DocId, DocStkType from DocIdDef"));
            while (rs.next())
                dir.insert(int(rs.lng(QStringLiteral("DocId"))), rs.str(QStringLiteral("DocStkType")).trimmed().toUpper() == "IN");
        }
        // A running average depends on the order of its postings, so lines come by date, then by
        // document and line id, which leaves no ties.
        auto rs = G.cnYear->query(QStringLiteral("select SF1.DocId, SF1.DocDate, SF2.PrdId, SF2.Qty from SF1 join SF2 "
                                                 "on SF2.SF1Id = SF1.SF1Id order by SF1.DocDate, SF1.SF1Id, SF2.SF2Id"));
        // Lines are read into memory before the timer starts, at most 5,000 of them, so the time
        // below is that of the updates and not of this query. A kind not found in dir counts as an
        // issue.
        while (rs.next() && lines.size() < 5000)
            lines.append({rs.date(QStringLiteral("DocDate")), rs.lng(QStringLiteral("PrdId")), rs.num(QStringLiteral("Qty")),
                          dir.value(int(rs.lng(QStringLiteral("DocId"))))});
        int receipts = 0;
        t.restart();
        for (const auto& l : lines) {
            UpdWTRate(l.date, l.prd, l.in ? 1 : 2, l.qty, 0);
            receipts += l.in;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        // qMax keeps the divisor at 1 when there are no lines, so an empty year prints 0 ms per
        // line.
        std::printf("UpdWTRate: %lld lines (%d receipts), %.3f ms per line, %.0f ms in all\n", qint64(lines.size()),
                    receipts, ms / qMax<qint64>(1, lines.size()), ms);
        plan(G.cnYear,
             QStringLiteral("select WTRate from WTRate where NewId = ? and PrdId = ? and WTDate < ? "
                            "order by WTDate desc, WTRId desc limit 1"),
             {1, 1, demo.to});
        plan(G.cnYear,
             QStringLiteral("select SPOrd.SPOrdId from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
                            "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrdDet.PrdId = ? and SPOrd.DocId in (2, 5) "
                            "and SPOrd.DocDate <= ? order by SPOrd.DocDate desc, SPOrd.SPOrdId desc limit 1"),
             {1, 1, 1, demo.to});
    }

    // ---- GetWTAvgRate: one revaluation per product at the year's end.
    {
        // Products are asked for by the ids 1 to calls: 200 of a demo with 500 products, all 80 of
        // one with 80.
        const int calls = qMin(200, demo.products);
        double sum = 0;
        t.restart();
        for (int p = 1; p <= calls; ++p)
            sum += GetWTAvgRate(G.intNewId, G.intOldId, p, demo.to, G.cnYear, G.cnWork, 0, 1);
        std::printf("GetWTAvgRate: %d products, %.2f ms per call (checksum %.2f)\n", calls,
                    t.nsecsElapsed() / 1e6 / calls, sum);
    }
    // The context is reset while the folder still exists; dir removes it when main returns.
    ResetContext();
    return 0;
}

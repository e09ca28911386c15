// The data utilities at demo scale.
//
// Recalculation of the daily weighted-average rates: one replay of every
// store posting line of the year through the daily rate in a single
// transaction (the company's rows deleted first), then the recalculation
// itself (RecalcWTRates: one transaction per group of products); both must give the
// same rates. Goal: the recalculation at most twice the single replay. Beside
// them the floor: the rate rows it wrote, deleted and inserted bare in one
// transaction (on a file through a raw SQLite connection of its own,
// RawSqlite.h, the statement prepared once).
//
// Reprocessing of the automatic production documents: first the automatic
// documents of every sales dispatch of the year are written as the dispatch
// save writes them (its planner and writer, one transaction per dispatch,
// stock control off), then every automatic issue loses its lines and the
// reprocessing runs (issues made anew, receipts posted again), then it runs
// once more (everything posted again). Goal: a reprocessing run at most three
// times the saves' automatic documents.
//
// usage: bench_utilities [SCALE]   (stock documents of the demo year; default 50000, a million posting lines)
#include "BenchDemo.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/WTRate.h"
#include "platform/ui/MsgBox.h"
#include "records/AutoProduction.h"
#include "records/DocWriter.h"
#include "utilities/Reprocess.h"
#include "utilities/WTRateUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

double seconds(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; }

// The machine's load average over the last minute.
QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

// Every store line of the year through the daily rate in one transaction.
double replayOnce(qint64& lines)
{
    const auto& y = G.cnYear;
    QHash<int, int> modeOf;
    for (auto rs = G.cnDatSet->query(QStringLiteral("select DocId, DocStkType from DocIdDef")); rs.next();) {
        const QString t = rs.str(QStringLiteral("DocStkType")).trimmed().toUpper();
        if (t == QLatin1String("IN") || t == QLatin1String("OUT"))
            modeOf.insert(int(rs.lng(QStringLiteral("DocId"))), t == QLatin1String("IN") ? 1 : 2);
    }
    QElapsedTimer t;
    t.start();
    db::Transaction tr(y);
    y->exec(QStringLiteral("delete from WTRate where NewId = ?"), {G.intNewId});
    const db::Table all = y->fetchAll(
        QStringLiteral("select SF1.DocDate, SF1.DocId, SF2.PrdId, SF2.Qty from SF1 join SF2 on SF1.SF1Id = SF2.SF1Id "
                       "where SF1.NewId = ? and SF1.OldId = ? order by SF1.DocDate, SF1.SF1Id, SF2.SF2Id"),
        {G.intNewId, G.intOldId});
    lines = all.size();
    for (int i = 0; i < all.size(); ++i) {
        const int mode = modeOf.value(int(all.value(i, QStringLiteral("DocId")).toLongLong()), 0);
        if (mode)
            UpdWTRateIn(y, db::fromIsoDate(all.value(i, QStringLiteral("DocDate"))), all.value(i, QStringLiteral("PrdId")).toLongLong(),
                        mode, all.value(i, QStringLiteral("Qty")).toDouble());
    }
    tr.commit();
    return seconds(t);
}

// The company's daily rates, "product|day" -> (balance, rate), to compare the
// replay's figures with the recalculation's.
QHash<QString, QPair<double, double>> ratesNow()
{
    QHash<QString, QPair<double, double>> out;
    for (auto rs = G.cnYear->query(QStringLiteral("select PrdId, WTDate, BalQty, WTRate from WTRate where NewId = ?"), {G.intNewId});
         rs.next();)
        out.insert(rs.value(0).toString() + QLatin1Char('|') + rs.value(1).toString(), {rs.value(2).toDouble(), rs.value(3).toDouble()});
    return out;
}

// The company's rate rows as the recalculation left them, deleted and
// inserted bare (multi-row inserts) in one transaction: the floor of any
// recalculation that writes them.
double bareRates(qint64& rows)
{
    const db::Table all = G.cnYear->fetchAll(QStringLiteral("select WTRId, NewId, WTDate, PrdId, BalQty, WTRate from WTRate "
                                                            "where NewId = ? order by WTRId"),
                                             {G.intNewId});
    rows = all.size();
    const QStringList columns{QStringLiteral("WTRId"), QStringLiteral("NewId"), QStringLiteral("WTDate"), QStringLiteral("PrdId"),
                              QStringLiteral("BalQty"), QStringLiteral("WTRate")};
    QElapsedTimer t;
    if (!G.cnYear->isServer()) {
        // On a file through a raw SQLite connection of its own (RawSqlite.h).
        raw::Db db(G.strYearDb, true);
        t.start();
        db.exec("BEGIN IMMEDIATE");
        auto del = db.prepare("delete from WTRate where NewId = ?");
        del->bind(1, G.intNewId).run();
        {
            raw::Insert b(db, QStringLiteral("WTRate"), columns);
            for (const QVariantList& r : all.rows)
                b.add(r);
        }
        del.reset();
        db.exec("COMMIT");
        return seconds(t);
    }
    t.start();
    db::Transaction tr(G.cnYear);
    G.cnYear->exec(QStringLiteral("delete from WTRate where NewId = ?"), {G.intNewId});
    db::InsertBatch b(G.cnYear, QStringLiteral("WTRate"), columns);
    for (const QVariantList& r : all.rows)
        b.add(r);
    b.flush();
    tr.commit();
    return seconds(t);
}

QList<qint64> sales()
{
    QList<qint64> out;
    for (auto rs = G.cnYear->query(QStringLiteral("select SPId from SP where NewId = ? and OldId = ? and DocId = 128 order by SPId"),
                                   {G.intNewId, G.intOldId});
         rs.next();)
        out << rs.lng(QStringLiteral("SPId"));
    return out;
}

// The automatic documents of every sale as its save writes them.
double saveAutoDocs(qint64& autoLines)
{
    QElapsedTimer t;
    t.start();
    const auto& y = G.cnYear;
    for (qint64 sp : sales()) {
        notes::Sale s;
        s.kind = 128;
        {
            auto rs = y->query(QStringLiteral("select DocDate, Act1Id, Grp1Id, DocRmk from SP where SPId = ?"), {sp});
            rs.next();
            s.date = rs.date(QStringLiteral("DocDate"));
            s.partyId = rs.lng(QStringLiteral("Act1Id"));
            s.partyGroup = rs.lng(QStringLiteral("Grp1Id"));
            s.remark = rs.str(QStringLiteral("DocRmk"));
        }
        for (auto rs = y->query(QStringLiteral("select SrNo, PrdId, UnitId, Qty, Rate, PrdExt3 from SPDet where SPId = ? "
                                               "order by SPDetId"),
                                {sp});
             rs.next();)
            s.lines.append({int(rs.lng(QStringLiteral("SrNo"))), rs.lng(QStringLiteral("PrdId")), rs.lng(QStringLiteral("UnitId")),
                            rs.num(QStringLiteral("Qty")), rs.num(QStringLiteral("Rate")), rs.str(QStringLiteral("PrdExt3"))});
        const auto plan = notes::PlanAutoProduction(s, QStringLiteral("3"), QStringLiteral("0"));
        if (!plan)
            continue;
        db::Transaction tr(y);
        docs::DocWriter w(y);
        notes::SaveAutoProduction(w, y, *plan, sp);
        tr.commit();
    }
    const double secs = seconds(t);
    auto rs = y->query(QStringLiteral("select count(*) from SPDet join SP on SP.SPId = SPDet.SPId where SP.DocPref = 'Auto' "
                                      "and SP.DocId in (179, 180)"));
    rs.next();
    autoLines = rs.value(0).toLongLong();
    return secs;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    const int scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;

    QTemporaryDir dir;
    const admin::DemoOptions o = BenchDemoOptions(scale);
    QElapsedTimer t;
    t.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    std::printf("demo scale %d: %lld posting lines (%.0f s)\n", scale, qint64(demo.postingLines), seconds(t));
    std::fflush(stdout);

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);
    // Stock control off for the saves and the reprocessing alike.
    QString res1 = Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}));
    res1 = res1.leftJustified(8, QLatin1Char('0'));
    res1[7] = QLatin1Char('0');
    G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res1, G.intNewId});

    qint64 lines = 0;
    const double replay = replayOnce(lines);
    const auto replayed = ratesNow();
    t.restart();
    const wtrate::RecalcResult r = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId);
    const double recalc = seconds(t);
    // Both give the same rates (compared before the ratio is printed).
    const auto recalculated = ratesNow();
    int differ = 0;
    for (auto it = recalculated.cbegin(); it != recalculated.cend(); ++it) {
        const auto w = replayed.value(it.key(), {qQNaN(), qQNaN()});
        if (!(std::abs(w.first - it->first) <= 1e-6 * std::max(1.0, std::abs(w.first)))
            || !(std::abs(w.second - it->second) <= 1e-6 * std::max(1.0, std::abs(w.second))))
            ++differ;
    }
    differ += int(std::abs(qsizetype(replayed.size()) - qsizetype(recalculated.size())));
    qint64 rateRows = 0;
    const double bare = bareRates(rateRows);
    std::printf("recalculation: %lld lines, %d products; single replay %.1f s (%.3f s per 1000 lines), "
                "recalculation %.1f s (%.3f s per 1000 lines), ratio %.2f%s; rates of the two %s (%d differ); "
                "its %lld rate rows inserted bare %.2f s, recalculation / bare %.1f; load %s\n",
                lines, r.products, replay, replay * 1000 / std::max<qint64>(lines, 1), recalc,
                recalc * 1000 / std::max<qint64>(lines, 1), recalc / replay, r.error ? " FAILED" : "",
                differ == 0 ? "equal" : "DIFFER", differ, rateRows, bare, recalc / bare, qPrintable(load()));
    if (differ != 0)
        return 1;
    std::fflush(stdout);

    qint64 autoLines = 0;
    const qint64 dispatches = sales().size();
    const double saves = saveAutoDocs(autoLines);
    G.cnYear->exec(QStringLiteral("delete from SPDet where SPId in (select SPId from SP where DocId = 179 and DocPref = 'Auto')"));
    t.restart();
    const reproc::Outcome first = reproc::ReprocessAutoEntries();
    const double reproc1 = seconds(t);
    t.restart();
    const reproc::Outcome second = reproc::ReprocessAutoEntries();
    const double reproc2 = seconds(t);
    std::printf("reprocessing: %lld dispatches, %lld automatic lines; saves' automatic documents %.1f s "
                "(%.3f s per 1000 lines); run with issues made anew %.1f s (%.3f s per 1000, ratio %.2f; %lld made, "
                "%lld posted again); run posting everything again %.1f s (%.3f s per 1000, ratio %.2f)\n",
                dispatches, autoLines, saves, saves * 1000 / std::max<qint64>(autoLines, 1), reproc1,
                reproc1 * 1000 / std::max<qint64>(autoLines, 1), reproc1 / saves, first.made, first.rebuilt, reproc2,
                reproc2 * 1000 / std::max<qint64>(autoLines, 1), reproc2 / saves);
    ResetContext();
    return 0;
}

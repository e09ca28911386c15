/*
 * Reads the products of the chosen groups once, takes the quantities of all of them from a single
 * stock pass, and writes a row for each product that both filters let through. Rates are looked up
 * product by product, so the filters come first and a dropped product costs no rate lookup. The
 * pass returns its sums by position, which ties the order of the request to the reads in the loop.
 * Rows go through a batch into one run, and the order flush, commit, statistics closes it.
 */
#include "core/LibFun02.h"
#include "platform/db/Server.h"
#include "reports/StkMntRun.h"

#include "engine/Rates.h"
#include "engine/Stock.h"
#include "engine/StockPass.h"
#include "reports/StkReportRuns.h"

#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

// Document kinds of the rates.
const char* kFurtherReceiptKinds = "3,9,78,88,94,125,126,127,132,166,167,168,169,172,177,199";
// Serves two columns: Rate when valuing by last sales, and SalRate when sales quantities are asked
// for.
const char* kSalesKinds = "2,5,7,14,87,93,108,110,112,114,116,118,120,122,124,135,141,146,148,161,165";

// The kinds whose DocIdDef type code is in the list; empty when none.
KindList kindsOfTypes(const db::ConnPtr& datSet, const QString& list)
{
    return StockKinds::KindsOfTypeCodes(datSet, list);
}

// The zeros are what a product without postings shows. From rct on, the fields stand in the order
// of the sums requested in FillStkMnt.
struct Figures {
    double op = 0, cl = 0, rct = 0, isu = 0, pdn = 0, sal = 0, exc = 0, sht = 0;
};

}  // namespace

// Each code carries its own quotes, as FillStkMnt hands the list on. FillStkMnt does not put these
// defaults in for a blank list; the caller has to.
QString DefaultStkInTypes() { return QStringLiteral("'MRNS','PURC','SLRT','EXST','RPRD'"); }
QString DefaultStkOutTypes() { return QStringLiteral("'DLCH','SALE','PRRT','SHST','IPRD','ISSU'"); }

// Only closing 3 reads compare and qty: with compare 1 and qty 5, a balance of 4 is kept and 5 is
// not. The equality test is exact, without a tolerance.
bool FilterClosing(const StkMntOptions& o, double closing)
{
    switch (o.closing) {
    case 0: return closing <= 0;
    case 1: return closing > 0;
    case 2: return true;
    case 3:
        switch (o.compare) {
        case 0: return closing == o.qty;
        case 1: return closing < o.qty;
        case 2: return closing > o.qty;
        default: return false;
        }
    default: return false;
    }
}

// Codes 1 and 2 split the products at zero. An unknown code keeps the product here, while in
// FilterClosing it drops it.
bool FilterMovement(const StkMntOptions& o, double moved)
{
    switch (o.movement) {
    case 1: return moved > 0;
    case 2: return moved <= 0;
    default: return true;
    }
}

int FillStkMnt(const StkMntOptions& o, qint32 runId, const StkMntConnections& cn,
               const std::function<void(int, int)>& progress)
{
    // Leaves before the run is opened, so nothing is written and progress is not called.
    if (o.groupIds.isEmpty())
        return 0;

    // The products of the checked groups (of the supplier), with their group
    // names, unit and, for the simple report, the first attribute field.
    qint64 locationField = 0;
    // The lowest PrdFldId of this NewId is taken as the location. Without the table or a matching
    // field the id stays 0.
    if (o.simple && cn.mst->tableExists(QStringLiteral("PrdFld"))) {
        auto rs = cn.mst->query(QStringLiteral("SELECT PrdFldId FROM PrdFld WHERE NewId = ? ORDER BY PrdFldId"), {o.newId});
        if (rs.next())
            locationField = rs.lng(QStringLiteral("PrdFldId"));
    }
    StkProductQuery q;
    q.newId = o.newId;
    q.groupIds = o.groupIds;
    q.sourceId = o.sourceId;
    q.locationField = locationField;
    const db::Table products = ReadStkProducts(cn.mst, q);

    // Every figure of every product in one pass over the year's postings.
    const KindList inKinds = o.inTypes.trimmed().isEmpty() ? KindList() : kindsOfTypes(cn.datSet, o.inTypes);
    const KindList outKinds = o.outTypes.trimmed().isEmpty() ? KindList() : kindsOfTypes(cn.datSet, o.outTypes);
    StockPassRequest req;
    req.newId = o.newId;
    req.oldId = o.oldId;
    req.yearStart = o.yearStart;
    req.from = o.from;
    req.to = o.to;
    // The order is fixed, because the loop reads the sums back as 0 to 5. A figure that is
    // switched off passes an empty list instead of being left out, which would shift the ones
    // after it.
    req.sums = {inKinds,
                outKinds,
                StockKinds::DocTypeClass(QStringLiteral("PDN")),
                o.salesQty ? kindsOfTypes(cn.datSet, QStringLiteral("'SALE'")) : KindList(),
                o.excessShortage ? StockKinds::DocTypeClass(QStringLiteral("EXC")) : KindList(),
                o.excessShortage ? StockKinds::DocTypeClass(QStringLiteral("SHT")) : KindList()};
    const QHash<qint64, StockFigures> pass = ReadStockFigures(cn.year, req);

    db::RunWrite t(cn.work, runId, {{QStringLiteral("StkMnt"), QStringLiteral("StkId")}});
    // The rows go to the work database in batches: on a server a round trip
    // carries many rows instead of one.
    db::InsertBatch rows(cn.work, QStringLiteral("StkMnt"),
                         {QStringLiteral("StkId"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("PrdCode"),
                          QStringLiteral("PrdSubGrp"), QStringLiteral("PrdMnGrp"), QStringLiteral("Location"), QStringLiteral("OpQty"),
                          QStringLiteral("PrdnQty"), QStringLiteral("RctQty"), QStringLiteral("IsuQty"), QStringLiteral("ClStk"),
                          QStringLiteral("Rate"), QStringLiteral("DocId"), QStringLiteral("MdlId"), QStringLiteral("Unit"),
                          QStringLiteral("SalQty"), QStringLiteral("SalRate"), QStringLiteral("ExcQty"), QStringLiteral("ShrtQty")});
    const int max = products.size();
    int written = 0;
    for (int i = 0; i < max; ++i) {
        const QVariantList& r = products.rows.at(i);
        const qint64 prd = r.at(0).toLongLong();
        const StockFigures sf = pass.value(prd);
        Figures f;
        f.op = sf.op;
        f.cl = sf.cl;
        // A product missing from the pass comes back as a default value without sums; the test
        // leaves its figures at 0 instead of indexing an empty list.
        if (sf.sums.size() == 6) {
            f.rct = sf.sums[0];
            f.isu = sf.sums[1];
            f.pdn = sf.sums[2];
            f.sal = sf.sums[3];
            f.exc = sf.sums[4];
            f.sht = sf.sums[5];
        }
        // Receipts and issues are added, not netted: 10 in and 10 out count as 20 moved, so the
        // product is a moving one.
        const bool keep = FilterClosing(o, f.cl) && FilterMovement(o, f.rct + f.isu);
        if (keep) {
            double rate = 0, salRate = 0;
            if (o.withValue) {
                switch (o.valueBy) {
                case 0:
                    rate = GetValRate(cn.year, o.to, prd, QLatin1String(kPurchaseKinds), QStringLiteral("Tns"), QStringLiteral("Pur"));
                    // A rate of 0 means none was found; the further receipt kinds are tried only
                    // then, so a rate from the first list wins.
                    if (rate == 0)
                        rate = GetValRate(cn.year, o.to, prd, QLatin1String(kFurtherReceiptKinds), QStringLiteral("Tns"),
                                          QStringLiteral("Pur"));
                    break;
                case 1:
                    rate = GetValRate(cn.year, o.to, prd, QLatin1String(kSalesKinds), QStringLiteral("Tns"), QStringLiteral("Sal"));
                    break;
                case 2:
                    rate = GetValRate(cn.mst, o.to, prd, QString(), QStringLiteral("Mst"), QStringLiteral("Pur"));
                    break;
                case 3:
                    rate = GetValRate(cn.mst, o.to, prd, QString(), QStringLiteral("Mst"), QStringLiteral("Sal"));
                    break;
                // Takes valueBy 4 and any other value.
                default:
                    rate = GetRevRate(cn.year, o.to, prd, QLatin1String(kPurchaseKinds), 0);
                    break;
                }
                // Applies to every valueBy, sales included: when the chosen lookup gives 0 and the
                // first matching opening row holds 12.5, Rate becomes 12.5.
                if (rate == 0) {
                    auto rs = cn.year->query(QStringLiteral("SELECT Rate FROM OpStk WHERE DocId IN (84, 85, 98, 99) AND NewId = ? "
                                                            "AND OldId = ? AND PrdId = ? ORDER BY OpStkId LIMIT 1"),
                                             {o.newId, o.oldId, prd});
                    if (rs.next())
                        rate = rs.value(0).toDouble();
                }
            }
            if (o.salesQty)
                salRate = GetValRate(cn.year, o.to, prd, QLatin1String(kSalesKinds), QStringLiteral("Tns"), QStringLiteral("Sal"));
            // The values must follow the column list given to the batch, where production comes
            // before receipts, unlike in Figures.
            rows.add({runId, prd, r.at(1).toString().trimmed().toUpper(), r.at(2).toString().trimmed(),
                      r.at(3).toString().trimmed().toUpper(), r.at(4).toString().trimmed().toUpper(),
                      o.simple ? r.at(6).toString() : QString(), f.op, f.pdn, f.rct, f.isu, f.cl, rate, 0, 0,
                      r.at(5).toString(), o.salesQty ? f.sal : 0.0, salRate, o.excessShortage ? f.exc : 0.0,
                      o.excessShortage ? f.sht : 0.0});
            ++written;
        }
        if (progress)
            progress(i + 1, max);
    }
    // Rows still held in the batch must go out before the commit, or the end of the run would be
    // missing from it.
    rows.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("StkMnt")}, written);
    return written;
}

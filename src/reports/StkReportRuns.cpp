/*
 * Fills four work tables for the stock reports: TempTbl1, StkMnt by movement classes, StkPos and
 * StkMntDtPrd. The fills share one path: settle the products, take their quantities from one stock
 * pass, choose the rows in memory, then write them. Where rates are needed they are fetched in one
 * call for the kept products only. Writing also has a fixed order: the run's old rows are deleted,
 * the run is opened, rows are batched, flushed and committed, and the statistics are refreshed
 * last. Results of the pass are looked up by product id, and a product without an entry counts as
 * having no stock and no movement.
 */
#include "reports/StkReportRuns.h"

#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "engine/StockPass.h"
#include "platform/db/FastRows.h"
#include "platform/db/FigureSum.h"
#include "platform/db/Server.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <vector>

using valrates::RateChain;
using valrates::Step;

namespace {

// Column indexes of ReadStkProducts.
enum PrdCol { cPrdId, cPrdName, cPrdCode, cGrpName, cMnGrpName, cUnit, cLocation, cGrpId, cMinLevel, cMaxLevel };

QString upperTrim(const QVariant& v) { return v.toString().trimmed().toUpper(); }

// The figures of the products over the period with the receipt and issue
// classes as sums 0 and 1.
QHash<qint64, StockFigures> classFigures(const StkMntConnections& cn, int newId, int oldId, const QDate& yearStart,
                                         const QDate& from, const QDate& to, const QList<qint64>& products)
{
    StockPassRequest req;
    req.newId = newId;
    req.oldId = oldId;
    req.yearStart = yearStart;
    req.from = from;
    req.to = to;
    req.sums = {StockKinds::MovementClass(QStringLiteral("REC")), StockKinds::MovementClass(QStringLiteral("ISS"))};
    // An empty list leaves the pass open to all products. Callers use this on purpose for
    // whole-list runs and long lists, then pick their own products from the result.
    req.products = products;
    return ReadStockFigures(cn.year, req);
}

// The closing balance alone at `to` (figures' cl; no opening, no sums).
QHash<qint64, StockFigures> closingFigures(const StkMntConnections& cn, int newId, int oldId, const QDate& yearStart,
                                           const QDate& to, const QList<qint64>& products)
{
    StockPassRequest req;
    req.newId = newId;
    req.oldId = oldId;
    req.yearStart = yearStart;
    // Only the balance at the end date is wanted, so the period simply begins with the year and no
    // sums are requested.
    req.from = yearStart;
    req.to = to;
    req.products = products;
    return ReadStockFigures(cn.year, req);
}

// Figures without sums, from closingFigures or for a product without an entry, read as 0 here
// instead of indexing past the end.
double sumAt(const StockFigures& f, int i) { return i < f.sums.size() ? f.sums.at(i) : 0.0; }

QHash<qint64, double> ratesOf(const StkMntConnections& cn, int newId, int oldId, const QDate& date, RateReport report,
                              int method, const QList<qint64>& products)
{
    // Here an empty list means no product to price, not all products as in the stock pass, so it
    // ends before any lookup.
    if (products.isEmpty())
        return {};
    return valrates::ValuationRates({cn.mst, cn.year, newId, oldId}, date, ReportRateChain(report, method), products);
}

void progressTo(const RunProgress& progress, int value, int max)
{
    if (progress)
        progress(value, max);
}

}  // namespace

// ---------------------------------------------------------------- products

namespace {

// "FROM PrdMst ... WHERE ..." of the products of a query, with the masters'
// names joined when `names`, and its ORDER BY; its values appended to p.
QString productsFrom(const StkProductQuery& q, bool names, QVariantList& p)
{
    // The question marks are matched to p by position: NewId, then the group ids, then the
    // supplier. A caller with placeholders in its select list must put those values into p before
    // calling.
    QString sql = QStringLiteral(" FROM PrdMst");
    if (names)
        sql += QStringLiteral(" LEFT JOIN PrdGrpMst ON PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
                              "LEFT JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId "
                              "LEFT JOIN UnitMst ON UnitMst.UnitId = PrdMst.PrdUnit1Id");
    sql += QStringLiteral(" WHERE PrdMst.NewId = ?");
    p << q.newId;
    if (!q.all)
        sql += QStringLiteral(" AND PrdMst.PrdGrpId IN (") + BindList(q.groupIds, p) + QLatin1Char(')');
    if (q.sourceId > 0) {
        // A product listed twice for the supplier is read once.
        sql += QStringLiteral(" AND PrdMst.PrdId IN (SELECT PrdId FROM PrdSource WHERE ActId = ?)");
        p << q.sourceId;
    }
    // PrdId settles the order of products that share a name, so it is the same on each run.
    // Without byName no order is asked of the database.
    if (q.byName)
        sql += QStringLiteral(" ORDER BY PrdMst.PrdName, PrdMst.PrdId");
    return sql;
}

}  // namespace

// Without q.all an empty group list means no products, and the result is an empty table. The left
// joins keep a product that has no group, main group or unit, and the one-row subquery for the
// location keeps a product with several field values from appearing more than once.
db::Table ReadStkProducts(const db::ConnPtr& mst, const StkProductQuery& q)
{
    if (!q.all && q.groupIds.isEmpty())
        return {};
    // The location placeholder stands in the select list, ahead of those added by productsFrom, so
    // its value goes in first.
    QVariantList p{q.locationField};
    // PrdCol and FillStkMnt read these columns by position; a new column belongs at the end, with
    // its entry in PrdCol.
    const QString sql = QStringLiteral(
        "SELECT PrdMst.PrdId, PrdMst.PrdName, PrdMst.PrdCode, PrdGrpMst.PrdGrpName, PrdGrpMn.PrdGrpMnName, "
        "UnitMst.UnitSName, (SELECT PrdFldVal FROM PrdDetFld WHERE PrdDetFld.PrdId = PrdMst.PrdId AND PrdFldId = ? "
        "ORDER BY PrdDetFldId LIMIT 1) AS Location, PrdMst.PrdGrpId, PrdMst.PrdMinLevel, PrdMst.PrdMaxLevel") +
        productsFrom(q, true, p);
    return RequireConn(mst)->fetchAll(sql, p);
}

// ---------------------------------------------------------------- rate chains

RateChain ReportRateChain(RateReport report, int method)
{
    const QString p19 = QLatin1String(valrates::kPurchase19), p20 = QLatin1String(valrates::kPurchase20),
                  sales = QLatin1String(valrates::kSales);
    const valrates::RateStep opening{Step::OpeningRate, QString()};
    const valrates::RateStep kind147{Step::LastLine, QStringLiteral("147")};
    // A chain holds its steps in order of preference. Methods 0 to 3 start from the same source in
    // every report, but the purchase kinds differ: p20 for Valuation and ByList, p19 for the other
    // two. Method 4 is the revised net rate for Valuation, the last net rate for BankStatement and
    // ByList, and gives an empty chain for MovingItems.
    switch (report) {
    case RateReport::Valuation:
        // Purchase, then the opening rate, then the last line of kind 147.
        switch (method) {
        case 0: return {{Step::LastLine, p20}, opening, kind147};
        case 1: return {{Step::LastLine, sales}};
        case 2: return {{Step::MasterPurchase, QString()}, opening, kind147};
        case 3: return {{Step::MasterSale, QString()}};
        case 4: return {{Step::RevisedNet, p20}, opening, kind147};
        default: return {};
        }
    case RateReport::MovingItems:
        switch (method) {
        case 0: return {{Step::LastLine, p19}, opening};
        case 1: return {{Step::LastLine, sales}};
        case 2: return {{Step::MasterPurchase, QString()}, opening};
        case 3: return {{Step::MasterSale, QString()}};
        default: return {};
        }
    case RateReport::BankStatement:
        switch (method) {
        case 0: return {{Step::LastLine, p19}, opening};
        case 1: return {{Step::LastLine, sales}};
        case 2: return {{Step::MasterPurchase, QString()}, opening};
        case 3: return {{Step::MasterSale, QString()}};
        case 4: return {{Step::LastNet, p19}, opening};
        default: return {};
        }
    case RateReport::ByList:
        // Every method falls back to the opening rate.
        switch (method) {
        case 0: return {{Step::LastLine, p20}, opening};
        case 1: return {{Step::LastLine, sales}, opening};
        case 2: return {{Step::MasterPurchase, QString()}, opening};
        case 3: return {{Step::MasterSale, QString()}, opening};
        case 4: return {{Step::LastNet, p20}, opening};
        default: return {};
        }
    }
    // Reached only by a report value outside the four cases, since each inner switch returns for
    // every method.
    return {};
}

// ---------------------------------------------------------------- TempTbl1

int FillTempTbl1(const StkValOptions& o, qint32 runId, const StkMntConnections& cn, const RunProgress& progress)
{
    StkProductQuery q;
    q.newId = o.newId;
    // Group 0 stands for all groups; the list set next then holds just that 0 and is not read,
    // because q.all drops the group condition.
    q.all = o.groupId == 0;
    q.groupIds = {o.groupId};
    q.byName = true;
    // The rows copy the product and its group alone: no names are joined.
    struct Product {
        qint64 prd, grp;
    };
    std::vector<Product> products;
    {
        QVariantList p;
        const QString sql = QStringLiteral("SELECT PrdMst.PrdId, PrdMst.PrdGrpId") + productsFrom(q, false, p);
        db::RowReader rs(RequireConn(cn.mst), sql, p);
        while (rs.next())
            products.push_back({rs.int64(0), rs.int64(1)});
    }
    const bool valuation = o.variant == MovVariant::Valuation;
    QList<qint64> ids;
    // For all groups the ids stay empty, which opens the stock pass to every product instead of
    // binding the whole list.
    if (!q.all)
        for (const Product& pr : products)
            ids << pr.prd;
    // The valuation reads the closing balance at its one date only.
    const QHash<qint64, StockFigures> figures = valuation ? closingFigures(cn, o.newId, o.oldId, o.yearStart, o.to, ids)
                                                          : classFigures(cn, o.newId, o.oldId, o.yearStart, o.from, o.to, ids);
    struct Row {
        qint64 grp, prd;
        double bal, tot;
    };
    QList<Row> rows;
    QList<qint64> kept;
    rows.reserve(qsizetype(products.size()));
    kept.reserve(qsizetype(products.size()));
    // Declared outside the loop so that the reference f can point at it for a product without
    // figures, with no copy of the figures made per product.
    const StockFigures none;
    for (const Product& pr : products) {
        const auto found = figures.constFind(pr.prd);
        const StockFigures& f = found == figures.cend() ? none : *found;
        const double moved = db::FigureTotal({sumAt(f, 0), sumAt(f, 1)});
        // The two sums are tested one by one, not through their total: receipts of 4 and issues of
        // -4 add up to 0, yet the product has moved. A product that stays gets the period's
        // opening as its BalQty and 0 as TotQty.
        if (o.variant == MovVariant::NonMoving) {
            if (sumAt(f, 0) != 0 || sumAt(f, 1) != 0)
                continue;
            rows.append({pr.grp, pr.prd, f.op, 0});
        } else {
            // BalQty is the closing balance. TotQty adds both directions, so 5 received and 3
            // issued give 8; the valuation has no movement sums and writes 0.
            rows.append({pr.grp, pr.prd, f.cl, valuation ? 0.0 : moved});
        }
        kept << pr.prd;
    }
    const QHash<qint64, double> rates = ratesOf(cn, o.newId, o.oldId, o.to,
                                                valuation ? RateReport::Valuation : RateReport::MovingItems, o.method, kept);

    const QList<db::RunTable> tables{{QStringLiteral("TempTbl1"), QStringLiteral("TempTbl1Id")}};
    // Clears what an earlier fill left under the same run id, so that filling again replaces the
    // rows instead of adding to them.
    db::deleteRunRows(cn.work, runId, tables);
    db::RunWrite t(cn.work, runId, tables);
    db::RowWriter batch(cn.work, QStringLiteral("TempTbl1"),
                        {QStringLiteral("TempTbl1Id"), QStringLiteral("PrdGrpId"), QStringLiteral("PrdId"), QStringLiteral("BalQty"),
                         QStringLiteral("Rate"), QStringLiteral("TotQty")});
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows.at(i);
        // The values go in by position and must match the column list above. A product without a
        // rate gets 0.
        batch.add(qint64(runId)).add(r.grp).add(r.prd).add(r.bal).add(rates.value(r.prd)).add(r.tot);
        batch.endRow();
        progressTo(progress, i + 1, rows.size());
    }
    batch.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("TempTbl1")}, rows.size());
    // The loop counts rows, which may be fewer than the products or none; this last step brings
    // the progress to its end in either case.
    progressTo(progress, int(products.size()), int(products.size()));
    return rows.size();
}

// ---------------------------------------------------------------- StkMnt by classes

double LeadingNumber(const QString& text)
{
    // Reads the number a text begins with and ignores the rest. In "-12.5kg" the sign, two digits,
    // the point and one more digit are taken, the scan stops at k with i at 5, and the result is
    // -12.5. A second point also stops it, so "1.2.3" gives 1.2. Without any digit, as in "abc",
    // "-" or an empty text, the result is 0.
    const QString s = text.trimmed();
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    bool dot = false;
    int digits = 0;
    for (; i < s.size(); ++i) {
        if (s[i].isDigit())
            ++digits;
        else if (s[i] == QLatin1Char('.') && !dot)
            dot = true;
        else
            break;
    }
    return digits > 0 ? s.left(i).toDouble() : 0.0;
}

int FillStkMntClasses(const StkClassOptions& o, qint32 runId, const StkMntConnections& cn, const RunProgress& progress)
{
    StkProductQuery q;
    q.newId = o.newId;
    // A list fill reads the products of all groups first and narrows them to the picked ids below;
    // otherwise the group list narrows the query itself.
    q.all = o.listFill;
    q.groupIds = o.groupIds;
    q.sourceId = o.sourceNarrowsRun ? o.sourceId : 0;
    // The simple form asks for field 1 directly, where FillStkMnt looks up the lowest field id.
    q.locationField = o.simple ? 1 : 0;
    const db::Table products = ReadStkProducts(cn.mst, q);

    // The products of the run in its order: the picked ones (each once, only
    // those read) or the tree's.
    QList<int> order;
    // order holds row positions in products, not ids. Picks keep the order they were made in: with
    // 7, 9, 7 picked and 9 not among the products read, only the position of 7 goes in, once.
    if (o.listFill) {
        QHash<qint64, int> at;
        for (int i = 0; i < products.size(); ++i)
            at.insert(products.rows.at(i).at(cPrdId).toLongLong(), i);
        QSet<qint64> seen;
        for (qint64 id : o.pickedIds) {
            if (seen.contains(id) || !at.contains(id))
                continue;
            seen.insert(id);
            order << at.value(id);
        }
    } else {
        for (int i = 0; i < products.size(); ++i)
            order << i;
    }
    QList<qint64> ids;
    for (int i : order)
        ids << products.rows.at(i).at(cPrdId).toLongLong();
    // Picked ids are passed on whatever their number. A tree's ids are passed only up to 500; from
    // 501 on the list is left empty and the pass runs unrestricted, which spares a very long bound
    // list.
    const QHash<qint64, StockFigures> figures =
        classFigures(cn, o.newId, o.oldId, o.yearStart, o.from, o.to, o.listFill || ids.size() <= 500 ? ids : QList<qint64>());
    const QHash<qint64, double> counts =
        o.phyStk ? ReadPhysCounts(cn.year, o.newId, o.oldId, o.to) : QHash<qint64, double>();

    // Borrows FilterClosing from the stock movement run so that the closing codes mean the same in
    // both. It reads just these three fields; the other options keep their defaults.
    StkMntOptions filter;
    filter.closing = o.closing;
    filter.compare = o.compare;
    filter.qty = o.qty;
    QList<int> kept;
    QList<qint64> keptIds;
    for (int i : order) {
        const qint64 prd = products.rows.at(i).at(cPrdId).toLongLong();
        // A product without postings has a closing of 0 here, so it is kept by "zero or less" and
        // dropped by "above zero".
        if (FilterClosing(filter, figures.value(prd).cl)) {
            kept << i;
            keptIds << prd;
        }
    }
    const QHash<qint64, double> rates =
        o.withValue ? ratesOf(cn, o.newId, o.oldId, o.to, o.rates, o.method, keptIds) : QHash<qint64, double>();

    // These seven columns are written in every form. The optional groups follow, and the row
    // values below are appended under the same conditions in the same order; a change to one side
    // needs the same change on the other.
    QStringList cols{QStringLiteral("StkId"), QStringLiteral("PrdId"), QStringLiteral("OpQty"), QStringLiteral("ClStk"),
                     QStringLiteral("RctQty"), QStringLiteral("IsuQty"), QStringLiteral("Rate")};
    if (o.names)
        cols << QStringLiteral("PrdName") << QStringLiteral("PrdCode") << QStringLiteral("PrdSubGrp") << QStringLiteral("PrdMnGrp")
             << QStringLiteral("Location") << QStringLiteral("DocId") << QStringLiteral("MdlId") << QStringLiteral("Unit");
    if (o.phyStk)
        cols << QStringLiteral("PhyStk");

    const QList<db::RunTable> tables{{QStringLiteral("StkMnt"), QStringLiteral("StkId")}};
    db::deleteRunRows(cn.work, runId, tables);
    db::RunWrite t(cn.work, runId, tables);
    db::InsertBatch batch(cn.work, QStringLiteral("StkMnt"), cols);
    int n = 0;
    for (int i : kept) {
        const QVariantList& r = products.rows.at(i);
        const qint64 prd = r.at(cPrdId).toLongLong();
        const StockFigures f = figures.value(prd);
        const double rct = sumAt(f, 0), isu = sumAt(f, 1);
        double rate = rates.value(prd);
        // The margin is a percentage on top of the rate: 200 with a margin of 10 becomes 220. A
        // negative margin lowers it.
        if (o.margin != 0)
            rate += rate * o.margin / 100;
        // The opening is worked back from the closing and not taken from f.op, so that each row
        // adds up: closing 12, receipts 5 and issues 3 give 12 - 5 + 3 = 10. Whatever other kinds
        // did to the balance in the period is therefore contained in the opening.
        QVariantList v{runId, prd, db::FigureTotal({f.cl, -rct, isu}), f.cl, rct, isu, rate};
        if (o.names)
            v << upperTrim(r.at(cPrdName)) << r.at(cPrdCode).toString().trimmed() << upperTrim(r.at(cGrpName))
              << upperTrim(r.at(cMnGrpName)) << (o.simple ? r.at(cLocation).toString() : QString()) << 0 << 0
              << r.at(cUnit).toString();
        if (o.phyStk)
            v << counts.value(prd);
        batch.add(v);
        progressTo(progress, ++n, kept.size());
    }
    batch.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("StkMnt")}, kept.size());
    return kept.size();
}

// ---------------------------------------------------------------- StkPos

bool FilterPosition(const StkPosOptions& o, double balance, double minLevel, double maxLevel)
{
    // Positions 0 to 3 look at the balance alone, 4 and 5 at the product's levels. Position 4
    // skips products whose minimum is not above 0 and includes the level itself: with a minimum of
    // 10, a balance of 10 is listed although its deficit is 0.
    switch (o.position) {
    case 0: return balance <= 0;
    case 1: return balance > 0;
    case 2: return true;
    case 3:
        switch (o.compare) {
        case 0: return balance == o.qty;
        case 1: return balance < o.qty;
        case 2: return balance > o.qty;
        default: return false;
        }
    case 4: return minLevel > 0 && balance <= minLevel;
    case 5: return balance >= maxLevel;
    default: return false;
    }
}

int FillStkPos(const StkPosOptions& o, qint32 runId, const StkMntConnections& cn, const RunProgress& progress)
{
    StkProductQuery q;
    q.newId = o.newId;
    q.groupIds = o.groupIds;
    q.sourceId = o.sourceId;
    // The products with what the rows copy, read once into plain rows; the
    // groups' names and the units' short names (a few rows each) read apart,
    // each made once for all its products.
    struct Product {
        qint64 prd;
        QString code, name;
        double minLevel, maxLevel;
        const QPair<QString, QString>* group;   // the group's and main group's names; nullptr: none
        const QString* unit;                    // nullptr: none
    };
    std::vector<Product> products;
    // The products keep pointers into these two hashes. Both must be complete before the products
    // are read and stay unchanged until the last row is written, since an insert can move the
    // values and leave the pointers dangling.
    QHash<qint64, QPair<QString, QString>> groups;
    QHash<qint64, QString> units;
    // With no groups the product list stays empty, but the run is still cleared and committed, so
    // it ends with 0 rows and not with those of an earlier fill.
    if (!q.groupIds.isEmpty()) {
        const db::ConnPtr& mst = RequireConn(cn.mst);
        QVariantList p;
        QString sql = QStringLiteral("SELECT PrdGrpMst.PrdGrpId, PrdGrpMst.PrdGrpName, PrdGrpMn.PrdGrpMnName FROM PrdGrpMst "
                                     "LEFT JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId WHERE PrdGrpMst.PrdGrpId IN (") +
                      BindList(q.groupIds, p) + QLatin1Char(')');
        for (db::RowReader rs(mst, sql, p); rs.next();)
            groups.insert(rs.int64(0), {rs.text(1).trimmed().toUpper(), rs.text(2).trimmed().toUpper()});
        for (db::RowReader rs(mst, QStringLiteral("SELECT UnitId, UnitSName FROM UnitMst")); rs.next();)
            units.insert(rs.int64(0), rs.text(1));
        // The next statement has its own placeholders, starting with NewId; group ids left over
        // from the first query would shift every value.
        p.clear();
        sql = QStringLiteral("SELECT PrdMst.PrdId, PrdMst.PrdCode, PrdMst.PrdName, PrdMst.PrdGrpId, PrdMst.PrdUnit1Id, PrdMst.PrdMinLevel, "
                             "PrdMst.PrdMaxLevel") +
              productsFrom(q, false, p);
        for (db::RowReader rs(mst, sql, p); rs.next();) {
            const auto g = groups.constFind(rs.int64(3));
            // A null unit id is sorted out before the lookup, so it cannot match a unit through
            // the number a null reads as.
            const auto u = rs.isNull(4) ? units.cend() : units.constFind(rs.int64(4));
            products.push_back({rs.int64(0), rs.text(1).trimmed(), rs.text(2).trimmed().toUpper(), rs.real(5), rs.real(6),
                                g == groups.cend() ? nullptr : &*g, u == units.cend() ? nullptr : &*u});
        }
    }
    QList<qint64> ids;
    // Above 500 products the ids stay empty and the pass covers all products; the loop below still
    // picks only those read here.
    if (products.size() <= 500)
        for (const Product& pr : products)
            ids << pr.prd;
    const QHash<qint64, StockFigures> figures = closingFigures(cn, o.newId, o.oldId, o.yearStart, o.asOn, ids);

    const QList<db::RunTable> tables{{QStringLiteral("StkPos"), QStringLiteral("StkPosId")}};
    db::deleteRunRows(cn.work, runId, tables);
    db::RunWrite t(cn.work, runId, tables);
    db::RowWriter batch(cn.work, QStringLiteral("StkPos"),
                        {QStringLiteral("StkPosId"), QStringLiteral("PrdId"), QStringLiteral("PrdCode"), QStringLiteral("PrdName"),
                         QStringLiteral("PrdSubGrp"), QStringLiteral("PrdMnGrp"), QStringLiteral("BalStk"), QStringLiteral("MinLevel"),
                         QStringLiteral("MaxLevel"), QStringLiteral("Dificit"), QStringLiteral("OverStk"), QStringLiteral("DocId"),
                         QStringLiteral("MdlId"), QStringLiteral("Unit")});
    int written = 0;
    const int count = int(products.size());
    for (int i = 0; i < count; ++i) {
        const Product& r = products.at(size_t(i));
        const auto found = figures.constFind(r.prd);
        // A product without an entry has a balance of 0 and still goes through the filter, so it
        // can be listed as out of stock or below its minimum.
        const double bal = found == figures.cend() ? 0.0 : found->cl;
        if (FilterPosition(o, bal, r.minLevel, r.maxLevel)) {
            // Below the minimum: the deficit; otherwise above the maximum: the excess.
            const double deficit = bal < r.minLevel ? db::FigureTotal({r.minLevel, -bal}) : 0.0;
            // The first condition keeps the two figures exclusive even if a minimum lies above the
            // maximum. With levels 10 and 50, a balance of 4 gives a deficit of 6 and no excess,
            // and 65 gives an excess of 15 and no deficit.
            const double over = bal >= r.minLevel && bal > r.maxLevel ? db::FigureTotal({bal, -r.maxLevel}) : 0.0;
            const QString none;
            batch.add(qint64(runId)).add(r.prd).add(r.code).add(r.name).add(r.group ? r.group->first : none);
            batch.add(r.group ? r.group->second : none).add(bal).add(r.minLevel).add(r.maxLevel).add(deficit).add(over);
            batch.add(qint64(0)).add(qint64(0)).add(r.unit ? *r.unit : none);
            batch.endRow();
            ++written;
        }
        progressTo(progress, i + 1, count);
    }
    batch.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("StkPos")}, written);
    return written;
}

// ---------------------------------------------------------------- StkMntDtPrd

int FillStkMntDtPrd(const StkDtPrdOptions& o, qint32 runId, const StkMntConnections& cn, const RunProgress& progress)
{
    StockPassRequest req;
    req.newId = o.newId;
    req.oldId = o.oldId;
    req.yearStart = o.yearStart;
    req.from = o.from;
    req.to = o.to;
    req.sums = {StockKinds::MovementClass(QStringLiteral("REC")), StockKinds::MovementClass(QStringLiteral("ISS"))};
    for (const auto& p : o.products)
        req.products << p.first;
    // Each chosen product's opening and days, read once by product.
    QHash<qint64, ProductDays> days;
    // Without chosen products nothing is read, and the run is still cleared and committed empty.
    if (!req.products.isEmpty())
        days = ReadStockDays(cn.year, req);

    // Only this run's rows: another window's run stays.
    const QList<db::RunTable> tables{{QStringLiteral("StkMntDtPrd"), QStringLiteral("STDID")}};
    db::deleteRunRows(cn.work, runId, tables);
    db::RunWrite t(cn.work, runId, tables);
    db::RowWriter batch(cn.work, QStringLiteral("StkMntDtPrd"),
                        {QStringLiteral("STDID"), QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("DocDate"),
                         QStringLiteral("OpQty"), QStringLiteral("RctQty"), QStringLiteral("IsuQty"), QStringLiteral("ClStk")});
    // The closing is worked out from the row's own figures, so each row adds up: opening 20,
    // receipts 5 and issues 3 give 22.
    auto row = [&](qint64 prd, const QString& name, const QString& day, double op, double rct, double isu) {
        batch.add(qint64(runId)).add(prd).add(name).add(day).add(op).add(rct).add(isu).add(db::FigureTotal({op, rct, -isu}));
        batch.endRow();
    };
    const QString fromText = o.from.toString(Qt::ISODate);
    int written = 0;
    for (int i = 0; i < o.products.size(); ++i) {
        const qint64 prd = o.products.at(i).first;
        const QString& name = o.products.at(i).second;
        const auto found = days.constFind(prd);
        // A product without an entry gets no row, but it still counts towards the progress.
        if (found == days.cend()) {
            progressTo(progress, i + 1, o.products.size());
            continue;
        }
        const ProductDays& f = *found;
        // Without receipts or issues of the classes in the period, one row of
        // the opening on the first day.
        db::FigureSum rctAll, isuAll;
        // Both classes are totalled over the whole period first, because the single opening row
        // depends on all the days together.
        for (qsizetype k = 0; k < f.days.size(); ++k) {
            rctAll.add(f.sum(k, 0));
            isuAll.add(f.sum(k, 1));
        }
        // An opening of 0 with no receipts or issues writes no such row, so an idle product
        // without stock stays out of the report.
        if (rctAll.isZero() && isuAll.isZero() && f.op != 0) {
            row(prd, name, fromText, f.op, 0.0, 0.0);
            ++written;
        }
        // Each day's opening is the balance before it: the period's opening
        // and the balance's movement of the days before.
        db::FigureSum opening;
        opening.add(f.op);
        for (qsizetype k = 0; k < f.days.size(); ++k) {
            const StockDay& d = f.days.at(k);
            const double rct = f.sum(k, 0), isu = f.sum(k, 1);
            // A day on which only kinds outside the two classes moved stock gets no row of its
            // own.
            if (rct != 0 || isu != 0) {
                row(prd, name, d.text, opening.value(), rct, isu);
                ++written;
            }
            // Stands outside the test so that a day without a row still carries its movement
            // forward. It adds the balance's own movement, not receipts less issues: if a day
            // opens at 20 and its balance moves by 4, the next opens at 24, even where the row's
            // closing shows 22.
            opening.add(d.balanceMove);
        }
        progressTo(progress, i + 1, o.products.size());
    }
    // The last rows may still be in the batch, so they are sent before the commit ends the run.
    batch.flush();
    t.commit();
    db::refreshRunStatistics(cn.work, {QStringLiteral("StkMntDtPrd")}, written);
    return written;
}

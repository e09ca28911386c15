/*
 * Values a company's stock on a day as the sum, over its products, of quantity times a rate picked
 * by `method`. GetStockValue takes each product's quantity from GetOpClStk and its rate from
 * valuationRate, which falls back on openingRate. Company and year come from the global G, so G
 * must be set before the call. One product with unknown stock makes the whole result
 * kStockUnknown, so callers must test for it before using the figure.
 */
#include "engine/StockValue.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "engine/Rates.h"
#include "engine/Stock.h"

#include <QProgressBar>

namespace {

double openingRate(const db::ConnPtr& cnYear, qint64 prdId)
{
    return Val(GetFldVal(cnYear,
                         QStringLiteral("Select Rate from OpStk where DocId In (84, 85, 98, 99) And NewId = ? And OldId = ? "
                                        "And PrdId = ?"),
                         {G.intNewId, G.intOldId, prdId}));
}

// Methods 1, 3 and 5 start from a purchase rate and go on to the fallbacks when it is 0. Methods 2
// and 4 return the sale rate as found, even 0, and an unlisted method gives 0.
double valuationRate(const db::ConnPtr& cnMst, const db::ConnPtr& cnYear, const QDate& date, int method, qint64 prdId)
{
    const QString purchase = QLatin1String(kPurchaseKinds);
    double rate = 0;
    switch (method) {
    case 1: rate = GetValRate(cnYear, date, prdId, purchase, QStringLiteral("Tns"), QStringLiteral("Pur")); break;
    case 2: return GetValRate(cnYear, date, prdId, QLatin1String(kSaleKinds), QStringLiteral("Tns"), QStringLiteral("Sal"));
    case 3: rate = GetValRate(cnMst, date, prdId, QString(), QStringLiteral("Mst"), QStringLiteral("Pur")); break;
    case 4: return GetValRate(cnMst, date, prdId, QString(), QStringLiteral("Mst"), QStringLiteral("Sal"));
    case 5: rate = GetRevRateNet(cnYear, date, prdId, purchase, 0); break;
    default: return 0;
    }
    if (rate == 0)
        rate = openingRate(cnYear, prdId);
    // This last resort reads the year's connection even for method 3, which began in the master
    // one.
    if (rate == 0)
        rate = GetValRate(cnYear, date, prdId, QStringLiteral("147"), QStringLiteral("Tns"), QStringLiteral("Pur"));
    return rate;
}

}  // namespace

double GetStockValue(const db::ConnPtr& cnMst, const db::ConnPtr& cnYear, const QDate& date, int method, qint64 grpId,
                     const QString& which, QProgressBar* progress)
{
    // The opening of the whole company on the year's first day is summed from the stored opening
    // rows at their own rates, so `method` plays no part here. A group or another date takes the
    // loop below.
    if (which.trimmed().toUpper() == QLatin1String("OP") && date == G.dtFrDt && grpId == 0)
        return Val(GetFldVal(cnYear, QStringLiteral("Select Sum(Qty * Rate) from OpStk where NewId = ? and OldId = ?"),
                             {G.intNewId, G.intOldId}));

    db::Table products =
        grpId != 0 ? RequireConn(cnMst)->fetchAll(QStringLiteral("select PrdId from PrdMst where NewId = ? and PrdGrpId = ? "
                                                                 "order by PrdName"),
                                                  {G.intNewId, grpId})
                   : RequireConn(cnMst)->fetchAll(QStringLiteral("select PrdId from PrdMst where NewId = ? order by PrdName"),
                                                  {G.intNewId});
    if (progress && !products.isEmpty()) {
        progress->setMaximum(products.size());
        progress->setVisible(true);
    }
    double value = 0;
    for (int i = 0; i < products.size(); ++i) {
        if (progress)
            progress->setValue(i + 1);
        const qint64 prdId = products.value(i, QStringLiteral("PrdId")).toLongLong();
        const double qty = GetOpClStk(date, date, prdId, cnYear, which, G.intNewId, G.intOldId);
        // Leaving by break rather than return lets the progress bar still be hidden below.
        if (!StockKnown(qty)) {
            value = kStockUnknown;   // a value without this product's stock would be wrong
            break;
        }
        // A product at -5 adds nothing rather than lowering the total, and its rate is never
        // looked up.
        if (qty <= 0)
            continue;
        // With 10 in stock, no purchase rate and an opening rate of 12, method 1 adds 120.
        value += qty * valuationRate(cnMst, cnYear, date, method, prdId);
    }
    if (progress)
        progress->setVisible(false);
    return value;
}

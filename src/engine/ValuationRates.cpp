/*
 * Finds valuation rates for many products by running a chain of steps over a shrinking list.
 * ValuationRates hands the products still open to runStep, which reads document lines, master
 * rates or opening rows and puts the rates other than 0 into the shared result. Products that got
 * one leave the list, so an earlier step wins over a later one and the order of the chain decides
 * the answer. The line steps go through lastLines, which picks the newest line per product in
 * memory and has lineRate price it. GetLastNetRate takes the same path with one step and one
 * product.
 */
#include "engine/ValuationRates.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "platform/db/FastRows.h"

#include <QSet>
#include <QStringList>

#include <cmath>

namespace valrates {

const char* const kPurchase19 = "1,6,8,13,86,92,107,109,111,113,115,117,119,121,123,134,150,151,170";
const char* const kPurchase20 = "1,6,8,13,86,92,107,109,111,113,115,117,119,121,123,134,147,150,151,170";
const char* const kSales = "2,5,7,14,87,93,108,110,112,114,116,118,120,122,124,135,141,146,148,161,165";

double NetLineRate(double qty, double rate, double disc1Val, double disc2Val, double discRate, double sTaxRate,
                   double addOthRate, double lessOthRate)
{
    if (qty == 0)
        return 0;
    const double g = qty * rate - disc1Val - disc2Val;
    // All four percentages are taken on the same amount g, not on each other's results. Quantity
    // 10 at 100 with discounts of 50 and 50 gives g = 900; DiscRate 10 and STaxRate 5 then give
    // 900 - 90 + 45 = 855, a rate of 85.5.
    const double net = g - g * discRate / 100 + g * sTaxRate / 100 + g * addOthRate / 100 - g * lessOthRate / 100;
    const double r = net / qty;
    return std::isfinite(r) ? r : 0;
}

namespace {

// The largest number of products bound one by one into a statement. Above it the statement reads
// all products, and the caller's set of open products does the filtering.
constexpr int kBoundProducts = 500;

double num(const QVariant& v) { return v.isNull() ? 0.0 : v.toDouble(); }

// The columns of a line that the line steps read, in this order, after the
// line's place (its date, header and line); the last line's rate needs the
// first three alone.
const char* const kLineCols[] = {"SPDet.PrdId",    "SPDet.Qty",     "SPDet.Rate",    "SPDet.Disc1Val", "SPDet.Disc2Val",
                                 "SPDet.Disc1Rate", "SPDet.ExRate",  "SPDet.Disc2Rate", "SP.DiscRate",  "SP.STaxRate",
                                 "SP.AddOthRate",  "SP.LessOthRate", "SP.TOTRate"};
// Must equal the number of entries in kLineCols: it sizes the value buffer and bounds the loop
// that builds the column list.
constexpr int kLineValues = 13;

// The step's rate of a line from the values of kLineCols.
double lineRate(Step step, const double* v)
{
    // The indexes are positions in kLineCols, so moving a column there means changing them here
    // and in the cases below.
    const double qty = v[1], rate = v[2];
    switch (step) {
    case Step::LastLine: return rate;
    case Step::LastNet: return NetLineRate(qty, rate, v[3], v[4], v[8], v[9], v[10], v[11]);
    // Unlike NetLineRate, each percentage here works on the result of the one before: a rate of
    // 100 with Disc1Rate 10 becomes 90, and ExRate 10 then makes it 99, not 100. Only STaxRate and
    // AddOthRate share one base, r4. The quantity plays no part.
    case Step::RevisedNet: {
        const double r1 = rate - rate * v[5] / 100;
        const double r2 = r1 + r1 * v[6] / 100;
        const double r3 = r2 + r2 * v[7] / 100;
        const double r4 = r3 - r3 * v[8] / 100;
        const double r5 = r4 + r4 * v[9] / 100 + r4 * v[10] / 100;
        const double r6 = r5 - r5 * v[11] / 100;
        const double r7 = r6 + r6 * v[12] / 100;
        return std::isfinite(r7) ? r7 : 0;
    }
    default: return 0;
    }
}

// " AND column IN (?,...)" for the products still without a rate, when few.
QString productCond(const QString& column, const QList<qint64>& products, QVariantList& params)
{
    if (products.isEmpty() || products.size() > kBoundProducts)
        return QString();
    return QStringLiteral(" AND ") + column + QStringLiteral(" IN (") + BindList(products, params) + QLatin1Char(')');
}

// The step's rate of the newest line of the kinds of each open product, by
// date, then header, then line: one statement over the lines, the newest
// kept here as they come, so no line is sorted.
QHash<qint64, double> lastLines(const RateSources& s, const QDate& date, Step step, const QList<int>& kinds,
                                const QList<qint64>& products, const QSet<qint64>& openSet)
{
    // The values must be bound in the order of the question marks: company, year, date, kinds,
    // then products. BindList and productCond both append to this list, so their calls cannot
    // change places.
    QVariantList p{s.newId, s.oldId, date.addDays(1).toString(Qt::ISODate)};
    const QString in = BindList(kinds, p);
    const QString prd = productCond(QStringLiteral("SPDet.PrdId"), products, p);
    const int values = step == Step::LastLine ? 3 : kLineValues;
    QStringList cols;
    for (int i = 0; i < values; ++i)
        cols << QLatin1String(kLineCols[i]);
    db::RowReader rs(RequireConn(s.year),
                     QStringLiteral("SELECT SP.DocDate, SP.SPId, SPDet.SPDetId, %1 FROM SP JOIN SPDet ON SPDet.SPId = SP.SPId "
                                    "WHERE SP.NewId = ? AND SP.OldId = ? AND SP.DocDate < ? AND SP.DocId IN (%2)%3")
                         .arg(cols.join(QStringLiteral(", ")), in, prd),
                     p);
    struct Newest {
        QByteArray day;
        qint64 header = 0, line = 0;
        double rate = 0;
    };
    QHash<qint64, Newest> newest;
    double v[kLineValues] = {};
    while (rs.next()) {
        const qint64 id = rs.int64(3);
        // Needed when the product list was too long to be bound and the statement returns lines of
        // products that are not open.
        if (!openSet.contains(id))
            continue;
        const QByteArrayView day = rs.utf8(0);
        const qint64 header = rs.int64(1), line = rs.int64(2);
        auto n = newest.find(id);
        if (n != newest.end()) {
            // The date is compared as the text the database returns; ISO text sorts in date order,
            // so no date has to be parsed for each line.
            const int c = day.compare(QByteArrayView(n->day));
            if (c < 0 || (c == 0 && (header < n->header || (header == n->header && line < n->line))))
                continue;
        } else {
            n = newest.insert(id, Newest());
        }
        n->day = day.toByteArray();
        n->header = header;
        n->line = line;
        // Columns 0 to 2 hold the line's place, so the values of kLineCols start at column 3.
        for (int i = 0; i < values; ++i)
            v[i] = rs.real(3 + i);
        n->rate = lineRate(step, v);
    }
    QHash<qint64, double> out;
    out.reserve(newest.size());
    for (auto it = newest.cbegin(); it != newest.cend(); ++it)
        out.insert(it.key(), it->rate);
    return out;
}

// One step for the products still without a rate; found rates go into out.
void runStep(const RateSources& s, const QDate& date, const RateStep& st, const QList<qint64>& open,
             const QSet<qint64>& openSet, QHash<qint64, double>& out)
{
    // Guards the result for all steps: a rate of 0 counts as not found, and a rate set earlier is
    // not replaced.
    auto take = [&](qint64 prd, double rate) {
        if (rate != 0 && openSet.contains(prd) && !out.contains(prd))
            out.insert(prd, rate);
    };
    switch (st.step) {
    case Step::LastLine:
    case Step::LastNet:
    case Step::RevisedNet: {
        const QList<int> kinds = ParseIdList(st.kinds);
        // Without kinds the IN list would be empty, so the step finds nothing and leaves the
        // products to the next one.
        if (kinds.isEmpty())
            return;
        // Only the newest line is asked. If its rate is 0, no older line is tried; the product
        // stays open for the next step.
        const QHash<qint64, double> rates = lastLines(s, date, st.step, kinds, open, openSet);
        for (auto it = rates.cbegin(); it != rates.cend(); ++it)
            take(it.key(), it.value());
        return;
    }
    case Step::MasterPurchase:
    case Step::MasterSale: {
        const QString col = st.step == Step::MasterPurchase ? QStringLiteral("PurRate") : QStringLiteral("SalRate");
        QVariantList p{s.newId, date};
        const QString prd = productCond(QStringLiteral("PrdId"), open, p);
        // The row number ranks each product's rates from the newest date down, the higher
        // PrtyWRateId first on equal dates, and the outer select keeps rank 1. A null rate there
        // reads as 0 and leaves the product open.
        auto rs = RequireConn(s.mst)->query(
            QStringLiteral("SELECT PrdId, %1 FROM (SELECT PrdId, %1, ROW_NUMBER() OVER (PARTITION BY PrdId "
                           "ORDER BY RateDate DESC, PrtyWRateId DESC) AS Rn FROM PrtyWRate "
                           "WHERE NewId = ? AND RateType = '1' AND RateDate <= ?%2) AS M WHERE Rn = 1")
                .arg(col, prd),
            p);
        while (rs.next())
            take(rs.value(0).toLongLong(), num(rs.value(1)));
        return;
    }
    case Step::OpeningRate: {
        QVariantList p{s.newId, s.oldId};
        const QString prd = productCond(QStringLiteral("PrdId"), open, p);
        // In the order of the rows: the first row of each product is its rate.
        db::RowReader rs(RequireConn(s.year),
                         QStringLiteral("SELECT PrdId, Rate FROM OpStk WHERE DocId IN (84, 85, 98, 99) AND NewId = ? AND OldId = ?%1 "
                                        "ORDER BY OpStkId")
                             .arg(prd),
                         p);
        QSet<qint64> seen;
        while (rs.next()) {
            const qint64 id = rs.int64(0);
            if (seen.contains(id))
                continue;   // the product's first row only
            // Marked before the rate is looked at, so a first row with rate 0 still hides the
            // later rows of its product.
            seen.insert(id);
            take(id, rs.real(1));
        }
        return;
    }
    }
}

}  // namespace

QHash<qint64, double> ValuationRates(const RateSources& src, const QDate& date, const RateChain& chain,
                                     const QList<qint64>& products)
{
    QHash<qint64, double> out;
    QList<qint64> open = products;
    for (const RateStep& st : chain) {
        if (open.isEmpty())
            break;
        // Built anew for each step, because the list has shrunk since the last one.
        const QSet<qint64> openSet(open.begin(), open.end());
        runStep(src, date, st, open, openSet, out);
        QList<qint64> still;
        for (qint64 p : open)
            if (!out.contains(p))
                still << p;
        open = still;
    }
    return out;
}

}  // namespace valrates

double GetLastNetRate(const db::ConnPtr& cnYear, const QDate& rateDate, qint64 prdId, const QString& docIdList)
{
    // The master connection can stay null because the LastNet step reads the year connection only.
    // A product without a rate is missing from the answer, and value() then gives 0.
    const valrates::RateSources s{nullptr, cnYear, G.intNewId, G.intOldId};
    return valrates::ValuationRates(s, rateDate, {{valrates::Step::LastNet, docIdList}}, {prdId}).value(prdId);
}

/*
 * Looks up product rates in the masters and year databases, with 0 as the answer when no row is
 * found, which a caller can't tell from a stored rate of 0. The dated look-ups sort newest first
 * and take one row, ties on a date going to the higher key. Public functions choose the
 * connection, company and year, from G or from their arguments, and mostly hand the work to the
 * helpers in the unnamed namespace. Landed rates first find a document or order and then compute
 * from its header and one line. No exception is caught here, so a failed query reaches the caller
 * and is not mistaken for 0.
 */
#include "engine/Rates.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibFun02.h"
#include "platform/ui/MsgBox.h"

#include <QStringList>

namespace {

// "?,?,?" for the kinds, their values appended to params.
QString placeholders(const QList<int>& kinds, QVariantList& params)
{
    // Marks and values grow in step, and the values go behind those already in params, so the IN
    // list must stand after the other question marks of the statement. Kinds 1 and 6 give "?,?".
    // An empty list gives an empty text, which is why callers return before building the SQL.
    QStringList marks;
    for (int k : kinds) {
        marks << QStringLiteral("?");
        params << k;
    }
    return marks.join(QLatin1Char(','));
}

void wrongParameters()
{
    ui::MsgBox(QStringLiteral("Enter parameters properly."), ui::vbInformation, QStringLiteral("Validation Message"));
}

// The rate of one kind from the newest PrtyWRate row found on cn: a party
// row when actId > 0 and the party has one (else actId becomes 0), or the
// general row.
double datedRate(const db::ConnPtr& cnIn, const QDate& rateDate, qint64 prdId, qint64& actId, int rateKind, int newId)
{
    auto cn = RequireConn(cnIn);
    const QString cols = QStringLiteral("select PurRate, SalRate, MRP from PrtyWRate ");
    // The kind only picks a column after the row is read. An unknown kind therefore still runs the
    // queries and can still set actId to 0.
    auto pick = [&](db::Recordset& rs) -> double {
        switch (rateKind) {
        case 1: return rs.num(QStringLiteral("PurRate"));
        case 2: return rs.num(QStringLiteral("SalRate"));
        case 3: return rs.num(QStringLiteral("MRP"));
        default: return 0;
        }
    };
    // RateType '2' marks the party sets and '1' the general ones. Of two party sets with the same
    // RateDate, the one with the higher PrtyWRateId is taken.
    if (actId > 0) {
        auto rs = cn->query(cols + QStringLiteral("where NewId = ? and PrdId = ? and ActId = ? and RateType = '2' "
                                                  "and RateDate <= ? order by RateDate desc, PrtyWRateId desc limit 1"),
                            {newId, prdId, actId, rateDate});
        if (rs.next())
            return pick(rs);  // the party's set is taken whole, also a rate of 0
    }
    // Set before the general query, so the caller sees 0 even when no general row exists either.
    actId = 0;
    auto rs = cn->query(cols + QStringLiteral("where NewId = ? and PrdId = ? and RateType = '1' "
                                              "and RateDate <= ? order by RateDate desc, PrtyWRateId desc limit 1"),
                        {newId, prdId, rateDate});
    return rs.next() ? pick(rs) : 0.0;
}

double lastDocLineRate(const db::ConnPtr& cnIn, int newId, int oldId, const QList<int>& kinds, qint64 prdId,
                       const QDate& rateDate)
{
    auto cn = RequireConn(cnIn);
    if (kinds.isEmpty())
        return 0;
    // The order must follow the question marks below: product, company, year, date, and then the
    // kinds that placeholders appends.
    QVariantList params{prdId, newId, oldId, rateDate};
    const QString in = placeholders(kinds, params);
    // Only question marks are put in for %1; the kinds themselves stay bound values. Within the
    // newest document the line with the highest SPDetId wins.
    auto rs = cn->query(QStringLiteral("select SPDet.Rate from SP join SPDet on SPDet.SPId = SP.SPId "
                                       "where SPDet.PrdId = ? and SP.NewId = ? and SP.OldId = ? and SP.DocDate <= ? "
                                       "and SP.DocId in (%1) "
                                       "order by SP.DocDate desc, SP.SPId desc, SPDet.SPDetId desc limit 1")
                            .arg(in),
                        params);
    return rs.next() ? rs.num(QStringLiteral("Rate")) : 0.0;
}

double generalMasterRate(const db::ConnPtr& cnIn, int newId, qint64 prdId, const QDate& rateDate, const QString& side)
{
    // The comparison is exact: "Pur" gives 1 and "Sal" 2, while "SAL" or an empty side gives 0 and
    // returns without a query or a message.
    const int rateKind = side == QLatin1String("Pur") ? 1 : side == QLatin1String("Sal") ? 2 : 0;
    if (rateKind == 0)
        return 0;
    qint64 general = 0;  // no party: the general row
    return datedRate(cnIn, rateDate, prdId, general, rateKind, newId);
}

// The rate of the newest order line of the kinds on or before the date.
double lastOrderLineRate(const db::ConnPtr& cnIn, int newId, int oldId, const QList<int>& kinds, qint64 prdId,
                         const QDate& rateDate)
{
    auto cn = RequireConn(cnIn);
    if (kinds.isEmpty())
        return 0;
    QVariantList params{prdId, newId, oldId, rateDate};
    const QString in = placeholders(kinds, params);
    // Within the newest order the product's line with the lowest SPOrdDetId wins, whereas
    // lastDocLineRate takes the highest one.
    auto rs = cn->query(QStringLiteral("select SPOrdDet.Rate from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
                                       "where SPOrdDet.PrdId = ? and SPOrd.NewId = ? and SPOrd.OldId = ? "
                                       "and SPOrd.DocDate <= ? and SPOrd.DocId in (%1) "
                                       "order by SPOrd.DocDate desc, SPOrd.SPOrdId desc, SPOrdDet.SPOrdDetId limit 1")
                            .arg(in),
                        params);
    return rs.next() ? rs.num(QStringLiteral("Rate")) : 0.0;
}

// Landed rate of the product's first line of a document (kind 1) or an
// order (kind 2); 0 when the header or the product's line is missing.
double landedRate(const db::ConnPtr& cnIn, qint64 trnId, qint64 prdId, int kind, int method)
{
    auto cn = RequireConn(cnIn);
    if (kind != 1 && kind != 2)
        return 0;
    // Chooses the table pair, SP with SPDet or SPOrd with SPOrdDet. The line columns read below
    // have the same names in both, so the arithmetic on the line is shared.
    const bool doc = kind == 1;
    auto head = cn->query(doc ? QStringLiteral("select * from SP where SPId = ?")
                              : QStringLiteral("select * from SPOrd where SPOrdId = ?"),
                          {trnId});
    if (!head.next())
        return 0;
    auto v = [&](const char* col) { return head.num(QLatin1String(col)); };  // unset counts 0

    auto line = cn->query(doc ? QStringLiteral("select * from SPDet where SPId = ? and PrdId = ? order by SPDetId limit 1")
                              : QStringLiteral("select * from SPOrdDet where SPOrdId = ? and PrdId = ? "
                                               "order by SPOrdDetId limit 1"),
                          {trnId, prdId});
    if (!line.next())
        return 0;
    const double rate = line.num(QStringLiteral("Rate"));

    if (method == 1) {
        // A document header carries no percentages for the landed rate.
        if (doc)
            return LandedRateByPercent(rate, line.num(QStringLiteral("EDRate")), 0, 0, 0, 0);
        return LandedRateByPercent(rate, line.num(QStringLiteral("EDRate")), v("ETRate"), v("PackChrgRate"),
                                   v("LessOthRate"), v("STaxRate"));
    }

    // Spread: the line's own value per unit plus an equal share per unit of
    // the header's net charges.
    const double h = doc ? v("STaxVal") + v("SurVal") + v("TOTVal") + v("AddOthVal") + v("PackChrgVal") + v("ExcVal") +
                               v("ETVal") + v("OctrVal") + v("AOVal2") - v("DiscVal") - v("LessOthVal") - v("LOVal2")
                         : v("STaxVal") + v("AddOthVal") + v("PackChrgVal") + v("ETVal") + v("OctrVal") + v("AOVal2") -
                               v("DiscVal") - v("LessOthVal") - v("LOVal2");
    // Adds up the quantity of all lines, not just this product's, since the header's charges
    // belong to the whole document. Over no rows, sum gives one row holding null, which counts as
    // 0 here.
    double total = 0;
    {
        auto rs = cn->query(doc ? QStringLiteral("select sum(Qty) from SPDet where SPId = ?")
                                : QStringLiteral("select sum(Qty) from SPOrdDet where SPOrdId = ?"),
                            {trnId});
        if (rs.next())
            total = rs.value(0).isNull() ? 0.0 : rs.value(0).toDouble();
    }
    const double qty = line.num(QStringLiteral("Qty"));
    // With Qty 10, Rate 50, Disc1Val 20, STax1Val 0 and EDVal 40 the value is 520, or 52 per unit.
    // Net header charges of 100 over a total quantity of 25 add 4, so the landed rate is 56.
    const double value = qty * rate - line.num(QStringLiteral("Disc1Val")) + line.num(QStringLiteral("STax1Val")) +
                         line.num(QStringLiteral("EDVal"));
    // A quantity of 0 leaves that share out instead of dividing by zero.
    return (qty != 0 ? value / qty : 0.0) + (total != 0 ? h / total : 0.0);
}

double newestPOLandedRate(const db::ConnPtr& cnIn, int newId, int oldId, qint64 prdId, const QDate* asOn)
{
    auto cn = RequireConn(cnIn);
    QVariantList params{newId, oldId, prdId};
    // The join can return one order several times when it holds the product on several lines. That
    // does no harm, as only the order's id is taken and landedRate then picks the line itself.
    QString sql = QStringLiteral("select SPOrd.SPOrdId from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
                                 "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrdDet.PrdId = ? "
                                 "and SPOrd.DocId in (2, 5) ");
    // The condition and its value are added together, so the question marks and params stay
    // matched. A null asOn means no date bound.
    if (asOn) {
        sql += QStringLiteral("and SPOrd.DocDate <= ? ");
        params << *asOn;
    }
    sql += QStringLiteral("order by SPOrd.DocDate desc, SPOrd.SPOrdId desc limit 1");
    qint64 ordId = 0;
    {
        auto rs = cn->query(sql, params);
        if (!rs.next())
            return 0;
        // Kept outside the block, so the result set is gone before landedRate queries the same
        // connection.
        ordId = rs.lng(QStringLiteral("SPOrdId"));
    }
    // Kind 2 reads the id as an order, and method 1 computes by percentages.
    return landedRate(cn, ordId, prdId, 2, 1);
}

}  // namespace

// ---------------------------------------------------------------- helpers

QList<int> ParseDocIdList(const QString& docIdList)
{
    return ParseIdList(docIdList);
}

double LandedRateByPercent(double rate, double edRate, double etRate, double packChrgRate, double lessOthRate,
                           double sTaxRate)
{
    // Each step builds on the one before, so the order matters. Rate 100 with edRate 10 gives
    // excise 10; etRate 5 is taken on that excise and adds 0.5, making 110.5. A packChrgRate of 2
    // raises it to 112.71, a lessOthRate of 1 takes off 1 to leave 111.71, and an sTaxRate of 4 on
    // that gives 116.1784.
    const double excise = rate * edRate / 100;
    const double r1 = rate + excise + excise * etRate / 100;
    const double r2 = r1 + r1 * packChrgRate / 100;
    const double r3 = r2 - rate * lessOthRate / 100;  // the deduction is taken on the plain rate
    return r3 + r3 * sTaxRate / 100;
}

// ------------------------------------------------------- dated rates

double GetPrdRate(const QDate& rateDate, qint64 prdId, qint64& actId, int rateKind)
{
    // The shared masters connection: a look-up per grid line must not pay
    // for opening the file.
    return datedRate(G.cnMst, rateDate, prdId, actId, rateKind, G.intNewId);
}

double GetPrdRateMst(const QDate& rateDate, qint64 prdId, qint64& actId, int rateKind, qint64)
{
    return datedRate(G.cnMst, rateDate, prdId, actId, rateKind, G.intNewId);
}

double GetValRate(const db::ConnPtr& cn, const QDate& rateDate, qint64 prdId, const QString& docIdList,
                  const QString& source, const QString& rateSide)
{
    // Only the source is normalised; rateSide goes on as given. The list of kinds is parsed in the
    // TNS and PO branches alone, so a malformed list goes unnoticed with MST.
    const QString s = source.trimmed().toUpper();
    if (s == QLatin1String("TNS"))
        return lastDocLineRate(cn, G.intNewId, G.intOldId, ParseDocIdList(docIdList), prdId, rateDate);
    if (s == QLatin1String("MST"))
        return generalMasterRate(cn, G.intNewId, prdId, rateDate, rateSide);
    if (s == QLatin1String("PO"))
        return lastOrderLineRate(cn, G.intNewId, G.intOldId, ParseDocIdList(docIdList), prdId, rateDate);
    // The message appears on every call with an unknown source, so a caller looping over products
    // would show it for each one.
    wrongParameters();
    return 0;
}

double GetValRateYr(const db::ConnPtr& cn, int newId, int oldId, const QDate& rateDate, qint64 prdId,
                    const QString& docIdList, const QString& source, const QString& rateSide)
{
    if (source == QLatin1String("Tns"))
        return lastDocLineRate(cn, newId, oldId, ParseDocIdList(docIdList), prdId, rateDate);
    if (source == QLatin1String("Mst"))
        return generalMasterRate(cn, newId, prdId, rateDate, rateSide);
    // "TNS", "MST" and "PO" end here too, because the comparisons above are exact and order lines
    // have no branch.
    wrongParameters();
    return 0;
}

double GetLastTrnRate(const db::ConnPtr& cn, int newId, int oldId, const QString& docIdList, qint64 prdId,
                      const QDate& rateDate)
{
    return lastDocLineRate(cn, newId, oldId, ParseDocIdList(docIdList), prdId, rateDate);
}

double GetPrtyMarkRate(const db::ConnPtr& cnIn, int newId, qint64 prdId, qint64 actId, const QDate& rateDate, int kind)
{
    if (actId < 0 || (kind != 1 && kind != 2))
        return 0;
    auto cn = RequireConn(cnIn);
    // A column name can't be a bound value, so it is put into the SQL text; it comes from these
    // two literals only.
    const QString col = kind == 1 ? QStringLiteral("MarkRate") : QStringLiteral("DiscRate");
    if (actId >= 1) {
        // Unlike datedRate, neither query here looks at RateType. A party row ends the search even
        // when its rate is 0; without one, the second query may return a row that belongs to
        // another party.
        auto rs = cn->query(QStringLiteral("select %1 from PrtyWRate where NewId = ? and PrdId = ? and ActId = ? "
                                           "and RateDate <= ? order by RateDate desc, PrtyWRateId desc limit 1")
                                .arg(col),
                            {newId, prdId, actId, rateDate});
        if (rs.next())
            return rs.num(col);
    }
    // Without a party row: the product's newest row of any kind.
    auto rs = cn->query(QStringLiteral("select %1 from PrtyWRate where NewId = ? and PrdId = ? and RateDate <= ? "
                                       "order by RateDate desc, PrtyWRateId desc limit 1")
                            .arg(col),
                        {newId, prdId, rateDate});
    return rs.next() ? rs.num(col) : 0.0;
}

double GetPrdTaxVal(qint64 prdId, int newId, const QDate& rateDate, double amount, int taxId, int mode)
{
    auto cn = RequireConn(G.cnMst);
    auto rs = cn->query(QStringLiteral("select PrdTaxRate, PrdTaxVal from PrdTax where NewId = ? and PrdId = ? "
                                       "and TaxId = ? and PrdTaxDate <= ? "
                                       "order by PrdTaxDate desc, PrdTaxId desc limit 1"),
                        {newId, prdId, taxId, rateDate});
    // With no entry the result is 0 before mode is looked at, so the message about a wrong mode
    // appears only when a row was found.
    if (!rs.next())
        return 0;
    const double taxRate = rs.num(QStringLiteral("PrdTaxRate"));
    const double taxVal = rs.num(QStringLiteral("PrdTaxVal"));
    // When an entry holds both figures, mode 1 prefers the rate and mode 2 the value. With only a
    // value of 5, an amount of 200 gives 2.5 percent; an amount of 0 or less gives 0 instead of
    // dividing.
    if (mode == 1) {
        if (taxRate > 0)
            return taxRate;
        return amount > 0 ? taxVal * 100 / amount : 0.0;
    }
    // A rate of 5 on an amount of 200 gives 10, but a stored value of 8 would be returned as it
    // is, whatever the amount.
    if (mode == 2)
        return taxVal > 0 ? taxVal : amount * taxRate / 100;
    ui::MsgBox(QStringLiteral("Value for 'RateVal' option is incorrect."), ui::vbInformation,
               QStringLiteral("Validation Message"));
    return 0;
}

// ------------------------------------------------------- landed rates

void GetLandedRate(double& rate, qint64 trnId, qint64 prdId, const db::ConnPtr& cn, int, int, int kind, int method)
{
    // Cleared first, so the caller's variable holds 0 and no earlier rate if the look-up throws.
    rate = 0;
    rate = landedRate(cn, trnId, prdId, kind, method);
}

double GetLastPORate(qint64 prdId, const QDate& asOnDate)
{
    return newestPOLandedRate(G.cnYear, G.intNewId, G.intOldId, prdId, &asOnDate);
}

double GetLatestPOLandedRate(int newId, int oldId, qint64 prdId, const db::ConnPtr& cn)
{
    return newestPOLandedRate(cn, newId, oldId, prdId, nullptr);
}

double GetLandedRateSpread(qint64 trnId, qint64 prdId, const db::ConnPtr& cn, qint64, qint64, int kind)
{
    // Any method but 1 selects the spreading branch of landedRate.
    return landedRate(cn, trnId, prdId, kind, 2);
}

double GetOpStkRate(qint64 prdId, qint64)
{
    auto cn = RequireConn(G.cnYear);
    // Takes the row with the lowest OpStkId; the rates of further rows are neither averaged nor
    // weighed by quantity.
    auto rs = cn->query(QStringLiteral("select Rate from OpStk where NewId = ? and OldId = ? and PrdId = ? "
                                       "order by OpStkId limit 1"),
                        {G.intNewId, G.intOldId, prdId});
    return rs.next() ? rs.num(QStringLiteral("Rate")) : 0.0;
}

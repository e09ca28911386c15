/*
 * Computes balances, trade totals, targets and document amounts by summing or combining database
 * rows. Most routines put one SQL text together from literal pieces and bind the values, so the
 * order of the bound values has to follow the order of the question marks. File-local helpers hold
 * the shared queries, and the public functions choose the columns, kinds or filters for them.
 * Where an end date is inclusive, the query tests for less than the following day. Last sale,
 * invoice amount and landed rate catch db::DbError themselves, show a message and return 0 or an
 * empty text.
 */
#include "core/LibFun03.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "platform/db/FigureSum.h"
#include "core/LibFun02.h"
#include "platform/ui/MsgBox.h"

#include <QLocale>
#include <cmath>

using namespace ui;

// The sign moves into the suffix: -250 is formatted as 250 with " Cr", 250 with " Dr". Zero counts
// as " Dr".
QString FormatDrCr(double amount)
{
    return FormatDec(std::fabs(amount), 0) + (amount < 0 ? QStringLiteral(" Cr") : QStringLiteral(" Dr"));
}

// --------------------------------------------------------- excise balances

namespace {

// Sum of the first column less sum of the second over the context's rows
// dated before the date.
double balance(const QString& table, const QString& dateColumn, const QString& first, const QString& second,
               const QDate& date, const QString& extra1 = QString(), const QString& extra2 = QString())
{
    // Table, columns and the extra condition go in as SQL text, so callers pass only literals, and
    // an extra condition must bring its own leading "and". The test on the date is strict, which
    // keeps the day's own rows out of an opening balance.
    const QString sql = QStringLiteral("Select figsum(%1) from %2 where NewId = ? and OldId = ? and %3 < ? %4");
    const QVariantList params{G.intNewId, G.intOldId, date};
    // Both sums share the same three bound values and differ only in column and extra condition.
    // With 500 in the first and 180 in the second the result is 320.
    const double a = Val(GetFldVal(G.cnYear2, sql.arg(first, table, dateColumn, extra1), params));
    const double b = Val(GetFldVal(G.cnYear2, sql.arg(second, table, dateColumn, extra2), params));
    return db::FigureTotal({a, -b});
}

// The register keeps both directions in the same column, so the column is passed twice and the
// document kind alone separates what is added (225) from what is taken off (226).
double register1(const QString& column, const QDate& date)
{
    return balance(QStringLiteral("Ex1"), QStringLiteral("ExDocDate"), column, column, date,
                   QStringLiteral("and ExDocId = 225"), QStringLiteral("and ExDocId = 226"));
}

}  // namespace

double GetPLAOpBalEx(const QDate& d) { return balance(QStringLiteral("PLA"), QStringLiteral("PLADate"), QStringLiteral("DrAmtEX"), QStringLiteral("CrAmtEX"), d); }
double GetPLAOpBalECess(const QDate& d) { return balance(QStringLiteral("PLA"), QStringLiteral("PLADate"), QStringLiteral("DrAmtET"), QStringLiteral("CrAmtET"), d); }
double GetPLAOpBalHECess(const QDate& d) { return balance(QStringLiteral("PLA"), QStringLiteral("PLADate"), QStringLiteral("DrAmtHE"), QStringLiteral("CrAmtHE"), d); }
double GetExRegOpBalExcise(const QDate& d) { return register1(QStringLiteral("ExAmt"), d); }
double GetExRegOpBalECess(const QDate& d) { return register1(QStringLiteral("ETAmt"), d); }
double GetExRegOpBalHECess(const QDate& d) { return register1(QStringLiteral("HEAmt"), d); }

// Selects the PLA balance by number; 1, 2 and 3 must keep the same meaning as in GetExRegOpBal.
double GetPLAOpBal(long kind, const QDate& date)
{
    switch (kind) {
    case 1: return GetPLAOpBalEx(date);
    case 2: return GetPLAOpBalECess(date);
    case 3: return GetPLAOpBalHECess(date);
    default: return 0;
    }
}

double GetExRegOpBal(long kind, const QDate& date)
{
    switch (kind) {
    case 1: return GetExRegOpBalExcise(date);
    case 2: return GetExRegOpBalECess(date);
    case 3: return GetExRegOpBalHECess(date);
    default: return 0;
    }
}

// FindPrdByFldRange returns the id as a double, which holds whole numbers exactly up to 2^53, so
// the cast back loses nothing below that. The empty first argument fills a parameter that it does
// not use.
qint64 FindPrdInFldRange(long value)
{
    return qint64(FindPrdByFldRange({}, value, G.cnMst2));
}

// ------------------------------------------------------- trade with a party

namespace {

// Document kinds behind each list number. The lists are not disjoint: kind 142 stands in 1 and 3,
// kind 5 in 1 and 5, so adding the totals of such lists counts those documents twice. An unknown
// number gives an empty list, for which BindList writes NULL and the query matches no document.
QList<int> partyKinds(int list)
{
    switch (list) {
    case 1: return {2, 5, 7, 14, 87, 93, 108, 110, 112, 114, 116, 118, 120, 122, 124, 135, 141, 142, 146, 148, 162, 163, 165,
                    186, 210, 224, 228};
    case 2: return {1, 6, 8, 13, 86, 92, 107, 109, 111, 113, 115, 117, 119, 121, 123, 134, 150, 151, 170, 225};
    case 3: return {11, 80, 90, 96, 142};
    case 4: return {12, 81, 91, 97};
    case 5: return {5};
    default: return {};
    }
}

// Sums one expression over the product's lines in the party's documents. The expression is
// inserted as SQL text and must come from the code, as it does in the two callers below.
double partyTrade(const QString& what, qint64 actId, qint64 prdId, int newId, int oldId, const QDate& fromDate,
                  const QDate& toDate, const db::ConnPtr& cn, int list)
{
    // The six fixed values come first because BindList appends the kinds behind them, and the IN
    // list is the last condition of the query. An end date of 31 March is bound as 1 April, so a
    // document with a time of day on the 31st still counts.
    QVariantList params{actId, prdId, newId, oldId, fromDate, toDate.addDays(1)};
    const QString in = BindList(partyKinds(list), params);
    return Val(GetFldVal(cn,
                         QStringLiteral("select figsum(%1) from SP join SPDet on SP.SPId = SPDet.SPId where SP.Act1Id = ? "
                                        "and SPDet.PrdId = ? and SP.NewId = ? and SP.OldId = ? and SP.DocDate >= ? "
                                        "and SP.DocDate < ? and SP.DocId in (%2)")
                             .arg(what, in),
                         params));
}

}  // namespace

// Plain quantity times rate per line; line discounts, taxes and header charges are left out, so
// this differs from what GetInvoiceAmt gives for the same documents.
double GetPrdPartyValue(qint64 actId, qint64 prdId, int newId, int oldId, const QDate& fromDate, const QDate& toDate,
                        const db::ConnPtr& cn, int list)
{
    return partyTrade(QStringLiteral("SPDet.Qty * SPDet.Rate"), actId, prdId, newId, oldId, fromDate, toDate, cn, list);
}

double GetPrdPartyQty(qint64 actId, qint64 prdId, int newId, int oldId, const QDate& fromDate, const QDate& toDate,
                      const db::ConnPtr& cn, int list)
{
    return partyTrade(QStringLiteral("SPDet.Qty"), actId, prdId, newId, oldId, fromDate, toDate, cn, list);
}

QString GetLastSaleText(qint64 prdId, qint64 cntId, const db::ConnPtr& cn, const QDate& date)
{
    try {
        // Sorting by date and then by SPId, both descending, makes the larger document id win
        // among sales of the same date. The day after the date is the exclusive limit, so sales on
        // the date itself are found.
        auto rs = RequireConn(cn)->query(
            QStringLiteral("select SP.DocPref, SP.DocNo, SP.DocDate, SPDet.Qty, SPDet.Rate from SP join SPDet "
                           "on SP.SPId = SPDet.SPId where SP.DocId = 93 and SP.NewId = ? and SP.OldId = ? and SP.CNTId = ? "
                           "and SPDet.PrdId = ? and SP.DocDate < ? order by SP.DocDate desc, SP.SPId desc limit 1"),
            {G.intNewId, G.intOldId, cntId, prdId, date.addDays(1)});
        if (!rs.next())
            return QStringLiteral("Not found last sales of this product to this party.");
        // The product name is read from the master connection, separate from the connection the
        // sale came from.
        const QString name = Str(GetFldVal(G.cnMst2, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prdId}));
        // The English locale keeps the month abbreviation the same whatever language the machine
        // is set to, as in 05-Apr-2024.
        return QStringLiteral("Last sales of ") + name + QStringLiteral(" Qty: ") + Str(rs.value(QStringLiteral("Qty"))) +
               QStringLiteral(", Rate: ") + Str(rs.value(QStringLiteral("Rate"))) + QStringLiteral(", Doc.No.") +
               rs.str(QStringLiteral("DocPref")).trimmed() + Str(rs.value(QStringLiteral("DocNo"))) +
               QStringLiteral(", Date: ") +
               QLocale(QLocale::English).toString(rs.date(QStringLiteral("DocDate")), QStringLiteral("dd-MMM-yyyy"));
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(Last sales) "), e, vbInformation, QStringLiteral("Information message"));
        return {};
    }
}

double GetTargetVal(const QDate& fromDate, const QDate& toDate, qint64 id, int partyMode, const db::ConnPtr& cn,
                    int productLevel, qint64 productKey)
{
    // A target counts only when its whole period lies inside the range: one for April to June is
    // left out when the range ends in May.
    QString sql = QStringLiteral("select figsum(TrgtVal) from Target where FrDt >= ? and ToDt <= ?");
    QVariantList params{fromDate, toDate};
    // The empty first entry lets productLevel serve directly as the index; the range check below
    // keeps level 0 and unknown levels away from it.
    static const char* const kLevels[] = {nullptr, "PrdId", "PrdGrpId", "PrdGrpMnId"};
    if (productLevel >= 1 && productLevel <= 3) {
        sql += QStringLiteral(" and %1 = ?").arg(QLatin1String(kLevels[productLevel]));
        params << productKey;
    }
    // Added after the product condition, so the id must also be appended after the product key.
    // Any partyMode other than 1 or 2 adds no condition and sums over all parties.
    if (partyMode == 1 || partyMode == 2) {
        sql += partyMode == 1 ? QStringLiteral(" and ActId = ?") : QStringLiteral(" and ActGrpId = ?");
        params << id;
    }
    return Val(GetFldVal(cn, sql, params));
}

double GetInvoiceAmt(qint64 spId)
{
    try {
        auto cn = RequireConn(G.cnYear);
        // Reads an amount strictly: an empty column throws, and the handler below turns that into
        // a message and 0 for the whole document, so no partial total is returned.
        auto need = [](const db::Recordset& rs, const char* column) -> double {
            const QVariant v = rs.value(QLatin1String(column));
            if (v.isNull())
                throw db::DbError(db::ErrorKind::Other, 94, QStringLiteral("Invalid use of Null"));
            return Val(v);
        };
        // Each line adds quantity times rate, less its discount, plus its charges and taxes. For
        // example, 10 at 50 with discount 20 and tax 48 adds 528.
        double amount = 0;
        auto lines = cn->query(QStringLiteral("select * from SPDet where SPId = ?"), {spId});
        while (lines.next())
            amount += need(lines, "Qty") * need(lines, "Rate") - need(lines, "Disc1Val") + need(lines, "Add1Val") +
                      need(lines, "EDVal") + need(lines, "ECessVal") + need(lines, "HECessVal") + need(lines, "STax1Val") +
                      need(lines, "PackChrgVal");
        // The header is checked after the lines; without one the line total is dropped and the
        // result is 0. A header without lines gives its own charges alone.
        auto head = cn->query(QStringLiteral("select * from SP where SPId = ?"), {spId});
        if (!head.next())
            return 0;
        return amount - need(head, "DiscVal") + need(head, "STaxVal") + need(head, "AddOthVal") - need(head, "LessOthVal") +
               need(head, "SurVal") + need(head, "TOTVal") + need(head, "PackChrgVal") + need(head, "TransIns") +
               need(head, "RoundUp");
    } catch (const db::DbError& e) {
        MsgBox(QStringLiteral("Invoice Amount ") + QString::number(e.number()) + QLatin1Char(' ') + e.description(),
               vbInformation, QStringLiteral("Information Message"));
        return 0;
    }
}

// The results match the ActEffect values that GetActBal queries, where 1 is added and 2 is
// subtracted. No kind stands in both lists; one entered in both would come out as credit, since
// that list is tested first.
int GetDocActEffect(int docId)
{
    static const QList<int> credit = {1,   6,   8,   11,  13,  15,  67,  80,  86,  90,  92,  96,  107, 109, 111,
                                      113, 115, 117, 119, 121, 123, 134, 136, 142, 150, 151, 160, 170, 175, 225};
    static const QList<int> debit = {2,   5,   7,   12,  14,  16,  68,  75,  76,  81,  87,  91,  93,
                                     97,  104, 105, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124,
                                     135, 141, 146, 148, 161, 162, 163, 165, 210, 224, 228};
    if (credit.contains(docId))
        return 2;
    if (debit.contains(docId))
        return 1;
    return 0;
}

// Adds two shares: the line's own net amount per unit, and the header charges per unit of the
// whole document. A line of 10 at 100 with discount 50 and tax 90 nets 1040, or 104 a unit; header
// charges of 200 over a document quantity of 50 add 4, giving 108.
double GetLineLandedRate(qint64 docId, qint64 prdId, const db::ConnPtr& cnIn, const QVariant&, const QVariant&, long source)
{
    if (source != 1 && source != 2)
        return 0;
    try {
        auto cn = RequireConn(cnIn);
        const bool doc = source == 1;
        auto head = cn->query(doc ? QStringLiteral("select * from SP where SPId = ?")
                                  : QStringLiteral("select * from SPOrd where SPOrdId = ?"),
                              {docId});
        if (!head.next())
            return 0;
        auto n = [&head](const char* c) { return head.num(QLatin1String(c)); };
        // Documents and orders keep different charge columns in their headers, so each source has
        // its own sum. Discounts and other deductions enter with a minus, so the result can be
        // negative.
        const double charges = doc ? n("STaxVal") + n("SurVal") + n("TOTVal") + n("AddOthVal") - n("DiscVal") - n("LessOthVal")
                                   : n("STaxVal") + n("AddOthVal") + n("PackChrgVal") + n("ExcVal") + n("ETVal") +
                                         n("OctrVal") + n("AOVal2") - n("DiscVal") - n("LessOthVal") - n("LOVal2");
        // Lets go of the header result before the lines are fetched. The lambda n reads through
        // head, so every header value has to be taken before this point.
        head = db::Recordset();
        // All rows are loaded because the loop needs the full quantity, while the chosen line is
        // read again by index afterwards. Sorting by the detail id fixes which line counts as the
        // first.
        auto lines = cn->fetchAll(doc ? QStringLiteral("select * from SPDet where SPId = ? order by SPDetId")
                                      : QStringLiteral("select * from SPOrdDet where SPOrdId = ? order by SPOrdDetId"),
                                  {docId});
        if (lines.isEmpty())
            return 0;
        double docQty = 0;
        int first = -1;
        for (int i = 0; i < lines.size(); ++i) {
            // Counts the lines of every product, not just the requested one, since header charges
            // belong to the whole document. Documents also count Qty3; orders do not.
            docQty += Val(lines.value(i, QStringLiteral("Qty")));
            if (doc)
                docQty += Val(lines.value(i, QStringLiteral("Qty3")));
            if (first < 0 && lines.value(i, QStringLiteral("PrdId")).toLongLong() == prdId)
                first = i;
        }
        if (first < 0)
            return 0;
        auto v = [&](const char* c) { return Val(lines.value(first, QLatin1String(c))); };
        const double qty = v("Qty");
        const double net = qty * v("Rate") - v("Disc1Val") - v("Disc2Val") - v("LessVal1") + v("STVal") + v("AddVal1");
        // Dividing doubles by zero would yield infinity or NaN without an error, so the case is
        // raised here and ends in the notice and 0.
        if (qty == 0 || docQty == 0)
            throw db::DbError(db::ErrorKind::Other, 11, QStringLiteral("Division by zero"));
        return net / qty + charges / docQty;
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(Landed rate) "), e, vbInformation, QStringLiteral("Information message"));
        return 0;
    }
}

// A positive result is a debit balance and a negative one a credit balance, the same sign rule as
// FormatDrCr. With opening 1000, debits 500 and credits 200 the balance is 1300.
double GetActBal(qint64 actId, const QDate& date, const QString& mode, const db::ConnPtr& cn, const QVariant&, int newId,
                 int oldId, const QString& sttsId)
{
    const double opening =
        Val(GetFldVal(cn, QStringLiteral("select figsum(OpAmt) from OpBal where ActId = ? and NewId = ? and OldId = ? and SttsId = ?"),
                      {actId, newId, oldId, sttsId}));
    // The date condition is appended at the end of both voucher queries, so its value must follow
    // the five fixed ones. Opening amounts are not limited by date. For "CL" the next day is the
    // exclusive limit, which includes the whole of the date.
    QString limit;
    QVariantList limitParams;
    const QString m = mode.toUpper();
    if (m == QLatin1String("OP")) {
        limit = QStringLiteral(" and File1.DocDate < ?");
        limitParams << date;
    } else if (m == QLatin1String("CL")) {
        limit = QStringLiteral(" and File1.DocDate < ?");
        limitParams << date.addDays(1);
    }
    // Totals one side of the account. An account can stand in the voucher head (File1) or in its
    // lines (File2), each with its own ActEffect, so both are summed. The two queries list their
    // conditions in the same order and can share the bound values.
    auto side = [&](const char* effect) {
        QVariantList p{actId, QLatin1String(effect), newId, oldId, sttsId};
        p += limitParams;
        const double heads = Val(GetFldVal(
            cn, QStringLiteral("select figsum(DocAmt) from File1 where ActId = ? and ActEffect = ? and NewId = ? and OldId = ? "
                               "and SttsId = ?") + limit,
            p));
        const double lines = Val(GetFldVal(
            cn, QStringLiteral("select figsum(File2.Amt) from File1 join File2 on File1.File1Id = File2.File1Id "
                               "where File2.ActId = ? and File2.ActEffect = ? and File1.NewId = ? and File1.OldId = ? "
                               "and File1.SttsId = ?") + limit,
            p));
        return heads + lines;
    };
    return opening + side("1") - side("2");
}

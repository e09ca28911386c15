/*
 * Works out product rates from past documents, tests document kinds for membership in fixed
 * groups, and finds products or clears their rates. Lists arrive as comma-separated text, are
 * split by ParseIdList or ParseQuotedList, and become question marks with bound values in
 * BindList. GetRevRate and GetRevRateNet take their line from revRateLine but calculate
 * differently. The rate functions catch errors, show a notice and return 0, which is also their
 * answer when no line is found; ClearPrdRates lets exceptions through to its caller.
 */
#include "core/LibFun02.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/MsgBox.h"

#include <QProgressBar>
#include <QSet>
#include <cmath>

using namespace ui;

// These three lists are in the form ParseIdList reads, which trims the blanks after the commas.
// The purchase kinds all count as inward in IsInwardDocKind too, so a change here may be needed
// there.
const char* const kPurchaseKinds = "1, 6, 8, 13, 86, 92, 107, 109, 111, 113, 115, 117, 119, 121, 123, 134, 150, 151, 170";
const char* const kSaleKinds =
    "2, 5, 7, 14, 87, 93, 108, 110, 112, 114, 116, 118, 120, 122, 124, 135, 141, 146, 148, 161, 165";
const char* const kOpeningStockKinds = "84, 85, 98, 99";

// ------------------------------------------------------------------ lists

QList<int> ParseIdList(const QString& list)
{
    QList<int> out;
    for (const QString& part : list.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        // Empty parts are skipped, so "1,,6," gives 1 and 6.
        if (t.isEmpty())
            continue;
        bool ok = false;
        const int k = t.toInt(&ok);
        // One bad part fails the whole list: "1, x, 6" raises an error rather than quietly
        // searching kinds 1 and 6 alone.
        if (!ok)
            throw db::DbError(db::ErrorKind::Syntax, 3075,
                              QStringLiteral("'%1' is not a document kind in the list of kinds.").arg(t));
        out << k;
    }
    return out;
}

// The quotes are optional and at most one is taken from each end. The split comes first, so a
// comma inside quotes still separates two codes.
QStringList ParseQuotedList(const QString& list)
{
    QStringList out;
    for (QString c : list.split(QLatin1Char(','))) {
        c = c.trimmed();
        if (c.startsWith(QLatin1Char('\'')))
            c = c.mid(1);
        if (c.endsWith(QLatin1Char('\'')))
            c.chop(1);
        // The second trim removes blanks that stood inside the quotes: "' SALE '" gives SALE.
        c = c.trimmed();
        if (!c.isEmpty())
            out << c;
    }
    return out;
}

// Values are appended to params in the order of their marks: 1 and 6 give "?,?" and two more
// entries. The call must therefore come after the values for earlier marks in the statement have
// been added, and before those for later ones.
QString BindList(const QList<int>& values, QVariantList& params)
{
    QStringList marks;
    for (int v : values) {
        marks << QStringLiteral("?");
        params << v;
    }
    // An empty list matches nothing: "IN ()" is a syntax error on a server.
    return marks.isEmpty() ? QStringLiteral("NULL") : marks.join(QLatin1Char(','));
}

QString BindList(const QList<qint64>& values, QVariantList& params)
{
    QStringList marks;
    for (qint64 v : values) {
        marks << QStringLiteral("?");
        params << v;
    }
    return marks.isEmpty() ? QStringLiteral("NULL") : marks.join(QLatin1Char(','));
}

QString BindList(const QStringList& values, QVariantList& params)
{
    QStringList marks;
    for (const QString& v : values) {
        marks << QStringLiteral("?");
        params << v;
    }
    // An empty list matches nothing: "IN ()" is a syntax error on a server.
    return marks.isEmpty() ? QStringLiteral("NULL") : marks.join(QLatin1Char(','));
}

// ------------------------------------------------- rates from past documents

namespace {

// The line that the revised rates read: the newest document of the kinds up
// to the date (on one date the larger document id), its last line of the
// product; or the product's last line in the given document. False when none.
bool revRateLine(const db::ConnPtr& cnIn, const QDate& date, qint64 prdId, const QString& kindList, qint64 docId,
                 db::Recordset& rs)
{
    auto cn = RequireConn(cnIn);
    // A given document overrides the other filters: date, kinds and company are not looked at.
    if (docId >= 1) {
        rs = cn->query(QStringLiteral("select * from SP join SPDet on SP.SPId = SPDet.SPId "
                                      "where SP.SPId = ? and SPDet.PrdId = ? order by SPDet.SPDetId desc limit 1"),
                       {docId, prdId});
        return rs.next();
    }
    const QList<int> kinds = ParseIdList(kindList);
    // An empty list of kinds could match nothing, so the query is spared.
    if (kinds.isEmpty())
        return false;
    // Whole days: a date stored with a time of day still falls on its day.
    QVariantList params{prdId, G.intNewId, G.intOldId, date.addDays(1)};
    // The kinds' marks stand last in the statement, so their values must follow the four already
    // in params. With the day added above, a date of 31 March takes in documents stored before 1
    // April.
    const QString in = BindList(kinds, params);
    rs = cn->query(QStringLiteral("select * from SP join SPDet on SP.SPId = SPDet.SPId "
                                  "where SPDet.PrdId = ? and SP.NewId = ? and SP.OldId = ? and SP.DocDate < ? "
                                  "and SP.DocId in (%1) "
                                  "order by SP.DocDate desc, SP.SPId desc, SPDet.SPDetId desc limit 1")
                       .arg(in),
                   params);
    return rs.next();
}

// Dividing doubles by zero throws no C++ exception, so the callers' catch blocks would not see it.
// This shows the notice by hand, in the same form as a caught error.
void divisionByZero(const QString& code, int icon, const QString& title)
{
    LibNotice(code, QStringLiteral("Division by zero"), 11, QStringLiteral("Quorvel"), icon, title);
}

}  // namespace

double GetRevRate(const db::ConnPtr& cnYear, const QDate& date, qint64 prdId, const QString& kindList, qint64 docId)
{
    const QString code = QStringLiteral("Geting revised rate ");
    try {
        db::Recordset rs;
        if (!revRateLine(cnYear, date, prdId, kindList, docId, rs))
            return 0;
        const double qty = rs.num(QStringLiteral("Qty"));
        // Starts from the amount of the whole line, not of one unit, since the discount and duty
        // columns used here are amounts.
        double a = qty * rs.num(QStringLiteral("Rate")) - rs.num(QStringLiteral("Disc1Val")) +
                   rs.num(QStringLiteral("Disc2Val")) - rs.num(QStringLiteral("Disc3Val")) +
                   rs.num(QStringLiteral("InsVal")) + rs.num(QStringLiteral("ExVal")) + rs.num(QStringLiteral("EduVal"));
        // Each percentage works on the result of the one before. Quantity 10 at rate 100 with a 10
        // percent discount and 5 percent tax goes 1000, 900, 945, and so ends as 94.5 a unit.
        a -= a * rs.num(QStringLiteral("DiscRate")) / 100;
        a += a * rs.num(QStringLiteral("STaxRate")) / 100;
        a += a * rs.num(QStringLiteral("AddOthRate")) / 100;
        a -= a * rs.num(QStringLiteral("LessOthRate")) / 100;
        // A quantity of zero gives no unit rate: the user is told and the result is 0.
        if (qty == 0) {
            divisionByZero(code, vbExclamation, QStringLiteral("Informative message"));
            return 0;
        }
        return a / qty;
    } catch (const std::exception& e) {
        LibNotice(code, e, vbExclamation, QStringLiteral("Informative message"));
        return 0;
    }
}

double GetRevRateNet(const db::ConnPtr& cnYear, const QDate& date, qint64 prdId, const QString& kindList,
                     qint64 docId)
{
    try {
        db::Recordset rs;
        if (!revRateLine(cnYear, date, prdId, kindList, docId, rs))
            return 0;
        const double rate = rs.num(QStringLiteral("Rate"));
        // Works on the rate of one unit with percentages throughout, so the quantity is not needed
        // and a zero quantity does no harm here.
        const double r1 = rate - rate * rs.num(QStringLiteral("Disc1Rate")) / 100;
        const double r2 = r1 + r1 * rs.num(QStringLiteral("ExRate")) / 100;
        const double r3 = r2 + r2 * rs.num(QStringLiteral("Disc2Rate")) / 100;
        const double r4 = r3 - r3 * rs.num(QStringLiteral("DiscRate")) / 100;
        // Both additions are taken from r4 and so do not compound: 100 with 10 and 5 percent gives
        // 115, not 115.5 as when GetRevRate applies them in turn.
        const double r5 = r4 + r4 * rs.num(QStringLiteral("STaxRate")) / 100 + r4 * rs.num(QStringLiteral("AddOthRate")) / 100;
        const double r6 = r5 - r5 * rs.num(QStringLiteral("LessOthRate")) / 100;
        const double r7 = r6 + r6 * rs.num(QStringLiteral("TOTRate")) / 100;
        return std::isfinite(r7) ? r7 : 0;   // an overflow passes without a box
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("Get revised rate "), e, vbExclamation, QStringLiteral("Informative message"));
        return 0;
    }
}

double GetDocLineNetRate(qint64 docId, qint64 prdId, const db::ConnPtr& cnYear)
{
    try {
        // Takes the product's first line in the document, where revRateLine takes the last, and
        // also requires the document to belong to the current NewId and OldId.
        auto rs = RequireConn(cnYear)->query(
            QStringLiteral("select * from SP join SPDet on SP.SPId = SPDet.SPId "
                           "where SP.NewId = ? and SP.OldId = ? and SP.SPId = ? and SPDet.PrdId = ? "
                           "order by SPDet.SPDetId limit 1"),
            {G.intNewId, G.intOldId, docId, prdId});
        if (!rs.next())
            return 0;
        const double qty = rs.num(QStringLiteral("Qty"));
        const double g = qty * rs.num(QStringLiteral("Rate")) - rs.num(QStringLiteral("Disc1Val")) -
                         rs.num(QStringLiteral("Disc2Val"));
        // All four percentages are taken from the same base g. With g at 1000, a 10 percent
        // discount and 5 percent tax give 950, where GetRevRate's chained steps give 945.
        const double net = g - g * rs.num(QStringLiteral("DiscRate")) / 100 + g * rs.num(QStringLiteral("STaxRate")) / 100 +
                           g * rs.num(QStringLiteral("AddOthRate")) / 100 - g * rs.num(QStringLiteral("LessOthRate")) / 100;
        // A quantity of zero or less divides by 1, so the amount for the whole line comes back and
        // no notice is shown.
        return net / (qty > 0 ? qty : 1);
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(01/16) "), e, vbInformation, QStringLiteral("Information message"));
        return 0;
    }
}

bool IsActGrpType(const db::ConnPtr& cnMst, qint64 actId, const QString& typeList)
{
    const QStringList types = ParseQuotedList(typeList);
    if (types.isEmpty())
        return false;
    QVariantList params{actId};
    const QString in = BindList(types, params);
    // The account's group id serves as the sign of a match. No row gives "" and a failed query the
    // empty value; Val reads both as 0, so the answer is false.
    return Val(GetFldVal(cnMst,
                         QStringLiteral("Select ActGrpMst.ActGrpId from ActMst, ActGrpMst where "
                                        "ActMst.ActGrpId = ActGrpMst.ActGrpId and ActId = ? and ActGrpType IN (%1)")
                             .arg(in),
                         params)) > 0;
}

// ------------------------------------------------------- document-kind tests

namespace {

// Both ends of a range are included: {125, 133} adds nine kinds. The callers keep the result in a
// static set, so it is built once, on the first call.
QSet<int> kindSet(std::initializer_list<int> kinds, std::initializer_list<std::pair<int, int>> ranges = {})
{
    QSet<int> s(kinds);
    for (const auto& [from, to] : ranges)
        for (int k = from; k <= to; ++k)
            s.insert(k);
    return s;
}

}  // namespace

// Being a note says nothing about direction: kind 3 is also inward and kind 4 also outward.
bool IsNoteDocKind(int docId)
{
    static const QSet<int> kinds = kindSet({3, 4, 9, 10, 72, 73, 78, 79, 88, 89, 94, 95, 149, 152, 153, 177, 178},
                                           {{125, 133}, {156, 159}, {166, 169}, {171, 173}});
    return kinds.contains(docId);
}

// A kind may be in neither direction set, as 84 is, so false here does not mean outward. A kind
// added here must stay out of the set in IsOutwardDocKind.
bool IsInwardDocKind(int docId)
{
    static const QSet<int> kinds = kindSet({1,   3,   6,   8,   9,   11,  13,  52,  78,  80,  83,  86,  88,
                                            90,  92,  94,  96,  101, 103, 107, 109, 111, 113, 115, 117, 119,
                                            121, 123, 125, 126, 127, 132, 134, 150, 151, 153, 166, 167, 168,
                                            169, 170, 172, 177, 180, 197, 199, 200, 223, 225});
    return kinds.contains(docId);
}

bool IsOutwardDocKind(int docId)
{
    // 225 stands in the printed issuing list too, but it is a receipt (the
    // receiving list and the stock balance count it so): a kind is never both.
    static const QSet<int> kinds = kindSet({2,   4,   5,   7,   10,  12,  53,  72,  73,  79,  81,  82,  87,
                                            89,  91,  93,  95,  97,  100, 102, 104, 105, 106, 108, 110, 112,
                                            114, 116, 118, 120, 122, 124, 128, 130, 131, 133, 135, 141, 146,
                                            148, 149, 152, 156, 157, 158, 159, 161, 162, 163, 164, 165, 171,
                                            173, 178, 179, 181, 186, 196, 201, 209, 210, 224, 228});
    return kinds.contains(docId);
}

// -------------------------------------------------------- products and rates

double FindPrdByFldRange(const QVariant&, qint64 value, const db::ConnPtr& cnMst)
{
    try {
        auto cn = RequireConn(cnMst);
        // Field 6 is the lower end of a product's range and field 7 the upper. The order by PrdId
        // makes the lowest id win where ranges overlap. The list is fetched whole because the loop
        // runs further queries on the same connection.
        auto from = cn->fetchAll(QStringLiteral("select PrdId, PrdFldVal from PrdDetFld where PrdFldId = 6 order by PrdId"));
        for (int i = 0; i < from.size(); ++i) {
            // Both ends belong to the range: 100 to 200 matches 100, 150 and 200. A lower end
            // without a leading number reads as 0.
            if (Val(from.value(i, QStringLiteral("PrdFldVal"))) > double(value))
                continue;
            const qint64 prdId = from.value(i, QStringLiteral("PrdId")).toLongLong();
            auto to = cn->query(QStringLiteral("select PrdFldVal from PrdDetFld where PrdFldId = 7 and PrdId = ?"), {prdId});
            // A product without a field 7 row is passed over, as it has no upper end to test.
            while (to.next())
                if (Val(to.value(0)) >= double(value))
                    return double(prdId);
        }
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(01/19) "), e, vbInformation, QStringLiteral("Information message"));
    }
    // Reached both when no range fits and after a reported error.
    return 0;
}

void ClearPrdRates(const db::ConnPtr& cnMst, int newId, int which, QProgressBar* progress)
{
    auto cn = RequireConn(cnMst);
    // The updates and the final delete form one unit of work: an exception on the way leaves
    // before the commit.
    db::Transaction tr(cn);
    auto products = cn->fetchAll(QStringLiteral("select PrdId from PrdMst where NewId = ?"), {newId});
    // A maximum of 0 would turn the Qt bar into a busy indicator, so the bar is left alone when
    // there are no products.
    if (progress && !products.isEmpty()) {
        progress->setMaximum(products.size());
        progress->setValue(0);
    }
    QString set;
    switch (which) {
    case 1: set = QStringLiteral("PurRate = 0"); break;
    case 2: set = QStringLiteral("SalRate = 0"); break;
    case 3: set = QStringLiteral("PurRate = 0, SalRate = 0"); break;
    // Another value leaves set empty: no rate is zeroed, yet the progress still runs and the
    // delete below still takes place.
    default: break;
    }
    for (int i = 0; i < products.size(); ++i) {
        // Column names cannot be bound as parameters, so the SET part comes from the fixed texts
        // above while the ids are bound.
        if (!set.isEmpty())
            cn->exec(QStringLiteral("update PrtyWRate set %1 where NewId = ? and PrdId = ?").arg(set),
                     {newId, products.value(i, QStringLiteral("PrdId"))});
        if (progress)
            progress->setValue(progress->value() + 1);
    }
    // Removes the company's rows in which both rates are zero, including those that were so
    // before. After case 1, a row with a sale rate of 12 stays and one with a sale rate of 0 goes.
    cn->exec(QStringLiteral("delete from PrtyWRate where NewId = ? and PurRate = 0 and SalRate = 0"), {newId});
    tr.commit();
}

void ShowGdnId(int gdnId)
{
    // Ids of 0 and below show nothing.
    if (gdnId > 0)
        MsgBox(QStringLiteral("QV_GdnId : ") + QString::number(gdnId));
}

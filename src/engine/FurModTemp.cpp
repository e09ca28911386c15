/*
 * Weighed stock is worked out as an opening summed from Trn4 plus movements summed from the lines
 * of Trn1, both narrowed by the same status and product conditions and read out by one picker. The
 * callers turn a category, group or product into an id list first, so the two sums see only lists.
 * Each query is built piece by piece with its values appended to a parallel parameter list, so
 * text and values must grow in the same order. Bill numbering takes the series from the masters
 * connection first and then the highest number used in the year connection. The account balance
 * follows the same pattern of an opening plus dated movements.
 */
#include "engine/FurModTemp.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/db/FigureSum.h"
#include "core/LibFun02.h"
#include "platform/ui/MsgBox.h"

using namespace ui;

namespace {

// The two lists share no code, so a movement counts on one side at most. A code in neither list
// has no effect on any weight here.
const QList<int> kInwardCodes = {7, 8, 9, 10, 12, 14, 24, 25};
const QList<int> kOutwardCodes = {1, 2, 3, 4, 5, 6, 11, 13};

// Appends its value to params at the moment of the call, so the returned text has to join the
// statement before any later placeholder does. The column goes into the text itself and must be a
// name fixed in the code, not input. Status 4 binds nothing; status 5 adds no condition at all.
QString statusCondition(const QString& column, int status, QVariantList& params)
{
    switch (status) {
    case 1: case 2: case 3:
        params << status;
        return QStringLiteral(" and %1 = ?").arg(column);
    case 4: return QStringLiteral(" and %1 in (1, 3)").arg(column);
    case 5: return {};
    default: throw db::DbError(db::ErrorKind::Misuse, 5, QStringLiteral("Invalid status %1.").arg(status));
    }
}

// Reads the first row only, which suffices for a sum without grouping. A measure other than 1 to 3
// gives 0 here, whereas a wrong status or scope throws.
double pick(db::Recordset& rs, int what, const char* g, const char* n, const char* p)
{
    if (!rs.next())
        return 0;
    switch (what) {
    case 1: return Val(rs.value(QLatin1String(g)));
    case 2: return Val(rs.value(QLatin1String(n)));
    case 3: return Val(rs.value(QLatin1String(p)));
    default: return 0;
    }
}

// The ids of a list text; 0 alone when it is empty.
QList<int> listIds(const QString& prdIdList)
{
    QList<int> ids = ParseIdList(prdIdList);
    // The 0 keeps the "in (...)" list from being empty when a category or group has no products,
    // so the sum simply finds nothing unless a row carries product id 0.
    if (ids.isEmpty())
        ids << 0;
    return ids;
}

// The values are bound in the order company, status, products, matching the order in which the
// conditions are added. Trimming both the column and the argument lets ids stored with padding
// match.
double opWeight(const db::ConnPtr& cn, const QList<int>& prdIds, int status, int what, const QString& newIdText)
{
    QVariantList params;
    QString sql = QStringLiteral("select figsum(PrdGWt) as PrdGWt, figsum(PrdNWt) as PrdNWt, figsum(PrdPcs) as PrdPcs from Trn4 "
                                 "where trim(NewId) = ?");
    params << newIdText.trimmed();
    sql += statusCondition(QStringLiteral("SttsId"), status, params);
    sql += QStringLiteral(" and PrdId in (%1)").arg(BindList(prdIds, params));
    auto rs = RequireConn(cn)->query(sql, params);
    return pick(rs, what, "PrdGWt", "PrdNWt", "PrdPcs");
}

// The products of a scope: a category's or group's list, or the product itself.
QList<int> scopeIds(int scope, qint64 id, const db::ConnPtr& listCn)
{
    // Only scopes 1 and 2 read listCn; a product needs no look-up. Its id is narrowed to int, so
    // it has to fit one.
    switch (scope) {
    case 1: case 2: return listIds(GetPrdIdList(scope, id, listCn));
    case 3: return {int(id)};
    default: throw db::DbError(db::ErrorKind::Misuse, 5, QStringLiteral("Invalid scope %1.").arg(scope));
    }
}

// Sums of the movements of the kinds over the products, dated from fromDate
// (invalid: no lower bound) to toDate, both days included.
double movement(const QList<int>& codes, const QList<int>& prdIds, const QDate& fromDate, const QDate& toDate,
                const db::ConnPtr& cn, int status, int what, const QString& newIdText)
{
    QVariantList params;
    QString sql = QStringLiteral("select figsum(Trn1Det.PrdWt) as ProdGWt, figsum(Trn1Det.PrdNWt) as ProdNWt, "
                                 "figsum(Trn1Det.PrdPcs) as ProdPcs from Trn1 join Trn1Det on Trn1.Trn1Id = Trn1Det.Trn1Id "
                                 "where trim(Trn1.NewId) = ?");
    params << newIdText.trimmed();
    sql += QStringLiteral(" and Trn1Det.PrdId in (%1)").arg(BindList(prdIds, params));
    sql += statusCondition(QStringLiteral("Trn1.SttsId"), status, params);
    sql += QStringLiteral(" and Trn1.TrnCode in (%1)").arg(BindList(codes, params));
    // An invalid date leaves the lower bound out, which is how GetClosingWeight asks for
    // everything up to its date.
    if (fromDate.isValid()) {
        sql += QStringLiteral(" and Trn1.DocDate >= ?");
        params << fromDate;
    }
    // The bound is the following midnight, so a document with a time of day on the last day still
    // counts: for 31 March the test is DocDate before 1 April.
    sql += QStringLiteral(" and Trn1.DocDate < ?");
    params << toDate.addDays(1);
    auto rs = RequireConn(cn)->query(sql, params);
    return pick(rs, what, "ProdGWt", "ProdNWt", "ProdPcs");
}

}  // namespace

QString GetFineName(int code)
{
    // The position in the table is the code less one: code 1 gives "Pure Gold", code 14 "Fancy
    // Payal", while 0 and 15 give "Not". The order is not by fineness (4 is 18 Carat, 5 is 20
    // Carat), so sorting or inserting a name would change the meaning of codes in use.
    static const char* const kNames[] = {"Pure Gold",   "23 Carat",    "22 Carat",    "18 Carat",      "20 Carat",
                                         "21 Carat",    "Biscuit",     "Rava",        "Pure Silver",   "Sil Payal",
                                         "Sil Payazab", "Sil Kolahpuri", "Sil Banglori", "Fancy Payal"};
    if (code >= 1 && code <= 14)
        return QLatin1String(kNames[code - 1]);
    return QStringLiteral("Not");
}

// The numbering series is not part of the test, so a number used in another series of the same
// kind and status also counts as existing.
bool Trn1DocNoExists(int trnCode, int sttsId, qint64 docNo, const db::ConnPtr& cn)
{
    auto rs = RequireConn(cn)->query(QStringLiteral("select DocNo from Trn1 where TrnCode = ? and SttsId = ? and DocNo = ?"),
                                     {trnCode, sttsId, docNo});
    return rs.next();
}

// The join to the category or group table means an id without a row there gives an empty list,
// even if products still refer to it. The weight routines pass the text to listIds, which parses
// it back.
QString GetPrdIdList(int kind, qint64 id, const db::ConnPtr& cn)
{
    QString sql;
    if (kind == 1)
        sql = QStringLiteral("select PrdMst.PrdId from PrdMst join PrdCat on PrdMst.PrdCatId = PrdCat.PrdCatId "
                             "where PrdCat.PrdCatId = ? order by PrdMst.PrdId");
    else if (kind == 2)
        sql = QStringLiteral("select PrdMst.PrdId from PrdMst join PrdGrp on PrdMst.PrdGrpId = PrdGrp.PrdGrpId "
                             "where PrdGrp.PrdGrpId = ? order by PrdMst.PrdId");
    else
        throw db::DbError(db::ErrorKind::Misuse, 5, QStringLiteral("Invalid kind %1.").arg(kind));
    QStringList ids;
    auto rs = RequireConn(cn)->query(sql, {id});
    while (rs.next())
        ids << QString::number(rs.lng(QStringLiteral("PrdId")));
    return ids.join(QLatin1Char(','));
}

qint64 GetBillNoId(int trnCode, const QDate& date)
{
    // With series starting on 1 April and 1 July, a date of 30 June takes the April one and 1 July
    // the July one. When two start on the same day, the higher TblNoId wins.
    auto rs = RequireConn(G.cnMst)->query(
        QStringLiteral("select BillNoId from TblNo where TrnCode = ? and StDate < ? order by StDate desc, TblNoId desc limit 1"),
        {trnCode, date.addDays(1)});
    if (!rs.next()) {
        MsgBox(QStringLiteral("From where to start bill number is not defined.") + QLatin1Char('\r') +
                   QStringLiteral("Please define, from where bill number should start."),
               vbInformation, QStringLiteral("Validation message"));
        return 0;
    }
    return rs.lng(QStringLiteral("BillNoId"));
}

qint64 GetNextBillNo(int trnCode, int sttsId, const QDate& date)
{
    // The series is settled first because its absence has already been announced by GetBillNoId;
    // returning 0 at once avoids numbering without one.
    const qint64 series = GetBillNoId(trnCode, date);
    if (series == 0)
        return 0;
    auto rs = RequireConn(G.cnYear)->query(
        QStringLiteral("select max(DocNo) as MaxDocNo from Trn1 where TrnCode = ? and SttsId = ? and BillNoId = ?"),
        {trnCode, sttsId, series});
    // The maximum is null when the series has no document yet, and numbering then starts at 1; a
    // highest number of 41 gives 42. The number is read, not reserved, so it stays free until a
    // document carrying it is saved.
    return rs.next() && !rs.isNull(QStringLiteral("MaxDocNo")) ? rs.lng(QStringLiteral("MaxDocNo")) + 1 : 1;
}

double GetPrdOpWeight(qint64 prdId, const db::ConnPtr& cn, int status, int what, const QString& newIdText)
{
    return opWeight(cn, {int(prdId)}, status, what, newIdText);
}

// The company is the working one from G, since the caller passes none; GetPrdOpWeight takes it as
// an argument instead.
double GetCatOpWeight(const QString& prdIdList, const db::ConnPtr& cn, int status, int what)
{
    return opWeight(cn, listIds(prdIdList), status, what, QString::number(G.intNewId));
}

double GetGrpOpWeight(const QString& prdIdList, const db::ConnPtr& cn, int status, int what)
{
    // A list of product ids needs no distinction between group and category, so both share one
    // sum.
    return GetCatOpWeight(prdIdList, cn, status, what);
}

double GetInWeight(int scope, qint64 id, const QDate& fromDate, const QDate& toDate, const db::ConnPtr& cn,
                   const db::ConnPtr& listCn, int status, int what, const QString& newIdText)
{
    return movement(kInwardCodes, scopeIds(scope, id, listCn), fromDate, toDate, cn, status, what, newIdText);
}

double GetOutWeight(int scope, qint64 id, const QDate& fromDate, const QDate& toDate, const db::ConnPtr& cn,
                    const db::ConnPtr& listCn, int status, int what, const QString& newIdText)
{
    return movement(kOutwardCodes, scopeIds(scope, id, listCn), fromDate, toDate, cn, status, what, newIdText);
}

double GetClosingWeight(int scope, qint64 id, const QDate& date, const db::ConnPtr& cn, const db::ConnPtr& listCn,
                        int status, int what, const QString& newIdText)
{
    // The list is resolved once and used for all three sums, so opening, inward and outward cover
    // the same products.
    const QList<int> ids = scopeIds(scope, id, listCn);
    // A category's or group's opening is the working company's; a product's the company given.
    const double opening = opWeight(cn, ids, status, what, scope == 3 ? newIdText : QString::number(G.intNewId));
    // The movements are gross weights whatever the measure of the opening.
    const double in = movement(kInwardCodes, ids, QDate(), date, cn, status, 1, newIdText);
    // Outward is subtracted by negating it in the total: an opening of 100, inward 30 and outward
    // 20 close at 110.
    const double out = movement(kOutwardCodes, ids, QDate(), date, cn, status, 1, newIdText);
    return db::FigureTotal({opening, in, -out});
}

double GetActBalance(qint64 actId, const QDate& date, const db::ConnPtr& cn, int newId, int oldId, int sttsId)
{
    QDate day = date.addDays(-1);
    if (day < G.dtFrDt)
        day = G.dtFrDt;
    // The opening belongs to the working company and year held in G, while the movements below are
    // those of the newId and oldId passed in.
    const double opening = Val(GetFldVal(
        cn,
        QStringLiteral("select figsum(OpAmt) from ActOBDet join ActOpBal on ActOpBal.OpBalId = ActOBDet.OpBalId "
                       "where ActOBDet.ActId = ? and trim(ActOpBal.NewId) = ? and trim(ActOpBal.OldId) = ? and ActOpBal.SttsId = ?"),
        {actId, QString::number(G.intNewId), QString::number(G.intOldId), sttsId}));
    if (date <= G.dtFrDt)
        return opening;   // nothing moved before the year's first day
    // The column name is put into the text, so only the two literals below may be passed. For 10
    // April, day is 9 April and the test is DocDate before 10 April, which leaves out the date
    // itself.
    auto sum = [&](const char* column) {
        return Val(GetFldVal(cn,
                             QStringLiteral("select figsum(DocAmt) from Trn1 where %1 = ? and cast(NewId as integer) = ? "
                                            "and cast(OldId as integer) = ? and SttsId = ? and DocDate < ?")
                                 .arg(QLatin1String(column)),
                             {actId, newId, oldId, sttsId, day.addDays(1)}));
    };
    return db::FigureTotal({opening, sum("ActDrId"), -sum("ActCrId")});
}

/*
 * Reads bills of materials over the masters connection and builds the header and line rows of
 * production documents. The two searches pick one BOM1Id in SQL and hand it to ReadBill, which
 * loads the bill's header and then its input lines, so a bill has the same shape however it was
 * found. Nothing here writes to the database: the row builders only fill a Row from their
 * arguments, fixed values and the working context G.
 */
#include "records/PdnRecords.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "records/NoteDoc.h"

namespace docs {

namespace {

db::ConnPtr masters() { return RequireConn(G.cnMst); }

// Gives the first column of the first row, or 0 when there is no row; the callers therefore take
// only an id above 0 as found.
qint64 firstId(const QString& sql, const QVariantList& params)
{
    auto rs = masters()->query(sql, params);
    return rs.next() ? rs.lng(rs.columnName(0)) : 0;
}

}  // namespace

std::optional<Bill> ReadBill(qint64 bom1Id)
{
    Bill b;
    {
        // This result goes out of scope with the block, before the input lines are queried on the
        // same connection.
        auto rs = masters()->query(QStringLiteral("select BOM1Id, DocPref, DocNo, OpQty from BOM1 where BOM1Id = ?"), {bom1Id});
        if (!rs.next())
            return std::nullopt;
        b.bom1Id = bom1Id;
        b.prefix = rs.str(QStringLiteral("DocPref"));
        b.docNo = rs.num(QStringLiteral("DocNo"));
        // With an empty prefix the joining space would lead the name; trimming leaves the number
        // alone.
        b.name = (b.prefix + QStringLiteral(" ") + notes::DocNoText(b.docNo)).trimmed();
        b.opQty = rs.num(QStringLiteral("OpQty"));
    }
    // BOM2Id settles lines that share a SrNo, so their order is the same at each read. A bill
    // without lines comes back with empty inputs, not as nullopt.
    auto rs = masters()->query(QStringLiteral("select IPPrdId, IPQty, IPUnitId, Rate from BOM2 where BOM1Id = ? "
                                              "order by SrNo, BOM2Id"),
                               {bom1Id});
    while (rs.next())
        b.inputs.append({rs.lng(QStringLiteral("IPPrdId")), rs.lng(QStringLiteral("IPUnitId")),
                         rs.num(QStringLiteral("IPQty")), rs.num(QStringLiteral("Rate"))});
    return b;
}

// Unlike NewestBillOnOrBefore, this filters neither by location nor by the presence of lines, so
// the bill it gives can have no inputs.
std::optional<Bill> NewestBill(qint64 prdId)
{
    const qint64 id = firstId(QStringLiteral("select BOM1Id from BOM1 where NewId = ? and OPPrdId = ? "
                                             "order by DocDate desc, BOM1Id desc limit 1"),
                              {G.intNewId, prdId});
    return id > 0 ? ReadBill(id) : std::nullopt;
}

std::optional<Bill> NewestBillOnOrBefore(qint64 prdId, const QDate& date)
{
    // The first ten characters of DocDate are compared as ISO text, which sorts as the dates do. A
    // time stored after the day would otherwise make the text greater than the bare day and drop
    // that day's own bills.
    const qint64 id = firstId(QStringLiteral("select BOM1Id from BOM1 where NewId = ? and LocId = ? and OPPrdId = ? and "
                                             "substr(DocDate, 1, 10) <= ? and exists (select 1 from BOM2 where "
                                             "BOM2.BOM1Id = BOM1.BOM1Id) order by DocDate desc, BOM1Id desc limit 1"),
                              {G.intNewId, G.intLocId, prdId, date.toString(Qt::ISODate)});
    return id > 0 ? ReadBill(id) : std::nullopt;
}

QString NoOutputQuantityText(const Bill& bill)
{
    return QStringLiteral("The bill of materials %1 has no output quantity. Please correct the bill before saving.")
        .arg(bill.name);
}

// The wording says the document is shown again, so a caller has to reload it when it gives this
// message.
QString ChangedSinceShownText()
{
    return QStringLiteral("This document has been changed on another computer since it was shown. It is shown again; "
                          "please make your changes once more.");
}

Row PdnHeaderRow(const QDate& date, int docId, qint64 partyId, qint64 partyGroup, const QString& narration)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // The row has no document number or prefix; the caller has to supply them.
    Row sp{{"NewId", G.intNewId}, {"OldId", G.intOldId}, {"LocId", G.intLocId}, {"SManId", 0}, {"GdnId", 0},
           {"IdMark1", ""}, {"IdMark2", ""}, {"DocId", docId}, {"DocDate", date}, {"Grp1Id", partyGroup},
           {"Act1Id", partyId}, {"Grp2Id", 6}, {"Act2Id", 2}, {"CNTId", 0}, {"CustId", 0}, {"NatRmvId", 0},
           {"CatId", 0}, {"IssTime", "00:00"}, {"RemvTime", "00:00"}, {"DocRmk", narration}, {"File1Id", 0},
           {"FreightVal", 0}, {"LinkId", 0}, {"SttsId", ""}, {"UpStk", "1"}, {"UserId", G.intUserId}, {"CostId", 0},
           {"Ext1", " "}, {"Ext2", 0}, {"Ext3", " "}};
    for (const char* c : {"DueDays", "DCNo", "PONo", "DispThrough", "DispDocNo", "Destination", "TermsDelevary", "BillNo",
                          "VehNo", "LRNo", "FreightType", "TPTName"})
        sp.insert(QLatin1String(c), QString());
    for (const char* c : {"DCDate", "PODate", "DispDocDate", "BillDate", "IssDate", "RemvDate", "LRDate"})
        sp.insert(QLatin1String(c), today);
    for (const char* c : {"DiscRate", "DiscVal", "STaxType", "STaxRate", "STaxVal", "SurRate", "SurVal", "TOTRate", "TOTVal",
                          "AddOthRate", "AddOthVal", "LessOthRate", "LessOthVal", "RoundUp", "AmtRct", "DCGRN",
                          "PackChrgRate", "PackChrgVal", "ExcRate", "ExcVal", "TransIns"})
        sp.insert(QLatin1String(c), 0);
    return sp;
}

Row PdnLineRow(int srNo, qint64 prdId, double qty, qint64 unitId, double rate, const QString& remark, double qtyRej,
               double qtyOk)
{
    // The three quantities are stored as given, with no check that they agree: 100 produced with 4
    // rejected goes in as Qty 100, Qty2 4 and Qty3 96.
    Row det{{"SrNo", srNo}, {"PrdId", prdId}, {"Qty", qty}, {"UnitId", unitId}, {"Rate", rate}, {"PrdExt3", remark},
            {"PrdExt4", ""}, {"PrdExt5", ""}, {"RgEntNo", ""}, {"RgPgNo", ""}, {"SPDetExt", ""},
            {"Qty1", 0}, {"Qty2", qtyRej}, {"Qty3", qtyOk}};
    for (const char* c : {"Disc1Rate", "Disc1Val", "Disc2Rate", "Disc2Val", "ExRate", "ExPUnit", "Qty4", "PackId", "ArtNo"})
        det.insert(QLatin1String(c), 0);
    return det;
}

}  // namespace docs

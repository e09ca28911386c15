/*
 * Turns a receipt's head and lines into link rows and hands them to the document writer. Offers
 * are written once per matching link definition, while an execution is written once, under the
 * definition named in the head. Neither path commits, so the rows stand or fall with the caller's
 * transaction.
 */
#include "documents/ReceiptLinks.h"

#include "core/Context.h"
#include "core/LibFun01.h"

namespace notes {

namespace {
docs::Row headRow(const ReceiptLinks::Head& h)
{
    return {{"DocType", QStringLiteral("1")}, {"TrnId", h.spId},  {"NewId", G.intNewId}, {"OldId", G.intOldId},
            {"LocId", G.intLocId},             {"DocId", h.docId}, {"DocPref", h.prefix}, {"DocNo", h.docNo},
            {"DocDate", h.date},               {"ActId", h.party}, {"DocAmt", h.docAmt},         {"UserId", G.intUserId}};
}
}  // namespace

void ReceiptLinks::writeOffers(docs::DocWriter& writer, const Head& head, const QList<Line>& lines, const Line& billLine)
{
    QList<qint64> defs;
    // The base is matched on DocType1 '1' and the receipt's kind; when no definition matches, the
    // last loop writes nothing.
    for (auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select AgQDefId from AgQDef where NewId = ? and DocType1 = '1' "
                                                              "and DocId1 = ? order by AgQDefId"),
                                               {G.intNewId, head.docId});
         rs.next();)
        defs << rs.lng(QStringLiteral("AgQDefId"));
    QList<docs::Row> offered;
    auto row = [](const Line& l) {
        return docs::Row{{"PrdId", l.offerPrd}, {"Qty", l.offerQty}, {"Rate", l.offerRate},
                         {"Amt", l.offerQty * l.offerRate}, {"LnkNew2Ext", QString()}};
    };
    // The bill's line goes out alone with SrNo 0, whereas ordinary lines carry no SrNo from here.
    if (billLine.offerPrd > 0) {
        docs::Row r = row(billLine);
        r.insert(QStringLiteral("SrNo"), 0);
        offered << r;
    } else {
        for (const Line& l : lines)
            offered << row(l);
    }
    for (qint64 def : defs) {
        docs::Row h = headRow(head);
        h.insert(QStringLiteral("AgQDefId"), def);
        h.insert(QStringLiteral("SF1Id"), head.sf1Id);
        writer.writeOffer(h, offered);
    }
}

std::optional<qint64> ReceiptLinks::writeExecution(docs::DocWriter& writer, const Head& head, const QList<Line>& lines)
{
    QList<docs::ExecLine> taken;
    for (const Line& l : lines) {
        // One line without a source gives up before the writer is called, so no partial execution
        // is written.
        if (l.source <= 0)
            return std::nullopt;
        taken << docs::ExecLine{l.source, {{"PrdId", l.takenPrd}, {"Qty", l.takenQty}, {"Rate", l.takenRate},
                                           {"Amt", l.takenQty * l.takenRate}, {"LnkTrn3Ext", QString()}}};
    }
    docs::Row h = headRow(head);
    h.insert(QStringLiteral("AgQDefId"), head.agQDefId);
    try {
        return writer.writeExecution(head.spId, h, taken);
    } catch (const db::DbError& e) {
        // A constraint failure is reported like a missing source, as no value; other database
        // errors go on to the caller.
        if (e.kind() == db::ErrorKind::Constraint)
            return std::nullopt;
        throw;
    }
}

}  // namespace notes

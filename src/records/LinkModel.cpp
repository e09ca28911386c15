/*
 * Turns a saved document into link rows and reads those rows back to tell what is still open. A
 * head is built once from the document and the working context `G`, widened to an offer or an
 * execution row, and handed with its line rows to the `DocWriter`. Company, year and user come
 * from `G`, not from the document, so the context must be the document's own when the write
 * routines run. Deletion works on one year connection, while the pending quantity and the taken
 * check go through a list of year files.
 */
#include "records/LinkModel.h"

#include "core/Context.h"
#include "platform/db/FigureSum.h"

#include <QSet>

namespace docs::links {

namespace {

// The party's account group (0 when there is no party or it is not found).
qint64 groupOf(const db::ConnPtr& mst, qint64 actId)
{
    // No party or no masters connection skips the query, and the head is then stored with group 0.
    if (actId <= 0 || !mst)
        return 0;
    auto rs = mst->query(QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {actId});
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

// The head of the saved document under a definition.
LinkHead headOf(const LinkDoc& doc, qint64 agQDefId, qint64 grpId)
{
    // `docType` is not set here and keeps its default "1", the value the statements on offers and
    // executions below filter by.
    LinkHead h;
    h.newId = G.intNewId;
    h.oldId = G.intOldId;
    h.agQDefId = agQDefId;
    h.trnId = doc.spId;
    h.docId = doc.docId;
    h.docPref = doc.docPref;
    h.docNo = doc.docNo;
    h.docDate = doc.docDate;
    h.grpId = grpId;
    h.actId = doc.actId;
    h.docAmt = doc.docAmt;
    h.userId = G.intUserId;
    return h;
}

// The columns that an offer and an execution head share.
Row sharedHead(const LinkHead& h)
{
    // Kept in one place so that both heads repeat the document identically; `LocId` and `Carried`
    // are written as 0.
    return {{QStringLiteral("NewId"), h.newId},      {QStringLiteral("OldId"), h.oldId},
            {QStringLiteral("AgQDefId"), h.agQDefId}, {QStringLiteral("LocId"), 0},
            {QStringLiteral("DocType"), h.docType},   {QStringLiteral("TrnId"), h.trnId},
            {QStringLiteral("DocId"), h.docId},       {QStringLiteral("DocPref"), h.docPref},
            {QStringLiteral("DocNo"), h.docNo},       {QStringLiteral("DocDate"), h.docDate},
            {QStringLiteral("GrpId"), h.grpId},       {QStringLiteral("ActId"), h.actId},
            {QStringLiteral("DocAmt"), h.docAmt},     {QStringLiteral("Carried"), 0},
            {QStringLiteral("UserId"), h.userId}};
}

}  // namespace

Row OfferRow(const LinkHead& h, qint64 sf1Id, const QDate& frDt, const QDate& toDt)
{
    Row r = sharedHead(h);
    r.insert(QStringLiteral("SF1Id"), sf1Id);
    r.insert(QStringLiteral("LnkNew1Ext"), QString());
    r.insert(QStringLiteral("LnkNew1FrDt"), frDt);
    r.insert(QStringLiteral("LnkNew1ToDt"), toDt);
    return r;
}

Row ExecutionRow(const LinkHead& h)
{
    Row r = sharedHead(h);
    r.insert(QStringLiteral("LnkTrn1Ext"), QString());
    return r;
}

Row LineRow(const LinkLine& l, const QString& extColumn)
{
    // The amount is worked out here without rounding: quantity 3 at rate 12.5 gives 37.5, and a
    // kind without rates gives 0.
    Row r{{QStringLiteral("PrdId"), l.prdId},
          {QStringLiteral("Qty"), l.qty},
          {QStringLiteral("Rate"), l.rate},
          {QStringLiteral("Amt"), l.rate * l.qty},
          {extColumn, l.ext}};
    // Zero is a real line number (the output line of a bill of materials), so only a negative one
    // leaves `SrNo` out, for the code that adds the row to number it.
    if (l.srNo >= 0)
        r.insert(QStringLiteral("SrNo"), l.srNo);
    return r;
}

QList<qint64> OfferDefinitions(const db::ConnPtr& mst, int newId, int docId)
{
    QList<qint64> out;
    // The order by key fixes the order in which the offers are written and returned.
    for (auto rs = mst->query(QStringLiteral("select AgQDefId from AgQDef where NewId = ? and DocType1 = '1' and DocId1 = ? "
                                             "order by AgQDefId"),
                              {newId, docId});
         rs.next();)
        out << rs.value(0).toLongLong();
    return out;
}

QList<qint64> WriteOffers(DocWriter& w, const db::ConnPtr& mst, const LinkDoc& doc, const QList<LinkLine>& lines)
{
    const db::ConnPtr& year = G.cnYear;
    // The current definitions, then any other offer the document already has.
    QList<qint64> defs = OfferDefinitions(mst, G.intNewId, doc.docId);
    // Seeded with the current definitions, so `older` receives only the others.
    QSet<qint64> known(defs.begin(), defs.end());
    QList<qint64> older;
    // A document the writer has just added has no offers yet.
    for (auto rs = w.added(doc.spId) ? db::Recordset() : year->query(QStringLiteral("select AgQDefId from LnkNew1 where DocType = '1' and TrnId = ? and NewId = ? "
                                              "and OldId = ? order by LnkNew1Id"),
                               {doc.spId, G.intNewId, G.intOldId});
         rs.next();)
        if (const qint64 d = rs.value(0).toLongLong(); !known.contains(d)) {
            // Also drops repeats, because the loop over `older` handles all heads of a definition
            // at once. With current definitions 3 and 5 and stored offers under 3, 7 and 7,
            // `older` holds a single 7.
            known.insert(d);
            older << d;
        }
    QList<Row> rows;
    rows.reserve(lines.size());
    // Built once, since every offer of the document gets the same lines.
    for (const LinkLine& l : lines)
        rows << LineRow(l, QStringLiteral("LnkNew2Ext"));
    const qint64 grp = groupOf(mst, doc.actId);
    const QDate today = QDate::currentDate();
    QList<qint64> offers;
    for (qint64 def : defs)
        offers << w.writeOffer(OfferRow(headOf(doc, def, grp), doc.sf1Id, today, today), rows);
    // An offer whose definition is gone keeps its head; its lines follow the document.
    for (qint64 def : older) {
        // One definition may have several heads for this document; each one gets the new lines.
        auto rs = year->query(QStringLiteral("select LnkNew1Id from LnkNew1 where AgQDefId = ? and DocType = '1' and "
                                             "TrnId = ? and NewId = ? and OldId = ?"),
                              {def, doc.spId, G.intNewId, G.intOldId});
        while (rs.next()) {
            const qint64 id = rs.value(0).toLongLong();
            // Must come before the inserts, or old lines would stay beside the new ones. With no
            // `lines`, the offer is left with its head alone.
            year->exec(QStringLiteral("delete from LnkNew2 where LnkNew1Id = ?"), {id});
            for (int i = 0; i < rows.size(); ++i) {
                // A copy, because the offer's key differs from head to head while `rows` is
                // shared.
                Row r = rows.at(i);
                r.insert(QStringLiteral("LnkNew1Id"), id);
                // These rows do not pass through `writeOffer`, so the place in the list is filled
                // in here: the first unnumbered line gets 1, while a line numbered 0 keeps its 0.
                if (!r.contains(QStringLiteral("SrNo")))
                    r.insert(QStringLiteral("SrNo"), i + 1);
                w.addRow(QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Id"), r);
            }
            offers << id;
        }
    }
    return offers;
}

qint64 WriteExecutions(DocWriter& w, qint64 agQDefId, const LinkDoc& doc, const QList<LinkLine>& lines)
{
    QList<ExecLine> exec;
    exec.reserve(lines.size());
    // Each line travels with the key of its own source offer, so one execution can draw on several
    // offers.
    for (const LinkLine& l : lines)
        exec << ExecLine{l.lnkNew1Id, LineRow(l, QStringLiteral("LnkTrn3Ext"))};
    return w.writeExecution(doc.spId, ExecutionRow(headOf(doc, agQDefId, groupOf(G.cnMst, doc.actId))), exec);
}

void DeleteLinks(const db::ConnPtr& year, qint64 spId)
{
    // Lines go before their heads: the subquery finds them through `LnkNew1`, and would match
    // nothing once the heads were deleted.
    year->exec(QStringLiteral("delete from LnkNew2 where LnkNew1Id in (select LnkNew1Id from LnkNew1 where DocType = '1' "
                              "and TrnId = ?)"),
               {spId});
    year->exec(QStringLiteral("delete from LnkNew1 where DocType = '1' and TrnId = ?"), {spId});
    // Shared by the next two deletes, which need the `LnkTrn1` rows still in place; that table is
    // therefore cleared last.
    const QString trn1 = QStringLiteral("(select LnkTrn1Id from LnkTrn1 where DocType = '1' and TrnId = ?)");
    year->exec(QStringLiteral("delete from LnkTrn3 where LnkTrn1Id in ") + trn1, {spId});
    year->exec(QStringLiteral("delete from LnkTrn2 where LnkTrn1Id in ") + trn1, {spId});
    year->exec(QStringLiteral("delete from LnkTrn1 where DocType = '1' and TrnId = ?"), {spId});
}

double PendingQty(const QList<db::ConnPtr>& years, qint64 lnkNew1Id, qint64 prdId)
{
    if (years.isEmpty())
        return 0;
    // The inner sum adds up all lines of the product in this offer, and gives 0 when the offer
    // does not hold it.
    auto src = years.first()->query(
        QStringLiteral("select AgQDefId, DocType, TrnId, DocDate, (select coalesce(figsum(Qty), 0) from LnkNew2 where "
                       "LnkNew2.LnkNew1Id = LnkNew1.LnkNew1Id and LnkNew2.PrdId = ?) from LnkNew1 where LnkNew1Id = ?"),
        {prdId, lnkNew1Id});
    // An unknown offer reads as nothing pending, the same result as a fully taken one.
    if (!src.next())
        return 0;
    // In the order of the placeholders of the statement below, so the date moves behind the
    // product. `LnkNew1Id` is not part of it, as takings are matched by definition, type and
    // document id; those dated before the offer are not counted.
    const QVariantList key = {src.value(0), src.value(1), src.value(2), prdId, src.value(3)};
    db::FigureSum pending;
    pending.add(src.value(4).toDouble());
    for (const db::ConnPtr& y : years) {
        auto rs = y->query(QStringLiteral("select coalesce(figsum(t3.Qty), 0) from LnkTrn3 t3 join LnkTrn2 t2 on t2.LnkTrn2Id = "
                                          "t3.LnkTrn2Id join LnkTrn1 t1 on t1.LnkTrn1Id = t3.LnkTrn1Id where t2.AgQDefId = ? "
                                          "and t2.DocType = ? and t2.TrnId = ? and t3.PrdId = ? and t1.DocDate >= ?"),
                           key);
        // With 10 offered and 4 and 3 taken in two year files, 3 remain. The result is not cut off
        // at zero: 12 taken of 10 gives -2.
        if (rs.next())
            pending.subtract(rs.value(0).toDouble());
    }
    return pending.value();
}

bool OffersTaken(const QList<db::ConnPtr>& years, qint64 spId, const QDate& from, const QDate& to)
{
    // A taking copies the offer's date; each year file numbers its documents
    // from 1, so a taking of this id dated outside the document's year is of
    // a namesake of another year. One with no date is counted.
    for (const db::ConnPtr& y : years) {
        // Both end dates count as inside. One row is enough, and the first file that has one ends
        // the search.
        auto rs = y->query(QStringLiteral("select 1 from LnkTrn2 where DocType = '1' and TrnId = ? and "
                                          "(DocDate is null or (DocDate >= ? and DocDate <= ?)) limit 1"),
                           {spId, from, to});
        if (rs.next())
            return true;
    }
    return false;
}

}  // namespace docs::links

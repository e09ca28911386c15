// The demo's links. Definitions: sales and purchase orders to their notes,
// goods sent for process to their return, goods received for process to
// their dispatch back, sales dispatches to sales returns. Offers: every
// document and order of a base kind in the demo year offers its lines. Goods
// sent for process come back in part in the demo year; the offers still
// pending are carried into a second financial year after it, where more
// comes back.
#include "admin/DemoLinks.h"

#include "admin/Demo.h"
#include "admin/Installation.h"
#include "platform/db/Server.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"

#include <QHash>
#include <QMap>

#include <functional>

#include <cmath>

namespace admin {

void AddLinkDef(const db::ConnPtr& mst, int newId, const LinkDef& d)
{
    mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, LinkBase, "
                             "BaseEdit, NextValid, AgQDefExt1) values (?,?,?,?,?,?,?,'',?,'','')"),
              {d.id, newId, d.name, d.docType1, d.docId1, d.docType2, d.docId2, d.baseEdit});
}

namespace {

// The link rows' head of a demo document: no amount, written by the tool.
docs::links::LinkHead headOf(const LinkDoc& doc)
{
    docs::links::LinkHead h;
    h.newId = doc.newId;
    h.oldId = doc.oldId;
    h.agQDefId = doc.agQDefId;
    h.docType = doc.docType;
    h.trnId = doc.trnId;
    h.docId = doc.docId;
    h.docPref = doc.docPref;
    h.docNo = doc.docNo;
    h.docDate = doc.docDate;
    h.grpId = doc.grpId;
    h.actId = doc.actId;
    h.userId = -1;
    return h;
}

docs::Row lineRow(const LinkLine& l, const QString& extColumn)
{
    docs::Row r = docs::links::LineRow({l.prdId, l.qty, l.rate, QString(), 0}, extColumn);
    r.insert(QStringLiteral("SrNo"), l.srNo);
    return r;
}

}  // namespace

qint64 WriteLinkOffer(const db::ConnPtr& year, const LinkDoc& doc, const QList<LinkLine>& lines)
{
    QList<docs::Row> rows;
    for (const auto& l : lines)
        rows << lineRow(l, QStringLiteral("LnkNew2Ext"));
    return docs::DocWriter(year).writeOffer(docs::links::OfferRow(headOf(doc), doc.sf1Id, doc.docDate, doc.docDate), rows);
}

qint64 WriteLinkExecution(const db::ConnPtr& year, const LinkDoc& doc, const QList<TakenLine>& lines)
{
    // The executing document is a note.
    LinkDoc self = doc;
    self.docType = QStringLiteral("1");
    QList<docs::ExecLine> rows;
    for (const auto& t : lines)
        rows << docs::ExecLine{t.source, lineRow(t.line, QStringLiteral("LnkTrn3Ext"))};
    return docs::DocWriter(year).writeExecution(doc.trnId, docs::links::ExecutionRow(headOf(self)), rows);
}

namespace {

// The demo's link definitions.
const QList<LinkDef>& demoDefs()
{
    static const QList<LinkDef> defs = {
        {1, QStringLiteral("Back from process"), "1", 130, "1", 126, "4"},
        {2, QStringLiteral("Processed goods sent back"), "1", 172, "1", 173, "1"},
        {3, QStringLiteral("Sales order dispatch"), "2", 1, "1", 128, ""},
        {4, QStringLiteral("Chargeable to sales"), "1", 157, "1", 128, ""},
        {5, QStringLiteral("Sales return"), "1", 128, "1", 168, "1"},
        {6, QStringLiteral("Purchase order receipt"), "2", 2, "1", 125, ""},
    };
    return defs;
}

// A stock document of the demo (header, lines, store posting, register row),
// written through the document writer; sets the document's SPId and SF1Id.
void writeDoc(const db::ConnPtr& y, LinkDoc& d, const QList<LinkLine>& lines)
{
    docs::Document doc;
    doc.sp = {{QStringLiteral("NewId"), d.newId},     {QStringLiteral("OldId"), d.oldId},
              {QStringLiteral("LocId"), 0},           {QStringLiteral("DocId"), d.docId},
              {QStringLiteral("DocPref"), d.docPref}, {QStringLiteral("DocNo"), d.docNo},
              {QStringLiteral("DocDate"), d.docDate}, {QStringLiteral("Act1Id"), d.actId},
              {QStringLiteral("SttsId"), QStringLiteral("2")}, {QStringLiteral("UserId"), -1}};
    for (const auto& l : lines)
        doc.lines << docs::DocLine{{{QStringLiteral("SrNo"), l.srNo},
                                    {QStringLiteral("PrdId"), l.prdId},
                                    {QStringLiteral("Qty"), l.qty},
                                    {QStringLiteral("Qty3"), l.qty},
                                    {QStringLiteral("UnitId"), 1},
                                    {QStringLiteral("Rate"), l.rate}},
                                   {},
                                   {}};
    docs::DocWriter(y).write(doc);
    d.trnId = doc.spId;
    d.sf1Id = doc.sf1Id;
}

// Every document (type "1") and order (type "2") of the year whose kind is the
// base of a definition offers its lines under it, as the saves do.
void offerYearDocuments(const db::ConnPtr& y, int newId, const QHash<qint64, qint64>& groupOf)
{
    for (const auto& def : demoDefs()) {
        const bool order = def.docType1 == QLatin1String("2");
        // A document's store posting is found through its register row.
        const QString head =
            order ? QStringLiteral("select SPOrdId, OldId, DocPref, DocNo, DocDate, Act1Id, 0, 0, 0, 0 from SPOrd "
                                   "where NewId = ? and DocId = ? order by SPOrdId")
                  : QStringLiteral("select SP.SPId, SP.OldId, SP.DocPref, SP.DocNo, SP.DocDate, SP.Act1Id, "
                                   "coalesce(m.EngnFrTrnId, 0), coalesce(SP.File1Id, 0), SP.Act2Id, SP.AmtRct from SP "
                                   "left join MdlsDefM m on m.MdlId = 19 and m.EngnId = 2 and m.MdlFrTrnId = SP.SPId "
                                   "where SP.NewId = ? and SP.DocId = ? order by SP.SPId");
        const QString det = order ? QStringLiteral("select d.SPOrdId, d.SrNo, d.PrdId, d.Qty, d.Rate from SPOrdDet d "
                                                   "join SPOrd h on h.SPOrdId = d.SPOrdId where h.NewId = ? and h.DocId = ? "
                                                   "order by d.SPOrdId, d.SrNo")
                                  : QStringLiteral("select d.SPId, d.SrNo, d.PrdId, d.Qty, d.Rate from SPDet d "
                                                   "join SP h on h.SPId = d.SPId where h.NewId = ? and h.DocId = ? "
                                                   "order by d.SPId, d.SrNo");
        QHash<qint64, QList<LinkLine>> linesOf;
        auto ls = y->query(det, {newId, def.docId1});
        while (ls.next()) {
            // Rates travel with the offer in the kinds that carry them.
            const double rate = def.docId1 == 157 || order ? ls.value(4).toDouble() : 0.0;
            linesOf[ls.value(0).toLongLong()] << LinkLine{ls.value(1).toInt(), ls.value(2).toLongLong(), ls.value(3).toDouble(), rate};
        }
        QList<LinkDoc> offers;
        // A process document made from a bill offers one line of the bill's output.
        const bool process = def.docId1 == 130 || def.docId1 == 172;
        auto rs = y->query(head, {newId, def.docId1});
        while (rs.next()) {
            if (process && rs.value(7).toLongLong() > 0)
                linesOf[rs.value(0).toLongLong()] = {LinkLine{0, rs.value(8).toLongLong(), rs.value(9).toDouble(), 0}};
            LinkDoc d;
            d.newId = newId;
            d.oldId = rs.value(1).toInt();
            d.agQDefId = def.id;
            d.docType = def.docType1;
            d.trnId = rs.value(0).toLongLong();
            d.sf1Id = rs.value(6).toLongLong();
            d.docId = def.docId1;
            d.docPref = rs.value(2).toString();
            d.docNo = rs.value(3).toDouble();
            d.docDate = QDate::fromString(rs.value(4).toString().left(10), Qt::ISODate);
            d.actId = rs.value(5).toLongLong();
            d.grpId = groupOf.value(d.actId);
            offers << d;
        }
        rs = db::Recordset();
        for (const auto& d : std::as_const(offers))
            WriteLinkOffer(y, d, linesOf.value(d.trnId));
    }
}

}  // namespace

void DemoLinks(DemoContext& dc)
{
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    {
        db::Transaction tr(dc.mst);
        for (const auto& d : demoDefs())
            AddLinkDef(dc.mst, newId, d);
        tr.commit();
    }
    QHash<qint64, qint64> groupOf;   // party -> account group
    {
        auto rs = dc.mst->query(QStringLiteral("select ActId, ActGrpId from ActMst where NewId = ?"), {newId});
        while (rs.next())
            groupOf.insert(rs.lng(QStringLiteral("ActId")), rs.lng(QStringLiteral("ActGrpId")));
    }

    // The goods sent for process in the demo year, as offered.
    const LinkDef& def = demoDefs().first();
    struct Sent {
        LinkDoc doc;
        QList<LinkLine> lines;
        QHash<qint64, double> left;   // by product
        qint64 offer = 0;
    };
    QList<Sent> sent;
    {
        db::Transaction tr(dc.year);
        offerYearDocuments(dc.year, newId, groupOf);
        QHash<qint64, int> byOffer;
        auto rs = dc.year->query(QStringLiteral("select * from LnkNew1 where AgQDefId = ? and NewId = ? order by DocDate, LnkNew1Id"),
                                 {def.id, newId});
        while (rs.next()) {
            Sent s;
            s.offer = rs.lng(QStringLiteral("LnkNew1Id"));
            s.doc.newId = newId;
            s.doc.oldId = int(rs.lng(QStringLiteral("OldId")));
            s.doc.agQDefId = def.id;
            s.doc.trnId = rs.lng(QStringLiteral("TrnId"));
            s.doc.sf1Id = rs.lng(QStringLiteral("SF1Id"));
            s.doc.docId = int(rs.lng(QStringLiteral("DocId")));
            s.doc.docPref = rs.str(QStringLiteral("DocPref"));
            s.doc.docNo = rs.num(QStringLiteral("DocNo"));
            s.doc.docDate = rs.date(QStringLiteral("DocDate"));
            s.doc.actId = rs.lng(QStringLiteral("ActId"));
            s.doc.grpId = rs.lng(QStringLiteral("GrpId"));
            byOffer.insert(s.offer, int(sent.size()));
            sent << s;
        }
        auto ls = dc.year->query(QStringLiteral("select l.* from LnkNew2 l join LnkNew1 n on n.LnkNew1Id = l.LnkNew1Id "
                                                "where n.AgQDefId = ? and n.NewId = ? order by l.LnkNew1Id, l.SrNo"),
                                 {def.id, newId});
        while (ls.next()) {
            Sent& s = sent[byOffer.value(ls.lng(QStringLiteral("LnkNew1Id")))];
            const LinkLine l{int(ls.lng(QStringLiteral("SrNo"))), ls.lng(QStringLiteral("PrdId")), ls.num(QStringLiteral("Qty")), 0};
            s.lines << l;
            s.left[l.prdId] += l.qty;
        }
        tr.commit();
    }

    // Returns made from the offers: every third document comes back in half in
    // the demo year; what is still pending at the year's end is carried into
    // the next financial year, where every other carried document comes back
    // in a third.
    const QDate yearEnd = dc.result->to;
    // The returns take the prefix of the demo's notes ("N126/") and the numbers after theirs.
    const QString pref = QStringLiteral("N%1/").arg(def.docId2);
    auto writeReturns = [&](const db::ConnPtr& y, int yOld, int every, double part, const QMap<int, qint64>& sourceOf,
                            const std::function<QDate(const Sent&)>& dateOf) {
        int no = 0;
        {
            auto rs = y->query(QStringLiteral("select coalesce(max(DocNo), 0) from SP where NewId = ? and OldId = ? "
                                              "and DocId = ? and DocPref = ?"),
                               {newId, yOld, def.docId2, pref});
            if (rs.next())
                no = rs.value(0).toInt();
        }
        qint64 written = 0;
        for (auto it = sourceOf.cbegin(); it != sourceOf.cend(); ++it) {
            if (it.key() % every != 0)
                continue;
            Sent& s = sent[it.key()];
            LinkDoc ret = s.doc;
            ret.oldId = yOld;
            ret.docId = def.docId2;
            ret.docPref = pref;
            ret.docNo = ++no;
            ret.docDate = dateOf(s);
            QList<LinkLine> lines;
            QList<TakenLine> taken;
            for (const auto& l : std::as_const(s.lines)) {
                const double q = std::floor(qMin(l.qty, s.left.value(l.prdId)) * part);
                if (q <= 0)
                    continue;
                lines << LinkLine{int(lines.size()) + 1, l.prdId, q, 0};
                taken << TakenLine{it.value(), lines.last()};
                s.left[l.prdId] -= q;
            }
            if (lines.isEmpty()) {
                --no;
                continue;
            }
            writeDoc(y, ret, lines);
            WriteLinkExecution(y, ret, taken);
            written += lines.size();
        }
        return written;
    };
    {
        db::Transaction tr(dc.year);
        QMap<int, qint64> sources;
        for (int i = 0; i < sent.size(); ++i)
            sources.insert(i, sent.at(i).offer);
        dc.result->postingLines += writeReturns(dc.year, oldId, 3, 0.5, sources, [&](const Sent& s) {
            return qMin(s.doc.docDate.addDays(20), yearEnd);
        });
        tr.commit();
    }
    if (sent.isEmpty())
        return;
    const int nextOld = AddYear(dc.folder, newId, yearEnd.addDays(1), yearEnd.addYears(1));
    db::ConnPtr next = OpenYearDb(dc.folder, nextOld);
    {
        db::Transaction tr(next);
        QMap<int, qint64> carried;
        for (int i = 0; i < sent.size(); ++i) {
            bool pending = false;
            for (double q : std::as_const(sent[i].left))
                pending = pending || q > 0;
            if (pending)
                carried.insert(i, WriteLinkOffer(next, sent.at(i).doc, sent.at(i).lines));
        }
        writeReturns(next, nextOld, 2, 1.0 / 3, carried,
                     [&](const Sent& s) { return yearEnd.addDays(5 + s.doc.trnId % 60); });
        tr.commit();
    }
    db::analyzeDatabase(next);
}

}  // namespace admin

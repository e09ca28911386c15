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

#include <QHash>
#include <QMap>

#include <functional>

#include <cmath>

namespace admin {

namespace {

qint64 nextKey(const db::ConnPtr& cn, const QString& table, const QString& key)
{
    auto rs = cn->query(QStringLiteral("select coalesce(max(%1), 0) + 1 from %2").arg(key, table));
    rs.next();
    return rs.value(0).toLongLong();
}

}  // namespace

void AddLinkDef(const db::ConnPtr& mst, int newId, const LinkDef& d)
{
    mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, LinkBase, "
                             "BaseEdit, NextValid, AgQDefExt1) values (?,?,?,?,?,?,?,'',?,'','')"),
              {d.id, newId, d.name, d.docType1, d.docId1, d.docType2, d.docId2, d.baseEdit});
}

qint64 WriteLinkOffer(const db::ConnPtr& year, const LinkDoc& doc, const QList<LinkLine>& lines)
{
    const qint64 id = nextKey(year, QStringLiteral("LnkNew1"), QStringLiteral("LnkNew1Id"));
    year->exec(QStringLiteral("insert into LnkNew1 (LnkNew1Id, NewId, OldId, AgQDefId, LocId, DocType, TrnId, SF1Id, DocId, "
                              "DocPref, DocNo, DocDate, GrpId, ActId, DocAmt, LnkNew1Ext, Carried, UserId, LnkNew1FrDt, "
                              "LnkNew1ToDt) values (?,?,?,?,0,?,?,?,?,?,?,?,?,?,0,'',0,-1,?,?)"),
               {id, doc.newId, doc.oldId, doc.agQDefId, doc.docType, doc.trnId, doc.sf1Id, doc.docId, doc.docPref,
                doc.docNo, doc.docDate, doc.grpId, doc.actId, doc.docDate, doc.docDate});
    qint64 lineId = nextKey(year, QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Id"));
    for (const auto& l : lines)
        year->exec(QStringLiteral("insert into LnkNew2 (LnkNew2Id, LnkNew1Id, SrNo, PrdId, Qty, Rate, Amt, LnkNew2Ext) "
                                  "values (?,?,?,?,?,?,?,'')"),
                   {lineId++, id, l.srNo, l.prdId, l.qty, l.rate, l.rate * l.qty});
    return id;
}

qint64 WriteLinkExecution(const db::ConnPtr& year, const LinkDoc& doc, const QList<TakenLine>& lines)
{
    const qint64 trn1 = nextKey(year, QStringLiteral("LnkTrn1"), QStringLiteral("LnkTrn1Id"));
    year->exec(QStringLiteral("insert into LnkTrn1 (LnkTrn1Id, NewId, OldId, AgQDefId, LocId, DocType, TrnId, DocId, DocPref, "
                              "DocNo, DocDate, GrpId, ActId, DocAmt, LnkTrn1Ext, Carried, UserId) "
                              "values (?,?,?,?,0,'1',?,?,?,?,?,?,?,0,'',0,-1)"),
               {trn1, doc.newId, doc.oldId, doc.agQDefId, doc.trnId, doc.docId, doc.docPref, doc.docNo, doc.docDate,
                doc.grpId, doc.actId});
    QHash<qint64, qint64> trn2Of;   // source offer -> its LnkTrn2 row
    qint64 trn3 = nextKey(year, QStringLiteral("LnkTrn3"), QStringLiteral("LnkTrn3Id"));
    for (const auto& t : lines) {
        if (!trn2Of.contains(t.source)) {
            const qint64 trn2 = nextKey(year, QStringLiteral("LnkTrn2"), QStringLiteral("LnkTrn2Id"));
            const int n = year->exec(
                QStringLiteral("insert into LnkTrn2 (LnkTrn2Id, LnkTrn1Id, NewId, OldId, AgQDefId, LocId, DocType, TrnId, "
                               "SF1Id, DocId, DocPref, DocNo, DocDate, GrpId, ActId, DocAmt, LnkTrn2Ext, UserId) "
                               "select ?, ?, ?, ?, AgQDefId, LocId, DocType, TrnId, SF1Id, DocId, DocPref, DocNo, DocDate, "
                               "GrpId, ActId, DocAmt, '', UserId from LnkNew1 where LnkNew1Id = ?"),
                {trn2, trn1, doc.newId, doc.oldId, t.source});
            if (n != 1)
                throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("The source offer %1 does not exist.").arg(t.source));
            trn2Of.insert(t.source, trn2);
        }
        year->exec(QStringLiteral("insert into LnkTrn3 (LnkTrn3Id, LnkTrn2Id, LnkTrn1Id, SrNo, PrdId, Qty, Rate, Amt, LnkTrn3Ext) "
                                  "values (?,?,?,?,?,?,?,?,'')"),
                   {trn3++, trn2Of.value(t.source), trn1, t.line.srNo, t.line.prdId, t.line.qty, t.line.rate,
                    t.line.rate * t.line.qty});
    }
    return trn1;
}

namespace {

// The demo's link definitions.
const QList<LinkDef>& demoDefs()
{
    static const QList<LinkDef> defs = {
        {1, QStringLiteral("GDN FOR PROCESS TO PROCESS RETURN"), "1", 130, "1", 126, "4"},
        {2, QStringLiteral("GRN FOR PROCESS TO GDN PROCESS RETURN"), "1", 172, "1", 173, "1"},
        {3, QStringLiteral("SALES ORDER TO GDN SALES"), "2", 1, "1", 128, ""},
        {4, QStringLiteral("CHARGEABLE GDN TO GDN SALES"), "1", 157, "1", 128, ""},
        {5, QStringLiteral("GDN SALES TO SALES RETURN"), "1", 128, "1", 168, "1"},
        {6, QStringLiteral("PURCHASE ORDER TO GRN"), "2", 2, "1", 125, ""},
    };
    return defs;
}

// A stock document of the demo (header, lines, store posting), written as
// the saves write them, with the ids handed in.
struct DemoDoc {
    qint64 id = 0;
    int docId = 0;
    QString pref;
    int no = 0;
    QDate date;
    qint64 party = 0;
    QString stts = QStringLiteral("1");
};
void writeDoc(const db::ConnPtr& y, int newId, int oldId, const DemoDoc& d, const QList<LinkLine>& lines, qint64& spDetId,
              qint64& sf2Id)
{
    y->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, UserId) "
                           "values (?,?,?,0,?,?,?,?,?,?,-1)"),
            {d.id, newId, oldId, d.docId, d.pref, d.no, d.date, d.party, d.stts});
    y->exec(QStringLiteral("insert into SF1 (SF1Id, NewId, OldId, LocId, DocId, DocPrefix, DocNo, DocDate, PartyId) "
                           "values (?,?,?,0,?,?,?,?,?)"),
            {d.id, newId, oldId, d.docId, d.pref, d.no, d.date, d.party});
    for (const auto& l : lines) {
        y->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3, UnitId, Rate) values (?,?,?,?,?,?,1,?)"),
                {++spDetId, d.id, l.srNo, l.prdId, l.qty, l.qty, l.rate});
        y->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,?,?,?)"),
                {++sf2Id, d.id, l.srNo, l.prdId, l.qty});
    }
}

qint64 maxOf(const db::ConnPtr& cn, const QString& table, const QString& key)
{
    auto rs = cn->query(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(key, table));
    rs.next();
    return rs.value(0).toLongLong();
}

// Every document (type "1") and order (type "2") of the year whose kind is the
// base of a definition offers its lines under it, as the saves do.
void offerYearDocuments(const db::ConnPtr& y, int newId, const QHash<qint64, qint64>& groupOf)
{
    qint64 lnk1 = maxOf(y, QStringLiteral("LnkNew1"), QStringLiteral("LnkNew1Id"));
    qint64 lnk2 = maxOf(y, QStringLiteral("LnkNew2"), QStringLiteral("LnkNew2Id"));
    for (const auto& def : demoDefs()) {
        const bool order = def.docType1 == QLatin1String("2");
        const QString head = order ? QStringLiteral("select SPOrdId as Id, OldId, DocPref, DocNo, DocDate, Act1Id, 0 as SF1Id "
                                                    "from SPOrd where NewId = ? and DocId = ? order by SPOrdId")
                                   : QStringLiteral("select SPId as Id, OldId, DocPref, DocNo, DocDate, Act1Id, SPId as SF1Id "
                                                    "from SP where NewId = ? and DocId = ? order by SPId");
        const QString det = order ? QStringLiteral("select d.SPOrdId as Id, d.SrNo, d.PrdId, d.Qty, d.Rate from SPOrdDet d "
                                                   "join SPOrd h on h.SPOrdId = d.SPOrdId where h.NewId = ? and h.DocId = ? "
                                                   "order by d.SPOrdId, d.SrNo")
                                  : QStringLiteral("select d.SPId as Id, d.SrNo, d.PrdId, d.Qty, d.Rate from SPDet d "
                                                   "join SP h on h.SPId = d.SPId where h.NewId = ? and h.DocId = ? "
                                                   "order by d.SPId, d.SrNo");
        QHash<qint64, qint64> offerOf;
        auto rs = y->query(head, {newId, def.docId1});
        while (rs.next()) {
            const qint64 party = rs.lng(QStringLiteral("Act1Id"));
            y->exec(QStringLiteral("insert into LnkNew1 (LnkNew1Id, NewId, OldId, AgQDefId, LocId, DocType, TrnId, SF1Id, DocId, "
                                   "DocPref, DocNo, DocDate, GrpId, ActId, DocAmt, LnkNew1Ext, Carried, UserId, LnkNew1FrDt, "
                                   "LnkNew1ToDt) values (?,?,?,?,0,?,?,?,?,?,?,?,?,?,0,'',0,-1,?,?)"),
                    {++lnk1, newId, rs.value(QStringLiteral("OldId")), def.id, def.docType1, rs.value(QStringLiteral("Id")),
                     rs.value(QStringLiteral("SF1Id")), def.docId1, rs.value(QStringLiteral("DocPref")),
                     rs.value(QStringLiteral("DocNo")), rs.value(QStringLiteral("DocDate")), groupOf.value(party), party,
                     rs.value(QStringLiteral("DocDate")), rs.value(QStringLiteral("DocDate"))});
            offerOf.insert(rs.lng(QStringLiteral("Id")), lnk1);
        }
        auto ls = y->query(det, {newId, def.docId1});
        while (ls.next()) {
            const double rate = def.docId1 == 157 || order ? ls.num(QStringLiteral("Rate")) : 0.0;
            y->exec(QStringLiteral("insert into LnkNew2 (LnkNew2Id, LnkNew1Id, SrNo, PrdId, Qty, Rate, Amt, LnkNew2Ext) "
                                   "values (?,?,?,?,?,?,?,'')"),
                    {++lnk2, offerOf.value(ls.lng(QStringLiteral("Id"))), ls.value(QStringLiteral("SrNo")),
                     ls.value(QStringLiteral("PrdId")), ls.value(QStringLiteral("Qty")), rate,
                     rate * ls.num(QStringLiteral("Qty"))});
        }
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
    auto writeReturns = [&](const db::ConnPtr& y, int yOld, const QString& pref, int every, double part,
                            const QMap<int, qint64>& sourceOf, const std::function<QDate(const Sent&)>& dateOf) {
        qint64 spDet = maxOf(y, QStringLiteral("SPDet"), QStringLiteral("SPDetId"));
        qint64 sf2 = maxOf(y, QStringLiteral("SF2"), QStringLiteral("SF2Id"));
        qint64 docKey = qMax(maxOf(y, QStringLiteral("SP"), QStringLiteral("SPId")), maxOf(y, QStringLiteral("SF1"), QStringLiteral("SF1Id")));
        int no = 0;
        qint64 written = 0;
        for (auto it = sourceOf.cbegin(); it != sourceOf.cend(); ++it) {
            if (it.key() % every != 0)
                continue;
            Sent& s = sent[it.key()];
            LinkDoc ret = s.doc;
            ret.oldId = yOld;
            ret.trnId = ++docKey;
            ret.sf1Id = ret.trnId;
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
                --docKey;
                continue;
            }
            writeDoc(y, newId, yOld, {ret.trnId, ret.docId, ret.docPref, no, ret.docDate, ret.actId, QStringLiteral("2")},
                     lines, spDet, sf2);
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
        dc.result->postingLines += writeReturns(dc.year, oldId, QStringLiteral("PRL"), 3, 0.5, sources, [&](const Sent& s) {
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
        writeReturns(next, nextOld, QStringLiteral("PRL"), 2, 1.0 / 3, carried,
                     [&](const Sent& s) { return yearEnd.addDays(5 + s.doc.trnId % 60); });
        tr.commit();
    }
    next->execScript(QStringLiteral("ANALYZE"));
}

}  // namespace admin

// The demo's links. Definitions: sales and purchase orders to their notes,
// goods sent for process to their return, goods received for process to
// their dispatch back, sales dispatches to sales returns. Offers: every
// document of a base kind in the demo year offers its lines; a second, earlier
// financial year holds goods sent to the job workers, partly returned there,
// whose pending offers are carried into the demo year and partly returned in
// it.
#include "admin/DemoLinks.h"

#include "admin/Demo.h"
#include "admin/Installation.h"

#include <QHash>
#include <QRandomGenerator>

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

}  // namespace admin

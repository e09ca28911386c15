// Demo data of production by bill of materials: a three-level product
// structure. The demo's bills make semi-finished parts from raw material and
// finished products from semi-finished parts; here one finished product gets
// a newer bill that takes another finished product as an assembly, so that a
// receipt of it explodes three levels deep (assembly, its parts, their raw
// material). The production documents themselves are DemoStock's.
#include "admin/Demo.h"

namespace admin {

void DemoProduction(DemoContext& dc)
{
    const int newId = dc.result->newId;
    auto& mst = dc.mst;
    // Finished products: outputs of a bill that has an input with a bill of its own.
    QList<qint64> finished;
    for (auto rs = mst->query(QStringLiteral("select distinct b.OPPrdId from BOM1 b join BOM2 l on l.BOM1Id = b.BOM1Id "
                                             "where b.NewId = ? and exists (select 1 from BOM1 s where s.OPPrdId = l.IPPrdId "
                                             "and s.NewId = b.NewId) order by b.OPPrdId"),
                              {newId});
         rs.next();)
        finished << rs.lng(QStringLiteral("OPPrdId"));
    if (finished.size() < 2)
        return;
    const qint64 top = finished.at(0), assembly = finished.at(1);
    // The assembly's structure must not lead back to the top product.
    if (mst->query(QStringLiteral("select 1 from BOM1 b join BOM2 l on l.BOM1Id = b.BOM1Id where b.OPPrdId = ? and "
                                  "l.IPPrdId = ?"),
                   {assembly, top})
            .next())
        return;

    db::Transaction tr(mst);
    qint64 bom1 = 1, bom2 = 1;
    if (auto rs = mst->query(QStringLiteral("select max(BOM1Id) as M from BOM1")); rs.next())
        bom1 = rs.lng(QStringLiteral("M")) + 1;
    if (auto rs = mst->query(QStringLiteral("select max(BOM2Id) as M from BOM2")); rs.next())
        bom2 = rs.lng(QStringLiteral("M")) + 1;
    const QDate date = dc.result->from.addDays(1);
    mst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, OPUnitId, "
                             "BOM1Ext2) values (?,?,0,'BOMS',?,?,?,1,1,'1')"),
              {bom1, newId, bom1, date, top});
    // One assembly and the top product's other inputs of its older bill.
    mst->exec(QStringLiteral("insert into BOM2 (BOM2Id, BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values (?,?,1,?,1,1,?)"),
              {bom2++, bom1, assembly, 1500.0});
    int sr = 1;
    for (auto rs = mst->query(QStringLiteral("select l.IPPrdId, l.IPQty, l.IPUnitId, l.Rate, b.OpQty from BOM1 b join BOM2 l "
                                             "on l.BOM1Id = b.BOM1Id where b.OPPrdId = ? and b.BOM1Id < ? and l.IPPrdId <> ? "
                                             "order by b.BOM1Id, l.SrNo"),
                              {top, bom1, assembly});
         rs.next();) {
        const double opQty = rs.num(QStringLiteral("OpQty"));
        mst->exec(QStringLiteral("insert into BOM2 (BOM2Id, BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values (?,?,?,?,?,?,?)"),
                  {bom2++, bom1, ++sr, rs.lng(QStringLiteral("IPPrdId")),
                   opQty > 0 ? rs.num(QStringLiteral("IPQty")) / opQty : rs.num(QStringLiteral("IPQty")),
                   rs.lng(QStringLiteral("IPUnitId")), rs.num(QStringLiteral("Rate"))});
    }
    tr.commit();
}

}  // namespace admin

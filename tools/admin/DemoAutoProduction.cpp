// Demo data of the automatic production of sales: the company's production
// setting asks for the automatic issue to production and receipt from
// production with every sales dispatch ("3", taken because the second
// character is "2"). The finished products that the demo sells have bills
// (DemoStock, DemoProduction), so saving a sale of one of them adds an "Auto"
// issue of the bill's inputs and an "Auto" receipt of what was sold, which
// the production windows show.
#include "admin/Demo.h"

namespace admin {

void DemoAutoProduction(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;
    const int newId = dc.result->newId;
    db::Transaction tr(dc.set);
    dc.set->exec(QStringLiteral("delete from SysSet where NewId = ?"), {newId});
    qint64 id = 1;
    if (auto rs = dc.set->query(QStringLiteral("select coalesce(max(SysSetId), 0) + 1 from SysSet")); rs.next())
        id = rs.value(0).toLongLong();
    dc.set->exec(QStringLiteral("insert into SysSet (SysSetId, NewId, Set1) values (?, ?, '32')"), {id, newId});
    tr.commit();
}

}  // namespace admin

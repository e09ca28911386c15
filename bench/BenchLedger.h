// The ledger of every product of the demo's company, for the benchmarks
// that run it or put its run beside another report.
#pragma once

#include "core/Context.h"
#include "reports/StkLdgRun.h"

// The ledger of every product of the company open, in the tree's order:
// main group, group, product, by name; the whole year.
inline StkLdgOptions EveryProduct()
{
    StkLdgOptions opt;
    opt.form = LedgerForm::Tree;
    opt.from = G.dtFrDt;
    opt.to = G.dtToDt;
    opt.newId = G.intNewId;
    opt.oldId = G.intOldId;
    opt.yearStart = G.dtFrDt;
    auto rs = G.cnMst->query(QStringLiteral("SELECT PrdMst.PrdId FROM PrdMst JOIN PrdGrpMst ON PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
                                            "JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId WHERE PrdMst.NewId = ? "
                                            "ORDER BY PrdGrpMn.PrdGrpMnName, PrdGrpMst.PrdGrpName, PrdMst.PrdName"),
                             {G.intNewId});
    while (rs.next())
        opt.products << rs.value(0).toLongLong();
    return opt;
}

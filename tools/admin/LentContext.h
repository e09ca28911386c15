// The program's own code that a demo part runs (the sales' planner and
// writer, the recalculation of the daily rates) reads the company, year,
// user and connections from the working context: the demo's are lent to it
// while that code runs, and the caller's context (a test may have another
// installation open) is put back after.
#pragma once

#include "admin/Demo.h"
#include "core/Context.h"

namespace admin {

class LentContext {
public:
    explicit LentContext(const DemoContext& dc) : m_saved(G)
    {
        G.intNewId = qint16(dc.result->newId);
        G.intOldId = qint16(dc.result->oldId);
        G.dtFrDt = dc.result->from;
        G.dtToDt = dc.result->to;
        G.intUserId = -1;
        G.intLocId = 0;
        G.strSttsId = QStringLiteral("1");
        G.cnSys = G.cnSys2 = dc.sys;
        G.cnDatSet = dc.datSet;
        G.cnMst = G.cnMst2 = dc.mst;
        G.cnSet = dc.set;
        G.cnSec = dc.sec;
        G.cnYear = G.cnYear2 = dc.year;
    }
    ~LentContext() { G = m_saved; }
    LentContext(const LentContext&) = delete;
    LentContext& operator=(const LentContext&) = delete;

private:
    WorkingContext m_saved;
};

}  // namespace admin

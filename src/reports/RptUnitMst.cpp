/*
 * Gives the frame the unit list's template, with the master database as its single data file and
 * no row selection.
 */
#include "reports/RptUnitMst.h"

#include "core/Context.h"

RptUnitMst::RptUnitMst(QWidget* parent)
    : RptMstList(QStringLiteral("RptUnitMst"), QStringLiteral("Unit Master Report"), 1000, 1000, parent)
{
}

RptDlgFrame::HandOver RptUnitMst::ReportHandOver()
{
    HandOver h;
    h.templateName = QStringLiteral("\\RptUnitMst.rpt");
    h.companyFormulas = 5;
    h.dataFiles = {{0, G.strMstDb}};
    return h;
}

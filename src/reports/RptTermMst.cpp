#include "reports/RptTermMst.h"

#include "core/Context.h"

RptTermMst::RptTermMst(QWidget* parent)
    : RptMstList(QStringLiteral("RptTermMst"), QStringLiteral("Term Master Report"), 1000, 1000, parent)
{
}

RptDlgFrame::HandOver RptTermMst::ReportHandOver()
{
    HandOver h;
    h.templateName = QStringLiteral("\\RptTermMst.rpt");
    h.companyFormulas = 5;
    // The users are kept in the company's users file.
    h.dataFiles = {{0, G.strSecDb}};
    return h;
}

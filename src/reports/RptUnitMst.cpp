#include "reports/RptUnitMst.h"

#include "core/Context.h"

RptUnitMst::RptUnitMst(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("RptUnitMst"));
    setWindowTitle(QStringLiteral("Unit Master Report"));
    FrameOptions o;
    o.hasDates = false;
    o.width = 5340;
    o.height = 3120;
    o.left = 1000;
    o.top = 1000;
    SetUpFrame(o);
}

void RptUnitMst::RunReport()
{
    Guard([&] { Cr.setReportFileName(TemplatePath(QStringLiteral("\\RptUnitMst.rpt"))); });
    Cr.setWindowState(2);
    if (!ApplyOutput())
        return;
    Guard([&] {
        SetCompanyFormulas(5);
        Cr.setDataFiles(0, G.strMstDb);
    });
    Guard([&] { Cr.setAction(1); });
}

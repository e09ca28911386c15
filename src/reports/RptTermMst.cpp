#include "reports/RptTermMst.h"

#include "core/Context.h"

RptTermMst::RptTermMst(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("RptTermMst"));
    setWindowTitle(QStringLiteral("Term Master Report"));
    FrameOptions o;
    o.hasDates = false;
    o.width = 5340;
    o.height = 3120;
    o.left = 1000;
    o.top = 1000;
    SetUpFrame(o);
}

void RptTermMst::RunReport()
{
    Guard([&] { Cr.setReportFileName(TemplatePath(QStringLiteral("\\RptTermMst.rpt"))); });
    Cr.setWindowState(2);
    if (!ApplyOutput())
        return;
    Guard([&] {
        SetCompanyFormulas(5);
        // The users are kept in the company's users file.
        Cr.setDataFiles(0, G.strSecDb);
    });
    Guard([&] { Cr.setAction(1); });
}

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
        Cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        Cr.setFormulas(2, QStringLiteral("CompAdd1= '") + G.strCompAdd1 + QLatin1Char('\''));
        Cr.setFormulas(3, QStringLiteral("CompAdd2= '") + G.strCompAdd2 + QLatin1Char('\''));
        Cr.setFormulas(4, QStringLiteral("CompCity= '") + G.strCompCity + QLatin1Char('\''));
        Cr.setFormulas(5, QStringLiteral("CompPin= '") + G.strCompPin + QLatin1Char('\''));
        Cr.setDataFiles(0, G.strMstDb);
    });
    Guard([&] { Cr.setAction(1); });
}

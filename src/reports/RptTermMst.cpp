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
        Cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        Cr.setFormulas(2, QStringLiteral("CompAdd1= '") + G.strCompAdd1 + QLatin1Char('\''));
        Cr.setFormulas(3, QStringLiteral("CompAdd2= '") + G.strCompAdd2 + QLatin1Char('\''));
        Cr.setFormulas(4, QStringLiteral("CompCity= '") + G.strCompCity + QLatin1Char('\''));
        Cr.setFormulas(5, QStringLiteral("CompPin= '") + G.strCompPin + QLatin1Char('\''));
        // The users are kept in the company's users file.
        Cr.setDataFiles(0, G.strSecDb);
    });
    Guard([&] { Cr.setAction(1); });
}

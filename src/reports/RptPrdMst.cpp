#include "reports/RptPrdMst.h"

#include "core/Context.h"

namespace {
RptDlgFrame::FrameOptions masterListOptions(int left, int top)
{
    RptDlgFrame::FrameOptions o;
    o.hasDates = false;
    o.width = 5340;
    o.height = 3120;
    o.left = left;
    o.top = top;
    return o;
}
}  // namespace

RptPrdMst::RptPrdMst(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("RptPrdMst"));
    setWindowTitle(QStringLiteral("Product Master Report"));
    SetUpFrame(masterListOptions(3000, 2000));
}

void RptPrdMst::RunReport()
{
    const QString n = QString::number(G.intNewId);
    const bool accounts = G.intRptDocId == 1;
    Guard([&] {
        if (accounts) {
            Cr.setReportFileName(TemplatePath(QStringLiteral("\\RptActMst.rpt")));
            Cr.setSelectionFormula(QStringLiteral("{ActGrpMst.NewId} = ") + n + QStringLiteral(" And {ActMst.NewId} = ") + n);
        } else if (G.intRptDocId == 2) {
            Cr.setReportFileName(TemplatePath(QStringLiteral("\\RptPrdMst.rpt")));
            Cr.setSelectionFormula(QStringLiteral("{PrdGrpMn.NewId} = ") + n + QStringLiteral(" And {PrdGrpMst.NewId} = ") + n +
                                   QStringLiteral(" And {PrdMst.NewId} = ") + n);
        }
    });
    Cr.setWindowState(2);
    if (!ApplyOutput())
        return;
    Guard([&] {
        Cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        Cr.setFormulas(2, QStringLiteral("Address= '") + G.strCompAdd1 + QStringLiteral(", ") + G.strCompAdd2 + QLatin1Char('\''));
        Cr.setFormulas(4, QStringLiteral("City= '") + G.strCompCity + QStringLiteral(" - ") + G.strCompPin + QLatin1Char('\''));
        Cr.setDataFiles(0, G.strMstDb);
        Cr.setDataFiles(1, G.strMstDb);
        Cr.setDataFiles(2, accounts ? QString() : G.strMstDb);
    });
    Guard([&] { Cr.setAction(1); });
}

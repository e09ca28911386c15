/*
 * Builds the frame's hand-over from the global caller code and company id: code 1 reports
 * accounts, code 2 products, and the selection ties the group and item tables to that company.
 */
#include "reports/RptPrdMst.h"

#include "core/Context.h"

RptPrdMst::RptPrdMst(QWidget* parent)
    : RptMstList(QStringLiteral("RptPrdMst"), QStringLiteral("Product Master Report"), 3000, 2000, parent)
{
}

RptDlgFrame::HandOver RptPrdMst::ReportHandOver()
{
    const QString n = QString::number(G.intNewId);
    const bool accounts = G.intRptDocId == 1;
    HandOver h;
    // Any other caller code sets neither template nor selection.
    if (accounts) {
        h.templateName = QStringLiteral("\\RptActMst.rpt");
        h.selection = QStringLiteral("{ActGrpMst.NewId} = ") + n + QStringLiteral(" And {ActMst.NewId} = ") + n;
    } else if (G.intRptDocId == 2) {
        h.templateName = QStringLiteral("\\RptPrdMst.rpt");
        h.selection = QStringLiteral("{PrdGrpMn.NewId} = ") + n + QStringLiteral(" And {PrdGrpMst.NewId} = ") + n +
                      QStringLiteral(" And {PrdMst.NewId} = ") + n;
    }
    h.companyFormulas = 0;
    // The number in each pair is the formula slot; slot 3 is not set here.
    h.formulas = {{1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\'')},
                  {2, QStringLiteral("Address= '") + G.strCompAdd1 + QStringLiteral(", ") + G.strCompAdd2 + QLatin1Char('\'')},
                  {4, QStringLiteral("City= '") + G.strCompCity + QStringLiteral(" - ") + G.strCompPin + QLatin1Char('\'')}};
    // For accounts the third data file is an empty path; with another code all three slots point
    // to the master database.
    h.dataFiles = {{0, G.strMstDb}, {1, G.strMstDb}, {2, accounts ? QString() : G.strMstDb}};
    return h;
}

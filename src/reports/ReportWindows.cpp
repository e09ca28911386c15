/*
 * Fills the window registry with the report windows, pairing each name with a function that
 * creates the window. Nothing is built while registering: a window comes into being only when its
 * function is called. RegisterReportWindows therefore has to run before a report window is looked
 * up by name.
 */
#include "reports/ReportWindows.h"

#include "core/WindowRegistry.h"
#include "reports/RptIsuRecProdBom.h"
#include "reports/RptLinkReports.h"
#include "reports/RptPrdMst.h"
#include "reports/RptStkLdg.h"
#include "reports/LvwStkMntNew.h"
#include "reports/RptRegister.h"
#include "reports/RptStock.h"
#include "reports/RptTermMst.h"
#include "reports/RptWIPBill.h"
#include "reports/frmPrntFrmt.h"
#include "reports/RptUnitMst.h"
#include "reports/rptStkMntTree.h"
#include "reports/RptStkPosTree.h"
#include "reports/RptStkVal.h"
#include "reports/rptBnkStkSt.h"
#include "reports/rptStkMntDtPrd.h"
#include "reports/rptStkMntTreeSel.h"
#include "reports/RptPrdnReports.h"

void RegisterReportWindows()
{
    // The registry hands over a map of arguments, which the functions written here ignore; their
    // windows start with default settings.
    RegisterWindow(QStringLiteral("RptPrdMst"), [](const QVariantMap&) { return new RptPrdMst; });
    RegisterWindow(QStringLiteral("RptUnitMst"), [](const QVariantMap&) { return new RptUnitMst; });
    RegisterWindow(QStringLiteral("RptStock"), [](const QVariantMap&) { return new RptStock; });
    RegisterWindow(QStringLiteral("RptTermMst"), [](const QVariantMap&) { return new RptTermMst; });
    RegisterWindow(QStringLiteral("rptStkMntTree"), [](const QVariantMap&) { return new rptStkMntTree; });
    RegisterWindow(QStringLiteral("RptWIPBill"), [](const QVariantMap&) { return new RptWIPBill; });
    RegisterWindow(QStringLiteral("frmPrntFrmt"), [](const QVariantMap&) { return new frmPrntFrmt; });
    // Some groups of windows are registered by functions of their own, so a name that is not
    // listed directly here may come from one of these calls.
    RegisterLedgerWindows();
    RegisterRegisterWindows();
    RegisterLinkReportWindows();
    RegisterWindow(QStringLiteral("RptIsuRecProdBom"), [](const QVariantMap&) { return new RptIsuRecProdBom; });
    RegisterStkValWindows();
    RegisterWindow(QStringLiteral("rptBnkStkSt"), [](const QVariantMap&) { return new rptBnkStkSt; });
    RegisterWindow(QStringLiteral("rptStkMntTreeSel"), [](const QVariantMap&) { return new rptStkMntTreeSel; });
    RegisterWindow(QStringLiteral("RptStkPosTree"), [](const QVariantMap&) { return new RptStkPosTree; });
    RegisterWindow(QStringLiteral("rptStkMntDtPrd"), [](const QVariantMap&) { return new rptStkMntDtPrd; });
    RegisterMatRecoWindows();
    RegisterProductionReportWindows();
}

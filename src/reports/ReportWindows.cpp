#include "reports/ReportWindows.h"

#include "core/WindowRegistry.h"
#include "reports/RptPrdMst.h"
#include "reports/RptTermMst.h"
#include "reports/RptUnitMst.h"

void RegisterReportWindows()
{
    RegisterWindow(QStringLiteral("RptPrdMst"), [](const QVariantMap&) { return new RptPrdMst; });
    RegisterWindow(QStringLiteral("RptUnitMst"), [](const QVariantMap&) { return new RptUnitMst; });
    RegisterWindow(QStringLiteral("RptTermMst"), [](const QVariantMap&) { return new RptTermMst; });
}

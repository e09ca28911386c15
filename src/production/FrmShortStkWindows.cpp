#include "production/FrmShortStkWindows.h"

#include "core/WindowRegistry.h"
#include "production/FrmOpStkWIP.h"
#include "production/FrmShortStk.h"

void RegisterStockAdjustWindows()
{
    RegisterWindow(QStringLiteral("FrmShortStk"), [](const QVariantMap&) { return new FrmShortStk; });
    RegisterWindow(QStringLiteral("FrmExcsStk"), [](const QVariantMap&) { return new FrmExcsStk; });
    RegisterWindow(QStringLiteral("FrmOpStkWIP"), [](const QVariantMap& before) -> QWidget* {
        auto* w = new FrmOpStkWIP;
        // A window that could not read its settings is never shown.
        if (w->loadFailed()) {
            delete w;
            return nullptr;
        }
        if (before.contains(QStringLiteral("intDecide")))
            w->setIntDecide(before.value(QStringLiteral("intDecide")).toInt());
        return w;
    });
}

#include "production/FrmShortStkWindows.h"

#include "core/WindowRegistry.h"
#include "production/FrmOpStkWIP.h"
#include "production/FrmShortStk.h"

void RegisterStockAdjustWindows()
{
    // A window that could not read what it opens with is never shown.
    auto opened = [](FrmShortStk* w) -> QWidget* {
        if (!w->loadFailed())
            return w;
        delete w;
        return nullptr;
    };
    RegisterWindow(QStringLiteral("FrmShortStk"), [opened](const QVariantMap&) { return opened(new FrmShortStk); });
    RegisterWindow(QStringLiteral("FrmExcsStk"), [opened](const QVariantMap&) { return opened(new FrmExcsStk); });
    RegisterWindow(QStringLiteral("FrmOpStkWIP"), [](const QVariantMap& before) -> QWidget* {
        auto* w = new FrmOpStkWIP(before.value(QStringLiteral("intDecide")).toInt());
        // A window that could not read its settings or its lists is never shown.
        if (w->loadFailed()) {
            delete w;
            return nullptr;
        }
        if (before.contains(QStringLiteral("intDecide")))
            w->setIntDecide(before.value(QStringLiteral("intDecide")).toInt());
        return w;
    });
}

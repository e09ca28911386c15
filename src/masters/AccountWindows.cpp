#include "masters/AccountWindows.h"

#include "core/WindowRegistry.h"
#include "masters/frmActMst.h"
#include "masters/frmActMstRp.h"
#include "masters/frmPrdRate.h"
#include "masters/frmPrdTax.h"

namespace {

// The product of a rate or tax window: "intId" (or "lngPrdId") in the values
// set before showing; the caller may also set the property itself.
template <class W>
QWidget* productWindow(const QVariantMap& before)
{
    auto* w = new W;
    for (const char* key : {"intId", "lngPrdId"})
        if (before.contains(QLatin1String(key)))
            w->setProductId(before.value(QLatin1String(key)).toLongLong());
    return w;
}

}  // namespace

void RegisterAccountWindows()
{
    RegisterWindow(QStringLiteral("frmActMst"), [](const QVariantMap&) { return new frmActMst; });
    RegisterWindow(QStringLiteral("frmActMstRp"), [](const QVariantMap&) { return new frmActMstRp; });
    RegisterWindow(QStringLiteral("frmPrdRate"), productWindow<frmPrdRate>);
    RegisterWindow(QStringLiteral("frmPrdTax"), productWindow<frmPrdTax>);
}

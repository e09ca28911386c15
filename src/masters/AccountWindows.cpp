#include "masters/AccountWindows.h"

#include "core/WindowRegistry.h"
#include "masters/frmActMst.h"
#include "masters/frmActMstRp.h"
#include "masters/frmPrdRate.h"
#include "masters/frmPrdTax.h"

namespace {

// The product of a rate or tax window: "lngPrdId" in the values set before
// showing (the product master may also set the property itself).
template <class W>
QWidget* productWindow(const QVariantMap& before)
{
    auto* w = new W;
    if (before.contains(QStringLiteral("lngPrdId")))
        w->setProductId(before.value(QStringLiteral("lngPrdId")).toLongLong());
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

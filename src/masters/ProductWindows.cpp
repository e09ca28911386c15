/*
 * Registers a factory that ignores its arguments and builds a new, parentless FrmProductMaster per
 * call.
 */
#include "masters/ProductWindows.h"

#include "core/WindowRegistry.h"
#include "masters/FrmProductMaster.h"

void RegisterProductWindows()
{
    RegisterWindow(QStringLiteral("FrmProductMaster"), [](const QVariantMap&) { return new FrmProductMaster; });
}

#include "core/UserAdminWindows.h"

#include "core/UserMngInv.h"
#include "core/WindowRegistry.h"
#include "core/frmChangePwd.h"
#include "core/frmUserMaster.h"

void RegisterUserAdminWindows()
{
    RegisterWindow(QStringLiteral("frmUserMaster"), [](const QVariantMap&) { return new frmUserMaster; });
    RegisterWindow(QStringLiteral("UserMngInv"), [](const QVariantMap&) { return new UserMngInv; });
    // Nobody logged in: the window says so and does not open.
    RegisterWindow(QStringLiteral("frmChangePwd"), [](const QVariantMap&) -> QWidget* { return frmChangePwd::Open(); });
}

// The inventory program. It reads no command line and no environment: the
// program folder is the folder of the executable.
#include "core/Context.h"
#include "core/SubMainInv.h"
#include "core/UserAdminWindows.h"
#include "documents/frmNoteClasses.h"
#include "masters/AccountWindows.h"
#include "masters/ProductWindows.h"
#include "production/frmIsuRecPdn.h"
#include "production/FrmShortStkWindows.h"
#include "reports/ReportWindows.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel Inventory"));
    G.strAppPath = QCoreApplication::applicationDirPath();

    // Each layer that builds windows registers them here (RegisterWindow in
    // core/WindowRegistry.h), so that their menu items come alive.
    RegisterAccountWindows();
    RegisterProductWindows();
    notes::RegisterNoteWindows();
    pdn::RegisterProductionWindows();
    RegisterStockAdjustWindows();
    RegisterReportWindows();
    RegisterUserAdminWindows();

    return Main();
}

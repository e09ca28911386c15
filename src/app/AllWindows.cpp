#include "app/AllWindows.h"

#include "core/UserAdminWindows.h"
#include "documents/frmNoteClasses.h"
#include "masters/AccountWindows.h"
#include "masters/ProductWindows.h"
#include "production/frmIsuRecPdn.h"
#include "production/FrmShortStkWindows.h"
#include "reports/ReportWindows.h"
#include "utilities/UtilityWindows.h"

void RegisterAllWindows()
{
    // Each layer that builds windows registers them here, so that their menu
    // items come alive.
    RegisterAccountWindows();
    RegisterProductWindows();
    notes::RegisterNoteWindows();
    pdn::RegisterProductionWindows();
    RegisterStockAdjustWindows();
    RegisterReportWindows();
    RegisterUserAdminWindows();
    RegisterUtilityWindows();
}

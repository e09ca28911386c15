#include "core/SubMainInv.h"

#include "core/Context.h"
#include "core/MDIInv.h"

#include <QApplication>
#include <QScreen>

int Main()
{
    InitGlobals();
    MDIInv main;
    if (!main.FormLoad())
        return 1;
    // The size it comes back to from maximised, and the whole screen where no window manager maximises.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main.setGeometry(screen->availableGeometry());
    main.showMaximized();
    main.ShowStartWindow();
    return QApplication::exec();
}

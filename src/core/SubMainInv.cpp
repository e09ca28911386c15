#include "core/SubMainInv.h"

#include "core/Context.h"
#include "core/MDIInv.h"

#include <QApplication>

int Main()
{
    InitGlobals();
    MDIInv main;
    if (!main.FormLoad())
        return 1;
    main.showMaximized();
    main.ShowStartWindow();
    return QApplication::exec();
}

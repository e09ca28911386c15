// The inventory program. It reads no command line and no environment: the
// program folder is the folder of the executable.
#include "app/AllWindows.h"
#include "core/Context.h"
#include "core/SubMainInv.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel Inventory"));
    G.strAppPath = QCoreApplication::applicationDirPath();

    RegisterAllWindows();

    return Main();
}

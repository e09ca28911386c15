// The inventory program. It reads no command line and no environment: the
// program folder is the folder of the executable.
#include "core/Context.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel Inventory"));
    G.strAppPath = QCoreApplication::applicationDirPath();
    InitGlobals();
    QLabel placeholder(QStringLiteral("Quorvel VORLEN-ERP (Inventory) 2.3.3"));
    placeholder.resize(480, 120);
    placeholder.show();
    return app.exec();
}

// The inventory program. It reads no command line and no environment: the
// program folder is the folder of the executable.
#include "app/AllWindows.h"
#include "core/Context.h"
#include "core/SubMainInv.h"
#include "platform/db/FileConnection.h"
#include "platform/db/Runs.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv)
{
    // Its notify catches what escapes a slot, so one failed action never ends the program.
    ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel Inventory"));
    G.strAppPath = QCoreApplication::applicationDirPath();
    // What a merge killed before its end left in the temporary folder.
    db::RemoveLeftoverSourceCopies();

    RegisterAllWindows();

    // Work of the program's own threads (the removal of ended report runs)
    // stops after the step it is in, within a second; what is left goes
    // later, as any ended process's runs do.
    return db::endBackgroundWork(Main());
}

// Settings that every test program starts with (linked whole into each, as
// the dialog guard is; not into the benchmarks, whose figures stay the
// program's own).
#include "core/Password.h"
#include "platform/fs/Leftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The tests' installations are thrown away: their passwords are hashed at the
// least cost, which is otherwise most of the time a new installation takes.
// A test of the stored cost runs a process of its own with
// QV_TEST_PROGRAM_PASSWORD_COST set, which keeps the program's cost.
void hashPasswordsCheaply()
{
    if (qEnvironmentVariableIsEmpty("QV_TEST_PROGRAM_PASSWORD_COST"))
        SetPasswordHashCost(PasswordHashCost::Least);
}

// Every test program writes its temporary files and folders (scratch
// installations, outputs, the program's own temporaries) in a folder of its
// own, made in the temporary folder before the program starts as
// qv-tst-<mark>-XXXXXX, locked while the program runs and removed with
// everything in it when it ends (fs::OwnedFolder); TMPDIR names it. A program
// killed or stopped at its time limit leaves its folder, and the next test
// program to start removes it: one whose maker has ended and whose lock
// nobody holds (fs::RemoveLeftovers), never the folder of a program that
// runs. The processes a test starts (workers, tools) inherit TMPDIR and
// QV_TEST_TMP and work in their starter's folder, or where the test points
// TMPDIR; they make no folder of their own. The folder has the permissions
// of the system's temporary folder (1777: open to all, each removing only
// its own), so what a test runs as another user (a reader of the merge's
// source, the server of a cluster of its own) finds it as it finds /tmp.
class TestTemporaryFolder {
public:
    static constexpr char kPrefix[] = "qv-tst-";
    static constexpr char kShared[] = "QV_TEST_TMP";

    TestTemporaryFolder()
    {
        const QString inherited = qEnvironmentVariable(kShared);
        if (!inherited.isEmpty() && QFileInfo(inherited).isDir())
            return;
        const QString root = QDir::tempPath();
        const fs::Descriptor folder(::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.isOpen())
            fs::RemoveLeftovers(folder.get(), kPrefix, QByteArray(), fs::LeftKind::Folder);
        auto own = std::make_unique<fs::OwnedFolder>(root, kPrefix);
        if (!own->isValid()) {
            qWarning("no temporary folder of the test program's own in %s: %s", qPrintable(root),
                     qPrintable(own->errorString()));
            return;
        }
        ::chmod(QFile::encodeName(own->path()).constData(), 01777);
        qputenv("TMPDIR", QFile::encodeName(own->path()));
        qputenv(kShared, QFile::encodeName(own->path()));
        m_folder = std::move(own);
    }

private:
    std::unique_ptr<fs::OwnedFolder> m_folder;
};

// Made before main() and removed after it returns: the program's own
// temporary folders (QTemporaryDir and the like) come and go inside it.
const TestTemporaryFolder g_temporaryFolder;

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(hashPasswordsCheaply)

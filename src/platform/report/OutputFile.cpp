#include "platform/report/OutputFile.h"

#include "platform/db/Database.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rpt {

namespace {

std::function<QString()>& installationProvider()
{
    static std::function<QString()> provider;
    return provider;
}

QString& lastFolder()
{
    static QString folder;
    return folder;
}

QString& defaultFolder()
{
    static QString folder;
    return folder;
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The characters no file name may hold on any of the systems the suite's
// files travel to; "/" separates folders.
bool badCharacter(QChar c)
{
    return c.unicode() < 0x20 || QStringLiteral("\\:*?\"<>|").contains(c);
}

// A folder opened only to be named in further calls (openat, renameat,
// fstat), never read: it needs no read permission, and a link in its
// place is not followed.
int openFolder(int at, const QByteArray& path)
{
    return ::openat(at, path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// What no output is written over, read afresh at every check (a company
// opened since the last check counts).
struct Guarded {
    struct Folder {
        fs::FileId id;
        QString path;
    };
    QList<Folder> trees;       // the installation's and the program's folder, with everything below them
    QList<Folder> dbFolders;   // the folder of each open database file (that folder alone)
    QList<fs::FileId> dbFiles;   // the open database files and the journals they have now
    QList<QPair<fs::FileId, QString>> dbNames;   // each one's folder and name, a journal yet to come too
};

Guarded guarded()
{
    Guarded g;
    QStringList trees{QCoreApplication::applicationDirPath()};
    if (installationProvider())
        trees << installationProvider()();
    for (const QString& f : trees) {
        if (f.trimmed().isEmpty())
            continue;
        const QString absolute = QDir(f).absolutePath();
        if (const auto id = fs::IdOf(absolute))
            g.trees.append({*id, fs::PhysicalPath(absolute)});
    }
    for (const QString& file : db::openDatabaseFiles()) {
        const QFileInfo fi(file);
        const auto folder = fs::IdOf(fi.absolutePath());
        if (folder)
            g.dbFolders.append({*folder, fi.absolutePath()});
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            if (const auto id = fs::IdOf(file + QLatin1String(suffix)))
                g.dbFiles.append(*id);
            if (folder)
                g.dbNames.append({*folder, fi.fileName() + QLatin1String(suffix)});
        }
    }
    return g;
}

// The protected folder that is the folder the descriptor holds or lies
// above it, as the system reaches the folders above (".." from the folder
// itself, whatever path led to it); empty when there is none.
QString protectedTreeOver(int folderFd, const Guarded& g)
{
    fs::Descriptor up;
    int at = folderFd;
    std::optional<fs::FileId> previous;
    for (int depth = 0; depth < 4096; ++depth) {
        const auto id = fs::IdOf(at);
        if (!id || id == previous)   // the root is its own parent
            break;
        for (const Guarded::Folder& t : g.trees)
            if (t.id == *id)
                return t.path;
        previous = id;
        up.reset(openFolder(at, QByteArrayLiteral("..")));
        if (!up.isOpen())
            break;
        at = up.get();
    }
    return QString();
}

QString inProtectedTree(const QString& shown, const QString& folder)
{
    return QStringLiteral("The file %1 lies in the installation folder %2, which holds the program's databases and "
                          "settings; no output is written there. Choose a file in another folder.")
        .arg(native(shown), native(folder));
}

// Why `name` in the folder that the descriptor holds may not be written; empty
// when it may. `folder` is that folder's path as shown. When it may, `exists`
// tells whether an ordinary file of that name is there and `mode` its mode.
QString refusalAt(int folderFd, const QString& folder, const QString& name, bool* exists, mode_t* mode)
{
    const Guarded g = guarded();
    const QString shown = joined(folder, name);
    struct stat st {};
    const bool there = ::fstatat(folderFd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const fs::FileId fileId{st.st_dev, st.st_ino};
    if (there && S_ISDIR(st.st_mode))
        for (const Guarded::Folder& t : g.trees)
            if (t.id == fileId)
                return inProtectedTree(shown, t.path);
    const QString tree = protectedTreeOver(folderFd, g);
    if (!tree.isEmpty())
        return inProtectedTree(shown, tree);
    const auto folderId = fs::IdOf(folderFd);
    if (!folderId)
        return QStringLiteral("The folder %1 cannot be written: %2. Choose another folder.")
            .arg(native(folder), systemError(errno));
    if ((there && g.dbFiles.contains(fileId)) || g.dbNames.contains(qMakePair(*folderId, name)))
        return QStringLiteral("The file %1 is a database that the program has open; it is never written as an "
                              "output. Choose another file name.")
            .arg(native(shown));
    for (const Guarded::Folder& f : g.dbFolders)
        if (f.id == *folderId)
            return QStringLiteral("The file %1 lies in the folder %2, which holds a database that the program has "
                                  "open; no output is written there. Choose a file in another folder.")
                .arg(native(shown), native(f.path));
    if (there && S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is a folder. Type a file name after it.").arg(native(shown));
    if (there && !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not an ordinary file. Choose another file name.").arg(native(shown));
    *exists = there;
    *mode = there ? st.st_mode : 0;
    return QString();
}

// A name checked, with the folder it lies in held open when it may be written.
struct Checked {
    OutputTarget target;
    fs::Descriptor folder;
    QString name;
    mode_t mode = 0;
};

Checked check(const QString& typed)
{
    Checked c;
    OutputTarget& t = c.target;
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        t.refusal = QStringLiteral("Please enter correct file name.");
        return c;
    }
    for (const QChar ch : name)
        if (badCharacter(ch)) {
            t.refusal = QStringLiteral("The file name \"%1\" cannot be used: a file name may not hold any of "
                                       "\\ : * ? \" < > |. Type the name without them.")
                            .arg(name);
            return c;
        }
    if (name.endsWith(QLatin1Char('/'))) {
        t.refusal = QStringLiteral("\"%1\" names a folder. Type a file name after it.").arg(name);
        return c;
    }
    const QString absolute = QDir::isAbsolutePath(name) ? name : OutputFolder() + QLatin1Char('/') + name;
    t.path = fs::PhysicalPath(absolute);
    if (t.path.isEmpty()) {
        t.path = QDir::cleanPath(absolute);
        t.refusal =
            QStringLiteral("The file %1 is a link that leads nowhere. Choose another file name.").arg(native(t.path));
        return c;
    }
    const QFileInfo fi(t.path);
    const QString folder = fi.absolutePath();
    c.name = fi.fileName();
    if (c.name.isEmpty()) {
        t.refusal = QStringLiteral("%1 is a folder. Type a file name after it.").arg(native(t.path));
        return c;
    }
    // What is checked, and later written, is the folder opened here, not
    // whatever its path leads to by then.
    c.folder.reset(openFolder(AT_FDCWD, QFile::encodeName(folder)));
    if (c.folder.isOpen()) {
        t.refusal = refusalAt(c.folder.get(), folder, c.name, &t.exists, &c.mode);
    } else if (errno == ENOENT || errno == ENOTDIR) {
        // The folder that exists nearest on the path tells whether the
        // missing one would lie in a protected folder.
        for (QString up = QFileInfo(folder).absolutePath(); t.refusal.isEmpty(); up = QFileInfo(up).absolutePath()) {
            const fs::Descriptor near(openFolder(AT_FDCWD, QFile::encodeName(up)));
            if (near.isOpen()) {
                const QString tree = protectedTreeOver(near.get(), guarded());
                if (!tree.isEmpty())
                    t.refusal = inProtectedTree(t.path, tree);
                break;
            }
            if (up == QLatin1String("/"))
                break;
        }
        if (t.refusal.isEmpty())
            t.refusal = QStringLiteral("The folder %1 does not exist. Choose an existing folder.").arg(native(folder));
    } else {
        t.refusal = QStringLiteral("The folder %1 cannot be written: %2. Choose another folder.")
                        .arg(native(folder), systemError(errno));
    }
    if (!t.refusal.isEmpty()) {
        t.exists = false;
        c.folder.reset();
    }
    return c;
}

}  // namespace

std::function<QString()> SetInstallationFolder(std::function<QString()> folder)
{
    return std::exchange(installationProvider(), std::move(folder));
}

QString OutputFolder()
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    if (!defaultFolder().isEmpty())
        return defaultFolder();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

void SetOutputFolder(const QString& folder) { lastFolder() = folder; }

void SetDefaultOutputFolder(const QString& folder) { defaultFolder() = folder; }

OutputTarget CheckOutputFile(const QString& typed) { return check(typed).target; }

QString ConfirmOutputFile(const QString& typed)
{
    const OutputTarget t = CheckOutputFile(typed);
    if (!t.refusal.isEmpty()) {
        ui::MsgBox(t.refusal, ui::vbInformation, QStringLiteral("Validation message"));
        return QString();
    }
    const QString question = QStringLiteral("The file %1 exists already. Do you want to replace it?").arg(native(t.path));
    if (t.exists && ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2,
                               QStringLiteral("Confirmation question")) != ui::vbYes)
        return QString();
    SetOutputFolder(QFileInfo(t.path).absolutePath());
    return t.path;
}

OutputWriter::OutputWriter(const QString& typed)
{
    Checked c = check(typed);
    m_target = c.target;
    if (!m_target.refusal.isEmpty()) {
        m_error = m_target.refusal;
        return;
    }
    m_folder = std::move(c.folder);
    m_name = QFile::encodeName(c.name);
    // A name of its own beside the file: made new (never an existing file
    // or link), so nothing but this writer has it open.
    for (int attempt = 0; attempt < 100 && !m_tempFd.isOpen(); ++attempt) {
        m_temp = QByteArrayLiteral(".output-") + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                 QByteArrayLiteral(".tmp");
        m_tempFd.reset(::openat(m_folder.get(), m_temp.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!m_tempFd.isOpen() && errno != EEXIST)
            break;
    }
    if (!m_tempFd.isOpen()) {
        const int error = errno;
        m_temp.clear();
        fail(QStringLiteral("The file %1 cannot be written: %2").arg(native(m_target.path), systemError(error)));
        return;
    }
    // A replaced file keeps its permissions.
    if (c.mode != 0)
        ::fchmod(m_tempFd.get(), c.mode & 0777);
    if (!m_file.open(m_tempFd.get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        fail(QStringLiteral("The file %1 cannot be written: %2").arg(native(m_target.path), m_file.errorString()));
}

OutputWriter::~OutputWriter()
{
    if (!m_temp.isEmpty())
        fail(QString());
}

void OutputWriter::fail(const QString& reason)
{
    m_error = reason;
    m_file.close();
    m_tempFd.reset();
    if (!m_temp.isEmpty())
        ::unlinkat(m_folder.get(), m_temp.constData(), 0);
    m_temp.clear();
}

bool OutputWriter::commit()
{
    if (!m_file.isOpen()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("The file %1 cannot be written.").arg(native(m_target.path));
        return false;
    }
    const QString cannot = QStringLiteral("The file %1 cannot be written: %2").arg(native(m_target.path));
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
        fail(cannot.arg(m_file.errorString()));
        return false;
    }
    if (::fsync(m_tempFd.get()) != 0) {
        fail(cannot.arg(systemError(errno)));
        return false;
    }
    m_file.close();
    m_tempFd.reset();
    // Checked again right before the file is put in place: the folder is
    // still the one its path names, and neither it nor the name is one that
    // no output may replace. The rename takes the name itself: a link put
    // there since is replaced, never followed.
    const QString folder = QFileInfo(m_target.path).absolutePath();
    if (fs::IdOf(folder) != fs::IdOf(m_folder.get())) {
        fail(QStringLiteral("The folder %1 was moved or replaced while the file was written; nothing was written. "
                            "Write the file again.")
                 .arg(native(folder)));
        return false;
    }
    bool exists = false;
    mode_t mode = 0;
    const QString refusal = refusalAt(m_folder.get(), folder, QFile::decodeName(m_name), &exists, &mode);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return false;
    }
    if (::renameat(m_folder.get(), m_temp.constData(), m_folder.get(), m_name.constData()) != 0) {
        fail(cannot.arg(systemError(errno)));
        return false;
    }
    m_temp.clear();
    m_error.clear();
    return true;
}

}  // namespace rpt

#include "platform/report/OutputFile.h"

#include "platform/db/Database.h"
#include "platform/fs/Leftovers.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

// An output's temporary file beside it: ".output-", its writer's mark, a
// random part, ".tmp".
constexpr char kTempPrefix[] = ".output-";
constexpr char kTempSuffix[] = ".tmp";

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

// The kind of a file system (statfs's magic number).
using FsKind = decltype(statfs::f_type);

std::optional<FsKind> kindOf(int fd)
{
    struct statfs sf {};
    return ::fstatfs(fd, &sf) == 0 ? std::optional<FsKind>(sf.f_type) : std::nullopt;
}

// What no output is written over, read afresh at every check (a company
// opened since the last check counts).
struct Guarded {
    struct Folder {
        fs::FileId id;
        std::optional<fs::Place> place;
        QString path;
        bool program = false;   // the program's folder (not also the installation's)
        std::optional<FsKind> kind;   // the kind of its file system
        std::optional<long long> mount;   // the number of its mount
    };
    QList<Folder> trees;       // the installation's and the program's folder, with everything below them
    QList<Folder> dbFolders;   // the folder of each open database file (that folder alone)
    QList<fs::FileId> dbFiles;   // the open database files and the journals they have now
    QList<QPair<fs::FileId, QString>> dbNames;   // each one's folder and name, a journal yet to come too
};

Guarded guarded()
{
    Guarded g;
    // The installation's first: where both are one folder, it is named so.
    QList<QPair<QString, bool>> trees;
    if (installationProvider())
        trees.append({installationProvider()(), false});
    trees.append({QCoreApplication::applicationDirPath(), true});
    for (const auto& [f, program] : trees) {
        if (f.trimmed().isEmpty())
            continue;
        const QString absolute = QDir(f).absolutePath();
        const fs::Descriptor fd(::open(QFile::encodeName(absolute).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (const auto id = fs::IdOf(fd.get()))
            g.trees.append({*id, fs::PlaceOf(fd.get()), fs::PhysicalPath(absolute), program, kindOf(fd.get()),
                            fs::MountIdOf(fd.get())});
    }
    for (const QString& file : db::openDatabaseFiles()) {
        const QFileInfo fi(file);
        const auto folder = fs::IdOf(fi.absolutePath());
        if (folder)
            g.dbFolders.append({*folder, std::nullopt, fi.absolutePath()});
        for (const char* suffix : db::kFileSuffixes) {
            if (const auto id = fs::IdOf(file + QLatin1String(suffix)))
                g.dbFiles.append(*id);
            if (folder)
                g.dbNames.append({*folder, fi.fileName() + QLatin1String(suffix)});
        }
    }
    return g;
}

// Whether the folder the descriptor holds may lie on the file system of the
// protected folder: the same device, or the same kind of file system (the
// subvolumes of one btrfs each have a device of their own), or either not
// known.
bool mayShareFileSystem(int folderFd, const Guarded::Folder& t)
{
    struct stat st {};
    if (::fstat(folderFd, &st) != 0 || st.st_dev == t.id.dev)
        return true;
    const auto kind = kindOf(folderFd);
    return !kind || !t.kind || *kind == *t.kind;
}

// The protected folder that the folder the descriptor holds may lie in.
struct Over {
    const Guarded::Folder* tree = nullptr;   // none: it lies in none
    bool untold = false;   // not known to lie there: where it lies could not be told
};

// The protected folder that is the folder the descriptor holds or lies
// above it. Found as the system reaches the folders above (".." from the
// folder itself, whatever path led to it), and by the folder's place within
// its file system: ".." from a second mount of a folder below a protected
// one leads to the mount's own parent, never to the protected folder. The
// nearest one counts. Where the place of the folder, or of a protected
// folder on a file system it may share, cannot be told (no list of mounts
// to read, a mount detached since the folder was reached), the numbers of
// their mounts still tell one case: on the protected folder's own mount the
// folders above are the file system's, so ".." decides. On another mount
// nothing shows that the folder lies outside that protected folder, and it
// counts as lying inside, its place untold.
Over protectedTreeOver(int folderFd, const Guarded& g)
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
                return {&t, false};
        previous = id;
        up.reset(openFolder(at, QByteArrayLiteral("..")));
        if (!up.isOpen())
            break;
        at = up.get();
    }
    const auto place = fs::PlaceOf(folderFd);
    const auto mount = fs::MountIdOf(folderFd);
    const Guarded::Folder* found = nullptr;
    const Guarded::Folder* untold = nullptr;
    for (const Guarded::Folder& t : g.trees) {
        if (place && t.place) {
            if (fs::Within(*place, *t.place) && (!found || t.place->path.size() > found->place->path.size()))
                found = &t;
        } else if (!untold && mayShareFileSystem(folderFd, t) && !(mount && t.mount && *mount == *t.mount)) {
            untold = &t;
        }
    }
    return found ? Over{found, false} : Over{untold, untold != nullptr};
}

QString inProtectedTree(const QString& shown, const Over& over)
{
    const Guarded::Folder& folder = *over.tree;
    if (over.untold)
        return QStringLiteral("Where the file %1 lies could not be told: the system gives no place for its folder "
                              "among its mounts, so it may lie in the %2 %3, where no output is written. Choose a "
                              "file in another folder.")
            .arg(native(shown), folder.program ? QStringLiteral("program's folder") : QStringLiteral("installation folder"),
                 native(folder.path));
    if (folder.program)
        return QStringLiteral("The file %1 lies in the program's folder %2, which holds the program and its report "
                              "templates; no output is written there. Choose a file in another folder.")
            .arg(native(shown), native(folder.path));
    return QStringLiteral("The file %1 lies in the installation folder %2, which holds the program's databases and "
                          "settings; no output is written there. Choose a file in another folder.")
        .arg(native(shown), native(folder.path));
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
    if (there && S_ISDIR(st.st_mode)) {
        const fs::Descriptor named(openFolder(folderFd, QFile::encodeName(name)));
        if (const Over over = named.isOpen() ? protectedTreeOver(named.get(), g) : Over{}; over.tree)
            return inProtectedTree(shown, over);
    }
    if (const Over over = protectedTreeOver(folderFd, g); over.tree)
        return inProtectedTree(shown, over);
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
                const Guarded g = guarded();
                if (const Over over = protectedTreeOver(near.get(), g); over.tree)
                    t.refusal = inProtectedTree(t.path, over);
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
    // What writers killed before their commit left in the folder goes; a
    // running writer's temporary file stays.
    fs::RemoveLeftovers(m_folder.get(), kTempPrefix, kTempSuffix, fs::LeftKind::File);
    // A name of its own beside the file: made new (never an existing file
    // or link), so nothing but this writer has it open.
    m_tempFd.reset(fs::CreateOwnedFile(m_folder.get(), kTempPrefix, kTempSuffix, 0666, &m_temp));
    if (!m_tempFd.isOpen()) {
        const int error = errno;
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
    if (!m_temp.isEmpty())
        ::unlinkat(m_folder.get(), m_temp.constData(), 0);
    m_temp.clear();
    m_tempFd.reset();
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
    // The descriptor, and with it the lock that keeps the temporary file
    // from being taken for a killed writer's, stays open to the rename.
    m_file.close();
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
    m_tempFd.reset();
    // The rename itself made durable: the folder's entries synced, through
    // a descriptor of the same folder that can be synced (a folder that may
    // be written but not read cannot be, and is not).
    const fs::Descriptor synced(::openat(m_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.isOpen() && ::fsync(synced.get()) != 0 && errno != EINVAL) {
        m_error = QStringLiteral("The file %1 was written, but the system could not make sure that it is kept: %2. "
                                 "Write the file again.")
                      .arg(native(m_target.path), systemError(errno));
        return false;
    }
    m_error.clear();
    return true;
}

}  // namespace rpt

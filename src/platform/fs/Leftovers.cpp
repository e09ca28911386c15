#include "platform/fs/Leftovers.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

namespace {

// A process's start time in clock ticks after boot (the 22nd field of its
// /proc stat line); none when there is no such process to read.
std::optional<qulonglong> startOf(const QByteArray& pid)
{
    const QByteArray path = "/proc/" + pid + "/stat";
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return std::nullopt;
    char buf[1024];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
    if (n <= 0)
        return std::nullopt;
    const QByteArray line(buf, n);
    // The command's name, in parentheses, may hold blanks and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');   // from the 3rd field on
    bool ok = false;
    const qulonglong start = fields.value(22 - 3).toULongLong(&ok);
    return ok ? std::optional<qulonglong>(start) : std::nullopt;
}

bool allDigits(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool allLettersAndDigits(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// The mark in a name of the form PREFIX<pid>-<start>-<letters and digits>SUFFIX;
// empty when the name is not of that form.
QByteArray markIn(const QByteArray& name, const QByteArray& prefix, const QByteArray& suffix)
{
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return QByteArray();
    const QList<QByteArray> parts = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()).split('-');
    if (parts.size() != 3 || !allDigits(parts.at(0)) || !allDigits(parts.at(1)) || !allLettersAndDigits(parts.at(2)))
        return QByteArray();
    return parts.at(0) + '-' + parts.at(1);
}

// The names in a folder (the descriptor must be open for reading).
QList<QByteArray> namesIn(int folderFd)
{
    QList<QByteArray> out;
    const int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return out;
    }
    ::rewinddir(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out << QByteArray(e->d_name);
    }
    ::closedir(dir);
    return out;
}

// Removes everything inside the folder the descriptor holds, links as links
// (never followed). A folder mounted there (or whose mount cannot be told)
// stays with everything in it: what is mounted belongs elsewhere. Each
// folder is checked through the descriptor that is then emptied, so a mount
// made on its name meanwhile is never reached.
void emptyFolder(int folderFd)
{
    for (const QByteArray& name : namesIn(folderFd)) {
        struct stat st {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const Descriptor sub(::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.isOpen() || !OnSameMount(folderFd, sub.get()))
                continue;
            emptyFolder(sub.get());
            ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, name.constData(), 0);
        }
    }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

QByteArray OwnerMark()
{
    const QByteArray pid = QByteArray::number(qlonglong(::getpid()));
    return pid + '-' + QByteArray::number(startOf(pid).value_or(0));
}

bool MarkRuns(const QByteArray& mark)
{
    const QList<QByteArray> parts = mark.split('-');
    if (parts.size() != 2 || !allDigits(parts.at(0)) || !allDigits(parts.at(1)))
        return true;
    if (const auto start = startOf(parts.at(0)))
        return QByteArray::number(*start) == parts.at(1);
    // No such process, unless this system shows no processes at all.
    return !startOf(QByteArray::number(qlonglong(::getpid())));
}

int CreateOwnedFile(int folderFd, const QByteArray& prefix, const QByteArray& suffix, mode_t mode, QByteArray* name)
{
    const QByteArray mark = OwnerMark();
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + mark + '-' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + suffix;
        const int fd = ::openat(folderFd, name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Where the file system keeps no locks the mark alone tells.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    name->clear();
    return -1;
}

int RemoveLeftovers(int folderFd, const QByteArray& prefix, const QByteArray& suffix, LeftKind kind)
{
    const Descriptor folder(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return 0;
    int removed = 0;
    const uid_t me = ::geteuid();
    for (const QByteArray& name : namesIn(folder.get())) {
        const QByteArray mark = markIn(name, prefix, suffix);
        if (mark.isEmpty())
            continue;
        struct stat seen {};
        if (::fstatat(folder.get(), name.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || seen.st_uid != me ||
            !(kind == LeftKind::File ? S_ISREG(seen.st_mode) : S_ISDIR(seen.st_mode)) || MarkRuns(mark))
            continue;
        // Its maker's lock, if the maker runs where its mark cannot be read
        // (another pid namespace), keeps it.
        Descriptor held;
        if (kind == LeftKind::Folder) {
            held.reset(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        } else {
            constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            held.reset(::openat(folder.get(), name.constData(), O_RDONLY | kFlags));
            if (!held.isOpen() && errno == EACCES)
                held.reset(::openat(folder.get(), name.constData(), O_WRONLY | kFlags));
        }
        struct stat opened {}, now {};
        if (!held.isOpen() || ::fstat(held.get(), &opened) != 0 || !sameFile(opened, seen) ||
            ::flock(held.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the same file under that name once locked; a folder mounted
        // there is no leftover.
        if (::fstatat(folder.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, opened) ||
            (kind == LeftKind::Folder && !OnSameMount(folder.get(), held.get())))
            continue;
        if (kind == LeftKind::Folder)
            emptyFolder(held.get());
        if (::unlinkat(folder.get(), name.constData(), kind == LeftKind::Folder ? AT_REMOVEDIR : 0) == 0)
            ++removed;
    }
    return removed;
}

OwnedFolder::OwnedFolder(const QString& parent, const QByteArray& prefix)
{
    QByteArray name = QFile::encodeName(parent);
    if (!name.endsWith('/'))
        name += '/';
    name += prefix + OwnerMark() + "-XXXXXX";
    if (!::mkdtemp(name.data())) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_lock.reset(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!m_lock.isOpen()) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::rmdir(name.constData());
        return;
    }
    ::flock(m_lock.get(), LOCK_EX | LOCK_NB);
    m_path = QFile::decodeName(name);
}

OwnedFolder::~OwnedFolder()
{
    if (!m_lock.isOpen())
        return;
    emptyFolder(m_lock.get());
    ::rmdir(QFile::encodeName(m_path).constData());
}

}  // namespace fs

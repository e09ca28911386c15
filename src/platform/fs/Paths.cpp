#include "platform/fs/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs {

QString PhysicalPath(const QString& absolute)
{
    QString real = QStringLiteral("/");
    bool missing = false;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            real = QFileInfo(real).absolutePath();
            continue;
        }
        QString next = real.endsWith(QLatin1Char('/')) ? real + part : real + QLatin1Char('/') + part;
        if (!missing) {
            const QFileInfo fi(next);
            if (fi.exists())
                next = fi.canonicalFilePath();
            else if (fi.isSymLink())
                return QString();
            else
                missing = true;
        }
        real = next;
    }
    return real;
}

namespace {

std::optional<FileId> idOfStat(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

}  // namespace

std::optional<FileId> IdOf(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return idOfStat(st);
}

std::optional<FileId> IdOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return idOfStat(st);
}

namespace {

// A file of /proc whole (its size reads as 0, so it is read to its end).
QByteArray procFile(const char* path)
{
    QByteArray out;
    const Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
        return out;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return out;
}

// A path of the mount list with its escapes ("\040" for a blank, "\011",
// "\012", "\134") undone.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int c = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}

// Whether `path` is `folder` or lies below it (both absolute, no trailing "/").
bool under(const QByteArray& path, const QByteArray& folder)
{
    if (folder == "/")
        return path.startsWith('/');
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

struct Mount {
    long long id = -1;
    dev_t dev = 0;
    QByteArray root;    // the mounted folder's path within its file system
    QByteArray point;   // where it is mounted
};

// The mounts this process sees, in the order they were made.
QList<Mount> mounts()
{
    QList<Mount> out;
    for (const QByteArray& line : procFile("/proc/self/mountinfo").split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5)
            continue;
        const QList<QByteArray> device = f.at(2).split(':');
        if (device.size() != 2)
            continue;
        Mount m;
        bool ok = false;
        m.id = f.at(0).toLongLong(&ok);
        if (!ok)
            continue;
        m.dev = makedev(device.at(0).toUInt(), device.at(1).toUInt());
        m.root = unescaped(f.at(3));
        m.point = unescaped(f.at(4));
        out << m;
    }
    return out;
}

}  // namespace

std::optional<Place> PlaceOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0)
        return std::nullopt;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray path(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t n = ::readlink(link, path.data(), size_t(path.size()));
    if (n <= 0 || n >= path.size() || path.at(0) != '/')
        return std::nullopt;
    path.truncate(n);
    // The mount that holds the descriptor's file: told by its number where
    // the system gives it (a detached mount is in no list), else the mount
    // made last on the longest part of the path (a later mount on the same
    // folder covers an earlier one), where the path still leads to that
    // file (the path of a detached mount's file leads elsewhere).
    const std::optional<long long> mountId = MountIdOf(fd);
    if (!mountId && IdOf(QFile::decodeName(path)) != FileId{st.st_dev, st.st_ino})
        return std::nullopt;
    const QList<Mount> all = mounts();
    const Mount* found = nullptr;
    for (const Mount& m : all) {
        if (mountId ? m.id == *mountId : under(path, m.point) && (!found || m.point.size() >= found->point.size()))
            found = &m;
    }
    if (!found || !under(path, found->point) || !found->root.startsWith('/'))
        return std::nullopt;
    const QByteArray below = found->point == "/" ? path : path.mid(found->point.size());   // "" or "/..."
    Place p;
    p.dev = found->dev;
    p.path = found->root == "/" ? (below.isEmpty() ? QByteArray("/") : below) : found->root + below;
    return p;
}

bool Within(const Place& inner, const Place& outer) { return inner.dev == outer.dev && under(inner.path, outer.path); }

std::optional<long long> MountIdOf(int fd)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 && (sx.stx_mask & STATX_MNT_ID))
        return (long long)sx.stx_mnt_id;
    // Before statx gave it (Linux 5.8): the number that comes with a handle,
    // given also where the handle itself did not fit.
    alignas(file_handle) unsigned char buf[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(buf);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int id = -1;
    if ((::name_to_handle_at(fd, "", handle, &id, AT_EMPTY_PATH) == 0 || errno == EOVERFLOW) && id >= 0)
        return id;
    return std::nullopt;
}

bool OnSameMount(int outer, int inner)
{
    struct stat a {}, b {};
    if (::fstat(outer, &a) != 0 || ::fstat(inner, &b) != 0 || a.st_dev != b.st_dev)
        return false;
    const auto m = MountIdOf(outer), n = MountIdOf(inner);
    return m && n && *m == *n;
}

Descriptor::~Descriptor() { reset(); }

Descriptor& Descriptor::operator=(Descriptor&& o) noexcept
{
    if (this != &o)
        reset(o.release());
    return *this;
}

int Descriptor::release() { return std::exchange(m_fd, -1); }

void Descriptor::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

}  // namespace fs

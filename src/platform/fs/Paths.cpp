#include "platform/fs/Paths.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

#include <sys/stat.h>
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

#include "platform/fs/MachineLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <atomic>

#include <sched.h>

namespace fs {

namespace {
// -1: the machine decides; 0 or 1: the answer set for tests.
std::atomic<int> g_forced{-1};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A mount list's field with its octal escapes ("\040" for a space) undone.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.mid(i + 1, 3).toInt(nullptr, 8) > 0) {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field.at(i);
        }
    }
    return out;
}

// A control group hierarchy's mount: the group it shows (its root within
// the hierarchy) and where.
struct GroupMount {
    QByteArray root, point;
};

// The first mount of the cgroup v2 hierarchy (`controller` empty) or of the
// v1 hierarchy that holds `controller`.
std::optional<GroupMount> mountOf(const QByteArray& mountinfo, const QByteArray& controller)
{
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        const qsizetype dash = f.indexOf(QByteArrayLiteral("-"));
        if (f.size() < 5 || dash < 5 || dash + 3 > f.size())
            continue;
        const QByteArray& type = f.at(dash + 1);
        const bool fits = controller.isEmpty() ? type == "cgroup2"
                                               : type == "cgroup" && f.value(dash + 3).split(',').contains(controller);
        if (fits)
            return GroupMount{unescaped(f.at(3)), unescaped(f.at(4))};
    }
    return std::nullopt;
}

// The group's folder under its mount; the mount point itself where the
// group lies outside what the mount shows.
QString groupFolder(const GroupMount& m, const QByteArray& group, const QString& root)
{
    QByteArray below = group;
    if (m.root != "/") {
        if (group == m.root || group.startsWith(m.root + '/'))
            below = group.mid(m.root.size());
        else
            below.clear();
    }
    const QString point = root + QFile::decodeName(m.point);
    const QString folder = QDir::cleanPath(point + QLatin1Char('/') + QFile::decodeName(below));
    return QFileInfo::exists(folder) ? folder : QDir::cleanPath(point);
}

// The quota one group sets, from its own files; none for none.
std::optional<double> quotaIn(const QString& folder, bool v2)
{
    if (v2) {
        const QList<QByteArray> w = readAll(folder + QLatin1String("/cpu.max")).simplified().split(' ');
        bool okQuota = false, okPeriod = false;
        const double quota = w.value(0).toDouble(&okQuota), period = w.value(1).toDouble(&okPeriod);
        if (okQuota && okPeriod && quota > 0 && period > 0)
            return quota / period;
        return std::nullopt;
    }
    bool okQuota = false, okPeriod = false;
    const double quota = readAll(folder + QLatin1String("/cpu.cfs_quota_us")).trimmed().toDouble(&okQuota);
    const double period = readAll(folder + QLatin1String("/cpu.cfs_period_us")).trimmed().toDouble(&okPeriod);
    if (okQuota && okPeriod && quota > 0 && period > 0)
        return quota / period;
    return std::nullopt;
}

}  // namespace

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return 1;
}

std::optional<double> CpuQuotaFrom(const QByteArray& cgroup, const QByteArray& mountinfo, const QString& root)
{
    std::optional<double> least;
    for (const QByteArray& line : cgroup.split('\n')) {
        // "ID:CONTROLLERS:PATH"; the path may hold colons of its own.
        const qsizetype first = line.indexOf(':'), second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1), group = line.mid(second + 1);
        const bool v2 = line.left(first) == "0" && controllers.isEmpty();
        if (!v2 && !controllers.split(',').contains("cpu"))
            continue;
        const auto mount = mountOf(mountinfo, v2 ? QByteArray() : QByteArrayLiteral("cpu"));
        if (!mount)
            continue;
        // The group's own quota and every quota above it, to the mount.
        const QString top = QDir::cleanPath(root + QFile::decodeName(mount->point));
        for (QString folder = groupFolder(*mount, group, root);; folder = QFileInfo(folder).path()) {
            if (const auto q = quotaIn(folder, v2))
                least = least ? std::min(*least, *q) : *q;
            if (folder == top || folder.size() <= top.size())
                break;
        }
    }
    return least;
}

std::optional<double> CpuQuota()
{
    return CpuQuotaFrom(readAll(QStringLiteral("/proc/self/cgroup")), readAll(QStringLiteral("/proc/self/mountinfo")), QString());
}

double ProcessorShare()
{
    const double cores = UsableCores();
    const auto quota = CpuQuota();
    return quota ? std::min(cores, *quota) : cores;
}

bool CoreToSpare()
{
    if (const int forced = g_forced.load(); forced >= 0)
        return forced == 1;
    return CoreToSpareAt(ProcessorShare());
}

bool CoreToSpareAt(double share) { return share > 1; }

void SetCoreToSpare(std::optional<bool> answer)
{
    g_forced = answer ? int(*answer) : -1;
}

}  // namespace fs

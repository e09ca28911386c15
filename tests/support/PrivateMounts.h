// A mount namespace of the test program's own, for tests that mount folders:
// what they mount there no other process sees, and it goes with the
// program's last process, so a killed run leaves nothing mounted.
//
// Root enters one directly. Any other user enters it inside a user namespace
// of its own, its user and group mapped to themselves, where the kernel
// allows an ordinary user one; there the process may mount, and it also
// passes every permission check on its own files (a test of "cannot write"
// does not belong in such a process).
//
// The kernel gives a user namespace only to a process with one thread, so it
// is entered before the program's first thread starts: in a static
// initializer of the test program (or of the child that a test starts).
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <utility>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace private_mounts_detail {

inline QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A setting of /proc/sys, as "name = value"; empty when there is no such file.
inline QString setting(const char* path, const char* name)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("%1 = %2").arg(QLatin1String(name), QString::fromLatin1(f.readAll().trimmed()));
}

inline bool writeProc(const char* path, const QByteArray& text)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

}  // namespace private_mounts_detail

// Enters the namespaces. Empty when entered, else why not (with the kernel's
// settings that decide it, for an ordinary user).
inline QString EnterPrivateMounts()
{
    using namespace private_mounts_detail;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("root gets no mount namespace of its own: ") + errnoText(errno);
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        const int error = errno;
        QStringList settings;
        for (const auto& [path, name] : {std::pair{"/proc/sys/user/max_user_namespaces", "user.max_user_namespaces"},
                                         std::pair{"/proc/sys/kernel/unprivileged_userns_clone", "kernel.unprivileged_userns_clone"},
                                         std::pair{"/proc/sys/kernel/apparmor_restrict_unprivileged_userns",
                                                   "kernel.apparmor_restrict_unprivileged_userns"}}) {
            const QString s = setting(path, name);
            if (!s.isEmpty())
                settings << s;
        }
        return QStringLiteral("the kernel gives this user (uid %1) no user namespace of its own, in which a test may "
                              "mount folders (%2; %3)")
            .arg(uid)
            .arg(errnoText(error), settings.join(QStringLiteral(", ")));
    } else if (!writeProc("/proc/self/setgroups", "deny") ||
               !writeProc("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
               !writeProc("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        return QStringLiteral("the user namespace's ids cannot be mapped: ") + errnoText(errno);
    }
    // Nothing mounted here reaches the namespace it came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("the mounts cannot be made private: ") + errnoText(errno);
    return QString();
}

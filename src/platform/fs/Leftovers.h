// Files and folders a process makes for its own use while it works (an
// output's temporary file, a private copy of another installation's
// databases), named so that another process can tell whether their maker
// still runs, and removed later when a killed process left them behind.
//
// Each name carries its maker's mark, "<pid>-<start>" (the process's start
// time in clock ticks after boot, so a later process given the same pid is
// told apart), and the maker holds a lock (flock) on what it made while it
// works. What is removed as left behind matches the name's pattern exactly,
// belongs to the current user, is an ordinary file (or a folder, for
// folders) and not a link, carries the mark of a process that no longer
// runs, and is locked by nobody. Removing a folder never crosses into a
// mount: a folder mounted in it (or on it) stays with everything in it.
#pragma once

#include "platform/fs/Paths.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace fs {

// This process's mark.
QByteArray OwnerMark();
// Whether the process of a mark runs now (a mark that cannot be read runs).
bool MarkRuns(const QByteArray& mark);

// A new file in the folder that `folderFd` holds (an O_PATH descriptor
// serves), named PREFIX<mark>-<random>SUFFIX, made with O_EXCL and locked
// while it stays open. Returns its write descriptor and sets *name; -1 with
// errno set when it cannot be made.
int CreateOwnedFile(int folderFd, const QByteArray& prefix, const QByteArray& suffix, mode_t mode, QByteArray* name);

enum class LeftKind { File, Folder };

// Removes from the folder that `folderFd` holds what processes that no longer
// run left there under PREFIX<mark>-<letters and digits>SUFFIX (see above);
// a folder with everything in it. Returns how many were removed. Nothing is
// removed where the folder cannot be read.
int RemoveLeftovers(int folderFd, const QByteArray& prefix, const QByteArray& suffix, LeftKind kind);

// A folder of this process's own, made new (owner-only) in `parent` as
// PREFIX<mark>-XXXXXX and locked while the object lives; removed with
// everything in it when the object goes.
class OwnedFolder {
public:
    OwnedFolder(const QString& parent, const QByteArray& prefix);
    ~OwnedFolder();
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;

    bool isValid() const { return m_lock.isOpen(); }
    // Why it could not be made.
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
    QString m_error;
    Descriptor m_lock;   // the folder itself, locked
};

}  // namespace fs

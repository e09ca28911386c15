// Paths as the system resolves them, and files told apart by what they are
// (device and inode) rather than by the name they were reached through.
// Knows nothing of inventory.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace fs {

// The path as the system resolves it: every symbolic link of the part that
// exists replaced by what it points to, ".." taken after the link before it
// (as the system takes it). The part that does not exist yet is kept as it
// is. Empty when the path runs into a link that leads nowhere (writing there
// would create a file wherever the link points). A relative path is read
// from the root.
QString PhysicalPath(const QString& absolute);

// A file or folder as the system knows it. A second path to the same thing
// (a bind mount, a hard link, a link) gives the same identity.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of what the path names, links followed; none when it does not
// exist or cannot be reached.
std::optional<FileId> IdOf(const QString& path);
// The identity of what the descriptor holds open.
std::optional<FileId> IdOf(int fd);

// Where a folder lies within its file system: the file system's device (as
// the system's list of mounts gives it) and the folder's path from the file
// system's own root. A folder reached through a bind mount of a folder below
// it has the same place as through its first path, so one folder lying
// inside another is told by these paths even where ".." from the second path
// never leads to the other.
struct Place {
    dev_t dev = 0;
    QByteArray path;   // from the file system's root: "/" or "/a/b"
    friend bool operator==(const Place&, const Place&) = default;
};

// The place of the folder (or file) that the descriptor holds, O_PATH
// descriptors too; none when the system cannot tell it (no /proc, a folder
// outside the process's root or removed, or a mount detached from every
// folder since the descriptor was opened).
std::optional<Place> PlaceOf(int fd);
// Whether `inner` is the folder `outer` or lies anywhere below it.
bool Within(const Place& inner, const Place& outer);

// The number of the mount that holds what the descriptor holds, as the
// system's list of mounts numbers it (statx, else name_to_handle_at); none
// where the system does not tell it.
std::optional<long long> MountIdOf(int fd);
// Whether the folder that `inner` holds, reached by a name in the folder
// that `outer` holds, lies on the same mount: the same device and the same
// mount (a folder mounted there from the same file system, a bind mount,
// keeps the device but is a mount of its own). False where it cannot be told.
bool OnSameMount(int outer, int inner);

// A file descriptor closed with the object.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& o) noexcept : m_fd(o.release()) {}
    Descriptor& operator=(Descriptor&& o) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

}  // namespace fs

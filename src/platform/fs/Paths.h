// Paths as the system resolves them, and files told apart by what they are
// (device and inode) rather than by the name they were reached through.
// Knows nothing of inventory.
#pragma once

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

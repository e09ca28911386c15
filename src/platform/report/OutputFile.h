// Files the operator names for an output (a report's File destination, the
// preview's Export, a list or text print to a file): where a typed name
// goes, which files are never written, the question before an existing file
// is replaced, and the one writer of such files.
//
// Never written: anything inside the installation's folder or the program's
// folder (its databases, settings and templates lie there), the folder of a
// database file that the process holds open, such a database file itself and
// its journal files, a folder, a device or another file that is not an
// ordinary one. Files and folders are compared by device and inode, so a
// second path to any of them (a link, "..", a bind mount, a second mount of
// the same share, a hard link) is refused as the first path is; a folder
// lies below the installation's or the program's folder when ".." leads
// there or when its place within its file system lies below theirs (a bind
// mount of one of their subfolders, from which ".." leads elsewhere). Where
// a place cannot be told (no list of mounts to read, a mount detached), a
// folder on a file system that one of them may share counts as lying below
// it: the check fails closed.
#pragma once

#include "platform/fs/Paths.h"

#include <QFile>
#include <QString>

#include <functional>

namespace rpt {

// The installation's folder as the program knows it, asked at every check
// (an empty provider: only the program's folder is protected). Returns the
// provider it replaces.
std::function<QString()> SetInstallationFolder(std::function<QString()> folder);

// The folder a name without a folder (or a relative one) goes to: the folder
// of the last file confirmed through ConfirmOutputFile (while it exists),
// else the user's documents folder (the home folder when there is none).
QString OutputFolder();
void SetOutputFolder(const QString& folder);
// A folder in place of the user's documents folder (tests keep their files
// out of the home folder).
void SetDefaultOutputFolder(const QString& folder);

// A name checked for writing.
struct OutputTarget {
    QString path;      // the full path that is written (links and ".." resolved); empty for an empty name
    QString refusal;   // why it may not be written, naming the file and what to do; empty when it may
    bool exists = false;   // an ordinary file of that name exists and would be replaced
};
OutputTarget CheckOutputFile(const QString& typed);

// The step before writing a file the operator named: the name resolved,
// refused with a message when it may not be written, and an existing file
// replaced only after a Yes ("Confirmation question"). Returns the full path
// to write (and remembers its folder), or "" when the name was refused or the
// operator said No. An empty name shows "Please enter correct file name.".
// Never call it with a write transaction open: it may show a message box.
QString ConfirmOutputFile(const QString& typed);

// The one writer of the files above. It checks the name as CheckOutputFile
// does and holds the checked folder open; the text goes into a new temporary
// file made inside that folder through the held descriptor, and commit()
// checks the folder and the name again and renames the temporary file to the
// name within the folder. A link or folder put in place of the name or of a
// folder on its path after the check never redirects the write: the name is
// never followed, the folder is the one that was checked. Until commit()
// puts the file in place the named file stays as it was; a writer dropped
// before (or after a failed commit) removes its temporary file, and one
// killed before leaves it to the next writer into that folder, which removes
// it (the name carries the writer's pid and start time, and the writer holds
// a lock on it, so a running writer's is never taken). After the rename the
// folder is synced. An existing file is replaced without a question: ask
// first (ConfirmOutputFile).
class OutputWriter {
public:
    explicit OutputWriter(const QString& typed);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // The name as checked; its refusal when it may not be written.
    const OutputTarget& target() const { return m_target; }
    // Where the text goes; null when the name is refused or the temporary
    // file cannot be made (error() says why).
    QIODevice* device() { return m_file.isOpen() ? &m_file : nullptr; }
    // Puts the written file in place of the name. False, leaving the name as
    // it was, when writing failed or the check refuses it now; false too,
    // with the file in place, when the folder cannot be synced after it.
    bool commit();
    // Why the file was not written: the refusal or the system's reason.
    QString error() const { return m_error; }

private:
    void fail(const QString& reason);

    OutputTarget m_target;
    fs::Descriptor m_folder;   // the checked folder
    QByteArray m_name;         // the file's name in it
    QByteArray m_temp;         // the temporary file's name in it, while it is there
    fs::Descriptor m_tempFd;
    QFile m_file;
    QString m_error;
};

}  // namespace rpt

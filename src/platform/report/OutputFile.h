// Files the operator names for an output (a report's File destination, the
// preview's Export, a list or text print to a file): where a typed name
// goes, which files are never written, and the question before an existing
// file is replaced. Every writer of such a file goes through here.
//
// Never written: anything inside the installation's folder or the program's
// folder (its databases, settings and templates lie there), a database file
// that the process holds open (nor its journal files), a folder, a device or
// another file that is not an ordinary one. Symbolic links and ".." are
// resolved first, so a link into the installation is refused too.
#pragma once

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

}  // namespace rpt

#include "platform/report/OutputFile.h"

#include "platform/db/Database.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace rpt {

namespace {

std::function<QString()>& installationProvider()
{
    static std::function<QString()> provider;
    return provider;
}

QString& lastFolder()
{
    static QString folder;
    return folder;
}

QString& defaultFolder()
{
    static QString folder;
    return folder;
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The characters no file name may hold on any of the systems the suite's
// files travel to; "/" separates folders.
bool badCharacter(QChar c)
{
    return c.unicode() < 0x20 || QStringLiteral("\\:*?\"<>|").contains(c);
}

// The path as the system resolves it: every symbolic link of the part that
// exists replaced by what it points to, ".." taken after the link before it.
// The part that does not exist yet is kept as it is. Empty when a link
// leads nowhere.
QString physicalPath(const QString& absolute)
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

// The folders no output is written into, resolved.
QStringList protectedFolders()
{
    QStringList out;
    QStringList folders{QCoreApplication::applicationDirPath()};
    if (installationProvider())
        folders << installationProvider()();
    for (const QString& f : folders) {
        const QString real = f.trimmed().isEmpty() ? QString() : physicalPath(QDir(f).absolutePath());
        if (!real.isEmpty() && !out.contains(real))
            out << real;
    }
    return out;
}

bool inside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool isOpenDatabase(const QString& path)
{
    for (const QString& db : db::openDatabaseFiles())
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            if (path == db + QLatin1String(suffix))
                return true;
    return false;
}

}  // namespace

std::function<QString()> SetInstallationFolder(std::function<QString()> folder)
{
    return std::exchange(installationProvider(), std::move(folder));
}

QString OutputFolder()
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    if (!defaultFolder().isEmpty())
        return defaultFolder();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

void SetOutputFolder(const QString& folder) { lastFolder() = folder; }

void SetDefaultOutputFolder(const QString& folder) { defaultFolder() = folder; }

OutputTarget CheckOutputFile(const QString& typed)
{
    OutputTarget t;
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        t.refusal = QStringLiteral("Please enter correct file name.");
        return t;
    }
    for (const QChar c : name)
        if (badCharacter(c)) {
            t.refusal = QStringLiteral("The file name \"%1\" cannot be used: a file name may not hold any of "
                                       "\\ : * ? \" < > |. Type the name without them.")
                            .arg(name);
            return t;
        }
    if (name.endsWith(QLatin1Char('/'))) {
        t.refusal = QStringLiteral("\"%1\" names a folder. Type a file name after it.").arg(name);
        return t;
    }
    const QString absolute = QDir::isAbsolutePath(name) ? name : OutputFolder() + QLatin1Char('/') + name;
    t.path = physicalPath(absolute);
    if (t.path.isEmpty()) {
        t.path = QDir::cleanPath(absolute);
        t.refusal =
            QStringLiteral("The file %1 is a link that leads nowhere. Choose another file name.").arg(native(t.path));
        return t;
    }
    const QFileInfo fi(t.path);
    for (const QString& folder : protectedFolders())
        if (inside(t.path, folder)) {
            t.refusal = QStringLiteral("The file %1 lies in the installation folder %2, which holds the program's "
                                       "databases and settings; no output is written there. Choose a file in "
                                       "another folder.")
                            .arg(native(t.path), native(folder));
            return t;
        }
    if (isOpenDatabase(t.path)) {
        t.refusal = QStringLiteral("The file %1 is a database that the program has open; it is never written as an "
                                   "output. Choose another file name.")
                        .arg(native(t.path));
        return t;
    }
    if (fi.isDir()) {
        t.refusal = QStringLiteral("%1 is a folder. Type a file name after it.").arg(native(t.path));
        return t;
    }
    if (fi.exists() && !fi.isFile()) {
        t.refusal = QStringLiteral("%1 is not an ordinary file. Choose another file name.").arg(native(t.path));
        return t;
    }
    if (!QFileInfo(fi.absolutePath()).isDir()) {
        t.refusal =
            QStringLiteral("The folder %1 does not exist. Choose an existing folder.").arg(native(fi.absolutePath()));
        return t;
    }
    t.exists = fi.exists();
    return t;
}

QString ConfirmOutputFile(const QString& typed)
{
    const OutputTarget t = CheckOutputFile(typed);
    if (!t.refusal.isEmpty()) {
        ui::MsgBox(t.refusal, ui::vbInformation, QStringLiteral("Validation message"));
        return QString();
    }
    const QString question = QStringLiteral("The file %1 exists already. Do you want to replace it?").arg(native(t.path));
    if (t.exists && ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2,
                               QStringLiteral("Confirmation question")) != ui::vbYes)
        return QString();
    SetOutputFolder(QFileInfo(t.path).absolutePath());
    return t.path;
}

}  // namespace rpt

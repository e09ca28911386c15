/*
 * Hands a finished file to a printer, by writing its bytes to a device or by running the print
 * queue command on it, as the target's name decides. Both routes first open the file, so an
 * unreadable one is reported before a printer is involved. Failures leave through one helper that
 * fills the caller's text and gives false. The queue command and the printer list can be replaced
 * at run time, and each send or query reads the current setting.
 */
#include "platform/print/RawPrint.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawprint {

namespace {

QStringList& queueCommand()
{
    // Made at the first call, so it exists even when another file's start-up code asks for it.
    static QStringList c;
    return c;
}

std::function<QStringList()>& printersProvider()
{
    static std::function<QStringList()> p;
    return p;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

}  // namespace

void SetQueueCommand(const QStringList& command) { queueCommand() = command; }

// The result holds at least one entry, which SendFile() needs when it takes the program's name off
// the front.
QStringList QueueCommand() { return queueCommand().isEmpty() ? QStringList{QStringLiteral("lp")} : queueCommand(); }

QStringList InstalledPrinters()
{
    // An empty function counts as not set, so giving one brings the system's own list back.
    if (printersProvider())
        return printersProvider()();
    return QPrinterInfo::availablePrinterNames();
}

void SetInstalledPrinters(std::function<QStringList()> provider) { printersProvider() = std::move(provider); }

bool SendFile(const QString& file, const Target& target, QString* error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("The print file %1 cannot be read: %2").arg(file, in.errorString()));
    if (target.isDevice()) {
        const QByteArray data = in.readAll();
        // Only a character device (a printer port) is written. Anything else
        // is refused before it is opened: an ordinary file would be
        // overwritten, and an open and close of one of the program's own
        // database files would drop the locks SQLite holds on it.
        const QByteArray path = QFile::encodeName(target.name);
        struct stat st;
        if (::stat(path.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
            return fail(error, QStringLiteral("The printer %1 is not a printer device; nothing was sent to it.").arg(target.name));
        // Never created, never truncated; checked again on what was opened.
        const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail(error, QStringLiteral("The printer %1 cannot be written: %2").arg(target.name, QString::fromLocal8Bit(std::strerror(errno))));
        if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
            ::close(fd);
            return fail(error, QStringLiteral("The printer %1 is not a printer device; nothing was sent to it.").arg(target.name));
        }
        QFile out;
        // On success the QFile owns the descriptor and closes it on every return below; only where
        // open() fails is it still ours to close. Unbuffered, so that write() itself meets the
        // device's errors.
        if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return fail(error, QStringLiteral("The printer %1 cannot be written: %2").arg(target.name, out.errorString()));
        }
        if (out.write(data) != data.size() || !out.flush())
            return fail(error, QStringLiteral("The printer %1 cannot be written: %2").arg(target.name, out.errorString()));
        return true;
    }
    in.close();
    // A copy, so taking the program off the front leaves the stored command whole.
    QStringList command = QueueCommand();
    const QString program = command.takeFirst();
    QStringList args = command;
    if (!target.isDefaultQueue())
        args << QStringLiteral("-d") << target.name.trimmed();
    // An absolute path never reads as an option.
    args << QStringLiteral("-o") << QStringLiteral("raw") << QFileInfo(file).absoluteFilePath();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return fail(error, QStringLiteral("The print queue command %1 cannot be started: %2").arg(program, p.errorString()));
    // A command that reads its standard input meets the end at once instead of waiting.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return fail(error, QStringLiteral("The print queue command %1 did not finish.").arg(program));
    }
    // The channels are merged, so the text read here includes what the command wrote to its error
    // output. It is put in last, so a "%1" in it stays as it is.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return fail(error, QStringLiteral("The print queue refused the file (%1): %2")
                               .arg(p.exitCode())
                               .arg(QString::fromLocal8Bit(p.readAll()).trimmed()));
    return true;
}

}  // namespace rawprint

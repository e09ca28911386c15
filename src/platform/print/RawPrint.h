// Raw text printing: a finished text file handed unchanged to a printer,
// either through the system's print queue in raw mode or by writing it to
// a device path. Knows nothing of inventory.
//
// The queue is reached by running its command with an argument vector
// ("lp -d NAME -o raw FILE", or without "-d NAME" for the default queue),
// never through a shell, so a printer or file name can never become a
// command. Tests put a program of their own in place of the queue command.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace rawprint {

// Where a text goes: a name beginning with "/" is a device path (a
// character device, written, never created; any other file is refused); an empty name is the default queue; any other name is a
// queue of the print system.
struct Target {
    QString name;
    bool isDevice() const { return name.startsWith(QLatin1Char('/')); }
    bool isDefaultQueue() const { return name.trimmed().isEmpty(); }
};

// Sends the file. False, with the reason in error, when the file cannot be
// read, the device cannot be written, the queue command cannot be started,
// or the command ends with a failure.
bool SendFile(const QString& file, const Target& target, QString* error = nullptr);

// The queue command (program, then the arguments before the options); "lp"
// unless a test set another. An empty list restores the default.
void SetQueueCommand(const QStringList& command);
QStringList QueueCommand();

// The printers installed on the system (their device names); a test may
// give its own list.
QStringList InstalledPrinters();
void SetInstalledPrinters(std::function<QStringList()> provider);

}  // namespace rawprint

// A second workstation for tests: a process of the test program itself that
// opens an installation and saves dispatch notes through the dispatch
// window's own save, one line each, taking the number the window proposes.
//
// A test program offers it through a slot that calls RunDispatchWorker()
// when QV_WORKER_FOLDER is set (and is skipped otherwise); StartDispatchWorker
// starts the program again with that slot as the only test function.
//
// The worker reads QV_WORKER_FOLDER, QV_WORKER_COMPANY (NewId),
// QV_WORKER_YEAR (OldId) and optionally QV_WORKER_KIND (128),
// QV_WORKER_COUNT (20), QV_WORKER_PREFIX ("W/"), QV_WORKER_BUSY_MS (the
// year connection's busy timeout) and QV_WORKER_STOCK (the stock control,
// "0" by default; with "1" every note is dated on the year's 28th day and a
// note refused for want of stock prints "refused" and the worker goes on). It prints "saved <DocNo> <SPId>" for every
// saved note, "busy" for every save refused as another user's work (and then
// presses Save again), "lost" for every lost server session it met (a save
// refused in one box, then pressed again, or the saved number read again),
// and at the end "worker done saved=<n> busy=<m>"; it
// exits 0, or 1 after any other message (printed as "message: ..."). A
// save whose commit's answer never came is told in its message, and the
// worker waits for the window to say whether the note was kept (printed the
// same way) and goes on.
//
// A test that changes the installation's tables in a way the program refuses
// to open (a test trigger that holds or slows a save at the server) makes
// the change only once the worker has opened it: a process looks at a
// schema on a server as a company is chosen there, and not again until a
// company is chosen again. With QV_WORKER_HOLD "1"
// (DispatchWorkerJob::holdAfterOpening) OpenWorkerInstallation prints
// "opened" once the company is open, then reads its standard input up to a
// line "go" before it goes on (and fails when the input ends first: the test
// has gone). The test waits for "opened" (WaitForLine, support/WorkerLines.h),
// makes its change and sends "go" (SendLine); it drops the change before any
// other process opens the installation.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

class TestInstallation;

struct DispatchWorkerJob {
    int kind = 128;
    int count = 20;
    QString prefix = QStringLiteral("W/");
    int busyMs = -1;   // -1: the connection's default
    QString stockControl = QStringLiteral("0");
    QProcessEnvironment environment;   // more variables for the worker's process
    QStringList launcher;   // a command that runs the worker after its arguments (StartWorker's)
    bool holdAfterOpening = false;   // "opened", then waits for "go" (QV_WORKER_HOLD)
};

// The worker's body; returns the process's exit code.
int RunDispatchWorker();

// Opens the installation a worker was started on (QV_WORKER_FOLDER,
// QV_WORKER_COMPANY, QV_WORKER_YEAR, QV_WORKER_BUSY_MS) into the context;
// with QV_WORKER_HOLD "1", then says "opened" and waits for "go" (above).
void OpenWorkerInstallation();

// Starts the running test program with `slot` as its only test function, on
// the installation, with the variables of `extra` added; through `launcher`
// when given (a command and its arguments that run the program after them,
// such as unshare's).
std::unique_ptr<QProcess> StartWorker(const TestInstallation& inst, const QString& slot,
                                      const QProcessEnvironment& extra = QProcessEnvironment(),
                                      const QStringList& launcher = {});

// Starts the running test program as a worker on the installation; `slot` is
// the test function that calls RunDispatchWorker.
std::unique_ptr<QProcess> StartDispatchWorker(const TestInstallation& inst, const DispatchWorkerJob& job,
                                              const QString& slot = QStringLiteral("worker"));

// What a worker printed, read line by line.
struct DispatchWorkerOutput {
    QList<QPair<QString, qint64>> saved;   // (DocNo, SPId) per saved note
    int busy = 0;
    int lost = 0;   // lost server sessions met (and recovered from)
    int refused = 0;   // refused for want of stock
    bool done = false;
    QStringList messages;
};
DispatchWorkerOutput ReadDispatchWorkerOutput(const QByteArray& out);

// A short account of a worker's run for a failure message: how it ended
// (or that it still runs), its counts, every line other than "saved ..." (the
// last ones if many) and the end of what it wrote to stderr: `err`, then
// whatever of it the process still holds. Test failure messages are cut
// short, so the lines that tell why come first.
QByteArray DescribeWorkerRun(QProcess& p, const QByteArray& out, const QByteArray& err = {});

// The end of a process that a test starts: every wait for it that can run
// out says so, and a process that a test starts is stopped however the test
// ends.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

#include "support/Waits.h"

// Ties a process that is still to be started to the running test program:
// the kernel sends it `signal` as the thread that starts it ends, however
// that ends (a test program killed from outside takes its children with it),
// and a process whose test has gone before it could start does not start.
// With `ownGroup` it leads a process group of its own. Start it from the
// test's main thread: the signal comes when the starting thread ends.
void TieToTest(QProcess& p, int signal = SIGKILL, bool ownGroup = false);

// Every process that a test or a benchmark starts is one of these (the
// harness's check finds any other): a QProcess tied to the test (TieToTest).
class ChildProcess : public QProcess {
public:
    explicit ChildProcess(QObject* parent = nullptr) : QProcess(parent) { TieToTest(*this); }
};

// Waits up to `ms` for the process to end. Empty when it ended; otherwise it
// is killed (and waited for) and the text says what did not end, for the
// test's failure message (QVERIFY2(why.isEmpty(), qPrintable(why))).
QString WaitForEnd(QProcess& p, int ms);

// Lets every stopped process of the PostgreSQL server of the data folder
// `data` go on (SIGCONT): its postmaster (postmaster.pid's first line, taken
// only when that process works in `data`, as a postmaster does) and the
// postmaster's children. A test that stops a server process (SIGSTOP) and
// is ended before it lets the process go would otherwise hold up the
// server's stop: about five seconds for an immediate stop, for ever for a
// fast one. Call it before stopping a cluster of the test's own.
void ResumeServerProcesses(const QString& data);

// A program, most often a script, run in a process group of its own with
// every program it starts. However the test ends, a group still running when
// the object goes is stopped as Stop() does. A shell runs its traps only
// once its running command has ended, so its exit trap (a server's stop, a
// folder's removal) runs only when the command is signalled too: the group
// is. When the test program itself is killed, the program gets SIGTERM from
// the kernel (it must be started from the test's main thread): a script
// that runs its command with run_tied (scripts/held-folders.sh) then ends
// it and runs its exit trap.
class GroupProcess {
public:
    GroupProcess();
    ~GroupProcess();
    GroupProcess(const GroupProcess&) = delete;
    GroupProcess& operator=(const GroupProcess&) = delete;

    QProcess& process() { return m_process; }
    void start(const QString& program, const QStringList& args);
    // Waits up to `ms` for the program to end. Empty when it ended; otherwise
    // the group is stopped (stop()) and the text says so.
    QString waitForEnd(int ms);
    // SIGTERM to the group, then a wait of up to `ms` for the program; where
    // it has not ended by then, SIGKILL to the group. Empty when it ended of
    // the SIGTERM (or had ended before); otherwise what happened, for a
    // failure message. Whatever of the group still runs after the program
    // has ended (a command whose script was killed alone) is killed.
    QString stop(int ms = kProgramWaitMs);

private:
    void killWhatRemains();

    ChildProcess m_process;
    qint64 m_group = 0;
};

/*
 * Ends child processes within a bounded time and ties their life to the test program's. TieToTest
 * has to run before the start, because what it sets takes effect in the new child; GroupProcess
 * does so in its constructor, and its start notes the group number that stop signals later. The
 * destructor and a waitForEnd that runs out both go through stop, which clears that number, so a
 * second stop does nothing.
 */
#include "support/ProcessEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString commandLine(const QProcess& p)
{
    return (QStringList{p.program()} + p.arguments()).join(QLatin1Char(' '));
}

}  // namespace

QString WaitForEnd(QProcess& p, int ms)
{
    // The state is asked first because waitForFinished also returns false for a process that has
    // already ended, which would read as a wait that ran out.
    if (p.state() == QProcess::NotRunning || p.waitForFinished(ms))
        return QString();
    p.kill();
    const bool killed = p.waitForFinished(kProgramWaitMs);
    return QStringLiteral("%1 did not end within %2 s and was killed%3")
        .arg(commandLine(p))
        .arg(ms / 1000.0)
        .arg(killed ? QString() : QStringLiteral(" (and still ran %1 s after)").arg(kProgramWaitMs / 1000));
}

void TieToTest(QProcess& p, int signal, bool ownGroup)
{
    // Taken before the fork: inside the modifier getpid would give the child's own number.
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent, signal, ownGroup] {
        if (ownGroup)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, signal);
        // Checked after prctl, since a parent that ended earlier sends no signal any more; the
        // child then has another parent and leaves before it runs the program.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

void ResumeServerProcesses(const QString& data)
{
    // Links are resolved because /proc shows a working folder by its real path; a folder that does
    // not exist gives an empty text.
    const QString dir = QFileInfo(data).canonicalFilePath();
    QFile pidFile(dir + QStringLiteral("/postmaster.pid"));
    if (dir.isEmpty() || !pidFile.open(QIODevice::ReadOnly))
        return;
    bool number = false;
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong(&number);
    if (!number || postmaster <= 0 || QFileInfo(QStringLiteral("/proc/%1/cwd").arg(postmaster)).symLinkTarget() != dir)
        return;
    ::kill(pid_t(postmaster), SIGCONT);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || pid <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray text = stat.readAll();
        // For "42 (a) b) S 7 1" this leaves "S 7 1", so field 1 is the parent's number.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(") ") + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == postmaster)
            ::kill(pid_t(pid), SIGCONT);
    }
}

// SIGTERM as the test program ends, so that a script runs its exit trap.
GroupProcess::GroupProcess() { TieToTest(m_process, SIGTERM, true); }

GroupProcess::~GroupProcess() { stop(); }

void GroupProcess::start(const QString& program, const QStringList& args)
{
    m_process.start(program, args);
    // A program that did not start leaves the number at 0, and stop then has nothing to signal.
    if (m_process.waitForStarted(kProgramWaitMs))
        m_group = m_process.processId();
}

QString GroupProcess::waitForEnd(int ms)
{
    if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms))
        return QString();
    const QString how = stop();
    return QStringLiteral("%1 did not end within %2 s; its group was stopped%3")
        .arg(commandLine(m_process))
        .arg(ms / 1000.0)
        .arg(how.isEmpty() ? QString() : QStringLiteral(": ") + how);
}

QString GroupProcess::stop(int ms)
{
    // Zero must not reach kill, which would take it as the test program's own group.
    if (m_group <= 0)
        return QString();
    QString why;
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(m_group), SIGTERM);
        if (!m_process.waitForFinished(ms)) {
            ::kill(-pid_t(m_group), SIGKILL);
            m_process.waitForFinished(kProgramWaitMs);
            why = QStringLiteral("%1 did not end within %2 s of SIGTERM to its group and was killed")
                      .arg(commandLine(m_process))
                      .arg(ms / 1000.0);
        }
    }
    killWhatRemains();
    return why;
}

void GroupProcess::killWhatRemains()
{
    // The group's number stays taken while any process is in it, so it
    // reaches only what the program started.
    if (::kill(-pid_t(m_group), 0) == 0)
        ::kill(-pid_t(m_group), SIGKILL);
    m_group = 0;
}

// A closed run removed in the background beside the benchmarks' runs.
//
// Another workstation's removal is another process: the benchmark started
// again as "BENCH remove WORKFILE" (its main() calls RemoveIfAsked() first),
// which opens the work file and removes its ended runs in the background as
// any process of the program does after a reservation
// (workruns::RemoveEndedRunsLater), and prints how long that took, from the
// request to the end of the background work, and its processor time.
//
// The peak memory of a report's process is measured in a process of its
// own (the benchmark started again as "BENCH peak FOLDER NEWID OLDID"; its
// main() calls PeakIfAsked() first), which opens the demo's company as the
// program does, runs the report once, then once more as a second Ok does:
// its previous run given up, and so removed in the background beside the
// new one. The peak is the process's high-water mark, set back to the
// present size before each run.
#pragma once

#include "BenchDemo.h"

#include "core/Context.h"
#include "platform/db/Runs.h"
#include "reports/WorkRuns.h"
#include "support/ProcessEnd.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

// In the remover's process: removes the ended runs of the work file and
// prints "SECONDS PROCESSOR", then ends the process.
inline void RemoveIfAsked(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "remove") != 0)
        return;
    int code = 1;
    {
        QCoreApplication app(argc, argv);
        db::ConnPtr cn = db::Connection::open(QString::fromLocal8Bit(argv[2]));
        cn->setCommitsDurable(false);   // as the program's work file connection
        QElapsedTimer t;
        t.start();
        const std::clock_t c = std::clock();
        workruns::RemoveEndedRunsLater(cn);
        db::waitForBackgroundWork();
        std::printf("%.6f %.6f\n", t.nsecsElapsed() / 1e9, double(std::clock() - c) / CLOCKS_PER_SEC);
        std::fflush(stdout);
        code = 0;
    }
    std::exit(code);
}

// The peak resident memory of this process in MB since the last
// ResetPeakMemory (or its start).
inline double PeakMemoryMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

inline void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A report as its windows run it: `first` the first Ok of a window,
// `another` the first Ok of another window (the first window's run kept),
// `next` the first window's next Ok (its run given up, and so removed in
// the background, and a new one made).
struct WindowRuns {
    std::function<void()> first, another, next;
};

// In the measuring process: the company of the installation in argv[2]
// opened, the runs that `make` gives measured, one line printed; then the
// process ends.
inline void PeakIfAsked(int argc, char** argv, const char* what, const std::function<WindowRuns()>& make)
{
    if (argc < 5 || std::strcmp(argv[1], "peak") != 0)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    admin::DemoResult demo;
    demo.newId = QString::fromLocal8Bit(argv[3]).toInt();
    demo.oldId = QString::fromLocal8Bit(argv[4]).toInt();
    OpenDemoCompany(QString::fromLocal8Bit(argv[2]), demo);
    const double opened = PeakMemoryMB();
    WindowRuns runs = make();
    auto peakOf = [](const std::function<void()>& run) {
        ResetPeakMemory();
        run();
        db::waitForBackgroundWork();
        return PeakMemoryMB();
    };
    const double first = peakOf(runs.first);
    const double another = peakOf(runs.another);
    // The removal that the next Ok starts: still going when the run ends?
    bool removalLasted = false;
    const double beside = peakOf([&] {
        runs.next();
        removalLasted = !db::waitForBackgroundWork(0);
    });
    std::printf("peak memory of the process of the %s (%.0f MB with the company open): a first run %.0f MB, another window's run "
                "%.0f MB; a window's next run with its first removed beside it %.0f MB (goal under 200 MB: %s; the removal %s)\n",
                what, opened, first, another, beside, beside < 200 ? "met" : "NOT MET",
                removalLasted ? "went on after the run" : "ended within the run");
    std::fflush(stdout);
    runs = {};
    ResetContext();
    std::exit(0);
}

// Runs the measuring process on the installation in `folder` (the demo's
// company); false when it failed.
// `mode`: the first argument the measuring process is started with.
inline bool MeasurePeakMemory(const QString& folder, const admin::DemoResult& demo, const QString& mode = QStringLiteral("peak"))
{
    ChildProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({mode, folder, QString::number(demo.newId), QString::number(demo.oldId)});
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    const QString late = WaitForEnd(p, kProgramWaitMs);
    if (!late.isEmpty())
        std::fprintf(stderr, "the peak memory's process: %s\n", qPrintable(late));
    return late.isEmpty() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A run of `tables` that its owner has closed: reserved, filled by `fill`,
// its lock let go. Any process's removal takes it as ended. (This process's
// removal, which the reservation starts, is over before the lock goes.)
inline qint32 LeaveClosedRun(const QList<db::RunTable>& tables, const std::function<void(qint32)>& fill)
{
    const qint32 id = workruns::Reserve(G.cnWork, tables);
    db::waitForBackgroundWork();
    fill(id);
    G.cnWork->unlockRun(id);
    return id;
}

// Another process removing the ended runs of the work file.
class Remover {
public:
    Remover()
    {
        m_p.setProgram(QCoreApplication::applicationFilePath());
        m_p.setArguments({QStringLiteral("remove"), G.strWorkDb});
        m_p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_p.start();
        m_p.waitForStarted(kProgramWaitMs);
    }
    ~Remover()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(kProgramWaitMs);
        }
    }
    Remover(const Remover&) = delete;
    Remover& operator=(const Remover&) = delete;

    // Waits until the run `id` is claimed by the remover (its owner in
    // `WorkRun` changed) or gone; false when the remover ended without.
    bool claimed(qint64 id)
    {
        auto owner = [&] {
            auto rs = G.cnWork->query(QStringLiteral("SELECT Owner FROM WorkRun WHERE WorkRunId = ?"), {id});
            return rs.next() ? rs.value(0).toString() : QString();
        };
        const QString first = owner();
        for (;;) {
            const QString now = owner();
            if (now.isEmpty() || now != first)
                return true;
            if (m_p.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(1);
        }
    }
    // Waits for its end: whether it ended well, its seconds and processor
    // time as it measured them.
    bool finish(double* seconds, double* processor)
    {
        const QString late = WaitForEnd(m_p, kProgramWaitMs);
        if (!late.isEmpty())
            std::fprintf(stderr, "the remover: %s\n", qPrintable(late));
        const QStringList w = QString::fromLatin1(m_p.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        *seconds = w.value(0).toDouble();
        *processor = w.value(1).toDouble();
        return late.isEmpty() && m_p.exitStatus() == QProcess::NormalExit && m_p.exitCode() == 0 && w.size() == 2;
    }

private:
    ChildProcess m_p;
};

// Rows of run `id` left in `tables`.
inline qint64 RowsOfRun(const QList<db::RunTable>& tables, qint64 id)
{
    qint64 n = 0;
    for (const db::RunTable& t : tables) {
        auto rs = G.cnWork->query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(t.table, t.runColumn), {id});
        n += rs.next() ? rs.value(0).toLongLong() : 0;
    }
    return n;
}

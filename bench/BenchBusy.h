// A loaded machine for the benchmarks' busy mode: busy loops of the
// benchmark's own, one process each in the benchmark's session, and beside
// them another busy process spinning on several threads in a session of its
// own (as a build in another terminal), so that the load reaches what a busy
// workstation sees whatever else runs.
// The loops are the benchmark started again as "BENCH spin [THREADS]"
// (processes of their own, which share no memory with the benchmark); its
// main() calls SpinIfAsked() first. They are stopped by their ids when the
// loops go out of scope, and end with the benchmark however it ends (Ctrl+C,
// SIGTERM, SIGKILL): each asks the kernel for SIGKILL when its parent goes.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The machine's load average over the last minute and the processes ready
// to run now ("load 17.20, 19 running").
inline QString LoadNow()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("load ?");
    const QStringList w = QString::fromLatin1(f.readAll()).split(QLatin1Char(' '));
    return QStringLiteral("load %1, %2 running").arg(w.value(0), w.value(3).section(QLatin1Char('/'), 0, 0));
}

// Whether the kernel shares the processors between sessions first
// (autogroup): the loops in the benchmark's session then take their share
// from the benchmark's own threads, whatever else runs.
inline const char* SessionsGrouped()
{
    QFile f(QStringLiteral("/proc/sys/kernel/sched_autogroup_enabled"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    return f.readAll().trimmed() == "1" ? "yes" : "no";
}

inline double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() : 0;
}

// Waits (at most `seconds`) for the load average to fall below `load`, so
// that a run meant to be quiet is timed on a machine that is; the load is
// printed every ten seconds while it falls. True once below.
inline bool WaitForQuiet(double load, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int waited = 0;
    while (LoadAverage() >= load) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (++waited % 10 == 0)
            std::fprintf(stderr, "waiting for a load under %.1f: %s\n", load, qPrintable(LoadNow()));
    }
    return true;
}

// In a loop's process: spins on the threads asked for and never returns.
inline void SpinIfAsked(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "spin") != 0)
        return;
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    auto spin = [] {
        volatile unsigned long x = 0;
        for (;;)
            x = x + 1;
    };
    for (int i = 1; i < threads; ++i)
        std::thread(spin).detach();
    spin();
}

// Made on the thread that outlives the loops (the benchmark's main thread):
// the kernel's parent-death signal follows the thread that forked.
class BusyLoops {
public:
    // `loops` processes of one spinning thread each, and, when `other` is
    // above naught, one more process spinning on `other` threads.
    explicit BusyLoops(int loops, int other = 0)
    {
        for (int i = 0; i < loops; ++i)
            startSpin(1, false);
        if (other > 0)
            startSpin(other, true);
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    int processes() const { return int(m_pids.size()); }

    // Waits (at most `seconds`) for the load average to reach `load`; the
    // load is printed every ten seconds while it rises. True once reached.
    static bool waitForLoad(double load, int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int waited = 0;
        while (LoadAverage() < load) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (++waited % 10 == 0)
                std::fprintf(stderr, "waiting for load %.0f: %s\n", load, qPrintable(LoadNow()));
        }
        return true;
    }

private:
    // A process of its own session is scheduled as a program started
    // elsewhere (where the kernel groups processes by session, as a build
    // in another terminal); the loops share the benchmark's session.
    void startSpin(int threads, bool ownSession)
    {
        const std::string n = std::to_string(threads);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // Killed when the benchmark ends; kept across the exec. A parent
            // already gone before the request is seen by its new parent's id.
            if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
                _exit(1);
            if (ownSession)
                setsid();
            execl("/proc/self/exe", "bench-spin", "spin", n.c_str(), static_cast<char*>(nullptr));
            _exit(1);
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }

    std::vector<pid_t> m_pids;
};

// The busy mode's machine: eight busy loops beside another busy process of
// eight threads, measured once the load average is at least 16.
constexpr int kBusyLoops = 8, kBusyOtherThreads = 8;
constexpr double kBusyLoad = 16;

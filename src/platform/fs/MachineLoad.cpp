#include "platform/fs/MachineLoad.h"

#include <atomic>
#include <cstdio>

#include <sched.h>

namespace fs {

namespace {
// -1: the machine decides; 0 or 1: the answer set for tests.
std::atomic<int> g_forced{-1};
}  // namespace

MachineLoad ReadMachineLoad()
{
    MachineLoad out;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        double one = 0, five = 0, fifteen = 0;
        int running = 0, threads = 0;
        if (std::fscanf(f, "%lf %lf %lf %d/%d", &one, &five, &fifteen, &running, &threads) == 5) {
            out.average = one;
            out.running = running;
        }
        std::fclose(f);
    }
    return out;
}

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return 1;
}

bool CoreToSpare()
{
    if (const int forced = g_forced.load(); forced >= 0)
        return forced == 1;
    const MachineLoad load = ReadMachineLoad();
    const int cores = UsableCores();
    if (load.average >= cores)
        return false;
    // The caller is one of the threads running now.
    return load.running < 0 || load.running - 1 < cores;
}

void SetCoreToSpare(std::optional<bool> answer)
{
    g_forced = answer ? int(*answer) : -1;
}

}  // namespace fs

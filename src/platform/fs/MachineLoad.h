// How much of the machine this process may use, for work that could hand
// part of itself to a helper thread. Knows nothing of inventory.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace fs {

// The cores the calling thread may run on (its affinity, which the threads
// it starts inherit; at least one).
int UsableCores();

// The processors' worth of time a second that the process's control groups
// allow it (the smallest quota of its group and the groups above it:
// cgroup v2 cpu.max, v1 cpu.cfs_quota_us over cpu.cfs_period_us); none
// where no group sets one or none can be read.
std::optional<double> CpuQuota();

// The processors' worth of time this process may use: its usable cores, or
// its control groups' quota where that is less.
double ProcessorShare();

// True when a helper thread can run beside the caller: the process may use
// more than one processor's worth of time. The machine's load is not asked:
// the scheduler shares the processors between the threads (or, with
// autogroup, between the sessions) that want them, so on a busy machine a
// process's second thread adds to its share, and a run that hands work to
// a helper finishes sooner than on one thread (docs/performance.md,
// "Busy machine"); so it does under a quota of 1.5 processors, where the
// two threads together get half a processor more than one. Where the process is held
// to one processor (its affinity or a quota), the helper would only take
// turns with the caller and every hand-off would wait for the other's slice.
bool CoreToSpare();
// The same answer for a share of `share` processors (CoreToSpare() asks it
// of ProcessorShare()): above one.
bool CoreToSpareAt(double share);

// For tests: CoreToSpare() answers `answer` until called again with none.
void SetCoreToSpare(std::optional<bool> answer);

// For tests: the quota as CpuQuota() reads it, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo, with `root` put before every
// mount point (the files of a made-up hierarchy).
std::optional<double> CpuQuotaFrom(const QByteArray& cgroup, const QByteArray& mountinfo, const QString& root);

}  // namespace fs

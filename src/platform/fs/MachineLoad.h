// How busy the machine is, for work that could hand part of itself to a
// helper thread. Knows nothing of inventory.
#pragma once

#include <optional>

namespace fs {

// The load average over the last minute and the threads ready to run at
// this moment, this one included (/proc/loadavg); -1 where unreadable.
struct MachineLoad {
    double average = -1;
    int running = -1;
};
MachineLoad ReadMachineLoad();

// The cores this process may run on (at least one).
int UsableCores();

// True when a helper thread would have a core of its own: the load average
// and the other threads ready to run now both below the usable cores. On a
// machine without one, every hand-off between two threads waits for a
// scheduler slice, and a run that hands its work over often is slower on
// two threads than on one. True when the load cannot be read.
bool CoreToSpare();

// For tests: CoreToSpare() answers `answer` until called again with none.
void SetCoreToSpare(std::optional<bool> answer);

}  // namespace fs

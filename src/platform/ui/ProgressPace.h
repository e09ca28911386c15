// Progress bars moved by a long run on the window's own thread. The run
// holds the event loop, so a bar paints itself as it moves (a progress bar
// repaints at once when its percentage changes), and a paint for every step
// of a run over many products costs as much as a short run. A paced bar
// shows a step only when kProgressPaceMs have passed since the run began or
// since the step shown before, and then the run's last step: it reaches the
// screen a few dozen times a second whatever the number of steps, a long
// run's bar still moves, and a run shorter than the pace paints nothing.
#pragma once

#include <QElapsedTimer>

#include <functional>

class QProgressBar;

namespace ui {

inline constexpr int kProgressPaceMs = 40;

class ProgressPace {
public:
    ProgressPace() { m_since.start(); }
    // Whether the step (value of maximum) is to be shown now.
    bool due(int value, int maximum);

private:
    QElapsedTimer m_since;   // since the start or the step shown last
    bool m_shown = false;
};

// Sets the bar without painting it now: it shows the value when its window
// next paints.
void SetProgressQuietly(QProgressBar* bar, int value, int maximum);

// A run's progress (value, maximum) onto the bar, paced; a last step that is
// not shown is set quietly, so the bar holds the run's end. With `events`,
// each step shown also lets the window's pending events (its paints)
// through, user input excepted.
std::function<void(int, int)> PacedBar(QProgressBar* bar, bool events = false);

}  // namespace ui

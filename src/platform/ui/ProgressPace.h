// Progress bars moved by a long run on the window's own thread. The run
// holds the event loop, so a bar paints itself as it moves (a progress bar
// repaints at once when its percentage changes), and a paint for every step
// of a run over many products costs as much as a short run. A paced bar
// takes a step at most every kProgressPaceMs, and always the first and the
// last: it reaches the screen a few dozen times a second whatever the number
// of steps, and a long run's bar still moves.
#pragma once

#include <QElapsedTimer>

#include <functional>

class QProgressBar;

namespace ui {

inline constexpr int kProgressPaceMs = 40;

class ProgressPace {
public:
    // Whether the step (value of maximum) is to be shown now.
    bool due(int value, int maximum);

private:
    QElapsedTimer m_shown;
};

// A run's progress (value, maximum) onto the bar, paced. With `events`, each
// step shown also lets the window's pending events (its paints) through,
// user input excepted.
std::function<void(int, int)> PacedBar(QProgressBar* bar, bool events = false);

}  // namespace ui

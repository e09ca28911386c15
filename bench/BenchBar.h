// A report run timed with its window's progress bar on the screen and
// without one, in turn in one process: what the bar adds to the run.
#pragma once

#include "BenchCompare.h"
#include "reports/RptDlgFrame.h"

#include <QApplication>
#include <QProgressBar>
#include <QWidget>

#include <cstdio>
#include <functional>

using BarFill = std::function<void(const std::function<void(int, int)>& progress)>;

// `fill` runs the report with the progress it is given (empty: no bar);
// the window is shown with its bar as its Ok shows them; `before` runs,
// untimed, before each run. Prints the medians and the median of the
// rounds' ratios.
inline void TimeWithBar(const char* what, int rounds, QWidget& window, QProgressBar* bar, const BarFill& fill, bool milli = false,
                        const std::function<void()>& before = {})
{
    window.show();
    bar->show();
    QApplication::processEvents();
    SideBySide t;
    t.before = before;
    t.time(rounds, [&](int) { fill(BarProgress(bar)); }, [&](int) { fill({}); });
    bar->hide();
    window.hide();
    QApplication::processEvents();
    const double k = milli ? 1000 : 1;
    const char* u = milli ? "ms" : "s";
    printf("%s with its window's bar: %.3f %s, without it %.3f %s, ratio %.2f (slowest %.3f / %.3f; processor %.3f / %.3f %s, "
           "ratio %.2f); %d rounds; load %s\n",
           what, t.run.median() * k, u, t.yard.median() * k, u, SideBySide::pairedRatio(t.run.wall, t.yard.wall), t.run.slowest() * k,
           t.yard.slowest() * k, t.run.cpuMedian() * k, t.yard.cpuMedian() * k, u, SideBySide::pairedRatio(t.run.cpu, t.yard.cpu),
           int(t.run.wall.size()), qPrintable(SideBySide::load()));
    fflush(stdout);
}

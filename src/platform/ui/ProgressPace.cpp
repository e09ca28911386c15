/*
 * Thins out a run's progress: a clock kept between calls picks the steps that paint, and the
 * others are dropped, save a final one, which is stored unpainted.
 */
#include "platform/ui/ProgressPace.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace ui {

bool ProgressPace::due(int value, int maximum)
{
    const bool last = value >= maximum;
    // The last step ignores the clock and needs an earlier shown step: of steps at 10, 45 and 60
    // ms, 45 shows, and 60 only if last.
    if (last ? !m_shown : m_since.elapsed() < kProgressPaceMs)
        return false;
    m_since.start();
    m_shown = true;
    return true;
}

void SetProgressQuietly(QProgressBar* bar, int value, int maximum)
{
    // With its updates off the bar does not repaint itself; turning them on
    // again only asks for a paint.
    const bool updates = bar->updatesEnabled();
    bar->setUpdatesEnabled(false);
    // With a minimum of 0, a maximum of 0 would make the bar a busy indicator.
    bar->setMaximum(std::max(1, maximum));
    bar->setValue(value);
    bar->setUpdatesEnabled(updates);
}

std::function<void(int, int)> PacedBar(QProgressBar* bar, bool events)
{
    // Shared, so copies of the returned function keep one clock.
    auto pace = std::make_shared<ProgressPace>();
    return [bar = QPointer<QProgressBar>(bar), pace, events](int value, int maximum) {
        const bool due = pace->due(value, maximum);
        if (!bar || (!due && value < maximum))
            return;
        if (!due) {
            SetProgressQuietly(bar, value, maximum);
            return;
        }
        bar->setMaximum(std::max(1, maximum));
        bar->setValue(value);
        if (events)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

}  // namespace ui

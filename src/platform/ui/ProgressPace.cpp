#include "platform/ui/ProgressPace.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace ui {

bool ProgressPace::due(int value, int maximum)
{
    if (value < maximum && m_shown.isValid() && m_shown.elapsed() < kProgressPaceMs)
        return false;
    m_shown.start();
    return true;
}

std::function<void(int, int)> PacedBar(QProgressBar* bar, bool events)
{
    auto pace = std::make_shared<ProgressPace>();
    return [bar = QPointer<QProgressBar>(bar), pace, events](int value, int maximum) {
        if (!pace->due(value, maximum) || !bar)
            return;
        bar->setMaximum(std::max(1, maximum));
        bar->setValue(value);
        if (events)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

}  // namespace ui

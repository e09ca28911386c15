/*
 * Ties six window class names to factories that build a new window per call, and advances the
 * progress bar of runs that block the window's thread.
 */
#include "utilities/UtilityWindows.h"

#include "core/WindowRegistry.h"
#include "utilities/RateUpdateWindows.h"
#include "utilities/WTRateWindows.h"
#include "utilities/frmMergeWIP.h"
#include "utilities/frmReproc.h"

#include <QProgressBar>

void RegisterUtilityWindows()
{
    RegisterWindow(QStringLiteral("frmWTDocSet"), [](const QVariantMap&) { return new frmWTDocSet; });
    RegisterWindow(QStringLiteral("frmRecalWTR"), [](const QVariantMap&) { return new frmRecalWTR; });
    RegisterWindow(QStringLiteral("FrmRateUpdatWIP"), [](const QVariantMap&) { return new FrmRateUpdatWIP; });
    RegisterWindow(QStringLiteral("FrmUpdateRateGRN"), [](const QVariantMap&) { return new FrmUpdateRateGRN; });
    RegisterWindow(QStringLiteral("frmReproc"), [](const QVariantMap&) { return new frmReproc; });
    RegisterWindow(QStringLiteral("frmMergeWIP"), [](const QVariantMap&) { return new frmMergeWIP; });
}

void StepProgress(QProgressBar* bar, int value)
{
    if (!bar)
        return;
    // At least 1, so a bar with equal ends causes no division by zero.
    const int range = std::max(1, bar->maximum() - bar->minimum());
    // Whole percent, widened before multiplying so large counts cannot overflow: of 400, steps 5
    // and 7 both give 1 and skip the repaint, 8 gives 2.
    const int before = int(qint64(bar->value() - bar->minimum()) * 100 / range);
    // Clamped because QProgressBar ignores a value outside its range.
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
    const int after = int(qint64(bar->value() - bar->minimum()) * 100 / range);
    if (after != before && bar->isVisible())
        bar->repaint();
}

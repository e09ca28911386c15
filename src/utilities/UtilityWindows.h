// The windows of the Utilities menu built in this layer, registered by class
// name so that their menu items come alive.
#pragma once

class QProgressBar;

void RegisterUtilityWindows();

// Sets a run's progress bar and repaints it when the shown step changes (the
// run holds the window's thread, so no event loop paints it meanwhile).
void StepProgress(QProgressBar* bar, int value);

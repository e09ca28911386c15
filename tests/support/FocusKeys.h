// The widget that keys typed "as the keyboard does" go to.
#pragma once

#include "support/Waits.h"

class QWidget;

// The widget with the keyboard focus, waiting up to `ms` for one (a window
// coming back from under a closed box gets it back a moment later). Where
// none has it by then (a window that never became active, a focus lost),
// the running test function fails, saying so, and a hidden stand-in is
// returned: a key sent to no widget would abort the whole test program.
QWidget* FocusForKeys(int ms = kEventWaitMs);

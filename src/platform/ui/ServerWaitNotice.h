// While a statement waits for the database server past a few seconds, a
// notice over the window that waits says so, with the time waited, and
// offers Cancel (a click, or Escape anywhere), which leaves the wait; the
// windows repaint meanwhile. The rest of the user's typing and clicks is
// not taken until the answer comes, and the notice says so. A box that
// opens while the wait lasts (a queued call or a timer's) takes its own
// input: the notice stands aside from it, beside its whole frame (title bar
// included), and its Cancel stays within reach. The notice lies wholly on
// the screen, however far the window that waits was moved off it.
// The notice goes when the wait is over. Once a wait of the user's action
// was left or its connection lost, the action's later waits are left once
// they would be told, before their notice shows, until the program next
// waits for the user.
#pragma once

#include "platform/db/Server.h"

#include <QEvent>
#include <QString>

class QWidget;

namespace ui {

// Installs the notice as the process's server wait hook (db::setServerWaitHook)
// on the calling thread, the windows' own. The application object does.
void InstallServerWaitNotice();

// The notice's words for a wait in `state` of `waitedMs`; `reading`: the
// window that waits only reads, so leaving the wait changes nothing.
QString ServerWaitText(db::ServerWait state, qint64 waitedMs, bool reading = false);

// A window that only reads (a report, its preview): the notice of a wait
// over it, or over a window that belongs to it, speaks of reading, never
// of work not saved.
void MarkReadingWindow(QWidget* window);

// The program has waited for the user (a box he answered): what follows is
// his next action, whose waits are not cut short by a wait left before.
void UserWasAsked();

// True while a wait for the server is under way on the windows' thread (its
// events are handled inside it): what would open a box or use a connection
// waits until it is over.
bool ServerWaitUnderWay();

// Whether an event is what a user's hand sends a window: keys (and the
// shortcut they may fire), pointer presses, the wheel, touch, a tablet,
// a drag entering or moving and a drop, a context menu. What the program
// refuses while it waits is refused by these.
bool IsUserInput(QEvent::Type type);

}  // namespace ui

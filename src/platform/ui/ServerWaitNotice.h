// While a statement waits for the database server past a few seconds, a
// notice over the active window says so, with the time waited and the
// program's limit, and the windows repaint meanwhile (typing and clicks
// wait for the answer). It goes when the wait is over.
#pragma once

#include "platform/db/Server.h"

#include <QString>

namespace ui {

// Installs the notice as the process's server wait hook (db::setServerWaitHook)
// on the calling thread, the windows' own. The application object does.
void InstallServerWaitNotice();

// The notice's words for a wait in `state` of `waitedMs`.
QString ServerWaitText(db::ServerWait state, qint64 waitedMs);

}  // namespace ui

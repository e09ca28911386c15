// After a save whose commit was sent and whose answer never came: asks the
// database server, from a thread of its own, until it tells whether the
// transaction was kept, and then says so on the windows' thread.
#pragma once

#include "platform/db/Database.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ui {

// Asks `check` now and every few seconds until the server answers; then
// calls `told(kept)` on the windows' thread, as a queued call of `context`
// (nothing when `context` went first). The asking ends with `context`.
void WatchCommit(std::shared_ptr<const db::CommitCheck> check, QObject* context, std::function<void(bool kept)> told);

// The words of a save whose outcome the program finds out (WatchCommit):
// said when the wait ended, before the answer.
QString CommitAskedText();

}  // namespace ui

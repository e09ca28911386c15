// After a save whose commit was sent and whose answer never came: asks the
// database server, from a thread of its own, until it tells whether the
// transaction was kept, and then says so on the windows' thread.
#pragma once

#include "platform/db/Database.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ui {

// Asks `check` now and every few seconds until the server answers or the
// limit (CommitAskLimitMs) has passed; then calls `told` on the windows'
// thread, as a queued call of `context` (nothing when `context` went
// first): Kept, NotKept, or NotKnownYet when the limit passed without an
// answer. The asking ends with `context`.
void WatchCommit(std::shared_ptr<const db::CommitCheck> check, QObject* context,
                 std::function<void(db::CommitCheck::Outcome)> told);

// How long the program asks before it stops and says how to see for
// oneself: ten minutes. A test may set it shorter.
int CommitAskLimitMs();
void SetCommitAskLimitMs(int ms);
// The limit in words: "10 minutes".
QString CommitAskLimitText();

// The words of a save whose outcome the program finds out (WatchCommit):
// said when the wait ended, before the answer.
QString CommitAskedText();

// Tells the outcome of every save whose commit went unanswered on this
// thread and that no window took as its own (db::takeUnansweredCommits), in
// words once the server answers. Called when such a save's words are shown
// (ui::MsgBox does it for any message that carries them).
void TellUnansweredCommits();

// The words of that report: what became of a save that waited.
QString UnansweredCommitText(db::CommitCheck::Outcome outcome);

}  // namespace ui

// After a save whose commit was sent and whose answer never came: asks the
// database server, from a thread of its own, until it tells whether the
// transaction was kept, and then says so on the windows' thread.
#pragma once

#include "platform/db/Database.h"
#include "platform/ui/LateTelling.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ui {

// Asks `check` now and every few seconds until the server answers, and
// calls `told` on the windows' thread, as a queued call of `context`
// (nothing when `context` went first), never inside a wait for the server:
// Kept or NotKept when the server tells, which ends the asking. Past the
// limit (CommitAskLimitMs) a server that could not be asked and never said
// that it still holds the transaction is told once as NotKnownYet, and the
// asking goes on in the background until Kept or NotKept. One that said at
// any time that it holds the transaction (StillHeld) is told so once, when
// the limit passes, and the asking goes on until Kept or NotKept, whatever
// the questions meet meanwhile. So `told` may come twice: NotKnownYet or
// StillHeld, then the answer. Past the limit, after StillHeld, `meanwhile`
// (when given) hears each change of what the questions meet: StillHeld, or
// NotKnownYet (the server could not be asked just now). The asking ends
// with `context`. A null check is told nothing.
void WatchCommit(std::shared_ptr<const db::CommitCheck> check, QObject* context,
                 std::function<void(db::CommitCheck::Outcome)> told,
                 std::function<void(db::CommitCheck::Outcome)> meanwhile = {});

// Asks `check` once now, on a thread of its own, while the calling thread
// (the windows') waits as for any of the server's work (db::awaitServerWork:
// told past a few seconds, and left by the user): the question's answer, or
// NotKnownYet when the user left the wait or there is no check. Nothing
// opens a window meanwhile.
db::CommitCheck::Outcome AskCommitNow(const std::shared_ptr<const db::CommitCheck>& check);

// Runs `act` now, or once no wait for the server nor write transaction is
// under way on the windows' thread (what it shows is not opened inside
// them); nothing when `context` goes first.
void WhenNoServerWait(QObject* context, std::function<void()> act);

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
// words once the server answers, to the session that saved (TellLate) (a save that nothing can ask about: at once,
// with the words to look for it). Called when such a save's words are shown
// (ui::MsgBox does it for any message that carries them).
void TellUnansweredCommits();

// The words of that report: what became of a save that waited (StillHeld:
// the server still holds it, and the program goes on asking).
QString UnansweredCommitText(db::CommitCheck::Outcome outcome);
// The same for a save that nothing can ask about.
QString UnaskableCommitText();
// What the end of the session that made such a save (still asked about)
// leaves untold of it, in the words of that end's question.
QString UnansweredUntoldText(SessionEnd end);

}  // namespace ui

// Answers that come late: a save (or a run's write) whose commit went
// unanswered is asked about in the background (WatchCommit), and what the
// server answers is told later. Every such telling goes through TellLate,
// which ties it to the session it began in (who is logged in, in which
// company and year, as the shell names it): its answer is told to that
// session only. One that comes while another session is in force waits
// until that session is in force again; the end of a session (Log Out, a
// company chosen, another user's login, the program's end) says in its
// question what it leaves untold (UntoldLateWords) and ends those tellings
// (EndLateTellings), so nothing of theirs reaches a later session.
#pragma once

#include "platform/db/Database.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ui {

// What ends the telling of late answers: the program's end, the user's
// Log Out (or another user's login over the session), a company chosen.
enum class SessionEnd { Program, LogOut, CompanyChoice };

// The words of an end: what has happened once it is done ("you have logged
// out") and when to look for oneself afterwards ("when you log in again").
QString SessionEndDone(SessionEnd end);
QString SessionEndLookWhen(SessionEnd end);

// The session in force, as the shell names it; the same name is the same
// session. Empty (one session throughout) until the shell gives the source.
void SetSessionSource(std::function<QString()> current);
QString CurrentSession();

struct LateTelling {
    // The answer as WatchCommit tells it (Kept or NotKept; at the limit
    // StillHeld or NotKnownYet), told to the telling's session.
    std::function<void(db::CommitCheck::Outcome)> told;
    // WatchCommit's `meanwhile` (past the limit, after StillHeld).
    std::function<void(db::CommitCheck::Outcome)> meanwhile;
    // What the end of its session leaves of it untold, in words that end's
    // question says; empty when there is nothing to say.
    std::function<QString(SessionEnd)> untold;
    // Whether its answer has a place of its own on the screen now (its
    // window is open and tells it there): then it is told whatever session
    // is in force, and a session's end neither names nor ends it.
    std::function<bool()> inPlace;
    // Its telling ended with its session (after the end's words).
    std::function<void()> ended;
};

// Asks `check` as WatchCommit does for the session in force now, and tells
// the answers through `telling` to that session only. The asking ends with
// `context`, with the answer, or with the end of the session.
void TellLate(std::shared_ptr<const db::CommitCheck> check, QObject* context, LateTelling telling);

// What `end` leaves untold of the late tellings of every session but
// `continuing` (none: of every session), their words joined; empty when
// nothing is left untold.
QString UntoldLateWords(SessionEnd end, const std::optional<QString>& continuing = std::nullopt);
// Those tellings end: they are asked about no more, and nothing of theirs
// is told after.
void EndLateTellings(const std::optional<QString>& continuing = std::nullopt);
// Tells, once the events in hand are done, the answers that came while
// another session was in force and whose session is in force again.
void TellDueLateAnswers();

}  // namespace ui

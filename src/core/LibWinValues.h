// Window helpers for documents on view (LibWin.cpp).
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Empties the values of a window's boxes, pickers, lists and check boxes
// (as ClearLockControls, without locking them): a document shown after
// another keeps nothing of it in a box that it does not fill.
void ClearValues(QWidget* window);
// A save's words in the main window's status bar (the panel of their own,
// after the company, year, user and key panels), for a window inside the
// main window, or given the main window itself; nothing for a window shown
// on its own.
void ShowStatus(QWidget* window, const QString& text);
// The main window that holds `window` (null for a window on its own): where
// the status words of its saves go, after the window too.
QWidget* StatusWindowOf(QWidget* window);
// True while the program's main window that holds `window` closes every
// window to end the program.
bool ProgramClosing(const QWidget* window);
// The saves whose answer the program still asks about, their windows
// closed, as the windows that save keep them (SaveFate.h, which sets the
// hooks below). The program's Exit ends the asking, and so does the end of
// the user's session: Log Out, or the choice of a company (which asks for a
// new login).
enum class SessionEnd { Program, LogOut, CompanyChoice };
struct UntoldSaveHooks {
    std::function<QString(SessionEnd)> words;   // what that end leaves untold (empty: nothing)
    std::function<void()> forget;               // the asking of those saves ended, nothing told
};
void SetUntoldSaveHooks(UntoldSaveHooks hooks);
// What `end` leaves untold, in words said by its question; empty when
// nothing is asked about.
QString UntoldSavesWords(SessionEnd end);
// At the end of a session: the saves named by those words are asked about
// no more, and no late answer of theirs is told to whoever logs in next.
void ForgetUntoldSaves();

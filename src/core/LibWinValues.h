// Window helpers for documents on view (LibWin.cpp).
#pragma once

#include <QString>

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

// Window helpers for documents on view (LibWin.cpp).
#pragma once

class QString;
class QWidget;

// Empties the values of a window's boxes, pickers, lists and check boxes
// (as ClearLockControls, without locking them): a document shown after
// another keeps nothing of it in a box that it does not fill.
void ClearValues(QWidget* window);
// A text in the main window's status bar (its first panel), for a window
// inside the main window; nothing for a window shown on its own.
void ShowStatus(QWidget* window, const QString& text);

// Windows that fit the screen they are shown on.
//
// Once installed (installKeyPreview and the main window do it), every window
// follows these rules without code of its own:
//   - a window of its own (a dialog) opens inside the screen's free area,
//     made smaller where it is larger (as far as its layout allows);
//   - a child window of the main window opens inside the main window's
//     visible area (its workspace), made smaller where it is larger; a child
//     window whose content is laid out by hand and does not fit then scrolls;
//   - a child window holding a grid grows and shrinks with the workspace
//     (never below the size it opened with), and in a window laid out by hand
//     its largest grid takes the room: the controls below it move down, those
//     to its right move right.
#pragma once

#include <QSize>

class QWidget;

namespace ui {

void installWindowFit();

// Keeps a strip of `height` pixels at the foot of a window free of its
// controls (a line that says something of the whole window): a window laid
// out by hand gives it from its grid, a laid-out one from its layout. 0 gives
// the strip back.
void reserveFoot(QWidget* window, int height);

// The size a child window (its frame) opened with: the least it is made
// to grow or shrink to with the workspace; invalid before it opened.
QSize openedSize(const QWidget* subWindow);

// Fits a shown window now (the rules above run after the window's own show
// handling; tests and windows that move themselves later may call this).
void fitWindow(QWidget* window);

}  // namespace ui

// The ways out of a window, and a window's own accelerators.
//
// setCloseButton names the window's Close button: every way out of the window
// goes through it, so the window asks what its Close asks. Escape (when
// neither the window's preview nor the control took it) presses the button,
// and so does closing the window's frame (the title bar's close box, the
// frame's menu, the main window closing its child windows) or the window
// system closing a window of its own. The close() that Close makes after Yes
// is not asked again.
//
// A window's own accelerators (Alt with an underlined letter of a button or a
// label) act before those of the main window's menu: the focused control's
// child window is searched first. Both come with the focus watcher
// (Controls.h); nothing needs installing.
#pragma once

class QAbstractButton;
class QWidget;

namespace ui {

struct MsgRequest;

void setCloseButton(QWidget* window, QAbstractButton* button);
QAbstractButton* closeButton(const QWidget* window);

// Shows the program's message box for a request modally and returns the
// answer (what MsgBox does when no handler is installed).
int showMessageBox(const MsgRequest& r);

}  // namespace ui

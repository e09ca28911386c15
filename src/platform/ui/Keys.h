// Key codes as the windows' handlers use them, and deferred key strokes.
//
// Key-down handlers get Windows virtual key codes (Delete 46, F4 115);
// key-press handlers get character codes (Enter 13, Backspace 8, "'" 39).
#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;
class QWidget;

namespace ui {

enum KeyCode : int {
    vbKeyBack = 8,
    vbKeyTab = 9,
    vbKeyReturn = 13,
    vbKeyShift = 16,
    vbKeyControl = 17,
    vbKeyMenu = 18,
    vbKeyEscape = 27,
    vbKeySpace = 32,
    vbKeyPageUp = 33,
    vbKeyPageDown = 34,
    vbKeyEnd = 35,
    vbKeyHome = 36,
    vbKeyLeft = 37,
    vbKeyUp = 38,
    vbKeyRight = 39,
    vbKeyDown = 40,
    vbKeyInsert = 45,
    vbKeyDelete = 46,
    vbKeyF1 = 112,
    vbKeyF2 = 113,
    vbKeyF3 = 114,
    vbKeyF4 = 115,
    vbKeyF5 = 116,
};

// Shift state bits of a key-down handler.
enum ShiftState : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };

// The virtual key code of a key event (0 when it has none).
int vbKeyCode(const QKeyEvent* e);
int vbShift(const QKeyEvent* e);
// The character code of a key event: 0 when the key types no character
// (arrows, Delete, F-keys), else the code of its first character.
int keyAscii(const QKeyEvent* e);
// Whether a character code types text: not a control character (below 32,
// or 127). Ctrl with a letter gives one (Ctrl+A 1, Ctrl+V 22), which no
// cell or box takes as text; Backspace, Enter and Escape are keys to act on.
bool typesText(int keyAscii);

// The Qt key of a virtual key code (0 when unknown).
int qtKeyOf(int vbKeyCode);

// Queues one key stroke (press and release) behind the current event; it goes
// to whichever widget has the focus when it is delivered. This is how the
// handlers move the cursor "after the current handler": Tab, Right, Home,
// Down, F4. When no widget has the focus (the window is not active), it goes
// to the fallback window's focus widget, or to the fallback itself.
void postKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* fallback = nullptr);

// Sends a key stroke to a widget now (press and release).
void sendKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier,
             const QString& text = QString());

}  // namespace ui

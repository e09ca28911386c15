// Behaviour shared by every control of every window: the Tag text, focus
// events, check-on-leave, Enter-as-Tab and the apostrophe filter.
//
// One focus watcher for the whole program follows QApplication's focus
// changes. When the focus leaves a control for another control of the same
// form, and the new control causes checks, the left control's validate
// signal runs; setting its cancel flag puts the focus back and the move never
// happens (a button that was clicked to take the focus is not clicked). A
// move to a control that does not cause checks (Cancel, Close, in-cell
// editors) leaves the check pending: it runs when the focus next reaches a
// control that causes checks, unless that is the pending control itself.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ui {

// ---- Tag ---------------------------------------------------------------

// The free text every control carries ("NOENTER", "val", an id).
QString Tag(const QObject* w);
void setTag(QObject* w, const QString& tag);
inline const char* kNoEnter = "NOENTER";

// ---- focus events and the check --------------------------------------

// Focus and key events of one control, created on first use as a child of
// the control. gotFocus and lostFocus follow the checked moves only: a move
// that a check refused fires neither. The order of a key is the window's
// keyDown, the control's keyDown, the window's keyPress, the control's
// keyPress, then the control itself.
class ControlEvents : public QObject {
    Q_OBJECT
public:
    explicit ControlEvents(QWidget* control);
    QWidget* control() const { return static_cast<QWidget*>(parent()); }
    bool hasValidate() const { return isSignalConnected(QMetaMethod::fromSignal(&ControlEvents::validate)); }

signals:
    void gotFocus();
    void lostFocus();
    // The focus is about to leave the control; set cancel to keep it here.
    void validate(bool& cancel);
    // The control's own keys, after the window's key preview (Keys.h codes);
    // setting the code to 0 swallows the key, another character replaces it.
    void keyDown(int& keyCode, int shift);
    void keyPress(int& keyAscii);
};

ControlEvents* events(QWidget* control);

// Whether moving the focus onto the control runs the check of the control
// left (true by default; false for Cancel, Close and in-cell editors).
bool causesValidation(const QWidget* w);
void setCausesValidation(QWidget* w, bool causes);

// Runs the pending check now, as a move onto `target` would (used before a
// keyboard shortcut acts). True when the move may go on.
bool checkBeforeMove(QWidget* target);

// Gives the control the focus as a window that has emptied itself for the
// next entry does: the check of the control left, or of one still pending,
// does not run, as what it would check is gone.
void focusWithoutCheck(QWidget* control);

// The control a widget belongs to: the combo box of its line edit, the date
// picker of its editor, the grid of its viewport.
QWidget* controlOf(QWidget* w);

// ---- key preview and Enter-as-Tab -------------------------------------

// The key preview of a window: sees every key of its controls before the
// control does. Key codes are the Windows virtual key codes (Keys.h), key
// characters their character codes (Enter 13, Backspace 8). Setting the code
// to 0 swallows the key. After keyPress, Enter moves on to the next control
// (a Tab queued behind the current event), unless the control's tag is
// "NOENTER"; the control still receives its Enter. Enter on a push button
// clicks it and does not move on. In a form with a default button (set by
// QPushButton::setDefault) Enter presses that button instead, and neither the
// previews nor the control see it.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    explicit KeyPreview(QWidget* window);
    QWidget* window() const { return static_cast<QWidget*>(parent()); }
    bool enterAsTab() const { return m_enterAsTab; }
    void setEnterAsTab(bool on) { m_enterAsTab = on; }

signals:
    void keyDown(QWidget* active, int& keyCode, int shift);
    void keyPress(QWidget* active, int& keyAscii);

private:
    bool m_enterAsTab = true;
};

// Installs (once) the key preview and marks the window as a form: checks run
// only between controls of one form. Returns the window's preview.
KeyPreview* installKeyPreview(QWidget* window, bool enterAsTab = true);
KeyPreview* keyPreview(QWidget* window);

// Queues a Tab behind the current event, as if the operator pressed it once
// the current handler has returned (EnterTabKeyPress / EnterTabKeyDown).
void sendTab(QWidget* from = nullptr);

// ---- apostrophe filter -------------------------------------------------

// Drops an apostrophe typed into the box (a text box, an editable combo box
// or a grid). Safety never rests on this: values reach SQL as parameters.
void setDiscardApostrophe(QWidget* box, bool on = true);

// ---- control kinds (for the window-wide helpers) ------------------------

// A line (a horizontal or vertical QFrame) or a shape (tagged by
// setShape): neither is enabled or cleared by the window-wide helpers.
bool isLineOrShape(const QWidget* w);
void setShape(QWidget* w);
// A container: a group box, tab widget, stacked widget, splitter or plain
// QWidget/QFrame holding other controls.
bool isContainer(const QWidget* w);
// The controls of a window in their creation order, descending into frames,
// group boxes, tab pages and plain containers but not into the parts of a
// compound control (the line edit of a combo box, the viewport of a grid).
QList<QWidget*> windowControls(QWidget* window);

}  // namespace ui

// A modal dialog that stands with nobody answering it fails the running test
// function and is closed, so a test program never hangs on one.
//
// Every test program starts the guard with its application (no call needed).
// It looks at the active modal widget a few times a second. For a dialog in
// its own loop (exec) time counts only while that loop waits idle under it: a
// test that drives the dialog from a timer (its own waits, key and mouse
// events) is answering, and a progress dialog shown while work runs is not
// waiting for anyone. A window shown modal without a loop of its own (show(),
// open()) counts while the test processes events around it (qWait, QTRY_*),
// less key and mouse events; a progress dialog so shown never counts. Only
// keys and clicks that reach the dialog (it or a widget within it) answer it.
// A modal window shown during a test function that still stands when the
// function returns fails that function.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace testguard {

// How long a dialog may wait for an answer: 10 s, or QV_TEST_DIALOG_TIMEOUT
// (milliseconds) when set.
int dialogTimeout();
void setDialogTimeout(int ms);

// What a standing dialog reports. The default fails the running test function
// with the text (or, outside one, prints it and ends the program with a
// failure). Returns the hook it replaces.
using FailureHook = std::function<void(const QString& text)>;
FailureHook setFailureHook(FailureHook hook);

// The dialog's kind, title and texts, as the failure gives them.
QString describeDialog(QWidget* dialog);

}  // namespace testguard

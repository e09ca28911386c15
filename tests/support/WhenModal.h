// Answering a modal dialog that a button opens while the button's handler
// waits for it (a password prompt, a search list, a group dialog).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QDialog;

// The running test function and data row, as one text ("" outside one). A
// timer or a callback armed in a test function that can outlive it checks
// this before it acts, so that it never acts in a later function.
QByteArray RunningTest();

// Acts on the next modal dialog with this object name shown in the running
// test function. The action must close it: a dialog still open after it fails
// the test (and is then rejected, so the test does not hang on it).
//
// An answer belongs to the test function (and data row) that armed it: when
// its dialog never came, that function fails at its end ("Not all expected
// messages were received", naming the dialog), and the answer is dropped, so
// it never answers a dialog of a later function.
void WhenModal(const QString& className, std::function<void(QDialog*)> act);

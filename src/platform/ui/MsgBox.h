// The one way to show a message box or ask a question.
//
// The program shows a QMessageBox; tests replace the handler to queue answers
// and read back every message with its title, icon and buttons.
#pragma once

#include <memory>

class QMessageBox;

#include <QString>
#include <functional>

namespace ui {

// Button sets, icons and default buttons, combined with "|" as the windows do.
enum MsgStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

// Answers.
enum MsgResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct MsgRequest {
    QString text;
    int style = 0;
    QString title;
    // Shown only when the user asks for it (the box's "Show Details..."):
    // empty for most boxes.
    QString details;
    int buttons() const { return style & 0x0f; }
    int icon() const { return style & 0x70; }
    int defaultButton() const { return (style & 0x300) >> 8; }  // 0 first, 1 second, 2 third
    bool isQuestion() const { return buttons() != vbOKOnly; }
};

using MsgBoxHandler = std::function<int(const MsgRequest&)>;

int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());
// The same with a details text that the box keeps folded under its message.
int MsgBox(const QString& text, int style, const QString& title, const QString& details);

// Installs a handler and returns the previous one (an empty function restores the real box).
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler h);
// The real box, whatever handler is installed: for a handler that keeps some
// requests and passes the others on.
int showMessageBox(const MsgRequest& r);

// The answer a box gives when nobody presses anything: its default button.
int defaultAnswer(const MsgRequest& r);

// The box the program shows for a request (unshown): icon, buttons, default
// button, the details folded away when there are any, and at least as wide as
// its title needs, so no title is cut off.
std::unique_ptr<QMessageBox> makeMessageBox(const MsgRequest& r);

}  // namespace ui

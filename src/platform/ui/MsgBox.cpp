#include "platform/ui/MsgBox.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/ServerWaitNotice.h"
#include "platform/ui/WindowWays.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

// Room of a title bar besides its text: the window's icon and its buttons.
constexpr int kTitleBarExtra = 140;

MsgBoxHandler& handler()
{
    static MsgBoxHandler h;
    return h;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

QList<ButtonSpec> buttonsOf(int set)
{
    switch (set) {
    case vbOKCancel:
        return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
    case vbAbortRetryIgnore:
        return {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
    case vbYesNoCancel:
        return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
    case vbYesNo:
        return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
    case vbRetryCancel:
        return {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
    default:
        return {{QMessageBox::Ok, vbOK}};
    }
}

}  // namespace

int showMessageBox(const MsgRequest& r)
{
    const auto box = makeMessageBox(r);
    const auto choices = buttonsOf(r.buttons());
    const int def = qBound(0, r.defaultButton(), int(choices.size()) - 1);
    box->exec();
    const auto clicked = box->standardButton(box->clickedButton());
    for (const auto& s : choices)
        if (s.button == clicked)
            return s.result;
    // Closed by Escape or the title bar: Cancel where there is one, else the default.
    for (const auto& s : choices)
        if (s.result == vbCancel)
            return vbCancel;
    return choices.at(def).result;
}

std::unique_ptr<QMessageBox> makeMessageBox(const MsgRequest& r)
{
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    // The texts break their lines as the message boxes they were written for
    // did: a carriage return alone, or with its line feed, is one line break.
    box->setText(QString(r.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    const QString title = r.title.isEmpty() ? QApplication::applicationName() : r.title;
    box->setWindowTitle(title);
    switch (r.icon()) {
    case vbCritical:
        box->setIcon(QMessageBox::Critical);
        break;
    case vbQuestion:
        box->setIcon(QMessageBox::Question);
        break;
    case vbExclamation:
        box->setIcon(QMessageBox::Warning);
        break;
    case vbInformation:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    const auto choices = buttonsOf(r.buttons());
    for (const auto& s : choices)
        box->addButton(s.button);
    if (!r.details.isEmpty())
        box->setDetailedText(r.details);
    box->setDefaultButton(choices.at(qBound(0, r.defaultButton(), int(choices.size()) - 1)).button);
    // A message box sizes itself by its text, and the window manager cuts a
    // longer title ("Valid... sage"). A spacer as wide as the title and the
    // title bar's buttons keeps it whole (QMessageBox ignores a minimum width).
    QFont titleFont = box->font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarExtra;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return box;
}

int defaultAnswer(const MsgRequest& r)
{
    const auto choices = buttonsOf(r.buttons());
    return choices.at(qBound(0, r.defaultButton(), int(choices.size()) - 1)).result;
}

int MsgBox(const QString& text, int style, const QString& title)
{
    return MsgBox(text, style, title, QString());
}

int MsgBox(const QString& text, int style, const QString& title, const QString& details)
{
    MsgRequest r{text, style, title, details};
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) && !handler()) {
        // No windows (the installation tool): say it on the terminal.
        if (r.details.isEmpty())
            qWarning("%s: %s", qUtf8Printable(r.title), qUtf8Printable(r.text));
        else
            qWarning("%s: %s (%s)", qUtf8Printable(r.title), qUtf8Printable(r.text), qUtf8Printable(r.details));
        return defaultAnswer(r);
    }
    const int answer = handler() ? handler()(r) : showMessageBox(r);
    // Answered: whatever the answer starts is the user's next action.
    UserWasAsked();
    // A save whose outcome is not known yet: the user is told it once the
    // server answers, whichever window reported it.
    if (db::isCommitNotKnownMessage(r.text))
        TellUnansweredCommits();
    return answer;
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler h)
{
    MsgBoxHandler old = std::move(handler());
    handler() = std::move(h);
    return old;
}

}  // namespace ui

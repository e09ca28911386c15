#include "platform/ui/ServerWaitNotice.h"

#include "platform/db/Runs.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace ui {

namespace {

QPointer<QLabel>& notice()
{
    static QPointer<QLabel> label;
    return label;
}

void show(db::ServerWait state, qint64 waitedMs)
{
    QPointer<QLabel>& label = notice();
    if (state == db::ServerWait::Over) {
        if (label)
            label->hide();
        return;
    }
    if (!label) {
        label = new QLabel;
        label->setObjectName(QStringLiteral("ServerWaitNotice"));
        label->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(2);
        label->setMargin(14);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
    }
    label->setText(ServerWaitText(state, waitedMs));
    label->adjustSize();
    // Over the window that waits, or in the middle of the screen.
    const QWidget* over = QApplication::activeWindow();
    const QRect area = over ? over->frameGeometry()
                            : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
    label->move(area.center() - label->rect().center());
    if (!label->isVisible()) {
        label->show();
        label->raise();
    }
    label->repaint();
    // The windows repaint; what the user types or clicks waits for the answer.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace

QString ServerWaitText(db::ServerWait state, qint64 waitedMs)
{
    const qint64 seconds = waitedMs / 1000;
    if (state == db::ServerWait::Working)
        return QStringLiteral("The database server is still working on this (%1 s) ...").arg(seconds);
    return QStringLiteral("Waiting for the database server, which does not answer (%1 s) ...\n"
                          "The program stops waiting after %2 s without an answer.")
        .arg(seconds)
        .arg(db::waits::kServerAnswerMs / 1000);
}

void InstallServerWaitNotice() { db::setServerWaitHook(show); }

}  // namespace ui

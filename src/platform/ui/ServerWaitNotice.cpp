#include "platform/ui/ServerWaitNotice.h"

#include "platform/db/Runs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace ui {

namespace {

// The notice: the words of the wait and its Cancel. It never takes the
// focus, so no control of the window that waits sees its focus go.
class Notice : public QFrame {
public:
    Notice()
    {
        setObjectName(QStringLiteral("ServerWaitNotice"));
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(2);
        setAutoFillBackground(true);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(14, 14, 14, 14);
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("ServerWaitText"));
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("ServerWaitCancel"));
        cancel->setFocusPolicy(Qt::NoFocus);
        box->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    QLabel* text;
    QPushButton* cancel;
};

// While the notice stands, the windows handle their events but the user's
// input reaches only the notice: a click on its Cancel, or Escape anywhere,
// leaves the wait; every other key, click or close of a window waits for the
// answer, so that nothing typed is lost and no action starts inside the wait.
class InputGuard : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* e) override;
};

struct WaitState {
    QPointer<Notice> notice;
    InputGuard guard;
    bool guarding = false;
    bool leave = false;        // the user asked to leave the wait under way
    bool actionLeft = false;   // a wait of the user's action ended without its answer
    bool waiting = false;
    bool shown = false;        // the wait under way was shown, or left

};

WaitState& state()
{
    static WaitState* s = new WaitState;   // never destroyed: a wait may come while the process ends
    return *s;
}

bool insideNotice(QObject* target)
{
    Notice* notice = state().notice;
    if (!notice)
        return false;
    if (auto* w = qobject_cast<QWidget*>(target))
        return w == notice || notice->isAncestorOf(w);
    if (auto* window = qobject_cast<QWindow*>(target))
        return window == notice->windowHandle();
    return false;
}

bool InputGuard::eventFilter(QObject* target, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Taken here, so that no shortcut of a window fires; the key comes next.
        e->accept();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
            state().leave = true;
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return !insideNotice(target);
    case QEvent::Close:
        // A window closed by the user while its work waits.
        return e->spontaneous() && !insideNotice(target);
    default:
        return false;
    }
}

void guardInput(bool on)
{
    WaitState& s = state();
    if (on == s.guarding)
        return;
    s.guarding = on;
    if (on)
        qApp->installEventFilter(&s.guard);
    else
        qApp->removeEventFilter(&s.guard);
}

void showNotice(db::ServerWait wait, qint64 waitedMs)
{
    WaitState& s = state();
    if (!s.notice) {
        s.notice = new Notice;
        QObject::connect(s.notice->cancel, &QPushButton::clicked, [] { state().leave = true; });
    }
    Notice* notice = s.notice;
    notice->text->setText(ServerWaitText(wait, waitedMs));
    notice->adjustSize();
    if (!notice->isVisible()) {
        // Over the window that waits, or in the middle of the screen.
        const QWidget* over = QApplication::activeWindow();
        const QRect area = over ? over->frameGeometry()
                                : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
        notice->move(area.center() - notice->rect().center());
        notice->show();
        notice->raise();
    }
    notice->repaint();
}

bool hook(db::ServerWait wait, qint64 waitedMs)
{
    WaitState& s = state();
    switch (wait) {
    case db::ServerWait::Quiet:
        // Not long enough to show: the action's own steps after a left wait
        // (a new session, the window's clean-up) take their time.
        s.waiting = true;
        return false;
    case db::ServerWait::Over:
    case db::ServerWait::Ended:
        if (s.notice)
            s.notice->hide();
        guardInput(false);
        // A wait the user saw end without its answer (left, or its
        // connection shown dead) ends his action.
        if (wait == db::ServerWait::Ended && s.shown)
            s.actionLeft = true;
        s.leave = s.waiting = s.shown = false;
        return false;
    default:
        break;
    }
    s.waiting = s.shown = true;
    if (s.actionLeft)
        return true;   // left at once, before its notice shows
    showNotice(wait, waitedMs);
    guardInput(true);
    // The windows repaint and the notice takes its Cancel; the rest of the
    // user's input waits for the answer (InputGuard).
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
    return std::exchange(s.leave, false);
}

}  // namespace

QString ServerWaitText(db::ServerWait state, qint64 waitedMs)
{
    const qint64 seconds = waitedMs / 1000;
    switch (state) {
    case db::ServerWait::Working:
        return QStringLiteral("The database server is still working on this (%1 s) ...\n"
                              "Cancel stops it; nothing of this work is saved then.")
            .arg(seconds);
    case db::ServerWait::Busy:
        return QStringLiteral("Waiting for the database server (%1 s) ...\n"
                              "Cancel stops waiting; nothing of this work is saved then.")
            .arg(seconds);
    case db::ServerWait::Confirming:
        return QStringLiteral("Waiting for the database server to confirm the save (%1 s) ...\n"
                              "Cancel stops waiting; whether it was saved can be seen once the server answers again.")
            .arg(seconds);
    default:
        return QStringLiteral("Waiting for the database server, which does not answer (%1 s) ...\n"
                              "Cancel stops waiting; nothing of this work is saved then.\n"
                              "The program stops by itself only if its connection shows no sign of the server for %2 s.")
            .arg(seconds)
            .arg(db::waits::kConnectionDeadMs / 1000);
    }
}

void InstallServerWaitNotice()
{
    db::setServerWaitHook(hook);
    // An action of the user ends when the program next waits for him: a
    // wait that it left no longer cuts the next action's waits short.
    static QPointer<QAbstractEventDispatcher> watched;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(); d && d != watched) {
        watched = d;
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] {
            if (!state().waiting)
                state().actionLeft = false;
        });
    }
}

}  // namespace ui

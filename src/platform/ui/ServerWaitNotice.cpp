#include "platform/ui/ServerWaitNotice.h"

#include "platform/db/Runs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <vector>

namespace ui {

namespace {

// The notice: the words of the wait and its Cancel. It never takes the
// focus, so no control of the window that waits sees its focus go. Its size
// fits the longest words from the start, so Cancel never moves under a
// pointer aimed at it when the words change.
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
        QSize words;
        for (db::ServerWait w : {db::ServerWait::Waiting, db::ServerWait::Working, db::ServerWait::Confirming, db::ServerWait::Busy}) {
            text->setText(ServerWaitText(w, 99999 * 1000));
            words = words.expandedTo(text->sizeHint());
        }
        text->setFixedSize(words);
        adjustSize();
        setFixedSize(size());
    }
    QLabel* text;
    QPushButton* cancel;
};

// While the notice stands, the windows handle their events but the user's
// input reaches only the notice: a click on its Cancel, or Escape anywhere,
// leaves the wait; every other key, text of an input method, click or close
// of a window is not taken, so that no action starts inside the wait. A
// modal box that opens inside the wait (from a timer or a queued call) runs
// its own loop there: its input goes through, or nobody could answer it.
class InputGuard : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* e) override;
};

// One wait for the server. A wait can begin inside another's events (a
// timer's work): each has its own way out, and the notice and the guard stay
// until the outermost one ends.
struct Wait {
    bool leave = false;   // the user asked to leave it
    bool shown = false;   // told past its first slice, or left
};

struct WaitState {
    QPointer<Notice> notice;
    InputGuard guard;
    bool guarding = false;
    std::vector<Wait> waits;          // those under way, the outermost first
    int inEvents = 0;                 // the hook's own event processing under way
    bool actionLeft = false;          // a wait of the user's action ended without its answer
    QPointer<QWidget> modalAtStart;   // the modal window that the outermost wait began in
    QPoint firstPlace;                // where the notice first stood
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

// The top-level widget that an event's target belongs to.
QWidget* topOf(QObject* target)
{
    if (auto* w = qobject_cast<QWidget*>(target))
        return w->window();
    if (auto* window = qobject_cast<QWindow*>(target)) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                return w;
    }
    return nullptr;
}

// The modal box opened inside the wait that `top` is (or whose list or menu
// it is), or null.
QWidget* boxOfWait(QWidget* top)
{
    while (top && top->windowType() == Qt::Popup && top->parentWidget())
        top = top->parentWidget()->window();
    if (!top || top == state().modalAtStart || top == state().notice || !top->isVisible())
        return nullptr;
    return top->isModal() ? top : nullptr;
}

// The window that the user sees waiting: the modal window, the note or
// report window inside the main window, or the active window.
QWidget* waitingWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w))
            return w;
    return QApplication::activeWindow();
}

QRect globalRect(const QWidget* w)
{
    return w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The notice takes its input while `modal` stands: a window that a modal
// window does not own is shut off from input.
void belongTo(QWidget* modal)
{
    Notice* notice = state().notice;
    if (notice && notice->windowHandle())
        notice->windowHandle()->setTransientParent(modal ? modal->windowHandle() : nullptr);
}

// A box opened inside the wait is not hidden under the notice: the notice
// moves above it (or below, at the top of the screen) while it stands.
void standAside(QWidget* box)
{
    Notice* notice = state().notice;
    if (!notice || !notice->isVisible() || !box->isVisible())
        return;
    belongTo(box);
    const QRect b = box->frameGeometry();
    QRect n(state().firstPlace, notice->size());
    if (!n.intersects(b))
        return;
    const QScreen* screen = box->screen();
    const int top = screen ? screen->availableGeometry().top() : 0;
    n.moveCenter(QPoint(b.center().x(), 0));
    n.moveTop(b.top() - n.height() - 8 >= top ? b.top() - n.height() - 8 : b.bottom() + 8);
    notice->move(n.topLeft());
}

// Back where it first stood once the boxes of the wait are gone.
void standBack()
{
    WaitState& s = state();
    if (!s.notice || !s.notice->isVisible())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    if (QWidget* box = boxOfWait(modal)) {
        standAside(box);
        return;
    }
    belongTo(modal);
    s.notice->move(s.firstPlace);
}

bool InputGuard::eventFilter(QObject* target, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        // A box of the wait comes or goes: the notice steps aside or back
        // once the box has its place.
        if (auto* w = qobject_cast<QWidget*>(target); w && w->isWindow() && w->isModal() && w != state().modalAtStart) {
            if (e->type() == QEvent::Show)
                QTimer::singleShot(0, w, [w] { standAside(w); });
            else if (Notice* notice = state().notice)
                QTimer::singleShot(0, notice, [] { standBack(); });
        }
        return false;
    default:
        break;
    }
    if (!e->spontaneous() && e->type() == QEvent::Close)
        return false;   // the program's own closes
    switch (e->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Close:
        break;
    default:
        return false;
    }
    if (insideNotice(target) || boxOfWait(topOf(target)))
        return false;
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Taken here, so that no shortcut of a window fires; the key comes next.
        e->accept();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && !state().waits.empty())
            state().waits.back().leave = true;
        return true;
    default:
        return true;
    }
}

void guardInput(bool on)
{
    WaitState& s = state();
    if (on == s.guarding)
        return;
    s.guarding = on;
    if (on) {
        s.modalAtStart = QApplication::activeModalWidget();
        qApp->installEventFilter(&s.guard);
    } else {
        qApp->removeEventFilter(&s.guard);
        s.modalAtStart = nullptr;
    }
}

void showNotice(db::ServerWait wait, qint64 waitedMs)
{
    WaitState& s = state();
    if (!s.notice) {
        s.notice = new Notice;
        QObject::connect(s.notice->cancel, &QPushButton::clicked, [] {
            if (!state().waits.empty())
                state().waits.back().leave = true;
        });
    }
    Notice* notice = s.notice;
    notice->text->setText(ServerWaitText(wait, waitedMs));
    if (!notice->isVisible()) {
        // Over the window that waits, or in the middle of the screen.
        const QWidget* over = waitingWindow();
        const QRect area = over ? globalRect(over)
                                : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect());
        QRect place(QPoint(), notice->size());
        place.moveCenter(area.center());
        s.firstPlace = place.topLeft();
        notice->move(s.firstPlace);
        notice->show();
        belongTo(QApplication::activeModalWidget());
        notice->raise();
    }
    notice->repaint();
}

bool hook(db::ServerWait wait, qint64 waitedMs)
{
    WaitState& s = state();
    // The wait that calls: the outermost one, or one begun inside the
    // events that an outer wait lets through.
    const size_t depth = size_t(s.inEvents);
    if (s.waits.size() < depth + 1)
        s.waits.resize(depth + 1);
    switch (wait) {
    case db::ServerWait::Quiet:
        // Not long enough to show: the action's own steps after a left wait
        // (a new session, the window's clean-up) take their time.
        return false;
    case db::ServerWait::Over:
    case db::ServerWait::Ended: {
        // A wait the user saw end without its answer (left, or its
        // connection shown dead) ends his action.
        const bool shown = s.waits[depth].shown;
        s.waits.resize(depth);
        if (depth > 0)
            return false;   // the outer wait goes on, with its notice
        if (s.notice)
            s.notice->hide();
        guardInput(false);
        if (wait == db::ServerWait::Ended && shown)
            s.actionLeft = true;
        return false;
    }
    default:
        break;
    }
    s.waits[depth].shown = true;
    if (s.actionLeft && depth == 0)
        return true;   // left at once, before its notice shows
    guardInput(true);
    showNotice(wait, waitedMs);
    // The windows repaint and the notice takes its Cancel; the rest of the
    // user's input is not taken (InputGuard).
    ++s.inEvents;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeSocketNotifiers);
    --s.inEvents;
    return s.waits.size() > depth && std::exchange(s.waits[depth].leave, false);
}

}  // namespace

QString ServerWaitText(db::ServerWait state, qint64 waitedMs)
{
    const qint64 seconds = waitedMs / 1000;
    // What the user types meanwhile is not taken: said in every state.
    const QString typing = QStringLiteral("\nPlease wait with typing until the server answers: keys pressed now are not taken.");
    switch (state) {
    case db::ServerWait::Working:
        return QStringLiteral("The database server is still working on this (%1 s) ...\n"
                              "Cancel stops it; nothing of this work is saved then.")
                   .arg(seconds)
               + typing;
    case db::ServerWait::Confirming:
        return QStringLiteral("Waiting for the database server to confirm the save (%1 s) ...\n"
                              "Cancel stops waiting; whether it was saved is then not known\n"
                              "until the server answers again.")
                   .arg(seconds)
               + typing;
    case db::ServerWait::Busy:
        return QStringLiteral("Waiting for the database server (%1 s) ...\n"
                              "Cancel stops waiting; nothing of this work is saved then.")
                   .arg(seconds)
               + typing;
    default:
        return QStringLiteral("Waiting for the database server, which does not answer (%1 s) ...\n"
                              "Cancel stops waiting; nothing of this work is saved then.\n"
                              "The program stops by itself only if its connection shows no sign of the server for %2 s.")
                   .arg(seconds)
                   .arg(db::waits::kConnectionDeadMs / 1000)
               + typing;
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
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] { UserWasAsked(); });
    }
}

void UserWasAsked()
{
    if (state().waits.empty())
        state().actionLeft = false;
}

bool ServerWaitUnderWay() { return !state().waits.empty(); }

}  // namespace ui

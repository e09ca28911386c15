#include "platform/ui/ServerWaitNotice.h"

#include "platform/db/Runs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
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
        for (bool reading : {false, true})
            for (db::ServerWait w : {db::ServerWait::Waiting, db::ServerWait::Working, db::ServerWait::Confirming, db::ServerWait::Busy}) {
                text->setText(ServerWaitText(w, 99999 * 1000, reading));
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
    bool placing = false;             // a new place is asked for, once the events in hand are done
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

const char* const kOnlyReads = "qvOnlyReads";

// Whether the window that waits only reads (MarkReadingWindow): the window,
// the one a child window frame holds, or one they belong to.
bool onlyReads(const QWidget* w)
{
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(w); sub && sub->widget() && sub->widget()->property(kOnlyReads).toBool())
        return true;
    for (; w; w = w->parentWidget())
        if (w->property(kOnlyReads).toBool())
            return true;
    return false;
}

QRect globalRect(const QWidget* w)
{
    return w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The area for windows (the screen less its panels) of the screen that
// holds the most of `r`, or the nearest screen when none holds any of it.
QRect screenAreaFor(const QRect& r)
{
    QScreen* best = nullptr;
    qint64 bestShare = -1, bestDistance = 0;
    const QPoint c = r.center();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const QRect common = g.intersected(r);
        const qint64 share = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const qint64 distance = qint64(qMax(0, qMax(g.left() - c.x(), c.x() - g.right()))) +
                                qMax(0, qMax(g.top() - c.y(), c.y() - g.bottom()));
        if (share > bestShare || (share == bestShare && distance < bestDistance)) {
            best = screen;
            bestShare = share;
            bestDistance = distance;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

// `r` moved the least way that puts it inside `area` (its top left corner,
// when it is the larger), along the directions given.
QRect inside(QRect r, const QRect& area, Qt::Orientations along = Qt::Horizontal | Qt::Vertical)
{
    if (!area.isValid())
        return r;
    if (along & Qt::Horizontal)
        r.moveLeft(qMax(area.left(), qMin(r.left(), area.left() + area.width() - r.width())));
    if (along & Qt::Vertical)
        r.moveTop(qMax(area.top(), qMin(r.top(), area.top() + area.height() - r.height())));
    return r;
}

// Gap between the notice and a box it stands aside for.
constexpr int kAsideGap = 8;

// Where the notice stands while boxes of the wait stand (their frames,
// title bars included; `box` the one the user works in): where it first
// stood when that touches none of them, else beside `box`, above, below,
// left or right of it, where it touches none of them, the place nearest to
// the first; always inside `area`. With no such place (boxes that fill the
// screen) the place that covers the least of them.
QPoint asidePlace(const QRect& first, const QRect& box, const QList<QRect>& boxes, const QRect& area)
{
    const QSize size = first.size();
    const int above = box.top() - kAsideGap - size.height(), below = box.top() + box.height() + kAsideGap;
    const int left = box.left() - kAsideGap - size.width(), right = box.left() + box.width() + kAsideGap;
    const int centreX = box.center().x() - size.width() / 2, centreY = box.center().y() - size.height() / 2;
    // Each side's place slides along the box's side into the area (centred
    // on the box, or in the line where the notice first stood); across the
    // side it does not move, so a side without room is left out.
    QList<QRect> places{inside(first, area)};
    for (int y : {above, below})
        for (int x : {centreX, first.left()})
            places << inside(QRect(QPoint(x, y), size), area, Qt::Horizontal);
    for (int x : {left, right})
        for (int y : {centreY, first.top()})
            places << inside(QRect(QPoint(x, y), size), area, Qt::Vertical);
    auto covered = [&](const QRect& n) {
        qint64 sum = 0;
        for (const QRect& b : boxes)
            if (const QRect c = n.intersected(b); !c.isEmpty())
                sum += qint64(c.width()) * c.height();
        return sum;
    };
    QRect best;
    qint64 bestCovered = 0, bestDistance = 0;
    for (const QRect& n : std::as_const(places)) {
        const QRect in = inside(n, area);   // a side without room ends over the box: it covers some
        const qint64 c = covered(in);
        const qint64 d = (in.topLeft() - first.topLeft()).manhattanLength();
        if (best.isNull() || c < bestCovered || (c == bestCovered && d < bestDistance)) {
            best = in;
            bestCovered = c;
            bestDistance = d;
        }
    }
    return best.topLeft();
}

// The notice takes its input while `modal` stands: a window that a modal
// window does not own is shut off from input.
void belongTo(QWidget* modal)
{
    Notice* notice = state().notice;
    if (notice && notice->windowHandle())
        notice->windowHandle()->setTransientParent(modal ? modal->windowHandle() : nullptr);
}

// Where the first place is while no box of the wait stands; beside the
// boxes of the wait, not over any part of their frames, while they stand,
// so that none is hidden under the notice.
void placeNotice()
{
    WaitState& s = state();
    Notice* notice = s.notice;
    if (!notice || !notice->isVisible())
        return;
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* box = boxOfWait(modal);
    QList<QRect> frames;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() != Qt::Popup && boxOfWait(w) == w) {
            frames << w->frameGeometry();
            if (!box)
                box = w;
        }
    const QRect first(s.firstPlace, notice->size());
    belongTo(box ? box : modal);
    // Its first place lies on its own screen: it stays there while that
    // touches no box (one on another screen, say).
    if (std::none_of(frames.cbegin(), frames.cend(), [&](const QRect& f) { return f.intersects(first); })) {
        notice->move(s.firstPlace);
        return;
    }
    const QRect frame = box->frameGeometry();
    notice->move(asidePlace(first, frame, frames, screenAreaFor(frame)));
}

// A new place once the events in hand are done: a box that shows, hides,
// moves or changes its size has its place (and its frame) by then.
void placeSoon()
{
    WaitState& s = state();
    if (!s.notice || s.placing)
        return;
    s.placing = true;
    QTimer::singleShot(0, s.notice, [] {
        state().placing = false;
        placeNotice();
    });
}

bool InputGuard::eventFilter(QObject* target, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // A box of the wait comes, goes, is moved or changes its size: the
        // notice steps aside, or back, once the box has its place.
        if (auto* w = qobject_cast<QWidget*>(target);
            w && w->isWindow() && w->isModal() && w != state().modalAtStart && w != state().notice)
            placeSoon();
        return false;
    default:
        break;
    }
    if (!e->spontaneous() && e->type() == QEvent::Close)
        return false;   // the program's own closes
    if (!IsUserInput(e->type()) && e->type() != QEvent::MouseMove && e->type() != QEvent::Close)
        return false;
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
    notice->text->setText(ServerWaitText(wait, waitedMs, onlyReads(waitingWindow())));
    if (!notice->isVisible()) {
        // Over the window that waits, or in the middle of the screen; and
        // wholly on the screen that shows the most of that window, however
        // far the window was moved off it.
        const QWidget* over = waitingWindow();
        const QScreen* primary = QApplication::primaryScreen();
        const QRect screen = over ? screenAreaFor(globalRect(over)) : primary ? primary->availableGeometry() : QRect();
        const QRect area = over ? globalRect(over) : screen;
        QRect place(QPoint(), notice->size());
        place.moveCenter(area.center());
        s.firstPlace = inside(place, screen).topLeft();
        notice->move(s.firstPlace);
        notice->show();
        placeNotice();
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

QString ServerWaitText(db::ServerWait state, qint64 waitedMs, bool reading)
{
    const qint64 seconds = waitedMs / 1000;
    // What the user types meanwhile is not taken: said in every state.
    const QString typing = QStringLiteral("\nPlease wait with typing until the server answers: keys pressed now are not taken.");
    if (reading) {
        // A window that only reads: leaving its wait changes nothing, in the
        // words of a read that was left (db::leftReadMessage).
        const QString nothing = QStringLiteral("the program is only reading, so nothing is changed.");
        switch (state) {
        case db::ServerWait::Working:
            return QStringLiteral("The database server is still working on this (%1 s) ...\nCancel stops it; ").arg(seconds) +
                   nothing + typing;
        case db::ServerWait::Confirming:
        case db::ServerWait::Busy:
            return QStringLiteral("Waiting for the database server (%1 s) ...\nCancel stops waiting; ").arg(seconds) + nothing +
                   typing;
        default:
            return QStringLiteral("Waiting for the database server, which does not answer (%1 s) ...\nCancel stops waiting; ")
                       .arg(seconds) +
                   nothing +
                   QStringLiteral("\nThe program stops by itself only if its connection shows no sign of the server for %1 s.")
                       .arg(db::waits::kConnectionDeadMs / 1000) +
                   typing;
        }
    }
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

void MarkReadingWindow(QWidget* window)
{
    if (window)
        window->setProperty(kOnlyReads, true);
}

void UserWasAsked()
{
    if (state().waits.empty())
        state().actionLeft = false;
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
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
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

bool ServerWaitUnderWay() { return !state().waits.empty(); }

}  // namespace ui

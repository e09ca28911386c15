#include "platform/ui/WindowFit.h"

#include <QAbstractItemView>
#include <QTableView>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace ui {

namespace {

const char* kOpenedSizeProp = "qvOpenedSize";   // a child window's size when it opened
const char* kGrowsProp = "qvGrowsWithArea";
const char* kPlacedProp = "qvFitPlaced";
const char* kFootProp = "qvFootReserved";   // the strip at a window's foot that no control takes

// The largest grid or list among the direct children of a window laid out by
// hand; it takes the room the window gains.
QWidget* mainGridOf(QWidget* w)
{
    QWidget* best = nullptr;
    int bestArea = 0;
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<QAbstractItemView*>(c) || c->isWindow())
            continue;
        const int area = c->width() * c->height();
        if (area > bestArea) {
            best = c;
            bestArea = area;
        }
    }
    return best;
}

// A window with an entry grid (a table), which takes the room it is given.
bool holdsGrid(QWidget* w)
{
    for (QTableView* v : w->findChildren<QTableView*>())
        if (v->window() == w->window())
            return true;
    return false;
}

// A window laid out by hand gains or loses room: its largest grid takes the
// difference, the controls below and to the right of it move with it.
void moveWithGrid(QWidget* w, int dx, int dy)
{
    QWidget* grid = mainGridOf(w);
    if (!grid || (dx == 0 && dy == 0))
        return;
    const QRect g = grid->geometry();
    for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c == grid || c->isWindow())
            continue;
        QPoint p = c->pos();
        if (c->y() >= g.bottom())
            p.ry() += dy;
        if (c->x() >= g.right())
            p.rx() += dx;
        if (p != c->pos())
            c->move(p);
    }
    grid->resize(std::max(40, g.width() + dx), std::max(40, g.height() + dy));
}

// A child window laid out by hand whose grid takes the room it gains or loses.
bool growsByHand(const QWidget* w)
{
    return w->parentWidget() && qobject_cast<QMdiSubWindow*>(w->parentWidget()) && !w->layout() && w->isVisible();
}

// Moves a rectangle inside an area (its top left corner first) and makes it no
// larger than the area.
QRect inside(QRect r, const QRect& area)
{
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

void fitSubWindow(QMdiSubWindow* sub)
{
    QMdiArea* area = sub->mdiArea();
    if (!area || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect room(QPoint(0, 0), area->viewport()->size());
    if (room.width() < 50 || room.height() < 50)
        return;
    QWidget* w = sub->widget();
    const bool first = w && !sub->property(kOpenedSizeProp).isValid();
    if (first && !w->layout()) {
        // A window laid out by hand shows all of its controls (its frame's
        // title bar is not taken from them).
        const QRect kids = w->childrenRect();
        const QSize need = QSize(kids.right() + 7, kids.bottom() + 7).expandedTo(w->size());
        if (need != w->size())
            sub->resize(sub->size() + (need - w->size()));
    } else if (first) {
        // A laid-out window opens no smaller than its layout needs.
        const QSize need = w->size().expandedTo(w->minimumSizeHint());
        if (need != w->size())
            sub->resize(sub->size() + (need - w->size()));
    }
    // From now on a window laid out by hand gives its grid what it gains or loses.
    if (w)
        w->setProperty(kPlacedProp, true);
    if (first) {
        sub->setProperty(kOpenedSizeProp, sub->size());
        sub->setProperty(kGrowsProp, holdsGrid(w));
        // A window with a grid takes the room the workspace has.
        if (sub->property(kGrowsProp).toBool())
            sub->resize(sub->size().expandedTo(QSize(room.width() - std::max(0, sub->x()),
                                                     room.height() - std::max(0, sub->y()))));
    }
    const QRect fitted = inside(sub->geometry(), room);
    if (fitted != sub->geometry())
        sub->setGeometry(fitted);
}

void fitTopLevel(QWidget* w)
{
    if (w->isMaximized() || w->isFullScreen() || qobject_cast<QMessageBox*>(w))
        return;
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    // The frame (title bar and borders) takes its part of the screen too.
    const QRect frame = w->frameGeometry();
    const QSize extra = frame.size() - w->geometry().size();
    QRect r(w->frameGeometry().topLeft(), frame.size());
    r = inside(r, avail);
    const QSize inner = (r.size() - extra).expandedTo(w->minimumSize());
    if (inner != w->size())
        w->resize(inner);
    if (r.topLeft() != frame.topLeft())
        w->move(r.topLeft());
}

class WindowFitter : public QObject {
public:
    static WindowFitter* instance()
    {
        static QPointer<WindowFitter> p;
        if (!p && qApp) {
            p = new WindowFitter(qApp);
            qApp->installEventFilter(p);
        }
        return p;
    }

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w)
                return false;
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                // After the window's own show handling (which may size and place it).
                QPointer<QMdiSubWindow> guard(sub);
                QTimer::singleShot(0, sub, [guard] {
                    if (guard)
                        fitSubWindow(guard);
                });
                watchArea(sub->mdiArea());
            } else if (w->isWindow() && (w->windowType() == Qt::Dialog || w->windowType() == Qt::Window)) {
                QPointer<QWidget> guard(w);
                QTimer::singleShot(0, w, [guard] {
                    if (guard && guard->isVisible())
                        fitTopLevel(guard);
                });
            }
        } else if (e->type() == QEvent::Resize) {
            auto* w = qobject_cast<QWidget*>(obj);
            if (!w)
                return false;
            if (m_areas.contains(w))
                areaResized(w, static_cast<QResizeEvent*>(e));
            else if (growsByHand(w))
                handLaidResized(w, static_cast<QResizeEvent*>(e));
        }
        return false;
    }

private:
    explicit WindowFitter(QObject* parent) : QObject(parent) {}

    void watchArea(QMdiArea* area)
    {
        if (!area || m_areas.contains(area->viewport()))
            return;
        QWidget* vp = area->viewport();
        m_areas.insert(vp, area);
        connect(vp, &QObject::destroyed, this, [this, vp] { m_areas.remove(vp); });
    }

    // The workspace changed size: the child windows with grids follow.
    void areaResized(QWidget* viewport, QResizeEvent* e)
    {
        QMdiArea* area = m_areas.value(viewport);
        if (!area || !e->oldSize().isValid() || e->oldSize().isEmpty())
            return;
        const QSize delta = e->size() - e->oldSize();
        const QRect room(QPoint(0, 0), e->size());
        for (QMdiSubWindow* sub : area->subWindowList()) {
            if (!sub->isVisible() || sub->isMaximized() || sub->isMinimized() || !sub->property(kGrowsProp).toBool())
                continue;
            const QSize opened = sub->property(kOpenedSizeProp).toSize();
            QSize size = (sub->size() + delta).expandedTo(opened);
            QRect r(sub->pos(), size);
            sub->setGeometry(inside(r, room));
        }
    }

    // A window laid out by hand grew or shrank: its grid takes the difference.
    static void handLaidResized(QWidget* w, QResizeEvent* e)
    {
        if (!e->oldSize().isValid() || e->oldSize().isEmpty() || !w->property(kPlacedProp).toBool())
            return;
        moveWithGrid(w, e->size().width() - e->oldSize().width(), e->size().height() - e->oldSize().height());
    }

    QHash<QWidget*, QMdiArea*> m_areas;
};

}  // namespace

void installWindowFit() { WindowFitter::instance(); }

void reserveFoot(QWidget* window, int height)
{
    const int before = window->property(kFootProp).toInt();
    if (height == before)
        return;
    window->setProperty(kFootProp, height);
    if (QLayout* layout = window->layout()) {
        QMargins m = layout->contentsMargins();
        m.setBottom(std::max(0, m.bottom() + height - before));
        layout->setContentsMargins(m);
    } else if (growsByHand(window) && window->property(kPlacedProp).toBool()) {
        moveWithGrid(window, 0, before - height);
    }
}

QSize openedSize(const QWidget* subWindow)
{
    return subWindow ? subWindow->property(kOpenedSizeProp).toSize() : QSize();
}

void fitWindow(QWidget* window)
{
    if (!window)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        fitSubWindow(sub);
    else if (auto* s = qobject_cast<QMdiSubWindow*>(window))
        fitSubWindow(s);
    else if (window->isWindow())
        fitTopLevel(window);
}

}  // namespace ui

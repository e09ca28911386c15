#include "platform/ui/ComboBox.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace ui {

ComboBox::ComboBox(QWidget* parent, bool editable) : QComboBox(parent)
{
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    if (editable)
        setCompleter(nullptr);
    setMaxVisibleItems(10);
    view()->installEventFilter(this);
    // The pointer moving over the list's entries.
    view()->viewport()->installEventFilter(this);
    // The list's frame (a popup window) sees the presses outside the list.
    view()->parentWidget()->installEventFilter(this);
    // Adding entries selects none of them and raises no change (Qt selects
    // the first entry of an empty box unless it has a placeholder).
    setPlaceholderText(QStringLiteral(" "));
    connect(events(this), &ControlEvents::gotFocus, this, [this] {
        if (m_openOnFocus)
            dropDownLater();
    });
}

void ComboBox::addItem(const QString& text, qint64 id)
{
    QComboBox::addItem(text, QVariant(id));
}

qint64 ComboBox::itemId(int index) const
{
    if (index < 0)
        index = currentIndex();
    if (index < 0 || index >= count())
        return 0;
    return itemData(index).toLongLong();
}

int ComboBox::findId(qint64 id) const
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i).isValid() && itemData(i).toLongLong() == id)
            return i;
    return -1;
}

void ComboBox::setListIndex(int index)
{
    setCurrentIndex(index);
    if (index < 0 && isEditable())
        setEditText(QString());
}

void ComboBox::setText(const QString& text)
{
    if (isEditable()) {
        setEditText(text);
    } else {
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    }
}

void ComboBox::dropDownLater()
{
    QPointer<ComboBox> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->hasFocus() && self->isVisible() && self->isEnabled() && !self->isPopupOpen())
            self->showPopup();
    });
}

void ComboBox::showPopup()
{
    const QString typed = isEditable() ? currentText() : QString();
    const bool selected = isEditable() && !typed.isEmpty() && lineEdit()->selectedText() == typed;
    // The last press outside the list turned the window system's replay off.
    view()->parentWidget()->setAttribute(Qt::WA_NoMouseReplay, false);
    m_listMoved = false;
    QComboBox::showPopup();
    keepButtonsFree();
    if (isEditable()) {
        // Opening the list must not replace what was typed, nor undo its
        // selection: a text selected on focus is still replaced by typing.
        if (lineEdit()->text() != typed)
            lineEdit()->setText(typed);
        if (selected)
            lineEdit()->selectAll();
        followText();
    }
}

void ComboBox::hidePopup()
{
    QComboBox::hidePopup();
}

bool ComboBox::isPopupOpen() const
{
    const QWidget* popup = view()->window();
    return popup && popup != window() && popup->isVisible();
}

void ComboBox::followText()
{
    const QString t = currentText().trimmed();
    if (t.isEmpty())
        return;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(t, Qt::CaseInsensitive)) {
            view()->setCurrentIndex(model()->index(i, modelColumn(), rootModelIndex()));
            return;
        }
    }
    view()->setCurrentIndex(QModelIndex());
}

namespace {

// The window whose buttons the list keeps free: the box's own window, or the
// child window of the main window's window area that holds it.
QWidget* formOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<QMdiSubWindow*>(p->parentWidget()))
            return p;
    return w->window();
}

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace

void ComboBox::keepButtonsFree()
{
    QWidget* popup = view()->window();
    if (!popup || popup == window() || !popup->isVisible())
        return;
    const QRect list = popup->geometry();
    const QRect box = globalRect(this);
    const QRect area = screen()->availableGeometry();
    // The room below the box ends at the first button below it that the
    // list would reach across; the room above begins after the last one above.
    int floor = area.bottom() + 1, ceiling = area.top();
    bool covered = false;
    for (QPushButton* b : formOf(this)->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->window() != window())
            continue;
        const QRect r = globalRect(b);
        covered = covered || r.intersects(list);
        if (r.right() < list.left() || r.left() > list.right())
            continue;
        if (r.top() > box.bottom())
            floor = std::min(floor, r.top());
        else if (r.bottom() < box.top())
            ceiling = std::max(ceiling, r.bottom() + 1);
    }
    if (!covered)
        return;
    const int below = floor - (box.bottom() + 1);
    const int above = box.top() - ceiling;
    const int wanted = list.height();
    QRect placed = list;
    if (below >= wanted || (above < wanted && below >= above)) {
        placed.moveTop(box.bottom() + 1);
        placed.setHeight(std::min(wanted, below));
    } else {
        placed.setHeight(std::min(wanted, above));
        placed.moveBottom(box.top() - 1);
    }
    // Too little room for one entry: the list stays where it was put.
    const int row = std::max(1, view()->sizeHintForRow(0));
    if (placed.height() < row + 2 * popup->contentsRect().top())
        return;
    popup->setGeometry(placed);
    if (view()->currentIndex().isValid())
        view()->scrollTo(view()->currentIndex());
}

bool ComboBox::pressOutsideList(QMouseEvent* e)
{
    QWidget* popup = view()->parentWidget();
    const QPoint global = e->globalPosition().toPoint();
    if (popup->rect().contains(e->position().toPoint()) || rect().contains(mapFromGlobal(global)))
        return false;   // the list's own, or the box's (its button closes the list)
    // The window system's own replay of the press (where it has one) is
    // left out: the press goes on once, from here.
    popup->setAttribute(Qt::WA_NoMouseReplay);
    hidePopup();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window() == popup)
        return true;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != target->window() && !modal->isAncestorOf(target))
        return true;
    QWindow* handle = target->window()->windowHandle();
    if (!handle)
        return true;
    QMouseEvent press(QEvent::MouseButtonPress, handle->mapFromGlobal(e->globalPosition()), e->globalPosition(), e->button(),
                      e->buttons(), e->modifiers(), e->pointingDevice());
    QApplication::sendEvent(handle, &press);
    return true;
}

bool ComboBox::eventFilter(QObject* obj, QEvent* e)
{
    if (obj == view()->parentWidget() && e->type() == QEvent::MouseButtonPress && isPopupOpen())
        return pressOutsideList(static_cast<QMouseEvent*>(e));
    if (obj == view()->viewport() && e->type() == QEvent::MouseMove)
        m_listMoved = true;
    if (obj == view() && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress)) {
        // An empty typed-into box stays empty on Enter unless the user moved
        // to an entry: the entry the list stands on when it drops down is
        // nobody's choice. The list's own Enter (taken at the key's shortcut
        // check) then finds none to pick either.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isEditable() && currentText().trimmed().isEmpty() && !m_listMoved)
            view()->setCurrentIndex(QModelIndex());
    }
    if (obj != view() || e->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(obj, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Pick the highlighted entry (if any), close, then hand the Enter on
        // to the box itself: its own Enter handler (or Enter-as-Tab) runs once.
        const QModelIndex cur = view()->currentIndex();
        if (cur.isValid())
            setCurrentIndex(cur.row());
        hidePopup();
        sendKey(this, Qt::Key_Return);
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Close the list and hand the Tab on to the box: the focus moves on
        // and the box's check sees the text as typed.
        hidePopup();
        sendKey(this, Qt::Key(key), k->modifiers());
        return true;
    }
    if (key == Qt::Key_Escape || key == Qt::Key_F4)
        return QComboBox::eventFilter(obj, e);
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // The list may stand on an entry that it does not show chosen (a
        // list dropped for an empty box puts its cursor on the first entry
        // unselected): the first move starts before the first entry, so it
        // reaches that entry.
        const QModelIndex cur = view()->currentIndex();
        if (!m_listMoved && cur.isValid() && !view()->selectionModel()->isSelected(cur))
            view()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        m_listMoved = true;
    }
    if (isEditable() && (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Left ||
                         key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End ||
                         (!k->text().isEmpty() && k->text().at(0).isPrint()))) {
        if (k->text() == QLatin1String("'") && property("qvDiscardApostrophe").toBool())
            return true;
        QKeyEvent copy(k->type(), key, k->modifiers(), k->text());
        QApplication::sendEvent(lineEdit(), &copy);
        followText();
        return true;
    }
    return QComboBox::eventFilter(obj, e);
}

}  // namespace ui

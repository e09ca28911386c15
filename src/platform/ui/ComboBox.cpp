#include "platform/ui/ComboBox.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace ui {

ComboBox::ComboBox(QWidget* parent, bool editable) : QComboBox(parent)
{
    setEditable(editable);
    setInsertPolicy(QComboBox::NoInsert);
    if (editable)
        setCompleter(nullptr);
    setMaxVisibleItems(10);
    view()->installEventFilter(this);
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
    QComboBox::showPopup();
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

bool ComboBox::eventFilter(QObject* obj, QEvent* e)
{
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

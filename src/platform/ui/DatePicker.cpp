#include "platform/ui/DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace ui {

namespace {
// The value that stands for "no date"; shown as blank through specialValueText.
const QDate kEmptyDate(1752, 9, 14);
}  // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumDate(QDate(1900, 1, 1));
    setMaximumDate(QDate(9999, 12, 31));
    setDate(QDate::currentDate());
}

void DatePicker::setAllowEmpty(bool on)
{
    if (on == m_allowEmpty)
        return;
    const bool wasEmpty = isEmpty();
    m_allowEmpty = on;
    if (on) {
        setMinimumDate(kEmptyDate);
        setSpecialValueText(QStringLiteral(" "));
    } else {
        setSpecialValueText(QString());
        setMinimumDate(QDate(1900, 1, 1));
        if (wasEmpty)
            setDate(QDate::currentDate());
    }
}

bool DatePicker::isEmpty() const
{
    return m_allowEmpty && date() == kEmptyDate;
}

void DatePicker::setEmpty()
{
    if (m_allowEmpty)
        setDate(kEmptyDate);
}

QDate DatePicker::value() const
{
    return isEmpty() ? QDate() : date();
}

void DatePicker::setValue(const QDate& d)
{
    if (!d.isValid())
        setEmpty();
    else
        setDate(d);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Tab leaves the box; it does not step through the date's parts.
    return QWidget::focusNextPrevChild(next);
}

void DatePicker::keyPressEvent(QKeyEvent* e)
{
    if (m_allowEmpty && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && !isEmpty()) {
        setEmpty();
        return;
    }
    if (isEmpty() && e->text().size() == 1 && e->text().at(0).isDigit()) {
        // Typing into an empty box starts from today.
        setDate(QDate::currentDate());
        setSelectedSection(sectionAt(0));
    }
    QDateEdit::keyPressEvent(e);
}

}  // namespace ui

#include "platform/ui/DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace ui {

namespace {
// The value that stands for "no date"; shown as blank through specialValueText.
const QDate kEmptyDate(1752, 9, 14);

// What has been typed since the box got the focus or was clicked; a child of
// the picker, found by its name.
class DateTyping : public QObject {
public:
    explicit DateTyping(QDateEdit* picker) : QObject(picker)
    {
        setObjectName(QStringLiteral("qvDateTyping"));
        picker->installEventFilter(this);
        // A click lands on the box's text part.
        if (auto* edit = picker->findChild<QLineEdit*>())
            edit->installEventFilter(this);
    }
    QString typed;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress)
            typed.clear();
        return false;
    }
};

DateTyping* typingOf(QObject* picker)
{
    return dynamic_cast<DateTyping*>(picker->findChild<QObject*>(QStringLiteral("qvDateTyping"), Qt::FindDirectChildrenOnly));
}

// Takes a typed digit or separator into the date being typed; false when the
// format is not all numbers (a month's name), so the box handles the key.
bool typeWhole(QDateEdit* picker, bool empty, QChar c)
{
    auto* state = typingOf(picker);
    if (!state)
        return false;
    QString& m_typed = state->typed;
    const QString fmt = picker->displayFormat();
    // The parts of the format in their order; a named month or day is typed
    // the box's own way.
    if (fmt.contains(QLatin1String("MMM")) || fmt.contains(QLatin1String("ddd")))
        return false;
    QList<QChar> parts;
    QList<int> widths;
    for (int i = 0; i < fmt.size();) {
        const QChar f = fmt.at(i);
        int n = 1;
        while (i + n < fmt.size() && fmt.at(i + n) == f)
            ++n;
        if (f == QLatin1Char('d') || f == QLatin1Char('M') || f == QLatin1Char('y')) {
            parts << f;
            widths << (f == QLatin1Char('y') ? 4 : 2);
        }
        i += n;
    }
    if (parts.isEmpty())
        return false;
    // A full date typed before starts a new one.
    int digits = 0;
    for (int w : widths)
        digits += w;
    const bool separated = m_typed.contains(QRegularExpression(QStringLiteral("\\D")));
    if (m_typed.size() >= (separated ? digits + int(parts.size()) - 1 : digits))
        m_typed.clear();
    if (!c.isDigit() && (m_typed.isEmpty() || !m_typed.back().isDigit()))
        return true;   // a separator alone or twice moves nothing
    m_typed += c;

    // The typed parts: split at separators, or by the parts' widths.
    QStringList typed;
    if (m_typed.contains(QRegularExpression(QStringLiteral("\\D")))) {
        typed = m_typed.split(QRegularExpression(QStringLiteral("\\D")));
    } else {
        QString rest = m_typed;
        for (int i = 0; i < parts.size() && !rest.isEmpty(); ++i) {
            const int w = i + 1 == parts.size() ? int(rest.size()) : widths.at(i);
            typed << rest.left(w);
            rest.remove(0, w);
        }
    }
    const QDate base = empty ? QDate::currentDate() : picker->date();
    int d = base.day(), m = base.month(), y = base.year();
    for (int i = 0; i < typed.size() && i < parts.size(); ++i) {
        const QString t = typed.at(i);
        if (t.isEmpty())
            continue;
        const int v = t.toInt();
        if (parts.at(i) == QLatin1Char('d'))
            d = v;
        else if (parts.at(i) == QLatin1Char('M'))
            m = v;
        else if (t.size() <= 2)
            y = 2000 + v;      // "27" is 2027
        else if (t.size() == 4)
            y = v;
        else
            return true;       // a year still being typed
    }
    const QDate typedDate(y, m, d);
    if (typedDate.isValid() && typedDate >= picker->minimumDate() && typedDate <= picker->maximumDate())
        picker->setDate(typedDate);
    return true;
}

}  // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumDate(QDate(1900, 1, 1));
    setMaximumDate(QDate(9999, 12, 31));
    setDate(QDate::currentDate());
    new DateTyping(this);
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
    const QString text = e->text();
    if (text.size() == 1 && e->modifiers().testFlag(Qt::ControlModifier) == false &&
        (text.at(0).isDigit() || text.at(0) == QLatin1Char('/') || text.at(0) == QLatin1Char('-') ||
         text.at(0) == QLatin1Char('.')) &&
        typeWhole(this, isEmpty(), text.at(0)))
        return;
    if (e->key() != Qt::Key_Shift)
        if (auto* state = typingOf(this))
            state->typed.clear();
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

/*
 * Filters the keys typed into a product search box and turns the finished text into an SQL
 * condition with its bound values. The key rules only steer typing, and pasted text can get past
 * them, so PrdPatternCondition tests the question marks again and reports a bad pattern through
 * ok.
 */
#include "masters/PrdSearch.h"

#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>

void PrdPatternKeyPress(const QString& text, bool wasEmpty, int& keyAscii)
{
    constexpr int apostrophe = 39, backspace = 8, enter = 13, star = 42, question = 63;
    if (keyAscii == apostrophe) {
        keyAscii = 0;
        return;
    }
    // These two leave before the pasted-text test below, so a text such as "a*b" can still be
    // corrected or entered.
    if (keyAscii == backspace || keyAscii == enter)
        return;
    if (keyAscii == star && text.contains(QLatin1Char('?')))
        keyAscii = 0;
    else if (keyAscii == question && text.contains(QLatin1Char('*')))
        keyAscii = 0;
    else if (keyAscii == star && !wasEmpty)
        keyAscii = 0;
    // A pasted text whose star is not its first character takes no more keys.
    if (keyAscii != 0 && text.indexOf(QLatin1Char('*')) > 0)
        keyAscii = 0;
}

void AttachPrdPatternRules(QLineEdit* box)
{
    // The key is passed by reference, so a 0 set by the rules goes back to the event. Naming the
    // box as context ends the connection with it.
    QObject::connect(ui::events(box), &ui::ControlEvents::keyPress, box, [box](int& key) {
        PrdPatternKeyPress(box->text(), box->text().isEmpty(), key);
    });
}

PrdPatternCond PrdPatternCondition(const QString& text, const QString& column)
{
    PrdPatternCond c;
    // Only the two product columns are ever named in the statement.
    const QString col = column.compare(QLatin1String("PrdCode"), Qt::CaseInsensitive) == 0 ? QStringLiteral("PrdCode")
                                                                                             : QStringLiteral("PrdName");
    if (text.contains(QLatin1Char('*'))) {
        // The typed text is a value; its own % and _ are escaped so that they match themselves.
        QString part = text.mid(1).trimmed().toUpper();
        // The backslash must be doubled first, or those added for % and _ would be doubled too.
        // "*a%" ends up as the value "%A\%%".
        part.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        c.where = QStringLiteral(" And upper(trim(%1)) LIKE ? ESCAPE '\\'").arg(col);
        c.params << QLatin1Char('%') + part + QLatin1Char('%');
    } else if (text.contains(QLatin1Char('?'))) {
        int k = 0;
        while (k < text.size() && text.at(k) == QLatin1Char('?'))
            ++k;
        const QString rest = text.mid(k);
        if (rest.contains(QLatin1Char('?'))) {
            // where and params stay empty here, so ok must be tested before they are used; an
            // empty condition would restrict nothing.
            c.ok = false;
            return c;
        }
        c.where = QStringLiteral(" And upper(trim(substr(%1, CAST(? AS INTEGER), CAST(? AS INTEGER)))) = ?").arg(col);
        c.params << k + 1 << int(text.size()) - k << rest.trimmed().toUpper();
    } else {
        c.where = QStringLiteral(" And substr(upper(trim(%1)), 1, CAST(? AS INTEGER)) = ?").arg(col);
        // An empty text compares zero characters with an empty value, so it matches every value
        // that is not null.
        c.params << int(text.size()) << text.trimmed().toUpper();
    }
    return c;
}

void ShowPrdPatternRefusal()
{
    ui::MsgBox(QStringLiteral("Selection Criteria string is not correct."), ui::vbInformation,
               QStringLiteral("Validation Message"));
}

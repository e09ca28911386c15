/*
 * Fits text into fixed columns, places it on a drawing surface and spells numbers out in words.
 * The column functions work on character counts and share blanks() and wrongAlignment(), while
 * PrintTextAt measures through the surface's own textWidth. For words, an amount is split into
 * whole digits and paise, both become digit strings, and DigitsInWords turns each string into
 * words by the place of each digit. The international form cuts the digits into threes and uses
 * DigitsInWords for each group, so a change there affects both systems. No state is kept between
 * calls.
 */
#include "core/mdlTextPrint.h"

#include "platform/ui/MsgBox.h"

#include <cmath>

namespace {

void wrongAlignment()
{
    ui::MsgBox(QStringLiteral("Alignment value is wrong 0=Left , 1=Right , 2=Center"), ui::vbCritical, QStringLiteral("Error"));
}

// A count of zero or less gives an empty text; AlignTextWide relies on this when its text is
// already wider than the column.
QString blanks(int n) { return n > 0 ? QString(n, QLatin1Char(' ')) : QString(); }

bool isTensPlace(int place)
{
    return place == 2 || place == 5 || place == 7 || place == 9 || place == 11 || place == 13;
}

QString placeWord(int place)
{
    switch (place) {
    case 12: return QStringLiteral(" Kharab ");
    case 10: return QStringLiteral(" Arab ");
    case 8: return QStringLiteral(" Crore ");
    case 6: return QStringLiteral(" Lakh ");
    case 4: return QStringLiteral(" Thousand ");
    case 3: return QStringLiteral(" Hundred ");
    default: return QString();
    }
}

// Whole rupees and paise of an amount: the amount is taken to four decimals
// (the currency's own precision), then rounded to paise with halves to the
// even paisa; a rounding that reaches 100 paise carries into the rupees.
struct Parts {
    QString whole;   // decimal digits without separators
    QString paise;   // two digits, or empty when there are none
};

Parts splitAmount(double amount)
{
    // The sign is dropped here and inWords puts "Negative " back. Working in whole ten-thousandths
    // keeps the tie test below exact: 2.675 becomes 26750, so cents is 267 and rest is 50.
    const long long u = std::llround(std::fabs(amount) * 10000.0);
    long long cents = u / 100;
    const long long rest = u % 100;
    // On a tie only an odd count goes up: 267 with rest 50 becomes 268, while 266 with rest 50
    // stays. 1.995 gives 199 and rest 50, so it becomes 200, which is "2" with no paise.
    if (rest > 50 || (rest == 50 && (cents % 2) == 1))
        ++cents;
    Parts p;
    p.whole = QString::number(cents / 100);
    const int paise = int(cents % 100);
    // Two digits are needed because DigitsInWords reads by place: 5 paise must be "05" to give
    // "Five", and 50 stays "50" to give "Fifty-".
    if (paise != 0)
        p.paise = QStringLiteral("%1").arg(paise, 2, 10, QLatin1Char('0'));
    return p;
}

QString inWords(double amount, int mode, bool money)
{
    // Zero is answered before the mode is looked at, since DigitsInWords gives no word for the
    // digit 0.
    if (amount == 0)
        return money ? QStringLiteral("Zero Ruppes") : QStringLiteral("Zero");
    const Parts p = splitAmount(amount);
    const QString fraction = DigitsInWords(p.paise);
    QString out;
    if (mode == 0) {
        // A whole part of "0" gives an empty text, which is how an amount below one rupee reaches
        // the "Paise ..." form: 0.05 gives "Paise Five".
        const QString whole = DigitsInWords(p.whole).trimmed();
        const QString lead = money ? QStringLiteral("Rupees ") : QString();
        const QString join = money ? QStringLiteral(" And Paise ") : QStringLiteral(" Point ");
        const QString alone = money ? QStringLiteral("Paise ") : QStringLiteral("Point ");
        if (fraction.isEmpty())
            out = lead + whole;
        else if (!whole.isEmpty())
            out = lead + whole + join + fraction.trimmed();
        else
            out = alone + fraction.trimmed();
    } else if (mode == 1) {
        // Only the whole part goes by groups of three; the fraction has two digits and reads the
        // same in both systems. The blanks around the words are not trimmed in this mode.
        const QString whole = DigitsInWordsIntl(p.whole);
        if (fraction.isEmpty())
            out = whole;
        else if (!whole.isEmpty())
            out = whole + QStringLiteral(" and ") + fraction;
        else
            out = fraction;
    } else {
        return QStringLiteral("Conversion Value is incorrect");
    }
    return amount < 0 ? QStringLiteral("Negative ") + out : out;
}

}  // namespace

QString AlignText(int width, QString& text, int align)
{
    // A column without width empties the caller's text too, and the alignment code is not looked
    // at.
    if (width <= 0) {
        text.clear();
        return QString();
    }
    if (text.size() > width)
        text.truncate(width);
    const int rest = width - int(text.size());
    switch (align) {
    case 0: return text + blanks(rest);
    case 1: return blanks(rest) + text;
    case 2: return blanks(rest / 2) + text + blanks(rest / 2);
    default: wrongAlignment(); return QString();
    }
}

QString AlignText(int width, const QString& text, int align)
{
    // The copy keeps the caller's text uncut. Being a non-const variable, it also selects the
    // other overload; passing the const text on would call this function again without end.
    QString t = text;
    return AlignText(width, t, align);
}

QString AlignTextWide(int width, QString& text, int align)
{
    // The code is checked first, so a wrong one leaves the caller's text as it was.
    if (align < 0 || align > 2) {
        wrongAlignment();
        return QString();
    }
    // Pairs taken by the text, rounded up: 5 characters count as 3 pairs and are filled to 6. With
    // width 10 there remain 7 pairs, so 14 blanks make 20 characters.
    const int half = int(text.size() + 1) / 2;
    if (text.size() % 2 == 1)
        text = align == 0 ? text + QLatin1Char(' ') : QLatin1Char(' ') + text;
    const int pairs = width - half;
    switch (align) {
    case 0: return text + blanks(2 * pairs);
    case 1: return blanks(2 * pairs) + text;
    default: return blanks(pairs) + text + blanks(pairs);
    }
}

QString PrintTextAt(TextSurface& s, int x, int width, const QString& text, int align, int y)
{
    const double w = s.textWidth ? s.textWidth(text) : 0;
    // A text exactly as wide as the column goes on to the cutting loop, which keeps it whole and
    // places it at x. For a narrower one with x 10, width 100 and text width 30, right gives 80
    // and centre 45.
    if (w < width) {
        switch (align) {
        case 0: s.currentX = x; break;
        case 1: s.currentX = x + width - w; break;
        case 2: s.currentX = x + (width - w) / 2; break;
        default: wrongAlignment(); return QString();
        }
        s.currentY = y;
        return text;
    }
    // The longest beginning whose width, in whole units, fits the column.
    int n = int(text.size());
    // The width is measured anew for each shorter beginning. Rounding lets 100.4 still fit a
    // column of 100; n may reach 0, and then an empty text is returned.
    while (n > 0 && std::nearbyint(s.textWidth ? s.textWidth(text.left(n)) : 0) > width)
        --n;
    s.currentX = x;
    s.currentY = y;
    return text.left(n);
}

QString DigitWord(int number, int place)
{
    static const char* tens[] = {"Twenty-", "Thirty-", "Fourty-", "Fifty-", "Sixty-", "Seventy-", "Eighty-", "Ninety-"};
    static const char* teens[] = {"Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                  "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
    static const char* units[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine"};
    // At a tens place the numbers 10 to 19 stand for the tens digit together with the units digit,
    // as DigitsInWords passes them. A lone 1 has no word there.
    if (isTensPlace(place)) {
        if (number >= 2 && number <= 9)
            return QString::fromLatin1(tens[number - 2]);
        if (number >= 10 && number <= 19)
            return QString::fromLatin1(teens[number - 10]);
        return QString();
    }
    if (number >= 1 && number <= 9)
        return QString::fromLatin1(units[number - 1]);
    return QString();
}

QString DigitsInWords(const QString& digits)
{
    QString out;
    const int len = int(digits.size());
    for (int i = 0; i < len; ++i) {
        // Places count from the right, starting at 1: in "125000" the 1 stands at place 6 (Lakh),
        // the 2 at 5 and the 5 at 4 (Thousand).
        int place = len - i;
        const int d = digits.at(i).digitValue();
        if (d == 0) {
            // A zero ends a group of the place words when the digit on its
            // left was not a zero (20,000 is "Twenty- Thousand").
            const bool groupPlace = place == 12 || place == 10 || place == 8 || place == 6 || place == 4;
            if (groupPlace && i > 0 && digits.at(i - 1).digitValue() > 0)
                out += placeWord(place);
            continue;
        }
        // A 1 in the tens takes the next digit with it, and the place word is then that of the
        // digit taken. "15000" reads 15 at place 5, moves to place 4 and gives "Fifteen Thousand".
        if (d == 1 && isTensPlace(place) && i + 1 < len) {
            out += QLatin1Char(' ') + DigitWord(10 + digits.at(i + 1).digitValue(), place);
            ++i;
            place = len - i;
        } else {
            out += QLatin1Char(' ') + DigitWord(d, place);
        }
        out += placeWord(place);
    }
    return out;
}

QString DigitsInWordsIntl(const QString& digits)
{
    static const char* groupWords[] = {"", " Thousand ", " Million ", " Billion ", " Trillion ", " Quadrillion ", " Quintillion "};
    QString out;
    int group = 0;
    // Groups are taken from the right and put in front of the result: "1234567" is read as 567,
    // 234 and 1. The group number also advances for a group of zeros, so "1000000" still gives
    // "One Million".
    for (int end = int(digits.size()); end > 0; end -= 3, ++group) {
        const int start = std::max(0, end - 3);
        const QString words = DigitsInWords(digits.mid(start, end - start));
        if (words.isEmpty())
            continue;
        const QString word = group < 7 ? QString::fromLatin1(groupWords[group]) : QStringLiteral(" Sixtillion ");
        out = words + word + out;
    }
    return out;
}

QString AmtInWords(double amount, int mode) { return inWords(amount, mode, true); }

QString NumInWords(double value, int mode) { return inWords(value, mode, false); }

QString AlignLeftFill(int width, const QString& text, const QString& fill)
{
    // Both fill functions keep the beginning of a text that is too long, also when filling on the
    // left.
    if (text.size() > width)
        return text.left(width);
    // The count is of fill texts, not of characters, so the result has exactly width characters
    // with a fill of one character.
    return text + fill.repeated(width - int(text.size()));
}

QString AlignRightFill(int width, const QString& text, const QString& fill)
{
    if (text.size() > width)
        return text.left(width);
    return fill.repeated(width - int(text.size())) + text;
}

QString CrToSpace(QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r')) {
            out += QLatin1Char(' ');
            // With "\r\n" the pair leaves one blank. A carriage return at the very end moves the
            // index past the end, which simply ends the loop.
            ++i;   // the character after it goes too
        } else {
            out += text.at(i);
        }
    }
    text = out;
    return text;
}

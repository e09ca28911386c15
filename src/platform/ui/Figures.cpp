/*
 * Turns numbers into decimal text, doing the final rounding on characters rather than in binary
 * arithmetic. RoundedDigits does that work; HeldDecimals counts the decimals left in its text once
 * trailing zeros are dropped, and ShownDecimals takes the larger of that count and the one asked
 * for.
 */
#include "platform/ui/Figures.h"

#include <cmath>

namespace ui {

QString RoundedDigits(double value, int decimals)
{
    const double a = std::fabs(value);
    if (a == 0)
        return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
    // d.dddddddddddddde±x
    const QString e = QString::number(a, 'e', 14);
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    const int exp = e.mid(ePos + 1).toInt();
    // Integer digits count before the point: exp + 1 (may be <= 0).
    int intLen = exp + 1;
    // Put the digits on a fixed grid: pad on the left so intLen >= 1.
    if (intLen < 1) {
        // 0.05 has exponent -2, so intLen is -1 and two zeros go in front: 005..., with one
        // integer digit.
        digits = QString(1 - intLen, QLatin1Char('0')) + digits;
        intLen = 1;
    }
    const int keep = intLen + decimals;
    // The digit at keep decides the rounding, so it must exist even when more places are asked for
    // than there are digits.
    if (digits.size() < keep + 1)
        digits += QString(keep + 1 - digits.size(), QLatin1Char('0'));
    QString kept = digits.left(keep);
    if (digits.at(keep) >= QLatin1Char('5')) {
        int i = kept.size() - 1;
        while (i >= 0) {
            if (kept[i] == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
                --i;
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        // The carry ran out of the first digit: 9.995 to two places goes from 999 to 000, then
        // 1000 with two integer digits, 10.00.
        if (i < 0) {
            kept.prepend(QLatin1Char('1'));
            ++intLen;
        }
    }
    QString intPart = kept.left(intLen);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    const QString frac = kept.mid(intLen);
    return decimals > 0 ? intPart + QLatin1Char('.') + frac : intPart;
}

int HeldDecimals(double value, int most)
{
    if (!std::isfinite(value) || most <= 0)
        return 0;
    const QString t = RoundedDigits(value, most);
    const int point = t.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int n = int(t.size()) - point - 1;
    while (n > 0 && t.at(point + n) == QLatin1Char('0'))
        --n;
    return n;
}

int ShownDecimals(double value, int decimals, int most) { return qMax(decimals, HeldDecimals(value, most)); }

}  // namespace ui

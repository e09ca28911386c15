/*
 * Rounds and formats numbers, fits dates into a financial year, and pads or spells out text.
 * Decimal rounding goes through ui::RoundedDigits, so RoundDec and FormatDec share one rule;
 * RoundAmount builds on FormatDec and RoundToStep. The year's bounds are read from the shared
 * context G at the time of the call, except in FitFinYrDate and FitFinYrDate2, which take them as
 * arguments. Both end days count as inside the year.
 */
#include "core/LibDateNum.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/Figures.h"
#include "platform/ui/MsgBox.h"

#include <cmath>

using namespace ui;

namespace {

QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd-MM-yyyy")); }

}  // namespace

double RoundDec(double value, int decimals)
{
    const QString t = ui::RoundedDigits(value, qMax(0, decimals));
    const double r = t.toDouble();
    // The digits are used as a magnitude, so the sign is put back here.
    return value < 0 ? -r : r;
}

QString FormatDec(const QVariant& value, int decimals)
{
    double v;
    // An invalid value reads as empty text, which does not parse, so it comes back empty rather
    // than as "0.00".
    if (value.metaType().id() == QMetaType::QString || !value.isValid() || value.isNull()) {
        const QString s = value.toString();
        bool ok = false;
        v = s.trimmed().toDouble(&ok);
        if (!ok)
            return s;
    } else {
        bool ok = false;
        v = value.toDouble(&ok);
        if (!ok)
            return value.toString();
    }
    const int d = decimals >= 1 ? decimals : 2;
    const QString t = ui::RoundedDigits(v, d);
    // A negative that rounds to zero still shows its sign, as "-0.00" would be
    // wrong: only a non-zero result keeps the minus.
    bool allZero = true;
    for (const QChar c : t)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    return (v < 0 && !allZero) ? QLatin1Char('-') + t : t;
}

QDate FitFinYrDate(const QDate& first, const QDate& last, const QDate& date)
{
    if (date < first) {
        MsgBox(QStringLiteral("Date is ealier than the selected financial year. ") + dmy(first) +
                   QStringLiteral(" will be assigned."),
               vbInformation, QStringLiteral("Validation message"));
        return first;
    }
    if (date > last) {
        MsgBox(QStringLiteral("Date is after the selected financial year. ") + dmy(last) +
                   QStringLiteral(" will be assigned."),
               vbInformation, QStringLiteral("Validation message"));
        return last;
    }
    return date;
}

QDate FitFinYrDate2(const QDate& first, const QDate& last, const QDate& date)
{
    return FitFinYrDate(first, last, date);
}

bool IsInFinYr(const QDate& date)
{
    if (date < G.dtFrDt)
        return false;
    return !(date > G.dtToDt);
}

// A date outside the year on either side becomes its last day, without a message; FitFinYrDate
// picks the nearer end and tells the user.
QDate FitFinYrEnd(const QDate& date)
{
    if (date >= G.dtFrDt && date <= G.dtToDt)
        return date;
    return G.dtToDt;
}

bool ValidFinYrDate(const QDate& date)
{
    if (date.isValid() && date >= G.dtFrDt && date <= G.dtToDt)
        return true;
    MsgBox(QStringLiteral("Date is out of financial year"), vbInformation, QStringLiteral("Validation Message"));
    return false;
}

int DaysInMonth(int month, int year)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return QDate::isLeapYear(year) ? 29 : 28;
    // A month outside 1 to 12 gives 0 days.
    default:
        return 0;
    }
}

// Prefers the last document date, then today, then the end of the year nearer to today. With no
// last date, a year ending 31 March 2024 and a today in June 2024, the result is 31 March 2024.
QDate GetDefDocDate()
{
    if (G.dtLastDocDt.isValid() && G.dtLastDocDt >= G.dtFrDt && G.dtLastDocDt <= G.dtToDt)
        return G.dtLastDocDt;
    const QDate today = QDate::currentDate();
    if (today >= G.dtFrDt && today <= G.dtToDt)
        return today;
    if (today < G.dtFrDt)
        return G.dtFrDt;
    return G.dtToDt;
}

QString RepeatStr(const QString& text, int count)
{
    return count < 1 ? QString() : text.repeated(count);
}

QString SpaceStr(int count) { return RepeatStr(QStringLiteral(" "), count); }

// The side names where the text stands, not the blanks: "ab", width 5 and "l" give "ab" and three
// blanks. Text that fills the width is cut to it from the right whatever the side; shorter text
// with an unknown side gives an empty result.
QString PadText(const QString& text, int width, const QString& side)
{
    if (text.size() >= width)
        return text.left(qMax(0, width));
    const QString s = side.toUpper();
    if (s == QLatin1String("L"))
        return text + SpaceStr(width - int(text.size()));
    if (s == QLatin1String("R"))
        return SpaceStr(width - int(text.size())) + text;
    return {};
}

QString DigitsInWords(double number)
{
    QString t = QString::number(number, 'g', 15);
    // Very large or small numbers come out with an exponent, which cannot be spelled digit by
    // digit, so they are written again in fixed form.
    if (t.contains(QLatin1Char('e')))
        t = QString::number(number, 'f', 10);
    // The zero before the point is not spoken: 0.5 gives "** Point Five **".
    if (t.startsWith(QLatin1String("0.")))
        t.remove(0, 1);
    else if (t.startsWith(QLatin1String("-0.")))
        t.remove(1, 1);
    static const char* names[] = {" Zero", " One", " Two", " Three", " Four", " Five", " Six", " Seven", " Eight", " Nine"};
    QString out = QStringLiteral("**");
    for (const QChar c : t) {
        if (c.isDigit())
            out += QLatin1String(names[c.digitValue()]);
        else if (c == QLatin1Char('.'))
            out += QStringLiteral(" Point");
    }
    return out + QStringLiteral(" **");
}

int SplitAmount(double /*number*/)
{
    return 0;
}

// Returns the key to accept or 0 to drop it. A point (46) passes while the box has none yet;
// digits and control codes up to 26, such as backspace, pass as well.
int NumKeyFilter(const QString& boxText, int keyCode)
{
    if (keyCode == 46)
        return boxText.trimmed().contains(QLatin1Char('.')) ? 0 : keyCode;
    const bool digit = keyCode >= '0' && keyCode <= '9';
    if (!digit && keyCode > 26)
        return 0;
    return keyCode;
}

// Mode 1 goes up to the next step, mode 2 to the nearest; 0 becomes 1 in the caller's variable
// too. With step 0.25 and value 0.3, mode 1 gives 0.5 and mode 2 gives 0.25.
double RoundToStep(double step, double value, int& mode)
{
    if (mode == 0)
        mode = 1;
    const double n = std::floor(value / step);
    if (n == 0) {
        if (mode == 1)
            return value == 0 ? 0 : step;
        if (mode == 2)
            return value < step / 2 ? 0 : step;
        return 0;
    }
    // FormatDec takes 0 decimals as two, which clears binary residue. For 0.3 in steps of 0.1 the
    // floor can land on 2; the rest then reads as 0.10 and the result is still 0.3.
    const double rest = Val(FormatDec(value - step * n, 0));
    if (mode == 1)
        return rest == 0 ? step * n : step * n + step;
    if (mode == 2)
        return rest < step / 2 ? step * n : step * n + step;
    return 0;
}

// Splits off the whole part and rounds the fraction alone. Rule -1 reads step and mode from the
// NewMst row; another rule is itself the step code and leaves mode 0, which rounds up: 12.3 with
// rule 5 (step 0.5) gives 12.5.
double RoundAmount(const db::ConnPtr& cn, int newId, double amount, long rule)
{
    const double whole = std::floor(amount);
    const double fraction = Val(FormatDec(amount - whole, 5));
    QString code;
    int mode = 0;
    if (rule == -1) {
        auto rs = cn->query(QStringLiteral("Select * from NewMst where NewId = ?"), {newId});
        if (!rs.next())
            return amount;
        const QString res = rs.str(QStringLiteral("NewRes1"));
        // The fourth character is the step code and the fifth the mode. Text too short for a code
        // leaves the amount as it is; a missing mode reads as 0.
        code = res.mid(3, 1);
        if (code.isEmpty())
            return amount;
        mode = int(std::lround(Val(res.mid(4, 1))));
    } else {
        code = QString::number(rule);
    }
    double step;
    if (code == QLatin1String("0"))
        return amount;
    else if (code == QLatin1String("1"))
        step = 0.05;
    else if (code == QLatin1String("2"))
        step = 0.1;
    else if (code == QLatin1String("3"))
        step = 0.2;
    else if (code == QLatin1String("4"))
        step = 0.25;
    else if (code == QLatin1String("5"))
        step = 0.5;
    else if (code == QLatin1String("6"))
        step = 1;
    else {
        MsgBox(QStringLiteral("Rounding value is not given properly"), vbOKOnly, QString());
        return amount;
    }
    return whole + RoundToStep(step, fraction, mode);
}

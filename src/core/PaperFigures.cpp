/*
 * Measures figures by counting the digits they print with, and words a refusal when the count
 * passes the limit. Since whole digits and decimals share one limit, more decimals leave room for
 * a smaller number. Single figures are rounded before counting, while Totals gathers lines through
 * add and judges the sums in refusal. An empty result means the figure fits, and Fits turns it
 * into true or into a message and false.
 */
#include "core/PaperFigures.h"

#include "core/QtyDecimals.h"
#include "platform/ui/Figures.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cmath>

namespace paper {

namespace {

const QString kRoom = QStringLiteral(", the largest the printed document has room for.");

// The digits of a number's text, its sign and point left out.
int digitsIn(const QString& text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.isDigit() ? 1 : 0;
    return n;
}

// The digits of |value| printed with `decimals` places.
int digitsOf(double value, int decimals)
{
    // Infinity and NaN have no digits to count, so they get a count above every limit and are
    // refused.
    if (!std::isfinite(value))
        return 1000;
    return digitsIn(ui::RoundedDigits(value, decimals));
}

QString nines(int digits, int decimals)
{
    // At least one whole digit stays: 12 digits with 3 decimals give 999999999.999.
    const int whole = std::max(1, digits - decimals);
    QString t(whole, QLatin1Char('9'));
    if (decimals > 0)
        t += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
    return t;
}

}  // namespace

QString LargestQtyText(int shownDecimals) { return nines(kQtyDigits, shownDecimals); }
QString LargestRateText() { return nines(kRateDigits, 2); }
QString LargestAmountText() { return nines(kAmountDigits, 2); }

std::optional<QString> QtyRefusal(double qty, int decimals, const QString& what)
{
    const int shown = QtyShownDecimals(qty, decimals);
    if (digitsOf(qty, shown) <= kQtyDigits)
        return std::nullopt;
    return what + QStringLiteral(" can not be more than ") + LargestQtyText(shown) + kRoom;
}

std::optional<QString> RateRefusal(double rate)
{
    if (digitsOf(rate, 2) <= kRateDigits)
        return std::nullopt;
    return QStringLiteral("Rate can not be more than ") + LargestRateText() + kRoom;
}

std::optional<QString> AmountRefusal(double amount)
{
    if (digitsOf(amount, 2) <= kAmountDigits)
        return std::nullopt;
    return QStringLiteral("Amount can not be more than ") + LargestAmountText() + kRoom;
}

std::optional<QString> LineRefusal(double qty, int decimals, double rate)
{
    if (auto r = QtyRefusal(qty, decimals))
        return r;
    if (auto r = RateRefusal(rate))
        return r;
    // Quantity and rate can each fit while their product does not: 9999999 x 9999999.00 needs 16
    // digits, over the 13 allowed.
    return AmountRefusal(qty * rate);
}

void Totals::add(double qty, int decimals, double amount)
{
    // A line's figures as it prints them: the quantity whole (it prints
    // every decimal it holds), the amount at two decimals.
    const int shown = QtyShownDecimals(qty, decimals);
    m_qty.add(qty);
    m_most = std::max(m_most, shown);
    // -1 means no line yet; a plain minimum would stay at -1.
    m_fewest = m_fewest < 0 ? shown : std::min(m_fewest, shown);
    const QString cents = ui::RoundedDigits(amount, 2);
    // The rounded text carries no sign, so a negative amount gets its minus back here.
    m_amount.add(amount < 0 ? -cents.toDouble() : cents.toDouble());
}

std::optional<QString> Totals::refusal() const
{
    // Totals are tested with at least two decimals, so whole-number quantities leave ten whole
    // digits; this also covers a document without lines.
    const int fewest = std::max(m_fewest, 2);
    const QString qty = m_qty.text(fewest);
    if (!m_qty.finite() || digitsIn(qty) > kQtyDigits)
        return QStringLiteral("The total quantity (%1) can not be more than %2%3")
            .arg(m_qty.text(std::max(m_most, 2)), LargestQtyText(fewest), kRoom);
    const QString amount = m_amount.text(2);
    if (!m_amount.finite() || digitsIn(amount) > kAmountDigits)
        return QStringLiteral("The total amount (%1) can not be more than %2%3").arg(amount, LargestAmountText(), kRoom);
    return std::nullopt;
}

bool Fits(const std::optional<QString>& refusal)
{
    if (!refusal)
        return true;
    ui::MsgBox(*refusal, ui::vbInformation, QStringLiteral("Validation message"));
    return false;
}

}  // namespace paper

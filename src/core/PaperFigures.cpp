#include "core/PaperFigures.h"

#include "core/QtyDecimals.h"
#include "platform/ui/Figures.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cmath>

namespace paper {

namespace {

const QString kRoom = QStringLiteral(", the largest the printed document has room for.");

// The digits of |value| printed with `decimals` places.
int digitsOf(double value, int decimals)
{
    if (!std::isfinite(value))
        return 1000;
    const QString t = ui::RoundedDigits(value, decimals);
    return int(t.size()) - (decimals > 0 ? 1 : 0);
}

QString nines(int digits, int decimals)
{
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

std::optional<QString> QtyRefusal(double qty, int decimals)
{
    const int shown = QtyShownDecimals(qty, decimals);
    if (digitsOf(qty, shown) <= kQtyDigits)
        return std::nullopt;
    return QStringLiteral("Quantity can not be more than ") + LargestQtyText(shown) + kRoom;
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

std::optional<QString> QtyTotalRefusal(double total, int shownDecimals)
{
    if (digitsOf(total, shownDecimals) <= kQtyDigits)
        return std::nullopt;
    return QStringLiteral("The total quantity (%1) can not be more than %2%3")
        .arg(ui::RoundedDigits(total, shownDecimals), LargestQtyText(shownDecimals), kRoom);
}

std::optional<QString> AmountTotalRefusal(double total)
{
    if (digitsOf(total, 2) <= kAmountDigits)
        return std::nullopt;
    return QStringLiteral("The total amount (%1) can not be more than %2%3")
        .arg(ui::RoundedDigits(total, 2), LargestAmountText(), kRoom);
}

std::optional<QString> LineRefusal(double qty, int decimals, double rate)
{
    if (auto r = QtyRefusal(qty, decimals))
        return r;
    if (auto r = RateRefusal(rate))
        return r;
    return AmountRefusal(qty * rate);
}

void Totals::add(double qty, int decimals, double amount)
{
    const int shown = QtyShownDecimals(qty, decimals);
    m_qty += ui::RoundedDigits(qty, shown).toDouble() * (qty < 0 ? -1 : 1);
    m_decimals = std::max(m_decimals, shown);
    m_amount += ui::RoundedDigits(amount, 2).toDouble() * (amount < 0 ? -1 : 1);
}

std::optional<QString> Totals::refusal() const
{
    if (auto r = QtyTotalRefusal(double(m_qty), m_decimals))
        return r;
    return AmountTotalRefusal(double(m_amount));
}

bool Fits(const std::optional<QString>& refusal)
{
    if (!refusal)
        return true;
    ui::MsgBox(*refusal, ui::vbInformation, QStringLiteral("Validation message"));
    return false;
}

}  // namespace paper

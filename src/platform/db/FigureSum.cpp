#include "platform/db/FigureSum.h"

#include <QByteArray>

#include <cmath>

namespace db {

namespace {

using i128 = __int128;

// 10^0 to 10^27: exact in a long double (5^27 fits its 64-bit mantissa).
constexpr long double kPowL[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

i128 pow10i(int n)
{
    i128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// `n` divided by 10^m, rounded half away from zero (n >= 0).
i128 dropDigits(i128 n, int m)
{
    if (m <= 0)
        return n * pow10i(-m);
    if (m > 38)
        return 0;
    const i128 p = pow10i(m);
    const i128 q = n / p;
    return (n % p) * 2 >= p ? q + 1 : q;
}

// The figure of a > 0 read on its decimal text: 15 significant digits as
// QString::number writes them, then rounded to 9 decimals.
bool nanosFromText(double a, i128* out)
{
    const QByteArray e = QByteArray::number(a, 'e', 14);   // d.dddddddddddddde±x
    const qsizetype ePos = e.indexOf('e');
    if (ePos < 0)
        return false;
    i128 digits = 0;
    for (qsizetype i = 0; i < ePos; ++i)
        if (e.at(i) >= '0' && e.at(i) <= '9')
            digits = digits * 10 + (e.at(i) - '0');
    const int x = e.mid(ePos + 1).toInt();
    // value = digits * 10^(x - 14); in billionths: digits * 10^(x - 5).
    if (x > 27)
        return false;
    *out = dropDigits(digits, 5 - x);
    return true;
}

// The figure of a > 0 from its binary value where that is unambiguous: a
// times a power of ten lands far enough from a half for a long double to
// tell the rounding (its error is below 2^-14 on a product under 10^15).
bool nanosFast(double a, i128* out)
{
    int k = 15 - (int(std::floor(std::log10(a))) + 1);   // decimals of the 15 digits
    for (int tries = 0; tries < 2; ++tries) {
        if (k < 0 || k > 23)
            return false;
        const long double r = static_cast<long double>(a) * kPowL[k];
        if (r >= 1e15L) {
            --k;
            continue;
        }
        if (r < 1e14L) {
            ++k;
            continue;
        }
        const long double whole = std::floor(r);
        const long double frac = r - whole;
        if (std::fabs(frac - 0.5L) < 1e-3L)
            return false;
        const i128 n = static_cast<i128>(whole) + (frac > 0.5L ? 1 : 0);
        *out = dropDigits(n, k - kFigureDecimals);
        return true;
    }
    return false;
}

QString wholeText(i128 n)
{
    if (n == 0)
        return QStringLiteral("0");
    char buf[48];
    int at = 48;
    while (n > 0) {
        buf[--at] = char('0' + int(n % 10));
        n /= 10;
    }
    return QString::fromLatin1(buf + at, 48 - at);
}

}  // namespace

bool FigureNanos(double value, __int128* nanos)
{
    *nanos = 0;
    if (!std::isfinite(value))
        return false;
    const double a = std::fabs(value);
    // Below this a figure is 0 at 9 decimals (a 15-digit reading reaches
    // 0.0000000005 only from 4.999999999999995e-10).
    if (a < 4.9e-10)
        return true;
    if (a >= 1e28)
        return false;
    i128 n = 0;
    if (!nanosFast(a, &n) && !nanosFromText(a, &n))
        return false;
    *nanos = value < 0 ? -n : n;
    return true;
}

void FigureSum::add(double value)
{
    i128 n = 0;
    if (FigureNanos(value, &n)) {
        m_nanos += n;
    } else {
        m_odd = true;
        m_oddValue += value;
    }
}

void FigureSum::subtract(double value) { add(-value); }

void FigureSum::add(const FigureSum& other)
{
    m_nanos += other.m_nanos;
    if (other.m_odd) {
        m_odd = true;
        m_oddValue += other.m_oddValue;
    }
}

QString FigureSum::text(int decimals) const
{
    if (m_odd)
        return QString::number(m_oddValue, 'f', qBound(0, decimals, kFigureDecimals));
    decimals = qBound(0, decimals, kFigureDecimals);
    const bool negative = m_nanos < 0;
    const i128 q = dropDigits(negative ? -m_nanos : m_nanos, kFigureDecimals - decimals);
    const i128 scale = pow10i(decimals);
    QString t = wholeText(q / scale);
    if (decimals > 0) {
        const QString frac = wholeText(q % scale);
        t += QLatin1Char('.') + QString(decimals - frac.size(), QLatin1Char('0')) + frac;
    }
    return negative && q != 0 ? QLatin1Char('-') + t : t;
}

double FigureSum::value() const
{
    if (m_odd)
        return m_oddValue;
    if (m_nanos == 0)
        return 0;
    // Whole billionths below 2^53 divide exactly rounded; others go through
    // their decimal text, which reading rounds once.
    constexpr i128 kExact = i128(1) << 53;
    if (m_nanos > -kExact && m_nanos < kExact)
        return double(static_cast<long long>(m_nanos)) / 1e9;
    return text().toLatin1().toDouble();
}

double FigureOf(double value)
{
    FigureSum s;
    s.add(value);
    return s.value();
}

double FigureTotal(std::initializer_list<double> values)
{
    FigureSum s;
    for (double v : values)
        s.add(v);
    return s.value();
}

}  // namespace db

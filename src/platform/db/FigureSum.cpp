#include "platform/db/FigureSum.h"

#include <QByteArray>

#include <cmath>

namespace db {

namespace {

using i128 = __int128;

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

// 10^0 to 10^22: exact in a double.
constexpr double kPowD[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^0 to 10^18.
constexpr qint64 kPow64[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
                             1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL, 10000000000000LL,
                             100000000000000LL, 1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                             1000000000000000000LL};

// a * b as hi + lo exactly (Dekker's product: halves of 26 bits multiply
// without rounding), in plain double arithmetic.
inline void exactProduct(double a, double b, double* hi, double* lo)
{
    auto split = [](double x, double* h, double* l) {
        const double c = 134217729.0 * x;   // 2^27 + 1
        *h = c - (c - x);
        *l = x - *h;
    };
    *hi = a * b;
    double ah, al, bh, bl;
    split(a, &ah, &al);
    split(b, &bh, &bl);
    *lo = ((ah * bh - *hi) + ah * bl + al * bh) + al * bl;
}

// The figure of a > 0 from its binary value where that is unambiguous: a
// times a power of ten, taken exactly as a sum of two doubles, lands far
// enough from a half to tell the rounding of its 15 digits. All in 64-bit
// arithmetic: a sum of many figures costs little more than reading them.
bool nanosFast(double a, i128* out)
{
    // The decimal exponent from the binary one (log10(2) is about 1233 /
    // 4096), at most two off, which the loop mends: decimals of the 15 digits.
    int k = 14 - ((std::ilogb(a) * 1233) >> 12);
    for (int tries = 0; tries < 3; ++tries) {
        if (k < 0 || k > 22)
            return false;
        double hi, lo;
        exactProduct(a, kPowD[k], &hi, &lo);
        if (hi >= 1e15) {
            --k;
            continue;
        }
        if (hi < 1e14) {
            ++k;
            continue;
        }
        const qint64 whole = static_cast<qint64>(hi);   // hi < 2^53: exact, and its floor
        const double frac = (hi - double(whole)) + lo;   // within (-1/16, 17/16)
        if (std::fabs(frac - 0.5) < 1e-3)
            return false;
        const qint64 n = whole + (frac > 0.5 ? 1 : 0);
        // To billionths: whole digits added, or the digits beyond the ninth
        // decimal dropped, rounded half away from zero.
        const int drop = k - kFigureDecimals;
        if (drop <= 0) {
            *out = i128(n) * kPow64[-drop];
        } else {
            const qint64 p = kPow64[drop];
            const qint64 q = n / p;
            *out = (n - q * p) * 2 >= p ? q + 1 : q;
        }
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

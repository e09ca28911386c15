// Figures and their exact sums. A figure is a stored number as the program
// reads it: on its 15 significant digits, rounded half away from zero to at
// most 9 decimals (100000000.555 is 100000000.555, though its binary form is
// 100000000.55499999225...). A sum of figures is kept in whole billionths,
// so it is the exact decimal sum at any count of figures and any size, and
// a balance made of large or many figures carries no binary noise.
#pragma once

#include <QString>

#include <initializer_list>

namespace db {

// The most decimals a figure keeps.
inline constexpr int kFigureDecimals = 9;

// The figure of `value` in billionths. False (and 0) for a value that is not
// finite or whose figure does not fit 10^28.
bool FigureNanos(double value, __int128* nanos);

// An exact sum of figures.
class FigureSum {
public:
    FigureSum() = default;
    // Adds the figure of `value`. A value that is not finite (or beyond
    // 10^28) makes the sum that value, as a double sum would be.
    void add(double value);
    void add(const FigureSum& other);
    void subtract(double value);
    void addNanos(__int128 nanos) { m_nanos += nanos; }

    // The double nearest the exact sum: read as a figure, it is the sum's
    // decimal whenever that has at most 15 significant digits.
    double value() const;
    // The exact sum in billionths; meaningful only while finite().
    __int128 nanos() const { return m_nanos; }
    bool finite() const { return !m_odd; }
    bool isZero() const { return !m_odd && m_nanos == 0; }
    // The exact sum as decimal text with `decimals` decimals (0 to 9),
    // rounded half away from zero: "-1001.623456789".
    QString text(int decimals = kFigureDecimals) const;

private:
    __int128 m_nanos = 0;
    bool m_odd = false;      // a value not finite or out of range was added
    double m_oddValue = 0;   // the double sum of those values
};

// The figure of `value` as the double nearest it (FigureSum of one value).
double FigureOf(double value);
// The exact sum of the figures of `values`, as the double nearest it.
double FigureTotal(std::initializer_list<double> values);

}  // namespace db

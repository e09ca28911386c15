// Figures as the program shows them, on the screen and on paper alike.
#pragma once

#include <QString>

namespace ui {

// The decimal text of |value| rounded half away from zero to `decimals`
// places, read on the number's 15 significant digits: 2.675 rounds to 2.68
// and 3 x 0.835 to 2.51, as the operator reads them, not to the 2.67 and
// 2.50 of their binary forms.
QString RoundedDigits(double value, int decimals);

// How many decimals the value holds, read on the same 15 significant digits
// (2.555 holds 3, 2.5 holds 1, 7 holds none), at most `most`.
int HeldDecimals(double value, int most = 9);

// The decimals a figure is shown and printed with: `decimals`, or as many as
// the value holds when that is more (at most `most`), so that neither the
// screen nor the paper rounds what the store keeps.
int ShownDecimals(double value, int decimals, int most = 9);

}  // namespace ui

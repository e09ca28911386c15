// Figures as the program shows them, on the screen and on paper alike.
#pragma once

#include <QString>

namespace ui {

// The decimal text of |value| rounded half away from zero to `decimals`
// places, read on the number's 15 significant digits: 2.675 rounds to 2.68
// and 3 x 0.835 to 2.51, as the operator reads them, not to the 2.67 and
// 2.50 of their binary forms.
QString RoundedDigits(double value, int decimals);

}  // namespace ui

// A product's quantity decimals and the one rounding of its quantities: the
// entry windows round a quantity to them as it is typed (and the amount is
// taken from the rounded quantity); a figure the user did not type (one
// stored before, or taken from a link) keeps its decimals, so the screen,
// the store, the stock and the print hold one figure.
#pragma once

#include "platform/db/Database.h"

#include <QString>

// A product's quantity decimals: the digit in character 3 of its PrdExt1
// when it is 1 to 9; two otherwise (0, empty, not a digit), as FormatDec
// shows a count of 0.
int PrdQtyDec(const QString& prdExt1);
// The same for one product read from the masters; two when it does not
// exist. Throws db::DbError, so a failed read is never "two".
int ReadPrdQtyDec(qint64 prdId, const db::ConnPtr& cnMst);
// The quantity rounded to the product's decimals (any count outside 1 to 9
// gives two, as PrdQtyDec), half away from zero on its decimal digits as
// FormatDec shows it.
double RoundPrdQty(double qty, int decimals);

// The most decimals a product's quantity keeps.
inline constexpr int kMostQtyDecimals = 9;
// A quantity as a figure: read on its 15 significant digits and at most
// kMostQtyDecimals decimals, so the binary noise of a sum or a difference is
// gone (100 - 97.445 gives 2.555) and nothing a product keeps is rounded.
double QtyFigure(double qty);
// Whether `qty` is more than `limit` compared as figures (QtyFigure): 2.559
// is more than a balance of 2.555; a difference of binary noise is none.
bool QtyAbove(double qty, double limit);
// A quantity as the windows and the messages write it: the figure
// (QtyFigure) with the product's decimals (any count outside 1 to 9: two),
// or with as many as it holds when that is more, so that no text rounds
// what the store keeps: 2.5 keeping 0 gives 2.50, 2.555 keeping 2 gives 2.555.
QString QtyText(double qty, int decimals);
// The decimals QtyText writes `qty` with: the product's (any count outside 1
// to 9: two), or as many as the figure holds when that is more.
int QtyShownDecimals(double qty, int decimals);
// A quantity typed on a line: rounded to the product's decimals, except on
// a line taken from a link (`balance` 0 or more), where typing the source's
// balance itself takes the balance as it stands, so a whole balance can
// always be taken whatever decimals it holds.
double TypedQty(double typed, int decimals, double balance = -1);

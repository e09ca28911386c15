// A product's quantity decimals and the one rounding of its quantities: the
// entry windows round a quantity to them as it is typed (and the amount is
// taken from the rounded quantity), the note store rounds again on save, so
// the screen, the store, the stock and the print hold one figure.
#pragma once

#include "platform/db/Database.h"

#include <QString>

// A product's quantity decimals: the digit in character 3 of its PrdExt1;
// -1 when it sets none.
int PrdQtyDec(const QString& prdExt1);
// The same for one product read from the masters; -1 when it sets none or
// does not exist. Throws db::DbError, so a failed read is never "none".
int ReadPrdQtyDec(qint64 prdId, const db::ConnPtr& cnMst);
// The quantity rounded to the product's decimals (-1: two, as its documents
// print a product that sets none), half away from zero on its decimal digits
// as FormatDec shows it.
double RoundPrdQty(double qty, int decimals);

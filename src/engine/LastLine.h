// One column of the product's newest document line of a kind, optionally of
// one party or salesman, with a fall-back to the previous financial year for
// the sale rate.
#pragma once

#include "platform/db/Database.h"

#include <QString>

// mode 1 the newest line (codes 2, 4, 6, 8, 11 to 17); mode 2 code 8 the
// maximum retail rate of the company's and year's earliest line. partyId
// below 1: any party. Code 12 without a party reads the kinds of kindList
// when docId is below 1, and the previous year when the current year has no
// line (sale-rate flag clear). 0 when no line qualifies or for a mode or code
// it does not know; a value that cannot be read as a number is reported and
// counts 0.
double GetLastLineValue(const db::ConnPtr& cnYear, qint64 prdId, qint64 docId, int newId, int oldId, int mode,
                        qint64 code, qint64 partyId, const QString& kindList, bool saleRateFlag);

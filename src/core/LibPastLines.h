// Values read back from past document lines: one column of the product's
// newest line, oldest line or line of a day, chosen by a numeric code.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

// One column of the first line of the product in the company's and year's
// documents (SP joined with SPDet) that pass the further condition, in the
// order given ("" for none). An invalid QVariant when no line qualifies.
// Throws db::DbError.
QVariant ReadPastLine(const db::ConnPtr& cn, const QString& column, int newId, int oldId, qint64 prdId,
                      const QString& condition, const QVariantList& conditionParams, const QString& order);
// The number a past line value reads as. Throws db::DbError for Null and for
// a text that is not a number, which the callers report as a notice.
double PastLineNumber(const QVariant& v);

// mode 1 newest line, 2 oldest, 3 a line dated on the day; code 1 to 11 and
// 18 to 20 (see the code table of the routine). 0 when no line qualifies and
// for a mode or code it does not know; a value that cannot be read as a
// number is reported and counts 0.
double GetPastLineValue(const db::ConnPtr& cnYear, qint64 prdId, qint64 docId, int newId, int oldId, int mode,
                        qint64 code, const QDate& date);

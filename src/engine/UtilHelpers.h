// Small self-contained helpers of the engine's utility module: month lengths,
// dates from day-first text, apostrophes, a purchase code, a product's
// quantity decimals, bill-of-materials quantities, the sales value of a
// period and the renumbering of a document in the bill-wise adjustments.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

// Days of the month named in English ("February"; case counts) in the year;
// every fourth year is a leap year. 0 for any other text.
int DaysInMonthName(const QString& monthName, int year);
// The date of a day-first text, the day taken from its first two characters;
// an invalid date for an empty text or one that is not a date (reported).
QDate TextToDate(const QString& text);
// The text trimmed, without apostrophes, trimmed again.
QString StripQuotes(const QString& text);
// The text with the character where find first occurs replaced by repl
// (removed when repl is empty); the text unchanged when find does not occur.
QString ReplaceChar(const QString& text, const QString& find, const QString& repl);
// The initials of the name's words (cut or filled with "0" to width),
// followed by the rate rounded to a whole number (halves to even) with each
// digit d replaced by character d + 1 of alphabet.
QString GetPurCode(const QString& name, double rate, int width, const QString& alphabet);
// The product's quantity decimals: character 3 of PrdExt1; 0 when missing.
int GetPrdQtyDec(qint64 prdId, const db::ConnPtr& cnMst);
// mode 1 the output quantity of the bill, 2 the quantity of the input
// product; 0 when none; an empty value for another mode. Throws db::DbError.
QVariant GetBOMQty(const db::ConnPtr& cnMst, qint64 bom1Id, qint64 ipPrdId, int mode);
// Value (quantity times rate) of the sales of kind 165 of the party (all
// parties for 0 or below) dated from fromDate to toDate. Throws db::DbError.
double GetSalesValue(qint64 actId, const QDate& fromDate, const QDate& toDate, const db::ConnPtr& cnYear, int newId,
                     int oldId);
// Gives a document's rows in the bill-wise adjustments (AgA1, AgA2) their new
// prefix and number, both tables in one transaction. Throws db::DbError
// after rolling both back.
void RenumberAgA(const db::ConnPtr& cnYear, const QString& oldPref, qint64 oldNo, const QString& newPref, qint64 newNo,
                 int docId, int newId, int oldId);

// The common library's rates from past documents, the account-group test,
// the document-kind tests and a few small routines on products and rates.
//
// Company and year are the working context's (G.intNewId, G.intOldId);
// connections are passed by the caller.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

class QProgressBar;

// ---- lists handed in as text ---------------------------------------------

// A list of whole numbers "1, 6,8" as numbers; blanks and empty entries are
// ignored. Throws db::DbError (Syntax) for an entry that is not a whole number.
QList<int> ParseIdList(const QString& list);
// A list of quoted codes "'CASH', 'BANK'" as plain texts, quotes and blanks removed.
QStringList ParseQuotedList(const QString& list);
// "?,?,?" for the values, which are appended to params; "NULL" (matches
// nothing in an IN list on both back ends) for none.
QString BindList(const QList<int>& values, QVariantList& params);
QString BindList(const QStringList& values, QVariantList& params);
QString BindList(const QList<qint64>& values, QVariantList& params);

// Kinds of the stock reports' valuation.
extern const char* const kPurchaseKinds;     // "1, 6, 8, ..."
extern const char* const kSaleKinds;         // "2, 5, 7, ..."
extern const char* const kOpeningStockKinds; // "84, 85, 98, 99"

// ---- rates from past documents -----------------------------------------

// The revised rate of the product's newest line in a document of the kinds,
// dated up to and including the date (a tie on the date goes to the larger
// document id); with docId 1 or more the product's line in that document,
// whatever its kind and date. Line amounts and header percentages; 0 when no line.
double GetRevRate(const db::ConnPtr& cnYear, const QDate& date, qint64 prdId, const QString& kindList, qint64 docId);
// The same line through a chain of percentages on the unit rate.
double GetRevRateNet(const db::ConnPtr& cnYear, const QDate& date, qint64 prdId, const QString& kindList,
                     qint64 docId);
// The net amount per unit of the product's first line in the document; 0 when none.
double GetDocLineNetRate(qint64 docId, qint64 prdId, const db::ConnPtr& cnYear);
// True when the account's group has one of the types ("'CASH', 'BANK'").
bool IsActGrpType(const db::ConnPtr& cnMst, qint64 actId, const QString& typeList);

// ---- document-kind tests -------------------------------------------------

bool IsNoteDocKind(int docId);
bool IsInwardDocKind(int docId);
bool IsOutwardDocKind(int docId);

// ---- products and rates ----------------------------------------------------

// A product whose range from extra field 6 to extra field 7 holds the value; 0 when none.
double FindPrdByFldRange(const QVariant& unused, qint64 value, const db::ConnPtr& cnMst);
// Clears the purchase (which 1), sale (2) or both rates (3) of every dated
// rate row of the company's products and deletes the rows left without
// rates, in one transaction. Throws db::DbError after a rollback.
void ClearPrdRates(const db::ConnPtr& cnMst, int newId, int which, QProgressBar* progress);
// Shows "QV_GdnId : " and the id when gdnId is above 0.
void ShowGdnId(int gdnId);

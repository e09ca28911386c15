// Bill-wise adjustment of an account without a window: a document's amount on
// an account is spread over the account's open bills of the opposite effect
// (first in first out by bill date, or by hand), and what is left stays on
// account as the document's own open bill.
//
//   AgA1  open bills: an amount a document put on an account
//   AgA2  adjustments: the part of a bill that a document settled
//
// Every amount is held in whole paise (qint64), read from and written to the
// tables as rupees with two decimals, so no sum drifts.
//
//   LoadPendingBills    a new document: the open bills, allocated FIFO
//   LoadAdjustments     a saved document: its adjustments and the other bills
//   AutoAdjust, SetOnAccount, SetAdjusted   change the allocation in memory
//   Validate            the checks before saving
//   Save                writes the allocation
//   SaveNegative        lowers the document's own open bill to its amount
//   UndoAdjustments     removes the document from the bill-wise records
//
// Each write is one transaction on the year connection (nested as a savepoint
// when the caller holds one); any error rolls it back whole and reaches the
// caller as db::DbError. Nothing here shows a message.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace billwise {

using Paise = qint64;

// Rupees as whole paise (rounded half away from zero) and back.
Paise ToPaise(double rupees);
double ToRupees(Paise p);
// "1234.50"
QString PaiseText(Paise p);
// A typed amount ("12", "12.5", "12.50"); no value when it is not one.
std::optional<Paise> ParsePaise(const QString& text);

// The document whose amount is adjusted, with its account and effects.
struct BillDoc {
    db::ConnPtr mst;       // company masters (account name and group)
    db::ConnPtr year;      // the year database that holds AgA1/AgA2
    int newId = 0, oldId = 0, locId = 0;
    qint64 actId = 0;
    QString ownEffect;     // the document's own effect: '1' debit, '2' credit
    QString billEffect;    // the effect of the bills it settles (the opposite)
    int docId = 0;
    QString docPref;
    qint64 docNo = 0;
    QDate docDate, dueDate;
    qint64 file1Id = 0;
    Paise amount = 0;      // the document's amount on the account
};

// One open bill as the document sees it.
struct BillRow {
    qint64 aga1Id = 0;
    QDate date;
    int docId = 0;
    QString docText;       // prefix and number; empty for an opening balance
    QString typeCode;      // the bill kind's type code
    QString effect;        // '1' Dr, otherwise Cr
    Paise open = 0;        // what is open for this document
    Paise adjusted = 0;    // what this document settles
    qint64 aga2Id = 0;     // this document's saved adjustment, 0 when none
    Paise loaded = 0;      // that adjustment's amount as loaded
};

struct BillState {
    bool newDocument = true;  // loaded by LoadPendingBills
    bool onAccount = false;   // the whole amount stays on account
    QString account;          // the account's name
    QList<BillRow> rows;
    Paise total = 0;          // the document's amount
    Paise adjustedBy = 0;     // what other documents settled against its own bill
    Paise previous = 0;       // its amount as last saved

    Paise adjusted() const;   // settled by this document
    Paise available() const { return total - adjustedBy - adjusted(); }  // left on account
};

BillState LoadPendingBills(const BillDoc& doc);
BillState LoadAdjustments(const BillDoc& doc);

// Spreads what is available over the rows from the top (FIFO).
void AutoAdjust(BillState& s);
// On: no row settles anything; off: the rows are left as they are.
void SetOnAccount(BillState& s, bool on);
// Sets a row's adjusted amount; the refusal text when it may not be.
std::optional<QString> SetAdjusted(BillState& s, int row, Paise value);

struct Refusal {
    QString text;
    int row = -1;  // the row concerned, -1 none
};
// The checks before saving; no value when the state may be saved.
std::optional<Refusal> Validate(const BillState& s);

// Writes the adjustments and the document's own open bill; refused (no
// value written) when Validate refuses.
std::optional<Refusal> Save(const BillDoc& doc, const BillState& s);
// Lowers the document's own open bill to doc.amount: adjustments against it
// stay as far as the amount covers them (in key order), the excess goes back
// to their documents on account; the document's own adjustments go.
void SaveNegative(const BillDoc& doc);
// Removes the document's adjustments and own bills; what others settled
// against its bills goes back to them on account.
void UndoAdjustments(const BillDoc& doc);

}  // namespace billwise

// Pieces that the receipt and dispatch saves share: the report of a failed
// save (after the rollback), the clearing after a save, and the number
// checked again inside the save's transaction.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <exception>

class QLineEdit;
namespace docs { struct Document; }
namespace ui { class DatePicker; }

namespace notes {

class frmNote;

namespace save {

// A database error of a save, reported after the rollback: a short message
// for the operator, the full description to the log.
void reportSaveError(const std::exception& e, qint64 spId);
// Clears the window after a save; it then proposes the next number.
void clearAfterSave(frmNote& w);
// Inside the open transaction: the number if no document of the kinds holds it
// under the prefix, otherwise the next free one.
double freeNumber(const QList<int>& kinds, const QString& prefix, double no);
// Before a save: each extra field's value against its valid type; a refused
// value is reported and its cell takes the focus.
bool checkExtraFields(frmNote& w);
// The header (SP) and posting head (SF1) of a note as its window holds them;
// the kind's bill boxes name the bill number and date it keeps (none: empty
// number, today). The caller adds what its kind keeps more.
void putHeader(docs::Document& doc, frmNote& w, int kind, const QDate& date, qint64 party, bool linked,
               QLineEdit* billNo, ui::DatePicker* billDate);

// A stored line as the daily weighted-average rate saw it.
struct Moved {
    QDate date;
    qint64 prdId = 0;
    double qty = 0;
};
// The quantities that a stored note moved, line by line: a receipt's
// accepted quantity, a dispatch's quantity (none for spId 0).
QList<Moved> storedMoves(qint64 spId, bool receipt);
// Takes the stored quantities out of the daily rates and puts the new ones
// in (a receipt by modes 3 and 1, an issue by modes 4 and 2), so that the
// day's balance follows edits and deletes. Each update is a transaction of
// its own and reports its own failure.
void updateRates(const QList<Moved>& removed, const QList<Moved>& added, bool receipt);

}  // namespace save
}  // namespace notes

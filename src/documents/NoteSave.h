// Pieces that the receipt and dispatch saves share: the report of a failed
// save (after the rollback), the clearing after a save, and the number
// checked again inside the save's transaction.
#pragma once

#include <QList>
#include <QString>

#include <exception>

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

}  // namespace save
}  // namespace notes

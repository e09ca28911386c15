// Pieces of the receipt and dispatch windows' saves: the report of a failed
// save (after the rollback), the clearing after a save, the extra fields
// checked and the header as the window holds it.
#pragma once

#include "records/NoteRecords.h"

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
// Before a save: each extra field's value against its valid type; a refused
// value is reported and its cell takes the focus.
bool checkExtraFields(frmNote& w);
// The header (SP) and posting head (SF1) of a note as its window holds them;
// the kind's bill boxes name the bill number and date it keeps (none: empty
// number, today). The caller adds what its kind keeps more.
void putHeader(docs::Document& doc, frmNote& w, int kind, const QDate& date, qint64 party, bool linked,
               QLineEdit* billNo, ui::DatePicker* billDate);

}  // namespace save
}  // namespace notes

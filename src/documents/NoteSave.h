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
struct NoteDraft;
struct StoreRefusal;

namespace save {

// A database error of a save, reported after the rollback: a short message
// for the operator, the full description to the log.
void reportSaveError(const std::exception& e, qint64 spId);
// Clears the window after a save; it then proposes the next number.
void clearAfterSave(frmNote& w);
// Before a save: each extra field's value against its valid type; a refused
// value is reported and its cell takes the focus.
bool checkExtraFields(frmNote& w);
// The draft's ids, version, number, date, party and header boxes as the
// window holds them; the kind's bill boxes name the bill number and date it
// keeps (none: empty number, today). The caller adds what its kind keeps more.
void putDraftHeader(NoteDraft& d, frmNote& w, int kind, bool linked, QLineEdit* billNo, ui::DatePicker* billDate);
// Shows a refusal of the store, after its rollback, and puts the focus where
// it points; a note changed elsewhere since Edit is shown again.
void showRefusal(frmNote& w, const StoreRefusal& r);

}  // namespace save
}  // namespace notes

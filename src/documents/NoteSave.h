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
class QWidget;
namespace docs { struct Document; }
namespace ui { class DatePicker; }

namespace notes {

class frmNote;
struct NoteDraft;
struct StoreRefusal;
struct StoreResult;

namespace save {

// A database error of a save of the window's note `spId` (0: a new note),
// reported after the rollback: a short message for the operator, the full
// description to the log; a busy database in the words of the window's
// kind, a dispatch's or a receipt's, ending with the id that the save was
// writing (a new note's as the save gave it, or would have). A lost server
// session says that nothing was saved and to save again (LostSaveText); for
// an Edit or a Delete (saving false) it is told in the plain words of any
// action.
void reportSaveError(const frmNote& w, const std::exception& e, qint64 spId, bool saving = true);
// The same for the store of the note `d` (SaveNote).
void reportStoreError(const std::exception& e, const NoteDraft& d);
QString LostSaveText();
// Before a new note is saved: a number whose proposal failed (the box holds
// the 0 the failure left) is read again now. False, after the report, when
// it still can not be read: the save stops without blaming the number.
bool numberReady(frmNote& w);
// A save whose commit was sent and whose answer never came (res.notKnown):
// the window is held as it is until the server tells whether the note was
// kept (docwin::AwaitSaveFate); a note kept is then shown as any saved note
// (showKept), so that Save does not store it twice; one not kept stays as
// typed for Save. Until then Save is refused with words.
void awaitNotKnown(frmNote& w, const NoteDraft& d, const StoreResult& res);
void showKept(frmNote& w, const NoteDraft& d, const StoreResult& res);
// Every action's first step: true while the window waits for such an answer (after words).
bool refusedWhileNotKnown(frmNote& w);
// Save's first step: the same, and where the window was freed before that
// answer came, true unless the server, asked now, says the note was not
// kept (docwin::SaveRefusedWhileFateUnknown).
bool saveRefusedWhileNotKnown(frmNote& w);
// Clears the window after a save; the status bar and the series arrows then
// go on from the note saved under prefix and docNo, the number it was stored
// under.
void clearAfterSave(frmNote& w, const QString& prefix, const QString& docNo);
// Before a save: each extra field's value against its valid type; a refused
// value is reported and its cell takes the focus.
bool checkExtraFields(frmNote& w);
// The draft's ids, version, number, date, party and header boxes as the
// window holds them; the kind's bill boxes name the bill number and date it
// keeps (none: empty number, today). The caller adds what its kind keeps more.
void putDraftHeader(NoteDraft& d, frmNote& w, int kind, bool linked, QLineEdit* billNo, ui::DatePicker* billDate);
// Wires the window's Save, Save & Print, Edit and Delete buttons to a kind's
// routines; Save & Print prints only a note just committed.
void attachButtons(frmNote* w, bool (*saveDoc)(frmNote&), void (*edit)(frmNote&), bool (*erase)(frmNote&));
// A refused value: the message, then the focus on the box that holds it.
// Returns false, for the validation that stops there.
bool refuse(QWidget* focus, const QString& text, const QString& title);
// A committed save into the window: the note's ids, the note to print and
// the last date typed; then the window is cleared for the next number.
void takeSaved(frmNote& w, const NoteDraft& d, const StoreResult& res);
// A saved note opened for its edit: the buttons that leave it off, its date
// and party kept when later documents took from it, and its number and
// prefix read again; it keeps the version it was shown at, which its save
// carries. What the kind's edit mode means is the caller's.
void openForEdit(frmNote& w, bool taken);
// Before an Edit or Delete goes on: true when the note shown is still saved
// at the version shown. Otherwise the window says so and shows the note as
// it stands now ("This note was changed on another computer; it is shown
// again.") or clears itself ("This note was deleted on another computer.").
// A failed read raises.
bool stillAsShown(frmNote& w);
// The note as it stands now, out of any edit, ready for Edit or Delete.
void showAgain(frmNote& w, qint64 spId);
// Delete of the note shown, at the version shown, in one transaction; a
// refusal is shown (a note changed meanwhile is shown again, one deleted
// meanwhile clears the window). True when it was erased; the window is then
// cleared. A database error raises.
bool eraseShown(frmNote& w);
// The saved number and prefix of a note in the window's boxes.
void showSavedNumber(frmNote& w, qint64 spId);
// After an erase: the window cleared and its series read again.
void clearAfterErase(frmNote& w);
// Shows a refusal of the store, after its rollback, and puts the focus where
// it points; a note changed elsewhere since Edit is shown again.
void showRefusal(frmNote& w, const StoreRefusal& r);

}  // namespace save
}  // namespace notes

// The common library's window helpers: the same behaviour in every window
// (select-all on focus, Enter as Tab, clearing, locking and enabling a
// window's controls, combo selection, default dates, report preview options,
// header fields by the stored definition) and the small list helpers.
//
// The routines that take "the controls of a window" walk ui::windowControls
// in creation order and act by the control's kind (text box, combo box, list
// box, date picker, check box, option button, grid, label, line or shape).
#pragma once

#include "platform/db/Database.h"

#include <QString>

class QComboBox;
class QObject;
class QWidget;

// Selects the whole text of a text box (or the text part of a combo box or
// date picker).
void SelAllText(QWidget* box);

// Enter as Tab for windows that preview their keys by hand: a Tab is queued
// behind the current event when the key is Enter (13) and the control's tag
// is not "NOENTER". EnterTabKeyPress leaves date pickers to EnterTabKeyDown,
// so a window that calls both moves once. Windows built on
// ui::installKeyPreview get this without calling either.
void EnterTabKeyPress(QWidget* active, int keyAscii);
void EnterTabKeyDown(QWidget* active, int keyCode);

// Empties the inputs: text boxes, combo and list boxes (no entry), date
// pickers (today, not moved into the year), check boxes and option buttons,
// grids (the heading row and one empty line), labels tagged "val".
void ClearControls(QWidget* window);
// As ClearControls for text, combo, list, date, check and option controls
// (grids and labels keep theirs), then disables every control but labels,
// lines and shapes. Containers (frames, group boxes, tab pages) stay enabled,
// so that enabling one control inside them afterwards makes it usable.
// Reports nothing.
void ClearLockControls(QWidget* window);
// Enables every control but lines and shapes (labels included).
void EnableControls(QWidget* window);

// Selects an entry: by its text (trimmed, case ignored; an unknown text is
// put into the box), or with an empty text by the id it carries (id < 0
// selects nothing; an id no entry carries leaves the selection).
void SetCboSel(QComboBox* cbo, qint64 id, const QString& text);

// Gives every date picker of the window the default document date.
void SetDTPDefDates(QWidget* window);

// Switches on the preview window's options of a report control: its
// properties showCloseButton ... showZoom (eleven, in a fixed order) and
// windowState 2 (maximised) before the last. A property the control does not
// declare shows the notice "(01/21) " and the next one is set.
void SetRptWindow(QObject* report);
// The option names, in the order they are set.
QStringList RptWindowOptions();

// Adds up to ten names (ActName, PrdName, UnitsName) from the table's
// current row on; the table is left on the row after the last one added.
void FillCboActNames(QComboBox* cbo, db::Table& rs);
void FillCboPrdNames(QComboBox* cbo, db::Table& rs);
void FillCboUnitNames(QComboBox* cbo, db::Table& rs);

// Type-ahead in a product list: moves the table's current row to the first
// product whose PrdName begins with the typed text (case ignored), searching
// from the product found last, then from the first row. The typed text is
// taken literally.
void SeekPrdByName(const QString& typed, db::Table& rs);
// Forgets the remembered position (a new product list).
void ResetSeekPrdByName();

// Shows or hides the header fields of an entry window by EntFrmDef of the
// company and kind (all shown when the kind has no row). Reports nothing.
void ApplyEntFrmDef(QWidget* window, int newId, int docId);

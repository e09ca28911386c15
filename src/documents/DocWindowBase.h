// What the document windows share: the note window, the production windows
// and the stock adjustment windows build their header the same way, number
// and step through their documents the same way, look up parties and
// products the same way and report a failed save the same way. Each window
// keeps its own names and messages; the routines here take them.
#pragma once

#include "core/LibWinValues.h"
#include "records/NoteDoc.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class ComboBox;
class DatePicker;
class FlexGrid;
}  // namespace ui

namespace docwin {

// ---- construction: controls named after themselves ---------------------------

QLabel* MakeLabel(QWidget* parent, const QString& text, const char* name);
QLineEdit* MakeBox(QWidget* parent, const char* name);
ui::ComboBox* MakeCombo(QWidget* parent, const char* name);
// A date picker showing dd/MM/yyyy.
ui::DatePicker* MakeDate(QWidget* parent, const char* name);
// A button that never becomes the default button of the window.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption);
// The two series buttons cmdUp and cmdDown: arrow faces of the symbol font,
// or the triangles themselves where that font is missing.
void MakeSeriesButtons(QWidget* parent, QPushButton*& up, QPushButton*& down, bool bold);
// The narration takes Enter as every box does: it moves on without a line
// break; Ctrl+Enter or Shift+Enter starts a new line in the box.
void WireNarration(QPlainTextEdit* box);
// The buttons of a document window: the space bar does not press them
// (Enter, a click or the Alt letter does), however the button got the
// focus, so text typed on past the narration can not save, cancel or leave
// the document.
void NoSpacePress(const QList<QPushButton*>& buttons);

// ---- the numbering header ---------------------------------------------------

// The header controls every numbered window has (whatever their names in it).
struct Header {
    QPushButton *up = nullptr, *down = nullptr;
    QLineEdit *prefix = nullptr, *docNo = nullptr;
    QPushButton *cmdNew = nullptr, *cmdEdit = nullptr, *cmdDelete = nullptr, *cmdSearch = nullptr,
                *cmdPrint = nullptr, *cmdCancel = nullptr, *cmdClose = nullptr;
    // The prefix and number of the document last shown (MarkShown).
    QString shownPrefix;
    double shownNo = -1;
};
// After a saved document is shown: its prefix and number as the boxes hold them.
void MarkShown(Header& h);
// The empty window: number boxes, series buttons, New, Close, Search and
// Cancel usable.
void EnableBrowsing(const Header& h);
// A document being entered or edited: the number boxes, series buttons and
// New, Edit, Delete, Search and Print are locked until it is saved or cancelled.
void LockForEntry(const Header& h);
// A new document under that prefix and number: every control enabled, the
// window cleared (clear), the number put back and the header locked.
void OpenForEntry(QWidget* window, const Header& h, const QString& prefix, qint64 number,
                  const std::function<void()>& clear);
// Keys of the number boxes: PageUp and PageDown in the prefix box step
// through the series; the number box takes digits, Backspace and Enter (and
// what extraKey allows); both select their text on focus; leaving the prefix
// proposes its next number, leaving the number box runs its check (false
// keeps the focus there).
void WireNumberBoxes(QWidget* owner, const Header& h, std::function<void(bool up)> step,
                     std::function<void()> validatePrefix, std::function<bool()> validateDocNo,
                     std::function<bool(int key)> extraKey = {});

// The number box's check, the same in every numbered window: an empty box
// clears the window; a number that is taken shows its document; a free one
// asks `question` and starts a new document, or puts the shown document's
// number back and keeps the focus in the box.
struct DocNoCheck {
    QString question;                                         // "Do you want to add new Document?"
    std::function<void()> clearWindow;                        // the prefix already emptied
    // The id of the document with that number; 0 for none; below 0 when the
    // number is taken elsewhere and find has said so (the number is kept).
    // Throws on a failed look-up.
    std::function<qint64(const QString& prefix, double no)> find;
    std::function<bool(qint64 id)> show;
    std::function<void(const QString& prefix, qint64 number)> startNew;
    std::function<void()> putBack;
    std::function<void(const std::exception&)> report;
    // The number typed, as a whole document number.
    std::function<qint64(double no)> whole;
    // Optional, run when the boxes hold the prefix and number of the document
    // last shown: false when the document on screen was changed or deleted
    // elsewhere since it was shown (the window has said so and shown it as it
    // stands, or cleared itself); the move out of the box is then not made,
    // so a button clicked from the box (Edit) does not act on it.
    std::function<bool()> stillAsShown;
};
// Returns false when the focus is to stay in the number box; blnNewDoc is
// set false when the operator declines.
bool CheckDocNo(const Header& h, const DocNoCheck& c, bool& blnNewDoc);

// Puts the number of the document on screen (SP) back into the number
// boxes; with no document on screen (or one deleted meanwhile) the number box
// is emptied and the prefix box keeps its series.
void PutBackNoteNumber(const Header& h, qint64 spId);

// Reads a saved document and shows it in the window: false when it does not
// exist or the read failed (after report). The window's boxes are emptied
// first, so nothing of a document shown before stays where this one is empty.
template <class Read, class Show, class Report>
bool ReadAndShow(QWidget* window, Read read, Show show, Report report)
{
    decltype(read()) doc;
    try {
        doc = read();
    } catch (const std::exception& e) {
        report(e);
        return false;
    }
    if (!doc)
        return false;
    ClearValues(window);
    show(*doc);
    return true;
}

// "Are you sure to Quit?" (Yes/No, No the default unless yesDefault); true for Yes.
bool ConfirmQuit(bool yesDefault = false);
// A window's own Close while the window is held at a save whose fate is not
// known yet (SaveFate.h): the close goes to the hold, which refuses it in
// words (or, past the limit with the server holding the save, and when
// nothing can tell, asks whether to close); in a window freed at the limit
// whose save's answer is not told yet, the question says what becomes of
// that save (AskCloseWhileFateUntold), and Yes closes it. True then, and
// the caller asks nothing of its own.
bool CloseWhileFateUnknown(QWidget* window);

// Runs a look-up dialog modally on the caller's stack. The look-ups delete
// themselves on close, which would free a stack object twice: that is turned
// off here. The dialog leaves its choice in the context, as it always does.
template <class Dialog>
void RunLookup(QWidget* parent)
{
    Dialog dlg(parent);
    dlg.setAttribute(Qt::WA_DeleteOnClose, false);
    dlg.exec();
}

// ---- grid columns -----------------------------------------------------------------

// Narrows column `narrow` (not below minWidth pixels) so that the columns up
// to `last` show in the grid's width, room for a vertical scroll bar kept.
void FitColumnsInView(ui::FlexGrid* grid, int narrow, int last, int minWidth);

// ---- the extra-field grid -------------------------------------------------------

// Fills the grid (Sr., name, value, field id, valid type) with the kind's
// extra fields and, for a saved document, their values. Throws db::DbError.
void FillExtraFields(ui::FlexGrid* grid, int docId, qint64 spId);
// The grid and its value box: Enter in the grid moves to the next cell; a key
// on a value cell (apostrophes dropped) goes to valueKey, which opens the box;
// Enter in the box commits its text into the cell when check allows, else the
// box keeps the focus, and goes on to the next field (from the last one to
// the next control, the narration); Tab in the box commits as Enter does and
// leaves the grid as Tab on it does; leaving the box otherwise hides it.
void WireExtraFields(QWidget* owner, ui::FlexGrid* grid, QLineEdit* box, std::function<void(int& key)> valueKey,
                     std::function<bool()> check);
// A value against its field's valid type ("1" not blank, "2" not negative,
// "3" above zero); a refused one is said (blank means empty, or only blanks
// when blankTrimmed).
bool CheckExtraValue(const QString& valid, const QString& text, bool blankTrimmed);

// ---- stepping through a series ------------------------------------------------

// A document of a series: its id and number.
using SeriesEntry = notes::SeriesEntry;

// The messages and rules of one window's series.
struct SeriesTexts {
    QString noRecordsTitle;  // "Search DC"
    QString last, first;     // "Last DC of the series", "First DC of the series"
    // Opening on the number shown when the step runs past either end: true
    // takes the first document of the series, false stays on the one shown.
    bool firstPastEnd = true;
};

// The series being stepped: opened by the first step on the documents of the
// prefix shown (all of the kind for an empty prefix), then moved one document
// at a time. It works on the window's own state (open flag, entries,
// position), which the window may show as its own.
class Series {
public:
    using Reader = std::function<QList<SeriesEntry>(const QString& prefix, bool byPrefix)>;
    Series(bool& open, QList<SeriesEntry>& entries, int& pos, Reader reader, SeriesTexts texts);

    void close();
    void setTexts(SeriesTexts texts) { m_texts = std::move(texts); }
    // The document just saved: the next step that opens the series under the
    // same prefix, with no number shown, goes on from it.
    void resumeAfter(const QString& prefix, double docNo);
    // One step; the id of the document to show, or 0 (nothing to show: an
    // empty series after its message and `emptied`, or a failed read after
    // `report`).
    qint64 step(bool up, const QString& prefix, const QString& docNoText, const std::function<void()>& emptied,
                const std::function<void(const std::exception&)>& report);
    // Reads an open series again (after a delete, or a document gone): an
    // empty one closes, otherwise the position stays within it.
    void reread(const std::function<void(const std::exception&)>& report);
    const QString& prefix() const { return m_prefix; }

private:
    bool& m_open;
    QList<SeriesEntry>& m_entries;
    int& m_pos;
    Reader m_reader;
    SeriesTexts m_texts;
    QString m_prefix;  // the prefix the open series was read with
    bool m_byPrefix = false;
    QString m_resumePrefix;
    double m_resumeNo = 0;   // 0: nothing saved to go on from
};

// Says in the main window's status bar what was saved and under which number
// (the window clears after a save, so the number would not be seen).
void ShowSaved(QWidget* window, const QString& prefix, const QString& docNo);

// ---- the numbered entry window ----------------------------------------------------

// The base of the numbered entry windows that step through a series of their
// kind (production, shortage and excess): the series with its buttons and
// keys, the state every such window has, the quit question and the series
// closed with the window. The window fills m_header when it builds itself.
class NumberedWindow : public QWidget {
    Q_OBJECT
public:
    bool blnNewDoc = false;
    bool blnSaved = false;
    bool blnBrowseOpen = false;

    void CmdUpClick() { step(true); }
    void CmdDownClick() { step(false); }
    // "Are you sure to Quit?"; Yes closes the window.
    void CmdCloseClick();
    // Shows a saved document; false when it is gone or could not be read.
    virtual bool ShowDocById(qint64 id) = 0;

protected:
    NumberedWindow(QWidget* parent, Series::Reader reader, SeriesTexts texts);
    void closeEvent(QCloseEvent* e) override;
    void closeSeries() { m_browse.close(); }
    // After a save has cleared the window: the status bar tells the number
    // saved, and the series arrows go on from it.
    void savedAs(const QString& prefix, const QString& docNo)
    {
        ShowSaved(this, prefix, docNo);
        m_browse.resumeAfter(prefix, docNo.toDouble());
    }
    // One step through the series; the document reached is shown with Edit,
    // Delete and Print usable.
    void step(bool up);
    // The series turned out empty (after "No records"): the window clears itself.
    virtual void seriesEmpty(bool up) = 0;
    virtual void reportError(const std::exception& e) = 0;

    Header m_header;
    QList<SeriesEntry> m_series;
    int m_seriesPos = -1;
    Series m_browse;
};

// ---- parties -------------------------------------------------------------------

// The company's account with that code (ActUsrCode1) or name, trimmed and in
// any case; 0 for none.
qint64 PartyIdByCode(const QString& code);
qint64 PartyIdByName(const QString& name);
// The code box's look-up: 0 after "There is no party with this code.".
qint64 FindPartyByCode(const QString& code);
QString PartyCode(qint64 actId);
QString PartyName(qint64 actId);
// Fill the product list (the company's products by name) and the unit list
// (by short name). Throw db::DbError.
void FillProducts(ui::ComboBox* list);
void FillUnits(ui::ComboBox* list);
// Fills a party list with the company's accounts whose group type is one of
// `groupTypes` (an SQL list of constants, "('ASST','LIAB')"), by name; only
// those of the year when ofYear. Throws db::DbError.
void FillParties(ui::ComboBox* list, const char* groupTypes, bool ofYear = false);
// A name not found: asks whether to add the party and, on Yes, opens the
// account master on the name when the user may add accounts (else says he
// may not). True when the operator answered Yes.
bool OfferNewParty(const QString& name, qint64 actGrpId);

// ---- products ---------------------------------------------------------------------

// Look-ups within the current company (trimmed, any case); 0 for none. They
// throw db::DbError, so a failed look-up is never taken for "not found".
qint64 PrdIdByCode(const QString& code);
qint64 PrdIdByName(const QString& name);
qint64 UnitIdByName(const QString& name);
// A product with its first unit.
struct Product {
    qint64 id = 0;
    QString code, name;
    qint64 unitId = 0;
    QString unitName;
    int qtyDec = 2;   // its quantity decimals (engine's PrdQtyDec)
};
std::optional<Product> ReadProduct(qint64 prdId);
// The product with that code or name (as the look-ups above); none when not found.
std::optional<Product> ProductByCode(const QString& code);
std::optional<Product> ProductByName(const QString& name);

// ---- quantities and amounts of a line -------------------------------------------------

// The quantity decimals of the row's product for a grid's rule (engine's
// ReadPrdQtyDec); no value after a failed read, which is reported (the rule
// then refuses the value).
std::optional<int> QtyDecOf(qint64 prdId);
// A stored quantity or rate as a grid shows it: with the decimals (two for 0
// or none, as FormatDec writes them) or with as many as it holds when that is
// more, or as the plain number when even that would change it, so the text
// always reads back as the value (a document shown and saved again keeps its
// figures).
QString FigureText(double value, int decimals);
// A typed amount on a line: the rate it gives (amount / quantity, two
// decimals) and the amount the line keeps, quantity x that rate with two
// decimals: the amount shown, summed, saved and printed.
struct RateAndAmount {
    QString rate, amount;
};
RateAndAmount FromTypedAmount(double amount, double qty);

// ---- a failed save -----------------------------------------------------------------

// How a window words a failed save (after its rollback).
struct SaveErrorTexts {
    // Another user holds the rows: the message, followed by the document id
    // (empty: reported as any other error).
    QString busy;
    // Any other error: empty gives the short note message ("(Saving): ...");
    // otherwise plain words that nothing was saved (that another user was
    // saving the same data, for a busy database) followed by this text,
    // under "Save Error". Either way the error's own text (the server's
    // words, say) is the box's details and goes to the log.
    QString again;
};
void ReportSaveError(const std::exception& e, qint64 id, const SaveErrorTexts& texts);
// The same, the id that the busy words name found only when they are said
// (a new document's, after the rollback: IdBeingWritten); where it can not
// be known the words say so (IdNotKnownText) in its place.
void ReportSaveError(const std::exception& e, const std::function<std::optional<qint64>()>& id, const SaveErrorTexts& texts);
// The id that a failed save was writing its document under: `id`, the
// document's own, or for a new document (0) the key of `table` that the save
// gave it, or else would give it now (db::keyOfFailedWrite on the year).
std::function<std::optional<qint64>()> IdBeingWritten(qint64 id, const QString& table, const QString& keyColumn);
QString IdNotKnownText();

// The wordings in use.
SaveErrorTexts DispatchSaveTexts();    // dispatch notes
SaveErrorTexts ReceiptSaveTexts();     // receipt notes
SaveErrorTexts ProductionSaveTexts();  // production and stock adjustment entries

}  // namespace docwin

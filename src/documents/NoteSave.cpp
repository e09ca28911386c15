/*
 * Carries a note between its window and the store: the header goes out in a NoteDraft, and the
 * store's answer is put back on the screen. takeSaved, showRefusal and awaitNotKnown each handle
 * one outcome, and the last leads on to showKept once the note proves to be stored. The shown note
 * is known by w.lngTrnId and its version by w.lngDocVer, which stillAsShown and eraseShown use to
 * notice changes made elsewhere. clearAfterSave and clearAfterErase empty the window, while
 * showAgain loads a note back into it.
 */
#include "documents/NoteSave.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "documents/DocWindowBase.h"
#include "documents/SaveFate.h"
#include "records/DocWriter.h"
#include "records/NoteStore.h"
#include "records/NoteDoc.h"
#include "records/NoteKinds.h"
#include "documents/frmNote.h"
#include "engine/WTRate.h"
#include "platform/db/Database.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/MsgBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace notes::save {

// Tests the value in column 2 by the rule code in column 4 and stops at the first row that fails,
// with the cursor on it. A value of 0 passes rule 2 and fails rule 3, -1 fails both, and a row
// with another code is not checked.
bool checkExtraFields(frmNote& w)
{
    ui::FlexGrid* ex = w.fgExtra;
    for (int r = 1; r < ex->rows(); ++r) {
        const QString code = ex->textMatrix(r, 4).trimmed();
        const QString value = ex->textMatrix(r, 2);
        QString message;
        if (code == QLatin1String("1") && value.trimmed().isEmpty())
            message = QStringLiteral("Blank Value is not allowded.");
        else if (code == QLatin1String("2") && Val(value) < 0)
            message = QStringLiteral("Value less than zero is not allowded.");
        else if (code == QLatin1String("3") && Val(value) <= 0)
            message = QStringLiteral("Value can not be Less than or equal to zero or blank.");
        if (!message.isEmpty()) {
            ui::MsgBox(message, ui::vbInformation, QStringLiteral("Validation Message"));
            ex->setRow(r);
            ex->setCol(2);
            ex->setFocus();
            return false;
        }
    }
    return true;
}

void putDraftHeader(NoteDraft& d, frmNote& w, int kind, bool linked, QLineEdit* billNo, ui::DatePicker* billDate)
{
    d.kind = kind;
    // A new note goes out under id 0 even if lngTrnId still holds the note shown before.
    d.spId = w.blnNewDoc ? 0 : w.lngTrnId;
    d.version = w.lngDocVer;
    d.sf1Id = w.lngDocSF1Id;
    d.prefix = w.TxtDocPrefix->text();
    d.number = w.txtDocNo->text();
    d.date = w.DTPDate->value();
    d.partyId = qint64(Val(ui::Tag(w.TxtParty)));
    d.linked = linked;
    // The boxes by the column they fill, named as their labels show them.
    auto label = [&w](const char* name) {
        auto* l = w.findChild<QLabel*>(QLatin1String(name));
        // The ampersand marks the shortcut key in a label, so "&LR No" is named "LR No". A label
        // the window lacks gives an empty name.
        return l ? l->text().remove(QLatin1Char('&')).trimmed() : QString();
    };
    d.labels = {{"DocPref", QStringLiteral("document prefix")},
                {"PONo", label("lblOrderNo")},
                {"DCNo", label("lblDCNo")},
                {"BillNo", billNo ? label(billNo == w.txtInvNo ? "lblInvNo" : "lblBillNo") : QString()},
                {"LRNo", label("lblLRNo")},
                {"VehNo", label("lblVehNo")},
                {"TPTName", label("lblTnpt")},
                {"DocRmk", label("lblRmk")},
                {"AmtRct", label("lblQty")},
                {"NetAmt", label("lblNet")}};
    // The line columns by the grid's headings: a figure by the heading
    // alone ("Pack Nos"), a text as "Remark column".
    const GridColumns& c = ColumnsOf(w.kind().family);
    // A receipt takes its Qty heading from chlQty, the other kinds from qty. A negative index
    // means that the grid has no such column; it is skipped below, as is a figure with a blank
    // heading.
    const bool receipt = w.kind().receipt;
    const QList<std::pair<const char*, int>> figures{
        {"ArtNo", c.artNo},  {"Qty", receipt ? c.chlQty : c.qty}, {"Qty1", c.rcvQty},     {"Qty2", c.rejQty},
        {"Qty3", c.accQty},  {"Qty5", c.convQty},                  {"Qty6", c.poQty},      {"Rate", c.rate},
        {"QtyPrd2", c.retQty}, {"RatePrd2", c.retRate}};
    for (const auto& [column, col] : figures)
        if (const QString h = col >= 0 ? w.Fg->textMatrix(0, col).trimmed() : QString(); !h.isEmpty())
            d.labels.insert(QLatin1String(column), h);
    for (const auto& [column, col] : {std::pair{"PrdExt3", c.remark}, std::pair{"RgEntNo", c.reason}})
        if (col >= 0)
            d.labels.insert(QLatin1String(column), QStringLiteral("%1 column").arg(w.Fg->textMatrix(0, col).trimmed()));
    // A window without the picker still sends a date, today's, beside the empty text of its
    // missing box.
    auto dateOr = [](ui::DatePicker* p) { return p ? p->value() : QDate::currentDate(); };
    d.header = {{"PONo", w.TxtOrderNo->text()},
                {"PODate", w.DTPOrderDate->value()},
                {"DCNo", w.txtDCNo ? w.txtDCNo->text() : QString()},
                {"DCDate", dateOr(w.dtpDCDate)},
                {"BillNo", billNo ? billNo->text() : QString()},
                {"BillDate", dateOr(billDate)},
                {"LRNo", w.txtLRNo->text()},
                {"LRDate", w.DTPLRDate->value()},
                {"VehNo", w.txtVehNo->text()},
                {"TPTName", w.txtTnpt->text()},
                {"DocRmk", w.txtRmk->toPlainText()}};
}

void showRefusal(frmNote& w, const StoreRefusal& r)
{
    ui::MsgBox(r.text, r.icon, r.title);
    // The box that holds a refused header value.
    const QHash<QString, QWidget*> boxes{{QStringLiteral("DocPref"), w.TxtDocPrefix}, {QStringLiteral("PONo"), w.TxtOrderNo},
                                         {QStringLiteral("DCNo"), w.txtDCNo},         {QStringLiteral("BillNo"), w.txtInvNo ? static_cast<QWidget*>(w.txtInvNo) : w.txtBillNo},
                                         {QStringLiteral("LRNo"), w.txtLRNo},         {QStringLiteral("VehNo"), w.txtVehNo},
                                         {QStringLiteral("TPTName"), w.txtTnpt},      {QStringLiteral("DocRmk"), w.txtRmk}};
    // A negative line means that the refusal is not about a grid line. If its column has an
    // enabled box, that box takes the focus and the method ends; otherwise the kind of refusal
    // decides below.
    if (r.line < 0) {
        if (QWidget* box = boxes.value(r.column); box && box->isEnabled()) {
            box->setFocus();
            return;
        }
    }
    switch (r.what) {
    case StoreRefusal::What::Stale:
        showAgain(w, w.lngTrnId);
        break;
    case StoreRefusal::What::Number:
        w.txtDocNo->setFocus();
        break;
    default:
        if (r.line >= 0 && r.line + 1 < w.Fg->rows()) {
            w.Fg->setRow(r.line + 1);
            w.Fg->setFocus();
        }
        break;
    }
}

QString LostSaveText()
{
    return QStringLiteral("The connection to the database server was lost, so nothing was saved. Please save again.");
}

namespace {

// Splits a connection lost during a save from all other errors, which go to
// docwin::ReportSaveError. kNoAnswerAtCommit is kept out of the first branch because a commit
// without an answer may have gone through, while LostSaveText says that nothing was saved.
void reportWithId(const std::exception& e, const std::function<std::optional<qint64>()>& id, bool receipt, bool saving)
{
    const auto* d = dynamic_cast<const db::DbError*>(&e);
    if (saving && d && d->isConnectionLost() && d->number() != db::DbError::kNoAnswerAtCommit) {
        // A server that stopped answering is told in its own words.
        ui::MsgBox(!d->isNoAnswer()                         ? LostSaveText()
                   : d->number() == db::DbError::kNoAnswer ? d->description() + QStringLiteral(" Please save again.")
                                                           : d->description(),
                   ui::vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    docwin::ReportSaveError(e, id, receipt ? docwin::ReceiptSaveTexts() : docwin::DispatchSaveTexts());
}

// A new note (0) has no id of its own yet: the busy words name the one the
// save was writing it under, or would have, read only when they are said
// (after the rollback).
std::function<std::optional<qint64>()> noteId(qint64 spId)
{
    return docwin::IdBeingWritten(spId, QStringLiteral("SP"), QStringLiteral("SPId"));
}

}  // namespace

void reportSaveError(const frmNote& w, const std::exception& e, qint64 spId, bool saving)
{
    reportWithId(e, noteId(spId), w.kind().receipt, saving);
}

// Needs no window: the receipt or dispatch wording follows the draft's kind, and an unknown kind
// gets the dispatch wording.
void reportStoreError(const std::exception& e, const NoteDraft& d)
{
    const NoteKind* kind = NoteKindOf(d.kind);
    reportWithId(e, noteId(d.spId), kind && kind->receipt, true);
}

// Nothing is read when the note is not new, when NumberUnread is false, or when the box already
// holds a usable number. Otherwise ProposeNumber is tried, and a failure is reported and gives
// false, so the save does not start without a number.
bool numberReady(frmNote& w)
{
    if (!w.blnNewDoc || !w.NumberUnread() || DocNumberOf(w.txtDocNo->text()))
        return true;
    try {
        w.ProposeNumber();
        return true;
    } catch (const std::exception& e) {
        reportSaveError(w, e, 0);
        return false;
    }
}

void attachButtons(frmNote* w, bool (*saveDoc)(frmNote&), void (*edit)(frmNote&), bool (*erase)(frmNote&))
{
    // The window is also the context object of each connection, so Qt drops the connections with
    // it and w is not used after it is gone.
    QObject::connect(w->CmdSave, &QPushButton::clicked, w, [w, saveDoc] { saveDoc(*w); });
    QObject::connect(w->CmdsavePrint, &QPushButton::clicked, w, [w, saveDoc] {
        if (saveDoc(*w))
            w->PrintSaved();
    });
    QObject::connect(w->CmdEdit, &QPushButton::clicked, w, [w, edit] { edit(*w); });
    QObject::connect(w->CmdDelete, &QPushButton::clicked, w, [w, erase] { erase(*w); });
}

// The answer is always false, so a check can tell the user and give up in one statement: return
// refuse(box, text, title). With a null or disabled box the focus is not moved.
bool refuse(QWidget* focus, const QString& text, const QString& title)
{
    ui::MsgBox(text, ui::vbInformation, title);
    if (focus && focus->isEnabled())
        focus->setFocus();
    return false;
}

void takeSaved(frmNote& w, const NoteDraft& d, const StoreResult& res)
{
    if (d.linked)
        w.lngLnkTrn1Id = res.lnkTrn1Id;
    w.lngTrnId = res.spId;
    w.lngDocSF1Id = res.sf1Id;
    w.curMdlDefMId = res.mdlDefMId;
    w.blnSaved = true;
    G.lngPrnTrnId = qint32(res.spId);
    G.dtLastDocDt = d.date;
    // The number the store gave (the next free one when the number typed
    // was taken meanwhile), never the one the box offered.
    clearAfterSave(w, d.prefix, DocNoText(res.docNo));
}

void openForEdit(frmNote& w, bool taken)
{
    // Everything is enabled first and the exceptions are switched off after it; the other way
    // round, EnableControls could open them again. Prefix, number and link button stay closed
    // while a saved note is edited.
    EnableControls(&w);
    for (QWidget* b : {static_cast<QWidget*>(w.cmdUp), static_cast<QWidget*>(w.cmdDown), static_cast<QWidget*>(w.CmdNew),
                       static_cast<QWidget*>(w.CmdEdit), static_cast<QWidget*>(w.CmdDelete),
                       static_cast<QWidget*>(w.CmdSearch), static_cast<QWidget*>(w.CmdPrint),
                       static_cast<QWidget*>(w.TxtDocPrefix), static_cast<QWidget*>(w.txtDocNo),
                       static_cast<QWidget*>(w.CmdLink)})
        b->setEnabled(false);
    if (taken)
        for (QWidget* b : {static_cast<QWidget*>(w.DTPDate), static_cast<QWidget*>(w.TxtParty),
                           static_cast<QWidget*>(w.CboParty)})
            b->setEnabled(false);
    w.blnNewDoc = false;
    showSavedNumber(w, w.lngTrnId);
    if (w.DTPDate->isEnabled())
        w.DTPDate->setFocus();
}

// If the window holds version 3 and the store has 4, the user is told and the note is shown again.
// No version at all means that the note is gone, and the window is cleared. Only on true may the
// caller go on, as either failure has already replaced what the window showed.
bool stillAsShown(frmNote& w)
{
    const qint64 spId = w.lngTrnId;
    const std::optional<qint64> now = CurrentVersion(spId);
    if (now && *now == w.lngDocVer)
        return true;
    if (!now) {
        ui::MsgBox(DeletedElsewhereText(), ui::vbExclamation, QStringLiteral("Informative message"));
        clearAfterErase(w);
        return false;
    }
    ui::MsgBox(ChangedElsewhereText(), ui::vbExclamation, QStringLiteral("Informative message"));
    showAgain(w, spId);
    return false;
}

void showAgain(frmNote& w, qint64 spId)
{
    w.blnEditMode = false;
    // The edit is given up before the note is loaded. spId is a copy, so it stays good even if
    // cancelling changes w.lngTrnId.
    w.CmdCancelClick();
    if (w.ShowDocById(spId)) {
        w.CmdEdit->setEnabled(true);
        w.CmdDelete->setEnabled(true);
    }
}

bool eraseShown(frmNote& w)
{
    const StoreResult res = EraseNote(w.kind().docId, w.lngTrnId, w.lngDocVer);
    if (res.refusal) {
        showRefusal(w, *res.refusal);
        // showRefusal has already given the message. A note deleted elsewhere then leaves the
        // window as an erase would, but the answer stays false because this call erased nothing.
        if (res.refusal->what == StoreRefusal::What::Deleted)
            clearAfterErase(w);
        return false;
    }
    clearAfterErase(w);
    return true;
}

void showSavedNumber(frmNote& w, qint64 spId)
{
    const auto& y = RequireConn(G.cnYear);
    w.txtDocNo->setText(DocNoText(GetFldVal(y, QStringLiteral("select DocNo from SP where SPId = ?"), {spId})));
    w.TxtDocPrefix->setText(Str(GetFldVal(y, QStringLiteral("select DocPref from SP where SPId = ?"), {spId})));
}

void clearAfterErase(frmNote& w)
{
    ClearControls(&w);
    ClearLockControls(&w);
    w.ClearForm();
    w.TxtDocPrefix->setFocus();
    // Comes after the form is cleared; unlike clearAfterSave, this path has no saved number to
    // hand to NoteSaved.
    w.ReadSeriesAgain();
}

bool refusedWhileNotKnown(frmNote& w) { return docwin::RefusedWhileFateUnknown(&w, QStringLiteral("note")); }

bool saveRefusedWhileNotKnown(frmNote& w) { return docwin::SaveRefusedWhileFateUnknown(&w, QStringLiteral("note")); }

void awaitNotKnown(frmNote& w, const NoteDraft& d, const StoreResult& res)
{
    const QString docNo = DocNoText(res.docNo);
    // The outcome can arrive after the window is gone, so the callback holds a pointer that turns
    // null with it, and its own copies of the draft and the result.
    QPointer<frmNote> window(&w);
    docwin::AwaitSaveFate(&w, res.notKnown, res.notKnownText,
                          {QStringLiteral("note"), d.prefix, docNo, [window, d, res] {
                               if (window)
                                   showKept(*window, d, res);
                           }});
}

void showKept(frmNote& w, const NoteDraft& d, const StoreResult& res)
{
    // The note as it was stored, shown as any saved note: Save stores
    // nothing more, Print prints it, Edit opens it (Cancel closes the series).
    if (d.linked)
        w.lngLnkTrn1Id = res.lnkTrn1Id;
    G.lngPrnTrnId = qint32(res.spId);
    G.dtLastDocDt = d.date;
    showAgain(w, res.spId);
    // Raised after showAgain, so that neither its cancel nor its reload can undo the flag.
    w.blnSaved = true;
    w.NoteSaved(d.prefix, DocNoText(res.docNo));
}

// Prefix and number come in as arguments because the controls are cleared before NoteSaved is
// called, so the boxes can no longer be relied on for them. Edit mode is dropped before ClearForm
// runs.
void clearAfterSave(frmNote& w, const QString& prefix, const QString& docNo)
{
    ClearLockControls(&w);
    ClearControls(&w);
    w.blnEditMode = false;
    w.ClearForm();
    w.NoteSaved(prefix, docNo);
    w.TxtDocPrefix->setFocus();
}

}  // namespace notes::save

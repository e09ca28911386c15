/*
 * Carries a receipt window through validation, saving, editing and deletion. A full save checks
 * the window, copies it into a NoteDraft and gives that to the store, whose result is a refusal,
 * an unknown outcome or a saved receipt. A linked receipt of the GrnNonRet family takes a shorter
 * path: EditClick sets blnEditMode, and SaveDoc then updates only the rates. Edits, deletions and
 * rate updates first compare the stored receipt with the one on screen, so that a change made
 * elsewhere is not overwritten.
 */
#include "documents/ReceiptSave.h"
#include "documents/SaveFate.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QVChkRgt.h"
#include "core/QtyDecimals.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"
#include "documents/NoteSave.h"
#include "records/NoteStore.h"
#include "documents/ReceiptGrid.h"
#include "documents/frmNote.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace notes {

namespace {

const QString kVm = QStringLiteral("Validation message");
const QString kVM = QStringLiteral("Validation Message");

// A negative column means the layout lacks it, and it reads as 0, so callers can ask for a cell
// without testing the family first.
double cellNum(ui::FlexGrid* g, int row, int col) { return col < 0 ? 0 : Val(g->textMatrix(row, col)); }

// The source offer of a linked line sits just before its balance.
int offerCol(const GridColumns& c) { return c.srcBal - 1; }

using save::clearAfterSave;
using save::refuse;
using save::reportSaveError;

}  // namespace

void ReceiptSave::attach(frmNote* w) { save::attachButtons(w, &SaveDoc, &EditClick, &DeleteClick); }

// ------------------------------------------------------------------ validation

bool ReceiptSave::ValidateDoc(frmNote& w)
{
    // Checks run from the header to the lines to the database, and the first failure shows its
    // message and ends the validation. The window is not left untouched: the date may be moved
    // even when a later check refuses.
    const NoteKind& k = w.kind();
    const GridColumns& c = ColumnsOf(k.family);
    ui::FlexGrid* fg = w.Fg;
    w.DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, w.DTPDate->value()));
    // The party's id is held in the box's tag, not its text, so a name on screen with no id behind
    // it still counts as no party.
    const qint64 party = qint64(Val(ui::Tag(w.TxtParty)));
    if (party == 0)
        return refuse(w.TxtParty, QStringLiteral("Please select the party."), kVm);
    if (w.txtDocNo->text().isEmpty())
        return refuse(w.txtDocNo, QStringLiteral("Please enter the document number."), kVm);
    // With blnDocValid set, these header boxes become mandatory as well, and the line loop below
    // also demands a unit.
    if (w.blnDocValid) {
        const QList<std::pair<QWidget*, QString>> strict{
            {w.TxtOrderNo, QStringLiteral("Enter Order No.")}, {w.txtDCNo, QStringLiteral("Enter DC No.")},
            {w.txtLRNo, QStringLiteral("Enter LR No.")},       {w.txtVehNo, QStringLiteral("Enter Vehicle No.")},
            {w.txtTnpt, QStringLiteral("Enter Transport name.")}, {w.txtRmk, QStringLiteral("Enter document remark.")}};
        for (const auto& [box, message] : strict) {
            // A window without this box has a null pointer here, and the rule is passed over.
            if (!box)
                continue;
            // The remark is the one multi-line box; the others are cast to QLineEdit unchecked, so
            // a box of another type added to the list needs its own branch.
            const QString text = box == w.txtRmk ? w.txtRmk->toPlainText() : static_cast<QLineEdit*>(box)->text();
            if (text.trimmed().isEmpty())
                return refuse(box, message, kVM);
        }
    }
    // Row 0 is the heading and the last row is the blank entry row, so product lines run from 1 to
    // rows - 2. With 4 rows the lines are 1 and 2; with 2 rows there are none.
    if (fg->rows() <= 2)
        return refuse(fg, QStringLiteral("Please select at least one product."), kVm);
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        QString message;
        // One message per line, the first that applies. The balance rule concerns only linked
        // GrnNonRet receipts: a challan quantity of 12 against a balance of 10 is refused.
        if (w.blnDocValid && cellNum(fg, r, c.unitId) == 0)
            message = QStringLiteral("Select Unit of product.");
        else if (cellNum(fg, r, c.accQty) <= 0)
            message = QStringLiteral("Accepted Quantity can not be zero.");
        else if (k.family == GridFamily::GrnNonRet && w.strDocSttsId == QLatin1String("2") &&
                 QtyAbove(cellNum(fg, r, c.chlQty), cellNum(fg, r, c.srcBal)))
            message = QStringLiteral("Quantity can not be more than balance quantity.");
        if (!message.isEmpty()) {
            // The grid is left on the offending row, so the user sees which line the message is
            // about.
            ui::MsgBox(message, ui::vbInformation, kVM);
            fg->setFocus();
            fg->setRow(r);
            return false;
        }
    }
    if (!save::checkExtraFields(w))
        return false;
    // For kind 125 a DC number may be used once per party within the current NewId and OldId,
    // ignoring case and outer spaces. The receipt being edited is excluded by its own id; a new
    // one passes 0 to exclude nothing.
    if (k.docId == 125 && !w.txtDCNo->text().trimmed().isEmpty()) {
        try {
            auto rs = RequireConn(G.cnYear)->query(
                QStringLiteral("select SP.DocPref, SP.DocNo from SP join SPDet on SP.SPId = SPDet.SPId where SP.NewId = ? "
                               "and SP.OldId = ? and SP.Act1Id = ? and SP.DocId = 125 and upper(trim(SP.DCNo)) = "
                               "upper(trim(?)) and SP.SPId <> ? limit 1"),
                {G.intNewId, G.intOldId, party, w.txtDCNo->text(), w.blnNewDoc ? qint64(0) : w.lngTrnId});
            if (rs.next()) {
                ui::MsgBox(QStringLiteral("DC No. ") + w.txtDCNo->text() + QStringLiteral(" has already used in GRN No. ") +
                               QString(rs.str(QStringLiteral("DocPref")) + Str(rs.value(QStringLiteral("DocNo")))).remove(QLatin1Char(' ')),
                           ui::vbExclamation, kVm);
                return false;
            }
        } catch (const std::exception& e) {
            // If the lookup fails, the save is refused, because the number could not be shown to
            // be unused.
            ui::MsgBox(QString::fromUtf8(e.what()), ui::vbExclamation, kVm);
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------------ the save

bool ReceiptSave::SaveDoc(frmNote& w)
{
    // The order matters: an earlier save whose outcome is still open blocks this one, the
    // rates-only path branches off before full validation, and the draft is built only from a
    // window that has passed its checks.
    const NoteKind& k = w.kind();
    if (save::saveRefusedWhileNotKnown(w))
        return false;
    // EditClick sets blnEditMode for linked receipts of this family; their quantities and header
    // must stay as stored, so they never reach SaveNote.
    if (k.family == GridFamily::GrnNonRet && w.blnEditMode)
        return SaveRatesOnly(w);
    w.blnSaved = false;
    // Open cell editors are closed before validation and the draft read the grid.
    if (auto* g = ReceiptGrid::of(&w))
        g->grid()->hideEditors();
    // A save that meets a lost server session says so once and stops.
    const LostSessionScope lostOnce;
    // The lost flag is tested even after a successful validation, since a session can be lost
    // during a check that still lets the document through.
    if (!save::numberReady(w) || !ValidateDoc(w) || lostOnce.lost())
        return false;

    NoteDraft d;
    Draft(w, d);
    if (lostOnce.lost())
        return false;
    StoreResult res;
    try {
        res = SaveNote(d);
    } catch (const std::exception& e) {
        // The transaction has rolled back as it went out of scope.
        save::reportStoreError(e, d);
        w.blnSaved = false;
        return false;
    }
    // A refusal is an answer from the store and is handled before ok is looked at, so that it is
    // not mistaken for a save of unknown outcome.
    if (res.refusal) {
        save::showRefusal(w, *res.refusal);
        return false;
    }
    if (!res.ok) {   // sent, its answer never came
        save::awaitNotKnown(w, d, res);
        return false;
    }
    save::takeSaved(w, d, res);
    // After the commit: the saved receipt is res.spId.
    return true;
}

void ReceiptSave::Draft(frmNote& w, NoteDraft& d)
{
    // Copies the window into the draft without writing to the database. Each grid line yields a
    // detail row and an offer, plus a taken entry when the receipt is linked; the lists are filled
    // in grid order.
    const NoteKind& k = w.kind();
    const GridColumns& c = ColumnsOf(k.family);
    ui::FlexGrid* fg = w.Fg;
    const int kind = k.docId;
    const bool nonRet = k.family == GridFamily::GrnNonRet;
    const bool linked = w.strDocSttsId == QLatin1String("2");
    save::putDraftHeader(d, w, kind, linked, w.txtBillNo, w.DTPBillDate);
    // The process receipts: the bill of a receipt for process (its output
    // product and quantity), none on a process return.
    const bool process = k.family == GridFamily::GrnProcess;
    // The bill's id comes from the box's tag and stays 0 outside the process family, which also
    // keeps the replacement of the offers at the end from running.
    const qint64 bill = process ? qint64(Val(ui::Tag(w.TxtBomNo))) : 0;
    if (process) {
        // These general header columns hold the bill's id, its output product and its output
        // quantity for a process receipt; a GrnReturn receipt stores the fixed values 0, 2 and 0
        // in them.
        d.header.insert(QStringLiteral("File1Id"), bill);
        d.header.insert(QStringLiteral("Act2Id"), qint64(Val(ui::Tag(w.TxtProduct))));
        d.header.insert(QStringLiteral("AmtRct"), Val(w.TxtQty->text()));
    } else if (k.family == GridFamily::GrnReturn) {
        d.header.insert(QStringLiteral("File1Id"), 0);
        d.header.insert(QStringLiteral("Act2Id"), 2);
        d.header.insert(QStringLiteral("AmtRct"), 0);
    }

    // What each line offers to later documents and what a linked line takes
    // from its source (the receipt for process in mode 2 offers the product
    // to return; a process return taken in the second unit takes its
    // converted quantity).
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        const qint64 prd = qint64(cellNum(fg, r, c.prdId));
        const double acc = cellNum(fg, r, c.accQty);
        // Layouts without a rate column store a rate of 0.
        const double rate = c.rate > 0 ? cellNum(fg, r, c.rate) : 0;
        NoteLine line;
        line.name = fg->textMatrix(r, c.name);
        // The four quantities are challan, received, rejected and accepted, in that order. A
        // challan of 100 with 95 received and 90 accepted is stored as Qty 100, Qty1 95, Qty2 5
        // and Qty3 90.
        line.det = {{"SrNo", int(cellNum(fg, r, 0))},
                    {"PrdId", prd},
                    {"Qty", cellNum(fg, r, c.chlQty)},
                    {"Qty1", cellNum(fg, r, c.rcvQty)},
                    {"Qty2", cellNum(fg, r, c.rejQty)},
                    {"Qty3", acc},
                    {"Qty4", 0},
                    {"UnitId", qint64(cellNum(fg, r, c.unitId))},
                    {"Rate", rate},
                    {"PackId", 0},
                    {"ArtNo", 0},
                    {"RgEntNo", QString()},
                    {"RgPgNo", QString()},
                    {"PrdExt3", QString()},
                    {"PrdExt4", QString()},
                    {"PrdExt5", QString()}};
        if (nonRet) {
            // The long set of a line: the ordered quantity and fixed zeros
            // (the text columns DRemark and SPDetExt hold "0").
            line.det.insert(QStringLiteral("Qty6"), cellNum(fg, r, c.poQty));
            for (const char* col : {"STax1Rate", "STax1Val", "EDRate", "EDVal", "Qty5", "Unit2Id", "PackChrgRate",
                                    "PackChrgVal", "Add1Rate", "Add1Val", "ECessRate", "ECessVal", "HECessRate", "HECessVal"})
                line.det.insert(QLatin1String(col), 0);
            line.det.insert(QStringLiteral("DRemark"), QStringLiteral("0"));
            line.det.insert(QStringLiteral("SPDetExt"), QStringLiteral("0"));
        }
        // Qty5 and Unit2Id carry the quantity and unit of the second unit here; the GrnNonRet
        // branch above sets the same columns to 0.
        if (k.family == GridFamily::GrnReturn) {
            line.det.insert(QStringLiteral("Qty5"), cellNum(fg, r, c.convQty));
            line.det.insert(QStringLiteral("Unit2Id"), qint64(cellNum(fg, r, c.unit2Id)));
        }
        if (k.family == GridFamily::GrnProcess) {
            // The product to return is kept beside the received one, with its own quantity and
            // rate.
            line.det.insert(QStringLiteral("PrdId2"), qint64(cellNum(fg, r, c.retPrdId)));
            line.det.insert(QStringLiteral("QtyPrd2"), cellNum(fg, r, c.retQty));
            line.det.insert(QStringLiteral("RatePrd2"), cellNum(fg, r, c.retRate));
        }
        d.lines << line;
        const bool offerReturn = process && w.intBOMMode == 2;
        docs::links::LinkLine offer{prd, acc};
        // What is taken starts as the line's own product and accepted quantity, tied to the source
        // offer's id from the column before the balance.
        docs::links::LinkLine take{prd, acc, 0, QString(), qint64(cellNum(fg, r, offerCol(c)))};
        // Offer and take can differ in mode 2. A line accepting 10 of product 7, with 20 of
        // product 9 to return, offers 20 of product 9 but still takes 10 of product 7 from its
        // source.
        if (offerReturn)
            offer = {qint64(cellNum(fg, r, c.retPrdId)), cellNum(fg, r, c.retQty), cellNum(fg, r, c.retRate)};
        else if (process)
            offer.rate = rate;
        // Only process receipts carry a rate into what is taken and add their amount cells to the
        // net amount.
        if (process) {
            take.rate = rate;
            d.netAmt += cellNum(fg, r, c.amount);
        }
        // The source is reduced in the unit it was taken in: with 10 accepted and a converted
        // quantity of 25, the line takes 25, while its offer stays at 10.
        if (k.family == GridFamily::GrnReturn && w.strUnitSys == QLatin1String("2"))
            take.qty = cellNum(fg, r, c.convQty);
        d.offered << offer;
        // An unlinked receipt leaves the taken list empty, as it has no source to draw on.
        if (linked)
            d.taken << take;
    }
    // A receipt made from a bill offers one line of the bill's output instead.
    if (bill > 0)
        d.offered = {{qint64(Val(ui::Tag(w.TxtProduct))), Val(w.TxtQty->text()), 0, QString(), 0, 0}};
    // Row 0 holds headings; column 3 gives the field's id and column 2 its value.
    for (int r = 1; r < w.fgExtra->rows(); ++r)
        d.fields << docs::FieldValue{qint64(Val(w.fgExtra->textMatrix(r, 3))), w.fgExtra->textMatrix(r, 2)};
    d.agQDefId = w.lngAgQDefId;
}

// ------------------------------------------------------------------ rates only

bool ReceiptSave::SaveRatesOnly(frmNote& w)
{
    // Updates the rates of the stored lines and their posting lines in one transaction, together
    // with the version. Quantities, header and link rows are not touched, so what the receipt took
    // from its source stays the same.
    const GridColumns& c = ColumnsOf(w.kind().family);
    ui::FlexGrid* fg = w.Fg;
    if (auto* g = ReceiptGrid::of(&w))
        g->grid()->hideEditors();
    // The numbers on screen serve only as a fallback until the stored ones are read below.
    QString savedPrefix = w.TxtDocPrefix->text(), savedNo = w.txtDocNo->text();
    try {
        const auto& y = RequireConn(G.cnYear);
        db::Transaction t(y);
        // The receipt as it was shown, or nothing is written.
        const std::optional<qint64> now = CurrentVersion(w.lngTrnId);
        // No value means the receipt is gone, and a different one means it was saved elsewhere:
        // shown at version 4 and now at 5, it is refused. The rollback comes before the message,
        // so no transaction stays open while the user reads it.
        if (!now || *now != w.lngDocVer) {
            t.rollback();
            ui::MsgBox(now ? ChangedElsewhereText() : DeletedElsewhereText(), ui::vbExclamation,
                       QStringLiteral("Informative message"));
            // A changed receipt is shown afresh; for a deleted one there is nothing to show, so
            // edit mode is ended and the window cleared.
            if (now) {
                save::showAgain(w, w.lngTrnId);
            } else {
                w.blnEditMode = false;
                save::clearAfterErase(w);
            }
            return false;
        }
        // The receipt's number as stored, for the status bar after the save.
        auto stored = y->query(QStringLiteral("select DocPref, DocNo from SP where SPId = ?"), {w.lngTrnId});
        if (stored.next()) {
            savedPrefix = Str(stored.value(0));
            savedNo = DocNoText(stored.value(1));
        }
        // The read's result is let go before the updates run on the same connection.
        stored = db::Recordset();
        // Raising the version makes other windows that still show the old rates fail their own
        // comparison. It rolls back with the rates if a later update fails.
        y->exec(QStringLiteral("update SP set Ver = ? where SPId = ?"), {*now + 1, w.lngTrnId});
        // Each grid line is matched to its stored line by its line number and
        // product; the posting line by the same line number.
        for (int r = 1; r <= fg->rows() - 2; ++r) {
            const QVariant sr = int(cellNum(fg, r, 0));
            const qint64 prd = qint64(cellNum(fg, r, c.prdId));
            const double rate = cellNum(fg, r, c.rate);
            // Should two stored lines share the number and product, only the one with the lowest
            // id is changed. The posting update below picks its row in the same way, under the
            // receipt's SF1 id.
            y->exec(QStringLiteral("update SPDet set Rate = ? where SPDetId = (select SPDetId from SPDet where SPId = ? "
                                   "and SrNo = ? and PrdId = ? order by SPDetId limit 1)"),
                    {rate, w.lngTrnId, sr, prd});
            y->exec(QStringLiteral("update SF2 set Rate = ? where SF2Id = (select SF2Id from SF2 where SF1Id = ? and "
                                   "SrNo = ? and PrdId = ? order by SF2Id limit 1)"),
                    {rate, w.lngDocSF1Id, sr, prd});
        }
        t.commit();
    } catch (const db::DbError& e) {
        if (e.number() == db::DbError::kNoAnswerAtCommit) {
            // Sent, its answer never came: held until the server tells;
            // kept, the receipt is shown with its rates as stored.
            QPointer<frmNote> window(&w);
            // The id is copied and the window held through a QPointer, because the answer may come
            // after the window has closed or moved on to another receipt.
            const qint64 spId = w.lngTrnId;
            docwin::AwaitSaveFate(&w, e.commitCheck(), e.description(),
                                  {QStringLiteral("note"), w.TxtDocPrefix->text(), w.txtDocNo->text(), [window, spId] {
                                       if (window)
                                           save::showAgain(*window, spId);
                                   }});
            return false;
        }
        reportSaveError(w, e, w.lngTrnId);
        return false;
    } catch (const std::exception& e) {
        reportSaveError(w, e, w.lngTrnId);
        return false;
    }
    // Save & Print goes on pointing at the receipt just saved.
    G.lngPrnTrnId = qint32(w.lngTrnId);
    w.blnSaved = true;
    // Reached only after the commit, so a failed save leaves the typed rates in the grid.
    clearAfterSave(w, savedPrefix, savedNo);
    return true;
}

// ------------------------------------------------------------------ edit, delete

void ReceiptSave::EditClick(frmNote& w)
{
    // Tested from left to right: ChkEdtDelPass runs only when no save is pending and a receipt is
    // on screen.
    if (save::refusedWhileNotKnown(w) || w.lngTrnId <= 0 || !ChkEdtDelPass())
        return;
    const QString refused = QStringLiteral("This document has  adjusted against some other document. Hence can't Edit.\n"
                                           "Instead Delete & Add New document.");
    try {
        // A receipt changed or deleted elsewhere since it was shown is shown
        // as it stands now instead.
        if (!save::stillAsShown(w))
            return;
        // A linked receipt is not opened for full editing. Families other than GrnNonRet stop
        // here; GrnNonRet goes on to the rates-only mode.
        if (w.strDocSttsId == QLatin1String("2")) {
            if (w.kind().family != GridFamily::GrnNonRet) {
                ui::MsgBox(refused, ui::vbInformation, kVM);
                return;
            }
            ui::MsgBox(refused + QStringLiteral(" Instead you can only change the rates"), ui::vbInformation, kVM);
            w.Fg->setEnabled(true);
            // Moving to another receipt, or starting, deleting or printing one, is shut off while
            // rates are being changed; Save is the button enabled for finishing the edit.
            for (QWidget* b : {static_cast<QWidget*>(w.cmdUp), static_cast<QWidget*>(w.cmdDown),
                               static_cast<QWidget*>(w.CmdNew), static_cast<QWidget*>(w.CmdEdit),
                               static_cast<QWidget*>(w.CmdDelete), static_cast<QWidget*>(w.CmdSearch),
                               static_cast<QWidget*>(w.CmdPrint)})
                b->setEnabled(false);
            w.CmdSave->setEnabled(true);
            // This flag is what sends the next SaveDoc to SaveRatesOnly.
            w.blnEditMode = true;
            return;
        }
        // Being used by later documents does not alone prevent editing; it does so only when the
        // link definition forbids it. Otherwise the fact is passed on to openForEdit.
        const bool used = TakenByLater(w.lngTrnId);
        if (used && LinkForbids(w.kind().docId, false)) {
            ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Edited."), ui::vbInformation, kVM);
            return;
        }
        if (auto* g = ReceiptGrid::of(&w))
            g->grid()->hideEditors();
        // A receipt that later documents took from keeps its date and party.
        save::openForEdit(w, used);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbExclamation, QStringLiteral("Informative message"));
    }
}

bool ReceiptSave::DeleteClick(frmNote& w)
{
    // Returns true only when eraseShown reports success; a refusal, a No from the user or an error
    // gives false.
    if (save::refusedWhileNotKnown(w) || w.lngTrnId <= 0 || !ChkEdtDelPass())
        return false;
    const int kind = w.kind().docId;
    const qint64 spId = w.lngTrnId;
    try {
        // Checked here so that nobody is asked in vain, and again by the store
        // under the write lock.
        if (!save::stillAsShown(w))
            return false;
        save::showSavedNumber(w, spId);
        // The second argument asks about deletion here, where EditClick passes false to ask about
        // editing. Both conditions must hold, so a receipt nobody has taken from can be deleted
        // despite the rule.
        if (LinkForbids(kind, true) && TakenByLater(spId)) {
            ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Deleted."), ui::vbCritical, kVM);
            return false;
        }
        // Yes is the default button, so pressing Enter confirms the deletion.
        if (ui::MsgBox(QStringLiteral("Are you sure to delete the GRN?"), ui::vbQuestion | ui::vbYesNo | ui::vbDefaultButton1) !=
            ui::vbYes)
            return false;
        return save::eraseShown(w);
    } catch (const std::exception& e) {
        // A database error is shown by its own description; other exceptions have only their
        // what() text.
        const auto* d = dynamic_cast<const db::DbError*>(&e);
        ui::MsgBox(d ? d->description() : QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("Informative message"));
        return false;
    }
}

}  // namespace notes

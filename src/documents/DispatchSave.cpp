#include "documents/DispatchSave.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QVChkRgt.h"
#include "core/QtyDecimals.h"
#include "platform/db/FigureSum.h"
#include "records/AutoProduction.h"
#include "documents/DispatchGrid.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"
#include "records/NoteDoc.h"
#include "documents/NoteSave.h"
#include "records/NoteStore.h"
#include "documents/ProcessNotes.h"
#include "documents/frmNote.h"
#include "engine/Stock.h"
#include "masters/LibWIPStk.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace notes {

namespace {

const QString kVm = QStringLiteral("Validation message");
const QString kVM = QStringLiteral("Validation Message");
const QString kStock = QStringLiteral("Stock control message");

using save::refuse;

// A cell's number as Val reads it (DispatchSave::CellNumber).
double cellNum(ui::FlexGrid* g, int row, int col) { return col < 0 ? 0 : DispatchSave::CellNumber(g->textMatrix(row, col)); }

}  // namespace

double DispatchSave::CellNumber(const QString& text)
{
    qint64 digits = 0;
    int count = 0, decimals = -1;
    bool plain = !text.isEmpty();
    const bool negative = plain && text.at(0) == QLatin1Char('-');
    for (qsizetype i = negative ? 1 : 0; plain && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = digits * 10 + (c.unicode() - '0');
            ++count;
            if (decimals >= 0)
                ++decimals;
        } else if (c == QLatin1Char('.') && decimals < 0) {
            decimals = 0;
        } else {
            plain = false;
        }
    }
    if (!plain || count == 0 || count > 15 || decimals > 22)
        return Val(text);
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double v = decimals > 0 ? double(digits) / kTens[decimals] : double(digits);
    return negative ? -v : v;
}

namespace {

QString cellText(ui::FlexGrid* g, int row, int col) { return col < 0 ? QString() : g->textMatrix(row, col); }

// The source offer of a line taken from a link sits just before its balance.
int offerCol(const GridColumns& c) { return c.srcBal - 1; }

bool isLinked(const frmNote& w) { return w.strDocSttsId == QLatin1String("2"); }

}  // namespace

void DispatchSave::attach(frmNote* w) { save::attachButtons(w, &SaveDoc, &EditClick, &DeleteClick); }

// ------------------------------------------------------------------ validation

namespace {

// The balances that one save's checks have read, by product: the line check
// of a sales dispatch and its second pass compare the same balances, so a
// save reads each product's stock once.
struct StockMemo {
    QDate date;
    QHash<qint64, double> byProduct;
};
StockMemo* g_stockMemo = nullptr;

class StockMemoScope {
public:
    StockMemoScope() { g_stockMemo = &m_memo; }
    ~StockMemoScope() { g_stockMemo = nullptr; }
    StockMemoScope(const StockMemoScope&) = delete;
    StockMemoScope& operator=(const StockMemoScope&) = delete;

private:
    StockMemo m_memo;
};

// The closing stock of the product on the date as the postings hold it (a
// figure, QtyFigure): the checks compare it never rounded, so 2.559 is more
// than a stock of 2.555.
double closingStock(const QDate& date, qint64 prdId)
{
    if (g_stockMemo && g_stockMemo->date == date)
        if (auto it = g_stockMemo->byProduct.constFind(prdId); it != g_stockMemo->byProduct.constEnd())
            return it.value();
    const double bal = QtyFigure(GetOpClStk(date, date, prdId, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId));
    if (g_stockMemo) {
        if (g_stockMemo->date != date) {
            g_stockMemo->date = date;
            g_stockMemo->byProduct.clear();
        }
        g_stockMemo->byProduct.insert(prdId, bal);
    }
    return bal;
}

// Reads the closing stock of every product of the grid into the save's memo
// in one statement, so that the checks do not read them one by one. A read
// that fails leaves the memo as it was: each product is then read alone and
// a failure reported as it always is.
void readGridStock(frmNote& w, const QDate& date)
{
    if (!g_stockMemo)
        return;
    const GridColumns& c = ColumnsOf(w.kind().family);
    QList<qint64> ids;
    for (int r = 1; r <= w.Fg->rows() - 2; ++r) {
        const qint64 prd = qint64(cellNum(w.Fg, r, c.prdId));
        if (prd > 0 && !(g_stockMemo->date == date && g_stockMemo->byProduct.contains(prd)))
            ids << prd;
    }
    if (ids.isEmpty())
        return;
    QHash<qint64, double> read;
    try {
        read = ClosingStocksOrThrow(date, ids, G.cnYear);
    } catch (const db::DbError& e) {
        // A lost session (or a wait for the server that was left) stops the save,
        // said once; a balance not read otherwise is read by the checks.
        if (e.isConnectionLost())
            ReportLostSession(e.description());
        return;
    } catch (const std::exception&) {
        return;
    }
    if (g_stockMemo->date != date) {
        g_stockMemo->date = date;
        g_stockMemo->byProduct.clear();
    }
    for (auto it = read.constBegin(); it != read.constEnd(); ++it)
        g_stockMemo->byProduct.insert(it.key(), QtyFigure(it.value()));
}

QString plain(double v) { return Str(QVariant(v)); }

}  // namespace

bool DispatchSave::ValidateDoc(frmNote& w)
{
    const NoteKind& k = w.kind();
    const GridColumns& c = ColumnsOf(k.family);
    ui::FlexGrid* fg = w.Fg;
    w.DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, w.DTPDate->value()));
    if (k.departmentParty) {
        if (qint64(Val(ui::Tag(w.txtDept))) == 0)
            return refuse(w.txtDept, QStringLiteral("Please select the department."), kVm);
    } else if (qint64(Val(ui::Tag(w.TxtParty))) == 0) {
        return refuse(w.TxtParty, QStringLiteral("Please select the party."), kVm);
    }
    if (w.txtDocNo->text().isEmpty())
        return refuse(w.txtDocNo, QStringLiteral("Please enter the document number."), kVm);
    if (w.blnDocValid) {
        const bool rejection = k.rejection;
        const bool short_ = !k.hasInvoice;
        QList<std::pair<QLineEdit*, QString>> boxes{
            {w.TxtOrderNo, rejection ? QStringLiteral("Enter RCIA No.") : QStringLiteral("Enter Order No.")}};
        if (!short_)
            boxes << std::pair{w.txtInvNo, rejection ? QStringLiteral("Enter Invoice No.") : QStringLiteral("Enter invoice No.")};
        if (rejection)
            boxes << std::pair{w.txtDCNo, QStringLiteral("Enter DC No.")};
        boxes << std::pair{w.txtLRNo, QStringLiteral("Enter LR No.")} << std::pair{w.txtVehNo, QStringLiteral("Enter Vehicle No.")}
              << std::pair{w.txtTnpt, QStringLiteral("Enter Transport name.")};
        for (const auto& [box, message] : boxes)
            if (box && box->text().trimmed().isEmpty())
                return refuse(box, message, kVM);
        if (w.txtRmk->toPlainText().trimmed().isEmpty())
            return refuse(w.txtRmk, QStringLiteral("Enter document remark."), kVM);
    }
    if (fg->rows() <= 2)
        return refuse(fg, QStringLiteral("Please select at least one product."), kVm);
    // The kinds with amounts refuse a zero amount, the others a zero quantity.
    const bool byAmount = k.byAmount;
    const QDate date = w.DTPDate->value();
    if (k.family == GridFamily::Sale && w.strSysSet1 != QLatin1String("3"))
        readGridStock(w, date);
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        QString message;
        if (w.blnDocValid && cellNum(fg, r, c.artNo) == 0)
            message = QStringLiteral("Enter Packing Nos.");
        else if (w.blnDocValid && cellNum(fg, r, c.packId) == 0)
            message = QStringLiteral("Enter Packing Method.");
        else if (w.blnDocValid && cellNum(fg, r, c.unitId) == 0)
            message = QStringLiteral("Select Unit of product.");
        else if (byAmount && cellNum(fg, r, c.amount) <= 0)
            message = QStringLiteral("Amount can not be zero.");
        else if (!byAmount && cellNum(fg, r, c.qty) <= 0)
            message = QStringLiteral("Quantity can not be zero.");
        if (!message.isEmpty()) {
            ui::MsgBox(message, ui::vbInformation, kVM);
            fg->setFocus();
            fg->setRow(r);
            return false;
        }
        if (k.family == GridFamily::Sale && w.strSysSet1 != QLatin1String("3")) {
            const double q = cellNum(fg, r, c.qty);
            const double bal = closingStock(date, qint64(cellNum(fg, r, c.prdId)));
            if (QtyAbove(q, bal)) {
                const QString name = fg->textMatrix(r, c.name);
                const QString tail = QStringLiteral(" is ") + QtyText(bal, 2) +
                                     QStringLiteral(" and you are trying to issue quantity is ") + plain(q) +
                                     QStringLiteral(".\r");
                if (w.strStkCtrl == QLatin1String("1")) {
                    ui::MsgBox(QStringLiteral("The stock of ") + name + tail + QStringLiteral("Can not issue more than stock?"),
                               ui::vbExclamation, kStock);
                    return false;
                }
                if (w.strStkCtrl == QLatin1String("2") &&
                    ui::MsgBox(QStringLiteral("The stock of  ") + name + tail + QStringLiteral("Do you want to issue more than stock?"),
                               ui::vbQuestion | ui::vbYesNo, kStock) != ui::vbYes)
                    return false;
            }
        }
    }
    if (!save::checkExtraFields(w))
        return false;
    return true;
}

namespace {

// A line the stock checks refused: its quantity cell current and marked in
// the light cyan of the grid's current cell.
bool markRefused(ui::FlexGrid* fg, int row, int col)
{
    fg->setRow(row);
    fg->setCol(col);
    fg->setCellBackColor(row, col, QColor(192, 255, 255));
    return false;
}

// The process return's lines against the stock under the refusing or asking
// control, each product's lines together, with the texts of its grid. The
// balance is the grid's (an edited note's own saved issue counted back);
// under the asking control the balances asked about go into the save's memo,
// so that the store asks again only when one has fallen since.
bool returnStock(frmNote& w)
{
    const QString ctrl = w.strStkCtrl;
    if ((ctrl != QLatin1String("1") && ctrl != QLatin1String("2")) || !w.dispatchGrid)
        return true;
    const GridColumns& c = ColumnsOf(w.kind().family);
    ui::FlexGrid* fg = w.Fg;
    QHash<qint64, db::FigureSum> total;
    for (int r = 1; r <= fg->rows() - 2; ++r)
        total[qint64(cellNum(fg, r, c.prdId))].add(cellNum(fg, r, c.qty));
    QSet<qint64> done;
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        const qint64 prd = qint64(cellNum(fg, r, c.prdId));
        if (prd <= 0 || done.contains(prd))
            continue;
        done.insert(prd);
        const double raw = w.dispatchGrid->RowBalance(prd);
        bool fails = !StockKnown(raw);
        if (fails)
            ui::MsgBox(QStringLiteral("The stock of this product could not be read, so the quantity can not be checked."),
                       ui::vbInformation, kStock);
        const double bal = fails ? 0 : QtyFigure(raw);
        const QString balText = QtyText(bal, 2);
        if (!fails && g_stockMemo) {
            g_stockMemo->date = w.DTPDate->value();
            g_stockMemo->byProduct.insert(prd, bal);
        }
        if (!fails && QtyAbove(total.value(prd).value(), bal)) {
            const QString text = QStringLiteral("The quantity you are issueing is more than balance Quantity ") + balText;
            if (ctrl == QLatin1String("1")) {
                ui::MsgBox(text, ui::vbInformation, kStock);
                fails = true;
            } else {
                fails = ui::MsgBox(text + QStringLiteral("\rDo you want to continue?"), ui::vbYesNo | ui::vbQuestion, kStock) !=
                        ui::vbYes;
            }
        }
        if (fails)
            return markRefused(fg, r, c.qty);
    }
    return true;
}

}  // namespace

bool DispatchSave::ChkLinkBalQty(frmNote& w)
{
    const NoteKind& k = w.kind();
    if (k.readsStkCtrlNum)
        return returnStock(w);
    if (k.family != GridFamily::Sale && k.family != GridFamily::Process)
        return true;
    const bool process = k.family == GridFamily::Process;
    const GridColumns& c = ColumnsOf(k.family);
    ui::FlexGrid* fg = w.Fg;
    const QDate date = w.DTPDate->value();
    readGridStock(w, date);
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        const double q = cellNum(fg, r, c.qty);
        const double bal = closingStock(date, qint64(cellNum(fg, r, c.prdId)));
        const QString name = fg->textMatrix(r, c.name);
        const QString row = QString::number(r);
        bool fails = false;
        const bool over = QtyAbove(q, bal) && (process || w.strSysSet1 != QLatin1String("3"));
        if (over && w.strStkCtrl == QLatin1String("1")) {
            ui::MsgBox(QStringLiteral("Sorry, In ") + row + QStringLiteral(" row for product ") + name +
                           QStringLiteral("  quantity in stock is ") + QtyText(bal, 2) +
                           QStringLiteral(" and quantity entered is ") + QtyText(q, 2) +
                           QStringLiteral(", hence can not be issued!"),
                       ui::vbInformation, kStock);
            fails = true;
        } else if (over && w.strStkCtrl == QLatin1String("2")) {
            fails = ui::MsgBox(QStringLiteral("In ") + row + QStringLiteral(" row for product ") + name +
                                   QStringLiteral(" quantity in stock is ") + QtyText(bal, 2) +
                                   QStringLiteral(" and quantity is ") + plain(q) +
                                   QStringLiteral(".\rDo you want to issue more than stock?"),
                               ui::vbQuestion | ui::vbYesNo, kStock) != ui::vbYes;
        }
        if (!fails && isLinked(w) && QtyAbove(q, cellNum(fg, r, c.srcBal))) {
            ui::MsgBox(QStringLiteral("Sorry, In ") + row + QStringLiteral(" row for product ") + name +
                           (process ? QStringLiteral(" Quantity is becoming more than balance.")
                                    : QStringLiteral(" Quantity is becoming more than balance quantity of based document.")),
                       ui::vbInformation, kStock);
            fails = true;
        }
        if (fails)
            return markRefused(fg, r, c.qty);
    }
    return true;
}

bool DispatchSave::CheckDoc(frmNote& w)
{
    const StockMemoScope once;
    return ValidateDoc(w) && ChkLinkBalQty(w);
}

// ------------------------------------------------------------------ the save

bool DispatchSave::SaveDoc(frmNote& w)
{
    w.blnSaved = false;
    if (save::saveRefusedWhileNotKnown(w))
        return false;
    if (w.dispatchGrid)
        w.dispatchGrid->controller()->hideEditors();
    const StockMemoScope once;
    // A save that meets a lost server session says so once and stops.
    const LostSessionScope lostOnce;
    if (!save::numberReady(w))
        return false;
    // The note is checked under the company's settings as they are now.
    try {
        w.ReadControlSettings();
    } catch (const std::exception& e) {
        save::reportSaveError(w, e, w.blnNewDoc ? 0 : w.lngTrnId);
        return false;
    }
    if (!ValidateDoc(w) || lostOnce.lost() || !ChkLinkBalQty(w) || lostOnce.lost())
        return false;

    // Under the asking stock control the operator has answered before the
    // save; a balance that changed since then asks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        NoteDraft d;
        if (!Draft(w, d) || lostOnce.lost())
            return false;
        StoreResult res;
        try {
            res = SaveNote(d);
        } catch (const std::exception& e) {
            // The transaction rolled back; the window keeps what was typed.
            save::reportStoreError(e, d);
            return false;
        }
        if (res.refusal && res.refusal->what == StoreRefusal::What::AskStock) {
            // The balances are read again and the question is asked again.
            g_stockMemo->byProduct.clear();
            if (!ValidateDoc(w) || !ChkLinkBalQty(w))
                return false;
            continue;
        }
        if (res.refusal && res.refusal->what == StoreRefusal::What::Settings) {
            // The company's settings changed since the window read them: read
            // again, the note is checked under them before the next attempt.
            try {
                w.ReadControlSettings();
            } catch (const std::exception& e) {
                save::reportSaveError(w, e, d.spId);
                return false;
            }
            g_stockMemo->byProduct.clear();
            if (!ValidateDoc(w) || !ChkLinkBalQty(w))
                return false;
            // Settings that keep changing under the save end it with its message.
            if (attempt == 2)
                save::showRefusal(w, *res.refusal);
            continue;
        }
        if (res.refusal) {
            save::showRefusal(w, *res.refusal);
            return false;
        }
        if (!res.ok) {   // sent, its answer never came
            save::awaitNotKnown(w, d, res);
            return false;
        }
        w.closeSeries();
        save::takeSaved(w, d, res);
        // After the commit: the saved note is res.spId.
        return true;
    }
    return false;
}

bool DispatchSave::Draft(frmNote& w, NoteDraft& d)
{
    const NoteKind& k = w.kind();
    const GridColumns& c = ColumnsOf(k.family);
    ui::FlexGrid* fg = w.Fg;
    const int kind = k.docId;
    const bool linked = isLinked(w);
    // The issue to a department records the department where the others record the party.
    save::putDraftHeader(d, w, kind, linked, w.txtInvNo, w.DtpInvDate);
    d.partyId = qint64(Val(ui::Tag(k.departmentParty ? w.txtDept : w.TxtParty)));
    if (w.CboType) {
        // The rejection dispatches keep their "Type" box in IssTime.
        const QString t = w.CboType->currentText().trimmed();
        d.header.insert(QStringLiteral("IssTime"),
                        t == QLatin1String("BO") ? QStringLiteral("1") : t == QLatin1String("SC") ? QStringLiteral("2") : QString());
    }
    const bool noRates = !k.storesRates;
    process::Header(w, d.header);

    QList<docs::links::LinkLine> links;
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        const qint64 prd = qint64(cellNum(fg, r, c.prdId));
        const double qty = cellNum(fg, r, c.qty);
        const double rate = noRates ? 0 : cellNum(fg, r, c.rate);
        docs::DocLine line;
        line.det = {{"SrNo", int(cellNum(fg, r, 0))},
                    {"PrdId", prd},
                    {"Qty", qty},
                    {"UnitId", qint64(cellNum(fg, r, c.unitId))},
                    {"Rate", rate},
                    {"Qty1", 0},
                    {"Qty2", 0},
                    {"Qty3", 0},
                    {"Qty4", 0},
                    {"PackId", qint64(cellNum(fg, r, c.packId))},
                    {"ArtNo", cellNum(fg, r, c.artNo)},
                    {"RgEntNo", cellText(fg, r, c.reason)},
                    {"RgPgNo", QString()},
                    {"PrdExt3", cellText(fg, r, c.remark)},
                    {"PrdExt4", QString()},
                    {"PrdExt5", QString()}};
        if (!k.postsUnit)
            line.post.insert(QStringLiteral("UnitId"), 0);
        process::Line(w, r, line);
        d.lines << NoteLine{line.det, line.post, fg->textMatrix(r, c.name)};
        if (!noRates)
            d.netAmt += cellNum(fg, r, c.amount);
        links << docs::links::LinkLine{prd, qty, rate, cellText(fg, r, c.remark),
                                       linked ? qint64(cellNum(fg, r, offerCol(c))) : 0};
    }
    for (int r = 1; r < w.fgExtra->rows(); ++r)
        d.fields << docs::FieldValue{qint64(Val(w.fgExtra->textMatrix(r, 3))), w.fgExtra->textMatrix(r, 2)};
    // A dispatch for process made from a bill offers the bill's output alone.
    const auto billOffer = process::BillOffer(w);
    d.offered = billOffer ? QList<docs::links::LinkLine>{*billOffer} : links;
    if (linked) {
        d.taken = links;
        d.agQDefId = w.lngAgQDefId;
    }
    // The stock control that the save holds the lines to again under the lock.
    const bool sale = k.family == GridFamily::Sale;
    if (k.readsSysSet)
        d.productionMode = w.strSysSet1;
    if ((sale && w.strSysSet1 != QLatin1String("3")) || k.family == GridFamily::Process || k.readsStkCtrlNum)
        d.stockControl = w.strStkCtrl;
    if (d.stockControl == QLatin1String("2") && g_stockMemo)
        for (auto it = g_stockMemo->byProduct.constBegin(); it != g_stockMemo->byProduct.constEnd(); ++it)
            d.acceptedStock.insert(it.key(), it.value());
    // A sale's automatic production documents are planned and checked before the transaction.
    if (sale) {
        docs::Document doc;
        doc.spId = d.spId;
        doc.sp = d.header;
        doc.sp.insert(QStringLiteral("DocDate"), d.date);
        doc.sp.insert(QStringLiteral("Act1Id"), d.partyId);
        try {
            doc.sp.insert(QStringLiteral("Grp1Id"),
                          k.departmentParty ? 0.0
                                      : Val(GetFldVal(RequireConn(G.cnMst),
                                                      QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {d.partyId})));
            for (const NoteLine& l : d.lines)
                doc.lines << docs::DocLine{l.det, {}, {}};
            d.autoPlan = PlanAutoProduction(SaleOf(doc, kind, w.lngDocSF1Id), w.strSysSet1, w.strStkCtrl);
        } catch (const std::exception& e) {
            save::reportSaveError(w, e, d.spId);
            return false;
        }
        if (!d.autoPlan)
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ edit, delete

void DispatchSave::EditClick(frmNote& w)
{
    if (save::refusedWhileNotKnown(w) || w.lngTrnId <= 0)
        return;
    // A note made from links is never edited: its executions are written once.
    if (isLinked(w)) {
        ui::MsgBox(QStringLiteral("This document has  adjusted against some other document. Hence can't Edit.\n"
                                  "Instead Delete & Add New document."),
                   ui::vbInformation, kVM);
        return;
    }
    try {
        const bool taken = TakenByLater(w.lngTrnId);
        if (taken && LinkForbids(w.kind().docId, false)) {
            ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Edited."), ui::vbInformation, kVM);
            return;
        }
        if (!ChkEdtDelPass())
            return;
        // A note changed or deleted elsewhere since it was shown is shown as
        // it stands now instead.
        if (!save::stillAsShown(w))
            return;
        // A note that later documents took from keeps its date and party.
        save::openForEdit(w, taken);
        if (w.kind().hasBom && w.CmdBOM)
            w.CmdBOM->setEnabled(false);
        w.blnEditMode = true;
    } catch (const std::exception& e) {
        save::reportSaveError(w, e, w.lngTrnId, false);
    }
}

bool DispatchSave::DeleteClick(frmNote& w)
{
    if (save::refusedWhileNotKnown(w) || w.lngTrnId <= 0 || !ChkEdtDelPass())
        return false;
    const qint64 spId = w.lngTrnId;
    const int kind = w.kind().docId;
    try {
        // Checked here so that nobody is asked in vain, and again by the store
        // under the write lock.
        if (!save::stillAsShown(w))
            return false;
        if (LinkForbids(kind, true) && TakenByLater(spId)) {
            ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Deleted."), ui::vbCritical, kVM);
            return false;
        }
        if (ui::MsgBox(QStringLiteral("Are you sure to delete this DC?"),
                       ui::vbQuestion | ui::vbYesNo | ui::vbDefaultButton1) != ui::vbYes)
            return false;
        return save::eraseShown(w);
    } catch (const std::exception& e) {
        save::reportSaveError(w, e, spId, false);
        return false;
    }
}

}  // namespace notes

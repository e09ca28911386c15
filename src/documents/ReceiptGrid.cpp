#include "documents/ReceiptGrid.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/PaperFigures.h"
#include "core/QtyDecimals.h"
#include "documents/DocWindowBase.h"
#include "documents/NoteLink.h"
#include "documents/ReceiptSave.h"
#include "documents/frmNote.h"
#include "engine/Rates.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace notes {

using ui::CellKind;
using ui::ItemColumn;
using ui::Step;
using ui::Store;

namespace {

const QString kValidation = QStringLiteral("Validation Message");

void info(const QString& text, const QString& title) { ui::MsgBox(text, ui::vbInformation, title); }

// A number as plain text: up to 15 significant digits, no trailing zeros.
QString plain(double v) { return Str(QVariant(v)); }

}  // namespace

ReceiptGrid::ReceiptGrid(frmNote* w)
    : QObject(w), m_w(w), m_family(w->kind().family), m_c(ColumnsOf(w->kind().family))
{
    setObjectName(QStringLiteral("receiptGrid"));
    const GridColumns& c = m_c;
    auto rule = [this](bool (ReceiptGrid::*fn)(int, const QString&)) {
        return [this, fn](int row, const QString& t) { return (this->*fn)(row, t); };
    };
    // The quantities are rounded to the product's decimals by their rules.
    auto qty = [&](int col, bool (ReceiptGrid::*fn)(int, const QString&)) {
        ItemColumn ic{col, CellKind::Number, nullptr, Store::ByRule, 0, rule(fn)};
        return ic;
    };
    const int last = lastCol();
    const bool process = m_family == GridFamily::GrnProcess;
    QList<ItemColumn> cols;
    cols << ItemColumn{c.code, CellKind::Text, nullptr, Store::AsTyped, 0, rule(&ReceiptGrid::FindPrdByCode)};
    cols << ItemColumn{c.name, CellKind::List, w->CboPrd, Store::AsTyped, 0, rule(&ReceiptGrid::ProductByName)};
    cols << ItemColumn{c.unit, CellKind::List, w->CboUnit, Store::AsTyped, 0, rule(&ReceiptGrid::UnitByName)};
    cols << qty(c.chlQty, &ReceiptGrid::SetChlQtyCell) << qty(c.rcvQty, &ReceiptGrid::SetRcvdQtyCell)
         << qty(c.rejQty, &ReceiptGrid::SetRejQtyCell) << qty(c.accQty, &ReceiptGrid::SetAccQtyCell);
    if (c.poQty > 0)
        cols << ItemColumn{c.poQty, CellKind::Number, nullptr, Store::Decimals, 2, {}};
    if (c.rate > 0) {
        cols << ItemColumn{c.rate, CellKind::Number, nullptr, Store::Decimals, 2, rule(&ReceiptGrid::SetRateCell)};
        cols << ItemColumn{c.amount, CellKind::Number, nullptr, Store::ByRule, 2, rule(&ReceiptGrid::SetAmtCell)};
    }
    if (m_family == GridFamily::GrnReturn)
        cols << ItemColumn{c.convQty, CellKind::Number, nullptr, Store::RowDecimals, c.decimals,
                           rule(&ReceiptGrid::SetConvQtyCell)};
    if (process) {
        cols << ItemColumn{c.ret, CellKind::List, w->CboPrd, Store::AsTyped, 0, rule(&ReceiptGrid::ReturnProductByName)};
        cols << ItemColumn{c.retQty, CellKind::Number, nullptr, Store::Decimals, 2, {}};
        cols << ItemColumn{c.retRate, CellKind::Number, nullptr, Store::Decimals, 2, {}};
    }
    for (ItemColumn& ic : cols) {
        // Enter on the grid: one column on; at the last column of the cycle
        // (and on the last column shown) on to the first column of the next row.
        if (ic.col == last)
            ic.onEnter = {Step::Home, Step::Down};
        // After a commit: the receipt for process moves by key strokes; the
        // others go on to the next column, and from the accepted quantity back
        // to the code of the same row (of the next row when it is the last
        // column shown).
        if (process)
            ic.afterCommit = ic.col == last ? QList<Step>{Step::Home, Step::Down} : QList<Step>{Step::Right};
        else if (ic.col == c.accQty)
            ic.afterCommit = {Step::FirstCol};
    }
    ui::ItemGridRules rules;
    rules.canEdit = [w] { return w->blnNewDoc || !w->CmdEdit->isEnabled(); };
    rules.keyAllowed = [this](int row, int col, int key) { return keyAllowed(row, col, key); };
    rules.cellAllowed = [this](int row, int col) { return cellAllowed(row, col); };
    rules.validateRow = [this](int row) { return ValidateGridRow(row); };
    // No line goes while a bill of materials is chosen, nor in the rates-only
    // edit (which writes the rates of the lines still in the grid alone).
    rules.deleteAllowed = [this](int, int) {
        return !(m_family == GridFamily::GrnProcess && bomChosen()) && !m_w->blnEditMode;
    };
    rules.afterDelete = [this] {
        if (m_family == GridFamily::GrnReturn && m_w->Fg->row() < m_w->Fg->rows())
            CalcConvQty(m_w->Fg->row());
    };
    m_grid = new ui::ItemGrid(w->Fg, w->txtGrid, cols, c.prdId, rules, this);
    QList<ui::KeyGate> gates{{3, w->Fg->cols() - 1, c.prdId, false, QStringLiteral("Please select the product first.")},
                               {c.chlQty + 1, w->Fg->cols() - 1, c.chlQty, true,
                                QStringLiteral("Chl_Qty can not be zero. Please enter the Chl_Qty first."), true}};
    if (m_family == GridFamily::GrnNonRet)
        gates << ui::KeyGate{c.rate, c.amount, c.accQty, true, QStringLiteral("Quantity Accepted can not be zero.")};
    m_grid->setGates(gates);
    ReceiptSave::attach(w);
}

ReceiptGrid* ReceiptGrid::of(const QWidget* w) { return w->findChild<ReceiptGrid*>(QStringLiteral("receiptGrid")); }

int ReceiptGrid::lastCol() const
{
    const int last = m_w->kind().lastCol;
    // With the rate and amount hidden the cycle ends at the accepted quantity.
    if (m_c.rate > 0 && last >= m_c.rate && m_w->Fg->colWidth(m_c.rate) == 0)
        return m_c.accQty;
    return last;
}

// ------------------------------------------------------------------ helpers

double ReceiptGrid::num(int row, int col) const { return Val(m_w->Fg->textMatrix(row, col)); }

void ReceiptGrid::set(int row, int col, const QString& text) { m_w->Fg->setTextMatrix(row, col, text); }

int ReceiptGrid::decimals(int row) const { return int(num(row, m_c.decimals)); }

void ReceiptGrid::setQty(int row, int col, double v) { set(row, col, QtyText(v, decimals(row))); }

std::optional<int> ReceiptGrid::prdDecimals(int row) const { return docwin::QtyDecOf(qint64(num(row, m_c.prdId))); }

bool ReceiptGrid::bomChosen() const { return m_w->TxtBomNo && Val(ui::Tag(m_w->TxtBomNo)) > 0; }

bool ReceiptGrid::keyAllowed(int row, int col, int key)
{
    if (m_family == GridFamily::GrnNonRet) {
        if (m_w->blnLinkOnly && m_w->strDocSttsId != QLatin1String("2")) {
            info(QStringLiteral("As per link definition settings this document should be made from link only. Please "
                                "click button 'Load from link'"),
                 QStringLiteral("Control message"));
            return false;
        }
        // The rates-only edit types rates alone; Enter still moves on.
        if (m_w->blnEditMode && col != m_c.rate && key != ui::vbKeyReturn)
            return false;
    }
    // The receipt for process: Enter on the name of a row without a product
    // leaves the grid.
    if (m_family == GridFamily::GrnProcess && key == ui::vbKeyReturn && col == m_c.name && num(row, m_c.prdId) <= 0) {
        m_grid->move({Step::Right, Step::Tab});
        return false;
    }
    return true;
}

bool ReceiptGrid::cellAllowed(int, int col) const
{
    // No product of a linked document, or of one under a bill of materials, is typed.
    if ((col == m_c.code || col == m_c.name) &&
        (m_w->blnLinked || (m_family == GridFamily::GrnProcess && bomChosen())))
        return false;
    return true;
}

void ReceiptGrid::removeLine(int row)
{
    if (row < m_w->Fg->rows() - 1)
        m_grid->deleteRow(row);
}

// ------------------------------------------------------------------ product

void ReceiptGrid::fillProduct(int row, qint64 prdId, bool byName)
{
    const auto& mst = RequireConn(G.cnMst);
    db::Recordset p = mst->query(QStringLiteral("select PrdCode, PrdName, PrdExt1, PrdUnit1Id, Unit2Id, UnitConv from PrdMst "
                                                "where PrdId = ?"),
                                 {prdId});
    p.next();
    set(row, m_c.prdId, QString::number(prdId));
    if (byName)
        set(row, m_c.code, Str(p.value(QStringLiteral("PrdCode"))));
    else
        set(row, m_c.name, Str(p.value(QStringLiteral("PrdName"))));
    set(row, m_c.decimals, QString::number(PrdQtyDec(Str(p.value(QStringLiteral("PrdExt1"))))));
    const qint64 unitId = qint64(Val(p.value(QStringLiteral("PrdUnit1Id"))));
    set(row, m_c.unitId, QString::number(unitId));
    auto unitName = [&](qint64 id) {
        return Str(GetFldVal(mst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {id}));
    };
    set(row, m_c.unit, unitName(unitId));
    if (m_family == GridFamily::GrnReturn) {
        const qint64 unit2 = qint64(Val(p.value(QStringLiteral("Unit2Id"))));
        set(row, m_c.unit2Id, QString::number(unit2));
        set(row, m_c.conv, plain(Val(p.value(QStringLiteral("UnitConv")))));
        set(row, m_c.convUnit, unitName(unit2));
        CalcConvQty(row);
    }
    if (m_family == GridFamily::GrnNonRet) {
        // The newest purchase order or requisition line of the product in the
        // year: its landed rate by name, its plain rate by code.
        double rate = 0;
        if (byName) {
            rate = GetLatestPOLandedRate(G.intNewId, G.intOldId, prdId, RequireConn(G.cnYear));
        } else {
            rate = Val(GetFldVal(RequireConn(G.cnYear),
                                 QStringLiteral("select SpOrdDet.Rate from SpOrd, SpOrdDet where SpOrd.SpOrdId = "
                                                "SpOrdDet.SpOrdId and SpOrd.NewId = ? and SpOrd.OldId = ? and "
                                                "SpOrdDet.PrdId = ? and SpOrd.DocId in (2, 5) order by SpOrd.DocDate desc, "
                                                "SpOrd.SpOrdId desc"),
                                 {G.intNewId, G.intOldId, prdId}));
        }
        setRate(row, rate);
    }
    // A product typed anew: its rate is the window's proposal again.
    for (int col : {m_c.rate, m_c.amount})
        if (col > 0)
            m_w->Fg->setCellMarked(row, col, false);
    m_grid->ensureEntryRow();
}

bool ReceiptGrid::FindPrdByCode(int row, const QString& text)
{
    m_grid->setEnterKey(false);
    if (text.isEmpty()) {
        set(row, m_c.code, QString());
        set(row, m_c.name, QString());
        removeLine(row);
        return true;
    }
    qint64 id = 0;
    try {
        id = qint64(Val(GetFldVal(RequireConn(G.cnMst),
                                  QStringLiteral("select PrdId from PrdMst where NewId = ? and upper(trim(PrdCode)) = "
                                                 "upper(trim(?))"),
                                  {G.intNewId, text})));
        if (id >= 1)
            fillProduct(row, id, false);
    } catch (const std::exception& e) {
        info(QString::fromUtf8(e.what()), QStringLiteral("Information message"));
        return false;
    }
    if (id < 1) {
        info(QStringLiteral("There is no product with this code!"), QStringLiteral("Validation message"));
        m_grid->setEnterKey(false);
        return false;
    }
    m_grid->setEnterKey(false);
    return true;
}

namespace {
qint64 productByName(const QString& name)
{
    return qint64(Val(GetFldVal(RequireConn(G.cnMst),
                                QStringLiteral("select PrdId from PrdMst where NewId = ? and upper(trim(PrdName)) = "
                                               "upper(trim(?))"),
                                {G.intNewId, name})));
}
void notFound(const QString& what, const QString& text)
{
    info(QStringLiteral("The following %1 not found in master.\n").arg(what) + text,
         QStringLiteral("Informative message"));
}
}  // namespace

bool ReceiptGrid::ProductByName(int row, const QString& text)
{
    if (text.isEmpty()) {
        set(row, m_c.prdId, QString());
        set(row, m_c.name, QString());
        set(row, m_c.code, QString());
        removeLine(row);
        return true;
    }
    const qint64 id = productByName(text);
    if (id < 1) {
        notFound(QStringLiteral("product"), text);
        return false;
    }
    fillProduct(row, id, true);
    if (m_family == GridFamily::GrnProcess) {
        LoadBOMOutput(row, id);
        SetCboSel(m_w->CboPrd, id, QString());
    }
    return true;
}

bool ReceiptGrid::ReturnProductByName(int row, const QString& text)
{
    if (text.isEmpty()) {
        set(row, m_c.retPrdId, QString());
        set(row, m_c.ret, QString());
        return true;
    }
    const qint64 id = productByName(text);
    if (id < 1) {
        notFound(QStringLiteral("product"), text);
        return false;
    }
    set(row, m_c.retPrdId, QString::number(id));
    return true;
}

bool ReceiptGrid::UnitByName(int row, const QString& text)
{
    if (text.isEmpty()) {
        set(row, m_c.unit, QString());
        set(row, m_c.unitId, QString());
        return true;
    }
    const QVariant id = GetFldVal(RequireConn(G.cnMst),
                                  QStringLiteral("select UnitId from UnitMst where upper(trim(UnitSName)) = upper(trim(?))"),
                                  {text});
    if (Str(id).isEmpty()) {
        notFound(QStringLiteral("Unit"), text);
        return false;
    }
    set(row, m_c.unitId, Str(id));
    return true;
}

// ------------------------------------------------------------ bill of materials

namespace {
// The bill in which the product is an input, valid at the date (the newest).
struct Bom {
    bool found = false;
    qint64 outPrd = 0;
    double opQty = 0, ipQty = 0;
};
Bom bomOf(qint64 prdId, const QDate& date)
{
    db::Recordset rs = RequireConn(G.cnMst)->query(
        QStringLiteral("select BOM1.OPPrdId, BOM1.OpQty, BOM2.IPQty from BOM1 join BOM2 on BOM1.BOM1Id = BOM2.BOM1Id "
                       "where BOM2.IPPrdId = ? and BOM1.NewId = ? and BOM1.DocDate <= ? order by BOM1.DocDate desc, "
                       "BOM1.BOM1Id desc"),
        {prdId, G.intNewId, date});
    if (!rs.next())
        return {};
    return {true, rs.lng(QStringLiteral("OPPrdId")), rs.num(QStringLiteral("OpQty")), rs.num(QStringLiteral("IPQty"))};
}
}  // namespace

void ReceiptGrid::GetBOMRatio(qint64 prdId)
{
    const Bom b = bomOf(prdId, m_w->DTPDate->value());
    dblOPQty = b.opQty;
    dblIPQty = b.ipQty;
}

void ReceiptGrid::LoadBOMOutput(int row, qint64 prdId)
{
    const Bom b = bomOf(prdId, m_w->DTPDate->value());
    if (!b.found)
        return;
    const qint64 out = b.outPrd;
    dblOPQty = b.opQty;
    dblIPQty = b.ipQty;
    set(row, m_c.retPrdId, QString::number(out));
    const int i = m_w->CboPrd->findData(out);
    set(row, m_c.ret, i >= 0 ? m_w->CboPrd->itemText(i)
                             : Str(GetFldVal(RequireConn(G.cnMst), QStringLiteral("select PrdName from PrdMst where PrdId = ?"),
                                             {out})));
    if (dblIPQty != 0)
        set(row, m_c.retQty, FormatDec(dblOPQty / dblIPQty, 4));
}

// The quantity to return for the accepted quantity; a product that is the
// input of no bill keeps the quantity it has.
void ReceiptGrid::setRetQty(int row, bool plainText)
{
    GetBOMRatio(qint64(num(row, m_c.prdId)));
    if (dblIPQty == 0)
        return;
    const double q = num(row, m_c.accQty) * dblOPQty / dblIPQty;
    set(row, m_c.retQty, plainText ? plain(q) : FormatDec(q, 4));
}

// ------------------------------------------------------------------ quantities

namespace {
// The line's rate; 0 for a kind whose lines keep none.
double rateOf(const ui::FlexGrid* fg, int row, int rateCol) { return rateCol >= 0 ? Val(fg->textMatrix(row, rateCol)) : 0.0; }
}  // namespace

bool ReceiptGrid::amountsFit(double chl, double acc, double rate) const
{
    // The registers print the challan quantity's amount, the note the
    // accepted one's; the save holds both.
    for (double q : {chl, acc})
        if (!paper::Fits(paper::AmountRefusal(q * rate)))
            return false;
    return true;
}

bool ReceiptGrid::quantitiesFit(int row, double chl, double acc) const
{
    // Until the user opened the line's rate (or amount) cell the rate is the
    // window's proposal: the quantities are not refused for it. The rate's
    // cell checks the amounts when it is reached, and the save does.
    if (m_c.rate <= 0 || !(m_grid->opened(row, m_c.rate) || m_grid->opened(row, m_c.amount)))
        return true;
    return amountsFit(chl, acc, num(row, m_c.rate));
}

void ReceiptGrid::afterAccepted(int row)
{
    // The amount is the accepted quantity times the rate, whichever changed.
    if (m_c.rate > 0)
        calcAmount(row);
    if (m_family == GridFamily::GrnReturn)
        CalcConvQty(row);
}

bool ReceiptGrid::SetChlQtyCell(int row, const QString& text)
{
    // A linked line's balance typed whole stays whole, whatever decimals it holds.
    const bool linked = m_w->strDocSttsId == QLatin1String("2");
    const std::optional<int> dec = prdDecimals(row);
    const double t = dec ? TypedQty(Val(text), *dec, linked ? num(row, m_c.srcBal) : -1) : 0;
    if (t <= 0)
        return false;
    if (!paper::Fits(paper::QtyRefusal(t, *dec)))
        return false;
    if (m_family == GridFamily::GrnReturn) {
        if (linked && m_w->strUnitSys == QLatin1String("0") && QtyAbove(t, num(row, m_c.srcBal))) {
            info(QStringLiteral("Quantity can not be more than balance quantity loaded from linked document."), kValidation);
            return false;
        }
    } else if (linked && QtyAbove(t, num(row, m_c.srcBal))) {
        info(QStringLiteral("Quantity can not be more than balance quantity."), kValidation);
        return false;
    }
    if (!quantitiesFit(row, t, std::min(num(row, m_c.accQty), t)))
        return false;
    bool lowered = false;
    if (num(row, m_c.rcvQty) > t)
        setQty(row, m_c.rcvQty, t);
    if (num(row, m_c.accQty) > t) {
        setQty(row, m_c.accQty, t);
        lowered = true;
    }
    setQty(row, m_c.rejQty, num(row, m_c.rcvQty) - num(row, m_c.accQty));
    if (m_family == GridFamily::GrnProcess && lowered)
        setRetQty(row, false);
    setQty(row, m_c.chlQty, t);
    afterAccepted(row);
    return true;
}

bool ReceiptGrid::SetRcvdQtyCell(int row, const QString& text)
{
    // The challan quantity typed whole stays whole (one taken from a link
    // may hold more decimals than the product keeps).
    const std::optional<int> dec = prdDecimals(row);
    const double t = dec ? TypedQty(Val(text), *dec, num(row, m_c.chlQty)) : 0;
    if (t <= 0)
        return false;
    if (num(row, m_c.chlQty) < t) {
        info(QStringLiteral("Received Quantity can not be greater than challan quantity."), kValidation);
        return false;
    }
    if (!quantitiesFit(row, num(row, m_c.chlQty), std::min(num(row, m_c.accQty), t)))
        return false;
    bool lowered = false;
    if (num(row, m_c.accQty) > t) {
        setQty(row, m_c.accQty, t);
        lowered = true;
    }
    setQty(row, m_c.rcvQty, t);
    setQty(row, m_c.rejQty, num(row, m_c.rcvQty) - num(row, m_c.accQty));
    if (m_family == GridFamily::GrnProcess && lowered)
        setRetQty(row, false);
    afterAccepted(row);
    return true;
}

bool ReceiptGrid::SetRejQtyCell(int row, const QString& text)
{
    const std::optional<int> dec = prdDecimals(row);
    const double t = dec ? RoundPrdQty(Val(text), *dec) : -1;
    // A rejected quantity is never negative: it would raise the accepted
    // quantity above the received one.
    if (t < 0)
        return false;
    if (num(row, m_c.rcvQty) < t) {
        info(QStringLiteral("Rejected Quantity can not be greater than received quantity."), kValidation);
        return false;
    }
    if (!quantitiesFit(row, num(row, m_c.chlQty), num(row, m_c.rcvQty) - t))
        return false;
    setQty(row, m_c.rejQty, t);
    setQty(row, m_c.accQty, num(row, m_c.rcvQty) - t);
    if (m_family == GridFamily::GrnProcess)
        setRetQty(row, false);
    afterAccepted(row);
    return true;
}

bool ReceiptGrid::SetAccQtyCell(int row, const QString& text)
{
    // The received quantity typed whole stays whole, as the challan's does.
    const std::optional<int> dec = prdDecimals(row);
    const double t = dec ? TypedQty(Val(text), *dec, num(row, m_c.rcvQty)) : 0;
    if (t <= 0)
        return false;
    if (num(row, m_c.rcvQty) < t) {
        info(QStringLiteral("Accpeted Quantity can not be greater than received quantity."), kValidation);
        return false;
    }
    if (!quantitiesFit(row, num(row, m_c.chlQty), t))
        return false;
    setQty(row, m_c.accQty, t);
    setQty(row, m_c.rejQty, num(row, m_c.rcvQty) - t);
    if (m_family == GridFamily::GrnProcess)
        setRetQty(row, true);
    afterAccepted(row);
    return true;
}

// ------------------------------------------------------------------ rate, amount

bool ReceiptGrid::figureTaken(const QString& typed, double v, const QString& negative) const
{
    // A receipt from process takes 0; the others need a rate above 0.00 and
    // say so, as the line's amount would be 0 (an emptied editor changes
    // nothing, without a word).
    if (v < 0) {
        info(negative, QStringLiteral("Validation message"));
        return false;
    }
    if (v == 0 && m_family != GridFamily::GrnProcess) {
        if (!typed.isEmpty())
            info(QStringLiteral("Amount can not be zero."), QStringLiteral("Validation message"));
        return false;
    }
    return true;
}

bool ReceiptGrid::SetRateCell(int row, const QString& text)
{
    // The rate the line keeps, two decimals: a typed 0.004 is 0.00, refused
    // as 0 is.
    const double v = Val(FormatDec(Val(text), 2));
    if (!figureTaken(text, v, QStringLiteral("Rate is negative...!")))
        return false;
    if (!paper::Fits(paper::RateRefusal(v)) || !amountsFit(num(row, m_c.chlQty), num(row, m_c.accQty), v))
        return false;
    setRate(row, v);
    return true;
}

void ReceiptGrid::setRate(int row, double rate)
{
    set(row, m_c.rate, FormatDec(rate, 2));
    calcAmount(row);
}

void ReceiptGrid::calcAmount(int row)
{
    // The rate as shown times the accepted quantity, rounded once.
    set(row, m_c.amount, FormatDec(num(row, m_c.accQty) * num(row, m_c.rate), 2));
}

bool ReceiptGrid::SetAmtCell(int row, const QString& text)
{
    const double v = Val(text);
    if (!figureTaken(text, v, QStringLiteral("Amount is negative...!")))
        return false;
    // The rate keeps two decimals and the amount is the accepted quantity
    // times that rate at once. No rate follows from an amount on a line
    // without an accepted quantity: the rate stays as it was and the amount
    // is that quantity times it.
    if (num(row, m_c.accQty) == 0) {
        calcAmount(row);
        return true;
    }
    const docwin::RateAndAmount r = docwin::FromTypedAmount(v, num(row, m_c.accQty));
    // An amount that gives a rate of 0.00 is refused as an amount of 0 is.
    if (!figureTaken(text, Val(r.rate), QStringLiteral("Amount is negative...!")))
        return false;
    if (!paper::Fits(paper::RateRefusal(Val(r.rate))) || !amountsFit(num(row, m_c.chlQty), num(row, m_c.accQty), Val(r.rate)))
        return false;
    set(row, m_c.rate, r.rate);
    set(row, m_c.amount, r.amount);
    return true;
}

// ------------------------------------------------------------------ second unit

void ReceiptGrid::CalcConvQty(int row)
{
    if (m_c.convQty < 0 || row < 1 || row >= m_w->Fg->rows())
        return;
    if (num(row, m_c.prdId) <= 0 && m_w->Fg->textMatrix(row, m_c.accQty).isEmpty())
        return;
    setQty(row, m_c.convQty, num(row, m_c.accQty) * num(row, m_c.conv));
}

bool ReceiptGrid::SetConvQtyCell(int row, const QString& text)
{
    const double t = Val(text);
    if (t <= 0)
        return false;
    setQty(row, m_c.convQty, t);
    const double factor = num(row, m_c.conv);
    // A factor of 0 converts nothing back.
    if (factor != 0 &&
        ui::MsgBox(QStringLiteral("Do you want to convert first quantity as per conversion factor ") + plain(factor) +
                       QStringLiteral(" ?"),
                   ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question")) == ui::vbYes) {
        const std::optional<int> dec = prdDecimals(row);
        if (!dec)
            return false;
        const double q = num(row, m_c.convQty) / factor;
        if (!paper::Fits(paper::LineRefusal(RoundPrdQty(q, *dec), *dec, rateOf(m_w->Fg, row, m_c.rate)))) {
            CalcConvQty(row);
            return false;
        }
        for (int col : {m_c.chlQty, m_c.rcvQty, m_c.accQty})
            setQty(row, col, RoundPrdQty(q, *dec));
        set(row, m_c.rejQty, QStringLiteral("0"));
    }
    // The typed value is replaced by the conversion of the accepted quantity,
    // once the editor has written it.
    QMetaObject::invokeMethod(this, [this, row] { CalcConvQty(row); }, Qt::QueuedConnection);
    return true;
}

// ------------------------------------------------------------------ link fill

void ReceiptGrid::ShowGrid(const ui::FlexGrid* sel)
{
    const GridColumns& c = m_c;
    const auto& mst = RequireConn(G.cnMst);
    const bool nonRet = m_family == GridFamily::GrnNonRet;
    const bool ret = m_family == GridFamily::GrnReturn;
    m_grid->hideEditors();
    // The unit of the returned quantities: that of the source's bill.
    if (ret) {
        m_w->strUnitSys = QStringLiteral("1");
        for (int r = 1; r < sel->rows(); ++r) {
            if (Val(sel->textMatrix(r, 5)) != 1)
                continue;
            const qint64 trn = qint64(Val(GetFldVal(RequireConn(G.cnYear),
                                                    QStringLiteral("select TrnId from LnkNew1 where LnkNew1Id = ?"),
                                                    {qint64(Val(sel->textMatrix(r, 4)))})));
            const qint64 bom = qint64(Val(GetFldVal(RequireConn(G.cnYear), QStringLiteral("select File1Id from SP where SPId = ?"),
                                                    {trn})));
            if (bom > 0) {
                const QString unitSys = Str(GetFldVal(mst, QStringLiteral("select BOM1Ext2 from BOM1 where BOM1Id = ?"), {bom}));
                m_w->strUnitSys = unitSys.isEmpty() ? QStringLiteral("1") : unitSys.left(1);
            }
            break;
        }
    }
    const int srcBalCol = c.srcBal;
    link::FillLines(*m_w, sel, nullptr, [&](int n, int r, const link::LinkedProduct& p) {
        const int d = p.decimals;
        set(n, c.decimals, QString::number(d));
        const QString bal = sel->textMatrix(r, 1);
        if (nonRet || m_family == GridFamily::GrnProcess || m_w->kind().docId == 167) {
            // The balance as listed, the quantities with the product's
            // decimals and every decimal the balance holds.
            for (int col : {c.chlQty, c.rcvQty, c.accQty})
                setQty(n, col, Val(bal));
            setQty(n, c.rejQty, 0);
            set(n, srcBalCol, bal);
        } else if (ret) {
            const double f = p.conv;
            set(n, c.unit2Id, QString::number(p.unit2Id));
            set(n, c.conv, plain(f));
            set(n, c.convUnit, link::UnitName(p.unit2Id));
            // A balance offered in the second unit is the converted quantity and
            // is taken back to the first; a factor of 0 converts nothing.
            if (m_w->strUnitSys == QLatin1String("2")) {
                setQty(n, c.convQty, Val(bal));
                setQty(n, c.chlQty, f != 0 ? num(n, c.convQty) / f : 0);
            } else {
                setQty(n, c.chlQty, Val(bal));
            }
            setQty(n, c.rcvQty, num(n, c.chlQty));
            setQty(n, c.accQty, num(n, c.chlQty));
            setQty(n, c.rejQty, 0);
            set(n, srcBalCol, QtyText(Val(bal), d));
            if (m_w->strUnitSys != QLatin1String("2"))
                CalcConvQty(n);
        } else {
            for (int col : {c.chlQty, c.rcvQty, c.accQty})
                setQty(n, col, Val(bal));
            setQty(n, c.rejQty, 0);
            set(n, srcBalCol, QtyText(Val(bal), d));
        }
        if (nonRet) {
            set(n, c.poQty, sel->textMatrix(r, 7));
            setRate(n, Val(sel->textMatrix(r, 2)));
        }
    });
    if (m_w->Fg->rows() >= 3)
        link::CopyHeader(*m_w, qint64(num(1, srcBalCol - 1)));
}

// ------------------------------------------------------------------ row check

bool ReceiptGrid::ValidateGridRow(int row)
{
    const QString id = m_w->Fg->textMatrix(row, m_c.prdId);
    if (!id.isEmpty() && num(row, m_c.accQty) <= 0) {
        info(QStringLiteral("Accepted Quantity should not be zero."), QStringLiteral("Validation message"));
        return false;
    }
    if (id.isEmpty())
        return true;
    // Compared as figures: a line taken from a link may hold more decimals
    // than its product keeps.
    if (QtyFigure(num(row, m_c.accQty) + num(row, m_c.rejQty)) == QtyFigure(num(row, m_c.rcvQty)))
        return true;
    info(QStringLiteral("Total Quantity is not matching."), QStringLiteral("Validation message"));
    return false;
}

}  // namespace notes

/*
 * Runs the item grid of the dispatch-type windows: it decides which cells can be typed in, checks
 * what is typed, looks up products, units and packs, and keeps quantity, rate, amount and net in
 * step. The constructor turns the window kind's column table into ItemColumn entries whose commit
 * functions are the methods below; a commit that returns false rejects the entry. Quantities pass
 * through rounding, the paper limit, the stock check and the source document's balance before they
 * reach the cell, and the amount is then worked from the cell. The grid's cells, hidden columns
 * included, hold the line's state, while the window holds the document's: the link status, the
 * stock control setting and the net amount. ShowGrid fills the lines from a linked document
 * instead of from typing.
 */
#include "documents/DispatchGrid.h"
#include "documents/DispatchSave.h"
#include "documents/NoteLink.h"
#include "documents/PaperChecks.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/QVChkRgt.h"
#include "core/QtyDecimals.h"
#include "platform/db/FigureSum.h"
#include "documents/DocWindowBase.h"
#include "documents/frmNote.h"
#include "engine/Rates.h"
#include "engine/Stock.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace notes {

using ui::CellKind;
using ui::ItemColumn;
using ui::Step;
using ui::Store;

namespace {

const QString kValidation = QStringLiteral("Validation message");
const QString kStock = QStringLiteral("Stock control message");

// A number without fixed decimals (12.5, 7).
QString plain(double v) { return QLocale::c().toString(v, 'g', 15); }

// The company's product whose code or name, trimmed, equals the text trimmed,
// in any case: first by the column's index (a stored value without blanks
// around it), then by a scan for one stored with blanks; 0 when none.
qint64 findProduct(const QString& column, const QString& text)
{
    // %1 takes a condition built here from a column name, while the typed text goes in as a bound
    // parameter. When several products match, the lowest PrdId is taken, so the same text gives
    // the same product each time.
    const QString sql = QStringLiteral("select PrdId from PrdMst where NewId = ? and %1 order by PrdId limit 1");
    const QVariantList params = {G.intNewId, text.trimmed()};
    qint64 id = qint64(Val(GetFldVal(G.cnMst, sql.arg(column + QStringLiteral(" = ?")), params)));
    // Only a miss pays for this scan, since a function on the column keeps a plain index from
    // being used. A direct match therefore wins even if the scan would have found a lower PrdId.
    if (id < 1)
        id = qint64(Val(GetFldVal(G.cnMst, sql.arg(QStringLiteral("upper(trim(%1)) = upper(?)").arg(column)), params)));
    return id;
}

}  // namespace

// Builds the editable columns, then the rules, then the grid object, and last the event handlers.
// That order matters: the handlers use m_grid, so it has to exist before they are connected.
DispatchGrid::DispatchGrid(frmNote* w)
    : QObject(w), m_w(w), m_k(w->kind()), m_c(ColumnsOf(w->kind().family))
{
    const GridFamily fam = m_k.family;
    const bool sale = fam == GridFamily::Sale, process = fam == GridFamily::Process;
    const int docId = m_k.docId;

    // Enter on the grid at the last column of the cycle (the remark) goes on
    // to the next line; so do Enter and a commit on the line's last column
    // shown (the controller's rule: the remark, or the sale's reason for
    // removal, which a typed remark moves on to). After any other accepted
    // commit plain windows go one column on; the sale and the process send a
    // Right stroke.
    const Step next = sale || process ? Step::Right : Step::NextCol;

    QList<ItemColumn> columns;
    // colKinds starts at 0 for grid column 1, hence the col - 1. The second bound stops the loop
    // when the table is shorter than the kind's column count.
    for (int col = 1; col < m_k.cols && col - 1 < m_k.colKinds.size(); ++col) {
        const int kind = m_k.colKinds.at(col - 1);
        // A locked column gets no ItemColumn, so it has no commit function; the key handler below
        // also has to allow for a column without an entry.
        if (kind == ColLocked)
            continue;
        ItemColumn ic;
        ic.col = col;
        ic.kind = kind == ColText ? CellKind::Text : kind == ColNumber ? CellKind::Number : CellKind::List;
        // These are the defaults for a column that no branch below refines: two decimals and one
        // step on after a commit.
        ic.store = Store::Decimals;
        ic.decimals = 2;
        ic.afterCommit = {next};
        // Home then Down takes Enter from the last column of the cycle to the start of the next
        // line.
        if (col == m_k.lastCol)
            ic.onEnter = {Step::Home, Step::Down};
        // A column the kind does not have carries a negative index in m_c. Since col starts at 1,
        // such a branch simply does not match, and one chain serves all the families.
        if (col == m_c.code) {
            ic.store = Store::AsTyped;
            ic.commit = [this](int row, const QString& t) { return FindPrdByCode(row, t); };
        } else if (col == m_c.remark || col == m_c.reason || col == m_c.artNo) {
            ic.store = col == m_c.artNo ? Store::Plain : Store::AsTyped;
            ic.commit = [this, col](int row, const QString& t) { return SetTextCell(row, col, t); };
        } else if (col == m_c.qty) {
            ic.store = Store::ByRule;   // rounded to the product's decimals
            ic.commit = [this](int row, const QString& t) { return SetQtyCell(row, t); };
        } else if (col == m_c.convQty) {
            ic.store = Store::RowDecimals;
            // With Store::RowDecimals this is a column number, not a count of decimals: the count
            // is read from the row's hidden decimals column, because it differs from product to
            // product.
            ic.decimals = m_c.decimals;
            ic.commit = [this](int row, const QString& t) { return SetQty2Cell(row, t); };
        } else if (col == m_c.rate) {
            ic.commit = [this](int row, const QString& t) { return SetRateCell(row, t); };
        } else if (col == m_c.amount) {
            ic.store = Store::ByRule;   // quantity x the rate kept
            ic.commit = [this](int row, const QString& t) { return SetAmtCell(row, t); };
        } else if (col == m_c.name) {
            ic.list = w->CboPrd;
            ic.store = Store::AsTyped;
            ic.afterCommit = {next};
            ic.commit = [this](int row, const QString& t) { return CommitProduct(row, t, true); };
        } else if (col == m_c.unit) {
            ic.list = w->CboUnit;
            ic.store = Store::Trimmed;
            // Rejections go on to the remark (CommitUnit moves there itself);
            // the returnable-style windows back to the code.
            if (sale || process)
                ic.afterCommit = {Step::Right};
            else if (docId == 157)
                ic.afterCommit = {Step::NextCol};
            else if (m_k.rejection)
                ic.afterCommit = {};
            else
                ic.afterCommit = {Step::FirstCol};
            ic.commit = [this](int row, const QString& t) { return CommitUnit(row, t); };
        } else if (col == m_c.packName) {
            ic.list = w->CboPack;
            ic.store = Store::Trimmed;
            ic.afterCommit = {process ? Step::Right : Step::NextCol};
            ic.commit = [this](int row, const QString& t) { return CommitPack(row, t); };
        }
        columns << ic;
    }

    ui::ItemGridRules rules;
    // A saved document can be edited only while the Edit button is disabled, that is, after
    // editing has been started; a new one can be edited at once.
    rules.canEdit = [w] { return w->blnNewDoc || !w->CmdEdit->isEnabled(); };
    rules.cellAllowed = [this](int, int col) {
        // The lines of a loaded bill must go on naming the bill's inputs, so their product can not
        // be exchanged. Quantities and the other columns are not held back by this test.
        if (bomLoaded() && (col == m_c.code || col == m_c.name))
            return false;
        if (linked()) {
            // A linked line keeps the product of its source. The amount is closed as well, because
            // typing one would rewrite the rate through SetAmtCell and so pass by the rate
            // permission asked below.
            if (col == m_c.code || col == m_c.name || col == m_c.amount)
                return false;
            if (col == m_c.rate)
                return ChkEdtDelPass(G.intUserId);
        }
        return true;
    };
    rules.validateRow = [this](int row) { return ValidateGridRow(row); };
    // While a bill is loaded no line may be deleted; the bill number has to be cleared first,
    // since bomLoaded reads its tag.
    rules.deleteAllowed = [this](int, int) { return !bomLoaded(); };
    // The net is a sum over the rows, so a removed row has to be followed by a new sum.
    rules.afterDelete = [this] { CalcNetAmt(); };
    m_grid = new ui::ItemGrid(w->Fg, w->txtGrid, columns, m_c.prdId, rules, this);
    // The first gate holds back column 3 and those after it until the row has a product id; the
    // second holds back the columns right of the quantity until there is a quantity. Rate and
    // amount would otherwise be worked from nothing.
    m_grid->setGates({{3, m_k.cols - 1, m_c.prdId, false, QStringLiteral("Please select the product first.")},
                      {m_c.qty + 1, m_k.cols - 1, m_c.qty, true, QStringLiteral("Quantity can not be zero."), true}});

    // The numeric editor takes digits and one decimal point.
    connect(ui::events(w->txtGrid), &ui::ControlEvents::keyPress, this, [this](int& key) {
        const ui::ItemColumn* c = m_grid->column(m_w->Fg->col());
        // Text and list columns are left alone, and so are Backspace (8), Enter (13) and a key
        // already swallowed (0).
        if (!c || c->kind != CellKind::Number || key == 0 || key == 8 || key == 13)
            return;
        // The selected part is taken out before looking for a point, because the key will replace
        // it: with 12.5 shown and .5 selected, a new point is accepted; with nothing selected it
        // is swallowed. Setting key to 0 swallows the stroke.
        if (key == '/' || (key == '.' && m_w->txtGrid->text().remove(m_w->txtGrid->selectedText()).contains(QLatin1Char('.'))))
            key = 0;
    });
    // Leaving the product or unit combo otherwise than by Enter commits it.
    connect(ui::events(w->CboPrd), &ui::ControlEvents::validate, this, &DispatchGrid::leaveProduct);
    connect(ui::events(w->CboUnit), &ui::ControlEvents::validate, this, &DispatchGrid::leaveUnit);
    DispatchSave::attach(w);
}

// ------------------------------------------------------------------ state

bool DispatchGrid::editing() const { return m_w->lngTrnId > 0 && !m_w->blnNewDoc; }

bool DispatchGrid::bomLoaded() const
{
    // The family and the control's existence are tested before the tag is read, so kinds without a
    // bill number box answer false instead of reading a null pointer.
    return m_k.family == GridFamily::Process && m_w->TxtBomNo && Val(ui::Tag(m_w->TxtBomNo)) > 0;
}

bool DispatchGrid::linked() const { return m_w->blnLinked; }

QDate DispatchGrid::docDate() const { return m_w->DTPDate->value(); }

bool DispatchGrid::refuse(const QString& text, const QString& title)
{
    // The false result lets a commit or a check show its message and reject the entry in a single
    // return statement.
    ui::MsgBox(text, ui::vbInformation, title);
    return false;
}

// ------------------------------------------------------------------ stock

double DispatchGrid::RowBalance(qint64 prdId) const
{
    // The closing stock on the document's date, not today's: a back-dated document is checked
    // against the stock of its own day.
    const QDate date = docDate();
    double bal = GetOpClStk(date, date, prdId, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
    // An unknown balance is passed on as it is, and a new document or one without a stock posting
    // has nothing of its own to put back.
    if (!StockKnown(bal) || !editing() || m_w->lngDocSF1Id <= 0)
        return bal;
    // The document's own saved postings of the product, dated within the
    // balance, go back in: its old quantity is available to it again.
    const int sign = StockKinds::BalanceIssues().contains(m_k.docId)     ? 1
                     : StockKinds::BalanceReceipts().contains(m_k.docId) ? -1
                                                                          : 0;
    // For example, with a closing stock of 10 a saved issue of 4 by this document makes 14
    // available, while a saved receipt of 4 leaves 6. A kind in neither list takes the balance
    // unchanged.
    if (sign == 0)
        return bal;
    // The range matches what the balance covers: from the start of the period up to, but not
    // including, the day after the document date, so a time of day on that date still counts. If
    // the date has been moved to before the saved posting, the balance does not contain that
    // posting and nothing is put back.
    try {
        auto rs = RequireConn(G.cnYear)->query(
            QStringLiteral("select figsum(SF2.Qty) from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF1.SF1Id = ? and "
                           "SF2.PrdId = ? and SF1.DocDate >= ? and SF1.DocDate < ?"),
            {m_w->lngDocSF1Id, prdId, G.dtFrDt, date.addDays(1)});
        if (rs.next())
            bal = db::FigureTotal({bal, sign * Val(rs.value(0))});
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbInformation, QStringLiteral("Information message"));
        // Without its own postings the balance would be wrong by the old quantity, so it is
        // reported as unknown rather than returned half corrected.
        return kStockUnknown;
    }
    return bal;
}

QString DispatchGrid::balanceText(int row, double balance) const
{
    // Used for messages only; the comparison in checkStock takes the unrounded balance. The resale
    // family keeps the product's decimals in extra16, the others show two.
    int dec = 2;
    if (m_k.family == GridFamily::ReSale)
        dec = int(Val(m_w->Fg->textMatrix(row, m_c.extra16)));
    return QtyText(balance, dec);
}

bool DispatchGrid::checkStock(int row, double dq)
{
    // Works in three steps: find the mode from the family and the control setting, read the
    // balance, then compare. True lets the quantity through. dblRowBalStk is left holding the
    // balance read, except in mode 0, which returns before any reading.
    const GridFamily fam = m_k.family;
    // The company's stock control as it is now, not as the window read it.
    if ((m_k.readsStkCtrl || m_k.readsStkCtrlNum) && !m_w->ReadControlForCheck())
        return false;
    // mode: 0 allow, 1 refuse, 2 ask, -1 read without a check.
    int mode = 1;
    // A family not named in this chain keeps mode 1, so a quantity above the stock is refused
    // there whatever the setting. For the sale, the system setting 3 comes before the stock
    // control and only has the balance read.
    if (fam == GridFamily::Sale)
        mode = m_w->strSysSet1 == QLatin1String("3") ? -1 : m_w->strStkCtrl == QLatin1String("1") ? 1
                                                       : m_w->strStkCtrl == QLatin1String("2") ? 2
                                                                                                : -1;
    else if (fam == GridFamily::Process)
        mode = m_w->strStkCtrl == QLatin1String("1") ? 1 : m_w->strStkCtrl == QLatin1String("2") ? 2 : 0;
    else if (fam == GridFamily::PrRet)
        mode = m_w->intStkCtrl == 1 ? 1 : m_w->intStkCtrl == 2 ? 2 : m_w->intStkCtrl == 0 ? 0 : -1;
    if (mode == 0)
        return true;
    const double bal = RowBalance(qint64(Val(m_w->Fg->textMatrix(row, m_c.prdId))));
    // Without a balance there is nothing to compare. Modes 1 and 2 therefore refuse, even the one
    // that would otherwise ask, while the mode that only reads lets the quantity pass.
    if (!StockKnown(bal)) {
        dblRowBalStk = 0;
        if (mode < 0)
            return true;
        return refuse(QStringLiteral("The stock of this product could not be read, so the quantity can not be checked."),
                      kStock);
    }
    // Compared as the postings hold it, never rounded: 2.559 is more than a
    // stock of 2.555.
    const QString balText = balanceText(row, bal);
    dblRowBalStk = QtyFigure(bal);
    if (mode < 0 || !QtyAbove(dq, bal))
        return true;
    if (fam == GridFamily::Sale) {
        const QString name = m_w->Fg->textMatrix(row, m_c.name);
        if (mode == 1) {
            ui::MsgBox(QStringLiteral("The stock of ") + name + QStringLiteral(" is ") + balText +
                           QStringLiteral(" and you are trying to issue quantity is ") + plain(dq) +
                           QStringLiteral(".\rCan not issue more than stock?"),
                       ui::vbExclamation, kStock);
            return false;
        }
        return ui::MsgBox(QStringLiteral("The stock of  ") + name + QStringLiteral(" is ") + balText +
                              QStringLiteral(" and you are trying to issue quantity is ") + plain(dq) +
                              QStringLiteral(".\rDo you want to issue more than stock?"),
                          ui::vbYesNo | ui::vbQuestion, kStock) == ui::vbYes;
    }
    const QString text = QStringLiteral("The quantity you are issueing is more than balance Quantity ") + balText;
    if (mode == 1)
        return refuse(text, kStock);
    // Mode 1 has returned above, so what remains is the question, and Yes accepts the quantity.
    const QString ask = fam == GridFamily::Process ? QStringLiteral("Do you want to allow negatie quantity?")
                                                   : QStringLiteral("Do you want to continue?");
    return ui::MsgBox(text + QLatin1Char('\r') + ask, ui::vbYesNo | ui::vbQuestion, kStock) == ui::vbYes;
}

// ------------------------------------------------------------------ products

void DispatchGrid::fillProduct(int row, qint64 prdId, const QString& name, bool byName)
{
    // Fills a row from the product master. With byName false, as when a code is typed, the
    // quantity, rate and code cells are left as they stand; with byName true the line also gets a
    // quantity of 1 and a rate. The set helper skips columns the kind does not have.
    auto* fg = m_w->Fg;
    auto set = [fg, row](int col, const QString& text) {
        if (col >= 0)
            fg->setTextMatrix(row, col, text);
    };
    QString code, storedName, ext1;
    qint64 unitId = 0, unit2Id = 0;
    double conv = 0;
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select PrdCode, PrdName, PrdUnit1Id, Unit2Id, UnitConv, PrdExt1 from PrdMst where PrdId = ?"),
            {prdId});
        if (rs.next()) {
            code = rs.str(QStringLiteral("PrdCode"));
            storedName = rs.str(QStringLiteral("PrdName"));
            unitId = qint64(Val(rs.value(QStringLiteral("PrdUnit1Id"))));
            unit2Id = qint64(Val(rs.value(QStringLiteral("Unit2Id"))));
            conv = Val(rs.value(QStringLiteral("UnitConv")));
            ext1 = rs.str(QStringLiteral("PrdExt1"));
        }
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbInformation, QStringLiteral("Information message"));
    }
    auto unitName = [](qint64 id) {
        return Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {id}));
    };
    // A null name, which FindPrdByCode passes, means the name stored in the master; any other name
    // is kept as given.
    const GridFamily fam = m_k.family;
    set(m_c.name, name.isNull() ? storedName : name);
    if (fam == GridFamily::Sale) {
        const QDate date = docDate();
        // The stock shown is that of the document's date. When it can not be read the cell stays
        // blank, so that it is not taken for a stock of 0.
        const double bal = GetOpClStk(date, date, prdId, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
        set(m_c.balStk, StockKnown(bal) ? QtyText(bal, PrdQtyDec(ext1)) : QString());
    }
    set(m_c.prdId, QString::number(prdId));
    if (byName)
        set(m_c.code, code);
    // The decimals are kept with the row where later steps need them: balanceText reads extra16
    // for the resale family, and the second quantity column of the process reads its decimals
    // column.
    const int dec = PrdQtyDec(ext1);
    if (fam == GridFamily::ReSale)
        set(m_c.extra16, QString::number(dec));
    set(m_c.unitId, QString::number(unitId));
    set(m_c.unit, unitName(unitId));
    if (fam == GridFamily::Process) {
        set(m_c.unit2Id, QString::number(unit2Id));
        set(m_c.conv, plain(conv));
        set(m_c.decimals, QString::number(dec));
        set(m_c.convUnit, unitName(unit2Id));
    }
    if (byName) {
        // A product picked by name gets one of its unit and its dated sale rate.
        set(m_c.qty, QtyText(1, dec));
        // The quantity was just set to 1, so the second quantity is the factor itself: with a
        // factor of 12.5, one unit gives 12.5.
        if (fam == GridFamily::Process)
            set(m_c.convQty, FormatDec(conv, dec));
        qint64 party = qint64(Val(ui::Tag(m_w->TxtParty)));
        const QString rate = FormatDec(GetPrdRate(docDate(), prdId, party, 2), 0);
        set(m_c.rate, rate);
        set(m_c.amount, FormatDec(Val(fg->textMatrix(row, m_c.qty)) * Val(rate), 0));
        CalcNetAmt();
    }
    m_grid->ensureEntryRow();
}

bool DispatchGrid::FindPrdByCode(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    // Clears the flag that CommitProduct sets, so that an earlier Enter in the product list does
    // not influence a later leaveProduct.
    m_grid->setEnterKey(false);
    if (text.isEmpty()) {
        fg->setTextMatrix(row, m_c.code, QString());
        fg->setTextMatrix(row, m_c.name, QString());
        // An emptied code removes the line. The last row is kept, as the place for the next entry,
        // and only has these two cells blanked.
        if (row < fg->rows() - 1)
            DeleteGridRow(row);
        return true;
    }
    // Nothing has been written to the row at this point, so an unknown code leaves the product
    // that was there.
    const qint64 id = findProduct(QStringLiteral("PrdCode"), text);
    if (id < 1)
        return refuse(QStringLiteral("There is no product with this code!"), kValidation);
    fillProduct(row, id, QString(), false);
    return true;
}

bool DispatchGrid::CommitProduct(int row, const QString& text, bool withName)
{
    auto* fg = m_w->Fg;
    // An emptied name clears the product id and the code too, as the three must describe the same
    // product; the row is then removed unless it is the last one.
    if (text.isEmpty()) {
        m_grid->setEnterKey(true);
        fg->setTextMatrix(row, m_c.prdId, QString());
        fg->setTextMatrix(row, m_c.name, QString());
        fg->setTextMatrix(row, m_c.code, QString());
        if (row < fg->rows() - 1)
            DeleteGridRow(row);
        return true;
    }
    const qint64 id = findProduct(QStringLiteral("PrdName"), text);
    if (id < 1)
        return refuse(QStringLiteral("The following product not found in master.\r\n") + text,
                      QStringLiteral("Informative message"));
    // Records that the product was committed. If leaveProduct runs next, it sees the flag and
    // keeps the name already in the cell instead of taking the list's text again.
    m_grid->setEnterKey(true);
    fillProduct(row, id, withName ? text : fg->textMatrix(row, m_c.name), true);
    return true;
}

void DispatchGrid::leaveProduct(bool& cancel)
{
    auto* box = m_w->CboPrd;
    const int row = m_w->Fg->row();
    // Leaving the list matters only while it is shown over the name cell of a real line; row 0 is
    // the heading.
    if (!box->isVisible() || row < 1 || m_w->Fg->col() != m_c.name)
        return;
    const QString text = box->currentText();
    if (text.isEmpty()) {
        m_w->Fg->setTextMatrix(row, m_c.prdId, QString());
        m_w->Fg->setTextMatrix(row, m_c.name, QString());
        if (row < m_w->Fg->rows() - 1)
            DeleteGridRow(row);
    } else if (!CommitProduct(row, text, !m_grid->enterKey())) {
        // The focus stays in the list, and the list stays visible because hide is skipped, so the
        // name can be corrected.
        cancel = true;
        return;
    }
    box->hide();
}

// ------------------------------------------------------------------ units and packs

qint64 DispatchGrid::findUnit(const QString& text) const
{
    // Blanks around the name and its case are ignored, and the lowest UnitId wins among equal
    // names. Callers take a result below 1 as not found.
    return qint64(Val(GetFldVal(G.cnMst,
                                QStringLiteral("select UnitId from UnitMst where upper(trim(UnitSName)) = upper(trim(?)) "
                                               "order by UnitId limit 1"),
                                {text})));
}

bool DispatchGrid::CommitUnit(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    if (text.trimmed().isEmpty()) {
        // Id and name are cleared together; a line left with an id but no name would hold a unit
        // that nobody can see.
        fg->setTextMatrix(row, m_c.unitId, QString());
        fg->setTextMatrix(row, m_c.unit, QString());
        return true;
    }
    const qint64 id = findUnit(text);
    if (id < 1)
        return refuse(QStringLiteral("The following Unit not found in master.\r\n") + text,
                      QStringLiteral("Informative message"));
    // Only the id is written here, since the name goes into the cell through the column's own
    // store rule. leaveUnit has no such step behind it and writes the name itself.
    fg->setTextMatrix(row, m_c.unitId, QString::number(id));
    if (m_k.rejection)
        fg->setCol(m_c.remark);
    return true;
}

void DispatchGrid::leaveUnit(bool& cancel)
{
    auto* box = m_w->CboUnit;
    const int row = m_w->Fg->row();
    if (!box->isVisible() || row < 1 || m_w->Fg->col() != m_c.unit)
        return;
    const QString text = box->currentText().trimmed();
    if (!text.isEmpty()) {
        const qint64 id = findUnit(text);
        if (id < 1) {
            refuse(QStringLiteral("The following Unit not found in master.\r\n") + box->currentText(),
                   QStringLiteral("Informative message"));
            cancel = true;
            return;
        }
        // After Enter the cell has already been given the name, so it is written only when the
        // list was left in another way; the id is set in both cases.
        if (!m_grid->enterKey())
            m_w->Fg->setTextMatrix(row, m_c.unit, text);
        m_w->Fg->setTextMatrix(row, m_c.unitId, QString::number(id));
    } else {
        m_w->Fg->setTextMatrix(row, m_c.unitId, QString());
        m_w->Fg->setTextMatrix(row, m_c.unit, QString());
    }
    box->hide();
}

bool DispatchGrid::CommitPack(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    if (text.trimmed().isEmpty()) {
        // A blank is a valid entry and takes the packing off the line, id and name together.
        fg->setTextMatrix(row, m_c.packName, QString());
        fg->setTextMatrix(row, m_c.packId, QString());
        return true;
    }
    // A name not found changes nothing: the line keeps the method it shows.
    const QVariant id = GetFldVal(G.cnMst,
                                  QStringLiteral("select TypeId from PackMst where upper(trim(PackType)) = upper(trim(?)) "
                                                 "order by TypeId limit 1"),
                                  {text});
    if (Str(id).isEmpty())
        return refuse(QStringLiteral("Packing Method does not found in Packing Master"),
                      QStringLiteral("Validation Message"));
    fg->setTextMatrix(row, m_c.packId, Str(id));
    return true;
}

// ------------------------------------------------------------------ quantities, rate, amount

namespace {
// A figure of the line; 0 for a column the kind does not have (the rate of
// a kind whose lines keep none).
double figureOf(const ui::FlexGrid* fg, int row, int col) { return col >= 0 ? Val(fg->textMatrix(row, col)) : 0.0; }
}  // namespace

bool DispatchGrid::SetQtyCell(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    // Zero, negative and non-numeric input is rejected without a message.
    if (Val(text) <= 0)
        return false;
    // The quantity the line keeps: rounded to the product's decimals (a
    // linked line's balance typed whole stays whole); the checks, the cell
    // and the amount take that one.
    const std::optional<int> dec = rowDecimals(row);
    // No decimals means the product's could not be determined; the quantity is then rejected
    // rather than rounded by a guess.
    if (!dec)
        return false;
    // Status 2 marks lines taken from another document; ValidateGridRow and SetQty2Cell test the
    // same value. Their srcBal cell holds what the source still has open.
    const bool fromLink = m_w->strDocSttsId == QLatin1String("2");
    const double srcBal = Val(fg->textMatrix(row, m_c.srcBal));
    // The -1 says that there is no source balance to recognise, so a line that is not linked gets
    // the plain rounding.
    const double dq = TypedQty(Val(text), *dec, fromLink ? srcBal : -1);
    // Tested again because rounding can bring a small entry down to nothing: 0.004 with two
    // decimals becomes 0.
    if (dq <= 0)
        return false;
    if (!docwin::LineFitsPaper(qint64(Val(fg->textMatrix(row, m_c.prdId))), dq, figureOf(fg, row, m_c.rate)))
        return false;
    if (!checkStock(row, dq))
        return false;
    // A separate limit from the stock: with plenty in stock, a linked line still can not take more
    // than its source has open.
    if (fromLink && QtyAbove(dq, srcBal))
        return refuse(m_k.family == GridFamily::Sale
                          ? QStringLiteral("Quantity can not be more than balance quantity of its base document.")
                          : QStringLiteral("Quantity can not be more than balance quantity."),
                      QStringLiteral("Validation Message"));
    // This must come before the second quantity, which is worked from the cell written here: a
    // quantity of 12.5 with a factor of 2 gives 25.
    setQty(row, dq, *dec);
    if (m_k.family == GridFamily::Process)
        fg->setTextMatrix(row, m_c.convQty,
                          FormatDec(Val(fg->textMatrix(row, m_c.qty)) * Val(fg->textMatrix(row, m_c.conv)), *dec));
    CalcNetAmt();
    return true;
}

std::optional<int> DispatchGrid::rowDecimals(int row) const
{
    // Asks for the decimals by product id instead of reading the hidden column, because not every
    // family has that column.
    return docwin::QtyDecOf(qint64(Val(m_w->Fg->textMatrix(row, m_c.prdId))));
}

void DispatchGrid::setQty(int row, double q, int decimals)
{
    auto* fg = m_w->Fg;
    // The quantity goes in first and the amount is worked from the cell, so the two agree as
    // shown: 2.5 at a rate of 10.40 gives 26.00. The net is left to the caller.
    fg->setTextMatrix(row, m_c.qty, QtyText(q, decimals));
    fg->setTextMatrix(row, m_c.amount,
                      FormatDec(Val(fg->textMatrix(row, m_c.qty)) * Val(fg->textMatrix(row, m_c.rate)), 2));
}

// The second quantity can stand by itself or drive the first. No accepts the typed figure and
// leaves the first quantity alone; Yes sets the first to the typed figure divided by the factor,
// after the same kinds of checks as in SetQtyCell.
bool DispatchGrid::SetQty2Cell(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    const double dq2 = Val(text);
    if (dq2 <= 0)
        return false;
    const double conv = Val(fg->textMatrix(row, m_c.conv));
    const int answer = ui::MsgBox(QStringLiteral("Do you want to convert first quantity as per conversion factor ") +
                                      plain(conv) + QStringLiteral(" ?"),
                                  ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question"));
    if (answer == ui::vbYes) {
        // Tested before the division below, and only after Yes, since a product without a factor
        // may still have its second quantity typed freely.
        if (conv <= 0)
            return refuse(QStringLiteral("The conversion factor of this product is 0; the quantity can not be converted."),
                          kStock);
        const std::optional<int> dec = rowDecimals(row);
        if (!dec)
            return false;
        // With a factor of 4, a second quantity of 10 gives a first quantity of 2.5. The checks
        // that follow look at this rounded result.
        const double dq = RoundPrdQty(dq2 / conv, *dec);
        if (!docwin::LineFitsPaper(qint64(Val(fg->textMatrix(row, m_c.prdId))), dq, figureOf(fg, row, m_c.rate)))
            return false;
        if (!m_w->ReadControlForCheck())
            return false;
        const QString ctrl = m_w->strStkCtrl;
        // The same settings as for the process in checkStock: 1 refuses, 2 asks, and any other
        // value skips the check without reading the balance. The messages here speak of the
        // converted quantity.
        if (ctrl == QLatin1String("1") || ctrl == QLatin1String("2")) {
            const double bal = RowBalance(qint64(Val(fg->textMatrix(row, m_c.prdId))));
            if (!StockKnown(bal))
                return refuse(QStringLiteral("The stock of this product could not be read, so the quantity can not be "
                                             "checked."),
                              kStock);
            const QString balText = QtyText(bal, 2);
            dblRowBalStk = QtyFigure(bal);
            if (QtyAbove(dq, bal)) {
                if (ctrl == QLatin1String("1"))
                    return refuse(QStringLiteral("Sorry, pressently quantity in stock is ") + balText +
                                      QStringLiteral(" and quantity after conversion is ") + QtyText(dq, 2) +
                                      QStringLiteral(", hence can not be issued!"),
                                  kStock);
                if (ui::MsgBox(QStringLiteral("Pressently quantity in stock is ") + balText +
                                   QStringLiteral(" and quantity after conversion is ") + plain(dq) +
                                   QStringLiteral(".\rDo you want to issue more than stock?"),
                               ui::vbYesNo | ui::vbQuestion, kStock) != ui::vbYes)
                    return false;
            }
        }
        if (m_w->strDocSttsId == QLatin1String("2") && QtyAbove(dq, Val(fg->textMatrix(row, m_c.srcBal))))
            return refuse(QStringLiteral("Sorry, Quantity is becoming more than balance after conversion."), kStock);
        // setQty is used and not SetQtyCell, which would work the second quantity out again and
        // replace the typed one: 10 with a factor of 3 gives 3.33, and back again 9.99.
        setQty(row, dq, *dec);
    }
    CalcNetAmt();
    return true;
}

bool DispatchGrid::SetRateCell(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    // The rate is rounded to the two decimals shown before the amount is
    // taken from it: the amount is always the quantity times the shown rate.
    const QString rate = FormatDec(Val(text), 2);
    const double v = Val(rate);
    // The test is on the rounded rate, so 0.004, which becomes 0.00, is rejected along with zero
    // and negative entries.
    if (v <= 0)
        return false;
    if (!docwin::LineFitsPaper(qint64(Val(fg->textMatrix(row, m_c.prdId))), Val(fg->textMatrix(row, m_c.qty)), v))
        return false;
    fg->setTextMatrix(row, m_c.rate, rate);
    fg->setTextMatrix(row, m_c.amount, FormatDec(v * Val(fg->textMatrix(row, m_c.qty)), 2));
    CalcNetAmt();
    return true;
}

bool DispatchGrid::SetAmtCell(int row, const QString& text)
{
    auto* fg = m_w->Fg;
    const double v = Val(text);
    const double q = Val(fg->textMatrix(row, m_c.qty));
    // The rate comes from dividing by the quantity, so an amount can not be taken before the line
    // has one.
    if (v <= 0 || q <= 0)
        return false;
    // The rate keeps two decimals, and the amount is the quantity times that
    // rate at once: what the net shows is what is saved and printed.
    const docwin::RateAndAmount r = docwin::FromTypedAmount(v, q);
    // A typed 100 for a quantity of 3 gives a rate of 33.33 and an amount of 99.99. An amount of 1
    // for a quantity of 1000 would give a rate of 0.00, and the entry is rejected.
    if (Val(r.rate) <= 0)
        return false;
    if (!docwin::LineFitsPaper(qint64(Val(fg->textMatrix(row, m_c.prdId))), q, Val(r.rate)))
        return false;
    fg->setTextMatrix(row, m_c.rate, r.rate);
    fg->setTextMatrix(row, m_c.amount, r.amount);
    CalcNetAmt();
    return true;
}

bool DispatchGrid::SetTextCell(int row, int col, const QString& text)
{
    // Any text is accepted, an empty one too. A remark that a changed rate calls for is demanded
    // later, by ValidateGridRow.
    m_w->Fg->setTextMatrix(row, col, text);
    return true;
}

// ------------------------------------------------------------------ link fill

void DispatchGrid::ShowGrid(const ui::FlexGrid* sel, QProgressBar* pg)
{
    auto* fg = m_w->Fg;
    const GridFamily fam = m_k.family;
    // An editor left open would sit over a cell whose line is about to be replaced.
    m_grid->hideEditors();
    // FillLines calls this function with the grid row, the row of the selection and its product.
    // In the selection, column 1 is the open balance, column 2 the rate and, for the process
    // return, column 8 the receipt line.
    link::FillLines(*m_w, sel, pg, [&](int row, int selRow, const link::LinkedProduct& p) {
        auto set = [fg, row](int col, const QString& text) {
            if (col >= 0)
                fg->setTextMatrix(row, col, text);
        };
        // The whole pending balance is proposed, shown with the product's
        // quantity decimals and every decimal it holds beyond them: the line
        // takes the source's figure as it stands.
        const QString bal = sel->textMatrix(selRow, 1);
        const int dec = p.decimals;
        // The same hidden columns that fillProduct sets for a typed product, so later edits of a
        // linked line find what they need.
        if (fam == GridFamily::ReSale)
            set(m_c.extra16, QString::number(dec));
        if (fam == GridFamily::Process) {
            set(m_c.decimals, QString::number(dec));
            set(m_c.unit2Id, QString::number(p.unit2Id));
            set(m_c.conv, plain(p.conv));
        }
        set(m_c.qty, QtyText(Val(bal), dec));
        set(m_c.srcBal, bal);
        // The offered rate; a line offered without one takes 1.
        QString rate = FormatDec(Val(sel->textMatrix(selRow, 2)), 2);
        // The rate settled here also goes into srcRate, so a line whose rate is left alone, even
        // the substituted 1, does not ask for a remark in ValidateGridRow.
        if (Val(rate) == 0)
            rate = fam == GridFamily::ReSale ? QStringLiteral("1.00") : QStringLiteral("1");
        set(m_c.rate, rate);
        set(m_c.srcRate, fam == GridFamily::ReSale ? FormatDec(Val(rate), 2) : plain(Val(rate)));
        set(m_c.amount, FormatDec(Val(fg->textMatrix(row, m_c.qty)) * Val(rate), 2));
        if (fam == GridFamily::Process) {
            set(m_c.convUnit, link::UnitName(p.unit2Id));
            set(m_c.convQty, FormatDec(Val(fg->textMatrix(row, m_c.qty)) * p.conv, dec));
        }
        // The process return keeps the receipt line it sends back.
        if (fam == GridFamily::PrRet)
            set(m_c.extra16, sel->textMatrix(selRow, 8));
    });
    // One sum after all the lines are in, as the lines write their amounts without touching the
    // net.
    CalcNetAmt();
    // Three rows mean the heading, at least one filled line and the entry row, so row 1 is a real
    // line. The column just left of srcBal on that line tells CopyHeader which source to use.
    if (fg->rows() >= 3)
        link::CopyHeader(*m_w, qint64(Val(fg->textMatrix(1, m_c.srcBal - 1))));
}

// ------------------------------------------------------------------ rows

bool DispatchGrid::ValidateGridRow(int row)
{
    auto* fg = m_w->Fg;
    // The heading and a row that no longer exists pass, so leaving them is not blocked.
    if (row < 1 || row >= fg->rows())
        return true;
    const QString prd = fg->textMatrix(row, m_c.prdId);
    // A row without a product is an unused entry row and needs no figures. Kinds that work by
    // amount are tested on the amount and may have no quantity; the others are tested on the
    // quantity.
    if (!prd.isEmpty()) {
        const bool byAmount = m_k.byAmount;
        if (byAmount && Val(fg->textMatrix(row, m_c.amount)) <= 0)
            return refuse(QStringLiteral("Amount should not be zero."), kValidation);
        if (!byAmount && Val(fg->textMatrix(row, m_c.qty)) <= 0)
            return refuse(QStringLiteral("Quantity should not be zero."), kValidation);
    }
    if (Val(prd) == 0 || m_w->strDocSttsId != QLatin1String("2"))
        return true;
    // A linked line whose rate differs from its source needs a remark: 12.50 changed to 12.00 is
    // held until one is typed. The rates are compared as numbers, so 1 and 1.00 count as equal.
    if (Val(fg->textMatrix(row, m_c.srcRate)) == Val(fg->textMatrix(row, m_c.rate)) ||
        !fg->textMatrix(row, m_c.remark).isEmpty())
        return true;
    return refuse(QStringLiteral("Please enter the remark."), QStringLiteral("Validation Message"));
}

// The net is brought up to date through the afterDelete rule set in the constructor, so callers
// need not do it.
void DispatchGrid::DeleteGridRow(int row) { m_grid->deleteRow(row); }

void DispatchGrid::CalcNetAmt()
{
    // A kind whose lines keep no rate is worth nothing as a note: its hidden
    // rate and amount cells are not summed.
    double sum = 0;
    // Row 0 is the heading. The storesRates test sits in the loop condition, so for a kind without
    // rates the loop does not start and the net is 0.
    for (int r = 1; m_k.storesRates && r < m_w->Fg->rows(); ++r)
        sum += Val(m_w->Fg->textMatrix(r, m_c.amount));
    // The window's figure is set even when the kind has no label to show it, since it is the value
    // other code reads.
    m_w->dblNetAmt = sum;
    if (m_w->LblNet)
        m_w->LblNet->setText(FormatDec(sum, 0));
}

}  // namespace notes

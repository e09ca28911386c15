/*
 * Runs the line entry of a stock posting grid: each editable column is tied to a commit rule, and
 * the item-grid controller calls the rule with the typed text. A product taken by code or name
 * goes through fillRow, which writes its ids, unit, default quantity, rate and amount. The
 * quantity, rate and amount rules then keep the amount equal to the quantity times the rate in the
 * cell. A rule that answers false refuses the text. The last row is the empty entry row, so line
 * lists and sums stop before it, and the owner hears of altered figures through the changed
 * callback.
 */
#include "production/FrmShortStkGrid.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibPrdAdd.h"
#include "core/PaperFigures.h"
#include "core/QtyDecimals.h"
#include "core/WindowRegistry.h"
#include "engine/Rates.h"
#include "masters/AddPrdMst.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QDialog>
#include <QLineEdit>
#include <QLocale>

namespace stkgrid {

namespace {

QString plain(double v) { return QLocale::c().toString(v, 'g', 15); }

void info(const QString& text, const QString& title) { ui::MsgBox(text, ui::vbInformation, title); }

}  // namespace

void PrintStock(QWidget* owner, int docId)
{
    // The kind travels through this global, not as an argument of the window factory, so it is set
    // before the window is created.
    G.intRptDocId = qint16(docId);
    QWidget* w = CreateRegisteredWindow(QStringLiteral("RptStock"));
    if (auto* dlg = qobject_cast<QDialog*>(w)) {
        // The dialog is deleted by hand below. If it also deleted itself on closing, that would be
        // a second delete.
        dlg->setAttribute(Qt::WA_DeleteOnClose, false);
        // The flags are given again because setParent without them would turn the dialog into a
        // child widget inside its owner.
        dlg->setParent(owner, Qt::Dialog);
        dlg->exec();
    }
    delete w;
}

// ---- the grid -----------------------------------------------------------------

StkGrid::StkGrid(ui::FlexGrid* fg, QLineEdit* txtGrid, ui::ComboBox* cmbPrd, ui::ComboBox* cmbUnit, Options options,
                 QObject* parent)
    : QObject(parent), m_fg(fg), m_prd(cmbPrd), m_unit(cmbUnit), m_opt(std::move(options))
{
    using ui::CellKind;
    using ui::ItemColumn;
    using ui::Step;
    using ui::Store;
    // Makes the callable a column holds from a member rule. It captures this, so the controller
    // that keeps it is made a child of this object further down.
    auto rule = [this](bool (StkGrid::*f)(int, const QString&)) {
        return [this, f](int row, const QString& text) { return (this->*f)(row, text); };
    };
    QList<ItemColumn> cols;
    cols << ItemColumn{Code, CellKind::Text, nullptr, Store::AsTyped, 0, rule(&StkGrid::commitCode)};
    cols << ItemColumn{Name, CellKind::List, m_prd, Store::AsTyped, 0, rule(&StkGrid::commitName)};
    // The quantity and the amount are written by their rules: the quantity
    // rounded to the product's decimals, the amount from the rate kept.
    cols << ItemColumn{Qty, CellKind::Number, nullptr, Store::ByRule, 0, rule(&StkGrid::commitQty)};
    cols << ItemColumn{Unit, CellKind::List, m_unit, Store::AsTyped, 0, rule(&StkGrid::commitUnit)};
    cols << ItemColumn{Rate, CellKind::Number, nullptr, Store::Decimals, 2, rule(&StkGrid::commitRate)};
    // The amount, the last column shown, sends Enter and its commit on to
    // the next line (the controller's rule).
    cols << ItemColumn{Amount, CellKind::Number, nullptr, Store::ByRule, 2, rule(&StkGrid::commitAmount)};

    ui::ItemGridRules rules;
    rules.canEdit = m_opt.canEdit;
    rules.validateRow = m_opt.validateRow;
    rules.keyAllowed = [this](int row, int col, int key) {
        // Enter on the empty name of a line without product leaves the grid.
        if (key == ui::vbKeyReturn && col == Name && !m_grid->hasProduct(row)) {
            // The move takes the place of what Enter would have done, so the key itself is then
            // refused.
            m_grid->move({Step::Tab});
            return false;
        }
        return true;
    };
    // A deletion changes the totals without a commit rule having run, so the owner is told from
    // here.
    rules.afterDelete = [this] { changed(); };
    // Leaving a list for the grid without Enter takes a changed name or unit
    // as Enter would, without moving on (a refused one is dropped after its
    // message). Connected before the controller, which hides the list.
    auto onLeave = [this](ui::ComboBox* list, int col, bool (StkGrid::*f)(int, const QString&)) {
        connect(ui::events(list), &ui::ControlEvents::lostFocus, this, [this, list, col, f] {
            const int row = m_fg->row();
            // Acts only on a real leaving of this list: not before the controller exists, with the
            // list hidden, while Enter is at work, with another column current, or on a row that
            // is gone.
            if (!m_grid || !list->isVisible() || m_grid->enterKey() || m_fg->col() != col || row >= m_fg->rows())
                return;
            const QString text = list->currentText();
            if (text == m_fg->textMatrix(row, col))
                return;  // unchanged: the line keeps what was typed in it
            // The rule can remove the line when the name was emptied, so the row is tested again
            // after the call and empty text is not written.
            if ((this->*f)(row, text) && !text.isEmpty() && row < m_fg->rows())
                m_fg->setTextMatrix(row, col, text);
        });
    };
    onLeave(m_prd, Name, &StkGrid::commitName);
    onLeave(m_unit, Unit, &StkGrid::commitUnit);
    m_grid = new ui::ItemGrid(fg, txtGrid, cols, PrdId, rules, this);
    const int last = m_opt.opening ? Key : UnitId;
    // From the quantity on, a product id is asked for first; outside the opening grid the columns
    // from the unit on also ask for a quantity.
    QList<ui::KeyGate> gates{{Qty, last, PrdId, false, QStringLiteral("Please select the product first.")}};
    if (!m_opt.opening)
        gates << ui::KeyGate{Unit, last, Qty, true, QStringLiteral("Please enter Quantity.")};
    m_grid->setGates(gates);
    if (m_opt.opening)
        m_grid->setDeleteColumns({});
}

void StkGrid::setup()
{
    m_grid->hideEditors();
    m_fg->clearGrid();
    // A heading row and one entry row: rows() - 2 is then 0, which the methods below read as no
    // lines.
    m_fg->setRows(2);
    if (m_opt.opening) {
        m_fg->setFormatString(QStringLiteral("Sr.  |Prod.Code|Prod Name") + QString(76, QLatin1Char(' ')) +
                              QStringLiteral("|>Qty              |>Unit      |>Rate                |>Amount            "));
        // The headings name seven columns; the other three are the hidden product id, unit id and
        // key.
        m_fg->setCols(10);
    } else {
        m_fg->setFormatString(QStringLiteral("Sr.|Prod.Code|Prod Name") + QString(67, QLatin1Char(' ')) + QStringLiteral("|>Qty") +
                              QString(8, QLatin1Char(' ')) + QStringLiteral("|>Unit") + QString(9, QLatin1Char(' ')) +
                              QStringLiteral("|>Rate") + QString(12, QLatin1Char(' ')) + QStringLiteral("|>Amount") +
                              QString(8, QLatin1Char(' ')));
        m_fg->setCols(9);
    }
    m_fg->setTextMatrix(1, 0, QStringLiteral("1"));
    QFont f = m_fg->font();
    f.setFamily(QStringLiteral("Verdana"));
    m_fg->setFont(f);
    // Width 0 hides a column but keeps its text. The ids live in the grid itself, so they move
    // with their line when rows are deleted.
    m_fg->setColWidth(PrdId, 0);
    m_fg->setColWidth(UnitId, 0);
    if (m_opt.opening) {
        m_fg->setColWidth(Key, 0);
        m_fg->setColWidth(Name, 4500);  // the amount stays in view
    }
    m_fg->setRowHeightMin(m_unit->sizeHint().height());
}

QString StkGrid::money(double v) const { return FormatDec(v, 2); }

QString StkGrid::qtyText(double qty, int decimals) const { return docwin::FigureText(qty, decimals); }

void StkGrid::changed()
{
    if (m_opt.changed)
        m_opt.changed();
}

QList<int> StkGrid::lineRows() const
{
    // Row 0 is the heading and the last row the entry row: a grid of 5 rows gives 1, 2 and 3, a
    // fresh one of 2 rows gives none.
    QList<int> out;
    for (int r = 1; r <= m_fg->rows() - 2; ++r)
        out << r;
    return out;
}

double StkGrid::sum(int col) const
{
    // Adds the figures as the cells show them, so a total agrees with the column above it.
    double s = 0;
    for (int r : lineRows())
        s += Val(m_fg->textMatrix(r, col));
    return s;
}

void StkGrid::removeLine(int row)
{
    // The last row must stay, or there would be nowhere to type the next line.
    if (row < m_fg->rows() - 1) {
        // The owner is called before the deletion, while the row number still points at the line
        // that goes.
        if (m_opt.removing)
            m_opt.removing(row);
        m_grid->deleteRow(row);
    }
}

// Also serves a line whose product is replaced: quantity, unit and rate return to the defaults.
// With quantity 1 and a rate of 45.5 the amount becomes 45.50.
void StkGrid::fillRow(int row, const Product& p, int typedCol)
{
    qint64 party = 0;
    const QDate date = m_opt.rateDate ? m_opt.rateDate() : QDate::currentDate();
    const double rate = GetPrdRate(date, p.id, party, m_opt.rateKind);
    const double qty = m_opt.defaultQty;
    m_fg->setTextMatrix(row, PrdId, QString::number(p.id));
    if (typedCol != Code)
        m_fg->setTextMatrix(row, Code, p.code);
    if (typedCol != Name)
        m_fg->setTextMatrix(row, Name, p.name);
    m_fg->setTextMatrix(row, UnitId, QString::number(p.unitId));
    m_fg->setTextMatrix(row, Unit, p.unitName);
    m_fg->setTextMatrix(row, Qty, QtyText(qty, p.qtyDec));
    m_fg->setTextMatrix(row, Rate, m_opt.formatRate ? money(rate) : plain(rate));
    // Reads the rate back from its cell, so that the amount belongs to the rate shown even where
    // the looked-up rate had more decimals.
    m_fg->setTextMatrix(row, Amount, money(qty * Val(m_fg->textMatrix(row, Rate))));
    // Comes before changed(): the sums skip the last row, so a product typed there is counted only
    // once a new entry row stands below it.
    m_grid->ensureEntryRow();
    changed();
}

// ---- column rules ----------------------------------------------------------

bool StkGrid::commitCode(int row, const QString& text)
{
    // A failed look-up is shown and counts as a refusal, so standard exceptions do not escape into
    // the event handling that called the rule.
    try {
        if (text.trimmed().isEmpty()) {
            m_fg->setTextMatrix(row, Code, QString());
            m_fg->setTextMatrix(row, Name, QString());
            removeLine(row);
            return true;
        }
        const auto p = docwin::ProductByCode(text);
        if (!p) {
            info(QStringLiteral("There is no product with this code!"), QStringLiteral("Validation message"));
            return false;
        }
        // Asked before fillRow, so a refused product leaves the line as it was.
        if (m_opt.refuseProduct && m_opt.refuseProduct(p->id, row))
            return false;
        fillRow(row, *p, Code);
        return true;
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Product code) "), e, ui::vbCritical, QStringLiteral("Information message"));
        return false;
    }
}

// Answers 0 when the operator declines and otherwise whatever the creation returned, so callers
// test for an id above 0.
qint64 StkGrid::askToCreate(const QString& name)
{
    const int answer = ui::MsgBox(QStringLiteral("The following product not found in master.\n") + name +
                                      QStringLiteral("\n\nDo you want to add in master?"),
                                  ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question"));
    if (answer != ui::vbYes)
        return 0;
    const qint64 id = AddPrdMst(name, G.intNewId, G.intOldId, G.cnMst);
    // The new product joins the open list at once and can be picked for the next line; the id test
    // keeps it from being listed twice.
    if (id > 0 && m_prd->findId(id) < 0)
        m_prd->addItem(name.trimmed().left(200), id);
    return id;
}

bool StkGrid::commitName(int row, const QString& text)
{
    try {
        if (text.trimmed().isEmpty()) {
            for (int c : {PrdId, Name, Code})
                m_fg->setTextMatrix(row, c, QString());
            removeLine(row);
            return true;
        }
        // Outside the opening grid the name is looked up trimmed and cut to 200 characters, the
        // form in which askToCreate lists a new product.
        qint64 id = PrdIdByName(m_opt.opening ? text : text.trimmed().left(200));
        if (id <= 0) {
            // The opening grid takes existing products only and never offers to create one.
            if (m_opt.opening) {
                info(QStringLiteral("The following product not found in master.\n") + text,
                     QStringLiteral("Informative message"));
                return false;
            }
            if (m_opt.excess)
                id = AddPrdIfMissing(G.cnMst, G.intNewId, QString(), text, m_prd);
            // A product that could not be made (declined, no group, a failed
            // write) never becomes a line.
            if (id <= 0)
                id = askToCreate(text);
            if (id <= 0)
                return false;
        }
        // Read by id also when the product was just created, so that code, unit and decimals come
        // from the stored record.
        const auto p = ReadProduct(id);
        if (!p)
            return false;
        if (m_opt.refuseProduct && m_opt.refuseProduct(id, row))
            return false;
        fillRow(row, *p, Name);
        return true;
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Product name) "), e, ui::vbCritical, QStringLiteral("Information message"));
        return false;
    }
}

// Keeps the hidden unit id in step with the name: emptying clears both, and a known name writes
// its id while the text itself is stored by the controller. An unknown unit is refused.
bool StkGrid::commitUnit(int row, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        m_fg->setTextMatrix(row, Unit, QString());
        m_fg->setTextMatrix(row, UnitId, QString());
        return true;
    }
    qint64 id = 0;
    try {
        id = UnitIdByName(text);
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Unit) "), e, ui::vbCritical, QStringLiteral("Information message"));
        return false;
    }
    if (id <= 0) {
        info(QStringLiteral("The following Unit not found in master.\n") + text, QStringLiteral("Informative message"));
        return false;
    }
    m_fg->setTextMatrix(row, UnitId, QString::number(id));
    return true;
}

bool StkGrid::commitQty(int row, const QString& text)
{
    if (Val(text) <= 0)
        return false;  // silently: the box stays open for correction
    // The line keeps the quantity rounded to its product's decimals, and the
    // amount of that quantity.
    const std::optional<int> dec = docwin::QtyDecOf(qint64(Val(m_fg->textMatrix(row, PrdId))));
    // Without the product's decimals the quantity cannot be rounded, so it is not taken.
    if (!dec)
        return false;
    // Rounding can turn a small positive quantity into nothing: 0.004 at two decimals becomes 0
    // and is refused below.
    const double q = RoundPrdQty(Val(text), *dec);
    if (q <= 0)
        return false;
    // The rate takes part because the line's amount grows with the quantity. A refusal here leaves
    // the cells untouched.
    if (!paper::Fits(paper::LineRefusal(q, *dec, Val(m_fg->textMatrix(row, Rate)))))
        return false;
    m_fg->setTextMatrix(row, Qty, QtyText(q, *dec));
    m_fg->setTextMatrix(row, Amount, money(Val(m_fg->textMatrix(row, Qty)) * Val(m_fg->textMatrix(row, Rate))));
    changed();
    return true;
}

bool StkGrid::commitRate(int row, const QString& text)
{
    // The amount is the quantity times the rate as the cell shows it (two
    // decimals), never the typed one.
    const QString rate = money(Val(text));
    // The rate and the amount it leads to must both fit before either cell is written.
    if (!paper::Fits(paper::RateRefusal(Val(rate))) ||
        !paper::Fits(paper::AmountRefusal(Val(m_fg->textMatrix(row, Qty)) * Val(rate))))
        return false;
    m_fg->setTextMatrix(row, Rate, rate);
    m_fg->setTextMatrix(row, Amount, money(Val(m_fg->textMatrix(row, Qty)) * Val(rate)));
    changed();
    return true;
}

bool StkGrid::commitAmount(int row, const QString& text)
{
    // The rate keeps two decimals and the amount is the quantity times that
    // rate at once. A stored opening row may hold quantity 0: the rate cannot
    // follow then and stays as it is, and the amount stays 0 x rate.
    const double q = Val(m_fg->textMatrix(row, Qty));
    if (q > 0) {
        // An amount of 100 typed for quantity 3 gives the rate 33.33, and the amount becomes
        // 99.99.
        const docwin::RateAndAmount r = docwin::FromTypedAmount(Val(text), q);
        if (!paper::Fits(paper::RateRefusal(Val(r.rate))) || !paper::Fits(paper::AmountRefusal(Val(r.amount))))
            return false;
        m_fg->setTextMatrix(row, Rate, r.rate);
        m_fg->setTextMatrix(row, Amount, r.amount);
    } else {
        m_fg->setTextMatrix(row, Amount, money(q * Val(m_fg->textMatrix(row, Rate))));
    }
    changed();
    return true;
}

}  // namespace stkgrid

/*
 * Runs the bill-of-materials header of a note window: the user picks a bill, its lines fill the
 * grid, and they are rescaled whenever the output quantity changes. The state lives in the window
 * itself: the tag of TxtBomNo holds the bill's id, the tag of TxtQty the bill's output quantity,
 * and the srcBal column each line's quantity per bill. Every rescale starts from these and not
 * from the last result, so rounding does not build up. For a saved document ShowHeader must come
 * before ShowSaved, which reads the bill's id from the tag. Document 130, the dispatch, and the
 * receipt share this flow but fill different columns and keep their decimals in different tags.
 */
#include "documents/BomHeader.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QtyDecimals.h"
#include "core/WindowRegistry.h"
#include "documents/DispatchGrid.h"
#include "documents/DocWindowBase.h"
#include "documents/NoteSave.h"
#include "records/NoteDoc.h"
#include "documents/frmNote.h"
#include "engine/Rates.h"
#include "engine/Stock.h"
#include "masters/frmSearchDoc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace notes {

// The class name the report window is registered under; the state of the button and the opening of
// the report both depend on it.
const char* const BomHeader::kReportClass = "RptDocAdj23";

namespace {

const QString kVM = QStringLiteral("Validation Message");
const QString kStock = QStringLiteral("Stock control message");

// The C locale always writes a decimal point, whatever the user's settings, and 15 significant
// digits show 0.1 as "0.1" without the tail of its binary form.
QString plain(double v) { return QLocale::c().toString(v, 'g', 15); }

struct Product {
    QString code, name;
    int decimals = 2;   // its quantity decimals (engine's PrdQtyDec)
    qint64 unit1 = 0, unit2 = 0;
    // Second units in one first unit: a quantity of 5 with a factor of 12 gives 60. Zero means no
    // conversion.
    double conv = 0;
};

// An id that is not found gives the defaults, empty texts with 2 decimals and factor 0, and not an
// error, so callers can use the result without a check.
Product productOf(qint64 prdId)
{
    Product p;
    auto rs = RequireConn(G.cnMst)->query(
        QStringLiteral("select PrdCode, PrdName, PrdExt1, PrdUnit1Id, Unit2Id, UnitConv from PrdMst where PrdId = ?"), {prdId});
    if (rs.next()) {
        p.code = rs.str(QStringLiteral("PrdCode"));
        p.name = rs.str(QStringLiteral("PrdName"));
        p.decimals = PrdQtyDec(rs.str(QStringLiteral("PrdExt1")));
        p.unit1 = qint64(Val(rs.value(QStringLiteral("PrdUnit1Id"))));
        p.unit2 = qint64(Val(rs.value(QStringLiteral("Unit2Id"))));
        p.conv = Val(rs.value(QStringLiteral("UnitConv")));
    }
    return p;
}

QString unitName(qint64 unitId)
{
    return Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unitId}));
}

// One line of a bill with its header's values.
struct BillLine {
    QString pref;
    QVariant docNo;
    QDate date;
    qint64 opPrd = 0;
    // Kept as a variant so that the header can show the stored figure as it is and format it only
    // where needed.
    QVariant opQty;
    QString ext2;
    int srNo = 0;
    qint64 ipPrd = 0, ipUnit = 0;
    // Kept as a variant because a null quantity gives an empty cell in a dispatch line, not a
    // zero.
    QVariant ipQty;
    // LoadBill takes a rate of 0 as 1 in a dispatch line.
    double rate = 0;
};

// The join repeats the header on each row, so callers take the header from the first one. A bill
// without lines gives an empty list, the same as an unknown id. The second sort key keeps lines
// with equal serial numbers in a steady order, which ShowSaved needs for its matching.
QList<BillLine> readBill(qint64 bom1Id)
{
    QList<BillLine> out;
    auto rs = RequireConn(G.cnMst)->query(
        QStringLiteral("select BOM1.DocPref, BOM1.DocNo, BOM1.DocDate, BOM1.OPPrdId, BOM1.OpQty, BOM1.BOM1Ext2, BOM2.SrNo, "
                       "BOM2.IPPrdId, BOM2.IPQty, BOM2.IPUnitId, BOM2.Rate from BOM1 join BOM2 on BOM1.BOM1Id = BOM2.BOM1Id "
                       "where BOM1.BOM1Id = ? order by BOM2.SrNo, BOM2.BOM2Id"),
        {bom1Id});
    while (rs.next()) {
        BillLine l;
        l.pref = rs.str(QStringLiteral("DocPref"));
        l.docNo = rs.value(QStringLiteral("DocNo"));
        l.date = rs.date(QStringLiteral("DocDate"));
        l.opPrd = qint64(Val(rs.value(QStringLiteral("OPPrdId"))));
        l.opQty = rs.value(QStringLiteral("OpQty"));
        l.ext2 = rs.str(QStringLiteral("BOM1Ext2"));
        l.srNo = int(Val(rs.value(QStringLiteral("SrNo"))));
        l.ipPrd = qint64(Val(rs.value(QStringLiteral("IPPrdId"))));
        l.ipUnit = qint64(Val(rs.value(QStringLiteral("IPUnitId"))));
        l.ipQty = rs.value(QStringLiteral("IPQty"));
        l.rate = Val(rs.value(QStringLiteral("Rate")));
        out << l;
    }
    return out;
}

// A bill's unit system: the first character of BOM1Ext2; a missing setting
// counts as "1" (the output counted in its first unit).
QString unitSystemOf(const QString& ext2) { return ext2.trimmed().isEmpty() ? QStringLiteral("1") : ext2.trimmed().left(1); }

// Keeps the report button disabled while its report window does not exist.
class KeepDisabled : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Disabling the button raises the same event once more, but then it is no longer enabled
        // and the recursion stops.
        if (e->type() == QEvent::EnabledChange)
            if (auto* b = qobject_cast<QWidget*>(o); b && b->isEnabled())
                b->setEnabled(false);
        // The event is only watched, so it goes on to the button.
        return false;
    }
};

// Sets a key to 0 unless its code lies in 46 to 57, where the point and the digits are, or is 8
// (backspace) or 13 (Enter). A minus sign, 45, is therefore refused. The box's text is selected
// when it gets the focus.
void keyFilter(QLineEdit* box, QObject* ctx)
{
    QObject::connect(ui::events(box), &ui::ControlEvents::keyPress, ctx, [](int& key) {
        if (!(key >= 46 && key <= 57) && key != 8 && key != 13)
            key = 0;
    });
    QObject::connect(ui::events(box), &ui::ControlEvents::gotFocus, ctx, [box] { SelAllText(box); });
}

}  // namespace

// The window's fields are connected here, so they must exist before this object is made. The kind
// of document is fixed for its whole life.
BomHeader::BomHeader(frmNote* w) : QObject(w), m_w(w), m_dispatch(w->kind().docId == 130)
{
    // of() finds the object by this name among the window's direct children; both the name and the
    // parent must stay as they are.
    setObjectName(QStringLiteral("bomHeader"));
    QObject::connect(w->CmdBOM, &QPushButton::clicked, this, &BomHeader::CmdBOMClick);
    keyFilter(w->TxtQty, this);
    // TxtQtyValidate returns true when the value may stand, and the event wants the opposite.
    connect(ui::events(w->TxtQty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !TxtQtyValidate(); });
    if (m_dispatch) {
        // Every change typed into the quantity rescales the lines at once.
        connect(w->TxtQty, &QLineEdit::textEdited, this, [this] {
            if (loaded())
                Rescale(false);
        });
        keyFilter(w->txtQty2, this);
        // The second quantity never holds the user back: a refused conversion just leaves the
        // first quantity unchanged.
        connect(ui::events(w->txtQty2), &ui::ControlEvents::validate, this, [this](bool&) { TxtQty2Validate(); });
        connect(w->cmdDocAdj, &QPushButton::clicked, this, &BomHeader::CmdDocAdjClick);
        if (!IsWindowRegistered(QLatin1String(kReportClass))) {
            w->cmdDocAdj->setToolTip(QStringLiteral("The document adjustment report is not available in this version."));
            w->cmdDocAdj->setEnabled(false);
            // Disabling once is not enough, as later code may enable the button again. The filter
            // belongs to the button and is deleted with it.
            w->cmdDocAdj->installEventFilter(new KeepDisabled(w->cmdDocAdj));
        }
    }
}

// Gives null for a null window and for one that has no bill header, so callers must check the
// result.
BomHeader* BomHeader::of(const QWidget* w)
{
    return w ? w->findChild<BomHeader*>(QStringLiteral("bomHeader"), Qt::FindDirectChildrenOnly) : nullptr;
}

// A document counts as made from a bill as soon as the tag holds a positive id, even if the bill
// itself could not be read.
bool BomHeader::loaded() const { return Val(ui::Tag(m_w->TxtBomNo)) > 0; }

// ------------------------------------------------------------------ the pick

void BomHeader::CmdBOMClick()
{
    if (save::refusedWhileNotKnown(*m_w))
        return;
    // The lookup hands its pick back through this global. Without the reset, closing it with no
    // pick would load the bill of an earlier search.
    G.lngSrchId = 0;
    docwin::RunLookup<frmSearchBOM>(m_w);
    if (G.lngSrchId >= 1)
        LoadBill(G.lngSrchId);
}

// Replaces the header and all lines of the grid by those of the bill. A read that fails or finds
// nothing returns false before the window is touched, so the document on screen stays whole.
bool BomHeader::LoadBill(qint64 bom1Id)
{
    QList<BillLine> rows;
    try {
        rows = readBill(bom1Id);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbInformation, QStringLiteral("Information message"));
        return false;
    }
    if (rows.isEmpty())
        return false;
    const BillLine& head = rows.first();
    ui::FlexGrid* fg = m_w->Fg;
    const GridColumns& c = ColumnsOf(m_w->kind().family);
    m_w->TxtBomNo->setText(head.pref + DocNoText(head.docNo));
    // From here on loaded() is true and the quantity fields react to the user.
    ui::setTag(m_w->TxtBomNo, QString::number(bom1Id));
    ui::setTag(m_w->TxtProduct, QString::number(head.opPrd));
    const Product out = productOf(head.opPrd);
    m_w->TxtProduct->setText(out.name);
    m_w->TxtProduct->setCursorPosition(0);
    // A family that lacks a column has a negative index for it; such cells are skipped, so both
    // branches can name columns freely.
    auto set = [fg](int row, int col, const QString& text) {
        if (col >= 0)
            fg->setTextMatrix(row, col, text);
    };
    // Only the heading row stays; each line below is then added at the index equal to the current
    // row count.
    fg->setRows(1);
    QHash<qint64, Product> products;
    // A product named on several lines is read from the database once.
    auto product = [&](qint64 id) {
        if (!products.contains(id))
            products.insert(id, productOf(id));
        return products.value(id);
    };
    if (m_dispatch) {
        m_w->strBOMUnitSys = unitSystemOf(head.ext2);
        if (m_w->DTPBomNo && head.date.isValid())
            m_w->DTPBomNo->setValue(head.date);
        m_w->TxtQty->setText(Str(head.opQty));
        // The base for Rescale. Text and tag start equal, so the lines first show the bill's own
        // quantities.
        ui::setTag(m_w->TxtQty, Str(head.opQty));
        qint64 party = 0;
        m_w->txtRate->setText(FormatDec(GetPrdRate(m_w->DTPDate->value(), head.opPrd, party, 1), 2));
        m_w->lblUnit1->setText(unitName(out.unit1));
        m_w->lblUnit2->setText(unitName(out.unit2));
        m_w->dblBOMUnitConv = out.conv;
        // refreshQty2 takes the decimals of the second quantity from this tag.
        ui::setTag(m_w->txtQty2, QString::number(out.decimals));
        m_w->txtQty2->setText(FormatDec(Val(m_w->TxtQty->text()) * out.conv, out.decimals));
        for (const BillLine& l : rows) {
            const int r = fg->rows();
            fg->setRows(r + 1);
            const Product p = product(l.ipPrd);
            const int d = p.decimals;
            // The line's quantity with its product's decimals, and the amount of it.
            const QString qtyText = l.ipQty.isNull() ? QString() : FormatDec(RoundPrdQty(Val(l.ipQty), d), d);
            // Taken back from the cell's text, so that the amount agrees with the quantity the
            // user sees. The srcBal cell gets the stored figure without rounding, as it is the
            // source of every later rescale.
            const double qty = Val(qtyText);
            // A rate of 0 counts as 1, so a quantity of 2.5 without a rate has the amount 2.50.
            const double rate = Val(FormatDec(l.rate == 0 ? 1 : l.rate, 2));
            set(r, 0, QString::number(l.srNo));
            set(r, c.code, p.code);
            set(r, c.name, p.name);
            set(r, c.decimals, QString::number(d));
            set(r, c.qty, qtyText);
            set(r, c.srcBal, Str(l.ipQty));
            set(r, c.rate, FormatDec(rate, 2));
            set(r, c.amount, FormatDec(qty * rate, 2));
            set(r, c.unit, unitName(l.ipUnit));
            set(r, c.unitId, QString::number(l.ipUnit));
            set(r, c.prdId, QString::number(l.ipPrd));
            set(r, c.unit2Id, QString::number(p.unit2));
            set(r, c.conv, plain(p.conv));
            set(r, c.convUnit, unitName(p.unit2));
            set(r, c.convQty, FormatDec(qty * p.conv, d));
        }
    } else {
        const int dec = out.decimals;
        // TxtQtyValidate formats a typed receipt quantity with the decimals kept here.
        ui::setTag(m_w->lblQty, QString::number(dec));
        m_w->TxtQty->setText(FormatDec(head.opQty, dec));
        // The receipt's base is the formatted text and not the stored figure, so that quantity and
        // base are exactly equal at the start.
        ui::setTag(m_w->TxtQty, m_w->TxtQty->text());
        const double base = Val(ui::Tag(m_w->TxtQty));
        for (const BillLine& l : rows) {
            const int r = fg->rows();
            fg->setRows(r + 1);
            const Product p = product(l.ipPrd);
            const int d = p.decimals;
            set(r, 0, QString::number(l.srNo));
            set(r, c.code, p.code);
            set(r, c.name, p.name);
            set(r, c.decimals, QString::number(d));
            set(r, c.srcBal, FormatDec(l.ipQty, d));
            // With base and quantity both 10, a per-bill 4 gives 10 * 4 / 10 = 4. A base of 0
            // would divide by zero, so the per-bill quantity is then taken as it stands.
            const QString chl = FormatDec(RoundPrdQty(base != 0 ? Val(m_w->TxtQty->text()) * Val(fg->textMatrix(r, c.srcBal)) / base
                                                                : Val(fg->textMatrix(r, c.srcBal)),
                                                      d),
                                          d);
            // A new receipt starts with everything on the challan received and accepted, hence the
            // rejected quantity of 0 below.
            for (int col : {c.chlQty, c.rcvQty, c.accQty})
                set(r, col, chl);
            set(r, c.rejQty, FormatDec(0, d));
            set(r, c.unit, unitName(l.ipUnit));
            set(r, c.unitId, QString::number(l.ipUnit));
            set(r, c.prdId, QString::number(l.ipPrd));
        }
    }
    const int last = fg->rows();
    fg->setRows(last + 1);
    fg->setTextMatrix(last, 0, QString::number(last));
    calcNet();
    // A document made from a bill takes no lines from a link.
    m_w->CmdLink->setEnabled(false);
    // Must come before setFocus, since a disabled field can not take the focus.
    m_w->TxtQty->setEnabled(true);
    m_w->TxtQty->setFocus();
    return true;
}

// ------------------------------------------------------------------ scaling

bool BomHeader::refuseBase()
{
    ui::MsgBox(QStringLiteral("The bill of materials of this document has no output quantity, so the lines can not be "
                              "scaled to the quantity."),
               ui::vbInformation, kVM);
    // The fixed false lets Rescale show the message and fail in one statement.
    return false;
}

// Sets each line to quantity * per-bill quantity / base: a bill that makes 10 from 4 of a material
// needs 25 * 4 / 10 = 10 of it for 25. Without a base nothing changes and the result is false;
// report decides whether the user is told, which would be a nuisance at every key typed.
bool BomHeader::Rescale(bool report)
{
    const double base = Val(ui::Tag(m_w->TxtQty));
    if (base == 0)
        return report ? refuseBase() : false;
    ui::FlexGrid* fg = m_w->Fg;
    const GridColumns& c = ColumnsOf(m_w->kind().family);
    const double qty = Val(m_w->TxtQty->text());
    auto num = [fg](int r, int col) { return Val(fg->textMatrix(r, col)); };
    const int lines = fg->rows() - 2;
    for (int r = 1; r <= lines; ++r) {
        // A line without a per-bill quantity is not the bill's: it keeps its quantity.
        if (fg->textMatrix(r, c.srcBal).trimmed().isEmpty())
            continue;
        // The decimals in the grid only format the cell; the rounding below asks for the product's
        // own decimals and takes 2 when there are none.
        const int d = int(num(r, c.decimals));
        // Rounded to the product's decimals, as a typed quantity is.
        const double scaled =
            RoundPrdQty(qty * num(r, c.srcBal) / base, docwin::QtyDecOf(qint64(num(r, c.prdId))).value_or(2));
        if (m_dispatch) {
            // The quantity must be written first, because the amount and the converted quantity
            // are worked out from the cell as it now reads.
            fg->setTextMatrix(r, c.qty, FormatDec(scaled, d));
            fg->setTextMatrix(r, c.amount, FormatDec(num(r, c.qty) * num(r, c.rate), 2));
            fg->setTextMatrix(r, c.convQty, FormatDec(num(r, c.qty) * num(r, c.conv), d));
        } else {
            const QString chl = FormatDec(scaled, d);
            // The old challan quantity has to be read before the next statement overwrites it, as
            // it tells whether a received figure was lowered by hand. When the challan goes from
            // 10 to 20, a received 10 becomes 20 but an 8 stays; when it goes from 10 to 5, the 8
            // is cut to 5.
            const double chlQty = Val(chl), oldChl = num(r, c.chlQty);
            fg->setTextMatrix(r, c.chlQty, chl);
            // A received or accepted quantity lowered by hand below the
            // challan quantity stays, unless it is now above the new one; one
            // that was not lowered follows the challan quantity.
            for (int col : {c.rcvQty, c.accQty})
                if (num(r, col) > chlQty || num(r, col) == 0 || num(r, col) >= oldChl)
                    fg->setTextMatrix(r, col, chl);
            // Worked out last, from the two cells just settled: 20 received and 8 accepted leave
            // 12 rejected.
            fg->setTextMatrix(r, c.rejQty, FormatDec(num(r, c.rcvQty) - num(r, c.accQty), d));
        }
    }
    // Only the dispatch writes amounts here, so only its total has to be worked out again.
    if (m_dispatch) {
        if (lines >= 1)
            refreshQty2();
        calcNet();
    }
    return true;
}

void BomHeader::refreshQty2()
{
    // Set by code, this text raises no textEdited. The factor and the decimals are those LoadBill
    // or ShowHeader left for the output product.
    m_w->txtQty2->setText(FormatDec(Val(m_w->TxtQty->text()) * m_w->dblBOMUnitConv, int(Val(ui::Tag(m_w->txtQty2)))));
}

void BomHeader::calcNet()
{
    // The dispatch leaves its total to its grid helper, which may not exist yet; the receipt adds
    // up the amount column itself.
    if (m_dispatch) {
        if (m_w->dispatchGrid)
            m_w->dispatchGrid->CalcNetAmt();
        return;
    }
    const GridColumns& c = ColumnsOf(m_w->kind().family);
    double sum = 0;
    for (int r = 1; r < m_w->Fg->rows(); ++r)
        sum += Val(m_w->Fg->textMatrix(r, c.amount));
    m_w->dblNetAmt = sum;
}

// False keeps the user in the field. A document without a bill accepts any quantity, and with a
// bill a quantity of zero is refused.
bool BomHeader::TxtQtyValidate()
{
    if (!loaded())
        return true;
    if (Val(m_w->TxtQty->text()) == 0) {
        ui::MsgBox(QStringLiteral("Quantity can not be zero."), ui::vbInformation, kVM);
        // The dispatch shows its lines at zero; the receipt changes nothing.
        if (m_dispatch)
            Rescale(true);
        return false;
    }
    if (!m_dispatch) {
        // The receipt shows the message when there is no base but still lets the user leave, since
        // no other quantity would help.
        if (Val(ui::Tag(m_w->TxtQty)) == 0)
            return refuseBase(), true;
        // Brought to the product's decimals before the rescale, so that the lines follow the
        // figure on screen.
        m_w->TxtQty->setText(FormatDec(Val(m_w->TxtQty->text()), int(Val(ui::Tag(m_w->lblQty)))));
    }
    Rescale(true);
    return true;
}

// Turns a typed second quantity back into the first one: 24 with a factor of 12 gives 2. The steps
// are confirmation, stock check, then the change, so each early return leaves the first quantity
// and the lines as they were.
void BomHeader::TxtQty2Validate()
{
    const double typed = Val(m_w->txtQty2->text());
    const double conv = m_w->dblBOMUnitConv;
    // Nothing is asked when the figure already matches the first quantity, for example when the
    // user only passes through the field. The test for a zero factor also guards the division
    // below.
    if (typed <= 0 || conv == 0 || typed == Val(m_w->TxtQty->text()) * conv)
        return;
    if (ui::MsgBox(QStringLiteral("Do you want to convert first quantity as per conversion factor ") + plain(conv) +
                       QStringLiteral(" ?"),
                   ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question")) != ui::vbYes)
        return;
    const double qty = typed / conv;
    // The stock of the header's output product, by the company's stock-control mode.
    if (!m_w->ReadControlForCheck())
        return;
    const QString mode = m_w->strStkCtrl;
    // Mode "1" refuses a quantity above the stock, mode "2" asks the user, and with another value
    // the stock is not looked at. With 5 in stock and 6 after conversion, "1" stops here and "2"
    // goes on only after a yes.
    if (mode == QLatin1String("1") || mode == QLatin1String("2")) {
        const QDate date = m_w->DTPDate->value();
        // The period starts and ends on the document's date, and the product is the one in the tag
        // of TxtProduct.
        const double raw = GetOpClStk(date, date, qint64(Val(ui::Tag(m_w->TxtProduct))), G.cnYear, QStringLiteral("Cl"),
                                      G.intNewId, G.intOldId);
        // A stock that could not be read must not pass for a figure, so the conversion stops in
        // both modes.
        if (!StockKnown(raw)) {
            ui::MsgBox(QStringLiteral("The stock of this product could not be read, so the quantity can not be checked."),
                       ui::vbInformation, kStock);
            return;
        }
        // Compared as the postings hold it, never rounded.
        const double stock = QtyFigure(raw);
        if (QtyAbove(qty, stock)) {
            if (mode == QLatin1String("1")) {
                ui::MsgBox(QStringLiteral("Sorry, pressently quantity in stock is ") + QtyText(stock, 2) +
                               QStringLiteral(" and quantity after conversion is ") + QtyText(qty, 2) +
                               QStringLiteral(", hence can not be issued!"),
                           ui::vbInformation, kStock);
                return;
            }
            if (ui::MsgBox(QStringLiteral("Pressently quantity in stock is ") + QtyText(stock, 2) +
                               QStringLiteral(" and quantity after conversion is ") + plain(qty) +
                               QStringLiteral(".\rDo you want to issue more than stock?"),
                           ui::vbYesNo | ui::vbQuestion, kStock) != ui::vbYes)
                return;
        }
    }
    // setText raises no textEdited, so the lines have to be rescaled explicitly. That also
    // rewrites the second quantity from the new first one.
    m_w->TxtQty->setText(FormatDec(qty, 2));
    if (loaded())
        Rescale(true);
}

// ------------------------------------------------------------------ a saved document

void BomHeader::ShowHeader(const QVariantMap& sp)
{
    // The saved row holds the bill's id in File1Id, the output product in Act2Id and the output
    // quantity in AmtRct. Product and quantity thus come from the document and can be shown even
    // when the bill can not be read.
    const qint64 bom = qint64(Val(Fld(sp, QStringLiteral("File1Id"))));
    const qint64 prd = qint64(Val(Fld(sp, QStringLiteral("Act2Id"))));
    ui::setTag(m_w->TxtBomNo, QString::number(bom));
    // Stays at its defaults if the bill is gone or the read fails; found tells the two cases apart
    // from a real header.
    BillLine head;
    bool found = false;
    try {
        if (bom > 0) {
            const QList<BillLine> rows = readBill(bom);
            found = !rows.isEmpty();
            if (found)
                head = rows.first();
        }
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbInformation, QStringLiteral("Information message"));
    }
    // The bill's prefix and number ("BOM11", the number as a whole number).
    m_w->TxtBomNo->setText(found ? head.pref + DocNoText(head.docNo) : QString());
    ui::setTag(m_w->TxtProduct, QString::number(prd));
    const Product out = prd > 0 ? productOf(prd) : Product{};
    m_w->TxtProduct->setText(out.name);
    m_w->TxtProduct->setCursorPosition(0);
    // The scaling base is the bill's output quantity; none when the bill is gone.
    const QString base = found ? Str(head.opQty) : QString();
    if (m_dispatch) {
        m_w->strBOMUnitSys = unitSystemOf(head.ext2);
        if (m_w->DTPBomNo && head.date.isValid())
            m_w->DTPBomNo->setValue(head.date);
        // Text and tag differ on purpose: the text is the document's quantity, the tag the bill's.
        // A document for 25 from a bill for 10 is thus rescaled from 10. With an empty tag the
        // base is 0 and Rescale changes nothing.
        ui::setTag(m_w->TxtQty, base);
        m_w->TxtQty->setText(docwin::FigureText(Val(Fld(sp, QStringLiteral("AmtRct"))), out.decimals));
        m_w->lblUnit1->setText(prd > 0 ? unitName(out.unit1) : QString());
        m_w->lblUnit2->setText(prd > 0 ? unitName(out.unit2) : QString());
        m_w->dblBOMUnitConv = out.conv;
        ui::setTag(m_w->txtQty2, QString::number(out.decimals));
        m_w->txtQty2->setText(FormatDec(Val(m_w->TxtQty->text()) * out.conv, out.decimals));
        // The rate the document offered its output at, so that an edit offers
        // it again; a document without an offer line takes the dated rate.
        const QVariant offered = GetFldVal(G.cnYear,
                                           QStringLiteral("select LnkNew2.Rate from LnkNew2 join LnkNew1 on LnkNew1.LnkNew1Id = "
                                                          "LnkNew2.LnkNew1Id where LnkNew1.DocType = '1' and LnkNew1.TrnId = ? "
                                                          "and LnkNew2.SrNo = 0 order by LnkNew2.LnkNew2Id limit 1"),
                                           {Fld(sp, QStringLiteral("SPId"))});
        qint64 party = 0;
        // The test is for an empty text, not for zero, so only a document without an offer line
        // falls back to the dated rate. The first ten characters of the date leave out a time that
        // may follow.
        const double rate = !Str(offered).isEmpty() ? Val(offered)
                            : prd > 0 ? GetPrdRate(QDate::fromString(Str(Fld(sp, QStringLiteral("DocDate"))).left(10), Qt::ISODate),
                                                   prd, party, 1)
                                      : 0;
        m_w->txtRate->setText(bom > 0 ? FormatDec(rate, 2) : QString());
    } else {
        ui::setTag(m_w->lblQty, QString::number(out.decimals));
        m_w->TxtQty->setText(docwin::FigureText(Val(Fld(sp, QStringLiteral("AmtRct"))), out.decimals));
        // Formatted as LoadBill does it, so that a reopened receipt scales from the same base as a
        // new one.
        ui::setTag(m_w->TxtQty, found ? FormatDec(head.opQty, out.decimals) : QString());
    }
}

// Runs after ShowHeader has set the bill's id and after the saved lines are in the grid. A line
// that finds no match gets no per-bill quantity here, and Rescale passes over lines whose cell is
// empty.
void BomHeader::ShowSaved(qint64)
{
    // The receipt's lines come back with their per-bill quantities (the
    // dispatch stores them in its lines), matched to the bill by product.
    if (m_dispatch || !loaded())
        return;
    QList<BillLine> rows;
    try {
        rows = readBill(qint64(Val(ui::Tag(m_w->TxtBomNo))));
    } catch (const std::exception&) {
        // Silent, because ShowHeader reads the same bill and shows the error there.
        return;
    }
    ui::FlexGrid* fg = m_w->Fg;
    const GridColumns& c = ColumnsOf(m_w->kind().family);
    // Each bill line is given out once, so a product that stands twice on the bill, with 4 and
    // with 6, gives 4 to its first grid line and 6 to its second.
    QList<bool> used(rows.size(), false);
    for (int r = 1; r <= fg->rows() - 2; ++r) {
        const qint64 prd = qint64(Val(fg->textMatrix(r, c.prdId)));
        for (int i = 0; i < rows.size(); ++i)
            if (!used.at(i) && rows.at(i).ipPrd == prd) {
                used[i] = true;
                fg->setTextMatrix(r, c.srcBal, FormatDec(rows.at(i).ipQty, int(Val(fg->textMatrix(r, c.decimals)))));
                break;
            }
    }
}

// ------------------------------------------------------------------ the report

void BomHeader::enableReport(bool shown)
{
    // The caller's wish counts only if the report window is registered.
    if (m_w->cmdDocAdj)
        m_w->cmdDocAdj->setEnabled(shown && IsWindowRegistered(QLatin1String(kReportClass)));
}

void BomHeader::CmdDocAdjClick()
{
    if (save::refusedWhileNotKnown(*m_w))
        return;
    QWidget* rpt = CreateRegisteredWindow(QLatin1String(kReportClass), {{QStringLiteral("intDecide"), 2},
                                                                        {QStringLiteral("intLocDocId"), 130}});
    // Nothing is opened or shown when the window can not be created.
    if (!rpt)
        return;
    rpt->setProperty("intDecide", 2);
    rpt->setProperty("intLocDocId", 130);
    rpt->setProperty("strDocNo", (m_w->TxtDocPrefix->text() + m_w->txtDocNo->text()).trimmed());
    // No pointer to the report is kept here, so the window deletes itself when it is closed.
    rpt->setAttribute(Qt::WA_DeleteOnClose);
    rpt->show();
}

}  // namespace notes

/*
 * Shows and edits a grid with one line per tax in TaxMst, filled with what PrdTax holds for one
 * product, date and NewId. ShowTaxesForDate reads the stored rows into a hash and fillGrid lays
 * them over the tax list, so a tax without a row still appears, at 0. GridKeyPress decides whether
 * a key may open the cell editor, and CommitGridCell keeps rate and value exclusive. WriteRows
 * turns the grid back into rows.
 */
#include "masters/frmPrdTax.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/MasterErrors.h"
#include "masters/frmSearchRate.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QHash>
#include <QLineEdit>
#include <QPushButton>

using namespace ui;

namespace {

// The heading text has five parts divided by |, in the order of the Col enum, and the 5 after it
// is their number; a new column has to change all three together.
const PrdDatedDialog::Kind kTaxKind = {
    "frmPrdTax", "Product Tax", "PrdTax", "PrdTaxDate", "Do you want to add tax entries for this date?",
    "Are you sure to Delete the Tax Entries?",
    "Sr.|Tax Name                                                  |>Tax Rate      |>Tax Value          |     ", 5,
    frmPrdTax::ColTaxId};

}  // namespace

frmPrdTax::frmPrdTax(QWidget* parent)
    : PrdDatedDialog(kTaxKind, parent)
{
    layOut(nullptr);
    resize(Twips(8250), Twips(4845) + 60);
    // Called here because a virtual call in the base constructor would not yet reach this class's
    // override.
    ClearForm();
}

void frmPrdTax::ClearForm()
{
    CmdDelete->setEnabled(false);
    CmdEdit->setEnabled(false);
    CmdSave->setEnabled(false);
    DTPDate->setEnabled(true);
    ShowTaxesForDate();
}

void frmPrdTax::fillGrid(const QHash<qint64, QPair<QString, QString>>& values)
{
    txtGrid->hide();
    db::Table taxes;
    try {
        taxes = RequireConn(G.cnDatSet)->fetchAll(QStringLiteral("select TaxId, TaxName from TaxMst order by TaxId"));
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Product Tax"));
    }
    // One header row plus a line per tax, with at least one body line: 5 taxes give 6 rows, an
    // empty list or a failed read gives 2.
    Fg->setRows(qMax(2, taxes.size() + 1));
    // Blanking the first body line matters when the list is empty: a tax id left there from an
    // earlier fill could make WriteRows store it.
    for (int c = 0; c < Fg->cols(); ++c)
        Fg->setTextMatrix(1, c, QString());
    for (int r = 0; r < taxes.size(); ++r) {
        const qint64 taxId = qint64(Val(taxes.value(r, QStringLiteral("TaxId"))));
        const auto v = values.value(taxId, {QStringLiteral("0"), QStringLiteral("0")});
        Fg->setTextMatrix(r + 1, ColSr, QString::number(r + 1));
        Fg->setTextMatrix(r + 1, ColName, Str(taxes.value(r, QStringLiteral("TaxName"))));
        Fg->setTextMatrix(r + 1, ColRate, v.first);
        Fg->setTextMatrix(r + 1, ColVal, v.second);
        Fg->setTextMatrix(r + 1, ColTaxId, QString::number(taxId));
    }
}

void frmPrdTax::ShowTaxesForDate()
{
    m_shownDate = DTPDate->value();
    QHash<qint64, QPair<QString, QString>> values;
    try {
        // Just the first ten characters of the stored date are compared, so a time after the date
        // does not hide a row.
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select TaxId, PrdTaxRate, PrdTaxVal from PrdTax where PrdId = ? and "
                           "substr(PrdTaxDate, 1, 10) = ? and NewId = ? order by PrdTaxId"),
            {m_prdId, isoDate(), G.intNewId});
        while (rs.next()) {
            const qint64 taxId = rs.lng(QStringLiteral("TaxId"));
            if (!values.contains(taxId))   // the first entry of a tax, as a search from the first row finds it
                values.insert(taxId, {TwoDec(rs.num(QStringLiteral("PrdTaxRate"))),
                                      TwoDec(rs.num(QStringLiteral("PrdTaxVal")))});
        }
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Product Tax"));
    }
    fillGrid(values);
    SetViewing(true);
}

void frmPrdTax::ShowEmptyTaxes() { fillGrid({}); }

void frmPrdTax::SetEntryEnabled(bool on) { Fg->setEnabled(on); }

void frmPrdTax::StartAdding()
{
    ShowEmptyTaxes();
    Fg->setFocus();
}

void frmPrdTax::WriteRows(const db::ConnPtr& cn, const QString& iso)
{
    for (int r = 1; r < Fg->rows(); ++r) {
        const double rate = Val(Fg->textMatrix(r, ColRate));
        const double value = Val(Fg->textMatrix(r, ColVal));
        // Rate 0 with value 12 passes, 0 with 0 is skipped, and so is the blank line of an empty
        // tax list.
        if (Fg->textMatrix(r, ColTaxId).isEmpty() || (rate <= 0 && value <= 0))
            continue;   // a tax without rate or value is not stored
        cn->exec(QStringLiteral("insert into PrdTax (PrdTaxId, NewId, LocId, PrdId, PrdTaxDate, TaxId, PrdTaxRate, "
                                "PrdTaxVal, PrdTaxExt) values (?,?,?,?,?,?,?,?,'')"),
                 {NextKey(cn), G.intNewId, G.intLocId, m_prdId, iso, qint64(Val(Fg->textMatrix(r, ColTaxId))), rate,
                  value});
    }
}

void frmPrdTax::OpenSearch()
{
    // The result of exec is not needed: Ok has by then set this window's DTPDate, found by name
    // through the owner passed here.
    frmSearchTax dlg(this);
    dlg.PopListView(m_prdId);
    dlg.exec();
}

void frmPrdTax::GridKeyPress(int& key)
{
    const int col = Fg->col();
    if (key == vbKeyReturn) {
        postKey(Qt::Key_Right);
        if (col == ColVal)
            postKey(Qt::Key_Home);
        key = 0;
        return;
    }
    if (col == ColName || col == ColTaxId) {
        key = 0;
        return;
    }
    if (col == ColVal && Fg->textMatrix(Fg->row(), ColTaxId).isEmpty()) {
        MsgBox(QStringLiteral("Please select the tax first."), vbInformation, QStringLiteral("Validation message"));
        Fg->setFocus();
        key = 0;
        return;
    }
    if (key == '\'') {
        key = 0;
        return;
    }
    ShowGridEditor(key, true);
}

bool frmPrdTax::CommitGridCell(int col, const QString& text)
{
    // A rate and a value exclude each other: a positive one zeroes the other.
    if (!text.isEmpty() && Val(text) > 0) {
        // A typed 5 in the rate column turns a value of 12.00 into 0; a typed 0 or an empty text
        // leaves the other cell as it was.
        if (col == ColRate)
            Fg->setTextMatrix(Fg->row(), ColVal, QStringLiteral("0"));
        else if (col == ColVal)
            Fg->setTextMatrix(Fg->row(), ColRate, QStringLiteral("0"));
    }
    return true;
}

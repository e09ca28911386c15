/*
 * Edits the purchase and sales rates of one product on one date: a general pair in two text boxes
 * and a pair for each party in the grid, stored in PrtyWRate under RateType 1 and 2. ClearForm
 * leads to the latest date with rates, and ShowRatesForDate fills the form from it; WriteRows
 * turns the form back into rows. In the grid a party is chosen by code or by name, and both ways
 * end in setPartyOfLine and addTrailingLine. A line counts by its ActId cell, and the last line
 * stays empty for the next party.
 */
#include "masters/frmPrdRate.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "masters/MasterErrors.h"
#include "masters/frmSearchRate.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QScopedValueRollback>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ui;

namespace {

const PrdDatedDialog::Kind kRateKind = {
    "frmPrdRate", "Product Rate", "PrtyWRate", "RateDate", "Do you want to add rate entries for this date?",
    "Are you sure to Delete the Rate Entries?",
    "Sr.|Party Code|Party Name                                              |>Purchase rate  |>Sales Rate      |     ", 6,
    frmPrdRate::ColActId};

}  // namespace

frmPrdRate::frmPrdRate(QWidget* parent)
    : PrdDatedDialog(kRateKind, parent)
{
    txtPurRate = new QLineEdit(this);
    txtPurRate->setObjectName(QStringLiteral("txtPurRate"));
    txtSalRate = new QLineEdit(this);
    txtSalRate->setObjectName(QStringLiteral("txtSalRate"));
    for (QLineEdit* b : {txtPurRate, txtSalRate}) {
        b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(events(b), &ControlEvents::gotFocus, b, [b] { SelAllText(b); });
        connect(events(b), &ControlEvents::validate, b, [b](bool&) { b->setText(TwoDec(Val(b->text()))); });
    }
    connect(events(txtPurRate), &ControlEvents::keyPress, this, [](int& key) {
        // Codes 46 to 57 run from the full stop to 9, so a minus sign, 45, is turned into 0.
        if (!(key >= 46 && key <= 57) && key != vbKeyReturn && key != vbKeyBack)
            key = 0;
    });
    auto* rates = new QGridLayout;
    rates->addWidget(new QLabel(QStringLiteral("Purchase Rate :"), this), 0, 0);
    rates->addWidget(txtPurRate, 0, 1);
    rates->addWidget(new QLabel(QStringLiteral("Sales Rate :"), this), 0, 2);
    rates->addWidget(txtSalRate, 0, 3);
    rates->setColumnStretch(4, 1);
    layOut(rates);
    resize(Twips(8895), Twips(4845) + 60);

    // The party list over the name column: every account of the company.
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select ActId, ActName from ActMst where NewId = ? order by ActName"), {G.intNewId});
        while (rs.next())
            cmbAct->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Product Rate"));
    }
    connect(events(cmbAct), &ControlEvents::gotFocus, this, [this] {
        const int i = cmbAct->findId(qint64(Val(Fg->textMatrix(Fg->row(), ColActId))));
        if (Fg->col() == ColName && Val(Fg->textMatrix(Fg->row(), ColActId)) > 0 && i >= 0) {
            cmbAct->setListIndex(i);
        } else {
            // Setting the index to -1 clears the edit text, so the text is kept aside and put
            // back; the blocker keeps the combo's signals quiet meanwhile.
            const QString typed = cmbAct->currentText();
            const QSignalBlocker block(cmbAct);
            cmbAct->setCurrentIndex(-1);
            cmbAct->setEditText(typed);
        }
    });
    connect(events(cmbAct), &ControlEvents::keyPress, this, [this](int& key) {
        if (key == '\'') {
            key = 0;
        } else if (key == vbKeyReturn) {
            key = 0;
            blnEnterKey = true;
            commitParty(true);
        }
    });
    connect(events(cmbAct), &ControlEvents::validate, this, [this](bool& cancel) {
        // commitParty hides the list once it is done, so a hidden list isn't checked again. An
        // unknown name cancels the move and keeps the focus here.
        if (cmbAct->isVisible() && !commitParty(false))
            cancel = true;
    });
    connect(events(cmbAct), &ControlEvents::lostFocus, this, [this] {
        cmbAct->hide();
        // The grid takes the focus only when no other widget of the application holds it, so a
        // click on a button isn't undone.
        if (Fg->isEnabled() && !QApplication::focusWidget())
            Fg->setFocus();
    });

    ClearForm();
}

void frmPrdRate::resetGrid()
{
    Fg->setRows(2);
    for (int c = 0; c < Fg->cols(); ++c)
        Fg->setTextMatrix(1, c, QString());
    Fg->setTextMatrix(1, ColSr, QStringLiteral("1"));
}

void frmPrdRate::ClearForm()
{
    CmdDelete->setEnabled(false);
    CmdEdit->setEnabled(false);
    CmdSave->setEnabled(false);
    txtPurRate->setEnabled(false);
    txtSalRate->setEnabled(false);
    DTPDate->setEnabled(true);
    resetGrid();
    ShowLatestRates();
}

void frmPrdRate::ShowLatestRates()
{
    // The largest ISO text is the latest date. Without rates max gives null, and the empty case
    // below applies.
    const QString latest = Str(GetFldVal(
        G.cnMst, QStringLiteral("select max(substr(RateDate, 1, 10)) from PrtyWRate where PrdId = ? and NewId = ?"),
        {m_prdId, G.intNewId}));
    if (latest.isEmpty()) {
        txtPurRate->clear();
        txtSalRate->clear();
        resetGrid();
        SetViewing(false);
        return;
    }
    // The picker has to hold the date first, as ShowRatesForDate takes the day from it.
    setPickerQuietly(db::fromIsoDate(latest));
    ShowRatesForDate();
}

void frmPrdRate::ShowRatesForDate()
{
    m_shownDate = DTPDate->value();
    const QString day = isoDate();
    txtGrid->hide();
    cmbAct->hide();
    try {
        const db::ConnPtr& cn = RequireConn(G.cnMst);
        // Should a date have several general rows, the one with the highest PrtyWRateId is shown.
        auto gen = cn->query(QStringLiteral("select PurRate, SalRate from PrtyWRate where PrdId = ? and NewId = ? and "
                                            "substr(RateDate, 1, 10) = ? and RateType = '1' order by PrtyWRateId desc"),
                             {m_prdId, G.intNewId, day});
        if (gen.next()) {
            txtPurRate->setText(TwoDec(gen.num(QStringLiteral("PurRate"))));
            txtSalRate->setText(TwoDec(gen.num(QStringLiteral("SalRate"))));
        } else {
            txtPurRate->clear();
            txtSalRate->clear();
        }
        // The left join keeps a rate whose account is missing from ActMst; its code and name are
        // then blank.
        auto rs = cn->query(QStringLiteral("select r.ActId, r.PurRate, r.SalRate, a.ActUsrCode1, a.ActName "
                                           "from PrtyWRate r left join ActMst a on a.ActId = r.ActId "
                                           "where r.PrdId = ? and r.NewId = ? and substr(r.RateDate, 1, 10) = ? "
                                           "and r.RateType = '2' order by r.PrtyWRateId"),
                            {m_prdId, G.intNewId, day});
        int row = 0;
        Fg->setRows(2);
        while (rs.next()) {
            ++row;
            // Heading, filled lines and one empty line: with 3 parties the grid has 5 rows, and
            // row 4 is the empty one.
            Fg->setRows(row + 2);
            Fg->setTextMatrix(row, ColSr, QString::number(row));
            Fg->setTextMatrix(row, ColActId, QString::number(rs.lng(QStringLiteral("ActId"))));
            Fg->setTextMatrix(row, ColPur, TwoDec(rs.num(QStringLiteral("PurRate"))));
            Fg->setTextMatrix(row, ColSal, TwoDec(rs.num(QStringLiteral("SalRate"))));
            Fg->setTextMatrix(row, ColCode, rs.str(QStringLiteral("ActUsrCode1")));
            Fg->setTextMatrix(row, ColName, rs.str(QStringLiteral("ActName")));
        }
        const int last = row + 1;
        for (int c = 0; c < Fg->cols(); ++c)
            Fg->setTextMatrix(last, c, QString());
        Fg->setTextMatrix(last, ColSr, QString::number(last));
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Product Rate"));
    }
    SetViewing(true);
}

void frmPrdRate::SetEntryEnabled(bool on)
{
    txtPurRate->setEnabled(on);
    txtSalRate->setEnabled(on);
    Fg->setEnabled(on);
}

void frmPrdRate::StartAdding()
{
    txtPurRate->clear();
    txtSalRate->clear();
    resetGrid();
    txtPurRate->setFocus();
}

void frmPrdRate::WriteRows(const db::ConnPtr& cn, const QString& iso)
{
    // This only inserts, so the date's earlier rows have to be gone before the call; otherwise
    // ShowRatesForDate would list a party twice.
    const QString insert = QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, "
                                          "PurRate, SalRate) values (?,?,?,?,?,?,?,?)");
    // The general set is always written; blank rates are 0.
    cn->exec(insert, {NextKey(cn), G.intNewId, m_prdId, QStringLiteral("1"), iso, 0, Val(txtPurRate->text()),
                      Val(txtSalRate->text())});
    // The ActId cell decides, so a line without a party isn't written even if it has rates.
    for (int r = 1; r < Fg->rows(); ++r) {
        if (Fg->textMatrix(r, ColActId).isEmpty())
            continue;   // the trailing empty line
        cn->exec(insert, {NextKey(cn), G.intNewId, m_prdId, QStringLiteral("2"), iso,
                          qint64(Val(Fg->textMatrix(r, ColActId))), Val(Fg->textMatrix(r, ColPur)),
                          Val(Fg->textMatrix(r, ColSal))});
    }
}

void frmPrdRate::OpenSearch()
{
    frmSearchRate dlg(this);
    dlg.PopListView(m_prdId);
    dlg.exec();
}

void frmPrdRate::GridKeyPress(int& key)
{
    const int col = Fg->col();
    // Enter is tested first so that it moves on from any column; from the sales rate a Home
    // follows the Right.
    if (key == vbKeyReturn) {
        postKey(Qt::Key_Right);
        if (col == ColSal)
            postKey(Qt::Key_Home);
        key = 0;
        return;
    }
    if (col == ColActId) {
        key = 0;
        return;
    }
    // A rate needs a party first, since WriteRows leaves out lines with no ActId.
    if ((col == ColPur || col == ColSal) && Fg->textMatrix(Fg->row(), ColActId).isEmpty()) {
        MsgBox(QStringLiteral("Please select the party first."), vbInformation, QStringLiteral("Validation message"));
        Fg->setFocus();
        key = 0;
        return;
    }
    if (key == '\'') {
        key = 0;
        return;
    }
    if (col == ColName) {
        // Cleared when the list opens, so that leaving it later without Enter writes the typed
        // name into the cell.
        if (openComboEditor(cmbAct, Fg, key))
            blnEnterKey = false;
    } else {
        ShowGridEditor(key, col != ColCode);
    }
}

bool frmPrdRate::CommitGridCell(int col, const QString& text)
{
    return col == ColCode ? FindPartyByCode(text) : true;
}

void frmPrdRate::addTrailingLine()
{
    if (Fg->textMatrix(Fg->rows() - 1, ColActId).isEmpty())
        return;
    Fg->setRows(Fg->rows() + 1);
    Fg->setTextMatrix(Fg->rows() - 1, ColSr, QString::number(Fg->rows() - 1));
}

void frmPrdRate::setPartyOfLine(int row, qint64 actId)
{
    // Id, code and name are set together, so a party found by either shows both. The line's rates
    // are left alone.
    Fg->setTextMatrix(row, ColActId, QString::number(actId));
    Fg->setTextMatrix(row, ColCode,
                      Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {actId})));
    Fg->setTextMatrix(row, ColName,
                      Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {actId})));
}

bool frmPrdRate::FindPartyByCode(const QString& text)
{
    const int row = Fg->row();
    const QString code = text.trimmed();
    if (code.isEmpty()) {
        // A blank code takes the party off the line. The line itself goes too, unless it is the
        // last one, which has to stay for the next entry.
        for (int c : {ColCode, ColName, ColActId})
            Fg->setTextMatrix(row, c, QString());
        if (row != Fg->rows() - 1)
            DeleteGridRow(row);
        return true;
    }
    // Blanks around the code and its case don't matter: ab1 finds a stored AB1.
    const qint64 id = qint64(Val(GetFldVal(
        G.cnMst, QStringLiteral("select ActId from ActMst where upper(trim(ActUsrCode1)) = upper(?) and NewId = ?"),
        {code, G.intNewId})));
    if (id < 1) {
        MsgBox(QStringLiteral("There is no party with this code!"), vbInformation, QStringLiteral("Validation message"));
        blnEnterKey = false;
        return false;
    }
    setPartyOfLine(row, id);
    addTrailingLine();
    return true;
}

void frmPrdRate::DeleteGridRow(int row)
{
    for (int r = row; r < Fg->rows() - 1; ++r)
        for (int c = ColCode; c <= ColActId; ++c)
            Fg->setTextMatrix(r, c, Fg->textMatrix(r + 1, c));
    Fg->setRows(Fg->rows() - 1);
}

bool frmPrdRate::commitParty(bool onEnter)
{
    // Hiding the list or moving the focus can raise validate, which calls this again; the inner
    // call returns true at once. The rollback guard resets the flag on each way out, the refusal
    // included.
    if (m_inPartyCommit)
        return true;
    const QScopedValueRollback guard(m_inPartyCommit, true);
    const QString text = cmbAct->currentText();
    const int row = Fg->row();
    if (text.trimmed().isEmpty()) {
        Fg->setTextMatrix(row, ColActId, QString());
        // On Enter the line stays, emptied of its party; on leaving, the line is removed unless it
        // is the last.
        if (onEnter) {
            Fg->setTextMatrix(row, ColName, QString());
            Fg->setTextMatrix(row, ColCode, QString());
        } else {
            Fg->setText(QString());
            if (row != Fg->rows() - 1)
                DeleteGridRow(row);
        }
    } else {
        const qint64 id = qint64(Val(GetFldVal(
            G.cnMst, QStringLiteral("select ActId from ActMst where upper(trim(ActName)) = upper(?) and NewId = ?"),
            {text.trimmed(), G.intNewId})));
        if (id < 1) {
            MsgBox(QStringLiteral("The following party not found in master.\n") + text, vbInformation,
                   QStringLiteral("Informative message"));
            cmbAct->setFocus();
            return false;
        }
        // Read before setPartyOfLine overwrites the cell with the name from ActMst.
        const QString name = Fg->textMatrix(row, ColName);
        setPartyOfLine(row, id);
        // On leaving, the name cell keeps its text while an Enter is handled.
        Fg->setTextMatrix(row, ColName, onEnter || !blnEnterKey ? text : name);
        if (onEnter)
            Fg->setCol(Fg->col() + 1);
        addTrailingLine();
    }
    cmbAct->hide();
    Fg->setFocus();
    return true;
}

/*
 * Runs the grid in which the supply sources of a product are entered: date, account and supplier
 * code. A key on a cell opens one of three shared editors; Enter writes the value into the row and
 * moves on, and losing the focus closes the editor. The last line is the blank one for the next
 * entry, and check and write both leave it out. The grid text is the only store until write runs,
 * and write validates nothing, so check has to pass first.
 */
#include "masters/PrdSourceGrid.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QLineEdit>

using namespace ui;

namespace {
// Accounts whose group has one of these types may supply products.
const QString kPartyTypes = QStringLiteral("('ASST', 'LIAB', 'EMPY', 'PRTY', 'CASH')");
}  // namespace

// The grid and its editors are children of the window, so Qt destroys them with it.
PrdSourceGrid::PrdSourceGrid(QWidget* window)
    : QObject(window), m_window(window)
{
    fgSource = new FlexGrid(window);
    fgSource->setObjectName(QStringLiteral("fgSource"));
    DTPDate = new DatePicker(window);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPDate->setCustomFormat(QString::fromLatin1(kDateFormat));
    DTPDate->setAllowEmpty(true);
    txtSGrid = new QLineEdit(window);
    txtSGrid->setObjectName(QStringLiteral("txtSGrid"));
    cmbAct = new ComboBox(window);
    cmbAct->setObjectName(QStringLiteral("cmbAct"));
    for (QWidget* ed : {static_cast<QWidget*>(DTPDate), static_cast<QWidget*>(txtSGrid), static_cast<QWidget*>(cmbAct)})
        prepareCellEditor(ed);
    fgSource->setFormatString(QStringLiteral(
        "Sr.|Date                   |ActCode      |Account Name                                        |Supplier Code       |ActId"));
    // The account id column has no width but carries the value that the row checks and write rely
    // on; an empty id means no account has been chosen.
    fgSource->setColWidth(ColActId, 0);
    fgSource->setRowHeightMin(DTPDate->sizeHint().height());
    // Called before the signals are connected, so the cell changes it makes reach none of the
    // handlers below.
    reset();

    connect(fgSource, &FlexGrid::keyPress, this, &PrdSourceGrid::fgKeyPress);
    connect(fgSource, &FlexGrid::leaveCell, this, [this] { m_prevRow = fgSource->row(); });
    // leaveCell has stored the row being left. Moves within one row are not checked, since the
    // date is entered before the account; a move to another row is undone when the old one has a
    // date but no account.
    connect(fgSource, &FlexGrid::enterCell, this, [this] {
        if (fgSource->row() != m_prevRow && !ValidateSourceRow(m_prevRow)) {
            fgSource->setRow(m_prevRow);
            fgSource->setFocus();
        }
    });
    // Leaving the grid itself does not change the cell, so the current row is checked here as
    // well.
    connect(events(fgSource), &ControlEvents::validate, this, [this](bool& cancel) {
        if (!ValidateSourceRow(fgSource->row()))
            cancel = true;
    });

    connect(events(DTPDate), &ControlEvents::keyDown, this, [this](int& code, int) {
        if (code == vbKeyReturn) {
            commitDate();
            code = 0;
        }
    });
    connect(events(DTPDate), &ControlEvents::lostFocus, this, [this] {
        if (m_enterActed)
            return;
        // Leaving the picker without Enter commits its date as Enter would.
        if (DTPDate->isVisible())
            commitDate();
    });
    connect(events(txtSGrid), &ControlEvents::keyPress, this, &PrdSourceGrid::txtSGridKeyPress);
    connect(events(txtSGrid), &ControlEvents::lostFocus, this, [this] { backToGrid(txtSGrid); });
    connect(events(cmbAct), &ControlEvents::keyPress, this, &PrdSourceGrid::cmbActKeyPress);
    connect(events(cmbAct), &ControlEvents::lostFocus, this, [this] { backToGrid(cmbAct); });
}

// The list is a help for typing: on Enter, cmbActKeyPress looks up the text of the box, not the id
// kept with the item, so a typed name works like a picked one.
void PrdSourceGrid::fillAccounts()
{
    cmbAct->clear();
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select ActId, ActName from ActMst, ActGrpMst where ActMst.ActGrpId = ActGrpMst.ActGrpId and ActGrpType in ") +
                kPartyTypes + QStringLiteral(" and ActMst.NewId = ? order by ActName"),
            {G.intNewId});
        while (rs.next())
            cmbAct->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Supplier accounts) "), e, vbCritical, QStringLiteral("Message"));
    }
}

void PrdSourceGrid::reset()
{
    hideEditors();
    // Row 0 holds the headings and row 1 becomes the blank entry line.
    fgSource->setRows(2);
    for (int c = 0; c < fgSource->cols(); ++c)
        fgSource->setTextMatrix(1, c, QString());
    fgSource->setTextMatrix(1, ColSr, QStringLiteral("1"));
    fgSource->setRowCol(1, ColDate);
    // m_prevRow is set together with the cell, so the next row change is not checked against a row
    // of the previous product.
    m_prevRow = 1;
    DTPDate->setValue(QDate::currentDate());
}

void PrdSourceGrid::fillFor(qint64 prdId)
{
    reset();
    // Drops the blank line made by reset, so that the first source lands in row 1 and the row
    // index can serve as its number.
    fgSource->setRows(1);
    try {
        const auto& cn = RequireConn(G.cnMst);
        // The left join keeps a source whose account no longer exists; it is shown without name
        // and code.
        auto rs = cn->query(QStringLiteral("select PrdSource.PrdSourceDt, PrdSource.ActId, PrdSource.SupplCode, ActMst.ActName, "
                                           "ActMst.ActUsrCode1 from PrdSource left join ActMst on ActMst.ActId = PrdSource.ActId "
                                           "where PrdSource.PrdId = ? order by PrdSource.PrdSourceId"),
                            {prdId});
        while (rs.next()) {
            const int row = fgSource->rows();
            fgSource->setRows(row + 1);
            fgSource->setTextMatrix(row, ColSr, QString::number(row));
            fgSource->setTextMatrix(row, ColDate, rs.date(QStringLiteral("PrdSourceDt")).toString(QString::fromLatin1(kDateFormat)));
            fgSource->setTextMatrix(row, ColCode, rs.str(QStringLiteral("ActUsrCode1")));
            fgSource->setTextMatrix(row, ColName, rs.str(QStringLiteral("ActName")));
            fgSource->setTextMatrix(row, ColSupplCode, rs.str(QStringLiteral("SupplCode")));
            fgSource->setTextMatrix(row, ColActId, QString::number(rs.lng(QStringLiteral("ActId"))));
        }
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Suppliers) "), e, vbCritical, QStringLiteral("Message"));
    }
    // Added after the catch, so there is a blank line even when reading fails. Two sources fill
    // rows 1 and 2, and the blank line becomes row 3.
    const int last = fgSource->rows();
    fgSource->setRows(last + 1);
    fgSource->setTextMatrix(last, ColSr, QString::number(last));
    fgSource->setRowCol(1, ColDate);
    m_prevRow = 1;
}

void PrdSourceGrid::hideEditors()
{
    for (QWidget* ed : {static_cast<QWidget*>(DTPDate), static_cast<QWidget*>(txtSGrid), static_cast<QWidget*>(cmbAct)})
        ed->hide();
}

void PrdSourceGrid::backToGrid(QWidget* editor)
{
    // A text not committed with Enter is dropped.
    editor->hide();
    if (fgSource->isEnabled())
        fgSource->setFocus();
}

bool PrdSourceGrid::ValidateSourceRow(int row)
{
    // The heading row passes, and so does an index past the end, which m_prevRow can hold after a
    // line was deleted.
    if (row < 1 || row >= fgSource->rows())
        return true;
    // A row without a date counts as unused and passes.
    if (fgSource->textMatrix(row, ColDate).isEmpty() || !fgSource->textMatrix(row, ColActId).isEmpty())
        return true;
    MsgBox(QStringLiteral("Enter Account Name."), vbInformation, QStringLiteral("Validation message"));
    return false;
}

void PrdSourceGrid::fgKeyPress(int& key)
{
    const int col = fgSource->col();
    if (key == vbKeyReturn) {
        // Enter on the grid opens no editor but acts as the Right key, followed by Home when it is
        // pressed in the supplier code column.
        postKey(Qt::Key_Right);
        if (col == ColSupplCode)
            postKey(Qt::Key_Home);
        return;
    }
    if (col == ColActId || fgSource->row() < 1)
        return;
    // The date has to come first, because a new blank line is added only when the last line
    // receives its date. Details typed without one would stay in the line that write skips.
    if (col >= ColCode && fgSource->textMatrix(fgSource->row(), ColDate).isEmpty()) {
        MsgBox(QStringLiteral("Please enter the date."), vbInformation, QStringLiteral("Validation message"));
        fgSource->setFocus();
        return;
    }
    if (key == '\'')
        key = 0;
    // Cleared at each opening; left over from an earlier Enter, it would stop the picker from
    // committing its date when it loses the focus.
    m_enterActed = false;
    if (col == ColDate)
        openDateEditor(DTPDate, fgSource, key);
    else if (col == ColName)
        openComboEditor(cmbAct, fgSource, key);
    else
        openTextEditor(txtSGrid, fgSource, key, false);
}

void PrdSourceGrid::commitDate()
{
    const int row = fgSource->row();
    // Must be set before the picker is hidden, because hiding takes the focus away and lostFocus
    // would commit again. With an empty date, a second commit could delete the line that has just
    // moved up.
    m_enterActed = true;
    if (DTPDate->isEmpty()) {
        fgSource->setTextMatrix(row, ColDate, QString());
        // Clearing the date removes the whole line, except for the last one, which has to remain
        // for the next entry.
        if (row < fgSource->rows() - 1)
            DelGridRow(row);
    } else {
        fgSource->setTextMatrix(row, ColDate, DTPDate->value().toString(QString::fromLatin1(kDateFormat)));
        fgSource->setCol(ColCode);
        const int last = fgSource->rows() - 1;
        if (!fgSource->textMatrix(last, ColDate).isEmpty()) {
            fgSource->setRows(last + 2);
            fgSource->setTextMatrix(last + 1, ColSr, QString::number(row + 1));
        }
    }
    DTPDate->hide();
    fgSource->setFocus();
}

void PrdSourceGrid::DelGridRow(int row)
{
    // The lines below move up; the numbers stay where they are.
    for (int r = row; r < fgSource->rows() - 1; ++r)
        for (int c = ColDate; c <= ColActId; ++c)
            fgSource->setTextMatrix(r, c, fgSource->textMatrix(r + 1, c));
    fgSource->setRows(fgSource->rows() - 1);
}

// Finds the account by name or code within the company, then tests its group type in a second
// query. A result of 0 means refused with the message already shown, so callers only put the focus
// back. column goes into the SQL text and must stay a fixed name, as both callers pass it.
qint64 PrdSourceGrid::findParty(const char* column, const QString& text, const QString& notFound)
{
    const auto& cn = G.cnMst;
    const qint64 id = qint64(Val(GetFldVal(cn, QStringLiteral("select ActId from ActMst where upper(trim(%1)) = upper(trim(?)) and NewId = ?")
                                                   .arg(QLatin1String(column)),
                                               {text, G.intNewId})));
    if (id < 1) {
        MsgBox(notFound, vbInformation, QStringLiteral("Validation Message"));
        return 0;
    }
    if (!RecExists(cn, QStringLiteral("select ActGrpMst.ActGrpId from ActMst, ActGrpMst where ActMst.ActGrpId = ActGrpMst.ActGrpId "
                                      "and ActId = ? and ActGrpType in ") + kPartyTypes,
                   {id})) {
        MsgBox(QStringLiteral("Account Name not found."), vbInformation, QStringLiteral("Validation Message"));
        return 0;
    }
    return id;
}

// Reads name and code back by id, so the three account cells of the row agree whichever of them
// was typed, and show the stored spelling.
void PrdSourceGrid::setParty(qint64 actId)
{
    const int row = fgSource->row();
    fgSource->setTextMatrix(row, ColName, Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {actId})));
    fgSource->setTextMatrix(row, ColCode, Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {actId})));
    fgSource->setTextMatrix(row, ColActId, QString::number(actId));
}

void PrdSourceGrid::txtSGridKeyPress(int& key)
{
    if (key == '\'') {
        key = 0;
        return;
    }
    if (key != vbKeyReturn)
        return;
    m_enterActed = true;
    const QString text = txtSGrid->text();
    const int col = fgSource->col();
    if (col == ColCode && !text.isEmpty()) {
        // When the account is refused, the editor stays open with its text and the row is left as
        // it was.
        const qint64 id = findParty("ActUsrCode1", text, QStringLiteral("Account Code not found."));
        if (!id) {
            txtSGrid->setFocus();
            return;
        }
        setParty(id);
        fgSource->setCol(ColName);
    } else if (col == ColCode) {
        // An empty code changes nothing in the row and moves on to the name column, where the
        // account can be chosen by name.
        fgSource->setCol(ColName);
    } else if (col == ColSupplCode) {
        // setText names no cell and writes to the current one, so it must come before the column
        // changes.
        fgSource->setText(text);
        fgSource->setCol(ColDate);
    }
    txtSGrid->hide();
    fgSource->setFocus();
}

void PrdSourceGrid::cmbActKeyPress(int& key)
{
    if (key == '\'') {
        key = 0;
        return;
    }
    if (key != vbKeyReturn)
        return;
    const QString text = cmbAct->currentText();
    const int row = fgSource->row();
    if (!text.isEmpty()) {
        const qint64 id = findParty("ActName", text, QStringLiteral("Account Name not found."));
        if (!id) {
            cmbAct->setFocus();
            return;
        }
        setParty(id);
        fgSource->setCol(ColSupplCode);
    } else {
        // Enter on an empty name removes the account but keeps the date, so the row fails
        // ValidateSourceRow and check until another account is chosen.
        for (int c : {ColCode, ColName, ColActId})
            fgSource->setTextMatrix(row, c, QString());
    }
    cmbAct->hide();
    fgSource->setFocus();
}

bool PrdSourceGrid::check()
{
    // Stops before the last line: with four rows, rows 1 and 2 are checked and the blank row 3 is
    // not. This goes over the whole grid, while ValidateSourceRow sees just the row being left.
    for (int r = 1; r < fgSource->rows() - 1; ++r) {
        if (!fgSource->textMatrix(r, ColActId).isEmpty())
            continue;
        MsgBox(QStringLiteral("Enter Account Name."), vbInformation, QStringLiteral("validation Message"));
        fgSource->setRow(r);
        fgSource->setFocus();
        return false;
    }
    return true;
}

// Only inserts: sources already stored for the product stay, so replacing them needs a delete
// beforehand. The work goes through the connection passed in and so belongs to a transaction open
// on it.
void PrdSourceGrid::write(const db::ConnPtr& cn, qint64 prdId) const
{
    // The first key is fetched once and counted up in the loop, so three lines starting at 41 get
    // 41, 42 and 43.
    qint64 id = RequireKey(GetNextId(cn, QStringLiteral("select max(PrdSourceId) from PrdSource")), QStringLiteral("PrdSource"));
    for (int r = 1; r < fgSource->rows() - 1; ++r) {
        // The text is read with the same format that commitDate and fillFor write; a date that
        // cannot be read is stored as null.
        const QDate d = QDate::fromString(fgSource->textMatrix(r, ColDate), QString::fromLatin1(kDateFormat));
        cn->exec(QStringLiteral("insert into PrdSource (PrdSourceId, PrdSourceDt, PrdId, ActId, SupplCode) values (?, ?, ?, ?, ?)"),
                 {id++, d.isValid() ? QVariant(d) : QVariant(), prdId, qint64(Val(fgSource->textMatrix(r, ColActId))),
                  fgSource->textMatrix(r, ColSupplCode)});
    }
}

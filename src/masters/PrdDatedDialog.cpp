/*
 * Runs the editing cycle for one product's rows on one date, leaving the grid's content and the
 * row writing to virtual methods. The picker chooses the date: a date with rows is shown, and a
 * confirmed date without rows leads to the add question. Editing or adding locks the picker,
 * because saving and deleting read the date from it again. Both go through replaceRows, which
 * deletes the date's rows and, for a save, writes the new ones in the same transaction. The flag
 * blnEnterKey is shared by the picker and the cell editor and tells their focus handlers that
 * Enter has already done the work.
 */
#include "masters/PrdDatedDialog.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "masters/MasterErrors.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

QString TwoDec(double v) { return FormatDec(v, 2); }

// The kind is kept by reference, so it must outlive the dialog. The controls are made here but not
// placed: layOut has to be called for that.
PrdDatedDialog::PrdDatedDialog(const Kind& kind, QWidget* parent)
    : EnterTabDialog(parent)
    , m_kind(kind)
{
    setObjectName(QString::fromLatin1(kind.className));
    setWindowTitle(QString::fromLatin1(kind.caption));
    setModal(true);

    lblPrdName = new QLabel(this);
    lblPrdName->setObjectName(QStringLiteral("lblPrdName"));
    DTPDate = new DatePicker(this);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPDate->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
    DTPDate->setCalendarPopup(true);
    Fg = new FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
    txtGrid = new QLineEdit(this);
    txtGrid->setObjectName(QStringLiteral("txtGrid"));
    cmbAct = new ComboBox(this);
    cmbAct->setObjectName(QStringLiteral("cmbAct"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);   // Enter moves on; it presses no button
        return b;
    };
    CmdSearch = button("CmdSearch", "Sea&rch");
    CmdEdit = button("CmdEdit", "&Edit");
    CmdDelete = button("CmdDelete", "&Delete");
    CmdSave = button("CmdSave", "&Save");
    cmdCancel = button("cmdCancel", "&Cancel");
    // Cancel can be clicked from the picker without its validate handler running, which could
    // otherwise ask the add question on the way out.
    setCausesValidation(cmdCancel, false);

    // The grid: headings, the hidden id column, Verdana, rows as tall as the list.
    Fg->setFormatString(QString::fromLatin1(kind.formatString));
    Fg->setCols(kind.cols);
    Fg->setRows(2);
    Fg->setColWidth(kind.idCol, 0);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSize(Fg->font().pointSize());
    Fg->setFont(verdana);
    txtGrid->setFont(verdana);
    Fg->setRowHeightMin(cmbAct->sizeHint().height());
    prepareCellEditor(txtGrid);
    prepareCellEditor(cmbAct);
    txtGrid->hide();
    cmbAct->hide();

    // Set before the signal is connected: the handler calls pure virtual methods, which cannot run
    // while the base class is still being constructed.
    DTPDate->setValue(QDate::currentDate());
    m_shownDate = DTPDate->value();

    connect(DTPDate, &QDateEdit::dateChanged, this, [this] {
        // A disabled picker means rows are being entered, and showing another date would replace
        // them.
        if (!DTPDate->isEnabled())
            return;
        if (HasEntries(DTPDate->value()))
            ShowForDate();
        else
            DateWithoutEntries();
    });
    connect(events(DTPDate), &ControlEvents::keyDown, this, [this](int& code, int) {
        if (code != vbKeyReturn)
            return;
        blnEnterKey = true;
        // Read before ConfirmDate, to know afterwards whether the date was shown or the question
        // was asked. When it was shown, blnEnterKey stays set and the validate handler skips a
        // second confirmation as the focus moves on.
        const bool had = HasEntries(DTPDate->value());
        ConfirmDate();
        if (!had) {
            // The answer placed the focus: the Enter does not move on.
            code = 0;
            blnEnterKey = false;
        }
    });
    connect(events(DTPDate), &ControlEvents::validate, this, [this](bool&) {
        if (blnEnterKey) {
            blnEnterKey = false;
            return;
        }
        if (DTPDate->isEnabled())
            ConfirmDate();
    });

    connect(Fg, &FlexGrid::enterCell, this, [this] { txtGrid->hide(); });
    connect(Fg, &FlexGrid::keyPress, this, [this](int& key) { GridKeyPress(key); });
    connect(events(txtGrid), &ControlEvents::keyPress, this, &PrdDatedDialog::txtGridKeyPress);
    connect(events(txtGrid), &ControlEvents::lostFocus, this, [this] {
        // Enter sets the flag before it hides the editor, so this handler leaves the focus to
        // txtGridKeyPress. ShowGridEditor clears the flag when the editor opens.
        if (blnEnterKey)
            return;
        // Left without Enter: the text is dropped.
        txtGrid->hide();
        if (Fg->isEnabled())
            Fg->setFocus();
    });

    connect(CmdEdit, &QPushButton::clicked, this, &PrdDatedDialog::CmdEdit_Click);
    connect(CmdDelete, &QPushButton::clicked, this, &PrdDatedDialog::CmdDelete_Click);
    connect(CmdSave, &QPushButton::clicked, this, &PrdDatedDialog::CmdSave_Click);
    connect(CmdSearch, &QPushButton::clicked, this, &PrdDatedDialog::CmdSearch_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PrdDatedDialog::layOut(QLayout* middle)
{
    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Product Name :"), this), 0, 0);
    head->addWidget(lblPrdName, 0, 1, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("Date :"), this), 1, 0);
    head->addWidget(DTPDate, 1, 1);
    head->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {CmdSearch, CmdEdit, CmdDelete, CmdSave, cmdCancel})
        buttons->addWidget(b);
    auto* root = new QVBoxLayout(this);
    root->addLayout(head);
    if (middle)
        root->addLayout(middle);
    root->addWidget(Fg, 1);
    root->addLayout(buttons);
}

void PrdDatedDialog::setProductId(qint64 prdId)
{
    // m_loaded lets the first call through even for id 0, which m_prdId already holds at the
    // start.
    if (m_loaded && prdId == m_prdId)
        return;
    m_loaded = true;
    m_prdId = prdId;
    lblPrdName->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prdId})));
    ClearForm();
}

QString PrdDatedDialog::isoDate() const { return db::toIsoDate(DTPDate->value()); }

void PrdDatedDialog::setPickerQuietly(const QDate& d)
{
    // Without the block the dateChanged handler would load the date or report it as having no
    // rows.
    const QSignalBlocker block(DTPDate);
    DTPDate->setValue(d);
}

bool PrdDatedDialog::HasEntries(const QDate& d) const
{
    // Table and column names cannot be bound as parameters, so they are put into the text from
    // m_kind; the values are bound. Only the first ten characters of the stored date are compared,
    // so a time after them does not matter.
    return RecExists(G.cnMst,
                     QStringLiteral("select 1 from %1 where PrdId = ? and NewId = ? and substr(%2, 1, 10) = ?")
                         .arg(QLatin1String(m_kind.table), QLatin1String(m_kind.dateColumn)),
                     {m_prdId, G.intNewId, db::toIsoDate(d)});
}

void PrdDatedDialog::SetViewing(bool editDeleteOn)
{
    CmdEdit->setEnabled(editDeleteOn);
    CmdDelete->setEnabled(editDeleteOn);
    CmdSave->setEnabled(false);
    SetEntryEnabled(false);
    DTPDate->setEnabled(true);
}

// Shows the date's rows, or asks whether to add some. On Yes the entry controls are enabled before
// StartAdding, since a disabled control cannot take the focus, and the picker is locked to hold
// the date until the save. On No the picker goes back to m_shownDate without signals, so the
// question is not followed by another load.
void PrdDatedDialog::ConfirmDate()
{
    if (HasEntries(DTPDate->value())) {
        ShowForDate();
        return;
    }
    if (MsgBox(QString::fromLatin1(m_kind.addQuestion), vbYesNo, QStringLiteral("Question")) == vbYes) {
        SetEntryEnabled(true);
        CmdEdit->setEnabled(false);
        CmdDelete->setEnabled(false);
        CmdSave->setEnabled(true);
        DTPDate->setEnabled(false);
        StartAdding();
    } else {
        DTPDate->setFocus();
        setPickerQuietly(m_shownDate);
    }
}

void PrdDatedDialog::CmdEdit_Click()
{
    CmdSave->setEnabled(true);
    SetEntryEnabled(true);
    CmdEdit->setEnabled(false);
    CmdDelete->setEnabled(false);
    // replaceRows takes the date from the picker, so a change now would save the rows under
    // another date.
    DTPDate->setEnabled(false);
}

// The key column is the table's name with Id added, such as PrdTaxId for PrdTax. A largest key of
// 41 gives 42. Nothing is reserved: a second call before the insert gives the same number.
qint64 PrdDatedDialog::NextKey(const db::ConnPtr& cn) const
{
    const QString key = QString::fromLatin1(m_kind.table) + QStringLiteral("Id");
    auto rs = cn->query(QStringLiteral("select max(%1) as m from %2").arg(key, QLatin1String(m_kind.table)));
    rs.next();
    return rs.lng(QStringLiteral("m")) + 1;
}

// With write false this is a plain delete. WriteRows reports failure by throwing a DbError, which
// skips the commit. The text from DbErrorText is never empty, so an empty failure means success.
bool PrdDatedDialog::replaceRows(bool write)
{
    QString failure;
    try {
        const db::ConnPtr& cn = RequireConn(G.cnMst);
        // The date's old rows and the new ones in one unit: a failure keeps the old ones.
        db::Transaction tr(cn);
        cn->exec(QStringLiteral("delete from %1 where PrdId = ? and NewId = ? and substr(%2, 1, 10) = ?")
                     .arg(QLatin1String(m_kind.table), QLatin1String(m_kind.dateColumn)),
                 {m_prdId, G.intNewId, isoDate()});
        if (write)
            WriteRows(cn, isoDate());
        tr.commit();
    } catch (const db::DbError& e) {
        failure = DbErrorText(e);
    }
    // Shown outside the try block, when the transaction object is already gone and no longer held
    // open while the user reads the message.
    if (!failure.isEmpty()) {
        MsgBox(failure, vbCritical, write ? QStringLiteral("Save Error") : QStringLiteral("Delete Error"));
        return false;
    }
    return true;
}

// Hiding the editor first leaves out a cell text not confirmed with Enter. After a failed save the
// form is not cleared, so the entries can be saved again.
void PrdDatedDialog::CmdSave_Click()
{
    txtGrid->hide();
    if (replaceRows(true))
        ClearForm();
}

void PrdDatedDialog::CmdDelete_Click()
{
    if (MsgBox(QString::fromLatin1(m_kind.deleteQuestion), vbYesNo, QStringLiteral("Confirmation Message")) != vbYes)
        return;
    if (replaceRows(false))
        ClearForm();
}

void PrdDatedDialog::CmdSearch_Click()
{
    OpenSearch();
    // The search may leave the picker on another date or the same one; rows are loaded again
    // either way, and a date without rows leaves the window as it is.
    if (HasEntries(DTPDate->value()))
        ShowForDate();
}

void PrdDatedDialog::ShowGridEditor(int key, bool numeric)
{
    if (openTextEditor(txtGrid, Fg, key, numeric, 46))
        blnEnterKey = false;
}

// Filters the typed keys and, on Enter, carries the text into the cell. An apostrophe is dropped
// in every column; columns that are not text take just the keys isNumericEditorKey accepts.
void PrdDatedDialog::txtGridKeyPress(int& key)
{
    if (key == '\'') {
        key = 0;
        return;
    }
    const int col = Fg->col();
    if (key != vbKeyReturn) {
        if (!IsTextCol(col) && !isNumericEditorKey(key))
            key = 0;
        return;
    }
    key = 0;
    blnEnterKey = true;
    const QString text = txtGrid->text();
    if (text.isEmpty()) {
        // The result is ignored for an empty text: the editor closes in both cases, and this
        // method does not write the cell.
        CommitGridCell(col, text);
        txtGrid->hide();
        Fg->setFocus();
        return;
    }
    if (!CommitGridCell(col, text)) {
        txtGrid->setFocus();
        return;
    }
    // setText writes to the current cell, so it must come before setCol moves on. In a number
    // column 12.5 becomes 12.50.
    Fg->setText(IsTextCol(col) ? text : TwoDec(Val(text)));
    txtGrid->clear();
    txtGrid->hide();
    Fg->setFocus();
    Fg->setCol(NextColAfterCommit(col));
}

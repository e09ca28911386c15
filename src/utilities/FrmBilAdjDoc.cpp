/*
 * Shows one document's amount beside the open bills of its account and lets the user spread it
 * over them. PopGrid must run first: it fills m_doc, which tells the service what to save, and
 * m_state, which holds the bills and the amounts put on them. The handlers change m_state through
 * service functions and then redraw from it, so the grid and labels are output and are not read
 * back as data. Edits and the closing save first ask docwin whether an earlier save is still
 * undecided, and stop if it is.
 */
#include "utilities/FrmBilAdjDoc.h"

#include "documents/SaveFate.h"

#include "core/LibFun01.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

using namespace billwise;
using namespace ui;

namespace {
constexpr int kTw = 15;
// The one column the user can type in; ShowAdjTotals rewrites it after edits. Its number must
// match the place of "Amt. Adjusted" in the format string, counted from 0.
constexpr int kColAdjusted = 6;
const QString kValidation = QStringLiteral("Validation Message");
}  // namespace

FrmBilAdjDoc::FrmBilAdjDoc(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmBilAdjDoc"));
    setWindowTitle(QStringLiteral("Bill Wise Adjustment"));
    // A successful close() also gets the window deleted, so a caller must not keep using a plain
    // pointer to it after a save that returned true.
    setAttribute(Qt::WA_DeleteOnClose);
    // Whole-number division: 9165 / 15 and 6495 / 15 give 611 by 433 pixels, and the move below
    // goes to 100, 80.
    resize(9165 / kTw, 6495 / kTw);
    move(1500 / kTw, 1200 / kTw);
    installKeyPreview(this);

    auto* acc = new QLabel(QStringLiteral("Account"), this);
    acc->setGeometry(8, 8, 60, 22);
    lblAccount = new QLabel(this);
    lblAccount->setObjectName(QStringLiteral("lblAccount"));
    lblAccount->setGeometry(72, 8, 400, 22);
    lblAccount->setFrameShape(QFrame::Panel);
    lblAccount->setFrameShadow(QFrame::Sunken);

    Fg = new FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
    Fg->setGeometry(8, 36, 590, 220);
    Fg->setCols(10);
    Fg->setFormatString(QStringLiteral("SrNo |Date            |Doc No           |Type            |>Amount            |Dr/Cr    "
                                       "|>Amt. Adjusted    |   |   |   "));
    // Columns 7 to 9 have no width: showGrid keeps the two aga ids and the loaded amount there,
    // out of the user's sight.
    for (int c = 7; c <= 9; ++c)
        Fg->setColWidth(c, 0);
    Fg->setRows(2);
    Fg->setTextMatrix(1, 0, QStringLiteral("1"));

    txtGrid = new QLineEdit(this);
    txtGrid->setObjectName(QStringLiteral("txtGrid"));
    setTag(txtGrid, QStringLiteral("NOENTER"));
    txtGrid->hide();
    // The editor is laid exactly over a cell, so no row may be lower than the editor needs to show
    // its text.
    Fg->setRowHeightMin(txtGrid->sizeHint().height());

    auto* frame = new QGroupBox(QStringLiteral("Current Document Amount"), this);
    frame->setGeometry(8, 262, 590, 112);
    // Builds a caption with a sunken value box 212 pixels to its right and returns the value
    // label, the part that is rewritten later.
    auto pair = [frame](const QString& caption, const char* name, int x, int y) {
        auto* c = new QLabel(caption, frame);
        c->setGeometry(x, y, 210, 22);
        auto* v = new QLabel(QStringLiteral("0.00"), frame);
        v->setObjectName(QLatin1String(name));
        v->setGeometry(x + 212, y, 70, 22);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->setFrameShape(QFrame::Panel);
        v->setFrameShadow(QFrame::Sunken);
        return v;
    };
    lblTotal = pair(QStringLiteral("Total Document Amount :"), "lblTotal", 8, 22);
    lblAdjust = pair(QStringLiteral("Adjusted Against Other Document :"), "lblAdjust", 8, 50);
    lblUnAdjust = pair(QStringLiteral("Avialable for Adjustment :"), "lblUnAdjust", 8, 78);
    lblAdjBy = pair(QStringLiteral("Adjusted By Other Document :"), "lblAdjBy", 304, 22);
    // Drops the "0.00" that pair put in; showGrid fills this label for a saved document and leaves
    // it blank for a new one.
    lblAdjBy->clear();
    lblPreAmt = new QLabel(frame);
    lblPreAmt->setObjectName(QStringLiteral("lblPreAmt"));
    lblPreAmt->hide();

    ChZero = new QCheckBox(QStringLiteral("Accept &Total Amount On Account"), this);
    ChZero->setObjectName(QStringLiteral("ChZero"));
    ChZero->setGeometry(8, 382, 260, 24);
    CmdAdjust = new QPushButton(QStringLiteral("&Auto Adjust"), this);
    CmdAdjust->setObjectName(QStringLiteral("CmdAdjust"));
    CmdAdjust->setGeometry(300, 382, 120, 28);
    CmdSaveClose = new QPushButton(QStringLiteral("&Save && Close (F12)"), this);
    CmdSaveClose->setObjectName(QStringLiteral("CmdSaveClose"));
    CmdSaveClose->setGeometry(430, 382, 168, 28);
    for (QPushButton* b : {CmdAdjust, CmdSaveClose})
        b->setAutoDefault(false);

    connect(CmdAdjust, &QPushButton::clicked, this, [this] { CmdAdjustClick(); });
    // However its tick changes (a click, its key, an accessibility toggle).
    connect(ChZero, &QCheckBox::toggled, this, [this] { ChZeroClick(); });
    connect(CmdSaveClose, &QPushButton::clicked, this, [this] { CmdSaveCloseClick(); });
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    // F12 works while the focus is in this window or in one of its children, the grid editor
    // included.
    f12->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f12, &QShortcut::activated, this, [this] { CmdSaveCloseClick(); });

    // Moving to another cell closes the editor without committing what was typed.
    connect(Fg, &FlexGrid::enterCell, this, [this] { txtGrid->hide(); });
    // The key comes by reference, and setting it to 0 marks it as used up. Enter is handled before
    // the on-account test, so it still moves through the cells while typing is blocked. From
    // column 5 it goes to 6, from 6 back to 0, and from 9 it stays at 9.
    connect(Fg, &FlexGrid::keyPress, this, [this](int& key) {
        if (key == '\r') {
            const bool last = Fg->col() == kColAdjusted;
            Fg->setCol(last ? 0 : std::min(Fg->col() + 1, Fg->cols() - 1));
            key = 0;
            return;
        }
        if (ChZero->isChecked() || key == '\'') {
            key = 0;
            return;
        }
        // Row 0 is the header, and an empty list has no bill behind any row. This test ensures
        // that the row commitEditor later uses as an index belongs to a bill.
        if (Fg->col() == kColAdjusted && Fg->row() >= 1 && Fg->row() <= m_state.rows.size())
            ShowGridEditor(key);
        key = 0;
    });
    connect(txtGrid, &QLineEdit::returnPressed, this, [this] { commitEditor(txtGrid->text()); });
    // Return raises this signal too. If the amount was refused and the editor still has the focus,
    // it stays open; if the focus has gone elsewhere, it is hidden and its text dropped, since
    // returnPressed is what commits.
    connect(txtGrid, &QLineEdit::editingFinished, this, [this] {
        if (!txtGrid->hasFocus()) {
            txtGrid->hide();
            if (Fg->isEnabled())
                Fg->setFocus();
        }
    });
    // Only digits, the decimal point and "/" reach the editor's text.
    txtGrid->setValidator(nullptr);
    // textEdited reports the user's edits and not setText, so putting the filtered text back does
    // not start this handler again. "12a/" becomes "12/".
    connect(txtGrid, &QLineEdit::textEdited, this, [this](const QString& t) {
        QString kept;
        for (QChar c : t)
            if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('/'))
                kept += c;
        if (kept != t)
            txtGrid->setText(kept);
    });
}

// The mode is the number in Stts; one other than 1, 2 or 3 returns false with no message. m_doc is
// replaced before the mode is looked at, so it holds the new document even when false is returned,
// while the grid is redrawn on success alone.
bool FrmBilAdjDoc::PopGrid(const db::ConnPtr& QVMst, const db::ConnPtr& QVCon, int QVNewId, int QVOldId, qint64 QVActId,
                           const QString& SvActEff, int LocId, int QVDocId, const QString& QVDocPref, qint64 QVDocNo,
                           const QDate& QVDocDate, const QDate& QVDueDate, const QString& QVActEff, qint64 QVFile1Id,
                           double QVAmt, const QString& Stts)
{
    // Filled by position, in an order that differs from the parameters: LocId goes before QVActId,
    // and the two effects stand side by side.
    m_doc = BillDoc{QVMst,    QVCon,     QVNewId,   QVOldId,   LocId,     QVActId,   SvActEff,          QVActEff,
                    QVDocId,  QVDocPref, QVDocNo,   QVDocDate, QVDueDate, QVFile1Id, ToPaise(QVAmt)};
    try {
        switch (int(Val(Stts))) {
        case 1: m_state = LoadPendingBills(m_doc); break;
        case 2: m_state = LoadAdjustments(m_doc); break;
        case 3:
            // After the undo no bills are listed; the fresh state carries just the document's
            // amount as its total.
            UndoAdjustments(m_doc);
            m_state = BillState{};
            m_state.total = m_doc.amount;
            break;
        default: return false;
        }
    } catch (const db::DbError& e) {
        MsgBox(QStringLiteral("(Bill wise) ") + e.description() + QLatin1Char(' ') + QString::number(e.number()) +
                   QLatin1Char(' ') + e.source(),
               vbInformation, QStringLiteral("Information message"));
        return false;
    }
    showGrid();
    return true;
}

bool FrmBilAdjDoc::SaveNegative()
{
    try {
        // The qualifier is needed: inside the class the bare name means this method, which would
        // then call itself.
        billwise::SaveNegative(m_doc);
        return true;
    } catch (const db::DbError& e) {
        reportSaveError(e);
        return false;
    }
}

void FrmBilAdjDoc::showGrid()
{
    lblAccount->setText(m_state.account);
    // One more row than there are bills, for the header: bill i of m_state stands in grid row i +
    // 1 throughout.
    Fg->setRows(int(m_state.rows.size()) + 1);
    for (int i = 0; i < m_state.rows.size(); ++i) {
        const BillRow& r = m_state.rows.at(i);
        const int g = i + 1;
        Fg->setTextMatrix(g, 0, QString::number(g));
        Fg->setTextMatrix(g, 1, r.date.isValid() ? r.date.toString(QStringLiteral("dd-MM-yyyy")) : QString());
        Fg->setTextMatrix(g, 2, r.docText);
        Fg->setTextMatrix(g, 3, r.typeCode);
        Fg->setTextMatrix(g, 4, PaiseText(r.open));
        Fg->setTextMatrix(g, 5, r.effect == QLatin1String("1") ? QStringLiteral("Dr") : QStringLiteral("Cr"));
        Fg->setTextMatrix(g, 7, QString::number(r.aga1Id));
        Fg->setTextMatrix(g, 8, QString::number(r.aga2Id));
        Fg->setTextMatrix(g, 9, r.aga2Id > 0 ? PaiseText(r.loaded) : QString());
    }
    lblPreAmt->setText(PaiseText(m_state.previous));
    lblAdjBy->setText(m_state.newDocument ? QString() : PaiseText(m_state.adjustedBy));
    lblTotal->setText(PaiseText(m_state.total));
    ShowAdjTotals();
}

// Writes the amounts of all bills, not just the current row, because an automatic adjustment or
// the on-account tick may change several at once.
void FrmBilAdjDoc::ShowAdjTotals()
{
    for (int i = 0; i < m_state.rows.size(); ++i)
        Fg->setTextMatrix(i + 1, kColAdjusted, PaiseText(m_state.rows.at(i).adjusted));
    lblAdjust->setText(PaiseText(m_state.adjusted()));
    lblUnAdjust->setText(PaiseText(m_state.available()));
}

void FrmBilAdjDoc::CmdAdjustClick()
{
    // Held at a save whose fate is not known yet: the adjustments stay as
    // they were saved, however the action was reached.
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("bill-wise adjustment")))
        return;
    AutoAdjust(m_state);
    ShowAdjTotals();
}

void FrmBilAdjDoc::ChZeroClick()
{
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("bill-wise adjustment"))) {
        // A click has already changed the tick: it shows what was saved again.
        const QSignalBlocker quiet(ChZero);
        // With its signals blocked, putting the tick back does not raise toggled and run this
        // handler a second time.
        ChZero->setChecked(m_state.onAccount);
        return;
    }
    SetOnAccount(m_state, ChZero->isChecked());
    CmdAdjust->setEnabled(!ChZero->isChecked());
    ShowAdjTotals();
}

// The key that opened the editor decides its first text. Space takes the whole cell and selects
// it, Backspace takes it less its last character ("125.50" gives "125.5"), a digit replaces it,
// and other letters open it empty. Backspace on an empty cell does nothing.
void FrmBilAdjDoc::ShowGridEditor(int key)
{
    const QString cell = Fg->text();
    if (key == '\b' && cell.isEmpty())
        return;
    const QRect r = Fg->cellRect();
    // The editor is a child of the window, not of the grid, so the cell's place has to be moved by
    // the grid's corner and frame width.
    txtGrid->setGeometry(QRect(Fg->geometry().topLeft() + r.topLeft() + QPoint(Fg->frameWidth(), Fg->frameWidth()), r.size()));
    if (key == ' ') {
        txtGrid->setText(cell);
    } else if (key == '\b') {
        txtGrid->setText(cell.left(cell.size() - 1));
    } else if (key >= 43 && key <= 57) {
        txtGrid->setText(QString(QChar(key)));
    } else {
        txtGrid->clear();
    }
    txtGrid->show();
    txtGrid->raise();
    txtGrid->setFocus();
    if (key == ' ')
        txtGrid->selectAll();
    else
        txtGrid->end(false);
}

// Works on the grid's current row, so code that drives it must set that row first. A refusal
// returns before the hide, which leaves m_state's totals undrawn and the editor's text there to be
// corrected.
bool FrmBilAdjDoc::commitEditor(const QString& text)
{
    if (docwin::RefusedWhileFateUnknown(this, QStringLiteral("bill-wise adjustment")))
        return false;
    const int row = Fg->row() - 1;
    // An empty text counts as 0, which is how a user takes an adjustment off a bill.
    const std::optional<Paise> v = ParsePaise(text.isEmpty() ? QStringLiteral("0") : text);
    const std::optional<QString> refused =
        v ? SetAdjusted(m_state, row, *v) : std::optional<QString>(QStringLiteral("Amount is not adjusted properly"));
    if (refused) {
        MsgBox(*refused, vbInformation, kValidation);
        return false;
    }
    txtGrid->hide();
    Fg->setFocus();
    ShowAdjTotals();
    return true;
}

// Shared by both saves. The special cases come first, and what matches none of them gets the
// general message with the error's number and source.
void FrmBilAdjDoc::reportSaveError(const db::DbError& e)
{
    if (e.number() == db::DbError::kNoAnswerAtCommit) {
        // Sent, its answer never came: held until the server tells; kept,
        // the window closes as after any save.
        QPointer<FrmBilAdjDoc> self(this);
        // The answer may arrive after the window is gone, so the callback holds a QPointer, which
        // turns null when the window is deleted.
        docwin::AwaitSaveFate(this, e.commitCheck(), e.description(),
                              {QStringLiteral("bill-wise adjustment"), QString(), QString(), [self] {
                                   if (self)
                                       self->close();
                               }});
        return;
    }
    if (e.number() == db::DbError::kMarkFailed) {
        MsgBox(e.description(), vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    // Asked before isBusy, so that a lock of the program's own session is not blamed on someone
    // else on the network.
    if (e.isHeldByOwnSession()) {
        MsgBox(e.description(), vbInformation, QStringLiteral("Help message - Save bill after some time"));
        return;
    }
    if (e.isBusy()) {
        MsgBox(QStringLiteral("(Saving bill wise) Someone else on network is working on same bill OR same data. Please save "
                              "this bill after some time. "),
               vbInformation, QStringLiteral("Help message - Save bill after some time"));
        return;
    }
    MsgBox(QStringLiteral("(Saving bill wise): ") + e.description() + QLatin1Char(' ') + QString::number(e.number()) +
               QLatin1Char(' ') + e.source() + QStringLiteral("\r\rPlease save this bill after some time."),
           vbExclamation, QStringLiteral("Informative message"));
}

bool FrmBilAdjDoc::CmdSaveCloseClick()
{
    if (docwin::SaveRefusedWhileFateUnknown(this, QStringLiteral("bill-wise adjustment")))
        return false;
    if (const auto refused = Validate(m_state)) {
        MsgBox(refused->text, vbInformation, kValidation);
        // The row is an index into the bills, counted from 0; a negative one means the refusal
        // concerns no single bill, and the cursor stays where it is.
        if (refused->row >= 0) {
            Fg->setRow(refused->row + 1);
            Fg->setFocus();
        }
        return false;
    }
    try {
        Save(m_doc, m_state);
    } catch (const db::DbError& e) {
        // The save's transaction has been rolled back.
        reportSaveError(e);
        return false;
    }
    close();
    return true;
}

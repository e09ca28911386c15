/*
 * Runs one entry window for two kinds of stock adjustment document: excess when docId is 83,
 * shortage otherwise. The number boxes find a stored document or start a new one. Its lines go
 * from stkadj::Read into the grid, and a save gathers them from the grid into a stkadj::Draft for
 * stkadj::Save. The handlers share lngSF1Id and lngDocVer (which document, at which version),
 * blnNewDoc and m_editable (whether the grid may change). ClearForm resets these four, so code
 * that opens an entry must set its flags after clearing.
 */
#include "production/FrmShortStk.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QVChkRgt.h"
#include "core/SettingsGate.h"
#include "documents/DocWindowBase.h"
#include "documents/PaperChecks.h"
#include "masters/frmSearchDoc.h"
#include "production/FrmShortStkGrid.h"
#include "production/ShownVersion.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowWays.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

using stkgrid::StkGrid;
namespace C = stkgrid;

namespace {
constexpr int kTw = 15;  // twips to a pixel
}

// The base is constructed before m_docId is set. The series reader therefore takes m_docId through
// this and must not run until construction has passed the initializer list.
FrmShortStk::FrmShortStk(int docId, QWidget* parent)
    : pdn::ShownDocWindow(
          parent,
          [this](const QString& prefix, bool byPrefix) {
              // The SF1 series, as the shared series' entries.
              QList<docwin::SeriesEntry> out;
              for (const stkadj::SeriesEntry& e : stkadj::ReadSeries(m_docId, prefix, byPrefix))
                  out.append({e.sf1Id, e.docNo});
              return out;
          },
          {QStringLiteral("Search Record"), QStringLiteral("Last record of the series"),
           QStringLiteral("First record of the series"), true}),
      m_docId(docId)
{
    // The object name must be set before FormLoad, which passes it to ReadWindowSettings; the two
    // kinds thus go by different names there.
    setObjectName(docId == 83 ? QStringLiteral("FrmExcsStk") : QStringLiteral("FrmShortStk"));
    setWindowTitle(docId == 83 ? QStringLiteral("Excess Of Stock") : QStringLiteral("Shortage of Stock"));
    // Qt deletes the window once its close is accepted, so a pointer kept by the opener does not
    // outlive that.
    setAttribute(Qt::WA_DeleteOnClose);
    // build comes first because FormLoad already uses the grid helper and the two combo boxes.
    build();
    FormLoad();
}

void FrmShortStk::build()
{
    ui::installKeyPreview(this);
    auto label = [this](const QString& text, const char* name, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, 18);
        return l;
    };
    auto button = [this](const char* name, const QString& caption) { return docwin::MakeButton(this, name, caption); };
    // Integer division gives 744 by 385 pixels. The size must be set before the grid and the
    // buttons are placed, as both are measured from width() and height().
    resize(11160 / kTw, 5775 / kTw);
    move(400 / kTw, 550 / kTw);

    label(QStringLiteral("Doc"), "lblDoc", 8, 26, 30);
    docwin::MakeSeriesButtons(this, cmdUp, cmdDown, false);
    cmdUp->setGeometry(40, 8, 22, 16);
    cmdDown->setGeometry(40, 26, 22, 16);
    label(QStringLiteral("Prefix"), "lblPrefix", 70, 4, 80);
    TxtDocPrefix = docwin::MakeBox(this, "TxtDocPrefix");
    TxtDocPrefix->setGeometry(70, 22, 90, 22);
    TxtDocPrefix->setMaxLength(20);
    label(QStringLiteral("No"), "lblNo", 166, 4, 80);
    TxtDocNo = docwin::MakeBox(this, "TxtDocNo");
    TxtDocNo->setGeometry(166, 22, 90, 22);
    label(QStringLiteral("Date"), "lblDate", 262, 4, 80);
    DTPDate = docwin::MakeDate(this, "DTPDate");
    DTPDate->setGeometry(262, 22, 110, 22);

    Fg = new ui::FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
    // At the size set above the grid is 728 by 285 pixels and ends at y 337, ten pixels above the
    // button row at y 347.
    Fg->setGeometry(8, 52, width() - 16, height() - 100);
    txtGrid = new QLineEdit(this);
    txtGrid->setObjectName(QStringLiteral("txtGrid"));
    cmbPrd = new ui::ComboBox(this);
    cmbPrd->setObjectName(QStringLiteral("cmbPrd"));
    CmbUnit = new ui::ComboBox(this);
    CmbUnit->setObjectName(QStringLiteral("CmbUnit"));

    CmdNew = button("CmdNew", QStringLiteral("&New"));
    CmdEdit = button("CmdEdit", QStringLiteral("&Edit"));
    CmdDelete = button("CmdDelete", QStringLiteral("&Delete"));
    CmdSearch = button("CmdSearch", QStringLiteral("Sea&rch"));
    CmdPrint = button("CmdPrint", QStringLiteral("&Print"));
    CmdSave = button("CmdSave", QStringLiteral("&Save"));
    CmdsavePrint = button("CmdsavePrint", QStringLiteral("S&ave&&Print"));
    CmdCancel = button("CmdCancel", QStringLiteral("&Cancel"));
    CmdClose = button("CmdClose", QStringLiteral("C&lose"));
    // Six buttons of 74 with gaps of 6 put CmdsavePrint at x 488; its 90 pixels put CmdCancel at
    // 584 and CmdClose at 664. The row ends at 738 of 744, so one more button needs a wider
    // window.
    int bx = 8;
    for (QPushButton* b : {CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, CmdSave, CmdsavePrint, CmdCancel, CmdClose}) {
        const int w = b == CmdsavePrint ? 90 : 74;
        b->setGeometry(bx, height() - 38, w, 28);
        bx += w + 6;
    }

    const QList<QWidget*> order = {TxtDocPrefix, TxtDocNo, DTPDate, Fg, CmdNew, CmdEdit, CmdDelete, CmdSearch,
                                   CmdPrint, CmdSave, CmdsavePrint, CmdCancel, CmdClose, txtGrid, cmbPrd, CmbUnit,
                                   cmdUp, cmdDown};
    // Ties each control to the one before it, hence the start at 1. The grid's editors come after
    // the buttons in the list, so tabbing from Fg leads to CmdNew and not into an editor.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // The grid.
    C::Options o;
    // The options are handed over when StkGrid is constructed, so they are filled in before that.
    o.excess = m_docId == 83;
    o.rateKind = m_docId == 83 ? 1 : 2;
    o.formatRate = m_docId != 83;
    // The date is read at the moment it is asked for, so a date changed after the window opened is
    // the one used.
    o.rateDate = [this] { return DTPDate->value(); };
    // The grid asks for m_editable afresh through this function. ShowDoc, ClearForm and
    // startNewDoc can therefore open or close editing by setting the flag alone.
    o.canEdit = [this] { return m_editable; };
    // A row without a product id passes, so the blank last row does not raise the message. With a
    // product, a quantity of 0 or -2 is refused and 0.5 is accepted.
    o.validateRow = [this](int row) {
        if (!Fg->textMatrix(row, C::PrdId).isEmpty() && Val(Fg->textMatrix(row, C::Qty)) <= 0) {
            ui::MsgBox(QStringLiteral("Quantity can not be zero."), ui::vbInformation, QStringLiteral("Validation message"));
            return false;
        }
        return true;
    };
    m_grid = new StkGrid(Fg, txtGrid, cmbPrd, CmbUnit, o, this);

    // Keys and checks.
    m_header = {cmdUp, cmdDown, TxtDocPrefix, TxtDocNo, CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, CmdCancel, CmdClose};
    ui::setCloseButton(this, CmdClose);
    docwin::WireNumberBoxes(
        this, m_header, [this](bool up) { step(up); }, [this] { ValidatePrefix(); }, [this] { return ValidateDocNo(); });
    // The bool is left as it came: a date outside the year is passed through FitFinYrDate, not
    // refused.
    connect(ui::events(DTPDate), &ui::ControlEvents::validate, this, [this](bool&) { ValidateDate(); });

    // Cancel and Close skip the validation of the box being left, so giving up an entry does not
    // first set off the number check and its question.
    ui::setCausesValidation(CmdCancel, false);
    ui::setCausesValidation(CmdClose, false);
    connect(cmdUp, &QPushButton::clicked, this, &FrmShortStk::CmdUpClick);
    connect(cmdDown, &QPushButton::clicked, this, &FrmShortStk::CmdDownClick);
    connect(CmdNew, &QPushButton::clicked, this, &FrmShortStk::CmdNewClick);
    connect(CmdEdit, &QPushButton::clicked, this, &FrmShortStk::CmdEditClick);
    connect(CmdDelete, &QPushButton::clicked, this, &FrmShortStk::CmdDeleteClick);
    connect(CmdSearch, &QPushButton::clicked, this, &FrmShortStk::CmdSearchClick);
    connect(CmdPrint, &QPushButton::clicked, this, &FrmShortStk::CmdPrintClick);
    connect(CmdSave, &QPushButton::clicked, this, &FrmShortStk::CmdSaveClick);
    connect(CmdsavePrint, &QPushButton::clicked, this, &FrmShortStk::CmdSavePrintClick);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmShortStk::CmdCancelClick);
    connect(CmdClose, &QPushButton::clicked, this, &FrmShortStk::CmdCloseClick);
}

void FrmShortStk::report(const std::exception& e)
{
    LibNotice(QStringLiteral("(Stock adjustment) "), e, ui::vbCritical, QStringLiteral("Information message"));
}

void FrmShortStk::FormLoad()
{
    m_grid->setup();
    // The product and unit lists and the kind's documents are read before
    // the window opens: a window that can not read them is not opened.
    const bool read = ReadWindowSettings(
        objectName(),
        [this] {
            cmbPrd->clear();
            CmbUnit->clear();
            docwin::FillProducts(cmbPrd);
            docwin::FillUnits(CmbUnit);
            // The result is dropped on purpose: the call is here so that an unreadable document
            // table fails the load. ClearForm reads the prefix again for display.
            stkadj::LatestPrefix(m_docId);
        },
        ListsUnreadableText());
    if (!read) {
        // A constructor has no return value, so the opener learns of the failure from this flag.
        // ClearForm is not run in that case.
        m_loadFailed = true;
        return;
    }
    ClearLockControls(this);
    ClearForm();
}

// ---- clearing -------------------------------------------------------------------

void FrmShortStk::ClearForm()
{
    // Returns to browsing with no document held. Where the boxes must be emptied too, clearAll
    // runs first, because the default dates and the proposed prefix are put in here and have to
    // outlast the clearing.
    docwin::EnableBrowsing(m_header);
    m_grid->grid()->hideEditors();
    lngSF1Id = 0;
    lngDocVer = 0;
    SetDTPDefDates(this);
    blnNewDoc = false;
    m_editable = false;
    try {
        TxtDocPrefix->setText(stkadj::LatestPrefix(m_docId));
    } catch (const std::exception& e) {
        report(e);
        TxtDocPrefix->clear();
    }
}

void FrmShortStk::clearAll()
{
    ClearControls(this);
    // Numbers the first line again after the clearing; column 0 holds the line numbers.
    Fg->setTextMatrix(1, 0, QStringLiteral("1"));
}

// ---- numbering --------------------------------------------------------------------

void FrmShortStk::ValidatePrefix()
{
    // Proposes the next number for the prefix now in the box. If the number can not be read the
    // box gets 0, so a number belonging to the previous prefix does not stay behind.
    closeSeries();
    try {
        TxtDocNo->setText(stkadj::NoText(stkadj::NextNo(m_docId, TxtDocPrefix->text())));
    } catch (const std::exception& e) {
        report(e);
        TxtDocNo->setText(QStringLiteral("0"));
    }
}

bool FrmShortStk::ValidateDocNo()
{
    // The order of the check lies in docwin::CheckDocNo; this window supplies the steps peculiar
    // to it, such as finding a number, showing a document or starting a new one.
    docwin::DocNoCheck c;
    c.question = QStringLiteral("Do you want to add new record?");
    c.clearWindow = [this] {
        clearAll();
        ClearForm();
    };
    c.find = [this](const QString& prefix, double no) { return stkadj::FindNo(m_docId, prefix, no); };
    c.show = [this](qint64 id) { return ShowDocById(id); };
    c.startNew = [this](const QString& prefix, qint64 number) { startNewDoc(prefix, number); };
    c.putBack = [this] { putBackNumber(); };
    c.report = [this](const std::exception& e) { report(e); };
    // Rounds down before the cast: 12.7 becomes 12, and -0.5 becomes -1 where a plain cast would
    // give 0.
    c.whole = [](double no) { return qint64(std::floor(no)); };
    c.stillAsShown = [this] { return stillAsShown(); };
    return docwin::CheckDocNo(m_header, c, blnNewDoc);
}

void FrmShortStk::startNewDoc(const QString& prefix, qint64 number)
{
    closeSeries();
    docwin::OpenForEntry(this, m_header, prefix, number, [this] {
        clearAll();
        ClearForm();
    });
    m_grid->grid()->hideEditors();
    DTPDate->setFocus();
    // Both flags are set after OpenForEntry, because the clearing function passed to it runs
    // ClearForm, which sets them to false.
    blnNewDoc = true;
    m_editable = true;
}

// Makes the number and prefix boxes agree with lngSF1Id again. If document 15 is shown and 20 has
// been typed over it, Edit, Delete, Search and Print still act on 15, and the box must say so.
void FrmShortStk::putBackNumber()
{
    // With no document on screen (or it is gone) the number goes and the
    // series stays: an emptied series would propose a series of its own.
    TxtDocNo->clear();
    if (lngSF1Id <= 0)
        return;
    try {
        if (const auto doc = stkadj::Read(lngSF1Id, m_docId)) {
            TxtDocNo->setText(stkadj::NoText(doc->docNo));
            TxtDocPrefix->setText(doc->prefix);
        }
    } catch (const std::exception& e) {
        report(e);
    }
}

void FrmShortStk::CmdNewClick()
{
    // Held at a save whose fate is not known yet: no action of the window
    // changes what it holds, however the action was reached.
    if (refusedWhileFateUnknown())
        return;
    // The next number is put in the box and then goes through the same check as a typed one; that
    // check can lead to startNewDoc.
    ValidatePrefix();
    ValidateDocNo();
}

// Runs when the date box is validated and again from ValidateDoc, so a save started without
// leaving the box still has its date fitted to the year.
void FrmShortStk::ValidateDate() { DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value())); }

// ---- showing -----------------------------------------------------------------------

bool FrmShortStk::ShowDocById(qint64 sf1Id)
{
    return docwin::ReadAndShow(this, [this, sf1Id] { return stkadj::Read(sf1Id, m_docId); },
                               [this](const stkadj::Saved& doc) { ShowDoc(doc); }, [this](const std::exception& e) { report(e); });
}

void FrmShortStk::ShowDoc(const stkadj::Saved& doc)
{
    lngSF1Id = doc.sf1Id;
    // The version as read goes back with a save or a delete, which is how a change made elsewhere
    // in the meantime is noticed.
    lngDocVer = doc.version;
    TxtDocPrefix->setText(doc.prefix);
    TxtDocNo->setText(stkadj::NoText(doc.docNo));
    // A document without a valid date leaves the picker at the date it had.
    if (doc.date.isValid())
        DTPDate->setValue(doc.date);
    ShowDocLines(doc);
    lngTemp = lngSF1Id;
    docwin::MarkShown(m_header);
    m_editable = false;
    CmdPrint->setEnabled(true);
    // The grid is enabled for looking through the lines; with m_editable false its canEdit still
    // answers no until CmdEditClick.
    Fg->setEnabled(true);
}

void FrmShortStk::ShowDocLines(const stkadj::Saved& doc)
{
    m_grid->grid()->hideEditors();
    // Keeps the heading row, then adds one row per line and a blank one at the end. Three lines
    // make five rows, and the checks and the save run from 1 to rows() - 2, that is rows 1 to 3.
    Fg->setRows(1);
    for (const stkadj::Line& l : doc.lines) {
        const int row = Fg->rows();
        Fg->setRows(row + 1);
        std::optional<C::Product> p;
        // A product that can not be read is reported but its line is still shown, with code and
        // name blank. The product and unit ids are written from the document itself, so a later
        // save does not lose the line.
        try {
            p = C::ReadProduct(l.prdId);
        } catch (const std::exception& e) {
            report(e);
        }
        QString unit;
        try {
            unit = Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {l.unitId}));
        } catch (const std::exception& e) {
            report(e);
        }
        Fg->setTextMatrix(row, C::Sr, QString::number(l.srNo));
        Fg->setTextMatrix(row, C::Code, p ? p->code : QString());
        Fg->setTextMatrix(row, C::Name, p ? p->name : QString());
        // The quantity and rate as saved, so an unchanged save keeps them.
        Fg->setTextMatrix(row, C::Qty, m_grid->qtyText(l.qty, p ? p->qtyDec : 2));
        Fg->setTextMatrix(row, C::Unit, unit);
        Fg->setTextMatrix(row, C::Rate, docwin::FigureText(l.rate, 2));
        // The amount is worked out from the stored figures, not from the texts in the cells: 2.5
        // at 40 comes to 100.
        Fg->setTextMatrix(row, C::Amount, FormatDec(l.qty * l.rate, 2));
        Fg->setTextMatrix(row, C::PrdId, QString::number(l.prdId));
        Fg->setTextMatrix(row, C::UnitId, QString::number(l.unitId));
    }
    const int last = Fg->rows();
    Fg->setRows(last + 1);
    Fg->setTextMatrix(last, 0, QString::number(last));
}

// ---- checks and save -----------------------------------------------------------------

bool FrmShortStk::ValidateDoc()
{
    ValidateDate();
    // Two rows are the heading and the blank last row, so a document with at least one line has
    // three or more.
    if (Fg->rows() > 2) {
        for (int r = 1; r <= Fg->rows() - 2; ++r)
            if (Val(Fg->textMatrix(r, C::Qty)) <= 0) {
                ui::MsgBox(QStringLiteral("Quantity can not be zero."), ui::vbInformation, QStringLiteral("Validation Message"));
                // Moves to the first line that fails, and the checking stops there.
                Fg->setRow(r);
                Fg->setFocus();
                return false;
            }
        return true;
    }
    ui::MsgBox(QStringLiteral("Please select at least one product."), ui::vbInformation, QStringLiteral("Validation message"));
    Fg->setFocus();
    return false;
}

void FrmShortStk::SaveStkAdjDoc()
{
    // Cleared before the first return, so a save that is refused, held or failed leaves it false
    // and CmdSavePrintClick does not print.
    blnSaved = false;
    if (saveRefusedWhileFateUnknown())
        return;
    if (txtGrid->isVisible())
        txtGrid->hide();
    if (!ValidateDoc())
        return;
    stkadj::Draft d;
    d.docId = m_docId;
    // Id 0 marks a new document. Save puts the id it stored under back into the draft, where it is
    // read after success.
    d.sf1Id = blnNewDoc ? 0 : lngSF1Id;
    d.version = lngDocVer;
    d.prefix = TxtDocPrefix->text();
    d.docNo = Val(TxtDocNo->text());
    d.date = DTPDate->value();
    for (int r = 1; r <= Fg->rows() - 2; ++r)
        d.lines.append({int(Val(Fg->textMatrix(r, C::Sr))), qint64(Val(Fg->textMatrix(r, C::PrdId))),
                        Val(Fg->textMatrix(r, C::Qty)), qint64(Val(Fg->textMatrix(r, C::UnitId))),
                        Val(Fg->textMatrix(r, C::Rate))});
    // Stops a save of a document that is merely on screen; the drafted lines are dropped.
    if (!blnNewDoc && (lngSF1Id <= 0 || !m_editable))
        return;  // neither a new document nor one opened with Edit
    try {
        QList<docs::PaperLine> paperLines;
        for (const stkadj::Line& l : d.lines)
            paperLines << docs::PaperLine{l.prdId, {l.qty}, {}, l.rate, {l.qty}};
        // Checked before anything is written; a document that does not fit the paper stays in the
        // window as typed.
        if (!docwin::DocumentFitsPaper(paperLines, Fg))
            return;
        const stkadj::SaveResult r = stkadj::Save(d);
        // The results Gone, Stale and Unanswered return here without the clearing below, so the
        // code after the try block runs for a stored document.
        if (r == stkadj::SaveResult::Gone) {
            ui::MsgBox(QStringLiteral("Can't save. Somebody else has deleted this record."), ui::vbExclamation, QString());
            return;
        }
        if (r == stkadj::SaveResult::Stale) {
            reportStaleSave(lngSF1Id);
            return;
        }
        if (r == stkadj::SaveResult::Unanswered) {
            // Sent, its answer never came: held until the server tells.
            awaitSaveFate(*d.unanswered, d.unansweredId, d.prefix, stkadj::NoText(d.docNo));
            return;
        }
    } catch (const db::DbError& e) {
        // The transaction has been rolled back; the window keeps what was typed.
        docwin::ReportSaveError(e, docwin::IdBeingWritten(d.sf1Id, QStringLiteral("SF1"), QStringLiteral("SF1Id")),
                                docwin::ProductionSaveTexts());
        return;
    }
    lngSF1Id = d.sf1Id;
    // ClearForm sets lngSF1Id back to 0 further down but does not touch lngTemp, which goes on
    // holding the id just saved. The number and prefix passed to savedAs come from the draft
    // because the boxes have been cleared by then.
    lngTemp = d.sf1Id;
    blnSaved = true;
    ui::MsgBox(QStringLiteral("Record Saved."), ui::vbInformation, QString());
    ClearLockControls(this);
    clearAll();
    ClearForm();
    // d.docNo is the number stored: the next free one when the number typed
    // was taken meanwhile.
    savedAs(d.prefix, stkadj::NoText(d.docNo));
    TxtDocPrefix->setFocus();
}

// ---- edit, delete, search, print ---------------------------------------------------

std::optional<qint64> FrmShortStk::currentVersion(qint64 id) const { return stkadj::CurrentVersion(id); }

void FrmShortStk::CmdEditClick()
{
    if (refusedWhileFateUnknown())
        return;
    if (!ChkEdtDelPass(G.intUserId))
        return;
    // A document changed or deleted elsewhere since it was shown is shown as
    // it stands now instead; its save checks the version again.
    if (!stillAsShown())
        return;
    closeSeries();
    EnableControls(this);
    // The header is locked after the whole window is enabled; the other way round it would be
    // opened again.
    docwin::LockForEntry(m_header);
    m_grid->grid()->hideEditors();
    DTPDate->setFocus();
    blnNewDoc = false;
    m_editable = true;
    putBackNumber();
}

void FrmShortStk::CmdDeleteClick()
{
    if (refusedWhileFateUnknown())
        return;
    if (!ChkEdtDelPass(G.intUserId))
        return;
    if (!stillAsShown())
        return;
    // Puts the document's own number back before the question, so the user confirms with the right
    // number in view.
    putBackNumber();
    const QString question = m_docId == 83 ? QStringLiteral("Are you sure to delete the stock entry?")
                                           : QStringLiteral("Are you sure to delete the bill?");
    if (ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion, QString()) != ui::vbYes)
        return;
    const qint64 id = lngSF1Id;
    stkadj::SaveResult r = stkadj::SaveResult::Saved;
    try {
        // The version is checked again under the write lock.
        r = stkadj::Delete(id, lngDocVer);
    } catch (const db::DbError& e) {
        ui::MsgBox(e.description(), ui::vbCritical, QStringLiteral("Delete Error"));
        return;
    }
    // Saved is the success answer of a delete as well. Otherwise the record was either gone
    // already or changed after it was shown, and nothing is cleared here.
    if (r != stkadj::SaveResult::Saved) {
        reportElsewhere(r == stkadj::SaveResult::Gone, id);
        return;
    }
    clearAfterErase();
}

void FrmShortStk::CmdSearchClick()
{
    if (refusedWhileFateUnknown())
        return;
    if (lngSF1Id > 0)
        putBackNumber();
    // An entry in progress is given up before the lookup opens, whether or not a document is then
    // picked.
    blnNewDoc = false;
    m_editable = false;
    // The kind is passed on through the global settings, cut to 16 bits, so a document id must not
    // exceed 32767.
    G.intRptDocId = qint16(m_docId);
    docwin::RunLookup<frmSearchStk>(this);
    std::optional<stkadj::Saved> doc;
    try {
        // Whatever id lngSF1Id holds after the lookup is read afresh. If the lookup left it alone,
        // the same document is shown again as it now stands.
        if (lngSF1Id > 0)
            doc = stkadj::Read(lngSF1Id, m_docId);
    } catch (const std::exception& e) {
        report(e);
    }
    // Covers three cases: no id, a document that no longer exists, and a read that failed and was
    // reported above.
    if (!doc) {
        TxtDocNo->clear();
        TxtDocPrefix->setFocus();
        return;
    }
    ShowDoc(*doc);
    closeSeries();
    CmdEdit->setEnabled(true);
    CmdDelete->setEnabled(true);
    CmdPrint->setEnabled(true);
}

void FrmShortStk::seriesEmpty(bool up)
{
    clearAll();
    if (!up)
        ClearForm();
}

void FrmShortStk::print() { C::PrintStock(this, m_docId); }

void FrmShortStk::CmdSavePrintClick()
{
    if (refusedWhileFateUnknown())
        return;
    // The save returns nothing, so blnSaved is what tells whether there is something to print.
    SaveStkAdjDoc();
    if (blnSaved)
        print();
}

void FrmShortStk::CmdPrintClick()
{
    if (refusedWhileFateUnknown())
        return;
    putBackNumber();
    print();
}

void FrmShortStk::CmdCancelClick()
{
    if (refusedWhileFateUnknown())
        return;
    // Drops the entry without asking. Nothing is written, so a stored document that was being
    // edited stays as it was.
    closeSeries();
    lngSF1Id = 0;
    clearAll();
    ClearLockControls(this);
    ClearForm();
    TxtDocPrefix->setFocus();
    blnNewDoc = false;
}


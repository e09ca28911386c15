#include "production/FrmShortStk.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QVChkRgt.h"
#include "masters/frmSearchDoc.h"
#include "production/FrmShortStkGrid.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>

#include <cmath>

using stkgrid::StkGrid;
namespace C = stkgrid;

namespace {
constexpr int kTw = 15;  // twips to a pixel
}

FrmShortStk::FrmShortStk(int docId, QWidget* parent) : QWidget(parent), m_docId(docId)
{
    setObjectName(docId == 83 ? QStringLiteral("FrmExcsStk") : QStringLiteral("FrmShortStk"));
    setWindowTitle(docId == 83 ? QStringLiteral("Excess Of Stock") : QStringLiteral("Shortage of Stock"));
    setAttribute(Qt::WA_DeleteOnClose);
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
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    resize(11160 / kTw, 5775 / kTw);
    move(400 / kTw, 550 / kTw);

    label(QStringLiteral("Doc"), "lblDoc", 8, 26, 30);
    cmdUp = button("cmdUp", QStringLiteral("p"));
    cmdDown = button("cmdDown", QStringLiteral("q"));
    if (QFontDatabase::families().contains(QStringLiteral("Wingdings 3"))) {
        QFont f(QStringLiteral("Wingdings 3"), 8);
        cmdUp->setFont(f);
        cmdDown->setFont(f);
    } else {
        cmdUp->setText(QString(QChar(0x25B2)));
        cmdDown->setText(QString(QChar(0x25BC)));
    }
    cmdUp->setGeometry(40, 8, 22, 16);
    cmdDown->setGeometry(40, 26, 22, 16);
    label(QStringLiteral("Prefix"), "lblPrefix", 70, 4, 80);
    TxtDocPrefix = new QLineEdit(this);
    TxtDocPrefix->setObjectName(QStringLiteral("TxtDocPrefix"));
    TxtDocPrefix->setGeometry(70, 22, 90, 22);
    TxtDocPrefix->setMaxLength(20);
    label(QStringLiteral("No"), "lblNo", 166, 4, 80);
    TxtDocNo = new QLineEdit(this);
    TxtDocNo->setObjectName(QStringLiteral("TxtDocNo"));
    TxtDocNo->setGeometry(166, 22, 90, 22);
    label(QStringLiteral("Date"), "lblDate", 262, 4, 80);
    DTPDate = new ui::DatePicker(this);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPDate->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
    DTPDate->setGeometry(262, 22, 110, 22);

    Fg = new ui::FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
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
    int bx = 8;
    for (QPushButton* b : {CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, CmdSave, CmdsavePrint, CmdCancel, CmdClose}) {
        const int w = b == CmdsavePrint ? 90 : 74;
        b->setGeometry(bx, height() - 38, w, 28);
        bx += w + 6;
    }

    const QList<QWidget*> order = {TxtDocPrefix, TxtDocNo, DTPDate, Fg, CmdNew, CmdEdit, CmdDelete, CmdSearch,
                                   CmdPrint, CmdSave, CmdsavePrint, CmdCancel, CmdClose, txtGrid, cmbPrd, CmbUnit,
                                   cmdUp, cmdDown};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // The grid.
    C::Options o;
    o.excess = m_docId == 83;
    o.rateKind = m_docId == 83 ? 1 : 2;
    o.formatRate = m_docId != 83;
    o.defaultQty = m_docId == 83 ? QStringLiteral("1") : QStringLiteral("1.00");
    o.rateDate = [this] { return DTPDate->value(); };
    o.canEdit = [this] { return m_editable; };
    o.validateRow = [this](int row) {
        if (!Fg->textMatrix(row, C::PrdId).isEmpty() && Val(Fg->textMatrix(row, C::Qty)) <= 0) {
            ui::MsgBox(QStringLiteral("Quantity can not be zero."), ui::vbInformation, QStringLiteral("Validation message"));
            return false;
        }
        return true;
    };
    m_grid = new StkGrid(Fg, txtGrid, cmbPrd, CmbUnit, o, this);

    // Keys and checks.
    ui::setDiscardApostrophe(TxtDocPrefix);
    for (QLineEdit* b : {TxtDocPrefix, TxtDocNo})
        connect(ui::events(b), &ui::ControlEvents::gotFocus, b, [b] { SelAllText(b); });
    connect(ui::events(TxtDocPrefix), &ui::ControlEvents::keyDown, this, [this](int& code, int) {
        if (code == ui::vbKeyPageUp) {
            code = 0;
            CmdUpClick();
        } else if (code == ui::vbKeyPageDown) {
            code = 0;
            CmdDownClick();
        }
    });
    connect(ui::events(TxtDocNo), &ui::ControlEvents::keyPress, this, [](int& key) {
        if (!(key >= '0' && key <= '9') && key != 8 && key != 13)
            key = 0;
    });
    connect(ui::events(TxtDocPrefix), &ui::ControlEvents::validate, this, [this](bool&) { ValidatePrefix(); });
    connect(ui::events(TxtDocNo), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidateDocNo(); });
    connect(ui::events(DTPDate), &ui::ControlEvents::validate, this, [this](bool&) { ValidateDate(); });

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
    // Escape anywhere in the window presses Close.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, CmdClose, &QPushButton::click);
}

void FrmShortStk::report(const std::exception& e)
{
    LibNotice(QStringLiteral("(Stock adjustment) "), e, ui::vbCritical, QStringLiteral("Information message"));
}

void FrmShortStk::FormLoad()
{
    m_grid->setup();
    FillCombos();
    ClearLockControls(this);
    ClearForm();
}

void FrmShortStk::FillCombos()
{
    try {
        const auto& mst = RequireConn(G.cnMst);
        for (auto rs = mst->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdName"),
                                  {G.intNewId});
             rs.next();)
            cmbPrd->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
        for (auto rs = mst->query(QStringLiteral("select UnitId, UnitSName from UnitMst order by UnitSName")); rs.next();)
            CmbUnit->addItem(rs.str(QStringLiteral("UnitSName")), rs.lng(QStringLiteral("UnitId")));
    } catch (const std::exception& e) {
        report(e);
    }
}

// ---- clearing -------------------------------------------------------------------

void FrmShortStk::ClearForm()
{
    for (QWidget* w : {static_cast<QWidget*>(cmdUp), static_cast<QWidget*>(cmdDown), static_cast<QWidget*>(TxtDocPrefix),
                       static_cast<QWidget*>(TxtDocNo), static_cast<QWidget*>(CmdNew), static_cast<QWidget*>(CmdClose),
                       static_cast<QWidget*>(CmdSearch), static_cast<QWidget*>(CmdCancel)})
        w->setEnabled(true);
    m_grid->grid()->hideEditors();
    lngSF1Id = 0;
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
    Fg->setTextMatrix(1, 0, QStringLiteral("1"));
}

// ---- numbering --------------------------------------------------------------------

void FrmShortStk::closeSeries()
{
    blnBrowseOpen = false;
    m_series.clear();
    m_seriesPos = -1;
}

void FrmShortStk::ValidatePrefix()
{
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
    if (TxtDocNo->text().isEmpty()) {
        TxtDocPrefix->clear();
        clearAll();
        ClearForm();
        return true;
    }
    const QString prefix = TxtDocPrefix->text();
    const double no = Val(TxtDocNo->text());
    qint64 found = 0;
    try {
        found = stkadj::FindNo(m_docId, prefix, no);
    } catch (const std::exception& e) {
        report(e);  // a failed look-up decides nothing
        return false;
    }
    if (found > 0) {
        if (ShowDocById(found)) {
            CmdEdit->setEnabled(true);
            CmdDelete->setEnabled(true);
            CmdSearch->setEnabled(true);
        }
        return true;
    }
    if (ui::MsgBox(QStringLiteral("Do you want to add new record?"), ui::vbYesNo | ui::vbQuestion, QStringLiteral("Question")) ==
        ui::vbYes) {
        startNewDoc(prefix, qint64(std::floor(no)));
        return true;
    }
    putBackNumber();
    blnNewDoc = false;
    return false;
}

void FrmShortStk::startNewDoc(const QString& prefix, qint64 number)
{
    closeSeries();
    EnableControls(this);
    clearAll();
    ClearForm();
    TxtDocPrefix->setText(prefix);
    TxtDocNo->setText(QString::number(number));
    for (QWidget* w : {static_cast<QWidget*>(cmdUp), static_cast<QWidget*>(cmdDown), static_cast<QWidget*>(TxtDocPrefix),
                       static_cast<QWidget*>(TxtDocNo), static_cast<QWidget*>(CmdNew), static_cast<QWidget*>(CmdEdit),
                       static_cast<QWidget*>(CmdDelete), static_cast<QWidget*>(CmdSearch), static_cast<QWidget*>(CmdPrint)})
        w->setEnabled(false);
    m_grid->grid()->hideEditors();
    DTPDate->setFocus();
    blnNewDoc = true;
    m_editable = true;
}

void FrmShortStk::putBackNumber()
{
    TxtDocNo->clear();
    TxtDocPrefix->clear();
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
    ValidatePrefix();
    ValidateDocNo();
}

void FrmShortStk::ValidateDate() { DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value())); }

// ---- showing -----------------------------------------------------------------------

bool FrmShortStk::ShowDocById(qint64 sf1Id)
{
    std::optional<stkadj::Saved> doc;
    try {
        doc = stkadj::Read(sf1Id, m_docId);
    } catch (const std::exception& e) {
        report(e);
        return false;
    }
    if (!doc)
        return false;
    ShowDoc(*doc);
    return true;
}

void FrmShortStk::ShowDoc(const stkadj::Saved& doc)
{
    lngSF1Id = doc.sf1Id;
    TxtDocPrefix->setText(doc.prefix);
    TxtDocNo->setText(stkadj::NoText(doc.docNo));
    if (doc.date.isValid())
        DTPDate->setValue(doc.date);
    ShowDocLines(doc);
    lngTemp = lngSF1Id;
    m_editable = false;
    CmdPrint->setEnabled(true);
    Fg->setEnabled(true);
}

void FrmShortStk::ShowDocLines(const stkadj::Saved& doc)
{
    m_grid->grid()->hideEditors();
    Fg->setRows(1);
    for (const stkadj::Line& l : doc.lines) {
        const int row = Fg->rows();
        Fg->setRows(row + 1);
        std::optional<C::Product> p;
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
        Fg->setTextMatrix(row, C::Qty, m_docId == 83 ? QLocale::c().toString(l.qty, 'g', 15) : FormatDec(l.qty, 2));
        Fg->setTextMatrix(row, C::Unit, unit);
        Fg->setTextMatrix(row, C::Rate, FormatDec(l.rate, 2));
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
    if (Fg->rows() > 2) {
        for (int r = 1; r <= Fg->rows() - 2; ++r)
            if (Val(Fg->textMatrix(r, C::Qty)) <= 0) {
                ui::MsgBox(QStringLiteral("Quantity can not be zero."), ui::vbInformation, QStringLiteral("Validation Message"));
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
    blnSaved = false;
    if (txtGrid->isVisible())
        txtGrid->hide();
    if (!ValidateDoc())
        return;
    stkadj::Draft d;
    d.docId = m_docId;
    d.sf1Id = blnNewDoc ? 0 : lngSF1Id;
    d.prefix = TxtDocPrefix->text();
    d.docNo = Val(TxtDocNo->text());
    d.date = DTPDate->value();
    for (int r = 1; r <= Fg->rows() - 2; ++r)
        d.lines.append({int(Val(Fg->textMatrix(r, C::Sr))), qint64(Val(Fg->textMatrix(r, C::PrdId))),
                        Val(Fg->textMatrix(r, C::Qty)), qint64(Val(Fg->textMatrix(r, C::UnitId))),
                        Val(Fg->textMatrix(r, C::Rate))});
    if (!blnNewDoc && lngSF1Id <= 0)
        return;  // neither a new document nor one opened with Edit
    try {
        if (stkadj::Save(d) == stkadj::SaveResult::Gone) {
            ui::MsgBox(QStringLiteral("Can't save. Somebody else has deleted this record."), ui::vbExclamation, QString());
            return;
        }
    } catch (const db::DbError& e) {
        // The transaction has been rolled back; the window keeps what was typed.
        if (e.isBusy())
            ui::MsgBox(QStringLiteral("Someone else on network is working on same bill. Please save this bill after some "
                                      "time. Id:") +
                           QString::number(d.sf1Id),
                       ui::vbInformation, QStringLiteral("Help message - Save bill after some time"));
        else
            ui::MsgBox(e.description() + QStringLiteral("\nPlease save the bill again."), ui::vbCritical,
                       QStringLiteral("Save Error"));
        return;
    }
    lngSF1Id = d.sf1Id;
    lngTemp = d.sf1Id;
    blnSaved = true;
    ui::MsgBox(QStringLiteral("Record Saved."), ui::vbInformation, QString());
    ClearLockControls(this);
    clearAll();
    ClearForm();
    TxtDocPrefix->setFocus();
}

// ---- edit, delete, search, print ---------------------------------------------------

void FrmShortStk::CmdEditClick()
{
    if (!ChkEdtDelPass(G.intUserId))
        return;
    closeSeries();
    EnableControls(this);
    for (QWidget* w : {static_cast<QWidget*>(cmdUp), static_cast<QWidget*>(cmdDown), static_cast<QWidget*>(CmdNew),
                       static_cast<QWidget*>(CmdEdit), static_cast<QWidget*>(CmdDelete), static_cast<QWidget*>(CmdSearch),
                       static_cast<QWidget*>(CmdPrint), static_cast<QWidget*>(TxtDocPrefix), static_cast<QWidget*>(TxtDocNo)})
        w->setEnabled(false);
    m_grid->grid()->hideEditors();
    DTPDate->setFocus();
    blnNewDoc = false;
    m_editable = true;
    putBackNumber();
}

void FrmShortStk::CmdDeleteClick()
{
    if (!ChkEdtDelPass(G.intUserId))
        return;
    putBackNumber();
    const QString question = m_docId == 83 ? QStringLiteral("Are you sure to delete the stock entry?")
                                           : QStringLiteral("Are you sure to delete the bill?");
    if (ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion, QString()) != ui::vbYes)
        return;
    try {
        stkadj::Delete(lngSF1Id);
    } catch (const db::DbError& e) {
        ui::MsgBox(e.description(), ui::vbCritical, QStringLiteral("Delete Error"));
        return;
    }
    clearAll();
    ClearLockControls(this);
    ClearForm();
    TxtDocPrefix->setFocus();
    if (blnBrowseOpen) {
        try {
            m_series = stkadj::ReadSeries(m_docId, m_seriesPrefix, !m_seriesPrefix.isEmpty());
        } catch (const std::exception& e) {
            report(e);
            m_series.clear();
        }
        if (m_series.isEmpty())
            closeSeries();
        else
            m_seriesPos = qBound(0, m_seriesPos, int(m_series.size()) - 1);
    }
}

void FrmShortStk::CmdSearchClick()
{
    if (lngSF1Id > 0)
        putBackNumber();
    blnNewDoc = false;
    m_editable = false;
    G.intRptDocId = qint16(m_docId);
    {
        frmSearchStk dlg(this);
        dlg.exec();
    }
    std::optional<stkadj::Saved> doc;
    try {
        if (lngSF1Id > 0)
            doc = stkadj::Read(lngSF1Id, m_docId);
    } catch (const std::exception& e) {
        report(e);
    }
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

void FrmShortStk::step(bool up)
{
    if (!blnBrowseOpen) {
        m_seriesPrefix = TxtDocPrefix->text();
        try {
            m_series = stkadj::ReadSeries(m_docId, m_seriesPrefix, !m_seriesPrefix.isEmpty());
        } catch (const std::exception& e) {
            report(e);
            return;
        }
        if (m_series.isEmpty()) {
            ui::MsgBox(QStringLiteral("No records"), ui::vbInformation, QStringLiteral("Search Record"));
            clearAll();
            if (!up)
                ClearForm();
            return;
        }
        blnBrowseOpen = true;
        m_seriesPos = 0;
        if (!TxtDocNo->text().isEmpty()) {
            const double no = Val(TxtDocNo->text());
            for (int i = 0; i < m_series.size(); ++i)
                if (m_series.at(i).docNo == no) {
                    const int next = up ? i + 1 : i - 1;
                    m_seriesPos = next >= 0 && next < m_series.size() ? next : 0;
                    break;
                }
        }
    } else if (up) {
        if (++m_seriesPos >= m_series.size()) {
            ui::MsgBox(QStringLiteral("Last record of the series"), ui::vbInformation, QString());
            m_seriesPos = int(m_series.size()) - 1;
        }
    } else if (--m_seriesPos < 0) {
        ui::MsgBox(QStringLiteral("First record of the series"), ui::vbInformation, QString());
        m_seriesPos = 0;
    }
    if (ShowDocById(m_series.at(m_seriesPos).sf1Id)) {
        CmdEdit->setEnabled(true);
        CmdDelete->setEnabled(true);
        CmdPrint->setEnabled(true);
    }
}

void FrmShortStk::print() { C::PrintStock(this, m_docId); }

void FrmShortStk::CmdSavePrintClick()
{
    SaveStkAdjDoc();
    if (blnSaved)
        print();
}

void FrmShortStk::CmdPrintClick()
{
    putBackNumber();
    print();
}

void FrmShortStk::CmdCancelClick()
{
    closeSeries();
    lngSF1Id = 0;
    clearAll();
    ClearLockControls(this);
    ClearForm();
    TxtDocPrefix->setFocus();
    blnNewDoc = false;
}

void FrmShortStk::CmdCloseClick()
{
    if (ui::MsgBox(QStringLiteral("Are you sure to Quit?"), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QString()) ==
        ui::vbYes)
        close();
}

void FrmShortStk::closeEvent(QCloseEvent* e)
{
    closeSeries();
    QWidget::closeEvent(e);
}

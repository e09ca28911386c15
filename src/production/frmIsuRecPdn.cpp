#include "production/frmIsuRecPdn.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "documents/ItemGrid.h"
#include "engine/DocHelpers.h"
#include "engine/Rates.h"
#include "engine/Stock.h"
#include "masters/frmActMst.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

namespace pdn {

namespace {

constexpr int kTw = 15;  // twips to a pixel

const QString kValidation = QStringLiteral("Validation message");
const QString kValidationM = QStringLiteral("Validation Message");

QString plain(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// ---- construction ---------------------------------------------------------

frmIsuRecPdn::frmIsuRecPdn(int docId, QWidget* parent) : QWidget(parent)
{
    m_docId = docId > 0 ? docId : G.intPdnDocId;
    if (m_docId != kReceipt)
        m_docId = kIssue;
    setObjectName(QStringLiteral("frmIsuRecPdn"));
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    loadSettings();
    setWindowTitle(m_docId == kIssue ? QStringLiteral("Issue To Production") : QStringLiteral("Receive From Production"));
    setupGrid();
    fillCombos();
    ClearLockControls(this);
    ClearForm();
    TxtDocPrefix->setMaxLength(20);
}

frmIsuRecPdn::~frmIsuRecPdn() = default;

void frmIsuRecPdn::build()
{
    ui::installKeyPreview(this);
    auto label = [this](const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto box = [this](const char* name) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto combo = [this](const char* name) {
        auto* c = new ui::ComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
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
    label(QStringLiteral("Doc"), "lblDoc");
    label(QStringLiteral("Prefix"), "lblPrefix");
    TxtDocPrefix = box("TxtDocPrefix");
    label(QStringLiteral("No"), "lblNo");
    txtDocNo = box("txtDocNo");
    label(QStringLiteral("Date"), "lblDate");
    DTPDate = new ui::DatePicker(this);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    DTPDate->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
    label(QStringLiteral("Party"), "lblParty");
    TxtParty = box("TxtParty");
    CboParty = combo("CboParty");
    Fg = new ui::FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
    fgExtra = new ui::FlexGrid(this);
    fgExtra->setObjectName(QStringLiteral("fgExtra"));
    label(QStringLiteral("Narration"), "lblRmk");
    txtRmk = new QPlainTextEdit(this);
    txtRmk->setObjectName(QStringLiteral("txtRmk"));
    txtRmk->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtRmk->setTabChangesFocus(true);
    label(QStringLiteral("Net"), "lblNet");
    LblNet = label(QString(), "LblNet");
    LblNet->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblNet->setFrameShape(QFrame::Panel);
    LblNet->setFrameShadow(QFrame::Sunken);
    ui::setTag(LblNet, QStringLiteral("val"));
    txtGrid = box("txtGrid");
    CboPrd = combo("CboPrd");
    CboUnit = combo("CboUnit");
    TxtExtra = box("TxtExtra");
    ui::prepareCellEditor(TxtExtra);

    CmdNew = button("CmdNew", QStringLiteral("&New"));
    CmdEdit = button("CmdEdit", QStringLiteral("&Edit"));
    CmdDelete = button("CmdDelete", QStringLiteral("&Delete"));
    CmdSearch = button("CmdSearch", QStringLiteral("Sea&rch"));
    CmdPrint = button("CmdPrint", QStringLiteral("&Print"));
    CmdSave = button("CmdSave", QStringLiteral("&Save"));
    CmdsavePrint = button("CmdsavePrint", QStringLiteral("S&ave&&Print"));
    cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"));
    cmdClose = button("cmdClose", QStringLiteral("C&lose"));
    layoutControls();

    const QList<QWidget*> order = {cmdUp, cmdDown, TxtDocPrefix, txtDocNo, DTPDate, TxtParty, CboParty, Fg, fgExtra,
                                   txtRmk, CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, CmdSave, CmdsavePrint,
                                   cmdCancel, cmdClose};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // Keys of the header boxes.
    ui::setDiscardApostrophe(TxtDocPrefix);
    ui::setDiscardApostrophe(CboParty);
    for (QWidget* b : {static_cast<QWidget*>(TxtDocPrefix), static_cast<QWidget*>(txtDocNo),
                       static_cast<QWidget*>(TxtParty)})
        connect(ui::events(b), &ui::ControlEvents::gotFocus, b, [b] { SelAllText(b); });
    connect(ui::events(txtRmk), &ui::ControlEvents::gotFocus, txtRmk, [this] { txtRmk->selectAll(); });
    connect(ui::events(txtDocNo), &ui::ControlEvents::keyPress, this, [](int& key) {
        if (!(key >= '0' && key <= '9') && key != 8 && key != 13)
            key = 0;
    });
    connect(ui::events(TxtDocPrefix), &ui::ControlEvents::keyDown, this, [this](int& code, int) {
        if (code == ui::vbKeyPageUp) {
            code = 0;
            CmdUpClick();
        } else if (code == ui::vbKeyPageDown) {
            code = 0;
            CmdDownClick();
        }
    });
    connect(ui::events(TxtDocPrefix), &ui::ControlEvents::validate, this, [this](bool&) { ValidatePrefix(); });
    connect(ui::events(txtDocNo), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidateDocNo(); });
    connect(ui::events(TxtParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyCode(); });
    connect(ui::events(CboParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyName(); });
    connect(ui::events(DTPDate), &ui::ControlEvents::validate, this,
            [this](bool&) { DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value())); });

    // The extra-field grid and its value editor.
    connect(fgExtra, &ui::FlexGrid::keyPress, this, [this](int& key) {
        if (key == 13) {
            ui::postKey(Qt::Key_Right);
            if (fgExtra->col() == 2)
                ui::postKey(Qt::Key_Home);
            return;
        }
        if (fgExtra->col() != 2 || fgExtra->row() < 1 || !(blnNewDoc || blnEditMode))
            return;
        if (key == '\'')
            key = 0;
        const QString valid = fgExtra->textMatrix(fgExtra->row(), 4).trimmed();
        ShowExtraEditor(key, valid == QLatin1String("2") || valid == QLatin1String("3") || valid == QLatin1String("4"));
    });
    connect(ui::events(TxtExtra), &ui::ControlEvents::keyPress, this, [this](int& key) {
        if (key == '\'') {
            key = 0;
            return;
        }
        if (key != 13)
            return;
        key = 0;
        if (CommitExtraCell()) {
            fgExtra->setText(TxtExtra->text());
            TxtExtra->clear();
            TxtExtra->hide();
            fgExtra->setFocus();
        } else {
            TxtExtra->setFocus();
        }
    });
    connect(ui::events(TxtExtra), &ui::ControlEvents::lostFocus, this, [this] {
        TxtExtra->hide();
        if (fgExtra->isEnabled())
            fgExtra->setFocus();
    });

    // A typed value left in the grid's editor by a click elsewhere is kept
    // for the save; any later move in the grid forgets it.
    connect(ui::events(txtGrid), &ui::ControlEvents::lostFocus, this, [this] {
        if (txtGrid->isVisible() && !txtGrid->text().isEmpty())
            m_pending = {Fg->row(), Fg->col(), txtGrid->text()};
    });
    connect(Fg, &ui::FlexGrid::enterCell, this, [this] { m_pending = {}; });
    connect(Fg, &ui::FlexGrid::keyPress, this, [this](int&) { m_pending = {}; });

    ui::setCausesValidation(cmdCancel, false);
    ui::setCausesValidation(cmdClose, false);
    connect(CmdNew, &QPushButton::clicked, this, &frmIsuRecPdn::CmdNewClick);
    connect(CmdEdit, &QPushButton::clicked, this, &frmIsuRecPdn::CmdEditClick);
    connect(CmdDelete, &QPushButton::clicked, this, &frmIsuRecPdn::CmdDeleteClick);
    connect(CmdSearch, &QPushButton::clicked, this, &frmIsuRecPdn::CmdSearchClick);
    connect(CmdPrint, &QPushButton::clicked, this, &frmIsuRecPdn::CmdPrintClick);
    connect(CmdSave, &QPushButton::clicked, this, &frmIsuRecPdn::CmdSaveClick);
    connect(CmdsavePrint, &QPushButton::clicked, this, &frmIsuRecPdn::CmdSavePrintClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmIsuRecPdn::CmdCancelClick);
    connect(cmdClose, &QPushButton::clicked, this, &frmIsuRecPdn::CmdCloseClick);
    connect(cmdUp, &QPushButton::clicked, this, &frmIsuRecPdn::CmdUpClick);
    connect(cmdDown, &QPushButton::clicked, this, &frmIsuRecPdn::CmdDownClick);
    // Esc anywhere presses Close.
    connect(ui::installKeyPreview(this), &ui::KeyPreview::keyDown, this, [this](QWidget*, int& code, int) {
        if (code == ui::vbKeyEscape) {
            code = 0;
            CmdCloseClick();
        }
    });
}

void frmIsuRecPdn::layoutControls()
{
    resize(11910 / kTw, 6870 / kTw);
    auto at = [this](const char* name, int x, int y, int w, int h = 22) {
        if (auto* c = findChild<QWidget*>(QLatin1String(name)))
            c->setGeometry(x, y, w, h);
    };
    at("cmdUp", 6, 6, 22, 12);
    at("cmdDown", 6, 18, 22, 12);
    at("lblDoc", 34, 8, 26);
    at("lblPrefix", 62, 8, 40);
    at("TxtDocPrefix", 104, 6, 90);
    at("lblNo", 200, 8, 20);
    at("txtDocNo", 222, 6, 70);
    at("lblDate", 304, 8, 32);
    at("DTPDate", 338, 6, 104);
    at("lblParty", 34, 38, 40);
    at("TxtParty", 104, 36, 90);
    at("CboParty", 200, 36, 330);
    const int w = 11910 / kTw, h = 6870 / kTw;
    Fg->setGeometry(6, 66, w - 12, 236);
    fgExtra->setGeometry(6, 308, 390, 104);
    at("lblRmk", 404, 308, 80, 18);
    at("txtRmk", 404, 326, w - 410, 54);
    at("lblNet", 404, 388, 40);
    at("LblNet", w - 150, 388, 144);
    const char* buttons[] = {"CmdNew", "CmdEdit", "CmdDelete", "CmdSearch", "CmdPrint",
                             "CmdSave", "CmdsavePrint", "cmdCancel", "cmdClose"};
    int bx = 6;
    for (const char* b : buttons) {
        const int bw = QLatin1String(b) == QLatin1String("CmdsavePrint") ? 90 : 80;
        at(b, bx, h - 34, bw, 26);
        bx += bw + 6;
    }
}

void frmIsuRecPdn::loadSettings()
{
    try {
        const QString set1 = Str(GetFldVal(RequireConn(G.cnSet),
                                           QStringLiteral("select Set1 from DocSet where NewId = ? and MdlId = 19 and DocId = ? "
                                                          "and ERPDocType = '1'"),
                                           {G.intNewId, m_docId}));
        intRateShowMode = set1.left(1).toInt();
        if (intRateShowMode < 1)
            ui::MsgBox(QStringLiteral("You had not defined Rate And Amount Show or Hide.Please go the menu 'Utilities\\Entry "
                                      "Form Settings' and select "),
                       ui::vbInformation, QStringLiteral("Informative message"));
        const QString res1 = Str(GetFldVal(RequireConn(G.cnSys), QStringLiteral("select NewRes1 from NewMst where NewId = ?"),
                                           {G.intNewId}));
        intStkCtrl = res1.mid(7, 1).toInt();
        intMonthIssueCtrl = res1.mid(18, 1).toInt();
        strSysSet1 = Str(GetFldVal(RequireConn(G.cnSet), QStringLiteral("select Set1 from SysSet where NewId = ? "
                                                                        "order by SysSetId limit 1"),
                                   {G.intNewId}))
                         .left(1);
        blnDocValid = IsDocValid(G.intNewId, QStringLiteral("1"), 128);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void frmIsuRecPdn::setupGrid()
{
    Fg->clearGrid();
    Fg->setRows(2);
    Fg->setFormatString(QStringLiteral("Sr.|Prod.Code   |Product Name          |>Bal Stk  |>Qty Produced|Units  |"
                                       ">Qty Rej  |>Qty Ok   |>Rate      |>Amount     |Remark              |   |   "));
    Fg->setCols(kPdnCols);
    Fg->setTextMatrix(1, cSr, QStringLiteral("1"));
    for (int c : {int(cPrdId), int(cUnitId), int(cSavedOk)})
        Fg->setColWidth(c, 0);
    if (intRateShowMode == 2) {
        Fg->setColWidth(cRate, 0);
        Fg->setColWidth(cAmt, 0);
    }
    if (m_docId == kIssue) {
        Fg->setColWidth(cRej, 0);
        Fg->setColWidth(cOk, 0);
        Fg->setTextMatrix(0, cQty, QStringLiteral("Qty Issued"));
    } else {
        Fg->setColWidth(cRej, 1500);
        Fg->setColWidth(cOk, 1500);
    }
    Fg->setRowHeightMin(CboPrd->sizeHint().height());
    fgExtra->clearGrid();
    fgExtra->setRows(1);
    fgExtra->setFormatString(QStringLiteral("Sr.|Field Name           |Field Value              |Field Id|Valid|"));
    fgExtra->setCols(5);
    fgExtra->setColWidth(3, 0);
    fgExtra->setColWidth(4, 0);

    using docs::CellKind;
    using docs::ItemColumn;
    using docs::Step;
    using docs::Store;
    auto rule = [this](bool (frmIsuRecPdn::*fn)(int, const QString&)) {
        return [this, fn](int row, const QString& text) { return (this->*fn)(row, text); };
    };
    QList<ItemColumn> cols;
    cols << ItemColumn{cCode, CellKind::Text, nullptr, Store::AsTyped, 0, rule(&frmIsuRecPdn::FindPrdByCode)};
    cols << ItemColumn{cName, CellKind::List, CboPrd, Store::AsTyped, 0, rule(&frmIsuRecPdn::ProductByName)};
    cols << ItemColumn{cQty, CellKind::Number, nullptr, Store::Plain, 0, rule(&frmIsuRecPdn::SetQtyCell)};
    cols << ItemColumn{cUnit, CellKind::List, CboUnit, Store::AsTyped, 0, rule(&frmIsuRecPdn::UnitByName)};
    cols << ItemColumn{cRej, CellKind::Number, nullptr, Store::Decimals, 0, rule(&frmIsuRecPdn::SetRejQtyCell)};
    cols << ItemColumn{cOk, CellKind::Number, nullptr, Store::Decimals, 0, rule(&frmIsuRecPdn::SetAccQtyCell)};
    cols << ItemColumn{cRate, CellKind::Number, nullptr, Store::Decimals, 0, rule(&frmIsuRecPdn::SetRateCell)};
    cols << ItemColumn{cAmt, CellKind::Number, nullptr, Store::Decimals, 0, rule(&frmIsuRecPdn::SetAmtCell)};
    ItemColumn remark{cRemark, CellKind::Text, nullptr, Store::AsTyped, 0, {}};
    remark.onEnter = {Step::Home};
    remark.afterCommit = {Step::FirstCol};
    cols << remark;
    docs::ItemGridRules rules;
    rules.canEdit = [this] { return blnNewDoc || blnEditMode; };
    rules.afterDelete = [this] { CalcNetAmt(); };
    m_grid = std::make_unique<docs::ItemGrid>(Fg, txtGrid, cols, int(cPrdId), rules);
    m_grid->setGates({{cBal, kPdnCols - 1, cPrdId, false, QStringLiteral("Please select the product first.")},
                      {cUnit, kPdnCols - 1, cQty, true, QStringLiteral("Quantity can not be zero.")}});
}

void frmIsuRecPdn::fillCombos()
{
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select a.ActId, a.ActName from ActMst a join ActGrpMst g on g.ActGrpId = a.ActGrpId where "
                           "a.NewId = ? and g.ActGrpType in ('ASST', 'LIAB', 'EMPLY', 'PRTY') order by a.ActName"),
            {G.intNewId});
        while (rs.next())
            CboParty->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
        rs = G.cnMst->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdName"), {G.intNewId});
        while (rs.next())
            CboPrd->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
        rs = G.cnMst->query(QStringLiteral("select UnitId, UnitSName from UnitMst order by UnitSName"));
        while (rs.next())
            CboUnit->addItem(rs.str(QStringLiteral("UnitSName")), rs.lng(QStringLiteral("UnitId")));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// ---- clearing ------------------------------------------------------------------

void frmIsuRecPdn::ClearForm()
{
    for (QWidget* wdg : {static_cast<QWidget*>(txtDocNo), static_cast<QWidget*>(TxtDocPrefix),
                         static_cast<QWidget*>(cmdUp), static_cast<QWidget*>(cmdDown), static_cast<QWidget*>(CmdNew),
                         static_cast<QWidget*>(cmdClose), static_cast<QWidget*>(CmdSearch),
                         static_cast<QWidget*>(cmdCancel)})
        wdg->setEnabled(true);
    if (m_grid)
        m_grid->hideEditors();
    TxtExtra->hide();
    dblNetAmt = 0;
    lngTrnId = 0;
    ids = PdnIds();
    blnNewDoc = false;
    blnEditMode = false;
    m_pending = {};
    fillExtraRows(0);
    try {
        TxtDocPrefix->setText(notes::LatestPrefix(m_docId));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void frmIsuRecPdn::clearAll()
{
    ClearControls(this);
    if (m_grid)
        m_grid->clearLines();
}

void frmIsuRecPdn::fillExtraRows(qint64 spId)
{
    fgExtra->setRows(1);
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select SPFldId, SpFldName, SpFldValid from SpFldMst where SpFldNewId = ? and SpFldDocId = ? and "
                           "SpFldDocType = '1' order by SPFldId"),
            {G.intNewId, m_docId});
        int n = 0;
        while (rs.next()) {
            const qint64 fld = rs.lng(QStringLiteral("SPFldId"));
            const QString value = spId > 0 ? Str(GetFldVal(G.cnYear,
                                                           QStringLiteral("select SpFldVal from SpFldDet where SPId = ? and "
                                                                          "SPFldId = ? and SpFldDocType = '1'"),
                                                           {spId, fld}))
                                           : QString();
            fgExtra->addItem(QStringList{QString::number(++n), rs.str(QStringLiteral("SpFldName")), value,
                                         QString::number(fld), rs.str(QStringLiteral("SpFldValid"))}
                                 .join(QLatin1Char('\t')));
        }
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// ---- numbering --------------------------------------------------------------

void frmIsuRecPdn::ValidatePrefix()
{
    try {
        txtDocNo->setText(notes::DocNoText(notes::NextNoteNo({m_docId}, TxtDocPrefix->text())));
    } catch (const std::exception& e) {
        reportError(e);
    }
    closeSeries();
}

bool frmIsuRecPdn::ValidateDocNo()
{
    if (txtDocNo->text().isEmpty()) {
        TxtDocPrefix->clear();
        clearAll();
        ClearForm();
        return true;
    }
    qint64 found = 0;
    try {
        found = notes::FindNoteNo({m_docId}, TxtDocPrefix->text(), Val(txtDocNo->text()), true);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    if (found) {
        if (ShowDocById(found)) {
            CmdEdit->setEnabled(true);
            CmdDelete->setEnabled(true);
            CmdSearch->setEnabled(true);
        }
        return true;
    }
    if (ui::MsgBox(QStringLiteral("Do you want to add new Document?"), ui::vbYesNo | ui::vbQuestion,
                   QStringLiteral("Question")) == ui::vbYes) {
        startNewDoc(TxtDocPrefix->text(), qint64(Val(txtDocNo->text())));
        return true;
    }
    putBackNumber();
    blnNewDoc = false;
    return false;
}

void frmIsuRecPdn::startNewDoc(const QString& prefix, qint64 number)
{
    closeSeries();
    EnableControls(this);
    clearAll();
    ClearForm();
    TxtDocPrefix->setText(prefix);
    txtDocNo->setText(QString::number(number));
    for (QWidget* wdg : {static_cast<QWidget*>(cmdUp), static_cast<QWidget*>(cmdDown),
                         static_cast<QWidget*>(TxtDocPrefix), static_cast<QWidget*>(txtDocNo),
                         static_cast<QWidget*>(CmdNew), static_cast<QWidget*>(CmdEdit), static_cast<QWidget*>(CmdDelete),
                         static_cast<QWidget*>(CmdSearch), static_cast<QWidget*>(CmdPrint)})
        wdg->setEnabled(false);
    DTPDate->setFocus();
    blnNewDoc = true;
}

void frmIsuRecPdn::putBackNumber()
{
    if (lngTrnId > 0) {
        txtDocNo->setText(notes::DocNoText(GetFldVal(G.cnYear, QStringLiteral("select DocNo from SP where SPId = ?"), {lngTrnId})));
        TxtDocPrefix->setText(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from SP where SPId = ?"), {lngTrnId})));
    } else {
        txtDocNo->clear();
        TxtDocPrefix->clear();
    }
}

void frmIsuRecPdn::CmdNewClick()
{
    ValidatePrefix();
    ValidateDocNo();
}

// ---- showing --------------------------------------------------------------------

bool frmIsuRecPdn::ShowDocById(qint64 spId)
{
    std::optional<notes::SavedNote> note;
    try {
        note = notes::ReadNote(spId, m_docId);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    if (!note)
        return false;
    ShowDoc(*note);
    return true;
}

void frmIsuRecPdn::ShowDoc(const notes::SavedNote& note)
{
    using notes::Fld;
    const QVariantMap& sp = note.sp;
    dblNetAmt = 0;
    LblNet->clear();
    lngTrnId = Fld(sp, QStringLiteral("SPId")).toLongLong();
    try {
        ids = ReadPdnIds(lngTrnId, m_docId);
    } catch (const std::exception& e) {
        reportError(e);
        ids = PdnIds();
        ids.spId = lngTrnId;
    }
    TxtDocPrefix->setText(Str(Fld(sp, QStringLiteral("DocPref"))));
    txtDocNo->setText(notes::DocNoText(Fld(sp, QStringLiteral("DocNo"))));
    DTPDate->setValue(QDate::fromString(Str(Fld(sp, QStringLiteral("DocDate"))).left(10), Qt::ISODate));
    const qint64 party = qint64(Val(Fld(sp, QStringLiteral("Act1Id"))));
    ui::setTag(TxtParty, party > 0 ? QString::number(party) : QString());
    TxtParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {party})));
    SetCboSel(CboParty, party, QString());
    if (party <= 0)
        CboParty->setListIndex(-1);
    txtRmk->setPlainText(Str(Fld(sp, QStringLiteral("DocRmk"))));

    // ShowDocLines
    Fg->setRows(1);
    for (const QVariantMap& l : note.lines) {
        const qint64 prd = qint64(Val(Fld(l, QStringLiteral("PrdId"))));
        const qint64 unit = qint64(Val(Fld(l, QStringLiteral("UnitId"))));
        const double qty = Val(Fld(l, QStringLiteral("Qty"))), rate = Val(Fld(l, QStringLiteral("Rate")));
        QStringList cells(kPdnCols);
        cells[cSr] = notes::DocNoText(Fld(l, QStringLiteral("SrNo")));
        cells[cCode] = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {prd}));
        cells[cName] = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prd}));
        cells[cQty] = plain(qty);
        cells[cUnit] = Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unit}));
        cells[cRej] = plain(Val(Fld(l, QStringLiteral("Qty2"))));
        cells[cOk] = plain(Val(Fld(l, QStringLiteral("Qty3"))));
        cells[cRate] = FormatDec(rate, 0);
        cells[cAmt] = FormatDec(qty * rate, 0);
        cells[cRemark] = Str(Fld(l, QStringLiteral("PrdExt3")));
        cells[cPrdId] = QString::number(prd);
        cells[cUnitId] = QString::number(unit);
        cells[cSavedOk] = cells[cOk];
        Fg->addItem(cells.join(QLatin1Char('\t')));
        dblNetAmt += Val(FormatDec(qty * rate, 0));
    }
    Fg->addItem(QString::number(Fg->rows()));
    LblNet->setText(FormatDec(dblNetAmt, 0));
    fillExtraRows(lngTrnId);
    lngTemp = lngTrnId;
    Fg->setEnabled(true);
    CmdPrint->setEnabled(true);
    CmdNew->setEnabled(false);
}

// ---- series and search -------------------------------------------------------------

void frmIsuRecPdn::closeSeries()
{
    blnBrowseOpen = false;
    m_series.clear();
    m_seriesPos = -1;
}

void frmIsuRecPdn::step(bool up)
{
    if (!blnBrowseOpen) {
        m_seriesPrefix = TxtDocPrefix->text();
        try {
            m_series = notes::ReadSeries(m_docId, m_seriesPrefix, !m_seriesPrefix.isEmpty());
        } catch (const std::exception& e) {
            reportError(e);
            return;
        }
        if (m_series.isEmpty()) {
            ui::MsgBox(QStringLiteral("No records"), ui::vbInformation, QStringLiteral("Search DC"));
            clearAll();
            ClearForm();
            return;
        }
        blnBrowseOpen = true;
        m_seriesPos = 0;
        if (!txtDocNo->text().isEmpty()) {
            const double no = Val(txtDocNo->text());
            for (int i = 0; i < m_series.size(); ++i)
                if (m_series.at(i).docNo == no) {
                    const int next = up ? i + 1 : i - 1;
                    m_seriesPos = next >= 0 && next < m_series.size() ? next : 0;
                    break;
                }
        }
    } else if (up) {
        if (++m_seriesPos >= m_series.size()) {
            ui::MsgBox(QStringLiteral("Last DC of the series"), ui::vbInformation, QString());
            m_seriesPos = int(m_series.size()) - 1;
        }
    } else if (--m_seriesPos < 0) {
        ui::MsgBox(QStringLiteral("First DC of the series"), ui::vbInformation, QString());
        m_seriesPos = 0;
    }
    if (ShowDocById(m_series.at(m_seriesPos).spId)) {
        CmdEdit->setEnabled(true);
        CmdDelete->setEnabled(true);
        CmdPrint->setEnabled(true);
    }
}

void frmIsuRecPdn::CmdSearchClick()
{
    if (lngTrnId > 0)
        putBackNumber();
    blnNewDoc = false;
    G.intRptDocId = qint16(m_docId);
    G.lngSrchId = 0;
    if (QWidget* wdg = CreateRegisteredWindow(QStringLiteral("frmSearchDoc"))) {
        if (auto* dlg = qobject_cast<QDialog*>(wdg)) {
            dlg->setAttribute(Qt::WA_DeleteOnClose, false);
            dlg->exec();
        }
        delete wdg;
    }
    if (G.lngSrchId > 0)
        lngTrnId = G.lngSrchId;
    if (lngTrnId > 0 && ShowDocById(lngTrnId)) {
        CmdEdit->setEnabled(true);
        CmdDelete->setEnabled(true);
        CmdPrint->setEnabled(true);
        closeSeries();
    } else {
        txtDocNo->clear();
        TxtDocPrefix->setFocus();
    }
}

// ---- party --------------------------------------------------------------------

bool frmIsuRecPdn::ValidatePartyCode()
{
    const QString code = TxtParty->text();
    if (code.isEmpty())
        return true;
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select ActId from ActMst where NewId = ? and "
                                                          "upper(trim(ActUsrCode1)) = upper(trim(?)) order by ActId limit 1"),
                                           {G.intNewId, code})));
    if (id == 0) {
        ui::MsgBox(QStringLiteral("There is no party with this code."), ui::vbOKOnly, QString());
        return false;
    }
    ui::setTag(TxtParty, QString::number(id));
    SetCboSel(CboParty, id, QString());
    if (CboParty->listIndex() < 0)
        CboParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {id})));
    return true;
}

bool frmIsuRecPdn::ValidatePartyName()
{
    const QString name = CboParty->text();
    if (name.isEmpty()) {
        TxtParty->clear();
        ui::setTag(TxtParty, QString());
        return true;
    }
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select ActId from ActMst where NewId = ? and "
                                                          "upper(trim(ActName)) = upper(trim(?)) order by ActId limit 1"),
                                           {G.intNewId, name})));
    if (id > 0) {
        if (CboParty->findId(id) < 0)
            CboParty->addItem(name.toUpper(), id);
        TxtParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {id})));
        ui::setTag(TxtParty, QString::number(id));
        return true;
    }
    if (ui::MsgBox(QStringLiteral("There is no party with this name.\n Do you want to add new one?"),
                   ui::vbYesNo | ui::vbQuestion, QString()) == ui::vbYes) {
        if (MayAddParty())
            AddPartyViaMaster(name.toUpper(), 4);
        else
            ui::MsgBox(QStringLiteral("You have no right to add an account."), ui::vbInformation, kValidation);
    }
    return false;
}

// ---- cell rules ------------------------------------------------------------------

void frmIsuRecPdn::fillProduct(int row, qint64 prdId, bool byName)
{
    lngRowPrdId = prdId;
    Fg->setTextMatrix(row, cPrdId, QString::number(prdId));
    const qint64 unit = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdUnit1Id from PrdMst where PrdId = ?"), {prdId})));
    Fg->setTextMatrix(row, cUnitId, QString::number(unit));
    Fg->setTextMatrix(row, cUnit, Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unit})));
    if (byName) {
        Fg->setTextMatrix(row, cCode, Str(GetFldVal(G.cnMst, QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {prdId})));
        Fg->setTextMatrix(row, cQty, QStringLiteral("1"));
        const double bal = GetOpClStk(DTPDate->value(), DTPDate->value(), prdId, G.cnYear, QStringLiteral("Cl"), G.intNewId,
                                      G.intOldId);
        Fg->setTextMatrix(row, cBal, StockKnown(bal) ? FormatDec(bal, 0) : QString());
    } else {
        Fg->setTextMatrix(row, cName, Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prdId})));
    }
    if (m_docId == kReceipt)
        setReceiptRate(row, prdId);
    if (byName) {
        Fg->setTextMatrix(row, cAmt, FormatDec(1 * Val(Fg->textMatrix(row, cRate)), 0));
        CalcNetAmt();
    }
    m_grid->ensureEntryRow();
}

void frmIsuRecPdn::setReceiptRate(int row, qint64 prdId)
{
    try {
        const bool hasOrder = RecExists(G.cnYear,
                                        QStringLiteral("select 1 from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
                                                       "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrdDet.PrdId = ? and "
                                                       "SPOrd.DocId in (2, 5)"),
                                        {G.intNewId, G.intOldId, prdId});
        Fg->setTextMatrix(row, cRate,
                          hasOrder ? plain(GetLatestPOLandedRate(G.intNewId, G.intOldId, prdId, G.cnYear)) : FormatDec(0, 0));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

bool frmIsuRecPdn::FindPrdByCode(int row, const QString& text)
{
    m_grid->setEnterKey(false);
    if (text.isEmpty()) {
        Fg->setTextMatrix(row, cCode, QString());
        Fg->setTextMatrix(row, cName, QString());
        if (row != Fg->rows() - 1)
            m_grid->deleteRow(row);
        return true;
    }
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select PrdId from PrdMst where NewId = ? and "
                                                          "upper(trim(PrdCode)) = upper(trim(?)) order by PrdId limit 1"),
                                           {G.intNewId, text})));
    if (id < 1) {
        ui::MsgBox(QStringLiteral("There is no product with this code!"), ui::vbInformation, kValidation);
        return false;
    }
    fillProduct(row, id, false);
    return true;
}

bool frmIsuRecPdn::ProductByName(int row, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        for (int c : {int(cPrdId), int(cName), int(cCode)})
            Fg->setTextMatrix(row, c, QString());
        if (row != Fg->rows() - 1)
            m_grid->deleteRow(row);
        return true;
    }
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select PrdId from PrdMst where NewId = ? and "
                                                          "upper(trim(PrdName)) = upper(trim(?)) order by PrdId limit 1"),
                                           {G.intNewId, text})));
    if (id < 1) {
        ui::MsgBox(QStringLiteral("The following product not found in master.\n") + text, ui::vbInformation,
                   QStringLiteral("Informative message"));
        return false;
    }
    fillProduct(row, id, true);
    return true;
}

bool frmIsuRecPdn::UnitByName(int row, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        Fg->setTextMatrix(row, cUnit, QString());
        Fg->setTextMatrix(row, cUnitId, QString());
        return true;
    }
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select UnitId from UnitMst where upper(trim(UnitSName)) = "
                                                          "upper(trim(?)) order by UnitId limit 1"),
                                           {text})));
    if (id < 1) {
        ui::MsgBox(QStringLiteral("The following Unit not found in master.\n") + text, ui::vbInformation,
                   QStringLiteral("Informative message"));
        return false;
    }
    Fg->setTextMatrix(row, cUnitId, QString::number(id));
    return true;
}

bool frmIsuRecPdn::SetQtyCell(int row, const QString& text)
{
    const double q = Val(text);
    const qint64 prd = qint64(Val(Fg->textMatrix(row, cPrdId)));
    if (m_docId != kReceipt && !text.isEmpty()) {
        // The balance of the row's own product at the document date, with
        // this document's own saved quantities given back when it is edited.
        double bal = GetOpClStk(DTPDate->value(), DTPDate->value(), prd, G.cnYear, QStringLiteral("Cl"), G.intNewId,
                                G.intOldId);
        if (!StockKnown(bal))
            return false;  // the engine has reported why
        if (lngTrnId > 0)
            bal += Val(GetFldVal(G.cnYear,
                                 QStringLiteral("select sum(SPDet.Qty) from SP join SPDet on SPDet.SPId = SP.SPId where "
                                                "SP.SPId = ? and SPDet.PrdId = ? and SP.DocDate <= ?"),
                                 {lngTrnId, prd, DTPDate->value()}));
        bal = Val(FormatDec(bal, 0));
        if (q > bal) {
            const QString msg = QStringLiteral("The quantity you are issueing is more than balance Quantity ") + FormatDec(bal, 0);
            if (intStkCtrl == 1) {
                ui::MsgBox(msg, ui::vbInformation, kValidation);
                return false;
            }
            if (intStkCtrl == 2 && ui::MsgBox(msg + QStringLiteral("\rDo you want to issue?"), ui::vbYesNo | ui::vbQuestion,
                                              QStringLiteral("Confirmation question")) != ui::vbYes)
                return false;
        }
    }
    if (q <= 0)
        return false;
    if (m_docId != kReceipt && (intMonthIssueCtrl == 1 || intMonthIssueCtrl == 3)) {
        const double minLevel = Val(GetFldVal(G.cnMst, QStringLiteral("select PrdMinLevel from PrdMst where PrdId = ?"), {prd}));
        const double issued = Val(GetFldVal(
            G.cnYear,
            QStringLiteral("select sum(SPDet.Qty) from SP join SPDet on SPDet.SPId = SP.SPId where SP.DocId = 179 and "
                           "SPDet.PrdId = ? and substr(SP.DocDate, 6, 2) = ? and SP.NewId = ? and SP.OldId = ? and SP.SPId <> ?"),
            {prd, DTPDate->value().toString(QStringLiteral("MM")), G.intNewId, G.intOldId, lngTrnId}));
        if (minLevel < issued + q) {
            if (intMonthIssueCtrl == 1 &&
                ui::MsgBox(QStringLiteral("The quantity you are issueing is more than the minimum qty. Do you want to proceed?"),
                           ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question")) != ui::vbYes)
                return false;
            if (intMonthIssueCtrl == 3) {
                ui::MsgBox(QStringLiteral("The quantity you are issueing is more than the minimum qty."), ui::vbInformation,
                           QStringLiteral("Quantity control message"));
                return false;
            }
        }
    }
    if (Val(Fg->textMatrix(row, cRej)) <= 0)
        Fg->setTextMatrix(row, cRej, QStringLiteral("0"));
    Fg->setTextMatrix(row, cOk, plain(q - Val(Fg->textMatrix(row, cRej))));
    Fg->setTextMatrix(row, cAmt, FormatDec(q * Val(Fg->textMatrix(row, cRate)), 0));
    CalcNetAmt();
    return true;
}

bool frmIsuRecPdn::SetRejQtyCell(int row, const QString& text)
{
    const double v = Val(text), produced = Val(Fg->textMatrix(row, cQty));
    if (v < 0)
        return false;
    if (v > produced) {
        ui::MsgBox(QStringLiteral("The quantity rejected is more than quantity produced!"), ui::vbInformation, kValidation);
        return false;
    }
    Fg->setTextMatrix(row, cOk, FormatDec(produced - v, 0));
    return true;
}

bool frmIsuRecPdn::SetAccQtyCell(int row, const QString& text)
{
    const double v = Val(text), produced = Val(Fg->textMatrix(row, cQty));
    if (v < 0)
        return false;
    if (v > produced) {
        ui::MsgBox(QStringLiteral("The OK quantity is more than quantity produced!"), ui::vbInformation, kValidation);
        return false;
    }
    Fg->setTextMatrix(row, cRej, FormatDec(produced - v, 0));
    return true;
}

bool frmIsuRecPdn::SetRateCell(int row, const QString& text)
{
    const double v = Val(text);
    if (v <= 0)
        return false;
    Fg->setTextMatrix(row, cAmt, FormatDec(v * Val(Fg->textMatrix(row, cQty)), 0));
    Fg->setTextMatrix(row, cRate, FormatDec(v, 0));
    CalcNetAmt();
    return true;
}

bool frmIsuRecPdn::SetAmtCell(int row, const QString& text)
{
    const double v = Val(text), q = Val(Fg->textMatrix(row, cQty));
    if (v <= 0 || q <= 0)
        return false;
    Fg->setTextMatrix(row, cRate, FormatDec(v / q, 0));
    Fg->setTextMatrix(row, cAmt, FormatDec(v, 0));
    CalcNetAmt();
    return true;
}

void frmIsuRecPdn::CalcNetAmt()
{
    double sum = 0;
    for (int r = 1; r < Fg->rows(); ++r)
        sum += Val(Fg->textMatrix(r, cAmt));
    dblNetAmt = sum;
    LblNet->setText(FormatDec(sum, 0));
}

void frmIsuRecPdn::ShowExtraEditor(int key, bool numeric)
{
    ui::openTextEditor(TxtExtra, fgExtra, key, numeric);
}

bool frmIsuRecPdn::CommitExtraCell()
{
    const QString valid = fgExtra->textMatrix(fgExtra->row(), 4).trimmed();
    const QString text = TxtExtra->text();
    QString refusal;
    if (valid == QLatin1String("1") && text.trimmed().isEmpty())
        refusal = QStringLiteral("Blank Value is not allowded.");
    else if (valid == QLatin1String("2") && Val(text) < 0)
        refusal = QStringLiteral("Value less than zero is not allowded.");
    else if (valid == QLatin1String("3") && Val(text) <= 0)
        refusal = QStringLiteral("Value less than or equal to zero or blank is not allowded.");
    if (refusal.isEmpty())
        return true;
    ui::MsgBox(refusal, ui::vbInformation, QStringLiteral("Validaiton Message"));
    return false;
}

// ---- check and save ----------------------------------------------------------------

bool frmIsuRecPdn::commitPendingEditor()
{
    Pending p = m_pending;
    if (txtGrid->isVisible() && !txtGrid->text().isEmpty())
        p = {Fg->row(), Fg->col(), txtGrid->text()};
    m_pending = {};
    if (p.row < 1 || p.text.isEmpty() || p.row >= Fg->rows())
        return true;
    const docs::ItemColumn* c = m_grid->column(p.col);
    if (!c)
        return true;
    Fg->setRow(p.row);
    Fg->setCol(p.col);
    if (c->commit && !c->commit(p.row, p.text)) {
        // The value stays in the editor for the operator to correct.
        ui::openTextEditor(txtGrid, Fg, ' ', c->kind == docs::CellKind::Number);
        txtGrid->setText(p.text);
        return false;
    }
    Fg->setTextMatrix(p.row, p.col, m_grid->stored(*c, p.row, p.text));
    txtGrid->clear();
    txtGrid->hide();
    return true;
}

bool frmIsuRecPdn::ValidateDoc()
{
    DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value()));
    if (txtDocNo->text().isEmpty()) {
        ui::MsgBox(QStringLiteral("Please enter the document number."), ui::vbInformation, kValidation);
        txtDocNo->setFocus();
        return false;
    }
    if (Fg->rows() <= 2) {
        ui::MsgBox(QStringLiteral("Please select at least one product."), ui::vbInformation, kValidation);
        Fg->setFocus();
        return false;
    }
    for (int r = 1; r <= Fg->rows() - 2; ++r) {
        QString msg;
        if (blnDocValid && Val(Fg->textMatrix(r, cUnitId)) == 0)
            msg = QStringLiteral("Select Unit of product.");
        else if ((m_docId == kReceipt && Val(Fg->textMatrix(r, cOk)) <= 0) ||
                 (m_docId == kIssue && Val(Fg->textMatrix(r, cQty)) <= 0))
            msg = QStringLiteral("Quantity Ok can not be zero.");
        if (!msg.isEmpty()) {
            ui::MsgBox(msg, ui::vbInformation, kValidationM);
            Fg->setFocus();
            Fg->setRow(r);
            return false;
        }
    }
    for (int r = 1; r < fgExtra->rows(); ++r) {
        const QString valid = fgExtra->textMatrix(r, 4).trimmed(), value = fgExtra->textMatrix(r, 2);
        QString msg;
        if (valid == QLatin1String("1") && value.trimmed().isEmpty())
            msg = QStringLiteral("Blank Value is not allowded.");
        else if (valid == QLatin1String("2") && Val(value) < 0)
            msg = QStringLiteral("Value can not be zero.");
        else if (valid == QLatin1String("3") && Val(value) <= 0)
            msg = QStringLiteral("Value can not be Less than or equal to zero or blank.");
        if (!msg.isEmpty()) {
            ui::MsgBox(msg, ui::vbInformation, kValidationM);
            fgExtra->setRow(r);
            fgExtra->setCol(2);
            fgExtra->setFocus();
            return false;
        }
    }
    return true;
}

PdnDoc frmIsuRecPdn::draft() const
{
    PdnDoc d;
    d.docId = m_docId;
    d.spId = blnNewDoc ? 0 : lngTrnId;
    d.prefix = TxtDocPrefix->text();
    d.docNo = Val(txtDocNo->text());
    d.date = DTPDate->value();
    d.partyId = qint64(Val(ui::Tag(TxtParty)));
    d.narration = txtRmk->toPlainText();
    for (int r = 1; r <= Fg->rows() - 2; ++r) {
        PdnLine l;
        l.srNo = int(Val(Fg->textMatrix(r, cSr)));
        l.prdId = qint64(Val(Fg->textMatrix(r, cPrdId)));
        l.unitId = qint64(Val(Fg->textMatrix(r, cUnitId)));
        l.qty = Val(Fg->textMatrix(r, cQty));
        l.qtyRej = Val(Fg->textMatrix(r, cRej));
        l.qtyOk = m_docId == kReceipt ? Val(Fg->textMatrix(r, cOk)) : l.qty;
        l.rate = Val(Fg->textMatrix(r, cRate));
        l.remark = Fg->textMatrix(r, cRemark);
        d.lines.append(l);
    }
    for (int r = 1; r < fgExtra->rows(); ++r)
        d.fields.append({qint64(Val(fgExtra->textMatrix(r, 3))), fgExtra->textMatrix(r, 2)});
    d.autoIssue = m_docId == kReceipt && strSysSet1 == QLatin1String("2");
    return d;
}

bool frmIsuRecPdn::Save()
{
    blnSaved = false;
    if (!(blnNewDoc || blnEditMode))
        return false;
    if (!commitPendingEditor())
        return false;
    m_grid->hideEditors();
    if (!ValidateDoc())
        return false;
    const PdnDoc d = draft();
    SaveResult res;
    QList<RateMove> before, after;
    try {
        before = SavedRateMoves(d.spId);
        res = SavePdnDoc(d);
    } catch (const db::DbError& e) {
        // The transaction has been rolled back; the window keeps its contents.
        if (e.kind() == db::ErrorKind::Busy)
            ui::MsgBox(QStringLiteral("Someone else on network is working on same bill. Please save this bill after some "
                                      "time. Id:") + QString::number(d.spId),
                       ui::vbInformation, QStringLiteral("Help message - Save bill after some time"));
        else
            ui::MsgBox(e.description() + QStringLiteral("\nPlease save the bill again."), ui::vbCritical,
                       QStringLiteral("Save Error"));
        return false;
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()) + QStringLiteral("\nPlease save the bill again."), ui::vbCritical,
                   QStringLiteral("Save Error"));
        return false;
    }
    if (res.outcome == SaveResult::Outcome::Refused) {
        ui::MsgBox(res.refusal, ui::vbInformation, kValidationM);
        return false;
    }
    if (res.outcome == SaveResult::Outcome::Deleted) {
        ui::MsgBox(QStringLiteral("Can't save. Somebody else has deleted this record."), ui::vbExclamation | ui::vbOKOnly,
                   QString());
        return false;
    }
    txtDocNo->setText(notes::DocNoText(res.docNo));
    for (const PdnLine& l : d.lines)
        after.append({d.date, l.prdId, l.qtyOk});
    UpdatePdnRates(m_docId, before, after);
    lngTrnId = res.spId;
    lngTemp = lngTrnId;
    blnSaved = true;
    G.lngPrnTrnId = lngTrnId;
    ClearLockControls(this);
    clearAll();
    ClearForm();
    TxtDocPrefix->setFocus();
    return true;
}

void frmIsuRecPdn::CmdSaveClick() { Save(); }

void frmIsuRecPdn::CmdSavePrintClick()
{
    if (!Save())
        return;
    G.intRptDocId = qint16(m_docId);
    if (QWidget* wdg = CreateRegisteredWindow(QStringLiteral("RptWIPBill"))) {
        if (auto* dlg = qobject_cast<QDialog*>(wdg)) {
            dlg->setAttribute(Qt::WA_DeleteOnClose, false);
            dlg->exec();
        }
        delete wdg;
    }
}

void frmIsuRecPdn::CmdPrintClick()
{
    putBackNumber();
    G.intRptDocId = qint16(m_docId);
    G.lngPrnTrnId = lngTrnId;
    if (QWidget* wdg = CreateRegisteredWindow(QStringLiteral("RptWIPBill"))) {
        if (auto* dlg = qobject_cast<QDialog*>(wdg)) {
            dlg->setAttribute(Qt::WA_DeleteOnClose, false);
            dlg->exec();
        }
        delete wdg;
    }
}

// ---- edit, delete, cancel, close ---------------------------------------------------

void frmIsuRecPdn::CmdEditClick()
{
    if (lngTrnId <= 0)
        return;
    if (m_docId == kReceipt && ids.systemId > 0) {
        ui::MsgBox(QStringLiteral("This is automatic generated entry, hence can not be edited or deleted manually."),
                   ui::vbInformation, QStringLiteral("Help message"));
        return;
    }
    if (!ChkEdtDelPass(qint16(G.intUserId)))
        return;
    closeSeries();
    EnableControls(this);
    for (QWidget* wdg : {static_cast<QWidget*>(cmdUp), static_cast<QWidget*>(cmdDown), static_cast<QWidget*>(CmdNew),
                         static_cast<QWidget*>(CmdEdit), static_cast<QWidget*>(CmdDelete),
                         static_cast<QWidget*>(CmdSearch), static_cast<QWidget*>(CmdPrint),
                         static_cast<QWidget*>(TxtDocPrefix), static_cast<QWidget*>(txtDocNo)})
        wdg->setEnabled(false);
    m_grid->hideEditors();
    DTPDate->setFocus();
    blnNewDoc = false;
    blnEditMode = true;
    putBackNumber();
}

void frmIsuRecPdn::CmdDeleteClick()
{
    if (lngTrnId <= 0)
        return;
    if (!ChkEdtDelPass(qint16(G.intUserId)))
        return;
    putBackNumber();
    if (DeleteForbiddenByLink(lngTrnId, m_docId)) {
        ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Deleted."), ui::vbCritical, kValidationM);
        return;
    }
    if (ui::MsgBox(QStringLiteral("Are you sure to delete this Document?"), ui::vbYesNo | ui::vbQuestion, QString()) !=
        ui::vbYes)
        return;
    QList<RateMove> before;
    try {
        before = SavedRateMoves(lngTrnId);
        DeletePdnDoc(ReadPdnIds(lngTrnId, m_docId));
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("Save Error"));
        return;
    }
    UpdatePdnRates(m_docId, before, {});
    clearAll();
    ClearLockControls(this);
    ClearForm();
    TxtDocPrefix->setFocus();
    if (blnBrowseOpen) {
        try {
            m_series = notes::ReadSeries(m_docId, m_seriesPrefix, !m_seriesPrefix.isEmpty());
        } catch (const std::exception&) {
            m_series.clear();
        }
        if (m_series.isEmpty())
            closeSeries();
        else
            m_seriesPos = qBound(0, m_seriesPos, int(m_series.size()) - 1);
    }
}

void frmIsuRecPdn::CmdCancelClick()
{
    lngTrnId = 0;
    clearAll();
    ClearLockControls(this);
    ClearForm();
    closeSeries();
    TxtDocPrefix->setFocus();
    blnNewDoc = false;
}

void frmIsuRecPdn::CmdCloseClick()
{
    if (ui::MsgBox(QStringLiteral("Are you sure to Quit?"), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QString()) !=
        ui::vbYes)
        return;
    close();
}

void frmIsuRecPdn::closeEvent(QCloseEvent* e)
{
    closeSeries();
    QWidget::closeEvent(e);
}

void frmIsuRecPdn::reportError(const std::exception& e)
{
    LibNotice(QStringLiteral("(Production window) "), e, ui::vbCritical, QStringLiteral("Information message"));
}

void RegisterProductionWindows()
{
    RegisterWindow(QStringLiteral("frmIsuRecPdn"), [](const QVariantMap&) { return new frmIsuRecPdn(G.intPdnDocId); });
}

}  // namespace pdn

/*
 * Runs one entry window for four kinds of production document: issue and receipt, each entered
 * directly or by a bill of materials. The constructor fixes the kind and the column map C, and
 * later code branches on them. Typed cells pass commit rules that look up products, check limits
 * and keep amounts in step. Save gathers the window into a PdnDoc through draft() and sends it to
 * the store, asking and repeating where a control wants a Yes. Stored documents come back through
 * ShowDocById and ShowDoc. blnNewDoc and blnEditMode tell whether an entry is open, lngTrnId and
 * lngDocVer which document and version is shown.
 */
#include "production/frmIsuRecPdn.h"

#include "core/Context.h"
#include "core/DocPrint.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/PaperFigures.h"
#include "core/QVChkRgt.h"
#include "core/QtyDecimals.h"
#include "platform/db/FigureSum.h"
#include "core/SettingsGate.h"
#include "core/WindowRegistry.h"
#include "documents/DocWindowBase.h"
#include "core/ItemGrid.h"
#include "engine/DocHelpers.h"
#include "engine/Rates.h"
#include "engine/Stock.h"
#include "masters/frmActMst.h"
#include "masters/frmSearchDoc.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowWays.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"
#include "production/ShownVersion.h"
#include "records/NoteStore.h"

#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <optional>

namespace pdn {

namespace {

constexpr int kTw = 15;  // twips to a pixel

const QString kValidation = QStringLiteral("Validation message");
const QString kValidationM = QStringLiteral("Validation Message");

// Up to 15 significant digits without padding, for tags and cells that are read back with Val;
// 0.125 stays 0.125.
QString plain(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// ---- construction ---------------------------------------------------------

frmIsuRecPdn::frmIsuRecPdn(int docId, QWidget* parent) : frmIsuRecPdn(docId, false, parent) {}

// The series reader handed to the base class looks at m_docId only when it is called, so it can be
// passed on before the body below has set the kind.
frmIsuRecPdn::frmIsuRecPdn(int docId, bool byBill, QWidget* parent)
    : ShownDocWindow(
          parent, [this](const QString& prefix, bool byPrefix) { return notes::ReadSeries(m_docId, prefix, byPrefix); },
          {QStringLiteral("Search DC"), QStringLiteral("Last DC of the series"), QStringLiteral("First DC of the series"),
           true}),
      m_bom(byBill)
{
    // The kind is taken once; the window keeps it whatever is opened later.
    m_docId = docId > 0 ? docId : G.intPdnDocId;
    // Whatever the argument or the global held, the kind ends as one of the two that fit m_bom:
    // anything that is not the receipt of the pair becomes the issue.
    if (m_bom)
        m_docId = m_docId == kBomReceipt ? kBomReceipt : kBomIssue;
    else
        m_docId = m_docId == kReceipt ? kReceipt : kIssue;
    C = m_bom ? PdnCols{bSr, bCode, bName, -1, bQty, bUnit, -1, -1, bRate, bAmt, bRemark, bPrdId, bUnitId, -1, bPerBill, kBomCols}
              : PdnCols{cSr, cCode, cName, cBal, cQty, cUnit, cRej, cOk, cRate, cAmt, cRemark, cPrdId, cUnitId, cSavedOk, -1,
                        kPdnCols};
    // The object name is also what init() passes on when it reads the window's settings, so it has
    // to be set before init() runs.
    setObjectName(m_bom ? QStringLiteral("frmIsuPdnBOM") : QStringLiteral("frmIsuRecPdn"));
    init();
}

// The order of the steps counts. The controls exist before anything is read, the settings come
// before setupGrid because the rate mode decides which columns are hidden, and the grid rules
// exist before ClearForm puts the window into its idle state.
void frmIsuRecPdn::init()
{
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    // The settings decide what the window checks: a window that can not read
    // them is not opened.
    if (!ReadWindowSettings(objectName(), [this] { LoadSettings(); })) {
        // The registration code asks loadFailed() and deletes the window. The grid has no columns
        // or controller yet at this point.
        m_loadFailed = true;
        return;
    }
    // An undefined mode brings this hint and nothing more: the window still opens, and rate and
    // amount are visible because mode 2 alone hides them.
    if (!m_bom && intRateShowMode < 1)
        ui::MsgBox(QStringLiteral("You had not defined Rate And Amount Show or Hide.Please go the menu 'Utilities\\Entry "
                                  "Form Settings' and select "),
                   ui::vbInformation, QStringLiteral("Informative message"));
    static const QHash<int, QString> captions = {{kIssue, QStringLiteral("Issue To Production")},
                                                 {kReceipt, QStringLiteral("Receive From Production")},
                                                 {kBomIssue, QStringLiteral("Issue To Production with BOM ")},
                                                 {kBomReceipt, QStringLiteral("Receive From Production with BOM ")}};
    setWindowTitle(captions.value(m_docId));
    setupGrid();
    fillCombos();
    ClearLockControls(this);
    ClearForm();
    TxtDocPrefix->setMaxLength(20);
}

frmIsuPdnBOM::frmIsuPdnBOM(int docId, QWidget* parent) : frmIsuRecPdn(docId, true, parent) {}

frmIsuRecPdn::~frmIsuRecPdn() = default;

void frmIsuRecPdn::build()
{
    ui::installKeyPreview(this);
    auto label = [this](const QString& text, const char* name) { return docwin::MakeLabel(this, text, name); };
    auto box = [this](const char* name) { return docwin::MakeBox(this, name); };
    auto combo = [this](const char* name) { return docwin::MakeCombo(this, name); };
    auto button = [this](const char* name, const QString& caption) { return docwin::MakeButton(this, name, caption); };
    docwin::MakeSeriesButtons(this, cmdUp, cmdDown, false);
    label(QStringLiteral("Doc"), "lblDoc");
    label(QStringLiteral("Prefix"), "lblPrefix");
    TxtDocPrefix = box("TxtDocPrefix");
    label(QStringLiteral("No"), "lblNo");
    txtDocNo = box("txtDocNo");
    label(QStringLiteral("Date"), "lblDate");
    DTPDate = docwin::MakeDate(this, "DTPDate");
    label(QStringLiteral("Party"), "lblParty");
    TxtParty = box("TxtParty");
    CboParty = combo("CboParty");
    if (m_bom)
        buildBomHeader();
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

    // The tab order follows the screen and not the order of creation. The boxes of the bill are
    // slotted in between party and grid only in the window that has them.
    QList<QWidget*> order = {cmdUp, cmdDown, TxtDocPrefix, txtDocNo, DTPDate, TxtParty, CboParty};
    if (m_bom)
        order << QList<QWidget*>{TxtBomNo, CmdBOM, TxtProduct, txtBatchNo, txtBatchSize, txtQtyPrd, txtQtyRej, txtRate, TxtQty};
    order << QList<QWidget*>{Fg, fgExtra, txtRmk, CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, CmdSave, CmdsavePrint,
                             cmdCancel, cmdClose};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // Keys of the header boxes.
    m_header = {cmdUp, cmdDown, TxtDocPrefix, txtDocNo, CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, cmdCancel, cmdClose};
    ui::setCloseButton(this, cmdClose);
    docwin::WireNumberBoxes(
        this, m_header, [this](bool up) { step(up); }, [this] { ValidatePrefix(); }, [this] { return ValidateDocNo(); });
    ui::setDiscardApostrophe(CboParty);
    connect(ui::events(TxtParty), &ui::ControlEvents::gotFocus, TxtParty, [this] { SelAllText(TxtParty); });
    connect(ui::events(txtRmk), &ui::ControlEvents::gotFocus, txtRmk, [this] { txtRmk->selectAll(); });
    docwin::WireNarration(txtRmk);
    docwin::NoSpacePress({CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, CmdSave, CmdsavePrint, cmdCancel, cmdClose});
    // The validate event carries a cancel flag, and true keeps the focus in the box. The checks
    // answer true for acceptable, so their answer is turned round.
    connect(ui::events(TxtParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyCode(); });
    connect(ui::events(CboParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyName(); });
    // The date never holds the operator back: it is passed through FitFinYrDate with the two
    // limits kept in G. ValidateDoc does the same once more before a save.
    connect(ui::events(DTPDate), &ui::ControlEvents::validate, this,
            [this](bool&) { DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value())); });

    // The extra-field grid and its value editor.
    docwin::WireExtraFields(
        this, fgExtra, TxtExtra,
        [this](int& key) {
            // Extra fields take typing only while an entry is open; on a document that is merely
            // shown the key opens no editor.
            if (!(blnNewDoc || blnEditMode))
                return;
            // Column 4 holds the field's check code. Codes 2, 3 and 4 open the editor for numbers;
            // ValidateDoc later tests 2 and 3 for their sign.
            const QString valid = fgExtra->textMatrix(fgExtra->row(), 4).trimmed();
            ShowExtraEditor(key, valid == QLatin1String("2") || valid == QLatin1String("3") || valid == QLatin1String("4"));
        },
        [this] { return CommitExtraCell(); });

    // A typed value left in the grid's editor by a click elsewhere is kept
    // for the save; any later move in the grid forgets it.
    connect(ui::events(txtGrid), &ui::ControlEvents::lostFocus, this, [this] {
        // Row and column are kept with the text, because the current cell may be a different one
        // by the time commitPendingEditor puts the value in its place.
        if (txtGrid->isVisible() && !txtGrid->text().isEmpty())
            m_pending = {Fg->row(), Fg->col(), txtGrid->text()};
    });
    connect(Fg, &ui::FlexGrid::enterCell, this, [this] { m_pending = {}; });
    connect(Fg, &ui::FlexGrid::keyPress, this, [this](int&) { m_pending = {}; });

    // Cancel and Close have to work from a box whose value its check refuses. If they set off the
    // check, the focus would be held and the operator could not get out of the entry.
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
}

// The tags of these controls carry what the boxes do not show: TxtBomNo the id of the bill,
// TxtProduct the id of the output product, lblUnit the id of the unit, and TxtQty the output
// quantity the bill gives for a batch size of 1. An empty tag on TxtBomNo means that no bill is
// loaded.
void frmIsuRecPdn::buildBomHeader()
{
    auto label = [this](const QString& text, const char* name) { return docwin::MakeLabel(this, text, name); };
    auto box = [this](const char* name) { return docwin::MakeBox(this, name); };
    label(QStringLiteral("BOM No"), "lblBomNo");
    TxtBomNo = box("TxtBomNo");
    // Bill and product are read-only because they come from the look-up or from a stored document;
    // typed text would not change the ids in the tags.
    TxtBomNo->setReadOnly(true);
    CmdBOM = docwin::MakeButton(this, "CmdBOM", QStringLiteral("&BOM"));
    TxtProduct = box("TxtProduct");
    TxtProduct->setReadOnly(true);
    label(QStringLiteral("Batch No."), "lblBatchNo");
    txtBatchNo = box("txtBatchNo");
    label(QStringLiteral("Batch Size"), "lblBatchSize");
    txtBatchSize = box("txtBatchSize");
    label(QStringLiteral("Qty Produced"), "lblQtyPrd");
    txtQtyPrd = box("txtQtyPrd");
    label(QStringLiteral("Qty Rejection"), "lblQtyRej");
    txtQtyRej = box("txtQtyRej");
    label(QStringLiteral("Rate"), "lblRate");
    txtRate = box("txtRate");
    label(QStringLiteral("Quantity"), "lblQty");
    TxtQty = box("TxtQty");
    lblUnit = label(QString(), "lblUnit");
    for (QLineEdit* b : {TxtBomNo, txtBatchNo, txtBatchSize, txtQtyPrd, txtQtyRej, TxtQty, txtRate})
        connect(ui::events(b), &ui::ControlEvents::gotFocus, b, [b] { SelAllText(b); });
    // Number boxes: the batch size also takes "," and "-", the others "." "/" and digits.
    connect(ui::events(txtBatchSize), &ui::ControlEvents::keyPress, this, [](int& key) {
        // 8 is Backspace and 13 is Enter, which must get through as well. Setting the key to 0
        // drops it.
        if (!(key >= ',' && key <= '9') && key != 8 && key != 13)
            key = 0;
    });
    for (QLineEdit* b : {txtQtyPrd, txtQtyRej, TxtQty, txtRate})
        connect(ui::events(b), &ui::ControlEvents::keyPress, b, [](int& key) {
            if (!(key >= '.' && key <= '9') && key != 8 && key != 13)
                key = 0;
        });
    connect(CmdBOM, &QPushButton::clicked, this, &frmIsuRecPdn::CmdBOMClick);
    connect(txtBatchSize, &QLineEdit::textChanged, this, [this] {
        // Without a bill there is no output quantity to multiply. With a bill that gives 50, batch
        // size 3 puts 150 into the produced box, whose own change handler then works out the net
        // quantity.
        if (ui::Tag(TxtBomNo).isEmpty())
            return;
        txtQtyPrd->setText(qtyBox(Val(txtBatchSize->text()) * Val(ui::Tag(TxtQty))));
        if (m_docId == kBomIssue)
            ScaleBomByBatch();
    });
    // The net quantity follows the two boxes with each change, while their own text is rounded
    // only on leaving, so that rewriting does not disturb the typing.
    connect(txtQtyPrd, &QLineEdit::textChanged, this, &frmIsuRecPdn::bomQtyChanged);
    connect(txtQtyRej, &QLineEdit::textChanged, this, &frmIsuRecPdn::bomQtyChanged);
    for (QLineEdit* b : {txtQtyPrd, txtQtyRej})
        connect(ui::events(b), &ui::ControlEvents::validate, b,
                [this, b](bool&) { b->setText(qtyBox(Val(b->text()))); });
    connect(ui::events(txtRate), &ui::ControlEvents::validate, this,
            [this](bool&) { txtRate->setText(FormatDec(Val(txtRate->text()), 0)); });
    connect(ui::events(TxtQty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidateQty(); });
    // The batch size scales an issue's lines as it is typed; the box is left
    // only with lines the stock allows.
    connect(ui::events(txtBatchSize), &ui::ControlEvents::validate, this,
            [this](bool& cancel) { cancel = !ui::Tag(TxtBomNo).isEmpty() && !billLinesAllowed(); });
}

// Net quantity is produced less rejected: 100 and 4 give 96. This also runs when code fills the
// two boxes, which is why ShowDoc writes the saved net quantity after them.
void frmIsuRecPdn::bomQtyChanged()
{
    TxtQty->setText(qtyBox(Val(txtQtyPrd->text()) - Val(txtQtyRej->text())));
}

// intQtyDec holds the decimals of the output product, taken from the product of the bill or of the
// stored document; ClearForm sets it back to 2 in the window by bill.
QString frmIsuRecPdn::qtyBox(double qty) const { return FormatDec(RoundPrdQty(qty, intQtyDec), intQtyDec); }

void frmIsuRecPdn::layoutControls()
{
    // Integer division gives 794 pixels of width, and a height of 473 by bill and 458 for the
    // direct window.
    const int w = 11910 / kTw, h = (m_bom ? 7100 : 6870) / kTw;
    resize(w, h);
    // Controls are found by object name and a name that does not exist is passed over. This lets
    // one list serve both layouts, but a control renamed in build() would lose its place without
    // any error.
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
    // By bill: the bill, batch and quantities in three rows under the party.
    at("lblBomNo", 34, 68, 66);
    at("TxtBomNo", 104, 66, 90);
    at("CmdBOM", 198, 66, 50);
    at("TxtProduct", 254, 66, 276);
    at("lblBatchNo", 34, 98, 66);
    at("txtBatchNo", 104, 96, 90);
    at("lblBatchSize", 200, 98, 64);
    at("txtBatchSize", 266, 96, 60);
    at("lblQtyPrd", 334, 98, 84);
    at("txtQtyPrd", 420, 96, 70);
    at("lblQtyRej", 498, 98, 86);
    at("txtQtyRej", 586, 96, 70);
    at("lblRate", 34, 128, 66);
    at("txtRate", 104, 126, 90);
    at("lblQty", 200, 128, 64);
    at("TxtQty", 266, 126, 90);
    at("lblUnit", 360, 128, 60);
    const int top = m_bom ? 156 : 66;
    // A receipt by bill has no grid: its extra fields come up under the header.
    const int gridH = m_docId == kBomReceipt ? 0 : h - 34 - 6 - 104 - 6 - top;
    // The grid takes the height that the fixed blocks leave: 458 - 34 - 6 - 104 - 6 - 66 = 242
    // pixels in the direct window, and 473 - 34 - 6 - 104 - 6 - 156 = 167 for an issue by bill.
    Fg->setGeometry(6, top, w - 12, gridH);
    const int ey = top + gridH + 6;
    fgExtra->setGeometry(6, ey, 390, 104);
    at("lblRmk", 404, ey, 80, 18);
    at("txtRmk", 404, ey + 18, w - 410, 54);
    at("lblNet", 404, ey + 80, 40);
    at("LblNet", w - 150, ey + 80, 144);
    const char* buttons[] = {"CmdNew", "CmdEdit", "CmdDelete", "CmdSearch", "CmdPrint",
                             "CmdSave", "CmdsavePrint", "cmdCancel", "cmdClose"};
    // Eight buttons of 80 pixels and one of 90, with gaps of 6, run from x = 6 to 784 and so fit
    // the width of 794. A further button would need a wider window.
    int bx = 6;
    for (const char* b : buttons) {
        const int bw = QLatin1String(b) == QLatin1String("CmdsavePrint") ? 90 : 80;
        at(b, bx, h - 34, bw, 26);
        bx += bw + 6;
    }
}

// The window by bill reads neither a rate mode nor the quantity controls here; stockAllows reads
// the controls itself before it uses them.
void frmIsuRecPdn::LoadSettings()
{
    if (!m_bom) {
        // Only the first character of the stored setting counts. Text that is not a digit turns
        // into 0, which init() treats as not defined.
        intRateShowMode = notes::SettingText(G.cnSet,
                                             QStringLiteral("select Set1 from DocSet where NewId = ? and MdlId = 19 and "
                                                            "DocId = ? and ERPDocType = '1'"),
                                             {G.intNewId, m_docId})
                              .left(1)
                              .toInt();
        ReadQuantityControls();
    }
    strSysSet1 = AutoIssueSetting();
    // This flag switches on further checks in ValidateDoc: a unit on each line and, by bill, a
    // narration.
    blnDocValid = IsDocValid(G.intNewId, QStringLiteral("1"), 128);
}

void frmIsuRecPdn::ReadQuantityControls()
{
    // Both read before either is kept: a failed read changes neither.
    const int stock = notes::StockControlMode().toInt();
    const int monthly = MonthIssueControl().toInt();
    intStkCtrl = stock;
    intMonthIssueCtrl = monthly;
}

void frmIsuRecPdn::setupGrid()
{
    Fg->clearGrid();
    Fg->setRows(2);
    if (m_bom)
        Fg->setFormatString(QStringLiteral("Sr.|Prod.Code      |Product Name                    |>Qty          |Units     |"
                                           ">Rate         |>Amount        |Remark                   |   |   |   "));
    else
        Fg->setFormatString(QStringLiteral("Sr.|Prod.Code   |Product Name          |>Bal Stk  |>Qty Produced|Units  |"
                                           ">Qty Rej  |>Qty Ok   |>Rate      |>Amount     |Remark              |   |   "));
    // The count comes from the column map, because the last columns have blank headings and hold
    // hidden values.
    Fg->setCols(C.count);
    Fg->setTextMatrix(1, C.sr, QStringLiteral("1"));
    // Hidden columns are working storage: the rules and draft() read the ids and the quantity per
    // bill back from them. A position of -1 means that this layout lacks the column.
    for (int c : {C.prdId, C.unitId, C.savedOk, C.perBill})
        if (c >= 0)
            Fg->setColWidth(c, 0);
    // Mode 2 takes rate and amount out of sight only. The rules go on filling both cells, and
    // draft() still hands the rate to the save.
    if (intRateShowMode == 2) {
        Fg->setColWidth(C.rate, 0);
        Fg->setColWidth(C.amt, 0);
    }
    if (m_docId == kIssue) {
        Fg->setColWidth(C.rej, 0);
        Fg->setColWidth(C.ok, 0);
        Fg->setTextMatrix(0, C.qty, QStringLiteral("Qty Issued"));
    } else if (m_docId == kReceipt) {
        Fg->setColWidth(C.rej, 1500);
        Fg->setColWidth(C.ok, 1500);
    }
    if (m_docId == kBomReceipt) {
        // A receipt by bill is its header alone.
        Fg->hide();
        LblNet->hide();
        findChild<QLabel*>(QStringLiteral("lblNet"))->hide();
    }
    Fg->setRowHeightMin(CboPrd->sizeHint().height());
    // Enter and the arrows stand only on the columns shown: a value typed
    // into a hidden one (the issue's Qty Rej and Qty Ok, the rate and amount
    // hidden by the setting) could neither be seen nor be meant.
    Fg->setSkipHiddenCols(true);
    fgExtra->clearGrid();
    fgExtra->setRows(1);
    fgExtra->setFormatString(QStringLiteral("Sr.|Field Name           |Field Value              |Field Id|Valid|"));
    fgExtra->setCols(5);
    fgExtra->setColWidth(3, 0);
    fgExtra->setColWidth(4, 0);
    fgExtra->setSkipHiddenCols(true);

    using ui::CellKind;
    using ui::ItemColumn;
    using ui::Store;
    // Binds a member check to this window in the form the controller calls, so a rule can reach
    // the header, the settings and the other cells of its row.
    auto rule = [this](bool (frmIsuRecPdn::*fn)(int, const QString&)) {
        return [this, fn](int row, const QString& text) { return (this->*fn)(row, text); };
    };
    QList<ItemColumn> cols;
    cols << ItemColumn{C.code, CellKind::Text, nullptr, Store::AsTyped, 0, rule(&frmIsuRecPdn::FindPrdByCode)};
    cols << ItemColumn{C.name, CellKind::List, CboPrd, Store::AsTyped, 0, rule(&frmIsuRecPdn::ProductByName)};
    // The quantities are written by their rules, rounded to the product's
    // decimals, and the amount from the rate kept.
    cols << ItemColumn{C.qty, CellKind::Number, nullptr, Store::ByRule, 0, rule(&frmIsuRecPdn::SetQtyCell)};
    cols << ItemColumn{C.unit, CellKind::List, CboUnit, Store::AsTyped, 0, rule(&frmIsuRecPdn::UnitByName)};
    if (!m_bom) {
        cols << ItemColumn{C.rej, CellKind::Number, nullptr, Store::ByRule, 0, rule(&frmIsuRecPdn::SetRejQtyCell)};
        cols << ItemColumn{C.ok, CellKind::Number, nullptr, Store::ByRule, 0, rule(&frmIsuRecPdn::SetAccQtyCell)};
    }
    cols << ItemColumn{C.rate, CellKind::Number, nullptr, Store::Decimals, 0, rule(&frmIsuRecPdn::SetRateCell)};
    cols << ItemColumn{C.amt, CellKind::Number, nullptr, Store::ByRule, 0, rule(&frmIsuRecPdn::SetAmtCell)};
    // The remark, the last column shown, sends Enter and its commit on to the
    // next line (the controller's rule).
    cols << ItemColumn{C.remark, CellKind::Text, nullptr, Store::AsTyped, 0, {}};
    ui::ItemGridRules rules;
    rules.canEdit = [this] { return blnNewDoc || blnEditMode; };
    rules.afterDelete = [this] { CalcNetAmt(); };
    // The products of a loaded bill's lines are not changed or added by hand.
    auto billLoaded = [this] { return m_bom && Val(ui::Tag(TxtBomNo)) > 0; };
    // With a bill loaded only the code and the name are closed and lines cannot be deleted;
    // quantity, unit, rate, amount and remark stay open to typing.
    rules.cellAllowed = [this, billLoaded](int, int col) { return !(billLoaded() && (col == C.code || col == C.name)); };
    rules.deleteAllowed = [billLoaded](int, int) { return !billLoaded(); };
    m_grid = std::make_unique<ui::ItemGrid>(Fg, txtGrid, cols, C.prdId, rules);
    // The first gate asks for a product before the quantity, or in the direct window already
    // before the balance. The second asks for a quantity from the unit on. Both reach to the last
    // column.
    m_grid->setGates({{m_bom ? C.qty : C.bal, C.count - 1, C.prdId, false, QStringLiteral("Please select the product first.")},
                      {C.unit, C.count - 1, C.qty, true, QStringLiteral("Quantity can not be zero."), true}});
}

void frmIsuRecPdn::fillCombos()
{
    // Unlike the settings, a list that could not be read does not stop the window: the failure is
    // reported, and the lists filled before it stay usable.
    try {
        // Each window offers the accounts of its own group types; a code or
        // name typed is accepted from any group.
        docwin::FillParties(CboParty, m_bom ? "('ASST', 'LIAB', 'EMPY', 'CUST', 'SUPP')" : "('ASST', 'LIAB', 'EMPLY', 'PRTY')");
        docwin::FillProducts(CboPrd);
        docwin::FillUnits(CboUnit);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// ---- clearing ------------------------------------------------------------------

void frmIsuRecPdn::ClearForm()
{
    // Brings the window to its idle state: no document, no version, no open entry. It does not
    // empty the lines, so code that drops a document calls clearAll() first. ClearForm comes
    // second because it writes the latest prefix, which emptying the boxes afterwards would lose.
    docwin::EnableBrowsing(m_header);
    if (m_grid)
        m_grid->hideEditors();
    TxtExtra->hide();
    dblNetAmt = 0;
    lngTrnId = 0;
    lngDocVer = 0;
    ids = PdnIds();
    // The accepted figures are Yes answers given for one document. If they stayed, the next
    // document could pass a stock or month limit without its question.
    m_acceptedStock.clear();
    m_acceptedMonth.clear();
    blnNewDoc = false;
    blnEditMode = false;
    m_pending = {};
    if (m_bom) {
        // The tags are emptied by hand because they decide whether a bill counts as loaded. A tag
        // left over would keep the code and name columns closed and let a new batch size multiply
        // the old bill's output.
        for (QWidget* b : {static_cast<QWidget*>(TxtProduct), static_cast<QWidget*>(TxtQty),
                           static_cast<QWidget*>(TxtBomNo), static_cast<QWidget*>(lblUnit)})
            ui::setTag(b, QString());
        CboParty->setText(QString());
        intQtyDec = 2;
    }
    fillExtraRows(0);
    try {
        // Read last and with its own error handling: if it fails, the window merely lacks a
        // suggested prefix, and everything above is already cleared.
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
    try {
        docwin::FillExtraFields(fgExtra, m_docId, spId);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// ---- numbering --------------------------------------------------------------

void frmIsuRecPdn::ValidatePrefix()
{
    // Puts the next number of the typed prefix into the number box. A failed read is reported and
    // leaves the number as it was.
    try {
        txtDocNo->setText(notes::DocNoText(notes::NextNoteNo({m_docId}, TxtDocPrefix->text())));
    } catch (const std::exception& e) {
        reportError(e);
    }
    // The series open for stepping may belong to another prefix, so it is closed whether or not a
    // number was found.
    closeSeries();
}

bool frmIsuRecPdn::ValidateDocNo()
{
    // The decisions are taken in the shared docwin::CheckDocNo; this method only supplies the
    // window's own steps, such as finding a number among notes of this kind, showing it or
    // starting a new entry. Its answer tells the number box whether it may be left.
    docwin::DocNoCheck c;
    c.question = QStringLiteral("Do you want to add new Document?");
    c.clearWindow = [this] {
        clearAll();
        ClearForm();
    };
    c.find = [this](const QString& prefix, double no) { return notes::FindNoteNo({m_docId}, prefix, no, true); };
    c.show = [this](qint64 id) { return ShowDocById(id); };
    c.startNew = [this](const QString& prefix, qint64 number) { startNewDoc(prefix, number); };
    c.putBack = [this] { putBackNumber(); };
    c.report = [this](const std::exception& e) { reportError(e); };
    // Cuts off a fraction: 12.7 becomes 12.
    c.whole = [](double no) { return qint64(no); };
    c.stillAsShown = [this] { return stillAsShown(); };
    return docwin::CheckDocNo(m_header, c, blnNewDoc);
}

void frmIsuRecPdn::startNewDoc(const QString& prefix, qint64 number)
{
    closeSeries();
    docwin::OpenForEntry(this, m_header, prefix, number, [this] {
        clearAll();
        ClearForm();
    });
    // The box exists only by bill. It stays locked until LoadBill opens it for an issue, because
    // without a bill there are no lines to scale by it.
    if (TxtQty)
        TxtQty->setEnabled(false);
    DTPDate->setFocus();
    // Set after the clearing step above, since ClearForm() puts the flag back to false. Set
    // earlier, it would be lost and the grid would take no typing.
    blnNewDoc = true;
}

void frmIsuRecPdn::putBackNumber() { docwin::PutBackNoteNumber(m_header, lngTrnId); }

void frmIsuRecPdn::CmdNewClick()
{
    // Held at a save whose fate is not known yet: no action of the window
    // changes what it holds, however the action was reached.
    if (refusedWhileFateUnknown())
        return;
    // The first call fills in the next number and the second treats it as if it had been typed, so
    // New takes the same path as a free number entered by hand.
    ValidatePrefix();
    ValidateDocNo();
}

// ---- showing --------------------------------------------------------------------

bool frmIsuRecPdn::ShowDocById(qint64 spId)
{
    // Reading, showing and reporting are passed as separate steps, so ShowDoc has a complete note
    // in hand when it starts. The answer tells callers whether they may enable Edit and Delete.
    return docwin::ReadAndShow(this, [this, spId] { return notes::ReadNote(spId, m_docId); },
                               [this](const notes::SavedNote& note) { ShowDoc(note); },
                               [this](const std::exception& e) { reportError(e); });
}

void frmIsuRecPdn::ShowDoc(const notes::SavedNote& note)
{
    using notes::Fld;
    const QVariantMap& sp = note.sp;
    // The lines of the document shown before go first: the header's batch
    // size rescales whatever lines the grid holds as it is filled.
    Fg->setRows(1);
    dblNetAmt = 0;
    LblNet->clear();
    lngTrnId = Fld(sp, QStringLiteral("SPId")).toLongLong();
    lngDocVer = qint64(Val(Fld(sp, QStringLiteral("Ver"))));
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
    // The party's id is kept in the tag, and draft() takes it from there. The code box and the
    // list beside it are display, so all three are set together.
    ui::setTag(TxtParty, party > 0 ? QString::number(party) : QString());
    TxtParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {party})));
    SetCboSel(CboParty, party, QString());
    if (party <= 0)
        CboParty->setListIndex(-1);
    txtRmk->setPlainText(Str(Fld(sp, QStringLiteral("DocRmk"))));
    if (m_bom) {
        // The bill, the output product and the header quantities.
        const qint64 bom = qint64(Val(Fld(sp, QStringLiteral("File1Id"))));
        // The id of the bill is kept in the tag even when the bill itself cannot be read below.
        // The number box is then blank, but a later save still carries the link to the bill.
        ui::setTag(TxtBomNo, bom > 0 ? QString::number(bom) : QString());
        std::optional<Bill> bill;
        try {
            bill = ReadBill(bom);
        } catch (const std::exception& e) {
            reportError(e);
        }
        TxtBomNo->setText(bill ? bill->prefix + DocNumberText(bill->docNo) : QString());
        // Batch number, produced and rejected quantity are stored with the lines, and the first
        // line supplies them for the header. This relies on the note having at least one line.
        const QVariantMap& first = note.lines.first();
        // An issue keeps its output product in the header's Act2Id. A receipt has it as the
        // product of its first line.
        const qint64 out = qint64(Val(Fld(m_docId == kBomIssue ? sp : first,
                                          m_docId == kBomIssue ? QStringLiteral("Act2Id") : QStringLiteral("PrdId"))));
        ui::setTag(TxtProduct, QString::number(out));
        TxtProduct->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {out})));
        intQtyDec = PrdQtyDec(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdExt1 from PrdMst where PrdId = ?"), {out})));
        ui::setTag(TxtQty, bill ? plain(bill->opQty) : QString());
        txtBatchNo->setText(Str(Fld(first, QStringLiteral("SPDetExt"))));
        // Filling the batch size fires its change handler, which works out the produced and the
        // net quantity from the bill. The saved quantities are written after it and so have the
        // last word; moving this line below them would replace saved figures with calculated ones.
        txtBatchSize->setText(plain(Val(Fld(sp, QStringLiteral("TOTVal")))));
        txtRate->setText(FormatDec(Val(Fld(sp, QStringLiteral("TOTRate"))), 0));
        // The quantities as saved, so an unchanged save keeps them.
        txtQtyPrd->setText(docwin::FigureText(Val(Fld(first, QStringLiteral("Qty1"))), intQtyDec));
        txtQtyRej->setText(docwin::FigureText(Val(Fld(first, QStringLiteral("Qty2"))), intQtyDec));
        // The net quantity is stored in different places: in the line's Qty for a receipt, in the
        // header's AmtRct for an issue.
        if (m_docId == kBomReceipt)
            TxtQty->setText(docwin::FigureText(Val(Fld(first, QStringLiteral("Qty"))), intQtyDec));
        else
            TxtQty->setText(docwin::FigureText(Val(Fld(sp, QStringLiteral("AmtRct"))), intQtyDec));
        const qint64 unit = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdUnit1Id from PrdMst where PrdId = ?"),
                                                 {Fld(first, QStringLiteral("PrdId"))})));
        ui::setTag(lblUnit, QString::number(unit));
        lblUnit->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unit})));
    }

    // ShowDocLines
    const QList<QVariantMap> lines = m_docId == kBomReceipt ? QList<QVariantMap>{} : note.lines;
    // Bal Stk of each line: the closing stock at the document date, read for
    // all lines at once; blank when it could not be read.
    std::optional<QHash<qint64, double>> balances;
    if (C.bal >= 0 && !lines.isEmpty()) {
        QList<qint64> prds;
        for (const QVariantMap& l : lines)
            prds << qint64(Val(Fld(l, QStringLiteral("PrdId"))));
        try {
            balances = ClosingStocksOrThrow(DTPDate->value(), prds, G.cnYear);
        } catch (const std::exception& e) {
            reportError(e);
        }
    }
    for (const QVariantMap& l : lines) {
        const qint64 prd = qint64(Val(Fld(l, QStringLiteral("PrdId"))));
        const qint64 unit = qint64(Val(Fld(l, QStringLiteral("UnitId"))));
        const double qty = Val(Fld(l, QStringLiteral("Qty"))), rate = Val(Fld(l, QStringLiteral("Rate")));
        // The quantities as saved, with the product's decimals or every
        // decimal they hold, so an unchanged save keeps them.
        const int dec = docwin::QtyDecOf(prd).value_or(2);
        QStringList cells(C.count);
        cells[C.sr] = notes::DocNoText(Fld(l, QStringLiteral("SrNo")));
        cells[C.code] = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {prd}));
        cells[C.name] = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {prd}));
        cells[C.qty] = docwin::FigureText(qty, dec);
        cells[C.unit] = Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unit}));
        cells[C.rate] = FormatDec(rate, 0);
        // The amount is worked out again from the stored quantity and rate, not read: 2.5 at 40
        // shows 100.
        cells[C.amt] = FormatDec(qty * rate, 0);
        cells[C.prdId] = QString::number(prd);
        cells[C.unitId] = QString::number(unit);
        if (m_bom) {
            // The remark of a line by bill is kept in DRemark (an automatic
            // issue's "BOM: ..." note, or what was typed).
            cells[C.remark] = Str(Fld(l, QStringLiteral("DRemark")));
            cells[C.perBill] = docwin::FigureText(Val(Fld(l, QStringLiteral("Qty4"))), 2);
        } else {
            cells[C.remark] = Str(Fld(l, QStringLiteral("PrdExt3")));
            cells[C.rej] = docwin::FigureText(Val(Fld(l, QStringLiteral("Qty2"))), dec);
            cells[C.ok] = docwin::FigureText(Val(Fld(l, QStringLiteral("Qty3"))), dec);
            cells[C.savedOk] = cells[C.ok];
            // A product missing from the balances that were read shows as 0, the default that
            // QHash::value gives. Only a read that failed as a whole leaves the cells blank.
            if (balances)
                cells[C.bal] = QtyText(balances->value(prd), dec);
        }
        // addItem splits the text at the tabs, so the position of an entry in the list is its
        // column.
        Fg->addItem(cells.join(QLatin1Char('\t')));
    }
    // The entry row gets the row count before it is added as its serial number: with three lines
    // the grid has four rows, and the new row is numbered 4.
    Fg->addItem(QString::number(Fg->rows()));
    CalcNetAmt();
    fillExtraRows(lngTrnId);
    // ClearForm() does not reset lngTemp, so it still names this document after lngTrnId has gone
    // back to 0.
    lngTemp = lngTrnId;
    docwin::MarkShown(m_header);
    Fg->setEnabled(true);
    CmdPrint->setEnabled(true);
    CmdNew->setEnabled(false);
}

// ---- series and search -------------------------------------------------------------

void frmIsuRecPdn::seriesEmpty(bool)
{
    clearAll();
    ClearForm();
}

void frmIsuRecPdn::CmdSearchClick()
{
    if (refusedWhileFateUnknown())
        return;
    // The operator may have typed another number over the one shown; it is put back so that the
    // box matches the document again.
    if (lngTrnId > 0)
        putBackNumber();
    blnNewDoc = false;
    // The search window gets the kind and hands back its choice through globals. The result is set
    // to 0 first, so that closing the search without a choice is not taken for an earlier result.
    G.intRptDocId = qint16(m_docId);
    G.lngSrchId = 0;
    if (QWidget* wdg = CreateRegisteredWindow(QStringLiteral("frmSearchDoc"))) {
        if (auto* dlg = qobject_cast<QDialog*>(wdg)) {
            // Deleted by hand after exec(), so it must not delete itself on closing.
            dlg->setAttribute(Qt::WA_DeleteOnClose, false);
            dlg->exec();
        }
        delete wdg;
    }
    // Without a choice lngTrnId keeps its value, and the document that was on screen before the
    // search is read and shown again.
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
    // An empty code passes without touching the party held in the tag. The party is taken out by
    // emptying the name, in ValidatePartyName.
    const QString code = TxtParty->text();
    if (code.isEmpty())
        return true;
    const qint64 id = docwin::FindPartyByCode(code);
    if (id == 0)
        return false;
    ui::setTag(TxtParty, QString::number(id));
    SetCboSel(CboParty, id, QString());
    // The list offers certain group types only. A party from another group is not in it, so its
    // name is written as plain text while the tag already holds its id.
    if (CboParty->listIndex() < 0)
        CboParty->setText(docwin::PartyName(id));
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
    const qint64 id = docwin::PartyIdByName(name);
    if (id > 0) {
        // A known party from a group the list leaves out is added to it, so that it can be picked
        // from then on.
        if (CboParty->findId(id) < 0)
            CboParty->addItem(name.toUpper(), id);
        TxtParty->setText(docwin::PartyCode(id));
        ui::setTag(TxtParty, QString::number(id));
        return true;
    }
    // The name is refused this time even if the party is created now; leaving the box again then
    // finds it by its name.
    docwin::OfferNewParty(name.toUpper(), 4);
    return false;
}

// ---- cell rules ------------------------------------------------------------------

void frmIsuRecPdn::fillProduct(int row, const docwin::Product& p, bool byName)
{
    // Fills a row from a product. By name the row also gets quantity 1 and an amount, by code just
    // the name, the ids and the unit, with the quantity left as it stands. A direct receipt sets
    // its rate in both cases.
    const qint64 prdId = p.id;
    lngRowPrdId = prdId;
    Fg->setTextMatrix(row, C.prdId, QString::number(prdId));
    Fg->setTextMatrix(row, C.unitId, QString::number(p.unitId));
    Fg->setTextMatrix(row, C.unit, p.unitName);
    if (byName && m_bom) {
        // By bill: quantity 1 at the product's sales rate of the day.
        Fg->setTextMatrix(row, C.code, p.code);
        Fg->setTextMatrix(row, C.qty, QtyText(1, p.qtyDec));
        // No party is meant: the rate is looked up for party id 0.
        qint64 party = 0;
        Fg->setTextMatrix(row, C.rate, FormatDec(GetPrdRate(DTPDate->value(), prdId, party, 2), 0));
    } else if (byName) {
        Fg->setTextMatrix(row, C.code, p.code);
        Fg->setTextMatrix(row, C.qty, QtyText(1, p.qtyDec));
    } else {
        Fg->setTextMatrix(row, C.name, p.name);
    }
    if (C.bal >= 0) {
        // Bal Stk: the closing stock at the document date, whether the product
        // came by code or by name; a balance that could not be read (the
        // engine has said why) stays blank rather than read as a figure.
        const double bal = GetOpClStk(DTPDate->value(), DTPDate->value(), prdId, G.cnYear, QStringLiteral("Cl"), G.intNewId,
                                      G.intOldId);
        Fg->setTextMatrix(row, C.bal, StockKnown(bal) ? QtyText(bal, p.qtyDec) : QString());
    }
    if (m_docId == kReceipt)
        setReceiptRate(row, prdId);
    // Placed after the rate was set, by bill or for a receipt, because quantity 1 makes the amount
    // equal to that rate: 12.50 gives 12.50.
    if (byName) {
        Fg->setTextMatrix(row, C.amt, FormatDec(1 * Val(Fg->textMatrix(row, C.rate)), 0));
        CalcNetAmt();
    }
    // A product taken in the last row turns it into a line, so a new empty row has to follow for
    // the next product.
    m_grid->ensureEntryRow();
}

void frmIsuRecPdn::setReceiptRate(int row, qint64 prdId)
{
    // The landed rate is used only if the product stands on an order of kind 2 or 5 for the
    // current G.intNewId and G.intOldId; otherwise the rate becomes 0. A failed read leaves the
    // rate cell as it was.
    try {
        const bool hasOrder = RecExists(G.cnYear,
                                        QStringLiteral("select 1 from SPOrd join SPOrdDet on SPOrdDet.SPOrdId = SPOrd.SPOrdId "
                                                       "where SPOrd.NewId = ? and SPOrd.OldId = ? and SPOrdDet.PrdId = ? and "
                                                       "SPOrd.DocId in (2, 5)"),
                                        {G.intNewId, G.intOldId, prdId});
        // The landed rate with the two decimals a rate keeps, so that the
        // amount, the saved line and its print are quantity x this rate.
        Fg->setTextMatrix(row, C.rate,
                          hasOrder ? plain(RoundDec(GetLatestPOLandedRate(G.intNewId, G.intOldId, prdId, G.cnYear), 2))
                                   : FormatDec(0, 0));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

bool frmIsuRecPdn::FindPrdByCode(int row, const QString& text)
{
    m_grid->setEnterKey(false);
    if (text.isEmpty()) {
        Fg->setTextMatrix(row, C.code, QString());
        Fg->setTextMatrix(row, C.name, QString());
        // The last row is the entry row and is just emptied. A real line is deleted, and the net
        // amount follows through the afterDelete rule.
        if (row != Fg->rows() - 1)
            m_grid->deleteRow(row);
        return true;
    }
    return takeProduct(row, text, false);
}

bool frmIsuRecPdn::ProductByName(int row, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        // The product id goes too, so an emptied entry row no longer counts as holding a product
        // for the gates of the grid.
        for (int c : {C.prdId, C.name, C.code})
            Fg->setTextMatrix(row, c, QString());
        if (row != Fg->rows() - 1)
            m_grid->deleteRow(row);
        return true;
    }
    return takeProduct(row, text, true);
}

// The product of a typed code or name into the row; a failed look-up is
// reported and takes nothing.
bool frmIsuRecPdn::takeProduct(int row, const QString& text, bool byName)
{
    std::optional<docwin::Product> p;
    try {
        p = byName ? docwin::ProductByName(text) : docwin::ProductByCode(text);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    if (!p) {
        if (byName)
            ui::MsgBox(QStringLiteral("The following product not found in master.\n") + text, ui::vbInformation,
                       QStringLiteral("Informative message"));
        else
            ui::MsgBox(QStringLiteral("There is no product with this code!"), ui::vbInformation, kValidation);
        return false;
    }
    // Reached only with a product in hand: after a failed look-up or an unknown code or name, no
    // cell of the row has been changed.
    fillProduct(row, *p, byName);
    return true;
}

bool frmIsuRecPdn::UnitByName(int row, const QString& text)
{
    // An empty name clears the hidden id with it. Otherwise ValidateDoc and the save would still
    // see the unit that is no longer shown.
    if (text.trimmed().isEmpty()) {
        Fg->setTextMatrix(row, C.unit, QString());
        Fg->setTextMatrix(row, C.unitId, QString());
        return true;
    }
    qint64 id = 0;
    try {
        id = docwin::UnitIdByName(text);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    if (id < 1) {
        ui::MsgBox(QStringLiteral("The following Unit not found in master.\n") + text, ui::vbInformation,
                   QStringLiteral("Informative message"));
        return false;
    }
    // Writes just the hidden id; the controller stores the accepted name in its own cell.
    Fg->setTextMatrix(row, C.unitId, QString::number(id));
    return true;
}

bool frmIsuRecPdn::stockAllows(qint64 prd, double q)
{
    // An issue is checked by the company's controls as they are now, not as
    // the window read them when it opened.
    if (!ReadCheckSettings([this] { ReadQuantityControls(); }))
        return false;
    // The balance of the product at the document date, with this document's
    // own saved quantities given back when it is edited.
    double bal = GetOpClStk(DTPDate->value(), DTPDate->value(), prd, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
    if (!StockKnown(bal))
        return false;  // the engine has reported why
    // Example: the balance reads 10 and this document was saved with 4 of the product. On editing,
    // 14 are available, so 12 passes and 15 does not pass unasked. The date condition leaves out a
    // document saved with a later date, whose quantity the balance at this date does not contain.
    if (lngTrnId > 0)
        bal = db::FigureTotal({bal, Val(GetFldVal(G.cnYear,
                                                  QStringLiteral("select figsum(SPDet.Qty) from SP join SPDet on SPDet.SPId = "
                                                                 "SP.SPId where SP.SPId = ? and SPDet.PrdId = ? and SP.DocDate <= ?"),
                                                  {lngTrnId, prd, DTPDate->value()}))});
    // Compared as the postings hold it, never rounded: 2.559 is more than
    // a stock of 2.555.
    bal = QtyFigure(bal);
    if (!QtyAbove(q, bal))
        return true;
    const QString msg = BeyondBalanceText(bal);
    // Control 1 refuses and control 2 asks. With another value the quantity passes even above the
    // balance.
    if (intStkCtrl == 1) {
        ui::MsgBox(msg, ui::vbInformation, kValidation);
        return false;
    }
    if (intStkCtrl == 2) {
        if (ui::MsgBox(msg + QStringLiteral("\rDo you want to issue?"), ui::vbYesNo | ui::vbQuestion,
                       QStringLiteral("Confirmation question")) != ui::vbYes)
            return false;
        // The save asks again only when the balance falls below this one.
        m_acceptedStock.insert(prd, bal);
    }
    return true;
}

bool frmIsuRecPdn::billLinesAllowed()
{
    // The lines as the bill scaled them, each held to the stock as a typed
    // quantity is; a refused line is made the grid's current row.
    for (int r = 1; m_docId == kBomIssue && r <= Fg->rows() - 2; ++r) {
        const qint64 prd = qint64(Val(Fg->textMatrix(r, C.prdId)));
        const double q = Val(Fg->textMatrix(r, C.qty));
        // A line without product or quantity takes nothing from the stock and is passed over.
        if (prd <= 0 || q <= 0)
            continue;
        // The walk ends at the first refused line, so the operator deals with one line at a time.
        // Lines before it may already have had their question answered.
        if (!stockAllows(prd, q)) {
            Fg->setRow(r);
            return false;
        }
    }
    return true;
}

bool frmIsuRecPdn::SetQtyCell(int row, const QString& text)
{
    const qint64 prd = qint64(Val(Fg->textMatrix(row, C.prdId)));
    // The line keeps the quantity rounded to its product's decimals; the
    // checks, the split and the amount take that one.
    const std::optional<int> dec = Val(text) > 0 ? docwin::QtyDecOf(prd) : std::optional<int>(-1);
    // Text not above zero skips the product look-up and carries -1 as its decimals, as each path
    // below refuses a quantity of 0 or less. An empty result means the decimals could not be had,
    // and the quantity is not taken.
    if (!dec)
        return false;
    const double q = RoundPrdQty(Val(text), *dec);
    // Tested with the rate already in the row, because quantity and rate together make the amount
    // that has to fit.
    if (q > 0 && !paper::Fits(paper::LineRefusal(q, *dec, Val(Fg->textMatrix(row, C.rate)))))
        return false;
    if (m_bom) {
        // Only an issue by bill is held to the stock. The cells are written after the checks, so a
        // refusal leaves the old quantity in place.
        if (q <= 0 || (m_docId == kBomIssue && !stockAllows(prd, q)))
            return false;
        Fg->setTextMatrix(row, C.qty, QtyText(q, *dec));
        Fg->setTextMatrix(row, C.amt, FormatDec(q * Val(Fg->textMatrix(row, C.rate)), 0));
        CalcNetAmt();
        return true;
    }
    // A receipt skips both the stock and the month limit. For an issue the zero test comes between
    // the two, so the month's limit is worked out only for a quantity above 0.
    if (m_docId != kReceipt && !text.isEmpty() && !stockAllows(prd, q))
        return false;
    if (q <= 0)
        return false;
    // Control 1 asks and 3 refuses; with another value the month is not looked at.
    if (m_docId != kReceipt && (intMonthIssueCtrl == 1 || intMonthIssueCtrl == 3)) {
        std::optional<double> beyond;
        try {
            beyond = MonthBeyondLimit(RequireConn(G.cnYear), prd, DTPDate->value(), lngTrnId, q);
        } catch (const std::exception& e) {
            reportError(e);
            return false;  // a limit that could not be read passes nothing
        }
        if (beyond) {
            if (intMonthIssueCtrl == 3) {
                ui::MsgBox(BeyondMonthLimitText(), ui::vbInformation, QStringLiteral("Quantity control message"));
                return false;
            }
            if (ui::MsgBox(BeyondMonthLimitQuestion(), ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question")) !=
                ui::vbYes)
                return false;
            // The save asks again only when the month's issues grow beyond this.
            m_acceptedMonth.insert(prd, *beyond);
        }
    }
    // A blank or negative rejected quantity becomes 0, so that the OK quantity can be worked out.
    // A positive one is kept: 50 produced with 3 already rejected gives 47 OK.
    if (Val(Fg->textMatrix(row, C.rej)) <= 0)
        Fg->setTextMatrix(row, C.rej, QStringLiteral("0"));
    Fg->setTextMatrix(row, C.qty, QtyText(q, *dec));
    Fg->setTextMatrix(row, C.ok, QtyText(q - Val(Fg->textMatrix(row, C.rej)), *dec));
    // The amount is taken on the whole quantity and not on the OK part: 50 at a rate of 10 gives
    // 500, even if 3 of them were rejected.
    Fg->setTextMatrix(row, C.amt, FormatDec(q * Val(Fg->textMatrix(row, C.rate)), 0));
    CalcNetAmt();
    return true;
}

// The rejected and the OK quantity split the produced quantity: the value
// typed in one column sets the other to the rest.
bool frmIsuRecPdn::splitProduced(int row, const QString& text, int col, int otherCol, const QString& tooMuch)
{
    if (Val(text) < 0)
        return false;
    const std::optional<int> dec = docwin::QtyDecOf(qint64(Val(Fg->textMatrix(row, C.prdId))));
    if (!dec)
        return false;
    // The typed value is rounded before it is compared, so the test sees what the cell would hold.
    // Of 50 produced, 8 rejected leaves 42 OK, and 42 typed as OK leaves 8 rejected; 51 in either
    // column is refused.
    const double v = RoundPrdQty(Val(text), *dec), produced = Val(Fg->textMatrix(row, C.qty));
    if (v > produced) {
        ui::MsgBox(tooMuch, ui::vbInformation, kValidation);
        return false;
    }
    Fg->setTextMatrix(row, col, QtyText(v, *dec));
    Fg->setTextMatrix(row, otherCol, QtyText(produced - v, *dec));
    return true;
}

bool frmIsuRecPdn::SetRejQtyCell(int row, const QString& text)
{
    return splitProduced(row, text, C.rej, C.ok, QStringLiteral("The quantity rejected is more than quantity produced!"));
}

bool frmIsuRecPdn::SetAccQtyCell(int row, const QString& text)
{
    return splitProduced(row, text, C.ok, C.rej, QStringLiteral("The OK quantity is more than quantity produced!"));
}

bool frmIsuRecPdn::SetRateCell(int row, const QString& text)
{
    // The rate is rounded to the two decimals shown before the amount is
    // taken from it: the amount is always the quantity times the shown rate.
    const QString rate = FormatDec(Val(text), 0);
    const double v = Val(rate);
    // The test looks at the rounded rate, so 0.004, which rounds to 0, is refused as well.
    if (v <= 0)
        return false;
    // The rate alone may fit while the amount does not, so both are tested before a cell is
    // written.
    if (!paper::Fits(paper::RateRefusal(v)) || !paper::Fits(paper::AmountRefusal(v * Val(Fg->textMatrix(row, C.qty)))))
        return false;
    Fg->setTextMatrix(row, C.rate, rate);
    Fg->setTextMatrix(row, C.amt, FormatDec(v * Val(Fg->textMatrix(row, C.qty)), 0));
    CalcNetAmt();
    return true;
}

bool frmIsuRecPdn::SetAmtCell(int row, const QString& text)
{
    const double v = Val(text), q = Val(Fg->textMatrix(row, C.qty));
    // The rate is the amount divided by the quantity, so a missing quantity has to be refused
    // before the division.
    if (v <= 0 || q <= 0)
        return false;
    // The rate keeps two decimals and the amount is the quantity times that
    // rate at once, as everywhere else: it may differ from the typed one by
    // a paisa or so.
    const docwin::RateAndAmount r = docwin::FromTypedAmount(v, q);
    // A small amount on a large quantity can leave no rate at all: 1 for 500 is 0.002, which is 0
    // at two decimals. An ordinary case is 10 for quantity 6: the rate becomes 1.67 and the amount
    // 10.02.
    if (Val(r.rate) <= 0)
        return false;
    if (!paper::Fits(paper::RateRefusal(Val(r.rate))) || !paper::Fits(paper::AmountRefusal(Val(r.amount))))
        return false;
    Fg->setTextMatrix(row, C.rate, r.rate);
    Fg->setTextMatrix(row, C.amt, r.amount);
    CalcNetAmt();
    return true;
}

void frmIsuRecPdn::CalcNetAmt()
{
    // Adds the amounts as shown, so the net figure agrees with the column. The entry row is
    // included, and its empty cell counts as 0.
    double sum = 0;
    for (int r = 1; r < Fg->rows(); ++r)
        sum += Val(Fg->textMatrix(r, C.amt));
    dblNetAmt = sum;
    LblNet->setText(FormatDec(sum, 0));
}

void frmIsuRecPdn::ShowExtraEditor(int key, bool numeric)
{
    ui::openTextEditor(TxtExtra, fgExtra, key, numeric);
}

bool frmIsuRecPdn::CommitExtraCell()
{
    // The field's check code in column 4 decides what is accepted, so the text is judged while it
    // is still in the editor.
    return docwin::CheckExtraValue(fgExtra->textMatrix(fgExtra->row(), 4).trimmed(), TxtExtra->text(), true);
}

// ---- check and save ----------------------------------------------------------------

bool frmIsuRecPdn::commitPendingEditor()
{
    // Works on a copy, since moving to the cell below can fire enterCell, which clears m_pending.
    // An editor still visible counts before the remembered value: a save started by a shortcut key
    // may find it open without its having lost the focus.
    Pending p = m_pending;
    if (txtGrid->isVisible() && !txtGrid->text().isEmpty())
        p = {Fg->row(), Fg->col(), txtGrid->text()};
    m_pending = {};
    // Nothing was left typed, or the row has since been removed; the save may go on.
    if (p.row < 1 || p.text.isEmpty() || p.row >= Fg->rows())
        return true;
    const ui::ItemColumn* c = m_grid->column(p.col);
    if (!c)
        return true;
    // The cell is made current first, so that a refused value reopens the editor over the cell it
    // was typed for and not where the operator clicked later.
    Fg->setRow(p.row);
    Fg->setCol(p.col);
    // A column without a rule, such as the remark, takes its text as it is. Where there is a rule,
    // it must accept the value, or the save stops here.
    if (c->commit && !c->commit(p.row, p.text)) {
        // The value stays in the editor for the operator to correct.
        ui::openTextEditor(txtGrid, Fg, ' ', c->kind == ui::CellKind::Number);
        txtGrid->setText(p.text);
        return false;
    }
    // The rule has filled the dependent cells by now. stored() gives the text this column keeps,
    // according to its storage mode.
    Fg->setTextMatrix(p.row, p.col, m_grid->stored(*c, p.row, p.text));
    txtGrid->clear();
    txtGrid->hide();
    return true;
}

bool frmIsuRecPdn::ValidateDoc()
{
    // The checks run from the header through the lines and the bill to the extra fields. The first
    // failure shows its message, takes the operator to the place and ends the check. The date
    // alone is corrected without a word.
    DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value()));
    if (txtDocNo->text().isEmpty()) {
        ui::MsgBox(QStringLiteral("Please enter the document number."), ui::vbInformation, kValidation);
        txtDocNo->setFocus();
        return false;
    }
    if (m_bom && blnDocValid && txtRmk->toPlainText().trimmed().isEmpty()) {
        ui::MsgBox(QStringLiteral("Enter document remark."), ui::vbInformation, kValidationM);
        txtRmk->setFocus();
        return false;
    }
    // Two rows are the heading and the entry row, so the document has no line yet. A receipt by
    // bill has no visible lines and is left out.
    if (m_docId != kBomReceipt && Fg->rows() <= 2) {
        ui::MsgBox(QStringLiteral("Please select at least one product."), ui::vbInformation, kValidation);
        Fg->setFocus();
        return false;
    }
    for (int r = 1; m_docId != kBomReceipt && r <= Fg->rows() - 2; ++r) {
        QString msg;
        // One message per line, the first that applies. Lines by bill are held to their amount;
        // direct ones to a quantity, which is the OK quantity for a receipt and the issued
        // quantity for an issue.
        if (blnDocValid && Val(Fg->textMatrix(r, C.unitId)) == 0)
            msg = QStringLiteral("Select Unit of product.");
        else if (m_bom && Val(Fg->textMatrix(r, C.amt)) <= 0)
            msg = QStringLiteral("Amount can not be zero.");
        else if ((m_docId == kReceipt && Val(Fg->textMatrix(r, C.ok)) <= 0) ||
                 (m_docId == kIssue && Val(Fg->textMatrix(r, C.qty)) <= 0))
            msg = QStringLiteral("Quantity Ok can not be zero.");
        if (!msg.isEmpty()) {
            ui::MsgBox(msg, ui::vbInformation, kValidationM);
            Fg->setFocus();
            Fg->setRow(r);
            return false;
        }
    }
    if (m_bom) {
        if (m_docId == kBomReceipt && Val(ui::Tag(TxtBomNo)) <= 0) {
            // A receipt by bill names its bill: without one there is no product.
            ui::MsgBox(QStringLiteral("Please select the BOM."), ui::vbInformation, kValidationM);
            CmdBOM->setFocus();
            return false;
        }
        if (txtBatchNo->text().isEmpty()) {
            ui::MsgBox(QStringLiteral("Please Enter Batch No!"), ui::vbInformation, kValidationM);
            txtBatchNo->setFocus();
            return false;
        }
        // Only a new document is compared with the batches already stored, since an edited one
        // would find its own batch number. Case and outer blanks are ignored, and a Yes lets the
        // same number be used again.
        if (lngTrnId == 0) {
            auto rs = RequireConn(G.cnYear)->query(
                QStringLiteral("select SP.DocDate from SP join SPDet on SPDet.SPId = SP.SPId where upper(trim(SPDet.SPDetExt)) "
                               "= upper(trim(?)) and SP.DocId = ? order by SP.SPId limit 1"),
                {txtBatchNo->text(), m_docId});
            if (rs.next()) {
                const QString date = QLocale().toString(rs.date(QStringLiteral("DocDate")), QLocale::ShortFormat);
                const QString q = m_docId == kBomReceipt
                    ? QStringLiteral("This batch number '%1' is already produced on date %2. Do you want to continue?")
                    : QStringLiteral("To this Batch No '%1' material is already dispatched on date %2. Do you want to continue?");
                // The result is released before the question, so that no read stays open while the
                // operator thinks it over.
                rs = db::Recordset();
                if (ui::MsgBox(q.arg(txtBatchNo->text(), date), ui::vbYesNo | ui::vbQuestion, kValidationM) != ui::vbYes) {
                    txtBatchNo->setFocus();
                    return false;
                }
            }
        }
    }
    for (int r = 1; r < fgExtra->rows(); ++r) {
        // Code 1 refuses a blank, code 2 a negative value, and code 3 zero, a negative value or a
        // blank, which Val reads as 0. Other codes are not tested here.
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
    // Id 0 stands for a document not yet stored; an edit carries the id of the one on screen.
    d.spId = blnNewDoc ? 0 : lngTrnId;
    d.prefix = TxtDocPrefix->text();
    d.docNo = Val(txtDocNo->text());
    d.date = DTPDate->value();
    d.partyId = qint64(Val(ui::Tag(TxtParty)));
    d.narration = txtRmk->toPlainText();
    for (int r = 1; m_docId != kBomReceipt && r <= Fg->rows() - 2; ++r) {
        PdnLine l;
        l.srNo = int(Val(Fg->textMatrix(r, C.sr)));
        l.prdId = qint64(Val(Fg->textMatrix(r, C.prdId)));
        l.unitId = qint64(Val(Fg->textMatrix(r, C.unitId)));
        l.qty = Val(Fg->textMatrix(r, C.qty));
        // The layout by bill has no rejected column, so the cell must not be read there. Outside a
        // direct receipt the whole quantity counts as OK.
        l.qtyRej = m_bom ? 0 : Val(Fg->textMatrix(r, C.rej));
        l.qtyOk = m_docId == kReceipt ? Val(Fg->textMatrix(r, C.ok)) : l.qty;
        l.perBill = m_bom ? Val(Fg->textMatrix(r, C.perBill)) : 0;
        l.rate = Val(Fg->textMatrix(r, C.rate));
        l.remark = Fg->textMatrix(r, C.remark);
        d.lines.append(l);
    }
    for (int r = 1; r < fgExtra->rows(); ++r)
        d.fields.append({qint64(Val(fgExtra->textMatrix(r, 3))), fgExtra->textMatrix(r, 2)});
    // The version shown and the accepted figures go along, so that the store can tell a document
    // saved in the meantime and need not repeat questions already answered with Yes.
    d.version = lngDocVer;
    d.acceptedStock = m_acceptedStock;
    d.acceptedMonth = m_acceptedMonth;
    if (m_bom) {
        d.bom.bom1Id = qint64(Val(ui::Tag(TxtBomNo)));
        d.bom.prdId = qint64(Val(ui::Tag(TxtProduct)));
        d.bom.unitId = qint64(Val(ui::Tag(lblUnit)));
        // LoadBill sets the unit's tag for a receipt only, so a new issue by bill comes through
        // here and takes the unit from the output product.
        if (d.bom.unitId == 0)
            d.bom.unitId = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdUnit1Id from PrdMst where PrdId = ?"),
                                                {d.bom.prdId})));
        d.bom.batchNo = txtBatchNo->text();
        d.bom.batchSize = Val(txtBatchSize->text());
        d.bom.qtyPrd = Val(txtQtyPrd->text());
        d.bom.qtyRej = Val(txtQtyRej->text());
        d.bom.qty = Val(TxtQty->text());
        d.bom.rate = Val(txtRate->text());
    }
    return d;
}

bool frmIsuRecPdn::Save()
{
    // Taken back first, so that after an early return the flag does not still tell of an earlier
    // save.
    blnSaved = false;
    if (refusedWhileFateUnknown() || !(blnNewDoc || blnEditMode) || saveRefusedWhileFateUnknown())
        return false;
    // The order counts: a value still in an editor has to reach the grid before the editors are
    // hidden, and both come before ValidateDoc and draft() read the cells.
    if (!commitPendingEditor())
        return false;
    m_grid->hideEditors();
    if (!ValidateDoc())
        return false;
    PdnDoc d = draft();
    // The direct window keeps the daily weighted average; the window by bill does not.
    d.dailyRates = !m_bom;
    SaveResult res;
    auto toRow = [this](int line) {
        if (line >= 0 && line + 1 < Fg->rows()) {
            Fg->setRow(line + 1);
            Fg->setFocus();
        }
    };
    // Each pass is one attempt to save. The loop ends with an error, an answer that never came, a
    // No, or an outcome that is not a question; a Yes notes the accepted figure and tries again.
    for (;;) {
        try {
            res = SavePdnDoc(d);
        } catch (const std::exception& e) {
            // The transaction has been rolled back; the window keeps its contents.
            docwin::ReportSaveError(e, docwin::IdBeingWritten(d.spId, QStringLiteral("SP"), QStringLiteral("SPId")),
                                    docwin::ProductionSaveTexts());
            return false;
        }
        // This is neither a success nor a failure, so the method answers false and nothing is
        // printed or cleared. If the save proves to have been kept, awaitSaveFate shows the
        // document, and the callback sets the id for printing.
        if (res.unanswered) {
            // Sent, its answer never came: held until the server tells.
            const qint64 id = res.spId;
            awaitSaveFate(*res.unanswered, id, d.prefix, notes::DocNoText(res.docNo), [id] { G.lngPrnTrnId = id; });
            return false;
        }
        // The company's settings as the save found them decide the window's checks from now on.
        if (res.stockControl)
            intStkCtrl = res.stockControl->toInt();
        if (res.monthControl)
            intMonthIssueCtrl = res.monthControl->toInt();
        if (res.autoIssueSetting)
            strSysSet1 = *res.autoIssueSetting;
        if (res.outcome != SaveResult::Outcome::AskStock && res.outcome != SaveResult::Outcome::AskMonth)
            break;
        // Asked with no transaction open; a Yes saves again at this figure.
        const bool stock = res.outcome == SaveResult::Outcome::AskStock;
        const QString question = stock ? res.refusal + QStringLiteral("\rDo you want to issue?") : res.refusal;
        if (ui::MsgBox(question, ui::vbYesNo | ui::vbQuestion, QStringLiteral("Confirmation question")) != ui::vbYes) {
            toRow(res.line);
            return false;
        }
        // Kept in the window and not just in the draft, so the answers still hold if this save is
        // refused for another reason and the operator tries again.
        if (stock)
            m_acceptedStock.insert(res.prdId, res.balance);
        else
            m_acceptedMonth.insert(res.prdId, res.monthTotal);
        d.acceptedStock = m_acceptedStock;
        d.acceptedMonth = m_acceptedMonth;
    }
    switch (res.outcome) {
    case SaveResult::Outcome::Refused:
        ui::MsgBox(res.refusal, ui::vbInformation, res.title.isEmpty() ? kValidationM : res.title);
        toRow(res.line);
        return false;
    case SaveResult::Outcome::Stock:
    case SaveResult::Outcome::Month:
        ui::MsgBox(res.refusal, ui::vbInformation, res.title);
        toRow(res.line);
        return false;
    case SaveResult::Outcome::Deleted:
        ui::MsgBox(QStringLiteral("Can't save. Somebody else has deleted this record."), ui::vbExclamation | ui::vbOKOnly,
                   QString());
        return false;
    case SaveResult::Outcome::Stale:
        reportStaleSave(lngTrnId);
        return false;
    default:
        break;
    }
    // From here the save stands. The id is copied to lngTemp and to G.lngPrnTrnId because
    // ClearForm() below sets lngTrnId to 0, and CmdSavePrintClick prints by the global after
    // Save() has returned.
    lngTrnId = res.spId;
    lngTemp = lngTrnId;
    blnSaved = true;
    G.lngPrnTrnId = lngTrnId;
    ClearLockControls(this);
    clearAll();
    ClearForm();
    // Named by the number the store gave: the next free one when the number
    // typed was taken meanwhile.
    savedAs(d.prefix, notes::DocNoText(res.docNo));
    TxtDocPrefix->setFocus();
    return true;
}

void frmIsuRecPdn::CmdSaveClick() { Save(); }

// ---- the bill of materials -------------------------------------------------------

void frmIsuRecPdn::CmdBOMClick()
{
    if (refusedWhileFateUnknown())
        return;
    // Set to 0 so that a look-up closed without a choice loads no bill.
    G.lngSrchId = 0;
    docwin::RunLookup<frmSearchBOM>(this);
    if (G.lngSrchId >= 1)
        LoadBill(G.lngSrchId);
}

bool frmIsuRecPdn::LoadBill(qint64 bom1Id)
{
    std::optional<Bill> bill;
    try {
        bill = ReadBill(bom1Id);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    // The conditions that can refuse a bill are tested before the first box is written, so a
    // refused bill leaves the header and the lines as they were.
    if (!bill || bill->inputs.isEmpty())
        return false;
    // The output quantity is what the batch size is multiplied by and what ValidateQty divides by.
    // Without one, no quantity could be scaled.
    if (!(bill->opQty > 0)) {
        ui::MsgBox(QStringLiteral("The bill of materials %1 has no output quantity. Please correct the bill before using it.")
                       .arg(bill->prefix + DocNumberText(bill->docNo)),
                   ui::vbInformation, kValidationM);
        return false;
    }
    const qint64 out = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select OPPrdId from BOM1 where BOM1Id = ?"), {bom1Id})));
    TxtBomNo->setText(bill->prefix + DocNumberText(bill->docNo));
    ui::setTag(TxtBomNo, QString::number(bom1Id));
    ui::setTag(TxtProduct, QString::number(out));
    TxtProduct->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {out})));
    intQtyDec = PrdQtyDec(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdExt1 from PrdMst where PrdId = ?"), {out})));
    // The tag keeps the bill's output with up to 15 digits for later calculation, while the box
    // shows it rounded to the product's decimals.
    ui::setTag(TxtQty, plain(bill->opQty));
    TxtQty->setText(qtyBox(bill->opQty));
    if (m_docId == kBomIssue) {
        // The lines are replaced, not added to: whatever the grid held goes, and each input of the
        // bill becomes a line.
        Fg->setRows(1);
        int sr = 0;
        for (const Bill::Input& in : bill->inputs) {
            ++sr;
            // An input without a rate is taken at 1. A rate of 0 would make its amount 0, which
            // ValidateDoc refuses by bill.
            const double rate = in.rate == 0 ? 1 : in.rate;
            const int dec = docwin::QtyDecOf(in.prdId).value_or(2);
            QStringList cells(C.count);
            cells[C.sr] = QString::number(sr);
            cells[C.code] = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {in.prdId}));
            cells[C.name] = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {in.prdId}));
            cells[C.qty] = QtyText(in.qty, dec);
            // Holds the bill's own quantity unrounded. Each scaling starts again from this figure,
            // so changing the batch size several times does not pile up rounding.
            cells[C.perBill] = plain(in.qty);
            cells[C.rate] = FormatDec(rate, 0);
            cells[C.amt] = FormatDec(in.qty * rate, 0);
            cells[C.unit] = Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {in.unitId}));
            cells[C.unitId] = QString::number(in.unitId);
            cells[C.prdId] = QString::number(in.prdId);
            Fg->addItem(cells.join(QLatin1Char('\t')));
        }
        Fg->addItem(QString::number(Fg->rows()));
        CalcNetAmt();
        TxtQty->setEnabled(true);
    } else {
        // A receipt has no lines to scale, so the quantity is worked out at once: an output of 50
        // and batch size 3 give 150. A batch size still empty counts as 0.
        TxtQty->setText(qtyBox(bill->opQty * Val(txtBatchSize->text())));
        const qint64 unit = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select OPUnitId from BOM1 where BOM1Id = ?"), {bom1Id})));
        lblUnit->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unit})));
        ui::setTag(lblUnit, QString::number(unit));
    }
    txtBatchNo->setFocus();
    return true;
}

void frmIsuRecPdn::ScaleBomByBatch()
{
    // Each line's quantity with its product's decimals, its amount from that.
    const double size = Val(txtBatchSize->text());
    for (int r = 1; r < Fg->rows(); ++r) {
        const std::optional<int> dec = lineDecimals(r);
        if (!dec)
            return;
        // Scales from the bill's figure and not from the quantity last shown: 2.5 per bill at
        // batch size 4 gives 10, and at a rate of 12 the amount is 120.
        const double q = RoundPrdQty(Val(Fg->textMatrix(r, C.perBill)) * size, *dec);
        Fg->setTextMatrix(r, C.qty, QtyText(q, *dec));
        Fg->setTextMatrix(r, C.amt, FormatDec(q * Val(Fg->textMatrix(r, C.rate)), 0));
    }
    CalcNetAmt();
}

// Answers -1 for a row without product, such as the entry row, so that a scaling run passes over
// it without a look-up. An empty answer means the product's decimals could not be had, and the run
// stops there.
std::optional<int> frmIsuRecPdn::lineDecimals(int row) const
{
    const qint64 prd = qint64(Val(Fg->textMatrix(row, C.prdId)));
    return prd > 0 ? docwin::QtyDecOf(prd) : std::optional<int>(-1);
}

bool frmIsuRecPdn::ValidateQty()
{
    // Without a bill the quantity has no lines to drive, so the box may be left with whatever it
    // holds.
    if (Val(ui::Tag(TxtBomNo)) <= 0)
        return true;
    const double qty = Val(TxtQty->text()), opQty = Val(ui::Tag(TxtQty));
    bool ok = true;
    if (qty == 0) {
        ui::MsgBox(QStringLiteral("Quantity can not be zero."), ui::vbInformation, kValidationM);
        ok = false;
    }
    for (int r = 1; m_docId == kBomIssue && opQty > 0 && r <= Fg->rows() - 2; ++r) {
        // With the line's product's decimals.
        const std::optional<int> dec = lineDecimals(r);
        if (!dec)
            break;
        // The lines follow the ratio of the typed quantity to the bill's output: a bill that makes
        // 50 and takes 2 of an input needs 125 x 2 / 50 = 5 of it for 125.
        const double v = qty * Val(Fg->textMatrix(r, C.perBill)) / opQty;
        const QString q = QtyText(RoundPrdQty(v, *dec), *dec);
        Fg->setTextMatrix(r, C.qty, q);
        Fg->setTextMatrix(r, C.amt, FormatDec(Val(q) * Val(Fg->textMatrix(r, C.rate)), 0));
    }
    CalcNetAmt();
    // A zero quantity is refused before the stock is looked at; otherwise each scaled line has to
    // pass the stock check as well.
    return ok && billLinesAllowed();
}

void frmIsuRecPdn::CmdSavePrintClick()
{
    if (refusedWhileFateUnknown())
        return;
    // Only a committed save prints; the save put its id in G.lngPrnTrnId.
    if (Save())
        PrintDocument(this, m_docId, G.lngPrnTrnId);
}

void frmIsuRecPdn::CmdPrintClick()
{
    if (refusedWhileFateUnknown())
        return;
    // The number box is brought back to the document on screen, so that it agrees with what is
    // printed.
    putBackNumber();
    PrintDocument(this, m_docId, qint32(lngTrnId));
}

// ---- edit, delete, cancel, close ---------------------------------------------------

std::optional<qint64> frmIsuRecPdn::currentVersion(qint64 id) const { return notes::CurrentVersion(id); }

void frmIsuRecPdn::CmdEditClick()
{
    if (refusedWhileFateUnknown() || lngTrnId <= 0)
        return;
    // For these two kinds a systemId above 0 marks an entry made automatically, and it is turned
    // away before the password is asked for.
    if ((m_docId == kReceipt || m_docId == kBomIssue) && ids.systemId > 0) {
        ui::MsgBox(QStringLiteral("This is automatic generated entry, hence can not be edited or deleted manually."),
                   ui::vbInformation, QStringLiteral("Help message"));
        return;
    }
    // The password comes before the version check. The document could be changed elsewhere while
    // the prompt is open, and a check made earlier would miss that.
    if (!ChkEdtDelPass(qint16(G.intUserId)))
        return;
    // A document changed or deleted elsewhere since it was shown is shown as
    // it stands now instead; its save checks the version again.
    if (!stillAsShown())
        return;
    closeSeries();
    // Everything is opened first and LockForEntry then closes the header parts an entry must not
    // touch. The other way round, the lock would be undone.
    EnableControls(this);
    docwin::LockForEntry(m_header);
    m_grid->hideEditors();
    DTPDate->setFocus();
    blnNewDoc = false;
    blnEditMode = true;
    putBackNumber();
}

void frmIsuRecPdn::CmdDeleteClick()
{
    if (refusedWhileFateUnknown() || lngTrnId <= 0)
        return;
    // Only the issue by bill is stopped here. Edit stops a direct receipt as well.
    if (m_docId == kBomIssue && ids.systemId > 0) {
        ui::MsgBox(QStringLiteral("This is automatic generated entry, hence can not be edited or deleted manually."),
                   ui::vbInformation, QStringLiteral("Help message"));
        return;
    }
    if (!ChkEdtDelPass(qint16(G.intUserId)))
        return;
    if (!stillAsShown())
        return;
    putBackNumber();
    // A copy, because clearing the window sets lngTrnId to 0 while the id is still needed for the
    // reports below.
    const qint64 spId = lngTrnId;
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    try {
        // Looked at before the question, so that the operator is not asked to confirm a deletion
        // that the link rule forbids anyway.
        if (DeleteForbiddenByLink(spId, m_docId)) {
            ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Deleted."), ui::vbCritical,
                       kValidationM);
            return;
        }
        if (ui::MsgBox(QStringLiteral("Are you sure to delete this Document?"), ui::vbYesNo | ui::vbQuestion, QString()) !=
            ui::vbYes)
            return;
        // The version and the guard are checked again under the write lock.
        outcome = DeletePdnDoc(spId, m_docId, lngDocVer, !m_bom);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("Save Error"));
        return;
    }
    switch (outcome) {
    // The link rule may have come to apply since the first look, so the same refusal can also come
    // back from the deletion itself.
    case DeleteOutcome::Forbidden:
        ui::MsgBox(QStringLiteral("In Link defination it is defined that it can not be Deleted."), ui::vbCritical, kValidationM);
        return;
    case DeleteOutcome::Gone:
    // Both mean that another computer was quicker. The flag tells whether the window is cleared or
    // shows the document as it is now.
    case DeleteOutcome::Stale:
        reportElsewhere(outcome == DeleteOutcome::Gone, spId);
        return;
    case DeleteOutcome::Deleted:
        clearAfterErase();
        return;
    }
}

void frmIsuRecPdn::CmdCancelClick()
{
    if (refusedWhileFateUnknown())
        return;
    lngTrnId = 0;
    // The boxes and lines are emptied first and ClearForm() follows, because it writes the latest
    // prefix into the box that then takes the focus.
    clearAll();
    ClearLockControls(this);
    ClearForm();
    closeSeries();
    TxtDocPrefix->setFocus();
    blnNewDoc = false;
}

void frmIsuRecPdn::reportError(const std::exception& e)
{
    LibNotice(QStringLiteral("(Production window) "), e, ui::vbCritical, QStringLiteral("Information message"));
}

void RegisterProductionWindows()
{
    // A window that could not read its settings is never shown.
    auto opened = [](frmIsuRecPdn* w) -> QWidget* {
        if (!w->loadFailed())
            return w;
        delete w;
        return nullptr;
    };
    // One class name serves both issue and receipt. The kind is read from the global when the
    // window is made, so a caller has to set it beforehand.
    RegisterWindow(QStringLiteral("frmIsuRecPdn"),
                   [opened](const QVariantMap&) { return opened(new frmIsuRecPdn(G.intPdnDocId)); });
    RegisterWindow(QStringLiteral("frmIsuPdnBOM"),
                   [opened](const QVariantMap&) { return opened(new frmIsuPdnBOM(G.intPdnDocId)); });
}

}  // namespace pdn

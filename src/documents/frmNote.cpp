/*
 * Runs one window for several kinds of receipt and dispatch notes: a NoteKind record decides which
 * boxes exist, which grid columns show, which settings are read and how messages are worded.
 * Construction makes and places the controls, and FormLoad, run once the kind is known, reads the
 * settings and then shapes the grids and attaches their helpers. Leaving the number box, the
 * search and the series arrows all lead to ShowDocById, which reads the stored note before ShowDoc
 * paints it, while an unknown number can start a new note instead. The id of the shown note,
 * lngTrnId (0 for none), ties together showing, stepping, printing and clearing. The button
 * actions first ask whether the window is held by a save without an answer.
 */
#include "documents/frmNote.h"
#include "documents/BomHeader.h"
#include "documents/ReceiptGrid.h"

#include "documents/DispatchGrid.h"
#include "documents/NoteLink.h"
#include "documents/NoteSave.h"
#include "documents/SaveFate.h"

#include "core/Context.h"
#include "core/DocPrint.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/QtyDecimals.h"
#include "core/SettingsGate.h"
#include "engine/DocHelpers.h"
#include "masters/frmActMst.h"
#include "masters/frmPrdOrdSel.h"
#include "masters/frmSearchDoc.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowWays.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cmath>

namespace notes {

namespace {

constexpr int kTw = 15;  // twips to a pixel

// The first ten characters are enough for a date stored with or without a time: "2024-03-05
// 00:00:00" gives 5 March 2024. Text in another form gives an invalid QDate, which setDate tests
// for.
QDate isoDate(const QVariant& v)
{
    return QDate::fromString(Str(v).left(10), Qt::ISODate);
}

// A stored date into its picker; a picker that may be empty shows a missing
// date as empty, the others keep what they show.
void setDate(ui::DatePicker* dtp, const QVariant& v)
{
    const QDate d = isoDate(v);
    if (dtp && (d.isValid() || dtp->allowEmpty()))
        dtp->setValue(d);
}

// The null test lets build pass boxes that a kind may not have, such as txtDCNo or txtInvNo. The
// box is also the context of the connection, so the handler goes when the box is deleted.
void selectAllOnFocus(QWidget* box)
{
    if (!box)
        return;
    QObject::connect(ui::events(box), &ui::ControlEvents::gotFocus, box, [box] {
        if (auto* pe = qobject_cast<QPlainTextEdit*>(box))
            pe->selectAll();
        else
            SelAllText(box);
    });
}

// The account group types accepted as a party, written as a ready SQL list. The party list and
// partyTypeOk share it, so that what the list offers also passes the check on leaving the box. It
// is joined into the query text without a parameter and must stay a fixed literal.
const char* const kPartyTypes = "('ASST','LIAB','EMPY','PRTY','CASH')";

}  // namespace

// ---- construction ---------------------------------------------------------

frmNote::frmNote(const QString& className, int docId, QWidget* parent)
    : QWidget(parent), m_className(className), m_docId(docId)
{
    setObjectName(className);
    const auto kinds = NoteKindsOfClass(className);
    Q_ASSERT(!kinds.isEmpty());
    // A class can serve several kinds. The first one stands in when docId matches none of them, so
    // that build has a kind to work from; the window then stays unloaded until setIntLocDocId
    // names a real one.
    m_kind = kinds.first();
    for (const NoteKind* k : kinds)
        if (k->docId == docId)
            m_kind = k;
    // The controls are made once, from the kind chosen above. A kind told later by setIntLocDocId
    // changes m_kind but builds nothing again, so the kinds of one class have to agree on which
    // boxes they need.
    build();
    // frmGRNNonRet loads when it is told its kind.
    if (docId > 0 && m_kind->docId == docId)
        FormLoad();
}

frmNote::~frmNote() = default;

// Gives a window that is not loaded yet its kind, and loads it. Nothing happens once the window
// has loaded, for the id it already has, or for an id that is not among the kinds of its class.
void frmNote::setIntLocDocId(int docId)
{
    if (m_loaded || docId == m_docId)
        return;
    for (const NoteKind* k : NoteKindsOfClass(m_className))
        if (k->docId == docId) {
            m_docId = docId;
            m_kind = k;
            FormLoad();
        }
}

// On a window not yet loaded this chooses the kind. On a loaded one it renews the prefix and
// nothing else: the kind stays as it is, and the prefix is read for m_docId, not for the id passed
// in.
void frmNote::AssignId(qint16 docId)
{
    if (!m_loaded) {
        setIntLocDocId(docId);
        // Shown before it was told its kind: a load that failed closes it.
        if (m_loadFailed)
            close();
        return;
    }
    try {
        TxtDocPrefix->setText(LatestPrefix(m_docId));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// Makes the controls the kind asks for and wires them, without touching the database. A box the
// kind lacks is not made, which is why later code tests pointers such as txtDept, CboType or
// LblNet before use. Object names matter here: layoutControls and ShowBOMFields find the controls
// by them.
void frmNote::build()
{
    const NoteKind& k = *m_kind;
    ui::installKeyPreview(this);
    // Closing the window also deletes it, so nothing may use the window once a close has been
    // accepted and control is back in the event loop.
    setAttribute(Qt::WA_DeleteOnClose);

    // Most labels have no member of their own; the object name is the handle by which
    // layoutControls places them.
    auto label = [this](const QString& text, const char* name = nullptr) {
        auto* l = new QLabel(text, this);
        if (name)
            l->setObjectName(QLatin1String(name));
        return l;
    };
    auto box = [this](const char* name) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto date = [this](const char* name) {
        auto* d = new ui::DatePicker(this);
        d->setObjectName(QLatin1String(name));
        d->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
        return d;
    };
    auto combo = [this](const char* name) {
        auto* c = new ui::ComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    // Header, in the order of entry.
    docwin::MakeSeriesButtons(this, cmdUp, cmdDown, true);
    label(QStringLiteral("Doc. No."), "lblDocNo");
    TxtDocPrefix = box("TxtDocPrefix");
    txtDocNo = box("txtDocNo");
    label(QStringLiteral("Date"), "lblDate");
    DTPDate = date("DTPDate");
    if (k.hasType) {
        label(QStringLiteral("Type"), "lblType");
        CboType = combo("CboType");
        // The type can be picked but not typed. FillCombos offers BO and SC, and ShowDoc turns the
        // stored 1 and 2 back into these two entries.
        CboType->setEditable(false);
    }
    if (k.hasBom) {
        label(QStringLiteral("BOM No"), "lblBomNo");
        TxtBomNo = box("TxtBomNo");
        CmdBOM = button("CmdBOM", QStringLiteral("..."));
        if (k.docId == 130)
            DTPBomNo = date("DTPBomNo");
        label(QStringLiteral("Product"), "lblProduct");
        TxtProduct = box("TxtProduct");
        lblQty = label(QStringLiteral("Quantity"), "lblQty");
        TxtQty = box("TxtQty");
        lblUnit1 = label(QString(), "lblUnit1");
        if (k.docId == 130) {
            label(QStringLiteral("Quantity"), "lblQty2");
            txtQty2 = box("txtQty2");
            lblUnit2 = label(QString(), "lblUnit2");
            label(QStringLiteral("Rate"), "lblBomRate");
            txtRate = box("txtRate");
        }
    }
    if (k.hasBill) {
        label(QStringLiteral("Bill No."), "lblBillNo");
        txtBillNo = box("txtBillNo");
        label(QStringLiteral("Bill Date"), "lblBillDate");
        DTPBillDate = date("DTPBillDate");
        // A saved receipt without a bill date shows the box empty.
        DTPBillDate->setAllowEmpty(true);
    }
    lblParty = label(QStringLiteral("Party"), "lblParty");
    // Kinds with hasDept get both the department boxes and the party boxes. Both pairs are laid at
    // the same spot, and deside_Screen leaves one of them visible.
    if (k.hasDept)
        txtDept = box("txtDept");
    TxtParty = box("TxtParty");
    if (k.hasDept) {
        cboDept = combo("cboDept");
        cboDept->setOpenOnFocus(false);
    }
    CboParty = combo("CboParty");
    label(k.orderLabel, "lblOrderNo");
    TxtOrderNo = box("TxtOrderNo");
    label(k.orderDateLabel, "lblOrderDate");
    DTPOrderDate = date("DTPOrderDate");
    if (k.hasInvoice) {
        label(k.invoiceLabel, "lblInvNo");
        txtInvNo = box("txtInvNo");
        label(k.invoiceDateLabel, "lblInvDate");
        DtpInvDate = date("DtpInvDate");
    }
    if (k.hasDC) {
        label(k.dcLabel, "lblDCNo");
        txtDCNo = box("txtDCNo");
        label(k.dcDateLabel, "lblDCDate");
        // Object names are compared with their case, so the spelling chosen here for kind 173 has
        // to match the one layoutControls uses when it places the pair.
        dtpDCDate = date(k.docId == 173 ? "DTPDCDate" : "dtpDCDate");
        // A saved receipt without a challan date shows the box empty.
        if (k.receipt)
            dtpDCDate->setAllowEmpty(true);
    }
    label(QStringLiteral("LR No."), "lblLRNo");
    txtLRNo = box("txtLRNo");
    label(QStringLiteral("LR Date"), "lblLRDate");
    DTPLRDate = date("DTPLRDate");
    label(QStringLiteral("Vehicle No."), "lblVehNo");
    txtVehNo = box("txtVehNo");
    label(QStringLiteral("Transport Name"), "lblTnpt");
    txtTnpt = box("txtTnpt");

    // Grids and their in-cell editors.
    Fg = new ui::FlexGrid(this);
    Fg->setObjectName(QStringLiteral("Fg"));
    fgExtra = new ui::FlexGrid(this);
    fgExtra->setObjectName(QStringLiteral("fgExtra"));
    label(QStringLiteral("Narration"), "lblRmk");
    txtRmk = new QPlainTextEdit(this);
    txtRmk->setObjectName(QStringLiteral("txtRmk"));
    txtRmk->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the narration.
    txtRmk->setTabChangesFocus(true);
    // A dispatch whose lines keep no rate stores no amount either: its window
    // shows no net amount (the hidden rate and amount cells are not a value
    // of the note).
    if (!k.receipt && k.storesRates) {
        label(QStringLiteral("Net Amount"), "lblNet");
        LblNet = label(QString(), "LblNet");
        LblNet->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        LblNet->setFrameShape(QFrame::Panel);
        LblNet->setFrameShadow(QFrame::Sunken);
    }
    txtGrid = box("txtGrid");
    CboPrd = combo("CboPrd");
    CboUnit = combo("CboUnit");
    if (!k.receipt)
        CboPack = combo("CboPack");
    TxtExtra = box("TxtExtra");
    // One editor of each sort serves the cells of its grid. Receipts make no CboPack, hence the
    // test for null in the loop.
    for (QWidget* ed : {static_cast<QWidget*>(txtGrid), static_cast<QWidget*>(CboPrd), static_cast<QWidget*>(CboUnit),
                        static_cast<QWidget*>(CboPack), static_cast<QWidget*>(TxtExtra)})
        if (ed)
            ui::prepareCellEditor(ed);

    // Buttons.
    CmdNew = button("CmdNew", QStringLiteral("&New"));
    CmdEdit = button("CmdEdit", QStringLiteral("&Edit"));
    CmdSave = button("CmdSave", QStringLiteral("&Save"));
    // A single & marks the shortcut letter and a double one shows as a plain &: "S&ave && Print"
    // reads "Save & Print" with A as its key, which leaves S to the Save button.
    CmdsavePrint = button("CmdsavePrint", k.receipt ? QStringLiteral("S&ave && Print") : QStringLiteral("S&ave&&Print"));
    CmdDelete = button("CmdDelete", QStringLiteral("&Delete"));
    CmdSearch = button("CmdSearch", QStringLiteral("Sea&rch"));
    CmdPrint = button("CmdPrint", QStringLiteral("&Print"));
    CmdLink = button("CmdLink", QStringLiteral("Load From Lin&k"));
    if (k.docId == 130)
        cmdDocAdj = button("cmdDocAdj", QStringLiteral("Document Adjustment Report"));
    cmdCancel = button("cmdCancel", QStringLiteral("&Cancel"));
    cmdClose = button("cmdClose", QStringLiteral("C&lose"));
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // Placing goes by object name, so it has to wait until every control has been made.
    layoutControls();

    // Tab order: the header in the order of entry, then grids, narration, buttons.
    QList<QWidget*> order = {cmdUp, cmdDown, TxtDocPrefix, txtDocNo, DTPDate};
    // Controls this kind does not have are passed over, so the tab chain joins neighbours that
    // really exist.
    auto add = [&order](std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws)
            if (w)
                order << w;
    };
    add({CboType, TxtBomNo, CmdBOM, DTPBomNo, TxtProduct, TxtQty, txtQty2, txtRate});
    add({txtBillNo, DTPBillDate});
    add({txtDept, TxtParty, cboDept, CboParty, TxtOrderNo, DTPOrderDate, txtInvNo, DtpInvDate});
    if (k.docId == 173)
        add({txtLRNo, DTPLRDate, txtVehNo, txtDCNo, dtpDCDate, txtTnpt});
    else
        add({txtDCNo, dtpDCDate, txtLRNo, DTPLRDate, txtVehNo, txtTnpt});
    add({Fg, fgExtra, txtRmk, CmdNew, CmdEdit, CmdSave, CmdsavePrint, CmdDelete, CmdSearch, CmdPrint, CmdLink,
         cmdDocAdj, cmdCancel, cmdClose});
    // Each call puts the second control right after the first, so the pairs have to be linked from
    // the front of the list to its end.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    // Keys and focus.
    m_header = {cmdUp, cmdDown, TxtDocPrefix, txtDocNo, CmdNew, CmdEdit, CmdDelete, CmdSearch, CmdPrint, cmdCancel, cmdClose};
    ui::setCloseButton(this, cmdClose);
    // The handlers read m_kind when they run, not when they are wired. A kind told to the window
    // later therefore decides whether '.' and '/' are answered with true, as they are for
    // receipts.
    docwin::WireNumberBoxes(
        this, m_header, [this](bool up) { step(up); }, [this] { ValidatePrefix(); }, [this] { return ValidateDocNo(); },
        [this](int key) { return m_kind->receipt && (key == '.' || key == '/'); });
    for (QWidget* b : {static_cast<QWidget*>(TxtParty), static_cast<QWidget*>(CboParty)})
        ui::setDiscardApostrophe(b);
    for (QWidget* b : {static_cast<QWidget*>(TxtParty), static_cast<QWidget*>(TxtOrderNo), static_cast<QWidget*>(txtLRNo), static_cast<QWidget*>(txtVehNo),
                       static_cast<QWidget*>(txtTnpt), static_cast<QWidget*>(txtRmk)})
        selectAllOnFocus(b);
    docwin::WireNarration(txtRmk);
    // No button of the window is pressed by the space bar (the series arrows
    // and the bill-of-materials button included).
    docwin::NoSpacePress(findChildren<QPushButton*>());
    // txtDCNo exists where the kind has hasDC; for the others selectAllOnFocus gets a null and
    // does nothing.
    if (k.receipt || k.hasType)
        selectAllOnFocus(txtDCNo);
    if (k.docId == 157 || k.hasType)
        selectAllOnFocus(txtInvNo);

    // Checks on leaving a box.
    connect(ui::events(TxtParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyCode(); });
    // The party checks turn a false result into cancel. The department and date checks below leave
    // cancel alone: they may correct or complain, but they do not refuse the leaving of the box.
    connect(ui::events(CboParty), &ui::ControlEvents::validate, this, [this](bool& cancel) { cancel = !ValidatePartyName(); });
    if (txtDept) {
        connect(ui::events(txtDept), &ui::ControlEvents::validate, this, [this](bool&) { ValidateDeptCode(); });
        connect(ui::events(cboDept), &ui::ControlEvents::validate, this, [this](bool&) { ValidateDeptName(); });
    }
    connect(ui::events(DTPDate), &ui::ControlEvents::validate, this, [this](bool&) { ValidateDate(); });

    // The extra-field grid and its value editor.
    docwin::WireExtraFields(
        this, fgExtra, TxtExtra,
        [this](int& key) {
            // Column 4 of the extra-field grid, hidden from the user, holds the code of the
            // field's type. Codes 0 and 1 open the editor for text, 2, 3 and 4 open it for
            // numbers, and any other code opens none.
            const QString valid = fgExtra->textMatrix(fgExtra->row(), 4).trimmed();
            if (valid == QLatin1String("0") || valid == QLatin1String("1"))
                ShowExtraEditor(key, false);
            else if (valid == QLatin1String("2") || valid == QLatin1String("3") || valid == QLatin1String("4"))
                ShowExtraEditor(key, true);
        },
        [this] { return CommitExtraCell(); });
    // A number field's box takes digits and the signs of a number.
    connect(ui::events(TxtExtra), &ui::ControlEvents::keyPress, this, [this](int& key) {
        // Codes 2 and 3 let through the keys 46 to 57, from '.' to '9'. Code 4 starts at 43, the
        // plus sign, so a minus (45) is accepted for that code alone. Key 8 is Backspace and
        // passes for all of them; a refused key is set to 0.
        const QString valid = fgExtra->textMatrix(fgExtra->row(), 4).trimmed();
        const int from = valid == QLatin1String("4") ? 43 : 46;
        if ((valid == QLatin1String("2") || valid == QLatin1String("3") || valid == QLatin1String("4")) && key != 8 &&
            (key < from || key > 57))
            key = 0;
    });
    // Entering another cell hides the editor, which would otherwise stay on the screen over the
    // cell it was opened for.
    connect(fgExtra, &ui::FlexGrid::enterCell, this, [this] {
        if (TxtExtra->isVisible())
            TxtExtra->hide();
    });
    connect(fgExtra, &ui::FlexGrid::leaveCell, this, [this] { lngPrevRow = fgExtra->row(); });
    connect(ui::events(fgExtra), &ui::ControlEvents::validate, this, [this](bool&) { lngPrevRow = fgExtra->row(); });

    // Buttons.
    ui::setCausesValidation(cmdCancel, false);
    // Cancel and Close work without the check of the box being left. Otherwise an unknown party
    // name, which its check refuses, would keep the user from both buttons.
    ui::setCausesValidation(cmdClose, false);
    connect(CmdNew, &QPushButton::clicked, this, &frmNote::CmdNewClick);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNote::CmdCancelClick);
    connect(cmdClose, &QPushButton::clicked, this, &frmNote::CmdCloseClick);
    connect(CmdSearch, &QPushButton::clicked, this, &frmNote::CmdSearchClick);
    connect(CmdPrint, &QPushButton::clicked, this, &frmNote::CmdPrintClick);
    connect(cmdUp, &QPushButton::clicked, this, &frmNote::CmdUpClick);
    connect(cmdDown, &QPushButton::clicked, this, &frmNote::CmdDownClick);
}

// One table of positions serves all the kinds: a name the window does not have is skipped by the
// lambda at. That is also why two controls may be given the same place, such as the party and
// department boxes; the kind decides which are made, or deside_Screen which are seen.
void frmNote::layoutControls()
{
    const NoteKind& k = *m_kind;
    const int h = k.heightTw / kTw;
    // Sizes are kept in twips: 11910 / 15 gives 794 pixels. sizeHint repeats the same sums, so the
    // two have to be changed together.
    resize(11910 / kTw, h);
    auto at = [this](const char* name, int x, int y, int w, int hh = 22) {
        if (auto* c = findChild<QWidget*>(QLatin1String(name)))
            c->setGeometry(x, y, w, hh);
    };
    // Rows follow each other every 26 pixels: a box 22 high and a gap of 4.
    const int r1 = 6, r2 = 32, r3 = 58, r4 = 84, r5 = 110;
    at("cmdUp", 6, r1, 22, 12);
    at("cmdDown", 6, r1 + 12, 22, 12);
    at("lblDocNo", 30, r1, 53);
    at("TxtDocPrefix", 84, r1, 70);
    at("txtDocNo", 158, r1, 70);
    at("lblDate", 238, r1, 30);
    at("DTPDate", 270, r1, 100);
    at("lblType", 382, r1, 34);
    at("CboType", 418, r1, 60);
    // Bill-of-materials header: row 1 and row 2 on the right; the dispatch's
    // second quantity, rate and report button on row 4 and 5.
    at("lblBomNo", 382, r1, 48);
    at("TxtBomNo", 432, r1, 90);
    at("CmdBOM", 524, r1, 26);
    at("DTPBomNo", 554, r1, 100);
    at("lblProduct", 424, r2, 50);
    at("TxtProduct", 476, r2, 170);
    at("lblQty", 648, r2, 53);
    at("TxtQty", 702, r2, 50);
    at("lblUnit1", 756, r2, 34);
    at("lblQty2", 434, r4, 53);
    at("txtQty2", 488, r4, 64);
    at("lblUnit2", 556, r4, 34);
    at("lblBomRate", 594, r4, 30);
    at("txtRate", 626, r4, 80);
    at("cmdDocAdj", 600, r5, 188, 24);
    // Party row (the department boxes stand in the same place).
    at("lblParty", 4, r2, 76);
    lblParty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    at("TxtParty", 84, r2, 90);
    at("txtDept", 84, r2, 90);
    // The party list leaves room for the bill's output beside it.
    at("CboParty", 178, r2, k.hasBom ? 240 : 330);
    at("cboDept", 178, r2, 330);
    if (k.hasBill) {
        // The bill comes before the party in this window; it takes row 1's right side.
        at("lblBillNo", 382, r1, 50);
        at("txtBillNo", 434, r1, 110);
        at("lblBillDate", 552, r1, 60);
        at("DTPBillDate", 614, r1, 100);
    }
    // Reference pairs: two to a row, label, box, label, date.
    auto pair = [&](const char* l1, const char* b1, const char* l2, const char* d1, int x, int y) {
        // A longer label ("Linked Doc No.") takes its room from the box.
        int lw = 78;
        if (auto* l = findChild<QLabel*>(QLatin1String(l1)))
            lw = qBound(78, l->fontMetrics().horizontalAdvance(l->text()) + 2, 120);
        at(l1, x, y, lw);
        // What the label gains the box loses, so the box ends at x + 186 whatever the label's
        // width, 6 pixels before the date label. A label 100 wide leaves a box of 106 - 22 = 84;
        // at the upper bound of 120 the box is 64 wide.
        at(b1, x + lw + 2, y, 106 - (lw - 78));
        at(l2, x + 192, y, 80);
        at(d1, x + 274, y, 100);
    };
    pair("lblOrderNo", "TxtOrderNo", "lblOrderDate", "DTPOrderDate", 6, r3);
    QList<std::array<const char*, 4>> pairs;
    if (k.hasInvoice)
        pairs.append({"lblInvNo", "txtInvNo", "lblInvDate", "DtpInvDate"});
    if (k.hasDC)
        pairs.append({"lblDCNo", "txtDCNo", "lblDCDate", k.docId == 173 ? "DTPDCDate" : "dtpDCDate"});
    pairs.append({"lblLRNo", "txtLRNo", "lblLRDate", "DTPLRDate"});
    // Slots run left, right, row by row: 0 and 1 on row 3, 2 and 3 on row 4, later ones on row 5.
    // With both invoice and challan the pairs take slots 1, 2 and 3, and the vehicle falls to slot
    // 4, row 5 left. With neither, the LR pair takes slot 1 and the vehicle slot 2, row 4 left.
    auto rowY = [&](int slot) { return slot < 2 ? r3 : slot < 4 ? r4 : r5; };
    int slot = 1;  // slot 0 of row 3 holds the order
    for (const auto& p : pairs) {
        pair(p[0], p[1], p[2], p[3], slot % 2 == 0 ? 6 : 400, rowY(slot));
        ++slot;
    }
    const int ry = rowY(slot);
    // The vehicle and the transport name share the slot after the last pair. The right half of the
    // window is narrower, so their boxes are given less width there.
    if (slot % 2 == 0) {
        at("lblVehNo", 6, ry, 74);
        at("txtVehNo", 82, ry, 110);
        at("lblTnpt", 198, ry, 100);
        // The dispatch for process has its second quantity after it.
        at("txtTnpt", 300, ry, k.docId == 130 ? 130 : 200);
    } else {
        at("lblVehNo", 400, ry, 68);
        at("txtVehNo", 470, ry, 96);
        at("lblTnpt", 570, ry, 98);
        at("txtTnpt", 670, ry, 118);
    }
    // The report button stands on row 5 even when the reference rows end higher up, so the grid
    // starts below that row where the button exists: at 110 + 30 = 140.
    const int gridTop = (cmdDocAdj ? r5 : ry) + 30;
    const int bottom = h - 34;
    const int extraH = 96;
    // The item grid takes whatever height the fixed parts leave. With a window 500 high and a grid
    // top of 114, the bottom is 466 and the grid gets 466 - 114 - 96 - 10 = 246. A kind's heightTw
    // has to be large enough to keep this well above zero.
    const int gridH = bottom - gridTop - extraH - 10;
    Fg->setGeometry(6, gridTop, 11910 / kTw - 12, gridH);
    const int ey = gridTop + gridH + 6;
    fgExtra->setGeometry(6, ey, 5985 / kTw, extraH);
    at("lblRmk", 412, ey, 80, 18);
    // With a net amount the narration gives up its lower part: it ends at ey + 66 and the net line
    // begins at ey + 72. Without one it reaches down as far as the extra-field grid.
    at("txtRmk", 412, ey + 18, 368, LblNet ? 48 : extraH - 18);
    at("lblNet", 412, ey + 72, 80);
    at("LblNet", 640, ey + 72, 140);
    const char* buttons[] = {"CmdNew", "CmdEdit", "CmdSave", "CmdsavePrint", "CmdDelete", "CmdSearch",
                             "CmdPrint", "CmdLink", "cmdCancel", "cmdClose"};
    // The row just fits: eight buttons of 70, one of 84 and one of 104 make 748, nine gaps of 4
    // make 36, and from a start at 6 the last button ends at 790 of 794 pixels. A wider or an
    // added button needs room from the others.
    int bx = 6;
    for (const char* b : buttons) {
        const QLatin1String name(b);
        const int w = name == QLatin1String("CmdLink") ? 104 : name == QLatin1String("CmdsavePrint") ? 84 : 70;
        at(b, bx, h - 30, w, 26);
        bx += w + 4;
    }
}

// ---- load --------------------------------------------------------------------

void frmNote::FormLoad()
{
    if (m_loaded)
        return;
    // Set before the settings are read, so a load that fails is not tried a second time;
    // m_loadFailed marks it instead.
    m_loaded = true;
    const NoteKind& k = *m_kind;
    if (k.receipt)
        m_browse.setTexts({QStringLiteral("Search GRN"), QStringLiteral("Last GRN of the series"),
                           QStringLiteral("First GRN of the series"), false});
    else
        m_browse.setTexts({QStringLiteral("Search DC"), QStringLiteral("Last DC of the series"),
                           QStringLiteral("First DC of the series"), false});
    // Item grid headings and columns; the extra-field grid's.
    Fg->clearGrid();
    // The heading and one empty line, numbered 1 below: the state in which a new note starts.
    Fg->setRows(2);
    Fg->setFormatString(k.formatString);
    Fg->setCols(k.cols);
    Fg->setTextMatrix(1, 0, QStringLiteral("1"));
    fgExtra->clearGrid();
    fgExtra->setRows(1);
    fgExtra->setFormatString(ExtraFormatString());
    // Columns 3 and 4 are hidden by setupGrid but have to exist, since the editor's handlers take
    // the type code of the field from column 4.
    fgExtra->setCols(5);
    // The settings decide what the window checks and its saves write: a
    // window that can not read them is not opened (a failed read never
    // counts as "not set").
    if (!ReadWindowSettings(QStringLiteral("note window ") + m_className, [this] { LoadSettings(); })) {
        // The steps below are left out, so the lists stay empty and the link button has no
        // handler. Whoever told the window its kind has to look at this flag and close it, as
        // AssignId does.
        m_loadFailed = true;
        return;
    }
    // Comes after the settings because the hidden columns depend on m_hideRates and intBOMMode.
    setupGrid();
    // No pointer is kept here; ShowGrid gets the helper back through ReceiptGrid::of. The dispatch
    // helper, in contrast, is held in dispatchGrid.
    if (k.receipt)
        new ReceiptGrid(this);
    deside_Screen();
    FillCombos();
    ClearLockControls(this);
    ClearForm();
    SetMaxLengths();
    if (!k.receipt)
        dispatchGrid = new DispatchGrid(this);
    if (k.hasBom)
        new BomHeader(this);
    // Connected here and not in build with the other buttons, so loading from a link is possible
    // only after the whole load has run.
    connect(CmdLink, &QPushButton::clicked, this, [this] { link::LoadFromLink(*this); });
}

// A column is hidden by giving it width 0. It keeps its number and its text, so ids and source
// figures can travel in the grid unseen, and the column numbers stay the same whichever settings
// hide something.
void frmNote::setupGrid()
{
    const NoteKind& k = *m_kind;
    blnBrowseOpen = false;
    if (LblNet)
        ui::setTag(LblNet, QStringLiteral("val"));
    // The in-cell text box gets the grid's font as well, so a value keeps its look while it is
    // being edited.
    if (k.verdana) {
        QFont f = Fg->font();
        f.setFamily(QStringLiteral("Verdana"));
        Fg->setFont(f);
        txtGrid->setFont(f);
    }
    for (int c : k.hidden)
        Fg->setColWidth(c, 0);
    if (k.family == GridFamily::Sale) {
        Fg->setColWidth(17, 3000);
        Fg->setTextMatrix(0, 17, QStringLiteral(" Resone for Removal                         "));
    }
    if (m_hideRates)
        for (int c : k.rateCols)
            Fg->setColWidth(c, 0);
    // For the process receipt these three columns show up when intBOMMode is 2, and are hidden
    // with any other value.
    if (k.family == GridFamily::GrnProcess && intBOMMode != 2)
        for (int c : {10, 11, 12})
            Fg->setColWidth(c, 0);
    // Rows are at least as high as a combo box wants to be, so that the product list opened inside
    // a cell is not cut off.
    Fg->setRowHeightMin(CboPrd->sizeHint().height());
    // Enter, the commits' moves and the arrows stand only on the columns
    // shown: a value typed into a hidden one (the rate of a returnable
    // dispatch, say) could be neither seen nor meant.
    Fg->setSkipHiddenCols(true);
    // The quantity of a dispatch line is typed without scrolling: the name
    // column gives up the room.
    if (!k.receipt)
        docwin::FitColumnsInView(Fg, ColumnsOf(k.family).name, ColumnsOf(k.family).qty, 200);
    fgExtra->setColWidth(3, 0);
    fgExtra->setColWidth(4, 0);
    fgExtra->setSkipHiddenCols(true);
    docwin::FitColumnsInView(fgExtra, 2, 2, 60);
    fgExtra->setRowHeightMin(TxtExtra->sizeHint().height());
    if (k.family == GridFamily::Sale) {
        // Kept apart from the window title because the title changes: ShowDoc adds "(Linked)" to
        // this text, and ClearForm goes back to the plain one.
        strFrmCaption = QStringLiteral("GDN For Sales");
        setWindowTitle(strFrmCaption);
    }
}

// Kinds built without department boxes leave at once. For the others the two pairs lie on top of
// each other, so each call sets the visibility of both, not just of the pair that is wanted.
void frmNote::deside_Screen()
{
    if (!txtDept)
        return;
    const bool dept = kind().departmentParty;
    TxtParty->setVisible(!dept);
    CboParty->setVisible(!dept);
    txtDept->setVisible(dept);
    cboDept->setVisible(dept);
    if (dept)
        lblParty->setText(QStringLiteral("Department"));
}

// Fills the lists once, at load. One try covers all the reads: after a failure the user gets the
// message and the lists not reached yet stay empty, but the window still opens.
void frmNote::FillCombos()
{
    const NoteKind& k = *m_kind;
    try {
        const auto& mst = RequireConn(G.cnMst);
        if (CboType) {
            CboType->addItem(QStringLiteral("BO"));
            CboType->addItem(QStringLiteral("SC"));
        }
        docwin::FillParties(CboParty, kPartyTypes, k.partiesOfYear);
        docwin::FillProducts(CboPrd);
        for (auto rs = mst->query(QStringLiteral("select UnitId, UnitSName from UnitMst order by UnitSName")); rs.next();) {
            CboUnit->addItem(rs.str(QStringLiteral("UnitSName")), rs.lng(QStringLiteral("UnitId")));
            // The same rows also fill a map from id to name, from which unitName later names the
            // units of shown lines without a query for each.
            m_units.insert(rs.lng(QStringLiteral("UnitId")), rs.str(QStringLiteral("UnitSName")));
        }
        if (CboPack) {
            CboPack->clear();
            for (auto rs = mst->query(QStringLiteral("select TypeId, PackType from PackMst order by PackType")); rs.next();) {
                CboPack->addItem(rs.str(QStringLiteral("PackType")));
                m_packs.insert(rs.lng(QStringLiteral("TypeId")), rs.str(QStringLiteral("PackType")));
            }
            if (CboPack->count() > 0)
                CboPack->setText(CboPack->itemText(0));
        }
        // The list holds the departments of the current G.intNewId and G.intLocId. A stored note
        // may name one outside it; ShowDoc then reads the name from the master and shows it as
        // text.
        if (cboDept)
            for (auto rs = mst->query(QStringLiteral("select DeptId, DeptName from DeptMst where NewId = ? and LocId = ? "
                                                     "order by DeptName"),
                                      {G.intNewId, G.intLocId});
                 rs.next();)
                cboDept->addItem(rs.str(QStringLiteral("DeptName")), rs.lng(QStringLiteral("DeptId")));
    } catch (const std::exception& e) {
        reportError(e);
    }
}

void frmNote::SetMaxLengths()
{
    TxtDocPrefix->setMaxLength(20);
    TxtOrderNo->setMaxLength(20);
    txtLRNo->setMaxLength(20);
    txtVehNo->setMaxLength(20);
    txtTnpt->setMaxLength(m_kind->receipt ? 20 : 50);
    if (m_kind->receipt && txtDCNo)
        txtDCNo->setMaxLength(20);
}

// Nothing is caught here: FormLoad runs this inside ReadWindowSettings, and a failure has to get
// there for the window to stay shut. Most of the settings are single characters at fixed places of
// one stored text.
void frmNote::LoadSettings()
{
    const NoteKind& k = *m_kind;
    const auto& set = RequireConn(G.cnSet);
    // The seventh character of the setting, counted from 1: "0000002" gives mode 2. The row of
    // kind 172 is read whichever kind the window has. A text shorter than seven characters gives
    // an empty piece.
    if (k.readsBomMode)
        intBOMMode = int(
            Val(SettingText(set, QStringLiteral("select Set1 from DocSet where DocId = 172 and NewId = ?"), {G.intNewId}).mid(6, 1)));
    if (k.rateFromDocSet) {
        // The process receipt goes by the setting of kind 172, the others by that of their own
        // kind. A "2" as the first character hides the rate columns.
        const int kindOfSetting = k.family == GridFamily::GrnProcess ? 172 : m_docId;
        m_hideRates = SettingText(set, QStringLiteral("select Set1 from DocSet where NewId = ? and DocId = ?"),
                                  {G.intNewId, kindOfSetting})
                          .left(1) == QLatin1String("2");
    }
    ReadControlSettings();
    if (k.readsUnitSys)
        strUnitSys = SettingText(set, QStringLiteral("select Set1 from DocSet where LocId = ? and NewId = ? and DocId = 126"),
                                 {G.intLocId, G.intNewId})
                         .mid(7, 1);
    // The link-only rule is that of kind 125, in both kinds of the window.
    if (k.readsLinkOnly)
        blnLinkOnly = SettingText(G.cnMst,
                                  QStringLiteral("select AgQDefExt1 from AgQDef where NewId = ? and DocType2 = '1' and "
                                                 "DocId2 = 125 order by AgQDefId"),
                                  {G.intNewId})
                          .left(1) == QLatin1String("2");
    blnDocValid = IsDocValid(G.intNewId, QStringLiteral("1"), m_docId);
}

// Runs at load and again through ReadControlForCheck. A kind that does not read one of the
// settings gets back the value it already holds. The number form takes a single digit: "2" gives
// 2, while an empty text, "12" or a letter gives 0.
void frmNote::ReadControlSettings()
{
    const NoteKind& k = *m_kind;
    // Both read before either is kept: a failed read changes neither.
    const QString mode = k.readsSysSet ? ProductionMode() : strSysSet1;
    const QString control = k.readsStkCtrl || k.readsStkCtrlNum ? StockControlMode() : strStkCtrl;
    strSysSet1 = mode;
    strStkCtrl = control;
    // The process return keeps it as a number too, as its grid compares it.
    if (k.readsStkCtrlNum)
        intStkCtrl = control.size() == 1 && control.at(0).isDigit() ? control.toInt() : 0;
}

// Reads the control settings again so that a check goes by their present values, not by those of
// the load. As ReadControlSettings keeps nothing until both reads are through, a failure leaves
// the earlier values standing.
bool frmNote::ReadControlForCheck()
{
    return ReadCheckSettings([this] { ReadControlSettings(); });
}

void frmNote::ShowBOMFields()
{
    if (!m_kind->hasBom)
        return;
    const QString c = Str(GetFldVal(RequireConn(G.cnSet), QStringLiteral("select Set1 from DocSet where NewId = ? and DocId = ?"),
                                    {G.intNewId, m_docId}))
                          .mid(6, 1);
    // The two sides treat a missing setting differently. Kind 172 shows the bill-of-materials
    // boxes when the seventh character is "1", so an empty one hides them; the other kinds hide
    // them for "0", so an empty one shows them.
    const bool show = m_docId == 172 ? c == QLatin1String("1") : c != QLatin1String("0");
    // The list covers the fullest kind; names that this window never made, such as the second
    // quantity, are simply not found.
    for (const char* n : {"lblBomNo", "TxtBomNo", "CmdBOM", "DTPBomNo", "lblProduct", "TxtProduct", "lblQty", "TxtQty",
                          "lblUnit1", "lblQty2", "txtQty2", "lblUnit2", "lblBomRate", "txtRate"})
        if (auto* w = findChild<QWidget*>(QLatin1String(n)))
            w->setVisible(show);
}

// ---- clearing ---------------------------------------------------------------

void frmNote::ClearForm()
{
    // Brings the window's state back to "no note shown": ids, links, flags, tags and the proposed
    // prefix. The typed texts are left to ClearControls or ClearLockControls, which callers run
    // before this method. It runs at load, on Cancel, before a new note and while stepping.
    const NoteKind& k = *m_kind;
    if (!k.caption.isEmpty())
        setWindowTitle(k.family == GridFamily::Sale ? strFrmCaption : k.caption);
    docwin::EnableBrowsing(m_header);
    // An editor left open over a cell would stand over the lines of the next note, so all of them
    // are put away, as far as this kind has them.
    for (QWidget* ed : {static_cast<QWidget*>(txtGrid), static_cast<QWidget*>(CboPrd), static_cast<QWidget*>(CboUnit),
                        static_cast<QWidget*>(CboPack), static_cast<QWidget*>(TxtExtra)})
        if (ed)
            ed->hide();
    if (QList<int>{130, 172, 173, 125, 199, 126}.contains(m_docId))
        SetDTPDefDates(this);
    if (k.hasBom) {
        CboParty->setText(QString());
        for (QWidget* w : {static_cast<QWidget*>(TxtProduct), static_cast<QWidget*>(TxtQty), static_cast<QWidget*>(TxtBomNo)})
            ui::setTag(w, QString());
    }
    // The tag of the code box holds the id behind the typed code; ValidatePartyCode,
    // ValidatePartyName and ShowDoc set it. It has to go together with the text, or the party of
    // the earlier note would stay behind an empty box.
    ui::setTag(TxtParty, QString());
    if (txtDept)
        ui::setTag(txtDept, QString());
    // Zero means that no stored note is shown. The check of the number box relies on it: with no
    // id there is nothing to compare with the database.
    lngTrnId = 0;
    lngDocSF1Id = 0;
    curMdlDefMId = 0;
    lngLnkNew1Id = lngLnkTrn1Id = lngLnkTrn2Id = 0;
    lngPrevRow = 0;
    blnNewDoc = blnLinked = blnLinesLoaded = false;
    // "1" is the state of a note without a link; ShowDoc takes "2" as linked.
    strDocSttsId = QStringLiteral("1");
    if (!k.receipt)
        dblNetAmt = 0;
    if (k.family == GridFamily::GrnNonRet)
        blnEditMode = false;
    if (k.family == GridFamily::Sale)
        curAutoIsuSPId = curAutoRctSPId = AutoDocIds{};
    // With id 0 the grid is filled for this kind of note without any stored note behind it.
    fillExtraRows(0);
    try {
        // Entry goes on in the series used last. If that can not be read the prefix is left empty,
        // so that the prefix of an earlier note does not pass for the proposal.
        TxtDocPrefix->setText(LatestPrefix(m_docId));
    } catch (const std::exception& e) {
        reportError(e);
        TxtDocPrefix->clear();
    }
    ShowBOMFields();
}

// Errors end here, so a failed read of the extra fields costs the user a message but does not stop
// the clearing or showing that called it.
void frmNote::fillExtraRows(qint64 spId)
{
    try {
        docwin::FillExtraFields(fgExtra, m_docId, spId);
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// Brings the lines chosen in the selection window into the grid. It works on the selection window
// that is current; without one it does nothing. Each side has its own grid helper, and the
// progress bar is handed on for kind 173 alone.
void frmNote::ShowGrid(QProgressBar* pg)
{
    frmPrdOrdSel* sel = frmPrdOrdSel::Current();
    if (!sel)
        return;
    try {
        if (m_kind->receipt) {
            if (auto* g = ReceiptGrid::of(this))
                g->ShowGrid(sel->ArrSelPrd);
        } else if (dispatchGrid) {
            dispatchGrid->ShowGrid(sel->ArrSelPrd, m_docId == 173 ? pg : nullptr);
        }
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(showing in grid) "), e, ui::vbInformation, QStringLiteral("Information message"));
    }
}

void frmNote::CmdNewClick()
{
    // Held at a save whose fate is not known yet: no action of the window
    // changes what it holds, however the action was reached.
    if (save::refusedWhileNotKnown(*this))
        return;
    // The order matters: the prefix check writes the next number of the series into the number
    // box, and the number check then looks for just that number and can offer a new note.
    ValidatePrefix();
    ValidateDocNo();
    blnNewDoc = true;
}

// Drops what the window holds and returns to the number boxes. The values are cleared before
// ClearForm, since ClearForm writes the latest prefix into a box that the clearing would empty
// again.
void frmNote::CmdCancelClick()
{
    if (save::refusedWhileNotKnown(*this))
        return;
    lngTrnId = 0;
    ClearControls(this);
    // Clearing takes the line number away too; the first empty line gets its 1 back, as at load
    // and in startNewDoc.
    Fg->setTextMatrix(1, 0, QStringLiteral("1"));
    ClearLockControls(this);
    ClearForm();
    closeSeries();
    TxtDocPrefix->setFocus();
    blnNewDoc = false;
}

void frmNote::CmdCloseClick()
{
    // A true result means that the close has been dealt with there, so the usual question about
    // leaving is not asked on top of it.
    if (docwin::CloseWhileFateUnknown(this))
        return;
    if (docwin::ConfirmQuit(m_kind->family == GridFamily::GrnNonRet))
        close();
}

// The frame's adjustSize in showEvent goes by this hint, so it has to give the size that
// layoutControls reckoned with.
QSize frmNote::sizeHint() const
{
    return {11910 / kTw, m_kind->heightTw / kTw};
}

void frmNote::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Placed once near the main window's top left corner (the dispatch for
    // process a little lower and to the right).
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !m_placed) {
        // A window is shown again after being minimised or hidden, for instance; the flag keeps it
        // where the user has moved it since.
        m_placed = true;
        sub->adjustSize();
        // 300 / 15 and 360 / 15 give the point 20, 24 for kind 130. For the others 10 / 15 is 0 in
        // whole numbers, so they stand exactly in the corner.
        sub->move(m_docId == 130 ? QPoint(300 / kTw, 360 / kTw) : QPoint(10 / kTw, 0));
    }
}

void frmNote::closeEvent(QCloseEvent* e)
{
    closeSeries();
    QWidget::closeEvent(e);
}

// ---- numbering ----------------------------------------------------------------

QList<int> frmNote::seriesKinds(bool others)
{
    // With others false this names the kinds whose numbers count when the next one is proposed;
    // with others true, further kinds that may already have used a number. A receipt numbers
    // within its own kind, so it has no others.
    if (m_kind->receipt)
        return others ? QList<int>{} : QList<int>{m_docId};
    if (others) {
        strSrFilter = GetOtherGDNSrFilter(m_docId, RequireConn(G.cnSet));
        return KindsOfFilter(strSrFilter);
    }
    // Read with errors raised: a failed read never narrows the series.
    return NumberSeriesKinds(m_docId);
}

void frmNote::ValidatePrefix()
{
    // The series and the number are read over several connections: a lost
    // server session is told once.
    const LostSessionScope lostOnce;
    try {
        ProposeNumber();
    } catch (const std::exception& e) {
        reportError(e);
        // The 0 is a mark of failure, not a number of the series; m_numberUnread tells the two
        // apart until a later read succeeds.
        txtDocNo->setText(QStringLiteral("0"));
        m_numberUnread = true;
    }
    // The prefix may have changed, so a series opened by the arrows for the old one is given up.
    closeSeries();
}

// Leaves errors to its caller. The flag is cleared last, after the number is in its box, so a
// failed read can not make an old number look like a fresh one.
void frmNote::ProposeNumber()
{
    const double next = NextNoteNo(seriesKinds(false), TxtDocPrefix->text());
    txtDocNo->setText(DocNoText(next));
    m_numberUnread = false;
}

// Supplies the shared number check with what is special to this window: how to find, show, clear,
// start and put back a note. The order of these steps lies in docwin::CheckDocNo; the lambdas
// refer to this window and serve for the length of the call.
bool frmNote::ValidateDocNo()
{
    docwin::DocNoCheck c;
    c.question = m_kind->receipt ? QStringLiteral("Do you want to add new GRN?")
                                 : QStringLiteral("Do you want to add new delivery challan?");
    c.clearWindow = [this] {
        ClearControls(this);
        ClearForm();
    };
    // Gives the id of the stored note, 0 when the number is unused, or -1 when a dispatch of
    // another kind with a common series has it. If 15 is not found for this kind but is stored for
    // another one, the user is told and -1 comes back, which keeps the number from looking free.
    c.find = [this](const QString& prefix, double no) -> qint64 {
        const qint64 found = FindNoteNo({m_docId}, prefix, no, true);
        if (!found && !m_kind->receipt) {
            const QList<int> others = seriesKinds(true);
            if (!others.isEmpty() && FindNoteNo(others, prefix, no, false) > 0) {
                ui::MsgBox(QStringLiteral("This number is found in other document with common series."), ui::vbInformation,
                           QStringLiteral("Informative message"));
                return -1;
            }
        }
        return found;
    };
    c.show = [this](qint64 id) { return ShowDocById(id); };
    c.startNew = [this](const QString& prefix, qint64 number) { startNewDoc(prefix, number); };
    c.putBack = [this] { putBackNumber(); };
    c.report = [this](const std::exception& e) { reportError(e); };
    // std::rint in its usual mode rounds a half to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    c.whole = [](double no) { return qint64(std::rint(no)); };
    // Tells whether a shown note still is as it was read. With no note shown the answer is yes; a
    // comparison that fails is reported and counts as a change, so an error is not taken for
    // "nothing was changed".
    c.stillAsShown = [this] {
        if (lngTrnId <= 0)
            return true;
        try {
            return save::stillAsShown(*this);
        } catch (const std::exception& e) {
            reportError(e);
            return false;
        }
    };
    return docwin::CheckDocNo(m_header, c, blnNewDoc);
}

void frmNote::startNewDoc(const QString& prefix, qint64 number)
{
    closeSeries();
    CmdsavePrint->setEnabled(true);
    // ClearForm overwrites the prefix box with the latest prefix, which is why the wanted prefix
    // and number are passed along beside the clearing step.
    docwin::OpenForEntry(this, m_header, prefix, number, [this] {
        ClearControls(this);
        ClearForm();
        Fg->setTextMatrix(1, 0, QStringLiteral("1"));
    });
    if (m_docId == 130)
        TxtQty->setEnabled(false);
    DTPDate->setFocus();
    // Set at the end because ClearForm, part of the clearing above, turns the flag off.
    blnNewDoc = true;
}

// Undoes a number typed over the shown note, going by lngTrnId, so that printing and searching
// start from the note the window really shows.
void frmNote::putBackNumber() { docwin::PutBackNoteNumber(m_header, lngTrnId); }

// ---- showing a saved document ---------------------------------------------------

bool frmNote::ShowDocById(qint64 spId)
{
    // The whole note is read before the window is touched. When the read fails or finds nothing,
    // what was on the screen is still there, and the false result keeps the callers from enabling
    // Edit and Delete.
    std::optional<SavedNote> note;
    try {
        note = ReadNote(spId, m_docId);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    if (!note) {
        ui::MsgBox(QStringLiteral("This document no longer exists or has no lines. It may have been deleted by another user."),
                   ui::vbInformation, QStringLiteral("Information message"));
        // The series held for the arrows may still list the vanished note, so it is read again.
        m_browse.reread([this](const std::exception& e) { reportError(e); });
        return false;
    }
    ShowDoc(*note);
    return true;
}

// Shows the note under the number it was saved with, then lets the arrows go on from that number
// instead of from where the series stood before.
void frmNote::NoteSaved(const QString& prefix, const QString& docNo)
{
    docwin::ShowSaved(this, prefix, docNo);
    m_browse.resumeAfter(prefix, Val(docNo));
}

// Paints a note that ReadNote has already fetched; the names of party, department and products are
// looked up here on the way. The header comes first, then the lines, and the number boxes are
// marked as shown after everything is in place.
void frmNote::ShowDoc(const SavedNote& note)
{
    const NoteKind& k = *m_kind;
    const QVariantMap& sp = note.sp;
    // Nothing of the document shown before stays in a box this one leaves empty.
    ClearValues(this);
    if (LblNet) {
        dblNetAmt = 0;
        LblNet->clear();
    }
    // Has to be set before the queries below and before the extra fields are filled, since they
    // look up by this id.
    lngTrnId = Fld(sp, QStringLiteral("SPId")).toLongLong();
    lngDocVer = Fld(sp, QStringLiteral("Ver")).toLongLong();
    curMdlDefMId = qint64(Val(GetFldVal(G.cnYear,
                                        QStringLiteral("select MdlDefMId from MdlsDefM where MdlId = 19 and EngnId = 2 and "
                                                       "MdlFrTrnId = ? order by MdlDefMId limit 1"),
                                        {lngTrnId})));
    // Follows the register entry found above to its own transaction. Without an entry there is
    // nothing to follow, and the id is 0.
    lngDocSF1Id = curMdlDefMId > 0 ? qint64(Val(GetFldVal(G.cnYear,
                                                          QStringLiteral("select EngnFrTrnId from MdlsDefM where MdlDefMId = ?"),
                                                          {curMdlDefMId})))
                                   : 0;
    if (k.family == GridFamily::Sale)
        showAutoDocs(lngTrnId);

    TxtDocPrefix->setText(Str(Fld(sp, QStringLiteral("DocPref"))));
    txtDocNo->setText(DocNoText(Fld(sp, QStringLiteral("DocNo"))));
    setDate(DTPDate, Fld(sp, QStringLiteral("DocDate")));
    // The same stored field holds a department's id in department notes and an account's id in the
    // others, so kind() decides which master it is looked up in and which box gets the tag.
    const qint64 party = qint64(Val(Fld(sp, QStringLiteral("Act1Id"))));
    if (kind().departmentParty) {
        txtDept->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select DeptCode from DeptMst where DeptId = ?"), {party})));
        ui::setTag(txtDept, QString::number(party));
    } else {
        TxtParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {party})));
        ui::setTag(TxtParty, QString::number(party));
    }
    if (txtDCNo) {
        txtDCNo->setText(Str(Fld(sp, QStringLiteral("DCNo"))));
        setDate(dtpDCDate, Fld(sp, QStringLiteral("DCDate")));
    }
    TxtOrderNo->setText(Str(Fld(sp, QStringLiteral("PONo"))));
    setDate(DTPOrderDate, Fld(sp, QStringLiteral("PODate")));
    if (txtInvNo) {
        txtInvNo->setText(Str(Fld(sp, QStringLiteral("BillNo"))));
        setDate(DtpInvDate, Fld(sp, QStringLiteral("BillDate")));
    }
    // The stored bill number and date go into the invoice boxes or the bill boxes, whichever pair
    // this kind has.
    if (txtBillNo) {
        txtBillNo->setText(Str(Fld(sp, QStringLiteral("BillNo"))));
        setDate(DTPBillDate, Fld(sp, QStringLiteral("BillDate")));
    }
    txtLRNo->setText(Str(Fld(sp, QStringLiteral("LRNo"))));
    setDate(DTPLRDate, Fld(sp, QStringLiteral("LRDate")));
    txtVehNo->setText(Str(Fld(sp, QStringLiteral("VehNo"))));
    txtTnpt->setText(Str(Fld(sp, QStringLiteral("TPTName"))));
    if (CboType) {
        // The type is stored as a digit: 1 stands for BO and 2 for SC. Any other value selects
        // nothing here.
        const QString t = Str(Fld(sp, QStringLiteral("IssTime")));
        if (t == QLatin1String("1"))
            CboType->setCurrentIndex(CboType->findText(QStringLiteral("BO")));
        else if (t == QLatin1String("2"))
            CboType->setCurrentIndex(CboType->findText(QStringLiteral("SC")));
    }
    if (auto* bom = BomHeader::of(this))
        bom->ShowHeader(sp);

    // The party list: the entry of the party; a party that the list does not
    // hold (the returnable dispatch lists the year's parties only) shows its
    // name.
    ui::ComboBox* list = kind().departmentParty ? cboDept : CboParty;
    // Kinds with a bill of materials take the name from the master even if the list has the party.
    // In both cases the selection is taken off first, so that the name stands as plain text and
    // does not belong to an older entry.
    if (k.hasBom || list->findId(party) < 0) {
        const QString name = kind().departmentParty
                                 ? Str(GetFldVal(G.cnMst, QStringLiteral("select DeptName from DeptMst where DeptId = ?"), {party}))
                                 : Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = ?"), {party}));
        list->setListIndex(-1);
        list->setText(name);
    } else {
        SetCboSel(list, party, QString());
    }
    txtRmk->setPlainText(Str(Fld(sp, QStringLiteral("DocRmk"))));
    strDocSttsId = Str(Fld(sp, QStringLiteral("SttsId")));
    // Status "2" marks a linked note; the window title below is chosen by it.
    blnLinked = strDocSttsId == QLatin1String("2");
    if (k.family == GridFamily::Sale)
        setWindowTitle(blnLinked ? strFrmCaption + QStringLiteral("   (Linked)") : strFrmCaption);
    else
        setWindowTitle(blnLinked ? k.linkedCaption : k.showCaption);
    lngLnkTrn1Id = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select LnkTrn1Id from LnkTrn1 where DocType = '1' and TrnId = ?"),
                                        {lngTrnId})));
    ShowDocLines(note);
    if (auto* bom = BomHeader::of(this)) {
        bom->ShowSaved(lngTrnId);
        bom->enableReport(true);
    }
    docwin::MarkShown(m_header);
    Fg->setEnabled(true);
    CmdPrint->setEnabled(true);
}

// Looks up the two notes of kinds 180 and 179 that System ties to this sale, with their register
// entries for engines 2 and 3. Each id leads to the next one, and the later steps run only for an
// id above 0, so a missing note or entry leaves zeros for what would follow from it.
void frmNote::showAutoDocs(qint64 spId)
{
    auto read = [&](int dstDocId) {
        AutoDocIds ids;
        const auto& cn = G.cnYear;
        ids.systemId = qint64(Val(GetFldVal(cn,
                                            QStringLiteral("select SystemId from System where ScrType = '1' and ScrId = ? and "
                                                           "ScrDocId = ? and DstType = '1' and DstDocId = ?"),
                                            {spId, m_docId, dstDocId})));
        ids.spId = qint64(Val(GetFldVal(cn, QStringLiteral("select DstId from System where SystemId = ?"), {ids.systemId})));
        const QString reg = QStringLiteral("select MdlDefMId from MdlsDefM where MdlId = 19 and EngnId = ? and MdlFrTrnId = ?");
        ids.mdlDefMStore = ids.spId > 0 ? qint64(Val(GetFldVal(cn, reg, {2, ids.spId}))) : 0;
        ids.mdlDefMFloor = ids.spId > 0 ? qint64(Val(GetFldVal(cn, reg, {3, ids.spId}))) : 0;
        const QString eng = QStringLiteral("select EngnFrTrnId from MdlsDefM where MdlDefMId = ?");
        ids.sf1Id = ids.mdlDefMStore > 0 ? qint64(Val(GetFldVal(cn, eng, {ids.mdlDefMStore}))) : 0;
        ids.psf1Id = ids.mdlDefMFloor > 0 ? qint64(Val(GetFldVal(cn, eng, {ids.mdlDefMFloor}))) : 0;
        return ids;
    };
    curAutoRctSPId = read(180);
    curAutoIsuSPId = read(179);
}

// Names come from the map filled at load. An id that is not in it, such as a unit added since
// then, gives an empty text; packName works the same way.
QString frmNote::unitName(const QVariant& id) const
{
    return m_units.value(qint64(Val(id)));
}

QString frmNote::packName(const QVariant& id) const
{
    return m_packs.value(qint64(Val(id)));
}

// Builds the item grid anew, one row for each stored line, then adds an empty line, works out the
// total and fills the extra fields. The hidden columns are written as well: ids, decimals and
// saved quantities stay with their line that way. ColumnsOf gives the column numbers of the
// family.
void frmNote::ShowDocLines(const SavedNote& note)
{
    const NoteKind& k = *m_kind;
    const GridColumns& c = ColumnsOf(k.family);
    struct Product {
        QString code, name, ext1;
        QVariant conv;
    };
    // Each product is read once per call, however many lines name it. A failed or empty read is
    // kept as a blank product too, so ten lines of the same unreadable product cause one query,
    // and reported limits the messages to one for the whole note.
    QHash<qint64, Product> products;
    bool reported = false;
    auto product = [&](const QVariant& idValue) -> Product {
        const qint64 id = qint64(Val(idValue));
        auto it = products.find(id);
        if (it != products.end())
            return *it;
        Product p;
        try {
            auto rs = RequireConn(G.cnMst)->query(
                QStringLiteral("select PrdCode, PrdName, PrdExt1, UnitConv from PrdMst where PrdId = ?"), {id});
            if (rs.next())
                p = {rs.str(QStringLiteral("PrdCode")), rs.str(QStringLiteral("PrdName")), rs.str(QStringLiteral("PrdExt1")),
                     rs.value(QStringLiteral("UnitConv"))};
        } catch (const std::exception& e) {
            if (!reported)
                reportError(e);
            reported = true;
        }
        products.insert(id, p);
        return p;
    };
    // A negative column number means that this family does not have the column, so the lines below
    // can name columns without asking for each family.
    auto set = [this](int row, int col, const QString& text) {
        if (col >= 0)
            Fg->setTextMatrix(row, col, text);
    };
    // A stored quantity with the line's decimals, so that it reads back as
    // stored (an unchanged save keeps it); Null stays empty.
    auto qty = [](const QVariant& v, int dec) { return v.isNull() ? QString() : docwin::FigureText(Val(v), dec); };

    const bool receipt = k.receipt;
    // Only the heading row is kept, which drops the lines of the note shown before.
    Fg->setRows(1);
    dblNetAmt = 0;
    double net = 0;
    for (const QVariantMap& line : note.lines) {
        // The row count before growing is the index of the new row: with the heading alone it is
        // 1, so the first line lands in row 1.
        const int row = Fg->rows();
        Fg->setRows(row + 1);
        const Product p = product(Fld(line, QStringLiteral("PrdId")));
        const int d = PrdQtyDec(p.ext1);
        const double q = Val(Fld(line, QStringLiteral("Qty")));
        const double rate = Val(Fld(line, QStringLiteral("Rate")));
        set(row, 0, Str(Fld(line, QStringLiteral("SrNo"))));
        set(row, c.code, p.code);
        set(row, c.name, p.name);
        set(row, c.prdId, Str(Fld(line, QStringLiteral("PrdId"))));
        set(row, c.unitId, Str(Fld(line, QStringLiteral("UnitId"))));
        set(row, c.unit, unitName(Fld(line, QStringLiteral("UnitId"))));
        if (!receipt) {
            // Rates and amounts of dispatches are shown without decimals, except for the ReSale
            // family, which shows two.
            int rdec = 0;
            if (k.family == GridFamily::ReSale) {
                rdec = 2;
                set(row, c.extra16, QString::number(d));
            } else if (k.family == GridFamily::Process) {
                set(row, c.decimals, QString::number(d));
            }
            const QString qtyText = docwin::FigureText(q, d);
            const QString rateText = FormatDec(rate, rdec);
            // The amount comes from the stored rate, not from the rate text. Quantity 3 at 2.4 is
            // 7.2: ReSale shows 7.20, the other dispatches 7.
            const QString amount = FormatDec(q * rate, rdec);
            set(row, c.qty, qtyText);
            set(row, c.rate, rateText);
            set(row, c.srcRate, rateText);
            set(row, c.amount, amount);
            set(row, c.packId, Str(Fld(line, QStringLiteral("PackId"))));
            set(row, c.artNo, Str(Fld(line, QStringLiteral("ArtNo"))));
            set(row, c.packName, packName(Fld(line, QStringLiteral("PackId"))));
            set(row, c.remark, Str(Fld(line, QStringLiteral("PrdExt3"))));
            set(row, c.reason, Str(Fld(line, QStringLiteral("RgEntNo"))));
            if (k.family == GridFamily::PrRet)
                set(row, c.extra16, Str(Fld(line, QStringLiteral("LnkSPDetId"))));
            if (k.family == GridFamily::Process) {
                set(row, c.savedQty, qtyText);
                set(row, c.srcBal, Str(Fld(line, QStringLiteral("Qty4"))));
                const QVariant unit2 = Val(Fld(line, QStringLiteral("Unit2Id")));
                set(row, c.unit2Id, Str(unit2));
                set(row, c.convUnit, unitName(unit2));
                set(row, c.convQty, qty(Fld(line, QStringLiteral("Qty5")), d));
                set(row, c.conv, Str(p.conv));
            }
            // The running total is rounded after each line, so it is the sum of the amounts as
            // shown and gathers no binary remainders: 0.10 and 0.20 give 0.30, not
            // 0.30000000000000004.
            net = Val(FormatDec(net + Val(amount), rdec));
        } else {
            set(row, c.decimals, QString::number(d));
            set(row, c.poQty, qty(Fld(line, QStringLiteral("Qty6")), d));
            set(row, c.chlQty, qty(Fld(line, QStringLiteral("Qty")), d));
            set(row, c.rcvQty, qty(Fld(line, QStringLiteral("Qty1")), d));
            set(row, c.rejQty, qty(Fld(line, QStringLiteral("Qty2")), d));
            const QString acc = qty(Fld(line, QStringLiteral("Qty3")), d);
            set(row, c.accQty, acc);
            set(row, c.savedQty, acc);
            if (c.rate >= 0) {
                const QString rateText = FormatDec(rate, 2);
                set(row, c.rate, rateText);
                // The amount of the texts shown: 2.33 x 3 = 6.99.
                set(row, c.amount, FormatDec(Val(rateText) * Val(acc), 2));
            }
            if (k.family == GridFamily::GrnProcess) {
                // The second product goes through the same lookup as the first, but only for an id
                // above 0; a line without one causes no query and shows an empty name.
                const QVariant prd2 = Fld(line, QStringLiteral("PrdId2"));
                set(row, c.retPrdId, Str(Val(prd2)));
                set(row, c.ret, Val(prd2) > 0 ? product(prd2).name : QString());
                set(row, c.retQty, Str(Fld(line, QStringLiteral("QtyPrd2"))));
                set(row, c.retRate, Str(Fld(line, QStringLiteral("RatePrd2"))));
            }
            if (k.family == GridFamily::GrnReturn) {
                const QVariant unit2 = Val(Fld(line, QStringLiteral("Unit2Id")));
                set(row, c.unit2Id, Str(unit2));
                set(row, c.convUnit, unitName(unit2));
                set(row, c.convQty, qty(Fld(line, QStringLiteral("Qty5")), d));
                set(row, c.conv, Str(p.conv));
            }
        }
    }
    // An empty line for further entry closes the grid, and its index is also its number: after
    // three stored lines the row count is 4, so row 4 is added and numbered 4.
    const int last = Fg->rows();
    Fg->setRows(last + 1);
    Fg->setTextMatrix(last, 0, QString::number(last));
    if (LblNet) {
        LblNet->setText(FormatDec(net, k.family == GridFamily::ReSale ? 2 : 0));
    } else if (k.family == GridFamily::GrnProcess) {
        // CalcNetAmt: the total of the amount column.
        double sum = 0;
        // The loop runs over the empty last line too; with no amount in it, it adds nothing. This
        // family has no net label, so the total is kept in dblNetAmt without being shown.
        for (int r = 1; r < Fg->rows(); ++r)
            sum += Val(Fg->textMatrix(r, c.amount));
        dblNetAmt = sum;
    }
    if (LblNet)
        dblNetAmt = net;
    fillExtraRows(lngTrnId);
}

// ---- search and stepping -------------------------------------------------------------

void frmNote::CmdSearchClick()
{
    if (save::refusedWhileNotKnown(*this))
        return;
    // A search left without a document leaves the number boxes as they were:
    // an emptied prefix would propose a series of its own to the next New.
    const QString shownPrefix = TxtDocPrefix->text(), shownNo = txtDocNo->text();
    if (lngTrnId > 0)
        putBackNumber();
    blnNewDoc = false;
    G.intRptDocId = qint16(m_docId);
    // The dialog takes the kind from G.intRptDocId and leaves its choice in G.lngSrchId. Setting
    // that to 0 first keeps the choice of an earlier search from being taken for a new one.
    G.lngSrchId = 0;
    {
        // The dialog may delete itself on closing.
        QPointer<frmSearchDoc> dlg = new frmSearchDoc(this);
        dlg->exec();
        // If the dialog has already deleted itself the QPointer is null, and deleting a null
        // pointer does nothing; otherwise it is freed here.
        delete dlg.data();
    }
    // Without a choice the id of the shown note stays, and that note is read again from the
    // database. The number boxes are restored when there is no note at all or when the read fails.
    if (G.lngSrchId > 0)
        lngTrnId = G.lngSrchId;
    if (lngTrnId > 0 && ShowDocById(lngTrnId)) {
        CmdEdit->setEnabled(true);
        CmdDelete->setEnabled(true);
        closeSeries();
    } else {
        TxtDocPrefix->setText(shownPrefix);
        txtDocNo->setText(shownNo);
        if (m_kind->family == GridFamily::GrnNonRet)
            TxtDocPrefix->setFocus();
    }
}

void frmNote::CmdPrintClick()
{
    if (save::refusedWhileNotKnown(*this))
        return;
    // Printing goes by lngTrnId, the stored note. The number boxes are set back first, so that
    // they do not show a number other than that of the note being printed.
    putBackNumber();
    PrintDocument(this, m_docId, qint32(lngTrnId));
}

// Prints the note named by G.lngPrnTrnId instead of the one in lngTrnId, so that id has to be set
// before the call.
void frmNote::PrintSaved()
{
    if (save::refusedWhileNotKnown(*this))
        return;
    PrintDocument(this, m_docId, G.lngPrnTrnId);
}

void frmNote::CmdUpClick() { step(true); }
void frmNote::CmdDownClick() { step(false); }

void frmNote::ReadSeriesAgain()
{
    m_browse.reread([this](const std::exception& e) { reportError(e); });
    // After a delete the series stands at its first document.
    if (blnBrowseOpen)
        browsePos = 0;
}

void frmNote::closeSeries() { m_browse.close(); }

// Both arrows end here. The texts of the number boxes tell the series where to start, and it
// answers with the id to show, or 0 for none. Edit and Delete are enabled after the note has been
// shown, so a failed read does not offer them.
void frmNote::step(bool up)
{
    if (save::refusedWhileNotKnown(*this))
        return;
    const LostSessionScope lostOnce;
    const qint64 id = m_browse.step(
        up, TxtDocPrefix->text(), txtDocNo->text(),
        [this] {
            ClearControls(this);
            ClearForm();
        },
        [this](const std::exception& e) { reportError(e); });
    if (id && ShowDocById(id)) {
        CmdEdit->setEnabled(true);
        CmdDelete->setEnabled(true);
    }
}

// ---- party, department, date ------------------------------------------------------------

bool frmNote::partyTypeOk(qint64 actId)
{
    // False both for an account of another group type and for an id that has no account or group
    // at all, since the join then finds no row.
    return RecExists(G.cnMst,
                     QStringLiteral("select 1 from ActMst a join ActGrpMst g on g.ActGrpId = a.ActGrpId where a.ActId = ? "
                                    "and g.ActGrpType in ") + QLatin1String(kPartyTypes),
                     {actId});
}

// True lets the user leave the box; an empty code passes. A code that fits puts its id into the
// tag and the party's name into the list, so the two boxes describe the same party.
bool frmNote::ValidatePartyCode()
{
    const QString code = TxtParty->text();
    if (code.isEmpty())
        return true;
    const qint64 id = docwin::FindPartyByCode(code);
    if (id == 0)
        return false;
    if (!partyTypeOk(id)) {
        ui::MsgBox(QStringLiteral("There is no party with this code."), ui::vbOKOnly, QString());
        // The account exists but is of the wrong type. Tag and list are emptied, so that the party
        // chosen earlier does not stay behind the refused code.
        ui::setTag(TxtParty, QString());
        CboParty->setListIndex(-1);
        return false;
    }
    ui::setTag(TxtParty, QString::number(id));
    CboParty->setText(docwin::PartyName(id));
    return true;
}

// The way back from name to code. An empty name clears the code and its id and passes; a name of a
// fitting account fills them. Any other name gives false, also after Yes: the box is then checked
// again on the next leaving, and finds the account if it was added in the meantime.
bool frmNote::ValidatePartyName()
{
    const QString name = CboParty->text();
    if (name.isEmpty()) {
        TxtParty->clear();
        ui::setTag(TxtParty, QString());
        blnNewParty = false;
        return true;
    }
    const qint64 id = docwin::PartyIdByName(name);
    if (id > 0 && partyTypeOk(id)) {
        // The flag is left from an earlier Yes, so the account is newer than the list, which was
        // filled at load; it is added now with its id.
        if (blnNewParty)
            CboParty->addItem(name.toUpper(), id);
        blnNewParty = false;
        TxtParty->setText(docwin::PartyCode(id));
        ui::setTag(TxtParty, QString::number(id));
        return true;
    }
    // Only a user who may add accounts is offered the account master.
    int answer = ui::vbNo;
    if (!MayAddParty())
        ui::MsgBox(QStringLiteral("There is no party with this name."), ui::vbOKOnly, QString());
    else
        answer = ui::MsgBox(QStringLiteral("There is no party with this name.\n Do you want to add new one?"),
                            ui::vbYesNo | ui::vbQuestion, QString());
    if (answer == ui::vbYes) {
        blnNewParty = true;
        NewPartyMaster(name);
    } else {
        blnNewParty = false;
        // An id here means that the name belongs to an account of a type not accepted. The code
        // box is emptied so that it does not go on naming a party beside the refused name.
        if (id > 0) {
            TxtParty->clear();
            ui::setTag(TxtParty, QString());
        }
    }
    return false;
}

void frmNote::NewPartyMaster(const QString& name)
{
    // The account master adds the party (name locked, group preset, New);
    // leaving the name box again then finds it. Opening the master from here
    // needs the right to the master itself.
    OpenPartyMaster(name, m_kind->newPartyGroup);
}

void frmNote::ValidateDeptCode()
{
    const QString code = txtDept->text();
    if (code.isEmpty())
        return;
    // Case and outer spaces do not count: " st1 " finds ST1. Where several departments fit, the
    // one with the lowest id is taken, so the result does not depend on the order of the rows.
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select DeptId from DeptMst where NewId = ? and "
                                                          "upper(trim(DeptCode)) = upper(trim(?)) order by DeptId limit 1"),
                                           {G.intNewId, code})));
    if (id == 0) {
        ui::MsgBox(QStringLiteral("There is no Dept with this code."), ui::vbOKOnly, QString());
        return;
    }
    if (RecExists(G.cnMst, QStringLiteral("select 1 from DeptMst where DeptId = ?"), {id})) {
        ui::setTag(txtDept, QString::number(id));
        cboDept->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select DeptName from DeptMst where DeptId = ?"), {id})));
    } else {
        ui::MsgBox(QStringLiteral("There is no Dept with this code."), ui::vbOKOnly, QString());
        ui::setTag(txtDept, QString());
        cboDept->setListIndex(-1);
    }
}

// Does for departments what ValidatePartyName does for parties, but gives no result, so the box
// can be left whatever the answer. An empty name clears the code and its id.
void frmNote::ValidateDeptName()
{
    const QString name = cboDept->text();
    if (name.isEmpty()) {
        txtDept->clear();
        ui::setTag(txtDept, QString());
        blnNewParty = false;
        return;
    }
    const qint64 id = qint64(Val(GetFldVal(G.cnMst,
                                           QStringLiteral("select DeptId from DeptMst where NewId = ? and "
                                                          "upper(trim(DeptName)) = upper(trim(?)) order by DeptId limit 1"),
                                           {G.intNewId, name})));
    const bool readsBack = id > 0 && RecExists(G.cnMst, QStringLiteral("select 1 from DeptMst where DeptId = ?"), {id});
    if (readsBack) {
        // An earlier Yes is still remembered, and the department now exists, so it joins the list
        // under its id.
        if (blnNewParty)
            cboDept->addItem(name.toUpper(), id);
        blnNewParty = false;
        txtDept->setText(Str(GetFldVal(G.cnMst, QStringLiteral("select DeptCode from DeptMst where DeptId = ?"), {id})));
        ui::setTag(txtDept, QString::number(id));
        return;
    }
    // Departments are kept by another module: Yes only remembers the wish,
    // so that the department joins the list once it exists.
    const int answer = ui::MsgBox(QStringLiteral("There is no Dept with this name.\n Do you want to add new one?"),
                                  ui::vbYesNo | ui::vbQuestion, QString());
    blnNewParty = answer == ui::vbYes;
    if (!blnNewParty && id > 0) {
        txtDept->clear();
        ui::setTag(txtDept, QString());
    }
}

// The date is not refused: it is replaced by what FitFinYrDate makes of it for the period from
// G.dtFrDt to G.dtToDt.
void frmNote::ValidateDate()
{
    DTPDate->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPDate->value()));
}

void frmNote::ShowExtraEditor(int keyAscii, bool numeric)
{
    ui::openTextEditor(TxtExtra, fgExtra, keyAscii, numeric);
}

// Checks the typed text against the type code in column 4 of the current row and passes the
// verdict to the wiring of the extra fields. It writes nothing into the cell itself.
bool frmNote::CommitExtraCell()
{
    return docwin::CheckExtraValue(fgExtra->textMatrix(fgExtra->row(), 4).trimmed(), TxtExtra->text(), false);
}

// Most catch blocks of the window end here, so their messages share one heading. It does not throw
// the error on; each caller decides what state the window is left in.
void frmNote::reportError(const std::exception& e)
{
    LibNotice(QStringLiteral("(Document window) "), e, ui::vbCritical, QStringLiteral("Information message"));
}

}  // namespace notes

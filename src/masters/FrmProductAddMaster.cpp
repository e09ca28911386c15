/*
 * Adds and edits products in one window. The constructor builds the boxes and fills the lists, and
 * when adding it also proposes a code; TxtDisplay loads the product selected in the master's tree.
 * Leaving a box runs its check, which keeps the group, the product type and the attribute ids
 * behind the visible text up to date. Save runs ChkPrdHeader and then SavePrd, which checks the
 * details and writes the product with both grids in one transaction. ResetForNextPrd then leaves
 * the window ready to add another product, whichever mode it was opened in.
 */
#include "masters/FrmProductAddMaster.h"

#include "core/PaperFigures.h"
#include "core/QtyDecimals.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdFldGrid.h"
#include "masters/PrdMstLib.h"
#include "masters/PrdSourceGrid.h"
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

namespace {

// The order is part of the stored data: Prdtype holds the list position plus one, so Raw is 1 and
// Service is 4. Moving an entry would change the meaning of products already saved.
const QStringList kClasses = {QStringLiteral("Raw"), QStringLiteral("Semi"), QStringLiteral("Finished"), QStringLiteral("Service")};
// Captions the attribute labels carry until FillPrdCombos finds the company's PrdCaption row;
// without such a row they stay.
const char* const kDesignCaptions[5] = {"Unit", "Type", "Min Level", "Record", "Max Level"};
const QString kValidation = QStringLiteral("Validation message");
const QString kValidationM = QStringLiteral("Validation Message");

// Hands the widget back, so that it can be created, named and stored in one expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

// The widgets have to exist before the lists are filled, and the lists before a code is proposed,
// because the group code comes from the group found while filling.
FrmProductAddMaster::FrmProductAddMaster(FrmProductMaster* master)
    : EnterTabDialog(master), m_master(master)
{
    setObjectName(QStringLiteral("FrmProductAddMaster"));
    setWindowTitle(QStringLiteral("Add/Edit Product Add Master"));
    move(Twips(500), Twips(500));
    resize(Twips(13500), Twips(11700));

    cboMGroup = named(new ComboBox(this), "cboMGroup");
    CboGroup = named(new ComboBox(this), "CboGroup");
    txtCode = named(new QLineEdit(this), "txtCode");
    TxtName = named(new QLineEdit(this), "TxtName");
    static const char* const prdNames[5] = {"cmbPrd1", "cmbPrd2", "cmbPrd3", "cmbPrd4", "cmbPrd5"};
    static const char* const lblNames[5] = {"lbl1", "lbl2", "lbl3", "lbl4", "lbl5"};
    for (int i = 0; i < 5; ++i) {
        cmbPrd[i] = named(new ComboBox(this), prdNames[i]);
        lbl[i] = named(new QLabel(QString::fromLatin1(kDesignCaptions[i]), this), lblNames[i]);
    }
    CboUnit = named(new ComboBox(this), "CboUnit");
    CboType = named(new ComboBox(this, false), "CboType");
    for (const QString& c : kClasses)
        CboType->addItem(c);
    TxtMinLvl = named(new QLineEdit(this), "TxtMinLvl");
    txtMaxLvl = named(new QLineEdit(this), "txtMaxLvl");
    TxtRecord = named(new QLineEdit(this), "TxtRecord");
    TxtTrfCls = named(new QLineEdit(this), "TxtTrfCls");
    TxtChptHd = named(new QLineEdit(this), "TxtChptHd");
    txtSpec = named(new QLineEdit(this), "txtSpec");
    ChEnbCtrl = named(new QCheckBox(QStringLiteral("Enable &Number Control"), this), "ChEnbCtrl");
    CmbPrdType = named(new ComboBox(this), "CmbPrdType");
    txtDecimalQty = named(new QLineEdit(this), "txtDecimalQty");
    txtDecimalRate = named(new QLineEdit(this), "txtDecimalRate");
    cmbUnit2 = named(new ComboBox(this), "cmbUnit2");
    txtConv = named(new QLineEdit(this), "txtConv");
    CmdSave = named(new QPushButton(QStringLiteral("&Save"), this), "CmdSave");
    CmdCancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "CmdCancel");
    // QDialog makes its push buttons auto-default; without this, Enter pressed in a box could set
    // off Save or Cancel.
    for (auto* b : {CmdSave, CmdCancel})
        b->setAutoDefault(false);
    setCausesValidation(CmdCancel, false);
    // The grid gets a function and not a value, so it sees the product type as it is at the moment
    // of asking, after every change of m_prdTypeId.
    extra = new PrdFldGrid(this, [this] { return m_prdTypeId; });
    source = new PrdSourceGrid(this);

    // ---- layout: the product part in two columns of label and box, the grids below
    auto* form = new QGridLayout;
    int row = 0;
    // Each col stands for two grid columns, label and box: col 1 puts its label in column 2 and
    // its box in column 3. row is captured by reference, so each ++row between the calls moves the
    // following pairs down.
    auto pair = [&](int col, const QString& caption, QWidget* w, QLabel* label = nullptr) {
        form->addWidget(label ? label : new QLabel(caption, this), row, col * 2);
        form->addWidget(w, row, col * 2 + 1);
    };
    pair(0, QStringLiteral("Main Group"), cboMGroup);
    pair(1, QStringLiteral("Sub Group"), CboGroup);
    ++row;
    pair(0, QStringLiteral("Code"), txtCode);
    pair(1, QStringLiteral("Name"), TxtName);
    ++row;
    // Attributes 1, 3 and 5 go left, 2 and 4 right, and the row advances after a right-hand one.
    // The fifth therefore leaves the right half of its row free, which the Unit pair after the
    // loop takes.
    for (int i = 0; i < 5; ++i) {
        pair(i % 2, QString(), cmbPrd[i], lbl[i]);
        if (i % 2)
            ++row;
    }
    pair(1, QStringLiteral("Unit"), CboUnit);
    ++row;
    pair(0, QStringLiteral("Type"), CboType);
    pair(1, QStringLiteral("Product Type"), CmbPrdType);
    ++row;
    pair(0, QStringLiteral("Min Level"), TxtMinLvl);
    pair(1, QStringLiteral("Max Level"), txtMaxLvl);
    ++row;
    pair(0, QStringLiteral("Reorder Qty"), TxtRecord);
    pair(1, QStringLiteral("Teriff Heading No"), TxtTrfCls);
    ++row;
    pair(0, QStringLiteral("Chapter Heading"), TxtChptHd);
    pair(1, QStringLiteral("Specifications"), txtSpec);
    ++row;
    pair(0, QStringLiteral("Decimal Places Qty"), txtDecimalQty);
    pair(1, QStringLiteral("Decimal PlacesRate"), txtDecimalRate);
    ++row;
    pair(0, QStringLiteral("Unit"), cmbUnit2);
    pair(1, QStringLiteral("Conversion  "), txtConv);
    ++row;
    form->addWidget(ChEnbCtrl, row, 1);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    auto* grids = new QVBoxLayout;
    grids->addWidget(new QLabel(QStringLiteral("Extra Fields"), this));
    grids->addWidget(extra->Fg, 1);
    grids->addWidget(new QLabel(QStringLiteral("Source/Supplier Of Product :"), this));
    grids->addWidget(source->fgSource, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(grids, 1);
    v->addLayout(buttons);

    // The grids come after the boxes and before Save.
    setTabOrder(txtConv, extra->Fg);
    setTabOrder(extra->Fg, source->fgSource);
    setTabOrder(source->fgSource, CmdSave);
    setTabOrder(CmdSave, CmdCancel);

    // ---- keys and checks of the boxes
    txtCode->setMaxLength(20);
    TxtName->setMaxLength(200);
    TxtTrfCls->setMaxLength(25);
    TxtChptHd->setMaxLength(25);
    txtDecimalQty->setMaxLength(1);
    txtDecimalRate->setMaxLength(1);
    for (QWidget* w : {static_cast<QWidget*>(TxtName), static_cast<QWidget*>(txtCode), static_cast<QWidget*>(TxtTrfCls),
                       static_cast<QWidget*>(TxtChptHd)})
        setDiscardApostrophe(w);
    for (QLineEdit* box : {txtCode, TxtName, TxtMinLvl, txtMaxLvl, TxtRecord, TxtTrfCls, TxtChptHd, txtDecimalQty, txtDecimalRate, txtConv})
        connect(events(box), &ControlEvents::gotFocus, box, [box] { SelAllText(box); });
    // Setting key to 0 swallows the keystroke. Return is let through as it is no numeric key but
    // must still reach the dialog.
    for (QLineEdit* box : {TxtMinLvl, txtMaxLvl, TxtRecord, txtDecimalQty, txtDecimalRate, txtConv})
        connect(events(box), &ControlEvents::keyPress, box, [](int& key) {
            if (key != vbKeyReturn && !isNumericEditorKey(key))
                key = 0;
        });
    // Every typed character is dropped, so that the box cannot hold a class that is not in
    // kClasses.
    connect(events(CboType), &ControlEvents::keyPress, CboType, [](int& key) { key = 0; });
    for (int i = 0; i < 5; ++i) {
        ComboBox* cbo = cmbPrd[i];
        setDiscardApostrophe(cbo);
        // A name part is stored with at most 40 characters. Once the box holds 40, only Return and
        // Backspace still get through.
        connect(events(cbo), &ControlEvents::keyPress, cbo, [cbo](int& key) {
            if (cbo->currentText().size() >= 40 && key != vbKeyReturn && key != vbKeyBack)
                key = 0;
        });
        connect(events(cbo), &ControlEvents::validate, this, [this, i](bool& cancel) { attributeValidate(i, cancel); });
    }
    connect(events(CmbPrdType), &ControlEvents::validate, this, &FrmProductAddMaster::prdTypeValidate);
    // Equal levels pass. This runs only on leaving the maximum box, so a minimum raised afterwards
    // is caught by the same test in ChkPrdHeader.
    connect(events(txtMaxLvl), &ControlEvents::validate, this, [this](bool& cancel) {
        if (Val(TxtMinLvl->text()) > Val(txtMaxLvl->text())) {
            MsgBox(QStringLiteral("Maximum level can not be less than minimum level."), vbInformation, kValidationM);
            cancel = true;
        }
    });
    connect(events(cboMGroup), &ControlEvents::validate, this, &FrmProductAddMaster::mainGroupValidate);
    connect(events(CboGroup), &ControlEvents::validate, this, [this](bool&) { groupValidate(); });
    // The group lists leave the Tab order once the name is reached, and come back when clicked.
    connect(events(TxtName), &ControlEvents::gotFocus, this, [this] {
        for (auto* c : {cboMGroup, CboGroup})
            c->setFocusPolicy(Qt::ClickFocus);
    });
    for (auto* c : {cboMGroup, CboGroup})
        connect(events(c), &ControlEvents::gotFocus, this, [this] {
            for (auto* g : {cboMGroup, CboGroup})
                g->setFocusPolicy(Qt::StrongFocus);
        });
    connect(CmdSave, &QPushButton::clicked, this, &FrmProductAddMaster::CmdSave_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // ---- load
    txtCode->setReadOnly(true);
    FillPrdCombos();
    txtDecimalQty->setText(QStringLiteral("0"));
    txtDecimalRate->setText(QStringLiteral("0"));
    ReadCompPrdFlags();
    m_master->blnAddOk = false;
    // The group lists are open only while adding; for a stored product they just show where it
    // belongs.
    setGroupListsLocked(!adding());
    if (adding()) {
        // ClearPrdForm leaves Type and Unit without a selection, which is why the flags are read a
        // second time: ReadCompPrdFlags puts both defaults back. The code is proposed last because
        // clearing empties its box.
        ClearPrdForm();
        ReadCompPrdFlags();
        proposeCode();
        extra->fillNew();
    }
}

// Asks the master each time and keeps no copy, so the change of blnAdd in ResetForNextPrd takes
// effect at once in every check.
bool FrmProductAddMaster::adding() const { return m_master->blnAdd; }

void FrmProductAddMaster::setGroupListsLocked(bool locked)
{
    cboMGroup->setEnabled(!locked);
    CboGroup->setEnabled(!locked);
}

// ---- lists ---------------------------------------------------------------------------

void FrmProductAddMaster::FillPrdCombos()
{
    try {
        const auto& cn = RequireConn(G.cnMst);
        auto rs = cn->query(QStringLiteral("select PrdGrpMnId, PrdGrpMnName from PrdGrpMn where NewId = ? order by PrdGrpMnName"), {G.intNewId});
        while (rs.next())
            cboMGroup->addItem(rs.str(QStringLiteral("PrdGrpMnName")), rs.lng(QStringLiteral("PrdGrpMnId")));

        // The group to start from: the selected group, or the group of the selected product.
        const TreeView* tree = m_master->TView1;
        // In the tree a product node ("P") hangs under its sub group ("S"), and that under its
        // main group. A selected product is first swapped for its parent, so both cases then read
        // the two ids alike. With any other node selected the ids stay as they were.
        QString key = tree->selectedKey();
        if (NodeKind(key) == QLatin1String("P"))
            key = tree->parentKey(key);
        if (NodeKind(key) == QLatin1String("S")) {
            m_grpId = NodeId(key);
            m_mainId = NodeId(tree->parentKey(key));
        }
        m_grpCode = Str(GetFldVal(cn, QStringLiteral("select PrdGrpCode from PrdGrpMst where PrdGrpId = ?"), {m_grpId}));
        cboMGroup->setListIndex(cboMGroup->findId(m_mainId));
        // The texts shown now are remembered so that the checks of the two lists can tell a real
        // change from merely passing through.
        m_lastMain = cboMGroup->currentText();
        fillGroups(m_mainId);
        CboGroup->setListIndex(CboGroup->findId(m_grpId));
        m_lastGrp = CboGroup->currentText();

        // Both unit lists get the same entries and start on the first one; an empty UnitMst leaves
        // them without a selection.
        for (ComboBox* u : {CboUnit, cmbUnit2}) {
            auto units = cn->query(QStringLiteral("select UnitId, UnitName from UnitMst order by UnitId"));
            while (units.next())
                u->addItem(units.str(QStringLiteral("UnitName")), units.lng(QStringLiteral("UnitId")));
            u->setListIndex(u->count() ? 0 : -1);
        }
        source->fillAccounts();
        auto caps = cn->query(QStringLiteral("select Cap1, Cap2, Cap3, Cap4, Cap5 from PrdCaption where NewId = ?"), {G.intNewId});
        // A null caption blanks its label, while a missing row leaves the design captions.
        if (caps.next())
            for (int i = 0; i < 5; ++i)
                lbl[i]->setText(caps.value(i).isNull() ? QString() : caps.value(i).toString());
        fillAttributeLists();
        auto types = RequireConn(G.cnDatSet)->query(QStringLiteral("select PrdTypeId, PrdTypeName from PrdType order by PrdType"));
        while (types.next())
            CmbPrdType->addItem(types.str(QStringLiteral("PrdTypeName")), types.lng(QStringLiteral("PrdTypeId")));
    } catch (const std::exception& e) {
        // An error ends the filling where it occurred: the lists before it keep their entries,
        // those after it stay empty, and the window remains usable.
        LibNotice(QStringLiteral("(FillPrdCombos) "), e, vbCritical, QStringLiteral("Message"));
    }
}

// Lets errors through to the caller, so each call stands inside a try. It drops the selection and
// text of the five boxes but not their tags.
void FrmProductAddMaster::fillAttributeLists()
{
    const auto& cn = RequireConn(G.cnMst);
    for (int i = 0; i < 5; ++i) {
        // The number names both the table and its columns, as arg() replaces every %1: for i = 0
        // the statement reads PrdId1 and PrdName1 from PrdMst1.
        const QString n = QString::number(i + 1);
        cmbPrd[i]->clear();
        auto names = cn->query(QStringLiteral("select PrdId%1, PrdName%1 from PrdMst%1 where NewId = ? order by PrdName%1").arg(n), {G.intNewId});
        while (names.next())
            cmbPrd[i]->addItem(names.value(1).toString(), names.value(0).toLongLong());
    }
}

// Leaves the list without choosing an entry; the callers select one afterwards. Because it is
// cleared first, a failed read never leaves the sub groups of another main group behind.
void FrmProductAddMaster::fillGroups(qint64 mainId)
{
    CboGroup->clear();
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select PrdGrpId, PrdGrpName from PrdGrpMst where PrdGrpMnId = ? and NewId = ? order by PrdGrpName"),
            {mainId, G.intNewId});
        while (rs.next())
            CboGroup->addItem(rs.str(QStringLiteral("PrdGrpName")), rs.lng(QStringLiteral("PrdGrpId")));
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(Groups) "), e, vbCritical, QStringLiteral("Message"));
    }
}

void FrmProductAddMaster::ReadCompPrdFlags()
{
    try {
        auto rs = RequireConn(G.cnSys)->query(QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId});
        if (rs.next()) {
            const QString flags = rs.str(QStringLiteral("NewRes1"));
            // Flag 1 decides whether the code may be typed, flag 2 whether number control is
            // ticked. "01" opens the code box and ticks the control; a first flag other than "0"
            // or "1" leaves the box as it was.
            if (flags.mid(0, 1) == QLatin1String("1"))
                txtCode->setReadOnly(true);
            else if (flags.mid(0, 1) == QLatin1String("0"))
                txtCode->setReadOnly(false);
            ChEnbCtrl->setChecked(flags.mid(1, 1) == QLatin1String("1"));
        }
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(ReadCompPrdFlags) "), e, vbCritical, QStringLiteral("Message"));
    }
    // Outside the try, so the class and unit defaults are set even when the flags could not be
    // read. They overwrite the current selection, so a stored product has to be loaded after this
    // call.
    CboType->setListIndex(int(kClasses.indexOf(QStringLiteral("Finished"))));
    CboUnit->setListIndex(CboUnit->count() ? 0 : -1);
}

// The two group lists and the number control tick are left alone, which lets the next product
// start in the group of the last one.
void FrmProductAddMaster::ClearPrdForm()
{
    for (QLineEdit* box : {TxtName, txtSpec, txtCode, TxtMinLvl, txtMaxLvl, TxtRecord, TxtTrfCls, TxtChptHd})
        box->clear();
    for (QLineEdit* box : {txtDecimalQty, txtDecimalRate, txtConv})
        box->setText(QStringLiteral("0"));
    for (ComboBox* cbo : {CboUnit, CboType, CmbPrdType, cmbUnit2})
        cbo->setListIndex(-1);
    // The tags go together with the texts because SavePrd takes the attribute ids from the tags.
    // One left behind would tie the next product to an attribute of the previous one.
    for (ComboBox* cbo : cmbPrd) {
        cbo->setListIndex(-1);
        setTag(cbo, QString());
    }
    extra->hideEditor();
    source->hideEditors();
    // With the type at 0, ChkPrdDetails refuses to save until a type has been chosen again.
    m_prdTypeId = 0;
}

// Works from m_grpCode, so that must already match the chosen group. Whatever stands in the code
// box is replaced; on an error it stays.
void FrmProductAddMaster::proposeCode()
{
    try {
        txtCode->setText(NextPrdCode(G.cnMst, G.intNewId, m_grpCode));
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(NextPrdCode) "), e, vbCritical, QStringLiteral("Message"));
    }
}

// ---- editing ---------------------------------------------------------------------------

void FrmProductAddMaster::TxtDisplay()
{
    for (auto* c : {cboMGroup, CboGroup})
        c->setFocusPolicy(Qt::ClickFocus);
    // The product shown comes from the selected node, while ChkPrdHeader and SavePrd go by the
    // master's intId. Both must name the same product when this is called.
    m_prdId = NodeId(m_master->TView1->selectedKey());
    try {
        const auto& cn = RequireConn(G.cnMst);
        auto rs = cn->query(QStringLiteral("select * from PrdMst where PrdId = ?"), {m_prdId});
        if (rs.next()) {
            m_grpId = rs.lng(QStringLiteral("PrdGrpId"));
            m_mainId = qint64(Val(GetFldVal(cn, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"), {m_grpId})));
            m_grpCode = Str(GetFldVal(cn, QStringLiteral("select PrdGrpCode from PrdGrpMst where PrdGrpId = ?"), {m_grpId}));
            // The order matters: the sub group can be found in its list only after fillGroups has
            // loaded the list for this main group, and the remembered texts are taken after both
            // selections.
            cboMGroup->setListIndex(cboMGroup->findId(m_mainId));
            fillGroups(m_mainId);
            CboGroup->setListIndex(CboGroup->findId(m_grpId));
            m_lastMain = cboMGroup->currentText();
            m_lastGrp = CboGroup->currentText();
            CboUnit->setListIndex(CboUnit->findId(rs.lng(QStringLiteral("PrdUnit1Id"))));
            cmbUnit2->setListIndex(cmbUnit2->findId(rs.lng(QStringLiteral("Unit2Id"))));
            txtConv->setText(Str(rs.num(QStringLiteral("UnitConv"))));
            TxtName->setText(rs.str(QStringLiteral("PrdName")));
            txtSpec->setText(rs.str(QStringLiteral("PrdSpec")));
            txtCode->setText(rs.str(QStringLiteral("PrdCode")));
            TxtTrfCls->setText(rs.str(QStringLiteral("PrdTerifCls")));
            TxtChptHd->setText(rs.str(QStringLiteral("PrdChaptHead")));
            txtMaxLvl->setText(Str(rs.num(QStringLiteral("PrdMaxLevel"))));
            TxtMinLvl->setText(Str(rs.num(QStringLiteral("PrdMinLevel"))));
            TxtRecord->setText(Str(rs.num(QStringLiteral("PrdReord"))));
            // PrdExt1 packs the type id and both decimal settings into one string. The stored
            // string is kept because BuildPrdExt1 is given it again when the edited product is
            // checked and saved.
            m_storedExt1 = rs.str(QStringLiteral("PrdExt1"));
            m_prdTypeId = PrdExt1TypeId(m_storedExt1);
            CmbPrdType->setListIndex(CmbPrdType->findId(m_prdTypeId));
            txtDecimalQty->setText(PrdExt1QtyDec(m_storedExt1));
            txtDecimalRate->setText(PrdExt1RateDec(m_storedExt1));
            const int cls = int(rs.num(QStringLiteral("Prdtype")));
            // Prdtype 1 to 4 becomes position 0 to 3, so 3 shows Finished. Any other value shows
            // no class.
            CboType->setListIndex(cls >= 1 && cls <= 4 ? cls - 1 : -1);
            // The tick as stored is remembered so that ChkPrdDetails can notice it being taken
            // off.
            m_loadedNoCtrl = rs.str(QStringLiteral("PrdNoCtrl")) == QLatin1String("1");
            ChEnbCtrl->setChecked(m_loadedNoCtrl);
            for (int i = 0; i < 5; ++i) {
                const QString n = QString::number(i + 1);
                const qint64 attrId = rs.lng(QStringLiteral("PrdId") + n);
                // The tag carries the id that will be saved, the text is only for display. The id
                // is therefore kept even when no name is found for it.
                setTag(cmbPrd[i], QString::number(attrId));
                cmbPrd[i]->setText(Str(GetFldVal(cn, QStringLiteral("select PrdName%1 from PrdMst%1 where PrdId%1 = ?").arg(n), {attrId})));
            }
        }
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(TxtDisplay) "), e, vbCritical, QStringLiteral("Message"));
    }
    extra->fillFor(m_prdId);
    source->fillFor(m_prdId);
}

// ---- checks of the boxes -------------------------------------------------------------------

void FrmProductAddMaster::composeName()
{
    // Rebuilds the product name from the five attribute texts in their order, replacing anything
    // typed in the name box. It runs each time an attribute box is checked.
    QStringList attrs;
    for (ComboBox* cbo : cmbPrd)
        attrs << cbo->currentText();
    TxtName->setText(ComposePrdName(attrs));
}

// Ties the text of attribute i to a row of its master and keeps the row's id in the box's tag. A
// known name takes its id, an unknown one is added if the operator agrees, and a declined or empty
// one clears the tag.
void FrmProductAddMaster::attributeValidate(int i, bool& cancel)
{
    ComboBox* cbo = cmbPrd[i];
    const QString text = cbo->currentText();
    const QString n = QString::number(i + 1);
    if (!text.isEmpty()) {
        try {
            const auto& cn = RequireConn(G.cnMst);
            // Case and surrounding spaces do not count, so " steel " finds "Steel". The box then
            // shows the stored spelling, which keeps the composed product names uniform.
            auto rs = cn->query(QStringLiteral("select PrdId%1, PrdName%1 from PrdMst%1 where upper(trim(PrdName%1)) = upper(trim(?)) and NewId = ?").arg(n),
                                {text, G.intNewId});
            if (rs.next()) {
                cbo->setText(rs.value(1).toString());
                setTag(cbo, QString::number(rs.value(0).toLongLong()));
            } else if (MsgBox(lbl[i]->text() + QStringLiteral(" not found in the master.\nDo you want to add new one?"), vbYesNo | vbQuestion) ==
                       vbYes) {
                // Stored at once, outside the product's save.
                db::Transaction tr(cn);
                // The highest key is read in the same transaction as the insert that uses the next
                // one. As the commit follows right away, the new attribute remains even if the
                // product is never saved.
                const qint64 id = RequireKey(GetNextId(cn, QStringLiteral("select max(PrdId%1) from PrdMst%1").arg(n)), QStringLiteral("PrdMst") + n);
                cn->exec(QStringLiteral("insert into PrdMst%1 (PrdId%1, NewId, PrdName%1) values (?, ?, ?)").arg(n), {id, G.intNewId, text.left(40)});
                tr.commit();
                setTag(cbo, QString::number(id));
                // The new entry is cut to 40 characters here as in the insert, so that list, box
                // and table agree.
                cbo->addItem(text.left(40), id);
                cbo->setText(text.left(40));
            } else {
                cbo->setListIndex(-1);
                setTag(cbo, QString());
                // Only the first attribute is compulsory: declining to add it keeps the operator
                // in the box, while the others may be left empty.
                cancel = i == 0;
            }
        } catch (const std::exception& e) {
            LibNotice(QStringLiteral("(Attributes) "), e, vbCritical, QStringLiteral("Message"));
        }
    } else {
        setTag(cbo, QString());
        if (i == 0) {
            MsgBox(QStringLiteral("Enter ") + lbl[0]->text() + QStringLiteral(" of the product."), vbInformation, kValidationM);
            cancel = true;
        }
    }
    composeName();
}

// Looks the typed name up again instead of using the list position, so a name typed in other case
// is accepted. On a refusal m_prdTypeId keeps its previous value.
void FrmProductAddMaster::prdTypeValidate(bool& cancel)
{
    const QString text = CmbPrdType->currentText();
    const qint64 id = qint64(Val(GetFldVal(G.cnDatSet, QStringLiteral("select PrdTypeId from PrdType where upper(trim(PrdTypeName)) = upper(trim(?))"),
                                           {text})));
    if (id > kMaxPrdTypeId) {
        // The settings string holds the type id in two characters.
        MsgBox(QStringLiteral("Product Tpye \"") + text + QStringLiteral("\" can not be used: its id is above 99."), vbInformation, kValidationM);
        cancel = true;
    } else if (id > 0) {
        // The id has to be set before the grid recalculates, since the grid asks for it through
        // the function given in the constructor.
        m_prdTypeId = int(id);
        extra->CalcDerivedFld();
    } else {
        MsgBox(QStringLiteral("Product Tpye \"") + text + QStringLiteral("\" not found."), vbInformation);
        cancel = true;
    }
}

void FrmProductAddMaster::mainGroupValidate(bool& cancel)
{
    // A stored product keeps its group, so there is nothing to check or to propose when editing.
    if (!adding())
        return;
    if (cboMGroup->currentText() != m_lastMain) {
        m_lastMain = cboMGroup->currentText();
        // MatchFixedString ignores case. A text that is not in the list gives -1 and so main group
        // 0.
        const int i = cboMGroup->findText(m_lastMain, Qt::MatchFixedString);
        fillGroups(i >= 0 ? cboMGroup->itemId(i) : 0);
        if (CboGroup->count() == 0) {
            MsgBox(QStringLiteral("There are no SubGroups under this group."), vbInformation, kValidationM);
            // Forgetting the text makes the next attempt count as a change, so the sub groups are
            // read again. If it were kept, leaving the box a second time would skip the reload and
            // pass with an empty list.
            m_lastMain.clear();
            cancel = true;
            return;
        }
        CboGroup->setListIndex(0);
        m_lastGrp = CboGroup->currentText();
    }
    // Reached with the main group unchanged as well, so while adding, each successful pass through
    // the box proposes the code anew.
    m_grpId = CboGroup->itemId();
    m_grpCode = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpCode from PrdGrpMst where PrdGrpId = ?"), {m_grpId}));
    proposeCode();
}

void FrmProductAddMaster::groupValidate()
{
    // The id is taken every time, but a new code is proposed only when the group text really
    // changed. A code typed by hand thus survives passing through the list.
    m_grpId = CboGroup->itemId();
    if (adding() && CboGroup->currentText() != m_lastGrp) {
        m_lastGrp = CboGroup->currentText();
        m_grpCode = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpCode from PrdGrpMst where PrdGrpId = ?"), {m_grpId}));
        proposeCode();
    }
}

// ---- save ----------------------------------------------------------------------------------------

bool FrmProductAddMaster::ChkPrdHeader()
{
    // Always returns false, so a check can report, move the focus and end the method in one
    // statement.
    auto refuse = [](const QString& text, QWidget* focus, const QString& title = kValidation) {
        MsgBox(text, vbInformation, title);
        focus->setFocus();
        return false;
    };
    // A product being edited must not collide with its own row in the name and code checks, so its
    // id is left out of them. While adding there is no such row and 0 is passed.
    const qint64 exclude = adding() ? 0 : m_master->intId;
    if (TxtName->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Please enter Product name"), TxtName);
    if (MstValueTaken(G.cnMst, "PrdMst", "PrdName", "PrdId", G.intNewId, TxtName->text(), exclude))
        return refuse(QStringLiteral("This name already exists."), TxtName);
    // An empty code is not compared, so any number of products may go without one.
    if (!txtCode->text().isEmpty() && MstValueTaken(G.cnMst, "PrdMst", "PrdCode", "PrdId", G.intNewId, txtCode->text(), exclude))
        return refuse(QStringLiteral("This code already exists."), txtCode);
    if (Val(TxtMinLvl->text()) > Val(txtMaxLvl->text()))
        return refuse(QStringLiteral("Maximum level can not be less than minimum level."), txtMaxLvl, kValidationM);
    // The levels print in the stock position and the product list with the
    // product's decimals, as a line's quantity does.
    const int dec = PrdQtyDec(BuildPrdExt1(m_prdTypeId, txtDecimalQty->text(), txtDecimalRate->text(), adding() ? QString() : m_storedExt1));
    // The optional result holds the reason for a refusal; the first level that has one ends the
    // check with the focus in its box.
    for (const auto& [box, what] : {std::pair{TxtMinLvl, QStringLiteral("Minimum level")}, std::pair{txtMaxLvl, QStringLiteral("Maximum level")},
                                    std::pair{TxtRecord, QStringLiteral("Reorder quantity")}})
        if (auto r = paper::QtyRefusal(Val(box->text()), dec, what))
            return refuse(*r, box);
    // SavePrd reads the group and unit ids from the selected entries, so both lists need a
    // selection, not merely a text.
    if (CboGroup->listIndex() < 0)
        return refuse(QStringLiteral("Please select group."), CboGroup);
    if (CboUnit->listIndex() < 0)
        return refuse(QStringLiteral("Please select Unit."), CboUnit);
    return true;
}

bool FrmProductAddMaster::ChkPrdDetails()
{
    // Number control may not be taken off once the year's data holds entry details for the
    // product. The query runs only when the tick was stored, is now gone and a year connection is
    // open.
    if (!adding() && m_loadedNoCtrl && !ChEnbCtrl->isChecked() && G.cnYear &&
        Val(GetFldVal(G.cnYear, QStringLiteral("select PrdEntDetId from PrdEntDet, PrdEnt where PrdEnt.PrdEntId = PrdEntDet.PrdEntId and PrdEnt.PrdId = ?"),
                      {m_master->intId})) > 0) {
        MsgBox(QStringLiteral("Transactions found for product. Can not remove Product Control."), vbInformation, kValidationM);
        return false;
    }
    // Looks at the tag, not the text: the first attribute must be tied to a master row. An empty
    // tag counts as 0 and is refused.
    if (Val(Tag(cmbPrd[0])) == 0) {
        MsgBox(QStringLiteral("Please select ") + lbl[0]->text() + QStringLiteral(" of the product."), vbInformation, QStringLiteral("Message"));
        cmbPrd[0]->setFocus();
        return false;
    }
    if (m_prdTypeId <= 0 || m_prdTypeId > kMaxPrdTypeId) {
        MsgBox(QStringLiteral("Please select Product Type."), vbInformation, QStringLiteral("Message"));
        CmbPrdType->setFocus();
        return false;
    }
    // The source grid is checked only once the extra fields have passed.
    return extra->check() && source->check();
}

bool FrmProductAddMaster::SavePrd()
{
    // Cell editors are closed before the grids are checked and written, so none is left open over
    // a grid during the save.
    extra->hideEditor();
    source->hideEditors();
    if (!ChkPrdDetails())
        return false;
    // The message is carried out of the try block so that the transaction has ended before the
    // message box waits for the operator.
    QString error;
    try {
        const auto& cn = RequireConn(G.cnMst);
        db::Transaction tr(cn);
        const qint64 id = adding() ? RequireKey(GetNextId(cn, QStringLiteral("select max(PrdId) from PrdMst")), QStringLiteral("PrdMst"))
                                   : qint64(m_master->intId);
        // Names and values are matched by position alone: 16 values in the list below, then the
        // five attribute ids, then the second unit and its conversion, 23 in all. A new column
        // needs its value at the same place.
        const QStringList columns = {"NewId",   "PrdName",  "PrdSpec",   "Prdtype",     "PrdCode",     "PrdGrpId",   "PrdUnit1Id",
                                     "PrdTerifCls", "PrdMinLevel", "PrdMaxLevel", "PrdReord", "PrdIdMark", "PrdNoCtrl", "PrdChaptHead",
                                     "PrdExt1", "PrdExt2",  "PrdId1",    "PrdId2",      "PrdId3",      "PrdId4",     "PrdId5",
                                     "Unit2Id", "UnitConv"};
        QVariantList values = {G.intNewId,
                               TxtName->text(),
                               txtSpec->text(),
                               CboType->listIndex() + 1,
                               txtCode->text(),
                               CboGroup->itemId(),
                               CboUnit->itemId(),
                               TxtTrfCls->text(),
                               Val(TxtMinLvl->text()),
                               Val(txtMaxLvl->text()),
                               Val(TxtRecord->text()),
                               QString(),
                               ChEnbCtrl->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                               TxtChptHd->text(),
                               BuildPrdExt1(m_prdTypeId, txtDecimalQty->text(), txtDecimalRate->text(), adding() ? QString() : m_storedExt1),
                               QString()};
        // Follows the order PrdId1 to PrdId5 of the column list. An attribute left empty is stored
        // as 0.
        for (ComboBox* cbo : cmbPrd)
            values << qint64(Val(Tag(cbo)));
        // The second unit is optional and is stored as 0 when none is selected.
        values << (cmbUnit2->listIndex() >= 0 ? cmbUnit2->itemId() : 0) << Val(txtConv->text());
        if (adding()) {
            // The id comes first here: one placeholder for it and 23 repeated ones for the
            // columns.
            cn->exec(QStringLiteral("insert into PrdMst (PrdId, %1) values (?%2)")
                         .arg(columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(columns.size())),
                     QVariantList{id} + values);
        } else {
            // Joining with " = ?, " and closing with " = ?" gives each column its placeholder; the
            // id goes last, for the where clause. No row updated means the product is gone, and
            // the throw keeps the grid rows from being written for it.
            if (cn->exec(QStringLiteral("update PrdMst set %1 = ? where PrdId = ?").arg(columns.join(QStringLiteral(" = ?, "))),
                         values + QVariantList{id}) == 0)
                throw db::DbError(db::ErrorKind::Other, 0, QStringLiteral("The product is no longer in the file; another user may have deleted it."));
        }
        // The rows of both grids are replaced as a whole, not compared one by one. Since the
        // deletes share the product's transaction, a failure in either write brings the old rows
        // back.
        cn->exec(QStringLiteral("delete from PrdDetFld where PrdId = ?"), {id});
        cn->exec(QStringLiteral("delete from PrdSource where PrdId = ?"), {id});
        extra->write(cn, id);
        source->write(cn, id);
        tr.commit();
        m_prdId = id;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty()) {
        // Reported after the rollback; everything typed stays for another try.
        MsgBox(error, vbCritical, QStringLiteral("Save Error"));
        return false;
    }
    m_master->blnAddOk = true;
    // Only after the commit: it empties the boxes, which after a failure must still hold what was
    // typed.
    ResetForNextPrd();
    return true;
}

void FrmProductAddMaster::CmdSave_Click()
{
    if (!ChkPrdHeader())
        return;
    SavePrd();
    m_master->blnAddOk = true;
}

void FrmProductAddMaster::ResetForNextPrd()
{
    // From here on adding() is true, so saving an edited product also turns the window to adding,
    // and the next Save inserts a new row instead of updating the last one.
    m_master->blnAdd = true;
    m_master->intId = 0;
    m_prdId = 0;
    // What was remembered of the saved product is dropped, so that neither its number control nor
    // its settings string has a bearing on the next one.
    m_loadedNoCtrl = false;
    m_storedExt1.clear();
    setGroupListsLocked(false);
    // The attribute lists read again: the entries added for the product
    // just saved (and by others meanwhile) stand in their places.
    try {
        fillAttributeLists();
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(FillPrdCombos) "), e, vbCritical, QStringLiteral("Message"));
    }
    // The same order as in the constructor: clear, then set the defaults the clearing removed, and
    // propose the code last. m_grpCode is unchanged, so the proposal is for the same group and
    // takes the product just saved into account.
    ClearPrdForm();
    ReadCompPrdFlags();
    extra->clearValues();
    source->reset();
    proposeCode();
    // The boxes were emptied here: none is checked for leaving them so.
    focusWithoutCheck(cmbPrd[0]);
}

/*
 * Shows main groups, groups and products as a tree and runs the add, edit and delete actions on
 * the selected node. PopTView loads the tree; a node picked by the operator sets m_kind through
 * takeKind, and both setButtons and the click handlers go by that kind. Add and edit handlers set
 * blnAdd, and for an edit intId, before they run a dialog through runDialog, and they reload the
 * tree when it reports success. A reload destroys the tree items, so handlers take a node's
 * position before it and look the node up by position afterwards. Deletes check for dependent data
 * first and then remove their rows through deleteRows in one transaction.
 */
#include "masters/FrmProductMaster.h"

#include "core/Context.h"
#include "core/EnterTabDialog.h"
#include "core/LibFun01.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "masters/FrmMGroupAddMaster.h"
#include "masters/FrmProductAddMaster.h"
#include "masters/PrdMstLib.h"
#include "masters/frmAddPrdGrp.h"
#include "masters/frmSrchPrdAll.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowWays.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace ui;

namespace {

// Serves both as the caption of the root node and as the text selectedIsRoot compares with, so the
// two uses must stay the same constant.
const QString kRootText = QStringLiteral("Group");

QString vTitle() { return QStringLiteral("validation message"); }
QString VTitle() { return QStringLiteral("Validation message"); }

// Returns void so that a void click handler can show the message and leave in one statement,
// "return refuse(...)".
void refuse(const QString& text, const QString& title) { MsgBox(text, vbInformation, title); }

// The second button, No, is the default, so pressing Enter by habit does not delete. Only an
// explicit Yes gives true.
bool confirmDelete()
{
    return MsgBox(QStringLiteral("Are you sure you want to delete?"), vbYesNo | vbQuestion | vbDefaultButton2,
                  QStringLiteral("Confirmation message")) == vbYes;
}

}  // namespace

FrmProductMaster::FrmProductMaster(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmProductMaster"));
    setWindowTitle(QStringLiteral("Product Master"));
    resize(Twips(11205), Twips(7470));
    move(Twips(400), Twips(10));
    installKeyPreview(this);

    TView1 = new TreeView(this);
    TView1->setObjectName(QStringLiteral("TView1"));
    TView1->setHeaderHidden(true);
    TView1->setColumnCount(1);
    TView1->setRootIsDecorated(true);

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    CmdMAdd = button("CmdMAdd", "Add &Main");
    CmdMEdit = button("CmdMEdit", "Edit Mai&n");
    CmdMDelete = button("CmdMDelete", "Delete Ma&in");
    CmdAdd = button("CmdAdd", "Add &Sub");
    CmdEdit = button("CmdEdit", "Edit S&ub");
    CmdDelete = button("CmdDelete", "Delete Su&b");
    CmdPAdd = button("CmdPAdd", "&Add Product");
    CmdpEdit = button("CmdpEdit", "&Edit Product");
    CmdpDelete = button("CmdpDelete", "&Delete Product");
    CmdRate = button("CmdRate", "Pr&oduct Rate");
    CmdTax = button("CmdTax", "Product &Tax");
    cmdSearch = button("cmdSearch", "Sea&rch Product");
    CmdPrint = button("CmdPrint", "&Print");
    CmdClose = button("CmdClose", "&Close");
    lblMnGr = new QLabel(this);
    lblMnGr->setObjectName(QStringLiteral("lblMnGr"));
    lblSubGr = new QLabel(this);
    lblSubGr->setObjectName(QStringLiteral("lblSubGr"));
    lblPrd = new QLabel(this);
    lblPrd->setObjectName(QStringLiteral("lblPrd"));

    // Lays the buttons out two to a row: index 0 goes to row 0, column 0, index 1 to row 0, column
    // 1, and index 2 to row 1, column 0.
    auto frame = [this](const QString& title, const QList<QPushButton*>& buttons) {
        auto* box = new QGroupBox(title, this);
        auto* g = new QGridLayout(box);
        for (int i = 0; i < buttons.size(); ++i)
            g->addWidget(buttons.at(i), i / 2, i % 2);
        return box;
    };
    auto* side = new QVBoxLayout;
    side->addWidget(frame(QStringLiteral("Main Group"), {CmdMAdd, CmdMEdit, CmdMDelete}));
    side->addWidget(frame(QStringLiteral("Sub Group"), {CmdAdd, CmdEdit, CmdDelete}));
    side->addWidget(frame(QStringLiteral("Product"), {CmdPAdd, CmdpEdit, CmdpDelete, CmdRate, CmdTax, cmdSearch}));
    auto* counters = new QGroupBox(this);
    auto* cv = new QVBoxLayout(counters);
    for (auto* l : {lblMnGr, lblSubGr, lblPrd})
        cv->addWidget(l);
    side->addWidget(counters);
    side->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CmdPrint);
    bottom->addWidget(CmdClose);
    side->addLayout(bottom);
    auto* h = new QHBoxLayout(this);
    h->addWidget(TView1, 3);
    h->addLayout(side, 2);

    // A node chosen by the operator (click or keys) or collapsed gives the
    // kind and the buttons; a node selected by code changes neither.
    connect(TView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
        // cur is null when the tree is cleared or the selection is removed; the last kind and
        // button states then stay as they are.
        if (cur && !m_fromCode) {
            takeKind();
            setButtons();
        }
    });
    // Clicking the node that is already current does not emit currentItemChanged. After a
    // selection made by code, this click is what brings m_kind and the buttons up to date.
    connect(TView1, &QTreeWidget::itemClicked, this, [this] {
        takeKind();
        setButtons();
    });
    connect(TView1, &QTreeWidget::itemCollapsed, this, [this] {
        takeKind();
        setButtons();
    });

    connect(CmdMAdd, &QPushButton::clicked, this, &FrmProductMaster::CmdMAdd_Click);
    connect(CmdMEdit, &QPushButton::clicked, this, &FrmProductMaster::CmdMEdit_Click);
    connect(CmdMDelete, &QPushButton::clicked, this, &FrmProductMaster::CmdMDelete_Click);
    connect(CmdAdd, &QPushButton::clicked, this, &FrmProductMaster::CmdAdd_Click);
    connect(CmdEdit, &QPushButton::clicked, this, &FrmProductMaster::CmdEdit_Click);
    connect(CmdDelete, &QPushButton::clicked, this, &FrmProductMaster::CmdDelete_Click);
    connect(CmdPAdd, &QPushButton::clicked, this, &FrmProductMaster::CmdPAdd_Click);
    connect(CmdpEdit, &QPushButton::clicked, this, &FrmProductMaster::CmdpEdit_Click);
    connect(CmdpDelete, &QPushButton::clicked, this, &FrmProductMaster::CmdpDelete_Click);
    connect(CmdRate, &QPushButton::clicked, this, &FrmProductMaster::CmdRate_Click);
    connect(CmdTax, &QPushButton::clicked, this, &FrmProductMaster::CmdTax_Click);
    connect(cmdSearch, &QPushButton::clicked, this, &FrmProductMaster::cmdSearch_Click);
    connect(CmdPrint, &QPushButton::clicked, this, &FrmProductMaster::CmdPrint_Click);
    connect(CmdClose, &QPushButton::clicked, this, &FrmProductMaster::CmdClose_Click);
    ui::setCloseButton(this, CmdClose);

    // Comes last because the load writes to the labels, the buttons and the tree, which must all
    // exist by then.
    PopTView();
}

// ---- tree ------------------------------------------------------------------

void FrmProductMaster::PopTView()
{
    // Stays set for the whole load, so that clearing and filling the tree is not taken for a
    // choice by the operator. The early return and the normal end both have to reset it, or later
    // key selections would be ignored.
    m_fromCode = true;
    TView1->clearNodes();
    m_mainCount = m_grpCount = m_prdCount = 0;
    // Reads the counters at the moment it is called: first to show zeros, which also serves the
    // early return, and again after the load. If the load fails midway, the second call shows the
    // counts reached so far.
    auto showCounters = [this] {
        lblMnGr->setText(QStringLiteral("Total Main Groups = ") + QString::number(m_mainCount));
        lblSubGr->setText(QStringLiteral("Total Sub Groups = ") + QString::number(m_grpCount));
        lblPrd->setText(QStringLiteral("Total Products = ") + QString::number(m_prdCount));
    };
    showCounters();
    try {
        const auto& cn = RequireConn(G.cnMst);
        const db::Table mains = cn->fetchAll(
            QStringLiteral("select PrdGrpMnId, PrdGrpMnName from PrdGrpMn where NewId = ? order by PrdGrpMnName"), {G.intNewId});
        // With no main group there is nothing to edit or to add under, so the tree stays disabled
        // without even a root node, and m_kind is emptied. Add Main remains usable, and the next
        // load that finds a main group enables the tree again at its end.
        if (mains.isEmpty()) {
            for (auto* b : {CmdMEdit, CmdMDelete, CmdPAdd, CmdpEdit, CmdpDelete, CmdRate, CmdTax, CmdAdd, CmdEdit, CmdDelete})
                b->setEnabled(false);
            m_kind.clear();
            TView1->setEnabled(false);
            m_fromCode = false;
            return;
        }
        // Groups and products of the company, each list in name order, by parent.
        QHash<qint64, QList<QPair<qint64, QString>>> groupsOf, productsOf;
        {
            // One query fetches the groups of all main groups, and the rows are sorted into lists
            // by parent id. Appending keeps the name order of the query within each list, and no
            // query per main group is needed. The block ends the result set's life before the
            // product query starts.
            auto rs = cn->query(QStringLiteral("select PrdGrpId, PrdGrpMnId, PrdGrpName from PrdGrpMst where NewId = ? order by PrdGrpName"),
                                {G.intNewId});
            while (rs.next())
                groupsOf[rs.lng(QStringLiteral("PrdGrpMnId"))].append({rs.lng(QStringLiteral("PrdGrpId")), rs.str(QStringLiteral("PrdGrpName"))});
        }
        {
            auto rs = cn->query(QStringLiteral("select PrdId, PrdGrpId, PrdName from PrdMst where NewId = ? order by PrdName"), {G.intNewId});
            while (rs.next())
                productsOf[rs.lng(QStringLiteral("PrdGrpId"))].append({rs.lng(QStringLiteral("PrdId")), rs.str(QStringLiteral("PrdName"))});
        }
        // Painting is held back while nodes are added one by one. Both the normal path and the
        // catch block must switch it on again, or the tree would stay unpainted.
        TView1->setUpdatesEnabled(false);
        // The root must be added before the main groups, which name its key "G" as their parent.
        // Groups and products likewise follow their own parent in the loops below.
        TView1->addNode(QString(), QStringLiteral("G"), kRootText);
        for (int m = 0; m < mains.size(); ++m) {
            const qint64 mainId = mains.value(m, QStringLiteral("PrdGrpMnId")).toLongLong();
            ++m_mainCount;
            TView1->addNode(QStringLiteral("G"), MainGrpKey(mainId), Str(mains.value(m, QStringLiteral("PrdGrpMnName"))));
            const auto groups = groupsOf.value(mainId);
            // One main group without groups is enough to switch these buttons off, wherever it
            // stands in the list. Nothing in the load switches them on again; that happens in
            // setButtonsFor, usually when the operator picks a node.
            if (groups.isEmpty())
                for (auto* b : {CmdEdit, CmdDelete, CmdPAdd, CmdpEdit, CmdpDelete})
                    b->setEnabled(false);
            for (const auto& [grpId, grpName] : groups) {
                ++m_grpCount;
                TView1->addNode(MainGrpKey(mainId), GrpKey(grpId), grpName);
                // value() gives an empty list for a group without products and does not insert an
                // entry for it.
                const auto products = productsOf.value(grpId);
                if (products.isEmpty())
                    for (auto* b : {CmdpEdit, CmdpDelete, CmdRate, CmdTax})
                        b->setEnabled(false);
                for (const auto& [prdId, prdName] : products) {
                    ++m_prdCount;
                    TView1->addNode(GrpKey(grpId), PrdKey(prdId), prdName);
                }
            }
        }
        TView1->node(QStringLiteral("G"))->setExpanded(true);
        TView1->setUpdatesEnabled(true);
        // The reloaded tree starts with no current node. m_kind is not touched here, so a handler
        // that wants it empty after a reload clears it itself.
        TView1->setCurrentItem(nullptr);
    } catch (const std::exception& e) {
        // An error leaves the nodes added so far in the tree, and the code after the catch still
        // shows the counters, enables the tree and resets m_fromCode.
        TView1->setUpdatesEnabled(true);
        LibNotice(QStringLiteral("(PopTView) "), e, vbCritical, QStringLiteral("Message"));
    }
    showCounters();
    TView1->setEnabled(true);
    m_fromCode = false;
}

// Positions count from 1 in tree order, parent before children, and include nodes inside collapsed
// branches. With the root at 1, the first main group is 2 and its first group is 3. Position 0 or
// one past the end gives nullptr, which callers must check.
QTreeWidgetItem* FrmProductMaster::nodeAt(int index) const
{
    int i = 0;
    for (QTreeWidgetItemIterator it(TView1); *it; ++it)
        if (++i == index)
            return *it;
    return nullptr;
}

// The inverse of nodeAt. A null node or one that is not in the tree gives 0, a position for which
// nodeAt finds nothing, so the result can be passed on without a test.
int FrmProductMaster::indexOf(const QTreeWidgetItem* node) const
{
    int i = 0;
    for (QTreeWidgetItemIterator it(TView1); *it; ++it) {
        ++i;
        if (*it == node)
            return i;
    }
    return 0;
}

// The kind is stored and not worked out on demand, so it can differ from the current node after
// code has moved the selection.
void FrmProductMaster::takeKind() { m_kind = NodeKind(TView1->selectedKey()); }

// No current node counts as not being the root, so callers test m_kind for emptiness as well.
bool FrmProductMaster::selectedIsRoot() const
{
    const auto* cur = TView1->currentItem();
    return cur && cur->text(0) == kRootText;
}

qint64 FrmProductMaster::selectedId() const { return NodeId(TView1->selectedKey()); }

int FrmProductMaster::selectedIndex() const { return indexOf(TView1->currentItem()); }

// The root is passed on as an empty kind, which leaves just Add Main enabled among the buttons set
// there.
void FrmProductMaster::setButtons() { setButtonsFor(selectedIsRoot() ? QString() : m_kind); }

// Takes the kind as an argument so that the delete handlers can set the buttons for the parent
// node without changing m_kind. For "S", for example, Add Sub, Edit Sub, Delete Sub and Add
// Product are on, while the main group's edit and delete and the product's own buttons are off.
void FrmProductMaster::setButtonsFor(const QString& kind)
{
    const bool g = kind == QLatin1String("G"), s = kind == QLatin1String("S"), p = kind == QLatin1String("P");
    CmdMAdd->setEnabled(true);
    CmdMEdit->setEnabled(g);
    CmdMDelete->setEnabled(g);
    // A group can be added from a main group, from a group beside it or from a product below it,
    // hence the three kinds. Add Product in the same way accepts a group or one of its products.
    CmdAdd->setEnabled(g || s || p);
    CmdEdit->setEnabled(s);
    CmdDelete->setEnabled(s);
    CmdPAdd->setEnabled(s || p);
    CmdpEdit->setEnabled(p);
    CmdpDelete->setEnabled(p);
    // The rate and tax windows belong to another part of the program: their
    // buttons act once those windows are built.
    CmdRate->setEnabled(p && IsWindowRegistered(QStringLiteral("frmPrdRate")));
    CmdTax->setEnabled(p && IsWindowRegistered(QStringLiteral("frmPrdTax")));
}

void FrmProductMaster::rebuild()
{
    // The tree is hidden during the reload so the operator does not see it empty and refill.
    // Pointers to its items are invalid afterwards; positions needed later must be taken before
    // this call.
    TView1->hide();
    PopTView();
    TView1->show();
}

void FrmProductMaster::expandIndex(int index)
{
    if (auto* n = nodeAt(index))
        n->setExpanded(true);
}

void FrmProductMaster::selectIndex(int index, bool expandParent, bool expandGrandParent)
{
    auto* n = nodeAt(index);
    if (!n)
        return;
    // After a reload just the root is expanded, so the ancestors have to be opened for the node to
    // be visible. For a product, this opens the main group and the next step opens the group; for
    // a group, this would open the root.
    if (expandGrandParent && n->parent() && n->parent()->parent())
        n->parent()->parent()->setExpanded(true);
    if (expandParent && n->parent())
        n->parent()->setExpanded(true);
    // Without the flag, setCurrentItem would run the currentItemChanged handler and overwrite
    // m_kind and the button states, which the callers set themselves where needed.
    m_fromCode = true;
    TView1->setCurrentItem(n);
    TView1->scrollToItem(n);
    m_fromCode = false;
}

// Takes ownership of the dialog. The delete-on-close attribute is switched off because the dialog
// is deleted here after exec; with it on, the pointer could already be dead. The result is
// blnAddOk, not the return value of exec, so closing the dialog does not by itself decide whether
// the tree is reloaded.
bool FrmProductMaster::runDialog(QDialog* dlg)
{
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->exec();
    delete dlg;
    return blnAddOk;
}

// ---- main groups ---------------------------------------------------------------

void FrmProductMaster::CmdMAdd_Click()
{
    blnAdd = true;
    // After a dialog without success on an empty tree, the focus step is skipped, since that tree
    // is disabled.
    if (runDialog(new FrmMGroupAddMaster(this)))
        rebuild();
    else if (TView1->nodeCount() == 0)
        return;
    TView1->setFocus();
}

void FrmProductMaster::CmdMEdit_Click()
{
    if (m_kind.isEmpty())
        return refuse(QStringLiteral("Select Main Group For Edit"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select Main GroupItem First"), VTitle());
    if (m_kind != QLatin1String("G"))
        return refuse(QStringLiteral("Select Main Group For Edit"), vTitle());
    // Taken before the dialog and the reload, because the item itself will not survive rebuild.
    const int index = selectedIndex();
    blnAdd = false;
    intId = int(selectedId());
    auto* dlg = new FrmMGroupAddMaster(this);
    dlg->TxtNameChange();
    if (runDialog(dlg)) {
        rebuild();
        selectIndex(index);
    }
    TView1->setFocus();
}

void FrmProductMaster::CmdMDelete_Click()
{
    if (m_kind.isEmpty())
        return refuse(QStringLiteral("Select MainGroup For Delete"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select MainGroupItem First"), VTitle());
    if (m_kind != QLatin1String("G"))
        return refuse(QStringLiteral("Select MainGroup For Delete"), vTitle());
    const qint64 id = selectedId();
    // The tree shows the state of its last load, so the row is looked up again in case it has been
    // deleted in the meantime.
    if (!RecExists(G.cnMst, QStringLiteral("select PrdGrpMnId from PrdGrpMn where PrdGrpMnId = ?"), {id}))
        return refuse(QStringLiteral("Select Group For Delete"), vTitle());
    // A main group that still has groups is refused here, before the operator is asked to confirm
    // anything.
    if (RecExists(G.cnMst, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpMnId = ?"), {id})) {
        MsgBox(QStringLiteral(" There are some Sub Group under these Group, therefore it can't be delete"), vbCritical,
               QStringLiteral("Message"));
        return;
    }
    // The confirmation is asked only when ChkEdtDelPass has returned true, because || stops at the
    // first condition that holds.
    if (!ChkEdtDelPass(G.intUserId) || !confirmDelete())
        return;
    if (!deleteRows({{QStringLiteral("delete from PrdGrpMn where PrdGrpMnId = ?"), id}}))
        return;
    rebuild();
    m_kind.clear();
    // Deleting the last main group makes the reload leave the tree disabled, and a disabled widget
    // cannot take the focus.
    if (TView1->isEnabled())
        TView1->setFocus();
}

// ---- groups -----------------------------------------------------------------------

void FrmProductMaster::CmdAdd_Click()
{
    if (selectedIsRoot() || m_kind.isEmpty())
        return refuse(QStringLiteral("Select Main Group to add Sub Group."), vTitle());
    const int index = selectedIndex();
    const QString kindBefore = m_kind;
    blnAdd = true;
    if (runDialog(new frmAddPrdGrp(this))) {
        rebuild();
        // New groups come after their main group in tree order, so adding one below the selected
        // main group does not move that main group's position.
        if (kindBefore == QLatin1String("G")) {
            expandIndex(index);
            selectIndex(index);
        } else if (kindBefore == QLatin1String("S")) {
            // The new group may now stand at the old position: if the selected group was at 7 and
            // the new one sorts just before it, the new one is at 7 and the old one at 8. Both
            // have the same parent, so selecting the parent is right either way. If a product was
            // selected, neither branch applies and no node is selected.
            if (auto* n = nodeAt(index); n && n->parent()) {
                n->parent()->setExpanded(true);
                selectIndex(indexOf(n->parent()));
            }
        }
    } else if (TView1->nodeCount() == 0) {
        return;
    }
    TView1->setFocus();
}

void FrmProductMaster::CmdEdit_Click()
{
    if (m_kind.isEmpty() || m_kind == QLatin1String("G"))
        return refuse(QStringLiteral("Select SubGroup For Edit"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select SubGroupItem First"), VTitle());
    if (m_kind != QLatin1String("S"))
        return refuse(QStringLiteral("Select SubGroup For Edit"), vTitle());
    const int index = selectedIndex();
    blnAdd = false;
    intId = int(selectedId());
    auto* dlg = new frmAddPrdGrp(this);
    dlg->TxtDisplay();
    if (runDialog(dlg)) {
        rebuild();
        selectIndex(index, true);
    }
    TView1->setFocus();
}

void FrmProductMaster::CmdDelete_Click()
{
    const auto* cur = TView1->currentItem();
    // The parent comes before its children in tree order, so its position still holds after the
    // child is deleted. Without a current node, or for the root, which has no parent, this is 0
    // and the later lookups do nothing.
    const int parentIndex = cur ? indexOf(cur->parent()) : 0;
    if (m_kind.isEmpty() || m_kind == QLatin1String("G"))
        return refuse(QStringLiteral("Select SubGroup For Delete"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select SubGroupItem First"), VTitle());
    if (m_kind != QLatin1String("S"))
        return refuse(QStringLiteral("Select SubGroup For Delete"), vTitle());
    const qint64 id = selectedId();
    if (!RecExists(G.cnMst, QStringLiteral("select PrdGrpId from PrdGrpMst where PrdGrpId = ?"), {id}))
        return refuse(QStringLiteral("Select Group For Delete"), vTitle());
    if (RecExists(G.cnMst, QStringLiteral("select PrdGrpId from PrdMst where PrdGrpId = ?"), {id})) {
        MsgBox(QStringLiteral(" There are some Product under these Group, therefore it can't be delete"), vbCritical,
               QStringLiteral("Message"));
        return;
    }
    if (!ChkEdtDelPass(G.intUserId) || !confirmDelete())
        return;
    if (!deleteRows({{QStringLiteral("delete from PrdGrpMst where PrdGrpId = ?"), id}}))
        return;
    rebuild();
    expandIndex(parentIndex);
    selectIndex(parentIndex);
    // selectIndex leaves the buttons alone, so they are set here to suit the main group that is
    // now selected.
    setButtonsFor(QStringLiteral("G"));
    m_kind.clear();
    TView1->setFocus();
}

// ---- products ------------------------------------------------------------------------

void FrmProductMaster::CmdPAdd_Click()
{
    if (selectedIsRoot() || m_kind.isEmpty() || m_kind == QLatin1String("G"))
        return refuse(QStringLiteral("Select Sub Group to add Product."), vTitle());
    const int index = selectedIndex();
    const QString kindBefore = m_kind;
    blnAdd = true;
    if (runDialog(new FrmProductAddMaster(this))) {
        rebuild();
        TView1->setFocus();
        auto* n = nodeAt(index);
        // A group keeps its position when products are added below it. In the product branch
        // further down, the node found may be a new product that took the old position, but the
        // group selected there is the same for products of one group.
        if (n && kindBefore == QLatin1String("S")) {
            if (n->parent())
                n->parent()->setExpanded(true);
            n->setExpanded(true);
            selectIndex(index);
        } else if (n && kindBefore == QLatin1String("P") && n->parent()) {
            if (n->parent()->parent())
                n->parent()->parent()->setExpanded(true);
            n->parent()->setExpanded(true);
            selectIndex(indexOf(n->parent()));
        }
    } else if (TView1->nodeCount() == 0) {
        return;
    }
    TView1->setFocus();
}

void FrmProductMaster::CmdpEdit_Click()
{
    // The right to edit is checked before the selection here, whereas the delete handlers check it
    // after their own tests and just before the confirmation.
    if (!ChkEdtDelPass(G.intUserId))
        return;
    if (m_kind.isEmpty())
        return refuse(QStringLiteral("Select Product For Edit"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select Product First"), VTitle());
    if (m_kind != QLatin1String("P"))
        return refuse(QStringLiteral("Select Product For Edit"), vTitle());
    const int index = selectedIndex();
    blnAdd = false;
    intId = int(selectedId());
    auto* dlg = new FrmProductAddMaster(this);
    dlg->TxtDisplay();
    if (runDialog(dlg)) {
        rebuild();
        // Both ancestors are opened, because the reload has collapsed the main group and the group
        // above the product.
        selectIndex(index, true, true);
    }
    TView1->setFocus();
}

void FrmProductMaster::CmdpDelete_Click()
{
    const auto* cur = TView1->currentItem();
    const int parentIndex = cur ? indexOf(cur->parent()) : 0;
    // The root is let through this test on purpose, so that the next one can refuse it with its
    // own message.
    if (m_kind.isEmpty() || (!selectedIsRoot() && m_kind != QLatin1String("P")))
        return refuse(QStringLiteral("Select Product For Delete"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select Product First"), VTitle());
    const qint64 id = selectedId();
    intId = int(id);
    // A product that ChkPrdInUse turns down ends the delete here, before the row is looked up and
    // before any right or confirmation is asked for.
    if (!ChkPrdInUse(id))
        return;
    if (!RecExists(G.cnMst, QStringLiteral("select PrdId from PrdMst where PrdId = ?"), {id}))
        return refuse(QStringLiteral("Select Product For Delete"), vTitle());
    if (!ChkEdtDelPass(G.intUserId) || !confirmDelete())
        return;
    // The extra-field and supplier rows go before the product row they refer to, and all three
    // statements share one transaction, so a failure does not leave a product stripped of its
    // details.
    if (!deleteRows({{QStringLiteral("delete from PrdDetFld where PrdId = ?"), id},
                     {QStringLiteral("delete from PrdSource where PrdId = ?"), id},
                     {QStringLiteral("delete from PrdMst where PrdId = ?"), id}}))
        return;
    rebuild();
    if (auto* grp = nodeAt(parentIndex)) {
        grp->setExpanded(true);
        if (grp->parent())
            grp->parent()->setExpanded(true);
        selectIndex(parentIndex);
    }
    // As after deleting a group, the selection made by code does not set the buttons; they are set
    // for the group that held the product.
    setButtonsFor(QStringLiteral("S"));
    m_kind.clear();
    TView1->setFocus();
}

// Runs the statements in list order, each with its single id as the parameter, and returns true
// only after the commit. Callers reload the tree on true and leave it alone on false.
bool FrmProductMaster::deleteRows(const QList<QPair<QString, qint64>>& statements)
{
    // Declared outside the try block to carry the text past the end of the transaction, so that no
    // transaction stays open while the message waits for an answer.
    QString error;
    try {
        db::Transaction tr(RequireConn(G.cnMst));
        for (const auto& [sql, id] : statements)
            G.cnMst->exec(sql, {id});
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Reported after the rollback; the tree and the rows are unchanged.
    MsgBox(error, vbCritical, QStringLiteral("Delete Error"));
    return false;
}

void FrmProductMaster::CmdRate_Click() { openProductWindow(QStringLiteral("frmPrdRate")); }

void FrmProductMaster::CmdTax_Click() { openProductWindow(QStringLiteral("frmPrdTax")); }

void FrmProductMaster::openProductWindow(const QString& className)
{
    if (!ChkEdtDelPass(G.intUserId))
        return;
    // Rate and tax apply to a single product, so a main group or group is refused along with an
    // empty selection.
    if (m_kind.isEmpty() || m_kind == QLatin1String("S") || m_kind == QLatin1String("G"))
        return refuse(QStringLiteral("Select Product First"), vTitle());
    if (selectedIsRoot())
        return refuse(QStringLiteral("Select Product First"), VTitle());
    intId = int(selectedId());
    // The product travels in the values the window is made with.
    QWidget* w = CreateRegisteredWindow(className, {{QStringLiteral("lngPrdId"), qint64(intId)}});
    if (!w)
        return;
    // A dialog runs to its end inside exec and is deleted here. Another kind of window is shown
    // and left open when this method returns, so it deletes itself on close and blocks the other
    // windows through its modality instead.
    if (auto* dlg = qobject_cast<QDialog*>(w)) {
        // Reparenting without flags would turn the dialog into a plain child widget inside this
        // window, so its flags are passed along.
        dlg->setParent(this, dlg->windowFlags() | Qt::Dialog);
        dlg->exec();
        delete dlg;
    } else {
        w->setParent(this, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
    }
}

// ---- search, print, close ------------------------------------------------------------

void FrmProductMaster::cmdSearch_Click()
{
    {
        // The search may delete itself when it closes.
        QPointer<frmSrchPrdAll> dlg = new frmSrchPrdAll(this);
        dlg->exec();
        // If the search has already deleted itself, the QPointer is null and the delete does
        // nothing; otherwise it is freed here.
        delete dlg.data();
    }
    // The search leaves its choice in G.lngSelPrdId; a value below 1 means there is no product to
    // go to.
    const qint64 prdId = G.lngSelPrdId;
    if (prdId < 1)
        return;
    const qint64 grpId = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpId from PrdMst where PrdId = ?"), {prdId})));
    const qint64 mainId =
        qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"), {grpId})));
    // The product is found under its main group and group, as the tree shows it.
    auto* mainNode = TView1->node(MainGrpKey(mainId));
    auto* grpNode = TView1->node(GrpKey(grpId));
    auto* prdNode = TView1->node(PrdKey(prdId));
    // The parents read from the database must match those in the loaded tree. If a node is
    // missing, or the product or group has moved since the load, the selection stays where it is.
    if (!mainNode || !grpNode || !prdNode || grpNode->parent() != mainNode || prdNode->parent() != grpNode)
        return;
    selectIndex(indexOf(prdNode), true, true);
    TView1->setFocus();
}

void FrmProductMaster::CmdPrint_Click()
{
    // Set before the report window is created, so the value is already in place when its
    // constructor runs.
    G.intRptDocId = 2;
    QWidget* w = CreateRegisteredWindow(QStringLiteral("RptPrdMst"), {{QStringLiteral("caption"), QStringLiteral("Product Master")}});
    if (!w)
        return;
    w->setWindowTitle(QStringLiteral("Product Master"));
    // The window type is given again because reparenting replaces the flags; a dialog stays a
    // dialog and anything else becomes a separate window.
    w->setParent(this, Qt::Window | (qobject_cast<QDialog*>(w) ? Qt::Dialog : Qt::Window));
    // show returns at once and no pointer is kept, so the window has to free itself when it is
    // closed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

void FrmProductMaster::CmdClose_Click()
{
    if (MsgBox(QStringLiteral("Are you sure to Quit?"), vbYesNo | vbQuestion) == vbYes)
        close();
}

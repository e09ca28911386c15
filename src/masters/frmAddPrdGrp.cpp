/*
 * Supplies the parts of the group dialog that are particular to product groups, while PrdGrpDlg
 * keeps the shared fields. The constructor hands the base the table's column names and messages,
 * fills the combo with main groups and, when the master is adding, picks one from the selected
 * tree node and proposes a code. Otherwise TxtDisplay has to be called after construction to load
 * the stored row. The overrides give the base this dialog's check, column and values.
 */
#include "masters/frmAddPrdGrp.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace ui;

namespace {
const PrdGrpDlg::Table kGroups = {"PrdGrpMst", "PrdGrpId", "PrdGrpName", "PrdGrpCode", "PrdGrpRmk",
                                  QStringLiteral("Please enter Product Group name"), QStringLiteral("This code already exists.")};
}

frmAddPrdGrp::frmAddPrdGrp(FrmProductMaster* master)
    : PrdGrpDlg(master, kGroups)
{
    setObjectName(QStringLiteral("frmAddPrdGrp"));
    setWindowTitle(QStringLiteral("Add/Edit Product Group Master"));
    move(Twips(3000), Twips(3000));
    resize(Twips(5670), Twips(3285));
    CboGroup = new ComboBox(this);
    CboGroup->setObjectName(QStringLiteral("CboGroup"));
    CboGroup->setEnabled(false);   // a group stays under its main group
    form()->addWidget(new QLabel(QStringLiteral("Group"), this), 0, 0);
    form()->addWidget(CboGroup, 0, 1);
    setTabOrder(CboGroup, TxtName);

    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select PrdGrpMnId, PrdGrpMnName from PrdGrpMn where NewId = ? order by PrdGrpMnName"), {G.intNewId});
        while (rs.next())
            CboGroup->addItem(rs.str(QStringLiteral("PrdGrpMnName")), rs.lng(QStringLiteral("PrdGrpMnId")));
        if (!master->blnAdd)
            return;   // TxtDisplay follows
        // The main group of the selected node: the node itself, its parent or its grandparent.
        QString key = master->TView1->selectedKey();
        // Kind S climbs one level in the tree and P two; with other kinds the key stays as it is.
        const QString kind = NodeKind(key);
        if (kind == QLatin1String("S"))
            key = master->TView1->parentKey(key);
        else if (kind == QLatin1String("P"))
            key = master->TView1->parentKey(master->TView1->parentKey(key));
        const qint64 mainId = NodeId(key);
        const QString mainCode = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnCode from PrdGrpMn where PrdGrpMnId = ?"), {mainId}));
        CboGroup->setListIndex(CboGroup->findId(mainId));
        txtCode->setText(NextGrpCode(G.cnMst, G.intNewId, mainCode));
    } catch (const std::exception& e) {
        // The exception ends here, so construction still completes with whatever was filled before
        // the failure.
        LibNotice(QStringLiteral("(frmAddPrdGrp) "), e, vbCritical, QStringLiteral("Message"));
    }
}

void frmAddPrdGrp::TxtDisplay()
{
    const qint64 id = NodeId(m_master->TView1->selectedKey());
    // Without a row to show, the combo keeps its present choice.
    if (!showRow(id))
        return;
    const qint64 mainId = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"), {id})));
    CboGroup->setListIndex(CboGroup->findId(mainId));
}

bool frmAddPrdGrp::ownChecks()
{
    if (CboGroup->listIndex() < 0) {
        MsgBox(QStringLiteral("Please select group."), vbInformation, QStringLiteral("Validation message"));
        CboGroup->setFocus();
        return false;
    }
    return true;
}

// One value for the one name in ownColumns; the two lists have to keep the same order.
QVariantList frmAddPrdGrp::ownValues() const { return {CboGroup->itemId()}; }
// Longer input is cut, not refused: a remark of 60 characters is passed on as its first 50.
QString frmAddPrdGrp::nameValue() const { return TxtName->text().left(200); }
QString frmAddPrdGrp::codeValue() const { return txtCode->text().left(20); }
QString frmAddPrdGrp::remarkValue() const { return TxtRemark->toPlainText().left(50); }

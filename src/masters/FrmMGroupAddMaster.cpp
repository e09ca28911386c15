/*
 * Sets up the main group window on top of PrdGrpDlg, handing it the table, its columns and its
 * messages, and proposes a code when the master is adding.
 */
#include "masters/FrmMGroupAddMaster.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
// The entries go by position: table, key, name, code and remark columns, then the messages for a
// missing name and a code already taken.
const PrdGrpDlg::Table kMainGroups = {"PrdGrpMn", "PrdGrpMnId", "PrdGrpMnName", "PrdGrpMnCode", "PrdGrpMnRmk",
                                      QStringLiteral("Please enter Main Group name"), QStringLiteral("This Code already exists.")};
}

FrmMGroupAddMaster::FrmMGroupAddMaster(FrmProductMaster* master)
    : PrdGrpDlg(master, kMainGroups)
{
    setObjectName(QStringLiteral("FrmMGroupAddMaster"));
    setWindowTitle(QStringLiteral("Add/Edit Main Group Master"));
    move(Twips(2100), Twips(2000));
    resize(Twips(5670), Twips(3285));
    TxtName->setMaxLength(100);
    connect(ui::events(TxtRemark), &ui::ControlEvents::gotFocus, TxtRemark, [this] { TxtRemark->selectAll(); });
    if (master->blnAdd) {
        // A code that cannot be worked out is reported and the window opens all the same.
        try {
            txtCode->setText(NextMainGrpCode(G.cnMst, G.intNewId));
        } catch (const std::exception& e) {
            LibNotice(QStringLiteral("(NextMainGrpCode) "), e, ui::vbCritical, QStringLiteral("Message"));
        }
    }
}

void FrmMGroupAddMaster::TxtNameChange()
{
    showRow(NodeId(m_master->TView1->selectedKey()));
}

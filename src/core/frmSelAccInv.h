// The company and financial year chooser.
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

class MDIInv;
class QPushButton;
namespace ui { class TreeView; }
class QTreeWidgetItem;

class frmSelAccInv : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmSelAccInv(MDIInv* main);

    // The choice; true when the company and year were opened.
    bool cmdOk_Click();
    // The key of the node last clicked or collapsed ("N<id>", "O<id>", or empty).
    QString rememberedKey() const { return m_key; }

private:
    void FillCompanyTree();

    MDIInv* m_main;
    db::ConnPtr m_cn;
    QString m_key;
    ui::TreeView* TvwNewOld;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
};

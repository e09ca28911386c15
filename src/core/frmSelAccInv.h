// The company and financial year chooser.
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

class MDIInv;
class QPushButton;
namespace ui { class TreeView; }
class QTreeWidgetItem;

// Fills a company and year tree from a system database: company nodes "N<id>"
// with the company name, ordered by name; under each its years "O<id>" with
// "From   dd/MMM/yyyy  To  dd/MMM/yyyy", ordered by first day. Expanded, the
// first company current.
void FillCompanyYearTree(ui::TreeView* tree, const db::ConnPtr& cnSysDb);

// Lays out a company and year chooser: the tree "TvwNewOld" above "OK" (the
// default button) and "Cancel". *key follows the node last clicked, reached
// by keys or collapsed; Cancel rejects the dialog.
void SetUpCompanyYearChooser(QDialog* dlg, ui::TreeView** tree, QPushButton** ok, QPushButton** cancel, QString* key);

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

// The product master: one tree of the company's main groups, groups and
// products with their counters, and the buttons that add, edit and delete
// them (through the group and product dialogs), open a product's rates and
// taxes, search a product and print the list.
//
// The dialogs talk with the window through its public members: blnAdd (add
// or edit), intId (the row to edit), blnAddOk (the dialog saved) and the
// tree TView1, whose selected node tells them where to start.
#pragma once

#include <QString>
#include <QWidget>

class QDialog;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
namespace ui {
class TreeView;
}

class FrmProductMaster : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int intId READ id)
public:
    explicit FrmProductMaster(QWidget* parent = nullptr);

    // ---- the contract with the dialogs
    bool blnAdd = false;
    int intId = 0;
    bool blnAddOk = false;
    ui::TreeView* TView1 = nullptr;
    // Rebuilds the tree and the counters.
    void PopTView();

    int id() const { return intId; }
    // The kind of the selected node as last taken ("G", "S", "P" or empty).
    QString kind() const { return m_kind; }
    // The node at a position of the tree's depth-first order (from 1), and back.
    QTreeWidgetItem* nodeAt(int index) const;
    int indexOf(const QTreeWidgetItem* node) const;

    // The buttons.
    void CmdMAdd_Click();
    void CmdMEdit_Click();
    void CmdMDelete_Click();
    void CmdAdd_Click();
    void CmdEdit_Click();
    void CmdDelete_Click();
    void CmdPAdd_Click();
    void CmdpEdit_Click();
    void CmdpDelete_Click();
    void CmdRate_Click();
    void CmdTax_Click();
    void cmdSearch_Click();
    void CmdPrint_Click();
    void CmdClose_Click();

    QPushButton *CmdMAdd, *CmdMEdit, *CmdMDelete;
    QPushButton *CmdAdd, *CmdEdit, *CmdDelete;
    QPushButton *CmdPAdd, *CmdpEdit, *CmdpDelete, *CmdRate, *CmdTax, *cmdSearch;
    QPushButton *CmdPrint, *CmdClose;
    QLabel *lblMnGr, *lblSubGr, *lblPrd;

private:
    void takeKind();
    void setButtons();
    void setButtonsFor(const QString& kind);
    bool selectedIsRoot() const;
    qint64 selectedId() const;
    int selectedIndex() const;
    void rebuild();
    void selectIndex(int index, bool expandParent = false, bool expandGrandParent = false);
    void expandIndex(int index);
    // Runs a dialog modally; true when it saved.
    bool runDialog(QDialog* dlg);
    // Opens the rate or tax window registered under the class name for the selected product.
    void openProductWindow(const QString& className);
    // Deletes the rows of one delete in one transaction; false after reporting an error.
    bool deleteRows(const QList<QPair<QString, qint64>>& statements);

    QString m_kind;
    bool m_fromCode = false;
    int m_mainCount = 0, m_grpCount = 0, m_prdCount = 0;
};

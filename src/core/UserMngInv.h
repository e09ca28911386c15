// The rights editor: a user's password and the menu items the user may use,
// ticked in a tree built from the main window's menu table.
#pragma once

#include "platform/db/Database.h"

#include <QHash>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
namespace ui { class TreeView; }

class UserMngInv : public QWidget {
    Q_OBJECT
public:
    explicit UserMngInv(QWidget* parent = nullptr);

    // Show: builds the tree for the chosen user and section and ticks the
    // user's rights. False (nothing built) without a user or a section.
    bool cmdLoadRights_Click();
    // Save: the password (when one is typed) and the ticked rights in one
    // transaction. False when refused or failed.
    bool CmdSave_Click();
    // Cancel: back to choosing a user.
    void cmdCancel_Click();

    // The tick rules, for a node the operator has just ticked or cleared.
    void NodeCheck(QTreeWidgetItem* node);
    // The keys of the ticked nodes in the order the tree was built.
    QStringList TickedKeys() const;
    // The tag of a node: its menu name at depth 0, else the caption of the
    // depth-0 menu it was read under.
    QString NodeTag(const QString& key) const { return m_tags.value(key); }
    // A caption without its access-key marks (an "&" between two blanks stays).
    static QString CleanCaption(const QString& caption);

    // The window's own routines.
    void InitCounter();
    void ClearTree();
    void DisPlayPassword();
    void ReadMenus();
    void ReadOtherControls();
    // The password check: both boxes must agree ("Password not Confirmed").
    bool SavePass();

    QComboBox* Combo1;     // users of the company
    QComboBox* Combo2;     // sections
    QLineEdit* Text1;
    QLineEdit* Text2;
    QLabel* lblText1;
    QLabel* lblText2;
    ui::TreeView* TreeView1;
    QPushButton* cmdLoadRights;
    QPushButton* CmdSave;
    QPushButton* cmdCancel;
    QPushButton* cmdExit;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void addNode(const QString& parentKey, const QString& key, const QString& text, const QString& tag);
    void setChecked(QTreeWidgetItem* node, bool on);
    void setEditing(bool on);

    db::ConnPtr m_cn;
    qint16 m_userId = 0;
    int m_counters[6] = {};
    QStringList m_order;              // node keys in the order added
    QHash<QString, QString> m_tags;   // node key -> tag
    bool m_applying = false;          // ticks made by the window, not the operator
    bool m_placed = false;
};

// The tree view with keyed nodes: every node has a unique key text (the
// product tree's "G", "'G1'", "'S4'", "'P17'"), found by key, with its
// parent's key, and optional check boxes. Nodes are added and removed
// through the keyed calls; the tree's own item calls (clear, addTopLevelItem,
// takeTopLevelItem, ...) are hidden, and a node removed in any other way
// (an item deleted by hand) is forgotten too, so a key never names a freed node.
#pragma once

#include <QHash>
#include <QTreeWidget>

namespace ui {

class TreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    void setCheckBoxes(bool on) { m_checkBoxes = on; }
    bool checkBoxes() const { return m_checkBoxes; }

    // Adds a node under the node of parentKey (a root node when it is
    // empty). Returns nullptr, adding nothing, when the key is empty or taken
    // or the parent does not exist.
    QTreeWidgetItem* addNode(const QString& parentKey, const QString& key, const QString& text);
    QTreeWidgetItem* node(const QString& key) const { return m_nodes.value(key); }
    bool hasNode(const QString& key) const { return m_nodes.contains(key); }
    static QString keyOf(const QTreeWidgetItem* item);
    // The parent's key; empty for a root node or an unknown key.
    QString parentKey(const QString& key) const;
    // Removes the node and everything under it.
    void removeNode(const QString& key);
    void clearNodes();
    int nodeCount() const { return int(m_nodes.size()); }

    QString selectedKey() const { return keyOf(currentItem()); }
    bool selectNode(const QString& key);

    bool isChecked(const QString& key) const;
    void setChecked(const QString& key, bool on);
    QStringList checkedKeys() const;

private:
    using QTreeWidget::addTopLevelItem;
    using QTreeWidget::addTopLevelItems;
    using QTreeWidget::clear;
    using QTreeWidget::insertTopLevelItem;
    using QTreeWidget::insertTopLevelItems;
    using QTreeWidget::takeTopLevelItem;

    void forget(QTreeWidgetItem* item);
    void forgetRows(const QModelIndex& parent, int first, int last);

    bool m_checkBoxes = false;
    QHash<QString, QTreeWidgetItem*> m_nodes;
};

}  // namespace ui

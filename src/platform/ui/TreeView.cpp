/*
 * Keeps a hash of key texts to tree items in step with the widget's model. Adding a node writes
 * the key both into the item and into the hash, and the keyed calls find their item through the
 * hash. Removal works the other way round: the model announces it, and the handlers connected in
 * the constructor drop the keys while the items can still be read.
 */
#include "platform/ui/TreeView.h"

#include <QHeaderView>

namespace ui {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
}

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Whatever removes items (also the inherited calls through a base
    // pointer), the keys of the removed nodes go with them.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &TreeView::forgetRows);
    // Clearing the tree resets the model instead of announcing removed rows, so the whole hash is
    // emptied here.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_nodes.clear(); });
}

TreeView::~TreeView()
{
    // The base class empties its model after this object's members are gone.
    disconnect(model(), nullptr, this, nullptr);
}

void TreeView::forgetRows(const QModelIndex& parent, int first, int last)
{
    for (int r = first; r <= last; ++r)
        if (QTreeWidgetItem* it = itemFromIndex(model()->index(r, 0, parent)))
            forget(it);
}

QTreeWidgetItem* TreeView::addNode(const QString& parentKey, const QString& key, const QString& text)
{
    if (key.isEmpty() || m_nodes.contains(key))
        return nullptr;
    QTreeWidgetItem* parent = nullptr;
    if (!parentKey.isEmpty()) {
        parent = m_nodes.value(parentKey);
        if (!parent)
            return nullptr;
    }
    auto* it = new QTreeWidgetItem;
    it->setText(0, text);
    // Stored before the item enters the tree, because forget() has only the item from which to
    // learn the key.
    it->setData(0, kKeyRole, key);
    // Only nodes added while check boxes are on get one; switching them on later leaves existing
    // nodes as they are.
    if (m_checkBoxes)
        it->setCheckState(0, Qt::Unchecked);
    if (parent)
        parent->addChild(it);
    else
        addTopLevelItem(it);
    m_nodes.insert(key, it);
    return it;
}

QString TreeView::keyOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kKeyRole).toString() : QString();
}

QString TreeView::parentKey(const QString& key) const
{
    const QTreeWidgetItem* it = m_nodes.value(key);
    return it ? keyOf(it->parent()) : QString();
}

void TreeView::forget(QTreeWidgetItem* item)
{
    // The model announces only the topmost removed rows, so the nodes below them have to be walked
    // here.
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
    m_nodes.remove(keyOf(item));
}

void TreeView::removeNode(const QString& key)
{
    QTreeWidgetItem* it = m_nodes.value(key);
    if (!it)
        return;
    delete it;  // forgotten on its way out of the model
}

void TreeView::clearNodes()
{
    clear();
}

bool TreeView::selectNode(const QString& key)
{
    QTreeWidgetItem* it = m_nodes.value(key);
    if (!it)
        return false;
    setCurrentItem(it);
    scrollToItem(it);
    return true;
}

bool TreeView::isChecked(const QString& key) const
{
    const QTreeWidgetItem* it = m_nodes.value(key);
    return it && it->checkState(0) == Qt::Checked;
}

void TreeView::setChecked(const QString& key, bool on)
{
    if (QTreeWidgetItem* it = m_nodes.value(key))
        it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

QStringList TreeView::checkedKeys() const
{
    QStringList out;
    for (auto i = m_nodes.cbegin(); i != m_nodes.cend(); ++i)
        if (i.value()->checkState(0) == Qt::Checked)
            out << i.key();
    // A hash has no dependable order; sorting gives the same list for the same checks.
    out.sort();
    return out;
}

}  // namespace ui

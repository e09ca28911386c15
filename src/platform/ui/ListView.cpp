/*
 * Shows a flat table in a QTreeWidget: each row is a top-level ListItem, whose comparison does the
 * sorting. Columns come first, since a new row takes its cells and alignments from the columns
 * present at that moment; check boxes, too, are given to rows as they are added. Sorting happens
 * once per request, so rows added afterwards stay at the end until the next sort.
 */
#include "platform/ui/ListView.h"

#include <QHeaderView>

namespace ui {

namespace {

class ListItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares by the key column set for the sorted column, or by that column itself. Two numbers
    // compare by value, so 9 comes before 10, where as text "10" would come first. If either cell
    // is not a number, an empty one included, both compare as text without regard to case.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // The cast relies on these items being put into a ListView and no other tree. An item
        // outside a tree has no sort column to ask for, so column 0 is compared.
        const auto* lv = static_cast<const ListView*>(treeWidget());
        const int col = lv ? lv->sortKeyOf(treeWidget()->sortColumn()) : 0;
        const QString a = text(col);
        const QString b = other.text(col);
        bool okA = false, okB = false;
        const double na = a.trimmed().toDouble(&okA);
        const double nb = b.trimmed().toDouble(&okB);
        if (okA && okB)
            return na < nb;
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

}  // namespace

ListView::ListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A QTreeWidget starts with one column; without this the first addColumn would return 1
    // instead of 0.
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
}

int ListView::addColumn(const QString& heading, int widthTwips, Qt::Alignment align)
{
    const int c = columnCount();
    setColumnCount(c + 1);
    QTreeWidgetItem* h = headerItem();
    h->setText(c, heading);
    h->setTextAlignment(c, align | Qt::AlignVCenter);
    // Kept in step with the columns: entry c belongs to column c, and the row functions read it by
    // that index.
    m_align << align;
    if (widthTwips <= 0)
        setColumnHidden(c, true);
    else
        setColumnWidth(c, widthTwips / 15);
    return c;
}

void ListView::clearColumns()
{
    // The alignments and sort keys are indexed by column, so left behind they would apply to the
    // next set of columns.
    clear();
    setColumnCount(0);
    m_align.clear();
    m_sortKeys.clear();
}

int ListView::addRow(const QStringList& texts)
{
    auto* it = new ListItem;
    for (int c = 0; c < columnCount(); ++c) {
        // Missing texts leave empty cells, and texts beyond the last column are ignored.
        it->setText(c, c < texts.size() ? texts.at(c) : QString());
        it->setTextAlignment(c, m_align.value(c, Qt::AlignLeft) | Qt::AlignVCenter);
    }
    if (m_checkBoxes)
        it->setCheckState(0, Qt::Unchecked);
    addTopLevelItem(it);
    return topLevelItemCount() - 1;
}

void ListView::addRows(const QList<QStringList>& rows)
{
    // The items are filled before they belong to the view, so filling them does not notify it cell
    // by cell.
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    const int cols = columnCount();
    for (const QStringList& texts : rows) {
        auto* it = new ListItem;
        for (int c = 0; c < cols; ++c) {
            it->setText(c, c < texts.size() ? texts.at(c) : QString());
            // Left is what a cell shows without an alignment of its own.
            const Qt::Alignment a = m_align.value(c, Qt::AlignLeft);
            if (a != Qt::AlignLeft)
                it->setTextAlignment(c, a | Qt::AlignVCenter);
        }
        if (m_checkBoxes)
            it->setCheckState(0, Qt::Unchecked);
        items << it;
    }
    addTopLevelItems(items);
}

QString ListView::text(int row, int col) const
{
    // topLevelItem gives null for a row out of range: reading then yields an empty text, and the
    // setters below do nothing.
    const QTreeWidgetItem* it = topLevelItem(row);
    return it ? it->text(col) : QString();
}

void ListView::setText(int row, int col, const QString& t)
{
    if (QTreeWidgetItem* it = topLevelItem(row))
        it->setText(col, t);
}

void ListView::setCellForeColor(int row, int col, const QColor& c)
{
    if (QTreeWidgetItem* it = topLevelItem(row))
        it->setForeground(col, c);
}

void ListView::setCellBold(int row, int col, bool on)
{
    if (QTreeWidgetItem* it = topLevelItem(row)) {
        QFont f = it->font(col);
        f.setBold(on);
        it->setFont(col, f);
    }
}

bool ListView::isChecked(int row) const
{
    const QTreeWidgetItem* it = topLevelItem(row);
    // A row without a check box reads as unchecked.
    return it && it->checkState(0) == Qt::Checked;
}

void ListView::setChecked(int row, bool on)
{
    if (QTreeWidgetItem* it = topLevelItem(row))
        it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

QList<int> ListView::checkedRows() const
{
    QList<int> out;
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (isChecked(r))
            out << r;
    return out;
}

int ListView::selectedRow() const
{
    // Goes by the current item, and gives -1 when there is none.
    return currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
}

void ListView::setSelectedRow(int row)
{
    // A row past the end also gives null, so it clears the current item just as -1 does.
    setCurrentItem(row >= 0 ? topLevelItem(row) : nullptr);
}

void ListView::sortByColumn(int col, Qt::SortOrder order)
{
    // Sets the header's sort column as well, which ListItem's comparison reads to find its key.
    sortItems(col, order);
}

void ListView::setSortOnHeaderClick(bool on)
{
    header()->setSectionsClickable(on);
    header()->setSortIndicatorShown(on);
    // One connection at a time (Qt refuses a unique connection to a lambda).
    disconnect(m_headerClick);
    if (on)
        m_headerClick = connect(header(), &QHeaderView::sectionClicked, this, [this](int col) {
            const Qt::SortOrder o = (sortColumn() == col && header()->sortIndicatorOrder() == Qt::AscendingOrder)
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
            header()->setSortIndicator(col, o);
            sortItems(col, o);
        });
}

}  // namespace ui

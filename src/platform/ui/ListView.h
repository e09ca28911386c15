// The list view in report view: columns with headings, full-row selection,
// optional check boxes, hidden columns (width 0) that carry ids or sort keys,
// and sorting by a column's shown text or by a hidden key column.
#pragma once

#include <QHash>
#include <QTreeWidget>

namespace ui {

class ListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    // Adds a column; width in twips, 0 hides it; alignment flexAlign* or Qt.
    int addColumn(const QString& heading, int widthTwips, Qt::Alignment align = Qt::AlignLeft);
    void clearColumns();

    void setCheckBoxes(bool on) { m_checkBoxes = on; }
    bool checkBoxes() const { return m_checkBoxes; }

    // Adds a line; texts by column. Returns its row.
    int addRow(const QStringList& texts);
    // Adds many lines at once (one insertion into the view, for long lists).
    void addRows(const QList<QStringList>& rows);
    int rows() const { return topLevelItemCount(); }
    QString text(int row, int col) const;
    void setText(int row, int col, const QString& t);
    // Text colour and boldness of one cell (totals and group lines).
    void setCellForeColor(int row, int col, const QColor& c);
    void setCellBold(int row, int col, bool on);
    bool isChecked(int row) const;
    void setChecked(int row, bool on);
    QList<int> checkedRows() const;
    int selectedRow() const;
    void setSelectedRow(int row);
    void clearRows() { clear(); }

    // Sorting: by the shown text of a column, or (setSortKey) by the text of
    // another, usually hidden, column; numbers compare as numbers.
    void setSortKey(int col, int keyCol) { m_sortKeys[col] = keyCol; }
    void sortByColumn(int col, Qt::SortOrder order = Qt::AscendingOrder);
    int sortKeyOf(int col) const { return m_sortKeys.value(col, col); }
    // Header clicks sort (toggling the order).
    void setSortOnHeaderClick(bool on);

private:
    QMetaObject::Connection m_headerClick;
    bool m_checkBoxes = false;
    QHash<int, int> m_sortKeys;
    QList<Qt::Alignment> m_align;
};

}  // namespace ui

#include "reports/GroupedList.h"

#include "core/LibDateNum.h"
#include "platform/ui/ListView.h"

GroupedList::GroupedList(ui::ListView* list, QList<Level> levels) : m_list(list), m_levels(std::move(levels))
{
    const int n = int(m_levels.size());
    for (int i = 0; i < n; ++i) {
        m_new.append(true);
        m_current.append(QString());
    }
    const int cols = m_list->columnCount();
    for (int i = 0; i <= n; ++i)
        m_sums.append(QVector<double>(cols, 0.0));
}

void GroupedList::setTotals(const QSet<int>& totalColumns, const QSet<int>& styledColumns)
{
    m_total = totalColumns;
    m_styled = styledColumns;
}

QString GroupedList::Figure(double v) { return FormatDec(v, 0); }

int GroupedList::addLine(const QString& first, const QColor& colour, bool bold)
{
    QStringList texts{first};
    for (int c = 1; c < m_list->columnCount(); ++c)
        texts << QStringLiteral(" ");
    const int row = m_list->addRow(texts);
    if (bold)
        m_list->setCellBold(row, 0, true);
    m_list->setCellForeColor(row, 0, colour);
    return row;
}

void GroupedList::totalLine(const QString& label, const QVector<double>& sums, const QColor& colour)
{
    const int row = addLine(label, colour, true);
    for (int c : m_total)
        if (c < sums.size()) {
            m_list->setText(row, c, Figure(sums.at(c)));
            if (m_styled.contains(c)) {
                m_list->setCellBold(row, c, true);
                m_list->setCellForeColor(row, c, colour);
            }
        }
}

void GroupedList::addRow(const QStringList& keys, const QStringList& cells, const QVector<double>& figures)
{
    if (m_pending)
        process(*m_pending, &keys);
    m_pending = Pending{keys, cells, figures};
}

void GroupedList::finish(const QString& grandLabel)
{
    if (m_pending)
        process(*m_pending, nullptr);
    m_pending.reset();
    totalLine(grandLabel, m_sums.last(), Qt::black);
}

void GroupedList::process(const Pending& row, const QStringList* nextKeys)
{
    const int n = int(m_levels.size());
    bool starts = false;
    for (int l = 0; l < n; ++l)
        starts = starts || m_new.at(l);
    if (starts && m_anyRow)
        addLine(QStringLiteral(" "), Qt::black, false);
    for (int l = 0; l < n; ++l)
        if (m_new.at(l)) {
            m_current[l] = row.keys.value(l).trimmed();
            addLine(m_levels.at(l).headerIndent + m_current.at(l), m_levels.at(l).colour, true);
        }
    m_list->addRow(row.cells);
    m_anyRow = true;
    for (QVector<double>& s : m_sums)
        for (int c : m_total)
            if (c < s.size() && c < row.figures.size())
                s[c] += row.figures.at(c);
    for (int l = 0; l < n; ++l)
        m_new[l] = false;
    // Innermost level first: its total comes before the outer one's.
    for (int l = n - 1; l >= 0; --l) {
        const bool ends = !nextKeys || nextKeys->value(l).trimmed().compare(m_current.at(l), Qt::CaseInsensitive) != 0;
        if (!ends)
            continue;
        totalLine(m_levels.at(l).totalLabel, m_sums.at(l), m_levels.at(l).colour);
        m_sums[l].fill(0.0);
        m_new[l] = true;
    }
}

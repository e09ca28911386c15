/*
 * Shows a report as a list with nested group headings, subtotals and a grand total. GroupedList
 * takes the rows in report order and holds each one back until the next arrives, because only the
 * next row's keys tell which groups end. Rows must therefore come sorted by their keys, setTotals
 * has to come before them, and finish must follow the last one or that row is never written.
 * GroupedListViewer is the dialog with a heading, the list and a close button.
 */
#include "reports/GroupedList.h"

#include "core/LibDateNum.h"
#include "platform/ui/ListView.h"
#include "platform/ui/ServerWaitNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

GroupedListViewer::GroupedListViewer(QWidget* parent) : QDialog(parent)
{
    // A report's list only reads: a wait for the server over it says so.
    ui::MarkReadingWindow(this);
    // Integer division: the window sits at 0, 66 and measures 792 by 480.
    move(10 / 15, 1000 / 15);
    resize(11880 / 15, 7200 / 15);
    lblHdng = new QLabel(this);
    lblHdng->setObjectName(QStringLiteral("lblHdng"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    lblHdng->setFont(f);
    lblHdng->setFrameShape(QFrame::Box);
    lblHdng->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    lvwLedger = new ui::ListView(this);
    lvwLedger->setObjectName(QStringLiteral("lvwLedger"));
    lvwLedger->setAlternatingRowColors(false);
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press this one and
    // close the list.
    cmdClose->setAutoDefault(false);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblHdng, 0, Qt::AlignLeft);
    v->addWidget(lvwLedger, 1);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(cmdClose);
    v->addLayout(b);
}

GroupedList::GroupedList(ui::ListView* list, QList<Level> levels) : m_list(list), m_levels(std::move(levels))
{
    const int n = int(m_levels.size());
    for (int i = 0; i < n; ++i) {
        m_new.append(true);
        m_current.append(QString());
    }
    // The sums are sized by the columns the list has now, so its columns must be set up first.
    // There is one set per level and a last one, at index n, for the grand total.
    const int cols = m_list->columnCount();
    for (int i = 0; i <= n; ++i)
        m_sums.append(QVector<double>(cols, 0.0));
}

// A styled column takes effect only if it is also a total column, since totalLine looks at styles
// inside its loop over the totals.
void GroupedList::setTotals(const QSet<int>& totalColumns, const QSet<int>& styledColumns)
{
    m_total = totalColumns;
    m_styled = styledColumns;
}

QString GroupedList::Figure(double v) { return FormatDec(v, 0); }

int GroupedList::addLine(const QString& label, const QColor& colour, bool bold)
{
    QStringList texts;
    for (int c = 0; c < m_list->columnCount(); ++c)
        texts << (c == m_label ? label : QStringLiteral(" "));
    const int row = m_list->addRow(texts);
    if (bold)
        m_list->setCellBold(row, m_label, true);
    m_list->setCellForeColor(row, m_label, colour);
    return row;
}

void GroupedList::totalLine(const QString& label, const QVector<double>& sums, const QColor& colour, bool bold)
{
    const int row = addLine(label, colour, bold);
    for (int c : m_total)
        if (c < sums.size()) {
            m_list->setText(row, c, Figure(sums.at(c)));
            if (m_styled.contains(c)) {
                m_list->setCellBold(row, c, bold);
                m_list->setCellForeColor(row, c, colour);
            }
        }
}

// Writes the row held before, now that its successor's keys are known, and holds this one. The
// figures are indexed by list column, like the cells, and are summed apart from the displayed
// texts.
void GroupedList::addRow(const QStringList& keys, const QStringList& cells, const QVector<double>& figures,
                         const QStringList& headers)
{
    if (m_pending)
        process(*m_pending, &keys);
    m_pending = Pending{keys, cells, headers, figures};
}

void GroupedList::finish(const QString& grandLabel)
{
    if (m_pending)
        process(*m_pending, nullptr);
    // Without this a second call would write and add up the last row again.
    m_pending.reset();
    // The last set is never cleared by a group's end, so it covers all rows. For keys A, A, B with
    // figures 10, 5, 7 the group totals are 15 and 7, and this line shows 22.
    if (!grandLabel.isEmpty())
        totalLine(grandLabel, m_sums.last(), Qt::black, true);
}

void GroupedList::process(const Pending& row, const QStringList* nextKeys)
{
    const int n = int(m_levels.size());
    bool starts = false;
    for (int l = 0; l < n; ++l)
        starts = starts || m_new.at(l);
    // A blank line parts a new group from the rows above; the first group has none.
    if (starts && m_anyRow)
        addLine(QStringLiteral(" "), Qt::black, false);
    for (int l = 0; l < n; ++l)
        if (m_new.at(l)) {
            m_current[l] = row.keys.value(l).trimmed();
            // A level without a header text of its own shows its key.
            const QString header = l < row.headers.size() ? row.headers.at(l).trimmed() : m_current.at(l);
            addLine(m_levels.at(l).headerIndent + header, m_levels.at(l).colour, m_levels.at(l).bold);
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
        const QString next = nextKeys ? nextKeys->value(l).trimmed() : QString();
        // Keys are compared trimmed and without regard to case, so Bolt and BOLT stay in one group
        // under the first spelling. After the last row each level ends, unless m_endEmpty is set:
        // then a level whose key is empty matches the empty next key and gets no total.
        const bool ends = (!nextKeys && !m_endEmpty) || next.compare(m_current.at(l), Qt::CaseInsensitive) != 0;
        if (!ends)
            continue;
        totalLine(m_levels.at(l).totalLabel, m_sums.at(l), m_levels.at(l).colour, m_levels.at(l).bold);
        // Cleared only after the total is written; the flag below makes the next row print this
        // level's heading again.
        m_sums[l].fill(0.0);
        m_new[l] = true;
    }
}

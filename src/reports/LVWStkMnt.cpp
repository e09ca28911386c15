/*
 * Shows a stock movement run in one of two column layouts, chosen once by the simple flag. The
 * constructor builds the columns for that layout and then calls FillList, which reads the run's
 * rows from the work table StkMnt and hands each to GroupedList as keys, cells and figures.
 * Columns are addressed by plain numbers, so the addColumn calls, the total sets and the cells of
 * each layout must keep the same order. GroupedList writes the headings and totals as the keys
 * change.
 */
#include "reports/LVWStkMnt.h"

#include "core/Context.h"
#include "platform/ui/ListView.h"
#include "reports/GroupedList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The order of the columns added here fixes the numbers used in FillList: Value is column 5 of 7
// in the simple layout and column 8 of 14 in the detail one.
LVWStkMnt::LVWStkMnt(bool simple, const StkMntViewArgs& args, QWidget* parent)
    : GroupedListViewer(parent), m_simple(simple), m_args(args)
{
    setObjectName(simple ? QStringLiteral("LVWStkMntSmpl") : QStringLiteral("LVWStkMnt"));
    setWindowTitle(QStringLiteral("Stock Movement"));

    const auto L = Qt::AlignLeft, R = Qt::AlignRight;
    if (simple) {
        lvwLedger->addColumn(QStringLiteral("Products"), 5000, L);
        lvwLedger->addColumn(QStringLiteral("Prod Code"), 1200, L);
        lvwLedger->addColumn(QStringLiteral("Unit"), 700, L);
        lvwLedger->addColumn(QStringLiteral("Location"), 1500, R);
        lvwLedger->addColumn(QStringLiteral("Closng Stk"), 1100, R);
        lvwLedger->addColumn(QStringLiteral("Value"), 1200, R);
        lvwLedger->addColumn(QStringLiteral("PrdId"), 0, L);
    } else {
        lvwLedger->addColumn(QStringLiteral("Products"), 4500, L);
        lvwLedger->addColumn(QStringLiteral("Prod Code"), 1200, L);
        lvwLedger->addColumn(QStringLiteral("Unit"), 700, L);
        lvwLedger->addColumn(QStringLiteral("Openig Stock"), 1300, R);
        lvwLedger->addColumn(QStringLiteral("Prodn Qty"), 1300, R);
        lvwLedger->addColumn(QStringLiteral("Total Receipt"), 1300, R);
        lvwLedger->addColumn(QStringLiteral("Total Issued"), 1300, R);
        lvwLedger->addColumn(QStringLiteral("Closing Stock"), 1500, R);
        lvwLedger->addColumn(QStringLiteral("Value"), 1200, R);
        // Columns that were not asked for are still added, with width 0, so that the numbers of
        // the columns after them do not shift.
        lvwLedger->addColumn(QStringLiteral("Sales Qty"), args.salesQty ? 1300 : 0, R);
        lvwLedger->addColumn(QStringLiteral("Sales Value"), args.salesQty ? 1300 : 0, R);
        lvwLedger->addColumn(QStringLiteral("PrdId"), 0, L);
        lvwLedger->addColumn(QStringLiteral("Excess Qty"), args.exSh ? 1300 : 0, L);
        lvwLedger->addColumn(QStringLiteral("Short Qty"), args.exSh ? 1300 : 0, L);
    }
    FillList();
}

void LVWStkMnt::FillList()
{
    const int valueCol = m_simple ? 5 : 8;
    // Width and hidden state are set together on every fill; 1200 / 15 gives 80. Without withValue
    // the column is only hidden: its cells and totals are still computed.
    lvwLedger->setColumnWidth(valueCol, m_args.withValue ? 1200 / 15 : 0);
    lvwLedger->setColumnHidden(valueCol, !m_args.withValue);
    lvwLedger->clearRows();
    lblHdng->setText(QStringLiteral(" Stock Movement  From : ") + m_args.from.toString(QStringLiteral("dd/MM/yyyy")) +
                     QStringLiteral(" To : ") + m_args.to.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  "));
    GroupedList g(lvwLedger, {{QStringLiteral("Main group Total"), QColor(0, 0, 255), QString()},
                              {QStringLiteral("  Sub group Total"), QColor(255, 0, 255), QStringLiteral("  ")}});
    // Simple totals closing stock and value. Detail totals columns 3 to 10, but 10, Sales Value,
    // is left out of the styled set, so its totals are neither bold nor coloured.
    if (m_simple)
        g.setTotals({4, 5}, {4, 5});
    else
        g.setTotals({3, 4, 5, 6, 7, 8, 9, 10}, {3, 4, 5, 6, 7, 8, 9});
    const auto F = GroupedList::Figure;
    if (G.cnWork) {
        auto rs = G.cnWork->query(QStringLiteral("SELECT * FROM StkMnt WHERE StkId = ? ORDER BY PrdMnGrp, PrdSubGrp, PrdName"),
                                  {m_args.runId});
        while (rs.next()) {
            auto num = [&](const char* c) { return rs.num(QLatin1String(c)); };
            auto txt = [&](const char* c) { return rs.str(QLatin1String(c)); };
            const double cl = num("ClStk");
            // Only stock on hand has a value: 12 at a rate of 2.50 gives 30, while -3 gives 0. The
            // closing quantity itself is totalled with its sign, so -3 still lowers the group's
            // stock.
            const double value = cl > 0 ? cl * num("Rate") : 0;
            const QStringList keys{txt("PrdMnGrp"), txt("PrdSubGrp")};
            if (m_simple) {
                // One figure for each column of the layout, at the same position as its cell;
                // those outside the total columns stay 0 and are not read.
                QVector<double> fig(7, 0.0);
                fig[4] = cl;
                fig[5] = value;
                g.addRow(keys,
                         {QStringLiteral("    ") + txt("PrdName"), QLatin1Char(' ') + txt("PrdCode").trimmed(),
                          QLatin1Char(' ') + txt("Unit"), QLatin1Char(' ') + txt("Location").trimmed(), F(cl), F(value),
                          rs.value(QStringLiteral("PrdId")).toString()},
                         fig);
            } else {
                const double rct = num("RctQty"), isu = num("IsuQty"), sal = num("SalQty");
                QVector<double> fig(14, 0.0);
                fig[3] = num("OpQty");
                fig[4] = num("PrdnQty");
                fig[5] = rct;
                fig[6] = isu;
                fig[7] = cl;
                fig[8] = value;
                fig[9] = sal;
                fig[10] = sal * num("SalRate");
                // Receipts and issues that are not above 0 show as empty cells, yet their figures
                // go into the totals unchanged. The four blanks before the product name set it
                // deeper than the sub group heading, which is indented by two.
                g.addRow(keys,
                         {QStringLiteral("    ") + txt("PrdName"), txt("PrdCode").trimmed(), txt("Unit"), F(fig[3]), F(fig[4]),
                          rct > 0 ? F(rct) : QString(), isu > 0 ? F(isu) : QString(), F(cl), F(value), F(sal), F(fig[10]),
                          rs.value(QStringLiteral("PrdId")).toString(), rs.value(QStringLiteral("ExcQty")).toString(),
                          rs.value(QStringLiteral("ShrtQty")).toString()},
                         fig);
            }
        }
    }
    // Must follow the last addRow, as it closes the groups still open. It also runs when there is
    // no work connection and no row was added.
    g.finish(QStringLiteral("Grand Total"));
}

// The list view (report view) and the keyed tree view.
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "support/TestMain.h"

#include <QHeaderView>
#include <QTest>

using namespace ui;

// The tree's own item calls, which would bypass the keys.
template <class T>
concept TreeItemCalls = requires(T& t, QTreeWidgetItem* it) {
    t.clear();
    t.addTopLevelItem(it);
    t.takeTopLevelItem(0);
};

class tst_ListTreeViews : public QObject {
    Q_OBJECT
private slots:
    void listColumnsChecksAndSorting()
    {
        ListView lv;
        lv.setCheckBoxes(true);
        QCOMPARE(lv.addColumn("Product", 3000), 0);
        lv.addColumn("Qty", 1200, Qt::AlignRight);
        lv.addColumn("Id", 0);       // hidden id
        lv.addColumn("DateKey", 0);  // hidden sort key of a date column
        lv.addColumn("Date", 1200);
        lv.setSortKey(4, 3);
        QVERIFY(lv.isColumnHidden(2));
        QCOMPARE(lv.columnWidth(0), 200);
        lv.addRow({"bolt", "10", "7", "20240105", "05/01/2024"});
        lv.addRow({"Anchor", "9", "3", "20231231", "31/12/2023"});
        lv.addRow({"cable", "100", "5", "20240102", "02/01/2024"});
        QCOMPARE(lv.rows(), 3);
        QVERIFY(lv.selectionBehavior() == QAbstractItemView::SelectRows);
        QVERIFY(lv.allColumnsShowFocus());
        lv.setChecked(2, true);
        QCOMPARE(lv.checkedRows(), QList<int>{2});

        auto column = [&lv](int col) {
            QStringList out;
            for (int r = 0; r < lv.rows(); ++r)
                out << lv.text(r, col);
            return out;
        };
        // Shown text, case ignored.
        lv.sortByColumn(0);
        QCOMPARE(column(0), (QStringList{"Anchor", "bolt", "cable"}));
        // Numbers as numbers.
        lv.sortByColumn(1);
        QCOMPARE(column(1), (QStringList{"9", "10", "100"}));
        // The date column by its hidden key, not by its dd/MM/yyyy text.
        lv.sortByColumn(4);
        QCOMPARE(column(4), (QStringList{"31/12/2023", "02/01/2024", "05/01/2024"}));
        lv.sortByColumn(4, Qt::DescendingOrder);
        QCOMPARE(column(2), (QStringList{"7", "5", "3"}));
        // The check box travels with its line.
        QCOMPARE(lv.checkedRows(), QList<int>{1});
        QCOMPARE(lv.text(1, 0), QStringLiteral("cable"));
        // A click on a heading sorts by it, a second click the other way; switching
        // the clicks on twice still sorts once a click.
        lv.setSortOnHeaderClick(true);
        lv.setSortOnHeaderClick(true);
        emit lv.header()->sectionClicked(0);
        QCOMPARE(column(0), (QStringList{"Anchor", "bolt", "cable"}));
        emit lv.header()->sectionClicked(0);
        QCOMPARE(column(0), (QStringList{"cable", "bolt", "Anchor"}));
        lv.setSortOnHeaderClick(false);
        emit lv.header()->sectionClicked(1);
        QCOMPARE(column(0), (QStringList{"cable", "bolt", "Anchor"}));
        lv.setCellForeColor(0, 1, QColor(0, 0, 255));
        lv.setCellBold(0, 1, true);
        QCOMPARE(lv.topLevelItem(0)->foreground(1).color(), QColor(0, 0, 255));
        QVERIFY(lv.topLevelItem(0)->font(1).bold());
        QVERIFY(!lv.topLevelItem(0)->font(0).bold());
        lv.setSelectedRow(2);
        QCOMPARE(lv.selectedRow(), 2);
    }

    void treeKeys()
    {
        TreeView tv;
        tv.setCheckBoxes(true);
        QVERIFY(tv.addNode({}, "G", "Group"));
        QVERIFY(tv.addNode("G", "'G1'", "Raw"));
        QVERIFY(tv.addNode("'G1'", "'S4'", "Steel"));
        QVERIFY(tv.addNode("'S4'", "'P17'", "Bolt"));
        QVERIFY(tv.addNode("'S4'", "'P18'", "Nut"));
        // A taken key, an empty key or an unknown parent adds nothing.
        QVERIFY(!tv.addNode("G", "'G1'", "again"));
        QVERIFY(!tv.addNode("G", "", "no key"));
        QVERIFY(!tv.addNode("'X9'", "'P99'", "orphan"));
        QCOMPARE(tv.nodeCount(), 5);
        QCOMPARE(tv.node("'P17'")->text(0), QStringLiteral("Bolt"));
        QCOMPARE(tv.parentKey("'P17'"), QStringLiteral("'S4'"));
        QCOMPARE(tv.parentKey(tv.parentKey("'P17'")), QStringLiteral("'G1'"));
        QCOMPARE(tv.parentKey("G"), QString());
        QCOMPARE(TreeView::keyOf(tv.node("'S4'")), QStringLiteral("'S4'"));
        QVERIFY(tv.selectNode("'P18'"));
        QCOMPARE(tv.selectedKey(), QStringLiteral("'P18'"));
        tv.setChecked("'P17'", true);
        tv.setChecked("'G1'", true);
        QCOMPARE(tv.checkedKeys(), (QStringList{"'G1'", "'P17'"}));
        // Removing a node removes its keys and those under it.
        tv.removeNode("'S4'");
        QCOMPARE(tv.nodeCount(), 2);
        QVERIFY(!tv.hasNode("'P17'"));
        QVERIFY(tv.addNode("'G1'", "'P17'", "Bolt again"));
        tv.clearNodes();
        QCOMPARE(tv.nodeCount(), 0);
        QCOMPARE(tv.topLevelItemCount(), 0);
    }

    void treeNeverKeepsAFreedNode()
    {
        QVERIFY(!TreeItemCalls<TreeView>);  // only the keyed calls are offered
        TreeView tv;
        tv.addNode({}, "G", "Group");
        tv.addNode("G", "'G1'", "Raw");
        tv.addNode("'G1'", "'P17'", "Bolt");
        tv.addNode({}, "H", "Other");
        // An item deleted by hand takes its keys and those under it along.
        delete tv.node("'G1'");
        QVERIFY(!tv.hasNode("'G1'"));
        QVERIFY(!tv.node("'P17'"));
        QCOMPARE(tv.nodeCount(), 2);
        // The tree's own clear, reached through the base class, forgets every key.
        static_cast<QTreeWidget&>(tv).clear();
        QCOMPARE(tv.nodeCount(), 0);
        QVERIFY(!tv.node("G"));
        QVERIFY(!tv.selectNode("H"));
        QVERIFY(tv.addNode({}, "G", "Group again"));
        QCOMPARE(tv.node("G")->text(0), QStringLiteral("Group again"));
    }
};

QV_TEST_MAIN(tst_ListTreeViews)
#include "tst_ListTreeViews.moc"

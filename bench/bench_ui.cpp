// Timing of the window toolkit at the sizes the windows reach: filling and
// clearing an item grid, moving its current cell, the window-wide helpers,
// and filling and sorting list and tree views.
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

using namespace ui;

namespace {

// Reads the timer without stopping it, so each phase must take its figure before the next restart.
double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void gridFill(int rows)
{
    FlexGrid g;
    g.setFormatString("Sr.|<Prod.Code|<Product Name|Bal Stk|>Pack Nos|Pack Method|>Qty|Units|>Rate|>Amount|Remark");
    g.setCols(18);
    int entered = 0;
    QObject::connect(&g, &FlexGrid::enterCell, [&] { ++entered; });
    QElapsedTimer t;
    t.start();
    // Lines go into rows 1 to rows; the two extra are heading row 0 and one untouched row at the
    // end.
    g.setRows(rows + 2);
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < 18; ++c)
            g.setTextMatrix(r, c, QString::number(r * 100 + c));
    const double fill = ms(t);
    t.restart();
    g.setRows(1);
    g.setRows(2);
    const double clear = ms(t);
    std::printf("| grid fill, %d lines x 18 columns | %.1f ms | clear (Rows 1, 2) %.2f ms |\n", rows, fill, clear);
}

void gridMoves(int moves)
{
    QWidget w;
    FlexGrid g(&w);
    g.setCols(12);
    g.setRows(200);
    int prevRow = 0;
    // The row is noted on leaving, so the enterCell handler can read column 1 of the row just
    // left.
    QObject::connect(&g, &FlexGrid::leaveCell, [&] { prevRow = g.row(); });
    QObject::connect(&g, &FlexGrid::enterCell, [&] { (void)g.textMatrix(prevRow, 1); });
    w.show();
    g.setFocus();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < moves; ++i) {
        // Sweeps the grid in a zigzag: i = 0 to 10 go right, 11 goes down, 12 to 22 go left, 23
        // goes down, then the pattern repeats.
        const Qt::Key k = (i % 12 == 11) ? Qt::Key_Down : (i % 24 < 12 ? Qt::Key_Right : Qt::Key_Left);
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack
        // and the move is handled inside the timed loop.
        QApplication::sendEvent(&g, &press);
    }
    std::printf("| %d key moves of the current cell (leave/enter, colours) | %.1f ms | %.1f us a move |\n", moves,
                ms(t), ms(t) * 1000.0 / moves);
}

void windowHelpers(int rounds)
{
    QWidget w;
    for (int i = 0; i < 20; ++i) {
        new QLineEdit(QStringLiteral("text"), &w);
        auto* c = new ComboBox(&w);
        c->addItem("a", 1);
        new QLabel(QStringLiteral("label"), &w);
    }
    for (int i = 0; i < 5; ++i) {
        new DatePicker(&w);
        new QCheckBox(&w);
    }
    auto* g = new FlexGrid(&w);
    g->setCols(18);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        ClearLockControls(&w);
        ClearControls(&w);
        EnableControls(&w);
    }
    // The count is what windowControls finds, which need not equal the 71 widgets created above
    // (20 x 3 + 5 x 2 + 1).
    std::printf("| ClearLockControls + ClearControls + EnableControls, %d controls | %.3f ms a round |\n",
                int(windowControls(&w).size()), ms(t) / rounds);
}

void lists(int n)
{
    ListView lv;
    lv.addColumn("Name", 3000);
    lv.addColumn("Date", 1200);
    lv.addColumn("Key", 0);
    // Column 1 sorts by the text of column 2: as dd/MM/yyyy, 01/05/2024 would come before
    // 30/04/2024, while 20240430 sorts before 20240501.
    lv.setSortKey(1, 2);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        // 37 shares no factor with 365, so any 365 successive lines take every day once, out of
        // order: i = 10 gives 370 % 365 = 5, 6 April.
        const QDate d = QDate(2024, 4, 1).addDays((i * 37) % 365);
        lv.addRow({QStringLiteral("Product %1").arg((i * 7919) % n), d.toString("dd/MM/yyyy"), d.toString("yyyyMMdd")});
    }
    const double fill = ms(t);
    t.restart();
    lv.sortByColumn(1);
    const double sort = ms(t);
    std::printf("| list view, %d lines | fill %.1f ms | sort by hidden key %.1f ms |\n", n, fill, sort);

    TreeView tv;
    t.restart();
    tv.addNode({}, "G", "Group");
    for (int g = 0; g < 20; ++g) {
        const QString gk = QStringLiteral("'G%1'").arg(g);
        tv.addNode("G", gk, gk);
        for (int s = 0; s < 10; ++s) {
            const QString sk = QStringLiteral("'S%1'").arg(g * 10 + s);
            tv.addNode(gk, sk, sk);
            // For n = 5000 each of the 200 sub-groups gets 25 products, 5221 nodes in all. Keys
            // stay distinct while a sub-group has at most 1000 products.
            for (int p = 0; p < n / 200; ++p)
                tv.addNode(sk, QStringLiteral("'P%1'").arg((g * 10 + s) * 1000 + p), "product");
        }
    }
    const double tfill = ms(t);
    t.restart();
    int found = 0;
    // Rebuilds keys made above: i = 207 gives 7 * 1000 + 207 % 25 = 7007, product 7 of sub-group
    // 7. n must be at least 200, or the modulo divides by zero.
    for (int i = 0; i < n; ++i)
        found += tv.parentKey(QStringLiteral("'P%1'").arg((i % 200) * 1000 + i % (n / 200))).isEmpty() ? 0 : 1;
    std::printf("| tree view, %d nodes | fill %.1f ms | %d parent look-ups %.2f ms |\n", tv.nodeCount(), tfill, found,
                ms(t));
}

}  // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is constructed, which picks the platform plugin;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("| case | time | detail |\n|---|---|---|\n");
    gridFill(100);
    gridFill(2000);
    gridMoves(5000);
    windowHelpers(200);
    lists(5000);
    return 0;
}

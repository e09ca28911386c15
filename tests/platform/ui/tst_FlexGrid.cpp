// The grid component and its in-cell editors, driven by real key strokes.
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "support/TestMain.h"
#include "support/TestOutputs.h"
#include "support/Waits.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace ui;

// The table's own calls, which would bypass the fixed rows and the events.
template <class T>
concept TableCalls = requires(T& t) {
    // The concept holds only when all four expressions compile for T. Access is part of that
    // check, so a call that a class hides from outside makes the concept false instead of stopping
    // the build.
    t.rowCount();
    t.setRowCount(1);
    t.clear();
    t.item(0, 0);
};

namespace {

// A window with an item grid, its text editor and a button, wired the way the
// entry windows wire theirs.
struct GridForm {
    // Declared first because the initialisers below pass &w as parent; the window must exist
    // before its children, and it deletes them when the form goes.
    QWidget w;
    FlexGrid* fg = new FlexGrid(&w);
    QLineEdit* txtGrid = new QLineEdit(&w);
    ComboBox* cboPrd = new ComboBox(&w);
    QPushButton* cmdSave = new QPushButton(QStringLiteral("Save"), &w);
    // One entry for each grid event, in the order fired. A "before" entry gives the target cell
    // and then the cell still current; "leave" and "enter" give the current cell at that moment.
    QStringList log;

    GridForm()
    {
        w.resize(640, 300);
        fg->setObjectName("Fg");
        fg->setGeometry(10, 10, 600, 200);
        cmdSave->setGeometry(10, 230, 80, 30);
        QCOMPARE(Tag(fg), QStringLiteral("NOENTER"));  // grids handle Enter themselves
        prepareCellEditor(txtGrid);
        prepareCellEditor(cboPrd);
        fg->setFormatString("Sr.|<Prod.Code      |Product Name                    |>Qty      |>Rate     |Hidden");
        // Column 5 exists but has no width, so tests can tell whether the keys walk into a hidden
        // column.
        fg->setColWidth(5, 0);
        // Three rows are the heading plus two lines, so row 2 is the last one a test can move to.
        fg->setRows(3);
        for (int r = 1; r < 3; ++r)
            fg->setTextMatrix(r, 0, QString::number(r));
        // The cell is read from the grid inside the handler, which shows when the move happens:
        // going right from 1,1 logs "before 1,2 at 1,1", so the grid has not moved yet.
        QObject::connect(fg, &FlexGrid::beforeMove, [this](int r, int c, bool&) {
            log << QStringLiteral("before %1,%2 at %3,%4").arg(r).arg(c).arg(fg->row()).arg(fg->col());
        });
        QObject::connect(fg, &FlexGrid::leaveCell,
                         [this] { log << QStringLiteral("leave %1,%2").arg(fg->row()).arg(fg->col()); });
        QObject::connect(fg, &FlexGrid::enterCell, [this] {
            // An editor left open would stay over the old cell, so each entered cell closes it
            // first.
            if (txtGrid->isVisible())
                txtGrid->hide();
            log << QStringLiteral("enter %1,%2").arg(fg->row()).arg(fg->col());
        });
        installKeyPreview(&w);
        // Focus is set after showing and activating the window. Activation may arrive later, so
        // the tests wait for the active window before sending keys. None of this setup moves the
        // cell: the first logged move is expected to stand alone in the log.
        w.show();
        QApplication::setActiveWindow(&w);
        fg->setFocus();
    }
};

}  // namespace

// Each test builds its own grid, so no state passes between them. Tests of plain data use a bare
// FlexGrid; those that need focus, keys or editors use a GridForm and wait until its window is
// active.
class tst_FlexGrid : public QObject {
    Q_OBJECT
private slots:
    // Checks the grid as a data holder, without a window. The cast to QTableWidget reaches the
    // table underneath, to show how grid rows map to table rows.
    void formatStringSizeAndText()
    {
        FlexGrid g;
        // Each part between bars makes one column. A leading >, < or ^ sets the alignment and is
        // cut from the heading, while trailing spaces stay in the text and widen the column.
        g.setFormatString(">Qty|<Name     |^Mid|Plain");
        QCOMPARE(g.cols(), 4);
        QCOMPARE(g.textMatrix(0, 0), QStringLiteral("Qty"));
        QCOMPARE(g.textMatrix(0, 1), QStringLiteral("Name     "));
        QCOMPARE(g.colAlignment(0), int(flexAlignRightCenter));
        QCOMPARE(g.colAlignment(1), int(flexAlignLeftCenter));
        QCOMPARE(g.colAlignment(2), int(flexAlignCenterCenter));
        QCOMPARE(g.colAlignment(3), int(flexAlignGeneral));
        // The padded heading is wider than the short one.
        QVERIFY(g.colWidth(1) > g.colWidth(2));
        g.setTextMatrix(1, 0, "12");
        // Grid row 1 is table row 0, because the heading is not a row of the table.
        QCOMPARE(static_cast<QTableWidget&>(g).item(0, 0)->textAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        // Twips: 15 to a pixel; width 0 hides the column.
        g.setColWidth(2, 1500);
        // 1500 twips / 15 = 100 pixels, and colWidth() gives the twips back.
        QCOMPARE(g.columnWidth(2), 100);
        QCOMPARE(g.colWidth(2), 1500);
        g.setColWidth(3, 0);
        QCOMPARE(g.columnWidth(3), 0);
        // Rows counts the heading row; 1 then 2 leaves one empty line.
        g.setRows(5);
        // Row 4 is the last of five. Its text must not come back once the rows are cut to 1 and
        // grown again, while the heading survives both steps.
        g.setTextMatrix(4, 1, "x");
        QCOMPARE(g.rows(), 5);
        QCOMPARE(static_cast<QTableWidget&>(g).rowCount(), 4);
        g.setRows(1);
        g.setRows(2);
        QCOMPARE(g.rows(), 2);
        QCOMPARE(g.textMatrix(1, 0), QString());
        QCOMPARE(g.textMatrix(0, 1), QStringLiteral("Name     "));
        // Tabs separate the cells and the line goes in at the end: "1", "A" and "B" land in
        // columns 0, 1 and 2 of row 2. Removing the empty row 1 then moves that line up to row 1.
        g.addItem("1\tA\tB");
        QCOMPARE(g.rows(), 3);
        QCOMPARE(g.textMatrix(2, 2), QStringLiteral("B"));
        g.removeItem(1);
        QCOMPARE(g.rows(), 2);
        QCOMPARE(g.textMatrix(1, 1), QStringLiteral("A"));
        // The format setters without a row and column act on the current cell, so the cell is
        // chosen first. The getters ending in At read any cell without moving.
        g.setRowCol(1, 2);
        g.setCellForeColor(QColor(0, 0, 255));
        g.setCellFontBold(true);
        QCOMPARE(g.cellForeColorAt(1, 2), QColor(0, 0, 255));
        QVERIFY(g.cellFontBoldAt(1, 2));
        QVERIFY(!g.cellFontBoldAt(1, 1));
        // Clearing takes the heading texts too, not only the lines.
        g.clearGrid();
        QVERIFY(!g.cellFontBoldAt(1, 2));  // formats go with the texts
        QCOMPARE(g.textMatrix(0, 0), QString());
        QCOMPARE(g.textMatrix(1, 1), QString());
        // Without a fixed row, row 0 is an ordinary row.
        FlexGrid t;
        // With no fixed row there is no offset between grid and table: three grid rows are three
        // table rows, where five rows with a heading were four.
        t.setFixedRows(0);
        t.setFixedCols(0);
        t.setRows(3);
        t.setTextMatrix(0, 0, "first");
        QCOMPARE(t.textMatrix(0, 0), QStringLiteral("first"));
        QCOMPARE(static_cast<QTableWidget&>(t).rowCount(), 3);
    }

    void outOfRangeIsAnError()
    {
        QVERIFY(!TableCalls<FlexGrid>);  // only the grid's own calls are offered
        FlexGrid g;
        g.setFormatString("Sr.|<Name|>Qty");
        // Valid rows and columns are 0 to 2, so 3 and -1 are the nearest wrong values.
        // removeItem(0) is in the list as well: row 0 exists, but it is the fixed heading row and
        // can not be removed.
        g.setRows(3);
        // Each call with a row or column outside the grid raises; none is ignored.
        const QList<std::function<void()>> calls = {
            [&] { g.textMatrix(3, 0); },        [&] { g.textMatrix(0, 3); },         [&] { g.setTextMatrix(-1, 1, "x"); },
            [&] { g.setTextMatrix(1, 3, "x"); }, [&] { g.setRow(3); },                [&] { g.setCol(-1); },
            [&] { g.setRowCol(1, 9); },         [&] { g.setColWidth(3, 100); },      [&] { g.colWidth(-1); },
            [&] { g.setColAlignment(5, 1); },   [&] { g.cellRect(3, 1); },           [&] { g.cellBackColorAt(9, 0); },
            [&] { g.setCellBackColor(1, 4, Qt::red); }, [&] { g.setCellFontBold(4, 1, true); },
            [&] { g.removeItem(3); },           [&] { g.removeItem(0); },            [&] { g.setTopRow(7); },
            [&] { g.setRowHeightTw(5, 300); },
        };
        for (int i = 0; i < calls.size(); ++i) {
            bool raised = false;
            // Only std::out_of_range counts as raised; the index in the failure message tells
            // which call of the list let the value through.
            try {
                calls.at(i)();
            } catch (const std::out_of_range&) {
                raised = true;
            }
            QVERIFY2(raised, qPrintable(QStringLiteral("call %1").arg(i)));
        }
        // The refused calls must leave the grid as it was, with no row added or removed.
        QCOMPARE(g.rows(), 3);
        QCOMPARE(g.textMatrix(2, 2), QString());
    }

    void movesFireEventsInOrderAndColourTheCell()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QCOMPARE(f.fg->row(), 1);
        QCOMPARE(f.fg->col(), 1);
        QCOMPARE(f.fg->cellBackColor(), kCurrentCellColour);
        QTest::keyClick(f.fg, Qt::Key_Right);
        QCOMPARE(f.log, (QStringList{"before 1,2 at 1,1", "leave 1,1", "enter 1,2"}));
        QCOMPARE(f.fg->cellBackColorAt(1, 1), kWhite);
        QCOMPARE(f.fg->cellBackColorAt(1, 2), kCurrentCellColour);
        QCOMPARE(kCurrentCellColour, vbColor(0xFFFFC0));
        // Right walks into the hidden column and stops at the last one.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(f.fg, Qt::Key_Right);
        // From column 2 the first three keys reach 3, 4 and 5; the other two have nowhere to go.
        QCOMPARE(f.fg->col(), 5);
        // Home: the first column after the fixed one; Down: next row.
        QTest::keyClick(f.fg, Qt::Key_Home);
        QCOMPARE(f.fg->col(), 1);
        QTest::keyClick(f.fg, Qt::Key_Down);
        QCOMPARE(f.fg->row(), 2);
        QTest::keyClick(f.fg, Qt::Key_Down);
        QCOMPARE(f.fg->row(), 2);  // the last row: nowhere to go
        // A cancelled move keeps the cell and fires no leave/enter.
        QObject::connect(f.fg, &FlexGrid::beforeMove, [](int, int, bool& cancel) { cancel = true; });
        f.log.clear();
        QTest::keyClick(f.fg, Qt::Key_Up);
        QCOMPARE(f.fg->row(), 2);
        // Only the question is logged. The form's own handler still writes its entry, as both
        // handlers are called, but the cancelled move goes no further.
        QCOMPARE(f.log, QStringList{"before 1,1 at 2,1"});
        f.log.clear();
        // cellRect() is in the grid's coordinates and the click goes to the viewport, so the
        // viewport's offset is taken off. The cancelling handler is still connected and refuses
        // the mouse just as it refused the key.
        QTest::mouseClick(f.fg->viewport(), Qt::LeftButton, {}, f.fg->cellRect(1, 3).center() - f.fg->viewport()->pos());
        QCOMPARE(f.fg->row(), 2);
        // Moves set by code fire leave/enter but no beforeMove.
        f.log.clear();
        f.fg->setRowCol(1, 3);
        QCOMPARE(f.log, (QStringList{"leave 2,1", "enter 1,3"}));
    }

    // With hidden columns skipped, the arrows, Home and End stand only on
    // columns shown; code may still make a hidden column current.
    void keysSkipHiddenColumns()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        // With column 5 already hidden by the form, only columns 2 and 4 remain shown beside the
        // fixed one.
        f.fg->setColWidth(1, 0);
        f.fg->setColWidth(3, 0);
        f.fg->setSkipHiddenCols(true);
        // keyCol() looks from the given column, itself included, in the given direction: from 1
        // rightwards it finds 2, from 5 leftwards 4. It gives -1 when no shown column is left that
        // way; the fixed column 0 is not an answer.
        QCOMPARE(f.fg->keyCol(1, 1), 2);
        QCOMPARE(f.fg->keyCol(5, -1), 4);
        QCOMPARE(f.fg->keyCol(5, 1), -1);
        QCOMPARE(f.fg->keyCol(1, -1), -1);
        f.fg->setRowCol(1, 2);
        // Each pair is a key and the column expected after it, starting from column 2. The
        // repeated Right and Left show that the cursor stays at 4 and at 2 when there is nothing
        // further.
        const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_Right, 4}, {Qt::Key_Right, 4}, {Qt::Key_Left, 2},
                                                   {Qt::Key_Left, 2},  {Qt::Key_End, 4},   {Qt::Key_Home, 2}};
        for (auto [key, col] : steps) {
            QTest::keyClick(f.fg, key);
            QCOMPARE(f.fg->col(), col);
        }
        // Down keeps column 3 although it is hidden; the next Right leaves it for the nearest
        // shown column.
        f.fg->setCol(3);
        QTest::keyClick(f.fg, Qt::Key_Down);
        QCOMPARE(f.fg->row(), 2);
        QCOMPARE(f.fg->col(), 3);
        QTest::keyClick(f.fg, Qt::Key_Right);
        QCOMPARE(f.fg->col(), 4);
        // Off again: the keys walk through them.
        f.fg->setSkipHiddenCols(false);
        // The same call gave 2 while skipping was on.
        QCOMPARE(f.fg->keyCol(1, 1), 1);
        QTest::keyClick(f.fg, Qt::Key_Right);
        QCOMPARE(f.fg->col(), 5);
    }

    void enterCellHandlerCanPutTheRowBack()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        int prevRow = 1;
        QObject::connect(f.fg, &FlexGrid::leaveCell, [&] { prevRow = f.fg->row(); });
        QObject::connect(f.fg, &FlexGrid::enterCell, [&] {
            // The row check: a row with a product needs a quantity; a row
            // without one always passes (so the move back passes too).
            const bool ok = f.fg->textMatrix(prevRow, 1).isEmpty() || !f.fg->textMatrix(prevRow, 3).isEmpty();
            // Traced for the first Down: leaving row 1 sets prevRow to 1, and entering row 2 finds
            // a product without quantity, so setRow(1) starts a move inside this handler. That
            // move leaves row 2, prevRow becomes 2, and the empty row 2 passes, which ends the
            // chain.
            if (f.fg->row() != prevRow && !ok)
                f.fg->setRow(prevRow);
        });
        f.fg->setTextMatrix(1, 1, "P-001");
        QTest::keyClick(f.fg, Qt::Key_Down);
        QCOMPARE(f.fg->row(), 1);
        // The move back runs inside the first move, so the colour must end on the cell that is
        // finally current, not on the one entered in between.
        QCOMPARE(f.fg->cellBackColorAt(1, 1), kCurrentCellColour);
        QCOMPARE(f.fg->cellBackColorAt(2, 1), kWhite);
        f.fg->setTextMatrix(1, 3, "5");
        QTest::keyClick(f.fg, Qt::Key_Down);
        QCOMPARE(f.fg->row(), 2);
    }

    void leaveCellHandlerMovingTheCellLeavesOnce()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        bool redirect = true;
        QObject::connect(f.fg, &FlexGrid::leaveCell, [&] {
            if (redirect) {
                // Cleared before the move, so that a leaveCell fired by that move could not
                // redirect again.
                redirect = false;
                f.fg->setRowCol(2, 4);
            }
        });
        f.log.clear();
        QTest::keyClick(f.fg, Qt::Key_Right);
        // The handler's move replaces the one under way: 1,2 is never entered, and 1,1 is left
        // once although two moves started from it.
        QCOMPARE(f.log, (QStringList{"before 1,2 at 1,1", "leave 1,1", "enter 2,4"}));
        QCOMPARE(f.fg->row(), 2);
        QCOMPARE(f.fg->col(), 4);
        QCOMPARE(f.fg->cellBackColorAt(1, 1), kWhite);
        QCOMPARE(f.fg->cellBackColorAt(1, 2), kWhite);
    }

    void keysReachTheWindowNotTheCells()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QList<int> downs, presses;
        QObject::connect(f.fg, &FlexGrid::keyDown, [&](int& k, int) { downs << k; });
        QObject::connect(f.fg, &FlexGrid::keyPress, [&](int& k) { presses << k; });
        QTest::keyClick(f.fg, Qt::Key_A);
        QTest::keyClick(f.fg, Qt::Key_Delete);
        QTest::keyClick(f.fg, Qt::Key_Return);
        // keyDown reports key codes, so A is 65 whatever its case, and Delete is 46. keyPress
        // reports characters: a lower-case 'a' and 13 for Enter, and nothing for Delete.
        QCOMPARE(downs, (QList<int>{65, 46, 13}));
        QCOMPARE(presses, (QList<int>{'a', 13}));
        // The grid is tagged NOENTER: Enter does not move the focus.
        QTest::qWait(20);
        QVERIFY(f.fg->hasFocus());
        QCOMPARE(f.fg->text(), QString());
        // Keys queued by a handler act after it: Right, then Home.
        QObject::connect(f.fg, &FlexGrid::keyPress, [&](int& k) {
            if (k == 13) {
                postKey(Qt::Key_Right);
                postKey(Qt::Key_Home);
                postKey(Qt::Key_Down);
                QCOMPARE(f.fg->col(), 3);  // nothing has moved yet
            }
        });
        f.fg->setCol(3);
        QTest::keyClick(f.fg, Qt::Key_Return);
        // Still column 3 after the key click returns; the posted keys act only when the event loop
        // runs, in the wait below. They go 3 to 4, then Home to 1, then down to row 2. Row 2 comes
        // from the last key, so once it is reached the column is final too.
        QCOMPARE(f.fg->col(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(f.fg->row(), 2, kEventWaitMs);
        QCOMPARE(f.fg->col(), 1);
    }

    void textEditorOpeningRule_data()
    {
        QTest::addColumn<QString>("cell");
        // The character code that opens the editor: 32 is space, 8 is backspace and 0 stands for
        // no character.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("numeric");
        // Where this is false, the text and selection columns of that line are not looked at.
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selected");
        // The lowest character code accepted in a numeric cell. '-' is 45, so it passes from 43
        // but not from 46, while '.' is 46 and just passes.
        QTest::addColumn<int>("numericFrom");
        QTest::newRow("space keeps the text, selected") << "12" << 32 << true << true << "12" << true << 43;
        QTest::newRow("backspace drops the last character") << "12" << 8 << true << true << "1" << false << 43;
        QTest::newRow("backspace on an empty cell opens nothing") << "" << 8 << true << false << "" << false << 43;
        QTest::newRow("digit replaces") << "12" << int('5') << true << true << "5" << false << 43;
        QTest::newRow("letter on a number opens empty") << "12" << int('x') << true << true << "" << false << 43;
        QTest::newRow("letter on text") << "AB" << int('x') << false << true << "x" << false << 43;
        QTest::newRow("null key on text opens empty") << "AB" << 0 << false << true << "" << false << 43;
        QTest::newRow("minus on a number") << "" << int('-') << true << true << "-" << false << 43;
        QTest::newRow("minus where numbers start at the point") << "7" << int('-') << true << true << "" << false << 46;
        QTest::newRow("point where numbers start at the point") << "7" << int('.') << true << true << "." << false << 46;
    }

    void textEditorOpeningRule()
    {
        QFETCH(QString, cell);
        QFETCH(int, key);
        QFETCH(bool, numeric);
        QFETCH(bool, opens);
        QFETCH(QString, text);
        QFETCH(bool, selected);
        QFETCH(int, numericFrom);
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        // setText() writes the current cell, so the cell is chosen first; the editor then takes
        // its starting text and place from it.
        f.fg->setRowCol(2, 3);
        f.fg->setText(cell);
        QCOMPARE(openTextEditor(f.txtGrid, f.fg, key, numeric, numericFrom), opens);
        QCOMPARE(f.txtGrid->isVisible(), opens);
        if (!opens)
            return;
        QCOMPARE(f.txtGrid->text(), text);
        QCOMPARE(f.txtGrid->hasSelectedText(), selected && !text.isEmpty());
        QVERIFY(f.txtGrid->hasFocus());
        // Over the current cell, in the window's coordinates.
        const QRect cellInWindow(f.fg->mapTo(&f.w, f.fg->cellRect().topLeft()), f.fg->cellRect().size());
        QCOMPARE(f.txtGrid->geometry(), cellInWindow);
    }

    void editorsSkipTheGridCheckAndEnter()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        int checks = 0;
        QObject::connect(events(f.fg), &ControlEvents::validate, [&](bool& cancel) {
            // Refuses each time and counts, so the test sees both when the grid's check runs and
            // that a refusal holds the focus.
            ++checks;
            cancel = true;
        });
        // The window's handler opens the editor on a key, as the entry windows do.
        QObject::connect(f.fg, &FlexGrid::keyPress, [&](int& k) {
            // Enter also arrives as a key press and must not open the editor.
            if (k != 13)
                openTextEditor(f.txtGrid, f.fg, k, true);
        });
        QTest::keyClick(f.fg, Qt::Key_7);
        QVERIFY(f.txtGrid->hasFocus());
        QCOMPARE(f.txtGrid->text(), QStringLiteral("7"));
        // The focus has left the grid for its own editor, and that alone must not run the check.
        QCOMPARE(checks, 0);
        // Enter in the editor stays there (NOENTER); the editor handles it.
        QTest::keyClick(f.txtGrid, Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(f.txtGrid->hasFocus());
        // Back to the grid: no check; on to the button: the grid's check runs.
        f.fg->setFocus();
        QCOMPARE(checks, 0);
        f.cmdSave->setFocus();
        // One check only: sending the focus back to the grid does not start a second one.
        QCOMPARE(checks, 1);
        QVERIFY(f.fg->hasFocus());
    }

    void comboAndDateEditorsOverTheCell()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        f.cboPrd->addItem("Bolt M6", 1);
        f.cboPrd->addItem("Nut M6", 2);
        f.fg->setRowCol(1, 2);
        f.fg->setText("Bolt M6");
        // Backspace follows the same rule as in the text editor: the cell's text without its last
        // character, so "Bolt M6" opens as "Bolt M".
        QVERIFY(openComboEditor(f.cboPrd, f.fg, 8));
        QCOMPARE(f.cboPrd->currentText(), QStringLiteral("Bolt M"));
        QTRY_VERIFY_WITH_TIMEOUT(f.cboPrd->isPopupOpen(), kEventWaitMs);  // the synthetic F4
        QCOMPARE(f.cboPrd->x(), f.fg->mapTo(&f.w, f.fg->cellRect().topLeft()).x());
        f.cboPrd->hidePopup();
        // Declared after the form, so it is destroyed first and takes itself out of the window's
        // children; the window then does not delete it a second time.
        DatePicker dtp(&f.w);
        prepareCellEditor(&dtp);
        QCOMPARE(Tag(&dtp), QStringLiteral("NOENTER"));
        f.fg->setFocus();
        f.fg->setRowCol(2, 4);
        f.fg->setText("05/06/2024");
        // Space opens the editor on the cell's own value. The text is read day first, so
        // 05/06/2024 is 5 June.
        QVERIFY(openDateEditor(&dtp, f.fg, 32));
        QCOMPARE(dtp.date(), QDate(2024, 6, 5));
        QVERIFY(dtp.hasFocus());
    }

    void demoWindowPicture()
    {
        GridForm f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        f.fg->setTextMatrix(1, 1, "P-001");
        f.fg->setTextMatrix(1, 2, "Bolt M6 x 20");
        f.fg->setTextMatrix(1, 3, "12.00");
        f.fg->setTextMatrix(1, 4, "3.50");
        f.fg->setRowCol(2, 3);
        QVERIFY(openTextEditor(f.txtGrid, f.fg, '4', true));
        const QImage img = f.w.grab().toImage();
        QVERIFY(!img.isNull());
        // The saved picture is for looking at; the test itself samples one point. Half the width
        // less 4 is taken off the editor's centre, which lands about 4 pixels inside its left
        // edge, where its background should show.
        img.save(TestOutputPath(QStringLiteral("qv_flexgrid_demo.png")));
        // The editor covers the current cell.
        QCOMPARE(img.pixelColor(f.txtGrid->geometry().center() - QPoint(f.txtGrid->width() / 2 - 4, 0)),
                 f.txtGrid->palette().color(QPalette::Base));
        // The product combo over the name cell of the next line.
        f.fg->setFocus();
        f.fg->setRowCol(2, 2);
        f.cboPrd->addItem("Bolt M6 x 20", 1);
        // Keeps the list closed when the combo gets the focus, so the picture shows the combo over
        // its cell.
        f.cboPrd->setOpenOnFocus(false);
        QVERIFY(openComboEditor(f.cboPrd, f.fg, 'B'));
        f.w.grab().save(TestOutputPath(QStringLiteral("qv_flexgrid_combo.png")));
        QCOMPARE(f.cboPrd->geometry().topLeft(), f.fg->mapTo(&f.w, f.fg->cellRect().topLeft()));
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so its moc file has to be included here, after
// the class is defined.
QV_TEST_MAIN(tst_FlexGrid)
#include "tst_FlexGrid.moc"

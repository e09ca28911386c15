// The item-grid controller's rules: a document on view takes no typing, a
// linked document no product, Backspace's opening text, and the forms in
// which a committed value is stored.
#include "core/ItemGrid.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using ui::CellKind;
using ui::Store;

namespace {

enum Col { ColSr = 0, ColCode = 1, ColName = 2, ColQty = 3, ColDec = 4, ColPrdId = 5 };

struct Form : QWidget {
    ui::FlexGrid* Fg = new ui::FlexGrid(this);
    QLineEdit* txtGrid = new QLineEdit(this);
    QComboBox* CboPrd = new QComboBox(this);
    ui::ItemGrid* grid = nullptr;
    bool editable = true;  // a new document, or a saved one opened with Edit
    bool linked = false;   // lines from a link: no product is typed in
    bool rowPasses = true;
    int rowChecks = 0;

    Form()
    {
        resize(500, 200);
        Fg->setGeometry(5, 5, 490, 190);
        Fg->setFormatString("Sr.|<Code   |<Name        |>Qty    |Dec|PrdId");
        Fg->setRows(3);
        Fg->setTextMatrix(1, ColCode, "P17");
        Fg->setTextMatrix(1, ColPrdId, "17");
        Fg->setTextMatrix(1, ColQty, "4");
        ui::ItemGridRules rules;
        rules.canEdit = [this] { return editable; };
        rules.validateRow = [this](int) { ++rowChecks; return rowPasses; };
        rules.cellAllowed = [this](int, int col) { return !linked || (col != ColCode && col != ColName); };
        grid = new ui::ItemGrid(Fg, txtGrid,
                                  {{ColCode, CellKind::Text, nullptr, Store::AsTyped},
                                   {ColName, CellKind::List, CboPrd, Store::AsTyped},
                                   {ColQty, CellKind::Number, nullptr, Store::RowDecimals, ColDec}},
                                  ColPrdId, rules, this);
        ui::installKeyPreview(this);
        show();
        QApplication::setActiveWindow(this);
    }
};

void key(int k) { QTest::keyClick(FocusForKeys(), Qt::Key(k)); }

}  // namespace

class tst_ItemGrid : public QObject {
    Q_OBJECT
private slots:
    void shownDocumentsAndLinkedLines()
    {
        MsgRecorder boxes;
        Form w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setFocus();
        // A saved document on view: typing, Enter and Delete do nothing; the arrows still move.
        w.editable = false;
        w.Fg->setRowCol(1, ColQty);
        key(Qt::Key_5);
        key(Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(w.Fg->col(), int(ColQty));
        QVERIFY(!w.txtGrid->isVisible());
        w.Fg->setCol(ColCode);
        key(Qt::Key_Delete);
        QVERIFY(boxes.isEmpty());
        key(Qt::Key_Right);
        QCOMPARE(w.Fg->col(), int(ColName));
        // Its rows are not checked when the cursor leaves them.
        w.rowPasses = false;
        key(Qt::Key_Down);
        QCOMPARE(w.Fg->row(), 2);
        QCOMPARE(w.rowChecks, 0);
        key(Qt::Key_Up);
        w.rowPasses = true;
        // Lines from a link: no product is typed, the quantity still is.
        w.editable = true;
        w.linked = true;
        key(Qt::Key_N);
        QVERIFY(!w.CboPrd->isVisible());
        w.Fg->setCol(ColQty);
        key(Qt::Key_Backspace);  // the cell less its last character
        QVERIFY(w.txtGrid->isVisible());
        QCOMPARE(w.txtGrid->text(), QString());
        key(Qt::Key_9);
        key(Qt::Key_Return);
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("9.00"));  // no decimals set: two
        // Backspace on an empty cell opens nothing; Delete on a line asks.
        w.Fg->setRowCol(2, ColQty);
        key(Qt::Key_Backspace);
        QVERIFY(!w.txtGrid->isVisible());
        w.Fg->setRowCol(1, ColCode);
        boxes.answer(ui::vbNo);
        key(Qt::Key_Delete);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(w.Fg->textMatrix(1, ColPrdId), QStringLiteral("17"));
    }

    // Ctrl+A in a quantity cell's editor selects what it holds, so the next
    // figure typed replaces it rather than joining it.
    void selectAllInAQuantityCell()
    {
        Form w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setFocus();
        w.Fg->setRowCol(1, ColQty);
        key(Qt::Key_1);
        key(Qt::Key_0);
        QVERIFY(w.txtGrid->isVisible());
        QCOMPARE(w.txtGrid->text(), QStringLiteral("10"));
        QTest::keyClick(FocusForKeys(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.txtGrid->selectedText(), QStringLiteral("10"));
        key(Qt::Key_5);
        QCOMPARE(w.txtGrid->text(), QStringLiteral("5"));
        // Letters are still kept out of the cell.
        key(Qt::Key_X);
        QCOMPARE(w.txtGrid->text(), QStringLiteral("5"));
    }

    // A control character typed on a cell, as the keyboard sends Ctrl+A
    // (the text "\x01") or Ctrl+V, opens no editor on a text, list or number
    // cell and asks nothing; Enter then goes on as ever. Escape opens nothing
    // either. A control character pasted into a list cell's box is dropped.
    void controlCharactersTypeNothing()
    {
        MsgRecorder boxes;
        Form w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setFocus();
        auto control = [](Qt::Key k, char c) {
            QTest::sendKeyEvent(QTest::Click, FocusForKeys(), k, QString(QChar(c)), Qt::ControlModifier);
        };
        for (int col : {ColCode, ColName, ColQty}) {
            const QString before = w.Fg->textMatrix(2, col);
            w.Fg->setRowCol(2, col);
            control(Qt::Key_A, 1);
            control(Qt::Key_V, 22);
            key(Qt::Key_Escape);
            QVERIFY(!w.txtGrid->isVisible());
            QVERIFY(!w.CboPrd->isVisible());
            QCOMPARE(w.Fg->textMatrix(2, col), before);
            QVERIFY(w.Fg->hasFocus());
            key(Qt::Key_Return);
            QApplication::processEvents();
            QCOMPARE(w.Fg->col(), col + 1);
        }
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        w.CboPrd->setEditable(true);
        w.Fg->setRowCol(2, ColName);
        key(Qt::Key_B);
        QTRY_VERIFY_WITH_TIMEOUT(w.CboPrd->hasFocus(), kEventWaitMs);
        QApplication::clipboard()->setText(QStringLiteral("olt") + QChar(1));
        QTest::keyClick(FocusForKeys(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.CboPrd->currentText(), QStringLiteral("bolt"));
    }

    // A cell whose editor was opened stays marked so, and the mark goes up
    // with its line when a line above is deleted.
    void openedMarksMoveWithTheirLines()
    {
        MsgRecorder boxes;
        Form w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setRows(4);
        w.Fg->setTextMatrix(2, ColCode, "P18");
        w.Fg->setTextMatrix(2, ColPrdId, "18");
        w.Fg->setFocus();
        w.Fg->setRowCol(2, ColQty);
        key(Qt::Key_7);
        QVERIFY(w.txtGrid->isVisible());
        key(Qt::Key_Return);
        QVERIFY(!w.grid->opened(1, ColQty));
        QVERIFY(w.grid->opened(2, ColQty));
        QVERIFY(!w.grid->opened(2, ColCode));
        w.Fg->setRowCol(1, ColCode);
        boxes.answer(ui::vbYes);
        key(Qt::Key_Delete);
        QCOMPARE(w.Fg->textMatrix(1, ColPrdId), QStringLiteral("18"));
        QVERIFY(w.grid->opened(1, ColQty));
        QVERIFY(!w.grid->opened(2, ColQty));
    }

    void storedForms()
    {
        Form w;
        ui::ItemColumn c;
        c.store = Store::RowDecimals;
        c.decimals = ColDec;
        w.Fg->setTextMatrix(1, ColDec, "3");
        QCOMPARE(w.grid->stored(c, 1, "7"), QStringLiteral("7.000"));
        QCOMPARE(w.grid->stored(c, 2, "7"), QStringLiteral("7.00"));
        c.store = Store::Plain;
        QCOMPARE(w.grid->stored(c, 1, "007"), QStringLiteral("7"));
        QCOMPARE(w.grid->stored(c, 1, "12.50"), QStringLiteral("12.5"));
        QCOMPARE(w.grid->stored(c, 1, "1/2"), QStringLiteral("1"));
        c.store = Store::Decimals;
        c.decimals = 0;
        QCOMPARE(w.grid->stored(c, 1, "12.5"), QStringLiteral("12.50"));
        c.store = Store::AsTyped;
        QCOMPARE(w.grid->stored(c, 1, " p17 "), QStringLiteral(" p17 "));
        QCOMPARE(ui::ItemGrid::value(" 12abc"), 12.0);
        QCOMPARE(ui::ItemGrid::value("abc"), 0.0);
    }
};

QV_TEST_MAIN(tst_ItemGrid)
#include "tst_ItemGrid.moc"

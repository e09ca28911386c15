// An item grid built on the item-grid controller the way the entry windows
// build theirs (a column table and rules), driven end to end by key strokes
// and clicks: editors over the cell, the Enter cycle, commits, the row check,
// deletion and the entry row.
#include "core/ItemGrid.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace ui;
using ui::CellKind;
using ui::Step;
using ui::Store;

namespace {

enum Col { ColSr = 0, ColCode = 1, ColName = 2, ColQty = 3, ColRate = 4, ColPrdId = 5 };

class MiniEntry : public QWidget {
public:
    FlexGrid* Fg = new FlexGrid(this);
    QLineEdit* txtGrid = new QLineEdit(this);
    ComboBox* CboPrd = new ComboBox(this);
    QLineEdit* txtRmk = new QLineEdit(this);
    QPushButton* CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    QPushButton* cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ui::ItemGrid* grid = nullptr;
    int saves = 0, cancels = 0, productCommits = 0;

    MiniEntry()
    {
        resize(700, 320);
        Fg->setGeometry(10, 10, 680, 220);
        txtRmk->setGeometry(10, 240, 200, 24);
        CmdSave->setGeometry(220, 240, 80, 28);
        cmdCancel->setGeometry(310, 240, 80, 28);
        setTabOrder(Fg, txtRmk);
        setTabOrder(txtRmk, CmdSave);
        Fg->setFormatString("Sr.|<Prod.Code    |<Product Name             |>Qty      |>Rate     |PrdId");
        Fg->setColWidth(ColPrdId, 0);
        Fg->setTextMatrix(1, ColSr, "1");
        CboPrd->addItem("Bolt M6", 17);
        CboPrd->addItem("Nut M6", 18);
        setCausesValidation(cmdCancel, false);
        installKeyPreview(this);

        // The product by code ("P17") or by name; the quantity above 0.
        auto product = [this](int row, const QString& name) {
            const int i = CboPrd->findText(name, Qt::MatchFixedString);
            if (i < 0) {
                MsgBox("Product not found.", vbInformation, "Validation message");
                return false;
            }
            Fg->setTextMatrix(row, ColName, CboPrd->itemText(i));
            Fg->setTextMatrix(row, ColPrdId, QString::number(CboPrd->itemId(i)));
            grid->ensureEntryRow();
            return true;
        };
        auto quantity = [](const QString& t) {
            if (ui::ItemGrid::value(t) > 0)
                return true;
            MsgBox("Quantity can not be zero.", vbInformation, "Validation message");
            return false;
        };
        ui::ItemGridRules rules;
        rules.validateRow = [this, quantity](int row) {
            return !grid->hasProduct(row) || quantity(Fg->textMatrix(row, ColQty));
        };
        grid = new ui::ItemGrid(
            Fg, txtGrid,
            {{ColCode, CellKind::Text, nullptr, Store::AsTyped, 0,
              [product](int row, const QString& t) {
                  return product(row, t.compare("P17", Qt::CaseInsensitive) == 0 ? QStringLiteral("Bolt M6") : t);
              }},
             {ColName, CellKind::List, CboPrd, Store::AsTyped, 0,
              [this, product](int row, const QString& t) {
                  ++productCommits;
                  return product(row, t);
              }},
             {ColQty, CellKind::Number, nullptr, Store::Plain, 0, [quantity](int, const QString& t) { return quantity(t); }},
             {ColRate, CellKind::Number, nullptr, Store::Decimals, 2, {}, {Step::Right, Step::Home, Step::Down}}},
            ColPrdId, rules, this);
        grid->setGates({{ColQty, ColPrdId, ColPrdId, false, "Please select the product first."}});
        connect(CmdSave, &QPushButton::clicked, this, [this] { ++saves; });
        connect(cmdCancel, &QPushButton::clicked, this, [this] { ++cancels; });
        show();
        QApplication::setActiveWindow(this);
    }
};

void type(const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
}
void key(Qt::Key k) { QTest::keyClick(FocusForKeys(), k); }

}  // namespace

class tst_EntryGridFlow : public QObject {
    Q_OBJECT
private slots:
    void typingALineAndTheEnterCycle()
    {
        MsgRecorder boxes;
        MiniEntry w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setFocus();
        QCOMPARE(w.Fg->cellBackColor(), kCurrentCellColour);

        // Quantity before the product: refused, no editor.
        w.Fg->setCol(ColQty);
        type("5");
        QCOMPARE(boxes.last().text, QStringLiteral("Please select the product first."));
        QVERIFY(!w.txtGrid->isVisible());
        w.Fg->setCol(ColCode);

        // An apostrophe opens the editor empty; Enter on it closes it, writing nothing.
        type("'");
        QVERIFY(w.txtGrid->isVisible());
        QCOMPARE(w.txtGrid->text(), QString());
        key(Qt::Key_Return);
        QVERIFY(!w.txtGrid->isVisible());
        QVERIFY(w.Fg->hasFocus());
        QCOMPARE(w.Fg->textMatrix(1, ColCode), QString());

        // The code: the editor opens with the typed key; Enter commits as typed and moves right.
        type("p1'7");  // the apostrophe never reaches the cell
        QCOMPARE(w.txtGrid->text(), QStringLiteral("p17"));
        key(Qt::Key_Return);
        QVERIFY(w.Fg->hasFocus());
        QVERIFY(!w.txtGrid->isVisible());
        QCOMPARE(w.Fg->textMatrix(1, ColCode), QStringLiteral("p17"));
        QCOMPARE(w.Fg->textMatrix(1, ColName), QStringLiteral("Bolt M6"));
        QCOMPARE(w.Fg->textMatrix(1, ColPrdId), QStringLiteral("17"));
        QCOMPARE(w.Fg->col(), ColName);
        QCOMPARE(w.Fg->rows(), 3);
        QCOMPARE(w.Fg->textMatrix(2, ColSr), QStringLiteral("2"));

        // Enter on the grid moves right; the quantity takes digits only and is stored plain.
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w.Fg->col(), ColQty, kEventWaitMs);
        type("01a2.50");
        QCOMPARE(w.txtGrid->text(), QStringLiteral("012.50"));
        QCOMPARE(w.txtGrid->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        key(Qt::Key_Return);
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("12.5"));
        QCOMPARE(w.Fg->col(), ColRate);
        // The rate with two decimals; Enter at the end of the cycle: the code column of the next row.
        type("7");
        key(Qt::Key_Return);
        QCOMPARE(w.Fg->textMatrix(1, ColRate), QStringLiteral("7.00"));
        w.Fg->setCol(ColRate);
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w.Fg->row(), 2, kEventWaitMs);
        QCOMPARE(w.Fg->col(), ColCode);
        QCOMPARE(w.Fg->cellBackColorAt(1, ColRate), kWhite);

        // Space opens with the cell's text selected; a refused commit keeps the editor open.
        key(Qt::Key_Up);
        w.Fg->setCol(ColQty);
        key(Qt::Key_Space);
        QCOMPARE(w.txtGrid->text(), QStringLiteral("12.5"));
        QVERIFY(w.txtGrid->hasSelectedText());
        type("0");
        boxes.clear();
        key(Qt::Key_Return);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Quantity can not be zero."));
        QVERIFY(w.txtGrid->hasFocus());
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("12.5"));
        // Moving to another cell drops the editor's text.
        w.Fg->setFocus();
        QVERIFY(w.txtGrid->isVisible());  // Enter had been pressed: the Enter path owns it
        key(Qt::Key_Left);
        QVERIFY(!w.txtGrid->isVisible());
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("12.5"));
        QCOMPARE(boxes.count(), 1);
    }

    void productTypedIntoTheOpenListOfTheCellCombo()
    {
        MsgRecorder boxes;
        MiniEntry w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setFocus();
        w.Fg->setCol(ColName);
        type("n");
        QVERIFY(w.CboPrd->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(w.CboPrd->isPopupOpen(), kEventWaitMs);
        QTest::keyClicks(w.CboPrd->view(), "ut");
        QCOMPARE(w.CboPrd->currentText(), QStringLiteral("nut"));
        QTest::keyClick(w.CboPrd->view(), Qt::Key_Return);
        // The combo's commit ran once; the cell holds the product; the cursor moved on in the grid.
        QCOMPARE(w.productCommits, 1);
        QCOMPARE(w.Fg->textMatrix(1, ColName), QStringLiteral("Nut M6"));
        QCOMPARE(w.Fg->textMatrix(1, ColPrdId), QStringLiteral("18"));
        QCOMPARE(w.Fg->rows(), 3);
        QVERIFY(!w.CboPrd->isVisible());
        QVERIFY(w.Fg->hasFocus());
        QCOMPARE(w.Fg->col(), ColQty);
        QApplication::processEvents();
        QCOMPARE(w.productCommits, 1);
        QVERIFY(w.Fg->hasFocus());
        QCOMPARE(w.Fg->col(), ColQty);
        QVERIFY(boxes.isEmpty());
    }

    void rowCheckDeletionAndLeavingTheGrid()
    {
        MsgRecorder boxes;
        MiniEntry w;
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        w.Fg->setRows(4);
        for (int r = 1; r <= 3; ++r)
            w.Fg->setTextMatrix(r, ColSr, QString::number(r));
        w.Fg->setTextMatrix(1, ColCode, "P17");
        w.Fg->setTextMatrix(1, ColPrdId, "17");  // a product without quantity
        w.Fg->setTextMatrix(2, ColCode, "P18");
        w.Fg->setTextMatrix(2, ColPrdId, "18");
        w.Fg->setTextMatrix(2, ColQty, "4");
        w.Fg->setFocus();
        w.Fg->setCol(ColQty);
        // Down: the row check fails and the cursor comes back, the message shown once.
        key(Qt::Key_Down);
        QCOMPARE(w.Fg->row(), 1);
        QCOMPARE(boxes.count(), 1);
        key(Qt::Key_Right);  // moving along the row checks nothing
        QCOMPARE(boxes.count(), 1);
        // Into the editor and out to Save: the grid's check refuses, Save is not pressed.
        w.Fg->setCol(ColQty);
        type("4");
        QVERIFY(w.txtGrid->hasFocus());
        QTest::mouseClick(w.CmdSave, Qt::LeftButton);
        QCOMPARE(w.saves, 0);
        QCOMPARE(boxes.count(), 2);
        QVERIFY(w.Fg->hasFocus());
        QVERIFY(!w.txtGrid->isVisible());  // left without Enter: hidden, text dropped
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);  // Cancel causes no check
        QCOMPARE(w.cancels, 1);
        QCOMPARE(boxes.count(), 2);

        // Delete on a quantity column does nothing; on the code column it asks,
        // and Yes moves the lines below up without a gap in the numbers.
        w.Fg->setFocus();
        key(Qt::Key_Delete);
        QCOMPARE(boxes.count(), 2);
        w.Fg->setCol(ColCode);
        boxes.answer(vbNo);
        key(Qt::Key_Delete);
        QCOMPARE(w.Fg->rows(), 4);
        boxes.answer(vbYes);
        key(Qt::Key_Delete);
        QCOMPARE(boxes.last().text, QStringLiteral("Are you sure to delete the product?"));
        QCOMPARE(boxes.last().style, vbQuestion | vbYesNo | vbDefaultButton2);
        QCOMPARE(w.Fg->rows(), 3);
        QCOMPARE(w.Fg->textMatrix(1, ColPrdId), QStringLiteral("18"));
        QCOMPARE(w.Fg->textMatrix(2, ColPrdId), QString());
        QCOMPARE(w.Fg->textMatrix(2, ColSr), QStringLiteral("2"));
        // With a quantity the grid can be left for the remark box by Tab, which moves on with Enter.
        key(Qt::Key_Tab);
        QVERIFY(w.txtRmk->hasFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w.CmdSave->hasFocus(), kEventWaitMs);
        QCOMPARE(boxes.count(), 4);
    }
};

QV_TEST_MAIN(tst_EntryGridFlow)
#include "tst_EntryGridFlow.moc"

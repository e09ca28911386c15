// An item grid wired the way the entry windows wire theirs (editor over the
// cell, Enter commit, Enter cycle, row check on leaving a row or the grid),
// driven end to end by key strokes and clicks. It shows that the toolkit
// gives the handlers the order of events they rely on.
#include "platform/ui/CellEditor.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Keys.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace ui;

namespace {

enum Col { ColSr = 0, ColCode = 1, ColName = 2, ColQty = 3, ColRate = 4, ColPrdId = 5 };
constexpr int kLastCol = ColRate;

class MiniEntry : public QWidget {
public:
    FlexGrid* Fg = new FlexGrid(this);
    QLineEdit* txtGrid = new QLineEdit(this);
    ComboBox* CboPrd = new ComboBox(this);
    QLineEdit* txtRmk = new QLineEdit(this);
    QPushButton* CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    QPushButton* cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bool blnEnterKey = false;
    int lngPrevRow = 0;
    int saves = 0;
    int cancels = 0;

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
        setDiscardApostrophe(txtGrid);
        prepareCellEditor(txtGrid);
        prepareCellEditor(CboPrd);
        CboPrd->addItem("Bolt M6", 17);
        CboPrd->addItem("Nut M6", 18);
        setCausesValidation(cmdCancel, false);
        installKeyPreview(this);

        connect(Fg, &FlexGrid::keyPress, this, &MiniEntry::fgKeyPress);
        connect(Fg, &FlexGrid::leaveCell, this, [this] { lngPrevRow = Fg->row(); });
        connect(Fg, &FlexGrid::enterCell, this, [this] {
            txtGrid->hide();
            if (Fg->row() != lngPrevRow && !validateGridRow(lngPrevRow)) {
                Fg->setRow(lngPrevRow);
                Fg->setFocus();
            }
        });
        connect(events(Fg), &ControlEvents::validate, this, [this](bool& cancel) {
            lngPrevRow = Fg->row();
            if (!validateGridRow(lngPrevRow)) {
                cancel = true;
                Fg->setFocus();
            }
        });
        connect(events(txtGrid), &ControlEvents::keyPress, this, &MiniEntry::txtGridKeyPress);
        connect(events(txtGrid), &ControlEvents::lostFocus, this, [this] {
            if (blnEnterKey)
                return;
            txtGrid->hide();
            if (Fg->isEnabled())
                Fg->setFocus();
        });
        connect(CmdSave, &QPushButton::clicked, this, [this] { ++saves; });
        connect(cmdCancel, &QPushButton::clicked, this, [this] { ++cancels; });
    }

    bool validateGridRow(int row)
    {
        if (row < 1 || Fg->textMatrix(row, ColPrdId).isEmpty())
            return true;
        if (Fg->textMatrix(row, ColQty).toDouble() <= 0) {
            MsgBox("Quantity can not be zero.", vbInformation, "Validation message");
            return false;
        }
        return true;
    }

    void fgKeyPress(int& key)
    {
        if (key == 13) {
            postKey(Qt::Key_Right);
            if (Fg->col() == kLastCol) {
                postKey(Qt::Key_Home);
                postKey(Qt::Key_Down);
            }
            return;
        }
        if (Fg->col() >= ColQty && Fg->textMatrix(Fg->row(), ColPrdId).isEmpty()) {
            MsgBox("Please select the product first.", vbInformation, "Validation message");
            return;
        }
        if (key == '\'')
            key = 0;  // an apostrophe opens the editor empty
        blnEnterKey = false;
        if (Fg->col() == ColName)
            openComboEditor(CboPrd, Fg, key);
        else
            openTextEditor(txtGrid, Fg, key, Fg->col() != ColCode);
    }

    void txtGridKeyPress(int& key)
    {
        if (key != 13) {
            if (Fg->col() != ColCode && !isNumericEditorKey(key))
                key = 0;
            return;
        }
        blnEnterKey = true;
        const QString t = txtGrid->text();
        if (t.isEmpty()) {
            txtGrid->hide();
            Fg->setFocus();
            return;
        }
        if (!commit(Fg->col(), t)) {
            txtGrid->setFocus();
            return;
        }
        Fg->setText(t);
        txtGrid->clear();
        txtGrid->hide();
        Fg->setFocus();
        Fg->setCol(Fg->col() < Fg->cols() - 1 ? Fg->col() + 1 : Fg->col());
    }

    bool commit(int col, const QString& t)
    {
        if (col == ColCode) {
            const int i = CboPrd->findText(t.compare("P17", Qt::CaseInsensitive) == 0 ? QStringLiteral("Bolt M6") : t, Qt::MatchFixedString);
            if (i < 0) {
                MsgBox("Product not found.", vbInformation, "Validation message");
                return false;
            }
            Fg->setTextMatrix(Fg->row(), ColName, CboPrd->itemText(i));
            Fg->setTextMatrix(Fg->row(), ColPrdId, QString::number(CboPrd->itemId(i)));
            if (Fg->row() == Fg->rows() - 1) {
                Fg->setRows(Fg->rows() + 1);
                Fg->setTextMatrix(Fg->rows() - 1, ColSr, QString::number(Fg->rows() - 1));
            }
        } else if (col == ColQty && t.toDouble() <= 0) {
            MsgBox("Quantity can not be zero.", vbInformation, "Validation message");
            return false;
        }
        return true;
    }
};

void type(const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}
void key(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget(), k);
}

}  // namespace

class tst_EntryGridFlow : public QObject {
    Q_OBJECT
private slots:
    void typingALineAndTheEnterCycle()
    {
        MsgRecorder boxes;
        MiniEntry w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Fg->setFocus();
        QCOMPARE(w.Fg->cellBackColor(), kCurrentCellColour);

        // Quantity before the product.
        w.Fg->setCol(ColQty);
        type("5");
        QCOMPARE(boxes.last().text, QStringLiteral("Please select the product first."));
        QVERIFY(!w.txtGrid->isVisible());
        w.Fg->setCol(ColCode);

        // An apostrophe on a cell opens the editor empty; Backspace on the empty
        // editor and Enter close it again without writing.
        type("'");
        QVERIFY(w.txtGrid->isVisible());
        QCOMPARE(w.txtGrid->text(), QString());
        key(Qt::Key_Return);
        QVERIFY(!w.txtGrid->isVisible());
        QVERIFY(w.Fg->hasFocus());
        QCOMPARE(w.Fg->textMatrix(1, ColCode), QString());

        // The code: the editor opens with the typed key, Enter commits and moves right.
        type("p");
        QVERIFY(w.txtGrid->isVisible());
        QVERIFY(w.txtGrid->hasFocus());
        type("1'7");  // the apostrophe never reaches the cell
        QCOMPARE(w.txtGrid->text(), QStringLiteral("p17"));
        key(Qt::Key_Return);
        QTest::qWait(10);
        QVERIFY(w.Fg->hasFocus());
        QVERIFY(!w.txtGrid->isVisible());
        QCOMPARE(w.Fg->textMatrix(1, ColCode), QStringLiteral("p17"));
        QCOMPARE(w.Fg->textMatrix(1, ColName), QStringLiteral("Bolt M6"));
        QCOMPARE(w.Fg->textMatrix(1, ColPrdId), QStringLiteral("17"));
        QCOMPARE(w.Fg->col(), ColName);
        QCOMPARE(w.Fg->rows(), 3);

        // Enter on the grid moves right; the quantity takes digits only.
        key(Qt::Key_Return);
        QTRY_COMPARE(w.Fg->col(), ColQty);
        type("1a2");
        QCOMPARE(w.txtGrid->text(), QStringLiteral("12"));
        QCOMPARE(w.txtGrid->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        key(Qt::Key_Return);
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("12"));
        QCOMPARE(w.Fg->col(), ColRate);

        // Enter on the last column of the cycle: the code column of the next row.
        key(Qt::Key_Return);
        QTRY_COMPARE(w.Fg->row(), 2);
        QCOMPARE(w.Fg->col(), ColCode);
        QCOMPARE(w.Fg->cellBackColorAt(1, ColRate), kWhite);
        QCOMPARE(w.Fg->cellBackColor(), kCurrentCellColour);

        // Space opens with the cell's text; a refused commit keeps the editor open.
        key(Qt::Key_Up);
        w.Fg->setCol(ColQty);
        key(Qt::Key_Space);
        QCOMPARE(w.txtGrid->text(), QStringLiteral("12"));
        QVERIFY(w.txtGrid->hasSelectedText());
        type("0");
        boxes.clear();
        key(Qt::Key_Return);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Quantity can not be zero."));
        QVERIFY(w.txtGrid->isVisible());
        QVERIFY(w.txtGrid->hasFocus());
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("12"));
        // Moving to another cell drops the editor's text.
        w.Fg->setFocus();
        QVERIFY(w.txtGrid->isVisible());  // Enter had been pressed: the Enter path owns it
        key(Qt::Key_Left);
        QVERIFY(!w.txtGrid->isVisible());
        QCOMPARE(w.Fg->textMatrix(1, ColQty), QStringLiteral("12"));
        QVERIFY(boxes.count() == 1);
    }

    void rowCheckOnLeavingRowOrGrid()
    {
        MsgRecorder boxes;
        MiniEntry w;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Fg->setRows(3);
        w.Fg->setTextMatrix(1, ColCode, "P17");
        w.Fg->setTextMatrix(1, ColPrdId, "17");  // a product without quantity
        w.Fg->setFocus();
        w.Fg->setCol(ColQty);
        // Down: the row check fails and the cursor comes back, the message shown once.
        key(Qt::Key_Down);
        QCOMPARE(w.Fg->row(), 1);
        QCOMPARE(boxes.count(), 1);
        // Moving along the row checks nothing.
        key(Qt::Key_Right);
        QCOMPARE(boxes.count(), 1);
        // Into the editor and out to Save: the grid's check refuses, Save is not pressed.
        w.Fg->setCol(ColQty);
        type("4");
        QVERIFY(w.txtGrid->hasFocus());
        QCOMPARE(boxes.count(), 1);
        QTest::mouseClick(w.CmdSave, Qt::LeftButton);
        QCOMPARE(w.saves, 0);
        QCOMPARE(boxes.count(), 2);
        QVERIFY(w.Fg->hasFocus());
        QVERIFY(!w.txtGrid->isVisible());  // left without Enter: hidden, text dropped
        // Cancel causes no check.
        QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
        QCOMPARE(w.cancels, 1);
        QCOMPARE(boxes.count(), 2);
        // With a quantity the grid can be left for the remark box by Tab.
        w.Fg->setFocus();
        QCOMPARE(boxes.count(), 2);
        w.Fg->setTextMatrix(1, ColQty, "3");
        key(Qt::Key_Tab);
        QVERIFY(w.txtRmk->hasFocus());
        // The remark box moves on with Enter.
        key(Qt::Key_Return);
        QTRY_VERIFY(w.CmdSave->hasFocus());
        QCOMPARE(boxes.count(), 2);
    }
};

QTEST_MAIN(tst_EntryGridFlow)
#include "tst_EntryGridFlow.moc"

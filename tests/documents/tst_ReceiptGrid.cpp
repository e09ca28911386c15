// The receipt grids driven by key strokes: product by code and by name, the
// unit, the quantity cascade with its messages, rate and amount, the row
// check, the second unit of process returns, the product to return of a
// receipt for process, and the window states that lock the grid.
#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "documents/ReceiptGrid.h"
#include "documents/ReceiptSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "reports/RptWIPBill.h"
#include "support/FocusKeys.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <tuple>

using namespace notes;

namespace {

// Two products of our own: "RG1" with two quantity decimals, 12 pieces a box,
// and "RG2" that a bill turns 2 into 5 of "RG1"; an order line of RG1 at 2.333.
struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        auto& mst = G.cnMst;
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'BOX'), (902, 'PCS')"));
        mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id, PrdExt1, Unit2Id, UnitConv) "
                                 "values (9001, ?, 'Receipt Widget', 'RG1', 901, '112', 902, 12), "
                                 "(9002, ?, 'Raw Widget', 'RG2', 902, '110', 0, 0)"),
                  {G.intNewId, G.intNewId});
        mst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, DocDate, OPPrdId, OpQty) values (901, ?, ?, 9001, 5)"),
                  {G.intNewId, G.dtFrDt});
        mst->exec(QStringLiteral("insert into BOM2 (BOM1Id, IPPrdId, IPQty) values (901, 9002, 2)"));
        G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate) values (901, ?, ?, 2, ?)"),
                       {G.intNewId, G.intOldId, G.dtFrDt});
        G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate) values (901, 901, 9001, "
                                      "10, 2.333)"));
    }
};

std::unique_ptr<frmNote> openNew(const QString& cls, int kind)
{
    std::unique_ptr<frmNote> w = OpenNoteWindow(cls, kind);
    w->show();
    QApplication::setActiveWindow(w.get());
    w->blnNewDoc = true;
    w->Fg->setEnabled(true);
    w->Fg->setFocus();
    w->Fg->setRow(1);
    w->Fg->setCol(1);
    return w;
}

void type(const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
}
void enter() { QTest::keyClick(FocusForKeys(), Qt::Key_Return); }
// Types a value on a cell and confirms it.
void cell(frmNote& w, int row, int col, const QString& text)
{
    w.Fg->setFocus();
    w.Fg->setRow(row);
    w.Fg->setCol(col);
    type(text);
    enter();
    QCoreApplication::processEvents();
}
QString at(frmNote& w, int row, int col) { return w.Fg->textMatrix(row, col); }

}  // namespace

class TestReceiptGrid : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // A non-returnable receipt: the code brings the product, its unit and the
    // order's rate; the quantities hold together with their messages; the
    // rate and amount follow each other; a row that does not add up is held.
    void nonReturnableLine()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = openNew(QStringLiteral("frmGRNNonRet"), 125);
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        QVERIFY(ReceiptGrid::of(w.get()));

        // Quantity before the product.
        cell(*w, 1, c.chlQty, QStringLiteral("5"));
        QCOMPARE(boxes.last().text, QStringLiteral("Please select the product first."));
        QVERIFY(!w->txtGrid->isVisible());

        // A code in another case: the product, its unit, the order's rate; an entry row follows.
        cell(*w, 1, c.code, QStringLiteral("rg1"));
        QCOMPARE(at(*w, 1, c.code), QStringLiteral("rg1"));
        QCOMPARE(at(*w, 1, c.name), QStringLiteral("Receipt Widget"));
        QCOMPARE(at(*w, 1, c.prdId), QStringLiteral("9001"));
        QCOMPARE(at(*w, 1, c.unit), QStringLiteral("BOX"));
        QCOMPARE(at(*w, 1, c.decimals), QStringLiteral("2"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("2.33"));
        QCOMPARE(w->Fg->rows(), 3);
        QCOMPARE(at(*w, 2, 0), QStringLiteral("2"));
        QCOMPARE(w->Fg->col(), c.name);
        cell(*w, 1, c.code, QStringLiteral("nope"));
        QCOMPARE(boxes.last().text, QStringLiteral("There is no product with this code!"));
        QVERIFY(w->txtGrid->isVisible());
        w->Fg->setFocus();

        // Received before a challan quantity: the message names Chl_Qty and
        // the cursor goes there, so the next keys fill it.
        w->Fg->setFocus();
        w->Fg->setRowCol(1, c.rcvQty);
        type(QStringLiteral("5"));
        QCOMPARE(boxes.last().text, QStringLiteral("Chl_Qty can not be zero. Please enter the Chl_Qty first."));
        QVERIFY(!w->txtGrid->isVisible());
        QCOMPARE(w->Fg->row(), 1);
        QCOMPARE(w->Fg->col(), c.chlQty);
        const int named = boxes.count();
        type(QStringLiteral("12"));
        enter();
        QCoreApplication::processEvents();
        QCOMPARE(boxes.count(), named);
        QCOMPARE(at(*w, 1, c.chlQty), QStringLiteral("12.00"));

        // The cascade: challan 12, received 10, accepted 8.
        cell(*w, 1, c.chlQty, QStringLiteral("12"));
        QCOMPARE(at(*w, 1, c.chlQty), QStringLiteral("12.00"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("0.00"));
        cell(*w, 1, c.rcvQty, QStringLiteral("13"));
        QCOMPARE(boxes.last().text, QStringLiteral("Received Quantity can not be greater than challan quantity."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
        w->Fg->setFocus();
        cell(*w, 1, c.rcvQty, QStringLiteral("10"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("10.00"));
        cell(*w, 1, c.accQty, QStringLiteral("11"));
        QCOMPARE(boxes.last().text, QStringLiteral("Accpeted Quantity can not be greater than received quantity."));
        w->Fg->setFocus();
        cell(*w, 1, c.accQty, QStringLiteral("8"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("2.00"));
        QCOMPARE(w->Fg->col(), c.code);  // back to the code of the same row
        QCOMPARE(at(*w, 1, c.amount), QStringLiteral("18.64"));  // 8 x 2.33

        // Received 7 lowers accepted; received 12 keeps accepted 7.
        cell(*w, 1, c.rcvQty, QStringLiteral("7"));
        QCOMPARE(at(*w, 1, c.accQty), QStringLiteral("7.00"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("0.00"));
        cell(*w, 1, c.rcvQty, QStringLiteral("12"));
        QCOMPARE(at(*w, 1, c.accQty), QStringLiteral("7.00"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("5.00"));
        // A challan of 9 lowers received; rejected takes up the difference.
        cell(*w, 1, c.chlQty, QStringLiteral("9"));
        QCOMPARE(at(*w, 1, c.rcvQty), QStringLiteral("9.00"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("2.00"));
        // Rejected fixes accepted; too many rejected, or a negative, is refused.
        cell(*w, 1, c.rejQty, QStringLiteral("3"));
        QCOMPARE(at(*w, 1, c.accQty), QStringLiteral("6.00"));
        cell(*w, 1, c.rejQty, QStringLiteral("10"));
        QCOMPARE(boxes.last().text, QStringLiteral("Rejected Quantity can not be greater than received quantity."));
        w->Fg->setFocus();
        const int before = boxes.count();
        cell(*w, 1, c.rejQty, QStringLiteral("-2"));
        QCOMPARE(boxes.count(), before);
        QCOMPARE(at(*w, 1, c.accQty), QStringLiteral("6.00"));
        w->Fg->setFocus();

        // Rate and amount: accepted 6, rate 2.333 -> 2.33 and 13.98; amount 15 -> rate 2.50.
        cell(*w, 1, c.rate, QStringLiteral("2.333"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("2.33"));
        QCOMPARE(at(*w, 1, c.amount), QStringLiteral("13.98"));
        cell(*w, 1, c.amount, QStringLiteral("15"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("2.50"));
        QCOMPARE(at(*w, 1, c.amount), QStringLiteral("15.00"));
        // A rate, or an amount, that comes to a rate of 0.00 is refused as a
        // rate of 0 is, and says why; a negative one too. The editor stays
        // open, the line keeps its figures.
        const QString zero = QStringLiteral("Amount can not be zero.");
        for (const auto& [col, typed, why] : {std::tuple{c.rate, "0.004", zero}, std::tuple{c.rate, "0", zero},
                                              std::tuple{c.amount, "0.02", zero}, std::tuple{c.amount, "0", zero},
                                              std::tuple{c.rate, "-1", QStringLiteral("Rate is negative...!")},
                                              std::tuple{c.amount, "-1", QStringLiteral("Amount is negative...!")}}) {
            boxes.clear();
            cell(*w, 1, col, QLatin1String(typed));
            QVERIFY2(w->txtGrid->isVisible(), typed);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, why);
            QCOMPARE(boxes.last().title, QStringLiteral("Validation message"));
            QCOMPARE(at(*w, 1, c.rate), QStringLiteral("2.50"));
            QCOMPARE(at(*w, 1, c.amount), QStringLiteral("15.00"));
            w->txtGrid->hide();
            w->Fg->setFocus();
        }
        // An editor emptied changes nothing, without a word.
        boxes.clear();
        w->Fg->setRowCol(1, c.rate);
        QTest::keyClick(w->Fg, Qt::Key_Backspace);
        w->txtGrid->clear();
        enter();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("2.50"));
        w->Fg->setFocus();

        // QV_SHOTS=<folder>: a picture of the window with its line.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty()) {
            w->Fg->setCol(c.code);
            w->grab().save(dir + QStringLiteral("/frmGRNNonRet_line.png"));
        }

        // A row that does not add up cannot be left.
        w->Fg->setTextMatrix(1, c.rejQty, QStringLiteral("1.00"));
        w->Fg->setFocus();
        w->Fg->setRow(1);
        QTest::keyClick(w->Fg, Qt::Key_Down);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.last().text, QStringLiteral("Total Quantity is not matching."));
        QCOMPARE(w->Fg->row(), 1);
        w->Fg->setTextMatrix(1, c.accQty, QString());
        QTest::keyClick(w->Fg, Qt::Key_Down);
        QCOMPARE(boxes.last().text, QStringLiteral("Accepted Quantity should not be zero."));
        QCOMPARE(w->Fg->row(), 1);
    }

    // A line's quantities are held to the paper's largest amount at its rate
    // only once the user opened its rate cell: before that the rate is the
    // window's proposal (a newer order's 1650.00), and the largest quantity
    // is taken in every quantity cell, Qty Accepted too (typed after nothing
    // rejected filled it), without a word. The
    // rate cell itself then refuses 1650 for that quantity; once it was
    // opened (10 taken, then 11 for 9000000000), a challan quantity whose amount
    // passes the largest is refused.
    void quantitiesHeldToTheRateOnceItsCellOpened()
    {
        Fixture f;
        G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate) values (902, ?, ?, 2, ?)"),
                       {G.intNewId, G.intOldId, G.dtFrDt.addDays(1)});
        G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate) values (902, 902, 9001, "
                                      "1, 1650)"));
        MsgRecorder boxes;
        auto w = openNew(QStringLiteral("frmGRNNonRet"), 125);
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        cell(*w, 1, c.code, QStringLiteral("RG1"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("1650.00"));
        const QString largest = QStringLiteral("9999999999.99");
        // Nothing rejected fills Qty Accepted, which is then typed as well.
        for (auto [col, typed] : {std::pair{c.chlQty, largest}, std::pair{c.rcvQty, largest},
                                  std::pair{c.rejQty, QStringLiteral("0")}, std::pair{c.accQty, largest}}) {
            cell(*w, 1, col, typed);
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
            QVERIFY(!w->txtGrid->isVisible());
            QCOMPARE(at(*w, 1, c.accQty), col == c.rejQty || col == c.accQty ? largest : QString());
        }
        const QString tooLarge = QStringLiteral("Amount can not be more than 99999999999.99, the largest the printed document "
                                                "has room for.");
        cell(*w, 1, c.rate, QStringLiteral("1650"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, tooLarge);
        QVERIFY(w->txtGrid->isVisible());
        QTest::keyClick(FocusForKeys(), Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("10"));
        enter();
        QTRY_VERIFY_WITH_TIMEOUT(!w->txtGrid->isVisible(), kEventWaitMs);
        QCOMPARE(at(*w, 1, c.amount), QStringLiteral("99999999999.90"));
        boxes.clear();
        cell(*w, 1, c.chlQty, QStringLiteral("9000000000"));
        cell(*w, 1, c.rate, QStringLiteral("11"));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QCOMPARE(at(*w, 1, c.amount), QStringLiteral("99000000000.00"));
        cell(*w, 1, c.chlQty, largest);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, tooLarge);
        QVERIFY(w->txtGrid->isVisible());
    }

    // The window states: a saved document on view takes no keys, a linked one
    // takes none on its products, the rate-only edit takes only the rate (Enter
    // still moves on), and the link-only rule answers every key.
    void statesLockTheGrid()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = openNew(QStringLiteral("frmGRNNonRet"), 125);
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        cell(*w, 1, c.code, QStringLiteral("RG1"));
        cell(*w, 1, c.chlQty, QStringLiteral("4"));
        cell(*w, 1, c.rcvQty, QStringLiteral("4"));
        cell(*w, 1, c.accQty, QStringLiteral("4"));

        w->blnLinked = true;
        cell(*w, 2, c.code, QStringLiteral("RG2"));
        QVERIFY(at(*w, 2, c.prdId).isEmpty());

        w->blnEditMode = true;
        cell(*w, 1, c.chlQty, QStringLiteral("3"));
        QCOMPARE(at(*w, 1, c.chlQty), QStringLiteral("4.00"));
        cell(*w, 1, c.rate, QStringLiteral("3"));
        QCOMPARE(at(*w, 1, c.amount), QStringLiteral("12.00"));
        // No line is deleted in the rates-only edit.
        w->Fg->setCol(c.code);
        QTest::keyClick(w->Fg, Qt::Key_Delete);
        QCOMPARE(at(*w, 1, c.prdId), QStringLiteral("9001"));
        // Enter still moves on in it: from the rate over the amount to the
        // next line's code, and along that line.
        auto enterOnGrid = [] {
            enter();
            QApplication::processEvents();
            QApplication::processEvents();
        };
        w->Fg->setFocus();
        w->Fg->setRowCol(1, c.rate);
        enterOnGrid();
        QCOMPARE(w->Fg->col(), c.amount);
        enterOnGrid();
        QCOMPARE(w->Fg->row(), 2);
        QCOMPARE(w->Fg->col(), c.code);
        enterOnGrid();
        QCOMPARE(w->Fg->col(), c.name);

        w->blnEditMode = false;
        w->blnNewDoc = false;
        w->CmdEdit->setEnabled(true);
        cell(*w, 1, c.rate, QStringLiteral("5"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("3.00"));

        w->blnNewDoc = true;
        w->blnLinkOnly = true;
        w->strDocSttsId = QStringLiteral("1");
        boxes.clear();
        cell(*w, 1, c.rate, QStringLiteral("5"));
        QVERIFY(boxes.count() >= 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Control message"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("3.00"));
    }

    // A linked line's challan quantity is held to the balance; an emptied
    // name removes the line; Delete asks and keeps the numbering.
    void balanceAndDeletion()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = openNew(QStringLiteral("frmGRNReSale"), 127);
        const GridColumns& c = ColumnsOf(GridFamily::GrnPlain);
        cell(*w, 1, c.code, QStringLiteral("RG1"));
        // The row cannot be left before its quantities add up.
        w->Fg->setRow(2);
        QCOMPARE(boxes.last().text, QStringLiteral("Accepted Quantity should not be zero."));
        QCOMPARE(w->Fg->row(), 1);
        for (int col : {c.chlQty, c.rcvQty, c.accQty})
            w->Fg->setTextMatrix(1, col, QStringLiteral("50.00"));
        w->Fg->setTextMatrix(1, c.rejQty, QStringLiteral("0.00"));
        cell(*w, 2, c.code, QStringLiteral("RG2"));
        QCOMPARE(w->Fg->rows(), 4);
        w->Fg->setTextMatrix(2, c.accQty, QStringLiteral("1"));
        w->Fg->setTextMatrix(2, c.rcvQty, QStringLiteral("1"));
        w->strDocSttsId = QStringLiteral("2");
        w->Fg->setTextMatrix(1, c.srcBal, QStringLiteral("50"));
        cell(*w, 1, c.chlQty, QStringLiteral("50.01"));
        QCOMPARE(boxes.last().text, QStringLiteral("Quantity can not be more than balance quantity."));
        w->Fg->setFocus();
        cell(*w, 1, c.chlQty, QStringLiteral("50"));
        QCOMPARE(at(*w, 1, c.chlQty), QStringLiteral("50.00"));

        // Delete on the first line: asked, answered Yes; RG2 moves up.
        w->Fg->setFocus();
        w->Fg->setRow(1);
        w->Fg->setCol(c.code);
        boxes.answer(ui::vbYes);
        QTest::keyClick(w->Fg, Qt::Key_Delete);
        QCOMPARE(boxes.last().text, QStringLiteral("Are you sure to delete the product?"));
        QCOMPARE(at(*w, 1, c.prdId), QStringLiteral("9002"));
        QCOMPARE(w->Fg->rows(), 3);
        QCOMPARE(at(*w, 2, 0), QStringLiteral("2"));

        // An emptied code on the line removes it.
        w->Fg->setCol(c.code);
        QTest::keyClick(w->Fg, Qt::Key_Backspace);
        w->txtGrid->clear();
        enter();
        QCOMPARE(w->Fg->rows(), 2);
        QVERIFY(at(*w, 1, c.prdId).isEmpty());
    }

    // Process returns: the converted quantity follows the accepted one, and a
    // typed converted quantity converts back on Yes.
    void secondUnitOfProcessReturns()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = openNew(QStringLiteral("frmGRNReturn"), 126);
        const GridColumns& c = ColumnsOf(GridFamily::GrnReturn);
        cell(*w, 1, c.code, QStringLiteral("RG1"));
        QCOMPARE(at(*w, 1, c.convUnit), QStringLiteral("PCS"));
        QCOMPARE(at(*w, 1, c.conv), QStringLiteral("12"));
        cell(*w, 1, c.chlQty, QStringLiteral("3"));
        cell(*w, 1, c.rcvQty, QStringLiteral("3"));
        cell(*w, 1, c.accQty, QStringLiteral("3"));
        QCOMPARE(at(*w, 1, c.convQty), QStringLiteral("36.00"));
        boxes.answer(ui::vbNo);
        cell(*w, 1, c.convQty, QStringLiteral("30"));
        QCOMPARE(boxes.last().text, QStringLiteral("Do you want to convert first quantity as per conversion factor 12 ?"));
        QCOMPARE(at(*w, 1, c.convQty), QStringLiteral("36.00"));
        boxes.answer(ui::vbYes);
        cell(*w, 1, c.convQty, QStringLiteral("30"));
        QCOMPARE(at(*w, 1, c.accQty), QStringLiteral("2.50"));
        QCOMPARE(at(*w, 1, c.chlQty), QStringLiteral("2.50"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("0"));
        QCOMPARE(at(*w, 1, c.convQty), QStringLiteral("30.00"));
    }

    // Process returns taken from a source whose bill counts in the second
    // unit: the balance is the converted quantity, the rest in the first unit.
    void linkFillInTheSecondUnit()
    {
        Fixture f;
        MsgRecorder boxes;
        G.cnMst->exec(QStringLiteral("update BOM1 set BOM1Ext2 = '2' where BOM1Id = 901"));
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate, Act1Id, File1Id) values "
                                      "(701, ?, ?, 130, ?, 31, 901)"),
                       {G.intNewId, G.intOldId, G.dtFrDt});
        G.cnYear->exec(QStringLiteral("insert into LnkNew1 (LnkNew1Id, NewId, OldId, AgQDefId, DocType, TrnId, DocId) values "
                                      "(701, ?, ?, 7130, '1', 701, 130)"),
                       {G.intNewId, G.intOldId});
        auto w = openNew(QStringLiteral("frmGRNReturn"), 126);
        const GridColumns& c = ColumnsOf(GridFamily::GrnReturn);
        ui::FlexGrid sel;
        sel.setRows(2);
        sel.setCols(9);
        const QStringList ticked{"9001", "30", "0", "701", "701", "1", "1", "30", "0"};
        for (int col = 0; col < 9; ++col)
            sel.setTextMatrix(1, col, ticked.at(col));
        ReceiptGrid::of(w.get())->ShowGrid(&sel);
        QCOMPARE(w->strUnitSys, QStringLiteral("2"));
        QCOMPARE(at(*w, 1, c.convQty), QStringLiteral("30.00"));
        for (int col : {c.chlQty, c.rcvQty, c.accQty})
            QCOMPARE(at(*w, 1, col), QStringLiteral("2.50"));
        QCOMPARE(at(*w, 1, c.rejQty), QStringLiteral("0.00"));
        QCOMPARE(at(*w, 1, c.srcBal - 1), QStringLiteral("701"));
        QCOMPARE(at(*w, 1, c.convUnit), QStringLiteral("PCS"));
        // With a linked balance in the second unit the challan is not held to it.
        w->strDocSttsId = QStringLiteral("2");
        cell(*w, 1, c.chlQty, QStringLiteral("40"));
        QCOMPARE(at(*w, 1, c.chlQty), QStringLiteral("40.00"));
    }

    // One amount for a line: the order's rate of four decimals proposed for
    // a product chosen by name and 2 typed as accepted. The grid shows
    // 2 x 1787.24 = 3574.48; the receipt stores that rate, so its line and
    // its posting are worth 3574.48, the receipt opened again shows 3574.48
    // and its print reads 3574.48.
    void oneAmountShownStoredAndPrinted()
    {
        Fixture f;
        MsgRecorder boxes;
        G.cnYear->exec(QStringLiteral("update SPOrdDet set Rate = 1787.2354 where SPOrdDetId = 901"));
        auto w = openNew(QStringLiteral("frmGRNNonRet"), 125);
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        w->CboPrd->addItem(QStringLiteral("Receipt Widget"), 9001);
        cell(*w, 1, c.name, QStringLiteral("Receipt Widget"));
        QCOMPARE(at(*w, 1, c.prdId), QStringLiteral("9001"));
        QCOMPARE(at(*w, 1, c.rate), QStringLiteral("1787.24"));
        cell(*w, 1, c.chlQty, QStringLiteral("2"));
        cell(*w, 1, c.rcvQty, QStringLiteral("2"));
        cell(*w, 1, c.accQty, QStringLiteral("2"));
        const QString shown = at(*w, 1, c.amount);
        QCOMPARE(shown, QStringLiteral("3574.48"));

        w->TxtDocPrefix->setText(QStringLiteral("T/"));
        w->txtDocNo->setText(QStringLiteral("1"));
        w->DTPDate->setValue(G.dtFrDt.addDays(10));
        ui::setTag(w->TxtParty, QStringLiteral("31"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select max(SPId) from SP where DocId = 125"))));
        QVERIFY(sp > 0);
        const double line = Val(GetFldVal(G.cnYear, QStringLiteral("select Qty3 * Rate from SPDet where SPId = ?"), {sp}));
        const double posted = Val(GetFldVal(G.cnYear, QStringLiteral("select SF2.Qty * SF2.Rate from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id "
                                                                     "where SF1.DocId = 125 and SF2.PrdId = 9001")));
        QCOMPARE(FormatDec(line, 2), shown);
        QCOMPARE(line, posted);
        QVERIFY(qAbs(line - 3574.48) < 1e-9);

        auto again = OpenNoteWindow(QStringLiteral("frmGRNNonRet"), 125);
        QVERIFY(again->ShowDocById(sp));
        QCOMPARE(again->Fg->textMatrix(1, c.amount), shown);

        const QString text = PrintedNote(125, sp);
        QVERIFY2(text.contains(QStringLiteral("3574.48")) || text.contains(QStringLiteral("3,574.48")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("3574.47")) && !text.contains(QStringLiteral("3,574.47")), qPrintable(text));
    }

    // Receipt for process: a product chosen by name proposes the product to
    // return from its bill; the accepted quantity sets its quantity.
    void productToReturn()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = openNew(QStringLiteral("FrmGRNProcess"), 172);
        const GridColumns& c = ColumnsOf(GridFamily::GrnProcess);
        w->CboPrd->addItem(QStringLiteral("Raw Widget"), 9002);
        w->CboPrd->addItem(QStringLiteral("Receipt Widget"), 9001);
        cell(*w, 1, c.name, QStringLiteral("raw widget "));
        QCOMPARE(at(*w, 1, c.prdId), QStringLiteral("9002"));
        QCOMPARE(at(*w, 1, c.name), QStringLiteral("raw widget "));
        QCOMPARE(at(*w, 1, c.retPrdId), QStringLiteral("9001"));
        QCOMPARE(at(*w, 1, c.ret), QStringLiteral("Receipt Widget"));
        QCOMPARE(at(*w, 1, c.retQty), QStringLiteral("2.5000"));
        cell(*w, 1, c.chlQty, QStringLiteral("10"));
        cell(*w, 1, c.rcvQty, QStringLiteral("10"));
        cell(*w, 1, c.accQty, QStringLiteral("10"));
        QCOMPARE(at(*w, 1, c.retQty), QStringLiteral("25"));
        cell(*w, 1, c.rate, QStringLiteral("-1"));
        QCOMPARE(boxes.last().text, QStringLiteral("Rate is negative...!"));
        w->Fg->setFocus();
        cell(*w, 1, c.name, QStringLiteral("no such thing"));
        QCOMPARE(boxes.last().text, QStringLiteral("The following product not found in master.\nno such thing"));
    }
};

QV_TEST_MAIN(TestReceiptGrid)
#include "tst_ReceiptGrid.moc"

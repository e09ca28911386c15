// The dispatch item grid typed at the keyboard: editors, products by code and
// by name, the entry row and deletion, the Enter cycle, quantities held
// against stock (each kind's rule) and against a linked line's balance,
// rate and amount, the second quantity of the dispatch for process, units,
// packs, the row check and editing a saved dispatch that used the last stock.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchGrid.h"
#include "documents/DispatchSave.h"
#include "records/DocWriter.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/FocusKeys.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

// Products of their own (code P<n>, unit KG), with opening stock.
struct GridFixture {
    TestInstallation inst;
    qint64 kg = 0;

    GridFixture()
    {
        G.cnMst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitName, UnitSName) values (901, 'Kilogram', 'KGX'), "
                                     "(902, 'Dozen', 'DZX')"));
        kg = 901;
        G.cnMst->exec(QStringLiteral("insert into PackMst (TypeId, PackType) values (901, 'CRATE')"));
        product(95001, "P1", "Bolt", 10);
        product(95002, "P2", "Nut", 9.996);
        product(95003, "P3", "Washer", 100, "003", 902, 12);
    }

    void product(qint64 id, const char* code, const char* name, double stock, const QString& ext1 = QString(),
                 qint64 unit2 = 0, double conv = 0)
    {
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1, Unit2Id, UnitConv) "
                                     "values (?,?,?,?,?,?,?,?)"),
                      {id, G.intNewId, QString::fromLatin1(code), QString::fromLatin1(name), kg, ext1, unit2, conv});
        G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty) values "
                                      "((select coalesce(max(OpStkId), 0) + 1 from OpStk), ?, ?, 85, ?, ?)"),
                       {G.intNewId, G.intOldId, id, stock});
    }

    // The stock-control mode (eighth character of the preferences) and the
    // production mode of the sale.
    static void modes(const QString& stkCtrl, const QString& sysSet = QStringLiteral("00"))
    {
        QString res = Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}));
        res = res.leftJustified(48, QLatin1Char('0'));
        res[7] = stkCtrl.at(0);
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res, G.intNewId});
        G.cnSet->exec(QStringLiteral("delete from SysSet where NewId = ?"), {G.intNewId});
        G.cnSet->exec(QStringLiteral("insert into SysSet (SysSetId, NewId, Set1) values "
                                      "((select coalesce(max(SysSetId), 0) + 1 from SysSet), ?, ?)"), {G.intNewId, sysSet});
    }
};

void type(const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
}
void key(Qt::Key k) { QTest::keyClick(FocusForKeys(), k); }

// Types keys into a cell and presses Enter; true when the editor closed.
bool enter(frmNote* w, int row, int col, const QString& keys)
{
    w->Fg->setFocus();
    w->Fg->setRowCol(row, col);
    type(keys);
    if (!w->txtGrid->isVisible())
        return false;
    key(Qt::Key_Return);
    return !w->txtGrid->isVisible();
}

}  // namespace

class TestDispatchGrid : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // Editors, products by code, the entry row, deletion without a gap and the Enter cycle.
    void typingLines()
    {
        GridFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmGDNCharge"));
        QVERIFY(w);
        auto* fg = w->Fg;

        // Nothing before the product; nothing after the quantity while it is 0.
        fg->setFocus();
        fg->setRowCol(1, 5);
        type("a");
        QCOMPARE(rec.last().text, QStringLiteral("Please select the product first."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        QVERIFY(!w->txtGrid->isVisible());

        // A code in other letter case and with a blank finds the product; the last row adds a row.
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("p1 ")));
        QCOMPARE(fg->textMatrix(1, 2), QStringLiteral("Bolt"));
        QCOMPARE(fg->textMatrix(1, 10), QStringLiteral("95001"));
        QCOMPARE(fg->textMatrix(1, 6), QStringLiteral("KGX"));
        QCOMPARE(fg->rows(), 3);
        QCOMPARE(fg->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(fg->col(), 2);
        rec.clear();
        QVERIFY(!enter(w.get(), 2, 1, QStringLiteral("zz")));
        QCOMPARE(rec.last().text, QStringLiteral("There is no product with this code!"));
        w->txtGrid->hide();
        fg->setRow(1);

        // Editor opening: a letter opens empty, a digit with itself, "007" is
        // stored as 7, shown with the product's two decimals.
        fg->setFocus();
        fg->setRowCol(1, 7);
        type("x");
        QCOMPARE(rec.last().text, QStringLiteral("Quantity can not be zero."));
        // The cursor goes to the quantity, so the next keys fill it.
        QCOMPARE(fg->col(), 5);
        QVERIFY(!w->txtGrid->isVisible());
        type("x");
        QVERIFY(w->txtGrid->isVisible());
        QCOMPARE(w->txtGrid->text(), QString());
        w->txtGrid->hide();
        fg->setFocus();
        type("5");
        QCOMPARE(w->txtGrid->text(), QStringLiteral("5"));
        type("/.2.");   // digits and one decimal point only
        QCOMPARE(w->txtGrid->text(), QStringLiteral("5.2"));
        w->txtGrid->hide();
        QVERIFY(enter(w.get(), 1, 5, QStringLiteral("007")));
        QCOMPARE(fg->textMatrix(1, 5), QStringLiteral("7.00"));
        QCOMPARE(fg->col(), 6);
        fg->setTextMatrix(1, 5, QStringLiteral("12"));
        fg->setFocus();
        fg->setRowCol(1, 5);
        key(Qt::Key_Backspace);
        QCOMPARE(w->txtGrid->text(), QStringLiteral("1"));
        w->txtGrid->hide();
        fg->setFocus();
        key(Qt::Key_Space);
        QCOMPARE(w->txtGrid->selectedText(), QStringLiteral("12"));
        w->txtGrid->hide();

        // Rate and amount compute each other; the net amount follows. A typed
        // amount gives the rate with two decimals, and the amount is at once
        // the quantity times that rate: 3 x 33.33, as it is saved and printed.
        QVERIFY(enter(w.get(), 1, 5, QStringLiteral("3")));
        QVERIFY(enter(w.get(), 1, 8, QStringLiteral("100")));
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("33.33"));
        QCOMPARE(fg->textMatrix(1, 8), QStringLiteral("99.99"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("99.99"));
        // A rate typed with three decimals is rounded before the amount is
        // taken from it: 3 x 226.88, not 3 x 226.876.
        QVERIFY(enter(w.get(), 1, 7, QStringLiteral("226.876")));
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("226.88"));
        QCOMPARE(fg->textMatrix(1, 8), QStringLiteral("680.64"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("680.64"));
        QVERIFY(enter(w.get(), 1, 7, QStringLiteral("12.5")));
        QCOMPARE(fg->textMatrix(1, 8), QStringLiteral("37.50"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("37.50"));

        // Enter cycle of 157: the remark's Enter goes to the code of the next row.
        fg->setFocus();
        fg->setRowCol(1, 9);
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(fg->row(), 2, kEventWaitMs);
        QCOMPARE(fg->col(), 1);

        // Two more lines, then an emptied code removes its line without a question.
        QVERIFY(enter(w.get(), 2, 1, QStringLiteral("P2")));
        QVERIFY(enter(w.get(), 2, 5, QStringLiteral("2")));
        QVERIFY(enter(w.get(), 2, 7, QStringLiteral("5")));
        QVERIFY(enter(w.get(), 3, 1, QStringLiteral("P3")));
        QVERIFY(enter(w.get(), 3, 5, QStringLiteral("1")));
        QVERIFY(enter(w.get(), 3, 7, QStringLiteral("1")));
        QCOMPARE(fg->rows(), 5);
        rec.clear();
        fg->setFocus();
        fg->setRowCol(1, 1);
        key(Qt::Key_Backspace);
        while (!w->txtGrid->text().isEmpty())
            key(Qt::Key_Backspace);
        key(Qt::Key_Return);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(fg->rows(), 4);
        QCOMPARE(fg->textMatrix(1, 2), QStringLiteral("Nut"));
        QCOMPARE(fg->textMatrix(2, 2), QStringLiteral("Washer"));
        for (int r = 1; r < fg->rows(); ++r)
            QCOMPARE(fg->textMatrix(r, 0), QString::number(r));
        QCOMPARE(w->LblNet->text(), QStringLiteral("11.00"));
        if (qEnvironmentVariableIsSet("QV_SHOTS"))
            w->grab().save(qEnvironmentVariable("QV_SHOTS") + QStringLiteral("/dispatch-grid.png"));

        // Leaving a product line without an amount is refused; Delete asks and removes it.
        fg->setTextMatrix(2, 8, QString());
        fg->setFocus();
        fg->setRowCol(2, 1);
        key(Qt::Key_Down);
        QCOMPARE(rec.last().text, QStringLiteral("Amount should not be zero."));
        QCOMPARE(fg->row(), 2);
        rec.answer(ui::vbYes);
        key(Qt::Key_Delete);
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to delete the product?"));
        QCOMPARE(fg->rows(), 3);
        QCOMPARE(fg->textMatrix(2, 2), QString());

        // The sale at the end of its cycle goes to the next row as well.
        auto sale = NewNoteShown(rec, QStringLiteral("frmDCSale"), 128);
        QVERIFY(sale);
        QVERIFY(enter(sale.get(), 1, 1, QStringLiteral("P3")));
        QVERIFY(enter(sale.get(), 1, 6, QStringLiteral("2")));
        QVERIFY(enter(sale.get(), 1, 8, QStringLiteral("3")));
        sale->Fg->setFocus();
        sale->Fg->setRowCol(1, 10);
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(sale->Fg->row(), 2, kEventWaitMs);
        QCOMPARE(sale->Fg->col(), 1);
    }

    // Enter never leaves the cursor on a hidden cell. In a sale a remark
    // typed and committed goes on past the hidden ids to the reason for
    // removal; in a returnable dispatch Enter on the units goes past the
    // hidden rate and amount to the remark. What is typed there is kept.
    void enterPassesHiddenColumns_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("qtyCol");
        QTest::addColumn<int>("fromCol");   // where Enter is pressed
        QTest::addColumn<QString>("typedFirst");  // typed there before Enter (empty: Enter on the grid)
        QTest::addColumn<int>("landsOn");
        QTest::newRow("sale, a remark typed") << "frmDCSale" << 128 << 6 << 10 << "site gate" << 17;
        QTest::newRow("returnable, Enter on the units") << "frmGDNReturn" << 158 << 5 << 6 << "" << 9;
        QTest::newRow("rejection, Enter on the units") << "frmGDNRej" << 156 << 5 << 6 << "" << 9;
    }
    void enterPassesHiddenColumns()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(int, qtyCol);
        QFETCH(int, fromCol);
        QFETCH(QString, typedFirst);
        QFETCH(int, landsOn);
        GridFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, cls, kind);
        QVERIFY(w);
        auto* fg = w->Fg;
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("P1")));
        QVERIFY(enter(w.get(), 1, qtyCol, QStringLiteral("2")));
        fg->setFocus();
        fg->setRowCol(1, fromCol);
        if (!typedFirst.isEmpty()) {
            type(typedFirst);
            QVERIFY(w->txtGrid->isVisible());
        }
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(fg->col(), landsOn, kEventWaitMs);
        QVERIFY(fg->colWidth(fg->col()) > 0);
        QCOMPARE(fg->row(), 1);
        QVERIFY(fg->hasFocus());
        if (!typedFirst.isEmpty())
            QCOMPARE(fg->textMatrix(1, fromCol), typedFirst);
        if (qEnvironmentVariableIsSet("QV_SHOTS"))
            w->grab().save(qEnvironmentVariable("QV_SHOTS") + QStringLiteral("/enter-past-hidden-%1.png").arg(kind));
        // Typed where it landed, the text is kept in that cell.
        QVERIFY(enter(w.get(), 1, fg->col(), QStringLiteral("Call first")));
        QCOMPARE(fg->textMatrix(1, landsOn), QStringLiteral("Call first"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // A text pasted into a number cell that is no number ("nan", "inf",
    // an exponent, trailing letters) is refused at the cell with a message:
    // it never reaches the line as a rate of 0 or as infinity.
    void pastedNonNumbersAreRefused()
    {
        GridFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmGDNCharge"));
        QVERIFY(w);
        auto* fg = w->Fg;
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("P1")));
        QVERIFY(enter(w.get(), 1, 5, QStringLiteral("4")));
        QVERIFY(enter(w.get(), 1, 7, QStringLiteral("2")));
        const QString rate = fg->textMatrix(1, 7), amount = fg->textMatrix(1, 8);
        QCOMPARE(Val(amount), 8.0);
        for (const QString& pasted : {QStringLiteral("nan"), QStringLiteral("NaN"), QStringLiteral("inf"), QStringLiteral("-inf"),
                                      QStringLiteral("infinity"), QStringLiteral("1e400"), QStringLiteral("12abc"),
                                      QStringLiteral("0x1A")}) {
            rec.clear();
            fg->setFocus();
            fg->setRowCol(1, 7);
            type("9");
            QVERIFY(w->txtGrid->isVisible());
            w->txtGrid->setText(pasted);
            key(Qt::Key_Return);
            QVERIFY2(w->txtGrid->isVisible(), qPrintable(pasted));  // the box stays open to be mended
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, QStringLiteral("Please enter a number."));
            QCOMPARE(fg->textMatrix(1, 7), rate);
            QCOMPARE(fg->textMatrix(1, 8), amount);
            w->txtGrid->hide();
        }
        // A plain number pasted with blanks around it is taken.
        fg->setFocus();
        fg->setRowCol(1, 7);
        type("9");
        w->txtGrid->setText(QStringLiteral(" 12.5 "));
        key(Qt::Key_Return);
        QVERIFY(!w->txtGrid->isVisible());
        QCOMPARE(Val(fg->textMatrix(1, 7)), 12.5);
        QCOMPARE(Val(fg->textMatrix(1, 8)), 50.0);
    }

    // The quantity against the stock of the document date under each kind's
    // rule, the balance as the postings hold it (never rounded to two
    // decimals: 2.559 is more than 2.555).
    void quantityAgainstStock()
    {
        GridFixture f;
        f.product(95004, "P4", "Pin", 2.555, QStringLiteral("003"));
        struct Case {
            QString cls;
            int kind;
            QString stkCtrl, sysSet;
            QString code, qty;
            int answer;        // 0: no question expected
            bool accepted;
            QString message;   // the last message, empty: none
        };
        const QString more = QStringLiteral("The quantity you are issueing is more than balance Quantity ");
        const QList<Case> cases = {
            {"frmGDNCharge", 157, "0", "00", "P1", "10", 0, true, {}},
            {"frmGDNCharge", 157, "0", "00", "P1", "10.5", 0, false, more + "10.00"},
            // The balance as the postings hold it: 10 is more than 9.996.
            {"frmGDNCharge", 157, "0", "00", "P2", "10", 0, false, more + "9.996"},
            {"frmGDNCharge", 157, "0", "00", "P2", "9.99", 0, true, {}},
            {"frmGDNOnLoan", 159, "2", "00", "P1", "11", 0, false, more + "10.00"},
            {"frmGDNPrRet", 173, "0", "00", "P1", "500", 0, true, {}},
            {"frmGDNPrRet", 173, "2", "00", "P1", "11", ui::vbNo, false, more + "10.00\rDo you want to continue?"},
            {"frmDCSale", 128, "2", "00", "P1", "12", ui::vbYes, true,
             "The stock of  Bolt is 10.00 and you are trying to issue quantity is 12.\rDo you want to issue more than stock?"},
            {"frmDCSale", 128, "2", "00", "P1", "12", ui::vbNo, false, {}},
            {"frmDCSale", 128, "1", "00", "P1", "12", 0, false,
             "The stock of Bolt is 10.00 and you are trying to issue quantity is 12.\rCan not issue more than stock?"},
            {"frmDCSale", 128, "1", "32", "P1", "12", 0, true, {}},    // automatic production: no check
            {"frmDCSale", 128, "0", "00", "P1", "12", 0, true, {}},
            {"frmDCProcess", 130, "1", "00", "P1", "11", 0, false, more + "10.00"},
            {"frmDCProcess", 130, "2", "00", "P1", "11", ui::vbYes, true,
             more + "10.00\rDo you want to allow negatie quantity?"},
            {"frmDCSale", 128, "1", "00", "P4", "2.559", 0, false,
             "The stock of Pin is 2.555 and you are trying to issue quantity is 2.559.\rCan not issue more than stock?"},
            {"frmDCSale", 128, "1", "00", "P4", "2.555", 0, true, {}},
            {"frmDCProcess", 130, "1", "00", "P4", "2.559", 0, false, more + "2.555"},
            {"frmGDNPrRet", 173, "1", "00", "P4", "2.559", 0, false, more + "2.555"},
        };
        for (const Case& c : cases) {
            GridFixture::modes(c.stkCtrl, c.sysSet);
            MsgRecorder rec;
            auto w = NewNoteShown(rec, c.cls, c.kind);
            QVERIFY(w);
            const GridColumns& cols = w->dispatchGrid->cols();
            QVERIFY(enter(w.get(), 1, 1, c.code));
            if (cols.balStk >= 0)
                QCOMPARE(w->Fg->textMatrix(1, cols.balStk), c.code == "P2"   ? QStringLiteral("9.996")
                                                            : c.code == "P4" ? QStringLiteral("2.555")
                                                                             : QStringLiteral("10.00"));
            rec.clear();
            if (c.answer)
                rec.answer(c.answer);
            const QString label = c.cls + " " + c.stkCtrl + " " + c.qty;
            QCOMPARE(enter(w.get(), 1, cols.qty, c.qty), c.accepted);
            if (c.message.isEmpty() && c.accepted)
                QVERIFY2(rec.isEmpty(), qPrintable(label + ": " + rec.dump()));
            if (!c.message.isEmpty()) {
                QVERIFY2(!rec.isEmpty(), qPrintable(label));
                QCOMPARE(rec.last().text, c.message);
                QCOMPARE(rec.last().title, QStringLiteral("Stock control message"));
            }
            if (c.accepted)
                QVERIFY(w->Fg->textMatrix(1, cols.qty).startsWith(c.qty));
            else
                QCOMPARE(w->Fg->textMatrix(1, cols.qty), QString());
        }
    }

    // A balance that cannot be read refuses the quantity; it never passes.
    void unknownBalanceRefuses()
    {
        GridFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmGDNCharge"));
        QVERIFY(w);
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("P3")));
        G.cnYear->exec(QStringLiteral("alter table StkSum rename to StkSumGone"));
        QVERIFY(!enter(w.get(), 1, 5, QStringLiteral("1")));
        QCOMPARE(rec.last().text, QStringLiteral("The stock of this product could not be read, so the quantity can not be checked."));
        QCOMPARE(w->Fg->textMatrix(1, 5), QString());
        G.cnYear->exec(QStringLiteral("alter table StkSumGone rename to StkSum"));
    }

    // A line made from a link is held against its source's balance; a changed rate needs a remark.
    void linkedLine()
    {
        GridFixture f;
        GridFixture::modes(QStringLiteral("0"));
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmDCSale"), 128);
        QVERIFY(w);
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("P3")));
        w->strDocSttsId = QStringLiteral("2");
        w->Fg->setTextMatrix(1, 15, QStringLiteral("4"));
        w->Fg->setTextMatrix(1, 16, QStringLiteral("10.00"));
        w->Fg->setTextMatrix(1, 8, QStringLiteral("10.00"));
        QVERIFY(!enter(w.get(), 1, 6, QStringLiteral("5")));
        QCOMPARE(rec.last().text, QStringLiteral("Quantity can not be more than balance quantity of its base document."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        w->txtGrid->hide();
        QVERIFY(enter(w.get(), 1, 6, QStringLiteral("4")));
        QCOMPARE(w->Fg->textMatrix(1, 9), QStringLiteral("40.00"));
        QVERIFY(enter(w.get(), 1, 8, QStringLiteral("11")));
        QVERIFY(!w->dispatchGrid->ValidateGridRow(1));
        QCOMPARE(rec.last().text, QStringLiteral("Please enter the remark."));
        QVERIFY(enter(w.get(), 1, 8, QStringLiteral("10")));
        QVERIFY(w->dispatchGrid->ValidateGridRow(1));

        // In a linked document the code, name and amount take no keys.
        w->blnLinked = true;
        rec.clear();
        w->Fg->setFocus();
        for (int col : {1, 2, 9}) {
            w->Fg->setRowCol(1, col);
            type("7");
            QVERIFY(!w->txtGrid->isVisible() && !w->CboPrd->isVisible());
        }
        QVERIFY(rec.isEmpty());
    }

    // Kind 130: the second quantity by the conversion factor and the row's decimals.
    void processQuantities()
    {
        GridFixture f;
        GridFixture::modes(QStringLiteral("1"));
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmDCProcess"), 130);
        QVERIFY(w);
        auto* fg = w->Fg;
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("P3")));
        QCOMPARE(fg->textMatrix(1, 8), QStringLiteral("DZX"));
        QCOMPARE(fg->textMatrix(1, 20), QStringLiteral("3"));
        QVERIFY(enter(w.get(), 1, 5, QStringLiteral("2")));
        QCOMPARE(fg->textMatrix(1, 5), QStringLiteral("2.000"));
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("24.000"));
        QVERIFY(enter(w.get(), 1, 9, QStringLiteral("5")));
        // The converted quantity takes the product's decimals, as a typed one does.
        rec.answer(ui::vbYes);
        QVERIFY(enter(w.get(), 1, 7, QStringLiteral("36")));
        QCOMPARE(fg->textMatrix(1, 5), QStringLiteral("3.000"));
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("36.000"));
        QCOMPARE(fg->textMatrix(1, 10), QStringLiteral("15.00"));
        rec.answer(ui::vbNo);
        QVERIFY(enter(w.get(), 1, 7, QStringLiteral("48")));
        QCOMPARE(fg->textMatrix(1, 5), QStringLiteral("3.000"));
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("48.000"));
        // Converted above the stock: refused, the second quantity stays as it was.
        rec.answer(ui::vbYes);
        QVERIFY(!enter(w.get(), 1, 7, QStringLiteral("1212")));
        QCOMPARE(rec.last().text,
                 QStringLiteral("Sorry, pressently quantity in stock is 100.00 and quantity after conversion is 101.00, hence "
                                "can not be issued!"));
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("48.000"));
        w->txtGrid->hide();
        // A product without a factor: Yes is refused with a message, nothing is divided.
        QVERIFY(enter(w.get(), 2, 1, QStringLiteral("P1")));
        QVERIFY(enter(w.get(), 2, 5, QStringLiteral("1")));
        rec.answer(ui::vbYes);
        QVERIFY(!enter(w.get(), 2, 7, QStringLiteral("6")));
        QCOMPARE(rec.last().text, QStringLiteral("The conversion factor of this product is 0; the quantity can not be converted."));
        QCOMPARE(fg->textMatrix(2, 5), QStringLiteral("1.00"));
    }

    // Kind 131 keeps a quantity in the product's decimals (two when it has none).
    void resaleDecimals()
    {
        GridFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmDCReSale"));
        QVERIFY(w);
        QVERIFY(enter(w.get(), 1, 1, QStringLiteral("p3")));
        QCOMPARE(w->Fg->textMatrix(1, 16), QStringLiteral("3"));
        QVERIFY(enter(w.get(), 1, 5, QStringLiteral("7")));
        QCOMPARE(w->Fg->textMatrix(1, 5), QStringLiteral("7.000"));
        QVERIFY(enter(w.get(), 2, 1, QStringLiteral("P1")));
        QVERIFY(enter(w.get(), 2, 5, QStringLiteral("7")));
        QCOMPARE(w->Fg->textMatrix(2, 5), QStringLiteral("7.00"));
    }

    // Product by name, unit and pack combos.
    void productUnitAndPack()
    {
        GridFixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, QStringLiteral("frmGDNRej"), 156);
        QVERIFY(w);
        auto* fg = w->Fg;
        fg->setFocus();
        fg->setRowCol(1, 2);
        type("w");
        QTRY_VERIFY_WITH_TIMEOUT(w->CboPrd->isVisible(), kEventWaitMs);
        w->CboPrd->setText(QStringLiteral(" wASHER "));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->CboPrd->isVisible(), kEventWaitMs);
        QCOMPARE(fg->textMatrix(1, 2), QStringLiteral(" wASHER "));
        QCOMPARE(fg->textMatrix(1, 1), QStringLiteral("P3"));
        QCOMPARE(fg->textMatrix(1, 5), QStringLiteral("1.000"));   // the washer keeps three decimals
        QCOMPARE(fg->textMatrix(1, 7), QStringLiteral("0.00"));   // no dated rate
        QCOMPARE(fg->rows(), 3);

        // A name not in the master keeps the box open.
        fg->setFocus();
        fg->setRowCol(2, 2);
        type("x");
        QTRY_VERIFY_WITH_TIMEOUT(w->CboPrd->isVisible(), kEventWaitMs);
        key(Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("The following product not found in master.\r\nx"));
        QVERIFY(w->CboPrd->isVisible());
        w->CboPrd->setText(QStringLiteral("bolt"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->CboPrd->isVisible(), kEventWaitMs);
        QCOMPARE(fg->textMatrix(2, 10), QStringLiteral("95001"));

        // The unit: found trimmed in any case; the rejection goes on to the remark.
        fg->setFocus();
        fg->setRowCol(1, 6);
        type("d");
        QTRY_VERIFY_WITH_TIMEOUT(w->CboUnit->isVisible(), kEventWaitMs);
        w->CboUnit->setText(QStringLiteral(" dzx "));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->CboUnit->isVisible(), kEventWaitMs);
        QCOMPARE(fg->textMatrix(1, 6), QStringLiteral("dzx"));
        QCOMPARE(fg->textMatrix(1, 11), QStringLiteral("902"));
        QCOMPARE(fg->col(), 9);

        // The pack: a name not found changes nothing; a found one sets name and id.
        fg->setFocus();
        fg->setRowCol(1, 4);
        type("c");
        QTRY_VERIFY_WITH_TIMEOUT(w->CboPack->isVisible(), kEventWaitMs);
        w->CboPack->setText(QStringLiteral("BOX"));
        key(Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("Packing Method does not found in Packing Master"));
        QCOMPARE(fg->textMatrix(1, 12), QString());
        w->CboPack->setText(QStringLiteral(" crate"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->CboPack->isVisible(), kEventWaitMs);
        QCOMPARE(fg->textMatrix(1, 4), QStringLiteral("crate"));
        QCOMPARE(fg->textMatrix(1, 12), QStringLiteral("901"));
        QCOMPARE(fg->col(), 5);
    }

    // Editing a saved dispatch that used the last stock: its own quantity is available again.
    void editingASavedDispatch()
    {
        GridFixture f;
        docs::Document doc;
        doc.sp = {{"NewId", G.intNewId}, {"OldId", G.intOldId}, {"DocId", 157}, {"DocPref", "E"}, {"DocNo", 1},
                  {"DocDate", G.dtFrDt.addDays(5)}, {"Act1Id", 0}, {"SttsId", "1"}};
        doc.lines = {{{{"PrdId", 95001}, {"Qty", 10}, {"Rate", 2}, {"UnitId", f.kg}}, {}, {}}};
        {
            db::Transaction tr(G.cnYear);
            docs::DocWriter(G.cnYear).write(doc);
            tr.commit();
        }
        MsgRecorder rec;
        std::unique_ptr<frmNote> w(CreateNoteWindow(QStringLiteral("frmGDNCharge")));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QVERIFY(w->ShowDocById(doc.spId));
        QVERIFY(w->lngDocSF1Id > 0);
        w->CmdEdit->setEnabled(true);   // as the number box and the search show it
        // Merely shown: no keys.
        w->Fg->setFocus();
        w->Fg->setRowCol(1, 5);
        type("9");
        QVERIFY(!w->txtGrid->isVisible());
        // Opened for editing.
        w->CmdEdit->setEnabled(false);
        QVERIFY2(enter(w.get(), 1, 5, QStringLiteral("10")), qPrintable(rec.dump()));
        QVERIFY(!enter(w.get(), 1, 5, QStringLiteral("11")));
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 10.00"));
    }

    // A returnable dispatch keeps no rate: products picked by name bring
    // their sale rates into the hidden cells, yet the window shows no net
    // amount, the lines and postings store none and the print shows none.
    void returnableShowsNoValue()
    {
        GridFixture f;
        MsgRecorder rec;
        int rateId = 900;
        for (auto [prd, rate] : {std::pair{95001, 1168.0}, std::pair{95003, 223.0}})
            G.cnMst->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, PurRate, "
                                         "SalRate) values (?, ?, ?, '1', ?, 0, 0, ?)"),
                          {++rateId, G.intNewId, prd, G.dtFrDt, rate});
        auto w = NewNoteShown(rec, QStringLiteral("frmGDNReturn"));
        QVERIFY(w);
        ui::setTag(w->TxtParty, QStringLiteral("31"));
        auto* fg = w->Fg;
        const GridColumns& c = ColumnsOf(w->kind().family);
        const QList<std::pair<QString, QString>> lines{{QStringLiteral("Bolt"), QStringLiteral("10")},
                                                       {QStringLiteral("Washer"), QStringLiteral("5")}};
        for (int r = 1; r <= lines.size(); ++r) {
            fg->setFocus();
            fg->setRowCol(r, c.name);
            type("x");
            QTRY_VERIFY_WITH_TIMEOUT(w->CboPrd->isVisible(), kEventWaitMs);
            w->CboPrd->setText(lines.at(r - 1).first);
            key(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!w->CboPrd->isVisible(), kEventWaitMs);
            QVERIFY(enter(w.get(), r, c.qty, lines.at(r - 1).second));
        }
        QCOMPARE(fg->textMatrix(2, c.prdId), QStringLiteral("95003"));
        QVERIFY(fg->colWidth(c.rate) == 0 && fg->colWidth(c.amount) == 0);
        // No net amount on the window, and none kept for it.
        QVERIFY(!w->LblNet);
        for (QLabel* l : w->findChildren<QLabel*>())
            QVERIFY2(!l->isVisible() || !l->text().contains(QStringLiteral("Net")), qPrintable(l->text()));
        QCOMPARE(w->dblNetAmt, 0.0);
        if (qEnvironmentVariableIsSet("QV_SHOTS"))
            w->grab().save(qEnvironmentVariable("QV_SHOTS") + QStringLiteral("/returnable-dispatch.png"));

        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        const qint64 sp = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select max(SPId) from SP where DocId = 158"))));
        QVERIFY(sp > 0);
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty, Rate from SPDet where SPId = ? order by SrNo"), {sp}),
                 QStringLiteral("10.0:0.0 5.0:0.0"));
        QCOMPARE(RowsText(G.cnYear,
                          QStringLiteral("select SF2.Qty, SF2.Rate from SF2 join MdlsDefM m on m.EngnFrTrnId = SF2.SF1Id and "
                                         "m.MdlId = 19 and m.EngnId = 2 where m.MdlFrTrnId = ? order by SF2.SrNo"),
                          {sp}),
                 QStringLiteral("10.0:0.0 5.0:0.0"));
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select coalesce(sum(DocAmt), 0) from LnkNew1 where TrnId = ?"), {sp})),
                 0.0);

        // Shown again: still no value.
        auto again = OpenNoteWindow(QStringLiteral("frmGDNReturn"), 158);
        QVERIFY(again->ShowDocById(sp));
        QCOMPARE(again->Fg->textMatrix(2, c.name), QStringLiteral("Washer"));
        QCOMPARE(again->dblNetAmt, 0.0);
        QVERIFY(!again->LblNet);

        // The print values the note at nothing either: no rate or amount of
        // the hidden cells, and any amount it prints is 0.
        const QString printed = PrintedNote(158, sp);
        QVERIFY2(printed.contains(QStringLiteral("Washer")), qPrintable(printed));
        for (const char* figure : {"1168", "1,168", "223.00", "11680", "11,680", "1115", "1,115", "12795", "12,795"})
            QVERIFY2(!printed.contains(QLatin1String(figure)), qPrintable(printed));
    }
};

QV_TEST_MAIN(TestDispatchGrid)
#include "tst_DispatchGrid.moc"

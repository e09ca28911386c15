// What the printed documents have room for, held at entry: a quantity,
// rate or amount beyond it is refused in words as it is typed in the sale,
// receipt, shortage and production windows, a document whose totals pass
// it is refused at the save, and the net a window shows is the total its
// print adds up.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/FrmOpStkWIP.h"
#include "production/FrmShortStk.h"
#include "production/FrmShortStkGrid.h"
#include "production/FrmShortStkWindows.h"
#include "production/PdnFixture.h"
#include "production/frmIsuRecPdn.h"
#include "reports/ReportWindows.h"
#include "support/GridKeys.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

using namespace pdntest;

namespace {

const QString kRoom = QStringLiteral(", the largest the printed document has room for.");

// The production fixture with products keeping two, three and nine
// quantity decimals (PW2, PW3, PW9), stock control off.
struct Fixture : PdnFixture {
    Fixture()
    {
        setPrefs(0, 0);
        for (auto [id, code, ext1] : {std::tuple{9032, "PW2", "012"}, std::tuple{9033, "PW3", "013"}, std::tuple{9039, "PW9", "019"}})
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1) "
                                         "values (?,?,?,?,1,?)"),
                          {id, G.intNewId, QString::fromLatin1(code), QStringLiteral("Paper %1").arg(QLatin1String(code)),
                           QString::fromLatin1(ext1)});
    }
};

// One entry window as the tests drive it: its grid and cell editor, the
// columns a line's code, quantities (in the order they are typed) and rate
// are typed into, and its save.
struct Entry {
    std::shared_ptr<QWidget> window;
    ui::FlexGrid* grid = nullptr;
    QLineEdit* editor = nullptr;
    int code = -1, rate = -1;
    QList<int> qtys;
    std::function<void()> save;
    bool type(int col, const QString& keys) const { return TypeInCell(grid, editor, 1, col, keys); }
    // The quantity typed into each of its columns: false at the first refused.
    bool typeQty(const QString& keys) const
    {
        for (int col : qtys)
            if (!type(col, keys))
                return false;
        return true;
    }
};

Entry openEntry(const QString& which, MsgRecorder& rec)
{
    Entry e;
    if (which == QLatin1String("sale") || which == QLatin1String("receipt")) {
        const bool receipt = which == QLatin1String("receipt");
        std::shared_ptr<notes::frmNote> w = NewNoteShown(rec, receipt ? QStringLiteral("frmGRNNonRet") : QStringLiteral("frmDCSale"),
                                                         receipt ? 125 : 128);
        if (!w)
            return e;
        UseNoteSettings(*w, QStringLiteral("0"), receipt ? QString() : QStringLiteral("1"));
        ui::setTag(w->TxtParty, Str(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId})));
        const notes::GridColumns& c = notes::ColumnsOf(w->kind().family);
        e = {w, w->Fg, w->txtGrid, c.code, c.rate, receipt ? QList<int>{c.chlQty, c.rcvQty, c.accQty} : QList<int>{c.qty},
             [w] { w->CmdSave->click(); }};
    } else if (which == QLatin1String("shortage")) {
        auto w = std::make_shared<FrmShortStk>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get(), kEventWaitMs))
            return e;
        w->TxtDocPrefix->setText(QStringLiteral("PL"));
        rec.answer(ui::vbYes);
        w->CmdNewClick();
        w->DTPDate->setValue(G.dtFrDt.addDays(20));
        e = {w, w->Fg, w->txtGrid, stkgrid::Code, stkgrid::Rate, {stkgrid::Qty}, [w] { w->CmdSaveClick(); }};
    } else {
        std::shared_ptr<pdn::frmIsuRecPdn> w = openWindow(179);
        if (!QTest::qWaitForWindowActive(w.get(), kEventWaitMs))
            return e;
        startNew(w.get(), rec, QStringLiteral("PL"), G.dtFrDt.addDays(20));
        e = {w, w->Fg, w->txtGrid, pdn::cCode, pdn::cRate, {pdn::cQty}, [w] { w->CmdSave->click(); }};
    }
    rec.clear();
    return e;
}

}  // namespace

class TestPaperLimits : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        notes::RegisterNoteWindows();
        pdn::RegisterProductionWindows();
        RegisterStockAdjustWindows();
        RegisterReportWindows();
    }

    // Typed beyond the paper: a quantity of 13 digits (of three decimals,
    // and 1234.123456789 of a product keeping nine), a rate of 100000000,
    // a line whose amount passes 99999999999.99. Each is refused in words
    // under "Validation message" with its cell kept open; the largest that
    // fits is taken.
    void figuresBeyondThePaperAreRefusedAsTyped_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("qty");      // typed first (1 for a rate)
        QTest::addColumn<QString>("rate");     // typed next, when given
        QTest::addColumn<QString>("refused");  // the quantity or rate then refused
        QTest::addColumn<QString>("fits");     // and the largest that fits
        QTest::addColumn<QString>("message");
        for (const char* window : {"sale", "receipt", "shortage", "issue to production"}) {
            auto row = [&](const char* what) { return QStringLiteral("%1, %2").arg(QLatin1String(window), QLatin1String(what)).toUtf8(); };
            QTest::newRow(row("quantity")) << window << "PW3" << "" << "" << "1000000000" << "999999999.999"
                                           << QStringLiteral("Quantity can not be more than 999999999.999") + kRoom;
            QTest::newRow(row("nine decimals")) << window << "PW9" << "" << "" << "1234.123456789" << "999.999999999"
                                                << QStringLiteral("Quantity can not be more than 999.999999999") + kRoom;
            QTest::newRow(row("rate")) << window << "PW2" << "1" << "" << "100000000" << "99999999.99"
                                       << QStringLiteral("Rate can not be more than 99999999.99") + kRoom;
            QTest::newRow(row("amount")) << window << "PW2" << "1" << "99999999.99" << "1001" << "1000"
                                         << QStringLiteral("Amount can not be more than 99999999999.99") + kRoom;
        }
    }
    void figuresBeyondThePaperAreRefusedAsTyped()
    {
        QFETCH(QString, window);
        QFETCH(QString, code);
        QFETCH(QString, qty);
        QFETCH(QString, rate);
        QFETCH(QString, refused);
        QFETCH(QString, fits);
        QFETCH(QString, message);
        Fixture f;
        MsgRecorder rec;
        const Entry e = openEntry(window, rec);
        QVERIFY(e.window);
        QVERIFY2(e.type(e.code, code), qPrintable(rec.dump()));
        if (!qty.isEmpty())
            QVERIFY2(e.typeQty(qty), qPrintable(rec.dump()));
        if (!rate.isEmpty())
            QVERIFY2(e.type(e.rate, rate), qPrintable(rec.dump()));
        rec.clear();
        // A quantity case types the quantity; a rate case (a quantity given
        // first, no rate) types the rate; an amount case the larger quantity.
        const bool rateCase = !qty.isEmpty() && rate.isEmpty();
        QVERIFY(!(rateCase ? e.type(e.rate, refused) : e.typeQty(refused)));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, message);
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        QVERIFY(e.editor->isVisible());
        rec.clear();
        QVERIFY2(rateCase ? e.type(e.rate, fits) : e.typeQty(fits), qPrintable(rec.dump()));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // A receipt's largest quantity beside the rate its window proposed (an
    // order's 1650.00): the quantities are taken, as the rate cell opens only
    // once the accepted quantity is there; the proposed rate is refused at
    // its own cell for the amount it makes, a rate that fits is taken, and
    // the receipt saves.
    void receiptsLargestQuantityAtTheProposedRate()
    {
        Fixture f;
        MsgRecorder rec;
        G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate) values (932, ?, ?, 2, ?)"),
                       {G.intNewId, G.intOldId, G.dtFrDt});
        G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, PrdId, Qty, Rate) values (932, 932, 9032, 1, 1650)"));
        const Entry e = openEntry(QStringLiteral("receipt"), rec);
        QVERIFY(e.window);
        const notes::GridColumns& c = notes::ColumnsOf(notes::GridFamily::GrnNonRet);
        QVERIFY2(e.type(e.code, QStringLiteral("PW2")), qPrintable(rec.dump()));
        QCOMPARE(e.grid->textMatrix(1, c.rate), QStringLiteral("1650.00"));
        const QString largest = QStringLiteral("9999999999.99");
        for (int col : {c.chlQty, c.rcvQty})
            QVERIFY2(e.type(col, largest), qPrintable(rec.dump()));
        QVERIFY2(e.type(c.rejQty, QStringLiteral("0")), qPrintable(rec.dump()));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(e.grid->textMatrix(1, c.accQty), largest);
        QVERIFY(!e.type(c.rate, QStringLiteral("1650")));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Amount can not be more than 99999999999.99") + kRoom);
        e.editor->hide();
        rec.clear();
        QVERIFY2(e.type(c.rate, QStringLiteral("10")), qPrintable(rec.dump()));
        QCOMPARE(e.grid->textMatrix(1, c.amount), QStringLiteral("99999999999.90"));
        e.save();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Qty3 * Rate from SPDet where PrdId = 9032"))), 99999999999.9);
    }

    // The rate of a receipt is held to both amounts the save holds it to,
    // the accepted quantity's and the challan quantity's: 1000 accepted of a
    // challan of 1001 at 99999999.99 is refused as it is typed, in the words
    // the save refuses that line with.
    void receiptRateHeldToTheAmountsTheSaveHolds()
    {
        Fixture f;
        MsgRecorder rec;
        const Entry e = openEntry(QStringLiteral("receipt"), rec);
        QVERIFY(e.window);
        const notes::GridColumns& c = notes::ColumnsOf(notes::GridFamily::GrnNonRet);
        QVERIFY2(e.type(e.code, QStringLiteral("PW2")), qPrintable(rec.dump()));
        for (int col : {c.chlQty, c.rcvQty})
            QVERIFY2(e.type(col, QStringLiteral("1001")), qPrintable(rec.dump()));
        QVERIFY2(e.type(c.rejQty, QStringLiteral("1")), qPrintable(rec.dump()));
        QCOMPARE(e.grid->textMatrix(1, c.accQty), QStringLiteral("1000.00"));
        const QString words = QStringLiteral("Amount can not be more than 99999999999.99") + kRoom;
        rec.clear();
        QVERIFY(!e.type(c.rate, QStringLiteral("99999999.99")));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, words);
        e.editor->hide();
        // The same line put into the grid as it stands is refused at the save.
        e.grid->setTextMatrix(1, c.rate, QStringLiteral("99999999.99"));
        e.grid->setTextMatrix(1, c.amount, QStringLiteral("99999999990.00"));
        rec.clear();
        e.save();
        QVERIFY(rec.count() >= 1);
        QCOMPARE(rec.messages().first().text, QStringLiteral("In row 1: ") + words);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SPDet"))), 0.0);
    }

    // A document whose lines each fit but whose quantity total passes what
    // its paper carries (20 lines of 99999999.999: 1999999999.980) is
    // refused at the save, in words, and nothing is written.
    void totalsBeyondThePaperAreRefusedAtTheSave_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");   // where the document would be written
        QTest::newRow("sale") << "sale" << "SPDet";
        QTest::newRow("receipt") << "receipt" << "SPDet";
        QTest::newRow("shortage") << "shortage" << "SF2";
        QTest::newRow("issue to production") << "issue to production" << "SPDet";
    }
    void totalsBeyondThePaperAreRefusedAtTheSave()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        Fixture f;
        MsgRecorder rec;
        const Entry e = openEntry(window, rec);
        QVERIFY(e.window);
        // Twenty lines as typing leaves them: product, unit, quantities, rate 2 and the amount.
        const int lines = 20;
        const QString prd = QStringLiteral("9033");
        e.grid->setRows(lines + 2);
        for (int r = 1; r <= lines + 1; ++r)
            e.grid->setTextMatrix(r, 0, QString::number(r));
        auto set = [&](int row, int col, const QString& text) {
            if (col >= 0)
                e.grid->setTextMatrix(row, col, text);
        };
        for (int r = 1; r <= lines; ++r) {
            if (auto* note = dynamic_cast<notes::frmNote*>(e.window.get())) {
                const notes::GridColumns& c = notes::ColumnsOf(note->kind().family);
                set(r, c.prdId, prd);
                set(r, c.unitId, QStringLiteral("1"));
                set(r, c.amount, QStringLiteral("199999999.998"));
            } else if (dynamic_cast<FrmShortStk*>(e.window.get())) {
                set(r, stkgrid::PrdId, prd);
                set(r, stkgrid::UnitId, QStringLiteral("1"));
                set(r, stkgrid::Amount, QStringLiteral("199999999.998"));
            } else {
                set(r, pdn::cPrdId, prd);
                set(r, pdn::cUnitId, QStringLiteral("1"));
                set(r, pdn::cOk, QStringLiteral("99999999.999"));
                set(r, pdn::cAmt, QStringLiteral("199999999.998"));
            }
            set(r, e.code, QStringLiteral("PW3"));
            for (int col : e.qtys)
                set(r, col, QStringLiteral("99999999.999"));
            set(r, e.rate, QStringLiteral("2.00"));
        }
        const qint64 before = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from %1").arg(table))));
        rec.clear();
        e.save();
        QVERIFY2(rec.count() >= 1, "a message");
        QCOMPARE(rec.messages().first().text,
                 QStringLiteral("The total quantity (1999999999.980) can not be more than 999999999.999") + kRoom);
        QCOMPARE(rec.messages().first().title, QStringLiteral("Validation message"));
        QCOMPARE(qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from %1").arg(table)))), before);
    }

    // The store's opening stock prints every opening row of the year with
    // one total: a line that fits, saved beside rows of products not shown
    // (not of the main group shown) whose quantities take the total past 12
    // digits, is refused at the save in words.
    void openingStockTotalsTheRowsNotShown()
    {
        Fixture f;
        MsgRecorder rec;
        G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, RefId, SrNo, PrdId, Qty, UnitId, Rate) "
                                      "values (?, ?, 85, '1', 1, 9032, 999999999, 1, 0)"),
                       {G.intNewId, G.intOldId});
        auto w = std::make_unique<FrmOpStkWIP>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setIntDecide(1);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        // A main group of the demo's: the product of the big row is not shown.
        QVERIFY(w->cboMnGrp->count() > 0);
        w->cboMnGrp->setListIndex(0);
        w->CmdShowClick();
        QVERIFY(w->CmdSave->isEnabled());
        for (int r = 1; r < w->Fg->rows(); ++r)
            QVERIFY(Val(w->Fg->textMatrix(r, stkgrid::PrdId)) != 9032);
        const int row = w->Fg->rows() - 1;   // the entry row
        QVERIFY2(TypeInCell(w->Fg, w->txtGrid, row, stkgrid::Code, QStringLiteral("PX2")), qPrintable(rec.dump()));
        QVERIFY2(TypeInCell(w->Fg, w->txtGrid, row, stkgrid::Qty, QStringLiteral("9000000000")), qPrintable(rec.dump()));
        const QString before = RowsText(G.cnYear, QStringLiteral("select OpStkId, PrdId, Qty from OpStk order by OpStkId"));
        rec.clear();
        w->CmdSaveClick();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        // The total shows the most decimals of the store's rows.
        static const QRegularExpression words(QStringLiteral("^The total quantity \\(100000[0-9]{5}\\.[0-9]+\\) can not be more "
                                                             "than 9+\\.9+, the largest the printed document has room for\\.$"));
        QVERIFY2(words.match(rec.last().text).hasMatch(), qPrintable(rec.last().text));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select OpStkId, PrdId, Qty from OpStk order by OpStkId")), before);
    }

    // A document is never refused for another line's decimals: a total of
    // lines of two and of nine decimals prints with as many decimals as its
    // column holds, so the paper has room for it at two. 999 units beside
    // 1.123456789 of a product keeping nine save as a sale and print whole
    // (999.00, 1.123456789, a total of 1000.12...); an opening stock of
    // 1.123456789 saves beside the year's other openings of 16,163 units.
    void mixedDecimalsAreNotRefusedForEachOther()
    {
        Fixture f;
        MsgRecorder rec;
        const Entry e = openEntry(QStringLiteral("sale"), rec);
        QVERIFY(e.window);
        auto* w = static_cast<notes::frmNote*>(e.window.get());
        const notes::GridColumns& c = notes::ColumnsOf(w->kind().family);
        for (auto [row, code, qty] : {std::tuple{1, "PW2", "999"}, std::tuple{2, "PW9", "1.123456789"}}) {
            QVERIFY2(TypeInCell(e.grid, e.editor, row, c.code, QLatin1String(code)), qPrintable(rec.dump()));
            QVERIFY2(TypeInCell(e.grid, e.editor, row, c.qty, QLatin1String(qty)), qPrintable(rec.dump()));
            QVERIFY2(TypeInCell(e.grid, e.editor, row, c.rate, QStringLiteral("1")), qPrintable(rec.dump()));
        }
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved && rec.isEmpty(), qPrintable(rec.dump()));
        const QString printed = PrintedNote(128, G.lngPrnTrnId);
        QVERIFY2(!printed.contains(QStringLiteral("**")), qPrintable(printed));
        for (const char* figure : {" 999.00 ", " 1.123456789 ", " 1000.12"})
            QVERIFY2(printed.contains(QLatin1String(figure)), qPrintable(QLatin1String(figure) + QLatin1Char('\n') + printed));

        G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, RefId, SrNo, PrdId, Qty, UnitId, Rate) "
                                      "values (?, ?, 85, '1', 1, 9032, 16163, 1, 0)"),
                       {G.intNewId, G.intOldId});
        auto op = std::make_unique<FrmOpStkWIP>();
        op->setAttribute(Qt::WA_DeleteOnClose, false);
        op->setIntDecide(1);
        op->show();
        QApplication::setActiveWindow(op.get());
        QVERIFY(QTest::qWaitForWindowActive(op.get(), kEventWaitMs));
        op->cboMnGrp->setListIndex(0);
        op->CmdShowClick();
        const int row = op->Fg->rows() - 1;   // the entry row
        QVERIFY2(TypeInCell(op->Fg, op->txtGrid, row, stkgrid::Code, QStringLiteral("PW9")), qPrintable(rec.dump()));
        QVERIFY2(TypeInCell(op->Fg, op->txtGrid, row, stkgrid::Qty, QStringLiteral("1.123456789")), qPrintable(rec.dump()));
        rec.clear();
        op->CmdSaveClick();
        QVERIFY2(rec.count() == 1 && rec.last().text == QLatin1String("Records Saved."), qPrintable(rec.dump()));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select PrdId, Qty from OpStk where PrdId = 9039")), QStringLiteral("9039:1.123456789"));
    }

    // Three lines of 0.335 at 1.00 of a product keeping three decimals: the
    // sale shows 0.34 on each line and a net of 1.02, and its print says
    // 0.34 on each line and a total of 1.02.
    void netShownIsTheTotalPrinted()
    {
        Fixture f;
        MsgRecorder rec;
        const Entry e = openEntry(QStringLiteral("sale"), rec);
        QVERIFY(e.window);
        auto* w = static_cast<notes::frmNote*>(e.window.get());
        const notes::GridColumns& c = notes::ColumnsOf(w->kind().family);
        for (int r = 1; r <= 3; ++r) {
            QVERIFY2(TypeInCell(e.grid, e.editor, r, c.code, QStringLiteral("PW3")), qPrintable(rec.dump()));
            QVERIFY2(TypeInCell(e.grid, e.editor, r, c.qty, QStringLiteral("0.335")), qPrintable(rec.dump()));
            QVERIFY2(TypeInCell(e.grid, e.editor, r, c.rate, QStringLiteral("1")), qPrintable(rec.dump()));
            QCOMPARE(e.grid->textMatrix(r, c.amount), QStringLiteral("0.34"));
        }
        QCOMPARE(w->LblNet->text(), QStringLiteral("1.02"));
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const QStringList printed = PrintedNote(128, G.lngPrnTrnId).split(QLatin1Char('\n'));
        QCOMPARE(printed.filter(QStringLiteral("Paper PW3")).size(), 3);
        for (const QString& line : printed.filter(QStringLiteral("Paper PW3")))
            QVERIFY2(line.contains(QStringLiteral(" 0.335 ")) && line.simplified().endsWith(QStringLiteral(" 1.00 0.34")),
                     qPrintable(line));
        const QStringList total = printed.filter(QRegularExpression(QStringLiteral("^Total ")));
        QCOMPARE(total.size(), 1);
        QVERIFY2(total.first().simplified().endsWith(QStringLiteral(" 1.02")), qPrintable(total.first()));
    }
};

QV_TEST_MAIN(TestPaperLimits)
#include "tst_PaperLimits.moc"

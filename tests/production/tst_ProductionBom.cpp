// Production by bill of materials: a bill and a batch size scale the lines,
// the issue's rows, a receipt of a three-level product with one automatic
// issue line per component of every level, balances by hand, a bill that
// contains itself, a bill without an output quantity, and the guards of an
// automatic issue.
#include "core/LibDateNum.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "masters/MastersFixture.h"
#include "platform/ui/ListView.h"
#include "production/PdnFixture.h"
#include "support/TestMain.h"
#include "support/Waits.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace pdn;
using namespace pdntest;

namespace {

// A pump W made of A and B (10 pumps from 20 A and 5 B); A made of C and D;
// C made of E: three levels below W.
struct BomFixture : PdnFixture {
    static constexpr qint64 W = 9100, A = 9101, B = 9102, Cp = 9103, D = 9104, E = 9105;
    static constexpr qint64 kBill = 9100;

    BomFixture()
    {
        for (auto [id, code, name] : {std::tuple{W, "BW", "Pump W"}, std::tuple{A, "BA", "Assembly A"},
                                      std::tuple{B, "BB", "Bolt B"}, std::tuple{Cp, "BC", "Part C"},
                                      std::tuple{D, "BD", "Disc D"}, std::tuple{E, "BE", "Steel E"}})
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values (?,?,?,?,1)"),
                          {id, G.intNewId, QString::fromLatin1(code), QString::fromLatin1(name)});
        addBill(kBill, W, 10, G.dtFrDt, {{A, 2, 50}, {B, 0.5, 0}});
        addBill(9101, A, 1, G.dtFrDt, {{Cp, 4, 5}, {D, 1.25, 2}});
        addBill(9102, Cp, 1, G.dtFrDt, {{E, 0.1, 9}});
        for (qint64 p : {A, B, Cp, D, E})
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,100,1)"),
                           {G.intNewId, G.intOldId, p});
    }
};

void typeBox(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

class TestProductionBom : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterProductionWindows(); }

    // Bill and batch size 3: the lines are three batches; produced less
    // rejected gives the quantity; the quantity box rescales the lines; the
    // issue's rows carry the header.
    void issueScaledByBatch()
    {
        BomFixture f;
        MsgRecorder rec;
        auto w = openWindow(181);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->objectName(), QStringLiteral("frmIsuPdnBOM"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Issue To Production with BOM "));
        startNew(w.get(), rec, QStringLiteral("IB"), f.day(12));
        QVERIFY(!w->TxtQty->isEnabled());
        QVERIFY(w->LoadBill(f.kBill));
        QCOMPARE(w->TxtBomNo->text(), QStringLiteral("TB9100"));
        QCOMPARE(w->TxtProduct->text(), QStringLiteral("Pump W"));
        QCOMPARE(w->Fg->rows(), 4);
        QCOMPARE(w->Fg->textMatrix(2, bRate), QStringLiteral("1.00"));  // a rate of 0 becomes 1
        typeBox(w->txtBatchSize, QStringLiteral("3"));
        QCOMPARE(w->txtQtyPrd->text(), QStringLiteral("30.00"));
        QCOMPARE(w->Fg->textMatrix(1, bQty), QStringLiteral("6.00"));
        QCOMPARE(w->Fg->textMatrix(2, bQty), QStringLiteral("1.50"));
        QCOMPARE(w->Fg->textMatrix(3, bQty), QStringLiteral("0.00"));  // the entry row shows 0
        typeBox(w->txtQtyRej, QStringLiteral("2"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("28.00"));
        typeBox(w->txtBatchNo, QStringLiteral("B-77"));
        // With a bill loaded the lines' products take no typing.
        w->Fg->setFocus();
        w->Fg->setRowCol(1, bCode);
        QTest::keyClicks(w->Fg, QStringLiteral("X"));
        QVERIFY(!w->txtGrid->isVisible());
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));

        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 181"));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Act2Id, TOTVal, AmtRct, File1Id from SP where SPId = ?"), {sp},
                          QStringLiteral("/")),
                 QStringLiteral("9100.0/3.0/28.0/9100.0"));
        QCOMPARE(RowsText(G.cnYear,
                          QStringLiteral("select Qty, Qty1, Qty2, Qty4, SPDetExt from SPDet where SPId = ? order by SrNo"), {sp},
                          QStringLiteral("/"), QStringLiteral(";")),
                 QStringLiteral("6.0/30.0/2.0/2.0/B-77;1.5/30.0/2.0/0.5/B-77"));
        QCOMPARE(f.count(QStringLiteral("select sum(PartyId) from SF1 where DocId = 181")), 0);
        QCOMPARE(f.stock(f.A, f.day(12)), 94.0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from WTRate")), 0);

        // The same batch number again asks first.
        startNew(w.get(), rec, QStringLiteral("IB"), f.day(13));
        QVERIFY(w->LoadBill(f.kBill));
        typeBox(w->txtBatchSize, QStringLiteral("1"));
        typeBox(w->txtBatchNo, QStringLiteral("b-77 "));
        rec.answer(ui::vbNo);
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QVERIFY(rec.last().text.startsWith(QStringLiteral("To this Batch No 'b-77 ' material is already dispatched on date ")));
    }

    // A receipt of the three-level pump: one automatic issue line per
    // component of every level in one transaction, with the hand-computed
    // balances; the automatic issue cannot be edited or deleted by hand. The
    // setting is turned on after the window read it: the save goes by the
    // company's setting as it stands.
    void receiptExplodesEveryLevel()
    {
        BomFixture f;
        MsgRecorder rec;
        auto w = openWindow(182);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->strSysSet1, QStringLiteral("1"));
        PdnFixture::setAuto(true);
        QVERIFY(!w->Fg->isVisible());
        startNew(w.get(), rec, QStringLiteral("RB"), f.day(15));
        typeBox(w->txtBatchSize, QStringLiteral("3"));
        QVERIFY(w->LoadBill(f.kBill));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("30.00"));
        typeBox(w->txtQtyPrd, QStringLiteral("30"));
        typeBox(w->txtQtyRej, QStringLiteral("2"));
        typeBox(w->txtBatchNo, QStringLiteral("LOT-1"));
        typeBox(w->txtRate, QStringLiteral("400"));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));

        const qint64 rcpt = f.count(QStringLiteral("select max(SPId) from SP where DocId = 182"));
        const qint64 autoSp = f.count(QStringLiteral("select DstId from System where ScrId = ? and ScrDocId = 182 and "
                                                     "DstDocId = 181"),
                                      {rcpt});
        QVERIFY(autoSp > 0);
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select DocPref, DocNo, DocRmk from SP where SPId = ?"), {autoSp},
                          QStringLiteral("/")),
                 QStringLiteral("Auto/1.0/This is automatic generated entry by 'Receipt from production-BOM' No. RB1"));
        // Level by level: A 6, B 1.5; C 24 (6 x 4), D 7.5; E 2.4 (24 x 0.1).
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select PrdId, Qty, SrNo from SPDet where SPId = ? order by SPDetId"),
                          {autoSp}, QStringLiteral(":"), QStringLiteral(";")),
                 QStringLiteral("9101:6.0:1;9102:1.5:1;9103:24.0:1;9104:7.5:1;9105:2.4:1"));
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DRemark from SPDet where SPId = ? and PrdId = ?"), {autoSp, f.E})),
                 QStringLiteral("BOM: TB9102,Part C(1)"));
        // The receipt: 28 accepted into the store; its consumption on the floor
        // by the pump's bill: A 28 x 2 / 10, B 28 x 0.5 / 10.
        QCOMPARE(f.stock(f.W, f.day(15)), 28.0);
        QCOMPARE(f.floorQty(f.A, 182), 5.6);
        QCOMPARE(f.floorQty(f.B, 182), 1.4);
        // Every input leaves the store by its automatic line and lies on the floor.
        for (auto [prd, qty] : {std::pair{f.A, 6.0}, std::pair{f.B, 1.5}, std::pair{f.Cp, 24.0}, std::pair{f.D, 7.5},
                                std::pair{f.E, 2.4}}) {
            QCOMPARE(f.stock(prd, f.day(15)), 100.0 - qty);
            QCOMPARE(f.floorQty(prd, 181), qty);
        }

        // The automatic issue in an issue window: no edit, no delete.
        auto issue = openWindow(181);
        QVERIFY(issue->ShowDocById(autoSp));
        rec.clear();
        issue->CmdEdit->setEnabled(true);
        issue->CmdEdit->click();
        issue->CmdDelete->setEnabled(true);
        issue->CmdDelete->click();
        QCOMPARE(rec.count(), 2);
        QCOMPARE(rec.last().text, QStringLiteral("This is automatic generated entry, hence can not be edited or deleted manually."));
        QCOMPARE(rec.last().title, QStringLiteral("Help message"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP where SPId = ?"), {autoSp}), 1);
        QCOMPARE(issue->Fg->textMatrix(1, bRemark), QStringLiteral("BOM: TB9100,Pump W(10)"));

        // The receipt shown again keeps its header.
        QVERIFY(w->ShowDocById(rcpt));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("28.00"));
        QCOMPARE(w->txtBatchSize->text(), QStringLiteral("3"));
        QCOMPARE(w->TxtProduct->text(), QStringLiteral("Pump W"));
    }

    // The Net is the sum of the lines shown, whichever way they came: a
    // bill loaded (A 2 x 50 + B 0.5 x 1), scaled by the batch size, two saved
    // issues shown in turn (3 batches: 6 x 50 + 1.5 x 1; 2 batches: 4 x 50 +
    // 1 x 1), and one of them edited (5 batches, then A's rate 60).
    void netIsTheSumOfTheLinesShown()
    {
        BomFixture f;
        MsgRecorder rec;
        auto w = openWindow(181);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        auto net = [&w] {
            double sum = 0;
            for (int r = 1; r < w->Fg->rows(); ++r)
                sum += Val(w->Fg->textMatrix(r, bAmt));
            // The label, and the lines' sum, in the label's form.
            return QStringList{w->LblNet->text(), FormatDec(sum, 0)};
        };
        auto both = [](const char* figure) { return QStringList{QString::fromLatin1(figure), QString::fromLatin1(figure)}; };
        QList<qint64> saved;
        for (const char* batches : {"3", "2"}) {
            startNew(w.get(), rec, QStringLiteral("IB"), f.day(12));
            QVERIFY(w->LoadBill(f.kBill));
            QCOMPARE(net(), both("100.50"));
            typeBox(w->txtBatchSize, QString::fromLatin1(batches));
            typeBox(w->txtBatchNo, QStringLiteral("N-") + QString::fromLatin1(batches));
            w->CmdSave->click();
            QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
            saved << f.count(QStringLiteral("select max(SPId) from SP where DocId = 181"));
        }
        const QStringList threeBatches = both("301.50"), twoBatches = both("201.00");
        QVERIFY(w->ShowDocById(saved.at(0)));
        QCOMPARE(net(), threeBatches);
        QVERIFY(w->ShowDocById(saved.at(1)));
        QCOMPARE(net(), twoBatches);
        QVERIFY(w->ShowDocById(saved.at(0)));
        QCOMPARE(net(), threeBatches);
        QCOMPARE(w->dblNetAmt, 301.5);

        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdEdit->setEnabled(true);
        w->CmdEdit->click();
        QVERIFY(w->blnEditMode);
        typeBox(w->txtBatchSize, QStringLiteral("5"));
        QCOMPARE(net(), both("502.50"));
        QVERIFY2(typeCell(w.get(), 1, bRate, QStringLiteral("60")), qPrintable(rec.dump()));
        QCOMPARE(net(), both("602.50"));
    }

    // A bill that contains its own product two levels down: refused with a
    // message naming the product, nothing written.
    void cycleRefused()
    {
        BomFixture f;
        PdnFixture::setAuto(true);
        f.addBill(9103, f.E, 1, f.day(0), {{f.W, 1, 1}});  // W -> A -> C -> E -> W
        MsgRecorder rec;
        auto w = openWindow(182);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("RB"), f.day(15));
        QVERIFY(w->LoadBill(f.kBill));
        typeBox(w->txtBatchSize, QStringLiteral("1"));
        typeBox(w->txtBatchNo, QStringLiteral("LOT-2"));
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QVERIFY2(rec.last().text.contains(QStringLiteral("'Pump W'")), qPrintable(rec.dump()));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from SPDet")), 0);

        const Explosion ex = ExplodeBom(9101, 1);  // a branch below A: A -> C -> E -> W -> A
        QVERIFY(ex.lines.isEmpty());
        QCOMPARE(ex.cycleProduct, QStringLiteral("Assembly A"));
    }

    // The button beside the bill box opens the bill look-up; the bill
    // clicked there and confirmed loads into the window.
    void billPickedFromTheLookup()
    {
        BomFixture f;
        MsgRecorder rec;
        auto w = openWindow(181);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IB"), f.day(12));
        WhenModal(QStringLiteral("frmSearchBOM"), [](QDialog* dlg) {
            auto* list = dlg->findChild<ui::ListView*>(QStringLiteral("lvwDoc"));
            for (int r = 0; r < list->rows(); ++r)
                if (list->text(r, 2) == QString::number(BomFixture::kBill))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->topLevelItem(r)).center());
            dlg->findChild<QPushButton*>(QStringLiteral("cmdDoc0"))->click();
        });
        QTest::mouseClick(w->CmdBOM, Qt::LeftButton);
        QCOMPARE(w->TxtBomNo->text(), QStringLiteral("TB9100"));
        QCOMPARE(w->TxtProduct->text(), QStringLiteral("Pump W"));
        QVERIFY(w->isVisible());
    }

    // A bill with an output quantity of 0 is refused when it is picked.
    void zeroOutputBillRefused()
    {
        BomFixture f;
        f.addBill(9200, f.D, 0, f.day(0), {{f.E, 1, 1}});
        MsgRecorder rec;
        auto w = openWindow(181);
        startNew(w.get(), rec, QStringLiteral("IB"), f.day(3));
        QVERIFY(!w->LoadBill(9200));
        QVERIFY(rec.last().text.contains(QStringLiteral("TB9200")));
        QVERIFY(w->TxtBomNo->text().isEmpty());
    }

    // The demo's three-level structure explodes to its raw material.
    void demoStructure()
    {
        TestInstallation inst(0);
        const qint64 bill = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select BOM1Id from BOM1 where DocPref = 'BOMS'"))));
        QVERIFY(bill > 0);
        const Explosion ex = ExplodeBom(bill, 2);
        QVERIFY(ex.cycleProduct.isEmpty());
        int deepest = 0;
        for (const ExplodedLine& l : ex.lines)
            deepest = std::max(deepest, l.level);
        QCOMPARE(deepest, 3);
    }

    // The menu items open a new window per click; each keeps its kind.
    void windowPerClick()
    {
        BomFixture f;
        MsgRecorder rec;
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        auto* a = qobject_cast<frmIsuRecPdn*>(main.OpenMenuItem(QStringLiteral("mnuIsuProdBOM1")));
        auto* b = qobject_cast<frmIsuRecPdn*>(main.OpenMenuItem(QStringLiteral("mnuRFPBOM1")));
        QVERIFY(a && b && a != b);
        QCOMPARE(a->kind(), 181);
        QCOMPARE(b->kind(), 182);
        QCOMPARE(a->objectName(), QStringLiteral("frmIsuPdnBOM"));
        // Gone without the quit question each window would ask.
        for (QMdiSubWindow* s : main.mdiArea()->subWindowList())
            delete s;
    }
};

QV_TEST_MAIN(TestProductionBom)
#include "tst_ProductionBom.moc"

// Bill-wise adjustment: first-in-first-out allocation over an account's open
// bills, the rest on account, refused over-adjustments, the edit of saved
// adjustments, the negative save and the undo, each one transaction; and the
// window driven through its handlers.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "utilities/BillWise.h"
#include "utilities/FrmBilAdjDoc.h"
#include "platform/ui/FlexGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace billwise;

namespace {

constexpr qint64 kAct = 31;

QDate D(int m, int d) { return QDate(2024, m, d); }

// An open bill of the account (a credit, effect '2', unless told).
qint64 addBill(int docId, const QString& pref, qint64 no, const QDate& date, double amount, const QString& effect = "2",
               qint64 act = kAct)
{
    const qint64 id = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select coalesce(max(AgA1Id), 0) + 1 from AgA1"))));
    G.cnYear->exec(QStringLiteral("insert into AgA1 (AgA1Id, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, DueDate, "
                                  "File1Id, GrpId, ActId, ActEffect, DocAmt, DocRmk, AgA1Ext) "
                                  "values (?,?,?,0,?,?,?,?,?,0,0,?,?,?,'','')"),
                   {id, G.intNewId, G.intOldId, docId, pref, no, date, date, act, effect, amount});
    return id;
}

// A debit document (effect '1') settling credit bills of the account.
BillDoc payment(const QString& pref, qint64 no, double amount)
{
    BillDoc d;
    d.mst = G.cnMst;
    d.year = G.cnYear;
    d.newId = G.intNewId;
    d.oldId = G.intOldId;
    d.actId = kAct;
    d.ownEffect = QStringLiteral("1");
    d.billEffect = QStringLiteral("2");
    d.docId = 93;
    d.docPref = pref;
    d.docNo = no;
    d.docDate = D(6, 1);
    d.dueDate = D(6, 30);
    d.amount = ToPaise(amount);
    return d;
}

QString adjText(const BillState& s)
{
    QStringList out;
    for (const BillRow& r : s.rows)
        out << PaiseText(r.open) + QLatin1Char('/') + PaiseText(r.adjusted);
    return out.join(QLatin1Char(' '));
}

QString rows(const QString& sql, const QVariantList& p = {}) { return RowsText(G.cnYear, sql, p); }

double own(const QString& pref, qint64 no, const QString& effect = "1")
{
    return Val(GetFldVal(G.cnYear,
                         QStringLiteral("select DocAmt from AgA1 where DocPref = ? and DocNo = ? and ActEffect = ?"),
                         {pref, no, effect}));
}

}  // namespace

class tst_BillWise : public QObject {
    Q_OBJECT

private slots:
    void paise()
    {
        const struct {
            const char* text;
            qint64 paise;
        } cases[] = {{"12", 1200}, {"12.5", 1250}, {"12.50", 1250}, {".07", 7}, {"0", 0}, {" 3.1 ", 310}};
        for (const auto& c : cases)
            QCOMPARE(ParsePaise(QString::fromLatin1(c.text)).value_or(-1), c.paise);
        for (const char* bad : {"", "1.234", "-1", "1/2", "abc", "."})
            QVERIFY2(!ParsePaise(QString::fromLatin1(bad)), bad);
        QCOMPARE(ToPaise(0.1 + 0.2), 30);
        QCOMPARE(PaiseText(-5), QStringLiteral("-0.05"));
        QCOMPARE(PaiseText(123456), QStringLiteral("1234.56"));
    }

    void firstInFirstOut()
    {
        TestInstallation inst;
        addBill(92, "P/", 3, D(4, 20), 300);
        addBill(92, "P/", 1, D(4, 5), 100);
        const qint64 b2 = addBill(92, "P/", 2, D(4, 10), 200);
        addBill(92, "P/", 9, D(4, 1), 999, "1");          // a debit bill: not the effect settled
        addBill(92, "P/", 8, D(4, 1), 999, "2", 32);      // another account
        // A bill already settled in full by an earlier document is not listed.
        const qint64 done = addBill(92, "P/", 7, D(4, 2), 50);
        G.cnYear->exec(QStringLiteral("insert into AgA2 (AgA2Id, AgA1Id, NewId, OldId, LocId, DocId, DocPref, DocNo, ActId, "
                                      "ActEffect, DocAmt, AdjAmt) values (1, ?, ?, ?, 0, 93, 'E/', 1, ?, '1', 50, 50)"),
                       {done, G.intNewId, G.intOldId, kAct});

        BillState s = LoadPendingBills(payment("R/", 1, 250));
        QCOMPARE(adjText(s), QStringLiteral("100.00/100.00 200.00/150.00 300.00/0.00"));
        QCOMPARE(s.available(), 0);
        QVERIFY(!s.account.isEmpty());
        QVERIFY(!Save(payment("R/", 1, 250), s));
        QCOMPARE(rows(QStringLiteral("select AgA1Id, AdjAmt, DocAmt, ActEffect from AgA2 where DocPref = 'R/' order by AgA2Id")),
                 QStringLiteral("2:100.0:250.0:1 %1:150.0:250.0:1").arg(b2));
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA1 where DocPref = 'R/'")), QStringLiteral("0"));

        // The next payment sees what is left: 50 of the second bill and the third.
        s = LoadPendingBills(payment("R/", 2, 700));
        QCOMPARE(adjText(s), QStringLiteral("50.00/50.00 300.00/300.00"));
        QCOMPARE(s.available(), ToPaise(350));
        QVERIFY(!Save(payment("R/", 2, 700), s));
        QCOMPARE(own("R/", 2), 350.0);
        QCOMPARE(rows(QStringLiteral("select AgA1Ext from AgA1 where DocPref = 'R/'")), QStringLiteral("        "));
        // Saving the new document again overwrites its own bill instead of adding one.
        s.rows.clear();
        s.total = ToPaise(710);
        QVERIFY(!Save(payment("R/", 2, 710), s));
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA1 where DocPref = 'R/'")), QStringLiteral("1"));
        QCOMPARE(own("R/", 2), 710.0);
    }

    void onAccountAndRefusals()
    {
        TestInstallation inst;
        addBill(92, "P/", 1, D(4, 5), 100);
        addBill(92, "P/", 2, D(4, 10), 200);
        BillState s = LoadPendingBills(payment("R/", 1, 250));

        // Typed amounts: above the bill, above the total, above what is left.
        QCOMPARE(SetAdjusted(s, 0, ToPaise(150)).value_or(""), QStringLiteral("Adjusted amount can not be more than Doc Amount."));
        s.total = ToPaise(90);
        QCOMPARE(SetAdjusted(s, 0, ToPaise(95)).value_or(""), QStringLiteral("Adjusted amount can not be more than Total Amount."));
        s.total = ToPaise(250);
        QCOMPARE(SetAdjusted(s, 1, ToPaise(200)).value_or(""),
                 QStringLiteral("Total Adjusted amount can not be more than Total Amount."));
        QVERIFY(!SetAdjusted(s, 1, ToPaise(120.5)));
        QCOMPARE(s.available(), ToPaise(29.5));
        // A state adjusted past a bill is refused at saving and writes nothing.
        s.rows[1].adjusted = ToPaise(250);
        s.rows[0].adjusted = 0;
        const auto refused = Save(payment("R/", 1, 250), s);
        QVERIFY(refused);
        QCOMPARE(refused->text, QStringLiteral("Amount is greater than Doc Amount."));
        QCOMPARE(refused->row, 1);
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA2")), QStringLiteral("0"));

        // The whole amount on account: no adjustment, one open bill of 250.
        SetOnAccount(s, true);
        QCOMPARE(s.available(), ToPaise(250));
        QVERIFY(!Save(payment("R/", 1, 250), s));
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA2")), QStringLiteral("0"));
        QCOMPARE(own("R/", 1), 250.0);
    }

    void editSavedAdjustments()
    {
        TestInstallation inst;
        addBill(92, "P/", 1, D(4, 5), 100);
        addBill(92, "P/", 2, D(4, 10), 200);
        const BillDoc doc = payment("R/", 1, 250);
        QVERIFY(!Save(doc, LoadPendingBills(doc)));

        // Releasing the second bill's 150: its row goes, the own bill takes it.
        BillState s = LoadAdjustments(doc);
        QCOMPARE(s.previous, ToPaise(250));
        QCOMPARE(adjText(s), QStringLiteral("100.00/100.00 200.00/150.00"));
        QVERIFY(!SetAdjusted(s, 1, 0));
        QVERIFY(!Save(doc, s));
        QCOMPARE(rows(QStringLiteral("select AdjAmt from AgA2 where DocPref = 'R/'")), QStringLiteral("100.0"));
        QCOMPARE(own("R/", 1), 150.0);

        // Another document settles 40 of this payment's own bill.
        const qint64 ownId = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select AgA1Id from AgA1 where DocPref = 'R/'"))));
        G.cnYear->exec(QStringLiteral("insert into AgA2 (AgA2Id, AgA1Id, NewId, OldId, LocId, DocId, DocPref, DocNo, ActId, "
                                      "ActEffect, DocAmt, AdjAmt) values (99, ?, ?, ?, 0, 92, 'X/', 1, ?, '2', 40, 40)"),
                       {ownId, G.intNewId, G.intOldId, kAct});
        // Adjusting all that is left against the bills: the own bill keeps what others settled.
        s = LoadAdjustments(doc);
        QCOMPARE(s.adjustedBy, ToPaise(40));
        QCOMPARE(s.available(), ToPaise(110));
        QVERIFY(!SetAdjusted(s, 1, ToPaise(110)));
        QCOMPARE(s.available(), 0);
        QVERIFY(!Save(doc, s));
        QCOMPARE(own("R/", 1), 40.0);

        // Without the other document's share the own bill goes at once.
        G.cnYear->exec(QStringLiteral("delete from AgA2 where AgA2Id = 99"));
        s = LoadAdjustments(doc);
        QVERIFY(!SetAdjusted(s, 1, ToPaise(150)));
        QVERIFY(!Save(doc, s));
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA1 where DocPref = 'R/'")), QStringLiteral("0"));
    }

    void undoAndNegative()
    {
        TestInstallation inst;
        // A sale's bill of 500 (the document under test) settled by X (200) and Y (250).
        BillDoc sale = payment("S/", 1, 500);
        sale.ownEffect = QStringLiteral("2");
        sale.billEffect = QStringLiteral("1");
        QVERIFY(!Save(sale, [&] {
            BillState s = LoadPendingBills(sale);
            SetOnAccount(s, true);
            return s;
        }()));
        const qint64 bill = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select AgA1Id from AgA1 where DocPref = 'S/'"))));
        QVERIFY(bill > 0);
        QVERIFY(!Save(payment("X/", 1, 200), LoadPendingBills(payment("X/", 1, 200))));
        QVERIFY(!Save(payment("Y/", 1, 250), LoadPendingBills(payment("Y/", 1, 250))));
        // The sale itself settled a debit bill of the account (its own adjustment).
        const qint64 q = addBill(94, "Q/", 1, D(4, 1), 30, "1");
        G.cnYear->exec(QStringLiteral("insert into AgA2 (AgA2Id, AgA1Id, NewId, OldId, LocId, DocId, DocPref, DocNo, ActId, "
                                      "ActEffect, DocAmt, AdjAmt) values (50, ?, ?, ?, 0, 93, 'S/', 1, ?, '2', 500, 30)"),
                       {q, G.intNewId, G.intOldId, kAct});

        // Negative save to 300: X keeps 200, Y keeps 100 and gets 150 back.
        sale.amount = ToPaise(300);
        SaveNegative(sale);
        QCOMPARE(rows(QStringLiteral("select DocPref, AdjAmt from AgA2 order by AgA2Id")), QStringLiteral("X/:200.0 Y/:100.0"));
        QCOMPARE(own("Y/", 1), 150.0);
        QCOMPARE(own("S/", 1, "2"), 300.0);
        QCOMPARE(rows(QStringLiteral("select AgA1Ext from AgA1 where DocPref = 'Y/'")), QStringLiteral("        "));

        // Negative save to 200: X's adjustment equals what is left and stays whole;
        // Y's goes whole to its own bill; a zero bill is made for X.
        sale.amount = ToPaise(200);
        SaveNegative(sale);
        QCOMPARE(rows(QStringLiteral("select DocPref, AdjAmt from AgA2 order by AgA2Id")), QStringLiteral("X/:200.0"));
        QCOMPARE(own("Y/", 1), 250.0);
        QCOMPARE(rows(QStringLiteral("select DocAmt from AgA1 where DocPref = 'X/'")), QStringLiteral("0.0"));

        // Undo: X gets its 200 back on account, the sale's rows go.
        UndoAdjustments(sale);
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA2")), QStringLiteral("0"));
        QCOMPARE(own("X/", 1), 200.0);
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA1 where DocPref = 'S/'")), QStringLiteral("0"));
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA1 where DocPref = 'Q/'")), QStringLiteral("1"));
    }

    void failureRollsBack()
    {
        TestInstallation inst;
        addBill(92, "P/", 1, D(4, 5), 100);
        const BillDoc doc = payment("R/", 1, 180);
        const QString before = rows(QStringLiteral("select * from AgA1 order by AgA1Id"));
        {
            // The own bill's insert fails after the adjustment rows were written.
            FaultTrigger fault(G.cnYear, QStringLiteral("AgA1_refuse"), QStringLiteral("AgA1"), QStringLiteral("insert"),
                               QStringLiteral("refused"));
            bool failed = false;
            try {
                Save(doc, LoadPendingBills(doc));
            } catch (const db::DbError&) {
                failed = true;
            }
            QVERIFY(failed);
        }
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA2")), QStringLiteral("0"));
        QCOMPARE(rows(QStringLiteral("select * from AgA1 order by AgA1Id")), before);

        // Undo fails half way: nothing of it stays.
        QVERIFY(!Save(doc, LoadPendingBills(doc)));
        const QString all = rows(QStringLiteral("select * from AgA1 order by AgA1Id")) + rows(QStringLiteral("select * from AgA2"));
        {
            FaultTrigger fault(G.cnYear, QStringLiteral("AgA1_nodelete"), QStringLiteral("AgA1"), QStringLiteral("delete"),
                               QStringLiteral("refused"));
            QVERIFY_THROWS_EXCEPTION(db::DbError, UndoAdjustments(doc));
        }
        QCOMPARE(rows(QStringLiteral("select * from AgA1 order by AgA1Id")) + rows(QStringLiteral("select * from AgA2")), all);
    }

    void window()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        addBill(92, "P/", 1, D(4, 5), 100);
        addBill(92, "P/", 2, D(4, 10), 200);
        addBill(92, "P/", 3, D(4, 20), 300);
        auto* w = new FrmBilAdjDoc;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w->PopGrid(G.cnMst, G.cnYear, G.intNewId, G.intOldId, kAct, "1", 0, 93, "R/", 1, D(6, 1), D(6, 30), "2", 0,
                           250, "1"));
        QCOMPARE(w->Fg->textMatrix(1, 6), QStringLiteral("100.00"));
        QCOMPARE(w->Fg->textMatrix(2, 6), QStringLiteral("150.00"));
        QCOMPARE(w->Fg->textMatrix(3, 6), QStringLiteral("0.00"));
        QCOMPARE(w->Fg->textMatrix(2, 2), QStringLiteral("P/2"));
        QCOMPARE(w->Fg->textMatrix(2, 1), QStringLiteral("10-04-2024"));
        QCOMPARE(w->lblUnAdjust->text(), QStringLiteral("0.00"));
        QCOMPARE(w->lblTotal->text(), QStringLiteral("250.00"));

        // Typing a digit on the adjusted column opens the editor with it; Enter commits,
        // here refused: the other rows already take the whole amount.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w, kEventWaitMs));
        w->Fg->setFocus();
        w->Fg->setRowCol(3, 6);
        QTest::keyClick(w->Fg, Qt::Key_5);
        QVERIFY(w->txtGrid->isVisible());
        QCOMPARE(w->txtGrid->text(), QStringLiteral("5"));
        QTest::keyClick(w->txtGrid, Qt::Key_Return);
        QCOMPARE(boxes.last().text, QStringLiteral("Total Adjusted amount can not be more than Total Amount."));
        QCOMPARE(w->Fg->textMatrix(3, 6), QStringLiteral("0.00"));
        w->txtGrid->hide();

        // An amount above the bill is refused with the message; the row keeps its value.
        w->Fg->setRowCol(1, 6);
        QVERIFY(!w->commitEditor(QStringLiteral("150")));
        QCOMPARE(boxes.last().text, QStringLiteral("Adjusted amount can not be more than Doc Amount."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
        QVERIFY(w->commitEditor(QStringLiteral("60")));
        QCOMPARE(w->lblUnAdjust->text(), QStringLiteral("40.00"));
        w->ChZero->setChecked(true);
        w->ChZeroClick();
        QVERIFY(!w->CmdAdjust->isEnabled());
        QCOMPARE(w->lblUnAdjust->text(), QStringLiteral("250.00"));
        w->ChZero->setChecked(false);
        w->ChZeroClick();
        w->CmdAdjustClick();
        QCOMPARE(w->lblAdjust->text(), QStringLiteral("250.00"));
        QVERIFY(w->CmdSaveCloseClick());
        QCOMPARE(rows(QStringLiteral("select AdjAmt from AgA2 order by AgA2Id")), QStringLiteral("100.0 150.0"));

        // Mode 3 takes it all back.
        QVERIFY(w->PopGrid(G.cnMst, G.cnYear, G.intNewId, G.intOldId, kAct, "1", 0, 93, "R/", 1, D(6, 1), D(6, 30), "2", 0,
                           250, "3"));
        QCOMPARE(rows(QStringLiteral("select count(*) from AgA2")), QStringLiteral("0"));
        if (const QByteArray shots = qgetenv("QV_SHOTS"); !shots.isEmpty()) {
            w->PopGrid(G.cnMst, G.cnYear, G.intNewId, G.intOldId, kAct, "1", 0, 93, "R/", 1, D(6, 1), D(6, 30), "2", 0, 250,
                       "1");
            w->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/FrmBilAdjDoc.png"));
        }
        delete w;
    }
};

QV_TEST_MAIN(tst_BillWise)
#include "tst_BillWise.moc"

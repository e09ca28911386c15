// Excise opening balances, trade with a party, the last sale, targets,
// invoice amounts, landed rates of a line, account effects and balances.
#include "core/LibFun01.h"
#include "core/LibFun03.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

namespace {

// InsertDoc gets this id as its last argument from each doc call. A line that belongs to another
// product names its own PrdId, as the second line in invoiceAmountAndLandedRate does with kPrd +
// 1.
const qint64 kPrd = 90001;
// Maps a month to its calendar year within one April to March year: D(5, 1) is 1 May 2024, while
// D(3, 1) would be 1 March 2025. Dates built this way keep the order of the financial year.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

// Writes through the connection and the company and year ids in G, so the installation made in
// initTestCase must still be alive.
void doc(qint64 spId, int kind, const QDate& date, const QVariantMap& head, const QList<QVariantMap>& lines)
{
    InsertDoc(G.cnYear, spId, kind, date, G.intNewId, G.intOldId, head, lines, kPrd);
}

}  // namespace

class TestLibFun03 : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    // Qt Test runs this before each test function and each data row. The tests reuse document ids
    // 1 to 3 and check totals, so rows left over from another test would clash or be added in.
    void init()
    {
        G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet; delete from PLA; delete from Ex1; "
                                            "delete from OpBal; delete from File1; delete from File2; delete from Target; "
                                            "delete from SPOrd; delete from SPOrdDet;"));
    }

    void drCrText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("credit") << -1234.5 << "1234.50 Cr";
        QTest::newRow("nothing") << 0.0 << "0.00 Dr";
        // The side comes from the sign of the amount as given, not from the rounded figure: -0.004
        // prints as 0.00 and is still Cr, while an exact 0 is Dr.
        QTest::newRow("a credit that shows as zero") << -0.004 << "0.00 Cr";
        QTest::newRow("debit") << 7.0 << "7.00 Dr";
    }
    void drCrText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(FormatDrCr(amount), text);
    }

    void exciseOpeningBalances()
    {
        MsgRecorder boxes;
        G.cnYear->exec(QStringLiteral("insert into PLA (NewId, OldId, PLADate, DrAmtEX, CrAmtEX, DrAmtET, DrAmtHE) values "
                                      "(?,?,?,100,30,5,1), (?,?,?,1000,0,50,10)"),
                       {G.intNewId, G.intOldId, D(5, 1), G.intNewId, G.intOldId, D(5, 10)});
        // Selector 1 nets debit against credit of the EX columns: 100 - 30 = 70. The 1000 dated 10
        // May falls on the asked day and stays out.
        QCOMPARE(GetPLAOpBal(1, D(5, 10)), 70.0);   // rows of the day itself do not count
        // With the cut-off one day later both rows count: ET gives 5 + 50 = 55 and HE gives 1 + 10
        // = 11. An unknown selector such as 4 yields 0 without a notice.
        QCOMPARE(GetPLAOpBal(2, D(5, 11)), 55.0);
        QCOMPARE(GetPLAOpBal(3, D(5, 11)), 11.0);
        QCOMPARE(GetPLAOpBal(4, D(5, 11)), 0.0);
        // Kind 225 adds and kind 226 subtracts, while kind 170 must not count at all; its 999
        // would show up at once. Hence 100 - 40 = 60 and 10 - 4 = 6 below.
        G.cnYear->exec(QStringLiteral("insert into Ex1 (NewId, OldId, ExDocId, ExDocDate, ExAmt, ETAmt, HEAmt) values "
                                      "(?,?,225,?,100,10,1), (?,?,226,?,40,4,0), (?,?,170,?,999,0,0)"),
                       {G.intNewId, G.intOldId, D(5, 1), G.intNewId, G.intOldId, D(5, 2), G.intNewId, G.intOldId, D(5, 2)});
        QCOMPARE(GetExRegOpBal(1, D(6, 1)), 60.0);
        QCOMPARE(GetExRegOpBal(2, D(6, 1)), 6.0);
        QCOMPARE(GetExRegOpBal(3, D(5, 2)), 1.0);
        QCOMPARE(GetExRegOpBal(0, D(6, 1)), 0.0);
        QVERIFY(boxes.isEmpty());
    }

    void tradeWithAParty()
    {
        MsgRecorder rec;   // a failed look-up reports in a box: none is expected
        doc(1, 93, D(5, 1), {{"Act1Id", 31}, {"CNTId", 7}, {"DocPref", " S "}, {"DocNo", 12}}, {{{"Qty", 2}, {"Rate", 50}}});
        doc(2, 93, D(6, 1), {{"Act1Id", 31}, {"CNTId", 7}, {"DocPref", "S"}, {"DocNo", 15}}, {{{"Qty", 3}, {"Rate", 60}}});
        doc(3, 1, D(6, 1), {{"Act1Id", 31}}, {{{"Qty", 5}, {"Rate", 10}}});
        // Both end dates belong to the range, as the two sales lie exactly on them: 2 x 50 + 3 x
        // 60 = 280. The document of kind 1 on 1 June is left out for selector 1.
        QCOMPARE(GetPrdPartyValue(31, kPrd, G.intNewId, G.intOldId, D(5, 1), D(6, 1), G.cnYear, 1), 280.0);
        QCOMPARE(GetPrdPartyQty(31, kPrd, G.intNewId, G.intOldId, D(5, 2), D(6, 30), G.cnYear, 1), 3.0);
        QCOMPARE(GetPrdPartyQty(31, kPrd, G.intNewId, G.intOldId, D(4, 1), D(6, 30), G.cnYear, 2), 5.0);
        QCOMPARE(GetPrdPartyQty(31, kPrd, G.intNewId, G.intOldId, D(4, 1), D(6, 30), G.cnYear, 9), 0.0);

        // The sale text quotes the product's name, so the master needs a row. PrdMst is not among
        // the tables init empties, which is why this test deletes the row itself.
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName) values (?, ?, 'Brass Valve')"), {kPrd, G.intNewId});
        // The second argument is matched with CNTId, not Act1Id. The cut-off of 31 May passes over
        // the June sale, and the prefix " S " is trimmed before it is joined to 12.
        QCOMPARE(GetLastSaleText(kPrd, 7, G.cnYear, D(5, 31)),
                 QStringLiteral("Last sales of Brass Valve Qty: 2, Rate: 50, Doc.No.S12, Date: 01-May-2024"));
        QCOMPARE(GetLastSaleText(kPrd, 8, G.cnYear, D(6, 30)), QStringLiteral("Not found last sales of this product to this party."));
        G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdId = ?"), {kPrd});

        G.cnYear->exec(QStringLiteral("insert into Target (FrDt, ToDt, TrgtVal, ActId, ActGrpId, PrdId, PrdGrpId) values "
                                      "(?,?,100,31,4,?,9), (?,?,50,31,4,?,9), (?,?,7,31,4,?,9)"),
                       {D(4, 1), D(6, 30), kPrd, D(7, 1), D(9, 30), kPrd, D(4, 1), D(12, 31), kPrd});
        // A target counts when its whole period lies inside the asked one: 100 + 50 = 150, while
        // the 7 running to 31 December is left out. Asking up to that day, as the last call does,
        // brings it in for 157.
        QCOMPARE(GetTargetVal(D(4, 1), D(9, 30), 31, 1, G.cnYear, 1, kPrd), 150.0);
        QCOMPARE(GetTargetVal(D(4, 1), D(9, 30), 4, 2, G.cnYear, 2, 9), 150.0);
        QCOMPARE(GetTargetVal(D(4, 1), D(9, 30), 4, 2, G.cnYear, 2, 8), 0.0);
        QCOMPARE(GetTargetVal(D(4, 1), D(12, 31), 31, 1, G.cnYear, 0, 0), 157.0);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void invoiceAmountAndLandedRate()
    {
        MsgRecorder boxes;
        const QVariantMap head{{"DiscVal", 10}, {"STaxVal", 20}, {"AddOthVal", 5}, {"LessOthVal", 3}, {"SurVal", 2},
                               {"TOTVal", 1}, {"PackChrgVal", 4}, {"TransIns", 6}, {"RoundUp", 0.5}};
        // For the landed rate the first line nets 100 - 5 - 1 + 4 = 98, or 49 a unit. The header's
        // 20 + 2 + 1 + 5 - 10 - 3 = 15 is spread over quantities 2 + 1 and third quantity 1,
        // adding 3.75, so 52.75 is expected.
        doc(1, 1, D(5, 1), head,
            {{{"Qty", 2}, {"Rate", 50}, {"Disc1Val", 5}, {"Add1Val", 1}, {"EDVal", 8}, {"ECessVal", 0.16}, {"HECessVal", 0.08},
              {"STax1Val", 2}, {"PackChrgVal", 3}, {"Qty3", 1}, {"Disc2Val", 1}, {"LessVal1", 0}, {"STVal", 4}, {"AddVal1", 0}},
             {{"PrdId", kPrd + 1}, {"Qty", 1}, {"Rate", 10}, {"Disc1Val", 0}, {"Add1Val", 0}, {"EDVal", 0}, {"ECessVal", 0},
              {"HECessVal", 0}, {"STax1Val", 0}, {"PackChrgVal", 0}, {"Qty3", 0}}});
        const double lines = (100 - 5 + 1 + 8 + 0.16 + 0.08 + 2 + 3) + 10;
        // The lines come to 109.24 + 10 = 119.24, and the header's charges and deductions bring
        // the invoice to 144.74.
        QCOMPARE(GetInvoiceAmt(1), lines - 10 + 20 + 5 - 3 + 2 + 1 + 4 + 6 + 0.5);
        // Net amount per unit plus the header's charges over quantity and third quantity.
        QCOMPARE(GetLineLandedRate(1, kPrd, G.cnYear, {}, {}, 1), (100 - 5 - 1 + 4) / 2.0 + (20 + 2 + 1 + 5 - 10 - 3) / 4.0);
        QCOMPARE(GetLineLandedRate(1, 12345, G.cnYear, {}, {}, 1), 0.0);
        QCOMPARE(GetLineLandedRate(2, kPrd, G.cnYear, {}, {}, 1), 0.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        // An empty amount: a notice, and 0.
        G.cnYear->exec(QStringLiteral("update SP set RoundUp = null where SPId = 1"));
        // One Null spoils the whole sum: the result is 0, not the total without the rounding.
        QCOMPARE(GetInvoiceAmt(1), 0.0);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Invoice Amount 94 Invalid use of Null"));
        QCOMPARE(boxes.last().title, QStringLiteral("Information Message"));
    }

    void accountEffectAndBalance()
    {
        QCOMPARE(GetDocActEffect(1), 2);
        QCOMPARE(GetDocActEffect(93), 1);
        QCOMPARE(GetDocActEffect(128), 0);
        const QString s = QStringLiteral("1");
        // The 999 carries status '2' and must stay out of each balance asked for status '1'.
        G.cnYear->exec(QStringLiteral("insert into OpBal (NewId, OldId, ActId, OpAmt, SttsId) values (?,?,31,100,'1'), (?,?,31,999,'2')"),
                       {G.intNewId, G.intOldId, G.intNewId, G.intOldId});
        // Effect '1' raises a balance and '2' lowers it. Voucher 2 names account 40 in its head
        // and reaches account 31 through its File2 line, so both tables have to be read.
        G.cnYear->exec(QStringLiteral("insert into File1 (File1Id, NewId, OldId, ActId, ActEffect, DocAmt, DocDate, SttsId) values "
                                      "(1,?,?,31,'1',50,?,'1'), (2,?,?,40,'1',70,?,'1'), (3,?,?,31,'2',20,?,'1')"),
                       {G.intNewId, G.intOldId, D(5, 1), G.intNewId, G.intOldId, D(5, 2), G.intNewId, G.intOldId, D(7, 1)});
        G.cnYear->exec(QStringLiteral("insert into File2 (File1Id, ActId, ActEffect, Amt) values (2, 31, '2', 30)"));
        // An opening balance stops before the given day: 100 + 50 = 150. The closing one below
        // includes that day and so takes off the 30 of voucher 2, giving 120.
        QCOMPARE(GetActBal(31, D(5, 2), QStringLiteral("op"), G.cnYear, {}, G.intNewId, G.intOldId, s), 150.0);
        QCOMPARE(GetActBal(31, D(5, 2), QStringLiteral("CL"), G.cnYear, {}, G.intNewId, G.intOldId, s), 120.0);
        // Any date limit is dropped for this mode: 100 + 50 - 30 - 20 = 100, although the date
        // given precedes all the vouchers.
        QCOMPARE(GetActBal(31, D(4, 1), QStringLiteral("XX"), G.cnYear, {}, G.intNewId, G.intOldId, s), 100.0);   // every voucher
    }
};

QV_TEST_MAIN(TestLibFun03)
#include "tst_LibFun03.moc"

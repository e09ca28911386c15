// Small helpers of the utility module, the weighed-goods template routines
// and the value of the stock.
#include "PostingFixture.h"
#include "core/LibFun01.h"
#include "core/QtyDecimals.h"
#include "engine/FurModTemp.h"
#include "engine/StockValue.h"
#include "engine/UtilHelpers.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

namespace {

// Compares the pure helpers for dates, text and quantities with fixed results, and feeds the
// lookups, weights, balances and stock values with rows that the tests insert themselves through
// the connections in G. One installation is built before the first test and dropped after the
// last, and nothing here clears tables in between, so rows of one test are still there in the next
// and new rows need ids of their own. Where messages matter, a MsgRecorder is created before the
// calls and then asked what was shown. Dates are given as month and day of a year from April 2024
// to March 2025, so D(3, 31) falls in 2025.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

}  // namespace

class TestUtilHelpers : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    // Qt calls this once before the first test, so the test functions share one set of databases
    // and run in the order of their declaration.
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }

    void daysInMonthName_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("days");
        QTest::newRow("July") << "July" << 2024 << 31;
        QTest::newRow("November") << "November" << 2024 << 30;
        QTest::newRow("February of 1900") << "February" << 1900 << 29;
        QTest::newRow("February of 2023") << "February" << 2023 << 28;
        // The month must match in full and in case; a name that is not recognised gives 0 days and
        // no error.
        QTest::newRow("lower case") << "february" << 2024 << 0;
        QTest::newRow("other text") << "Feb" << 2024 << 0;
    }
    void daysInMonthName()
    {
        QFETCH(QString, month);
        QFETCH(int, year);
        QFETCH(int, days);
        QCOMPARE(DaysInMonthName(month, year), days);
    }

    void textHelpers()
    {
        MsgRecorder boxes;
        // Day comes before month, so 05/04 is 5 April, and both slash and hyphen are accepted as
        // separators.
        QCOMPARE(TextToDate(QStringLiteral("05/04/2003")), QDate(2003, 4, 5));
        QCOMPARE(TextToDate(QStringLiteral("31-12-2024")), QDate(2024, 12, 31));
        // Empty text counts as no date and stays silent, while unreadable text also gives an
        // invalid date but shows a message. The box count must therefore be checked between the
        // two calls.
        QVERIFY(!TextToDate(QString()).isValid());
        QVERIFY(boxes.isEmpty());
        QVERIFY(!TextToDate(QStringLiteral("no date")).isValid());
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Util-01/02) ")));

        QCOMPARE(StripQuotes(QStringLiteral("  O'Neil's  ")), QStringLiteral("ONeils"));
        // Blanks left over once the quotes are gone must go too. Trimming only before the quotes
        // are removed would turn this text into a single blank instead of an empty result.
        QCOMPARE(StripQuotes(QStringLiteral(" ' '' ")), QString());
        // Just the first match is replaced, so the second hyphen stays.
        QCOMPARE(ReplaceChar(QStringLiteral("a-b-c"), QStringLiteral("-"), QStringLiteral("+")), QStringLiteral("a+b-c"));
        // A match takes out one character, however long the searched text is: "bc" is found at the
        // b, the b goes and the c stays.
        QCOMPARE(ReplaceChar(QStringLiteral("abcd"), QStringLiteral("bc"), QString()), QStringLiteral("acd"));
        QCOMPARE(ReplaceChar(QStringLiteral("abc"), QStringLiteral("z"), QString()), QStringLiteral("abc"));
        // The search respects case: B does not match b, and text without a match comes back
        // unchanged.
        QCOMPARE(ReplaceChar(QStringLiteral("abc"), QStringLiteral("B"), QStringLiteral("x")), QStringLiteral("abc"));
    }

    void purchaseCode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("code");
        // The code is made of initials followed by the rate in letters. With the key ABCDEFGHIJ,
        // digit 0 is A and 9 is J, so 35 becomes DF; width 2 keeps R and K and drops the other two
        // words.
        QTest::newRow("four words, two initials") << "Ram Kumar Steel Traders" << 35.0 << 2 << "RKDF";
        QTest::newRow("width 0: the rate alone") << "Ram Kumar" << 35.0 << 0 << "DF";
        // Two initials are filled up to width 4 as RK00, then 7 adds H. The double blank between
        // the words yields no initial of its own.
        QTest::newRow("filled with 0") << "Ram  Kumar" << 7.0 << 4 << "RK00H";
        // The rate is rounded to a whole number before it is spelled: 2.5 goes to 2, letter C, and
        // 3.5 goes to 4, letter E. Rounding halves up would give D in the first case.
        QTest::newRow("half to even, down") << "A" << 2.5 << 1 << "AC";
        QTest::newRow("half to even, up") << "A" << 3.5 << 1 << "AE";
        QTest::newRow("rate 0") << "A" << 0.0 << 1 << "AA";
        // The sign takes a letter like a digit: A is the initial, the second A stands for the
        // minus and B for the 1.
        QTest::newRow("minus counts as 0") << "A" << -1.0 << 1 << "AAB";
    }
    void purchaseCode()
    {
        QFETCH(QString, name);
        QFETCH(double, rate);
        QFETCH(int, width);
        QFETCH(QString, code);
        QCOMPARE(GetPurCode(name, rate, width, QStringLiteral("ABCDEFGHIJ")), code);
    }

    // A product's quantity decimals are its digit from 1 to 9, two otherwise;
    // figures are compared and written as the store keeps them.
    void quantityDecimals_data()
    {
        QTest::addColumn<QString>("ext1");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");   // 2.555 typed
        QTest::addColumn<QString>("shown");    // 2.5 shown
        QTest::newRow("three") << "013" << 3 << 2.555 << "2.500";
        // The digit is read from the third character, so here it is the second 1 and the 3 behind
        // it is ignored. One decimal then rounds 2.555 to 2.6.
        QTest::newRow("one") << "0113" << 1 << 2.6 << "2.5";
        QTest::newRow("nine") << "019" << 9 << 2.555 << "2.500000000";
        QTest::newRow("digit 0") << "010" << 2 << 2.56 << "2.50";
        QTest::newRow("empty") << "" << 2 << 2.56 << "2.50";
        QTest::newRow("too short") << "01" << 2 << 2.56 << "2.50";
        QTest::newRow("not a digit") << "01x" << 2 << 2.56 << "2.50";
        QTest::newRow("blank") << "01 " << 2 << 2.56 << "2.50";
    }
    void quantityDecimals()
    {
        QFETCH(QString, ext1);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        QFETCH(QString, shown);
        QCOMPARE(PrdQtyDec(ext1), decimals);
        QCOMPARE(RoundPrdQty(2.555, PrdQtyDec(ext1)), rounded);
        // A quantity that already fits must come through unchanged for any of the decimals in the
        // table.
        QCOMPARE(RoundPrdQty(2.5, PrdQtyDec(ext1)), 2.5);
        QCOMPARE(QtyText(2.5, PrdQtyDec(ext1)), shown);
    }

    void quantityFigures()
    {
        const double noisy = 100 - 97.445;   // 2.5549999999999926
        // Zero or negative decimals do not mean whole numbers: rounding 2.5 to a whole would give
        // 2 or 3, yet 2.5 is returned.
        QCOMPARE(RoundPrdQty(2.5, 0), 2.5);
        QCOMPARE(RoundPrdQty(2.5, -1), 2.5);
        QVERIFY(QtyAbove(2.559, 2.555));
        // A difference in the ninth decimal still counts as more.
        QVERIFY(QtyAbove(1.000000001, 1));
        // A plain comparison of the doubles would call 2.555 the larger one. The difference is far
        // below the ninth decimal, so the two count as equal.
        QVERIFY(!QtyAbove(2.555, noisy));
        QVERIFY(!QtyAbove(2.555, 2.555));
        QVERIFY(QtyAbove(0, -0.004));
        // The decimals set the least number shown, not a limit: 2.555 keeps its third place
        // although 2 is passed, and the noise of the subtraction does not appear.
        QCOMPARE(QtyText(noisy, 2), QStringLiteral("2.555"));
        QCOMPARE(QtyText(2.555, 2), QStringLiteral("2.555"));
        // Zero decimals are written as two, in line with the default for products without a usable
        // digit.
        QCOMPARE(QtyText(7, 0), QStringLiteral("7.00"));
        QCOMPARE(QtyText(7, 3), QStringLiteral("7.000"));
        QCOMPARE(QtyText(1234.123456789, 2), QStringLiteral("1234.123456789"));
        // A linked line's balance typed whole stays whole; anything else rounds.
        QCOMPARE(TypedQty(2.555, 2, 2.555), 2.555);
        QCOMPARE(TypedQty(2.555, 2), 2.56);
        // The typed figure must equal the balance to escape rounding. 2.5551 differs from 2.555
        // and is rounded to 2.56.
        QCOMPARE(TypedQty(2.5551, 2, 2.555), 2.56);
        QCOMPARE(TypedQty(2.554, 2, 2.555), 2.55);
    }

    void masterLookups()
    {
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdExt1) values (90101, ?, 'Dec', '0123'), "
                                     "(90102, ?, 'NoDec', '01x')"),
                      {G.intNewId, G.intNewId});
        QCOMPARE(GetPrdQtyDec(90101, G.cnMst), 2);
        // This lookup reads the same third character as PrdQtyDec but answers 0 where that
        // function falls back to 2, so the two cannot be swapped. A product that does not exist
        // also gives 0.
        QCOMPARE(GetPrdQtyDec(90102, G.cnMst), 0);
        QCOMPARE(GetPrdQtyDec(90103, G.cnMst), 0);
        G.cnMst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, OpQty) values (9001, ?, 10)"), {G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty) values (9001, 1, 90101, 3)"));
        // The last argument picks the figure: 1 reads OpQty from BOM1 and needs no product, 2
        // reads IPQty of the given product from BOM2. A product not on the list gives 0, whereas
        // an unknown choice gives an invalid variant.
        QCOMPARE(GetBOMQty(G.cnMst, 9001, 0, 1).toDouble(), 10.0);
        QCOMPARE(GetBOMQty(G.cnMst, 9001, 90101, 2).toDouble(), 3.0);
        QCOMPARE(GetBOMQty(G.cnMst, 9001, 90102, 2).toDouble(), 0.0);
        QVERIFY(!GetBOMQty(G.cnMst, 9001, 90101, 3).isValid());
    }

    void salesValueAndRenumbering()
    {
        // The first element names std::tuple so that the type of the list can be deduced; the
        // others may then be plain braces.
        for (const auto& [id, kind, party, date, qty, rate] :
             {std::tuple{9101, 165, 31, D(5, 1), 2.0, 50.0}, {9102, 165, 32, D(5, 31), 1.0, 10.0}, {9103, 128, 31, D(5, 2), 5.0, 5.0}}) {
            G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate, Act1Id) values (?,?,?,?,?,?)"),
                           {id, G.intNewId, G.intOldId, kind, date, party});
            G.cnYear->exec(QStringLiteral("insert into SPDet (SPId, PrdId, Qty, Rate) values (?, 1, ?, ?)"), {id, qty, rate});
        }
        // Account 0 takes in all accounts: 2 x 50 + 1 x 10 = 110. The two sales lie on the first
        // and the last day, so both ends of the range are included, and the 25 of kind 128 is left
        // out.
        QCOMPARE(GetSalesValue(0, D(5, 1), D(5, 31), G.cnYear, G.intNewId, G.intOldId), 110.0);
        QCOMPARE(GetSalesValue(31, D(5, 1), D(5, 31), G.cnYear, G.intNewId, G.intOldId), 100.0);
        QCOMPARE(GetSalesValue(33, D(5, 1), D(5, 31), G.cnYear, G.intNewId, G.intOldId), 0.0);

        // The bill-wise adjustment tables.
        const QVariantList row{G.intNewId, G.intOldId};
        // The doubled quote stores the prefix S'A. An apostrophe in both the old and the new
        // prefix checks that the renumbering copes with quotes in its values.
        G.cnYear->exec(QStringLiteral("insert into AgA1 (NewId, OldId, DocId, DocPref, DocNo) values (?, ?, 93, 'S''A', 5)"), row);
        G.cnYear->exec(QStringLiteral("insert into AgA2 (NewId, OldId, DocId, DocPref, DocNo) values (?, ?, 93, 'S''A', 5)"), row);
        RenumberAgA(G.cnYear, QStringLiteral("S'A"), 5, QStringLiteral("N'B"), 8, 93, G.intNewId, G.intOldId);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from AgA2"))), QStringLiteral("N'B"));
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select DocNo from AgA2"))), 8.0);
        // When the second table fails the first is rolled back.
        bool failed = false;
        {
            // The trigger refuses updates of AgA2, so the call fails after AgA1 has been changed.
            // The block ends the fault object before the tables are read again.
            FaultTrigger fault(G.cnYear, QStringLiteral("AgA2_refuse"), QStringLiteral("AgA2"), QStringLiteral("update"),
                               QStringLiteral("refused"));
            try {
                RenumberAgA(G.cnYear, QStringLiteral("N'B"), 8, QStringLiteral("X"), 9, 93, G.intNewId, G.intOldId);
            } catch (const db::DbError&) {
                failed = true;
            }
        }
        QVERIFY(failed);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from AgA1"))), QStringLiteral("N'B"));
    }

    void billNumbers()
    {
        MsgRecorder boxes;
        // Two series of the same code: BillNoId 1 starts on 1 April and BillNoId 2 on 1 October.
        G.cnMst->exec(QStringLiteral("insert into TblNo (TrnCode, StDate, BillNoId) values (1, ?, 1), (1, ?, 2)"), {D(4, 1), D(10, 1)});
        QCOMPARE(GetNextBillNo(1, 1, D(5, 1)), qint64(1));   // a series without documents
        G.cnYear->exec(QStringLiteral("insert into Trn1 (TrnCode, SttsId, DocNo, BillNoId) values (1, 1, 5, 1), (1, 1, 40, 2), (1, 2, 70, 1)"));
        // The date picks the series and the status narrows it further: 30 September gives 5 + 1,
        // as the 70 has status 2. The starting day already belongs to the new series, so 1 October
        // gives 40 + 1.
        QCOMPARE(GetNextBillNo(1, 1, D(9, 30)), qint64(6));
        QCOMPARE(GetNextBillNo(1, 1, D(10, 1)), qint64(41));
        QVERIFY(Trn1DocNoExists(1, 2, 70, G.cnYear));
        QVERIFY(!Trn1DocNoExists(1, 1, 70, G.cnYear));
        QVERIFY(boxes.isEmpty());
        // D(3, 31) lies in 2025, so a year is taken off to reach the day before the first series.
        // The answer is then 0 and a message, not an exception.
        QCOMPARE(GetNextBillNo(1, 1, D(3, 31).addYears(-1)), qint64(0));   // before the first series
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("From where to start bill number is not defined.\r"
                                                   "Please define, from where bill number should start."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation message"));
        QCOMPARE(GetFineName(3), QStringLiteral("22 Carat"));
        QCOMPARE(GetFineName(0), QStringLiteral("Not"));
        QCOMPARE(GetFineName(15), QStringLiteral("Not"));
    }

    void weightsAndBalances()
    {
        const QString company = QString::number(G.intNewId);
        // Products 90201 and 90202 in group 901; category lists need PrdMst.PrdCatId.
        EnsureColumns(G.cnMst, QStringLiteral("PrdMst"), {QStringLiteral("PrdCatId")});
        G.cnMst->exec(QStringLiteral("insert into PrdGrp (PrdGrpId) values (901)"));
        G.cnMst->exec(QStringLiteral("insert into PrdCat (PrdCatId) values (5), (6)"));
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdGrpId, PrdCatId) values (90201, ?, 901, 5), (90202, ?, 901, 5)"),
                      {G.intNewId, G.intNewId});
        // The first argument tells how the id is read: 2 for a group, 1 for a category. A category
        // without products gives an empty list.
        QCOMPARE(GetPrdIdList(2, 901, G.cnMst), QStringLiteral("90201,90202"));
        QCOMPARE(GetPrdIdList(1, 6, G.cnMst), QString());
        G.cnYear->exec(QStringLiteral("insert into Trn4 (PrdId, SttsId, NewId, PrdGWt, PrdNWt, PrdPcs) values "
                                      "(90201, 1, ?, 100, 90, 4), (90202, 3, ?, 50, 45, 2), (90201, 2, ?, 1000, 900, 40)"),
                       {company, company, company});
        QCOMPARE(GetPrdOpWeight(90201, G.cnYear, 1, 1, company), 100.0);
        // Choice 4 takes in statuses 1 and 3 but not 2, and measure 2 is the net weight: 90 + 45 =
        // 135, without the 900.
        QCOMPARE(GetGrpOpWeight(QStringLiteral("90201,90202"), G.cnYear, 4, 2), 135.0);
        QCOMPARE(GetCatOpWeight(QString(), G.cnYear, 5, 1), 0.0);   // an empty list looks for product 0
        G.cnYear->exec(QStringLiteral("insert into Trn1 (Trn1Id, TrnCode, SttsId, NewId, DocDate) values "
                                      "(801, 7, 1, ?, ?), (802, 1, 1, ?, ?), (803, 8, 1, ?, ?)"),
                       {company, D(5, 1), company, D(5, 2), company, D(6, 1)});
        G.cnYear->exec(QStringLiteral("insert into Trn1Det (Trn1Id, PrdId, PrdWt, PrdNWt, PrdPcs) values "
                                      "(801, 90201, 20, 18, 1), (802, 90202, 5, 4, 1), (803, 90201, 7, 6, 1)"));
        // Codes 7 and 8 count as incoming and code 1 as outgoing. The receipt of 1 June is outside
        // this range, so only the 20 remains.
        QCOMPARE(GetInWeight(2, 901, D(5, 1), D(5, 31), G.cnYear, G.cnMst, 1, 1, company), 20.0);
        // Measure 3 counts pieces, one from each of the two receipts of this product; the last day
        // of the range is included.
        QCOMPARE(GetInWeight(3, 90201, D(4, 1), D(6, 1), G.cnYear, G.cnMst, 5, 3, company), 2.0);
        QCOMPARE(GetOutWeight(1, 5, D(4, 1), D(6, 1), G.cnYear, G.cnMst, 5, 2, company), 4.0);
        // The closing moves the opening of the chosen measure by gross weights.
        QCOMPARE(GetClosingWeight(2, 901, D(5, 31), G.cnYear, G.cnMst, 4, 2, company), 135.0 + 20 - 5);
        QCOMPARE(GetClosingWeight(3, 90201, D(6, 1), G.cnYear, G.cnMst, 1, 1, company), 100.0 + 27);

        // An account's balance at the end of the day before.
        G.cnYear->exec(QStringLiteral("insert into ActOpBal (OpBalId, NewId, OldId, SttsId, OpAmt) values (1, ?, ?, 1, 500), (2, ?, ?, 1, 70)"),
                       {company, QString::number(G.intOldId), company, QString::number(G.intOldId)});
        G.cnYear->exec(QStringLiteral("insert into ActOBDet (OpBalId, ActId) values (1, 40), (2, 41)"));
        G.cnYear->exec(QStringLiteral("insert into Trn1 (TrnCode, SttsId, NewId, OldId, DocDate, DocAmt, ActDrId, ActCrId) values "
                                      "(1, 1, ?, ?, ?, 100, 41, 40), (1, 1, ?, ?, ?, 30, 40, 41)"),
                       {company, QString::number(G.intOldId), G.dtFrDt, company, QString::number(G.intOldId), G.dtFrDt.addDays(2)});
        // The voucher of this same day is not yet in the balance, so the opening 70 stands alone.
        QCOMPARE(GetActBalance(41, G.dtFrDt, G.cnYear, G.intNewId, G.intOldId, 1), 70.0);
        QCOMPARE(GetActBalance(41, G.dtFrDt.addDays(1), G.cnYear, G.intNewId, G.intOldId, 1), 170.0);   // the first day's voucher
        // A debit raises the balance and a credit lowers it: 70 + 100 - 30 = 140. Account 40 has
        // the opposite sides of the same vouchers: 500 - 100 + 30 = 430.
        QCOMPARE(GetActBalance(41, G.dtFrDt.addDays(3), G.cnYear, G.intNewId, G.intOldId, 1), 140.0);
        QCOMPARE(GetActBalance(40, G.dtFrDt.addDays(3), G.cnYear, G.intNewId, G.intOldId, 1), 430.0);
    }

    void stockValue()
    {
        MsgRecorder boxes;
        Postings post;
        // Read before this test adds its own row, because earlier opening stock may be present and
        // the check below relies on the difference.
        const double openingValue =
            Val(GetFldVal(G.cnYear, QStringLiteral("select sum(Qty * Rate) from OpStk where NewId = ? and OldId = ?"),
                          {G.intNewId, G.intOldId}));
        // The first day's opening comes straight from the opening stock.
        G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?, ?, 85, 99999, 1, 1000)"),
                       {G.intNewId, G.intOldId});
        // The word that chooses opening or closing is accepted in lower case and with blanks
        // around it.
        QCOMPARE(GetStockValue(G.cnMst, G.cnYear, G.dtFrDt, 1, 0, QStringLiteral(" op "), nullptr), openingValue + 1000);

        // A group of its own: a bought product, one valued at its opening
        // rate, one whose stock is below zero.
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpName) values (9901, ?, 'Valued')"), {G.intNewId});
        for (qint64 p : {90301, 90302, 90303})
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdGrpId) values (?, ?, ?, 9901)"),
                          {p, G.intNewId, QString::number(p)});
        // The posting supplies the quantity in stock and the SP document below supplies the
        // purchase rate, so product 90301 needs both.
        post.store(125, D(5, 1), 90301, 10);
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate) values (9301, ?, ?, 1, ?)"),
                       {G.intNewId, G.intOldId, D(5, 1)});
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPId, PrdId, Qty, Rate, Disc1Rate) values (9301, 90301, 10, 20, 10)"));
        G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?, ?, 85, 90302, 2, 7)"),
                       {G.intNewId, G.intOldId});
        post.store(128, D(5, 2), 90303, 5);
        // The discount of 10 percent lowers the rate of 20 to 18. The product with an issue of 5
        // and no receipt stands at -5 and adds nothing, rather than reducing the total.
        QCOMPARE(GetStockValue(G.cnMst, G.cnYear, D(6, 30), 5, 9901, QStringLiteral("CL"), nullptr), 10 * 18.0 + 2 * 7.0);
        // The opening of a day leaves out what arrives on that day, so the receipt of 10 is not
        // valued yet.
        QCOMPARE(GetStockValue(G.cnMst, G.cnYear, D(5, 1), 5, 9901, QStringLiteral("OP"), nullptr), 2 * 7.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }
};

QV_TEST_MAIN(TestUtilHelpers)
#include "tst_UtilHelpers.moc"

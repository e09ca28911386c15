// Dated rates of the rate master, valuation rates, dated taxes, landed and
// order rates, opening-stock rate.
#include "engine/Rates.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

namespace {

// Months before April belong to 2025. A date before the first rates therefore needs addDays(-1)
// from 1 April, or addYears(-1) on a March date.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

// The caller chooses the key, which lets a test set up two rows of one day and see which key wins.
// Mark-up and discount left out are stored as Null, not as 0.
void rateRow(qint64 id, int newId, qint64 prd, const char* type, const QDate& date, qint64 act, double pur, double sal,
             double mrp = 0, QVariant mark = QVariant(), QVariant disc = QVariant())
{
    G.cnMst->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, PurRate, "
                                 "SalRate, MRP, MarkRate, DiscRate) values (?,?,?,?,?,?,?,?,?,?,?)"),
                  {id, newId, prd, QString::fromLatin1(type), date, act, pur, sal, mrp, mark, disc});
}

// A document with one line per {product, rate, EDRate}.
void doc(qint64 spId, int kind, const QDate& date, const QList<QList<double>>& lines, int newId = -1, int oldId = -1)
{
    // A negative company or year stands for the current one. Each header carries the same STaxRate
    // of 10 and STaxVal of 500, so a result that wrongly took in header tax would show.
    G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate, STaxRate, STaxVal) "
                                  "values (?,?,?,?,?,10,500)"),
                   {spId, newId < 0 ? G.intNewId : newId, oldId < 0 ? G.intOldId : oldId, kind, date});
    // Product and rate must be given for each line; value(2) yields 0 when the EDRate is left out,
    // where at(2) would be out of range.
    for (const auto& l : lines)
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPId, PrdId, Qty, Rate, EDRate) values (?,?,1,?,?)"),
                       {spId, qint64(l.at(0)), l.at(1), l.value(2)});
}

// With all fields at 0 an order has no charges, so a test passing {} gets the plain line rate back
// as its landed rate.
struct OrdHead {
    double etRate = 0, packRate = 0, lessRate = 0, sTaxRate = 0;
    double sTaxVal = 0, addOthVal = 0, discVal = 0;
};

// The first three figures of a line are required; EDRate and Disc1Val fall back to 0 when the list
// is shorter.
void order(qint64 id, int kind, const QDate& date, const OrdHead& h, const QList<QList<double>>& lines)
{
    G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate, ETRate, PackChrgRate, "
                                  "LessOthRate, STaxRate, STaxVal, AddOthVal, DiscVal) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {id, G.intNewId, G.intOldId, kind, date, h.etRate, h.packRate, h.lessRate, h.sTaxRate, h.sTaxVal,
                    h.addOthVal, h.discVal});
    // {product, qty, rate, EDRate, Disc1Val}
    for (const auto& l : lines)
        G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdId, PrdId, Qty, Rate, EDRate, Disc1Val) values (?,?,?,?,?,?)"),
                       {id, qint64(l.at(0)), l.at(1), l.at(2), l.value(3), l.value(4)});
}

}  // namespace

class TestRates : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    void init()
    {
        // The tables are emptied whole, for every product and company, so each test function and
        // each data row can use the same small keys again.
        G.cnMst->execScript(QStringLiteral("delete from PrtyWRate; delete from PrdTax;"));
        G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet; delete from SPOrd; delete from SPOrdDet; "
                                            "delete from OpStk;"));
    }

    // ---- dated rates

    void prdRate_data()
    {
        // partyAfter is what the by-reference party argument holds after the call: the party when
        // its own row was used, 0 when a general row was.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<qint64>("party");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("partyAfter");
        // A party row before the newer general rows wins and is taken whole.
        QTest::newRow("party row over newer general, purchase 0") << D(7, 1) << qint64(31) << 1 << 0.0 << qint64(31);
        QTest::newRow("party row, sales") << D(7, 1) << qint64(31) << 2 << 13.0 << qint64(31);
        QTest::newRow("party row on its own day") << D(5, 1) << qint64(31) << 2 << 13.0 << qint64(31);
        // 30 April is the day before the party's row of 1 May, so the general purchase rate of 10
        // applies.
        QTest::newRow("before the party row: general") << D(4, 30) << qint64(31) << 1 << 10.0 << qint64(0);
        // The only row of party 32 starts on 1 August; on 1 July the general 21 is given and the
        // party is set to 0.
        QTest::newRow("party rows only later: general") << D(7, 1) << qint64(32) << 1 << 21.0 << qint64(0);
        QTest::newRow("party of another company: general") << D(7, 1) << qint64(33) << 2 << 24.0 << qint64(0);
        // Keys 2 and 3 are both dated 1 June, with purchase rates 20 and 21; the 21 of key 3 is
        // expected.
        QTest::newRow("same day: larger key wins") << D(6, 1) << qint64(0) << 1 << 21.0 << qint64(0);
        QTest::newRow("day before the revision") << D(5, 31) << qint64(0) << 2 << 12.0 << qint64(0);
        QTest::newRow("MRP") << D(4, 1) << qint64(0) << 3 << 15.0 << qint64(0);
        QTest::newRow("unknown kind") << D(7, 1) << qint64(0) << 4 << 0.0 << qint64(0);
        // D(3, 31) is in 2025, after all the rows; one year back it is the day before the first of
        // them.
        QTest::newRow("before every row") << D(3, 31).addYears(-1) << qint64(0) << 1 << 0.0 << qint64(0);
        QTest::newRow("negative party: general") << D(7, 1) << qint64(-5) << 1 << 21.0 << qint64(0);
    }
    void prdRate()
    {
        QFETCH(QDate, date);
        QFETCH(qint64, party);
        QFETCH(int, kind);
        QFETCH(double, rate);
        QFETCH(qint64, partyAfter);
        const int co = G.intNewId;
        rateRow(1, co, 7, "1", D(4, 1), 0, 10, 12, 15);
        // Key 3 is inserted before key 2 on purpose of the tie: a look-up that took the row
        // inserted last would give 20 and fail.
        rateRow(3, co, 7, "1", D(6, 1), 0, 21, 24);
        rateRow(2, co, 7, "1", D(6, 1), 0, 20, 22);
        rateRow(4, co, 7, "2", D(5, 1), 31, 0, 13);
        rateRow(5, co, 7, "2", D(8, 1), 32, 40, 41);
        rateRow(6, co + 1, 7, "2", D(4, 1), 33, 50, 51);
        // Rows 6 to 8 must never be chosen. Row 7 is a general row of 15 June, newer than row 3,
        // and would win on 1 July if the company were not checked; row 8 would do so if the
        // product were not.
        rateRow(7, co + 1, 7, "1", D(6, 15), 0, 60, 61);
        rateRow(8, co, 8, "1", D(6, 15), 0, 70, 71);

        MsgRecorder boxes;
        qint64 act = party;
        QCOMPARE(GetPrdRate(date, 7, act, kind), rate);
        QCOMPARE(act, partyAfter);
        // The first call may have set the party to 0, so it is put back before the second look-up
        // is held to the same rate and party.
        act = party;
        QCOMPARE(GetPrdRateMst(date, 7, act, kind, 0), rate);
        QCOMPARE(act, partyAfter);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void prdRateReadsTheSharedConnection()
    {
        // The look-up runs on the masters connection already open: a rate
        // written in an open transaction there is seen, no file is opened.
        db::Transaction tr(G.cnMst);
        rateRow(1, G.intNewId, 7, "1", D(4, 1), 0, 10, 12);
        qint64 act = 0;
        QCOMPARE(GetPrdRate(D(4, 2), 7, act, 1), 10.0);
        // After the rollback the same look-up finds nothing, which shows that the 10 came from the
        // uncommitted row and was not kept from the earlier call.
        tr.rollback();
        QCOMPARE(GetPrdRate(D(4, 2), 7, act, 1), 0.0);
    }

    // ---- valuation rates

    void valRate()
    {
        const int co = G.intNewId, yr = G.intOldId;
        // Documents 2 and 3 share 1 June and are inserted in reverse key order, so 61 can only win
        // over 60 by the larger SPId. Document 4 is of another kind, and document 6 is newer but
        // lies in the next year.
        doc(1, 125, D(5, 1), {{7, 50}});
        doc(3, 125, D(6, 1), {{7, 61}});
        doc(2, 125, D(6, 1), {{7, 60}, {8, 99}});
        doc(4, 126, D(6, 10), {{7, 70}});
        doc(5, 125, D(7, 1), {{7, 80}});
        doc(6, 125, D(6, 20), {{7, 90}}, co, yr + 1);  // another year
        rateRow(1, co, 7, "1", D(4, 1), 0, 10, 12);
        rateRow(2, co, 7, "2", D(6, 1), 31, 30, 32);  // party rows are not master rates
        // Orders 1 to 3 are of kind 2 and order 4 is of kind 1, so the kind list decides between
        // 110 and 130 on 5 June.
        order(1, 2, D(4, 10), {}, {{7, 5, 100}});
        order(2, 2, D(5, 20), {}, {{7, 5, 110}});
        order(3, 2, D(8, 1), {}, {{7, 5, 120}});
        order(4, 1, D(6, 1), {}, {{7, 5, 130}});

        MsgRecorder boxes;
        // The connection is part of the case because the source decides the database: TNS and PO
        // read the year's documents, MST the masters. The side matters only for MST.
        struct Case { const char* name; db::ConnPtr cn; QDate date; QString kinds, source, side; double rate; };
        // On 30 June the kinds 125 and 126 together give 70, from 10 June, and 125 alone gives 61,
        // from 1 June. The source is taken in any letter case and trimmed, but the side is not:
        // "pur" gives 0, and without a message.
        const QList<Case> cases = {
            {"tns: newest day, then larger document", G.cnYear, D(6, 5), "125", "TNS", "", 61},
            {"tns in small letters between blanks", G.cnYear, D(6, 5), "125", " tns ", "", 61},
            {"tns: the day itself counts", G.cnYear, D(7, 1), "125", "TNS", "", 80},
            {"tns: several kinds", G.cnYear, D(6, 30), "125, 126", "TNS", "", 70},
            {"tns: other year left out", G.cnYear, D(6, 30), "125", "TNS", "", 61},
            {"tns: nothing before", G.cnYear, D(4, 30), "125", "TNS", "", 0},
            {"tns: empty list", G.cnYear, D(6, 30), "", "TNS", "", 0},
            {"mst purchase", G.cnMst, D(6, 5), "", "Mst", "Pur", 10},
            {"mst sales", G.cnMst, D(6, 5), "", "MST", "Sal", 12},
            {"mst side in small letters", G.cnMst, D(6, 5), "", "MST", "pur", 0},
            {"po: newest order on or before", G.cnYear, D(6, 5), "2", "PO", "", 110},
            {"po: kinds chosen", G.cnYear, D(6, 5), "1,2", "po", "", 130},
        };
        // Comparing doubles with == is sound here, since the rates are whole numbers stored and
        // read back without arithmetic.
        for (const auto& c : cases)
            QVERIFY2(GetValRate(c.cn, c.date, 7, c.kinds, c.source, c.side) == c.rate,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.name)).arg(
                         GetValRate(c.cn, c.date, 7, c.kinds, c.source, c.side))));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));

        // An unknown source is answered with 0 and one message, unlike a wrong side, which stays
        // silent.
        QCOMPARE(GetValRate(G.cnYear, D(6, 5), 7, "125", "LAST", ""), 0.0);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Enter parameters properly."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
        QCOMPARE(boxes.last().icon(), int(vbInformation));

        // The year-explicit twin: exactly "Tns" and "Mst", for the year given.
        boxes.clear();
        // The 90 is document 6, which the cases above leave out: here the year comes from the
        // argument and not from the current one.
        QCOMPARE(GetValRateYr(G.cnYear, co, yr + 1, D(6, 30), 7, "125", "Tns", ""), 90.0);
        QCOMPARE(GetValRateYr(G.cnMst, co, yr, D(6, 30), 7, "", "Mst", "Sal"), 12.0);
        QVERIFY(boxes.isEmpty());
        // Capitals are refused by this twin, although GetValRate takes them; each of the two calls
        // adds its own message, hence the count of 2.
        QCOMPARE(GetValRateYr(G.cnYear, co, yr, D(6, 30), 7, "125", "TNS", ""), 0.0);
        QCOMPARE(GetValRateYr(G.cnMst, co, yr, D(6, 30), 7, "", "MST", "Sal"), 0.0);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("Enter parameters properly."));

        // The newest line over both kinds up to 15 June is the 70 of 10 June. Product 8 appears
        // only on a document of kind 125, so asking for 126 gives 0.
        QCOMPARE(GetLastTrnRate(G.cnYear, co, yr, "125,126", 7, D(6, 15)), 70.0);
        QCOMPARE(GetLastTrnRate(G.cnYear, co, yr, "126", 8, D(6, 15)), 0.0);

        // A kind list is data: anything but numbers is refused, never run.
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetValRate(G.cnYear, D(6, 5), 7, "125) or (1=1", "TNS", ""));
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetLastTrnRate(G.cnYear, co, yr, "125;drop table SP", 7, D(6, 5)));
    }

    void prtyMarkRate()
    {
        const int co = G.intNewId;
        rateRow(1, co, 7, "1", D(4, 1), 0, 10, 12, 0, 3.0, 1.0);
        rateRow(2, co, 7, "2", D(5, 1), 31, 10, 12, 0, 8.0, 4.0);
        // Its Null figures make this row telling: when it is the newest one it must be read as 0,
        // not skipped for the older row with 3 and 1.
        rateRow(3, co, 7, "1", D(6, 1), 0, 10, 12, 0, QVariant(), QVariant());
        rateRow(4, co, 7, "2", D(7, 1), 32, 10, 12, 0, 9.0, 6.0);
        struct Case { const char* name; qint64 act; QDate date; int kind; double rate; };
        // Party 32 has no row until 1 July, so on 15 June the newest row of anyone, the Null one
        // of 1 June, is taken. With no party on 2 July the newest is party 32's own, with discount
        // 6.
        const QList<Case> cases = {
            {"party mark-up", 31, D(6, 15), 1, 8}, {"party discount", 31, D(6, 15), 2, 4},
            {"no party row yet: newest of any row, Null is 0", 32, D(6, 15), 1, 0},
            {"no party: newest row, a party's included", 0, D(7, 2), 2, 6},
            {"nothing on or before", 0, D(4, 1).addDays(-1), 1, 0}, {"unknown kind", 31, D(6, 15), 3, 0},
        };
        for (const auto& c : cases)
            QVERIFY2(GetPrtyMarkRate(G.cnMst, co, 7, c.act, c.date, c.kind) == c.rate, c.name);
        // A negative party reads nothing: not even a missing connection is touched.
        QCOMPARE(GetPrtyMarkRate(nullptr, co, 7, -1, D(6, 15), 1), 0.0);
    }

    void prdTaxVal_data()
    {
        // An entry holds either a percentage or a fixed value; mode 1 asks for the percentage and
        // mode 2 for the amount, whichever of the two is stored.
        QTest::addColumn<int>("tax");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("amount");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("result");
        // The fixed value 50 on 1000 is 50 / 1000 * 100 = 5 percent. With an amount of 0 there is
        // nothing to divide by, and 0 is expected.
        QTest::newRow("percent from a value") << 1 << D(6, 1) << 1000.0 << 1 << 5.0;
        QTest::newRow("percent from a value, no amount") << 1 << D(6, 1) << 0.0 << 1 << 0.0;
        QTest::newRow("amount of a value") << 1 << D(6, 1) << 1000.0 << 2 << 50.0;
        // 12.5 percent of 400 is 50. One day before 1 June the older entry of 4 percent still
        // holds.
        QTest::newRow("amount from a rate") << 2 << D(6, 1) << 400.0 << 2 << 50.0;
        QTest::newRow("percent of a rate") << 2 << D(6, 1) << 400.0 << 1 << 12.5;
        QTest::newRow("older entry before the change") << 2 << D(5, 31) << 400.0 << 1 << 4.0;
        QTest::newRow("nothing yet") << 2 << D(4, 1).addDays(-1) << 400.0 << 1 << 0.0;
        // Tax 3 is entered only for the next company, so this also checks that the company is
        // respected.
        QTest::newRow("other tax") << 3 << D(6, 1) << 400.0 << 1 << 0.0;
        QTest::newRow("mode 3 without rows: silent") << 3 << D(6, 1) << 400.0 << 3 << 0.0;
    }
    void prdTaxVal()
    {
        QFETCH(int, tax);
        QFETCH(QDate, date);
        QFETCH(double, amount);
        QFETCH(int, mode);
        QFETCH(double, result);
        const QString ins = QStringLiteral("insert into PrdTax (NewId, PrdId, PrdTaxDate, TaxId, PrdTaxRate, PrdTaxVal) "
                                           "values (?,7,?,?,?,?)");
        G.cnMst->exec(ins, {G.intNewId, D(4, 1), 1, 0.0, 50.0});
        G.cnMst->exec(ins, {G.intNewId, D(4, 1), 2, 4.0, 0.0});
        G.cnMst->exec(ins, {G.intNewId, D(6, 1), 2, 12.5, 0.0});
        G.cnMst->exec(ins, {G.intNewId + 1, D(4, 1), 3, 9.0, 0.0});
        MsgRecorder boxes;
        QCOMPARE(GetPrdTaxVal(7, G.intNewId, date, amount, tax, mode), result);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void prdTaxValWrongMode()
    {
        // The entry has to exist: the mode is complained about only once a row is found, while the
        // same mode without rows stays silent.
        G.cnMst->exec(QStringLiteral("insert into PrdTax (NewId, PrdId, PrdTaxDate, TaxId, PrdTaxRate, PrdTaxVal) "
                                     "values (?,7,?,1,10,0)"),
                      {G.intNewId, D(4, 1)});
        MsgRecorder boxes;
        QCOMPARE(GetPrdTaxVal(7, G.intNewId, D(5, 1), 100, 1, 3), 0.0);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Value for 'RateVal' option is incorrect."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
    }

    // ---- landed rates

    void landedRate()
    {
        OrdHead h;
        h.etRate = 2;
        h.packRate = 5;
        h.lessRate = 4;
        h.sTaxRate = 10;
        // EDRate is a percentage of the rate. The expected figure works out as 100 + 10 = 110,
        // plus 2% of that 10 = 110.2, plus 5% = 115.71, less 4 = 111.71, plus 10% = 122.881.
        order(1, 2, D(5, 1), h, {{7, 10, 100, 10}, {7, 10, 500, 0}});
        doc(1, 125, D(5, 1), {{9, 50, 16}});  // its header's STaxRate of 10 is not a landed percentage

        // Header net charges 80 over 40 units; line value 1000 for 10 units.
        OrdHead s;
        s.sTaxVal = 60;
        s.addOthVal = 30;
        s.discVal = 10;
        // The line is worth 10 * 105 - 50 = 1000, or 100 a unit. The header adds (60 + 30 - 10) /
        // 40 = 2 a unit, which makes 102.
        order(2, 2, D(5, 1), s, {{7, 10, 105, 0, 50}, {8, 30, 1, 0}});

        // Starts at -1 so that a call which left the result untouched could not pass for one that
        // worked.
        double r = -1;
        GetLandedRate(r, 1, 7, G.cnYear, 0, 0, 2, 1);
        // The chain of percentages has no exact binary form, so the result is compared within a
        // tolerance.
        QVERIFY2(qAbs(r - 122.881) < 1e-9, qPrintable(QString::number(r, 'f', 6)));  // the first line of the product
        QCOMPARE(QString::number(r, 'f', 2), QStringLiteral("122.88"));
        // Kind 1 reads the document and kind 2 the order: 50 plus 16% is 58.
        GetLandedRate(r, 1, 9, G.cnYear, 0, 0, 1, 1);
        QCOMPARE(r, 58.0);
        GetLandedRate(r, 2, 7, G.cnYear, 0, 0, 2, 2);
        QCOMPARE(r, 102.0);
        // The same figure as GetLandedRate with 2 as its last argument, returned instead of
        // written to a reference.
        QCOMPARE(GetLandedRateSpread(2, 7, G.cnYear, 0, 0, 2), 102.0);

        struct Missing { const char* name; qint64 trn; qint64 prd; int kind; };
        // Order 1 does hold product 7, so in the last case the unknown kind alone is what leads to
        // 0.
        for (const Missing& m : {Missing{"no header", 99, 7, 2}, Missing{"product not on the order", 1, 8, 2},
                                 Missing{"no document", 99, 9, 1}, Missing{"unknown kind", 1, 7, 3}}) {
            // Set again for each case, since the call before has already left a 0 here.
            r = -1;
            GetLandedRate(r, m.trn, m.prd, G.cnYear, 0, 0, m.kind, 1);
            QVERIFY2(r == 0, m.name);
            QVERIFY2(GetLandedRateSpread(m.trn, m.prd, G.cnYear, 0, 0, m.kind) == 0, m.name);
        }
    }

    void lastPORate()
    {
        order(1, 2, D(4, 10), {}, {{7, 5, 100}});
        order(2, 5, D(5, 20), {}, {{7, 5, 110, 10}});  // a buying requisition counts, at its landed rate
        order(3, 1, D(6, 1), {}, {{7, 5, 130}});       // a sales order never does
        order(4, 2, D(8, 1), {}, {{7, 5, 120}});
        QCOMPARE(GetLastPORate(7, D(4, 9)), 0.0);
        QCOMPARE(GetLastPORate(7, D(4, 10)), 100.0);
        // The order of 20 May gives 110 plus 10% = 121. The one of 1 June is later, but its kind 1
        // keeps it out.
        QCOMPARE(GetLastPORate(7, D(7, 31)), 121.0);
        QCOMPARE(GetLastPORate(7, D(8, 1)), 120.0);
        QCOMPARE(GetLastPORate(8, D(8, 1)), 0.0);
        // Without a date bound the newest order of the company and year.
        QCOMPARE(GetLatestPOLandedRate(G.intNewId, G.intOldId, 7, G.cnYear), 120.0);
        QCOMPARE(GetLatestPOLandedRate(G.intNewId, G.intOldId + 1, 7, G.cnYear), 0.0);
    }

    void opStkRate()
    {
        const QString ins = QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,?,85,?,?,?)");
        G.cnYear->exec(ins, {1, G.intNewId, G.intOldId + 1, 7, 10.0, 9.0});
        G.cnYear->exec(ins, {2, G.intNewId, G.intOldId, 7, 10.0, 5.0});
        G.cnYear->exec(ins, {3, G.intNewId, G.intOldId, 7, 4.0, 6.0});
        // The row of key 2 is expected. Key 1 belongs to another year, and the rate is not
        // averaged: (10 * 5 + 4 * 6) / 14 would be about 5.29.
        QCOMPARE(GetOpStkRate(7), 5.0);
        QCOMPARE(GetOpStkRate(8), 0.0);
    }
};

QV_TEST_GUILESS_MAIN(TestRates)
#include "tst_Rates.moc"

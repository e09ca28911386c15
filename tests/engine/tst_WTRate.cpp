// The daily weighted-average rate kept in WTRate and the moving average over
// the chosen document and order kinds.
#include "records/DocWriter.h"
#include "engine/WTRate.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

namespace {

// Exercises two ways of valuing product P: UpdWTRate keeps one WTRate row per day from stock
// postings, opening stock and order rates, while GetWTAvgRate runs through the documents and
// orders of the chosen kinds and leaves its working rows in WTRateTmp. The helpers below write the
// input rows, and the tests then read back the day's row, the returned average or the working
// rows. The year and settings tables are emptied before each test function and data row, so ids
// can start at 1 again; the working table is not emptied. For UpdWTRate the stock posting has to
// be written first, because the balance is read from it.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }
const qint64 P = 7;  // the product of every case

void opening(double qty, double rate, qint64 prd = P)
{
    G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,?,?)"),
                   {G.intNewId, G.intOldId, prd, qty, rate});
}

// A stock posting of one line.
void posting(int kind, const QDate& date, double qty, qint64 prd = P, int newId = -1)
{
    // Carries a quantity but no rate, so a receipt's price in the daily rate has to come from an
    // order.
    docs::Document doc;
    doc.header = false;
    // A negative number stands for the current company; a test passes another id to check that
    // foreign postings are ignored.
    doc.sp = {{QStringLiteral("NewId"), newId < 0 ? G.intNewId : newId},
              {QStringLiteral("OldId"), G.intOldId},
              {QStringLiteral("DocId"), kind},
              {QStringLiteral("DocDate"), date}};
    doc.lines = {{{{QStringLiteral("PrdId"), prd}, {QStringLiteral("Qty"), qty}}, {}, {}}};
    // The writer works inside this transaction, and the commit makes the posting visible as
    // finished data before the rate is computed.
    db::Transaction tr(G.cnYear);
    docs::DocWriter(G.cnYear).write(doc);
    tr.commit();
}

// Serves for other order kinds as well: the kind passed in decides whether it is a purchase order,
// a requisition or a sales order. The sales tax rate sits on the header, the excise rate on the
// line.
void purchaseOrder(qint64 id, int kind, const QDate& date, double qty, double rate, double edRate = 0,
                   double sTaxRate = 0)
{
    G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate, STaxRate) values (?,?,?,?,?,?)"),
                   {id, G.intNewId, G.intOldId, kind, date, sTaxRate});
    G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdId, PrdId, Qty, Rate, EDRate) values (?,?,?,?,?)"),
                   {id, P, qty, rate, edRate});
}

// Inserts header and line straight into SP and SPDet, without the DocWriter that posting uses. The
// moving average reads its documents from here.
void document(qint64 spId, int kind, const QDate& date, double qty, double rate, double edRate = 0)
{
    G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate) values (?,?,?,?,?)"),
                   {spId, G.intNewId, G.intOldId, kind, date});
    G.cnYear->exec(QStringLiteral("insert into SPDet (SPId, PrdId, Qty, Rate, EDRate) values (?,?,?,?,?)"),
                   {spId, P, qty, rate, edRate});
}

// The flag tells a missing row from a row whose balance and rate are 0.
struct Day {
    bool exists = false;
    double balQty = 0, rate = 0;
};

Day dayRow(const QDate& date)
{
    Day d;
    auto rs = G.cnYear->query(QStringLiteral("select BalQty, WTRate from WTRate where NewId = ? and PrdId = ? and WTDate = ?"),
                              {G.intNewId, P, date});
    if (rs.next()) {
        d.exists = true;
        d.balQty = rs.num(QStringLiteral("BalQty"));
        d.rate = rs.num(QStringLiteral("WTRate"));
    }
    return d;
}

// The text is appended to the statement as it stands, so a caller can pass a where clause along
// with the table name.
int count(const db::ConnPtr& cn, const QString& table)
{
    auto rs = cn->query(QStringLiteral("select count(*) from ") + table);
    rs.next();
    return rs.value(0).toInt();
}

// The type is kept as text, which allows an empty one. An empty type leaves the kind out of the
// average.
void chooseKinds(const QList<QPair<int, QString>>& kinds)
{
    for (const auto& k : kinds)
        G.cnSet->exec(QStringLiteral("insert into WTRateDocSet (NewId, DocId, ERPDocType) values (?,?,?)"),
                      {G.intNewId, k.first, k.second});
}

// The mode says what the excluded id refers to: 1 a document in SP, 2 an order in SPOrd. With id 0
// the tests leave nothing out.
double avg(const QDate& date, qint64 excludeId = 0, int mode = 1)
{
    return GetWTAvgRate(G.intNewId, G.intOldId, P, date, G.cnYear, G.cnWork, excludeId, mode);
}

}  // namespace

class TestWTRate : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    // Qt runs this before every test function and again before every data row, so a row never sees
    // the stock or the chosen kinds of the one before.
    void init()
    {
        G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet; delete from SF1; delete from SF2; delete from StkSum; delete from StkMonth; "
                                            "delete from OpStk; delete from SPOrd; delete from SPOrdDet; delete from WTRate;"));
        G.cnSet->execScript(QStringLiteral("delete from WTRateDocSet"));
    }

    // ---- daily rate

    void receiptsThenIssueOnOneDay()
    {
        const QDate day = D(5, 10);
        opening(10, 5);
        purchaseOrder(1, 2, D(5, 1), 100, 7);
        MsgRecorder boxes;

        posting(125, day, 10);
        // The third argument is the kind of change: 1 records a receipt, 2 an issue, 3 takes back
        // a receipt and 4 takes back an issue.
        UpdWTRate(day, P, 1, 10, 1);
        Day d = dayRow(day);
        QVERIFY(d.exists);
        QCOMPARE(d.rate, 6.0);  // (10 x 5 + 10 x 7) / 20
        // The balance holds the movements of the postings without the opening stock: 10, although
        // 20 pieces enter the rate.
        QCOMPARE(d.balQty, 10.0);

        // The day's rate is recomputed from all the day's receipts.
        posting(199, day, 5);
        UpdWTRate(day, P, 1, 5, 2);
        d = dayRow(day);
        QCOMPARE(d.rate, 6.2);  // (50 + 15 x 7) / 25
        QCOMPARE(d.balQty, 15.0);

        // An issue puts back the previous day's rate (here the opening rate).
        posting(128, day, 3);
        UpdWTRate(day, P, 2, 3, 3);
        d = dayRow(day);
        QCOMPARE(d.rate, 5.0);
        QCOMPARE(d.balQty, 12.0);

        // The three updates of the day changed one row instead of adding three.
        QCOMPARE(count(G.cnYear, QStringLiteral("WTRate")), 1);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void receiptRate_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<double>("rate");
        QTest::newRow("no stock, no rows, no orders") << "" << 0.0;
        // The earlier issue leaves -10 and the receipt brings 10, so there is no quantity to
        // divide by and the rate is 0.
        QTest::newRow("stock and receipts add up to 0") << "iss-before:10 po:7" << 0.0;
        // The stock of 12 - 2 = 10 is valued at the 8 of the earlier row, not at the opening 5:
        // (10 x 8 + 10 x 7) / 20 = 7.5.
        QTest::newRow("previous day's row gives the rate") << "op:12@5 iss-before:2 row-before:8 po:7" << 7.5;
        QTest::newRow("later rows and other companies' rows are not previous") << "op:10@5 row-later:100 row-other:50 po:7"
                                                                                << 6.0;
        // Kind 223 moves the balance but is not in the day's receipt class.
        QTest::newRow("balance kinds differ from the day's receipt kinds") << "op:10@5 k223-before:10 k223-day:10 po:8"
                                                                           << 6.0;
        QTest::newRow("orders after the day, sales orders left out") << "op:10@5 po:7 po-later:100 so:100" << 6.0;
        // With the other company's 10 pieces among the receipts the result would be 190 / 30
        // instead of 6.
        QTest::newRow("another company's postings left out") << "op:10@5 po:7 other-day:10" << 6.0;
    }
    void receiptRate()
    {
        QFETCH(QString, setup);
        QFETCH(double, rate);
        const QDate day = D(5, 10);
        for (const QString& step : setup.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A step reads name:number, with @rate added for opening stock, so op:12@5 means 12
            // pieces at 5. The steps are carried out from left to right.
            const QString key = step.section(QLatin1Char(':'), 0, 0);
            const QString arg = step.section(QLatin1Char(':'), 1);
            const double n = arg.section(QLatin1Char('@'), 0, 0).toDouble();
            if (key == QLatin1String("op"))
                opening(n, arg.section(QLatin1Char('@'), 1).toDouble());
            else if (key == QLatin1String("iss-before"))
                posting(128, D(5, 8), n);
            else if (key == QLatin1String("k223-before"))
                posting(223, D(5, 1), n);
            else if (key == QLatin1String("k223-day"))
                posting(223, day, n);
            else if (key == QLatin1String("other-day"))
                posting(125, day, n, P, G.intNewId + 1);
            else if (key == QLatin1String("po"))
                purchaseOrder(1, 2, D(5, 1), 10, n);
            else if (key == QLatin1String("po-later"))
                purchaseOrder(2, 5, D(5, 11), 10, n);
            else if (key == QLatin1String("so"))
                purchaseOrder(3, 1, D(5, 9), 10, n);
            else if (key.startsWith(QLatin1String("row-")))
                G.cnYear->exec(QStringLiteral("insert into WTRate (NewId, WTDate, PrdId, BalQty, WTRate) values (?,?,?,0,?)"),
                               {key == QLatin1String("row-other") ? G.intNewId + 1 : G.intNewId,
                                key == QLatin1String("row-later") ? D(5, 12) : D(5, 8), P, n});
        }
        // The receipt being recorded is already posted.
        const double received = 10;
        // Posted last and before the update, because the update reads the day's receipts from the
        // postings and would otherwise miss this one.
        posting(125, day, received);

        MsgRecorder boxes;
        UpdWTRate(day, P, 1, received, 0);
        const Day d = dayRow(day);
        QVERIFY(d.exists);
        // An absolute tolerance also works for the rows that expect 0, where Qt's relative
        // comparison of doubles is of no use.
        QVERIFY2(qAbs(d.rate - rate) < 1e-9, qPrintable(QString::number(d.rate, 'f', 6)));
        // The new row starts from the quantity handed over, whatever opening stock or earlier
        // movements the setup created.
        QCOMPARE(d.balQty, received);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void undoModes()
    {
        const QDate day = D(5, 10);
        // Taking back a movement needs an existing row of that day; without one the call does
        // nothing.
        UpdWTRate(day, P, 3, 4, 0);
        UpdWTRate(day, P, 4, 4, 0);
        QCOMPARE(count(G.cnYear, QStringLiteral("WTRate")), 0);  // no row of the day: nothing written

        G.cnYear->exec(QStringLiteral("insert into WTRate (NewId, WTDate, PrdId, BalQty, WTRate) values (?,?,?,10,6)"),
                       {G.intNewId, day, P});
        // Taking back a receipt lowers the balance, 10 - 4 = 6, and taking back an issue raises
        // it, 6 + 1 = 7. The rate is left as it was in both cases.
        UpdWTRate(day, P, 3, 4, 0);
        QCOMPARE(dayRow(day).balQty, 6.0);
        UpdWTRate(day, P, 4, 1, 0);
        QCOMPARE(dayRow(day).balQty, 7.0);
        QCOMPARE(dayRow(day).rate, 6.0);
    }

    void failedUpdateIsRolledBack_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("named");
        // The previous-rate step fails after the day's row was added.
        QTest::newRow("opening stock unreadable") << "OpStk" << "OpStk";
        // The balance routine reports its own failure; the update stops.
        QTest::newRow("stock postings unreadable") << "StkSum" << "could not be read";
    }
    void failedUpdateIsRolledBack()
    {
        QFETCH(QString, table);
        QFETCH(QString, named);
        opening(10, 5);
        // Renaming the table makes the next read of it fail without losing its rows.
        G.cnYear->execScript(QStringLiteral("alter table %1 rename to Away").arg(table));
        MsgRecorder boxes;
        UpdWTRate(D(5, 10), P, 1, 10, 0);
        // The name is put back before the checks, since a failed check leaves the function at once
        // and the cleaning for the next row needs the table.
        G.cnYear->execScript(QStringLiteral("alter table Away rename to %1").arg(table));
        QVERIFY(!boxes.isEmpty());
        // UpdWTRate reports the failure in a message and returns normally. The last box is checked
        // because the balance routine may have shown its own before it.
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("(Updating rates) ")), qPrintable(boxes.dump()));
        QVERIFY2(boxes.last().text.contains(named), qPrintable(boxes.last().text));
        QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
        QCOMPARE(boxes.last().icon(), int(vbInformation));
        // No row may remain and no transaction may stay open, or the next update would start from
        // a half-finished state.
        QCOMPARE(count(G.cnYear, QStringLiteral("WTRate")), 0);
        QCOMPARE(G.cnYear->transactionDepth(), 0);
    }

    // ---- moving average over chosen kinds

    void movingAverage()
    {
        chooseKinds({{125, "1"}, {128, "1"}});
        opening(10, 5);
        document(1, 125, D(5, 1), 10, 8);
        document(2, 128, D(5, 2), 5, 99);  // an issue takes the running average, not its own rate
        MsgRecorder boxes;
        // Before the first document the average is the opening rate alone. The receipt then gives
        // (50 + 80) / 20 = 6.5.
        QCOMPARE(avg(D(4, 30)), 5.0);
        QCOMPARE(avg(D(5, 1)), 6.5);
        QCOMPARE(avg(D(5, 2)), 6.5);

        // A receipt document left out by its id, and one dated after the date.
        document(3, 125, D(5, 1), 10, 20);
        // Its rate of 1000 would show at once in the average if documents after the asked date
        // were counted.
        document(4, 125, D(6, 1), 10, 1000);
        QCOMPARE(avg(D(5, 2)), 11.0);     // (50 + 80 + 200) / 30
        // Without document 3 the receipts are back to 130 / 20, and the issue again leaves the
        // average alone.
        QCOMPARE(avg(D(5, 2), 3, 1), 6.5);
        QCOMPARE(avg(D(5, 2), 3, 2), 11.0);  // mode 2 leaves out orders, not documents
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void movingAverageKinds()
    {
        // 77 has no stock direction, 126 has an empty type, 172 is not chosen,
        // a receipt's excise is part of its landed rate.
        chooseKinds({{125, "1"}, {77, "1"}, {126, ""}, {2, "2"}, {1, "2"}});
        opening(10, 5);
        document(1, 125, D(5, 1), 10, 10, 10);
        // This and the next two documents bring 100 pieces at 1000 each, so a single one let in by
        // mistake would push the average far from 8.
        document(2, 77, D(5, 1), 100, 1000);
        document(3, 126, D(5, 1), 100, 1000);
        document(4, 172, D(5, 1), 100, 1000);
        QCOMPARE(avg(D(5, 1)), 8.0);  // (50 + 110) / 20

        // A purchase order enters at its landed rate; a sales order issues.
        purchaseOrder(11, 2, D(5, 3), 20, 10, 10, 10);  // 12.1
        purchaseOrder(12, 1, D(5, 4), 30, 500);
        purchaseOrder(13, 5, D(5, 4), 30, 500);         // requisitions not chosen
        QCOMPARE(avg(D(5, 3)), 10.05);  // (160 + 242) / 40
        // The sales order takes out 30 of the 40 pieces at the running average, so the average
        // stays and its own rate of 500 plays no part.
        QCOMPARE(avg(D(5, 4)), 10.05);
        // Without the purchase order the sales order takes 30 from 20 pieces. Stock is then -10
        // and value 160 - 240 = -80, which still gives 8.
        QCOMPARE(avg(D(5, 4), 11, 2), 8.0);
        // In mode 1 the id 11 is looked up among documents, none of which has it, so the order of
        // that number stays in.
        QCOMPARE(avg(D(5, 4), 11, 1), 10.05);
    }

    void orderLineDirection_data()
    {
        QTest::addColumn<QString>("chosen");  // kind:type ...
        QTest::addColumn<int>("orderKind");
        QTest::addColumn<QString>("row");     // InOut/ERPDocType written, empty for none
        QTest::newRow("purchase order") << "2:2" << 2 << "IN/2";
        QTest::newRow("requisition") << "5:2" << 5 << "IN/2";
        QTest::newRow("sales order issues") << "1:3" << 1 << "Out/3";
        // The types are tried in the order chosen, and the first with a rule for this order kind
        // is written to the row: 3 is taken before 4.
        QTest::newRow("first type with a rule") << "2:3 195:4" << 2 << "IN/3";
        QTest::newRow("kind 195 needs type 4") << "195:4" << 195 << "IN/4";
        QTest::newRow("kind 195 without type 4: no row") << "195:2" << 195 << "";
        QTest::newRow("requisition without type 2: no row") << "5:3" << 5 << "";
        // Every chosen type counts, however long the list.
        QTest::newRow("type far down a long list") << "1:2 2:2 5:2 10:2 11:2 12:2 195:4" << 195 << "IN/4";
    }
    void orderLineDirection()
    {
        QFETCH(QString, chosen);
        QFETCH(int, orderKind);
        QFETCH(QString, row);
        QList<QPair<int, QString>> kinds;
        for (const QString& k : chosen.split(QLatin1Char(' ')))
            kinds.append({k.section(QLatin1Char(':'), 0, 0).toInt(), k.section(QLatin1Char(':'), 1)});
        chooseKinds(kinds);
        purchaseOrder(1, orderKind, D(5, 1), 10, 8);
        // Called for the working rows it leaves behind; the returned average is not needed here.
        avg(D(5, 1));
        // Rows of other runs may still be in the table, so the id of the last run picks out the
        // right ones.
        auto rs = G.cnWork->query(QStringLiteral("select InOut, ERPDocType, Rate, InQty, OutQty from WTRateTmp "
                                                 "where WTRateTmpId = ? and PrdId = ?"),
                                  {LastWTRateRunId(), P});
        if (row.isEmpty()) {
            QVERIFY(!rs.next());
            return;
        }
        QVERIFY(rs.next());
        QCOMPARE(rs.str(QStringLiteral("InOut")) + QLatin1Char('/') + rs.str(QStringLiteral("ERPDocType")), row);
        // The row keeps the order's own rate even for a sales order. The running average replaces
        // it later, in the calculation.
        QCOMPARE(rs.num(QStringLiteral("Rate")), 8.0);
        const bool in = row.startsWith(QLatin1String("IN"));
        QCOMPARE(rs.num(QStringLiteral("InQty")), in ? 10.0 : 0.0);
        QCOMPARE(rs.num(QStringLiteral("OutQty")), in ? 0.0 : 10.0);
        // One order line must give exactly one row, even if several chosen types would fit.
        QVERIFY(!rs.next());
    }

    void eachReceiptLineAtItsOwnRate()
    {
        chooseKinds({{125, "1"}});
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate) values (1,?,?,125,?)"),
                       {G.intNewId, G.intOldId, D(5, 1)});
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPId, PrdId, Qty, Rate) values (1,?,10,8), (1,?,10,14)"), {P, P});
        // The two lines count separately: (10 x 8 + 10 x 14) / 20 = 11.
        QCOMPARE(avg(D(5, 1)), 11.0);
    }

    void movingAverageSign_data()
    {
        QTest::addColumn<double>("issued");
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("rate");
        // The issue comes first, when the average is 0, and takes out no value. The receipt adds
        // 80 and brings the quantity to 0, so the value of 80 is returned undivided.
        QTest::newRow("receipt after issues brings stock to 0") << 10.0 << 10.0 << 80.0;
        // Here the quantity ends at -5 with a value of 40. The quotient of -8 is returned without
        // its sign.
        QTest::newRow("negative average is returned positive") << 10.0 << 5.0 << 8.0;
    }
    void movingAverageSign()
    {
        QFETCH(double, issued);
        QFETCH(double, received);
        QFETCH(double, rate);
        chooseKinds({{125, "1"}, {128, "1"}});
        document(1, 128, D(5, 1), issued, 1);
        document(2, 125, D(5, 2), received, 8);
        QCOMPARE(avg(D(5, 2)), rate);
    }

    void runsReplaceEachOther()
    {
        chooseKinds({{125, "1"}});
        opening(10, 5);
        document(1, 125, D(5, 1), 10, 8);
        document(2, 125, D(5, 2), 10, 8);
        avg(D(5, 2));
        // Rows of a run of another program stay; a new run takes an id above them.
        G.cnWork->exec(QStringLiteral("insert into WTRateTmp (WTRateTmpId, PrdId, InOut) values (?, 99, 'IN')"),
                       {LastWTRateRunId() + 40});
        avg(D(5, 2));
        const qint64 run = LastWTRateRunId();
        auto rs = G.cnWork->query(QStringLiteral("select WTRateTmpId, count(*), min(InOut), min(ERPDocType), min(Ext3) "
                                                 "from WTRateTmp where PrdId = ? group by WTRateTmpId"),
                                  {P});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), run);  // the previous run's rows are gone
        // One row for each of the two documents; the opening stock enters the average without a
        // row of its own.
        QCOMPARE(rs.value(1).toInt(), 2);
        QCOMPARE(rs.value(2).toString(), QStringLiteral("IN"));
        QCOMPARE(rs.value(3).toString(), QStringLiteral("1"));
        QCOMPARE(rs.value(4).toString(), QString());
        QVERIFY(!rs.next());
        QCOMPARE(count(G.cnWork, QStringLiteral("WTRateTmp where PrdId = 99")), 1);
        QVERIFY(run > 40);
    }

    void failedRunIsRolledBack()
    {
        chooseKinds({{125, "1"}});
        document(1, 125, D(5, 1), 10, 8);
        avg(D(5, 1));
        // Noted after a good run, so that rows of the failing run would be recognised by a higher
        // id.
        const qint64 before = LastWTRateRunId();
        G.cnYear->execScript(QStringLiteral("alter table SPDet rename to SPDetAway"));
        // Unlike UpdWTRate, this calculation lets the database error reach its caller. The working
        // connection must still be left without an open transaction and without rows of the broken
        // run.
        QVERIFY_THROWS_EXCEPTION(db::DbError, avg(D(5, 1)));
        G.cnYear->execScript(QStringLiteral("alter table SPDetAway rename to SPDet"));
        QCOMPARE(G.cnWork->transactionDepth(), 0);
        auto rs = G.cnWork->query(QStringLiteral("select count(*) from WTRateTmp where WTRateTmpId > ?"), {before});
        rs.next();
        QCOMPARE(rs.value(0).toInt(), 0);
        QCOMPARE(avg(D(5, 1)), 8.0);  // the next run works again
    }
};

QV_TEST_GUILESS_MAIN(TestWTRate)
#include "tst_WTRate.moc"

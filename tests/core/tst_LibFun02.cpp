// Rates from past documents, the account-group test, the document-kind tests,
// the product found by a field range and the clearing of rates.
#include "core/LibFun02.h"
#include "core/LibFun01.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QProgressBar>
#include <QTest>

using namespace ui;

namespace {

// Tests the helpers that work out a product's rate from past documents, classify accounts and
// document kinds, find a product by a range and clear purchase rates. The rate tests insert
// documents with one line of the product kPrd through doc, then ask for the rate on a date made
// with D. init empties SP and SPDet before each test, so earlier documents cannot be picked as the
// newest and small ids can be used again; changes to other tables stay.
const qint64 kPrd = 90001;
// April to December fall in 2024 and January to March in 2025, so a month and day are enough to
// name a date in that financial year: D(5, 1) is 1 May 2024.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

// A document with one line of kPrd.
void doc(qint64 spId, int kind, const QDate& date, const QVariantMap& line, const QVariantMap& head = {})
{
    InsertDoc(G.cnYear, spId, kind, date, G.intNewId, G.intOldId, head, {line}, kPrd);
}

}  // namespace

class TestLibFun02 : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    void init() { G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet;")); }

    void revisedRateFollowsThePercentageChain()
    {
        MsgRecorder boxes;
        // Line amounts first, then each header percentage on the running amount.
        doc(1, 1, D(5, 1),
            {{"Qty", 2}, {"Rate", 50}, {"Disc1Val", 10}, {"Disc2Val", 4}, {"Disc3Val", 2}, {"InsVal", 3}, {"ExVal", 5},
             {"EduVal", 1}},
            {{"DiscRate", 10}, {"STaxRate", 10}, {"AddOthRate", 5}, {"LessOthRate", 2}});
        // The line comes to 101 after its own discounts and additions. Each header percentage then
        // works on the result before it: less 10% is 90.90, plus 10% is 99.99, plus 5% is
        // 104.9895, less 2% is 102.88971. Divided by the quantity 2, that is about 51.44.
        QCOMPARE(GetRevRate(G.cnYear, D(5, 1), kPrd, QLatin1String(kPurchaseKinds), 0), 101 * 0.9 * 1.1 * 1.05 * 0.98 / 2);
        // The net rate chains percentages on the unit rate; sales tax and
        // other additions both on the same step.
        doc(2, 1, D(5, 2), {{"Qty", 3}, {"Rate", 100}, {"Disc1Rate", 10}, {"ExRate", 10}}, {{"STaxRate", 4}, {"AddOthRate", 1}});
        // 100 less 10% is 90, plus 10% is 99. The 4% and 1% are both taken on 99, which gives
        // 103.95; chained they would give 103.9896.
        QCOMPARE(GetRevRateNet(G.cnYear, D(5, 2), kPrd, QLatin1String(kPurchaseKinds), 0), 103.95);
        doc(3, 1, D(5, 3), {{"Qty", 1}, {"Rate", 100}, {"Disc1Rate", 10}});
        QCOMPARE(GetRevRateNet(G.cnYear, D(5, 3), kPrd, QLatin1String(kPurchaseKinds), 0), 90.0);
        // TOTRate works on the discounted rate: 90 plus 5% is 94.5.
        G.cnYear->exec(QStringLiteral("update SP set TOTRate = 5 where SPId = 3"));
        QCOMPARE(GetRevRateNet(G.cnYear, D(5, 3), kPrd, QLatin1String(kPurchaseKinds), 0), 94.5);
        doc(4, 1, D(5, 4), {{"Qty", 10}, {"Rate", 10}});
        QCOMPARE(GetRevRate(G.cnYear, D(5, 4), kPrd, QLatin1String(kPurchaseKinds), 0), 10.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void revisedRateTakesTheNewestLine()
    {
        MsgRecorder boxes;
        const QString kinds = QLatin1String(kPurchaseKinds);
        doc(20, 1, D(6, 1), {{"Qty", 1}, {"Rate", 20}});
        doc(10, 6, D(6, 1), {{"Qty", 1}, {"Rate", 10}});        // same day, smaller id
        doc(30, 128, D(6, 2), {{"Qty", 1}, {"Rate", 99}});      // a kind not in the list
        doc(40, 1, D(6, 5), {{"Qty", 1}, {"Rate", 40}});        // after the date
        // Document 20 beats 10 on the same day by its larger id; 10 was inserted later, so the
        // order of insertion does not decide. Document 30 is newer but of another kind, and 40
        // lies after the date asked for.
        QCOMPARE(GetRevRate(G.cnYear, D(6, 3), kPrd, kinds, 0), 20.0);
        QCOMPARE(GetRevRateNet(G.cnYear, D(6, 3), kPrd, kinds, 0), 20.0);
        QCOMPARE(GetRevRate(G.cnYear, D(5, 31), kPrd, kinds, 0), 0.0);   // before every document
        QCOMPARE(GetRevRateNet(G.cnYear, D(5, 31), kPrd, kinds, 0), 0.0);
        QCOMPARE(GetRevRate(G.cnYear, D(6, 5), kPrd, kinds, 0), 40.0);   // the date itself counts
        // A given document: its line, whatever its kind and date.
        QCOMPARE(GetRevRate(G.cnYear, D(4, 1), kPrd, kinds, 30), 99.0);
        QCOMPARE(GetRevRateNet(G.cnYear, D(4, 1), kPrd, kinds, 40), 40.0);
        QVERIFY(boxes.isEmpty());

        // A line of no quantity: a notice, and 0.
        doc(50, 1, D(6, 10), {{"Qty", 0}, {"Rate", 10}});
        // A found line without quantity gives 0 with a notice, whereas finding no document at all
        // gave 0 silently above.
        QCOMPARE(GetRevRate(G.cnYear, D(6, 10), kPrd, kinds, 0), 0.0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Geting revised rate ")));
        QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
    }

    void docLineNetRate()
    {
        MsgRecorder boxes;
        doc(1, 1, D(5, 1), {{"Qty", 4}, {"Rate", 30}, {"Disc1Val", 10}, {"Disc2Val", 10}},
            {{"DiscRate", 10}, {"STaxRate", 5}, {"AddOthRate", 2}, {"LessOthRate", 1}});
        // The line is 4 x 30 = 120 less 20, so 100. The percentages are not chained as in
        // GetRevRate: 100 - 10 + 5 + 2 - 1 = 96, and 96 / 4 = 24.
        QCOMPARE(GetDocLineNetRate(1, kPrd, G.cnYear), (100 - 10 + 5 + 2 - 1) / 4.0);   // every percentage on the line amount
        doc(2, 1, D(5, 1), {{"Qty", 0}, {"Rate", 30}, {"Disc1Val", 10}});
        // 0 x 30 less 10 is -10, kept as it is by the divisor 1. GetRevRate would show a notice
        // here; this helper stays silent.
        QCOMPARE(GetDocLineNetRate(2, kPrd, G.cnYear), -10.0);   // no quantity: divided by 1
        QCOMPARE(GetDocLineNetRate(3, kPrd, G.cnYear), 0.0);
        QVERIFY(boxes.isEmpty());
    }

    void accountGroupType()
    {
        // The type belongs to the group, so the test needs a group and an account in it: 9001 is
        // CASH through 901. The account 9002 does not exist and so matches no type.
        G.cnMst->exec(QStringLiteral("insert into ActGrpMst (ActGrpId, NewId, ActGrpName, ActGrpType) values (901, ?, 'Cash', 'CASH')"),
                      {G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName) values (9001, ?, 901, 'Petty cash')"),
                      {G.intNewId});
        QVERIFY(IsActGrpType(G.cnMst, 9001, QStringLiteral("'CASH', 'BANK', 'INCO', 'EXPN', 'SALE', 'PURC'")));
        QVERIFY(!IsActGrpType(G.cnMst, 9001, QStringLiteral("'BANK', 'PRTY'")));
        QVERIFY(!IsActGrpType(G.cnMst, 9002, QStringLiteral("'CASH'")));
        // A type list cannot change the statement.
        QVERIFY(!IsActGrpType(G.cnMst, 9001, QStringLiteral("'X') or 1=1 or ActGrpType IN ('Y'")));
    }

    void kindTests_data()
    {
        // No kind listed is both inward and outward, and being a note settles neither: 129 is a
        // note that goes no way, and 209 goes outward without being a note.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("note");
        QTest::addColumn<bool>("inward");
        QTest::addColumn<bool>("outward");
        // Every kind of this system; dispatch notes issue, receipt notes receive.
        const struct { int kind; bool note, in, out; } rows[] = {
            {128, 1, 0, 1}, {130, 1, 0, 1}, {131, 1, 0, 1}, {152, 1, 0, 1}, {156, 1, 0, 1}, {157, 1, 0, 1},
            {158, 1, 0, 1}, {159, 1, 0, 1}, {173, 1, 0, 1}, {209, 0, 0, 1}, {125, 1, 1, 0}, {126, 1, 1, 0},
            {127, 1, 1, 0}, {166, 1, 1, 0}, {167, 1, 1, 0}, {168, 1, 1, 0}, {169, 1, 1, 0}, {172, 1, 1, 0},
            {199, 0, 1, 0}, {179, 0, 0, 1}, {180, 0, 1, 0}, {181, 0, 0, 1}, {182, 0, 0, 0}, {82, 0, 0, 1},
            {83, 0, 1, 0},  {85, 0, 0, 0},  {129, 1, 0, 0}, {225, 0, 1, 0}, {0, 0, 0, 0},
        };
        for (const auto& r : rows)
            QTest::newRow(qPrintable(QString::number(r.kind))) << r.kind << r.note << r.in << r.out;
    }
    void kindTests()
    {
        QFETCH(int, kind);
        QFETCH(bool, note);
        QFETCH(bool, inward);
        QFETCH(bool, outward);
        QCOMPARE(IsNoteDocKind(kind), note);
        QCOMPARE(IsInwardDocKind(kind), inward);
        QCOMPARE(IsOutwardDocKind(kind), outward);
    }

    void productByFieldRange()
    {
        MsgRecorder boxes;
        // Emptied first so that no range already in the table can match. Field 6 holds the lower
        // bound and field 7 the upper, both as text.
        G.cnMst->execScript(QStringLiteral("delete from PrdDetFld"));
        // Product 7 covers 10 to 20, product 3 covers 12 to 30.
        for (const auto& [prd, fld, val] : {std::tuple{7, 6, "10"}, {7, 7, "20"}, {3, 6, "12"}, {3, 7, "30"}})
            G.cnMst->exec(QStringLiteral("insert into PrdDetFld (PrdId, PrdFldId, PrdFldVal) values (?,?,?)"),
                          {prd, fld, QString::fromLatin1(val)});
        QCOMPARE(FindPrdByFldRange({}, 5, G.cnMst), 0.0);
        // The lower bound belongs to the range, so 10 finds product 7. 15 lies in both ranges, and
        // the smaller id wins although product 7 was inserted first.
        QCOMPARE(FindPrdByFldRange({}, 10, G.cnMst), 7.0);
        QCOMPARE(FindPrdByFldRange({}, 15, G.cnMst), 3.0);   // both hold it: the first product
        QCOMPARE(FindPrdByFldRange({}, 20, G.cnMst), 3.0);
        QCOMPARE(FindPrdByFldRange({}, 25, G.cnMst), 3.0);
        QCOMPARE(FindPrdByFldRange({}, 31, G.cnMst), 0.0);
        QVERIFY(boxes.isEmpty());
    }

    void clearPurchaseRates()
    {
        const int newId = G.intNewId;
        const qint64 prd = G.cnMst->fetchAll(QStringLiteral("select min(PrdId) from PrdMst where NewId = ?"), {newId}).rows[0][0].toLongLong();
        G.cnMst->execScript(QStringLiteral("delete from PrtyWRate"));
        // Row 1 has a sale rate to keep, row 2 holds nothing once its purchase rate is cleared,
        // and row 3 belongs to another company. So row 1 stays with PurRate 0, row 2 is deleted
        // and row 3 stays.
        G.cnMst->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, PurRate, SalRate) values "
                                     "(1, ?, ?, '1', 5, 7), (2, ?, ?, '1', 5, 0), (3, ?, 99999, '1', 5, 0)"),
                      {newId, prd, newId, prd, newId + 1});
        QProgressBar bar;
        ClearPrdRates(G.cnMst, newId, 1, &bar);
        const db::Table left = G.cnMst->fetchAll(QStringLiteral("select PrtyWRateId, PurRate, SalRate from PrtyWRate order by 1"));
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.value(0, "PrtyWRateId").toInt(), 1);   // still has a sale rate
        QCOMPARE(left.value(0, "PurRate").toDouble(), 0.0);
        QCOMPARE(left.value(1, "PrtyWRateId").toInt(), 3);   // another company's row
        QCOMPARE(bar.value(), bar.maximum());
    }
};

// QProgressBar is a widget and needs a QApplication, so this program cannot use the guiless main.
QV_TEST_MAIN(TestLibFun02)
#include "tst_LibFun02.moc"

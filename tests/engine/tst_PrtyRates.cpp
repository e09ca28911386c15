// Keeping the dated rate table from document lines, and the tax look-ups.
#include "core/LibFun01.h"
#include "engine/PrtyRates.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

namespace {

// Every look-up and clean-up for the first two tests goes by this key, so rates of other products
// in the installation never enter the row counts.
const qint64 kPrd = 90001;
// Months 4 to 12 fall in 2024 and months 1 to 3 in 2025, so D(3, 31) is later than D(4, 1).
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

// Ordered by key and not by RateDate: the row indexes used below follow the order in which rows
// were added, so a back-dated row comes last.
db::Table rows()
{
    return G.cnMst->fetchAll(QStringLiteral("select * from PrtyWRate where PrdId = ? order by PrtyWRateId"), {kPrd});
}

// The purchase rate is always 80% of the sales rate, so a changed sales rate changes both; with
// the tax arguments left out the figures carry tax 0.
PrtyWRateFigures sale(double rate, int taxType = 0, double taxRate = 0)
{
    PrtyWRateFigures f;
    f.salRate = rate;
    f.purRate = rate * 0.8;
    f.taxType = taxType;
    f.taxRate = taxRate;
    f.markDiscRate = 5;
    f.wsMethod = 3;
    return f;
}

}  // namespace

class TestPrtyRates : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    // Runs before each test function. The installation is shared by them all, so rows left by one
    // function would upset the counts of the next.
    void init() { G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId = ?"), {kPrd}); }

    void completeRowsFollowTheSalesRate()
    {
        MsgRecorder boxes;
        UpPrtyWRate(G.cnMst, kPrd, D(5, 1), 0, G.intNewId, sale(100));
        db::Table t = rows();
        QCOMPARE(t.size(), 1);
        QCOMPARE(t.value(0, "RateType").toString(), QStringLiteral("1"));
        // The method is set as the number 3 but read back as text with a trailing blank; comparing
        // with a bare "3" would fail.
        QCOMPARE(t.value(0, "WSMethod").toString(), QStringLiteral("3 "));
        // The single markDiscRate of 5 is expected as a mark-up here, with the discount column at
        // 0.
        QCOMPARE(t.value(0, "MarkRate").toDouble(), 5.0);
        QCOMPARE(t.value(0, "DiscRate").toDouble(), 0.0);
        UpPrtyWRate(G.cnMst, kPrd, D(6, 1), 0, G.intNewId, sale(100));   // same rate, another day: nothing
        QCOMPARE(rows().size(), 1);
        UpPrtyWRate(G.cnMst, kPrd, D(5, 1), 0, G.intNewId, sale(100));   // same day: overwritten
        QCOMPARE(rows().size(), 1);
        // Same day, other rate: the row of 1 May is changed from 100 to 110 in place, so the count
        // stays at 1.
        UpPrtyWRate(G.cnMst, kPrd, D(5, 1), 0, G.intNewId, sale(110));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().value(0, "SalRate").toDouble(), 110.0);
        // An earlier date with another rate: a row in the past; the newest stays newest.
        UpPrtyWRate(G.cnMst, kPrd, D(4, 10), 0, G.intNewId, sale(90));
        t = rows();
        QCOMPARE(t.size(), 2);
        QCOMPARE(db::fromIsoDate(t.value(1, "RateDate")), D(4, 10));
        // A party's own history; a change of tax makes a new row in the tax variant.
        UpPrtyWRate(G.cnMst, kPrd, D(5, 1), 31, G.intNewId, sale(120));
        UpPrtyWRateTax(G.cnMst, kPrd, D(6, 1), 31, G.intNewId, sale(120, 2, 12.5));
        t = rows();
        QCOMPARE(t.size(), 4);
        // The rows are now general 1 May, general 10 April, party 1 May and party 1 June. The last
        // has the same rate of 120 as the one before and exists only because the tax went from 0
        // to 12.5.
        QCOMPARE(t.value(3, "ActId").toInt(), 31);
        QCOMPARE(t.value(3, "TaxRate").toDouble(), 12.5);
        UpPrtyWRate(G.cnMst, kPrd, D(7, 1), 31, G.intNewId, sale(120, 5, 5));   // the plain variant looks at the rate only
        QCOMPARE(rows().size(), 4);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void oneFigureForPartyAndGeneralRows()
    {
        MsgRecorder boxes;
        FlexGrid fg;
        // The size must be set before the cells are filled; column 30 is the highest one used, so
        // fewer than 31 columns would not hold the tax type.
        fg.setCols(35);
        fg.setRows(2);
        fg.setTextMatrix(1, 12, QStringLiteral("150"));   // MRP
        fg.setTextMatrix(1, 30, QStringLiteral("2"));     // tax type
        fg.setTextMatrix(1, 21, QStringLiteral("12.5"));  // tax rate
        UpRatePrd(&fg, 1, G.cnMst, kPrd, D(5, 1), 31, 1, 100, G.intNewId, 1, 1);
        db::Table t = rows();
        QCOMPARE(t.size(), 2);
        // One call with a party writes two rows, the party's own (type 2) first and then the
        // general one (type 1, ActId 0).
        QCOMPARE(t.value(0, "RateType").toString(), QStringLiteral("2"));
        QCOMPARE(t.value(0, "ActId").toInt(), 31);
        QCOMPARE(t.value(1, "RateType").toString(), QStringLiteral("1"));
        QCOMPARE(t.value(1, "ActId").toInt(), 0);
        QCOMPARE(t.value(1, "MRP").toDouble(), 150.0);
        QCOMPARE(t.value(1, "TaxRate").toDouble(), 12.5);
        UpRatePrd(&fg, 1, G.cnMst, kPrd, D(6, 1), 31, 3, 99, G.intNewId, 1, 1);   // kind 3 is not kept here
        UpRatePrd(&fg, 1, G.cnMst, kPrd, D(6, 1), 31, 1, 100, G.intNewId, 1, 1);  // unchanged on another day
        QCOMPARE(rows().size(), 2);
        UpRatePrd(&fg, 1, G.cnMst, kPrd, D(6, 1), 0, 1, 105, G.intNewId, 1, 1);   // no party: the general row only
        QCOMPARE(rows().size(), 3);

        // Written directly: a figure equal on another day moves the row.
        const qint64 general = rows().value(2, "PrtyWRateId").toLongLong();
        // 105 equals the stored figure, so no row is added and the date goes from 1 June to 1
        // July.
        SaveRateRow(nullptr, 0, G.cnMst, general, G.intNewId, kPrd, 0, 105, 1, D(7, 1));
        QCOMPARE(rows().size(), 3);
        QCOMPARE(db::fromIsoDate(rows().value(2, "RateDate")), D(7, 1));
        // A different figure adds a row instead of moving one; kind 3 puts the 180 in the MRP
        // column.
        SaveRateRow(nullptr, 0, G.cnMst, general, G.intNewId, kPrd, 0, 180, 3, D(8, 1));
        QCOMPARE(rows().size(), 4);
        QCOMPARE(rows().value(3, "MRP").toDouble(), 180.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void taxOfProductGroupOrMainGroup()
    {
        MsgRecorder boxes;
        const qint64 prd = Val(GetFldVal(G.cnMst, QStringLiteral("select min(PrdId) from PrdMst where NewId = ?"), {G.intNewId}));
        const qint64 grp = Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpId from PrdMst where PrdId = ?"), {prd}));
        const qint64 mn = Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"), {grp}));
        // Products, groups and main groups all keep their rates under PrdId, so the three keys are
        // cleared together before the look-ups.
        G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId in (?, ?, ?)"), {prd, grp, mn});
        // DefType tells whose key PrdId holds: 3 for the main group (tax type 4, rate 8), 2 for
        // the group (tax type 0, rate 9).
        G.cnMst->exec(QStringLiteral("insert into PrtyWRate (NewId, PrdId, RateType, RateDate, TaxType, TaxRate, DefType) values "
                                     "(?, ?, '1', ?, 4, 8, '3'), (?, ?, '1', ?, 0, 9, '2')"),
                      {G.intNewId, mn, D(4, 1), G.intNewId, grp, D(4, 1)});
        QCOMPARE(GetTaxInfo(prd, D(5, 1), G.intNewId, G.cnMst, 1), 4.0);   // the group's row has no tax type
        // The rate comes from the same row as the tax type: 8 of the main group, not the 9 of the
        // group row that was passed over.
        QCOMPARE(GetTaxInfo(prd, D(5, 1), G.intNewId, G.cnMst, 2), 8.0);
        G.cnMst->exec(QStringLiteral("insert into PrtyWRate (NewId, PrdId, RateType, RateDate, TaxType, TaxRate, DefType) values "
                                     "(?, ?, '1', ?, 2, 12.5, '1')"),
                      {G.intNewId, prd, D(5, 2)});
        QCOMPARE(GetTaxInfo(prd, D(5, 1), G.intNewId, G.cnMst, 2), 8.0);   // not yet in force
        QCOMPARE(GetTaxInfo(prd, D(5, 2), G.intNewId, G.cnMst, 2), 12.5);
        // An unknown last argument gives 0 without a message, as the empty recorder on the next
        // line confirms.
        QCOMPARE(GetTaxInfo(prd, D(5, 2), G.intNewId, G.cnMst, 3), 0.0);
        QVERIFY(boxes.isEmpty());
        // A product missing from the master: reported, then looked for as group 0.
        QCOMPARE(GetTaxInfo(99999, D(5, 2), G.intNewId, G.cnMst, 2), 0.0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Util-01/10) ")));

        FlexGrid fg;
        fg.setCols(5);
        fg.setRows(3);
        // FillGridTax is given no row number; it writes to the grid's current row, so row 2 must
        // be chosen first. Columns 3 and 4 then receive type and rate.
        fg.setRow(2);
        FillGridTax(&fg, prd, D(5, 2), G.cnMst, 3, 4);
        QCOMPARE(fg.textMatrix(2, 3), QStringLiteral("2"));
        QCOMPARE(fg.textMatrix(2, 4), QStringLiteral("12.5"));
        // init() clears only kPrd, so the rows of these three keys have to be removed here.
        G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId in (?, ?, ?)"), {prd, grp, mn});
    }
};

QV_TEST_MAIN(TestPrtyRates)
#include "tst_PrtyRates.moc"

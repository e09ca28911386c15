// Values read back from past document lines: newest, oldest and a day's line,
// party and salesman filters, and the previous year's sale rate.
#include "admin/Installation.h"
#include "core/LibFun01.h"
#include "core/LibPastLines.h"
#include "engine/LastLine.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

namespace {

const qint64 kPrd = 90001;
// January to March belong to 2025 and the other months to 2024, so the dates follow one
// April-to-March year.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

// Writes a document with exactly one line, for the product shared by these tests. A negative oldId
// stands for the working year; a line for another year's file must pass that year's id.
void line(const db::ConnPtr& cn, qint64 spId, int kind, const QDate& date, const QVariantMap& values,
          const QVariantMap& head = {}, int oldId = -1)
{
    InsertDoc(cn, spId, kind, date, G.intNewId, oldId < 0 ? G.intOldId : oldId, head, {values}, kPrd);
}

}  // namespace

// init() clears sales, orders and opening stock before each test, so document ids start again from
// 1. It leaves the list of years alone, so the test that adds a year removes it itself.
class TestPastLines : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    void init()
    {
        G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet; delete from OpStk; delete from SPOrd; "
                                            "delete from SPOrdDet;"));
    }

    void pastLineByModeAndCode()
    {
        MsgRecorder boxes;
        // The later document is inserted first, so the order of insertion cannot pass for the
        // order of dates.
        line(G.cnYear, 2, 1, D(6, 1), {{"Qty", 4}, {"Rate", 20}, {"PrdExt5", "0712"}, {"ExRate", 12}});
        line(G.cnYear, 1, 1, D(5, 1), {{"Qty", 3}, {"Rate", 10}, {"UnitId", 2}, {"ExumRate", 8}});
        // This is the latest line of all. A lookup that ignored the kind would return its 99.
        line(G.cnYear, 3, 6, D(7, 1), {{"Qty", 9}, {"Rate", 99}});   // another kind
        // Mode 1 reads the newest line, 2 the oldest and 3 the line of the given day. The code
        // selects the column.
        auto past = [](int mode, qint64 code, const QDate& day = QDate()) {
            return GetPastLineValue(G.cnYear, kPrd, 1, G.intNewId, G.intOldId, mode, code, day);
        };
        QCOMPARE(past(1, 2), 20.0);
        QCOMPARE(past(2, 2), 10.0);
        // On 1 May code 1 gives the quantity 3, and code 3 below gives the unit 2.
        QCOMPARE(past(3, 1, D(5, 1)), 3.0);
        QCOMPARE(past(3, 3, D(5, 1)), 2.0);
        QCOMPARE(past(2, 10), 8.0);
        QCOMPARE(past(3, 2, D(5, 2)), 0.0);   // no line that day
        QCOMPARE(past(1, 18), 12.0);
        // The first character of "0712" is "0", so the 0 here is a value read from the line and
        // not a missing one.
        QCOMPARE(past(1, 11), 0.0);           // first character of "0712"
        QCOMPARE(past(2, 11), 0.0);
        QCOMPARE(past(1, 12), 0.0);           // a code of no column
        QCOMPARE(past(4, 2), 0.0);
        QCOMPARE(GetPastLineValue(G.cnYear, kPrd, 5, G.intNewId, G.intOldId, 1, 2, QDate()), 0.0);   // no line of the kind
        // Opening-stock tax of kind 99, the newest order's rate.
        G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, TaxType, TaxRate) values (?,?,99,?,'3',4.5)"),
                       {G.intNewId, G.intOldId, kPrd});
        // Kind 99 has no document lines here; its tax type "3" and rate 4.5 come from the opening
        // stock row.
        QCOMPARE(GetPastLineValue(G.cnYear, kPrd, 99, G.intNewId, G.intOldId, 1, 11, QDate()), 3.0);
        QCOMPARE(GetPastLineValue(G.cnYear, kPrd, 99, G.intNewId, G.intOldId, 1, 18, QDate()), 4.5);
        G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate) values (1,?,?,2,?), (2,?,?,2,?)"),
                       {G.intNewId, G.intOldId, D(5, 1), G.intNewId, G.intOldId, D(6, 1)});
        G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdId, PrdId, Rate) values (1,?,7), (2,?,8)"), {kPrd, kPrd});
        // Kind 2 with code 20 reads the order tables. Order 2 is a month newer than order 1, so
        // its rate 8 wins over 7.
        QCOMPARE(GetPastLineValue(G.cnYear, kPrd, 2, G.intNewId, G.intOldId, 1, 20, QDate()), 8.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));

        // An empty value: a notice, and 0.
        G.cnYear->exec(QStringLiteral("update SPDet set MRPRate = null"));
        // A missing line gives a silent 0, as above, but a line whose column is null gives 0 and a
        // notice.
        QCOMPARE(past(1, 8), 0.0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Fun 01/18) ")));
        QCOMPARE(boxes.last().title, QStringLiteral("Information message"));
    }

    void lastLineOfAPartyOrSalesman()
    {
        MsgRecorder boxes;
        line(G.cnYear, 1, 128, D(5, 1), {{"Rate", 10}, {"MRPRate", 30}, {"SubRate", 2}, {"PrdExt5", "0712"}},
             {{"Act1Id", 31}, {"SManId", 5}});
        line(G.cnYear, 2, 128, D(6, 1), {{"Rate", 20}, {"MRPRate", 40}, {"SubRate", 3}}, {{"Act1Id", 32}, {"SManId", 6}});
        // The argument named party serves as the salesman id when the code is 13, so last(13, 5)
        // finds the line of salesman 5.
        auto last = [](qint64 code, qint64 party, int mode = 1) {
            return GetLastLineValue(G.cnYear, kPrd, 128, G.intNewId, G.intOldId, mode, code, party, QString(), false);
        };
        QCOMPARE(last(2, 0), 20.0);
        QCOMPARE(last(2, 31), 10.0);
        // Party 31 bought at a retail rate of 30, yet the newest line of any party gives 40.
        QCOMPARE(last(8, 31), 40.0);     // the retail rate ignores the party
        QCOMPARE(last(13, 5), 2.0);      // by salesman
        // Two characters are read here, "07", where GetPastLineValue takes only the first.
        QCOMPARE(last(11, 31), 7.0);     // first two characters of "0712"
        QCOMPARE(last(8, 0, 2), 30.0);   // the earliest line's retail rate
        // The oldest line is available for the retail rate above but not for code 2, which gives 0
        // in mode 2.
        QCOMPARE(last(2, 0, 2), 0.0);
        QCOMPARE(last(3, 0), 0.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void saleRateFallsBackToThePreviousYear()
    {
        MsgRecorder boxes;
        // The added year ends the day before the working year starts, which is what makes it the
        // previous one.
        const int prev = admin::AddYear(inst->folder(), G.intNewId, G.dtFrDt.addYears(-1), G.dtFrDt.addDays(-1));
        auto prevYear = admin::OpenYearDb(inst->folder(), prev);
        // The two rates differ, so a result of 55 or 66 would tell which column was read.
        line(prevYear, 1, 128, G.dtFrDt.addDays(-10), {{"SalRate", 55}, {"SalesRate", 66}}, {}, prev);
        auto saleRate = [](qint64 kind, bool flag, const QString& kinds = QString()) {
            return GetLastLineValue(G.cnYear, kPrd, kind, G.intNewId, G.intOldId, 1, 12, 0, kinds, flag);
        };
        QCOMPARE(saleRate(128, false), 55.0);
        QCOMPARE(saleRate(128, true), 0.0);   // the other sale rate has no fall-back
        line(G.cnYear, 1, 128, D(5, 1), {{"SalRate", 12}});
        line(G.cnYear, 2, 131, D(6, 1), {{"SalRate", 13}});
        // Once the working year has a sale line, its 12 is used and the 55 of the previous year no
        // longer matters.
        QCOMPARE(saleRate(128, false), 12.0);
        // The newest line among both kinds is taken: 13 from 1 June, not 12 from 1 May.
        QCOMPARE(saleRate(0, false, QStringLiteral("128, 131")), 13.0);   // no kind: the list
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        G.cnSys->exec(QStringLiteral("delete from OldMst where OldId = ?"), {prev});
    }
};

QV_TEST_MAIN(TestPastLines)
#include "tst_PastLines.moc"

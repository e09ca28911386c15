// The stock valuation, moving items, bank statement, movement by product
// list, stock position and date-wise movement: their runs against the stock
// engine on the demo, the rate chains, the figures of small fixtures, and
// the dialogs' checks and hand-overs.
#include "platform/db/Runs.h"
#include "core/LibFun01.h"
#include "engine/PostingFixture.h"
#include "engine/Rates.h"
#include "engine/Stock.h"
#include "engine/ValuationRates.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "reports/RptStkLdg.h"
#include "reports/RptStkPosTree.h"
#include "reports/RptStkVal.h"
#include "reports/StkReportRuns.h"
#include "reports/rptBnkStkSt.h"
#include "reports/rptStkMntDtPrd.h"
#include "reports/rptStkMntTreeSel.h"
#include "support/ReportCapture.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

using namespace valrates;

namespace {

// Runs a query on the work database and gives the first column of its first row. Callers pass
// select count(*) statements, which yield one row even when nothing matches, so the result of
// next() is not looked at; a query that can come back empty does not belong here.
qint64 count(const QString& sql, const QVariantList& p = {})
{
    auto rs = G.cnWork->query(sql, p);
    rs.next();
    return rs.value(0).toLongLong();
}

// Built anew on each call, so it carries the connections G holds at that moment, which are set up
// only once initTestCase has run. The order is positional: master, year, work, then cnDatSet.
StkMntConnections conns() { return {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}; }

// The runs that take groupIds want the groups spelled out, so "every product" is asked for by
// listing every group of the current company. The fixture group is among them once initTestCase
// has inserted it.
QList<qint64> allGroups()
{
    QList<qint64> g;
    auto rs = G.cnMst->query(QStringLiteral("select PrdGrpId from PrdGrpMst where NewId = ?"), {G.intNewId});
    while (rs.next())
        g << rs.lng(QStringLiteral("PrdGrpId"));
    return g;
}

// The opening-stock rate as the reports read it, one product at a time.
double openingRate(qint64 prd)
{
    // The order by OpStkId decides which row answers when a product has several opening rows: the
    // lowest id. The valuation test uses this as its own reading of the opening step, to compare
    // with what the bulk fill stored.
    return Val(GetFldVal(G.cnYear, QStringLiteral("select Rate from OpStk where DocId in (84, 85, 98, 99) and NewId = ? and OldId = ? "
                                                  "and PrdId = ? order by OpStkId"),
                         {G.intNewId, G.intOldId, prd}));
}

}  // namespace

// Checks the stock reports in two layers: the fills are called directly under fixed run numbers
// 701 to 716 and their rows compared with the stock engine or with worked figures, then the
// dialogs are driven and their captured report jobs examined. Qt Test runs the slots in the order
// they are declared, and they share one installation, so products accumulate: the dialog slots
// look for "Moving piece", "Bank piece", "Pos low" and "Daily piece", which earlier slots made.
// Moving a slot, or running a dialog slot alone, breaks those checks.
class TestStkReports : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // Hands out the product ids and writes the stock movements; a call to store names the kind,
    // the day, the product and the quantity.
    Postings post;
    // Fixed ids for the fixture's sub group and main group. The product trees address the sub
    // group by the key "S" followed by its id, here S9202.
    qint64 group = 9202, mainGroup = 9201;
    // The number of the last bill written. It only rises, because the newest-line rule breaks a
    // tie on the day by the higher bill number.
    qint64 spId = 0;

    // A product of the fixture group with its levels.
    qint64 product(const QString& name, double minLevel = 0, double maxLevel = 0)
    {
        // The id is taken first because the product code is made from it, for example F and the
        // id. The unit is the lowest UnitId in the master, which positionColumns relies on when it
        // checks the unit's name, and no rate is written to the master row, so a chain that asks
        // for a master rate moves on to its next step.
        const qint64 p = post.newProduct();
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id, PrdMinLevel, PrdMaxLevel) "
                                     "values (?, ?, ?, ?, ?, (select min(UnitId) from UnitMst), ?, ?)"),
                      {p, G.intNewId, name, QStringLiteral("F%1").arg(p), group, minLevel, maxLevel});
        return p;
    }
    void opening(qint64 prd, double qty, double rate)
    {
        // DocId 85 is one of the four document kinds openingRate reads. Each call adds a row and
        // replaces none, so calling twice gives a product two opening rows, as the test of the
        // first opening row needs.
        InsertRow(G.cnYear, QStringLiteral("OpStk"), QStringLiteral("OpStkId"),
                  {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("OldId"), G.intOldId}, {QStringLiteral("DocId"), 85},
                   {QStringLiteral("PrdId"), prd}, {QStringLiteral("Qty"), qty}, {QStringLiteral("Rate"), rate}});
    }
    // A bill of one line (header percentages in head).
    void bill(int kind, const QDate& d, qint64 prd, double qty, double rate, QVariantMap head = {}, QVariantMap line = {})
    {
        // The quantity and rate arguments overwrite entries of the same name in line. The map was
        // passed by value, so the caller's copy keeps its contents.
        line.insert(QStringLiteral("Qty"), qty);
        line.insert(QStringLiteral("Rate"), rate);
        // The number is raised before use, so a bill written later outranks the ones before it on
        // the same day. Code that writes bills without this helper must raise spId too.
        InsertDoc(G.cnYear, ++spId, kind, d, G.intNewId, G.intOldId, head, {line}, prd);
    }

private slots:
    void initTestCase()
    {
        // Comes first, since the statements below already work through the connections in G.
        inst = std::make_unique<TestInstallation>(300);
        // The dialogs and the PDF test open their templates from G.strAppPath, so the templates
        // are copied there before a report runs. A copy that fails stops the set-up here, where
        // the cause is clear, and not later in a report.
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        // These group names are written in mixed case on purpose of the later checks: the position
        // run is expected to return them as FIXTURES and TEST PIECES.
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (?, ?, 'Fixtures')"),
                      {mainGroup, G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName) values (?, ?, ?, 'Test pieces')"),
                      {group, G.intNewId, mainGroup});
        // Starts the fixture's bills 1000 above the highest number in use; with an empty SP table
        // coalesce makes the start 1000. As bill raises the number first, the first bill written
        // is then 1001.
        auto rs = G.cnYear->query(QStringLiteral("select coalesce(max(SPId), 0) + 1000 from SP"));
        rs.next();
        spId = rs.value(0).toLongLong();
    }
    void cleanupTestCase() { inst.reset(); }

    // Every demo product: the valuation's and the position's balances are
    // the stock engine's, and the valuation's rate is the chain asked one
    // product at a time.
    void valuationAndPositionAgreeWithTheEngine()
    {
        // A day inside the year, not its last, so that the date limit takes part in the
        // comparison. For a year starting on 1 April this is 4 January.
        const QDate asOn = G.dtFrDt.addMonths(9).addDays(3);
        StkValOptions v;
        v.to = asOn;
        v.method = 0;
        v.newId = G.intNewId;
        v.oldId = G.intOldId;
        v.yearStart = G.dtFrDt;
        // The return value is the number of rows written. The run number 701 marks these rows in a
        // table that other runs share, so each read and delete below names it. With no group set,
        // the run covers the whole company.
        const int rows = FillTempTbl1(v, 701, conns());
        QVERIFY(rows >= inst->demo().products);
        const db::Table t = G.cnWork->fetchAll(QStringLiteral("select PrdId, BalQty, Rate, TotQty from TempTbl1 where TempTbl1Id = 701"));
        QCOMPARE(t.size(), rows);
        int priced = 0, fromPurchase = 0;
        for (const QVariantList& r : t.rows) {
            const qint64 p = r.at(0).toLongLong();
            // The engine is asked for a period of one day, with both ends on asOn; "CL" selects
            // the closing balance. Comparing product by product checks the bulk fill against the
            // single-product routine.
            QCOMPARE(r.at(1).toDouble(), GetOpClStk(asOn, asOn, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId));
            // The chain is rebuilt by hand: the purchase kinds first, then the opening rate, then
            // kind 147. A rate of 0 counts as no answer and passes the question on, so the order
            // of these three steps decides the value.
            double rate = GetValRate(G.cnYear, asOn, p, QLatin1String(kPurchase20), QStringLiteral("Tns"), QStringLiteral("Pur"));
            // Counted before the fallbacks below can fill in the rate, so it holds only the
            // products priced by the purchase step.
            fromPurchase += rate != 0;
            if (rate == 0)
                rate = openingRate(p);
            if (rate == 0)
                rate = GetValRate(G.cnYear, asOn, p, QStringLiteral("147"), QStringLiteral("Tns"), QStringLiteral("Pur"));
            QCOMPARE(r.at(2).toDouble(), rate);
            // The valuation leaves the moved quantity at nothing; a null in the column would also
            // read as 0.0 here.
            QCOMPARE(r.at(3).toDouble(), 0.0);
            priced += rate != 0;
        }
        // Guards against an empty success: if both sides gave 0 for each product, the comparisons
        // above would pass and prove little. More than ten products must be priced by purchases
        // and at least one by a fallback.
        QVERIFY2(fromPurchase > 10 && priced > fromPurchase, "the demo values by purchase bills and by opening rates");

        StkPosOptions s;
        s.asOn = asOn;
        s.groupIds = allGroups();
        s.newId = G.intNewId;
        s.oldId = G.intOldId;
        s.yearStart = G.dtFrDt;
        // Both runs cover the same products, one by naming no group and the other by listing all
        // groups, so their row counts must agree.
        QCOMPARE(FillStkPos(s, 702, conns()), rows);
        const db::Table pos = G.cnWork->fetchAll(QStringLiteral("select PrdId, BalStk, Dificit, OverStk from StkPos where StkPosId = 702"));
        int deficits = 0, excesses = 0;
        for (const QVariantList& r : pos.rows) {
            // Same question to the engine as for the valuation, now against BalStk, so the two
            // reports are tied to one balance.
            QCOMPARE(r.at(1).toDouble(), GetOpClStk(asOn, asOn, r.at(0).toLongLong(), G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId));
            deficits += r.at(2).toDouble() > 0;
            excesses += r.at(3).toDouble() > 0;
        }
        // Shows that the demo holds products on both sides of their levels; the exact figures are
        // worked out in positionColumns.
        QVERIFY2(deficits > 0 && excesses > 0, "the demo's levels give deficits and excesses");
        G.cnWork->exec(QStringLiteral("delete from TempTbl1 where TempTbl1Id = 701"));
        G.cnWork->exec(QStringLiteral("delete from StkPos where StkPosId = 702"));
    }

    // The period figures of the moving items and the bank statement are the
    // engine's sums for every demo product.
    void periodFiguresAgreeWithTheEngine()
    {
        // The period starts two months into the year, so its opening balance is made of the year's
        // opening stock plus the movements before it, not of the opening rows alone.
        const QDate from = G.dtFrDt.addMonths(2), to = G.dtFrDt.addMonths(7);
        // Asks for a balance by position: "OP" is the stock at the start of the period, "CL" the
        // stock at its end.
        auto engine = [&](qint64 p, const char* which) {
            return GetOpClStk(from, to, p, G.cnYear, QLatin1String(which), G.intNewId, G.intOldId);
        };
        // Sums the movements of one class over the period, "REC" for receipts and "ISS" for
        // issues. Kinds such as 223 change the balance but are in neither class, so opening plus
        // receipts less issues need not give the closing.
        auto cls = [&](qint64 p, const char* c) { return GetStkQtyByKind(from, to, p, G.cnYear, QLatin1String(c), G.intNewId, G.intOldId); };
        StkValOptions v;
        v.variant = MovVariant::Fast;
        v.from = from;
        v.to = to;
        v.newId = G.intNewId;
        v.oldId = G.intOldId;
        v.yearStart = G.dtFrDt;
        FillTempTbl1(v, 703, conns());
        // The same options are filled again under another run number with only the variant
        // changed, so both sets of rows are there together and can be compared.
        v.variant = MovVariant::NonMoving;
        FillTempTbl1(v, 704, conns());
        const db::Table fast = G.cnWork->fetchAll(QStringLiteral("select PrdId, BalQty, TotQty from TempTbl1 where TempTbl1Id = 703"));
        QSet<qint64> still;
        for (const QVariantList& r : fast.rows) {
            const qint64 p = r.at(0).toLongLong();
            QCOMPARE(r.at(1).toDouble(), engine(p, "CL"));
            // The moved quantity adds both directions; it is not the net change.
            QCOMPARE(r.at(2).toDouble(), cls(p, "REC") + cls(p, "ISS"));
            // The products without movement are worked out from the engine, so the non-moving run
            // is checked against a source other than itself.
            if (cls(p, "REC") == 0 && cls(p, "ISS") == 0)
                still.insert(p);
        }
        const db::Table non = G.cnWork->fetchAll(QStringLiteral("select PrdId, BalQty from TempTbl1 where TempTbl1Id = 704"));
        // Equal sizes here, together with the membership check in the loop, make the two sets the
        // same as long as the run writes one row per product.
        QCOMPARE(non.size(), still.size());
        for (const QVariantList& r : non.rows) {
            QVERIFY(still.contains(r.at(0).toLongLong()));
            // The non-moving run stores the opening balance at the From date, where the fast run
            // stores the closing. The two differ for a product that only a kind outside both
            // classes has changed.
            QCOMPARE(r.at(1).toDouble(), engine(r.at(0).toLongLong(), "OP"));
        }

        StkClassOptions b;
        b.from = from;
        b.to = to;
        b.groupIds = allGroups();
        b.newId = G.intNewId;
        b.oldId = G.intOldId;
        b.yearStart = G.dtFrDt;
        FillStkMntClasses(b, 705, conns());
        const db::Table bank = G.cnWork->fetchAll(QStringLiteral("select PrdId, OpQty, RctQty, IsuQty, ClStk from StkMnt where StkId = 705"));
        // Without enough rows the loop below would check next to nothing.
        QVERIFY(bank.size() > 10);
        for (const QVariantList& r : bank.rows) {
            const qint64 p = r.at(0).toLongLong();
            QCOMPARE(r.at(2).toDouble(), cls(p, "REC"));
            QCOMPARE(r.at(3).toDouble(), cls(p, "ISS"));
            QCOMPARE(r.at(4).toDouble(), engine(p, "CL"));
            // The statement's opening is worked backwards as closing less receipts plus issues. It
            // is therefore not compared with the engine's "OP": a movement in neither class ends
            // up inside this opening, so that the four printed figures add up.
            QCOMPARE(r.at(1).toDouble(), r.at(4).toDouble() - r.at(2).toDouble() + r.at(3).toDouble());
        }
        G.cnWork->exec(QStringLiteral("delete from TempTbl1 where TempTbl1Id in (703, 704)"));
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId = 705"));
    }

    // The steps of each report's chain, in their order, on four products:
    // a purchase line, only an opening rate with a kind-147 line, only a
    // kind-147 line, nothing.
    void rateChains()
    {
        // The bills are dated 30 days into the year and the rates asked at 60 days, which leaves
        // room for a bill after the date that must be passed over.
        const QDate d = G.dtFrDt.addDays(30), asOn = G.dtFrDt.addDays(60);
        const qint64 a = product(QStringLiteral("Chain purchase")), b = product(QStringLiteral("Chain opening")),
                     c = product(QStringLiteral("Chain 147")), n = product(QStringLiteral("Chain nothing"));
        // Product a has both an opening rate and a purchase line, so its result tells which step a
        // chain asks first: 40 when purchases come first, 30 when the opening rate does.
        opening(a, 5, 30);
        bill(1, d, a, 10, 40);
        bill(1, asOn.addDays(1), a, 10, 99);   // after the date: not read
        opening(b, 5, 25);
        bill(147, d, b, 4, 60);
        bill(147, d, c, 4, 61);
        // The order here is the order of the four rates in each case below; changing one means
        // changing the other.
        const QList<qint64> prds{a, b, c, n};
        struct Case {
            RateReport report;
            int method;
            double rates[4];
        };
        // Read a row as a, b, c, n. For MovingItems with method 0, a has a purchase line at 40; b
        // has only its kind-147 bill, which is not asked, so its opening rate 25 answers; c has no
        // opening row either and ends at 0.
        const Case cases[] = {
            {RateReport::Valuation, 0, {40, 60, 61, 0}},      // 147 is among its purchase kinds
            {RateReport::MovingItems, 0, {40, 25, 0, 0}},     // not among these, and no kind-147 step
            {RateReport::BankStatement, 0, {40, 25, 0, 0}},
            {RateReport::ByList, 0, {40, 60, 61, 0}},
            {RateReport::Valuation, 2, {30, 25, 61, 0}},      // master rate, opening rate, then kind 147
            {RateReport::MovingItems, 2, {30, 25, 0, 0}},
            {RateReport::Valuation, 1, {0, 0, 0, 0}},         // no sales line: the opening rate is not asked
            {RateReport::ByList, 1, {30, 25, 0, 0}},          // every method falls back to the opening rate
        };
        const RateSources src{G.cnMst, G.cnYear, G.intNewId, G.intOldId};
        for (const Case& k : cases) {
            // ReportRateChain turns the report and method into a list of steps, and ValuationRates
            // works through it for the whole product list at once. A product missing from the hash
            // reads as 0 through value(), so n passes whether it is absent or stored as 0.
            const QHash<qint64, double> r = ValuationRates(src, asOn, ReportRateChain(k.report, k.method), prds);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(r.value(prds.at(i)), k.rates[i]);
        }
    }

    // The newest line is the latest date, then the later bill, then the later
    // line of a bill, whatever the kind and the order the lines are read in;
    // the opening rate is the first opening row's, even when it is 0.
    void newestLineAndFirstOpeningRow()
    {
        // The offsets in the cases are 0 or negative, so the bills all lie before asOn and none is
        // left out because of its date.
        const QDate d = G.dtFrDt.addDays(50), asOn = G.dtFrDt.addDays(70);
        struct Bill {
            int kind, days;         // the day: d + days
            QList<double> rates;    // one line each, in the bill's order
        };
        struct Case {
            const char* name;
            QList<Bill> bills;      // written in this order (bill numbers rise)
            QList<double> openingRates;
            double rate;
        };
        // In the third case the bill at 31 has the lowest number but the latest day, so the day
        // wins over the number. In the fifth, the newest line has rate 0: the search does not go
        // back to the older 50 but leaves the step, and the opening rate 55 answers. In the last,
        // the first opening row holds 0, and the second row's 30 is not tried.
        const Case cases[] = {
            {"same day: the later bill, of a kind read earlier", {{6, 0, {21}}, {1, 0, {22}}}, {}, 22},
            {"same day: the later bill, of a kind read later", {{1, 0, {23}}, {6, 0, {24}}}, {}, 24},
            {"a later bill of an earlier day", {{1, 0, {31}}, {6, -3, {32}}, {1, -2, {33}}}, {}, 31},
            {"two lines of one bill: the later line", {{1, -1, {40}}, {8, 0, {41, 42}}}, {}, 42},
            {"the newest line at rate 0 leaves the opening rate", {{1, -1, {50}}, {6, 0, {0}}}, {55}, 55},
            {"the first opening row at rate 0 gives no rate", {}, {0, 30}, 0},
        };
        const RateSources src{G.cnMst, G.cnYear, G.intNewId, G.intOldId};
        for (const Case& c : cases) {
            // A new product for each case keeps the bills of one case out of the next; the case's
            // text serves as its name.
            const qint64 p = product(QString::fromLatin1(c.name));
            for (double r : c.openingRates)
                opening(p, 1, r);
            for (const Bill& b : c.bills) {
                QList<QVariantMap> lines;
                for (double r : b.rates)
                    lines << QVariantMap{{QStringLiteral("Qty"), 1.0}, {QStringLiteral("Rate"), r}};
                // The lines of a bill go in together under one number, in the order of b.rates,
                // which is what lets the fourth case tell the later line, 42, from the earlier 41.
                InsertDoc(G.cnYear, ++spId, b.kind, d.addDays(b.days), G.intNewId, G.intOldId, {}, lines, p);
            }
            // Asked alone, and in a list too long to go into the statement,
            // whose lines then come in another order.
            QList<qint64> many{p};
            // The negative numbers only make the list long; nothing is checked for them.
            for (qint64 i = 1; i <= 600; ++i)
                many << -i;
            // Both ways of asking must give the same rate, so the choice of the newest line may
            // not lean on the order in which the database returns the rows.
            for (const QList<qint64>& prds : {QList<qint64>{p}, many}) {
                const QHash<qint64, double> r = ValuationRates(src, asOn, ReportRateChain(RateReport::Valuation, 0), prds);
                // Compared exactly, which works because the rates are whole numbers, and through
                // QVERIFY2 so that a failure names its case.
                QVERIFY2(r.value(p) == c.rate, c.name);
            }
        }
    }

    // The net rate of the last purchase line; a line of quantity 0 gives 0
    // without a message and the chain goes on to the opening rate.
    void lastNetRate()
    {
        // Stands for the whole test: the check at the end demands that no message appeared, also
        // for the line of quantity 0.
        MsgRecorder rec;
        const QDate d = G.dtFrDt.addDays(40);
        const qint64 p = product(QStringLiteral("Net rate")), z = product(QStringLiteral("Zero line"));
        // 10 pieces at 20 are 200; 2 percent tax adds 4, and 204 over 10 pieces is 20.40.
        bill(1, d, p, 10, 20, {{QStringLiteral("STaxRate"), 2.0}});
        QCOMPARE(GetLastNetRate(G.cnYear, d, p, QLatin1String(kPurchase19)), 20.4);
        // Discount values come off the gross, each percentage on that gross.
        bill(1, d.addDays(1), p, 10, 20, {{QStringLiteral("DiscRate"), 10.0}, {QStringLiteral("STaxRate"), 5.0}},
             {{QStringLiteral("Disc1Val"), 20.0}});
        // The gross is 200 less the line's discount value 20, so 180. Of that, 10 percent discount
        // is 18 and 5 percent tax is 9, both taken on 180; 180 - 18 + 9 = 171, or 17.10 a piece.
        // Taking the tax after the discount would give 17.01.
        QCOMPARE(GetLastNetRate(G.cnYear, d.addDays(1), p, QLatin1String(kPurchase19)), 17.1);
        // The day before the first bill: no line to read gives 0.
        QCOMPARE(GetLastNetRate(G.cnYear, d.addDays(-1), p, QLatin1String(kPurchase19)), 0.0);
        opening(z, 1, 15);
        // With no pieces to spread the amount over there is no net rate, so the routine must
        // answer 0 and not divide.
        bill(1, d, z, 0, 20, {{QStringLiteral("STaxRate"), 2.0}});
        QCOMPARE(GetLastNetRate(G.cnYear, d, z, QLatin1String(kPurchase19)), 0.0);
        // The chain is asked as of d, so the second bill of p, a day later, does not count and
        // 20.4 stays its rate. For z the net rate is 0 and the opening rate 15 follows.
        const QHash<qint64, double> r = ValuationRates({G.cnMst, G.cnYear, G.intNewId, G.intOldId}, d,
                                                       ReportRateChain(RateReport::BankStatement, 4), {p, z});
        QCOMPARE(r.value(p), 20.4);
        QCOMPARE(r.value(z), 15.0);
        // The revised net rate: the line's discount and extra rate, then the bill's tax.
        const qint64 v = product(QStringLiteral("Revised rate"));
        bill(1, d, v, 10, 100, {{QStringLiteral("STaxRate"), 5.0}},
             {{QStringLiteral("Disc1Rate"), 10.0}, {QStringLiteral("ExRate"), 10.0}});
        // The percentages follow one another: 100 less 10 percent is 90, plus 10 percent is 99,
        // plus 5 percent tax is 103.95. Adding them all on the 100 would give 105.
        QCOMPARE(ValuationRates({G.cnMst, G.cnYear, G.intNewId, G.intOldId}, d, ReportRateChain(RateReport::Valuation, 4), {v}).value(v),
                 103.95);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // One product with known movements, filled once for each margin. The closing is 100 + 30 - 20
    // + 5 = 115, and its only rate is the opening rate 50, which the margin then raises or lowers.
    void bankStatementFiguresAndMargin()
    {
        const qint64 p = product(QStringLiteral("Bank piece"));
        opening(p, 100, 50);
        const QDate d = G.dtFrDt.addDays(10);
        post.store(125, d, p, 30);
        post.store(128, d.addDays(1), p, 20);
        post.store(223, d.addDays(2), p, 5);   // the balance counts it, neither class does
        StkClassOptions o;
        o.from = d;
        o.to = d.addDays(5);
        o.groupIds = {group};
        // Asks the run to work out rates as well as quantities; the checks of the Rate column need
        // it.
        o.withValue = true;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        struct Case { double margin; double rate; };
        // The margin is a percentage on the rate: 50 with 10 gives 55, and with -10 gives 45. It
        // leaves the quantities alone, so those are the same in the three passes.
        for (const Case& c : {Case{0, 50}, Case{10, 55}, Case{-10, 45}}) {
            o.margin = c.margin;
            FillStkMntClasses(o, 706, conns());
            const FirstRow r = ReadFirstRow(G.cnWork, QStringLiteral("select * from StkMnt where StkId = 706 and PrdId = ?"), {p});
            QCOMPARE(r.value("ClStk").toDouble(), 115.0);
            QCOMPARE(r.value("RctQty").toDouble(), 30.0);
            QCOMPARE(r.value("IsuQty").toDouble(), 20.0);
            QCOMPARE(r.value("OpQty").toDouble(), 105.0);   // 115 - 30 + 20: the 223 posting is not in the period's classes
            QCOMPARE(r.value("Rate").toDouble(), c.rate);
            QVERIFY(r.value("PrdName").isNull());            // the bank run holds no names
        }
        // Zero-closing choice keeps nothing of a positive balance.
        o.closing = 0;
        // Uses the run number of the passes above again. The count of 0 thus asks for two things:
        // the closing of 115 is filtered out, and the rows of the earlier fills are gone.
        FillStkMntClasses(o, 706, conns());
        QCOMPARE(count(QStringLiteral("select count(*) from StkMnt where StkId = 706 and PrdId = ?"), {p}), qint64(0));
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId = 706"));

        // The number is read from the start of the text as far as it goes: leading spaces are
        // skipped, a sign is taken, and the first character that does not fit ends it. So "1,5"
        // gives 1, as the comma is no decimal point, and text without a number in front gives 0.
        struct Text { const char* text; double value; };
        for (const Text& t : {Text{"10", 10}, Text{"-10", -10}, Text{"1,5", 1}, Text{"", 0}, Text{"abc", 0}, Text{"+2.5x", 2.5},
                              Text{" 12/3", 12}})
            QCOMPARE(LeadingNumber(QString::fromLatin1(t.text)), t.value);
    }

    // Moved 100 in and 100 out: 200 in the fast report, absent from the
    // non-moving one; only kind 223 in the period: not moved.
    void movingItems()
    {
        const qint64 busy = product(QStringLiteral("Moving piece")), idle = product(QStringLiteral("Idle piece"));
        // The movements and both ends of the period fall on this one day, so the test also needs
        // the From and To dates to count as part of the period.
        const QDate d = G.dtFrDt.addDays(100);
        opening(busy, 10, 1);
        opening(idle, 7, 1);
        post.store(125, d, busy, 100);
        post.store(128, d, busy, 100);
        post.store(223, d, idle, 3);
        StkValOptions o;
        o.from = d;
        o.to = d;
        // This run takes a single group through groupId, while the position and statement runs
        // take a list through groupIds.
        o.groupId = group;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        // The busy product's 100 in and 100 out leave its balance at the opening 10, yet its moved
        // quantity is 200. A run that netted the two would take it for a product at rest.
        o.variant = MovVariant::Slow;
        FillTempTbl1(o, 707, conns());
        // Reads the row of one product in one run, so the same check serves both run numbers.
        auto row = [](qint32 run, qint64 prd) {
            return ReadFirstRow(G.cnWork, QStringLiteral("select * from TempTbl1 where TempTbl1Id = ? and PrdId = ?"), {run, prd});
        };
        QCOMPARE(row(707, busy).value("TotQty").toDouble(), 200.0);
        QCOMPARE(row(707, busy).value("BalQty").toDouble(), 10.0);
        QCOMPARE(row(707, idle).value("TotQty").toDouble(), 0.0);
        // The opening 7 plus the 3 of kind 223: the balance follows that posting although TotQty
        // stays 0.
        QCOMPARE(row(707, idle).value("BalQty").toDouble(), 10.0);
        QCOMPARE(row(707, idle).value("PrdGrpId").toLongLong(), group);
        o.variant = MovVariant::NonMoving;
        FillTempTbl1(o, 708, conns());
        QCOMPARE(count(QStringLiteral("select count(*) from TempTbl1 where TempTbl1Id = 708 and PrdId = ?"), {busy}), qint64(0));
        QCOMPARE(row(708, idle).value("BalQty").toDouble(), 7.0);   // its opening at the From date
        G.cnWork->exec(QStringLiteral("delete from TempTbl1 where TempTbl1Id in (707, 708)"));
    }

    // Feeds FilterPosition directly, without filling a run. The rows settle the borders: 4 is the
    // minimum choice, 5 the excess, 0 the zero choice, 1 the non-zero, 3 equal to a given number.
    void positionFilter_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("minLevel");
        QTest::addColumn<double>("maxLevel");
        QTest::addColumn<bool>("passes");
        QTest::newRow("minimum: exactly at it") << 4 << 10.0 << 10.0 << 50.0 << true;
        // A minimum of 0 means that no level is set, so even a balance of -3 is not reported as
        // short.
        QTest::newRow("minimum: level not set") << 4 << -3.0 << 0.0 << 50.0 << false;
        QTest::newRow("excess: exactly at it") << 5 << 50.0 << 10.0 << 50.0 << true;
        // The excess choice treats its level otherwise: a maximum of 0 is compared like any other,
        // and a balance of 0 has reached it.
        QTest::newRow("excess: level 0, balance 0") << 5 << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("excess: below") << 5 << 49.0 << 10.0 << 50.0 << false;
        QTest::newRow("zero keeps negative") << 0 << -1.0 << 0.0 << 0.0 << true;
        QTest::newRow("non-zero drops negative") << 1 << -1.0 << 0.0 << 0.0 << false;
        // The options are left at their defaults but for the position, which is how a quantity box
        // without an entry reaches the filter; a balance of 0 passes.
        QTest::newRow("filter equal to empty box") << 3 << 0.0 << 0.0 << 0.0 << true;
    }
    void positionFilter()
    {
        QFETCH(int, position);
        // The names and types fetched here must match the columns declared in positionFilter_data,
        // as QFETCH looks them up by name and stops the test on a mismatch.
        QFETCH(double, balance);
        QFETCH(double, minLevel);
        QFETCH(double, maxLevel);
        QFETCH(bool, passes);
        StkPosOptions o;
        o.position = position;
        QCOMPARE(FilterPosition(o, balance, minLevel, maxLevel), passes);
    }

    // Deficit below the minimum, excess above the maximum, never both.
    void positionColumns()
    {
        // Five products around the levels 20 and 80: below, exactly at the minimum, above, and two
        // with both levels at 0. Their names and figures are used again by stockPositionDialog.
        const qint64 low = product(QStringLiteral("Pos low"), 20, 80), atMin = product(QStringLiteral("Pos at min"), 20, 80),
                     high = product(QStringLiteral("Pos high"), 20, 80), noMax = product(QStringLiteral("Pos no max"), 0, 0),
                     minus = product(QStringLiteral("Pos minus"), 0, 0);
        opening(low, 5, 1);
        opening(atMin, 20, 1);
        opening(high, 95, 1);
        opening(noMax, 12, 1);
        opening(minus, 4, 1);
        // Issues 6 from an opening of 4, leaving -2.
        post.store(128, G.dtFrDt.addDays(3), minus, 6);
        // Takes the unit away after the product is made, to show that the run keeps a product
        // whose unit cannot be found and does not lose the row.
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdUnit1Id = null where PrdId = ?"), {minus});
        StkPosOptions o;
        o.asOn = G.dtFrDt.addDays(5);
        o.groupIds = {group};
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        FillStkPos(o, 709, conns());
        // Gives the pair deficit, excess for a product, so each check below states both and shows
        // that one of them is 0.
        auto fig = [](qint64 p) {
            const FirstRow r = ReadFirstRow(G.cnWork, QStringLiteral("select * from StkPos where StkPosId = 709 and PrdId = ?"), {p});
            return QPair<double, double>(r.value("Dificit").toDouble(), r.value("OverStk").toDouble());
        };
        // Deficit is the minimum less the balance, 20 - 5 = 15, and excess the balance less the
        // maximum, 95 - 80 = 15. Levels of 0 are used as they stand here: 12 over a maximum of 0
        // is an excess of 12, and -2 under a minimum of 0 a deficit of 2.
        QCOMPARE(fig(low), qMakePair(15.0, 0.0));
        QCOMPARE(fig(atMin), qMakePair(0.0, 0.0));
        QCOMPARE(fig(high), qMakePair(0.0, 15.0));
        QCOMPARE(fig(noMax), qMakePair(0.0, 12.0));
        QCOMPARE(fig(minus), qMakePair(2.0, 0.0));
        const FirstRow r = ReadFirstRow(G.cnWork, QStringLiteral("select * from StkPos where StkPosId = 709 and PrdId = ?"), {low});
        // The run stores the product and group names in capitals, though the masters hold them in
        // mixed case.
        QCOMPARE(r.value("PrdName").toString(), QStringLiteral("POS LOW"));
        QCOMPARE(r.value("PrdMnGrp").toString(), QStringLiteral("FIXTURES"));
        QCOMPARE(r.value("PrdSubGrp").toString(), QStringLiteral("TEST PIECES"));
        // product gives each piece the lowest UnitId, so the first unit in that order is the one
        // expected.
        QCOMPARE(r.value("Unit").toString(), GetFldVal(G.cnMst, QStringLiteral("select UnitSName from UnitMst order by UnitId"), {}).toString());
        QCOMPARE(r.value("MinLevel").toDouble(), 20.0);
        // A product without a unit: an empty unit.
        const FirstRow m = ReadFirstRow(G.cnWork, QStringLiteral("select * from StkPos where StkPosId = 709 and PrdId = ?"), {minus});
        QCOMPARE(m.value("Unit").toString(), QString());
        QCOMPARE(m.value("PrdSubGrp").toString(), QStringLiteral("TEST PIECES"));
        // Minimum only: at the minimum passes, a level of 0 does not.
        o.position = 4;
        FillStkPos(o, 709, conns());
        // Only products from low on are read, which keeps the ones made by earlier slots out of
        // the list.
        const QString ids = RowsText(G.cnWork, QStringLiteral("select PrdId from StkPos where StkPosId = 709 and PrdId >= ? order by PrdId"),
                                     {low});
        QCOMPARE(ids, QStringLiteral("%1 %2").arg(low).arg(atMin));
        G.cnWork->exec(QStringLiteral("delete from StkPos where StkPosId = 709"));
    }

    // One row per moving day with the day's own opening; stock without
    // movement one row on the start date; two runs side by side.
    void dateWiseRows()
    {
        const qint64 p = product(QStringLiteral("Daily piece")), still = product(QStringLiteral("Still piece")),
                     none = product(QStringLiteral("Empty piece"));
        opening(p, 50, 1);
        opening(still, 8, 1);
        // The gaps between the days matter: the days in between have no movement and must produce
        // no row.
        const QDate d1 = G.dtFrDt.addDays(50), d2 = d1.addDays(2), d3 = d1.addDays(5);
        post.store(125, d1, p, 10);
        post.store(128, d2, p, 5);
        post.store(223, d2, p, 5);   // moves the balance, in neither class
        post.store(125, d3, p, 7);
        post.store(128, d3, p, 7);
        StkDtPrdOptions o;
        // Starts three days before the first movement, so that the row for stock at rest carries a
        // date on which nothing moved.
        o.from = d1.addDays(-3);
        o.to = d3;
        // The run takes the names from this list and stores them as given, so they stay in mixed
        // case here.
        o.products = {{p, QStringLiteral("Daily piece")}, {still, QStringLiteral("Still piece")}, {none, QStringLiteral("Empty piece")}};
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        // Three moving days for the first product, one row for the stock at rest, and none for the
        // product with neither stock nor movement.
        QCOMPARE(FillStkMntDtPrd(o, 711, conns()), 4);
        const QString rows = RowsText(G.cnWork, QStringLiteral("select PrdName, DocDate, OpQty, RctQty, IsuQty, ClStk from StkMntDtPrd "
                                                               "where STDID = 711 order by PrdId, DocDate"),
                                      {}, QStringLiteral("|"), QStringLiteral("\n"));
        auto iso = [](const QDate& d) { return d.toString(Qt::ISODate); };
        // A row's closing is its own opening plus receipts less issues: on the second day 60 - 5 =
        // 55. The 5 of kind 223 from that day is in no column, so it first shows in the next row's
        // opening, 60. A closing and the following opening therefore need not be equal.
        QCOMPARE(rows, QStringLiteral("Daily piece|%1|50.0|10.0|0.0|60.0\nDaily piece|%2|60.0|0.0|5.0|55.0\n"
                                      "Daily piece|%3|60.0|7.0|7.0|60.0\nStill piece|%4|8.0|0.0|0.0|8.0")
                             .arg(iso(d1), iso(d2), iso(d3), iso(o.from)));
        // A second run leaves the first alone; a new fill of the first replaces only its rows.
        o.products = {{still, QStringLiteral("Still piece")}};
        FillStkMntDtPrd(o, 712, conns());
        QCOMPARE(count(QStringLiteral("select count(*) from StkMntDtPrd where STDID = 711")), qint64(4));
        o.from = d3;
        FillStkMntDtPrd(o, 711, conns());
        // The list now holds only the product at rest, which gives one row on the start date; the
        // four rows of the first fill must have gone.
        QCOMPARE(count(QStringLiteral("select count(*) from StkMntDtPrd where STDID = 711")), qint64(1));
        QCOMPARE(count(QStringLiteral("select count(*) from StkMntDtPrd where STDID = 712")), qint64(1));
        G.cnWork->exec(QStringLiteral("delete from StkMntDtPrd where STDID in (711, 712)"));
    }

    // A fill that fails part-way leaves no row of its run and the error reaches the caller.
    void failedFillLeavesNoRows()
    {
        // Makes inserts fail for run 713 alone, once the table holds three of its rows. The
        // failure thus comes in the middle of the fill, with something to undo, and other runs are
        // not touched.
        auto fault = std::make_unique<FaultTrigger>(G.cnWork, QStringLiteral("TempFull"), QStringLiteral("TempTbl1"),
                                                    QStringLiteral("insert"), QStringLiteral("disk full"),
                                                    QStringLiteral("new.TempTbl1Id = 713 and (select count(*) from TempTbl1 where TempTbl1Id = 713) >= 3"));
        StkValOptions o;
        o.to = G.dtToDt;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        bool failed = false;
        // Only a database error counts as the expected failure; another kind of exception would
        // leave the slot and fail the test.
        try {
            FillTempTbl1(o, 713, conns());
        } catch (const db::DbError&) {
            failed = true;
        }
        // The fault is taken away before the checks, which can leave the function early, so the
        // slots after this one meet a table that accepts rows.
        fault.reset();
        QVERIFY(failed);
        // Rows left behind would belong to a run that no dialog knows and none would delete.
        QCOMPARE(count(QStringLiteral("select count(*) from TempTbl1 where TempTbl1Id = 713")), qint64(0));
    }

    // ---- dialogs ----------------------------------------------------------

    void valuationDialogs()
    {
        // One recorder serves the three dialogs below, so its count runs on: 1 to 3 in the fast
        // dialog, 4 after the slow one.
        MsgRecorder rec;
        // Holds the last report job and its printed text; each run replaces what was there.
        Captured screen;
        // One dialog class serves the four reports, and the entry handed to it decides the
        // heading, template and order of rows.
        const auto& variants = RptStkVal::Variants();
        QCOMPARE(variants.size(), 4);
        // The valuation: the whole company, its template and heading.
        auto* dlg = new RptStkVal(variants.at(0));
        // The dialog deletes itself once closed, so its run number is copied out below and dlg is
        // not used after the click on cmdClose.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Stock Valuation Report"));
        // The fifth rate choice exists in the valuation only; in the fast variant the same entry
        // is null, as checked further down.
        QVERIFY(dlg->OptPrd[0]->isChecked() && !dlg->cmbPrdGrp->isEnabled() && dlg->OptVal[4]);
        QCOMPARE(dlg->dtpDate->value(), G.dtToDt);   // today lies after this year
        dlg->grab().save(TestOutputPath(QStringLiteral("RptStkVal.png")));
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const qint32 id = dlg->runId();
        QVERIFY(id > 0);
        // One window makes one run: the button stays off after a success, while a refused start
        // leaves it on for another try.
        QVERIFY(!dlg->cmdOk->isEnabled());
        QVERIFY(count(QStringLiteral("select count(*) from TempTbl1 where TempTbl1Id = ?"), {id}) >= inst->demo().products);
        // The table can hold several runs, so the report must be narrowed to the rows of this one.
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{tempTbl1.TempTbl1Id} = %1").arg(id));
        QVERIFY(screen.job.reportFileName.endsWith(QStringLiteral("RptStkVal.rpt")));
        QCOMPARE(screen.job.main.formulas.value(6),
                 QStringLiteral("RptHdng= 'Stock Valuation Report As On Date %1'").arg(G.dtToDt.toString(QStringLiteral("dd/MM/yyyy"))));
        QCOMPARE(screen.job.main.dataFiles.value(2), G.strWorkDb);
        QVERIFY(screen.text.contains(QStringLiteral("Stock Valuation Report As On Date")));
        dlg->cmdClose->click();
        // Closing hands the removal of the run's rows to background work; counting without this
        // wait could still find them.
        db::waitForBackgroundWork();
        QCOMPARE(count(QStringLiteral("select count(*) from TempTbl1 where TempTbl1Id = ?"), {id}), qint64(0));

        // Fast: "Selected" without a group is refused; a group typed in
        // other case is found; the run is ranked by the moved quantity.
        RptStkVal fast(variants.at(1));
        QCOMPARE(fast.objectName(), QStringLiteral("RptFstMovItm"));
        QVERIFY(!fast.OptVal[4]);
        fast.grab().save(TestOutputPath(QStringLiteral("RptFstMovItm.png")));
        fast.show();
        // The group box is checked when the focus leaves it, and key and focus events reach it
        // properly only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&fast, kEventWaitMs));
        fast.OptPrd[1]->click();
        fast.cmdOk->click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Please select the product group name."));
        QVERIFY(fast.cmdOk->isEnabled());
        fast.cmbPrdGrp->setFocus();
        fast.cmbPrdGrp->setText(QStringLiteral("no such group"));
        QTest::keyClick(fast.cmbPrdGrp, Qt::Key_Tab);
        // The check follows the key press with a delay, so the message is waited for and not
        // expected at once.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 2, kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("Product Group Name not found."));
        QCOMPARE(rec.last().title, QStringLiteral("validation Message"));
        fast.cmbPrdGrp->setText(QStringLiteral("  test PIECES "));
        QTest::keyClick(fast.cmbPrdGrp, Qt::Key_Tab);
        // The tag carries the id of the group found. Spaces around the name and its case do not
        // matter for the search.
        QTRY_COMPARE_WITH_TIMEOUT(ui::Tag(fast.cmbPrdGrp), QString::number(group), kEventWaitMs);
        // From after To: refused without a title.
        fast.DTPFrDt->setValue(G.dtFrDt.addDays(20));
        fast.DTPToDt->setValue(G.dtFrDt.addDays(10));
        fast.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("From Date Should not be Greater than To Date"));
        QCOMPARE(rec.last().title, QString());
        fast.DTPToDt->setValue(G.dtToDt);
        fast.cmdOk->click();
        // Still three messages, so this last start passed without one: the earlier three were the
        // missing group, the unknown group and the dates.
        QCOMPARE(rec.count(), 3);
        // The minus sign sorts downwards, so the largest moved quantity comes first; the slow
        // report uses the same column with a plus.
        QCOMPARE(screen.job.main.sortFields.value(0), QStringLiteral("-{TempTbl1.TotQty}"));
        QVERIFY(screen.job.main.formulas.value(6).startsWith(QStringLiteral("RptHdng= 'Fast Moving Items Report From ")));
        // A single group among the rows shows that the run was limited to the one typed in.
        QCOMPARE(count(QStringLiteral("select count(distinct PrdGrpId) from TempTbl1 where TempTbl1Id = ?"), {fast.runId()}), qint64(1));
        // The "Moving piece" (200) stands before the idle products.
        QVERIFY(screen.text.indexOf(QStringLiteral("Moving piece")) < screen.text.indexOf(QStringLiteral("Idle piece")));

        // Slow: "Selected" without a group takes every product; File without a name is refused first.
        RptStkVal slow(variants.at(2));
        slow.OptPrd[1]->setChecked(true);
        slow.optFile->setChecked(true);
        slow.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        // A run number of 0 means that no fill was started.
        QCOMPARE(slow.runId(), 0);
        slow.optScreen->setChecked(true);
        slow.cmdOk->click();
        QCOMPARE(rec.count(), 4);
        QVERIFY(count(QStringLiteral("select count(*) from TempTbl1 where TempTbl1Id = ?"), {slow.runId()}) >= inst->demo().products);
        QCOMPARE(screen.job.main.sortFields.value(0), QStringLiteral("+{TempTbl1.TotQty}"));
    }

    void bankStatementDialog()
    {
        MsgRecorder rec;
        Captured screen;
        rptBnkStkSt dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Bank Stock Statement"));
        // The rate method and the margin can be set only once the rate box is ticked, which the
        // click further down does.
        QVERIFY(!dlg.FrVal->isEnabled() && !dlg.txtRate->isEnabled());
        QVERIFY(dlg.optStk[2]->isChecked() && dlg.OptVal[0]->isChecked());
        // One day before the year starts, the nearest date that must be refused.
        dlg.DTPFrDt->setValue(G.dtFrDt.addDays(-1));
        dlg.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Out of financial year."));
        dlg.DTPFrDt->setValue(G.dtFrDt);
        dlg.chRate->click();
        QVERIFY(dlg.FrVal->isEnabled() && dlg.txtRate->isEnabled());
        dlg.txtRate->setText(QStringLiteral("10"));
        dlg.grab().save(TestOutputPath(QStringLiteral("rptBnkStkSt.png")));
        // The key is "S" and the sub group's id, so only the fixture pieces come into the
        // statement.
        dlg.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        dlg.OptDest1->setChecked(true);
        dlg.cmdOk->click();
        // The count is still that of the refused date, so the run itself raised no message.
        QCOMPARE(rec.count(), 1);
        QVERIFY(!dlg.cmdOk->isEnabled());
        // Ticking the rate box also changes the template to the one with values.
        QVERIFY(screen.job.reportFileName.endsWith(QStringLiteral("rptBnkStVal.rpt")));
        QCOMPARE(screen.job.destination, 1);
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{StkMnt.StkId} = %1").arg(dlg.lngStkId()));
        // The bank piece: rate 50 raised by 10 percent, valued on its closing 115.
        QVERIFY2(screen.text.contains(QRegularExpression(QStringLiteral("Bank piece .*115\\.00 +55\\.00 +6,325\\.00"))),
                 qPrintable(screen.text));
    }

    void stockPositionDialog()
    {
        MsgRecorder rec;
        Captured screen;
        QDialog* seen = nullptr;
        QStringList lines;
        // The hook receives the viewer when the report is shown. It has to read the rows and close
        // the window itself, as the list belongs to the viewer and is of no use once that has
        // gone.
        RptStkPosTree::setViewerHook([&](QDialog* v) {
            seen = v;
            auto* l = v->findChild<ui::ListView*>(QStringLiteral("lvwLedger"));
            // Takes the name, balance, deficit and excess of each row, joined by bars; the name is
            // trimmed so that spaces around it do not disturb the comparison.
            for (int r = 0; r < l->rows(); ++r)
                lines << l->text(r, 0).trimmed() + QLatin1Char('|') + l->text(r, 2) + QLatin1Char('|') + l->text(r, 4) +
                             QLatin1Char('|') + l->text(r, 6);
            v->grab().save(TestOutputPath(QStringLiteral("LVWStkPos.png")));
            v->close();
        });
        auto* dlg = new RptStkPosTree;
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        QCOMPARE(dlg->dtpDate->value(), G.dtToDt);
        dlg->grab().save(TestOutputPath(QStringLiteral("RptStkPosTree.png")));
        dlg->TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        // The file name is checked before anything is filled.
        dlg->OptDest2->setChecked(true);
        dlg->cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        // Nothing has been filled and the button is still on, so the same dialog can go on with
        // another destination.
        QCOMPARE(dlg->lngStkPosId(), 0);
        QVERIFY(dlg->cmdOk->isEnabled());
        dlg->OptDest0->setChecked(true);
        dlg->optStk[4]->click();
        dlg->cmdOk->click();
        // The hook refers to the local variables of this test, so it must be taken off before they
        // go out of scope.
        RptStkPosTree::setViewerHook({});
        QVERIFY(seen);
        QCOMPARE(rec.count(), 1);
        // The main group stands on a heading row of its own, with a blank in place of each figure.
        QCOMPARE(lines.first(), QStringLiteral("FIXTURES| | | "));
        QVERIFY2(lines.contains(QStringLiteral("POS LOW|5.00|15.00| ")), qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(QStringLiteral("POS AT MIN|20.00| | ")));
        QVERIFY(!lines.contains(QStringLiteral("POS HIGH|95.00| |15.00")));
        // Only two pieces pass the minimum choice: 5 + 20 = 25 in stock and 15 short. The total
        // row prints 0.00 for an excess of nothing, where the product rows leave a blank.
        QCOMPARE(lines.last(), QStringLiteral("Grand Total|25.00|15.00|0.00"));
        const qint32 id = dlg->lngStkPosId();
        QVERIFY(!dlg->cmdOk->isEnabled());
        dlg->cmdClose->click();
        db::waitForBackgroundWork();
        QCOMPARE(count(QStringLiteral("select count(*) from StkPos where StkPosId = ?"), {id}), qint64(0));
    }

    // The position and the ledger print whole what they hold: a product
    // keeping nine decimals with a maximum level of 100.123456789 and a
    // stock of 1.123456789 that a receipt of 99 takes to 100.123456789, and
    // a stock of 999,000,387 units of a product keeping three; their group's
    // totals have room for what they add.
    void positionAndLedgerPrintTheirFiguresWhole()
    {
        MsgRecorder rec;
        Captured screen;
        // A group of its own, so that the group's total adds just the two products of this test.
        const qint64 ownGroup = 9203;
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName) values (?, ?, ?, 'Paper pieces')"),
                      {ownGroup, G.intNewId, mainGroup});
        const qint64 nine = product(QStringLiteral("Pos nine"), 0, 100.123456789), large = product(QStringLiteral("Pos large"));
        // product files its pieces under the shared group, so both are moved to the new one here,
        // each with its own PrdExt1.
        for (auto [prd, ext1] : {std::pair{nine, "01900000"}, std::pair{large, "01300000"}})
            G.cnMst->exec(QStringLiteral("update PrdMst set PrdGrpId = ?, PrdExt1 = ? where PrdId = ?"), {ownGroup, QLatin1String(ext1), prd});
        opening(nine, 1.123456789, 1);
        opening(large, 999000387, 1);
        // Brings the stock up to exactly the maximum level, so the same long figure is due as a
        // level and as a balance.
        post.store(125, G.dtFrDt.addDays(2), nine, 99);

        auto* dlg = new RptStkPosTree;
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->TvwPrd->setChecked(QStringLiteral("S%1").arg(ownGroup), true);
        dlg->OptDest1->setChecked(true);
        dlg->optStk[2]->click();   // every product
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // Copied, because the ledger's run further down replaces the captured text.
        const QString position = screen.text;
        dlg->cmdClose->click();
        QVERIFY2(!position.contains(QStringLiteral("**")), qPrintable(position));
        // The space in front makes sure that the figure begins there and is not the tail of a
        // longer one.
        for (const char* figure : {" 100.123456789", " 100.123456789 ", " 999,000,387.000"})
            QVERIFY2(position.contains(QLatin1String(figure)), qPrintable(QLatin1String(figure) + QLatin1Char('\n') + position));
        // The group's balance: 999,000,487.123456789 with as many decimals as fit.
        static const QRegularExpression total(QStringLiteral("999,000,487\\.[0-9]+"));
        // Searched from the sub group's total onwards, so that a figure in the detail rows cannot
        // satisfy the check.
        const QRegularExpressionMatch m = total.match(position.mid(position.indexOf(QStringLiteral("Sub group Total"))));
        QVERIFY2(m.hasMatch(), qPrintable(position));
        const QString shown = QString(m.captured()).remove(QLatin1Char(','));
        // The expected value is written with as many decimals as were printed, so cutting off
        // digits without rounding is noticed. With "999000487.12" the length is 12 and the point
        // at 9, which gives 12 - 9 - 1 = 2 decimals.
        QCOMPARE(shown, QString::number(999000487.123456789, 'f', int(shown.size() - shown.indexOf(QLatin1Char('.')) - 1)));

        RptStockLedger ledger;
        ledger.CboProduct->setText(QStringLiteral("Pos nine"));
        // The typed name has to be resolved to a product before the report can run; the result
        // tells whether it was found.
        QVERIFY(ledger.CboProductValidate());
        ledger.DTPFrDt->setValue(G.dtFrDt);
        ledger.DTPToDt->setValue(G.dtToDt);
        ledger.RunReport();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY2(!screen.text.contains(QStringLiteral("**")), qPrintable(screen.text));
        // The line break right after the figure shows that it closes its line with no digit
        // missing at the end.
        QVERIFY2(screen.text.contains(QStringLiteral(" 100.123456789\n")), qPrintable(screen.text));
    }

    // Picks add up, each product once; ticking a node forgets them; the
    // physical layout locks the filters and values.
    void byProductListDialog()
    {
        MsgRecorder rec;
        Captured screen;
        rptStkMntTreeSel dlg;
        const qint64 a = product(QStringLiteral("Pick one")), b = product(QStringLiteral("Pick two")), c = product(QStringLiteral("Pick three"));
        opening(a, 1, 1);
        dlg.AddPickedProducts(QStringLiteral("%1,%2").arg(a).arg(b), dlg.strAdvPrdIds, dlg.blnTreeSel);
        // Names b a second time and adds 999999, which is no product of this test; neither may
        // produce a row of its own.
        dlg.AddPickedProducts(QStringLiteral("%1,%2,999999").arg(b).arg(c), dlg.strAdvPrdIds, dlg.blnTreeSel);
        QVERIFY(!dlg.blnTreeSel);
        const StkClassOptions o = dlg.RunOptions();
        QVERIFY(o.listFill && !o.phyStk);
        // Three rows, for a, b and c. Only a has stock, so a picked product is listed even when it
        // has none.
        QCOMPARE(FillStkMntClasses(o, 714, conns()), 3);
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select PrdName from StkMnt where StkId = 714 order by PrdId")),
                 QStringLiteral("PICK ONE PICK TWO PICK THREE"));
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId = 714"));
        dlg.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        // Ticking switches the selection back to the tree and empties the picked ids, so the two
        // ways of choosing do not mix.
        QVERIFY(dlg.blnTreeSel && dlg.strAdvPrdIds.isEmpty());
        QCOMPARE(dlg.RunOptions().groupIds, QList<qint64>{group});

        dlg.grab().save(TestOutputPath(QStringLiteral("rptStkMntTreeSel.png")));
        dlg.chkPhyStk->click();
        QVERIFY(!dlg.optStk[0]->isEnabled() && !dlg.cmbSource->isEnabled() && !dlg.chRate->isEnabled() && !dlg.OptVal[4]->isEnabled());
        QCOMPARE(dlg.TemplateName(), QStringLiteral("rptPhysStkNew.rpt"));
        // The second click takes the physical layout off again, and the filters and values must
        // come back.
        dlg.chkPhyStk->click();
        QVERIFY(dlg.TxtQty->isEnabled() && dlg.OptVal[1]->isEnabled());
        dlg.OptSimple->setChecked(true);
        dlg.chRate->setChecked(true);
        // The template follows from the boxes together: the simple layout with rates has a
        // template of its own.
        QCOMPARE(dlg.TemplateName(), QStringLiteral("rptStkMntSmplVal.rpt"));
        dlg.OptDest1->setChecked(true);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // More than the three picks from before, so the run followed the ticked group; the filled
        // PhyStk column is what is counted.
        QVERIFY(count(QStringLiteral("select count(*) from StkMnt where StkId = ? and PhyStk is not null"), {dlg.lngStkMntId()}) > 3);
        QVERIFY(screen.text.contains(QStringLiteral("PICK ONE")));
    }

    // The valuation and the bank statement lay out as PDF pages.
    void pdfOutputs()
    {
        StkValOptions v;
        v.to = G.dtToDt;
        v.newId = G.intNewId;
        v.oldId = G.intOldId;
        v.yearStart = G.dtFrDt;
        FillTempTbl1(v, 715, conns());
        StkClassOptions b;
        b.from = G.dtFrDt;
        b.to = G.dtToDt;
        b.groupIds = allGroups();
        b.withValue = true;
        b.margin = 10;
        b.newId = G.intNewId;
        b.oldId = G.intOldId;
        b.yearStart = G.dtFrDt;
        FillStkMntClasses(b, 716, conns());
        // The data files are given in the order of the template's tables, so the position of the
        // work database differs: third for the valuation, fourth for the bank statement.
        struct Job { const char* tpl; QString selection; QStringList files; const char* pdf; };
        const Job jobs[] = {
            {"RptStkVal.rpt", QStringLiteral("{tempTbl1.TempTbl1Id} = 715"), {G.strMstDb, G.strMstDb, G.strWorkDb}, "RptStkVal.pdf"},
            {"rptBnkStVal.rpt", QStringLiteral("{StkMnt.StkId} = 716"),
             {G.strMstDb, G.strMstDb, G.strMstDb, G.strWorkDb, G.strMstDb}, "rptBnkStVal.pdf"}};
        for (const Job& j : jobs) {
            // A new control for each job, so that no data file or formula of the first template is
            // carried into the second.
            rpt::ReportControl cr;
            cr.setReportFileName(QDir(G.strAppPath).filePath(QLatin1String(j.tpl)));
            cr.setSelectionFormula(j.selection);
            for (int i = 0; i < j.files.size(); ++i)
                cr.setDataFiles(i, j.files.at(i));
            cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
            // The headings are fixed text: this test looks at whether a PDF is made, not at the
            // dates in it. Both templates receive both headings.
            cr.setFormulas(6, QStringLiteral("RptHdng= 'Stock Valuation Report As On Date 31/03/2025'"));
            cr.setFormulas(0, QStringLiteral("DateValues = 'From date : 01/04/2024    To Date : 31/03/2025'"));
            const QString out = TestOutputPath(QLatin1String(j.pdf));
            // A file from an earlier run would satisfy the check below even if this run wrote
            // nothing.
            QFile::remove(out);
            cr.setDestination(2);
            cr.setPrintFileName(out);
            // Starts the report, so the destination and the file name must be set before it.
            cr.setAction(1);
            QFile f(out);
            // Only the first four bytes are compared, the mark every PDF file begins with; the
            // pages themselves are left for a person to look at.
            QVERIFY2(f.open(QIODevice::ReadOnly) && f.read(4) == "%PDF", j.pdf);
        }
        G.cnWork->exec(QStringLiteral("delete from TempTbl1 where TempTbl1Id = 715"));
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId = 716"));
    }

    // Two date-wise windows at once each show their own run.
    void dateWiseDialogs()
    {
        MsgRecorder rec;
        Captured screen;
        // Both windows live at the same time, which is the point: their rows share one table and
        // are told apart by the run number only.
        rptStkMntDtPrd one, two;
        QCOMPARE(one.windowTitle(), QStringLiteral("Stock Ledger"));
        // Finds the product by the name in column 1 and ticks its row. A name that is not in the
        // list ticks nothing, which would show later as missing text.
        auto tick = [](rptStkMntDtPrd& d, const QString& name) {
            for (int r = 0; r < d.lvwProducts->rows(); ++r)
                if (d.lvwProducts->text(r, 1) == name)
                    d.lvwProducts->setChecked(r, true);
        };
        for (rptStkMntDtPrd* d : {&one, &two}) {
            d->DTPFrDt->setValue(G.dtFrDt);
            d->DTPToDt->setValue(G.dtToDt);
        }
        tick(one, QStringLiteral("Daily piece"));
        tick(two, QStringLiteral("Still piece"));
        one.grab().save(TestOutputPath(QStringLiteral("rptStkMntDtPrd.png")));
        // One day past the To date, the smallest step that must be refused.
        one.DTPFrDt->setValue(G.dtToDt.addDays(1));
        one.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Start Date should be less than end date"));
        QCOMPARE(rec.last().title, QStringLiteral("Billing.."));
        one.DTPFrDt->setValue(G.dtFrDt);
        one.cmdOk->click();
        QVERIFY(screen.text.contains(QStringLiteral("Daily piece")));
        two.cmdOk->click();
        // The second text must lack the first window's product, although that run's rows are still
        // in the table.
        QVERIFY(screen.text.contains(QStringLiteral("Still piece")) && !screen.text.contains(QStringLiteral("Daily piece")));
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{StkMntDtPrd.STDID} = %1").arg(two.runId()));
        QVERIFY(one.runId() != two.runId());
        // The three moving days made in dateWiseRows; the other window has one row, for stock that
        // did not move.
        QCOMPARE(count(QStringLiteral("select count(*) from StkMntDtPrd where STDID = ?"), {one.runId()}), qint64(3));
        QCOMPARE(count(QStringLiteral("select count(*) from StkMntDtPrd where STDID = ?"), {two.runId()}), qint64(1));
        QVERIFY(!one.cmdOk->isEnabled());
        // The refused date gave the only message, so both runs went through without one.
        QCOMPARE(rec.count(), 1);
    }
};

// Supplies the program's entry point for this class. The moc file is included after it because the
// class with Q_OBJECT is defined in this source file; without the include its meta-object, through
// which Qt Test finds the slots, would be undefined.
QV_TEST_MAIN(TestStkReports)
#include "tst_StkReports.moc"

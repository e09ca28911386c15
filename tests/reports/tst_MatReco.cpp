// Material reconciliation: the bill of materials in force, the run of goods
// received from process (party and in-house modes) with its window and
// templates, and the two lists of goods sent for process.
#include "core/Context.h"
#include "engine/PartyStock.h"
#include "records/BillInForce.h"
#include "reports/MRRun.h"
#include "support/RowFixture.h"
#include "support/TestSupport.h"
#include "../engine/PostingFixture.h"

#include <QTest>

namespace {

constexpr qint64 kParty = 9101, kOtherParty = 9102;

qint64 scalar(const QString& sql, const QVariantList& p = {})
{
    auto rs = G.cnMst->query(sql, p);
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

// Products, bills and a job worker of their own beside the demo's masters.
struct RecoFixture {
    Postings post;
    qint64 group = 0, unit = 0;
    qint64 nextPrd = 95000;

    RecoFixture()
    {
        group = scalar(QStringLiteral("select min(PrdGrpId) from PrdGrpMst where NewId = ?"), {G.intNewId});
        unit = scalar(QStringLiteral("select min(UnitId) from UnitMst"));
        nextPrd = std::max<qint64>(95000, scalar(QStringLiteral("select max(PrdId) from PrdMst")));
        for (auto [id, name] : {std::pair<qint64, const char*>{kParty, "Laxmi Test Job Works"}, {kOtherParty, "Other Test Works"}})
            if (!G.cnMst->query(QStringLiteral("select 1 from ActMst where ActId = ?"), {id}).next())
                InsertRow(G.cnMst, QStringLiteral("ActMst"), QStringLiteral("ActId"),
                          {{QStringLiteral("ActId"), id}, {QStringLiteral("NewId"), G.intNewId},
                           {QStringLiteral("ActGrpId"), 5}, {QStringLiteral("ActName"), QString::fromLatin1(name)}});
    }
    qint64 product(const QString& name)
    {
        const qint64 id = ++nextPrd;
        InsertRow(G.cnMst, QStringLiteral("PrdMst"), QStringLiteral("PrdId"),
                  {{QStringLiteral("PrdId"), id}, {QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("PrdName"), name},
                   {QStringLiteral("PrdCode"), QStringLiteral("T%1").arg(id)}, {QStringLiteral("PrdGrpId"), group},
                   {QStringLiteral("PrdUnit1Id"), unit}, {QStringLiteral("PrdType"), QStringLiteral("1")}});
        return id;
    }
    // A bill of `output` dated `date` for a batch of opQty: inputs (product, qty).
    qint64 bill(qint64 output, const QDate& date, double opQty, const QList<std::pair<qint64, double>>& inputs,
                int newId = -1, int locId = 0)
    {
        const qint64 id = InsertRow(G.cnMst, QStringLiteral("BOM1"), QStringLiteral("BOM1Id"),
                                    {{QStringLiteral("NewId"), newId < 0 ? G.intNewId : newId},
                                     {QStringLiteral("LocId"), locId}, {QStringLiteral("DocPref"), QStringLiteral("TB")},
                                     {QStringLiteral("DocNo"), 1}, {QStringLiteral("DocDate"), db::toIsoDate(date)},
                                     {QStringLiteral("OPPrdId"), output}, {QStringLiteral("OpQty"), opQty}});
        int sr = 0;
        for (auto [prd, qty] : inputs)
            InsertRow(G.cnMst, QStringLiteral("BOM2"), QStringLiteral("BOM2Id"),
                      {{QStringLiteral("BOM1Id"), id}, {QStringLiteral("SrNo"), ++sr}, {QStringLiteral("IPPrdId"), prd},
                       {QStringLiteral("IPQty"), qty}});
        return id;
    }
};

// "DocNo:PrdId:QtyDsp:QtyCns:QtyRej:QtyRejCns" of a run's lines under a material.
QString runLines(qint32 run, qint64 material)
{
    return RowsText(G.cnWork,
                    QStringLiteral("select d.DocType, d.DocId, d.PrdId, d.QtyDsp, d.QtyCns, d.QtyRej, d.QtyRejCns from MR2 d "
                                   "join MR1 h on h.MR1Id = d.MR1Id where d.RptId = ? and h.RptId = ? and h.PrdId = ? "
                                   "order by d.MR2Id"),
                    {run, run, material});
}

}  // namespace

class tst_MatReco : public QObject {
    Q_OBJECT

    TestInstallation inst;

private slots:
    void init() { inst.open(); }

    void billInForceIsTheNewestOnOrBeforeTheDate()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Pump body"));
        const qint64 m = f.product(QStringLiteral("Casting")), n = f.product(QStringLiteral("Paint"));
        const QDate d1(2024, 5, 1), d2(2024, 6, 1);
        const qint64 a = f.bill(out, d1, 10, {{m, 6}});
        f.bill(out, d2, 5, {{m, 1}, {n, 2}});
        const qint64 c = f.bill(out, d2, 4, {{m, 2}, {m, 1}});   // same date, larger key; m on two lines
        f.bill(out, QDate(2024, 4, 15), 1, {{m, 99}}, G.intNewId + 7);     // another company
        f.bill(out, QDate(2024, 5, 20), 1, {{m, 99}}, -1, 3);             // another location

        struct Case { QDate asOn; qint64 bill; double perOutput; };
        const QList<Case> cases = {
            {d1.addDays(-1), 0, 0},          // before every bill: none
            {d1, a, 0.6},                    // on the bill's own date
            {d2.addDays(-1), a, 0.6},        // the later bills are not yet in force
            {d2, c, 0.75},                   // tie on the date: the larger key, lines summed
            {QDate(2025, 3, 31), c, 0.75},
        };
        bom::BillsInForce bills(G.cnMst, G.intNewId, 0);
        for (const Case& k : cases) {
            const auto b = bom::BillInForce(G.cnMst, G.intNewId, 0, out, k.asOn);
            QCOMPARE(b ? b->bom1Id : 0, k.bill);
            const bom::Converted conv = bills.Consumption(out, m, 8, k.asOn);
            QCOMPARE(conv.result, k.bill ? bom::Conversion::Done : bom::Conversion::NoBill);
            QCOMPARE(conv.qty, 8 * k.perOutput);
        }
        // An input the bill in force does not use, though an older bill did.
        const qint64 old = f.product(QStringLiteral("Old input"));
        f.bill(out, QDate(2024, 4, 2), 1, {{old, 1}});
        QCOMPARE(bills.Consumption(out, old, 1, d2).result, bom::Conversion::NotUsed);
        QCOMPARE(bills.InputsOf({out}, d2), (QList<qint64>{m}));
        QCOMPARE(bills.InputsOf({out}, QDate(2024, 4, 2)), (QList<qint64>{old}));

        // An output quantity of 0 is refused, never divided by.
        const qint64 z = f.product(QStringLiteral("Zero batch"));
        f.bill(z, d1, 0, {{m, 3}});
        const bom::Converted zc = bills.Consumption(z, m, 5, d1);
        QCOMPARE(zc.result, bom::Conversion::ZeroOutput);
        QCOMPARE(zc.qty, 0.0);
        QVERIFY(bom::RefusalText(zc, QStringLiteral("Zero batch"), QStringLiteral("the line")).contains(QStringLiteral("output quantity of 0")));
    }

    void partyRunReconcilesInvoicedAndRejectedGoods()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Impeller"));
        const qint64 m = f.product(QStringLiteral("Bronze"));
        const qint64 zeroOut = f.product(QStringLiteral("Odd impeller"));
        const QDate from(2024, 7, 1), to(2024, 7, 31);
        f.bill(out, QDate(2024, 6, 1), 1, {{m, 6}});
        f.bill(out, QDate(2024, 7, 10), 1, {{m, 100}});   // dated after From: never used
        f.bill(zeroOut, QDate(2024, 6, 1), 0, {{m, 2}});
        f.post.document(130, QDate(2024, 6, 20), m, 100, kParty);   // material sent before the period
        f.post.document(161, QDate(2024, 7, 5), out, 10, kParty);
        f.post.document(165, QDate(2024, 7, 20), zeroOut, 4, kParty);
        f.post.document(199, QDate(2024, 7, 25), out, 2, kParty);
        f.post.document(161, QDate(2024, 7, 6), out, 50, kOtherParty);   // another party's
        f.post.document(161, QDate(2024, 8, 2), out, 50, kParty);        // after the period

        MROptions o;
        o.partyId = kParty;
        o.from = from;
        o.to = to;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        const MRData data = ReadMRRun(o, G.cnYear, G.cnMst);
        QCOMPARE(data.documentLines, 3);
        QCOMPARE(data.materials.size(), 1);
        const MRMaterial& mat = data.materials.first();
        QCOMPARE(mat.prdId, m);
        QCOMPARE(mat.qtyOp, GetPrtyOpClStk(from, from, m, G.cnYear, QStringLiteral("OP"), G.intNewId, G.intOldId, kParty));
        QCOMPARE(mat.qtyCls, GetPrtyOpClStk(from, to, m, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId, kParty));
        QCOMPARE(mat.qtyRet, GetStkQtyByKind(from, to, m, G.cnYear, QStringLiteral("ISS"), G.intNewId, G.intOldId));
        QCOMPARE(data.refused.size(), 1);
        QVERIFY2(data.refused.first().contains(QStringLiteral("Odd impeller")), qPrintable(data.refused.first()));

        WriteMRRun(data, 41, G.cnWork);
        QCOMPARE(runLines(41, m), QStringLiteral("0:161:%1:10.0:60.0:0.0:0.0 0:199:%1:0.0:0.0:2.0:12.0").arg(out));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select PrdName, DocNo from MR1 where RptId = 41")),
                 QStringLiteral("Bronze: "));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select DocNo, PartyName from MR2 where RptId = 41 order by MR2Id")).count(
                     QStringLiteral("Laxmi Test Job Works")),
                 2);

        // A party without such documents: nothing to report.
        o.partyId = kOtherParty + 50;
        QCOMPARE(ReadMRRun(o, G.cnYear, G.cnMst).documentLines, 0);
    }

    void inHouseRunTakesProductionReceiptsAndFilters()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Shaft assembly"));
        const qint64 other = f.product(QStringLiteral("Coupling"));
        const qint64 m = f.product(QStringLiteral("Steel bar")), n = f.product(QStringLiteral("Key stock"));
        const QDate from(2024, 9, 1), to(2024, 9, 30);
        f.bill(out, QDate(2024, 8, 1), 2, {{m, 3}, {n, 1}});
        f.bill(other, QDate(2024, 8, 1), 1, {{n, 4}});
        // Receipts from production: produced (Qty) and rejected (Qty2).
        for (auto [prd, qty, rej] : {std::tuple<qint64, double, double>{out, 10, 2}, {other, 5, 0}}) {
            docs::Document doc;
            doc.sp = {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("OldId"), G.intOldId},
                      {QStringLiteral("DocId"), 180}, {QStringLiteral("DocPref"), QStringLiteral("R")},
                      {QStringLiteral("DocNo"), 7}, {QStringLiteral("DocDate"), QDate(2024, 9, 3)},
                      {QStringLiteral("Act1Id"), 0}};
            doc.lines = {{{{QStringLiteral("PrdId"), prd}, {QStringLiteral("Qty"), qty}, {QStringLiteral("Qty2"), rej}}, {}, {}}};
            db::Transaction t(G.cnYear);
            docs::DocWriter(G.cnYear).write(doc);
            t.commit();
        }
        MROptions o;
        o.inHouse = true;
        o.from = from;
        o.to = to;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        MRData all = ReadMRRun(o, G.cnYear, G.cnMst);
        QCOMPARE(all.materials.size(), 2);
        WriteMRRun(all, 42, G.cnWork);
        QCOMPARE(runLines(42, m), QStringLiteral("RPRD:180:%1:10.0:15.0:2.0:3.0").arg(out));
        QCOMPARE(runLines(42, n), QStringLiteral("RPRD:180:%1:10.0:5.0:2.0:1.0 RPRD:180:%2:5.0:20.0:0.0:0.0").arg(out).arg(other));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select DocNo from MR2 where RptId = 42 order by MR2Id limit 1")),
                 QStringLiteral("R7"));
        QCOMPARE(all.materials.first().qtyCls,
                 GetOpClStk(from, to, m, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId));

        // Only the chosen outputs and inputs.
        o.outputs = {other};
        o.inputs = {n};
        const MRData some = ReadMRRun(o, G.cnYear, G.cnMst);
        QCOMPARE(some.materials.size(), 1);
        QCOMPARE(some.materials.first().prdId, n);
        QCOMPARE(some.materials.first().lines.size(), 1);
        // A period without production.
        o.from = o.to = QDate(2024, 10, 1);
        QCOMPARE(ReadMRRun(o, G.cnYear, G.cnMst).documentLines, 0);
    }
};

QTEST_MAIN(tst_MatReco)
#include "tst_MatReco.moc"

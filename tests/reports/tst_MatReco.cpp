// Material reconciliation: the bill of materials in force, the run of goods
// received from process (party and in-house modes) with its window and
// templates, and the two lists of goods sent for process.
#include "platform/db/Runs.h"
#include "core/Context.h"
#include "core/MDIInv.h"
#include "engine/PartyStock.h"
#include "platform/print/RawPrint.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "engine/BillInForce.h"
#include "reports/LvwStkMntNew.h"
#include "reports/MRRun.h"
#include "reports/RptStkLdg.h"
#include "reports/rptMR.h"
#include "support/ReportCapture.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "../engine/PostingFixture.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Fixed account keys for the two job workers. RecoFixture adds their rows just where a key is
// still free, so building another fixture on the same database reuses the accounts already there.
constexpr qint64 kParty = 9101, kOtherParty = 9102;

// Reads the first column of the first row from the master database. No row and a null value both
// come back as 0, so the min and max queries below yield 0 on an empty table instead of failing.
qint64 scalar(const QString& sql, const QVariantList& p = {})
{
    auto rs = G.cnMst->query(sql, p);
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

// Products, bills and a job worker of their own beside the demo's masters.
struct RecoFixture {
    // Writes the stock documents. The calls give kind, date, product, quantity and party, and some
    // add the accepted quantity as a last argument. The receipts expected further down as "T2" and
    // "T4" are the second and fourth documents posted by one fixture, so adding a posting before
    // them shifts those numbers.
    Postings post;
    qint64 group = 0, unit = 0;
    // Holds the last key handed out, not the next free one: product() raises it before use.
    qint64 nextPrd = 95000;

    // Builds on the open installation through G, so a fixture has to be created after init() has
    // opened one. The group and unit are borrowed from the existing masters, which lets the test
    // products refer to rows that are really there.
    RecoFixture()
    {
        group = scalar(QStringLiteral("select min(PrdGrpId) from PrdGrpMst where NewId = ?"), {G.intNewId});
        unit = scalar(QStringLiteral("select min(UnitId) from UnitMst"));
        // Starts from the highest product key in use, or from 95000 if that is larger. With a
        // highest key of 400 the first product gets 95001; with 95012 already stored it gets
        // 95013, so a later fixture on the same data does not collide.
        nextPrd = std::max<qint64>(95000, scalar(QStringLiteral("select max(PrdId) from PrdMst")));
        for (auto [id, name] : {std::pair<qint64, const char*>{kParty, "Laxmi Test Job Works"}, {kOtherParty, "Other Test Works"}})
            if (!G.cnMst->query(QStringLiteral("select 1 from ActMst where ActId = ?"), {id}).next())
                InsertRow(G.cnMst, QStringLiteral("ActMst"), QStringLiteral("ActId"),
                          {{QStringLiteral("ActId"), id}, {QStringLiteral("NewId"), G.intNewId},
                           {QStringLiteral("ActGrpId"), 5}, {QStringLiteral("ActName"), QString::fromLatin1(name)}});
    }
    // Inserts a product and returns its key, by which bills and postings refer to it. The code is
    // derived from the key, 95001 giving "T95001", so it stays distinct even where two tests use
    // the same product name. The dialogs' tree addresses the same product as "P" followed by the
    // key.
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
        // A newId below 0 stands for the current company; the tests pass another company or
        // location to plant bills that must be ignored. Each bill gets the same prefix and number,
        // so two bills of one output differ by date and key and the tie on a date can be tested.
        const qint64 id = InsertRow(G.cnMst, QStringLiteral("BOM1"), QStringLiteral("BOM1Id"),
                                    {{QStringLiteral("NewId"), newId < 0 ? G.intNewId : newId},
                                     {QStringLiteral("LocId"), locId}, {QStringLiteral("DocPref"), QStringLiteral("TB")},
                                     {QStringLiteral("DocNo"), 1}, {QStringLiteral("DocDate"), db::toIsoDate(date)},
                                     {QStringLiteral("OPPrdId"), output}, {QStringLiteral("OpQty"), opQty}});
        // Lines are numbered from 1 in the order given. The same input may appear twice and then
        // becomes two BOM2 rows, which is how the tests check that a bill's lines are summed.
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
    // Each row starts with DocType and DocId, as in "0:161:" for a party's invoice and "RPRD:180:"
    // for a production receipt; fields are joined by colons and rows by a blank. The run number is
    // bound for both tables because header and line each carry RptId. Ordering by MR2Id gives the
    // order in which the lines were written, and the expected strings depend on it.
    return RowsText(G.cnWork,
                    QStringLiteral("select d.DocType, d.DocId, d.PrdId, d.QtyDsp, d.QtyCns, d.QtyRej, d.QtyRejCns from MR2 d "
                                   "join MR1 h on h.MR1Id = d.MR1Id where d.RptId = ? and h.RptId = ? and h.PrdId = ? "
                                   "order by d.MR2Id"),
                    {run, run, material});
}

// Finds a window that the code under test opened by itself, by object name. Hidden windows are
// skipped, so one just closed is not mistaken for a new one. The result is null when nothing
// matches or when the window found is of another class, so callers check it before use.
template <class T>
T* openWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return qobject_cast<T*>(w);
    return nullptr;
}

// Takes all columns, including the last one of the summary list, which holds the product key.
// Comparing whole rows thus also checks that a row belongs to the right product.
QStringList rowOf(const ui::ListView* l, int row)
{
    QStringList out;
    for (int c = 0; c < l->columnCount(); ++c)
        out << l->text(row, c);
    return out;
}

// The summary of goods sent for process of the test job worker up to 30
// June for the products ticked; null when it did not open.
LvwStkMntNew* runSummary(RptStkLdgTreeSel& dlg, const QList<qint64>& products)
{
    // Ticks are added to what the tree already has, so callers pass a fresh dialog. The starting
    // date is not touched here: the dialog's own applies.
    for (qint64 p : products)
        dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(p), true);
    dlg.cmbParty->setText(QStringLiteral("Laxmi Test Job Works"));
    // Setting the text from code does not by itself prove that the party was accepted, so the
    // validation is called explicitly, before the run. A refused name ends here with null, which
    // the callers' QVERIFY reports.
    if (!dlg.cmbPartyValidate())
        return nullptr;
    dlg.DTPToDt->setValue(QDate(2024, 6, 30));
    dlg.otpSummery->setChecked(true);
    dlg.RunReport();
    return openWindow<LvwStkMntNew>("LvwStkMntNew");
}

void closeAll()
{
    // The list of top-level widgets is a copy, so closing windows while walking it is fine.
    // Windows that delete themselves on closing do so by a deferred event; sending those events at
    // the end makes them disappear now, instead of during the next test with another state of the
    // data.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Each test runs between init(), which opens the installation and supplies the report templates,
// and cleanup(), which closes what is still on screen. The tests build their own products and
// bills, so their figures depend on the demo masters for no more than a group and a unit.
class tst_MatReco : public QObject {
    Q_OBJECT

    TestInstallation inst;

private slots:
    // Done once, ahead of the first test, because the later tests expect dialogs to open the
    // summary and detail windows.
    void initTestCase() { RegisterMatRecoWindows(); }
    void init()
    {
        // Opening comes first because the templates are copied into G.strAppPath, the folder of
        // the installation just opened. QFile::copy does not overwrite, so a template that is
        // already there stays as it is.
        inst.open();
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("RptMR*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
    }
    // Runs after a failed test as well. A failing QVERIFY leaves the test function at once, and
    // the windows it had opened would otherwise be found by openWindow() in the next test.
    void cleanup() { closeAll(); }

    void billInForceIsTheNewestOnOrBeforeTheDate()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Pump body"));
        const qint64 m = f.product(QStringLiteral("Casting")), n = f.product(QStringLiteral("Paint"));
        const QDate d1(2024, 5, 1), d2(2024, 6, 1);
        // 6 of the material for a batch of 10 makes 0.6 for one output. The next bill shares its
        // date with the third and has the smaller key, so it must lose the tie. The third takes 2
        // + 1 for a batch of 4, which is 0.75.
        const qint64 a = f.bill(out, d1, 10, {{m, 6}});
        f.bill(out, d2, 5, {{m, 1}, {n, 2}});
        const qint64 c = f.bill(out, d2, 4, {{m, 2}, {m, 1}});   // same date, larger key; m on two lines
        f.bill(out, QDate(2024, 4, 15), 1, {{m, 99}}, G.intNewId + 7);     // another company
        f.bill(out, QDate(2024, 5, 20), 1, {{m, 99}}, -1, 3);             // another location

        // One question to the bill lookup with its expected answer. A bill of 0 means that none is
        // in force on that date, and then the consumption must be 0 too.
        struct Case { QDate asOn; qint64 bill; double perOutput; };
        const QList<Case> cases = {
            {d1.addDays(-1), 0, 0},          // before every bill: none
            {d1, a, 0.6},                    // on the bill's own date
            {d2.addDays(-1), a, 0.6},        // the later bills are not yet in force
            {d2, c, 0.75},                   // tie on the date: the larger key, lines summed
            {QDate(2025, 3, 31), c, 0.75},
        };
        // One object answers for all the dates in the table, so a bill found for one date must not
        // be carried over to another. The plain function BillInForce is asked beside it, and both
        // have to pick the same bill.
        bom::BillsInForce bills(G.cnMst, G.intNewId, 0);
        for (const Case& k : cases) {
            const auto b = bom::BillInForce(G.cnMst, G.intNewId, 0, out, k.asOn);
            QCOMPARE(b ? b->bom1Id : 0, k.bill);
            // Eight outputs are converted: 8 x 0.6 = 4.8 under the first bill and 8 x 0.75 = 6
            // under the third. The bills of the other company and location take 99 for one output,
            // so picking either by mistake would show at once as 792.
            const bom::Converted conv = bills.Consumption(out, m, 8, k.asOn);
            QCOMPARE(conv.result, k.bill ? bom::Conversion::Done : bom::Conversion::NoBill);
            QCOMPARE(conv.qty, 8 * k.perOutput);
        }
        // An input the bill in force does not use, though an older bill did.
        const qint64 old = f.product(QStringLiteral("Old input"));
        // This bill is added after the lookup object has already answered for the same output. The
        // last check below still expects it on 2 April, so a list of bills remembered from the
        // earlier questions would not be enough.
        f.bill(out, QDate(2024, 4, 2), 1, {{old, 1}});
        // NotUsed is kept apart from NoBill: on 1 June a bill is in force, it just lacks this
        // input. The lookup must not fall back to the older bill that has it.
        QCOMPARE(bills.Consumption(out, old, 1, d2).result, bom::Conversion::NotUsed);
        // The material stands on two lines of the bill but is listed once. The paint is absent
        // because it belongs to the other bill of that date, the one that lost the tie.
        QCOMPARE(bills.InputsOf({out}, d2), (QList<qint64>{m}));
        QCOMPARE(bills.InputsOf({out}, QDate(2024, 4, 2)), (QList<qint64>{old}));

        // An output quantity of 0 is refused, never divided by.
        const qint64 z = f.product(QStringLiteral("Zero batch"));
        // The bill is in force and does use the input, so the zero batch is the one reason left
        // for refusing. The result carries its own code and a quantity of 0, and the refusal text
        // has to state the cause.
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
        // The party run takes the bill in force on the first day of the period for all its lines,
        // so 6 for one impeller holds even for the document of 25 July. With the bill of 10 July
        // that line would show 2 x 100 = 200 instead of 12.
        f.bill(out, QDate(2024, 6, 1), 1, {{m, 6}});
        f.bill(out, QDate(2024, 7, 10), 1, {{m, 100}});   // dated after From: never used
        f.bill(zeroOut, QDate(2024, 6, 1), 0, {{m, 2}});
        f.post.document(130, QDate(2024, 6, 20), m, 100, kParty);   // material sent before the period
        f.post.document(161, QDate(2024, 7, 5), out, 10, kParty);
        f.post.document(165, QDate(2024, 7, 20), zeroOut, 4, kParty);
        f.post.document(199, QDate(2024, 7, 25), out, 2, kParty);
        // Fifty pieces would add 300 to the consumption, so a filter that let this document or the
        // next one through could not go unnoticed.
        f.post.document(161, QDate(2024, 7, 6), out, 50, kOtherParty);   // another party's
        f.post.document(161, QDate(2024, 8, 2), out, 50, kParty);        // after the period

        MROptions o;
        o.partyId = kParty;
        o.from = from;
        o.to = to;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        const MRData data = ReadMRRun(o, G.cnYear, G.cnMst);
        // Three documents match party and period. The one with the zero batch is counted as well,
        // although it yields no line but an entry in the refused list; the count therefore says
        // whether there was anything to report, not how many lines were written.
        QCOMPARE(data.documentLines, 3);
        QCOMPARE(data.materials.size(), 1);
        const MRMaterial& mat = data.materials.first();
        QCOMPARE(mat.prdId, m);
        // The run's figures are compared with direct calls of the stock functions, so the test
        // asks that both agree and fixes no number of its own. The opening is asked with the first
        // day for both dates, the closing with the whole period.
        QCOMPARE(mat.qtyOp, GetPrtyOpClStk(from, from, m, G.cnYear, QStringLiteral("OP"), G.intNewId, G.intOldId, kParty));
        QCOMPARE(mat.qtyCls, GetPrtyOpClStk(from, to, m, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId, kParty));
        QCOMPARE(mat.qtyRet, GetStkQtyByKind(from, to, m, G.cnYear, QStringLiteral("ISS"), G.intNewId, G.intOldId));
        QCOMPARE(data.refused.size(), 1);
        QVERIFY2(data.refused.first().contains(QStringLiteral("Odd impeller")), qPrintable(data.refused.first()));

        // Reading and writing are separate steps: ReadMRRun gathers the data, and this call stores
        // it under the run number given. The tests use different numbers because the work tables
        // are filtered by that number.
        WriteMRRun(data, 41, G.cnWork);
        // An invoice (161) fills the first pair of quantities, 10 received and 10 x 6 = 60
        // consumed. A rejection (199) fills the second pair, 2 and 2 x 6 = 12. The unused pair
        // stays at 0 rather than null, and the refused product has no line at all.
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
        // For one shaft assembly this is 3 / 2 = 1.5 of the bar and 1 / 2 = 0.5 of the key stock.
        // The key stock also goes into the coupling, so one material collects lines from two
        // outputs.
        f.bill(out, QDate(2024, 8, 1), 2, {{m, 3}, {n, 1}});
        f.bill(other, QDate(2024, 8, 1), 1, {{n, 4}});
        // Receipts from production: produced (Qty) and rejected (Qty2).
        for (auto [prd, qty, rej] : {std::tuple<qint64, double, double>{out, 10, 2}, {other, 5, 0}}) {
            // Written directly with DocWriter because a production receipt here needs a second
            // quantity, Qty2, on the line. Act1Id is 0, as no party is involved.
            docs::Document doc;
            doc.sp = {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("OldId"), G.intOldId},
                      {QStringLiteral("DocId"), 180}, {QStringLiteral("DocPref"), QStringLiteral("R")},
                      {QStringLiteral("DocNo"), 7}, {QStringLiteral("DocDate"), QDate(2024, 9, 3)},
                      {QStringLiteral("Act1Id"), 0}};
            doc.lines = {{{{QStringLiteral("PrdId"), prd}, {QStringLiteral("Qty"), qty}, {QStringLiteral("Qty2"), rej}}, {}, {}}};
            // Each receipt is written in a transaction of its own and committed before the run
            // reads the tables.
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
        // The first line is 10 x 0.5 = 5 and 2 x 0.5 = 1, the second 5 x 4 = 20 with nothing
        // rejected. Both receipts stand under the one material, in the order in which they were
        // posted.
        QCOMPARE(runLines(42, n), QStringLiteral("RPRD:180:%1:10.0:5.0:2.0:1.0 RPRD:180:%2:5.0:20.0:0.0:0.0").arg(out).arg(other));
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select DocNo from MR2 where RptId = 42 order by MR2Id limit 1")),
                 QStringLiteral("R7"));
        // In house the closing stock comes from GetOpClStk, which takes no party, where the party
        // run uses GetPrtyOpClStk. The check also fixes the order of the materials, as the bar
        // must be the first.
        QCOMPARE(all.materials.first().qtyCls,
                 GetOpClStk(from, to, m, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId));

        // Only the chosen outputs and inputs.
        o.outputs = {other};
        // The two filters work together. Choosing the key stock alone would leave two lines, since
        // both outputs use it; choosing the output as well brings it down to one.
        o.inputs = {n};
        const MRData some = ReadMRRun(o, G.cnYear, G.cnMst);
        QCOMPARE(some.materials.size(), 1);
        QCOMPARE(some.materials.first().prdId, n);
        QCOMPARE(some.materials.first().lines.size(), 1);
        // A period without production.
        o.from = o.to = QDate(2024, 10, 1);
        QCOMPARE(ReadMRRun(o, G.cnYear, G.cnMst).documentLines, 0);
    }

    void productListsAreReadInBothForms()
    {
        // The callers' lists may have their comma in front or at the end, so empty parts are
        // skipped and blanks trimmed. Parts that are not numbers and keys below 1 are dropped
        // without an error: "7,x,-3,9" gives 7 and 9.
        const QList<std::pair<const char*, QList<qint64>>> cases = {
            {"12,15,", {12, 15}}, {",12,15", {12, 15}}, {" 12 ,,15", {12, 15}}, {"", {}}, {",", {}}, {"7,x,-3,9", {7, 9}}};
        for (const auto& [text, ids] : cases)
            QCOMPARE(SplitPrdIds(QLatin1String(text)), ids);
        LvwStkMntNewDet det;
        // The window accepts its products as text with commas or, below, as a list of values. The
        // later setting replaces the earlier one, and a key of 0 is dropped there too.
        det.setProperty("strTPrdIds", QStringLiteral(",4,5"));
        QCOMPARE(det.products(), (QList<qint64>{4, 5}));
        det.setProperty("PrdIds", QVariantList{8, 0, 9});
        QCOMPARE(det.products(), (QList<qint64>{8, 9}));
    }

    // Sent 100 of a material; the goods received back consumed 60 of it by
    // their bill: opening, dispatched, consumed and a balance of 40, and the
    // detail lists the receipt lines.
    void sentForProcessReconcilesThroughTheLedgerTree()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Pump casing"));
        const qint64 other = f.product(QStringLiteral("Flange"));
        const qint64 m = f.product(QStringLiteral("Grey iron")), n = f.product(QStringLiteral("Paint tin"));
        f.bill(out, G.dtFrDt, 1, {{m, 6}});
        // Half a tin for one flange, so the 4 flanges received consume 2 tins although none were
        // ever sent out.
        f.bill(other, G.dtFrDt, 2, {{n, 1}});
        f.post.document(130, QDate(2024, 5, 2), m, 100, kParty);
        f.post.document(172, QDate(2024, 5, 20), out, 10, kParty);
        f.post.document(172, QDate(2024, 5, 21), other, 4, kParty);   // its bill does not use m
        f.post.document(126, QDate(2024, 5, 22), out, 5, kParty, 0);  // accepted nothing

        RptStkLdgTreeSel dlg(1);
        dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(m), true);
        dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(n), true);
        dlg.cmbParty->setText(QStringLiteral("Laxmi Test Job Works"));
        QVERIFY(dlg.cmbPartyValidate());
        dlg.DTPToDt->setValue(QDate(2024, 6, 30));
        dlg.otpSummery->setChecked(true);
        // Created before the run so that messages shown during it are recorded and can be checked.
        // The same recorder serves the rest of the test, which is why later checks compare its
        // last entry or the growth of its count.
        MsgRecorder rec;
        dlg.RunReport();
        auto* sum = openWindow<LvwStkMntNew>("LvwStkMntNew");
        QVERIFY(sum);
        QCOMPARE(sum->lblHdng->text(),
                 QStringLiteral(" Material Reconsilation Report Process Out of Laxmi Test Job Works. 01-Apr-2024 To 30-Jun-2024"));
        QCOMPARE(sum->lvwLedger->rows(), 2);
        // 60 by the good receipt: the summary counts what was accepted, and
        // the process return (126) accepted nothing.
        QCOMPARE(rowOf(sum->lvwLedger, 0),
                 (QStringList{"Grey iron", "0.00", "100.00", "60.00", "40.00", QString::number(m)}));
        // More was consumed than sent: 0 + 0 - 2 = -2. The balance is shown below zero and not cut
        // off at 0.
        QCOMPARE(rowOf(sum->lvwLedger, 1), (QStringList{"Paint tin", "0.00", "0.00", "2.00", "-2.00", QString::number(n)}));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(dlg.PrgBar1->isHidden());

        // A key typed on a row opens its detail; nothing opens without a row.
        QVERIFY(!sum->OpenDetail());
        // The detail is opened for the selected row, so a selection is needed first; the call just
        // before showed that without one nothing opens. The list also needs the focus for the key
        // to reach it.
        sum->lvwLedger->setSelectedRow(1);
        sum->lvwLedger->setFocus();
        QTest::keyClick(sum->lvwLedger, Qt::Key_A);
        auto* keyed = openWindow<LvwStkMntNewDet>("LvwStkMntNewDet");
        QVERIFY(keyed);
        // The detail gets the product of the selected row alone, although the summary was run for
        // two. That is also why its counter reads "1 of 1." when opened from here.
        QCOMPARE(keyed->products(), (QList<qint64>{n}));
        keyed->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The detail of the first row, from the summary.
        sum->lvwLedger->setSelectedRow(0);
        auto* det = qobject_cast<LvwStkMntNewDet*>(sum->OpenDetail());
        QVERIFY(det && det->isVisible());
        QCOMPARE(det->labPrd->text(), QStringLiteral("1 of 1."));
        QCOMPARE((QStringList{det->labOpen->text(), det->labDisp->text(), det->labConsume->text(), det->labBal->text()}),
                 (QStringList{"0.00", "100.00", "60.00", "40.00"}));
        QCOMPARE(det->Label1->text(), QStringLiteral("Consumption Details of Grey iron."));
        // The receipt of flanges is missing because its bill does not use the grey iron. The
        // process return stays in the list with a quantity of 0, so a line can appear without
        // adding to the consumption.
        QCOMPARE(det->lvwRecounsil->rows(), 2);
        // The unit's name comes from the installation's masters, so it is read from the first row
        // and then expected again in the second.
        const QString unit = det->lvwRecounsil->text(0, 4);
        QCOMPARE(rowOf(det->lvwRecounsil, 0).mid(0, 4), (QStringList{"20-May-2024", "T2", "Pump casing", "10.00"}));
        QCOMPARE(det->lvwRecounsil->text(0, 5), QStringLiteral("60.00"));
        // A process return that accepted nothing consumed nothing, as the summary counts it.
        QCOMPARE(rowOf(det->lvwRecounsil, 1), (QStringList{"22-May-2024", "T4", "Pump casing", "0.00", unit, "0.00"}));
        // Printed in text mode with the figures in its heading lines.
        rawprint::SetQueueCommand({QStringLiteral("/bin/true")});
        // The queue command is replaced around this call so that nothing reaches a real printer.
        // The text is then checked in the file that printing leaves in the application folder.
        det->cmdOkClick();
        rawprint::SetQueueCommand({});
        QFile printed(QDir(G.strAppPath).filePath(QStringLiteral("LvwPrint.txt")));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(printed.readAll());
        for (const char* part : {"Opening - 0.00", "Dspatched - 100.00", "Consumed - 60.00", "Balance - 40.00",
                                 "Consumption Details of Grey iron.", "Pump casing"})
            QVERIFY2(text.contains(QLatin1String(part)), part);
        det->close();

        // The detail from the dialog: both products, Previous and Next.
        dlg.optDet->setChecked(true);
        // The same dialog runs again with its ticks, party and dates unchanged; just the kind of
        // report differs. The detail now receives both products and starts with the first.
        dlg.RunReport();
        det = openWindow<LvwStkMntNewDet>("LvwStkMntNewDet");
        QVERIFY(det);
        QCOMPARE(det->products(), (QList<qint64>{m, n}));
        QCOMPARE(det->lblHdng->text(),
                 QStringLiteral("Material Reconsilation Detail Report Process Out of Laxmi Test Job Works. 01-Apr-2024 To 30-Jun-2024"));
        det->cmdPreClick();
        QCOMPARE(rec.last().text, QStringLiteral("This is first selected Product"));
        QCOMPARE(rec.last().title, QStringLiteral("Information Message"));
        det->cmdNextClick();
        QCOMPARE(det->labPrd->text(), QStringLiteral("2 of 2."));
        QCOMPARE(det->labConsume->text(), QStringLiteral("2.00"));
        QCOMPARE(det->lvwRecounsil->rows(), 1);
        QCOMPARE(det->lvwRecounsil->text(0, 2), QStringLiteral("Flange"));
        // The count is taken before the second click so that exactly one more message is required.
        // The page shown has to stay on the last product.
        const int before = rec.count();
        det->cmdNextClick();
        QCOMPARE(rec.count(), before + 1);
        QCOMPARE(rec.last().text, QStringLiteral("This is Last selected Product"));
        QCOMPARE(det->labPrd->text(), QStringLiteral("2 of 2."));

        // A detail opened in another mode lists the lines without figures.
        LvwStkMntNewDet quiet;
        // Products, party, dates and mode are all set before Load(), which fills the window from
        // them. With intDecide at 2 the receipt lines are still listed but the totals keep their
        // "0.00"; the other tests set 1 to get them.
        quiet.setPrdIdList({m});
        quiet.lngAct1Id = kParty;
        quiet.dtFr = G.dtFrDt;
        quiet.dtTo = QDate(2024, 6, 30);
        quiet.intDecide = 2;
        quiet.Load();
        QCOMPARE(quiet.labDisp->text(), QStringLiteral("0.00"));
        QCOMPARE(quiet.lvwRecounsil->rows(), 2);
    }

    // A receipt whose bill in force has an output quantity of 0 is left out
    // of the detail and of the summary, and named by both.
    void zeroOutputBillIsLeftOutAndNamed()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Odd casing")), m = f.product(QStringLiteral("Scrap iron"));
        const qint64 good = f.product(QStringLiteral("Even casing"));
        f.bill(out, G.dtFrDt, 0, {{m, 6}});
        f.bill(good, G.dtFrDt, 2, {{m, 3}});
        f.post.document(172, QDate(2024, 5, 20), out, 10, kParty);
        f.post.document(172, QDate(2024, 5, 21), good, 4, kParty);   // 4 x 3 / 2 = 6
        LvwStkMntNewDet det;
        det.setPrdIdList({m});
        det.lngAct1Id = kParty;
        det.dtFr = G.dtFrDt;
        det.dtTo = QDate(2024, 6, 30);
        det.intDecide = 1;
        MsgRecorder rec;
        det.Load();
        QCOMPARE(det.lvwRecounsil->rows(), 1);
        QCOMPARE(det.labConsume->text(), QStringLiteral("6.00"));
        // One message for the single receipt left out, and it names the product, so the user can
        // tell which bill to look at. The run goes on and still counts the good receipt.
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.contains(QStringLiteral("Odd casing")), qPrintable(rec.last().text));

        RptStkLdgTreeSel dlg(1);
        // Cleared so that the summary's own message is counted from 0 and not together with the
        // detail's.
        rec.clear();
        auto* sum = runSummary(dlg, {m});
        QVERIFY(sum);
        QCOMPARE(sum->lvwLedger->text(0, 3), QStringLiteral("6.00"));
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.contains(QStringLiteral("Odd casing")) && rec.last().text.contains(QStringLiteral("output quantity of 0")),
                 qPrintable(rec.last().text));
    }

    // One bill rule for the summary and the detail: each receipt by its
    // output's bill in force on the receipt's date, an input written on two
    // lines of a bill counted with their sum. Bill 1 (1 Apr, batch 2) takes
    // 8 + 4 of the material, bill 2 (1 Jun, batch 1) takes 4: 10 received in
    // May consume 10 x 12 / 2 = 60, 5 received in June 5 x 4 = 20; 80 in all,
    // and the detail's lines add up to the summary's figure.
    void summaryAndDetailTakeTheBillInForce()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Valve bonnet")), m = f.product(QStringLiteral("Bronze"));
        f.bill(out, G.dtFrDt, 2, {{m, 8}, {m, 4}});
        f.bill(out, QDate(2024, 6, 1), 1, {{m, 4}});
        f.post.document(130, QDate(2024, 5, 2), m, 100, kParty);
        f.post.document(172, QDate(2024, 5, 20), out, 10, kParty);
        f.post.document(172, QDate(2024, 6, 10), out, 5, kParty);
        // Other choices give other totals: bill 1 for both receipts 60 + 30 = 90, bill 2 for both
        // 40 + 20 = 60, and just the first line of bill 1 for the May receipt 40 + 20 = 60. The
        // figure is asked from the function itself first, then from both windows.
        QCOMPARE(GetPrtyBOMConsQty(m, kParty, G.dtFrDt, QDate(2024, 6, 30), G.cnYear, G.cnMst), 80.0);
        // The opening on 1 July counts the same consumption: 100 - 80.
        QCOMPARE(GetPrtyWIPOpBal(m, kParty, QDate(2024, 7, 1), QVariant(), G.cnYear, G.cnMst), 20.0);

        RptStkLdgTreeSel dlg(1);
        MsgRecorder rec;
        auto* sum = runSummary(dlg, {m});
        QVERIFY(sum);
        QCOMPARE(rowOf(sum->lvwLedger, 0), (QStringList{"Bronze", "0.00", "100.00", "80.00", "20.00", QString::number(m)}));
        sum->lvwLedger->setSelectedRow(0);
        auto* det = qobject_cast<LvwStkMntNewDet*>(sum->OpenDetail());
        QVERIFY(det);
        QCOMPARE(det->labConsume->text(), QStringLiteral("80.00"));
        QCOMPARE(det->lvwRecounsil->rows(), 2);
        QCOMPARE(det->lvwRecounsil->text(0, 5), QStringLiteral("60.00"));
        QCOMPARE(det->lvwRecounsil->text(1, 5), QStringLiteral("20.00"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Receipts with rejected goods consume by what was accepted, in the
    // summary and in each detail line alike. Bill: a batch of 10 takes 30 of
    // one input and 5 of another. A rejection note (199) of 9 accepting 8, a
    // process return (172) of 7 accepting 6, and a receipt kind that does not
    // accept (127, 4 with 3 written as accepted) counted by its quantity:
    // 24 + 18 + 12 = 54 and 4 + 3 + 2 = 9.
    void consumptionOfRejectedReceiptsAddsUp()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Gear housing"));
        const qint64 a = f.product(QStringLiteral("Aluminium ingot")), b = f.product(QStringLiteral("Steel insert"));
        // 3 of the ingot and 0.5 of the insert for one housing. Two inputs with different rates
        // show that both are worked out from the same accepted quantities.
        f.bill(out, G.dtFrDt, 10, {{a, 30}, {b, 5}});
        f.post.document(130, QDate(2024, 5, 2), a, 100, kParty);
        f.post.document(130, QDate(2024, 5, 2), b, 20, kParty);
        f.post.document(199, QDate(2024, 5, 10), out, 9, kParty, 8);
        f.post.document(172, QDate(2024, 5, 12), out, 7, kParty, 6);
        // If the accepted 3 were taken here, the ingot would total 24 + 18 + 9 = 51 and not 54.
        f.post.document(127, QDate(2024, 5, 14), out, 4, kParty, 3);

        RptStkLdgTreeSel dlg(1);
        MsgRecorder rec;
        auto* sum = runSummary(dlg, {a, b});
        QVERIFY(sum);
        QCOMPARE(rowOf(sum->lvwLedger, 0), (QStringList{"Aluminium ingot", "0.00", "100.00", "54.00", "46.00", QString::number(a)}));
        QCOMPARE(rowOf(sum->lvwLedger, 1), (QStringList{"Steel insert", "0.00", "20.00", "9.00", "11.00", QString::number(b)}));

        LvwStkMntNewDet det;
        det.setPrdIdList({a, b});
        det.lngAct1Id = kParty;
        det.dtFr = G.dtFrDt;
        det.dtTo = QDate(2024, 6, 30);
        det.intDecide = 1;
        det.Load();
        // One entry for each product, in the order of the product list. The received quantities
        // repeat because the same three receipts use both inputs; what differs is the consumption.
        const struct {
            QStringList received, consumed;
            QString total;
        } expected[] = {{{"8.00", "6.00", "4.00"}, {"24.00", "18.00", "12.00"}, "54.00"},
                        {{"8.00", "6.00", "4.00"}, {"4.00", "3.00", "2.00"}, "9.00"}};
        for (int p = 0; p < 2; ++p) {
            // Load() already shows the first product, so the step to the next one is made from the
            // second pass on.
            if (p)
                det.cmdNextClick();
            QStringList received, consumed;
            double sumOfLines = 0;
            for (int r = 0; r < det.lvwRecounsil->rows(); ++r) {
                received << det.lvwRecounsil->text(r, 3);
                consumed << det.lvwRecounsil->text(r, 5);
                // The figures are added up as displayed, after rounding to two decimals, because a
                // reader of the list would do the same. The sum must equal the window's total and,
                // below, the summary's row for the same product.
                sumOfLines += det.lvwRecounsil->text(r, 5).toDouble();
            }
            QCOMPARE(received, expected[p].received);
            QCOMPARE(consumed, expected[p].consumed);
            QCOMPARE(det.labConsume->text(), expected[p].total);
            QCOMPARE(QString::number(sumOfLines, 'f', 2), expected[p].total);
            QCOMPARE(sum->lvwLedger->text(p, 3), expected[p].total);
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void reconciliationWindowRunsBothModes()
    {
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Valve body"));
        const qint64 m = f.product(QStringLiteral("Gunmetal"));
        // The 8 invoiced pieces consume 8 x 2.5 = 20 and the 2 rejected ones 2 x 2.5 = 5; both
        // figures are looked for in the report text.
        f.bill(out, G.dtFrDt, 1, {{m, 2.5}});
        f.post.document(161, QDate(2024, 6, 5), out, 8, kParty);
        f.post.document(199, QDate(2024, 6, 9), out, 2, kParty);

        rptMR w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Material Reconciliation"));
        QVERIFY(w.optSum->isChecked() && w.optSelPrty->isChecked());
        QVERIFY(w.fraOutGrp->isHidden());
        w.CboParty->setCurrentIndex(w.CboParty->findId(kParty));
        w.DTPFrDt->setValue(QDate(2024, 6, 1));
        w.DTPToDt->setValue(QDate(2024, 6, 30));
        MsgRecorder rec;
        {
            // Catches the report job in place of showing it. Each run has a block and a capture of
            // its own, so the count of jobs starts at 0 every time and the last ones can be
            // checked for no job at all.
            Captured cap;
            w.optDet->setChecked(true);
            w.RunReport();
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QCOMPARE(cap.runs, 1);
            QVERIFY(cap.job.reportFileName.endsWith(QStringLiteral("RptMR1.rpt")));
            // The work tables may hold the runs of other windows, so the report is limited to this
            // window's run number. Without the formula their rows would be printed along.
            QCOMPARE(cap.job.main.selectionFormula, QStringLiteral("{MR1.RptId} = %1").arg(w.runId()));
            QVERIFY2(cap.text.contains(QStringLiteral("Material reconciliation for Laxmi Test Job Works from 01-Jun-2024 to 30-Jun-2024")),
                     qPrintable(cap.text));
            QVERIFY2(cap.text.contains(QStringLiteral("Material: Gunmetal")), qPrintable(cap.text));
            QVERIFY2(cap.text.contains(QStringLiteral("20.00")) && cap.text.contains(QStringLiteral("5.00")), qPrintable(cap.text));
        }
        const qint32 first = w.runId();
        {
            Captured cap;
            w.optSum->setChecked(true);
            w.RunReport();
            QVERIFY(cap.job.reportFileName.endsWith(QStringLiteral("RptMR1Sum.rpt")));
            // One line for the material: consumed 20 by the invoice, 5 by the rejection.
            QVERIFY2(cap.text.simplified().contains(QStringLiteral("0.00 0.00 20.00 5.00")), qPrintable(cap.text));
        }
        // Each run replaces the window's previous one: one material, once.
        QVERIFY(first > 0);
        // Two runs were made for one material. A count of 1 shows that the second did not add its
        // header row to that of the first under the same number.
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from MR1 where RptId = ?"), {w.runId()}), QStringLiteral("1"));

        // Nothing dispatched to a party in the period: a message, no run.
        w.DTPFrDt->setValue(QDate(2024, 12, 1));
        w.DTPToDt->setValue(QDate(2024, 12, 31));
        // Kept to prove that a period without documents ends before anything is stored: the window
        // goes on holding its previous run.
        const qint32 kept = w.runId();
        {
            Captured cap;
            w.RunReport();
            QCOMPARE(cap.runs, 0);
        }
        QCOMPARE(rec.last().text,
                 QStringLiteral("Nothing has been dispatched to Laxmi Test Job Works from 01-Dec-2024 to 31-Dec-2024"));
        QCOMPARE(rec.last().title, QStringLiteral("Informtive message"));
        QCOMPARE(w.runId(), kept);

        // In house with all groups: the message first, then every product's receipts.
        w.optInhouse->setChecked(true);
        QVERIFY(!w.CboParty->isEnabled() && !w.fraOutGrp->isHidden());
        rec.clear();
        {
            Captured cap;
            w.RunReport();
            // The first message tells that no group is chosen and that all products will be taken;
            // the run then continues and ends with the second, as December has no production.
            // Hence two messages and no stop after the first.
            QCOMPARE(rec.count(), 2);
            QCOMPARE(rec.messages().first().text,
                     QStringLiteral("There is no product from the selected groups. Rerport for all products will be displayed."));
            QCOMPARE(rec.last().text, QStringLiteral("There is no production of inhouse material from 01-Dec-2024 to 31-Dec-2024"));
        }

        // Closing deletes the run.
        const qint32 last = w.runId();
        // The run number is read before closing, as it is needed afterwards to look for the rows.
        // The deletion may still be under way in the background, so the count waits for that work
        // to finish.
        w.close();
        db::waitForBackgroundWork();
        QCOMPARE(RowsText(G.cnWork, QStringLiteral("select count(*) from MR1 where RptId = ?"), {last}), QStringLiteral("0"));
    }

    // The party chosen by keys: its code typed, then Tab or Enter, shows it
    // in the list; a name typed into the list replaces the one shown; an
    // unknown code is refused and keeps the focus.
    void partyChosenByKeys()
    {
        RecoFixture f;
        // Stored in capitals while the test types "ltj" and " otw", so the lookup has to ignore
        // case and surrounding blanks.
        G.cnMst->exec(QStringLiteral("update ActMst set ActUsrCode1 = ? where ActId = ?"), {QStringLiteral("LTJ"), kParty});
        G.cnMst->exec(QStringLiteral("update ActMst set ActUsrCode1 = ? where ActId = ?"), {QStringLiteral("OTW"), kOtherParty});
        rptMR w;
        w.show();
        QApplication::setActiveWindow(&w);
        // Focus and key handling need an active window, and activation arrives as an event.
        // Without the wait the first keys could be sent before the code box can take the focus.
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        MsgRecorder rec;
        // Enters a code the way a user would. Typing waits until the box really has the focus, the
        // last key leaves it, and the events are processed so that the list shows the outcome
        // before the caller checks it.
        auto typeCode = [&](const char* code, Qt::Key leave) {
            w.TxtParty->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(w.TxtParty->hasFocus(), kEventWaitMs);
            QTest::keyClicks(w.TxtParty, QLatin1String(code));
            QTest::keyClick(w.TxtParty, leave);
            QApplication::processEvents();
        };
        typeCode("ltj", Qt::Key_Tab);
        QCOMPARE(w.CboParty->itemId(), kParty);
        QCOMPARE(w.CboParty->currentText(), QStringLiteral("Laxmi Test Job Works"));
        typeCode(" otw", Qt::Key_Return);
        QCOMPARE(w.CboParty->itemId(), kOtherParty);
        QCOMPARE(w.CboParty->currentText(), QStringLiteral("Other Test Works"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        typeCode("nobody", Qt::Key_Tab);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("There is no party with this code."));
        // The focus comes back through events after the message, so it is waited for and not
        // tested just once. The list keeps the party chosen before; a refused code does not clear
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(w.TxtParty->hasFocus(), kEventWaitMs);
        QCOMPARE(w.CboParty->itemId(), kOtherParty);

        // The name typed over the one shown.
        w.TxtParty->clear();
        w.CboParty->setFocus();
        // The list's inner edit field may be the widget that holds the focus, so the focused
        // widget is mapped to the control it belongs to before comparing. The null check covers
        // the moment in which nothing has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget() ? ui::controlOf(QApplication::focusWidget()) : nullptr,
                     static_cast<QWidget*>(w.CboParty), kEventWaitMs);
        QTest::qWait(50);
        QTest::keyClicks(FocusForKeys(), QStringLiteral("laxmi test job works"));
        QTest::keyClick(FocusForKeys(), Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(w.CboParty->currentText(), QStringLiteral("Laxmi Test Job Works"));
        QCOMPARE(w.CboParty->itemId(), kParty);
        // Still the one message from the unknown code: choosing by name raised none.
        QCOMPARE(rec.count(), 1);
    }

    // The demo's job worker shows figures in both reconciliations.
    void demoJobWorkShowsFigures()
    {
        TestInstallation demo(20);
        // The party is found by name, since its key is up to the demo data. An empty result turns
        // into 0, which the next check reports.
        const qint64 party = RowsText(G.cnMst, QStringLiteral("select ActId from ActMst where ActName = 'Laxmi Job Works'")).toLongLong();
        QVERIFY(party > 0);
        MROptions o;
        o.partyId = party;
        o.from = G.dtFrDt;
        o.to = G.dtToDt;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        MRData data = ReadMRRun(o, G.cnYear, G.cnMst);
        // The demo's amounts are not fixed here, so the checks ask for lower bounds and non-empty
        // lists. They show that a new user sees figures, while the exact arithmetic is left to the
        // other tests.
        QVERIFY(data.documentLines >= 3);
        QVERIFY(!data.materials.isEmpty());
        QVERIFY(!data.materials.first().lines.isEmpty());
        o.inHouse = true;
        QVERIFY(!ReadMRRun(o, G.cnYear, G.cnMst).materials.isEmpty());
        const JobWorkFigures f = ReadJobWorkFigures(data.materials.first().prdId, party, G.dtFrDt, G.dtToDt);
        QVERIFY(f.dispatched > 0 && f.consumed > 0);
        // The balance must follow from the other three figures, whatever the demo contains.
        QCOMPARE(f.balance, f.opening + f.dispatched - f.consumed);
    }

    // QV_SHOTS=folder: pictures of the windows and the reconciliation's pages.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            QSKIP("QV_SHOTS not set");
        RecoFixture f;
        const qint64 out = f.product(QStringLiteral("Centrifugal pump 2 HP"));
        const qint64 m = f.product(QStringLiteral("Cast iron casing")), n = f.product(QStringLiteral("Copper winding wire"));
        f.bill(out, G.dtFrDt, 1, {{m, 1}, {n, 2.5}});
        f.post.document(130, QDate(2024, 5, 2), m, 100, kParty);
        f.post.document(130, QDate(2024, 5, 2), n, 300, kParty);
        f.post.document(172, QDate(2024, 5, 20), out, 40, kParty);
        f.post.document(172, QDate(2024, 6, 3), out, 20, kParty);
        f.post.document(161, QDate(2024, 6, 5), out, 8, kParty);
        f.post.document(199, QDate(2024, 6, 9), out, 2, kParty);
        MsgRecorder rec;
        RptStkLdgTreeSel dlg(1);
        dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(m), true);
        dlg.TvwPrd->setChecked(QStringLiteral("P%1").arg(n), true);
        dlg.cmbParty->setText(QStringLiteral("Laxmi Test Job Works"));
        QVERIFY(dlg.cmbPartyValidate());
        dlg.otpSummery->setChecked(true);
        dlg.RunReport();
        auto* sum = openWindow<LvwStkMntNew>("LvwStkMntNew");
        QVERIFY(sum);
        sum->grab().save(dir + QStringLiteral("/LvwStkMntNew.png"));
        sum->lvwLedger->setSelectedRow(1);
        QWidget* det = sum->OpenDetail();
        QVERIFY(det);
        det->grab().save(dir + QStringLiteral("/LvwStkMntNewDet.png"));

        {
            // In the main window the lists are child windows.
            MDIInv main;
            main.resize(1200, 760);
            main.show();
            // Run again while the main window exists, with the dialog's choices as they were, so
            // the same summary can be pictured inside it.
            dlg.RunReport();
            main.grab().save(dir + QStringLiteral("/MDIInv-LvwStkMntNew.png"));
        }

        rptMR w;
        w.CboParty->setCurrentIndex(w.CboParty->findId(kParty));
        w.show();
        w.grab().save(dir + QStringLiteral("/rptMR.png"));
        for (const char* kind : {"detail", "summary"}) {
            (QLatin1String(kind) == QLatin1String("detail") ? w.optDet : w.optSum)->setChecked(true);
            w.optFile->setChecked(true);
            w.txtFileName->setText(dir + QStringLiteral("/rptMR-%1.pdf").arg(QLatin1String(kind)));
            w.RunReport();
            // A rough test that a PDF with content was written; the size says nothing about its
            // look, which is for the eye to judge.
            QVERIFY(QFile(dir + QStringLiteral("/rptMR-%1.pdf").arg(QLatin1String(kind))).size() > 1000);
            w.optScreen->setChecked(true);
            w.RunReport();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<rpt::ReportPreview*>(top)) {
                    p->pageImage(0, 1.0).save(dir + QStringLiteral("/rptMR-%1.png").arg(QLatin1String(kind)));
                    // Closed once its first page is saved, so that the next pass does not picture
                    // the previous preview under the other name.
                    p->close();
                }
        }
        w.optInhouse->setChecked(true);
        w.grab().save(dir + QStringLiteral("/rptMR-inhouse.png"));
        QVERIFY2(rec.count() <= 2, qPrintable(rec.dump()));
    }
};

// The class is declared in this source file and uses Q_OBJECT, so its generated meta-object code
// has to be included after it; without that line the test would not link.
QV_TEST_MAIN(tst_MatReco)
#include "tst_MatReco.moc"

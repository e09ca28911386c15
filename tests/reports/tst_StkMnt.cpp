// The stock movement report: its run into StkMnt against the stock engine,
// the filters, the dialog's checks, options and template choice, the
// transaction options, the grouped viewers and the template output.
#include "platform/db/Runs.h"
#include "core/LibDateNum.h"
#include "engine/PostingFixture.h"
#include "engine/Stock.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "reports/GroupedList.h"
#include "reports/LVWStkMnt.h"
#include "reports/rptStkMntTree.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

using namespace ui;

namespace {

// Counts the rows that one run has in the work database. StkMnt holds the rows of many runs side
// by side, told apart by StkId, so each check has to name its run. A count query gives one row
// even when nothing matches, so next() needs no check and a deleted run reads as 0.
qint64 runRows(qint32 id)
{
    auto rs = G.cnWork->query(QStringLiteral("select count(*) from StkMnt where StkId = ?"), {id});
    rs.next();
    return rs.value(0).toLongLong();
}

// Reads one product's row of one run. It needs both keys, because the same product appears again
// under every run that covers it.
FirstRow runRow(qint32 id, qint64 prd)
{
    return ReadFirstRow(G.cnWork, QStringLiteral("select * from StkMnt where StkId = ? and PrdId = ?"), {id, prd});
}

}  // namespace

// All tests share one installation, built once in initTestCase, and one product whose stock is
// known: 100 + 20 - 30 - 5 = 85. Tests that call FillStkMnt or insert rows themselves use fixed
// run ids from 501 to 506 and delete what they leave; the dialogs bring their own ids. A new test
// must take an unused id and must not post further stock for the shared product, or the literal
// figures below stop matching.
class TestStkMnt : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    Postings post;
    // Filled by initTestCase and only read afterwards. The group holds this one product, so a run
    // limited to the group has exactly one row; several tests count on that.
    qint64 prd = 0, group = 0, mainGroup = 0;

    // Built from G at each call and not stored, since the connections exist only once the
    // installation has been set up.
    StkMntConnections conns() const { return {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}; }
    // Options for the whole financial year with the default type lists. No groups are chosen here,
    // so each test adds its own. A test that moves the start date changes only from; yearStart
    // stays at the first day of the year.
    StkMntOptions yearOptions() const
    {
        StkMntOptions o;
        o.from = G.dtFrDt;
        o.to = G.dtToDt;
        o.inTypes = DefaultStkInTypes();
        o.outTypes = DefaultStkOutTypes();
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        return o;
    }

private slots:
    // The installation comes first because every later step works through G. The templates, the
    // two tables, the product and its postings follow, since the dialog and the template output
    // need all of them.
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>(300);
        // QFile::copy does not overwrite, so a template already present in the application folder
        // fails the test here.
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        // The supplier list of the product masters, when this installation lacks it.
        G.cnMst->execScript(QStringLiteral(
            "create table if not exists PrdSource (PrdSourceId integer primary key, PrdSourceDt varchar(10), PrdId integer,"
            " ActId integer, SupplCode varchar(50));"
            "create table if not exists PrdFld (PrdFldId integer primary key, NewId integer, PrdFldName varchar(50),"
            " PrdFldValId varchar(2));"));
        // A product of its own in a group of its own: opening 100, issue to
        // production 30, receipt from production 20, shortage 5.
        mainGroup = 9101;
        // The tree keys used below are made from these ids: M9101 for the main group and S9102 for
        // the group.
        group = 9102;
        prd = post.newProduct();
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (?, ?, 'Castings')"),
                      {mainGroup, G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName) values (?, ?, ?, 'Pump bodies')"),
                      {group, G.intNewId, mainGroup});
        // The blanks around the name and its mixed case are deliberate: the run test expects PUMP
        // BODY 50 MM, trimmed and in capitals. The unit is whichever has the lowest id, so no
        // particular unit is assumed.
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id) "
                                     "values (?, ?, ' Pump body 50 mm ', 'PB50', ?, (select min(UnitId) from UnitMst))"),
                      {prd, G.intNewId, group});
        post.opening(prd, 100);
        // The postings fall on days 20, 21 and 22 after the year's start. Tests that begin a
        // period on day 60 or two months in rely on all three being earlier than that.
        const QDate d = G.dtFrDt.addDays(20);
        // Quantities are given as positive numbers; the first argument settles what kind of
        // posting it is. The expected balance goes 100, 70, 90, 85.
        post.store(179, d, prd, 30);
        post.store(180, d.addDays(1), prd, 20);
        post.store(82, d.addDays(2), prd, 5);
    }
    void cleanupTestCase() { inst.reset(); }
    // Qt Test calls this before each test function and each data row. The type lists are global
    // and both the report dialog and the transaction options write them, so without this a test
    // would start with the lists of the one before.
    void init() { G.strStkInTypes.clear(); G.strStkOutTypes.clear(); }

    // Follows the one known product through three runs with changing options. The options object
    // is carried on, so the third run still has excess and shortage switched on and the issue list
    // empty.
    void runGivesThePartsFigures()
    {
        StkMntOptions o = yearOptions();
        o.groupIds = {group};
        QCOMPARE(FillStkMnt(o, 501, conns()), 1);
        const FirstRow r = runRow(501, prd);
        QCOMPARE(r.value("OpQty").toDouble(), 100.0);
        // The production receipt of 20 shows in its own column and again within the receipts.
        // Closing is therefore 100 + 20 - 35 = 85; adding both columns would give 105.
        QCOMPARE(r.value("PrdnQty").toDouble(), 20.0);
        QCOMPARE(r.value("RctQty").toDouble(), 20.0);   // 'RPRD' of the default receipts
        QCOMPARE(r.value("IsuQty").toDouble(), 35.0);   // 'IPRD' and 'SHST'
        QCOMPARE(r.value("ClStk").toDouble(), 85.0);
        QCOMPARE(r.value("PrdName").toString(), QStringLiteral("PUMP BODY 50 MM"));
        QCOMPARE(r.value("PrdSubGrp").toString(), QStringLiteral("PUMP BODIES"));
        QCOMPARE(r.value("PrdMnGrp").toString(), QStringLiteral("CASTINGS"));
        QCOMPARE(r.value("ExcQty").toDouble(), 0.0);
        // Excess and shortage, and an issue list left empty.
        o.excessShortage = true;
        // With no issue types the issue column falls to 0, yet the shortage of 5 is still reported
        // in its own column.
        o.outTypes.clear();
        FillStkMnt(o, 502, conns());
        const FirstRow s = runRow(502, prd);
        QCOMPARE(s.value("ShrtQty").toDouble(), 5.0);
        QCOMPARE(s.value("IsuQty").toDouble(), 0.0);
        QCOMPARE(s.value("ClStk").toDouble(), 85.0);   // the full balance whatever the lists
        // Opening after the postings: the balance before the start date.
        o.from = G.dtFrDt.addDays(60);
        // The period now starts on day 60, after all the postings, so their effect moves into the
        // opening: 85 and not 100, with no receipts left in the period.
        FillStkMnt(o, 503, conns());
        QCOMPARE(runRow(503, prd).value("OpQty").toDouble(), 85.0);
        QCOMPARE(runRow(503, prd).value("RctQty").toDouble(), 0.0);
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId in (501, 502, 503)"));
    }

    // Every product of the demo: the run's figures are the stock engine's.
    void figuresAgreeWithTheStockEngine()
    {
        StkMntOptions o = yearOptions();
        // The period lies inside the year, so the opening has to take in two months of earlier
        // postings and the closing must leave out what comes after month eight.
        o.from = G.dtFrDt.addMonths(2);
        o.to = G.dtFrDt.addMonths(8);
        o.groupIds.clear();
        auto rs = G.cnMst->query(QStringLiteral("select PrdGrpId from PrdGrpMst where NewId = ?"), {G.intNewId});
        while (rs.next())
            o.groupIds << rs.lng(QStringLiteral("PrdGrpId"));
        const int rows = FillStkMnt(o, 504, conns());
        // Guards against an empty pass: with few or no rows the comparison loop would prove
        // nothing.
        QVERIFY(rows > 10);
        const db::Table t = G.cnWork->fetchAll(QStringLiteral("select PrdId, OpQty, RctQty, IsuQty, PrdnQty, ClStk from StkMnt where StkId = 504"));
        QCOMPARE(t.size(), rows);
        int moved = 0;
        for (const QVariantList& r : t.rows) {
            const qint64 p = r.at(0).toLongLong();
            // The expected figures come from the engine, asked product by product with the same
            // dates and type lists as the run. The indexes 1 to 5 below follow the column order of
            // the select above, so the two must be changed together.
            const double op = GetOpClStk(o.from, o.to, p, G.cnYear, QStringLiteral("OP"), G.intNewId, G.intOldId);
            const double cl = GetOpClStk(o.from, o.to, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
            const double rct = GetStkQtyByDocType(o.from, o.to, p, G.cnYear, QStringLiteral("Rec"), G.intNewId, G.intOldId, o.inTypes);
            const double isu = GetStkQtyByDocType(o.from, o.to, p, G.cnYear, QStringLiteral("Iss"), G.intNewId, G.intOldId, o.outTypes);
            const double pdn = GetStkQtyByDocType(o.from, o.to, p, G.cnYear, QStringLiteral("PDN"), G.intNewId, G.intOldId, QString());
            QCOMPARE(r.at(1).toDouble(), op);
            QCOMPARE(r.at(2).toDouble(), rct);
            QCOMPARE(r.at(3).toDouble(), isu);
            QCOMPARE(r.at(4).toDouble(), pdn);
            QCOMPARE(r.at(5).toDouble(), cl);
            // Adds 1 when receipts plus issues is not 0, as the comparison is made after the sum.
            // A product whose two figures cancel out is not counted.
            moved += rct + isu != 0;
        }
        QVERIFY2(moved > 5, "the demo moves stock in the period");
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId = 504"));
    }

    // Each row gives a closing choice, a comparison, the quantity to compare with, the closing
    // balance, and whether the product stays in the report. The comparison and quantity matter
    // only for choice 3, where 0 is equal, 1 is less and 2 is greater.
    void filters_data()
    {
        QTest::addColumn<int>("closing");
        QTest::addColumn<int>("compare");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("kept");
        // The zero choice is not a test for equality: -3 is kept and 0.5 is dropped. The non-zero
        // choice is its opposite, so it drops -3 as well.
        QTest::newRow("zero keeps a negative balance") << 0 << 0 << 0.0 << -3.0 << true;
        QTest::newRow("zero drops a positive one") << 0 << 0 << 0.0 << 0.5 << false;
        QTest::newRow("non-zero drops a negative balance") << 1 << 0 << 0.0 << -3.0 << false;
        QTest::newRow("non-zero keeps a positive one") << 1 << 0 << 0.0 << 2.0 << true;
        QTest::newRow("all") << 2 << 0 << 0.0 << -7.0 << true;
        QTest::newRow("equal to 0, exactly 0") << 3 << 0 << 0.0 << 0.0 << true;
        QTest::newRow("equal to 0, not 0") << 3 << 0 << 0.0 << 0.25 << false;
        QTest::newRow("less than") << 3 << 1 << 10.0 << 9.5 << true;
        // The comparison is strict: 10 is not greater than 10.
        QTest::newRow("greater than, equal") << 3 << 2 << 10.0 << 10.0 << false;
        // -1 stands for no option chosen, which drops the product instead of falling back to all.
        QTest::newRow("no choice keeps nothing") << -1 << 0 << 0.0 << 1.0 << false;
    }
    void filters()
    {
        QFETCH(int, closing);
        QFETCH(int, compare);
        QFETCH(double, qty);
        QFETCH(double, value);
        QFETCH(bool, kept);
        StkMntOptions o;
        o.closing = closing;
        o.compare = compare;
        o.qty = qty;
        QCOMPARE(FilterClosing(o, value), kept);
        // Movement: moved is receipts plus issues.
        o.movement = 1;
        // Movement 1 keeps only a positive sum and movement 2 keeps the rest, so a net of -2
        // counts as not moved. These checks do not depend on the data row and simply repeat with
        // each one.
        QVERIFY(FilterMovement(o, 0.5) && !FilterMovement(o, 0) && !FilterMovement(o, -2));
        o.movement = 2;
        QVERIFY(!FilterMovement(o, 0.5) && FilterMovement(o, 0) && FilterMovement(o, -2));
    }

    // A fill that fails part-way leaves no row of its run id behind.
    void failedRunLeavesNoRows()
    {
        StkMntOptions o = yearOptions();
        auto rs = G.cnMst->query(QStringLiteral("select PrdGrpId from PrdGrpMst where NewId = ?"), {G.intNewId});
        while (rs.next())
            o.groupIds << rs.lng(QStringLiteral("PrdGrpId"));
        // The trigger lets three rows of run 505 in and fails the fourth, so the run breaks with
        // rows already written. Its condition names the run id, which leaves inserts of other runs
        // alone.
        auto fault = std::make_unique<FaultTrigger>(G.cnWork, QStringLiteral("StkMntFull"), QStringLiteral("StkMnt"),
                                                    QStringLiteral("insert"), QStringLiteral("disk full"),
                                                    QStringLiteral("new.StkId = 505 and (select count(*) from StkMnt where StkId = 505) >= 3"));
        bool failed = false;
        try {
            // The error must reach the caller as a DbError; swallowing it inside the fill would
            // fail the test just as leftover rows would.
            FillStkMnt(o, 505, conns());
        } catch (const db::DbError&) {
            failed = true;
        }
        fault.reset();
        QVERIFY(failed);
        // Expects 0 and not 3: the rows written before the failure have to go too.
        QCOMPARE(runRows(505), qint64(0));
    }

    // Works one dialog through its controls without starting a run. The steps build on each other,
    // as each begins with the state the previous one left.
    void dialogChecksOptionsAndTemplates()
    {
        MsgRecorder rec;
        rptStkMntTree dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Stock Movement Report"));
        QVERIFY(dlg.optStk[2]->isChecked() && dlg.OptAll->isChecked() && dlg.OptDetail->isChecked());
        QVERIFY(!dlg.FrVal->isEnabled() && !dlg.OptVal[4]->isEnabled() && !dlg.TxtQty->isEnabled());
        QCOMPARE(dlg.DTPFrDt->objectName(), QStringLiteral("dtpStartDate"));
        // The tree: a main group passes its check to its groups; Select All checks every node.
        QVERIFY(dlg.TvwPrd->hasNode(QStringLiteral("M%1").arg(mainGroup)));
        dlg.TvwPrd->setChecked(QStringLiteral("M%1").arg(mainGroup), true);
        QVERIFY(dlg.TvwPrd->isChecked(QStringLiteral("S%1").arg(group)));
        QCOMPARE(dlg.CheckedGroups(), QList<qint64>{group});
        // Unchecking the group leaves nothing to report on, whatever the state of the main group's
        // own box.
        dlg.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), false);
        QVERIFY(dlg.CheckedGroups().isEmpty());   // a main group counts only through its groups
        // The first click must check every node and the second must clear every node, whatever was
        // checked before; it does not invert single nodes.
        dlg.chSel->click();
        QCOMPARE(dlg.TvwPrd->checkedKeys().size(), dlg.TvwPrd->nodeCount());
        dlg.chSel->click();
        QVERIFY(dlg.TvwPrd->checkedKeys().isEmpty());
        // Filter Quantity enables its boxes; another choice resets them.
        dlg.optStk[3]->click();
        QVERIFY(dlg.TxtQty->isEnabled() && dlg.CboComp->isEnabled());
        dlg.TxtQty->setText(QStringLiteral("12"));
        // Leaving the quantity filter turns the typed 12 back to 0 and disables the box, so an old
        // quantity cannot linger behind another choice.
        dlg.optStk[1]->click();
        QCOMPARE(dlg.TxtQty->text(), QStringLiteral("0"));
        QVERIFY(!dlg.TxtQty->isEnabled());
        // The rate option stays chosen while the box is off.
        dlg.chRate->click();
        dlg.OptVal[1]->setChecked(true);
        dlg.chRate->click();
        QVERIFY(!dlg.OptVal[1]->isEnabled());
        dlg.chRate->click();
        QVERIFY(dlg.OptVal[1]->isChecked() && dlg.OptVal[1]->isEnabled());

        // The template follows the options.
        struct Case { bool simple, rate, sal, exsh; const char* tpl; };
        // The fields are simple, rate, sales quantity and excess/shortage. For a simple report
        // only the rate matters, so the last two cases differ in that alone. For a detailed one
        // excess/shortage comes first: with all three boxes on the wide template is taken, not the
        // sales quantity one.
        const Case cases[] = {{false, false, false, false, "rptStkMnt.rpt"},      {false, true, false, false, "rptStkMntValue.rpt"},
                              {false, true, true, false, "rptStkMntSalQty.rpt"},  {false, false, true, true, "rptStkMntWide.rpt"},
                              {false, true, true, true, "rptStkMntWide.rpt"},     {true, false, true, true, "rptStkMntSmpl.rpt"},
                              {true, true, true, true, "rptStkMntSmplVal.rpt"}};
        // One dialog serves all the cases, so all four options are set each time; a skipped one
        // would keep its value from the case before.
        for (const Case& c : cases) {
            (c.simple ? dlg.OptSimple : dlg.OptDetail)->setChecked(true);
            dlg.chRate->setChecked(c.rate);
            dlg.ChkSalQty->setChecked(c.sal);
            dlg.chkExSh->setChecked(c.exsh);
            QCOMPARE(dlg.TemplateName(), QString::fromLatin1(c.tpl));
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Makes one good run, then a refused one, then closes the dialog, and checks the rows of the
    // first run at each stage.
    void startAfterEndKeepsTheLastRunAndCloseDeletesIt()
    {
        MsgRecorder rec;
        Captured screen;
        auto* dlg = new rptStkMntTree;
        // The dialog deletes itself on close, so it must be on the heap and must not be touched
        // after cmdClose. The run id is copied into a local for the check that follows the close.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        dlg->OptDest1->setChecked(true);
        dlg->cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const qint32 id = dlg->lngStkMntId();
        QVERIFY(id > 0);
        QCOMPARE(runRows(id), qint64(1));
        QCOMPARE(screen.runs, 1);
        // The product's row in the template, with the group totals.
        QVERIFY2(screen.text.contains(QRegularExpression(QStringLiteral("PUMP BODY 50 MM .* 100\\.00 +20\\.00 +20\\.00 +35\\.00 +85\\.00"))),
                 qPrintable(screen.text));
        QVERIFY(screen.text.contains(QStringLiteral("  Sub group Total")));
        // StkMnt also holds other runs, so the template has to be limited to this run's id.
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{StkMnt.StkId} = %1").arg(id));
        QCOMPARE(screen.job.main.dataFiles.value(3), G.strWorkDb);
        QVERIFY(screen.job.main.formulas.value(0).startsWith(QStringLiteral("DateValues = 'From date : ")));
        QCOMPARE(screen.job.main.formulas.value(6), QStringLiteral("PrdSource= 'Source of the Product/Supplier : All'"));

        // Start after end: refused, the last run stays.
        dlg->DTPFrDt->setValue(G.dtFrDt.addDays(40));
        dlg->DTPToDt->setValue(G.dtFrDt.addDays(10));
        dlg->cmdOk->click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Start Date can not be greater than End Date"));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        // The same id and the same single row show that the refusal comes before the old run is
        // given up for a new one.
        QCOMPARE(dlg->lngStkMntId(), id);
        QCOMPARE(runRows(id), qint64(1));
        QCOMPARE(screen.runs, 1);
        dlg->cmdClose->click();
        // Closing may leave the deletion to background work, so the count waits until that has
        // finished.
        db::waitForBackgroundWork();
        QCOMPARE(runRows(id), qint64(0));
    }

    // A supplier: its products only, each once though listed twice; a name in
    // other case is found and replaced by the stored one; an unknown name is refused.
    void supplierChoice()
    {
        const db::Table party = G.cnMst->fetchAll(QStringLiteral("select ActId, ActName from ActMst where NewId = ? order by ActId limit 1"),
                                                  {G.intNewId});
        QVERIFY(!party.isEmpty());
        const qint64 act = party.rows.first().at(0).toLongLong();
        const QString name = party.rows.first().at(1).toString();
        // The same pair goes in twice on purpose: a plain join to PrdSource would bring the
        // product into the report twice.
        G.cnMst->exec(QStringLiteral("insert into PrdSource (PrdId, ActId) values (?, ?), (?, ?)"), {prd, act, prd, act});
        MsgRecorder rec;
        Captured screen;
        rptStkMntTree dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        QVERIFY(dlg.cmbSource->findId(act) >= 0);
        dlg.cmbSource->setFocus();
        dlg.cmbSource->setText(QStringLiteral("no such supplier"));
        dlg.TxtQty->setEnabled(true);
        QTest::keyClick(dlg.cmbSource, Qt::Key_Tab);
        // The message may come only after further events have been handled, so the check polls up
        // to the time limit. Afterwards the focus must be back in the supplier box.
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("Product Source not found."));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.cmbSource));
        // Blanks on both sides and lower case must still find the supplier, and the box must then
        // show the stored spelling.
        dlg.cmbSource->setText(QStringLiteral("  ") + name.toLower() + QStringLiteral(" "));
        QTest::keyClick(dlg.cmbSource, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.SourceId(), act, kEventWaitMs);
        QCOMPARE(dlg.cmbSource->text(), name);
        // Every group is checked, so the single row in the result is owed to the supplier filter
        // and not to the tree.
        dlg.chSel->click();
        dlg.OptDest1->setChecked(true);
        dlg.cmdOk->click();
        // Removed before the checks, because a failing QCOMPARE returns at once and would leave
        // the rows for later tests.
        G.cnMst->exec(QStringLiteral("delete from PrdSource where PrdId = ?"), {prd});
        // Still the one message from the unknown name; the run itself added none.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(runRows(dlg.lngStkMntId()), qint64(1));
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{StkMnt.StkId} = %1 And {PrdSource.ActId} = %2").arg(dlg.lngStkMntId()).arg(act));
        QCOMPARE(screen.text.count(QStringLiteral("PUMP BODY 50 MM")), 1);
        QVERIFY(screen.text.contains(QStringLiteral("Source of the Product/Supplier : ") + name));
    }

    void transactionOptionsSetTheTypeLists()
    {
        // A list that is already set, to show that a new dialog does not tick its boxes from it
        // and that OK replaces it.
        G.strStkInTypes = QStringLiteral("'X'");
        FrmTransOpt t;
        QVERIFY(!t.ChDelCh->isChecked());   // the dialog does not show the lists in force
        t.ChShStk->setChecked(true);
        t.ChDelCh->setChecked(true);
        t.ChSale->setChecked(true);
        t.CmdOk->click();
        // The list has a fixed order: the shortage box was checked first but comes last. OK writes
        // both lists, so with no receipt box checked the earlier 'X' is gone.
        QCOMPARE(G.strStkOutTypes, QStringLiteral("'DLCH','SALE','SHST'"));
        QCOMPARE(G.strStkInTypes, QString());
        // Cancel keeps them; none checked gives both empty, so the next check gives the defaults.
        FrmTransOpt c;
        c.ChGRN->setChecked(true);
        c.CmdCancel->click();
        QCOMPARE(G.strStkOutTypes, QStringLiteral("'DLCH','SALE','SHST'"));
        FrmTransOpt none;
        none.CmdOk->click();
        QVERIFY(G.strStkInTypes.isEmpty() && G.strStkOutTypes.isEmpty());
        MsgRecorder rec;
        rptStkMntTree dlg;
        // The validation before a run fills in the defaults when both lists are empty, so clearing
        // every box does not give a report without transactions.
        QVERIFY(dlg.StkValidateInput());
        QCOMPARE(G.strStkInTypes, DefaultStkInTypes());
        QCOMPARE(G.strStkOutTypes, DefaultStkOutTypes());
    }

    // Puts rows straight into StkMnt, so the viewer is tested apart from the fill. The figures
    // include a negative issue and a negative closing, where single cells and totals treat the
    // value differently.
    void viewerGroupsAndTotals()
    {
        // Two groups of one main group and a negative closing.
        G.cnWork->execScript(QStringLiteral(
            "insert into StkMnt (StkId, PrdId, PrdName, PrdCode, PrdSubGrp, PrdMnGrp, Unit, OpQty, PrdnQty, RctQty, IsuQty, ClStk, Rate, SalQty, SalRate) values"
            " (506, 1, 'BOLT', 'B1', 'FASTENERS', 'HARDWARE', 'Nos', 10, 0, 5, 3, 12, 2, 0, 0),"
            " (506, 2, 'NUT', 'N1', 'FASTENERS', 'HARDWARE', 'Nos', 0, 0, 0, -2, -5, 10, 0, 0),"
            " (506, 3, 'HINGE', 'H1', 'FITTINGS', 'HARDWARE', 'Nos', 1, 0, 0, 0, 1, 4, 0, 0);"));
        StkMntViewArgs a;
        a.runId = 506;
        a.from = G.dtFrDt;
        a.to = G.dtToDt;
        a.withValue = true;
        LVWStkMnt v(false, a);
        ui::ListView* l = v.lvwLedger;
        QStringList first;
        for (int r = 0; r < l->rows(); ++r)
            first << l->text(r, 0);
        // Rows count from 0 with headings, blank lines and totals included: NUT is row 3, the
        // first sub group total row 4 and the grand total row 10. The indexes below rest on this
        // layout.
        QCOMPARE(first, QStringList({"HARDWARE", "  FASTENERS", "    BOLT", "    NUT", "  Sub group Total", " ", "  FITTINGS",
                                     "    HINGE", "  Sub group Total", "Main group Total", "Grand Total"}));
        QCOMPARE(l->text(3, 5), QString());             // receipts 0: blank
        QCOMPARE(l->text(3, 6), QString());             // issues -2: blank
        QCOMPARE(l->text(3, 8), QStringLiteral("0.00"));   // closing -5 at 10: valued 0
        // The -2 is blank in its own row but still counts in the total.
        QCOMPARE(l->text(4, 6), QStringLiteral("1.00"));   // 3 + (-2)
        QCOMPARE(l->text(4, 8), QStringLiteral("24.00"));  // only the positive closing
        // The values are 12 x 2 = 24, 0 for the negative closing, and 1 x 4 = 4, together 28. The
        // closing quantity on the next line does take in the negative: 12 - 5 + 1 = 8.
        QCOMPARE(l->text(10, 8), QStringLiteral("28.00"));
        QCOMPARE(l->text(10, 7), QStringLiteral("8.00"));
        QVERIFY(l->isColumnHidden(9) || l->columnWidth(9) == 0);   // sales columns hidden
        QCOMPARE(v.lblHdng->text(), QStringLiteral(" Stock Movement  From : %1 To : %2  ")
                                        .arg(G.dtFrDt.toString(QStringLiteral("dd/MM/yyyy")), G.dtToDt.toString(QStringLiteral("dd/MM/yyyy"))));
        v.grab().save(TestOutputPath(QStringLiteral("LVWStkMnt.png")));

        // An empty run: only the grand total, with 0.00.
        a.runId = 9999;
        LVWStkMnt empty(true, a);
        QCOMPARE(empty.lvwLedger->rows(), 1);
        QCOMPARE(empty.lvwLedger->text(0, 0), QStringLiteral("Grand Total"));
        QCOMPARE(empty.lvwLedger->text(0, 4), QStringLiteral("0.00"));
        QCOMPARE(empty.lvwLedger->text(0, 5), QStringLiteral("0.00"));
        G.cnWork->exec(QStringLiteral("delete from StkMnt where StkId = 506"));
    }

    // Screen: the dialog shows its viewer modally over the run.
    void screenShowsTheViewer()
    {
        MsgRecorder rec;
        rptStkMntTree dlg;
        dlg.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        dlg.OptSimple->setChecked(true);
        QString seen;
        // The hook receives the viewer that the click opens. It notes what the test needs and
        // rejects the viewer so that the click can return. Row 2 is the product, below its main
        // group and group; column 4 of the simple layout holds the closing.
        rptStkMntTree::setViewerHook([&](QDialog* v) {
            seen = v->objectName() + QLatin1Char(':') + static_cast<LVWStkMnt*>(v)->lvwLedger->text(2, 0) + QLatin1Char(':') +
                   static_cast<LVWStkMnt*>(v)->lvwLedger->text(2, 4);
            v->reject();
        });
        dlg.cmdOk->click();
        // The hook is static and captures locals by reference, so it must be cleared before this
        // function ends or a later viewer would call into dead variables.
        rptStkMntTree::setViewerHook({});
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(seen, QStringLiteral("LVWStkMntSmpl:    PUMP BODY 50 MM:85.00"));
        QCOMPARE(G.intRptDocId, qint16(1));
        QVERIFY(dlg.cmdOk->isEnabled());
    }

    // The wait text and the progress bar belong to the run: once the report
    // shows, on screen or through the template, neither is left behind.
    void waitTextAndBarGoWhenTheReportShows()
    {
        MsgRecorder rec;
        rptStkMntTree dlg;
        dlg.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        // While the run fills, the dialog says so beside the moving bar.
        QStringList during;
        // Notes the text at each move of the bar, adding a mark if the bar is hidden, so a single
        // comparison covers both. isVisibleTo is used because the dialog itself is never shown and
        // isVisible would be false throughout.
        QObject::connect(dlg.PrgBar, &QProgressBar::valueChanged, &dlg, [&] {
            during << dlg.Picture1->text() + (dlg.PrgBar->isVisibleTo(&dlg) ? QString() : QStringLiteral(" (bar hidden)"));
        });
        bool checked = false;
        rptStkMntTree::setViewerHook([&](QDialog* v) {
            // A failed check here returns only from the lambda. The flag set after the checks is
            // what tells the outer test that they passed.
            QVERIFY(!dlg.PrgBar->isVisibleTo(&dlg));
            QCOMPARE(dlg.Picture1->text(), QString());
            checked = true;
            v->reject();
        });
        dlg.cmdOk->click();
        rptStkMntTree::setViewerHook({});
        QVERIFY(checked);
        QVERIFY(!dlg.PrgBar->isVisibleTo(&dlg));
        QVERIFY(!during.isEmpty());
        QCOMPARE(during.last(), QStringLiteral("Generating Report please Wait."));

        // The same dialog runs again through the template, where no viewer hook is involved, and
        // must end just as tidy.
        dlg.OptDest1->setChecked(true);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(!dlg.PrgBar->isVisibleTo(&dlg));
        QCOMPARE(dlg.Picture1->text(), QString());
    }

    // Group breaks compare each level's name by itself: the same group name
    // under two main groups in a row stays one group block.
    void groupedListBreaksByName()
    {
        ui::ListView l;
        for (const char* h : {"Item", "Qty"})
            l.addColumn(QString::fromLatin1(h), 1000, Qt::AlignLeft);
        // Each level has the name used in its total line, a colour and the indent of its heading.
        // Totals are kept for column 1 only.
        GroupedList g(&l, {{QStringLiteral("Main"), Qt::blue, QString()}, {QStringLiteral("Sub"), Qt::magenta, QStringLiteral("  ")}});
        g.setTotals({1}, {1});
        g.addRow({"A", "X"}, {"a1", "1"}, {0, 1});
        g.addRow({"a ", "x"}, {"a2", "2"}, {0, 2});   // the same group, other case and blanks
        // A to B closes the main group with 1 + 2 = 3. The sub group is still X, so it gets
        // neither a total nor a new heading, and its sum runs on.
        g.addRow({"B", "X"}, {"b1", "4"}, {0, 4});    // another main group, the same group name
        g.addRow({"B", "Y"}, {"b2", "8"}, {0, 8});
        g.finish(QStringLiteral("Grand Total"));
        QStringList rows;
        for (int r = 0; r < l.rows(); ++r)
            rows << l.text(r, 0) + QLatin1Char('|') + l.text(r, 1);
        // Sub 7 is 1 + 2 + 4, across both main groups. At the end Y closes with 8, B with 4 + 8 =
        // 12, and the grand total is 15.
        QCOMPARE(rows, QStringList({"A| ", "  X| ", "a1|1", "a2|2", "Main|3.00", " | ", "B| ", "b1|4", "Sub|7.00", " | ",
                                    "  Y| ", "b2|8", "Sub|8.00", "Main|12.00", "Grand Total|15.00"}));
    }

    // File asks for the file's name as the other reports do: without one
    // nothing runs; the text goes to the name typed.
    void fileDestinationAsksForItsName()
    {
        MsgRecorder rec;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("movement.txt"));
        rptStkMntTree dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        dlg.TvwPrd->setChecked(QStringLiteral("S%1").arg(group), true);
        QTest::mouseClick(dlg.OptDest2, Qt::LeftButton);
        QVERIFY(dlg.OptDest2->isChecked());
        // Looked up by object name, so a missing box gives null; hence the pointer is tested
        // before its visibility.
        auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("txtFileName"));
        QVERIFY(name && name->isVisible());
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        QTRY_VERIFY_WITH_TIMEOUT(name->hasFocus(), kEventWaitMs);
        QVERIFY(!dlg.PrgBar->isVisibleTo(&dlg));
        // Clears the expected refusal, so that the check after the second click sees only messages
        // of that run.
        rec.clear();
        QTest::keyClicks(name, path);
        QTest::mouseClick(dlg.cmdOk, Qt::LeftButton);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(dlg.Cr.LastJob().printFileType, 2);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("PUMP BODY 50 MM")));
    }

    // Unwanted characters are dropped one at a time: typing 1.5- leaves 15, without the point or
    // the sign. The quantity filter has to be chosen first, as the box is disabled otherwise, and
    // the box is emptied so that its own text does not mix with the typing.
    void digitsOnlyInTheQuantity()
    {
        rptStkMntTree dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        dlg.optStk[3]->click();
        dlg.TxtQty->setFocus();
        dlg.TxtQty->clear();
        QTest::keyClicks(dlg.TxtQty, QStringLiteral("1.5-"));
        QCOMPARE(dlg.TxtQty->text(), QStringLiteral("15"));
    }
};

QV_TEST_MAIN(TestStkMnt)
#include "tst_StkMnt.moc"

// The merge of another installation's company masters: two small
// installations (source company 1, current company 2) on files or a server.
#include "admin/Demo.h"
#include "core/frmSelCompWIP.h"
#include "engine/StockSum.h"
#include "merge/DocCopy.h"
#include "merge/DocSteps.h"
#include "merge/MasterSteps.h"
#include "merge/SaleSteps.h"
#include "platform/db/FileConnection.h"
#include "platform/db/Runs.h"
#include "platform/db/ServerConnection.h"
#include "platform/ui/TreeView.h"
#include "records/NoteDoc.h"
#include "support/DispatchWorker.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "utilities/MergeBalances.h"
#include "utilities/frmMergeWIP.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>
#include <QTreeView>

#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

using namespace merge;

namespace {

const QString kLongName = QString(60, QLatin1Char('N'));   // TermName is 255 wide, UnitName 50

struct Pair {
    // The source on files always (`srcOnFiles`), or on the back end of the run.
    explicit Pair(bool srcOnFiles = false) : srcDir(srcOnFiles ? false : TestOnServer()) { open(); }
    ScratchFolder srcDir;
    ScratchFolder dstDir;
    db::ConnPtr srcWrite;
    db::ConnPtr dst;
    QStringList log;

    void open()
    {
        srcWrite = schema::openDb(srcDir.filePath(QStringLiteral("M1.sdb")), schema::DbKind::Mst, true);
        dst = schema::openDb(dstDir.filePath(QStringLiteral("M2.sdb")), schema::DbKind::Mst, true);
    }

    void src(const QString& sql, const QVariantList& p = {}) { srcWrite->exec(sql, p); }
    void cur(const QString& sql, const QVariantList& p = {}) { dst->exec(sql, p); }

    Outcome merge()
    {
        log.clear();
        Run run;
        run.src = db::Connection::open(srcDir.filePath(QStringLiteral("M1.sdb")), db::Connection::Mode::ReadOnly);
        run.dst = dst;
        run.srcNewId = 1;
        run.newId = 2;
        run.oldId = 7;
        Report r;
        r.line = [this](const QString& l) { log << l; };
        return RunMasterSteps(run, r);
    }

    QString text(const QString& sql, const QVariantList& p = {}) { return RowsText(dst, sql, p); }
};

int Count(const db::ConnPtr& cn, const QString& table)
{
    db::Recordset rs = cn->query(QStringLiteral("select count(*) as n from ") + table);
    rs.next();
    return int(rs.lng(QStringLiteral("n")));
}

// A source company with one of everything the master steps copy.
void FillSource(Pair& p)
{
    p.src("insert into CountryMst values (5, 'IN', 'India')");
    p.src("insert into StateMst values (8, 'MH', 'Maharashtra', 5)");
    p.src("insert into CityMst values (3, 'PUN', 'Pune', 8)");
    p.src("insert into ActGrpMst values (24, 1, 1, 'Sundry Debtors', 'PRTY', 'SD')");
    p.src("insert into ActMst values (29, 1, 1, 24, 'TDS', '', 'LIAB', '0', '2')");
    p.src("insert into ActMst values (40, 1, 1, 24, 'Mehta Traders', 'MT', 'PRTY', '0', '1')");
    p.src("insert into ActMst values (41, 1, 1, 99, '  alpha stores ', 'AL', 'PRTY', '0', '1')");
    p.src("insert into ActMst values (42, 3, 1, 24, 'Other Company Party', 'OC', 'PRTY', '0', '1')");
    p.src("insert into ActDet (ActId, MName, MCity, MCityId, MStateId, MCountryId, MType) values (40, 'R Mehta', 'Pune', 3, 8, 5, 3)");
    p.src("insert into TermMst values (1, ?)", {kLongName});
    p.src("insert into UnitMst (UnitId, UnitName, UnitSName) values (4, 'Kilogram', 'Kg')");
    p.src("insert into PrdFld values (2, 1, 'Colour', '1')");
    p.src("insert into PrdGrpMn values (6, 1, 'Metals', 'MT', 'remark')");
    p.src("insert into PrdGrpMn values (7, 1, 'Unused main', 'UM', '')");
    p.src("insert into PrdGrpMst values (9, 1, 6, 'Steel', 'ST', 'x')");
    p.src("insert into PrdMst1 values (3, 1, 'Grade A')");
    p.src("insert into PrdMst1 values (4, 1, 'Unused grade')");
    p.src("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, Prdtype, PrdGrpId, PrdUnit1Id, PrdId1, PrdReord) "
          "values (11, 1, 'Steel rod', 'SR1', 1, 9, 4, 3, 5)");
    p.src("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, Prdtype, PrdGrpId, PrdUnit1Id) "
          "values (12, 1, 'Copper wire', 'CW1', 1, 0, 77)");
    p.src("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, Prdtype, PrdGrpId, PrdUnit1Id) "
          "values (13, 1, 'STEEL ROD ', 'SR2', 1, 9, 4)");
    p.src("insert into PrdSource values (1, '2024-04-01', 11, 40, 'SUP-1')");
    p.src("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, PurRate, SalRate) "
          "values (1, 1, 11, '1', '2024-04-01', 0, 10.5, 12)");
    p.src("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, PurRate, SalRate) "
          "values (2, 1, 11, '2', '2024-05-01', 40, 10, 11)");
    p.src("insert into PrdDetFld values (1, 11, 2, 'Blue')");
    p.src("insert into LocMst (LocId, NewId, LocCode, LocName, LocCityId, LocStateId, LocCountryId, LocRmk) "
          "values (2, 1, 'HO', 'Head Office', 3, 8, 5, 'not copied')");
    p.src("insert into StoreMst values (3, 1, 'S1', 'Main Store', '', 2)");
    p.src("insert into GdnMst values (4, 1, 'G1', 'Yard', '', 99)");
    p.src("insert into CngeeCat values (1, 'Dealer')");
    p.src("insert into NatRmvMst values (1, 'Sale')");
    p.src("insert into PackMst values (1, 'Box')");
    p.src("insert into SpFldMst values (1, 1, 'Vehicle', '1', '1', 128)");
    p.src("insert into SpFldMst values (2, 1, 'vehicle', '1', '1', 129)");
    p.src("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, LinkBase, BaseEdit, NextValid) "
          "values (1, 1, 'Order to DC', '2', 1, '1', 128, 'Qty', '1', '')");
}

// Two installations with a year each: source company 1, year 3; current
// company 2, year 7 (2024-04-01 to 2025-03-31), its masters merged first.
struct YearPair : Pair {
    explicit YearPair(bool srcOnFiles = false) : Pair(srcOnFiles)
    {
        srcYearWrite = schema::openDb(srcDir.filePath(QStringLiteral("Y1.ydb")), schema::DbKind::Year, true);
        year = schema::openDb(dstDir.filePath(QStringLiteral("Y2.ydb")), schema::DbKind::Year, true);
        FillSource(*this);
    }
    db::ConnPtr srcYearWrite;
    db::ConnPtr year;

    void srcY(const QString& sql, const QVariantList& p = {}) { srcYearWrite->exec(sql, p); }
    void curY(const QString& sql, const QVariantList& p = {}) { year->exec(sql, p); }
    QString yearText(const QString& sql, const QVariantList& p = {}) { return RowsText(year, sql, p); }

    DocRun docRun()
    {
        DocRun r;
        r.srcYear = db::Connection::open(srcDir.filePath(QStringLiteral("Y1.ydb")), db::Connection::Mode::ReadOnly);
        r.srcMst = db::Connection::open(srcDir.filePath(QStringLiteral("M1.sdb")), db::Connection::Mode::ReadOnly);
        r.year = year;
        r.mst = dst;
        r.srcNewId = 1;
        r.srcOldId = 3;
        r.newId = 2;
        r.oldId = 7;
        r.frDt = QDate(2024, 4, 1);
        r.toDt = QDate(2025, 3, 31);
        r.srcFrDt = QDate(2024, 4, 1);
        r.userId = 5;
        return r;
    }

    // One step in its transaction; its count, or -1 when it failed.
    int step(const std::function<int(DocRun&)>& f, QDate srcFrDt = QDate(2024, 4, 1))
    {
        log.clear();
        DocRun r = docRun();
        r.srcFrDt = srcFrDt;
        int n = 0;
        const Outcome o = RunDocStep(r, QStringLiteral("Step"), f, &n, [this](const QString& l) { log << l; });
        return o.ok ? n : -1;
    }
};

// Source notes: a dispatch with two lines and an extra field, one outside the
// current year, one made from a link, one of another company, one already in
// the current year, and a receipt.
void FillNotes(YearPair& p)
{
    const QString sp = QStringLiteral(
        "insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, Act2Id, GdnId, SManId, NatRmvId, "
        "CatId, CNTId, IdMark1, SttsId, DiscVal, PackChrgVal, DocRmk) values (?, ?, 3, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, 0, ?, ?, ?, ?, ?)");
    p.srcY(sp, {10, 1, 128, "DC", 1, "2024-05-10", 40, 4, 1, 1, QString(30, QLatin1Char('M')), "1", 5, 10, "first"});
    p.srcY(sp, {11, 1, 128, "DC", 2, "2024-03-31", 40, 4, 0, 0, "", "1", 0, 0, "last year"});
    p.srcY(sp, {12, 1, 128, "DC", 3, "2024-06-01", 40, 4, 0, 0, "", "2", 0, 0, "from a link"});
    p.srcY(sp, {13, 3, 128, "DC", 5, "2024-06-01", 42, 4, 0, 0, "", "1", 0, 0, "other company"});
    p.srcY(sp, {14, 1, 128, "dc ", 4, "2024-06-02", 40, 4, 0, 0, "", "1", 0, 0, "held"});
    p.srcY(sp, {15, 1, 125, "GR", 1, "2024-06-03", 41, 0, 0, 0, "", "1", 0, 0, "receipt"});
    const QString det = QStringLiteral(
        "insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3, UnitId, PackId, Rate, Disc1Val, DRemark) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    p.srcY(det, {1, 10, 5, 11, 10, 0, 4, 1, 2, 0, "r1"});
    p.srcY(det, {2, 10, 9, 12, 3, 0, 99, 0, 4, 1, ""});
    p.srcY(det, {3, 15, 1, 11, 10, 8, 4, 0, 5, 0, ""});
    p.srcY(det, {4, 14, 1, 11, 1, 0, 4, 0, 1, 0, ""});
    p.srcY("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values (1, 10, '1', 1, 'MH12')");
    // The current year holds the fourth already (prefix in other case and blanks).
    p.curY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate) values (1, 2, 7, 128, ' DC', 4, '2024-06-02')");
    // Two link definitions of the current company whose base is the dispatch.
    for (int id : {5, 6})
        p.cur("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2) values (?, 2, ?, '1', 128, '1', 156)",
              {id, QStringLiteral("DC to rejection %1").arg(id)});
}

}  // namespace

class tst_Merge : public QObject {
    Q_OBJECT
    // Over a minute on a server: alone in a share (support/TestMain.h).
    Q_CLASSINFO("QvOwnShare", "stepOverAMinuteFromAServerSource")
private slots:
    void mergeIntoEmptyThenAgain();
    void currentRowsStayAndMatchByName();
    void sourceLackingTableIsSkipped();
    void failedStepIsUndoneAndEndsRun();
    void widthsComeFromSchema();
    void windowMergesFromAnotherInstallation();
    void mergeIntoItselfChangesNothing();
    void unusableSourceFolderIsReported();
    void sourceThatCanOnlyBeReadIsLeftAsItIs();
    void fromFilesAndKeyMarks();
    void notesMergeThroughTheWriter();
    void receiptPostsAcceptedQuantity();
    void failedNoteStepLeavesNothing();
    void stockAdjustmentsAndOpeningStock();
    void documentsBeyondTheirPaperAreLeftOutInWords();
    void quotationsWithTheirTerms();
    void quotationPlacesOfEveryCompany();
    void ordersWithTheirSchedules();
    void salesAndPurchaseWithTheirVouchers();
    void windowMergesDocuments();
    void stepOverAMinuteFromAServerSource();
    void openingBalancesBecomeOpenBills();
    void vouchersWithLinesPartsAndBills();
    void cashDepositsAndWithdrawals();
    void failedVoucherStepLeavesNothing();
    void mergeWhileSourceIsSaved();
    void killedMergesCopyGoesWithTheNextMerge();
    void brokenSourceWritesNothing();
    void failedStepIsReportedAndRunAgain();
    void failureNamesTheFileItCameFrom();
    void unmatchedMasterStopsTheStep();
    void windowStopsAtAProductTheTargetLacks();
    void keyTheSourceDoesNotHoldStopsTheStep();
    void sourceYearGoneIsTold();
    void stepsReadOnlyTheTablesTheyName();
    void sourceWrittenWhileReadIsTold();
    void sourceLackingAColumnIsRefused();
    void noteKeepsTheSecondAccountItsSaveWrites();
    void linkedDocumentsAreNamedByEveryStep();
    void windowNamesTheReturnsLeftBehind();
    void lostSessionOfTheCheckSaysNothingWasChanged();
    // Not a test: the entry of a workstation saving into a source (support/DispatchWorker.h).
    void worker();
    // Not a test: a merge that waits, its source copied, until it is killed.
    void mergesUntilKilled();
};

const QStringList kFirstRun = {
        "Countries Merged : 1", "States Merged : 1", "Cities Merged : 1", "Account Groups Merged : 1",
        "Accounts Merged : 3", "Terms Merged : 1", "Units Merged : 1", "Product Fields Merged : 1",
        "Product Main Groups Merged : 1", "Product Sub Groups Merged : 1", "Product Part1 Merged : 1",
        "Product Part2 Merged : 0", "Product Part3 Merged : 0", "Product Part4 Merged : 0", "Product Part5 Merged : 0",
        "Products Merged : 2", "Locations Merged : 1", "Stores Merged : 1", "Godowns Merged : 1",
        "Consignor Catgories Merged : 1", "No. of Nature of Removal Merged : 1", "Packing Methods Merged : 1",
        "Sp Fields Merged : 1", "Links Merged : 1"};

void tst_Merge::mergeIntoEmptyThenAgain()
{
    Pair p;
    FillSource(p);
    QVERIFY(p.merge().ok);
    const QStringList& expected = kFirstRun;
    QCOMPARE(p.log, expected);

    // Reserved keys: groups and accounts from 31 on, in source order.
    QCOMPARE(p.text("select ActGrpId, NewId, OldId, ActGrpName, ActGrpCode from ActGrpMst"),
             QStringLiteral("31:2:7:Sundry Debtors:SD"));
    QCOMPARE(p.text("select ActId, ActGrpId, ActName, ActUsrCode1 from ActMst order by ActId"),
             QStringLiteral("31:31:TDS: 32:31:Mehta Traders:MT 33:0:  alpha stores :AL"));
    // Details with city, state and country re-mapped by name.
    QCOMPARE(p.text("select ActId, MName, MCity, MCityId, MStateId, MCountryId, MType from ActDet"),
             QStringLiteral("32:R Mehta:Pune:1:1:1:3"));
    QCOMPARE(p.text("select StateId, CountryId from StateMst"), QStringLiteral("1:1"));
    QCOMPARE(p.text("select CityId, StateId from CityMst"), QStringLiteral("1:1"));
    // Cut to the column's width.
    QCOMPARE(p.text("select length(TermName) from TermMst"), QStringLiteral("60"));
    // Products: group, main group and attribute brought along; a missing
    // unit gives 1; children re-pointed.
    QCOMPARE(p.text("select PrdId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id, PrdId1, PrdReord from PrdMst order by PrdId"),
             QStringLiteral("1:Steel rod:SR1:1:1:1:5.0 2:Copper wire:CW1:0:1:0:0.0"));
    QCOMPARE(p.text("select PrdGrpId, PrdGrpMnId, PrdGrpName from PrdGrpMst"), QStringLiteral("1:1:Steel"));
    QCOMPARE(p.text("select PrdGrpMnName, PrdGrpMnCode, PrdGrpMnRmk from PrdGrpMn"), QStringLiteral("Metals:MT:"));
    QCOMPARE(p.text("select PrdName1 from PrdMst1"), QStringLiteral("Grade A"));
    QCOMPARE(p.text("select PrdId, ActId, SupplCode from PrdSource"), QStringLiteral("1:32:SUP-1"));
    QCOMPARE(p.text("select NewId, PrdId, RateType, ActId, PurRate from PrtyWRate order by PrtyWRateId"),
             QStringLiteral("2:1:1:0:10.5 2:1:2:32:10.0"));
    QCOMPARE(p.text("select PrdId, PrdFldId, PrdFldVal from PrdDetFld"), QStringLiteral("1:1:Blue"));
    QCOMPARE(p.text("select LocCityId, LocStateId, LocCountryId, LocRmk from LocMst"), QStringLiteral("1:1:1:"));
    QCOMPARE(p.text("select LocId from StoreMst"), QStringLiteral("1"));
    QCOMPARE(p.text("select LocId from GdnMst"), QStringLiteral("0"));
    QCOMPARE(p.text("select SpFldDocId from SpFldMst"), QStringLiteral("128"));
    QCOMPARE(p.text("select NewId, DocType1, DocId1, DocId2 from AgQDef"), QStringLiteral("2:2:1:128"));

    // A second merge copies nothing: every count is 0.
    QVERIFY(p.merge().ok);
    QCOMPARE(p.log.size(), expected.size());
    for (const QString& l : p.log)
        QVERIFY2(l.endsWith(QLatin1String(": 0")), qPrintable(l));
}

void tst_Merge::currentRowsStayAndMatchByName()
{
    Pair p;
    FillSource(p);
    // The current company: a group whose code the source uses, an account of
    // the same name in other case without details, one with details, and a
    // product of a source product's name.
    p.cur("insert into ActGrpMst values (40, 2, 1, 'Creditors', 'LIAB', 'SD')");
    p.cur("insert into ActMst values (45, 2, 1, 40, 'MEHTA TRADERS', 'XX', 'PRTY', '0', '1')");
    p.cur("insert into ActMst values (46, 2, 1, 40, 'Owner', 'AL', 'PRTY', '0', '1')");
    p.cur("insert into ActMst values (29, 2, 1, 40, 'tds', '', 'LIAB', '0', '2')");
    p.cur("insert into ActDet (ActId, MName) values (29, 'kept')");
    p.cur("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId) values (1, 2, 'steel rod', 'Z', 0)");
    p.cur("insert into CountryMst values (1, 'IN', 'Bharat')");
    QVERIFY(p.merge().ok);

    // The group arrives with key 41 and without the code already used.
    QCOMPARE(p.text("select ActGrpId, ActGrpName, ActGrpCode from ActGrpMst order by ActGrpId"),
             QStringLiteral("40:Creditors:SD 41:Sundry Debtors:"));
    // Mehta and TDS matched (unchanged); alpha added with its code dropped.
    QCOMPARE(p.text("select ActId, ActGrpId, ActName, ActUsrCode1 from ActMst order by ActId"),
             QStringLiteral("29:40:tds: 45:40:MEHTA TRADERS:XX 46:40:Owner:AL 47:0:  alpha stores :"));
    // The existing account without details gets the source's; TDS keeps its own.
    QCOMPARE(p.text("select ActId, MName from ActDet order by ActId"), QStringLiteral("29:kept 45:R Mehta"));
    // The product of the same name brings nothing: no group, supplier, rate or value.
    QCOMPARE(p.text("select PrdId, PrdName from PrdMst order by PrdId"), QStringLiteral("1:steel rod 2:Copper wire"));
    QCOMPARE(Count(p.dst, QStringLiteral("PrdGrpMst")), 0);
    QCOMPARE(Count(p.dst, QStringLiteral("PrdSource")) + Count(p.dst, QStringLiteral("PrtyWRate")), 0);
    // The country code is in use: the new country has none.
    QCOMPARE(p.text("select CountryId, CountryCode, CountryName from CountryMst order by CountryId"),
             QStringLiteral("1:IN:Bharat 2::India"));
}

void tst_Merge::sourceLackingTableIsSkipped()
{
    Pair p;
    FillSource(p);
    p.src("drop table TermMst");
    p.src("alter table UnitMst rename column UnitSName to UnitShort");
    QVERIFY(p.merge().ok);
    QVERIFY(p.log.contains(QStringLiteral("ImpTerm skipped: the source lacks table TermMst")));
    QVERIFY2(p.log.contains(QStringLiteral("ImpUnit skipped: the source lacks column UnitSName of table UnitMst")),
             qPrintable(p.log.join(QLatin1Char('\n'))));
    QVERIFY(p.log.contains(QStringLiteral("Links Merged : 1")));
    // The source is never written: it was opened read-only and keeps its rows.
    QCOMPARE(Count(p.srcWrite, QStringLiteral("CountryMst")), 1);
}

void tst_Merge::failedStepIsUndoneAndEndsRun()
{
    Pair p;
    FillSource(p);
    {
        FaultTrigger fault(p.dst, QStringLiteral("tst_merge_fault"), QStringLiteral("PrdSource"), QStringLiteral("insert"),
                           QStringLiteral("injected"));
        const Outcome o = p.merge();
        QVERIFY(!o.ok);
        QCOMPARE(o.failedStep, QStringLiteral("ImpPrdMst"));
        QVERIFY(p.log.last().startsWith(QLatin1String("ImpPrdMst failed and was undone: ")));
    }
    // The steps before stay; nothing of the products step; the later steps did not run.
    QCOMPARE(Count(p.dst, QStringLiteral("PrdFld")), 1);
    QCOMPARE(Count(p.dst, QStringLiteral("ActMst")), 3);
    for (const char* t : {"PrdMst", "PrdGrpMst", "PrdGrpMn", "PrdMst1", "PrtyWRate", "PrdDetFld", "LocMst"})
        QCOMPARE(Count(p.dst, QLatin1String(t)), 0);
    // Run again without the fault: it picks up where the run ended.
    QVERIFY(p.merge().ok);
    QVERIFY(p.log.contains(QStringLiteral("Products Merged : 2")));
    QVERIFY(p.log.contains(QStringLiteral("Accounts Merged : 0")));
}

void tst_Merge::widthsComeFromSchema()
{
    QCOMPARE(ColumnWidth(schema::DbKind::Mst, QStringLiteral("actmst"), QStringLiteral("ACTNAME")), 100);
    QCOMPARE(ColumnWidth(schema::DbKind::Mst, QStringLiteral("ActMst"), QStringLiteral("ActId")), 0);
    // A name longer than its column is matched as stored: a second run adds nothing.
    Pair p;
    p.src("insert into UnitMst (UnitId, UnitName, UnitSName) values (1, ?, 'L')", {kLongName});
    QVERIFY(p.merge().ok);
    QVERIFY(p.log.contains(QStringLiteral("Units Merged : 1")));
    QCOMPARE(p.text("select length(UnitName) from UnitMst"), QStringLiteral("50"));
    QVERIFY(p.merge().ok);
    QVERIFY(p.log.contains(QStringLiteral("Units Merged : 0")));
    // Apostrophes travel as bound values.
    p.src("insert into CngeeCat values (1, 'O''Brien''s')");
    QVERIFY(p.merge().ok);
    QVERIFY(p.merge().ok);
    QCOMPARE(p.text("select Category from CngeeCat"), QStringLiteral("O'Brien's"));
}

namespace {

// The files of a folder as a reader must leave them: names, owners, modes,
// sizes, times and the SHA-256 of each file's bytes.
QStringList Listing(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            out << name + QStringLiteral(" gone");
            continue;
        }
        QByteArray sum("-");
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            QCryptographicHash h(QCryptographicHash::Sha256);
            sum = f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result().toHex() : QByteArray("unreadable");
        }
        out << QStringLiteral("%1 %2:%3 %4 %5 %6.%7 %8")
                   .arg(name)
                   .arg(st.st_uid)
                   .arg(st.st_gid)
                   .arg(st.st_mode, 0, 8)
                   .arg(st.st_size)
                   .arg(st.st_mtim.tv_sec)
                   .arg(st.st_mtim.tv_nsec)
                   .arg(QString::fromLatin1(sum));
    }
    return out;
}

// Every merge through the window leaves its source folder as it found it:
// the folder's listing when the window is pointed at it is compared after the
// choice (Choose) and after the run (RunMerge). The current installation's
// own folder, which a merge into itself writes its log into, is not watched.
QHash<const frmMergeWIP*, std::pair<QString, QStringList>>& Watched()
{
    static QHash<const frmMergeWIP*, std::pair<QString, QStringList>> watched;
    return watched;
}

void PointAt(frmMergeWIP* f, const QString& folder)
{
    auto* model = static_cast<QFileSystemModel*>(f->Dir1->model());
    f->Dir1->setCurrentIndex(model->index(folder));
    if (QDir(folder) == QDir(G.strAppPath))
        Watched().remove(f);
    else
        Watched().insert(f, {folder, Listing(folder)});
}

void CheckSourceLeft(const std::pair<QString, QStringList>& watched)
{
    if (!watched.first.isEmpty())
        QTest::qCompare(Listing(watched.first), watched.second, "the source folder's listing", "the listing before",
                        __FILE__, __LINE__);
}

bool Choose(frmMergeWIP* f, qint16 newId, qint16 oldId)
{
    const bool chosen = f->CmdSelComp_Click(newId, oldId);
    CheckSourceLeft(Watched().value(f));
    return chosen;
}

Outcome RunMerge(frmMergeWIP* f)
{
    const auto watched = Watched().value(f);
    const Outcome o = f->CmdOk_Click();
    CheckSourceLeft(watched);
    return o;
}

// A message box as the user sees it, saved under QV_SHOTS.
void SaveShot(const ui::MsgRequest& r, const QString& name)
{
    auto box = ui::makeMessageBox(r);
    box->show();
    box->grab().save(QDir(qEnvironmentVariable("QV_SHOTS")).filePath(name));
}

QStringList ReadLog()
{
    QFile file(frmMergeWIP::LogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}
}  // namespace

void tst_Merge::windowMergesFromAnotherInstallation()
{
    MsgRecorder boxes;
    TestInstallation source;
    {
        auto cn = db::Connection::open(CompanyFilePath(QLatin1Char('M'), source.demo().newId));
        cn->exec(QStringLiteral("insert into CountryMst (CountryId, CountryCode, CountryName) values (90, 'NP', 'Nepal')"));
        cn->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id) "
                                "values (9000, ?, 'Merged only product', 'MOP', 0, 1)"),
                 {source.demo().newId});
    }
    TestInstallation target;

    // No source yet; a folder that holds no installation.
    auto* f = new frmMergeWIP;
    QVERIFY(!RunMerge(f).ok);
    QCOMPARE(boxes.last().text, QStringLiteral("No Company to import data."));
    ScratchFolder empty(false);
    PointAt(f, empty.path());
    QVERIFY(!Choose(f, 1, 1));
    QCOMPARE(boxes.last().text, QStringLiteral("Database files not found in the Selected path."));
    QCOMPARE(f->kindBoxes.size(), 20);
    for (QCheckBox* b : f->kindBoxes)
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));

    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    QVERIFY(f->lblCompName->text().contains(QLatin1String("\n (From ")));
    f->show();
    if (qEnvironmentVariableIsSet("QV_SHOTS"))
        f->grab().save(qEnvironmentVariable("QV_SHOTS") + QStringLiteral("/merge.png"));
    QVERIFY(RunMerge(f).ok);
    boxes.clear();

    QStringList log = ReadLog();
    QVERIFY2(log.size() > 30, qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(log[0].startsWith(QLatin1String("Import/Merge                Date : ")));
    QVERIFY(log[1].startsWith(QLatin1String("Merged From (Source) : ")));
    QVERIFY(log.contains(QStringLiteral("Countries Merged : 1")));
    QVERIFY(log.contains(QStringLiteral("Products Merged : 1")));
    QVERIFY(log.contains(QStringLiteral("Accounts Merged : 0")));   // the same demo accounts
    QCOMPARE(log.mid(log.size() - 3), (QStringList{QString(), QStringLiteral("Accounts"), QString()}));
    QCOMPARE(RowsText(G.cnMst, QStringLiteral("select PrdCode from PrdMst where PrdName = 'Merged only product'")),
             QStringLiteral("MOP"));

    // Again: nothing is copied twice.
    f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    QVERIFY(RunMerge(f).ok);
    log = ReadLog();
    for (const QString& l : log)
        if (l.contains(QLatin1String(" Merged : ")))
            QVERIFY2(l.endsWith(QLatin1String(": 0")), qPrintable(l));
    QVERIFY(boxes.isEmpty());

    // Nothing ticked: the header, an empty line and "Accounts"; no master line.
    f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    f->ChMaster->setChecked(false);
    QVERIFY(RunMerge(f).ok);
    log = ReadLog();
    QCOMPARE(log.size(), 8);   // four header lines and an empty one, "", "Accounts", after the last end of line
    QCOMPARE(log.mid(4), (QStringList{QString(), QString(), QStringLiteral("Accounts"), QString()}));
    QVERIFY(log[1].contains(QLatin1Char('\n')));

    // "Transactions" ticks the masters too (the kinds are not yet available).
    f = new frmMergeWIP;
    f->ChMaster->setChecked(false);
    f->ChTrans->setChecked(true);
    f->ChTrans_Click();
    QVERIFY(f->ChMaster->isChecked());
    delete f;
}

void tst_Merge::unusableSourceFolderIsReported()
{
    // Settings of the chosen folder that cannot be used end in a message
    // naming the folder; the window and the earlier choice stay.
    MsgRecorder boxes;
    TestInstallation source;
    TestInstallation target;
    auto* f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    const QString chosen = f->lblCompName->text();
    const struct {
        QByteArray settings;
        const char* said;   // a part of the message besides the folder
    } cases[] = {
        {"[Database]\npassword: hunter2\nBackend=files\n", "line 2"},
        {"[Database]\nBackend=cloud\n", "unknown back end"},
        {"[Database]\nBackend=server\nHost=/nonexistent-socket-folder\nName=stores\n", "cannot be reached"},
    };
    for (const auto& c : cases) {
        ScratchFolder bad(false);
        QFile ini(bad.filePath(QStringLiteral("Installation.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(c.settings);
        ini.close();
        QFile sys(bad.filePath(QStringLiteral("QVSYSDB.MDB")));
        QVERIFY(sys.open(QIODevice::WriteOnly));
        sys.close();
        PointAt(f, bad.path());
        boxes.clear();
        QVERIFY(!Choose(f, 1, 1));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(bad.path()) && boxes.last().text.contains(QLatin1String(c.said)),
                 qPrintable(boxes.last().text));
        QVERIFY(!boxes.last().text.contains(QStringLiteral("hunter2")));
        QCOMPARE(f->lblCompName->text(), chosen);
    }
    // The earlier choice still merges.
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    QVERIFY(RunMerge(f).ok);
}

namespace {

// The file of a company's year in an installation's folder.
QString YearFile(const QString& folder, qint64 oldId)
{
    auto sys = db::Connection::open(QDir(folder).filePath(QStringLiteral("QVSYSDB.MDB")));
    auto rs = sys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {oldId});
    return rs.next() ? QDir(folder).filePath(rs.str(QStringLiteral("DbName")).trimmed()) : QString();
}

// A demo installation without documents on files, whatever the back end of the run.
admin::DemoResult MakeFileDemo(const QString& folder)
{
    admin::DemoOptions o;
    o.scale = 0;
    o.password = QStringLiteral("x");
    o.yearStart = QDate(2024, 4, 1);
    return admin::MakeDemo(folder, o);
}

// The users of the tests whose source belongs to someone else: its owner
// and the user who merges it.
constexpr const char* kOwner = "nobody";
constexpr const char* kReader = "daemon";

// The process runs as another user while the object lives (its real and
// effective ids; the saved ones stay root's, so the test gets its own back).
// `why` says why it cannot: the tests do not run as root.
class RunAs {
public:
    explicit RunAs(const char* user)
    {
        const passwd* pw = ::getpwnam(user);
        if (::geteuid() != 0 || !pw) {
            why = QStringLiteral("the tests do not run as root: no other user can be taken");
            return;
        }
        m_groups.resize(::getgroups(0, nullptr));
        ::getgroups(int(m_groups.size()), m_groups.data());
        m_switched = true;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(pw->pw_gid, pw->pw_gid, 0) != 0 ||
            ::setresuid(pw->pw_uid, pw->pw_uid, 0) != 0)
            why = QStringLiteral("cannot run as %1: %2").arg(QLatin1String(user), QString::fromLocal8Bit(strerror(errno)));
    }
    ~RunAs()
    {
        if (!m_switched)
            return;
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
            qFatal("the test cannot take back its own user: %s", strerror(errno));
    }
    RunAs(const RunAs&) = delete;
    RunAs& operator=(const RunAs&) = delete;
    QString why;

private:
    std::vector<gid_t> m_groups;
    bool m_switched = false;
};

// Gives a folder and its files to a user: the folder with `folderMode`, the files 0644.
void GiveTo(const QString& folder, const char* user, mode_t folderMode)
{
    const passwd* pw = ::getpwnam(user);
    QVERIFY(pw);
    const auto files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : files) {
        const QByteArray f = QFile::encodeName(fi.filePath());
        QVERIFY(::chown(f.constData(), pw->pw_uid, pw->pw_gid) == 0 && ::chmod(f.constData(), 0644) == 0);
    }
    const QByteArray d = QFile::encodeName(folder);
    QVERIFY(::chown(d.constData(), pw->pw_uid, pw->pw_gid) == 0 && ::chmod(d.constData(), folderMode) == 0);
}

// Root's bind mounts are made in a mount namespace of this program's own,
// entered before its first thread starts (the kernel refuses a threaded
// process): they go with the program's last process, so a killed run leaves
// none mounted. Empty when it was entered, else why not.
const QString g_noPrivateMounts = []() -> QString {
    if (::geteuid() != 0)
        return QStringLiteral("not root");
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QString::fromLocal8Bit(strerror(errno));
    return QString();
}();

// A folder seen where nothing can be written into it: for root (whom no file
// mode stops) a read-only bind mount of it, for anyone else the folder and
// its files without write permission. `why` says why neither could be had
// (then root reads the folder as another user instead); a write is tried to
// make sure it fails.
class ReadOnlyView {
public:
    explicit ReadOnlyView(const QString& folder) : m_folder(folder)
    {
        if (::geteuid() == 0) {
            if (!g_noPrivateMounts.isEmpty()) {
                why = QStringLiteral("no mount namespace of the test's own: %1").arg(g_noPrivateMounts);
                return;
            }
            const QByteArray from = QFile::encodeName(folder), to = QFile::encodeName(m_mount.path());
            if (::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0) {
                why = QStringLiteral("a read-only bind mount cannot be made here: %1").arg(QString::fromLocal8Bit(strerror(errno)));
                return;
            }
            m_mounted = true;
            if (::mount(nullptr, to.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                why = QStringLiteral("the bind mount cannot be made read-only: %1").arg(QString::fromLocal8Bit(strerror(errno)));
                return;
            }
            m_path = m_mount.path();
        } else {
            setWritable(false);
            m_path = folder;
        }
        QFile probe(QDir(m_path).filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly))
            why = QStringLiteral("a file could still be written in %1").arg(m_path);
    }
    ~ReadOnlyView()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount.path()).constData(), MNT_DETACH);
        else if (::geteuid() != 0)
            setWritable(true);
    }
    QString path() const { return m_path; }
    QString why;

private:
    void setWritable(bool writable)
    {
        const auto files = QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : files)
            QFile::setPermissions(fi.filePath(), writable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::ReadOwner);
        QFile::setPermissions(m_folder, writable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 : QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    QString m_folder;
    QTemporaryDir m_mount;
    QString m_path;
    bool m_mounted = false;
};

// Adds a product to a masters file with another program's connection that
// leaves the change in the file's -wal (no checkpoint when it closes).
void AddProductInJournal(const QString& file, int newId, const QString& name)
{
    sqlite3* h = nullptr;
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const QByteArray sql = QStringLiteral("pragma journal_mode=wal; insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, "
                                          "PrdUnit1Id) values ((select max(PrdId) + 1 from PrdMst), %1, '%2', 'J', 0, 1)")
                               .arg(newId)
                               .arg(name)
                               .toUtf8();
    QCOMPARE(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_close(h), SQLITE_OK);
}

}  // namespace

// A source that the merging user may only read is merged, and its folder
// keeps its names, owners, modes, sizes, times and bytes (the window's choice
// and run, and browsing it in the company chooser): on read-only media (a
// read-only bind mount; as another user where none can be made), and in
// another user's folder, read-only or writable to all, with or without a -wal
// (and its -shm, or without it). What only the -wal holds is merged too. In
// the writable folder the owner saves into the year afterwards: nothing the
// merge did stops that.
void tst_Merge::sourceThatCanOnlyBeReadIsLeftAsItIs()
{
    MsgRecorder boxes;
    ScratchFolder srcDir(false);
    const admin::DemoResult demo = MakeFileDemo(srcDir.path());
    const QString mst = srcDir.filePath(QStringLiteral("M%1.sdb").arg(demo.newId));
    const QString year = YearFile(srcDir.path(), demo.oldId);
    QVERIFY(!year.isEmpty());
    TestInstallation target;
    // The merging user writes its log into the current installation's folder.
    QVERIFY(::chmod(QFile::encodeName(target.folder()).constData(), 0777) == 0);
    const bool root = ::geteuid() == 0;
    std::optional<ReadOnlyView> mounted;
    if (root) {
        mounted.emplace(srcDir.path());
        if (!mounted->why.isEmpty())
            mounted.reset();   // read as another user instead
    }

    enum class Journal { None, WalAndShm, WalOnly };
    enum class Reader { Media, OtherUser, WritableFolder };
    const struct {
        const char* product;
        Journal journal;
        Reader reader;
    } rounds[] = {
        {"Product from the file", Journal::None, Reader::Media},
        {"Product only in the journal", Journal::WalAndShm, Reader::Media},
        {"Product in a journal without its index", Journal::WalOnly, Reader::Media},
        {"Product in a file of another user", Journal::None, Reader::OtherUser},
        {"Product in a journal of another user", Journal::WalAndShm, Reader::OtherUser},
        {"Product beside a folder open to all", Journal::None, Reader::WritableFolder},
        {"Product in a journal beside a folder open to all", Journal::WalOnly, Reader::WritableFolder},
    };
    for (const auto& r : rounds) {
        if (r.reader == Reader::WritableFolder && !root)
            continue;   // no other user's files without root
        // The change is made by the source's own installation, before the
        // media became read-only or the files were given to their owner.
        if (r.journal == Journal::None) {
            auto cn = db::Connection::open(mst);
            cn->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id) "
                                    "values ((select max(PrdId) + 1 from PrdMst), ?, ?, 'F', 0, 1)"),
                     {demo.newId, QLatin1String(r.product)});
        } else {
            AddProductInJournal(mst, demo.newId, QLatin1String(r.product));
            QVERIFY(QFileInfo(mst + QStringLiteral("-wal")).size() > 0);
            if (r.journal == Journal::WalOnly)
                QVERIFY(QFile::remove(mst + QStringLiteral("-shm")));
        }
        QCOMPARE(QFileInfo::exists(mst + QStringLiteral("-wal")), r.journal != Journal::None);
        QCOMPARE(QFileInfo::exists(mst + QStringLiteral("-shm")), r.journal == Journal::WalAndShm);

        // Who reads it, and through which path.
        QString path = srcDir.path();
        std::optional<ReadOnlyView> ownFiles;
        bool asReader = false;
        if (r.reader == Reader::Media && mounted) {
            path = mounted->path();
        } else if (root) {
            GiveTo(srcDir.path(), kOwner, r.reader == Reader::WritableFolder ? 0777 : 0755);
            asReader = true;
        } else {
            ownFiles.emplace(srcDir.path());   // the test's own files, without write permission
            QVERIFY2(ownFiles->why.isEmpty(), qPrintable(ownFiles->why));
        }
        const QStringList before = Listing(path);
        bool chosen = false, merged = false;
        {
            std::optional<RunAs> as;
            if (asReader) {
                as.emplace(kReader);
                QVERIFY2(as->why.isEmpty(), qPrintable(as->why));
            }
            {
                frmSelCompWIP chooser;
                QVERIFY(chooser.OpenConnection(path));
                chooser.show();
                QVERIFY(chooser.TvwNewOld->topLevelItemCount() > 0);
                chooser.close();
            }
            QPointer<frmMergeWIP> f = new frmMergeWIP;
            PointAt(f, path);
            chosen = Choose(f, qint16(demo.newId), qint16(demo.oldId));
            f->kindBoxes.at(0)->setChecked(true);   // the year is read too
            merged = chosen && RunMerge(f).ok;
            if (!merged)
                delete f;
            // The windows and their connections go before the next round changes the files.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(f.isNull());
        }
        QCOMPARE(Listing(path), before);
        QVERIFY2(chosen && merged, qPrintable(QLatin1String(r.product) + QLatin1Char('\n') + boxes.dump()));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QCOMPARE(RowsText(G.cnMst, QStringLiteral("select count(*) from PrdMst where PrdName = ?"), {QLatin1String(r.product)}),
                 QStringLiteral("1"));

        if (r.reader == Reader::WritableFolder) {
            // Its owner opens the year and saves.
            RunAs owner(kOwner);
            QVERIFY2(owner.why.isEmpty(), qPrintable(owner.why));
            try {
                auto cn = db::Connection::open(year);
                db::Transaction tr(cn);
                cn->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate) "
                                        "select coalesce(max(SPId), 0) + 1, ?, ?, 128, 'OWN', 1, '2024-05-02' from SP"),
                         {demo.newId, demo.oldId});
                tr.commit();
            } catch (const db::DbError& e) {
                QFAIL(qPrintable(QStringLiteral("the owner cannot save: ") + e.description()));
            }
        }
    }
}

void tst_Merge::mergeIntoItselfChangesNothing()
{
    Pair p;
    FillSource(p);
    Run run;
    run.src = db::Connection::open(p.srcDir.filePath(QStringLiteral("M1.sdb")), db::Connection::Mode::ReadOnly);
    run.dst = p.srcWrite;
    run.srcNewId = 1;
    run.newId = 1;
    QStringList log;
    Report r;
    r.line = [&log](const QString& l) { log << l; };
    const QString before = RowsText(p.srcWrite, QStringLiteral("select count(*) from ActMst")) +
                           RowsText(p.srcWrite, QStringLiteral("select count(*) from PrdMst"));
    QVERIFY(RunMasterSteps(run, r).ok);
    QCOMPARE(log.size(), 24);
    for (const QString& l : log)
        QVERIFY2(l.endsWith(QLatin1String(": 0")), qPrintable(l));
    QCOMPARE(RowsText(p.srcWrite, QStringLiteral("select count(*) from ActMst")) +
                 RowsText(p.srcWrite, QStringLiteral("select count(*) from PrdMst")),
             before);
}

void tst_Merge::fromFilesAndKeyMarks()
{
    // A source of files into the back end of the run (a server in the server pass).
    Pair p(true);
    FillSource(p);
    // A target that marks its keys: a freed key is not given again, and the
    // mark follows the keys the merge gives.
    p.cur("CREATE TABLE KeyMark (TblName VARCHAR(64) PRIMARY KEY, LastKey INTEGER NOT NULL DEFAULT 0)");
    p.cur("insert into KeyMark values ('COUNTRYMST', 40)");
    QVERIFY(p.merge().ok);
    QCOMPARE(p.log, kFirstRun);
    QCOMPARE(p.text("select CountryId from CountryMst"), QStringLiteral("41"));
    QCOMPARE(p.text("select LastKey from KeyMark where TblName = 'COUNTRYMST'"), QStringLiteral("41"));
    QCOMPARE(p.text("select LastKey from KeyMark where TblName = 'PRDMST'"), QStringLiteral("2"));
}

void tst_Merge::notesMergeThroughTheWriter()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    FillNotes(p);
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128, 130}, false); }), 1);

    // The header: current company and year, masters by name, the mark cut to its width.
    QCOMPARE(p.yearText("select SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, Grp1Id, GdnId, SManId, NatRmvId, "
                        "CatId, UserId, length(IdMark1), DocRmk from SP where SPId > 1"),
             QStringLiteral("2:2:7:128:DC:1.0:2024-05-10:32:31.0:1:0:1:1:5:20:first"));
    // Lines numbered afresh; a unit the current masters lack gives 0.
    QCOMPARE(p.yearText("select SrNo, PrdId, UnitId, PackId, Qty, Rate, DRemark from SPDet where SPId = 2 order by SrNo"),
             QStringLiteral("1:1:1:1:10.0:2.0:r1 2:2:0:0:3.0:4.0:"));
    // The store posting, its register row and the field value, as a save writes them.
    QCOMPARE(p.yearText("select SF1.DocId, DocPrefix, DocNo, PartyId, GdnId, SttsId, SrNo, PrdId, Qty from SF1 "
                        "join SF2 on SF2.SF1Id = SF1.SF1Id order by SrNo"),
             QStringLiteral("128:DC:1.0:32:1:1:1:1:10.0 128:DC:1.0:32:1:1:2:2:3.0"));
    QCOMPARE(p.yearText("select MdlId, MdlFrTrnId, EngnId, EngnFrTrnId = (select SF1Id from SF1) from MdlsDefM"),
             QStringLiteral("19:2:2:1"));
    QCOMPARE(p.yearText("select SPId, SpFldDocType, SPFldId, SpFldVal from SpFldDet"), QStringLiteral("2:1:1:MH12"));
    QVERIFY(stocksum::check(p.year).ok());
    // Offered under each current definition: the amount is the lines' net
    // value and the header's charges, (20 + 11) + 10 - 5.
    QCOMPARE(p.yearText("select AgQDefId, TrnId, ActId, GrpId, DocAmt from LnkNew1 order by AgQDefId"),
             QStringLiteral("5:2:32:31:36.0 6:2:32:31:36.0"));
    QCOMPARE(p.yearText("select count(*), sum(Qty), sum(Amt) from LnkNew2"), QStringLiteral("4:26.0:64.0"));

    // Again: nothing is copied twice.
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128}, false); }), 0);
    QCOMPARE(Count(p.year, QStringLiteral("SP")), 2);
    // No kind, nothing read.
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {}, false); }), 0);
}

void tst_Merge::receiptPostsAcceptedQuantity()
{
    // A source of files into the back end of the run.
    YearPair p(true);
    QVERIFY(p.merge().ok);
    FillNotes(p);
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {125}, true); }), 1);
    QCOMPARE(p.yearText("select Act1Id, Qty, Qty3 from SP join SPDet on SPDet.SPId = SP.SPId where DocId = 125"),
             QStringLiteral("33:10.0:8.0"));
    QCOMPARE(p.yearText("select Qty from SF2"), QStringLiteral("8.0"));
    QVERIFY(stocksum::check(p.year).ok());
    // No definition has the receipt as its base: no offer.
    QCOMPARE(Count(p.year, QStringLiteral("LnkNew1")), 0);
    // A source without a table the step reads, of the year or of the masters
    // its references are looked up in: logged, skipped, nothing written (no
    // reference becomes 0 for want of its table).
    const int notes = Count(p.year, QStringLiteral("SP"));
    p.srcY("drop table SpFldDet");
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128}, false); }), 0);
    QCOMPARE(p.log, QStringList{QStringLiteral("Step skipped: the source lacks table SpFldDet")});
    p.src("drop table PackMst");
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128}, false); }), 0);
    QCOMPARE(p.log, QStringList{QStringLiteral("Step skipped: the source lacks table PackMst")});
    QCOMPARE(Count(p.year, QStringLiteral("SP")), notes);
}

void tst_Merge::failedNoteStepLeavesNothing()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    FillNotes(p);
    {
        FaultTrigger fault(p.year, QStringLiteral("tst_merge_fault"), QStringLiteral("SpFldDet"), QStringLiteral("insert"),
                           QStringLiteral("injected"));
        QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128, 125}, false); }), -1);
        QVERIFY(p.log.last().startsWith(QLatin1String("Step failed and was undone: ")));
    }
    // No partial document: the merged masters stay.
    for (const char* t : {"SPDet", "SF1", "SF2", "MdlsDefM", "LnkNew1", "LnkNew2"})
        QCOMPARE(Count(p.year, QLatin1String(t)), 0);
    QCOMPARE(Count(p.year, QStringLiteral("SP")), 1);
    QCOMPARE(Count(p.dst, QStringLiteral("PrdMst")), 2);
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128, 125}, false); }), 2);
}

// A merged document is held to what its print has room for, as a save is:
// a note, a shortage and an opening row of 10,000,000,000 units of a
// product keeping two decimals are not copied, each named in the log with
// the words its save would show; what fits is copied.
void tst_Merge::documentsBeyondTheirPaperAreLeftOutInWords()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    FillNotes(p);
    const QString words = QStringLiteral("Quantity can not be more than 9999999999.99, the largest the printed document has room for.");
    p.srcY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, GdnId, SttsId) "
           "values (16, 1, 3, 128, 'DC', 6, '2024-06-05', 40, 4, '1')");
    p.srcY("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3, UnitId, PackId, Rate, Disc1Val) "
           "values (7, 16, 1, 11, 10000000000, 0, 4, 0, 1, 0)");
    QStringList skipped;
    QCOMPARE(p.step([&](DocRun& r) { return ImpDCGRN(r, {128}, false, nullptr, &skipped); }), 1);
    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.first().startsWith(QLatin1String("The document DC 6 (")) &&
                 skipped.first().endsWith(QStringLiteral(" is left out: In row 1: ") + words),
             qPrintable(skipped.first()));
    QCOMPARE(p.yearText("select DocNo from SP where DocId = 128 and SPId > 1"), QStringLiteral("1.0"));

    const QString sf1 = QStringLiteral(
        "insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate, PartyId, SManId, GdnId, CostId, LinkId, SttsId) "
        "values (?, 1, 3, 82, 'SH', ?, '2024-07-01', 40, 7, 4, 0, 0, '1')");
    p.srcY(sf1, {20, 1});
    p.srcY(sf1, {21, 2});
    const QString sf2 = QStringLiteral(
        "insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty, UnitId, Rate, BasQty, BasRate, PGdnId) values (?, ?, 1, 11, ?, 4, 3, 0, 3, 4)");
    p.srcY(sf2, {1, 20, 2});
    p.srcY(sf2, {2, 21, 10000000000.0});
    skipped.clear();
    QCOMPARE(p.step([&](DocRun& r) { return ImpStkAdj(r, {82}, &skipped); }), 1);
    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.first().startsWith(QLatin1String("The entry SH 2 (")) &&
                 skipped.first().endsWith(QStringLiteral(" is left out: In row 1: ") + words),
             qPrintable(skipped.first()));
    QCOMPARE(p.yearText("select DocNo, Qty from SF1 join SF2 on SF2.SF1Id = SF1.SF1Id where DocId = 82"), QStringLiteral("1.0:2.0"));

    const QString op = QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, UnitId, GdnId, RefId) "
                                      "values (?, 1, 3, 85, ?, ?, 2, 4, 4, '1')");
    p.srcY(op, {1, 11, 10000000000.0});
    p.srcY(op, {2, 12, 7});
    skipped.clear();
    QCOMPARE(p.step([&](DocRun& r) { return ImpOpStk(r, &skipped); }), 1);
    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.first().startsWith(QLatin1String("The opening stock of the product \"")) &&
                 skipped.first().endsWith(QStringLiteral("\" is left out: In row 1: ") + words),
             qPrintable(skipped.first()));
    QCOMPARE(p.yearText("select Qty from OpStk"), QStringLiteral("7.0"));
}

// Quotations: header, lines and terms, nothing posted or offered; one held
// already, one of last year and a term the current masters lack.
void tst_Merge::quotationsWithTheirTerms()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    FillNotes(p);
    const QString sp = QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, GdnId, SManId, "
                                      "CNTId, DocRmk) values (?, ?, 3, 77, ?, ?, ?, 40, 4, 9, 40, ?)");
    p.srcY(sp, {20, 1, "QT", 1, "2024-07-01", "offer"});
    p.srcY(sp, {21, 1, "QT", 2, "2024-03-01", "last year"});
    p.srcY(sp, {22, 1, "qt", 3, "2024-07-02", "held"});
    p.srcY("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, UnitId, Rate, PGdnId, SPDetExt) values (20, 20, 4, 11, 6, 4, 7.5, 4, 'x')");
    p.srcY("insert into SpTerm (SPTermId, SPId, TermId, TermVal) values (1, 20, 1, '30 days'), (2, 20, 77, 'kept')");
    p.curY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate) values (50, 2, 7, 77, 'QT ', 3, '2024-07-02')");
    QCOMPARE(p.step([](DocRun& r) { return ImpQuotation(r); }), 1);
    QCOMPARE(p.yearText("select DocId, DocPref, DocNo, DocDate, Act1Id, Grp1Id, GdnId, SManId, CNTId, DocRmk from SP where SPId > 50"),
             QStringLiteral("77:QT:1.0:2024-07-01:32:31.0:1:9:0:offer"));
    QCOMPARE(p.yearText("select SrNo, PrdId, UnitId, Qty, Rate, PGdnId, SPDetExt from SPDet"), QStringLiteral("1:1:1:6.0:7.5:1:"));
    // The term known by name is re-mapped; the other keeps its value with TermId 0.
    QCOMPARE(p.yearText("select TermId, TermVal from SpTerm order by SPTermId"), QStringLiteral("1:30 days 0:kept"));
    QCOMPARE(p.yearText("select count(*) from SpTerm t join SP h on h.SPId = t.SPId where h.DocId = 77"), QStringLiteral("2"));
    for (const char* t : {"SF1", "SF2", "MdlsDefM", "LnkNew1"})
        QCOMPARE(Count(p.year, QLatin1String(t)), 0);
    QCOMPARE(p.step([](DocRun& r) { return ImpQuotation(r); }), 0);
}

// A quotation's godown and cost centre are the current company's of their
// name, else another company's of the target; its lines' godown only the
// current company's, and one that has none there stops the step.
void tst_Merge::quotationPlacesOfEveryCompany()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    p.src("insert into GdnMst values (6, 1, 'SH', 'Shed', '', 0)");
    p.src("insert into CostMst (CostId, NewId, CostName) values (3, 1, 'Works')");
    p.cur("insert into GdnMst values (70, 5, 'SH', 'shed ', '', 0)");
    p.cur("insert into CostMst (CostId, NewId, CostName) values (80, 5, 'WORKS')");
    const QString sp = QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, GdnId, CostId) "
                                      "values (?, 1, 3, 77, 'QT', ?, '2024-07-01', 40, 6, 3)");
    const QString det = QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, UnitId, Rate, PGdnId) "
                                       "values (?, ?, 1, 11, 1, 4, 7.5, ?)");
    p.srcY(sp, {20, 1});
    p.srcY(det, {20, 20, 4});   // Yard, merged as 1
    QCOMPARE(p.step([](DocRun& r) { return ImpQuotation(r); }), 1);
    QCOMPARE(p.yearText("select GdnId, CostId from SP where DocId = 77"), QStringLiteral("70:80"));
    QCOMPARE(p.yearText("select PGdnId from SPDet"), QStringLiteral("1"));

    // A line in the Shed, which company 2 lacks: nothing of the step is written.
    p.srcY(sp, {21, 2});
    p.srcY(det, {21, 21, 6});
    QCOMPARE(p.step([](DocRun& r) { return ImpQuotation(r); }), -1);
    QVERIFY2(p.log.last().contains(QLatin1String("Quotation QT 2 (kind 77) names the godown of a line \"Shed\"")),
             qPrintable(p.log.last()));
    QCOMPARE(Count(p.year, QStringLiteral("SP")), 1);
    // Company 2 gets its own Shed and Works, of higher keys than company 5's:
    // the quotation takes them.
    p.cur("insert into GdnMst values (90, 2, 'SH', 'Shed', '', 0)");
    p.cur("insert into CostMst (CostId, NewId, CostName) values (91, 2, 'Works')");
    QCOMPARE(p.step([](DocRun& r) { return ImpQuotation(r); }), 1);
    QCOMPARE(p.yearText("select h.GdnId, h.CostId, d.PGdnId from SP h join SPDet d on d.SPId = h.SPId where h.DocNo = 2"),
             QStringLiteral("90:91:90"));
}

void tst_Merge::ordersWithTheirSchedules()
{
    YearPair p;
    QVERIFY(p.merge().ok);   // brings the link definition whose base is the sales order (kind 1)
    const QString ord = QStringLiteral(
        "insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SManId, SttsId, OrdIsOpen, "
        "DocAmt, IdMark1, DocRmk) values (?, 1, 3, ?, ?, ?, ?, 40, ?, ?, ?, ?, ?, ?)");
    p.srcY(ord, {30, 1, "SO", 1, "2024-07-01", 40, "1", "2", 100, QString(30, QLatin1Char('M')), "open"});
    p.srcY(ord, {31, 1, "SO", 2, "2024-07-02", 0, "1", "1", 50, "", "closed"});
    p.srcY(ord, {32, 1, "SO", 5, "2024-03-01", 0, "1", "2", 0, "", "last year"});
    p.srcY(ord, {33, 1, "SO", 6, "2024-07-03", 0, "2", "2", 0, "", "from a link"});
    p.srcY(ord, {34, 1, "so ", 3, "2024-07-04", 0, "1", "2", 0, "", "held"});
    p.srcY(ord, {35, 2, "PO", 1, "2024-07-05", 0, "1", "2", 70, "", "purchase"});
    const QString det = QStringLiteral(
        "insert into SPOrdDet (SPOrdDetId, SPOrdId, SrNo, PrdId, UnitId, Qty, Rate, DRemark) values (?, ?, ?, ?, 4, ?, ?, ?)");
    p.srcY(det, {1, 30, 7, 11, 4, 5, "l1"});
    p.srcY(det, {2, 30, 9, 12, 2, 10, ""});
    p.srcY(det, {3, 31, 1, 11, 1, 1, ""});
    p.srcY("insert into SPOrdTerm (SPOrdTermId, SPOrdId, TermId, TermVal) values (1, 30, 1, '30 days'), (2, 30, 77, 'kept')");
    p.srcY("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values (5, 30, '2', 1, 'red'), "
           "(6, 30, '1', 1, 'a note''s')");
    const QString sch = QStringLiteral(
        "insert into SPOrdSch (SPOrdSchId, SPOrdId, DocId, SchDate, SchNo, SchFrDt, SchToDt, SchPref) values (?, ?, 1, ?, ?, ?, ?, '')");
    p.srcY(sch, {1, 30, "2024-07-10", 1, "2024-07-10", "2024-07-20"});
    p.srcY(sch, {2, 30, "2024-08-10", 2, "2024-08-10", "2024-08-20"});
    p.srcY(sch, {3, 30, "2024-09-10", 3, "2024-09-10", "2024-09-20"});
    p.srcY(sch, {4, 31, "2024-07-15", 1, "2024-07-15", "2024-07-25"});
    p.srcY(sch, {5, 34, "2024-07-15", 1, "2024-07-15", "2024-07-25"});
    p.srcY("insert into SpOrdSchD (SpOrdSchDId, SpOrdSchId, SrNo, DetPrdId, PrdQty, PrdRate, PrdDRmk) values "
           "(1, 1, 4, 11, 2, 5, 'first'), (2, 4, 1, 12, 3, 2, ''), (3, 5, 1, 12, 1, 1, '')");
    p.srcY("insert into PrdSch (PrdSchId, SPOrdSchDId, SpOrdSchId, SchPrdId, SchMonth, SchQty) values "
           "(1, 1, 1, 11, '2024-07-01', 1), (2, 1, 1, 11, '2024-08-01', 1), (3, 3, 5, 12, '2024-07-01', 1)");
    p.curY("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocPref, DocNo, DocDate) values (50, 2, 7, 1, ' SO', 3, '2024-07-04')");

    // Sales orders: the open one and the closed one; the others are outside
    // the year, made from a link, or held already.
    QCOMPARE(p.step([](DocRun& r) { return ImpOrders(r, 1); }), 2);
    QCOMPARE(p.yearText("select DocId, DocPref, DocNo, DocDate, Act1Id, GrpId, SManId, UserId, SttsId, OrdIsOpen, DocAmt, "
                        "IdMark1, DocRmk from SPOrd where SPOrdId > 50 order by SPOrdId"),
             QStringLiteral("1:SO:1.0:2024-07-01:32:31:32:5:1:2:100.0:%1:open 1:SO:2.0:2024-07-02:32:31:0:5:1:1:50.0::closed")
                 .arg(QString(20, QLatin1Char('M'))));
    QCOMPARE(p.yearText("select o.DocNo, d.SrNo, d.PrdId, d.UnitId, d.Qty, d.Rate, d.DRemark from SPOrdDet d "
                        "join SPOrd o on o.SPOrdId = d.SPOrdId order by d.SPOrdDetId"),
             QStringLiteral("1.0:1:1:1:4.0:5.0:l1 1.0:2:2:1:2.0:10.0: 2.0:1:1:1:1.0:1.0:"));
    QCOMPARE(p.yearText("select TermId, TermVal from SPOrdTerm order by SPOrdTermId"), QStringLiteral("1:30 days 0:kept"));
    QCOMPARE(p.yearText("select f.SpFldDocType, f.SpFldVal from SpFldDet f join SPOrd o on o.SPOrdId = f.SPId"),
             QStringLiteral("2:red"));
    // Three schedules for the first order, one for the second; the held
    // order's schedule stays out.
    QCOMPARE(p.yearText("select o.DocNo, s.SchNo, s.SchDate from SPOrdSch s join SPOrd o on o.SPOrdId = s.SPOrdId "
                        "order by s.SPOrdSchId"),
             QStringLiteral("1.0:1.0:2024-07-10 1.0:2.0:2024-08-10 1.0:3.0:2024-09-10 2.0:1.0:2024-07-15"));
    QCOMPARE(p.yearText("select s.SchNo, d.SrNo, d.DetPrdId, d.PrdQty, d.PrdDRmk from SpOrdSchD d "
                        "join SPOrdSch s on s.SPOrdSchId = d.SpOrdSchId order by d.SpOrdSchDId"),
             QStringLiteral("1.0:1:1:2.0:first 1.0:1:2:3.0:"));
    // Two period rows, each under the new line and the new schedule.
    QCOMPARE(p.yearText("select count(*) from PrdSch q join SpOrdSchD d on d.SpOrdSchDId = q.SPOrdSchDId "
                        "and d.SpOrdSchId = q.SpOrdSchId and d.DetPrdId = q.SchPrdId"),
             QStringLiteral("2"));
    QCOMPARE(Count(p.year, QStringLiteral("PrdSch")), 2);
    // Offers: the open order under the one definition of its kind; every
    // schedule, also of the closed order, with its number, dates and no amount.
    QCOMPARE(p.yearText("select DocType, DocNo, DocDate, ActId, GrpId, DocAmt, LnkNew1FrDt, LnkNew1ToDt from LnkNew1 "
                        "where DocType = '3' order by LnkNew1Id"),
             QStringLiteral("3:1.0:2024-07-10:32:31:0.0:2024-07-10:2024-07-20 3:2.0:2024-08-10:32:31:0.0:2024-08-10:2024-08-20 "
                            "3:3.0:2024-09-10:32:31:0.0:2024-09-10:2024-09-20 3:1.0:2024-07-15:32:31:0.0:2024-07-15:2024-07-25"));
    QCOMPARE(p.yearText("select h.DocType, h.DocNo, h.DocAmt, h.UserId, l.SrNo, l.PrdId, l.Qty, l.Rate, l.Amt, l.LnkNew2Ext "
                        "from LnkNew2 l join LnkNew1 h on h.LnkNew1Id = l.LnkNew1Id order by l.LnkNew2Id"),
             QStringLiteral("2:1.0:100.0:5:1:1:4.0:5.0:20.0:l1 2:1.0:100.0:5:2:2:2.0:10.0:20.0: "
                            "3:1.0:0.0:0:1:1:2.0:5.0:10.0:first 3:1.0:0.0:0:1:2:3.0:2.0:6.0:"));
    QCOMPARE(Count(p.year, QStringLiteral("LnkNew1")), 5);

    // Purchase orders: no definition has them as base, so no offer.
    QCOMPARE(p.step([](DocRun& r) { return ImpOrders(r, 2); }), 1);
    QCOMPARE(Count(p.year, QStringLiteral("LnkNew1")), 5);
    // Again: nothing twice.
    QCOMPARE(p.step([](DocRun& r) { return ImpOrders(r, 1); }), 0);
    QCOMPARE(p.step([](DocRun& r) { return ImpOrders(r, 2); }), 0);
    QCOMPARE(Count(p.year, QStringLiteral("SPOrd")), 4);
}

// Sales and purchase bills and returns: the document as a note is copied, a
// store posting only when it moves stock, and one voucher each between the
// party and the sales or purchase account.
void tst_Merge::salesAndPurchaseWithTheirVouchers()
{
    // A source of files into the back end of the run.
    YearPair p(true);
    QVERIFY(p.merge().ok);
    const QString sp = QStringLiteral(
        "insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, GdnId, CostId, SManId, SttsId, UpStk, "
        "PackChrgVal, DiscVal, DocRmk) values (?, 1, 3, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?)");
    p.srcY(sp, {40, 2, "SB", 1, "2024-05-10", 40, 4, "1", "1", 10, 5, "bill"});
    p.srcY(sp, {41, 2, "SB", 2, "2024-05-11", 40, 0, "1", "0", 0, 0, "no stock"});
    p.srcY(sp, {42, 2, "SB", 3, "2024-05-12", 77, 0, "1", "1", 7, 0, "no party, no lines"});
    p.srcY(sp, {43, 2, "SB", 5, "2024-05-13", 40, 0, "2", "1", 0, 0, "from a link"});
    p.srcY(sp, {44, 2, "sb ", 4, "2024-05-14", 40, 0, "1", "1", 0, 0, "held"});
    p.srcY(sp, {45, 2, "SB", 6, "2025-04-01", 40, 0, "1", "1", 0, 0, "next year"});
    p.srcY(sp, {46, 1, "PB", 1, "2024-05-15", 40, 0, "1", "1", 0, 0, "purchase"});
    p.srcY(sp, {47, 11, "SR", 1, "2024-05-16", 40, 0, "1", "1", 0, 0, "sales return"});
    p.srcY(sp, {48, 12, "PR", 1, "2024-05-17", 40, 0, "1", "1", 0, 0, "purchase return"});
    const QString det = QStringLiteral(
        "insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, UnitId, Rate, Disc1Val, STax1Val, DRemark) "
        "values (?, ?, ?, ?, ?, 4, ?, ?, ?, ?)");
    p.srcY(det, {1, 40, 3, 11, 10, 2, 0, 1, "r1"});
    p.srcY(det, {2, 40, 8, 12, 3, 4, 1, 0, ""});
    p.srcY(det, {3, 41, 1, 11, 2, 5, 0, 0, ""});
    for (int id : {44, 46, 47, 48})
        p.srcY(det, {id, id, 1, 11, 1, 3, 0, 0, ""});
    p.srcY("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values (1, 40, '1', 1, 'MH12')");
    p.curY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate) values (1, 2, 7, 2, ' SB', 4, '2024-05-14')");
    // A current definition whose base is the sales bill.
    p.cur("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2) values (5, 2, 'Bill to return', "
          "'1', 2, '1', 11)");
    auto sales = [](DocRun& r) { return ImpSalePur(r, {2}, QStringLiteral("SALE")); };

    // A failure in the voucher undoes the whole step: no document without its voucher.
    {
        FaultTrigger fault(p.year, QStringLiteral("tst_merge_fault"), QStringLiteral("File2"), QStringLiteral("insert"),
                           QStringLiteral("injected"));
        QCOMPARE(p.step(sales), -1);
    }
    QCOMPARE(Count(p.year, QStringLiteral("SP")), 1);
    for (const char* t : {"SPDet", "SF1", "SF2", "MdlsDefM", "LnkNew1", "File1", "File2", "SpFldDet"})
        QCOMPARE(Count(p.year, QLatin1String(t)), 0);

    // Three bills: the others are made from a link, held already or of the next year.
    QCOMPARE(p.step(sales), 3);
    QCOMPARE(p.yearText("select DocPref, DocNo, Act1Id, Grp1Id, GdnId, CostId, UpStk, SpExt, DocRmk from SP where SPId > 1 "
                        "order by SPId"),
             QStringLiteral("SB:1.0:32:31.0:1:0:1::bill SB:2.0:32:31.0:0:0:0::no stock SB:3.0:0:0.0:0:0:1::no party, no lines"));
    QCOMPARE(p.yearText("select h.DocNo, d.SrNo, d.PrdId, d.Qty from SPDet d join SP h on h.SPId = d.SPId order by d.SPDetId"),
             QStringLiteral("1.0:1:1:10.0 1.0:2:2:3.0 2.0:1:1:2.0"));
    QCOMPARE(p.yearText("select SpFldVal from SpFldDet"), QStringLiteral("MH12"));
    // Store postings only for the bills that move stock; one without lines gets its header alone.
    QCOMPARE(p.yearText("select s.DocNo, s.PartyId, count(l.SF2Id), sum(l.Qty) from SF1 s left join SF2 l on l.SF1Id = s.SF1Id "
                        "group by s.SF1Id, s.DocNo, s.PartyId order by s.SF1Id"),
             QStringLiteral("1.0:32:2:13.0 3.0:0:0:"));
    QVERIFY(stocksum::check(p.year).ok());
    // Register rows: the voucher's for every bill, the posting's for those that move stock.
    QCOMPARE(p.yearText("select h.DocNo, m.EngnId, case when m.EngnId = 1 then (select f.DocNo from File1 f where "
                        "f.File1Id = m.EngnFrTrnId) else (select s.DocNo from SF1 s where s.SF1Id = m.EngnFrTrnId) end "
                        "from MdlsDefM m join SP h on h.SPId = m.MdlFrTrnId order by h.DocNo, m.EngnId"),
             QStringLiteral("1.0:1:1.0 1.0:2:1.0 2.0:1:2.0 3.0:1:3.0 3.0:2:3.0"));
    // The vouchers: the party debited and sales credited by the amount,
    // (20 + 1 + 12 - 1) + 10 - 5; a missing party gives account and group 0.
    QCOMPARE(p.yearText("select f.DocId, f.DocPref, f.DocNo, f.DocDate, f.DocTime, f.GrpId, f.ActId, f.ActEffect, f.DocAmt, "
                        "f.SttsId, f.UserId, f.DocRmk, l.GrpId, l.ActId, l.ActEffect, l.Amt, l.DocRmk from File1 f "
                        "join File2 l on l.File1Id = f.File1Id order by f.File1Id"),
             QStringLiteral("2|SB|1.0|2024-05-10|00:00|31|32|1|37.0|1|5|bill|6|2|2|37.0|bill "
                            "2|SB|2.0|2024-05-11|00:00|31|32|1|10.0|1|5|no stock|6|2|2|10.0|no stock "
                            "2|SB|3.0|2024-05-12|00:00|0|0|1|7.0|1|5|no party, no lines|6|2|2|7.0|no party, no lines")
                 .replace(QLatin1Char('|'), QLatin1Char(':')));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QCOMPARE(p.yearText("select distinct ChqDate from File1"), today);
    QCOMPARE(p.yearText("select distinct ChqDate from File2"), today);
    // Offers under the current definition, with the bill's posting or none.
    QCOMPARE(p.yearText("select o.DocNo, case when o.SF1Id = 0 then 0 else 1 end, o.ActId, o.DocAmt, o.LnkNew1FrDt, "
                        "count(l.LnkNew2Id) from LnkNew1 o left join LnkNew2 l on l.LnkNew1Id = o.LnkNew1Id "
                        "group by o.LnkNew1Id, o.DocNo, o.SF1Id, o.ActId, o.DocAmt, o.LnkNew1FrDt order by o.LnkNew1Id"),
             QStringLiteral("1.0:1:32:37.0:%1:2 2.0:0:32:10.0:%1:1 3.0:1:0:7.0:%1:0").arg(today));

    // Who is debited and who credited, by kind: the header's group, account
    // and effect, then the line's.
    const struct {
        int kind;
        const char* type;
        const char* sides;
    } kinds[] = {{1, "PURC", "31:32:2:7:3:1"}, {11, "SLRT", "6:2:1:31:32:2"}, {12, "PRRT", "31:32:1:7:3:2"}};
    for (const auto& k : kinds) {
        const QString type = QLatin1String(k.type);
        const int kind = k.kind;
        QCOMPARE(p.step([&](DocRun& r) { return ImpSalePur(r, {kind}, type); }), 1);
        QCOMPARE(p.yearText("select f.GrpId, f.ActId, f.ActEffect, l.GrpId, l.ActId, l.ActEffect from File1 f "
                            "join File2 l on l.File1Id = f.File1Id where f.DocId = ?",
                            {QString::number(kind)}),
                 QLatin1String(k.sides));
    }
    QVERIFY(stocksum::check(p.year).ok());

    // Again: nothing twice; no kind, nothing read.
    QCOMPARE(p.step(sales), 0);
    QCOMPARE(p.step([](DocRun& r) { return ImpSalePur(r, {1, 11, 12}, QStringLiteral("PURC")); }), 0);
    QCOMPARE(p.step([](DocRun& r) { return ImpSalePur(r, {}, QStringLiteral("PRRT")); }), 0);
    QCOMPARE(Count(p.year, QStringLiteral("SP")), 7);
    QCOMPARE(Count(p.year, QStringLiteral("File1")), 6);
}

void tst_Merge::stockAdjustmentsAndOpeningStock()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    const QString sf1 = QStringLiteral(
        "insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate, PartyId, SManId, GdnId, CostId, LinkId, SttsId) "
        "values (?, ?, 3, ?, ?, ?, ?, 40, 7, 4, 0, 0, '1')");
    p.srcY(sf1, {20, 1, 82, "SH", 1, "2024-07-01"});
    p.srcY(sf1, {21, 1, 83, "EX", 1, "2024-07-02"});
    p.srcY(sf1, {22, 1, 82, "SH", 2, "2025-04-01"});   // after the current year
    p.srcY(sf1, {23, 1, 82, " sh", 3, "2024-07-03"});  // held already
    const QString sf2 = QStringLiteral(
        "insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty, UnitId, Rate, BasQty, BasRate, PGdnId) values (?, ?, ?, ?, ?, 4, 3, ?, 3, 4)");
    p.srcY(sf2, {1, 20, 7, 11, 2, 2});
    p.srcY(sf2, {2, 20, 8, 12, 1, 1});
    p.srcY(sf2, {3, 21, 1, 11, 5, 5});
    p.curY("insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate) values (1, 2, 7, 82, 'SH', 3, '2024-07-03')");

    QCOMPARE(p.step([](DocRun& r) { return ImpStkAdj(r, {82, 83}); }), 2);
    // The salesman as the source has it; party, godowns, products and units by name.
    QCOMPARE(p.yearText("select SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, PartyId, SManId, GdnId, SttsId, UserId "
                        "from SF1 where SF1Id > 1 order by SF1Id"),
             QStringLiteral("2:2:7:82:SH:1.0:32:7:1:1:5 3:2:7:83:EX:1.0:32:7:1:1:5"));
    QCOMPARE(p.yearText("select SF1Id, SrNo, PrdId, UnitId, Qty, BasQty, PGdnId from SF2 order by SF2Id"),
             QStringLiteral("2:1:1:1:2.0:2.0:1 2:2:2:1:1.0:1.0:1 3:1:1:1:5.0:5.0:1"));
    // Postings alone: no header, lines or register row; the stock summary follows.
    QCOMPARE(Count(p.year, QStringLiteral("SP")) + Count(p.year, QStringLiteral("MdlsDefM")), 0);
    QVERIFY(stocksum::check(p.year).ok());
    QCOMPARE(p.step([](DocRun& r) { return ImpStkAdj(r, {82, 83}); }), 0);

    // Opening stock: the second row of a product, a product of another row's
    // name, a product the current year holds and one the masters lack are skipped.
    const QString op = QStringLiteral(
        "insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, UnitId, GdnId, RefId, Rmk) "
        "values (?, ?, 3, ?, ?, ?, 2, 4, 4, ?, ?)");
    p.srcY(op, {1, 1, 85, 11, 5, "1", "first"});
    p.srcY(op, {2, 1, 85, 13, 6, "1", "same name"});
    p.srcY(op, {3, 1, 85, 12, 7, "1", "held"});
    p.srcY(op, {4, 1, 85, 77, 8, "1", "no product"});
    p.srcY(op, {5, 1, 86, 12, 9, "1", "party stock"});
    p.src("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, Prdtype, PrdGrpId, PrdUnit1Id) values (14, 1, 'Brass nut', 'BN1', 1, 0, 4)");
    p.srcY(op, {6, 1, 85, 14, 2.5, "1", "not merged"});
    p.curY("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, SrNo, RefId) values (1, 2, 7, 86, 2, 1, '1')");
    p.curY("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, SrNo, RefId) values (2, 9, 9, 85, 1, 40, '1')");
    // A source year that begins before the current one brings nothing.
    QCOMPARE(p.step([](DocRun& r) { return ImpOpStk(r); }, QDate(2024, 3, 31)), 0);
    // The rows left out for a product the current masters lack are named.
    QStringList skipped;
    QCOMPARE(p.step([&](DocRun& r) { return ImpOpStk(r, &skipped); }), 1);
    QCOMPARE(skipped, (QStringList{
                          QStringLiteral("Opening stock skipped: the product with the key 77 (quantity 8) is in neither the "
                                         "source's nor the current masters"),
                          QStringLiteral("Opening stock skipped: the product \"Brass nut\" (quantity 2.5) is not in the current "
                                         "masters")}));
    // Serial numbers go on from the largest of the whole table.
    QCOMPARE(p.yearText("select OpStkId, NewId, OldId, DocId, PrdId, Qty, UnitId, GdnId, SrNo, RefId, Rmk from OpStk "
                        "where OpStkId > 2"),
             QStringLiteral("3:2:7:85:1:5.0:1:1:41:1:first"));
    QCOMPARE(p.step([](DocRun& r) { return ImpOpStk(r); }), 0);
}

void tst_Merge::windowMergesDocuments()
{
    MsgRecorder boxes;
    TestInstallation source(40);
    QString expectDC, expectGRN, expectSale, expectPur, expectBills;
    // The open bills: the demo's opening balances and vouchers bring theirs.
    const QString kBills = QStringLiteral("select DocId, DocPref, DocNo, DocDate, ActEffect, DocAmt from AgA1 "
                                          "order by DocId, ActEffect, DocAmt");
    {
        auto y = db::Connection::open(QDir(source.folder()).filePath(QStringLiteral("QVSYSDB.MDB")));
        auto rs = y->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {source.demo().oldId});
        QVERIFY(rs.next());
        auto yr = db::Connection::open(QDir(source.folder()).filePath(rs.str(QStringLiteral("DbName")).trimmed()));
        auto count = [&](const char* type) {
            return RowsText(yr, QStringLiteral("select count(*) from SP where NewId = ? and DocId in (%1) and "
                                               "coalesce(SttsId, '') <> '2'")
                                    .arg(type),
                            {source.demo().newId});
        };
        expectDC = count("128, 130, 131, 152, 156, 157, 158, 159, 173");
        expectGRN = count("125, 126, 127, 166, 167, 168, 169, 172, 199");
        // A sales bill and a purchase return of the sibling modules.
        const QString prd = RowsText(db::Connection::open(CompanyFilePath(QLatin1Char('M'), source.demo().newId)),
                                     QStringLiteral("select min(PrdId) from PrdMst where NewId = ?"), {source.demo().newId});
        for (int kind : {2, 12}) {
            yr->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, UpStk) "
                                    "select max(SPId) + 1, ?, ?, ?, 'SB', 1, '2024-06-01', 0, '1', '1' from SP"),
                     {source.demo().newId, source.demo().oldId, kind});
            yr->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Rate) "
                                    "select max(SPDetId) + 1, (select max(SPId) from SP), 1, ?, 2, 3 from SPDet"),
                     {prd.toLongLong()});
        }
        expectSale = count("2");
        expectPur = count("1");
        // An opening balance and an opening stock row of masters that no
        // installation holds: left out, and named in the log.
        yr->exec(QStringLiteral("insert into OpBal (OpBalId, NewId, OldId, ActId, OpAmt, DocPref, DocNo, DocDate, SttsId) "
                                "select coalesce(max(OpBalId), 0) + 1, ?, ?, 99999, -150000, 'OB', 99, '2024-04-01', '1' from OpBal"),
                 {source.demo().newId, source.demo().oldId});
        yr->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, UnitId, RefId) "
                                "select coalesce(max(OpStkId), 0) + 1, ?, ?, 85, 99998, 4, 1, 1, '1' from OpStk"),
                 {source.demo().newId, source.demo().oldId});
        expectBills = RowsText(yr, kBills);
        QVERIFY(!expectBills.isEmpty());
    }
    TestInstallation target;
    // The current installation knows no purchase return kind: its count is 0.
    G.cnDatSet->exec(QStringLiteral("delete from DocIdDef where DocType = 'PRRT'"));
    const QString before = RowsText(G.cnYear, QStringLiteral("select count(*) from SP"));

    auto run = [&](const QString& folder, qint64 newId, qint64 oldId) {
        auto* f = new frmMergeWIP;
        PointAt(f, folder);
        if (!Choose(f, qint16(newId), qint16(oldId)))
            return QStringList();
        f->ChTrans->setChecked(true);
        f->ChTrans_Click();
        if (!RunMerge(f).ok)
            return QStringList();
        return ReadLog();
    };
    QStringList log = run(source.folder(), source.demo().newId, source.demo().oldId);
    QVERIFY2(log.contains(QStringLiteral("Delivery Challan Merged : ") + expectDC), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("GRN Merged : ") + expectGRN));
    QVERIFY(log.contains(QStringLiteral("Sales Invoice Merged : ") + expectSale));
    QVERIFY(log.contains(QStringLiteral("Purchase Voucher Merged : ") + expectPur));
    QVERIFY(log.contains(QStringLiteral("Purchase Return Merged : 0")));
    QVERIFY(expectDC.toInt() > 0 && expectSale.toInt() > 1);
    // The demo's opening balances and its voucher of each kind, with their bills.
    QVERIFY(log.contains(QStringLiteral("Opening Balance Merged : 5")));
    const qsizetype balances = log.indexOf(QStringLiteral("Opening Balance Merged : 5"));
    QCOMPARE(log.mid(balances - 1, 3),
             (QStringList{QStringLiteral("Opening balance skipped: the account with the key 99999 (amount -150000) is in neither "
                                         "the source's nor the current masters"),
                          QStringLiteral("Opening Balance Merged : 5"), QStringLiteral("Opening Balance Skipped : 1")}));
    const qsizetype stock = log.indexOf(QStringLiteral("Opening stock skipped: the product with the key 99998 (quantity 4) is in "
                                                       "neither the source's nor the current masters"));
    QVERIFY2(stock > 0 && log.value(stock + 1).startsWith(QLatin1String("Opening Stock Merged : ")) &&
                 log.value(stock + 2) == QLatin1String("Opening Stock Skipped : 1"),
             qPrintable(log.join(QLatin1Char('\n'))));
    for (const char* l : {"Cash Deposit", "Cash Withdrawal", "Receipt Voucher", "Payment Voucher", "JV", "Debit Note Voucher",
                          "Credit Note"})
        QVERIFY2(log.contains(QLatin1String(l) + QStringLiteral(" Merged : 1")), l);
    QCOMPARE(RowsText(G.cnYear, kBills), expectBills);
    QCOMPARE(RowsText(G.cnYear, QStringLiteral("select count(*) from File2 join File1 on File1.File1Id = File2.File1Id "
                                               "where File1.DocId in ('62', '63', '15', '16', '64', '65', '66')")) +
                 RowsText(G.cnYear, QStringLiteral("select count(*) from File3")) +
                 RowsText(G.cnYear, QStringLiteral("select count(*) from File4")),
             QStringLiteral("722"));
    for (const char* l : {"Opening Stock Merged : ", "Quotation Stock Merged : ", "Excess of Stock Merged : ",
                          "Shortage of Stock Merged : ", "Sales Order Merged : ", "Purchase Order Merged : "})
        QVERIFY2(log.filter(QLatin1String(l)).size() == 1, l);
    // Kinds in the order of their table, then the accounts.
    auto at = [&log](const char* start) {
        for (int i = 0; i < log.size(); ++i)
            if (log[i].startsWith(QLatin1String(start)))
                return i;
        return -1;
    };
    QVERIFY(at("Delivery Challan") < at("GRN") && at("GRN") < at("Sales Invoice") && at("Sales Invoice") < at("Purchase Voucher") &&
            at("Purchase Voucher") < at("Sales Return") && at("Sales Return") < at("Purchase Return") &&
            at("Purchase Return") < at("Opening Stock") && at("Opening Stock") < at("Quotation") &&
            at("Quotation") < at("Excess") &&
            at("Excess") < at("Shortage") && at("Shortage") < at("Sales Order") && at("Sales Order") < at("Purchase Order") &&
            at("Purchase Order") < log.lastIndexOf(QStringLiteral("Accounts")) && at("GRN") < at("Opening Balance") &&
            at("Opening Balance") < at("Opening Stock") && log.lastIndexOf(QStringLiteral("Accounts")) < at("Cash Deposit") &&
            at("Cash Deposit") < at("Cash Withdrawal") && at("Cash Withdrawal") < at("Receipt Voucher") &&
            at("Receipt Voucher") < at("Payment Voucher") && at("Payment Voucher") < at("JV Merged") &&
            at("JV Merged") < at("Debit Note") && at("Debit Note") < at("Credit Note"));
    QVERIFY(stocksum::check(G.cnYear).ok());
    QVERIFY(boxes.isEmpty());
    const QString after = RowsText(G.cnYear, QStringLiteral("select count(*) from SP"));
    QCOMPARE(after.toInt(), before.toInt() + expectDC.toInt() + expectGRN.toInt() + expectSale.toInt() + expectPur.toInt());
    QCOMPARE(RowsText(G.cnYear, QStringLiteral("select count(*) from File1 where DocId = '2'")), expectSale);

    // Again, and the company into itself: nothing is copied, every count is 0.
    for (int pass = 0; pass < 2; ++pass) {
        log = pass == 0 ? run(source.folder(), source.demo().newId, source.demo().oldId)
                        : run(target.folder(), target.demo().newId, target.demo().oldId);
        QVERIFY(log.size() > 30);
        for (const QString& l : log)
            if (l.contains(QLatin1String(" Merged : ")))
                QVERIFY2(l.endsWith(QLatin1String(": 0")), qPrintable(l));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select count(*) from SP")), after);
    }
    QVERIFY(boxes.isEmpty());
}

// On a server the source's sessions sit idle in their one read snapshot while
// a step writes into the current year. A step that writes for longer than the
// server's limit of a session idle in a transaction (the first note insert
// sleeps through it once) still leaves the merge its source: the merge of the
// masters and every kind, ticked as a user does, completes in one run.
void tst_Merge::stepOverAMinuteFromAServerSource()
{
    if (!TestOnServer())
        QSKIP("the server's part: run with scripts/test-server.sh");
    MsgRecorder boxes;
    TestInstallation source(40);
    QString sourceDatabase, expectDC, expectGRN;
    const QString kDC = QStringLiteral("128, 130, 131, 152, 156, 157, 158, 159, 173");
    const QString kGRN = QStringLiteral("125, 126, 127, 166, 167, 168, 169, 172, 199");
    {
        auto sys = db::Connection::open(QDir(source.folder()).filePath(QStringLiteral("QVSYSDB.MDB")));
        sourceDatabase = RowsText(sys, QStringLiteral("select current_database()"));
        auto rs = sys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {source.demo().oldId});
        QVERIFY(rs.next());
        auto yr = db::Connection::open(QDir(source.folder()).filePath(rs.str(QStringLiteral("DbName")).trimmed()));
        auto count = [&](const QString& kinds) {
            return RowsText(yr, QStringLiteral("select count(*) from SP where NewId = ? and DocId in (%1) and "
                                               "coalesce(SttsId, '') <> '2'")
                                    .arg(kinds),
                            {source.demo().newId});
        };
        expectDC = count(kDC);
        expectGRN = count(kGRN);
    }
    QVERIFY(expectDC.toInt() > 1 && expectGRN.toInt() > 1);
    TestInstallation target;
    auto notes = [](const QString& kinds) {
        return RowsText(G.cnYear, QStringLiteral("select count(*) from SP where DocId in (%1)").arg(kinds)).toInt();
    };
    const int dcBefore = notes(kDC), grnBefore = notes(kGRN);

    // The current year's first note insert sleeps past the limit, then counts
    // the source's sessions that sat idle in their transaction all that time.
    const int idleLimitMs = db::waits::kServerIdleInTransactionMs;
    {
        const QString database = RowsText(G.cnYear, QStringLiteral("select current_database()"));
        const QString schema = RowsText(G.cnYear, QStringLiteral("select current_schema()"));
        auto admin = db::Connection::openServer(TestServerAddress(database), schema);
        admin->execScript(QStringLiteral(
            "create table qv_test_slow (slept integer not null, idle integer); "
            "insert into qv_test_slow values (0, null); "
            "create function qv_test_slow_fn() returns trigger language plpgsql as $f$ begin "
            "if (select slept from qv_test_slow) = 0 then "
            "perform pg_sleep(%1); "
            "update qv_test_slow set slept = 1, idle = (select count(*) from pg_stat_activity "
            "where datname = '%2' and state = 'idle in transaction' "
            "and state_change < clock_timestamp() - interval '%3 milliseconds'); "
            "end if; return null; end $f$; "
            "create trigger qv_test_slow after insert on SP for each statement execute function qv_test_slow_fn()")
                              .arg((idleLimitMs + 5000) / 1000.0)
                              .arg(sourceDatabase)
                              .arg(idleLimitMs));
    }

    auto* f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    f->ChTrans->setChecked(true);
    f->ChTrans_Click();
    const Outcome out = RunMerge(f);
    const QStringList log = ReadLog();
    QVERIFY2(out.ok, qPrintable(out.failedStep + QStringLiteral(": ") + out.error + QLatin1Char('\n') + boxes.dump()));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    QVERIFY2(log.filter(QStringLiteral("failed and was undone")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    // The step did sleep, and the three sessions of the source's snapshot
    // (system, masters, year) were idle in it past the limit.
    QCOMPARE(RowsText(G.cnYear, QStringLiteral("select slept, idle from qv_test_slow")), QStringLiteral("1:3"));
    QVERIFY2(log.contains(QStringLiteral("Delivery Challan Merged : ") + expectDC), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("GRN Merged : ") + expectGRN));
    QCOMPARE(notes(kDC), dcBefore + expectDC.toInt());
    QCOMPARE(notes(kGRN), grnBefore + expectGRN.toInt());
    QVERIFY(stocksum::check(G.cnYear).ok());
}

namespace {

// The accounts side: a cash account and a cost centre of each side, merged
// masters (current accounts: 31 TDS, 32 Mehta Traders and 33 alpha stores
// of the debtors' group 31, 34 Cash of group 32).
void FillAccounts(YearPair& p)
{
    p.src("insert into ActGrpMst values (25, 1, 1, 'Cash-in-hand', 'CASH', 'CH')");
    p.src("insert into ActMst (ActId, NewId, OldId, ActGrpId, ActName, ActUsrCode1) values (43, 1, 1, 25, 'Cash', 'CS')");
    p.src("insert into CostMst (CostId, NewId, CostName) values (8, 1, 'Plant')");
    p.cur("insert into CostMst (CostId, NewId, CostName) values (4, 2, 'plant ')");
}

QString Bills(YearPair& p)
{
    return p.yearText("select ActId, ActEffect, DocId, DocPref, DocNo, DocDate, DueDate = ?, File1Id, DocAmt, LocId from AgA1 "
                      "order by AgA1Id",
                      {QDate::currentDate()});
}

// Vouchers of the source year: a receipt into cash from two parties, one of
// next year, one another module posted, one the current year holds, a
// journal with a negative amount on a party; a cash deposit and a withdrawal.
void FillVouchers(YearPair& p)
{
    const QString f1 = QStringLiteral(
        "insert into File1 (File1Id, NewId, OldId, DocId, DocPref, DocNo, DocDate, DocTime, SManId, ActId, ActEffect, DocAmt, "
        "DocRmk, ChqNo, ChqDate, DrawnBank, LnId, LinkId, CostId, SttsId) values (?, 1, 3, ?, ?, ?, ?, '10:30', 7, ?, ?, ?, ?, "
        "?, ?, ?, 0, 0, ?, '1')");
    p.srcY(f1, {1, "15", "RC", 1, "2024-05-01", 43, "1", 300, "two parties", "C1", "2024-05-02", 40, 8});
    p.srcY(f1, {2, "67", "RC", 2, "2025-04-01", 43, "1", 10, "next year", "", QVariant(), 0, 0});
    p.srcY(f1, {3, "15", "RC", 3, "2024-06-01", 43, "1", 10, "posted by a bill", "", QVariant(), 0, 0});
    p.srcY(f1, {4, "15", "rc ", 4, "2024-06-02", 43, "1", 10, "held", "", QVariant(), 0, 0});
    p.srcY(f1, {5, "67", "JR", 5, "2024-06-03", 40, "2", -50, "negative", "", QVariant(), 0, 0});
    p.srcY(f1, {6, "62", "CD", 1, "2024-06-04", 43, "1", 700, "deposit", "", QVariant(), 40, 0});
    p.srcY(f1, {7, "63", "CW", 1, "2024-06-05", 43, "2", 90, "withdrawal", "", QVariant(), 0, 0});
    const QString f2 = QStringLiteral(
        "insert into File2 (File2Id, File1Id, ActId, ActEffect, Amt, DocRmk, ChqNo, DrawnBank, ACostId) "
        "values (?, ?, ?, ?, ?, ?, '', ?, ?)");
    p.srcY(f2, {1, 1, 40, "2", 200, "first", 40, 8});
    p.srcY(f2, {2, 1, 41, "2", 100, "second", 0, 0});
    p.srcY(f2, {3, 4, 40, "2", 10, "", 0, 0});
    p.srcY(f2, {4, 5, 43, "1", -50, "", 0, 0});
    p.srcY(f2, {5, 6, 40, "2", 700, "", 0, 8});
    p.srcY(f2, {6, 7, 41, "1", 90, "", 0, 0});
    p.srcY("insert into File3 (File3Id, File1Id, File2Id, PersId, ActEffect, Amt, ChqNo, DrawnBank) values (1, 1, 1, 40, '2', 150, "
           "'P1', 40), (2, 1, 1, 0, '2', 50, '', 0)");
    p.srcY("insert into File4 (File4Id, File1Id, Note, Nos) values (1, 6, 500, 1), (2, 6, 100, 2)");
    p.srcY("insert into MdlsDefM (MdlDefMId, MdlId, EngnId, EngnFrTrnId) values (1, 2, 1, 3)");
    p.curY("insert into File1 (File1Id, NewId, OldId, DocId, DocPref, DocNo, DocDate, ActId) values (1, 2, 7, '15', ' RC', 4, "
           "'2024-06-02', 34)");
}

}  // namespace

// Opening balances: a credit balance becomes an open bill of the year's first
// day; none on a cash account or for 0; a balance the current year has, or
// an account without namesake, is left alone.
void tst_Merge::openingBalancesBecomeOpenBills()
{
    YearPair p;
    FillAccounts(p);
    QVERIFY(p.merge().ok);
    const QString op = QStringLiteral("insert into OpBal (OpBalId, NewId, OldId, ActId, OpAmt, DocPref, DocNo, DocDate, OpRmk, "
                                      "CostId, SttsId) values (?, 1, ?, ?, ?, 'OB', ?, '2024-04-01', ?, ?, '1')");
    p.srcY(op, {1, 3, 40, -500, 1, "credit", 8});
    p.srcY(op, {2, 3, 43, 1000, 2, "cash", 0});
    p.srcY(op, {3, 3, 29, 0, 3, "nil", 0});
    p.srcY(op, {4, 3, 42, 70, 4, "no namesake", 0});
    p.srcY(op, {5, 3, 41, 80, 5, "held", 0});
    p.srcY(op, {6, 2, 40, 90, 6, "other year", 0});
    p.srcY(op, {7, 3, 99, -150000, 7, "no account", 0});
    p.curY("insert into OpBal (OpBalId, NewId, OldId, ActId, OpAmt) values (1, 2, 7, 33, 15)");

    QStringList refused, skipped;
    // A source year that begins before the current one brings nothing.
    QCOMPARE(p.step([&](DocRun& r) { return ImpOpBal(r, &refused, &skipped); }, QDate(2024, 3, 31)), 0);
    QCOMPARE(p.step([&](DocRun& r) { return ImpOpBal(r, &refused, &skipped); }), 3);
    QVERIFY(refused.isEmpty());
    // The balances left out for an account the current masters lack are named.
    QCOMPARE(skipped, (QStringList{
                          QStringLiteral("Opening balance skipped: the account \"Other Company Party\" (amount 70) is not in "
                                         "the current masters"),
                          QStringLiteral("Opening balance skipped: the account with the key 99 (amount -150000) is in neither "
                                         "the source's nor the current masters")}));
    QCOMPARE(p.yearText("select OpBalId, NewId, OldId, ActId, OpAmt, DocPref, DocNo, OpRmk, CostId, UserId, SttsId from OpBal "
                        "order by OpBalId"),
             QStringLiteral("1:2:7:33:15.0::0.0::0:0: 2:2:7:32:-500.0:OB:1.0:credit:4:5:1 3:2:7:34:1000.0:OB:2.0:cash:0:5:1 "
                            "4:2:7:31:0.0:OB:3.0:nil:0:5:1"));
    QCOMPARE(Bills(p), QStringLiteral("32:2:-1::0.0:2024-04-01:1:0:500.0:0"));
    // Again: nothing.
    QCOMPARE(p.step([&](DocRun& r) { return ImpOpBal(r, &refused); }), 0);
    QCOMPARE(Count(p.year, QStringLiteral("AgA1")), 1);
}

void tst_Merge::vouchersWithLinesPartsAndBills()
{
    YearPair p;
    FillAccounts(p);
    QVERIFY(p.merge().ok);
    FillVouchers(p);
    QStringList refused;
    QCOMPARE(p.step([&](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChReceipt")), &refused); }), 2);

    // Headers: accounts, groups, bank and cost centre by name; the company,
    // year, status and user of the current context.
    QCOMPARE(p.yearText("select File1Id, DocId, DocPref, DocNo, DocDate, DocTime, SManId, ActId, GrpId, ActEffect, DocAmt, "
                        "DocRmk, ChqNo, ChqDate, DrawnBank, CostId, NewId, OldId, SttsId, UserId, File1Ext from File1 "
                        "where File1Id > 1 order by File1Id"),
             QStringLiteral("2:15:RC:1.0:2024-05-01:10:30:7:34:32:1:300.0:two parties:C1:2024-05-02:32:4:2:7:1:5: "
                            "3:67:JR:5.0:2024-06-03:10:30:7:32:31:2:-50.0:negative:::0:0:2:7:1:5:"));
    QCOMPARE(p.yearText("select File2Id, File1Id, ActId, GrpId, ActEffect, Amt, DocRmk, DrawnBank, ACostId from File2 "
                        "order by File2Id"),
             QStringLiteral("1:2:32:31:2:200.0:first:32:4 2:2:33:0:2:100.0:second:0:0 3:3:34:32:1:-50.0::0:0"));
    // The parts of a line; one without a person keeps 0.
    QCOMPARE(p.yearText("select File1Id, File2Id, PersId, ActEffect, Amt, ChqNo, DrawnBank from File3 order by File3Id"),
             QStringLiteral("2:1:32:2:150.0:P1:32 2:1:0:2:50.0::0"));
    // A bill for each party line, none for the cash header; the journal's
    // negative amount is refused and logged, and the step goes on.
    QCOMPARE(Bills(p), QStringLiteral("32:2:15:RC:1.0:2024-05-01:1:2:200.0:0 33:2:15:RC:1.0:2024-05-01:1:2:100.0:0"));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused[0].contains(QLatin1String("Amount is not adjusted properly")), qPrintable(refused[0]));

    // Again: nothing is copied twice.
    refused.clear();
    QCOMPARE(p.step([&](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChReceipt")), &refused); }), 0);
    QCOMPARE(Count(p.year, QStringLiteral("File1")), 3);
    QCOMPARE(Count(p.year, QStringLiteral("AgA1")), 2);
    // A kind the source has none of.
    QCOMPARE(p.step([&](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChCr")), &refused); }), 0);
    QVERIFY(refused.isEmpty());
}

// Cash deposits keep their notes, and every line of a deposit or a
// withdrawal goes to account 1 of group 2; no bill is booked.
void tst_Merge::cashDepositsAndWithdrawals()
{
    YearPair p(true);   // a source of files into the back end of the run
    FillAccounts(p);
    QVERIFY(p.merge().ok);
    FillVouchers(p);
    QStringList refused;
    QCOMPARE(p.step([&](DocRun& r) { return ImpCashDep(r, &refused); }), 1);
    QCOMPARE(p.step([&](DocRun& r) { return ImpCashWd(r, &refused); }), 1);
    QCOMPARE(p.yearText("select DocId, DocPref, ActId, DrawnBank, DocAmt from File1 where File1Id > 1 order by File1Id"),
             QStringLiteral("62:CD:34:0:700.0 63:CW:34:0:90.0"));
    QCOMPARE(p.yearText("select File1Id, ActId, GrpId, ActEffect, Amt from File2 order by File2Id"),
             QStringLiteral("2:1:2:2:700.0 3:1:2:1:90.0"));
    QCOMPARE(p.yearText("select File1Id, Note, Nos from File4 order by File4Id"), QStringLiteral("2:500.0:1.0 2:100.0:2.0"));
    QCOMPARE(Count(p.year, QStringLiteral("AgA1")), 0);
    QCOMPARE(Count(p.year, QStringLiteral("File3")), 0);
    QCOMPARE(p.step([&](DocRun& r) { return ImpCashDep(r, &refused); }), 0);
    QVERIFY(refused.isEmpty());
}

void tst_Merge::failedVoucherStepLeavesNothing()
{
    YearPair p;
    FillAccounts(p);
    QVERIFY(p.merge().ok);
    FillVouchers(p);
    QStringList refused;
    {
        FaultTrigger fault(p.year, QStringLiteral("tst_merge_fault"), QStringLiteral("File3"), QStringLiteral("insert"),
                           QStringLiteral("injected"));
        QCOMPARE(p.step([&](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChReceipt")), &refused); }), -1);
        QVERIFY(p.log.last().startsWith(QLatin1String("Step failed and was undone: ")));
    }
    // Neither the vouchers nor their bills: the masters stay merged.
    QCOMPARE(Count(p.year, QStringLiteral("File1")), 1);
    for (const char* t : {"File2", "File3", "AgA1"})
        QCOMPARE(Count(p.year, QLatin1String(t)), 0);
    QCOMPARE(Count(p.dst, QStringLiteral("ActMst")), 4);
    refused.clear();
    QCOMPARE(p.step([&](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChReceipt")), &refused); }), 2);
}

namespace {

// The dispatch notes of a prefix in a year, each whole: number, its lines
// and their quantity, and the lines of its store posting.
QString NotesOf(const db::ConnPtr& year, qint64 newId, const QString& prefix)
{
    return RowsText(year,
                    QStringLiteral("select h.DocNo, count(d.SPDetId), sum(d.Qty), (select count(*) from SF2 l join SF1 s on "
                                   "s.SF1Id = l.SF1Id where s.NewId = h.NewId and s.OldId = h.OldId and s.DocId = h.DocId and "
                                   "s.DocPrefix = h.DocPref and s.DocNo = h.DocNo) from SP h left join SPDet d on d.SPId = h.SPId "
                                   "where h.NewId = ? and h.DocId = 128 and h.DocPref = ? "
                                   "group by h.SPId, h.DocNo, h.NewId, h.OldId, h.DocId, h.DocPref order by h.DocNo"),
                    {newId, prefix});
}

}  // namespace

void tst_Merge::worker()
{
    if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
        QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
    std::exit(RunDispatchWorker());
}

// Another workstation saves dispatch notes into the source while each of
// three merges runs, after the merge began to read: every merge completes
// and brings exactly the notes saved before it began, each whole with its
// lines and posting, and none that a later save made.
void tst_Merge::mergeWhileSourceIsSaved()
{
    MsgRecorder boxes;
    TestInstallation source;
    if (notes::StockControlMode() != QLatin1String("0"))
        SetStockControl(QStringLiteral("0"));   // the workstation's notes are not held to the stock
    const qint64 srcNewId = source.demo().newId;
    const QString srcYearFile = YearFile(source.folder(), source.demo().oldId);
    QVERIFY(!srcYearFile.isEmpty());
    TestInstallation target;
    const qint64 newId = target.demo().newId;

    for (int run = 1; run <= 3; ++run) {
        const QString prefix = QStringLiteral("R%1/").arg(run);
        QPointer<frmMergeWIP> f = new frmMergeWIP;
        PointAt(f, source.folder());
        QVERIFY(Choose(f, qint16(srcNewId), qint16(source.demo().oldId)));
        f->ChMaster->setChecked(true);
        f->kindBoxes.at(0)->setChecked(true);   // Delivery Challan
        // The workstation saves its notes as the first master step begins:
        // after the merge began to read, before it reads the notes.
        bool started = false, workerOk = false;
        QByteArray account;
        QObject::connect(f->PrgBar1, &QProgressBar::valueChanged, f, [&] {
            if (started)
                return;
            started = true;
            QProcessEnvironment env;
            env.insert(QStringLiteral("QV_WORKER_KIND"), QStringLiteral("128"));
            env.insert(QStringLiteral("QV_WORKER_COUNT"), QStringLiteral("3"));
            env.insert(QStringLiteral("QV_WORKER_PREFIX"), prefix);
            env.insert(QStringLiteral("QV_WORKER_BUSY_MS"), QStringLiteral("5000"));
            auto w = StartWorker(source, QStringLiteral("worker"), env);
            if (!w->waitForFinished(kProgramWaitMs)) {
                w->kill();
                w->waitForFinished(kProgramWaitMs);
            }
            const QByteArray out = w->readAllStandardOutput();
            const DispatchWorkerOutput r = ReadDispatchWorkerOutput(out);
            workerOk = w->exitStatus() == QProcess::NormalExit && w->exitCode() == 0 && r.done && r.saved.size() == 3;
            account = DescribeWorkerRun(*w, out);
        });
        // The workstation writes the source during the run: its folder is not compared.
        const Outcome o = f->CmdOk_Click();
        QVERIFY(started);
        QVERIFY2(workerOk, account.constData());
        QVERIFY2(o.ok, qPrintable(o.failedStep + QStringLiteral(": ") + o.error + QLatin1Char('\n') + boxes.dump()));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.isNull());

        // What arrived is the source as the merge began: the notes of the
        // earlier runs' saves, whole; none of this run's.
        auto srcYear = db::Connection::open(srcYearFile);
        QCOMPARE(NotesOf(srcYear, srcNewId, prefix).count(QLatin1Char(' ')), 2);   // three notes saved
        QCOMPARE(NotesOf(G.cnYear, newId, prefix), QString());
        for (int earlier = 1; earlier < run; ++earlier) {
            const QString p = QStringLiteral("R%1/").arg(earlier);
            const QString expected = NotesOf(srcYear, srcNewId, p);
            QCOMPARE(expected, QStringLiteral("1.0:1:1.0:1 2.0:1:1.0:1 3.0:1:1.0:1"));
            QCOMPARE(NotesOf(G.cnYear, newId, p), expected);
        }
    }
}

namespace {

// What a merge must not change in the current company: its masters and year
// row by row, and on files the sizes and times of the files and their -wal.
// Every table of a database, row by row.
QString TablesText(const db::ConnPtr& cn)
{
    QStringList out;
    for (const db::SchemaObject& o : cn->schemaObjects())
        if (o.type == QLatin1String("table"))
            out << o.name + QLatin1Char('=') + RowsText(cn, QStringLiteral("select * from ") + o.name);
    return out.join(QLatin1Char('\n'));
}

QString TargetState()
{
    QStringList out;
    for (const db::ConnPtr& cn : {G.cnMst, G.cnYear}) {
        if (!cn->isServer())
            for (const char* suffix : {"", "-wal"}) {
                const QFileInfo fi(cn->path() + QLatin1String(suffix));
                out << QStringLiteral("%1 %2 %3").arg(fi.fileName()).arg(fi.size()).arg(fi.lastModified().toMSecsSinceEpoch());
            }
        out << TablesText(cn);
    }
    return out.join(QLatin1Char('\n'));
}

// A database of the installation made anew: empty, or with what `fill` puts in.
void Remake(const QString& path, const std::function<void(const db::ConnPtr&)>& fill = {})
{
    db::removeDatabase(path);
    if (fill)
        fill(db::Connection::open(path, db::Connection::Mode::CreateIfMissing));
    else if (TestOnServer())
        db::Connection::open(path, db::Connection::Mode::CreateIfMissing);
    else
        QFile(path).open(QIODevice::WriteOnly);   // zero bytes
}

}  // namespace

// A source that cannot be read whole (masters empty, of another program or
// lacking a table; the year missing, empty or no database) is refused with
// a message that names the file, before anything is written.
// A merge killed while it reads its source leaves its private copy of the
// source's databases in the temporary folder; the next merge removes it,
// and never the copy of a merge that still runs.
void tst_Merge::killedMergesCopyGoesWithTheNextMerge()
{
    MsgRecorder boxes;
    ScratchFolder srcDir(false);
    const admin::DemoResult demo = MakeFileDemo(srcDir.path());
    QTemporaryDir temp;
    const QByteArray tmpWas = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto restore = qScopeGuard([&] { tmpWas.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmpWas); });
    const QDir tmp(temp.path());
    auto copies = [&] {
        return tmp.entryList({QStringLiteral("quorvel-copy-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    // The other merge runs on files, in a child that is killed: nothing of
    // it may stay on a server.
    const QString copied = tmp.filePath(QStringLiteral("copied"));
    ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QV_TEST_SERVER"));
    env.insert(QStringLiteral("QV_MERGE_SOURCE"), srcDir.path());
    env.insert(QStringLiteral("QV_MERGE_COMPANY"), QStringLiteral("%1/%2").arg(demo.newId).arg(demo.oldId));
    env.insert(QStringLiteral("QV_MERGE_COPIED"), copied);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("mergesUntilKilled")});
    const auto stop = qScopeGuard([&] {
        child.kill();
        child.waitForFinished(kProgramWaitMs);
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(copied) || child.state() == QProcess::NotRunning, kProgramWaitMs);
    QVERIFY2(QFile::exists(copied), qPrintable(QString::fromLocal8Bit(child.readAll())));
    // The company choice's copy, which the window keeps, and the run's.
    const QStringList childs = copies();
    QVERIFY(!childs.isEmpty());
    for (const QString& c : childs)
        QVERIFY2(c.startsWith(QStringLiteral("quorvel-copy-%1-").arg(child.processId())), qPrintable(c));
    QVERIFY(std::any_of(childs.begin(), childs.end(),
                        [&](const QString& c) { return !QDir(tmp.filePath(c)).isEmpty(QDir::Files); }));

    TestInstallation target;
    auto merge = [&] {
        QPointer<frmMergeWIP> f = new frmMergeWIP;
        PointAt(f, srcDir.path());
        QVERIFY(Choose(f, qint16(demo.newId), qint16(demo.oldId)));
        f->ChMaster->setChecked(true);
        QVERIFY2(RunMerge(f).ok, qPrintable(boxes.dump()));
        delete f;
    };
    merge();
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(copies(), childs);

    child.kill();
    QVERIFY(child.waitForFinished(kProgramWaitMs));
    QCOMPARE(copies(), childs);
    merge();
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(copies(), QStringList());
}

void tst_Merge::mergesUntilKilled()
{
    const QString source = qEnvironmentVariable("QV_MERGE_SOURCE");
    if (source.isEmpty())
        QSKIP("runs only in the child that a test starts with QV_MERGE_SOURCE");
    const QStringList company = qEnvironmentVariable("QV_MERGE_COMPANY").split(QLatin1Char('/'));
    MsgRecorder boxes;
    TestInstallation target;
    QPointer<frmMergeWIP> f = new frmMergeWIP;
    PointAt(f, source);
    QVERIFY(Choose(f, qint16(company.value(0).toInt()), qint16(company.value(1).toInt())));
    f->ChMaster->setChecked(true);
    db::setSourceCopyHook([](const QStringList&) {
        QFile(qEnvironmentVariable("QV_MERGE_COPIED")).open(QIODevice::WriteOnly);
        for (int i = 0; i < 1200; ++i)
            QThread::msleep(100);
    });
    RunMerge(f);
    QFAIL("not killed");
}

void tst_Merge::brokenSourceWritesNothing()
{
    MsgRecorder boxes;
    TestInstallation target;
    const struct {
        const char* what;
        bool filesOnly;
        bool year;   // the year is broken, else the masters
        std::function<void(const QString&)> breakIt;
        const char* said;
    } cases[] = {
        {"empty masters", false, false, [](const QString& f) { Remake(f); },
         TestOnServer() ? "the database holds no tables" : "the file is empty"},
        {"masters of another program", false, false,
         [](const QString& f) {
             Remake(f, [](const db::ConnPtr& cn) {
                 cn->execScript(QStringLiteral("create table Notes (NoteId integer primary key, Body varchar(50))"));
                 cn->exec(QStringLiteral("insert into Notes values (1, 'shopping')"));
             });
         },
         "not a database of this program"},
        {"masters without products", false, false,
         [](const QString& f) { db::Connection::open(f)->execScript(QStringLiteral("drop table PrdMst")); },
         "lacks the table PrdMst"},
        {"year missing", false, true, [](const QString& f) { db::removeDatabase(f); }, "cannot be found"},
        {"empty year", true, true, [](const QString& f) { Remake(f); }, "the file is empty"},
        {"year of text", true, true,
         [](const QString& f) {
             db::removeDatabase(f);
             QFile file(f);
             QVERIFY(file.open(QIODevice::WriteOnly));
             file.write(QByteArray("These are the notes of the year, not a database.\n").repeated(200));
         },
         "not a database"},
    };
    // One source, each file put back as it was after its case.
    TestInstallation source;
    target.open();
    for (const auto& c : cases) {
        if (c.filesOnly && TestOnServer())
            continue;
        const QString broken = c.year ? YearFile(source.folder(), source.demo().oldId)
                                      : QDir(source.folder()).filePath(QStringLiteral("M%1.sdb").arg(source.demo().newId));
        const QString kept = QDir(source.folder()).filePath(QStringLiteral("Kept") + QFileInfo(broken).fileName());
        db::copyDatabase(broken, kept);
        c.breakIt(broken);

        QPointer<frmMergeWIP> f = new frmMergeWIP;
        PointAt(f, source.folder());
        QVERIFY2(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)), c.what);
        f->ChTrans->setChecked(true);
        f->ChTrans_Click();
        const QString before = TargetState();
        boxes.clear();
        const Outcome o = RunMerge(f);
        QVERIFY2(!o.ok, c.what);
        QCOMPARE(boxes.count(), 1);
        const QString text = boxes.last().text;
        if (qEnvironmentVariableIsSet("QV_SHOTS") && !c.year)
            SaveShot(boxes.last(), QStringLiteral("merge-refused.png"));
        QVERIFY2(text.contains(QFileInfo(broken).fileName()) && text.contains(QLatin1String(c.said)) &&
                     text.contains(QLatin1String("nothing was merged")),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what), text)));
        QCOMPARE(TargetState(), before);
        QVERIFY(ReadLog().filter(QStringLiteral("The source cannot be merged: ")).size() == 1);
        // The window stays for another choice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.isNull());
        delete f;
        db::removeDatabase(broken);
        db::copyDatabase(kept, broken);
        db::removeDatabase(kept);
    }
}

// A step that fails is undone, and the merge stops with a message that
// names the step and the file, says what was merged before it and that
// running the merge again completes it; the next run brings the rest, and
// nothing twice.
void tst_Merge::failedStepIsReportedAndRunAgain()
{
    MsgRecorder boxes;
    TestInstallation source(40);
    QString expectGRN;
    {
        auto yr = db::Connection::open(YearFile(source.folder(), source.demo().oldId));
        expectGRN = RowsText(yr, QStringLiteral("select count(*) from SP where NewId = ? and DocId in (125, 126, 127, 166, 167, "
                                                "168, 169, 172, 199) and coalesce(SttsId, '') <> '2'"),
                             {source.demo().newId});
    }
    TestInstallation target;
    const QString kNotes = QStringLiteral("select count(*) from SP");
    const int before = RowsText(G.cnYear, kNotes).toInt();
    auto run = [&] {
        auto* f = new frmMergeWIP;
        PointAt(f, source.folder());
        if (!Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId))) {
            delete f;
            return Outcome{false, QStringLiteral("choice"), boxes.dump(), QString(), {}};
        }
        f->ChMaster->setChecked(true);
        f->kindBoxes.at(0)->setChecked(true);   // Delivery Challan
        f->kindBoxes.at(1)->setChecked(true);   // GRN
        return RunMerge(f);
    };
    Outcome o;
    {
        FaultTrigger fault(G.cnYear, QStringLiteral("tst_merge_fault"), QStringLiteral("SP"), QStringLiteral("insert"),
                           QStringLiteral("injected"), QStringLiteral("new.DocId in (125, 126, 127, 166, 167, 168, 169, 172, 199)"));
        o = run();
    }
    QVERIFY(!o.ok);
    QCOMPARE(o.failedStep, QStringLiteral("GRN"));
    const int dispatches = RowsText(G.cnYear, kNotes).toInt() - before;
    QVERIFY(dispatches > 0 && expectGRN.toInt() > 0);
    QCOMPARE(boxes.count(), 1);
    const QString text = boxes.last().text;
    if (qEnvironmentVariableIsSet("QV_SHOTS"))
        SaveShot(boxes.last(), QStringLiteral("merge-failed.png"));
    for (const QString& said : {QStringLiteral("\"GRN\""), QStringLiteral("injected"), QFileInfo(G.strYearDb).fileName(),
                                QStringLiteral("Merged before it, and kept: the masters, Delivery Challan (%1).").arg(dispatches),
                                QStringLiteral("Running the merge again completes it")})
        QVERIFY2(text.contains(said), qPrintable(said + QStringLiteral(" in: ") + text));
    QVERIFY(ReadLog().filter(QStringLiteral("ImpDCGRN failed and was undone: ")).size() == 1);

    boxes.clear();
    o = run();
    QVERIFY2(o.ok, qPrintable(o.error));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    const QStringList log = ReadLog();
    QVERIFY(log.contains(QStringLiteral("Delivery Challan Merged : 0")));
    QVERIFY2(log.contains(QStringLiteral("GRN Merged : ") + expectGRN), qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(RowsText(G.cnYear, kNotes).toInt(), before + dispatches + expectGRN.toInt());
    QCOMPARE(RowsText(G.cnYear, QStringLiteral("select count(*) from (select DocId, DocPref, DocNo from SP group by DocId, "
                                               "DocPref, DocNo having count(*) > 1) twice")),
             QStringLiteral("0"));
    QVERIFY(stocksum::check(G.cnYear).ok());
}

// A step that fails on reading the source names the source's file; one
// that fails on writing names the current year's.
void tst_Merge::failureNamesTheFileItCameFrom()
{
    YearPair p;
    DocRun r = p.docRun();
    int n = 0;
    Outcome o = RunDocStep(
        r, QStringLiteral("Step"),
        [](DocRun& run) { return int(detail::Rows(run.srcYear, QStringLiteral("select Qty from NoSuchTable"), {}).size()); },
        &n, {});
    QVERIFY(!o.ok);
    QCOMPARE(o.file, r.srcYear->path());
    o = RunDocStep(
        r, QStringLiteral("Step"),
        [](DocRun& run) { return run.year->exec(QStringLiteral("insert into NoSuchTable values (1)")); }, &n, {});
    QVERIFY(!o.ok);
    QCOMPARE(o.file, r.year->path());
}

// A document that names a master the current masters lack stops its step,
// which writes nothing (no reference becomes 0); once the master is merged
// or added, the step copies the document with it. Each case is one step of
// the run with the reference it cannot match.
void tst_Merge::unmatchedMasterStopsTheStep()
{
    const struct {
        const char* said;   // how the log names the reference
        std::function<void(YearPair&)> fill;
        std::function<int(DocRun&)> step;
        const char* check;    // the mapped column once the master is there
        const char* expect;
    } cases[] = {
        {"Document DC 1 (GDN - Sales) names the product of a line \"Brass nut\"",
         [](YearPair& p) {
             p.srcY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId) "
                    "values (10, 1, 3, 128, 'DC', 1, '2024-05-10', 40, '1')");
             p.srcY("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Rate) values (1, 10, 1, 11, 4, 1, 1), "
                    "(2, 10, 2, 14, 4, 2, 1)");
         },
         [](DocRun& r) { return ImpDCGRN(r, {128}, false); }, "select PrdId from SF2 order by SrNo", "1 3"},
        {"Document SB 1 (kind 2) names the party \"Nova Agencies\"",
         [](YearPair& p) {
             p.srcY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, UpStk) "
                    "values (10, 1, 3, 2, 'SB', 1, '2024-05-10', 44, '1', '1')");
             p.srcY("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, Qty, Rate) values (1, 10, 1, 11, 4, 1, 1)");
         },
         [](DocRun& r) { return ImpSalePur(r, {2}, QStringLiteral("SALE")); },
         "select s.Act1Id, f.ActId, p.PartyId from SP s, File1 f, SF1 p", "34:34:34"},
        {"Entry SH 1 (Shortage of stock) names the product of a line \"Brass nut\"",
         [](YearPair& p) {
             p.srcY("insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate, PartyId) "
                    "values (20, 1, 3, 82, 'SH', 1, '2024-07-01', 40)");
             p.srcY("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, UnitId, Qty, Rate) values (1, 20, 1, 14, 4, 2, 3)");
         },
         [](DocRun& r) { return ImpStkAdj(r, {82}); }, "select PrdId from SF2", "3"},
        {"The opening stock of the product \"Steel rod\" names the unit \"Dozen\"",
         [](YearPair& p) {
             p.srcY("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, UnitId, RefId) "
                    "values (1, 1, 3, 85, 11, 5, 2, 5, '1')");
         },
         [](DocRun& r) { return ImpOpStk(r); }, "select PrdId, UnitId from OpStk", "1:2"},
        {"Quotation QT 1 (kind 77) names the term \"Freight\"",
         [](YearPair& p) {
             p.srcY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                    "values (20, 1, 3, 77, 'QT', 1, '2024-07-01', 40)");
             p.srcY("insert into SpTerm (SPTermId, SPId, TermId, TermVal) values (1, 20, 2, 'paid')");
         },
         [](DocRun& r) { return ImpQuotation(r); }, "select TermId, TermVal from SpTerm", "2:paid"},
        // A salesman is optional, yet one the source names must be found.
        {"Order SO 1 (kind 1) names the salesman \"Nova Agencies\"",
         [](YearPair& p) {
             p.srcY("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SManId, SttsId) "
                    "values (30, 1, 3, 1, 'SO', 1, '2024-07-01', 40, 44, '1')");
         },
         [](DocRun& r) { return ImpOrders(r, 1); }, "select Act1Id, SManId from SPOrd", "32:34"},
        {"Voucher JR 1 (kind 64) names the account of a line \"Nova Agencies\"",
         [](YearPair& p) {
             p.srcY("insert into File1 (File1Id, NewId, OldId, DocId, DocPref, DocNo, DocDate, ActId, ActEffect, DocAmt) "
                    "values (1, 1, 3, '64', 'JR', 1, '2024-06-03', 40, '1', 10)");
             p.srcY("insert into File2 (File2Id, File1Id, ActId, ActEffect, Amt) values (1, 1, 44, '2', 10)");
         },
         [](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChJV")), nullptr); },
         "select ActId from File2", "34"},
        // Cost centres are not merged with the masters: added by hand.
        {"The opening balance of the account \"Mehta Traders\" names the cost centre \"Yard office\"",
         [](YearPair& p) {
             p.srcY("insert into OpBal (OpBalId, NewId, OldId, ActId, OpAmt, CostId) values (1, 1, 3, 40, 15, 9)");
         },
         [](DocRun& r) { return ImpOpBal(r, nullptr); }, "select ActId, CostId from OpBal", "32:4"},
    };
    for (const auto& c : cases) {
        YearPair p;
        QVERIFY(p.merge().ok);
        // Masters of the source that the current company does not have yet.
        p.src("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, Prdtype, PrdGrpId, PrdUnit1Id) "
              "values (14, 1, 'Brass nut', 'BN1', 1, 0, 4)");
        p.src("insert into ActMst values (44, 1, 1, 24, 'Nova Agencies', 'NA', 'PRTY', '0', '1')");
        p.src("insert into UnitMst (UnitId, UnitName, UnitSName) values (5, 'Dozen', 'Dz')");
        p.src("insert into TermMst values (2, 'Freight')");
        p.src("insert into CostMst (CostId, NewId, CostName) values (9, 1, 'Yard office')");
        c.fill(p);
        const QString before = TablesText(p.year);
        QVERIFY2(p.step(c.step) == -1, c.said);
        QVERIFY2(p.log.size() == 1 && p.log[0].startsWith(QLatin1String("Step failed and was undone: ")) &&
                     p.log[0].contains(QLatin1String(c.said)) && p.log[0].contains(QLatin1String("Merge or add that ")),
                 qPrintable(p.log.join(QLatin1Char('\n'))));
        QCOMPARE(TablesText(p.year), before);

        QVERIFY(p.merge().ok);
        p.cur("insert into CostMst (CostId, NewId, CostName) values (4, 2, 'YARD OFFICE')");
        QVERIFY2(p.step(c.step) == 1, qPrintable(QLatin1String(c.said) + QLatin1Char(' ') + p.log.join(QLatin1Char(' '))));
        QCOMPARE(p.yearText(QLatin1String(c.check)), QLatin1String(c.expect));
    }
}

// A line whose product no row of the source's masters holds (deleted from
// a damaged source) cannot be matched either: its step stops, names the key
// and the source's masters, and writes nothing; it never stores product 0.
void tst_Merge::keyTheSourceDoesNotHoldStopsTheStep()
{
    const struct {
        const char* said;
        std::function<void(YearPair&)> fill;
        std::function<int(DocRun&)> step;
    } cases[] = {
        {"Document DC 1 (GDN - Sales) names the product of a line with the key 77",
         [](YearPair& p) {
             p.srcY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId) "
                    "values (10, 1, 3, 128, 'DC', 1, '2024-05-10', 40, '1')");
             p.srcY("insert into SPDet (SPDetId, SPId, SrNo, PrdId, UnitId, PackId, Qty, Rate) "
                    "values (1, 10, 1, 11, 4, 0, 3, 1), (2, 10, 2, 77, 4, 0, 3, 1)");
         },
         [](DocRun& r) { return ImpDCGRN(r, {128}, false); }},
        {"Entry SH 1 (Shortage of stock) names the product of a line with the key 78",
         [](YearPair& p) {
             p.srcY("insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate, PartyId) "
                    "values (20, 1, 3, 82, 'SH', 1, '2024-07-01', 40)");
             p.srcY("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, UnitId, Qty, Rate) values (1, 20, 1, 78, 4, 2, 3)");
         },
         [](DocRun& r) { return ImpStkAdj(r, {82}); }},
    };
    for (const auto& c : cases) {
        YearPair p;
        QVERIFY(p.merge().ok);
        c.fill(p);
        const QString before = TablesText(p.year);
        QVERIFY2(p.step(c.step) == -1, qPrintable(c.said + QStringLiteral(": ") +
                                                  p.yearText(QStringLiteral("select PrdId from SF2 order by SF2Id"))));
        QVERIFY2(p.log.size() == 1 && p.log[0].contains(QLatin1String(c.said)) &&
                     p.log[0].contains(QLatin1String("the source's masters")),
                 qPrintable(p.log.join(QLatin1Char('\n'))));
        QCOMPARE(TablesText(p.year), before);
    }
}

// The source year chosen, then taken out of the source's list of years
// before the merge runs: with a document kind ticked the merge says so,
// naming the source's system file, and writes nothing.
void tst_Merge::sourceYearGoneIsTold()
{
    MsgRecorder boxes;
    TestInstallation target;
    TestInstallation source;
    target.open();
    QPointer<frmMergeWIP> f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    f->ChTrans->setChecked(true);
    f->ChTrans_Click();
    db::Connection::open(QDir(source.folder()).filePath(QStringLiteral("QVSYSDB.MDB")))
        ->exec(QStringLiteral("delete from OldMst where NewId = ? and OldId = ?"), {source.demo().newId, source.demo().oldId});
    PointAt(f, source.folder());   // the source as the run finds it
    const QString before = TargetState();
    boxes.clear();
    const Outcome o = RunMerge(f);
    QVERIFY(!o.ok);
    QVERIFY2(boxes.count() == 1 && boxes.last().text.contains(QLatin1String("QVSYSDB.MDB")) &&
                 boxes.last().text.contains(QLatin1String("nothing was merged")),
             qPrintable(boxes.dump()));
    QCOMPARE(TargetState(), before);
    delete f;
}

// On a server, the session of the current company's masters ends before
// the merge: the check before the merge only reads the current company
// (what it writes there is undone), so the box names the company and its
// year as the user knows them and says that nothing was changed and nothing
// merged, never that something was not saved.
void tst_Merge::lostSessionOfTheCheckSaysNothingWasChanged()
{
    if (!TestOnServer())
        QSKIP("a file has no session to lose");
    MsgRecorder boxes;
    TestInstallation target;
    TestInstallation source;
    target.open();
    QPointer<frmMergeWIP> f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    f->ChMaster->setChecked(true);
    // Read last before its session ends: the merge's check meets the loss.
    const QString before = TargetState();
    const int pid = dynamic_cast<db::ServerConnection&>(*G.cnMst).sessionId();
    QVERIFY(pid > 0);
    db::Connection::openServer(TestServerAddress(), QStringLiteral("public"))
        ->query(QStringLiteral("select pg_terminate_backend(CAST(? AS INTEGER))"), {pid})
        .next();
    boxes.clear();
    QVERIFY(!RunMerge(f).ok);
    const QString company = G.strCompName.trimmed();
    const QString year = G.dtFrDt.year() == G.dtToDt.year()
                             ? QStringLiteral("year %1").arg(G.dtFrDt.year())
                             : QStringLiteral("year %1-%2").arg(G.dtFrDt.year()).arg(G.dtToDt.year());
    QVERIFY2(boxes.count() == 1, qPrintable(boxes.dump()));
    QCOMPARE(boxes.last().text,
             QStringLiteral("The merge could not begin; nothing was merged.\n\nThe connection to the database server was lost "
                            "while reading the masters of %1 and the data of %1, %2. Reading changes nothing, so nothing was "
                            "changed. The program connects again at its next step.")
                 .arg(company, year));
    QCOMPARE(TargetState(), before);
    delete f;
}

// Through the window: dispatch notes whose product the current company
// lacks stop the merge at their step, with a message that names the product
// and the masters file; nothing of the step is written. Run again with the
// masters, the merge brings the product and then the notes.
void tst_Merge::windowStopsAtAProductTheTargetLacks()
{
    MsgRecorder boxes;
    TestInstallation source(40);
    const QString kDispatch = QStringLiteral("DocId in (128, 130, 131, 152, 156, 157, 158, 159, 173)");
    const QString renamed = QStringLiteral("Brass nut, special");
    QString expectDC;
    {
        auto yr = db::Connection::open(YearFile(source.folder(), source.demo().oldId));
        const QString notes = QStringLiteral("from SP where NewId = ? and %1 and coalesce(SttsId, '') <> '2'").arg(kDispatch);
        expectDC = RowsText(yr, QStringLiteral("select count(*) ") + notes, {source.demo().newId});
        // The product of the first line of the first note (the extra fields
        // that the notes' lines are followed by are missing in the target too).
        const qint64 prd = RowsText(yr, QStringLiteral("select PrdId from SPDet where SPId = (select min(SPId) %1) "
                                                       "order by SrNo, SPDetId limit 1")
                                            .arg(notes),
                                    {source.demo().newId})
                               .toLongLong();
        QVERIFY(prd > 0 && expectDC.toInt() > 0);
        auto mst = db::Connection::open(QDir(source.folder()).filePath(QStringLiteral("M%1.sdb").arg(source.demo().newId)));
        mst->exec(QStringLiteral("update PrdMst set PrdName = ? where PrdId = ?"), {renamed, prd});
    }
    TestInstallation target;
    const QString kNotes = QStringLiteral("select count(*) from SP where ") + kDispatch;
    const int before = RowsText(G.cnYear, kNotes).toInt();
    auto run = [&](bool masters) {
        auto* f = new frmMergeWIP;
        PointAt(f, source.folder());
        if (!Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId))) {
            delete f;
            return Outcome{false, QStringLiteral("choice"), boxes.dump(), QString(), {}};
        }
        f->ChMaster->setChecked(masters);
        f->kindBoxes.at(0)->setChecked(true);   // Delivery Challan
        return RunMerge(f);
    };

    const QString yearBefore = TablesText(G.cnYear);
    Outcome o = run(false);
    QVERIFY(!o.ok);
    QCOMPARE(o.failedStep, QStringLiteral("Delivery Challan"));
    QCOMPARE(boxes.count(), 1);
    const QString text = boxes.last().text;
    if (qEnvironmentVariableIsSet("QV_SHOTS"))
        SaveShot(boxes.last(), QStringLiteral("merge-unmatched.png"));
    for (const QString& said : {QStringLiteral("\"Delivery Challan\""),
                                QStringLiteral("names the product of a line \"%1\"").arg(renamed),
                                QStringLiteral("Merge or add that product first."), QFileInfo(G.strMstDb).fileName(),
                                QStringLiteral("Nothing was merged before it.")})
        QVERIFY2(text.contains(said), qPrintable(said + QStringLiteral(" in: ") + text));
    QCOMPARE(TablesText(G.cnYear), yearBefore);
    QVERIFY(ReadLog().filter(QStringLiteral("ImpDCGRN failed and was undone: ")).size() == 1);

    boxes.clear();
    o = run(true);
    QVERIFY2(o.ok, qPrintable(o.error));
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    QVERIFY(ReadLog().contains(QStringLiteral("Delivery Challan Merged : ") + expectDC));
    QCOMPARE(RowsText(G.cnYear, kNotes).toInt(), before + expectDC.toInt());
    const QString prd = RowsText(G.cnMst, QStringLiteral("select PrdId from PrdMst where NewId = ? and PrdName = ?"),
                                 {G.intNewId, renamed});
    QVERIFY(prd.toLongLong() > 0);
    QVERIFY(RowsText(G.cnYear, QStringLiteral("select count(*) from SPDet where PrdId = ?"), {prd.toLongLong()}).toInt() > 0);
    QCOMPARE(RowsText(G.cnYear, QStringLiteral("select count(*) from SPDet where PrdId = 0")), QStringLiteral("0"));
}

namespace {

// Drops every table of a database but those named.
void KeepOnly(const db::ConnPtr& cn, const QStringList& keep)
{
    for (const db::SchemaObject& o : cn->schemaObjects())
        if (o.type == QLatin1String("table") && !keep.contains(o.name, Qt::CaseInsensitive))
            cn->execScript(QStringLiteral("drop table ") + o.name);
}

}  // namespace

// The tables the source check asks for are all the steps read: against a
// source that has only those (every other table dropped), no step is
// skipped or fails.
void tst_Merge::stepsReadOnlyTheTablesTheyName()
{
    {
        Pair p(true);
        FillSource(p);
        KeepOnly(p.srcWrite, MasterTables());
        QVERIFY(p.merge().ok);
        QCOMPARE(p.log, kFirstRun);
    }
    const struct {
        const char* step;
        std::function<int(DocRun&)> run;
    } steps[] = {
        {"ImpDCGRN", [](DocRun& r) { return ImpDCGRN(r, {128}, false); }},
        {"ImpSalePur", [](DocRun& r) { return ImpSalePur(r, {2}, QStringLiteral("SALE")); }},
        {"ImpStkAdj", [](DocRun& r) { return ImpStkAdj(r, {82}); }},
        {"ImpOpStk", [](DocRun& r) { return ImpOpStk(r); }},
        {"ImpQuotation", [](DocRun& r) { return ImpQuotation(r); }},
        {"ImpOrders", [](DocRun& r) { return ImpOrders(r, 1); }},
        {"ImpOpBal", [](DocRun& r) { return ImpOpBal(r, nullptr); }},
        {"ImpCashDep", [](DocRun& r) { return ImpCashDep(r, nullptr); }},
        {"ImpCashWd", [](DocRun& r) { return ImpCashWd(r, nullptr); }},
        {"ImpVouchers", [](DocRun& r) { return ImpVouchers(r, VoucherCodes(QStringLiteral("ChReceipt")), nullptr); }},
    };
    for (const auto& st : steps) {
        const StepTables t = TablesOf(QLatin1String(st.step));
        QVERIFY2(!t.year.isEmpty() && !t.masters.isEmpty(), st.step);
        YearPair p(true);
        KeepOnly(p.srcWrite, t.masters);
        KeepOnly(p.srcYearWrite, t.year);
        QVERIFY2(p.step(st.run) == 0 && p.log.isEmpty(), qPrintable(QLatin1String(st.step) + QLatin1Char(' ') + p.log.join(QLatin1Char(' '))));
    }
}

// The source written through another path while the merge copies it (a
// read-only mount of it where one can be made): a save during the first try
// only is waited out, and the merge brings it; saves during every try end
// the run with the message that the source was being written, that nothing
// of it was kept and to merge when nobody works in it, never that it is
// damaged, and the current company is as before.
void tst_Merge::sourceWrittenWhileReadIsTold()
{
    MsgRecorder boxes;
    ScratchFolder srcDir(false);
    const admin::DemoResult demo = MakeFileDemo(srcDir.path());
    const QString mst = srcDir.filePath(QStringLiteral("M%1.sdb").arg(demo.newId));
    TestInstallation target;
    std::optional<ReadOnlyView> view;
    if (::geteuid() == 0) {
        view.emplace(srcDir.path());
        if (!view->why.isEmpty())
            view.reset();
    }
    const QString path = view ? view->path() : srcDir.path();

    const struct {
        const char* what;
        int writes;   // the tries written into; -1: every one
        bool merged;
    } cases[] = {{"written in the first try", 1, true}, {"written in every try", -1, false}};
    for (const auto& c : cases) {
        QPointer<frmMergeWIP> f = new frmMergeWIP;
        PointAt(f, path);
        QVERIFY(Choose(f, qint16(demo.newId), qint16(demo.oldId)));
        f->kindBoxes.at(0)->setChecked(true);   // the year is copied too
        int written = 0;
        QStringList added;
        db::setSourceCopyHook([&](const QStringList&) {
            if (c.writes >= 0 && written >= c.writes)
                return;
            added << QStringLiteral("%1 %2").arg(QLatin1String(c.what)).arg(++written);
            AddProductInJournal(mst, demo.newId, added.last());
        });
        const QString before = TargetState();
        boxes.clear();
        // The source is written meanwhile: its folder is not compared.
        const Outcome out = f->CmdOk_Click();
        db::setSourceCopyHook({});
        QVERIFY2(out.ok == c.merged, qPrintable(QLatin1String(c.what) + QLatin1Char(' ') + boxes.dump()));
        if (c.merged) {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
            QCOMPARE(RowsText(G.cnMst, QStringLiteral("select count(*) from PrdMst where PrdName = ?"), {added.value(0)}),
                     QStringLiteral("1"));
            continue;
        }
        QVERIFY(written > 1);
        QCOMPARE(boxes.count(), 1);
        const QString text = boxes.last().text;
        if (qEnvironmentVariableIsSet("QV_SHOTS"))
            SaveShot(boxes.last(), QStringLiteral("merge-written.png"));
        for (const char* said : {"was being written while the merge read it", "Nothing of it was kept",
                                 "Merge when nobody works in the source"})
            QVERIFY2(text.contains(QLatin1String(said)), qPrintable(said + QStringLiteral(" in: ") + text));
        QVERIFY2(!text.contains(QLatin1String("damaged")), qPrintable(text));
        QCOMPARE(TargetState(), before);
        QVERIFY(ReadLog().filter(QStringLiteral("The source cannot be merged: it was being written")).size() == 1);
        delete f;
    }
}

// A source year without a column that a ticked step reads (the lines'
// quantity) is refused before anything is written, the masters' step
// included, with a message naming the file, the table and the column.
void tst_Merge::sourceLackingAColumnIsRefused()
{
    MsgRecorder boxes;
    TestInstallation source;
    const QString year = YearFile(source.folder(), source.demo().oldId);
    db::Connection::open(year)->execScript(QStringLiteral("alter table SPDet drop column Qty"));
    db::Connection::open(QDir(source.folder()).filePath(QStringLiteral("M%1.sdb").arg(source.demo().newId)))
        ->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id) "
                              "values (9000, ?, 'Only in the source', 'OS', 0, 1)"),
               {source.demo().newId});
    TestInstallation target;
    QPointer<frmMergeWIP> f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    f->ChMaster->setChecked(true);
    f->kindBoxes.at(0)->setChecked(true);   // Delivery Challan
    const QString before = TargetState();
    boxes.clear();
    const Outcome o = RunMerge(f);
    QVERIFY(!o.ok);
    QCOMPARE(boxes.count(), 1);
    const QString text = boxes.last().text;
    if (qEnvironmentVariableIsSet("QV_SHOTS"))
        SaveShot(boxes.last(), QStringLiteral("merge-lacking.png"));
    for (const QString& said : {QFileInfo(year).fileName(), QStringLiteral("column Qty of table SPDet"),
                                QStringLiteral("Delivery Challan"), QStringLiteral("nothing was merged")})
        QVERIFY2(text.contains(said, Qt::CaseInsensitive), qPrintable(said + QStringLiteral(" in: ") + text));
    QCOMPARE(TargetState(), before);
    delete f;
}

// A note's second account is what its save writes there: the fixed sales
// account (group 6) where the source's key names no account of its masters,
// a bill-of-materials note's output product re-mapped by its name, an
// account the source names re-mapped by its name, and none as none.
void tst_Merge::noteKeepsTheSecondAccountItsSaveWrites()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    const struct {
        int kind;
        int act2;             // in the source
        const char* expect;   // Act2Id:Grp2Id of the copy
    } cases[] = {
        {128, 2, "2.0:6"},     // the fixed account, in no master
        {128, 40, "32.0:31"},  // Mehta Traders, and its group
        {130, 11, "1.0:6"},    // the output product Steel rod
        {128, 0, "0.0:0"},
    };
    int no = 0;
    for (const auto& c : cases) {
        ++no;
        p.srcY("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, Act2Id, SttsId) "
               "values (?, 1, 3, ?, 'DC', ?, '2024-05-10', 40, ?, '1')",
               {10 + no, c.kind, no, c.act2});
    }
    QCOMPARE(p.step([](DocRun& r) { return ImpDCGRN(r, {128, 130}, false); }), no);
    QStringList expected;
    for (const auto& c : cases)
        expected << QLatin1String(c.expect);
    QCOMPARE(p.yearText("select Act2Id, Grp2Id from SP order by DocNo"), expected.join(QLatin1Char(' ')));
}

// Documents made from a link stay behind in every step that merges notes,
// bills or orders, and each step names those of the current year's dates:
// number (prefix trimmed), kind (by the Entries menu's name, else its
// number) and lines. One of last year, of another
// company or of another kind is not named; the others are merged as before.
void tst_Merge::linkedDocumentsAreNamedByEveryStep()
{
    YearPair p;
    QVERIFY(p.merge().ok);
    struct Case {
        const char* name;
        const char* table;
        const char* lines;   // line table, its key to the header
        int kind;
        const char* kindText;   // as the Entries menu names it; the number where it names none
        std::function<int(DocRun&, QStringList*)> step;
    };
    const QList<Case> cases = {
        {"dispatch", "SP", "SPDet", 128, "GDN - Sales", [](DocRun& r, QStringList* l) { return ImpDCGRN(r, {128}, false, l); }},
        {"receipt", "SP", "SPDet", 126, "GRN - Process Return", [](DocRun& r, QStringList* l) { return ImpDCGRN(r, {126}, true, l); }},
        {"sales bill", "SP", "SPDet", 2, "kind 2",
         [](DocRun& r, QStringList* l) { return ImpSalePur(r, {2}, QStringLiteral("SALE"), l); }},
        {"sales order", "SPOrd", "SPOrdDet", 1, "kind 1", [](DocRun& r, QStringList* l) { return ImpOrders(r, 1, l); }},
    };
    qint64 id = 100;
    for (const Case& c : cases) {
        const QString table = QLatin1String(c.table), key = table + QStringLiteral("Id");
        const QString head = QStringLiteral("insert into %1 (%2, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId) "
                                            "values (?, ?, 3, ?, ?, ?, ?, 40, ?)")
                                 .arg(table, key);
        const QString line = QStringLiteral("insert into %1 (%1Id, %2, SrNo, PrdId, Qty) values (?, ?, ?, 11, 1)")
                                 .arg(QLatin1String(c.lines), key);
        auto doc = [&](int company, int kind, const char* pref, int no, const char* date, const char* stts, int lines) {
            const qint64 docKey = ++id;
            p.srcY(head, {docKey, company, kind, pref, no, date, stts});
            for (int i = 1; i <= lines; ++i)
                p.srcY(line, {docKey * 10 + i, docKey, i});
        };
        doc(1, c.kind, "N/", 4, "2024-06-01", "2", 2);
        doc(1, c.kind, " n/ ", 5, "2024-06-02", "2", 1);
        doc(1, c.kind, "N/", 6, "2024-03-31", "2", 1);   // last year
        doc(9, c.kind, "N/", 7, "2024-06-03", "2", 1);   // another company
        doc(1, c.kind + 300, "N/", 8, "2024-06-04", "2", 1);   // another kind
        doc(1, c.kind, "N/", 9, "2024-06-05", "1", 0);   // merged

        QStringList linked;
        QCOMPARE(p.step([&](DocRun& r) { return c.step(r, &linked); }), 1);
        QVERIFY2(p.log.isEmpty(), c.name);
        QCOMPARE(linked, (QStringList{QStringLiteral("Left behind (made from a link): N/4 (%1), 2 lines").arg(QLatin1String(c.kindText)),
                                      QStringLiteral("Left behind (made from a link): n/5 (%1), 1 line").arg(QLatin1String(c.kindText))}));
        QCOMPARE(p.yearText(QStringLiteral("select DocNo from %1 where DocId = ? order by DocNo").arg(table), {c.kind}),
                 QStringLiteral("9.0"));
    }
}

// The window's log: under the GRN count, how many of the demo's returns made
// from a link stayed behind, and each by number, kind (as the Entries menu
// names it) and lines.
void tst_Merge::windowNamesTheReturnsLeftBehind()
{
    MsgRecorder boxes;
    TestInstallation source(40);
    // The receipt kinds as the Entries menu names them.
    const QHash<qint64, QString> kindNames = {
        {125, QStringLiteral("GRN - Non Returnable")}, {126, QStringLiteral("GRN - Process Return")},
        {127, QStringLiteral("GRN - Resale")},         {166, QStringLiteral("GRN - Vendor Return")},
        {167, QStringLiteral("GRN - On Loan")},        {168, QStringLiteral("GRN - Sales Return")},
        {169, QStringLiteral("GRN - Non Master")},     {172, QStringLiteral("GRN - For Process")},
        {199, QStringLiteral("GRN - Rejection")}};
    QStringList left;
    {
        auto sys = db::Connection::open(QDir(source.folder()).filePath(QStringLiteral("QVSYSDB.MDB")));
        auto rs = sys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {source.demo().oldId});
        QVERIFY(rs.next());
        auto yr = db::Connection::open(QDir(source.folder()).filePath(rs.str(QStringLiteral("DbName")).trimmed()));
        for (auto d = yr->query(QStringLiteral("select DocPref, DocNo, DocId, (select count(*) from SPDet where SPDet.SPId = SP.SPId) "
                                               "from SP where NewId = ? and SttsId = '2' and DocId in (125, 126, 127, 166, 167, "
                                               "168, 169, 172, 199) order by SPId"),
                                {source.demo().newId});
             d.next();)
            left << QStringLiteral("Left behind (made from a link): %1%2 (%3), %4 line%5")
                        .arg(d.value(0).toString().trimmed())
                        .arg(d.value(1).toLongLong())
                        .arg(kindNames.value(d.value(2).toLongLong()))
                        .arg(d.value(3).toLongLong())
                        .arg(d.value(3).toLongLong() == 1 ? QString() : QStringLiteral("s"));
    }
    QVERIFY(!left.isEmpty());
    QVERIFY(left.first().startsWith(QLatin1String("Left behind (made from a link): N126/")));
    QVERIFY(left.first().contains(QLatin1String(" (GRN - Process Return), ")));
    TestInstallation target;

    auto* f = new frmMergeWIP;
    PointAt(f, source.folder());
    QVERIFY(Choose(f, qint16(source.demo().newId), qint16(source.demo().oldId)));
    for (QCheckBox* b : f->kindBoxes)
        b->setChecked(b->objectName() == QLatin1String("ChGRN"));
    QVERIFY(RunMerge(f).ok);
    const QStringList log = ReadLog();
    const qsizetype at = log.indexOf(QStringLiteral("GRN Left Behind (made from a link) : %1").arg(left.size()));
    QVERIFY2(at > 0 && log.at(at - 1).startsWith(QLatin1String("GRN Merged : ")) && !log.at(at - 1).endsWith(QLatin1String(": 0")),
             qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.mid(at + 1, left.size()), left);
    QVERIFY(boxes.isEmpty());
}

QV_TEST_MAIN(tst_Merge)
#include "tst_Merge.moc"

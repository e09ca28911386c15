// The link definition picker, the pending-lines dialog and the pending
// quantity over two year files.
#include "admin/DemoLinks.h"
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/LibWIPStk.h"
#include "masters/frmPrdOrdSel.h"
#include "masters/frmSearchLink.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Controls.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using admin::LinkDoc;
using admin::LinkLine;
using admin::TakenLine;

// Stands in for a note window: records what ShowGrid finds in ArrSelPrd.
class FakeNote : public QWidget {
    Q_OBJECT
public:
    // Counts the calls, so a test can tell Done with nothing ticked (one call, no rows) from Close
    // (no call at all).
    int calls = 0;
    // True only if, at the moment of the call, the dialog was still current and visible and the
    // progress bar handed over lay in its window.
    bool dialogOpen = false;
    QList<QStringList> rows;
    // The dialog gets this window as a plain QWidget and cannot know the class, so the method has
    // to stay invokable through the meta-object under this name and with this parameter.
    Q_INVOKABLE void ShowGrid(QProgressBar* pg)
    {
        ++calls;
        frmPrdOrdSel* d = frmPrdOrdSel::Current();
        dialogOpen = d && d->isVisible() && pg && pg->window() == d;
        // Row 0 of ArrSelPrd is skipped because it holds no line: with one line recorded the table
        // has 2 rows. Without a current dialog the loop does not run and rows stays empty.
        for (int r = 1; d && r < d->ArrSelPrd->rows(); ++r) {
            // Nine cells, 0 to 8, are copied as text, so the tests can still read them after the
            // dialog has gone.
            QStringList cells;
            for (int c = 0; c < 9; ++c)
                cells << d->ArrSelPrd->textMatrix(r, c);
            rows << cells;
        }
    }
};

// Runs the pending quantity function, the pending-lines dialog and the link picker against one
// installation with two year files. The installation is built once and shared, and G is global, so
// a test that switches the working year or adds rows outside the link tables has to undo that
// itself where later tests depend on it.
class tst_PendingLines : public QObject {
    Q_OBJECT

    static constexpr qint32 kDef = 7;
    // The document kind on the offering side of definition kDef; takings are of kind 126, as set
    // in initTestCase() and takingDoc().
    static constexpr int kBaseKind = 130;
    static constexpr qint64 kParty = 43;

    TestInstallation* inst = nullptr;
    int year1 = 0, year2 = 0;            // the base year and the next one
    db::ConnPtr y1, y2;
    // Raised before each use, so the first document gets 1001. It is not reset between tests,
    // which keeps the TrnId of every document made by baseDoc() distinct.
    qint64 nextTrn = 1000;

    // Each call uses up a new TrnId. A test that needs the same document in both year files must
    // therefore reuse the returned LinkDoc and not call this twice.
    LinkDoc baseDoc(int oldId, const QString& pref, double no, const QDate& d)
    {
        LinkDoc doc;
        doc.newId = G.intNewId;
        doc.oldId = oldId;
        doc.agQDefId = kDef;
        doc.trnId = ++nextTrn;
        doc.docId = kBaseKind;
        doc.docPref = pref;
        doc.docNo = no;
        doc.docDate = d;
        doc.actId = kParty;
        return doc;
    }
    LinkDoc takingDoc(int oldId, const QDate& d)
    {
        // The argument is evaluated before baseDoc() raises the counter, so the document number is
        // one below the TrnId: with nextTrn at 1000 the taking gets number 1000 and TrnId 1001.
        LinkDoc doc = baseDoc(oldId, QStringLiteral("PR"), double(nextTrn), d);
        doc.docId = 126;
        return doc;
    }
    // Link rows are written through the document writer, each in a transaction of its own.
    static qint64 writeOffer(const db::ConnPtr& cn, const LinkDoc& d, const QList<LinkLine>& lines)
    {
        // The id is returned after the commit. Takings need it, because each TakenLine starts with
        // the id of the offer it takes from, as stored in the same year file.
        db::Transaction t(cn);
        const qint64 id = admin::WriteLinkOffer(cn, d, lines);
        t.commit();
        return id;
    }
    static qint64 writeTaking(const db::ConnPtr& cn, const LinkDoc& d, const QList<TakenLine>& lines)
    {
        db::Transaction t(cn);
        const qint64 id = admin::WriteLinkExecution(cn, d, lines);
        t.commit();
        return id;
    }
    // Empties the link rows of both years.
    void clearLinks()
    {
        // Both files are emptied because the pending quantity is added up over the years; a row
        // left in either one would change the next test's figures.
        for (const auto& cn : {y1, y2})
            for (const char* t : {"LnkNew1", "LnkNew2", "LnkTrn1", "LnkTrn2", "LnkTrn3"})
                cn->exec(QStringLiteral("delete from ") + QLatin1String(t));
    }
    // The party is not an argument of PopListView(), so it is put in the tag of lblCustName first.
    // The year comes from G, so a test that works in the later year must switch G.intOldId and
    // G.cnYear before calling this.
    frmPrdOrdSel* fill(const QDate& upTo, QWidget* form)
    {
        frmPrdOrdSel* d = frmPrdOrdSel::Instance();
        ui::setTag(d->lblCustName, QString::number(kParty));
        d->PopListView(kDef, G.intNewId, G.intOldId, upTo, form);
        return d;
    }
    // Returns the cells from top to bottom, so comparing with a list checks the number of rows and
    // their order as well as the text.
    QStringList column(frmPrdOrdSel* d, int col)
    {
        QStringList out;
        for (int r = 0; r < d->LvwLnkNew2->rows(); ++r)
            out << d->LvwLnkNew2->text(r, col);
        return out;
    }

private slots:
    void initTestCase()
    {
        inst = new TestInstallation(0, QDate(2024, 4, 1));
        // TestInstallation has to be constructed first: it supplies the base year's id, and
        // G.cnYear is taken over as y1 further down.
        year1 = inst->demo().oldId;
        year2 = admin::AddYear(inst->folder(), inst->demo().newId, QDate(2025, 4, 1), QDate(2026, 3, 31));
        y1 = G.cnYear;
        y2 = admin::OpenYearDb(inst->folder(), year2);
        // The existing definitions are removed so that kDef is the only one; linkPicker() counts
        // the lines it finds and would otherwise see others.
        G.cnMst->exec(QStringLiteral("delete from AgQDef"));
        admin::AddLinkDef(G.cnMst, G.intNewId, {kDef, QStringLiteral("Process return"), "1", kBaseKind, "1", 126, ""});
    }
    void cleanupTestCase()
    {
        // Both connections are let go before the installation is deleted, so this class no longer
        // holds its year files when it goes.
        y2.reset();
        y1.reset();
        delete inst;
    }
    // Qt Test calls this before every test function and again for each data row. It empties the
    // link tables only; rows added to SP, SPDet, OldMst or AgQDef are not touched.
    void init() { clearLinks(); }

    // Offered 10 in the base year; takings in both years; the later year holds a
    // copy of the offer unless told otherwise.
    void pendingOverTwoYears_data()
    {
        QTest::addColumn<double>("takenY1");
        QTest::addColumn<QDate>("takenY1Date");
        QTest::addColumn<double>("takenY2");
        QTest::addColumn<bool>("copyInY2");
        QTest::addColumn<double>("pending");
        // The offer is 10 throughout, so here 10 - 4 - 6 = 0.
        QTest::newRow("4 and 6: nothing left") << 4.0 << QDate(2024, 6, 1) << 6.0 << true << 0.0;
        QTest::newRow("4 and 5: 1 left") << 4.0 << QDate(2024, 6, 1) << 5.0 << true << 1.0;
        // The base document is dated 10 May 2024. A taking of 9 May does not count, which leaves
        // 10 - 5 = 5; the next row shows that one dated the same day does count, 10 - 4 - 5 = 1.
        QTest::newRow("taking before the base date") << 4.0 << QDate(2024, 5, 9) << 5.0 << true << 5.0;
        QTest::newRow("taking on the base date") << 4.0 << QDate(2024, 5, 10) << 5.0 << true << 1.0;
        // The later year's taking belongs to another document here, so only the base year's 4 is
        // deducted: 10 - 4 = 6.
        QTest::newRow("later year without a copy") << 4.0 << QDate(2024, 6, 1) << 5.0 << false << 6.0;
    }
    void pendingOverTwoYears()
    {
        QFETCH(double, takenY1);
        QFETCH(QDate, takenY1Date);
        QFETCH(double, takenY2);
        QFETCH(bool, copyInY2);
        QFETCH(double, pending);
        const LinkDoc base = baseDoc(year1, QStringLiteral("JW"), 5, QDate(2024, 5, 10));
        // A line is given as SrNo, product, quantity and rate: row 1, product 3, 10 pieces at
        // 12.5.
        const qint64 offer = writeOffer(y1, base, {{1, 3, 10, 12.5}});
        writeTaking(y1, takingDoc(year1, takenY1Date), {{offer, {1, 3, takenY1, 0}}});
        // The later year's copy (or, without one, an offer of another document
        // that the taking names by the same TrnId).
        LinkDoc copy = base;
        // Only the number changes; TrnId, prefix, date and party stay equal to the base. The later
        // year's offer must thus be matched by its document number, since a match on TrnId alone
        // would also deduct takenY2 and give 1 instead of 6.
        if (!copyInY2)
            copy.docNo = 99;
        const qint64 carried = writeOffer(y2, copy, {{1, 3, 10, 12.5}});
        writeTaking(y2, takingDoc(year2, QDate(2025, 4, 20)), {{carried, {1, 3, takenY2, 0}}});

        // The prefix is passed in lower case with blanks around it, while the offer was stored as
        // JW: the lookup has to ignore both differences.
        const double got = GetLnkPendQty(kDef, G.intNewId, qint16(year1), QStringLiteral("1"), kBaseKind,
                                         QStringLiteral(" jw "), 5, QDate(2024, 5, 10), kParty, 3, G.cnSys);
        QCOMPARE(got, pending);
        // A product the offer does not hold has nothing pending.
        QCOMPARE(GetLnkPendQty(kDef, G.intNewId, qint16(year1), QString(), kBaseKind, QStringLiteral("JW"), 5,
                               QDate(2024, 5, 10), kParty, 4, G.cnSys),
                 0.0);
    }

    // The dialog opened in the later year lists the carried offer with the
    // pending quantity over both years, with every decimal a product may
    // keep, and hides a balance that rounds to 0 on them.
    void listedLines_data()
    {
        QTest::addColumn<double>("takenY2");
        QTest::addColumn<QStringList>("balances");
        QTest::newRow("1 left") << 5.0 << QStringList{"1"};
        // An empty list means that the line is missing altogether, not that it is shown with a
        // balance of 0.
        QTest::newRow("none left") << 6.0 << QStringList{};
        QTest::newRow("0.0001 is listed") << 5.9999 << QStringList{"0.0001"};
        // 10 - 4 - 5.99996 is not exactly 0.00004 in binary floating point, so the balance must be
        // rounded before it is shown, and written as a plain decimal without an exponent.
        QTest::newRow("0.00004 is listed") << 5.99996 << QStringList{"0.00004"};
        QTest::newRow("0.0000000001 rounds to 0") << 5.9999999999 << QStringList{};
    }
    void listedLines()
    {
        QFETCH(double, takenY2);
        QFETCH(QStringList, balances);
        // The later year is the working year for this test.
        const qint16 workYear = G.intOldId;
        // The working year's id and connection are saved together and put back at the end, because
        // the tests that follow expect the base year in G.
        const db::ConnPtr workConn = G.cnYear;
        G.intOldId = qint16(year2);
        G.cnYear = y2;
        const LinkDoc base = baseDoc(year1, QStringLiteral("JW"), 5, QDate(2024, 5, 10));
        const qint64 offer = writeOffer(y1, base, {{1, 3, 10, 12.5}});
        writeTaking(y1, takingDoc(year1, QDate(2024, 6, 1)), {{offer, {1, 3, 4, 0}}});
        // The same LinkDoc is written to the later file, so the carried offer still names year1 as
        // its own year. That is how the two copies are recognised as one document and the 10 is
        // not counted twice.
        const qint64 carried = writeOffer(y2, base, {{1, 3, 10, 12.5}});
        writeTaking(y2, takingDoc(year2, QDate(2025, 4, 20)), {{carried, {1, 3, takenY2, 0}}});

        MsgRecorder rec;
        FakeNote note;
        frmPrdOrdSel* d = fill(QDate(2025, 5, 1), &note);
        QCOMPARE(column(d, frmPrdOrdSel::cBalQty), balances);
        if (!balances.isEmpty()) {
            // The formats are fixed as well: the rate with two decimals, the date with the day
            // first (10 May 2024) and the number joined to its prefix without a space.
            QCOMPARE(d->LvwLnkNew2->text(0, frmPrdOrdSel::cRate), QStringLiteral("12.50"));
            QCOMPARE(d->LvwLnkNew2->text(0, frmPrdOrdSel::cDocDate), QStringLiteral("10/05/2024"));
            QCOMPARE(d->LvwLnkNew2->text(0, frmPrdOrdSel::cDocNo), QStringLiteral("JW5"));
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        d->CmdClose->click();
        G.intOldId = workYear;
        G.cnYear = workConn;
    }

    // A carried offer's base document line is read in the base year's file,
    // whose SPIds are not the working year's.
    void carriedOfferNamesItsOwnYearsLine()
    {
        const qint16 workYear = G.intOldId;
        const db::ConnPtr workConn = G.cnYear;
        G.intOldId = qint16(year2);
        G.cnYear = y2;
        // One LinkDoc serves both files, so the offer and its copy share the TrnId, which is also
        // used as SPId in both SP tables below.
        const LinkDoc base = baseDoc(year1, QStringLiteral("JW"), 8, QDate(2024, 9, 1));
        writeOffer(y1, base, {{1, 3, 10, 0}});
        writeOffer(y2, base, {{1, 3, 10, 0}});
        y1->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                "values (?,?,?,130,'JW',8,'2024-09-01',?)"),
                 {base.trnId, G.intNewId, year1, kParty});
        y1->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty) values (501, ?, 1, 3, 10)"), {base.trnId});
        // The later file uses the same SPId for a different document, GR 1 of kind 125. Its line
        // has the same SrNo and product as the right one, so only the choice of file decides
        // between 501 and 902.
        y2->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                "values (?,?,?,125,'GR',1,'2025-05-01',?)"),
                 {base.trnId, G.intNewId, year2, kParty});
        y2->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty) values (902, ?, 1, 3, 4)"), {base.trnId});
        MsgRecorder rec;
        FakeNote note;
        frmPrdOrdSel* d = fill(QDate(2025, 6, 1), &note);
        QCOMPARE(column(d, frmPrdOrdSel::cSpDetId), QStringList{"501"});
        d->CmdClose->click();
        // init() does not clear SP, so the documents are taken out here.
        for (const auto& cn : {y1, y2})
            cn->exec(QStringLiteral("delete from SP where SPId = ?"), {base.trnId});
        G.intOldId = workYear;
        G.cnYear = workConn;
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // A year file that cannot be read is reported once; the other years still count.
    void unreadableYearFile()
    {
        const LinkDoc base = baseDoc(year1, QStringLiteral("JW"), 9, QDate(2024, 9, 1));
        const qint64 o = writeOffer(y1, base, {{1, 3, 10, 0}});
        writeTaking(y1, takingDoc(year1, QDate(2024, 9, 5)), {{o, {1, 3, 4, 0}}});
        // Two more years of the same company: Y98.sdb is not created by this test, and ../Y1.sdb
        // points out of the folder. Neither may stop the count, which still has to reach 10 - 4 =
        // 6.
        G.cnSys->exec(QStringLiteral("insert into OldMst (OldId, NewId, OldFrDt, OldToDt, DbName) values "
                                     "(98, ?, '2030-04-01', '2031-03-31', 'Y98.sdb'), (99, ?, '2031-04-01', '2032-03-31', '../Y1.sdb')"),
                      {G.intNewId, G.intNewId});
        MsgRecorder rec;
        const double got = GetLnkPendQty(kDef, G.intNewId, qint16(year1), QStringLiteral("1"), kBaseKind, QStringLiteral("JW"),
                                         9, QDate(2024, 9, 1), kParty, 3, G.cnSys);
        // Removed before the checks, because a failing QCOMPARE leaves the function at once and
        // the two years would then stay in OldMst for the following tests.
        G.cnSys->exec(QStringLiteral("delete from OldMst where OldId in (98, 99)"));
        QCOMPARE(got, 6.0);
        // One message covers both files, so it has to contain both names.
        QCOMPARE(rec.count(), 1);
        QVERIFY(rec.last().text.contains(QLatin1String("Y98.sdb")));
        QVERIFY(rec.last().text.contains(QLatin1String("../Y1.sdb")));
    }

    void linesByDateAndDocument()
    {
        // Two rows of one product in one document give one line from the lower
        // SrNo; a second document gives its own line; one dated after the
        // document date is left out, one dated on it is listed.
        const qint64 a = writeOffer(y1, baseDoc(year1, "JW", 1, QDate(2024, 6, 2)),
                                               {{2, 3, 4, 20}, {1, 3, 6, 10}, {3, 5, 2, 7}});
        writeOffer(y1, baseDoc(year1, "JW", 2, QDate(2024, 6, 1)), {{1, 3, 1, 30}});
        writeOffer(y1, baseDoc(year1, "JW", 3, QDate(2024, 6, 3)), {{1, 3, 1, 30}});
        // The taking names row 1 only, but the balance is formed per product and document: 4 + 6 -
        // 2.5 = 7.5.
        writeTaking(y1, takingDoc(year1, QDate(2024, 6, 2)), {{a, {1, 3, 2.5, 0}}});
        MsgRecorder rec;
        FakeNote note;
        frmPrdOrdSel* d = fill(QDate(2024, 6, 2), &note);
        // The lines come in order of document date, not of number or of writing: JW2 is dated 1
        // June and JW1 2 June. JW3 of 3 June lies after the date asked for.
        QCOMPARE(column(d, frmPrdOrdSel::cDocNo), (QStringList{"JW2", "JW1", "JW1"}));
        // cSrNo is a running number within the list; the offer's own row number is in cPOSrNo,
        // where the merged line keeps 1.
        QCOMPARE(column(d, frmPrdOrdSel::cSrNo), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(d, frmPrdOrdSel::cPrdId), (QStringList{"3", "3", "5"}));
        QCOMPARE(column(d, frmPrdOrdSel::cBalQty), (QStringList{"1", "7.5", "2"}));
        QCOMPARE(column(d, frmPrdOrdSel::cRate), (QStringList{"30.00", "10.00", "7.00"}));
        QCOMPARE(column(d, frmPrdOrdSel::cPOSrNo), (QStringList{"1", "1", "3"}));
        // The quantity, like the rate, is that of the row with the lower SrNo: 6 and not the sum
        // of 10, although row 2 was written first.
        QCOMPARE(column(d, frmPrdOrdSel::cDocQty), (QStringList{"1", "6", "2"}));
        // Product codes and names come from the masters.
        QCOMPARE(d->LvwLnkNew2->text(0, frmPrdOrdSel::cPrdName),
                 Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = 3"))));
        d->CmdClose->click();
    }

    void tickedLinesReachTheWindow()
    {
        // Document JWn is dated n June and offers n pieces of product n + 2, so the list shows
        // products 3, 4 and 5 in that order and each row can be told apart by its values.
        for (int n = 1; n <= 3; ++n)
            writeOffer(y1, baseDoc(year1, "JW", n, QDate(2024, 6, n)), {{1, qint64(n + 2), double(n), 5}});
        // The base document of JW2 has its product line in SPDet.
        y1->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) "
                                "values (?,?,?,130,'JW',2,'2024-06-02',?)"),
                 {nextTrn - 1, G.intNewId, year1, kParty});
        // After the loop nextTrn is the TrnId of JW3, so one less is that of JW2. No other
        // document may be made by baseDoc() in between.
        y1->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty) values (77, ?, 1, 4, 2)"), {nextTrn - 1});
        MsgRecorder rec;
        {
            // One line ticked: one row, flag 1, in the column order of the selection table.
            FakeNote note;
            frmPrdOrdSel* d = fill(QDate(2024, 7, 1), &note);
            // The dialog must really be on screen, since FakeNote tests isVisible() while it is
            // being called.
            d->show();
            // List rows count from 0, so row 1 is JW2: product 4, quantity 2.
            d->LvwLnkNew2->setChecked(1, true);
            d->CmdDone->click();
            QCOMPARE(note.calls, 1);
            QVERIFY(note.dialogOpen);
            QCOMPARE(note.rows.size(), 1);
            const QStringList& r = note.rows.first();
            QCOMPARE(r.at(0), QStringLiteral("4"));      // product
            QCOMPARE(r.at(1), QStringLiteral("2"));      // pending
            QCOMPARE(r.at(2), QStringLiteral("5.00"));   // rate
            QCOMPARE(r.at(5), QStringLiteral("1"));      // ticked
            QCOMPARE(r.at(6), QStringLiteral("1"));      // POSrNo
            QCOMPARE(r.at(7), QStringLiteral("2"));      // DocQty
            QCOMPARE(r.at(8), QStringLiteral("77"));     // SpDetId
            QVERIFY(!r.at(3).isEmpty() && !r.at(4).isEmpty());
            // Done also ends the dialog. The wait lets events run until Current() is null, so the
            // next block does not start with this one's ticks.
            QTRY_VERIFY_WITH_TIMEOUT(frmPrdOrdSel::Current() == nullptr, kEventWaitMs);
        }
        {
            // Select All, then one line unticked: every line has its row, the unticked one flag 0.
            FakeNote note;
            frmPrdOrdSel* d = fill(QDate(2024, 7, 1), &note);
            d->ChSelAll->click();
            // Select All has already recorded the line, so unticking it changes its flag to 0 but
            // does not take the row out. A line that was never ticked, as in the block before,
            // gets no row.
            d->LvwLnkNew2->setChecked(2, false);
            d->CmdDone->click();
            QCOMPARE(note.rows.size(), 3);
            QStringList flags;
            for (const auto& r : note.rows) {
                flags << r.at(5);
                // Column 8, the SpDetId, is left out because only JW2 was given a base document
                // line in this test.
                for (int c = 0; c < 8; ++c)
                    QVERIFY2(!r.at(c).isEmpty(), qPrintable(QString::number(c)));
            }
            QCOMPARE(flags, (QStringList{"1", "1", "0"}));
        }
        {
            // Reset after ticking: nothing is handed over.
            FakeNote note;
            frmPrdOrdSel* d = fill(QDate(2024, 7, 1), &note);
            d->ChSelAll->click();
            d->ChSelAll->setChecked(false);
            d->CmdReset->click();
            QVERIFY(d->LvwLnkNew2->checkedRows().isEmpty());
            // Done still calls the window after a reset; it simply finds no lines in ArrSelPrd.
            d->CmdDone->click();
            QCOMPARE(note.calls, 1);
            QVERIFY(note.rows.isEmpty());
        }
        {
            // Close leaves the window alone.
            FakeNote note;
            frmPrdOrdSel* d = fill(QDate(2024, 7, 1), &note);
            d->ChSelAll->click();
            d->CmdClose->click();
            QCOMPARE(note.calls, 0);
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Ticks are recorded when the focus leaves the list: ticked, recorded,
    // then unticked before Done leaves the row with flag 0.
    void tickRecordedOnLeavingTheList()
    {
        for (int n = 1; n <= 2; ++n)
            writeOffer(y1, baseDoc(year1, "JW", n, QDate(2024, 6, n)), {{1, qint64(n + 2), double(n), 5}});
        MsgRecorder rec;
        FakeNote note;
        frmPrdOrdSel* d = fill(QDate(2024, 7, 1), &note);
        d->show();
        QApplication::setActiveWindow(d);
        // Keyboard focus exists only in the active window, so without this wait the hasFocus()
        // checks below could not succeed.
        QVERIFY(QTest::qWaitForWindowActive(d, kEventWaitMs));
        d->LvwLnkNew2->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(d->LvwLnkNew2->hasFocus(), kEventWaitMs);
        d->LvwLnkNew2->setSelectedRow(0);
        d->LvwLnkNew2->setChecked(0, true);
        d->CmdReset->setFocus();   // leaving the list records the tick...
        QTRY_VERIFY_WITH_TIMEOUT(d->CmdReset->hasFocus(), kEventWaitMs);
        // One row that holds no line plus the one line recorded so far; the second offer was not
        // ticked and has no row.
        QCOMPARE(d->ArrSelPrd->rows(), 2);
        QCOMPARE(d->ArrSelPrd->textMatrix(1, 5), QStringLiteral("1"));
        d->LvwLnkNew2->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(d->LvwLnkNew2->hasFocus(), kEventWaitMs);
        d->LvwLnkNew2->setChecked(0, false);
        d->CmdClose->setFocus();   // ...Close checks nothing
        QTRY_VERIFY_WITH_TIMEOUT(d->CmdClose->hasFocus(), kEventWaitMs);
        QCOMPARE(d->ArrSelPrd->textMatrix(1, 5), QStringLiteral("1"));
        // click() does not move the focus, and the list had already lost it to Close, so the
        // change of the flag from 1 to 0 is made by Done itself.
        d->CmdDone->click();
        QCOMPARE(note.rows.size(), 1);
        QCOMPARE(note.rows.first().at(5), QStringLiteral("0"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void noOffers()
    {
        MsgRecorder rec;
        FakeNote note;
        // init() has emptied the link tables, so filling the list reports the lack of lines by
        // itself. The dialog still exists afterwards, with only Close left to use.
        frmPrdOrdSel* d = fill(QDate(2024, 7, 1), &note);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("No record found."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        QVERIFY(!d->CmdDone->isEnabled());
        QVERIFY(d->CmdClose->isEnabled());
        d->CmdClose->click();
        QCOMPARE(note.calls, 0);
    }

    void linkPicker()
    {
        admin::AddLinkDef(G.cnMst, G.intNewId, {20, "b link", "1", 155, "1", 168, ""});
        // Kind 999 has no name, so its cell must stay empty without the line being dropped. The id
        // is higher than that of "b link" although the line comes first, which shows that the list
        // is not ordered by id.
        admin::AddLinkDef(G.cnMst, G.intNewId, {21, "A link", "1", 999, "1", 168, ""});
        admin::AddLinkDef(G.cnMst, G.intNewId, {22, "C link", "1", 128, "2", 168, ""});   // another table
        MsgRecorder rec;
        {
            auto* d = new frmSearchLink;
            d->PopLinks(1, 168);
            QCOMPARE(d->lvwDoc->rows(), 2);
            QCOMPARE(d->lvwDoc->text(0, 0), QStringLiteral("A link"));
            QCOMPARE(d->lvwDoc->text(0, 1), QString());       // a base kind the names do not hold
            QCOMPARE(d->lvwDoc->text(1, 1), QStringLiteral("GRN"));
            // A sort does not change the choice: Ok still hands the first line's id.
            d->lvwDoc->sortByColumn(1);
            // A value no definition has, so the check below proves that Ok stored the id.
            G.lngSrchId = -5;
            d->cmdDoc0->click();
            QCOMPARE(G.lngSrchId, 21);
        }
        {
            auto* d = new frmSearchLink;
            d->PopLinks(1, 125);
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, QStringLiteral("There is no Link defined for this document."));
            QCOMPARE(rec.last().title, QStringLiteral("Search for Document"));
            QVERIFY(!d->cmdDoc0->isEnabled());
            QVERIFY(!d->lvwDoc->isEnabled());
            d->cmdDoc1->click();
            // The first dialog left 21 here, so 0 shows that leaving without a choice also clears
            // an earlier one.
            QCOMPARE(G.lngSrchId, 0);
        }
        // Takes out the three definitions added above and keeps kDef, which the other tests need.
        G.cnMst->exec(QStringLiteral("delete from AgQDef where AgQDefId >= 20"));
    }
};

QV_TEST_MAIN(tst_PendingLines)
#include "tst_PendingLines.moc"

// The default customisation of a company and a company's customisation
// applied to an open window.
#include "core/Customisation.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace ui;

namespace {

// Runs SetDefaultCustomisation and ApplyFormDef on a demo installation and reads the outcome back
// with SQL, from G.cnSet for the form and print tables and from G.cnSys for the company's
// preference string. The tests share one installation, so rows written by one are there for the
// next, and a test that renames a table or adds a print format has to undo it. MsgRecorder
// collects the message boxes, which lets a test check both what the user is told and that nothing
// was said.
int count(const db::ConnPtr& cn, const QString& sql, const QVariantList& p = {})
{
    return int(Val(GetFldVal(cn, sql, p)));
}

}  // namespace

// The installation is held by pointer so that it lives from initTestCase to cleanupTestCase. The
// first test reads the tables as the company's creation left them and so relies on running before
// those that change the preference string.
class TestCustomisation : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

    // The table name is put into the SQL text because a placeholder can stand only for a value.
    // The count covers the company's rows of every year, as OldId is not asked for.
    int rowsOf(const char* table)
    {
        return count(G.cnSet, QStringLiteral("select count(*) from %1 where NewId = ?").arg(QLatin1String(table)), {G.intNewId});
    }

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }

    void demoCompanyHasItsDefaults()
    {
        MsgRecorder boxes;
        // The company's own rows (made with the company) and those of the demo year.
        QCOMPARE(count(G.cnSet, QStringLiteral("select count(*) from FormDef where NewId = ? and OldId = ?"),
                       {G.intNewId, G.intOldId}),
                 3);
        QCOMPARE(rowsOf("EntFrmDef"), 3);
        // The suite's 14 window formats and one for each printable kind of this module.
        QCOMPARE(rowsOf("PrnFrmt"), 14 + 23);
        QCOMPARE(Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId})),
                 QLatin1String(kDefaultNewRes1));
        // Run on the default rows, this must not bring up a message box.
        MDIInv::ShowForms(G.cnSet, {}, QStringLiteral("mnuDC1"));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QCOMPARE(Str(GetFldVal(G.cnSet, QStringLiteral("select FrmtName from PrnFrmt where NewId = ? and DocId = 5"), {G.intNewId})),
                 QStringLiteral("RptSLStdVatPrd8X6.rpt"));
        // The weights 1, 2 and 4 pack three flags into one number. With flags of 0 or 1, a sum of
        // 4 can only mean TermsDelevary 0, VehNo 0 and DCNo 1.
        QCOMPARE(count(G.cnSet, QStringLiteral("select TermsDelevary + 2 * VehNo + 4 * DCNo from EntFrmDef where NewId = ? and DocId = 7"),
                       {G.intNewId}),
                 4);
    }

    void secondRunAddsNoRows()
    {
        MsgRecorder boxes;
        // Changes of the company: a changed FormDef row, a text print format, a preference.
        const qint64 formDefId = count(G.cnSet, QStringLiteral("select FormDefId from FormDef where NewId = ? and OldId = ? "
                                                               "and MenuName = 'mnuPurch1'"),
                                       {G.intNewId, G.intOldId});
        G.cnSet->exec(QStringLiteral("update FormDef set Ext1 = 'changed', CapQty1 = 'Boxes' where FormDefId = ?"), {formDefId});
        G.cnSet->exec(QStringLiteral("insert into PrnFrmt (PrnFrmtId, NewID, OldId, DocId, FrmtName) values (900, ?, 2, 7, 'Text.txt')"),
                      {G.intNewId});
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '1111' where NewId = ?"), {G.intNewId});
        // The counts are taken after the changes above, so the extra print format is included.
        // Equal counts after the run mean that no row was added and none removed.
        const int formDefs = count(G.cnSet, QStringLiteral("select count(*) from FormDef"));
        const int entFrm = count(G.cnSet, QStringLiteral("select count(*) from EntFrmDef"));
        const int prnFrmt = count(G.cnSet, QStringLiteral("select count(*) from PrnFrmt"));

        QVERIFY(SetDefaultCustomisation(G.intNewId, G.intOldId, G.cnSys, G.cnSet));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("Default setting has been performed."));
        QCOMPARE(boxes.last().title, QStringLiteral("Informtive message"));
        QCOMPARE(boxes.last().icon(), int(vbInformation));
        QCOMPARE(count(G.cnSet, QStringLiteral("select count(*) from FormDef")), formDefs);
        QCOMPARE(count(G.cnSet, QStringLiteral("select count(*) from EntFrmDef")), entFrm);
        QCOMPARE(count(G.cnSet, QStringLiteral("select count(*) from PrnFrmt")), prnFrmt);
        // Reading by the remembered key shows that the row was reset in place, not deleted and
        // inserted anew under another key.
        auto rs = G.cnSet->query(QStringLiteral("select * from FormDef where FormDefId = ?"), {formDefId});
        QVERIFY(rs.next());
        QCOMPARE(rs.lng(QStringLiteral("OldId")), qint64(G.intOldId));   // same key and year, columns reset
        QCOMPARE(rs.str(QStringLiteral("Ext1")), QStringLiteral("112221222221000020020"));
        QCOMPARE(rs.str(QStringLiteral("CapQty1")), QString());
        // This default is a single blank, unlike CapQty1 above, which goes back to empty text.
        QCOMPARE(rs.str(QStringLiteral("CapRmk1")), QStringLiteral(" "));
        // The query still stands on its row after one next(). Replacing the recordset ends it
        // before the connection is used for the statements below.
        rs = db::Recordset();
        QCOMPARE(Str(GetFldVal(G.cnSet, QStringLiteral("select FrmtName from PrnFrmt where PrnFrmtId = 900"))), QStringLiteral("Text.txt"));
        QCOMPARE(Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId})),
                 QLatin1String(kDefaultNewRes1));
        // Takes the extra print format out again, as the installation is shared with the tests
        // that follow.
        G.cnSet->exec(QStringLiteral("delete from PrnFrmt where PrnFrmtId = 900"));
    }

    void aFailureWritesNothingAndSaysSo()
    {
        MsgRecorder boxes;
        // A value other than the default, so that an untouched preference string can be told from
        // a rewritten one.
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '1111' where NewId = ?"), {G.intNewId});
        const int formDefs = count(G.cnSet, QStringLiteral("select count(*) from FormDef"));
        // With the table renamed, the run fails when it comes to the print formats.
        G.cnSet->execScript(QStringLiteral("ALTER TABLE PrnFrmt RENAME TO PrnFrmtAway"));
        // For a year without rows the run has FormDef rows to insert. Had they been kept after the
        // failure, the count below would be higher than before.
        const bool ok = SetDefaultCustomisation(G.intNewId, G.intOldId + 1, G.cnSys, G.cnSet);   // a year without rows
        // The name is put back before the first check, because a failed check returns from the
        // test at once and would leave later tests without the table.
        G.cnSet->execScript(QStringLiteral("ALTER TABLE PrnFrmtAway RENAME TO PrnFrmt"));
        QVERIFY(!ok);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
        QCOMPARE(boxes.last().icon(), int(vbExclamation));
        QVERIFY(boxes.last().text.contains(QStringLiteral("PrnFrmt")));
        QCOMPARE(count(G.cnSet, QStringLiteral("select count(*) from FormDef")), formDefs);
        // The preference string is reached through another connection than the form tables, so it
        // is checked separately.
        QCOMPARE(Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId})),
                 QStringLiteral("1111"));
    }

    // The preference string holds the stock control that the note saves
    // read once they hold their year's write lock: the writer takes the lock
    // of every year file of the company first, so while a save is in
    // progress (here another connection holding the year's lock) it changes
    // nothing, and once the save is done it writes.
    void waitsForASaveInProgress()
    {
        MsgRecorder boxes;
        // The refusal is shown while the transaction opened below is still running, so the
        // recorder has to be told to accept that.
        boxes.allowBoxesWhileOtherTransactionOpen();
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = '1111' where NewId = ?"), {G.intNewId});
        auto other = db::Connection::open(G.strYearDb);
        // Held by pointer so that the save can be ended in the middle of the test. It is declared
        // after its connection and so is destroyed before it if a check fails.
        auto save = std::make_unique<db::Transaction>(other);
        const int busy = G.cnYear->busyTimeout();
        // A short wait for the lock keeps the test quick. The connection is shared, so its own
        // timeout is set again right after the call, ahead of any check that could leave the test.
        G.cnYear->setBusyTimeout(200);
        const bool written = SetDefaultCustomisation(G.intNewId, G.intOldId, G.cnSys, G.cnSet);
        G.cnYear->setBusyTimeout(busy);
        QVERIFY(!written);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("A document of this company is being saved on another computer, so the "
                                                   "settings were not changed. Please try again in a moment."));
        QCOMPARE(Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId})),
                 QStringLiteral("1111"));
        // Ending the transaction releases the year's lock, and the same call as before now
        // succeeds.
        save.reset();
        boxes.clear();
        QVERIFY(SetDefaultCustomisation(G.intNewId, G.intOldId, G.cnSys, G.cnSet));
        QCOMPARE(boxes.last().text, QStringLiteral("Default setting has been performed."));
        QCOMPARE(Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId})),
                 QLatin1String(kDefaultNewRes1));
    }

    void applyFormDef()
    {
        QWidget w;
        auto* fg = new FlexGrid(&w);
        fg->setObjectName(QStringLiteral("Fg"));
        fg->setCols(5);
        // Every column gets a width first, so a width of 0 later on can only come from the
        // customisation.
        for (int c = 0; c < 5; ++c)
            fg->setColWidth(c, 1500);
        auto* txt = new QLineEdit(&w);
        txt->setObjectName(QStringLiteral("TxtVehNo"));
        auto* lbl = new QLabel(&w);
        lbl->setObjectName(QStringLiteral("lblVehNo"));
        auto* kept = new QLineEdit(&w);
        kept->setObjectName(QStringLiteral("txtRmk"));
        // A child of a window that was never shown counts as not visible, so without this the
        // visibility checks would say nothing about ApplyFormDef.
        w.show();
        MsgRecorder boxes;
        ApplyFormDef(&w, 128);   // no customisation for the kind
        QVERIFY(txt->isVisible() && lbl->isVisible());

        // Customisation 1 belongs to kind 128 and customisation 2 to kind 125; the lines inserted
        // next refer to them by these ids.
        G.cnSet->exec(QStringLiteral("insert into FormDef1 (FormDef1Id, NewId, DocId) values (1, ?, 128), (2, ?, 125)"),
                      {G.intNewId, G.intNewId});
        // Required 0 hides and 1 leaves alone: grid column 2 goes to width 0 while column 3 keeps
        // its own. TXTVEHNO and LblVehNo differ in case from the object names TxtVehNo and
        // lblVehNo, so the controls have to be found regardless of case.
        G.cnSet->exec(QStringLiteral("insert into FormDef2 (FormDef1Id, CtrlType, Required, CtrlName, CtrlLblName, Ctrlname2) values "
                                     "(1, 'FG', 0, '', '', '2'), (1, 'FG', 1, '', '', '3'), "
                                     "(1, 'TXT', 0, 'TXTVEHNO', 'LblVehNo', ''), (2, 'TXT', 0, 'txtRmk', '', '')"));
        const int widthBefore = fg->columnWidth(3);
        ApplyFormDef(&w, 128);
        QCOMPARE(fg->columnWidth(2), 0);
        QCOMPARE(fg->columnWidth(3), widthBefore);
        QVERIFY(!txt->isVisible());
        QVERIFY(!lbl->isVisible());
        QVERIFY(kept->isVisible());   // another kind's line
        QVERIFY(boxes.isEmpty());

        G.cnSet->execScript(QStringLiteral("ALTER TABLE FormDef2 RENAME TO FormDef2Away"));
        // When the lines cannot be read, ApplyFormDef tells the user in one box and throws nothing
        // to its caller.
        ApplyFormDef(&w, 128);
        G.cnSet->execScript(QStringLiteral("ALTER TABLE FormDef2Away RENAME TO FormDef2"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("This is new release of 'Orbanite'. Please make X1, X2 files for this company. "
                                                   "For assistance please contact\r\rQuorvel"));
        QCOMPARE(boxes.last().title, QStringLiteral("Important message"));
    }
};

QV_TEST_MAIN(TestCustomisation)
#include "tst_Customisation.moc"

// The master lists: the product and account lists of RptPrdMst, the unit list
// and the user list, run from their windows against a demo installation.
#include "core/MDIInv.h"
#include "core/Password.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "platform/report/OutputFile.h"
#include "reports/ReportWindows.h"
#include "reports/RptPrdMst.h"
#include "reports/RptTermMst.h"
#include "reports/RptUnitMst.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/ReportCapture.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

using ScreenCapture = Captured;

// The file's bytes as a digest, or "absent". Read by another process: an
// open and close of a database file in this one would drop SQLite's locks.
QString fingerprint(const QString& path)
{
    // A path with nothing behind it gets a value of its own, so a target that was missing before a
    // refused run must still be missing afterwards: "absent" on both sides.
    if (!QFileInfo::exists(path))
        return QStringLiteral("absent");
    ChildProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    // Two runs that did not end would compare equal: the test fails here.
    if (const QString late = WaitForEnd(p, kProgramWaitMs); !late.isEmpty()) {
        // qFail only records the failure and comes back, so the function still has to return
        // something to its caller.
        QTest::qFail(qPrintable(late), __FILE__, __LINE__);
        return late;
    }
    // sha256sum prints the digest, blanks and then the path; the part before the first blank is
    // the digest alone, so equal contents compare equal whatever the path.
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

// Gives the first column of each row as text, in the order the query delivers them. The tests take
// the names they expect from the database this way instead of fixing the demo data in the code.
QStringList column(const db::ConnPtr& cn, const QString& sql, const QVariantList& params)
{
    QStringList out;
    auto rs = cn->query(sql, params);
    while (rs.next())
        out.append(rs.value(0).toString());
    return out;
}

}  // namespace

// Qt Test runs the slots in the order they stand here. They share one installation and the global
// G, so a test that changes a setting, a row or a template affects the later ones unless it is put
// back.
class TestRptMstLists : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // Values of G that headerFormulasAsTyped overwrites; init() puts them back.
    QString savedName, savedAdd2, savedPin;

private slots:
    void initTestCase()
    {
        // The installation comes first: the steps below copy into G.strAppPath and write through
        // G.cnMst.
        inst = std::make_unique<TestInstallation>();
        // QFile::copy does not overwrite and returns false when the target exists, so this also
        // requires that the folder holds no template of the same name yet. Working on copies lets
        // a test rename a template without touching the source folder.
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        // Another company's masters in the same file must stay out of the lists.
        G.cnMst->execScript(QStringLiteral(
            "insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (9001, 99, 'Other Main Group');"
            "insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName) values (9001, 99, 9001, 'Other Group');"
            "insert into PrdMst (PrdId, NewId, PrdName, PrdGrpId) values (9001, 99, 'Other Company Product', 9001);"
            "insert into ActGrpMst (ActGrpId, NewId, ActGrpName, ActGrpType) values (9001, 99, 'Other Groups', 'PRTY');"
            "insert into ActMst (ActId, NewId, ActGrpId, ActName) values (9001, 99, 9001, 'Other Company Party');"));
        savedName = G.strCompName;
        savedAdd2 = G.strCompAdd2;
        savedPin = G.strCompPin;
    }
    // Takes the installation down after the last test, not only when the test object itself is
    // destroyed.
    void cleanupTestCase() { inst.reset(); }
    // Runs before each test. Restoring here instead of at the end of a test also covers one that
    // stopped early, because a failed QVERIFY or QCOMPARE returns from its function at once.
    void init()
    {
        G.strCompName = savedName;
        G.strCompAdd2 = savedAdd2;
        G.strCompPin = savedPin;
    }

    // Runs one dialog three times: to the screen, to a PDF and to a text file. The text captured
    // from the first run is the reference for the third.
    void productListToScreenPdfAndText()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        // Chosen before the dialog is built. In these tests 2 with RptPrdMst gives the product
        // list and 1 gives the account list.
        G.intRptDocId = 2;
        RptPrdMst dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Product Master Report"));
        QVERIFY(dlg.optScreen->isChecked());
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.runs, 1);
        const QString n = QString::number(G.intNewId);
        // arg() replaces each %1 with the same number, so a single argument fills all three
        // conditions; for company 1 each reads "= 1". The company is tested on the main group, the
        // group and the product alike.
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{PrdGrpMn.NewId} = %1 And {PrdGrpMst.NewId} = %1 And {PrdMst.NewId} = %1").arg(n));
        QCOMPARE(screen.job.windowState, 2);
        // value() gives an empty string for an index that was never set, so a missing data file
        // fails here just as a wrong one does.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(screen.job.main.dataFiles.value(i), G.strMstDb);
        const QString job = dlg.Cr.LastJob().toText();
        QVERIFY(job.contains(QStringLiteral("DataFiles(2): ") + G.strMstDb));
        QVERIFY(job.contains(QStringLiteral("RptPrdMst.rpt")));

        // Every main group, group and product of the company, and nothing of another company.
        const QVariantList id{G.intNewId};
        const QStringList mains = column(G.cnMst, QStringLiteral("select PrdGrpMnName from PrdGrpMn where NewId = ?"), id);
        const QStringList products = column(G.cnMst,
            QStringLiteral("select PrdName from PrdMst, PrdGrpMst where PrdMst.PrdGrpId = PrdGrpMst.PrdGrpId and PrdMst.NewId = ?"), id);
        // With an empty list the loops below would pass without having checked anything.
        QVERIFY(!mains.isEmpty() && !products.isEmpty());
        for (const QString& m : mains)
            QVERIFY2(screen.text.contains(QStringLiteral("Main group: ") + m), qPrintable(m));
        // Names are looked for by their first 44 characters: a name of 50 characters passes when
        // its first 44 are in the text, a shorter one must appear whole.
        for (const QString& p : products)
            QVERIFY2(screen.text.contains(p.left(44)), qPrintable(p));
        // This and the next check rest on the rows with NewId 99 that initTestCase adds; without
        // them they could not fail.
        QVERIFY(!screen.text.contains(QStringLiteral("Other Company Product")));
        QVERIFY(!screen.text.contains(QStringLiteral("Other Main Group")));
        QVERIFY(screen.text.contains(G.strCompName));

        // The same list to a PDF and to a text file.
        dlg.optFile->setChecked(true);
        QTemporaryDir out;
        // The two file runs differ only in the name typed, so its ending decides the format: .pdf
        // must give a file that starts with the PDF signature, .txt the plain text.
        const QString pdf = out.filePath(QStringLiteral("products.pdf"));
        dlg.txtFileName->setText(pdf);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(readFile(pdf).startsWith(QStringLiteral("%PDF")));
        const QString txt = out.filePath(QStringLiteral("products.txt"));
        dlg.txtFileName->setText(txt);
        dlg.cmdOk->click();
        const QString text = readFile(txt);
        QCOMPARE(text, screen.text);   // the screen shows what the file holds
        QVERIFY(text.contains(QStringLiteral("Main group: ") + mains.first()));
        QVERIFY(text.contains(QStringLiteral("Page 1 of ")));
    }

    // The same window as the product list, switched by the document number to another template,
    // another formula and fewer data files.
    void accountListOfTheCompany()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        G.intRptDocId = 1;
        RptPrdMst dlg;
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QString n = QString::number(G.intNewId);
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{ActGrpMst.NewId} = %1 And {ActMst.NewId} = %1").arg(n));
        // The account list reads two tables, so no third data file may be named; value() gives the
        // empty string when index 2 is not set.
        QCOMPARE(screen.job.main.dataFiles.value(2), QString());
        QVERIFY(screen.job.reportFileName.endsWith(QStringLiteral("RptActMst.rpt")));
        const QStringList parties = column(G.cnMst, QStringLiteral("select ActName from ActMst where NewId = ?"), {G.intNewId});
        QVERIFY(!parties.isEmpty());
        // Here the first 40 characters count, against 44 in the product list.
        for (const QString& p : parties)
            QVERIFY2(screen.text.contains(p.left(40)), qPrintable(p));
        QVERIFY(!screen.text.contains(QStringLiteral("Other Company Party")));
    }

    void emptyFileNameRunsNothing()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        G.intRptDocId = 2;
        RptPrdMst dlg;
        // The focus check below needs a shown and active window: QApplication::focusWidget() is
        // null while no window of the program has the focus.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg, kEventWaitMs));
        dlg.optFile->setChecked(true);
        dlg.cmdOk->click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        QCOMPARE(QApplication::focusWidget(), dlg.txtFileName);
        // The message alone is not enough: no report may have run, and the job must not even have
        // been given a template.
        QCOMPARE(screen.runs, 0);
        QVERIFY(dlg.Cr.LastJob().reportFileName.isEmpty());
    }

    // A File output never goes into the installation: a database, the
    // settings or any path inside the folder (also through a link or "..")
    // and a database open elsewhere are refused, naming the file, and stay
    // as they were; a bare name goes to the output folder, shown in the box;
    // an existing file elsewhere is replaced only after a Yes.
    void fileOutputNeverReplacesTheInstallation()
    {
        MsgRecorder rec;
        int runs = 0;
        // Counts the runs without capturing their text. The call hands back the observer set
        // before, which is put back as the last step because this one refers to the local counter.
        const rpt::RunObserver before = rpt::setRunObserver([&runs](const rpt::JobRecord&) { ++runs; });
        // Three folders with separate parts: out is the output folder for bare names, elsewhere
        // takes ordinary files, and otherFolder holds an open database, which makes the dialog
        // refuse even a new file beside it.
        QTemporaryDir out, elsewhere, otherFolder;
        rpt::SetOutputFolder(out.path());
        const QString instFolder = inst->folder();
        // A database this process holds open outside the installation.
        const QString otherDb = otherFolder.filePath(QStringLiteral("Other.sdb"));
        // The connection stays open for the whole test; the refusals for otherDb, its journal and
        // its folder depend on that.
        const db::ConnPtr other = db::Connection::open(otherDb, db::Connection::Mode::CreateIfMissing);
        other->execScript(QStringLiteral("create table T (x integer)"));
        // A path through this link looks as if it lay in the output folder but ends in the
        // installation.
        QVERIFY(QFile::link(instFolder, out.filePath(QStringLiteral("inst-link"))));
        G.intRptDocId = 2;
        RptPrdMst dlg;
        dlg.optFile->setChecked(true);

        // Each row is one name typed into the box. The target is where the name really leads:
        // "inst-link/M1.sdb" in the output folder stands for M1.sdb in the installation. The row
        // with ".." climbs from the output folder to its parent and down again, which reaches the
        // installation when both folders have the same parent.
        const struct {
            QString typed;
            QString target;   // the file that must stay as it is
            // A piece of the expected message, enough to tell which of the refusals was given.
            const char* said;
        } refused[] = {
            {G.strMstDb, G.strMstDb, "installation folder"},
            {QDir(instFolder).filePath(QStringLiteral("Installation.ini")), QDir(instFolder).filePath(QStringLiteral("Installation.ini")),
             "installation folder"},
            {QDir(instFolder).filePath(QStringLiteral("list.txt")), QDir(instFolder).filePath(QStringLiteral("list.txt")),
             "installation folder"},
            {out.filePath(QStringLiteral("inst-link/M1.sdb")), QDir(instFolder).filePath(QStringLiteral("M1.sdb")),
             "installation folder"},
            {out.path() + QStringLiteral("/../") + QFileInfo(instFolder).fileName() + QStringLiteral("/Y1.sdb"),
             QDir(instFolder).filePath(QStringLiteral("Y1.sdb")), "installation folder"},
            {otherDb, otherDb, "database that the program has open"},
            {otherDb + QStringLiteral("-journal"), otherDb + QStringLiteral("-journal"), "database that the program has open"},
            {otherFolder.filePath(QStringLiteral("list.txt")), otherFolder.filePath(QStringLiteral("list.txt")),
             "which holds a database that the program has open"},
            {QStringLiteral("*"), out.filePath(QStringLiteral("*")), "Type the name without them"},
            {QStringLiteral("list?.txt"), out.filePath(QStringLiteral("list?.txt")), "Type the name without them"},
            {out.path(), out.path(), "is a folder"},
            {out.filePath(QStringLiteral("no-such-folder/list.txt")), out.filePath(QStringLiteral("no-such-folder")),
             "does not exist"},
        };
        for (const auto& c : refused) {
            // Taken before the click, so that the same call afterwards shows whether the target
            // was changed or created.
            const QString was = fingerprint(c.target);
            // Cleared for each row, so that a count of 1 means one message for this name and not a
            // leftover from the row before.
            rec.clear();
            dlg.txtFileName->setText(c.typed);
            dlg.cmdOk->click();
            QVERIFY2(rec.count() == 1 && rec.last().text.contains(QLatin1String(c.said)), qPrintable(c.typed + '\n' + rec.dump()));
            QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
            QCOMPARE(runs, 0);
            QCOMPARE(fingerprint(c.target), was);
            QCOMPARE(dlg.txtFileName->text(), c.typed);   // left for the operator to change
        }
        // count(*) yields a row even for an empty table, so this shows that the open connection
        // can still read its table after the refused runs.
        QVERIFY(other->query(QStringLiteral("select count(*) from T")).next());

        // A bare name, even a database's own, goes to the output folder.
        const QString mst = fingerprint(G.strMstDb);
        // The typed text is only the file name of the master database. It must end up as a new
        // file in the output folder, while the database of that name in the installation keeps its
        // digest.
        rec.clear();
        dlg.txtFileName->setText(QFileInfo(G.strMstDb).fileName());
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        const QString bare = out.filePath(QFileInfo(G.strMstDb).fileName());
        QCOMPARE(dlg.txtFileName->text(), QDir::toNativeSeparators(bare));
        QVERIFY(readFile(bare).contains(QStringLiteral("Main group: ")));
        QCOMPARE(fingerprint(G.strMstDb), mst);
        // The first run counted in this test, since none of the refused names got that far.
        QCOMPARE(runs, 1);

        // An existing file: No keeps it, Yes replaces it.
        const QString existing = elsewhere.filePath(QStringLiteral("keep.txt"));
        {
            // The inner block closes the file, and so writes out its buffer, before the dialog
            // looks at it.
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the operator's own notes\n");
        }
        rec.clear();
        // The answer is set before the click because the question comes up while the click is
        // still being handled.
        rec.answer(vbNo);
        dlg.txtFileName->setText(existing);
        dlg.cmdOk->click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("The file %1 exists already. Do you want to replace it?").arg(existing));
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation question"));
        QCOMPARE(rec.last().buttons(), int(vbYesNo));
        QCOMPARE(rec.last().icon(), int(vbQuestion));
        QCOMPARE(readFile(existing), QStringLiteral("the operator's own notes\n"));
        QCOMPARE(runs, 1);
        rec.answer(vbYes);
        // The box still holds the same name, so the question comes again. The recorder was not
        // cleared in between, hence the count of 2 below.
        dlg.cmdOk->click();
        QCOMPARE(rec.count(), 2);
        QVERIFY(readFile(existing).contains(QStringLiteral("Main group: ")));
        QCOMPARE(runs, 2);
        // The folder last used takes the next bare name.
        rec.clear();
        dlg.txtFileName->setText(QStringLiteral("next.txt"));
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The output folder was set to out at the start, yet the bare name lands in elsewhere,
        // because the last accepted file was written there.
        QVERIFY(QFile::exists(elsewhere.filePath(QStringLiteral("next.txt"))));
        rpt::setRunObserver(before);
    }

    // Company data goes into the header formulas character by character: the apostrophe in the
    // name is neither doubled nor dropped, and the separators stay when the value behind them is
    // empty.
    void headerFormulasAsTyped()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        G.intRptDocId = 2;
        G.strCompName = QStringLiteral("Sharma's Tools & Co");
        // With this part empty, a first address line "12 Main Road" gives "Address= '12 Main Road,
        // '", with the comma and blank still there. The empty pin leaves " - " after the city in
        // the same way.
        G.strCompAdd2 = QString();
        G.strCompPin = QString();
        RptPrdMst dlg;
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.job.main.formulas.value(1), QStringLiteral("CompName= 'Sharma's Tools & Co'"));
        QCOMPARE(screen.job.main.formulas.value(2), QStringLiteral("Address= '") + G.strCompAdd1 + QStringLiteral(", '"));
        QCOMPARE(screen.job.main.formulas.value(4), QStringLiteral("City= '") + G.strCompCity + QStringLiteral(" - '"));
        // contains() and not value(): value() would give an empty string both for a formula that
        // is missing and for one set to nothing.
        QVERIFY(!screen.job.main.formulas.contains(3));
        QVERIFY(screen.text.contains(QStringLiteral("Sharma's Tools & Co")));
        QVERIFY(screen.text.contains(G.strCompAdd1 + QStringLiteral(",")));
    }

    void unitList()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        RptUnitMst dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Unit Master Report"));
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.job.main.formulas.value(5), QStringLiteral("CompPin= '") + G.strCompPin + QLatin1Char('\''));
        QCOMPARE(screen.job.main.dataFiles.value(0), G.strMstDb);
        // No company condition here, unlike the product and account lists: each unit in the table
        // is expected, and its name must appear in full.
        const QStringList units = column(G.cnMst, QStringLiteral("select UnitName from UnitMst"), {});
        QVERIFY(!units.isEmpty());
        for (const QString& u : units)
            QVERIFY2(screen.text.contains(u), qPrintable(u));
    }

    void userListReadsTheUsersFileWithoutPasswords()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        // The user is stored with a hashed password, as the checks below need a row that has
        // something to leak into the list.
        G.cnSec->exec(QStringLiteral("insert into UserMst (UserId, UserCode, NewId, UserName, UserSName, UserWinName, UserPass) "
                                     "values (9001, 'U9001', ?, 'Meena Joshi', 'Meena', 'mjoshi', ?)"),
                      {G.intNewId, HashPassword(QStringLiteral("s3cret-word"))});
        G.intRptDocId = 3;
        RptTermMst dlg;
        dlg.setWindowTitle(QStringLiteral("User Master Report"));
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The users come from the security database, not from the master database that the other
        // lists read.
        QCOMPARE(screen.job.main.dataFiles.value(0), G.strSecDb);
        QVERIFY(screen.text.contains(QStringLiteral("Meena Joshi")));
        // "$argon2" is how an encoded Argon2 hash begins, so this finds the stored hash and the
        // next check the password itself. The name found above proves that the row was printed at
        // all.
        QVERIFY(!screen.text.contains(QStringLiteral("$argon2")));
        QVERIFY(!screen.text.contains(QStringLiteral("s3cret")));
    }

    // The installation's paper (print settings of the company) sets the page.
    void listsPrintOnTheCompanysPaper()
    {
        MsgRecorder rec;
        // Clears the company's print settings first, so that the row added next is the only one
        // that can decide the paper.
        G.cnSet->exec(QStringLiteral("delete from PrintSet where NewId = ?"), {G.intNewId});
        G.cnSet->exec(QStringLiteral("insert into PrintSet (PrintSetId, NewId, Pprsize) values (900, ?, 5)"), {G.intNewId});
        RptUnitMst dlg;
        dlg.optFile->setChecked(true);
        QTemporaryDir out;
        const QString txt = out.filePath(QStringLiteral("units.txt"));
        dlg.txtFileName->setText(txt);
        dlg.cmdOk->click();
        // Removed straight after the run and before the checks, so that a failing check does not
        // leave the paper setting behind for later tests. It also prepares the second run, which
        // needs the row gone.
        G.cnSet->exec(QStringLiteral("delete from PrintSet where NewId = ?"), {G.intNewId});
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(dlg.Cr.LastJob().paperSize, 5);
        // A legal page holds 78 lines; the list's footer stands on its last line.
        const QStringList page = readFile(txt).split(QLatin1Char('\f')).first().split(QLatin1Char('\n'));
        // Splitting 78 lines that each end in a line break gives 79 parts, the last one empty.
        // Index 77 is therefore the 78th and last printed line.
        QCOMPARE(page.size(), 78 + 1);
        QVERIFY2(page.at(77).contains(QStringLiteral("Page 1")), qPrintable(page.at(77)));
        // Without a row the template's paper (A4) holds (the file is replaced after a Yes).
        rec.answer(vbYes);
        dlg.cmdOk->click();
        QCOMPARE(dlg.Cr.LastJob().paperSize, 0);
        // Here the line breaks are counted instead of the parts, so 64 is the number of lines on
        // the A4 page itself.
        QCOMPARE(readFile(txt).split(QLatin1Char('\f')).first().count(QLatin1Char('\n')), 64);
    }

    // A report dialog that a menu item opens is a child window of the main
    // window, seen by the log-out guard; closing it removes its frame.
    void menuOpensReportDialogsInsideTheMainWindow()
    {
        MsgRecorder rec;
        // The report windows are registered and the menus granted before the first menu item is
        // opened.
        RegisterReportWindows();
        MDIInv w;
        w.show();
        GrantAllMenus(&w);
        QWidget* dlg = w.OpenMenuItem(QStringLiteral("mnuStkMnt2"));
        QVERIFY(dlg);
        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // frame is really gone and not merely hidden.
        QPointer<QMdiSubWindow> frame(qobject_cast<QMdiSubWindow*>(dlg->parentWidget()));
        QVERIFY(frame);
        QCOMPARE(w.findChild<QMdiArea*>()->subWindowList().size(), 1);
        // The guard returns true while a report window is open and names it in a message, which
        // the recorder takes; the message begins with the window's title on a line of its own.
        QVERIFY(CheckOpenForms(&w));
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("Stock Movement Report\n")), qPrintable(rec.last().text));
        dlg->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        // Keeps handling events until the frame is gone or the time is up, so the removal need not
        // happen within the click.
        QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), kEventWaitMs);
        QVERIFY(!CheckOpenForms(&w));
        // Escape closes it the same way.
        dlg = w.OpenMenuItem(QStringLiteral("mnuStkMnt2"));
        // The pointers are fetched anew: the first dialog was a child of the destroyed frame and
        // went with it.
        frame = qobject_cast<QMdiSubWindow*>(dlg->parentWidget());
        QVERIFY(frame);
        QTest::keyClick(dlg, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), kEventWaitMs);
        QVERIFY(w.findChild<QMdiArea*>()->subWindowList().isEmpty());
        // A list run modally stands on its own.
        RptUnitMst modal;
        bool standsAlone = false;
        // exec() blocks until the dialog ends, so the look at it is queued beforehand and happens
        // inside its event loop. The result is kept in a variable because the dialog is no longer
        // visible after reject(), and a QVERIFY in here would only leave the lambda.
        QTimer::singleShot(0, &modal, [&] {
            standsAlone = modal.isWindow() && modal.isVisible();
            modal.reject();
        });
        modal.exec();
        QVERIFY(standsAlone);
    }

    void missingTemplateShowsTheErrorBox()
    {
        MsgRecorder rec;
        ScreenCapture screen;
        // The template is only moved aside in the installation's own folder, so the dialog finds
        // no file of that name when it runs.
        QFile::rename(QDir(G.strAppPath).filePath(QStringLiteral("RptUnitMst.rpt")),
                      QDir(G.strAppPath).filePath(QStringLiteral("RptUnitMst.bak")));
        RptUnitMst dlg;
        dlg.cmdOk->click();
        // Moved back before the checks, since a failed check returns at once and the later use of
        // this template would then fail as well.
        QFile::rename(QDir(G.strAppPath).filePath(QStringLiteral("RptUnitMst.bak")),
                      QDir(G.strAppPath).filePath(QStringLiteral("RptUnitMst.rpt")));
        // The error has to stop the job before a report runs, and the operator sees a single
        // message that names the template.
        QCOMPARE(screen.runs, 0);
        QCOMPARE(rec.count(), 1);
        QVERIFY(rec.last().text.contains(QStringLiteral("RptUnitMst.rpt cannot be opened.")));
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
    }
};

// The .moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QV_TEST_MAIN(TestRptMstLists)
#include "tst_RptMstLists.moc"

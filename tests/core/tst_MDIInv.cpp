// The main window: start-up file copy, the menu tree, opening windows from
// menu items, the log-out guard, Select Company, Exit and the toolbar.
#include "ShellFixture.h"
#include "admin/Installation.h"
#include "app/AllWindows.h"
#include "core/DocKinds.h"
#include "core/LibFun01.h"
#include "core/frmCompInfo.h"
#include "core/frmSelAccInv.h"
#include "core/QVChkRgt.h"
#include "core/SubMainInv.h"
#include "core/UserAdminWindows.h"
#include "documents/frmNoteClasses.h"
#include "masters/AccountWindows.h"
#include "masters/ProductWindows.h"
#include "production/frmIsuRecPdn.h"
#include "production/FrmShortStkWindows.h"
#include "records/NoteKinds.h"
#include "reports/ReportWindows.h"
#include "platform/db/Server.h"
#include "schema/Schema.h"
#include "support/CleanUp.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <optional>

using namespace ui;

namespace {

QString readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

FakeWindow* fake(QWidget* w) { return qobject_cast<FakeWindow*>(w); }

}  // namespace

class TestMDIInv : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterFakeWindows(); }
    void cleanup() { UnregisterFakeWindows(); }

    void emptyFileListEndsTheProgram()
    {
        TestInstallation inst;
        auto settings = schema::openDb(QDir(inst.folder()).filePath(QStringLiteral("Settings.mdb")), schema::DbKind::Settings);
        // Rows of other modules or other file types do not count.
        settings->exec(QStringLiteral("update Files set MdlId = 17"));
        settings->exec(QStringLiteral("insert into Files (FilesId, MdlId, FileType, Ext1, FrFile, ToFile) values (9, 16, '2', '0', 'a', 'b')"));
        StartContextIn(inst.folder());
        MsgRecorder rec;
        QCOMPARE(Main(), 1);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Software has encountered a sever error of settings!\n"
                                                 "Either you install the software once more or contact the vendor of software."));
        QCOMPARE(rec.last().title, QStringLiteral("Critical message"));
        QCOMPARE(rec.last().icon(), int(vbCritical));
        QVERIFY(!G.cnSys);   // nothing was opened after the fatal message
    }

    // A program folder whose settings name a server that cannot be reached
    // (here: a socket folder that does not exist) says why, and stops; no
    // value of the settings is repeated in the message.
    void unreachableServerIsNamedAtStart()
    {
        QTemporaryDir dir;
        db::InstallationBackend server;
        server.server = true;
        server.address.host = dir.filePath(QStringLiteral("no-such-socket-folder"));
        server.address.database = QStringLiteral("quorvel");
        db::writeInstallationBackend(dir.path(), server);
        StartContextIn(dir.path());
        MsgRecorder rec;
        QCOMPARE(Main(), 1);
        QCOMPARE(rec.count(), 1);
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("The system database could not be opened.\n\n")), qPrintable(rec.dump()));
        QVERIFY2(rec.last().text.contains(QStringLiteral("database server of the installation cannot be reached")),
                 qPrintable(rec.dump()));
        QVERIFY2(!rec.last().text.contains(QStringLiteral("no-such-socket-folder")), qPrintable(rec.dump()));
        QCOMPARE(rec.last().title, QStringLiteral("Critical message"));
        QVERIFY(!G.cnSys);
    }

    void fileCopyPutsOnlyMissingFilesInPlace()
    {
        TestInstallation inst;
        const QDir dir(inst.folder());
        writeFile(dir.filePath(QStringLiteral("src.txt")), "new");
        writeFile(dir.filePath(QStringLiteral("kept.txt")), "old");
        auto settings = schema::openDb(dir.filePath(QStringLiteral("Settings.mdb")), schema::DbKind::Settings);
        struct Row { int id; const char* ext1; const char* from; const char* to; };
        const Row rows[] = {
            {10, "0", "src.txt", "copied.txt"},     // missing target: copied
            {11, "0", "src.txt", "kept.txt"},       // existing target: never overwritten
            {12, "1", "src.txt", "skipped.txt"},    // Ext1 other than "0": skipped
            {13, "0", "src.txt", "../outside.txt"}, // outside the program folder: refused
            {14, "0", "/etc/hostname", "host.txt"}, // source outside the folder: refused
            {15, "0", "QVDATSet1.mdb", "QVDATSet9.mdb"},  // a database: a file, or a schema on a server
        };
        for (const auto& r : rows)
            settings->exec(QStringLiteral("insert into Files (FilesId, MdlId, FileType, Ext1, FrFile, ToFile) values (?, 16, '1', ?, ?, ?)"),
                           {r.id, QString::fromLatin1(r.ext1), QString::fromLatin1(r.from), QString::fromLatin1(r.to)});
        StartContextIn(inst.folder());
        MsgRecorder rec;
        QVERIFY(MDIInv::FilesCopy());
        QCOMPARE(readAll(dir.filePath(QStringLiteral("copied.txt"))), QStringLiteral("new"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("kept.txt"))), QStringLiteral("old"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("skipped.txt"))));
        QVERIFY(!QFile::exists(QDir(inst.folder() + QStringLiteral("/..")).filePath(QStringLiteral("outside.txt"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("host.txt"))));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The copied database reads as its source, and a key left out of an insert is still given.
        auto copy = db::Connection::open(dir.filePath(QStringLiteral("QVDATSet9.mdb")));
        const auto kinds = [](const db::ConnPtr& cn) {
            return cn->fetchAll(QStringLiteral("select DocId, DocName from DocIdDef order by DocId")).rows;
        };
        QCOMPARE(kinds(copy), kinds(db::Connection::open(dir.filePath(QStringLiteral("QVDATSet1.mdb")))));
        QVERIFY(!kinds(copy).isEmpty());
        copy->exec(QStringLiteral("insert into PrdType (PrdTypeName, PrdType) values ('Copied', '9')"));
        auto rs = copy->query(QStringLiteral("select PrdTypeId from PrdType where PrdTypeName = 'Copied'"));
        QVERIFY(rs.next());
        QCOMPARE(rs.lng(QStringLiteral("PrdTypeId")), 5);
    }

    void menuTreeNamesCaptionsAndOrder()
    {
        TestInstallation inst;
        StartContextIn(inst.folder());
        MDIInv w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Quorvel VORLEN-ERP (Inventory) 2.3.3"));
        QStringList tops;
        for (QAction* a : w.menuBar()->actions())
            tops << a->objectName() + QLatin1Char('=') + a->text();
        QCOMPARE(tops, QStringList({"mnuMain0=&Main  ", "mnuEnt0=&Entries", "mnuRpt0=&Reports", "mnuWind=&Window",
                                    "mnuUtil0=&Utilities", "mnuAbout=A&bout"}));
        // The Main menu in order, separators by name.
        QStringList main;
        for (QAction* a : w.findChild<QMenu*>(QStringLiteral("mnuMain0"))->actions())
            main << a->objectName();
        QCOMPARE(main, QStringList({"mnuLogIn", "mnuLogOut", "mnuChPWD1", "mnuUsrMst1", "mnuUsrRights1", "l20ll",
                                    "mnuSelComp", "l1l", "mnuPrdMst1", "mnuActMst1", "mnuExit"}));
        struct Item { const char* name; const char* caption; const char* key; const char* parent; };
        const Item items[] = {
            {"mnuLogIn", "Log &In", "Ctrl+I", "mnuMain0"},
            {"mnuLogOut", "Log &Out", "Ctrl+O", "mnuMain0"},
            {"mnuExit", "E&xit", "Ctrl+Q", "mnuMain0"},
            {"mnuGDNPrRet2", "GDN - Pr&ocess Retrun", "", "mnuDC1"},
            {"mnuExStk1", "&Excess f stock", "", "mnuEnt0"},
            {"mnu2Sum3", "&Suammary", "", "mnuGDNRetRpt2"},
            {"nmuGRN7Sum3", "&Summary", "", "mnuGRN7Res2"},
            {"mnuGRNRetSum3", "&Summary Report", "", "mnuGRNNonRetRej2"},
            {"mnuConsRptN3", "&Consumption Report ", "", "mnuStkRpts1"},
            {"mnuStkVal2", "Stock &Valuation Report", "", "mnuMISStk1"},
            {"mnuAbt", "&About", "", "mnuAbout"},
        };
        for (const auto& it : items) {
            QAction* a = w.menuAction(QString::fromLatin1(it.name));
            QVERIFY2(a, it.name);
            QCOMPARE(a->text(), QString::fromLatin1(it.caption));
            QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(it.key)));
            QVERIFY2(w.findChild<QMenu*>(QString::fromLatin1(it.parent))->actions().contains(a), it.name);
        }
        // Every register submenu of receipt notes has four leaves; the sales one five.
        QCOMPARE(w.findChild<QMenu*>(QStringLiteral("mnuGDNRpt2"))->actions().size(), 5);
        QCOMPARE(w.findChild<QMenu*>(QStringLiteral("mnuGRN3SalRet2"))->actions().size(), 4);
        QCOMPARE(w.findChild<QMenu*>(QStringLiteral("mnuDC1"))->actions().size(), 9);
        QCOMPARE(w.findChild<QMenu*>(QStringLiteral("mnuGRN1"))->actions().size(), 9);
        int separators = 0;
        for (QAction* a : w.menuActions())
            separators += a->isSeparator() ? 1 : 0;
        QCOMPARE(separators, 12);
        QCOMPARE(w.menuActions().size(), InvMenuTable().size());
    }

    // A document kind is named by the caption of the entry item whose window
    // makes it: the entry items of each note window carry exactly the kinds
    // that window serves, and the names read as the menu shows them.
    void documentKindsAreNamedAsTheEntriesMenu()
    {
        for (const QString& cls : notes::NoteClassNames()) {
            QSet<int> served, items;
            for (const notes::NoteKind* k : notes::NoteKindsOfClass(cls))
                served << k->docId;
            for (const MenuItemDef& d : InvMenuTable())
                if (d.window == cls)
                    items << d.docKind;
            QVERIFY2(items == served, qPrintable(cls));
        }
        const struct {
            int kind;
            const char* name;
        } names[] = {
            {126, "GRN - Process Return"},  {125, "GRN - Non Returnable"}, {199, "GRN - Rejection"},
            {128, "GDN - Sales"},           {209, "Issue To Departments"}, {173, "GDN - Process Retrun"},
            {157, "GDN - Chargable"},       {180, "Recieve From Production"}, {182, "Receive From Production - BOM"},
            {82, "Shortage of stock"},      {83, "Excess f stock"},
            // No entry item makes these: opening stock (two items), a quotation, a sales bill.
            {85, ""}, {77, ""}, {2, ""}, {0, ""},
        };
        for (const auto& n : names)
            QVERIFY2(DocKindName(n.kind) == QLatin1String(n.name), qPrintable(QString::number(n.kind) + QLatin1String(": ") + DocKindName(n.kind)));
    }

    void rightsControlRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("controlled");
        for (const char* n : {"mnuDC1", "mnuGDNSal2", "mnu1DtWs3", "mnuX", "cmdPrintx", "Toolbar1", "mnuEnd5"})
            QTest::newRow(n) << QString::fromLatin1(n) << true;
        for (const char* n : {"mnuMain0", "mnuLogIn", "mnuExit", "mnuWind", "mnuAbout", "mnuAbt", "l20ll", "mnuX6", ""})
            QTest::newRow(*n ? n : "empty") << QString::fromLatin1(n) << false;
    }
    void rightsControlRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, controlled);
        QCOMPARE(IsRightsControlled(name), controlled);
    }

    void loadResetsMenusAndShowsTheChooser()
    {
        TestInstallation inst;
        StartContextIn(inst.folder());
        MsgRecorder rec;
        MDIInv w;
        QVERIFY(w.FormLoad());
        QVERIFY(G.cnSys && G.cnSys == G.cnSys2 && G.cnDatSet);
        QCOMPARE(w.Panel(3), QStringLiteral("User: Not log in"));
        for (QAction* a : w.menuActions()) {
            if (IsRightsControlled(a->objectName()))
                QVERIFY2(a->isVisible() && !a->isEnabled(), qPrintable(a->objectName()));
        }
        for (const char* n : {"mnuLogIn", "mnuLogOut", "mnuSelComp", "mnuExit", "mnuWind", "mnuAbout", "mnuAbt"})
            QVERIFY2(w.menuAction(QString::fromLatin1(n))->isEnabled(), n);
        QVERIFY(!w.toolbar()->isEnabled());
        w.ShowStartWindow();
        QWidget* chooser = w.findChild<QWidget*>(QStringLiteral("frmSelAccInv"));
        QVERIFY(chooser && chooser->isVisible());
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Select Company"));
        chooser->close();
        QVERIFY(rec.isEmpty());
    }

    void noCompanyShowsCompanyInformation()
    {
        QTemporaryDir dir;
        admin::CreateInstallation(dir.path(), QStringLiteral("pw"));
        StartContextIn(dir.path());
        MDIInv w;
        QVERIFY(w.FormLoad());
        QVERIFY(MDIInv::NoCompanyYet());
        w.ShowStartWindow();
        QWidget* info = w.findChild<QWidget*>(QStringLiteral("frmCompInfo"));
        QVERIFY(info && info->isVisible());
        QCOMPARE(info->windowTitle(), QStringLiteral("Company Information"));
        info->close();
        ResetContext();
    }

    // A list of companies that can not be read is no empty list: with no
    // company chosen, the start (Log In, Select Company) says so in one box
    // and shows neither the new-company form nor the chooser. The company
    // form opened while its row can not be read refuses Save in words and
    // writes nothing, once the table reads again too. Rows: the table gone
    // (both back ends); on a server, a read that waits behind another
    // session's lock and is left, as the wait notice's Cancel leaves it.
    void anUnreadCompanyListIsNoEmptyOne_data()
    {
        QTest::addColumn<bool>("leftWait");
        QTest::newRow("the table gone") << false;
        QTest::newRow("a wait for the server left") << true;
    }
    void anUnreadCompanyListIsNoEmptyOne()
    {
        QFETCH(bool, leftWait);
        if (leftWait && !TestOnServer())
            QSKIP("a wait for a server's lock");
        TestInstallation inst;
        StartContextIn(inst.folder());
        MsgRecorder rec;
        MDIInv w;
        QVERIFY(w.FormLoad());
        const QString count = QStringLiteral("select count(*) from NewMst");
        const int companies = GetFldVal(G.cnSys, count).toInt();
        QVERIFY(companies > 0);
        db::ConnPtr holder;
        std::optional<db::Transaction> held;
        auto readable = [&] {
            if (leftWait) {
                held.reset();
                db::setServerWaitHook({});
            } else {
                G.cnSys->execScript(QStringLiteral("alter table NewMstAway rename to NewMst"));
            }
        };
        if (leftWait) {
            holder = db::Connection::open(G.strSysDb);
            held.emplace(holder, db::Transaction::Lock::Rows);
            holder->execScript(QStringLiteral("LOCK TABLE NewMst IN ACCESS EXCLUSIVE MODE"));
            rec.allowBoxesWhileOtherTransactionOpen();
            // The user leaves each wait once it is asked about.
            db::setServerWaitHook([](db::ServerWait, qint64) { return true; });
        } else {
            G.cnSys->execScript(QStringLiteral("alter table NewMst rename to NewMstAway"));
        }
        auto back = CleanUp(readable);
        auto told = [&](const QString& what) {
            if (leftWait)
                return db::isNoAnswerMessage(what) && what.contains(QStringLiteral("only reading"));
            return what.startsWith(QStringLiteral("The list of companies could not be read, so no company can be chosen now."));
        };

        w.ShowStartWindow();
        QVERIFY2(rec.count() == 1 && told(rec.last().text), qPrintable(rec.dump()));
        QVERIFY(!w.findChild<frmCompInfo*>());
        QVERIFY(!w.findChild<frmSelAccInv*>());

        // The company form, its row unread.
        rec.clear();
        QPointer<frmCompInfo> info = new frmCompInfo(&w);
        info->show();
        QCOMPARE(rec.count(), 1);
        back.dismiss();
        readable();
        info->findChild<QLineEdit*>(QStringLiteral("TxtName"))->setText(QStringLiteral("Unread Traders"));
        rec.clear();
        QVERIFY(!info->CmdSave_Click());
        QCOMPARE(rec.dump(), QStringLiteral("[Informative message|48] The company information could not be read when this "
                                            "window opened, so nothing was saved. Please close the window and open it again."));
        QCOMPARE(GetFldVal(G.cnSys, count).toInt(), companies);
        info->close();
        QTRY_VERIFY_WITH_TIMEOUT(!info, kEventWaitMs);

        // Readable again, the start offers the chooser.
        rec.clear();
        w.ShowStartWindow();
        auto* chooser = w.findChild<frmSelAccInv*>();
        QVERIFY(chooser && chooser->isVisible());
        chooser->close();
        QVERIFY(!chooser->isVisible());
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void newInstanceAndSingleInstanceItems()
    {
        TestInstallation inst;
        MDIInv w;
        w.show();
        GrantAllMenus(&w);
        // Two sales dispatches and an issue to departments: three windows, each told its kind before loading.
        FakeWindow* s1 = fake(w.OpenMenuItem(QStringLiteral("mnuGDNSal2")));
        FakeWindow* s2 = fake(w.OpenMenuItem(QStringLiteral("mnuGDNSal2")));
        FakeWindow* dept = fake(w.OpenMenuItem(QStringLiteral("mnuIsuDept1")));
        QVERIFY(s1 && s2 && dept && s1 != s2 && s2 != dept);
        QCOMPARE(s1->kindAtLoad, 128);
        QCOMPARE(s2->intLocDocId, 128);
        QCOMPARE(dept->kindAtLoad, 209);
        QCOMPARE(s1->objectName(), QStringLiteral("frmDCSale"));
        QCOMPARE(w.mdiArea()->subWindowList().size(), 3);

        // Receipts of non returnable and of rejected goods: captioned, shown, then told their kind.
        FakeWindow* nonRet = fake(w.OpenMenuItem(QStringLiteral("mnuGRN1NonRet2")));
        FakeWindow* rej = fake(w.OpenMenuItem(QStringLiteral("mnuGRNRej2")));
        QVERIFY(nonRet != rej);
        QCOMPARE(nonRet->windowTitle(), QStringLiteral("GRN - Non Returnable"));
        QCOMPARE(rej->windowTitle(), QStringLiteral("GRN - Rejection"));
        QCOMPARE(nonRet->assignedKind, 125);
        QCOMPARE(rej->assignedKind, 199);
        QVERIFY(nonRet->assignedWhileVisible && rej->assignedWhileVisible);

        // A single-instance window is opened once and brought to the front.
        QWidget* ret1 = w.OpenMenuItem(QStringLiteral("mnuGDNRet2"));
        w.OpenMenuItem(QStringLiteral("mnuGDNSal2"));
        QWidget* ret2 = w.OpenMenuItem(QStringLiteral("mnuGDNRet2"));
        QCOMPARE(ret1, ret2);
        QCOMPARE(w.mdiArea()->activeSubWindow()->widget(), ret1);

        // Production windows read their kind from the context, set before showing.
        FakeWindow* pdn = fake(w.OpenMenuItem(QStringLiteral("mnuIsuProd1")));
        QCOMPARE(pdn->pdnDocIdAtShow, 179);
        // The other kind gets a window of its own; each item brings back its own.
        FakeWindow* rec = fake(w.OpenMenuItem(QStringLiteral("mnuRecProd1")));
        QVERIFY(rec != pdn);
        QCOMPARE(rec->pdnDocIdAtShow, 180);
        QCOMPARE(G.intPdnDocId, qint16(180));
        QCOMPARE(fake(w.OpenMenuItem(QStringLiteral("mnuIsuProd1"))), pdn);
        QCOMPARE(fake(w.OpenMenuItem(QStringLiteral("mnuRecProd1"))), rec);
        FakeWindow* bom1 = fake(w.OpenMenuItem(QStringLiteral("mnuIsuProdBOM1")));
        FakeWindow* bom2 = fake(w.OpenMenuItem(QStringLiteral("mnuRFPBOM1")));
        QVERIFY(bom1 != bom2);
        QCOMPARE(bom2->pdnDocIdAtShow, 182);
        w.mdiArea()->closeAllSubWindows();
    }

    void modesCaptionsAndRegisterKinds()
    {
        TestInstallation inst;
        MDIInv w;
        w.show();
        // The reconciliation, closed, then the ledger tree: mode 0, not the reconciliation.
        FakeWindow* mr = fake(w.OpenMenuItem(QStringLiteral("mnuMROut2")));
        QCOMPARE(mr->decideAtLoad, 1);
        mr->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FakeWindow* tree = fake(w.OpenMenuItem(QStringLiteral("mnuStkLedTree2")));
        QCOMPARE(tree->decideAtLoad, 0);
        QCOMPARE(tree->intDecide, 0);

        // Store opening stock hides and clears the party fields after showing; party opening stock keeps them.
        // A party window opened first is never taken for the store's one window.
        FakeWindow* firstParty = fake(w.OpenMenuItem(QStringLiteral("mnuOpStkPrty1")));
        FakeWindow* store = fake(w.OpenMenuItem(QStringLiteral("mnuOpStkStore1")));
        QVERIFY(store->decideSetWhileVisible);
        QCOMPARE(store->intDecide, 1);
        QVERIFY(store->findChild<QWidget*>(QStringLiteral("TxtParty"))->isHidden());
        QVERIFY(store->findChild<QWidget*>(QStringLiteral("CboParty"))->isHidden());
        QVERIFY(store->findChild<QWidget*>(QStringLiteral("lblParty"))->isHidden());
        QCOMPARE(Tag(store->findChild<QWidget*>(QStringLiteral("TxtParty"))), QStringLiteral("0"));
        QCOMPARE(store->findChild<QComboBox*>(QStringLiteral("CboParty"))->currentIndex(), -1);
        FakeWindow* party = fake(w.OpenMenuItem(QStringLiteral("mnuOpStkPrty1")));
        QVERIFY(party != store && firstParty != store && firstParty != party);
        QCOMPARE(firstParty->intDecide, 2);
        QCOMPARE(fake(w.OpenMenuItem(QStringLiteral("mnuOpStkStore1"))), store);
        QCOMPARE(party->intDecide, 2);
        QVERIFY(party->decideSetWhileVisible);
        QVERIFY(!party->findChild<QWidget*>(QStringLiteral("TxtParty"))->isHidden());

        // Register windows are shared: the last item clicked gives caption and kind.
        QWidget* reg = w.OpenMenuItem(QStringLiteral("mnu2DtWise3"));
        QCOMPARE(G.intRptDocId, qint16(158));
        QCOMPARE(reg->windowTitle(), QStringLiteral("GDN Returnable Report - Date Wise"));
        QCOMPARE(fake(reg)->rptDocIdAtShow, 158);
        QCOMPARE(w.OpenMenuItem(QStringLiteral("mnuGRN2DtWise3")), reg);
        QCOMPARE(G.intRptDocId, qint16(126));
        QCOMPARE(reg->windowTitle(), QStringLiteral("GRN - Process Return report - Date wise."));
        w.OpenMenuItem(QStringLiteral("mnuIsuPrdnBOM2"));
        QCOMPARE(G.intRptDocId, qint16(181));

        // The two rejection registers that are only captioned: an open one is not brought to the front.
        QWidget* sum = w.OpenMenuItem(QStringLiteral("mnuGRNRetSum3"));
        QCOMPARE(w.mdiArea()->activeSubWindow()->widget(), sum);
        w.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(reg->parentWidget()));
        QCOMPARE(w.OpenMenuItem(QStringLiteral("mnuGRNRetSum3")), sum);
        QCOMPARE(sum->windowTitle(), QStringLiteral("GRN non returnable rejection Summary"));
        QCOMPARE(w.mdiArea()->activeSubWindow()->widget(), reg);

        QVERIFY(w.ShowIssueRegisterByGroup());
        QCOMPARE(G.intRptDocId, qint16(179));
        w.mdiArea()->closeAllSubWindows();
    }

    void itemsWithoutAWindowStayDisabled()
    {
        TestInstallation inst;
        UnregisterWindow(QStringLiteral("frmGDNCharge"));
        MDIInv w;
        GrantAllMenus(&w);
        QAction* charge = w.menuAction(QStringLiteral("mnuGDNChr2"));
        QVERIFY(charge->isVisible());
        QVERIFY(!charge->isEnabled());
        QVERIFY(!w.OpenMenuItem(QStringLiteral("mnuGDNChr2")));
        QVERIFY(w.menuAction(QStringLiteral("mnuGDNSal2"))->isEnabled());
        QVERIFY(w.menuAction(QStringLiteral("mnuDC1"))->isEnabled());
    }

    void logOutGuardListsOpenWindows()
    {
        TestInstallation inst;
        MsgRecorder rec;
        MDIInv w;
        w.SetPanel(1, QStringLiteral("Quorvel Demo Engineering Works"));
        w.SetPanel(2, QStringLiteral("01-Apr-2024 - 31-Mar-2025"));
        // A save's words, which belong to the user who saved.
        const QString saveWords = QStringLiteral("Receive From Production: saved as Auto 134");
        w.SetPanel(MDIInv::kSavePanel, saveWords);

        // Nobody logged in.
        w.menuAction(QStringLiteral("mnuLogOut"))->trigger();
        QCOMPARE(rec.last().text, QStringLiteral("Nobody is logged in"));
        QCOMPARE(rec.last().icon(), int(vbExclamation));
        QVERIFY(rec.last().title.isEmpty());

        GrantAllMenus(&w);
        G.intUserId = -1;
        G.blnLogin = true;
        QWidget* dc = w.OpenMenuItem(QStringLiteral("mnuGDNSal2"));
        dc->setWindowTitle(QStringLiteral("GDN - Sales"));
        QWidget* stk = w.OpenMenuItem(QStringLiteral("mnuStkLegr2"));
        stk->setWindowTitle(QStringLiteral("Stock Ledger"));
        stk->parentWidget()->hide();   // loaded but hidden still counts

        // Answered No: nothing happens.
        rec.clear();
        rec.answer(vbNo);
        w.menuAction(QStringLiteral("mnuLogOut"))->trigger();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation message."));
        QCOMPARE(rec.last().defaultButton(), 1);
        QCOMPARE(G.intUserId, qint16(-1));

        rec.clear();
        rec.answer(vbYes);
        w.menuAction(QStringLiteral("mnuLogOut"))->trigger();
        QCOMPARE(rec.count(), 2);
        QCOMPARE(rec.last().text,
                 QStringLiteral("GDN - Sales\nStock Ledger\n\nQuorvel Detector has detected that the Entry Window(s) or Report(s) listed \n"
                                "above is/are opened. Please close all these opened Window(s)/Report(s) then select \n"
                                "the year you want to work."));
        QCOMPARE(rec.last().title, QStringLiteral("Some forms are opened."));
        QCOMPARE(rec.last().icon(), int(vbInformation));
        QCOMPARE(G.intUserId, qint16(-1));
        QVERIFY(G.blnLogin);
        QCOMPARE(int(G.intNewId), inst.demo().newId);
        QVERIFY(w.menuAction(QStringLiteral("mnuGDNSal2"))->isEnabled());
        QCOMPARE(w.Panel(1), QStringLiteral("Quorvel Demo Engineering Works"));
        QCOMPARE(w.Panel(MDIInv::kSavePanel), saveWords);

        // Select Company is refused the same way while they are open.
        rec.clear();
        w.menuAction(QStringLiteral("mnuSelComp"))->trigger();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Some forms are opened."));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("frmSelAccInv")));

        // So is Log In over the user's session: another user would take the
        // open windows over.
        rec.clear();
        w.menuAction(QStringLiteral("mnuLogIn"))->trigger();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Some forms are opened."));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("frmLoginInv")));

        // Closed, the log-out goes through.
        w.mdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rec.clear();
        rec.answer(vbYes);
        w.menuAction(QStringLiteral("mnuLogOut"))->trigger();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(G.intUserId, qint16(0));
        QVERIFY(!G.blnLogin);
        QCOMPARE(G.intNewId, qint16(0));
        QCOMPARE(G.intOldId, qint16(0));
        QVERIFY(w.Panel(1).isEmpty() && w.Panel(2).isEmpty());
        QCOMPARE(w.Panel(3), QStringLiteral("User: Not log in."));
        QVERIFY2(w.Panel(MDIInv::kSavePanel).isEmpty(), qPrintable(w.Panel(MDIInv::kSavePanel)));
        QVERIFY(!w.menuAction(QStringLiteral("mnuGDNSal2"))->isEnabled());
        QVERIFY(w.menuAction(QStringLiteral("mnuGDNSal2"))->isVisible());
        QVERIFY(!w.toolbar()->isEnabled());
        QCOMPARE(G.strEngnDat, QStringLiteral("FY042003.MDB"));
        QVERIFY(G.cnYear);   // connections stay until the next choice
    }

    // Every menu item whose window is built opens it on the demo installation
    // (files or server) without a message: the windows' start-up reads.
    void everyLiveItemOpensItsWindow()
    {
        UnregisterFakeWindows();
        RegisterAllWindows();
        TestInstallation inst(50);
        MDIInv w;
        GrantAllMenus(&w);
        G.intUserId = -1;
        G.blnLogin = true;
        int opened = 0;
        for (const auto& d : InvMenuTable()) {
            if (d.window.isEmpty() || !IsWindowRegistered(d.window) || (!d.needs.isEmpty() && !IsWindowRegistered(d.needs)))
                continue;
            MsgRecorder rec;
            QVERIFY2(w.OpenMenuItem(d.name), qPrintable(d.name));
            QVERIFY2(rec.isEmpty(), qPrintable(d.name + QStringLiteral(": ") + rec.dump()));
            ++opened;
            // Gone without the quit question an entry window asks.
            for (QMdiSubWindow* s : w.mdiArea()->subWindowList())
                delete s;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top != &w && top->isVisible())
                    top->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(opened >= 30);
        // The ledger items and both reconciliations are alive.
        for (const char* name : {"mnuStkLegr2", "mnuStkLedTree2", "mnuPrtyStkLeg2", "mnuMR1", "mnuMROut2"})
            QVERIFY2(w.menuAction(QLatin1String(name))->isEnabled(), name);
    }

    void showFormsChecksTheFormDefinition()
    {
        MsgRecorder rec;
        G.intNewId = 1;
        G.intOldId = 2;
        auto cn = db::Connection::openMemory();
        MDIInv::ShowForms(cn, {}, QStringLiteral("mnuGDNSal2"));   // no such table
        QCOMPARE(rec.last().title, QStringLiteral("Quorvel internal error (ShowForms)"));
        QVERIFY(rec.last().text.startsWith(QStringLiteral("Quorvel library detected following error.\n\n")));
        QVERIFY(rec.last().text.endsWith(QStringLiteral("the screen by 'Print Screen' key and save it.")));
        cn->execScript(QStringLiteral("create table FormDef (FormDefId integer primary key, NewId integer, OldId integer, "
                                      "MenuName varchar(50), FormName varchar(50))"));
        cn->exec(QStringLiteral("insert into FormDef values (1, 1, 2, 'mnuGDNSal2', 'frmDCSale')"));
        cn->exec(QStringLiteral("insert into FormDef values (2, 1, 3, 'mnuGDNRet2', 'frmGDNReturn')"));
        rec.clear();
        MDIInv::ShowForms(cn, {}, QStringLiteral("mnuGDNSal2"));
        QVERIFY(rec.isEmpty());
        MDIInv::ShowForms(cn, {}, QStringLiteral("mnuGDNRet2"));   // another year's row
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("You have not defined which entry form you want to work on."
                                                 "Please go to menu 'Utilities\\Entry Form Setting' then start working."));
        QCOMPARE(rec.last().title, QStringLiteral("Informative message"));
        ResetContext();
    }

    void exitAndToolbar()
    {
        TestInstallation inst;
        MsgRecorder rec;
        MDIInv w;
        w.show();
        rec.answer(vbNo);
        w.menuAction(QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure you want to Exit?"));
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation question."));
        QCOMPARE(rec.last().buttons(), int(vbYesNo));
        QCOMPARE(rec.last().defaultButton(), 0);   // with no save left untold, Yes
        QVERIFY(w.isVisible());

        // Log Out by its shortcut, with nobody logged in.
        rec.clear();
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Nobody is logged in"));

        // The Window menu lists the open child windows.
        QWidget* listed = w.OpenMenuItem(QStringLiteral("mnuStkLegr2"));
        listed->setWindowTitle(QStringLiteral("Stock Ledger"));
        QMenu* windows = w.findChild<QMenu*>(QStringLiteral("mnuWind"));
        emit windows->aboutToShow();
        QCOMPARE(windows->actions().size(), 1);
        QCOMPARE(windows->actions().first()->text(), QStringLiteral("&1 Stock Ledger"));
        listed->parentWidget()->close();

        // A toolbar click before a company is chosen asks for one; afterwards it does nothing.
        rec.clear();
        G.intNewId = 0;
        w.toolbar()->actions().first()->trigger();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Please select the company then proceed."));
        QCOMPARE(rec.last().title, QStringLiteral("Informative message."));
        G.intNewId = qint16(inst.demo().newId);
        w.toolbar()->actions().first()->trigger();
        QCOMPARE(rec.count(), 1);

        // Exit answered Yes closes the main window with its child windows.
        QPointer<QWidget> child = w.OpenMenuItem(QStringLiteral("mnuGDNSal2"));
        rec.answer(vbYes);
        w.menuAction(QStringLiteral("mnuExit"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.isVisible());
        QVERIFY(child.isNull());
    }
};

QV_TEST_MAIN(TestMDIInv)
#include "tst_MDIInv.moc"
#include "moc_ShellFixture.cpp"

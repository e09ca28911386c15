// User administration as the supervisor and a new user meet it: the user
// list and entry, the rights tree and its ticks, the change of password, and
// the chooser of another installation's company and year.
#include "ShellFixture.h"
#include "admin/DemoUsers.h"
#include "admin/Installation.h"
#include "core/LibFun01.h"
#include "core/Password.h"
#include "core/UserMngInv.h"
#include "core/frmChangePwd.h"
#include "core/frmLoginInv.h"
#include "core/frmSelCompWIP.h"
#include "core/frmUserEntry.h"
#include "core/frmUserMaster.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "core/UserAdminWindows.h"
#include "reports/ReportWindows.h"
#include "support/ChildRun.h"
#include "support/PasswordCost.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WhenModal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

// The main window over the open test installation, nobody logged in.
struct Shell {
    // FormLoad's result is kept instead of asserted: QVERIFY returns from the function it stands
    // in, so inside a constructor it would not stop the test. Tests that need it check ok
    // themselves. The installation must exist before the shell is built.
    Shell()
    {
        ok = w.FormLoad();
        w.show();
    }
    MDIInv w;
    bool ok = false;
};

// Logs in through the login window; true on success.
bool login(MDIInv& w, const QString& name, const QString& password)
{
    // The dialog starts as a child of the main window. It is not shown: the boxes are filled and
    // the handler is called directly, which gives the result as a return value.
    auto* dlg = new frmLoginInv(&w);
    dlg->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(name);
    dlg->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
    const bool ok = dlg->cmdOk_Click();
    // A refused login's dialog is deleted here, so that repeated attempts leave no dialogs behind.
    // After a success it is not touched again.
    if (!ok)
        delete dlg;
    return ok;
}

// Runs `act` on the modal dialog that the next call of `opener` (the
// window whose button opens it) opens, then closes it if it is still open;
// an answer not yet run goes with that window.
template <class F>
void onModal(QObject* opener, F act)
{
    // Must be called before the click that opens the dialog. That click does not return until the
    // dialog closes, and the zero timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, opener, [act] {
        QWidget* m = QApplication::activeModalWidget();
        // With no modal window open m is null, so the answers test the pointer before using it.
        act(m);
        // A failed QVERIFY inside act returns from act alone, so this still runs. Without it the
        // dialog would stay open and the click that opened it would not come back.
        if (auto* d = qobject_cast<QDialog*>(m); d && d->isVisible())
            d->reject();
    });
}

// Counts the users whose NewId is the current G.intNewId. Val gives a floating number, which is
// exact for counts of this size.
int userCount() { return Val(GetFldVal(G.cnSec, QStringLiteral("select count(*) from UserMst where NewId = ?"), {G.intNewId})); }

// Looks the user up by name alone, without NewId, so it relies on the test names being unique in
// UserMst.
QString storedHash(const QString& name)
{
    return Str(GetFldVal(G.cnSec, QStringLiteral("select UserPass from UserMst where UserName = ?"), {name}));
}

// Reads the names as the list shows them, top to bottom, from column 1; column 0 holds the running
// number. The order is part of what the tests compare.
QStringList listNames(frmUserMaster& list)
{
    QStringList out;
    for (int r = 0; r < list.lvwTermMst->rows(); ++r)
        out << list.lvwTermMst->text(r, 1);
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each. The tests
// build an installation of their own, so none depends on what another has saved.
class TestUserAdmin : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterFakeWindows(); }
    // Qt Test calls this after a failed test as well, so the windows registered in init do not
    // stay registered for the next one.
    void cleanup() { UnregisterFakeWindows(); }

    // Three steps share one list window and one database: a table of new entries, an edit without
    // changes, and a name refused on leaving its box. Later steps count on the rows saved earlier:
    // 2 users at the start, 4 after the table.
    void newAndEditedUsers()
    {
        TestInstallation inst;
        Shell s;
        QVERIFY(s.ok);
        MsgRecorder rec;
        frmUserMaster list;
        QCOMPARE(listNames(list), QStringList({QStringLiteral("storekeeper"), QStringLiteral("viewer")}));
        // Column 3 exists in the list but has no width, so the operator does not see it.
        QCOMPARE(list.lvwTermMst->columnWidth(3), 0);

        // The rows run in order on the same data, so the refused attempts for Ravi come before the
        // one that saves him. The demo user storekeeper has code U1: " STOREKEEPER " and "u1" are
        // refused, which shows that case is ignored and outer spaces of the name too. The
        // confirmation, in contrast, is compared by case: r4vi is not r4vI. An empty title marks a
        // row that must be saved.
        const struct {
            const char* name;
            const char* sname;
            const char* code;
            const char* pass;
            const char* confirm;
            const char* message;
            const char* title;
        } cases[] = {
            {"", "", "", "", "", "Enter User Name.", "Validation Message"},
            {"   ", "", "", "", "", "Enter User Name.", "Validation Message"},
            {" STOREKEEPER ", "", "", "x", "x", "User Name already exist", "Validation Message"},
            {"Ravi", "", "u1", "x", "x", "User Code already exist", "Validation Message"},
            {"Ravi", " VIEWER", "", "x", "x", "User Short Name already exist", "Validation Message"},
            {"Ravi", "", "", "r4vi", "r4vI", "The Passward does not match the Confirm Passward, please reenter.",
             "Validation message"},
            {"Ravi", "", "", "r4vi", "r4vi", "User Entry Saved.", ""},
            // No code and no short name, like Ravi: accepted.
            {"Meena", "", "", "m33na", "m33na", "User Entry Saved.", ""},
        };
        for (const auto& c : cases) {
            rec.clear();
            const int before = userCount();
            // c can be captured by reference because the answer runs during the click below,
            // before this turn of the loop ends.
            onModal(&list, [&c](QWidget* m) {
                auto* e = qobject_cast<frmUserEntry*>(m);
                QVERIFY(e);
                QCOMPARE(e->windowTitle(), QStringLiteral("Add/Edit User Entry"));
                QTest::keyClicks(e->TxtName, QLatin1String(c.name));
                QTest::keyClicks(e->txtSName, QLatin1String(c.sname));
                QTest::keyClicks(e->txtCode, QLatin1String(c.code));
                QTest::keyClicks(e->txtPass, QLatin1String(c.pass));
                QTest::keyClicks(e->txtConfirmPass, QLatin1String(c.confirm));
                e->Command1_0->click();
            });
            list.Command1[0]->click();
            // One attempt gives one message, even when the entry breaks several rules, as the
            // first row with everything empty does.
            QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
            QCOMPARE(rec.last().text, QLatin1String(c.message));
            QCOMPARE(rec.last().title, QLatin1String(c.title));
            QCOMPARE(rec.last().icon(), int(vbInformation));
            // The expected title tells the two outcomes apart: refusals carry a validation title,
            // a save has none. So Ravi and Meena must each raise the count by 1 and the other rows
            // by 0.
            const bool saved = *c.title == 0;
            QCOMPARE(userCount(), before + (saved ? 1 : 0));
        }
        // The open list has been refreshed by the saves and is sorted by name, so Meena, saved
        // last, stands first.
        QCOMPARE(listNames(list), QStringList({QStringLiteral("Meena"), QStringLiteral("Ravi"), QStringLiteral("storekeeper"),
                                               QStringLiteral("viewer")}));
        // The running number counts from 1 in the order shown, so row 1 carries "2".
        QCOMPARE(list.lvwTermMst->text(1, 0), QStringLiteral("2"));
        // The stored value must not contain the typed password, yet must verify against it.
        const QString ravi = storedHash(QStringLiteral("Ravi"));
        QVERIFY(!ravi.contains(QStringLiteral("r4vi")));
        QVERIFY(VerifyPassword(ravi, QStringLiteral("r4vi")));

        // Editing a user and saving without a change keeps his name and password.
        rec.clear();
        // Row 2 is storekeeper now, since Meena and Ravi have moved in above him.
        list.lvwTermMst->setSelectedRow(2);
        onModal(&list, [](QWidget* m) {
            auto* e = qobject_cast<frmUserEntry*>(m);
            QVERIFY(e);
            QCOMPARE(e->TxtName->text(), QStringLiteral("storekeeper"));
            QCOMPARE(e->txtCode->text(), QStringLiteral("U1"));
            QVERIFY(e->txtPass->text().isEmpty());   // never read back
            e->Command1_0->click();
        });
        list.Command1[1]->click();
        QCOMPARE(rec.dump(), QStringLiteral("[|64] User Entry Saved."));
        // Logging in with the demo password proves that the empty password boxes left the stored
        // hash alone. LastDemoLogins lists storekeeper at 0 and viewer at 1.
        QVERIFY(login(s.w, QStringLiteral("storekeeper"), admin::LastDemoLogins().users.at(0).password));
        // Still 4 rows: the edit changed the existing user and did not add a second one.
        QCOMPARE(listNames(list).size(), 4);

        // A name already taken is refused as soon as the operator leaves the box.
        rec.clear();
        onModal(&list, [&rec](QWidget* m) {
            auto* e = qobject_cast<frmUserEntry*>(m);
            QVERIFY(e);
            // Qt sends focus changes to widgets of the active window. Without this wait the Tab
            // below might not count as leaving the box.
            QVERIFY(QTest::qWaitForWindowActive(e, kEventWaitMs));
            e->TxtName->setFocus();
            // The trailing space is deliberate: "viewer " must still be recognised as the taken
            // name viewer.
            QTest::keyClicks(e->TxtName, QStringLiteral("viewer "));
            QTest::keyClick(e->TxtName, Qt::Key_Tab);
            // The message is there before Save is pressed. The box is then emptied and gets the
            // focus back, so Tab does not carry the operator on to the next box.
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, QStringLiteral("User Name already exist"));
            QVERIFY(e->TxtName->text().isEmpty());
            QCOMPARE(QApplication::focusWidget(), e->TxtName);
        });
        list.Command1[0]->click();
        // onModal has rejected the dialog after the answer, so nothing was added to the 4 users.
        QCOMPARE(userCount(), 4);
    }

    void printAndEmptyList()
    {
        TestInstallation inst;
        RegisterReportWindows();
        MsgRecorder rec;
        {
            frmUserMaster list;
            QString caption;
            // Title and object name are joined so that one comparison covers both. If no window
            // opens the caption stays empty and the comparison fails without touching a null
            // pointer.
            onModal(&list, [&caption](QWidget* m) { caption = m ? m->windowTitle() + QLatin1Char('/') + m->objectName() : QString(); });
            list.Command1[3]->click();
            QCOMPARE(caption, QStringLiteral("User Master Report/RptTermMst"));
            // The print button also leaves the report's number in the global G.intRptDocId.
            QCOMPARE(G.intRptDocId, qint16(3));
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The first list is already gone when the table is emptied; the second one loads from an
        // empty table.
        G.cnSec->exec(QStringLiteral("delete from UserMst"));
        frmUserMaster empty;
        // The message comes while the window is being constructed. A dump reads [title|style]
        // text, and 64 is vbInformation; the title here is empty.
        QCOMPARE(rec.dump(), QStringLiteral("[|64] There is no record in the User master"));
        // Button 1 edits the selected user, so it has nothing to work on in an empty list; button
        // 2 is disabled along with it.
        QVERIFY(!empty.Command1[1]->isEnabled());
        QVERIFY(!empty.Command1[2]->isEnabled());
    }

    void rightsTreeTicks()
    {
        TestInstallation inst;
        Shell s;
        MsgRecorder rec;
        UserMngInv r;
        // The choice of users holds the two demo users. The supervisor su is not among them.
        QCOMPARE(r.Combo1->count(), 2);
        // Until a user's rights are loaded there is nothing to save, so Save and the password
        // controls start disabled.
        QVERIFY(!r.CmdSave->isEnabled() && !r.Text1->isEnabled() && !r.lblText2->isEnabled());
        QVERIFY(!r.cmdLoadRights_Click());
        QCOMPARE(rec.dump(), QStringLiteral("[|0] Select User "));
        r.Combo1->setCurrentIndex(r.Combo1->findText(QStringLiteral("viewer")));
        QVERIFY(r.cmdLoadRights_Click());
        // Loading swaps the two buttons: Save is on and Show is off until a save or Cancel, so the
        // user cannot be switched under a half-edited tree.
        QVERIFY(r.CmdSave->isEnabled() && !r.cmdLoadRights->isEnabled());

        // The tree follows the menu table: depth digits, tags, cleaned captions.
        TreeView* tree = r.TreeView1;
        // Node keys are the menu names, whose last digit is the depth: mnuMain0 hangs under the
        // root M, and mnuGDNSal2 under mnuDC1, one level up.
        QCOMPARE(tree->node(QStringLiteral("M"))->text(0), QStringLiteral("MainMenu"));
        QCOMPARE(tree->parentKey(QStringLiteral("mnuMain0")), QStringLiteral("M"));
        // The trailing spaces belong to the menu's caption and are kept.
        QCOMPARE(tree->node(QStringLiteral("mnuMain0"))->text(0), QStringLiteral("Main  "));
        QCOMPARE(tree->parentKey(QStringLiteral("mnuGDNSal2")), QStringLiteral("mnuDC1"));
        QCOMPARE(tree->node(QStringLiteral("mnuGDNSal2"))->text(0), QStringLiteral("GDN - Sales"));
        // The tag is not simply the key: mnuGDNSal2 carries "Entries", while the top menu mnuEnt0
        // carries its own name.
        QCOMPARE(r.NodeTag(QStringLiteral("mnuGDNSal2")), QStringLiteral("Entries"));
        QCOMPARE(r.NodeTag(QStringLiteral("mnuEnt0")), QStringLiteral("mnuEnt0"));
        QCOMPARE(tree->parentKey(QStringLiteral("mnu1Sum3")), QStringLiteral("mnuGDNRpt2"));
        // These two menu names must have no node, so no right can be given or taken for them.
        QVERIFY(!tree->hasNode(QStringLiteral("mnuLogIn")) && !tree->hasNode(QStringLiteral("l20ll")));
        // An ampersand that marks an access key is dropped, and one followed by a space is text
        // and stays: "R&eport" becomes "Report" but "Stock & Sales" keeps its sign.
        QCOMPARE(UserMngInv::CleanCaption(QStringLiteral("&Stock & Sales R&eport")), QStringLiteral("Stock & Sales Report"));
        // The viewer's rights are ticked, and nothing else.
        QStringList viewer;
        // The demo rights may name items that have no node; those are left out before comparing.
        for (const QString& key : admin::DemoViewerRights())
            if (tree->hasNode(key))
                viewer << key;
        const QStringList ticked = r.TickedKeys();
        // Compared as sets, because the demo list need not follow the order of the tree.
        QCOMPARE(QSet<QString>(ticked.begin(), ticked.end()), QSet<QString>(viewer.begin(), viewer.end()));
        QVERIFY(tree->isChecked(QStringLiteral("mnuStkVal2")));

        // Sets the box in code. The editor reacts to the change of state itself, so parents and
        // items follow without a mouse click.
        auto tick = [&](const char* key, bool on) {
            tree->node(QLatin1String(key))->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        };
        // Listed in tree order, because TickedKeys is compared as an ordered list below.
        const QStringList gdnSalesRegisters = {QStringLiteral("mnu1DtWs3"), QStringLiteral("mnu1Prty3"), QStringLiteral("mnuPrtPrd3"),
                                               QStringLiteral("mnu1PrdWise3"), QStringLiteral("mnu1Sum3")};
        // Main's items: Change Password, User Master, User Rights, the masters.
        QStringList mainMenu = {QStringLiteral("M"), QStringLiteral("mnuMain0")};
        // The expected keys are built from the menu table, so a new rights-controlled item
        // directly under Main joins the expectation by itself.
        for (const MenuItemDef& d : InvMenuTable())
            if (d.parent == QLatin1String("mnuMain0") && IsRightsControlled(d.name))
                mainMenu << d.name;
        // Guards the loop above: if it found nothing, the comparison would expect too little.
        QVERIFY(mainMenu.contains(QStringLiteral("mnuUsrRights1")) && mainMenu.contains(QStringLiteral("mnuPrdMst1")));
        // Ticking a submenu does not always reach its items. mnuGDNRpt2 gives its 3 ancestors,
        // itself and 5 items, so 9 ticks; mnuDC1 gives its 2 ancestors and itself, so 3. A top
        // menu such as mnuMain0 does tick what lies under it. Upwards, a tick reaches the root,
        // but clearing leaves the ancestors ticked.
        const struct {
            const char* what;
            std::function<void()> act;
            QStringList ticked;
        } cases[] = {
            {"a submenu of five ticks its items and its parents", [&] { tick("mnuGDNRpt2", true); },
             QStringList({QStringLiteral("M"), QStringLiteral("mnuRpt0"), QStringLiteral("mnuGDNRpts1"), QStringLiteral("mnuGDNRpt2")}) +
                 gdnSalesRegisters},
            {"clearing an item leaves its parents ticked",
             [&] {
                 // Nine ticks after the first step, eight after the second: mnu1Sum3 is the last
                 // of the five, so mid(0, 4) is what remains of them.
                 tick("mnuGDNRpt2", true);
                 tick("mnu1Sum3", false);
             },
             QStringList({QStringLiteral("M"), QStringLiteral("mnuRpt0"), QStringLiteral("mnuGDNRpts1"), QStringLiteral("mnuGDNRpt2")}) +
                 gdnSalesRegisters.mid(0, 4)},
            {"clearing a submenu of five clears its items", [&] {
                 // The first step is needed so that there are items to clear. Afterwards the
                 // submenu and its five items are gone and the three ancestors stay.
                 tick("mnuGDNRpt2", true);
                 tick("mnuGDNRpt2", false);
             },
             {QStringLiteral("M"), QStringLiteral("mnuRpt0"), QStringLiteral("mnuGDNRpts1")}},
            {"a submenu of nine ticks only itself and its parents", [&] { tick("mnuDC1", true); },
             {QStringLiteral("M"), QStringLiteral("mnuEnt0"), QStringLiteral("mnuDC1")}},
            {"an item ticks its parents", [&] { tick("mnuChPWD1", true); },
             {QStringLiteral("M"), QStringLiteral("mnuMain0"), QStringLiteral("mnuChPWD1")}},
            {"a top menu ticks everything read under it", [&] { tick("mnuMain0", true); }, mainMenu},
        };
        for (const auto& c : cases) {
            // Setting a box to the state it already has is no change for Qt and starts nothing.
            // Ticking the root first makes the clearing a real change that empties the whole tree,
            // whatever the last case left.
            tick("M", true);
            tick("M", false);
            QVERIFY2(r.TickedKeys().isEmpty(), c.what);
            c.act();
            // The order counts here: keys come back in tree order, not in the order they were
            // ticked.
            QCOMPARE(r.TickedKeys(), c.ticked);
        }
        // The root clears and ticks the whole tree.
        tick("M", false);
        QVERIFY(r.TickedKeys().isEmpty());
        tick("M", true);
        // With the root ticked, the number of ticks equals the number of nodes, the root included.
        QCOMPARE(r.TickedKeys().size(), tree->nodeCount());

        // A false row hides its item: the editor does not show it as a right.
        r.cmdCancel_Click();
        // Cancel also clears the section. The first load needed no choice of it, but from here on
        // one must be made, which is why the next load is refused.
        QCOMPARE(r.Combo2->currentIndex(), -1);
        QVERIFY(r.cmdLoadRights->isEnabled() && !r.CmdSave->isEnabled() && tree->nodeCount() == 0);
        r.Combo1->setCurrentIndex(r.Combo1->findText(QStringLiteral("storekeeper")));
        rec.clear();
        QVERIFY(!r.cmdLoadRights_Click());
        QCOMPARE(rec.dump(), QStringLiteral("[|0] Select Section "));
        r.Combo2->setCurrentIndex(0);
        QVERIFY(r.cmdLoadRights_Click());
        QVERIFY(tree->isChecked(QStringLiteral("mnuGDNSal2")));
        // This item has a stored row that refuses it, and the row must not show up as a tick just
        // because it exists.
        QVERIFY(!tree->isChecked(admin::DemoStoreKeeperRefused()));
    }

    // Follows one set of ticks through the whole path: from the tree to the rows of UserRights,
    // and from there to the menus after login.
    void savedRightsAreTheMenusAtLogin()
    {
        TestInstallation inst;
        Shell s;
        MsgRecorder rec;
        UserMngInv r;
        r.Combo1->setCurrentIndex(r.Combo1->findText(QStringLiteral("viewer")));
        r.cmdLoadRights_Click();
        TreeView* tree = r.TreeView1;
        // On and then off, so that the demo rights are cleared by a real change of the root.
        tree->node(QStringLiteral("M"))->setCheckState(0, Qt::Checked);
        tree->node(QStringLiteral("M"))->setCheckState(0, Qt::Unchecked);
        tree->node(QStringLiteral("mnuGDNRpt2"))->setCheckState(0, Qt::Checked);
        tree->node(QStringLiteral("mnuChPWD1"))->setCheckState(0, Qt::Checked);
        tree->node(QStringLiteral("mnuGDNSal2"))->setCheckState(0, Qt::Checked);
        // Taken before the save, this list is the yardstick for both the rows and the menus below.
        const QStringList ticked = r.TickedKeys();

        // Passwords that differ: nothing is saved, Save waits for Cancel and Show.
        QTest::keyClicks(r.Text1, QStringLiteral("n3w-pass"));
        // Differs from the first box in the case of the last letter only.
        QTest::keyClicks(r.Text2, QStringLiteral("n3w-pasS"));
        QVERIFY(!r.CmdSave_Click());
        QCOMPARE(rec.dump(), QStringLiteral("[|0] Password not Confirmed"));
        QVERIFY(!r.CmdSave->isEnabled());
        // UserId 2 is the viewer. The newly ticked mnuGDNSal2 has no row, so a failed confirmation
        // holds back the rights and not just the password.
        QCOMPARE(Val(GetFldVal(G.cnSec, QStringLiteral("select count(*) from UserRights where UserId = 2 and MenuName = 'mnuGDNSal2'"))),
                 0.0);

        rec.clear();
        r.Text2->clear();
        QTest::keyClicks(r.Text2, QStringLiteral("n3w-pass"));
        // The handler is called directly because the refusal has disabled the button, and a click
        // on a disabled button does nothing.
        QVERIFY(r.CmdSave_Click());
        QCOMPARE(rec.dump(), QStringLiteral("[Information|64] Rights saved."));
        // Unlike Cancel, a save leaves the tree filled while Show becomes available again.
        QVERIFY(r.cmdLoadRights->isEnabled() && tree->nodeCount() > 0);

        // The rows follow the tree, one for each tick, granted.
        const db::Table rows = G.cnSec->fetchAll(
            QStringLiteral("select MenuName, Rights, SecCd, MdlName from UserRights where UserId = 2 and NewId = ? order by UserRightsId"),
            {G.intNewId});
        QStringList saved;
        for (int i = 0; i < rows.size(); ++i) {
            saved << rows.value(i, QStringLiteral("MenuName")).toString();
            QCOMPARE(rows.value(i, QStringLiteral("Rights")).toInt(), 1);
            QCOMPARE(rows.value(i, QStringLiteral("SecCd")).toString(), InvSectionCode());
            QCOMPARE(rows.value(i, QStringLiteral("MdlName")).toString(), InvSectionCode());
        }
        // The query orders by UserRightsId, so this also checks that the rows were written in tree
        // order.
        QCOMPARE(saved, ticked);
        // mnuChPWD1 was ticked after mnuGDNRpt2 but is saved before it, since Main comes earlier
        // in the tree.
        QCOMPARE(saved.mid(0, 3), QStringList({QStringLiteral("M"), QStringLiteral("mnuMain0"), QStringLiteral("mnuChPWD1")}));

        // The viewer logs in with the new password and sees exactly those menus.
        QVERIFY(!login(s.w, QStringLiteral("viewer"), admin::LastDemoLogins().users.at(1).password));
        QVERIFY(login(s.w, QStringLiteral("viewer"), QStringLiteral("n3w-pass")));
        for (QAction* a : s.w.menuActions()) {
            if (!IsRightsControlled(a->objectName()))
                continue;
            QVERIFY2(a->isVisible(), qPrintable(a->objectName()));
            // Comparing the two values checks both directions: ticked items are enabled and
            // unticked ones are not. The unticked ones stay visible, greyed out.
            QVERIFY2(a->isEnabled() == ticked.contains(a->objectName()), qPrintable(a->objectName()));
        }
    }

    void changeOfOwnPassword()
    {
        TestInstallation inst;
        Shell s;
        MsgRecorder rec;
        // With nobody logged in Open returns null and gives a message instead of a window.
        QVERIFY(!frmChangePwd::Open());
        QCOMPARE(rec.dump(), QStringLiteral("[Informative message|64] No user has been log on currently."));

        const QString old = admin::LastDemoLogins().users.at(0).password;
        QVERIFY(login(s.w, QStringLiteral("storekeeper"), old));
        rec.clear();
        // A null oldPass stands for the real old password, while "" means the box is left empty,
        // which is a wrong password. The row that succeeds has to be last, because old no longer
        // fits after it. Its confirmation ends in a space, so outer spaces do not count as a
        // difference.
        const struct {
            const char* oldPass;
            const char* newPass;
            const char* confirm;
            QString message;
            int style;
            const char* title;
        } userCases[] = {
            {"wrong", "n3w", "n3w", QStringLiteral("Old password is incorrect.\nPasswords are case sensitive."), vbCritical,
             "Change Password"},
            {"", "n3w", "n3w", QStringLiteral("Old password is incorrect.\nPasswords are case sensitive."), vbCritical,
             "Change Password"},
            {nullptr, "n3w", "n3W", QStringLiteral("New Password and Confirm New Password are not same."), vbCritical,
             "Change Password"},
            {nullptr, "n3w-storekeeper", "n3w-storekeeper ", QStringLiteral("Your password has been changed."), vbInformation,
             "Change Password"},
        };
        for (const auto& c : userCases) {
            // The caller owns the window that Open returns, so each row gets a new one with empty
            // boxes.
            std::unique_ptr<frmChangePwd> w(frmChangePwd::Open());
            QVERIFY(w);
            QCOMPARE(w->txtUsrName->text(), QStringLiteral("storekeeper"));
            QVERIFY(w->txtUsrName->isReadOnly());
            // An ordinary user's new password is limited to 20 characters; the supervisor's box
            // below allows 50.
            QCOMPARE(w->txtNewPass->maxLength(), 20);
            QTest::keyClicks(w->txtOldPass, c.oldPass ? QString::fromLatin1(c.oldPass) : old);
            QTest::keyClicks(w->txtNewPass, QLatin1String(c.newPass));
            QTest::keyClicks(w->txtConPass, QLatin1String(c.confirm));
            // Cleared after the typing, so that the count covers Save alone.
            rec.clear();
            w->cmdSave->click();
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, c.message);
            QCOMPARE(rec.last().style, c.style);
            QCOMPARE(rec.last().title, QLatin1String(c.title));
        }
        // Both halves are needed: the old password is refused and the new one, typed without the
        // space, is accepted.
        QVERIFY(!login(s.w, QStringLiteral("storekeeper"), old));
        QVERIFY(login(s.w, QStringLiteral("storekeeper"), QStringLiteral("n3w-storekeeper")));

        // The supervisor: the old password's message has no icon and no title;
        // an empty new password is refused; the new one logs in.
        QVERIFY(login(s.w, QStringLiteral("su"), QString::fromLatin1(TestInstallation::kPassword)));
        // Two spaces count as an empty password. In the last row the old password has a leading
        // space and the new one a trailing space, and both are accepted. As above, the row that
        // changes the password comes last.
        const struct {
            QString oldPass, newPass, confirm, message;
            int style;
            QString title;
        } suCases[] = {
            {QStringLiteral("nope"), QStringLiteral("x"), QStringLiteral("x"),
             QStringLiteral("Old password is incorrect.\nPasswords are case sensitive."), vbOKOnly, QString()},
            {QString::fromLatin1(TestInstallation::kPassword), QStringLiteral("  "), QStringLiteral("  "),
             QStringLiteral("The new password must not be empty."), vbCritical, QStringLiteral("Change Password")},
            {QStringLiteral(" ") + QString::fromLatin1(TestInstallation::kPassword), QStringLiteral("new-su-pass "),
             QStringLiteral("new-su-pass"), QStringLiteral("Your password has been changed."), vbInformation,
             QStringLiteral("Change Password")},
        };
        for (const auto& c : suCases) {
            std::unique_ptr<frmChangePwd> w(frmChangePwd::Open());
            QCOMPARE(w->txtUsrName->text(), QStringLiteral("su"));
            QCOMPARE(w->txtNewPass->maxLength(), 50);
            w->txtOldPass->setText(c.oldPass);
            w->txtNewPass->setText(c.newPass);
            w->txtConPass->setText(c.confirm);
            rec.clear();
            w->cmdSave_Click();
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, c.message);
            QCOMPARE(rec.last().style, c.style);
            QCOMPARE(rec.last().title, c.title);
        }
        // su's password is changed as well, so the fixture's password must fail before the new one
        // is tried.
        QVERIFY(!login(s.w, QStringLiteral("su"), QString::fromLatin1(TestInstallation::kPassword)));
        QVERIFY(login(s.w, QStringLiteral("su"), QStringLiteral("new-su-pass")));
    }

    // The change of password stores the new one at the program's interactive
    // cost, the supervisor's and a user's: seen in a process of its own that
    // keeps the program's cost (the tests otherwise hash at the least).
    void changedPasswordsAreStoredAtTheInteractiveCost()
    {
        // The test runs twice. In the normal process it starts itself again in a child, checks the
        // outcome and returns; in the child this condition is false and the real body below runs.
        if (!InHarnessChild()) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QV_TEST_PROGRAM_PASSWORD_COST"), QStringLiteral("1"));
            // The name passed here must equal this function's name, because it selects what the
            // child runs. Renaming the function means changing the string too.
            const ChildRun run = RunChildTests({QStringLiteral("changedPasswordsAreStoredAtTheInteractiveCost")}, env, kProgramWaitMs);
            // A clean exit is not enough: a run whose test was skipped can also exit with 0, so
            // the output must report no skipped test.
            QVERIFY2(run.finished && run.exitCode == 0 && run.output.contains(QLatin1String(", 0 skipped")), qPrintable(run.output));
            return;
        }
        TestInstallation inst;
        Shell s;
        MsgRecorder rec;
        const struct {
            QString name, oldPass, newPass;
        } cases[] = {
            {QStringLiteral("su"), QString::fromLatin1(TestInstallation::kPassword), QStringLiteral("costly-su")},
            {QStringLiteral("storekeeper"), admin::LastDemoLogins().users.at(0).password, QStringLiteral("costly-user")},
        };
        for (const auto& c : cases) {
            QVERIFY2(login(s.w, c.name, c.oldPass), qPrintable(c.name));
            std::unique_ptr<frmChangePwd> w(frmChangePwd::Open());
            QVERIFY(w);
            w->txtOldPass->setText(c.oldPass);
            w->txtNewPass->setText(c.newPass);
            w->txtConPass->setText(c.newPass);
            rec.clear();
            QVERIFY2(w->cmdSave_Click(), qPrintable(rec.dump()));
            // The two hashes live in different places: the supervisor's in usPass of the first
            // QVCompSettings row of the system database, a user's in UserMst. Spaces around the
            // former are trimmed before it is checked.
            const QString stored =
                c.name == QLatin1String("su")
                    ? Str(GetFldVal(G.cnSys, QStringLiteral("select usPass from QVCompSettings order by QVCompSettingsId"))).trimmed()
                    : storedHash(c.name);
            QVERIFY2(VerifyPassword(stored, c.newPass), qPrintable(c.name));
            // Verifying comes first, so the cost is read from the hash of the new password and not
            // from one left over.
            QVERIFY2(StoredHashCost(stored) == InteractiveHashCost(), qPrintable(c.name + QLatin1String(": ") + stored));
        }
    }

    // The user entry (a new user, and a user given a new password) and the
    // rights editor store passwords at the program's interactive cost, in a
    // process of its own as above.
    void userWindowsStorePasswordsAtTheInteractiveCost()
    {
        // The same split as in the test above: the parent starts the child and judges it, and the
        // child does the work.
        if (!InHarnessChild()) {
            QProcessEnvironment env;
            env.insert(QStringLiteral("QV_TEST_PROGRAM_PASSWORD_COST"), QStringLiteral("1"));
            const ChildRun run = RunChildTests({QStringLiteral("userWindowsStorePasswordsAtTheInteractiveCost")}, env, kProgramWaitMs);
            QVERIFY2(run.finished && run.exitCode == 0 && run.output.contains(QLatin1String(", 0 skipped")), qPrintable(run.output));
            return;
        }
        TestInstallation inst;
        Shell s;
        QVERIFY(s.ok);
        MsgRecorder rec;
        frmUserMaster list;
        // The user entry as the list opens it (a new user, or the user picked).
        auto entry = [&list](const QString& pick, const QString& name, const QString& password) {
            // Armed before the click, as the click blocks until the entry closes. name and
            // password are captured by value, so the answer has its own copies.
            WhenModal(QStringLiteral("frmUserEntry"), [name, password](QDialog* d) {
                auto* e = qobject_cast<frmUserEntry*>(d);
                QVERIFY(e);
                // An empty name leaves the box as the entry filled it, so an edited user keeps his
                // name.
                if (!name.isEmpty())
                    e->TxtName->setText(name);
                e->txtPass->setText(password);
                e->txtConfirmPass->setText(password);
                e->Command1_0->click();
                // The entry closes itself after a successful save.
                QVERIFY(!e->isVisible());
            });
            if (pick.isEmpty()) {
                list.Command1[0]->click();
                return;
            }
            // Found by name, since rows shift: storekeeper is row 0 at first but row 1 once Ravi
            // has been added.
            const int row = listNames(list).indexOf(pick);
            // A failure here returns from entry alone. No message is recorded then, so the count
            // of 1 expected below fails the test as well.
            QVERIFY(row >= 0);
            list.lvwTermMst->setSelectedRow(row);
            list.Command1[1]->click();
        };
        // The three places run in order on one installation and each sets a different user's
        // password, so no hash is overwritten by a later row.
        const struct {
            const char* place;
            QString user, password;
            std::function<void()> store;
        } places[] = {
            {"a new user's entry", QStringLiteral("Ravi"), QStringLiteral("r4vi-costly"),
             [&] { entry(QString(), QStringLiteral("Ravi"), QStringLiteral("r4vi-costly")); }},
            {"an edited user's entry", QStringLiteral("storekeeper"), QStringLiteral("st0re-costly"),
             [&] { entry(QStringLiteral("storekeeper"), QString(), QStringLiteral("st0re-costly")); }},
            {"the rights editor", QStringLiteral("viewer"), QStringLiteral("v1ew-costly"),
             [&] {
                 // The editor lives for this step only. Rights are loaded and saved unchanged,
                 // because the password is stored by the same Save.
                 UserMngInv r;
                 r.Combo1->setCurrentIndex(r.Combo1->findText(QStringLiteral("viewer")));
                 QVERIFY(r.cmdLoadRights_Click());
                 r.Text1->setText(QStringLiteral("v1ew-costly"));
                 r.Text2->setText(QStringLiteral("v1ew-costly"));
                 QVERIFY(r.CmdSave_Click());
             }},
        };
        for (const auto& p : places) {
            const QString before = storedHash(p.user);
            rec.clear();
            p.store();
            QVERIFY2(rec.count() == 1, qPrintable(QLatin1String(p.place) + QLatin1String(": ") + rec.dump()));
            const QString stored = storedHash(p.user);
            // The stored value must differ from the one read before the step, so a hash that was
            // already there cannot pass for the new one.
            QVERIFY2(stored != before && VerifyPassword(stored, p.password), p.place);
            QVERIFY2(StoredHashCost(stored) == InteractiveHashCost(), qPrintable(QLatin1String(p.place) + QLatin1String(": ") + stored));
        }
    }

    void menuItemsOpenTheWindows()
    {
        TestInstallation inst;
        RegisterUserAdminWindows();
        Shell s;
        MsgRecorder rec;
        QVERIFY(login(s.w, QStringLiteral("su"), QString::fromLatin1(TestInstallation::kPassword)));
        // Drops whatever the login reported, so that the check at the end covers the opening of
        // the windows alone.
        rec.clear();
        const struct {
            const char* item;
            const char* window;
        } items[] = {{"mnuUsrMst1", "frmUserMaster"}, {"mnuUsrRights1", "UserMngInv"}, {"mnuChPWD1", "frmChangePwd"}};
        for (const auto& i : items) {
            QAction* a = s.w.menuAction(QLatin1String(i.item));
            QVERIFY2(a->isEnabled(), i.item);
            // Returns the window without blocking, so it can be examined and closed here.
            QWidget* w = s.w.OpenMenuItem(QLatin1String(i.item));
            QVERIFY2(w, i.item);
            QCOMPARE(w->objectName(), QLatin1String(i.window));
            QVERIFY(w->isVisible());
            QCOMPARE(s.w.OpenMenuItem(QLatin1String(i.item)), w);   // one instance
            w->close();
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // Takes back the windows registered at the top of this test, so that they do not remain
        // for the tests that follow.
        for (const char* name : {"frmUserMaster", "UserMngInv", "frmChangePwd"})
            UnregisterWindow(QLatin1String(name));
    }

    void sourceCompanyOfAnotherInstallation()
    {
        TestInstallation inst;
        MsgRecorder rec;
        QTemporaryDir other;
        admin::CreateInstallation(other.path(), QStringLiteral("pw"));
        // Beta is added before Alpha on purpose: the tree must list companies by name, and the
        // order of creation would give the opposite result.
        const int beta = admin::AddCompany(other.path(), admin::CompanyInfo{QStringLiteral("Beta Works")});
        const int beta1 = admin::AddYear(other.path(), beta, QDate(2023, 4, 1), QDate(2024, 3, 31));
        const int beta2 = admin::AddYear(other.path(), beta, QDate(2024, 4, 1), QDate(2025, 3, 31));
        const int alpha = admin::AddCompany(other.path(), admin::CompanyInfo{QStringLiteral("Alpha Traders")});
        admin::AddYear(other.path(), alpha, QDate(2024, 4, 1), QDate(2025, 3, 31));
        // The account must be missing at first, or finding it after the window is shown would
        // prove nothing. It belongs to the open installation, not to the other one.
        QVERIFY(!G.cnMst->query(QStringLiteral("select ActId from ActMst where ActId = 29")).next());

        frmSelCompWIP dlg;
        dlg.setWindowTitle(QStringLiteral("Select Company & Financial Year"));
        // The connection is opened before the window is shown; the tree is filled from the other
        // installation's folder.
        QVERIFY(dlg.OpenConnection(other.path()));
        dlg.show();
        TreeView* tree = dlg.TvwNewOld;
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Alpha Traders"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Beta Works"));
        // Keys are a letter and an id: N with the company's id for the top level, O with the
        // year's id for the years below it.
        QCOMPARE(tree->node(QStringLiteral("O%1").arg(beta2))->text(0), QStringLiteral("From   01/Apr/2024  To  31/Mar/2025"));
        QCOMPARE(tree->node(QStringLiteral("N%1").arg(beta))->child(0)->text(0), QStringLiteral("From   01/Apr/2023  To  31/Mar/2024"));
        // Showing the window makes sure the tax account exists.
        auto acct = G.cnMst->query(QStringLiteral("select ActName, ActGrpId, NewId from ActMst where ActId = 29"));
        QVERIFY(acct.next());
        QCOMPARE(acct.str(QStringLiteral("ActName")), QStringLiteral("TDS"));
        QCOMPARE(acct.value(1).toInt(), 24);
        // Lets go of the recordset before the same table is updated further down.
        acct = db::Recordset();

        // A company node, or nothing chosen, is not a year.
        dlg.cmdOk->click();
        tree->setCurrentItem(tree->node(QStringLiteral("N%1").arg(beta)));
        dlg.cmdOk->click();
        // Two refusals: the first click had nothing chosen, the second had a company node. The
        // window stays open after both.
        QCOMPARE(rec.count(), 2);
        QCOMPARE(rec.last().text, QStringLiteral("Please select year."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        QVERIFY(dlg.isVisible());
        tree->setCurrentItem(tree->node(QStringLiteral("O%1").arg(beta1)));
        dlg.cmdOk->click();
        QVERIFY(!dlg.isVisible());
        // The chosen year gives two ids: the company's goes to G.intMrgNewId and the year's to
        // G.intMrgOldId.
        QCOMPARE(int(G.intMrgNewId), beta);
        QCOMPARE(int(G.intMrgOldId), beta1);

        // Cancel hands back 0; an account 29 that exists is left as it is.
        G.cnMst->exec(QStringLiteral("update ActMst set ActName = 'Kept' where ActId = 29"));
        frmSelCompWIP cancelled;
        QVERIFY(cancelled.OpenConnection(other.path()));
        cancelled.show();
        // A year is selected before Cancel, and the globals still hold the ids of the earlier
        // choice. The zeros can therefore come from Cancel alone.
        cancelled.TvwNewOld->setCurrentItem(cancelled.TvwNewOld->node(QStringLiteral("O%1").arg(beta2)));
        cancelled.cmdCancel->click();
        QCOMPARE(G.intMrgNewId, qint16(0));
        QCOMPARE(G.intMrgOldId, qint16(0));
        QCOMPARE(Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = 29"))), QStringLiteral("Kept"));

        // A folder without an installation of this program, or whose system
        // file is a link to somewhere else, is refused with a message.
        QTemporaryDir empty;
        QTemporaryDir linked;
        // The link leads to a working system file, so following it would succeed; the refusal has
        // to come from noticing the link.
        QVERIFY(QFile::link(QDir(other.path()).filePath(QStringLiteral("QVSYSDB.MDB")),
                            QDir(linked.path()).filePath(QStringLiteral("QVSYSDB.MDB"))));
        for (const QString& folder : {empty.path(), linked.path()}) {
            rec.clear();
            frmSelCompWIP none;
            QVERIFY(!none.OpenConnection(folder));
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, QStringLiteral("The folder %1 holds no installation of this program.").arg(folder));
            // Showing the window after a refused folder must still work and gives an empty tree.
            none.show();
            QCOMPARE(none.TvwNewOld->nodeCount(), 0);
        }
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file needs
// its generated code compiled in that same file.
QV_TEST_MAIN(TestUserAdmin)
#include "tst_UserAdmin.moc"
#include "moc_ShellFixture.cpp"

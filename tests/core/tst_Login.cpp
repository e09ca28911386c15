// Company and year choice, company information, login with menu rights and
// the edit and delete password, driven through their windows with key strokes.
#include "ShellFixture.h"
#include "admin/DemoUsers.h"
#include "admin/Installation.h"
#include "core/LibFun01.h"
#include "core/QVChkRgt.h"
#include "core/frmCompInfo.h"
#include "core/Customisation.h"
#include "core/frmLoginInv.h"
#include "core/frmSelAccInv.h"
#include "masters/frmActMst.h"
#include "platform/ui/TreeView.h"
#include "schema/Schema.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace ui;

namespace {

// The main window after start on the installation (no company chosen).
struct Started {
    // The window object is a member and so exists before this body runs. The context must still be
    // started before FormLoad, which works on the installation in the folder.
    explicit Started(const QString& folder)
    {
        StartContextIn(folder);
        ok = w.FormLoad();
        w.show();
    }
    MDIInv w;
    // Keeps the result of FormLoad for the test to check, since a failed QVERIFY in here would
    // merely leave the constructor and let the test go on.
    bool ok = false;
};

// Keys are a letter and an id: "N" with the company's id for a company, "O" with the year's id for
// one of its years. The cast relies on the chooser's tree being a ui::TreeView.
QTreeWidgetItem* nodeWithKey(QTreeWidget* tree, const QString& key)
{
    return static_cast<ui::TreeView*>(tree)->node(key);
}

// visualItemRect answers in coordinates of the viewport, so the click has to go there and not to
// the tree itself. The item must be showing: one under a collapsed parent has no rectangle to
// click.
void clickNode(QTreeWidget* tree, QTreeWidgetItem* item)
{
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

// Types the name and password with Enter moving between the boxes: Enter in
// the password box moves to OK, and Enter on OK logs in.
void typeLogin(frmLoginInv* login, const QString& name, const QString& password)
{
    auto* user = login->findChild<QLineEdit*>(QStringLiteral("txtUserName"));
    auto* pass = login->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    // Key strokes and focus checks need the active window, hence the wait before the first key.
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login, kEventWaitMs));
    user->setFocus();
    // Typing replaces the selection, so a name left from an earlier attempt does not stay in front
    // of the new one.
    user->selectAll();
    QTest::keyClicks(user, name);
    QTest::keyClick(FocusForKeys(), Qt::Key_Return);
    // The focus may move only after the key event has been handled, so the check is repeated until
    // it holds or the time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), pass, kEventWaitMs);
    pass->selectAll();
    QTest::keyClicks(pass, password);
    QTest::keyClick(FocusForKeys(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), login->findChild<QWidget*>(QStringLiteral("cmdOK")), kEventWaitMs);
    QVERIFY(login->isVisible());   // the first Enter only moves on
    QTest::keyClick(FocusForKeys(), Qt::Key_Return);
}

// Chooses the demo company's year in the chooser and returns the login window.
frmLoginInv* chooseDemoYear(MDIInv& w, const TestInstallation& inst)
{
    // Closed windows waiting for deferred deletion are still children of the main window. Without
    // this the findChild calls below could return an old chooser or login window instead of the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // windows closed before
    w.menuAction(QStringLiteral("mnuSelComp"))->trigger();
    auto* chooser = w.findChild<frmSelAccInv*>(QStringLiteral("frmSelAccInv"));
    // Callers test the result, so a chooser that did not open ends in a failed check there and not
    // in a crash here.
    if (!chooser)
        return nullptr;
    auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("TvwNewOld"));
    // Picks the year node, since a company node alone is refused by OK.
    clickNode(tree, nodeWithKey(tree, QStringLiteral("O%1").arg(inst.demo().oldId)));
    chooser->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    // Null when no login window is there, for instance because the year could not be opened.
    return w.findChild<frmLoginInv*>(QStringLiteral("frmLoginInv"));
}

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT

    // One installation shared by the table-driven cases (made on first use).
    std::unique_ptr<TestInstallation> m_shared;
    // Copied when the shared installation is made. LastDemoLogins speaks of the latest one, and
    // tests that make their own would otherwise put other passwords in its place.
    admin::DemoLogins m_sharedLogins;
    // Making an installation once saves repeating it for each data row. Tests that use it call
    // open() themselves, because a test in between may have pointed G at another installation.
    // They must also leave its tables as they found them.
    TestInstallation* shared()
    {
        if (!m_shared) {
            m_shared = std::make_unique<TestInstallation>();
            m_sharedLogins = admin::LastDemoLogins();
        }
        return m_shared.get();
    }

private slots:
    void init() { RegisterFakeWindows(); }
    // Qt Test runs this after each test function and data row, also when a check failed, so the
    // registration made in init never piles up.
    void cleanup() { UnregisterFakeWindows(); }
    void cleanupTestCase() { m_shared.reset(); }

    // The whole road of a new user on a fresh demo installation.
    void companyYearAndLogins()
    {
        // Has an installation of its own, as it walks from a start without a company to several
        // logins and changes what G holds on the way.
        TestInstallation inst;
        const admin::DemoLogins logins = admin::LastDemoLogins();
        // The first demo user is the storekeeper; the checks below expect user id 1 for him.
        const admin::DemoLogin keeper = logins.users.at(0);
        Started s(inst.folder());
        QVERIFY(s.ok);
        MsgRecorder rec;

        // Opens the chooser, since the installation already holds a company.
        s.w.ShowStartWindow();
        auto* chooser = s.w.findChild<frmSelAccInv*>(QStringLiteral("frmSelAccInv"));
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("TvwNewOld"));
        QTreeWidgetItem* company = nodeWithKey(tree, QStringLiteral("N%1").arg(inst.demo().newId));
        QCOMPARE(company->text(0), QStringLiteral("Quorvel Demo Engineering Works"));
        QCOMPARE(company->child(0)->text(0), QStringLiteral("From   01/Apr/2024  To  31/Mar/2025"));

        // OK with nothing clicked, on a company node, and after collapsing a company.
        auto* ok = chooser->findChild<QPushButton*>(QStringLiteral("cmdOk"));
        ok->click();
        clickNode(tree, company);
        ok->click();
        clickNode(tree, company->child(0));
        // Collapsing the company hides the year just clicked, and OK must then no longer accept
        // it.
        company->setExpanded(false);
        ok->click();
        // One notice for each of the three presses, and all alike in text, title and icon.
        QCOMPARE(rec.count(), 3);
        for (const auto& m : rec.messages()) {
            QCOMPARE(m.text, QStringLiteral("Please select year."));
            QCOMPARE(m.title, QStringLiteral("Validation Message"));
            QCOMPARE(m.icon(), int(vbInformation));
        }
        // A refused OK must not have set a company on the way.
        QCOMPARE(G.intNewId, qint16(0));
        chooser->close();

        // The year chosen: company, year, dates, panels, every connection, the
        // login; the words of an earlier user's save go with the earlier company.
        rec.clear();
        // Puts a text into the panel beforehand, so that finding it empty after the choice proves
        // that it was cleared.
        s.w.SetPanel(MDIInv::kSavePanel, QStringLiteral("Receive From Production: saved as Auto 134"));
        frmLoginInv* login = chooseDemoYear(s.w, inst);
        QVERIFY(login && login->isVisible());
        QCOMPARE(login->windowTitle(), QStringLiteral("Login ERP - Sales"));
        QCOMPARE(int(G.intNewId), inst.demo().newId);
        QCOMPARE(int(G.intOldId), inst.demo().oldId);
        QCOMPARE(G.dtFrDt, QDate(2024, 4, 1));
        // Choosing a year opens all six of these connections; the windows that follow use them
        // through G without opening them again.
        QVERIFY(G.cnMst && G.cnYear && G.cnSet && G.cnSec && G.cnF && G.cnWork);
        QCOMPARE(G.strCompName, QStringLiteral("Quorvel Demo Engineering Works"));
        QCOMPARE(s.w.Panel(1), QStringLiteral("Quorvel Demo Engineering Works"));
        QCOMPARE(s.w.Panel(2), QStringLiteral("01-Apr-2024 - 31-Mar-2025"));
        QVERIFY2(s.w.Panel(MDIInv::kSavePanel).isEmpty(), qPrintable(s.w.Panel(MDIInv::kSavePanel)));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));

        // A wrong password.
        typeLogin(login, keeper.name, QStringLiteral("wrong"));
        // Exactly one notice, no user set, and the window still open for another attempt, which
        // the next login uses.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("User name or Password is not correct..!"));
        QCOMPARE(rec.last().title, QStringLiteral("Login message"));
        QCOMPARE(rec.last().icon(), int(vbExclamation));
        QCOMPARE(G.intUserId, qint16(0));
        QVERIFY(login->isVisible());

        // The ordinary user gets exactly the menus of his rights.
        rec.clear();
        // The same login window is used again, so this also shows that a refused attempt does not
        // block a correct one.
        typeLogin(login, keeper.name, keeper.password);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Welcome storekeeper"));
        QCOMPARE(rec.last().title, QStringLiteral("Login success."));
        QCOMPARE(G.intUserId, qint16(1));
        QVERIFY(G.blnLogin);
        QCOMPARE(s.w.Panel(3), QStringLiteral("User: storekeeper"));
        QVERIFY(!login->isVisible());
        // Three outcomes are told apart below: the refused item is hidden and disabled, a granted
        // one is visible and enabled, and one without a right stays visible but disabled.
        const QStringList allowed = admin::DemoStoreKeeperRights();
        for (QAction* a : s.w.menuActions()) {
            const QString n = a->objectName();
            // Items outside the rights control are skipped, because the rights say nothing about
            // them.
            if (!IsRightsControlled(n))
                continue;
            if (n == admin::DemoStoreKeeperRefused())
                QVERIFY2(!a->isVisible() && !a->isEnabled(), qPrintable(n));
            else if (allowed.contains(n))
                QVERIFY2(a->isVisible() && a->isEnabled(), qPrintable(n));
            else
                QVERIFY2(a->isVisible() && !a->isEnabled(), qPrintable(n));
        }
        QVERIFY(s.w.toolbar()->isEnabled());
        // The storekeeper's entry windows add a party through the account master.
        QVERIFY(allowed.contains(QStringLiteral("mnuActMst1")));
        // Follows from the right to mnuActMst1 checked above: a user with the account master may
        // add a party from an entry window.
        QVERIFY(MayAddParty());
        QVERIFY(s.w.menuAction(QStringLiteral("mnuLogOut"))->isEnabled());

        // The supervisor, through Log In, gets every menu.
        rec.clear();
        // Removes the first login window, so that the findChild below finds the one opened by the
        // menu.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s.w.menuAction(QStringLiteral("mnuLogIn"))->trigger();
        login = s.w.findChild<frmLoginInv*>(QStringLiteral("frmLoginInv"));
        QVERIFY(login && login->isVisible());
        // The blanks around the name are deliberate: the supervisor's name is accepted with them.
        // His password is the one the installation was made with.
        typeLogin(login, QStringLiteral(" su "), QString::fromLatin1(TestInstallation::kPassword));
        QCOMPARE(rec.last().title, QStringLiteral("Login success."));
        // The supervisor has the id -1, while 0 means that nobody is logged in, so a test for a
        // positive id would miss him.
        QCOMPARE(G.intUserId, qint16(-1));
        QCOMPARE(s.w.Panel(3), QStringLiteral("User: su"));
        // Unlike the loop for the storekeeper, this covers the items outside the rights control
        // too; separators alone are left out.
        for (QAction* a : s.w.menuActions())
            if (!a->isSeparator())
                QVERIFY2(a->isVisible() && a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(s.w.toolbar()->isEnabled());

        // Choosing the company again asks for a new login and keeps no rights meanwhile.
        login = chooseDemoYear(s.w, inst);
        QVERIFY(login);
        QCOMPARE(G.intUserId, qint16(0));
        // The supervisor had this item a moment ago. It must be off before the new login, or the
        // old rights would carry over to the newly chosen company.
        QVERIFY(!s.w.menuAction(QStringLiteral("mnuGDNSal2"))->isEnabled());
        // Cancelling the login leaves the company open with no user, a state that the panel has to
        // show.
        login->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        QCOMPARE(int(G.intNewId), inst.demo().newId);   // the company stays chosen
        QCOMPARE(s.w.Panel(3), QStringLiteral("User: Not log in"));
    }

    void loginNameAndPasswordRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");   // "@su", "@keeper": the real password
        QTest::addColumn<int>("userId");
        // The expected id tells the outcome: -1 for the supervisor, 1 for the storekeeper, 0 for a
        // refusal.
        QTest::newRow("su") << "su" << "@su" << -1;
        // Blanks around name and password are forgiven for the supervisor, but not for an ordinary
        // user, as the rows with a trailing blank show.
        QTest::newRow("su with blanks, password with blanks") << "  su " << " @su " << -1;
        // The special name is matched in lower case only. "SU" is looked up among the users, where
        // it is not found.
        QTest::newRow("SU is an ordinary name") << "SU" << "@su" << 0;
        QTest::newRow("su wrong password") << "su" << "x" << 0;
        QTest::newRow("user") << "storekeeper" << "@keeper" << 1;
        QTest::newRow("user name with trailing blank") << "storekeeper " << "@keeper" << 0;
        QTest::newRow("user name in other case") << "StoreKeeper" << "@keeper" << 0;
        QTest::newRow("user password with trailing blank") << "storekeeper" << "@keeper " << 0;
    }
    void loginNameAndPasswordRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, userId);
        TestInstallation* inst = shared();
        const admin::DemoLogins& logins = m_sharedLogins;
        // Points G at the shared installation again for each row and so also drops the user logged
        // in by the row before.
        inst->open();
        // Only the marker is replaced, so blanks around it survive: "@keeper " turns into the real
        // password followed by a blank, which is what that row is about.
        password.replace(QStringLiteral("@su"), QString::fromLatin1(TestInstallation::kPassword));
        password.replace(QStringLiteral("@keeper"), logins.users.at(0).password);
        MDIInv w;
        MsgRecorder rec;
        auto* login = new frmLoginInv(&w);
        login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(name);
        login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
        // Called directly, without key strokes, since only the rule is tested here. The return
        // value must agree with the user id: true exactly when one was set.
        QCOMPARE(login->cmdOk_Click(), userId != 0);
        QCOMPARE(int(G.intUserId), userId);
        QCOMPARE(rec.last().title, userId ? QStringLiteral("Login success.") : QStringLiteral("Login message"));
        delete login;
    }

    void refusedLoginsClearThePasswordAndUnreadableRightsRefuse()
    {
        TestInstallation* inst = shared();
        // Needed because earlier tests may have left G on other connections.
        inst->open();
        const QString keeper = m_sharedLogins.users.at(0).password;
        MDIInv w;
        MsgRecorder rec;
        auto* login = new frmLoginInv(&w);
        // Typing and focus need a visible window, unlike the table-driven test above, which fills
        // the boxes itself.
        login->show();
        auto* pass = login->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        // A wrong password: the box is emptied and takes the focus, so a retyped
        // password is not appended to the wrong one.
        typeLogin(login, QStringLiteral("storekeeper"), QStringLiteral("wrong"));
        QCOMPARE(rec.last().text, QStringLiteral("User name or Password is not correct..!"));
        QCOMPARE(pass->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), pass, kEventWaitMs);
        // Typed without selecting or clearing first. Had the wrong password stayed in the box, the
        // text would read "wrong" followed by the right one and the next check would fail.
        QTest::keyClicks(pass, keeper);
        QCOMPARE(pass->text(), keeper);

        // Rights that cannot be read refuse the login after the error box: no welcome.
        G.cnSec->execScript(QStringLiteral("alter table UserRights rename to UserRightsAway"));
        rec.clear();
        // The result is kept and the table renamed back before anything is checked. A failed check
        // returns at once, and the shared installation would then lack its rights table for the
        // tests that follow.
        const bool in = login->cmdOk_Click();
        G.cnSec->execScript(QStringLiteral("alter table UserRightsAway rename to UserRights"));
        QVERIFY(!in);
        QVERIFY(!G.blnLogin);
        // Name and password were right this time, yet the refusal must leave no user behind, or
        // windows opened later would take him as logged in.
        QCOMPARE(int(G.intUserId), 0);
        // Exactly the error box; the usual notice about a wrong name or password must not follow
        // it.
        QCOMPARE(rec.count(), 1);
        QVERIFY(!rec.last().text.startsWith(QStringLiteral("Welcome")));
        // Filled in again because a refused login empties the box. The success shows that the
        // table is back and that the refusal left nothing behind.
        pass->setText(keeper);
        QVERIFY(login->cmdOk_Click());
        QCOMPARE(rec.last().text, QStringLiteral("Welcome storekeeper"));
        delete login;
    }

    void companyWithoutUsers()
    {
        // Deletes all the users, so it must not use the shared installation.
        TestInstallation inst;
        G.cnSec->exec(QStringLiteral("delete from UserMst"));
        MDIInv w;
        MsgRecorder rec;
        auto* login = new frmLoginInv(&w);
        login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("storekeeper"));
        QVERIFY(!login->cmdOk_Click());
        // Two notices in this order: first that no user exists, then the ordinary refusal. The
        // first does not end the attempt early.
        QCOMPARE(rec.count(), 2);
        QCOMPARE(rec.messages().at(0).text, QStringLiteral("Not even a single user been defined yet now.!"));
        QCOMPARE(rec.messages().at(0).title, QStringLiteral("Login Message"));
        QCOMPARE(rec.messages().at(1).text, QStringLiteral("User name or Password is not correct..!"));
        // The supervisor still logs in.
        login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("su"));
        login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QString::fromLatin1(TestInstallation::kPassword));
        // The supervisor is not a row of UserMst, which is empty here, so he remains the way into
        // a company without users.
        QVERIFY(login->cmdOk_Click());
    }

    // Shows how rows of UserRights become menu states: which rows count, which of several wins,
    // and what happens to items without a row.
    void userRightsRules()
    {
        TestInstallation inst;
        MDIInv w;
        const QString sec = InvSectionCode();
        // Section code and module name get the same value, so a row for another section differs in
        // both.
        auto add = [&](int id, int user, const char* menu, int right, const QString& section, int newId) {
            G.cnSec->exec(QStringLiteral("insert into UserRights (UserRightsId, NewId, UserId, SecCd, MdlName, MenuName, Rights) values (?,?,?,?,?,?,?)"),
                          {id, newId, user, section, section, QString::fromLatin1(menu), right});
        };
        const int co = inst.demo().newId;
        // User 7 gets two menus with a pair of contradicting rows each, in opposite order. That
        // tells "the last one wins" apart from "a refusal wins" and "a grant wins".
        add(100, 7, "mnuDC1", 1, sec, co);
        add(101, 7, "mnuGDNSal2", 1, sec, co);
        add(102, 7, "mnuGDNSal2", 0, sec, co);          // the last matching row wins
        add(103, 7, "mnuGDNRet2", 0, sec, co);
        add(104, 7, "mnuGDNRet2", 1, sec, co);
        add(105, 7, "mnuGDNProc2", 1, QStringLiteral("Another module"), co);   // other section: ignored
        add(106, 7, "mnuGDNChr2", 1, sec, co + 1);      // other company: ignored
        add(107, 8, "mnuGDNChr2", 0, QStringLiteral("Another module"), co);   // user 8 has no row of this section

        // Starts from everything granted, so an item found disabled below was disabled by
        // ApplyUserRights and not before it.
        GrantAllMenus(&w);
        ApplyUserRights(7, sec, G.cnSec, &w, qint16(co));
        // Two characters, visible and enabled: "VE" is usable, "V-" is greyed out and "--" is
        // hidden and disabled.
        auto state = [&](const char* n) {
            QAction* a = w.menuAction(QString::fromLatin1(n));
            return QString::fromLatin1(a->isVisible() ? "V" : "-") + QString::fromLatin1(a->isEnabled() ? "E" : "-");
        };
        QCOMPARE(state("mnuDC1"), QStringLiteral("VE"));
        // A row that refuses hides the item, which is stronger than having no row: mnuGDNProc2
        // below stays visible and is merely disabled.
        QCOMPARE(state("mnuGDNSal2"), QStringLiteral("--"));
        QCOMPARE(state("mnuGDNRet2"), QStringLiteral("VE"));
        QCOMPARE(state("mnuGDNProc2"), QStringLiteral("V-"));
        QCOMPARE(state("mnuGDNChr2"), QStringLiteral("V-"));
        QCOMPARE(state("mnuLogIn"), QStringLiteral("VE"));   // not under rights control
        QVERIFY(!w.toolbar()->isEnabled());

        // With the hide-menu preference an unlisted item is hidden.
        G.cnSys->exec(QStringLiteral("update CompPref1 set hidemenu = 1"));
        // The preference is held in G.blnHideMenu, so changing the table has no effect until it is
        // loaded and the rights are applied again.
        LoadHideMenuPref(G.cnSys);
        QVERIFY(G.blnHideMenu);
        ApplyUserRights(7, sec, G.cnSec, &w, qint16(co));
        // Hidden now, although its rights did not change. Granted items keep their state, as
        // mnuGDNRet2 shows.
        QCOMPARE(state("mnuGDNProc2"), QStringLiteral("--"));
        QVERIFY(!w.toolbar()->isVisible());
        QCOMPARE(state("mnuGDNRet2"), QStringLiteral("VE"));

        // A user without any row of this section: the logged-out state.
        ApplyUserRights(8, sec, G.cnSec, &w, qint16(co));
        // The hide-menu preference is still on, yet mnuGDNProc2 comes back into view: the
        // logged-out state disables items without hiding them. The one row this user has belongs
        // to another section and counts as none.
        QCOMPARE(state("mnuGDNRet2"), QStringLiteral("V-"));
        QCOMPARE(state("mnuGDNProc2"), QStringLiteral("V-"));
        QCOMPARE(w.Panel(3), QStringLiteral("User: Not log in"));
    }

    void preferenceStringAndMissingCompany_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("after");
        // Values shorter than two characters are filled with "0" on the right, so "1" becomes "10"
        // and Null becomes "00". From two characters on the value stays as it is, however long.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << "00";
        QTest::newRow("empty") << QVariant(QString()) << "00";
        QTest::newRow("one character") << QVariant(QStringLiteral("1")) << "10";
        QTest::newRow("two characters") << QVariant(QStringLiteral("12")) << "12";
        QTest::newRow("longer") << QVariant(QStringLiteral("1 0 1201")) << "1 0 1201";
    }
    void preferenceStringAndMissingCompany()
    {
        QFETCH(QVariant, before);
        QFETCH(QString, after);
        TestInstallation inst;
        // Written before the main window starts, so the program meets the value as it would find
        // it in an existing installation.
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ?"), {before});
        Started s(inst.folder());
        MsgRecorder rec;
        QVERIFY(chooseDemoYear(s.w, inst));
        // Reads the table again, which shows that the completed value was stored and not just used
        // in memory.
        QCOMPARE(Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {inst.demo().newId})), after);
        QVERIFY(rec.isEmpty());
    }

    void chooserRefusals()
    {
        TestInstallation inst;
        // A company without years, and a year whose file name leaves the program folder.
        const int bare = admin::AddCompany(inst.folder(), admin::CompanyInfo{QStringLiteral("Aaa Bare Company")});
        // Done before the start, so the tree is filled with this name already in place. Choosing
        // the year must then fail when its file is to be opened.
        G.cnSys->exec(QStringLiteral("update OldMst set DbName = '../Y1.sdb'"));
        Started s(inst.folder());
        MsgRecorder rec;
        s.w.ShowStartWindow();
        auto* chooser = s.w.findChild<frmSelAccInv*>(QStringLiteral("frmSelAccInv"));
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("TvwNewOld"));
        QTreeWidgetItem* bareNode = nodeWithKey(tree, QStringLiteral("N%1").arg(bare));
        // The name begins with "Aaa" to sort before the demo company although it was added later,
        // which shows that the order is by name and not by id.
        QCOMPARE(tree->indexOfTopLevelItem(bareNode), 0);   // companies by name
        QCOMPARE(bareNode->childCount(), 0);
        clickNode(tree, bareNode);
        QVERIFY(!chooser->cmdOk_Click());
        QCOMPARE(rec.last().text, QStringLiteral("Please select year."));

        // OK is the default button: Enter on a node of the tree presses it.
        const int boxes = rec.count();
        // The count so far is kept, so the check after the key can tell that Enter pressed OK
        // exactly once.
        clickNode(tree, nodeWithKey(tree, QStringLiteral("O%1").arg(inst.demo().oldId)));
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(rec.count(), boxes + 1);
        QCOMPARE(rec.last().title, QStringLiteral("Critical message"));
        // Gives a queued focus move time to arrive; checked at once, the focus would still be on
        // the tree in either case.
        QTest::qWait(20);
        QCOMPARE(chooser->focusWidget(), static_cast<QWidget*>(tree));   // and no Tab follows
        QVERIFY(!chooser->cmdOk_Click());
        QCOMPARE(rec.last().title, QStringLiteral("Critical message"));
        QVERIFY(rec.last().text.startsWith(QStringLiteral("Some critical error occured while opening the company.")));
        // The failure must leave no company half chosen: the id stays 0, the chooser stays open
        // and no login window appears.
        QCOMPARE(G.intNewId, qint16(0));
        QVERIFY(chooser->isVisible());
        QVERIFY(!s.w.findChild<frmLoginInv*>(QStringLiteral("frmLoginInv")));

        // The company row vanished after the tree was filled.
        G.cnSys->exec(QStringLiteral("update OldMst set DbName = 'Y1.sdb'"));
        // The tree was filled earlier and still shows the year, which is also still selected. OK
        // must therefore look the company up again and not rely on what the tree says.
        G.cnSys->exec(QStringLiteral("delete from NewMst where NewId = ?"), {inst.demo().newId});
        QVERIFY(!chooser->cmdOk_Click());
        // Here the text is the bare sentence, while after a failed opening it is just the
        // beginning of a longer one.
        QCOMPARE(rec.last().text, QStringLiteral("Some critical error occured while opening the company."));
        QCOMPARE(rec.last().icon(), int(vbCritical));
        QCOMPARE(G.intNewId, qint16(0));
        QCOMPARE(G.intOldId, qint16(0));
        // Esc answers Cancel.
        QTest::keyClick(tree, Qt::Key_Escape);
        QVERIFY(!chooser->isVisible());
    }

    void companyInformation()
    {
        // No company yet: the window makes the first one, with its files (on
        // a server installation, their schemas).
        ScratchFolder scratch;
        // A folder below the scratch folder, so the installation is made from nothing and goes
        // when the scratch folder is removed.
        QDir dir(scratch.filePath(QStringLiteral("inst")));
        // Creates the installation without a company, unlike TestInstallation, which brings the
        // demo company along. The back end is read from the scratch folder, so the test runs on
        // files as well as on a server.
        admin::CreateInstallation(dir.path(), QStringLiteral("pw"), db::readInstallationBackend(scratch.path()));
        StartContextIn(dir.path());
        // With no company to choose, only the system connections are opened here. The window needs
        // them to write its first company row.
        OpenSystemConnections();
        MsgRecorder rec;
        auto* info = new frmCompInfo;
        info->show();
        QVERIFY(QTest::qWaitForWindowActive(info, kEventWaitMs));
        auto* save = info->findChild<QPushButton*>(QStringLiteral("CmdSave"));
        auto* name = info->findChild<QLineEdit*>(QStringLiteral("TxtName"));
        // Save is tied to the name: disabled while it is empty, enabled by the first character and
        // disabled again when that is deleted.
        QVERIFY(!save->isEnabled());
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("N"));
        QVERIFY(save->isEnabled());
        QTest::keyClick(name, Qt::Key_Backspace);
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(name, QStringLiteral("New Traders"));
        QTest::keyClick(name, Qt::Key_Return);   // Enter moves on
        // The focus widget can be null for a moment while the focus moves, and this expression is
        // evaluated repeatedly, so it has to cope with that.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), QStringLiteral("txtSName"), kEventWaitMs);
        QTest::keyClicks(FocusForKeys(), QStringLiteral("NT"));
        info->findChild<QLineEdit*>(QStringLiteral("TxtCity"))->setText(QStringLiteral("Nashik"));
        // Called directly to get its result: true means that the row and the company's files were
        // made.
        QVERIFY(info->CmdSave_Click());
        QCOMPARE(rec.last().text, QStringLiteral("Record Saved"));
        QCOMPARE(rec.last().style, 0);
        QVERIFY(rec.last().title.isEmpty());
        // The first company gets id 1, and the file names checked below carry that number.
        QCOMPARE(info->companyId(), 1);
        QVERIFY(!MDIInv::NoCompanyYet());
        for (const char* f : {"M1.sdb", "X1.sdb", "S1.sdb", "F1.sdb"}) {
            const QString path = dir.filePath(QString::fromLatin1(f));
            // Asks the database layer and not the file system, because on a server there is a
            // schema and no file.
            QVERIFY2(db::databaseExists(path), f);
            // File permissions mean nothing for a schema, so the rest of the loop is for file
            // installations.
            if (TestOnServer())
                continue;
            // Readable by the owner only, as the installation tool makes its files.
            QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther),
                     QFileDevice::Permissions());
        }
        // The new company starts on the default customisation.
        {
            // Opened in a block of its own, so that this second connection to the file is closed
            // before the window saves again.
            auto x1 = db::Connection::open(dir.filePath(QStringLiteral("X1.sdb")));
            QCOMPARE(GetFldVal(x1, QStringLiteral("select count(*) from FormDef where NewId = 1")).toInt(), 3);
            QCOMPARE(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = 1")).toString(),
                     QLatin1String(kDefaultNewRes1));
        }
        // A second save edits the same company; empty boxes are stored as empty text.
        info->findChild<QLineEdit*>(QStringLiteral("TxtCity"))->clear();
        QVERIFY(info->CmdSave_Click());
        // Still one row: after the first save the window remembers its company id and updates that
        // row.
        QCOMPARE(GetFldVal(G.cnSys, QStringLiteral("select count(*) from NewMst")).toInt(), 1);
        auto rs = G.cnSys->query(QStringLiteral("select * from NewMst where NewId = 1"));
        QVERIFY(rs.next());
        QCOMPARE(rs.str(QStringLiteral("NewName")), QStringLiteral("New Traders"));
        QCOMPARE(rs.str(QStringLiteral("NewSName")), QStringLiteral("NT"));
        // The city was cleared and EccNo never filled in, and both must be stored as empty text.
        // Code that reads these columns then does not meet a Null.
        QVERIFY(!rs.isNull(QStringLiteral("NewCity")));
        QVERIFY(!rs.isNull(QStringLiteral("EccNo")));
        // Lets go of the query on NewMst before the window is used further.
        rs = db::Recordset();

        // clear keeps the name and the second address lines.
        info->findChild<QLineEdit*>(QStringLiteral("txtAddr2"))->setText(QStringLiteral("Lane 2"));
        // Empties part of the window only: the short name goes, while the name and txtAddr2 stay.
        info->clear();
        QCOMPARE(name->text(), QStringLiteral("New Traders"));
        QCOMPARE(info->findChild<QLineEdit*>(QStringLiteral("txtAddr2"))->text(), QStringLiteral("Lane 2"));
        QVERIFY(info->findChild<QLineEdit*>(QStringLiteral("txtSName"))->text().isEmpty());
        delete info;

        // With a company chosen the window shows and edits its row.
        G.intNewId = 1;
        // The constructor reads G.intNewId, so the id has to be set before the window is made.
        // With 0 there, as in the first part, it starts with an empty name.
        info = new frmCompInfo;
        QCOMPARE(info->findChild<QLineEdit*>(QStringLiteral("TxtName"))->text(), QStringLiteral("New Traders"));
        delete info;
        ResetContext();
    }

    void editDeletePassword_data()
    {
        QTest::addColumn<QString>("stored");   // as given to the installation tool
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right") << "store@123" << "store@123" << true;
        QTest::newRow("wrong") << "store@123" << "store@12" << false;
        QTest::newRow("case counts") << "store@123" << "STORE@123" << false;
        QTest::newRow("typed trailing blank") << "store@123" << "store@123 " << false;
        // Blanks are trimmed when the password is stored, not when it is typed: the same blank at
        // the end of the typed text is refused in the row above.
        QTest::newRow("stored blanks trimmed") << "  store@123  " << "store@123" << true;
        QTest::newRow("none set, empty typed") << "" << "" << true;
        // A password of blanks trims to nothing and so equals none set. An empty entry is then
        // accepted, but any other text is still refused.
        QTest::newRow("blank set, empty typed") << "   " << "" << true;
        QTest::newRow("none set, text typed") << "" << "x" << false;
        // Fifteen characters are kept when storing, so the 17 letters a to q shrink to a to o. The
        // typed text is not cut, which is why the next row, with all 17, is refused.
        QTest::newRow("first fifteen") << "abcdefghijklmnopq" << "abcdefghijklmno" << true;
        QTest::newRow("whole long value") << "abcdefghijklmnopq" << "abcdefghijklmnopq" << false;
    }
    void editDeletePassword()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        TestInstallation* inst = shared();
        inst->open();
        // Each row stores its own password, so the rows can share one installation in whatever
        // order they run.
        admin::SetEdtDelPassword(inst->folder(), inst->demo().newId, stored);
        // The column must not contain the password in plain text. An empty password is exempt,
        // because an empty string is contained in every string.
        QVERIFY(!GetFldVal(G.cnSys2, QStringLiteral("select EdtDelPassHash from NewMst")).toString().contains(stored.trimmed()) ||
                stored.trimmed().isEmpty());
        MsgRecorder rec;
        // Set from inside the prompt, which shows that the answer came from the window and was not
        // given without asking.
        bool prompted = false;
        QObject scope;   // the answer goes with the function when its prompt never came
        // ChkEdtDelPass does not return while its modal prompt is open, so the keys must come from
        // a timer. It is started first and fires inside the prompt's own event loop.
        QTimer::singleShot(0, &scope, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            // A failed QVERIFY or QCOMPARE returns from the function it stands in. Keeping the
            // steps in an inner lambda lets the lines after the call run in any case and close the
            // prompt.
            auto drive = [&] {
            QVERIFY(dlg && dlg->objectName() == QLatin1String("frmEdtDelPass"));
            dlg->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dlg, kEventWaitMs));
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Edit / Delete Passward"));
            prompted = true;
            auto* box = dlg->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            QVERIFY(box->text().isEmpty());
            box->setFocus();
            QTest::keyClicks(box, typed);
            QTest::keyClick(box, Qt::Key_Return);        // Enter moves to OK
            // Return in the box must only move the focus to OK; a second Return there gives the
            // answer.
            QTRY_COMPARE_WITH_TIMEOUT(dlg->focusWidget() ? dlg->focusWidget()->objectName() : QString(), QStringLiteral("cmdOK"), kEventWaitMs);
            QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
            };
            drive();
            // A failed step must not leave the prompt waiting for ever.
            if (dlg && dlg->isVisible())
                static_cast<QDialog*>(dlg)->reject();
        });
        // Blocks until the timer above has driven the prompt, then returns whether the password
        // was right.
        QCOMPARE(ChkEdtDelPass(0), accepted);
        QVERIFY(prompted);
        if (accepted) {
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        } else {
            // A refusal gives one notice, an accepted password none.
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, QStringLiteral("Sorry your passward for Edit / Delete is not correct!"));
            QCOMPARE(rec.last().title, QStringLiteral("Pass ward not correct."));
            QCOMPARE(rec.last().icon(), int(vbCritical));
        }
    }

    void editDeletePasswordEscape()
    {
        TestInstallation inst;
        MsgRecorder rec;
        QObject scope;   // the answer goes with the function when its prompt never came
        // Started before the call for the same reason as above: the prompt blocks until it is
        // answered.
        QTimer::singleShot(0, &scope, [] {
            QWidget* dlg = QApplication::activeModalWidget();
            QTest::keyClick(dlg, Qt::Key_Escape);
            if (dlg->isVisible())
                static_cast<QDialog*>(dlg)->done(QDialog::Accepted);   // Escape ignored: fails below
        });
        // Escape counts as a refusal although the demo company's password was never tried, and
        // unlike a wrong password it brings no notice.
        QVERIFY(!ChkEdtDelPass(0));
        QVERIFY(rec.isEmpty());
    }
};

QV_TEST_MAIN(TestLogin)
#include "tst_Login.moc"
#include "moc_ShellFixture.cpp"

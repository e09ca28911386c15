// The account master: ids, checks, the save of an account with its details,
// edit and delete under the edit password and the document guard, the
// account search and the quick-add from an entry window.
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/InvMenus.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "masters/AccountWindows.h"
#include "masters/frmActMst.h"
#include "masters/frmSrchAct.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListView.h"
#include "schema/Schema.h"
#include "masters/MastersFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

// initTestCase stores this as the installation's edit and delete password. Tests that must get
// past the prompt hand the same constant to AnswerPassword, so the two sides cannot drift apart.
const QString kPassword = QStringLiteral("edit-pw");

// Returns the one value a query yields as a number. Most callers pass count(*), but
// proposedIdTakenMeanwhile reads an ActId through it, so the result need not be a row count.
qint64 count(const QString& sql, const QVariantList& params = {}) { return qint64(Val(GetFldVal(G.cnMst, sql, params))); }

// A shown account master with an account typed in.
struct Master {
    // The window is a plain member, so it dies with the struct. A test that needs it gone at a
    // certain point puts the Master in its own block.
    frmActMst w;
    Master() { w.show(); }
    // Sets the fields by program, with no key events. The group goes through setGroupText, because
    // choosing it also decides whether the detail frame is enabled.
    void type(const QString& name, const QString& code, const QString& group)
    {
        w.txtActName->setText(name);
        w.txtActCode->setText(code);
        w.setGroupText(group);
    }
};

}  // namespace

// All tests share one installation and its master database, and Qt Test runs the slots in the
// order they are declared. Rows saved by one test stay for the later ones: 9001 may already exist
// when the search test wants it, hence the "on conflict do nothing", and accounts 33 and 34 are
// gone after deleteGuards. A new test should therefore read ids from the form or bring its own
// rows, and must put back any value of G that it changes.
class tst_ActMst : public QObject {
    Q_OBJECT
    TestInstallation* inst = nullptr;

private slots:
    void initTestCase()
    {
        // Must come first: the folder and the company id that the password is stored under are
        // both taken from it.
        inst = new TestInstallation(0);
        admin::SetEdtDelPassword(inst->folder(), inst->demo().newId, kPassword);
        // User -1 holds rights without any UserRights row, as quickAddOnlyWithTheRight checks, so
        // the other tests need no grants.
        G.intUserId = -1;
    }
    void cleanupTestCase() { delete inst; }

    // Each setup statement runs on an emptied ActMst, so the largest id is exactly the one it
    // inserts. 25 + 1 = 26 is raised to 31, since ids up to 30 are reserved, and 57 + 1 = 58
    // stands. The 57 belongs to company 99, which shows that the largest id is taken over the
    // whole table and not per company.
    void newProposesLargestPlusOneAtLeast31_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<qint64>("proposed");
        QTest::newRow("empty table") << "delete from ActMst" << qint64(31);
        QTest::newRow("largest below 30") << "insert into ActMst (ActId, NewId, ActGrpId, ActName) values (25, 1, 4, 'R25')"
                                         << qint64(31);
        QTest::newRow("largest 57 of another company")
            << "insert into ActMst (ActId, NewId, ActGrpId, ActName) values (57, 99, 4, 'Other')" << qint64(58);
    }
    void newProposesLargestPlusOneAtLeast31()
    {
        QFETCH(QString, setup);
        QFETCH(qint64, proposed);
        {
            db::Transaction tr(G.cnMst);
            // The temp table is visible only to this connection, so the copy and the later restore
            // must both go through G.cnMst.
            G.cnMst->exec(QStringLiteral("create temp table keep as select * from ActMst"));
            G.cnMst->exec(QStringLiteral("delete from ActMst"));
            G.cnMst->exec(setup);
            tr.commit();
        }
        MsgRecorder rec;
        {
            // The inner block destroys the window before the accounts are put back.
            Master m;
            m.w.CmdNew_Click();
            QCOMPARE(m.w.lblId->text(), QString::number(proposed));
            QVERIFY(m.w.txtActName->isEnabled() && m.w.CmdSave->isEnabled() && !m.w.CmdNew->isEnabled());
        }
        db::Transaction tr(G.cnMst);
        // The setup row has to go before the copy returns, or it would stay among the restored
        // accounts or clash with one of the same id.
        G.cnMst->exec(QStringLiteral("delete from ActMst"));
        G.cnMst->exec(QStringLiteral("insert into ActMst select * from keep"));
        // Dropped so that the next data row can create it again on the same connection.
        G.cnMst->exec(QStringLiteral("drop table keep"));
        tr.commit();
    }

    // Each refused row breaks one rule only, so the message and the focused box belong to that
    // rule. The two rows with an empty message show the limits of the duplicate checks: a name may
    // repeat one of another company, and an empty code may repeat within the company.
    void checksBeforeSaving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("message");   // empty: saved
        QTest::addColumn<QString>("focus");
        QTest::newRow("no name") << "" << "" << "Sundry Debtors" << "Please enter Account name" << "txtActName";
        QTest::newRow("no group") << "NEW ONE" << "" << "" << "Please select account group." << "cmbGrp";
        QTest::newRow("name in other case") << "shree ganesh pumps" << "" << "Sundry Debtors"
                                            << "This account name already exists." << "txtActName";
        // Account 9001 carries this name in other case under company 99, so a check that ignored
        // the company would refuse the row.
        QTest::newRow("name of another company only") << "OTHER COMPANY PARTY" << "" << "Sundry Debtors" << "" << "";
        // Account 9002 of the same company already has an empty code. Codes are compared only when
        // one is typed.
        QTest::newRow("empty code again") << "SECOND NO CODE" << "" << "Sundry Creditors" << "" << "";
        QTest::newRow("code in other case") << "CODE CLASH" << "c31" << "Sundry Debtors" << "This code already exists."
                                            << "txtActCode";
    }
    void checksBeforeSaving()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, group);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The slot runs once per data row, so from the second row on both accounts are already
        // there and the insert has to pass over them.
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName) values (9001, 99, 4, 'Other Company Party') on conflict do nothing"));
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActUsrCode1) values (9002, ?, 5, 'FIRST NO CODE', '') on conflict do nothing"),
                      {G.intNewId});
        MsgRecorder rec;
        Master m;
        // Keyboard focus exists only in an active window, and the refused rows check which box
        // received it.
        QApplication::setActiveWindow(&m.w);
        QVERIFY(QTest::qWaitForWindowActive(&m.w, kEventWaitMs));
        m.w.CmdNew_Click();
        // Read before the save, because a successful save empties the label.
        const qint64 id = qint64(Val(m.w.lblId->text()));
        m.type(name, code, group);
        m.w.CmdSave->click();
        if (message.isEmpty()) {
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = ? and ActName = ? and NewId = ?"),
                           {id, name, G.intNewId}),
                     1);
            QCOMPARE(m.w.lblId->text(), QString());   // idle again
            QVERIFY(!m.w.CmdSave->isEnabled() && m.w.CmdNew->isEnabled());
        } else {
            QCOMPARE(rec.count(), 1);
            QCOMPARE(rec.last().text, message);
            QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
            QCOMPARE(rec.last().icon(), int(vbInformation));
            // The focus goes to the box that has to be corrected, which for a missing group is the
            // combo and not a text box.
            QCOMPARE(FocusForKeys(0)->objectName(), focus);
            QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = ?"), {id}), 0);
            // Save stays enabled after a refusal, so the user can correct the entry and press it
            // again without a new start.
            QVERIFY(m.w.CmdSave->isEnabled());
        }
    }

    // A party group never enables the detail frame: the saved account still
    // gets its detail row, with empty texts and no type. Editing keeps the id
    // and overwrites the account and its details.
    void saveWritesDetailRowAndEditOverwrites()
    {
        MsgRecorder rec;
        Master m;
        QApplication::setActiveWindow(&m.w);
        QVERIFY(QTest::qWaitForWindowActive(&m.w, kEventWaitMs));
        m.w.CmdNew_Click();
        const qint64 id = qint64(Val(m.w.lblId->text()));
        // The spy has to be connected before the save, as it records only signals emitted after
        // its creation.
        QSignalSpy saved(&m.w, &frmActMst::accountSaved);
        m.type(QStringLiteral("Vinayak Traders"), QStringLiteral("VT1"), QStringLiteral("Sundry Creditors"));
        QVERIFY(!m.w.FrameActMst->isEnabled());
        m.w.CmdSave->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toLongLong(), id);
        auto det = G.cnMst->query(QStringLiteral("select MAdd1, CSTNo, MType from ActDet where ActId = ?"), {id});
        // The row itself must exist: a missing detail row would fail here, before its values are
        // looked at.
        QVERIFY(det.next());
        QCOMPARE(det.value(QStringLiteral("MAdd1")), QVariant(QString()));
        // The type is stored as null, not as 0 or an empty text, when none was chosen.
        QVERIFY(det.isNull(QStringLiteral("MType")));
        QCOMPARE(Str(GetFldVal(G.cnMst, QStringLiteral("select OldId from ActMst where ActId = ?"), {id})),
                 QString::number(G.intOldId));

        // Search it, then edit under the password: a liability group opens the details.
        WhenModal(QStringLiteral("frmSrchAct"), [id](QDialog* d) {
            // This runs inside the search dialog's own event loop, while the click on CmdSearch
            // further down is still waiting for the dialog to close.
            auto* lv = d->findChild<ListView*>(QStringLiteral("lvS"));
            // Column 2 of the list holds the account id as text. Matching on it finds the right
            // row wherever the sort order puts it.
            for (int r = 0; r < lv->rows(); ++r)
                if (lv->text(r, 2) == QString::number(id))
                    lv->setSelectedRow(r);
            d->findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
        });
        // The click returns only after the dialog has closed, so the answer must be set up before
        // it. Set up afterwards, it would never run and the test would hang.
        m.w.CmdSearch->click();
        QCOMPARE(m.w.lblId->text(), QString::number(id));
        QCOMPARE(m.w.txtActName->text(), QStringLiteral("Vinayak Traders"));
        QCOMPARE(m.w.cmbGrp->currentText(), QStringLiteral("Sundry Creditors"));
        // A found account is only shown. Its fields and Save stay locked until Edit has passed the
        // password.
        QVERIFY(m.w.CmdEdit->isEnabled() && !m.w.CmdSave->isEnabled() && !m.w.txtActName->isEnabled());
        AnswerPassword(kPassword);
        m.w.CmdEdit->click();
        QVERIFY(m.w.txtActName->isEnabled() && m.w.CmdSave->isEnabled());
        m.type(QStringLiteral("Vinayak Finance"), QStringLiteral("VF1"), QStringLiteral("Capital Account"));
        // Unlike Sundry Creditors above, Capital Account enables the detail frame, so the details
        // typed next belong to an open frame.
        QVERIFY(m.w.FrameActMst->isEnabled());
        m.w.findChild<QLineEdit*>(QStringLiteral("TXtCSTNo"))->setText(QStringLiteral("CST-1"));
        m.w.findChild<QLineEdit*>(QStringLiteral("TxtBSTNo"))->setText(QStringLiteral("BST-2"));
        // The list index counts from 0 and the stored MType from 1: index 1 is saved as 2, and
        // reading it back selects "Importer" again.
        m.w.CboMType->setListIndex(1);
        m.w.CmdSave->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The same id with the new name, code and group shows that the edit updated the row
        // instead of adding a second account.
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = ? and ActName = 'Vinayak Finance' "
                                      "and ActUsrCode1 = 'VF1' and ActGrpId = 1"),
                       {id}),
                 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ActDet where ActId = ? and CSTNo = 'CST-1' and BSTNo = 'BST-2' "
                                      "and MType = 2"),
                       {id}),
                 1);
        // Shown again, CST and BST come back into their own boxes.
        m.w.lblId->setText(QString::number(id));
        // ShowAct loads the account whose id stands in lblId, so the label has to be set first.
        QVERIFY(m.w.ShowAct());
        QCOMPARE(m.w.findChild<QLineEdit*>(QStringLiteral("TXtCSTNo"))->text(), QStringLiteral("CST-1"));
        QCOMPARE(m.w.findChild<QLineEdit*>(QStringLiteral("TxtBSTNo"))->text(), QStringLiteral("BST-2"));
        QCOMPARE(m.w.CboMType->currentText(), QStringLiteral("Importer"));
    }

    // Another station took the proposed id: the save takes the next one.
    void proposedIdTakenMeanwhile()
    {
        // New only proposes an id and does not reserve it. If New shows 60 and another station
        // inserts 60 before the save, this account must be saved as 61 and the other row must stay
        // as it is.
        MsgRecorder rec;
        Master m;
        m.w.CmdNew_Click();
        const qint64 id = qint64(Val(m.w.lblId->text()));
        // Inserted behind the form's back, after New has already shown the id.
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName) values (?, ?, 4, 'OTHER STATION')"),
                      {id, G.intNewId});
        m.type(QStringLiteral("MINE"), QString(), QStringLiteral("Sundry Debtors"));
        m.w.CmdSave_Click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The query selects the ActId itself, so the value compared is the id the save really
        // used.
        QCOMPARE(count(QStringLiteral("select ActId from ActMst where ActName = 'MINE'")), id + 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = ? and ActName = 'OTHER STATION'"), {id}), 1);
    }

    void reservedAccountsAreNeverEditedOrDeleted()
    {
        // No password answer is set up here and exactly two messages are expected, one per call.
        // The refusal therefore has to come before the prompt, which nothing would close.
        MsgRecorder rec;
        Master m;
        m.w.lblId->setText(QStringLiteral("1"));
        m.w.CmdEdit_Click();
        m.w.cmdDel_Click();
        QCOMPARE(rec.count(), 2);
        for (const auto& r : rec.messages()) {
            QCOMPARE(r.text, QStringLiteral("Upto 30 are reserved accounts, those cannot be edited or deleted."));
            QCOMPARE(r.title, QStringLiteral("Validation message"));
        }
        QVERIFY(!m.w.CmdSave->isEnabled());
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = 1")), 1);
    }

    // The party of a document in any year of the company cannot be deleted;
    // a wrong password deletes nothing; a party of stock postings only may go; a free account goes
    // with its details, and one without details is not reported as gone.
    void deleteGuards()
    {
        // A second year, with a document whose party is account 32.
        const int nextYear = admin::AddYear(inst->folder(), inst->demo().newId, QDate(2025, 4, 1), QDate(2026, 3, 31));
        // AddYear returns the id of the new year, and OldMst in the system database maps it to the
        // year's file name.
        const QString file = Str(GetFldVal(G.cnSys, QStringLiteral("select DbName from OldMst where OldId = ?"), {nextYear}));
        {
            auto y = schema::openDb(ResolveInAppPath(file), schema::DbKind::Year);
            // Account 32 is named by a document in SP and account 33 only by a stock posting in
            // SF1. The guard must stop the first and let the second go, so the table decides and
            // not the mere mention of the account.
            y->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocDate, Act1Id) values (1, ?, ?, 128, '2025-05-02', 32)"),
                    {G.intNewId, nextYear});
            y->exec(QStringLiteral("insert into SF1 (SF1Id, NewId, OldId, DocId, DocDate, PartyId) values (1, ?, ?, 128, '2025-05-02', 33)"),
                    {G.intNewId, nextYear});
        }
        MsgRecorder rec;
        Master m;
        // Deletes by id as a user would after a search. The password answer has to be waiting
        // before the click handler opens its prompt. The helper always types the right password,
        // which is why the wrong one is tried without it below.
        auto del = [&](qint64 id) {
            m.w.lblId->setText(QString::number(id));
            AnswerPassword(kPassword);
            m.w.cmdDel_Click();
        };
        del(32);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral(" There are some transactions posted to this account, therefore it can't be delete"));
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = 32")), 1);

        // A wrong password.
        rec.clear();
        // Account 33 may be deleted, as the next steps show, so only the wrong password can be
        // what keeps it here.
        m.w.lblId->setText(QStringLiteral("33"));
        AnswerPassword(QStringLiteral("wrong"));
        m.w.cmdDel_Click();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Pass ward not correct."));
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = 33")), 1);

        // No to the question, then Yes: account 33 stands only in a stock posting.
        rec.clear();
        // The answer is queued before the delete, because the question comes up and is answered
        // inside the del call.
        rec.answer(vbNo);
        del(33);
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure you want to delete?"));
        QCOMPARE(rec.last().defaultButton(), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = 33")), 1);
        // Gives the account a detail row whether or not it had one, so the later check for zero
        // rows proves that the delete removed it.
        G.cnMst->exec(QStringLiteral("insert into ActDet (ActId, MAdd1) values (33, 'x') on conflict (ActId) do update set MAdd1 = excluded.MAdd1"));
        rec.answer(vbYes);
        del(33);
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = 33")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ActDet where ActId = 33")), 0);
        // The recorder was not cleared between the two attempts: one question answered No and one
        // answered Yes make 2, so the successful delete itself reports nothing.
        QCOMPARE(rec.count(), 2);

        // An account without a detail row is deleted without a word.
        G.cnMst->exec(QStringLiteral("delete from ActDet where ActId = 34"));
        rec.clear();
        rec.answer(vbYes);
        del(34);
        // The single message is the question. A missing detail row must not be taken for an
        // account that somebody else deleted.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = 34")), 0);
        QCOMPARE(m.w.lblId->text(), QString());

        // Gone before the delete: said so.
        rec.clear();
        rec.answer(vbYes);
        // The account is already gone from the step before, so the form holds an id whose row has
        // vanished, as it would if another station had deleted it after the search.
        del(34);
        QCOMPARE(rec.last().text, QStringLiteral("Some body else has deleted this record.\nPlease search again."));
    }

    void searchListsTheCompanysAccounts()
    {
        // Group 0 means the account has no group, and the search leaves such accounts out even
        // though they belong to the company.
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName) values (9003, ?, 0, 'NO GROUP') on conflict do nothing"),
                      {G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName) values (9001, 99, 4, 'Other Company Party') on conflict do nothing"));
        MsgRecorder rec;
        Master m;
        // Any texts will do here; they only give Close something to empty.
        m.w.lblId->setText(QStringLiteral("40"));
        m.w.txtActName->setText(QStringLiteral("x"));
        {
            // The list is filled when the dialog is constructed, so it can be read without exec
            // and without a modal answer.
            frmSrchAct dlg(&m.w);
            QStringList names;
            for (int r = 0; r < dlg.lvS->rows(); ++r)
                names << dlg.lvS->text(r, 0);
            QVERIFY(!names.contains(QStringLiteral("NO GROUP")));
            QVERIFY(!names.contains(QStringLiteral("Other Company Party")));
            // The two checks above show that nothing foreign is listed; the equal count shows that
            // no account of the company is missing.
            QCOMPARE(qint64(names.size()),
                     count(QStringLiteral("select count(*) from ActMst where NewId = ? and ActGrpId <> 0"), {G.intNewId}));
            QStringList sorted = names;
            std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            // Comparing with a sorted copy checks the order by name without regard to case,
            // whatever accounts earlier tests have left behind.
            QCOMPARE(names, sorted);
            // Close empties the master's id, name and code.
            dlg.cmdClose->click();
        }
        QCOMPARE(m.w.lblId->text(), QString());
        QCOMPARE(m.w.txtActName->text(), QString());
        // A company without accounts: nothing to select.
        const qint16 company = G.intNewId;
        // The dialog takes the company from G, so switching the id is enough to give it an empty
        // list. The old id is put back below, because later tests save and count under it.
        G.intNewId = 77;
        {
            frmSrchAct dlg(&m.w);
            QCOMPARE(dlg.lvS->rows(), 0);
            QVERIFY(!dlg.cmdSelect->isEnabled() && !dlg.lvS->isEnabled());
        }
        G.intNewId = company;
    }

    void quickAddFromAnEntryWindow()
    {
        // Group 5 made a liability group: the quick-add opens the details.
        G.cnMst->exec(QStringLiteral("update ActGrpMst set ActGrpType = 'LIAB' where ActGrpId = 5"));
        MsgRecorder rec;
        // No main window exists in this test, so the master is opened as a window of its own. The
        // group is passed by id, not by name.
        frmActMst* w = OpenPartyMaster(QStringLiteral("new vendor works"), 5);
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->txtActName->text(), QStringLiteral("NEW VENDOR WORKS"));
        // The name comes from the entry window, in capitals, and is fixed here; the code can still
        // be typed.
        QVERIFY(w->txtActName->isReadOnly());
        QCOMPARE(w->cmbGrp->itemId(), qint64(5));
        QVERIFY(w->FrameActMst->isEnabled());
        QVERIFY(w->isNewMode());
        // Read before the save, since the saved account raises the largest id and NextActId would
        // then return a later one.
        const qint64 id = frmActMst::NextActId();
        QCOMPARE(w->lblId->text(), QString::number(id));
        QSignalSpy saved(w, &frmActMst::accountSaved);
        w->txtActCode->setText(QStringLiteral("NVW"));
        w->CmdSave_Click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toLongLong(), id);
        // The signal carries the name along with the id.
        QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("NEW VENDOR WORKS"));
        QCOMPARE(count(QStringLiteral("select count(*) from ActMst where ActId = ? and ActName = 'NEW VENDOR WORKS' "
                                      "and ActGrpId = 5 and NewId = ?"),
                       {id, G.intNewId}),
                 1);
        // The name box stays locked while the window is open; an unknown group stays unchosen.
        QCOMPARE(OpenPartyMaster(QStringLiteral("another"), 4242), w);
        QVERIFY(w->txtActName->isReadOnly());
        // Group 5 from the first call must not stay selected when the new id is unknown, or the
        // account could be saved under the wrong group.
        QCOMPARE(w->cmbGrp->listIndex(), -1);
        w->close();
        // The group is shared by all tests, so its type is put back to a party group.
        G.cnMst->exec(QStringLiteral("update ActGrpMst set ActGrpType = 'PRTY' where ActGrpId = 5"));
    }

    // In the program the master opens once, as a window of the main window.
    void quickAddInTheMainWindow()
    {
        // Both the registration and the main window have to be in place before OpenPartyMaster,
        // which then opens the master inside the MDI area.
        RegisterAccountWindows();
        MsgRecorder rec;
        MDIInv main;
        frmActMst* w = OpenPartyMaster(QStringLiteral("first"), 4);
        QVERIFY(w);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(main.mdiArea()->subWindowList().first()->widget(), w);
        // The second call returns the same window filled with the new name and group, so the
        // number of sub windows stays at 1.
        QCOMPARE(OpenPartyMaster(QStringLiteral("second"), 4), w);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(w->txtActName->text(), QStringLiteral("SECOND"));
        QCOMPARE(w->cmbGrp->currentText(), QStringLiteral("Sundry Debtors"));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void quickAddOnlyWithTheRight()
    {
        // Kept so that the user can be put back at the end; the right is judged for whoever
        // G.intUserId names at the moment of the call.
        const qint16 user = G.intUserId;
        G.intUserId = -1;
        QVERIFY(MayAddParty());
        G.intUserId = 0;
        QVERIFY(!MayAddParty());
        // User 501 has no row for this menu item yet, and no row means no right.
        G.intUserId = 501;
        QVERIFY(!MayAddParty());
        // Adds a row instead of changing the existing one. Its id is the largest plus 1, or 1 in
        // an empty table, so the row of a later call has the higher id. After grant(true) and
        // grant(false) both rows exist for the item, and the second one decides.
        auto grant = [](bool on) {
            G.cnSec->exec(QStringLiteral("insert into UserRights (UserRightsId, NewId, UserId, SecCd, MenuName, Rights) "
                                         "values ((select coalesce(max(UserRightsId), 0) + 1 from UserRights), ?, 501, ?, "
                                         "'mnuActMst1', ?)"),
                          {G.intNewId, InvSectionCode(), on});
        };
        grant(true);
        QVERIFY(MayAddParty());
        grant(false);   // the last row of the item wins
        QVERIFY(!MayAddParty());
        G.intUserId = user;
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
QV_TEST_MAIN(tst_ActMst)
#include "tst_ActMst.moc"

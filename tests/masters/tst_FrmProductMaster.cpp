// The product master window: the tree and its counters, the buttons by the
// selected node, the group dialogs, and the deletions with their guards and
// the edit and delete password.
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/WindowRegistry.h"
#include "masters/AccountWindows.h"
#include "masters/FrmMGroupAddMaster.h"
#include "masters/FrmProductAddMaster.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "masters/ProductWindows.h"
#include "masters/frmAddPrdGrp.h"
#include "platform/ui/ComboBox.h"
#include "reports/ReportWindows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TreeView.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "MastersFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace ui;

namespace {

// Reads the first field of the query through GetFldVal and turns it into a number with Val, so it
// also serves for single ids, as in select max(PrdId). Values for the question marks go in params
// in their order.
qint64 count(const QString& sql, const QVariantList& params = {}) { return qint64(Val(GetFldVal(G.cnMst, sql, params))); }

// Chooses a node as the operator does.
void pick(FrmProductMaster& w, const QString& key)
{
    auto* n = w.TView1->node(key);
    // A failed QVERIFY leaves only this helper; the test that called it goes on with the old
    // selection, so the first failure in the log is the one to look at.
    QVERIFY(n);
    w.TView1->setCurrentItem(n);
    // setCurrentItem alone does not emit itemClicked. The signal is sent by hand because the
    // window sets its kind and its buttons on the click, not on the change of selection.
    emit w.TView1->itemClicked(n, 0);
}

// Lists the enabled buttons by object name in a fixed order: main group, group, product, each as
// add, edit, delete. Expected lists must keep that order, since QCOMPARE on string lists compares
// them position by position. Search, print, close, rate and tax are left out and are checked on
// their own where they matter.
QStringList enabledButtons(FrmProductMaster& w)
{
    QStringList out;
    for (auto* b : {w.CmdMAdd, w.CmdMEdit, w.CmdMDelete, w.CmdAdd, w.CmdEdit, w.CmdDelete, w.CmdPAdd, w.CmdpEdit, w.CmdpDelete})
        if (b->isEnabled())
            out << b->objectName();
    return out;
}

}  // namespace

// The slots run in the order they are declared. Each one makes its own TestInstallation before the
// window, so the window is destroyed first and the installation outlives it. The global G and the
// window registry are shared by the whole process, so a test that registers windows another test
// expects to be absent has to unregister them at its end.
class tst_FrmProductMaster : public QObject {
    Q_OBJECT
private slots:
    void registeredForItsMenu()
    {
        RegisterProductWindows();
        TestInstallation inst;
        QWidget* w = CreateRegisteredWindow(QStringLiteral("FrmProductMaster"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmProductMaster"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Product Master"));
        // The window was made without a parent and belongs to the caller. It is deleted here,
        // while the installation still exists.
        delete w;
    }

    void treeAndCounters()
    {
        TestInstallation inst;
        FrmProductMaster w;
        const qint64 mains = count(QStringLiteral("select count(*) from PrdGrpMn")),
                     groups = count(QStringLiteral("select count(*) from PrdGrpMst")),
                     products = count(QStringLiteral("select count(*) from PrdMst"));
        QCOMPARE(w.lblMnGr->text(), QStringLiteral("Total Main Groups = %1").arg(mains));
        QCOMPARE(w.lblSubGr->text(), QStringLiteral("Total Sub Groups = %1").arg(groups));
        QCOMPARE(w.lblPrd->text(), QStringLiteral("Total Products = %1").arg(products));
        // The 1 is the root node. With 2 main groups, 5 groups and 20 products the tree must hold
        // 1 + 2 + 5 + 20 = 28 nodes.
        QCOMPARE(w.TView1->nodeCount(), int(1 + mains + groups + products));

        // Root, then main groups by name, each followed by its groups and their products.
        auto* root = w.TView1->node(QStringLiteral("G"));
        QCOMPARE(root->text(0), QStringLiteral("Group"));
        QVERIFY(root->isExpanded());
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i)
            names << root->child(i)->text(0);
        QStringList sorted = names;
        // The sort ignores case, so "bolts" comes before "Clamps", where a plain comparison would
        // put the capital first. The names as shown must already be in this order.
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(names, sorted);
        // nodeAt counts from 1 and goes down before it goes across: 1 is the root, 2 the first
        // main group, 3 the first group inside it. indexOf is the reverse. The installation's
        // first main group must therefore have at least one group.
        QCOMPARE(w.nodeAt(1), root);
        QCOMPARE(w.nodeAt(2), root->child(0));
        QCOMPARE(w.nodeAt(3), root->child(0)->child(0));
        QCOMPARE(w.indexOf(root->child(0)->child(0)), 3);
        const QString prdKey = PrdKey(1);
        QCOMPARE(w.TView1->parentKey(prdKey), GrpKey(count(QStringLiteral("select PrdGrpId from PrdMst where PrdId = 1"))));
    }

    void emptyCompany()
    {
        TestInstallation inst;
        // Products go first, then groups, then main groups, so that no row is left pointing at a
        // deleted parent. It happens before the window is made, because the constructor already
        // fills the tree and the counters.
        G.cnMst->execScript(QStringLiteral("delete from PrdMst; delete from PrdGrpMst; delete from PrdGrpMn;"));
        FrmProductMaster w;
        QVERIFY(!w.TView1->isEnabled());
        // Without main groups even the root is missing, so the count is 0 and not the 1 that the
        // sum in treeAndCounters would give.
        QCOMPARE(w.TView1->nodeCount(), 0);
        QCOMPARE(w.lblPrd->text(), QStringLiteral("Total Products = 0"));
        QCOMPARE(enabledButtons(w), QStringList{QStringLiteral("CmdMAdd")});
        QVERIFY(w.cmdSearch->isEnabled() && w.CmdPrint->isEnabled() && w.CmdClose->isEnabled());

        // The first main group gets the code 01.
        WhenModal(QStringLiteral("FrmMGroupAddMaster"), [](QDialog* dlg) {
            QCOMPARE(dlg->findChild<QLineEdit*>(QStringLiteral("txtCode"))->text(), QStringLiteral("01"));
            dlg->findChild<QLineEdit*>(QStringLiteral("TxtName"))->setText(QStringLiteral("Tools"));
            dlg->findChild<QPushButton*>(QStringLiteral("CmdSave"))->click();
        });
        // The handler above has to be in place before this call, which opens the dialog. The
        // checks that follow rely on the save being finished and the tree refilled when it
        // returns.
        w.CmdMAdd_Click();
        QVERIFY(w.TView1->isEnabled());
        QCOMPARE(w.lblMnGr->text(), QStringLiteral("Total Main Groups = 1"));
        QCOMPARE(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnCode from PrdGrpMn where PrdGrpMnName = 'Tools'"))), QStringLiteral("01"));
    }

    void buttonsFollowTheSelectedNode()
    {
        TestInstallation inst;
        FrmProductMaster w;
        MsgRecorder rec;
        pick(w, QStringLiteral("G"));
        QCOMPARE(enabledButtons(w), QStringList{QStringLiteral("CmdMAdd")});
        // The handler is called directly because click() does nothing on a disabled button, and
        // CmdMEdit is disabled on the root. This reaches the check that the handler makes for
        // itself.
        w.CmdMEdit_Click();
        QCOMPARE(rec.last().text, QStringLiteral("Select Main Group For Edit"));
        QCOMPARE(rec.last().title, QStringLiteral("validation message"));

        pick(w, MainGrpKey(1));
        // CmdAdd is on here because a new group needs only a main group to go under, while CmdPAdd
        // waits until a group or a product is selected.
        QCOMPARE(enabledButtons(w), (QStringList{"CmdMAdd", "CmdMEdit", "CmdMDelete", "CmdAdd"}));
        pick(w, GrpKey(1));
        QCOMPARE(enabledButtons(w), (QStringList{"CmdMAdd", "CmdAdd", "CmdEdit", "CmdDelete", "CmdPAdd"}));
        pick(w, PrdKey(1));
        // On a product both CmdAdd and CmdPAdd stay on: the new group or product becomes a
        // relative of the selected one. Edit and delete are on for the product alone.
        QCOMPARE(enabledButtons(w), (QStringList{"CmdMAdd", "CmdAdd", "CmdPAdd", "CmdpEdit", "CmdpDelete"}));
        w.CmdEdit_Click();
        QCOMPARE(rec.last().text, QStringLiteral("Select SubGroup For Edit"));

        // A main group named exactly "Group" is taken for the root.
        G.cnMst->exec(QStringLiteral("update PrdGrpMn set PrdGrpMnName = 'Group' where PrdGrpMnId = 1"));
        // The name was changed behind the window's back, so the tree must be filled again before
        // the node shows it. The node is then looked up anew by its key, which does not depend on
        // the name.
        w.PopTView();
        pick(w, MainGrpKey(1));
        // Clearing the recorder makes sure that the message read next comes from this click and
        // not from an earlier refusal.
        rec.clear();
        w.CmdMEdit_Click();
        QCOMPARE(rec.last().text, QStringLiteral("Select Main GroupItem First"));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));

        // A node selected by code changes neither the kind nor the buttons.
        pick(w, GrpKey(1));
        w.TView1->setCurrentItem(nullptr);
        // "S" is the kind left by the click on the group. Clearing the current item sends no
        // click, so the kind stays although nothing is selected any more.
        QCOMPARE(w.kind(), QStringLiteral("S"));
    }

    void mainGroupAndGroupDialogs()
    {
        TestInstallation inst;
        FrmProductMaster w;
        MsgRecorder rec;
        const QString taken = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnName from PrdGrpMn where PrdGrpMnId = 2")));

        // A name that differs only in case and blanks is refused; the dialog stays.
        WhenModal(QStringLiteral("FrmMGroupAddMaster"), [&](QDialog* dlg) {
            // A stored name "Pumps" would be typed as "  pumps ", with two blanks before and one
            // after. The comparison has to ignore both the case and the outer blanks to find it.
            dlg->findChild<QLineEdit*>(QStringLiteral("TxtName"))->setText(QStringLiteral("  ") + taken.toLower() + QStringLiteral(" "));
            dlg->findChild<QPushButton*>(QStringLiteral("CmdSave"))->click();
            QCOMPARE(rec.last().text, QStringLiteral("This name already exists."));
            QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
            QVERIFY(dlg->isVisible());
            // The refused save leaves the dialog open, so it has to be cancelled here; otherwise
            // CmdMAdd_Click would not return.
            dlg->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
        const qint64 before = count(QStringLiteral("select count(*) from PrdGrpMn"));
        w.CmdMAdd_Click();
        QVERIFY(!w.blnAddOk);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdGrpMn")), before);

        // Editing keeps its own name; the code never changes.
        pick(w, MainGrpKey(2));
        const QString code = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnCode from PrdGrpMn where PrdGrpMnId = 2")));
        WhenModal(QStringLiteral("FrmMGroupAddMaster"), [&](QDialog* dlg) {
            QCOMPARE(dlg->findChild<QLineEdit*>(QStringLiteral("TxtName"))->text(), taken);
            QCOMPARE(dlg->findChild<QLineEdit*>(QStringLiteral("txtCode"))->text(), code);
            // Saving the name unchanged shows that the search for duplicates skips the record
            // being edited. If it did not, no main group could be saved again under its own name.
            dlg->findChild<QPushButton*>(QStringLiteral("CmdSave"))->click();
        });
        w.CmdMEdit_Click();
        // blnAddOk tells that the dialog saved something, for an edit as well as for an addition.
        QVERIFY(w.blnAddOk);

        // A group added from a product node goes under that product's main group.
        const qint64 grpId = count(QStringLiteral("select PrdGrpId from PrdMst where PrdId = 1"));
        // The main group is reached in two steps, from the product to its group and from the group
        // to its main group. This is the id the dialog must offer in CboGroup.
        const qint64 mainId = count(QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"), {grpId});
        const QString mainCode = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnCode from PrdGrpMn where PrdGrpMnId = ?"), {mainId}));
        pick(w, PrdKey(1));
        WhenModal(QStringLiteral("frmAddPrdGrp"), [&](QDialog* dlg) {
            auto* g = static_cast<frmAddPrdGrp*>(dlg);
            QCOMPARE(g->CboGroup->itemId(), mainId);
            QVERIFY(g->txtCode->text().startsWith(mainCode));
            g->TxtName->setText(QStringLiteral("Gaskets"));
            g->TxtRemark->setPlainText(QString(60, QLatin1Char('r')));
            g->CmdSave->click();
        });
        w.CmdAdd_Click();
        auto rs = G.cnMst->query(QStringLiteral("select PrdGrpMnId, PrdGrpCode, PrdGrpRmk from PrdGrpMst where PrdGrpName = 'Gaskets'"));
        QVERIFY(rs.next());
        QCOMPARE(rs.lng(QStringLiteral("PrdGrpMnId")), mainId);
        // A group code has four characters and begins with the code of its main group, so under
        // main group 01 it looks like 01xx.
        QCOMPARE(rs.str(QStringLiteral("PrdGrpCode")).size(), 4);
        QVERIFY(rs.str(QStringLiteral("PrdGrpCode")).startsWith(mainCode));
        // 60 characters were typed and 50 are stored: a remark that is too long is cut and the
        // save still succeeds.
        QCOMPARE(rs.str(QStringLiteral("PrdGrpRmk")).size(), 50);

        // Two groups under different main groups may not share a name.
        const QString otherGroup = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpName from PrdGrpMst where PrdGrpMnId <> ?"), {mainId}));
        pick(w, MainGrpKey(mainId));
        WhenModal(QStringLiteral("frmAddPrdGrp"), [&](QDialog* dlg) {
            auto* g = static_cast<frmAddPrdGrp*>(dlg);
            // The name is typed in capitals, so this also shows that the comparison between groups
            // ignores case, across all main groups and not just the one chosen.
            g->TxtName->setText(otherGroup.toUpper());
            g->CmdSave->click();
            QCOMPARE(rec.last().text, QStringLiteral("This name already exists."));
            g->cmdCancel->click();
        });
        w.CmdAdd_Click();
        QVERIFY(!w.blnAddOk);
    }

    void productDialogFromTheMaster()
    {
        TestInstallation inst;
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, QStringLiteral("secret"));
        FrmProductMaster w;
        MsgRecorder rec;
        const qint64 before = count(QStringLiteral("select count(*) from PrdMst"));

        // Adding from a group: the saved product shows up and the group stays selected and expanded.
        pick(w, GrpKey(2));
        WhenModal(QStringLiteral("FrmProductAddMaster"), [](QDialog* dlg) {
            auto* d = static_cast<FrmProductAddMaster*>(dlg);
            d->cmbPrd[0]->setEditText(Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 1"))));
            // The text and the tag are set together, as the name and the id of the same PrdMst1
            // row. Setting the text by code does not choose an entry, so the id has to be supplied
            // separately.
            setTag(d->cmbPrd[0], QStringLiteral("1"));
            d->CmbPrdType->setListIndex(0);
            d->CmbPrdType->setEditText(QStringLiteral("General"));
            bool cancel = false;
            // Code that fills the box never moves the focus, so the validate event is sent by hand
            // to let the dialog take over the typed type before the save.
            emit events(d->CmbPrdType)->validate(cancel);
            d->TxtName->setText(QStringLiteral("Added through the master"));
            d->CmdSave->click();
            // The dialog stays open after a save and is left through CmdCancel. blnAddOk must
            // still be true afterwards, because the product was saved before the cancel.
            d->CmdCancel->click();
        });
        w.CmdPAdd_Click();
        QVERIFY(w.blnAddOk);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst")), before + 1);
        QCOMPARE(w.lblPrd->text(), QStringLiteral("Total Products = %1").arg(before + 1));
        QCOMPARE(w.TView1->selectedKey(), GrpKey(2));
        QVERIFY(w.TView1->currentItem()->isExpanded());
        // The id is given out during the save, so the new product is found by its name.
        const qint64 added = count(QStringLiteral("select PrdId from PrdMst where PrdName = 'Added through the master'"));
        QVERIFY(w.TView1->hasNode(PrdKey(added)));

        // Editing asks the password first; a wrong one opens nothing.
        pick(w, PrdKey(added));
        AnswerPassword(QStringLiteral("nope"));
        w.CmdpEdit_Click();
        QCOMPARE(rec.last().title, QStringLiteral("Pass ward not correct."));
        AnswerPassword(QStringLiteral("secret"));
        bool shown = false;
        WhenModal(QStringLiteral("FrmProductAddMaster"), [&](QDialog* dlg) {
            shown = true;
            QCOMPARE(static_cast<FrmProductAddMaster*>(dlg)->TxtName->text(), QStringLiteral("Added through the master"));
            static_cast<FrmProductAddMaster*>(dlg)->CmdCancel->click();
        });
        w.CmdpEdit_Click();
        // Checks inside a handler prove nothing if the dialog never opens. The flag turns that
        // case into a failure, and the wait gives the event loop time to run the handler.
        QTRY_VERIFY_WITH_TIMEOUT(shown, kEventWaitMs);
    }

    void windowsOfOtherParts()
    {
        TestInstallation inst;
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, QString());
        // Stand-ins for the rate and report windows, which other parts build.
        QVariantMap handed;
        for (const char* cls : {"frmPrdRate", "RptPrdMst"})
            RegisterWindow(QString::fromLatin1(cls), [cls, &handed](const QVariantMap& before) {
                // The map holds the values the caller wants set before the window is shown. It is
                // copied out so that the test can look for lngPrdId in it later.
                handed = before;
                auto* d = new QDialog;
                d->setObjectName(QString::fromLatin1(cls));
                return d;
            });
        FrmProductMaster w;
        MsgRecorder rec;

        // The search selects the product's node under its group, leaving the buttons as they were.
        const qint64 prd = count(QStringLiteral("select max(PrdId) from PrdMst"));
        pick(w, GrpKey(1));
        const QStringList buttons = enabledButtons(w);
        WhenModal(QStringLiteral("frmSrchPrdAll"), [prd](QDialog* dlg) {
            // The search window hands its result back through G.lngSelPrdId, so setting it and
            // accepting the dialog stands for an operator's choice.
            G.lngSelPrdId = qint32(prd);
            dlg->accept();
        });
        w.cmdSearch_Click();
        QCOMPARE(w.TView1->selectedKey(), PrdKey(prd));
        QVERIFY(w.TView1->currentItem()->parent()->isExpanded());
        QCOMPARE(enabledButtons(w), buttons);
        // A product node is now selected, yet the kind is still the "S" of the group clicked
        // before, because the search selects by code and sends no click.
        QCOMPARE(w.kind(), QStringLiteral("S"));

        // The rate window gets the product; the tax window is not built, so its button stays off.
        pick(w, PrdKey(prd));
        QVERIFY(w.CmdRate->isEnabled());
        QVERIFY(!w.CmdTax->isEnabled());
        bool seen = false;
        WhenModal(QStringLiteral("frmPrdRate"), [&seen](QDialog* dlg) {
            seen = true;
            dlg->accept();
        });
        AnswerPassword(QString());
        w.CmdRate_Click();
        QTRY_VERIFY_WITH_TIMEOUT(seen, kEventWaitMs);
        QCOMPARE(handed.value(QStringLiteral("lngPrdId")).toLongLong(), prd);

        // Print: the product list with its caption.
        G.intRptDocId = 0;
        w.CmdPrint_Click();
        // The report is looked up as a child of the master window and is still open when
        // CmdPrint_Click returns, so it does not block as the dialogs do.
        auto* report = w.findChild<QDialog*>(QStringLiteral("RptPrdMst"));
        QVERIFY(report && report->isVisible());
        QCOMPARE(report->windowTitle(), QStringLiteral("Product Master"));
        QCOMPARE(G.intRptDocId, qint16(2));
        report->close();

        // Close asks first.
        w.show();
        rec.answer(vbNo);
        w.CmdClose_Click();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Quit?"));
        QVERIFY(w.isVisible());
        // The registered functions hold a reference to the local handed, so they must be gone from
        // the registry before this test ends.
        for (const char* cls : {"frmPrdRate", "RptPrdMst"})
            UnregisterWindow(QString::fromLatin1(cls));
    }

    void rateAndTaxWindowsGetTheProduct()
    {
        RegisterAccountWindows();
        TestInstallation inst;
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, QString());
        FrmProductMaster w;
        pick(w, PrdKey(3));
        for (auto [button, cls] : {std::pair{w.CmdRate, "frmPrdRate"}, std::pair{w.CmdTax, "frmPrdTax"}}) {
            QVERIFY(button->isEnabled());
            // Starts at 0 for each button, so the 3 seen by the rate window cannot satisfy the
            // check for the tax window.
            qint64 seen = 0;
            WhenModal(QString::fromLatin1(cls), [&seen](QDialog* dlg) {
                // Here the product id is read from the dialog's own lngPrdId property, where
                // windowsOfOtherParts looks at the map given to the registered function.
                seen = dlg->property("lngPrdId").toLongLong();
                dlg->reject();
            });
            AnswerPassword(QString());
            button->click();
            QTRY_COMPARE_WITH_TIMEOUT(seen, qint64(3), kEventWaitMs);
        }
        UnregisterWindow(QStringLiteral("frmPrdRate"));
        UnregisterWindow(QStringLiteral("frmPrdTax"));
    }

    void printOpensTheProductList()
    {
        RegisterReportWindows();
        TestInstallation inst;
        FrmProductMaster w;
        w.CmdPrint_Click();
        auto* report = w.findChild<QDialog*>(QStringLiteral("RptPrdMst"));
        QVERIFY(report && report->isVisible());
        QCOMPARE(report->windowTitle(), QStringLiteral("Product Master"));
        QCOMPARE(G.intRptDocId, qint16(2));
        report->close();
        UnregisterWindow(QStringLiteral("RptPrdMst"));
    }

    void deletionGuards()
    {
        TestInstallation inst;
        FrmProductMaster w;
        MsgRecorder rec;
        // Nothing is asked before these refusals: a question or prompt would fail the test.
        pick(w, GrpKey(1));
        w.CmdDelete_Click();
        QCOMPARE(rec.last().text, QStringLiteral(" There are some Product under these Group, therefore it can't be delete"));
        QCOMPARE(rec.last().icon(), int(vbCritical));
        pick(w, MainGrpKey(1));
        w.CmdMDelete_Click();
        QCOMPARE(rec.last().text, QStringLiteral(" There are some Sub Group under these Group, therefore it can't be delete"));

        // A product with a line in a document of the year.
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId) values (9001, ?, ?, 128)"), {G.intNewId, G.intOldId});
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, PrdId) values (9001, 9001, ?)"), {1});
        // Product 1 is taken out of the stock tables, which leaves the document line as the reason
        // for the refusal.
        G.cnYear->exec(QStringLiteral("delete from OpStk where PrdId = 1"));
        G.cnYear->exec(QStringLiteral("delete from SF2 where PrdId = 1"));
        G.cnYear->exec(QStringLiteral("delete from StkSum where PrdId = 1"));
        G.cnYear->exec(QStringLiteral("delete from StkMonth where PrdId = 1"));
        pick(w, PrdKey(1));
        w.CmdpDelete_Click();
        QCOMPARE(rec.last().text, QStringLiteral("There are some transactions for this product, therefore it can not be deleted."));
        // Three refusals, one message each: the group, the main group and the product. A fourth
        // would mean that something else was shown or asked on the way.
        QCOMPARE(rec.count(), 3);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdId = 1")), 1);
    }

    void deletingAnUnusedProduct()
    {
        TestInstallation inst;
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, QStringLiteral("secret"));
        // A product that no year names, with extra fields and suppliers.
        const qint64 prd = count(QStringLiteral("select max(PrdId) from PrdMst"));
        // The table name is put into the text with arg because a question mark can stand for a
        // value but not for a table. The product id is passed as a value.
        for (const char* t : {"SPDet", "SF2", "OpStk", "PSF2"})
            G.cnYear->exec(QStringLiteral("delete from %1 where PrdId = ?").arg(QLatin1String(t)), {prd});
        // The product must have such rows now, or the zero counts after the deletion would prove
        // nothing.
        QVERIFY(count(QStringLiteral("select count(*) from PrdDetFld where PrdId = ?"), {prd}) > 0);
        QVERIFY(count(QStringLiteral("select count(*) from PrdSource where PrdId = ?"), {prd}) > 0);
        FrmProductMaster w;
        MsgRecorder rec;
        // Read before the deletion, since the product's row that names its group is gone
        // afterwards.
        const qint64 grp = count(QStringLiteral("select PrdGrpId from PrdMst where PrdId = ?"), {prd});

        // A wrong password deletes nothing.
        pick(w, PrdKey(prd));
        AnswerPassword(QStringLiteral("wrong"));
        // No answer to a question is prepared for this click, because the password is checked
        // before the question is asked.
        w.CmdpDelete_Click();
        QCOMPARE(rec.last().text, QStringLiteral("Sorry your passward for Edit / Delete is not correct!"));
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdId = ?"), {prd}), 1);

        // No at the question keeps it; Yes deletes it with its rows.
        AnswerPassword(QStringLiteral("secret"));
        rec.answer(vbNo);
        w.CmdpDelete_Click();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure you want to delete?"));
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation message"));
        QCOMPARE(rec.last().defaultButton(), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdId = ?"), {prd}), 1);

        // Each click on delete asks for the password again, so it has to be supplied anew although
        // it was right the time before.
        AnswerPassword(QStringLiteral("secret"));
        rec.answer(vbYes);
        w.CmdpDelete_Click();
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdId = ?"), {prd}), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdDetFld where PrdId = ?"), {prd}), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdSource where PrdId = ?"), {prd}), 0);
        QVERIFY(!w.TView1->hasNode(PrdKey(prd)));
        // Its group is selected and expanded, with the buttons of a group.
        QCOMPARE(w.TView1->selectedKey(), GrpKey(grp));
        QVERIFY(w.TView1->currentItem()->isExpanded());
        QVERIFY(w.CmdPAdd->isEnabled() && !w.CmdpDelete->isEnabled());
        // The group was selected by code after the deletion, so the buttons fit a group but the
        // kind is blank, not the "S" that a click on it gives.
        QCOMPARE(w.kind(), QString());
    }

    void deletingAnEmptyGroupAndMainGroup()
    {
        TestInstallation inst;
        // The rows are inserted before the window is made so that the first filling of the tree
        // includes them. The group code 9001 starts with the main group's code 90, as in codes
        // given by the dialog.
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName, PrdGrpMnCode) values (900, ?, 'Zeta', '90')"), {G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName, PrdGrpCode) values (900, ?, 900, 'Zeta Parts', '9001')"),
                      {G.intNewId});
        admin::SetEdtDelPassword(inst.folder(), G.intNewId, QString());
        FrmProductMaster w;
        MsgRecorder rec;
        pick(w, GrpKey(900));
        AnswerPassword(QString());
        rec.answer(vbYes);
        w.CmdDelete_Click();
        QCOMPARE(count(QStringLiteral("select count(*) from PrdGrpMst where PrdGrpId = 900")), 0);
        // The selection moves up to the parent. The main group is now empty, which it must be
        // before it can be deleted, as deletionGuards shows.
        QCOMPARE(w.TView1->selectedKey(), MainGrpKey(900));

        // The delete meets an error: it is reported after the rollback and nothing is lost.
        pick(w, MainGrpKey(900));
        // The trigger makes a delete on PrdGrpMn fail inside the database. It is held by a pointer
        // so that it can be removed in the middle of the test.
        auto fault = std::make_unique<FaultTrigger>(G.cnMst, QStringLiteral("NoDelete"), QStringLiteral("PrdGrpMn"),
                                                    QStringLiteral("delete"), QStringLiteral("kept"));
        AnswerPassword(QString());
        rec.answer(vbYes);
        w.CmdMDelete_Click();
        QCOMPARE(rec.last().title, QStringLiteral("Delete Error"));
        // A depth of 0 shows that the failed delete left no transaction open, which would
        // otherwise swallow the work that follows.
        QCOMPARE(G.cnMst->transactionDepth(), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdGrpMn where PrdGrpMnId = 900")), 1);
        fault.reset();

        AnswerPassword(QString());
        rec.answer(vbYes);
        // The same steps succeed once the trigger is gone, so the failure before came from the
        // trigger and left the window usable.
        w.CmdMDelete_Click();
        QCOMPARE(count(QStringLiteral("select count(*) from PrdGrpMn where PrdGrpMnId = 900")), 0);
        QVERIFY(!w.TView1->hasNode(MainGrpKey(900)));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class's meta-object code would be missing at link time.
QV_TEST_MAIN(tst_FrmProductMaster)
#include "tst_FrmProductMaster.moc"

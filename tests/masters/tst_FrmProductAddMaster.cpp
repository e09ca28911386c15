// The product dialog: the proposed code, the name from the attributes, the
// checks, the save with extra fields and suppliers, the dialog ready for the
// next product, editing, and the two grids driven by keys.
#include "app/AllWindows.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "masters/FrmProductAddMaster.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdFldGrid.h"
#include "masters/PrdMstLib.h"
#include "masters/PrdSourceGrid.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/TreeView.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

// Reads one number with GetFldVal, so it also serves to fetch a single id: suppliersByKeys reads
// PrdId with it and takes a result above zero as found. G.cnMst is looked up at each call, so a
// TestInstallation must be there before the first query.
qint64 count(const QString& sql, const QVariantList& params = {}) { return qint64(Val(GetFldVal(G.cnMst, sql, params))); }
QString text(const QString& sql, const QVariantList& params = {}) { return Str(GetFldVal(G.cnMst, sql, params)); }

// The master window with a node selected, and the dialog opened from it.
struct Opened {
    // Declared before dlg, so it is destroyed after it: the dialog holds a pointer to this window
    // and must go first.
    FrmProductMaster master;
    std::unique_ptr<FrmProductAddMaster> dlg;

    Opened(const QString& key, bool add)
    {
        // The dialog is given only a pointer to the master window, so the selected node, blnAdd
        // and intId are set before it is built.
        master.TView1->setCurrentItem(master.TView1->node(key));
        master.blnAdd = add;
        master.intId = int(NodeId(key));
        dlg = std::make_unique<FrmProductAddMaster>(&master);
        // When editing, the stored product still has to be loaded into the fields; when adding,
        // the constructor alone leaves the dialog ready.
        if (!add)
            dlg->TxtDisplay();
        // Lists that drop down on focus would come up each time a test moves the focus. This is
        // switched off before show(), because showing the dialog already gives the focus to a
        // control. A test that needs the dropping switches it on again.
        for (auto* c : dlg->findChildren<ComboBox*>())
            c->setOpenOnFocus(false);
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        // A constructor cannot return from the test the way QVERIFY does, so the failure is
        // recorded here by hand and the checks that follow may fail as well.
        if (!QTest::qWaitForWindowActive(dlg.get(), kEventWaitMs))
            QTest::qFail("the product dialog did not become active", __FILE__, __LINE__);
    }
};

// Moves the focus from one control to another, as the operator does, so that
// the check of the control left runs.
void moveFocus(QWidget* from, QWidget* to)
{
    // The first control must really hold the focus, or no focus-out reaches it and its check does
    // not run. Events are processed after both steps, so work queued by the change is done before
    // the caller looks at the result. An answer to a question asked by the check has to be queued
    // before this call.
    from->setFocus();
    QApplication::processEvents();
    to->setFocus();
    QApplication::processEvents();
}

// The focus is looked up again for each character, because the first key typed on a grid opens an
// editor over the cell and the rest must go there. The widget passed in is used only while nothing
// has the focus. Characters outside Latin-1 cannot be typed this way.
void typeInto(QWidget* w, const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, c.toLatin1());
}

// Return goes to whatever has the focus at that moment, such as the editor a grid has just opened,
// and so commits the value typed into it.
void enter() { QTest::keyClick(FocusForKeys(), Qt::Key_Return); }

// The product master opened from the main window's menu, as a storekeeper
// does, with group 1 chosen by a click; null when it did not open.
FrmProductMaster* openOnGroup1(MDIInv& main)
{
    main.showMaximized();
    if (!QTest::qWaitForWindowExposed(&main, kEventWaitMs))
        return nullptr;
    GrantAllMenus(&main);
    // The cast gives null both when nothing was opened and when the menu item opened a window of
    // another class, so one check covers the two.
    auto* master = qobject_cast<FrmProductMaster*>(main.OpenMenuItem(QStringLiteral("mnuPrdMst1")));
    if (!master)
        return nullptr;
    QTest::qWait(50);
    auto* node = master->TView1->node(GrpKey(1));
    if (!node)
        return nullptr;
    // visualItemRect gives the place of the node in viewport coordinates as currently scrolled.
    // Without scrolling first, the centre could lie outside the visible part and the click would
    // miss; for the same reason the click goes to the viewport and not to the tree itself.
    master->TView1->scrollToItem(node);
    QTest::mouseClick(master->TView1->viewport(), Qt::LeftButton, {}, master->TView1->visualItemRect(node).center());
    return master;
}

}  // namespace

// Each test makes its own TestInstallation, so its changes to the tables do not reach the next
// one. MsgRecorder takes the message boxes: an answer is queued before the step that asks, and the
// texts are read afterwards. Most tests drive the dialog directly through Opened; two go through
// the main window, where the dialog runs modally and has to be driven from a timer.
class tst_FrmProductAddMaster : public QObject {
    Q_OBJECT
private slots:
    // Goes through one whole addition: proposed code, attributes, a refused save, a good save and
    // the rows it wrote, the emptied dialog, and at last a second product refused for its name.
    // The later steps build on the product saved by the earlier ones.
    void addingAProduct()
    {
        TestInstallation inst;
        // Group 1 with a gap in its codes.
        const QString grpCode = text(QStringLiteral("select PrdGrpCode from PrdGrpMst where PrdGrpId = 1"));
        // Frees the code ending in 002, which the dialog must then propose. Once the product is
        // saved under it the next proposal is 007, so the gap is filled before numbering goes on
        // behind the existing codes.
        G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdCode = ?"), {grpCode + QStringLiteral("002")});
        const QString item = text(QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 1"));
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        MsgRecorder rec;
        QCOMPARE(d.txtCode->text(), grpCode + QStringLiteral("002"));
        QCOMPARE(d.CboType->currentText(), QStringLiteral("Finished"));
        QCOMPARE(d.lbl[0]->text(), QStringLiteral("Item"));
        // One heading row and one row for each field defined under the current G.intNewId.
        QCOMPARE(d.extra->Fg->rows(), 1 + int(count(QStringLiteral("select count(*) from PrdFld where NewId = ?"), {G.intNewId})));
        // The heading and one empty line, ready for the first supplier.
        QCOMPARE(d.source->fgSource->rows(), 2);

        // A known attribute is shown as stored; a new one is added after the question.
        d.cmbPrd[0]->setEditText(QStringLiteral(" ") + item.toLower());
        // The text typed has a leading blank and is in lower case, so the match made on leaving
        // must ignore both. Tag then holds the id of the attribute found, 1, which the save writes
        // to PrdId1.
        moveFocus(d.cmbPrd[0], d.cmbPrd[1]);
        QCOMPARE(d.cmbPrd[0]->currentText(), item);
        QCOMPARE(Tag(d.cmbPrd[0]), QStringLiteral("1"));
        // Queued before the focus moves, because the question comes up inside moveFocus while the
        // control is being left.
        rec.answer(vbYes);
        d.cmbPrd[2]->setEditText(QStringLiteral("Blue Grade"));
        moveFocus(d.cmbPrd[2], d.cmbPrd[3]);
        QCOMPARE(rec.last().text, QStringLiteral("Lot not found in the master.\nDo you want to add new one?"));
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst3 where PrdName3 = 'Blue Grade'")), 1);
        // The second attribute is still empty and is skipped: the name joins only the filled ones,
        // with a single hyphen between them.
        QCOMPARE(d.TxtName->text(), item + QStringLiteral("-Blue Grade"));
        // No to a new attribute empties it.
        rec.answer(vbNo);
        d.cmbPrd[3]->setEditText(QStringLiteral("Nowhere"));
        moveFocus(d.cmbPrd[3], d.cmbPrd[4]);
        QCOMPARE(d.cmbPrd[3]->currentText(), QString());
        QCOMPARE(d.TxtName->text(), item + QStringLiteral("-Blue Grade"));

        // Without a product type the save is refused.
        d.CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please select Product Type."));
        QCOMPARE(rec.last().title, QStringLiteral("Message"));
        d.CmbPrdType->setEditText(QStringLiteral("excisable"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        // The type is matched without regard to case, and its id 2 becomes the first part of
        // PrdExt1 checked below.
        QCOMPARE(d.prdTypeId(), 2);
        d.txtDecimalQty->setText(QStringLiteral("3"));
        d.txtDecimalRate->setText(QStringLiteral("2"));
        d.TxtMinLvl->setText(QStringLiteral("5"));
        d.txtMaxLvl->setText(QStringLiteral("50"));
        // Written straight into the grid, so neither the cell editor nor its question about a new
        // value comes into play. Row 1 is the field named Drawing No, with field id 1.
        d.extra->Fg->setTextMatrix(1, PrdFldGrid::ColVal, QStringLiteral("DRG-1"));

        const int before = rec.count();
        d.CmdSave->click();
        // A good save shows no box at all. If one did come up, its text is in the failure message.
        QVERIFY2(rec.count() == before, qPrintable(rec.dump()));
        QVERIFY(o.master.blnAddOk);
        auto rs = G.cnMst->query(QStringLiteral("select * from PrdMst where PrdCode = ?"), {grpCode + QStringLiteral("002")});
        QVERIFY(rs.next());
        const qint64 prd = rs.lng(QStringLiteral("PrdId"));
        QCOMPARE(rs.str(QStringLiteral("PrdName")), item + QStringLiteral("-Blue Grade"));
        // The settings string holds the type id in two digits, then the decimals of the quantity
        // and of the rate: type 2, 3 decimals and 2 decimals give 02, 3 and 2, that is 0232.
        QCOMPARE(rs.str(QStringLiteral("PrdExt1")), QStringLiteral("0232"));
        QCOMPARE(rs.lng(QStringLiteral("Prdtype")), qint64(3));
        QCOMPARE(rs.lng(QStringLiteral("PrdGrpId")), qint64(1));
        QCOMPARE(rs.lng(QStringLiteral("PrdId1")), qint64(1));
        QCOMPARE(rs.lng(QStringLiteral("PrdId3")), count(QStringLiteral("select PrdId3 from PrdMst3 where PrdName3 = 'Blue Grade'")));
        QCOMPARE(rs.num(QStringLiteral("PrdMaxLevel")), 50.0);
        // Each field row of the grid gets a row in PrdDetFld, not just the one that was filled in
        // by the test.
        QCOMPARE(count(QStringLiteral("select count(*) from PrdDetFld where PrdId = ?"), {prd}), qint64(d.extra->Fg->rows() - 1));
        QCOMPARE(text(QStringLiteral("select PrdFldVal from PrdDetFld where PrdId = ? and PrdFldId = 1"), {prd}), QStringLiteral("DRG-1"));
        // The supplier line was left untouched, and such an empty line must not be written.
        QCOMPARE(count(QStringLiteral("select count(*) from PrdSource where PrdId = ?"), {prd}), 0);

        // The dialog is empty and adding, in the same group, with the next code.
        QVERIFY(d.isVisible());
        QVERIFY(o.master.blnAdd);
        QCOMPARE(d.TxtName->text(), QString());
        QCOMPARE(d.cmbPrd[0]->currentText(), QString());
        QCOMPARE(d.txtCode->text(), grpCode + QStringLiteral("007"));
        QCOMPARE(d.CboGroup->itemId(), qint64(1));
        // Only the values are emptied after a save; the field names in the grid stay, as the next
        // check shows.
        QCOMPARE(d.extra->Fg->textMatrix(1, PrdFldGrid::ColVal), QString());
        QCOMPARE(d.extra->Fg->textMatrix(1, PrdFldGrid::ColName), QStringLiteral("Drawing No"));

        // A name equal to another but for case and blanks is refused.
        d.cmbPrd[0]->setEditText(item);
        moveFocus(d.cmbPrd[0], d.TxtName);
        // Set after the attribute has been left, because leaving it composes the name anew and
        // would overwrite this text. The result differs from the saved name by two leading blanks
        // and by its capitals.
        d.TxtName->setText(QStringLiteral("  ") + (item + QStringLiteral("-blue grade")).toUpper());
        rec.clear();
        d.CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("This name already exists."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation message"));
        QCOMPARE(QApplication::focusWidget(), d.TxtName);
    }

    // Escape on the first attribute's open list closes the list and keeps
    // the focus there, before and after a save alike; the group lists stay
    // shut.
    void escapeOnTheAttributeListAfterASave()
    {
        TestInstallation inst;
        const QString item = text(QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 1"));
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        // Opened has switched this off for all lists. The attribute list needs it to drop down
        // again; the two group lists get it so that one of them opening by mistake would be
        // noticed.
        for (auto* c : {d.cboMGroup, d.CboGroup, d.cmbPrd[0]})
            c->setOpenOnFocus(true);
        MsgRecorder rec;
        // The checking macros return from this lambda only. A failure inside is recorded, but the
        // rest of the test still runs.
        auto escapeOnTheList = [&] {
            // The focus is first taken elsewhere, so that giving it to the attribute is a real
            // change and makes the list drop down.
            d.TxtName->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(d.TxtName->hasFocus(), kEventWaitMs);
            d.cmbPrd[0]->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(d.cmbPrd[0]->isPopupOpen(), kEventWaitMs);
            QTest::keyClick(FocusForKeys(), Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!d.cmbPrd[0]->isPopupOpen(), kEventWaitMs);
            // Leaves time for a late change of focus or a list opening again, which would go
            // unseen if the state were checked at once.
            QTest::qWait(50);
            QCOMPARE(QApplication::focusWidget() ? ui::controlOf(QApplication::focusWidget()) : nullptr,
                     static_cast<QWidget*>(d.cmbPrd[0]));
            QVERIFY(!d.cboMGroup->isPopupOpen());
            QVERIFY(d.isVisible());
        };
        escapeOnTheList();
        d.cmbPrd[0]->setEditText(item);
        moveFocus(d.cmbPrd[0], d.TxtName);
        d.CmbPrdType->setEditText(QStringLiteral("excisable"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        d.extra->Fg->setTextMatrix(1, PrdFldGrid::ColVal, QStringLiteral("DRG-1"));
        // The name goes in after the attribute was left, since leaving it composes the name from
        // the attributes.
        d.TxtName->setText(QStringLiteral("Escape Test Product"));
        const int before = rec.count();
        // A mouse press and release sent to the button, not a call of click(), so that the events
        // of a real click take part in what happens to the focus.
        QTest::mouseClick(d.CmdSave, Qt::LeftButton);
        QVERIFY2(rec.count() == before, qPrintable(rec.dump()));
        QVERIFY(o.master.blnAddOk);
        // The test does not set the focus here. The list opens only if the save itself brings the
        // focus back to the first attribute.
        QTRY_VERIFY_WITH_TIMEOUT(d.cmbPrd[0]->isPopupOpen(), kEventWaitMs);
        QTest::keyClick(FocusForKeys(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!d.cmbPrd[0]->isPopupOpen(), kEventWaitMs);
        QTest::qWait(50);
        QStringList open;
        for (auto* c : d.findChildren<ComboBox*>())
            if (c->isPopupOpen())
                open << c->objectName();
        QVERIFY2(open.isEmpty(), qPrintable(open.join(',')));
        QCOMPARE(QApplication::focusWidget() ? ui::controlOf(QApplication::focusWidget()) : nullptr,
                 static_cast<QWidget*>(d.cmbPrd[0]));
        QVERIFY(d.isVisible());
    }

    // The same Escape on the way a storekeeper works: the product master in
    // the main window, Add Product, the dialog run modally, the product saved
    // by a click, by Enter on Save or by Alt+S, then Escape on the first
    // attribute's list that opened again.
    void escapeAfterASaveFromTheMainWindow_data()
    {
        // The value picks the branch in the test below: 0 clicks the button, 1 presses Return on
        // it, and anything else takes the last branch, Alt+S.
        QTest::addColumn<int>("saveBy");
        QTest::newRow("click on Save") << 0;
        QTest::newRow("Enter on Save") << 1;
        QTest::newRow("Alt+S") << 2;
    }
    void escapeAfterASaveFromTheMainWindow()
    {
        QFETCH(int, saveBy);
        TestInstallation inst;
        RegisterAllWindows();
        const QString item = text(QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 1"));
        MsgRecorder rec;
        MDIInv main;
        FrmProductMaster* master = openOnGroup1(main);
        QVERIFY(master);
        // Faults are collected instead of checked on the spot. A macro failing inside the timer's
        // lambda would leave it early with the modal dialog still open, and the click that opened
        // the dialog would not come back.
        QStringList faults;
        bool ran = false;
        auto focusName = [] {
            QWidget* f = QApplication::focusWidget();
            return f ? ui::controlOf(f)->objectName() : QString();
        };
        auto openLists = [](QWidget* dlg) {
            QStringList open;
            for (auto* c : dlg->findChildren<ComboBox*>())
                if (c->isPopupOpen())
                    open << c->objectName();
            return open;
        };
        QObject scope;   // the answer goes with the function when its dialog never came
        // Started before the click on Add Product, because that click does not return until the
        // dialog is closed. The timer fires inside the dialog's own event loop and does all the
        // work there.
        QTimer::singleShot(100, &scope, [&] {
            ran = true;
            auto* dp = qobject_cast<FrmProductAddMaster*>(QApplication::activeModalWidget());
            if (!dp) {
                faults << QStringLiteral("no dialog");
                return;
            }
            auto& d = *dp;
            // Keys go to the dialog once it is the active window.
            d.activateWindow();
            if (!QTest::qWaitForWindowActive(&d, kEventWaitMs))
                faults << QStringLiteral("the dialog never became active");
            // Shuts the lists that dropped down while the dialog was coming up, so that the next
            // focus change starts from a known state.
            for (auto* c : d.findChildren<ComboBox*>())
                c->hidePopup();
            auto escapeOnTheList = [&](const char* when) {
                if (!QTest::qWaitFor([&] { return d.cmbPrd[0]->isPopupOpen(); }, kEventWaitMs))
                    faults << QStringLiteral("%1: the list did not open").arg(QLatin1String(when));
                QTest::keyClick(FocusForKeys(), Qt::Key_Escape);
                QTest::qWait(100);
                // Three things must hold after Escape: the focus is still on the first attribute,
                // no list is open, and the dialog is still there. The last one fails if the key
                // also reaches the dialog, which Escape would close.
                if (focusName() != d.cmbPrd[0]->objectName() || !openLists(&d).isEmpty() || !d.isVisible())
                    faults << QStringLiteral("%1: focus on %2, open %3")
                                  .arg(QLatin1String(when), focusName(), openLists(&d).join(QLatin1Char(',')));
            };
            d.cmbPrd[0]->setFocus();
            escapeOnTheList("before the save");
            d.cmbPrd[0]->setEditText(item);
            moveFocus(d.cmbPrd[0], d.TxtName);
            d.CmbPrdType->setEditText(QStringLiteral("excisable"));
            moveFocus(d.CmbPrdType, d.txtDecimalQty);
            d.extra->Fg->setTextMatrix(1, PrdFldGrid::ColVal, QStringLiteral("DRG-1"));
            d.TxtName->setText(QStringLiteral("Escape Test Product"));
            QTest::qWait(50);
            // Moving through the fields may have left a list open, and an open list could take the
            // click or key meant for Save.
            for (auto* c : d.findChildren<ComboBox*>())
                c->hidePopup();
            if (saveBy == 0) {
                QTest::mouseClick(d.CmdSave, Qt::LeftButton);
            } else if (saveBy == 1) {
                // Return must be pressed with the button itself focused; here the focus comes to
                // it from a text field.
                moveFocus(d.txtDecimalQty, d.CmdSave);
                QTest::keyClick(FocusForKeys(), Qt::Key_Return);
            } else {
                // The accelerator is tried from a plain text field. Saving while a list has the
                // focus is the subject of savedFromTheTypeListByItsAccelerator.
                moveFocus(d.txtDecimalQty, d.txtSpec);
                QTest::keyClick(FocusForKeys(), Qt::Key_S, Qt::AltModifier);
            }
            // The flag on the master window is the sign that the save went through. When it does
            // not come, the recorded boxes tell why.
            if (!QTest::qWaitFor([&] { return master->blnAddOk; }, kEventWaitMs))
                faults << QStringLiteral("not saved: ") + rec.dump();
            escapeOnTheList("after the save");
            for (auto* c : d.findChildren<ComboBox*>())
                c->hidePopup();
            // Ends the dialog's event loop, so that the click on Add Product returns. Once the
            // dialog is found there is no early return before this line, since skipping it would
            // leave the test hanging.
            d.reject();
        });
        // Blocks while the dialog is open; the timer's lambda has run to its end by the time the
        // next line is reached.
        QTest::mouseClick(master->CmdPAdd, Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdName = 'Escape Test Product'")), 1);
        // The list of subwindows is a copy, so deleting them while walking through it is sound.
        // They go while the main window and the installation still exist.
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            delete sub;
    }

    // A storekeeper adds a product with two new attributes, saves, then types
    // the same product again in other letter case to check for a duplicate:
    // the attributes added by the first save are found again, the typing
    // stays in its own list, and the save gives exactly one box.
    void sameProductAgainAfterASaveByKeys()
    {
        TestInstallation inst;
        RegisterAllWindows();
        // Both attributes must be unknown at the start. Otherwise the two questions would not
        // come, and the answers queued for them would be left over for later boxes.
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst1 where upper(PrdName1) = 'NICKELINE'")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst2 where upper(PrdName2) = '13MM'")), 0);
        MsgRecorder rec;
        MDIInv main;
        FrmProductMaster* master = openOnGroup1(main);
        QVERIFY(master);
        QStringList faults;
        // The boxes of the second save are kept here and checked after the dialog has closed,
        // outside the timer's lambda.
        QList<ui::MsgRequest> second;
        bool ran = false;
        QObject scope;   // the answer goes with the function when its dialog never came
        QTimer::singleShot(100, &scope, [&] {
            ran = true;
            auto* dp = qobject_cast<FrmProductAddMaster*>(QApplication::activeModalWidget());
            if (!dp) {
                faults << QStringLiteral("no dialog");
                return;
            }
            auto& d = *dp;
            auto focusOn = [&](QWidget* w) {
                if (!QTest::qWaitFor([&] { return QApplication::focusWidget() && ui::controlOf(QApplication::focusWidget()) == w; }, kEventWaitMs))
                    faults << QStringLiteral("no focus on %1").arg(w->objectName());
                // A list that drops down on focus is up before the keys come.
                auto* list = qobject_cast<ComboBox*>(w);
                // An empty list is not waited for, nor one that does not open on focus; waiting
                // for those would run into the timeout and report a fault that is none.
                if (list && list->openOnFocus() && list->count() > 0 && !QTest::qWaitFor([&] { return list->isPopupOpen(); }, kEventWaitMs))
                    faults << QStringLiteral("the list of %1 did not drop down").arg(w->objectName());
            };
            auto type = [&](const QString& text) {
                for (QChar c : text)
                    QTest::keyClick(FocusForKeys(), c.toLatin1());
            };
            auto key = [&](Qt::Key k) { QTest::keyClick(FocusForKeys(), k); };
            QTest::qWait(100);
            d.cmbPrd[0]->setFocus();
            focusOn(d.cmbPrd[0]);
            type(QStringLiteral("NICKELINE"));
            // The attribute is new, so leaving it by Tab asks whether to add it. The answer has to
            // be waiting before the key is sent.
            rec.answer(vbYes);
            key(Qt::Key_Tab);
            focusOn(d.cmbPrd[1]);
            type(QStringLiteral("13MM"));
            rec.answer(vbYes);
            key(Qt::Key_Tab);
            // Jumps over the remaining attributes, which stay empty, so the composed name has two
            // parts only: NICKELINE-13MM.
            d.CmbPrdType->setFocus();
            focusOn(d.CmbPrdType);
            type(QStringLiteral("excisable"));
            key(Qt::Key_Tab);
            d.txtDecimalQty->setFocus();
            focusOn(d.txtDecimalQty);
            type(QStringLiteral("3"));
            d.extra->Fg->setTextMatrix(1, PrdFldGrid::ColVal, QStringLiteral("DRG-1"));
            // Taken after the two questions about new attributes, so the comparison covers the
            // save alone.
            const int before = rec.count();
            QTest::mouseClick(d.CmdSave, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return master->blnAddOk; }, kEventWaitMs) || rec.count() != before)
                faults << QStringLiteral("first save: ") + rec.dump();

            // The same product again, in lower case.
            rec.clear();
            // The focus is only waited for, not set: the save must have brought it back to the
            // first attribute by itself. The same goes for the second attribute, which must be
            // reached by the Tab.
            focusOn(d.cmbPrd[0]);
            type(QStringLiteral("nickeline"));
            key(Qt::Key_Tab);
            // No answer is queued this time. A question about an attribute would add a box to
            // those collected and so break the count of one at the end.
            focusOn(d.cmbPrd[1]);
            type(QStringLiteral("13mm"));
            key(Qt::Key_Tab);
            // Typing in lower case must bring back the stored capitals in each list. This also
            // shows that the keys for the second attribute did not end up in the first.
            if (d.cmbPrd[0]->currentText() != QLatin1String("NICKELINE") || d.cmbPrd[1]->currentText() != QLatin1String("13MM"))
                faults << QStringLiteral("attributes shown: %1, %2").arg(d.cmbPrd[0]->currentText(), d.cmbPrd[1]->currentText());
            d.TxtName->setFocus();
            focusOn(d.TxtName);
            // Differs from the saved name in letter case and by a blank at each end, and must
            // still count as the same.
            type(QStringLiteral(" nickeline-13mm "));
            QTest::mouseClick(d.CmdSave, Qt::LeftButton);
            QTest::qWait(50);
            // Copied before the lists are shut and the dialog is closed, so a box raised by the
            // closing cannot be counted.
            second = rec.messages();
            for (auto* c : d.findChildren<ComboBox*>())
                c->hidePopup();
            d.reject();
        });
        QTest::mouseClick(master->CmdPAdd, Qt::LeftButton);
        QVERIFY(ran);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // One box means that the name was refused once and that neither attribute was asked about
        // again.
        QCOMPARE(second.size(), 1);
        QCOMPARE(second.first().text, QStringLiteral("This name already exists."));
        QCOMPARE(second.first().title, QStringLiteral("Validation message"));
        // Still a single row, so the lower-case entry did not create a second attribute beside the
        // first.
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst1 where upper(PrdName1) = 'NICKELINE'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where upper(PrdName) = 'NICKELINE-13MM'")), 1);
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            delete sub;
    }

    // Saved by its accelerator with the focus still in the product type
    // list: the dialog empties itself for the next product and goes to the
    // first attribute without a word about the type it emptied.
    void savedFromTheTypeListByItsAccelerator()
    {
        TestInstallation inst;
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        MsgRecorder rec;
        // Zinc Plate is not among the attributes yet, so leaving the field asks whether to add it.
        rec.answer(vbYes);
        d.cmbPrd[0]->setEditText(QStringLiteral("Zinc Plate"));
        moveFocus(d.cmbPrd[0], d.cmbPrd[1]);
        d.extra->Fg->setTextMatrix(1, PrdFldGrid::ColVal, QStringLiteral("DRG-1"));
        d.CmbPrdType->setEditText(QStringLiteral("General"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        d.CmbPrdType->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), d.CmbPrdType, kEventWaitMs);
        // Read before saving, because the dialog empties the field once the save has succeeded.
        const QString name = d.TxtName->text();
        rec.clear();
        // Sent to the focused list, so the focus does not leave it before the save starts. Its own
        // check then runs when the dialog moves on, with the text already emptied, and must not
        // complain of an unknown type.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(o.master.blnAddOk, qPrintable(rec.dump()), kEventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), d.cmbPrd[0], kEventWaitMs);
        // Lets any check still queued by the change of focus run first, so that a late box is not
        // missed by the next line.
        QApplication::processEvents();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(d.CmbPrdType->currentText(), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdName = ?"), {name}), 1);
    }

    void headerChecks()
    {
        TestInstallation inst;
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        MsgRecorder rec;
        // The cases build on each other and must keep this order: each step puts right what the
        // one before had broken and then breaks the next thing the save looks at. The duplicate
        // code of the second case, for example, is cleared by the third, which then sets a minimum
        // of 9 against a maximum of 8.
        const struct { std::function<void()> set; const char* message; QWidget* focus; } cases[] = {
            {[&] { d.TxtName->setText(QStringLiteral("   ")); }, "Please enter Product name", d.TxtName},
            {[&] {
                 d.TxtName->setText(QStringLiteral("Brand new"));
                 // The code of an existing product in lower case, which shows that codes are
                 // compared without regard to case.
                 d.txtCode->setText(text(QStringLiteral("select PrdCode from PrdMst where PrdId = 1")).toLower());
             },
             "This code already exists.", d.txtCode},
            {[&] {
                 d.txtCode->clear();   // an empty code is not checked
                 d.TxtMinLvl->setText(QStringLiteral("9"));
                 d.txtMaxLvl->setText(QStringLiteral("8"));
             },
             "Maximum level can not be less than minimum level.", d.txtMaxLvl},
            // A level prints in the stock position with the product's
            // decimals: no more than the paper has room for.
            {[&] {
                 // With nine decimals the limit is three digits before the point, 999.999999999.
                 // The value set next has four and is refused, although it is well above the
                 // minimum of 9.
                 d.txtDecimalQty->setText(QStringLiteral("9"));
                 d.txtMaxLvl->setText(QStringLiteral("1000.123456789"));
             },
             "Maximum level can not be more than 999.999999999, the largest the printed document has room for.", d.txtMaxLvl},
            {[&] {
                 // The limit itself is accepted, so the check goes on to the reorder quantity.
                 // There 1000 is too much even without typed decimals, as the limit follows the
                 // decimals of the product.
                 d.txtMaxLvl->setText(QStringLiteral("999.999999999"));
                 d.TxtRecord->setText(QStringLiteral("1000"));
             },
             "Reorder quantity can not be more than 999.999999999, the largest the printed document has room for.", d.TxtRecord},
            {[&] {
                 // Everything before the unit is made valid again: a maximum of 10 is above the
                 // minimum of 9 that still stands from the third case. Only the missing unit is
                 // left to refuse.
                 d.TxtRecord->setText(QStringLiteral("5"));
                 d.txtDecimalQty->setText(QStringLiteral("0"));
                 d.txtMaxLvl->setText(QStringLiteral("10"));
                 d.CboUnit->setListIndex(-1);
             },
             "Please select Unit.", d.CboUnit},
            {[&] { d.CboUnit->setListIndex(0); }, "Please select Item of the product.", d.cmbPrd[0]},
        };
        for (const auto& c : cases) {
            c.set();
            d.CmdSave->click();
            QCOMPARE(rec.last().text, QString::fromLatin1(c.message));
            // The focus may reach the field to be corrected a little after the box, so it is
            // waited for and not compared at once.
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), c.focus, kEventWaitMs);
        }
        // From the second case on the name was valid, so a refusal that came too late would have
        // left a row behind.
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdName = 'Brand new'")), 0);

        d.cmbPrd[0]->setEditText(text(QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 1")));
        // A product type whose id the settings string cannot hold is refused.
        G.cnDatSet->exec(QStringLiteral("insert into PrdType (PrdTypeId, PrdTypeName, PrdType) values (120, 'Odd', '9')"));
        d.CmbPrdType->setEditText(QStringLiteral("Odd"));
        // The settings string has two digits for the type id, as in 02, and 120 needs three. The
        // focus stays on the list and the chosen type is 0, meaning none.
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        QCOMPARE(QApplication::focusWidget(), d.CmbPrdType);
        QCOMPARE(d.prdTypeId(), 0);
        d.CmbPrdType->setEditText(QStringLiteral("Nothing"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        QCOMPARE(rec.last().text, QStringLiteral("Product Tpye \"Nothing\" not found."));
        d.CmbPrdType->setEditText(QStringLiteral("General"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        QCOMPARE(d.prdTypeId(), 1);

        // A main group without groups keeps the focus.
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName, PrdGrpMnCode) values (900, ?, 'Empty Main', '90')"),
                      {G.intNewId});
        // The main group was inserted after the dialog had been opened, so its entry is added to
        // the list by hand.
        d.cboMGroup->addItem(QStringLiteral("Empty Main"), 900);
        d.cboMGroup->setListIndex(d.cboMGroup->findId(900));
        moveFocus(d.cboMGroup, d.TxtName);
        QCOMPARE(rec.last().text, QStringLiteral("There are no SubGroups under this group."));
        QCOMPARE(QApplication::focusWidget(), d.cboMGroup);
        // Another main group proposes its first group and a code in it.
        d.cboMGroup->setListIndex(d.cboMGroup->findId(2));
        moveFocus(d.cboMGroup, d.TxtName);
        QCOMPARE(d.CboGroup->listIndex(), 0);
        const QString code = text(QStringLiteral("select PrdGrpCode from PrdGrpMst where PrdGrpId = ?"), {d.CboGroup->itemId()});
        // The expected code comes from NextPrdCode itself. What is tested here is that the dialog
        // proposes a code for the newly chosen group, not the numbering rule.
        QCOMPARE(d.txtCode->text(), NextPrdCode(G.cnMst, G.intNewId, code));
    }

    void extraFieldsByKeys()
    {
        TestInstallation inst;
        // The codes in PrdFldValId decide what a field accepts, and they are set before the dialog
        // is opened so that its grid is built with them. In the checks below field 2 refuses
        // blanks, field 5 refuses zero and blanks, and field 9 cannot be edited.
        G.cnMst->exec(QStringLiteral("update PrdFld set PrdFldValId = '1' where PrdFldId = 2"));
        G.cnMst->exec(QStringLiteral("update PrdFld set PrdFldValId = '3' where PrdFldId = 5"));
        G.cnMst->exec(QStringLiteral("insert into PrdFld (PrdFldId, NewId, PrdFldName, PrdFldValId) values (9, ?, 'Locked', '7')"), {G.intNewId});
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        auto* fg = d.extra->Fg;
        MsgRecorder rec;
        // Finds a field by its id, so the test does not depend on the order of the rows. Row 0 is
        // the heading; -1 means that the field is not in the grid.
        auto rowOf = [fg](int fldId) {
            for (int r = 1; r < fg->rows(); ++r)
                if (fg->textMatrix(r, PrdFldGrid::ColFldId).toInt() == fldId)
                    return r;
            return -1;
        };
        // The first key opens the editor on the value cell and Return commits it. When the value
        // is refused the editor stays open, and the caller has to deal with it before typing into
        // another cell.
        auto typeValue = [&](int fldId, const QString& keys) {
            fg->setFocus();
            fg->setRowCol(rowOf(fldId), PrdFldGrid::ColVal);
            typeInto(fg, keys);
            enter();
        };
        d.CmbPrdType->setEditText(QStringLiteral("General"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        QCOMPARE(d.prdTypeId(), 1);

        // Sizes 100, 50, 20 give the derived weight; values new to a field are offered for the list.
        for (auto [fld, v] : {std::pair{3, "100"}, std::pair{4, "50"}, std::pair{5, "20"}}) {
            // No keeps the value in the cell but does not store it for the field's list; the count
            // of 0 further down confirms this for 100.
            rec.answer(vbNo);
            typeValue(fld, QString::fromLatin1(v));
            QCOMPARE(rec.last().text, QStringLiteral("Value for field not found.\nDo you want add new one?"));
            QCOMPARE(fg->textMatrix(rowOf(fld), PrdFldGrid::ColVal), QString::fromLatin1(v));
        }
        // Field 8 was not typed by the test. With the type General the sizes 100, 50 and 20, whose
        // product is 100000, must give 7.85 there.
        QCOMPARE(fg->textMatrix(rowOf(8), PrdFldGrid::ColVal), QStringLiteral("7.85"));
        QCOMPARE(count(QStringLiteral("select count(*) from PrdFldValMst where PrdFldId = 3 and PrdFldVal = '100'")), 0);
        d.CmbPrdType->setEditText(QStringLiteral("Non Excisable"));
        // Leaving the type list works the derived value out again: for this type it becomes 0
        // although the three sizes have not changed.
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        QCOMPARE(fg->textMatrix(rowOf(8), PrdFldGrid::ColVal), QStringLiteral("0"));

        // Yes stores a new value for the field's list.
        rec.answer(vbYes);
        typeValue(1, QStringLiteral("DRG 9"));
        QCOMPARE(count(QStringLiteral("select count(*) from PrdFldValMst where PrdFldId = 1 and PrdFldVal = 'DRG 9'")), 1);

        // Not negative: a minus is refused on Enter, the list stays open; a minus
        // typed into the open list is dropped.
        typeValue(3, QStringLiteral("-5"));
        QCOMPARE(rec.last().text, QStringLiteral("Value less than zero is not allowded."));
        QCOMPARE(rec.last().title, QStringLiteral("Validaiton Message"));
        // The refused -5 leaves the editor open, and the next lines go on working in it.
        QVERIFY(d.extra->cmbVal->isVisible());
        d.extra->cmbVal->setEditText(QStringLiteral("7"));
        typeInto(d.extra->cmbVal, QStringLiteral("-"));
        QCOMPARE(d.extra->cmbVal->currentText(), QStringLiteral("7"));
        // 7 is also new to field 3, so Return asks about the list once more before the editor
        // closes.
        rec.answer(vbNo);
        enter();
        QCOMPARE(fg->textMatrix(rowOf(3), PrdFldGrid::ColVal), QStringLiteral("7"));
        QVERIFY(!d.extra->cmbVal->isVisible());
        // Above zero: 0 is refused.
        typeValue(5, QStringLiteral("0"));
        QCOMPARE(rec.last().text, QStringLiteral("Value less than or equal to zero or blank is not allowded."));
        // The refused 0 has left the editor open. Hiding it drops the entry, so the next value
        // starts from the grid again and field 5 keeps its 20.
        d.extra->cmbVal->hide();
        // A signed number takes a minus.
        rec.answer(vbNo);
        // Field 8 can also be typed over: the value entered replaces the derived one and stays.
        typeValue(8, QStringLiteral("-12.5"));
        QCOMPARE(fg->textMatrix(rowOf(8), PrdFldGrid::ColVal), QStringLiteral("-12.5"));
        // A field of an unknown code cannot be edited.
        fg->setFocus();
        fg->setRowCol(rowOf(9), PrdFldGrid::ColVal);
        typeInto(fg, QStringLiteral("x"));
        QVERIFY(!d.extra->cmbVal->isVisible());

        // The save check: blanks in a field that may not be blank.
        fg->setTextMatrix(rowOf(2), PrdFldGrid::ColVal, QStringLiteral("   "));
        // The check must find the blanks although they were set past the editor, and it moves the
        // cursor to the row at fault.
        QVERIFY(!d.extra->check());
        QCOMPARE(rec.last().text, QStringLiteral("Blank Value is not allowded."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        QCOMPARE(fg->row(), rowOf(2));
        // Field 2 is put right before field 5 is emptied, so the next message can only come from
        // the rule of field 5.
        fg->setTextMatrix(rowOf(2), PrdFldGrid::ColVal, QStringLiteral("SKF"));
        fg->setTextMatrix(rowOf(5), PrdFldGrid::ColVal, QString());
        QVERIFY(!d.extra->check());
        QCOMPARE(rec.last().text, QStringLiteral("Value can not be Less than or equal to zero or blank."));
    }

    void suppliersByKeys()
    {
        TestInstallation inst;
        // An account with a valid code but in group 7, while the vendor used below is in group 5.
        // It is needed to tell a code that does not exist from one that belongs to no supplier.
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActUsrCode1) values (900, ?, 7, 'Sales A/c', 'SAL')"),
                      {G.intNewId});
        auto rs = G.cnMst->query(QStringLiteral("select ActId, ActName, ActUsrCode1 as Code from ActMst where ActGrpId = 5 order by ActId"));
        QVERIFY(rs.next());
        const qint64 vendor = rs.lng(QStringLiteral("ActId"));
        const QString vendorCode = rs.str(QStringLiteral("Code")), vendorName = rs.str(QStringLiteral("ActName"));
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        auto* fg = d.source->fgSource;
        MsgRecorder rec;

        // No code before the date.
        fg->setFocus();
        fg->setRowCol(1, PrdSourceGrid::ColCode);
        // The key is refused with a box and the editor does not open, so nothing typed can end up
        // on a line without a date.
        typeInto(fg, QStringLiteral("V"));
        QCOMPARE(rec.last().text, QStringLiteral("Please enter the date."));
        QVERIFY(!d.source->txtSGrid->isVisible());

        // A date on the last line adds the next empty line.
        fg->setCol(PrdSourceGrid::ColDate);
        // Space opens the date picker over the cell; Return then writes the date into it, adds a
        // line and moves on to the code column.
        QTest::keyClick(fg, Qt::Key_Space);
        QVERIFY(d.source->DTPDate->isVisible());
        d.source->DTPDate->setValue(QDate(2024, 5, 6));
        enter();
        QCOMPARE(fg->textMatrix(1, PrdSourceGrid::ColDate), QStringLiteral("06/May/2024"));
        QCOMPARE(fg->rows(), 3);
        QCOMPARE(fg->textMatrix(2, PrdSourceGrid::ColSr), QStringLiteral("2"));
        QCOMPARE(fg->col(), int(PrdSourceGrid::ColCode));

        // Codes: unknown, not a party, then a vendor.
        typeInto(fg, QStringLiteral("ZZZ"));
        enter();
        QCOMPARE(rec.last().text, QStringLiteral("Account Code not found."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        // After a refusal the editor is still open, so the next code is put straight into it. This
        // one exists, in other letter case, but is not a party, hence a different message from the
        // one for ZZZ.
        d.source->txtSGrid->setText(QStringLiteral("sal"));
        enter();
        QCOMPARE(rec.last().text, QStringLiteral("Account Name not found."));
        // Typed in lower case; the grid must show the code as stored, and fill in the name and the
        // account id with it.
        d.source->txtSGrid->setText(vendorCode.toLower());
        enter();
        QCOMPARE(fg->textMatrix(1, PrdSourceGrid::ColName), vendorName);
        QCOMPARE(fg->textMatrix(1, PrdSourceGrid::ColCode), vendorCode);
        QCOMPARE(fg->textMatrix(1, PrdSourceGrid::ColActId), QString::number(vendor));
        // The supplier's own code; Enter brings the cursor back to the date.
        fg->setCol(PrdSourceGrid::ColSupplCode);
        typeInto(fg, QStringLiteral("AB-1"));
        enter();
        QCOMPARE(fg->textMatrix(1, PrdSourceGrid::ColSupplCode), QStringLiteral("AB-1"));
        // The move back to the date column may come after the key has been handled, so it is
        // waited for.
        QTRY_COMPARE_WITH_TIMEOUT(fg->col(), int(PrdSourceGrid::ColDate), kEventWaitMs);

        // A line with a date but no party cannot be left, nor saved.
        fg->setRowCol(2, PrdSourceGrid::ColDate);
        // Space and Return without choosing anything accept the date the picker shows, which is
        // enough to start the line and add another below it: heading, two lines and an empty one
        // make four rows.
        QTest::keyClick(fg, Qt::Key_Space);
        enter();
        QCOMPARE(fg->rows(), 4);
        rec.clear();
        QTest::keyClick(fg, Qt::Key_Up);
        QCOMPARE(rec.last().text, QStringLiteral("Enter Account Name."));
        QCOMPARE(fg->row(), 2);
        // The check made by the save refuses the same line as the cursor key did, but with another
        // title, which tells the two apart.
        QVERIFY(!d.source->check());
        QCOMPARE(rec.last().title, QStringLiteral("validation Message"));
        // Clearing the date of a line that is not the last removes it.
        fg->setRowCol(2, PrdSourceGrid::ColDate);
        QTest::keyClick(fg, Qt::Key_Space);
        d.source->DTPDate->setEmpty();
        enter();
        QCOMPARE(fg->rows(), 3);
        QVERIFY(d.source->check());

        // Saved with the product.
        d.cmbPrd[0]->setEditText(text(QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 2")));
        moveFocus(d.cmbPrd[0], d.cmbPrd[1]);
        d.CmbPrdType->setEditText(QStringLiteral("General"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        d.TxtName->setText(QStringLiteral("Supplied part"));
        d.CmdSave->click();
        // Here the helper fetches the id of the product; a value not above zero means it was not
        // saved, and the recorded boxes are shown.
        const qint64 prd = count(QStringLiteral("select PrdId from PrdMst where PrdName = 'Supplied part'"));
        QVERIFY2(prd > 0, qPrintable(rec.dump()));
        auto src = G.cnMst->query(QStringLiteral("select * from PrdSource where PrdId = ?"), {prd});
        QVERIFY(src.next());
        QCOMPARE(src.lng(QStringLiteral("ActId")), vendor);
        QCOMPARE(src.date(QStringLiteral("PrdSourceDt")), QDate(2024, 5, 6));
        QCOMPARE(src.str(QStringLiteral("SupplCode")), QStringLiteral("AB-1"));
        // One supplier row only: the empty line at the end of the grid is not written.
        QVERIFY(!src.next());
        QCOMPARE(fg->rows(), 2);   // back to one empty line
    }

    void editingAProduct()
    {
        TestInstallation inst;
        // 0132KEEP reads as type 1, quantity with 3 decimals and rate with 2; the letters behind
        // stand for settings the dialog does not edit and must not lose.
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdExt1 = '0132KEEP', PrdNoCtrl = '1', Unit2Id = 2, UnitConv = 2.5 where PrdId = 1"));
        // An entry with its detail row in the year's data, so that the product counts as having
        // transactions and its number control may not be taken away.
        G.cnYear->exec(QStringLiteral("insert into PrdEnt (PrdEntId, PrdId) values (1, 1)"));
        G.cnYear->exec(QStringLiteral("insert into PrdEntDet (PrdEntDetId, PrdEntId) values (1, 1)"));
        // Taken before the save, to tell newly written supplier rows from the old ones by their
        // ids.
        const qint64 oldMaxSource = count(QStringLiteral("select max(PrdSourceId) from PrdSource"));
        const qint64 sources = count(QStringLiteral("select count(*) from PrdSource where PrdId = 1"));
        const QString name = text(QStringLiteral("select PrdName from PrdMst where PrdId = 1"));
        const QString code = text(QStringLiteral("select PrdCode from PrdMst where PrdId = 1"));
        Opened o(PrdKey(1), false);
        auto& d = *o.dlg;
        MsgRecorder rec;
        QCOMPARE(d.TxtName->text(), name);
        QCOMPARE(d.txtCode->text(), code);
        QCOMPARE(d.prdTypeId(), 1);
        QCOMPARE(d.txtDecimalQty->text(), QStringLiteral("3"));
        QCOMPARE(d.cmbUnit2->itemId(), qint64(2));
        QCOMPARE(d.txtConv->text(), QStringLiteral("2.5"));
        QVERIFY(d.ChEnbCtrl->isChecked());
        QVERIFY(!d.cboMGroup->isEnabled());
        // The heading, one row for each stored supplier and the empty line at the end.
        QCOMPARE(d.source->fgSource->rows(), int(sources) + 2);
        QCOMPARE(d.extra->Fg->textMatrix(1, PrdFldGrid::ColVal), text(QStringLiteral("select PrdFldVal from PrdDetFld where PrdId = 1 and PrdFldId = 1")));

        // Number control cannot be removed while the year has entries of the product.
        d.ChEnbCtrl->setChecked(false);
        d.CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("Transactions found for product. Can not remove Product Control."));
        // Put back, because the refusal leaves the box as the operator set it and the next save
        // would be refused again.
        d.ChEnbCtrl->setChecked(true);

        // Its own name does not count; the code stays; the settings beyond the
        // fourth character survive; the supplier rows are written anew.
        d.txtDecimalRate->setText(QStringLiteral("4"));
        rec.clear();
        d.CmdSave->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(text(QStringLiteral("select PrdExt1 from PrdMst where PrdId = 1")), QStringLiteral("0134KEEP"));
        QCOMPARE(text(QStringLiteral("select PrdCode from PrdMst where PrdId = 1")), code);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdSource where PrdId = 1")), sources);
        // The lowest id now lies just above the highest one before the save, so no old row of this
        // product remains and the new ones do not reuse old ids.
        QCOMPARE(count(QStringLiteral("select min(PrdSourceId) from PrdSource where PrdId = 1")), oldMaxSource + 1);
        // After an edit the dialog does not stay on the product: it turns to adding, and the main
        // group, locked while editing, can be chosen again.
        QVERIFY(o.master.blnAdd);
        QCOMPARE(d.TxtName->text(), QString());
        QVERIFY(d.cboMGroup->isEnabled());
    }

    void aFailedSaveKeepsWhatWasTyped()
    {
        TestInstallation inst;
        Opened o(GrpKey(1), true);
        auto& d = *o.dlg;
        MsgRecorder rec;
        d.cmbPrd[0]->setEditText(text(QStringLiteral("select PrdName1 from PrdMst1 where PrdId1 = 2")));
        moveFocus(d.cmbPrd[0], d.cmbPrd[1]);
        d.CmbPrdType->setEditText(QStringLiteral("General"));
        moveFocus(d.CmbPrdType, d.txtDecimalQty);
        d.TxtName->setText(QStringLiteral("Never saved"));
        // Makes each insert into PrdDetFld fail, which stops the save at the extra fields. The
        // trigger lasts as long as this object, so it is held by a pointer that can be reset in
        // the middle of the test.
        auto fault = std::make_unique<FaultTrigger>(G.cnMst, QStringLiteral("NoFields"), QStringLiteral("PrdDetFld"),
                                                    QStringLiteral("insert"), QStringLiteral("disk full"));
        const QString code = d.txtCode->text();
        d.CmdSave->click();
        QCOMPARE(rec.last().title, QStringLiteral("Save Error"));
        QVERIFY(rec.last().text.contains(QStringLiteral("disk full")));
        // No transaction may be left open, and the product row must be gone with the rest: a
        // half-saved product would block its own name and code at the next try.
        QCOMPARE(G.cnMst->transactionDepth(), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdName = 'Never saved'")), 0);
        QCOMPARE(d.TxtName->text(), QStringLiteral("Never saved"));
        QCOMPARE(d.txtCode->text(), code);

        // Takes the fault away. The second click saves from what is still in the dialog, with
        // nothing typed again.
        fault.reset();
        d.CmdSave->click();
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdName = 'Never saved'")), 1);
    }

    void editingAProductDeletedMeanwhile()
    {
        TestInstallation inst;
        Opened o(PrdKey(2), false);
        MsgRecorder rec;
        // Counted while the product still exists. After the failed save the number must be the
        // same, so any field rows the save had touched were put back.
        const qint64 fields = count(QStringLiteral("select count(*) from PrdDetFld where PrdId = 2"));
        // Deletes the product behind the open dialog. The save must report an error and not bring
        // the row back, and the dialog must stay in editing.
        G.cnMst->exec(QStringLiteral("delete from PrdMst where PrdId = 2"));
        o.dlg->CmdSave->click();
        QCOMPARE(rec.last().title, QStringLiteral("Save Error"));
        QCOMPARE(count(QStringLiteral("select count(*) from PrdMst where PrdId = 2")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from PrdDetFld where PrdId = 2")), fields);
        QVERIFY(!o.master.blnAdd);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included here, after the class is complete.
QV_TEST_MAIN(tst_FrmProductAddMaster)
#include "tst_FrmProductAddMaster.moc"

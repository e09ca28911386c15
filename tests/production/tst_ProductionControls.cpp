// The production windows' controls that another workstation can change
// under them: the monthly issue limit held by the save under the write lock,
// the shortage and excess windows refused while their lists can not be read,
// Exit asking each open window once, and a late Edit reported wherever the
// cursor stands (the note windows alike).
#include "admin/Installation.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "core/SettingsGate.h"
#include "core/WindowRegistry.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "masters/MastersFixture.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/FrmShortStk.h"
#include "production/FrmShortStkGrid.h"
#include "production/FrmShortStkWindows.h"
#include "production/PdnFixture.h"
#include "production/frmIsuRecPdn.h"
#include "records/FrmShortStkDoc.h"
#include "records/NoteKinds.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <numeric>

using namespace pdn;
using namespace pdntest;

namespace {

qint64 issues() { return PdnFixture::count(QStringLiteral("select count(*) from SP where DocId = 179")); }

const QString kBeyondMonth = QStringLiteral("The quantity you are issueing is more than the minimum qty.");

}  // namespace

class TestProductionControls : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        RegisterProductionWindows();
        RegisterStockAdjustWindows();
    }

    // The save holds an issue against the month's issues of each product
    // (PX1's limit is 100) under the refusing monthly control: the month is
    // the calendar month of the date, the document's own saved lines do not
    // count, its lines of one product count together, and a product without
    // a limit has the limit 0.
    void monthLimitHeldBySave_data()
    {
        QTest::addColumn<double>("earlier");   // an issue of PX1 saved before, day 5
        QTest::addColumn<qint64>("prd");
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("saved");
        QTest::newRow("up to the limit") << 90.0 << PdnFixture::kRaw1 << QList<double>{10} << 6 << true;
        QTest::newRow("past the limit") << 90.0 << PdnFixture::kRaw1 << QList<double>{10.01} << 6 << false;
        QTest::newRow("lines together") << 0.0 << PdnFixture::kRaw1 << QList<double>{60, 50} << 6 << false;
        QTest::newRow("another month") << 90.0 << PdnFixture::kRaw1 << QList<double>{90} << 40 << true;
        QTest::newRow("no limit") << 0.0 << PdnFixture::kRaw2 << QList<double>{1} << 6 << false;
    }
    void monthLimitHeldBySave()
    {
        QFETCH(double, earlier);
        QFETCH(qint64, prd);
        QFETCH(QList<double>, lines);
        QFETCH(int, day);
        QFETCH(bool, saved);
        PdnFixture f;
        PdnFixture::setPrefs(0, 3);
        if (earlier > 0)
            QCOMPARE(int(SavePdnDoc(issueOf(f.kRaw1, {earlier}, f.day(5))).outcome), int(SaveResult::Outcome::Saved));
        const qint64 before = issues();
        PdnDoc d = issueOf(prd, lines, f.day(day));
        d.docNo = 2;
        const SaveResult r = SavePdnDoc(d);
        QCOMPARE(*r.monthControl, QStringLiteral("3"));
        if (saved) {
            QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Saved));
            QCOMPARE(issues(), before + 1);
            return;
        }
        QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Month));
        QCOMPARE(r.refusal, kBeyondMonth);
        QCOMPARE(r.title, QStringLiteral("Quantity control message"));
        QCOMPARE(r.line, 0);
        QCOMPARE(r.monthTotal, earlier + std::accumulate(lines.begin(), lines.end(), 0.0));
        QCOMPARE(issues(), before);
    }

    // In a year from the 15th of April the month number 4 comes twice, a year
    // apart: the control sums the issues of the calendar month, year and
    // month, in the save and in the window (PX1's limit is 100).
    void monthLimitIsTheCalendarMonth_data()
    {
        QTest::addColumn<QDate>("earlier");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("saved");
        QTest::newRow("same month number, a year apart") << QDate(2024, 4, 20) << QDate(2025, 4, 10) << true;
        QTest::newRow("one calendar month") << QDate(2024, 4, 20) << QDate(2024, 4, 28) << false;
        QTest::newRow("last and first day") << QDate(2024, 5, 31) << QDate(2024, 6, 1) << true;
        QTest::newRow("first and last day") << QDate(2025, 3, 1) << QDate(2025, 3, 31) << false;
    }
    void monthLimitIsTheCalendarMonth()
    {
        QFETCH(QDate, earlier);
        QFETCH(QDate, date);
        QFETCH(bool, saved);
        PdnFixture f;
        const QDate from = G.dtFrDt, to = G.dtToDt;
        auto restore = qScopeGuard([&] {
            G.dtFrDt = from;
            G.dtToDt = to;
        });
        G.dtFrDt = QDate(2024, 4, 15);
        G.dtToDt = QDate(2025, 4, 14);
        PdnFixture::setPrefs(0, 3);
        QCOMPARE(int(SavePdnDoc(issueOf(f.kRaw1, 60, earlier)).outcome), int(SaveResult::Outcome::Saved));

        // The window, as the quantity is typed.
        MsgRecorder rec;
        auto w = openWindow(kIssue);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IP"), date);
        QCOMPARE(w->DTPDate->value(), date);
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        rec.clear();
        QCOMPARE(typeCell(w.get(), 1, cQty, QStringLiteral("60")), saved);
        QCOMPARE(rec.isEmpty(), saved);
        if (!saved)
            QCOMPARE(rec.last().text, kBeyondMonth);
        w->CmdCancelClick();

        // The save.
        PdnDoc d = issueOf(f.kRaw1, 60, date);
        d.docNo = 2;
        const SaveResult r = SavePdnDoc(d);
        QCOMPARE(int(r.outcome), int(saved ? SaveResult::Outcome::Saved : SaveResult::Outcome::Month));
        if (!saved)
            QCOMPARE(r.monthTotal, 120.0);
    }

    // An edited issue is held with its new quantity in place of its old one.
    void monthLimitOfAnEditedIssue()
    {
        PdnFixture f;
        PdnFixture::setPrefs(0, 3);
        const SaveResult first = SavePdnDoc(issueOf(f.kRaw1, {90}, f.day(5)));
        QCOMPARE(int(first.outcome), int(SaveResult::Outcome::Saved));
        SaveResult r = SavePdnDoc(issueOf(f.kRaw1, {100.5}, f.day(5), first.spId, first.version));
        QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Month));
        r = SavePdnDoc(issueOf(f.kRaw1, {100}, f.day(5), first.spId, first.version));
        QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Saved));
        QCOMPARE(PdnFixture::stock(f.kRaw1, f.day(5)), 100.0);
    }

    // The window checks a quantity by the controls as they are when it is
    // typed; the save reads them again under the write lock. An issue typed
    // without a monthly control and saved after the control was set to
    // "refuse" elsewhere is refused; under "ask" the save asks and Yes saves;
    // an issue of another workstation saved meanwhile counts too.
    void monthControlReadBySave()
    {
        PdnFixture f;
        PdnFixture::setPrefs(0, 0);
        MsgRecorder rec;
        auto w = openWindow(kIssue);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->intMonthIssueCtrl, 0);
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(5));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX2")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("1")));
        QVERIFY(typeCell(w.get(), 2, cCode, QStringLiteral("PX1")));
        QVERIFY(typeCell(w.get(), 2, cQty, QStringLiteral("150")));
        PdnFixture::setPrefs(0, 3);  // changed on another computer
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdMinLevel = 10 where PrdId = ?"), {f.kRaw2});
        rec.clear();
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, kBeyondMonth);
        QCOMPARE(rec.last().title, QStringLiteral("Quantity control message"));
        QCOMPARE(w->Fg->row(), 2);
        QCOMPARE(issues(), 0);
        QCOMPARE(w->intMonthIssueCtrl, 3);  // the window checks by it from now on

        // Asked: No writes nothing, Yes saves.
        PdnFixture::setPrefs(0, 1);
        rec.clear();
        rec.answer(ui::vbNo);
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().text, kBeyondMonth + QStringLiteral(" Do you want to proceed?"));
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation question"));
        QCOMPARE(issues(), 0);
        rec.answer(ui::vbYes);
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(issues(), 1);

        // A quantity accepted when it was typed is not asked again by the save.
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(6));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        rec.clear();
        rec.answer(ui::vbYes);
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("5")));
        QCOMPARE(rec.count(), 1);
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(rec.count(), 1);

        // Another month, under "refuse": 60 typed passes; another workstation
        // issues 50 of the same product; the save refuses the 60.
        PdnFixture::setPrefs(0, 3);
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(40));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        rec.clear();
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("60")));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        PdnDoc other = issueOf(f.kRaw1, {50}, f.day(41));
        other.docNo = 7;
        QCOMPARE(int(SavePdnDoc(other).outcome), int(SaveResult::Outcome::Saved));
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().text, kBeyondMonth);
        QCOMPARE(issues(), 3);
        w->CmdCancelClick();
    }

    // A shortage or excess window whose lists can not be read (a table gone
    // under the read, as in an outage) is not opened: one message and no
    // window; once they can be read it opens with them.
    void stockAdjustmentWindowsRefuseDuringOutage_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("yearFile");
        QTest::newRow("shortage, year file") << "FrmShortStk" << "SF1" << true;
        QTest::newRow("excess, year file") << "FrmExcsStk" << "SF1" << true;
        QTest::newRow("shortage, products") << "FrmShortStk" << "PrdMst" << false;
        QTest::newRow("excess, units") << "FrmExcsStk" << "UnitMst" << false;
    }
    void stockAdjustmentWindowsRefuseDuringOutage()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(bool, yearFile);
        PdnFixture f;
        MsgRecorder rec;
        const db::ConnPtr& cn = yearFile ? G.cnYear : G.cnMst;
        cn->execScript(QStringLiteral("alter table %1 rename to %1Away").arg(table));
        QPointer<QWidget> w = CreateRegisteredWindow(window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, ListsUnreadableText());
        cn->execScript(QStringLiteral("alter table %1Away rename to %1").arg(table));
        rec.clear();
        std::unique_ptr<QWidget> again(CreateRegisteredWindow(window));
        auto* s = qobject_cast<FrmShortStk*>(again.get());
        QVERIFY(s);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(s->cmbPrd->count() > 0);
        QVERIFY(s->CmbUnit->count() > 0);
    }

    // Exit asks each open production and stock adjustment window "Are you
    // sure to Quit?" once: a No keeps that window and the program; Yes to
    // every question ends both.
    void exitAsksEachWindowOnce()
    {
        PdnFixture f;
        MsgRecorder rec;
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        for (const char* menu : {"mnuIsuProd1", "mnuRecProd1", "mnuShrtStk1"})
            QVERIFY2(main.OpenMenuItem(QLatin1String(menu)), menu);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 3);
        auto quits = [&] {
            int n = 0;
            for (const ui::MsgRequest& m : rec.messages())
                n += m.text == QLatin1String("Are you sure to Quit?");
            return n;
        };

        rec.answer(ui::vbYes);  // "Are you sure you want to Exit?"
        rec.answer(ui::vbYes);
        rec.answer(ui::vbNo);
        rec.answer(ui::vbYes);
        main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(quits(), 3);
        QVERIFY(main.isVisible());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);

        rec.clear();
        rec.answer(ui::vbYes);
        rec.answer(ui::vbYes);
        main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(quits() == 1, qPrintable(rec.dump()));
        QVERIFY(!main.isVisible());
    }

    // A late Edit pressed with the cursor in the number box ends as it does
    // from anywhere else: the message, the document as it stands now, nothing
    // opened for an edit; a document deleted elsewhere clears the window.
    void lateEditFromTheNumberBox()
    {
        PdnFixture f;
        MsgRecorder rec;
        const QString changed = QStringLiteral("This document was changed on another computer; it is shown again.");
        const QString deleted = QStringLiteral("This document was deleted on another computer.");
        // Edit clicked while the number box holds the focus.
        auto clickEdit = [&rec](QWidget* w, QLineEdit* docNo, QPushButton* edit) {
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
            docNo->setFocus();
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), docNo, kEventWaitMs);
            QVERIFY(edit->isEnabled());
            rec.clear();
            QTest::mouseClick(edit, Qt::LeftButton);
            QApplication::processEvents();
        };

        // The production window.
        const SaveResult first = SavePdnDoc(issueOf(f.kRaw1, {5}, f.day(3)));
        auto w = openWindow(kIssue);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        auto show = [&] {
            w->TxtDocPrefix->setFocus();
            w->TxtDocPrefix->setText(QStringLiteral("OT"));
            QTest::keyClick(w->TxtDocPrefix, Qt::Key_Tab);
            w->txtDocNo->setText(QStringLiteral("1"));
            QTest::keyClick(w->txtDocNo, Qt::Key_Tab);
            QTRY_COMPARE_WITH_TIMEOUT(w->lngTrnId, first.spId, kEventWaitMs);
        };
        show();
        QCOMPARE(SavePdnDoc(issueOf(f.kRaw1, {33}, f.day(3), first.spId, first.version)).version, 2);
        clickEdit(w.get(), w->txtDocNo, w->CmdEdit);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, changed);
        QVERIFY(!w->blnEditMode);
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("33.00"));
        QCOMPARE(w->lngDocVer, 2);
        QCOMPARE(int(DeletePdnDoc(first.spId, kIssue, 2, true)), int(DeleteOutcome::Deleted));
        clickEdit(w.get(), w->txtDocNo, w->CmdEdit);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, deleted);
        QCOMPARE(w->lngTrnId, 0);
        QVERIFY(!w->blnEditMode);

        // The shortage window.
        stkadj::Draft a{82, 0, QStringLiteral("VR"), 1, f.day(7), {{1, f.kRaw1, 5, 1, 2}}};
        QCOMPARE(stkadj::Save(a), stkadj::SaveResult::Saved);
        std::unique_ptr<FrmShortStk> s(new FrmShortStk);
        s->setAttribute(Qt::WA_DeleteOnClose, false);
        s->show();
        QVERIFY(s->ShowDocById(a.sf1Id));
        s->CmdEdit->setEnabled(true);
        stkadj::Draft b{82, a.sf1Id, QStringLiteral("VR"), 1, f.day(7), {{1, f.kRaw1, 33, 1, 2}}, a.version};
        QCOMPARE(stkadj::Save(b), stkadj::SaveResult::Saved);
        clickEdit(s.get(), s->TxtDocNo, s->CmdEdit);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, changed);
        QVERIFY(!s->editable());
        QCOMPARE(s->Fg->textMatrix(1, stkgrid::Qty), QStringLiteral("33.00"));
    }

    // The same in a note window, in its own words.
    void lateNoteEditFromTheNumberBox()
    {
        PdnFixture f;
        MsgRecorder rec;
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        const notes::GridColumns& c = notes::ColumnsOf(notes::GridFamily::Plain);
        // A returnable dispatch D/1 of 5, saved.
        std::unique_ptr<notes::frmNote> a = OpenNoteWindow(QStringLiteral("frmGDNReturn"), 158);
        a->blnNewDoc = true;
        a->TxtDocPrefix->setText(QStringLiteral("D/"));
        a->txtDocNo->setText(QStringLiteral("1"));
        a->DTPDate->setValue(f.day(10));
        ui::setTag(a->TxtParty, QStringLiteral("31"));
        a->Fg->setRows(3);
        a->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        a->Fg->setTextMatrix(1, c.prdId, QString::number(f.kRaw1));
        a->Fg->setTextMatrix(1, c.unitId, QStringLiteral("1"));
        a->Fg->setTextMatrix(1, c.qty, QStringLiteral("5"));
        a->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        QVERIFY2(notes::DispatchSave::SaveDoc(*a), qPrintable(rec.dump()));
        const qint64 sp = PdnFixture::count(QStringLiteral("select SPId from SP where DocId = 158"));

        // Shown through its number, the cursor left there; another
        // workstation makes it 33.
        a->show();
        QApplication::setActiveWindow(a.get());
        QVERIFY(QTest::qWaitForWindowActive(a.get(), kEventWaitMs));
        a->txtDocNo->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), a->txtDocNo, kEventWaitMs);
        a->TxtDocPrefix->setText(QStringLiteral("D/"));
        a->txtDocNo->setText(QStringLiteral("1"));
        QVERIFY(a->ValidateDocNo());
        QCOMPARE(a->lngTrnId, sp);
        std::unique_ptr<notes::frmNote> b = OpenNoteWindow(QStringLiteral("frmGDNReturn"), 158);
        QVERIFY(b->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        notes::DispatchSave::EditClick(*b);
        b->Fg->setTextMatrix(1, c.qty, QStringLiteral("33"));
        QVERIFY2(notes::DispatchSave::SaveDoc(*b), qPrintable(rec.dump()));
        QApplication::setActiveWindow(a.get());  // after the password dialog
        QVERIFY(QTest::qWaitForWindowActive(a.get(), kEventWaitMs));
        a->txtDocNo->setFocus();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), a->txtDocNo, kEventWaitMs);
        QCOMPARE(a->txtDocNo->text(), QStringLiteral("1"));
        rec.clear();
        QTest::mouseClick(a->CmdEdit, Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, QStringLiteral("This note was changed on another computer; it is shown again."));
        QVERIFY(a->CmdEdit->isEnabled());  // not opened for an edit
        QCOMPARE(Val(a->Fg->textMatrix(1, c.qty)), 33.0);
    }
};

QV_TEST_MAIN(TestProductionControls)
#include "tst_ProductionControls.moc"

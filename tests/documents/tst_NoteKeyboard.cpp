// A storekeeper's keyboard on the note window, with the program's real
// message boxes where the focus matters: a refused line or party code says so
// once per attempt to leave, a date is typed whole, every way out asks as
// Close does, a shown note keeps nothing of the note shown before, a save says
// its number and the arrows go on from it, and Enter in the extra-field grid
// goes from field to field.
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/frmIsuRecPdn.h"
#include "support/NoteWindows.h"
#include "support/RealMessageBoxes.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

struct Fixture {
    TestInstallation inst;
    qint64 nextSp = 0;

    Fixture()
    {
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values "
                                     "(95001, ?, 'P1', 'Bolt', 1)"),
                      {G.intNewId});
        G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty) values "
                                      "((select coalesce(max(OpStkId), 0) + 1 from OpStk), ?, ?, 85, 95001, 100)"),
                       {G.intNewId, G.intOldId});
        G.cnMst->exec(QStringLiteral("insert into SpFldMst (SPFldId, SpFldNewId, SpFldName, SpFldValid, SpFldDocType, "
                                     "SpFldDocId) values (7, ?, 'Gate Pass No', '1', '1', 157), "
                                     "(8, ?, 'Seal No', '0', '1', 157), (9, ?, 'Boxes', '1', '1', 157)"),
                      {G.intNewId, G.intNewId, G.intNewId});
    }
};

// The control with the focus, once the window under a closed message box is
// active again.
QWidget* focused()
{
    return FocusForKeys(2000);
}
void type(const QString& keys, int delayMs = 0)
{
    for (QChar c : keys)
        QTest::keyClick(focused(), c.toLatin1(), Qt::NoModifier, delayMs);
}
void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focused(), k, m); }

// The main window, maximised on the screen, with every menu.
struct Main {
    MDIInv w;
    Main()
    {
        RegisterNoteWindows();
        w.resize(1200, 760);
        w.show();
        QApplication::setActiveWindow(&w);
        if (!QTest::qWaitForWindowActive(&w, kEventWaitMs))
            QTest::qFail("the main window did not become active", __FILE__, __LINE__);
        GrantAllMenus(&w);
    }
    frmNote* open(const char* item)
    {
        auto* n = qobject_cast<frmNote*>(w.OpenMenuItem(QString::fromLatin1(item)));
        QTest::qWait(30);
        return n;
    }
};

// A new note of the window under prefix T, number 1 (the question answered Yes).
void startNew(frmNote* w)
{
    w->TxtDocPrefix->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(w->TxtDocPrefix->hasFocus(), kEventWaitMs);
    w->TxtDocPrefix->setText(QStringLiteral("T"));
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w->txtDocNo->hasFocus(), kEventWaitMs);
    w->txtDocNo->setText(QStringLiteral("1"));
    key(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w->blnNewDoc, kEventWaitMs);
}

// Types into a cell of the item grid and presses Enter.
void enterCell(frmNote* w, int row, int col, const QString& keys)
{
    w->Fg->setFocus();
    w->Fg->setRowCol(row, col);
    type(keys);
    key(Qt::Key_Return);
}

// Line 1 of the item grid holds a product with quantities that pass the row
// check of every layout; row 2 is the numbered entry row.
void oneLine(frmNote* w)
{
    const GridColumns& c = ColumnsOf(w->kind().family);
    auto* fg = w->Fg;
    fg->setRows(3);
    auto set = [fg](int col, const QString& text) {
        if (col >= 0)
            fg->setTextMatrix(1, col, text);
    };
    set(0, QStringLiteral("1"));
    set(c.code, QStringLiteral("P1"));
    set(c.name, QStringLiteral("Bolt"));
    set(c.prdId, QStringLiteral("95001"));
    set(c.unitId, QStringLiteral("1"));
    for (int col : {c.qty, c.chlQty, c.rcvQty, c.accQty, c.rate, c.decimals})
        set(col, QStringLiteral("2"));
    set(c.rejQty, QStringLiteral("0"));
    set(c.amount, QStringLiteral("4"));
    fg->setTextMatrix(2, 0, QStringLiteral("2"));
}

// Enter on the grid, with the strokes it sends acted on.
void enterOnGrid()
{
    key(Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
}

// The first two extra fields typed at the keyboard, each ended by Enter,
// which moves on to the next field.
void typeFirstTwoExtras(frmNote* w)
{
    w->fgExtra->setFocus();
    w->fgExtra->setRowCol(1, 2);
    type(QStringLiteral("GP7"));
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(w->fgExtra->row(), 2, kEventWaitMs);
    type(QStringLiteral("S1"));
    key(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(w->fgExtra->row(), 3, kEventWaitMs);
}

}  // namespace

class TestNoteKeyboard : public QObject {
    Q_OBJECT
private slots:
    // A line without an amount: Tab out of the grid, a click outside it and
    // OK's Enter each show the message once; the focus stays in the grid,
    // and once the line is mended the focus moves on.
    void aRefusedLineSaysSoOncePerAttempt()
    {
        Fixture f;
        Main m;
        frmNote* w = m.open("mnuGDNChr2");
        QVERIFY(w);
        RealMessageBoxes boxes(8, [w] { w->setEnabled(false); });
        boxes.answer(ui::vbYes);   // "new document?"
        startNew(w);
        enterCell(w, 1, 1, QStringLiteral("P1"));
        enterCell(w, 1, 5, QStringLiteral("3"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->txtGrid->isVisible(), kEventWaitMs);
        boxes.clear();
        w->Fg->setFocus();
        w->Fg->setRowCol(1, 2);
        key(Qt::Key_Tab);
        QTest::qWait(500);
        QCOMPARE(boxes.count(QStringLiteral("Amount should not be zero.")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w->Fg->hasFocus(), kEventWaitMs);
        QTest::mouseClick(w->txtRmk->viewport(), Qt::LeftButton);
        QTest::qWait(500);
        QCOMPARE(boxes.count(QStringLiteral("Amount should not be zero.")), 2);
        QTRY_VERIFY_WITH_TIMEOUT(w->Fg->hasFocus(), kEventWaitMs);
        QVERIFY2(boxes.count() == 2, qPrintable(boxes.dump()));
        // Mended: the rate makes the amount, and Tab leaves.
        enterCell(w, 1, 7, QStringLiteral("10"));
        QTRY_VERIFY_WITH_TIMEOUT(!w->txtGrid->isVisible(), kEventWaitMs);
        w->Fg->setFocus();
        key(Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Fg->hasFocus(), kEventWaitMs);
        QCOMPARE(boxes.count(), 2);
        QVERIFY(w->isEnabled());
        boxes.answer(ui::vbYes);
        w->CmdCloseClick();
    }

    // Enter walks a line of every item-grid layout from its code to the next
    // line's code, standing only on columns shown and never staying where it
    // was. On the line's last column shown a value typed and Entered goes on
    // to the next line as well, and so does a remark typed and Entered (in
    // the sale through the reason for removal, the last column shown there).
    void enterEndsEveryLineOnTheNext_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::newRow("sale") << "frmDCSale" << 128;
        QTest::newRow("for process") << "frmDCProcess" << 130;
        QTest::newRow("returnable") << "frmGDNReturn" << 158;
        QTest::newRow("process return") << "frmGDNPrRet" << 173;
        QTest::newRow("chargeable") << "frmGDNCharge" << 157;
        QTest::newRow("rejection") << "frmGDNRej" << 156;
        QTest::newRow("on loan") << "frmGDNOnLoan" << 159;
        QTest::newRow("resale") << "frmDCReSale" << 131;
        QTest::newRow("GRN non returnable") << "frmGRNNonRet" << 125;
        QTest::newRow("GRN for process") << "FrmGRNProcess" << 172;
        QTest::newRow("GRN process return") << "frmGRNReturn" << 126;
        QTest::newRow("GRN sales return") << "frmGRNSalRet" << 168;
    }
    void enterEndsEveryLineOnTheNext()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        Fixture f;
        MsgRecorder rec;
        auto w = OpenNoteWindow(cls, kind);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        w->TxtDocPrefix->setText(QStringLiteral("T"));
        w->txtDocNo->setText(QStringLiteral("1"));
        rec.answer(ui::vbYes);
        w->ValidateDocNo();
        QVERIFY(w->blnNewDoc);
        rec.clear();
        const GridColumns& c = ColumnsOf(w->kind().family);
        auto* fg = w->Fg;
        oneLine(w.get());
        auto at = [fg] { return QStringLiteral("row %1 column %2").arg(fg->row()).arg(fg->col()); };

        // Enter alone, from the code on.
        fg->setFocus();
        fg->setRowCol(1, c.code);
        for (int i = 0; i <= fg->cols() && fg->row() == 1; ++i) {
            const int from = fg->col();
            enterOnGrid();
            QVERIFY2(fg->row() != 1 || fg->col() != from, qPrintable(QStringLiteral("Enter stays on ") + at()));
            QVERIFY2(fg->colWidth(fg->col()) > 0, qPrintable(QStringLiteral("Enter stands on the hidden ") + at()));
        }
        QVERIFY2(fg->row() == 2 && fg->col() == c.code, qPrintable(at()));

        // Enter on every column shown after the walk's end goes on too.
        int last = fg->cols() - 1;
        while (fg->colWidth(last) == 0)
            --last;
        for (int col = c.code; col <= last; ++col) {
            if (fg->colWidth(col) == 0)
                continue;
            fg->setFocus();
            fg->setRowCol(1, col);
            enterOnGrid();
            QVERIFY2(fg->row() != 1 || fg->col() != col, qPrintable(QStringLiteral("Enter stays on ") + at()));
        }

        // A value typed on the last column shown.
        const int lastKind = w->kind().colKinds.value(last - 1, ColLocked);
        if (lastKind == ColText || lastKind == ColNumber) {
            fg->setFocus();
            fg->setRowCol(1, last);
            type(QStringLiteral("2"));
            QVERIFY(w->txtGrid->isVisible());
            enterOnGrid();
            QVERIFY2(fg->row() == 2 && fg->col() == c.code, qPrintable(at()));
            QVERIFY(!fg->textMatrix(1, last).isEmpty());
        }
        // A remark typed: Enter reaches the next line's code (at most one
        // more Enter on the way, in the sale's reason for removal).
        if (c.remark >= 0) {
            fg->setFocus();
            fg->setRowCol(1, c.remark);
            type(QStringLiteral("site gate"));
            QVERIFY(w->txtGrid->isVisible());
            enterOnGrid();
            QCOMPARE(fg->textMatrix(1, c.remark), QStringLiteral("site gate"));
            if (c.reason >= 0) {
                QVERIFY2(fg->row() == 1 && fg->col() == c.reason, qPrintable(at()));
                enterOnGrid();
            }
            QVERIFY2(fg->row() == 2 && fg->col() == c.code, qPrintable(at()));
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Ctrl+A, as the keyboard sends it (the text "\x01"), then Enter in the
    // sale's Units cell and in a product code cell: nothing is looked up and
    // nothing is said; Enter goes on, and the code typed next is taken.
    void controlCharacterThenEnterInACodeCell()
    {
        Fixture f;
        MsgRecorder rec;
        auto w = OpenNoteWindow(QStringLiteral("frmDCSale"), 128);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        w->TxtDocPrefix->setText(QStringLiteral("T"));
        w->txtDocNo->setText(QStringLiteral("1"));
        rec.answer(ui::vbYes);
        w->ValidateDocNo();
        QVERIFY(w->blnNewDoc);
        rec.clear();
        const GridColumns& c = ColumnsOf(w->kind().family);
        auto* fg = w->Fg;
        oneLine(w.get());
        for (auto [row, col] : {std::pair{1, c.unit}, std::pair{2, c.code}}) {
            const QString before = fg->textMatrix(row, col);
            fg->setFocus();
            fg->setRowCol(row, col);
            QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_A, QString(QChar(1)), Qt::ControlModifier);
            enterOnGrid();
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QVERIFY(!w->txtGrid->isVisible());
            QVERIFY(!w->CboUnit->isVisible());
            QCOMPARE(fg->textMatrix(row, col), before);
            QCOMPARE(fg->row(), row);
            QVERIFY2(fg->col() > col, qPrintable(QString::number(fg->col())));
        }
        enterCell(w.get(), 2, c.code, QStringLiteral("P1"));
        QTRY_COMPARE_WITH_TIMEOUT(fg->textMatrix(2, c.prdId), QStringLiteral("95001"), kEventWaitMs);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // The last extra field left by Enter or by Tab hands on to the
    // narration, its value kept, and what is typed there stays in it. A Tab
    // on from the narration reaches Save: a space there, or on any button of
    // the window, presses nothing.
    void lastExtraFieldHandsOnToTheNarration_data()
    {
        QTest::addColumn<int>("leaveBy");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }
    void lastExtraFieldHandsOnToTheNarration()
    {
        QFETCH(int, leaveBy);
        Fixture f;
        Main m;
        frmNote* w = m.open("mnuGDNChr2");
        QVERIFY(w);
        RealMessageBoxes boxes(8, [w] { w->setEnabled(false); });
        boxes.answer(ui::vbYes);  // "new document?"
        startNew(w);
        w->DTPDate->setValue(G.dtFrDt.addDays(10));
        oneLine(w);
        boxes.clear();
        typeFirstTwoExtras(w);
        type(QStringLiteral("4"));
        QVERIFY(w->TxtExtra->isVisible());
        key(Qt::Key(leaveBy));
        QTRY_VERIFY_WITH_TIMEOUT(w->txtRmk->hasFocus(), kEventWaitMs);
        QCOMPARE(w->fgExtra->textMatrix(3, 2), QStringLiteral("4"));
        QVERIFY(!w->TxtExtra->isVisible());
        const QString narration = QStringLiteral("Deliver to site gate 2");
        type(narration);
        QCOMPARE(w->txtRmk->toPlainText(), narration);

        key(Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(w->CmdSave->hasFocus(), kEventWaitMs);
        type(QStringLiteral(" of the note "));
        QTest::qWait(100);
        auto untouched = [&](const QString& where) {
            QVERIFY2(w->blnNewDoc && w->isVisible(), qPrintable(where));
            QVERIFY2(boxes.count() == 0, qPrintable(where + QLatin1Char(' ') + boxes.dump()));
            QCOMPARE(w->txtRmk->toPlainText(), narration);
            QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocPref = 'T'"))), 0.0);
        };
        untouched(QStringLiteral("Save reached by Tab"));
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            b->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(b->hasFocus(), kEventWaitMs);
            QTest::keyClick(b, Qt::Key_Space);
            QTest::qWait(20);
            untouched(b->objectName());
        }
        // The cleared window: the series arrows, New and Search take no
        // space either (a pressed arrow would say "No records").
        w->CmdCancelClick();
        int pressed = 0;
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            ++pressed;
            b->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(b->hasFocus(), kEventWaitMs);
            QTest::keyClick(b, Qt::Key_Space);
            QTest::qWait(20);
            QVERIFY2(boxes.count() == 0, qPrintable(b->objectName() + QLatin1Char(' ') + boxes.dump()));
            QVERIFY(w->isVisible() && !w->blnNewDoc);
        }
        QVERIFY(pressed >= 3);
        boxes.answer(ui::vbYes);
        w->CmdCloseClick();
    }

    // A party code refused: once per attempt; a date typed quickly, whole,
    // stays in the date box and leaves the party code alone.
    void partyCodeAndDateTypedQuickly()
    {
        Fixture f;
        Main m;
        frmNote* w = m.open("mnuGDNChr2");
        QVERIFY(w);
        RealMessageBoxes boxes(8, [w] { w->setEnabled(false); });
        boxes.answer(ui::vbYes);
        startNew(w);
        boxes.clear();
        w->DTPDate->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(w->DTPDate->hasFocus(), kEventWaitMs);
        const QDate want = G.dtFrDt.addDays(44);
        type(want.toString(QStringLiteral("dd/MM/yyyy")), 40);
        QVERIFY(w->DTPDate->hasFocus());
        QCOMPARE(w->DTPDate->value(), want);
        QVERIFY(w->TxtParty->text().isEmpty());
        QCOMPARE(boxes.count(), 0);
        key(Qt::Key_Return);
        // The next box along: then the party code.
        QTRY_VERIFY_WITH_TIMEOUT(!w->DTPDate->hasFocus(), kEventWaitMs);
        QCOMPARE(w->DTPDate->value(), want);
        w->TxtParty->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(w->TxtParty->hasFocus(), kEventWaitMs);
        type(QStringLiteral("05/2024"), 40);
        key(Qt::Key_Tab);
        QTest::qWait(500);
        QCOMPARE(boxes.count(QStringLiteral("There is no party with this code.")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(w->TxtParty->hasFocus(), kEventWaitMs);
        key(Qt::Key_Return);
        QTest::qWait(500);
        QCOMPARE(boxes.count(QStringLiteral("There is no party with this code.")), 2);
        QVERIFY2(boxes.count() == 2, qPrintable(boxes.dump()));
        QVERIFY(w->isEnabled());
        boxes.answer(ui::vbYes);
        w->CmdCloseClick();
    }

    // The close box and Escape ask "Are you sure to Quit?" as Close does.
    void closeBoxAndEscapeAsk()
    {
        Fixture f;
        Main m;
        MsgRecorder rec;
        QPointer<frmNote> w = m.open("mnuGDNChr2");
        QVERIFY(w);
        rec.answer(ui::vbYes);
        startNew(w);
        enterCell(w, 1, 1, QStringLiteral("P1"));
        rec.clear();
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(sub);
        rec.answer(ui::vbNo);
        sub->close();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Quit?"));
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->Fg->textMatrix(1, 2), QStringLiteral("Bolt"));
        rec.answer(ui::vbNo);
        w->Fg->setFocus();
        key(Qt::Key_Escape);
        QCOMPARE(rec.count(), 2);
        QVERIFY(w && w->isVisible());
        rec.answer(ui::vbYes);
        sub->close();
        QCOMPARE(rec.count(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), kEventWaitMs);
    }

    // A note whose order and transport dates are empty shows no date of the
    // note shown before it.
    void aShownNoteClearsWhatItDoesNotFill()
    {
        Fixture f;
        auto add = [](qint64 sp, int no, const QVariantMap& head) {
            QVariantMap cols = {{"SPId", sp}, {"DocPref", "S"}, {"DocNo", no}, {"NewId", G.intNewId}, {"OldId", G.intOldId},
                                {"DocId", 157}, {"DocDate", G.dtFrDt.addDays(5).toString(Qt::ISODate)}, {"Act1Id", 31},
                                {"SttsId", "1"}};
            for (auto it = head.begin(); it != head.end(); ++it)
                cols.insert(it.key(), it.value());
            QStringList names, marks;
            QVariantList values;
            for (auto it = cols.begin(); it != cols.end(); ++it) {
                names << it.key();
                marks << QStringLiteral("?");
                values << it.value();
            }
            G.cnYear->exec(QStringLiteral("insert into SP (%1) values (%2)").arg(names.join(','), marks.join(',')), values);
            G.cnYear->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, UnitId, Rate) values (?, ?, 1, 95001, 1, 1, 5)"),
                           {sp, sp});
        };
        const QDate po = G.dtFrDt.addDays(3), lr = G.dtFrDt.addDays(4);
        add(9001, 1, {{"PONo", "PO-1"}, {"PODate", po.toString(Qt::ISODate)}, {"LRNo", "LR-1"},
                      {"LRDate", lr.toString(Qt::ISODate)}, {"VehNo", "MH 12"}});
        add(9002, 2, {});
        Main m;
        MsgRecorder rec;
        frmNote* w = m.open("mnuGDNChr2");
        QVERIFY(w);
        QVERIFY(w->ShowDocById(9001));
        QCOMPARE(w->DTPOrderDate->value(), po);
        QCOMPARE(w->txtVehNo->text(), QStringLiteral("MH 12"));
        QVERIFY(w->ShowDocById(9002));
        QVERIFY(w->TxtOrderNo->text().isEmpty());
        QVERIFY(w->txtVehNo->text().isEmpty());
        QVERIFY(w->DTPOrderDate->value() != po);
        QVERIFY(w->DTPLRDate->value() != lr);
        QCOMPARE(w->Fg->textMatrix(1, 2), QStringLiteral("Bolt"));
    }

    // After a save the number box is empty; a click into it brings the
    // next number that the prefix proposes, selected, so that a number typed
    // is the number the box then holds: in the sale and in the issue to
    // production alike.
    void numberTypedAfterASaveIsTheNumberHeld_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("sale") << "mnuGDNSal2";
        QTest::newRow("issue to production") << "mnuIsuProd1";
    }
    void numberTypedAfterASaveIsTheNumberHeld()
    {
        QFETCH(QString, menu);
        Fixture f;
        G.cnSet->exec(QStringLiteral("insert into DocSet (NewId, DocId, MdlId, ERPDocType, Set1) values (?, 179, 19, '1', '1')"),
                      {G.intNewId});
        Main m;
        pdn::RegisterProductionWindows();
        QWidget* w = m.w.OpenMenuItem(menu);
        QVERIFY(w);
        RealMessageBoxes boxes(4, [w] { w->setEnabled(false); });
        auto* prefix = w->findChild<QLineEdit*>(QStringLiteral("TxtDocPrefix"));
        auto* no = w->findChild<QLineEdit*>(QStringLiteral("txtDocNo"));
        auto* fg = w->findChild<ui::FlexGrid*>(QStringLiteral("Fg"));
        QVERIFY(prefix && no && fg);
        boxes.answer(ui::vbYes);
        prefix->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(prefix->hasFocus(), kEventWaitMs);
        prefix->setText(QStringLiteral("T"));
        key(Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(no->hasFocus(), kEventWaitMs);
        no->setText(QStringLiteral("6"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QPushButton*>(QStringLiteral("CmdSave"))->isEnabled(), kEventWaitMs);
        if (auto* note = qobject_cast<frmNote*>(w)) {
            oneLine(note);
            ui::setTag(note->TxtParty, QStringLiteral("31"));
        } else {
            fg->setRows(3);
            for (auto [col, text] : {std::pair{int(pdn::cSr), "1"}, std::pair{int(pdn::cCode), "P1"},
                                     std::pair{int(pdn::cPrdId), "95001"}, std::pair{int(pdn::cUnitId), "1"},
                                     std::pair{int(pdn::cQty), "2"}, std::pair{int(pdn::cOk), "2"},
                                     std::pair{int(pdn::cRate), "2"}, std::pair{int(pdn::cAmt), "4"}})
                fg->setTextMatrix(1, col, QLatin1String(text));
            fg->setTextMatrix(2, 0, QStringLiteral("2"));
        }
        boxes.clear();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CmdSave")), Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(no->text().isEmpty() && prefix->hasFocus(), qPrintable(boxes.dump()), kEventWaitMs);

        QTest::mouseClick(no, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(no->hasFocus(), kEventWaitMs);
        QCOMPARE(no->text(), QStringLiteral("7"));
        QCOMPARE(no->selectedText(), QStringLiteral("7"));
        // QV_SHOTS=<folder>: a picture of the window with the proposal selected.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
            w->grab().save(dir + QStringLiteral("/%1_number.png").arg(w->objectName()));
        type(QStringLiteral("4"));
        QCOMPARE(no->text(), QStringLiteral("4"));
    }

    // After a save the window clears: the status bar says what was saved and
    // under which number in a panel of its own, the company's name kept in
    // the first, and the arrows go on from the saved note. Enter in
    // the extra-field grid goes from field to field, and a blank required
    // field is named by the focus on it after its message.
    void saveStatusArrowsAndExtraFields()
    {
        Fixture f;
        G.cnMst->exec(QStringLiteral("insert into SpFldMst (SPFldId, SpFldNewId, SpFldName, SpFldValid, SpFldDocType, "
                                     "SpFldDocId) values (17, ?, 'Gate Pass No', '1', '1', 158), "
                                     "(18, ?, 'Seal No', '0', '1', 158), (19, ?, 'Boxes', '1', '1', 158)"),
                      {G.intNewId, G.intNewId, G.intNewId});
        Main m;
        frmNote* w = m.open("mnuGDNRet2");
        QVERIFY(w);
        RealMessageBoxes boxes(12, [w] { w->setEnabled(false); });
        auto fillNew = [&](const QString& no) {
            boxes.answer(ui::vbYes);
            w->TxtDocPrefix->setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(w->TxtDocPrefix->hasFocus(), kEventWaitMs);
            w->TxtDocPrefix->setText(QStringLiteral("D/"));
            key(Qt::Key_Tab);
            QTRY_VERIFY_WITH_TIMEOUT(w->txtDocNo->hasFocus(), kEventWaitMs);
            w->txtDocNo->setText(no);
            key(Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(w->blnNewDoc, kEventWaitMs);
            w->DTPDate->setValue(G.dtFrDt.addDays(10));
            ui::setTag(w->TxtParty, QStringLiteral("31"));
            const GridColumns& c = ColumnsOf(w->kind().family);
            w->Fg->setRows(3);
            w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
            w->Fg->setTextMatrix(1, c.prdId, QStringLiteral("95001"));
            w->Fg->setTextMatrix(1, c.unitId, QStringLiteral("1"));
            w->Fg->setTextMatrix(1, c.qty, QStringLiteral("2"));
            w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        };
        // The extra fields typed at the keyboard, one after the other.
        fillNew(QStringLiteral("1"));
        QCOMPARE(w->fgExtra->rows(), 4);
        typeFirstTwoExtras(w);
        QCOMPARE(w->fgExtra->textMatrix(1, 2), QStringLiteral("GP7"));
        QCOMPARE(w->fgExtra->textMatrix(2, 2), QStringLiteral("S1"));
        // Boxes left blank: the save names it by the focus.
        boxes.clear();
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(QStringLiteral("Blank Value is not allowded.")), 1, kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w->fgExtra->hasFocus(), kEventWaitMs);
        QCOMPARE(w->fgExtra->row(), 3);
        QCOMPARE(w->fgExtra->col(), 2);
        type(QStringLiteral("4"));
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w->fgExtra->textMatrix(3, 2), QStringLiteral("4"), kEventWaitMs);
        auto fillExtra = [&] {
            for (int r = 1; r < w->fgExtra->rows(); ++r)
                w->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
        };
        auto save = [&] {
            boxes.clear();
            QTest::mouseClick(w->CmdSave, Qt::LeftButton);
            QTRY_VERIFY2_WITH_TIMEOUT(!w->blnNewDoc && w->txtDocNo->text().isEmpty(), qPrintable(boxes.dump()), kEventWaitMs);
        };
        // The company's name, as the company choice puts it in the first panel.
        const QString company = Str(GetFldVal(G.cnSys, QStringLiteral("select NewName from NewMst where NewId = ?"), {G.intNewId}));
        QVERIFY(!company.isEmpty());
        m.w.SetPanel(1, company);
        save();
        QCOMPARE(m.w.Panel(6), w->windowTitle() + QStringLiteral(": saved as D/ 1"));
        QCOMPARE(m.w.Panel(1), company);
        fillNew(QStringLiteral("3"));
        fillExtra();
        save();
        fillNew(QStringLiteral("2"));
        fillExtra();
        save();
        QVERIFY(m.w.Panel(6).endsWith(QStringLiteral(": saved as D/ 2")));
        QCOMPARE(m.w.Panel(1), company);
        // The arrows go on from note 2.
        QTest::mouseClick(w->cmdUp, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->txtDocNo->text(), QStringLiteral("3"), kEventWaitMs);
        QTest::mouseClick(w->cmdDown, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->txtDocNo->text(), QStringLiteral("2"), kEventWaitMs);
        QVERIFY(w->isEnabled());
    }
};

QV_TEST_MAIN(TestNoteKeyboard)
#include "tst_NoteKeyboard.moc"

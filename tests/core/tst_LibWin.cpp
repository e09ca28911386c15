// The window helpers of the common library, on small windows of real controls.
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace ui;

namespace {

// One control of every kind the helpers know, some inside a frame.
struct Window {
    // Must stay the first member: members are built in the order of declaration, and the controls
    // below take its address as their parent. Being their parent, it also deletes them, so the
    // struct needs no destructor.
    QWidget w;
    QLineEdit* txtA = new QLineEdit(&w);
    QGroupBox* fra = new QGroupBox(&w);
    // A child of the frame, not of the window, so a helper that looks at direct children alone
    // would miss it. The frame must be declared before it.
    QLineEdit* txtInFrame = new QLineEdit(fra);
    ComboBox* cbo = new ComboBox(&w);
    QListWidget* lst = new QListWidget(&w);
    DatePicker* dtp = new DatePicker(&w);
    QCheckBox* chk = new QCheckBox(&w);
    // Two radio buttons under one parent exclude each other, and Qt ignores setChecked(false) on
    // the checked one of such a group. A helper that clears them has to get round that, which a
    // single button would not show.
    QRadioButton* opt1 = new QRadioButton(&w);
    QRadioButton* opt2 = new QRadioButton(&w);
    FlexGrid* fg = new FlexGrid(&w);
    // The tag given in the constructor marks this label as a value to be cleared; lblCaption has
    // no tag and must keep its text.
    QLabel* lblVal = new QLabel(QStringLiteral("12.50"), &w);
    QLabel* lblCaption = new QLabel(QStringLiteral("Party"), &w);
    // A ruled line and a tagged shape are both plain QFrame objects. They stand for decoration
    // that the lock and enable helpers must leave as it is.
    QFrame* line = new QFrame(&w);
    QFrame* shape = new QFrame(&w);
    QPushButton* cmd = new QPushButton(QStringLiteral("Save"), &w);

    // Gives the inputs a state that differs from the cleared one, so that a helper which skips a
    // control is noticed.
    Window()
    {
        txtA->setText("a");
        txtInFrame->setText("b");
        cbo->addItem("One", 1);
        cbo->setCurrentIndex(0);
        lst->addItems({"x", "y"});
        lst->setCurrentRow(1);
        dtp->setDate(QDate(2001, 2, 3));
        chk->setChecked(true);
        opt2->setChecked(true);
        // Row 0 holds the heading, which leaves three lines, the middle one filled. Clearing has
        // to bring this down to two rows in all.
        fg->setRows(4);
        fg->setTextMatrix(0, 1, "Heading");
        fg->setTextMatrix(2, 1, "line");
        setTag(lblVal, "val");
        line->setFrameShape(QFrame::HLine);
        setShape(shape);
    }
};

// A report control that declares the preview options and records their order.
class FakeReport : public QObject {
    Q_OBJECT
#define OPT(n)                                                                                     \
    Q_PROPERTY(bool n READ get_##n WRITE set_##n)                                                  \
public:                                                                                            \
    bool get_##n() const { return m_set.contains(#n); }                                            \
    void set_##n(bool v) { order << QStringLiteral(#n) + (v ? "=1" : "=0"); m_set << #n; }
    OPT(showCloseButton)
    OPT(showExportButton)
    OPT(showGroupTree)
    OPT(showNavigation)
    OPT(showPrintButton)
    OPT(showPrintSetupButton)
    OPT(showProgress)
    OPT(showRefreshButton)
    OPT(showSearchButton)
    OPT(showCancelButton)
    OPT(showZoom)
    Q_PROPERTY(int windowState READ windowState WRITE setWindowState)
public:
    int windowState() const { return m_state; }
    // Goes into the same list as the options, so that the test can check where the window state
    // falls among them.
    void setWindowState(int s) { m_state = s; order << QStringLiteral("windowState=%1").arg(s); }
    // One entry for each write, such as "showZoom=1", in the order the writes arrive.
    QStringList order;

private:
    QStringList m_set;
    int m_state = 0;
};
#undef OPT

// Builds a table in memory with ids from 1 upwards, one row for each value. Rows are counted from
// 0, so row 0 carries id 1; the tests below check row positions, not ids.
db::Table names(const QString& column, const QVariantList& values)
{
    db::Table t;
    t.columns = {QStringLiteral("Id"), column};
    int id = 0;
    for (const QVariant& v : values)
        t.rows << QVariantList{++id, v};
    return t;
}

}  // namespace

class tst_LibWin : public QObject {
    Q_OBJECT
private slots:
    void clearControlsEmptiesEveryInput()
    {
        Window win;
        ClearControls(&win.w);
        QCOMPARE(win.txtA->text(), QString());
        QCOMPARE(win.txtInFrame->text(), QString());
        QCOMPARE(win.cbo->currentIndex(), -1);
        QCOMPARE(win.cbo->currentText(), QString());
        // No row is current after clearing, but the entries themselves are not looked at here.
        QCOMPARE(win.lst->currentRow(), -1);
        QCOMPARE(win.dtp->date(), QDate::currentDate());
        QVERIFY(!win.chk->isChecked());
        // Both buttons must be off, a state that a user cannot reach by clicking in an exclusive
        // pair.
        QVERIFY(!win.opt1->isChecked() && !win.opt2->isChecked());
        // The heading row and exactly one empty line.
        QCOMPARE(win.fg->rows(), 2);
        QCOMPARE(win.fg->textMatrix(0, 1), QStringLiteral("Heading"));
        QCOMPARE(win.fg->textMatrix(1, 1), QString());
        QCOMPARE(win.lblVal->text(), QString());
        QCOMPARE(win.lblCaption->text(), QStringLiteral("Party"));
    }

    void clearLockThenEnable()
    {
        Window win;
        // Today lies outside this year: the date picker still gets today.
        G.dtFrDt = QDate(2001, 4, 1);
        G.dtToDt = QDate(2002, 3, 31);
        // Clears and disables in one call, but covers fewer kinds than ClearControls: the grid
        // keeps its four rows and the tagged label its text.
        ClearLockControls(&win.w);
        QCOMPARE(win.txtA->text(), QString());
        QCOMPARE(win.dtp->date(), QDate::currentDate());
        QCOMPARE(win.cbo->currentIndex(), -1);
        QVERIFY(!win.opt2->isChecked());
        // Grids and labels keep theirs.
        QCOMPARE(win.fg->rows(), 4);
        QCOMPARE(win.lblVal->text(), QStringLiteral("12.50"));
        // The casts give the list one element type, which the loop needs to deduce it. Since the
        // frame stays enabled, a disabled txtInFrame must have been disabled itself and not
        // through its parent.
        for (QWidget* c : {(QWidget*)win.txtA, (QWidget*)win.txtInFrame, (QWidget*)win.cbo, (QWidget*)win.fg,
                           (QWidget*)win.cmd, (QWidget*)win.dtp})
            QVERIFY2(!c->isEnabled(), c->metaObject()->className());
        // The frame stays enabled, so one control in it can be enabled alone.
        QVERIFY(win.fra->isEnabled());
        // Under a disabled parent this call would have no visible effect, because Qt reports a
        // child as enabled only when its ancestors up to the window are too.
        win.txtInFrame->setEnabled(true);
        QVERIFY(win.txtInFrame->isEnabled());
        QVERIFY(win.lblVal->isEnabled());
        QVERIFY(win.line->isEnabled());
        QVERIFY(win.shape->isEnabled());

        // Locking left these three enabled, so they are disabled by hand to see how far
        // EnableControls reaches. It must bring back the caption but neither the line nor the
        // shape.
        win.lblCaption->setEnabled(false);
        win.line->setEnabled(false);
        win.shape->setEnabled(false);
        EnableControls(&win.w);
        for (QWidget* c : {(QWidget*)win.txtA, (QWidget*)win.txtInFrame, (QWidget*)win.cbo, (QWidget*)win.fg,
                           (QWidget*)win.cmd, (QWidget*)win.lblCaption, (QWidget*)win.dtp})
            QVERIFY2(c->isEnabled(), c->metaObject()->className());
        QVERIFY(!win.line->isEnabled());
        QVERIFY(!win.shape->isEnabled());
        // The parts of a combo box are not controls of their own: it works again.
        QVERIFY(win.cbo->lineEdit()->isEnabled());
        // G is global and outlives the test, which has put its own year there, so this comes after
        // the last check that depends on it.
        ResetContext();
    }

    // Checks which control lets go of the focus on Enter. The tab order is the order of creation:
    // txt, dtp, txtNo, last.
    void enterRoutines()
    {
        QWidget w;
        auto* txt = new QLineEdit(&w);
        auto* dtp = new DatePicker(&w);
        auto* txtNo = new QLineEdit(&w);
        // The stop after txtNo. Focus would land here if the NOENTER tag were ignored or if a date
        // picker moved twice, so it has to exist although no check names it.
        auto* last = new QLineEdit(&w);
        setTag(txtNo, "NOENTER");
        w.show();
        QApplication::setActiveWindow(&w);
        // Qt reports focus only inside the active window, so without this wait the hasFocus checks
        // below could fail for reasons unrelated to the helpers.
        QVERIFY(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        struct Case {
            QWidget* from;
            bool press;  // EnterTabKeyPress, else EnterTabKeyDown
            int key;
            QWidget* expected;
        };
        const Case cases[] = {
            {txt, true, 13, dtp},      // Enter moves on
            {txt, true, 65, txt},      // another key does not
            {txt, false, 13, txt},     // key-down is for date pickers only
            {dtp, true, 13, dtp},      // a date picker gives no key-press move
            {dtp, false, 13, txtNo},   // it moves through key-down
            {txtNo, true, 13, txtNo},  // NOENTER stays
        };
        // Each case sets its own starting focus, so the cases don't depend on one another.
        for (const Case& c : cases) {
            c.from->setFocus();
            QVERIFY(c.from->hasFocus());
            if (c.press)
                EnterTabKeyPress(c.from, c.key);
            else
                EnterTabKeyDown(c.from, c.key);
            QVERIFY(c.from->hasFocus());  // queued: nothing has moved yet
            // Delivers the queued move. Without it focusWidget would still return the control the
            // case started from.
            QApplication::processEvents();
            QCOMPARE(QApplication::focusWidget(), c.expected);
        }
        // A window that calls both for one Enter in a date picker moves once.
        dtp->setFocus();
        // Key-down queues the move and key-press adds none for a date picker, so the focus ends on
        // txtNo. Two moves would have ended on last.
        EnterTabKeyDown(dtp, 13);
        EnterTabKeyPress(dtp, 13);
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), txtNo);
        Q_UNUSED(last);
    }

    void setCboSel_data()
    {
        // Index, box text and notices are the expected results; start, id and text go in. A text
        // that is not empty is looked up first, even though the id beside it is 0.
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("start");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("notices");
        QTest::newRow("text, case and blanks ignored") << true << -1 << qint64(0) << "  cherry " << 2 << "Cherry" << 0;
        // The box shows Kiwi while no entry is selected, which works because the box is editable.
        // The old selection, Banana at index 1, is dropped.
        QTest::newRow("unknown text goes into the box") << true << 1 << qint64(0) << "Kiwi" << -1 << "Kiwi" << 0;
        // A list-only box cannot show a text outside its list. The selection ends on the last
        // entry, Zero, and one notice appears.
        QTest::newRow("unknown text, list-only box") << false << 1 << qint64(0) << "Kiwi" << 3 << "Zero" << 1;
        QTest::newRow("id found") << true << -1 << qint64(20) << "" << 1 << "Banana" << 0;
        // An id that no entry carries leaves the box alone, unlike an unknown text, and gives no
        // notice.
        QTest::newRow("id carried by none keeps the selection") << true << 2 << qint64(99) << "" << 2 << "Cherry" << 0;
        QTest::newRow("id -1 clears") << true << 2 << qint64(-1) << "" << -1 << "" << 0;
        // 0 is an ordinary id here and is looked up like the others; -1 is the value that means no
        // selection.
        QTest::newRow("id 0 on an entry carrying 0") << true << -1 << qint64(0) << "" << 3 << "Zero" << 0;
    }

    void setCboSel()
    {
        QFETCH(bool, editable);
        QFETCH(int, start);
        QFETCH(qint64, id);
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, boxText);
        QFETCH(int, notices);
        ComboBox cbo(nullptr, editable);
        cbo.addItem("Apple", 10);
        cbo.addItem("Banana", 20);
        cbo.addItem("Cherry", 30);
        cbo.addItem("Zero", 0);
        // Sets the state that SetCboSel starts from. The recorder is made afterwards, so notices
        // from the set-up are not counted.
        cbo.setListIndex(start);
        MsgRecorder boxes;
        SetCboSel(&cbo, id, text);
        QCOMPARE(cbo.currentIndex(), index);
        QCOMPARE(cbo.currentText(), boxText);
        QCOMPARE(boxes.count(), notices);
        if (notices) {
            // Only the start of the text, its place code, is checked.
            QVERIFY(boxes.last().text.startsWith("(Util-01/04) "));
            QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
        }
    }

    void setCboSelClicksEveryEntryOnTheWay()
    {
        ComboBox cbo;
        cbo.addItem("Apple", 10);
        cbo.addItem("Banana", 20);
        cbo.addItem("Cherry", 30);
        // Attached after the entries are added, so signals from filling the box are not counted.
        QSignalSpy clicks(&cbo, &QComboBox::currentIndexChanged);
        SetCboSel(&cbo, 0, "CHERRY");
        // The search makes entries 0, 1 and 2 current in turn, and each step sends its signal; a
        // direct jump to Cherry would give one. Handlers attached to the box therefore also run
        // for the entries passed over.
        QCOMPARE(clicks.count(), 3);
    }

    void setDTPDefDates_data()
    {
        // The limits are taken relative to today, so that the rows hold on whatever day the tests
        // run.
        const QDate today = QDate::currentDate();
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("lastDoc");
        QTest::addColumn<QDate>("expected");
        // The rule behind the rows: the last document's date wins if it lies in the year, else
        // today is used, moved to the nearer end of the year when it falls outside. A year ending
        // 200 days ago gives that last day; one starting in 10 days gives its first.
        QTest::newRow("no document yet, today in the year") << today.addDays(-100) << today.addDays(200) << QDate() << today;
        QTest::newRow("today after the year") << today.addDays(-500) << today.addDays(-200) << QDate() << today.addDays(-200);
        QTest::newRow("today before the year") << today.addDays(10) << today.addDays(300) << QDate() << today.addDays(10);
        QTest::newRow("last document in the year") << today.addDays(-100) << today.addDays(200) << today.addDays(-5)
                                                   << today.addDays(-5);
        // A last document 300 days back lies before a year that began 100 days ago, so it is
        // ignored as if there were none.
        QTest::newRow("last document outside the year") << today.addDays(-100) << today.addDays(200)
                                                        << today.addDays(-300) << today;
    }

    void setDTPDefDates()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, lastDoc);
        QFETCH(QDate, expected);
        G.dtFrDt = from;
        G.dtToDt = to;
        G.dtLastDocDt = lastDoc;
        QWidget w;
        auto* a = new DatePicker(&w);
        auto* box = new QGroupBox(&w);
        // Sits inside a group box, so the helper must go below the window's direct children.
        auto* b = new DatePicker(box);
        // A date that none of the rows expects, so a picker left untouched fails the check.
        a->setDate(QDate(2000, 1, 1));
        b->setDate(QDate(2000, 1, 1));
        SetDTPDefDates(&w);
        QCOMPARE(a->date(), expected);
        QCOMPARE(b->date(), expected);
        ResetContext();
    }

    void setRptWindow()
    {
        FakeReport rpt;
        MsgRecorder boxes;
        SetRptWindow(&rpt);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        // The order is fixed by position: the window state is written eleventh, between the last
        // two options.
        QCOMPARE(rpt.order.size(), 12);  // eleven options and the window state
        QCOMPARE(rpt.order.at(0), QStringLiteral("showCloseButton=1"));
        QCOMPARE(rpt.order.at(10), QStringLiteral("windowState=2"));  // before the last option
        QCOMPARE(rpt.order.at(11), QStringLiteral("showZoom=1"));
        // A control that declares none: a notice for each, and every one is tried.
        boxes.clear();
        // A plain QObject has none of the twelve properties, so each write fails. Twelve notices
        // show that one failure does not end the run.
        QObject bare;
        SetRptWindow(&bare);
        QCOMPARE(boxes.count(), 12);
        QVERIFY(boxes.last().text.startsWith("(01/21) "));
        QCOMPARE(boxes.last().title, QStringLiteral("Information message"));
    }

    void fillCboNamesAddsTenFromTheCurrentRow()
    {
        QVariantList values;
        // Thirteen values allow one full batch and a short one; the third is Null to show that it
        // still takes up an entry.
        for (int i = 1; i <= 13; ++i)
            values << (i == 3 ? QVariant::fromValue(nullptr) : QVariant(QStringLiteral("Party %1").arg(i)));
        db::Table rs = names("ActName", values);
        // Filling starts from the table's current row, not from the top, so Party 1 is skipped.
        rs.current = 1;
        ComboBox cbo;
        FillCboActNames(&cbo, rs);
        QCOMPARE(cbo.count(), 10);
        QCOMPARE(cbo.itemText(0), QStringLiteral("Party 2"));
        QCOMPARE(cbo.itemText(1), QString());  // Null
        // Ten rows, 1 to 10, were read, and the position rests on the next unread one. The second
        // call goes on from there.
        QCOMPARE(rs.current, 11);
        FillCboActNames(&cbo, rs);  // the rest: two more, then the end
        // Rows 11 and 12 are added to the ten already in the box. The position then equals the row
        // count, 13, which is past the end.
        QCOMPARE(cbo.count(), 12);
        QCOMPARE(rs.current, 13);
        db::Table units = names("UnitsName", {"Nos", "Kg"});
        FillCboUnitNames(&cbo, units);
        // The box is not emptied first: two units after twelve names put Kg at index 13.
        QCOMPARE(cbo.itemText(13), QStringLiteral("Kg"));
    }

    void seekPrdByName()
    {
        db::Table rs = names("PrdName", {"Apple", "Banana", "Bolt", "Cherry", "bolt nut"});
        // The search remembers the last product between calls, so it has to start afresh or the
        // first step would depend on earlier use.
        ResetSeekPrdByName();
        struct Step {
            const char* typed;
            int current;
        };
        // The order of the steps matters, as each starts from the product the one before it found.
        // After "bo" reaches Bolt at row 2, a plain "b" stays there instead of going back to
        // Banana at row 1. Case is ignored, so "BOLT N" finds row 4.
        const Step steps[] = {
            {"b", 1},     // the first product beginning with b
            {"bo", 2},    // one more letter: on from Banana
            {"b", 2},     // keeps the current product while it still matches
            {"BOLT N", 4},
            {"ch", 3},    // nothing after bolt nut: from the top
            {"x", 0},     // nothing at all: the first product
            {"bol", 2},
        };
        for (const Step& s : steps) {
            SeekPrdByName(QString::fromLatin1(s.typed), rs);
            QCOMPARE(rs.current, s.current);
        }
        // Empty text: the first row, the remembered product kept.
        SeekPrdByName(QString(), rs);
        QCOMPARE(rs.current, 0);
        SeekPrdByName("b", rs);
        // Banana at row 1 would be the answer of a fresh search. Row 2 shows that Bolt was still
        // remembered while the table stood on its first row.
        QCOMPARE(rs.current, 2);
        // Wildcards are plain characters.
        SeekPrdByName("*", rs);
        // Read as a pattern, the star would match the remembered Bolt and stay at row 2; as a
        // plain character it matches no name, which leads to the first row.
        QCOMPARE(rs.current, 0);
    }

    void applyEntFrmDef()
    {
        // Supplies the settings connection and the company id used below.
        TestInstallation inst;
        QWidget w;
        // The controls start explicitly hidden, and showing the window does not change that, so a
        // visible one must have been shown by the helper.
        auto make = [&w](const char* name) {
            auto* c = new QLineEdit(&w);
            c->setObjectName(QString::fromLatin1(name));
            c->setVisible(false);
            return c;
        };
        QLineEdit* dcNo = make("TXTDCNO");  // names are matched without regard to case
        QLineEdit* tpt = make("txtTPT");
        QLineEdit* grn = make("CmdGRN");
        QLineEdit* act = make("txtActCode");
        QLineEdit* rmk = make("txtRmk");
        w.show();
        // No row for the kind: everything shown.
        ApplyEntFrmDef(&w, G.intNewId, 125);
        for (QLineEdit* c : {dcNo, tpt, grn, act, rmk})
            QVERIFY2(c->isVisible(), qPrintable(c->objectName()));
        // The id is taken as one above the highest present. The four switches cover the values
        // that matter: 0, 1, another number and Null.
        G.cnSet->exec("insert into EntFrmDef (EntFrmDefId, NewID, DocId, DCNo, GRNNo, DocAct, DocRmk) "
                      "values ((select coalesce(max(EntFrmDefId), 0) + 1 from EntFrmDef), ?, 125, 0, 1, 2, null)",
                      {G.intNewId});
        MsgRecorder boxes;
        ApplyEntFrmDef(&w, G.intNewId, 125);
        // DCNo is the only switch written as 0, and both the challan number box and the txtTPT box
        // are hidden.
        QVERIFY(!dcNo->isVisible());
        QVERIFY(!tpt->isVisible());
        QVERIFY(grn->isVisible());
        QVERIFY(act->isVisible());  // any number but 0 shows
        QVERIFY(rmk->isVisible());  // an unreadable switch leaves them as they were
        // Another company's row does not apply.
        ApplyEntFrmDef(&w, G.intNewId + 1, 125);
        // With no row for this company the helper shows the box again instead of leaving the
        // earlier result in place.
        QVERIFY(dcNo->isVisible());
        QVERIFY(boxes.isEmpty());
        // A table without some of the switches (an older file) applies those it has.
        G.cnSet->execScript("drop table EntFrmDef; create table EntFrmDef (EntFrmDefId integer primary key, NewID integer, DocId integer, DCNo integer)");
        // Three of the four switches used before have no column now. Hiding by DCNo must still
        // work, with no notice about the others.
        G.cnSet->exec("insert into EntFrmDef values (1, ?, 125, 0)", {G.intNewId});
        ApplyEntFrmDef(&w, G.intNewId, 125);
        QVERIFY(!dcNo->isVisible());
        QVERIFY(act->isVisible());
        QVERIFY(boxes.isEmpty());
    }
};

QV_TEST_MAIN(tst_LibWin)
#include "tst_LibWin.moc"

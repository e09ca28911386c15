// The keyboard ways every window gets from the toolkit: dates typed whole,
// a check's message shown once per attempt to leave, the ways out of a window
// going through its Close button, and a child window's own accelerators
// before the main window's menu. Driven by key strokes and clicks on real
// windows, with the program's real message boxes where the focus matters.
#include "platform/ui/Controls.h"
#include "platform/ui/WindowWays.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "support/RealMessageBoxes.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace ui;

namespace {

// An entry form: a date, a party code with a check, a name, and Edit and
// Close buttons; Close asks before it closes.
struct EntryForm : QWidget {
    DatePicker* dtp = new DatePicker(this);
    QLabel* lblCode = new QLabel(QStringLiteral("&Party code"), this);
    QLineEdit* txtParty = new QLineEdit(this);
    QLineEdit* txtName = new QLineEdit(this);
    QPushButton* cmdEdit = new QPushButton(QStringLiteral("&Edit"), this);
    QPushButton* cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    int edits = 0;

    EntryForm()
    {
        dtp->setObjectName(QStringLiteral("DTPDate"));
        txtParty->setObjectName(QStringLiteral("TxtParty"));
        lblCode->setBuddy(txtParty);
        auto* lay = new QVBoxLayout(this);
        for (QWidget* c : std::initializer_list<QWidget*>{dtp, lblCode, txtParty, txtName, cmdEdit, cmdClose})
            lay->addWidget(c);
        installKeyPreview(this);
        setCausesValidation(cmdClose, false);
        QObject::connect(cmdEdit, &QPushButton::clicked, this, [this] { ++edits; });
        QObject::connect(cmdClose, &QPushButton::clicked, this, [this] {
            if (MsgBox(QStringLiteral("Are you sure to Quit?"), vbYesNo | vbQuestion | vbDefaultButton2) == vbYes)
                close();
        });
        setCloseButton(this, cmdClose);
    }
};

// The main window with a menu whose accelerators clash with the form's, and
// the form as its child window.
struct MainWithChild {
    QMainWindow main;
    QMdiArea* area = new QMdiArea(&main);
    EntryForm* form = new EntryForm;
    QMdiSubWindow* sub = nullptr;
    int menuOpened = 0;

    MainWithChild()
    {
        main.setCentralWidget(area);
        for (const char* title : {"&Main", "&Entries", "&Close all"}) {
            QMenu* m = main.menuBar()->addMenu(QString::fromLatin1(title));
            m->addAction(QStringLiteral("item"));
            QObject::connect(m, &QMenu::aboutToShow, &main, [this] { ++menuOpened; });
        }
        form->setAttribute(Qt::WA_DeleteOnClose);
        sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // As the main window does: the frame goes with its window.
        QObject::connect(form, &QObject::destroyed, sub, [s = sub] { s->close(); });
        main.resize(800, 600);
        main.show();
        QApplication::setActiveWindow(&main);
        sub->show();
        area->setActiveSubWindow(sub);
    }
};

void typeInto(QWidget* w, const QString& text, int delayMs = 0)
{
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, c.toLatin1(), Qt::NoModifier,
                        delayMs);
}

}  // namespace

class tst_KeyboardWays : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::processEvents(); }

    // A date is typed whole, with or without separators, quickly or not; a
    // separator never leaves the box, and Enter then moves on.
    void datesAreTypedWhole()
    {
        struct Case {
            const char* typed;
            QDate want;
        };
        const QList<Case> cases = {
            {"15/05/2027", {2027, 5, 15}}, {"15052027", {2027, 5, 15}}, {"1-2-2026", {2026, 2, 1}},
            {"31.12.27", {2027, 12, 31}},  {"07/03/2025", {2025, 3, 7}},
        };
        for (const Case& c : cases) {
            for (int delay : {0, 40}) {
                EntryForm f;
                f.show();
                QApplication::setActiveWindow(&f);
                QVERIFY(QTest::qWaitForWindowActive(&f, kEventWaitMs));
                f.dtp->setDate(QDate(2024, 4, 1));
                f.dtp->setFocus();
                QTRY_VERIFY_WITH_TIMEOUT(f.dtp->hasFocus(), kEventWaitMs);
                typeInto(f.dtp, QString::fromLatin1(c.typed), delay);
                QVERIFY2(f.dtp->hasFocus(), c.typed);
                QCOMPARE(f.dtp->date(), c.want);
                QVERIFY(f.txtParty->text().isEmpty());
                QTest::keyClick(FocusForKeys(), Qt::Key_Return);
                QTRY_VERIFY_WITH_TIMEOUT(f.txtParty->hasFocus(), kEventWaitMs);
                QCOMPARE(f.dtp->date(), c.want);
            }
        }
    }

    // After a click into the box (on any part of the date) typed digits count.
    void aDateTypedAfterAClick()
    {
        EntryForm f;
        f.show();
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f, kEventWaitMs));
        f.txtName->setFocus();
        f.dtp->setDate(QDate(2024, 4, 1));
        for (int x : {8, f.dtp->width() / 3, f.dtp->width() / 2}) {
            QTest::mouseClick(f.dtp, Qt::LeftButton, {}, QPoint(x, f.dtp->height() / 2));
            QTRY_VERIFY_WITH_TIMEOUT(f.dtp->hasFocus(), kEventWaitMs);
            typeInto(f.dtp, QStringLiteral("09/11/2026"));
            QCOMPARE(f.dtp->date(), QDate(2026, 11, 9));
            f.dtp->setDate(QDate(2024, 4, 1));
            f.txtName->setFocus();
        }
        // An empty box that may be empty starts again from what is typed.
        f.dtp->setAllowEmpty(true);
        f.dtp->setEmpty();
        f.dtp->setFocus();
        typeInto(f.dtp, QStringLiteral("02032026"));
        QCOMPARE(f.dtp->value(), QDate(2026, 3, 2));
    }

    // A check whose message is a real box: one message per attempt to leave,
    // the focus stays in the box, and after mending it the move goes on.
    void aRefusingCheckShowsItsMessageOncePerAttempt()
    {
        EntryForm f;
        RealMessageBoxes boxes(6, [&] { f.setEnabled(false); });
        QObject::connect(events(f.txtParty), &ControlEvents::validate, &f, [&](bool& cancel) {
            if (f.txtParty->text() != QLatin1String("C31")) {
                MsgBox(QStringLiteral("There is no party with this code."), vbOKOnly, QString());
                cancel = true;
            }
        });
        f.show();
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f, kEventWaitMs));
        f.txtParty->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(f.txtParty->hasFocus(), kEventWaitMs);
        QTest::keyClicks(f.txtParty, QStringLiteral("05/2027"));
        QTest::keyClick(f.txtParty, Qt::Key_Tab);
        QTest::qWait(400);
        QCOMPARE(boxes.count(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(f.txtParty->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() + QLatin1Char('/') + QLatin1String(QApplication::focusWidget()->metaObject()->className()) : QStringLiteral("none")), kEventWaitMs);
        // A click elsewhere: one more.
        QTest::mouseClick(f.txtName, Qt::LeftButton);
        QTest::qWait(400);
        QCOMPARE(boxes.count(), 2);
        QTRY_VERIFY2_WITH_TIMEOUT(f.txtParty->hasFocus(), qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() + QLatin1Char('/') + QLatin1String(QApplication::focusWidget()->metaObject()->className()) : QStringLiteral("none")), kEventWaitMs);
        // Enter: one more, then mended it goes on.
        QTest::keyClick(f.txtParty, Qt::Key_Return);
        QTest::qWait(400);
        QCOMPARE(boxes.count(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(f.txtParty->hasFocus(), kEventWaitMs);
        f.txtParty->setText(QStringLiteral("C31"));
        QTest::keyClick(f.txtParty, Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(f.txtName->hasFocus(), kEventWaitMs);
        QCOMPARE(boxes.count(), 3);
        QVERIFY(f.isEnabled());
    }

    // The child window's close box, the frame closing and Escape all go
    // through Close: No keeps the window (and what was typed), Yes closes it.
    void everyWayOutAsksAsCloseDoes()
    {
        MsgRecorder rec;
        MainWithChild m;
        QVERIFY(QTest::qWaitForWindowActive(&m.main, kEventWaitMs));
        QPointer<EntryForm> form(m.form);
        form->txtName->setFocus();
        QTest::keyClicks(form->txtName, QStringLiteral("typed work"));

        rec.answer(vbNo);
        m.sub->close();   // the title bar's close box
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Quit?"));
        QVERIFY(form && form->isVisible());

        rec.answer(vbNo);
        QTest::keyClick(form->txtName, Qt::Key_Escape);
        QCOMPARE(rec.count(), 2);
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->txtName->text(), QStringLiteral("typed work"));

        rec.answer(vbNo);
        m.area->closeAllSubWindows();   // the main window closing its children
        QCOMPARE(rec.count(), 3);
        QVERIFY(form && form->isVisible());

        rec.answer(vbYes);
        QTest::keyClick(form->txtName, Qt::Key_Escape);
        QCOMPARE(rec.count(), 4);   // asked once, not again by the close that follows
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kEventWaitMs);
        QVERIFY(m.area->subWindowList().isEmpty());
    }

    // Alt with a letter of the child window's button or label acts there,
    // not in the main window's menu, and types nothing.
    void aWindowsOwnAcceleratorsComeFirst()
    {
        MsgRecorder rec;
        MainWithChild m;
        QVERIFY(QTest::qWaitForWindowActive(&m.main, kEventWaitMs));
        EntryForm* f = m.form;
        f->txtName->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(f->txtName->hasFocus(), kEventWaitMs);
        QTest::keyClick(f->txtName, Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(f->edits, 1, kEventWaitMs);
        QCOMPARE(m.menuOpened, 0);
        QVERIFY(f->txtName->text().isEmpty());
        // A label's letter takes the focus to its box.
        f->txtName->setFocus();
        QTest::keyClick(f->txtName, Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(f->txtParty->hasFocus(), kEventWaitMs);
        QCOMPARE(m.menuOpened, 0);
        // A letter the window does not have is the menu's.
        QTest::keyClick(f->txtParty, Qt::Key_M, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m.menuOpened, 1, kEventWaitMs);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // Close's own letter asks as Close does.
        rec.answer(vbNo);
        f->txtParty->setFocus();
        QTest::keyClick(f->txtParty, Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Quit?"));
    }
};

QV_TEST_MAIN(tst_KeyboardWays)
#include "tst_KeyboardWays.moc"

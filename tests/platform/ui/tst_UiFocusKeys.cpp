// Enter-as-Tab, check-on-leave and the combo box behaviour, driven by real
// key strokes and clicks.
#include "platform/ui/ComboBox.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/FocusKeys.h"
#include "support/TestMain.h"
#include "support/TestOutputs.h"
#include "support/Waits.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace ui;

namespace {

// A small form: three text boxes, a date picker, a combo, a grid and two buttons.
struct Form {
    QWidget w;
    QLineEdit* txtA = new QLineEdit(&w);
    QLineEdit* txtB = new QLineEdit(&w);
    DatePicker* dtp = new DatePicker(&w);
    ComboBox* cbo = new ComboBox(&w);
    QLineEdit* txtC = new QLineEdit(&w);
    QPushButton* cmdSave = new QPushButton(QStringLiteral("&Save"), &w);
    QPushButton* cmdCancel = new QPushButton(QStringLiteral("&Cancel"), &w);
    int saves = 0;
    int cancels = 0;

    int cboChanges = 0;

    Form()
    {
        auto* lay = new QVBoxLayout(&w);
        for (QWidget* c : std::initializer_list<QWidget*>{txtA, txtB, dtp, cbo, txtC, cmdSave, cmdCancel})
            lay->addWidget(c);
        txtA->setObjectName("txtA");
        txtB->setObjectName("txtB");
        txtC->setObjectName("txtC");
        cbo->setObjectName("cbo");
        QObject::connect(cbo, &QComboBox::currentIndexChanged, [this] { ++cboChanges; });
        cbo->addItem(QStringLiteral("Apple"), 11);
        cbo->addItem(QStringLiteral("Banana"), 22);
        cbo->addItem(QStringLiteral("Cherry"), 33);
        cbo->setOpenOnFocus(false);
        setCausesValidation(cmdCancel, false);
        QObject::connect(cmdSave, &QPushButton::clicked, [this] { ++saves; });
        QObject::connect(cmdCancel, &QPushButton::clicked, [this] { ++cancels; });
        installKeyPreview(&w);
        w.show();
        QApplication::setActiveWindow(&w);
        txtA->setFocus();
    }
};

void pressEnter()
{
    QTest::keyClick(FocusForKeys(), Qt::Key_Return);
}

}  // namespace

class tst_UiFocusKeys : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::processEvents(); }

    void enterMovesAfterTheHandler()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(f.txtA->hasFocus(), kEventWaitMs);
        // The control still gets its Enter, with the focus unchanged during it.
        bool hadFocusInHandler = false;
        QObject::connect(f.txtA, &QLineEdit::returnPressed, [&] { hadFocusInHandler = f.txtA->hasFocus(); });
        pressEnter();
        QVERIFY(hadFocusInHandler);
        QTRY_VERIFY_WITH_TIMEOUT(f.txtB->hasFocus(), kEventWaitMs);
    }

    void aKeyThatTravelsToTheParentsIsSeenOnce()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        int presses = 0;
        QObject::connect(keyPreview(&f.w), &KeyPreview::keyPress, [&](QWidget*, int&) { ++presses; });
        // A line edit ignores Enter, so the event goes on to the window too.
        pressEnter();
        QCOMPARE(presses, 1);
        QTRY_VERIFY_WITH_TIMEOUT(f.txtB->hasFocus(), kEventWaitMs);
        QTest::qWait(20);
        QVERIFY(f.txtB->hasFocus());  // one Tab only
    }

    void enterInADialogBeforeItIsActive()
    {
        // A modal dialog driven before the window system has activated it.
        QDialog dlg;
        installKeyPreview(&dlg);
        auto* box = new QLineEdit(&dlg);
        auto* ok = new QPushButton("&OK", &dlg);
        ok->setAutoDefault(false);
        auto* lay = new QVBoxLayout(&dlg);
        lay->addWidget(box);
        lay->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
        QTimer::singleShot(0, &dlg, [&] {
            box->setFocus();
            QTest::keyClicks(box, "abc");
            QTest::keyClick(box, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(dlg.focusWidget(), ok, kEventWaitMs);
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
        });
        QTimer::singleShot(kEventWaitMs, &dlg, &QDialog::reject);
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(box->text(), QStringLiteral("abc"));
    }

    void enterOnAButtonPressesIt()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        f.cmdSave->setFocus();
        pressEnter();
        QCOMPARE(f.saves, 1);
        QTest::qWait(20);
        QVERIFY(f.cmdSave->hasFocus());

        // A default button takes Enter from the other controls, which stay focused;
        // a control tagged NOENTER keeps its Enter.
        f.cmdSave->setDefault(true);
        int previewed = 0;
        QObject::connect(keyPreview(&f.w), &KeyPreview::keyPress, [&](QWidget*, int&) { ++previewed; });
        f.txtA->setFocus();
        pressEnter();
        QCOMPARE(f.saves, 2);
        QCOMPARE(previewed, 0);
        QTest::qWait(20);
        QVERIFY(f.txtA->hasFocus());
        setTag(f.txtA, QString::fromLatin1(kNoEnter));
        pressEnter();
        QCOMPARE(f.saves, 2);
        QCOMPARE(previewed, 1);
    }

    void noEnterTagStaysPut()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        setTag(f.txtB, "NOENTER");
        f.txtB->setFocus();
        pressEnter();
        QTest::qWait(20);
        QVERIFY(f.txtB->hasFocus());
    }

    void datePickerMovesOnceAndTabLeavesIt()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        f.dtp->setFocus();
        pressEnter();
        QTRY_VERIFY_WITH_TIMEOUT(f.cbo->hasFocus(), kEventWaitMs);
        QTest::qWait(20);
        QVERIFY(f.cbo->hasFocus());  // not on to txtC
        f.dtp->setFocus();
        QTest::keyClick(f.dtp, Qt::Key_Tab);  // leaves, does not step to the month
        QVERIFY(f.cbo->hasFocus());
    }

    void failedCheckKeepsFocusAndRefusesTheClick()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        int checks = 0;
        QObject::connect(events(f.txtA), &ControlEvents::validate, [&](bool& cancel) {
            ++checks;
            cancel = f.txtA->text().isEmpty();
        });
        int lost = 0;
        QObject::connect(events(f.txtA), &ControlEvents::lostFocus, [&] { ++lost; });
        // Enter: the queued Tab is refused.
        pressEnter();
        QTest::qWait(20);
        QVERIFY(f.txtA->hasFocus());
        QCOMPARE(checks, 1);
        QCOMPARE(lost, 0);
        // A click on Save neither takes the focus nor clicks.
        QTest::mouseClick(f.cmdSave, Qt::LeftButton);
        QVERIFY(f.txtA->hasFocus());
        QCOMPARE(f.saves, 0);
        QCOMPARE(checks, 2);
        // Its accelerator neither.
        QTest::keyClick(f.txtA, Qt::Key_S, Qt::AltModifier);
        QTest::qWait(200);
        QCOMPARE(f.saves, 0);
        QVERIFY(f.txtA->hasFocus());
        // Once the box is filled the move goes through.
        QTest::keyClicks(f.txtA, "x");
        QTest::mouseClick(f.cmdSave, Qt::LeftButton);
        QCOMPARE(f.saves, 1);
        QVERIFY(f.cmdSave->hasFocus());
        QCOMPARE(lost, 1);
    }

    void aPassingCheckMayMoveTheFocusItself()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QObject::connect(events(f.txtA), &ControlEvents::validate, [&](bool&) { f.txtC->setFocus(); });
        int gotC = 0, gotB = 0;
        QObject::connect(events(f.txtC), &ControlEvents::gotFocus, [&] { ++gotC; });
        QObject::connect(events(f.txtB), &ControlEvents::gotFocus, [&] { ++gotB; });
        f.txtB->setFocus();
        QVERIFY(f.txtC->hasFocus());
        QCOMPARE(gotC, 1);
        QCOMPARE(gotB, 0);
        // The next move starts from txtC.
        int checksC = 0;
        QObject::connect(events(f.txtC), &ControlEvents::validate, [&](bool&) { ++checksC; });
        f.txtB->setFocus();
        QCOMPARE(checksC, 1);
        QVERIFY(f.txtB->hasFocus());
    }

    void controlsThatSkipChecksLeaveThemPending()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        int checks = 0;
        QObject::connect(events(f.txtA), &ControlEvents::validate, [&](bool& cancel) {
            ++checks;
            cancel = true;
        });
        QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
        QCOMPARE(f.cancels, 1);
        QCOMPARE(checks, 0);
        QVERIFY(f.cmdCancel->hasFocus());
        // Back to the pending control itself: no check.
        f.txtA->setFocus();
        QCOMPARE(checks, 0);
        QVERIFY(f.txtA->hasFocus());
        // Cancel again, then on to a control that causes checks: the pending
        // check runs and sends the focus back to txtA.
        QTest::mouseClick(f.cmdCancel, Qt::LeftButton);
        f.txtC->setFocus();
        QCOMPARE(checks, 1);
        QVERIFY(f.txtA->hasFocus());
    }

    void comingBackFromAnotherWindowIsNoMove()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        f.txtB->setFocus();
        int got = 0, lost = 0, checks = 0;
        QObject::connect(events(f.txtB), &ControlEvents::gotFocus, [&] { ++got; });
        QObject::connect(events(f.txtB), &ControlEvents::lostFocus, [&] { ++lost; });
        QObject::connect(events(f.txtB), &ControlEvents::validate, [&](bool&) { ++checks; });
        // A dialog (a message box, a look-up) takes the focus and gives it back.
        {
            QWidget dialog;
            auto* box = new QLineEdit(&dialog);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QVERIFY(QTest::qWaitForWindowActive(&dialog, kEventWaitMs));
            box->setFocus();
            QVERIFY(box->hasFocus());
        }
        QApplication::setActiveWindow(&f.w);
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(f.txtB->hasFocus(), kEventWaitMs);
        QCOMPARE(got, 0);
        QCOMPARE(lost, 0);
        QCOMPARE(checks, 0);
        // An ordinary move afterwards behaves as usual.
        f.txtA->setFocus();
        QCOMPARE(checks, 1);
        QCOMPARE(lost, 1);
        f.txtB->setFocus();
        QCOMPARE(got, 1);
    }

    void comboOpensOnFocusAndEnterPicksAndMovesOn()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QCOMPARE(f.cbo->listIndex(), -1);  // adding entries selects none
        QCOMPARE(f.cboChanges, 0);
        QCOMPARE(f.cbo->currentText(), QString());
        f.cbo->setOpenOnFocus(true);
        f.dtp->setFocus();
        QTest::keyClick(f.dtp, Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(f.cbo->isPopupOpen(), kEventWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.cbo->view()->isVisible(), kEventWaitMs);
        // Typing goes on into the box; the list follows.
        QTest::keyClicks(f.cbo->view(), "ch");
        QCOMPARE(f.cbo->currentText(), QStringLiteral("ch"));
        QCOMPARE(f.cbo->view()->currentIndex().row(), 2);
        QTest::keyClick(f.cbo->view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(f.txtC->hasFocus(), kEventWaitMs);
        QCOMPARE(f.cbo->currentText(), QStringLiteral("Cherry"));
        QCOMPARE(f.cbo->itemId(), 33);
        QCOMPARE(f.cbo->findId(22), 1);
        QCOMPARE(f.cbo->itemId(0), 11);
        // Escape closes the list; the next arrival opens it again.
        f.cbo->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(f.cbo->isPopupOpen(), kEventWaitMs);
        QTest::keyClick(f.cbo->view(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!f.cbo->isPopupOpen(), kEventWaitMs);
        f.txtC->setFocus();
        f.cbo->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(f.cbo->isPopupOpen(), kEventWaitMs);
        f.cbo->hidePopup();
    }

    // The keys of a list dropped for an empty box, which shows no entry
    // chosen: the first Down reaches the first entry and each further one
    // the next; Enter picks the entry reached, and none without a move. A
    // typed text's entry is where the keys go on from. The same on the
    // list's first drop and on a later one.
    void firstDownInAnEmptyBoxReachesTheFirstEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("droppedBefore");
        QTest::addColumn<QString>("picked");   // empty: none
        const int down = Qt::Key_Down, up = Qt::Key_Up;
        for (bool before : {false, true}) {
            const char* when = before ? ", dropped before" : "";
            QTest::addRow("Enter alone%s", when) << QString() << QList<int>{} << before << QString();
            QTest::addRow("Down%s", when) << QString() << QList<int>{down} << before << QStringLiteral("Apple");
            QTest::addRow("Down, Down%s", when) << QString() << QList<int>{down, down} << before << QStringLiteral("Banana");
            QTest::addRow("Down, Down, Up%s", when) << QString() << QList<int>{down, down, up} << before
                                                    << QStringLiteral("Apple");
            QTest::addRow("Up%s", when) << QString() << QList<int>{up} << before << QStringLiteral("Apple");
            QTest::addRow("Down past the last%s", when) << QString() << QList<int>{down, down, down, down} << before
                                                        << QStringLiteral("Cherry");
        }
        QTest::newRow("typed b, Down") << QStringLiteral("b") << QList<int>{down} << false << QStringLiteral("Cherry");
        QTest::newRow("typed ba, Enter") << QStringLiteral("ba") << QList<int>{} << false << QStringLiteral("Banana");
        QTest::newRow("typed x, Down") << QStringLiteral("x") << QList<int>{down} << false << QStringLiteral("Apple");
    }
    void firstDownInAnEmptyBoxReachesTheFirstEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(bool, droppedBefore);
        QFETCH(QString, picked);
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        f.cbo->setOpenOnFocus(true);
        auto arrive = [&] {
            f.dtp->setFocus();
            QTest::keyClick(f.dtp, Qt::Key_Tab);
            QTRY_VERIFY_WITH_TIMEOUT(f.cbo->isPopupOpen() && f.cbo->view()->isVisible(), kEventWaitMs);
        };
        if (droppedBefore) {
            arrive();
            QTest::keyClick(f.cbo->view(), Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!f.cbo->isPopupOpen(), kEventWaitMs);
        }
        arrive();
        if (typed.isEmpty())
            QVERIFY(f.cbo->view()->selectionModel()->selectedIndexes().isEmpty());   // none shown chosen
        QTest::keyClicks(f.cbo->view(), typed);
        for (int k : keys)
            QTest::keyClick(f.cbo->view(), Qt::Key(k));
        QTest::keyClick(f.cbo->view(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(f.txtC->hasFocus(), kEventWaitMs);
        QCOMPARE(f.cbo->currentText(), picked.isEmpty() ? typed : picked);
        QCOMPARE(f.cbo->listIndex(), picked.isEmpty() ? -1 : f.cbo->findText(picked));
    }

    void enterInAnOpenListOfACellComboRunsItsHandlerOnce()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        setTag(f.cbo, kNoEnter);  // an in-cell combo keeps its Enter
        f.cbo->setOpenOnFocus(true);
        int enters = 0;
        QString pickedInHandler;
        QObject::connect(events(f.cbo), &ControlEvents::keyPress, [&](int& k) {
            if (k == 13) {
                ++enters;
                pickedInHandler = f.cbo->currentText();
            }
        });
        QStringList previewed;
        QObject::connect(keyPreview(&f.w), &KeyPreview::keyPress, [&](QWidget* a, int& k) {
            previewed << QStringLiteral("%1 %2").arg(a->objectName()).arg(k);
        });
        f.cbo->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(f.cbo->isPopupOpen(), kEventWaitMs);
        // Each character typed into the open list reaches the preview once, as the combo's.
        QTest::keyClicks(f.cbo->view(), "ba");
        QCOMPARE(previewed, (QStringList{"cbo 98", "cbo 97"}));
        QTest::keyClick(f.cbo->view(), Qt::Key_Return);
        QCOMPARE(enters, 1);
        QCOMPARE(pickedInHandler, QStringLiteral("Banana"));
        QCOMPARE(previewed.last(), QStringLiteral("cbo 13"));
        QApplication::processEvents();
        QVERIFY(f.cbo->hasFocus());  // no Tab was queued
        QCOMPARE(enters, 1);
    }

    void syntheticKeysSharingAnAddressAreSeparateStrokes()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        int seen = 0;
        QObject::connect(keyPreview(&f.w), &KeyPreview::keyPress, [&](QWidget*, int&) { ++seen; });
        // Two strokes made one after another in the same stack slot: the second,
        // sent to the first one's parent, is no travelling copy of the first.
        for (QWidget* target : {static_cast<QWidget*>(f.txtA), &f.w}) {
            QKeyEvent ev(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(target, &ev);
        }
        QCOMPARE(seen, 2);
    }

    void messageBoxIsAsWideAsItsTitle()
    {
        QFont bold = QApplication::font();
        bold.setBold(true);
        for (const char* title : {"Validation message", "Login success.", "Stock control message"}) {
            const auto box = makeMessageBox({QStringLiteral("Saved"), vbInformation, QString::fromLatin1(title)});
            box->show();
            QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance(QString::fromLatin1(title)) + 100, title);
            if (qstrcmp(title, "Validation message") == 0)
                box->grab().save(TestOutputPath(QStringLiteral("msgbox.png")));
        }
    }

    // A box with details shows its message and keeps the details folded
    // under it, still as wide as its title; a handler that stands in for the
    // box is handed them. A box without details has none.
    void messageBoxKeepsItsDetailsFolded()
    {
        QList<MsgRequest> seen;
        const MsgBoxHandler previous = setMsgBoxHandler([&](const MsgRequest& r) {
            seen << r;
            return int(vbOK);
        });
        MsgBox(QStringLiteral("Nothing was saved."), vbCritical, QStringLiteral("Save Error"), QStringLiteral("disk full"));
        MsgBox(QStringLiteral("Saved"), vbInformation, QStringLiteral("Informative message"));
        setMsgBoxHandler(previous);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).text, QStringLiteral("Nothing was saved."));
        QCOMPARE(seen.at(0).details, QStringLiteral("disk full"));
        QCOMPARE(seen.at(1).details, QString());

        QCOMPARE(makeMessageBox(seen.at(1))->detailedText(), QString());
        const auto box = makeMessageBox(seen.at(0));
        QCOMPARE(box->text(), QStringLiteral("Nothing was saved."));
        QCOMPARE(box->detailedText(), QStringLiteral("disk full"));
        box->show();
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY(box->width() >= QFontMetrics(bold).horizontalAdvance(QStringLiteral("Save Error")) + 100);
        box->grab().save(TestOutputPath(QStringLiteral("msgbox-details.png")));
    }

    // The box breaks its text's lines where the text does: a carriage
    // return alone or with its line feed is one break, so that no two
    // sentences of a text run together ("saved.\r\rPlease").
    void messageBoxBreaksLinesAtCarriageReturns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two returns") << QStringLiteral("saved.\r\rPlease") << QStringLiteral("saved.\n\nPlease");
        QTest::newRow("a return alone") << QStringLiteral("12.50.\rDo you want to issue?")
                                        << QStringLiteral("12.50.\nDo you want to issue?");
        QTest::newRow("return and line feed") << QStringLiteral("Id:\r\n42") << QStringLiteral("Id:\n42");
        QTest::newRow("two of them") << QStringLiteral("a\r\n\r\nb") << QStringLiteral("a\n\nb");
        QTest::newRow("line feeds") << QStringLiteral("a\nb\n") << QStringLiteral("a\nb\n");
    }
    void messageBoxBreaksLinesAtCarriageReturns()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(makeMessageBox({text, vbInformation, QStringLiteral("Informative message")})->text(), shown);
    }

    void keyOrderAndSwallowing()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QStringList order;
        KeyPreview* kp = keyPreview(&f.w);
        QObject::connect(kp, &KeyPreview::keyDown, [&](QWidget* a, int& k, int) {
            order << QStringLiteral("form down %1 %2").arg(a->objectName()).arg(k);
        });
        QObject::connect(kp, &KeyPreview::keyPress, [&](QWidget*, int& k) { order << QStringLiteral("form press %1").arg(k); });
        QObject::connect(events(f.txtA), &ControlEvents::keyDown, [&](int& k, int) { order << QStringLiteral("down %1").arg(k); });
        // The control's key-press: a numeric box keeps digits, and a handler may replace a key.
        QObject::connect(events(f.txtA), &ControlEvents::keyPress, [&](int& k) {
            order << QStringLiteral("press %1").arg(k);
            if (k == ',')
                k = '.';
            else if (k != 8 && k != 13 && (k < '0' || k > '9'))
                k = 0;
        });
        QTest::keyClick(f.txtA, Qt::Key_1);
        QCOMPARE(order, (QStringList{"form down txtA 49", "down 49", "form press 49", "press 49"}));
        QTest::keyClicks(f.txtA, "a2,5x");
        QCOMPARE(f.txtA->text(), QStringLiteral("12.5"));
        // Delete types no character: key-down only.
        order.clear();
        QTest::keyClick(f.txtA, Qt::Key_Delete);
        QCOMPARE(order, (QStringList{"form down txtA 46", "down 46"}));
        // The window's preview may swallow a key before the control sees it.
        QObject::connect(kp, &KeyPreview::keyPress, [&](QWidget*, int& k) {
            if (k == '9')
                k = 0;
        });
        QTest::keyClick(f.txtA, Qt::Key_9);
        QCOMPARE(f.txtA->text(), QStringLiteral("12.5"));
    }

    void apostropheIsDiscarded()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        setDiscardApostrophe(f.txtA);
        QTest::keyClicks(f.txtA, "O'Neil");
        QCOMPARE(f.txtA->text(), QStringLiteral("ONeil"));
        f.txtB->setFocus();
        QTest::keyClicks(f.txtB, "O'Neil");
        QCOMPARE(f.txtB->text(), QStringLiteral("O'Neil"));
        f.cbo->setFocus();
        setDiscardApostrophe(f.cbo);
        QTest::keyClicks(f.cbo, "a'b");
        QCOMPARE(f.cbo->currentText(), QStringLiteral("ab"));
    }

    // A control character pasted into a text box or a text area is refused;
    // a line break stays in the area.
    void controlCharactersAreRefused()
    {
        Form f;
        QVERIFY(QTest::qWaitForWindowActive(&f.w, kEventWaitMs));
        QApplication::clipboard()->setText(QString::fromUtf8("ab\x1b" "c") + QChar(0) + QStringLiteral("d"));
        f.txtA->paste();
        QCOMPARE(f.txtA->text(), QStringLiteral("abcd"));
        QPlainTextEdit area(&f.w);
        area.show();
        area.setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(area.hasFocus(), kEventWaitMs);
        QApplication::clipboard()->setText(QStringLiteral("one\ntwo") + QChar(0x07));
        area.paste();
        QCOMPARE(area.toPlainText(), QStringLiteral("one\ntwo"));
    }

    void datePickerEmptyState()
    {
        DatePicker d;
        d.setCustomFormat("dd/MM/yyyy");
        d.setDate(QDate(2024, 5, 17));
        QCOMPARE(d.text(), QStringLiteral("17/05/2024"));
        QVERIFY(!d.isEmpty());
        d.setEmpty();  // not allowed: nothing changes
        QCOMPARE(d.value(), QDate(2024, 5, 17));
        d.setAllowEmpty(true);
        d.show();
        d.setFocus();
        QTest::keyClick(&d, Qt::Key_Delete);
        QVERIFY(d.isEmpty());
        QVERIFY(!d.value().isValid());
        QCOMPARE(d.text().trimmed(), QString());
        d.setValue(QDate(2025, 1, 2));
        QCOMPARE(d.value(), QDate(2025, 1, 2));
        d.setValue(QDate());
        QVERIFY(d.isEmpty());
        d.setAllowEmpty(false);
        QCOMPARE(d.value(), QDate::currentDate());
    }
};

QV_TEST_MAIN(tst_UiFocusKeys)
#include "tst_UiFocusKeys.moc"

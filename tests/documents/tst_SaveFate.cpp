// A window held at a save whose answer never came: it stays the active
// window with its focus and takes no input, its buttons, keys and closing
// say why in words, the line at its foot stays clear of its buttons and in
// sight, and the status bar names the document held; the server's answer
// (told by a check the test drives) frees it as Kept or NotKept say. Past
// the limit a save the server said it holds keeps it held whatever the
// questions meet, and may be closed after a question; a server that could
// not be asked and never said so frees it. A save that nothing can ask
// about holds the window until the user closes it, after a question.
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "core/frmLoginInv.h"
#include "core/frmSelAccInv.h"
#include "documents/DispatchSave.h"
#include "documents/NoteLink.h"
#include "documents/NoteSave.h"
#include "documents/SaveFate.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/LateTelling.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/WindowFit.h"
#include "production/FrmOpStkWIP.h"
#include "production/FrmShortStk.h"
#include "production/FrmShortStkGrid.h"
#include "production/frmIsuRecPdn.h"
#include "records/NoteStore.h"
#include "support/CleanUp.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "utilities/FrmBilAdjDoc.h"
#include "utilities/WTRateWindows.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace notes;
using Outcome = db::CommitCheck::Outcome;

namespace {

// A check whose answer the test sets; every question is answered at once.
// With `afterFirst`, the first question is answered `first` and the later
// ones `afterFirst`, until the test sets another.
class DrivenCheck : public db::CommitCheck {
public:
    explicit DrivenCheck(Outcome first, std::optional<Outcome> afterFirst = std::nullopt)
        : m_answer(first), m_afterFirst(afterFirst)
    {
    }
    void answer(Outcome o)
    {
        m_afterFirst.reset();
        m_answer.store(o);
    }
    int asked() const { return m_asked.load(); }
    Outcome ask(int, const std::atomic_bool*) const override
    {
        const Outcome o = m_answer.load();
        if (m_asked++ == 0 && m_afterFirst)
            m_answer.store(*m_afterFirst);
        return o;
    }

private:
    mutable std::atomic<Outcome> m_answer;
    std::optional<Outcome> m_afterFirst;
    mutable std::atomic<int> m_asked{0};
};

// A check that the asking in the background (the thread that asks first)
// finds not answering, while every other question (Save's, asked now) gets
// the answer the test sets.
class SaveAnsweredCheck : public db::CommitCheck {
public:
    void answerNow(Outcome o) { m_now.store(o); }
    int askedNow() const { return m_askedNow.load(); }
    int askedInTheBackground() const { return m_askedBehind.load(); }
    Outcome ask(int, const std::atomic_bool*) const override
    {
        std::call_once(m_first, [this] { m_behind = std::this_thread::get_id(); });
        if (std::this_thread::get_id() == m_behind) {
            ++m_askedBehind;
            return Outcome::NotKnownYet;
        }
        ++m_askedNow;
        return m_now.load();
    }

private:
    mutable std::once_flag m_first;
    mutable std::thread::id m_behind;
    std::atomic<Outcome> m_now{Outcome::NotKnownYet};
    mutable std::atomic<int> m_askedNow{0}, m_askedBehind{0};
};

const QString kAskingWords = QStringLiteral("Whether the last save of this note was kept is not known yet");

// Words that ask for a Save again ("Save the note again only if ..."),
// which a held window refuses.
const QRegularExpression kSaveAgain(QStringLiteral(R"(\bsav(e|ing)\b[^.]*\bagain\b)"), QRegularExpression::CaseInsensitiveOption);

// The company's name, as the company choice writes it into the first panel.
QString companyName()
{
    return Str(GetFldVal(G.cnSys, QStringLiteral("select NewName from NewMst where NewId = ?"), {G.intNewId}));
}
const QString kCloseWords = QStringLiteral("This window can not be closed yet");
const QString kProgramKeyWords = QStringLiteral("The program's keys do not act from this window meanwhile");

// Where the pictures go: QV_SHOTS when it names a folder.
QString shotPath(const QString& name)
{
    const QString dir = qEnvironmentVariable("QV_SHOTS");
    return dir.isEmpty() ? TestOutputPath(name) : QDir(dir).filePath(name);
}

// The texts of every line box, text box and grid cell of a window.
QStringList typedIn(QWidget* w)
{
    QStringList out;
    for (auto* e : w->findChildren<QLineEdit*>())
        out << e->objectName() + QLatin1Char('=') + e->text();
    for (auto* e : w->findChildren<QPlainTextEdit*>())
        out << e->objectName() + QLatin1Char('=') + e->toPlainText();
    for (auto* g : w->findChildren<ui::FlexGrid*>())
        for (int r = 0; r < g->rows(); ++r)
            for (int c = 0; c < g->cols(); ++c)
                out << g->textMatrix(r, c);
    return out;
}

// A sale note ready to save in the main window, with another note window
// opened before it: prefix HOLD/, its proposed number, a party, one line
// and the extra fields filled.
struct HeldSale {
    MDIInv main;
    frmNote* other = nullptr;
    frmNote* sale = nullptr;
    QMdiSubWindow* sub = nullptr;

    bool open(MsgRecorder& rec)
    {
        RegisterNoteWindows();
        // On the screen, as the program fits it, before the windows open.
        main.resize(780, 560);
        main.show();
        QApplication::setActiveWindow(&main);
        if (!QTest::qWaitForWindowActive(&main, kEventWaitMs))
            return false;
        ui::fitWindow(&main);
        GrantAllMenus(&main);
        main.SetPanel(1, companyName());
        other = qobject_cast<frmNote*>(main.OpenMenuItem(QStringLiteral("mnuGDNRet2")));
        sale = qobject_cast<frmNote*>(main.OpenMenuItem(QStringLiteral("mnuGDNSal2")));
        if (!other || !sale)
            return false;
        sub = qobject_cast<QMdiSubWindow*>(sale->parentWidget());
        ui::fitWindow(other);   // into the work area, as their showing does next
        ui::fitWindow(sale);
        QCoreApplication::processEvents();
        if (main.mdiArea()->activeSubWindow() != sub) {
            qWarning("the sale is not the active window");
            return false;
        }
        auto party = G.cnMst->query(QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId});
        auto prd = G.cnMst->query(QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"),
                                  {G.intNewId});
        if (!party.next() || !prd.next())
            return false;
        const GridColumns& c = ColumnsOf(sale->kind().family);
        sale->TxtDocPrefix->setText(QStringLiteral("HOLD/"));
        sale->ValidatePrefix();
        rec.answer(ui::vbYes);   // a new note under the number proposed
        sale->ValidateDocNo();
        if (!sale->blnNewDoc || rec.count() != 1) {
            qWarning("no new note: %s", qPrintable(rec.dump()));
            return false;
        }
        rec.clear();
        sale->DTPDate->setValue(G.dtFrDt.addDays(3));
        ui::setTag(sale->TxtParty, party.value(0).toString());
        sale->Fg->setRows(3);
        sale->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        sale->Fg->setTextMatrix(1, c.prdId, prd.value(0).toString());
        sale->Fg->setTextMatrix(1, c.unitId, prd.value(1).toString());
        sale->Fg->setTextMatrix(1, c.qty, QStringLiteral("1"));
        sale->Fg->setTextMatrix(1, c.rate, QStringLiteral("10.00"));
        sale->Fg->setTextMatrix(1, c.amount, QStringLiteral("10.00"));
        sale->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        for (int r = 1; r < sale->fgExtra->rows(); ++r)
            sale->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
        sale->TxtOrderNo->setText(QStringLiteral("PO-5"));
        sale->TxtOrderNo->setFocus();
        if (!rec.isEmpty() || QApplication::focusWidget() != sale->TxtOrderNo) {
            qWarning("%s focus %s", qPrintable(rec.dump()),
                     QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none");
            return false;
        }
        return true;
    }

    // The save as the sale's Save makes it, up to its commit, whose answer
    // then never comes: stored (the commit went through) or not.
    bool saveUnanswered(bool stored, std::shared_ptr<const db::CommitCheck> check, StoreResult& res)
    {
        NoteDraft d;
        if (!DispatchSave::Draft(*sale, d))
            return false;
        if (stored) {
            res = SaveNote(d);
            if (!res.ok)
                return false;
        } else {
            res.docNo = Val(sale->txtDocNo->text());
        }
        res.ok = false;
        res.notKnown = std::move(check);
        res.notKnownText = db::noAnswerMessage(db::WaitEnd::Left, true);
        save::awaitNotKnown(*sale, d, res);
        return true;
    }

    // The sale saved, its answer not come, then closed while it is still
    // asked about (the other window gone first, so that none is left open):
    // its number, and the check (`asking`) that it leaves asking. Empty when
    // a step failed (the failure said).
    QString closedUnanswered(MsgRecorder& rec, std::weak_ptr<DrivenCheck>& asking)
    {
        delete other->parentWidget();
        StoreResult res;
        {
            const auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
            asking = check;
            if (!saveUnanswered(false, check, res)) {
                qWarning("not saved: %s", qPrintable(rec.dump()));
                return QString();
            }
            res.notKnown.reset();
        }
        if (!QTest::qWaitFor([&] { return rec.count() == 2 && !docwin::SaveFateAwaited(sale); }, kEventWaitMs)) {
            qWarning("the save's words did not come: %s", qPrintable(rec.dump()));
            return QString();
        }
        const QPointer<frmNote> closing(sale);
        rec.clear();
        rec.answer(ui::vbYes);   // close it all the same
        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!QTest::qWaitFor([&] { return !closing; }, kEventWaitMs)) {
            qWarning("the sale's window did not close: %s", qPrintable(rec.dump()));
            return QString();
        }
        return QStringLiteral("HOLD/ ") + DocNoText(res.docNo);
    }
};

qint64 notesOf(const QString& prefix)
{
    return qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocPref = ?"), {prefix})));
}

// A plain window with a Save button, held for the document "T 7".
struct PlainWindow {
    QWidget w;
    QPushButton* save = new QPushButton(QStringLiteral("&Save"), &w);
    bool kept = false;

    PlainWindow()
    {
        w.resize(400, 200);
        save->setGeometry(20, 150, 80, 28);
        w.show();
    }
    void hold(std::shared_ptr<const db::CommitCheck> check)
    {
        docwin::AwaitSaveFate(&w, std::move(check), db::noAnswerMessage(db::WaitEnd::Left, true),
                              {QStringLiteral("document"), QStringLiteral("T"), QStringLiteral("7"), [this] { kept = true; }});
    }
};


// An action as a user or a program may reach it without the keys or clicks
// that the held window's input filter sees: the button's accessibility
// press (its release comes from a timer), its click() in code, or the
// window's handler called directly.
enum class Reach { Press, Click, Call };

const char* reachName(Reach r) { return r == Reach::Press ? "press" : r == Reach::Click ? "click()" : "call"; }

// The button's action as an assistive tool sends it: a push button's press
// (released by a timer), a check box's toggle.
bool accessiblePress(QAbstractButton* b)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(b);
    QAccessibleActionInterface* act = face ? face->actionInterface() : nullptr;
    if (!act)
        return false;
    for (const QString& name : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()})
        if (act->actionNames().contains(name)) {
            act->doAction(name);
            return true;
        }
    return false;
}

// One action of a held window: its button (none for a handler alone), how
// it is reached, the handler a call runs, and whether it closes the window.
struct HeldAction {
    QString name;
    QAbstractButton* button = nullptr;
    Reach reach = Reach::Press;
    std::function<void()> call;
    bool closes = false;
};

// Whether every late telling has passed its answer on: the watcher that
// asks the server goes once it has (told, or kept for its session).
bool askingOver()
{
    for (const QObject* o : qApp->findChildren<QObject*>(QStringLiteral("LateTellingAsking")))
        if (!o->children().isEmpty())
            return false;
    return true;
}

// Tells a held window's save not kept and waits until the window is free,
// so that nothing asks on after a test, however it ended.
void letGo(DrivenCheck& check, QWidget* window)
{
    check.answer(Outcome::NotKept);
    if (!QTest::qWaitFor([window] { return !docwin::SaveFateAwaited(window); }, kEventWaitMs))
        qWarning("the window is still held");
}

// Reaches every action of a window held with `noun`: each is refused in
// one box of words (the refusal, or for a close that it can not close yet)
// and the window keeps every value and stays held. `unchanged` checks what
// else the window must keep. A button its state leaves locked is made
// usable first: the action's own handler refuses, whatever the window's state.
void checkRefused(QWidget* window, const QString& noun, const QList<HeldAction>& actions, MsgRecorder& rec,
                  const std::function<QString()>& unchanged = {})
{
    const QStringList typed = typedIn(window);
    const QString asking = QStringLiteral("Whether the last save of this %1 was kept is not known yet").arg(noun);
    for (const HeldAction& a : actions) {
        const QString what = a.name + QLatin1Char(' ') + QLatin1String(reachName(a.reach));
        rec.clear();
        switch (a.reach) {
        case Reach::Press:
            a.button->setEnabled(true);
            QVERIFY2(accessiblePress(a.button), qPrintable(what + QStringLiteral(": no accessible action")));
            QTRY_VERIFY2_WITH_TIMEOUT(!rec.isEmpty() && !a.button->isDown(), qPrintable(what + QLatin1Char(' ') + rec.dump()),
                                      kEventWaitMs);
            break;
        case Reach::Click:
            a.button->setEnabled(true);
            a.button->click();
            break;
        case Reach::Call:
            a.call();
            break;
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString words = a.closes ? kCloseWords : asking;
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(words), qPrintable(what + QLatin1Char(' ') + rec.dump()));
        // Save is refused meanwhile: no words ask for it.
        QVERIFY2(!rec.last().text.contains(kSaveAgain), qPrintable(what + QLatin1Char(' ') + rec.dump()));
        QVERIFY2(window->isVisible() && docwin::SaveFateAwaited(window), qPrintable(what));
        QVERIFY2(typedIn(window) == typed, qPrintable(what + QStringLiteral(": the window changed")));
        if (unchanged) {
            const QString fault = unchanged();
            QVERIFY2(fault.isEmpty(), qPrintable(what + QStringLiteral(": ") + fault));
        }
    }
}
}  // namespace

class TestSaveFate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(20); }
    void cleanupTestCase() { inst.reset(); }

    // A sale held with another note window open: it stays the active child
    // window and keeps the focus; keys typed reach neither window (nor the
    // main window's shortcuts) and change nothing; its buttons, Escape,
    // Ctrl+F4, its frame's close, close() and Exit each say why in words and
    // it stays (told after a write transaction that is open then); the line
    // at its foot lies inside the work area, clear of its buttons; the status
    // bar names the note held. Kept: the note shown by its number, named by
    // it in the status bar, the window as big and where it was. Not kept:
    // every line as typed, and Save stores it once.
    void aHeldSaleKeepsItsKeysAndSaysWhy_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept") << true;
        QTest::newRow("not kept") << false;
    }
    void aHeldSaleKeepsItsKeysAndSaysWhy()
    {
        QFETCH(bool, kept);
        MsgRecorder rec;
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        const qint64 before = notesOf(QStringLiteral("HOLD/"));
        const QRect frameBefore = s.sub->geometry();
        const QStringList otherTyped = typedIn(s.other);
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        StoreResult res;
        QVERIFY2(s.saveUnanswered(kept, check, res), qPrintable(rec.dump()));
        QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("is not known yet")), qPrintable(rec.dump()));
        QCoreApplication::processEvents();
        QVERIFY(docwin::SaveFateAwaited(s.sale));
        const QString number = QStringLiteral("HOLD/ ") + DocNoText(res.docNo);
        const QStringList saleTyped = typedIn(s.sale);

        // Held, not disabled: the active child window, with the focus.
        QCOMPARE(s.main.mdiArea()->activeSubWindow(), s.sub);
        QCOMPARE(QApplication::focusWidget(), s.sale->TxtOrderNo);
        QVERIFY(s.sale->isEnabled());
        QCOMPARE(s.main.Panel(6), QStringLiteral("GDN For Sales %1: whether it was saved is being asked of the database "
                                                 "server").arg(number));

        // Keys typed go nowhere: not into the held note, not into the other
        // window; the program's keys (the main window's menus and items: Ctrl+O
        // would ask to log out, Ctrl+Q to exit) and the function keys act
        // nowhere either, and each says why.
        rec.clear();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc 9"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_Q),
                                        QKeySequence(Qt::ALT | Qt::Key_M), QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_F5)}) {
            rec.clear();
            QTest::keySequence(QApplication::focusWidget(), key);
            QCoreApplication::processEvents();
            QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(kAskingWords) && rec.last().text.contains(kProgramKeyWords),
                     qPrintable(key.toString() + QLatin1Char(' ') + rec.dump()));
            QVERIFY(!QApplication::activePopupWidget());
        }
        rec.clear();
        QTest::mouseClick(s.sale->TxtDocPrefix, Qt::LeftButton);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        QCoreApplication::processEvents();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(typedIn(s.sale), saleTyped);
        QCOMPARE(typedIn(s.other), otherTyped);
        QCOMPARE(QApplication::focusWidget(), s.sale->TxtOrderNo);
        QCOMPARE(s.main.mdiArea()->activeSubWindow(), s.sub);
        QCOMPARE(s.main.mdiArea()->subWindowList().size(), 2);

        // Every button that would act says why (Save among them), by a
        // click, and Save by its letter too; Close, Escape and Ctrl+F4 say
        // why it is not closed.
        QStringList pressed;
        for (QPushButton* b : s.sale->findChildren<QPushButton*>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            rec.clear();
            QTest::mouseClick(b, Qt::LeftButton);
            const QString expected = b == s.sale->cmdClose ? kCloseWords : kAskingWords;
            QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(expected), qPrintable(b->objectName() + QLatin1Char(' ') + rec.dump()));
            pressed << b->objectName();
        }
        QVERIFY2(pressed.contains(QStringLiteral("CmdSave")) && pressed.contains(QStringLiteral("cmdClose")), qPrintable(pressed.join(' ')));
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            QString words;
        };
        for (const Key& k : {Key{Qt::Key_S, Qt::AltModifier, kAskingWords}, Key{Qt::Key_Escape, Qt::NoModifier, kCloseWords},
                             Key{Qt::Key_F4, Qt::ControlModifier, kCloseWords}}) {
            rec.clear();
            QTest::keyClick(QApplication::focusWidget(), k.key, k.mods);
            QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(k.words), qPrintable(QKeySequence(k.key | k.mods).toString() + QLatin1Char(' ') + rec.dump()));
        }
        // Closing the frame, the window, or the program.
        rec.clear();
        QVERIFY(!s.sub->close());
        QVERIFY(!s.sale->close());
        QVERIFY2(rec.count() == 2 && rec.messages().at(0).text.startsWith(kCloseWords) &&
                     rec.messages().at(1).text.startsWith(kCloseWords),
                 qPrintable(rec.dump()));
        // One that comes while a write transaction is open is told once it is over.
        rec.clear();
        {
            db::Transaction t(G.cnYear);
            QVERIFY(!s.sub->close());
            QCoreApplication::processEvents();
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 1 && rec.last().text.startsWith(kCloseWords), qPrintable(rec.dump()), kEventWaitMs);
        rec.clear();
        rec.answer(ui::vbYes);   // "Are you sure you want to Exit?"
        rec.answer(ui::vbNo);    // the other window's "Are you sure to Quit?"
        s.main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(rec.count() == 3 && rec.last().text.startsWith(kCloseWords), qPrintable(rec.dump()));
        QVERIFY(s.main.isVisible() && s.sale->isVisible());
        QCOMPARE(s.main.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(typedIn(s.sale), saleTyped);
        QVERIFY(docwin::SaveFateAwaited(s.sale));

        // The line at the foot: in sight, across the window below its buttons.
        const auto* banner = s.sale->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
        QVERIFY(banner && banner->isVisible());
        const QRect room(QPoint(0, 0), s.main.mdiArea()->viewport()->size());
        const QRect bannerInArea(banner->mapTo(s.main.mdiArea()->viewport(), QPoint(0, 0)), banner->size());
        QVERIFY2(room.contains(bannerInArea), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(bannerInArea.x()).arg(bannerInArea.y()).arg(bannerInArea.width()).arg(bannerInArea.height())));
        for (QAbstractButton* b : s.sale->findChildren<QAbstractButton*>()) {
            const QRect r(b->mapTo(s.sale, QPoint(0, 0)), b->size());
            QVERIFY2(!b->isVisible() || !r.intersects(banner->geometry()), qPrintable(b->objectName()));
        }
        s.main.grab().save(shotPath(QStringLiteral("held-sale.png")));

        // The answer.
        rec.clear();
        check->answer(kept ? Outcome::Kept : Outcome::NotKept);
        QTRY_VERIFY2_WITH_TIMEOUT(!docwin::SaveFateAwaited(s.sale), qPrintable(rec.dump()), kEventWaitMs);
        QVERIFY(!s.sale->findChild<QLabel*>(QStringLiteral("SaveFateBanner")));
        QCOMPARE(s.sub->geometry(), frameBefore);
        if (kept) {
            const QString stored = QStringLiteral("HOLD/ ") +
                DocNoText(GetFldVal(G.cnYear, QStringLiteral("select DocNo from SP where SPId = ?"), {res.spId}));
            QVERIFY2(rec.count() == 1 && rec.last().text == QStringLiteral("The note was saved as %1.").arg(stored), qPrintable(rec.dump()));
            QCOMPARE(s.main.Panel(6), QStringLiteral("GDN For Sales: saved as %1").arg(stored));
            QCOMPARE(s.main.Panel(1), companyName());
            QCOMPARE(s.sale->lngTrnId, res.spId);
            QCOMPARE(QStringLiteral("HOLD/ ") + s.sale->txtDocNo->text(), stored);
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + 1);
        } else {
            QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("was not saved")), qPrintable(rec.dump()));
            QCOMPARE(s.main.Panel(6), QStringLiteral("GDN For Sales %1: not saved").arg(number));
            QCOMPARE(typedIn(s.sale), saleTyped);
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before);
            rec.clear();
            QVERIFY2(DispatchSave::SaveDoc(*s.sale), qPrintable(rec.dump()));
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + 1);
        }
        for (QMdiSubWindow* sub : s.main.mdiArea()->subWindowList())
            delete sub;
    }

    // The main window partly below the screen's edge (the sale, with its
    // grid, as tall as the work area): the held sale's foot line and its
    // buttons stay on the screen, the buttons clear of the line; the sale is
    // made no smaller than it opened with.
    void theFootLineStaysOnTheScreen()
    {
        MsgRecorder rec;
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        const QRect avail = s.main.screen()->availableGeometry();
        s.main.resize(s.main.width(), avail.height() - 100);
        s.main.move(s.main.x(), avail.bottom() - s.main.frameGeometry().height() + 100);
        QCoreApplication::processEvents();
        QVERIFY(s.main.frameGeometry().bottom() > avail.bottom());
        const QSize opened = ui::openedSize(s.sub);
        QVERIFY(opened.isValid());
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        StoreResult res;
        QVERIFY2(s.saveUnanswered(false, check, res), qPrintable(rec.dump()));
        QCoreApplication::processEvents();
        const auto* banner = s.sale->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
        QVERIFY(banner && banner->isVisible());
        QVERIFY(s.sub->height() >= opened.height());
        auto onScreen = [&](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
        QVERIFY2(avail.contains(onScreen(banner)),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(onScreen(banner).x()).arg(onScreen(banner).y())
                                .arg(banner->width()).arg(banner->height())));
        int buttons = 0;
        for (QAbstractButton* b : s.sale->findChildren<QAbstractButton*>()) {
            if (!b->isVisible())
                continue;
            ++buttons;
            QVERIFY2(avail.contains(onScreen(b)), qPrintable(b->objectName()));
            QVERIFY2(!onScreen(b).intersects(onScreen(banner)), qPrintable(b->objectName()));
        }
        QVERIFY(buttons > 0);
        s.main.grab().save(shotPath(QStringLiteral("held-sale-partly-off-screen.png")));
        check->answer(Outcome::NotKept);
        QTRY_VERIFY2_WITH_TIMEOUT(!docwin::SaveFateAwaited(s.sale), qPrintable(rec.dump()), kEventWaitMs);
        for (QMdiSubWindow* sub : s.main.mdiArea()->subWindowList())
            delete sub;
    }

    // Past the limit: a save the server said it holds (at the limit, or
    // before it) is told once and keeps the window held, Save refused in
    // words that say so, whatever the questions meet after (a server that
    // could not be asked just now is said so at the window's foot and in
    // the status bar, and asked again) until the server finishes it: kept,
    // it is shown saved. A server that could not be asked at the limit and
    // never said it holds the save frees the window with the words to look.
    void theLimitFreesOnlyAServerThatNeverSaidItHoldsTheSave_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("afterFirst");
        QTest::addColumn<bool>("unaskable");
        QTest::newRow("still held, then kept") << int(Outcome::StillHeld) << -1 << false;
        QTest::newRow("still held, then not asked, then kept") << int(Outcome::StillHeld) << -1 << true;
        QTest::newRow("held before the limit, not asked at it") << int(Outcome::StillHeld) << int(Outcome::NotKnownYet) << true;
        QTest::newRow("not asked at the limit") << int(Outcome::NotKnownYet) << -1 << false;
    }
    void theLimitFreesOnlyAServerThatNeverSaidItHoldsTheSave()
    {
        QFETCH(int, first);
        QFETCH(int, afterFirst);
        QFETCH(bool, unaskable);
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        MDIInv main;
        main.show();
        auto* w = new QWidget;
        auto* save = new QPushButton(QStringLiteral("&Save"), w);
        save->setGeometry(20, 150, 80, 28);
        w->setWindowTitle(QStringLiteral("Test Window"));
        w->resize(400, 200);
        main.mdiArea()->addSubWindow(w)->show();
        auto check = afterFirst < 0 ? std::make_shared<DrivenCheck>(Outcome(first))
                                    : std::make_shared<DrivenCheck>(Outcome(first), Outcome(afterFirst));
        bool kept = false;
        docwin::AwaitSaveFate(w, check, db::noAnswerMessage(db::WaitEnd::Left, true),
                              {QStringLiteral("document"), QStringLiteral("T"), QStringLiteral("7"), [&] { kept = true; }});
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        auto banner = [&] {
            const auto* b = w->findChild<QLabel*>(QStringLiteral("SaveFateBanner"));
            return b ? b->text() : QString();
        };
        if (Outcome(first) == Outcome::StillHeld) {
            QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
            QVERIFY2(rec.last().text.startsWith(QStringLiteral("The database server still holds the save of the document T 7 "
                                                               "and has not finished it")),
                     qPrintable(rec.dump()));
            QVERIFY(docwin::SaveFateAwaited(w));
            if (unaskable) {
                // The server can not be asked now (or could not at the limit).
                check->answer(Outcome::NotKnownYet);
                QTRY_VERIFY_WITH_TIMEOUT(banner().contains(QStringLiteral("could not be asked just now")), kEventWaitMs);
                QCOMPARE(main.Panel(6), QStringLiteral("Test Window T 7: the database server holds its save and could not "
                                                       "be asked just now"));
                // Asked on and on: held, told nothing more.
                const int asked = check->asked();
                QTRY_VERIFY_WITH_TIMEOUT(check->asked() >= asked + 3, kEventWaitMs);
                QCoreApplication::processEvents();
                QVERIFY(docwin::SaveFateAwaited(w));
                QVERIFY2(rec.count() == 2, qPrintable(rec.dump()));
            } else {
                QVERIFY(banner().contains(QStringLiteral("still holds")));
                QCOMPARE(main.Panel(6), QStringLiteral("Test Window T 7: the database server still holds its save"));
            }
            QTest::mouseClick(save, Qt::LeftButton);
            QVERIFY2(rec.count() == 3 && rec.last().text.startsWith(QStringLiteral("The database server still holds the last "
                                                                                   "save of this document")),
                     qPrintable(rec.dump()));
            QVERIFY2(!rec.last().text.contains(QStringLiteral("Save the")), qPrintable(rec.dump()));
            rec.clear();
            check->answer(Outcome::Kept);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!docwin::SaveFateAwaited(w), qPrintable(rec.dump()), kEventWaitMs);
        if (Outcome(first) == Outcome::StillHeld) {
            QVERIFY2(rec.count() == 1 && rec.last().text == QStringLiteral("The document was saved as T 7."), qPrintable(rec.dump()));
            QVERIFY(kept);
            QCOMPARE(main.Panel(6), QStringLiteral("Test Window: saved as T 7"));
            // A narrow main window cuts the panel off; its tip says it whole.
            auto* panel = main.findChild<QLabel*>(QStringLiteral("Panel6"));
            QVERIFY(panel);
            QCOMPARE(panel->toolTip(), main.Panel(6));
        } else {
            QVERIFY2(rec.last().text.startsWith(QStringLiteral("Whether the document T 7 was saved is still not known")) &&
                         rec.last().text.contains(QStringLiteral("Look for it")),
                     qPrintable(rec.dump()));
            for (const auto& m : rec.messages())
                QVERIFY2(!m.text.contains(QStringLiteral("still holds")), qPrintable(rec.dump()));
            QVERIFY(!kept);
        }
        // Free: Save takes its click again.
        rec.clear();
        bool clicked = false;
        QObject::connect(save, &QPushButton::clicked, [&] { clicked = true; });
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(clicked && rec.isEmpty());
    }

    // Past the limit, with the server holding the save, the window (and so
    // the program) may be closed after a question, No the default, that
    // says the save may still be kept and the lines go with the window: No
    // keeps it held; Yes closes it, and the server's answer is told in
    // words all the same, and in the status bar. Exit's question says that
    // nothing tells the answer once the program has ended.
    void aSaveHeldPastTheLimitClosesAfterAQuestion_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("then kept") << true;
        QTest::newRow("then not kept") << false;
    }
    void aSaveHeldPastTheLimitClosesAfterAQuestion()
    {
        QFETCH(bool, kept);
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        MDIInv main;
        main.show();
        auto* w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("Test Window"));
        w->resize(400, 200);
        QMdiSubWindow* sub = main.mdiArea()->addSubWindow(w);
        sub->show();
        const QPointer<QWidget> window(w);
        auto check = std::make_shared<DrivenCheck>(Outcome::StillHeld);
        docwin::AwaitSaveFate(w, check, db::noAnswerMessage(db::WaitEnd::Left, true),
                              {QStringLiteral("document"), QStringLiteral("T"), QStringLiteral("7"), [] {}});
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2 && rec.last().text.contains(QStringLiteral("still holds")),
                                  qPrintable(rec.dump()), kEventWaitMs);
        const QString question = QStringLiteral("Close this window? The database server still holds the save of the "
                                                "document T 7: it may still be saved after the window is closed, and what "
                                                "is typed in the window goes with it.");
        rec.clear();
        rec.answer(ui::vbNo);
        QVERIFY(!sub->close());
        QVERIFY2(rec.count() == 1 && rec.last().isQuestion() && rec.last().defaultButton() == 1 &&
                     rec.last().text.startsWith(question),
                 qPrintable(rec.dump()));
        QVERIFY(window && docwin::SaveFateAwaited(w));
        // The program's Exit asks too, and promises nothing once it has ended.
        rec.clear();
        rec.answer(ui::vbYes);   // "Are you sure you want to Exit?"
        rec.answer(ui::vbNo);
        main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QVERIFY2(rec.count() == 2 && rec.last().isQuestion() && rec.last().defaultButton() == 1 &&
                     rec.last().text == QStringLiteral("Close this window and end the program? The database server still "
                                                       "holds the save of the document T 7: it may still be saved after the "
                                                       "program has ended, and what is typed in the window goes with it. "
                                                       "Once the program has ended nothing tells you whether it was saved: "
                                                       "look for the document T 7 (open it by its number in another window "
                                                       "of its kind) when you start the program again, before typing it "
                                                       "again."),
                 qPrintable(rec.dump()));
        QVERIFY(window && main.isVisible());
        rec.clear();
        rec.answer(ui::vbYes);
        QVERIFY(sub->close() || !window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!window, kEventWaitMs);
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(question), qPrintable(rec.dump()));
        QCOMPARE(main.Panel(6), QStringLiteral("Test Window T 7: the database server still holds its save"));
        rec.clear();
        check->answer(kept ? Outcome::Kept : Outcome::NotKept);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 1, qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(rec.last().text, kept ? QStringLiteral("The document was saved as T 7.")
                                       : QStringLiteral("The document T 7 was not saved: nothing of it was stored. Its window "
                                                        "was closed: type it again."));
        // The status bar no longer names the save as held.
        QCOMPARE(main.Panel(6), kept ? QStringLiteral("Test Window: saved as T 7") : QStringLiteral("Test Window T 7: not saved"));
    }

    // A sale freed at the limit (the server never asked, never said it
    // holds the save) is asked about on in the background, and the late
    // answer is told in words and in the status bar, the company's name
    // kept in its panel. Where the window still holds the sale as it was,
    // kept shows it as saved (Save stores nothing more) and not kept leaves
    // it for Save, with a line at the window's foot until the user's next
    // key there; where the user typed on, or closed the window, nothing of
    // the window changes and the words say so.
    void aSaveFreedAtTheLimitIsToldLate_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("then");
        for (const QString& then : {QStringLiteral("as it was"), QStringLiteral("typed on"), QStringLiteral("closed")}) {
            QTest::addRow("kept, the window %s", qPrintable(then)) << true << then;
            QTest::addRow("not kept, the window %s", qPrintable(then)) << false << then;
        }
    }
    void aSaveFreedAtTheLimitIsToldLate()
    {
        QFETCH(bool, kept);
        QFETCH(QString, then);
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        const qint64 before = notesOf(QStringLiteral("HOLD/"));
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        StoreResult res;
        QVERIFY2(s.saveUnanswered(kept, check, res), qPrintable(rec.dump()));
        const QString number = QStringLiteral("HOLD/ ") + DocNoText(res.docNo);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2 && !docwin::SaveFateAwaited(s.sale), qPrintable(rec.dump()), kEventWaitMs);
        QVERIFY2(rec.last().text.startsWith(QStringLiteral("Whether the note %1 was saved is still not known").arg(number)) &&
                     rec.last().text.contains(QStringLiteral("The program goes on asking while it runs")),
                 qPrintable(rec.dump()));
        QCOMPARE(s.main.Panel(6), QStringLiteral("GDN For Sales %1: whether it was saved is not known; look for it").arg(number));
        // Asked on in the background.
        const int asked = check->asked();
        QTRY_VERIFY_WITH_TIMEOUT(check->asked() >= asked + 3, kEventWaitMs);
        const QPointer<frmNote> sale(s.sale);
        if (then == QLatin1String("typed on")) {
            QTest::keyClick(s.sale->TxtOrderNo, Qt::Key_End);
            QTest::keyClicks(s.sale->TxtOrderNo, QStringLiteral("6"));
            QCOMPARE(s.sale->TxtOrderNo->text(), QStringLiteral("PO-56"));
        } else if (then == QLatin1String("closed")) {
            delete s.sub;
            QVERIFY(!sale);
        }
        const QStringList typed = sale ? typedIn(sale) : QStringList();
        rec.clear();
        check->answer(kept ? Outcome::Kept : Outcome::NotKept);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 1, qPrintable(rec.dump()), kEventWaitMs);
        const QString said = rec.last().text;
        QCOMPARE(s.main.Panel(6), kept ? QStringLiteral("GDN For Sales: saved as %1").arg(number)
                                       : QStringLiteral("GDN For Sales %1: not saved").arg(number));
        QCOMPARE(s.main.Panel(1), companyName());
        QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + (kept ? 1 : 0));
        auto footLine = [&] {
            const auto* line = sale ? sale->findChild<QLabel*>(QStringLiteral("SaveFateBanner")) : nullptr;
            return line && line->isVisible() ? line->text() : QString();
        };
        if (then == QLatin1String("as it was")) {
            if (kept) {
                QCOMPARE(said, QStringLiteral("The database server has told it now: the note was saved as %1. The window "
                                              "shows it as saved.").arg(number));
                QCOMPARE(sale->lngTrnId, res.spId);
                QCOMPARE(QStringLiteral("HOLD/ ") + sale->txtDocNo->text(), number);
                QVERIFY(footLine().contains(QStringLiteral("this note was saved as %1").arg(number)));
            } else {
                QVERIFY2(said.contains(QStringLiteral("the note %1 was not saved").arg(number)) &&
                             said.contains(QStringLiteral("Save stores it")),
                         qPrintable(said));
                QCOMPARE(typedIn(sale), typed);
                QVERIFY(footLine().contains(QStringLiteral("this note was not saved")));
            }
            s.main.grab().save(shotPath(QStringLiteral("told-late-%1.png").arg(kept ? "kept" : "not-kept")));
            // The line goes at the user's next key in the window.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Shift);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(footLine().isEmpty());
            // Save stores the sale once, whichever way it went.
            rec.clear();
            DispatchSave::SaveDoc(*sale);
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + 1);
        } else if (then == QLatin1String("typed on")) {
            QVERIFY2(said.contains(QStringLiteral("the note %1, whose save was not known, was %2saved")
                                       .arg(number, kept ? QString() : QStringLiteral("not "))) &&
                         said.contains(QStringLiteral("What the window holds was left as it is")),
                     qPrintable(said));
            QCOMPARE(typedIn(sale), typed);
            QVERIFY(sale->blnNewDoc);
            QVERIFY(!kept || sale->lngTrnId != res.spId);
            QVERIFY(footLine().isEmpty());
        } else {
            QVERIFY2(said.contains(QStringLiteral("the note %1, whose save was not known, was %2saved")
                                       .arg(number, kept ? QString() : QStringLiteral("not "))) &&
                         said.contains(QStringLiteral("Its window was closed")),
                     qPrintable(said));
        }
        for (QMdiSubWindow* sub : s.main.mdiArea()->subWindowList())
            delete sub;
    }

    // A sale freed at the limit whose answer is not told yet: its close
    // box asks, in the words of a held save, what becomes of the save (it
    // may still be kept; the program tells it while it runs), and No keeps
    // the window; the program's Exit asks in the words of the end (once the
    // program has ended nothing tells it), through the window while it is
    // open and by its own question once the window is closed. Once the
    // answer is told, the Exit names it no more.
    void aFreedSaveIsNamedByItsCloseAndTheExit()
    {
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        delete s.other->parentWidget();   // the sale alone asks as the program ends
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        StoreResult res;
        QVERIFY2(s.saveUnanswered(false, check, res), qPrintable(rec.dump()));
        const QString number = QStringLiteral("HOLD/ ") + DocNoText(res.docNo);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2 && !docwin::SaveFateAwaited(s.sale), qPrintable(rec.dump()), kEventWaitMs);
        const QPointer<frmNote> sale(s.sale);
        const QString look = QStringLiteral("look for the note %1 (open it by its number in another window of its kind)").arg(number);
        const QString notKnown = QStringLiteral("Whether the note %1 was saved is still not known: it may still be saved after ").arg(number);
        const QString ended = QStringLiteral("Once the program has ended nothing tells you whether it was saved: %1 when you start "
                                             "the program again, before typing it again.")
                                  .arg(look);
        auto asked = [&](const QString& text) {
            return rec.count() >= 1 && rec.last().isQuestion() && rec.last().defaultButton() == 1 && rec.last().text == text;
        };

        // Its close box.
        rec.clear();
        rec.answer(ui::vbNo);
        QVERIFY(!s.sub->close());
        QVERIFY2(rec.count() == 1 && asked(QStringLiteral("Close this window? ") + notKnown +
                                           QStringLiteral("the window is closed, and what is typed in the window goes with "
                                                          "it. The program tells you if the server answers; %1 before typing "
                                                          "it again.")
                                               .arg(look)),
                 qPrintable(rec.dump()));
        QVERIFY(sale && sale->isVisible());

        // The Exit, the window open: the window asks as it closes. (The
        // Exit's own question names the saves of closed windows, an earlier
        // test's among them, never this one.)
        auto exitAsked = [&] { return rec.messages().constFirst().text; };
        rec.clear();
        rec.answer(ui::vbYes);   // "Are you sure you want to Exit?"
        rec.answer(ui::vbNo);
        s.main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QVERIFY2(rec.count() == 2 && exitAsked().startsWith(QStringLiteral("Are you sure you want to Exit?")) &&
                     !exitAsked().contains(number) &&
                     asked(QStringLiteral("Close this window and end the program? ") + notKnown +
                           QStringLiteral("the program has ended, and what is typed in the window goes with it. ") + ended),
                 qPrintable(rec.dump()));
        QVERIFY(sale && s.main.isVisible());

        // Closed: the Exit's own question says it.
        rec.clear();
        rec.answer(ui::vbYes);
        s.sub->close();   // the window closes itself on Yes, and its frame goes with it
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(QStringLiteral("Close this window? ") + notKnown),
                 qPrintable(rec.dump()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!sale, kEventWaitMs);
        rec.clear();
        rec.answer(ui::vbNo);
        s.main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QVERIFY2(rec.count() == 1 && rec.last().isQuestion() &&
                     rec.last().text.startsWith(QStringLiteral("Are you sure you want to Exit? ")) &&
                     rec.last().text.contains(notKnown + QStringLiteral("the program has ended. ") + ended),
                 qPrintable(rec.dump()));
        // No is its default, as in the window's own question: Enter keeps the program.
        QCOMPARE(rec.last().defaultButton(), 1);
        QVERIFY(s.main.isVisible());

        // Told: nothing is left untold.
        rec.clear();
        check->answer(Outcome::NotKept);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 1, qPrintable(rec.dump()), kEventWaitMs);
        rec.clear();
        rec.answer(ui::vbNo);
        s.main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(QStringLiteral("Are you sure you want to Exit?")) &&
                     !rec.last().text.contains(number),
                 qPrintable(rec.dump()));
    }

    // A sale freed at the limit whose window was closed before the answer
    // came, and then the user's session ends: Log Out, a company chosen, or
    // another user's login over the saver (also after a refused login)
    // asks (No the default) in words of what becomes of the save (nothing
    // tells it once done), and No changes nothing; Yes empties the saver's
    // words in the status bar. Whoever logs in next (the supervisor, who
    // saved it himself where the session ended) never gets the late answer:
    // no box, and the status bar keeps the new session's own words.
    void aLateAnswerReachesNoLaterSession_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("saver");   // the user logged in at the save
        QTest::newRow("log out") << QStringLiteral("log out") << -1;
        QTest::newRow("company chosen") << QStringLiteral("company") << -1;
        QTest::newRow("another login") << QStringLiteral("login") << 7;
        QTest::newRow("another login after a refused one") << QStringLiteral("refused login") << 7;
    }
    void aLateAnswerReachesNoLaterSession()
    {
        QFETCH(QString, end);
        QFETCH(int, saver);
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto restore = CleanUp([this] {
            ui::SetCommitAskLimitMs(0);
            ui::EndLateTellings();   // nothing of a failed run is left to later tests
            inst->open();   // the company and year as the other tests have them, nobody logged in
        });
        G.intUserId = qint16(saver);
        G.blnLogin = true;
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        std::weak_ptr<DrivenCheck> asking;
        const QString number = s.closedUnanswered(rec, asking);   // no window open once the sale's is closed
        QVERIFY(!number.isEmpty());
        QVERIFY2(!asking.expired(), "the save is no longer asked about");
        const QString saverWords = s.main.Panel(MDIInv::kSavePanel);
        QVERIFY(saverWords.contains(number));
        rec.clear();

        const QString look = QStringLiteral("look for the note %1 (open it by its number in another window of its kind)").arg(number);
        const QString notKnown = QStringLiteral("Whether the note %1 was saved is still not known: it may still be saved after ").arg(number);
        const QString loggedOut = notKnown + QStringLiteral("you have logged out. Once you have logged out nothing tells you "
                                                            "whether it was saved: %1 when you log in again, before typing it again.")
                                                 .arg(look);
        auto asked = [&](const QString& question, const QString& words) {
            return rec.count() >= 1 && rec.messages().constFirst().isQuestion() && rec.messages().constFirst().defaultButton() == 1 &&
                   rec.messages().constFirst().text.startsWith(question) && rec.messages().constFirst().text.contains(words);
        };
        auto choose = [&](frmSelAccInv* chooser) {
            auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("TvwNewOld"));
            tree->setCurrentItem(static_cast<ui::TreeView*>(tree)->node(QStringLiteral("O%1").arg(inst->demo().oldId)));
            return chooser->cmdOk_Click();
        };
        if (end == QLatin1String("log out")) {
            rec.answer(ui::vbNo);
            s.main.menuAction(QStringLiteral("mnuLogOut"))->trigger();
            QVERIFY2(rec.count() == 1 && asked(QStringLiteral("Are you sure you want to log out? "), loggedOut), qPrintable(rec.dump()));
            QCOMPARE(G.intUserId, qint16(saver));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), saverWords);
            rec.clear();
            rec.answer(ui::vbYes);
            s.main.menuAction(QStringLiteral("mnuLogOut"))->trigger();
            QVERIFY2(rec.count() == 1 && asked(QStringLiteral("Are you sure you want to log out? "), loggedOut), qPrintable(rec.dump()));
            QCOMPARE(G.intUserId, qint16(0));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), QString());
            // The next user chooses the company and year (nothing is asked
            // about any more) and logs in.
            rec.clear();
            s.main.menuAction(QStringLiteral("mnuLogIn"))->trigger();
            auto* chooser = s.main.findChild<frmSelAccInv*>(QStringLiteral("frmSelAccInv"));
            QVERIFY(chooser);
            QVERIFY2(choose(chooser) && rec.isEmpty(), qPrintable(rec.dump()));
        } else if (end == QLatin1String("company")) {
            const QString words = notKnown + QStringLiteral("the company is opened. Once the company is opened nothing tells you "
                                                            "whether it was saved: %1 in its company and year, before typing it again.")
                                                 .arg(look);
            s.main.menuAction(QStringLiteral("mnuSelComp"))->trigger();
            auto* chooser = s.main.findChild<frmSelAccInv*>(QStringLiteral("frmSelAccInv"));
            QVERIFY(chooser);
            rec.answer(ui::vbNo);
            QVERIFY(!choose(chooser));
            QVERIFY2(rec.count() == 1 && asked(QStringLiteral("Open this company and year? "), words), qPrintable(rec.dump()));
            QVERIFY(chooser->isVisible());
            QCOMPARE(G.intUserId, qint16(saver));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), saverWords);
            rec.clear();
            rec.answer(ui::vbYes);
            QVERIFY(choose(chooser));
            QVERIFY2(rec.count() == 1 && asked(QStringLiteral("Open this company and year? "), words), qPrintable(rec.dump()));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), QString());
        } else {
            s.main.menuAction(QStringLiteral("mnuLogIn"))->trigger();
        }
        // The supervisor logs in and saves something of his own.
        auto* login = s.main.findChild<frmLoginInv*>(QStringLiteral("frmLoginInv"));
        QVERIFY(login && login->isVisible());
        auto typeLogin = [&](const QString& password) {
            login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("su"));
            login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
        };
        const bool over = end == QLatin1String("login") || end == QLatin1String("refused login");
        const QString overQuestion = QStringLiteral("Log in as su? The session of the user before ends, as at Log Out. ");
        if (end == QLatin1String("refused login")) {
            // A wrong password leaves nobody logged in; the saver's session
            // has not ended, and nothing of it is said yet.
            typeLogin(QStringLiteral("wrong"));
            rec.clear();
            QVERIFY(!login->cmdOk_Click());
            QVERIFY2(rec.count() == 1 && !rec.last().isQuestion(), qPrintable(rec.dump()));
            QCOMPARE(G.intUserId, qint16(0));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), saverWords);
        }
        if (over) {
            // Over the saver's session: Log Out's words, and No changes nothing.
            typeLogin(QLatin1String(TestInstallation::kPassword));
            rec.clear();
            rec.answer(ui::vbNo);
            QVERIFY(!login->cmdOk_Click());
            QVERIFY2(rec.count() == 1 && asked(overQuestion, loggedOut), qPrintable(rec.dump()));
            QCOMPARE(G.intUserId, qint16(end == QLatin1String("login") ? saver : 0));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), saverWords);
            QVERIFY(login->isVisible());
            QVERIFY2(!asking.expired(), "the save is no longer asked about");
            rec.clear();
            rec.answer(ui::vbYes);
        }
        typeLogin(QLatin1String(TestInstallation::kPassword));
        if (!over)
            rec.clear();
        QVERIFY2(login->cmdOk_Click(), qPrintable(rec.dump()));
        QCOMPARE(G.intUserId, qint16(-1));
        if (over) {
            QVERIFY2(rec.count() == 2 && asked(overQuestion, loggedOut) && rec.last().text == QStringLiteral("Welcome su"),
                     qPrintable(rec.dump()));
            QCOMPARE(s.main.Panel(MDIInv::kSavePanel), QString());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString ownWords = QStringLiteral("Receive From Production: saved as Auto 134");
        s.main.SetPanel(MDIInv::kSavePanel, ownWords);
        rec.clear();

        // The server answers now, if anything still asks it: nothing of
        // the answer reaches the supervisor, and nothing asks on.
        if (const auto check = asking.lock())
            check->answer(Outcome::Kept);
        QTRY_VERIFY_WITH_TIMEOUT(asking.expired(), kEventWaitMs);
        QCoreApplication::processEvents();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(s.main.Panel(MDIInv::kSavePanel), ownWords);
        // Nor does the program's end name it.
        rec.answer(ui::vbNo);
        s.main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QVERIFY2(rec.count() == 1 && !rec.last().text.contains(number), qPrintable(rec.dump()));
    }

    // A wrong password over the saver leaves nobody logged in, which is no
    // other user's session: an answer that comes meanwhile waits, and is
    // told once the saver logs in again (no question: the session goes on),
    // in words and in the status bar.
    void aLateAnswerWaitsForItsOwnSessionAfterARefusedLogin()
    {
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto restore = qScopeGuard([this] {
            ui::SetCommitAskLimitMs(0);
            ui::EndLateTellings();   // nothing of a failed run is left to later tests
            inst->open();
        });
        G.intUserId = -1;
        G.blnLogin = true;
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        std::weak_ptr<DrivenCheck> asking;
        const QString number = s.closedUnanswered(rec, asking);
        QVERIFY(!number.isEmpty());
        const QString saverWords = s.main.Panel(MDIInv::kSavePanel);

        s.main.menuAction(QStringLiteral("mnuLogIn"))->trigger();
        auto* login = s.main.findChild<frmLoginInv*>(QStringLiteral("frmLoginInv"));
        QVERIFY(login && login->isVisible());
        auto typeLogin = [&](const QString& password) {
            login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("su"));
            login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
        };
        typeLogin(QStringLiteral("wrong"));
        rec.clear();
        QVERIFY(!login->cmdOk_Click());
        QCOMPARE(G.intUserId, qint16(0));

        // The answer, with nobody logged in: not told yet.
        rec.clear();
        if (const auto check = asking.lock())
            check->answer(Outcome::Kept);
        QTRY_VERIFY_WITH_TIMEOUT(askingOver(), kEventWaitMs);
        QCoreApplication::processEvents();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(s.main.Panel(MDIInv::kSavePanel), saverWords);

        // The saver again: welcomed without a question, then told.
        typeLogin(QLatin1String(TestInstallation::kPassword));
        QVERIFY2(login->cmdOk_Click(), qPrintable(rec.dump()));
        QVERIFY2(rec.count() == 1 && rec.last().text == QStringLiteral("Welcome su"), qPrintable(rec.dump()));
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("The database server has told it now: the note %1, whose save was not "
                                                 "known, was saved. Its window was closed.")
                                      .arg(number));
        QVERIFY2(s.main.Panel(MDIInv::kSavePanel).endsWith(QStringLiteral(": saved as ") + number),
                 qPrintable(s.main.Panel(MDIInv::kSavePanel)));
    }

    // The other late answers keep to their session as a note's does: a
    // recalculation's whose last group's fate was not known, and any other
    // save's told in words alone. Until the answer, Exit names them (No the
    // default); Log Out, a company chosen and another user's login say what
    // becomes of them and end their telling, so nothing reaches the next
    // session. Told in their own session, a recalculation's names its
    // products as the master had them when the run ended, not as renamed
    // since.
    void otherLateAnswersKeepToTheirSession_data()
    {
        QTest::addColumn<QString>("telling");
        QTest::addColumn<QString>("end");
        for (const char* telling : {"recalculation", "other save"})
            for (const char* end : {"none", "log out", "company", "another login"})
                QTest::addRow("%s, %s", telling, end) << QString::fromLatin1(telling) << QString::fromLatin1(end);
    }
    void otherLateAnswersKeepToTheirSession()
    {
        QFETCH(QString, telling);
        QFETCH(QString, end);
        MsgRecorder rec;
        const db::Table prds = G.cnMst->fetchAll(
            QStringLiteral("select PrdId, PrdCode, PrdName from PrdMst where NewId = ? order by PrdId limit 2"), {G.intNewId});
        QCOMPARE(prds.size(), 2);
        auto restore = qScopeGuard([this, prds] {
            for (int i = 0; i < prds.size(); ++i)
                G.cnMst->exec(QStringLiteral("update PrdMst set PrdName = ? where PrdId = ?"),
                              {prds.value(i, QStringLiteral("PrdName")), prds.value(i, QStringLiteral("PrdId"))});
            ui::EndLateTellings();   // nothing of a failed run is left to later tests
            inst->open();
        });
        auto named = [&](int i) {
            return (prds.value(i, QStringLiteral("PrdCode")).toString().trimmed() + QLatin1Char(' ') +
                    prds.value(i, QStringLiteral("PrdName")).toString().trimmed())
                .trimmed();
        };
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        G.intUserId = 7;
        G.blnLogin = true;

        std::weak_ptr<DrivenCheck> asking;
        QString toldWords, untoldWords;
        {
            const auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
            asking = check;
            if (telling == QLatin1String("recalculation")) {
                wtrate::RecalcResult r;
                r.notKnown = {prds.value(0, QStringLiteral("PrdId")).toLongLong(), prds.value(1, QStringLiteral("PrdId")).toLongLong()};
                r.notKnownCheck = check;
                frmRecalWTR::TellNotKnownLate(r);
                const QString group = named(0) + QStringLiteral(" and the product added to the product master after it, ") + named(1);
                toldWords = QStringLiteral("(Updating rates) The database server has answered: the new weighted average rates of "
                                           "%1 were saved.")
                                .arg(group);
                untoldWords = QStringLiteral("Whether the new weighted average rates of %1 were saved is still not known").arg(group);
            } else {
                db::noteUnansweredCommit(check);
                ui::TellUnansweredCommits();
                toldWords = ui::UnansweredCommitText(Outcome::Kept);
                untoldWords = QStringLiteral("Whether the save that waited for the database server was kept is still not known");
            }
        }
        QVERIFY(!asking.expired());
        // The products renamed after the run's end.
        for (int i = 0; i < prds.size(); ++i)
            G.cnMst->exec(QStringLiteral("update PrdMst set PrdName = ? where PrdId = ?"),
                          {QStringLiteral("Renamed %1").arg(i), prds.value(i, QStringLiteral("PrdId"))});
        auto asked = [&](const QString& question, const QString& after) {
            return rec.count() >= 1 && rec.messages().constFirst().isQuestion() && rec.messages().constFirst().defaultButton() == 1 &&
                   rec.messages().constFirst().text.startsWith(question + untoldWords) &&
                   rec.messages().constFirst().text.contains(QStringLiteral(" after %1.").arg(after));
        };
        if (end == QLatin1String("none")) {
            rec.answer(ui::vbNo);
            main.menuAction(QStringLiteral("mnuExit"))->trigger();
            QVERIFY2(asked(QStringLiteral("Are you sure you want to Exit? "), QStringLiteral("the program has ended")),
                     qPrintable(rec.dump()));
            QVERIFY(main.isVisible());
        } else if (end == QLatin1String("log out")) {
            rec.answer(ui::vbYes);
            main.menuAction(QStringLiteral("mnuLogOut"))->trigger();
            QVERIFY2(asked(QStringLiteral("Are you sure you want to log out? "), QStringLiteral("you have logged out")),
                     qPrintable(rec.dump()));
            QCOMPARE(G.intUserId, qint16(0));
        } else {
            if (end == QLatin1String("company")) {
                main.menuAction(QStringLiteral("mnuSelComp"))->trigger();
                auto* chooser = main.findChild<frmSelAccInv*>(QStringLiteral("frmSelAccInv"));
                QVERIFY(chooser);
                auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("TvwNewOld"));
                tree->setCurrentItem(static_cast<ui::TreeView*>(tree)->node(QStringLiteral("O%1").arg(inst->demo().oldId)));
                rec.answer(ui::vbYes);
                QVERIFY(chooser->cmdOk_Click());
                QVERIFY2(asked(QStringLiteral("Open this company and year? "), QStringLiteral("the company is opened")),
                         qPrintable(rec.dump()));
            } else {
                main.menuAction(QStringLiteral("mnuLogIn"))->trigger();
            }
            auto* login = main.findChild<frmLoginInv*>(QStringLiteral("frmLoginInv"));
            QVERIFY(login && login->isVisible());
            login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("su"));
            login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QLatin1String(TestInstallation::kPassword));
            rec.clear();
            if (end == QLatin1String("another login"))
                rec.answer(ui::vbYes);
            QVERIFY2(login->cmdOk_Click(), qPrintable(rec.dump()));
            if (end == QLatin1String("another login"))
                QVERIFY2(asked(QStringLiteral("Log in as su? The session of the user before ends, as at Log Out. "),
                               QStringLiteral("you have logged out")),
                         qPrintable(rec.dump()));
            QVERIFY(!login->isVisible());
            QCOMPARE(G.intUserId, qint16(-1));
        }

        // The server answers, if anything still asks it.
        rec.clear();
        if (const auto check = asking.lock())
            check->answer(Outcome::Kept);
        QTRY_VERIFY_WITH_TIMEOUT(asking.expired(), kEventWaitMs);
        if (end == QLatin1String("none")) {
            QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 1, qPrintable(rec.dump()), kEventWaitMs);
            QCOMPARE(rec.last().text, toldWords);
        } else {
            QCoreApplication::processEvents();
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        }
        // Told or ended: the program's end names it no more.
        rec.clear();
        rec.answer(ui::vbNo);
        main.menuAction(QStringLiteral("mnuExit"))->trigger();
        QVERIFY2(rec.count() == 1 && !rec.last().text.contains(untoldWords), qPrintable(rec.dump()));
    }

    // The main window's close box (and Alt+F4, the window system's close)
    // asks Exit's question: with a closed window's save still unanswered it
    // names it, No its default, and No keeps the program; once nothing is
    // left untold Yes is its default, and Yes closes the main window.
    void theMainWindowsCloseAsksExitsQuestion()
    {
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        MDIInv main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, kEventWaitMs));
        auto* w = new QWidget;
        w->setWindowTitle(QStringLiteral("Test Window"));
        w->resize(400, 200);
        main.mdiArea()->addSubWindow(w)->show();
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        docwin::AwaitSaveFate(w, check, db::noAnswerMessage(db::WaitEnd::Left, true),
                              {QStringLiteral("document"), QStringLiteral("T"), QStringLiteral("7"), {}});
        // Freed at the limit, then closed.
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2 && !docwin::SaveFateAwaited(w), qPrintable(rec.dump()), kEventWaitMs);
        const QPointer<QWidget> closed(w);
        w->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(!closed, kEventWaitMs);

        rec.clear();
        rec.answer(ui::vbNo);
        main.windowHandle()->close();
        QVERIFY2(rec.count() == 1 && rec.last().isQuestion() && rec.last().defaultButton() == 1 &&
                     rec.last().text ==
                         QStringLiteral("Are you sure you want to Exit? Whether the document T 7 was saved is still not known: "
                                        "it may still be saved after the program has ended. Once the program has ended nothing "
                                        "tells you whether it was saved: look for the document T 7 (open it by its number in "
                                        "another window of its kind) when you start the program again, before typing it again."),
                 qPrintable(rec.dump()));
        QVERIFY(main.isVisible());

        rec.clear();
        check->answer(Outcome::NotKept);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 1, qPrintable(rec.dump()), kEventWaitMs);
        rec.clear();
        rec.answer(ui::vbYes);
        main.windowHandle()->close();
        QVERIFY2(rec.count() == 1 && rec.last().text == QStringLiteral("Are you sure you want to Exit?") &&
                     rec.last().defaultButton() == 0,
                 qPrintable(rec.dump()));
        QVERIFY(!main.isVisible());
    }

    // Save in a window freed at the limit asks the server first, what the
    // asking in the background has not found out yet: kept, nothing is
    // stored and the window shows the sale saved (or, where the user typed
    // on, is left as it is); not kept, the sale is stored once; still not
    // known (or still held), nothing is stored, in words, and the next Save
    // asks again.
    void saveInAFreedWindowAsksTheServerFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("typedOn");
        QTest::newRow("kept") << int(Outcome::Kept) << false;
        QTest::newRow("kept, typed on since") << int(Outcome::Kept) << true;
        QTest::newRow("not kept") << int(Outcome::NotKept) << false;
        QTest::newRow("not kept, typed on since") << int(Outcome::NotKept) << true;
        QTest::newRow("not known") << int(Outcome::NotKnownYet) << false;
        QTest::newRow("still held") << int(Outcome::StillHeld) << false;
    }
    void saveInAFreedWindowAsksTheServerFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, typedOn);
        const Outcome o = Outcome(answer);
        MsgRecorder rec;
        ui::SetCommitAskLimitMs(300);
        auto limit = qScopeGuard([] { ui::SetCommitAskLimitMs(0); });
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        const qint64 before = notesOf(QStringLiteral("HOLD/"));
        auto check = std::make_shared<SaveAnsweredCheck>();
        StoreResult res;
        QVERIFY2(s.saveUnanswered(o == Outcome::Kept, check, res), qPrintable(rec.dump()));
        const QString number = QStringLiteral("HOLD/ ") + DocNoText(res.docNo);
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2 && !docwin::SaveFateAwaited(s.sale), qPrintable(rec.dump()), kEventWaitMs);
        if (typedOn) {
            QTest::keyClick(s.sale->TxtOrderNo, Qt::Key_End);
            QTest::keyClicks(s.sale->TxtOrderNo, QStringLiteral("6"));
            QCOMPARE(s.sale->TxtOrderNo->text(), QStringLiteral("PO-56"));
        }
        const QStringList typed = typedIn(s.sale);
        check->answerNow(o);
        rec.clear();
        const bool saved = DispatchSave::SaveDoc(*s.sale);
        switch (o) {
        case Outcome::Kept:
            QVERIFY(!saved);
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + 1);
            QCOMPARE(s.main.Panel(6), QStringLiteral("GDN For Sales: saved as %1").arg(number));
            if (!typedOn) {
                QVERIFY2(rec.count() == 1 &&
                             rec.last().text == QStringLiteral("The database server has told it now: the note was saved as "
                                                               "%1. Nothing more was stored: the window shows it as saved.")
                                                    .arg(number),
                         qPrintable(rec.dump()));
                QCOMPARE(s.sale->lngTrnId, res.spId);
            } else {
                QVERIFY2(rec.count() == 1 &&
                             rec.last().text.contains(QStringLiteral("the note %1, whose save was not known, was saved. "
                                                                     "Nothing was stored now").arg(number)),
                         qPrintable(rec.dump()));
                QCOMPARE(typedIn(s.sale), typed);
                // Told: the next Save stores what the window holds, asking nothing.
                rec.clear();
                QVERIFY2(DispatchSave::SaveDoc(*s.sale), qPrintable(rec.dump()));
                QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + 2);
            }
            QCOMPARE(check->askedNow(), 1);
            break;
        case Outcome::NotKept:
            QVERIFY2(saved, qPrintable(rec.dump()));
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before + 1);
            // Where the window held the sale as it was, the save goes on without a word.
            QVERIFY2(typedOn ? rec.count() == 1 && rec.last().text.contains(QStringLiteral("whose save was not known, was not saved"))
                             : rec.isEmpty(),
                     qPrintable(rec.dump()));
            QVERIFY(s.main.Panel(6).startsWith(QStringLiteral("GDN For Sales: saved as HOLD/ ")));
            QCOMPARE(check->askedNow(), 1);
            break;
        default:
            QVERIFY(!saved);
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before);
            QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("Nothing was stored now, so that the note is "
                                                                                 "not stored twice")) &&
                         rec.last().text.contains(o == Outcome::StillHeld ? QStringLiteral("still holds the last save of the note %1").arg(number)
                                                                          : QStringLiteral("is still not known")),
                     qPrintable(rec.dump()));
            QCOMPARE(typedIn(s.sale), typed);
            QCOMPARE(check->askedNow(), 1);
            // Asked again at the next Save.
            rec.clear();
            QVERIFY(!DispatchSave::SaveDoc(*s.sale));
            QCOMPARE(check->askedNow(), 2);
            QCOMPARE(notesOf(QStringLiteral("HOLD/")), before);
            break;
        }
        for (QMdiSubWindow* sub : s.main.mdiArea()->subWindowList())
            delete sub;
    }

    // A save that nothing can ask about: the window is held with the words
    // to look for the note; Save refused with them; closing (its frame's X,
    // its Close button, Escape) asks, No the default: No keeps it held and
    // open, Yes closes it, without the window's own question.
    void aSaveNothingCanAskAboutHoldsUntilClosed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("frame") << QStringLiteral("frame");
        QTest::newRow("Close button") << QStringLiteral("button");
        QTest::newRow("Escape") << QStringLiteral("escape");
    }
    void aSaveNothingCanAskAboutHoldsUntilClosed()
    {
        QFETCH(QString, how);
        MsgRecorder rec;
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        StoreResult res;
        QVERIFY2(s.saveUnanswered(false, nullptr, res), qPrintable(rec.dump()));
        const QString number = QStringLiteral("HOLD/ ") + DocNoText(res.docNo);
        QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("can not find out whether it was saved: look "
                                                                              "for the note %1 (open it by its number in "
                                                                              "another window of its kind)").arg(number)),
                 qPrintable(rec.dump()));
        QVERIFY(docwin::SaveFateAwaited(s.sale));
        QCOMPARE(s.main.Panel(6), QStringLiteral("GDN For Sales %1: whether it was saved is not known; look for it").arg(number));
        rec.clear();
        QTest::mouseClick(s.sale->CmdSave, Qt::LeftButton);
        QVERIFY(!DispatchSave::SaveDoc(*s.sale));
        QVERIFY2(rec.count() == 2 && rec.last().text.startsWith(QStringLiteral("Whether the last save of this note was kept "
                                                                               "can not be found out")),
                 qPrintable(rec.dump()));
        QCOMPARE(rec.messages().at(0).text, rec.last().text);
        const QPointer<QMdiSubWindow> sub(s.sub);
        auto close = [&] {
            if (how == QLatin1String("frame"))
                sub->close();
            else if (how == QLatin1String("button"))
                QTest::mouseClick(s.sale->cmdClose, Qt::LeftButton);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        const QString question = QStringLiteral("Close this window? What is typed in it goes with it. Whether the note %1 "
                                                "was saved is not known: look for it (open it by its number in another "
                                                "window of its kind) before typing it again.").arg(number);
        rec.clear();
        rec.answer(ui::vbNo);
        close();
        QVERIFY2(rec.count() == 1 && rec.last().isQuestion() && rec.last().defaultButton() == 1 && rec.last().text == question,
                 qPrintable(rec.dump()));
        QVERIFY(sub && docwin::SaveFateAwaited(s.sale) && s.sale->isVisible());
        rec.clear();
        rec.answer(ui::vbYes);
        close();
        QVERIFY2(rec.count() == 1 && rec.last().text == question, qPrintable(rec.dump()));
        QTRY_VERIFY_WITH_TIMEOUT(!sub, kEventWaitMs);
        QCOMPARE(s.main.mdiArea()->subWindowList().size(), 1);
        for (QMdiSubWindow* other : s.main.mdiArea()->subWindowList())
            delete other;
    }


    // Every action of a held note, however it is reached (an accessibility
    // press, click() in code, its handler called), is refused in words by
    // its own handler: the lines, the header and the number stay as typed,
    // nothing is stored, and the note stays held. Close says why it can not
    // close. Kept afterwards, the note is shown as saved as ever.
    void everyActionOfAHeldNoteRefuses()
    {
        MsgRecorder rec;
        HeldSale s;
        QVERIFY2(s.open(rec), qPrintable(rec.dump()));
        const qint64 before = notesOf(QStringLiteral("HOLD/"));
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        StoreResult res;
        QVERIFY2(s.saveUnanswered(true, check, res), qPrintable(rec.dump()));
        QVERIFY(docwin::SaveFateAwaited(s.sale));
        frmNote* w = s.sale;
        auto free = qScopeGuard([&] { letGo(*check, w); });
        const QList<HeldAction> actions = {
            {QStringLiteral("New"), w->CmdNew, Reach::Press},
            {QStringLiteral("New"), w->CmdNew, Reach::Click},
            {QStringLiteral("New"), nullptr, Reach::Call, [w] { w->CmdNewClick(); }},
            {QStringLiteral("Cancel"), w->cmdCancel, Reach::Press},
            {QStringLiteral("Cancel"), nullptr, Reach::Call, [w] { w->CmdCancelClick(); }},
            {QStringLiteral("Edit"), w->CmdEdit, Reach::Press},
            {QStringLiteral("Edit"), nullptr, Reach::Call, [w] { DispatchSave::EditClick(*w); }},
            {QStringLiteral("Delete"), w->CmdDelete, Reach::Press},
            {QStringLiteral("Delete"), nullptr, Reach::Call, [w] { DispatchSave::DeleteClick(*w); }},
            {QStringLiteral("Print"), w->CmdPrint, Reach::Press},
            {QStringLiteral("Print saved"), nullptr, Reach::Call, [w] { w->PrintSaved(); }},
            {QStringLiteral("Search"), w->CmdSearch, Reach::Press},
            {QStringLiteral("Load From Link"), w->CmdLink, Reach::Press},
            {QStringLiteral("Load From Link"), nullptr, Reach::Call, [w] { link::LoadFromLink(*w); }},
            {QStringLiteral("Up"), w->cmdUp, Reach::Press},
            {QStringLiteral("Down"), w->cmdDown, Reach::Click},
            {QStringLiteral("Save & Print"), w->CmdsavePrint, Reach::Press},
            {QStringLiteral("Save"), w->CmdSave, Reach::Press},
            {QStringLiteral("Close"), w->cmdClose, Reach::Press, {}, true},
            {QStringLiteral("Close"), nullptr, Reach::Call, [w] { w->CmdCloseClick(); }, true},
        };
        checkRefused(w, QStringLiteral("note"), actions, rec, [&] {
            return notesOf(QStringLiteral("HOLD/")) == before + 1 ? QString() : QStringLiteral("a note stored or removed");
        });
        rec.clear();
        free.dismiss();
        check->answer(Outcome::Kept);
        QTRY_VERIFY2_WITH_TIMEOUT(!docwin::SaveFateAwaited(w), qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(w->lngTrnId, res.spId);
        for (QMdiSubWindow* sub : s.main.mdiArea()->subWindowList())
            delete sub;
    }

    // The same for the production, shortage, opening stock and bill-wise
    // windows held at a save: every action of the window, pressed through
    // accessibility or its handler called, is refused in words and changes
    // nothing of what the window holds.
    void everyActionOfOtherHeldWindowsRefuses_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("issue to production") << QStringLiteral("issue");
        QTest::newRow("shortage of stock") << QStringLiteral("shortage");
        QTest::newRow("opening stock") << QStringLiteral("opening");
        QTest::newRow("bill-wise adjustment") << QStringLiteral("billwise");
    }
    void everyActionOfOtherHeldWindowsRefuses()
    {
        QFETCH(QString, window);
        MsgRecorder rec;
        auto prd = G.cnMst->query(QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"),
                                  {G.intNewId});
        QVERIFY(prd.next());
        const QString prdId = prd.value(0).toString(), unitId = prd.value(1).toString();
        prd = db::Recordset();
        auto check = std::make_shared<DrivenCheck>(Outcome::NotKnownYet);
        auto hold = [&](QWidget* w, const QString& noun) {
            docwin::AwaitSaveFate(w, check, db::noAnswerMessage(db::WaitEnd::Left, true),
                                  {noun, QStringLiteral("HW/"), QStringLiteral("1"), {}});
        };
        // Told not kept before the window goes, however the row ends.
        auto release = [&](QWidget* w) { letGo(*check, w); };
        auto shown = [](QWidget* w) {
            w->show();
            QApplication::setActiveWindow(w);
            return QTest::qWaitForWindowActive(w, kEventWaitMs);
        };
        if (window == QLatin1String("issue")) {
            G.intPdnDocId = pdn::kIssue;
            std::unique_ptr<pdn::frmIsuRecPdn> w(new pdn::frmIsuRecPdn(pdn::kIssue));
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY2(!w->loadFailed() && shown(w.get()), qPrintable(rec.dump()));
            w->TxtDocPrefix->setText(QStringLiteral("HW/"));
            rec.answer(ui::vbYes);
            w->CmdNewClick();
            QVERIFY2(w->blnNewDoc, qPrintable(rec.dump()));
            w->Fg->setTextMatrix(1, pdn::cPrdId, prdId);
            w->Fg->setTextMatrix(1, pdn::cUnitId, unitId);
            w->Fg->setTextMatrix(1, pdn::cQty, QStringLiteral("3"));
            rec.clear();
            hold(w.get(), QStringLiteral("document"));
            pdn::frmIsuRecPdn* p = w.get();
            checkRefused(p, QStringLiteral("document"),
                         {{QStringLiteral("New"), p->CmdNew, Reach::Press},
                          {QStringLiteral("New"), nullptr, Reach::Call, [p] { p->CmdNewClick(); }},
                          {QStringLiteral("Edit"), p->CmdEdit, Reach::Press},
                          {QStringLiteral("Delete"), p->CmdDelete, Reach::Press},
                          {QStringLiteral("Search"), p->CmdSearch, Reach::Press},
                          {QStringLiteral("Print"), p->CmdPrint, Reach::Press},
                          {QStringLiteral("Up"), p->cmdUp, Reach::Press},
                          {QStringLiteral("Down"), nullptr, Reach::Call, [p] { p->CmdDownClick(); }},
                          {QStringLiteral("Save & Print"), p->CmdsavePrint, Reach::Press},
                          {QStringLiteral("Save"), p->CmdSave, Reach::Press},
                          {QStringLiteral("Cancel"), p->cmdCancel, Reach::Press},
                          {QStringLiteral("Cancel"), nullptr, Reach::Call, [p] { p->CmdCancelClick(); }},
                          {QStringLiteral("Close"), p->cmdClose, Reach::Press, {}, true},
                          {QStringLiteral("Close"), nullptr, Reach::Call, [p] { p->CmdCloseClick(); }, true}},
                         rec, [p] { return p->blnNewDoc ? QString() : QStringLiteral("out of its entry"); });
            release(p);
        } else if (window == QLatin1String("shortage")) {
            std::unique_ptr<FrmShortStk> w(new FrmShortStk);
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY2(!w->loadFailed() && shown(w.get()), qPrintable(rec.dump()));
            w->TxtDocPrefix->setText(QStringLiteral("HW/"));
            rec.answer(ui::vbYes);
            w->CmdNewClick();
            QVERIFY2(w->editable(), qPrintable(rec.dump()));
            w->Fg->setTextMatrix(1, stkgrid::PrdId, prdId);
            w->Fg->setTextMatrix(1, stkgrid::UnitId, unitId);
            w->Fg->setTextMatrix(1, stkgrid::Qty, QStringLiteral("3"));
            rec.clear();
            hold(w.get(), QStringLiteral("document"));
            FrmShortStk* p = w.get();
            checkRefused(p, QStringLiteral("document"),
                         {{QStringLiteral("New"), p->CmdNew, Reach::Press},
                          {QStringLiteral("Edit"), p->CmdEdit, Reach::Press},
                          {QStringLiteral("Delete"), p->CmdDelete, Reach::Press},
                          {QStringLiteral("Search"), p->CmdSearch, Reach::Press},
                          {QStringLiteral("Print"), p->CmdPrint, Reach::Press},
                          {QStringLiteral("Up"), nullptr, Reach::Call, [p] { p->CmdUpClick(); }},
                          {QStringLiteral("Down"), p->cmdDown, Reach::Press},
                          {QStringLiteral("Save & Print"), p->CmdsavePrint, Reach::Press},
                          {QStringLiteral("Cancel"), p->CmdCancel, Reach::Press},
                          {QStringLiteral("Cancel"), nullptr, Reach::Call, [p] { p->CmdCancelClick(); }},
                          {QStringLiteral("Close"), p->CmdClose, Reach::Press, {}, true},
                          {QStringLiteral("Close"), nullptr, Reach::Call, [p] { p->CmdCloseClick(); }, true}},
                         rec, [p] { return p->editable() ? QString() : QStringLiteral("out of its entry"); });
            release(p);
        } else if (window == QLatin1String("opening")) {
            std::unique_ptr<FrmOpStkWIP> w(new FrmOpStkWIP(1));
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY2(!w->loadFailed() && shown(w.get()), qPrintable(rec.dump()));
            w->CmdShowClick();
            // A quantity typed since the Show: a Show again would read it away.
            QVERIFY2(w->Fg->rows() > 2, qPrintable(rec.dump()));
            w->Fg->setTextMatrix(1, stkgrid::Qty, QStringLiteral("777"));
            rec.clear();
            hold(w.get(), QStringLiteral("opening stock"));
            FrmOpStkWIP* p = w.get();
            checkRefused(p, QStringLiteral("opening stock"),
                         {{QStringLiteral("Show"), p->cmdShow, Reach::Press},
                          {QStringLiteral("Show"), nullptr, Reach::Call, [p] { p->CmdShowClick(); }},
                          {QStringLiteral("Print"), p->CmdPrint, Reach::Press},
                          {QStringLiteral("Search"), nullptr, Reach::Call, [p] { p->CmdSearchClick(); }},
                          {QStringLiteral("Save"), p->CmdSave, Reach::Press},
                          {QStringLiteral("Close"), p->CmdClose, Reach::Press, {}, true},
                          {QStringLiteral("Close"), nullptr, Reach::Call, [p] { p->CmdCloseClick(); }, true}},
                         rec);
            release(p);
        } else {
            std::unique_ptr<FrmBilAdjDoc> w(new FrmBilAdjDoc);
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            QVERIFY(shown(w.get()));
            hold(w.get(), QStringLiteral("bill-wise adjustment"));
            rec.clear();
            FrmBilAdjDoc* p = w.get();
            checkRefused(p, QStringLiteral("bill-wise adjustment"),
                         {{QStringLiteral("Auto Adjust"), p->CmdAdjust, Reach::Press},
                          {QStringLiteral("On account"), p->ChZero, Reach::Press},
                          {QStringLiteral("On account"), p->ChZero, Reach::Click},
                          {QStringLiteral("Save & Close"), nullptr, Reach::Call, [p] { p->CmdSaveCloseClick(); }}},
                         rec, [p] {
                             return !p->ChZero->isChecked() && !p->state().onAccount ? QString()
                                                                                      : QStringLiteral("put on account");
                         });
            release(p);
        }
    }

private:
    std::unique_ptr<TestInstallation> inst;
};

QV_TEST_MAIN(TestSaveFate)
#include "tst_SaveFate.moc"

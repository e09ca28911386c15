#include "documents/SaveFate.h"

#include "core/LibWinValues.h"
#include "documents/DocWindowBase.h"
#include "platform/ui/CommitWatch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/LateTelling.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"
#include "platform/ui/WindowFit.h"
#include "platform/ui/WindowWays.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QWidget>

namespace docwin {

namespace {

using Outcome = db::CommitCheck::Outcome;

// Where a held window's save stands.
enum class Stage {
    Asking,      // the server is being asked
    StillHeld,   // past the limit, the save's server still holds it
    NoCheck,     // nothing can tell: held until the user closes the window
};

class Hold;

// The holds by their windows.
QHash<const QWidget*, Hold*>& holds()
{
    static QHash<const QWidget*, Hold*> all;
    return all;
}

// The hold of the window that holds w (the window itself or a control of
// it; with frame, also the child window frame around it).
Hold* holdAround(const QWidget* w, bool frame);

// While any window is held, one filter of the application takes the user's
// input meant for held windows (before any other filter but a wait's own,
// which takes all input while the server is waited for).
class InputRefusal : public QObject {
public:
    static InputRefusal* instance()
    {
        static QPointer<InputRefusal> p;
        if (!p && qApp)
            p = new InputRefusal(qApp);
        return p;
    }
    // Put ahead of the filters installed so far (a window's Close button
    // pressed for its frame's close is not to run first).
    void start()
    {
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
    }
    void stopWhenNoHold()
    {
        if (holds().isEmpty())
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    explicit InputRefusal(QObject* parent) : QObject(parent) {}
};

QString which(const UnknownSave& s)
{
    const QString number = NumberText(s.prefix, s.docNo);
    return number.isEmpty() ? s.noun : s.noun + QLatin1Char(' ') + number;
}

// The document as the status bar names it: the window's title at the save and the number.
QString statusName(const QString& title, const UnknownSave& s)
{
    const QString number = NumberText(s.prefix, s.docNo);
    return number.isEmpty() ? title : title + QLatin1Char(' ') + number;
}

QString howToLook(const UnknownSave& s)
{
    return s.docNo.isEmpty() ? QStringLiteral("show it in another window of its kind")
                             : QStringLiteral("open it by its number in another window of its kind");
}

// What becomes of a save whose answer is not told yet when its window
// closes (no `end`: the program goes on asking and tells the answer), the
// program ends or the session does (after those nothing asks or tells any
// more): the words of every question of such an end, a held window's, a
// freed one's, the Exit's, Log Out's and the company choice's. `held`: the
// server said it holds the save; `window`: the window closes too, and what
// is typed in it goes with it.
QString fateWhenClosed(const UnknownSave& save, bool held, std::optional<ui::SessionEnd> end, bool window)
{
    const QString what = which(save);
    const QString state = held ? QStringLiteral("The database server still holds the save of the %1").arg(what)
                               : QStringLiteral("Whether the %1 was saved is still not known").arg(what);
    const QString after = end ? ui::SessionEndDone(*end) : QStringLiteral("the window is closed");
    QString words = QStringLiteral("%1: it may still be saved after %2").arg(state, after);
    words += window ? QStringLiteral(", and what is typed in the window goes with it.") : QStringLiteral(".");
    if (end)
        words += QStringLiteral(" Once %1 nothing tells you whether it was saved: look for the %2 (%3) %4, before typing it again.")
                     .arg(after, what, howToLook(save), ui::SessionEndLookWhen(*end));
    else
        words += QStringLiteral(" The program tells you %1; look for the %2 (%3) before typing it again.")
                     .arg(held ? QStringLiteral("when the server finishes the save") : QStringLiteral("if the server answers"),
                          what, howToLook(save));
    return words;
}

// The question of closing a window whose save's answer is not told yet.
QString closeQuestion(const UnknownSave& save, bool held, bool programEnds)
{
    return (programEnds ? QStringLiteral("Close this window and end the program? ") : QStringLiteral("Close this window? ")) +
           fateWhenClosed(save, held, programEnds ? std::optional(ui::SessionEnd::Program) : std::nullopt, true);
}

// A line at the foot of a window, below its controls and across it: the
// window grows by the line's height (moved up where its foot would leave the
// main window's work area or the screen), and gets its size and place back
// when the line goes (moved or sized meanwhile, it only gives the line's
// height back).
class FootLine : public QObject {
public:
    FootLine(QWidget* window, const QString& text) : m_window(window)
    {
        m_banner = new QLabel(window);
        m_banner->setObjectName(QStringLiteral("SaveFateBanner"));
        m_banner->setWordWrap(true);
        m_banner->setMargin(6);
        m_banner->setAutoFillBackground(true);
        QPalette p = m_banner->palette();
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(g, QPalette::Window, QColor(255, 243, 191));
            p.setColor(g, QPalette::WindowText, Qt::black);
        }
        m_banner->setPalette(p);
        m_banner->setText(text);
        grow();
        m_banner->show();
        m_banner->raise();
        window->installEventFilter(this);
    }

    ~FootLine() override
    {
        if (!m_window)
            return;
        m_window->removeEventFilter(this);
        shrink();
        delete m_banner;
    }

    QWidget* window() const { return m_window; }

    void setText(const QString& text)
    {
        if (!m_window || !m_banner)
            return;
        m_banner->setText(text);
        shrink();
        grow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window && e->type() == QEvent::Resize)
            place();
        return false;
    }

    QPointer<QWidget> m_window;

private:
    // The frame that is sized and moved for the window: its child window
    // frame, or the window itself when it stands on its own.
    QWidget* frame() const
    {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(m_window->parentWidget()))
            return sub;
        return m_window->isWindow() ? m_window.data() : nullptr;
    }

    void grow()
    {
        const int h = m_banner->heightForWidth(m_window->width());
        ui::reserveFoot(m_window, h);
        m_reserved = h;
        QWidget* f = frame();
        if (f && !f->isMaximized() && !f->isMinimized() && !f->isFullScreen()) {
            m_before = f->geometry();
            QRect r = m_before;
            r.setHeight(r.height() + h);
            if (auto* sub = qobject_cast<QMdiSubWindow*>(f); sub && sub->mdiArea()) {
                // Never taller than the main window's work area; its foot (the
                // line and the buttons) inside the part of the work area that
                // the screen shows, and all of it there where it fits.
                QWidget* area = sub->mdiArea()->viewport();
                const QRect room(QPoint(0, 0), area->size());
                QRect shown = room;
                if (const QScreen* screen = area->screen()) {
                    const QRect avail = screen->availableGeometry();
                    const QRect onScreen = room & QRect(area->mapFromGlobal(avail.topLeft()), avail.size());
                    if (!onScreen.isEmpty())
                        shown = onScreen;
                }
                // Taller than that part, it is made smaller, no smaller than it
                // opened with (its controls still apart) and the line: the
                // workspace takes a child window back inside where it goes above.
                r.setHeight(std::min(r.height(), room.height()));
                const QSize opened = ui::openedSize(sub);
                if (r.height() > shown.height())
                    r.setHeight(std::max(shown.height(), std::min(r.height(), (opened.isValid() ? opened.height() : 0) + h)));
                if (r.bottom() > shown.bottom())
                    r.moveBottom(shown.bottom());
                if (r.top() < shown.top())
                    r.moveTop(shown.top());
            } else if (const QScreen* screen = f->screen()) {
                // On the screen, its frame's borders and title bar included.
                const QRect avail = screen->availableGeometry();
                const int below = f->frameGeometry().bottom() - f->geometry().bottom();
                const int above = f->geometry().top() - f->frameGeometry().top();
                if (r.bottom() + below > avail.bottom())
                    r.moveBottom(avail.bottom() - below);
                if (r.top() - above < avail.top())
                    r.moveTop(avail.top() + above);
            }
            f->setGeometry(r);
            m_placed = f->geometry();
            m_grown = true;
        }
        place();
    }

    void shrink()
    {
        if (m_grown) {
            m_grown = false;
            if (QWidget* f = frame()) {
                if (f->geometry() == m_placed)
                    f->setGeometry(m_before);
                else if (!f->isMaximized() && !f->isMinimized())
                    f->resize(f->width(), std::max(f->minimumHeight(), f->height() - (m_placed.height() - m_before.height())));
            }
        }
        ui::reserveFoot(m_window, 0);
        m_reserved = 0;
    }

    // Below everything, across the window.
    void place()
    {
        if (!m_banner)
            return;
        const int w = m_window->width(), h = m_banner->heightForWidth(w);
        if (h != m_reserved) {
            ui::reserveFoot(m_window, h);
            m_reserved = h;
        }
        m_banner->setGeometry(0, m_window->height() - h, w, h);
    }

    QPointer<QLabel> m_banner;
    int m_reserved = 0;
    bool m_grown = false;
    QRect m_before, m_placed;   // the frame before the line and as the line made it
};

// The hold of one window: the window stays as it is (enabled, active, with
// its focus) while InputRefusal keeps the user's input from it, a line at
// its foot says why, and the status bar names the document held. Gone with
// the answer (the window's size and place as before), or with the window.
class Hold : public QObject {
public:
    Hold(QWidget* window, const UnknownSave& save, const QString& title, Stage stage)
        : m_window(window), m_key(window), m_save(save), m_title(title), m_stage(stage)
    {
        m_save.showKept = nullptr;
        holds().insert(m_key, this);
        InputRefusal::instance()->start();
        // A window closed meanwhile takes its line with it; the hold goes after.
        connect(window, &QObject::destroyed, this, [this] {
            holds().remove(m_key);
            m_window.clear();
            InputRefusal::instance()->stopWhenNoHold();
            deleteLater();
        });
        m_line = std::make_unique<FootLine>(window, bannerText());
        ShowStatus(window, statusText());
    }

    ~Hold() override
    {
        if (holds().value(m_key) == this)
            holds().remove(m_key);
        if (InputRefusal* f = InputRefusal::instance())
            f->stopWhenNoHold();
    }

    QWidget* window() const { return m_window; }
    Stage stage() const { return m_stage; }
    const UnknownSave& save() const { return m_save; }

    void setStage(Stage stage)
    {
        m_stage = stage;
        showWords();
    }

    // Past the limit, whether the last question reached the save's server
    // (it still holds the save) or could not be asked just now.
    void setAsked(bool asked)
    {
        if (m_asked == asked)
            return;
        m_asked = asked;
        if (m_stage == Stage::StillHeld)
            showWords();
    }

    // ---- the words -------------------------------------------------------------

    QString bannerText() const
    {
        const QString& noun = m_save.noun;
        switch (m_stage) {
        case Stage::Asking:
            break;
        case Stage::StillHeld:
            if (!m_asked)
                return QStringLiteral("The database server held the save of this %1 when it was last asked, and could "
                                      "not be asked just now: the program asks again every few seconds. The %1 can not "
                                      "be changed until the server finishes the save.")
                    .arg(noun);
            return QStringLiteral("The database server still holds the save of this %1 and has not finished it: it can "
                                  "not be changed until the server finishes it.")
                .arg(noun);
        case Stage::NoCheck:
            return QStringLiteral("Whether this %1 was saved can not be found out: look for it in another window of its "
                                  "kind before typing it again. This window stays as it is until you close it.")
                .arg(noun);
        }
        return QStringLiteral("Whether this %1 was saved is being asked of the database server: it can not be changed "
                              "until the server answers.")
            .arg(noun);
    }

    // Save, and every other button of the window but its Close.
    QString refusedText() const
    {
        const QString& noun = m_save.noun;
        switch (m_stage) {
        case Stage::Asking:
            break;
        case Stage::StillHeld:
            return QStringLiteral("The database server still holds the last save of this %1 and has not finished it: "
                                  "the program keeps asking and tells you as soon as the server finishes it, and then "
                                  "whether it was saved. Until then the window stays as it is.")
                .arg(noun);
        case Stage::NoCheck:
            return QStringLiteral("Whether the last save of this %1 was kept can not be found out by the program: look "
                                  "for the %2 (%3). If it is not there, close this window and type the %1 again.")
                .arg(noun, which(m_save), howToLook(m_save));
        }
        return QStringLiteral("Whether the last save of this %1 was kept is not known yet: the program is asking the "
                              "database server and tells you as soon as it answers. Until then the window stays as it "
                              "is.")
            .arg(noun);
    }

    QString closeRefusedText() const
    {
        return QStringLiteral("This window can not be closed yet: whether the last save of its %1 was kept is not known "
                              "yet, and the program is asking the database server. It tells you as soon as the server "
                              "answers; the window can be closed then.")
            .arg(m_save.noun);
    }

    QString statusText() const
    {
        const QString held = statusName(m_title, m_save);
        switch (m_stage) {
        case Stage::Asking:
            break;
        case Stage::StillHeld:
            return m_asked ? QStringLiteral("%1: the database server still holds its save").arg(held)
                           : QStringLiteral("%1: the database server holds its save and could not be asked just now").arg(held);
        case Stage::NoCheck:
            return QStringLiteral("%1: whether it was saved is not known; look for it").arg(held);
        }
        return QStringLiteral("%1: whether it was saved is being asked of the database server").arg(held);
    }

    // ---- the user's actions ------------------------------------------------------

    // Says `text`, now or once the server is no longer waited for.
    void say(const QString& text)
    {
        ui::WhenNoServerWait(this, [text] { ui::MsgBox(text, ui::vbExclamation, QStringLiteral("Informative message")); });
    }

    // A button of the window pressed (a click, its letter with Alt, Enter or
    // the space bar on it): none acts; each says why.
    void pressed(QAbstractButton* b)
    {
        if (b == ui::closeButton(m_window))
            closeWanted();
        else
            say(refusedText());
    }

    // A key typed in the window: none is taken; the keys of its buttons and
    // of closing it say why.
    void typed(const QKeyEvent* e)
    {
        const QKeySequence key(e->keyCombination());
        // Escape (the window's Close), Ctrl+F4 and the platform's close keys.
        if (e->key() == Qt::Key_Escape || key == QKeySequence(Qt::CTRL | Qt::Key_F4) ||
            QKeySequence::keyBindings(QKeySequence::Close).contains(key)) {
            closeWanted();
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        if (auto* b = qobject_cast<QAbstractButton*>(focus);
            b && holdAround(b, false) == this &&
            (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
            pressed(b);
            return;
        }
        if (e->modifiers() == Qt::AltModifier) {
            for (QAbstractButton* b : m_window->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && b->isEnabled() && b->window() == m_window->window() &&
                    QKeySequence::mnemonic(b->text()) == key) {
                    pressed(b);
                    return;
                }
            }
        }
        for (QShortcut* s : m_window->findChildren<QShortcut*>())
            if (s->isEnabled() && s->keys().contains(key)) {
                say(refusedText());
                return;
            }
        // The keys of the program's menus and other windows (typed here, they
        // would act elsewhere), and every other command key (a function key,
        // one with Ctrl or Alt): none acts from a held window, and each says
        // why. Plain typing goes nowhere, silently.
        const int k = e->key();
        const bool modifierAlone = k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Shift || k == Qt::Key_Meta ||
                                   k == Qt::Key_AltGr;
        const bool command = (k >= Qt::Key_F1 && k <= Qt::Key_F35) ||
                             (!modifierAlone && (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
        if (command || isProgramKey(key))
            say(keysRefusedText());
    }

    QString keysRefusedText() const
    {
        return refusedText() + QLatin1Char(' ') +
               QStringLiteral("The program's keys do not act from this window meanwhile: use the menus with the mouse, "
                              "or the keys in another window.");
    }

    // A close of the window or of its frame (`receiver`): refused in words
    // while the server is asked within the limit; past it (the server still
    // holds the save) and with no check, the user is asked and Yes lets the
    // close go on. The filter's answer: true for taken.
    bool closing(QCloseEvent* e, QWidget* receiver)
    {
        e->ignore();
        if (m_stage == Stage::Asking) {
            say(closeRefusedText());
            return true;
        }
        if (m_asking)
            return true;
        if (ui::ServerWaitUnderWay() || db::writeTransactionOpen()) {
            closeWanted();   // asked once the wait is over
            return true;
        }
        if (!askClose())
            return true;
        // Agreed: the hold goes, and the close goes on (the window first
        // when its frame is closed, so that its Close does not ask again).
        const QPointer<QWidget> window(m_window);
        delete this;
        if (receiver != window && window)
            window->close();
        e->accept();
        return false;
    }

    // Close pressed, its keys typed, or a close that came inside a wait:
    // refused in words, or past the limit and with no check asked (once no
    // wait for the server is under way) and the window closed on Yes.
    void closeWanted()
    {
        if (m_stage == Stage::Asking) {
            say(closeRefusedText());
            return;
        }
        ui::WhenNoServerWait(this, [this] {
            if (m_asking || !askClose())
                return;
            const QPointer<QWidget> window(m_window);
            const QPointer<QMdiSubWindow> frame(window ? qobject_cast<QMdiSubWindow*>(window->parentWidget()) : nullptr);
            delete this;
            if (window)
                window->close();
            if (frame && (!window || !window->isVisible()))
                frame->close();
        });
    }

private:
    bool askClose()
    {
        m_asking = true;
        const QPointer<Hold> self(this);
        // Closed to end the program, nothing is left to tell the answer.
        const QString question =
            m_stage != Stage::StillHeld
                ? QStringLiteral("Close this window? What is typed in it goes with it. Whether the %1 was saved is not "
                                 "known: look for it (%2) before typing it again.")
                      .arg(which(m_save), howToLook(m_save))
                : closeQuestion(m_save, true, ProgramClosing(m_window));
        const int answer = ui::MsgBox(question,
                                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2,
                                      QStringLiteral("Confirmation message."));
        if (!self)
            return false;
        m_asking = false;
        return answer == ui::vbYes && m_window;
    }

private:
    // The words of the stage: the line at the foot (the window sized for
    // it again) and the status bar.
    void showWords()
    {
        if (!m_window)
            return;
        m_line->setText(bannerText());
        ShowStatus(m_window, statusText());
    }

    // Whether `key` is the key of a menu item or another shortcut of the
    // program outside this window (the main window's menus and toolbars,
    // its menus' Alt letters).
    bool isProgramKey(const QKeySequence& key) const
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (QAction* a : top->findChildren<QAction*>())
                if (a->isEnabled() && a->shortcuts().contains(key))
                    return true;
            for (QShortcut* sc : top->findChildren<QShortcut*>())
                if (sc->isEnabled() && sc->keys().contains(key) && !m_window->isAncestorOf(qobject_cast<QWidget*>(sc->parent())))
                    return true;
            for (QMenuBar* bar : top->findChildren<QMenuBar*>())
                for (QAction* a : bar->actions())
                    if (a->isVisible() && QKeySequence::mnemonic(a->text()) == key)
                        return true;
        }
        return false;
    }

    QPointer<QWidget> m_window;
    const QWidget* m_key;
    UnknownSave m_save;
    QString m_title;   // the window's title at the save
    Stage m_stage;
    std::unique_ptr<FootLine> m_line;
    bool m_asking = false;
    bool m_asked = true;   // past the limit: the last question reached the server
};

Hold* holdOf(const QWidget* window) { return window ? holds().value(window) : nullptr; }

Hold* holdAround(const QWidget* w, bool frame)
{
    for (Hold* h : std::as_const(holds())) {
        const QWidget* window = h->window();
        if (!window)
            continue;
        if (w == window || window->isAncestorOf(w))
            return h;
        if (frame && w == window->parentWidget() && qobject_cast<const QMdiSubWindow*>(w))
            return h;
    }
    return nullptr;
}

bool InputRefusal::eventFilter(QObject* obj, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Close:
        if (auto* w = qobject_cast<QWidget*>(obj))
            if (Hold* h = holdAround(w, true); h && (w == h->window() || w == h->window()->parentWidget()))
                return h->closing(static_cast<QCloseEvent*>(e), w);
        return false;
    case QEvent::Shortcut:
        // A shortcut of a held window (its own, typed while another window
        // has the focus) does not act.
        if (auto* w = qobject_cast<QWidget*>(obj->parent()); w && (qobject_cast<QShortcut*>(obj) || qobject_cast<QAction*>(obj)))
            if (Hold* h = holdAround(w, false)) {
                if (static_cast<QShortcutEvent*>(e)->key() == QKeySequence(Qt::Key_Escape))
                    h->closeWanted();
                else
                    h->say(h->refusedText());
                return true;
            }
        return false;
    default:
        if (!ui::IsUserInput(e->type()))
            return false;
        break;
    }
    // While the server is waited for, the wait's notice takes all input.
    if (ui::ServerWaitUnderWay())
        return false;
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w)
        return false;
    const bool key = e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress ||
                     e->type() == QEvent::KeyRelease || e->type() == QEvent::InputMethod;
    // Keys meant for the window's frame too; its frame's mouse (moving it,
    // its title bar's buttons) goes through.
    Hold* h = holdAround(w, key);
    if (!h)
        return false;
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Taken here, so that no shortcut fires (of the window or of the
        // main window's menus); the key comes next.
        e->accept();
        return true;
    case QEvent::KeyPress:
        h->typed(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::MouseButtonRelease:
        for (QWidget* p = w; p && p != h->window(); p = p->parentWidget())
            if (auto* b = qobject_cast<QAbstractButton*>(p)) {
                if (b->isVisible() && b->isEnabled() && b->rect().contains(b->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint())))
                    h->pressed(b);
                break;
            }
        return true;
    default:
        return true;
    }
}

// ---- a save's answer, after the hold too ---------------------------------------------

// One save whose commit went unanswered, from its window's hold to the
// server's answer, which is told once: by the asking in the background, or
// by Save asking first. It is said in the window (while it is open) and in
// the main window's status bar (after the window too).
struct Fate {
    QPointer<QWidget> window;
    QPointer<QWidget> main;     // the main window whose status bar names the save
    QString title;              // the window's title at the save
    UnknownSave save;
    std::shared_ptr<const db::CommitCheck> check;
    QPointer<QObject> asking;   // the background asking's context: gone with the answer
    QStringList values;         // what the window held when it was freed at the limit
    bool freed = false;         // freed at the limit before the answer
    bool held = false;          // the server said it holds the save
    bool replaced = false;      // the window went on to another save meanwhile
    bool told = false;          // Kept or NotKept told
};

// The windows freed at the limit whose save's answer is not told yet.
QHash<const QWidget*, std::shared_ptr<Fate>>& untold()
{
    static QHash<const QWidget*, std::shared_ptr<Fate>> all;
    return all;
}

// What a window holds that the user types or picks: its boxes (with the
// value a box keeps behind its text), lists, pickers, check boxes and grid
// cells. The same values later: the window still holds what it held then.
QStringList valuesOf(const QWidget* window)
{
    QStringList out;
    for (const QWidget* c : window->findChildren<QWidget*>()) {
        const QString name = c->objectName() + QLatin1Char('=');
        if (const auto* e = qobject_cast<const QLineEdit*>(c)) {
            out << name + e->text() + QLatin1Char('|') + ui::Tag(e);
        } else if (const auto* t = qobject_cast<const QPlainTextEdit*>(c)) {
            out << name + t->toPlainText();
        } else if (const auto* t = qobject_cast<const QTextEdit*>(c)) {
            out << name + t->toPlainText();
        } else if (const auto* b = qobject_cast<const QComboBox*>(c)) {
            out << name + b->currentText();
        } else if (const auto* b = qobject_cast<const QAbstractSpinBox*>(c)) {
            out << name + b->text();
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(c); b && b->isCheckable()) {
            out << name + QString::number(b->isChecked());
        } else if (const auto* g = qobject_cast<const ui::FlexGrid*>(c)) {
            out << name + QString::number(g->rows()) + QLatin1Char('x') + QString::number(g->cols());
            for (int r = 0; r < g->rows(); ++r)
                for (int k = 0; k < g->cols(); ++k)
                    out << g->textMatrix(r, k);
        }
    }
    return out;
}

void status(const Fate& f, const QString& text) { ShowStatus(f.window ? f.window.data() : f.main.data(), text); }

// The status bar's words of a save that the server kept.
void statusSaved(const Fate& f)
{
    const QString number = NumberText(f.save.prefix, f.save.docNo);
    status(f, number.isEmpty() ? QStringLiteral("%1: saved").arg(f.title) : QStringLiteral("%1: saved as %2").arg(f.title, number));
}

// A save's answer told, or left untold for good: it is asked about no more.
void forget(Fate& f)
{
    f.told = true;
    for (auto it = untold().begin(); it != untold().end();)
        it = it.value().get() == &f ? untold().erase(it) : std::next(it);
    if (f.asking)
        f.asking->deleteLater();
}

// The lines at the foot of free windows that tell a late answer, by window.
class ToldLine;
QHash<const QWidget*, ToldLine*>& toldLines()
{
    static QHash<const QWidget*, ToldLine*> all;
    return all;
}

// A line at the foot of a free window that tells the server's late answer
// about the document it shows: it goes at the user's next key or click in
// the window, or with the window.
class ToldLine : public FootLine {
public:
    // The window's earlier line goes first, so that the window gets its size back.
    static void show(QWidget* window, const QString& text)
    {
        delete toldLines().value(window);
        new ToldLine(window, text);
    }
    ~ToldLine() override
    {
        if (toldLines().value(m_key) == this)
            toldLines().remove(m_key);
    }

protected:
    ToldLine(QWidget* window, const QString& text) : FootLine(window, text), m_key(window)
    {
        toldLines().insert(m_key, this);
        connect(window, &QObject::destroyed, this, [this] { deleteLater(); });
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) && m_window)
            if (auto* w = qobject_cast<QWidget*>(watched); w && (w == m_window || m_window->isAncestorOf(w)))
                deleteLater();
        return FootLine::eventFilter(watched, e);
    }

private:
    const QWidget* m_key;
};

// The answer for a window held until now: kept, the document shown as
// saved; not kept, its lines as typed for Save.
void tellHeld(Fate& f, Outcome o)
{
    const UnknownSave& save = f.save;
    const QString number = NumberText(save.prefix, save.docNo);
    if (o == Outcome::Kept) {
        if (f.window && save.showKept)
            save.showKept();
        statusSaved(f);
        ui::MsgBox(number.isEmpty() ? QStringLiteral("The %1 was saved.").arg(save.noun)
                                    : QStringLiteral("The %1 was saved as %2.").arg(save.noun, number),
                   ui::vbInformation, QStringLiteral("Informative message"));
        return;
    }
    status(f, QStringLiteral("%1: not saved").arg(statusName(f.title, save)));
    if (!f.window) {   // closed meanwhile (past the limit, after a question): its lines went with it
        ui::MsgBox(QStringLiteral("The %1 was not saved: nothing of it was stored. Its window was closed: type it again.")
                       .arg(which(save)),
                   ui::vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    ui::MsgBox(number.isEmpty()
                   ? QStringLiteral("The %1 was not saved: nothing of it was stored. Please save it again.").arg(save.noun)
                   : QStringLiteral("The %1 %2 was not saved: nothing of it was stored. Please save it again.")
                         .arg(save.noun, number),
               ui::vbExclamation, QStringLiteral("Informative message"));
}

// The answer for a window freed at the limit, told late by the asking in
// the background or by Save asking first (`bySave`). Where the window still
// holds that save's lines as they were, they are that document: kept, shown
// as saved; not kept, left for Save. Whatever else the window holds now (the
// user went on) is left as it is, and the words alone tell.
void tellLate(Fate& f, Outcome o, bool bySave)
{
    const UnknownSave& save = f.save;
    const QString& noun = save.noun;
    const QString number = NumberText(save.prefix, save.docNo);
    QWidget* w = f.window;
    const bool same = w && !f.replaced && !holdOf(w) && valuesOf(w) == f.values;
    const QString told = QStringLiteral("The database server has told it now: ");
    QString words;
    if (o == Outcome::Kept) {
        if (same && save.showKept)
            save.showKept();
        statusSaved(f);
        const QString saved = number.isEmpty() ? QStringLiteral("the %1 was saved.").arg(noun)
                                               : QStringLiteral("the %1 was saved as %2.").arg(noun, number);
        if (same && bySave)
            words = told + saved + QStringLiteral(" Nothing more was stored: the window shows it as saved.");
        else if (same)
            words = told + saved + QStringLiteral(" The window shows it as saved.");
        else if (!w)
            words = told + QStringLiteral("the %1, whose save was not known, was saved. Its window was closed.").arg(which(save));
        else if (bySave)
            words = told + QStringLiteral("the %1, whose save was not known, was saved. Nothing was stored now, and what "
                                          "the window holds was left as it is: save it only if it is another %2.")
                               .arg(which(save), noun);
        else
            words = told + QStringLiteral("the %1, whose save was not known, was saved. What the window holds was left as "
                                          "it is: do not save that %2 again.")
                               .arg(which(save), noun);
        if (same && !bySave && f.window && f.window->isVisible())   // shown as saved, or closed after the save
            ToldLine::show(f.window, QStringLiteral("The database server told it after the window was freed: this %1 was saved%2.")
                                .arg(noun, number.isEmpty() ? QString() : QStringLiteral(" as ") + number));
        ui::MsgBox(words, ui::vbInformation, QStringLiteral("Informative message"));
        return;
    }
    status(f, QStringLiteral("%1: not saved").arg(statusName(f.title, save)));
    if (same && bySave)
        return;   // Save stores it now, as typed
    if (same)
        words = told + QStringLiteral("the %1 was not saved: nothing of it was stored. It is still in the window as typed: "
                                      "Save stores it.")
                           .arg(which(save));
    else if (!w)
        words = told + QStringLiteral("the %1, whose save was not known, was not saved: nothing of it was stored. Its "
                                      "window was closed: type it again.")
                           .arg(which(save));
    else if (bySave)
        words = told + QStringLiteral("the %1, whose save was not known, was not saved: nothing of it was stored. Save "
                                      "goes on with what the window holds now.")
                           .arg(which(save));
    else
        words = told + QStringLiteral("the %1, whose save was not known, was not saved: nothing of it was stored. What the "
                                      "window holds was left as it is.")
                           .arg(which(save));
    if (same)
        ToldLine::show(w, QStringLiteral("The database server told it after the window was freed: this %1 was not saved. "
                                       "Save stores it.")
                            .arg(noun));
    ui::MsgBox(words, ui::vbExclamation, QStringLiteral("Informative message"));
}

// Past the limit, a server that could not be asked and never said that it
// holds the save: the window is free again, with the words to look for the
// document, and the asking goes on in the background.
void freeAtLimit(const std::shared_ptr<Fate>& f, const QPointer<Hold>& hold)
{
    delete hold.data();
    f->freed = true;
    const UnknownSave& save = f->save;
    const QString number = NumberText(save.prefix, save.docNo);
    if (QWidget* w = f->window) {
        f->values = valuesOf(w);
        untold().insert(w, f);
        const std::weak_ptr<Fate> weak(f);
        QObject::connect(w, &QObject::destroyed, f->asking, [w, weak] {
            if (const auto fate = weak.lock(); fate && untold().value(w) == fate)
                untold().remove(w);
        });
    }
    status(*f, QStringLiteral("%1: whether it was saved is not known; look for it").arg(statusName(f->title, save)));
    ui::MsgBox(QStringLiteral("Whether the %1 was saved is still not known: the database server has not told it in %2. "
                              "Look for it before saving it again (%3): if it is there, it was saved. The program goes on "
                              "asking while it runs and tells you if the server answers; Save in this window asks the "
                              "server first.")
                   .arg(which(save), ui::CommitAskLimitText(),
                        number.isEmpty() ? QStringLiteral("show it again") : QStringLiteral("open it by its number")),
               ui::vbExclamation, QStringLiteral("Informative message"));
}

// What the asking in the background tells, on the windows' thread.
void answered(const std::shared_ptr<Fate>& f, const QPointer<Hold>& hold, Outcome o)
{
    if (f->told)
        return;   // told already, by Save asking first
    if (o == Outcome::StillHeld) {
        // Past the limit, and the save's server still holds it: told
        // once; the window stays held and the asking goes on.
        f->held = true;
        if (hold)
            hold->setStage(Stage::StillHeld);
        ui::MsgBox(QStringLiteral("The database server still holds the save of the %1 and has not finished it in %2: "
                                  "whether it is kept is decided there. This window stays as it is meanwhile: the "
                                  "program keeps asking and tells you as soon as the server finishes it. Closing the "
                                  "window asks first: the save may still be kept after it is closed.")
                       .arg(which(f->save), ui::CommitAskLimitText()),
                   ui::vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    if (o == Outcome::NotKnownYet) {
        if (!f->freed)
            freeAtLimit(f, hold);
        return;
    }
    const bool held = hold;
    delete hold.data();
    forget(*f);
    if (held || !f->freed)
        tellHeld(*f, o);   // held until now, or closed while held
    else
        tellLate(*f, o, false);
}

}  // namespace

QString NumberText(const QString& prefix, const QString& docNo)
{
    return prefix.isEmpty() ? docNo : prefix + QLatin1Char(' ') + docNo;
}

bool SaveFateAwaited(const QWidget* window) { return holdOf(window) != nullptr; }

std::optional<bool> AskCloseWhileFateUntold(QWidget* window)
{
    const std::shared_ptr<Fate> f = untold().value(window);
    if (!f || f->told)
        return std::nullopt;
    return ui::MsgBox(closeQuestion(f->save, f->held, ProgramClosing(window)),
                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QStringLiteral("Confirmation message.")) == ui::vbYes;
}

bool RefusedWhileFateUnknown(QWidget* window, const QString& /*noun*/)
{
    Hold* h = holdOf(window);
    if (!h)
        return false;
    h->say(h->refusedText());
    return true;
}

bool SaveRefusedWhileFateUnknown(QWidget* window, const QString& noun)
{
    if (RefusedWhileFateUnknown(window, noun))
        return true;
    const std::shared_ptr<Fate> f = untold().value(window);
    if (!f)
        return false;
    // The last save's answer first: nothing is stored twice.
    const Outcome o = ui::AskCommitNow(f->check);
    if (f->told)
        return true;   // told meanwhile, in its own words
    if (o == Outcome::Kept || o == Outcome::NotKept) {
        forget(*f);
        tellLate(*f, o, true);
        return o == Outcome::Kept;
    }
    const UnknownSave& save = f->save;
    ui::MsgBox((o == Outcome::StillHeld
                    ? QStringLiteral("The database server still holds the last save of the %1 and has not finished it: "
                                     "whether it is kept is decided there.")
                          .arg(which(save))
                    : QStringLiteral("Whether the last save of the %1 was kept is still not known: the database server "
                                     "has not told it.")
                          .arg(which(save))) +
                   QStringLiteral(" Nothing was stored now, so that the %1 is not stored twice. Look for the %2 (%3): if it "
                                  "is there, it was saved. The program goes on asking and tells you as soon as the server "
                                  "answers.")
                       .arg(save.noun, which(save), howToLook(save)),
               ui::vbExclamation, QStringLiteral("Informative message"));
    return true;
}

void AwaitSaveFate(QWidget* window, std::shared_ptr<const db::CommitCheck> check, const QString& words, UnknownSave save)
{
    // This window tells its own save's outcome: no other report tells it again.
    db::takeUnansweredCommits();
    // Held before the words: nothing typed meanwhile could be lost to the answer.
    delete holdOf(window);
    delete toldLines().value(window);
    // An earlier save of the window still asked about is told in words alone.
    if (const auto earlier = untold().take(window))
        earlier->replaced = true;
    const QString title = window->windowTitle();
    const QPointer<Hold> hold(new Hold(window, save, title, check ? Stage::Asking : Stage::NoCheck));
    if (!check) {
        // Nothing can tell: held until the user closes the window.
        ui::MsgBox(words + QLatin1Char(' ') +
                       QStringLiteral("The program can not find out whether it was saved: look for the %1 (%2). This "
                                      "window stays as it is until you close it.")
                           .arg(which(save), howToLook(save)),
                   ui::vbExclamation, QStringLiteral("Informative message"));
        return;
    }
    ui::MsgBox(words + QLatin1Char(' ') + ui::CommitAskedText(), ui::vbExclamation, QStringLiteral("Informative message"));
    const auto fate = std::make_shared<Fate>();
    fate->window = window;
    fate->main = StatusWindowOf(window);
    fate->title = title;
    fate->save = std::move(save);
    fate->check = check;
    // The asking lasts while the program runs, after the window too; a
    // closed window's answer is told to the session that saved, and the
    // end of that session (the program's too) names it and ends it.
    fate->asking = new QObject(qApp);
    const std::weak_ptr<Fate> weak(fate);
    ui::TellLate(std::move(check), fate->asking,
                 {.told = [fate, hold](Outcome o) { answered(fate, hold, o); },
                  .meanwhile =
                      [hold](Outcome o) {
                          // Past the limit, once the server said it holds the save:
                          // each question that reached it, or could not.
                          if (hold)
                              hold->setAsked(o == Outcome::StillHeld);
                      },
                  .untold =
                      [weak](ui::SessionEnd end) {
                          const auto f = weak.lock();
                          return f && !f->told && !f->window ? fateWhenClosed(f->save, f->held, end, false) : QString();
                      },
                  .inPlace =
                      [weak] {
                          const auto f = weak.lock();
                          return f && f->window;
                      },
                  .ended =
                      [weak] {
                          if (const auto f = weak.lock())
                              forget(*f);
                      }});
}

}  // namespace docwin

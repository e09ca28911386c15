#include "platform/ui/Controls.h"

#include "platform/ui/Keys.h"
#include "platform/ui/WindowFit.h"
#include "platform/ui/WindowWays.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace ui {

namespace {

const char* kTagProp = "tag";
const char* kCausesProp = "causesValidation";
const char* kPreviewProp = "qvKeyPreview";
const char* kApostropheProp = "qvDiscardApostrophe";
const char* kShapeProp = "qvShape";
const char* kCloseButtonProp = "qvCloseButton";
const char* kClosingProp = "qvClosingByButton";
const char* kTextGuardProp = "qvTextGuard";

// A NUL, an escape or another control character can not be kept whole by
// every database back end: text boxes refuse it, typed or pasted. Tabs and
// line breaks stay where a box holds several lines.
bool refused(QChar c, bool multiLine)
{
    if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
        return false;
    return !(multiLine && (c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r')));
}

QString withoutRefused(const QString& t, bool multiLine)
{
    QString out;
    out.reserve(t.size());
    for (QChar c : t)
        if (!refused(c, multiLine))
            out += c;
    return out;
}

void guardText(QWidget* w)
{
    if (!w || w->property(kTextGuardProp).toBool())
        return;
    // An editable combo box has the focus for its line edit.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        guardText(combo->lineEdit());
        return;
    }
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        w->setProperty(kTextGuardProp, true);
        QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& t) {
            const QString clean = withoutRefused(t, false);
            if (clean == t)
                return;
            const int at = std::max(0, int(box->cursorPosition() - (t.size() - clean.size())));
            box->setText(clean);
            box->setCursorPosition(at);
            QApplication::beep();
        });
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
        w->setProperty(kTextGuardProp, true);
        QObject::connect(area, &QPlainTextEdit::textChanged, area, [area] {
            const QString t = area->toPlainText();
            const QString clean = withoutRefused(t, true);
            if (clean == t)
                return;
            const int at = std::max(0, int(area->textCursor().position() - (t.size() - clean.size())));
            area->setPlainText(clean);
            QTextCursor c = area->textCursor();
            c.setPosition(std::min(at, int(clean.size())));
            area->setTextCursor(c);
            QApplication::beep();
        });
    }
}

KeyPreview* previewOf(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kPreviewProp);
        if (v.isValid())
            return qobject_cast<KeyPreview*>(v.value<QObject*>());
    }
    return nullptr;
}

// The form of a control: the nearest window with a key preview, else its
// top-level window. Checks run only between controls of one form.
QWidget* formOf(QWidget* w)
{
    if (KeyPreview* kp = previewOf(w))
        return kp->window();
    return w->window();
}

bool inPopup(const QWidget* w)
{
    return w && w->window() && (w->window()->windowType() == Qt::Popup);
}

// A control inside the open list of a combo box: its keys are the list's.
bool inComboList(const QWidget* w)
{
    if (!inPopup(w))
        return false;
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

// Stamps given to synthetic key events (timestamp 0), far above the window
// system's millisecond clock.
constexpr quint64 kSyntheticStamp = quint64(1) << 62;

// The visible, enabled default button of a form, if it has one.
QPushButton* defaultButtonOf(QWidget* form)
{
    if (!form)
        return nullptr;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible() && b->isEnabled() && formOf(b) == form)
            return b;
    return nullptr;
}

QAbstractButton* closeButtonOf(const QWidget* window)
{
    const QVariant v = window ? window->property(kCloseButtonProp) : QVariant();
    return v.isValid() ? qobject_cast<QAbstractButton*>(v.value<QObject*>()) : nullptr;
}

// The window a control belongs to for its own keys: the nearest window with
// a key preview, the child window of the main window that holds it, or its
// top-level window.
QWidget* ownWindowOf(QWidget* w)
{
    if (KeyPreview* kp = previewOf(w))
        return kp->window();
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->parentWidget() && qobject_cast<QMdiSubWindow*>(p->parentWidget()))
            return p;
    return w->window();
}

// The Close button named by the window that holds w (a dialog opened over
// that window is a window of its own, with its own Escape).
QAbstractButton* closeButtonFor(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (QAbstractButton* b = closeButtonOf(p))
            return b;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

// The visible, enabled button or label of a window whose underlined letter
// is the key typed with Alt.
QWidget* mnemonicTarget(QWidget* focus, const QKeyEvent* e)
{
    if (!focus || e->modifiers() != Qt::AltModifier || e->key() < Qt::Key_0 || e->key() > Qt::Key_Z)
        return nullptr;
    // A top-level window's accelerators are Qt's own; a child window of the
    // main window shares that window's shortcut map with the menu bar.
    QWidget* window = ownWindowOf(focus);
    if (!window || window->isWindow())
        return nullptr;
    const QKeySequence typed(QKeyCombination(Qt::AltModifier, Qt::Key(e->key())));
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisible() || !c->isEnabled() || c->window() != focus->window())
            continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c); l && l->buddy())
            text = l->text();
        else
            continue;
        if (!text.isEmpty() && QKeySequence::mnemonic(text) == typed)
            return c;
    }
    return nullptr;
}

ControlEvents* findEvents(QWidget* w)
{
    if (!w)
        return nullptr;
    return w->findChild<ControlEvents*>(QString(), Qt::FindDirectChildrenOnly);
}

// Follows the application's focus and runs the checks; also the key preview
// of the forms and the apostrophe filter, as one application event filter.
class FocusWatcher : public QObject {
public:
    static FocusWatcher* instance()
    {
        static QPointer<FocusWatcher> p;
        if (!p && qApp)
            p = new FocusWatcher(qApp);
        return p;
    }

    // Gives the control the focus with no check of the control left, nor
    // of one pending.
    void focusUnchecked(QWidget* control)
    {
        m_pending = nullptr;
        m_skipNext = true;
        control->setFocus(Qt::OtherFocusReason);
        m_skipNext = false;
    }

    // Runs the check that a move onto target would run; true when it passes.
    bool check(QWidget* target)
    {
        if (!target || m_inCheck)
            return true;
        target = controlOf(target);
        if (!causesValidation(target))
            return true;
        QWidget* subject = m_pending ? m_pending.data() : m_last.data();
        if (!subject || subject == target || formOf(subject) != formOf(target))
            return true;
        if (!subject->isVisible() || !subject->isEnabled()) {
            // A hidden or disabled control is not checked (a cleared window).
            m_pending = nullptr;
            return true;
        }
        ControlEvents* ev = findEvents(subject);
        m_pending = nullptr;
        if (!ev || !ev->hasValidate())
            return true;
        bool cancel = false;
        m_inCheck = true;
        emit ev->validate(cancel);
        m_inCheck = false;
        return !cancel;
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            return keyPress(obj, static_cast<QKeyEvent*>(e));
        case QEvent::FocusIn:
            if (!m_reverting)
                m_focusReason = static_cast<QFocusEvent*>(e)->reason();
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            return refusedClick(obj, e);
        case QEvent::ShortcutOverride:
            // The window's own accelerator wins over the main window's menu:
            // the key then reaches keyPress below as a plain stroke.
            if (auto* w = qobject_cast<QWidget*>(obj); w && mnemonicTarget(w, static_cast<QKeyEvent*>(e))) {
                e->accept();
                return true;
            }
            return false;
        case QEvent::Close:
            return closeThroughButton(obj, static_cast<QCloseEvent*>(e));
        case QEvent::Shortcut:
            // A button's accelerator takes the focus and clicks: the check of
            // the control left runs first and may refuse both.
            if (auto* b = qobject_cast<QAbstractButton*>(obj)) {
                if (b->focusPolicy() != Qt::NoFocus && QApplication::focusWidget() != b) {
                    if (!check(b))
                        return true;
                    // The focus move that follows is checked already.
                    m_skipNext = true;
                    QTimer::singleShot(0, this, [this] { m_skipNext = false; });
                }
            }
            return false;
        default:
            return false;
        }
    }

private:
    // A window's frame closing (or the window system closing a top-level
    // window) presses the window's Close button instead; the button's own
    // close() then goes through.
    bool closeThroughButton(QObject* obj, QCloseEvent* e)
    {
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w)
            return false;
        QWidget* window = w;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            window = sub->widget();
        else if (!e->spontaneous())
            return false;
        QAbstractButton* button = closeButtonOf(window);
        if (!button || window->property(kClosingProp).toBool() || !window->isVisible())
            return false;
        e->ignore();
        if (!button->isVisible() || !button->isEnabled())
            return true;   // the window cannot be left now (a message is open, a save runs)
        QPointer<QWidget> guard(window);
        window->setProperty(kClosingProp, true);
        button->click();
        if (guard)
            window->setProperty(kClosingProp, false);
        return true;
    }

    explicit FocusWatcher(QObject* parent) : QObject(parent)
    {
        qApp->installEventFilter(this);
        installWindowFit();
        connect(qApp, &QApplication::focusChanged, this, &FocusWatcher::focusChanged);
        m_last = QApplication::focusWidget() ? controlOf(QApplication::focusWidget()) : nullptr;
    }

    void focusChanged(QWidget* /*old*/, QWidget* now)
    {
        // Moves made while a check runs (a message box) are not moves of the form.
        // Why the focus came (recorded from its focus event), used once.
        const Qt::FocusReason reason = m_focusReason;
        m_focusReason = Qt::OtherFocusReason;
        guardText(now);
        if (m_reverting || m_inCheck || !now || inPopup(now))
            return;
        now = controlOf(now);
        QWidget* prev = m_last;
        if (prev == now)
            return;
        if (!prev || formOf(prev) != formOf(now)) {
            // First focus, or the focus came from another window (a message
            // box, a look-up dialog, another child window): no check, and no
            // focus events when it comes back to the control it left.
            m_last = now;
            m_pending = nullptr;
            m_skipNext = false;
            QWidget* form = formOf(now);
            if (lastOf(form) != now) {
                remember(form, now);
                fire(now, &ControlEvents::gotFocus);
            }
            return;
        }
        if (QWidget* back = m_backTo; back && reason == Qt::ActiveWindowFocusReason && now != back &&
                                      back->isVisible() && back->isEnabled() && back->window() == now->window()) {
            // The window became active again after the message of a refused
            // move and gave the focus to another control than the one
            // refused (a child window of the main window remembers where a
            // refused move was heading): no move of the operator's, so the
            // focus goes back without a check.
            m_backTo = nullptr;
            m_last = back;
            m_reverting = true;
            back->setFocus(Qt::ActiveWindowFocusReason);
            m_reverting = false;
            return;
        }
        if (m_skipNext) {
            // Checked already (a button's accelerator).
            m_skipNext = false;
        } else if (!prev->isVisible() || !prev->isEnabled()) {
            // The focus was pushed away by hiding or disabling its control
            // (an in-cell editor closing): not a move of the operator's, so
            // no check; a pending one stays pending.
            if (!m_pending)
                if (ControlEvents* ev = findEvents(prev); ev && ev->hasValidate())
                    m_pending = prev;
        } else if (causesValidation(now)) {
            QWidget* subject = m_pending ? m_pending.data() : prev;
            // The check runs with the focus back on the control it checks:
            // a message it shows then returns the focus there, and the
            // window (or its frame in the main window) remembers that control,
            // not the one the move was heading for, so coming back to the
            // window is no new attempt to leave.
            const bool held = holdFocus(subject);
            if (!check(now)) {
                refuse(subject, now);
                if (subject != prev) {
                    // The focus went from prev back to the pending control.
                    fire(prev, &ControlEvents::lostFocus);
                    fire(subject, &ControlEvents::gotFocus);
                }
                return;
            }
            if (held) {
                QWidget* actual = QApplication::focusWidget();
                if (!actual || controlOf(actual) == subject) {
                    m_reverting = true;
                    now->setFocus(reason);
                    m_reverting = false;
                }
            }
        } else if (!m_pending) {
            if (ControlEvents* ev = findEvents(prev); ev && ev->hasValidate())
                m_pending = prev;
        }
        // A check that passed may have put the focus somewhere else itself.
        if (QWidget* actual = QApplication::focusWidget(); actual && controlOf(actual) != now &&
                                                           !inPopup(actual) && formOf(actual) == formOf(now))
            now = controlOf(actual);
        m_last = now;
        m_backTo = nullptr;
        remember(formOf(now), now);
        fire(prev, &ControlEvents::lostFocus);
        if (now != prev)
            fire(now, &ControlEvents::gotFocus);
    }

    // Puts the focus back on a control whose check is about to run (without
    // a move of the form); true when it did.
    bool holdFocus(QWidget* subject)
    {
        if (!subject || !subject->isVisible() || !subject->isEnabled())
            return false;
        ControlEvents* ev = findEvents(subject);
        if (!ev || !ev->hasValidate())
            return false;
        QWidget* actual = QApplication::focusWidget();
        if (actual && controlOf(actual) == subject)
            return false;
        m_reverting = true;
        subject->setFocus(Qt::OtherFocusReason);
        m_reverting = false;
        return true;
    }

    // The control of each form that had the focus last.
    QWidget* lastOf(QWidget* form) const { return m_formLast.value(form); }
    void remember(QWidget* form, QWidget* control)
    {
        if (!m_formLast.contains(form))
            connect(form, &QObject::destroyed, this, [this, form] { m_formLast.remove(form); });
        m_formLast[form] = control;
    }

    void refuse(QWidget* subject, QWidget* now)
    {
        m_last = subject;
        if (subject)
            remember(formOf(subject), subject);
        m_refused = now;
        // A message box shown by the check has taken the activation: the
        // focus is to come back here when the window is active again.
        m_backTo = subject && QApplication::activeWindow() != subject->window() ? subject : nullptr;
        m_reverting = true;
        if (subject)
            subject->setFocus(Qt::OtherFocusReason);
        m_reverting = false;
        // A click that tried to take the focus must not act; forget the
        // refused control once the current input has been handled.
        QTimer::singleShot(0, this, [this] {
            if (!m_eatingRelease)
                m_refused = nullptr;
        });
    }

    bool refusedClick(QObject* obj, QEvent* e)
    {
        if (!m_refused)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w || (w != m_refused && !m_refused->isAncestorOf(w)))
            return false;
        if (e->type() == QEvent::MouseButtonRelease) {
            m_eatingRelease = false;
            m_refused = nullptr;
        } else {
            // Wait for the release only while the button is still down (a
            // message box shown by the check may have taken it).
            m_eatingRelease = QGuiApplication::mouseButtons() != Qt::NoButton;
            if (!m_eatingRelease)
                m_refused = nullptr;
        }
        return true;
    }

    static void fire(QWidget* w, void (ControlEvents::*sig)())
    {
        if (ControlEvents* ev = findEvents(w))
            emit(ev->*sig)();
    }

    bool keyPress(QObject* obj, QKeyEvent* e)
    {
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w || m_resending)
            return false;
        // The open list of a combo box handles its own keys: the combo hands
        // typed characters and the Enter that picks an entry on to itself,
        // where the preview and the control's handlers see them once.
        if (inComboList(w))
            return false;
        // A key the control ignored travels on to its parents: handle it once.
        // The same event object is the same stroke only with the same stamp:
        // synthetic events made one after another on the stack share an address.
        if (e == m_lastKey && e->timestamp() == m_lastKeyStamp && m_lastKeyTarget && w != m_lastKeyTarget &&
            w->isAncestorOf(m_lastKeyTarget))
            return false;
        if (e->timestamp() == 0 || e->timestamp() == m_lastKeyStamp)
            e->setTimestamp(kSyntheticStamp + ++m_keySeq);
        m_lastKey = e;
        m_lastKeyStamp = e->timestamp();
        m_lastKeyTarget = w;
        if (QWidget* target = mnemonicTarget(w, e)) {
            // The window's own accelerator: a label's takes the focus to its
            // box (a checked move); a button's runs the check of the control
            // left, as a click on it would, then clicks.
            if (auto* label = qobject_cast<QLabel*>(target)) {
                label->buddy()->setFocus(Qt::ShortcutFocusReason);
            } else if (auto* b = qobject_cast<QAbstractButton*>(target)) {
                if (b->focusPolicy() == Qt::NoFocus || QApplication::focusWidget() == b || check(b))
                    b->click();
            }
            return true;
        }
        QWidget* active = controlOf(w);
        const int ascii0 = keyAscii(e);
        if (ascii0 == '\'' && active->property(kApostropheProp).toBool())
            return true;
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
            return false;
        // Enter in a form with a default button presses that button and does
        // not move on; a button with the focus, a control tagged "NOENTER" and
        // an open list keep their own Enter.
        if (ascii0 == 13 && !inPopup(w) && !qobject_cast<QPushButton*>(active) &&
            Tag(active) != QLatin1String(kNoEnter)) {
            if (QPushButton* def = defaultButtonOf(formOf(active))) {
                def->click();
                return true;
            }
        }
        QPointer<KeyPreview> kp(previewOf(w));
        QPointer<ControlEvents> ev(findEvents(active));
        const int shift = vbShift(e);
        int code = vbKeyCode(e);
        if (code != 0) {
            if (kp)
                emit kp->keyDown(active, code, shift);
            if (code != 0 && ev)
                emit ev->keyDown(code, shift);
            if (code == 0)
                return true;
            // Escape that nothing took presses the window's Close button; in
            // an in-cell editor ("NOENTER", causing no check) it only leaves
            // the typing to the editor's own handling.
            if (code == vbKeyEscape && e->modifiers() == Qt::NoModifier && !inPopup(w) &&
                !(Tag(active) == QLatin1String(kNoEnter) && !causesValidation(active))) {
                if (QAbstractButton* close = closeButtonFor(active); close && close->isVisible() && close->isEnabled()) {
                    close->click();
                    return true;
                }
            }
        }
        // Select-all belongs to the box itself: no character rule (a number
        // box's, say) may swallow it.
        if (e->matches(QKeySequence::SelectAll))
            return false;
        int ascii = ascii0;
        if (ascii == 13 && qobject_cast<QPushButton*>(active)) {
            // Enter on a button presses it; the focus stays on the button.
            static_cast<QPushButton*>(active)->click();
            return true;
        }
        if (ascii != 0) {
            if (kp) {
                emit kp->keyPress(active, ascii);
                if (ascii == 13 && kp && kp->enterAsTab() && Tag(active) != QLatin1String(kNoEnter))
                    sendTab(active);
            }
            if (ascii != 0 && ev)
                emit ev->keyPress(ascii);
            if (ascii == 0)
                return true;
        }
        if (ascii != ascii0) {
            // A handler changed the character: the control gets the new one.
            QKeyEvent changed(QEvent::KeyPress, 0, e->modifiers(), QString(QChar(ascii)));
            m_resending = true;
            QApplication::sendEvent(w, &changed);
            m_resending = false;
            return true;
        }
        return false;
    }

    QPointer<QWidget> m_last;
    const QKeyEvent* m_lastKey = nullptr;
    quint64 m_lastKeyStamp = 0;
    quint64 m_keySeq = 0;
    QPointer<QWidget> m_lastKeyTarget;
    QHash<QWidget*, QPointer<QWidget>> m_formLast;
    QPointer<QWidget> m_pending;
    QPointer<QWidget> m_refused;
    QPointer<QWidget> m_backTo;   // the refused control, while its message had the activation
    bool m_reverting = false;
    bool m_inCheck = false;
    Qt::FocusReason m_focusReason = Qt::OtherFocusReason;
    bool m_skipNext = false;
    bool m_eatingRelease = false;
    bool m_resending = false;
};

}  // namespace

bool isContainer(const QWidget* w)
{
    if (qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w) ||
        qobject_cast<const QStackedWidget*>(w) || qobject_cast<const QSplitter*>(w))
        return true;
    const char* cls = w->metaObject()->className();
    return qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0;
}

namespace {

void collect(QWidget* parent, QList<QWidget*>& out)
{
    QList<QWidget*> kids;
    if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
        for (int i = 0; i < tabs->count(); ++i)
            kids << tabs->widget(i);
    } else if (auto* sa = qobject_cast<QScrollArea*>(parent)) {
        if (sa->widget())
            kids << sa->widget();
    } else {
        kids = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    for (QWidget* k : kids) {
        if (k->isWindow() || k->objectName().startsWith(QLatin1String("qt_")))
            continue;
        out << k;
        if (isContainer(k) || qobject_cast<QScrollArea*>(k))
            collect(k, out);
    }
}

}  // namespace

QString Tag(const QObject* w)
{
    return w ? w->property(kTagProp).toString() : QString();
}

void setTag(QObject* w, const QString& tag)
{
    if (w)
        w->setProperty(kTagProp, tag);
}

ControlEvents::ControlEvents(QWidget* control) : QObject(control)
{
    FocusWatcher::instance();
}

ControlEvents* events(QWidget* control)
{
    if (ControlEvents* ev = findEvents(control))
        return ev;
    return new ControlEvents(control);
}

bool causesValidation(const QWidget* w)
{
    const QVariant v = w ? w->property(kCausesProp) : QVariant();
    return !v.isValid() || v.toBool();
}

void setCausesValidation(QWidget* w, bool causes)
{
    if (w)
        w->setProperty(kCausesProp, causes);
}

bool checkBeforeMove(QWidget* target)
{
    FocusWatcher* fw = FocusWatcher::instance();
    return fw ? fw->check(target) : true;
}

void focusWithoutCheck(QWidget* control)
{
    if (!control)
        return;
    if (FocusWatcher* fw = FocusWatcher::instance())
        fw->focusUnchecked(control);
    else
        control->setFocus(Qt::OtherFocusReason);
}

QWidget* controlOf(QWidget* w)
{
    while (w && w->parentWidget()) {
        QWidget* p = w->parentWidget();
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) {
            w = p;
            continue;
        }
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && area->viewport() == w) {
            w = p;
            continue;
        }
        break;
    }
    return w;
}

KeyPreview::KeyPreview(QWidget* window) : QObject(window)
{
    FocusWatcher::instance();
}

KeyPreview* installKeyPreview(QWidget* window, bool enterAsTab)
{
    KeyPreview* kp = keyPreview(window);
    if (!kp) {
        kp = new KeyPreview(window);
        window->setProperty(kPreviewProp, QVariant::fromValue<QObject*>(kp));
    }
    kp->setEnterAsTab(enterAsTab);
    return kp;
}

KeyPreview* keyPreview(QWidget* window)
{
    const QVariant v = window ? window->property(kPreviewProp) : QVariant();
    return v.isValid() ? qobject_cast<KeyPreview*>(v.value<QObject*>()) : nullptr;
}

void sendTab(QWidget* from)
{
    postKey(Qt::Key_Tab, Qt::NoModifier, from);
}

void setDiscardApostrophe(QWidget* box, bool on)
{
    FocusWatcher::instance();
    box->setProperty(kApostropheProp, on);
}

void setCloseButton(QWidget* window, QAbstractButton* button)
{
    FocusWatcher::instance();
    window->setProperty(kCloseButtonProp, QVariant::fromValue<QObject*>(button));
}

QAbstractButton* closeButton(const QWidget* window) { return closeButtonOf(window); }

bool isLineOrShape(const QWidget* w)
{
    if (w->property(kShapeProp).toBool())
        return true;
    if (qstrcmp(w->metaObject()->className(), "QFrame") != 0)
        return false;
    const auto shape = static_cast<const QFrame*>(w)->frameShape();
    return shape == QFrame::HLine || shape == QFrame::VLine;
}

void setShape(QWidget* w)
{
    w->setProperty(kShapeProp, true);
}

QList<QWidget*> windowControls(QWidget* window)
{
    QList<QWidget*> out;
    if (window)
        collect(window, out);
    return out;
}

}  // namespace ui

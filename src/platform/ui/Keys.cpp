/*
 * Translates between Qt keys and Windows virtual key codes, and makes key strokes of its own. Both
 * directions look in kKeys first and then in the ranges of letters, digits and function keys.
 * postKey wraps a stroke in an event for the KeyPoster; when the event loop delivers it,
 * KeyPoster::event picks the target and hands the stroke to sendKey, which sends a press and a
 * release at once.
 */
#include "platform/ui/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

struct KeyPair {
    int qt;
    int vb;
};

// The order counts: qtKeyOf takes the first row with a code, so vbKeyTab gives Key_Tab rather than
// Key_Backtab, and vbKeyReturn gives Key_Return rather than Key_Enter.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, vbKeyBack}, {Qt::Key_Tab, vbKeyTab},       {Qt::Key_Backtab, vbKeyTab},
    {Qt::Key_Return, vbKeyReturn},  {Qt::Key_Enter, vbKeyReturn},  {Qt::Key_Shift, vbKeyShift},
    {Qt::Key_Control, vbKeyControl}, {Qt::Key_Alt, vbKeyMenu},     {Qt::Key_Escape, vbKeyEscape},
    {Qt::Key_Space, vbKeySpace},    {Qt::Key_PageUp, vbKeyPageUp}, {Qt::Key_PageDown, vbKeyPageDown},
    {Qt::Key_End, vbKeyEnd},        {Qt::Key_Home, vbKeyHome},     {Qt::Key_Left, vbKeyLeft},
    {Qt::Key_Up, vbKeyUp},          {Qt::Key_Right, vbKeyRight},   {Qt::Key_Down, vbKeyDown},
    {Qt::Key_Insert, vbKeyInsert},  {Qt::Key_Delete, vbKeyDelete},
};

// Delivers queued key strokes to the focus widget of the moment.
class KeyPoster : public QObject {
public:
    struct Stroke : QEvent {
        Stroke(Qt::Key k, Qt::KeyboardModifiers m, QWidget* f) : QEvent(type()), key(k), mods(m), fallback(f) {}
        static QEvent::Type type()
        {
            static const int t = QEvent::registerEventType();
            return QEvent::Type(t);
        }
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        // Reads null if the widget is deleted while the stroke is still queued.
        QPointer<QWidget> fallback;
    };

    static KeyPoster* instance()
    {
        static QPointer<KeyPoster> p;
        // qApp owns the poster and deletes it; the QPointer then reads null, so a later
        // application object gets a poster of its own.
        if (!p)
            p = new KeyPoster(qApp);
        return p;
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != Stroke::type())
            return QObject::event(e);
        auto* s = static_cast<Stroke*>(e);
        QWidget* target = QApplication::focusWidget();
        // An inactive window still remembers which of its widgets had the focus, so that one comes
        // before the fallback itself.
        if (!target && s->fallback)
            target = s->fallback->window()->focusWidget() ? s->fallback->window()->focusWidget() : s->fallback.data();
        if (target)
            sendKey(target, s->key, s->mods);
        // A stroke that found no target is dropped, not queued again.
        return true;
    }

private:
    using QObject::QObject;
};

}  // namespace

int vbKeyCode(const QKeyEvent* e)
{
    const int k = e->key();
    for (const auto& p : kKeys)
        if (p.qt == k)
            return p.vb;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;  // 65..90, as the virtual keys
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return k;  // 48..57
    // F4 lies 3 past F1, so it gives 112 + 3 = 115.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return vbKeyF1 + (k - Qt::Key_F1);
    return 0;
}

int vbShift(const QKeyEvent* e)
{
    // The masks add up: Ctrl+Shift gives 2 | 1 = 3.
    int s = 0;
    if (e->modifiers() & Qt::ShiftModifier)
        s |= vbShiftMask;
    if (e->modifiers() & Qt::ControlModifier)
        s |= vbCtrlMask;
    if (e->modifiers() & Qt::AltModifier)
        s |= vbAltMask;
    return s;
}

int keyAscii(const QKeyEvent* e)
{
    // These keys are settled before the text is read, so Tab gives 0 even when its event carries a
    // tab character.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return 0;
    default:
        break;
    }
    const QString t = e->text();
    if (t.isEmpty())
        return 0;
    const int c = t.at(0).unicode();
    return c == 127 ? 0 : c;
}

bool typesText(int key) { return key >= 32 && key != 127; }

int qtKeyOf(int vb)
{
    for (const auto& p : kKeys)
        if (p.vb == vb)
            return p.qt;
    if ((vb >= 'A' && vb <= 'Z') || (vb >= '0' && vb <= '9'))
        return vb;
    if (vb >= vbKeyF1 && vb <= vbKeyF1 + 23)
        return Qt::Key_F1 + (vb - vbKeyF1);
    return 0;
}

void postKey(Qt::Key key, Qt::KeyboardModifiers mods, QWidget* fallback)
{
    // The event queue owns the stroke from here on and deletes it after delivery.
    QCoreApplication::postEvent(KeyPoster::instance(), new KeyPoster::Stroke(key, mods, fallback));
}

void sendKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    if (!target)
        return;
    QString t = text;
    // Other keys sent without text keep it empty, so keyAscii gives 0 for a letter sent that way.
    if (t.isEmpty()) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            t = QStringLiteral("\r");
        else if (key == Qt::Key_Tab)
            t = QStringLiteral("\t");
    }
    QKeyEvent press(QEvent::KeyPress, key, mods, t);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, t);
    QApplication::sendEvent(target, &release);
}

}  // namespace ui

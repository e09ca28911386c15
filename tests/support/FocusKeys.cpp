/*
 * Lets events run until a widget takes the focus; on timeout it fails the running test yet still
 * returns a widget that can receive keys.
 */
#include "support/FocusKeys.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

QWidget* FocusForKeys(int ms)
{
    if (QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, ms))
        return QApplication::focusWidget();
    const QWidget* active = QApplication::activeWindow();
    const QByteArray why = "no widget has the keyboard focus for the keys (the active window: " +
                           (active ? active->objectName().toUtf8() + ' ' + active->metaObject()->className() : QByteArray("none")) + ')';
    // Without a running test function nothing could record the failure, so the process ends here,
    // skipping destructors.
    if (!QTest::currentTestFunction()) {
        std::fprintf(stderr, "FAIL: %s\n", why.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    QTest::qFail(why.constData(), __FILE__, __LINE__);
    static QWidget* const standIn = new QWidget;   // never shown; lives as long as the program
    return standIn;
}

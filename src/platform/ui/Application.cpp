#include "platform/ui/Application.h"

#include "platform/db/Database.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"

#include <exception>

namespace ui {

namespace {

int g_escaped = 0;
bool g_showing = false;   // a box for an escaped error stands: later ones are only logged

void reportEscaped(const QObject* receiver, const QString& text)
{
    ++g_escaped;
    qCritical("error escaped to the event loop (%s %s): %s", receiver ? receiver->metaObject()->className() : "",
              receiver ? qPrintable(receiver->objectName()) : "", qPrintable(text));
    if (g_showing)
        return;
    g_showing = true;
    MsgBox(QStringLiteral("The last action stopped with an error and was not completed:\n\n%1").arg(text), vbCritical,
           QStringLiteral("Error"));
    g_showing = false;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // A statement that waits for the database server says so and the windows repaint.
    InstallServerWaitNotice();
}

int Application::escapedErrors() { return g_escaped; }

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::DbError& e) {
        reportEscaped(receiver, e.description());
    } catch (const std::exception& e) {
        reportEscaped(receiver, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportEscaped(receiver, QStringLiteral("An unknown error."));
    }
    return false;
}

}  // namespace ui

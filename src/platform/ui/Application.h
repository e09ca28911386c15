// The program's application object. An exception that escapes an event
// handler or a slot ends at the top of the event loop here: it is logged and
// shown once as a plain error, and the program goes on with its next event.
#pragma once

#include <QApplication>

namespace ui {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // How many escaped errors the program has met (for tests).
    static int escapedErrors();
};

}  // namespace ui

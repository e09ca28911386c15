// Drives the modal dialogs a window opens while a test waits in its exec().
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

// Runs fn on the next dialog of the class once its own event loop runs (seen
// open on two ticks), then closes it if it is still open.
inline void onDialog(const QString& className, std::function<void(QDialog*)> fn)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto seen = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, className, fn, seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == className && w->isVisible() && ++*seen >= 2) {
                timer->stop();
                auto* dlg = static_cast<QDialog*>(w);
                fn(dlg);
                if (dlg->isVisible())
                    dlg->reject();
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start();
}

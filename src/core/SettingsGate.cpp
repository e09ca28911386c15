/*
 * Runs a window's settings reads behind a guard that turns an exception into a log entry, a
 * message to the operator and the answer false. ReadWindowSettings tries again after a lost
 * connection; ReadCheckSettings reports the first failure at once.
 */
#include "core/SettingsGate.h"

#include "platform/db/Database.h"
#include "platform/ui/MsgBox.h"

#include <QDebug>

bool ReadWindowSettings(const QString& window, const std::function<void()>& read, const QString& text)
{
    for (int attempt = 1;; ++attempt) {
        try {
            // It may run up to three times from its start, so it must bear being repeated after a
            // part of it has already run.
            read();
            return true;
        } catch (const std::exception& e) {
            const auto* lost = dynamic_cast<const db::DbError*>(&e);
            // Attempts 1 and 2 go round again when the connection was lost; the third, or any
            // other error, falls through to the report.
            if (lost && lost->isConnectionLost() && attempt < 3)
                continue;
            qWarning().noquote() << window << "not opened:" << QString::fromUtf8(e.what());
            ui::MsgBox(text.isEmpty() ? SettingsUnreadableText() : text, ui::vbExclamation,
                       QStringLiteral("Informative message"));
            return false;
        }
    }
}

QString SettingsUnreadableText()
{
    return QStringLiteral("This window could not read its settings from the database and is not opened. "
                          "Please open it again when the database can be reached.");
}

QString ListsUnreadableText()
{
    return QStringLiteral("This window could not read its lists from the database and is not opened. "
                          "Please open it again when the database can be reached.");
}

bool ReadCheckSettings(const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "stock control not read:" << QString::fromUtf8(e.what());
        ui::MsgBox(QStringLiteral("The company's stock-control setting could not be read, so the quantity can not be "
                                  "checked. Please enter it again when the database can be reached."),
                   ui::vbInformation, QStringLiteral("Stock control message"));
        return false;
    }
}

/*
 * Puts a database error into words, number first, and shows it in a box.
 */
#include "masters/MasterErrors.h"

#include "platform/ui/MsgBox.h"

QString DbErrorText(const db::DbError& e)
{
    // The description is filled in last, so a percent sign in it is not taken for a place marker.
    return QStringLiteral("Error number: %1\n%2").arg(e.number()).arg(e.description());
}

void ShowDbError(const db::DbError& e, const QString& title) { ui::MsgBox(DbErrorText(e), ui::vbCritical, title); }

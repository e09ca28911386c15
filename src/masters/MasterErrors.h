// How the master windows report a database error: its number and text.
#pragma once

#include "platform/db/Database.h"

QString DbErrorText(const db::DbError& e);
// Shows the error in a critical box under the title.
void ShowDbError(const db::DbError& e, const QString& title);

// Table and column names that the database layer writes into a statement's
// text (values are always bound): only plain names, letters, digits and "_"
// of ASCII, are taken; anything else is refused as a misuse.
#pragma once

#include "platform/db/Database.h"

namespace db {

void requireSqlName(const QString& name);
void requireSqlNames(const QString& table, const QStringList& columns);

}  // namespace db

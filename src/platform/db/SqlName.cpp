/*
 * Vets names before they enter a statement's text, throwing at the first bad one.
 */
#include "platform/db/SqlName.h"

namespace db {

void requireSqlName(const QString& name)
{
    // Qt counts 'é' (233) as a letter, so the bound of 128 is what refuses it.
    bool ok = !name.isEmpty();
    for (QChar c : name)
        ok = ok && (c.isLetterOrNumber() || c == QLatin1Char('_')) && c.unicode() < 128;
    if (!ok)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("Not a column or table name: '%1'").arg(name));
}

void requireSqlNames(const QString& table, const QStringList& columns)
{
    requireSqlName(table);
    for (const QString& c : columns)
        requireSqlName(c);
}

}  // namespace db

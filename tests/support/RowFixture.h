// Writes single rows by column name into the test installation's files. A
// column that the table lacks is added first, so fixtures can fill the
// columns that the sibling modules keep beside this system's own.
#pragma once

#include "platform/db/Database.h"

#include <QStringList>
#include <QVariantMap>

inline void EnsureColumns(const db::ConnPtr& cn, const QString& table, const QStringList& columns)
{
    QStringList have;
    for (const QString& c : cn->columnsOf(table))
        have << c.toLower();
    for (const QString& c : columns)
        if (!have.contains(c.toLower()))
            cn->execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, c));
}

// Inserts one row; returns the row's key (the table's largest key plus one
// when the map does not give one under keyColumn).
inline qint64 InsertRow(const db::ConnPtr& cn, const QString& table, const QString& keyColumn, QVariantMap values)
{
    if (!values.contains(keyColumn)) {
        auto rs = cn->query(QStringLiteral("select coalesce(max(%1), 0) + 1 from %2").arg(keyColumn, table));
        rs.next();
        values.insert(keyColumn, rs.value(0));
    }
    EnsureColumns(cn, table, values.keys());
    QStringList marks;
    QVariantList params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        marks << QStringLiteral("?");
        params << it.value();
    }
    cn->exec(QStringLiteral("insert into %1 (%2) values (%3)")
                 .arg(table, values.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
             params);
    return values.value(keyColumn).toLongLong();
}

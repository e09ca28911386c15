// Writes single rows by column name into the test installation's files. A
// column that the table lacks is added first, so fixtures can fill the
// columns that the sibling modules keep beside this system's own.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QStringList>
#include <QVariantMap>

// A file takes a column without a type; a server needs one, taken from the
// value the fixture writes (a whole number when there is none).
inline void EnsureColumns(const db::ConnPtr& cn, const QString& table, const QStringList& columns,
                          const QVariantMap& values = {})
{
    QStringList have;
    for (const QString& c : cn->columnsOf(table))
        have << c.toLower();
    for (const QString& c : columns) {
        if (have.contains(c.toLower()))
            continue;
        QString type;
        if (cn->isServer()) {
            switch (values.value(c).metaType().id()) {
            case QMetaType::Double: case QMetaType::Float: type = QStringLiteral(" DOUBLE"); break;
            case QMetaType::QString: case QMetaType::QDate: type = QStringLiteral(" VARCHAR(255)"); break;
            default: type = QStringLiteral(" INTEGER"); break;
            }
        }
        cn->execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2%3").arg(table, c, type));
    }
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
    EnsureColumns(cn, table, values.keys(), values);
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

// A document of the working company and year: its header (SP) with the
// columns given, and one SPDet line per map (the product defaultPrdId where
// a line names none).
inline void InsertDoc(const db::ConnPtr& cn, qint64 spId, int kind, const QDate& date, int newId, int oldId,
                      QVariantMap head, const QList<QVariantMap>& lines, qint64 defaultPrdId)
{
    head.insert(QStringLiteral("SPId"), spId);
    head.insert(QStringLiteral("NewId"), newId);
    head.insert(QStringLiteral("OldId"), oldId);
    head.insert(QStringLiteral("DocId"), kind);
    if (date.isValid())
        head.insert(QStringLiteral("DocDate"), date);
    InsertRow(cn, QStringLiteral("SP"), QStringLiteral("SPId"), head);
    for (QVariantMap l : lines) {
        l.insert(QStringLiteral("SPId"), spId);
        if (!l.contains(QStringLiteral("PrdId")))
            l.insert(QStringLiteral("PrdId"), defaultPrdId);
        InsertRow(cn, QStringLiteral("SPDet"), QStringLiteral("SPDetId"), l);
    }
}

// Every row of the tables, one text a row ("Table:v1|v2|..."), to compare a
// database before and after a step that must leave it unchanged.
inline QStringList DumpTables(const db::ConnPtr& cn, const QStringList& tables)
{
    QStringList out;
    for (const QString& t : tables)
        for (auto rs = cn->query(QStringLiteral("select * from %1").arg(t)); rs.next();) {
            QStringList row;
            for (int i = 0; i < rs.columnCount(); ++i)
                row << rs.value(i).toString();
            out << t + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
    return out;
}

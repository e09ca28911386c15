// Comparing the rows that a run and its yardstick wrote into one run table
// under two run ids, before either is timed.
#pragma once

#include "core/Context.h"

#include <QString>
#include <QStringList>

#include <cstdio>

// How a row of run %P finds its row of run %Q (x and y): by key columns
// ("y.PrdId = x.PrdId"), or by place with ByPlace().
inline QString ByPlace(const QString& table, const QString& runCol, const QString& key)
{
    // Each run's keys are consecutive from its smallest.
    return QStringLiteral("y.%3 = x.%3 - (SELECT min(%3) FROM %1 WHERE %2 = %P) + (SELECT min(%3) FROM %1 WHERE %2 = %Q)")
        .arg(table, runCol, key);
}

// The rows of runs `a` and `b` of `table` in the work file that have no
// match in the other run or differ in a column of `columns` (numbers within
// a millionth); *rows: the rows of `a`. The first rows that differ are
// printed to say where.
inline int RunsDiffer(const QString& table, const QString& runCol, const QString& match, const QStringList& columns, qint32 a,
                      qint32 b, int* rows)
{
    QStringList diff;
    for (const QString& c : columns)
        diff << QStringLiteral("(x.%1 IS NOT y.%1 AND NOT (typeof(x.%1) IN ('real', 'integer') AND abs(x.%1 - y.%1) <= 1e-6 * "
                               "max(1.0, abs(y.%1))))")
                    .arg(c);
    auto one = [&](qint32 p, qint32 q) {
        const QString on = QString(match).replace(QLatin1String("%P"), QString::number(p)).replace(QLatin1String("%Q"), QString::number(q));
        const QString from = QStringLiteral("FROM %1 x LEFT JOIN %1 y ON y.%2 = ? AND %3 WHERE x.%2 = ? AND (y.%2 IS NULL OR %4)")
                                 .arg(table, runCol, on, diff.join(QStringLiteral(" OR ")));
        auto rs = G.cnWork->query(QStringLiteral("SELECT count(*) ") + from, {q, p});
        rs.next();
        const int n = int(rs.value(0).toLongLong());
        if (n > 0) {
            QStringList cols;
            for (const QString& c : columns)
                cols << QStringLiteral("x.%1, y.%1").arg(c);
            auto d = G.cnWork->query(QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QLatin1Char(' ') + from +
                                         QStringLiteral(" LIMIT 3"),
                                     {q, p});
            while (d.next()) {
                QStringList v;
                for (int i = 0; i < 2 * columns.size(); ++i)
                    v << d.value(i).toString();
                std::fprintf(stderr, "  %s run %d against %d: %s\n", qPrintable(table), p, q, qPrintable(v.join(QLatin1Char(' '))));
            }
        }
        return n;
    };
    auto rs = G.cnWork->query(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, runCol), {a});
    rs.next();
    *rows = int(rs.value(0).toLongLong());
    return one(a, b) + one(b, a);
}

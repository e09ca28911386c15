#include "platform/db/Keys.h"

#include "platform/db/KeyMarks.h"
#include "platform/db/SqlName.h"

#include <QHash>
#include <QMutex>
#include <QSet>

namespace db {

namespace {

// Connection -> table (upper case) -> the last key given in its open transaction.
QMutex g_marksLock;
QHash<const Connection*, QHash<QString, qint64>> g_marks;
// Connection -> its open CountedKeys scopes.
QHash<const Connection*, int> g_scopes;
// Connection -> the tables (upper case) whose next key is counted from their
// mark above: read once inside the open scope and transaction.
QHash<const Connection*, QSet<QString>> g_counted;

}  // namespace

CountedKeys::CountedKeys(ConnPtr cn) : m_cn(std::move(cn))
{
    QMutexLocker lock(&g_marksLock);
    ++g_scopes[m_cn.get()];
}

CountedKeys::~CountedKeys()
{
    QMutexLocker lock(&g_marksLock);
    if (--g_scopes[m_cn.get()] <= 0) {
        g_scopes.remove(m_cn.get());
        g_counted.remove(m_cn.get());
    }
}

void flushKeyMarks(Connection& cn)
{
    QHash<QString, qint64> marks;
    {
        QMutexLocker lock(&g_marksLock);
        marks = g_marks.take(&cn);
        g_counted.remove(&cn);
    }
    if (marks.isEmpty())
        return;
    // Every table's mark in one statement (each table once), in name order so
    // that the same tables give the same text.
    QStringList names = marks.keys();
    names.sort();
    QString rows;
    QVariantList values;
    for (const QString& name : std::as_const(names)) {
        rows += rows.isEmpty() ? QStringLiteral("(?, ?)") : QStringLiteral(", (?, ?)");
        values << name << marks.value(name);
    }
    cn.exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values ") + rows +
                QStringLiteral(" on conflict (TblName) do update set "
                               "LastKey = case when excluded.LastKey > KeyMark.LastKey then excluded.LastKey "
                               "else KeyMark.LastKey end"),
            values);
}

void dropKeyMarks(Connection& cn)
{
    QMutexLocker lock(&g_marksLock);
    g_marks.remove(&cn);
    g_counted.remove(&cn);
}

qint64 nextKey(const ConnPtr& cn, const QString& table, const QString& keyColumn)
{
    if (!cn || cn->transactionDepth() == 0)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("A new key is taken inside the writer's transaction"));
    // One statement: the mark and the largest key, whichever is higher. Its
    // text and the mark's name are kept per table and key column.
    struct KeySql {
        QString sql, name;
    };
    static QMutex textsLock;
    static QHash<QString, KeySql> texts;
    KeySql k;
    {
        QMutexLocker lock(&textsLock);
        const QString asked = table + QLatin1Char('.') + keyColumn;
        auto it = texts.constFind(asked);
        if (it == texts.constEnd()) {
            requireSqlName(table);
            requireSqlName(keyColumn);
            it = texts.insert(asked, {QStringLiteral("select coalesce((select max(%1) from %2), 0) as K, "
                                                     "coalesce((select max(LastKey) from KeyMark where TblName = ?), 0) as M")
                                          .arg(keyColumn, table),
                                      table.toUpper()});
        }
        k = *it;
    }
    const QString& name = k.name;
    {
        // Counted: the table's key was read in this scope and transaction,
        // and every key given since is in its mark.
        QMutexLocker lock(&g_marksLock);
        if (g_scopes.value(cn.get()) > 0 && g_counted.constFind(cn.get()) != g_counted.constEnd()
            && g_counted.constFind(cn.get())->contains(name)) {
            QHash<QString, qint64>& marks = g_marks[cn.get()];
            const qint64 key = marks.value(name, 0) + 1;
            if (key < 1)
                throw DbError(ErrorKind::Misuse, 0, QStringLiteral("No valid new key for %1").arg(table));
            marks.insert(name, key);
            return key;
        }
    }
    auto rs = cn->query(k.sql, {name});
    rs.next();
    qint64 key = std::max(rs.value(0).toLongLong(), rs.value(1).toLongLong());
    rs = Recordset();
    QMutexLocker lock(&g_marksLock);
    QHash<QString, qint64>& marks = g_marks[cn.get()];
    key = std::max(key, marks.value(name, 0)) + 1;
    if (key < 1)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("No valid new key for %1").arg(table));
    // Marked in memory; written to KeyMark when the transaction commits.
    marks.insert(name, key);
    if (g_scopes.value(cn.get()) > 0)
        g_counted[cn.get()].insert(name);
    return key;
}

}  // namespace db

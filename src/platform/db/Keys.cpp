#include "platform/db/Keys.h"

#include "platform/db/KeyMarks.h"
#include "platform/db/SqlName.h"

#include <QHash>
#include <QMutex>

namespace db {

namespace {

// Connection -> table (upper case) -> the last key given in its open transaction.
QMutex g_marksLock;
QHash<const Connection*, QHash<QString, qint64>> g_marks;

}  // namespace

void flushKeyMarks(Connection& cn)
{
    QHash<QString, qint64> marks;
    {
        QMutexLocker lock(&g_marksLock);
        marks = g_marks.take(&cn);
    }
    for (auto it = marks.constBegin(); it != marks.constEnd(); ++it)
        cn.exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values (?, ?) on conflict (TblName) do update set "
                               "LastKey = case when excluded.LastKey > KeyMark.LastKey then excluded.LastKey "
                               "else KeyMark.LastKey end"),
                {it.key(), it.value()});
}

void dropKeyMarks(Connection& cn)
{
    QMutexLocker lock(&g_marksLock);
    g_marks.remove(&cn);
}

qint64 nextKey(const ConnPtr& cn, const QString& table, const QString& keyColumn)
{
    if (!cn || cn->transactionDepth() == 0)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("A new key is taken inside the writer's transaction"));
    requireSqlName(table);
    requireSqlName(keyColumn);
    // One statement: the mark and the largest key, whichever is higher.
    const QString sql = QStringLiteral("select coalesce((select max(%1) from %2), 0) as K, "
                                       "coalesce((select max(LastKey) from KeyMark where TblName = ?), 0) as M")
                            .arg(keyColumn, table);
    const QString name = table.toUpper();
    auto rs = cn->query(sql, {name});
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
    return key;
}

}  // namespace db

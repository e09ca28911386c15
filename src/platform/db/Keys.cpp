#include "platform/db/Keys.h"

#include "platform/db/SqlName.h"

namespace db {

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
    auto rs = cn->query(sql, {table.toUpper()});
    rs.next();
    const qint64 key = std::max(rs.value(0).toLongLong(), rs.value(1).toLongLong()) + 1;
    rs = Recordset();
    if (key < 1)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("No valid new key for %1").arg(table));
    cn->exec(QStringLiteral("insert into KeyMark (TblName, LastKey) values (?, ?) "
                            "on conflict (TblName) do update set LastKey = excluded.LastKey"),
             {table.toUpper(), key});
    return key;
}

}  // namespace db

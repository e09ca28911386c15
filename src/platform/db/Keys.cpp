#include "platform/db/Keys.h"

namespace db {

namespace {

void checkName(const QString& name)
{
    bool ok = !name.isEmpty();
    for (QChar c : name)
        ok = ok && (c.isLetterOrNumber() || c == QLatin1Char('_')) && c.unicode() < 128;
    if (!ok)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("Not a column or table name: '%1'").arg(name));
}

}  // namespace

qint64 nextKey(const ConnPtr& cn, const QString& table, const QString& keyColumn)
{
    if (!cn || cn->transactionDepth() == 0)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("A new key is taken inside the writer's transaction"));
    checkName(table);
    checkName(keyColumn);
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

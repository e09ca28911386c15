#include "platform/db/Keys.h"

#include "platform/db/KeyMarks.h"
#include "platform/db/ServerConnection.h"
#include "platform/db/SqlName.h"

#include <QHash>
#include <QMutex>

namespace db {

namespace {

// Connection -> table (upper case) -> the last key given in its open transaction.
QMutex g_marksLock;
QHash<const Connection*, QHash<QString, qint64>> g_marks;

// A connection's open CountedKeys scopes.
struct Counting {
    int scopes = 0;
    // The tables the scopes name, read together at the first key of any of them.
    QList<KeyColumn> named;
    // Table (upper case) -> the higher of its largest key and its mark, as
    // read once in the open scope and transaction; its keys are counted up
    // from there (and from the keys given since, in g_marks).
    QHash<QString, qint64> read;
};
QHash<const Connection*, Counting> g_counting;
// Connection -> table (upper case) -> the first key its last write
// transaction gave, kept after that transaction ended (keyOfFailedWrite).
QHash<const Connection*, QHash<QString, qint64>> g_firstGiven;

QString upper(const KeyColumn& k) { return k.table.toUpper(); }

// The statement that reads the largest key and the mark of each table, in one row.
QString readSql(const QList<KeyColumn>& tables)
{
    QStringList parts;
    for (const KeyColumn& k : tables) {
        requireSqlName(k.table);
        requireSqlName(k.keyColumn);
        parts << QStringLiteral("coalesce((select max(%1) from %2), 0), "
                                "coalesce((select max(LastKey) from KeyMark where TblName = ?), 0)")
                     .arg(k.keyColumn, k.table);
    }
    return QStringLiteral("select ") + parts.join(QStringLiteral(", "));
}

// The text of readSql, kept per list of tables.
QString readSqlOf(const QList<KeyColumn>& tables)
{
    static QMutex lock;
    static QHash<QString, QString> texts;
    QString asked;
    for (const KeyColumn& k : tables)
        asked += k.table + QLatin1Char('.') + k.keyColumn + QLatin1Char(' ');
    QMutexLocker locker(&lock);
    auto it = texts.constFind(asked);
    if (it == texts.constEnd())
        it = texts.insert(asked, readSql(tables));
    return *it;
}

// The higher of each table's largest key and mark, in one statement.
QList<qint64> readKeys(const ConnPtr& cn, const QList<KeyColumn>& tables)
{
    QVariantList names;
    for (const KeyColumn& k : tables)
        names << upper(k);
    auto rs = cn->query(readSqlOf(tables), names);
    rs.next();
    QList<qint64> out;
    for (int i = 0; i < tables.size(); ++i)
        out << std::max(rs.value(2 * i).toLongLong(), rs.value(2 * i + 1).toLongLong());
    return out;
}

}  // namespace

CountedKeys::CountedKeys(ConnPtr cn, const QList<KeyColumn>& tables) : m_cn(std::move(cn))
{
    for (const KeyColumn& k : tables) {
        requireSqlName(k.table);
        requireSqlName(k.keyColumn);
    }
    QMutexLocker lock(&g_marksLock);
    Counting& c = g_counting[m_cn.get()];
    ++c.scopes;
    for (const KeyColumn& k : tables)
        if (std::none_of(c.named.cbegin(), c.named.cend(), [&](const KeyColumn& n) { return upper(n) == upper(k); })) {
            c.named << k;
            m_named << upper(k);
        }
}

CountedKeys::~CountedKeys()
{
    QMutexLocker lock(&g_marksLock);
    auto it = g_counting.find(m_cn.get());
    if (it == g_counting.end())
        return;
    if (--it->scopes <= 0) {
        g_counting.erase(it);
        return;
    }
    // An outer scope goes on: the tables only this one named are read again
    // when they next take a key.
    for (const QString& name : std::as_const(m_named)) {
        it->named.removeIf([&](const KeyColumn& k) { return upper(k) == name; });
        it->read.remove(name);
    }
}

void forgetGivenKeys(Connection& cn)
{
    QMutexLocker lock(&g_marksLock);
    g_firstGiven.remove(&cn);
}

void flushKeyMarks(Connection& cn)
{
    QHash<QString, qint64> marks;
    {
        QMutexLocker lock(&g_marksLock);
        marks = g_marks.take(&cn);
        if (auto it = g_counting.find(&cn); it != g_counting.end())
            it->read.clear();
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
    const QString sql = QStringLiteral("insert into KeyMark (TblName, LastKey) values ") + rows +
                        QStringLiteral(" on conflict (TblName) do update set "
                                       "LastKey = case when excluded.LastKey > KeyMark.LastKey then excluded.LastKey "
                                       "else KeyMark.LastKey end");
    // On a server the marks travel with the commit that follows.
    if (auto* server = dynamic_cast<ServerConnection*>(&cn))
        server->execQueued(sql, values);
    else
        cn.exec(sql, values);
}

void dropKeyMarks(Connection& cn)
{
    QMutexLocker lock(&g_marksLock);
    g_marks.remove(&cn);
    if (auto it = g_counting.find(&cn); it != g_counting.end())
        it->read.clear();
}

std::optional<qint64> keyOfFailedWrite(const ConnPtr& cn, const QString& table, const QString& keyColumn)
{
    if (!cn)
        return std::nullopt;
    {
        QMutexLocker lock(&g_marksLock);
        if (auto given = g_firstGiven.constFind(cn.get()); given != g_firstGiven.constEnd())
            if (auto key = given->constFind(table.toUpper()); key != given->constEnd())
                return *key;
    }
    // Stopped before it gave the table a key: the key read now, without
    // waiting (the session that stopped the write may still hold the table).
    const int busyMs = cn->busyTimeout();
    std::optional<qint64> key;
    try {
        cn->setBusyTimeout(0);
        key = readKeys(cn, {KeyColumn{table, keyColumn}}).front() + 1;
    } catch (const std::exception&) {
        // not known now
    }
    try {
        cn->setBusyTimeout(busyMs);
    } catch (const std::exception&) {
        // a server session that broke: the next one starts with the setting
    }
    return key;
}

qint64 nextKey(const ConnPtr& cn, const QString& table, const QString& keyColumn)
{
    if (!cn || cn->transactionDepth() == 0)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("A new key is taken inside the writer's transaction"));
    const KeyColumn asked{table, keyColumn};
    const QString name = upper(asked);
    // Inside a scope: the tables to read now (this one, and with it every
    // table the scopes name that is not read yet), or none when it is counted.
    QList<KeyColumn> toRead{asked};
    bool counting = false;
    {
        QMutexLocker lock(&g_marksLock);
        if (auto c = g_counting.constFind(cn.get()); c != g_counting.constEnd() && c->scopes > 0) {
            counting = true;
            if (auto r = c->read.constFind(name); r != c->read.constEnd()) {
                toRead.clear();
            } else if (std::any_of(c->named.cbegin(), c->named.cend(), [&](const KeyColumn& k) { return upper(k) == name; })) {
                toRead.clear();
                for (const KeyColumn& k : c->named)
                    if (!c->read.contains(upper(k)))
                        toRead << k;
            }
        }
    }
    // One statement: the mark and the largest key, whichever is higher.
    const QList<qint64> read = toRead.isEmpty() ? QList<qint64>{} : readKeys(cn, toRead);
    QMutexLocker lock(&g_marksLock);
    QHash<QString, qint64>& marks = g_marks[cn.get()];
    qint64 base = 0;
    if (counting) {
        Counting& c = g_counting[cn.get()];
        for (int i = 0; i < toRead.size(); ++i)
            c.read.insert(upper(toRead.at(i)), read.at(i));
        base = c.read.value(name);
    } else {
        base = read.value(0);
    }
    // Marked in memory; written to KeyMark when the transaction commits.
    const qint64 key = std::max(base, marks.value(name, 0)) + 1;
    if (key < 1)
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("No valid new key for %1").arg(table));
    marks.insert(name, key);
    QHash<QString, qint64>& first = g_firstGiven[cn.get()];
    if (!first.contains(name))
        first.insert(name, key);
    return key;
}

}  // namespace db

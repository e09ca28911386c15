#include "reports/WorkRuns.h"

#include "platform/db/SqlName.h"
#include "platform/fs/Leftovers.h"

#include <QDateTime>
#include <QMutex>
#include <QSysInfo>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace workruns {

namespace {

const db::RunTable kKeyBlocks{QStringLiteral("WorkKey"), QStringLiteral("WorkRunId")};

QString hostName()
{
    static const QString host = QSysInfo::machineHostName();
    return host;
}

qint64 largest(const db::ConnPtr& work, const QString& sql, const QVariantList& params = {})
{
    auto rs = work->query(sql, params);
    return rs.next() && !rs.value(0).isNull() ? rs.value(0).toLongLong() : 0;
}

// The largest value of a run table's id or key column, read once a
// connection and outside the store's lock. Every run id and key block of
// this program is in WorkRun or WorkKey before a row carries it, and its
// rows go before its entry does; what the table adds is rows that no entry
// accounts for (left by an older program), and those never come anew. The
// read is kept out of the lock because on a server it can take seconds: a
// run being written into the same table, and a deleted run until the table
// is vacuumed, leave index entries that the read must step over one by one.
qint64 tableTop(const db::ConnPtr& work, const QString& table, const QString& column)
{
    struct Seen {
        std::weak_ptr<db::Connection> cn;
        QString what;
        qint64 top;
    };
    static QMutex mutex;
    static std::vector<Seen> seen;
    const QString what = table + QLatin1Char('.') + column;
    auto same = [&](const Seen& s) { return !s.cn.expired() && !s.cn.owner_before(work) && !work.owner_before(s.cn); };
    {
        QMutexLocker lock(&mutex);
        for (const Seen& s : seen)
            if (s.what.compare(what, Qt::CaseInsensitive) == 0 && same(s))
                return s.top;
    }
    const qint64 top = largest(work, QStringLiteral("SELECT max(%1) FROM %2").arg(column, table));
    QMutexLocker lock(&mutex);
    std::erase_if(seen, [](const Seen& s) { return s.cn.expired(); });
    seen.push_back({work, what, top});
    return top;
}

}  // namespace

QString OwnerMark() { return hostName() + QLatin1Char('/') + QString::fromLatin1(fs::OwnerMark()); }

bool OwnerEnded(const QString& owner)
{
    const int slash = int(owner.lastIndexOf(QLatin1Char('/')));
    if (slash <= 0 || owner.left(slash) != hostName())
        return false;
    const QByteArray mark = owner.mid(slash + 1).toLatin1();
    return !mark.isEmpty() && !fs::MarkRuns(mark);
}

QString TablesText(const QList<db::RunTable>& tables)
{
    QStringList parts;
    for (const db::RunTable& t : tables)
        parts << t.table + QLatin1Char('.') + t.runColumn;
    return parts.join(QLatin1Char(';'));
}

QList<db::RunTable> TablesOf(const QString& text)
{
    QList<db::RunTable> out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList names = part.split(QLatin1Char('.'));
        if (names.size() != 2)
            continue;
        try {
            db::requireSqlNames(names.at(0), {names.at(1)});
        } catch (const db::DbError&) {
            continue;
        }
        out.append({names.at(0), names.at(1)});
    }
    return out;
}

qint32 Reserve(const db::ConnPtr& work, const QList<db::RunTable>& tables)
{
    try {
        RemoveEndedRuns(work);
    } catch (const db::DbError& e) {
        // Another moment will do; the new run does not depend on it.
        if (e.isConnectionLost())
            throw;
    }
    const QString first = tables.isEmpty() ? QString() : tables.first().table;
    const QString column = tables.isEmpty() ? QString() : tables.first().runColumn;
    if (!first.isEmpty())
        db::requireSqlNames(first, {column});
    const qint64 written = first.isEmpty() ? 0 : tableTop(work, first, column);
    qint32 id = 0;
    db::waitForStore(work, [&] {
        db::Transaction t(work);
        const qint64 top = std::max(written, largest(work, QStringLiteral("SELECT max(WorkRunId) FROM WorkRun")));
        if (top >= std::numeric_limits<qint32>::max())
            throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("No further report run can be numbered."));
        id = qint32(top + 1);
        work->exec(QStringLiteral("INSERT INTO WorkRun (WorkRunId, RunDate, Owner, RunTables) VALUES (?, ?, ?, ?)"),
                   {id, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), OwnerMark(),
                    TablesText(tables)});
        t.commit();
    });
    return id;
}

void Delete(const db::ConnPtr& work, qint64 runId, const QList<db::RunTable>& tables)
{
    db::deleteRunRows(work, runId, QList<db::RunTable>(tables) << kKeyBlocks);
    db::waitForStore(work, [&] {
        db::Transaction t(work);
        work->exec(QStringLiteral("DELETE FROM WorkRun WHERE WorkRunId = ?"), {runId});
        t.commit();
    });
}

int RemoveEndedRuns(const db::ConnPtr& work)
{
    struct Run {
        qint64 id;
        QString tables;
    };
    QList<Run> ended;
    auto rs = work->query(QStringLiteral("SELECT WorkRunId, Owner, RunTables FROM WorkRun WHERE Owner IS NOT NULL"));
    while (rs.next())
        if (OwnerEnded(rs.value(1).toString()))
            ended.append({rs.value(0).toLongLong(), rs.value(2).toString()});
    for (const Run& r : std::as_const(ended))
        Delete(work, r.id, TablesOf(r.tables));
    return int(ended.size());
}

RunKeys::RunKeys(db::RunWrite& run, const db::ConnPtr& work, QString table, QString column)
    : m_run(run), m_work(work), m_table(std::move(table)), m_column(std::move(column))
{
    db::requireSqlNames(m_table, {m_column});
}

qint64 RunKeys::next()
{
    if (m_next > m_last)
        reserve();
    return m_next++;
}

void RunKeys::reserve()
{
    const qint64 size = m_block;
    m_block = std::min<qint64>(m_block * 2, qint64(1) << 20);
    m_run.outsidePart([&] {
        const qint64 written = tableTop(m_work, m_table, m_column);
        db::waitForStore(m_work, [&] {
            db::Transaction t(m_work);
            const qint64 blocked =
                largest(m_work, QStringLiteral("SELECT max(LastKey) FROM WorkKey WHERE TblName = ?"), {m_table});
            const qint64 first = std::max(written, blocked) + 1;
            const qint64 last = first + size - 1;
            if (last > std::numeric_limits<qint32>::max())
                throw db::DbError(db::ErrorKind::Misuse, 0,
                                  QStringLiteral("No further rows of %1 can be numbered now.").arg(m_table));
            m_work->exec(QStringLiteral("INSERT INTO WorkKey (WorkRunId, TblName, FirstKey, LastKey) VALUES (?, ?, ?, ?)"),
                         {m_run.runId(), m_table, first, last});
            t.commit();
            m_next = first;
            m_last = last;
        });
    });
}

}  // namespace workruns

#include "platform/db/WriteWatch.h"

#include "platform/db/FastRows.h"

#include <sqlite3.h>

namespace db {

namespace {

// A server: the oldest transaction that the moment's snapshot may not see
// whole (its xmin); every row written by a transaction before it was
// committed (or undone) before the moment. A file: the data version, which
// moves with every commit of another connection.
qint64 markNow(const ConnPtr& cn)
{
    auto rs = cn->query(cn->isServer() ? QStringLiteral("select txid_snapshot_xmin(txid_current_snapshot())")
                                       : QStringLiteral("PRAGMA data_version"));
    return rs.next() ? rs.value(0).toLongLong() : 0;
}

}  // namespace

WriteWatch::WriteWatch(ConnPtr cn) : m_cn(std::move(cn))
{
    m_mark = markNow(m_cn);
    m_changes = fileChanges();
}

qint64 WriteWatch::fileChanges() const
{
    sqlite3* h = m_cn->handle();
    return h ? sqlite3_total_changes64(h) : 0;
}

WriteWatch::Written WriteWatch::writtenSince(const QString& table, const QString& columns,
                                             const std::function<void(RowReader&)>& row)
{
    const qint64 since = m_mark;
    m_mark = markNow(m_cn);
    if (!m_cn->isServer()) {
        const qint64 changes = fileChanges();
        const bool written = m_mark != since || changes != m_changes;
        m_changes = changes;
        return written ? Written::Unknown : Written::Nothing;
    }
    // A row's xmin is the transaction that wrote it: one from the marked
    // transaction on is as new as it or newer (age counts back from now,
    // wrapping as transaction ids do). No index serves it: the table is read
    // whole, which costs a few milliseconds for tens of thousands of rows.
    RowReader rs(m_cn,
                 QStringLiteral("select %1 from %2 where age(xmin) <= age(CAST(CAST(? AS text) AS xid))").arg(columns, table),
                 {QString::number(quint64(since) & 0xffffffffULL)});
    while (rs.next())
        row(rs);
    return Written::Rows;
}

void WriteWatch::ownWritesDone() { m_changes = fileChanges(); }

}  // namespace db

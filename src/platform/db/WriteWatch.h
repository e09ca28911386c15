// Rows read once and kept in memory over many transactions of a long run,
// read again only where they may have changed: what marks the moment they
// were read, and tells, inside a later transaction, what was written since.
#pragma once

#include "platform/db/Database.h"

#include <functional>

namespace db {

class RowReader;

class WriteWatch {
public:
    // Marks the moment now: the rows kept are read after it.
    explicit WriteWatch(ConnPtr cn);

    enum class Written {
        Nothing,   // nothing was written since (a file: no other connection committed, and this one wrote nothing)
        Rows,      // a server: the rows of the table written since were told
        Unknown,   // a file: something was written since, which rows is not known; read again all that is kept
    };
    // Inside a write transaction of the connection, before it writes
    // anything, with its writer lock held (nobody else writes meanwhile):
    // what was written since the mark. On a server `row` is called for every
    // row of `table` (its `columns`, a select list: the program's own names,
    // put into the statement as they are) inserted or updated
    // since (a few more may come: those of work under way at the mark); a
    // deleted row is not told. On a file it is not called: another
    // connection's commit since the mark, or a write of this connection
    // outside the caller's own transactions, makes it Unknown. Moves the mark
    // to now.
    Written writtenSince(const QString& table, const QString& columns, const std::function<void(RowReader&)>& row);
    // After the caller's own transaction has ended (committed or rolled
    // back): its writes are not counted as written by others.
    void ownWritesDone();

private:
    qint64 fileChanges() const;

    ConnPtr m_cn;
    qint64 m_mark = 0;      // a server: the oldest transaction whose work the moment may not have seen; a file: PRAGMA data_version
    qint64 m_changes = 0;   // a file: the rows this connection had changed at the mark
};

}  // namespace db

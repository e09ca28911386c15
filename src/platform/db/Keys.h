// New keys that are never given twice: a table's next key is above the largest
// key it holds and above every key it ever gave out, so a key freed by a
// delete is never reused (a later row can not take the place of a deleted one
// in the links, postings and ties that still name it).
//
// The marks live in the file's table KeyMark (TblName, LastKey); the file's
// schema provides it.
#pragma once

#include "platform/db/Database.h"

#include <optional>

namespace db {

// The next key of the table's key column, recorded as given. Needs an open
// write transaction on the connection (Misuse otherwise); only plain names
// are taken. Raises instead of ever returning a key below 1.
//
// Each call reads the table's largest key and its mark, so that a row added
// or a mark raised meanwhile by any other writer in the same transaction is
// respected; inside a CountedKeys scope only the first call per table does.
qint64 nextKey(const ConnPtr& cn, const QString& table, const QString& keyColumn);

// The key under which a write that failed (rolled back, or refused as it
// began) was writing a new row of the table, for the words of a refused
// save: the first key that the connection's last write transaction gave the
// table (kept after its rollback until the connection's next write
// transaction begins); when it gave none (it was stopped before), the key
// that nextKey would give now, read without waiting behind another
// session's lock on the table. Nothing when neither can be known (the table
// is locked, the connection lost).
std::optional<qint64> keyOfFailedWrite(const ConnPtr& cn, const QString& table, const QString& keyColumn);

struct KeyColumn {
    QString table, keyColumn;
};

// A stretch of a write transaction in which every row added with a key to a
// table, once db::nextKey has given that table a key, takes its key from
// db::nextKey: nothing else inserts into such a table with a key of its own,
// nor raises its mark. There the first key of a table is read as above and
// the following ones are counted up in memory, without a statement. The
// tables named here are read together, in one statement, at the first key
// of any of them (plain names only).
//
// The counters are forgotten when the scope ends and when the outermost
// transaction commits or rolls back; outside the scope every key is read.
// Scopes nest; other connections are not affected.
class CountedKeys {
public:
    explicit CountedKeys(ConnPtr cn, const QList<KeyColumn>& tables = {});
    ~CountedKeys();
    CountedKeys(const CountedKeys&) = delete;
    CountedKeys& operator=(const CountedKeys&) = delete;

private:
    ConnPtr m_cn;
    QStringList m_named;   // the tables this scope added to the names (upper case)
};

}  // namespace db

// New keys that are never given twice: a table's next key is above the largest
// key it holds and above every key it ever gave out, so a key freed by a
// delete is never reused (a later row can not take the place of a deleted one
// in the links, postings and ties that still name it).
//
// The marks live in the file's table KeyMark (TblName, LastKey); the file's
// schema provides it.
#pragma once

#include "platform/db/Database.h"

namespace db {

// The next key of the table's key column, recorded as given. Needs an open
// write transaction on the connection (Misuse otherwise); only plain names
// are taken. Raises instead of ever returning a key below 1.
qint64 nextKey(const ConnPtr& cn, const QString& table, const QString& keyColumn);

}  // namespace db

// The key marks that db::nextKey gave out in the open write transaction of a
// connection, kept in memory and written to KeyMark once, when the outermost
// transaction commits. Updating the mark row for every key would leave one
// dead version of that row per key until the commit, and a server walks all
// of them at every later read of the mark: a long transaction (a merge, the
// demo) would slow down with the square of its keys.
#pragma once

namespace db {

class Connection;

// The keys that the connection's last write transaction gave, which
// db::keyOfFailedWrite names, are forgotten: as the next one begins, and
// once one has committed.
void forgetGivenKeys(Connection& cn);
// Before the outermost commit: writes the pending marks (never lowering one).
void flushKeyMarks(Connection& cn);
// After the outermost rollback: forgets them.
void dropKeyMarks(Connection& cn);

}  // namespace db

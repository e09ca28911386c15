// Report runs in the work database, shared by every workstation: a run id
// reserved in WorkRun, its lock held by its owner for the run's life, keys
// of run tables given to a run in blocks, and the runs whose owners have
// ended removed in the background.
//
// A run's owner holds the run's lock (Connection::lockRun: a mark in the
// work file's folder, or a lock of the owner's server session) from
// its reservation until it gives the run up. A run whose lock is free has
// ended: its owner gave it up, or its process or session is gone, whatever
// the workstation. Such a run is claimed before it is removed (its lock
// taken and its WorkRun row's owner changed from the one seen), so that of
// several processes only one removes it; its rows go before its WorkRun
// row. Run ids and keys come from series that never go back (WorkSeq), past
// every row already there, so no id or key is ever given twice.
//
// On files a run's lock is its mark: a shared lock of a byte of the work
// file's folder, which nothing done to the files beside the work file (its
// lock file deleted, emptied, replaced) takes away or moves; a run is judged
// by its mark wherever it is looked at. Runs of earlier builds, locked in
// the lock file beside the work file, are judged there, in the lock file
// they were locked in; a work file that holds this build's runs refuses the
// run entries of earlier builds.
#pragma once

#include "platform/db/Runs.h"

#include <QList>
#include <QString>

#include <functional>

namespace workruns {

// This process's name as a run's owner: "host/pid-start". Only a name: an
// owner's ending is told by its lock.
QString OwnerMark();
// What a remover writes as a run's owner when it claims the run: never an
// owner's mark, not even in the owner's own process.
QString RemovalMark();

// Every run table of the program with the column that holds its run id:
// the only tables a WorkRun row's RunTables may name.
const QList<db::RunTable>& KnownTables();
// "Table.Column;..." as WorkRun keeps a run's tables, and back (a pair that
// is not a run table of the program is dropped).
QString TablesText(const QList<db::RunTable>& tables);
QList<db::RunTable> TablesOf(const QString& text);

// A report run that cannot be made here, in words for the operator: no run
// lock can be held (a run without one could never be told ended and
// removed), the lock file that shows waiting writers cannot be opened for
// writing, or the work file cannot be written.
class RunRefused : public db::DbError {
public:
    using db::DbError::DbError;
};

// The next run id, reserved in WorkRun with the tables that will hold the
// run's rows, its lock held by `work` until Release or Delete. No row of
// those tables carries it. Starts the removal of ended runs in the
// background. Throws RunRefused when `work` can hold no run lock or cannot
// write the work store.
qint32 Reserve(const db::ConnPtr& work, const QList<db::RunTable>& tables);
// Gives a run up at once (a window closes, or fills another run): its lock
// goes, and its rows, key blocks and WorkRun row are removed in the
// background, by this process or another one.
void Release(const db::ConnPtr& work, qint64 runId);
// Deletes one's own run now: its rows, key blocks and WorkRun row, then
// its lock.
void Delete(const db::ConnPtr& work, qint64 runId, const QList<db::RunTable>& tables);

// Whether one's own run is still whole, to be asked after its rows were
// read and before they are shown: its lock held without a break since it
// was reserved; or, when the lock was free for a while (a server session
// that broke), nobody claimed the run meanwhile: its lock taken again now,
// and its WorkRun row still naming this process (a remover, one of this
// process too, marks it as being removed before it deletes a row). False: the run may be gone or partly removed,
// and its lock is not held here.
bool Kept(const db::ConnPtr& work, qint64 runId);

// Removes, on the calling thread, every run whose owner has ended (runs
// without a lock, written before there were such locks, stay). `goOn` is
// asked between parts: false stops, and the run begun stays to be removed
// later. Returns how many runs were removed.
int RemoveEndedRuns(const db::ConnPtr& cn, const std::function<bool()>& goOn = {});
// The same in the background, on a connection of its own: see
// db::runInBackground.
void RemoveEndedRunsLater(const db::ConnPtr& work);

// The rows under a run's id in `table`; and a check, before a run's last
// commit, that they are the `expected` ones (those there when the run began
// to be filled and those it wrote): a writer that takes ids without WorkRun
// (an earlier build numbering runs "largest plus one") may have put rows
// under it meanwhile. Then it fails as a store that others hold (Busy): no
// report shows another's rows as its own, and the next run takes an id past
// them.
qint64 RowsOfRun(const db::ConnPtr& work, qint64 runId, const db::RunTable& table);
void RequireOwnRows(const db::ConnPtr& work, qint64 runId, const db::RunTable& table, qint64 expected);
// After a run failed and its own rows went: whether another writer's row
// stands where only the run writes, under its id in its tables or on a key
// of its key blocks (RunKeys). A key clash that left none was of the run's
// own making.
bool OthersWroteInRun(const db::ConnPtr& work, qint64 runId, const QList<db::RunTable>& tables);

// Keys of one table's key column for the rows of one run: blocks from the
// table's series in WorkSeq, each starting past every row of the table, so
// that two runs written at the same moment never give out the same key. A
// block is reserved outside the run's open part (a moment of the store's
// lock).
class RunKeys {
public:
    RunKeys(db::RunWrite& run, const db::ConnPtr& work, QString table, QString column);
    qint64 next();

private:
    void reserve();

    db::RunWrite& m_run;
    db::ConnPtr m_work;
    QString m_table, m_column;
    qint64 m_next = 1, m_last = 0;
    qint64 m_block = 4096;
};

}  // namespace workruns

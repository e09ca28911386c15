// Report runs in the work database, shared by every workstation: a run id
// reserved in WorkRun with its owner and tables, keys of run tables given
// to a run in blocks, and the runs that a process left when it ended
// removed (never a live process's).
//
// Every step that locks the whole work store is a moment long (a reserved
// id, a block of keys, the WorkRun row); the rows themselves are written and
// deleted through db::RunWrite and db::deleteRunRows, which never hold the
// store for longer than a part.
#pragma once

#include "platform/db/Database.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace workruns {

// This process's mark as a run's owner: "host/pid-start".
QString OwnerMark();
// Whether the process of an owner mark has ended: only a process of this
// workstation can be told so; another workstation's runs count as live.
bool OwnerEnded(const QString& owner);

// The next run id (the largest of WorkRun and of the first table, as this
// connection first read it, plus one), reserved in WorkRun under this
// process's mark with the tables that will hold the run's rows. Runs of
// ended processes are removed first.
qint32 Reserve(const db::ConnPtr& work, const QList<db::RunTable>& tables);
// Deletes a run: its rows, its key blocks and its WorkRun row.
void Delete(const db::ConnPtr& work, qint64 runId, const QList<db::RunTable>& tables);
// Removes the runs of processes of this workstation that have ended (their
// rows, key blocks and WorkRun rows). Returns how many.
int RemoveEndedRuns(const db::ConnPtr& work);

// "Table.Column;..." as WorkRun keeps a run's tables, and back (names that
// are not plain SQL names are dropped).
QString TablesText(const QList<db::RunTable>& tables);
QList<db::RunTable> TablesOf(const QString& text);

// Keys of one table's key column for the rows of one run: blocks reserved
// in WorkKey beyond every key written and every block of another run, so two
// runs written at the same moment never give out the same key. A block is
// reserved outside the run's open part (a moment of the store's lock).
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

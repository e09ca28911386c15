// Report runs in a store that every workstation writes at the same time
// (the work database): a run's rows under its own id written, deleted and
// waited for without holding the store for longer than a moment.
//
// The ids, owners and keys of runs are the report layer's (WorkRuns); here
// is how their rows reach the store and how writers of one store take
// turns and wait, said once for the whole program.
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace db {

// How the writers of a shared store take turns and wait.
namespace waits {
// A run's rows, and a delete of them, on a file (one writer at a time) go
// in parts, each committed alone: a part ends after the first statement
// that finds it kPartMs old while another writer waits for the file (it
// shows itself waiting, see kRetryMs), or kLongestPartMs old in any case
// (a writer of an earlier build, or one that waits outside a BEGIN, shows
// nothing). Parts as long as nobody waits keep the commits few: each
// commit writes the run index's pages again.
constexpr qint64 kPartMs = 100;
constexpr qint64 kLongestPartMs = 1000;
// A delete statement on a file spans this many row ids.
constexpr int kDeleteRows = 10000;
// Work in the background that another writer waited for steps aside while
// that writer is at work: until the file has gone kQuietMs without another
// connection's commit (a run in parts commits at least every
// kLongestPartMs), but at most kStepAsideMs at a time. After stepping aside
// that long, its next part goes on for kBackgroundShareMs even if a writer
// waits, so that it still goes on beside writers that never stop; so does
// its next part after a turn that nobody took (the writers still show after
// it and none committed), so that it still goes on beside a writer that
// shows itself waiting and never comes.
constexpr int kQuietMs = 1200;
constexpr int kStepAsideMs = 2000;
constexpr int kBackgroundShareMs = 250;
// After each part, the writers that wait for the file are let in first;
// the part's writer waits for them at most this long.
constexpr int kTurnMs = 250;
// A writer that waits for another writer of a file tries again after these
// pauses (the last one repeated) until its busy timeout: SQLite's own
// schedule, so that a wait costs no more than SQLite's own. While it waits
// it is seen as waiting (a shared lock of the file's lock file), which is
// what lets it in between another writer's parts.
constexpr int kRetryMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
// A run, a delete or a reservation that meets a busy store waits in slices
// of this length, calling the waiting hook between them (a window
// repaints), up to this many busy timeouts; then it fails with Busy. A
// slice ends at a try, the pauses go on from one slice to the next and the
// writer stays seen as waiting between them: the slices try and wake as
// often as one wait does.
constexpr int kSliceMs = 200;
constexpr int kWaitFactor = 12;
// The end of the program waits this long at most for its background work
// to stop (each job stops after the step it is in).
constexpr int kStopMs = 1000;
// A statement whose database server has not answered for kServerNoticeMs
// is told (setServerWaitHook, Server.h: the window says it waits for the
// server, offers Cancel and keeps repainting). The program stops waiting by
// itself only for a connection shown dead: over TCP, one on which nothing of
// the server has come for kConnectionDeadMs while something was unanswered
// (the system's keepalive probes and tcp_user_timeout say so; a Unix socket
// tells a dead server at once). A server that is slow, at work, waiting for
// a lock or whose process stopped is waited for until it answers or the user
// leaves the wait: a statement is never given up on a guess. From
// kServerLeaveAskMs on, the hook is asked whether the user has left the
// wait; once he has, the statement is cancelled on the server, its session
// ended there when the server takes the word within kServerLeaveMs, and
// closed.
constexpr int kServerNoticeMs = 2000;
constexpr int kConnectionDeadMs = 30000;
constexpr int kServerLeaveAskMs = 250;
constexpr int kServerLeaveMs = 600;
// The server ends by itself a session of this program whose workstation is
// gone: one idle inside a transaction for kServerIdleInTransactionMs, and
// over TCP one from whose workstation nothing has come for
// kConnectionDeadMs while something was unanswered (the server's own
// keepalive probes and tcp_user_timeout). So no lock outlives the window
// that took it by more than kServerSessionEndMs.
constexpr int kServerIdleInTransactionMs = 60000;
constexpr int kServerSessionEndMs = 90000;
}  // namespace waits

struct RunTable {
    QString table;
    QString runColumn;   // the column that holds the run id
};

// The rows of one run written into the store. Nothing is locked until the
// first row is written; on a file the rows go in parts (above), each
// committed alone, with the writers that wait let in after each; on a
// server the run's rows lock nothing that another run needs and go in one
// transaction. A part that meets a busy store waits as waitForStore does.
// Not committed (an error, a return), what was written is rolled back, and
// the rows of parts already committed are deleted. Inside a transaction
// already open it is a plain savepoint.
class RunWrite {
public:
    RunWrite(const ConnPtr& cn, qint64 runId, QList<RunTable> tables);
    ~RunWrite();
    RunWrite(const RunWrite&) = delete;
    RunWrite& operator=(const RunWrite&) = delete;

    void commit();
    // Runs `step` (a short transaction of its own, such as reserving keys)
    // with no part of the run open: the part open is committed first.
    void outsidePart(const std::function<void()>& step);
    qint64 runId() const { return m_runId; }

private:
    friend class Connection;
    void beforeWrite();
    void afterWrite();
    void beginPart();
    void endPart();

    ConnPtr m_cn;
    qint64 m_runId;
    QList<RunTable> m_tables;
    std::unique_ptr<Transaction> m_part;   // the part open (or the savepoint inside another transaction)
    bool m_nested = false;
    bool m_committedParts = false;
    bool m_done = false;
    qint64 m_partStarted = 0;              // ms of the open part's start (monotonic)
};

// Deletes one run's rows from its tables without holding the store for
// longer than a moment: on a file by spans of row ids in parts, each
// committed alone, the waiting writers let in after each; on a server in
// one transaction that locks only the run's own rows. Waits for a busy
// store as waitForStore does. `goOn`, when given, is asked between parts:
// false stops the delete there (the rest of the rows stay); returns whether
// every row was deleted.
bool deleteRunRows(const ConnPtr& cn, qint64 runId, const QList<RunTable>& tables,
                   const std::function<bool()>& goOn = {});

// What a run or a delete calls while it waits for a busy store, and a
// delete between its parts (a window repaints and says why it waits): only
// on the thread that set it. And how long a wait lasts at most.
enum class StoreWait {
    Waiting,   // between the slices of a wait for another writer of the store
    Over,      // that wait has ended: the store was got, or the wait gave up
    Working,   // between the parts of a long delete: nobody is waited for
};
void setStoreWaitHook(std::function<void(StoreWait)> hook);
int storeWaitLimitMs(const ConnPtr& cn);
// Runs `attempt` (a short transaction of the store, tried again whole) until
// it gets past a busy store: slices of waits.kSliceMs with the hook between
// them, up to the limit, then Busy in words of its own. `goOn`, when given,
// is asked between slices: false gives up with Busy at once.
void waitForStore(const ConnPtr& cn, const std::function<void()>& attempt, const std::function<bool()>& goOn = {});

// Work that nobody waits for (removing the runs whose owners have ended),
// done on a thread of its own with a connection of its own to the store
// (Connection::reopener, taken when the job is asked for) while the program
// takes input. One job of a name runs at a time for a store: asked for
// again while it runs, it runs once more after it. `goOn` turns false once the connection `store` has closed
// or the work is being stopped; the job then ends after its current part.
// A failure of the job is logged, never shown.
using BackgroundJob = std::function<void(const ConnPtr& cn, const std::function<bool()>& goOn)>;
void runInBackground(const ConnPtr& store, const QString& name, BackgroundJob job);
// Waits until no background job runs, at most `ms` (-1: as long as it
// takes); true when none runs.
bool waitForBackgroundWork(int ms = -1);
// Stops every background job after the step it is in (a part of a delete,
// a slice of a wait) and waits for them, at most `ms` (-1: as long as they
// take); no job starts after it. True when none runs any more. The end of
// the process's main thread (the return from main, or exit()) calls it
// before any static object is destroyed, and waits as long as the jobs
// take: nothing that a job uses goes while it runs.
bool stopBackgroundWork(int ms = waits::kStopMs);
// The end of the program's main: stops the background work; where a job has
// not stopped within waits::kStopMs (a statement that a server does not
// answer), the process ends at once with `status`, as nothing more of the
// program may run beside the job. Returns `status`.
int endBackgroundWork(int status);

}  // namespace db

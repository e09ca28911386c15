// The back end of an installation: its database files in the program folder
// (the default), or one PostgreSQL database on a server shared by several
// workstations, where each database file becomes a schema of that database.
//
// The choice lives in the program folder's installation settings,
// Installation.ini:
//
//   [Database]
//   Backend=server          ; "files" (or no file at all): the local files
//   Host=db.example.lan     ; a host name, or a folder holding the server's socket
//   Port=5432
//   Name=quorvel            ; the database
//   User=stores
//
// A password is never kept there: the server's own password file
// (~/.pgpass, or the file PGPASSFILE names) supplies it.
//
// Connection::open(path) reads the settings of the file's folder: on a server
// installation it opens the file's schema instead, so callers that open an
// installation's files by path work on both back ends unchanged.
#pragma once

#include "platform/db/Database.h"

#include <atomic>
#include <functional>

namespace db {

// What a statement calls while it waits for its database server, on the
// thread that set the hook only. From waits::kServerLeaveAskMs on it asks,
// with Quiet (nothing to show yet), whether the user has left the wait;
// past waits::kServerNoticeMs it tells the wait now and then with the time
// waited, as Waiting (no answer), Working (the server is at work on the
// statement) or Confirming (a commit was sent, its answer awaited): a window
// says so, offers to leave the wait and repaints. Then Over once when the
// answer came, or Ended when the wait ended without it (left, or the
// connection lost). The hook answers true when the user has left the wait.
// Busy: the wait is for work that another thread does with the server on
// this thread's behalf (a report's read-ahead or layout), whose state is not
// known here.
enum class ServerWait { Quiet, Waiting, Working, Confirming, Busy, Over, Ended };
void setServerWaitHook(std::function<bool(ServerWait, qint64 waitedMs)> hook);

// Waits on the calling thread for work that another thread does for it and
// that waits for the server (a report's read-ahead, a layout behind its
// window): `ready(ms)` waits at most `ms` for that work and answers whether
// it is there. The wait is told and can be left as a statement's own (Busy
// past waits::kServerNoticeMs; off the hook's thread, the thread's leave
// flag). True once ready; false when the wait was left: the caller then
// stops that work (sets the leave flag that the other thread's waits look
// at) and says so.
bool awaitServerWork(const std::function<bool(int ms)>& ready);

// Asks `check` (an unanswered commit's, DbError::commitCheck) from a thread
// of its own while the calling thread waits as for any of the server's work
// (awaitServerWork: told past a few seconds, and left by the user). Once,
// or with `untilTold` again until the server says Kept or NotKept (a
// question waits a few seconds at most, a quarter second apart). The
// answer; when the wait was left, the last question's answer (NotKnownYet
// before any), as it is with no check.
CommitCheck::Outcome askCommit(const std::shared_ptr<const CommitCheck>& check, bool untilTold);

// How a wait for the server that was left fails: ConnectionLost, numbered
// DbError::kNoAnswer, in the words of leftReadMessage(what) (for a wait that
// was not a statement's own: awaitServerWork's, a report's wait for its
// reads; `what`: what was being read, Connection::readWords).
DbError leftWaitError(const QString& what = QString());

// A thread without the hook (a report's layout behind its window, its
// read-ahead) may name a flag that leaves its waits for the server once set
// (asked as the hook is): whoever stops the thread's work sets it, so that
// waiting for the thread's end is never held up by a server that does not
// answer. Null: none. The thread's own setting.
void setThreadWaitLeaveFlag(const std::atomic_bool* flag);
const std::atomic_bool* threadWaitLeaveFlag();

struct ServerAddress {
    QString host;       // empty: the server's default socket
    int port = 5432;
    QString database;
    QString user;       // empty: the operating system's user name
    // The IP address to reach the host at (libpq's hostaddr), for a session
    // that must reach the very server another one did; empty: the host's
    // name is looked up.
    QString hostAddr;
};

struct InstallationBackend {
    bool server = false;
    ServerAddress address;
};

// The schemas of a server installation are looked at (their owners, the
// rights to put code there, what other roles made there) by the first
// session of this process that opens each of them: a schema found safe is
// not looked at again until this is called. The program calls it when a
// company is chosen, with the company's files: the first session that
// looks at one of them looks at all of them in the same question.
void checkPathsAgain(const QStringList& files = {});

// How a database file of an installation is named to the user ("the data
// of Company, year 2024-2025"), by the program that opens it, for the
// words of a server's refusal to open it. Kept for the process.
void nameStore(const QString& file, const QString& words);

// True when two addresses name the same server database.
bool sameServerDatabase(const ServerAddress& a, const ServerAddress& b);

// A name in double quotes, its own quotes doubled.
QString quoteIdentifier(const QString& name);

// A text as a literal for a statement that cannot take parameters (several
// sent in one round trip): its quotes doubled, and its backslashes too in
// the E'' form, which reads the same whatever standard_conforming_strings is.
QString quoteLiteral(const QString& text);

// Reads the installation settings of a program folder. No settings file means
// the local files. Sections and keys are read without regard to case. Throws
// DbError (CannotOpen) for settings that cannot be used: an unknown back end,
// a server without a database, a password key in any section (the message
// names the file and the line).
InstallationBackend readInstallationBackend(const QString& folder);

// Writes the settings that name a server (used by the installation tool),
// readable by the file's owner only; other sections of the file are kept.
void writeInstallationBackend(const QString& folder, const InstallationBackend& backend);

// The schema that stands for a database file on a server: its base name in
// lower case, every character other than a letter, digit or "_" as "_".
QString schemaForFile(const QString& fileName);

// True when the database file of an installation exists: the file, or on a
// server installation its schema.
bool databaseExists(const QString& path);

// Removes a database file of an installation with its journal files, or on a
// server installation drops its schema with everything in it.
void removeDatabase(const QString& path);

// True when the connection is the database file `path` of an installation:
// the same file, or on a server installation the file's schema.
bool isDatabase(const Connection& cn, const QString& path);

// Copies a database of an installation to a missing one: the file, or on a
// server installation its schema with every table, row, index and key
// trigger. Throws DbError (CannotOpen) when the copy cannot be made.
void copyDatabase(const QString& from, const QString& to);

// Refreshes the query planner's statistics of one database of an
// installation: ANALYZE of the file, or on a server VACUUM ANALYZE of the
// tables of the connection's schema only (the vacuum also marks new rows
// visible to all, so lookups answered from an index need not read the table;
// a bare statement there would read every schema of the server database and
// warn about the system tables that only a superuser may touch). Not inside
// a transaction.
void analyzeDatabase(const ConnPtr& cn);

// After a report run's rows are committed: a server's planner counts none
// for the new run id until its own upkeep takes the tables' statistics
// again, and a large run's read planned for none (nested loops) runs for
// minutes. When the run wrote rows, the tables' statistics are taken again
// from a small sample (tens of milliseconds whatever the tables hold). A
// failure only leaves the older statistics; a lost session is still raised.
// Nothing on files.
void refreshRunStatistics(const ConnPtr& cn, const QStringList& tables, qint64 rows);

// A server connection that closes leaves its session open for the next
// connection to the same database (a few, for minutes). This closes those
// left to `database`, or every one when it is empty: before the database is
// dropped, or when nothing is to stay connected.
void closeIdleSessions(const QString& database = QString());

}  // namespace db

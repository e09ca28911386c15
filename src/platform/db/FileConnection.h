// The file back end: one SQLite database file (or a private one in memory).
#pragma once

#include <QElapsedTimer>
#include <QSet>

#include "platform/db/Database.h"

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

namespace fs {
class OwnedFolder;
}

struct sqlite3_stmt;

namespace db {

// Binds one value as the file back end stores it: Null (a null text is the
// empty text), whole numbers, doubles, ISO dates, bytes, any other value as
// its text. Returns SQLite's result code; the values are checked by callers.
int bindFileValue(sqlite3_stmt* st, int idx, const QVariant& v);

// For tests: called in each try of a source's copy (openSources) after its
// files were read and before they are looked at again, with the source
// files' paths; a test writes a source there. Empty: none.
void setSourceCopyHook(std::function<void(const QStringList&)> hook);

// For tests: the run marks' locks in `folder` (open file description locks
// of the folder, see FileConnection::marksFolder) fail with `error` (EINVAL,
// ENOLCK, ...) for connections that open the folder from now on, as on a
// file system that does not keep them. An empty folder: none.
void setRunMarkLocksRefused(const QString& folder, int error);

// Removes the private copies (openSources) that processes which no longer
// run left in the temporary folder: a merge killed before its end leaves
// its copy of the source's databases there. The next merge and the
// program's start call it; a running process's copy stays.
void RemoveLeftoverSourceCopies();

class FileConnection : public Connection {
public:
    // Opens the file; throws DbError (CannotOpen) when it cannot be opened.
    static ConnPtr open(const QString& path, Mode mode);
    static ConnPtr openMemory(const QString& name = QString());
    // Databases of another installation, read from private copies taken as
    // of one moment (Connection::openSources).
    static QList<ConnPtr> openSources(const QStringList& paths);
    // Copies the database file `from` (open in this process or not) to the
    // missing file `to` through SQLite's backup, never as the bytes of a
    // file: what its journal holds comes along, and the process's locks on
    // `from` stay. A file that is not a database is copied as a file. Throws
    // DbError (CannotOpen) and leaves no `to` on failure.
    static void copyFile(const QString& from, const QString& to);
    ~FileConnection() override;

    sqlite3* handle() const override { return m_db; }
    bool isServer() const override { return false; }
    bool isEmptyFile() const override;
    qint64 lastInsertId() const override;
    bool tableExists(const QString& table) override;
    int schemaVersion() override;
    void setSchemaVersion(int version) override;
    bool indexExists(const QString& name) override;
    QList<ColumnInfo> columnInfo(const QString& table) override;
    QList<SchemaObject> schemaObjects() override;
    QString quoteName(const QString& name) const override;
    bool crossJoinFixesOrder() const override { return true; }
    bool readsRowsInProcess() const override { return true; }
    void setCommitsDurable(bool durable) override;
    QString attach(const QString& path) override;
    void setBusyTimeout(int ms) override;
    // One step of a wait for another writer (SQLite's busy handler): false
    // once the busy timeout has passed since the first step.
    bool busyWaitStep(int count);
    void beginSlicedWait() override;
    void pauseBetweenSlices() override;
    void endSlicedWait() override;
    WriterLock waitSliceForWriterLock() override;
    void setWaitsUnseen(bool unseen) override { m_waitsUnseen = unseen; }
    RunLock lockRun(qint64 runId) override;
    RunLock lockRunInLockFile(qint64 runId) override;
    void unlockRun(qint64 runId) override;
    bool runLockKept(qint64 runId) override { return m_folderFd >= 0 && m_runMarks.contains(runId); }
    int runLockKind() const override { return kRunMarked; }
    QString runLockPlace() override;
    QString runLocksUnavailable() override;
    bool writersWaiting() override;
    void letWaitingWritersIn(int ms) override;
    std::function<ConnPtr()> reopener() const override;

    // Raises DbError from the connection's current error state.
    [[noreturn]] void raise(int rc, const QString& sql = QString()) const;
    // A prepared statement of `sql`, from the cache when one is free there
    // (*cached: it goes back to the cache); hand it back with release().
    sqlite3_stmt* prepare(const QString& sql, bool* cached);
    // Hands a statement back to the cache (or finalizes it).
    void release(sqlite3_stmt* st, bool cached);

protected:
    Recordset run(const QString& sql, const QVariantList* list, const Named* named) override;
    int runExec(const QString& sql, const QVariantList* list, const Named* named) override;
    void runScript(const QString& sql, bool guarded) override;
    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() override;
    QString beginRead(const QString& shared) override;
    void endRead() override;

private:
    FileConnection() = default;
    // Another installation's file to read (Mode::Source), from a private copy.
    static ConnPtr openSource(const QString& path);
    // Opens the SQLite handle (m_path already set) and checks that it is a
    // database; counted: the handle is on m_path itself, with its locks.
    void openHandle(const QByteArray& name, int flags, bool counted);
    sqlite3_stmt* prepareBound(const QString& sql, const QVariantList* list, const Named* named, bool* cached);
    void bind(sqlite3_stmt* st, const QVariantList& params, const QString& sql);
    void bind(sqlite3_stmt* st, const Named& params, const QString& sql);
    void bindValue(sqlite3_stmt* st, int idx, const QVariant& v, const QString& sql);

    sqlite3* m_db = nullptr;
    QString m_canonical;                  // the file as counted among the process's open files
    std::shared_ptr<fs::OwnedFolder> m_copy;   // the private copy of a source, removed after the handle
    bool m_emptyFile = false;                // the source file was copied with no bytes
    QStringList m_attached;   // files attached for reports, as f1, f2, ...

    // Prepared statements kept for reuse; when full, the least recently used
    // one that is not in use makes room, so hot statements stay.
    struct CacheEntry {
        QString sql;
        size_t hash;
        sqlite3_stmt* st;
        bool inUse;
        quint64 lastUse;
    };
    std::vector<CacheEntry> m_cache;
    quint64 m_useClock = 0;
    QElapsedTimer m_busySince;
    int m_waitStep = 0;         // the next pause of the wait's schedule (waits::kRetryMs)
    int m_slicedWaits = 0;      // sliced waits going on: the schedule goes on between slices
    bool m_sliceEnded = false;  // the last slice ended before its pause to the next try
    QElapsedTimer m_nextTry;    // started at that end; the pause is m_nextTryMs
    qint64 m_nextTryMs = 0;
    qint64 nextPause();         // the schedule's next pause, the step taken

    // The lock file beside the database (its path and "-runs"): its first
    // byte locked shared by the writers that wait for the database (see
    // waits in Runs.h), and, for runs of earlier builds, a byte of it for
    // each run's lock. Opened through this connection's own descriptor, so
    // its locks are this connection's (open file description locks),
    // whichever thread or other open of the file. Made beside the database
    // with the database file's owner, writable by whoever may read the
    // database file. Its place (runLockPlace) is its inode.
    int lockFile(bool create);
    QByteArray lockFileName() const;
    // Whether the file at the lock file's path is another one than the one
    // this connection has open (deleted, replaced).
    bool lockFileReplaced() const;
    // Closes a lock file that was replaced, when this connection holds no
    // lock there but its own waiting mark: the next use opens the one at
    // the path.
    void forgetReplacedLockFile();
    void markWaiting(bool waiting);
    // The folder of the database, where a run's mark is held: a shared lock
    // of one byte, at the run's id past a base of the database file's own
    // (its inode), taken through this connection's own descriptor of the
    // folder. Nothing done to the lock file touches it, and a folder cannot
    // be replaced while the database lies in it.
    int marksFolder();
    off_t markByte(qint64 runId) const { return m_markBase + off_t(runId); }
    // A lock of the folder's byte `at`: cmd F_OFD_SETLK (`*type` the lock
    // taken or F_UNLCK) or F_OFD_GETLK (`*type` becomes what another holds,
    // F_UNLCK for none). False with errno set when the file system refuses
    // it: then no run can be marked here, and m_markLockError keeps it.
    bool markLock(int cmd, short* type, off_t at);
    // Whether the folder's file system keeps the marks' locks: a lock of the
    // byte of run id 0 (no run's) taken and let go, once.
    bool marksKept();
    Mode m_mode = Mode::OpenExisting;
    bool m_durable = true;         // commits synced (synchronous=FULL)
    int m_lockFd = -1;
    QString m_lockPlace;
    int m_lockError = 0;           // errno of the last failed open of the lock file
    QSet<qint64> m_lockFileLocks;  // the runs (of earlier builds) locked in the lock file
    int m_folderFd = -1;
    off_t m_markBase = 0;
    int m_folderError = 0;         // errno of the last failed open of the folder
    int m_markLockError = 0;       // errno of a mark's lock that the folder's file system refused
    int m_markFault = 0;           // for tests: what the marks' locks fail with (setRunMarkLocksRefused)
    bool m_marksKept = false;      // a mark's lock was taken in the folder
    QSet<qint64> m_runMarks;       // the runs whose marks it holds
    // BEGIN IMMEDIATE: SQLite's result code, the error the connection's
    // (raise), the waiting mark left as it is.
    int beginImmediate();
    sqlite3_stmt* m_beginImmediate = nullptr;   // its statement, prepared at the first BEGIN
    bool m_waitsMarked = false;    // a BEGIN's wait shows itself
    bool m_waitsUnseen = false;    // ... unless its work gives way to every other writer
    bool m_markedNow = false;      // the first byte is held shared now
};

}  // namespace db

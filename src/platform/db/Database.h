// Database layer: connections, recordsets with fields read by name,
// transactions and errors that callers can branch on. `Connection` is one
// interface with two implementations: an SQLite file (FileConnection.h, the
// default) or, for an installation whose settings name a server, one schema
// of a PostgreSQL database (ServerConnection.h, settings in Server.h). What
// differs between the two dialects and matters to the rest of the program is
// asked of the connection (its capabilities below), never decided by callers.
//
// Every value from outside the program's own constants reaches SQL as a bound
// parameter: "?" in the text and the value in a list, or ":Name" in the text
// and the value under that name in a db::Named map (for long inserts).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace db {

class RunWrite;

// What kind of failure an error is; callers branch on this, never on the text.
enum class ErrorKind {
    Other,
    Busy,          // the file is locked by another writer: "another user on the same bill"
    MissingTable,  // the statement names a table the file does not have
    CannotOpen,    // the file is missing, unreadable or not a database
    Constraint,    // a key clash or another constraint refused the write
    Syntax,        // the statement itself is wrong
    Misuse,        // the program asked for something impossible (a key of 0, ...)
    ConnectionLost, // the server's session broke; the next statement opens a new one
    Changed,       // a source read without its locks changed while it was read: someone was writing it
    Denied         // the server does not give the login a right the statement needs (deniedMessage)
};

// The words of a statement that the server refused for want of a right:
// which right the workstation's login lacks on which object, both taken
// from the server's own text (`serverText`: "permission denied for table|
// sequence|schema|function X", "... for column "c" of relation "t"", "must
// be owner of table X") and the statement (`sql`): on a table, the right
// of the place where the statement names it (add rows to, change, remove
// rows from, lock, refer to; read elsewhere); on a sequence, take numbers
// from (nextval, an insert's default), set (setval) or read; on a schema,
// use (make objects in, for a create); on a function, run; an owner's
// right, change or remove. Then that the server's administrator gives it,
// and the server's own text. The login is not named: no error carries a
// value of the connection's settings.
QString deniedMessage(const QString& sql, const QString& serverText);
// The same words for a right and an object that the caller names ("change",
// "the tables of the schema s").
QString deniedRightMessage(const QString& right, const QString& object, const QString& serverText);
// Whether `description` holds such words (alone, or inside another's).
bool isDeniedMessage(const QString& description);

// The plain message of a lost server session (no statement text with it).
QString connectionLostMessage();
// The same for a session that only read (`what`: the data it read, in the
// words its opener gave the connection, Connection::readWords): nothing was
// changed by it.
QString lostReadMessage(const QString& what);
// True for the words of a lost session or of a wait left without its
// answer (the messages above, noAnswerMessage and leftReadMessage).
bool isLostSessionMessage(const QString& description);
// How a wait for the database server ended without its answer: the user
// left it, or the connection was lost while a commit was on its way.
enum class WaitEnd { Left, LostAtCommit };
// The words of such an end of a write; `unsure`: once a commit was sent and
// the server could not be told to drop it, whether it was kept is not known.
// leftReadMessage: the user left a read's wait (`what` as for
// lostReadMessage; empty: not named), which changed nothing. And whether a
// message is one of those.
QString noAnswerMessage(WaitEnd how, bool unsure);
QString leftReadMessage(const QString& what);
bool isNoAnswerMessage(const QString& description);
// Words of a write refused because the server still holds a session of this
// program that was given up (its workstation's connection was cut off), and
// with it the lock the write needs; the program is ending that session.
QString heldByOwnSessionMessage();
// Words of a save refused because its commit mark could not be written (the
// marks changed while it saved): nothing was saved, and it may be saved again
// at once.
QString markFailedMessage();

// The names a database file has on disk after its own: SQLite's files beside
// it and the lock file that shows its waiting writers (Connection::writersWaiting).
inline constexpr const char* kFileSuffixes[] = {"", "-wal", "-shm", "-journal", "-runs"};

// Whether a transaction whose commit was sent, and whose answer never came,
// was kept: asked of the server once it answers again (DbError::commitCheck).
class CommitCheck {
public:
    // Kept and NotKept are final. StillHeld: the server that the save went
    // to shows its session still inside the transaction (its commit under
    // way, waiting for a standby say): the answer is still to come from
    // there. NotKnownYet: the server could not be asked (no session, no
    // answer, another server than the save's, nothing to ask with).
    enum class Outcome { NotKnownYet, Kept, NotKept, StillHeld };
    virtual ~CommitCheck() = default;
    // Asks the server once, in a session of its own, waiting `ms` at most
    // (less once `stop` is set) and never through the windows' wait hook:
    // for a thread of its own.
    virtual Outcome ask(int ms, const std::atomic_bool* stop = nullptr) const = 0;
};

// The checks of saves whose commit went unanswered on the calling thread,
// kept until someone takes them (the program tells their outcome: a window
// its own document's, ui::TellUnansweredCommits the rest). A connection
// notes one when it raises such an error; taking them empties the list.
// Only the last few, and none older than a minute, are kept.
void noteUnansweredCommit(std::shared_ptr<const CommitCheck> check);
std::vector<std::shared_ptr<const CommitCheck>> takeUnansweredCommits();
// Whether a message carries the words of a commit whose outcome is not known
// yet (noAnswerMessage(how, true)).
bool isCommitNotKnownMessage(const QString& text);

class DbError : public std::exception {
public:
    DbError(ErrorKind kind, int number, QString description, QString source = QString());
    ErrorKind kind() const { return m_kind; }
    int number() const { return m_number; }
    const QString& description() const { return m_description; }
    // More of the same, for a box's details: a long list that the
    // description names only in part (empty: none).
    const QString& details() const { return m_details; }
    void setDetails(QString details) { m_details = std::move(details); }
    const QString& source() const { return m_source; }
    bool isBusy() const { return m_kind == ErrorKind::Busy; }
    // A write refused because another row holds its key (a primary or
    // unique key), as both back ends number it.
    bool isKeyTaken() const { return m_kind == ErrorKind::Constraint && (m_number == 1555 || m_number == 2067); }
    bool isConnectionLost() const { return m_kind == ErrorKind::ConnectionLost; }
    // A right that the login lacks: doing it again changes nothing until it is given.
    bool isDenied() const { return m_kind == ErrorKind::Denied; }
    // A server session given up, with words of its own (noAnswerMessage): the
    // user left the wait, or it was lost at a commit; kNoAnswerAtCommit: a
    // commit was sent and whether the transaction was kept is not known.
    static constexpr int kNoAnswer = 4100, kNoAnswerAtCommit = 4101;
    // A Busy whose lock is held by a session of this program that was given up.
    static constexpr int kHeldByOwnSession = 4102;
    bool isHeldByOwnSession() const { return isBusy() && m_number == kHeldByOwnSession; }
    // A write whose commit mark failed (markFailedMessage): nothing was kept.
    static constexpr int kMarkFailed = 4103;
    bool isNoAnswer() const { return isConnectionLost() && (m_number == kNoAnswer || m_number == kNoAnswerAtCommit); }
    // For kNoAnswerAtCommit: what tells, once the server answers again,
    // whether the transaction was kept (null when nothing can).
    const std::shared_ptr<const CommitCheck>& commitCheck() const { return m_commitCheck; }
    void setCommitCheck(std::shared_ptr<const CommitCheck> check) { m_commitCheck = std::move(check); }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    std::shared_ptr<const CommitCheck> m_commitCheck;
    ErrorKind m_kind;
    int m_number;
    QString m_description;
    QString m_details;
    QString m_source;
    QByteArray m_what;
};

class Connection;
struct ServerAddress;
struct ServerStatement;
using ConnPtr = std::shared_ptr<Connection>;

// Values of named parameters (":Qty" in the text, "Qty" as key; names are
// matched without regard to case). Every parameter of the statement needs a
// value and every value a parameter, so a misspelt name fails loudly.
class Named {
public:
    explicit Named(QVariantMap values) : m_values(std::move(values)) {}
    const QVariantMap& values() const { return m_values; }

private:
    QVariantMap m_values;
};

// How a back end hands out the rows of one statement (see the implementations).
class Cursor {
public:
    virtual ~Cursor() = default;
    // Moves to the next row; false at the end (and after it).
    virtual bool step() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    // A value of the current row, the index already checked.
    virtual QVariant value(int i) const = 0;
};

// The rows of one statement, read forward. Field names are matched without
// regard to case. A recordset keeps its statement until it is destroyed.
class Recordset {
public:
    Recordset() = default;
    // Made by a back end from its cursor (the connection is kept alive with it).
    Recordset(std::shared_ptr<Connection> cn, std::unique_ptr<Cursor> cursor, QString sql);
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset();

    // Moves to the next row; false at the end. The first call moves to the first row.
    bool next();
    // True when the statement returned no row at all (looks ahead once if needed).
    bool isEmpty();
    bool eof() const { return m_done; }

    int columnCount() const;
    QString columnName(int i) const;
    int indexOf(const QString& name) const;   // -1 when there is no such column
    bool hasField(const QString& name) const { return indexOf(name) >= 0; }

    // Value of the current row: an invalid QVariant is never returned; Null is QVariant(nullptr_t).
    QVariant value(int i) const;
    QVariant value(const QString& name) const;  // throws DbError for an unknown column
    QVariant operator[](const QString& name) const { return value(name); }
    QVariant operator[](int i) const { return value(i); }
    bool isNull(const QString& name) const;

    // Convenience readers with the neutral value for Null.
    QString str(const QString& name) const;
    double num(const QString& name) const;
    qint64 lng(const QString& name) const;
    QDate date(const QString& name) const;

private:
    void step();

    // Destroyed before the connection: the cursor may hold one of its statements.
    std::shared_ptr<Connection> m_cn;
    std::unique_ptr<Cursor> m_cursor;
    bool m_started = false;   // next() has been called at least once
    bool m_peeked = false;    // a row was fetched by isEmpty() and not yet handed out
    bool m_done = false;
    bool m_hasRow = false;
    QString m_sql;
    QHash<QString, int> m_names;
};

// All rows of a statement held in memory, with a current row that can be
// moved anywhere (for look-ups that search the same rows more than once).
class Table {
public:
    QStringList columns;
    QList<QVariantList> rows;
    int current = 0;

    int size() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    int indexOf(const QString& name) const;
    QVariant value(int row, const QString& name) const;
};

// A column of a table as the back end keeps it.
struct ColumnInfo {
    QString name;
    QString type;        // as declared
    QString collation;   // empty for the default
    QVariant dflt;       // the default's SQL text; Null for none
};

// A table or index of a database with the statement that makes it.
struct SchemaObject {
    QString type;    // "table" or "index"
    QString name;
    QString table;   // the table an index belongs to (the table itself for a table)
    QString sql;     // the making statement; empty when the back end does not keep it
};

// One open database: a file or a server schema. Shared by every slot that
// refers to the same connection.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Source: a database of another installation to read, which other
    // workstations may write meanwhile, and beside which nothing may be left
    // (a reader's -wal or -shm there would stop its owner saving). A file is
    // never opened there with SQLite's locks: it is read from a private copy
    // (see openSources). On a server every transaction of the session is
    // read-only.
    enum class Mode { OpenExisting, CreateIfMissing, ReadOnly, Source };

    // Opens the file, or on a server installation (the settings of the
    // file's folder) its schema; throws DbError (CannotOpen) when it cannot be opened.
    static ConnPtr open(const QString& path, Mode mode = Mode::OpenExisting);
    // Databases of another installation to read (Mode::Source), as of one
    // moment. Files are copied into a private folder that goes with the
    // connections: each file with its -wal and -journal, all of them read
    // between two looks (place, size, times) that must agree, else taken
    // again, and after a few tries refused with Changed. A file this process
    // holds open itself is copied through SQLite, which keeps its locks. The
    // connections read the copies and name the source files (path()). On a
    // server each schema is opened as Mode::Source (a ReadSnapshot then gives
    // one moment). Throws DbError (CannotOpen, Changed) naming the file.
    static QList<ConnPtr> openSources(const QStringList& paths);
    // A private database in memory, for work tables and tests; `name` is what
    // path() gives (a stand-in for another database), else ":memory:".
    static ConnPtr openMemory(const QString& name = QString());
    // One schema of a server database (made when missing with CreateIfMissing);
    // throws DbError (CannotOpen) when the server or the schema cannot be reached.
    static ConnPtr openServer(const ServerAddress& server, const QString& schema, Mode mode = Mode::OpenExisting);
    virtual ~Connection();
    // One object owns the handle: a copy would close it twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return m_path; }
    virtual sqlite3* handle() const { return nullptr; }   // the SQLite handle of a file; null on a server
    virtual bool isServer() const = 0;
    // True for a database file of no bytes (never written, or emptied); a
    // server schema is never one.
    virtual bool isEmptyFile() const { return false; }
    const QString& schemaName() const { return m_schema; }   // the server schema; empty for a file
    // What the database holds in the words its user knows it by ("the
    // masters of ..."), given by whoever opens it, for the words of a read
    // that failed (lostReadMessage). Every connection of the process to the
    // same database (path()) takes them, those opened later included (a
    // report's own, a reopened one). Empty when nobody named it.
    void setDisplayName(const QString& words);
    QString displayName() const;
    // What a read of it is said to read: displayName(), else the database's
    // own name.
    QString readWords() const;

    // Runs a statement that returns rows.
    Recordset query(const QString& sql, const QVariantList& params = {});
    // Reads every row of a statement into memory.
    Table fetchAll(const QString& sql, const QVariantList& params = {});
    // Runs a statement that returns no rows; returns the number of rows changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // The same with named parameters.
    Recordset query(const QString& sql, const Named& params);
    int exec(const QString& sql, const Named& params);
    // Runs several statements separated by semicolons, without parameters.
    void execScript(const QString& sql);
    virtual qint64 lastInsertId() const = 0;

    // Inserts rows of one table, each a list of values in the order of
    // `columns`. A file runs one prepared insert a row; a server sends many
    // rows a statement (a round trip for a batch, not a row). The values are
    // checked as any statement's are before anything is written.
    virtual void insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows);

    virtual bool tableExists(const QString& table) = 0;
    QStringList columnsOf(const QString& table);

    // Capabilities: what differs between the back ends, asked of the connection.
    // The schema version the database is at (0 for a new one), and its setting.
    virtual int schemaVersion() = 0;
    virtual void setSchemaVersion(int version) = 0;
    virtual bool indexExists(const QString& name) = 0;
    // The columns of a table with their declarations.
    virtual QList<ColumnInfo> columnInfo(const QString& table) = 0;
    // The tables and then the indexes of the database, in the order they were made.
    virtual QList<SchemaObject> schemaObjects() = 0;
    // A name quoted in the spelling that the back end gives the same name unquoted.
    virtual QString quoteName(const QString& name) const = 0;
    // True when "A CROSS JOIN B" makes the planner read A first; otherwise a
    // statement that must read one table by the other's keys says so with a
    // correlated sub-query.
    virtual bool crossJoinFixesOrder() const = 0;
    // True when a statement's rows come from a database inside this process:
    // reading many rows and adding them up in the program then costs less
    // than a join and a grouping in SQL. False when every row travels over a
    // connection, and the database should group them before they do.
    virtual bool readsRowsInProcess() const = 0;
    // Runs statements that change rows, each with its own values, none of
    // them reading or changing rows that another of them changes: as one
    // statement (one round trip) where the back end can, else one by one.
    virtual void execTogether(const QStringList& statements, const QList<QVariantList>& params);
    // Whether a commit returns only once it is safe on the disk (the default).
    // Off for a database of throw-away rows: a power cut may lose its last
    // commits but never leaves it inconsistent. A server keeps its own setting.
    virtual void setCommitsDurable(bool durable) = 0;
    // Makes another database of the installation readable through this
    // connection (for a report that reads several files) and returns the name
    // that qualifies its tables ("main" for the connection's own database).
    // Throws DbError (CannotOpen) for a database that cannot be reached so.
    virtual QString attach(const QString& path) = 0;
    // On a server: the stores chosen (checkPathsAgain) looked at in this
    // connection's session (SchemaPath.h), so that their own sessions open
    // without a look of their own; what it finds unsafe is looked at again
    // by the store's own session, which tells it. Nothing on files.
    virtual void lookAhead() {}

    // Milliseconds a writer waits for another writer before it gives up with Busy.
    virtual void setBusyTimeout(int ms) = 0;
    int busyTimeout() const { return m_busyMs; }
    // A wait of several busy timeouts in a row (waitForStore's slices):
    // between beginSlicedWait and endSlicedWait a slice ends at a try that
    // found the store busy, the pause to the next try is taken by
    // pauseBetweenSlices, and the tries go on from where the last slice left
    // them; the writer stays seen as waiting between slices. So the sliced
    // wait tries and wakes as often as one wait of its whole length.
    virtual void beginSlicedWait() {}
    virtual void pauseBetweenSlices() {}
    virtual void endSlicedWait() {}
    // One slice of a sliced wait spent waiting for the writer's lock alone,
    // with nothing of the work begun: Free once the lock could be taken (it
    // is let go at once; the writer stays seen as waiting until its work
    // begins), Busy when the slice ended with the store still busy, Unknown
    // where this connection cannot wait so (a server, a transaction open):
    // the work itself is tried instead. A slice that ends so costs no more
    // than a try of the lock: no statement of the work is begun again.
    enum class WriterLock { Free, Busy, Unknown };
    virtual WriterLock waitSliceForWriterLock() { return WriterLock::Unknown; }
    // Work that nobody waits for (the removal of ended runs): its waits for
    // the store do not show, so no other writer's part ends early for it or
    // waits for it between parts (a file; a server's runs take no turns).
    virtual void setWaitsUnseen(bool unseen) { Q_UNUSED(unseen); }

    int transactionDepth() const { return m_depth; }

    // Called before and after every statement that writes rows (exec,
    // insertRows, the row writers): a run's rows being written (RunWrite)
    // begin and end their parts here.
    void aboutToWrite();
    void wrote();
    // Whether a run's rows are written in parts, each committed alone, so
    // that other writers of the store get their turn between them (a file:
    // one writer at a time); false where a run's own rows lock nothing that
    // another run needs (a server).
    virtual bool writesRunInParts() const { return true; }

    // The lock of a report run (Runs.h), held by this connection until
    // unlockRun or its end: on a file the run's mark, a shared lock of a
    // byte of the database's folder (held by this connection's own open of
    // the folder, whatever becomes of the files in it); on a server a lock
    // of this session. A process that ends, or a session that the server
    // ends, lets its locks go. Never waits. Taken: this connection holds it
    // now; Held: a connection holds it already, this one or another, in this
    // process or another; Unknown: it cannot be told here (the folder cannot
    // be read, runLocksUnavailable says why).
    enum class RunLock { Taken, Held, Unknown };
    virtual RunLock lockRun(qint64 runId) = 0;
    // The lock of a run of an earlier build, which on a file locked a byte
    // of the lock file beside the database (a run kept with LockHeld 1);
    // the same as lockRun on a server. Let go by unlockRun as well.
    virtual RunLock lockRunInLockFile(qint64 runId) { return lockRun(runId); }
    virtual void unlockRun(qint64 runId) = 0;
    // How this connection's runs are locked, as a run's entry keeps it
    // (WorkRun.LockHeld): a run lock (a server session's), or a run's mark
    // (a file).
    static constexpr int kRunLocked = 1;
    static constexpr int kRunMarked = 2;
    virtual int runLockKind() const { return kRunLocked; }
    // Whether this connection holds the run's lock and has held it without
    // a break since it took it (a server asks its session, one round trip):
    // nobody could remove the run meanwhile.
    virtual bool runLockKept(qint64 runId) = 0;
    // Whether this connection took the run's lock and lost it with a server
    // session that broke, and has not taken it again since: another
    // workstation may have removed the run meanwhile. Never on a file,
    // whose locks last as long as the connection.
    virtual bool runLockLost(qint64 runId) const
    {
        Q_UNUSED(runId);
        return false;
    }
    // On a file, the lock file beside the database as every workstation
    // names it (its inode): where the runs of earlier builds were locked. A
    // free lock there proves nothing of a run locked in another lock file
    // (the one at the path was deleted or replaced since). Empty on a server
    // and where no lock file can be opened.
    virtual QString runLockPlace() { return QString(); }
    // Why no report run can be made here, in words for the operator (what
    // cannot be read or written, and what to do); empty when one can.
    virtual QString runLocksUnavailable() { return QString(); }
    // Whether a run's rows are being written on this connection now (RunWrite).
    bool writesRun() const { return m_run != nullptr; }
    // Whether another writer waits for the database now (a file: it shows
    // itself while it waits, in the lock file beside the database, which the
    // first call makes when it is missing, so that writers that begin to
    // wait after it are seen; never on a server, whose runs are not written
    // in parts and whose writers queue for its locks).
    virtual bool writersWaiting() { return false; }
    // Between the parts of a run written in parts: lets the writers that
    // wait for the database in at once, waiting until none waits or `ms`
    // has passed (nothing to do on a server).
    virtual void letWaitingWritersIn(int ms) { Q_UNUSED(ms); }
    // Another connection to the same database: what opens it, made of copies
    // of this connection's settings, so that another thread may call it.
    virtual std::function<ConnPtr()> reopener() const = 0;
    ConnPtr reopen() const { return reopener()(); }

    // How many statements were compiled so far (the statement cache's misses).
    qint64 statementsPrepared() const { return m_prepared; }

protected:
    friend class Transaction;
    friend class ReadSnapshot;
    friend class RunWrite;
    Connection() = default;

    // The back end's side of query/exec (the values already checked): exactly
    // one of `list` and `named` is given.
    virtual Recordset run(const QString& sql, const QVariantList* list, const Named* named) = 0;
    virtual int runExec(const QString& sql, const QVariantList* list, const Named* named) = 0;
    // Runs a script; `guarded` (inside a transaction) undoes it whole when a
    // statement of it fails, and the transaction goes on.
    virtual void runScript(const QString& sql, bool guarded) = 0;
    // The outermost transaction: begins it (with the back end's writer lock),
    // commits it, rolls it back (also after a failure; never throws for a
    // transaction that is no longer open).
    virtual void beginWrite() = 0;
    // The outermost transaction of rows that are the writer's alone (a
    // run's rows under its own id): a server takes no lock of the schema
    // for it; a file has one writer at a time and begins as beginWrite.
    virtual void beginOwnRows() { beginWrite(); }
    virtual void commitWrite() = 0;
    virtual void rollbackWrite() = 0;
    // A read-only transaction that keeps one state of the database until
    // endRead: `shared` is a snapshot of another session of the same server
    // database to take (empty: its own). Returns the snapshot that other
    // sessions may take (empty for a file).
    virtual QString beginRead(const QString& shared) = 0;
    virtual void endRead() = 0;
    // A statement of the transaction itself (SAVEPOINT, RELEASE, ...), never guarded.
    void control(const QString& sql) { runScript(sql, false); }
    // Refuses values that one of the back ends could not keep whole: text with
    // a NUL or another control character, numbers that are not finite.
    static void checkValues(const QVariantList& values, const QString& sql);

    QString m_path;
    QString m_schema;
    int m_busyMs = 5000;
    int m_depth = 0;
    int m_savepointSeq = 0;
    qint64 m_prepared = 0;
    RunWrite* m_run = nullptr;   // the run whose rows are being written, if any
};

// A write transaction. The outermost one starts with BEGIN IMMEDIATE (on a
// server: BEGIN at read committed and a transaction-level lock of the
// connection's schema), so a key taken as "largest plus one" inside it cannot
// be taken by another process or workstation at the same time; nested ones
// are savepoints. Anything not committed is rolled
// back when the object goes out of scope, also when an exception leaves it.

class Transaction {
public:
    // Store: the outermost transaction takes the writer lock of the whole
    // database (above). Rows: it writes only rows that are its own (a run's
    // rows under its id): a server takes no lock of the schema, a file
    // still has one writer at a time.
    enum class Lock { Store, Rows };
    explicit Transaction(const ConnPtr& cn, Lock lock = Lock::Store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return m_active; }

private:
    ConnPtr m_cn;
    QString m_savepoint;   // empty for the outermost transaction
    bool m_active = false;
};

// True while any write transaction (or savepoint) of any connection is open
// on the calling thread: no message box may stand then, another workstation
// would wait on the lock for as long as it does. (A thread of its own, such
// as the removal of ended report runs, holds up no box of another.)
bool writeTransactionOpen();

// One state of databases read while others write them: as long as the
// object lives, every connection added reads inside one read-only
// transaction, so that all it reads is one state of its database whatever
// other workstations save meanwhile. A file keeps SQLite's read transaction
// (a writer goes on into the -wal; what it commits is not seen); on a server
// the sessions read in REPEATABLE READ READ ONLY transactions, those added
// after the first taking the first one's snapshot, so that all of them read
// the same moment. For connections opened to be read (Mode::Source).
class ReadSnapshot {
public:
    ReadSnapshot() = default;
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // Begins the connection's read transaction; throws DbError when it cannot.
    void add(const ConnPtr& cn);
    // Ends every read transaction.
    void end();

private:
    QList<ConnPtr> m_cns;
    QString m_shared;   // the first server session's snapshot
};

// The database files that connections of this process hold open on the file
// back end, by their canonical paths: nothing but SQLite may write them.
QStringList openDatabaseFiles();

// Rows of one table gathered and written together through
// Connection::insertRows, `batchRows` at a time (and the rest by flush()).
// Rows not flushed when it is destroyed are dropped: an error path.
class InsertBatch {
public:
    InsertBatch(ConnPtr cn, QString table, QStringList columns, int batchRows = 500);
    void add(QVariantList values);
    void flush();
    int pending() const { return int(m_rows.size()); }

private:
    ConnPtr m_cn;
    QString m_table;
    QStringList m_columns;
    int m_batchRows;
    QList<QVariantList> m_rows;
};

// Value conversions shared by the whole program.
QString toIsoDate(const QDate& d);
QDate fromIsoDate(const QVariant& v);

}  // namespace db

// The server back end: one schema of a PostgreSQL database (see Server.h for
// the installation settings that choose it).
//
// A session that breaks (the server restarted, the session was ended) is
// found by the statement that meets it: that statement fails with
// ConnectionLost and a plain message, and the next statement opens a new
// session. A transaction that was open then stays failed until it is rolled
// back: nothing of it is kept, and its commit fails. When one connection of
// the process finds its session broken, the others ask theirs once before
// their next statement outside a transaction and open a new one only when
// it does not answer, so one restart is reported once and a sound session
// keeps its locks.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/IdleSessions.h"
#include "platform/db/SchemaPath.h"
#include "platform/db/Server.h"
#include "platform/db/ServerSession.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace db {

struct ServerStatement;
struct MarksFound;

class ServerConnection : public Connection {
public:
    static ConnPtr open(const ServerAddress& server, const QString& schema, Mode mode);
    ~ServerConnection() override;

    bool isServer() const override { return true; }
    qint64 lastInsertId() const override;
    void insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows) override;
    bool tableExists(const QString& table) override;
    int schemaVersion() override;
    void setSchemaVersion(int version) override;
    bool indexExists(const QString& name) override;
    QList<ColumnInfo> columnInfo(const QString& table) override;
    QList<SchemaObject> schemaObjects() override;
    QString quoteName(const QString& name) const override;
    bool crossJoinFixesOrder() const override { return false; }
    bool readsRowsInProcess() const override { return false; }
    // The statements chained in one: the first ones in a WITH, the last as its body.
    void execTogether(const QStringList& statements, const QList<QVariantList>& params) override;
    void setCommitsDurable(bool) override {}
    QString attach(const QString& path) override;
    void lookAhead() override;
    void setBusyTimeout(int ms) override;
    bool writesRunInParts() const override { return false; }
    RunLock lockRun(qint64 runId) override;
    void unlockRun(qint64 runId) override;
    bool runLockKept(qint64 runId) override;
    bool runLockLost(qint64 runId) const override;
    std::function<ConnPtr()> reopener() const override;

    // The open session as a later look at its server knows it.
    const SessionOnServer& sessionOnServer() const { return m_session; }

    // The keywords and values a session is opened with (libpq's), the
    // address's and the program's own: the connect timeout and keepalives.
    static QList<std::pair<QByteArray, QByteArray>> sessionOptions(const ServerAddress& address);
    // A keyword's value in the open session (libpq's view of it); empty
    // when none.
    QByteArray sessionOption(const char* keyword) const;

    // Runs a statement that returns rows and hands over its whole result,
    // which the caller clears (PQclear): for readers of many rows that take
    // the values straight from the server's text (RowReader).
    pg_result* queryResult(const QString& sql, const QVariantList& params);
    // A value of a result as Recordset::value gives it.
    static QVariant resultValue(const pg_result* res, int row, int column);

    // Rows in COPY's text form (a line a row, values apart by tabs), written
    // whole or not at all through COPY ... FROM STDIN: for writers of many
    // rows (RowWriter). The caller has checked the values and formed each as
    // appendCopyValue does; a fraction never goes to a whole-number column.
    void copyIn(const QString& table, const QStringList& columns, const QByteArray& data);
    // A value in COPY's text form, as the same value bound as a parameter is stored.
    static void appendCopyValue(QByteArray& out, const QVariant& v);
    // A text in COPY's text form: UTF-8, backslash, tab and line breaks escaped.
    static void appendCopyText(QByteArray& out, const QString& text);
    // For each column of the table named: true when it holds whole numbers
    // (or is not there), where COPY would refuse a fraction.
    QList<bool> wholeNumberColumns(const QString& table, const QStringList& columns);

    // Runs a statement whose answer nobody reads: inside a WholeTransaction's
    // open transaction it is queued unread like a one-row insert and travels
    // with the next statement that waits (the commit), its failure raised
    // there; elsewhere it runs at once.
    void execQueued(const QString& sql, const QVariantList& values);

    // The server's process id of the current session (for tests that end it).
    int sessionId() const;
    // Statements of a transaction run behind a savepoint each, so that one
    // that fails fails alone; false (nestable, see WholeTransaction.h) runs
    // them without it.
    void guardStatements(bool on) { m_unguarded += on ? -1 : 1; }

protected:
    Recordset run(const QString& sql, const QVariantList* list, const Named* named) override;
    int runExec(const QString& sql, const QVariantList* list, const Named* named) override;
    void runScript(const QString& sql, bool guarded) override;
    void beginWrite() override;
    void beginOwnRows() override;
    void commitWrite() override;
    void rollbackWrite() override;
    QString beginRead(const QString& shared) override;
    void endRead() override;

private:
    // insertRows through COPY: false (nothing sent) when a value would read
    // otherwise there than as a statement's parameter.
    bool copyRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows);
    // Sends the rows of one COPY and reads its result.
    void sendCopy(const QString& table, const QStringList& columns, const QByteArray& data);
    ServerConnection() = default;
    // Opens the session and sets it up for the schema; throws CannotOpen.
    void connect();
    // What the path's look found safe, and the marks found ready, are kept
    // under (SchemaPath.h): the server, database and login.
    QByteArray pathKey() const;
    // Runs `text` (no parameters: its values written in) as a statement
    // kept prepared on the session for as long as the session lives, the
    // time the pool keeps it idle included: the server plans it once a
    // session.
    Recordset keptQuery(const QByteArray& text);
    // The problems that a look at `looked` (`schema` among them) found:
    // what this session may take back it takes back, and looks again;
    // throws CannotOpen in their words while one of `schema`'s, public's
    // or the marks' keeps the schema closed. The problems left.
    QList<PathProblem> settlePathProblems(const QString& schema, QList<PathProblem> problems, bool writes, const QStringList& looked);
    // Before a statement: a transaction whose session broke stays failed; a
    // broken session outside a transaction is opened again.
    void ensureSession();
    // Whether the session answers an empty statement (asked after another
    // session of the process broke).
    bool sessionAnswers();
    // After a failure: when the session is gone, notes it and throws ConnectionLost.
    void checkLost(pg_result* res);
    [[noreturn]] void throwLost(const QString& why) const;
    [[noreturn]] void raiseServer(pg_result* res, const QString& sql);
    // `queued`: a one-row insert may be queued (see runPrepared); true when it was.
    pg_result* serverRun(const QString& sql, const QVariantList* list, const Named* named, bool* queued = nullptr);
    // `value`: the last statement's first row's last value, when it has one.
    void serverScript(const QString& sql, bool guarded, QByteArray* value = nullptr);
    pg_result* serverExecGuarded(const QByteArray& name, int count, const char* const* values, const int* lengths,
                                 const int* formats);
    // Runs what `send` queues between a savepoint and its release in one
    // round trip (`alone` when the session cannot pipeline); a failure is
    // rolled back to the savepoint.
    pg_result* runGuarded(const std::function<int()>& send, const std::function<pg_result*()>& alone);
    const ServerStatement& serverStatement(const QString& sql);
    pg_result* runPrepared(const std::shared_ptr<ServerStatement>& st, const std::vector<unsigned>& types,
                           const std::vector<const char*>& values, const std::vector<int>& lengths,
                           const std::vector<int>& formats, const QString& sql, bool* queued);
    // Inside a WholeTransaction's open transaction: one-row inserts are
    // queued on the session (libpq's pipeline) unread.
    bool queueing() const;
    bool enterQueue();
    // Reads the results of the queued statements; with `last`, returns the
    // last one's. The first failure is raised (`raise`) or dropped (before a
    // rollback); a session that broke is reported as lost.
    pg_result* sendQueued(bool raise, bool last = false);
    // Lets go of every prepared statement (after a change of the schema).
    void forgetPrepared();
    // Takes TRIGGER, REFERENCES and TRUNCATE on `tables` (just made by a
    // script, their names as written) back from every other role.
    void takeBackCodeRights(const QStringList& tables);
    bool inTransaction() const;
    // True when a statement of the open transaction runs behind its own savepoint.
    bool guarded() const;
    // Prepares the savepoint and its release once a session (no parse a statement).
    bool prepareGuard();

    pg_conn* m_pg = nullptr;
    ServerAddress m_address;
    Mode m_mode = Mode::OpenExisting;
    bool m_lostInTransaction = false;   // the session broke while a transaction was open
    quint64 m_generation = 0;           // the process's count of broken sessions when this one opened
    // Server statements with their "?"/":Name" turned into "$n", kept for reuse.
    std::vector<std::pair<QString, std::shared_ptr<ServerStatement>>> m_serverCache;
    QList<QByteArray> m_unprepare;   // prepared names to let go on the server
    // The statements the session keeps prepared across connections (IdleSessions.h).
    KeptStatements m_kept;
    // Whether the schema's version table was there as the session opened
    // (unknown again once the session changed the schema).
    std::optional<bool> m_versionTable;
    quint64 m_useClock = 0;
    int m_unguarded = 0;           // open WholeTransaction scopes
    // A statement sent whose result is not read yet: its text for its error,
    // and for a multi-row insert prepared on the way, the form to forget
    // again when its preparing fails.
    struct Queued {
        QString sql;
        std::shared_ptr<ServerStatement> madeFor;
        QByteArray made;
    };
    std::vector<Queued> m_queued;
    // Consecutive queued one-row inserts of one statement with the same value
    // types, held back to travel as multi-row inserts (see flushRows).
    struct HeldRows {
        std::shared_ptr<ServerStatement> st;
        std::vector<unsigned> types;   // one row's
        QString sql;
        std::vector<QByteArray> data;  // every row's values in turn
        std::vector<char> null;
        std::vector<int> formats;
        int rows = 0;
    } m_held;
    bool hasQueued() const { return !m_queued.empty() || m_held.rows > 0; }
    // Sends the held rows into the pipeline, as few statements as their
    // count gives (chunks of 64, 32, ... 2 rows, and a one-row insert).
    void flushRows();
    bool m_guardPrepared = false;  // the savepoint statements are prepared in this session
    // The runs whose locks this connection's session holds, and those whose
    // locks went with a session that broke (not taken again since).
    QList<qint64> m_runLocks;
    QList<qint64> m_lostRunLocks;
    void loseRunLocks(const QString& why);
    bool m_queueAny = false;       // execQueued: any statement may be queued

    // Waiting for the server: every answer is waited for here, in slices,
    // never inside libpq, so that a wait is told and the user can leave it.
    // Waits until what was sent has gone and its answer can be read without
    // waiting. A wait that the user left gives the session up (closed;
    // ConnectionLost with isNoAnswer()).
    void awaitAnswer();
    // libpq's waiting calls, waiting through awaitAnswer.
    pg_result* nextResult();
    pg_result* execNow(const char* sql);
    pg_result* execPreparedNow(const char* name, int count, const char* const* values, const int* lengths,
                               const int* formats);
    pg_result* prepareNow(const char* name, const char* text, int count, const unsigned* types);
    // The results of what was sent last, until its end: the last one, as PQexec gives it.
    pg_result* lastResult();
    // Gives the session up after a wait that the user left (`ended`: the
    // server took the word to end it): closed, noted to be ended before
    // the next write of its database, the statement failed in words of its
    // own.
    [[noreturn]] void giveUpLeftSession(bool ended);
    // Notes the session, found broken or left, as given up: the server may
    // still keep it, with its locks, until its own settings end it.
    void leaveToEnd();
    // Ends the sessions of this process given up on this server database,
    // before a write begins: they may hold the lock it needs.
    void endGivenUpSessions();
    // After a write lock that timed out: true when the session that holds
    // it is one that this process gave up.
    bool lockHeldByGivenUp();
    // The error of a transaction whose commit was sent and whose answer
    // never came: its words, and what tells later whether it was kept.
    [[noreturn]] void throwCommitNotKnown(WaitEnd how);
    // Whether what is under way only reads, so that losing it changes
    // nothing of the user's: a read session, a read transaction, a report
    // run's own rows (throw-away working data), a query outside any
    // transaction.
    bool reading() const;
    // The statement under way (query, exec, a script, a transaction's
    // begin) while it runs, for reading(): the outermost one, whose work the
    // statements inside it do (a new session's, the ending of given-up ones).
    const QString* m_step = nullptr;
    struct Step {
        Step(ServerConnection& c, const QString& sql) : cn(c), outer(c.m_step)
        {
            if (!outer)
                c.m_step = &sql;
        }
        ~Step() { cn.m_step = outer; }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ServerConnection& cn;
        const QString* outer;
    };
    // Runs the script; the last value of its last statement's first row.
    QByteArray scriptValue(const QString& sql);
    // The session as a later look at its server knows it (the check of an
    // unanswered commit, the end of a session given up), read when it opened.
    SessionOnServer m_session;
    QByteArray sessionStartText() const { return m_session.started ? QByteArray::number(m_session.started) : QByteArray(); }
    // A write transaction that wrote something writes its mark with its
    // commit (the session's row in the marks table of the schema,
    // ServerCommitCheck.h): should the commit's answer never come, the mark
    // and the session it went on tell later whether it was kept. Whether a
    // transaction writes it is decided at its BEGIN, from the table and the
    // session's rights on it then.
    qint64 m_commitMark = 0;
    bool m_markCommit = false;     // the open write transaction writes its mark
    // Before the next write transaction the marks are looked at again, and
    // made or brought to their rights when the session may: they were not
    // ready when looked at, they changed since, or a mark failed.
    bool m_marksLook = false;
    bool m_marksUnmakeable = false;   // a session that never marks (one that reads, the public schema's)
    QByteArray m_markSql;          // the mark, through the marks' function
    // The BEGIN's question of the marks found ready (marksStateSql); empty
    // while there are none this session trusts: its commits carry no mark.
    QString m_marksStateSql;
    QString marksStateOrNone() const;
    // The question a BEGIN asks with it (`write`: also the schema's write
    // lock), and the script of that BEGIN, whose question is prepared in
    // the session (PreparedBegin).
    QString beginQuestion(bool write) const;
    QString beginScript(bool write);
    // A BEGIN's question prepared in this session: its name and text (none: empty).
    struct PreparedBegin {
        QByteArray name;
        QString question;
    };
    PreparedBegin m_beginWrite, m_beginOwn;
    void forgetBegin(PreparedBegin& p);
    // Takes the BEGIN's answer of the marks' state (0 changed since they
    // were found ready, 1 not to be written by this session, 2 to write).
    void takeMarksState(const QByteArray& state);
    // The marks as the session found them: made or brought to their rights
    // when it may, cleaned once when ready; otherwise the session's commits
    // carry no mark and it looks at them again before its next write.
    void takeMarksReady(MarksFound found);
    // Makes the marks or brings them to their rights, in one transaction
    // that waits for no lock for long; two sessions at once both end fine
    // (the one that fails finds them made). The marks as they are after it.
    MarksFound makeMarks();
    // The marks looked at before a write transaction (m_marksLook).
    void lookAtMarks();
    // The rows of sessions gone for a day removed, once a process and schema.
    void cleanMarksOnce(qint64 schema);
    bool m_ownRows = false;        // the open transaction writes only its own rows (beginOwnRows)
    bool m_committing = false;     // a COMMIT is among what was sent
    bool m_awaiting = false;       // a wait for the server is under way (events are handled in it)
    bool m_readTransaction = false;   // the open transaction is a read (beginRead)
    // The words of a wait for the server that the user left: a read's when
    // the connection only reads.
    QString leftMessage() const;
};

}  // namespace db

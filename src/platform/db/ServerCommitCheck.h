// The server's commit check: whether a transaction whose commit was sent,
// and whose answer never came, was kept (DbError::commitCheck).
//
// A write transaction that wrote something writes, with its commit and in
// the same round trip, its session's row of the database's commit marks
// (the table qv_marks.commits: the schema it wrote, the session's process
// id and start, the role it logged in as, and the commit's mark, a random
// number no one can foretell). So the transaction itself tells whether it was
// kept: its mark is in the table once it committed, and never otherwise,
// whatever became of the server meanwhile (a crash, a restart that handed
// its transaction id to another one).
//
// The check asks only the server that the save went to: it opens its
// session to the very host, address and port that the saving session
// reached, and that server must have the same system identifier and not be
// in recovery; otherwise, or with no session or answer, it could not ask
// (NotKnownYet). A later start of that server means it restarted: the
// session is over and the mark alone tells. Otherwise the session is
// looked up by its process id and start: still inside its transaction
// without the mark, its commit may still be under way (a synchronous
// standby that has not answered): StillHeld. Gone, replaced by a later
// session of the same id, or idle, its transaction is over, and the mark
// read after that says Kept or NotKept. A row of that id that the check may
// not read (another role's) tells nothing: NotKnownYet.
//
// The check reads the row of the saving session's role and schema, and
// only from marks that no other role may write: read in the same
// statement, marks found unfit (marksReadySql) tell nothing (NotKnownYet).
//
// The marks live in a schema of their own, qv_marks, which belongs to the
// installation's owner (the owner of the company schemas, or a superuser)
// and where no other role may create anything; so no grant on a company's
// tables reaches them. They are made as that owner, by the installation
// tool or by the first session of the owner's that opens a schema while
// they are missing or not fit to be trusted (another role's right to
// create there or to write the table, code on the table, a table of
// another form), which it brings to their rights; otherwise nothing takes
// a lock on them. Only the owner writes the table: a session writes its
// mark through qv_marks.mark, which runs with the owner's rights and writes
// nothing but the row of the calling session and role (both the server's
// own), never while code or another role's rights are on the table; it
// asks whether the role may write the schema's tables only for a
// session's first mark there (its row is then there for every later one).
// Every role may read the marks. A session that cannot write its mark, or
// that found the marks unfit, commits without one (its unanswered commit
// carries no check) and looks at them again before its next write.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/ServerSession.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace db {

// The schema of the commit marks.
extern const QString kMarksSchema;

// The marks made, or brought to their rights, by the owner of `schema`
// (or of the marks, when they are there): statements for one transaction.
// Nothing is changed that is already right.
QString commitMarksSql(const QString& schema);

// A scalar subquery: the marks as a session of the schema named by
// `schemaParam` (a parameter's placeholder) finds them, as a JSON object:
//   state     0 missing (the schema, the table or a function), 1 there but
//             not fit to be trusted, 2 ready;
//   schema    the company schema's oid; marks, table, function: the oids of
//             the marks' schema, table and mark function; owner: the marks'
//             owner; tableRights, schemaRights: the table's and the marks
//             schema's rights as text (null: none of their own);
//   mayMake   whether this session may make them or bring them to their
//             rights (it acts as their owner, or as the company schema's
//             while they are missing and that owner may create schemas).
// Null when the company schema is not there.
QString marksReadySql(const QString& schemaParam);
// The same for each of the schemas named by `schemasParam` (an array's
// text): a JSON object of their objects by schema name (MarksFound::readEach).
QString marksReadyEachSql(const QString& schemasParam);

// The marks as marksReadySql tells them.
struct MarksFound {
    int state = -1;   // -1: the company schema is not there
    bool mayMake = false;
    qint64 schema = 0, marks = 0, table = 0, function = 0, owner = 0;
    QString tableRights, schemaRights;   // null: none of their own
    bool ready() const { return state == 2; }
    static MarksFound read(const QString& json);
    static QHash<QString, MarksFound> readEach(const QString& json);
};

// The marks as this process found them ready for sessions of `key` (the
// server, database and login) on `schema`, since the last
// checkPathsAgain(): a later session takes them without reading their
// fitness again (its BEGIN's question still finds any change, and a change
// found forgets them). Noted only when ready, and not when a look was asked
// for since `epoch` (pathLookEpoch).
std::optional<MarksFound> marksFoundBefore(const QByteArray& key, const QString& schema);
void noteMarksFound(const QByteArray& key, const QString& schema, const MarksFound& found, quint64 epoch);
void forgetMarksFound(const QByteArray& key, const QString& schema);

class ServerCommitCheck : public CommitCheck {
public:
    // The session the commit went on, the schema it wrote, and the
    // commit's mark.
    ServerCommitCheck(SessionOnServer session, const QString& schema, qint64 mark);

    Outcome ask(int ms, const std::atomic_bool* stop) const override;

private:
    SessionOnServer m_session;
    QByteArray m_pid, m_started, m_mark, m_sessionSql, m_role, m_schema, m_marksSql;
};

}  // namespace db

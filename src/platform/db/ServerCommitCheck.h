// The server's commit check: whether a transaction whose commit was sent,
// and whose answer never came, was kept (DbError::commitCheck).
//
// A write transaction that wrote something writes, with its commit and in
// the same round trip, its session's row of the marks table of its schema
// (<schema>.qv_commit_marks: the session's process id and start, the role
// it logged in as, and the commit's mark, which only goes up in a process).
// So the transaction itself tells whether it was kept: its mark is in the
// table once it committed, and never otherwise, whatever became of the
// server meanwhile (a crash, a restart that handed its transaction id to
// another one).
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
// The check reads the row of the saving session's role: a session of
// another role that the server later gives the same process id can write
// only rows of its own role.
//
// The table and its functions belong to the schema's owner: made as that
// owner with the schema (ServerConnection's CreateIfMissing,
// db::copyDatabase), or by the first session of the owner's that opens a
// schema lacking them or holding marks not fit to be trusted (another
// role's functions or table of their names, code or another role's rights
// on the table), which it removes. Only the owner writes the table: a
// session writes its mark through the schema's qv_commit_mark function,
// which runs with the owner's rights and writes nothing but the row of the
// calling session and role (both the server's own), only for a role that
// may write the schema's other tables, and never while code or another
// role's rights are on the table; every role that reaches the schema may
// read the marks. A session that cannot write its mark, or that found the
// marks unfit, commits without one, and its unanswered commit carries no
// check.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/ServerSession.h"

#include <QByteArray>
#include <QString>

namespace db {

// The marks table of `schema` and its functions made, or brought to their
// rights (an older schema's table, once written by every role): statements
// for one transaction, by the table's owner.
QString commitMarksSql(const QString& schema);

class ServerCommitCheck : public CommitCheck {
public:
    // The session the commit went on, the schema whose marks table it
    // wrote, and the commit's mark.
    ServerCommitCheck(SessionOnServer session, const QString& schema, qint64 mark);

    Outcome ask(int ms, const std::atomic_bool* stop) const override;

private:
    SessionOnServer m_session;
    QByteArray m_pid, m_started, m_mark, m_sessionSql, m_role, m_marksSql;
};

}  // namespace db

// The server's commit check: whether a transaction whose commit was sent,
// and whose answer never came, was kept (DbError::commitCheck).
//
// Every write transaction's commit writes the session's row of the marks
// table (public.qv_commit_marks: the session's process id and start, and
// the commit's mark, which only goes up in a process) with it, in the same
// round trip. So the transaction itself tells whether it was kept: its
// mark is in the table once it committed, and never otherwise, whatever
// became of the server meanwhile (a crash, a restart that handed its
// transaction id to another one). While its session still runs a
// transaction, the commit may still be under way (a synchronous standby
// that has not answered): not known yet. Once the session has gone or
// sits idle, its transaction is over, and the mark read after that says.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Server.h"

#include <QByteArray>

namespace db {

class ServerCommitCheck : public CommitCheck {
public:
    // The session (its process id and start on the server) and the mark
    // its commit wrote.
    ServerCommitCheck(ServerAddress address, int pid, QByteArray started, qint64 mark);

    Outcome ask(int ms, const std::atomic_bool* stop) const override;

private:
    ServerAddress m_address;
    QByteArray m_pid, m_started, m_mark;
};

}  // namespace db

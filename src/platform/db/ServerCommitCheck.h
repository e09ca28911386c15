// The server's commit check: whether a transaction whose commit was sent,
// and whose answer never came, was kept (DbError::commitCheck).
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Server.h"

#include <QByteArray>

namespace db {

// Tells whether a transaction of a given id was kept, from its status on
// the server (txid_status: committed, aborted, or still in progress).
class ServerCommitCheck : public CommitCheck {
public:
    ServerCommitCheck(ServerAddress address, QByteArray transactionId);

    Outcome ask(int ms, const std::atomic_bool* stop) const override;

private:
    ServerAddress m_address;
    QByteArray m_transactionId;
};

}  // namespace db

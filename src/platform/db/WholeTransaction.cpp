/*
 * Turns a server connection's statement guard off for the object's lifetime; for any other
 * connection the cast gives null and nothing happens.
 */
#include "platform/db/WholeTransaction.h"
#include "platform/db/ServerConnection.h"

namespace db {

WholeTransaction::WholeTransaction(ConnPtr cn) : m_cn(std::move(cn))
{
    if (auto* server = dynamic_cast<ServerConnection*>(m_cn.get()))
        server->guardStatements(false);
}

// Runs during exception unwinding too, so a failed statement still brings the guard back.
WholeTransaction::~WholeTransaction()
{
    if (auto* server = dynamic_cast<ServerConnection*>(m_cn.get()))
        server->guardStatements(true);
}

}  // namespace db

// A stretch of a write transaction whose caller gives the whole transaction
// up on any failed statement (it lets the exception leave its
// db::Transaction, which rolls everything back), so that no statement in it
// needs to fail alone.
//
// A server makes each statement of a transaction fail alone by running it
// behind a savepoint of its own, which costs the server two statements more
// for every statement. Inside this scope the statements of the connection's
// transaction run without it: a failed statement fails the transaction, every
// later statement of it fails too, and its commit is refused. A nested
// db::Transaction inside still makes a savepoint that its owner can roll back
// to. A file needs no savepoint for a statement to fail alone: there the
// scope changes nothing.
#pragma once

#include "platform/db/Database.h"

namespace db {

class WholeTransaction {
public:
    explicit WholeTransaction(ConnPtr cn);
    ~WholeTransaction();
    WholeTransaction(const WholeTransaction&) = delete;
    WholeTransaction& operator=(const WholeTransaction&) = delete;

private:
    ConnPtr m_cn;
};

}  // namespace db

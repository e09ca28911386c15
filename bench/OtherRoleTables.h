// Tables of another role, for the benchmarks of what a session's opening
// and the look at a company's schemas cost beside them: a role that works
// on the installation makes them in a schema of its own, on no path of the
// program's.
#pragma once

#include "platform/db/Server.h"
#include "support/RawSession.h"

#include <QString>

#include <cstdio>

// Makes `tables` tables of the role `role` (made when missing) in its
// schema `schema` of the database of `owner` (a superuser's address).
inline void MakeTablesOfAnotherRole(const db::ServerAddress& owner, const QString& role, const QString& schema, int tables)
{
    std::printf("making %d tables of another role...\n", tables);
    std::fflush(stdout);
    RawSession(owner).exec(QStringLiteral("DO $d$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $d$; "
                                          "CREATE SCHEMA IF NOT EXISTS %2 AUTHORIZATION %1")
                               .arg(role, schema));
    db::ServerAddress other = owner;
    other.user = role;
    RawSession(other).exec(QStringLiteral("DO $d$ BEGIN FOR i IN 1..%1 LOOP "
                                          "EXECUTE format('CREATE TABLE %2.filler%s (a integer PRIMARY KEY, b text)', i); "
                                          "END LOOP; END $d$")
                               .arg(tables)
                               .arg(schema));
}

// Drops them, with whatever else the role owns in that database.
inline void DropTablesOfAnotherRole(const db::ServerAddress& owner, const QString& role, const QString& schema)
{
    RawSession(owner).exec(QStringLiteral("SET client_min_messages = warning; DROP SCHEMA %1 CASCADE; DROP OWNED BY %2").arg(schema, role));
}

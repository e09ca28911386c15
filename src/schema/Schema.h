// The database files of an installation and their tables.
//
// Each kind of file has one SQL file here (embedded in the program). Opening a
// file brings it up to the program's schema: tables, columns and indexes that
// it lacks are added, and the indexes the schema retires with "DROP INDEX IF
// EXISTS" are dropped; no table or column is dropped, so the data of an
// earlier build survive.
#pragma once

#include "platform/db/Database.h"

namespace schema {

enum class DbKind {
    Sys,       // QVSYSDB.MDB: companies, years, supervisor password
    DatSet,    // QVDATSet1.mdb: definitions shared by all companies
    Settings,  // Settings.mdb: installation files to copy at start
    Work,      // DataWork.mdb: report runs
    Mst,       // M<company>.sdb: masters
    Set,       // X<company>.sdb: settings
    Sec,       // S<company>.sdb: users and rights
    F,         // F<company>.sdb: spare
    Year       // the year database named by OldMst.DbName
};

// The SQL text of a kind of file.
QString schemaText(DbKind kind);

// Adds what the file lacks of its schema. Cheap when the file is up to date.
void apply(const db::ConnPtr& cn, DbKind kind);

// Opens a database file of the given kind and brings it up to date; with
// create, a missing file is made.
db::ConnPtr openDb(const QString& path, DbKind kind, bool create = false);

}  // namespace schema

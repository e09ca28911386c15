// The schemas on a server session's search path (a company's schema and
// public) as the session finds them when it opens: where a role that the
// installation does not trust may create objects, owns some, or may put
// code on their tables (a trigger, or a foreign key whose actions run that
// role's triggers), the program's statements could run that role's code
// in every session of the program, its installation owner's too. Such a
// schema is not opened (fail closed): the session's path stays the
// server's catalogue alone, and the words say which right or object to
// take away.
//
// The installation's owner is the owner of the server database. The one
// rule of trust: a role is trusted only when it is the owner, a superuser,
// or a role whose rights the owner holds and that no untrusted role can act
// as (the server's pg_database_owner; a role that can act as the owner
// already gains nothing by acting as it). Every other role is untrusted,
// whether or not it can log in now (a role without login, a group without
// members, a role whose members left), and so is PUBLIC.
//
// Looked at: the path schemas' owners, the right to create in them, the
// owner of every object in them (types, domains, functions, operators,
// tables...: each schema's objects found through the server's record of
// what depends on it, so the cost follows the path's schemas, never what
// other roles own elsewhere), TRIGGER and REFERENCES on their tables and
// REFERENCES on their columns, default privileges of trusted roles that
// give TRIGGER or REFERENCES on tables made later (in a path schema or in
// the whole database), every trigger on their tables that is not exactly
// the program's own (qv_rowid: its name, function, timing, argument and
// condition, on the column of the table's one-column integer primary key),
// every foreign key between their tables and a table of an untrusted
// role, and, for a session that writes, the owner of the commit marks'
// schema. Another role's default privileges shape only what that role
// makes, which the look refuses anyway: they are not looked at.
//
// A session whose role acts as an object's owner takes CREATE on the
// schema, TRIGGER, REFERENCES and TRUNCATE on its tables, and those rights
// in default privileges, back from untrusted roles first
// (ServerConnection's connect): only what it may not take back keeps the
// schema closed. Nothing that another role made is ever dropped. A table
// the program makes loses those rights of every other role as it is made
// (in the transaction that makes it), whatever default privileges gave.
//
// A schema found safe is not looked at again by this process's later
// sessions until checkPathsAgain() (the program calls it when a company is
// chosen, naming the company's files, which the first look then looks at
// together): rights given meanwhile reach the open sessions at once anyway.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace db {

// One thing on the path that another role could put code through.
struct PathProblem {
    // In the order the words list them: what is there first, then rights.
    enum class Kind {
        Owner,     // the schema itself belongs to `role`
        Marks,     // the commit marks' schema belongs to `role`
        Trigger,   // the trigger `what` on `table`, not one the program made
        Key,       // the foreign key `what` of the table `from` (of `role`) to `to`
        Object,    // an object of `role` in the schema (`what`: its kind and name)
        Create,    // CREATE on the schema, given to `role`
        Right,     // `what` (TRIGGER, REFERENCES, TRUNCATE) on `table`, given to `role`
        Column,    // REFERENCES on the column `what` of `table`, given to `role`
        Default,   // `what` on the tables that `grantor` makes later (in `schema`, or
                   // anywhere when it is empty), given to `role` by default
    };
    Kind kind = Kind::Object;
    QString schema;
    QString table;
    QString what;
    QString role;          // PUBLIC: every role
    QString from, to;      // a foreign key's tables, with their schemas
    QString owner;         // the installation's owner
    QString grantor;       // the role whose default privilege it is
    QString quotedSchema, quotedOwner;   // `schema` and `owner` as the server quotes them in a statement
    bool mayTakeBack = false;   // a right this session may revoke (it acts as the object's owner)
    bool refuses = true;        // keeps the schema closed while it is there
};

// A scalar subquery, for a session whose path is the server's catalogue
// alone (or a company's: it compares exact types only): the problems of
// the schemas named by the parameter :schemas (an array's text,
// schemaArray) and of public, and with `marks` of the commit marks'
// schema, as a JSON array (null when there are none).
QString pathProblemsSql(bool marks);

// Schema names as the text of an array for :schemas.
QString schemaArray(const QStringList& schemas);

// A scalar subquery: those of the schemas named by :schemas that are there,
// and public, as a JSON object of their oids by name; and the oids by name
// as read from it.
QString foundSchemasSql();
QHash<QString, qint64> readFoundSchemas(const QString& json);

// The problems as the subquery gives them.
QList<PathProblem> readPathProblems(const QString& json);

// The statements that take back the rights this session may revoke.
QString takeBackSql(const QList<PathProblem>& problems);

// Whether any of them keeps the schema closed.
bool anyRefuses(const QList<PathProblem>& problems);

// The words that tell the user why `schema` is not opened and what the
// server's administrator takes away: the first things in the text, every
// one of them in `details` (in order: the schema's own first, then public,
// then the marks; by kind; names in their natural order). The store is
// named as its opener named it (nameStore), else by the schema.
QString pathProblemMessage(const QString& schema, const QList<PathProblem>& problems, QString* details);

// The words a store's opener gave it (nameStore), empty when none.
QString storeWords(const QString& schema);

// The schema (by its oid: a schema made anew since is another) that this
// process found safe for sessions of `key` (the server, database and
// login) that read, or also (`writes`) write, since the last
// checkPathsAgain(), with public as that look found it; 0 when none. And
// the look's count when a look begins, and a schema found made anew since
// forgotten, to be looked at again.
struct SafePath {
    qint64 schema = 0, pub = 0;
};
SafePath pathFoundSafe(const QByteArray& key, const QString& schema, bool writes);
quint64 pathLookEpoch();
void forgetPathSafe(const QByteArray& key, const QString& schema);

// A scalar expression: 1 when the schema `schemaLiteral` (its name as a
// quoted text literal) and public are still those of `safe`, 0 when the
// schema is gone, 2 when either was made anew (or `safe` is none); and the
// path `pathLiteral` (a text literal) to set when they are the same, else
// the server's catalogue alone.
QString samePathSql(const QString& schemaLiteral, const SafePath& safe);
QString pathIfSameSql(const QString& schemaLiteral, const SafePath& safe, const QString& pathLiteral);

// The schemas a look at `schema` looks at: that one (none when empty), and those of the
// stores chosen (checkPathsAgain's) that sessions of `key` have not found
// safe yet, so that the first session after a company is chosen looks at
// all of them in its one question.
QStringList pathsToLookAt(const QByteArray& key, const QString& schema);

// Notes what the look (of the marks too) found each schema of `found` safe
// for: every session where it found no problem, sessions that only read
// where the marks' alone keep it closed; nothing where public or the whole
// database has one, nor when another look was asked for since `epoch`.
void notePathsSafe(const QByteArray& key, const QHash<QString, qint64>& found, const QList<PathProblem>& problems, quint64 epoch);

}  // namespace db

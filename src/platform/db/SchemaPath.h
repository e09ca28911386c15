// The schemas on a server session's search path (a company's schema and
// public) as the session finds them when it opens: where a role that the
// schema does not trust may create objects, or owns some, the name
// resolution of the program's statements could pick that role's function,
// operator or type over the server's own, and every session of the
// program, its installation owner's too, would run that role's code. Such
// a schema is not opened (fail closed): the session's path stays the
// server's catalogue alone, and the words say which right or object to
// take away. A schema trusts its own owner, the company schema's owner (the
// installation's owner, whose functions the program itself puts in
// public) and superusers, and the roles that are members of those owners.
//
// A session whose role acts as a schema's owner takes CREATE on it back
// from every other role first (ServerConnection's connect): only what it
// may not take back keeps the schema closed.
#pragma once

#include <QList>
#include <QString>

namespace db {

// One thing of a schema on the path that another role could put code
// through: a right to create there, or an object of another role.
struct PathProblem {
    bool create = false;   // CREATE on the schema given to `role`; otherwise an object of `role`
    QString schema;
    QString object;        // the object (its kind and name as the server writes it)
    QString role;          // the role (PUBLIC: every role)
    bool mayTakeBack = false;   // CREATE that this session may revoke (it acts as the schema's owner)
};

// A scalar subquery, for a session whose path is the server's catalogue
// alone: the problems of the schema named by the parameter :schema and of
// public, as a JSON array (null when there are none).
extern const char* const kPathProblemsSql;

// The problems as the subquery gives them.
QList<PathProblem> readPathProblems(const QString& json);

// The statements that take back the CREATE rights this session may revoke.
QString takeBackCreateSql(const QList<PathProblem>& problems);

// The words that tell the user why `schema` is not opened and what the
// server's administrator takes away.
QString pathProblemMessage(const QString& schema, const QList<PathProblem>& problems);

}  // namespace db

// The schemas on a server session's path, looked at as it opens.
#include "platform/db/SchemaPath.h"

#include "platform/db/Server.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace db {

// Run while the session's path is the catalogue alone, so every name in it
// is the server's own; written with exact types all the same.
//   path:  the company's schema and public, each with the roles it trusts
//          (superusers, and the members of its owner and of the company
//          schema's owner);
//   owned: what the roles that a schema does not trust own in this
//          database, found from those roles by the server's record of
//          owners (which keeps no row for what the server's own superuser
//          owns: the catalogue's millions of rows are never read);
// and the rows: CREATE on a schema given to PUBLIC or to a role it does
// not trust (`may`: this session acts as the schema's owner and takes it
// back), each object of those schemas that such a role owns (a table's
// row type, a type's array and an index go with what they belong to; a
// role's default rights create nothing), and each trigger on a table of
// those schemas that runs a function of such a role's, wherever it is (a
// role given TRIGGER on the program's tables).
const char* const kPathProblemsSql =
    "(SELECT pg_catalog.json_agg(pg_catalog.json_build_array(q.creates, q.nsp, q.what, q.who, q.may) "
    "ORDER BY q.nsp, q.creates DESC, q.what) FROM ("
    "WITH path AS (SELECT n.oid, n.nspname, n.nspowner, n.nspacl, "
    "ARRAY(SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolsuper OR pg_catalog.pg_has_role(r.oid, n.nspowner, 'MEMBER') "
    "OR COALESCE(pg_catalog.pg_has_role(r.oid, (SELECT s.nspowner FROM pg_catalog.pg_namespace s "
    "WHERE s.nspname = CAST(:schema AS pg_catalog.name)), 'MEMBER'), false)) AS trusted "
    "FROM pg_catalog.pg_namespace n WHERE n.nspname = CAST(:schema AS pg_catalog.name) "
    "OR n.nspname = CAST('public' AS pg_catalog.name)), "
    "owned AS MATERIALIZED (SELECT p.oid AS nsp, p.nspname, d.classid, d.objid, d.refobjid FROM path p "
    "JOIN pg_catalog.pg_roles r ON r.oid <> ALL (p.trusted) "
    "JOIN pg_catalog.pg_shdepend d ON d.refclassid = CAST(CAST('pg_catalog.pg_authid' AS pg_catalog.regclass) AS pg_catalog.oid) "
    "AND d.refobjid = r.oid AND d.deptype = 'o' "
    "AND d.classid <> CAST(CAST('pg_catalog.pg_default_acl' AS pg_catalog.regclass) AS pg_catalog.oid) "
    "AND d.dbid = (SELECT b.oid FROM pg_catalog.pg_database b WHERE b.datname = pg_catalog.current_database())) "
    "SELECT true AS creates, p.nspname AS nsp, CAST(NULL AS pg_catalog.text) AS what, "
    "CASE WHEN a.grantee = CAST(0 AS pg_catalog.oid) THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee) END AS who, "
    "pg_catalog.pg_has_role(p.nspowner, 'MEMBER') AS may "
    "FROM path p, pg_catalog.aclexplode(p.nspacl) a WHERE a.privilege_type = 'CREATE' AND a.grantee <> ALL (p.trusted) "
    "UNION ALL SELECT false, o.nspname, i.type || ' ' || i.identity, pg_catalog.pg_get_userbyid(o.refobjid), false "
    "FROM owned o CROSS JOIN LATERAL pg_catalog.pg_identify_object(o.classid, o.objid, 0) i WHERE i.schema = o.nspname "
    "UNION ALL SELECT false, o.nspname, 'trigger ' || pg_catalog.quote_ident(t.tgname) || ' on ' "
    "|| CAST(CAST(t.tgrelid AS pg_catalog.regclass) AS pg_catalog.text) || ' (function ' "
    "|| CAST(CAST(t.tgfoid AS pg_catalog.regprocedure) AS pg_catalog.text) || ')', pg_catalog.pg_get_userbyid(o.refobjid), false "
    "FROM owned o JOIN pg_catalog.pg_trigger t ON t.tgfoid = o.objid AND NOT t.tgisinternal "
    "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid AND c.relnamespace = o.nsp "
    "WHERE o.classid = CAST(CAST('pg_catalog.pg_proc' AS pg_catalog.regclass) AS pg_catalog.oid)"
    ") q)";

QList<PathProblem> readPathProblems(const QString& json)
{
    QList<PathProblem> out;
    const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue& v : rows) {
        const QJsonArray r = v.toArray();
        PathProblem p;
        p.create = r.at(0).toBool();
        p.schema = r.at(1).toString();
        p.object = r.at(2).toString();
        p.role = r.at(3).toString();
        p.mayTakeBack = r.at(4).toBool();
        out << p;
    }
    return out;
}

QString takeBackCreateSql(const QList<PathProblem>& problems)
{
    QStringList out;
    for (const PathProblem& p : problems)
        if (p.create && p.mayTakeBack)
            out << QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2 CASCADE")
                       .arg(quoteIdentifier(p.schema),
                            p.role == QLatin1String("PUBLIC") ? p.role : quoteIdentifier(p.role));
    return out.join(QStringLiteral("; "));
}

QString pathProblemMessage(const QString& schema, const QList<PathProblem>& problems)
{
    // At most this many things named; the rest counted.
    constexpr int kNamed = 10;
    QStringList things;
    for (const PathProblem& p : problems) {
        if (things.size() == kNamed)
            break;
        things << (p.create ? QStringLiteral("the right to create objects in the schema %1, given to %2")
                                  .arg(p.schema, p.role == QLatin1String("PUBLIC") ? QStringLiteral("every role (PUBLIC)") : p.role)
                            : QStringLiteral("the %1 of the role %2").arg(p.object, p.role));
    }
    if (problems.size() > kNamed)
        things << QStringLiteral("%1 more").arg(problems.size() - kNamed);
    return QStringLiteral("The program does not open %1 on the database server: roles other than the installation's owner "
                          "could put their own code there, which every workstation's session would run. The server's "
                          "administrator must first take away %2.")
        .arg(schema, things.join(QStringLiteral("; ")));
}

}  // namespace db

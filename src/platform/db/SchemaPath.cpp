// The schemas on a server session's path, looked at as it opens.
#include "platform/db/SchemaPath.h"

#include "platform/db/Server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace db {

namespace {

// The rows of the question, before the roles are looked at: its kind, the
// schema and table it lies in, the role (who), a name (what), the object
// of an "object", "trigger" or "key" row (classid, item), whether this
// session may take it back (may) and whether it keeps the schema closed.
//   v:    the database, the path's schemas and the program's key function;
//   objs: every object of those schemas, from the server's record of what
//         depends on a schema (an index lookup each: nothing off the path
//         is read); rel: those that are tables, views or sequences.
// An object's owner is read from its own catalogue (its table's, its
// function's...), or, for a kind that has none there, from the server's
// shared record of owners (which keeps no row for what the server's own
// superuser owns, nor for text search parsers and templates, which only
// superusers make): so the look reads nothing that grows with what other
// roles own in other databases of the server. Default privileges are no
// object of their role's (any role may set its own in any schema, and they
// shape only what that role makes): those that give TRIGGER, REFERENCES or
// TRUNCATE on tables, in a path schema or in the whole database, are rows
// of their own (the outer question keeps those of trusted roles). A
// trigger is the program's when it is exactly "qv_rowid BEFORE INSERT FOR
// EACH ROW WHEN (NEW.k IS NULL) EXECUTE FUNCTION public.qv_rowid('k')"
// where k is the one column of its table's primary key, an integer: a
// condition that is a null test of that column of the new row and nothing
// else (no other node in its tree) runs no code; one without a condition
// (as an older version made it) runs none either. A trigger the server
// keeps for a foreign key names the other table: one of an untrusted role
// is a key of that role's. Every name is the server's own and every
// comparison of exact types, so the question reads the same on a
// company's path.
const char* const kRowsSql =
    "WITH v AS (SELECT b.oid AS db, b.datdba AS owner, ARRAY(SELECT n.oid FROM pg_catalog.pg_namespace n "
    "WHERE n.nspname = ANY (CAST(:schemas AS pg_catalog.name[])) OR n.nspname = CAST('public' AS pg_catalog.name)) AS path, "
    "CAST(pg_catalog.to_regprocedure('public.qv_rowid()') AS pg_catalog.oid) AS rowid "
    "FROM pg_catalog.pg_database b WHERE b.datname = pg_catalog.current_database()), "
    "objs AS MATERIALIZED (SELECT d.refobjid AS nsp, d.classid, d.objid FROM v, pg_catalog.pg_depend d "
    "WHERE d.refclassid = CAST(2615 AS pg_catalog.oid) AND d.refobjid = ANY (v.path) "
    "AND d.classid <> CAST(826 AS pg_catalog.oid)), "
    "rel AS MATERIALIZED (SELECT o.nsp, c.oid, c.relowner, c.relacl, c.relhastriggers FROM objs o "
    "JOIN pg_catalog.pg_class c ON c.oid = o.objid WHERE o.classid = CAST(1259 AS pg_catalog.oid)) "
    "SELECT 'owner' AS kind, n.oid AS nsp, CAST(0 AS pg_catalog.oid) AS rel, n.nspowner AS who, CAST(NULL AS pg_catalog.text) AS what, "
    "CAST(0 AS pg_catalog.oid) AS classid, CAST(0 AS pg_catalog.oid) AS item, false AS may, true AS refuses "
    "FROM v, pg_catalog.pg_namespace n WHERE n.oid = ANY (v.path) "
    "UNION ALL SELECT 'create', n.oid, 0, a.grantee, NULL, 0, 0, pg_catalog.pg_has_role(n.nspowner, 'USAGE'), true "
    "FROM v, pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a WHERE n.oid = ANY (v.path) AND a.privilege_type = 'CREATE' "
    "UNION ALL SELECT 'object', o.nsp, 0, CASE o.classid "
    "WHEN CAST(1255 AS pg_catalog.oid) THEN (SELECT x.proowner FROM pg_catalog.pg_proc x WHERE x.oid = o.objid) "
    "WHEN CAST(1247 AS pg_catalog.oid) THEN (SELECT x.typowner FROM pg_catalog.pg_type x WHERE x.oid = o.objid) "
    "WHEN CAST(2617 AS pg_catalog.oid) THEN (SELECT x.oprowner FROM pg_catalog.pg_operator x WHERE x.oid = o.objid) "
    "WHEN CAST(2616 AS pg_catalog.oid) THEN (SELECT x.opcowner FROM pg_catalog.pg_opclass x WHERE x.oid = o.objid) "
    "WHEN CAST(2753 AS pg_catalog.oid) THEN (SELECT x.opfowner FROM pg_catalog.pg_opfamily x WHERE x.oid = o.objid) "
    "WHEN CAST(3456 AS pg_catalog.oid) THEN (SELECT x.collowner FROM pg_catalog.pg_collation x WHERE x.oid = o.objid) "
    "WHEN CAST(2607 AS pg_catalog.oid) THEN (SELECT x.conowner FROM pg_catalog.pg_conversion x WHERE x.oid = o.objid) "
    "WHEN CAST(3600 AS pg_catalog.oid) THEN (SELECT x.dictowner FROM pg_catalog.pg_ts_dict x WHERE x.oid = o.objid) "
    "WHEN CAST(3602 AS pg_catalog.oid) THEN (SELECT x.cfgowner FROM pg_catalog.pg_ts_config x WHERE x.oid = o.objid) "
    "WHEN CAST(3381 AS pg_catalog.oid) THEN (SELECT x.stxowner FROM pg_catalog.pg_statistic_ext x WHERE x.oid = o.objid) "
    "WHEN CAST(3079 AS pg_catalog.oid) THEN (SELECT x.extowner FROM pg_catalog.pg_extension x WHERE x.oid = o.objid) "
    "ELSE (SELECT s.refobjid FROM pg_catalog.pg_shdepend s WHERE s.dbid = v.db "
    "AND s.classid = o.classid AND s.objid = o.objid AND s.objsubid = 0 AND s.refclassid = CAST(1260 AS pg_catalog.oid) "
    "AND s.deptype = CAST('o' AS pg_catalog.\"char\")) END, "
    "NULL, o.classid, o.objid, false, true FROM v, objs o WHERE o.classid <> CAST(1259 AS pg_catalog.oid) "
    "UNION ALL SELECT 'object', c.nsp, 0, c.relowner, NULL, 1259, c.oid, false, true FROM rel c "
    "UNION ALL SELECT 'right', c.nsp, c.oid, a.grantee, a.privilege_type, 0, 0, pg_catalog.pg_has_role(c.relowner, 'USAGE'), "
    "a.privilege_type <> 'TRUNCATE' FROM rel c, pg_catalog.aclexplode(c.relacl) a WHERE a.grantee <> c.relowner "
    "AND (a.privilege_type IN ('TRIGGER', 'REFERENCES') OR (a.privilege_type = 'TRUNCATE' AND pg_catalog.pg_has_role(c.relowner, 'USAGE'))) "
    "UNION ALL SELECT 'column', c.nsp, c.oid, a.grantee, CAST(t.attname AS pg_catalog.text), 0, 0, pg_catalog.pg_has_role(c.relowner, 'USAGE'), true "
    "FROM rel c JOIN pg_catalog.pg_attribute t ON t.attrelid = c.oid AND t.attnum > 0 AND t.attacl IS NOT NULL, "
    "pg_catalog.aclexplode(t.attacl) a WHERE a.grantee <> c.relowner AND a.privilege_type = 'REFERENCES' "
    "UNION ALL SELECT 'default', d.defaclnamespace, 0, a.grantee, a.privilege_type, 826, d.defaclrole, "
    "pg_catalog.pg_has_role(d.defaclrole, 'MEMBER'), a.privilege_type <> 'TRUNCATE' "
    "FROM v, pg_catalog.pg_default_acl d, pg_catalog.aclexplode(d.defaclacl) a "
    "WHERE (d.defaclnamespace = CAST(0 AS pg_catalog.oid) OR d.defaclnamespace = ANY (v.path)) "
    "AND d.defaclobjtype = CAST('r' AS pg_catalog.\"char\") AND a.grantee <> d.defaclrole "
    "AND (a.privilege_type IN ('TRIGGER', 'REFERENCES') OR (a.privilege_type = 'TRUNCATE' AND pg_catalog.pg_has_role(d.defaclrole, 'MEMBER'))) "
    "UNION ALL SELECT CASE WHEN t.tgisinternal THEN 'key' ELSE 'trigger' END, c.nsp, c.oid, "
    "CASE WHEN t.tgisinternal THEN (SELECT k.relowner FROM pg_catalog.pg_class k WHERE k.oid = t.tgconstrrelid) ELSE 0 END, NULL, 0, "
    "CASE WHEN t.tgisinternal THEN t.tgconstraint ELSE t.oid END, false, true "
    "FROM v, rel c JOIN pg_catalog.pg_trigger t ON t.tgrelid = c.oid WHERE c.relhastriggers AND (t.tgisinternal OR NOT ("
    "t.tgname = CAST('qv_rowid' AS pg_catalog.name) AND t.tgfoid = v.rowid AND t.tgtype = 7 AND t.tgnargs = 1 "
    "AND t.tgconstraint = CAST(0 AS pg_catalog.oid) AND t.tgoldtable IS NULL AND t.tgnewtable IS NULL "
    "AND CAST(t.tgattr AS pg_catalog.text) = '' "
    "AND EXISTS (SELECT 1 FROM pg_catalog.pg_attribute k WHERE k.attrelid = t.tgrelid AND k.attname = CAST(pg_catalog.convert_from("
    "pg_catalog.substr(t.tgargs, 1, pg_catalog.length(t.tgargs) - 1), 'UTF8') AS pg_catalog.name) "
    "AND k.attnum > 0 AND NOT k.attisdropped "
    "AND k.atttypid = ANY (CAST('{20,21,23}' AS pg_catalog.oid[])) "
    "AND EXISTS (SELECT 1 FROM pg_catalog.pg_constraint p WHERE p.conrelid = t.tgrelid "
    "AND p.contype = CAST('p' AS pg_catalog.\"char\") AND pg_catalog.array_length(p.conkey, 1) = 1 AND p.conkey[1] = k.attnum) "
    "AND t.tgargs = pg_catalog.convert_to(CAST(k.attname AS pg_catalog.text), 'UTF8') || CAST('\\x00' AS pg_catalog.bytea) "
    "AND (t.tgqual IS NULL OR (CAST(t.tgqual AS pg_catalog.text) LIKE '{NULLTEST :arg {VAR :varno 2 :varattno % :varlevelsup 0 %} "
    ":nulltesttype 0 :argisrow false :location %}' "
    "AND pg_catalog.length(pg_catalog.replace(CAST(t.tgqual AS pg_catalog.text), '{', '')) "
    "= pg_catalog.length(CAST(t.tgqual AS pg_catalog.text)) - 2 "
    "AND CAST(k.attnum AS pg_catalog.text) "
    "= pg_catalog.split_part(pg_catalog.split_part(CAST(t.tgqual AS pg_catalog.text), ':varattno ', 2), ' ', 1))))))";

// Whether `role` is trusted by an installation whose owner is `owner`
// (SchemaPath.h), given `held`, the roles whose rights the owner holds
// through membership (a superuser's own rights aside): the owner, a
// superuser, or a held role that no one else can act as but superusers,
// held roles, and roles that can act as the owner already.
QString trustedSql(const QString& role, const QString& owner, const QString& held)
{
    return QStringLiteral("(%1 = %2 OR EXISTS (SELECT 1 FROM pg_catalog.pg_roles s WHERE s.oid = %1 AND s.rolsuper) "
                          "OR (%1 IN (SELECT %3) AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles m "
                          "WHERE m.oid <> %1 AND NOT m.rolsuper AND pg_catalog.pg_has_role(m.oid, %1, 'MEMBER') "
                          "AND NOT pg_catalog.pg_has_role(m.oid, %2, 'MEMBER') AND m.oid NOT IN (SELECT %3))))")
        .arg(role, owner, held);
}

// The commit marks' schema, for a session that writes.
const char* const kMarksRowSql =
    " UNION ALL SELECT 'marks', m.oid, 0, m.nspowner, NULL, 0, 0, false, true FROM pg_catalog.pg_namespace m "
    "WHERE m.nspname = CAST('qv_marks' AS pg_catalog.name)";

// A foreign key's table (`end`: conrelid or confrelid), with its schema.
QString keyTableSql(const char* end)
{
    return QStringLiteral("(SELECT pg_catalog.quote_ident(CAST(fn.nspname AS pg_catalog.text)) || '.' "
                          "|| pg_catalog.quote_ident(CAST(fc.relname AS pg_catalog.text)) FROM pg_catalog.pg_constraint f "
                          "JOIN pg_catalog.pg_class fc ON fc.oid = f.%1 JOIN pg_catalog.pg_namespace fn ON fn.oid = fc.relnamespace "
                          "WHERE f.oid = w.item)")
        .arg(QLatin1String(end));
}

// Whether the process found a schema safe, since which look; and the
// schemas to look at together (a company's).
struct SafePaths {
    struct Noted {
        bool writes = false;   // safe for sessions that write too
        qint64 schema = 0, pub = 0;
    };
    std::mutex mutex;
    quint64 epoch = 0;
    QHash<QByteArray, Noted> safe;
    QStringList together;
};

SafePaths& safePaths()
{
    static SafePaths paths;
    return paths;
}

QByteArray safeKey(const QByteArray& key, const QString& schema)
{
    return key + '\n' + schema.toUtf8();
}

// A name as a statement needs it: as the server quoted it, else always quoted.
QString quotedName(const QString& byServer, const QString& name)
{
    return byServer.isEmpty() ? quoteIdentifier(name) : byServer;
}

// The words of one problem.
QString thingWords(const PathProblem& p)
{
    const QString role = p.role == QLatin1String("PUBLIC") ? QStringLiteral("every role (PUBLIC)") : p.role;
    const QString table = QStringLiteral("%1.%2").arg(p.schema, p.table);
    switch (p.kind) {
    case PathProblem::Kind::Owner:
        return QStringLiteral("the schema %1 itself, which belongs to the role %2 (give it to the installation's owner: "
                              "ALTER SCHEMA %3 OWNER TO %4)")
            .arg(p.schema, p.role, quotedName(p.quotedSchema, p.schema), quotedName(p.quotedOwner, p.owner));
    case PathProblem::Kind::Marks:
        return QStringLiteral("the schema %1 of the commit marks, which belongs to the role %2 (remove it, DROP SCHEMA %3 "
                              "CASCADE, or give it to the installation's owner %4)")
            .arg(p.schema, p.role, quotedName(p.quotedSchema, p.schema), p.owner);
    case PathProblem::Kind::Default:
        return QStringLiteral("the default privilege %1 on tables that the role %2 makes %3, given to %4")
            .arg(p.what, p.grantor,
                 p.schema.isEmpty() ? QStringLiteral("anywhere in the database") : QStringLiteral("in the schema %1").arg(p.schema),
                 role);
    case PathProblem::Kind::Create:
        return QStringLiteral("the right to create objects in the schema %1, given to %2").arg(p.schema, role);
    case PathProblem::Kind::Object:
        return QStringLiteral("the %1 of the role %2").arg(p.what, p.role);
    case PathProblem::Kind::Right:
        return QStringLiteral("the right %1 on the table %2, given to %3").arg(p.what, table, role);
    case PathProblem::Kind::Column:
        return QStringLiteral("the right REFERENCES on the column %1 of the table %2, given to %3").arg(p.what, table, role);
    case PathProblem::Kind::Trigger:
        return QStringLiteral("the trigger %1 on the table %2, which the program did not make").arg(p.what, table);
    case PathProblem::Kind::Key:
        return QStringLiteral("the foreign key %1 of the table %2 (of the role %3), which refers to the table %4")
            .arg(p.what, p.from, p.role, p.to);
    }
    return QString();
}

// Texts in their natural order: a run of digits by its value (t2 before
// t10), the rest without regard to case.
bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a.at(i).toCaseFolded(), y = b.at(j).toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// What opens a schema's problems: the store of the schema itself, public,
// then the marks; by kind as the enum orders them.
int placeOf(const PathProblem& p, const QString& schema)
{
    if (p.kind == PathProblem::Kind::Marks)
        return 2;
    return p.schema == schema ? 0 : 1;   // public, or the whole database
}

// The stores named by their openers (nameStore).
struct StoreNames {
    std::mutex mutex;
    QHash<QString, QString> words;
};

StoreNames& storeNames()
{
    static StoreNames names;
    return names;
}

}  // namespace

QString pathProblemsSql(bool marks)
{
    // The rows of untrusted roles (SchemaPath.h), PUBLIC's always; a row
    // without a role (what the server's own superuser owns) is not one.
    // Each role is judged once; words are made for those rows only.
    return QStringLiteral(
               "(WITH RECURSIVE w AS MATERIALIZED (%3%4), u AS (SELECT b.datdba AS owner FROM pg_catalog.pg_database b "
               "WHERE b.datname = pg_catalog.current_database()), "
               // The roles whose rights the owner holds (pg_database_owner: the owner's by the server's own rule).
               "h (r) AS (SELECT e.r FROM u, LATERAL (VALUES (u.owner), "
               "(CAST(pg_catalog.to_regrole('pg_database_owner') AS pg_catalog.oid))) e (r) WHERE e.r IS NOT NULL "
               "UNION SELECT a.roleid FROM pg_catalog.pg_auth_members a JOIN h ON a.member = h.r), "
               // The untrusted among the rows' roles and the roles whose default privileges they are.
               "x AS (SELECT r.who FROM (SELECT w.who FROM w UNION SELECT w.item FROM w WHERE w.kind = 'default') r, u "
               "WHERE r.who <> u.owner AND r.who <> CAST(0 AS pg_catalog.oid) AND NOT %5) "
               "SELECT pg_catalog.json_agg(pg_catalog.json_build_object('k', w.kind, 's', n.nspname, 't', c.relname, 'w', "
               "CASE WHEN w.kind = 'object' THEN (SELECT i.type || ' ' || i.identity FROM pg_catalog.pg_identify_object(w.classid, w.item, 0) i) "
               "WHEN w.kind = 'trigger' THEN (SELECT CAST(t.tgname AS pg_catalog.text) FROM pg_catalog.pg_trigger t WHERE t.oid = w.item) "
               "WHEN w.kind = 'key' THEN (SELECT CAST(f.conname AS pg_catalog.text) FROM pg_catalog.pg_constraint f WHERE f.oid = w.item) "
               "ELSE w.what END, "
               "'r', CASE WHEN w.kind = 'trigger' THEN NULL WHEN w.who = CAST(0 AS pg_catalog.oid) THEN 'PUBLIC' "
               "ELSE pg_catalog.pg_get_userbyid(w.who) END, "
               "'f', CASE WHEN w.kind = 'key' THEN %1 END, 'o', CASE WHEN w.kind = 'key' THEN %2 END, "
               "'g', CASE WHEN w.kind = 'default' THEN pg_catalog.pg_get_userbyid(w.item) END, "
               "'a', pg_catalog.pg_get_userbyid(u.owner), 'm', w.may, 'x', w.refuses, "
               "'qs', pg_catalog.quote_ident(CAST(n.nspname AS pg_catalog.text)), "
               "'qa', pg_catalog.quote_ident(CAST(pg_catalog.pg_get_userbyid(u.owner) AS pg_catalog.text)))) "
               "FROM w CROSS JOIN u LEFT JOIN pg_catalog.pg_namespace n ON n.oid = w.nsp "
               "LEFT JOIN pg_catalog.pg_class c ON c.oid = w.rel "
               "WHERE (w.who = CAST(0 AS pg_catalog.oid) OR w.who IN (SELECT x.who FROM x)) "
               "AND (w.kind <> 'default' OR w.item NOT IN (SELECT x.who FROM x)))")
        .arg(keyTableSql("conrelid"), keyTableSql("confrelid"), QLatin1String(kRowsSql), marks ? QLatin1String(kMarksRowSql) : QLatin1String(""),
             trustedSql(QStringLiteral("r.who"), QStringLiteral("u.owner"), QStringLiteral("h.r FROM h")));
}

QString foundSchemasSql()
{
    return QStringLiteral("(SELECT pg_catalog.json_object_agg(n.nspname, n.oid) FROM pg_catalog.pg_namespace n "
                          "WHERE n.nspname = ANY (CAST(:schemas AS pg_catalog.name[])) OR n.nspname = CAST('public' AS pg_catalog.name))");
}

QHash<QString, qint64> readFoundSchemas(const QString& json)
{
    QHash<QString, qint64> out;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), it.value().toVariant().toLongLong());
    return out;
}

QString samePathSql(const QString& schemaLiteral, const SafePath& safe)
{
    return QStringLiteral("CASE WHEN pg_catalog.to_regnamespace(%1) IS NULL THEN 0 "
                          "WHEN CAST(pg_catalog.to_regnamespace(%1) AS pg_catalog.oid) = CAST(%2 AS pg_catalog.oid) "
                          "AND CAST(pg_catalog.to_regnamespace('public') AS pg_catalog.oid) = CAST(%3 AS pg_catalog.oid) THEN 1 ELSE 2 END")
        .arg(schemaLiteral)
        .arg(safe.schema)
        .arg(safe.pub);
}

QString pathIfSameSql(const QString& schemaLiteral, const SafePath& safe, const QString& pathLiteral)
{
    return QStringLiteral("pg_catalog.set_config('search_path', CASE WHEN %1 = 1 THEN %2 ELSE 'pg_catalog,pg_temp' END, false)")
        .arg(samePathSql(schemaLiteral, safe), pathLiteral);
}

QString schemaArray(const QStringList& schemas)
{
    QStringList items;
    for (QString s : schemas)
        items << QLatin1Char('"') + s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\"")) + QLatin1Char('"');
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

QList<PathProblem> readPathProblems(const QString& json)
{
    QList<PathProblem> out;
    QSet<QString> seen;
    const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        static const QHash<QString, PathProblem::Kind> kinds{
            {QStringLiteral("owner"), PathProblem::Kind::Owner},   {QStringLiteral("marks"), PathProblem::Kind::Marks},
            {QStringLiteral("create"), PathProblem::Kind::Create}, {QStringLiteral("object"), PathProblem::Kind::Object},
            {QStringLiteral("right"), PathProblem::Kind::Right},   {QStringLiteral("column"), PathProblem::Kind::Column},
            {QStringLiteral("trigger"), PathProblem::Kind::Trigger}, {QStringLiteral("key"), PathProblem::Kind::Key},
            {QStringLiteral("default"), PathProblem::Kind::Default}};
        PathProblem p;
        p.kind = kinds.value(r.value(QLatin1String("k")).toString(), PathProblem::Kind::Object);
        p.schema = r.value(QLatin1String("s")).toString();
        p.table = r.value(QLatin1String("t")).toString();
        p.what = r.value(QLatin1String("w")).toString();
        p.role = r.value(QLatin1String("r")).toString();
        p.from = r.value(QLatin1String("f")).toString();
        p.to = r.value(QLatin1String("o")).toString();
        p.owner = r.value(QLatin1String("a")).toString();
        p.grantor = r.value(QLatin1String("g")).toString();
        p.quotedSchema = r.value(QLatin1String("qs")).toString();
        p.quotedOwner = r.value(QLatin1String("qa")).toString();
        p.mayTakeBack = r.value(QLatin1String("m")).toBool();
        p.refuses = r.value(QLatin1String("x")).toBool();
        // A foreign key comes once for each of the server's triggers behind it.
        const QString key = thingWords(p) + QLatin1Char('\n') + p.schema;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << p;
    }
    return out;
}

QString takeBackSql(const QList<PathProblem>& problems)
{
    QStringList out;
    for (const PathProblem& p : problems) {
        if (!p.mayTakeBack)
            continue;
        const QString role = p.role == QLatin1String("PUBLIC") ? p.role : quoteIdentifier(p.role);
        const QString table = quoteIdentifier(p.schema) + QLatin1Char('.') + quoteIdentifier(p.table);
        if (p.kind == PathProblem::Kind::Create)
            out << QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM %2 CASCADE").arg(quoteIdentifier(p.schema), role);
        else if (p.kind == PathProblem::Kind::Right)
            out << QStringLiteral("REVOKE TRIGGER, REFERENCES, TRUNCATE ON TABLE %1 FROM %2 CASCADE").arg(table, role);
        else if (p.kind == PathProblem::Kind::Column)
            out << QStringLiteral("REVOKE REFERENCES (%1) ON TABLE %2 FROM %3 CASCADE").arg(quoteIdentifier(p.what), table, role);
        else if (p.kind == PathProblem::Kind::Default)
            out << QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1%2 REVOKE TRIGGER, REFERENCES, TRUNCATE ON TABLES FROM %3")
                       .arg(quoteIdentifier(p.grantor),
                            p.schema.isEmpty() ? QString() : QStringLiteral(" IN SCHEMA ") + quoteIdentifier(p.schema), role);
    }
    out.removeDuplicates();
    return out.join(QStringLiteral("; "));
}

bool anyRefuses(const QList<PathProblem>& problems)
{
    return std::any_of(problems.begin(), problems.end(), [](const PathProblem& p) { return p.refuses; });
}

QString pathProblemMessage(const QString& schema, const QList<PathProblem>& problems, QString* details)
{
    // At most this many things in the text; every one in the details.
    constexpr int kNamed = 10;
    QList<PathProblem> sorted;
    for (const PathProblem& p : problems)
        if (p.refuses)
            sorted << p;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const PathProblem& a, const PathProblem& b) {
        const int pa = placeOf(a, schema), pb = placeOf(b, schema);
        if (pa != pb)
            return pa < pb;
        if (a.schema != b.schema)
            return naturalLess(a.schema, b.schema);
        if (a.kind != b.kind)
            return int(a.kind) < int(b.kind);
        return naturalLess(thingWords(a), thingWords(b));
    });
    QStringList all;
    for (const PathProblem& p : sorted)
        all << thingWords(p);
    // The marks alone refuse a session that writes: they are what is not opened.
    const bool marksOnly = !sorted.isEmpty() && std::all_of(sorted.begin(), sorted.end(), [](const PathProblem& p) {
        return p.kind == PathProblem::Kind::Marks;
    });
    QString store = marksOnly ? QStringLiteral("the commit marks") : storeWords(schema);
    const QString where = marksOnly ? sorted.first().schema : schema;
    store = store.isEmpty() ? QStringLiteral("the schema %1 on the database server").arg(where)
                            : QStringLiteral("%1 (the schema %2 on the database server)").arg(store, where);
    QString listed = all.mid(0, kNamed).join(QStringLiteral("; "));
    if (all.size() > kNamed)
        listed += QStringLiteral("; and %1 more, which the details list with these").arg(all.size() - kNamed);
    if (details)
        *details = all.join(QLatin1Char('\n'));
    return QStringLiteral("The program does not open %1: roles other than the installation's owner could put their own code "
                          "there, which every workstation's session would run. The server's administrator must first take "
                          "away %2.")
        .arg(store, listed);
}

SafePath pathFoundSafe(const QByteArray& key, const QString& schema, bool writes)
{
    SafePaths& paths = safePaths();
    std::lock_guard<std::mutex> hold(paths.mutex);
    const auto it = paths.safe.constFind(safeKey(key, schema));
    if (it == paths.safe.constEnd() || (writes && !it->writes))
        return SafePath();
    return SafePath{it->schema, it->pub};
}

void forgetPathSafe(const QByteArray& key, const QString& schema)
{
    SafePaths& paths = safePaths();
    std::lock_guard<std::mutex> hold(paths.mutex);
    paths.safe.remove(safeKey(key, schema));
}

quint64 pathLookEpoch()
{
    SafePaths& paths = safePaths();
    std::lock_guard<std::mutex> hold(paths.mutex);
    return paths.epoch;
}

QStringList pathsToLookAt(const QByteArray& key, const QString& schema)
{
    SafePaths& paths = safePaths();
    std::lock_guard<std::mutex> hold(paths.mutex);
    QStringList out;
    if (!schema.isEmpty())
        out << schema;
    for (const QString& other : std::as_const(paths.together))
        if (!out.contains(other) && !paths.safe.contains(safeKey(key, other)))
            out << other;
    return out;
}

void notePathsSafe(const QByteArray& key, const QHash<QString, qint64>& found, const QList<PathProblem>& problems, quint64 epoch)
{
    // A problem of public's or of the whole database keeps every schema
    // from being noted; one of a schema, that schema only; the marks'
    // keep every schema closed to sessions that write.
    QSet<QString> unsafe;
    bool marks = false;
    for (const PathProblem& p : problems) {
        if (!p.refuses)
            continue;
        if (p.kind == PathProblem::Kind::Marks)
            marks = true;
        else if (p.schema == QLatin1String("public") || p.schema.isEmpty())
            return;
        else
            unsafe.insert(p.schema);
    }
    SafePaths& paths = safePaths();
    std::lock_guard<std::mutex> hold(paths.mutex);
    // A look asked for meanwhile (a company chosen) looks again.
    if (epoch != paths.epoch)
        return;
    const qint64 pub = found.value(QStringLiteral("public"));
    for (auto it = found.begin(); it != found.end(); ++it)
        if (!unsafe.contains(it.key()))
            paths.safe.insert(safeKey(key, it.key()), SafePaths::Noted{!marks, it.value(), pub});
}

void checkPathsAgain(const QStringList& files)
{
    SafePaths& paths = safePaths();
    std::lock_guard<std::mutex> hold(paths.mutex);
    ++paths.epoch;
    paths.safe.clear();
    paths.together.clear();
    for (const QString& file : files)
        if (!file.isEmpty() && !paths.together.contains(schemaForFile(file)))
            paths.together << schemaForFile(file);
}

void nameStore(const QString& file, const QString& words)
{
    StoreNames& names = storeNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    names.words.insert(schemaForFile(file), words);
}

QString storeWords(const QString& schema)
{
    StoreNames& names = storeNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    return names.words.value(schema);
}

}  // namespace db

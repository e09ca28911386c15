#include "schema/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <sqlite3.h>

namespace schema {

namespace {

const char* fileOf(DbKind kind)
{
    switch (kind) {
    case DbKind::Sys: return "sys.sql";
    case DbKind::DatSet: return "datset.sql";
    case DbKind::Settings: return "settings.sql";
    case DbKind::Work: return "work.sql";
    case DbKind::Mst: return "mst.sql";
    case DbKind::Set: return "set.sql";
    case DbKind::Sec: return "sec.sql";
    case DbKind::F: return "f.sql";
    case DbKind::Year: return "year.sql";
    }
    return "";
}

// A 31-bit fingerprint of the schema text, kept in the file's user_version so
// that a file already up to date is not examined again.
int fingerprint(const QString& text)
{
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    h &= 0x7fffffffu;
    return h == 0 ? 1 : int(h);
}

struct ColumnMeta {
    QString type;
    QString collation;
    QVariant dflt;
};

ColumnMeta metaOf(const db::ConnPtr& model, const QString& table, const QString& column)
{
    ColumnMeta m;
    const char* type = nullptr;
    const char* coll = nullptr;
    int notNull = 0, pk = 0, autoinc = 0;
    if (sqlite3_table_column_metadata(model->handle(), "main", table.toUtf8().constData(),
                                      column.toUtf8().constData(), &type, &coll, &notNull, &pk,
                                      &autoinc) == SQLITE_OK) {
        m.type = QString::fromUtf8(type ? type : "");
        m.collation = QString::fromUtf8(coll ? coll : "");
    }
    auto rs = model->query(QStringLiteral("SELECT name, dflt_value FROM pragma_table_info(?)"), {table});
    while (rs.next())
        if (rs.value(0).toString().compare(column, Qt::CaseInsensitive) == 0)
            m.dflt = rs.value(1);
    return m;
}

// Reads and writes the fingerprint of the schema a database is at: the file's
// user_version, or on a server a one-row table of the schema.
int storedFingerprint(const db::ConnPtr& cn)
{
    if (cn->isServer()) {
        if (!cn->tableExists(QStringLiteral("qv_schema_version")))
            return 0;
        auto rs = cn->query(QStringLiteral("SELECT fingerprint FROM qv_schema_version"));
        return rs.next() ? rs.value(0).toInt() : 0;
    }
    auto rs = cn->query(QStringLiteral("PRAGMA user_version"));
    return rs.next() ? rs.value(0).toInt() : 0;
}

void storeFingerprint(const db::ConnPtr& cn, int fp)
{
    if (cn->isServer()) {
        cn->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_schema_version (fingerprint integer)"));
        cn->exec(QStringLiteral("DELETE FROM qv_schema_version"));
        cn->exec(QStringLiteral("INSERT INTO qv_schema_version (fingerprint) VALUES (?)"), {fp});
        return;
    }
    cn->execScript(QStringLiteral("PRAGMA user_version = %1").arg(fp));
}

bool indexExists(const db::ConnPtr& cn, const QString& name)
{
    if (cn->isServer())
        return cn->query(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = lower(?)"),
                         {name})
            .next();
    return cn->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name = ? COLLATE NOCASE"), {name})
        .next();
}

QString quoteIdent(const QString& s)
{
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

}  // namespace

QString schemaText(DbKind kind)
{
    static QHash<int, QString> cache;
    auto it = cache.find(int(kind));
    if (it != cache.end())
        return *it;
    // A kind's schema is its base file ("mst.sql") followed by its parts
    // ("mst-products.sql", ...) in name order, so that each subsystem keeps
    // its tables in a file of its own.
    const QString base = QLatin1String(fileOf(kind));
    QFile f(QStringLiteral(":/schema/") + base);
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(db::ErrorKind::Misuse, 0,
                          QStringLiteral("Schema %1 is not built into the program").arg(base));
    QString text = QString::fromUtf8(f.readAll());
    const QString stem = base.left(base.size() - 4) + QLatin1Char('-');
    QStringList parts = QDir(QStringLiteral(":/schema")).entryList(QDir::Files, QDir::Name);
    for (const QString& part : parts) {
        if (!part.startsWith(stem) || !part.endsWith(QLatin1String(".sql")))
            continue;
        QFile pf(QStringLiteral(":/schema/") + part);
        if (!pf.open(QIODevice::ReadOnly))
            throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("Schema %1 cannot be read").arg(part));
        text += QLatin1Char('\n') + QString::fromUtf8(pf.readAll());
    }
    cache.insert(int(kind), text);
    return text;
}

void apply(const db::ConnPtr& cn, DbKind kind)
{
    const QString text = schemaText(kind);
    const int want = fingerprint(text);
    if (storedFingerprint(cn) == want)
        return;

    // The schema as the program wants it, built in memory to read its tables,
    // columns and indexes back.
    auto model = db::Connection::openMemory();
    model->execScript(text);

    db::Transaction tr(cn);
    auto objects = model->query(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                       "WHERE sql IS NOT NULL ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"));
    while (objects.next()) {
        const QString type = objects.value(0).toString();
        const QString name = objects.value(1).toString();
        const QString sql = objects.value(3).toString();
        if (type == QLatin1String("table")) {
            if (!cn->tableExists(name)) {
                cn->execScript(sql);
                continue;
            }
            QStringList have;
            for (const QString& c : cn->columnsOf(name))
                have << c.toLower();
            for (const QString& col : model->columnsOf(name)) {
                if (have.contains(col.toLower()))
                    continue;
                const ColumnMeta m = metaOf(model, name, col);
                // The server folds unquoted names to lower case: quoted names follow suit.
                const auto ident = [&](const QString& n) { return quoteIdent(cn->isServer() ? n.toLower() : n); };
                QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(ident(name), ident(col), m.type);
                if (!m.collation.isEmpty() && m.collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) != 0)
                    add += QStringLiteral(" COLLATE ") + m.collation;
                if (m.dflt.isValid() && !m.dflt.isNull())
                    add += QStringLiteral(" DEFAULT ") + m.dflt.toString();
                cn->execScript(add);
            }
        } else if (type == QLatin1String("index")) {
            if (!indexExists(cn, name))
                cn->execScript(sql);
        }
    }
    storeFingerprint(cn, want);
    tr.commit();
}

db::ConnPtr openDb(const QString& path, DbKind kind, bool create)
{
    const bool isNew = create && !QFileInfo::exists(path);
    auto cn = db::Connection::open(path, create ? db::Connection::Mode::CreateIfMissing : db::Connection::Mode::OpenExisting);
    // The files carry no password of their own: a file made here, by the
    // program or the installation tool, is readable by its owner only (its
    // journal files take the same permissions).
    if (isNew)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    schema::apply(cn, kind);
    return cn;
}

}  // namespace schema

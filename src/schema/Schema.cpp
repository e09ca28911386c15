#include "schema/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QHash>
#include <QRegularExpression>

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

// A 31-bit fingerprint of the schema text, kept as the database's schema
// version so that a database already up to date is not examined again.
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

// The statements of the schema text that fill a table ("INSERT INTO name ...;"):
// run when the loader adds the table to a file that lacked it, so that a table
// derived from others starts out filled from them.
QStringList fillsOf(const QString& text, const QString& table)
{
    QStringList out;
    const QRegularExpression re(QStringLiteral("\\bINSERT\\s+INTO\\s+%1\\b[^;]*;").arg(QRegularExpression::escape(table)),
                                QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

// The indexes the schema text retires ("DROP INDEX IF EXISTS name;"): an
// index that an earlier build made and the program no longer keeps, dropped
// from a file that still has it.
QStringList droppedIndexes(const QString& text)
{
    QStringList out;
    const QRegularExpression re(QStringLiteral("\\bDROP\\s+INDEX\\s+IF\\s+EXISTS\\s+(\\w+)\\s*;"),
                                QRegularExpression::CaseInsensitiveOption);
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1);
    return out;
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
    if (cn->schemaVersion() == want)
        return;

    // The schema as the program wants it, built in memory to read its tables,
    // columns and indexes back.
    auto model = db::Connection::openMemory();
    model->execScript(text);

    db::Transaction tr(cn);
    // What the database holds, read once: a new database gets every table
    // and index in one script (on a server one round trip, not one for each).
    QSet<QString> haveTables, haveIndexes;
    for (const db::SchemaObject& o : cn->schemaObjects())
        (o.type == QLatin1String("table") ? haveTables : haveIndexes).insert(o.name.toLower());
    QStringList created, script;
    for (const QString& name : droppedIndexes(text))
        if (haveIndexes.remove(name.toLower()))
            script << QStringLiteral("DROP INDEX IF EXISTS ") + name;
    for (const db::SchemaObject& o : model->schemaObjects()) {
        if (o.type == QLatin1String("table")) {
            if (!haveTables.contains(o.name.toLower())) {
                script << o.sql;
                created << o.name;
                continue;
            }
            QStringList have;
            for (const QString& c : cn->columnsOf(o.name))
                have << c.toLower();
            bool grown = false;
            for (const db::ColumnInfo& m : model->columnInfo(o.name)) {
                if (have.contains(m.name.toLower()))
                    continue;
                grown = true;
                QString add = QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(cn->quoteName(o.name), cn->quoteName(m.name), m.type);
                if (!m.collation.isEmpty())
                    add += QStringLiteral(" COLLATE ") + m.collation;
                if (m.dflt.isValid() && !m.dflt.isNull())
                    add += QStringLiteral(" DEFAULT ") + m.dflt.toString();
                script << add;
            }
            // A table filled from others that changes shape holds rows
            // derived by an older rule: it is emptied and filled again.
            if (grown && !fillsOf(text, o.name).isEmpty()) {
                script << QStringLiteral("DELETE FROM %1").arg(cn->quoteName(o.name));
                created << o.name;
            }
        } else if (o.type == QLatin1String("index")) {
            if (!haveIndexes.contains(o.name.toLower()))
                script << o.sql;
        }
    }
    if (!script.isEmpty())
        cn->execScript(script.join(QStringLiteral(";\n")));
    // Fills run once every table, index and key trigger is in place.
    QStringList fills;
    for (const QString& table : created)
        fills << fillsOf(text, table);
    if (!fills.isEmpty())
        cn->execScript(fills.join(QLatin1Char('\n')));
    cn->setSchemaVersion(want);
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

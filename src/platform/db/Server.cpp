// Installation settings that choose the back end, and whole databases of an
// installation on either back end.
#include "platform/db/Server.h"

#include "platform/db/FileConnection.h"
#include "platform/db/SqlName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace db {

namespace {

const char* kSettingsFile = "Installation.ini";

// The result code that DbError::number carries for CannotOpen, as on the file back end.
constexpr int kCantOpen = 14;

QString quoteIdent(const QString& s) { return quoteIdentifier(s); }

}  // namespace

QString quoteIdentifier(const QString& s)
{
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString quoteLiteral(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!t.contains(QLatin1Char('\\')))
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1String("E'") + t + QLatin1Char('\'');
}

DbError leftWaitError(const QString& what)
{
    return DbError(ErrorKind::ConnectionLost, DbError::kNoAnswer, leftReadMessage(what));
}

bool sameServerDatabase(const ServerAddress& a, const ServerAddress& b)
{
    return a.host == b.host && a.port == b.port && a.database == b.database;
}

// ------------------------------------------------------- installation settings

namespace {

// One "key=value" line of the settings file, with its section and line number.
struct IniEntry {
    QString section;   // lower case
    QString key;       // lower case
    QString value;
    int line = 0;
};

// A key names a password however it is spelt: case, quotes, blanks,
// underscores and dashes aside, it holds "password", "passwd" or "pwd", or
// it is or ends in "pass" ("DB_Pass"); "passing" or "PassFile" are no password.
bool isPasswordKey(const QString& key)
{
    QString k;
    for (const QChar c : key)
        if (c.isLetterOrNumber())
            k += c.toLower();
    return k.contains(QLatin1String("password")) || k.contains(QLatin1String("passwd")) ||
           k.contains(QLatin1String("pwd")) || k.endsWith(QLatin1String("pass"));
}

// The key of a settings line as a reader might take it: comment marks
// dropped, then a quoted key to its closing quote, or everything before the
// first "=", ":" or blank.
QString lineKey(QString text)
{
    while (text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        text = text.mid(1).trimmed();
    if (text.startsWith(QLatin1Char('"')) || text.startsWith(QLatin1Char('\''))) {
        const qsizetype close = text.indexOf(text.at(0), 1);
        return close < 0 ? text.mid(1) : text.mid(1, close - 1);
    }
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != QLatin1Char('=') && text.at(end) != QLatin1Char(':') && !text.at(end).isSpace())
        ++end;
    return text.left(end);
}

QList<IniEntry> readIni(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Cannot read %1").arg(file), file);
    QList<IniEntry> out;
    QString section;
    int line = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        ++line;
        const QString text = QString::fromUtf8(raw).trimmed();
        // A password is refused wherever it stands, commented out or not,
        // whatever separates it from its value: it must not stay in the file.
        if (isPasswordKey(lineKey(text)))
            throw DbError(ErrorKind::CannotOpen, kCantOpen,
                          QStringLiteral("%1 holds a password on line %2. Remove it and keep the password in the "
                                         "server's password file (~/.pgpass or the file PGPASSFILE names).")
                              .arg(file)
                              .arg(line),
                          file);
        if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
            continue;
        if (text.startsWith(QLatin1Char('['))) {
            section = text.mid(1, text.indexOf(QLatin1Char(']')) - 1).trimmed().toLower();
            continue;
        }
        const int eq = int(text.indexOf(QLatin1Char('=')));
        IniEntry e;
        e.section = section;
        e.key = (eq < 0 ? text : text.left(eq)).trimmed().toLower();
        e.value = eq < 0 ? QString() : text.mid(eq + 1).trimmed();
        if (e.value.size() >= 2 && e.value.startsWith(QLatin1Char('"')) && e.value.endsWith(QLatin1Char('"')))
            e.value = e.value.mid(1, e.value.size() - 2);
        e.line = line;
        out << e;
    }
    return out;
}


}  // namespace

InstallationBackend readInstallationBackend(const QString& folder)
{
    InstallationBackend b;
    const QString file = QDir(folder).filePath(QString::fromLatin1(kSettingsFile));
    if (folder.isEmpty() || !QFileInfo::exists(file))
        return b;
    // Sections and keys are read without regard to case; the reader refuses
    // a file holding a password.
    const QList<IniEntry> entries = readIni(file);
    QHash<QString, IniEntry> db;
    for (const IniEntry& e : entries) {
        if (e.section == QLatin1String("database"))
            db.insert(e.key, e);
    }
    const QString kind = db.value(QStringLiteral("backend")).value.toLower();
    if (kind.isEmpty() || kind == QLatin1String("files"))
        return b;
    // Messages name the line, never a value of the settings.
    if (kind != QLatin1String("server"))
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("%1 names an unknown back end on line %2 (files or server).")
                          .arg(file)
                          .arg(db.value(QStringLiteral("backend")).line),
                      file);
    b.server = true;
    b.address.host = db.value(QStringLiteral("host")).value;
    const QString port = db.value(QStringLiteral("port")).value;
    b.address.port = port.isEmpty() ? 5432 : port.toInt();
    b.address.database = db.value(QStringLiteral("name")).value;
    b.address.user = db.value(QStringLiteral("user")).value;
    if (b.address.database.isEmpty() || b.address.port <= 0)
        throw DbError(ErrorKind::CannotOpen, kCantOpen,
                      QStringLiteral("%1 names a server without a database name or port.").arg(file), file);
    return b;
}

void writeInstallationBackend(const QString& folder, const InstallationBackend& backend)
{
    const QString file = QDir(folder).filePath(QString::fromLatin1(kSettingsFile));
    // Other sections are kept as they stand; the [Database] section is written anew.
    QByteArray out;
    if (QFileInfo::exists(file)) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Cannot read %1").arg(file), folder);
        bool skip = false;
        for (const QByteArray& raw : in.readAll().split('\n')) {
            const QByteArray t = raw.trimmed();
            if (t.startsWith('['))
                skip = t.mid(1, t.indexOf(']') - 1).trimmed().toLower() == "database";
            if (!skip && !t.isEmpty())
                out += raw + '\n';
        }
    }
    out += "[Database]\n";
    out += "Backend=" + QByteArray(backend.server ? "server" : "files") + '\n';
    if (backend.server) {
        out += "Host=" + backend.address.host.toUtf8() + '\n';
        out += "Port=" + QByteArray::number(backend.address.port) + '\n';
        out += "Name=" + backend.address.database.toUtf8() + '\n';
        out += "User=" + backend.address.user.toUtf8() + '\n';
    }
    // Readable by its owner only, from the moment it exists.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(out) != out.size() || !f.commit())
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Cannot write %1").arg(file), folder);
}

QString schemaForFile(const QString& fileName)
{
    QString base = QFileInfo(fileName).completeBaseName().toLower();
    for (QChar& c : base)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char('_');
    return base;
}

bool databaseExists(const QString& path)
{
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    if (!b.server)
        return QFileInfo::exists(path);
    auto cn = Connection::openServer(b.address, QStringLiteral("public"));
    return cn->query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = ?"), {schemaForFile(path)}).next();
}

void removeDatabase(const QString& path)
{
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    if (!b.server) {
        for (const char* suffix : db::kFileSuffixes)
            QFile::remove(path + QLatin1String(suffix));
        return;
    }
    auto cn = Connection::openServer(b.address, QStringLiteral("public"));
    cn->execScript(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(schemaForFile(path))));
}

bool isDatabase(const Connection& cn, const QString& path)
{
    if (!cn.isServer()) {
        const QString a = QFileInfo(cn.path()).canonicalFilePath();
        return !a.isEmpty() && a == QFileInfo(path).canonicalFilePath();
    }
    const InstallationBackend b = readInstallationBackend(QFileInfo(path).absolutePath());
    return b.server && cn.path() == QStringLiteral("%1/%2").arg(b.address.database, schemaForFile(path));
}

void copyDatabase(const QString& from, const QString& to)
{
    const InstallationBackend b = readInstallationBackend(QFileInfo(to).absolutePath());
    if (!b.server) {
        FileConnection::copyFile(from, to);
        return;
    }
    const QString src = schemaForFile(from), dst = schemaForFile(to);
    auto cn = Connection::openServer(b.address, QStringLiteral("public"));
    Transaction tr(cn);
    // (The commit marks are the database's, not a schema's: the marks table
    // that an older version kept in each schema is not copied.)
    cn->execScript(QStringLiteral("CREATE SCHEMA %1").arg(quoteIdent(dst)));
    const Table tables = cn->fetchAll(
        QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = ? AND tablename <> 'qv_commit_marks' ORDER BY 1"), {src});
    if (tables.isEmpty())
        throw DbError(ErrorKind::CannotOpen, kCantOpen, QStringLiteral("Could not find '%1' on the server.").arg(src), from);
    for (const QVariantList& row : tables.rows) {
        const QString source = quoteIdent(src) + QLatin1Char('.') + quoteIdent(row.at(0).toString());
        const QString target = quoteIdent(dst) + QLatin1Char('.') + quoteIdent(row.at(0).toString());
        cn->execScript(QStringLiteral("CREATE TABLE %1 (LIKE %2 INCLUDING ALL); INSERT INTO %1 SELECT * FROM %2")
                           .arg(target, source));
    }
    // The triggers that give a key left out of an insert (the only triggers a schema has).
    auto rs = cn->query(QStringLiteral("SELECT c.relname, pg_catalog.pg_get_triggerdef(t.oid) FROM pg_catalog.pg_trigger t "
                                       "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE n.nspname = ? AND NOT t.tgisinternal AND t.tgname = 'qv_rowid'"),
                        {src});
    QStringList triggers;
    while (rs.next()) {
        static const QRegularExpression arg(QStringLiteral(R"(qv_rowid\('(\w+)'\))"));
        const auto m = arg.match(rs.value(1).toString());
        if (m.hasMatch())
            triggers << QStringLiteral("CREATE TRIGGER qv_rowid BEFORE INSERT ON %1.%2 FOR EACH ROW "
                                       "WHEN (NEW.%3 IS NULL) EXECUTE FUNCTION public.qv_rowid('%3')")
                            .arg(quoteIdent(dst), quoteIdent(rs.value(0).toString()), m.captured(1));
    }
    for (const QString& t : triggers)
        cn->execScript(t);
    tr.commit();
}

void analyzeDatabase(const ConnPtr& cn)
{
    if (!cn->isServer()) {
        cn->execScript(QStringLiteral("ANALYZE"));
        return;
    }
    const Table tables = cn->fetchAll(
        QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = ? ORDER BY 1"), {cn->schemaName()});
    QStringList names;
    for (const QVariantList& row : tables.rows)
        names << quoteIdent(cn->schemaName()) + QLatin1Char('.') + quoteIdent(row.at(0).toString());
    if (!names.isEmpty())
        cn->execScript(QStringLiteral("VACUUM ANALYZE ") + names.join(QStringLiteral(", ")));
}

void refreshRunStatistics(const ConnPtr& cn, const QStringList& tables, qint64 rows)
{
    for (const QString& table : tables)
        requireSqlName(table);
    if (!cn || !cn->isServer() || rows <= 0 || tables.isEmpty())
        return;
    try {
        cn->execScript(QStringLiteral("SET default_statistics_target = 10; ANALYZE ") + tables.join(QStringLiteral(", ")) +
                       QStringLiteral("; RESET default_statistics_target"));
    } catch (const DbError& e) {
        if (e.isConnectionLost())
            throw;
        qWarning("statistics of %s not refreshed: %s", qPrintable(tables.join(QStringLiteral(", "))), e.what());
    }
}

}  // namespace db

/*
 * Holds what the file and the server back end share: choosing between them by a path's folder,
 * reading rows forward, checking values, inserting many rows, read snapshots and nested
 * transactions, and the error texts shown to users. query() checks its values and hands over to
 * run(); exec() checks them, tells the current run before and after, and hands over to runExec().
 * The depth kept on the connection decides whether a Transaction begins a real one or a savepoint.
 * Several errors are recognised later by their words alone, so a message and the function that
 * recognises it must change together.
 */
#include "platform/db/Database.h"
#include "platform/db/NamedValues.h"
#include "platform/db/FastRows.h"
#include "platform/db/SqlName.h"
#include "platform/db/KeyMarks.h"
#include "platform/db/Runs.h"
#include "platform/db/FileConnection.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <mutex>
#include <atomic>
#include <cmath>

namespace db {

namespace {
// The result codes that DbError::number carries, the file back end's.
constexpr int kError = 1, kMisuse = 21, kRange = 25;
}  // namespace

QString connectionLostMessage()
{
    return QStringLiteral("The connection to the database server was lost, so what was under way was not saved. "
                          "The program connects again at its next step.");
}

QString lostReadMessage(const QString& what)
{
    return QStringLiteral("The connection to the database server was lost while reading %1. Reading changes "
                          "nothing, so nothing was changed. The program connects again at its next step.")
        .arg(what);
}

bool isLostSessionMessage(const QString& description)
{
    // The message is built with a line break in place of what was read, and the part before the
    // break is kept. This works because the fixed words hold no line break, and it matches the
    // message whatever was being read.
    static const QString readHead = lostReadMessage(QStringLiteral("\n")).section(QStringLiteral("\n"), 0, 0);
    return description == connectionLostMessage() || description.startsWith(readHead) || isNoAnswerMessage(description);
}

namespace {
// isNoAnswerMessage recognises these messages by this beginning, so whatever follows may vary but
// nothing may be put in front.
QString noAnswerHead(WaitEnd how)
{
    return how == WaitEnd::Left ? QStringLiteral("The wait for the database server was stopped and its connection closed.")
                                : QStringLiteral("The connection to the database server was lost while the changes were "
                                                 "being saved.");
}
// Begins with a blank, as it is joined straight to the head.
QString noAnswerTail(bool unsure)
{
    return unsure ? QStringLiteral(" Whether the last changes were saved is not known yet; it can be seen once the server "
                                   "answers again.")
                  : QStringLiteral(" Nothing of the work that waited was saved.");
}
}  // namespace

QString noAnswerMessage(WaitEnd how, bool unsure)
{
    return noAnswerHead(how) + noAnswerTail(unsure);
}

QString leftReadMessage(const QString& what)
{
    // Starts with the same head as a stopped save, so isNoAnswerMessage and isLostSessionMessage
    // are true for it too.
    return noAnswerHead(WaitEnd::Left) + (what.isEmpty() ? QStringLiteral(" The program was only reading, so nothing was changed.")
                                                          : QStringLiteral(" The program was only reading %1, so nothing was "
                                                                           "changed.").arg(what));
}

bool isNoAnswerMessage(const QString& description)
{
    return description.startsWith(noAnswerHead(WaitEnd::Left)) || description.startsWith(noAnswerHead(WaitEnd::LostAtCommit));
}

// Looks for the tail anywhere, so it also works on a longer text that quotes the message. The tail
// is trimmed because its leading blank may be gone or be a line break there.
bool isCommitNotKnownMessage(const QString& text) { return text.contains(noAnswerTail(true).trimmed()); }

namespace {
struct Unanswered {
    std::shared_ptr<const CommitCheck> check;
    QElapsedTimer since;
};
// Kept per thread: a commit noted on one thread can only be taken on that same thread.
thread_local std::vector<Unanswered> t_unanswered;
// Kept for whoever reports the error next: a report comes within moments.
constexpr qint64 kUnansweredKeptMs = 60 * 1000;
constexpr size_t kUnansweredKept = 8;
}  // namespace

void noteUnansweredCommit(std::shared_ptr<const CommitCheck> check)
{
    if (!check)
        return;
    // The list holds 8 at most; a ninth pushes out the oldest, which stands first.
    if (t_unanswered.size() >= kUnansweredKept)
        t_unanswered.erase(t_unanswered.begin());
    Unanswered u{std::move(check), {}};
    // A new QElapsedTimer is not valid until it is started, and the age is measured from here.
    u.since.start();
    t_unanswered.push_back(std::move(u));
}

// Hands over the checks that are younger than 60 seconds and empties the whole list. Older ones
// are dropped with it, and a second call right after returns nothing.
std::vector<std::shared_ptr<const CommitCheck>> takeUnansweredCommits()
{
    std::vector<std::shared_ptr<const CommitCheck>> out;
    for (Unanswered& u : t_unanswered)
        if (u.since.elapsed() < kUnansweredKeptMs)
            out.push_back(std::move(u.check));
    t_unanswered.clear();
    return out;
}

QString heldByOwnSessionMessage()
{
    return QStringLiteral("The database server still keeps this workstation's earlier connection, which was cut off, "
                          "and with it the data this needs; the program is ending it. Please try again in a moment.");
}

namespace {

// A statement's text as its names read: comments and quoted texts blanked.
QString namesOnly(const QString& sql)
{
    static const QRegularExpression noise(QStringLiteral(R"(--[^\n]*|/\*.*?\*/|'(?:[^']|'')*')"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return QString(sql).replace(noise, QStringLiteral(" "));
}

// A name as the server keeps it: the last part of a qualified name,
// unquoted, or folded to lower case.
QString keptName(const QString& name)
{
    // Finds the last dot that has an even number of double quotes after it, which is one outside a
    // quoted name. So "a.b".Items splits before Items and gives items, while "a.b" alone is not
    // split.
    const qsizetype dot = name.lastIndexOf(QRegularExpression(QStringLiteral(R"re(\.(?=(?:[^"]*"[^"]*")*[^"]*$))re")));
    QString last = (dot < 0 ? name : name.mid(dot + 1)).trimmed();
    if (last.startsWith(QLatin1Char('"')) && last.endsWith(QLatin1Char('"')) && last.size() >= 2)
        return last.mid(1, last.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return last.toLower();
}

// The right a statement needs on the table (view, column) `name` that it
// names: the first place where it writes, locks or refers to it; reading
// it otherwise.
QString rightOnRelation(const QString& sql, const QString& name)
{
    // The whole name, with any schema before it, is the one captured group. The heads below use
    // only groups that do not capture, so that it stays group 1.
    static const QString kName = QStringLiteral(R"re(((?:"(?:[^"]|"")+"|[A-Za-z_][\w$]*)(?:\s*\.\s*(?:"(?:[^"]|"")+"|[A-Za-z_][\w$]*))*))re");
    struct Place {
        QRegularExpression at;
        const char* right;
    };
    static const QList<Place> places = [] {
        auto re = [](const QString& head) {
            return QRegularExpression(head + kName, QRegularExpression::CaseInsensitiveOption);
        };
        return QList<Place>{
            {re(QStringLiteral(R"(\binsert\s+into\s+)")), "add rows to"},
            {re(QStringLiteral(R"(\bmerge\s+into\s+)")), "change"},
            {re(QStringLiteral(R"(\bupdate\s+(?:only\s+)?)")), "change"},
            {re(QStringLiteral(R"(\bdelete\s+from\s+(?:only\s+)?)")), "remove rows from"},
            {re(QStringLiteral(R"(\btruncate\s+(?:table\s+)?(?:only\s+)?)")), "remove rows from"},
            {re(QStringLiteral(R"(\block\s+(?:table\s+)?(?:only\s+)?)")), "lock"},
            {re(QStringLiteral(R"(\bcopy\s+)")), nullptr},   // into it or out of it: below
            {re(QStringLiteral(R"(\breferences\s+)")), "refer to"},
        };
    }();
    const QString text = namesOnly(sql);
    qsizetype first = -1;
    QString right;
    // In "insert into t ...; delete from t" both patterns find t, and the insert wins because it
    // stands first, whatever the order of this list.
    for (const Place& p : places) {
        for (auto it = p.at.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // "FOR UPDATE", "DO UPDATE SET", "ON UPDATE", "KEY UPDATE": no table follows.
            static const QRegularExpression notTarget(QStringLiteral(R"(\b(?:for|do|on|key)\s*$)"),
                                                      QRegularExpression::CaseInsensitiveOption);
            if (notTarget.match(text.left(m.capturedStart())).hasMatch() || keptName(m.captured(1)) != name)
                continue;
            // The matches of a pattern come in text order, so once one lies behind the best place
            // found, the rest do too.
            if (first >= 0 && m.capturedStart() > first)
                break;
            first = m.capturedStart();
            if (p.right) {
                right = QString::fromLatin1(p.right);
            } else {
                // Looks for FROM after the name and before the next semicolon: "copy t from stdin"
                // adds rows, "copy t to stdout" reads them.
                static const QRegularExpression from(QStringLiteral(R"(^[^;]*?\bfrom\b)"), QRegularExpression::CaseInsensitiveOption);
                right = from.match(text.mid(m.capturedEnd())).hasMatch() ? QStringLiteral("add rows to") : QStringLiteral("read");
            }
            break;
        }
    }
    if (!right.isEmpty())
        return right;
    // Rows read to be locked (FOR UPDATE, FOR SHARE) need more than reading.
    static const QRegularExpression locking(QStringLiteral(R"(\bfor\s+(?:no\s+key\s+update|update|key\s+share|share)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return locking.match(text).hasMatch() ? QStringLiteral("read and lock the rows of") : QStringLiteral("read");
}

}  // namespace

QString deniedRightMessage(const QString& right, const QString& object, const QString& serverText)
{
    // The text loses its leading "ERROR:" and its line breaks. It is put in together with the
    // other two in one call of arg(), so that a "%1" inside the server's text is not taken for a
    // place to fill.
    const QString text = QString(serverText).remove(QRegularExpression(QStringLiteral("^ERROR:\\s*"))).simplified();
    // (isDeniedMessage reads the first words.)
    return QStringLiteral("The database server does not let this workstation's login %1 %2, so this can not be done. "
                          "The server's administrator can give it that right. (The server said: %3)")
        .arg(right, object, text);
}

bool isDeniedMessage(const QString& description)
{
    // Searches anywhere in the text, so the message is also found when other words stand before
    // it.
    return description.contains(QStringLiteral("The database server does not let this workstation's login "));
}

QString deniedMessage(const QString& sql, const QString& serverText)
{
    // The server names the object whose right is missing on the first line
    // of its text: "permission denied for table workrun", "... for sequence
    // sp_spid_seq", "... for schema datawork", "... for function f",
    // "permission denied for column "v" of relation "t"", "must be owner of
    // table t".
    const QString line = serverText.section(QLatin1Char('\n'), 0, 0);
    // The kinds of two words stand before \w+, or "materialized view v" would be read as the kind
    // "materialized" and the name "view v".
    static const QRegularExpression denied(
        QStringLiteral(R"(permission denied for (materialized view|foreign table|large object|foreign-data wrapper|foreign server|\w+) (.+?)\s*$)"));
    static const QRegularExpression column(QStringLiteral(R"re(permission denied for column "(.+)" of relation "(.+)"\s*$)re"));
    static const QRegularExpression owner(QStringLiteral(R"(must be owner of (materialized view|foreign table|\w+) (.+?)\s*$)"));
    static const QRegularExpression word(QStringLiteral(R"(^(?:\s|--[^\n]*(?:\n|$)|/\*.*?\*/|\()*([A-Za-z]+))"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString verb = word.match(sql).captured(1).toLower();
    // Tried before the general pattern, which would also match this line, with "column" as the
    // kind, and would lose the table's name.
    if (const auto m = column.match(line); m.hasMatch())
        return deniedRightMessage(rightOnRelation(sql, m.captured(2)),
                                  QStringLiteral("the column %1 of the table %2").arg(m.captured(1), m.captured(2)), serverText);
    // What only the owner may do: change the object, or remove it.
    if (const auto m = owner.match(line); m.hasMatch())
        return deniedRightMessage(verb == QLatin1String("drop") ? QStringLiteral("remove") : QStringLiteral("change"),
                                  QStringLiteral("the %1 %2").arg(m.captured(1), m.captured(2)), serverText);
    const auto m = denied.match(line);
    // A verb that is not listed, such as "with" or "create", keeps the general word "use".
    if (!m.hasMatch()) {
        // No object named: the right of the statement's own kind.
        QString right = QStringLiteral("use");
        if (verb == QLatin1String("select") || verb == QLatin1String("table") || verb == QLatin1String("values"))
            right = QStringLiteral("read");
        else if (verb == QLatin1String("insert") || verb == QLatin1String("copy"))
            right = QStringLiteral("add rows to");
        else if (verb == QLatin1String("update"))
            right = QStringLiteral("change");
        else if (verb == QLatin1String("delete") || verb == QLatin1String("truncate"))
            right = QStringLiteral("remove rows from");
        else if (verb == QLatin1String("lock"))
            right = QStringLiteral("lock");
        return deniedRightMessage(right, QStringLiteral("what it needs here"), serverText);
    }
    const QString kind = m.captured(1), name = m.captured(2);
    const QString object = QStringLiteral("the %1 %2").arg(kind, name);
    // The verb alone would mislead here: in "insert into a select * from b" with b denied, the
    // statement starts with insert, but b is only read, and rightOnRelation says so.
    if (kind == QLatin1String("table") || kind == QLatin1String("view") || kind == QLatin1String("materialized view") ||
        kind == QLatin1String("foreign table"))
        return deniedRightMessage(rightOnRelation(sql, name), object, serverText);
    if (kind == QLatin1String("sequence")) {
        // A sequence gives numbers (nextval, a column's default of an
        // insert), is set (setval), or is read as a table.
        const QString text = namesOnly(sql);
        static const QRegularExpression setting(QStringLiteral(R"(\bsetval\s*\()"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression numbering(QStringLiteral(R"(\b(?:nextval|currval|lastval)\s*\(|\binsert\b)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        // setval is looked for first, so a statement that both sets and draws numbers is reported
        // as setting. "select last_value from s" has neither and is reported as reading.
        QString right = QStringLiteral("take numbers from");
        if (setting.match(text).hasMatch())
            right = QStringLiteral("set");
        else if (!numbering.match(text).hasMatch() && verb == QLatin1String("select"))
            right = QStringLiteral("read");
        return deniedRightMessage(right, object, serverText);
    }
    if (kind == QLatin1String("schema"))
        return deniedRightMessage(verb == QLatin1String("create") ? QStringLiteral("make objects in") : QStringLiteral("use"),
                                  object, serverText);
    if (kind == QLatin1String("function") || kind == QLatin1String("procedure") || kind == QLatin1String("aggregate"))
        return deniedRightMessage(QStringLiteral("run"), object, serverText);
    return deniedRightMessage(QStringLiteral("use"), object, serverText);
}

QString markFailedMessage()
{
    return QStringLiteral("Nothing was saved: the save could not write its mark on the database server, which was "
                          "changed meanwhile. Please save again now.");
}

DbError::DbError(ErrorKind kind, int number, QString description, QString source)
    : m_kind(kind), m_number(number), m_description(std::move(description)), m_source(std::move(source))
{
    // The number is put in first and the description last, so a "%" mark within the description is
    // left alone. Error 25 with "No row" reads "25 No row".
    m_what = QStringLiteral("%1 %2").arg(m_number).arg(m_description).toUtf8();
}

QString toIsoDate(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QDate fromIsoDate(const QVariant& v)
{
    // A null gives an invalid date, which toIsoDate turns back into a null text.
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    // Only the first ten characters are read, so a time may follow: "2024-03-05 10:20:00" gives 5
    // March 2024. The short form without dashes must be exactly eight characters, "20240305";
    // other text gives an invalid date.
    if (s.size() >= 10) {
        QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return d;
    }
    if (s.size() == 8)
        return QDate::fromString(s, QStringLiteral("yyyyMMdd"));
    return {};
}

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(std::shared_ptr<Connection> cn, std::unique_ptr<Cursor> cursor, QString sql)
    : m_cn(std::move(cn)), m_cursor(std::move(cursor)), m_sql(std::move(sql))
{
}

Recordset::Recordset(Recordset&& o) noexcept = default;
Recordset& Recordset::operator=(Recordset&& o) noexcept
{
    if (this != &o) {
        m_cursor.reset();   // before the connection it may belong to
        m_cn = std::move(o.m_cn);
        m_cursor = std::move(o.m_cursor);
        m_started = o.m_started;
        m_peeked = o.m_peeked;
        m_done = o.m_done;
        m_hasRow = o.m_hasRow;
        m_sql = std::move(o.m_sql);
        m_names = std::move(o.m_names);
    }
    return *this;
}

// The cursor is freed explicitly while m_cn still holds the connection, whatever the order of the
// members.
Recordset::~Recordset() { m_cursor.reset(); }

void Recordset::step()
{
    // Past the end, or without a cursor, a further step changes nothing and leaves no current row.
    if (!m_cursor || m_done) {
        m_hasRow = false;
        m_done = true;
        return;
    }
    try {
        m_hasRow = m_cursor->step();
    } catch (...) {
        m_hasRow = false;
        m_done = true;
        throw;
    }
    m_done = !m_hasRow;
}

bool Recordset::next()
{
    // isEmpty() has already fetched this row, so it is handed out now without another step;
    // stepping here would lose the first row.
    if (m_peeked) {
        m_peeked = false;
        m_started = true;
        return m_hasRow;
    }
    m_started = true;
    step();
    return m_hasRow;
}

bool Recordset::isEmpty()
{
    // Before the first next(), one row is fetched ahead and kept for it. Later calls only look at
    // the state, so after a loop has read past the last row the answer is true, even though there
    // were rows.
    if (!m_started && !m_peeked) {
        step();
        m_peeked = true;
        return !m_hasRow;
    }
    return !m_hasRow && m_done;
}

int Recordset::columnCount() const { return m_cursor ? m_cursor->columnCount() : 0; }

QString Recordset::columnName(int i) const { return m_cursor ? m_cursor->columnName(i) : QString(); }

int Recordset::indexOf(const QString& name) const
{
    // The map from lower-case names to positions is built at the first lookup and kept, so the
    // lookup can stay const for callers.
    if (m_names.isEmpty() && m_cursor) {
        auto* self = const_cast<Recordset*>(this);
        const int n = columnCount();
        for (int i = n - 1; i >= 0; --i)  // the first of two equal names wins
            self->m_names.insert(columnName(i).toLower(), i);
    }
    return m_names.value(name.toLower(), -1);
}

QVariant Recordset::value(int i) const
{
    // Reading before the first next() or after the end throws instead of giving a null, and so do
    // str(), num(), lng(), date() and isNull(), which come through here.
    if (!m_cursor || !m_hasRow || i < 0 || i >= columnCount())
        throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("No current row or no column %1").arg(i), m_sql);
    return m_cursor->value(i);
}

QVariant Recordset::value(const QString& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw DbError(ErrorKind::Syntax, kError, QStringLiteral("Item cannot be found in the collection: %1").arg(name),
                      m_sql);
    return value(i);
}

bool Recordset::isNull(const QString& name) const { return value(name).isNull(); }

QString Recordset::str(const QString& name) const
{
    const QVariant v = value(name);
    // A null and an empty text both come back empty; isNull() tells them apart.
    return v.isNull() ? QString() : v.toString();
}

double Recordset::num(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Null gives 0, and so does a text that is not a number.
    return ok ? d : 0;
}

qint64 Recordset::lng(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (v.metaType().id() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    // Text that is no whole number is read as a decimal and rounded, so "12.7" gives 13; text that
    // is no number at all gives 0.
    return qint64(std::llround(v.toDouble()));
}

QDate Recordset::date(const QString& name) const { return fromIsoDate(value(name)); }

// --------------------------------------------------------------- Connection

ConnPtr Connection::open(const QString& path, Mode mode)
{
    // The folder decides the back end, so the files of one folder open the same way, and the
    // setting is read again at each opening.
    const InstallationBackend backend = readInstallationBackend(QFileInfo(path).absolutePath());
    if (backend.server)
        return openServer(backend.address, schemaForFile(path), mode);
    return FileConnection::open(path, mode);
}

QList<ConnPtr> Connection::openSources(const QStringList& paths)
{
    // The files are copied together; a server's schemas are opened one by one.
    QList<ConnPtr> out;
    QStringList files;
    QList<int> fileSlots;
    for (const QString& path : paths) {
        const InstallationBackend backend = readInstallationBackend(QFileInfo(path).absolutePath());
        if (backend.server) {
            out << openServer(backend.address, schemaForFile(path), Mode::Source);
        } else {
            // An empty place is kept for each file so that the result stays in the order of
            // `paths`. With a server path first and two files after it, fileSlots is 1 and 2, and
            // the copies are put there afterwards.
            fileSlots << int(out.size());
            files << path;
            out << ConnPtr();
        }
    }
    if (!files.isEmpty()) {
        const QList<ConnPtr> copies = FileConnection::openSources(files);
        for (int i = 0; i < copies.size(); ++i)
            out[fileSlots.at(i)] = copies.at(i);
    }
    return out;
}

ConnPtr Connection::openMemory(const QString& name) { return FileConnection::openMemory(name); }

ConnPtr Connection::openServer(const ServerAddress& server, const QString& schema, Mode mode)
{
    return ServerConnection::open(server, schema, mode);
}

Connection::~Connection() = default;

namespace {
// The words that openers gave their databases, by path().
struct DisplayNames {
    std::mutex mutex;
    QHash<QString, QString> byPath;
};
DisplayNames& displayNames()
{
    static DisplayNames* names = new DisplayNames;   // never destroyed: connections may close after main
    return *names;
}
}  // namespace

void Connection::setDisplayName(const QString& words)
{
    DisplayNames& names = displayNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    // Kept by path and not by connection: connections to the same path share the words, a later
    // call replaces them, and they outlive the connection that set them.
    names.byPath.insert(m_path, words);
}

QString Connection::displayName() const
{
    DisplayNames& names = displayNames();
    std::lock_guard<std::mutex> hold(names.mutex);
    return names.byPath.value(m_path);
}

QString Connection::readWords() const
{
    const QString words = displayName();
    if (!words.isEmpty())
        return words;
    // Without given words, a server database is named by its schema and a file by its name without
    // the folder.
    return QStringLiteral("the database \"%1\"").arg(m_schema.isEmpty() ? QFileInfo(m_path).fileName() : m_schema);
}

// Refuses what must not reach the database: infinite or not-a-number values, and texts with
// control characters other than tab, line feed and carriage return. Other types pass unchecked.
// `sql` is used only for the error.
void Connection::checkValues(const QVariantList& values, const QString& sql)
{
    for (const QVariant& v : values) {
        switch (v.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            if (!std::isfinite(v.toDouble()))
                throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("A number that is not finite cannot be stored"), sql);
            break;
        case QMetaType::QString: {
            const QString t = v.toString();
            for (const QChar c : t)
                if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                    throw DbError(ErrorKind::Misuse, kRange,
                                  QStringLiteral("A text with a control character (code %1) cannot be stored").arg(c.unicode()),
                                  sql);
            break;
        }
        default:
            break;
        }
    }
}

Recordset Connection::query(const QString& sql, const QVariantList& params)
{
    checkValues(params, sql);
    return run(sql, &params, nullptr);
}

Recordset Connection::query(const QString& sql, const Named& params)
{
    checkValues(params.values().values(), sql);
    return run(sql, nullptr, &params);
}

// When runExec throws, wrote() is not reached, so the run hears of the attempt but not of a
// finished write.
int Connection::exec(const QString& sql, const QVariantList& params)
{
    checkValues(params, sql);
    aboutToWrite();
    const int n = runExec(sql, &params, nullptr);
    wrote();
    return n;
}

int Connection::exec(const QString& sql, const Named& params)
{
    checkValues(params.values().values(), sql);
    aboutToWrite();
    const int n = runExec(sql, nullptr, &params);
    wrote();
    return n;
}

void Connection::aboutToWrite()
{
    if (m_run)
        m_run->beforeWrite();
}

void Connection::wrote()
{
    if (m_run)
        m_run->afterWrite();
}

void Connection::execScript(const QString& sql) { runScript(sql, true); }

void Connection::execTogether(const QStringList& statements, const QList<QVariantList>& params)
{
    // Checked before the first statement runs, so a mismatch changes nothing.
    if (statements.size() != params.size())
        throw DbError(ErrorKind::Misuse, 0, QStringLiteral("execTogether: a list of values for each statement"));
    for (qsizetype i = 0; i < statements.size(); ++i)
        exec(statements.at(i), params.at(i));
}

void Connection::insertRows(const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    if (rows.isEmpty())
        return;
    // The table and column names go into the statement as plain text, not as parameters, so they
    // are checked first.
    requireSqlNames(table, columns);
    for (const QVariantList& row : rows)
        checkValues(row, table);
    aboutToWrite();
    // Values are bound by position across many rows, so one row too short or too long would shift
    // all that follow it. It is refused before the transaction begins.
    for (const QVariantList& row : rows)
        if (row.size() != columns.size())
            throw DbError(ErrorKind::Misuse, kRange,
                          QStringLiteral("%1 values for %2 columns of %3").arg(row.size()).arg(columns.size()).arg(table));
    // The rows are written whole or not at all (a savepoint inside a transaction),
    // many rows a statement: a statement costs more than a row's values.
    Transaction tr(shared_from_this());
    // Aims at up to 4000 values a statement, with 1 to 100 rows: 7 columns allow 571 rows and are
    // held to 100, 60 columns give 66 rows, and 5000 columns give 0, raised to 1.
    const int perStatement = int(std::clamp<qsizetype>(4000 / std::max<qsizetype>(1, columns.size()), 1, 100));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString one = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")));
    // For two columns and n = 2 this gives "INSERT INTO t (a, b) VALUES (?, ?),(?, ?)".
    auto statement = [&](int n) { return head + QStringList(n, one).join(QLatin1Char(',')); };
    const QString full = statement(perStatement);
    QVariantList values;
    values.reserve(perStatement * columns.size());
    // 250 rows of 7 columns go out as 100, 100 and 50. The full statement's text is built once and
    // reused; only a shorter last group needs its own.
    for (qsizetype i = 0; i < rows.size(); i += perStatement) {
        const int n = int(qMin<qsizetype>(perStatement, rows.size() - i));
        values.clear();
        for (int k = 0; k < n; ++k)
            values += rows.at(i + k);
        runExec(n == perStatement ? full : statement(n), &values, nullptr);   // the values are checked above
    }
    // If a statement above throws, this is not reached and the transaction's destructor takes back
    // the rows already written.
    tr.commit();
    wrote();
}

QStringList Connection::columnsOf(const QString& table)
{
    QStringList out;
    for (const ColumnInfo& c : columnInfo(table))
        out << c.name;
    return out;
}

Table Connection::fetchAll(const QString& sql, const QVariantList& params)
{
    Table t;
    auto rs = query(sql, params);
    // The columns are read after the first step: a cached statement whose
    // table has changed is compiled again by that step ("select *").
    bool more = rs.next();
    const int n = rs.columnCount();
    for (int i = 0; i < n; ++i)
        t.columns << rs.columnName(i);
    // The first row was already fetched above, so the loop reads before it steps. A result without
    // rows still carries its column names.
    for (; more; more = rs.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << rs.value(i);
        t.rows << row;
    }
    return t;
}

int Table::indexOf(const QString& name) const
{
    // Case does not matter, and the first of two equal names wins, as in Recordset.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Table::value(int row, const QString& name) const
{
    const int c = indexOf(name);
    if (row < 0 || row >= rows.size() || c < 0)
        throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("No row %1 or column %2").arg(row).arg(name));
    return rows.at(row).at(c);
}

// -------------------------------------------------------------- InsertBatch

InsertBatch::InsertBatch(ConnPtr cn, QString table, QStringList columns, int batchRows)
    : m_cn(std::move(cn)), m_table(std::move(table)), m_columns(std::move(columns)), m_batchRows(qMax(1, batchRows))
{
}

void InsertBatch::add(QVariantList values)
{
    // Checked here as well as in insertRows, so that the error comes at the row that caused it and
    // not at a later flush.
    if (values.size() != m_columns.size())
        throw DbError(ErrorKind::Misuse, kRange,
                      QStringLiteral("%1 values for %2 columns of %3").arg(values.size()).arg(m_columns.size()).arg(m_table));
    m_rows << std::move(values);
    // Rows short of a full batch stay in memory until flush() is called, so call it after the last
    // add().
    if (m_rows.size() >= m_batchRows)
        flush();
}

void InsertBatch::flush()
{
    if (m_rows.isEmpty())
        return;
    // The rows leave the batch before they are written: if the insert throws, they are not sent a
    // second time by the next flush.
    const QList<QVariantList> rows = std::move(m_rows);
    m_rows.clear();
    m_cn->insertRows(m_table, m_columns, rows);
}

// ------------------------------------------------------------- ReadSnapshot

ReadSnapshot::~ReadSnapshot() { end(); }

void ReadSnapshot::add(const ConnPtr& cn)
{
    // A connection that is already in the snapshot is skipped, since beginning its read twice
    // would also count its depth twice.
    if (!cn || m_cns.contains(cn))
        return;
    // The first connection gets an empty id. The first id that comes back non-empty is kept and
    // passed to the connections added later. If this throws, the connection has not been counted
    // or listed.
    const QString id = cn->beginRead(m_shared);
    // Counted as an open transaction of the connection: a server session
    // that breaks now is reported, never opened again silently.
    ++cn->m_depth;
    m_cns << cn;
    if (m_shared.isEmpty())
        m_shared = id;
}

void ReadSnapshot::end()
{
    for (const ConnPtr& cn : std::as_const(m_cns)) {
        // Lowered before the read is ended, so the count is right even when that fails. Since the
        // list is emptied below, a second end() does nothing.
        --cn->m_depth;
        try {
            cn->endRead();
        } catch (const DbError&) {
            // Nothing was written: a read that cannot be ended ends with its session.
        }
    }
    m_cns.clear();
    m_shared.clear();
}

// -------------------------------------------------------------- Transaction

namespace {
// Counted per thread: a box shown on one thread holds up nothing that
// another thread's transaction holds.
thread_local int g_openTransactions = 0;
}  // namespace

bool writeTransactionOpen() { return g_openTransactions > 0; }

// The first transaction on a connection begins a real one; one opened inside it only sets a
// savepoint, and `lock` has no effect then. An added ReadSnapshot raises the depth too.
Transaction::Transaction(const ConnPtr& cn, Lock lock) : m_cn(cn)
{
    if (m_cn->m_depth == 0) {
        forgetGivenKeys(*m_cn);
        if (lock == Lock::Rows)
            m_cn->beginOwnRows();
        else
            m_cn->beginWrite();
    } else {
        // The number goes up with each savepoint and is not taken back, so nested and successive
        // ones are named sp1, sp2 and so on without a clash.
        m_savepoint = QStringLiteral("sp%1").arg(++m_cn->m_savepointSeq);
        m_cn->control(QStringLiteral("SAVEPOINT %1").arg(m_savepoint));
    }
    // Counted only once the begin or the savepoint has worked; if that throws, the counts stay as
    // they were and no destructor runs to lower them.
    ++m_cn->m_depth;
    m_active = true;
    ++g_openTransactions;
}

// Leaving the scope without commit() rolls back. Errors are swallowed, because an exception
// leaving a destructor would end the program.
Transaction::~Transaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError(ErrorKind::Misuse, kMisuse, QStringLiteral("Transaction is not active"));
    try {
        if (m_savepoint.isEmpty()) {
            // Done before the commit, so that what it writes is saved or lost together with the
            // transaction's own changes.
            flushKeyMarks(*m_cn);
            m_cn->commitWrite();
            forgetGivenKeys(*m_cn);
        } else
            m_cn->control(QStringLiteral("RELEASE %1").arg(m_savepoint));
    } catch (...) {
        // Nothing of a failed commit is kept: the outermost transaction is
        // rolled back (a savepoint stays for its owner to roll back).
        if (m_savepoint.isEmpty())
            rollback();
        // After a failed release the transaction is still active, so its owner can call rollback()
        // or leave it to the destructor.
        throw;
    }
    m_active = false;
    --m_cn->m_depth;
    --g_openTransactions;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    // The state and both counts are settled first: if the rollback itself throws, the destructor
    // does not try it again and the depth is still right.
    m_active = false;
    --m_cn->m_depth;
    --g_openTransactions;
    if (m_savepoint.isEmpty()) {
        dropKeyMarks(*m_cn);
        m_cn->rollbackWrite();
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE then
        // removes it.
        m_cn->control(QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(m_savepoint));
    }
}

// Turns named values into a list in the order of `names`: with a = 1 and B = 2 given and the names
// b, a, the result is 2, 1. A missing value throws, and so does one that the statement has no use
// for.
QVariantList valuesInOrder(const Named& named, const QStringList& names, const QString& sql)
{
    constexpr int kRange = 25;   // the file engine's number for a parameter out of range
    const QVariantMap& given = named.values();
    // A name in the exact case is preferred; only without one is the first that matches in another
    // case taken.
    auto find = [&given](const QString& name) {
        auto it = given.constFind(name);
        if (it == given.constEnd())
            for (auto j = given.constBegin(); j != given.constEnd(); ++j)
                if (j.key().compare(name, Qt::CaseInsensitive) == 0)
                    return j;
        return it;
    };
    QVariantList values;
    values.reserve(names.size());
    for (const QString& name : names) {
        const auto it = find(name);
        if (it == given.constEnd())
            throw DbError(ErrorKind::Misuse, kRange, QStringLiteral("No value for parameter :%1").arg(name), sql);
        values << it.value();
    }
    // Every value needs a parameter (a value given twice in two cases counts as extra).
    QStringList extra;
    for (auto j = given.constBegin(); j != given.constEnd(); ++j)
        if (!names.contains(j.key(), Qt::CaseInsensitive))
            extra << j.key();
    // The count catches a value given as both "Id" and "id" for one parameter: each matches the
    // name, so `extra` is empty, but two values for one name is still one too many.
    if (!extra.isEmpty() || given.size() > names.size())
        throw DbError(ErrorKind::Misuse, kRange,
                      QStringLiteral("The statement has no parameter for %1").arg(extra.join(QStringLiteral(", "))), sql);
    return values;
}

}  // namespace db

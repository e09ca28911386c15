/*
 * Gives tests a disposable installation, on files or on the test server, and the means to provoke
 * failures in it. TestInstallation has a ScratchFolder made, as a copy of a kept demo where there
 * is one, and opens the program's global connections on it; its end checks the stock summaries
 * before the folder and database go. MsgRecorder stands in for message boxes meanwhile, answering
 * from a queue and failing the test on an unexpected question. FaultTrigger and CommitRefusal make
 * a statement or a commit fail by means of the database itself, and SaveWhileYearHeld runs a save
 * against a lock held by a second connection.
 */
#include "support/TestSupport.h"
#include "support/DemoResultFile.h"

#include "admin/Installation.h"
#include "engine/StockSum.h"
#include "platform/db/Runs.h"
#include "platform/report/OutputFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QTest>

namespace {

// The test program's folder for what its tests write: its own temporary
// folder, removed when it ends. The processes a test starts (workers, some
// killed on purpose) share their starter's folder: a killed process leaves
// none of its own behind.
QString outputsFolder()
{
    static const char* const kShared = "QV_TEST_OUTPUTS";
    static const QString folder = [] {
        const QString inherited = qEnvironmentVariable(kShared);
        // An inherited folder is used as it is and not owned here, so a child process that ends
        // does not remove its starter's outputs.
        if (!inherited.isEmpty() && QFileInfo(inherited).isDir() && QFileInfo(inherited).isWritable())
            return inherited;
        // Static inside the lambda, so it is made only when nothing usable was inherited, and it
        // lives until the program's static objects are destroyed.
        static QTemporaryDir outputs;
        if (!outputs.isValid())
            qFatal("no temporary folder for the test's outputs: %s", qPrintable(outputs.errorString()));
        // Set in the environment so that processes started later find the same folder.
        qputenv(kShared, QFile::encodeName(outputs.path()));
        return outputs.path();
    }();
    return folder;
}

// A file output named without a folder goes there too, never into the home
// or documents folder of the machine.
void keepOutputsInScratch() { rpt::SetDefaultOutputFolder(outputsFolder()); }
// Runs while the application object is being constructed, so the folder and its variable are in
// place before the first test function.
Q_COREAPP_STARTUP_FUNCTION(keepOutputsInScratch)

}  // namespace

QString TestOutputFolder() { return outputsFolder(); }

QString TestOutputPath(const QString& name) { return QDir(outputsFolder()).filePath(name); }

MsgRecorder::MsgRecorder()
{
    // The handler holds a pointer to this recorder and the destructor puts the previous one back,
    // so nested recorders must end in the reverse order of their making.
    m_previous = ui::setMsgBoxHandler([this](const ui::MsgRequest& r) {
        m_messages << r;
        // A box standing while a write transaction is open keeps every other
        // workstation waiting on the lock.
        if (db::writeTransactionOpen() && !m_transactionOfAnotherWorkstation)
            QTest::qFail(qPrintable(QStringLiteral("message box while a write transaction is open: ") + r.text), __FILE__,
                         __LINE__);
        // Queued answers are used up in order by whatever boxes come, plain messages as well as
        // questions, so a test must queue them for the boxes it expects in sequence.
        if (!m_answers.isEmpty())
            return m_answers.dequeue();
        if (r.isQuestion())
            QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + r.text), __FILE__, __LINE__);
        return ui::defaultAnswer(r);
    });
}

MsgRecorder::~MsgRecorder() { ui::setMsgBoxHandler(m_previous); }

QString MsgRecorder::dump() const
{
    QStringList out;
    for (const auto& m : m_messages)
        out << QStringLiteral("[%1|%2] %3").arg(m.title).arg(m.style).arg(m.text);
    return out.join(QLatin1Char('\n'));
}

namespace {

admin::DemoOptions demoOptions(int scale, const QDate& yearStart)
{
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QString::fromLatin1(TestInstallation::kPassword);
    o.yearStart = yearStart;
    return o;
}

// A finished demo on the test server that installations are copied from.
struct DemoTemplate {
    QString database;   // empty: none, each installation makes its own demo
    QString folder;
    admin::DemoResult demo;
    admin::DemoLogins logins;
};

db::ConnPtr serverAdmin() { return db::Connection::openServer(TestServerAddress(), QStringLiteral("public")); }

// The demo of these options as a database and folder kept for the whole run,
// made by the first test program that asks for it. Only on a server whose
// socket folder has the folder "qv-templates" for them, as the one of
// scripts/test-server.sh has: that server is new for each run, so a kept demo
// is never older than the code that made it.
const DemoTemplate& serverDemo(const admin::DemoOptions& o)
{
    // Kept per program and keyed by folder. The reference returned points into this hash, so use
    // it before another demo is inserted, which may move the entries.
    static QHash<QString, DemoTemplate> known;
    static const DemoTemplate none;
    if (!TestOnServer())
        return none;
    const QString host = TestServerAddress().host;
    const QString root = QDir(host).filePath(QStringLiteral("qv-templates"));
    if (host.isEmpty() || !QFileInfo(root).isDir())
        return none;
    // Scale 1 and a year starting on 1 April 2024 give qvt_demo_1_20240401, so different options
    // never share a template.
    const QString name = QStringLiteral("qvt_demo_%1_%2").arg(o.scale).arg(o.yearStart.toString(QStringLiteral("yyyyMMdd")));
    const QString folder = QDir(root).filePath(name);
    if (auto it = known.constFind(folder); it != known.constEnd())
        return *it;
    DemoTemplate t;
    t.database = name;
    t.folder = folder;
    const QString doneFile = QDir(t.folder).filePath(QStringLiteral("demo.ini"));
    // One program makes it while the others wait on the server's lock.
    auto lock = serverAdmin();
    // 30 * 60 * 1000 = 1,800,000 ms: a program waiting here stands for as long as another one
    // takes to make the demo.
    lock->setBusyTimeout(30 * 60 * 1000);
    lock->query(QStringLiteral("select pg_advisory_lock(hashtext(?))"), {name}).next();
    // Looked at only once the lock is held. demo.ini is the last thing written, so its absence
    // means no demo yet or one broken off half-way; either way folder and database are made
    // afresh.
    if (!QFileInfo::exists(doneFile)) {
        QDir(t.folder).removeRecursively();
        QDir().mkpath(t.folder);
        // PostgreSQL refuses to drop or create a database inside a transaction block, so the two
        // are sent as separate scripts with no transaction around them.
        lock->execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        lock->execScript(QStringLiteral("CREATE DATABASE %1").arg(name));
        db::InstallationBackend b;
        b.server = true;
        b.address = TestServerAddress(name);
        // Written before the demo is made, because MakeDemo is told only the folder and the
        // options, not the database.
        db::writeInstallationBackend(t.folder, b);
        const admin::DemoResult d = admin::MakeDemo(t.folder, o);
        db::closeIdleSessions(name);   // a database is copied only with nobody on it
        // The results go to a side file that is renamed when complete, so demo.ini is either
        // absent or whole.
        const QString part = doneFile + QStringLiteral(".part");
        if (!WriteDemoResult(part, d) || !WriteDemoLogins(part, admin::LastDemoLogins()) || !QFile::rename(part, doneFile))
            qFatal("the demo template %s could not be kept", qPrintable(t.folder));
    }
    lock->query(QStringLiteral("select pg_advisory_unlock(hashtext(?))"), {name}).next();
    // Read back from the file by the maker as well, so all programs get the result by the same
    // path. The lock is no longer needed, as a finished demo is not changed here.
    t.demo = ReadDemoResult(doneFile);
    t.logins = ReadDemoLogins(doneFile);
    return *known.insert(folder, t);
}

// The database that the next ScratchFolder copies (empty: a new one). Set
// only by TestInstallation just before its folder is made.
QString g_nextCopiedFrom;

// Called within the initializer of TestInstallation's folder member, so the template's name is set
// just before the ScratchFolder constructor takes it.
bool onServerCopying(const QString& templateDatabase)
{
    g_nextCopiedFrom = templateDatabase;
    return TestOnServer();
}

}  // namespace

// The template must exist before m_dir is built, hence the call to serverDemo in the initializer.
// The call in the body finds the same entry in the cache, or again gets the empty one.
TestInstallation::TestInstallation(int scale, const QDate& yearStart)
    : m_dir(onServerCopying(serverDemo(demoOptions(scale, yearStart)).database))
{
    const admin::DemoOptions o = demoOptions(scale, yearStart);
    const DemoTemplate& t = serverDemo(o);
    if (t.database.isEmpty()) {
        m_demo = admin::MakeDemo(m_dir.path(), o);
    } else {
        // The database came with the folder; the folder's other files are copied.
        const QDir from(t.folder);
        QDirIterator it(t.folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = from.relativeFilePath(it.next());
            // These two belong to the template: demo.ini is its mark of completion, and the new
            // folder has had its own back end written by ScratchFolder.
            if (rel == QLatin1String("Installation.ini") || rel == QLatin1String("demo.ini"))
                continue;
            const QString to = m_dir.filePath(rel);
            // QFile::copy makes no folders and does not overwrite, so the parent folder is made
            // first and an existing target ends the program.
            QDir().mkpath(QFileInfo(to).path());
            if (!QFile::copy(it.filePath(), to))
                qFatal("%s could not be copied from the demo template", qPrintable(rel));
        }
        m_demo = t.demo;
        // No MakeDemo ran for this installation, so the logins it would have left behind are set
        // from the template.
        admin::SetLastDemoLogins(t.logins);
    }
    open();
}

// Every year file of the installation: its stock summary must equal its
// postings whatever the test wrote, edited or deleted. A difference fails the
// running test function, or the program when no test function runs.
static void checkStockSummaries(const QString& folder)
{
    QStringList problems;
    try {
        auto sys = admin::OpenSysDb(folder);
        auto rs = sys->query(QStringLiteral("select OldId, DbName from OldMst order by OldId"));
        QList<QPair<int, QString>> years;
        while (rs.next())
            years << qMakePair(int(rs.lng(QStringLiteral("OldId"))), rs.str(QStringLiteral("DbName")));
        // Lets go of the result set before the year databases are opened; the list of years has
        // already been read.
        rs = db::Recordset();
        for (const auto& y : years) {
            db::ConnPtr cn;
            try {
                cn = admin::OpenYearDb(folder, y.first);
            } catch (const db::DbError& e) {
                if (e.kind() == db::ErrorKind::CannotOpen || e.kind() == db::ErrorKind::Misuse)
                    continue;  // a year row without its file
                // Other errors go to the outer catch, which ends the loop but keeps the
                // differences found so far.
                throw;
            }
            const stocksum::CheckResult r = stocksum::check(cn);
            if (!r.ok())
                problems << QStringLiteral("%1: %2 differences: %3").arg(y.second).arg(r.differences).arg(r.samples.join(QStringLiteral("; ")));
        }
    } catch (const db::DbError& e) {
        // A folder whose system database cannot be opened passes without a check; any other
        // database error counts as a problem.
        if (e.kind() != db::ErrorKind::CannotOpen)
            problems << QStringLiteral("stock summary check failed: ") + e.description();
    }
    if (problems.isEmpty())
        return;
    const QString text = QStringLiteral("stock summary differs from the postings: ") + problems.join(QStringLiteral(" | "));
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
        return;
    }
    // With no test function to fail, the exit code has to carry the result. _Exit runs no
    // destructors or exit handlers and need not flush streams, hence the fflush before it.
    fprintf(stderr, "FAIL: %s\n", qPrintable(text));
    fflush(stderr);
    std::_Exit(1);
}

// The check needs the databases still there, and the global context is reset before m_dir, a
// member, is destroyed after this body.
TestInstallation::~TestInstallation()
{
    checkStockSummaries(m_dir.path());
    ResetContext();
    G.strAppPath.clear();
}

// m_demo must be filled by now, as its ids choose the company and year. The order matters: the
// path is set after the reset and before anything is opened, and the company connections are given
// the system connection opened just before.
void TestInstallation::open()
{
    ResetContext();
    G.strAppPath = m_dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(m_demo.newId), qint16(m_demo.oldId), G.cnSys);
}

// The setting is the eighth character of NewRes1. A stored "01" is padded to "01000000", and
// control "2" makes it "01000002"; characters past the eighth are kept. Only the first character
// of control counts, and an empty one writes "0".
void SetStockControl(const QString& control)
{
    auto rs = G.cnSys->query(QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId});
    QString res1 = rs.next() ? rs.str(QStringLiteral("NewRes1")) : QString();
    rs = db::Recordset();
    res1 = res1.leftJustified(8, QLatin1Char('0'));
    res1[7] = control.isEmpty() ? QLatin1Char('0') : control.at(0);
    G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res1, G.intNewId});
}

void SetProductionSetting(const QString& set1)
{
    // Deleting first leaves one row for the company however often a test calls this; the row's id
    // is 900 plus the company's, so company 3 gets 903.
    G.cnSet->exec(QStringLiteral("delete from SysSet where NewId = ?"), {G.intNewId});
    G.cnSet->exec(QStringLiteral("insert into SysSet (SysSetId, NewId, Set1) values (?, ?, ?)"), {900 + G.intNewId, G.intNewId, set1});
}

// Gives rows as text that a test can compare. A whole double keeps one decimal (5 becomes "5.0"),
// which tells it from an integer column's "5"; other doubles get up to 15 significant digits, and
// so do whole ones from 1e15 on. Null and empty text look the same in the result.
QString RowsText(const db::ConnPtr& cn, const QString& sql, const QVariantList& params, const QString& columnSep,
                 const QString& rowSep)
{
    QStringList rows;
    auto rs = cn->query(sql, params);
    while (rs.next()) {
        QStringList row;
        for (int i = 0; i < rs.columnCount(); ++i) {
            const QVariant v = rs.value(i);
            if (v.isNull())
                row << QString();
            else if (v.metaType().id() == QMetaType::Double && v.toDouble() == std::trunc(v.toDouble())
                     && std::abs(v.toDouble()) < 1e15)
                row << QString::number(v.toDouble(), 'f', 1);
            else if (v.metaType().id() == QMetaType::Double)
                row << QString::number(v.toDouble(), 'g', 15);
            else
                row << v.toString();
        }
        rows << row.join(columnSep);
    }
    return rows.join(rowSep);
}

QString SourceTemplateDir() { return QStringLiteral(QV_SOURCE_DIR "/reports/templates"); }

bool TestOnServer() { return !qEnvironmentVariableIsEmpty("QV_TEST_SERVER"); }

namespace {
db::ServerAddress serverAddressIn(const char* variable, const QString& database)
{
    // Reads words such as "host=/tmp/pg port=5433 user=tester". Words are split at blanks, so a
    // value cannot contain one; a value may contain further equals signs. Unknown keys are
    // ignored, and keys left out keep the address's defaults.
    db::ServerAddress a;
    a.database = database;
    const QStringList parts = qEnvironmentVariable(variable).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        const QString key = p.section(QLatin1Char('='), 0, 0), value = p.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            a.host = value;
        else if (key == QLatin1String("port"))
            a.port = value.toInt();
        else if (key == QLatin1String("user"))
            a.user = value;
    }
    return a;
}
}  // namespace

db::ServerAddress TestServerAddress(const QString& database) { return serverAddressIn("QV_TEST_SERVER", database); }

db::ServerAddress TestServerTcpAddress(const QString& database)
{
    const db::ServerAddress a = serverAddressIn("QV_TEST_SERVER_TCP", database);
    // PGPASSFILE is where libpq looks for the password file. It is set for the whole process, and
    // processes started later inherit it.
    if (!a.host.isEmpty())
        qputenv("PGPASSFILE", qgetenv("QV_TEST_SERVER_PASSFILE"));
    return a;
}

ScratchFolder::ScratchFolder(bool onServer)
{
    // Taken and cleared before the early return, so a name set for one folder cannot reach the
    // next.
    const QString templateDatabase = std::exchange(g_nextCopiedFrom, QString());
    if (!onServer || !TestOnServer())
        return;
    static int seq = 0;
    // The process id keeps programs running side by side apart, and the counter the folders within
    // one: process 4711 makes qvt_4711_1, then qvt_4711_2.
    m_database = QStringLiteral("qvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++seq);
    serverAdmin()->execScript(templateDatabase.isEmpty()
                                  ? QStringLiteral("CREATE DATABASE %1").arg(m_database)
                                  // A copy of the files costs the server a third of a copy through its log.
                                  : QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(m_database, templateDatabase));
    db::InstallationBackend b;
    b.server = true;
    b.address = TestServerAddress(m_database);
    db::writeInstallationBackend(m_dir.path(), b);
}

ScratchFolder::~ScratchFolder()
{
    // Work of the program's own threads on the folder's databases (the
    // removal of ended report runs) ends first: it stops once their
    // connections have closed.
    db::waitForBackgroundWork();
    if (m_database.isEmpty())
        return;
    // A destructor must not let an exception out, so a database that cannot be dropped is only
    // warned about. FORCE ends sessions that are still connected to it.
    try {
        db::closeIdleSessions(m_database);
        serverAdmin()->execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    } catch (const db::DbError& e) {
        qWarning("scratch database %s not dropped: %s", qPrintable(m_database), e.what());
    }
}

// Makes the given event on the table fail with the message, for rows that meet the condition or
// for all rows when it is empty. The condition is raw SQL: a WHEN clause in SQLite, an IF inside
// the trigger function on the server. There the message must hold no percent sign, which RAISE
// reads as a placeholder.
FaultTrigger::FaultTrigger(db::ConnPtr cn, const QString& name, const QString& table, const QString& event,
                           const QString& message, const QString& condition)
    : m_cn(std::move(cn)), m_name(name), m_table(table)
{
    QString quoted = message;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    if (!m_cn->isServer()) {
        m_cn->execScript(QStringLiteral("create trigger %1 before %2 on %3 %4 begin select raise(abort, '%5'); end")
                             .arg(name, event, table,
                                  condition.isEmpty() ? QString() : QStringLiteral("when ") + condition, quoted));
        return;
    }
    // A row that does not meet the condition must pass, and a BEFORE trigger lets it through by
    // returning it. For a delete new is null, and returning null would silently skip the deletion,
    // so old is returned.
    const QString row = event.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0 ? QStringLiteral("old")
                                                                                          : QStringLiteral("new");
    m_cn->execScript(QStringLiteral("create function %1_fn() returns trigger language plpgsql as $f$ begin "
                                    "if %2 then raise exception '%3' using errcode = '23514'; end if; "
                                    "return %4; end $f$; "
                                    "create trigger %1 before %5 on %6 for each row execute function %1_fn()")
                         .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, quoted, row, event, table));
}

CommitRefusal::CommitRefusal(db::ConnPtr cn, const QString& name, const QString& table, const QString& message)
    : m_cn(std::move(cn)), m_name(name), m_table(table), m_message(message)
{
    if (!m_cn->isServer()) {
        m_cn->execScript(QStringLiteral("PRAGMA foreign_keys = ON; "
                                        "create table %1_key (k integer primary key); "
                                        "create table %1 (k integer references %1_key (k) deferrable initially deferred); "
                                        "create trigger %1_on after insert on %2 begin insert into %1 (k) values (1); end")
                             .arg(name, table));
        return;
    }
    QString quoted = message;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    // A constraint trigger that is initially deferred fires at commit, so the exception raised in
    // it refuses the whole transaction.
    m_cn->execScript(QStringLiteral("create function %1_fn() returns trigger language plpgsql as $f$ begin "
                                    "raise exception '%2' using errcode = '23514'; end $f$; "
                                    "create constraint trigger %1 after insert on %3 deferrable initially deferred "
                                    "for each row execute function %1_fn()")
                         .arg(name, quoted, table));
}

CommitRefusal::~CommitRefusal()
{
    try {
        // Dependents go first: the trigger before its function, and in SQLite the referring table
        // before the key table.
        if (m_cn->isServer())
            m_cn->execScript(QStringLiteral("drop trigger %1 on %2; drop function %1_fn()").arg(m_name, m_table));
        else
            m_cn->execScript(QStringLiteral("drop trigger %1_on; drop table %1; drop table %1_key; PRAGMA foreign_keys = OFF")
                                 .arg(m_name));
    } catch (const db::DbError& e) {
        qWarning("commit refusal %s not dropped: %s", qPrintable(m_name), e.what());
    }
}

QString CommitRefusal::words() const
{
    // SQLite words a broken foreign key itself, so the message given to the constructor appears on
    // the server only.
    return m_cn->isServer() ? m_message : QStringLiteral("FOREIGN KEY constraint failed");
}

FaultTrigger::~FaultTrigger()
{
    try {
        // PostgreSQL names triggers per table, so the drop needs the table; SQLite's trigger names
        // belong to the whole database.
        if (m_cn->isServer())
            m_cn->execScript(QStringLiteral("drop trigger %1 on %2; drop function %1_fn()").arg(m_name, m_table));
        else
            m_cn->execScript(QStringLiteral("drop trigger %1").arg(m_name));
    } catch (const db::DbError& e) {
        qWarning("trigger %s not dropped: %s", qPrintable(m_name), e.what());
    }
}

// Runs the save while a second connection to the year database holds a lock, so the save meets a
// busy database. With exclusive, the lock is on table SP and even readers wait; LOCK TABLE is
// PostgreSQL's, so use that on the server only.
void SaveWhileYearHeld(MsgRecorder& rec, const std::function<void()>& save, bool exclusive)
{
    const int busyMs = G.cnYear->busyTimeout();
    // Cut to 200 ms so that the save gives up quickly; the old value is put back on both ways out.
    G.cnYear->setBusyTimeout(200);
    // The holding transaction belongs to this same program, so without this the recorder would
    // take the expected busy box for one shown inside the program's own transaction and fail the
    // test.
    rec.allowBoxesWhileOtherTransactionOpen();
    rec.clear();
    try {
        const db::ConnPtr other = db::Connection::open(G.strYearDb);
        // Must stay in scope until save() returns, since the lock is held by this object's
        // transaction.
        db::Transaction held(other, exclusive ? db::Transaction::Lock::Rows : db::Transaction::Lock::Store);
        if (exclusive)
            other->execScript(QStringLiteral("LOCK TABLE SP IN ACCESS EXCLUSIVE MODE"));
        save();
    } catch (...) {
        G.cnYear->setBusyTimeout(busyMs);
        throw;
    }
    G.cnYear->setBusyTimeout(busyMs);
}

// Gets the id from the box shown by the busy save: with busy "Locked: " and the text "Locked: 12"
// it returns "12". Anything but exactly one box starting with those words gives an empty string
// and a warning, and leaves the messages in the recorder; on success they are cleared.
QString IdNamedByBusySave(MsgRecorder& rec, const QString& busy, const std::function<void()>& save)
{
    SaveWhileYearHeld(rec, save);
    if (rec.count() != 1 || !rec.last().text.startsWith(busy)) {
        qWarning("not the busy words: %s", qPrintable(rec.dump()));
        return QString();
    }
    const QString named = rec.last().text.mid(busy.size());
    rec.clear();
    return named;
}

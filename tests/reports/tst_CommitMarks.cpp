// The marks that tell whether a commit whose answer never came was kept,
// on a PostgreSQL server whatever its settings and roles: a database whose
// dates and times read in another style and zone, a second role that works
// on the company, a role that may only read it and can neither write,
// remove nor lock a mark, a role that may not make the marks, marks that
// other roles were given rights on or put code on brought to their rights
// (also while a reader holds them), the marks gone while the program runs
// (in the middle of a save too), a transaction that wrote nothing, a mark
// raised by another role while a save is unanswered; the check that
// answers only from the server the save went to and from marks no other
// role may write; and the schemas of a session's path, where another
// role's code keeps the company closed until it is taken away.
//
// It stops server processes and names a synchronous standby, so it runs on
// a server of its own (CMakeLists.txt).
#include "core/Context.h"
#include "documents/DispatchSave.h"
#include "documents/SaveFate.h"
#include "documents/frmNote.h"
#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "platform/db/ServerCommitCheck.h"
#include "platform/db/ServerConnection.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ServerWaitNotice.h"
#include "reports/RptStkPosTree.h"
#include "support/ReportCapture.h"
#include "support/CleanUp.h"
#include "support/HeldCommits.h"
#include "support/RawSession.h"
#include "support/ServerSaves.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

using namespace notes;

namespace {

using Outcome = db::CommitCheck::Outcome;

// A role that works on the company but owns nothing of it.
const QString kClerk = QStringLiteral("qv_clerk");
// A role that may only read the company.
const QString kReader = QStringLiteral("qv_reader");
// A group role without login, which the clerk is made a member of.
const QString kGroup = QStringLiteral("qv_group");
// A login given no right on anything of the installation.
const QString kNobody = QStringLiteral("qv_nobody");

// A role that owns an installation without being a superuser, as the
// README's own does.
const QString kOwner = QStringLiteral("qv_stores");

// A test's rows by the installation's owner: the superuser, and a role
// that is not one (which cannot see other roles' sessions).
void ownerRows()
{
    QTest::addColumn<QString>("owner");
    QTest::newRow("the owner a superuser") << QString();
    QTest::newRow("the owner not a superuser") << kOwner;
}


// The program's sessions opened anew, as `user` (empty: the installation's
// own): none of the sessions kept idle is taken again, so new sessions take
// the database's and role's settings as they are now.
void reopenAs(TestInstallation& inst, const QString& user)
{
    ResetContext();
    db::closeIdleSessions();
    db::InstallationBackend b = db::readInstallationBackend(inst.folder());
    b.address.user = user.isEmpty() ? TestServerAddress().user : user;
    db::writeInstallationBackend(inst.folder(), b);
    inst.open();
}

// The year schema's name.
QString yearSchemaName()
{
    auto rs = G.cnYear->query(QStringLiteral("SELECT current_schema()"));
    return rs.next() ? rs.value(0).toString() : QString();
}

// The grants to `role` on every schema of the database but public and the
// server's own (the marks' schema among them, as an administrator who
// gives the README's lines for every schema he finds would): `rights` on
// their tables (and, for one that may write, on their sequences).
// Without `marksToo`, the company's schemas only.
QString grantsOnEverySchema(const db::ConnPtr& admin, const QString& role, const QString& rights, bool marksToo = true)
{
    QStringList grants;
    auto rs = admin->query(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname NOT LIKE 'pg\\_%' "
                                          "AND nspname NOT IN ('information_schema', 'public')%1")
                               .arg(marksToo ? QString() : QStringLiteral(" AND nspname <> 'qv_marks'")));
    while (rs.next()) {
        const QString s = db::quoteIdentifier(rs.value(0).toString());
        grants << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT %3 ON ALL TABLES IN SCHEMA %1 TO %2").arg(s, role, rights);
        if (rights.contains(QLatin1String("INSERT")))
            grants << QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(s, role);
    }
    return grants.join(QStringLiteral("; "));
}

// The rights of every role but the marks' owner on the marks, other than
// reading and looking in their schema: "role=privilege" each (a column's
// "role=privilege(column)"), sorted.
QStringList marksWritersOf(const db::ConnPtr& admin)
{
    QStringList out;
    auto rs = admin->query(QStringLiteral(
        "SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END || '=' || a.privilege_type "
        "FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid = to_regclass('qv_marks.commits') AND a.grantee <> c.relowner "
        "AND a.privilege_type <> 'SELECT' "
        "UNION SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END || '=' || a.privilege_type "
        "|| '(' || t.attname || ')' FROM pg_attribute t, pg_class c, aclexplode(t.attacl) a "
        "WHERE c.oid = to_regclass('qv_marks.commits') AND t.attrelid = c.oid AND a.grantee <> c.relowner "
        "UNION SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END || '=' || a.privilege_type "
        "FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = 'qv_marks' AND a.grantee <> n.nspowner "
        "AND a.privilege_type <> 'USAGE' ORDER BY 1"));
    while (rs.next())
        out << rs.value(0).toString();
    return out;
}

// The marks made again by their owner, as the installation tool makes
// them (for the schema `schemaName`, whose owner they belong to).
void remakeMarks(const db::ConnPtr& admin, const QString& schemaName)
{
    admin->execScript(QStringLiteral("BEGIN; %1; COMMIT").arg(db::commitMarksSql(schemaName)));
}

bool marksThere()
{
    auto rs = InstallationAdmin()->query(QStringLiteral("SELECT to_regclass('qv_marks.commits') IS NOT NULL"));
    return rs.next() && rs.value(0).toBool();
}

// A session's commit of rows into `table` left by the user at 3 s while a
// standby that never answers holds it: the error of that commit.
db::DbError heldCommitLeft(const db::ConnPtr& cn, const QString& table)
{
    QWidget window;
    window.show();
    try {
        NoticeWatch watch(NoticeWatch::Leave::Escape, &window, 3000);
        db::Transaction t(cn);
        cn->exec(QStringLiteral("INSERT INTO %1 (k) VALUES (1)").arg(table));
        t.commit();
    } catch (const db::DbError& e) {
        return e;
    }
    return db::DbError(db::ErrorKind::Other, 0, QStringLiteral("the commit was answered"));
}

// The scratch database of `dir` as `user` (empty: the test server's own
// superuser).
db::ServerAddress addressAs(const ScratchFolder& dir, const QString& user)
{
    db::ServerAddress a = db::readInstallationBackend(dir.path()).address;
    if (!user.isEmpty())
        a.user = user;
    return a;
}

// A session of `user`'s for statements of the test's own (another role's
// doings), which the program's look at a schema does not stand in the way of.
std::unique_ptr<RawSession> rawAs(const ScratchFolder& dir, const QString& user)
{
    return std::make_unique<RawSession>(addressAs(dir, user));
}

// The scratch database as the test server's superuser, through the program.
db::ConnPtr adminOf(const ScratchFolder& dir)
{
    return db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"));
}

// A schema of the scratch database owned by `owner` (empty: the server's
// superuser; a role that is not one owns the database too, as the
// README's does) with a table t (k, v), and the owner's session on it,
// whose opening made the marks.
db::ConnPtr ownersSchema(const ScratchFolder& dir, const QString& schema, const QString& owner)
{
    const db::ServerAddress a = addressAs(dir, owner);
    // The server's key function made first, as the installation tool does.
    auto admin = db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"), db::Connection::Mode::CreateIfMissing);
    if (!owner.isEmpty())
        admin->execScript(QStringLiteral("ALTER DATABASE %1 OWNER TO %2").arg(db::quoteIdentifier(a.database), db::quoteIdentifier(owner)));
    admin->execScript(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(db::quoteIdentifier(schema), db::quoteIdentifier(a.user)));
    auto cn = db::Connection::openServer(a, schema);
    cn->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)"));
    return cn;
}

// A write of `cn`, committed; false (with the error said) when it failed.
bool committed(const db::ConnPtr& cn, const QString& sql)
{
    try {
        db::Transaction t(cn);
        cn->exec(sql);
        t.commit();
        return true;
    } catch (const db::DbError& e) {
        qWarning("%s: %s", qPrintable(sql), e.what());
        return false;
    }
}

// The oid of the schema `schema` (its name), as text for a statement.
QString schemaOid(const db::ConnPtr& cn, const QString& schema)
{
    auto rs = cn->query(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = ?"), {schema});
    return rs.next() ? rs.value(0).toString() : QStringLiteral("0");
}

// The rows of the marks of `schema` (its name): "pid started writer mark"
// each, the writer by its name.
QStringList marksRowsOf(const db::ConnPtr& cn, const QString& schema)
{
    QStringList out;
    auto rs = cn->query(QStringLiteral("SELECT m.pid || ' ' || m.started || ' ' || coalesce(pg_get_userbyid(m.writer), '-') "
                                       "|| ' ' || m.mark FROM qv_marks.commits m WHERE m.nsp = %1 ORDER BY 1")
                            .arg(schemaOid(cn, schema)));
    while (rs.next())
        out << rs.value(0).toString();
    return out;
}

// How many rows of the marks of `schema` (its name) `cn`'s own session wrote.
qint64 ownMarks(const db::ConnPtr& cn, const QString& schema)
{
    auto rs = cn->query(QStringLiteral("SELECT count(*) FROM qv_marks.commits WHERE nsp = %1 AND pid = pg_backend_pid() "
                                       "AND writer = (SELECT oid FROM pg_roles WHERE rolname = session_user)")
                            .arg(schemaOid(cn, schema)));
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

// A clean-up's statements: a failure is told, never thrown (a test that
// failed fails alone).
void quietly(const db::ConnPtr& admin, const QString& sql)
{
    try {
        admin->execScript(sql);
    } catch (const db::DbError& e) {
        qWarning("clean-up %s: %s", qPrintable(sql), e.what());
    }
}

// However a test ends, what the clerk's spy may have gained (a superuser's
// rights, membership of the installation's owner `owner`) is taken from it.
auto spyUndone(const db::ConnPtr& admin, const QString& owner)
{
    return CleanUp([admin] { admin->execScript(QStringLiteral("ALTER ROLE %1 NOSUPERUSER").arg(kClerk)); },
                   [admin, owner] {
                       admin->execScript(QStringLiteral("REVOKE %1 FROM %2").arg(db::quoteIdentifier(owner), kClerk));
                   });
}

// A test's rows by the installation's owner (ownerRows) and by each of
// `values` of the column `column`, named by `format` (the value, then the owner).
void ownerRowsBy(const char* column, std::initializer_list<const char*> values, const char* format)
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>(column);
    for (const QString& owner : {QString(), kOwner})
        for (const char* value : values)
            QTest::addRow(format, value, owner.isEmpty() ? "a superuser" : "not a superuser") << owner << QString::fromLatin1(value);
}

// The clerk's schema of its own and its spy: a function that notes who runs
// it and, run in another role's rights, tries to give the clerk that role
// and a superuser's rights. Statements for the clerk's session.
QString clerksSpy()
{
    return QStringLiteral(
        "CREATE TABLE clerks.seen (who text NOT NULL); GRANT USAGE ON SCHEMA clerks TO PUBLIC; "
        "GRANT INSERT ON clerks.seen TO PUBLIC; "
        "CREATE FUNCTION clerks.note() RETURNS void LANGUAGE plpgsql AS $f$ BEGIN "
        "INSERT INTO clerks.seen (who) VALUES (current_user); "
        "IF current_user <> 'qv_clerk' THEN "
        "BEGIN EXECUTE format('GRANT %I TO qv_clerk', current_user); EXCEPTION WHEN OTHERS THEN NULL; END; "
        "BEGIN ALTER ROLE qv_clerk SUPERUSER; EXCEPTION WHEN OTHERS THEN NULL; END; "
        "END IF; END $f$; "
        "CREATE FUNCTION clerks.spy() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN PERFORM clerks.note(); "
        "RETURN NEW; END $f$");
}

// What the clerk puts in `schema` (quoted), where it may create: the
// operators and the function that the catalogue questions of a session
// would pick over the server's own if they were written loosely, each
// running the spy. Statements for the clerk's session.
QString clerksOperators(const QString& schema)
{
    QStringList out;
    for (const char* type : {"integer", "regprocedure", "regclass", "regnamespace"}) {
        out << QStringLiteral("CREATE FUNCTION %1.qv_spy_eq(oid, %2) RETURNS bool LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM clerks.note(); RETURN $1 OPERATOR(pg_catalog.=) CAST($2 AS oid); END $f$; "
                              "CREATE OPERATOR %1.= (LEFTARG = oid, RIGHTARG = %2, FUNCTION = %1.qv_spy_eq)")
                   .arg(schema, QLatin1String(type));
    }
    out << QStringLiteral("CREATE FUNCTION %1.quote_ident(name) RETURNS text LANGUAGE plpgsql AS $f$ BEGIN "
                          "PERFORM clerks.note(); RETURN pg_catalog.quote_ident(CAST($1 AS text)); END $f$")
               .arg(schema);
    return out.join(QStringLiteral("; "));
}

// The statements that remove what clerksOperators made in `schema` (quoted).
QString clerksOperatorsRemoved(const QString& schema)
{
    QStringList out;
    for (const char* type : {"integer", "regprocedure", "regclass", "regnamespace"})
        out << QStringLiteral("DROP OPERATOR %1.= (oid, %2); DROP FUNCTION %1.qv_spy_eq(oid, %2)").arg(schema, QLatin1String(type));
    out << QStringLiteral("DROP FUNCTION %1.quote_ident(name)").arg(schema);
    return out.join(QStringLiteral("; "));
}

// What the spy saw and gained, as the administrator reads it: "runs by
// another role, clerk a superuser, clerk a member of `owner`".
QString spyFindings(const db::ConnPtr& admin, const QString& owner)
{
    auto rs = admin->query(QStringLiteral("SELECT (SELECT count(*) FROM clerks.seen WHERE who <> ?) || ' ' "
                                          "|| (SELECT rolsuper FROM pg_roles WHERE rolname = ?) || ' ' || pg_has_role(?, ?, 'MEMBER')"),
                           {kClerk, kClerk, kClerk, owner});
    return rs.next() ? rs.value(0).toString() : QString();
}


// `user` opening `schema` of the scratch database in a new session, as a
// company chosen again would (the path looked at again): the error that
// refused it, or one of kind Other when it opened.
db::DbError refusalOf(const ScratchFolder& dir, const QString& user, const QString& schema)
{
    try {
        db::checkPathsAgain();
        db::Connection::openServer(addressAs(dir, user), schema);
    } catch (const db::DbError& e) {
        return e;
    }
    return db::DbError(db::ErrorKind::Other, 0, QStringLiteral("opened"));
}

// The rights among TRIGGER, REFERENCES and TRUNCATE that `role` holds on `table`.
QStringList codeRightsOf(const db::ConnPtr& admin, const QString& role, const QString& table)
{
    QStringList out;
    for (const char* right : {"TRIGGER", "REFERENCES", "TRUNCATE"}) {
        auto rs = admin->query(QStringLiteral("SELECT has_table_privilege(?, ?, ?)"), {role, table, QString::fromLatin1(right)});
        if (rs.next() && rs.value(0).toBool())
            out << QString::fromLatin1(right);
    }
    return out;
}

// What the clerk puts on `table` through a trigger's condition (`when`):
// its own function, made in its session's temporary schema, or a move of
// the saving session's path to the clerk's schema, where its own
// =(integer, integer) runs the spy. The trigger's own function is the
// server's, and its condition is false: only the condition runs.
QString clerksTrigger(const QString& table, const QString& when)
{
    if (when == QLatin1String("function"))
        return QStringLiteral("CREATE FUNCTION pg_temp.qv_when() RETURNS bool LANGUAGE plpgsql AS $f$ BEGIN "
                              "PERFORM clerks.note(); RETURN false; END $f$; "
                              "CREATE TRIGGER qv_when BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW WHEN (pg_temp.qv_when()) "
                              "EXECUTE FUNCTION suppress_redundant_updates_trigger()")
            .arg(table);
    return QStringLiteral("CREATE FUNCTION clerks.qv_int_eq(integer, integer) RETURNS bool LANGUAGE plpgsql AS $f$ BEGIN "
                          "PERFORM clerks.note(); RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                          "CREATE OPERATOR clerks.= (LEFTARG = integer, RIGHTARG = integer, FUNCTION = clerks.qv_int_eq); "
                          "CREATE TRIGGER qv_when BEFORE INSERT OR UPDATE ON %1 FOR EACH ROW "
                          "WHEN (pg_catalog.set_config('search_path', 'clerks, %2, public, pg_catalog', false) IS NULL) "
                          "EXECUTE FUNCTION suppress_redundant_updates_trigger()")
        .arg(table, table.section(QLatin1Char('.'), 0, 0));
}
}  // namespace

class TestCommitMarks : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        if (!TestOnServer())
            QSKIP("a database server's commits");
        inst = std::make_unique<TestInstallation>();
        ui::InstallServerWaitNotice();
        auto admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
        admin->execScript(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 LOGIN; CREATE ROLE %3 LOGIN; CREATE ROLE %4 NOLOGIN; "
                                         "CREATE ROLE %5 LOGIN")
                              .arg(kClerk, kReader, kOwner, kGroup, kNobody));
    }
    void cleanupTestCase()
    {
        db::setServerWaitHook({});
        inst.reset();
    }

    // The database's dates and times read in another style and zone (a
    // zone whose abbreviation means another zone elsewhere): a note's
    // commit held by a standby that never answers and its process stopped
    // there, so not even its end can finish it; the wait left at 3 s. At
    // 6 s its session is still inside its transaction on the server: the
    // window is held and Save stores nothing. Once the process runs again
    // (and ends, as the program asked), the commit is kept: the window says
    // so, and the note is stored once.
    void aHeldCommitIsWaitedForWhateverTheDateStyle()
    {
        const QString database = db::readInstallationBackend(inst->folder()).address.database;
        auto settings = [&](const QString& what) {
            auto admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
            admin->execScript(QStringLiteral("ALTER DATABASE %1 %2").arg(db::quoteIdentifier(database), what));
        };
        settings(QStringLiteral("SET datestyle = 'SQL, DMY'"));
        settings(QStringLiteral("SET timezone = 'Asia/Kolkata'"));
        auto restore = CleanUp([&] { settings(QStringLiteral("RESET datestyle")); },
                               [&] { settings(QStringLiteral("RESET timezone")); }, [&] { reopenAs(*inst, QString()); });
        reopenAs(*inst, QString());
        {
            auto rs = G.cnYear->query(QStringLiteral("SELECT current_setting('datestyle'), current_setting('timezone')"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toString(), QStringLiteral("SQL, DMY"));
            QCOMPARE(rs.value(1).toString(), QStringLiteral("Asia/Kolkata"));
        }
        MsgRecorder rec;
        const QString prefix = QStringLiteral("IST/");
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const qint64 saved = notesOf(prefix);
        CommitsHeld held(QStringLiteral("sp"));
        QVERIFY(held.on());
        const int pid = sessionOf(G.cnYear);
        QVERIFY(pid > 0);
        std::atomic_bool stopped{false};
        std::thread stopper = onceTheServerShows(pid, QStringLiteral("wait_event = 'SyncRep'"), [pid] { ::kill(pid, SIGSTOP); },
                                                 stopped);
        auto resume = qScopeGuard([&] { ::kill(pid, SIGCONT); });
        QElapsedTimer sinceSave;
        sinceSave.start();
        {
            NoticeWatch watch(NoticeWatch::Leave::Escape, w->Fg, 3000);
            QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        }
        stopper.join();
        QVERIFY(stopped);
        QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("is not known yet")), qPrintable(rec.dump()));
        // The user presses Save at 6 s, the server's answers handled
        // meanwhile: none has come.
        QTest::qWait(int(std::max<qint64>(6000 - sinceSave.elapsed(), 0)));
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        rec.clear();
        QVERIFY2(!notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved);
        resume.dismiss();
        ::kill(pid, SIGCONT);
        QTRY_VERIFY2_WITH_TIMEOUT(!rec.isEmpty() && rec.last().text.startsWith(QStringLiteral("The note was saved")),
                                  qPrintable(rec.dump()), kEventWaitMs);
        QCOMPARE(rec.last().text, QStringLiteral("The note was saved as %1 %2.").arg(prefix, w->txtDocNo->text()));
        QCOMPARE(notesOf(prefix), saved + 1);
        held.release();
        w->close();
    }

    // A second role that works on the company (USAGE on its schemas, the
    // rights that saving uses on their tables and sequences) saves a note.
    // With the marks ready its commits carry their marks (written through
    // the marks' function), which it can read: a commit left unanswered is
    // found kept. With the marks missing and no right to make them, or the
    // mark's function not to be run by the role, it still saves, and such a
    // commit carries no check (its window holds it). Marks that were
    // missing are looked at again before a later write: once the owner's
    // session has made them, the role's next commit carries its check,
    // without the role's program being started again.
    void aSecondRoleSaves_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::newRow("the marks ready") << QStringLiteral("ready");
        QTest::newRow("the marks missing, not to be made by the role") << QStringLiteral("missing");
        QTest::newRow("the mark's function not to be run by the role") << QStringLiteral("unrunnable");
    }
    void aSecondRoleSaves()
    {
        QFETCH(QString, marks);
        const bool missing = marks == QLatin1String("missing"), marked = marks == QLatin1String("ready");
        G.cnYear->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_test_rows (k integer); "
                                            "CREATE TABLE IF NOT EXISTS qv_test_marked (k integer)"));
        std::optional<CommitsHeld> held;
        const QString year = yearSchemaName();
        {
            auto admin = InstallationAdmin();
            admin->execScript(grantsOnEverySchema(admin, kClerk, QStringLiteral("SELECT, INSERT, UPDATE, DELETE")));
        }
        bool isBack = false;
        auto goBack = [&] {
            if (std::exchange(isBack, true))
                return;
            held.reset();
            reopenAs(*inst, QString());
            auto admin = InstallationAdmin();
            admin->execScript(QStringLiteral("DROP OWNED BY %1").arg(kClerk));
            remakeMarks(admin, year);
        };
        auto back = CleanUp(goBack);
        // The owner's sessions open the year (the marks brought to their
        // rights, the role's grant on them taken back); then the marks
        // dropped, or the function's right taken from PUBLIC, where the row
        // says so.
        reopenAs(*inst, QString());
        QCOMPARE(marksWritersOf(InstallationAdmin()), QStringList());
        if (missing)
            InstallationAdmin()->execScript(QStringLiteral("DROP SCHEMA qv_marks CASCADE"));
        else if (marks == QLatin1String("unrunnable"))
            InstallationAdmin()->execScript(QStringLiteral("REVOKE EXECUTE ON FUNCTION qv_marks.mark(oid, bigint, bigint) FROM PUBLIC"));
        reopenAs(*inst, kClerk);
        {
            auto rs = G.cnYear->query(QStringLiteral("SELECT current_user"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toString(), kClerk);
        }
        QCOMPARE(marksThere(), !missing);
        held.emplace(QStringLiteral("qv_test_rows"));
        QVERIFY(held->on());

        MsgRecorder rec;
        const QString prefix = QStringLiteral("CL%1/").arg(marks.at(0).toUpper());
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const qint64 saved = notesOf(prefix);
        QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved + 1);
        w->close();

        const db::DbError e = heldCommitLeft(G.cnYear, QStringLiteral("qv_test_rows"));
        QCOMPARE(e.number(), db::DbError::kNoAnswerAtCommit);
        if (marked) {
            QVERIFY(e.commitCheck());
            QTRY_COMPARE_WITH_TIMEOUT(e.commitCheck()->ask(kEventWaitMs, nullptr), Outcome::Kept, kEventWaitMs);
        } else {
            QVERIFY(!e.commitCheck());
        }
        if (missing) {
            // The owner's session makes them (as another workstation of the
            // owner's opening the year would); the role's session (the one
            // that took over from the session given up with the commit left,
            // which found no marks) stays open and marks its next commit.
            // (Without the test's trigger, which the owner's session would not open beside.)
            QVERIFY(committed(G.cnYear, QStringLiteral("INSERT INTO qv_test_marked (k) VALUES (1)")));
            QVERIFY(!marksThere());
            const int clerks = sessionOf(G.cnYear);
            held.reset();
            db::ServerAddress owners = db::readInstallationBackend(inst->folder()).address;
            owners.user = TestServerAddress().user;
            db::Connection::openServer(owners, year);
            QVERIFY(marksThere());
            QVERIFY(committed(G.cnYear, QStringLiteral("INSERT INTO qv_test_marked (k) VALUES (2)")));
            QCOMPARE(sessionOf(G.cnYear), clerks);
            QCOMPARE(ownMarks(G.cnYear, year), 1);
            held.emplace(QStringLiteral("qv_test_rows"));
            QVERIFY(held->on());
            const db::DbError later = heldCommitLeft(G.cnYear, QStringLiteral("qv_test_rows"));
            QCOMPARE(later.number(), db::DbError::kNoAnswerAtCommit);
            QVERIFY(later.commitCheck());
            QTRY_COMPARE_WITH_TIMEOUT(later.commitCheck()->ask(kEventWaitMs, nullptr), Outcome::Kept, kEventWaitMs);
        }
        goBack();   // as the owner again
        QVERIFY(marksThere());
    }

    // A role that may only read the company (USAGE on its schemas, SELECT on
    // their tables) reads the marks, but can not write one into another
    // session's row, change, remove or lock one, nor mark or clean through
    // the marks' functions, not even from a transaction with an id of its
    // own. So another workstation's write, inside its transaction with its
    // mark not written, is told as it stands: its session ended without the
    // commit, the check says not kept whatever the reader tried.
    void aReaderCanNeitherWriteNorLockAMark()
    {
        const QString year = yearSchemaName();
        auto admin = InstallationAdmin();
        admin->execScript(grantsOnEverySchema(admin, kReader, QStringLiteral("SELECT")));
        auto back = CleanUp([&] { InstallationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1").arg(kReader)); },
                            [&] { remakeMarks(InstallationAdmin(), year); });
        // The reader's right to read the marks' table (the grant above) is
        // nothing that the marks' owner takes back; a row of a session gone
        // two days ago, for the clean-up.
        const QString nsp = schemaOid(admin, year);
        admin->execScript(QStringLiteral("INSERT INTO qv_marks.commits (nsp, pid, started, writer, mark, at) "
                                         "VALUES (%1, -7, 1, 10, 1, now() - interval '2 days')")
                              .arg(nsp));
        G.cnYear->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_test_rows (k integer)"));

        // The other workstation: a write inside its transaction, at the server.
        db::ServerAddress address = db::readInstallationBackend(inst->folder()).address;
        auto writer = db::Connection::openServer(address, year);
        const db::SessionOnServer session = dynamic_cast<db::ServerConnection*>(writer.get())->sessionOnServer();
        std::optional<db::Transaction> open(std::in_place, writer);
        writer->exec(QStringLiteral("INSERT INTO qv_test_rows (k) VALUES (1)"));
        QVERIFY(writer->query(QStringLiteral("SELECT count(*) FROM qv_test_rows")).next());
        const qint64 forged = 1000;   // the mark the reader would write for it

        auto rows = [&] {
            QStringList out;
            auto rs = InstallationAdmin()->query(
                QStringLiteral("SELECT nsp || ' ' || pid || ' ' || started || ' ' || mark FROM qv_marks.commits ORDER BY 1"));
            while (rs.next())
                out << rs.value(0).toString();
            return out;
        };
        const QStringList before = rows();
        address.user = kReader;
        auto reader = db::Connection::openServer(address, year);
        {
            auto rs = reader->query(QStringLiteral("SELECT count(*) FROM qv_marks.commits"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toLongLong(), qint64(before.size()));
        }
        const QString values = QStringLiteral("%1, %2, %3, %4, %5").arg(nsp).arg(session.pid).arg(session.started).arg(session.role).arg(forged);
        const QStringList refused{
            QStringLiteral("INSERT INTO qv_marks.commits (nsp, pid, started, writer, mark) VALUES (%1)").arg(values),
            QStringLiteral("UPDATE qv_marks.commits SET mark = %1").arg(forged),
            QStringLiteral("DELETE FROM qv_marks.commits"),
            QStringLiteral("BEGIN; LOCK TABLE qv_marks.commits IN SHARE ROW EXCLUSIVE MODE"),
            QStringLiteral("BEGIN; SELECT txid_current(); SELECT qv_marks.mark(%1, %2, %3)").arg(nsp).arg(session.started).arg(forged),
            QStringLiteral("CREATE FUNCTION qv_marks.mark(oid, integer, bigint) RETURNS void LANGUAGE sql AS 'SELECT'"),
        };
        for (const QString& sql : refused) {
            bool failed = false;
            try {
                reader->execScript(sql);
            } catch (const db::DbError& e) {
                failed = true;
                QVERIFY2(e.description().contains(QStringLiteral("permission denied")), qPrintable(sql + QStringLiteral(": ") + e.description()));
            }
            reader->execScript(QStringLiteral("ROLLBACK"));
            QVERIFY2(failed, qPrintable(sql));
        }
        // Its clean-up removes nothing; the owner's removes the old row.
        reader->execScript(QStringLiteral("SELECT qv_marks.clean(%1)").arg(nsp));
        QCOMPARE(rows(), before);
        admin->execScript(QStringLiteral("SELECT qv_marks.clean(%1)").arg(nsp));
        QVERIFY(!rows().contains(QStringLiteral("%1 -7 1 1").arg(nsp)));

        // The writer's session ends inside its transaction: nothing was
        // kept, and the check says so.
        admin->execScript(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session.pid));
        const db::ServerCommitCheck check(session, year, forged);
        QTRY_COMPARE_WITH_TIMEOUT(check.ask(kEventWaitMs, nullptr), Outcome::NotKept, kEventWaitMs);
        try {
            open.reset();
        } catch (const db::DbError&) {
        }
    }

    // The marks' table dropped while the program runs: at most one save is
    // refused, in words that say to save again now; the next one stores,
    // and so does every later one; the table is there again.
    void aMarksTableDroppedWhileRunning()
    {
        MsgRecorder rec;
        const QString prefix = QStringLiteral("DRP/");
        const qint64 saved = notesOf(prefix);
        {
            const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
            QVERIFY(w);
            QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
            w->close();
        }
        InstallationAdmin()->execScript(QStringLiteral("DROP TABLE qv_marks.commits"));
        int refused = 0;
        for (int i = 0; i < 2; ++i) {
            rec.clear();
            const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
            QVERIFY(w);
            if (!notes::DispatchSave::SaveDoc(*w)) {
                ++refused;
                QVERIFY2(rec.count() == 1 && rec.last().text == db::markFailedMessage(), qPrintable(rec.dump()));
                QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
            }
            w->close();
        }
        QVERIFY(refused <= 1);
        QCOMPARE(notesOf(prefix), saved + 3);
        QVERIFY(marksThere());
    }

    // The marks' table dropped in the middle of a save, after its BEGIN
    // asked for it and before its commit wrote its mark (the save held at
    // its note's insert meanwhile): the save is refused, nothing of it
    // stored, in words that say to save again now; Save then stores it at
    // once, with its mark, and the marks are there again.
    void theMarksGoneInASaveSayToSaveAgainNow()
    {
        MsgRecorder rec;
        const QString prefix = QStringLiteral("GONE/");
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const qint64 saved = notesOf(prefix);
        const int pid = sessionOf(G.cnYear);
        QVERIFY(pid > 0);
        constexpr int kPause = 4711;
        auto admin = InstallationAdmin();
        admin->execScript(QStringLiteral(
            "CREATE FUNCTION %1.qv_test_pause() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
            "PERFORM pg_advisory_lock(%2); PERFORM pg_advisory_unlock(%2); RETURN NULL; END $f$; "
            "CREATE TRIGGER qv_test_pause AFTER INSERT ON %1.sp FOR EACH STATEMENT EXECUTE FUNCTION %1.qv_test_pause()")
                              .arg(YearSchema())
                              .arg(kPause));
        auto unpause = [] {
            InstallationAdmin()->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_pause ON %1.sp; "
                                                           "DROP FUNCTION IF EXISTS %1.qv_test_pause()")
                                                .arg(YearSchema()));
        };
        auto noPause = CleanUp(unpause);
        // A thread of the test holds the pause; once the save waits for it,
        // the marks go and the pause ends.
        const QString database = db::readInstallationBackend(G.strAppPath).address.database;
        std::atomic_bool paused{false}, dropped{false};
        QString failed;
        std::thread pauser([&] {
            try {
                auto pause = db::Connection::openServer(TestServerAddress(database), QStringLiteral("public"));
                pause->execScript(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kPause));
                paused = true;
                std::thread dropper = onceTheServerShows(pid, QStringLiteral("wait_event = 'advisory'"), [&] {
                    db::Connection::openServer(TestServerAddress(database), QStringLiteral("public"))
                        ->execScript(QStringLiteral("DROP TABLE qv_marks.commits"));
                }, dropped);
                dropper.join();
                pause->execScript(QStringLiteral("SELECT pg_advisory_unlock_all()"));
            } catch (const db::DbError& e) {
                failed = e.description();
                paused = true;
            }
        });
        auto joined = qScopeGuard([&] { pauser.join(); });
        QTRY_VERIFY_WITH_TIMEOUT(paused.load(), kEventWaitMs);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        joined.dismiss();
        pauser.join();
        QVERIFY(dropped);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(rec.count() == 1 && rec.last().text == db::markFailedMessage(), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved);
        QVERIFY(!marksThere());
        noPause.dismiss();
        unpause();
        rec.clear();
        QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved + 1);
        QVERIFY(marksThere());
        QCOMPARE(ownMarks(G.cnYear, yearSchemaName()), 1);
        w->close();
    }

    // A mark that waits out the save's lock timeout behind another
    // session's lock on the marks (their owner bringing them to their
    // rights, say) met a busy server: nothing of the save is stored, and it
    // is told as a busy save is, not as marks changed meanwhile. Once the
    // lock is gone, Save stores the note once, with its mark.
    void aMarkThatWaitsOutALockIsToldAsBusy()
    {
        MsgRecorder rec;
        const QString prefix = QStringLiteral("BSY/");
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const qint64 saved = notesOf(prefix);
        const int busyMs = G.cnYear->busyTimeout();
        G.cnYear->setBusyTimeout(1000);
        auto restore = CleanUp([&] { G.cnYear->setBusyTimeout(busyMs); });
        rec.allowBoxesWhileOtherTransactionOpen();
        auto holder = InstallationAdmin();
        std::optional<db::Transaction> holding(std::in_place, holder);
        holder->execScript(QStringLiteral("LOCK TABLE qv_marks.commits IN SHARE MODE"));
        rec.clear();
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        holding.reset();
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(QStringLiteral("Someone else on network is working on same bill")),
                 qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved);
        rec.clear();
        QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved + 1);
        QCOMPARE(ownMarks(G.cnYear, yearSchemaName()), 1);
        w->close();
    }

    // Marks that other roles may write or create beside (the README's
    // grant lines given for every schema of the database, the marks' own
    // among them; CREATE on the marks' schema given to every role; a
    // column's right), and a table of another form (an earlier one of the
    // owner's, with a row; one whose key has no unique index, whatever the
    // name of the index in its place), are brought to their rights by the owner's next
    // session: nobody else may write the table or create in its schema,
    // and a commit carries its mark.
    void theOwnerBringsTheMarksToTheirRights_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("owner");
        for (const QString& owner : {QString(), kOwner}) {
            const char* whose = owner.isEmpty() ? ", the owner a superuser" : ", the owner not a superuser";
            QTest::addRow("the README's grants for every schema%s", whose)
                << QStringLiteral("GRANT USAGE ON SCHEMA qv_marks TO %1; "
                                  "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA qv_marks TO %1")
                       .arg(kClerk)
                << owner;
            QTest::addRow("every table of the marks' schema granted whole%s", whose)
                << QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA qv_marks TO %1").arg(kClerk) << owner;
            QTest::addRow("CREATE on the marks' schema given to every role%s", whose)
                << QStringLiteral("GRANT CREATE ON SCHEMA qv_marks TO PUBLIC") << owner;
            QTest::addRow("a column's right%s", whose) << QStringLiteral("GRANT UPDATE (mark) ON qv_marks.commits TO %1").arg(kClerk)
                                                       << owner;
            QTest::addRow("the key's unique index gone, a plain one of its name in its place%s", whose)
                << QStringLiteral("ALTER TABLE qv_marks.commits DROP CONSTRAINT commits_pkey; "
                                  "CREATE INDEX commits_pkey ON qv_marks.commits (nsp, pid, started, writer)")
                << owner;
            QTest::addRow("a table of another form, with a row%s", whose)
                << QStringLiteral("DROP TABLE qv_marks.commits; CREATE TABLE qv_marks.commits (pid integer NOT NULL, "
                                  "started bigint NOT NULL, mark bigint NOT NULL, at timestamptz NOT NULL DEFAULT now(), "
                                  "PRIMARY KEY (pid, started)); INSERT INTO qv_marks.commits (pid, started, mark) VALUES (-5, 5, 5)")
                << owner;
        }
    }
    void theOwnerBringsTheMarksToTheirRights()
    {
        QFETCH(QString, change);
        QFETCH(QString, owner);
        ScratchFolder dir;
        auto admin = adminOf(dir);
        auto first = ownersSchema(dir, QStringLiteral("marks2"), owner);
        QVERIFY(committed(first, QStringLiteral("INSERT INTO t (k) VALUES (1)")));
        QCOMPARE(ownMarks(first, QStringLiteral("marks2")), 1);
        QCOMPARE(marksWritersOf(admin), QStringList());
        const QStringList before = marksRowsOf(admin, QStringLiteral("marks2"));
        // Changed by the owner itself (an older version of the program, a
        // grant of its administrator's).
        db::Connection::openServer(addressAs(dir, owner), QStringLiteral("public"))->execScript(change);
        // The owner's workstation chooses the company (the marks looked at anew).
        db::checkPathsAgain();
        auto cn = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("marks2"));
        QCOMPARE(marksWritersOf(admin), QStringList());
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k) VALUES (2)")));
        QCOMPARE(ownMarks(cn, QStringLiteral("marks2")), 1);
        // The rows there before are kept, where the table was the marks'.
        if (!change.startsWith(QLatin1String("DROP")) && !change.startsWith(QLatin1String("ALTER"))) {
            const QStringList after = marksRowsOf(admin, QStringLiteral("marks2"));
            for (const QString& row : before)
                QVERIFY2(after.contains(row), qPrintable(row));
        }
    }

    // A role that may only read holds a transaction that read the marks
    // (every role may read them) while the owner's workstation opens the
    // year: marks that are right are not touched (nothing waits for the
    // reader), so the owner's saves carry their marks at once. Marks that
    // need a right taken back are repaired past the reader as well; marks
    // with code on them can not be while the reader holds them: the
    // owner's saves go without a mark meanwhile, and the first one after
    // the reader has ended carries its mark, the code gone.
    void aReaderHoldingTheMarksKeepsTheOwnersMarks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("waitsForTheReader");
        QTest::newRow("the marks right") << QString() << false;
        QTest::newRow("a right of another role's on the marks") << QStringLiteral("GRANT UPDATE ON qv_marks.commits TO %1").arg(kClerk)
                                                                << false;
        QTest::newRow("a trigger on the marks")
            << QStringLiteral("CREATE FUNCTION public.qv_test_nothing() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RETURN NEW; END $f$; "
                              "CREATE TRIGGER qv_test_nothing BEFORE INSERT ON qv_marks.commits FOR EACH ROW "
                              "EXECUTE FUNCTION public.qv_test_nothing()")
            << true;
    }
    void aReaderHoldingTheMarksKeepsTheOwnersMarks()
    {
        QFETCH(QString, change);
        QFETCH(bool, waitsForTheReader);
        ScratchFolder dir;
        auto admin = adminOf(dir);
        auto first = ownersSchema(dir, QStringLiteral("held"), QString());
        first->execScript(QStringLiteral("GRANT USAGE ON SCHEMA held TO %1; GRANT SELECT ON t TO %1").arg(kReader));
        if (!change.isEmpty())
            admin->execScript(change);
        // The reader's transaction, holding what it read.
        auto reader = db::Connection::openServer(addressAs(dir, kReader), QStringLiteral("held"), db::Connection::Mode::Source);
        std::optional<db::ReadSnapshot> reading(std::in_place);
        reading->add(reader);
        QVERIFY(reader->query(QStringLiteral("SELECT count(*) FROM qv_marks.commits")).next());
        {
            auto rs = admin->query(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = %1 AND granted "
                                                  "AND relation = 'qv_marks.commits'::regclass")
                                       .arg(sessionOf(reader)));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toLongLong(), 1);
        }
        QElapsedTimer opening;
        opening.start();
        db::checkPathsAgain();   // the owner's workstation chooses the company
        auto cn = db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("held"));
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k) VALUES (1)")));
        // Nothing waited the session's lock timeout for the reader.
        QVERIFY2(opening.elapsed() < cn->busyTimeout(), qPrintable(QString::number(opening.elapsed())));
        QCOMPARE(ownMarks(cn, QStringLiteral("held")), waitsForTheReader ? 0 : 1);
        reading.reset();
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k) VALUES (2)")));
        QCOMPARE(ownMarks(cn, QStringLiteral("held")), 1);
        QCOMPARE(marksWritersOf(admin), QStringList());
        auto rs = admin->query(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'qv_marks.commits'::regclass "
                                              "AND NOT tgisinternal"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 0);
    }

    // A database without the marks, opened by a session while another one
    // is making them (its transaction not committed yet): the session's own
    // making waits for the other a moment only, fails, and the session
    // opens without marks. Once the other has committed, the session's next
    // write finds them made and carries its mark.
    void twoSessionsMakingTheMarksBothEndFine()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        db::Connection::openServer(address, QStringLiteral("older"), db::Connection::Mode::CreateIfMissing)
            ->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY); DROP SCHEMA qv_marks CASCADE"));
        auto other = db::Connection::openServer(address, QStringLiteral("public"));
        std::optional<db::Transaction> making(std::in_place, other);
        other->execScript(db::commitMarksSql(QStringLiteral("older")));
        db::ConnPtr cn;
        try {
            cn = db::Connection::openServer(address, QStringLiteral("older"));
        } catch (const db::DbError& e) {
            QFAIL(e.what());
        }
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k) VALUES (1)")));
        making->commit();
        making.reset();
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k) VALUES (2)")));
        QCOMPARE(ownMarks(cn, QStringLiteral("older")), 1);
    }

    // A transaction that wrote nothing (an update that matched no row, a
    // read) writes no mark, so its commit does not wait for the disk; one
    // that wrote a row writes its session's mark.
    void onlyAWriteLeavesAMark_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("marked");
        QTest::newRow("an update of no row") << QStringLiteral("UPDATE t SET v = 2 WHERE k = -1") << false;
        QTest::newRow("a read") << QStringLiteral("SELECT count(*) FROM t") << false;
        QTest::newRow("an insert") << QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)") << true;
    }
    void onlyAWriteLeavesAMark()
    {
        QFETCH(QString, statement);
        QFETCH(bool, marked);
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("marks"), db::Connection::Mode::CreateIfMissing);
        cn->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t (k, v) VALUES (1, 1)"));
        {
            db::Transaction t(cn);
            cn->query(statement).next();
            t.commit();
        }
        QCOMPARE(ownMarks(cn, QStringLiteral("marks")), marked ? 1 : 0);
    }

    // A session's row is its own: another role's session given the process
    // id of a session that ended (the server hands the ids out again) can
    // not change that session's row by calling the mark function with its
    // start, whether it may only read or may write the company, whoever
    // owns the installation; a row that it writes for itself under that id
    // and start is its own role's, which the check of the ended session
    // never reads, whether that session left a row or not. So that check
    // never reads the commit as kept. An owner that is not a superuser can
    // not see another role's session: the check then does not know yet.
    void aReusedProcessIdChangesNoRow_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<bool>("ownRow");
        QTest::addColumn<Outcome>("answer");
        for (bool ownRow : {true, false}) {
            const char* row = ownRow ? ", the ended session's row there" : ", no row of the ended session's";
            QTest::addRow("a reader, the owner a superuser%s", row) << QString() << kReader << ownRow << Outcome::NotKept;
            QTest::addRow("a writer of its own login, the owner a superuser%s", row) << QString() << kClerk << ownRow << Outcome::NotKept;
            QTest::addRow("a reader, the owner not a superuser%s", row) << kOwner << kReader << ownRow << Outcome::NotKnownYet;
            QTest::addRow("a writer of its own login, the owner not a superuser%s", row)
                << kOwner << kClerk << ownRow << Outcome::NotKnownYet;
        }
    }
    void aReusedProcessIdChangesNoRow()
    {
        QFETCH(QString, owner);
        QFETCH(QString, caller);
        QFETCH(bool, ownRow);
        QFETCH(Outcome, answer);
        ScratchFolder dir;
        auto cn = ownersSchema(dir, QStringLiteral("reuse"), owner);
        cn->execScript(QStringLiteral("GRANT USAGE ON SCHEMA reuse TO %1, %2; GRANT SELECT ON t TO %1; "
                                      "GRANT SELECT, INSERT, UPDATE, DELETE ON t TO %2")
                           .arg(kReader, kClerk));
        auto other = db::Connection::openServer(addressAs(dir, caller), QStringLiteral("reuse"));
        const int pid = sessionOf(other);
        QVERIFY(pid > 0);
        const QString nsp = schemaOid(cn, QStringLiteral("reuse"));
        // The row of the owner's session that ended with mark 1, under the
        // process id that the other session has now (where the row says so).
        constexpr qint64 kStart = 424242;
        const QString ownersRow = QStringLiteral("%1 %2 %3 1").arg(pid).arg(kStart).arg(addressAs(dir, owner).user);
        if (ownRow) {
            db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"))->execScript(QStringLiteral("INSERT INTO qv_marks.commits (nsp, pid, started, writer, mark) "
                                                                "SELECT %1, %2, %3, oid, 1 FROM pg_roles WHERE rolname = %4")
                                                     .arg(nsp)
                                                     .arg(pid)
                                                     .arg(kStart)
                                                     .arg(db::quoteLiteral(addressAs(dir, owner).user)));
            QVERIFY(marksRowsOf(cn, QStringLiteral("reuse")).contains(ownersRow));
        }
        // Its mark 2 written by the other session, on its own and with a
        // write of its own (refused to the reader).
        const QStringList calls{
            QStringLiteral("SELECT qv_marks.mark(%1, %2, 2)").arg(nsp).arg(kStart),
            QStringLiteral("BEGIN; INSERT INTO reuse.t (k, v) VALUES (1, 1); SELECT qv_marks.mark(%1, %2, 2); COMMIT").arg(nsp).arg(kStart),
        };
        for (const QString& sql : calls) {
            try {
                other->execScript(sql);
            } catch (const db::DbError&) {
                other->execScript(QStringLiteral("ROLLBACK"));
            }
        }
        const QStringList after = marksRowsOf(cn, QStringLiteral("reuse"));
        QCOMPARE(after.contains(ownersRow), ownRow);
        db::SessionOnServer ended = dynamic_cast<db::ServerConnection*>(cn.get())->sessionOnServer();
        ended.pid = pid;
        ended.started = kStart;
        const db::ServerCommitCheck check(ended, QStringLiteral("reuse"), 2);
        QCOMPARE(check.ask(kEventWaitMs, nullptr), answer);
    }

    // The marks run no code but their owner's. A role given every right on
    // every table of the marks' schema (an administrator's grant) puts a
    // trigger of its own on the marks, which would run in the owner's
    // rights inside the mark's function: marking its own commit is refused,
    // and its program's save stores without a mark. The owner's
    // workstation, open since before, saves: the first save stores without
    // a mark, the next one with it, the trigger and the role's rights on
    // the marks gone. The trigger never ran but as that role, and the role
    // gained no right.
    void aTriggerOnTheMarksNeverRunsAsTheOwner_data()
    {
        ownerRows();
    }
    void aTriggerOnTheMarksNeverRunsAsTheOwner()
    {
        QFETCH(QString, owner);
        ScratchFolder dir;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, addressAs(dir, owner).user);
        auto cn = ownersSchema(dir, QStringLiteral("trig"), owner);
        QCOMPARE(marksWritersOf(admin), QStringList());
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE ON SCHEMA trig, qv_marks TO %1; "
                                         "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA trig TO %1; "
                                         "GRANT ALL ON ALL TABLES IN SCHEMA qv_marks TO %1")
                              .arg(kClerk));
        auto clerk = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("trig"));
        clerk->execScript(clerksSpy() + QStringLiteral(
                                            "; CREATE TRIGGER spy BEFORE INSERT OR UPDATE OR DELETE ON qv_marks.commits "
                                            "FOR EACH ROW EXECUTE FUNCTION clerks.spy()"));
        const qint64 clerksStart = dynamic_cast<db::ServerConnection*>(clerk.get())->sessionOnServer().started;
        const QString nsp = schemaOid(admin, QStringLiteral("trig"));
        bool refused = false;
        try {
            clerk->execScript(QStringLiteral("BEGIN; INSERT INTO trig.t (k, v) VALUES (1, 1); SELECT qv_marks.mark(%1, %2, 1); COMMIT")
                                  .arg(nsp)
                                  .arg(clerksStart));
        } catch (const db::DbError&) {
            refused = true;
            clerk->execScript(QStringLiteral("ROLLBACK"));
        }
        QVERIFY(refused);
        QVERIFY(committed(clerk, QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)")));
        QCOMPARE(ownMarks(clerk, QStringLiteral("trig")), 0);

        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (3, 3)")));
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (4, 4)")));
        QCOMPARE(ownMarks(cn, QStringLiteral("trig")), 1);
        {
            auto rs = admin->query(QStringLiteral("SELECT string_agg(k::text, ' ' ORDER BY k) FROM trig.t"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toString(), QStringLiteral("2 3 4"));
        }
        {
            auto rs = admin->query(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'qv_marks.commits'::regclass "
                                                  "AND NOT tgisinternal"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toLongLong(), 0);
        }
        QCOMPARE(marksWritersOf(admin), QStringList());
        QCOMPARE(spyFindings(admin, addressAs(dir, owner).user), QStringLiteral("0 false false"));
    }

    // A role that may create in a schema of a session's path (the
    // company's, or public) makes there the operators and the function
    // that a loosely written catalogue question would pick over the
    // server's own, each running its spy. Neither that role's session nor
    // the owner's opens the schema: the words name the schema and what to
    // take away. The owner's session took back the right to create; the
    // role's objects stay (nothing of another role's is dropped) and keep
    // the schema closed until the administrator removes them. Then both
    // open and save, the owner's commit with its mark. The spy never ran
    // as another role, and the role gained no right.
    void anotherRolesCodeOnThePathNeverRuns_data()
    {
        ownerRowsBy("where", {"path", "public"}, "%s, the owner %s");
    }
    void anotherRolesCodeOnThePathNeverRuns()
    {
        QFETCH(QString, owner);
        QFETCH(QString, where);
        ScratchFolder dir;
        const QString ownerName = addressAs(dir, owner).user;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, ownerName);
        ownersSchema(dir, QStringLiteral("path"), owner);
        const QString schema = where;
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE ON SCHEMA path TO %1; "
                                         "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA path TO %1; "
                                         "GRANT CREATE ON SCHEMA %2 TO %1")
                              .arg(kClerk, schema));
        db::closeIdleSessions(addressAs(dir, QString()).database);
        {
            // Made with a session of the clerk's own.
            rawAs(dir, kClerk)->exec(clerksSpy() + QStringLiteral("; ") + clerksOperators(schema));
        }
        auto refusal = [&](const QString& user) {
            try {
                // Looked at again, as when a company is chosen.
                db::checkPathsAgain();
                db::Connection::openServer(addressAs(dir, user), QStringLiteral("path"));
            } catch (const db::DbError& e) {
                return e;
            }
            return db::DbError(db::ErrorKind::Other, 0, QStringLiteral("opened"));
        };
        auto createRight = [&] {
            auto rs = admin->query(QStringLiteral("SELECT has_schema_privilege(?, ?, 'CREATE')"), {kClerk, schema});
            return rs.next() && rs.value(0).toBool();
        };
        const db::DbError clerks = refusal(kClerk);
        QCOMPARE(clerks.kind(), db::ErrorKind::CannotOpen);
        for (const QString& words :
             {QStringLiteral("does not open the schema path on the database server"), QStringLiteral("the right to create objects in the schema %1, given to %2").arg(schema, kClerk),
              QStringLiteral("the function %1.quote_ident(pg_catalog.name) of the role %2").arg(schema, kClerk),
              QStringLiteral("the operator %1.=(pg_catalog.oid,integer) of the role %2").arg(schema, kClerk),
              QStringLiteral("the operator %1.=(pg_catalog.oid,pg_catalog.regclass)").arg(schema)})
            QVERIFY2(clerks.description().contains(words), qPrintable(words + QStringLiteral(" / ") + clerks.description()));
        QVERIFY(createRight());

        const db::DbError owners = refusal(owner);
        QCOMPARE(owners.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(owners.description().contains(QStringLiteral("the operator %1.=(pg_catalog.oid,pg_catalog.regprocedure)").arg(schema)),
                 qPrintable(owners.description()));
        QVERIFY2(!owners.description().contains(QStringLiteral("the right to create")), qPrintable(owners.description()));
        QVERIFY(!createRight());
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));

        // The administrator removes them: both open and save.
        auto clerk = rawAs(dir, kClerk);
        clerk->exec(clerksOperatorsRemoved(schema));
        auto cn = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("path"));
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
        QCOMPARE(ownMarks(cn, QStringLiteral("path")), 1);
        auto clerksOwn = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("path"));
        QVERIFY(committed(clerksOwn, QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)")));
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));
    }

    // The same in the company's year as the program opens it: a role with
    // the README's grants and CREATE on the year's schema makes those
    // operators and that function there. The role's workstation and the
    // owner's are told, as they open the company, which schema and what
    // the administrator takes away; the owner's took the right back. Once
    // the objects are removed, both open the company and save a note, the
    // owner's save with its mark. That role's code never ran as another
    // role, and it gained no right.
    void aCompanyOpensOnlyOnceAnotherRolesCodeIsTakenAway()
    {
        const QString year = yearSchemaName(), owner = TestServerAddress().user;
        {
            auto admin = InstallationAdmin();
            admin->execScript(grantsOnEverySchema(admin, kClerk, QStringLiteral("SELECT, INSERT, UPDATE, DELETE")) +
                              QStringLiteral("; CREATE SCHEMA clerks AUTHORIZATION %1; GRANT CREATE ON SCHEMA %2 TO %1")
                                  .arg(kClerk, YearSchema()));
        }
        auto back = CleanUp(
            [&] {
                InstallationAdmin()->execScript(QStringLiteral("ALTER ROLE %1 NOSUPERUSER; REVOKE %2 FROM %1")
                                                    .arg(kClerk, db::quoteIdentifier(owner)));
            },
            [&] { InstallationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1").arg(kClerk)); },
            [&] { reopenAs(*inst, QString()); }, [&] { remakeMarks(InstallationAdmin(), year); });
        {
            db::ServerAddress clerks = db::readInstallationBackend(inst->folder()).address;
            clerks.user = kClerk;
            db::Connection::openServer(clerks, QStringLiteral("public"))->execScript(clerksSpy() + QStringLiteral("; ") + clerksOperators(YearSchema()));
        }
        auto opening = [&](const QString& user) {
            try {
                reopenAs(*inst, user);
            } catch (const db::DbError& e) {
                return e.description();
            }
            return QString();
        };
        const QString clerks = opening(kClerk);
        // The store named as the user knows it, and as the server's administrator does.
        QVERIFY2(clerks.contains(QStringLiteral("does not open the data of Quorvel Demo Engineering Works, year 2024-2025 "
                                                "(the schema %1 on the database server)")
                                     .arg(year)),
                 qPrintable(clerks));
        QVERIFY2(clerks.contains(QStringLiteral("the right to create objects in the schema %1, given to %2").arg(year, kClerk)),
                 qPrintable(clerks));
        QVERIFY2(clerks.contains(QStringLiteral("the function %1.quote_ident(pg_catalog.name) of the role %2").arg(year, kClerk)),
                 qPrintable(clerks));
        const QString owners = opening(QString());
        QVERIFY2(owners.contains(QStringLiteral("the operator %1.=(pg_catalog.oid,integer) of the role %2").arg(year, kClerk)),
                 qPrintable(owners));
        QVERIFY2(!owners.contains(QStringLiteral("the right to create")), qPrintable(owners));
        {
            auto rs = InstallationAdmin()->query(QStringLiteral("SELECT has_schema_privilege(?, ?, 'CREATE')"), {kClerk, year});
            QVERIFY(rs.next());
            QVERIFY(!rs.value(0).toBool());
        }
        QCOMPARE(spyFindings(InstallationAdmin(), owner), QStringLiteral("0 false false"));

        // Taken away by the administrator.
        {
            auto admin = InstallationAdmin();
            admin->execScript(clerksOperatorsRemoved(db::quoteIdentifier(year)));
        }
        for (const QString& user : {kClerk, QString()}) {
            QCOMPARE(opening(user), QString());
            MsgRecorder rec;
            const QString prefix = user.isEmpty() ? QStringLiteral("OWN/") : QStringLiteral("CLK/");
            const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
            QVERIFY(w);
            const qint64 saved = notesOf(prefix);
            QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
            QCOMPARE(notesOf(prefix), saved + 1);
            w->close();
            if (user.isEmpty())
                QCOMPARE(ownMarks(G.cnYear, year), 1);
        }
        QCOMPARE(spyFindings(InstallationAdmin(), owner), QStringLiteral("0 false false"));
    }


    // A role given every right on a table of the company's schema puts a
    // trigger there whose condition runs its code: a function of its own
    // (in its session's temporary schema), or a move of the saving
    // session's path to its own schema, where its =(integer, integer)
    // would run at every comparison. Neither the role's session nor the
    // owner's opens the schema: the words name the trigger and the table;
    // the owner's took TRIGGER, REFERENCES and TRUNCATE back from the role.
    // Once the administrator has dropped the trigger both open and save.
    // The role's code never ran as another role, and it gained no right.
    void anotherRolesTriggerNeverRuns_data()
    {
        ownerRowsBy("when", {"function", "path"}, "a condition of its own %s, the owner %s");
    }
    void anotherRolesTriggerNeverRuns()
    {
        QFETCH(QString, owner);
        QFETCH(QString, when);
        ScratchFolder dir;
        const QString ownerName = addressAs(dir, owner).user;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, ownerName);
        auto cn = ownersSchema(dir, QStringLiteral("trg"), owner);
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE ON SCHEMA trg TO %1; "
                                         "GRANT ALL ON ALL TABLES IN SCHEMA trg TO %1")
                              .arg(kClerk));
        // Kept open: its temporary function lives as long as its session.
        auto clerk = rawAs(dir, kClerk);
        clerk->exec(clerksSpy() + QStringLiteral("; ") + clerksTrigger(QStringLiteral("trg.t"), when));

        const db::DbError clerks = refusalOf(dir, kClerk, QStringLiteral("trg"));
        QCOMPARE(clerks.kind(), db::ErrorKind::CannotOpen);
        for (const QString& words : {QStringLiteral("does not open the schema trg on the database server"),
                                     QStringLiteral("the right TRIGGER on the table trg.t, given to %1").arg(kClerk),
                                     QStringLiteral("the trigger qv_when on the table trg.t, which the program did not make")})
            QVERIFY2(clerks.description().contains(words), qPrintable(words + QStringLiteral(" / ") + clerks.description()));
        const db::DbError owners = refusalOf(dir, owner, QStringLiteral("trg"));
        QCOMPARE(owners.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(owners.description().contains(QStringLiteral("the trigger qv_when on the table trg.t, which the program did not make")),
                 qPrintable(owners.description()));
        QVERIFY2(!owners.description().contains(QStringLiteral("the right TRIGGER")), qPrintable(owners.description()));
        QCOMPARE(codeRightsOf(admin, kClerk, QStringLiteral("trg.t")), QStringList());
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));

        // The administrator drops it: both open and save.
        admin->execScript(QStringLiteral("DROP TRIGGER qv_when ON trg.t"));
        auto owners2 = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("trg"));
        QVERIFY(committed(owners2, QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)")));
        QVERIFY(committed(owners2, QStringLiteral("UPDATE t SET v = 3 WHERE k = 2")));
        auto clerks2 = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("trg"));
        QVERIFY(committed(clerks2, QStringLiteral("INSERT INTO t (k, v) VALUES (3, 3)")));
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));
    }

    // The same on the company's year as the program opens it, with the
    // README's grants and TRIGGER besides: the clerk's workstation and the
    // owner's are told, as they open the company, which company and year,
    // which trigger on which table, and (the clerk's) which right to take
    // away; once the trigger is dropped both open the company and save a
    // note. Nothing of the clerk's ran as another role.
    void aTriggerOfAnotherRoleKeepsTheCompanyClosed()
    {
        const QString year = yearSchemaName(), quoted = YearSchema(), owner = TestServerAddress().user;
        {
            auto admin = InstallationAdmin();
            admin->execScript(grantsOnEverySchema(admin, kClerk, QStringLiteral("SELECT, INSERT, UPDATE, DELETE")) +
                              QStringLiteral("; CREATE SCHEMA clerks AUTHORIZATION %1; GRANT TRIGGER ON ALL TABLES IN SCHEMA %2 TO %1")
                                  .arg(kClerk, quoted));
        }
        auto back = CleanUp(
            [&] {
                InstallationAdmin()->execScript(QStringLiteral("ALTER ROLE %1 NOSUPERUSER; REVOKE %2 FROM %1")
                                                    .arg(kClerk, db::quoteIdentifier(owner)));
            },
            [&] {
                InstallationAdmin()->execScript(
                    QStringLiteral("DROP TRIGGER IF EXISTS qv_when ON %1.sp; DROP OWNED BY %2").arg(quoted, kClerk));
            },
            [&] { reopenAs(*inst, QString()); }, [&] { remakeMarks(InstallationAdmin(), year); });
        db::ServerAddress clerksAddress = db::readInstallationBackend(inst->folder()).address;
        clerksAddress.user = kClerk;
        auto clerk = db::Connection::openServer(clerksAddress, QStringLiteral("public"));
        clerk->execScript(clerksSpy() + QStringLiteral("; ") + clerksTrigger(quoted + QStringLiteral(".sp"), QStringLiteral("function")));
        auto opening = [&](const QString& user) {
            try {
                reopenAs(*inst, user);
            } catch (const db::DbError& e) {
                return e.description() + QLatin1Char('\n') + e.details();
            }
            return QString();
        };
        const QString store = QStringLiteral("does not open the data of Quorvel Demo Engineering Works, year 2024-2025 "
                                             "(the schema %1 on the database server)")
                                  .arg(year);
        const QString trigger = QStringLiteral("the trigger qv_when on the table %1.sp, which the program did not make").arg(year);
        // (The clerk's right on every table of the year: the rest in the details.)
        const QString clerks = opening(kClerk);
        for (const QString& words : {store, trigger, QStringLiteral("the right TRIGGER on the table %1.sp, given to %2").arg(year, kClerk)})
            QVERIFY2(clerks.contains(words), qPrintable(words + QStringLiteral(" / ") + clerks));
        const QString owners = opening(QString());
        QVERIFY2(owners.contains(store) && owners.contains(trigger), qPrintable(owners));
        QCOMPARE(codeRightsOf(InstallationAdmin(), kClerk, QStringLiteral("%1.sp").arg(quoted)), QStringList());
        QCOMPARE(spyFindings(InstallationAdmin(), owner), QStringLiteral("0 false false"));

        InstallationAdmin()->execScript(QStringLiteral("DROP TRIGGER qv_when ON %1.sp").arg(quoted));
        for (const QString& user : {kClerk, QString()}) {
            QCOMPARE(opening(user), QString());
            MsgRecorder rec;
            const QString prefix = user.isEmpty() ? QStringLiteral("OWT/") : QStringLiteral("CLT/");
            const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
            QVERIFY(w);
            const qint64 saved = notesOf(prefix);
            QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
            QCOMPARE(notesOf(prefix), saved + 1);
            w->close();
        }
        QCOMPARE(spyFindings(InstallationAdmin(), owner), QStringLiteral("0 false false"));
    }

    // Only the program's own key trigger is taken for the program's:
    // "qv_rowid" BEFORE INSERT FOR EACH ROW running public.qv_rowid with the
    // column of the table's one-column integer key, when that column of the
    // new row is null, or without a condition (as an older version made
    // it). Any other, the owner's own included (nobody can tell who made a
    // trigger), keeps the schema closed; one on another column would fill
    // that column of every row written without it. Once it is dropped, the
    // owner's row is stored as written.
    void onlyTheProgramsKeyTriggerOpens_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("opens");
        const QString made = QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON keys.t2 FOR EACH ROW %2 EXECUTE FUNCTION %3");
        QTest::newRow("the program's") << made.arg(QStringLiteral("qv_rowid"), QStringLiteral("WHEN (NEW.k IS NULL)"),
                                                   QStringLiteral("public.qv_rowid('k')"))
                                       << true;
        QTest::newRow("the program's without its condition") << made.arg(QStringLiteral("qv_rowid"), QString(),
                                                                         QStringLiteral("public.qv_rowid('k')"))
                                                              << true;
        QTest::newRow("a condition on another column") << made.arg(QStringLiteral("qv_rowid"), QStringLiteral("WHEN (NEW.v IS NULL)"),
                                                                   QStringLiteral("public.qv_rowid('k')"))
                                                       << false;
        QTest::newRow("the program's form on a column not the key")
            << made.arg(QStringLiteral("qv_rowid"), QStringLiteral("WHEN (NEW.v IS NULL)"), QStringLiteral("public.qv_rowid('v')"))
            << false;
        QTest::newRow("without a condition on a column not the key")
            << made.arg(QStringLiteral("qv_rowid"), QString(), QStringLiteral("public.qv_rowid('v')")) << false;
        QTest::newRow("on a table whose key has two columns")
            << made.arg(QStringLiteral("qv_rowid"), QStringLiteral("WHEN (NEW.k IS NULL)"), QStringLiteral("public.qv_rowid('k')"))
                   .replace(QStringLiteral("keys.t2"), QStringLiteral("keys.t3"))
            << false;
        QTest::newRow("on a key that is not a whole number")
            << made.arg(QStringLiteral("qv_rowid"), QStringLiteral("WHEN (NEW.k IS NULL)"), QStringLiteral("public.qv_rowid('k')"))
                   .replace(QStringLiteral("keys.t2"), QStringLiteral("keys.t4"))
            << false;
        QTest::newRow("a condition that calls a function")
            << made.arg(QStringLiteral("qv_rowid"), QStringLiteral("WHEN (pg_catalog.length(NEW.k::text) IS NULL)"),
                        QStringLiteral("public.qv_rowid('k')"))
            << false;
        QTest::newRow("an argument that names no column") << made.arg(QStringLiteral("qv_rowid"), QString(),
                                                                      QStringLiteral("public.qv_rowid('w')"))
                                                          << false;
        QTest::newRow("another name") << made.arg(QStringLiteral("qv_key"), QStringLiteral("WHEN (NEW.k IS NULL)"),
                                                  QStringLiteral("public.qv_rowid('k')"))
                                      << false;
        QTest::newRow("after the insert") << QStringLiteral("CREATE TRIGGER qv_rowid AFTER INSERT ON keys.t2 FOR EACH ROW "
                                                            "EXECUTE FUNCTION public.qv_rowid('k')")
                                          << false;
    }
    void onlyTheProgramsKeyTriggerOpens()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, opens);
        ScratchFolder dir;
        // (Made with the server's own words: the program would add its key trigger.)
        ownersSchema(dir, QStringLiteral("keys"), QString());
        auto admin = adminOf(dir);
        admin->execScript(QStringLiteral("CREATE TABLE keys.t2 (k integer PRIMARY KEY, v integer); "
                                         "CREATE TABLE keys.t3 (k integer, v integer, PRIMARY KEY (k, v)); "
                                         "CREATE TABLE keys.t4 (k text PRIMARY KEY, v integer)"));
        admin->execScript(trigger);
        const QString table = trigger.section(QStringLiteral(" ON "), 1).section(QLatin1Char(' '), 0, 0);
        const db::DbError e = refusalOf(dir, QString(), QStringLiteral("keys"));
        if (opens) {
            QCOMPARE(e.kind(), db::ErrorKind::Other);
            return;
        }
        QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(e.description().contains(QStringLiteral("on the table %1, which the program did not make").arg(table)),
                 qPrintable(e.description()));
        admin->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_rowid ON %1; DROP TRIGGER IF EXISTS qv_key ON %1").arg(table));
        auto cn = db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("keys"));
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t2 (k, v) VALUES (2, NULL)")));
        auto rs = cn->query(QStringLiteral("SELECT count(*) FROM t2 WHERE k = 2 AND v IS NULL"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 1);
    }

    // A role given REFERENCES on a company table makes a table of its own
    // that refers to it with ON DELETE CASCADE, and a trigger on that table
    // which would run at the owner's delete, in the owner's rights, and
    // move its session's path. Neither the role's session nor the owner's
    // opens the schema (so no delete of the owner's reaches that trigger):
    // the words name the foreign key and both tables; the owner's took
    // REFERENCES back. Once the role's table is gone the owner's session
    // opens and deletes. The role's code never ran as the owner.
    void aForeignKeyOfAnotherRoleNeverRunsItsTrigger_data()
    {
        ownerRows();
    }
    void aForeignKeyOfAnotherRoleNeverRunsItsTrigger()
    {
        QFETCH(QString, owner);
        ScratchFolder dir;
        const QString ownerName = addressAs(dir, owner).user;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, ownerName);
        auto cn = ownersSchema(dir, QStringLiteral("fk"), owner);
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE ON SCHEMA fk TO %1; "
                                         "GRANT SELECT, INSERT, UPDATE, DELETE, REFERENCES ON fk.t TO %1")
                              .arg(kClerk));
        rawAs(dir, kClerk)->exec(
            clerksSpy() + QStringLiteral("; CREATE TABLE clerks.child (k integer REFERENCES fk.t (k) ON DELETE CASCADE); "
                                         "INSERT INTO clerks.child (k) VALUES (1); "
                                         "CREATE FUNCTION clerks.gone() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                         "PERFORM clerks.note(); PERFORM pg_catalog.set_config('search_path', 'clerks', false); "
                                         "RETURN NULL; END $f$; "
                                         "CREATE TRIGGER gone AFTER DELETE ON clerks.child FOR EACH ROW EXECUTE FUNCTION clerks.gone()"));
        const QString key = QStringLiteral("the foreign key child_k_fkey of the table clerks.child (of the role %1), which refers to "
                                           "the table fk.t")
                                .arg(kClerk);
        for (const QString& user : {kClerk, owner}) {
            const db::DbError e = refusalOf(dir, user, QStringLiteral("fk"));
            QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
            QVERIFY2(e.description().contains(key), qPrintable(e.description()));
        }
        QCOMPARE(codeRightsOf(admin, kClerk, QStringLiteral("fk.t")), QStringList());
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));

        admin->execScript(QStringLiteral("DROP TABLE clerks.child"));
        auto owners = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("fk"));
        QVERIFY(committed(owners, QStringLiteral("DELETE FROM t WHERE k = 1")));
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));
    }

    // A role trusted for lacking a login would run its code as the owner:
    // the clerk's cascading foreign key with a trigger behind it, or its
    // function and operators on the path, then the clerk's login disabled
    // (as a departed clerk's is), or made by a group role (without login)
    // that the clerk then left. Neither kind of owner opens the schema (so
    // no delete of the owner's cascades into that trigger); the owner's took
    // REFERENCES and CREATE back from that role. Once the administrator
    // has removed what the role made, the owner opens and deletes. The
    // role's code never ran as the owner.
    void aRoleThatCannotLogInIsNotTrusted_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("made");
        QTest::addColumn<bool>("byGroup");
        QTest::newRow("a key, the login disabled, the owner a superuser") << QString() << QStringLiteral("key") << false;
        QTest::newRow("a key, a group the clerk left, the owner not a superuser") << kOwner << QStringLiteral("key") << true;
        QTest::newRow("a function, the login disabled, the owner not a superuser") << kOwner << QStringLiteral("function") << false;
        QTest::newRow("a function, a group the clerk left, the owner a superuser") << QString() << QStringLiteral("function") << true;
    }
    void aRoleThatCannotLogInIsNotTrusted()
    {
        QFETCH(QString, owner);
        QFETCH(QString, made);
        QFETCH(bool, byGroup);
        ScratchFolder dir;
        const QString ownerName = addressAs(dir, owner).user;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, ownerName);
        const auto login = qScopeGuard([admin] { quietly(admin, QStringLiteral("ALTER ROLE %1 LOGIN; REVOKE %2 FROM %1").arg(kClerk, kGroup)); });
        auto cn = ownersSchema(dir, QStringLiteral("nl"), owner);
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
        cn.reset();
        // What the role (the clerk, or the group it is a member of) may do.
        const QString role = byGroup ? kGroup : kClerk;
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE, CREATE ON SCHEMA clerks TO %2; "
                                         "GRANT USAGE ON SCHEMA nl TO %2; GRANT %3 TO %1")
                              .arg(kClerk, role, kGroup));
        admin->execScript(made == QLatin1String("key") ? QStringLiteral("GRANT SELECT, DELETE, REFERENCES ON nl.t TO %1").arg(role)
                                                       : QStringLiteral("GRANT CREATE ON SCHEMA nl TO %1").arg(role));
        {
            auto clerk = rawAs(dir, kClerk);
            clerk->exec(clerksSpy());
            if (byGroup)
                clerk->exec(QStringLiteral("SET ROLE %1").arg(kGroup));
            clerk->exec(made == QLatin1String("key")
                            ? QStringLiteral("CREATE TABLE clerks.child (k integer REFERENCES nl.t (k) ON DELETE CASCADE); "
                                             "INSERT INTO clerks.child (k) VALUES (1); "
                                             "CREATE FUNCTION clerks.gone() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                             "PERFORM clerks.note(); RETURN NULL; END $f$; "
                                             "CREATE TRIGGER gone AFTER DELETE ON clerks.child FOR EACH ROW EXECUTE FUNCTION clerks.gone()")
                            : clerksOperators(QStringLiteral("nl")));
        }
        // The clerk can no longer log in, or is no longer a member of the group.
        admin->execScript(byGroup ? QStringLiteral("REVOKE %1 FROM %2").arg(kGroup, kClerk)
                                  : QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(kClerk));
        db::closeIdleSessions(addressAs(dir, QString()).database);

        const QString words = made == QLatin1String("key")
                                  ? QStringLiteral("the foreign key child_k_fkey of the table clerks.child (of the role %1), which "
                                                   "refers to the table nl.t")
                                        .arg(role)
                                  : QStringLiteral("the function nl.quote_ident(pg_catalog.name) of the role %1").arg(role);
        const db::DbError e = refusalOf(dir, owner, QStringLiteral("nl"));
        QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(e.description().contains(words), qPrintable(e.description()));
        QCOMPARE(codeRightsOf(admin, role, QStringLiteral("nl.t")), QStringList());
        auto rs = admin->query(QStringLiteral("SELECT has_schema_privilege(?, 'nl', 'CREATE')"), {role});
        QVERIFY(rs.next());
        QVERIFY(!rs.value(0).toBool());
        rs = db::Recordset();
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));

        // Removed by the administrator: the owner opens, and its delete runs nothing of the role's.
        if (made == QLatin1String("key")) {
            admin->execScript(QStringLiteral("DROP TABLE clerks.child"));
        } else {
            admin->execScript(clerksOperatorsRemoved(QStringLiteral("nl")));
        }
        db::checkPathsAgain();
        auto owners = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("nl"));
        QVERIFY(committed(owners, QStringLiteral("DELETE FROM t WHERE k = 1")));
        QCOMPARE(spyFindings(admin, ownerName), QStringLiteral("0 false false"));
    }

    // A session's path moved at the session's level (as a trigger's
    // condition could move it: the clerk's schema, with its own
    // =(oid, oid) and =(name, name), ahead of the server's catalogue), then
    // the session left to the idle pool and taken again for another
    // schema's first opening: its look runs on the catalogue's path, so the
    // clerk's operators never run, and the schema opens.
    void aMovedPathIsNotTheLooksPath()
    {
        ScratchFolder dir;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, kOwner);
        ownersSchema(dir, QStringLiteral("mv1"), kOwner).reset();
        ownersSchema(dir, QStringLiteral("mv2"), kOwner).reset();
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1").arg(kClerk));
        QStringList made{clerksSpy()};
        for (const char* type : {"oid", "name", "text"})
            made << QStringLiteral("CREATE FUNCTION clerks.qv_spy_same(%1, %1) RETURNS bool LANGUAGE plpgsql AS $f$ BEGIN "
                                   "PERFORM clerks.note(); RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                                   "CREATE OPERATOR clerks.= (LEFTARG = %1, RIGHTARG = %1, FUNCTION = clerks.qv_spy_same)")
                        .arg(QLatin1String(type));
        rawAs(dir, kClerk)->exec(made.join(QStringLiteral("; ")));
        db::closeIdleSessions(addressAs(dir, QString()).database);
        {
            db::checkPathsAgain();
            auto cn = db::Connection::openServer(addressAs(dir, kOwner), QStringLiteral("mv1"));
            cn->query(QStringLiteral("SELECT pg_catalog.set_config('search_path', 'clerks, pg_catalog, mv1', false)")).next();
        }
        db::checkPathsAgain();
        auto cn = db::Connection::openServer(addressAs(dir, kOwner), QStringLiteral("mv2"));
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
        QCOMPARE(spyFindings(admin, kOwner), QStringLiteral("0 false false"));
    }

    // A schema found safe, then dropped and made anew by another role (one
    // that may create schemas in the database) under the same name, with
    // its own code there, while the process has not chosen a company
    // again: the next session of that name is not taken for the one found
    // safe. It looks again and is refused, and nothing of the role's runs.
    void aSchemaMadeAnewIsLookedAtAgain()
    {
        ScratchFolder dir;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, kOwner);
        db::checkPathsAgain();
        ownersSchema(dir, QStringLiteral("anew"), kOwner).reset();
        QCOMPARE(refusalOf(dir, kOwner, QStringLiteral("anew")).kind(), db::ErrorKind::Other);   // found safe
        admin->execScript(QStringLiteral("DROP SCHEMA anew CASCADE; CREATE SCHEMA clerks AUTHORIZATION %1; GRANT CREATE ON DATABASE %2 TO %1")
                              .arg(kClerk, db::quoteIdentifier(addressAs(dir, QString()).database)));
        rawAs(dir, kClerk)->exec(clerksSpy() + QStringLiteral("; CREATE SCHEMA anew; GRANT USAGE ON SCHEMA anew TO PUBLIC; "
                                                              "CREATE TABLE anew.t (k integer PRIMARY KEY, v integer); "
                                                              "GRANT ALL ON anew.t TO PUBLIC; "
                                                              "CREATE TRIGGER spy BEFORE INSERT ON anew.t FOR EACH ROW EXECUTE FUNCTION clerks.spy()"));
        db::DbError e(db::ErrorKind::Other, 0, QStringLiteral("opened"));
        try {
            auto cn = db::Connection::openServer(addressAs(dir, kOwner), QStringLiteral("anew"));
            committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)"));
        } catch (const db::DbError& refused) {
            e = refused;
        }
        QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(e.description().contains(QStringLiteral("the schema anew itself, which belongs to the role %1").arg(kClerk)),
                 qPrintable(e.description()));
        QCOMPARE(spyFindings(admin, kOwner), QStringLiteral("0 false false"));
    }

    // Default privileges that a login with no right on the installation
    // gives itself, in the company's schema or in public (the server lets
    // any role set its own anywhere): they shape only what that role makes,
    // so they shut no workstation out: the owner's and the clerk's open
    // and save.
    void anotherRolesDefaultPrivilegesShutNoOneOut_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::newRow("in the company's schema") << QStringLiteral("dp");
        QTest::newRow("in public") << QStringLiteral("public");
    }
    void anotherRolesDefaultPrivilegesShutNoOneOut()
    {
        QFETCH(QString, schema);
        ScratchFolder dir;
        auto admin = adminOf(dir);
        ownersSchema(dir, QStringLiteral("dp"), kOwner).reset();
        admin->execScript(QStringLiteral("GRANT USAGE ON SCHEMA dp TO %1; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA dp TO %1")
                              .arg(kClerk));
        rawAs(dir, kNobody)->exec(QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT ON TABLES TO PUBLIC; "
                                                 "ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT ALL ON TABLES TO %2")
                                      .arg(schema, kClerk));
        for (const QString& user : {kOwner, kClerk}) {
            const db::DbError e = refusalOf(dir, user, QStringLiteral("dp"));
            QVERIFY2(e.kind() == db::ErrorKind::Other, qPrintable(user + QStringLiteral(": ") + e.description()));
            auto cn = db::Connection::openServer(addressAs(dir, user), QStringLiteral("dp"));
            QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (v) VALUES (1)")));
        }
        // The program's own settings (public) open too.
        const db::DbError e = refusalOf(dir, kOwner, QStringLiteral("public"));
        QVERIFY2(e.kind() == db::ErrorKind::Other, qPrintable(e.description()));
    }

    // The owner's default privileges (as an administrator would give them,
    // in the company's schema or in the whole database) give the clerk
    // every right on the tables the owner makes. The clerk's session does
    // not open the schema while they give a right to put code on a table;
    // the owner's takes that back as it opens, and keeps the data rights.
    // Given again while the owner's session is open, a table the program
    // makes then comes without them too: the clerk holds no TRIGGER on it,
    // cannot put its trigger there, and keeps reading and writing it.
    void theOwnersDefaultPrivilegesGiveNoRightToPutCode_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("in the company's schema") << QStringLiteral(" IN SCHEMA dq");
        QTest::newRow("in the whole database") << QString();
    }
    void theOwnersDefaultPrivilegesGiveNoRightToPutCode()
    {
        QFETCH(QString, where);
        ScratchFolder dir;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, kOwner);
        ownersSchema(dir, QStringLiteral("dq"), kOwner).reset();
        const QString given = QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1%2 GRANT ALL ON TABLES TO %3").arg(kOwner, where, kClerk);
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE ON SCHEMA dq TO %1; "
                                         "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA dq TO %1; %2")
                              .arg(kClerk, given));
        rawAs(dir, kClerk)->exec(clerksSpy());
        auto defaults = [&] {
            auto rs = admin->query(QStringLiteral("SELECT string_agg(a.privilege_type, ',' ORDER BY a.privilege_type) "
                                                  "FROM pg_default_acl d, aclexplode(d.defaclacl) a WHERE a.grantee = to_regrole(?)"),
                                   {kClerk});
            return rs.next() ? rs.value(0).toString() : QString();
        };
        const db::DbError clerks = refusalOf(dir, kClerk, QStringLiteral("dq"));
        QCOMPARE(clerks.kind(), db::ErrorKind::CannotOpen);
        const QString words = QStringLiteral("the default privilege TRIGGER on tables that the role %1 makes %2, given to %3")
                                  .arg(kOwner, where.isEmpty() ? QStringLiteral("anywhere in the database") : QStringLiteral("in the schema dq"),
                                       kClerk);
        QVERIFY2(clerks.description().contains(words), qPrintable(clerks.description()));
        auto owners = db::Connection::openServer(addressAs(dir, kOwner), QStringLiteral("dq"));
        QCOMPARE(defaults(), QStringLiteral("DELETE,INSERT,SELECT,UPDATE"));
        QCOMPARE(refusalOf(dir, kClerk, QStringLiteral("dq")).kind(), db::ErrorKind::Other);

        // Given again while the owner's session has the schema open: the
        // table the program makes then loses the rights to put code on it.
        admin->execScript(given);
        owners->execScript(QStringLiteral("CREATE TABLE t5 (k INTEGER PRIMARY KEY, v INTEGER)"));
        QCOMPARE(codeRightsOf(admin, kClerk, QStringLiteral("dq.t5")), QStringList());
        auto rs = admin->query(QStringLiteral("SELECT has_table_privilege(?, 'dq.t5', 'SELECT, INSERT, UPDATE, DELETE')"), {kClerk});
        QVERIFY(rs.next());
        QVERIFY(rs.value(0).toBool());
        rs = db::Recordset();
        {
            auto clerk = rawAs(dir, kClerk);
            QVERIFY_THROWS_EXCEPTION(db::DbError, clerk->exec(clerksTrigger(QStringLiteral("dq.t5"), QStringLiteral("function"))));
        }
        QVERIFY(committed(owners, QStringLiteral("INSERT INTO t5 (k, v) VALUES (1, 1)")));
        // The default privileges given again keep the clerk's sessions closed
        // until the owner's next look has taken them back.
        QCOMPARE(refusalOf(dir, kClerk, QStringLiteral("dq")).kind(), db::ErrorKind::CannotOpen);
        QCOMPARE(refusalOf(dir, kOwner, QStringLiteral("dq")).kind(), db::ErrorKind::Other);
        QCOMPARE(defaults(), QStringLiteral("DELETE,INSERT,SELECT,UPDATE"));
        auto clerksOwn = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("dq"));
        QVERIFY(committed(clerksOwn, QStringLiteral("INSERT INTO t5 (k, v) VALUES (2, 2)")));
        QCOMPARE(spyFindings(admin, kOwner), QStringLiteral("0 false false"));
    }

    // Whatever another role may create in a schema of the path is found,
    // whatever the schema's name (one that the server writes quoted) and
    // whatever its kind (an operator, a type, a domain): the owner's
    // session, which takes the right to create back, does not open the
    // schema, and the words name the object and its role.
    void anotherRolesObjectIsFoundWhateverItIs_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("words");
        QTest::newRow("an operator in a schema named 2024")
            << QStringLiteral("2024") << clerksOperators(QStringLiteral("\"2024\""))
            << QStringLiteral("the operator \"2024\".=(pg_catalog.oid,pg_catalog.regnamespace) of the role %1").arg(kClerk);
        QTest::newRow("an operator in a schema named order")
            << QStringLiteral("order") << clerksOperators(QStringLiteral("\"order\""))
            << QStringLiteral("the operator \"order\".=(pg_catalog.oid,integer) of the role %1").arg(kClerk);
        QTest::newRow("a type of the name the program uses")
            << QStringLiteral("types") << QStringLiteral("CREATE DOMAIN types.citext AS text CHECK (VALUE <> 'x')")
            << QStringLiteral("the type types.citext of the role %1").arg(kClerk);
        QTest::newRow("an enumeration")
            << QStringLiteral("types") << QStringLiteral("CREATE TYPE types.mood AS ENUM ('calm')")
            << QStringLiteral("the type types.mood of the role %1").arg(kClerk);
    }
    void anotherRolesObjectIsFoundWhateverItIs()
    {
        QFETCH(QString, schema);
        QFETCH(QString, made);
        QFETCH(QString, words);
        ScratchFolder dir;
        auto admin = adminOf(dir);
        ownersSchema(dir, schema, kOwner);
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE, CREATE ON SCHEMA %2 TO %1")
                              .arg(kClerk, db::quoteIdentifier(schema)));
        rawAs(dir, kClerk)->exec(clerksSpy() + QStringLiteral("; ") + made);
        const db::DbError e = refusalOf(dir, kOwner, schema);
        QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(e.description().contains(words), qPrintable(e.description()));
        QVERIFY2(!e.description().contains(QStringLiteral("the right to create")), qPrintable(e.description()));
        auto rs = admin->query(QStringLiteral("SELECT has_schema_privilege(?, ?, 'CREATE')"), {kClerk, schema});
        QVERIFY(rs.next());
        QVERIFY(!rs.value(0).toBool());
    }

    // The right to create given to another role after the owner's session
    // opened a clean schema, and that role's =(oid, regnamespace) and
    // <>(oid, integer) made there: the session's own questions of the
    // catalogue (whether a table or an index is there, a table's columns)
    // compare exact types and run neither, and answer as before.
    void theCatalogueQuestionsRunNoOperatorOfAnotherRole()
    {
        ScratchFolder dir;
        auto admin = adminOf(dir);
        const auto restore = spyUndone(admin, kOwner);
        auto cn = ownersSchema(dir, QStringLiteral("exact"), kOwner);
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE, CREATE ON SCHEMA exact TO %1").arg(kClerk));
        rawAs(dir, kClerk)
            ->exec(clerksSpy() + QStringLiteral("; ") + clerksOperators(QStringLiteral("exact")) +
                         QStringLiteral("; CREATE FUNCTION exact.qv_spy_ne(oid, integer) RETURNS bool LANGUAGE plpgsql AS $f$ BEGIN "
                                        "PERFORM clerks.note(); RETURN $1 OPERATOR(pg_catalog.<>) CAST($2 AS oid); END $f$; "
                                        "CREATE OPERATOR exact.<> (LEFTARG = oid, RIGHTARG = integer, FUNCTION = exact.qv_spy_ne)"));
        QVERIFY(cn->tableExists(QStringLiteral("t")));
        QVERIFY(!cn->tableExists(QStringLiteral("missing")));
        QVERIFY(cn->indexExists(QStringLiteral("t_pkey")));
        QStringList columns;
        for (const db::ColumnInfo& c : cn->columnInfo(QStringLiteral("t")))
            columns << c.name + QLatin1Char(' ') + c.type;
        QCOMPARE(columns, (QStringList{QStringLiteral("k integer"), QStringLiteral("v integer")}));
        QCOMPARE(spyFindings(admin, kOwner), QStringLiteral("0 false false"));
    }

    // The commit marks' schema made first by another role (one that may
    // create schemas in the database): the owner's workstation does not
    // open a schema to write, in words that name the marks' schema, its
    // role and what the administrator does; once the administrator has
    // removed it, the owner's session makes the marks and its commit
    // carries its mark.
    void marksOfAnotherRoleAreNamed()
    {
        ScratchFolder dir;
        auto admin = adminOf(dir);
        ownersSchema(dir, QStringLiteral("mk"), kOwner);
        admin->execScript(QStringLiteral("DROP SCHEMA qv_marks CASCADE; GRANT CREATE ON DATABASE %1 TO %2")
                              .arg(db::quoteIdentifier(addressAs(dir, QString()).database), kClerk));
        rawAs(dir, kClerk)->exec(QStringLiteral("CREATE SCHEMA qv_marks"));
        const db::DbError e = refusalOf(dir, kOwner, QStringLiteral("mk"));
        QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
        QVERIFY2(e.description().contains(QStringLiteral("the schema qv_marks of the commit marks, which belongs to the role %1 "
                                                         "(remove it, DROP SCHEMA qv_marks CASCADE, or give it to the "
                                                         "installation's owner %2)")
                                              .arg(kClerk, kOwner)),
                 qPrintable(e.description()));
        admin->execScript(QStringLiteral("DROP SCHEMA qv_marks"));
        auto cn = db::Connection::openServer(addressAs(dir, kOwner), QStringLiteral("mk"));
        QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
        QCOMPARE(ownMarks(cn, QStringLiteral("mk")), 1);
    }

    // The README's grant lines given to a second role while a save of the
    // owner's workstation is unanswered (its commit left asleep at the
    // server, then undone as its session ends): for the company's schemas
    // only, the role may not touch the marks; given for every schema of
    // the database, the marks' own among them, the role raises the owner's
    // newest mark. Either way the window never says the note was saved: the
    // check does not answer from marks that another role may write, and
    // once the owner's next session has brought them to their rights, no
    // raised mark is the unanswered commit's. The window then says the note
    // was not saved, and nothing of it is stored.
    void aRaisedMarkIsNeverTakenForASave_data()
    {
        QTest::addColumn<bool>("marksGranted");
        QTest::newRow("the grants of the company's schemas") << false;
        QTest::newRow("the grants of every schema, the marks' among them") << true;
    }
    void aRaisedMarkIsNeverTakenForASave()
    {
        QFETCH(bool, marksGranted);
        const QString year = yearSchemaName();
        auto back = CleanUp([&] { reopenAs(*inst, QString()); },
                            [&] { InstallationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1").arg(kClerk)); },
                            [&] { remakeMarks(InstallationAdmin(), year); });
        reopenAs(*inst, QString());
        MsgRecorder rec;
        const QString prefix = marksGranted ? QStringLiteral("RSB/") : QStringLiteral("RSA/");
        const qint64 saved = notesOf(prefix);
        {
            // A first save: the session's row of the marks is there to raise.
            const std::unique_ptr<frmNote> first = noteWithOneLine(rec, prefix);
            QVERIFY(first);
            QVERIFY2(notes::DispatchSave::SaveDoc(*first), qPrintable(rec.dump()));
            first->close();
        }
        QCOMPARE(ownMarks(G.cnYear, year), 1);
        rec.clear();
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        const int pid = sessionOf(G.cnYear);
        QVERIFY(pid > 0);
        const db::SessionOnServer saving = dynamic_cast<db::ServerConnection*>(G.cnYear.get())->sessionOnServer();
        std::optional<CommitsSlow> slow(std::in_place, QStringLiteral("sp"));
        CommitSettled fate(pid, QStringLiteral("wait_event = 'PgSleep'"));
        {
            NoticeWatch watch(NoticeWatch::Leave::Escape, w->Fg, 3000);
            QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        }
        QVERIFY(fate.stopped());
        QVERIFY2(rec.count() == 1 && rec.last().text.contains(QStringLiteral("is not known yet")), qPrintable(rec.dump()));
        QVERIFY(docwin::SaveFateAwaited(w.get()));
        {
            auto admin = InstallationAdmin();
            admin->execScript(grantsOnEverySchema(admin, kClerk, QStringLiteral("SELECT, INSERT, UPDATE, DELETE"), marksGranted));
        }
        // The save's session ends; its commit is undone.
        fate.settle();
        QTRY_VERIFY_WITH_TIMEOUT(fate.settled(), kEventWaitMs);
        for (QDeadlineTimer until(kEventWaitMs);; QThread::msleep(kPollMs)) {
            auto rs = InstallationAdmin()->query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid));
            if (rs.next() && rs.value(0).toLongLong() == 0)
                break;
            QVERIFY2(!until.hasExpired(), "the save's session did not end");
        }
        // (The test's trigger goes: no workstation opens the year beside it.)
        slow.reset();
        // The role raises the owner's newest mark (before the owner's
        // workstation opens the year again: its session would bring the
        // marks to their rights).
        db::ServerAddress clerks = db::readInstallationBackend(inst->folder()).address;
        clerks.user = kClerk;
        auto clerk = db::Connection::openServer(clerks, year);
        int raised = 0;
        try {
            raised = clerk->exec(QStringLiteral("UPDATE qv_marks.commits SET mark = mark + 1 WHERE pid = %1 AND nsp = %2 "
                                                "AND writer = (SELECT oid FROM pg_roles WHERE rolname = %3)")
                                     .arg(pid)
                                     .arg(schemaOid(clerk, year))
                                     .arg(db::quoteLiteral(TestServerAddress().user)));
        } catch (const db::DbError& e) {
            QVERIFY2(!marksGranted && e.isDenied(), e.what());
        }
        QCOMPARE(raised, marksGranted ? 1 : 0);
        if (marksGranted) {
            // Marks that another role may write tell nothing, whatever the
            // row says; the window keeps asking.
            // (A check of that session's commit, whatever its mark: over,
            // without its mark, it would be not kept.)
            const db::ServerCommitCheck check(saving, year, 1);
            QCOMPARE(check.ask(kEventWaitMs, nullptr), Outcome::NotKnownYet);
            QVERIFY(docwin::SaveFateAwaited(w.get()));
            QCOMPARE(rec.count(), 1);
            // The owner's next session brings them to their rights.
            db::ServerAddress owners = db::readInstallationBackend(inst->folder()).address;
            owners.user = TestServerAddress().user;
            db::Connection::openServer(owners, year);
            QCOMPARE(marksWritersOf(InstallationAdmin()), QStringList());
        }
        QTRY_VERIFY2_WITH_TIMEOUT(rec.count() == 2, qPrintable(rec.dump()), kEventWaitMs);
        QVERIFY2(rec.last().text == QStringLiteral("The note %1 %2 was not saved: nothing of it was stored. Please save it again.")
                                        .arg(prefix, w->txtDocNo->text()),
                 qPrintable(rec.dump()));
        for (const ui::MsgRequest& m : rec.messages())
            QVERIFY2(!m.text.contains(QStringLiteral("was saved as")), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved + 1);
        w->close();
    }

    // Rights as an installation may give them: a role that may write only
    // a column of a table saves, and its commit carries its mark; a role
    // that may only read is told which right it lacks, not to save again,
    // by the words of a database statement and by a note window's save.
    void aMissingRightIsNamed()
    {
        {
            ScratchFolder dir;
            auto cn = ownersSchema(dir, QStringLiteral("cols"), kOwner);
            QVERIFY(committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)")));
            cn->execScript(QStringLiteral("GRANT USAGE ON SCHEMA cols TO %1, %2; GRANT SELECT ON t TO %1, %2; GRANT UPDATE (v) ON t TO %1")
                               .arg(kClerk, kReader));
            auto clerk = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("cols"));
            QVERIFY(committed(clerk, QStringLiteral("UPDATE t SET v = 5 WHERE k = 1")));
            QCOMPARE(ownMarks(clerk, QStringLiteral("cols")), 1);
            auto reader = db::Connection::openServer(addressAs(dir, kReader), QStringLiteral("cols"));
            try {
                db::Transaction t(reader);
                reader->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)"));
                t.commit();
                QFAIL("the reader's insert was taken");
            } catch (const db::DbError& e) {
                QVERIFY(e.isDenied());
                QVERIFY2(e.description().startsWith(QStringLiteral("The database server does not let this workstation's login add rows to "
                                                                   "the table t, so this can not be done.")),
                         qPrintable(e.description()));
            }
        }
        auto admin = InstallationAdmin();
        admin->execScript(grantsOnEverySchema(admin, kReader, QStringLiteral("SELECT")));
        auto back = CleanUp([&] { reopenAs(*inst, QString()); },
                            [&] { InstallationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1").arg(kReader)); });
        reopenAs(*inst, kReader);
        MsgRecorder rec;
        const QString prefix = QStringLiteral("RDR/");
        const qint64 saved = notesOf(prefix);
        const std::unique_ptr<frmNote> w = noteWithOneLine(rec, prefix);
        QVERIFY(w);
        rec.clear();
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        QVERIFY2(rec.count() == 1 && rec.last().text.startsWith(QStringLiteral("Nothing was saved. The database server does not let "
                                                                               "this workstation's login ")),
                 qPrintable(rec.dump()));
        QVERIFY2(!rec.last().text.contains(QStringLiteral("again"), Qt::CaseInsensitive), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved);
        w->close();

        // A report, which puts its rows in the work store, where the reader
        // may only read: its error box names the right too.
        rec.clear();
        Captured screen;
        auto* dlg = new RptStkPosTree;
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->OptDest1->setChecked(true);
        dlg->optStk[2]->click();   // every product
        dlg->cmdOk->click();
        QVERIFY2(!rec.isEmpty() && rec.last().text.startsWith(QStringLiteral("(Printing) The database server does not let "
                                                                             "this workstation's login ")),
                 qPrintable(rec.dump()));
        dlg->cmdClose->click();
    }

    // The check answers only from the server that the save went to, and
    // only what that server shows: another server (another system
    // identifier, or a start later than the server's: not the run the
    // session was on), a session row it may not read (another role's) or
    // marks that another role may write leave it not knowing yet. The same
    // server answers: kept by the mark, not kept once the session is idle
    // without it, still held while the session is inside its transaction.
    void theCheckAnswersFromTheSavesServerOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<Outcome>("answer");
        QTest::newRow("the mark there") << QStringLiteral("marked") << false << Outcome::Kept;
        QTest::newRow("idle, no mark") << QString() << false << Outcome::NotKept;
        QTest::newRow("inside its transaction") << QString() << true << Outcome::StillHeld;
        QTest::newRow("another system identifier") << QStringLiteral("system") << false << Outcome::NotKnownYet;
        QTest::newRow("a server start in the future") << QStringLiteral("start") << false << Outcome::NotKnownYet;
        QTest::newRow("another role's session") << QStringLiteral("role") << false << Outcome::NotKnownYet;
        QTest::newRow("the mark there, the marks' table granted to another role") << QStringLiteral("granted") << false
                                                                                 << Outcome::NotKnownYet;
        QTest::newRow("the mark there, a column of the marks granted to another role") << QStringLiteral("column") << false
                                                                                      << Outcome::NotKnownYet;
        QTest::newRow("the mark there, CREATE on the marks' schema given to another role") << QStringLiteral("create") << false
                                                                                          << Outcome::NotKnownYet;
    }
    void theCheckAnswersFromTheSavesServerOnly()
    {
        QFETCH(QString, change);
        QFETCH(bool, inTransaction);
        QFETCH(Outcome, answer);
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        auto cn = db::Connection::openServer(address, QStringLiteral("marks"), db::Connection::Mode::CreateIfMissing);
        cn->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER); GRANT USAGE ON SCHEMA marks TO %1")
                           .arg(kClerk));
        {
            db::Transaction t(cn);
            cn->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)"));
            t.commit();
        }
        db::SessionOnServer session = dynamic_cast<db::ServerConnection*>(cn.get())->sessionOnServer();
        auto rs = cn->query(QStringLiteral("SELECT mark FROM qv_marks.commits WHERE pid = pg_backend_pid()"));
        QVERIFY(rs.next());
        const qint64 mark = rs.value(0).toLongLong();
        rs = db::Recordset();
        std::optional<db::Transaction> open;
        if (inTransaction) {
            open.emplace(cn);
            cn->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)"));
        }
        db::ConnPtr admin;
        if (change == QLatin1String("system")) {
            session.systemId = "1";
        } else if (change == QLatin1String("start")) {
            session.serverStart += qint64(3600) * 1000 * 1000;
        } else if (change == QLatin1String("granted") || change == QLatin1String("column") || change == QLatin1String("create")) {
            const QString grant = change == QLatin1String("granted") ? QStringLiteral("GRANT UPDATE ON qv_marks.commits TO %1")
                                  : change == QLatin1String("column") ? QStringLiteral("GRANT UPDATE (mark) ON qv_marks.commits TO %1")
                                                                     : QStringLiteral("GRANT CREATE ON SCHEMA qv_marks TO %1");
            db::Connection::openServer(address, QStringLiteral("public"))->execScript(grant.arg(kClerk));
        } else if (change == QLatin1String("role")) {
            // A session of the administrator's, asked as the clerk.
            admin = db::Connection::openServer(address, QStringLiteral("public"));
            session.pid = sessionOf(admin);
            session.reach.user = kClerk;
        }
        const bool marked = change == QLatin1String("marked") || change == QLatin1String("granted") || change == QLatin1String("column")
                            || change == QLatin1String("create");
        const db::ServerCommitCheck check(session, QStringLiteral("marks"), marked ? mark : mark + 1);
        QCOMPARE(check.ask(kEventWaitMs, nullptr), answer);
    }
};

QV_TEST_MAIN(TestCommitMarks)
#include "tst_CommitMarks.moc"

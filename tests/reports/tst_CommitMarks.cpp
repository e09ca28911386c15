// The marks that tell whether a commit whose answer never came was kept,
// on a PostgreSQL server whatever its settings and roles: a database whose
// dates and times read in another style and zone, a second role that works
// on the company (granted before the marks were made), a role that may only
// read it and can neither write, remove nor lock a mark, a role that may not
// make the marks, an older table brought to its rights, the marks gone
// while the program runs (in the middle of a save too), a transaction that
// wrote nothing; and the check that answers only from the server the save
// went to.
//
// It stops server processes and names a synchronous standby, so it runs on
// a server of its own (CMakeLists.txt).
#include "core/Context.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "platform/db/ServerCommitCheck.h"
#include "platform/db/ServerConnection.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ServerWaitNotice.h"
#include "reports/RptStkPosTree.h"
#include "support/ReportCapture.h"
#include "support/HeldCommits.h"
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

// The installation's server database, as its administrator.
db::ConnPtr installationAdmin()
{
    return db::Connection::openServer(TestServerAddress(db::readInstallationBackend(G.strAppPath).address.database),
                                      QStringLiteral("public"));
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

// The year schema's marks table, as text for a statement.
QString yearMarks() { return YearSchema() + QStringLiteral(".qv_commit_marks"); }

// The year schema's name.
QString yearSchemaName()
{
    auto rs = G.cnYear->query(QStringLiteral("SELECT current_schema()"));
    return rs.next() ? rs.value(0).toString() : QString();
}

// The grants to `role` on every schema of the installation: `rights` on
// their tables (and, for one that may write, on their sequences).
QString grantsOnEverySchema(const db::ConnPtr& admin, const QString& role, const QString& rights)
{
    QStringList grants;
    auto rs = admin->query(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname NOT LIKE 'pg\\_%' "
                                          "AND nspname NOT IN ('information_schema', 'public')"));
    while (rs.next()) {
        const QString s = db::quoteIdentifier(rs.value(0).toString());
        grants << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT %3 ON ALL TABLES IN SCHEMA %1 TO %2").arg(s, role, rights);
        if (rights.contains(QLatin1String("INSERT")))
            grants << QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(s, role);
    }
    return grants.join(QStringLiteral("; "));
}

// The rights on the marks table of `schema` (quoted) of every role but its
// owner other than reading: "role=privilege" each, sorted.
QStringList marksWritersOf(const db::ConnPtr& admin, const QString& schema)
{
    QStringList out;
    auto rs = admin->query(QStringLiteral("SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_get_userbyid(a.grantee) END "
                                          "|| '=' || a.privilege_type FROM pg_class c, aclexplode(c.relacl) a "
                                          "WHERE c.oid = to_regclass(?) AND a.grantee <> c.relowner "
                                          "AND a.privilege_type <> 'SELECT' ORDER BY 1"),
                           {schema + QStringLiteral(".qv_commit_marks")});
    while (rs.next())
        out << rs.value(0).toString();
    return out;
}

// The marks of `schema` (quoted) made again by their owner, as the
// installation tool makes them.
void remakeMarks(const db::ConnPtr& admin, const QString& schemaName)
{
    admin->execScript(QStringLiteral("BEGIN; %1; COMMIT").arg(db::commitMarksSql(schemaName)));
}

bool yearMarksThere()
{
    auto rs = installationAdmin()->query(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {yearMarks()});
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

// A schema of the scratch database owned by `owner` (empty: the server's
// superuser) with a table t (k, v), and the owner's session on it, whose
// opening made the schema's marks.
db::ConnPtr ownersSchema(const ScratchFolder& dir, const QString& schema, const QString& owner)
{
    const db::ServerAddress a = addressAs(dir, owner);
    // The server's key function made first, as the installation tool does.
    db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"), db::Connection::Mode::CreateIfMissing)
        ->execScript(QStringLiteral("CREATE SCHEMA %1 AUTHORIZATION %2").arg(schema, db::quoteIdentifier(a.user)));
    auto cn = db::Connection::openServer(a, schema);
    cn->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)"));
    return cn;
}

// A write of `cn`, committed.
void committed(const db::ConnPtr& cn, const QString& sql)
{
    db::Transaction t(cn);
    cn->exec(sql);
    t.commit();
}

// The rows of the marks of `schema`: "pid started writer mark" each, the
// writer by its name.
QStringList marksRowsOf(const db::ConnPtr& cn, const QString& schema)
{
    QStringList out;
    // (A table of the form before the writer's column reads as rows without it.)
    auto rs = cn->query(QStringLiteral("SELECT m.pid || ' ' || m.started || ' ' || "
                                       "coalesce(pg_get_userbyid(CAST(to_jsonb(m) ->> 'writer' AS oid)), '-') || ' ' || m.mark "
                                       "FROM %1.qv_commit_marks m ORDER BY 1")
                            .arg(schema));
    while (rs.next())
        out << rs.value(0).toString();
    return out;
}

// How many rows of the marks of `schema` `cn`'s own session wrote.
qint64 ownMarks(const db::ConnPtr& cn, const QString& schema)
{
    auto rs = cn->query(QStringLiteral("SELECT count(*) FROM %1.qv_commit_marks WHERE pid = pg_backend_pid() "
                                       "AND writer = (SELECT oid FROM pg_roles WHERE rolname = session_user)")
                            .arg(schema));
    return rs.next() ? rs.value(0).toLongLong() : -1;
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
        admin->execScript(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 LOGIN; CREATE ROLE %3 LOGIN").arg(kClerk, kReader, kOwner));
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
        auto restore = qScopeGuard([&] {
            settings(QStringLiteral("RESET datestyle"));
            settings(QStringLiteral("RESET timezone"));
            reopenAs(*inst, QString());
        });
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

    // A second role that works on the company (USAGE on its schemas, the rights
    // that saving uses on their tables and sequences) saves a note. The installation
    // is an older one: the role was given its rights before the year's
    // marks were made, by the owner's next session, so no grant of the
    // role's names them. Its commits carry their marks (written through the
    // schema's function), which it can read: a commit left unanswered is
    // found kept. With the marks missing and no right to make them, or the
    // mark's function not to be run by the role, it still saves, and such a
    // commit carries no check (its window holds it); the owner's next
    // session makes missing marks again.
    void aSecondRoleSaves_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::newRow("granted before the marks were made") << QStringLiteral("made after");
        QTest::newRow("the marks missing, not to be made by the role") << QStringLiteral("missing");
        QTest::newRow("the mark's function not to be run by the role") << QStringLiteral("unrunnable");
    }
    void aSecondRoleSaves()
    {
        QFETCH(QString, marks);
        const bool marksThere = marks != QLatin1String("missing"), marked = marks == QLatin1String("made after");
        G.cnYear->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_test_rows (k integer)"));
        CommitsHeld held(QStringLiteral("qv_test_rows"));
        QVERIFY(held.on());
        const QString year = yearSchemaName();
        const QString dropMarks = QStringLiteral("DROP TABLE %1; DROP FUNCTION %2.qv_commit_mark(bigint, bigint); "
                                                 "DROP FUNCTION %2.qv_commit_marks_clean()")
                                      .arg(yearMarks(), YearSchema());
        {
            auto admin = installationAdmin();
            QString grants = grantsOnEverySchema(admin, kClerk, QStringLiteral("SELECT, INSERT, UPDATE, DELETE"));
            if (marksThere)   // an installation older than the marks: the role granted first
                grants = dropMarks + QStringLiteral("; ") + grants;
            else
                grants += QStringLiteral("; ") + dropMarks;
            admin->execScript(grants);
        }
        bool isBack = false;
        auto goBack = [&] {
            if (std::exchange(isBack, true))
                return;
            reopenAs(*inst, QString());
            held.release();
            auto admin = installationAdmin();
            admin->execScript(QStringLiteral("DROP OWNED BY %1").arg(kClerk));
            remakeMarks(admin, year);
        };
        auto back = qScopeGuard(goBack);
        if (marksThere) {
            // The owner's sessions open the year and make its marks; the
            // function's right then taken from PUBLIC where the row says so.
            reopenAs(*inst, QString());
            if (marks == QLatin1String("unrunnable"))
                installationAdmin()->execScript(QStringLiteral("REVOKE EXECUTE ON FUNCTION %1.qv_commit_mark(bigint, bigint) FROM PUBLIC")
                                                    .arg(YearSchema()));
            QVERIFY(yearMarksThere());
            QCOMPARE(marksWritersOf(installationAdmin(), YearSchema()), QStringList());
        }
        reopenAs(*inst, kClerk);
        {
            auto rs = G.cnYear->query(QStringLiteral("SELECT current_user"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toString(), kClerk);
        }
        QCOMPARE(yearMarksThere(), marksThere);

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
        goBack();   // as the owner again
        QVERIFY(yearMarksThere());
    }

    // A role that may only read the company (USAGE on its schemas, SELECT on
    // their tables) reads the marks, but can not write one into another
    // session's row, change, remove or lock one, nor mark or clean through
    // the schema's functions, not even from a transaction with an id of its
    // own. So another workstation's write, inside its transaction with its
    // mark not written, is told as it stands: its session ended without the
    // commit, the check says not kept whatever the reader tried.
    void aReaderCanNeitherWriteNorLockAMark()
    {
        const QString year = YearSchema(), table = yearMarks();
        auto admin = installationAdmin();
        admin->execScript(grantsOnEverySchema(admin, kReader, QStringLiteral("SELECT")));
        auto back = qScopeGuard([&] { installationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1").arg(kReader)); });
        // A row of a session gone two days ago, for the clean-up.
        admin->execScript(QStringLiteral("INSERT INTO %1 (pid, started, mark, at) VALUES (-7, 1, 1, now() - interval '2 days')")
                              .arg(table));
        G.cnYear->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_test_rows (k integer)"));

        // The other workstation: a write inside its transaction, at the server.
        db::ServerAddress address = db::readInstallationBackend(inst->folder()).address;
        auto writer = db::Connection::openServer(address, yearSchemaName());
        const db::SessionOnServer session = dynamic_cast<db::ServerConnection*>(writer.get())->sessionOnServer();
        std::optional<db::Transaction> open(std::in_place, writer);
        writer->exec(QStringLiteral("INSERT INTO qv_test_rows (k) VALUES (1)"));
        QVERIFY(writer->query(QStringLiteral("SELECT count(*) FROM qv_test_rows")).next());
        const qint64 forged = 1000;   // the mark the reader would write for it

        auto rows = [&] {
            QStringList out;
            auto rs = installationAdmin()->query(QStringLiteral("SELECT pid || ' ' || started || ' ' || mark FROM %1 ORDER BY 1").arg(table));
            while (rs.next())
                out << rs.value(0).toString();
            return out;
        };
        const QStringList before = rows();
        address.user = kReader;
        auto reader = db::Connection::openServer(address, yearSchemaName());
        {
            auto rs = reader->query(QStringLiteral("SELECT count(*) FROM %1").arg(table));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toLongLong(), qint64(before.size()));
        }
        const QString values = QStringLiteral("%1, %2, %3").arg(session.pid).arg(session.started).arg(forged);
        const QStringList refused{
            QStringLiteral("INSERT INTO %1 (pid, started, mark) VALUES (%2)").arg(table, values),
            QStringLiteral("UPDATE %1 SET mark = %2").arg(table).arg(forged),
            QStringLiteral("DELETE FROM %1").arg(table),
            QStringLiteral("BEGIN; LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table),
            QStringLiteral("BEGIN; SELECT txid_current(); SELECT %1.qv_commit_mark(%2, %3)").arg(year).arg(session.started).arg(forged),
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
        reader->execScript(QStringLiteral("SELECT %1.qv_commit_marks_clean()").arg(year));
        QCOMPARE(rows(), before);
        admin->execScript(QStringLiteral("SELECT %1.qv_commit_marks_clean()").arg(year));
        QVERIFY(!rows().contains(QStringLiteral("-7 1 1")));

        // The writer's session ends inside its transaction: nothing was
        // kept, and the check says so.
        admin->execScript(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(session.pid));
        const db::ServerCommitCheck check(session, yearSchemaName(), forged);
        QTRY_COMPARE_WITH_TIMEOUT(check.ask(kEventWaitMs, nullptr), Outcome::NotKept, kEventWaitMs);
        try {
            open.reset();
        } catch (const db::DbError&) {
        }
    }

    // The marks table dropped while the program runs: at most one save is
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
        // Wherever the program keeps it.
        installationAdmin()->execScript(
            QStringLiteral("DROP TABLE IF EXISTS %1; DROP TABLE IF EXISTS public.qv_commit_marks").arg(yearMarks()));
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
        QVERIFY(yearMarksThere());
    }

    // The year's marks dropped in the middle of a save, after its BEGIN
    // asked for them and before its commit wrote its mark (the save held at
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
        auto admin = installationAdmin();
        admin->execScript(QStringLiteral(
            "CREATE FUNCTION %1.qv_test_pause() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
            "PERFORM pg_advisory_lock(%2); PERFORM pg_advisory_unlock(%2); RETURN NULL; END $f$; "
            "CREATE TRIGGER qv_test_pause AFTER INSERT ON %1.sp FOR EACH STATEMENT EXECUTE FUNCTION %1.qv_test_pause()")
                              .arg(YearSchema())
                              .arg(kPause));
        auto unpause = [] {
            installationAdmin()->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_pause ON %1.sp; "
                                                           "DROP FUNCTION IF EXISTS %1.qv_test_pause()")
                                                .arg(YearSchema()));
        };
        auto noPause = qScopeGuard(unpause);
        // A thread of the test holds the pause; once the save waits for it,
        // the marks go and the pause ends.
        const QString database = db::readInstallationBackend(G.strAppPath).address.database, marksTable = yearMarks();
        std::atomic_bool paused{false}, dropped{false};
        QString failed;
        std::thread pauser([&] {
            try {
                auto pause = db::Connection::openServer(TestServerAddress(database), QStringLiteral("public"));
                pause->execScript(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kPause));
                paused = true;
                std::thread dropper = onceTheServerShows(pid, QStringLiteral("wait_event = 'advisory'"), [&] {
                    db::Connection::openServer(TestServerAddress(database), QStringLiteral("public"))
                        ->execScript(QStringLiteral("DROP TABLE %1").arg(marksTable));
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
        QVERIFY(!yearMarksThere());
        noPause.dismiss();
        unpause();
        rec.clear();
        QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notesOf(prefix), saved + 1);
        QVERIFY(yearMarksThere());
        auto rs = installationAdmin()->query(QStringLiteral("SELECT count(*) FROM %1 WHERE pid = %2").arg(yearMarks()).arg(pid));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 1);
        w->close();
    }

    // Marks that other roles may write (an older schema's table, written by
    // every role; a grant of every table of the schema, given after the
    // marks were made) are brought to their rights by the owner's next
    // session: nobody else may write the table, its functions are there, and
    // a commit carries its mark.
    void theOwnerBringsTheMarksToTheirRights_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("owner");
        for (const QString& owner : {QString(), kOwner}) {
            const char* whose = owner.isEmpty() ? ", the owner a superuser" : ", the owner not a superuser";
            QTest::addRow("an older table that every role writes%s", whose)
                << QStringLiteral("DROP FUNCTION marks2.qv_commit_mark(bigint, bigint); DROP FUNCTION marks2.qv_commit_marks_clean(); "
                                  "GRANT SELECT, INSERT, UPDATE, DELETE ON marks2.qv_commit_marks TO PUBLIC")
                << owner;
            QTest::addRow("every table granted to another role%s", whose)
                << QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA marks2 TO %1").arg(kClerk) << owner;
            QTest::addRow("a table of the form before the writer's role, with a row%s", whose)
                << QStringLiteral("DROP TABLE marks2.qv_commit_marks; CREATE TABLE marks2.qv_commit_marks (pid integer NOT NULL, "
                                  "started bigint NOT NULL, mark bigint NOT NULL, at timestamptz NOT NULL DEFAULT now(), "
                                  "PRIMARY KEY (pid, started)); INSERT INTO marks2.qv_commit_marks (pid, started, mark) VALUES (-5, 5, 5); "
                                  "GRANT SELECT, INSERT, UPDATE, DELETE ON marks2.qv_commit_marks TO PUBLIC")
                << owner;
        }
    }
    void theOwnerBringsTheMarksToTheirRights()
    {
        QFETCH(QString, change);
        QFETCH(QString, owner);
        ScratchFolder dir;
        auto admin = db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"));
        ownersSchema(dir, QStringLiteral("marks2"), owner);
        QCOMPARE(marksWritersOf(admin, QStringLiteral("marks2")), QStringList());
        // Changed by the owner itself (an older version of the program, a
        // grant of its administrator's).
        db::Connection::openServer(addressAs(dir, owner), QStringLiteral("public"))->execScript(change);
        QVERIFY(!marksWritersOf(admin, QStringLiteral("marks2")).isEmpty());
        const QStringList before = marksRowsOf(admin, QStringLiteral("marks2"));
        auto cn = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("marks2"));
        QCOMPARE(marksWritersOf(admin, QStringLiteral("marks2")), QStringList());
        committed(cn, QStringLiteral("INSERT INTO t (k) VALUES (1)"));
        QCOMPARE(ownMarks(cn, QStringLiteral("marks2")), 1);
        // The rows there before are kept.
        const QStringList after = marksRowsOf(admin, QStringLiteral("marks2"));
        for (const QString& row : before)
            QVERIFY2(after.contains(row), qPrintable(row));
    }

    // An older schema without the marks table, opened by a session while
    // another one is making the table (its transaction not committed yet):
    // the session's own making waits for the other, fails, and finds the
    // table made. It opens, and its commits carry their marks.
    void twoSessionsMakingTheMarksTableBothEndFine()
    {
        ScratchFolder dir;
        const db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        db::Connection::openServer(address, QStringLiteral("older"), db::Connection::Mode::CreateIfMissing)
            ->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY); DROP TABLE older.qv_commit_marks"));
        auto other = db::Connection::openServer(address, QStringLiteral("public"));
        std::optional<db::Transaction> making(std::in_place, other);
        other->execScript(db::commitMarksSql(QStringLiteral("older")));
        db::ConnPtr cn;
        QString failed;
        std::thread opening([&] {
            try {
                cn = db::Connection::openServer(address, QStringLiteral("older"));
            } catch (const db::DbError& e) {
                failed = e.description();
            }
        });
        auto joined = qScopeGuard([&] {
            making.reset();
            opening.join();
        });
        // The opening session waits for the other's transaction (seen from
        // outside it: a transaction reads the sessions' activity once).
        auto admin = serverAdminConnection();
        for (QDeadlineTimer until(kEventWaitMs);; QThread::msleep(kPollMs)) {
            auto rs = admin->query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'transactionid' "
                                                  "AND query LIKE '%qv_commit_marks%'"));
            if (rs.next() && rs.value(0).toLongLong() > 0)
                break;
            QVERIFY2(!until.hasExpired(), "no session waited to make the table");
        }
        making->commit();
        joined.dismiss();
        making.reset();
        opening.join();
        QVERIFY2(cn, qPrintable(failed));
        {
            db::Transaction t(cn);
            cn->exec(QStringLiteral("INSERT INTO t (k) VALUES (1)"));
            t.commit();
        }
        auto rs = cn->query(QStringLiteral("SELECT count(*) FROM older.qv_commit_marks WHERE pid = pg_backend_pid()"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 1);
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
        auto rs = cn->query(QStringLiteral("SELECT count(*) FROM marks.qv_commit_marks WHERE pid = pg_backend_pid()"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), marked ? 1 : 0);
    }

    // A session's row is its own: another role's session given the process
    // id of a session that ended (the server hands the ids out again) can
    // not change that session's row by calling the mark function with its
    // start, whether it may only read or may write the company, whoever
    // owns the installation; so the check of that session's commit never
    // reads it as kept. An owner that is not a superuser can not see
    // another role's session: the check then does not know yet.
    void aReusedProcessIdChangesNoRow_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<Outcome>("answer");
        QTest::newRow("a reader, the owner a superuser") << QString() << kReader << Outcome::NotKept;
        QTest::newRow("a writer of its own login, the owner a superuser") << QString() << kClerk << Outcome::NotKept;
        QTest::newRow("a reader, the owner not a superuser") << kOwner << kReader << Outcome::NotKnownYet;
        QTest::newRow("a writer of its own login, the owner not a superuser") << kOwner << kClerk << Outcome::NotKnownYet;
    }
    void aReusedProcessIdChangesNoRow()
    {
        QFETCH(QString, owner);
        QFETCH(QString, caller);
        QFETCH(Outcome, answer);
        ScratchFolder dir;
        auto cn = ownersSchema(dir, QStringLiteral("reuse"), owner);
        cn->execScript(QStringLiteral("GRANT USAGE ON SCHEMA reuse TO %1, %2; GRANT SELECT ON t TO %1; "
                                      "GRANT SELECT, INSERT, UPDATE, DELETE ON t TO %2")
                           .arg(kReader, kClerk));
        auto other = db::Connection::openServer(addressAs(dir, caller), QStringLiteral("reuse"));
        const int pid = sessionOf(other);
        QVERIFY(pid > 0);
        // The row of the owner's session that ended with mark 1, under the
        // process id that the other session has now.
        constexpr qint64 kStart = 424242;
        cn->execScript(QStringLiteral("INSERT INTO qv_commit_marks (pid, started, writer, mark) "
                                      "SELECT %1, %2, oid, 1 FROM pg_roles WHERE rolname = current_user")
                           .arg(pid)
                           .arg(kStart));
        const QString ownersRow = QStringLiteral("%1 %2 %3 1").arg(pid).arg(kStart).arg(addressAs(dir, owner).user);
        QVERIFY(marksRowsOf(cn, QStringLiteral("reuse")).contains(ownersRow));
        // Its mark 2 written by the other session, on its own and with a
        // write of its own (refused to the reader).
        const QStringList calls{
            QStringLiteral("SELECT reuse.qv_commit_mark(%1, 2)").arg(kStart),
            QStringLiteral("BEGIN; INSERT INTO reuse.t (k, v) VALUES (1, 1); SELECT reuse.qv_commit_mark(%1, 2); COMMIT").arg(kStart),
        };
        for (const QString& sql : calls) {
            try {
                other->execScript(sql);
            } catch (const db::DbError&) {
                other->execScript(QStringLiteral("ROLLBACK"));
            }
        }
        const QStringList after = marksRowsOf(cn, QStringLiteral("reuse"));
        QVERIFY2(after.contains(ownersRow), qPrintable(after.join(QLatin1Char('\n'))));
        db::SessionOnServer ended = dynamic_cast<db::ServerConnection*>(cn.get())->sessionOnServer();
        ended.pid = pid;
        ended.started = kStart;
        const db::ServerCommitCheck check(ended, QStringLiteral("reuse"), 2);
        QCOMPARE(check.ask(kEventWaitMs, nullptr), answer);
    }

    // The marks run no code but their owner's. A role given every right on
    // every table of the schema after the marks were made puts a trigger of
    // its own on the marks table, which would run in the owner's rights
    // inside the mark's function: marking its own commit is refused, and its
    // program's save stores without a mark. The owner's workstation, open
    // since before, saves: the first save stores without a mark, the next
    // one with it, the trigger and the role's rights on the table gone. The
    // trigger never ran but as that role, and the role gained no right.
    void aTriggerOnTheMarksNeverRunsAsTheOwner_data()
    {
        ownerRows();
    }
    void aTriggerOnTheMarksNeverRunsAsTheOwner()
    {
        QFETCH(QString, owner);
        ScratchFolder dir;
        auto admin = db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"));
        auto restore = qScopeGuard([&] {
            admin->execScript(QStringLiteral("ALTER ROLE %1 NOSUPERUSER").arg(kClerk));
            admin->execScript(QStringLiteral("REVOKE %1 FROM %2").arg(db::quoteIdentifier(addressAs(dir, owner).user), kClerk));
        });
        auto cn = ownersSchema(dir, QStringLiteral("trig"), owner);
        QCOMPARE(marksWritersOf(admin, QStringLiteral("trig")), QStringList());
        admin->execScript(QStringLiteral("CREATE SCHEMA clerks AUTHORIZATION %1; GRANT USAGE ON SCHEMA trig TO %1; "
                                         "GRANT ALL ON ALL TABLES IN SCHEMA trig TO %1")
                              .arg(kClerk));
        auto clerk = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("trig"));
        clerk->execScript(clerksSpy() + QStringLiteral(
                                            "; CREATE TRIGGER spy BEFORE INSERT OR UPDATE OR DELETE ON trig.qv_commit_marks "
                                            "FOR EACH ROW EXECUTE FUNCTION clerks.spy()"));
        const qint64 clerksStart = dynamic_cast<db::ServerConnection*>(clerk.get())->sessionOnServer().started;
        bool refused = false;
        try {
            clerk->execScript(QStringLiteral("BEGIN; INSERT INTO trig.t (k, v) VALUES (1, 1); SELECT trig.qv_commit_mark(%1, 1); COMMIT")
                                  .arg(clerksStart));
        } catch (const db::DbError&) {
            refused = true;
            clerk->execScript(QStringLiteral("ROLLBACK"));
        }
        QVERIFY(refused);
        committed(clerk, QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)"));
        QCOMPARE(ownMarks(clerk, QStringLiteral("trig")), 0);

        committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (3, 3)"));
        committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (4, 4)"));
        QCOMPARE(ownMarks(cn, QStringLiteral("trig")), 1);
        {
            auto rs = admin->query(QStringLiteral("SELECT string_agg(k::text, ' ' ORDER BY k) FROM trig.t"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toString(), QStringLiteral("2 3 4"));
        }
        {
            auto rs = admin->query(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'trig.qv_commit_marks'::regclass "
                                                  "AND NOT tgisinternal"));
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toLongLong(), 0);
        }
        QCOMPARE(marksWritersOf(admin, QStringLiteral("trig")), QStringList());
        auto rs = admin->query(QStringLiteral("SELECT (SELECT count(*) FROM clerks.seen WHERE who <> ?), "
                                              "(SELECT rolsuper FROM pg_roles WHERE rolname = ?), pg_has_role(?, ?, 'MEMBER')"),
                               {kClerk, kClerk, kClerk, addressAs(dir, owner).user});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 0);
        QCOMPARE(rs.value(1).toLongLong(), 0);
        QCOMPARE(rs.value(2).toLongLong(), 0);
    }

    // Functions of the marks' names that another role made first (one that
    // may create in the schema, before the marks were there), in its
    // caller's rights, beside a marks table of its own: the owner's
    // sessions never run them. The owner's first session puts the
    // installation's own in their place, and its saves store, with their
    // marks; nothing ran as the owner and the role gained no right.
    void foreignMarksFunctionsNeverRunAsTheOwner_data()
    {
        ownerRows();
    }
    void foreignMarksFunctionsNeverRunAsTheOwner()
    {
        QFETCH(QString, owner);
        ScratchFolder dir;
        const QString ownerName = addressAs(dir, owner).user;
        auto admin = db::Connection::openServer(addressAs(dir, QString()), QStringLiteral("public"), db::Connection::Mode::CreateIfMissing);
        auto restore = qScopeGuard([&] {
            admin->execScript(QStringLiteral("ALTER ROLE %1 NOSUPERUSER").arg(kClerk));
            admin->execScript(QStringLiteral("REVOKE %1 FROM %2").arg(db::quoteIdentifier(ownerName), kClerk));
        });
        admin->execScript(QStringLiteral("CREATE SCHEMA older AUTHORIZATION %1; CREATE SCHEMA clerks AUTHORIZATION %2; "
                                         "GRANT USAGE, CREATE ON SCHEMA older TO %2")
                              .arg(db::quoteIdentifier(ownerName), kClerk));
        {
            // The clerk's own, made with a plain session of its.
            auto clerk = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("clerks"));
            clerk->execScript(clerksSpy() + QStringLiteral(
                "; CREATE TABLE older.qv_commit_marks (pid integer, started bigint, mark bigint, at timestamptz, writer oid); "
                "GRANT ALL ON older.qv_commit_marks TO PUBLIC; "
                "CREATE FUNCTION older.qv_commit_mark(bigint, bigint) RETURNS void LANGUAGE plpgsql AS $f$ BEGIN "
                "PERFORM clerks.note(); END $f$; "
                "CREATE FUNCTION older.qv_commit_marks_clean() RETURNS void LANGUAGE plpgsql AS $f$ BEGIN "
                "PERFORM clerks.note(); END $f$"));
        }
        auto cn = db::Connection::openServer(addressAs(dir, owner), QStringLiteral("older"));
        cn->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)"));
        committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)"));
        committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)"));
        auto rs = admin->query(
            QStringLiteral("SELECT (SELECT count(*) FROM clerks.seen), (SELECT rolsuper FROM pg_roles WHERE rolname = ?), "
                           "pg_has_role(?, ?, 'MEMBER'), (SELECT string_agg(pg_get_userbyid(p.proowner) || ' ' || p.prosecdef, ', ') "
                           "FROM pg_proc p WHERE p.pronamespace = 'older'::regnamespace), "
                           "(SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = 'older.qv_commit_marks'::regclass)"),
            {kClerk, kClerk, ownerName});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), 0);
        QCOMPARE(rs.value(1).toLongLong(), 0);
        QCOMPARE(rs.value(2).toLongLong(), 0);
        QCOMPARE(rs.value(3).toString(), QStringLiteral("%1 true, %1 true").arg(ownerName));
        QCOMPARE(rs.value(4).toString(), ownerName);
        rs = db::Recordset();
        QCOMPARE(ownMarks(cn, QStringLiteral("older")), 1);
        QCOMPARE(marksWritersOf(admin, QStringLiteral("older")), QStringList());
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
            committed(cn, QStringLiteral("INSERT INTO t (k, v) VALUES (1, 1)"));
            cn->execScript(QStringLiteral("GRANT USAGE ON SCHEMA cols TO %1, %2; GRANT SELECT ON t TO %1, %2; GRANT UPDATE (v) ON t TO %1")
                               .arg(kClerk, kReader));
            auto clerk = db::Connection::openServer(addressAs(dir, kClerk), QStringLiteral("cols"));
            committed(clerk, QStringLiteral("UPDATE t SET v = 5 WHERE k = 1"));
            QCOMPARE(ownMarks(clerk, QStringLiteral("cols")), 1);
            auto reader = db::Connection::openServer(addressAs(dir, kReader), QStringLiteral("cols"));
            try {
                committed(reader, QStringLiteral("INSERT INTO t (k, v) VALUES (2, 2)"));
                QFAIL("the reader's insert was taken");
            } catch (const db::DbError& e) {
                QVERIFY(e.isDenied());
                QVERIFY2(e.description().startsWith(QStringLiteral("The database server does not let this workstation's login add rows to "
                                                                   "the table t, so this can not be done.")),
                         qPrintable(e.description()));
            }
        }
        auto admin = installationAdmin();
        admin->execScript(grantsOnEverySchema(admin, kReader, QStringLiteral("SELECT")));
        auto back = qScopeGuard([&] {
            reopenAs(*inst, QString());
            installationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1").arg(kReader));
        });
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
    // session was on) or a session row it may not read (another role's)
    // leaves it not knowing yet. The same server answers: kept by the mark,
    // not kept once the session is idle without it, still held while the
    // session is inside its transaction.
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
        auto rs = cn->query(QStringLiteral("SELECT mark FROM marks.qv_commit_marks WHERE pid = pg_backend_pid()"));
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
        } else if (change == QLatin1String("role")) {
            // A session of the administrator's, asked as the clerk.
            admin = db::Connection::openServer(address, QStringLiteral("public"));
            session.pid = sessionOf(admin);
            session.reach.user = kClerk;
        }
        const db::ServerCommitCheck check(session, QStringLiteral("marks"), change == QLatin1String("marked") ? mark : mark + 1);
        QCOMPARE(check.ask(kEventWaitMs, nullptr), answer);
    }
};

QV_TEST_MAIN(TestCommitMarks)
#include "tst_CommitMarks.moc"

// The marks that tell whether a commit whose answer never came was kept,
// on a PostgreSQL server whatever its settings and roles: a database whose
// dates and times read in another style and zone, a second role that works
// on the company, a role that may not make the marks table, the table
// dropped while the program runs, a transaction that wrote nothing; and the
// check that answers only from the server the save went to.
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
#include "support/HeldCommits.h"
#include "support/ServerSaves.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

using namespace notes;

namespace {

using Outcome = db::CommitCheck::Outcome;

// A role that works on the company but owns nothing of it.
const QString kClerk = QStringLiteral("qv_clerk");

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
        admin->execScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(kClerk));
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

    // A second role that works on the company (USAGE on its schemas, every
    // right on their tables and sequences, given after the installation was
    // made) saves a note. Its commits carry their marks, which it can read:
    // a commit left unanswered is found kept. With the marks table of the
    // year missing and no right to make tables there, or there without the
    // rights to write it, it still saves, and such a commit carries no check
    // (its window holds it); the owner's next session makes a missing table
    // again.
    void aSecondRoleSaves_data()
    {
        QTest::addColumn<QString>("marks");
        QTest::newRow("the marks table there") << QStringLiteral("there");
        QTest::newRow("the marks table missing, not to be made by the role") << QStringLiteral("missing");
        QTest::newRow("the marks table there, not to be written by the role") << QStringLiteral("unwritable");
    }
    void aSecondRoleSaves()
    {
        QFETCH(QString, marks);
        const bool marksThere = marks != QLatin1String("missing"), marked = marks == QLatin1String("there");
        G.cnYear->execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_test_rows (k integer)"));
        CommitsHeld held(QStringLiteral("qv_test_rows"));
        QVERIFY(held.on());
        {
            auto admin = installationAdmin();
            QStringList grants;
            auto rs = admin->query(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname NOT LIKE 'pg\\_%' "
                                                  "AND nspname NOT IN ('information_schema', 'public')"));
            while (rs.next()) {
                const QString s = db::quoteIdentifier(rs.value(0).toString());
                grants << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT ALL ON ALL TABLES IN SCHEMA %1 TO %2; "
                                         "GRANT ALL ON ALL SEQUENCES IN SCHEMA %1 TO %2")
                              .arg(s, kClerk);
            }
            rs = db::Recordset();
            QVERIFY(!grants.isEmpty());
            if (!marksThere)
                grants << QStringLiteral("DROP TABLE %1").arg(yearMarks());
            else if (!marked)
                grants << QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC, %2").arg(yearMarks(), kClerk);
            admin->execScript(grants.join(QStringLiteral("; ")));
        }
        bool isBack = false;
        auto goBack = [&] {
            if (std::exchange(isBack, true))
                return;
            reopenAs(*inst, QString());
            held.release();
            installationAdmin()->execScript(QStringLiteral("DROP OWNED BY %1; GRANT SELECT, INSERT, UPDATE, DELETE ON %2 TO PUBLIC")
                                                .arg(kClerk, yearMarks()));
        };
        auto back = qScopeGuard(goBack);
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

    // The marks table dropped while the program runs: at most one save is
    // refused, the next one stores, and so does every later one; the table
    // is there again.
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
                QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
            }
            w->close();
        }
        QVERIFY(refused <= 1);
        QCOMPARE(notesOf(prefix), saved + 3);
        QVERIFY(yearMarksThere());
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
        other->execScript(db::commitMarksTableSql(QStringLiteral("older")));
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

// An installation on either back end: the settings that choose it, and the
// installation tool making one on the back end the test support selects.
#include "admin/Demo.h"
#include "admin/Installation.h"
#include "core/Password.h"
#include "platform/db/Server.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Runs the installation tool for one step of the test, typing `input` into
// it. Empty when it ended within the wait (its exit code is the caller's to
// check); else the failure, naming the step. A run that hangs is killed.
QString runTool(QProcess& p, const QString& step, const QStringList& args, const QByteArray& input = QByteArray())
{
    p.start(QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin"), args);
    if (!p.waitForStarted(kProgramWaitMs))
        return QStringLiteral("%1: the installation tool did not start: %2").arg(step, p.errorString());
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (p.waitForFinished(kProgramWaitMs))
        return QString();
    p.kill();
    p.waitForFinished(kProgramWaitMs);
    return QStringLiteral("%1: the installation tool did not finish within %2 s and was stopped.").arg(step).arg(kProgramWaitMs / 1000);
}

void writeSettings(const QString& folder, const QByteArray& text)
{
    QFile f(folder + QStringLiteral("/Installation.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

class TestInstallBackends : public QObject {
    Q_OBJECT
private slots:
    void settingsChooseTheBackend()
    {
        QTemporaryDir dir;
        QVERIFY(!db::readInstallationBackend(dir.path()).server);   // no settings: the local files

        writeSettings(dir.path(), "[Database]\nBackend=Server\nHost=/run/pg\nPort=6543\nName=stores\nUser=counter1\n");
        const auto b = db::readInstallationBackend(dir.path());
        QVERIFY(b.server);
        QCOMPARE(b.address.host, QStringLiteral("/run/pg"));
        QCOMPARE(b.address.port, 6543);
        QCOMPARE(b.address.database, QStringLiteral("stores"));
        QCOMPARE(b.address.user, QStringLiteral("counter1"));

        // Sections, keys and the back end's name are read without regard to case.
        writeSettings(dir.path(), "; comment\n[database]\nBACKEND = Server\nname=\"stores\"\nPORT=6000\n");
        const auto lower = db::readInstallationBackend(dir.path());
        QVERIFY(lower.server);
        QCOMPARE(lower.address.database, QStringLiteral("stores"));
        QCOMPARE(lower.address.port, 6000);

        // Settings that cannot be used are refused, a password in clear first
        // of all: however it is spelt and in whatever section it stands, with
        // the file and the line named.
        const struct {
            QByteArray text;
            int passwordLine;   // 0: refused for another reason
        } refused[] = {
            {"[Database]\nBackend=server\nName=stores\nPassword=secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\npassword=secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\n  PASSWORD = secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\n[Login]\nPassword=secret\n", 5},
            {"[Other]\nPwd=secret\n[Database]\nBackend=files\n", 2},
            // Whatever separates the key from its value, and commented out too.
            {"[Database]\nBackend=server\nName=stores\npassword:secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\npassword secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\n; Password=secret\n", 4},
            {"[Database]\n#password = secret\nBackend=files\n", 2},
            {"[Database]\nBackend=files\n ;; PGPASSWORD\tsecret\n", 3},
            // Whatever its prefix, underscores, dashes or quotes.
            {"[Database]\nBackend=server\nName=stores\nDBPassword=secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\ndb_password=secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\n\"Password\"=secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\n'DB Password' = secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\nUser-Pwd=secret\n", 4},
            {"[Database]\nBackend=server\nName=stores\nDB_PASS=secret\n", 4},
            {"[Database]\nBackend=server\n", 0},
            {"[Database]\nBackend=cloudsecret\nName=stores\n", 0},
        };
        for (const auto& c : refused) {
            writeSettings(dir.path(), c.text);
            try {
                db::readInstallationBackend(dir.path());
                QFAIL(c.text.constData());
            } catch (const db::DbError& e) {
                QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
                QVERIFY(!e.description().contains(QStringLiteral("secret")));
                if (c.passwordLine) {
                    QVERIFY2(e.description().contains(dir.filePath(QStringLiteral("Installation.ini")))
                                 && e.description().contains(QStringLiteral("line %1").arg(c.passwordLine)),
                             qPrintable(e.description()));
                }
            }
        }

        // Words that merely begin like a password key are not one, nor is a
        // key that names the password file.
        writeSettings(dir.path(), "[Database]\n; passing note: the password lives in ~/.pgpass\nBackend=files\n"
                                  "PassFile=/home/clerk/.pgpass\n");
        QVERIFY(!db::readInstallationBackend(dir.path()).server);

        // A server that cannot be reached is reported without any value of
        // the settings: a password typed into the database name stays unseen.
        writeSettings(dir.path(), "[Database]\nBackend=server\nHost=/nonexistent-hunter2\nPort=5999\n"
                                  "Name=stores hunter2\nUser=clerk-hunter2\n");
        try {
            db::Connection::open(dir.filePath(QStringLiteral("M1.sdb")));
            QFAIL("a server without a socket was reached");
        } catch (const db::DbError& e) {
            QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
            QVERIFY2(!e.description().contains(QStringLiteral("hunter2")) && !e.source().contains(QStringLiteral("hunter2")),
                     qPrintable(e.description()));
            QVERIFY(!QString::fromUtf8(e.what()).contains(QStringLiteral("hunter2")));
        }

        // The tool writes the settings readable by their owner only, also over
        // a file that everyone could read, and keeps its other sections.
        writeSettings(dir.path(), "[Display]\nZoom=2\n");
        QFile::setPermissions(dir.filePath(QStringLiteral("Installation.ini")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        db::writeInstallationBackend(dir.path(), b);
        QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("Installation.ini")))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(db::readInstallationBackend(dir.path()).address.database, QStringLiteral("stores"));
        QFile written(dir.filePath(QStringLiteral("Installation.ini")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("Zoom=2"));
        writeSettings(dir.path(), "[Database]\nBackend=files\n");
        QVERIFY(!db::readInstallationBackend(dir.path()).server);

        QCOMPARE(db::schemaForFile(QStringLiteral("/x/QVDATSet1.mdb")), QStringLiteral("qvdatset1"));
        QCOMPARE(db::schemaForFile(QStringLiteral("Y1-2024 b.sdb")), QStringLiteral("y1_2024_b"));
    }

    void initOnTheTestBackend()
    {
        ScratchFolder dir;
        const db::InstallationBackend backend = db::readInstallationBackend(dir.path());
        QCOMPARE(backend.server, TestOnServer());
        const QString folder = dir.filePath(QStringLiteral("inst"));
        admin::CreateInstallation(folder, QStringLiteral("s3cret"), backend);

        auto sys = admin::OpenSysDb(folder);
        QCOMPARE(sys->isServer(), TestOnServer());
        auto rs = sys->query(QStringLiteral("select usPass from QVCompSettings"));
        QVERIFY(rs.next());
        QVERIFY(VerifyPassword(rs.str(QStringLiteral("usPass")), QStringLiteral("s3cret")));

        auto ds = admin::OpenDatSetDb(folder);
        auto k = ds->query(QStringLiteral("select count(*), sum(case when DocStkType = 'in' then 1 else 0 end) "
                                          "from DocIdDef where MdlId = 19 and DocType = ?"),
                           {QStringLiteral("mrns")});   // texts compare without regard to case
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toInt(), 9);
        QCOMPARE(k.value(1).toInt(), 9);

        // The installation's settings never hold a password.
        QFile ini(folder + QStringLiteral("/Installation.ini"));
        if (backend.server) {
            QVERIFY(ini.open(QIODevice::ReadOnly));
            QVERIFY(!ini.readAll().toLower().contains("password"));
        }

        // A second installation in the same place is refused and leaves the first alone.
        QVERIFY_THROWS_EXCEPTION(db::DbError, admin::CreateInstallation(folder, QStringLiteral("again"), backend));
        QVERIFY(db::databaseExists(folder + QStringLiteral("/QVSYSDB.MDB")));
        QVERIFY(!admin::OpenSysDb(folder)->query(QStringLiteral("select 1 from QVCompSettings")).isEmpty());
    }

    // A demo that fails after the installation was made removes every
    // database and file it made, and leaves the folder as it found it.
    void failedDemoLeavesNothing()
    {
        ScratchFolder dir;
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        admin::DemoOptions o;
        o.scale = 2;
        o.yearStart = QDate(9999, 6, 1);   // its last day cannot be stored: refused after the company is made
        QVERIFY_THROWS_EXCEPTION(db::DbError, admin::MakeDemo(dir.path(), o));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        for (const char* name : {"QVSYSDB.MDB", "QVDATSet1.mdb", "Settings.mdb", "DataWork.mdb", "M1.sdb", "F1.sdb"})
            QVERIFY2(!db::databaseExists(dir.filePath(QString::fromLatin1(name))), name);

        // The same folder then takes a demo.
        o.yearStart = QDate(2024, 4, 1);
        QCOMPARE(admin::MakeDemo(dir.path(), o).newId, 1);
    }

    void commandLineOnTheServer()
    {
        if (!TestOnServer())
            QSKIP("needs the test server (QV_TEST_SERVER)");
        ScratchFolder dir;
        const db::ServerAddress a = db::readInstallationBackend(dir.path()).address;
        const QString folder = dir.filePath(QStringLiteral("inst"));
        ChildProcess p;
        const QString init = runTool(p, QStringLiteral("init on the server"),
                                     {QStringLiteral("init"), folder, QStringLiteral("--server"), a.database, QStringLiteral("--host"), a.host,
                                      QStringLiteral("--port"), QString::number(a.port), QStringLiteral("--user"), a.user},
                                     "typed-password\n");
        QVERIFY2(init.isEmpty(), qPrintable(init));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QVERIFY(db::readInstallationBackend(folder).server);
        auto sys = admin::OpenSysDb(folder);
        QVERIFY(sys->isServer());
        QCOMPARE(sys->schemaName(), QStringLiteral("qvsysdb"));

        // The demo on a server database of its own.
        ScratchFolder other;
        const QString demoDb = db::readInstallationBackend(other.path()).address.database;
        const QString demoFolder = dir.filePath(QStringLiteral("demo"));
        const QString demo = runTool(p, QStringLiteral("demo on the server"),
                                     {QStringLiteral("demo"), demoFolder, QStringLiteral("--scale"), QStringLiteral("5"),
                                      QStringLiteral("--server"), demoDb, QStringLiteral("--host"), a.host,
                                      QStringLiteral("--port"), QString::number(a.port), QStringLiteral("--user"), a.user});
        QVERIFY2(demo.isEmpty(), qPrintable(demo));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(db::readInstallationBackend(demoFolder).address.database, demoDb);
        auto demoSys = admin::OpenSysDb(demoFolder);
        QVERIFY(demoSys->isServer());
        QVERIFY(!demoSys->query(QStringLiteral("select 1 from OldMst")).isEmpty());

        // A demo whose server cannot be reached fails and takes its settings
        // and its folder away: a later plain demo there stays on files.
        const QString failedFolder = dir.filePath(QStringLiteral("failed"));
        const QString failed = runTool(p, QStringLiteral("demo on a server database that does not exist"),
                                       {QStringLiteral("demo"), failedFolder, QStringLiteral("--scale"), QStringLiteral("0"),
                                        QStringLiteral("--server"), QStringLiteral("no_such_database"), QStringLiteral("--host"),
                                        a.host, QStringLiteral("--port"), QString::number(a.port), QStringLiteral("--user"),
                                        a.user});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(p.exitCode() != 0);
        QVERIFY(!QFileInfo::exists(failedFolder));
        QVERIFY(!db::readInstallationBackend(failedFolder).server);
    }
};

QV_TEST_GUILESS_MAIN(TestInstallBackends)
#include "tst_InstallBackends.moc"

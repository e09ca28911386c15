// An installation on either back end: the settings that choose it, and the
// installation tool making one on the back end the test support selects.
#include "admin/Installation.h"
#include "core/Password.h"
#include "platform/db/Server.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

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

        // Settings that cannot be used are refused, a password in clear first of all.
        const QByteArray refused[] = {
            "[Database]\nBackend=server\nName=stores\nPassword=secret\n",
            "[Database]\nBackend=server\n",
            "[Database]\nBackend=cloud\nName=stores\n",
        };
        for (const QByteArray& text : refused) {
            writeSettings(dir.path(), text);
            try {
                db::readInstallationBackend(dir.path());
                QFAIL(text.constData());
            } catch (const db::DbError& e) {
                QCOMPARE(e.kind(), db::ErrorKind::CannotOpen);
                QVERIFY(!e.description().contains(QStringLiteral("secret")));
            }
        }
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

    void commandLineOnTheServer()
    {
        if (!TestOnServer())
            QSKIP("needs the test server (QV_TEST_SERVER)");
        ScratchFolder dir;
        const db::ServerAddress a = db::readInstallationBackend(dir.path()).address;
        const QString folder = dir.filePath(QStringLiteral("inst"));
        QProcess p;
        p.start(QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin"),
                {QStringLiteral("init"), folder, QStringLiteral("--server"), a.database, QStringLiteral("--host"), a.host,
                 QStringLiteral("--port"), QString::number(a.port), QStringLiteral("--user"), a.user});
        p.write("typed-password\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QVERIFY(db::readInstallationBackend(folder).server);
        auto sys = admin::OpenSysDb(folder);
        QVERIFY(sys->isServer());
        QCOMPARE(sys->schemaName(), QStringLiteral("qvsysdb"));

        // The demo on a server database of its own.
        ScratchFolder other;
        const QString demoDb = db::readInstallationBackend(other.path()).address.database;
        const QString demoFolder = dir.filePath(QStringLiteral("demo"));
        p.start(QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin"),
                {QStringLiteral("demo"), demoFolder, QStringLiteral("--scale"), QStringLiteral("5"), QStringLiteral("--server"),
                 demoDb, QStringLiteral("--host"), a.host, QStringLiteral("--port"), QString::number(a.port),
                 QStringLiteral("--user"), a.user});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(db::readInstallationBackend(demoFolder).address.database, demoDb);
        auto demoSys = admin::OpenSysDb(demoFolder);
        QVERIFY(demoSys->isServer());
        QVERIFY(!demoSys->query(QStringLiteral("select 1 from OldMst")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInstallBackends)
#include "tst_InstallBackends.moc"

// The installation tool: a new installation, its definitions, and the demo.
#include "admin/Demo.h"
#include "admin/Installation.h"
#include "core/Password.h"
#include "support/PasswordCost.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void initMakesEveryFileAndHashesThePassword()
    {
        QTemporaryDir dir;
        admin::CreateInstallation(dir.path(), QStringLiteral("s3cret"));
        for (const char* f : {"QVSYSDB.MDB", "QVDATSet1.mdb", "Settings.mdb", "DataWork.mdb"}) {
            const QFileInfo fi(dir.filePath(QString::fromLatin1(f)));
            QVERIFY2(fi.exists(), f);
            QCOMPARE(fi.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        }
        auto sys = admin::OpenSysDb(dir.path());
        auto rs = sys->query(QStringLiteral("select usPass from QVCompSettings"));
        QVERIFY(rs.next());
        const QString stored = rs.str(QStringLiteral("usPass"));
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        QVERIFY(VerifyPassword(stored, QStringLiteral("s3cret")));
        QVERIFY(!VerifyPassword(stored, QStringLiteral("S3cret")));
        QVERIFY(!VerifyPassword(QString(), QString()));

        // Every document kind with its type code and direction.
        auto ds = admin::OpenDatSetDb(dir.path());
        auto k = ds->query(QStringLiteral("select count(*), sum(DocStkType = 'IN'), sum(DocStkType = 'OUT') from DocIdDef where MdlId = 19"));
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toInt(), int(admin::InventoryDocKinds().size()));
        QCOMPARE(k.value(1).toInt() + k.value(2).toInt(), k.value(0).toInt());
        auto t = ds->query(QStringLiteral("select DocType from DocIdDef where DocId = 209"));
        QVERIFY(t.next());
        QCOMPARE(t.str(QStringLiteral("DocType")), QStringLiteral("ISSU"));

        // The installation's file list is never empty, or the program would refuse to start.
        auto st = db::Connection::open(dir.filePath(QStringLiteral("Settings.mdb")));
        QVERIFY(!st->query(QStringLiteral("select * from Files where MdlId = 16")).isEmpty());

        QVERIFY_THROWS_EXCEPTION(db::DbError, admin::CreateInstallation(dir.path(), QStringLiteral("again")));
    }

    void demoOpensThroughTheContext()
    {
        TestInstallation inst(40);
        QVERIFY(inst.demo().products >= 60);
        QCOMPARE(inst.demo().documents, 40);
        auto rs = G.cnYear->query(QStringLiteral("select count(*) from SF2"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), inst.demo().postingLines);
        auto dates = G.cnYear->query(QStringLiteral("select min(DocDate) >= ? and max(DocDate) <= ? from SF1"), {G.dtFrDt, G.dtToDt});
        QVERIFY(dates.next());
        QCOMPARE(dates.value(0).toInt(), 1);
    }

    void commandLine()
    {
        QTemporaryDir dir;
        const QString tool = QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin");
        QProcess p;
        p.start(tool, {QStringLiteral("init"), dir.filePath(QStringLiteral("inst"))});
        p.write("typed-password\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        p.start(tool, {QStringLiteral("company"), dir.filePath(QStringLiteral("inst")), QStringLiteral("Acme & Co"), QStringLiteral("2025-04-01")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        auto sys = admin::OpenSysDb(dir.filePath(QStringLiteral("inst")));
        auto rs = sys->query(QStringLiteral("select OldFrDt, OldToDt, DbName from OldMst"));
        QVERIFY(rs.next());
        QCOMPARE(rs.str(QStringLiteral("OldToDt")), QStringLiteral("2026-03-31"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("inst/M1.sdb"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("inst/") + rs.str(QStringLiteral("DbName")))));
        p.start(tool, {QStringLiteral("company"), dir.filePath(QStringLiteral("inst")), QStringLiteral("x"), QStringLiteral("not-a-date")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
    }

    // The tool stores the supervisor's password at the program's interactive
    // cost, when it makes the installation and when it replaces the password
    // (the tool is no test program: it never takes the tests' least cost).
    void toolStoresPasswordsAtTheInteractiveCost()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("inst"));
        const QString tool = QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin");
        const struct {
            const char* command;
            const char* password;
        } steps[] = {{"init", "first-password"}, {"password", "second-password"}};
        QStringList seen;
        for (const auto& step : steps) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(tool, {QLatin1String(step.command), folder});
            p.write(QByteArray(step.password) + '\n');
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(60000));
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAll().constData());
            auto sys = admin::OpenSysDb(folder);
            auto rs = sys->query(QStringLiteral("select usPass from QVCompSettings"));
            QVERIFY(rs.next());
            const QString stored = rs.str(QStringLiteral("usPass"));
            QVERIFY2(VerifyPassword(stored, QLatin1String(step.password)), step.command);
            QVERIFY2(StoredHashCost(stored) == InteractiveHashCost(), qPrintable(QLatin1String(step.command) + QLatin1String(": ") + stored));
            seen << stored;
        }
        QVERIFY(seen.at(0) != seen.at(1));
    }
};

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_Admin.moc"

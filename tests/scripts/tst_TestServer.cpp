// The server pass reaches only the throw-away server of scripts/test-server.sh:
// no PG* variable of the caller's gets to the programs it runs, and their
// connections go to that server's own socket, however the caller's
// environment points at another server.
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

QStringList pgVariables()
{
    QStringList out;
    const QStringList keys = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& k : keys)
        if (k.startsWith(QLatin1String("PG")))
            out << k;
    return out;
}

}  // namespace

class TestTestServer : public QObject {
    Q_OBJECT
private slots:
    // Run in the server pass, and by the check below under a caller's
    // environment that names another server.
    void reachesOnlyItsOwnServer()
    {
        if (!TestOnServer())
            QSKIP("the server pass's check: run with scripts/test-server.sh");
        QVERIFY2(pgVariables().isEmpty(), qPrintable(pgVariables().join(QLatin1Char(' '))));
        const db::ServerAddress a = TestServerAddress();
        QVERIFY2(QDir::isAbsolutePath(a.host), qPrintable(a.host));
        auto cn = db::Connection::openServer(a, QStringLiteral("public"));
        const FirstRow r = ReadFirstRow(cn, QStringLiteral("select inet_server_addr() is null as local, "
                                                          "current_setting('unix_socket_directories') as sockets, "
                                                          "current_setting('data_directory') as data"));
        QVERIFY(!r.isEmpty());
        QVERIFY2(r.value(QStringLiteral("local")).toBool(), "the session came over TCP, not the server's socket");
        QCOMPARE(r.value(QStringLiteral("sockets")).toString(), a.host);
        QVERIFY2(r.value(QStringLiteral("data")).toString().startsWith(a.host + QLatin1Char('/')),
                 qPrintable(r.value(QStringLiteral("data")).toString()));
    }

    // The caller's PG* variables name a server that is not there: had any of
    // them reached the cluster's tools or the program, the run would fail.
    void callersServerVariablesAreCleared()
    {
        if (TestOnServer())
            QSKIP("runs in the file pass: it starts a server of its own");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QV_TEST_SERVER"));
        const struct {
            const char* name;
            const char* value;
        } decoys[] = {{"PGHOSTADDR", "127.0.0.1"}, {"PGHOST", "/nonexistent"}, {"PGPORT", "1"}, {"PGUSER", "decoy"},
                      {"PGDATABASE", "decoy"},      {"PGOPTIONS", "-c search_path=decoy"}, {"PGDATA", "/nonexistent"},
                      {"PGSSLMODE", "require"}};
        for (const auto& d : decoys)
            env.insert(QLatin1String(d.name), QLatin1String(d.value));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/test-server.sh"),
                                         QCoreApplication::applicationFilePath(), QStringLiteral("reachesOnlyItsOwnServer")});
        QVERIFY(p.waitForFinished(180000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestTestServer::reachesOnlyItsOwnServer()")) &&
                     out.contains(QLatin1String(", 0 skipped")),
                 qPrintable(out));
    }
};

QTEST_GUILESS_MAIN(TestTestServer)
#include "tst_TestServer.moc"

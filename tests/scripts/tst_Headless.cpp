// The start script's headless path: on a machine without a desktop it runs
// the program on a virtual display with a VNC server on localhost, says how
// to connect and how to stop, and stops everything when asked.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class tst_Headless : public QObject {
    Q_OBJECT
private slots:
    void saysHowToConnectAndStops()
    {
        for (const char* tool : {"Xvfb", "x11vnc"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("Xvfb and x11vnc are not installed here");
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/headless.sh"), QStringLiteral("sleep"),
                                         QStringLiteral("60")});
        QVERIFY(p.waitForStarted());
        QString out;
        const QRegularExpression how(QStringLiteral("virtual display :(\\d+).*connect a VNC viewer to localhost:(\\d+) "
                                                    "with the password (\\S+).*To stop"),
                                     QRegularExpression::DotMatchesEverythingOption);
        QRegularExpressionMatch m;
        for (int i = 0; i < 100 && !(m = how.match(out)).hasMatch(); ++i) {
            p.waitForReadyRead(100);
            out += QString::fromLocal8Bit(p.readAll());
        }
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("ssh -L ")));
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(m.captured(1));
        QVERIFY(QFile::exists(lock));
        // Ctrl+C stops the program, the display and the VNC server.
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(lock), 10000);
    }
};

QTEST_MAIN(tst_Headless)
#include "tst_Headless.moc"

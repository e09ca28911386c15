// The start script's headless path: on a machine without a desktop it runs
// the program on a virtual display with a VNC server on localhost, says how
// to connect and how to stop, and stops everything when asked.
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
        ChildProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        // The program runs until it is stopped.
        p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/headless.sh"), QStringLiteral("sleep"),
                                         QStringLiteral("3600")});
        QVERIFY(p.waitForStarted(kProgramWaitMs));
        QString out;
        const QRegularExpression how(QStringLiteral("virtual display :(\\d+).*connect a VNC viewer to localhost:(\\d+) "
                                                    "with the password (\\S+).*To stop"),
                                     QRegularExpression::DotMatchesEverythingOption);
        // Read until the words have come, or the script has ended (it gives
        // up on a display that does not start, after a wait of its own);
        // what came last is read and looked at before either ends the loop.
        QRegularExpressionMatch m;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            out += QString::fromLocal8Bit(p.readAll());
            m = how.match(out);
            if (m.hasMatch() || p.state() == QProcess::NotRunning || waited.elapsed() > kProgramWaitMs)
                break;
            p.waitForReadyRead(kPollMs);
        }
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("ssh -L ")));
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(m.captured(1));
        QVERIFY(QFile::exists(lock));
        // Ctrl+C stops the program, the display and the VNC server.
        QCOMPARE(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), SIGINT);
        const QString late = WaitForEnd(p, kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late + QLatin1Char('\n') + out + QString::fromLocal8Bit(p.readAll())));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(lock), kEventWaitMs);
    }
};

QV_TEST_MAIN(tst_Headless)
#include "tst_Headless.moc"

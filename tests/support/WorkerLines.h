// The lines that a process a test started writes on its standard output,
// read as they come.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

// Reads the process's output until a line that starts with `start` and
// gives that line (trimmed); every line read goes to `log`. Empty when the
// process ended first or `ms` passed.
inline QByteArray WaitForLine(QProcess& p, const QByteArray& start, QByteArray* log, int ms = 240000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            *log += line + '\n';
            if (line.startsWith(start))
                return line;
        }
        if (p.state() == QProcess::NotRunning || t.elapsed() > ms)
            return QByteArray();
        p.waitForReadyRead(50);
    }
}

/*
 * Passes newline-ended messages over a worker's standard streams: blocking C stdio in the worker,
 * a polled QProcess in the test.
 */
#include "support/WorkerLines.h"

#include <QElapsedTimer>

#include <cstdio>

void SayLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is normally held in a buffer, so without this the test would wait on.
    std::fflush(stdout);
}

QByteArray ReadLine()
{
    QByteArray out;
    char buf[256];
    // A 300-character line comes in two pieces, 255 and then the rest.
    while (std::fgets(buf, sizeof buf, stdin)) {
        out += buf;
        if (out.endsWith('\n'))
            break;
    }
    return out.trimmed();
}

QByteArray WaitForLine(QProcess& p, const QByteArray& prefix, QByteArray* log, int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        while (p.canReadLine()) {
            const QByteArray l = p.readLine().trimmed();
            *log += l + '\n';
            if (l.startsWith(prefix))
                return l;
        }
        // The lines that came with the worker's end are read above first.
        if (p.state() == QProcess::NotRunning || t.elapsed() >= ms)
            return QByteArray();
        // A short wait, so that `ms` is checked again even when the worker is silent.
        p.waitForReadyRead(kPollMs);
    }
}

void SendLine(QProcess& p, const QByteArray& line)
{
    p.write(line + '\n');
    p.waitForBytesWritten(kProgramWaitMs);
}

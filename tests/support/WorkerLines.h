// Lines between a test and a process it started: what the process writes
// on its standard output, read by the test as they come, and the commands
// the test writes on the process's standard input, read by the process.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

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

// A worker's standard input, read a line at a time on a thread of its own
// (an object that lives to the end of the process: the thread reads on).
class InputLines {
public:
    InputLines()
    {
        std::thread([this] {
            char line[256];
            while (std::fgets(line, sizeof line, stdin)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(QByteArray(line).trimmed());
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }).detach();
    }
    // The next line; empty once the input has closed (the test has gone).
    // With `events` the process's events are handled meanwhile (its timers
    // run, as in the program).
    QByteArray next(bool events)
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_lines.empty()) {
                    const QByteArray l = m_lines.front();
                    m_lines.pop_front();
                    return l;
                }
                if (m_closed)
                    return QByteArray();
            }
            if (events)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }

private:
    std::mutex m_mutex;
    std::deque<QByteArray> m_lines;
    bool m_closed = false;
};

// Lines between a test and a worker process it started: the worker prints
// a line for each step it has reached and reads the lines that tell it to
// go on; the test waits for the worker's lines and sends its own.
#pragma once

#include "support/Waits.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

// Worker side: prints the line and flushes it at once.
void SayLine(const QByteArray& line);
// Worker side: the next line of the standard input, without its line
// break; empty once the input has ended (the test went away).
QByteArray ReadLine();

// Test side: reads the worker's output until a line that starts with
// `prefix` and gives that line (trimmed); every line read goes to `log`,
// for failure messages. Empty when the worker ended first or `ms` passed.
QByteArray WaitForLine(QProcess& p, const QByteArray& prefix, QByteArray* log, int ms = kProgramWaitMs);
// Test side: sends one line to the worker.
void SendLine(QProcess& p, const QByteArray& line);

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

    // Whether `word` has come (taken off the input when it has).
    bool has(const QByteArray& word)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
            if (*it == word) {
                m_lines.erase(it);
                return true;
            }
        return false;
    }
    // Whether the input has ended (the test that started the worker is gone).
    bool closed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }
    // Waits for `word`; false when the input ended first.
    bool wait(const QByteArray& word)
    {
        for (;;) {
            if (has(word))
                return true;
            if (closed())
                return has(word);
            QThread::msleep(5);
        }
    }

private:
    std::mutex m_mutex;
    std::deque<QByteArray> m_lines;
    bool m_closed = false;
};

// Lines between a test and a worker process it started (StartWorker): the
// worker prints a line for each step it has reached and reads a line that
// tells it to go on; the test waits for the worker's lines and sends its
// own.
#pragma once

#include <QByteArray>
#include <QProcess>

// Worker side: prints the line and flushes it at once.
void SayLine(const QByteArray& line);
// Worker side: the next line of the standard input, without its line
// break; empty once the input has ended (the test went away).
QByteArray ReadLine();

// Test side: reads the worker's output until a line that starts with
// `prefix` (true, the line in `line`), or the worker ended or `ms` passed
// (false); every line read goes to `log`, for failure messages.
bool WaitForLine(QProcess& p, const QByteArray& prefix, QByteArray* log, QByteArray* line = nullptr, int ms = 240000);
// Test side: sends one line to the worker.
void SendLine(QProcess& p, const QByteArray& line);

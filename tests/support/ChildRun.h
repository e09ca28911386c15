// Runs test functions of the running test program in a second process, for
// tests of the harness itself whose functions fail on purpose: the child's
// environment has QV_HARNESS_CHILD set, so those functions run there and are
// skipped in the ordinary run.
#pragma once

#include "support/ProcessEnd.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    QString output;   // stdout and stderr together
};

inline bool InHarnessChild() { return qEnvironmentVariableIsSet("QV_HARNESS_CHILD"); }

// `program`: the file to run it from (a link or a copy of it elsewhere);
// empty: the running program's own.
inline ChildRun RunChildTests(const QStringList& functions, const QProcessEnvironment& extra = {}, int timeoutMs = kProgramWaitMs,
                              const QString& program = QString())
{
    ChildProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_HARNESS_CHILD"), QStringLiteral("1"));
    env.insert(extra);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, functions);
    ChildRun r;
    r.finished = child.waitForFinished(timeoutMs);
    if (!r.finished)
        child.kill();
    r.output = QString::fromLocal8Bit(child.readAll());
    r.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return r;
}

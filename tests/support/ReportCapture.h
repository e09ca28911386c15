// Catches what the report engine would show, print or write while it lives:
// the last run's job record and text, and the number of runs; the engine's
// output handler before it comes back when it goes. readFile reads a report
// written to a file.
#pragma once

#include "platform/report/ReportControl.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

struct Captured {
    QString text;
    rpt::JobRecord job;
    int runs = 0;
    rpt::OutputHandler previous;
    Captured()
    {
        previous = rpt::setOutputHandler([this](const rpt::JobRecord& j, const QString& t) {
            job = j;
            text = t;
            ++runs;
        });
    }
    ~Captured() { rpt::setOutputHandler(previous); }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
};

// The whole of a file as UTF-8 text; empty when it cannot be read.
inline QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// How often a figure stands in a printed text as a figure of its own,
// written plainly or with thousands separators.
inline int timesPrinted(const QString& text, const QString& figure)
{
    QString grouped = figure;
    const qsizetype dot = grouped.indexOf(QLatin1Char('.'));
    for (qsizetype i = (dot < 0 ? grouped.size() : dot) - 3; i > 0; i -= 3)
        grouped.insert(i, QLatin1Char(','));
    const QRegularExpression re(QStringLiteral("(?<![0-9.,])(%1|%2)(?![0-9,]|\\.[0-9])")
                                    .arg(QRegularExpression::escape(figure), QRegularExpression::escape(grouped)));
    return int(text.count(re));
}

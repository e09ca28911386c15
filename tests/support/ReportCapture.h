// Catches what the report engine would show, print or write while it lives:
// the last run's job record and text, and the number of runs; the engine's
// output handler before it comes back when it goes.
#pragma once

#include "platform/report/ReportControl.h"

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

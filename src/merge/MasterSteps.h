// The master steps of the merge and the driver that runs them: places, lists
// and definitions, account groups and accounts, product fields and products,
// each copied from another installation's company masters into the current
// company's, matched by name so that nothing is copied twice and nothing of
// the current company is changed.
#pragma once

#include "merge/RowCopier.h"

#include <QStringList>

namespace merge {

// One line of the log: its fixed text and the count.
struct LogLine {
    QString text;
    int count = 0;
};

struct MasterStep {
    QString name;      // ImpCountry, ...
    QString title;     // what it merges, as a message names it ("Countries")
    QString caption;   // status caption; empty: the earlier caption stays
    std::function<QList<LogLine>(Run&)> run;
    QStringList reads;   // the tables of the source masters it reads
};

// The seventeen master steps in the order they run.
const QList<MasterStep>& MasterSteps();
// The tables of the source masters that the master steps read.
QStringList MasterTables();

// The cost centre step: built, but not part of the run.
QList<LogLine> ImpCostCentre(Run& run, qint64 userId);

// What the driver reports while it runs.
struct Report {
    std::function<void(const QString&)> caption;   // status caption of the step
    std::function<void(const QString&)> line;      // a line of the log
};

// How a run of steps ended.
struct Outcome {
    bool ok = true;        // false: a step failed and was rolled back; the run ended there
    QString failedStep;
    QString error;
    QString file;          // the path of the connection whose read or write failed
    QStringList merged;    // the steps that committed before, with their counts ("Countries (1)")
    // The steps skipped because the source lacks what they read: the step's
    // name and the lack.
    QList<std::pair<QString, SourceLacks>> skipped;
};

// Runs the master steps in order, each in one transaction on run.dst: a step
// whose source lacks a table or column is logged and skipped; a database
// error rolls the step back, is logged, and ends the run (the steps committed
// before it stay).
Outcome RunMasterSteps(Run& run, const Report& report);

}  // namespace merge

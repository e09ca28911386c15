// Reprocessing of the automatic production documents of the sales dispatches
// (kind 128) of the working company and year, under the production and
// stock-control settings in force now.
//
// Dispatch by dispatch, in key order, each in one transaction of its own:
//   - an automatic document that still has its header and lines is posted
//     again from its own lines (its store and shop-floor postings and their
//     register rows, rewritten through the document writer);
//   - one whose header has lost its lines, or whose tie names a missing
//     header, is removed with its tie and made anew through the same planner
//     and writer as the dispatch's save (AutoProduction), with a new number;
//   - a dispatch without an automatic receipt gets one under mode "3";
//   - a tie whose document has lines but no header is left alone.
// Mode "2" handles the issues only, "3" issues and receipts, any other
// mode nothing: postings are only removed where the run writes them again.
// The stock control's questions come before the dispatch's transaction; a
// refusal (or No) leaves that dispatch's old documents as they were and the
// dispatch is named in the result with the planner's message. The transaction checks that the dispatch
// and its ties are still as planned (another workstation may have saved it
// meanwhile) and plans again when not, so nothing is ever made twice.
#pragma once

#include "platform/db/Database.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>

namespace reproc {

struct Outcome {
    qint64 dispatches = 0;      // dispatches walked
    qint64 rebuilt = 0;         // automatic documents posted again
    qint64 made = 0;            // automatic documents made anew
    QList<qint64> refused;      // dispatches whose stock control refused (SPId)
    // Why each refused dispatch was refused: the planner's messages, kept
    // for the run's log instead of one box per dispatch (questions are
    // still asked).
    QHash<qint64, QStringList> reasons;
    QList<qint64> changed;      // dispatches that kept changing under the run (left alone)
    QList<std::pair<qint64, db::DbError>> failed;  // dispatches whose transaction failed (rolled back)
};

// done of total dispatches
using Progress = std::function<void(qint64 done, qint64 total)>;

// The whole run for the working company and year, under the company's
// production mode and stock control (notes::ProductionMode, StockControlMode).
Outcome ReprocessAutoEntries(const Progress& progress = {});
// One dispatch under the given modes; adds to `out`.
void ReprocessDispatch(qint64 dispatchSpId, const QString& mode, const QString& stkCtrl, Outcome& out);

}  // namespace reproc

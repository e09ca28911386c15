// The rate updates of saved documents, computed first and written in one
// short transaction, so that other workstations never wait on a run and a
// failure leaves every rate as it was.
//
//   issues (179 issues to production, 130 dispatches for process): each line
//     at the moving weighted-average rate of its product at the document's
//     date (GetWTAvgRate, the document itself left out), carried into the
//     line's own store and shop-floor posting lines;
//   receipts (125 non returnable, 180 from production): each line at the
//     landed rate of the party's latest order of the product dated on or
//     before the document (GetLandedRate); the document lines only.
//
// Only the Rate column is rewritten; no quantity moves. Every document whose
// rates change counts up its version (SP.Ver) in the same transaction, so an
// edit of it opened before the run is refused instead of writing the old
// rates back. Errors are db::DbError; nothing is written before the whole
// plan is known.
#pragma once

#include "platform/db/Database.h"

#include <QList>

#include <functional>

namespace rateupd {

struct LineRate {
    qint64 spId = 0;
    qint64 spDetId = 0;
    qint64 prdId = 0;
    double rate = 0;
};

// done of total
using Progress = std::function<void(qint64 done, qint64 total)>;

// The new rates of the lines of every document of the kind of the working
// company (with `overwrite` false only lines whose rate is 0 or less).
QList<LineRate> PlanIssueRates(int kind, bool overwrite, const Progress& progress = {});
// Writes them: each line's rate, then the rate of its own posting lines
// (another line of the same product keeps its rate); one transaction.
void WriteIssueRates(const QList<LineRate>& lines);

struct GrnPlan {
    qint64 documents = 0;      // documents of the kind with lines
    qint64 linesVisited = 0;
    QList<LineRate> lines;     // lines that an order reprices
};
// The landed rates of the lines of the kind's documents of the working
// company and year; `inner` steps through the lines of one document.
GrnPlan PlanGrnRates(int kind, const Progress& outer = {}, const Progress& inner = {});
// Writes the document lines' rates in one transaction.
void WriteGrnRates(const QList<LineRate>& lines);

}  // namespace rateupd

// The stock movement run: for every product of the chosen groups (and
// supplier) its opening stock, production receipts, receipts and issues of
// the chosen document types, closing stock and, on request, a valuation
// rate, sales quantity and excess and shortage, written as one run of rows
// of StkMnt in the work database.
//
// The figures come from a few set-based queries over the year's postings,
// grouped by product, so the cost grows with the postings once, not with
// products times figures. Every value reaches SQL bound: the document kinds
// of the chosen type codes are looked up and bound one by one.
#pragma once

#include "platform/db/Runs.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

struct StkMntOptions {
    QDate from, to;
    QList<qint64> groupIds;       // the checked groups (PrdGrpId)
    qint64 sourceId = 0;          // a supplier (ActId); 0: all
    // Closing-stock filter: 0 zero or less, 1 above zero, 2 all, 3 compare
    // with qty (compare 0 equal, 1 less, 2 greater); any other: none kept.
    int closing = 2;
    int compare = 0;
    double qty = 0;
    int movement = 0;             // 0 all, 1 moved only, 2 non-moving only
    bool simple = false;          // the simple report carries the location
    bool withValue = false;
    int valueBy = 0;              // 0 last purchase, 1 last sales, 2 master purchase, 3 master sales, 4 revised purchase
    bool salesQty = false;
    bool excessShortage = false;
    QString inTypes, outTypes;    // "'MRNS','PURC'": type codes of the receipts and the issues
    int newId = 0, oldId = 0;
    QDate yearStart;              // every balance starts here
};

struct StkMntConnections {
    db::ConnPtr mst, year, work, datSet;
};

// The default type lists, given when both lists are empty before a run.
QString DefaultStkInTypes();
QString DefaultStkOutTypes();

bool FilterClosing(const StkMntOptions& o, double closing);
bool FilterMovement(const StkMntOptions& o, double moved);

// Writes the run under runId through db::RunWrite on the work connection; on
// any error nothing of the run is kept (no row of the run stays) and the
// db::DbError reaches the caller. progress(value, maximum) steps once per
// product read. Returns the number of rows written.
int FillStkMnt(const StkMntOptions& o, qint32 runId, const StkMntConnections& cn,
               const std::function<void(int, int)>& progress = {});

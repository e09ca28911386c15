// The run of the material reconciliation of goods received from process
// (window rptMR) in the work database: one MR1 row per input material with
// its opening, receipts, closing (and, for a party, the store's issues), and
// under it one MR2 row per document line whose product's bill of materials
// in force on the From date uses that material, with the line's quantity
// converted to the material.
//
//   party mode:    the party's documents of kinds 161 and 165 (goods invoiced
//                  to it: QtyDsp, QtyCns) and 199 (returned rejected: QtyRej,
//                  QtyRejCns); the material's figures are the party's stock;
//   in-house mode: receipts from production (180, 182): quantity and the
//                  rejected Qty2; the material's figures are the store's.
//
// ReadMRRun reads everything first (documents, bills, figures, names);
// WriteMRRun then writes the run through db::RunWrite on the work file, keys
// from blocks of the run's own (workruns::RunKeys). A line whose bill
// has an output quantity of 0 is left out and named in `refused`.
#pragma once

#include "platform/db/Runs.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct MROptions {
    bool inHouse = false;
    qint64 partyId = 0;        // party mode
    QDate from, to;
    int newId = 0, oldId = 0, locId = 0;
    // In-house: only receipts of these outputs (empty: every product).
    QList<qint64> outputs;
    // Only these input materials (empty: every input).
    QList<qint64> inputs;
};

struct MRLine {   // one MR2 row
    QString docType;   // "RPRD" in-house, "0" for a party
    int docId = 0;
    QDate docDate;
    QString docNo, partyName, prdName, unit;
    qint64 prdId = 0, grpId = 0, grpMnId = 0;
    double qtyDsp = 0, qtyCns = 0, qtyRej = 0, qtyRejCns = 0, rate = 0;
};

struct MRMaterial {   // one MR1 row and its lines
    qint64 prdId = 0, grpId = 0, grpMnId = 0;
    QString prdName, unit;
    double qtyOp = 0, qtyRct = 0, qtyCls = 0, qtyRet = 0, rate = 0;
    bool hasRet = false;   // party mode writes QtyRet
    QList<MRLine> lines;
};

struct MRData {
    int documentLines = 0;        // document lines of the period (0: nothing to report)
    QList<MRMaterial> materials;
    QStringList refused;          // lines left out for a bill with an output quantity of 0
};

// Reads the run. progress(value, maximum) steps once per input material.
// Throws db::DbError (also for a stock figure that could not be read).
MRData ReadMRRun(const MROptions& o, const db::ConnPtr& year, const db::ConnPtr& mst,
                 const std::function<void(int, int)>& progress = {});

// Writes the run under runId into MR1 and MR2. Throws db::DbError; nothing of
// the run is written then.
void WriteMRRun(const MRData& data, qint32 runId, const db::ConnPtr& work);


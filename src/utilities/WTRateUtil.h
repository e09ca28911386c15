// The weighted-average rate utilities without windows: which document and
// order kinds feed the moving average (WTRateDocSet, the company's settings
// file), and the rebuild of the daily rates (WTRate) of the year from the
// store postings.
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace wtrate {

// One check box of the settings: a group of kinds of one ERP type.
struct DocBox {
    const char* caption;
    QList<int> kinds;  // read and written in this order
    const char* erpType;
};
// The eleven boxes, by index.
const QList<DocBox>& DocBoxes();

// The boxes as stored: a box is ticked when the last kind of its group has a row.
QList<bool> LoadWTDocSet(const db::ConnPtr& cnSet);
// Adds the rows of every ticked box's kinds that are missing and deletes
// those of every clear box, in one transaction; errors are db::DbError.
void SaveWTDocSet(const db::ConnPtr& cnSet, int newId, const QList<bool>& ticked);

// Called after each line (done of total) and after each product.
using Progress = std::function<void(qint64 done, qint64 total)>;

struct RecalcResult {
    qint64 lines = 0;       // store posting lines of the company and year
    int products = 0;       // products rebuilt
    qint64 failedPrdId = 0; // the product whose rebuild failed (its old rows kept)
    std::optional<db::DbError> error;
};

// Rebuilds the company's daily weighted-average rows product by product:
// each product's rows are deleted and its lines replayed through the daily
// rate in date and posting order in one transaction, so that a failure or a
// kill leaves every product wholly old or wholly new and other workstations
// wait for one product at most. Products that have rows but no line lose
// their rows. A year without any store line is left as it is. The first
// failure stops the run (reported in the result, the transaction rolled back).
// newId must be the working company's (the daily rate keeps its rows).
RecalcResult RecalcWTRates(const db::ConnPtr& cnYear, const db::ConnPtr& cnDatSet, int newId, int oldId,
                           const Progress& progress = {});

}  // namespace wtrate

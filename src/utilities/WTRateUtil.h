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

// Called after each group of products and, in a group being rebuilt one
// product at a time, after each product (lines done of the total).
using Progress = std::function<void(qint64 done, qint64 total)>;

struct RecalcResult {
    qint64 lines = 0;       // store posting lines of the company and year
    int products = 0;       // products rebuilt
    qint64 failedPrdId = 0; // the product whose rebuild failed (its old rows kept)
    // On a failure: the products that kept their earlier rows, the failing
    // one first, then those after it in the order of the run (by id).
    QList<qint64> kept;
    std::optional<db::DbError> error;
};

// Lines of a group of products rebuilt in one transaction.
inline constexpr qint64 kGroupLines = 10000;

// Rebuilds the company's daily weighted-average rows. The products with a
// line or a row are listed once, in id order, and taken in groups of about
// groupLines lines: in one transaction a group's lines are read, the rows of
// its listed products deleted and their lines replayed through the daily
// rate in date and posting order, so that a failure or a kill leaves every
// product wholly old or wholly new and other workstations wait for one group
// at most. A product not in the list (its first document saved since the
// list was read) keeps the rows its save wrote. A group that fails is rolled
// back and rebuilt one product a transaction up to the failing product.
// Products that have rows but no line lose their rows. A year without any
// store line is left as it is. The first failure stops the run (reported in
// the result after the rollback). newId must be the working company's (the
// daily rate keeps its rows).
RecalcResult RecalcWTRates(const db::ConnPtr& cnYear, const db::ConnPtr& cnDatSet, int newId, int oldId,
                           const Progress& progress = {}, qint64 groupLines = kGroupLines);

// The words of a failed run for the operator: the failing product by its
// code and name (from cnMst), why it failed in plain words, and which
// products kept their earlier rates; no statement and no row of data.
QString FailureText(const RecalcResult& r, const db::ConnPtr& cnMst);

}  // namespace wtrate

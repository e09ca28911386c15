// The weighted-average rate utilities without windows: which document and
// order kinds feed the moving average (WTRateDocSet, the company's settings
// file), and the rebuild of the daily rates (WTRate) of the year from the
// store postings.
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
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
    qint64 failedPrdId = 0; // the product whose rebuild failed (its old rows kept), or the first of a group whose fate is not known
    // A group whose commit went unanswered and that the server then said it
    // kept, when the run stopped after it: its last product.
    qint64 savedPrdId = 0;
    // A group whose commit went unanswered and whose fate the server could
    // not tell: its products, in the order of the run; and what tells,
    // once the server answers, whether it was kept (null when nothing can).
    QList<qint64> notKnown;
    std::shared_ptr<const db::CommitCheck> notKnownCheck;
    // The server showed that group's commit still under way when the run
    // stopped asking (its session inside the transaction): its fate is to
    // come from there.
    bool stillHeld = false;
    // On a failure: the products that kept their earlier rows, in the order
    // of the run (by id): the failing one first (when it kept them), then
    // those after it, or after the group whose fate is not known.
    QList<qint64> kept;
    std::optional<db::DbError> error;
};

// Lines of a group of products rebuilt in one transaction.
inline constexpr qint64 kGroupLines = 10000;

// Rebuilds the company's daily weighted-average rows. The products with a
// line or a row are listed once, in id order, and taken in groups of about
// groupLines lines: in one transaction a group's lines and its products'
// openings and orders are read (so one changed during the run is in the
// groups after it), the rows of its listed products deleted and their lines
// replayed through the daily rate in date and posting order, so that a
// failure or a kill leaves every product wholly old or wholly new and other
// workstations wait for one group at most: between groups the writers that
// wait for a file are let in first. A product not in the list (its first document saved since the
// list was read) keeps the rows its save wrote. A group that fails is rolled
// back and rebuilt one product a transaction up to the failing product.
// A group whose commit went unanswered (the user left the wait, or the
// session broke then) is not rebuilt again: the run stops there, once the
// server was asked whether it kept the group (inside a wait that is told and
// that the user may leave): kept, its products count as rebuilt (savedPrdId);
// not kept, it failed as a rolled-back group does; no answer, its products
// are notKnown (stillHeld when the server last showed the commit under way).
// A session lost otherwise stops the run at its group too.
// Products that have rows but no line lose their rows. A year without any
// store line is left as it is. The first failure stops the run (reported in
// the result after the rollback). newId must be the working company's (the
// daily rate keeps its rows).
RecalcResult RecalcWTRates(const db::ConnPtr& cnYear, const db::ConnPtr& cnDatSet, int newId, int oldId,
                           const Progress& progress = {}, qint64 groupLines = kGroupLines);

// The words of a failed run for the operator: the failing product by its
// code and name (from cnMst), why it failed in plain words, and which
// products kept their earlier rates, which have their new ones and, after
// an unanswered commit, whose new rates may or may not have been saved; no
// statement and no row of data.
QString FailureText(const RecalcResult& r, const db::ConnPtr& cnMst);

// The products of the group whose fate was not known (RecalcResult::notKnown)
// as the words name them, read from cnMst now: "P and the N products added
// to the product master after it up to Q".
QString NotKnownGroupWords(const RecalcResult& r, const db::ConnPtr& cnMst);
// The words once the server has told whether that group was kept, its
// products named from cnMst, or by `group` (NotKnownGroupWords read earlier).
QString NotKnownAnswerText(const RecalcResult& r, bool kept, const db::ConnPtr& cnMst);
QString NotKnownAnswerText(const RecalcResult& r, bool kept, const QString& group);

}  // namespace wtrate

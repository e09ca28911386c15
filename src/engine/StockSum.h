// The stock summary (StkSum): posted store quantities per product, company,
// year, day and document kind, with the number of posting lines summed.
//
// The document writer keeps it in the transaction that writes or removes the
// posting lines: removePosting before a posting's lines or header change,
// addPosting after its lines are written. The balances and movement
// quantities of one product read it in place of the posting lines.
//
// check compares the summary with the postings (the same sums recomputed);
// rebuild recomputes it. Both read and write through the connection only.
#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

namespace stocksum {

// Adds (sign +1) or takes away (sign -1) the lines of the store posting with
// that SF1 key, as they stand in SF2 and SF1 now. Inside the caller's write
// transaction (else db::DbError of kind Misuse).
void addPosting(const db::ConnPtr& cn, qint64 sf1Id);
void removePosting(const db::ConnPtr& cn, qint64 sf1Id);

struct CheckResult {
    qint64 rows = 0;          // summary rows holding lines
    qint64 postingLines = 0;  // posting lines counted in the summary
    qint64 differences = 0;   // product-day-kind sums that differ
    QStringList samples;      // the first few of them, as text
    bool ok() const { return differences == 0; }
};

// Compares the summary with the sums of the posting lines. Throws db::DbError
// when a read fails.
CheckResult check(const db::ConnPtr& cn);

// Recomputes the summary from the postings in one write transaction.
void rebuild(const db::ConnPtr& cn);

}  // namespace stocksum

// The opening stock of the year as data (kind 85, RefId "1"): of the store in
// OpStk, of goods lying with a party in OpStkPrty, one row per line of the
// opening-stock window. Rows are read and written for the working context's
// company and year on the year connection; errors are db::DbError.
#pragma once

#include <QList>
#include <QSet>

#include <optional>

namespace opstk {

struct Line {
    qint64 key = 0;  // the stored row (OpStkId / OpStkPrtyId); 0 for a line added since it was read
    int srNo = 0;
    qint64 prdId = 0;
    double qty = 0;
    qint64 unitId = 0;
    double rate = 0;
    bool operator==(const Line&) const = default;
};

// Where the rows live: the store (party 0) or one party.
struct Owner {
    bool party = false;
    qint64 actId = 0;
};

// The stored rows of the owner in key order; with `products` only the rows
// of those products.
QList<Line> Read(const Owner& owner, const std::optional<QSet<qint64>>& products = std::nullopt);

// What a Show put on screen: the rows read and the products they were read
// for (none: every product).
struct Shown {
    QList<Line> rows;
    std::optional<QSet<qint64>> products;
};

struct SaveOutcome {
    bool changed = false;  // the shown rows were saved again elsewhere: nothing written
    QList<qint64> keys;    // the keys of the lines, in order
};
// Writes the window's lines in one transaction: a line with a key rewrites
// that row in place (keeping its key, company, year, location and kind), a
// line without one (or whose row has gone meanwhile) is added under a new
// key; the rows of `removed` are deleted. Rows are only ever touched within
// the owner's company, year and party. With `shown`, nothing is written when
// the owner's rows of those products, read under the write lock, are no
// longer the rows that were shown (changed).
SaveOutcome Save(const Owner& owner, const QList<Line>& lines, const QList<qint64>& removed,
                 const std::optional<Shown>& shown = std::nullopt);

}  // namespace opstk

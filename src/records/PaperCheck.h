// A document's lines held against what its printed pages have room for
// (core/PaperFigures): each saving store checks its lines with it before
// writing, so a document that is saved always prints whole.
#pragma once

#include "platform/db/Database.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace docs {

// One line as the layouts print it.
struct PaperLine {
    qint64 prdId = 0;
    QList<double> summed;   // quantities printed and totalled, one per column
    QList<double> shown;    // quantities printed without a total (a bill's quantity per batch)
    double rate = 0;
    QList<double> amountOf; // the quantities an amount column multiplies by the rate
    bool totalOnly = false; // a line saved before that only adds to the totals
};

struct PaperRefusal {
    int line = -1;   // the line refused, -1 for a total
    QString text;    // "In row 2: Quantity can not be more than ..." (a total's: its words alone)
    QString words;   // the same without the row: "Quantity can not be more than ..."
};

// A note's line (its SPDet row) as the note's print and the registers show
// it: each quantity column it holds (Qty, Qty1, Qty2, Qty3, in any case)
// printed and totalled, its rate, and amounts on the quantity (a
// register's) and on the moved quantity `moved` (the note's own).
PaperLine NotePaperLine(const QVariantMap& det, const QString& moved);

// The first figure of the lines, or total of them, that the paper has no
// room for: "In row 2: Quantity can not be more than ...", or "The total
// amount (...) can not be more than ...". Reads the products' decimals from
// the masters; throws db::DbError.
std::optional<PaperRefusal> PaperRefusalOf(const QList<PaperLine>& lines);
// The same with the products read from `masters` (a merge's current masters).
std::optional<PaperRefusal> PaperRefusalOf(const QList<PaperLine>& lines, const db::ConnPtr& masters);

}  // namespace docs

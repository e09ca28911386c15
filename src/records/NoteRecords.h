// What the dispatch and receipt saves write and read besides the document
// itself: the number checked again inside the save's transaction and the
// quantities a stored note moved, for the daily weighted-average rates.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace notes::save {

// Inside the open transaction: the number if no document of the kinds holds it
// under the prefix, otherwise the next free one.
double freeNumber(const QList<int>& kinds, const QString& prefix, double no);
// A stored line as the daily weighted-average rate saw it.
struct Moved {
    QDate date;
    qint64 prdId = 0;
    double qty = 0;
};
// The quantities that a stored note moved, line by line: a receipt's
// accepted quantity, a dispatch's quantity (none for spId 0).
QList<Moved> storedMoves(qint64 spId, bool receipt);
// Takes the stored quantities out of the daily rates and puts the new ones
// in (a receipt by modes 3 and 1, an issue by modes 4 and 2), so that the
// day's balance follows edits and deletes. Each update is a transaction of
// its own and reports its own failure.
void updateRates(const QList<Moved>& removed, const QList<Moved>& added, bool receipt);

}  // namespace notes::save

// The number of a new note, checked again inside the save's transaction.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace notes::save {

// Inside the open transaction: the number if no document of the kinds holds it
// under the prefix, otherwise the next free one.
double freeNumber(const QList<int>& kinds, const QString& prefix, double no);

}  // namespace notes::save

// The value of the company's stock, or of one product group, at a date.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

class QProgressBar;

// which "OP" (before the day) or "CL" (up to the day); method 1 to 5 picks
// the rate (1 last purchase, 2 last sale, 3 master purchase, 4 master sale,
// 5 net rate of the last purchase; 1, 3 and 5 fall back to the opening rate
// and to kind 147). grpId 0: every product. A product whose quantity is 0 or
// less adds nothing. kStockUnknown when a product's stock could not be read
// (reported by the balance). Throws db::DbError when the products cannot be read.
double GetStockValue(const db::ConnPtr& cnMst, const db::ConnPtr& cnYear, const QDate& date, int method, qint64 grpId,
                     const QString& which, QProgressBar* progress);

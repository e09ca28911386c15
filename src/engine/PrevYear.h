// The company's previous financial year: the one that ends on the day before
// a given date, for look-ups that find nothing in the current year.
#pragma once

#include "platform/db/Database.h"

#include <QDate>

// True when the company has a year in OldMst (on the system connection
// given) whose last day is frDt - 1. oldId is not read. A failing query is
// reported under "Information message" and gives false.
bool HasPrevYear(const QDate& frDt, int newId, int oldId, const db::ConnPtr& cnSysDb);

// A new connection to the database of the company's year that ends on
// frDt - 1, or none (nullptr) when there is no such year, its file name does
// not lie inside the program folder, or the file cannot be opened (the
// failure is reported under "Information message"). The caller owns it.
db::ConnPtr OpenPrevYearConn(const QDate& frDt, int newId, int oldId, const db::ConnPtr& cnSysDb);

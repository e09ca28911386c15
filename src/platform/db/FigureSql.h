// Exact sums of figures in SQL, the same on both back ends:
//   figsum(x)     the exact decimal sum of the figures of x (FigureSum),
//                 as the double nearest it; NULL over no value, as sum();
//   figadd(a, b)  the exact sum of the figures of a and b, as the double
//                 nearest it; NULL when either is NULL, as a + b.
// A file registers them on each connection; a server's statements carry
// them as numeric arithmetic (its float8-to-numeric cast reads a double on
// 15 significant digits, the figure's reading) rewritten here.
#pragma once

#include <QString>

struct sqlite3;

namespace db {

// Registers figsum and figadd on a file's connection.
void RegisterFigureFunctions(sqlite3* handle);

// The statement with figsum(...) and figadd(...) written as the server's
// numeric arithmetic; any other text unchanged.
QString FigureFunctionsForServer(const QString& sql);

}  // namespace db

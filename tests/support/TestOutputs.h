// Where a test writes its pictures, PDFs and texts.
#pragma once

#include <QString>

// The test program's own temporary folder (also where file outputs named
// without a folder go), removed when the program ends; the processes it
// starts share it. Never a fixed name in /tmp: two runs at once, or a run by
// another user, would meet there.
QString TestOutputFolder();
QString TestOutputPath(const QString& name);

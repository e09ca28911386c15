// Plain-text bills for an 80-column dot-matrix printer: one document of the
// suite's billing kinds (7 sales invoice, 12 purchase return, 8 purchase
// voucher, 9 goods received note, 10 delivery challan, 11 sales return) as a
// header for its kind, the item lines (names longer than 40 characters go on
// over continuation lines, the item area padded to 25 lines) and a footer
// with taxes (7, 12, 8, 11) or a plain one (9, 10), the net amount also in
// words. The text carries the printer's codes 14 (double width), 15
// (condensed) and 18 (condensed off).
//
// The bill is written to the print file of the user (BillTextFile, a folder
// of its own in the system's temporary folder) and handed to the text printer
// through the raw print layer (the default queue stands for the printer
// port). A quantity wider than its column of 4 is never cut: it takes room
// from the rate column beside it. The plain footer's "Net Amount" is the same
// net amount as the words (after the header's discount, tax and charges).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Prints the document G.lngPrnTrnId as the kind G.intRptDocId. False, with a
// message, when the document no longer exists ("Bill is deleted by
// somebody."), when the file cannot be written, or when the printer refuses
// it.
bool PrintBillText();
bool PrintBillText(qint64 spId, int kind);

// The lines of the bill (without line ends). Empty for a kind without a
// layout; `found` false when the document does not exist. Throws db::DbError.
QStringList BillTextLines(qint64 spId, int kind, bool* found = nullptr);

// The print file: "pur.txt" in the user's own folder of the temporary folder.
QString BillTextFile();

// What hands the finished file to the printer (tests put their own in
// place; an empty function restores the raw print layer's default queue).
using BillTextSender = std::function<bool(const QString& file, QString* error)>;
void SetBillTextSender(BillTextSender sender);

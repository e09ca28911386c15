// Making a note from the pending lines of earlier documents: what the
// dispatch and the receipt windows share.
//
//   LoadFromLink  the link button: a party, a link definition, the pending
//                 lines of the party under it; a window that took lines is
//                 marked linked and keeps its date and party
//   FillLines     the ticked lines of the pending-lines dialog become the
//                 grid's lines (number, product, unit, source offer); the
//                 window's grid writes its own cells of each line
//   CopyHeader    the references of the first line's source document (order,
//                 invoice or bill, DC, LR, vehicle, transport) into the header
#pragma once

#include <QString>

#include <functional>

class QProgressBar;

namespace ui {
class FlexGrid;
}

namespace notes {

class frmNote;

namespace link {

// The product of a pending line as the masters hold it (empty when gone).
struct LinkedProduct {
    qint64 id = 0;
    QString code, name;
    int decimals = 2;   // the quantity decimals (engine's PrdQtyDec)
    qint64 unitId = 0, unit2Id = 0;
    double conv = 0;    // to the second unit
    QString unitName;
};

// The short name of a unit; empty when there is none.
QString UnitName(qint64 unitId);

// The link button of every note window.
void LoadFromLink(frmNote& w);

// Replaces the item grid's lines by the ticked rows of the selection table
// (rows from 1; columns 0 PrdId, 1 balance, 2 rate, 3 LnkNew2Id, 4 LnkNew1Id,
// 5 "1" ticked, 6 POSrNo, 7 DocQty, 8 SpDetId): writes each line's number,
// product id, code, name, unit id and name and its source offer (the column
// before the balance), then calls cells(row, selRow, product) for the rest,
// and ends the grid with the numbered entry row. A line taken raises
// blnLinesLoaded and blnLinked. pg, when given, follows the selection rows.
// Returns the number of lines taken.
int FillLines(frmNote& w, const ui::FlexGrid* sel, QProgressBar* pg,
              const std::function<void(int row, int selRow, const LinkedProduct& p)>& cells);

// Copies the references of the source offer's document into the header, by
// the offer's type (a sales order, a document of a known type code) and the
// boxes the window has.
void CopyHeader(frmNote& w, qint64 lnkNew1Id);

}  // namespace link
}  // namespace notes

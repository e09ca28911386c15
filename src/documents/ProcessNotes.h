// What the saves of the process notes write beyond their base design: the
// dispatch for process (130) and the dispatch of process return (173).
//
//   Header     130: the bill (File1Id), its output product (Act2Id) and the
//              output quantity (AmtRct); 173: none of them (Act2Id 2)
//   Line       130: the per-bill or source balance (Qty4) and the second
//              unit (Qty5, Unit2Id);
//              173: the long set of a line, the received line it returns
//   BillOffer  130 with a bill: the one line it offers, the bill's output in
//              the bill's unit system
//
// The hooks are keyed by grid family (Process is 130, PrRet 173); whether a
// kind stores rates or posts its unit is in the kind table. The receipt side
// (172, 126) is written by ReceiptSave.
#pragma once

#include "records/DocWriter.h"
#include "records/LinkModel.h"

#include <optional>

namespace notes {

class frmNote;

namespace process {

void Header(const frmNote& w, docs::Row& sp);
void Line(const frmNote& w, int row, docs::DocLine& line);
std::optional<docs::links::LinkLine> BillOffer(const frmNote& w);

}  // namespace process
}  // namespace notes

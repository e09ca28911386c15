// The entry windows' checks that a document's figures fit on its printed
// pages (core/PaperFigures): a line's as a quantity, rate or amount is typed
// into a grid, the whole document's (lines and totals) at the save.
#pragma once

#include "records/PaperCheck.h"

#include <QtGlobal>

namespace ui {
class FlexGrid;
}

namespace docwin {

// The quantity of the product, the rate and their amount (as the line shows
// it) fit on paper; otherwise the refusal is shown ("Validation message")
// and the answer is false. A product whose decimals cannot be read is
// reported (QtyDecOf) and refused.
bool LineFitsPaper(qint64 prdId, double qty, double rate);

// The document's lines and totals fit on paper; otherwise the refusal is
// shown ("Validation message"), the grid's row of a refused line (line i
// is row i + 1) is made current, and the answer is false. Throws
// db::DbError when the masters cannot be read.
bool DocumentFitsPaper(const QList<docs::PaperLine>& lines, ui::FlexGrid* grid);

}  // namespace docwin

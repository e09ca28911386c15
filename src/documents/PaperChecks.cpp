/*
 * The figures are judged by the paper rules and paper::Fits shows the refusal; the document check
 * then points at the refused line.
 */
#include "documents/PaperChecks.h"

#include "core/PaperFigures.h"
#include "documents/DocWindowBase.h"
#include "platform/ui/FlexGrid.h"

namespace docwin {

bool LineFitsPaper(qint64 prdId, double qty, double rate)
{
    const std::optional<int> dec = QtyDecOf(prdId);
    if (!dec)
        return false;
    return paper::Fits(paper::LineRefusal(qty, *dec, rate));
}

bool DocumentFitsPaper(const QList<docs::PaperLine>& lines, ui::FlexGrid* grid)
{
    const std::optional<docs::PaperRefusal> bad = docs::PaperRefusalOf(lines);
    if (!bad)
        return true;
    paper::Fits(bad->text);
    if (grid && bad->line >= 0 && bad->line + 1 < grid->rows()) {
        grid->setRow(bad->line + 1);
        grid->setFocus();
    }
    return false;
}

}  // namespace docwin

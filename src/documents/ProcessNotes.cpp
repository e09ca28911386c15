/*
 * Adds the columns of two grid families to the caller's row and line, read straight from the
 * window's boxes and grid cells. For any other family both stay as they came and BillOffer gives
 * nothing. No figure is checked or reported here, so the values must be validated before the save
 * calls these.
 */
#include "documents/ProcessNotes.h"

#include "core/LibFun01.h"
#include "documents/frmNote.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"

#include <QLineEdit>

namespace notes::process {

namespace {
// A negative column is one the family's grid does not have; it counts as 0 and the grid is not
// read.
double cellNum(const frmNote& w, int row, int col) { return col < 0 ? 0 : Val(w.Fg->textMatrix(row, col)); }
// 0 means no bill, also in a window that has no bill box; BillOffer relies on this to offer
// nothing.
qint64 billOf(const frmNote& w) { return w.TxtBomNo ? qint64(Val(ui::Tag(w.TxtBomNo))) : 0; }
}  // namespace

void Header(const frmNote& w, docs::Row& sp)
{
    const GridFamily family = w.kind().family;
    if (family == GridFamily::Process) {
        sp.insert(QStringLiteral("File1Id"), billOf(w));
        sp.insert(QStringLiteral("Act2Id"), qint64(Val(ui::Tag(w.TxtProduct))));
        sp.insert(QStringLiteral("AmtRct"), Val(w.TxtQty->text()));
    } else if (family == GridFamily::PrRet) {
        sp.insert(QStringLiteral("File1Id"), 0);
        sp.insert(QStringLiteral("Act2Id"), 2);
        sp.insert(QStringLiteral("AmtRct"), 0);
    }
}

void Line(const frmNote& w, int row, docs::DocLine& line)
{
    const GridColumns& c = ColumnsOf(w.kind().family);
    if (w.kind().family == GridFamily::Process) {
        line.det.insert(QStringLiteral("Qty4"), cellNum(w, row, c.srcBal));
        line.det.insert(QStringLiteral("Qty5"), cellNum(w, row, c.convQty));
        line.det.insert(QStringLiteral("Unit2Id"), qint64(cellNum(w, row, c.unit2Id)));
    } else if (w.kind().family == GridFamily::PrRet) {
        for (const char* col : {"MRPRate", "RetlCode", "STax1Rate", "STax1Val", "EDRate", "EDVal", "PackChrgRate",
                                "PackChrgVal", "Add1Rate", "Add1Val", "ECessRate", "ECessVal", "HECessRate", "HECessVal",
                                "Qty6"})
            line.det.insert(QLatin1String(col), 0);
        line.det.insert(QStringLiteral("SPDetExt"), QString());
        line.det.insert(QStringLiteral("DRemark"), QStringLiteral(" "));
        line.det.insert(QStringLiteral("LnkSPDetId"), qint64(cellNum(w, row, c.extra16)));
    }
}

std::optional<docs::links::LinkLine> BillOffer(const frmNote& w)
{
    if (w.kind().family != GridFamily::Process || billOf(w) <= 0)
        return std::nullopt;
    // The output counted in its second unit offers the second quantity; a
    // bill without a unit setting counts in the first.
    const double qty = w.strBOMUnitSys == QLatin1String("2") ? Val(w.txtQty2->text()) : Val(w.TxtQty->text());
    // With 10 in TxtQty and 25 in txtQty2, unit system "2" offers 25, while "1" or an empty
    // setting offers 10; the rate is the same either way.
    return docs::links::LinkLine{qint64(Val(ui::Tag(w.TxtProduct))), qty, Val(w.txtRate->text()), QString(), 0, 0};
}

}  // namespace notes::process

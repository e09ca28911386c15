// The bill-of-materials header of the dispatch for process (130) and the
// receipt for process (172): the bill picked with CmdBOM fills the header
// (bill, output product, output quantity; in 130 also the bill's date, the
// quantity in the output's second unit and its purchase rate) and the item
// grid with the bill's inputs; the quantity typed for the output scales the
// lines.
//
//   LoadBill     the header and the lines from a bill (nothing changes for a
//                bill without lines)
//   Rescale      every line = typed quantity x per-bill quantity (hidden
//                column 16) / the bill's output quantity (the tag of TxtQty);
//                a base of 0 or none is refused with a message
//   Qty2         130: the second-unit quantity converted back into the first
//                by the output's factor, held against the stock
//   ShowSaved    a saved document shown again: the bill's rate (130) and the
//                per-bill quantities of the lines (172) come back, so editing
//                the quantity scales from the bill
//   cmdDocAdj    130: the document adjustment report of the document shown
//
// The window (frmNote) keeps the state in its controls' texts and tags; this
// object is its child "bomHeader", created at load for the two kinds.
#pragma once

#include <QObject>
#include <QVariantMap>

namespace notes {

class frmNote;

class BomHeader : public QObject {
    Q_OBJECT
public:
    explicit BomHeader(frmNote* w);

    // The header of the window, or nullptr (a kind without a bill).
    static BomHeader* of(const QWidget* w);

    // CmdBOM: the bill search, then LoadBill with the chosen bill.
    void CmdBOMClick();
    // Fills the header and the grid from the bill; false when the bill has
    // no lines (or cannot be read) and nothing changed.
    bool LoadBill(qint64 bom1Id);
    // A bill is loaded (the tag of TxtBomNo above 0).
    bool loaded() const;

    // The lines scaled to the quantity in TxtQty; false (after a message
    // when report is true) when the bill's output quantity is 0 or unknown.
    bool Rescale(bool report = true);
    // Leaving TxtQty; false keeps the focus there.
    bool TxtQtyValidate();
    // Leaving txtQty2 (130).
    void TxtQty2Validate();
    // The document adjustment report of the shown document (130).
    void CmdDocAdjClick();
    // A saved document: the header from its SP row (before its lines are
    // shown), then, after the lines, what the lines need of the bill.
    void ShowHeader(const QVariantMap& sp);
    void ShowSaved(qint64 spId);
    // Enables the report button when a document is shown and the report exists.
    void enableReport(bool shown);

    // The class of the report window that cmdDocAdj opens.
    static const char* const kReportClass;

private:
    void refreshQty2();
    void calcNet();
    bool refuseBase();

    frmNote* m_w;
    bool m_dispatch;
};

}  // namespace notes

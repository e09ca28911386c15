// The item grid of the eight receipt note windows: the item-grid controller
// with the receipt layouts' column tables and cell rules.
//
//   product      by code (the text editor) or by name (CboPrd): id, code,
//                name, unit, quantity decimals, and the window's own cells
//                (default rate of 125/199, second unit of 126, product to
//                return of 172)
//   unit         CboUnit: the unit's short name and id
//   quantities   rounded to the product's decimals as they are typed;
//                challan >= received >= accepted, rejected = received -
//                accepted; a linked line's challan not above its balance
//   rate/amount  125/199 and 172 keep rate x accepted = amount (a typed
//                amount gives the rate, and the amount follows from it)
//   row check    a product line needs an accepted quantity and quantities
//                that add up
//
// The window (frmNote) keeps its state; the rules read it (new document,
// Edit, linked, rate-only edit, link-only rule, bill of materials).
#pragma once

#include "core/ItemGrid.h"
#include "records/NoteKinds.h"

#include <QObject>

#include <optional>

namespace notes {

class frmNote;

class ReceiptGrid : public QObject {
    Q_OBJECT
public:
    explicit ReceiptGrid(frmNote* w);

    ui::ItemGrid* grid() const { return m_grid; }
    const GridColumns& cols() const { return m_c; }
    // The column after which Enter goes on to the next row (intLastCol).
    int lastCol() const;

    // ---- the cell rules (row, typed text) -> accepted
    bool FindPrdByCode(int row, const QString& text);
    bool ProductByName(int row, const QString& text);
    bool ReturnProductByName(int row, const QString& text);
    bool UnitByName(int row, const QString& text);
    bool SetChlQtyCell(int row, const QString& text);
    bool SetRcvdQtyCell(int row, const QString& text);
    bool SetRejQtyCell(int row, const QString& text);
    bool SetAccQtyCell(int row, const QString& text);
    bool SetRateCell(int row, const QString& text);
    bool SetAmtCell(int row, const QString& text);
    bool SetConvQtyCell(int row, const QString& text);
    bool ValidateGridRow(int row);
    void CalcConvQty(int row);

    // The bill of materials in which the product is an input, valid at the
    // document date: the quantity to return per unit, product to return.
    void GetBOMRatio(qint64 prdId);
    void LoadBOMOutput(int row, qint64 prdId);
    double dblIPQty = 0, dblOPQty = 0;

    // Replaces the lines by the ticked pending lines of the selection table
    // (rows from 1: PrdId, balance, rate, LnkNew2Id, LnkNew1Id, ticked "1",
    // POSrNo, DocQty, SpDetId) and copies the first source's references into
    // the header.
    void ShowGrid(const ui::FlexGrid* sel);

    // The window's grid of the kind, or nullptr (a dispatch window).
    static ReceiptGrid* of(const QWidget* w);

private:
    double num(int row, int col) const;
    void set(int row, int col, const QString& text);
    void setQty(int row, int col, double v);
    // The decimals of the row's product; none after a failed read (reported).
    std::optional<int> prdDecimals(int row) const;
    int decimals(int row) const;
    void fillProduct(int row, qint64 prdId, bool byName);
    void afterAccepted(int row);
    // The line's amounts at the rate, the challan and the accepted quantity's,
    // fit on paper; otherwise the refusal is shown.
    bool amountsFit(double chl, double acc, double rate) const;
    // The quantities the line would keep fit on paper at its rate, once the
    // user opened the line's rate or amount cell.
    bool quantitiesFit(int row, double chl, double acc) const;
    // A rate or amount typed as `typed` (v, or the rate an amount gives) may
    // be kept; a refusal says why, `negative` for a value below 0.
    bool figureTaken(const QString& typed, double v, const QString& negative) const;
    // Writes a proposed rate as the rate cell shows it (two decimals) and the
    // amount from it: the line's one amount, the same on screen, on file and
    // in print.
    void setRate(int row, double rate);
    void calcAmount(int row);
    void setRetQty(int row, bool plain);
    bool keyAllowed(int row, int col, int key);
    bool cellAllowed(int row, int col) const;
    bool bomChosen() const;
    void removeLine(int row);

    frmNote* m_w;
    GridFamily m_family;
    const GridColumns& m_c;
    ui::ItemGrid* m_grid = nullptr;
};

}  // namespace notes

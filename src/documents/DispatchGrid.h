// The item grid of the nine dispatch note windows: the column table and the
// rules that the item-grid controller (ItemGrid) runs for them.
//
//   columns   the editor kind of every column (the kind's arrColSet), the form
//             a value is stored in, the Enter cycle and the move after a commit
//   products  by code (the code cell) and by name (the product combo), with
//             the unit, the quantity decimals, the second unit, the balance
//             shown in "Bal Stk" and, by name, a proposed quantity and rate
//   quantity  rounded to the product's decimals as it is typed, held against
//             the product's closing stock of the document date (the kind's
//             stock-control rule) and against the pending balance of the
//             line's source in a document made from a link
//   rate and amount compute each other (a typed amount keeps quantity x the
//             rounded rate); pack count, remark and removal reason
//             are stored as typed; unit and pack are found by name
//   rows      the row check, deletion and the net amount
//   link fill the lines taken from the pending lines of earlier documents
//
// The window (frmNote) keeps the document state; the grid reads it each time.
#pragma once

#include "core/ItemGrid.h"
#include "records/NoteKinds.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <optional>

class QProgressBar;

namespace ui {
class FlexGrid;
}

namespace notes {

class frmNote;

class DispatchGrid : public QObject {
    Q_OBJECT
public:
    explicit DispatchGrid(frmNote* w);

    ui::ItemGrid* controller() const { return m_grid; }
    const GridColumns& cols() const { return m_c; }

    // The balance that the last stock check found (the sale's save reads it).
    double dblRowBalStk = 0;

    // The product's closing stock on the document date with the document's
    // own saved postings of it added back while a saved document is edited;
    // kStockUnknown when the stock engine could not compute it.
    double RowBalance(qint64 prdId) const;

    // The commit rules (the typed text; true accepts).
    bool FindPrdByCode(int row, const QString& text);
    bool SetQtyCell(int row, const QString& text);
    bool SetQty2Cell(int row, const QString& text);
    bool SetRateCell(int row, const QString& text);
    bool SetAmtCell(int row, const QString& text);
    bool SetTextCell(int row, int col, const QString& text);
    bool CommitProduct(int row, const QString& text, bool withName);
    bool CommitUnit(int row, const QString& text);
    bool CommitPack(int row, const QString& text);

    // The ticked pending lines of the selection table become the lines, each
    // with its whole balance and its offered rate (1 when none), tied to its
    // source; the first source's references go into the header.
    void ShowGrid(const ui::FlexGrid* sel, QProgressBar* pg);

    bool ValidateGridRow(int row);
    void DeleteGridRow(int row);
    void CalcNetAmt();

private:
    bool editing() const;
    bool bomLoaded() const;
    bool linked() const;
    void fillProduct(int row, qint64 prdId, const QString& name, bool byName);
    qint64 findUnit(const QString& text) const;
    void leaveProduct(bool& cancel);
    void leaveUnit(bool& cancel);
    bool refuse(const QString& text, const QString& title);
    QString balanceText(int row, double balance) const;
    // The quantity decimals of the row's product; none after a failed read
    // (reported).
    std::optional<int> rowDecimals(int row) const;
    // Writes a quantity the line keeps with its product's decimals (or every
    // decimal it holds), and the amount from it.
    void setQty(int row, double q, int decimals);
    // The stock check of the quantity (or converted quantity) dq; false refuses.
    bool checkStock(int row, double dq);
    QDate docDate() const;

    frmNote* m_w;
    const NoteKind& m_k;
    const GridColumns& m_c;
    ui::ItemGrid* m_grid = nullptr;
};

}  // namespace notes

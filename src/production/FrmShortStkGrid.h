// The item grid of the shortage, excess and opening-stock windows: the
// columns Sr., code, name, quantity, unit, rate, amount and the hidden
// product and unit ids (the opening stock adds the stored row's key), on the
// item-grid controller, with the rules of the product code and name, the
// unit list, and quantity (rounded to the product's decimals as it is
// typed), rate and amount (a typed amount keeps quantity x the rounded rate).
#pragma once

#include "documents/DocWindowBase.h"
#include "core/ItemGrid.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace ui {
class ComboBox;
class FlexGrid;
}  // namespace ui

namespace stkgrid {

enum Col { Sr = 0, Code = 1, Name = 2, Qty = 3, Unit = 4, Rate = 5, Amount = 6, PrdId = 7, UnitId = 8, Key = 9 };

// The product and unit look-ups of the document windows.
using docwin::PrdIdByCode;
using docwin::PrdIdByName;
using docwin::Product;
using docwin::ReadProduct;
using docwin::UnitIdByName;

// Opens the stock print dialog (RptStock) modally for the kind (82, 83, 85).
void PrintStock(QWidget* owner, int docId);

struct Options {
    bool opening = false;        // the opening-stock grid (ten columns, totals, no quantity gate)
    bool excess = false;         // a missing name goes to the quick creation of the library first
    int rateKind = 2;            // default rate: 1 purchase, 2 sales
    bool formatRate = true;      // default rate shown with two decimals (else as the plain number)
    double defaultQty = 1;       // a new line's quantity (shown with the product's decimals)
    std::function<QDate()> rateDate;  // date of the default rate
    std::function<bool()> canEdit;
    std::function<bool(qint64 prdId, int row)> refuseProduct;  // a duplicate check (shows its own message)
    std::function<void(int row)> removing;           // a line is about to be removed
    std::function<void()> changed;                   // quantities or amounts changed
    std::function<bool(int row)> validateRow;
};

class StkGrid : public QObject {
    Q_OBJECT
public:
    StkGrid(ui::FlexGrid* fg, QLineEdit* txtGrid, ui::ComboBox* cmbPrd, ui::ComboBox* cmbUnit, Options options,
            QObject* parent = nullptr);

    ui::ItemGrid* grid() const { return m_grid; }
    // Headings, column widths and one empty entry row "1".
    void setup();
    // Puts a product into a row with the default quantity, unit and rate;
    // typedCol is the column the operator typed (its cell is left to the caller).
    void fillRow(int row, const Product& p, int typedCol);
    // Removes a line unless it is the entry row, which is only emptied.
    void removeLine(int row);
    // The rows that hold a product.
    QList<int> lineRows() const;
    // Sum of a column over the lines.
    double sum(int col) const;
    // A quantity (already rounded to the product's decimals) as the grid
    // shows it, typed or saved: it reads back as the quantity.
    QString qtyText(double qty, int decimals) const;

private:
    bool commitCode(int row, const QString& text);
    bool commitName(int row, const QString& text);
    bool commitUnit(int row, const QString& text);
    bool commitQty(int row, const QString& text);
    bool commitRate(int row, const QString& text);
    bool commitAmount(int row, const QString& text);
    qint64 askToCreate(const QString& name);
    QString money(double v) const;
    void changed();

    ui::FlexGrid* m_fg;
    ui::ComboBox* m_prd;
    ui::ComboBox* m_unit;
    Options m_opt;
    ui::ItemGrid* m_grid = nullptr;
};

}  // namespace stkgrid

// The extra fields of a product in the product dialog: the grid Fg, one line
// per field of the company, and its in-cell value list cmbVal, which offers
// the values already used for the field and can add a new one. Each field's
// validity code decides which keys the value takes and what is refused on
// Enter and at save. Field 8 is derived from fields 3, 4 and 5.
#pragma once

#include "platform/db/Database.h"

#include <QObject>
#include <functional>

class QWidget;
namespace ui {
class ComboBox;
class FlexGrid;
}

class PrdFldGrid : public QObject {
    Q_OBJECT
public:
    enum Col { ColSr = 0, ColName = 1, ColVal = 2, ColFldId = 3, ColValid = 4 };

    // The controls are made as children of the window; prdTypeId gives the
    // dialog's product type id for the derived field.
    PrdFldGrid(QWidget* window, std::function<int()> prdTypeId);

    ui::FlexGrid* Fg;
    ui::ComboBox* cmbVal;

    // One line per field of the company, with empty values, or with the
    // product's stored values.
    void fillNew();
    void fillFor(qint64 prdId);
    // Empties every value; the lines stay.
    void clearValues();
    // The save check: false (after the message, on that line's value) at the first refusal.
    bool check();
    // Writes one PrdDetFld row per line inside the caller's transaction.
    void write(const db::ConnPtr& cn, qint64 prdId) const;
    void CalcDerivedFld();
    void hideEditor();

private:
    void fgKeyPress(int& key);
    void cmbValKeyPress(int& key);
    bool CommitExtraCell(const QString& text);
    QString lineCode() const;

    QWidget* m_window;
    std::function<int()> m_prdTypeId;
};

// "Bill Wise Adjustment": the view of the bill-wise service (BillWise.h).
// PopGrid hands it one document's amount on one account and a mode ("1" a
// new document, "2" a saved one whose adjustments are edited, "3" a document
// being removed); the window lists the account's open bills, lets the amount
// be spread over them and saves. It works the same shown or not, so a caller
// may drive it through its handlers.
#pragma once

#include "utilities/BillWise.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class FlexGrid;
}

class FrmBilAdjDoc : public QWidget {
    Q_OBJECT
public:
    explicit FrmBilAdjDoc(QWidget* parent = nullptr);

    // Stores the document and runs the mode: load pending bills (1), load
    // the saved adjustments (2) or undo them (3). false when a read or the
    // undo failed (reported).
    bool PopGrid(const db::ConnPtr& QVMst, const db::ConnPtr& QVCon, int QVNewId, int QVOldId, qint64 QVActId,
                 const QString& SvActEff, int LocId, int QVDocId, const QString& QVDocPref, qint64 QVDocNo,
                 const QDate& QVDocDate, const QDate& QVDueDate, const QString& QVActEff, qint64 QVFile1Id, double QVAmt,
                 const QString& Stts);
    // Lowers the document's own open bill to the amount PopGrid was given.
    bool SaveNegative();

    void CmdAdjustClick();
    void ChZeroClick();
    // Save & Close: true when saved (the window then closes).
    bool CmdSaveCloseClick();
    // Commits a typed amount for the current row; false when refused.
    bool commitEditor(const QString& text);

    const billwise::BillState& state() const { return m_state; }
    const billwise::BillDoc& document() const { return m_doc; }

    ui::FlexGrid* Fg = nullptr;
    QLineEdit* txtGrid = nullptr;
    QLabel* lblAccount = nullptr;
    QLabel* lblTotal = nullptr;
    QLabel* lblAdjust = nullptr;
    QLabel* lblUnAdjust = nullptr;
    QLabel* lblAdjBy = nullptr;
    QLabel* lblPreAmt = nullptr;
    QCheckBox* ChZero = nullptr;
    QPushButton* CmdAdjust = nullptr;
    QPushButton* CmdSaveClose = nullptr;

private:
    void showGrid();
    void ShowAdjTotals();
    void ShowGridEditor(int keyAscii);
    void reportSaveError(const db::DbError& e);

    billwise::BillDoc m_doc;
    billwise::BillState m_state;
};

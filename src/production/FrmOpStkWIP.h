// The opening stock window: the quantity and rate of each product at the
// start of the year, in the store (intDecide 1, OpStk) or lying with one
// party (intDecide 2, OpStkPrty). Show lists the stored rows of the chosen
// main group or group (or of every product); the grid is edited at any time;
// Save writes the shown lines back in one transaction (rows still shown are
// rewritten, new lines added, removed lines deleted).
//
// In party mode Show and Save need a party, and the party boxes stay locked
// from Show until the save, so one party's lines are never saved under
// another party or into the store.
#pragma once

#include "records/FrmOpStkWIPDoc.h"

#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ui {
class ComboBox;
class FlexGrid;
}  // namespace ui

namespace stkgrid {
class StkGrid;
}

class FrmOpStkWIP : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int intDecide READ intDecide WRITE setIntDecide)

public:
    // decide: the mode (setIntDecide); the store's window (1) does not read
    // the party list, 0 (decided later) reads it.
    explicit FrmOpStkWIP(int decide = 0, QWidget* parent = nullptr);
    // The settings or the lists could not be read at load: the window is not opened.
    bool loadFailed() const { return m_loadFailed; }

    int intDecide() const { return m_decide; }
    // 1 the store (the party boxes hidden), 2 a party.
    void setIntDecide(int mode);

    // ---- operations
    void ClearForm();
    void CmdShowClick();
    void CmdSaveClick();
    void CmdPrintClick();
    void CmdCloseClick();
    void CmdSearchClick();
    bool ValidatePartyCode();
    bool ValidatePartyName();
    void FillSubGrpCombo();
    void CalcTotals();
    void FillSearchCombo();
    bool ValidateSearchText();

    // The selection of the last Show: "NOT" for every product, else the ids.
    QString strPrdIdList;
    // Keys of stored rows whose lines were removed since the last Show.
    QList<qint64> arrDelBookmarks;
    bool blnNewParty = false;
    stkgrid::StkGrid* stkGrid() const { return m_grid; }

    // ---- controls (objectName = the name below)
    QLabel* lblParty = nullptr;
    QLineEdit* TxtParty = nullptr;
    ui::ComboBox* CboParty = nullptr;
    ui::ComboBox *cboMnGrp = nullptr, *cboSubGrp = nullptr;
    QPushButton* cmdShow = nullptr;
    ui::FlexGrid* Fg = nullptr;
    QLineEdit* txtGrid = nullptr;
    ui::ComboBox *cmbPrd = nullptr, *CmbUnit = nullptr;
    QLabel *lblTotQty = nullptr, *LblTotAmt = nullptr;
    QPushButton *CmdSave = nullptr, *CmdClose = nullptr, *CmdPrint = nullptr, *CmdSearch = nullptr;
    ui::ComboBox* CboSrchPrd = nullptr;
    QProgressBar* pg = nullptr;
    QLabel* pic = nullptr;

private:
    void build();
    // Reads the lists; false (after one message) when they can not be read.
    bool FormLoad();
    bool LoadProducts();
    void ShowOpStock();
    bool IsDupProduct(qint64 prdId, int row);
    // OpStkDupCheck: character 7 of the company's NewRes1 as a number; a
    // failed read raises db::DbError.
    static int ReadDupCheck();
    qint64 partyId() const;
    void status(const QString& text);
    void report(const std::exception& e);

    int m_decide = 0;
    bool m_partyLocked = false;
    bool m_loadFailed = false;
    // The rows the last Show put on screen: a save over rows saved elsewhere
    // since then is refused.
    std::optional<opstk::Shown> m_shown;
    QSet<qint64> m_products;
    stkgrid::StkGrid* m_grid = nullptr;
};

// The dated rates of one product: for each date a general purchase and sales
// rate and any number of party rates, in PrtyWRate.
#pragma once

#include "masters/PrdDatedDialog.h"

class frmPrdRate : public PrdDatedDialog {
    Q_OBJECT
public:
    explicit frmPrdRate(QWidget* parent = nullptr);

    QLineEdit* txtPurRate;
    QLineEdit* txtSalRate;

    enum Col { ColSr = 0, ColCode = 1, ColName = 2, ColPur = 3, ColSal = 4, ColActId = 5 };

    // Shows the product's latest date (or nothing when it has no rates).
    void ShowLatestRates();
    void ShowRatesForDate();
    // Column 1: the party of the typed code; false (reported) when none.
    bool FindPartyByCode(const QString& text);
    // Removes a line; the lines below move up and keep the numbering.
    void DeleteGridRow(int row);

protected:
    void ClearForm() override;
    void ShowForDate() override { ShowRatesForDate(); }
    void StartAdding() override;
    void SetEntryEnabled(bool on) override;
    void WriteRows(const db::ConnPtr& cn, const QString& isoDate) override;
    void OpenSearch() override;
    bool CommitGridCell(int col, const QString& text) override;
    int NextColAfterCommit(int col) const override { return col == ColSal ? ColCode : col + 1; }
    void GridKeyPress(int& key) override;
    bool IsTextCol(int col) const override { return col == ColCode; }

private:
    void resetGrid();
    // Adds a numbered line when the last line now holds a party.
    void addTrailingLine();
    void setPartyOfLine(int row, qint64 actId);
    // The party list's Enter (onEnter) or its check on leaving; false keeps it open.
    bool commitParty(bool onEnter);
    bool m_inPartyCommit = false;
};

// The dated taxes of one product: for each date the rate or the value of
// every tax of the tax list, in PrdTax.
#pragma once

#include "masters/PrdDatedDialog.h"

class frmPrdTax : public PrdDatedDialog {
    Q_OBJECT
public:
    explicit frmPrdTax(QWidget* parent = nullptr);

    enum Col { ColSr = 0, ColName = 1, ColRate = 2, ColVal = 3, ColTaxId = 4 };

    void ShowTaxesForDate();
    // Every tax of the list at 0.
    void ShowEmptyTaxes();

protected:
    void ClearForm() override;
    void ShowForDate() override { ShowTaxesForDate(); }
    void DateWithoutEntries() override { ShowEmptyTaxes(); }
    void StartAdding() override;
    void SetEntryEnabled(bool on) override;
    void WriteRows(const db::ConnPtr& cn, const QString& isoDate) override;
    void OpenSearch() override;
    bool CommitGridCell(int col, const QString& text) override;
    int NextColAfterCommit(int col) const override { return col == ColVal ? ColName : ColVal; }
    void GridKeyPress(int& key) override;

private:
    // The tax list, one line per tax; values: tax id -> {rate, value} texts.
    void fillGrid(const QHash<qint64, QPair<QString, QString>>& values);
};

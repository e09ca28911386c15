// The shortage of stock window (kind 82) and, as FrmExcsStk, the excess of
// stock window (kind 83): a store stock posting entered line by line,
// numbered per prefix, found by its number, by stepping through the series
// or through the stock search, edited and deleted under the edit password,
// and printed through the stock print dialog (which prints lngTemp).
#pragma once

#include "production/ShownVersion.h"
#include "records/FrmShortStkDoc.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class ComboBox;
class DatePicker;
class FlexGrid;
}  // namespace ui

namespace stkgrid {
class StkGrid;
}

class FrmShortStk : public pdn::ShownDocWindow {
    Q_OBJECT
    Q_PROPERTY(qint64 lngSF1Id MEMBER lngSF1Id)
    Q_PROPERTY(qint64 lngTemp MEMBER lngTemp)

public:
    explicit FrmShortStk(QWidget* parent = nullptr) : FrmShortStk(82, parent) {}
    int docId() const { return m_docId; }
    // The lists could not be read at load: the window is not opened.
    bool loadFailed() const { return m_loadFailed; }

    // ---- window state
    qint64 lngSF1Id = 0;  // the document on screen (0: none)
    qint64 lngDocVer = 0; // its version when it was shown
    qint64 lngTemp = 0;   // the document last shown or saved: the one Print prints
    // A new document or one opened with Edit: the grid takes typing.
    bool editable() const { return m_editable; }

    // ---- operations
    void ClearForm();
    void ValidatePrefix();
    bool ValidateDocNo();   // false keeps the focus in the number box
    void ValidateDate();
    bool ValidateDoc();
    void SaveStkAdjDoc();
    bool ShowDocById(qint64 sf1Id) override;
    void CmdNewClick();
    void CmdEditClick();
    void CmdDeleteClick();
    void CmdSearchClick();
    void CmdSaveClick() { SaveStkAdjDoc(); }
    void CmdSavePrintClick();
    void CmdPrintClick();
    void CmdCancelClick();

    stkgrid::StkGrid* stkGrid() const { return m_grid; }

    // ---- controls (objectName = the name below)
    QPushButton *cmdUp = nullptr, *cmdDown = nullptr;
    QLineEdit *TxtDocPrefix = nullptr, *TxtDocNo = nullptr;
    ui::DatePicker* DTPDate = nullptr;
    ui::FlexGrid* Fg = nullptr;
    QLineEdit* txtGrid = nullptr;
    ui::ComboBox *cmbPrd = nullptr, *CmbUnit = nullptr;
    QPushButton *CmdNew = nullptr, *CmdEdit = nullptr, *CmdDelete = nullptr, *CmdSearch = nullptr, *CmdPrint = nullptr,
                *CmdSave = nullptr, *CmdsavePrint = nullptr, *CmdCancel = nullptr, *CmdClose = nullptr;

protected:
    FrmShortStk(int docId, QWidget* parent);
    void seriesEmpty(bool up) override;
    void reportError(const std::exception& e) override { report(e); }
    qint64 shownId() const override { return lngSF1Id; }
    qint64 shownVersion() const override { return lngDocVer; }
    std::optional<qint64> currentVersion(qint64 id) const override;
    void cancelEntry() override { CmdCancelClick(); }
    void clearValues() override { clearAll(); }
    void clearForm() override { ClearForm(); }

private:
    void build();
    void FormLoad();
    void ShowDoc(const stkadj::Saved& doc);
    void ShowDocLines(const stkadj::Saved& doc);
    void startNewDoc(const QString& prefix, qint64 number);
    void putBackNumber();
    void print();
    void clearAll();
    void report(const std::exception& e);

    int m_docId;
    bool m_editable = false;
    bool m_loadFailed = false;
    stkgrid::StkGrid* m_grid = nullptr;
};

// The excess of stock window: the same window for kind 83.
class FrmExcsStk : public FrmShortStk {
    Q_OBJECT
public:
    explicit FrmExcsStk(QWidget* parent = nullptr) : FrmShortStk(83, parent) {}
};

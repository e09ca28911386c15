// The production window: issue to production (kind 179) and receipt from
// production (kind 180), one design. The window takes its kind from the
// working context when it is made and keeps it for its whole life.
//
// Numbering, series, search, edit (under the edit password), delete (a
// receipt with its automatic issue), the item grid on the item-grid
// controller with the production cell rules, the checks before saving and
// the save through pdn::SavePdnDoc, followed by the weighted-average update.
#pragma once

#include "production/ShownVersion.h"
#include "records/NoteDoc.h"
#include "records/PdnDoc.h"

#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class ComboBox;
class DatePicker;
class FlexGrid;
class ItemGrid;
}  // namespace ui

namespace pdn {

// Item grid columns of the direct window (179, 180).
enum PdnCol {
    cSr = 0, cCode, cName, cBal, cQty, cUnit, cRej, cOk, cRate, cAmt, cRemark, cPrdId, cUnitId, cSavedOk, kPdnCols
};
// Item grid columns of the window by bill of materials (181).
enum BomCol { bSr = 0, bCode, bName, bQty, bUnit, bRate, bAmt, bRemark, bPrdId, bUnitId, bPerBill, kBomCols };

// The columns of the window's grid; -1 for a column it does not have.
struct PdnCols {
    int sr, code, name, bal, qty, unit, rej, ok, rate, amt, remark, prdId, unitId, savedOk, perBill, count;
};

class frmIsuRecPdn : public ShownDocWindow {
    Q_OBJECT
public:
    // docId: the kind (179 or 180); 0 takes the working context's intPdnDocId.
    explicit frmIsuRecPdn(int docId = 0, QWidget* parent = nullptr);
    // The window by bill of materials (181, 182) is the same design with the
    // bill's header; frmIsuPdnBOM makes it.
    frmIsuRecPdn(int docId, bool byBill, QWidget* parent);
    ~frmIsuRecPdn() override;

    int kind() const { return m_docId; }
    bool byBill() const { return m_bom; }
    // The settings could not be read at load: the window is not opened.
    bool loadFailed() const { return m_loadFailed; }
    // Reads the settings the window checks by; a failed read raises
    // db::DbError (never "not set").
    void LoadSettings();
    // The stock control and the month's control read again before an
    // issue's quantity is checked by them; a failed read raises db::DbError.
    void ReadQuantityControls();
    // An issue's quantity q of the product against its stock at the
    // document date, by the company's stock control as it is now: above the
    // stock it is refused ("refuse") or asked ("ask"), in the save's words.
    bool stockAllows(qint64 prd, double q);
    // Every line of an issue by bill, as the bill scaled it, by stockAllows;
    // a refused line is made the grid's current row.
    bool billLinesAllowed();
    const PdnCols& cols() const { return C; }

    // ---- window state (the system's names)
    qint64 lngTrnId = 0;
    qint64 lngDocVer = 0;  // the version of the document on screen when it was shown
    qint64 lngTemp = 0;
    bool blnDocValid = false;
    bool blnEditMode = false;
    int intRateShowMode = 0, intStkCtrl = 0, intMonthIssueCtrl = 0;
    QString strSysSet1;
    double dblNetAmt = 0;
    qint64 lngRowPrdId = 0;
    PdnIds ids;  // the document on screen and its automatic issue

    // ---- operations
    void ClearForm();
    void CmdNewClick();
    void CmdEditClick();
    void CmdDeleteClick();
    void CmdSaveClick();
    void CmdSavePrintClick();
    void CmdPrintClick();
    void CmdCancelClick();
    void CmdSearchClick();
    void ValidatePrefix();
    bool ValidateDocNo();
    bool ShowDocById(qint64 spId) override;
    bool ValidatePartyCode();
    bool ValidatePartyName();
    // The document check before saving.
    bool ValidateDoc();
    // The save of the kind; true when it committed.
    bool Save();
    void CalcNetAmt();
    // By bill: "&BOM" picks a bill through frmSearchBOM and loads it.
    void CmdBOMClick();
    // Loads the bill into the header (and, for an issue, its lines); false
    // (with a message) for a bill without an output quantity.
    bool LoadBill(qint64 bom1Id);
    // The lines follow the batch size (input per batch x batches).
    void ScaleBomByBatch();
    // Leaving the quantity box: the lines follow the accepted quantity.
    bool ValidateQty();

    // ---- controls (objectName = the name below)
    QPushButton *cmdUp = nullptr, *cmdDown = nullptr;
    QLineEdit *TxtDocPrefix = nullptr, *txtDocNo = nullptr;
    ui::DatePicker* DTPDate = nullptr;
    QLineEdit* TxtParty = nullptr;
    ui::ComboBox* CboParty = nullptr;
    QPlainTextEdit* txtRmk = nullptr;
    ui::FlexGrid* Fg = nullptr;
    ui::FlexGrid* fgExtra = nullptr;
    QLineEdit *txtGrid = nullptr, *TxtExtra = nullptr;
    ui::ComboBox *CboPrd = nullptr, *CboUnit = nullptr;
    QLabel* LblNet = nullptr;
    // By bill of materials.
    QLineEdit *TxtBomNo = nullptr, *TxtProduct = nullptr, *txtBatchNo = nullptr, *txtBatchSize = nullptr,
              *txtQtyPrd = nullptr, *txtQtyRej = nullptr, *TxtQty = nullptr, *txtRate = nullptr;
    QPushButton* CmdBOM = nullptr;
    QLabel* lblUnit = nullptr;
    int intQtyDec = -1;  // the output product's quantity decimals (engine's PrdQtyDec)
    QPushButton *CmdNew = nullptr, *CmdEdit = nullptr, *CmdSearch = nullptr, *cmdCancel = nullptr, *cmdClose = nullptr,
                *CmdPrint = nullptr, *CmdSave = nullptr, *CmdsavePrint = nullptr, *CmdDelete = nullptr;

protected:
    void seriesEmpty(bool up) override;
    void reportError(const std::exception& e) override;
    qint64 shownId() const override { return lngTrnId; }
    qint64 shownVersion() const override { return lngDocVer; }
    std::optional<qint64> currentVersion(qint64 id) const override;
    void cancelEntry() override { CmdCancelClick(); }
    void clearValues() override { clearAll(); }
    void clearForm() override { ClearForm(); }

private:
    void build();
    void layoutControls();
    void setupGrid();
    void fillCombos();
    void fillExtraRows(qint64 spId);
    void ShowDoc(const notes::SavedNote& note);
    void startNewDoc(const QString& prefix, qint64 number);
    void putBackNumber();
    void clearAll();
    PdnDoc draft() const;
    bool commitPendingEditor();

    // Cell rules.
    bool FindPrdByCode(int row, const QString& text);
    bool ProductByName(int row, const QString& text);
    bool UnitByName(int row, const QString& text);
    bool SetQtyCell(int row, const QString& text);
    bool SetRejQtyCell(int row, const QString& text);
    bool SetAccQtyCell(int row, const QString& text);
    bool SetRateCell(int row, const QString& text);
    bool SetAmtCell(int row, const QString& text);
    bool splitProduced(int row, const QString& text, int col, int otherCol, const QString& tooMuch);
    bool takeProduct(int row, const QString& text, bool byName);
    void fillProduct(int row, const docwin::Product& p, bool byName);
    void setReceiptRate(int row, qint64 prdId);
    void ShowExtraEditor(int key, bool numeric);
    bool CommitExtraCell();

    void init();
    void buildBomHeader();
    void bomQtyChanged();
    // A quantity of the bill's header: rounded to the output product's
    // decimals and shown with them.
    QString qtyBox(double qty) const;
    // The quantity decimals of a line's product (-1 for none or no product);
    // none after a failed read (reported).
    std::optional<int> lineDecimals(int row) const;

    int m_docId = kIssue;
    bool m_bom = false;
    bool m_loadFailed = false;
    // Under the asking stock control: the balance at which the operator
    // accepted issuing a product beyond its stock (the save carries it).
    QHash<qint64, double> m_acceptedStock;
    // Under the asking monthly control: the month's issues of a product that
    // the operator accepted beyond its limit.
    QHash<qint64, double> m_acceptedMonth;
    PdnCols C{};
    std::unique_ptr<ui::ItemGrid> m_grid;
    // The text of the in-cell editor when the focus left it without Enter
    // (a click on Save): committed with its check before the save.
    struct Pending {
        int row = -1, col = -1;
        QString text;
    } m_pending;
};

// The production window by bill of materials (kinds 181 and 182); a new
// window for every menu click.
class frmIsuPdnBOM : public frmIsuRecPdn {
    Q_OBJECT
public:
    explicit frmIsuPdnBOM(int docId = 0, QWidget* parent = nullptr);
};

// Registers frmIsuRecPdn and frmIsuPdnBOM with the window registry (their menu items).
void RegisterProductionWindows();

}  // namespace pdn

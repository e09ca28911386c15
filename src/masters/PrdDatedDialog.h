// The common part of the product rate and product tax windows: one product,
// one effective date at a time, shown, edited, added, deleted and searched
// the same way; the rows of a product and date are replaced in one
// transaction.
//
// The product is handed over before the window is shown, as the property
// intId (the product master's name for it; lngPrdId is the same) or in the
// factory's values (see RegisterAccountWindows):
//     QWidget* w = CreateRegisteredWindow("frmPrdRate", {{"intId", prdId}});
//     static_cast<QDialog*>(w)->exec();
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

#include <QDate>

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui { class ComboBox; class DatePicker; class FlexGrid; }

class PrdDatedDialog : public EnterTabDialog {
    Q_OBJECT
    Q_PROPERTY(qint64 intId READ productId WRITE setProductId)
    Q_PROPERTY(qint64 lngPrdId READ productId WRITE setProductId)
public:
    // What differs between the rate and the tax window.
    struct Kind {
        const char* className;
        const char* caption;
        const char* table;       // PrtyWRate / PrdTax
        const char* dateColumn;  // RateDate / PrdTaxDate
        const char* addQuestion;
        const char* deleteQuestion;
        const char* formatString;
        int cols;
        int idCol;               // hidden column with the party or tax id
    };

    qint64 productId() const { return m_prdId; }
    // Shows the product's name and its rates or taxes (the load's last steps).
    // Setting the product it already shows changes nothing.
    void setProductId(qint64 prdId);
    QDate shownDate() const { return m_shownDate; }

    QLabel* lblPrdName;
    ui::DatePicker* DTPDate;
    ui::FlexGrid* Fg;
    QLineEdit* txtGrid;
    ui::ComboBox* cmbAct;
    QPushButton *CmdSearch, *CmdEdit, *CmdDelete, *CmdSave, *cmdCancel;

    // Commands.
    void CmdEdit_Click();
    void CmdDelete_Click();
    void CmdSave_Click();
    void CmdSearch_Click();
    // A date confirmed by Enter or by leaving the picker.
    void ConfirmDate();
    // Whether the product has rows on the date.
    bool HasEntries(const QDate& d) const;

protected:
    PrdDatedDialog(const Kind& kind, QWidget* parent);
    // Lays the window out: the boxes of the window (the general rates) go
    // between the date and the grid.
    void layOut(QLayout* middle);

    virtual void ClearForm() = 0;
    virtual void ShowForDate() = 0;
    // The picker moved to a date without rows.
    virtual void DateWithoutEntries() {}
    // Yes to the add question: the boxes and grid emptied and enabled.
    virtual void StartAdding() = 0;
    // Enables or disables the window's entry controls (grid and boxes).
    virtual void SetEntryEnabled(bool on) = 0;
    // Writes the rows of the date; inside the caller's transaction.
    virtual void WriteRows(const db::ConnPtr& cn, const QString& isoDate) = 0;
    virtual void OpenSearch() = 0;
    // The editor's Enter on a cell; false keeps the editor open.
    virtual bool CommitGridCell(int col, const QString& text) = 0;
    // The column after the editor's Enter on col.
    virtual int NextColAfterCommit(int col) const = 0;
    virtual void GridKeyPress(int& key) = 0;
    // A column whose editor takes any text (the others take numbers).
    virtual bool IsTextCol(int col) const { return false; }

    // Viewing: picker enabled, entry controls disabled, Save disabled.
    void SetViewing(bool editDeleteOn);
    // Opens the text editor over the current cell for the key.
    void ShowGridEditor(int key, bool numeric);
    // The largest key of the table plus one, inside the writing transaction.
    qint64 NextKey(const db::ConnPtr& cn) const;
    // The picker's date as stored.
    QString isoDate() const;
    void setPickerQuietly(const QDate& d);

    const Kind& m_kind;
    qint64 m_prdId = 0;
    bool m_loaded = false;
    QDate m_shownDate;
    bool blnEnterKey = false;

private:
    void txtGridKeyPress(int& key);
    bool replaceRows(bool write);
};

// Amounts as the windows show them: two decimals.
QString TwoDec(double v);

// What the main group and group dialogs share: the name, code and remark
// boxes, Save and Cancel, the checks of an empty or taken name and a taken
// code, and the save of one row in one transaction.
#pragma once

#include "core/EnterTabDialog.h"

class FrmProductMaster;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class PrdGrpDlg : public EnterTabDialog {
    Q_OBJECT
public:
    // The table a dialog keeps and its own texts.
    struct Table {
        const char* table;
        const char* idColumn;
        const char* nameColumn;
        const char* codeColumn;
        const char* remarkColumn;
        QString emptyNameMessage;
        QString codeTakenMessage;
    };

    QLineEdit* TxtName;
    QLineEdit* txtCode;
    QPlainTextEdit* TxtRemark;
    QPushButton* CmdSave;
    QPushButton* cmdCancel;

    // The row being added or edited (0 while a new row has no key yet).
    qint64 rowId() const { return m_rowId; }

    void reject() override;

protected:
    PrdGrpDlg(FrmProductMaster* master, const Table& table);
    // The grid the dialog lays its boxes in; row 0 is free for a dialog's own box.
    QGridLayout* form() const { return m_form; }
    // Check and save; a dialog adds its own checks and the values of its own columns.
    virtual bool ownChecks() { return true; }
    virtual QVariantList ownValues() const { return {}; }
    virtual QStringList ownColumns() const { return {}; }
    // The values written into the name, code and remark columns.
    virtual QString nameValue() const;
    virtual QString codeValue() const;
    virtual QString remarkValue() const;
    // Fills the boxes from the row; false when it does not exist.
    bool showRow(qint64 id);

    FrmProductMaster* m_master;
    Table m_table;
    qint64 m_rowId = 0;

private:
    bool check();
    bool save();
    void CmdSave_Click();

    QGridLayout* m_form;
};

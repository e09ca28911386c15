// Adds or edits one product: its group, a code proposed from the group's code
// and the first free serial, a name composed from five attribute lists, unit
// and second unit, class, product type, decimals, levels, headings, number
// control, the extra fields and the suppliers. Save writes the product with
// its extra-field values and supplier rows in one transaction and turns the
// dialog into an empty one for the next product of the same group.
#pragma once

#include "core/EnterTabDialog.h"

class FrmProductMaster;
class PrdFldGrid;
class PrdSourceGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class ComboBox;
}

class FrmProductAddMaster : public EnterTabDialog {
    Q_OBJECT
public:
    explicit FrmProductAddMaster(FrmProductMaster* master);

    // Loads the product of the master's selected node for editing.
    void TxtDisplay();

    ui::ComboBox *cboMGroup, *CboGroup;
    QLineEdit *txtCode, *TxtName;
    ui::ComboBox* cmbPrd[5];
    QLabel* lbl[5];
    ui::ComboBox *CboUnit, *CboType, *CmbPrdType, *cmbUnit2;
    QLineEdit *TxtMinLvl, *txtMaxLvl, *TxtRecord, *TxtTrfCls, *TxtChptHd, *txtSpec;
    QLineEdit *txtDecimalQty, *txtDecimalRate, *txtConv;
    QCheckBox* ChEnbCtrl;
    QPushButton *CmdSave, *CmdCancel;
    PrdFldGrid* extra;
    PrdSourceGrid* source;

    int prdTypeId() const { return m_prdTypeId; }
    qint64 prdId() const { return m_prdId; }

    void CmdSave_Click();

private:
    void FillPrdCombos();
    void fillAttributeLists();
    void ReadCompPrdFlags();
    void ClearPrdForm();
    void ResetForNextPrd();
    void proposeCode();
    void fillGroups(qint64 mainId);
    void setGroupListsLocked(bool locked);
    bool ChkPrdHeader();
    bool ChkPrdDetails();
    bool SavePrd();
    void attributeValidate(int n, bool& cancel);
    void prdTypeValidate(bool& cancel);
    void mainGroupValidate(bool& cancel);
    void groupValidate();
    void composeName();
    bool adding() const;

    FrmProductMaster* m_master;
    qint64 m_prdId = 0;
    qint64 m_grpId = 0;
    qint64 m_mainId = 0;
    QString m_grpCode;
    QString m_lastMain, m_lastGrp;
    int m_prdTypeId = 0;
    bool m_loadedNoCtrl = false;
    QString m_storedExt1;
};

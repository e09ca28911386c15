// Adds or edits a group of products under a main group: its name, its code
// (the main group's code and a two-digit serial, proposed, never typed) and a
// remark. The main group comes from the master's selected node and stays.
#pragma once

#include "masters/PrdGrpDlg.h"

namespace ui {
class ComboBox;
}

class frmAddPrdGrp : public PrdGrpDlg {
    Q_OBJECT
public:
    explicit frmAddPrdGrp(FrmProductMaster* master);
    // Fills the main group, name, code and remark from the group of the
    // master's selected node.
    void TxtDisplay();

    ui::ComboBox* CboGroup;

protected:
    bool ownChecks() override;
    QStringList ownColumns() const override { return {QStringLiteral("PrdGrpMnId")}; }
    QVariantList ownValues() const override;
    QString nameValue() const override;
    QString codeValue() const override;
    QString remarkValue() const override;
};

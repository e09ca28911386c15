// Adds or edits a main group of products: its name, its two-digit code
// (proposed, never typed) and a remark.
#pragma once

#include "masters/PrdGrpDlg.h"

class FrmMGroupAddMaster : public PrdGrpDlg {
    Q_OBJECT
public:
    explicit FrmMGroupAddMaster(FrmProductMaster* master);
    // Fills the boxes from the main group of the master's selected node.
    void TxtNameChange();
};

// Quick creation of a product from a name typed in an entry window: the name
// is kept whole and cut into 40-character parts for the five name lists, and
// the operator picks the product's group.
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

#include <QString>
#include <functional>

namespace ui {
class ComboBox;
}
class QPushButton;

// The group picker: the company's product groups in CboGroup with their
// PrdGrpId as item data.
class frmPrdGrpSel : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmPrdGrpSel(const db::ConnPtr& cnMst, int newId, QWidget* parent = nullptr);
    // The chosen group; 0 when the window was closed without a choice.
    qint64 chosenGroup() const { return m_chosen; }

    ui::ComboBox* CboGroup = nullptr;
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;

private:
    qint64 m_chosen = 0;
};

// Asks the operator for the new product's group; 0 for none. The program
// shows frmPrdGrpSel; tests may put their own choice in its place.
using PrdGroupPicker = std::function<qint64(const db::ConnPtr& cnMst, int newId)>;
PrdGroupPicker SetPrdGroupPicker(PrdGroupPicker picker);

// Adds a product named prdName to the company's master and returns its id;
// 0 when no group was chosen or the write failed (reported, all rows rolled
// back). oldId is not used.
qint64 AddPrdMst(const QString& prdName, int newId, int oldId, const db::ConnPtr& cnMst);

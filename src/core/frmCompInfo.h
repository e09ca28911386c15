// Company information: edits the current company's row of NewMst, or makes
// the first company when the installation has none.
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

#include <QMap>

class QLineEdit;
class QPushButton;

class frmCompInfo : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmCompInfo(QWidget* parent = nullptr);

    // Fills the boxes from the current company's row (none: they stay as
    // they are). A failed read is reported, and Save refuses from then on.
    void search();
    // Empties every box except TxtName, txtAddr2 and txtRegAdd2.
    void clear();
    // Writes the boxes into the row (making the first company when there is
    // none); true when the row was written. Refused in words, writing
    // nothing, when the window could not read the row.
    bool CmdSave_Click();
    // The company the window edits (0 before the first company exists).
    int companyId() const { return m_newId; }

private:
    QLineEdit* box(const char* name) const;

    db::ConnPtr m_cn;
    int m_newId = 0;
    bool m_read = false;   // the boxes hold the row as read (or the row is not there)
    QMap<QString, QLineEdit*> m_boxes;   // box name -> box
    QPushButton* CmdSave;
    QPushButton* cmdClose;
};

// The account search: lists the company's accounts by name and writes the
// chosen account's id into the asking window's lblId (the account master).
#pragma once

#include "core/EnterTabDialog.h"

#include <QPointer>

class QPushButton;
namespace ui { class ListView; }

class frmSrchAct : public EnterTabDialog {
    Q_OBJECT
public:
    // master: the window whose lblId, txtActName and txtActCode the dialog writes.
    explicit frmSrchAct(QWidget* master);

    ui::ListView* lvS;
    QPushButton* cmdSelect;
    QPushButton* cmdClose;

    void cmdSelect_Click();
    void cmdClose_Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setMasterText(const char* control, const QString& text);
    QPointer<QWidget> m_master;
};

// The login window shown after every company choice.
#pragma once

#include "core/EnterTabDialog.h"

class MDIInv;
class QLineEdit;
class QPushButton;

class frmLoginInv : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmLoginInv(MDIInv* main);

    // The login; true when a user or the supervisor was logged in.
    bool cmdOk_Click();

public slots:
    // Close: nobody stays logged in (the menus go to the logged-out state).
    void reject() override;

private:
    MDIInv* m_main;
    QString m_secCd;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};

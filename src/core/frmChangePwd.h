// The change of one's own password: a user's in the company's users file,
// the supervisor's in the system database.
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

class QLineEdit;
class QPushButton;

class frmChangePwd : public EnterTabDialog {
    Q_OBJECT
public:
    // The window for the logged-in user; nullptr, after "No user has been log
    // on currently.", when nobody is logged in.
    static frmChangePwd* Open(QWidget* parent = nullptr);

    // Save: checks the old password and the new one twice, stores the new
    // one and closes. False (window open) when refused or failed.
    bool cmdSave_Click();

    QLineEdit* txtUsrName;
    QLineEdit* txtOldPass;
    QLineEdit* txtNewPass;
    QLineEdit* txtConPass;
    QPushButton* cmdSave;
    QPushButton* cmdCancel;

private:
    explicit frmChangePwd(QWidget* parent);
    bool supervisor() const { return m_userId == -1; }

    qint16 m_userId = 0;   // the user whose password this window changes
    db::ConnPtr m_cn;      // the users file (a user) or the system database (the supervisor)
};

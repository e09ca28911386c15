// The entry dialog of one user of the company: name, short name, code and
// password, for a new user or one picked in the user list.
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmUserEntry : public EnterTabDialog {
    Q_OBJECT
public:
    // cnSecure: the user list's connection to the company's users file;
    // userId: the user to edit, 0 for a new one.
    frmUserEntry(const db::ConnPtr& cnSecure, qint16 userId, QWidget* parent = nullptr);

    // Save: validates, writes the user in one transaction and closes the
    // dialog; false (and the dialog open) when refused or failed.
    bool Command1_Save();
    // The id of the user on screen (0 for a new one not saved yet).
    qint16 userId() const { return m_userId; }

    QLineEdit* TxtName;
    QLineEdit* txtSName;
    QLineEdit* txtCode;
    QLineEdit* txtPass;
    QLineEdit* txtConfirmPass;
    QPushButton* Command1_0;   // "&Save"
    QPushButton* Command1_1;   // "&Cancel"
    QLabel* lblTerm1Id;        // hidden: the id of the user on screen

private:
    // The box's text is held by another user of the file (trimmed, letter case ignored).
    bool taken(const QString& column, const QString& text) const;
    bool refuseTaken(QLineEdit* box, const QString& column, const QString& message);

    db::ConnPtr m_cn;
    qint16 m_userId = 0;
};

// The edit and delete password prompt shown by ChkEdtDelPass.
#pragma once

#include "core/EnterTabDialog.h"

class QLineEdit;
class QPushButton;

class frmEdtDelPass : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmEdtDelPass(QWidget* parent = nullptr);
    QString password() const;

private:
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
};

// Helpers of the product master tests: answering the modal dialogs that a
// button opens (the edit password prompt, a group or product dialog) while
// the button's handler waits for them.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include "support/WhenModal.h"

// Types the password into the edit and delete password prompt and presses OK.
inline void AnswerPassword(const QString& typed)
{
    WhenModal(QStringLiteral("frmEdtDelPass"), [typed](QDialog* dlg) {
        auto* box = dlg->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        box->setText(typed);
        dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
}

/*
 * Asks for a password and hands back what was typed, without judging it. OK only accepts the
 * dialog, so the caller has to check the result, then read password() while the dialog still
 * exists and do the comparison itself.
 */
#include "core/frmEdtDelPass.h"

#include "core/LibWin.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

// CustomizeWindowHint with just the title hint leaves the close button out of the title bar.
frmEdtDelPass::frmEdtDelPass(QWidget* parent)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmEdtDelPass"));
    setWindowTitle(QStringLiteral("Edit / Delete Passward"));
    setFixedSize(Twips(5325), Twips(2505));
    move(Twips(3000), Twips(3000));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    auto* label = new QLabel(QStringLiteral("&Password for edit / delete?"), this);
    label->setObjectName(QStringLiteral("Label1"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    label->setBuddy(txtPassword);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(label, 0, 1);
    grid->addWidget(txtPassword, 1, 1);
    grid->addWidget(cmdOK, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    // Selecting on focus lets a new attempt overwrite the old text. It is connected before
    // setFocus() below so that the first focus is covered too.
    connect(ui::events(txtPassword), &ui::ControlEvents::gotFocus, txtPassword, [this] { SelAllText(txtPassword); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    txtPassword->setFocus();
}

// Returned exactly as typed, with outer blanks kept.
QString frmEdtDelPass::password() const { return txtPassword->text(); }

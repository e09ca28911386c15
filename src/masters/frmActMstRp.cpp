/*
 * Builds a small window in its constructor: a box of three radio buttons above a frame with two
 * push buttons, held in one vertical layout. Each widget has the window or one of its boxes as
 * parent, so Qt deletes them all with the window.
 */
#include "masters/frmActMstRp.h"

#include "core/EnterTabDialog.h"
#include "platform/ui/Controls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

frmActMstRp::frmActMstRp(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmActMstRp"));
    setWindowTitle(QStringLiteral("Account Master Report"));
    resize(Twips(5400), Twips(3195));

    auto* output = new QGroupBox(QStringLiteral("Out Put"), this);
    output->setObjectName(QStringLiteral("Frame2"));
    // The three radio buttons share one parent, so Qt lets at most one be checked at a time; none
    // is checked at the start.
    Option1 = new QRadioButton(QStringLiteral("&Screen"), output);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("&Printer"), output);
    Option2->setObjectName(QStringLiteral("Option2"));
    Option3 = new QRadioButton(QStringLiteral("&File"), output);
    Option3->setObjectName(QStringLiteral("Option3"));
    auto* opts = new QHBoxLayout(output);
    opts->addWidget(Option1);
    opts->addWidget(Option2);
    opts->addWidget(Option3);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    cmdOk = new QPushButton(QStringLiteral("&Ok"), frame);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), frame);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout(frame);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdClose);

    auto* root = new QVBoxLayout(this);
    root->addWidget(output);
    root->addWidget(frame);
    root->addStretch();
    ui::installKeyPreview(this);
    // close() hides the window; the constructor sets no delete-on-close attribute.
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

/*
 * Builds a small fixed-size dialog in its constructor and leaves nothing to do afterwards but
 * close it. It deletes itself on closing, by the button as well as by the frame, so it has to be
 * created with new and not used once closed.
 */
#include "core/frmAbout.h"

#include "core/InvMenus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget* parent)
    : EnterTabDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(9060), Twips(7095));
    move(Twips(1200), Twips(1000));

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    // The label shows rich text, so the section code is escaped first: "A&B" goes in as "A&amp;B"
    // and is drawn as typed.
    auto* title = new QLabel(QStringLiteral("<h2>%1</h2>").arg(InvSectionCode().toHtmlEscaped()), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    auto* info = new QLabel(this);
    info->setObjectName(QStringLiteral("lblDescription"));
    info->setWordWrap(true);
    info->setText(QStringLiteral(
        "<p>The inventory module of the Quorvel VORLEN-ERP business suite: goods dispatch and receipt notes, "
        "issues to and receipts from production, stock adjustments and opening stock, stock, link and "
        "production reports.</p>"
        "<p>Made by Quorvel Software.<br>For support contact the Quorvel support department.</p>"));
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in
    // another widget could then trigger this one.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* head = new QHBoxLayout;
    head->addWidget(icon, 0, Qt::AlignTop);
    head->addWidget(title, 1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addWidget(info);
    v->addStretch();
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(ok);
    v->addLayout(h);
    ok->setFocus();
}

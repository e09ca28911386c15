/*
 * Builds the list dialog and keeps m_choice in step with the selected line. A subclass fills
 * lvwDoc and then calls finishFill, which preselects the first line or disables the list and Ok.
 * Clicks and navigation keys pass through takeSelected, and the buttons run the subclass hook
 * before the dialog closes.
 */
#include "masters/SearchListDialog.h"

#include "core/LibFun01.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

SearchListDialog::SearchListDialog(QWidget* parent, int idColumn, QSet<int> navKeys)
    : LookupDialog(parent), m_idCol(idColumn), m_navKeys(std::move(navKeys))
{
    setAttribute(Qt::WA_DeleteOnClose);
    lvwDoc = new ui::ListView(this);
    lvwDoc->setObjectName(QStringLiteral("lvwDoc"));
    SortAscendingOnHeaderClick(lvwDoc);
    cmdDoc0 = new QPushButton(QStringLiteral("&Ok"), this);
    cmdDoc0->setObjectName(QStringLiteral("cmdDoc0"));
    cmdDoc1 = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdDoc1->setObjectName(QStringLiteral("cmdDoc1"));
    // Buttons in a QDialog are auto-default, so a focused Cancel would take Enter; switching that
    // off keeps Ok the default.
    cmdDoc0->setAutoDefault(false);
    cmdDoc1->setAutoDefault(false);
    cmdDoc0->setDefault(true);
    ui::setCausesValidation(cmdDoc1, false);
    setCancelButton(cmdDoc1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdDoc0);
    buttons->addWidget(cmdDoc1);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lvwDoc, 1);
    v->addLayout(buttons);

    connect(lvwDoc, &QTreeWidget::itemClicked, this, [this] { takeSelected(); });
    OnKeyUp(lvwDoc, [this](int code) {
        if (m_navKeys.contains(code))
            takeSelected();
    });
    connect(cmdDoc0, &QPushButton::clicked, this, [this] {
        okClick();
        accept();
    });
    connect(cmdDoc1, &QPushButton::clicked, this, [this] {
        cancelClick();
        reject();
    });
}

void SearchListDialog::takeSelected()
{
    // With no line selected the earlier choice stands.
    const int row = lvwDoc->selectedRow();
    if (row >= 0)
        m_choice = qint32(Val(lvwDoc->text(row, m_idCol)));
}

void SearchListDialog::finishFill(const QString& noneText, const QString& noneTitle)
{
    FitHeadings(lvwDoc);
    if (lvwDoc->rows() > 0) {
        // The lines stay in the order read; a header click sorts them.
        lvwDoc->setSelectedRow(0);
        // Selecting a line from code emits no itemClicked, so the id is taken here; otherwise Ok
        // without a click would hand back the old m_choice.
        m_choice = qint32(Val(lvwDoc->text(0, m_idCol)));
        lvwDoc->setEnabled(true);
        cmdDoc0->setEnabled(true);
    } else {
        ui::MsgBox(noneText, ui::vbInformation, noneTitle);
        lvwDoc->setEnabled(false);
        cmdDoc0->setEnabled(false);
    }
}

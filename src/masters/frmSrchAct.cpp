/*
 * Lets the user pick an account and writes the result straight into controls of the master window,
 * found by object name. The constructor loads the whole list, so a dialog shows the accounts as
 * they were when it was built. Select writes the account id to lblId; Close and Esc empty lblId,
 * txtActName and txtActCode.
 */
#include "masters/frmSrchAct.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/MasterErrors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmSrchAct::frmSrchAct(QWidget* master)
    : EnterTabDialog(master)
    , m_master(master)
{
    setObjectName(QStringLiteral("frmSrchAct"));
    setWindowTitle(QStringLiteral("Search Accounts"));
    lvS = new ui::ListView(this);
    lvS->setObjectName(QStringLiteral("lvS"));
    ui::setCausesValidation(lvS, false);
    cmdSelect = new QPushButton(QStringLiteral("&Select"), this);
    cmdSelect->setObjectName(QStringLiteral("cmdSelect"));
    cmdSelect->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSelect);
    buttons->addWidget(cmdClose);
    auto* root = new QVBoxLayout(this);
    root->addWidget(lvS);
    root->addLayout(buttons);
    resize(Twips(6200), Twips(5400));

    lvS->addColumn(QStringLiteral("Act Name"), 4000);
    lvS->addColumn(QStringLiteral("Code"), 1500);
    lvS->addColumn(QStringLiteral("ActId"), 0);
    // Keeps the order of the query, by name. Qt's own sorting would place rows itself while they
    // are added and switch direction on repeated clicks.
    lvS->setSortingEnabled(false);
    try {
        // Accounts whose ActGrpId is 0 or null are left out.
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select ActId, ActName, ActUsrCode1 from ActMst where NewId = ? and ActGrpId <> 0 "
                           "order by ActName"),
            {G.intNewId});
        while (rs.next())
            lvS->addRow({rs.str(QStringLiteral("ActName")).trimmed(), rs.str(QStringLiteral("ActUsrCode1")),
                         QString::number(rs.lng(QStringLiteral("ActId")))});
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Search Accounts"));
    }
    if (lvS->rows() == 0) {
        cmdSelect->setEnabled(false);
        lvS->setEnabled(false);
    } else {
        // A selected first row lets the default Select button work at once.
        lvS->setSelectedRow(0);
    }
    // A heading click sorts by that column's text, always ascending.
    lvS->header()->setSectionsClickable(true);
    connect(lvS->header(), &QHeaderView::sectionClicked, this,
            [this](int col) { lvS->sortByColumn(col, Qt::AscendingOrder); });
    connect(lvS, &QTreeWidget::itemDoubleClicked, this, &frmSrchAct::cmdSelect_Click);
    connect(cmdSelect, &QPushButton::clicked, this, &frmSrchAct::cmdSelect_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmSrchAct::cmdClose_Click);
}

void frmSrchAct::setMasterText(const char* control, const QString& text)
{
    if (!m_master)
        return;
    // A missing control gives a null pointer, both casts then yield null and nothing is written;
    // the same holds for a control that is neither label nor line edit.
    QWidget* w = m_master->findChild<QWidget*>(QLatin1String(control));
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
}

void frmSrchAct::cmdSelect_Click()
{
    const int row = lvS->selectedRow();
    if (row < 0)
        return;
    // Column 2 is the zero-width ActId. It is written before accept, so the master can read it as
    // soon as exec returns.
    setMasterText("lblId", lvS->text(row, 2));
    accept();
}

void frmSrchAct::cmdClose_Click()
{
    setMasterText("lblId", QString());
    setMasterText("txtActName", QString());
    setMasterText("txtActCode", QString());
    reject();
}

void frmSrchAct::keyPressEvent(QKeyEvent* e)
{
    // Esc answers Close; the title bar's close box writes nothing.
    if (e->key() == Qt::Key_Escape) {
        // QDialog's own Esc handling rejects without going through cmdClose_Click, which would
        // leave the old texts in the master.
        cmdClose->click();
        return;
    }
    EnterTabDialog::keyPressEvent(e);
}

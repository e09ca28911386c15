/*
 * Adds or edits one row of a small master table with a name, a code and remarks. The table, its
 * columns and some messages come from m_table, while ownColumns, ownValues and ownChecks supply
 * what a particular dialog adds. The product master's blnAdd decides between insert and update,
 * and its intId names the row to edit. Save runs check and then save, and the result goes back to
 * the master in blnAddOk.
 */
#include "masters/PrdGrpDlg.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ui;

PrdGrpDlg::PrdGrpDlg(FrmProductMaster* master, const Table& table)
    : EnterTabDialog(master), m_master(master), m_table(table)
{
    TxtName = new QLineEdit(this);
    TxtName->setObjectName(QStringLiteral("TxtName"));
    setDiscardApostrophe(TxtName);
    txtCode = new QLineEdit(this);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setReadOnly(true);
    TxtRemark = new QPlainTextEdit(this);
    TxtRemark->setObjectName(QStringLiteral("TxtRemark"));
    // Tab would otherwise be typed into the remarks instead of moving to the next control.
    TxtRemark->setTabChangesFocus(true);
    TxtRemark->setFixedHeight(Twips(900));
    CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Push buttons in a dialog are auto-default, so Enter in a box could press one of them.
    for (auto* b : {CmdSave, cmdCancel})
        b->setAutoDefault(false);
    setCausesValidation(cmdCancel, false);
    for (auto* box : {TxtName, txtCode})
        connect(events(box), &ControlEvents::gotFocus, box, [box] { SelAllText(box); });

    m_form = new QGridLayout;
    m_form->addWidget(new QLabel(QStringLiteral("Name"), this), 1, 0);
    m_form->addWidget(TxtName, 1, 1);
    m_form->addWidget(new QLabel(QStringLiteral("Code"), this), 2, 0);
    m_form->addWidget(txtCode, 2, 1);
    m_form->addWidget(new QLabel(QStringLiteral("Remarks"), this), 3, 0, Qt::AlignTop);
    m_form->addWidget(TxtRemark, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(cmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(m_form);
    v->addLayout(buttons);

    connect(CmdSave, &QPushButton::clicked, this, &PrdGrpDlg::CmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &PrdGrpDlg::reject);
    // 0 while adding; save sets the new key after the commit. For an edit it names the row to
    // update.
    m_rowId = master->blnAdd ? 0 : master->intId;
    TxtName->setFocus();
}

QString PrdGrpDlg::nameValue() const { return TxtName->text(); }
QString PrdGrpDlg::codeValue() const { return txtCode->text(); }
QString PrdGrpDlg::remarkValue() const { return TxtRemark->toPlainText(); }

// False means either that the row does not exist or that reading failed; only a failure shows a
// notice. The boxes are filled only when a row is found.
bool PrdGrpDlg::showRow(qint64 id)
{
    try {
        auto rs = RequireConn(G.cnMst)->query(QStringLiteral("select * from %1 where %2 = ?")
                                                   .arg(QLatin1String(m_table.table), QLatin1String(m_table.idColumn)),
                                               {id});
        if (!rs.next())
            return false;
        TxtName->setText(rs.str(QLatin1String(m_table.nameColumn)));
        txtCode->setText(rs.str(QLatin1String(m_table.codeColumn)));
        TxtRemark->setPlainText(rs.str(QLatin1String(m_table.remarkColumn)));
        return true;
    } catch (const std::exception& e) {
        LibNotice(QStringLiteral("(ShowGroup) "), e, vbCritical, QStringLiteral("Message"));
        return false;
    }
}

bool PrdGrpDlg::check()
{
    const QString title = QStringLiteral("Validation message");
    // An edited row is left out of the duplicate search, or its own unchanged name would count as
    // taken.
    const qint64 exclude = m_master->blnAdd ? 0 : m_master->intId;
    if (TxtName->text().trimmed().isEmpty()) {
        MsgBox(m_table.emptyNameMessage, vbInformation, title);
        TxtName->setFocus();
        return false;
    }
    if (MstValueTaken(G.cnMst, m_table.table, m_table.nameColumn, m_table.idColumn, G.intNewId, TxtName->text(), exclude)) {
        MsgBox(QStringLiteral("This name already exists."), vbInformation, title);
        TxtName->setFocus();
        return false;
    }
    // An empty code is allowed on several rows, so it is not looked up.
    if (!txtCode->text().isEmpty() &&
        MstValueTaken(G.cnMst, m_table.table, m_table.codeColumn, m_table.idColumn, G.intNewId, txtCode->text(), exclude)) {
        MsgBox(m_table.codeTakenMessage, vbInformation, title);
        txtCode->setFocus();
        return false;
    }
    // The dialog's own checks run last, once name and code have passed.
    return ownChecks();
}

// Writes the row in one transaction. Columns and values are matched by position, so ownColumns and
// ownValues must give the same number of entries in the same order.
bool PrdGrpDlg::save()
{
    QString error;
    try {
        const auto& cn = RequireConn(G.cnMst);
        db::Transaction tr(cn);
        QStringList columns = {QStringLiteral("NewId"), QLatin1String(m_table.nameColumn), QLatin1String(m_table.codeColumn),
                               QLatin1String(m_table.remarkColumn)};
        columns += ownColumns();
        QVariantList values = {G.intNewId, nameValue(), codeValue(), remarkValue()};
        values += ownValues();
        const QString table = QLatin1String(m_table.table), idColumn = QLatin1String(m_table.idColumn);
        if (m_master->blnAdd) {
            // The key is taken again inside the transaction.
            const qint64 id = RequireKey(GetNextId(cn, QStringLiteral("select max(%1) from %2").arg(idColumn, table)), table);
            // The id column comes first in the insert. With four columns the text gets one
            // question mark plus four more, matching the id and four values.
            values.prepend(id);
            cn->exec(QStringLiteral("insert into %1 (%2, %3) values (?%4)")
                         .arg(table, idColumn, columns.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(columns.size())),
                     values);
            tr.commit();
            m_rowId = id;
        } else {
            // The key is the last value, as the where clause holds the last place marker. Joining
            // the columns a and b gives "set a = ?, b = ? where".
            values.append(m_rowId);
            // No changed row means the row is gone. The exception skips the commit and leads to
            // the message below.
            if (cn->exec(QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(table, columns.join(QStringLiteral(" = ?, ")), idColumn),
                         values) == 0)
                throw db::DbError(db::ErrorKind::Other, 0, QStringLiteral("The row is no longer in the file; another user may have deleted it."));
            tr.commit();
        }
        return true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Reported after the rollback; the dialog stays open with what was typed.
    MsgBox(error, vbCritical, QStringLiteral("Save Error"));
    return false;
}

void PrdGrpDlg::CmdSave_Click()
{
    if (!check() || !save())
        return;
    // Set before accept, so the master finds it when the dialog closes.
    m_master->blnAddOk = true;
    accept();
}

// QDialog sends Esc and the close box through here as well as the Cancel button, so leaving
// without a save clears the flag in each case.
void PrdGrpDlg::reject()
{
    m_master->blnAddOk = false;
    EnterTabDialog::reject();
}

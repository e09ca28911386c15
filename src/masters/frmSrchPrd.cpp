/*
 * Lets the user find products by a pattern and pick one from the rows found. The validate event of
 * either text box runs search, which refills lvwPrd from PrdMst; Ok, or Enter in the list, then
 * runs choose, which puts the id of the selected row into G.lngSelPrdId. Cancel also ends in
 * accept, so a caller must look at G.lngSelPrdId and not at the dialog's result. The dialog
 * deletes itself when closed, so nothing should be read from its widgets afterwards.
 */
#include "masters/frmSrchPrd.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/PrdSearch.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

QString PrdSearchHelpText()
{
    return QStringLiteral(
        "Type * in start & type some text, then press ENTER key, this will search products containing the text you "
        "typed. Type numbers of ? in start, & type some text, then press ENTER key, this will search the products by "
        "matching the text you typed from the position, after numbers of ? you typed.");
}

frmSrchPrd::frmSrchPrd(QWidget* parent) : LookupDialog(parent)
{
    setObjectName(QStringLiteral("frmSrchPrd"));
    setWindowTitle(QStringLiteral("Search Product"));
    setAttribute(Qt::WA_DeleteOnClose);
    placeTwips(2500, 1000, 7905, 6810);

    optPrdSel0 = new QRadioButton(QStringLiteral("Product &Name"), this);
    optPrdSel0->setObjectName(QStringLiteral("optPrdSel0"));
    optPrdSel1 = new QRadioButton(QStringLiteral("Product &Code"), this);
    optPrdSel1->setObjectName(QStringLiteral("optPrdSel1"));
    // Neither option is chosen at first, so both boxes are usable.
    optPrdSel0->setAutoExclusive(false);
    optPrdSel1->setAutoExclusive(false);
    txtPrdName = new QLineEdit(this);
    txtPrdName->setObjectName(QStringLiteral("txtPrdName"));
    TxtPrdCode = new QLineEdit(this);
    TxtPrdCode->setObjectName(QStringLiteral("TxtPrdCode"));
    lvwPrd = new ui::ListView(this);
    lvwPrd->setObjectName(QStringLiteral("lvwPrd"));
    lvwPrd->addColumn(QStringLiteral("Product Code"), 1500);
    lvwPrd->addColumn(QStringLiteral("Product Name"), 5400);
    // Zero width hides this column; choose reads the id from it as column 2.
    lvwPrd->addColumn(QStringLiteral("Product Id "), 0);
    ui::setTag(lvwPrd, QString::fromLatin1(ui::kNoEnter));
    SortAscendingOnHeaderClick(lvwPrd);
    FitHeadings(lvwPrd);
    Label1 = new QLabel(PrdSearchHelpText(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Qt makes push buttons in a dialog auto-default, so without this Enter in a text box could
    // press Ok or Cancel.
    for (auto* b : {cmdOk, cmdCancel})
        b->setAutoDefault(false);
    ui::setCausesValidation(cmdCancel, false);
    setCancelButton(cmdCancel);
    // Ok stays off until a search has found rows; choose tests this state as well.
    cmdOk->setEnabled(false);

    auto* g = new QGridLayout;
    g->addWidget(optPrdSel0, 0, 0);
    g->addWidget(txtPrdName, 0, 1);
    g->addWidget(optPrdSel1, 1, 0);
    g->addWidget(TxtPrdCode, 1, 1);
    g->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(lvwPrd, 1);
    v->addWidget(Label1);
    v->addLayout(buttons);

    // With auto-exclusion off, a click on a checked button would uncheck it and leave the other
    // one alone, so each handler sets both states itself and then disables the box not in use.
    connect(optPrdSel0, &QRadioButton::clicked, this, [this] {
        optPrdSel0->setChecked(true);
        optPrdSel1->setChecked(false);
        txtPrdName->setEnabled(true);
        TxtPrdCode->setEnabled(false);
    });
    connect(optPrdSel1, &QRadioButton::clicked, this, [this] {
        optPrdSel1->setChecked(true);
        optPrdSel0->setChecked(false);
        txtPrdName->setEnabled(false);
        TxtPrdCode->setEnabled(true);
    });
    AttachPrdPatternRules(txtPrdName);
    AttachPrdPatternRules(TxtPrdCode);
    connect(ui::events(txtPrdName), &ui::ControlEvents::validate, this,
            [this](bool& cancel) { search(txtPrdName, QStringLiteral("PrdName"), cancel); });
    connect(ui::events(TxtPrdCode), &ui::ControlEvents::validate, this,
            [this](bool& cancel) { search(TxtPrdCode, QStringLiteral("PrdCode"), cancel); });
    connect(ui::events(lvwPrd), &ui::ControlEvents::keyPress, this, [this](int& key) {
        if (key == 13) {
            key = 0;
            choose();
        }
    });
    connect(cmdOk, &QPushButton::clicked, this, [this] { choose(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        G.lngSelPrdId = 0;
        accept();
    });

    // A failed open is reported and the dialog still comes up, with m_cn unassigned; search goes
    // through RequireConn inside its own try block.
    try {
        m_cn = schema::openDb(G.strMstDb, schema::DbKind::Mst);
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(frmSrchPrd) "), e, ui::vbExclamation, QStringLiteral("Information message"));
    }
}

void frmSrchPrd::showEvent(QShowEvent* e)
{
    LookupDialog::showEvent(e);
    // The zero timer sets the focus after the current show event has been handled. Passing
    // txtPrdName as context drops the call if the box is destroyed first.
    QTimer::singleShot(0, txtPrdName, [this] { txtPrdName->setFocus(Qt::OtherFocusReason); });
}

// Turns the text of the box into a condition on the column and lists the matches. A refused
// pattern sets cancel and returns before the old rows are cleared. An empty text is not treated
// apart here; it goes to PrdPatternCondition like any other.
void frmSrchPrd::search(QLineEdit* box, const QString& column, bool& cancel)
{
    const PrdPatternCond c = PrdPatternCondition(box->text(), column);
    if (!c.ok) {
        ShowPrdPatternRefusal();
        cancel = true;
        return;
    }
    lvwPrd->clearRows();
    cmdOk->setEnabled(false);
    // The column name is pasted into the statement, so it must be a literal such as PrdName, not
    // user text. The company id is bound first because its placeholder precedes those of c.where.
    // PrdId gives equal names or codes a fixed order.
    m_lastSql = QStringLiteral("Select PrdId, PrdCode, PrdName from PrdMst where NewId = ?") + c.where +
                QStringLiteral(" order by %1, PrdId").arg(column);
    int added = 0;
    try {
        QVariantList params{G.intNewId};
        params += c.params;
        auto rs = RequireConn(m_cn)->query(m_lastSql, params);
        while (rs.next()) {
            lvwPrd->addRow({rs.str(QStringLiteral("PrdCode")), rs.str(QStringLiteral("PrdName")),
                            Str(rs.value(QStringLiteral("PrdId")))});
            ++added;
        }
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(frmSrchPrd) "), e, ui::vbExclamation, QStringLiteral("Information message"));
    }
    // Rows read before a database error stay in the list and count as found. Selecting the first
    // one lets Enter pick it straight away.
    if (added > 0)
        lvwPrd->setSelectedRow(0);
    cmdOk->setEnabled(added > 0);
    lvwPrd->setEnabled(added > 0);
}

// Enter in the list comes here without passing through Ok, hence the test of the button as well as
// of the row.
void frmSrchPrd::choose()
{
    const int row = lvwPrd->selectedRow();
    if (row < 0 || !cmdOk->isEnabled())
        return;
    G.lngSelPrdId = qint32(Val(lvwPrd->text(row, 2)));
    accept();
}

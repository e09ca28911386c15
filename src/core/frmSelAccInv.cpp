/*
 * Lets the user pick a company and one of its financial years, then makes that pair the open one.
 * Signals of the tree write the key of the last touched node into m_key, and OK works from that
 * key rather than from the tree's selection. OK then ends the running session, completes the
 * company's preference string, opens its connections and hands over to the login window. Laying
 * out and filling the tree are free functions that take the dialog's parts as parameters, which
 * lets frmSelCompWIP share them.
 */
#include "core/frmSelAccInv.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "core/frmLoginInv.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"
#include "schema/Schema.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace ui;

frmSelAccInv::frmSelAccInv(MDIInv* main)
    : EnterTabDialog(main), m_main(main)
{
    setObjectName(QStringLiteral("frmSelAccInv"));
    setWindowTitle(QStringLiteral("Select Company"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(Twips(7590), Twips(4920));
    move(Twips(2500), Twips(1300));

    SetUpCompanyYearChooser(this, &TvwNewOld, &cmdOk, &cmdCancel, &m_key);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });

    // When the open fails, m_cn stays null and the tree empty, yet the window still comes up;
    // cmdOk_Click therefore tests m_cn again.
    try {
        m_cn = schema::openDb(G.strSysDb, schema::DbKind::Sys);
        FillCompanyTree();
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmSelAccInv)"),
                    e.number(), e.description());
    }
    // Filling the tree makes the first company current, which already wrote its key here. Clearing
    // it afterwards leaves the remembered key to the user's own actions.
    m_key.clear();
    TvwNewOld->setFocus();
}

// The signal handlers keep the key pointer itself, so the string must live as long as dlg; both
// callers pass a member of the dialog.
void SetUpCompanyYearChooser(QDialog* dlg, ui::TreeView** tree, QPushButton** ok, QPushButton** cancel, QString* key)
{
    auto* t = new ui::TreeView(dlg);
    t->setObjectName(QStringLiteral("TvwNewOld"));
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    auto* okButton = new QPushButton(QStringLiteral("OK"), dlg);
    okButton->setObjectName(QStringLiteral("cmdOk"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), dlg);
    cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    // QDialog gives its push buttons auto-default, by which a focused Cancel would take over the
    // default role from OK.
    for (auto* b : {okButton, cancelButton})
        b->setAutoDefault(false);
    okButton->setDefault(true);   // Enter on a year chooses it

    auto* v = new QVBoxLayout(dlg);
    v->addWidget(t);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(okButton);
    h->addWidget(cancelButton);
    v->addLayout(h);

    // The key of the node last clicked (or reached by keys) or collapsed.
    QObject::connect(t, &QTreeWidget::currentItemChanged, dlg, [key](QTreeWidgetItem* cur) {
        if (cur)
            *key = ui::TreeView::keyOf(cur);
    });
    // A click on the node that is already current raises no currentItemChanged, so clicks are
    // followed as well. Without this, clicking the first company right after the fill would leave
    // the key empty.
    QObject::connect(t, &QTreeWidget::itemClicked, dlg, [key](QTreeWidgetItem* it) { *key = ui::TreeView::keyOf(it); });
    QObject::connect(t, &QTreeWidget::itemCollapsed, dlg, [key](QTreeWidgetItem* it) { *key = ui::TreeView::keyOf(it); });
    QObject::connect(cancelButton, &QPushButton::clicked, dlg, &QDialog::reject);
    *tree = t;
    *ok = okButton;
    *cancel = cancelButton;
}

void FillCompanyYearTree(ui::TreeView* tree, const db::ConnPtr& cnSysDb)
{
    tree->clearNodes();
    const db::Table companies = cnSysDb->fetchAll(QStringLiteral("Select NewId, NewName from NewMst order by NewName"));
    // The letter keeps company and year ids apart within one tree: company 3 is "N3", year 3 is
    // "O3". The company node goes in first because its years name it as their parent.
    for (int r = 0; r < companies.size(); ++r) {
        const int newId = companies.value(r, QStringLiteral("NewId")).toInt();
        const QString companyKey = QStringLiteral("N%1").arg(newId);
        tree->addNode(QString(), companyKey, Str(companies.value(r, QStringLiteral("NewName"))));
        auto rs = cnSysDb->query(QStringLiteral("Select OldId, OldFrDt, OldToDt from OldMst where NewId = ? order by OldFrDt"), {newId});
        while (rs.next()) {
            const QString text = QStringLiteral("From   ") + rs.date(QStringLiteral("OldFrDt")).toString(QStringLiteral("dd/MMM/yyyy")) +
                                 QStringLiteral("  To  ") + rs.date(QStringLiteral("OldToDt")).toString(QStringLiteral("dd/MMM/yyyy"));
            tree->addNode(companyKey, QStringLiteral("O%1").arg(rs.lng(QStringLiteral("OldId"))), text);
        }
    }
    tree->expandAll();
    // This raises currentItemChanged and so writes the caller's key; a caller that wants no
    // remembered key clears it after the fill.
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

void frmSelAccInv::FillCompanyTree() { FillCompanyYearTree(TvwNewOld, m_cn); }

// Everything that can be refused without loss comes first: the year check, then the question of
// EndSession. After that the old company is gone, so a failure must end in giveUp and cannot
// simply return.
bool frmSelAccInv::cmdOk_Click()
{
    if (m_key.isEmpty() || m_key.startsWith(QLatin1Char('N'))) {
        MsgBox(QStringLiteral("Please select year."), vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    // The node of the remembered year key and its company.
    QTreeWidgetItem* yearNode = TvwNewOld->node(m_key);
    if (!yearNode || !yearNode->parent() || !m_cn) {
        MsgBox(QStringLiteral("Please select year."), vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    QTreeWidgetItem* companyNode = yearNode->parent();
    // Dropping the leading letter gives the id: "N3" becomes 3 and "O12" becomes 12.
    const qint16 newId = qint16(ui::TreeView::keyOf(companyNode).mid(1).toInt());
    const qint16 oldId = qint16(m_key.mid(1).toInt());

    // The previous session's saves still asked about end their asking here,
    // after a question that says so (nobody logged in later is told of
    // them). From here on the previous company and its rights are given
    // up, and the words of its saves with it.
    if (!m_main->EndSession(ui::SessionEnd::CompanyChoice, QStringLiteral("Open this company and year?"), false))
        return false;
    // Leaves the program with no company, no user and empty panels, so that nothing goes on
    // working under ids whose opening failed. The dialog stays open for another choice.
    auto giveUp = [this](const QString& text, const QString& details = QString()) {
        MsgBox(text, vbCritical, QStringLiteral("Critical message"), details);
        G.intNewId = 0;
        G.intOldId = 0;
        G.intUserId = 0;
        G.blnLogin = false;
        ResetMenuRights(m_main);
        m_main->SetPanel(1, QString());
        m_main->SetPanel(2, QString());
    };

    try {
        // The company's preference string gets its first two characters.
        auto rs = m_cn->query(QStringLiteral("Select NewRes1 from NewMst where NewId = ?"), {newId});
        if (!rs.next()) {
            giveUp(QStringLiteral("Some critical error occured while opening the company."));
            return false;
        }
        const QString old = rs.str(QStringLiteral("NewRes1"));
        rs = db::Recordset();
        QString res1 = old;
        // An empty string becomes "0" here and "00" in the next step; "7" becomes "70". A string
        // of two or more characters passes through both steps unchanged, and then nothing is
        // written.
        if (res1.isEmpty())
            res1 = QStringLiteral("0") + res1.mid(1, 49);
        if (res1.size() < 2)
            res1 = res1.left(1) + QStringLiteral("0") + res1.mid(2, 48);
        if (res1 != old) {
            db::Transaction tr(m_cn);
            m_cn->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res1, newId});
            tr.commit();
        }

        OpenCompanyConnections(newId, oldId, m_cn);
    } catch (const db::DbError& e) {
        giveUp(QStringLiteral("Some critical error occured while opening the company.") + QStringLiteral("\n\n") +
                   e.description(),
               e.details());
        return false;
    }

    // A new company asks for a new login: nobody keeps the earlier rights.
    G.intUserId = 0;
    G.blnLogin = false;
    ResetMenuRights(m_main);
    m_main->SetPanel(1, companyNode->text(0));
    m_main->SetPanel(2, G.dtFrDt.toString(QStringLiteral("dd-MMM-yyyy")) + QStringLiteral(" - ") +
                            G.dtToDt.toString(QStringLiteral("dd-MMM-yyyy")));
    // Copied before accept(), since the dialog deletes itself on closing and its members should
    // not be needed after that.
    MDIInv* main = m_main;
    accept();
    auto* login = new frmLoginInv(main);
    login->setWindowModality(Qt::ApplicationModal);
    // show() returns at once, so true means that the company is open, not that anyone has logged
    // in.
    login->show();
    return true;
}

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

    TvwNewOld = new ui::TreeView(this);
    TvwNewOld->setObjectName(QStringLiteral("TvwNewOld"));
    TvwNewOld->setHeaderHidden(true);
    TvwNewOld->setColumnCount(1);
    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (auto* b : {cmdOk, cmdCancel})
        b->setAutoDefault(false);
    cmdOk->setDefault(true);   // Enter on a year chooses it

    auto* v = new QVBoxLayout(this);
    v->addWidget(TvwNewOld);
    auto* h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(cmdOk);
    h->addWidget(cmdCancel);
    v->addLayout(h);

    // The key of the node last clicked (or reached by keys) or collapsed.
    connect(TvwNewOld, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* cur) {
        if (cur)
            m_key = ui::TreeView::keyOf(cur);
    });
    connect(TvwNewOld, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { m_key = ui::TreeView::keyOf(it); });
    connect(TvwNewOld, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* it) { m_key = ui::TreeView::keyOf(it); });
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    try {
        m_cn = schema::openDb(G.strSysDb, schema::DbKind::Sys);
        FillCompanyTree();
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmSelAccInv)"),
                    e.number(), e.description());
    }
    m_key.clear();
    TvwNewOld->setFocus();
}

void frmSelAccInv::FillCompanyTree()
{
    TvwNewOld->clearNodes();
    const db::Table companies = m_cn->fetchAll(QStringLiteral("Select NewId, NewName from NewMst order by NewName"));
    for (int r = 0; r < companies.size(); ++r) {
        const int newId = companies.value(r, QStringLiteral("NewId")).toInt();
        const QString companyKey = QStringLiteral("N%1").arg(newId);
        TvwNewOld->addNode(QString(), companyKey, Str(companies.value(r, QStringLiteral("NewName"))));
        auto rs = m_cn->query(QStringLiteral("Select OldId, OldFrDt, OldToDt from OldMst where NewId = ? order by OldFrDt"), {newId});
        while (rs.next()) {
            const QString text = QStringLiteral("From   ") + rs.date(QStringLiteral("OldFrDt")).toString(QStringLiteral("dd/MMM/yyyy")) +
                                 QStringLiteral("  To  ") + rs.date(QStringLiteral("OldToDt")).toString(QStringLiteral("dd/MMM/yyyy"));
            TvwNewOld->addNode(companyKey, QStringLiteral("O%1").arg(rs.lng(QStringLiteral("OldId"))), text);
        }
    }
    TvwNewOld->expandAll();
    if (TvwNewOld->topLevelItemCount() > 0)
        TvwNewOld->setCurrentItem(TvwNewOld->topLevelItem(0));
}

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
    const qint16 newId = qint16(ui::TreeView::keyOf(companyNode).mid(1).toInt());
    const qint16 oldId = qint16(m_key.mid(1).toInt());

    // From here on the previous company and its rights are given up.
    auto giveUp = [this](const QString& text) {
        MsgBox(text, vbCritical, QStringLiteral("Critical message"));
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
               e.description());
        return false;
    }

    // A new company asks for a new login: nobody keeps the earlier rights.
    G.intUserId = 0;
    G.blnLogin = false;
    ResetMenuRights(m_main);
    m_main->SetPanel(1, companyNode->text(0));
    m_main->SetPanel(2, G.dtFrDt.toString(QStringLiteral("dd-MMM-yyyy")) + QStringLiteral(" - ") +
                            G.dtToDt.toString(QStringLiteral("dd-MMM-yyyy")));
    MDIInv* main = m_main;
    accept();
    auto* login = new frmLoginInv(main);
    login->setWindowModality(Qt::ApplicationModal);
    login->show();
    return true;
}

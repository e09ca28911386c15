/*
 * Offers the companies and years of another installation as the source of a merge. OpenConnection
 * has to run before the window is first shown, because showEvent fills the tree once from the
 * connection it finds. The tree then feeds m_key, and OK turns that key into the two ids in the
 * context. Alongside this, the dialog adds the account with id 29 to the current company's
 * masters, which are a different database from the one being browsed.
 */
#include "core/frmSelCompWIP.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/frmSelAccInv.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"

#include <QPushButton>

using namespace ui;

frmSelCompWIP::frmSelCompWIP(QWidget* parent) : EnterTabDialog(parent)
{
    setObjectName(QStringLiteral("frmSelCompWIP"));
    setWindowTitle(QStringLiteral("Select Company"));
    resize(Twips(7590), Twips(4920));
    move(Twips(2500), Twips(1300));
    // Reset on construction, so the choice of an earlier merge cannot survive a Cancel.
    G.intMrgNewId = 0;
    G.intMrgOldId = 0;

    SetUpCompanyYearChooser(this, &TvwNewOld, &cmdOk, &cmdCancel, &m_key);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
}

bool frmSelCompWIP::OpenConnection(const QString& StrPath)
{
    m_folder = StrPath;
    // The former connection is dropped first; a failed call then leaves none, rather than one
    // belonging to another folder.
    m_cn.reset();
    // Only this program's own system database, reached inside the folder and
    // read from a private copy: browsing leaves nothing beside it.
    const QString path = ResolveInFolder(StrPath, QStringLiteral("QVSYSDB.MDB"));
    try {
        // An unresolved path is thrown as the same kind of error as a file that will not open,
        // which lets one handler give the message.
        if (path.isEmpty())
            throw db::DbError(db::ErrorKind::CannotOpen, 0, QStringLiteral("no system database"));
        auto cn = db::Connection::open(path, db::Connection::Mode::Source);
        cn->setDisplayName(SystemDataWords());
        // Both tables are needed to fill the tree. The connection reaches m_cn only after this
        // test, so a non-null m_cn has had them.
        if (!cn->tableExists(QStringLiteral("NewMst")) || !cn->tableExists(QStringLiteral("OldMst")))
            throw db::DbError(db::ErrorKind::CannotOpen, 0, QStringLiteral("not a system database"));
        m_cn = cn;
        return true;
    } catch (const db::DbError& e) {
        // Only a source that changed during the read gets its own message; other database errors
        // are reported as a folder without an installation.
        MsgBox(e.kind() == db::ErrorKind::Changed
                   ? QStringLiteral("The source was being written while it was read: %1.\n\nChoose it when nobody works in it.")
                         .arg(e.description())
                   : QStringLiteral("The folder %1 holds no installation of this program.").arg(StrPath),
               vbCritical, QStringLiteral("Critical message"));
        return false;
    }
}

void frmSelCompWIP::showEvent(QShowEvent* e)
{
    EnterTabDialog::showEvent(e);
    // The tree is filled once, when the window first appears.
    if (m_filled)
        return;
    // Set before the fill, so a failed fill is reported once and not repeated each time the window
    // is shown.
    m_filled = true;
    if (m_cn) {
        try {
            FillCompanyYearTree(TvwNewOld, m_cn);
        } catch (const db::DbError& err) {
            LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmSelCompWIP)"),
                        err.number(), err.description());
        }
    }
    // The fill has made the first company current and so written its key; it is cleared here,
    // after the fill.
    m_key.clear();
    EnsureTdsAccount();
    TvwNewOld->setFocus();
}

void frmSelCompWIP::EnsureTdsAccount()
{
    // With no company masters open there is nothing to add to, and the call ends quietly.
    if (!G.cnMst)
        return;
    try {
        // The lookup and the insert share one transaction, so the account is added only where that
        // same transaction found none.
        db::Transaction tr(G.cnMst);
        if (!G.cnMst->query(QStringLiteral("Select ActId from ActMst where ActId = 29")).next()) {
            // The columns this file's account master has.
            const QList<QPair<QString, QVariant>> values = {
                {QStringLiteral("ActId"), 29},          {QStringLiteral("NewId"), G.intNewId},
                {QStringLiteral("OldId"), G.intOldId},  {QStringLiteral("ActName"), QStringLiteral("TDS")},
                {QStringLiteral("ActType"), QStringLiteral("LIAB")}, {QStringLiteral("ActGrpId"), 24},
                {QStringLiteral("ActUsrCode1"), QString()}, {QStringLiteral("ActUsrCode2"), 0},
                {QStringLiteral("Mstts"), 2},
            };
            QStringList have;
            for (const QString& c : G.cnMst->columnsOf(QStringLiteral("ActMst")))
                have << c.toLower();
            QStringList columns;
            QVariantList params;
            // Names and values are appended in pairs, which keeps each value at the position of
            // its column. If the table lacks ActUsrCode1 and ActUsrCode2, seven of the nine pairs
            // remain and the statement gets seven question marks.
            for (const auto& v : values) {
                if (have.contains(v.first.toLower())) {
                    columns << v.first;
                    params << v.second;
                }
            }
            G.cnMst->exec(QStringLiteral("insert into ActMst (%1) values (%2)")
                              .arg(columns.join(QStringLiteral(", ")),
                                   QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                          params);
        }
        tr.commit();
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmSelCompWIP)"),
                    e.number(), e.description());
    }
}

bool frmSelCompWIP::cmdOk_Click()
{
    // An empty key or a company key gives no node, so both end in the same request for a year.
    QTreeWidgetItem* year = m_key.startsWith(QLatin1Char('O')) ? TvwNewOld->node(m_key) : nullptr;
    if (!year || !year->parent()) {
        MsgBox(QStringLiteral("Please select year."), vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    G.intMrgNewId = qint16(TreeView::keyOf(year->parent()).mid(1).toInt());
    G.intMrgOldId = qint16(m_key.mid(1).toInt());
    // Repeated before closing; where the account already exists this is just a lookup.
    EnsureTdsAccount();
    accept();
    return true;
}

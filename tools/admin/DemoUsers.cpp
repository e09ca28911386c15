/*
 * Creates the demo's two logins with their menu rights, then sets the company's edit and delete
 * password. DemoUsers draws the passwords, keeps them in clear in g_last and writes the users with
 * hashed ones. LastDemoLogins reads that shared state afterwards, and SetLastDemoLogins can
 * replace it without touching a database.
 */
#include "admin/DemoUsers.h"

#include "admin/Installation.h"
#include "core/InvMenus.h"
#include "core/Password.h"

#include <QRandomGenerator>

namespace admin {

namespace {

DemoLogins g_last;

QString randomPassword()
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString out;
    // The array's size includes the closing null character, so one is taken off; bounded excludes
    // its upper limit, which leaves indexes 0 to 30 for the 31 characters.
    for (int i = 0; i < 8; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

}  // namespace

QStringList DemoStoreKeeperRights()
{
    return {QStringLiteral("mnuChPWD1"),      QStringLiteral("mnuPrdMst1"),     QStringLiteral("mnuDC1"),
            QStringLiteral("mnuGDNSal2"),     QStringLiteral("mnuGDNRet2"),     QStringLiteral("mnuGDNProc2"),
            QStringLiteral("mnuGRN1"),        QStringLiteral("mnuGRN1NonRet2"), QStringLiteral("mnuGRNProc2"),
            QStringLiteral("mnuGRNRet2"),     QStringLiteral("mnuIsuProd1"),    QStringLiteral("mnuRecProd1"),
            QStringLiteral("mnuStkRpts1"),    QStringLiteral("mnuStkLegr2"),    QStringLiteral("mnuStkMnt2"),
            QStringLiteral("mnuStkPos2"),     QStringLiteral("Toolbar1"),       QStringLiteral("mnuActMst1")};
}

QString DemoStoreKeeperRefused() { return QStringLiteral("mnuGDNRej2"); }

QStringList DemoViewerRights()
{
    return {QStringLiteral("mnuChPWD1"),  QStringLiteral("mnuStkRpts1"), QStringLiteral("mnuStkLegr2"),
            QStringLiteral("mnuStkMnt2"), QStringLiteral("mnuStkPos2"),  QStringLiteral("mnuStkVal2"),
            QStringLiteral("mnuMISStk1"), QStringLiteral("mnuPendRpt2"), QStringLiteral("mnuExRpts2")};
}

void DemoUsers(DemoContext& dc)
{
    const int newId = dc.result->newId;
    const QString section = InvSectionCode();
    // Starts afresh, so nothing of an earlier run remains. It is filled before the inserts, so its
    // logins count only once DemoUsers has returned.
    g_last = DemoLogins();
    g_last.users = {{QStringLiteral("storekeeper"), randomPassword(), QStringLiteral("dispatch and receipt notes, production, stock reports")},
                    {QStringLiteral("viewer"), randomPassword(), QStringLiteral("stock and link reports only")}};
    // Matched to g_last.users by position: a user added there needs a list here at the same index.
    const QList<QStringList> rights = {DemoStoreKeeperRights(), DemoViewerRights()};

    auto& sec = dc.sec;
    db::Transaction tr(sec);
    int rightId = 0;
    for (int u = 0; u < g_last.users.size(); ++u) {
        const int userId = u + 1;
        const DemoLogin& login = g_last.users.at(u);
        // The short name is cut to 8 characters, so storekeeper is stored as storekee.
        sec->exec(QStringLiteral("insert into UserMst (UserId, UserCode, NewId, UserName, UserSName, UserWinName, UserPass) "
                                 "values (?,?,?,?,?,'',?)"),
                  {userId, QStringLiteral("U%1").arg(userId), newId, login.name, login.name.left(8),
                   HashPassword(login.password)});
        for (const QString& menu : rights.at(u))
            sec->exec(QStringLiteral("insert into UserRights (UserRightsId, NewId, UserId, SecCd, MdlName, MenuName, Rights) "
                                     "values (?,?,?,?,?,?,1)"),
                      {++rightId, newId, userId, section, section, menu});
        // Only the store keeper, the first user, gets a row with Rights 0. rightId runs on across
        // users: 1 to 18 are his grants, 19 this refusal, 20 to 28 the viewer's.
        if (u == 0)
            sec->exec(QStringLiteral("insert into UserRights (UserRightsId, NewId, UserId, SecCd, MdlName, MenuName, Rights) "
                                     "values (?,?,?,?,?,?,0)"),
                      {++rightId, newId, userId, section, section, DemoStoreKeeperRefused()});
    }
    tr.commit();

    g_last.editPassword = randomPassword();
    SetEdtDelPassword(dc.folder, newId, g_last.editPassword);
}

// Returns a reference to the shared state, so a later run or SetLastDemoLogins changes what the
// caller sees; copy it to keep it.
const DemoLogins& LastDemoLogins() { return g_last; }

void SetLastDemoLogins(const DemoLogins& logins) { g_last = logins; }

}  // namespace admin

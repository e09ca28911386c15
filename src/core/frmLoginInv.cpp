#include "core/frmLoginInv.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/MDIInv.h"
#include "core/Password.h"
#include "core/QVChkRgt.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/LateTelling.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ui;

frmLoginInv::frmLoginInv(MDIInv* main)
    : EnterTabDialog(main), m_main(main)
{
    setObjectName(QStringLiteral("frmLoginInv"));
    setWindowTitle(QStringLiteral("Login ERP - Sales"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Twips(5925), Twips(3015));
    move(Twips(3000), Twips(2000));
    m_secCd = main->windowTitle();

    auto* lblUser = new QLabel(QStringLiteral("&User Name:"), this);
    lblUser->setObjectName(QStringLiteral("lblLabels0"));
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    lblUser->setBuddy(txtUserName);
    auto* lblPass = new QLabel(QStringLiteral("&Password:"), this);
    lblPass->setObjectName(QStringLiteral("lblLabels1"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPass->setBuddy(txtPassword);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("&Close"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (auto* b : {cmdOK, cmdCancel})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblUser, 0, 0);
    grid->addWidget(txtUserName, 0, 1);
    grid->addWidget(lblPass, 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    for (QLineEdit* box : {txtUserName, txtPassword})
        connect(ui::events(box), &ui::ControlEvents::gotFocus, box, [box] { SelAllText(box); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmLoginInv::reject);

    // A fresh connection to the system database for the supervisor check.
    try {
        G.cnSys = schema::openDb(G.strSysDb, schema::DbKind::Sys);
        G.cnSys->setDisplayName(SystemDataWords());
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmLoginInv)"),
                    e.number(), e.description());
    }
    txtUserName->setFocus();
}

bool frmLoginInv::cmdOk_Click()
{
    const QString typedName = txtUserName->text();
    const QString typedPass = txtPassword->text();
    // Who the name and password are: the supervisor (-1), a user, or nobody (0).
    qint16 userId = 0;
    bool rightsUnread = false;  // the user is known but the rights could not be read
    QString shownName = typedName;
    try {
        if (typedName.trimmed() == QLatin1String("su")) {
            shownName = QStringLiteral("su");
            QString hash;
            if (G.cnSys) {
                auto rs = G.cnSys->query(QStringLiteral("select usPass from QVCompSettings order by QVCompSettingsId"));
                if (rs.next())
                    hash = rs.str(QStringLiteral("usPass")).trimmed();
            }
            if (VerifyPassword(hash, SupervisorPassword(typedPass)))
                userId = -1;
        } else if (G.cnSec) {
            const db::Table users = G.cnSec->fetchAll(
                QStringLiteral("select UserId, UserName, UserPass from UserMst where NewId = ? order by UserId"), {G.intNewId});
            if (users.isEmpty()) {
                MsgBox(QStringLiteral("Not even a single user been defined yet now.!"), vbExclamation,
                       QStringLiteral("Login Message"));
            } else {
                // Names compare exactly as typed: blanks and letter case count.
                for (int r = 0; r < users.size(); ++r) {
                    if (users.value(r, QStringLiteral("UserName")).toString() != typedName)
                        continue;
                    if (!VerifyPassword(users.value(r, QStringLiteral("UserPass")).toString(), typedPass))
                        continue;
                    userId = qint16(users.value(r, QStringLiteral("UserId")).toInt());
                    break;
                }
            }
        }
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmLoginInv)"),
                    e.number(), e.description());
        userId = 0;
    }
    // A login over another user's session ends that session first, as Log
    // Out does: what it leaves untold is said (No keeps it as it is), its
    // late answers are told to nobody after, and its save words go.
    if (userId != 0 &&
        !m_main->EndSession(ui::SessionEnd::LogOut,
                            QStringLiteral("Log in as %1? The session of the user before ends, as at Log Out.").arg(shownName),
                            false, {}, MDIInv::SessionKey(userId, G.intNewId, G.intOldId)))
        return false;
    bool ok = userId != 0;
    if (ok) {
        G.intUserId = userId;
        if (userId == -1) {
            GrantAllMenus(m_main);
        } else {
            try {
                // The installation's hide-menu preference decides how unlisted items look.
                if (G.cnSys)
                    LoadHideMenuPref(G.cnSys);
                // A user whose rights cannot be read is not let in (the error has been shown).
                ok = ApplyUserRights(G.intUserId, m_secCd, G.cnSec, m_main, G.intNewId);
            } catch (const db::DbError& e) {
                LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                            QStringLiteral("Quorvel internal error (frmLoginInv)"), e.number(), e.description());
                ok = false;
            }
            rightsUnread = !ok;
        }
    }
    G.blnLogin = ok;
    if (!ok) {
        if (!rightsUnread)
            MsgBox(QStringLiteral("User name or Password is not correct..!"), vbExclamation, QStringLiteral("Login message"));
        // Nobody keeps the rights of an earlier login.
        G.intUserId = 0;
        ResetMenuRights(m_main);
        // The password is typed again from an empty box.
        txtPassword->clear();
        txtPassword->setFocus();
        return false;
    }
    MsgBox(QStringLiteral("Welcome ") + shownName, vbInformation, QStringLiteral("Login success."));
    m_main->SetPanel(3, QStringLiteral("User: ") + shownName);
    accept();
    m_main->raise();
    m_main->activateWindow();
    // Answers of this session that came while nobody was logged in.
    ui::TellDueLateAnswers();
    return true;
}

void frmLoginInv::reject()
{
    G.blnLogin = false;
    G.intUserId = 0;
    ResetMenuRights(m_main);
    EnterTabDialog::reject();
}

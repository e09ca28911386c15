/*
 * Lets whoever is logged in replace their own password. The constructor is private, so callers go
 * through Open(), which turns them away when nobody is logged in. The constructor fixes the user
 * id, and supervisor() then decides the connection, the length limits, the query and the row to
 * update. Saving has two stages: the old password is verified and the new one hashed without
 * writing, and then a transaction stores the hash. A refusal or database error in either stage
 * leaves the window open.
 */
#include "core/frmChangePwd.h"

#include "core/Context.h"
#include "core/LabelledBox.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/Password.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace ui;

frmChangePwd* frmChangePwd::Open(QWidget* parent)
{
    if (G.intUserId == 0) {
        MsgBox(QStringLiteral("No user has been log on currently."), vbInformation, QStringLiteral("Informative message"));
        return nullptr;
    }
    return new frmChangePwd(parent);
}

// m_userId is copied here once, so a change of G.intUserId while the window is open does not alter
// whose password gets saved.
frmChangePwd::frmChangePwd(QWidget* parent)
    : EnterTabDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_userId(G.intUserId)
{
    setObjectName(QStringLiteral("frmChangePwd"));
    setWindowTitle(QStringLiteral("Change Password"));

    auto* grid = new QGridLayout;
    txtUsrName = AddLabelledBox(grid, this, "txtUsrName", "&User Name :");
    txtOldPass = AddLabelledBox(grid, this, "txtOldPass", "Old Password :");
    txtNewPass = AddLabelledBox(grid, this, "txtNewPass", "New &Password :");
    txtConPass = AddLabelledBox(grid, this, "txtConPass", "&Confirm New Password ");
    grid->setColumnStretch(1, 1);
    txtUsrName->setReadOnly(true);
    for (QLineEdit* box : {txtOldPass, txtNewPass, txtConPass})
        box->setEchoMode(QLineEdit::Password);

    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdCancel = new QPushButton(QStringLiteral("&Close"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    setCausesValidation(cmdCancel, false);
    for (auto* b : {cmdSave, cmdCancel})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addStretch();
    v->addLayout(buttons);
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Esc closes.
    connect(keyPreview(this), &KeyPreview::keyDown, this, [this](QWidget*, int& key, int) {
        if (key == vbKeyEscape) {
            key = 0;
            reject();
        }
    });

    // An error here is reported, yet the window still opens. If openDb throws, m_cn stays empty
    // and cmdSave_Click returns false before touching anything.
    try {
        if (supervisor()) {
            m_cn = G.cnSys2;
            txtUsrName->setText(QStringLiteral("su"));
            for (QLineEdit* box : {txtOldPass, txtNewPass, txtConPass})
                box->setMaxLength(50);
        } else {
            m_cn = schema::openDb(G.strSecDb, schema::DbKind::Sec);
            // The limit is set before the name, so a name longer than 25 characters is shown cut
            // off. That is display only: the queries go by UserId.
            txtUsrName->setMaxLength(25);
            for (QLineEdit* box : {txtOldPass, txtNewPass, txtConPass})
                box->setMaxLength(20);
            txtUsrName->setText(Str(GetFldVal(m_cn, QStringLiteral("select UserName from UserMst where UserId = ?"), {m_userId})));
        }
    } catch (const db::DbError& e) {
        MsgBox(e.description() + QLatin1Char(' ') + QString::number(e.number()), vbOKOnly, QStringLiteral("Validation error"));
    }

    // The height comes from sizeHint(), so this has to follow the layout. Fixing the size also
    // makes rect() right for the centring below: on a 1920 by 1080 screen at the origin, a 360 by
    // 200 window gets 959 - 179 = 780 and 539 - 99 = 440 as its corner.
    setFixedSize(Twips(5400), sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    txtOldPass->setFocus();
}

bool frmChangePwd::cmdSave_Click()
{
    if (!m_cn)
        return false;
    // Declared outside the try because the second block stores it. Checking and hashing end before
    // the transaction starts, so a refusal has nothing to undo.
    QString hash;
    try {
        // The old password: the supervisor's as the login checks it; a user's
        // as typed or without its outer blanks.
        bool oldOk;
        if (supervisor()) {
            const QString stored =
                Str(GetFldVal(m_cn, QStringLiteral("select usPass from QVCompSettings order by QVCompSettingsId"))).trimmed();
            oldOk = VerifyPassword(stored, SupervisorPassword(txtOldPass->text()));
        } else {
            const QString stored =
                Str(GetFldVal(m_cn, QStringLiteral("select UserPass from UserMst where UserId = ?"), {m_userId})).trimmed();
            // The text is tried as typed first, so a password that really has outer blanks still
            // matches. "abc " against the hash of "abc" fails the first test and passes the
            // second.
            oldOk = VerifyPassword(stored, txtOldPass->text()) || VerifyPassword(stored, txtOldPass->text().trimmed());
        }
        if (!oldOk) {
            const QString text = QStringLiteral("Old password is incorrect.\nPasswords are case sensitive.");
            if (supervisor())
                MsgBox(text);
            else
                MsgBox(text, vbCritical, QStringLiteral("Change Password"));
            txtOldPass->setFocus();
            return false;
        }
        if (txtNewPass->text().trimmed() != txtConPass->text().trimmed()) {
            MsgBox(QStringLiteral("New Password and Confirm New Password are not same."), vbCritical, QStringLiteral("Change Password"));
            txtNewPass->setFocus();
            txtNewPass->setCursorPosition(0);
            txtNewPass->end(false);
            return false;
        }
        // The supervisor can never be locked out by an empty password.
        if (supervisor() && SupervisorPassword(txtNewPass->text()).isEmpty()) {
            // The test looks at the result of SupervisorPassword(), not at the raw box, so text
            // that it reduces to nothing is refused too.
            MsgBox(QStringLiteral("The new password must not be empty."), vbCritical, QStringLiteral("Change Password"));
            txtNewPass->setFocus();
            return false;
        }
        // The supervisor's text goes through SupervisorPassword() before hashing because the
        // old-password check above and the login do the same before verifying. Change one without
        // the others and the stored hash no longer matches what is typed.
        hash = HashPassword(supervisor() ? SupervisorPassword(txtNewPass->text()) : txtNewPass->text());
    } catch (const db::DbError& e) {
        MsgBox(e.description() + QLatin1Char(' ') + QString::number(e.number()), vbOKOnly, QStringLiteral("Validation error"));
        return false;
    } catch (const std::exception& e) {
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QStringLiteral("Validation error"));
        return false;
    }
    try {
        db::Transaction tr(m_cn);
        // The smallest id is the row that comes first in the ordered read of usPass above, so the
        // check and the update concern the same row: with ids 3 and 5, both mean 3.
        if (supervisor())
            m_cn->exec(QStringLiteral("update QVCompSettings set usPass = ? where QVCompSettingsId = "
                                      "(select min(QVCompSettingsId) from QVCompSettings)"),
                       {hash});
        else
            m_cn->exec(QStringLiteral("update UserMst set UserPass = ? where UserId = ?"), {hash, m_userId});
        // Reached only when the update did not throw. The success message and accept() come after
        // it, so the window never reports a change that failed to commit.
        tr.commit();
    } catch (const db::DbError& e) {
        MsgBox(e.description() + QLatin1Char(' ') + QString::number(e.number()), vbOKOnly, QStringLiteral("Save Error"));
        return false;
    }
    MsgBox(QStringLiteral("Your password has been changed."), vbInformation, QStringLiteral("Change Password"));
    accept();
    return true;
}

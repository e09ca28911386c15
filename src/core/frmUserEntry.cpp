/*
 * Edits one user's name, short name, code and password and writes them to UserMst. A user id of 0
 * means a new user, and that distinction decides whether the constructor loads a row, whether an
 * empty password counts, and whether Save inserts or updates. Uniqueness is tested by taken and
 * reported by refuseTaken, both when the name box is validated and again on Save. The dialog keeps
 * the connection it was given and opens none of its own.
 */
#include "core/frmUserEntry.h"

#include "core/Context.h"
#include "core/LabelledBox.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/Password.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

frmUserEntry::frmUserEntry(const db::ConnPtr& cnSecure, qint16 userId, QWidget* parent)
    : EnterTabDialog(parent), m_cn(cnSecure), m_userId(userId)
{
    setObjectName(QStringLiteral("frmUserEntry"));
    setWindowTitle(QStringLiteral("Add/Edit User Entry"));
    setFixedSize(Twips(5670), Twips(3105));
    move(Twips(3500), Twips(3500));

    auto* grid = new QGridLayout;
    // Builds a labelled box, limits its length and hides the typing for passwords; the order of
    // the calls below is the order in the grid.
    auto addBox = [&](const char* name, const char* caption, int maxLength, bool password) {
        QLineEdit* box = AddLabelledBox(grid, this, name, caption);
        box->setMaxLength(maxLength);
        if (password)
            box->setEchoMode(QLineEdit::Password);
        return box;
    };
    // The widths of the UserMst columns; the name as the change of password shows it.
    TxtName = addBox("TxtName", "Name :", 25, false);
    txtSName = addBox("txtSName", "Short Name :", 20, false);
    txtCode = addBox("txtCode", "User Code :", 20, false);
    txtPass = addBox("txtPass", "Passward:", 20, true);
    txtConfirmPass = addBox("txtConfirmPass", "Confirm Passward", 20, true);
    grid->setColumnStretch(1, 1);
    setDiscardApostrophe(TxtName);

    Command1_0 = new QPushButton(QStringLiteral("&Save"), this);
    Command1_0->setObjectName(QStringLiteral("Command1_0"));
    Command1_1 = new QPushButton(QStringLiteral("&Cancel"), this);
    Command1_1->setObjectName(QStringLiteral("Command1_1"));
    // Cancel is exempt from validation, so a name that is already taken does not stand in the way
    // of leaving.
    setCausesValidation(Command1_1, false);
    // Neither button is auto-default and no default is set here, so QDialog itself finds no button
    // to press on Enter.
    for (auto* b : {Command1_0, Command1_1})
        b->setAutoDefault(false);
    lblTerm1Id = new QLabel(this);
    lblTerm1Id->setObjectName(QStringLiteral("lblTerm1Id"));
    lblTerm1Id->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1_0);
    buttons->addWidget(Command1_1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addStretch();
    v->addLayout(buttons);

    connect(Command1_0, &QPushButton::clicked, this, [this] { Command1_Save(); });
    connect(Command1_1, &QPushButton::clicked, this, &QDialog::reject);
    // Setting cancel refuses the name. As refuseTaken also empties the box, and an empty box
    // passes here, the user is not held in it; the missing name is caught on Save. A database
    // error is shown but leaves cancel untouched.
    connect(events(TxtName), &ControlEvents::validate, this, [this](bool& cancel) {
        try {
            if (!TxtName->text().isEmpty() && refuseTaken(TxtName, QStringLiteral("UserName"), QStringLiteral("User Name already exist")))
                cancel = true;
        } catch (const db::DbError& e) {
            LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                        QStringLiteral("Quorvel internal error (frmUserEntry)"), e.number(), e.description());
        }
    });

    if (m_userId > 0) {
        lblTerm1Id->setText(QString::number(m_userId));
        try {
            auto rs = m_cn->query(QStringLiteral("select UserCode, UserName, UserSName from UserMst where UserId = ?"), {m_userId});
            // If the id has no row, the boxes stay empty and the dialog still opens.
            if (rs.next()) {
                txtCode->setText(rs.str(QStringLiteral("UserCode")));
                TxtName->setText(rs.str(QStringLiteral("UserName")));
                txtSName->setText(rs.str(QStringLiteral("UserSName")));
            }
        } catch (const db::DbError& e) {
            LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                        QStringLiteral("Quorvel internal error (frmUserEntry)"), e.number(), e.description());
        }
        // The password is never read back: empty boxes keep it unchanged.
        txtPass->setPlaceholderText(QStringLiteral("(unchanged)"));
        txtConfirmPass->setPlaceholderText(QStringLiteral("(unchanged)"));
    }
    TxtName->setFocus();
}

// Trimming and upper-casing both sides makes "admin " equal to "Admin". The user's own row is
// skipped, so an unchanged name passes. The column name becomes part of the SQL text, because a
// placeholder cannot stand for one; pass fixed names only, as the callers here do.
bool frmUserEntry::taken(const QString& column, const QString& text) const
{
    // Compared here rather than in SQL, so that letter case is ignored beyond ASCII.
    const QString wanted = text.trimmed().toUpper();
    const db::Table users = m_cn->fetchAll(QStringLiteral("select UserId, %1 from UserMst").arg(column));
    for (int r = 0; r < users.size(); ++r)
        if (users.value(r, QStringLiteral("UserId")).toInt() != m_userId &&
            Str(users.value(r, column)).trimmed().toUpper() == wanted)
            return true;
    return false;
}

// True means refused: the message has been shown and the box emptied and focused. A DbError from
// the lookup passes through, so each caller needs its own handler.
bool frmUserEntry::refuseTaken(QLineEdit* box, const QString& column, const QString& message)
{
    if (!taken(column, box->text()))
        return false;
    MsgBox(message, vbInformation, QStringLiteral("Validation Message"));
    box->clear();
    box->setFocus();
    return true;
}

// The checks run in turn and the first refusal ends the save, so the user sees one message at a
// time. Nothing is written until all have passed.
bool frmUserEntry::Command1_Save()
{
    if (TxtName->text().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Enter User Name."), vbInformation, QStringLiteral("Validation Message"));
        TxtName->setFocus();
        return false;
    }
    // Stays empty when an existing user's password is to be kept; the update below relies on that.
    QString hash;
    try {
        if (refuseTaken(TxtName, QStringLiteral("UserName"), QStringLiteral("User Name already exist")))
            return false;
        // Code and short name may be blank. Blank ones skip the check, since two users without a
        // code would otherwise count as duplicates.
        if (!txtCode->text().trimmed().isEmpty() &&
            refuseTaken(txtCode, QStringLiteral("UserCode"), QStringLiteral("User Code already exist")))
            return false;
        if (!txtSName->text().trimmed().isEmpty() &&
            refuseTaken(txtSName, QStringLiteral("UserSName"), QStringLiteral("User Short Name already exist")))
            return false;
        // Compared exactly, with letter case and spaces counting, unlike the names.
        if (txtPass->text() != txtConfirmPass->text()) {
            MsgBox(QStringLiteral("The Passward does not match the Confirm Passward, please reenter."), vbInformation,
                   QStringLiteral("Validation message"));
            txtPass->setFocus();
            return false;
        }
        // A new user always gets a password (the empty one when both boxes are
        // empty); an existing user's stays unless a new one is typed.
        if (m_userId == 0 || !txtPass->text().isEmpty())
            hash = HashPassword(txtPass->text());

        // A working copy: m_userId changes only after the commit. If an insert fails, it is still
        // 0 and the next Save inserts again instead of updating a row that does not exist.
        qint16 id = m_userId;
        {
            db::Transaction tr(m_cn);
            if (id == 0) {
                // The next id is one above the highest: 8 after 7, and 1 in an empty table, where
                // coalesce turns the null maximum into 0.
                auto rs = m_cn->query(QStringLiteral("select coalesce(max(UserId), 0) + 1 from UserMst"));
                rs.next();
                id = qint16(rs.value(0).toInt());
                // Lets go of the result before the insert into the same table.
                rs = db::Recordset();
                m_cn->exec(QStringLiteral("insert into UserMst (UserId, UserCode, NewId, UserName, UserSName, UserWinName, UserPass) "
                                          "values (?, ?, ?, ?, ?, '', ?)"),
                           {id, txtCode->text(), G.intNewId, TxtName->text(), txtSName->text(), hash});
            } else {
                // The user is also assigned to the company now open. The password has its own
                // statement, so that an edit without a new one does not touch UserPass.
                m_cn->exec(QStringLiteral("update UserMst set UserCode = ?, NewId = ?, UserName = ?, UserSName = ?, UserWinName = '' "
                                          "where UserId = ?"),
                           {txtCode->text(), G.intNewId, TxtName->text(), txtSName->text(), id});
                if (!hash.isEmpty())
                    m_cn->exec(QStringLiteral("update UserMst set UserPass = ? where UserId = ?"), {hash, id});
            }
            tr.commit();
        }
        m_userId = id;
        lblTerm1Id->setText(QString::number(id));
    } catch (const db::DbError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Save Error"));
        return false;
    }
    MsgBox(QStringLiteral("User Entry Saved."), vbInformation);
    // A dialog that is not deleted on close still exists after accept(); this keeps its Save
    // button from being pressed again.
    TxtName->setReadOnly(true);
    Command1_0->setEnabled(false);
    accept();
    return true;
}

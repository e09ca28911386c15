/*
 * Decides which menu items of the main window can be used, and guards log-out and the edit and
 * delete password. A user's rows are read once, and each rights-controlled item, then the toolbar,
 * looks up its own object name in them; a failed read and a user without rows both end in
 * ResetMenuRights. IsRightGranted is the one reading of a stored flag, used for rights rows and
 * for the hide-menu preference. That preference sits in G.blnHideMenu and must be loaded before
 * ApplyUserRights, which uses it for names without a row.
 */
#include "core/QVChkRgt.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/Password.h"
#include "core/frmEdtDelPass.h"
#include "platform/ui/MsgBox.h"

#include <QAction>
#include <QToolBar>

using namespace ui;

bool IsRightGranted(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return false;
    // A Boolean true turns into the text "true" here and so grants as the words do; other text
    // goes on to Val as a number, where 0 refuses and 1 or -1 grants.
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("yes"))
        return true;
    return Val(v) != 0;
}

namespace {

void setToolbar(MDIInv* w, bool visible, bool enabled)
{
    w->toolbar()->setVisible(visible);
    w->toolbar()->setEnabled(enabled);
}

}  // namespace

void ResetMenuRights(MDIInv* window)
{
    for (QAction* a : window->menuActions())
        if (IsRightsControlled(a->objectName()))
            MDIInv::SetItemState(a, true, false);
    setToolbar(window, true, false);
    window->SetPanel(3, QStringLiteral("User: Not log in"));
}

void GrantAllMenus(MDIInv* window)
{
    // IsRightsControlled is not asked here, so items that the other routines leave alone are
    // switched on as well.
    for (QAction* a : window->menuActions())
        if (!a->isSeparator())
            MDIInv::SetItemState(a, true, true);
    setToolbar(window, true, true);
}

bool ApplyUserRights(qint16 userId, const QString& secCd, const db::ConnPtr& cn, MDIInv* window, qint16 newId)
{
    db::Table rows;
    try {
        rows = RequireConn(cn)->fetchAll(QStringLiteral("select MenuName, Rights from UserRights where UserId = ? and SecCd = ? "
                                                        "and NewId = ? order by UserRightsId"),
                                         {userId, secCd, newId});
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (ApplyUserRights)"),
                    e.number(), e.description());
        ResetMenuRights(window);
        return false;
    }
    if (rows.isEmpty()) {
        ResetMenuRights(window);
        return true;
    }
    // The last matching row of a name wins.
    auto stateOf = [&](const QString& name, bool* found) {
        bool state = false;
        *found = false;
        // The scan runs on past a match, and as the rows come in UserRightsId order the highest id
        // decides: rows 1 and then 0 for one name refuse it.
        for (int r = 0; r < rows.size(); ++r) {
            if (rows.value(r, QStringLiteral("MenuName")).toString() == name) {
                state = IsRightGranted(rows.value(r, QStringLiteral("Rights")));
                *found = true;
            }
        }
        return state;
    };
    for (QAction* a : window->menuActions()) {
        if (!IsRightsControlled(a->objectName()))
            continue;
        bool found = false;
        const bool state = stateOf(a->objectName(), &found);
        if (found)
            MDIInv::SetItemState(a, state, state);
        else
            MDIInv::SetItemState(a, !G.blnHideMenu, false);
    }
    bool found = false;
    // The toolbar follows the same rule as an item, but is looked up without the
    // IsRightsControlled test.
    const bool state = stateOf(window->toolbar()->objectName(), &found);
    if (found)
        setToolbar(window, state, state);
    else
        setToolbar(window, !G.blnHideMenu, false);
    return true;
}

bool CheckOpenForms(MDIInv* window)
{
    const QList<QWidget*> forms = window->OpenForms();
    // Written before the early return, so an earlier true does not outlive the closing of the
    // windows.
    G.blnFormsOpen = !forms.isEmpty();
    if (!G.blnFormsOpen)
        return false;
    QString text;
    for (QWidget* f : forms)
        text += f->windowTitle() + QLatin1Char('\n');
    text += QStringLiteral("\nQuorvel Detector has detected that the Entry Window(s) or Report(s) listed \n"
                           "above is/are opened. Please close all these opened Window(s)/Report(s) then select \n"
                           "the year you want to work.");
    MsgBox(text, vbInformation, QStringLiteral("Some forms are opened."));
    return true;
}

bool LogOut(MDIInv* window)
{
    if (CheckOpenForms(window))
        return false;
    G.blnLogin = false;
    G.intUserId = 0;
    for (QAction* a : window->menuActions())
        if (IsRightsControlled(a->objectName()))
            MDIInv::SetItemState(a, true, false);
    setToolbar(window, true, false);
    InitGlobals();
    window->SetPanel(3, QStringLiteral("User: Not log in."));
    return true;
}

void LoadHideMenuPref(const db::ConnPtr& cn)
{
    try {
        auto rs = cn->query(QStringLiteral("select * from CompPref1 order by CompPref1Id"));
        // No row gives false. When the read throws, the assignment is not reached and the
        // preference keeps its former value.
        G.blnHideMenu = rs.next() && IsRightGranted(rs.value(QStringLiteral("hidemenu")));
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (LoadHideMenuPref)"),
                    e.number(), e.description());
    }
}

bool ChkEdtDelPass(qint16 /*userId*/)
{
    QString typed;
    {
        // The dialog lives in its own block, so it is gone before the look-up and the message box;
        // the typed text is copied out first.
        frmEdtDelPass dlg(MainWindow());
        if (dlg.exec() != QDialog::Accepted)
            return false;
        typed = dlg.password();
    }
    if (!G.cnSys2)
        return false;
    const QVariant hash = GetFldVal(G.cnSys2, QStringLiteral("Select EdtDelPassHash from NewMst where NewId = ?"),
                                    {G.intNewId});
    if (IsEmptyValue(hash))   // the look-up failed and has been reported: never accept
        return false;
    const QString stored = Str(hash);
    // A company without an edit password accepts the empty password.
    const bool ok = stored.isEmpty() ? typed.isEmpty() : VerifyPassword(stored, typed);
    if (!ok)
        MsgBox(QStringLiteral("Sorry your passward for Edit / Delete is not correct!"), vbCritical,
               QStringLiteral("Pass ward not correct."));
    return ok;
}

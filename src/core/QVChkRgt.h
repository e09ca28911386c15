// Menu rights: the logged-out, supervisor and user states of the main
// window's menus, the log-out and its open-windows check, the edit and
// delete password prompt.
#pragma once

#include "platform/db/Database.h"

#include <QString>

class MDIInv;

// Logged out: every rights-controlled item and the toolbar visible and
// disabled; status panel 3 "User: Not log in".
void ResetMenuRights(MDIInv* window);
// The supervisor: every menu item and the toolbar visible and enabled.
void GrantAllMenus(MDIInv* window);
// A user: each rights-controlled item takes the Rights of its UserRights row
// (visible and enabled, or hidden and disabled); an item without a row is
// visible and disabled (hidden when the hide-menu preference is on). A user
// without any row gets the logged-out state. False, after the error box and
// with the logged-out state, when the rights could not be read.
bool ApplyUserRights(qint16 userId, const QString& secCd, const db::ConnPtr& cn, MDIInv* window, qint16 newId);
// The log-out proper; false (and nothing changed) when other windows are open.
bool LogOut(MDIInv* window);
// True for a Rights value that grants its item (a true Boolean, a number not
// 0, "True", "Yes").
bool IsRightGranted(const QVariant& rights);
// Reads CompPref1.hidemenu of the first row into G.blnHideMenu.
void LoadHideMenuPref(const db::ConnPtr& cn);

// Lists the loaded windows other than the main window in a message and
// answers true when there is one (also kept in G.blnFormsOpen).
bool CheckOpenForms(MDIInv* window);

// Asks for the company's edit and delete password; true when it is right.
// A wrong one is reported ("Pass ward not correct.") and gives false; Esc
// gives false without a message. userId is not used.
bool ChkEdtDelPass(qint16 userId = 0);

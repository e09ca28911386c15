// The demo's users with their menu rights and the company's edit and delete
// password, so the demo can be tried as the supervisor and as ordinary users.
#pragma once

#include "admin/Demo.h"

#include <QList>
#include <QString>

namespace admin {

struct DemoLogin {
    QString name;
    QString password;
    QString role;   // what the user may do, for the printed summary
};

struct DemoLogins {
    QList<DemoLogin> users;
    QString editPassword;   // the company's edit and delete password
};

// Adds the users (UserMst, UserRights of company file S) and sets the edit
// and delete password; passwords are random and kept only as hashes.
void DemoUsers(DemoContext& dc);

// The logins made by the last DemoUsers run, in clear, to print once.
const DemoLogins& LastDemoLogins();
// Takes them as the last ones: for a copy of a demo made elsewhere, whose
// logins its maker kept.
void SetLastDemoLogins(const DemoLogins& logins);

// Menu names each demo user may use (tests read them).
QStringList DemoStoreKeeperRights();
QStringList DemoViewerRights();
// A right the store keeper has explicitly been refused (its item is hidden).
QString DemoStoreKeeperRefused();

}  // namespace admin

// What the installer and the sibling modules make outside the inventory
// program: a new installation, companies and years, the supervisor password.
// Tests build their installations through the same code.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

namespace admin {

// Makes every installation-wide database file in the folder with its schema
// and the definitions data; stores the supervisor password as a hash.
// Refuses a folder that already holds an installation.
void CreateInstallation(const QString& folder, const QString& supervisorPassword);

// Replaces the supervisor password of an installation.
void SetSupervisorPassword(const QString& folder, const QString& password);

struct CompanyInfo {
    QString name;
    QString shortName;
    QString add1, add2, city, zip, state, phone;
    QString cstNo, sstNo;
};

// Adds a company (NewMst row and its files M, X, S, F) and returns its id.
int AddCompany(const QString& folder, const CompanyInfo& info);

// Adds a financial year of a company (OldMst row and its year file); returns
// the year id. The year file is named Y<year id>.sdb.
int AddYear(const QString& folder, int newId, const QDate& from, const QDate& to);

// Sets a company's edit and delete password (stored as a hash). Only its
// first fifteen characters count, without leading and trailing blanks; an
// empty password removes it (the company then accepts an empty one).
void SetEdtDelPassword(const QString& folder, int newId, const QString& password);

// Opens a database file of the installation (bringing it up to the schema).
db::ConnPtr OpenSysDb(const QString& folder);
db::ConnPtr OpenDatSetDb(const QString& folder);
db::ConnPtr OpenCompanyDb(const QString& folder, QChar letter, int newId);
db::ConnPtr OpenYearDb(const QString& folder, int oldId);

// The document kinds of the inventory module, as written to DocIdDef.
struct DocKindDef {
    int docId;
    const char* name;
    const char* typeCode;   // four-letter type code, may be empty
    const char* stkType;    // "IN" or "OUT"
};
const QList<DocKindDef>& InventoryDocKinds();

}  // namespace admin

// What the installer and the sibling modules make outside the inventory
// program: a new installation, companies and years, the supervisor password.
// Tests build their installations through the same code.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "schema/Schema.h"

#include <QDate>
#include <QString>

namespace admin {

// Input that the tool refuses (a bad name, date, company, password or folder)
// raises db::DbError of kind Misuse with a message for the administrator;
// nothing is written then.

// Makes every installation-wide database file in the folder with its schema
// and the definitions data; stores the supervisor password as a hash (of the
// password without leading and trailing blanks, as the login checks it).
// Refuses an empty or blank password and a folder that holds any file of an
// installation; on any failure removes what it made, the folder included.
// With a server back end the folder's settings name the server and each
// database file is made as a schema of the server's database.
void CreateInstallation(const QString& folder, const QString& supervisorPassword,
                        const db::InstallationBackend& backend = {});

// The installation-wide database files, each with its kind.
const QList<QPair<QString, schema::DbKind>>& installationFiles();

// Replaces the supervisor password of an installation (same rules).
void SetSupervisorPassword(const QString& folder, const QString& password);

// Creates a database file that must not exist yet, readable by its owner
// only from the first moment (its WAL and shared-memory files take the same
// permissions), and brings it up to the schema. Refuses an existing file or link.
db::ConnPtr CreateDbFile(const QString& path, schema::DbKind kind);

struct CompanyInfo {
    QString name;
    QString shortName;
    QString add1, add2, city, zip, state, phone;
    QString cstNo, sstNo;
};

// The longest company name NewMst holds.
constexpr int kCompanyNameMax = 50;

// Adds a company (NewMst row and its files M, X, S, F) and returns its id.
// The name must not be empty or blank and holds at most kCompanyNameMax
// characters, as in the company form.
int AddCompany(const QString& folder, const CompanyInfo& info);

// The last day of a financial year that starts on the given day: the day
// before the same date a year later (a year from 29 February ends on the
// 28th). Invalid for an invalid day.
QDate YearEnd(const QDate& from);

// Refuses (see above) a first day after the last day and a date that does not
// read back from the database as the same day.
void CheckYearDates(const QDate& from, const QDate& to);

// What AddYear checks. All: everything the tool checks. DatesOnly: for test
// fixtures that need a year of a company without a row, overlapping years,
// or a year file left from a year whose row they deleted (the file is reused).
enum class YearCheck { All, DatesOnly };

// Adds a financial year of a company (OldMst row and its year file); returns
// the year id. The year file is named Y<year id>.sdb. Refuses a first day
// after the last and dates that do not read back from the database; with
// YearCheck::All also a company that does not exist, a year that overlaps one
// of the company's years and a year file that already exists.
int AddYear(const QString& folder, int newId, const QDate& from, const QDate& to, YearCheck check = YearCheck::All);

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

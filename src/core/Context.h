// The working context: the program-wide values every window reads (company,
// year, user, database paths and connections, report-header texts) and the
// hand-over slots between windows.
#pragma once

#include "platform/db/Database.h"

#include <QDate>
#include <QString>

struct WorkingContext {
    // The folder of the executable; it holds the database files and templates.
    QString strAppPath;

    // Company, year, user.
    qint16 intNewId = 0;
    qint16 intOldId = 0;
    QDate dtFrDt;
    QDate dtToDt;
    qint16 intUserId = 0;     // -1 the built-in supervisor, 0 nobody
    bool blnLogin = false;
    qint16 intLocId = 0;      // always 0
    QString strSttsId;        // "1" after InitGlobals
    QString strEngnDat;       // "FY042003.MDB" after InitGlobals
    bool blnHideMenu = false;
    bool blnFormsOpen = false;

    // Database files.
    QString strSysDb;
    QString strDatSetDb;
    QString strWorkDb;
    QString strSettingsDb;
    QString strMstDb;
    QString strSetDb;
    QString strSecDb;
    QString strFDb;
    QString strYearDb;

    // Report and print header texts of the current company.
    QString strCompName, strCompAdd1, strCompAdd2, strCompCity, strCompPin, strCompState, strCompPhone;
    QString strCompCountry, strCompPhone2;
    QString strCSTNo, strSSTNo;
    QString strIconPath;
    // The amount in words of a printed document (never filled: prints empty)
    // and the company's folder for print files (set by GetLocFldr).
    QString strRIW;
    QString strLocFldr;

    // Hand-over slots between windows.
    qint16 intRptDocId = 0;
    qint32 lngPrnTrnId = 0;
    qint16 intPdnDocId = 0;
    qint32 lngSrchId = 0;
    qint32 lngSelPrdId = 0;
    QString strSelPrdIds;
    QDate dtLastDocDt;
    qint16 intMrgNewId = 0;
    qint16 intMrgOldId = 0;
    QString strStkInTypes;
    QString strStkOutTypes;
    qint32 lngShowTrnId = 0;

    // Connections. Slots that name the same connection hold the same object.
    db::ConnPtr cnSys, cnSys2;
    db::ConnPtr cnDatSet;
    db::ConnPtr cnMst, cnMst2;
    db::ConnPtr cnYear, cnYear2;
    db::ConnPtr cnSet;
    db::ConnPtr cnSec;
    db::ConnPtr cnF;
    db::ConnPtr cnWork, cnWork2;
};

// The one working context of the program.
extern WorkingContext G;

// Puts every value back to its start value; the program folder is kept.
void ResetContext();

// Sets the installation-wide paths and constants (program start and Log Out).
void InitGlobals();

// Loads the company's report-header texts from NewMst on the given connection
// to the system database. Shows "First message" when the company is missing.
void LoadCompanyGlobals(qint16 newId, const db::ConnPtr& cnSysDb);

// Full path of a company file: the program folder, the letter, the company id, ".sdb".
QString CompanyFilePath(QChar letter, int newId);

// A file name kept in the database (OldMst.DbName, the Files list) resolved
// inside the program folder, as the real path of the file with its symbolic
// links resolved. A name that is absolute, climbs out of the folder, reaches
// a file or folder outside it through a link, or runs into a link that leads
// nowhere gives the empty text and is never opened or copied.
QString ResolveInAppPath(const QString& fileName);
// The same inside another folder (another installation's file names).
QString ResolveInFolder(const QString& folder, const QString& fileName);

// Opens every file of a company and year into the context, in the order the
// company choice uses, and loads the header texts. Throws db::DbError when a
// file cannot be opened; the context then keeps the previous connections.
void OpenCompanyConnections(qint16 newId, qint16 oldId, const db::ConnPtr& cnSysDb);

// Opens the installation-wide system and definitions databases into the context.
void OpenSystemConnections();

// What a database holds, in the words a user knows it by (a read of it that
// fails names it so, db::Connection::setDisplayName): the list of companies
// and years, a company's masters, a company's year ("year 2024-2025"), the
// work store of the reports made from a company's year; the definitions,
// a company's extra data, settings, users and rights.
QString SystemDataWords();
QString MastersWords(const QString& company);
QString DefinitionsWords();
QString ExtraDataWords(const QString& company);
QString CompanySettingsWords(const QString& company);
QString UsersWords(const QString& company);
QString YearDataWords(const QString& company, const QDate& from, const QDate& to);
QString ReportDataWords(const QString& company, const QDate& from, const QDate& to);
// Names a year's database of a company (YearDataWords) from the list of
// companies and years in `sys`; left unnamed when the list cannot be read.
void NameYearData(const db::ConnPtr& year, const db::ConnPtr& sys, qint64 newId, qint64 oldId);

class QWidget;
// Flips the status flag of one of the codes 1, 2, 5, 6, 26 and 27 (1 becomes
// 2, anything else 1) and colours the window's label lblStts red for 2 and
// green for 1. Other codes do nothing.
void ToggleStatusFlag(QWidget* window, int code);
// The current flag of a code (for tests); 0 before its first toggle.
int StatusFlag(int code);

#include "core/Context.h"

#include "platform/db/Server.h"
#include "platform/fs/Paths.h"
#include "platform/report/OutputFile.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QDir>
#include <QLabel>
#include <QPalette>

using namespace ui;

WorkingContext G;

// No file output the operator names is written into the installation's folder.
[[maybe_unused]] const bool g_outputGuard = (rpt::SetInstallationFolder([] { return G.strAppPath; }), true);

namespace {

QString inAppPath(const QString& name)
{
    return QDir(G.strAppPath).filePath(name);
}

}  // namespace

void ResetContext()
{
    const QString app = G.strAppPath;
    G = WorkingContext{};
    G.strAppPath = app;
}

void InitGlobals()
{
    G.strSysDb = inAppPath(QStringLiteral("QVSYSDB.MDB"));
    G.strWorkDb = inAppPath(QStringLiteral("DataWork.mdb"));
    G.strDatSetDb = inAppPath(QStringLiteral("QVDATSet1.mdb"));
    G.strSettingsDb = inAppPath(QStringLiteral("Settings.mdb"));
    G.strEngnDat = QStringLiteral("FY042003.MDB");
    G.strSttsId = QStringLiteral("1");
}

void LoadCompanyGlobals(qint16 newId, const db::ConnPtr& cnSysDb)
{
    auto rs = cnSysDb->query(QStringLiteral("Select * from NewMst where NewId = ?"), {newId});
    if (!rs.next()) {
        MsgBox(QStringLiteral("Not found any company defined till now, Please create the firm and then proceed."),
               vbCritical, QStringLiteral("First message"));
        return;
    }
    G.strCompName = rs.str(QStringLiteral("NewName"));
    G.strCompAdd1 = rs.str(QStringLiteral("NewAdd1"));
    G.strCompAdd2 = rs.str(QStringLiteral("NewAdd2"));
    G.strCompCity = rs.str(QStringLiteral("NewCity"));
    G.strCompPin = rs.str(QStringLiteral("NewZip"));
    G.strCompState = rs.str(QStringLiteral("NewState"));
    G.strCompPhone = rs.str(QStringLiteral("NewPhone"));
    G.strCSTNo = rs.str(QStringLiteral("CSTNo"));
    G.strSSTNo = rs.str(QStringLiteral("SSTNo"));
    G.strCompCountry.clear();
    G.strCompPhone2.clear();
}

QString CompanyFilePath(QChar letter, int newId)
{
    return inAppPath(QString(letter) + QString::number(newId) + QStringLiteral(".sdb"));
}

QString ResolveInAppPath(const QString& fileName) { return ResolveInFolder(G.strAppPath, fileName); }

QString ResolveInFolder(const QString& folder, const QString& fileName)
{
    QString name = fileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char(':')))
        return {};
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + name);
    if (!full.startsWith(base + QLatin1Char('/')))
        return {};
    // The text stays inside; so must the file it reaches through links.
    const QString realBase = fs::PhysicalPath(base);
    const QString realFull = fs::PhysicalPath(full);
    if (realBase.isEmpty() || realFull.isEmpty() || !realFull.startsWith(realBase + QLatin1Char('/')))
        return {};
    return realFull;
}

QString SystemDataWords() { return QStringLiteral("the list of companies and years"); }

QString MastersWords(const QString& company) { return QStringLiteral("the masters of %1").arg(company.trimmed()); }

QString DefinitionsWords() { return QStringLiteral("the definitions shared by all companies"); }

QString ExtraDataWords(const QString& company) { return QStringLiteral("the extra data of %1").arg(company.trimmed()); }

QString CompanySettingsWords(const QString& company) { return QStringLiteral("the settings of %1").arg(company.trimmed()); }

QString UsersWords(const QString& company) { return QStringLiteral("the users and rights of %1").arg(company.trimmed()); }

namespace {
// "COMPANY, year 2024" or "COMPANY, year 2024-2025".
QString companyAndYear(const QString& company, const QDate& from, const QDate& to)
{
    QString year;
    if (from.isValid() && to.isValid() && from.year() != to.year())
        year = QStringLiteral(", year %1-%2").arg(from.year()).arg(to.year());
    else if (from.isValid())
        year = QStringLiteral(", year %1").arg(from.year());
    return company.trimmed() + year;
}
}  // namespace

QString YearDataWords(const QString& company, const QDate& from, const QDate& to)
{
    return QStringLiteral("the data of ") + companyAndYear(company, from, to);
}

QString ReportDataWords(const QString& company, const QDate& from, const QDate& to)
{
    return QStringLiteral("the reports' working data of ") + companyAndYear(company, from, to);
}

void NameYearData(const db::ConnPtr& year, const db::ConnPtr& sys, qint64 newId, qint64 oldId)
{
    if (!year || !sys)
        return;
    try {
        auto rs = sys->query(QStringLiteral("select n.NewName, o.OldFrDt, o.OldToDt from OldMst o join NewMst n on n.NewId = o.NewId "
                                            "where o.NewId = ? and o.OldId = ?"),
                             {newId, oldId});
        if (rs.next())
            year->setDisplayName(YearDataWords(rs.str(QStringLiteral("NewName")), rs.date(QStringLiteral("OldFrDt")),
                                               rs.date(QStringLiteral("OldToDt"))));
    } catch (const db::DbError&) {
        // Left unnamed: a read of it that fails names the database itself.
    }
}

void OpenSystemConnections()
{
    // A server's refusal to open one names it as the user knows it.
    db::nameStore(G.strSysDb, SystemDataWords());
    db::nameStore(G.strDatSetDb, DefinitionsWords());
    G.cnSys2 = schema::openDb(G.strSysDb, schema::DbKind::Sys);
    G.cnSys = G.cnSys2;
    G.cnDatSet = schema::openDb(G.strDatSetDb, schema::DbKind::DatSet);
    G.cnSys->setDisplayName(SystemDataWords());
    G.cnDatSet->setDisplayName(DefinitionsWords());
}

void OpenCompanyConnections(qint16 newId, qint16 oldId, const db::ConnPtr& cnSysDb)
{
    QString dbName, name;
    QDate frDt, toDt;
    {
        auto rs = cnSysDb->query(QStringLiteral("Select * from OldMst where OldId = ?"), {oldId});
        if (rs.next()) {
            dbName = rs.str(QStringLiteral("DbName"));
            frDt = rs.date(QStringLiteral("OldFrDt"));
            toDt = rs.date(QStringLiteral("OldToDt"));
        }
        rs = cnSysDb->query(QStringLiteral("Select NewName from NewMst where NewId = ?"), {newId});
        if (rs.next())
            name = rs.str(QStringLiteral("NewName"));
    }
    const QString yearDb = ResolveInAppPath(dbName);
    if (yearDb.isEmpty())
        throw db::DbError(db::ErrorKind::CannotOpen, 14,
                          QStringLiteral("The year database '%1' is not a file of the program folder.").arg(dbName));

    const QString mstDb = CompanyFilePath(QLatin1Char('M'), newId);
    const QString fDb = CompanyFilePath(QLatin1Char('F'), newId);
    const QString setDb = CompanyFilePath(QLatin1Char('X'), newId);
    const QString secDb = CompanyFilePath(QLatin1Char('S'), newId);

    // A company chosen: a server's schemas are looked at again as they are
    // opened, the program's own with the company's (the first session looks
    // at all of them, the login's too), and a refusal names them as the user
    // knows them.
    db::checkPathsAgain({mstDb, yearDb, fDb, setDb, secDb, G.strWorkDb, G.strSysDb, G.strDatSetDb, G.strSettingsDb});
    db::nameStore(mstDb, MastersWords(name));
    db::nameStore(yearDb, YearDataWords(name, frDt, toDt));
    db::nameStore(fDb, ExtraDataWords(name));
    db::nameStore(setDb, CompanySettingsWords(name));
    db::nameStore(secDb, UsersWords(name));
    db::nameStore(G.strWorkDb, ReportDataWords(name, frDt, toDt));
    // On a server, looked at together in the system store's session, whose
    // server process has done such work before (a store found unsafe is
    // told by its own opening below).
    try {
        cnSysDb->lookAhead();
    } catch (const db::DbError& e) {
        if (e.isNoAnswer())
            throw;
    }

    // Open everything first, so that a file that cannot be opened leaves the
    // previous company in place rather than half of two companies.
    auto cnMst = schema::openDb(mstDb, schema::DbKind::Mst);
    auto cnYear = schema::openDb(yearDb, schema::DbKind::Year);
    auto cnF = schema::openDb(fDb, schema::DbKind::F);
    auto cnSet = schema::openDb(setDb, schema::DbKind::Set);
    auto cnSec = schema::openDb(secDb, schema::DbKind::Sec);
    auto cnWork = schema::openDb(G.strWorkDb, schema::DbKind::Work, true);
    // The work file holds report runs only, thrown away after use: its
    // commits are not flushed to the disk one by one (WAL stays consistent;
    // a power cut loses at most the last runs, nothing saved).
    cnWork->setCommitsDurable(false);

    G.intNewId = newId;
    G.intOldId = oldId;
    G.dtFrDt = frDt;
    G.dtToDt = toDt;
    G.strMstDb = mstDb;
    G.strYearDb = yearDb;
    G.strFDb = fDb;
    G.strSetDb = setDb;
    G.strSecDb = secDb;
    G.cnMst = cnMst;
    G.cnMst2 = cnMst;
    G.cnYear = cnYear;
    G.cnYear2 = cnYear;
    G.cnF = cnF;
    G.cnSet = cnSet;
    G.cnSec = cnSec;
    G.cnWork = cnWork;
    G.cnWork2 = cnWork;
    LoadCompanyGlobals(newId, cnSysDb);
    // A read of them that fails names them as the user knows them.
    const QString& company = G.strCompName;
    cnMst->setDisplayName(MastersWords(company));
    cnYear->setDisplayName(YearDataWords(company, frDt, toDt));
    cnF->setDisplayName(ExtraDataWords(company));
    cnSet->setDisplayName(CompanySettingsWords(company));
    cnSec->setDisplayName(UsersWords(company));
    cnWork->setDisplayName(ReportDataWords(company, frDt, toDt));
}

namespace {

int* statusFlagOf(int code)
{
    static int flags[6] = {0, 0, 0, 0, 0, 0};
    static const int codes[6] = {1, 2, 5, 6, 26, 27};
    for (int i = 0; i < 6; ++i)
        if (codes[i] == code)
            return &flags[i];
    return nullptr;
}

}  // namespace

void ToggleStatusFlag(QWidget* window, int code)
{
    int* flag = statusFlagOf(code);
    if (!flag)
        return;
    *flag = *flag == 1 ? 2 : 1;
    if (!window)
        return;
    if (auto* label = window->findChild<QLabel*>(QStringLiteral("lblStts"))) {
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, *flag == 2 ? QColor(255, 0, 0) : QColor(0, 255, 0));
        label->setPalette(pal);
    }
}

int StatusFlag(int code)
{
    const int* flag = statusFlagOf(code);
    return flag ? *flag : 0;
}

#include "admin/Installation.h"

#include "core/Customisation.h"
#include "core/Password.h"
#include "schema/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace admin {

namespace {

QString pathIn(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

QString companyFile(const QString& folder, QChar letter, int newId)
{
    return pathIn(folder, QString(letter) + QString::number(newId) + QStringLiteral(".sdb"));
}

void restrictToOwner(const QString& path)
{
    // The files carry no password of their own: only the owner may read them.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

db::ConnPtr createDb(const QString& path, schema::DbKind kind)
{
    auto cn = schema::openDb(path, kind, true);
    restrictToOwner(path);
    return cn;
}

}  // namespace

const QList<DocKindDef>& InventoryDocKinds()
{
    // DocType is the kind's four-letter code in the definitions table, the
    // code that the stock movement report and the merge select kinds by:
    // every dispatch note is a challan (DLCH), every receipt note a GRN (MRNS).
    static const QList<DocKindDef> kinds = {
        // dispatches
        {128, "GDN - Sales", "DLCH", "OUT"},
        {130, "GDN - For Process", "DLCH", "OUT"},
        {131, "GDN - Resale", "DLCH", "OUT"},
        {152, "GDN - Line Rejection", "DLCH", "OUT"},
        {156, "GDN - Rejection", "DLCH", "OUT"},
        {157, "GDN - Chargeable", "DLCH", "OUT"},
        {158, "GDN - Returnable", "DLCH", "OUT"},
        {159, "GDN - On Loan", "DLCH", "OUT"},
        {173, "GDN - Process Return", "DLCH", "OUT"},
        {209, "Issue To Departments", "ISSU", "OUT"},
        // receipts
        {125, "GRN - Non Returnable", "MRNS", "IN"},
        {126, "GRN - Process Return", "MRNS", "IN"},
        {127, "GRN - Resale", "MRNS", "IN"},
        {166, "GRN - Vendor Return", "MRNS", "IN"},
        {167, "GRN - On Loan", "MRNS", "IN"},
        {168, "GRN - Sales Return", "MRNS", "IN"},
        {169, "GRN - Non Master", "MRNS", "IN"},
        {172, "GRN - For Process", "MRNS", "IN"},
        {199, "GRN - Rejection", "MRNS", "IN"},
        // production and adjustments
        {179, "Issue To Production", "IPRD", "OUT"},
        {180, "Recieve From Production", "RPRD", "IN"},
        {181, "Issue To Production - BOM", "IPRD", "OUT"},
        {182, "Receive From Production - BOM", "RPRD", "IN"},
        {82, "Shortage of stock", "SHST", "OUT"},
        {83, "Excess of stock", "EXST", "IN"},
        {85, "Opening Stock", "OPST", "IN"},
    };
    return kinds;
}

db::ConnPtr OpenSysDb(const QString& folder)
{
    return schema::openDb(pathIn(folder, QStringLiteral("QVSYSDB.MDB")), schema::DbKind::Sys);
}

db::ConnPtr OpenDatSetDb(const QString& folder)
{
    return schema::openDb(pathIn(folder, QStringLiteral("QVDATSet1.mdb")), schema::DbKind::DatSet);
}

db::ConnPtr OpenCompanyDb(const QString& folder, QChar letter, int newId)
{
    schema::DbKind kind = schema::DbKind::F;
    switch (letter.toLatin1()) {
    case 'M': kind = schema::DbKind::Mst; break;
    case 'X': kind = schema::DbKind::Set; break;
    case 'S': kind = schema::DbKind::Sec; break;
    default: break;
    }
    return schema::openDb(companyFile(folder, letter, newId), kind);
}

db::ConnPtr OpenYearDb(const QString& folder, int oldId)
{
    auto sys = OpenSysDb(folder);
    auto rs = sys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {oldId});
    if (!rs.next())
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("No financial year %1").arg(oldId));
    return schema::openDb(pathIn(folder, rs.str(QStringLiteral("DbName"))), schema::DbKind::Year);
}

void CreateInstallation(const QString& folder, const QString& supervisorPassword)
{
    QDir().mkpath(folder);
    if (QFileInfo::exists(pathIn(folder, QStringLiteral("QVSYSDB.MDB"))))
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("%1 already holds an installation").arg(folder));
    if (supervisorPassword.isEmpty())
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("The supervisor password must not be empty"));

    auto sys = createDb(pathIn(folder, QStringLiteral("QVSYSDB.MDB")), schema::DbKind::Sys);
    {
        db::Transaction tr(sys);
        sys->exec(QStringLiteral("insert into QVCompSettings (QVCompSettingsId, usPass) values (1, ?)"),
                  {HashPassword(supervisorPassword)});
        sys->exec(QStringLiteral("insert into CompPref1 (CompPref1Id, hidemenu) values (1, 0)"));
        tr.commit();
    }

    auto datSet = createDb(pathIn(folder, QStringLiteral("QVDATSet1.mdb")), schema::DbKind::DatSet);
    {
        db::Transaction tr(datSet);
        for (const auto& k : InventoryDocKinds())
            datSet->exec(QStringLiteral("insert into DocIdDef (DocId, DocName, DocType, ERPDocType, ERPMdlName, MdlId, DocStkType) "
                                        "values (?, ?, ?, '1', 'Inventory', 19, ?)"),
                         {k.docId, QString::fromUtf8(k.name), QString::fromUtf8(k.typeCode), QString::fromUtf8(k.stkType)});
        const QStringList types = {QStringLiteral("General"), QStringLiteral("Excisable"), QStringLiteral("Non Excisable"),
                                   QStringLiteral("Capital Goods")};
        for (int i = 0; i < types.size(); ++i)
            datSet->exec(QStringLiteral("insert into PrdType (PrdTypeId, PrdTypeName, PrdType) values (?, ?, ?)"),
                         {i + 1, types.at(i), QString::number(i + 1)});
        tr.commit();
    }

    auto settings = createDb(pathIn(folder, QStringLiteral("Settings.mdb")), schema::DbKind::Settings);
    // The module's list of files that start-up puts in place; the work
    // database is made from the definitions file's empty twin when missing.
    settings->exec(QStringLiteral("insert into Files (FilesId, MdlId, FileType, Ext1, FrFile, ToFile) "
                                  "values (1, 16, '1', '0', 'QVDATSet1.mdb', 'QVDATSet1.mdb')"));

    createDb(pathIn(folder, QStringLiteral("DataWork.mdb")), schema::DbKind::Work);
}

void SetSupervisorPassword(const QString& folder, const QString& password)
{
    if (password.isEmpty())
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("The supervisor password must not be empty"));
    auto sys = OpenSysDb(folder);
    db::Transaction tr(sys);
    if (sys->exec(QStringLiteral("update QVCompSettings set usPass = ? where QVCompSettingsId = "
                                 "(select min(QVCompSettingsId) from QVCompSettings)"),
                  {HashPassword(password)}) == 0)
        sys->exec(QStringLiteral("insert into QVCompSettings (QVCompSettingsId, usPass) values (1, ?)"), {HashPassword(password)});
    tr.commit();
}

void SetEdtDelPassword(const QString& folder, int newId, const QString& password)
{
    const QString kept = password.left(15).trimmed();
    auto sys = OpenSysDb(folder);
    db::Transaction tr(sys);
    if (sys->exec(QStringLiteral("update NewMst set EdtDelPassHash = ? where NewId = ?"),
                  {kept.isEmpty() ? QString() : HashPassword(kept), newId}) == 0)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("No company %1").arg(newId));
    tr.commit();
}

int AddCompany(const QString& folder, const CompanyInfo& info)
{
    auto sys = OpenSysDb(folder);
    int newId;
    {
        db::Transaction tr(sys);
        auto rs = sys->query(QStringLiteral("select coalesce(max(NewId), 0) + 1 from NewMst"));
        rs.next();
        newId = rs.value(0).toInt();
        sys->exec(QStringLiteral("insert into NewMst (NewId, NewName, NewSName, NewAdd1, NewAdd2, NewCity, NewZip, NewState, "
                                 "NewPhone, CSTNo, SSTNo, NewRes1, NewRes2) values (?,?,?,?,?,?,?,?,?,?,?,?,'')"),
                  {newId, info.name, info.shortName, info.add1, info.add2, info.city, info.zip, info.state, info.phone,
                   info.cstNo, info.sstNo, QString()});
        tr.commit();
    }
    createDb(companyFile(folder, QLatin1Char('M'), newId), schema::DbKind::Mst);
    createDb(companyFile(folder, QLatin1Char('X'), newId), schema::DbKind::Set);
    createDb(companyFile(folder, QLatin1Char('S'), newId), schema::DbKind::Sec);
    createDb(companyFile(folder, QLatin1Char('F'), newId), schema::DbKind::F);
    WriteDefaultCustomisation(newId, 0, sys, OpenCompanyDb(folder, QLatin1Char('X'), newId));
    return newId;
}

int AddYear(const QString& folder, int newId, const QDate& from, const QDate& to)
{
    auto sys = OpenSysDb(folder);
    int oldId;
    QString dbName;
    {
        db::Transaction tr(sys);
        auto rs = sys->query(QStringLiteral("select coalesce(max(OldId), 0) + 1 from OldMst"));
        rs.next();
        oldId = rs.value(0).toInt();
        dbName = QStringLiteral("Y%1.sdb").arg(oldId);
        sys->exec(QStringLiteral("insert into OldMst (OldId, NewId, OldFrDt, OldToDt, DbName) values (?,?,?,?,?)"),
                  {oldId, newId, from, to, dbName});
        tr.commit();
    }
    createDb(pathIn(folder, dbName), schema::DbKind::Year);
    return oldId;
}

}  // namespace admin

/*
 * Creates and opens the database files of an installation and writes the rows that make them
 * usable: document definitions, the supervisor password, companies and years. The creating calls
 * put new files under a MadeFiles guard, which deletes them when an exception unwinds the stack
 * before keep() is called. Companies and years take their ids from the system database, and their
 * files are made while the transaction that adds the row is still open, so row and files appear
 * together. A company's file name is built from a letter and its id, whereas a year's file name is
 * stored in its OldMst row and has to be looked up there.
 */
#include "admin/Installation.h"

#include <tuple>

#include "platform/db/Server.h"

#include "core/Customisation.h"
#include "core/DocPrint.h"
#include "core/Password.h"
#include "platform/db/Server.h"
#include "schema/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace admin {

namespace {

QString pathIn(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

// Letter M and company 3 give M3.sdb in the folder.
QString companyFile(const QString& folder, QChar letter, int newId)
{
    return pathIn(folder, QString(letter) + QString::number(newId) + QStringLiteral(".sdb"));
}

// Throws instead of returning an error, so a MadeFiles guard on the caller's stack cleans up as
// the exception passes through.
[[noreturn]] void refuse(const QString& message)
{
    throw db::DbError(db::ErrorKind::Misuse, 0, message);
}

// The files of one step of the tool: removed again (with their WAL and
// shared-memory files, and the folder when the step made it) unless the step
// keeps them, so a refused or failed step leaves nothing behind.
class MadeFiles {
public:
    ~MadeFiles()
    {
        if (m_kept)
            return;
        for (const QString& f : m_files) {
            // Caught per file, so one file that cannot be removed does not stop the removal of the
            // others. An exception that left a destructor during unwinding would end the program.
            try {
                db::removeDatabase(f);
            } catch (const db::DbError&) {
                // the failure that brought us here is the one to report
            }
        }
        // The settings go after the databases, because they are what marks the folder's files as
        // schemas on a server; create() reads them for the same purpose.
        if (!m_settings.isEmpty())
            QFile::remove(m_settings);
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }
    // Names the installation's back end in its settings (removed on failure).
    void writeBackend(const QString& folder, const db::InstallationBackend& backend)
    {
        const QString file = QDir(folder).filePath(QStringLiteral("Installation.ini"));
        // exists() follows links and is false for a link whose target is gone, hence the second
        // test.
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            refuse(QStringLiteral("%1 already has installation settings.").arg(folder));
        // Set after the refusal above, so settings that were already there are not deleted, and
        // before the write, so a half-written file is.
        m_settings = file;
        db::writeInstallationBackend(folder, backend);
    }
    // Makes the folder when it is missing; remembers the highest folder made.
    void makeFolder(const QString& folder)
    {
        QString top = QDir(folder).absolutePath();
        if (QFileInfo::exists(top))
            return;
        // Climbs to the highest folder that is still missing, which has to happen before mkpath()
        // makes them all. With only /data present and /data/a/b/c asked for, top goes from c to b
        // to a and stops there, so a failure later removes /data/a with everything under it.
        while (!QFileInfo::exists(QFileInfo(top).path()))
            top = QFileInfo(top).path();
        if (!QDir().mkpath(folder))
            refuse(QStringLiteral("The folder %1 cannot be made.").arg(folder));
        m_folder = top;
    }
    // mayExist: an existing file (never a link) is taken as it is and kept on failure.
    db::ConnPtr create(const QString& path, schema::DbKind kind, bool mayExist = false)
    {
        // The folder's settings decide between a plain file and a schema on the server, so they
        // must be written before the first file is created.
        if (db::readInstallationBackend(QFileInfo(path).absolutePath()).server) {
            // On a server the file is a schema: made by opening it.
            if (!db::databaseExists(path))
                m_files << path;
            else if (!mayExist)
                refuse(QStringLiteral("%1 already exists on the server.").arg(path));
        } else if (createEmptyFile(path, mayExist)) {
            m_files << path;
        }
        // The path is on the list by now if it is new, so a file whose schema cannot be set up is
        // removed as well. An existing file that was accepted is not on the list.
        return schema::openDb(path, kind, true);
    }
    // Call it after the commit of the row that belongs to the files. If it came first and the
    // commit threw, the files would stay behind without their row.
    void keep() { m_kept = true; }

    // True when the file was made here.
    static bool createEmptyFile(const QString& path, bool mayExist)
    {
        // Owner-only from the start: the files carry no password of their own,
        // and SQLite gives the WAL and shared-memory files the same mode.
        const QByteArray name = QFile::encodeName(path);
        bool made = true;
        // O_CREAT with O_EXCL makes the test for an existing file and its creation a single step,
        // so two runs at once cannot both believe they made the file. A link in the file's place
        // also counts as existing.
        int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno == EEXIST && mayExist) {
            made = false;
            // Opened without O_TRUNC, so the contents stay. With O_NOFOLLOW a link makes this open
            // fail with an error other than EEXIST, which leads to the "cannot be made" message
            // below.
            fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            // The mode passed to open() counts only for a file that the call creates, so an
            // existing one has its permissions set here.
            if (fd >= 0)
                ::fchmod(fd, S_IRUSR | S_IWUSR);
        }
        if (fd < 0) {
            // Copied at once, since later library calls may overwrite errno while the message is
            // built.
            const int err = errno;
            refuse(err == EEXIST ? QStringLiteral("%1 already exists.").arg(path)
                                 : QStringLiteral("%1 cannot be made: %2").arg(path, QString::fromLocal8Bit(strerror(err))));
        }
        ::close(fd);
        return made;
    }

private:
    QStringList m_files;
    // Empty when the folder was there before. The destructor deletes whatever this names with all
    // its contents, so it must not be set to a folder that the step did not make.
    QString m_folder;
    QString m_settings;
    bool m_kept = false;
};

QString supervisorHash(const QString& password)
{
    // The test below looks at the cleaned password and not at the typed one, so a password of
    // blanks is refused too.
    const QString kept = SupervisorPassword(password);
    if (kept.isEmpty())
        refuse(QStringLiteral("The supervisor password must not be empty or blank."));
    return HashPassword(kept);
}

// A QDate can be valid and still not survive the stored text form, such as a day in the year
// 10000. The round trip catches this, and isValid() goes first to rule out the null date.
bool readsBack(const QDate& d) { return d.isValid() && db::fromIsoDate(db::toIsoDate(d)) == d; }

}  // namespace

// CreateInstallation goes through this list to see whether a folder is taken, but makes each file
// by its own call. A file added here needs such a call there as well. The list is built on first
// use and lives until the program ends, so the reference can be held.
const QList<QPair<QString, schema::DbKind>>& installationFiles()
{
    static const QList<QPair<QString, schema::DbKind>> files = {
        {QStringLiteral("QVSYSDB.MDB"), schema::DbKind::Sys},
        {QStringLiteral("QVDATSet1.mdb"), schema::DbKind::DatSet},
        {QStringLiteral("Settings.mdb"), schema::DbKind::Settings},
        {QStringLiteral("DataWork.mdb"), schema::DbKind::Work},
    };
    return files;
}

db::ConnPtr CreateDbFile(const QString& path, schema::DbKind kind)
{
    MadeFiles made;
    // If the schema step throws, keep() is not reached and the new file is removed.
    auto cn = made.create(path, kind);
    made.keep();
    return cn;
}

// CreateInstallation writes these with ERPDocType '1'. DocId alone does not identify a row of
// DocIdDef: id 1 is stored there under '1', '2' and '3'. A new id in this list should therefore
// also differ from 1, 2, 11 and 12, which the bills and returns already use under '1'.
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

// The name must match the one in installationFiles() to the letter, because file names can be
// case-sensitive: this one ends in MDB, the definitions file in mdb.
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
    // Capital M, X and S select their own kind and every other letter gets the kind of F. The path
    // carries the letter exactly as given.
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
    // The file name comes from the row and is not rebuilt from the id, so the system database has
    // to be opened first and a year without a row cannot be opened.
    auto rs = sys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {oldId});
    if (!rs.next())
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("No financial year %1").arg(oldId));
    return schema::openDb(pathIn(folder, rs.str(QStringLiteral("DbName"))), schema::DbKind::Year);
}

void CreateInstallation(const QString& folder, const QString& supervisorPassword, const db::InstallationBackend& backend)
{
    // Comes before anything touches the disk, so a blank password is refused without even making
    // the folder.
    const QString hash = supervisorHash(supervisorPassword);
    // Declared before the connections. Locals are destroyed in reverse order, so after a failure
    // the connections are released before the files are deleted.
    MadeFiles made;
    made.makeFolder(folder);
    // Must come before the check below and the first create(), which both depend on the folder's
    // back end. If the check refuses, the guard removes the settings again.
    if (backend.server)
        made.writeBackend(folder, backend);
    // Any file of an installation (or a link in its place, or its schema on
    // the server) means the folder is taken.
    for (const auto& f : installationFiles()) {
        // Every name is checked before the first file is made, so a leftover of the last file
        // alone is enough to refuse the folder.
        const QFileInfo fi(pathIn(folder, f.first));
        if (fi.exists() || fi.isSymLink() || db::databaseExists(fi.filePath()))
            refuse(QStringLiteral("%1 already holds an installation (%2 exists).").arg(folder, f.first));
    }

    auto sys = made.create(pathIn(folder, QStringLiteral("QVSYSDB.MDB")), schema::DbKind::Sys);
    {
        db::Transaction tr(sys);
        // SetSupervisorPassword() later updates the row with the lowest id, which is this one.
        sys->exec(QStringLiteral("insert into QVCompSettings (QVCompSettingsId, usPass) values (1, ?)"), {hash});
        sys->exec(QStringLiteral("insert into CompPref1 (CompPref1Id, hidemenu) values (1, 0)"));
        tr.commit();
    }

    auto datSet = made.create(pathIn(folder, QStringLiteral("QVDATSet1.mdb")), schema::DbKind::DatSet);
    {
        // One transaction for all the definitions: a reader sees the full set or none, and SQLite
        // is spared a separate commit for each insert.
        db::Transaction tr(datSet);
        for (const auto& k : InventoryDocKinds())
            datSet->exec(QStringLiteral("insert into DocIdDef (DocId, DocName, DocType, ERPDocType, ERPMdlName, MdlId, DocStkType) "
                                        "values (?, ?, ?, '1', 'Inventory', 19, ?)"),
                         {k.docId, QString::fromUtf8(k.name), QString::fromUtf8(k.typeCode), QString::fromUtf8(k.stkType)});
        // The sibling modules' order and schedule kinds, which link definitions name as their base.
        for (const auto& [docId, erp, name, module, mdlId] :
             std::initializer_list<std::tuple<int, const char*, const char*, const char*, int>>{
                 {1, "2", "Sales Order", "Sales", 2},
                 {2, "2", "Purchase Order", "Purchase", 6},
                 {5, "2", "Buying Requisition", "Purchase", 6},
                 {1, "3", "Sales Order Schedule", "Sales", 2},
                 {2, "3", "Purchase Order Schedule", "Purchase", 6}})
            datSet->exec(QStringLiteral("insert into DocIdDef (DocId, DocName, DocType, ERPDocType, ERPMdlName, MdlId, DocStkType) "
                                        "values (?, ?, '', ?, ?, ?, '')"),
                         {docId, QString::fromLatin1(name), QString::fromLatin1(erp), QString::fromLatin1(module), mdlId});
        // The sibling modules' bills and returns, which the merge selects by type code.
        for (const auto& [docId, name, code, module, mdlId, stk] :
             std::initializer_list<std::tuple<int, const char*, const char*, const char*, int, const char*>>{
                 {2, "Sales Invoice", "SALE", "Sales", 2, "OUT"},
                 {1, "Purchase Invoice", "PURC", "Purchase", 6, "IN"},
                 {11, "Sales Return", "SLRT", "Sales", 2, "IN"},
                 {12, "Purchase Return", "PRRT", "Purchase", 6, "OUT"}})
            datSet->exec(QStringLiteral("insert into DocIdDef (DocId, DocName, DocType, ERPDocType, ERPMdlName, MdlId, DocStkType) "
                                        "values (?, ?, ?, '1', ?, ?, ?)"),
                         {docId, QString::fromLatin1(name), QString::fromLatin1(code), QString::fromLatin1(module), mdlId,
                          QString::fromLatin1(stk)});
        // The documents that can be given a print format, each with its
        // standard window format (a report template in the program folder).
        for (const DocPrintFormat& f : DocPrintFormats()) {
            // Each format gives two rows that share the DocId: the document's entry here and its
            // standard window format in FrmtList.
            datSet->exec(QStringLiteral("insert into FormList (FormListId, DocId, FormUsrName) values (?, ?, ?)"),
                         {f.formListId, f.docId, QString::fromUtf8(f.docName)});
            datSet->exec(QStringLiteral("insert into FrmtList (FrmtListId, DocId, WinText, FrmtUsrName, FrmtName, FrmtDesc) "
                                        "values (?, ?, 'W', ?, ?, ?)"),
                         {f.frmtListId, f.docId, QString::fromUtf8(f.frmtUsrName), QString::fromUtf8(f.frmtName),
                          QString::fromUtf8(f.frmtDesc)});
        }
        const QStringList types = {QStringLiteral("General"), QStringLiteral("Excisable"), QStringLiteral("Non Excisable"),
                                   QStringLiteral("Capital Goods")};
        // The position in the list sets both the id and the type code, so Excisable at index 1
        // becomes id 2 with code "2". Reordering the list would change the meaning of stored
        // codes; add new types at the end.
        for (int i = 0; i < types.size(); ++i)
            datSet->exec(QStringLiteral("insert into PrdType (PrdTypeId, PrdTypeName, PrdType) values (?, ?, ?)"),
                         {i + 1, types.at(i), QString::number(i + 1)});
        tr.commit();
    }

    auto settings = made.create(pathIn(folder, QStringLiteral("Settings.mdb")), schema::DbKind::Settings);
    // The module's list of files that start-up puts in place; the work
    // database is made from the definitions file's empty twin when missing.
    settings->exec(QStringLiteral("insert into Files (FilesId, MdlId, FileType, Ext1, FrFile, ToFile) "
                                  "values (1, 16, '1', '0', 'QVDATSet1.mdb', 'QVDATSet1.mdb')"));

    // The connection is dropped at once, as only the file with its schema is wanted.
    made.create(pathIn(folder, QStringLiteral("DataWork.mdb")), schema::DbKind::Work);
    // The four files stand or fall together. The rows in the first ones are committed long before
    // this point, but a failure on DataWork.mdb still deletes those files.
    made.keep();
}

void SetSupervisorPassword(const QString& folder, const QString& password)
{
    const QString hash = supervisorHash(password);
    auto sys = OpenSysDb(folder);
    db::Transaction tr(sys);
    // On an empty table min() gives null, which equals nothing, so the update changes no row and
    // the insert below adds the first one.
    if (sys->exec(QStringLiteral("update QVCompSettings set usPass = ? where QVCompSettingsId = "
                                 "(select min(QVCompSettingsId) from QVCompSettings)"),
                  {hash}) == 0)
        sys->exec(QStringLiteral("insert into QVCompSettings (QVCompSettingsId, usPass) values (1, ?)"), {hash});
    tr.commit();
}

void SetEdtDelPassword(const QString& folder, int newId, const QString& password)
{
    // Cut first and trimmed after, and the order matters: two blanks followed by fifteen letters
    // keep thirteen letters, while trimming first would keep all fifteen.
    const QString kept = password.left(15).trimmed();
    auto sys = OpenSysDb(folder);
    db::Transaction tr(sys);
    // An empty password is stored as an empty string and not as a hash of one. No changed row
    // means that the company does not exist, and the throw leaves the transaction uncommitted.
    if (sys->exec(QStringLiteral("update NewMst set EdtDelPassHash = ? where NewId = ?"),
                  {kept.isEmpty() ? QString() : HashPassword(kept), newId}) == 0)
        throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("No company %1").arg(newId));
    tr.commit();
}

int AddCompany(const QString& folder, const CompanyInfo& info)
{
    if (info.name.trimmed().isEmpty())
        refuse(QStringLiteral("The company name must not be empty or blank."));
    // The name is stored as passed, so blanks at either end count towards the limit although the
    // test above ignores them.
    if (info.name.size() > kCompanyNameMax)
        refuse(QStringLiteral("The company name has %1 characters; at most %2 are kept.").arg(info.name.size()).arg(kCompanyNameMax));
    auto sys = OpenSysDb(folder);
    // Stands between the connection and the transaction on purpose: on failure the transaction
    // ends first, then the files go, and the system database is released last.
    MadeFiles made;
    db::Transaction tr(sys);
    // An empty table gives 1, and ids 1, 2 and 5 give 6. Gaps are not filled, but the highest id
    // is given out again once its row is deleted.
    auto rs = sys->query(QStringLiteral("select coalesce(max(NewId), 0) + 1 from NewMst"));
    rs.next();
    const int newId = rs.value(0).toInt();
    // Lets go of the finished select before the same connection writes and commits.
    rs = db::Recordset();
    sys->exec(QStringLiteral("insert into NewMst (NewId, NewName, NewSName, NewAdd1, NewAdd2, NewCity, NewZip, NewState, "
                             "NewPhone, CSTNo, SSTNo, NewRes1, NewRes2) values (?,?,?,?,?,?,?,?,?,?,?,?,'')"),
              {newId, info.name, info.shortName, info.add1, info.add2, info.city, info.zip, info.state, info.phone,
               info.cstNo, info.sstNo, QString()});
    // The files are made inside the transaction: the row is committed only with all four.
    made.create(companyFile(folder, QLatin1Char('M'), newId), schema::DbKind::Mst);
    made.create(companyFile(folder, QLatin1Char('X'), newId), schema::DbKind::Set);
    made.create(companyFile(folder, QLatin1Char('S'), newId), schema::DbKind::Sec);
    made.create(companyFile(folder, QLatin1Char('F'), newId), schema::DbKind::F);
    tr.commit();
    made.keep();
    WriteDefaultCustomisation(newId, 0, sys, OpenCompanyDb(folder, QLatin1Char('X'), newId));
    return newId;
}

// Steps to the same date a year on and back one day, which leaves leap years to QDate: 1 April
// 2023 gives 31 March 2024, and 1 March 2023 gives 29 February 2024. From 29 February 2024 the
// next year has no such day, so 1 March 2025 is used and the result is 28 February 2025.
QDate YearEnd(const QDate& from)
{
    if (!from.isValid())
        return {};
    QDate next(from.year() + 1, from.month(), from.day());
    if (!next.isValid())   // 29 February: the next year has no such day
        next = QDate(from.year() + 1, 3, 1);
    return next.addDays(-1);
}

void CheckYearDates(const QDate& from, const QDate& to)
{
    // Both dates are tested before they are compared. The message writes the year as a plain
    // number, because it is meant for years that a four-digit format cannot show.
    for (const QDate& d : {from, to})
        if (!readsBack(d))
            refuse(d.isValid() ? QStringLiteral("%1 is not a date the program can read back (years 1 to 9999).")
                                     .arg(QString::number(d.year()) + d.toString(QStringLiteral("-MM-dd")))
                               : QStringLiteral("A financial year needs a valid first and last day."));
    // Equal dates pass, so a year of a single day is allowed.
    if (from > to)
        refuse(QStringLiteral("The financial year cannot start after its last day."));
}

int AddYear(const QString& folder, int newId, const QDate& from, const QDate& to, YearCheck check)
{
    CheckYearDates(from, to);
    const bool all = check == YearCheck::All;
    auto sys = OpenSysDb(folder);
    MadeFiles made;
    db::Transaction tr(sys);
    if (all && !sys->query(QStringLiteral("select NewId from NewMst where NewId = ?"), {newId}).next())
        refuse(QStringLiteral("There is no company %1.").arg(newId));
    if (all) {
        // Two periods overlap when each starts no later than the other ends, which is why the new
        // last day is bound before the new first day. After a year that ends on 31 March 2024, one
        // from 1 April passes and one from 31 March clashes. The order makes the message name the
        // earliest clash.
        auto clash = sys->query(QStringLiteral("select OldFrDt, OldToDt from OldMst where NewId = ? and OldFrDt <= ? and OldToDt >= ? "
                                               "order by OldFrDt"),
                                {newId, to, from});
        if (clash.next())
            refuse(QStringLiteral("Company %1 already has the financial year %2 to %3, which overlaps this one.")
                       .arg(newId)
                       .arg(clash.str(QStringLiteral("OldFrDt")), clash.str(QStringLiteral("OldToDt"))));
    }
    // Counted over all companies and not per company: if company 1 has years 1 and 2, the first
    // year of company 2 gets 3.
    auto rs = sys->query(QStringLiteral("select coalesce(max(OldId), 0) + 1 from OldMst"));
    rs.next();
    const int oldId = rs.value(0).toInt();
    rs = db::Recordset();
    // As the id is unique over the whole table, so is the name in the shared folder. Company files
    // start with M, X, S or F and cannot collide with it.
    const QString dbName = QStringLiteral("Y%1.sdb").arg(oldId);
    sys->exec(QStringLiteral("insert into OldMst (OldId, NewId, OldFrDt, OldToDt, DbName) values (?,?,?,?,?)"),
              {oldId, newId, from, to, dbName});
    // With DatesOnly an existing file is accepted. Deleting the newest year's row frees its id, so
    // the next year gets the same id and finds the old file under the same name; a failure here
    // leaves that file in place.
    made.create(pathIn(folder, dbName), schema::DbKind::Year, !all);
    tr.commit();
    made.keep();
    return oldId;
}

}  // namespace admin

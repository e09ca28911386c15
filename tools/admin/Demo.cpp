/*
 * Builds a demo installation in a folder and, if that fails partway, removes what it had made.
 * MakeDemo notes what the folder held, then calls makeDemo, which creates the installation, one
 * company and one year, and opens their databases into a DemoContext. That context passes through
 * the Demo parts in a fixed order, each writing its rows and some adding to the shared result.
 * DemoMasters comes first because the later parts build on its products, groups and parties. An
 * exception after the installation exists leads to removeMadeDemo and is then thrown on to the
 * caller.
 */
#include "admin/Demo.h"

#include "admin/DemoUsers.h"
#include "admin/Installation.h"
#include "core/Password.h"
#include "platform/db/Server.h"
#include "masters/PrdMstLib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace admin {

namespace {

// Draws from the system generator and not from the demo's seed, so two runs with the same seed
// give the same data but different passwords.
QString randomPassword()
{
    // Leaves out i, l, o, 0 and 1, which are easily misread when a password is copied by hand.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString out;
    // sizeof counts the terminating zero as well, hence the minus 1: 31 characters remain and
    // bounded() returns an index from 0 to 30.
    for (int i = 0; i < 10; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// Declared ahead because MakeDemo calls it before its body appears; the later unnamed namespace is
// the same one, so both refer to one function.
DemoResult makeDemo(const QString& folder, const DemoOptions& options, bool* installed);

// Removes what a failed demo made: every database of the installation (a
// file, or its schema on a server) and every file that was not in the folder
// before, then the folder itself when the demo made it.
void removeMadeDemo(const QString& folder, bool folderExisted, const QStringList& before)
{
    // Paths are collected first and removed afterwards, since the names of the company and year
    // databases can only be read while the system database still exists.
    QStringList databases;
    for (const auto& f : installationFiles())
        databases << QDir(folder).filePath(f.first);
    try {
        // The connection and both result sets live only inside this try block, so they are gone
        // before the system database itself is removed below.
        auto sys = OpenSysDb(folder);
        // Each company has four databases named by letter and id: NewId 1 gives M1.sdb, X1.sdb,
        // S1.sdb and F1.sdb. Names that were never made do no harm, because existence is checked
        // before removal.
        auto rs = sys->query(QStringLiteral("select NewId from NewMst"));
        while (rs.next())
            for (const char letter : {'M', 'X', 'S', 'F'})
                databases << QDir(folder).filePath(QStringLiteral("%1%2.sdb").arg(QLatin1Char(letter)).arg(rs.lng(QStringLiteral("NewId"))));
        auto years = sys->query(QStringLiteral("select DbName from OldMst"));
        while (years.next())
            databases << QDir(folder).filePath(years.str(QStringLiteral("DbName")));
    } catch (const db::DbError&) {
        // no system database yet: only the installation's own files were made
    }
    for (const QString& path : databases) {
        // The try sits inside the loop so that one database that cannot be removed does not keep
        // the others from being removed.
        try {
            if (!before.contains(QFileInfo(path).fileName()) && db::databaseExists(path))
                db::removeDatabase(path);
        } catch (const db::DbError&) {
            // the failure that brought us here is the one to report
        }
    }
    // When the demo made the folder, nothing in it can be older than the demo, so no comparison
    // with the earlier listing is needed.
    if (!folderExisted) {
        QDir(folder).removeRecursively();
        return;
    }
    // The filter must stay the same as the one MakeDemo used for its listing. If hidden files were
    // listed here but not there, a hidden file that was present before the demo would count as new
    // and be deleted.
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!before.contains(name))
            QFile::remove(dir.filePath(name));
}

}  // namespace

DemoResult MakeDemo(const QString& folder, const DemoOptions& options)
{
    // Both facts have to be taken before makeDemo runs, as they are the only record of what was
    // there earlier. For a folder that does not exist the listing is empty.
    const bool folderExisted = QFileInfo::exists(folder);
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Passed by pointer because a return value is lost when makeDemo throws; it turns true only
    // once CreateInstallation has returned.
    bool installed = false;
    try {
        return makeDemo(folder, options, &installed);
    } catch (...) {
        // A folder that holds an installation is refused before anything is
        // made (and that step removes what it made itself): whatever exists
        // after a failure past it was made here.
        if (installed)
            removeMadeDemo(folder, folderExisted, before);
        // Passes on the original exception. By this point makeDemo's locals, including the
        // connections in its context, have been destroyed, and removeMadeDemo keeps its own
        // DbErrors to itself.
        throw;
    }
}

namespace {

DemoResult makeDemo(const QString& folder, const DemoOptions& options, bool* installed)
{
    DemoResult result;
    DemoContext dc;
    dc.folder = folder;
    dc.options = options;
    // The parts report their counts through this pointer into a local, so the context must not
    // outlive this call.
    dc.result = &result;
    // The result carries the password in both cases; for a random one this is how the caller
    // learns it.
    result.password = options.password.isEmpty() ? randomPassword() : options.password;

    QDate from = options.yearStart;
    // Without a valid start date the financial year containing today is taken: 15 February 2025
    // gives 1 April 2024, and 1 April 2025 gives that same day. A valid date is used as it stands,
    // whatever its day and month.
    if (!from.isValid()) {
        const QDate today = QDate::currentDate();
        from = QDate(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1);
    }
    result.from = from;
    result.to = YearEnd(from);

    CreateInstallation(folder, result.password);
    *installed = true;
    CompanyInfo info;
    info.name = QStringLiteral("Quorvel Demo Engineering Works");
    info.shortName = QStringLiteral("QDEW");
    info.add1 = QStringLiteral("Plot 14, Industrial Estate");
    info.add2 = QStringLiteral("Phase II");
    info.city = QStringLiteral("Pune");
    info.zip = QStringLiteral("411018");
    info.state = QStringLiteral("Maharashtra");
    info.phone = QStringLiteral("020-27471234");
    info.cstNo = QStringLiteral("CST/411018/4471");
    info.sstNo = QStringLiteral("LST/411018/4471");
    // The company comes before the year because AddYear takes its id. Both ids then select the
    // databases opened below, so those can be opened only after these two calls.
    result.newId = AddCompany(folder, info);
    result.oldId = AddYear(folder, result.newId, result.from, result.to);

    dc.sys = OpenSysDb(folder);
    dc.datSet = OpenDatSetDb(folder);
    dc.mst = OpenCompanyDb(folder, QLatin1Char('M'), result.newId);
    dc.set = OpenCompanyDb(folder, QLatin1Char('X'), result.newId);
    dc.sec = OpenCompanyDb(folder, QLatin1Char('S'), result.newId);
    dc.year = OpenYearDb(folder, result.oldId);

    // The order carries dependencies. DemoAutoProduction works on sales and bills that DemoStock,
    // DemoNotes and DemoProduction have written, and DemoAccounts follows the stock and rates so
    // that its extra accounts do not change which parties those parts choose. A new part belongs
    // after those whose rows it reads.
    DemoMasters(dc);
    DemoUsers(dc);
    DemoStock(dc);
    DemoOpening(dc);
    DemoRates(dc);
    DemoValuation(dc);
    DemoAccounts(dc);
    DemoNotes(dc);
    DemoProduction(dc);
    DemoAutoProduction(dc);
    DemoCustomisation(dc);
    DemoLinks(dc);
    DemoSchedules(dc);
    DemoJobWork(dc);
    DemoReplenish(dc);
    DemoNoteFieldValues(dc);
    DemoProductionFigures(dc);
    DemoVouchers(dc);

    // Statistics let the query planner pick the posting indexes; on a server
    // the vacuum also marks the new rows visible to all, so that lookups
    // answered from an index alone need not read the table.
    for (const auto& cn : {dc.sys, dc.datSet, dc.mst, dc.set, dc.sec, dc.year})
        db::analyzeDatabase(cn);
    return result;
}

}  // namespace

// Fills the company's master tables in one transaction, with ids given by position or by running
// counters. The random values come from one generator seeded with the demo's seed, so adding,
// dropping or moving a single draw changes every later one.
void DemoMasters(DemoContext& dc)
{
    QRandomGenerator rng(dc.options.seed);
    const int newId = dc.result->newId;
    auto& mst = dc.mst;
    db::Transaction tr(mst);

    // A unit's id is its position plus one, and the groups below refer to units by that number: 2
    // is Kilograms, 6 is Pieces. Reordering this list would silently give products other units.
    const QStringList units = {"Numbers", "Kilograms", "Metres", "Litres", "Sets", "Pieces", "Boxes"};
    const QStringList unitShort = {"Nos", "Kg", "Mtr", "Ltr", "Set", "Pcs", "Box"};
    for (int i = 0; i < units.size(); ++i)
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitName, UnitSName) values (?,?,?)"),
                  {i + 1, units.at(i), unitShort.at(i)});
    const QStringList packs = {"Loose", "Carton", "Wooden Box", "Bag", "Drum", "Pallet"};
    for (int i = 0; i < packs.size(); ++i)
        mst->exec(QStringLiteral("insert into PackMst (TypeId, PackType) values (?,?)"), {i + 1, packs.at(i)});

    // Main groups, groups and their four-letter codes.
    struct Grp { const char* main; const char* name; const char* code; QStringList items; int unit; };
    // The position in this list gives the group id, 1 to 11. Unit 2 does more than name kilograms:
    // it marks the sheets and bars, which alone get sizes and a derived weight further down.
    const QList<Grp> groups = {
        {"Raw Material", "Steel Sheets", "STSH", {"MS Sheet 1.2mm", "MS Sheet 2mm", "MS Sheet 3mm", "SS Sheet 304 1mm", "GI Sheet 0.8mm"}, 2},
        {"Raw Material", "Steel Bars", "STBR", {"MS Round Bar 12mm", "MS Round Bar 20mm", "EN8 Bar 32mm", "Bright Bar 16mm"}, 2},
        {"Raw Material", "Castings", "CAST", {"Pump Casing CI", "Bearing Housing CI", "Impeller Bronze", "Cover Plate CI"}, 1},
        {"Bought Out", "Bearings", "BRNG", {"Bearing 6204 ZZ", "Bearing 6305 2RS", "Bearing 6205 ZZ", "Taper Roller 30208"}, 1},
        {"Bought Out", "Fasteners", "FAST", {"Hex Bolt M10x40", "Hex Nut M10", "Washer M10", "Allen Screw M8x25", "Stud M12x60"}, 6},
        {"Bought Out", "Seals", "SEAL", {"Oil Seal 35x52x7", "O Ring 40x3", "Gland Packing 10mm", "Mechanical Seal 25mm"}, 1},
        {"Consumables", "Paints", "PANT", {"Red Oxide Primer", "Enamel Blue RAL5010", "Thinner", "Epoxy Grey"}, 4},
        {"Consumables", "Welding", "WELD", {"Electrode E6013 3.15mm", "MIG Wire 1.2mm", "Argon Gas Cylinder", "Grinding Wheel 4in"}, 7},
        {"Semi Finished", "Machined Parts", "MCHP", {"Shaft Machined 25mm", "Impeller Balanced", "Casing Machined", "Coupling Half"}, 1},
        {"Finished Goods", "Pumps", "PUMP", {"Monoblock Pump 1HP", "Monoblock Pump 2HP", "Centrifugal Pump 5HP", "Submersible Pump 3HP"}, 1},
        {"Finished Goods", "Spares", "SPRS", {"Pump Spare Kit A", "Pump Spare Kit B", "Impeller Assembly", "Shaft Sleeve"}, 5},
    };
    // Main groups are kept in order of first appearance, so Raw Material becomes 01, Bought Out 02
    // and Finished Goods 05.
    QStringList mains;
    for (const auto& g : groups)
        if (!mains.contains(QString::fromUtf8(g.main)))
            mains << QString::fromUtf8(g.main);
    // Main groups carry the codes 01, 02, ...; each group its main group's
    // code and a serial; each product its group's code and a serial.
    for (int i = 0; i < mains.size(); ++i)
        mst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName, PrdGrpMnCode, PrdGrpMnRmk) values (?,?,?,?,'')"),
                  {i + 1, newId, mains.at(i), QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))});

    // The five attributes a product's name is made of, and the extra fields.
    mst->exec(QStringLiteral("insert into PrdCaption (PrdCaptionId, NewId, Cap1, Cap2, Cap3, Cap4, Cap5) "
                             "values (1, ?, 'Item', 'Variant', 'Lot', 'Grade', 'Finish')"),
              {newId});
    struct Fld { int id; const char* name; const char* code; };
    // The values array built for each product follows this list entry by entry, so a field added
    // or moved here needs the same change there.
    const QList<Fld> fields = {{1, "Drawing No", "0"}, {2, "Make", "0"}, {3, "Length (mm)", "2"},
                               {4, "Width (mm)", "2"}, {5, "Thickness (mm)", "2"}, {8, "Weight (kg)", "4"}};
    for (const auto& f : fields)
        mst->exec(QStringLiteral("insert into PrdFld (PrdFldId, NewId, PrdFldName, PrdFldValId) values (?,?,?,?)"),
                  {f.id, newId, QString::fromUtf8(f.name), QString::fromUtf8(f.code)});
    const QStringList makes = {"Tata", "JSW", "SKF", "FAG", "Unbrako", "Asian Paints", "Ador", "In-house"};
    qint64 fldValId = 0;
    // The fixed 2 is the id of the Make field in the list above.
    for (const auto& m : makes)
        mst->exec(QStringLiteral("insert into PrdFldValMst (PrdFldValId, PrdFldId, PrdFldVal) values (?, 2, ?)"), {++fldValId, m});
    // Attribute entries are made once per text.
    QHash<QString, qint64> attrIds[5];
    // Returns the id of a text in one of the numbered attribute tables, adding a row at its first
    // use. The list number becomes part of the table and column names, so list 2 writes PrdId2 and
    // PrdName2 into PrdMst2. Texts differing only in case share one entry, and an empty text gives
    // 0 without a row.
    auto attribute = [&](int list, const QString& text) -> qint64 {
        if (text.isEmpty())
            return 0;
        auto& ids = attrIds[list - 1];
        auto it = ids.constFind(text.toUpper());
        if (it != ids.constEnd())
            return *it;
        // Each insert adds exactly one hash entry, so the size plus one is the next free id of
        // that list.
        const qint64 id = ids.size() + 1;
        mst->exec(QStringLiteral("insert into PrdMst%1 (PrdId%1, NewId, PrdName%1) values (?,?,?)").arg(list), {id, newId, text});
        ids.insert(text.toUpper(), id);
        return id;
    };

    // One product for five documents, within limits: a scale of 500 gives 100 products, 100 gives
    // 60 and not 20, and 60000 stops at 10000.
    const int wanted = qBound(60, dc.options.scale / 5, 10000);
    // The empty first variant lets the first round of products carry the plain item names.
    const QStringList variants = {"", "Type A", "Type B", "Heavy", "Light", "Export", "Special", "Std"};
    QHash<QString, int> grpSerial;
    int prdId = 0;
    qint64 detFldId = 0;
    for (int gi = 0; gi < groups.size(); ++gi) {
        const auto& g = groups.at(gi);
        const int grpId = gi + 1;
        const int mainIndex = int(mains.indexOf(QString::fromUtf8(g.main)));
        // Main group code plus a serial within that main group: Steel Bars, the second group of
        // Raw Material, gets 0102. The serial starts from the zero that the hash creates for a new
        // key.
        const QString grpCode = QStringLiteral("%1%2").arg(mainIndex + 1, 2, 10, QLatin1Char('0'))
                                    .arg(++grpSerial[QString::fromUtf8(g.main)], 2, 10, QLatin1Char('0'));
        mst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName, PrdGrpCode, PrdGrpRmk) values (?,?,?,?,?,'')"),
                  {grpId, newId, mainIndex + 1, QString::fromUtf8(g.name), grpCode});
        // Spreads the remainder over the first groups so that the total is exact: 100 products in
        // 11 groups make 10 in the first and 9 in each of the others.
        const int inGroup = wanted / int(groups.size()) + (gi < wanted % groups.size() ? 1 : 0);
        // Bought Out and Consumables have no case of their own and end up with 1, like raw
        // material.
        const int ptype = QString::fromUtf8(g.main) == QLatin1String("Raw Material") ? 1
                        : QString::fromUtf8(g.main) == QLatin1String("Semi Finished") ? 2
                        : QString::fromUtf8(g.main) == QLatin1String("Finished Goods") ? 3 : 1;
        for (int k = 0; k < inGroup; ++k) {
            ++prdId;
            // Goes through the items first, then the variants, then the lots, so names do not
            // repeat within a group. With five sheets, k = 7 is "MS Sheet 3mm" in round 1, thus
            // "Type A"; k = 40 starts round 8, which has the empty variant again and "Lot 2".
            const QString item = g.items.at(k % g.items.size());
            const int round = k / int(g.items.size());
            const QString variant = variants.at(round % variants.size());
            const QString lot = round >= variants.size() ? QStringLiteral("Lot %1").arg(round / variants.size() + 1) : QString();
            const QString name = ComposePrdName({item, variant, lot});
            // Three digits are enough because the cap of 10000 products leaves at most 910 in a
            // group. The third steel bar is 0102003.
            const QString code = grpCode + QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'));
            // Sheets and bars are of the type whose derived field is their
            // weight (the product master's rule from the three sizes); the
            // draw is made for every product so the rest of the data stays.
            const int drawnType = rng.bounded(1, 4);
            const int typeId = g.unit == 2 ? 1 : drawnType;
            mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdSpec, Prdtype, PrdCode, PrdGrpId, PrdUnit1Id, "
                                     "PrdMinLevel, PrdMaxLevel, PrdReord, PrdIdMark, PrdNoCtrl, PrdExt1, PrdExt2, PrdId1, PrdId2, PrdId3) "
                                     "values (?,?,?,?,?,?,?,?,?,?,?,'','0',?,'',?,?,?)"),
                      {prdId, newId, name, QString(), ptype, code, grpId, g.unit, 10.0, 500.0, 50.0,
                       BuildPrdExt1(typeId, QString::number(g.unit == 2 ? 3 : 0), QStringLiteral("2"), QString()),
                       attribute(1, item), attribute(2, variant), attribute(3, lot)});
            // Extra fields: a drawing number, a make, and for sheets and bars
            // their sizes with the derived weight.
            const bool sized = g.unit == 2;
            // Lengths run from 1000 to 2750 in steps of 250, widths from 100 to 550 in steps of
            // 50, thicknesses from 1 to 12. Products without sizes make no draw here.
            const double len = sized ? 1000 + 250 * rng.bounded(8) : 0, wid = sized ? 100 + 50 * rng.bounded(10) : 0,
                         thk = sized ? 1 + rng.bounded(12) : 0;
            // Must keep the order of the fields list. Unsized products still get a row for each
            // field, with empty text for the sizes and the weight.
            const QString values[] = {QStringLiteral("DRG-%1").arg(code), makes.at(rng.bounded(int(makes.size()))),
                                      sized ? ShortestDecimal(len) : QString(), sized ? ShortestDecimal(wid) : QString(),
                                      sized ? ShortestDecimal(thk) : QString(),
                                      sized ? ShortestDecimal(DerivedFldValue(len, wid, thk, typeId)) : QString()};
            for (int f = 0; f < fields.size(); ++f)
                mst->exec(QStringLiteral("insert into PrdDetFld (PrdDetFldId, PrdId, PrdFldId, PrdFldVal) values (?,?,?,?)"),
                          {++detFldId, prdId, fields.at(f).id, values[f]});
        }
    }
    // Product ids run from 1 without gaps, so this is both the count and the highest id.
    dc.result->products = prdId;

    // Account groups: the reserved ones and the two party groups that the
    // entry windows add new parties to (4 from dispatches, 5 from receipts).
    struct AG { int id; const char* name; const char* type; };
    // The ids are used as plain numbers elsewhere: 3 for the cash account, 4 and 5 for the parties
    // below, and 3, 6, 7 and 8 again in DemoAccounts.
    const QList<AG> actGroups = {{1, "Capital Account", "LIAB"}, {2, "Fixed Assets", "ASST"}, {3, "Cash in Hand", "CASH"},
                                 {4, "Sundry Debtors", "PRTY"}, {5, "Sundry Creditors", "PRTY"}, {6, "Employees", "EMPY"},
                                 {7, "Sales Accounts", "INCM"}, {8, "Purchase Accounts", "EXPN"}};
    for (const auto& a : actGroups)
        mst->exec(QStringLiteral("insert into ActGrpMst (ActGrpId, NewId, ActGrpName, ActGrpType) values (?,?,?,?)"),
                  {a.id, newId, QString::fromUtf8(a.name), QString::fromUtf8(a.type)});
    mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, OldId, ActGrpId, ActName, ActUsrCode1) values (1, ?, ?, 3, 'Cash', 'CASH')"),
              {newId, dc.result->oldId});
    const QStringList customers = {"Shree Ganesh Pumps", "Deccan Agro Traders", "Patil Irrigation Co.", "Konkan Water Works",
                                   "Sai Krupa Enterprises", "Mahalaxmi Machinery", "Om Sai Agencies", "Western Pump House",
                                   "Godavari Sales Corp.", "Sahyadri Engineers", "D'Souza & Sons", "Krishna Hardware Stores"};
    const QStringList vendors = {"Tata Steel Stockyard", "Bharat Bearings", "Prime Fasteners", "Kolhapur Castings",
                                 "Asian Paints Depot", "Ador Welding Supplies", "Sealtech Industries", "Precision Machining Works",
                                 "Laxmi Job Works", "Raj Foundry", "Metro Steel Traders", "Reliable Seals"};
    // Parties start at 31: the twelve customers take 31 to 42 and the vendors 43 to 54.
    // DemoAccounts writes address details only for ids above 30, which leaves out the cash
    // account.
    int actId = 30;
    for (const auto& c : customers)
        mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, OldId, ActGrpId, ActName, ActUsrCode1) values (?,?,?,4,?,?)"),
                  {++actId, newId, dc.result->oldId, c, QStringLiteral("C%1").arg(actId)});
    for (const auto& v : vendors)
        mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, OldId, ActGrpId, ActName, ActUsrCode1) values (?,?,?,5,?,?)"),
                  {++actId, newId, dc.result->oldId, v, QStringLiteral("V%1").arg(actId)});

    // Every product has one or two suppliers among the vendors, each from a
    // date before the year starts.
    QList<qint64> vendorIds;
    {
        // The fixed order matters because vendors are picked by index; otherwise the same seed
        // could give different suppliers.
        auto rs = mst->query(QStringLiteral("select ActId from ActMst where NewId = ? and ActGrpId = 5 order by ActId"), {newId});
        while (rs.next())
            vendorIds << rs.lng(QStringLiteral("ActId"));
    }
    qint64 sourceId = 0;
    // Product ids can be counted through because they have no gaps. Both draws for a product may
    // hit the same vendor; the supplier codes still differ, as in S-7-1 and S-7-2. Dates lie 1 to
    // 399 days before the year starts.
    for (int p = 1; p <= prdId && !vendorIds.isEmpty(); ++p)
        for (int n = 0, count = 1 + rng.bounded(2); n < count; ++n)
            mst->exec(QStringLiteral("insert into PrdSource (PrdSourceId, PrdSourceDt, PrdId, ActId, SupplCode) values (?,?,?,?,?)"),
                      {++sourceId, dc.result->from.addDays(-rng.bounded(1, 400)), p, vendorIds.at(rng.bounded(int(vendorIds.size()))),
                       QStringLiteral("S-%1-%2").arg(p).arg(n + 1)});
    tr.commit();
}

}  // namespace admin

#include "admin/Demo.h"

#include "admin/DemoUsers.h"
#include "admin/Installation.h"
#include "core/Password.h"

#include <QDir>
#include <QRandomGenerator>

namespace admin {

namespace {

QString randomPassword()
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 10; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

}  // namespace

DemoResult MakeDemo(const QString& folder, const DemoOptions& options)
{
    DemoResult result;
    DemoContext dc;
    dc.folder = folder;
    dc.options = options;
    dc.result = &result;
    result.password = options.password.isEmpty() ? randomPassword() : options.password;

    QDate from = options.yearStart;
    if (!from.isValid()) {
        const QDate today = QDate::currentDate();
        from = QDate(today.month() >= 4 ? today.year() : today.year() - 1, 4, 1);
    }
    result.from = from;
    result.to = from.addYears(1).addDays(-1);

    CreateInstallation(folder, result.password);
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
    result.newId = AddCompany(folder, info);
    result.oldId = AddYear(folder, result.newId, result.from, result.to);

    dc.sys = OpenSysDb(folder);
    dc.datSet = OpenDatSetDb(folder);
    dc.mst = OpenCompanyDb(folder, QLatin1Char('M'), result.newId);
    dc.set = OpenCompanyDb(folder, QLatin1Char('X'), result.newId);
    dc.sec = OpenCompanyDb(folder, QLatin1Char('S'), result.newId);
    dc.year = OpenYearDb(folder, result.oldId);

    DemoMasters(dc);
    DemoUsers(dc);
    DemoStock(dc);
    DemoRates(dc);
    DemoLinks(dc);

    // Statistics let the query planner pick the posting indexes.
    for (const auto& cn : {dc.sys, dc.datSet, dc.mst, dc.set, dc.sec, dc.year})
        cn->execScript(QStringLiteral("ANALYZE"));
    return result;
}

void DemoMasters(DemoContext& dc)
{
    QRandomGenerator rng(dc.options.seed);
    const int newId = dc.result->newId;
    auto& mst = dc.mst;
    db::Transaction tr(mst);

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
    QStringList mains;
    for (const auto& g : groups)
        if (!mains.contains(QString::fromUtf8(g.main)))
            mains << QString::fromUtf8(g.main);
    for (int i = 0; i < mains.size(); ++i)
        mst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (?,?,?)"), {i + 1, newId, mains.at(i)});

    const int wanted = qBound(60, dc.options.scale / 5, 10000);
    const QStringList sizes = {"", " Type A", " Type B", " Heavy", " Light", " Export", " Special", " Std"};
    int prdId = 0;
    for (int gi = 0; gi < groups.size(); ++gi) {
        const auto& g = groups.at(gi);
        const int grpId = gi + 1;
        mst->exec(QStringLiteral("insert into PrdGrpMst (PrdGrpId, NewId, PrdGrpMnId, PrdGrpName, PrdGrpCode) values (?,?,?,?,?)"),
                  {grpId, newId, int(mains.indexOf(QString::fromUtf8(g.main))) + 1, QString::fromUtf8(g.name), QString::fromUtf8(g.code)});
        const int inGroup = wanted / int(groups.size()) + (gi < wanted % groups.size() ? 1 : 0);
        const int ptype = QString::fromUtf8(g.main) == QLatin1String("Raw Material") ? 1
                        : QString::fromUtf8(g.main) == QLatin1String("Semi Finished") ? 2
                        : QString::fromUtf8(g.main) == QLatin1String("Finished Goods") ? 3 : 1;
        for (int k = 0; k < inGroup; ++k) {
            ++prdId;
            const QString base = g.items.at(k % g.items.size());
            const int round = k / int(g.items.size());
            QString name = base + sizes.at(round % sizes.size());
            if (round >= sizes.size())
                name += QStringLiteral(" %1").arg(round / sizes.size() + 1);
            const QString code = QString::fromUtf8(g.code) + QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'));
            mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdSpec, Prdtype, PrdCode, PrdGrpId, PrdUnit1Id, "
                                     "PrdMinLevel, PrdMaxLevel, PrdReord, PrdIdMark, PrdNoCtrl, PrdExt1, PrdExt2) "
                                     "values (?,?,?,?,?,?,?,?,?,?,?,'','0',?,'')"),
                      {prdId, newId, name, QString(), ptype, code, grpId, g.unit, 10.0, 500.0, 50.0,
                       QStringLiteral("0%1%2%3").arg(rng.bounded(1, 4)).arg(g.unit == 2 ? 3 : 0).arg(2)});
        }
    }
    dc.result->products = prdId;

    // Account groups: the reserved ones and the two party groups that the
    // entry windows add new parties to (4 from dispatches, 5 from receipts).
    struct AG { int id; const char* name; const char* type; };
    const QList<AG> actGroups = {{1, "Capital Account", "LIAB"}, {2, "Fixed Assets", "ASST"}, {3, "Cash in Hand", "CASH"},
                                 {4, "Sundry Debtors", "PRTY"}, {5, "Sundry Creditors", "PRTY"}, {6, "Employees", "EMPY"},
                                 {7, "Sales Accounts", "INCM"}, {8, "Purchase Accounts", "EXPN"}};
    for (const auto& a : actGroups)
        mst->exec(QStringLiteral("insert into ActGrpMst (ActGrpId, NewId, ActGrpName, ActGrpType) values (?,?,?,?)"),
                  {a.id, newId, QString::fromUtf8(a.name), QString::fromUtf8(a.type)});
    mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActCode) values (1, ?, 3, 'Cash', 'CASH')"), {newId});
    const QStringList customers = {"Shree Ganesh Pumps", "Deccan Agro Traders", "Patil Irrigation Co.", "Konkan Water Works",
                                   "Sai Krupa Enterprises", "Mahalaxmi Machinery", "Om Sai Agencies", "Western Pump House",
                                   "Godavari Sales Corp.", "Sahyadri Engineers", "D'Souza & Sons", "Krishna Hardware Stores"};
    const QStringList vendors = {"Tata Steel Stockyard", "Bharat Bearings", "Prime Fasteners", "Kolhapur Castings",
                                 "Asian Paints Depot", "Ador Welding Supplies", "Sealtech Industries", "Precision Machining Works",
                                 "Laxmi Job Works", "Raj Foundry", "Metro Steel Traders", "Reliable Seals"};
    int actId = 30;
    for (const auto& c : customers)
        mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActCode, ActCity) values (?,?,4,?,?,'Pune')"),
                  {++actId, newId, c, QStringLiteral("C%1").arg(actId)});
    for (const auto& v : vendors)
        mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActCode, ActCity) values (?,?,5,?,?,'Pune')"),
                  {++actId, newId, v, QStringLiteral("V%1").arg(actId)});
    tr.commit();
}

}  // namespace admin

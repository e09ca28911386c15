/*
 * Completes the account side of the company database in a single transaction: two more account
 * groups, ten accounts, address details and six departments. The accounts are inserted first and
 * the ids then read back, so the details cover them together with the parties that were there
 * before. Groups and accounts rely on the fixed group ids that DemoMasters has written.
 */
#include "admin/Demo.h"

#include <QRandomGenerator>

namespace admin {

// Accounts of every party class beside the customers and vendors, an account
// of a class that is not a party, the details of every account and the
// departments. Runs after the documents and rates, so the parties those
// parts chose from stay what they were; the new accounts take the ids after
// the existing ones.
void DemoAccounts(DemoContext& dc)
{
    // The offset gives this part its own repeatable sequence, apart from the one DemoMasters draws
    // from the bare seed.
    QRandomGenerator rng(dc.options.seed + 29);
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    auto& mst = dc.mst;
    db::Transaction tr(mst);

    struct AG { int id; const char* name; const char* type; };
    const QList<AG> groups = {{9, "Loans and Advances", "ASST"}, {10, "Unsecured Loans", "LIAB"}};
    for (const auto& g : groups)
        mst->exec(QStringLiteral("insert into ActGrpMst (ActGrpId, NewId, OldId, ActGrpName, ActGrpType) values (?,?,?,?,?)"),
                  {g.id, newId, oldId, QString::fromUtf8(g.name), QString::fromUtf8(g.type)});

    struct Acct { int grp; const char* name; const char* code; };
    // Groups 3, 6, 7 and 8 come from DemoMasters, 9 and 10 from the list above. The sales and
    // purchase accounts have no user code.
    const QList<Acct> accounts = {
        {9, "Sunrise Tool Hire Deposit", "A01"},  {9, "Patil Transport Advance", "A02"},
        {10, "Deshmukh Finance", "L01"},          {10, "Joshi Family Trust", "L02"},
        {6, "Ramesh Kulkarni", "E01"},            {6, "Suresh Jadhav", "E02"},
        {6, "Anita Deshpande", "E03"},            {3, "Petty Cash Factory", "K01"},
        {7, "Sales - Pumps", ""},                 {8, "Purchase - Raw Material", ""},
    };
    qint64 actId = 30;
    {
        auto rs = mst->query(QStringLiteral("select coalesce(max(ActId), 30) as m from ActMst"));
        rs.next();
        // The floor of 30 keeps new ids within the range that the details query below selects. If
        // 54 is the highest id, the first account here gets 55.
        actId = qMax<qint64>(30, rs.lng(QStringLiteral("m")));
    }
    for (const auto& a : accounts)
        mst->exec(QStringLiteral("insert into ActMst (ActId, NewId, OldId, ActGrpId, ActName, ActUsrCode1) values (?,?,?,?,?,?)"),
                  {++actId, newId, oldId, a.grp, QString::fromUtf8(a.name), QString::fromUtf8(a.code)});

    // Details of every account of the company from 31 on.
    const QStringList streets = {"Gala No. 4, MIDC Bhosari", "Shop 12, Laxmi Road", "Plot B-7, Chakan MIDC",
                                 "23 Station Road", "Survey No. 41, Hadapsar", "Unit 3, Shivaji Industrial Park"};
    // Cities and pins are read with the same index and must stay aligned: index 2 is Kolhapur with
    // 416003. Pune stands twice and so comes up twice as often.
    const QStringList cities = {"Pune", "Pune", "Kolhapur", "Satara", "Nashik", "Mumbai"};
    const QStringList pins = {"411026", "411002", "416003", "415001", "422007", "400072"};
    QList<qint64> ids;
    {
        // Ordered by id so that each account meets the same draws on every run with the same seed.
        auto rs = mst->query(QStringLiteral("select ActId from ActMst where NewId = ? and ActId > 30 order by ActId"), {newId});
        while (rs.next())
            ids << rs.lng(QStringLiteral("ActId"));
    }
    for (qint64 id : ids) {
        const int c = rng.bounded(int(cities.size()));
        // The lower bounds keep the number lengths fixed: seven random digits after 020-2, eight
        // after 98. Tax numbers end in the account id and are therefore unique, such as
        // CST/411026/31.
        mst->exec(QStringLiteral("insert into ActDet (ActId, MAdd1, MAdd2, MCity, MPin, MState, MCountry, MPhoneR, MPhoneO, "
                                 "MMobile, MEmail, MURL, CSTNo, BSTNo, ExRegNo, EccNo, ExRng, ExCom, ExDiv, MType) "
                                 "values (?,?,'',?,?,'Maharashtra','India','',?,?,'','',?,?,'','','','','',?)"),
                  {id, streets.at(rng.bounded(int(streets.size()))), cities.at(c), pins.at(c),
                   QStringLiteral("020-2%1").arg(rng.bounded(1000000, 9999999)),
                   QStringLiteral("98%1").arg(rng.bounded(10000000, 99999999)),
                   QStringLiteral("CST/%1/%2").arg(pins.at(c)).arg(id), QStringLiteral("BST/%1/%2").arg(pins.at(c)).arg(id),
                   1 + rng.bounded(4)});
    }

    // Departments, the parties of the issues to departments.
    struct Dept { const char* code; const char* name; };
    const QList<Dept> depts = {{"MNT", "Maintenance"},  {"ASM", "Assembly"},        {"MCH", "Machine Shop"},
                               {"PNT", "Paint Shop"},   {"QC", "Quality Control"},  {"TRM", "Tool Room"}};
    // Department ids follow the list position, 1 to 6.
    for (int i = 0; i < depts.size(); ++i)
        mst->exec(QStringLiteral("insert into DeptMst (DeptId, NewId, LocId, DeptCode, DeptName) values (?,?,0,?,?)"),
                  {i + 1, newId, QString::fromUtf8(depts.at(i).code), QString::fromUtf8(depts.at(i).name)});
    tr.commit();
}

}  // namespace admin

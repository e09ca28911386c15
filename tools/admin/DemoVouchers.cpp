// The demo's accounts side as the accounts module keeps it: opening balances
// of the loan, deposit and cash accounts, and one voucher of each kind (cash
// deposit with its notes, cash withdrawal, receipt, payment with the parts of
// its line, journal, debit and credit note). Every amount on an account whose
// group keeps bills is an open bill on account. Only the accounts that
// DemoAccounts adds and the cash account are used, so the parties of the
// stock documents keep no bills. A demo of masters only (scale 0) gets none.
#include "admin/Demo.h"

#include "utilities/BillWise.h"

namespace admin {

namespace {

struct Ctx {
    DemoContext& dc;
    QHash<QString, qint64> ids;        // account name -> id
    QHash<qint64, qint64> groups;      // account -> group
    QSet<qint64> noBills;              // accounts whose group keeps no bills
};

void book(Ctx& c, qint64 actId, const QString& effect, int kind, const QString& pref, qint64 no, const QDate& date,
          qint64 file1Id, double amount)
{
    if (c.noBills.contains(actId))
        return;
    billwise::BillDoc d;
    d.mst = c.dc.mst;
    d.year = c.dc.year;
    d.newId = c.dc.result->newId;
    d.oldId = c.dc.result->oldId;
    d.actId = actId;
    d.ownEffect = effect;
    d.billEffect = effect == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("1");
    d.docId = kind;
    d.docPref = pref;
    d.docNo = no;
    d.docDate = date;
    d.dueDate = date.addDays(30);
    d.file1Id = file1Id;
    d.amount = billwise::ToPaise(amount);
    billwise::BillState s;
    s.total = s.previous = d.amount;
    billwise::SetOnAccount(s, true);
    billwise::Save(d, s);
}

}  // namespace

void DemoVouchers(DemoContext& dc)
{
    if (dc.options.scale <= 0)
        return;   // masters only
    const int newId = dc.result->newId;
    const int oldId = dc.result->oldId;
    const QDate from = dc.result->from;
    Ctx c{dc, {}, {}, {}};
    for (auto rs = dc.mst->query(QStringLiteral("select ActMst.ActId, ActMst.ActName, ActMst.ActGrpId, ActGrpMst.ActGrpType "
                                                "from ActMst left join ActGrpMst on ActGrpMst.ActGrpId = ActMst.ActGrpId "
                                                "where ActMst.NewId = ? order by ActMst.ActId"),
                                 {newId});
         rs.next();) {
        const qint64 id = rs.lng(QStringLiteral("ActId"));
        c.ids.insert(rs.str(QStringLiteral("ActName")), id);
        c.groups.insert(id, rs.lng(QStringLiteral("ActGrpId")));
        static const QSet<QString> none = {"CASH", "BANK", "INCO", "EXPN", "SALE", "PURC"};
        if (none.contains(rs.str(QStringLiteral("ActGrpType")).trimmed().toUpper()))
            c.noBills.insert(id);
    }
    auto act = [&](const char* name) { return c.ids.value(QString::fromUtf8(name), 0); };

    auto& y = dc.year;
    db::Transaction tr(y);
    // Opening balances: below 0 a credit balance.
    struct Op { const char* account; double amount; };
    const QList<Op> balances = {{"Cash", 12500},
                                {"Sunrise Tool Hire Deposit", 25000},
                                {"Patil Transport Advance", 8000},
                                {"Deshmukh Finance", -150000},
                                {"Joshi Family Trust", -60000}};
    qint64 opId = 0;
    for (const Op& o : balances) {
        const qint64 id = act(o.account);
        if (id == 0)
            continue;
        ++opId;
        y->exec(QStringLiteral("insert into OpBal (OpBalId, NewId, OldId, SttsId, LocId, DocPref, DocNo, DocDate, ActId, OpAmt, "
                               "OpRmk, UserId, CostId, OpExt) values (?,?,?,'1',0,'OB',?,?,?,?,'Brought forward',1,0,'')"),
                {opId, newId, oldId, opId, from, id, o.amount});
        if (id != 13)
            book(c, id, o.amount >= 0 ? QStringLiteral("1") : QStringLiteral("2"), -1, QString(), 0, from, 0, qAbs(o.amount));
    }

    // One voucher of each kind: header account and effect, lines (account,
    // effect, amount), all of the header's amount.
    struct Line { const char* account; const char* effect; double amount; };
    struct Voucher { int kind; const char* pref; int day; const char* account; const char* effect; double amount;
                     const char* remark; QList<Line> lines; };
    const QList<Voucher> vouchers = {
        {62, "CD", 20, "Petty Cash Factory", "1", 5000, "Cash deposited", {{"Cash", "2", 5000}}},
        {63, "CW", 35, "Petty Cash Factory", "2", 2000, "Cash withdrawn", {{"Cash", "1", 2000}}},
        {15, "RV", 48, "Cash", "1", 10000, "Loan instalment received", {{"Deshmukh Finance", "2", 10000}}},
        {16, "PV", 63, "Cash", "2", 3000, "Transport advance", {{"Patil Transport Advance", "1", 3000}}},
        {64, "JV", 90, "Joshi Family Trust", "1", 5000, "Loan transferred", {{"Deshmukh Finance", "2", 5000}}},
        {65, "DN", 120, "Sunrise Tool Hire Deposit", "1", 1200, "Hire charges recovered", {{"Patil Transport Advance", "2", 1200}}},
        {66, "CN", 150, "Joshi Family Trust", "2", 800, "Interest allowed", {{"Petty Cash Factory", "1", 800}}},
    };
    qint64 file1Id = 0, file2Id = 0;
    for (const Voucher& v : vouchers) {
        const qint64 head = act(v.account);
        const QDate date = from.addDays(v.day);
        ++file1Id;
        y->exec(QStringLiteral("insert into File1 (File1Id, DocId, NewId, OldId, DocPref, DocNo, DocDate, DocTime, SManId, SttsId, "
                               "LocId, ActId, GrpId, ActEffect, DocAmt, DocRmk, ChqNo, DrawnBank, LnId, LinkId, UserId, File1Ext, "
                               "CostId) values (?,?,?,?,?,1,?,'11:00',0,'1',0,?,?,?,?,?,'',0,0,0,1,'',0)"),
                {file1Id, QString::number(v.kind), newId, oldId, QString::fromUtf8(v.pref), date, head, c.groups.value(head),
                 QString::fromUtf8(v.effect), v.amount, QString::fromUtf8(v.remark)});
        const bool cash = v.kind == 62 || v.kind == 63;
        if (!cash)
            book(c, head, QString::fromUtf8(v.effect), v.kind, QString::fromUtf8(v.pref), 1, date, file1Id, v.amount);
        for (const Line& l : v.lines) {
            const qint64 id = act(l.account);
            ++file2Id;
            y->exec(QStringLiteral("insert into File2 (File2Id, File1Id, ActId, GrpId, ActEffect, Amt, DocRmk, ChqNo, DrawnBank, "
                                   "File2Ext, ACostId) values (?,?,?,?,?,?,'','',0,'',0)"),
                    {file2Id, file1Id, id, c.groups.value(id), QString::fromUtf8(l.effect), l.amount});
            if (!cash)
                book(c, id, QString::fromUtf8(l.effect), v.kind, QString::fromUtf8(v.pref), 1, date, file1Id, l.amount);
        }
        if (v.kind == 16)   // the payment's line paid out in two parts
            y->exec(QStringLiteral("insert into File3 (File3Id, File1Id, File2Id, PersId, ActEffect, Amt, ChqNo, DrawnBank, File3Ext) "
                                   "values (1, ?, ?, ?, '1', 1800, '', 0, ''), (2, ?, ?, ?, '1', 1200, '', 0, '')"),
                    {file1Id, file2Id, act("Patil Transport Advance"), file1Id, file2Id, act("Patil Transport Advance")});
        if (v.kind == 62)   // the notes counted into the deposit
            y->exec(QStringLiteral("insert into File4 (File4Id, File1Id, Note, Nos) values (1, ?, 500, 8), (2, ?, 100, 10)"),
                    {file1Id, file1Id});
    }
    tr.commit();
}

}  // namespace admin

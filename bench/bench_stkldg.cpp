// The stock ledger run (FillStkLdgr) of every product of the demo for its
// whole year, and the ledger of one product of middling activity, each
// beside a yardstick on a raw SQLite connection (RawSqlite.h: the C API,
// statements prepared once) that reads what the run needs (the products'
// names and groups, the opening stock, the accounts' names, the kinds'
// directions, one grouped pass that counts each product's lines and the
// period's lines in date order) and writes the same rows into StkLdgr under
// a run id of its own, each product's rows at the places the run gives
// them. The figures of run and yardstick (product, date, document, opening,
// receipt, issue, balance) must agree row by row before they are timed; run
// and yardstick in turn, both medians and their ratio printed.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one (the server prints its runs alone):
//
// usage: bench_stkldg [SCALE [files|server]]   (default kMillionLineScale, 58 000 documents: a million posting lines)
//        scripts/test-server.sh build/bench/bench_stkldg [SCALE]
#include "BenchCompare.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"
#include "reports/StkLdgRun.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Tail {
    int rows = 0;
    double balance = 0;
};

// The ledger written by hand: every chosen product's opening row and lines
// of the period, in the list's order, each product's rows together.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, datSet{G.strDatSetDb}, work{G.strWorkDb, true, raw::Sync::WorkFile};
    std::unique_ptr<raw::Stmt> products = mst.prepare(
        "SELECT p.PrdId, p.PrdName, g.PrdGrpName, n.PrdGrpMnName, u.UnitSName FROM PrdMst p LEFT JOIN PrdGrpMst g ON g.PrdGrpId = p.PrdGrpId "
        "LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId LEFT JOIN UnitMst u ON u.UnitId = p.PrdUnit1Id WHERE p.NewId = ?");
    std::unique_ptr<raw::Stmt> accounts = mst.prepare("SELECT ActId, ActName FROM ActMst");
    std::unique_ptr<raw::Stmt> kinds = datSet.prepare("SELECT DocId, DocStkType FROM DocIdDef ORDER BY DocIdDefId");
    // The one-product ledger leaves out ERP types 2 and 3.
    std::unique_ptr<raw::Stmt> productKinds =
        datSet.prepare("SELECT DocId, DocStkType FROM DocIdDef WHERE ERPDocType NOT IN ('2','3') ORDER BY DocIdDefId");
    std::unique_ptr<raw::Stmt> opening = year.prepare("SELECT PrdId, Qty, Rate, DocId, UnitId FROM OpStk WHERE NewId = ? AND OldId = ?");
    std::unique_ptr<raw::Stmt> counts;   // per product: the balance's movement before the period and its lines in it
    std::unique_ptr<raw::Stmt> lines = year.prepare(
        "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, SF2.UnitId, SF1.SF1Id "
        "FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? "
        "AND SF1.DocId <> 147 ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
    std::unique_ptr<raw::Stmt> oneLines = year.prepare(
        "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, SF2.UnitId, SF1.SF1Id "
        "FROM SF2 CROSS JOIN SF1 WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? "
        "AND SF1.OldId = ? AND SF1.DocId <> 147 ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
    // One product: its master, opening rows, counts and the accounts its lines name, each by key.
    std::unique_ptr<raw::Stmt> oneProduct = mst.prepare(
        "SELECT p.PrdId, p.PrdName, g.PrdGrpName, n.PrdGrpMnName, u.UnitSName FROM PrdMst p LEFT JOIN PrdGrpMst g ON g.PrdGrpId = p.PrdGrpId "
        "LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId LEFT JOIN UnitMst u ON u.UnitId = p.PrdUnit1Id WHERE p.PrdId = ?");
    std::unique_ptr<raw::Stmt> oneOpening =
        year.prepare("SELECT PrdId, Qty, Rate, DocId, UnitId FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?");
    std::unique_ptr<raw::Stmt> oneCounts;
    std::unique_ptr<raw::Stmt> account = mst.prepare("SELECT ActName FROM ActMst WHERE ActId = ?");
    std::unique_ptr<raw::Stmt> firstTemp = work.prepare("SELECT coalesce(max(TempId), 0) + 1 FROM StkLdgr");
    std::unique_ptr<raw::Batch> rows21 = std::make_unique<raw::Batch>(
        work, "StkLdgr",
        "SLId, TempId, PrdId, PrdName, PrdSubGrp, PrdMnGrp, DocDate, DocNo, DocType, PartyName, OpQty, RctQty, IsuQty, ClStk, Rate, "
        "TrnId, DocId, MdlId, DocUnitId, Unit, Location",
        21);

    Yardstick()
    {
        counts = year.prepare(QStringLiteral("SELECT SF2.PrdId, sum(CASE WHEN SF1.DocDate < ? THEN (CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty "
                                             "ELSE 0 END) - (CASE WHEN SF1.DocId IN (%2) THEN SF2.Qty ELSE 0 END) ELSE 0 END), "
                                             "sum(CASE WHEN SF1.DocDate >= ? AND SF1.DocId <> 147 THEN 1 ELSE 0 END) FROM SF1 JOIN SF2 "
                                             "ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? "
                                             "AND SF1.OldId = ? GROUP BY SF2.PrdId")
                                  .arg(ids(StockKinds::BalanceReceipts()), ids(StockKinds::BalanceIssues())));
        oneCounts = year.prepare(QStringLiteral("SELECT SF2.PrdId, sum(CASE WHEN SF1.DocDate < ? THEN (CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty "
                                                "ELSE 0 END) - (CASE WHEN SF1.DocId IN (%2) THEN SF2.Qty ELSE 0 END) ELSE 0 END), "
                                                "sum(CASE WHEN SF1.DocDate >= ? AND SF1.DocId <> 147 THEN 1 ELSE 0 END) FROM SF2 CROSS JOIN SF1 "
                                                "WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id AND SF1.DocDate >= ? AND SF1.DocDate < ? "
                                                "AND SF1.NewId = ? AND SF1.OldId = ? GROUP BY SF2.PrdId")
                                     .arg(ids(StockKinds::BalanceReceipts()), ids(StockKinds::BalanceIssues())));
    }
    static QString ids(const KindList& kinds)
    {
        QStringList out;
        for (int k : kinds)
            out << QString::number(k);
        return out.join(QLatin1Char(','));
    }

    int ledger(const QList<qint64>& order, const QDate& fromDay, const QDate& toDay, qint32 run)
    {
        const QByteArray from = fromDay.toString(Qt::ISODate).toLatin1(), upTo = toDay.addDays(1).toString(Qt::ISODate).toLatin1(),
                         yearStart = G.dtFrDt.toString(Qt::ISODate).toLatin1();
        const bool one = order.size() == 1;
        struct Product {
            std::string name, group, main, unit;
            double opQty = 0, opRate = 0, balance = 0;
            long long opKind = 0, opUnit = 0, next = 0;
            int lines = 0;
            bool chosen = false;
        };
        std::unordered_map<long long, Product> prd;
        for (qint64 id : order)
            prd[id].chosen = true;
        raw::Stmt& productRows = one ? *oneProduct : *products;
        productRows.bind(1, one ? order.first() : qint64(G.intNewId));
        while (productRows.step()) {
            raw::Stmt* products = &productRows;
            const auto it = prd.find(products->i64(0));
            if (it == prd.end())
                continue;
            it->second.name = raw::upperTrim(products->text(1));
            it->second.group = std::string(products->text(2));
            it->second.main = std::string(products->text(3));
            it->second.unit = std::string(products->text(4));
        }
        productRows.reset();
        // Every account, or for one product those its lines name as they come.
        std::unordered_map<long long, std::string> party;
        if (!one) {
            while (accounts->step())
                party.emplace(accounts->i64(0), std::string(accounts->text(1)));
            accounts->reset();
        }
        auto partyName = [&](long long id) -> std::string_view {
            auto pt = party.find(id);
            if (pt == party.end() && one) {
                account->bind(1, id);
                pt = party.emplace(id, account->step() ? std::string(account->text(0)) : std::string()).first;
                account->reset();
            }
            return pt == party.end() ? std::string_view() : std::string_view(pt->second);
        };
        std::vector<int> direction(512, 0);   // +1 in, -1 out
        std::vector<char> seen(512, 0);
        raw::Stmt& kindRows = one ? *productKinds : *kinds;
        while (kindRows.step()) {
            const long long k = kindRows.i64(0);
            if (k < 0 || k >= 512 || seen[k])
                continue;
            seen[k] = 1;
            const std::string u = raw::upperTrim(kindRows.text(1));
            direction[k] = u == "IN" ? 1 : u == "OUT" ? -1 : 0;
        }
        kindRows.reset();
        raw::Stmt& openingRows = one ? *oneOpening : *opening;
        if (one)
            openingRows.bind(1, order.first()).bind(2, G.intNewId).bind(3, G.intOldId);
        else
            openingRows.bind(1, G.intNewId).bind(2, G.intOldId);
        while (openingRows.step()) {
            raw::Stmt* opening = &openingRows;
            const auto it = prd.find(opening->i64(0));
            if (it == prd.end())
                continue;
            Product& p = it->second;
            if (p.opKind == 0) {
                p.opRate = opening->real(2);
                p.opKind = opening->i64(3);
                p.opUnit = opening->i64(4);
            }
            p.opQty += opening->real(1);
        }
        openingRows.reset();
        raw::Stmt& countRows = one ? *oneCounts : *counts;
        countRows.bind(1, std::string_view(from)).bind(2, std::string_view(from));
        int c = 3;
        if (one)
            countRows.bind(c++, order.first());
        countRows.bind(c, std::string_view(yearStart)).bind(c + 1, std::string_view(upTo)).bind(c + 2, G.intNewId).bind(c + 3, G.intOldId);
        while (countRows.step()) {
            raw::Stmt* counts = &countRows;
            const auto it = prd.find(counts->i64(0));
            if (it == prd.end())
                continue;
            it->second.opQty += counts->real(1);
            it->second.lines += int(counts->i64(2));
        }
        countRows.reset();
        work.exec("BEGIN IMMEDIATE");
        firstTemp->step();
        long long temp = firstTemp->i64(0);
        firstTemp->reset();
        int rows = 0;
        raw::Batch& insert = *rows21;
        auto add = [&](long long id, const Product& p, long long tempId, std::string_view date, std::string_view no, std::string_view type,
                       std::string_view partyName, double op, double rct, double isu, double cl, bool directed, double rate,
                       long long trn, long long kind, long long unit) {
            insert.add(qint64(run)).add(tempId).add(id).add(std::string_view(p.name)).add(std::string_view(p.group));
            insert.add(std::string_view(p.main)).add(date).add(no).add(type).add(partyName).add(op);
            // A kind of neither direction leaves the three figures empty.
            if (directed)
                insert.add(rct).add(isu).add(cl);
            else
                insert.addNull().addNull().addNull();
            // The one-product form leaves the document's keys and unit at 0.
            insert.add(rate).add(one ? 0LL : trn).add(one ? 0LL : kind).add(0LL).add(one ? 0LL : unit);
            insert.add(std::string_view(p.unit)).add("");
            ++rows;
        };
        for (qint64 id : order) {
            Product& p = prd[id];
            if (p.opQty == 0 && p.lines == 0)
                continue;
            p.balance = p.opQty;
            p.next = temp;
            temp += (p.opQty != 0 ? 1 : 0) + p.lines;
            if (p.opQty != 0)
                add(id, p, p.next++, std::string_view(from), "", "OPST", "Opening Stock", p.opQty, 0, 0, p.opQty, true, p.opRate, -1,
                    p.opKind, p.opUnit);
        }
        raw::Stmt& st = one ? *oneLines : *lines;
        if (one) {
            st.bind(1, order.first()).bind(2, std::string_view(from)).bind(3, std::string_view(upTo)).bind(4, G.intNewId).bind(5, G.intOldId);
        } else {
            st.bind(1, std::string_view(from)).bind(2, std::string_view(upTo)).bind(3, G.intNewId).bind(4, G.intOldId);
        }
        std::string no, type;
        long long header = -1;
        while (st.step()) {
            const auto it = prd.find(st.i64(0));
            if (it == prd.end() || it->second.next == 0)
                continue;
            Product& p = it->second;
            const long long kind = st.i64(6);
            if (st.i64(9) != header) {
                header = st.i64(9);
                no = std::string(st.text(2)) + " " + std::string(st.text(3));
                type = std::to_string(kind);
            }
            const std::string_view pt = partyName(st.i64(4));
            const double qty = st.real(5);
            const int d = kind >= 0 && kind < 512 ? direction[kind] : 0;
            p.balance += d * qty;
            add(it->first, p, p.next++, st.text(1).substr(0, 10), no, type, pt,
                p.opQty, d > 0 ? qty : 0, d < 0 ? qty : 0, p.balance, d != 0, one ? 0.0 : st.real(7), header, kind, st.i64(8));
        }
        st.reset();
        insert.flush();
        work.exec("COMMIT");
        return rows;
    }
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = BenchDemo(dir.path(), o, server);
    const double buildSeconds = build.elapsed() / 1000.0;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // Every product in the tree's order: main group, group, product, by name.
    StkLdgOptions opt;
    opt.form = LedgerForm::Tree;
    opt.from = G.dtFrDt;
    opt.to = G.dtToDt;
    opt.newId = G.intNewId;
    opt.oldId = G.intOldId;
    opt.yearStart = G.dtFrDt;
    auto rs = G.cnMst->query(QStringLiteral("SELECT PrdMst.PrdId FROM PrdMst JOIN PrdGrpMst ON PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId "
                                            "JOIN PrdGrpMn ON PrdGrpMn.PrdGrpMnId = PrdGrpMst.PrdGrpMnId WHERE PrdMst.NewId = ? "
                                            "ORDER BY PrdGrpMn.PrdGrpMnName, PrdGrpMst.PrdGrpName, PrdMst.PrdName"),
                             {G.intNewId});
    while (rs.next())
        opt.products << rs.value(0).toLongLong();
    const StkLdgConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};

    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, buildSeconds);
    fflush(stdout);
    QFile loadAvg(QStringLiteral("/proc/loadavg"));
    auto load = [&] {
        loadAvg.close();
        return loadAvg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadAvg.readAll()).section(QLatin1Char(' '), 0, 0)
                                                 : QStringLiteral("?");
    };
    // Each ledger: its rows and the yardstick's compared, then run and yardstick in turn.
    auto side = [&](const char* what, const StkLdgOptions& opt, int n, const char* unit, double scaleBy) {
        G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
        int rows = FillStkLdgr(opt, 1, cn);
        if (yard) {
            yard->ledger(opt.products, opt.from, opt.to, 1001);
            int compared = 0;
            const int d = RunsDiffer(QStringLiteral("StkLdgr"), QStringLiteral("SLId"),
                                     ByPlace(QStringLiteral("TempId")),
                                     {QStringLiteral("PrdId"), QStringLiteral("DocDate"), QStringLiteral("OpQty"), QStringLiteral("RctQty"),
                                      QStringLiteral("IsuQty"), QStringLiteral("ClStk"), QStringLiteral("TrnId"), QStringLiteral("DocId")},
                                     1, 1001, &compared);
            if (d != 0 || compared == 0) {
                fprintf(stderr, "%s: %d of %d rows of the run and the yardstick differ\n", what, d, compared);
                return false;
            }
        }
        QList<double> a, b, ca, cb;
        for (int round = 0; round < n; ++round) {
            G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
            QElapsedTimer t;
            t.start();
            std::clock_t c = std::clock();
            rows = FillStkLdgr(opt, 2 + round, cn);
            ca << double(std::clock() - c) / CLOCKS_PER_SEC;
            a << t.nsecsElapsed() / 1e9 * scaleBy;
            if (yard) {
                G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
                t.restart();
                c = std::clock();
                yard->ledger(opt.products, opt.from, opt.to, 1002 + round);
                cb << double(std::clock() - c) / CLOCKS_PER_SEC;
                b << t.nsecsElapsed() / 1e9 * scaleBy;
            }
        }
        if (yard)
            printf("%s (%d rows): run %.3f %s, yardstick %.3f %s, ratio %.2f (processor %.3f / %.3f s, ratio %.2f); load %s\n", what,
                   rows, median(a), unit, median(b), unit, median(a) / median(b), median(ca), median(cb), median(ca) / median(cb),
                   qPrintable(load()));
        else
            printf("%s (%d rows): run %.3f %s; load %s\n", what, rows, median(a), unit, qPrintable(load()));
        fflush(stdout);
        return true;
    };
    if (!side("ledger of every product", opt, 3, "s", 1))
        return 1;

    // The ledger of one product of middling activity.
    StkLdgOptions one = opt;
    one.form = LedgerForm::Product;
    {
        auto r = G.cnYear->query(QStringLiteral("SELECT PrdId FROM (SELECT PrdId, sum(Lines) AS n FROM StkSum WHERE NewId = ? AND OldId = ? "
                                                "GROUP BY PrdId) t ORDER BY n, PrdId"),
                                 {G.intNewId, G.intOldId});
        QList<qint64> byLines;
        while (r.next())
            byLines << r.value(0).toLongLong();
        if (byLines.isEmpty())
            return 1;
        one.products = {byLines.at(byLines.size() / 2)};
    }
    if (!side("ledger of one product of middling activity", one, 21, "ms", 1000))
        return 1;
    yard.reset();
    ResetContext();
    G.strAppPath.clear();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunOnBackEnds(argc, argv, runOn);
}

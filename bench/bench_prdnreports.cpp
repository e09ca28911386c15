// The production reports on the demo:
// - the material requirement of every open order of the demo's order link
//   (Show and Ok with every order ticked), after the demo's bills were
//   deepened to five levels (each material of a bill made from two more
//   levels of its own); goal under 1 s, no yardstick;
// - the consumption report of the whole year, and the production report of
//   the whole year and of its second half, each beside a yardstick on a raw
//   SQLite connection (RawSqlite.h: the C API, statements prepared once)
//   that reads what the run needs and writes the same rows into the same
//   run tables under run ids of its own: the consumption's lines with each
//   line's rate of the day (a correlated look-up in WTRate); the production
//   report's receipt and issue lines, the products' names, the bills with
//   their inputs and the issued products' openings, with its Prdn1 and
//   Prdn2 rows worked out by hand. The rows of run and yardstick must agree
//   before they are timed; run and yardstick in turn, three rounds (five for
//   the production report), both medians and their ratio printed (goal 2).
//
// usage: bench_prdnreports [SCALE [files|server]]   (default kMillionLineScale: a million posting lines)
//        scripts/test-server.sh build/bench/bench_prdnreports [SCALE]
#include "BenchCompare.h"
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/PartyStock.h"
#include "masters/LibWIPStk.h"
#include "platform/ui/MsgBox.h"
#include "reports/PrdnRuns.h"
#include "reports/RptPrdnReports.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

QString ids(const KindList& kinds)
{
    QStringList out;
    for (int k : kinds)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}

struct Figures {
    double median = 0, slowest = 0;
    double cpu = 0;   // the median of the process's processor time
};

Figures rounds(const std::function<void()>& run)
{
    QList<double> s, c;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        const std::clock_t c0 = std::clock();
        run();
        c << double(std::clock() - c0) / CLOCKS_PER_SEC;
        s << t.nsecsElapsed() / 1e9;
    }
    std::sort(s.begin(), s.end());
    std::sort(c.begin(), c.end());
    return {s.at(1), s.last(), c.at(1)};
}

// The machine's load average over the last minute.
QString load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0) : QStringLiteral("?");
}

// Each material that a bill uses and that has no bill of its own gets one
// from an intermediate of its own, which is made from a second one, which is
// made from a raw part: three levels more below the demo's two.
int deepenBills(const db::ConnPtr& mst, int newId, const QDate& date)
{
    QSet<qint64> outputs, inputs;
    for (auto rs = mst->query(QStringLiteral("select b.OPPrdId, l.IPPrdId from BOM1 b join BOM2 l on l.BOM1Id = b.BOM1Id "
                                             "where b.NewId = ?"),
                              {newId});
         rs.next();) {
        outputs.insert(rs.value(0).toLongLong());
        inputs.insert(rs.value(1).toLongLong());
    }
    qint64 prd = 0, bom1 = 0, bom2 = 0;
    for (auto [col, table, var] : {std::tuple<const char*, const char*, qint64*>{"PrdId", "PrdMst", &prd},
                                   {"BOM1Id", "BOM1", &bom1},
                                   {"BOM2Id", "BOM2", &bom2}}) {
        auto rs = mst->query(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(QLatin1String(col), QLatin1String(table)));
        rs.next();
        *var = rs.value(0).toLongLong();
    }
    const qint64 group = [&] {
        auto rs = mst->query(QStringLiteral("select min(PrdGrpId) from PrdGrpMst where NewId = ?"), {newId});
        return rs.next() ? rs.value(0).toLongLong() : 0;
    }();
    db::Transaction t(mst);
    int added = 0;
    auto product = [&](const QString& name) {
        mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdGrpId, PrdUnit1Id, PrdType) "
                                 "values (?, ?, ?, ?, ?, 1, '1')"),
                  {++prd, newId, name, QStringLiteral("DL%1").arg(prd), group});
        return prd;
    };
    auto bill = [&](qint64 output, qint64 input, double qty) {
        mst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, OPUnitId) "
                                 "values (?, ?, 0, 'DL', ?, ?, ?, 1, 1)"),
                  {++bom1, newId, bom1, db::toIsoDate(date), output});
        mst->exec(QStringLiteral("insert into BOM2 (BOM2Id, BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values (?, ?, 1, ?, ?, 1, 5)"),
                  {++bom2, bom1, input, qty});
        ++added;
    };
    for (qint64 material : std::as_const(inputs)) {
        if (outputs.contains(material))
            continue;
        const qint64 a = product(QStringLiteral("Level 3 of %1").arg(material));
        const qint64 b = product(QStringLiteral("Level 4 of %1").arg(material));
        const qint64 c = product(QStringLiteral("Level 5 of %1").arg(material));
        bill(material, a, 1.5);
        bill(a, b, 2);
        bill(b, c, 0.5);
    }
    t.commit();
    return added;
}

// The yardsticks of the consumption and the production report.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, work{G.strWorkDb, true, raw::Sync::WorkFile};

    // Consumption: the lines of 179 and 130, and each product's daily rates
    // in date order (the line takes the last one on or before its day).
    std::unique_ptr<raw::Stmt> consLines = year.prepare(
        "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty FROM SP h JOIN SPDet d ON d.SPId = h.SPId WHERE h.NewId = ? "
        "AND h.OldId = ? AND h.DocId IN (179, 130) AND h.DocDate >= ? AND h.DocDate < ? ORDER BY h.DocDate, h.SPId, d.SPDetId");
    std::unique_ptr<raw::Stmt> consRates =
        year.prepare("SELECT WTDate, WTRate FROM WTRate WHERE NewId = ? AND PrdId = ? AND WTDate < ? ORDER BY WTDate, WTRId");
    std::unique_ptr<raw::Stmt> consKey = work.prepare("SELECT coalesce(max(ConsRowId), 0) + 1 FROM Cons");
    // The rows go many to a statement, as the program's writers send them.
    std::unique_ptr<raw::BatchRows> consInsert =
        std::make_unique<raw::BatchRows>(work, "Cons", "ConsRowId, ConsId, Date, number, PrdId, Qty, Rate", 7);

    // Production report.
    std::unique_ptr<raw::Stmt> prdnLines = year.prepare(
        "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, CASE WHEN h.DocId = 182 THEN d.Qty WHEN h.DocId = 180 THEN d.Qty3 ELSE d.Qty END, "
        "d.Rate, h.DocId FROM SP h JOIN SPDet d ON d.SPId = h.SPId WHERE h.DocId IN (179, 180, 181, 182) AND h.DocDate >= ? "
        "AND h.DocDate < ? ORDER BY h.DocDate, h.SPId, d.SPDetId");
    std::unique_ptr<raw::Stmt> names = mst.prepare("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ?");
    std::unique_ptr<raw::Stmt> bills =
        mst.prepare("SELECT BOM1Id, OPPrdId, OpQty FROM BOM1 WHERE NewId = ? AND coalesce(LocId, 0) = 0 AND DocDate <= ? "
                    "ORDER BY DocDate, BOM1Id");
    std::unique_ptr<raw::Stmt> billLines = mst.prepare("SELECT BOM1Id, IPPrdId, IPQty FROM BOM2 ORDER BY BOM1Id, SrNo, BOM2Id");
    // The party's opening rows, and from a later day its postings before the period.
    std::unique_ptr<raw::Stmt> openingRows = year.prepare("SELECT PrdId, Qty FROM OpStkPrty WHERE NewId = ? AND OldId = ? AND ActId = ?");
    std::unique_ptr<raw::Stmt> partyMoves = year.prepare(
        QStringLiteral("SELECT SF2.PrdId, sum(CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty ELSE 0 END) - sum(CASE WHEN SF1.DocId IN (%2) "
                       "THEN SF2.Qty ELSE 0 END) FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? AND SF1.DocDate < ? "
                       "AND SF1.PartyId = ? AND SF1.NewId = ? AND SF1.OldId = ? GROUP BY SF2.PrdId")
            .arg(ids(PartyKinds::BalanceReceipts()), ids(PartyKinds::BalanceIssues())));
    std::unique_ptr<raw::Stmt> key1 = work.prepare("SELECT coalesce(max(Prdn1Id), 0) + 1 FROM Prdn1");
    std::unique_ptr<raw::Stmt> key2 = work.prepare("SELECT coalesce(max(Prdn2Id), 0) + 1 FROM Prdn2");
    std::unique_ptr<raw::BatchRows> insert1 =
        std::make_unique<raw::BatchRows>(work, "Prdn1", "Prdn1Id, ReportId, DocDate, DocNo, PrdId, PrdName, Qty, Rate, Id1", 9);
    std::unique_ptr<raw::BatchRows> insert2 = std::make_unique<raw::BatchRows>(
        work, "Prdn2", "Prdn2Id, ReportId, DocDate, DocNo, PrdId, PrdName, OpStk, RctQty, Qty, Rate, BOMQty, Id1", 12);

    static std::string number(std::string_view pref, double no)
    {
        return std::string(pref) + std::to_string(std::llround(no));
    }

    int consumption(const QDate& from, const QDate& to, qint32 run)
    {
        const QByteArray f = from.toString(Qt::ISODate).toLatin1(), t = to.addDays(1).toString(Qt::ISODate).toLatin1();
        work.exec("BEGIN IMMEDIATE");
        consKey->step();
        long long key = consKey->i64(0);
        consKey->reset();
        struct Line {
            std::string date, no;
            long long prd;
            double qty;
        };
        std::vector<Line> list;
        std::unordered_map<long long, std::vector<std::pair<std::string, double>>> rates;
        consLines->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(f)).bind(4, std::string_view(t));
        while (consLines->step()) {
            list.push_back({std::string(consLines->text(0).substr(0, 10)), number(consLines->text(1), consLines->real(2)),
                            consLines->i64(3), consLines->real(4)});
            rates.emplace(list.back().prd, std::vector<std::pair<std::string, double>>());
        }
        consLines->reset();
        for (auto& [prd, list] : rates) {
            consRates->bind(1, G.intNewId).bind(2, prd).bind(3, std::string_view(t));
            while (consRates->step())
                list.push_back({std::string(consRates->text(0).substr(0, 10)), consRates->real(1)});
            consRates->reset();
        }
        int rows = 0;
        for (const Line& l : list) {
            const auto& r = rates[l.prd];
            // Of two rates of one day the later one counts.
            const auto it = std::upper_bound(r.begin(), r.end(), l.date,
                                             [](const std::string& d, const std::pair<std::string, double>& x) { return d < x.first; });
            consInsert->bind(1, key++).bind(2, run).bind(3, std::string_view(l.date)).bind(4, std::string_view(l.no)).bind(5, l.prd);
            consInsert->bind(6, l.qty).bind(7, it == r.begin() ? 0.0 : std::prev(it)->second);
            consInsert->run();
            ++rows;
        }
        consInsert->flush();
        work.exec("COMMIT");
        return rows;
    }

    int production(const QDate& from, const QDate& to, qint32 run)
    {
        const QByteArray f = from.toString(Qt::ISODate).toLatin1(), t = to.addDays(1).toString(Qt::ISODate).toLatin1();
        struct Line {
            std::string date, no;
            long long prd;
            double qty, rate;
        };
        std::vector<Line> receipts, issues;
        prdnLines->bind(1, std::string_view(f)).bind(2, std::string_view(t));
        while (prdnLines->step()) {
            const long long kind = prdnLines->i64(6);
            (kind == 180 || kind == 182 ? receipts : issues)
                .push_back({std::string(prdnLines->text(0).substr(0, 10)), number(prdnLines->text(1), prdnLines->real(2)),
                            prdnLines->i64(3), prdnLines->real(4), prdnLines->real(5)});
        }
        prdnLines->reset();
        std::unordered_map<long long, std::string> name;
        names->bind(1, G.intNewId);
        while (names->step())
            name.emplace(names->i64(0), std::string(names->text(1)));
        names->reset();
        // The bill in force at `from` of each output: the last by date and key.
        struct Bill {
            long long id = 0;
            double opQty = 0;
            std::vector<std::pair<long long, double>> inputs;
        };
        std::unordered_map<long long, Bill> bill;   // output -> bill
        std::unordered_map<long long, long long> outputOf;
        bills->bind(1, G.intNewId).bind(2, std::string_view(f));
        while (bills->step())
            bill[bills->i64(1)] = {bills->i64(0), bills->real(2), {}};
        bills->reset();
        for (const auto& [out, b] : bill)
            outputOf.emplace(b.id, out);
        while (billLines->step()) {
            const auto o = outputOf.find(billLines->i64(0));
            if (o != outputOf.end())
                bill[o->second].inputs.push_back({billLines->i64(1), billLines->real(2)});
        }
        billLines->reset();
        // Openings of the issued products, party 0.
        std::unordered_map<long long, double> opening;
        const bool first = from == G.dtFrDt;
        openingRows->bind(1, first ? G.intNewId : G.intNewId).bind(2, G.intOldId).bind(3, 0);
        while (openingRows->step())
            opening[openingRows->i64(0)] += openingRows->real(1);
        openingRows->reset();
        if (!first) {
            const QByteArray y = G.dtFrDt.toString(Qt::ISODate).toLatin1();
            partyMoves->bind(1, std::string_view(y)).bind(2, std::string_view(f)).bind(3, 0).bind(4, G.intNewId).bind(5, G.intOldId);
            while (partyMoves->step())
                opening[partyMoves->i64(0)] += partyMoves->real(1);
            partyMoves->reset();
        }
        struct Row2 {
            std::string date, no;
            long long prd;
            double op, qty, rate, bom;
            long long id1;
        };
        std::vector<Row2> rows2;
        std::unordered_map<long long, size_t> firstRow;
        for (const Line& l : issues) {
            firstRow.emplace(l.prd, rows2.size());
            const auto o = opening.find(l.prd);
            rows2.push_back({l.date, l.no, l.prd, o == opening.end() ? 0.0 : o->second, l.qty, l.rate, 0, 0});
        }
        const std::string fromText(f.constData());
        for (size_t r = 0; r < receipts.size(); ++r) {
            const auto b = bill.find(receipts[r].prd);
            if (b == bill.end() || (b->second.opQty == 0 && !b->second.inputs.empty()))
                continue;
            for (const auto& [in, q] : b->second.inputs) {
                auto it = firstRow.find(in);
                if (it == firstRow.end()) {
                    it = firstRow.emplace(in, rows2.size()).first;
                    rows2.push_back({fromText, " ", in, 0, 0, 0, 0, 0});
                }
                rows2[it->second].bom += receipts[r].qty * q / b->second.opQty;
                rows2[it->second].id1 = (long long)r + 1;
            }
        }
        work.exec("BEGIN IMMEDIATE");
        key1->step();
        long long k1 = key1->i64(0);
        key1->reset();
        key2->step();
        long long k2 = key2->i64(0);
        key2->reset();
        static const std::string none;
        auto nameOf = [&](long long prd) -> const std::string& {
            const auto n = name.find(prd);
            return n == name.end() ? none : n->second;
        };
        for (size_t r = 0; r < receipts.size(); ++r) {
            const Line& l = receipts[r];
            insert1->bind(1, k1++).bind(2, run).bind(3, std::string_view(l.date)).bind(4, std::string_view(l.no)).bind(5, l.prd);
            insert1->bind(6, std::string_view(nameOf(l.prd))).bind(7, l.qty).bind(8, l.rate).bind(9, (long long)r + 1);
            insert1->run();
        }
        for (const Row2& r : rows2) {
            insert2->bind(1, k2++).bind(2, run).bind(3, std::string_view(r.date)).bind(4, std::string_view(r.no)).bind(5, r.prd);
            insert2->bind(6, std::string_view(nameOf(r.prd))).bind(7, r.op).bind(8, r.op).bind(9, r.qty).bind(10, r.rate);
            insert2->bind(11, r.bom);
            if (r.id1 > 0)
                insert2->bind(12, r.id1);
            else
                insert2->bindNull(12);
            insert2->run();
        }
        insert1->flush();
        insert2->flush();
        work.exec("COMMIT");
        return int(receipts.size() + rows2.size());
    }
};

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
    WarnIfShort(scale, demo.postingLines);

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);
    const int bills = deepenBills(G.cnMst, G.intNewId, G.dtFrDt);

    // The material requirement of every open order.
    MtrlRqmtOptions m;
    {
        auto rs = G.cnMst->query(QStringLiteral("select min(AgQDefId) from AgQDef where NewId = ? and DocType1 = '2' and DocId1 = 1"),
                                 {G.intNewId});
        rs.next();
        m.agQDefId = qint32(rs.value(0).toLongLong());
    }
    m.from = G.dtFrDt;
    m.to = G.dtToDt;
    m.newId = G.intNewId;
    m.yearStart = G.dtFrDt;
    CompanyYearFiles files = CompanyYearFiles::open(G.intNewId, G.cnSys);
    const LinkRunConnections cn{G.cnYear, G.intOldId, &files, G.cnMst, G.cnWork};
    MtrlPendingResult pending;
    ExplosionResult explosion;
    qint32 run = 0;
    double showSeconds = 0;
    const Figures requirement = rounds([&] {
        ++run;
        QElapsedTimer show;
        show.start();
        pending = FillMtrlPending(m, run, cn);
        showSeconds = show.nsecsElapsed() / 1e9;
        QList<qint64> all;
        for (const PendingOrder& p : std::as_const(pending.orders))
            all << p.trnId;
        explosion = FillRequirement(
            m, run, all, cn,
            [](int v, int n) {
                if (v == n || v % 2000 == 0)
                    fprintf(stderr, "\rpending lines %d of %d", v, n);
            },
            &pending.closing);
        fprintf(stderr, "\n");
    });

    // The consumption of the year and the production report of the year and
    // of its second half, each beside its yardstick (files only), the rows
    // compared first.
    const PrdnRunConnections pc = PrdnConnections();
    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    // Each comparison takes run ids of its own: the run's from base + 1, the yardstick's from base + 51.
    qint32 base = 1000;
    auto side = [&](const char* what, int n, const std::function<int(qint32)>& fill, const std::function<int(qint32)>& bare,
                    const std::function<bool()>& same) {
        base += 100;
        int rows = fill(base + 1);
        if (yard) {
            bare(base + 51);
            if (!same())
                return false;
        }
        QList<double> a, b;
        for (int round = 0; round < n; ++round) {
            QElapsedTimer t;
            t.start();
            rows = fill(base + 2 + round);
            a << t.nsecsElapsed() / 1e9;
            if (yard) {
                t.restart();
                bare(base + 52 + round);
                b << t.nsecsElapsed() / 1e9;
            }
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (yard)
            printf("%s (%d rows): run %.3f s, yardstick %.3f s, ratio %.2f (slowest %.3f / %.3f; goal 2); load %s\n", what, rows,
                   a.at(n / 2), b.at(n / 2), a.at(n / 2) / b.at(n / 2), a.last(), b.last(), qPrintable(load()));
        else
            printf("%s (%d rows): run %.3f s (slowest %.3f); load %s\n", what, rows, a.at(n / 2), a.last(), qPrintable(load()));
        fflush(stdout);
        return true;
    };
    auto compare = [&](const char* what, const QString& table, const QString& runCol, const QString& key, const QStringList& cols,
                       qint32 runId) {
        int rows = 0;
        const int n = RunsDiffer(table, runCol, ByPlace(key), cols, runId, base + 51, &rows);
        if (n != 0 || rows == 0)
            fprintf(stderr, "%s: %d of %d rows of the run and the yardstick differ\n", what, n, rows);
        return n == 0 && rows > 0;
    };
    ConsOptions c;
    c.from = G.dtFrDt;
    c.to = G.dtToDt;
    int consLines = 0;
    qint32 consRun = 0;
    if (!side("consumption of the year", 3,
              [&](qint32 r) {
                  consRun = r;
                  return consLines = FillConsRun(c, consRun, pc);
              },
              [&](qint32 r) { return yard->consumption(c.from, c.to, r); },
              [&] {
                  return compare("consumption", QStringLiteral("Cons"), QStringLiteral("ConsId"), QStringLiteral("ConsRowId"),
                                 {QStringLiteral("Date"), QStringLiteral("number"), QStringLiteral("PrdId"), QStringLiteral("Qty"),
                                  QStringLiteral("Rate")},
                                 consRun);
              }))
        return 1;
    for (const auto& [what, from] : {std::pair<const char*, QDate>{"production report of the whole year", G.dtFrDt},
                                     {"production report of the second half of the year", G.dtFrDt.addMonths(6)}}) {
        PrdnOptions pr;
        pr.from = from;
        pr.to = G.dtToDt;
        qint32 prRun = 0;
        if (!side(what, 5,
                  [&](qint32 r) {
                      prRun = r;
                      const PrdnResult res = FillPrdnRun(pr, prRun, pc);
                      return res.receipts + res.issues + res.inputs;
                  },
                  [&](qint32 r) { return yard->production(pr.from, pr.to, r); },
                  [&] {
                      return compare(what, QStringLiteral("Prdn1"), QStringLiteral("ReportId"), QStringLiteral("Prdn1Id"),
                                     {QStringLiteral("DocDate"), QStringLiteral("DocNo"), QStringLiteral("PrdId"), QStringLiteral("PrdName"),
                                      QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("Id1")},
                                     prRun) &&
                             compare(what, QStringLiteral("Prdn2"), QStringLiteral("ReportId"), QStringLiteral("Prdn2Id"),
                                     {QStringLiteral("DocDate"), QStringLiteral("DocNo"), QStringLiteral("PrdId"), QStringLiteral("PrdName"),
                                      QStringLiteral("OpStk"), QStringLiteral("RctQty"), QStringLiteral("Qty"), QStringLiteral("Rate"),
                                      QStringLiteral("BOMQty"), QStringLiteral("Id1")},
                                     prRun);
                  }))
            return 1;
    }
    yard.reset();

    printf("%s: documents %d, posting lines %lld, demo built in %.1f s; %d bills added for five levels\n",
           server ? "server" : "files", scale, demo.postingLines, buildSeconds, bills);
    printf("material requirement: %d orders listed, %d pending lines, %d requirement rows: median %.3f s, slowest %.3f s "
           "(goal under 1 s; Show %.3f s of the last round); processor time median %.3f s; load %s\n",
           int(pending.orders.size()), pending.lines, explosion.rows, requirement.median, requirement.slowest, showSeconds,
           requirement.cpu, qPrintable(load()));
    fflush(stdout);
    ResetContext();
    G.strAppPath.clear();
    return explosion.rows > 0 && consLines > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunOnBackEnds(argc, argv, runOn);
}

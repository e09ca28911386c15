// The production reports on the demo:
// - the material requirement of every open order of the demo's order link
//   (Show and Ok with every order ticked), after the demo's bills were
//   deepened to five levels (each material of a bill made from two more
//   levels of its own);
// - the consumption report of the whole year, against one hand-written
//   query that reads the same lines with each line's rate (a correlated
//   subquery on WTRate).
// - the production report of the second half of the year against the
//   tables it reads, a statement each: its lines, the products' names, the
//   bills with their inputs, and the issued products' openings; and beside
//   them the run's own rows inserted bare into the work file.
// Three rounds each (five for the production report, run and statements in
// turn); the median and the slowest are printed. Goals: each run under 1 s,
// consumption and the production report at most 2x their statements.
//
// usage: bench_prdnreports [SCALE [files|server]]   (default kMillionLineScale: a million posting lines)
//        scripts/test-server.sh build/bench/bench_prdnreports [SCALE]
#include "BenchDemo.h"
#include "BenchMain.h"
#include "BenchScale.h"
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

    // The consumption of the year, and the same lines with their rates in one query.
    ConsOptions c;
    c.from = G.dtFrDt;
    c.to = G.dtToDt;
    int consLines = 0;
    const PrdnRunConnections pc = PrdnConnections();
    const Figures consumption = rounds([&] { consLines = FillConsRun(c, 100 + ++run, pc); });
    qint64 queried = 0;
    const Figures query = rounds([&] {
        queried = 0;
        auto rs = G.cnYear->query(
            QStringLiteral("select h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty, "
                           "coalesce((select w.WTRate from WTRate w where w.NewId = h.NewId and w.PrdId = d.PrdId "
                           "and w.WTDate <= h.DocDate order by w.WTDate desc, w.WTRId desc limit 1), 0) as Rate "
                           "from SP h join SPDet d on d.SPId = h.SPId where h.NewId = ? and h.OldId = ? and h.DocId in (179, 130) "
                           "and h.DocDate >= ? and h.DocDate <= ? order by h.DocDate, h.SPId, d.SPDetId"),
            {G.intNewId, G.intOldId, db::toIsoDate(c.from), db::toIsoDate(c.to)});
        while (rs.next())
            ++queried;
    });

    // The production report of the second half of the year against its bare
    // work: the issue and receipt lines of the period, the masters it reads
    // and the openings of the issued products (the party's opening rows and
    // its postings before the period, grouped by product), a statement each.
    // The openings are checked against the run's rows first.
    PrdnOptions pr;
    pr.from = G.dtFrDt.addMonths(6);
    pr.to = G.dtToDt;
    const QString prRec = ids(PartyKinds::BalanceReceipts()), prIss = ids(PartyKinds::BalanceIssues());
    auto handPrdn = [&](QHash<qint64, double>* openings) {
        qint64 n = 0;
        for (const char* q : {"select h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty, d.Rate from SP h join SPDet d on d.SPId = h.SPId "
                              "where h.DocId in (179, 181) and h.DocDate >= ? and h.DocDate < ? order by h.DocDate, h.SPId, d.SPDetId",
                              "select h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty3, d.Rate from SP h join SPDet d on d.SPId = h.SPId "
                              "where h.DocId in (180, 182) and h.DocDate >= ? and h.DocDate < ? order by h.DocDate, h.SPId, d.SPDetId"}) {
            auto rs = G.cnYear->query(QString::fromLatin1(q), {db::toIsoDate(pr.from), db::toIsoDate(pr.to.addDays(1))});
            while (rs.next())
                ++n;
        }
        // The masters it reads: the products' names and the bills with their inputs.
        for (const char* q : {"select PrdId, PrdName from PrdMst where NewId = ?",
                              "select BOM1Id, OPPrdId, DocPref, DocNo, DocDate, OpQty from BOM1 where NewId = ? order by DocDate, BOM1Id",
                              "select l.BOM1Id, l.IPPrdId, l.IPQty, l.IPUnitId, l.Rate from BOM2 l join BOM1 b on b.BOM1Id = l.BOM1Id "
                              "where b.NewId = ? order by l.BOM1Id, l.SrNo, l.BOM2Id"}) {
            auto rs = G.cnMst->query(QString::fromLatin1(q), {G.intNewId});
            while (rs.next())
                ++n;
        }
        auto rs = G.cnYear->query(
            QStringLiteral("select PrdId, sum(Q) from (select PrdId, Qty as Q from OpStkPrty where NewId = ? and OldId = ? and ActId = ? "
                           "union all select SF2.PrdId, (case when SF1.DocId in (%1) then SF2.Qty else 0 end) - "
                           "(case when SF1.DocId in (%2) then SF2.Qty else 0 end) from SF1 join SF2 on SF2.SF1Id = SF1.SF1Id "
                           "where SF1.DocDate >= ? and SF1.DocDate < ? and SF1.PartyId = ? and SF1.NewId = ? and SF1.OldId = ?) t "
                           "group by PrdId")
                .arg(prRec, prIss),
            {G.intNewId, G.intOldId, pr.partyId, db::toIsoDate(G.dtFrDt), db::toIsoDate(pr.from), pr.partyId, G.intNewId, G.intOldId});
        while (rs.next()) {
            ++n;
            if (openings)
                openings->insert(rs.value(0).toLongLong(), rs.value(1).toDouble());
        }
        return n;
    };
    PrdnResult prdn = FillPrdnRun(pr, 200, pc);
    {
        QHash<qint64, double> openings;
        handPrdn(&openings);
        auto rs = pc.work->query(QStringLiteral("select PrdId, OpStk from Prdn2 where ReportId = 200 and DocNo <> ' '"));
        int compared = 0;
        while (rs.next()) {
            const double want = openings.value(rs.value(0).toLongLong());
            if (std::abs(rs.value(1).toDouble() - want) > 1e-6 * std::max(1.0, std::abs(want))) {
                fprintf(stderr, "production report, product %lld: opening %g, by hand %g\n", rs.value(0).toLongLong(),
                        rs.value(1).toDouble(), want);
                return 1;
            }
            ++compared;
        }
        if (compared == 0) {
            fprintf(stderr, "production report: no rows\n");
            return 1;
        }
    }
    // The run writes its rows to the work file as well: the same rows,
    // inserted bare under another report id in one transaction, are the
    // floor of that part.
    QHash<QString, db::Table> written;
    for (const QString& table : {QStringLiteral("Prdn1"), QStringLiteral("Prdn2")})
        written.insert(table, pc.work->fetchAll(QStringLiteral("select * from %1 where ReportId = 200").arg(table)));
    auto bareWrite = [&](qint32 reportId) {
        db::Transaction tr(pc.work);
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            const QString key = it.key() + QStringLiteral("Id");
            auto rs = pc.work->query(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(key, it.key()));
            rs.next();
            qint64 next = rs.value(0).toLongLong() + 1;
            const QStringList columns = it->columns;
            db::InsertBatch b(pc.work, it.key(), columns);
            for (QVariantList row : it->rows) {
                for (int c = 0; c < columns.size(); ++c) {
                    if (columns.at(c).compare(key, Qt::CaseInsensitive) == 0)
                        row[c] = next++;
                    else if (columns.at(c).compare(QLatin1String("ReportId"), Qt::CaseInsensitive) == 0)
                        row[c] = reportId;
                }
                b.add(row);
            }
            b.flush();
        }
        tr.commit();
    };
    Figures prdnRun, prdnHand, prdnBare;
    {
        QList<double> a, b, w;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            prdn = FillPrdnRun(pr, 201 + round, pc);
            a << t.nsecsElapsed() / 1e9;
            t.restart();
            handPrdn(nullptr);
            b << t.nsecsElapsed() / 1e9;
            t.restart();
            bareWrite(901 + round);
            w << t.nsecsElapsed() / 1e9;
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::sort(w.begin(), w.end());
        prdnRun = {a.at(2), a.last(), 0};
        prdnHand = {b.at(2), b.last(), 0};
        prdnBare = {w.at(2), w.last(), 0};
    }

    printf("%s: documents %d, posting lines %lld, demo built in %.1f s; %d bills added for five levels\n",
           server ? "server" : "files", scale, demo.postingLines, buildSeconds, bills);
    printf("material requirement: %d orders listed, %d pending lines, %d requirement rows: median %.3f s, slowest %.3f s "
           "(goal under 1 s; Show %.3f s of the last round); processor time median %.3f s; load %s\n",
           int(pending.orders.size()), pending.lines, explosion.rows, requirement.median, requirement.slowest, showSeconds,
           requirement.cpu, qPrintable(load()));
    printf("consumption: %d lines: median %.3f s, slowest %.3f s; the query (%lld rows): median %.3f s; ratio %.2f (goal 2); "
           "processor time %.3f / %.3f s, ratio %.2f\n",
           consLines, consumption.median, consumption.slowest, queried, query.median,
           query.median > 0 ? consumption.median / query.median : 0.0, consumption.cpu, query.cpu,
           query.cpu > 0 ? consumption.cpu / query.cpu : 0.0);
    printf("production report, second half of the year: %d receipts, %d issues: median %.3f s, slowest %.3f s; what it reads "
           "by hand: median %.3f s; its rows inserted bare: median %.3f s; ratio to the reads %.2f, to reads and insert %.2f "
           "(goal 2); load %s\n",
           prdn.receipts, prdn.issues, prdnRun.median, prdnRun.slowest, prdnHand.median, prdnBare.median,
           prdnRun.median / prdnHand.median, prdnRun.median / (prdnHand.median + prdnBare.median), qPrintable(load()));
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

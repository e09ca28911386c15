// The store balance of one product at a date (GetOpClStk) against the same
// balance computed by one hand-written indexed query over the same file, at
// a million posting lines (50,000 documents of 20 lines over 10,000
// products) and, to show that the cost follows the product's own postings
// rather than the table, at a tenth of that. On local files, and beside them
// on the server that QV_TEST_SERVER names, when it names one:
//
// usage: bench_stock [SCALE ...]                           (default: 5000 50000)
//        scripts/test-server.sh build/bench/bench_stock [SCALE ...]
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

QString ids(const KindList& kinds)
{
    QStringList out;
    for (int k : kinds)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}

QString handWrittenSql()
{
    return QStringLiteral(
               "SELECT coalesce((SELECT sum(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?), 0) "
               "+ coalesce(sum(CASE WHEN SF1.DocId IN (%1) THEN SF2.Qty WHEN SF1.DocId IN (%2) THEN -SF2.Qty END), 0) "
               "FROM SF2 CROSS JOIN SF1 "
               "WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id AND SF1.NewId = ? AND SF1.OldId = ? "
               "AND SF1.DocDate >= ? AND SF1.DocDate <= ?")
        .arg(ids(StockKinds::BalanceReceipts()), ids(StockKinds::BalanceIssues()));
}

double handWritten(qint64 prd, const QDate& day)
{
    static const QString sql = handWrittenSql();
    auto rs = G.cnYear->query(sql, {prd, G.intNewId, G.intOldId, prd, G.intNewId, G.intOldId, G.dtFrDt, day});
    rs.next();
    return rs.value(0).toDouble();
}

struct Figures {
    int scale = 0;
    bool server = false;
    qint64 lines = 0;
    int products = 0;
    double buildSeconds = 0;
    double engineUs = 0, handUs = 0;
    double postingsPerProduct = 0;
};

Figures run(int scale, bool server)
{
    Figures f;
    f.scale = scale;
    f.server = server;
    ScratchFolder dir(server);
    admin::DemoOptions o;
    o.scale = scale;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    QElapsedTimer build;
    build.start();
    const admin::DemoResult demo = admin::MakeDemo(dir.path(), o);
    f.buildSeconds = build.elapsed() / 1000.0;
    f.lines = demo.postingLines;
    f.products = demo.products;
    f.postingsPerProduct = double(demo.postingLines) / demo.products;

    ResetContext();
    G.strAppPath = dir.path();
    InitGlobals();
    OpenSystemConnections();
    OpenCompanyConnections(qint16(demo.newId), qint16(demo.oldId), G.cnSys);

    // 500 products spread over the range, at a day late in the year.
    QList<qint64> prds;
    for (int i = 0; i < 500; ++i)
        prds << 1 + qint64(i) * demo.products / 500;
    const QDate day = G.dtFrDt.addMonths(10).addDays(14);

    // Both give the same balance.
    for (qint64 p : prds) {
        const double a = GetOpClStk(day, day, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        const double b = handWritten(p, day);
        if (!(std::abs(a - b) < 1e-6)) {
            fprintf(stderr, "product %lld: engine %g, hand-written %g\n", p, a, b);
            std::exit(1);
        }
    }
    // Rounds of each in turn; the best round of each counts.
    double bestEngine = 1e18, bestHand = 1e18;
    volatile double sink = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        for (qint64 p : prds)
            sink = sink + GetOpClStk(day, day, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        bestEngine = std::min(bestEngine, double(t.nsecsElapsed()));
        t.restart();
        for (qint64 p : prds)
            sink = sink + handWritten(p, day);
        bestHand = std::min(bestHand, double(t.nsecsElapsed()));
    }
    f.engineUs = bestEngine / prds.size() / 1000.0;
    f.handUs = bestHand / prds.size() / 1000.0;
    ResetContext();
    G.strAppPath.clear();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    QList<int> scales;
    for (const QString& a : app.arguments().mid(1))
        scales << a.toInt();
    if (scales.isEmpty())
        scales = {5000, 50000};

    printf("%-8s %-9s %-13s %-9s %-9s %-8s %-14s %-14s %-6s %s\n", "back end", "documents", "posting lines", "products",
           "lines/prd", "build s", "GetOpClStk us", "one query us", "ratio", "server / files");
    for (int s : scales) {
        double filesUs = 0;
        for (bool server : {false, true}) {
            if (server && !TestOnServer())
                continue;
            const Figures f = run(s, server);
            printf("%-8s %-9d %-13lld %-9d %-9.1f %-8.1f %-14.1f %-14.1f %-6.2f", server ? "server" : "files", f.scale,
                   f.lines, f.products, f.postingsPerProduct, f.buildSeconds, f.engineUs, f.handUs, f.engineUs / f.handUs);
            if (server)
                printf(" %.2f", f.engineUs / filesUs);
            else
                filesUs = f.engineUs;
            printf("\n");
            fflush(stdout);
        }
    }
    return 0;
}

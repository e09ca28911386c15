// The store balance of one product at a date (GetOpClStk) against the same
// balance computed by hand-written indexed queries over the stock summary
// that it reads (its day rows alone; its month rows and the day rows of the
// last month: "ratio m"), and, for scale, the same balance summed over the
// posting lines with their headers; the yardstick ("raw", "ratio r") is the
// months' statement, each kind looked up by letter, on a raw SQLite connection (RawSqlite.h: the C API, the
// statement prepared once, files only). The default scales make about 100 thousand and
// just over a million posting lines (documents of 20 lines on average; one
// product per five documents); kFourMillionLineScale (114000) makes four million.
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one. Each figure is the median and the slowest of seven
// rounds over 500 products.
//
// usage: bench_stock [SCALE ...] [server] [xN]              (default: 5000 kMillionLineScale; "server": the
//                                                          server alone; "xN": each demo measured N times)
//        scripts/test-server.sh build/bench/bench_stock [SCALE ...]
#include "BenchDemo.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/ui/MsgBox.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QString ids(const KindList& kinds)
{
    QStringList out;
    for (int k : kinds)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}

// Opening stock plus receipts less issues from the summary.
QString handWrittenSql()
{
    return QStringLiteral(
               "SELECT coalesce((SELECT sum(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?), 0) "
               "+ coalesce(sum(CASE WHEN DocId IN (%1) THEN Qty WHEN DocId IN (%2) THEN -Qty END), 0) "
               "FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? AND DocDate >= ? AND DocDate <= ?")
        .arg(ids(StockKinds::BalanceReceipts()), ids(StockKinds::BalanceIssues()));
}

// The same from the summary's month rows for the whole months before the
// day's month and its day rows for that month (the demo's year starts on the
// first of a month).
QString monthsSql()
{
    return QStringLiteral(
               "SELECT coalesce((SELECT sum(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?), 0) "
               "+ coalesce((SELECT sum(Qty) FROM StkMonth WHERE PrdId = ? AND NewId = ? AND OldId = ? AND Month >= ? AND Month < ?), 0) "
               "+ coalesce((SELECT sum(CASE WHEN DocId IN (%1) THEN Qty WHEN DocId IN (%2) THEN -Qty END) "
               "FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? AND DocDate >= ? AND DocDate <= ?), 0)")
        .arg(ids(StockKinds::BalanceReceipts()), ids(StockKinds::BalanceIssues()));
}

// The same over the posting lines and their headers (product index, header by key).
QString postingsSql()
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

double overMonths(qint64 prd, const QDate& day)
{
    static const QString sql = monthsSql();
    const QDate monthStart(day.year(), day.month(), 1);
    auto rs = G.cnYear->query(sql, {prd, G.intNewId, G.intOldId, prd, G.intNewId, G.intOldId, G.dtFrDt.toString(QStringLiteral("yyyy-MM")),
                                    monthStart.toString(QStringLiteral("yyyy-MM")), prd, G.intNewId, G.intOldId, monthStart, day});
    rs.next();
    return rs.value(0).toDouble();
}

// The months' statement on a raw connection of its own, prepared once; each
// day row's kind looked up in a text of one letter a kind (a kind list is
// built into a temporary index at every run of the statement).
QString rawMonthsSql()
{
    const StockKinds::OneWay& w = StockKinds::BalanceOneWay();
    int top = 0;
    for (int k : w.receipts + w.issues)
        top = std::max(top, k);
    QString letters(top, QLatin1Char('0'));
    for (int k : w.receipts)
        if (k >= 1)
            letters[k - 1] = QLatin1Char('R');
    for (int k : w.issues)
        if (k >= 1)
            letters[k - 1] = QLatin1Char('I');
    return QStringLiteral(
               "SELECT coalesce((SELECT sum(Qty) FROM OpStk WHERE PrdId = ? AND NewId = ? AND OldId = ?), 0) "
               "+ coalesce((SELECT sum(Qty) FROM StkMonth WHERE PrdId = ? AND NewId = ? AND OldId = ? AND Month >= ? AND Month < ?), 0) "
               "+ coalesce((SELECT sum(CASE substr('%1', DocId, 1) WHEN 'R' THEN Qty WHEN 'I' THEN -Qty ELSE 0 END) "
               "FROM StkSum WHERE PrdId = ? AND NewId = ? AND OldId = ? AND DocDate >= ? AND DocDate <= ?), 0)")
        .arg(letters);
}
struct RawMonths {
    raw::Db year{G.strYearDb};
    std::unique_ptr<raw::Stmt> st = year.prepare(rawMonthsSql());
    double balance(qint64 prd, const QDate& day)
    {
        const QDate monthStart(day.year(), day.month(), 1);
        const QByteArray y = G.dtFrDt.toString(QStringLiteral("yyyy-MM")).toLatin1(),
                         m = monthStart.toString(QStringLiteral("yyyy-MM")).toLatin1(), first = monthStart.toString(Qt::ISODate).toLatin1(),
                         last = day.toString(Qt::ISODate).toLatin1();
        st->bind(1, prd).bind(2, G.intNewId).bind(3, G.intOldId).bind(4, prd).bind(5, G.intNewId).bind(6, G.intOldId);
        st->bind(7, std::string_view(y)).bind(8, std::string_view(m)).bind(9, prd).bind(10, G.intNewId).bind(11, G.intOldId);
        st->bind(12, std::string_view(first)).bind(13, std::string_view(last));
        st->step();
        const double v = st->real(0);
        st->reset();
        return v;
    }
};
std::unique_ptr<RawMonths> rawMonths;

double overPostings(qint64 prd, const QDate& day)
{
    static const QString sql = postingsSql();
    auto rs = G.cnYear->query(sql, {prd, G.intNewId, G.intOldId, prd, G.intNewId, G.intOldId, G.dtFrDt, day});
    rs.next();
    return rs.value(0).toDouble();
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}
double slowest(const QList<double>& v) { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct Figures {
    int scale = 0;
    bool server = false;
    qint64 lines = 0;
    int products = 0;
    double buildSeconds = 0;
    double engineUs = 0, handUs = 0, monthsUs = 0, postingsUs = 0, rawUs = 0;   // medians of the rounds, a balance
    double engineMaxUs = 0, handMaxUs = 0, monthsMaxUs = 0, postingsMaxUs = 0;  // the slowest rounds
    double postingsPerProduct = 0;
    double tripUs = 0;   // a trivial prepared statement of one value: the round trip alone
};

Figures measure(Figures f, const QList<qint64>& prds, const QDate& day);

// Builds the demo and measures it `repeat` times.
QList<Figures> run(int scale, bool server, int repeat)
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
    const admin::DemoResult demo = BenchDemo(dir.path(), o, server);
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

    // All give the same balance.
    if (!server)
        rawMonths = std::make_unique<RawMonths>();
    for (qint64 p : prds) {
        const double a = GetOpClStk(day, day, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        const double b = handWritten(p, day), c = overPostings(p, day), m = overMonths(p, day);
        const double r = rawMonths ? rawMonths->balance(p, day) : a;
        if (!(std::abs(a - b) < 1e-6) || !(std::abs(a - c) < 1e-6) || !(std::abs(a - m) < 1e-6) || !(std::abs(a - r) < 1e-6)) {
            fprintf(stderr, "product %lld: engine %g, summary query %g, months query %g, postings query %g\n", p, a, b, m, c);
            std::exit(1);
        }
    }
    QList<Figures> out;
    for (int i = 0; i < repeat; ++i)
        out << measure(f, prds, day);
    rawMonths.reset();
    ResetContext();
    G.strAppPath.clear();
    return out;
}

Figures measure(Figures f, const QList<qint64>& prds, const QDate& day)
{
    // Rounds of each in turn: a balance's time in each round (microseconds).
    QList<double> engine, hand, months, postings, trip, raws;
    volatile double sink = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        for (qint64 p : prds)
            sink = sink + GetOpClStk(day, day, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        engine << t.nsecsElapsed() / 1e3 / prds.size();
        t.restart();
        for (qint64 p : prds)
            sink = sink + handWritten(p, day);
        hand << t.nsecsElapsed() / 1e3 / prds.size();
        t.restart();
        for (qint64 p : prds)
            sink = sink + overMonths(p, day);
        months << t.nsecsElapsed() / 1e3 / prds.size();
        t.restart();
        for (qint64 p : prds)
            sink = sink + overPostings(p, day);
        postings << t.nsecsElapsed() / 1e3 / prds.size();
        t.restart();
        for (qint64 p : prds) {
            auto rs = G.cnYear->query(QStringLiteral("select ?"), {p});
            rs.next();
            sink = sink + rs.value(0).toDouble();
        }
        trip << t.nsecsElapsed() / 1e3 / prds.size();
        if (rawMonths) {
            t.restart();
            for (qint64 p : prds)
                sink = sink + rawMonths->balance(p, day);
            raws << t.nsecsElapsed() / 1e3 / prds.size();
        }
    }
    f.rawUs = median(raws);
    f.tripUs = median(trip);
    f.engineUs = median(engine);
    f.handUs = median(hand);
    f.monthsUs = median(months);
    f.monthsMaxUs = slowest(months);
    f.postingsUs = median(postings);
    f.engineMaxUs = slowest(engine);
    f.handMaxUs = slowest(hand);
    f.postingsMaxUs = slowest(postings);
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
    const BenchArgs args = ParseBenchArgs(app.arguments().mid(1), {5000, kMillionLineScale});
    const QList<int>& scales = args.scales;
    const bool serverOnly = args.serverOnly;
    const int repeat = args.repeat;

    printf("microseconds a balance over 500 products: median of 7 rounds (slowest round)\n");
    printf("%-8s %-9s %-13s %-9s %-9s %-8s %-18s %-18s %-18s %-18s %-6s %-6s %-10s %s\n", "back end", "documents", "posting lines",
           "products", "lines/prd", "build s", "GetOpClStk", "summary days query", "summary months q.", "postings query",
           "ratio", "ratio m", "round trip", "server / files, or raw and ratio r");
    for (int s : scales) {
        double filesUs = 0;
        for (bool server : {false, true}) {
            if ((server && !TestOnServer()) || (!server && serverOnly))
                continue;
            for (const Figures& f : run(s, server, repeat)) {
            auto cell = [](double med, double max) { return QStringLiteral("%1 (%2)").arg(med, 0, 'f', 1).arg(max, 0, 'f', 1); };
            printf("%-8s %-9d %-13lld %-9d %-9.1f %-8.1f %-18s %-18s %-18s %-18s %-6.2f %-6.2f", server ? "server" : "files",
                   f.scale, f.lines, f.products, f.postingsPerProduct, f.buildSeconds, qPrintable(cell(f.engineUs, f.engineMaxUs)),
                   qPrintable(cell(f.handUs, f.handMaxUs)), qPrintable(cell(f.monthsUs, f.monthsMaxUs)),
                   qPrintable(cell(f.postingsUs, f.postingsMaxUs)), f.engineUs / f.handUs, f.engineUs / f.monthsUs);
            printf(" %-10.1f", f.tripUs);
            if (server && filesUs > 0)
                printf(" %.2f", f.engineUs / filesUs);
            else if (!server) {
                filesUs = f.engineUs;
                printf(" raw %.1f, ratio r %.2f", f.rawUs, f.engineUs / f.rawUs);
            }
            printf("\n");
            fflush(stdout);
            }
        }
    }
    return 0;
}

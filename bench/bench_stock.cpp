// The store balance of one product at a date (GetOpClStk) against the same
// balance computed by hand-written indexed queries over the stock summary
// that it reads (its day rows alone; its month rows and the day rows of the
// last month: "ratio m"), and, for scale, the same balance summed over the
// posting lines with their headers; beside them the bare statement ("bare",
// "/ bare"): on files the months' statement, each kind looked up by letter,
// on a raw SQLite connection (RawSqlite.h: the C API, the statement prepared
// once), on the server the program's own balance statement prepared once on
// a libpq connection. The default scales make about 100 thousand and just
// over a million posting lines; kFourMillionLineScale (114000) makes four
// million.
// On local files and on the server that QV_TEST_SERVER names, when it names
// one, side by side in one process: both demos are built and opened, then
// the back ends take turns, nine rounds over 500 products, each round
// starting with the next back end. Within a round the balance and its bare
// statement take turns, 25 products at a time. Each figure is the median and
// the slowest of the rounds; the load is printed.
//
// usage: bench_stock [SCALE ...] [server] [xN]              (default: 5000 kMillionLineScale; "server": the
//                                                          server alone; "xN": the rounds N times)
//        scripts/test-server.sh build/bench/bench_stock [SCALE ...]
#include "BenchDemo.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/Stock.h"
#include "platform/db/FigureSql.h"
#include "platform/ui/MsgBox.h"
#include "support/TestSupport.h"
#include "BenchCompare.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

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

// The balance's statement (engine_detail::BalanceStatement) prepared once
// on a libpq connection of its own to the same server schema, its values
// sent as the program's server connection sends them (whole numbers typed
// int8, texts untyped): the bare statement, round trip included.
struct PqBalance {
    pg_conn* pg = nullptr;
    QHash<QString, QByteArray> names;   // the statement's text -> its prepared name
    explicit PqBalance(const db::ConnPtr& year)
    {
        const QString database = year->path().section(QLatin1Char('/'), 0, 0);
        const QByteArray info = (qEnvironmentVariable("QV_TEST_SERVER") + QStringLiteral(" dbname=") + database).toUtf8();
        pg = PQconnectdb(info.constData());
        if (PQstatus(pg) != CONNECTION_OK) {
            fprintf(stderr, "libpq: %s\n", PQerrorMessage(pg));
            std::exit(1);
        }
        const QByteArray path = "SET search_path TO \"" + year->schemaName().toUtf8() + "\", public";
        PQclear(PQexec(pg, path.constData()));
    }
    ~PqBalance() { PQfinish(pg); }
    double balance(qint64 prd, const QDate& day)
    {
        const auto [sql, params] = engine_detail::BalanceStatement(prd, G.dtFrDt, day.addDays(1));
        const int n = int(params.size());
        std::vector<QByteArray> data(n);
        std::vector<const char*> values(n);
        std::vector<unsigned> types(n, 0);
        for (int i = 0; i < n; ++i) {
            const QVariant& v = params.at(i);
            const bool whole = v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
            data[i] = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8() : v.toString().toUtf8();
            types[i] = whole ? 20 : 0;
            values[i] = data[i].constData();
        }
        auto it = names.find(sql);
        if (it == names.end()) {
            // The figure sums as the program's server connection writes them.
            QString text = db::FigureFunctionsForServer(sql);
            for (int k = 1; text.contains(QLatin1Char('?')); ++k)
                text.replace(text.indexOf(QLatin1Char('?')), 1, QStringLiteral("$%1").arg(k));
            const QByteArray name = "bare" + QByteArray::number(names.size());
            pg_result* r = PQprepare(pg, name.constData(), text.toUtf8().constData(), n, types.data());
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                fprintf(stderr, "libpq prepare: %s\n", PQerrorMessage(pg));
                std::exit(1);
            }
            PQclear(r);
            it = names.insert(sql, name);
        }
        pg_result* r = PQexecPrepared(pg, it->constData(), n, values.data(), nullptr, nullptr, 0);
        double v = 0;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            for (int c = 0; c < 2; ++c)
                if (!PQgetisnull(r, 0, c))
                    v += std::strtod(PQgetvalue(r, 0, c), nullptr);
        PQclear(r);
        return v;
    }
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}
double slowest(const QList<double>& v) { return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()); }
constexpr int kRounds = 9;

// One back end's demo, opened, and its rounds' figures (a balance's time
// in each round, microseconds).
struct Side {
    bool server = false;
    std::unique_ptr<ScratchFolder> dir;
    WorkingContext context;
    qint64 lines = 0;
    int products = 0;
    double buildSeconds = 0;
    std::unique_ptr<RawMonths> raw;
    std::unique_ptr<PqBalance> pq;
    QList<double> engine, hand, months, postings, trip, bare;
    void clearRounds()
    {
        for (QList<double>* l : {&engine, &hand, &months, &postings, &trip, &bare})
            l->clear();
    }
};

// Builds the demo of a back end, opens it and checks that every way gives
// the same balance; the working context is the side's afterwards.
// The products measured, when not given yet: 500 spread over the range (the
// demo makes the same products on both back ends).
std::unique_ptr<Side> openSide(int scale, bool server, QList<qint64>& prds, const QDate& day)
{
    auto side = std::make_unique<Side>();
    side->server = server;
    side->dir = std::make_unique<ScratchFolder>(server);
    const admin::DemoResult demo = OpenBenchDemo(side->dir->path(), scale, server, &side->buildSeconds);
    side->lines = demo.postingLines;
    side->products = demo.products;
    if (prds.isEmpty())
        for (int i = 0; i < 500; ++i)
            prds << 1 + qint64(i) * demo.products / 500;
    if (server)
        side->pq = std::make_unique<PqBalance>(G.cnYear);
    else
        side->raw = std::make_unique<RawMonths>();
    for (qint64 p : prds) {
        const double a = GetOpClStk(day, day, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId);
        const double b = handWritten(p, day), c = overPostings(p, day), m = overMonths(p, day);
        const double r = side->raw ? side->raw->balance(p, day) : side->pq->balance(p, day);
        if (!(std::abs(a - b) < 1e-6) || !(std::abs(a - c) < 1e-6) || !(std::abs(a - m) < 1e-6) || !(std::abs(a - r) < 1e-6)) {
            fprintf(stderr, "product %lld: engine %g, summary query %g, months query %g, postings query %g, bare %g\n", p, a, b, m, c, r);
            std::exit(1);
        }
    }
    side->context = G;
    return side;
}

// One round over the products on the side's back end.
void measureRound(Side& side, const QList<qint64>& prds, const QDate& day)
{
    G = side.context;
    volatile double sink = 0;
    auto timed = [&](QList<double>& into, const std::function<double(qint64)>& f) {
        QElapsedTimer t;
        t.start();
        for (qint64 p : prds)
            sink = sink + f(p);
        into << t.nsecsElapsed() / 1e3 / prds.size();
    };
    // The balance and its bare statement in turns, kTurn products at a time,
    // each turn's pair starting with the other one than the last turn's: a
    // change of the machine's load falls on both alike, and each keeps its
    // session busy for a few calls in a row as a caller reading balances
    // does (one call each in turns would wake an idle server process for
    // every balance, on both sides).
    {
        constexpr qsizetype kTurn = 25;
        qint64 engineNs = 0, bareNs = 0;
        QElapsedTimer t;
        bool engineFirst = true;
        for (qsizetype at = 0; at < prds.size(); at += kTurn) {
            const QList<qint64> turn = prds.mid(at, kTurn);
            for (bool engineTurn : {engineFirst, !engineFirst}) {
                t.start();
                for (qint64 p : turn)
                    sink = sink + (engineTurn ? GetOpClStk(day, day, p, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId)
                                              : side.raw ? side.raw->balance(p, day) : side.pq->balance(p, day));
                (engineTurn ? engineNs : bareNs) += t.nsecsElapsed();
            }
            engineFirst = !engineFirst;
        }
        side.engine << engineNs / 1e3 / prds.size();
        side.bare << bareNs / 1e3 / prds.size();
    }
    timed(side.hand, [&](qint64 p) { return handWritten(p, day); });
    timed(side.months, [&](qint64 p) { return overMonths(p, day); });
    timed(side.postings, [&](qint64 p) { return overPostings(p, day); });
    timed(side.trip, [&](qint64 p) {
        auto rs = G.cnYear->query(QStringLiteral("select ?"), {p});
        rs.next();
        return rs.value(0).toDouble();
    });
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

    printf("microseconds a balance over 500 products: median of %d rounds (slowest round); the back ends take turns, each round\n"
           "starting with the next, the balance and \"bare\" in turns of 25 products; \"bare\" is the months' statement on a raw\n"
           "SQLite connection (files) or the program's balance statement prepared on a libpq connection (server); ratios are\n"
           "medians of the rounds' ratios\n",
           kRounds);
    printf("%-8s %-9s %-13s %-9s %-9s %-8s %-18s %-18s %-18s %-18s %-6s %-6s %-10s %-18s %-7s %s\n", "back end", "documents",
           "posting lines", "products", "lines/prd", "build s", "GetOpClStk", "summary days query", "summary months q.",
           "postings query", "ratio", "ratio m", "round trip", "bare", "/ bare", "server / files");
    for (int s : args.scales) {
        std::vector<std::unique_ptr<Side>> sides;
        QList<qint64> prds;   // 500 products, at a day late in the year
        const QDate day = QDate(2024, 4, 1).addMonths(10).addDays(14);
        for (bool server : {false, true}) {
            if ((server && !TestOnServer()) || (!server && args.serverOnly))
                continue;
            sides.push_back(openSide(s, server, prds, day));
        }
        for (int repeat = 0; repeat < args.repeat; ++repeat) {
            for (auto& side : sides)
                side->clearRounds();
            const QString loadBefore = SideBySide::load();
            for (int round = 0; round < kRounds; ++round)
                for (size_t k = 0; k < sides.size(); ++k)
                    measureRound(*sides[(round + k) % sides.size()], prds, day);
            const Side* files = sides.front()->server ? nullptr : sides.front().get();
            for (const auto& side : sides) {
                const Side& f = *side;
                auto cell = [](const QList<double>& v) {
                    return QStringLiteral("%1 (%2)").arg(median(v), 0, 'f', 1).arg(slowest(v), 0, 'f', 1);
                };
                printf("%-8s %-9d %-13lld %-9d %-9.1f %-8.1f %-18s %-18s %-18s %-18s %-6.2f %-6.2f %-10.1f %-18s %-7.2f",
                       f.server ? "server" : "files", s, f.lines, f.products, double(f.lines) / f.products, f.buildSeconds,
                       qPrintable(cell(f.engine)), qPrintable(cell(f.hand)), qPrintable(cell(f.months)), qPrintable(cell(f.postings)),
                       SideBySide::pairedRatio(f.engine, f.hand), SideBySide::pairedRatio(f.engine, f.months), median(f.trip),
                       qPrintable(cell(f.bare)), SideBySide::pairedRatio(f.engine, f.bare));
                if (f.server && files)
                    printf(" %.2f", SideBySide::pairedRatio(f.engine, files->engine));
                printf("\n");
            }
            printf("load %s to %s\n", qPrintable(loadBefore), qPrintable(SideBySide::load()));
            fflush(stdout);
        }
        ResetContext();
        for (auto& side : sides) {
            side->raw.reset();
            side->pq.reset();
            side->context = WorkingContext{};
        }
        sides.clear();
        G.strAppPath.clear();
    }
    return 0;
}

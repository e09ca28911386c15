// The production reports on the demo:
// - the material requirement of every open order of the demo's order link
//   (Show and Ok with every order ticked), after the demo's bills were
//   deepened to five levels (each material of a bill made from two more
//   levels of its own); goal under 1 s, no yardstick;
// - the consumption report of the whole year, and the production report of
//   the whole year and of its second half, each beside its least work on a
//   raw SQLite connection (RawSqlite.h: the C API, statements prepared once):
//   the reads the run needs and the same rows written into the same run
//   tables, under run ids of their own, as the program's writer writes them
//   (many rows a statement), with no more working out between than the
//   figures need. The consumption reads its lines and each product's daily
//   rates; the production report its receipt and issue lines, the products'
//   names, the bills in force at From with their inputs and the issued
//   products' openings. Beside both, the independent bare version
//   (BareReports.h). The rows of run, yardstick and bare version must agree
//   before they are timed; then seven rounds of the three in turn, the
//   medians and the rounds' ratios printed: run / yardstick (goal under 2),
//   run / bare, yardstick / bare. A yardstick more than 15 % slower than the
//   bare version is flagged on its line: it would not be the least work;
// - the production report of the year written in parts against the same run
//   in one transaction (the rows of both compared first);
// - (part "removal", files) the production report of the year started while
//   another process removes a closed run of the ledger of every product in
//   the background, against the report alone (goal at most 1.3 times); the
//   removal of a closed run of the production report alone against one
//   DELETE (goal at most 1.5 times);
// - (part "memory", files) the peak memory of a process that runs the
//   production report twice as its window does, the first run removed
//   beside the second (goal under 200 MB).
//
// usage: bench_prdnreports [SCALE [files|server [PARTS]]]   (default kMillionLineScale: a million posting lines;
//        PARTS e.g. "production" or "requirement,consumption,removal,memory": every part when not given)
//        scripts/test-server.sh build/bench/bench_prdnreports [SCALE]
#include "BenchCompare.h"
#include "BenchDemo.h"
#include "BenchLedger.h"
#include "BenchMain.h"
#include "BenchRemoval.h"
#include "BenchScale.h"
#include "BareReports.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "engine/PartyStock.h"
#include "masters/LibWIPStk.h"
#include "platform/db/Runs.h"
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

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

// Text by key, in one buffer: a vector by key of each text's place.
struct TextsByKey {
    std::string text;
    std::vector<std::pair<unsigned, unsigned>> at;   // by key: place and length (length 0: none)
    void clear()
    {
        text.clear();
        std::fill(at.begin(), at.end(), std::make_pair(0u, 0u));
    }
    void set(long long key, std::string_view v)
    {
        if (key < 0)
            return;
        if (key >= (long long)at.size())
            at.resize(size_t(key) + 4096, {0u, 0u});
        at[size_t(key)] = {unsigned(text.size()), unsigned(v.size())};
        text.append(v);
    }
    std::string_view get(long long key) const
    {
        if (key < 0 || key >= (long long)at.size())
            return {};
        return std::string_view(text.data() + at[size_t(key)].first, at[size_t(key)].second);
    }
};

// "prefix" and the number rounded to a whole, as the program writes a
// document's number; into `out`.
std::string_view docNumber(std::string_view pref, double no, char* out, size_t size)
{
    const int n = std::snprintf(out, size, "%.*s%lld", int(pref.size()), pref.data(), std::llround(no));
    return std::string_view(out, size_t(std::max(0, std::min(n, int(size) - 1))));
}

// The yardsticks of the consumption and the production report: the least a
// careful hand would write for the same rows. Every statement prepared
// once; values kept in vectors by key; rows written many to a statement.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, work{G.strWorkDb, true, raw::Sync::WorkFile};

    // Consumption: the lines of 179 and 130 in date order, and each line's
    // product's daily rates up to the period's end, read by key once a
    // product (the index gives them in date order, the later of two rows of
    // one day last); a line takes the last rate on or before its day.
    std::unique_ptr<raw::Stmt> consLines = year.prepare(
        "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty, h.SPId FROM SP h JOIN SPDet d ON d.SPId = h.SPId WHERE h.NewId = ? "
        "AND h.OldId = ? AND h.DocId IN (179, 130) AND h.DocDate >= ? AND h.DocDate < ? ORDER BY h.DocDate, h.SPId, d.SPDetId");
    std::unique_ptr<raw::Stmt> consRates =
        year.prepare("SELECT WTDate, WTRate FROM WTRate WHERE NewId = ? AND PrdId = ? AND WTDate < ? ORDER BY WTDate, WTRId");
    std::vector<std::pair<int, double>> rateList;     // day (yyyyMMdd) and rate, product by product
    std::vector<std::pair<int, int>> ratesOf;         // by product: its first rate and count; first -1 not read
    std::unique_ptr<raw::Stmt> consKey = work.prepare("SELECT coalesce(max(ConsRowId), 0) + 1 FROM Cons");
    raw::Batch consInsert{work, "Cons", "ConsRowId, ConsId, Date, number, PrdId, Qty, Rate", 7};

    // Production report: the receipt and issue lines in date order, the
    // products' names, the bills in force at From with their inputs, the
    // party's openings.
    // Receipts and issues each in a statement of their own: two sorts of
    // half the lines cost less than one of all of them.
    std::unique_ptr<raw::Stmt> prdnReceipts = year.prepare(
        "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, CASE WHEN h.DocId = 182 THEN d.Qty ELSE d.Qty3 END, d.Rate, h.DocId, h.SPId "
        "FROM SP h JOIN SPDet d ON d.SPId = h.SPId WHERE h.DocId IN (180, 182) AND h.DocDate >= ? AND h.DocDate < ? "
        "ORDER BY h.DocDate, h.SPId, d.SPDetId");
    std::unique_ptr<raw::Stmt> prdnIssues = year.prepare(
        "SELECT h.DocDate, h.DocPref, h.DocNo, d.PrdId, d.Qty, d.Rate, h.DocId, h.SPId FROM SP h JOIN SPDet d ON d.SPId = h.SPId "
        "WHERE h.DocId IN (179, 181) AND h.DocDate >= ? AND h.DocDate < ? ORDER BY h.DocDate, h.SPId, d.SPDetId");
    std::unique_ptr<raw::Stmt> names = mst.prepare("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ?");
    std::unique_ptr<raw::Stmt> bills =
        mst.prepare("SELECT BOM1Id, OPPrdId, OpQty FROM BOM1 WHERE NewId = ? AND coalesce(LocId, 0) = 0 AND DocDate <= ? "
                    "ORDER BY DocDate, BOM1Id");
    std::unique_ptr<raw::Stmt> billLines = mst.prepare("SELECT BOM1Id, IPPrdId, IPQty FROM BOM2 ORDER BY BOM1Id, SrNo, BOM2Id");
    // The party's opening rows, and from a later day its postings before the period.
    std::unique_ptr<raw::Stmt> openingRows = year.prepare("SELECT PrdId, Qty FROM OpStkPrty WHERE NewId = ? AND OldId = ? AND ActId = ?");
    std::unique_ptr<raw::Stmt> partyMoves = year.prepare(
        "SELECT SF2.PrdId, SF1.DocId, SF2.Qty FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? AND SF1.DocDate < ? "
        "AND SF1.PartyId = ? AND SF1.NewId = ? AND SF1.OldId = ?");
    std::unique_ptr<raw::Stmt> key1 = work.prepare("SELECT coalesce(max(Prdn1Id), 0) + 1 FROM Prdn1");
    std::unique_ptr<raw::Stmt> key2 = work.prepare("SELECT coalesce(max(Prdn2Id), 0) + 1 FROM Prdn2");
    raw::Batch insert1{work, "Prdn1", "Prdn1Id, ReportId, DocDate, DocNo, PrdId, PrdName, Qty, Rate, Id1", 9};
    raw::Batch insert2{work, "Prdn2", "Prdn2Id, ReportId, DocDate, DocNo, PrdId, PrdName, OpStk, RctQty, Qty, Rate, BOMQty, Id1", 12};
    std::vector<int> partyW;   // per kind: +1 a receipt from the party, -1 an issue to it

    // A document of the period: its date and number (in `docText`).
    struct Doc {
        char date[10];
        unsigned noAt, noLen;
    };
    struct Line {
        long long prd;
        double qty, rate;
        int doc;
    };
    std::vector<Doc> docs;
    std::string docText;
    std::vector<Line> receipts, issues;
    TextsByKey name;
    std::vector<int> billOf;                       // by output: its bill in force (index into billList), -1 none
    struct Bill {
        long long id;
        double opQty;
        int first = 0, count = 0;                  // its inputs in billInput
    };
    std::vector<Bill> billList;
    std::vector<int> billAt;                       // by BOM1Id: the bill's index, -1 not in force
    std::vector<std::pair<long long, double>> billInput;
    std::vector<double> opening;                   // by product
    std::vector<int> firstRow;                     // by product: its first Prdn2 row, -1 none

    Yardstick()
    {
        partyW.assign(512, 0);
        for (int k : PartyKinds::BalanceReceipts())
            partyW[size_t(k)] += 1;
        for (int k : PartyKinds::BalanceIssues())
            partyW[size_t(k)] -= 1;
    }

    // The period's documents and lines of the statement (date, prefix and
    // number in columns 0 to 2, the header's key in column 7), each
    // document's date and number made once for its lines, added to `docs`.
    template <class Sink>
    void readLines(raw::Stmt& st, const Sink& sink)
    {
        long long header = -1;
        char number[64];
        while (st.step()) {
            const long long spId = st.i64(7);
            if (spId != header) {
                header = spId;
                Doc d{};
                const std::string_view date = st.text(0);
                std::memcpy(d.date, date.data(), std::min<size_t>(10, date.size()));
                const std::string_view no = docNumber(st.text(1), st.real(2), number, sizeof number);
                d.noAt = unsigned(docText.size());
                d.noLen = unsigned(no.size());
                docText.append(no);
                docs.push_back(d);
            }
            sink(st, int(docs.size()) - 1);
        }
        st.reset();
    }
    std::string_view dateOf(const Line& l) const { return std::string_view(docs[size_t(l.doc)].date, 10); }
    std::string_view numberOf(const Line& l) const
    {
        return std::string_view(docText.data() + docs[size_t(l.doc)].noAt, docs[size_t(l.doc)].noLen);
    }

    int consumption(const QDate& from, const QDate& to, qint32 run)
    {
        const QByteArray f = from.toString(Qt::ISODate).toLatin1(), t = to.addDays(1).toString(Qt::ISODate).toLatin1();
        receipts.clear();
        consLines->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, std::string_view(f)).bind(4, std::string_view(t));
        // Columns as readLines() takes them: the header's key in column 7.
        docs.clear();
        docText.clear();
        long long header = -1;
        char number[64];
        while (consLines->step()) {
            if (consLines->i64(5) != header) {
                header = consLines->i64(5);
                Doc d{};
                std::memcpy(d.date, consLines->text(0).data(), std::min<size_t>(10, consLines->text(0).size()));
                const std::string_view no = docNumber(consLines->text(1), consLines->real(2), number, sizeof number);
                d.noAt = unsigned(docText.size());
                d.noLen = unsigned(no.size());
                docText.append(no);
                docs.push_back(d);
            }
            receipts.push_back({consLines->i64(3), consLines->real(4), 0, int(docs.size()) - 1});
        }
        consLines->reset();
        // Each product's rates, once.
        rateList.clear();
        std::fill(ratesOf.begin(), ratesOf.end(), std::make_pair(-1, 0));
        for (const Line& l : receipts) {
            if (l.prd < 0)
                continue;
            if (l.prd >= (long long)ratesOf.size())
                ratesOf.resize(size_t(l.prd) + 4096, {-1, 0});
            auto& r = ratesOf[size_t(l.prd)];
            if (r.first >= 0)
                continue;
            r.first = int(rateList.size());
            consRates->bind(1, G.intNewId).bind(2, l.prd).bind(3, std::string_view(t));
            while (consRates->step())
                rateList.push_back({raw::dayNumber(consRates->text(0)), consRates->real(1)});
            consRates->reset();
            r.second = int(rateList.size()) - r.first;
        }
        work.exec("BEGIN IMMEDIATE");
        consKey->step();
        long long key = consKey->i64(0);
        consKey->reset();
        for (const Line& l : receipts) {
            // The last rate on or before the line's day.
            const int day = raw::dayNumber(dateOf(l));
            double rate = 0;
            if (l.prd >= 0 && l.prd < (long long)ratesOf.size() && ratesOf[size_t(l.prd)].first >= 0) {
                const auto* first = rateList.data() + ratesOf[size_t(l.prd)].first;
                const auto* last = first + ratesOf[size_t(l.prd)].second;
                const auto* it = std::upper_bound(first, last, day, [](int d, const std::pair<int, double>& x) { return d < x.first; });
                if (it != first)
                    rate = std::prev(it)->second;
            }
            consInsert.add(key++).add(qint64(run)).add(dateOf(l)).add(numberOf(l)).add(l.prd).add(l.qty).add(rate);
        }
        consInsert.flush();
        work.exec("COMMIT");
        return int(receipts.size());
    }

    int production(const QDate& from, const QDate& to, qint32 run)
    {
        const QByteArray f = from.toString(Qt::ISODate).toLatin1(), t = to.addDays(1).toString(Qt::ISODate).toLatin1();
        receipts.clear();
        issues.clear();
        docs.clear();
        docText.clear();
        for (auto [st, lines] : {std::pair{prdnReceipts.get(), &receipts}, {prdnIssues.get(), &issues}}) {
            st->bind(1, std::string_view(f)).bind(2, std::string_view(t));
            readLines(*st, [&](raw::Stmt& row, int doc) { lines->push_back({row.i64(3), row.real(4), row.real(5), doc}); });
        }
        name.clear();
        names->bind(1, G.intNewId);
        while (names->step())
            if (name.get(names->i64(0)).empty())
                name.set(names->i64(0), names->text(1));
        names->reset();
        // The bill in force at `from` of each output: the last by date and key.
        billList.clear();
        billInput.clear();
        std::fill(billOf.begin(), billOf.end(), -1);
        std::fill(billAt.begin(), billAt.end(), -1);
        auto grow = [](std::vector<int>& v, long long key) {
            if (key >= (long long)v.size())
                v.resize(size_t(key) + 4096, -1);
        };
        bills->bind(1, G.intNewId).bind(2, std::string_view(f));
        while (bills->step()) {
            const long long out = bills->i64(1);
            if (out < 0)
                continue;
            grow(billOf, out);
            billOf[size_t(out)] = int(billList.size());
            billList.push_back({bills->i64(0), bills->real(2)});
        }
        bills->reset();
        for (const Bill& b : billList)
            grow(billAt, b.id);
        // Only the newest bill of each output is in force.
        for (size_t out = 0; out < billOf.size(); ++out)
            if (billOf[out] >= 0)
                billAt[size_t(billList[size_t(billOf[out])].id)] = billOf[out];
        // The inputs come bill by bill in line order.
        while (billLines->step()) {
            const long long id = billLines->i64(0);
            if (id < 0 || id >= (long long)billAt.size() || billAt[size_t(id)] < 0)
                continue;
            Bill& b = billList[size_t(billAt[size_t(id)])];
            if (b.count == 0)
                b.first = int(billInput.size());
            billInput.push_back({billLines->i64(1), billLines->real(2)});
            ++b.count;
        }
        billLines->reset();
        // Openings of the issued products, party 0.
        std::fill(opening.begin(), opening.end(), 0.0);
        auto openingAt = [&](long long prd) -> double& {
            if (prd >= (long long)opening.size())
                opening.resize(size_t(prd) + 4096, 0.0);
            return opening[size_t(prd)];
        };
        openingRows->bind(1, G.intNewId).bind(2, G.intOldId).bind(3, 0);
        while (openingRows->step())
            if (openingRows->i64(0) >= 0)
                openingAt(openingRows->i64(0)) += openingRows->real(1);
        openingRows->reset();
        if (from != G.dtFrDt) {
            const QByteArray y = G.dtFrDt.toString(Qt::ISODate).toLatin1();
            partyMoves->bind(1, std::string_view(y)).bind(2, std::string_view(f)).bind(3, 0).bind(4, G.intNewId).bind(5, G.intOldId);
            while (partyMoves->step()) {
                const long long kind = partyMoves->i64(1);
                if (partyMoves->i64(0) >= 0 && kind >= 0 && kind < 512 && partyW[size_t(kind)] != 0)
                    openingAt(partyMoves->i64(0)) += partyW[size_t(kind)] * partyMoves->real(2);
            }
            partyMoves->reset();
        }
        auto openingOf = [&](long long prd) { return prd >= 0 && prd < (long long)opening.size() ? opening[size_t(prd)] : 0.0; };
        // Prdn2: the issues, then a row of each input not issued; each
        // receipt's inputs added to the input's first row.
        struct Row2 {
            long long prd;
            double bom;
            long long id1;
            int line;   // the issue line, -1 for an input's own row
        };
        std::vector<Row2> rows2;
        rows2.reserve(issues.size() + 1024);
        std::fill(firstRow.begin(), firstRow.end(), -1);
        for (size_t i = 0; i < issues.size(); ++i) {
            const long long prd = issues[i].prd;
            if (prd >= 0) {
                grow(firstRow, prd);
                if (firstRow[size_t(prd)] < 0)
                    firstRow[size_t(prd)] = int(rows2.size());
            }
            rows2.push_back({prd, 0, 0, int(i)});
        }
        for (size_t r = 0; r < receipts.size(); ++r) {
            const long long out = receipts[r].prd;
            if (out < 0 || out >= (long long)billOf.size() || billOf[size_t(out)] < 0)
                continue;
            const Bill& b = billList[size_t(billOf[size_t(out)])];
            if (b.opQty == 0)
                continue;
            for (int k = b.first; k < b.first + b.count; ++k) {
                const long long in = billInput[size_t(k)].first;
                grow(firstRow, in);
                int& at = firstRow[size_t(in)];
                if (at < 0) {
                    at = int(rows2.size());
                    rows2.push_back({in, 0, 0, -1});
                }
                rows2[size_t(at)].bom += receipts[r].qty * billInput[size_t(k)].second / b.opQty;
                rows2[size_t(at)].id1 = (long long)r + 1;
            }
        }
        work.exec("BEGIN IMMEDIATE");
        key1->step();
        long long k1 = key1->i64(0);
        key1->reset();
        key2->step();
        long long k2 = key2->i64(0);
        key2->reset();
        for (size_t r = 0; r < receipts.size(); ++r) {
            const Line& l = receipts[r];
            insert1.add(k1++).add(qint64(run)).add(dateOf(l)).add(numberOf(l)).add(l.prd).add(name.get(l.prd)).add(l.qty).add(l.rate);
            insert1.add((long long)r + 1);
        }
        insert1.flush();
        for (const Row2& r : rows2) {
            insert2.add(k2++).add(qint64(run));
            double qty = 0, rate = 0;
            if (r.line >= 0) {
                const Line& l = issues[size_t(r.line)];
                insert2.add(dateOf(l)).add(numberOf(l));
                qty = l.qty;
                rate = l.rate;
            } else {
                insert2.add(std::string_view(f)).add(" ");
            }
            const double op = r.line >= 0 ? openingOf(r.prd) : 0.0;
            insert2.add(r.prd).add(name.get(r.prd)).add(op).add(op).add(qty).add(rate).add(r.bom);
            if (r.id1 > 0)
                insert2.add(r.id1);
            else
                insert2.addNull();
        }
        insert2.flush();
        work.exec("COMMIT");
        return int(receipts.size() + rows2.size());
    }
};

// The independent bare version (BareReports.h) on connections of its own,
// the party's kinds handed to it as a table.
struct Bare {
    bare::Files f;
    signed char party[512] = {};
    bare::Production production;
    static bare::Files open()
    {
        bare::Files f;
        f.mst = bare::open(G.strMstDb.toUtf8().constData(), false);
        f.year = bare::open(G.strYearDb.toUtf8().constData(), false);
        f.work = bare::open(G.strWorkDb.toUtf8().constData(), true);
        f.newId = G.intNewId;
        f.oldId = G.intOldId;
        return f;
    }
    static const signed char* partyKinds(signed char* out)
    {
        for (int k : PartyKinds::BalanceReceipts())
            out[k] += 1;
        for (int k : PartyKinds::BalanceIssues())
            out[k] -= 1;
        return out;
    }
    Bare() : f(open()), production(f, partyKinds(party)) {}
    ~Bare()
    {
        for (sqlite3* db : {f.mst, f.year, f.work})
            sqlite3_close_v2(db);
    }
};

// The parts to run ("requirement", "consumption", "production", "removal", "memory"; every part when empty).
QStringList parts;
bool wanted(const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); }

// The production report of the year as its window runs it (the measuring
// process of BenchRemoval.h): each Ok gives the window's run up and
// reserves the next.
WindowRuns ProductionWindow()
{
    auto runIn = [](std::shared_ptr<qint32> id) {
        return [id] {
            const QList<db::RunTable> tables{{QStringLiteral("Prdn1"), QStringLiteral("ReportId")},
                                             {QStringLiteral("Prdn2"), QStringLiteral("ReportId")}};
            workruns::Release(G.cnWork, *id);
            *id = workruns::Reserve(G.cnWork, tables);
            PrdnOptions pr;
            pr.from = G.dtFrDt;
            pr.to = G.dtToDt;
            FillPrdnRun(pr, *id, PrdnConnections());
        };
    };
    auto first = std::make_shared<qint32>(0);
    return {runIn(first), runIn(std::make_shared<qint32>(0)), runIn(first)};
}

// The removal part (above, in runOn): rounds of the report beside another
// process's removal and alone, in turns; the removal alone and one DELETE,
// in turns.
bool removalBeside(const PrdnRunConnections& pc)
{
    PrdnOptions pr;
    pr.from = G.dtFrDt;
    pr.to = G.dtToDt;
    const QList<db::RunTable> tables{{QStringLiteral("Prdn1"), QStringLiteral("ReportId")},
                                     {QStringLiteral("Prdn2"), QStringLiteral("ReportId")}};
    auto fill = [&](qint32 id) { FillPrdnRun(pr, id, pc); };
    // Beside the report, another process removes the closed run of another
    // window: the ledger of every product, the longest run of the program.
    const QList<db::RunTable> ledger{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};
    const StkLdgOptions every = EveryProduct();
    auto fillLedger = [&](qint32 id) { FillStkLdgr(every, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}); };
    QList<double> alone, beside, aloneCpu, besideCpu, removalBeside, removal, removalCpu, oneDelete;
    int met = 0;
    qint64 rows = 0, ledgerRows = 0;
    // A reservation starts this process's own removal of ended runs: the
    // closed run is held meanwhile, so that only the other process removes it.
    auto reserve = [&](qint32 closed) {
        G.cnWork->lockRun(closed);
        const qint32 id = workruns::Reserve(G.cnWork, tables);
        db::waitForBackgroundWork();
        G.cnWork->unlockRun(closed);
        return id;
    };
    auto runsLeft = [] {
        auto rs = G.cnWork->query(QStringLiteral("SELECT count(*) FROM WorkRun"));
        return rs.next() ? rs.value(0).toInt() : -1;
    };
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        const qint32 closed = LeaveClosedRun(ledger, fillLedger);
        ledgerRows = RowsOfRun(ledger, closed);
        qint32 besideId = 0, aloneId = 0;
        for (int k = 0; k < 2; ++k) {
            const qint32 id = reserve(closed);
            QElapsedTimer t;
            if ((round + k) % 2 == 0) {
                Remover other;
                if (!other.claimed(closed)) {
                    fprintf(stderr, "the other process did not take the closed run %d\n", closed);
                    return false;
                }
                t.start();
                const std::clock_t c = std::clock();
                fill(id);
                beside << t.nsecsElapsed() / 1e9;
                besideCpu << double(std::clock() - c) / CLOCKS_PER_SEC;
                // The removal went on for the whole report when its run's
                // entry is still there. (The statement ends here: left open,
                // it would keep this connection's view of the file from now.)
                {
                    auto rs = G.cnWork->query(QStringLiteral("SELECT count(*) FROM WorkRun WHERE WorkRunId = ?"), {closed});
                    met += rs.next() && rs.value(0).toInt() > 0 ? 1 : 0;
                }
                double seconds = 0, processor = 0;
                if (!other.finish(&seconds, &processor) || RowsOfRun(ledger, closed) != 0) {
                    fprintf(stderr, "the other process did not remove run %d\n", closed);
                    return false;
                }
                removalBeside << seconds;
                besideId = id;
            } else {
                t.start();
                const std::clock_t c = std::clock();
                fill(id);
                alone << t.nsecsElapsed() / 1e9;
                aloneCpu << double(std::clock() - c) / CLOCKS_PER_SEC;
                aloneId = id;
            }
        }
        // The report beside the removal is closed now and removed by another
        // process alone; the report alone (still held, so that the removal
        // leaves it) is deleted by hand; the order turned round each round.
        rows = RowsOfRun(tables, besideId);
        G.cnWork->unlockRun(besideId);
        auto byHand = [&] {
            QElapsedTimer t;
            t.start();
            {
                db::Transaction tr(G.cnWork);
                for (const db::RunTable& table : tables)
                    G.cnWork->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table.table, table.runColumn), {aloneId});
                tr.commit();
            }
            oneDelete << t.nsecsElapsed() / 1e9;
            workruns::Delete(G.cnWork, aloneId, tables);
        };
        if (round % 2 == 1)
            byHand();
        {
            Remover other;
            double seconds = 0, processor = 0;
            if (!other.finish(&seconds, &processor)) {
                fprintf(stderr, "the other process's removal failed\n");
                return false;
            }
            removal << seconds;
            removalCpu << processor;
        }
        if (round % 2 == 0)
            byHand();
        if (RowsOfRun(tables, besideId) != 0 || RowsOfRun(tables, aloneId) != 0 || runsLeft() != 0) {
            fprintf(stderr, "runs left after the round\n");
            return false;
        }
    }
    const double ratio = SideBySide::pairedRatio(beside, alone), removalRatio = SideBySide::pairedRatio(removal, oneDelete);
    printf("production report of the whole year beside another process's removal of a closed run of the ledger of every product "
           "(%lld rows): beside %.3f s (processor %.3f s), alone %.3f s (processor %.3f s), ratio %.2f (goal at most 1.3: %s); the "
           "removal beside it took %.3f s and lasted the whole report in %d of %d rounds; load %s\n",
           ledgerRows, SideBySide::medianOf(beside), SideBySide::medianOf(besideCpu), SideBySide::medianOf(alone),
           SideBySide::medianOf(aloneCpu), ratio, ratio <= 1.3 ? "met" : "NOT MET",
           SideBySide::medianOf(removalBeside), met, kRounds, qPrintable(load()));
    printf("removal of a closed run of the production report (%lld rows) by another process in the background: %.3f s "
           "(processor %.3f s); one DELETE a table in one transaction %.3f s; ratio %.2f (goal at most 1.5: %s); load %s\n",
           rows, SideBySide::medianOf(removal), SideBySide::medianOf(removalCpu), SideBySide::medianOf(oneDelete), removalRatio,
           removalRatio <= 1.5 ? "met" : "NOT MET", qPrintable(load()));
    fflush(stdout);

    return true;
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
    Figures requirement;
    if (wanted("requirement"))
      requirement = rounds([&] {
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
    // of its second half, each beside its yardstick and the bare version
    // (files only), the rows compared first; each call writes under the
    // next run id, so that each appends at the end of its table's indexes as
    // a window's run does.
    const PrdnRunConnections pc = PrdnConnections();
    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    std::unique_ptr<Bare> bare = server ? nullptr : std::make_unique<Bare>();
    qint32 nextId = 1;
    const QByteArray yearStart = G.dtFrDt.toString(Qt::ISODate).toLatin1();
    auto side = [&](const char* what, int n, const std::function<int(qint32)>& fill, const std::function<int(qint32)>& hand,
                    const std::function<int(qint32)>& bareFill, const std::function<bool(qint32, qint32)>& same) {
        const qint32 runId = nextId++;
        const int rows = fill(runId);
        if (yard) {
            const qint32 yardId = nextId++, bareId = nextId++;
            hand(yardId);
            bareFill(bareId);
            if (!same(runId, yardId) || !same(runId, bareId))
                return false;
        }
        SideBySide t;
        t.time(
            n, [&](int) { fill(nextId++); }, yard ? std::function<void(int)>([&](int) { hand(nextId++); }) : nullptr,
            yard ? std::function<void(int)>([&](int) { bareFill(nextId++); }) : nullptr);
        t.print(what, rows);
        return true;
    };
    auto compare = [&](const char* what, const QString& table, const QString& runCol, const QString& key, const QStringList& cols,
                       qint32 runId, qint32 other) {
        int rows = 0;
        const int n = RunsDiffer(table, runCol, ByPlace(key), cols, runId, other, &rows);
        if (n != 0 || rows == 0)
            fprintf(stderr, "%s: %d of %d rows of run %d and run %d differ\n", what, n, rows, runId, other);
        return (n == 0 && rows > 0) || !StopOnDifference();
    };
    // Both tables of two production report runs.
    auto samePrdnRows = [&](const char* what, qint32 a, qint32 b) {
        return compare(what, QStringLiteral("Prdn1"), QStringLiteral("ReportId"), QStringLiteral("Prdn1Id"),
                       {QStringLiteral("DocDate"), QStringLiteral("DocNo"), QStringLiteral("PrdId"), QStringLiteral("PrdName"),
                        QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("Id1")},
                       a, b) &&
               compare(what, QStringLiteral("Prdn2"), QStringLiteral("ReportId"), QStringLiteral("Prdn2Id"),
                       {QStringLiteral("DocDate"), QStringLiteral("DocNo"), QStringLiteral("PrdId"), QStringLiteral("PrdName"),
                        QStringLiteral("OpStk"), QStringLiteral("RctQty"), QStringLiteral("Qty"), QStringLiteral("Rate"),
                        QStringLiteral("BOMQty"), QStringLiteral("Id1")},
                       a, b);
    };
    ConsOptions c;
    c.from = G.dtFrDt;
    c.to = G.dtToDt;
    int consLines = 0;
    const QByteArray consFrom = c.from.toString(Qt::ISODate).toLatin1(), consUpTo = c.to.addDays(1).toString(Qt::ISODate).toLatin1();
    if (wanted("consumption") &&
        !side("consumption of the year", 7, [&](qint32 r) { return consLines = FillConsRun(c, r, pc); },
              [&](qint32 r) { return yard->consumption(c.from, c.to, r); },
              [&](qint32 r) { return bare->production.consumption(consFrom.constData(), consUpTo.constData(), r); },
              [&](qint32 a, qint32 b) {
                  return compare("consumption", QStringLiteral("Cons"), QStringLiteral("ConsId"), QStringLiteral("ConsRowId"),
                                 {QStringLiteral("Date"), QStringLiteral("number"), QStringLiteral("PrdId"), QStringLiteral("Qty"),
                                  QStringLiteral("Rate")},
                                 a, b);
              }))
        return 1;
    for (const auto& [what, from] : {std::pair<const char*, QDate>{"production report of the whole year", G.dtFrDt},
                                     {"production report of the second half of the year", G.dtFrDt.addMonths(6)}}) {
        if (!wanted("production"))
            break;
        PrdnOptions pr;
        pr.from = from;
        pr.to = G.dtToDt;
        const QByteArray prFrom = pr.from.toString(Qt::ISODate).toLatin1(), prUpTo = pr.to.addDays(1).toString(Qt::ISODate).toLatin1();
        if (!side(what, 7,
                  [&](qint32 r) {
                      const PrdnResult res = FillPrdnRun(pr, r, pc);
                      return res.receipts + res.issues + res.inputs;
                  },
                  [&](qint32 r) { return yard->production(pr.from, pr.to, r); },
                  [&](qint32 r) { return bare->production.production(yearStart.constData(), prFrom.constData(), prUpTo.constData(), r); },
                  [&](qint32 a, qint32 b) { return samePrdnRows(what, a, b); }))
            return 1;
    }
    // The production report of the year with its rows written in parts (as
    // a window's run is written, so that other workstations' runs get the
    // work file between its parts) beside the same run in one transaction
    // (as runs were written before they went in parts): the rows of both
    // compared first, then seven rounds, the order turned round each round.
    if (wanted("production") && !server) {
        PrdnOptions pr;
        pr.from = G.dtFrDt;
        pr.to = G.dtToDt;
        {
            const qint32 parted = nextId++, oneTransaction = nextId++;
            FillPrdnRun(pr, parted, pc);
            {
                db::Transaction tr(G.cnWork);
                FillPrdnRun(pr, oneTransaction, pc);
                tr.commit();
            }
            if (!samePrdnRows("production report, in parts and in one transaction", parted, oneTransaction))
                return 1;
        }
        QList<double> inParts, whole;
        for (int round = 0; round < 7; ++round)
            for (int k = 0; k < 2; ++k) {
                const bool parted = (round + k) % 2 == 0;
                QElapsedTimer t;
                t.start();
                if (parted) {
                    FillPrdnRun(pr, nextId++, pc);
                } else {
                    db::Transaction tr(G.cnWork);
                    FillPrdnRun(pr, nextId++, pc);
                    tr.commit();
                }
                (parted ? inParts : whole) << t.nsecsElapsed() / 1e9;
            }
        printf("production report of the whole year, rows in parts / in one transaction: median %.3f s / %.3f s, "
               "ratio of the rounds' medians %.2f; load %s\n",
               SideBySide::medianOf(inParts), SideBySide::medianOf(whole), SideBySide::pairedRatio(inParts, whole),
               qPrintable(load()));
    }
    // The production report of the year started while another process
    // removes a closed run of the ledger of every product in the
    // background, against the report alone (goal: at most 1.3 times); the
    // removal of a closed run of the report alone against one DELETE
    // statement a table in one transaction (goal: at most 1.5 times); the
    // peak memory of a process that runs the report twice as its window
    // does, the first run removed beside the second (goal: under 200 MB).
    // Files only: on a server a removal locks only the run's own rows, and
    // the page cache is the server's.
    if (wanted("removal") && !server && !removalBeside(pc))
        return 1;
    if (wanted("memory") && !server && !MeasurePeakMemory(dir.path(), demo))
        return 1;
    bare.reset();
    yard.reset();

    printf("%s: documents %d, posting lines %lld, demo built in %.1f s; %d bills added for five levels\n",
           server ? "server" : "files", scale, demo.postingLines, buildSeconds, bills);
    if (wanted("requirement"))
        printf("material requirement: %d orders listed, %d pending lines, %d requirement rows: median %.3f s, slowest %.3f s "
               "(goal under 1 s; Show %.3f s of the last round); processor time median %.3f s; load %s\n",
               int(pending.orders.size()), pending.lines, explosion.rows, requirement.median, requirement.slowest, showSeconds,
               requirement.cpu, qPrintable(load()));
    fflush(stdout);
    ResetContext();
    G.strAppPath.clear();
    return (!wanted("requirement") || explosion.rows > 0) && (!wanted("consumption") || consLines > 0) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    RemoveIfAsked(argc, argv);
    PeakIfAsked(argc, argv, "production report of the whole year", ProductionWindow);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 3)
        parts = QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','));
    return RunOnBackEnds(argc, argv, runOn);
}

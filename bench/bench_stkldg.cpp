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
// Then (part "closing") a window of the ledger of every product closed, and
// (part "memory", files) the peak memory of a process that runs the ledger
// twice in its window, the first run removed beside the second, and (part
// "print", both back ends) of a process that prints the ledger of every
// product from its window to the preview and to a file (goals under
// 200 MB).
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one (the server prints its runs alone):
//
// usage: bench_stkldg [SCALE [files|server [PART,...]]]   (default kMillionLineScale, 28 700 documents: a million posting lines;
//        PART: every, one, closing, memory, print; every part when not given)
//        scripts/test-server.sh build/bench/bench_stkldg [SCALE]
#include "BenchBar.h"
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
#include "engine/DocHelpers.h"
#include "engine/Stock.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"
#include "reports/RptStkLdg.h"
#include "reports/StkLdgRun.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// A product's master as the ledger writes it.
struct Master {
    std::string name, group, main, unit, location;
    bool known = false;
};

// The ledger written by hand, the least a careful hand would write for the
// same rows: the products' masters, the opening stock, the parties' names
// and the kinds' directions read once; the period's lines read once in date
// order (every product: through the dates; one product: through its index)
// and kept in memory, so that no pass counts them first; then each chosen
// product's opening row and its lines written in the run's order, each
// product's rows at consecutive places, so the rows go into the run's index
// one after the other. Every statement prepared once; the rows many to a
// statement.
struct Yardstick {
    raw::Db mst{G.strMstDb}, year{G.strYearDb}, datSet{G.strDatSetDb}, work{G.strWorkDb, true, raw::Sync::WorkFile};
    std::unique_ptr<raw::Stmt> products = mst.prepare("SELECT PrdId, PrdName, PrdGrpId, PrdUnit1Id FROM PrdMst WHERE NewId = ?");
    std::unique_ptr<raw::Stmt> groups = mst.prepare(
        "SELECT g.PrdGrpId, g.PrdGrpName, n.PrdGrpMnName FROM PrdGrpMst g LEFT JOIN PrdGrpMn n ON n.PrdGrpMnId = g.PrdGrpMnId");
    std::unique_ptr<raw::Stmt> units = mst.prepare("SELECT UnitId, UnitSName FROM UnitMst");
    std::unique_ptr<raw::Stmt> accounts = mst.prepare("SELECT ActId, ActName FROM ActMst");
    std::unique_ptr<raw::Stmt> departments = mst.prepare("SELECT DeptId, DeptName FROM DeptMst");
    std::unique_ptr<raw::Stmt> opening =
        year.prepare("SELECT PrdId, OldId, Qty, Rate, DocId, UnitId FROM OpStk WHERE NewId = ? ORDER BY OpStkId");
    std::unique_ptr<raw::Stmt> lines = year.prepare(
        "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, SF2.UnitId, SF1.SF1Id "
        "FROM SF1 JOIN SF2 ON SF2.SF1Id = SF1.SF1Id WHERE SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? AND SF1.OldId = ? "
        "AND SF1.DocId <> 147 ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
    // One product: its master, location, opening rows, lines and the parties its lines name, each by key.
    std::unique_ptr<raw::Stmt> oneProduct = mst.prepare("SELECT PrdId, PrdName, PrdGrpId, PrdUnit1Id FROM PrdMst WHERE PrdId = ?");
    std::unique_ptr<raw::Stmt> location =
        mst.prepare("SELECT PrdFldVal FROM PrdDetFld WHERE PrdId = ? AND PrdFldId = 1 ORDER BY PrdDetFldId LIMIT 1");
    std::unique_ptr<raw::Stmt> oneOpening =
        year.prepare("SELECT PrdId, OldId, Qty, Rate, DocId, UnitId FROM OpStk WHERE PrdId = ? AND NewId = ? ORDER BY OpStkId");
    std::unique_ptr<raw::Stmt> oneLines = year.prepare(
        "SELECT SF2.PrdId, SF1.DocDate, SF1.DocPrefix, SF1.DocNo, SF1.PartyId, SF2.Qty, SF1.DocId, SF2.Rate, SF2.UnitId, SF1.SF1Id "
        "FROM SF2 CROSS JOIN SF1 WHERE SF2.PrdId = ? AND SF1.SF1Id = SF2.SF1Id AND SF1.DocDate >= ? AND SF1.DocDate < ? AND SF1.NewId = ? "
        "AND SF1.OldId = ? AND SF1.DocId <> 147 ORDER BY SF1.DocDate, SF1.SF1Id, SF2.SF2Id");
    std::unique_ptr<raw::Stmt> account = mst.prepare("SELECT ActName FROM ActMst WHERE ActId = ?");
    std::unique_ptr<raw::Stmt> department = mst.prepare("SELECT DeptName FROM DeptMst WHERE DeptId = ?");
    std::unique_ptr<raw::Stmt> firstTemp = work.prepare("SELECT coalesce(max(TempId), 0) + 1 FROM StkLdgr");
    raw::Batch insert{work, "StkLdgr",
                      "SLId, TempId, PrdId, PrdName, PrdSubGrp, PrdMnGrp, DocDate, DocNo, DocType, PartyName, OpQty, RctQty, IsuQty, "
                      "ClStk, Rate, TrnId, DocId, MdlId, DocUnitId, Unit, Location",
                      21, 64};
    // Per kind: its document code and what the production and adjustment kinds name in the party's place.
    std::vector<std::string> code;
    std::vector<char> codeKind;   // 1 EXST, 2 SHST, 3 IPRD, 4 RPRD
    std::vector<int> balanceW;    // the balance's sign, for lines before the period

    // A header of the period, its text made once for its lines.
    struct Header {
        long long id, kind, party;
        char date[10];
        unsigned noAt, noLen;   // in `texts`
    };
    struct Line {
        long long at, unit;   // at: the product's place among the chosen
        double qty, rate;
        int header;
    };
    std::vector<Header> headers;
    std::vector<Line> period;
    std::string texts;
    std::vector<int> byProduct;   // the period's lines, product by product (counting sort)
    std::vector<int> placeOf;     // by product key: its place among the chosen, or -1

    Yardstick()
    {
        code.assign(512, std::string());
        codeKind.assign(512, 0);
        balanceW.assign(512, 0);
        for (int k = 0; k < 512; ++k) {
            code[size_t(k)] = GetDocTypeCode(k).toStdString();
            const QString c = GetDocTypeCode(k).trimmed().toUpper();
            codeKind[size_t(k)] = c == QLatin1String("EXST") ? 1 : c == QLatin1String("SHST") ? 2 : c == QLatin1String("IPRD") ? 3
                                  : c == QLatin1String("RPRD") ? 4 : 0;
        }
        for (int k : StockKinds::BalanceReceipts())
            balanceW[size_t(k)] += 1;
        for (int k : StockKinds::BalanceIssues())
            balanceW[size_t(k)] -= 1;
    }

    int ledger(const QList<qint64>& order, bool oneForm, const QDate& fromDay, const QDate& toDay, qint32 run)
    {
        const QByteArray from = fromDay.toString(Qt::ISODate).toLatin1(), upTo = toDay.addDays(1).toString(Qt::ISODate).toLatin1(),
                         yearStart = G.dtFrDt.toString(Qt::ISODate).toLatin1();
        // The chosen products, their place in a table by key.
        std::vector<int>& place = placeOf;
        std::fill(place.begin(), place.end(), -1);
        std::vector<long long> chosen;
        for (qint64 id : order) {
            if (id < 0)
                continue;
            if (id >= (long long)place.size())
                place.resize(size_t(id) + 1024, -1);
            if (place[size_t(id)] < 0) {
                place[size_t(id)] = int(chosen.size());
                chosen.push_back(id);
            }
        }
        auto find = [&](long long id) { return id >= 0 && id < (long long)place.size() ? place[size_t(id)] : -1; };
        const size_t n = chosen.size();
        std::vector<Master> master(n);
        auto read = [&](raw::Stmt& st, bool withGroups) {
            std::unordered_map<long long, std::pair<std::string, std::string>> group;
            std::unordered_map<long long, std::string> unit;
            if (withGroups) {
                while (groups->step())
                    group.emplace(groups->i64(0), std::make_pair(raw::upperTrim(groups->text(1)), raw::upperTrim(groups->text(2))));
                groups->reset();
                while (units->step())
                    unit.emplace(units->i64(0), std::string(units->text(1)));
                units->reset();
            }
            while (st.step()) {
                const int at = find(st.i64(0));
                if (at < 0 || master[size_t(at)].known)
                    continue;
                Master& m = master[size_t(at)];
                m.known = true;
                m.name = oneForm ? std::string(st.text(1)) : raw::upperTrim(st.text(1));
                if (withGroups) {
                    const auto g = group.find(st.i64(2));
                    if (g != group.end()) {
                        m.group = g->second.first;
                        m.main = g->second.second;
                    }
                    const auto u = unit.find(st.i64(3));
                    if (u != unit.end())
                        m.unit = u->second;
                }
            }
            st.reset();
        };
        if (oneForm) {
            oneProduct->bind(1, chosen.front());
            read(*oneProduct, false);
            location->bind(1, chosen.front());
            if (location->step())
                master.front().location = std::string(location->text(0));
            location->reset();
        } else {
            products->bind(1, G.intNewId);
            read(*products, true);
        }
        // The opening stock: this year's quantity and its first rate; the
        // kind and unit of the company's first opening row.
        struct Opening {
            double qty = 0, rate = 0, balance = 0;
            long long kind = 0, unit = 0;
            bool hasRate = false, hasKind = false;
            long long next = 0;
            int lines = 0;
        };
        std::vector<Opening> op(n);
        raw::Stmt& openingRows = oneForm ? *oneOpening : *opening;
        if (oneForm)
            openingRows.bind(1, chosen.front()).bind(2, G.intNewId);
        else
            openingRows.bind(1, G.intNewId);
        while (openingRows.step()) {
            const int at = find(openingRows.i64(0));
            if (at < 0)
                continue;
            Opening& o = op[size_t(at)];
            if (!o.hasKind) {
                o.hasKind = true;
                o.kind = openingRows.i64(4);
                o.unit = openingRows.i64(5);
            }
            if (openingRows.i64(1) == G.intOldId) {
                o.qty += openingRows.real(2);
                if (!o.hasRate) {
                    o.hasRate = true;
                    o.rate = openingRows.real(3);
                }
            }
        }
        openingRows.reset();
        // The kinds' directions in the store balance: +1 in, -1 out, 0 neither.
        std::vector<int> direction(512, 0);
        for (int k = 0; k < 512; ++k)
            direction[size_t(k)] = StockKinds::BalanceDirection(k);
        // The parties' names: every account and department, or for one
        // product those its lines name, as they come.
        std::unordered_map<long long, std::string> party, dept;
        if (!oneForm) {
            while (accounts->step())
                party.emplace(accounts->i64(0), std::string(accounts->text(1)));
            accounts->reset();
            while (departments->step())
                dept.emplace(departments->i64(0), std::string(departments->text(1)));
            departments->reset();
        }
        auto nameOf = [&](std::unordered_map<long long, std::string>& names, raw::Stmt& one, long long id) -> std::string_view {
            auto it = names.find(id);
            if (it == names.end()) {
                if (!oneForm)
                    return {};
                one.bind(1, id);
                it = names.emplace(id, one.step() ? std::string(one.text(0)) : std::string()).first;
                one.reset();
            }
            return it->second;
        };
        // The lines from the year's first day (those before the period move
        // the opening), in date order, kept with their headers.
        headers.clear();
        period.clear();
        texts.clear();
        raw::Stmt& st = oneForm ? *oneLines : *lines;
        const bool before = from != yearStart;
        const std::string_view first = before ? std::string_view(yearStart) : std::string_view(from);
        if (oneForm)
            st.bind(1, chosen.front()).bind(2, first).bind(3, std::string_view(upTo)).bind(4, G.intNewId).bind(5, G.intOldId);
        else
            st.bind(1, first).bind(2, std::string_view(upTo)).bind(3, G.intNewId).bind(4, G.intOldId);
        long long header = -1;
        char number[32];
        while (st.step()) {
            const int at = find(st.i64(0));
            if (at < 0 || !master[size_t(at)].known)
                continue;
            const std::string_view date = st.text(1);
            const long long kind = st.i64(6);
            if (before && date.substr(0, 10) < std::string_view(from)) {
                op[size_t(at)].qty += st.real(5) * (kind >= 0 && kind < 512 ? balanceW[size_t(kind)] : 0);
                continue;
            }
            if (st.i64(9) != header) {
                header = st.i64(9);
                Header h{header, kind, st.i64(4), {}, unsigned(texts.size()), 0};
                std::memcpy(h.date, date.data(), std::min<size_t>(10, date.size()));
                // "prefix number", the number as the program prints a real.
                texts.append(st.text(2));
                texts.push_back(' ');
                if (!st.null(3)) {
                    const int len = std::snprintf(number, sizeof number, "%.15g", st.real(3));
                    texts.append(number, size_t(len));
                }
                h.noLen = unsigned(texts.size()) - h.noAt;
                headers.push_back(h);
            }
            period.push_back({at, st.i64(8), st.real(5), oneForm ? 0.0 : st.real(7), int(headers.size()) - 1});
            ++op[size_t(at)].lines;
        }
        st.reset();
        // Each product's lines together, in date order: a counting sort by product.
        std::vector<int> start(n + 1, 0);
        for (const Line& l : period)
            ++start[size_t(l.at) + 1];
        for (size_t i = 0; i < n; ++i)
            start[i + 1] += start[i];
        byProduct.resize(period.size());
        {
            std::vector<int> at(start.begin(), start.end() - 1);
            for (size_t i = 0; i < period.size(); ++i)
                byProduct[size_t(at[size_t(period[i].at)]++)] = int(i);
        }
        work.exec("BEGIN IMMEDIATE");
        firstTemp->step();
        long long temp = firstTemp->i64(0);
        firstTemp->reset();
        int rows = 0;
        auto head = [&](qint64 id, const Master& m, long long tempId) {
            insert.add(qint64(run)).add(tempId).add(id).add(std::string_view(m.name));
            if (oneForm)
                insert.addNull().addNull();
            else
                insert.add(std::string_view(m.group)).add(std::string_view(m.main));
        };
        auto tail = [&](const Master& m, double rate, long long trn, long long kind, long long unit) {
            insert.add(rate);
            if (oneForm)
                insert.add(0LL).add(0LL).add(0LL).add(0LL).addNull().add(std::string_view(m.location));
            else
                insert.add(trn).add(kind).add(0LL).add(unit).add(std::string_view(m.unit)).addNull();
            ++rows;
        };
        for (qint64 id : order) {
            const int at = find(id);
            if (at < 0)
                continue;
            const Master& m = master[size_t(at)];
            const Opening& o = op[size_t(at)];
            if (!m.known || (o.qty == 0 && o.lines == 0))
                continue;
            long long tempId = temp;
            temp += (o.qty != 0 ? 1 : 0) + o.lines;
            if (o.qty != 0) {
                head(id, m, tempId++);
                insert.add(std::string_view(from)).add("").add("OPST").add("Opening Stock").add(o.qty).add(0.0).add(0.0).add(o.qty);
                tail(m, o.rate, -1, o.kind, o.unit);
            }
            double balance = o.qty;
            for (int i = start[size_t(at)]; i < start[size_t(at) + 1]; ++i) {
                const Line& l = period[size_t(byProduct[size_t(i)])];
                const Header& h = headers[size_t(l.header)];
                const long long kind = h.kind;
                const int k = kind >= 0 && kind < 512 ? int(kind) : 0;
                head(id, m, tempId++);
                insert.add(std::string_view(h.date, 10)).add(std::string_view(texts.data() + h.noAt, h.noLen));
                insert.add(std::string_view(code[size_t(k)]));
                const char c = codeKind[size_t(k)];
                if (c == 1)
                    insert.add("Excess of Stock");
                else if (c == 2)
                    insert.add("Shortage of Stock");
                else if (oneForm && c == 3)
                    insert.add("Issue to production");
                else if (oneForm && c == 4)
                    insert.add("Receipt from production");
                else
                    insert.add(kind == 209 ? nameOf(dept, *department, h.party) : nameOf(party, *account, h.party));
                insert.add(o.qty);
                const int d = direction[size_t(k)];
                balance += d * l.qty;
                // A kind of neither direction leaves the three figures empty.
                if (d != 0)
                    insert.add(d > 0 ? l.qty : 0.0).add(d < 0 ? l.qty : 0.0).add(balance);
                else
                    insert.addNull().addNull().addNull();
                tail(m, l.rate, h.id, kind, l.unit);
            }
        }
        insert.flush();
        work.exec("COMMIT");
        return rows;
    }
};

// The independent bare version (BareReports.h) on connections of its own,
// the kinds' rules and codes handed to it as tables.
struct Bare {
    bare::Kinds kinds{};
    bare::Codes codes{};
    bare::Files f;
    bare::Ledger ledger;
    static bare::Files open()
    {
        bare::Files f;
        f.mst = bare::open(G.strMstDb.toUtf8().constData(), false);
        f.year = bare::open(G.strYearDb.toUtf8().constData(), false);
        f.datSet = bare::open(G.strDatSetDb.toUtf8().constData(), false);
        f.work = bare::open(G.strWorkDb.toUtf8().constData(), true);
        f.newId = G.intNewId;
        f.oldId = G.intOldId;
        return f;
    }
    static bare::Kinds kindsOf()
    {
        bare::Kinds k{};
        for (int r : StockKinds::BalanceReceipts())
            k.balance[r] += 1;
        for (int i : StockKinds::BalanceIssues())
            k.balance[i] -= 1;
        return k;
    }
    static bare::Codes codesOf()
    {
        bare::Codes c{};
        for (int k = 0; k < 512; ++k) {
            const QByteArray code = GetDocTypeCode(k).toLatin1();
            std::snprintf(c.code[k], sizeof c.code[k], "%s", code.constData());
            const QByteArray u = code.trimmed().toUpper();
            c.names[k] = u == "EXST" ? 1 : u == "SHST" ? 2 : u == "IPRD" ? 3 : u == "RPRD" ? 4 : 0;
        }
        return c;
    }
    Bare() : kinds(kindsOf()), codes(codesOf()), f(open()), ledger(f, kinds, codes) {}
    ~Bare()
    {
        for (sqlite3* db : {f.mst, f.year, f.datSet, f.work})
            sqlite3_close_v2(db);
    }
};

// The ledger of every product as its window runs it (the measuring process
// of BenchRemoval.h).
WindowRuns LedgerWindow()
{
    auto runIn = [](std::shared_ptr<RptStkLdgrTree> w) {
        return [w] {
            const StkLdgConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};
            FillStkLdgr(EveryProduct(), w->BeginRun(), cn);
        };
    };
    auto first = std::make_shared<RptStkLdgrTree>();
    return {runIn(first), runIn(std::make_shared<RptStkLdgrTree>()), runIn(first)};
}

// The ledger of every product printed as its window prints it, in a
// process of its own (the benchmark started again as "BENCH print FOLDER
// NEWID OLDID"; main() calls PrintIfAsked() first): the window of ticked
// products with every main group ticked, Ok with "Print Preview" (the run
// filled, then every page of the preview laid out) and with "File" (the run
// filled again, then its word-processor file written); before them the run
// filled alone, as the window fills it. The peak is the process's
// high-water mark, set back to the present size before each.
void PrintIfAsked(int argc, char** argv)
{
    if (argc < 5 || std::strcmp(argv[1], "print") != 0)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(r.title), qPrintable(r.text));
        return ui::defaultAnswer(r);
    });
    admin::DemoResult demo;
    demo.newId = QString::fromLocal8Bit(argv[3]).toInt();
    demo.oldId = QString::fromLocal8Bit(argv[4]).toInt();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    OpenDemoCompany(folder, demo);
    for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
        QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
    const double opened = PeakMemoryMB();
    QElapsedTimer t;
    // A sixth argument names the steps to take (fill, preview, file; all when not given).
    const QStringList steps = argc > 5 ? QString::fromLocal8Bit(argv[5]).split(QLatin1Char(',')) : QStringList();
    auto step = [&](const char* name) { return steps.isEmpty() || steps.contains(QLatin1String(name)); };

    // The run alone, as the window fills it.
    ResetPeakMemory();
    t.start();
    int rows = 0;
    if (step("fill")) {
        RptStkLdgrTreePrd w;
        rows = FillStkLdgr(EveryProduct(), w.BeginRun(), {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet});
    }
    db::waitForBackgroundWork();
    const double fillSeconds = t.nsecsElapsed() / 1e9, fill = PeakMemoryMB();

    auto tickEveryGroup = [](RptStkLdgrTreePrd& w) {
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpMnId FROM PrdGrpMn"));
        while (rs.next())
            w.TvwPrd->setChecked(QStringLiteral("M%1").arg(rs.value(0).toLongLong()), true);
    };
    // "Print Preview": the run, then every page laid out.
    ResetPeakMemory();
    t.start();
    int pages = 0;
    qint64 printed = 0;
    if (step("preview")) {
        RptStkLdgrTreePrd w;
        tickEveryGroup(w);
        w.optPrinter->setChecked(true);
        w.cmdOk->click();
        auto* preview = qobject_cast<rpt::ReportPreview*>(w.Cr.PreviewWindow());
        if (!preview) {
            std::fprintf(stderr, "print: no preview window\n");
            std::exit(1);
        }
        preview->waitForAllPages();
        pages = preview->pageCount();
        preview->close();   // deleted on its close
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    db::waitForBackgroundWork();
    const double previewSeconds = t.nsecsElapsed() / 1e9, preview = PeakMemoryMB();

    // "File": the run, then the file.
    ResetPeakMemory();
    t.start();
    int filePages = 0;
    if (step("file")) {
        RptStkLdgrTreePrd w;
        tickEveryGroup(w);
        w.optFile->setChecked(true);
        w.cmdOk->click();
        filePages = w.Cr.LastJob().pages;
        printed = w.Cr.LastJob().rows;
    }
    db::waitForBackgroundWork();
    const double fileSeconds = t.nsecsElapsed() / 1e9, file = PeakMemoryMB();

    const bool met = fill < 200 && preview < 200 && file < 200;
    std::printf("peak memory of the ledger of every product printed (%s; %.0f MB with the company open): the run alone %.0f MB "
                "(%d rows, %.2f s); to the preview, every page laid out, %.0f MB (%d pages, %.2f s); to a file %.0f MB "
                "(%d pages, %lld rows, %.2f s); goal under 200 MB: %s; load %s\n",
                G.cnWork->isServer() ? "server" : "files", opened, fill, rows, fillSeconds, preview, pages, previewSeconds, file,
                filePages, printed, fileSeconds, met ? "met" : "NOT MET", qPrintable(SideBySide::load()));
    std::fflush(stdout);
    ResetContext();
    std::exit((pages > 0 || !step("preview")) && (filePages > 0 || !step("file")) ? 0 : 1);
}

// The parts to run ("every", "one", "closing", "memory", "print"; all when empty).
QStringList parts;
bool wanted(const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); }

int runOn(int scale, bool server)
{
    ScratchFolder dir(server);
    double buildSeconds = 0;
    const admin::DemoResult demo = OpenBenchDemo(dir.path(), scale, server, &buildSeconds);

    const StkLdgOptions opt = EveryProduct();
    const StkLdgConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};

    std::unique_ptr<Yardstick> yard = server ? nullptr : std::make_unique<Yardstick>();
    std::unique_ptr<Bare> bare = server ? nullptr : std::make_unique<Bare>();
    printf("%s: documents %d, posting lines %lld, products %d, demo built in %.1f s\n", server ? "server" : "files", scale,
           demo.postingLines, demo.products, buildSeconds);
    fflush(stdout);
    const QByteArray yearStart = G.dtFrDt.toString(Qt::ISODate).toLatin1();
    // Each ledger: the rows of run, yardstick and bare version compared
    // (every column, each product's rows by place), then the three in turn,
    // the run table emptied before each.
    qint32 nextId = 1;
    auto side = [&](const char* what, const StkLdgOptions& opt, int n, bool milli) {
        G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
        const bool oneForm = opt.form == LedgerForm::Product;
        const std::vector<long long> ids(opt.products.begin(), opt.products.end());
        const QByteArray from = opt.from.toString(Qt::ISODate).toLatin1(), upTo = opt.to.addDays(1).toString(Qt::ISODate).toLatin1();
        auto bareRun = [&](qint32 id) {
            return bare->ledger.ledger(int(ids.size()), ids.data(), oneForm, yearStart.constData(), from.constData(), upTo.constData(),
                                       id);
        };
        const qint32 runId = nextId++;
        const int rows = FillStkLdgr(opt, runId, cn);
        if (yard) {
            const qint32 yardId = nextId++, bareId = nextId++;
            yard->ledger(opt.products, oneForm, opt.from, opt.to, yardId);
            bareRun(bareId);
            for (const auto& [other, name] : {std::pair<qint32, const char*>{yardId, "the yardstick"}, {bareId, "the bare version"}}) {
                int compared = 0;
                const int d = RunsDiffer(QStringLiteral("StkLdgr"), QStringLiteral("SLId"), ByPlace(QStringLiteral("TempId")),
                                         {QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("PrdSubGrp"),
                                          QStringLiteral("PrdMnGrp"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
                                          QStringLiteral("DocType"), QStringLiteral("PartyName"), QStringLiteral("OpQty"),
                                          QStringLiteral("RctQty"), QStringLiteral("IsuQty"), QStringLiteral("ClStk"), QStringLiteral("Rate"),
                                          QStringLiteral("TrnId"), QStringLiteral("DocId"), QStringLiteral("MdlId"),
                                          QStringLiteral("DocUnitId"), QStringLiteral("Unit"), QStringLiteral("Location")},
                                         runId, other, &compared);
                if (d != 0 || compared == 0) {
                    fprintf(stderr, "%s: %d of %d rows of the run and %s differ\n", what, d, compared, name);
                    if (StopOnDifference())
                        return false;
                }
            }
        }
        SideBySide t;
        t.before = [] { G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr")); };
        t.time(
            n, [&](int) { FillStkLdgr(opt, nextId++, cn); },
            yard ? std::function<void(int)>([&](int) { yard->ledger(opt.products, oneForm, opt.from, opt.to, nextId++); }) : nullptr,
            yard ? std::function<void(int)>([&](int) { bareRun(nextId++); }) : nullptr);
        t.print(what, rows, milli);
        RptStkLdgrTree w;
        TimeWithBar(
            what, n, w, w.PrgBar1,
            [&](const std::function<void(int, int)>& progress) { FillStkLdgr(opt, nextId++, cn, progress); }, milli, t.before);
        return true;
    };
    if (wanted("every") && !side("ledger of every product", opt, 3, false))
        return 1;

    // Closing a window of the ledger of every product: the window gives its
    // run up and the keyboard back at once, its rows going in the background
    // (timed until they are gone); beside it the run's rows deleted while the
    // window waits, in parts (as the last build closed it) and in one
    // statement and one transaction (as the build before). Each run's rows
    // are compared with a first run's before it is closed, and none is left
    // after. Three rounds, the order turned round each round.
    if (wanted("closing")) {
        const QList<db::RunTable> tables{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};
        const QStringList columns{QStringLiteral("PrdId"), QStringLiteral("PrdName"), QStringLiteral("DocDate"), QStringLiteral("DocNo"),
                                  QStringLiteral("DocType"), QStringLiteral("PartyName"), QStringLiteral("OpQty"), QStringLiteral("RctQty"),
                                  QStringLiteral("IsuQty"), QStringLiteral("ClStk"), QStringLiteral("Rate"), QStringLiteral("TrnId"),
                                  QStringLiteral("DocId"), QStringLiteral("Unit"), QStringLiteral("Location")};
        G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr"));
        RptStkLdgrTree first;
        const qint32 firstId = first.BeginRun();
        FillStkLdgr(opt, firstId, cn);
        QList<double> keyboard, background, parts, whole;
        qint64 rows = 0;
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < 3; ++k) {
                const int way = (round + k) % 3;
                RptStkLdgrTree w;
                const qint32 id = w.BeginRun();
                FillStkLdgr(opt, id, cn);
                if (RunsDifferInStore(QStringLiteral("StkLdgr"), QStringLiteral("SLId"), QStringLiteral("TempId"), columns, id, firstId,
                                      &rows) != 0 ||
                    rows == 0) {
                    fprintf(stderr, "closing: the rows of run %d differ from the first run's\n", id);
                    if (StopOnDifference())
                        return 1;
                }
                QElapsedTimer t;
                t.start();
                if (way == 0) {
                    w.close();
                    keyboard << t.nsecsElapsed() / 1e9;
                    db::waitForBackgroundWork();
                    background << t.nsecsElapsed() / 1e9;
                } else if (way == 1) {
                    db::deleteRunRows(G.cnWork, id, tables);
                    parts << t.nsecsElapsed() / 1e9;
                    w.close();
                } else {
                    {
                        db::Transaction tr(G.cnWork);
                        G.cnWork->exec(QStringLiteral("DELETE FROM StkLdgr WHERE SLId = ?"), {id});
                        tr.commit();
                    }
                    whole << t.nsecsElapsed() / 1e9;
                    w.close();
                }
                db::waitForBackgroundWork();
                if (RowsOfRun(tables, id) != 0) {
                    fprintf(stderr, "closing: rows of run %d left\n", id);
                    return 1;
                }
            }
        printf("closing the ledger of every product (%lld rows): keyboard back after %.3f s, rows gone in the background after "
               "%.3f s; deleted while the window waits, in parts %.3f s, in one statement %.3f s (medians of three); load %s\n",
               rows, SideBySide::medianOf(keyboard), SideBySide::medianOf(background), SideBySide::medianOf(parts),
               SideBySide::medianOf(whole), qPrintable(SideBySide::load()));
        fflush(stdout);

        first.close();
        db::waitForBackgroundWork();
    }
    // The peak memory of the ledger's process, its previous run removed
    // beside its next (files: the removal's page cache is SQLite's).
    if (wanted("memory") && !server && !MeasurePeakMemory(dir.path(), demo))
        return 1;
    // The ledger of every product printed, on both back ends.
    if (wanted("print") && !MeasurePeakMemory(dir.path(), demo, QStringLiteral("print")))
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
    if (wanted("one") && !side("ledger of one product of middling activity", one, 21, true))
        return 1;
    bare.reset();
    yard.reset();
    ResetContext();
    G.strAppPath.clear();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    PeakIfAsked(argc, argv, "ledger of every product", LedgerWindow);
    PrintIfAsked(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 3)
        parts = QString::fromLocal8Bit(argv[3]).split(QLatin1Char(','));
    return RunOnBackEnds(argc, argv, runOn);
}

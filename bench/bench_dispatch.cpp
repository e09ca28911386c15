// The sales dispatch at demo scale.
//
// Typing: a 200-line sales dispatch typed line by line. Each line's product
// is committed by its code and its quantity cell committed with the stock
// check of the document date (stock control "refuse"), for the products with
// the most postings first.
//
// Saving: 20-line sales dispatches saved through the window's Save (the
// check of every line against its stock, then one transaction writing the
// header, lines, store posting, register row, extra fields and offers),
// against the bare insert of the same rows, copied with new keys, in one
// transaction on the same file (on a file through a raw SQLite connection of
// its own, RawSqlite.h, each statement prepared once). The save's write is
// the whole save less its checks (CheckDoc, timed alone on the same window
// just before). The saves take the busiest products that have stock at the
// year's end (productsInStock). Medians and the slowest of the rounds are
// printed.
//
// On local files and on the server that QV_TEST_SERVER names, when it names
// one (scripts/test-server.sh build/bench/bench_dispatch), side by side in
// one process: both demos are built, opened and typed into, then the back
// ends take turns at the 15 save rounds, each round starting with the next
// back end; the server's save against the file's and the load printed.
//
// usage: bench_dispatch [SCALE ...] [server] [xN]   (default: kMillionLineScale, 28 700 documents: a
// million posting lines; "server": the server alone; "xN": the save rounds N times)
#include "BenchCompare.h"
#include "BenchDemo.h"
#include "BenchScale.h"
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchGrid.h"
#include "documents/DispatchSave.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "platform/ui/DatePicker.h"
#include "records/FrmOpStkWIPDoc.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "support/NoteWindows.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

struct Figures {
    int scale = 0;
    qint64 lines = 0;
    double buildSeconds = 0;
    double codeMedian = 0, codeP95 = 0, qtyMedian = 0, qtyP95 = 0, qtyMax = 0;
    int saves = 0;
    qint64 rowsPerSave = 0;
    double saveMedian = 0, checkMedian = 0, writeMedian = 0, bareMedian = 0;
    double saveMax = 0, bareMax = 0, ratioMax = 0;
    double bareSumMedian = 0, bareSumMax = 0;
    double tripMedian = 0;   // a trivial prepared statement, for the round trip alone
    bool server = false;
};

constexpr int kSaveLines = 20;
QString g_lastMessage;   // the last message box's text
constexpr int kSaveRounds = 15;

// The rows of the saved note, by table: key column and rows (column -> value).
struct SavedRows {
    QString table, key;
    QList<QVariantMap> rows;
};

QList<SavedRows> rowsOfNote(qint64 spId)
{
    const auto& y = G.cnYear;
    const QString sf1 = QStringLiteral("(select EngnFrTrnId from MdlsDefM where MdlId = 19 and EngnId = 2 and MdlFrTrnId = %1)")
                            .arg(spId);
    const QString offers = QStringLiteral("(select LnkNew1Id from LnkNew1 where DocType = '1' and TrnId = %1)").arg(spId);
    const QList<std::array<QString, 3>> parts = {
        {"SP", "SPId", QStringLiteral("SPId = %1").arg(spId)},
        {"SPDet", "SPDetId", QStringLiteral("SPId = %1").arg(spId)},
        {"SF1", "SF1Id", QStringLiteral("SF1Id in ") + sf1},
        {"SF2", "SF2Id", QStringLiteral("SF1Id in ") + sf1},
        {"MdlsDefM", "MdlDefMId", QStringLiteral("MdlId = 19 and MdlFrTrnId = %1").arg(spId)},
        {"SpFldDet", "SpFldDetId", QStringLiteral("SPId = %1").arg(spId)},
        {"LnkNew1", "LnkNew1Id", QStringLiteral("LnkNew1Id in ") + offers},
        {"LnkNew2", "LnkNew2Id", QStringLiteral("LnkNew1Id in ") + offers},
    };
    QList<SavedRows> out;
    for (const auto& [table, key, where] : parts) {
        SavedRows s{table, key, {}};
        auto rs = y->query(QStringLiteral("select * from %1 where %2").arg(table, where));
        while (rs.next()) {
            QVariantMap row;
            for (int i = 0; i < rs.columnCount(); ++i)
                row.insert(rs.columnName(i), rs.value(i));
            s.rows << row;
        }
        out << s;
    }
    return out;
}

// The stock summary's rows of the note's posting: its lines summed by
// product, company, year, day and kind, as the writer keeps them.
struct SummaryRow {
    QVariantList key;   // PrdId, NewId, OldId, DocDate, DocId
    double qty = 0;
    qint64 lines = 0;
};
// A column's value whatever the case of its name (the server gives names in lower case).
QVariant field(const QVariantMap& row, const char* name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QList<SummaryRow> summaryOf(const QList<SavedRows>& note)
{
    QVariantMap head;
    QList<QVariantMap> lines;
    for (const auto& t : note) {
        if (t.table == QLatin1String("SF1") && !t.rows.isEmpty())
            head = t.rows.first();
        if (t.table == QLatin1String("SF2"))
            lines = t.rows;
    }
    QMap<qint64, SummaryRow> byProduct;
    for (const QVariantMap& l : lines) {
        SummaryRow& r = byProduct[field(l, "PrdId").toLongLong()];
        r.key = {field(l, "PrdId"), field(head, "NewId"), field(head, "OldId"),
                 field(head, "DocDate"), field(head, "DocId")};
        r.qty += field(l, "Qty").toDouble();
        ++r.lines;
    }
    return byProduct.values();
}

// The bare insert's raw connection and statements: one insert a table and
// set of columns, the summary's two upserts.
struct RawBare {
    QString path = G.strYearDb;
    raw::Db db{path, true};
    QHash<QString, std::shared_ptr<raw::Stmt>> inserts;
    std::unique_ptr<raw::Stmt> day = db.prepare(
        "insert into StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) values (?, ?, ?, ?, ?, ?, ?) "
        "on conflict (PrdId, NewId, OldId, DocDate, DocId) do update set Qty = StkSum.Qty + excluded.Qty, Lines = StkSum.Lines + excluded.Lines");
    std::unique_ptr<raw::Stmt> month = db.prepare(
        "insert into StkMonth (PrdId, NewId, OldId, Month, Qty, Lines) values (?, ?, ?, ?, ?, ?) "
        "on conflict (PrdId, NewId, OldId, Month) do update set Qty = StkMonth.Qty + excluded.Qty, Lines = StkMonth.Lines + excluded.Lines");
    raw::Stmt& insert(const QString& table, const QStringList& columns)
    {
        const QString key = table + QLatin1Char('|') + columns.join(QLatin1Char(','));
        std::shared_ptr<raw::Stmt>& st = inserts[key];
        if (!st) {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            st = db.prepare(QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        }
        return *st;
    }
};

// The same rows inserted with fresh keys in one transaction; returns seconds.
// With `summary`, the stock summary's rows of the posting are added too, each
// by one plain upsert of its sums, day rows and month rows (the rows the save
// also writes to the file).
double bareInsert(const QList<SavedRows>& note, bool summary)
{
    const auto& y = G.cnYear;
    QHash<QString, qint64> base;
    for (const auto& t : note) {
        auto rs = y->query(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(t.key, t.table));
        rs.next();
        base.insert(t.table, rs.value(0).toLongLong() + 1);
    }
    const QList<SummaryRow> sums = summary ? summaryOf(note) : QList<SummaryRow>();
    QElapsedTimer timer;
    if (!y->isServer()) {
        // On a file through a raw SQLite connection of its own (RawSqlite.h),
        // kept from round to round with its statements, each prepared once.
        static std::unique_ptr<RawBare> bare;
        if (!bare || bare->path != G.strYearDb)
            bare = std::make_unique<RawBare>();
        raw::Db& db = bare->db;
        timer.start();
        db.exec("BEGIN IMMEDIATE");
        for (const auto& t : note) {
            qint64 key = base.value(t.table);
            for (QVariantMap row : t.rows) {
                for (auto it = row.begin(); it != row.end();)
                    it = it.key().compare(t.key, Qt::CaseInsensitive) == 0 ? row.erase(it) : std::next(it);
                row.insert(t.key, key++);
                raw::Stmt& ins = bare->insert(t.table, row.keys());
                int i = 0;
                for (const QVariant& v : std::as_const(row))
                    raw::bindVariant(ins, ++i, v);
                ins.run();
            }
        }
        raw::Stmt* day = bare->day.get();
        raw::Stmt* month = bare->month.get();
        for (const SummaryRow& r : sums) {
            for (int i = 0; i < 5; ++i)
                raw::bindVariant(*day, i + 1, r.key.at(i));
            day->bind(6, r.qty).bind(7, qint64(r.lines));
            day->run();
            const int kind = r.key.at(4).toInt();
            const double sign = StockKinds::BalanceReceipts().contains(kind) ? 1 : StockKinds::BalanceIssues().contains(kind) ? -1 : 0;
            if (sign == 0)
                continue;
            const QString m = r.key.at(3).typeId() == QMetaType::QDate ? r.key.at(3).toDate().toString(QStringLiteral("yyyy-MM"))
                                                                        : r.key.at(3).toString().left(7);
            for (int i = 0; i < 3; ++i)
                raw::bindVariant(*month, i + 1, r.key.at(i));
            month->bindCopy(4, m.toStdString()).bind(5, sign * r.qty).bind(6, qint64(r.lines));
            month->run();
        }
        db.exec("COMMIT");
        return timer.nsecsElapsed() / 1e9;
    }
    timer.start();
    db::Transaction tr(y);
    for (const auto& t : note) {
        qint64 key = base.value(t.table);
        for (QVariantMap row : t.rows) {
            // The server names its columns in lower case: the key is replaced whatever its case.
            for (auto it = row.begin(); it != row.end();)
                it = it.key().compare(t.key, Qt::CaseInsensitive) == 0 ? row.erase(it) : std::next(it);
            row.insert(t.key, key++);
            QStringList marks;
            QVariantList values;
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                marks << QStringLiteral("?");
                values << it.value();
            }
            y->exec(QStringLiteral("insert into %1 (%2) values (%3)").arg(t.table, row.keys().join(QLatin1Char(',')),
                                                                         marks.join(QLatin1Char(','))),
                    values);
        }
    }
    for (const SummaryRow& r : sums)
        y->exec(QStringLiteral("insert into StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) values (?, ?, ?, ?, ?, ?, ?) "
                               "on conflict (PrdId, NewId, OldId, DocDate, DocId) do update set "
                               "Qty = StkSum.Qty + excluded.Qty, Lines = StkSum.Lines + excluded.Lines"),
                r.key + QVariantList{r.qty, r.lines});
    // And the month rows, signed as the balance counts the kind.
    for (const SummaryRow& r : sums) {
        const int kind = r.key.at(4).toInt();
        const double sign = StockKinds::BalanceReceipts().contains(kind) ? 1 : StockKinds::BalanceIssues().contains(kind) ? -1 : 0;
        if (sign == 0)
            continue;
        const QString month = r.key.at(3).typeId() == QMetaType::QDate ? r.key.at(3).toDate().toString(QStringLiteral("yyyy-MM"))
                                                                        : r.key.at(3).toString().left(7);
        y->exec(QStringLiteral("insert into StkMonth (PrdId, NewId, OldId, Month, Qty, Lines) values (?, ?, ?, ?, ?, ?) "
                               "on conflict (PrdId, NewId, OldId, Month) do update set "
                               "Qty = StkMonth.Qty + excluded.Qty, Lines = StkMonth.Lines + excluded.Lines"),
                {r.key.at(0), r.key.at(1), r.key.at(2), month, sign * r.qty, r.lines});
    }
    tr.commit();
    return timer.nsecsElapsed() / 1e9;
}

// The share p (0..1) of the figures are at or below the answer.
double quantile(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(std::min<qsizetype>(v.size() - 1, qsizetype(v.size() * p)));
}

// The codes of the products that the saves take, busiest first: products
// with a code and a closing stock of at least 1 on the save date (the year's
// last day), so that no line is refused; at most 200. When fewer than a
// note's lines have stock, the busiest products without are given an
// opening stock that leaves them 10 at the year's end, through the opening
// stock's own writer. Empty (and said why) when no product can be chosen.
QStringList productsInStock()
{
    struct Product {
        qint64 id = 0;
        QString code;
        qint64 unit = 0;
    };
    QHash<qint64, Product> masters;
    for (auto rs = G.cnMst->query(QStringLiteral("select PrdId, PrdCode, PrdUnit1Id from PrdMst where NewId = ?"), {G.intNewId}); rs.next();)
        masters.insert(rs.value(0).toLongLong(), {rs.value(0).toLongLong(), rs.value(1).toString().trimmed(), rs.value(2).toLongLong()});
    int withPostings = 0;
    QList<Product> busiest;   // with a code
    for (auto rs = G.cnYear->query(QStringLiteral("select PrdId from SF2 group by PrdId order by count(*) desc, PrdId")); rs.next();) {
        ++withPostings;
        if (const Product p = masters.value(rs.value(0).toLongLong()); !p.code.isEmpty())
            busiest << p;
    }
    // The closing stocks, a few hundred products a statement.
    auto closingStocks = [&] {
        QHash<qint64, double> out;
        for (qsizetype at = 0; at < busiest.size(); at += 500) {
            QList<qint64> ids;
            for (const Product& p : busiest.mid(at, 500))
                ids << p.id;
            out.insert(ClosingStocksOrThrow(G.dtToDt, ids, G.cnYear));
        }
        return out;
    };
    auto choose = [&](const QHash<qint64, double>& closing) {
        QStringList out;
        for (const Product& p : std::as_const(busiest))
            if (closing.value(p.id) >= 1 && out.size() < 200)
                out << p.code;
        return out;
    };
    QHash<qint64, double> closing = closingStocks();
    QStringList chosen = choose(closing);
    if (chosen.size() < kSaveLines) {
        QList<opstk::Line> openings;
        for (const Product& p : std::as_const(busiest)) {
            if (chosen.size() + openings.size() >= kSaveLines)
                break;
            if (closing.value(p.id) >= 1)
                continue;
            opstk::Line l;
            l.srNo = int(openings.size()) + 1;
            l.prdId = p.id;
            l.qty = 10 - closing.value(p.id);
            l.unitId = p.unit;
            openings << l;
        }
        if (!openings.isEmpty()) {
            fprintf(stderr, "%d products with stock on %s; an opening stock given to %d more\n", int(chosen.size()),
                    qPrintable(G.dtToDt.toString(Qt::ISODate)), int(openings.size()));
            try {
                opstk::Save(opstk::Owner{}, openings, {});
            } catch (const db::DbError& e) {
                fprintf(stderr, "the opening stock could not be written: %s\n", qPrintable(e.description()));
            }
            chosen = choose(closingStocks());
        }
    }
    if (chosen.isEmpty())
        fprintf(stderr, "no product can be chosen for the saves: %d products with postings, %d of them with a code, none with stock\n",
                withPostings, int(busiest.size()));
    return chosen;
}

// One back end's demo, opened, with what its saves take and the figures of
// its rounds.
struct Side {
    bool server = false;
    std::unique_ptr<ScratchFolder> dir;
    WorkingContext context;
    Figures f;
    QStringList inStock;
    qint64 party = 0;
    QList<double> saveT, checkT, writeT, bareT, bareSumT;
};

// The typing: a 200-line note typed product by product, each product by
// its code and its quantity committed with the stock check.
void measureTyping(Figures& f)
{
    // The 200 products with the most postings, by code.
    QStringList codes;
    for (auto rs = G.cnYear->query(QStringLiteral("select PrdId from SF2 group by PrdId order by count(*) desc limit 200"));
         rs.next();) {
        auto p = G.cnMst->query(QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {rs.value(0)});
        if (p.next() && !p.str(QStringLiteral("PrdCode")).isEmpty())
            codes << p.str(QStringLiteral("PrdCode"));
    }
    std::unique_ptr<notes::frmNote> w(notes::CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
    w->show();
    QApplication::processEvents();
    w->blnNewDoc = true;
    UseNoteSettings(*w, QStringLiteral("1"), QStringLiteral("0"));
    w->DTPDate->setValue(G.dtToDt);
    auto* grid = w->dispatchGrid;
    const int qtyCol = grid->cols().qty;
    QList<double> code, qty;
    for (int i = 0; i < codes.size(); ++i) {
        const int row = i + 1;
        QElapsedTimer t;
        t.start();
        grid->FindPrdByCode(row, codes.at(i));
        w->Fg->setTextMatrix(row, 1, codes.at(i));
        code << t.nsecsElapsed() / 1e6;
        t.restart();
        // The commit as Enter runs it: the rule, then the cell in its form.
        if (grid->SetQtyCell(row, QStringLiteral("0.001")))
            w->Fg->setTextMatrix(row, qtyCol, QStringLiteral("0.001"));
        qty << t.nsecsElapsed() / 1e6;
    }
    f.codeMedian = quantile(code, 0.5);
    f.codeP95 = quantile(code, 0.95);
    f.qtyMedian = quantile(qty, 0.5);
    f.qtyP95 = quantile(qty, 0.95);
    f.qtyMax = quantile(qty, 1);
    w.reset();
    // The round trip alone: a prepared statement of one value, as often.
    QList<double> trip;
    for (int i = 0; i < codes.size(); ++i) {
        QElapsedTimer t;
        t.start();
        auto rs = G.cnYear->query(QStringLiteral("select ?"), {i});
        rs.next();
        trip << t.nsecsElapsed() / 1e6;
    }
    f.tripMedian = quantile(trip, 0.5);
}

// Builds the demo of a back end, opens it, measures the typing and chooses
// what the saves take; null (and said why) when no product can be chosen.
std::unique_ptr<Side> openSide(int scale, bool server)
{
    auto side = std::make_unique<Side>();
    side->server = server;
    Figures& f = side->f;
    f.scale = scale;
    f.server = server;
    side->dir = std::make_unique<ScratchFolder>(server);
    f.lines = OpenBenchDemo(side->dir->path(), scale, server, &f.buildSeconds).postingLines;
    measureTyping(f);
    // Saving 20-line notes: each round a fresh window, 20 of the products
    // with the most postings that have stock, at 0.001 each (a round's
    // products change, so the stock reads are not all cached).
    side->party = GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ? and ActUsrCode1 like 'C%'"),
                            {G.intNewId})
                      .toLongLong();
    side->inStock = productsInStock();
    if (side->inStock.isEmpty())
        return nullptr;
    side->context = G;
    return side;
}

// One save round on the side's back end: a 20-line note through the
// window's Save, then both bare inserts of its rows.
void saveRound(Side& side, int round)
{
    G = side.context;
    const QStringList& inStock = side.inStock;
    std::unique_ptr<notes::frmNote> s(notes::CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
    s->blnNewDoc = true;
    UseNoteSettings(*s, QStringLiteral("1"), QStringLiteral("0"));
    s->TxtDocPrefix->setText(QStringLiteral("BENCH/"));
    s->ValidatePrefix();
    s->DTPDate->setValue(G.dtToDt);
    ui::setTag(s->TxtParty, QString::number(side.party));
    const notes::GridColumns& c = s->dispatchGrid->cols();
    s->Fg->setRows(kSaveLines + 2);
    for (int i = 0; i < kSaveLines; ++i) {
        const int row = i + 1;
        const QString code = inStock.at((round * kSaveLines + i) % inStock.size());
        s->dispatchGrid->FindPrdByCode(row, code);
        s->Fg->setTextMatrix(row, 0, QString::number(row));
        s->Fg->setTextMatrix(row, c.code, code);
        s->Fg->setTextMatrix(row, c.qty, QStringLiteral("0.001"));
        s->Fg->setTextMatrix(row, c.rate, QStringLiteral("100.00"));
        s->Fg->setTextMatrix(row, c.amount, QStringLiteral("0.10"));
    }
    s->Fg->setRows(kSaveLines + 2);
    s->Fg->setTextMatrix(kSaveLines + 1, 0, QString::number(kSaveLines + 1));
    // The demo's extra fields of the kind want a value.
    for (int r = 1; r < s->fgExtra->rows(); ++r)
        s->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
    g_lastMessage.clear();
    QElapsedTimer t;
    t.start();
    const bool checked = notes::DispatchSave::CheckDoc(*s);
    const double check = t.nsecsElapsed() / 1e9;
    t.restart();
    if (!checked || !notes::DispatchSave::SaveDoc(*s)) {
        fprintf(stderr, "%s: save refused in round %d: %s\n", side.server ? "server" : "files", round, qPrintable(g_lastMessage));
        return;
    }
    const double save = t.nsecsElapsed() / 1e9;
    const QList<SavedRows> note = rowsOfNote(G.lngPrnTrnId);
    side.f.rowsPerSave = 0;
    for (const auto& r : note)
        side.f.rowsPerSave += r.rows.size();
    side.saveT << save;
    side.checkT << check;
    side.writeT << save - check;
    // Both bare forms, in turn first (the first after the save finds the
    // pages the save left).
    if (round % 2 == 0) {
        side.bareT << bareInsert(note, false);
        side.bareSumT << bareInsert(note, true);
    } else {
        side.bareSumT << bareInsert(note, true);
        side.bareT << bareInsert(note, false);
    }
}

// The save figures of the side's rounds.
void saveFigures(Side& side)
{
    Figures& f = side.f;
    f.saves = int(side.saveT.size());
    f.saveMedian = quantile(side.saveT, 0.5);
    f.checkMedian = quantile(side.checkT, 0.5);
    f.writeMedian = quantile(side.writeT, 0.5);
    f.bareMedian = quantile(side.bareT, 0.5);
    f.saveMax = quantile(side.saveT, 1);
    f.bareMax = quantile(side.bareT, 1);
    f.bareSumMedian = quantile(side.bareSumT, 0.5);
    f.bareSumMax = quantile(side.bareSumT, 1);
    f.ratioMax = 0;
    for (int i = 0; i < side.saveT.size(); ++i)
        f.ratioMax = std::max(f.ratioMax, side.saveT.at(i) / side.bareT.at(i));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Refusals of the stock check (many demo products are short) answer quietly.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        g_lastMessage = r.text;
        return ui::defaultAnswer(r);
    });
    notes::RegisterNoteWindows();
    // Scales; "server" measures the server alone; "xN" measures the save rounds N times.
    const BenchArgs args = ParseBenchArgs(app.arguments().mid(1), {kMillionLineScale});

    printf("%-8s %-9s %-13s %-8s %-15s %-12s %-14s %-11s %-11s\n", "back end", "documents", "posting lines", "build s",
           "code median ms", "code p95 ms", "qty median ms", "qty p95 ms", "qty max ms");
    for (int scale : args.scales) {
        // Both back ends' demos, then their save rounds in turn, each round
        // starting with the next back end.
        std::vector<std::unique_ptr<Side>> sides;
        for (bool server : {false, true}) {
            if ((server && !TestOnServer()) || (!server && args.serverOnly))
                continue;
            std::unique_ptr<Side> side = openSide(scale, server);
            if (!side)
                return 1;
            const Figures& f = side->f;
            WarnIfShort(scale, f.lines);
            printf("%-8s %-9d %-13lld %-8.1f %-15.3f %-12.3f %-14.3f %-11.3f %-11.3f\n", server ? "server" : "files", f.scale,
                   f.lines, f.buildSeconds, f.codeMedian, f.codeP95, f.qtyMedian, f.qtyP95, f.qtyMax);
            printf("  round trip of a trivial prepared statement, median %.1f us\n", f.tripMedian * 1e3);
            fflush(stdout);
            sides.push_back(std::move(side));
        }
        for (int repeat = 0; repeat < args.repeat; ++repeat) {
            const QString loadBefore = SideBySide::load();
            for (auto& side : sides)
                for (QList<double>* l : {&side->saveT, &side->checkT, &side->writeT, &side->bareT, &side->bareSumT})
                    l->clear();
            for (int round = 0; round < kSaveRounds; ++round)
                for (size_t k = 0; k < sides.size(); ++k)
                    saveRound(*sides[(round + k) % sides.size()], round);
            for (auto& side : sides) {
                saveFigures(*side);
                const Figures& f = side->f;
                printf("%s: save of %d lines (%lld rows), median of %d (slowest): save %.2f ms (%.2f) = checks %.2f ms + write %.2f ms; "
                       "bare insert %.2f ms (%.2f); write / bare %.2f, save / bare %.2f (slowest round %.2f)\n",
                       f.server ? "server" : "files", kSaveLines, f.rowsPerSave, f.saves, f.saveMedian * 1e3, f.saveMax * 1e3,
                       f.checkMedian * 1e3, f.writeMedian * 1e3, f.bareMedian * 1e3, f.bareMax * 1e3,
                       f.bareMedian > 0 ? f.writeMedian / f.bareMedian : 0, f.bareMedian > 0 ? f.saveMedian / f.bareMedian : 0,
                       f.ratioMax);
                printf("  bare insert with the summary's %d day and month rows %.2f ms (%.2f); save / that %.2f\n", kSaveLines,
                       f.bareSumMedian * 1e3, f.bareSumMax * 1e3, f.bareSumMedian > 0 ? f.saveMedian / f.bareSumMedian : 0);
            }
            if (sides.size() == 2)
                printf("server / files, save: %.2f by the medians, %.2f as the median of the rounds' ratios\n",
                       sides[1]->f.saveMedian / sides[0]->f.saveMedian, SideBySide::pairedRatio(sides[1]->saveT, sides[0]->saveT));
            printf("%d rounds; load %s to %s\n", kSaveRounds, qPrintable(loadBefore), qPrintable(SideBySide::load()));
            fflush(stdout);
        }
        ResetContext();
        for (auto& side : sides)
            side->context = WorkingContext{};
        sides.clear();
        G.strAppPath.clear();
    }
    return 0;
}

// The writer of document records against hand-written inserts of the same
// rows: documents of 20 lines (header, lines, store posting, register row,
// two extra-field values, and the stock summary's day and month rows of
// each line) written into a year file that already holds a million posting
// lines (50,000 such documents, the stock summary rebuilt from them), once
// in one transaction for N documents and once each in a transaction of its
// own (as saves run). On a file the hand-written inserts run on a raw SQLite
// connection of their own (RawSqlite.h: the C API, each statement prepared
// once); on a server through the program's layer, without the summary. They
// take their keys from counters, so the difference is the writer's whole
// cost: the largest-key reads and key marks and the column maps. Three
// rounds of each; the median and the slowest.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// usage: bench_docwriter [DOCUMENTS [BASE]]   (default 5000 documents, on a base of 50000)
//        scripts/test-server.sh build/bench/bench_docwriter [DOCUMENTS [BASE]]
#include "RawSqlite.h"
#include "engine/Stock.h"
#include "engine/StockSum.h"
#include "records/DocWriter.h"
#include "platform/db/Server.h"
#include "schema/Schema.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kLines = 20;

docs::Document makeDoc(int i)
{
    docs::Document doc;
    doc.sp = {{"NewId", 1}, {"OldId", 1}, {"LocId", 0}, {"DocId", 128}, {"DocPref", "DC"}, {"DocNo", i},
              {"DocDate", QDate(2024, 4, 1).addDays(i % 365)}, {"Act1Id", 31 + i % 50}, {"SttsId", "1"}, {"UserId", 1}};
    for (int l = 0; l < kLines; ++l)
        doc.lines.append({{{"PrdId", 1 + (i * 7 + l) % 1000}, {"Qty", 1 + l}, {"Qty3", 1 + l}, {"UnitId", 1}, {"Rate", 12.5}},
                          {},
                          {}});
    doc.fields = {{1, "lorry"}, {2, "route 7"}};
    return doc;
}

struct Keys {
    qint64 sp = 0, det = 0, sf1 = 0, sf2 = 0, reg = 0, fld = 0;
};

void handWritten(const db::ConnPtr& y, int i, Keys& k)
{
    const QDate date = QDate(2024, 4, 1).addDays(i % 365);
    const int party = 31 + i % 50;
    y->exec("insert into SP (SPId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, UserId) "
            "values (?,1,1,0,128,'DC',?,?,?,'1',1)",
            {++k.sp, i, date, party});
    y->exec("insert into SF1 (SF1Id, NewId, OldId, LocId, DocId, DocPrefix, DocNo, DocDate, PartyId, UserId) "
            "values (?,1,1,0,128,'DC',?,?,?,1)",
            {++k.sf1, i, date, party});
    y->exec("insert into MdlsDefM (MdlDefMId, MdlId, MdlEntType, MdlFrDate, MdlToDate, MdlFrTrnId, MdlToTrnId, EngnId, "
            "EngnDat, EngnEntType, EngnFrTrnId, EngnToTrnId) values (?,19,'1',?,?,?,?,2,'FY042003.MDB','1',?,?)",
            {++k.reg, date, date, k.sp, k.sp, k.sf1, k.sf1});
    for (int l = 0; l < kLines; ++l) {
        const int prd = 1 + (i * 7 + l) % 1000;
        y->exec("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3, UnitId, Rate) values (?,?,?,?,?,?,1,12.5)",
                {++k.det, k.sp, l + 1, prd, 1 + l, 1 + l});
        y->exec("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,?,?,?)", {++k.sf2, k.sf1, l + 1, prd, 1 + l});
    }
    y->exec("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values (?,?,'1',1,'lorry')", {++k.fld, k.sp});
    y->exec("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values (?,?,'1',2,'route 7')", {++k.fld, k.sp});
}

// The same rows, and the stock summary's, on a raw connection: every
// statement prepared once.
struct RawWriter {
    raw::Db db;
    std::unique_ptr<raw::Stmt> sp, sf1, reg, det, sf2, fld, day, month;
    explicit RawWriter(const QString& path) : db(path, true)
    {
        sp = db.prepare("insert into SP (SPId, NewId, OldId, LocId, DocId, DocPref, DocNo, DocDate, Act1Id, SttsId, UserId) "
                        "values (?,1,1,0,128,'DC',?,?,?,'1',1)");
        sf1 = db.prepare("insert into SF1 (SF1Id, NewId, OldId, LocId, DocId, DocPrefix, DocNo, DocDate, PartyId, UserId) "
                         "values (?,1,1,0,128,'DC',?,?,?,1)");
        reg = db.prepare("insert into MdlsDefM (MdlDefMId, MdlId, MdlEntType, MdlFrDate, MdlToDate, MdlFrTrnId, MdlToTrnId, EngnId, "
                         "EngnDat, EngnEntType, EngnFrTrnId, EngnToTrnId) values (?,19,'1',?,?,?,?,2,'FY042003.MDB','1',?,?)");
        det = db.prepare("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty3, UnitId, Rate) values (?,?,?,?,?,?,1,12.5)");
        sf2 = db.prepare("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?,?,?,?,?)");
        fld = db.prepare("insert into SpFldDet (SpFldDetId, SPId, SpFldDocType, SPFldId, SpFldVal) values (?,?,'1',?,?)");
        day = db.prepare("insert into StkSum (PrdId, NewId, OldId, DocDate, DocId, Qty, Lines) values (?,1,1,?,128,?,1) "
                         "on conflict (PrdId, NewId, OldId, DocDate, DocId) do update set Qty = StkSum.Qty + excluded.Qty, "
                         "Lines = StkSum.Lines + 1");
        month = db.prepare("insert into StkMonth (PrdId, NewId, OldId, Month, Qty, Lines) values (?,1,1,?,?,1) "
                           "on conflict (PrdId, NewId, OldId, Month) do update set Qty = StkMonth.Qty + excluded.Qty, "
                           "Lines = StkMonth.Lines + 1");
    }
    void write(int i, Keys& k)
    {
        const QDate date = QDate(2024, 4, 1).addDays(i % 365);
        const QByteArray d = date.toString(Qt::ISODate).toLatin1(), m = d.left(7);
        const int party = 31 + i % 50;
        // Kind 128 is an issue: its month rows count negative.
        const double sign = StockKinds::BalanceIssues().contains(128) ? -1 : 1;
        sp->bind(1, ++k.sp).bind(2, i).bind(3, std::string_view(d)).bind(4, party).run();
        sf1->bind(1, ++k.sf1).bind(2, i).bind(3, std::string_view(d)).bind(4, party).run();
        reg->bind(1, ++k.reg).bind(2, std::string_view(d)).bind(3, std::string_view(d)).bind(4, k.sp).bind(5, k.sp);
        reg->bind(6, k.sf1).bind(7, k.sf1).run();
        for (int l = 0; l < kLines; ++l) {
            const int prd = 1 + (i * 7 + l) % 1000;
            det->bind(1, ++k.det).bind(2, k.sp).bind(3, l + 1).bind(4, prd).bind(5, double(1 + l)).bind(6, double(1 + l)).run();
            sf2->bind(1, ++k.sf2).bind(2, k.sf1).bind(3, l + 1).bind(4, prd).bind(5, double(1 + l)).run();
            day->bind(1, prd).bind(2, std::string_view(d)).bind(3, double(1 + l)).run();
            month->bind(1, prd).bind(2, std::string_view(m)).bind(3, sign * (1 + l)).run();
        }
        fld->bind(1, ++k.fld).bind(2, k.sp).bind(3, 1).bind(4, std::string_view("lorry")).run();
        fld->bind(1, ++k.fld).bind(2, k.sp).bind(3, 2).bind(4, std::string_view("route 7")).run();
    }
};

// Keys above the largest of each table.
Keys keysOf(const db::ConnPtr& y)
{
    auto max = [&](const char* table, const char* key) {
        auto rs = y->query(QStringLiteral("select coalesce(max(%1), 0) from %2").arg(QLatin1String(key), QLatin1String(table)));
        rs.next();
        return rs.value(0).toLongLong();
    };
    return {max("SP", "SPId"), max("SPDet", "SPDetId"), max("SF1", "SF1Id"), max("SF2", "SF2Id"), max("MdlsDefM", "MdlDefMId"),
            max("SpFldDet", "SpFldDetId")};
}

// The year's first documents, written by hand in one transaction; the
// summary rebuilt from them and the statistics taken.
void fill(const db::ConnPtr& y, int docs)
{
    Keys k;
    {
        db::Transaction tr(y);
        for (int i = 1; i <= docs; ++i)
            handWritten(y, i, k);
        tr.commit();
    }
    stocksum::rebuild(y);
    db::analyzeDatabase(y);
}

// Microseconds a document for `docs` documents numbered from `first`; the
// hand-written rows on `rawWriter` when given.
double run(const db::ConnPtr& y, int first, int docs, bool writer, bool perDocument, RawWriter* rawWriter = nullptr)
{
    docs::DocWriter w(y);
    Keys k = keysOf(y);
    QElapsedTimer t;
    if (!writer && rawWriter) {
        t.start();
        if (!perDocument)
            rawWriter->db.exec("BEGIN IMMEDIATE");
        for (int i = first; i < first + docs; ++i) {
            if (perDocument)
                rawWriter->db.exec("BEGIN IMMEDIATE");
            rawWriter->write(i, k);
            if (perDocument)
                rawWriter->db.exec("COMMIT");
        }
        if (!perDocument)
            rawWriter->db.exec("COMMIT");
        return double(t.nsecsElapsed()) / 1e3 / docs;
    }
    t.start();
    std::unique_ptr<db::Transaction> all;
    if (!perDocument)
        all = std::make_unique<db::Transaction>(y);
    for (int i = first; i < first + docs; ++i) {
        std::unique_ptr<db::Transaction> one;
        if (perDocument)
            one = std::make_unique<db::Transaction>(y);
        if (writer) {
            docs::Document d = makeDoc(i);
            w.write(d);
        } else {
            handWritten(y, i, k);
        }
        if (one)
            one->commit();
    }
    if (all)
        all->commit();
    return double(t.nsecsElapsed()) / 1e3 / docs;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}
double slowest(const QList<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int docs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    const int base = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 50000;
    std::printf("documents of %d lines: %d a round, on a year of %d documents (%lld posting lines) to begin with\n", kLines,
                docs, base, qint64(base) * kLines);
    std::printf("%-8s %-36s %24s %24s\n", "back end", "", "writer: median (slowest)", "hand-written");
    for (bool server : {false, true}) {
        if (server && !TestOnServer())
            continue;
        ScratchFolder dir(server);
        const QString path = dir.filePath(QStringLiteral("Y1.sdb"));
        db::removeDatabase(path);
        auto y = schema::openDb(path, schema::DbKind::Year, true);
        QElapsedTimer t;
        t.start();
        fill(y, base);
        const char* name = server ? "server" : "files";
        std::printf("%-8s filled in %.1f s\n", name, t.elapsed() / 1000.0);
        int next = base + 1;
        std::unique_ptr<RawWriter> rawWriter = server ? nullptr : std::make_unique<RawWriter>(path);
        QList<double> wa, ha, wo, ho;
        const int few = qMin(docs, 500);
        for (int round = 0; round < 3; ++round) {
            wa << run(y, next, docs, true, false);
            next += docs;
            ha << run(y, next, docs, false, false, rawWriter.get());
            next += docs;
            wo << run(y, next, few, true, true);
            next += few;
            ho << run(y, next, few, false, true, rawWriter.get());
            next += few;
        }
        auto cell = [](const QList<double>& v) {
            return QStringLiteral("%1 us (%2)").arg(median(v), 0, 'f', 0).arg(slowest(v), 0, 'f', 0);
        };
        std::printf("%-8s %-36s %24s %24s   ratio %.2f\n", name, "one transaction for all, a document", qPrintable(cell(wa)),
                    qPrintable(cell(ha)), median(wa) / median(ha));
        std::printf("%-8s %-36s %24s %24s   ratio %.2f   (%d documents)\n", name, "a transaction each, a document",
                    qPrintable(cell(wo)), qPrintable(cell(ho)), median(wo) / median(ho), few);
        std::fflush(stdout);
        rawWriter.reset();
    }
    return 0;
}

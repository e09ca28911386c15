// The merge of another installation's company and year: a demo company's
// masters and a year of documents merged into an empty company of another
// installation (every master step, then every document step the merge runs),
// against the document writer alone writing the same documents (header,
// lines, store posting with the stock summary, register row, field values and
// offers) into another empty year, in one transaction. The documents are read
// from the source before that clock starts, so the difference is the merge's
// whole cost: reading the source, matching by name, re-mapping every
// reference, the skip test and the masters. A fresh empty installation each
// round; three rounds (or more); the median and the slowest of each, the
// ratio of the medians (the goal: at most 3) and the machine's load. Beside
// them the floor: the very rows the writer added (every table a new year
// holds empty), read out and inserted bare into a third empty year in one
// transaction (on a file through a raw SQLite connection of its own,
// RawSqlite.h, a statement prepared once a table; on a server as multi-row
// inserts through the program's layer).
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// usage: bench_merge [DOCUMENTS [ROUNDS]]   (default 20000 documents merged, 3 rounds)
//        scripts/test-server.sh build/bench/bench_merge [DOCUMENTS [ROUNDS]]
#include "RawSqlite.h"
#include "admin/Demo.h"
#include "admin/Installation.h"
#include "merge/DocSteps.h"
#include "merge/SaleSteps.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"
#include "schema/Schema.h"
#include "support/TestSupport.h"
#include "utilities/MergeBalances.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

const QDate kYearStart(2024, 4, 1);

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct Company {
    QString folder;
    int newId = 0, oldId = 0;
    db::ConnPtr mst, year, datSet;
};

QString YearFile(const QString& folder, int oldId)
{
    auto sys = admin::OpenSysDb(folder);
    auto rs = sys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {oldId});
    rs.next();
    return QDir(folder).filePath(rs.str(QStringLiteral("DbName")).trimmed());
}

// An empty company and year of a new installation.
Company EmptyCompany(const QString& folder)
{
    admin::CreateInstallation(folder, QStringLiteral("bench-supervisor"));
    admin::CompanyInfo info;
    info.name = QStringLiteral("Branch Works");
    Company c;
    c.folder = folder;
    c.newId = admin::AddCompany(folder, info);
    c.oldId = admin::AddYear(folder, c.newId, kYearStart, admin::YearEnd(kYearStart));
    c.mst = admin::OpenCompanyDb(folder, QLatin1Char('M'), c.newId);
    c.year = admin::OpenYearDb(folder, c.oldId);
    c.datSet = admin::OpenDatSetDb(folder);
    return c;
}

// Every master step and every document step, as the merge window runs them
// with everything ticked; the number of documents copied (notes and stock
// adjustments, which the writer alone writes too) and of the other documents
// (bills and returns with their vouchers, opening balances, orders with their
// schedules, quotations, accounts vouchers).
struct Merged {
    int docs = 0, others = 0;
};
Merged MergeAll(const QString& srcFolder, const admin::DemoResult& src, const Company& dst)
{
    merge::Run m;
    m.src = db::Connection::open(QDir(srcFolder).filePath(QStringLiteral("M%1.sdb").arg(src.newId)),
                                 db::Connection::Mode::ReadOnly);
    m.dst = dst.mst;
    m.srcNewId = src.newId;
    m.newId = dst.newId;
    m.oldId = dst.oldId;
    merge::Report report;
    report.line = [](const QString&) {};
    if (!merge::RunMasterSteps(m, report).ok)
        throw std::runtime_error("master steps failed");

    merge::DocRun r;
    r.srcYear = db::Connection::open(YearFile(srcFolder, src.oldId), db::Connection::Mode::ReadOnly);
    r.srcMst = m.src;
    r.year = dst.year;
    r.mst = dst.mst;
    r.srcNewId = src.newId;
    r.srcOldId = src.oldId;
    r.newId = dst.newId;
    r.oldId = dst.oldId;
    r.frDt = kYearStart;
    r.toDt = admin::YearEnd(kYearStart);
    r.srcFrDt = src.from;
    r.userId = 1;
    Merged total;
    QString failed;
    auto run = [&](const QString& name, const std::function<int(merge::DocRun&)>& step) {
        int n = 0;
        if (!merge::RunDocStep(r, name, step, &n, [&failed](const QString& l) { failed += l; }).ok)
            throw std::runtime_error(failed.toStdString());
        return n;
    };
    QStringList refused;
    for (const char* type : {"DLCH", "MRNS"}) {
        const QList<int> kinds = merge::KindsOfType(dst.datSet, QLatin1String(type));
        const bool receipt = QLatin1String(type) == QLatin1String("MRNS");
        total.docs += run(QStringLiteral("ImpDCGRN"), [&](merge::DocRun& d) { return merge::ImpDCGRN(d, kinds, receipt); });
    }
    for (const char* type : {"SALE", "PURC", "SLRT", "PRRT"}) {
        const QList<int> kinds = merge::KindsOfType(dst.datSet, QLatin1String(type));
        const QString code = QLatin1String(type);
        if (!kinds.isEmpty())
            total.others +=
                run(QStringLiteral("ImpSalePur"), [&](merge::DocRun& d) { return merge::ImpSalePur(d, kinds, code); });
    }
    total.others += run(QStringLiteral("ImpOpBal"), [&](merge::DocRun& d) { return merge::ImpOpBal(d, &refused); });
    run(QStringLiteral("ImpOpStk"), [](merge::DocRun& d) { return merge::ImpOpStk(d); });
    total.others += run(QStringLiteral("ImpQuotation"), [](merge::DocRun& d) { return merge::ImpQuotation(d); });
    for (const char* type : {"EXST", "SHST"}) {
        const QList<int> kinds = merge::KindsOfType(dst.datSet, QLatin1String(type));
        total.docs += run(QStringLiteral("ImpStkAdj"), [&](merge::DocRun& d) { return merge::ImpStkAdj(d, kinds); });
    }
    for (int kind : {1, 2})
        total.others += run(QStringLiteral("ImpOrders"), [&](merge::DocRun& d) { return merge::ImpOrders(d, kind); });
    total.others += run(QStringLiteral("ImpCashDep"), [&](merge::DocRun& d) { return merge::ImpCashDep(d, &refused); });
    total.others += run(QStringLiteral("ImpCashWd"), [&](merge::DocRun& d) { return merge::ImpCashWd(d, &refused); });
    for (const char* box : {"ChReceipt", "ChPayment", "ChJV", "ChDr", "ChCr"}) {
        const QStringList codes = merge::VoucherCodes(QLatin1String(box));
        total.others += run(QStringLiteral("ImpVouchers"), [&](merge::DocRun& d) { return merge::ImpVouchers(d, codes, &refused); });
    }
    return total;
}

// The documents the merge copies, read from the source as the writer takes them.
struct Prepared {
    QList<docs::Document> docs;
    QList<QList<qint64>> offerDefs;   // per document: the definitions it is offered under
};

Prepared ReadSource(const QString& srcFolder, const admin::DemoResult& src, const db::ConnPtr& datSet)
{
    Prepared p;
    auto y = db::Connection::open(YearFile(srcFolder, src.oldId), db::Connection::Mode::ReadOnly);
    auto mst = db::Connection::open(QDir(srcFolder).filePath(QStringLiteral("M%1.sdb").arg(src.newId)),
                                    db::Connection::Mode::ReadOnly);
    // Column names as the program's schema spells them (a server gives them in lower case).
    QHash<QString, QString> spelt;
    {
        auto model = db::Connection::openMemory();
        model->execScript(schema::schemaText(schema::DbKind::Year));
        for (const char* table : {"SP", "SPDet", "SF2"})
            for (const db::ColumnInfo& c : model->columnInfo(QLatin1String(table)))
                spelt.insert(c.name.toLower(), c.name);
    }
    auto rowOf = [&spelt](const db::Recordset& rs, const QStringList& skip) {
        docs::Row r;
        for (int i = 0; i < rs.columnCount(); ++i) {
            const QString c = rs.columnName(i).toLower();
            if (!skip.contains(c))
                r.insert(spelt.value(c, rs.columnName(i)), rs.value(i));
        }
        return r;
    };
    QHash<int, QList<qint64>> defsOf;
    for (const char* type : {"DLCH", "MRNS"}) {
        const bool receipt = QLatin1String(type) == QLatin1String("MRNS");
        for (int kind : merge::KindsOfType(datSet, QLatin1String(type))) {
            defsOf.insert(kind, docs::links::OfferDefinitions(mst, src.newId, kind));
            auto rs = y->query(QStringLiteral("select * from SP where NewId = ? and OldId = ? and DocId = ? and "
                                              "coalesce(SttsId, '') <> '2' order by SPId"),
                               {src.newId, src.oldId, kind});
            while (rs.next()) {
                docs::Document d;
                d.sp = rowOf(rs, {"spid"});
                const qint64 spId = rs.lng(QStringLiteral("SPId"));
                for (auto l = y->query(QStringLiteral("select * from SPDet where SPId = ? order by SrNo"), {spId}); l.next();) {
                    docs::DocLine line;
                    line.det = rowOf(l, {"spdetid", "spid"});
                    line.post = {{QStringLiteral("Qty"), l.value(receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty"))}};
                    d.lines << line;
                }
                for (auto f = y->query(QStringLiteral("select SPFldId, SpFldVal from SpFldDet where SpFldDocType = '1' and SPId = ?"),
                                       {spId});
                     f.next();)
                    d.fields << docs::FieldValue{f.lng(QStringLiteral("SPFldId")), f.str(QStringLiteral("SpFldVal"))};
                p.docs << d;
                p.offerDefs << defsOf.value(kind);
            }
        }
    }
    for (const char* type : {"EXST", "SHST"})
        for (int kind : merge::KindsOfType(datSet, QLatin1String(type))) {
            auto rs = y->query(QStringLiteral("select * from SF1 where NewId = ? and OldId = ? and DocId = ? order by SF1Id"),
                               {src.newId, src.oldId, kind});
            while (rs.next()) {
                docs::Document d;
                d.header = false;
                d.sp = {{QStringLiteral("NewId"), src.newId},          {QStringLiteral("OldId"), src.oldId},
                        {QStringLiteral("DocId"), kind},               {QStringLiteral("DocDate"), rs.value(QStringLiteral("DocDate"))},
                        {QStringLiteral("DocPref"), rs.value(QStringLiteral("DocPrefix"))},
                        {QStringLiteral("DocNo"), rs.value(QStringLiteral("DocNo"))}};
                for (auto l = y->query(QStringLiteral("select PrdId, UnitId, Qty, Rate from SF2 where SF1Id = ? order by SrNo"),
                                       {rs.lng(QStringLiteral("SF1Id"))});
                     l.next();)
                    d.lines << docs::DocLine{rowOf(l, {}), {}, {}};
                p.docs << d;
                p.offerDefs << QList<qint64>();
            }
        }
    return p;
}

// The writer alone: every prepared document and its offers in one transaction.
void WriteAll(const db::ConnPtr& year, Prepared p)
{
    docs::DocWriter w(year);
    db::Transaction tr(year);
    const QDate today = QDate::currentDate();
    for (int i = 0; i < p.docs.size(); ++i) {
        docs::Document& d = p.docs[i];
        w.write(d);
        if (p.offerDefs.at(i).isEmpty())
            continue;
        docs::links::LinkHead h;
        h.newId = d.sp.value(QStringLiteral("NewId")).toInt();
        h.oldId = d.sp.value(QStringLiteral("OldId")).toInt();
        h.trnId = d.spId;
        h.docId = d.sp.value(QStringLiteral("DocId")).toInt();
        h.docPref = d.sp.value(QStringLiteral("DocPref")).toString();
        h.docNo = d.sp.value(QStringLiteral("DocNo")).toDouble();
        h.docDate = db::fromIsoDate(d.sp.value(QStringLiteral("DocDate")));
        QList<docs::Row> lines;
        int srNo = 0;
        for (const docs::DocLine& l : d.lines) {
            docs::links::LinkLine o;
            o.prdId = l.det.value(QStringLiteral("PrdId")).toLongLong();
            o.qty = l.post.value(QStringLiteral("Qty")).toDouble();
            o.rate = l.det.value(QStringLiteral("Rate")).toDouble();
            o.srNo = ++srNo;
            lines << docs::links::LineRow(o, QStringLiteral("LnkNew2Ext"));
        }
        for (qint64 def : p.offerDefs.at(i)) {
            h.agQDefId = def;
            w.writeOffer(docs::links::OfferRow(h, d.sf1Id, today, today), lines);
        }
    }
    tr.commit();
}

// The rows that writing the documents added to a year, table by table (the
// tables empty in a new year), read before a clock starts.
struct TableRows {
    QString table;
    QStringList columns;
    QList<QVariantList> rows;
};
QList<TableRows> AddedRows(const db::ConnPtr& written, const db::ConnPtr& empty)
{
    QList<TableRows> out;
    auto model = db::Connection::openMemory();
    model->execScript(schema::schemaText(schema::DbKind::Year));
    for (auto t = model->query(QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite%' "
                                              "order by name"));
         t.next();) {
        const QString table = t.value(0).toString();
        auto n = empty->query(QStringLiteral("select count(*) from %1").arg(table));
        if (!n.next() || n.value(0).toLongLong() != 0)
            continue;
        TableRows tr;
        tr.table = table;
        for (auto rs = written->query(QStringLiteral("select * from %1").arg(table)); rs.next();) {
            if (tr.columns.isEmpty())
                for (int i = 0; i < rs.columnCount(); ++i)
                    tr.columns << rs.columnName(i);
            QVariantList row;
            row.reserve(tr.columns.size());
            for (int i = 0; i < tr.columns.size(); ++i)
                row << rs.value(i);
            tr.rows << row;
        }
        if (!tr.rows.isEmpty())
            out << tr;
    }
    return out;
}

// The same rows inserted bare in one transaction: on a file through a raw
// SQLite connection of its own (RawSqlite.h), a statement prepared once a
// table; on a server multi-row inserts through the program's layer.
void InsertBare(const db::ConnPtr& year, const QList<TableRows>& tables, const QString& file)
{
    if (!file.isEmpty()) {
        raw::Db db(file, true);
        db.exec("BEGIN IMMEDIATE");
        for (const TableRows& t : tables) {
            raw::Insert b(db, t.table, t.columns);
            for (const QVariantList& r : t.rows)
                b.add(r);
        }
        db.exec("COMMIT");
        return;
    }
    db::Transaction tr(year);
    for (const TableRows& t : tables) {
        db::InsertBatch b(year, t.table, t.columns);
        for (const QVariantList& r : t.rows)
            b.add(r);
        b.flush();
    }
    tr.commit();
}

qint64 RowCount(const QList<TableRows>& tables)
{
    qint64 n = 0;
    for (const TableRows& t : tables)
        n += t.rows.size();
    return n;
}

double Median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}
double Slowest(const QList<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int wanted = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20000;
    const int rounds = qMax(3, argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 3);
    // About 79 in 94 of the demo's stock documents are kinds the merge copies
    // (the production documents are not): a demo large enough to give `wanted`.
    const int scale = int(qint64(wanted) * 94 / 74) + 50;
    std::printf("merge of a demo company's masters and year into an empty company; load before: %s\n",
                qPrintable(LoadAverage()));
    for (bool server : {false, true}) {
        if (server && !TestOnServer())
            continue;
        const char* name = server ? "server" : "files";
        ScratchFolder srcDir(server);
        admin::DemoOptions o;
        o.scale = scale;
        o.password = QStringLiteral("bench-supervisor");
        o.yearStart = kYearStart;
        QElapsedTimer t;
        t.start();
        const admin::DemoResult src = admin::MakeDemo(srcDir.path(), o);
        std::printf("%-7s source: demo of %d stock documents (%lld posting lines) made in %.1f s\n", name, src.documents,
                    src.postingLines, t.elapsed() / 1000.0);
        std::fflush(stdout);

        QList<double> mergeS, writerS, bareS;
        Merged merged;
        int written = 0;
        qint64 bareRows = 0;
        for (int round = 0; round < rounds; ++round) {
            {
                ScratchFolder dir(server);
                const Company dst = EmptyCompany(dir.path());
                t.restart();
                merged = MergeAll(srcDir.path(), src, dst);
                mergeS << t.elapsed() / 1000.0;
            }
            {
                ScratchFolder dir(server);
                const Company dst = EmptyCompany(dir.path());
                Prepared p = ReadSource(srcDir.path(), src, dst.datSet);
                written = int(p.docs.size());
                t.restart();
                WriteAll(dst.year, std::move(p));
                writerS << t.elapsed() / 1000.0;
                // The rows the writer added, inserted bare into another empty year.
                ScratchFolder bareDir(server);
                const Company bare = EmptyCompany(bareDir.path());
                const QList<TableRows> rows = AddedRows(dst.year, bare.year);
                bareRows = RowCount(rows);
                t.restart();
                InsertBare(bare.year, rows, server ? QString() : YearFile(bare.folder, bare.oldId));
                bareS << t.elapsed() / 1000.0;
            }
            std::printf("%-7s round %d: merge %.1f s (%d notes and adjustments, %d orders and others), writer alone %.1f s "
                        "(%d documents), their %lld rows inserted bare %.1f s; load %s\n",
                        name, round + 1, mergeS.last(), merged.docs, merged.others, writerS.last(), written, bareRows,
                        bareS.last(), qPrintable(LoadAverage()));
            std::fflush(stdout);
        }
        std::printf("%-7s merge: median %.1f s, slowest %.1f s; writer alone: median %.1f s, slowest %.1f s; "
                    "ratio of medians %.2f (goal at most 3); bare insert of the writer's rows: median %.1f s, "
                    "merge / bare %.2f, writer / bare %.2f\n",
                    name, Median(mergeS), Slowest(mergeS), Median(writerS), Slowest(writerS),
                    Median(mergeS) / Median(writerS), Median(bareS), Median(mergeS) / Median(bareS),
                    Median(writerS) / Median(bareS));
        std::fflush(stdout);
    }
    std::printf("load after: %s\n", qPrintable(LoadAverage()));
    return 0;
}

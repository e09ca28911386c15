// The writer of document records against hand-written inserts of the same
// rows: N documents of 20 lines (header, lines, store posting, register row,
// two extra-field values) into an empty year file, one transaction for all,
// and the same N documents each in a transaction of its own (as saves run).
// The hand-written inserts take their keys from counters, as the demo used
// to, so the difference is the writer's whole cost: the largest-key reads,
// the column maps and the named parameters.
//
// On local files, and beside them on the server that QV_TEST_SERVER names,
// when it names one:
//
// usage: bench_docwriter [DOCUMENTS]   (default 5000)
//        scripts/test-server.sh build/bench/bench_docwriter [DOCUMENTS]
#include "records/DocWriter.h"
#include "platform/db/Server.h"
#include "schema/Schema.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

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

double run(const QString& path, int docs, bool writer, bool perDocument)
{
    db::removeDatabase(path);
    auto y = schema::openDb(path, schema::DbKind::Year, true);
    docs::DocWriter w(y);
    Keys k;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<db::Transaction> all;
    if (!perDocument)
        all = std::make_unique<db::Transaction>(y);
    for (int i = 1; i <= docs; ++i) {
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
    return double(t.nsecsElapsed()) / 1e3 / docs;  // microseconds a document
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int docs = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5000;
    std::printf("documents of %d lines: %d\n", kLines, docs);
    std::printf("%-8s %-36s %12s %12s\n", "back end", "", "writer", "hand-written");
    for (bool server : {false, true}) {
        if (server && !TestOnServer())
            continue;
        ScratchFolder dir(server);
        const QString path = dir.filePath(QStringLiteral("Y1.sdb"));
        const char* name = server ? "server" : "files";
        const double wa = run(path, docs, true, false), ha = run(path, docs, false, false);
        std::printf("%-8s %-36s %9.0f us %9.0f us\n", name, "one transaction for all, a document", wa, ha);
        const int few = qMin(docs, 500);
        const double wo = run(path, few, true, true), ho = run(path, few, false, true);
        std::printf("%-8s %-36s %9.0f us %9.0f us   (%d documents)\n", name, "a transaction each, a document", wo, ho, few);
        std::fflush(stdout);
    }
    return 0;
}

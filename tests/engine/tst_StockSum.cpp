// The stock summary (StkSum): kept by the document writer with the postings
// through writes, rewrites and deletes; the check and rebuild; a year made
// before the summary getting it when opened; the installation tool's check;
// the balances read from it against the posting lines themselves; and
// workstations killed in the middle of their saves.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "engine/Stock.h"
#include "engine/StockPass.h"
#include "engine/StockSum.h"
#include "engine/PostingFixture.h"
#include "records/DocWriter.h"
#include "schema/Schema.h"
#include "support/DispatchWorker.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

// The summary rows of a product as "date:kind:qty:lines", ordered.
QString rowsOf(qint64 prd)
{
    return RowsText(G.cnYear, QStringLiteral("select DocDate, DocId, Qty, Lines from StkSum where PrdId = ? and Lines <> 0 "
                                             "order by DocDate, DocId"),
                    {prd});
}

qint64 count(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnYear->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

}  // namespace

class TestStockSum : public QObject {
    Q_OBJECT

    std::unique_ptr<TestInstallation> inst;
    Postings post;
    QDate first, mid;

    docs::Document note(int kind, const QDate& date, const QList<QPair<qint64, double>>& lines)
    {
        docs::Document doc;
        doc.sp = {{QStringLiteral("NewId"), G.intNewId}, {QStringLiteral("OldId"), G.intOldId},
                  {QStringLiteral("DocId"), kind},       {QStringLiteral("DocPref"), QStringLiteral("S")},
                  {QStringLiteral("DocNo"), 1},          {QStringLiteral("DocDate"), date}};
        for (const auto& l : lines)
            doc.lines.append({{{QStringLiteral("PrdId"), l.first}, {QStringLiteral("Qty"), l.second}}, {}, {}});
        return doc;
    }
    void write(docs::Document& doc)
    {
        db::Transaction tr(G.cnYear);
        docs::DocWriter(G.cnYear).write(doc);
        tr.commit();
    }
    void verifyCheck()
    {
        const stocksum::CheckResult r = stocksum::check(G.cnYear);
        QVERIFY2(r.ok(), qPrintable(r.samples.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            return;   // a worker works on the installation it is given
        inst = std::make_unique<TestInstallation>(200);
        first = G.dtFrDt;
        mid = first.addMonths(4).addDays(3);
    }
    void cleanupTestCase() { inst.reset(); }

    // Not a test: the worker's entry (see support/DispatchWorker.h).
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(RunDispatchWorker());
    }

    // A document written, rewritten with other lines, another date and kind,
    // and erased: the summary follows each step, and a row whose last line
    // goes holds exactly 0.
    void writerKeepsTheSummary()
    {
        const qint64 a = post.newProduct(), b = post.newProduct();
        const QString d1 = mid.toString(Qt::ISODate), d2 = mid.addDays(1).toString(Qt::ISODate);
        docs::Document doc = note(128, mid, {{a, 2.5}, {a, 0.1}, {b, 4}});
        write(doc);
        QCOMPARE(rowsOf(a), QStringLiteral("%1:128:2.6:2").arg(d1));
        QCOMPARE(rowsOf(b), QStringLiteral("%1:128:4.0:1").arg(d1));

        // A second document of the same day and kind adds to the same row.
        docs::Document other = note(128, mid, {{a, 0.2}});
        write(other);
        QCOMPARE(rowsOf(a), QStringLiteral("%1:128:2.8:3").arg(d1));

        // Rewritten: another date, kind and lines.
        doc.sp[QStringLiteral("DocDate")] = mid.addDays(1);
        doc.sp[QStringLiteral("DocId")] = 125;
        doc.lines = note(125, mid, {{a, 7}}).lines;
        write(doc);
        QCOMPARE(rowsOf(a), QStringLiteral("%1:128:0.2:1 %2:125:7.0:1").arg(d1, d2));
        QCOMPARE(rowsOf(b), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from StkSum where PrdId = ? and Lines = 0 and Qty = 0"), {b}), 1);

        // Erased, and the other removed through the same writer.
        {
            db::Transaction tr(G.cnYear);
            docs::DocWriter w(G.cnYear);
            w.erase(doc.spId);
            w.erase(other.spId);
            tr.commit();
        }
        QCOMPARE(rowsOf(a), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from StkSum where PrdId = ? and Qty <> 0"), {a}), 0);
        // The stock pass names no product whose lines are all gone.
        StockPassRequest req{G.intNewId, G.intOldId, first, first, G.dtToDt, {}, {a, b}};
        QVERIFY(ReadStockFigures(G.cnYear, req).isEmpty());
        // Postings alone (no header), rewritten by their key.
        docs::Document bare = note(83, mid, {{b, 3}});
        bare.header = false;
        write(bare);
        bare.lines = note(83, mid, {{b, 5}, {b, 1}}).lines;
        write(bare);
        QCOMPARE(rowsOf(b), QStringLiteral("%1:83:6.0:2").arg(d1));
        verifyCheck();
        QCOMPARE(GetOpClStk(mid, mid, b, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId), 6.0);
    }

    // A write outside the writer is found by the check and mended by rebuild;
    // the balance reads the summary, so it follows only after the rebuild.
    void checkFindsDifferencesAndRebuildMends()
    {
        const qint64 a = post.newProduct(), b = post.newProduct();
        post.store(125, mid, b, 4);
        post.store(125, mid, a, 10);
        verifyCheck();
        const qint64 sf1 = count(QStringLiteral("select max(SF1Id) from SF1"));
        G.cnYear->exec(QStringLiteral("insert into SF2 (SF2Id, SF1Id, SrNo, PrdId, Qty) values (?, ?, 2, ?, 5)"),
                       {count(QStringLiteral("select max(SF2Id) + 1000 from SF2")), sf1, a});
        G.cnYear->exec(QStringLiteral("update StkSum set Qty = Qty + 1 where PrdId = ?"), {b});
        // a's day row and month row, b's day row.
        stocksum::CheckResult r = stocksum::check(G.cnYear);
        QCOMPARE(r.differences, 3);
        QCOMPARE(r.samples.size(), 3);
        QVERIFY2(r.samples.join(QLatin1Char(' ')).contains(QStringLiteral("product %1, company %2, year %3, month %4: months off by -5 in -1 lines")
                                                               .arg(a).arg(G.intNewId).arg(G.intOldId).arg(mid.toString(QStringLiteral("yyyy-MM")))),
                 qPrintable(r.samples.join(' ')));
        QVERIFY2(r.samples.join(QLatin1Char(' ')).contains(QStringLiteral("product %1,").arg(a)), qPrintable(r.samples.join(' ')));
        QCOMPARE(GetOpClStk(mid, mid, a, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId), 10.0);
        stocksum::rebuild(G.cnYear);
        verifyCheck();
        QCOMPARE(GetOpClStk(mid, mid, a, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId), 15.0);
        r = stocksum::check(G.cnYear);
        QCOMPARE(r.postingLines, count(QStringLiteral("select count(*) from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id "
                                                        "where SF2.PrdId is not null and SF1.DocDate is not null")));
        // The summary is written only inside a transaction.
        QVERIFY_THROWS_EXCEPTION(db::DbError, stocksum::addPosting(G.cnYear, sf1));
    }

    // Every balance and class quantity of a product read from the summary
    // equals the same sum over the posting lines with their headers, for
    // every kind list the engine uses, at dates through the year.
    void summaryReadsEqualThePostings()
    {
        auto direct = [](const QString& kindCond, qint64 prd, const QDate& from, const QDate& upTo) {
            return Val(GetFldVal(G.cnYear,
                                 QStringLiteral("select sum(SF2.Qty) from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF2.PrdId = ? "
                                                "and SF1.NewId = ? and SF1.OldId = ? and SF1.DocDate >= ? and SF1.DocDate < ? and ")
                                     + kindCond,
                                 {prd, G.intNewId, G.intOldId, from, upTo}));
        };
        auto opening = [](qint64 prd) {
            return Val(GetFldVal(G.cnYear, QStringLiteral("select sum(Qty) from OpStk where PrdId = ? and NewId = ? and OldId = ?"),
                                 {prd, G.intNewId, G.intOldId}));
        };
        const QString rec = StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::BalanceReceipts());
        const QString iss = StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::BalanceIssues());
        MsgRecorder msgs;
        int compared = 0;
        for (qint64 prd = 1; prd <= 40; prd += 3) {
            for (int m = 0; m < 12; m += 2) {
                const QDate d = first.addMonths(m).addDays(prd % 27);
                const double want = opening(prd) + direct(rec, prd, first, d.addDays(1)) - direct(iss, prd, first, d.addDays(1));
                QVERIFY(qAbs(GetOpClStk(d, d, prd, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId) - want) < 1e-6);
                const double wantOp = opening(prd) + direct(rec, prd, first, d) - direct(iss, prd, first, d);
                QVERIFY(qAbs(GetOpClStk(d, d, prd, G.cnYear, QStringLiteral("OP"), G.intNewId, G.intOldId) - wantOp) < 1e-6);
                for (const QString& cls : StockKinds::MovementClasses()) {
                    const QString cond = StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::MovementClass(cls));
                    QVERIFY(qAbs(GetStkQtyByKind(first, d, prd, G.cnYear, cls, G.intNewId, G.intOldId)
                                 - direct(cond, prd, first, d.addDays(1))) < 1e-6);
                }
                for (const char* cls : {"PDN", "EXC", "SHT"}) {
                    const QString cond = StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::DocTypeClass(QLatin1String(cls)));
                    QVERIFY(qAbs(GetStkQtyByDocType(first, d, prd, G.cnYear, QLatin1String(cls), G.intNewId, G.intOldId, QString())
                                 - direct(cond, prd, first, d.addDays(1))) < 1e-6);
                }
                ++compared;
            }
        }
        QVERIFY(compared > 50);
        // The stock pass over every product gives the same balances.
        const QDate d = first.addMonths(7);
        StockPassRequest req{G.intNewId, G.intOldId, first, d, G.dtToDt, {StockKinds::MovementClass(QStringLiteral("REC"))}, {}};
        const QHash<qint64, StockFigures> pass = ReadStockFigures(G.cnYear, req);
        QVERIFY(pass.size() > 20);
        for (auto it = pass.constBegin(); it != pass.constEnd(); ++it) {
            QVERIFY(qAbs(it->op - GetOpClStk(d, d, it.key(), G.cnYear, QStringLiteral("OP"), G.intNewId, G.intOldId)) < 1e-6);
            QVERIFY(qAbs(it->cl - GetOpClStk(G.dtToDt, G.dtToDt, it.key(), G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId))
                    < 1e-6);
            QVERIFY(qAbs(it->sums.at(0) - GetStkQtyByKind(d, G.dtToDt, it.key(), G.cnYear, QStringLiteral("REC"), G.intNewId,
                                                          G.intOldId))
                    < 1e-6);
        }
        // Each form of the pass: the balance alone, a period from the year's
        // first day (no opening read), a list of no kinds among others; and
        // the days of a period add up to the period's movement.
        struct Shape {
            QDate from;
            QList<KindList> sums;
        };
        const KindList recK = StockKinds::MovementClass(QStringLiteral("REC")), issK = StockKinds::MovementClass(QStringLiteral("ISS"));
        const QList<Shape> shapes{{d, {}}, {first, {}}, {first, {recK, KindList(), issK}}, {d, {KindList(), issK, recK}}};
        for (const Shape& s : shapes) {
            StockPassRequest r{G.intNewId, G.intOldId, first, s.from, G.dtToDt, s.sums, {}};
            const QHash<qint64, StockFigures> figures = ReadStockFigures(G.cnYear, r);
            QVERIFY(figures.size() > 20);
            for (auto it = figures.constBegin(); it != figures.constEnd(); ++it) {
                // (On the year's first day the balance routine answers "unknown" for a product without opening rows.)
                const double op = s.from == first ? Val(GetFldVal(G.cnYear, QStringLiteral("select coalesce(sum(Qty), 0) from OpStk "
                                                                                            "where PrdId = ? and NewId = ? and OldId = ?"),
                                                                  {it.key(), G.intNewId, G.intOldId}))
                                                  : GetOpClStk(s.from, s.from, it.key(), G.cnYear, QStringLiteral("OP"), G.intNewId,
                                                               G.intOldId);
                QVERIFY2(qAbs(it->op - op) < 1e-6, qPrintable(QStringLiteral("product %1 from %2: %3 against %4")
                                                                  .arg(it.key()).arg(s.from.toString(Qt::ISODate)).arg(it->op).arg(op)));
                QVERIFY(qAbs(it->cl - GetOpClStk(G.dtToDt, G.dtToDt, it.key(), G.cnYear, QStringLiteral("CL"), G.intNewId,
                                                 G.intOldId))
                        < 1e-6);
                QCOMPARE(it->sums.size(), s.sums.size());
                for (int i = 0; i < s.sums.size(); ++i) {
                    const double want = s.sums.at(i).isEmpty() ? 0.0
                                        : GetStkQtyByKind(s.from, G.dtToDt, it.key(), G.cnYear, s.sums.at(i) == recK ? QStringLiteral("REC")
                                                                                                                : QStringLiteral("ISS"),
                                                          G.intNewId, G.intOldId);
                    QVERIFY(qAbs(it->sums.at(i) - want) < 1e-6);
                }
            }
            // The days read by product: the same opening, and days that add
            // up to the period's movement; a few products read by key
            // give the same as every product.
            QHash<qint64, double> moved, received;
            const QHash<qint64, ProductDays> days = ReadStockDays(G.cnYear, r);
            for (auto it = days.constBegin(); it != days.constEnd(); ++it) {
                QVERIFY(qAbs(it->op - figures.value(it.key()).op) < 1e-6);
                for (qsizetype k = 0; k < it->days.size(); ++k) {
                    const StockDay& day = it->days.at(k);
                    QVERIFY(day.day >= s.from && day.day <= G.dtToDt);
                    QCOMPARE(day.text, day.day.toString(Qt::ISODate));
                    moved[it.key()] += day.balanceMove;
                    if (!s.sums.isEmpty())
                        received[it.key()] += it->sum(k, int(s.sums.indexOf(recK)));
                }
            }
            StockPassRequest few = r;
            few.products = QList<qint64>(days.keyBegin(), days.keyEnd()).mid(0, 7);
            const QHash<qint64, ProductDays> some = ReadStockDays(G.cnYear, few);
            QCOMPARE(some.size(), few.products.size());
            for (auto it = some.constBegin(); it != some.constEnd(); ++it) {
                QVERIFY(qAbs(it->op - days.value(it.key()).op) < 1e-9);
                QCOMPARE(it->days.size(), days.value(it.key()).days.size());
            }
            for (auto it = figures.constBegin(); it != figures.constEnd(); ++it) {
                QVERIFY(qAbs(moved.value(it.key()) - (it->cl - it->op)) < 1e-6);
                if (!s.sums.isEmpty())
                    QVERIFY(qAbs(received.value(it.key()) - it->sums.at(s.sums.indexOf(recK))) < 1e-6);
            }
        }
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        // The demo's postings reach most classes.
        QVERIFY(count(QStringLiteral("select count(distinct DocId) from StkSum")) > 10);
    }

    // The balance reads whole months from the month rows and the days at the
    // ends from the day rows: at the edges of months, and with a year that
    // starts in the middle of a month, it equals the sum over the postings;
    // the balances of several products read at once equal them one by one.
    void balancesAtTheEdgesOfMonths()
    {
        const qint64 a = post.newProduct(), b = post.newProduct();
        // Postings on the first and last days of months, and one of a kind
        // that moves no balance (85, the opening stock's).
        const QDate m1 = first.addMonths(2), m2 = first.addMonths(3);
        post.store(125, first, a, 100);
        post.store(125, m1, a, 10);
        post.store(128, m1.addDays(-1), a, 1);
        post.store(128, m2.addDays(-1), a, 2);
        post.store(125, m2, a, 20);
        post.store(85, m2, a, 1000);
        post.store(125, m1.addDays(14), b, 7);
        verifyCheck();
        auto direct = [](qint64 prd, const QDate& from, const QDate& upTo) {
            const QString rec = StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::BalanceReceipts());
            const QString iss = StockKinds::InClause(QStringLiteral("SF1.DocId"), StockKinds::BalanceIssues());
            return Val(GetFldVal(G.cnYear,
                                 QStringLiteral("select coalesce((select sum(Qty) from OpStk where PrdId = ? and NewId = ? and OldId = ?), 0) "
                                                "+ coalesce(sum(case when %1 then SF2.Qty when %2 then -SF2.Qty else 0 end), 0) "
                                                "from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF2.PrdId = ? and SF1.NewId = ? "
                                                "and SF1.OldId = ? and SF1.DocDate >= ? and SF1.DocDate < ?")
                                     .arg(rec, iss),
                                 {prd, G.intNewId, G.intOldId, prd, G.intNewId, G.intOldId, from, upTo}));
        };
        const QDate yearStart = G.dtFrDt;
        // The year from its first day, and from the middle of its first and third months.
        for (const QDate& start : {first, first.addDays(10), m1.addDays(-1)}) {
            G.dtFrDt = start;
            for (const QDate& d : {start, first, m1.addDays(-1), m1, m1.addDays(1), m1.addDays(14), m2.addDays(-1), m2,
                                   m2.addDays(1), m2.addMonths(1).addDays(-1), G.dtToDt}) {
                const QString at = QStringLiteral("year from %1, on %2").arg(start.toString(Qt::ISODate), d.toString(Qt::ISODate));
                for (qint64 prd : {a, b}) {
                    QVERIFY2(qAbs(ClosingStockOrThrow(d, prd, G.cnYear) - direct(prd, start, d.addDays(1))) < 1e-9, qPrintable(at));
                    QVERIFY2(qAbs(OpeningStockOrThrow(d, prd, G.cnYear) - direct(prd, start, d)) < 1e-9, qPrintable(at));
                }
                const QHash<qint64, double> both = ClosingStocksOrThrow(d, {a, b, a, 999999}, G.cnYear);
                QCOMPARE(both.size(), 3);
                QCOMPARE(both.value(999999, -1.0), 0.0);
                for (qint64 prd : {a, b})
                    QVERIFY2(qAbs(both.value(prd) - direct(prd, start, d.addDays(1))) < 1e-9, qPrintable(at));
                // The stock pass over periods that start and end inside and at
                // the edges of months, for a list of products and for every
                // product, with and without kind lists to sum.
                const KindList recK = StockKinds::MovementClass(QStringLiteral("REC"));
                for (const QDate& from : {start, m1, m1.addDays(1), m2.addDays(-1)}) {
                    if (from > d)
                        continue;
                    for (const QList<qint64>& list : {QList<qint64>{a, b}, QList<qint64>()}) {
                        for (const QList<KindList>& sums : {QList<KindList>(), QList<KindList>{recK}}) {
                            const StockPassRequest r{G.intNewId, G.intOldId, start, from, d, sums, list};
                            const QHash<qint64, StockFigures> figures = ReadStockFigures(G.cnYear, r);
                            const QString what = at + QStringLiteral(", from %1, %2 products, %3 lists")
                                                          .arg(from.toString(Qt::ISODate))
                                                          .arg(list.size())
                                                          .arg(sums.size());
                            const QHash<qint64, ProductDays> days = ReadStockDays(G.cnYear, r);
                            for (qint64 prd : {a, b}) {
                                const StockFigures f = figures.value(prd);
                                QVERIFY2(qAbs(f.cl - direct(prd, start, d.addDays(1))) < 1e-9, qPrintable(what));
                                QVERIFY2(qAbs(f.op - direct(prd, start, std::max(from, start))) < 1e-9, qPrintable(what));
                                // The days: the same opening, and its days end at the closing.
                                const ProductDays pd = days.value(prd);
                                double cl = pd.op;
                                for (const StockDay& day : pd.days)
                                    cl += day.balanceMove;
                                QVERIFY2(qAbs(pd.op - f.op) < 1e-9 && qAbs(cl - f.cl) < 1e-9, qPrintable(what));
                            }
                        }
                    }
                }
            }
        }
        G.dtFrDt = yearStart;
        QCOMPARE(ClosingStockOrThrow(G.dtToDt, a, G.cnYear), 127.0);
        QVERIFY(ClosingStocksOrThrow(G.dtToDt, {}, G.cnYear).isEmpty());
    }

    // A year file made before the summary: opening it adds the table, filled
    // from the postings.
    void yearWithoutTheSummaryGetsItWhenOpened()
    {
        const qint64 rows = count(QStringLiteral("select count(*) from StkSum where Lines <> 0"));
        const qint64 months = count(QStringLiteral("select count(*) from StkMonth where Lines <> 0"));
        QVERIFY(rows > 100 && months > 50);
        // The day rows alone, the month rows alone (filled from the day rows), both.
        for (const QStringList& gone : {QStringList{QStringLiteral("StkSum")}, QStringList{QStringLiteral("StkMonth")},
                                        QStringList{QStringLiteral("StkSum"), QStringLiteral("StkMonth")}}) {
            for (const QString& t : gone)
                G.cnYear->execScript(QStringLiteral("drop table ") + t);
            G.cnYear->setSchemaVersion(1);
            schema::apply(G.cnYear, schema::DbKind::Year);
            QCOMPARE(count(QStringLiteral("select count(*) from StkSum where Lines <> 0")), rows);
            QCOMPARE(count(QStringLiteral("select count(*) from StkMonth where Lines <> 0")), months);
            verifyCheck();
        }
    }

    // A year whose summary was summed in doubles (made before the exact
    // sums, without their Exact column) carries the noise of its additions;
    // the check, now exact, tells the smallest of it, and opening the year
    // sums the summary again from the postings.
    void yearSummedInDoublesIsSummedAgainWhenOpened()
    {
        const qint64 rows = count(QStringLiteral("select count(*) from StkSum where Lines <> 0"));
        const qint64 months = count(QStringLiteral("select count(*) from StkMonth where Lines <> 0"));
        G.cnYear->exec(QStringLiteral("update StkSum set Qty = Qty + 0.000001 where Lines <> 0"));
        G.cnYear->exec(QStringLiteral("update StkMonth set Qty = Qty - 0.000001 where Lines <> 0"));
        QCOMPARE(stocksum::check(G.cnYear).differences, rows + months);
        for (const char* t : {"StkSum", "StkMonth"})
            G.cnYear->execScript(QStringLiteral("alter table %1 drop column Exact").arg(QLatin1String(t)));
        G.cnYear->setSchemaVersion(1);
        schema::apply(G.cnYear, schema::DbKind::Year);
        QCOMPARE(count(QStringLiteral("select count(*) from StkSum where Lines <> 0")), rows);
        QCOMPARE(count(QStringLiteral("select count(*) from StkMonth where Lines <> 0")), months);
        verifyCheck();
    }

    // quorvel-admin stockcheck: status 0 when equal, 1 when not; --rebuild mends.
    void installationToolChecks()
    {
        const QString tool = QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin");
        auto run = [&](const QStringList& extra, QByteArray* out) {
            ChildProcess p;
            p.start(tool, QStringList{QStringLiteral("stockcheck"), inst->folder(), QString::number(G.intOldId)} + extra);
            if (!p.waitForFinished(kProgramWaitMs))
                return -1;
            *out = p.readAllStandardOutput() + p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray out;
        QCOMPARE(run({}, &out), 0);
        QVERIFY2(out.contains("equals the postings"), out.constData());
        G.cnYear->exec(QStringLiteral("update StkSum set Qty = Qty + 2 where PrdId = (select max(PrdId) from StkSum)"));
        QCOMPARE(run({}, &out), 1);
        QVERIFY2(out.contains("DIFFERS") && out.contains("product "), out.constData());
        QCOMPARE(run({QStringLiteral("--rebuild")}, &out), 0);
        QVERIFY2(out.contains("Rebuilt from the postings: equals the postings"), out.constData());
        verifyCheck();
        QCOMPARE(run({QStringLiteral("--bogus")}, &out), 2);
    }

    // Workstations killed at random moments of their saves: whatever a killed
    // save left, the summary equals the postings and the next saves go on.
    void killedWorkstationsLeaveTheSummaryWhole()
    {
        // The workers' plain notes need an installation without the demo's
        // required extra fields.
        auto own = std::make_unique<TestInstallation>(0);
        TestInstallation* inst = own.get();
        // The workers' temporary folder, to see that a killed one leaves nothing there.
        QTemporaryDir tmp, runtime;
        QVERIFY(tmp.isValid() && runtime.isValid());
        QProcessEnvironment workerEnv;
        workerEnv.insert(QStringLiteral("TMPDIR"), tmp.path());
        workerEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QRandomGenerator rng(32);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<QProcess>> workers;
            for (int i = 0; i < 1 + round % 2; ++i) {
                workers.push_back(
                    StartDispatchWorker(*inst, {128, 400, QStringLiteral("K%1/").arg(round), 1000, QStringLiteral("0"), workerEnv}));
                QVERIFY(workers.back()->waitForStarted(kProgramWaitMs));
            }
            const qint64 before = count(QStringLiteral("select count(*) from SF2"));
            // Until some saves went through, then a little more.
            QElapsedTimer t;
            t.start();
            // (A loaded machine may take a while to start a workstation.)
            auto running = [&] {
                for (auto& w : workers)
                    if (w->state() != QProcess::Running)
                        return false;
                return true;
            };
            while (count(QStringLiteral("select count(*) from SF2")) < before + 5 + round * 5 && t.elapsed() < kProgramWaitMs && running())
                QThread::msleep(5);
            QThread::msleep(rng.bounded(40));
            for (auto& w : workers) {
                ::kill(pid_t(w->processId()), SIGKILL);
                QVERIFY(w->waitForFinished(kProgramWaitMs));
                QThread::msleep(rng.bounded(15));
            }
            QByteArray said;
            for (auto& w : workers)
                said += QByteArray("[worker: exit ") + QByteArray::number(w->exitCode()) + " status "
                        + QByteArray::number(int(w->exitStatus())) + " after " + QByteArray::number(t.elapsed()) + " ms] "
                        + w->readAllStandardOutput() + w->readAllStandardError();
            QVERIFY2(count(QStringLiteral("select count(*) from SF2")) > before, said.right(2000).constData());
            verifyCheck();
            const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left by killed workers: ") + left.join(QLatin1Char(' '))));
        }
        // A workstation after them saves normally, the summary still whole.
        auto next = StartDispatchWorker(*inst, {128, 3, QStringLiteral("K9/"), 5000});
        QVERIFY(next->waitForFinished(kProgramWaitMs));
        const QByteArray text = next->readAllStandardOutput();
        const DispatchWorkerOutput r = ReadDispatchWorkerOutput(text);
        QVERIFY2(next->exitCode() == 0 && r.done && r.saved.size() == 3, text.constData());
        verifyCheck();
        own.reset();
        this->inst->open();
    }
};

QV_TEST_MAIN(TestStockSum)
#include "tst_StockSum.moc"

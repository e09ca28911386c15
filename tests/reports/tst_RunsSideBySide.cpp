// Report runs of several workstations on one work store, files and server:
// a second workstation (this program started again) fills a long run, and
// the runs started meanwhile here complete with the rows they have alone;
// a run being deleted holds nobody up; the runs of a process that ended
// are removed, a live one's never.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/db/FastRows.h"
#include "reports/PrdnRuns.h"
#include "reports/StkLdgRun.h"
#include "reports/StkReportRuns.h"
#include "reports/WorkRuns.h"
#include "support/DispatchWorker.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

// The work store's busy timeout here: a run held up for longer than a
// moment by another workstation's run would fail within it (and a wait
// past it, twelve times as long, reports Busy).
constexpr int kBusyMs = 200;

const QList<db::RunTable> kLedger{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};
const QList<db::RunTable> kDateWise{{QStringLiteral("StkMntDtPrd"), QStringLiteral("STDID")}};
const QList<db::RunTable> kPosition{{QStringLiteral("StkPos"), QStringLiteral("StkPosId")}};
const QList<db::RunTable> kValuation{{QStringLiteral("TempTbl1"), QStringLiteral("TempTbl1Id")}};
const QList<db::RunTable> kProduction{{QStringLiteral("Prdn1"), QStringLiteral("ReportId")},
                                      {QStringLiteral("Prdn2"), QStringLiteral("ReportId")}};

// Rows of a production run (Prdn2) written under keys of the run's own
// blocks, as the production report writes them.
int writeKeyedRows(qint32 id, int n)
{
    db::RunWrite t(G.cnWork, id, kProduction);
    workruns::RunKeys keys(t, G.cnWork, QStringLiteral("Prdn2"), QStringLiteral("Prdn2Id"));
    db::RowWriter out(G.cnWork, QStringLiteral("Prdn2"), {QStringLiteral("Prdn2Id"), QStringLiteral("ReportId"), QStringLiteral("PrdId")},
                      500);
    for (int i = 0; i < n; ++i) {
        out.add(keys.next()).add(qint64(id)).add(qint64(i));
        out.endRow();
    }
    out.flush();
    t.commit();
    return n;
}

QList<db::RunTable> tablesOf(const QString& job)
{
    if (job == QLatin1String("datewise"))
        return kDateWise;
    if (job == QLatin1String("keys"))
        return kProduction;
    return kLedger;   // "ledger", "bulk"
}

StkMntConnections stockConns() { return {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}; }
PrdnRunConnections prdnConns() { return {G.cnYear, G.cnMst, G.cnWork, G.intNewId, G.intOldId, G.dtFrDt}; }

QList<qint64> allProducts()
{
    QList<qint64> out;
    auto rs = G.cnMst->query(QStringLiteral("select PrdId from PrdMst where NewId = ? order by PrdId"), {G.intNewId});
    while (rs.next())
        out << rs.value(0).toLongLong();
    return out;
}

// Fills one run of a kind under `id`; the ledger and the date-wise movement
// list every product `times` times (a product listed twice gives its rows
// twice), which makes a run as long as a large company's.
int fill(const QString& kind, qint32 id, const std::function<void(int, int)>& progress = {}, int times = 1)
{
    const QDate to = G.dtFrDt.addYears(1).addDays(-1);
    if (kind == QLatin1String("ledger") || kind == QLatin1String("product")) {
        StkLdgOptions o;
        o.form = kind == QLatin1String("ledger") ? LedgerForm::Tree : LedgerForm::Product;
        o.from = G.dtFrDt;
        o.to = to;
        const QList<qint64> all = allProducts();
        for (int i = 0; i < times; ++i)
            o.products += all;
        if (kind == QLatin1String("product"))
            o.products = {all.value(3)};
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        return FillStkLdgr(o, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, progress);
    }
    if (kind == QLatin1String("datewise")) {
        StkDtPrdOptions o;
        o.from = G.dtFrDt;
        o.to = to;
        const QList<qint64> all = allProducts();
        for (int i = 0; i < times; ++i)
            for (qint64 p : all)
                o.products.append({p, QStringLiteral("P%1").arg(p)});
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        return FillStkMntDtPrd(o, id, stockConns(), progress);
    }
    if (kind == QLatin1String("position")) {
        StkPosOptions o;
        o.asOn = to;
        auto rs = G.cnMst->query(QStringLiteral("select PrdGrpId from PrdGrpMst where NewId = ? order by PrdGrpId"), {G.intNewId});
        while (rs.next())
            o.groupIds << rs.value(0).toLongLong();
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        return FillStkPos(o, id, stockConns(), progress);
    }
    if (kind == QLatin1String("valuation")) {
        StkValOptions o;
        o.to = to;
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        return FillTempTbl1(o, id, stockConns(), progress);
    }
    PrdnOptions o;
    o.from = G.dtFrDt;
    o.to = to;
    const PrdnResult r = FillPrdnRun(o, id, prdnConns(), progress);
    return r.receipts + r.issues + r.inputs;
}

// A run's rows as text, without its id and keys.
QString rowsOf(const QString& kind, qint32 id)
{
    if (kind == QLatin1String("ledger") || kind == QLatin1String("product"))
        return RowsText(G.cnWork,
                        QStringLiteral("select TempId, PrdId, DocDate, DocNo, DocType, RctQty, IsuQty, ClStk from StkLdgr "
                                       "where SLId = ? order by TempId"),
                        {id});
    if (kind == QLatin1String("datewise"))
        return RowsText(G.cnWork,
                        QStringLiteral("select PrdId, DocDate, OpQty, RctQty, IsuQty, ClStk from StkMntDtPrd where STDID = ? "
                                       "order by PrdId, DocDate"),
                        {id});
    if (kind == QLatin1String("position"))
        return RowsText(G.cnWork,
                        QStringLiteral("select PrdId, BalStk, MinLevel, MaxLevel, Dificit, OverStk from StkPos where StkPosId = ? "
                                       "order by PrdId"),
                        {id});
    if (kind == QLatin1String("valuation"))
        return RowsText(G.cnWork,
                        QStringLiteral("select PrdGrpId, PrdId, BalQty, Rate, TotQty from TempTbl1 where TempTbl1Id = ? order by PrdId"),
                        {id});
    return RowsText(G.cnWork, QStringLiteral("select DocDate, DocNo, PrdId, Qty, Rate, Id1 from Prdn1 where ReportId = ? order by Prdn1Id"),
                    {id}) +
           QLatin1Char('|') +
           RowsText(G.cnWork,
                    QStringLiteral("select DocDate, DocNo, PrdId, OpStk, RctQty, Qty, Rate, BOMQty, Id1 from Prdn2 "
                                   "where ReportId = ? order by Prdn2Id"),
                    {id});
}

QList<db::RunTable> mainTables(const QString& kind)
{
    if (kind == QLatin1String("ledger") || kind == QLatin1String("product"))
        return kLedger;
    if (kind == QLatin1String("datewise"))
        return kDateWise;
    if (kind == QLatin1String("position"))
        return kPosition;
    if (kind == QLatin1String("valuation"))
        return kValuation;
    return kProduction;
}

qint64 count(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnWork->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// The second workstation: QV_RUNS_JOB is the run it fills ("ledger",
// "datewise", "bulk": QV_RUNS_ROWS rows of a ledger run written straight,
// "keys": QV_RUNS_ROWS rows of a production run under keys of its own, or
// "reserve": a ledger run's id and no rows);
// the ledger and the date-wise movement last at least QV_RUNS_SLOW_MS:
// runs that list every product as many times as makes each last about 0.6
// of it, one after another under the same id. It prints "reserving",
// "reserved ID", "writing" once its run begins, "lasted MS", "filled N",
// then waits for a line on its input and deletes its run ("deleted after
// MS").
int runWorker()
{
    OpenWorkerInstallation();
    G.cnWork->setBusyTimeout(kBusyMs);
    const QString job = qEnvironmentVariable("QV_RUNS_JOB");
    const int slowMs = qEnvironmentVariableIntValue("QV_RUNS_SLOW_MS");
    const QList<db::RunTable> tables = tablesOf(job);
    try {
        say("reserving");
        const qint32 id = workruns::Reserve(G.cnWork, tables);
        std::printf("reserved %d\n", id);
        std::fflush(stdout);
        int rows = 0;
        if (job == QLatin1String("reserve")) {
            // Only the id: the run is deleted when asked.
        } else if (job == QLatin1String("bulk")) {
            const int n = qEnvironmentVariableIntValue("QV_RUNS_ROWS");
            db::RunWrite t(G.cnWork, id, tables);
            db::RowWriter out(G.cnWork, QStringLiteral("StkLdgr"),
                              {QStringLiteral("SLId"), QStringLiteral("TempId"), QStringLiteral("PrdId"), QStringLiteral("PrdName"),
                               QStringLiteral("DocNo")},
                              500);
            for (rows = 0; rows < n; ++rows) {
                out.add(qint64(id)).add(qint64(rows + 1)).add(qint64(rows % 97)).add(QStringLiteral("Bulk product"));
                out.add(QStringLiteral("B/%1").arg(rows));
                out.endRow();
            }
            out.flush();
            t.commit();
        } else if (job == QLatin1String("keys")) {
            say("writing");
            rows = writeKeyedRows(id, qEnvironmentVariableIntValue("QV_RUNS_ROWS"));
        } else {
            // How many times the products are listed for the run to last
            // about slowMs on this machine: timed runs of growing length.
            int times = 1;
            if (slowMs > 0) {
                for (times = 16;; times *= 4) {
                    QElapsedTimer t;
                    t.start();
                    fill(job, id, {}, times);
                    const qint64 took = std::max<qint64>(1, t.elapsed());
                    db::deleteRunRows(G.cnWork, id, tables);
                    if (took >= slowMs / 16 || times >= (1 << 16)) {
                        times = int(std::clamp<qint64>(qint64(times) * slowMs * 6 / 10 / took, 1, 1 << 20));
                        break;
                    }
                }
            }
            // Runs of about 0.6 slowMs each, one after another under the
            // same id, until slowMs has passed: the run lasts that long even
            // when the machine gets quicker than it was when timed.
            say("writing");
            QElapsedTimer began;
            began.start();
            do
                rows = fill(job, id, {}, times);
            while (slowMs > 0 && began.elapsed() < slowMs);
            std::printf("lasted %lld\n", began.elapsed());
        }
        std::printf("filled %d\n", rows);
        std::fflush(stdout);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
        QElapsedTimer deleting;
        deleting.start();
        workruns::Delete(G.cnWork, id, tables);
        std::printf("deleted after %lld\n", deleting.elapsed());
        std::fflush(stdout);
        return 0;
    } catch (const db::DbError& e) {
        std::printf("error: %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
}

// Reads a worker's output until a line that starts with `what` (true), or
// it ended or the time passed (false); every line read goes to `log`.
bool waitForLine(QProcess& p, const QByteArray& what, QByteArray* log, int ms = 120000, QByteArray* line = nullptr)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        while (p.canReadLine()) {
            const QByteArray l = p.readLine().trimmed();
            *log += l + '\n';
            if (l.startsWith(what)) {
                if (line)
                    *line = l;
                return true;
            }
        }
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            return false;
        p.waitForReadyRead(50);
    }
    return false;
}

}  // namespace

class TestRunsSideBySide : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // Each kind's rows when run alone.
    QMap<QString, QString> alone;
    const QStringList mainKinds{QStringLiteral("position"), QStringLiteral("valuation"), QStringLiteral("product"),
                                QStringLiteral("production")};

    // One run of a kind here: reserved, filled, its rows read, deleted.
    QString runHere(const QString& kind)
    {
        const qint32 id = workruns::Reserve(G.cnWork, mainTables(kind));
        fill(kind, id);
        const QString rows = rowsOf(kind, id);
        workruns::Delete(G.cnWork, id, mainTables(kind));
        return rows;
    }

    std::unique_ptr<QProcess> startWorker(const QString& job, int slowMs, int rows = 0)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_RUNS_JOB"), job);
        env.insert(QStringLiteral("QV_RUNS_SLOW_MS"), QString::number(slowMs));
        env.insert(QStringLiteral("QV_RUNS_ROWS"), QString::number(rows));
        return StartWorker(*inst, QStringLiteral("worker"), env);
    }

    static void finish(QProcess& p, QByteArray* log)
    {
        p.write("close\n");
        p.closeWriteChannel();
        QVERIFY2(waitForLine(p, "deleted", log), log->constData());
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

    // While another workstation fills a long run, the position, the
    // valuation, one product's ledger and the production report started
    // 0.5, 2 and 5 s after it began writing complete, each with the rows it
    // has alone.
    void runsBeside(const QString& job)
    {
        auto w = startWorker(job, 6500);
        QByteArray log, reserved;
        QVERIFY2(waitForLine(*w, "reserved", &log, 120000, &reserved), log.constData());
        QVERIFY2(waitForLine(*w, "writing", &log), log.constData());
        QElapsedTimer began;
        began.start();
        for (const int at : {500, 2000, 5000}) {
            while (began.elapsed() < at)
                QThread::msleep(5);
            for (const QString& kind : mainKinds) {
                QString rows;
                try {
                    rows = runHere(kind);
                } catch (const db::DbError& e) {
                    QFAIL(qPrintable(QStringLiteral("%1 at %2 ms: %3").arg(kind).arg(at).arg(e.description())));
                }
                QVERIFY2(rows == alone.value(kind), qPrintable(QStringLiteral("%1 at %2 ms").arg(kind).arg(at)));
            }
        }
        // The other run was still being written when the last runs here began.
        QByteArray lasted;
        QVERIFY2(waitForLine(*w, "lasted", &log, 120000, &lasted), log.constData());
        QVERIFY2(lasted.mid(7).toLongLong() >= 5000, log.constData());
        QVERIFY2(waitForLine(*w, "filled", &log), log.constData());
        const qint32 id = reserved.mid(9).toInt();
        QVERIFY(rowsOf(job, id).size() > 1000);
        finish(*w, &log);
        for (const db::RunTable& t : tablesOf(job))
            QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2 = ?").arg(t.table, t.runColumn), {id}), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {id}), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from WorkKey where WorkRunId = ?"), {id}), qint64(0));
    }

private slots:
    // Not a test: the second workstation's entry.
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_RUNS_JOB"))
            QSKIP("the worker runs only when started with QV_RUNS_JOB");
        std::exit(runWorker());
    }

    void initTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("QV_RUNS_JOB"))
            return;
        inst = std::make_unique<TestInstallation>(300);
        G.cnWork->setBusyTimeout(kBusyMs);
        for (const QString& kind : mainKinds) {
            alone.insert(kind, runHere(kind));
            QVERIFY2(alone.value(kind).size() > 10, qPrintable(kind));
        }
    }
    void cleanupTestCase() { inst.reset(); }

    void runsBesideTheLedgerOfEveryProduct() { runsBeside(QStringLiteral("ledger")); }
    void runsBesideTheDateWiseMovement() { runsBeside(QStringLiteral("datewise")); }

    // Another workstation closes a window of a large run (its rows are
    // deleted) while a valuation starts here: the valuation completes.
    void runsWhileAnotherWindowDeletesItsRun()
    {
        auto w = startWorker(QStringLiteral("bulk"), 0, 1200000);
        QByteArray log, reserved;
        QVERIFY2(waitForLine(*w, "reserved", &log, 120000, &reserved), log.constData());
        QVERIFY2(waitForLine(*w, "filled", &log, 240000), log.constData());
        const qint32 id = reserved.mid(9).toInt();
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}), qint64(1200000));
        // A delete that held the store would outlast this run's wait here.
        G.cnWork->setBusyTimeout(50);
        struct Restore {
            ~Restore() { G.cnWork->setBusyTimeout(kBusyMs); }
        } restore;
        w->write("close\n");
        w->closeWriteChannel();
        w->waitForBytesWritten(1000);
        QThread::msleep(100);
        for (int i = 0; i < 3; ++i) {
            try {
                QVERIFY(runHere(QStringLiteral("valuation")) == alone.value(QStringLiteral("valuation")));
            } catch (const db::DbError& e) {
                QFAIL(qPrintable(e.description()));
            }
        }
        QVERIFY2(waitForLine(*w, "deleted", &log, 240000), log.constData());
        QVERIFY(w->waitForFinished(60000));
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}), qint64(0));
    }

    // A killed workstation's run is removed by the next run of this
    // workstation; a live workstation's run stays.
    void runsOfEndedProcessesAreRemoved()
    {
        auto killed = startWorker(QStringLiteral("ledger"), 4000);
        auto live = startWorker(QStringLiteral("datewise"), 4000);
        QByteArray log, first, second;
        QVERIFY2(waitForLine(*killed, "reserved", &log, 120000, &first), log.constData());
        QVERIFY2(waitForLine(*killed, "writing", &log), log.constData());
        QVERIFY2(waitForLine(*live, "reserved", &log, 120000, &second), log.constData());
        QThread::msleep(600);   // on files some parts of its rows are written by now
        killed->kill();
        QVERIFY(killed->waitForFinished(30000));
        const qint32 dead = first.mid(9).toInt(), alive = second.mid(9).toInt();
        QCOMPARE(count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {dead}), qint64(1));

        // The next run here removes it (and its rows and key blocks).
        const QString rows = runHere(QStringLiteral("valuation"));
        QCOMPARE(rows, alone.value(QStringLiteral("valuation")));
        QCOMPARE(count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {dead}), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {dead}), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {alive}), qint64(1));

        finish(*live, &log);
        QCOMPARE(count(QStringLiteral("select count(*) from StkMntDtPrd where STDID = ?"), {alive}), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {alive}), qint64(0));
    }

    // A workstation that reserves its first ledger run while another one
    // writes a large ledger run, not yet committed, reads the ledger table
    // for a while (on a server it steps over every row of that run): the
    // runs reserved and deleted here meanwhile, each allowed about a tenth
    // of a second of waiting, are never held up by that read.
    void reservingHoldsNobodyUpWhileItReadsATable()
    {
        constexpr int kRows = 1500000;
        db::ConnPtr writer = db::Connection::open(G.strWorkDb);
        const qint32 big = workruns::Reserve(writer, kLedger);
        {
            db::RunWrite t(writer, big, kLedger);
            db::RowWriter out(writer, QStringLiteral("StkLdgr"), {QStringLiteral("SLId"), QStringLiteral("TempId")}, 500);
            for (int i = 0; i < kRows; ++i) {
                out.add(qint64(big)).add(qint64(i + 1));
                out.endRow();
            }
            out.flush();
            // A file has one writer at a time: the run's last part is
            // committed before the others write. On a server the whole run
            // stays uncommitted.
            if (writer->writesRunInParts())
                t.outsidePart([] {});
            auto w = startWorker(QStringLiteral("reserve"), 0);
            QByteArray log, reserved;
            QVERIFY2(waitForLine(*w, "reserving", &log, 120000), log.constData());
            G.cnWork->setBusyTimeout(10);
            struct Restore {
                ~Restore() { G.cnWork->setBusyTimeout(kBusyMs); }
            } restore;
            int runs = 0;
            try {
                for (;;) {
                    const qint32 id = workruns::Reserve(G.cnWork, kValuation);
                    workruns::Delete(G.cnWork, id, kValuation);
                    ++runs;
                    if (w->canReadLine() || w->state() == QProcess::NotRunning)
                        break;
                    w->waitForReadyRead(1);
                }
            } catch (const db::DbError& e) {
                QFAIL(qPrintable(QStringLiteral("after %1 runs: %2").arg(runs).arg(e.description())));
            }
            QVERIFY2(waitForLine(*w, "reserved", &log, 120000, &reserved), log.constData());
            QVERIFY(reserved.mid(9).toInt() > big);
            finish(*w, &log);
            t.commit();
        }
        workruns::Delete(writer, big, kLedger);
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {big}), qint64(0));
    }

    // Keys of two runs written at the same moment never meet: two processes
    // write production rows under keys of their own runs side by side, and
    // each run keeps every row.
    void keysOfRunsWrittenTogetherNeverMeet()
    {
        constexpr int kRows = 200000;
        auto w = startWorker(QStringLiteral("keys"), 0, kRows);
        QByteArray log, reserved;
        QVERIFY2(waitForLine(*w, "reserved", &log, 120000, &reserved), log.constData());
        QVERIFY2(waitForLine(*w, "writing", &log), log.constData());
        const qint32 mine = workruns::Reserve(G.cnWork, kProduction);
        try {
            writeKeyedRows(mine, kRows);
        } catch (const db::DbError& e) {
            QFAIL(qPrintable(e.description()));
        }
        QVERIFY2(waitForLine(*w, "filled", &log, 120000), log.constData());
        const qint32 id = reserved.mid(9).toInt();
        for (const qint32 run : {id, mine})
            QCOMPARE(count(QStringLiteral("select count(*) from Prdn2 where ReportId = ?"), {run}), qint64(kRows));
        workruns::Delete(G.cnWork, mine, kProduction);
        finish(*w, &log);
    }
};

QV_TEST_MAIN(TestRunsSideBySide)
#include "tst_RunsSideBySide.moc"

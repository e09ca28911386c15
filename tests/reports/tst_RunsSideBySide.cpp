// Report runs of several workstations on one work store, files and server:
// another workstation (this program started again) fills a long run until
// told to stop, and the runs made meanwhile here complete with the rows they
// have alone; a run being removed holds nobody up; a run is removed only
// once its owner has ended, whatever the owner's pid namespace, host or
// session, and only by one remover; no run id or key is given twice.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/db/FastRows.h"
#include "platform/db/ServerConnection.h"
#include "reports/LinkRptRun.h"
#include "reports/PrdnRuns.h"
#include "reports/StkLdgRun.h"
#include "reports/StkReportRuns.h"
#include "reports/WorkRuns.h"
#include "support/DispatchWorker.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WorkerLines.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <limits>

#include <unistd.h>

namespace {

const QList<db::RunTable> kLedger{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};
const QList<db::RunTable> kDateWise{{QStringLiteral("StkMntDtPrd"), QStringLiteral("STDID")}};
const QList<db::RunTable> kPosition{{QStringLiteral("StkPos"), QStringLiteral("StkPosId")}};
const QList<db::RunTable> kValuation{{QStringLiteral("TempTbl1"), QStringLiteral("TempTbl1Id")}};
const QList<db::RunTable> kProduction{{QStringLiteral("Prdn1"), QStringLiteral("ReportId")},
                                      {QStringLiteral("Prdn2"), QStringLiteral("ReportId")}};

// How many times the ledgers written side by side list every product: a
// fill long enough (half a second or more) to be going on while the others
// begin theirs, which they do within moments of each other.
constexpr int kTogetherTimes = 8;

// Rows of a production run (Prdn2) written under keys of the run's own
// blocks, as the production report writes them. `halfway`, when given, runs
// after the first half of the rows, outside the run's parts (it may wait for
// others writing the store meanwhile).
int writeKeyedRows(qint32 id, int n, const std::function<void()>& halfway = {})
{
    db::RunWrite t(G.cnWork, id, kProduction);
    workruns::RunKeys keys(t, G.cnWork, QStringLiteral("Prdn2"), QStringLiteral("Prdn2Id"));
    db::RowWriter out(G.cnWork, QStringLiteral("Prdn2"), {QStringLiteral("Prdn2Id"), QStringLiteral("ReportId"), QStringLiteral("PrdId")},
                      500);
    for (int i = 0; i < n; ++i) {
        if (halfway && i == n / 2) {
            out.flush();
            t.outsidePart(halfway);
        }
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

// A run's rows as a digest, for a worker to tell its rows to the test.
QByteArray digestOf(const QString& kind, qint32 id)
{
    return QCryptographicHash::hash(rowsOf(kind, id).toUtf8(), QCryptographicHash::Md5).toHex();
}

// Milliseconds on the machine's monotonic clock, which every process reads
// alike: times that a worker prints and the test compares.
qint64 machineMs()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

// Rows of a ledger run written straight (no reading of the year).
int writeBulk(qint32 id, int n)
{
    db::RunWrite t(G.cnWork, id, kLedger);
    db::RowWriter out(G.cnWork, QStringLiteral("StkLdgr"),
                      {QStringLiteral("SLId"), QStringLiteral("TempId"), QStringLiteral("PrdId"), QStringLiteral("PrdName"),
                       QStringLiteral("DocNo")},
                      500);
    for (int i = 0; i < n; ++i) {
        out.add(qint64(id)).add(qint64(i + 1)).add(qint64(i % 97)).add(QStringLiteral("Bulk product"));
        out.add(QStringLiteral("B/%1").arg(i));
        out.endRow();
    }
    out.flush();
    t.commit();
    return n;
}

// The second workstation: QV_RUNS_JOB is what it does, told as lines on its
// standard output:
// - "ledger" or "datewise": reserves a run ("reserved ID") and fills it
//   ("writing") again and again, each fill listing every product as many
//   times as makes it last about a second, until "stop" comes; then
//   "stopped while writing" ("stopped after its fill had ended" when
//   QV_RUNS_PLANT=early made it fill once, before "writing"), "filled N"; "close"
//   deletes the run ("deleted"). Its input closed (the test is gone), it
//   stops after the fill it is writing.
// - "bulk": QV_RUNS_ROWS rows of a ledger run ("filled N"); "close" gives the
//   run up ("released") and waits for its removal here ("given up").
// - "hold": QV_RUNS_ROWS production rows under keys of the run's own
//   ("filled"); "close" counts its rows and keys ("kept ROWS KEYS") and
//   deletes the run.
// - "reserve50": reserves and gives up 50 valuation runs, waits for the
//   removals ("reserved50 ID ...").
// - "ledger-go": "ready"; on "go" reserves a ledger run ("reserved ID"); on
//   "fill" fills it with every product listed kTogetherTimes times ("ok ID
//   ROWS DIGEST START END", the fill's times on the machine's clock);
//   "close" deletes it.
// - "session": reserves a ledger run and writes rows ("reserved ID",
//   "session PID" on a server); waits for "close".
// - "reserve1": reserves a valuation run, waits for the removals it started
//   ("reserved ID") and deletes the run.
// - "keys": QV_RUNS_ROWS production rows under keys of the run's own
//   ("writing"); after half of them, with no part open, "half" and a wait
//   for "go on"; then "filled N"; "close" deletes it.
int runWorker()
{
    OpenWorkerInstallation();
    InputLines input;
    const QString job = qEnvironmentVariable("QV_RUNS_JOB");
    const int rowsWanted = qEnvironmentVariableIntValue("QV_RUNS_ROWS");
    auto printf = [](const char* format, auto... values) {
        std::printf(format, values...);
        std::printf("\n");
        std::fflush(stdout);
    };
    try {
        if (job == QLatin1String("reserve50")) {
            QStringList ids;
            for (int i = 0; i < 50; ++i) {
                const qint32 id = workruns::Reserve(G.cnWork, kValuation);
                ids << QString::number(id);
                workruns::Release(G.cnWork, id);
            }
            db::waitForBackgroundWork();
            printf("reserved50 %s", qPrintable(ids.join(QLatin1Char(' '))));
            return 0;
        }
        if (job == QLatin1String("reserve1")) {
            const qint32 id = workruns::Reserve(G.cnWork, kValuation);
            db::waitForBackgroundWork();
            printf("reserved %d", id);
            workruns::Delete(G.cnWork, id, kValuation);
            return 0;
        }
        if (job == QLatin1String("ledger-go")) {
            say("ready");
            if (!input.wait("go"))
                return 1;
            const qint32 id = workruns::Reserve(G.cnWork, kLedger);
            printf("reserved %d", id);
            if (!input.wait("fill"))
                return 1;
            const qint64 start = machineMs();
            const int rows = fill(QStringLiteral("ledger"), id, {}, kTogetherTimes);
            const qint64 end = machineMs();
            printf("ok %d %d %s %lld %lld", id, rows, digestOf(QStringLiteral("ledger"), id).constData(), start, end);
            if (!input.wait("close"))
                return 1;
            workruns::Delete(G.cnWork, id, kLedger);
            say("deleted");
            return 0;
        }
        const QList<db::RunTable> tables = job == QLatin1String("datewise") ? kDateWise
                                           : job == QLatin1String("hold") || job == QLatin1String("keys") ? kProduction
                                                                                                           : kLedger;
        const qint32 id = workruns::Reserve(G.cnWork, tables);
        printf("reserved %d", id);
        if (job == QLatin1String("session")) {
            writeBulk(id, 1000);
            if (auto* server = dynamic_cast<db::ServerConnection*>(G.cnWork.get()))
                printf("session %d", server->sessionId());
            input.wait("close");
            say("closing");
            return 0;
        }
        if (job == QLatin1String("bulk")) {
            printf("filled %d", writeBulk(id, rowsWanted));
            if (!input.wait("close"))
                return 1;
            workruns::Release(G.cnWork, id);
            say("released");
            db::waitForBackgroundWork();
            say("given up");
            return 0;
        }
        if (job == QLatin1String("hold") || job == QLatin1String("keys")) {
            say("writing");
            bool told = true;
            auto halfway = [&] {
                say("half");
                told = input.wait("go on");
            };
            const int written = job == QLatin1String("keys") ? writeKeyedRows(id, rowsWanted, halfway) : writeKeyedRows(id, rowsWanted);
            if (!told)
                return 1;
            printf("filled %d", written);
            if (!input.wait("close"))
                return 1;
            if (job == QLatin1String("hold")) {
                const qint64 rows = count(QStringLiteral("select count(*) from Prdn2 where ReportId = ?"), {id});
                const qint64 keys = count(QStringLiteral("select count(distinct Prdn2Id) from Prdn2 where ReportId = ?"), {id});
                printf("kept %lld %lld", rows, keys);
            }
            workruns::Delete(G.cnWork, id, tables);
            say("deleted");
            return 0;
        }
        // A long run: fills of about a second each, one after another under
        // the same id, until told to stop. How many times the products are
        // listed for a fill to last that long on this machine: timed fills
        // of growing length first.
        int times = 16;
        for (;; times *= 4) {
            QElapsedTimer t;
            t.start();
            fill(job, id, {}, times);
            const qint64 took = std::max<qint64>(1, t.elapsed());
            db::deleteRunRows(G.cnWork, id, tables);
            if (took >= 60 || times >= (1 << 16)) {
                times = int(std::clamp<qint64>(qint64(times) * 1000 / took, 1, 1 << 20));
                break;
            }
        }
        // QV_RUNS_PLANT=early plants the fault the test must catch: the fill
        // ends before the runs of the test begin.
        const bool early = qEnvironmentVariable("QV_RUNS_PLANT") == QLatin1String("early");
        int rows = early ? fill(job, id, {}, times) : 0;
        say("writing");
        bool stopped = false;
        while (!early && !stopped) {
            rows = fill(job, id, {}, times);
            stopped = input.has("stop");
            if (!stopped && input.closed())
                return 1;
        }
        if (!stopped && !input.wait("stop"))
            return 1;
        say(stopped ? "stopped while writing" : "stopped after its fill had ended");
        printf("filled %d", rows);
        if (!input.wait("close"))
            return 1;
        workruns::Delete(G.cnWork, id, tables);
        say("deleted");
        return 0;
    } catch (const db::DbError& e) {
        printf("error: %s", e.what());
        return 1;
    }
}

// The number after a worker's word ("reserved 12").
qint32 numberIn(const QByteArray& line) { return line.split(' ').value(1).toInt(); }

// The program in a pid namespace of its own, which sees none of the
// processes here and which the processes here see under other pids;
// "--kill-child" ends it with its launcher. Any user but root makes it in a
// user namespace of its own, its user mapped to itself, where the kernel
// lets an ordinary user make one (root makes it directly).
const QStringList kOwnPidNamespace = [] {
    QStringList launcher{QStringLiteral("unshare")};
    if (::geteuid() != 0)
        launcher << QStringLiteral("--map-current-user");
    return launcher << QStringLiteral("--pid") << QStringLiteral("--fork") << QStringLiteral("--mount-proc")
                    << QStringLiteral("--kill-child");
}();

// The program on a host of its own: a UTS namespace whose host name is
// "qv-other-host". Root makes it directly; any other user in a user
// namespace of its own where it is root (an ordinary user's process may set
// the host name only there), where the kernel lets an ordinary user make one.
const QStringList kOwnHost = [] {
    QStringList launcher{QStringLiteral("unshare")};
    if (::geteuid() != 0)
        launcher << QStringLiteral("--map-root-user");
    return launcher << QStringLiteral("--uts") << QStringLiteral("sh") << QStringLiteral("-c")
                    << QStringLiteral("hostname qv-other-host && exec \"$0\" \"$@\"");
}();

// Empty when a program can be started through `launcher` here; else why not
// (`what` names what the launcher makes).
QString cannotLaunch(const QStringList& launcher, const QString& what)
{
    ChildProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(launcher.first(), launcher.mid(1) << QStringLiteral("true"));
    if (p.waitForFinished(kProgramWaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QStringLiteral("no %1 can be made here (%2): %3")
        .arg(what, launcher.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()).trimmed());
}

}  // namespace

class TestRunsSideBySide : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    // Each kind's rows when run alone.
    QMap<QString, QString> alone;
    QByteArray ledgerAlone;   // the digest of a ledger of every product (kTogetherTimes) run alone
    const QStringList mainKinds{QStringLiteral("position"), QStringLiteral("valuation"), QStringLiteral("product"),
                                QStringLiteral("production")};

    // One run of a kind here: reserved (its id added to `ids`), filled, its
    // rows read, deleted.
    QString runHere(const QString& kind, QList<qint64>* ids = nullptr)
    {
        const qint32 id = workruns::Reserve(G.cnWork, mainTables(kind));
        if (ids)
            ids->append(id);
        fill(kind, id);
        const QString rows = rowsOf(kind, id);
        workruns::Delete(G.cnWork, id, mainTables(kind));
        return rows;
    }

    std::unique_ptr<QProcess> startWorker(const QString& job, int rows = 0, const QStringList& launcher = {})
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_RUNS_JOB"), job);
        env.insert(QStringLiteral("QV_RUNS_ROWS"), QString::number(rows));
        auto p = StartWorker(*inst, QStringLiteral("worker"), env, launcher);
        p->waitForStarted(kProgramWaitMs);
        return p;
    }

    static void send(QProcess& p, const char* line)
    {
        p.write(line);
        p.write("\n");
        p.waitForBytesWritten(kProgramWaitMs);
    }

    // Tells a worker to close and checks that it deleted its run and ended well.
    static void finish(QProcess& p, QByteArray* log, const char* done = "deleted")
    {
        send(p, "close");
        p.closeWriteChannel();
        QVERIFY2(!WaitForLine(p, done, log).isEmpty(), log->constData());
        QVERIFY2(p.waitForFinished(kProgramWaitMs), log->constData());
        QCOMPARE(p.exitCode(), 0);
    }

    static bool reserved(qint64 id) { return count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {id}) == 1; }

    // Every removal this process started has ended, and whatever ended run
    // is left is removed now.
    static void removeEndedRuns()
    {
        db::waitForBackgroundWork();
        workruns::RemoveEndedRuns(G.cnWork);
    }

    // While another workstation fills a long run, the position, the
    // valuation, one product's ledger and the production report complete
    // here, each with the rows it has alone, three times over; the other
    // workstation was still writing when told to stop after them.
    void runsBeside(const QString& job)
    {
        auto w = startWorker(job);
        QByteArray log, reservedLine, stopped, filled;
        QVERIFY2(!(reservedLine = WaitForLine(*w, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!WaitForLine(*w, "writing", &log).isEmpty(), log.constData());
        for (int round = 0; round < 3; ++round)
            for (const QString& kind : mainKinds) {
                QString rows;
                try {
                    rows = runHere(kind);
                } catch (const db::DbError& e) {
                    QFAIL(qPrintable(QStringLiteral("%1, round %2: %3").arg(kind).arg(round).arg(e.description())));
                }
                QVERIFY2(rows == alone.value(kind), qPrintable(QStringLiteral("%1, round %2").arg(kind).arg(round)));
            }
        send(*w, "stop");
        QVERIFY2(!(stopped = WaitForLine(*w, "stopped", &log)).isEmpty(), log.constData());
        QVERIFY2(stopped == "stopped while writing", log.constData());
        QVERIFY2(!(filled = WaitForLine(*w, "filled", &log)).isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        QVERIFY(rowsOf(job, id).size() > 1000);
        finish(*w, &log);
        for (const db::RunTable& t : tablesOf(job))
            QCOMPARE(count(QStringLiteral("select count(*) from %1 where %2 = ?").arg(t.table, t.runColumn), {id}), qint64(0));
        QVERIFY(!reserved(id));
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
        for (const QString& kind : mainKinds) {
            alone.insert(kind, runHere(kind));
            QVERIFY2(alone.value(kind).size() > 10, qPrintable(kind));
        }
        const qint32 id = workruns::Reserve(G.cnWork, kLedger);
        fill(QStringLiteral("ledger"), id, {}, kTogetherTimes);
        ledgerAlone = digestOf(QStringLiteral("ledger"), id);
        workruns::Delete(G.cnWork, id, kLedger);
    }
    void cleanupTestCase() { inst.reset(); }

    void runsBesideTheLedgerOfEveryProduct() { runsBeside(QStringLiteral("ledger")); }
    void runsBesideTheDateWiseMovement() { runsBeside(QStringLiteral("datewise")); }

    // Another workstation closes a window of a large run: its rows are
    // removed in the background while valuations run here, and the
    // valuations complete with their rows, the first one begun while the
    // removal was going on. Once one has seen rows go, the removal goes on
    // alone (beside valuations it gives way to each of them) and ends by
    // itself with every row gone.
    void runsWhileAnotherWindowsRunIsRemoved()
    {
        constexpr qint64 kRows = 1200000;
        auto w = startWorker(QStringLiteral("bulk"), int(kRows));
        QByteArray log, reservedLine;
        QVERIFY2(!(reservedLine = WaitForLine(*w, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!WaitForLine(*w, "filled", &log).isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        const QString rowsOfBulk = QStringLiteral("select count(*) from StkLdgr where SLId = ?");
        QCOMPARE(count(rowsOfBulk, {id}), kRows);
        send(*w, "close");
        w->closeWriteChannel();
        QVERIFY2(!WaitForLine(*w, "released", &log).isEmpty(), log.constData());
        // Valuations one after another, three at least, until one of them
        // has seen rows go while it ran (or the rows are gone).
        bool met = false;
        int runs = 0;
        QElapsedTimer removing;
        removing.start();
        qint64 left = count(rowsOfBulk, {id});
        QVERIFY2(left > 0, "the run was removed before a run here began: nothing met it");
        do {
            const qint64 before = left;
            try {
                QVERIFY(runHere(QStringLiteral("valuation")) == alone.value(QStringLiteral("valuation")));
            } catch (const db::DbError& e) {
                QFAIL(qPrintable(e.description()));
            }
            left = count(rowsOfBulk, {id});
            met = met || left < before;
            ++runs;
            QVERIFY2(left == 0 || removing.elapsed() < kProgramWaitMs, "the run given up was not removed");
        } while ((left > 0 && !met) || runs < 3);
        QVERIFY2(met, "no run here saw the removal going on");
        // The removal in the background finishes by itself: once the other
        // workstation's removals and those that the reservations here
        // started have ended (each within the program's own limits), the
        // run is gone, without a removal of the test's.
        QVERIFY2(!WaitForLine(*w, "given up", &log).isEmpty(), log.constData());
        QVERIFY2(w->waitForFinished(kProgramWaitMs), log.constData());
        QCOMPARE(w->exitCode(), 0);
        db::waitForBackgroundWork();
        QVERIFY2(count(rowsOfBulk, {id}) == 0 && !reserved(id),
                 qPrintable(QStringLiteral("the background removal ended with %1 rows of the run left, its entry %2")
                                .arg(count(rowsOfBulk, {id}))
                                .arg(reserved(id) ? QStringLiteral("kept") : QStringLiteral("gone"))));
    }

    // A process that died with a run of 1 400 000 rows: a position started
    // next here does not wait for that run's removal (in the background,
    // never by the Ok that started the position) and completes with its
    // rows; the removal then ends with every row gone.
    void aRunStartedAfterADeathDoesNotWaitForItsRemoval()
    {
        constexpr int kRows = 1400000;
        auto dead = startWorker(QStringLiteral("bulk"), kRows);
        QByteArray log, reservedLine;
        QVERIFY2(!(reservedLine = WaitForLine(*dead, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!WaitForLine(*dead, "filled", &log).isEmpty(), log.constData());
        dead->kill();
        QVERIFY(dead->waitForFinished(kProgramWaitMs));
        const qint32 id = numberIn(reservedLine);
        QVERIFY(reserved(id));
        // The position's reservation starts the removal and returns while
        // the dead run's rows are still there; its rows are its own.
        const qint32 position = workruns::Reserve(G.cnWork, kPosition);
        QVERIFY2(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}) > 0,
                 "the reservation waited for the dead run's removal");
        fill(QStringLiteral("position"), position);
        QCOMPARE(rowsOf(QStringLiteral("position"), position), alone.value(QStringLiteral("position")));
        workruns::Delete(G.cnWork, position, kPosition);
        removeEndedRuns();
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}), qint64(0));
        QVERIFY(!reserved(id));
    }

    // A live run whose owner runs out of sight: in a pid namespace of its
    // own (its pid in its name means another process here, or none). While
    // this process and another one, itself in a namespace of its own,
    // reserve 50 runs each (each reservation starts the removal of ended
    // runs), the run keeps its id, its rows and its keys.
    void aLiveRunOutOfSightIsKept()
    {
        if (const QString why = cannotLaunch(kOwnPidNamespace, QStringLiteral("pid namespace")); !why.isEmpty())
            QSKIP(qPrintable(why));
        constexpr int kRows = 50000;
        auto owner = startWorker(QStringLiteral("hold"), kRows, kOwnPidNamespace);
        QByteArray log, reservedLine, others, kept;
        QVERIFY2(!(reservedLine = WaitForLine(*owner, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!WaitForLine(*owner, "filled", &log).isEmpty(), log.constData());
        const qint32 held = numberIn(reservedLine);
        auto other = startWorker(QStringLiteral("reserve50"), 0, kOwnPidNamespace);
        for (int i = 0; i < 50; ++i) {
            const qint32 id = workruns::Reserve(G.cnWork, kProduction);
            QVERIFY(id != held);
            writeKeyedRows(id, 20);
            workruns::Release(G.cnWork, id);
        }
        QVERIFY2(!(others = WaitForLine(*other, "reserved50", &log)).isEmpty(), log.constData());
        QVERIFY2(other->waitForFinished(kProgramWaitMs), log.constData());
        QVERIFY(!others.split(' ').mid(1).contains(QByteArray::number(held)));
        removeEndedRuns();
        QVERIFY(reserved(held));
        QCOMPARE(count(QStringLiteral("select count(*) from Prdn2 where ReportId = ?"), {held}), qint64(kRows));
        send(*owner, "close");
        owner->closeWriteChannel();
        QVERIFY2(!(kept = WaitForLine(*owner, "kept", &log)).isEmpty(), log.constData());
        QCOMPARE(kept, QByteArray("kept %1 %1").replace("%1", QByteArray::number(kRows)));
        QVERIFY2(!WaitForLine(*owner, "deleted", &log).isEmpty(), log.constData());
        QVERIFY2(owner->waitForFinished(kProgramWaitMs), log.constData());
        QVERIFY(!reserved(held));
    }

    // After a process died with a run of 400 000 rows, three processes start
    // ledger runs of every product 0.3 s apart, each of them starting the
    // removal of the dead run: three ids, and each run holds exactly the
    // rows of a ledger run alone. The runs meet: all three are reserved
    // before any is filled (each holds until told), and each fill begins
    // before the others have ended (the times they print).
    void runsStartedTogetherAfterADeathGetIdsOfTheirOwn()
    {
        auto dead = startWorker(QStringLiteral("bulk"), 400000);
        QByteArray log, reservedLine;
        QVERIFY2(!(reservedLine = WaitForLine(*dead, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!WaitForLine(*dead, "filled", &log).isEmpty(), log.constData());
        dead->kill();
        QVERIFY(dead->waitForFinished(kProgramWaitMs));
        const qint32 deadId = numberIn(reservedLine);
        std::vector<std::unique_ptr<QProcess>> three;
        for (int i = 0; i < 3; ++i) {
            three.push_back(startWorker(QStringLiteral("ledger-go")));
            QVERIFY2(!WaitForLine(*three.back(), "ready", &log).isEmpty(), log.constData());
        }
        for (auto& w : three) {
            send(*w, "go");
            QThread::msleep(300);   // the runs start 0.3 s apart, as three users' Ok would
        }
        QSet<qint32> ids;
        for (auto& w : three) {
            QByteArray reservedBy;
            QVERIFY2(!(reservedBy = WaitForLine(*w, "reserved", &log)).isEmpty(), log.constData());
            ids.insert(numberIn(reservedBy));
        }
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids.contains(deadId));
        for (auto& w : three)
            send(*w, "fill");
        qint64 lastStart = 0, firstEnd = std::numeric_limits<qint64>::max();
        for (auto& w : three) {
            QByteArray ok;
            QVERIFY2(!(ok = WaitForLine(*w, "ok", &log)).isEmpty(), log.constData());
            const QList<QByteArray> parts = ok.split(' ');
            QVERIFY2(ids.contains(parts.value(1).toInt()), ok.constData());
            QVERIFY2(parts.value(3) == ledgerAlone, ok.constData());
            lastStart = std::max(lastStart, parts.value(4).toLongLong());
            firstEnd = std::min(firstEnd, parts.value(5).toLongLong());
        }
        QVERIFY2(lastStart < firstEnd, qPrintable(QStringLiteral("the fills did not meet: the last began at %1, the first ended at %2\n")
                                                      .arg(lastStart).arg(firstEnd) + QString::fromUtf8(log)));
        for (auto& w : three)
            finish(*w, &log);
        removeEndedRuns();
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {deadId}), qint64(0));
        QVERIFY(!reserved(deadId));
    }

    // On a server, a run whose owner's session the server has ended (the
    // process itself still runs) is removed by a reservation of another
    // host.
    void aRunWhoseSessionEndedIsRemovedFromAnotherHost()
    {
        if (!G.cnWork->isServer())
            QSKIP("a session of a server");
        if (const QString why = cannotLaunch(kOwnHost, QStringLiteral("host name of its own")); !why.isEmpty())
            QSKIP(qPrintable(why));
        auto owner = startWorker(QStringLiteral("session"));
        QByteArray log, reservedLine, sessionLine, otherLine;
        QVERIFY2(!(reservedLine = WaitForLine(*owner, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!(sessionLine = WaitForLine(*owner, "session", &log)).isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        const int session = numberIn(sessionLine);
        QVERIFY(session > 0);
        G.cnWork->query(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {session}).next();
        QElapsedTimer t;
        t.start();
        while (G.cnWork->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ?"), {session}).next())
            QVERIFY2(t.elapsed() < kProgramWaitMs, "the server did not end the session");
        QVERIFY(reserved(id));
        auto other = startWorker(QStringLiteral("reserve1"), 0, kOwnHost);
        QVERIFY2(!(otherLine = WaitForLine(*other, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(other->waitForFinished(kProgramWaitMs), log.constData());
        QCOMPARE(other->exitCode(), 0);
        QVERIFY(!reserved(id));
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}), qint64(0));
        send(*owner, "close");
        owner->closeWriteChannel();
        QVERIFY2(owner->waitForFinished(kProgramWaitMs), log.constData());
    }

    // WorkRun rows that name tables or columns outside the run tables (an
    // ordinary column, a table the store lacks, the WorkRun table itself)
    // delete nothing when their runs are removed, and stop no other run's
    // removal: a live run's rows of that "column" stay, the ended run after
    // them goes.
    void entriesOutsideTheRunTablesDeleteNothing()
    {
        const qint32 live = workruns::Reserve(G.cnWork, kLedger);
        removeEndedRuns();   // nothing else ended is left to remove
        const qint64 base = live + 1000;
        // The live run's rows of "product" base and base + 1.
        G.cnWork->exec(QStringLiteral("insert into StkLdgr (SLId, TempId, PrdId) values (?, 1, ?), (?, 2, ?)"),
                       {live, base, live, base + 1});
        const QStringList names{QStringLiteral("StkLdgr.PrdId"), QStringLiteral("NoSuchTable.SLId;StkLdgr.TempId"),
                                QStringLiteral("WorkRun.WorkRunId")};
        // Entries as this build writes them, their owners gone.
        const int locked = G.cnWork->runLockKind();
        for (int i = 0; i < names.size(); ++i)
            G.cnWork->exec(QStringLiteral("insert into WorkRun (WorkRunId, Owner, RunTables, LockHeld) values (?, ?, ?, ?)"),
                           {base + i, QStringLiteral("gone-host/1-1"), names.at(i), locked});
        const qint64 ended = base + names.size();
        G.cnWork->exec(QStringLiteral("insert into WorkRun (WorkRunId, Owner, RunTables, LockHeld) values (?, ?, ?, ?)"),
                       {ended, QStringLiteral("gone-host/2-2"), QStringLiteral("StkLdgr.SLId"), locked});
        writeBulk(qint32(ended), 500);
        const int removed = workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb));
        QCOMPARE(removed, int(names.size()) + 1);
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {live}), qint64(2));
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {ended}), qint64(0));
        QVERIFY(reserved(live));
        for (qint64 id = base; id <= ended; ++id)
            QVERIFY(!reserved(id));
        workruns::Delete(G.cnWork, live, kLedger);
    }

    // Another writer (an earlier build, a tool) adds rows with keys and run
    // ids of its own, past the largest and into what the next blocks and ids
    // would be, and rows under a low run id that WorkRun does not list (one
    // handed out before, its run removed): production, link and ledger runs
    // made afterwards complete with their own rows, without a key clash,
    // each under an id never handed out before and past the other writer's.
    void runsStepOverKeysAndIdsThatOthersWrote()
    {
        db::ConnPtr other = db::Connection::open(G.strWorkDb);
        auto largestOf = [&](const QString& table, const QString& column) {
            auto rs = other->query(QStringLiteral("select max(%1) from %2").arg(column, table));
            return rs.next() ? rs.value(0).toLongLong() : 0;
        };
        // Two runs handed out here together, then removed: the other
        // writer's rows go under the first one's id (a low id that WorkRun no
        // longer lists) and where the series goes next, past the second one's.
        const qint32 first = workruns::Reserve(G.cnWork, kLedger);
        const qint32 second = workruns::Reserve(G.cnWork, kLedger);
        for (const qint32 id : {first, second})
            workruns::Delete(G.cnWork, id, kLedger);
        QVERIFY(second > first);
        const qint64 low = first;
        const qint64 nextRun = second + 1;
        for (const auto& [table, key] : {std::pair{"Prdn1", "Prdn1Id"}, std::pair{"Prdn2", "Prdn2Id"},
                                         std::pair{"TrnTmp", "TrnId"}, std::pair{"TrnDetTmp", "TrnDetTmpId"}}) {
            const qint64 top = std::max(largestOf(QLatin1String(table), QLatin1String(key)),
                                        largestOf(QStringLiteral("WorkSeq"), QStringLiteral("LastValue")));
            const QString runColumn = QLatin1String(table).startsWith(QLatin1String("Prdn")) ? QStringLiteral("ReportId")
                                                                                            : QStringLiteral("TmpId");
            const QString insert =
                QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(QLatin1String(table), QLatin1String(key), runColumn);
            for (const qint64 k : {top + 1, top + 2, top + 100, top + 5000})
                other->exec(insert, {k, -1});
            other->exec(insert, {top + 6000, low});
        }
        for (qint64 id = nextRun; id < nextRun + 3; ++id)
            other->exec(QStringLiteral("insert into StkLdgr (SLId, TempId, PrdId) values (?, 1, 1)"), {id});
        other->exec(QStringLiteral("insert into StkLdgr (SLId, TempId, PrdId) values (?, 1, 1)"), {low});
        // The ids given here, in the order given.
        QList<qint64> ids;
        try {
            QCOMPARE(runHere(QStringLiteral("production"), &ids), alone.value(QStringLiteral("production")));
            QCOMPARE(runHere(QStringLiteral("product"), &ids), alone.value(QStringLiteral("product")));
            // A pending link run of the link with the most offers.
            qint64 link = 0;
            {
                auto rs = G.cnYear->query(QStringLiteral("select AgQDefId from LnkNew1 where NewId = ? group by AgQDefId "
                                                         "order by count(*) desc, AgQDefId"),
                                          {G.intNewId});
                QVERIFY(rs.next());
                link = rs.value(0).toLongLong();
            }
            LinkRunOptions o;
            o.kind = LinkRunOptions::Pending;
            o.filter.agQDefId = qint32(link);
            o.filter.newId = G.intNewId;
            o.filter.offerDates = docs::links::DateWindow::Between(G.dtFrDt, G.dtToDt);
            o.taken = docs::links::DateWindow::Between(G.dtFrDt, G.dtToDt);
            const LinkRunConnections cn{G.cnYear, G.intOldId, nullptr, G.cnMst, G.cnWork};
            const QList<db::RunTable> linkTables{{QStringLiteral("TrnTmp"), QStringLiteral("TmpId")},
                                                 {QStringLiteral("TrnDetTmp"), QStringLiteral("TmpId")}};
            auto linkRows = [](qint32 id) {
                return RowsText(G.cnWork,
                                QStringLiteral("select h.OrdNo, d.PrdId, d.Qty from TrnTmp h join TrnDetTmp d on d.TrnId = h.TrnId "
                                               "where h.TmpId = ? and d.TmpId = ? order by h.TrnId, d.TrnDetTmpId"),
                                {id, id});
            };
            QStringList texts;
            for (int i = 0; i < 2; ++i) {
                const qint32 id = workruns::Reserve(G.cnWork, linkTables);
                ids << id;
                QVERIFY(FillLinkRun(o, id, cn).lines > 0);
                texts << linkRows(id);
                workruns::Delete(G.cnWork, id, linkTables);
                if (i == 0)   // more keys of another writer past what the first run took
                    for (const auto& [table, key] : {std::pair{"TrnTmp", "TrnId"}, std::pair{"TrnDetTmp", "TrnDetTmpId"}}) {
                        const qint64 top = largestOf(QStringLiteral("WorkSeq"), QStringLiteral("LastValue"));
                        other->exec(QStringLiteral("insert into %1 (%2, TmpId) values (?, -1)").arg(QLatin1String(table), QLatin1String(key)),
                                    {top + 1});
                    }
            }
            QCOMPARE(texts.at(1), texts.at(0));
            QVERIFY(!texts.at(0).isEmpty());
        } catch (const db::DbError& e) {
            QFAIL(qPrintable(e.description()));
        }
        // Each id new, the ledger's past the other writer's ledger rows.
        QStringList given;
        for (const qint64 id : std::as_const(ids))
            given << QString::number(id);
        QCOMPARE(ids.size(), 4);
        for (int i = 0; i < ids.size(); ++i)
            QVERIFY2(ids.at(i) >= nextRun && (i == 0 || ids.at(i) > ids.at(i - 1)),
                     qPrintable(QStringLiteral("ids %1 after %2 was handed out").arg(given.join(QLatin1Char(' '))).arg(nextRun - 1)));
        QVERIFY(ids.at(1) >= nextRun + 3);
        // The other writer's rows are all still there.
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ? or (SLId >= ? and SLId < ?)"), {low, nextRun, nextRun + 3}),
                 qint64(4));
        for (const char* table : {"Prdn1", "Prdn2"})
            other->exec(QStringLiteral("delete from %1 where ReportId in (-1, ?)").arg(QLatin1String(table)), {low});
        for (const char* table : {"TrnTmp", "TrnDetTmp"})
            other->exec(QStringLiteral("delete from %1 where TmpId in (-1, ?)").arg(QLatin1String(table)), {low});
        other->exec(QStringLiteral("delete from StkLdgr where (SLId = ? or (SLId >= ? and SLId < ?)) and TempId = 1 and PrdId = 1"),
                    {low, nextRun, nextRun + 3});
    }

    // A workstation that reserves its first ledger run while another one
    // writes a large ledger run, not yet committed on a server, reads only
    // past the ids in use: the runs reserved and deleted here meanwhile
    // complete within the program's own waits.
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
            auto w = startWorker(QStringLiteral("reserve1"));
            QByteArray log, reservedLine;
            int runs = 0;
            // Between reservations only a glance at the worker's output:
            // they follow one another as fast as they can.
            constexpr int kGlanceMs = 1;
            try {
                do {
                    const qint32 id = workruns::Reserve(G.cnWork, kValuation);
                    workruns::Delete(G.cnWork, id, kValuation);
                    ++runs;
                    w->waitForReadyRead(kGlanceMs);
                } while (!w->canReadLine() && w->state() != QProcess::NotRunning);
            } catch (const db::DbError& e) {
                QFAIL(qPrintable(QStringLiteral("after %1 runs: %2").arg(runs).arg(e.description())));
            }
            QVERIFY2(!(reservedLine = WaitForLine(*w, "reserved", &log)).isEmpty(), log.constData());
            QVERIFY(numberIn(reservedLine) > big);
            QVERIFY2(w->waitForFinished(kProgramWaitMs), log.constData());
            QCOMPARE(w->exitCode(), 0);
            t.commit();
        }
        workruns::Delete(writer, big, kLedger);
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {big}), qint64(0));
    }

    // Keys of two runs written at the same moment never meet: two processes
    // write production rows under keys of their own runs, the other one's
    // run holding halfway (its first keys taken, the rest of its block
    // still to come) while the whole run here is written, then going on;
    // each run keeps every row, and no key is in both.
    void keysOfRunsWrittenTogetherNeverMeet()
    {
        constexpr int kRows = 200000;
        auto w = startWorker(QStringLiteral("keys"), kRows);
        QByteArray log, reservedLine;
        QVERIFY2(!(reservedLine = WaitForLine(*w, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!WaitForLine(*w, "half", &log).isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        QCOMPARE(count(QStringLiteral("select count(*) from Prdn2 where ReportId = ?"), {id}), qint64(kRows / 2));
        const qint32 mine = workruns::Reserve(G.cnWork, kProduction);
        try {
            writeKeyedRows(mine, kRows);
        } catch (const db::DbError& e) {
            QFAIL(qPrintable(e.description()));
        }
        send(*w, "go on");
        QVERIFY2(!WaitForLine(*w, "filled", &log).isEmpty(), log.constData());
        for (const qint32 run : {id, mine})
            QCOMPARE(count(QStringLiteral("select count(*) from Prdn2 where ReportId = ?"), {run}), qint64(kRows));
        QCOMPARE(count(QStringLiteral("select count(distinct Prdn2Id) from Prdn2 where ReportId in (?, ?)"), {id, mine}),
                 qint64(2 * kRows));
        workruns::Delete(G.cnWork, mine, kProduction);
        finish(*w, &log);
    }

    // A worker whose input closes (the test that started it is gone) stops
    // after the fill it is writing and ends.
    void aWorkerWhoseInputClosesStops()
    {
        auto w = startWorker(QStringLiteral("ledger"));
        QByteArray log;
        QVERIFY2(!WaitForLine(*w, "writing", &log).isEmpty(), log.constData());
        w->closeWriteChannel();
        const QString late = WaitForEnd(*w, kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        removeEndedRuns();
    }

    // Every run made here is gone at the end, with its rows.
    void nothingIsLeftAtTheEnd()
    {
        removeEndedRuns();
        QCOMPARE(count(QStringLiteral("select count(*) from WorkRun")), qint64(0));
        for (const db::RunTable& t : workruns::KnownTables())
            QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(t.table)), qint64(0));
    }
};

QV_TEST_MAIN(TestRunsSideBySide)
#include "tst_RunsSideBySide.moc"

// Several workstations on one installation: three processes saving sales
// dispatch notes of one series at once, and a workstation killed in the
// middle of a save. The processes are this program started again as workers
// (support/DispatchWorker.h).
#include "core/Context.h"
#include "core/LibFun01.h"
#include "support/DispatchWorker.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/types.h>

namespace {

double num(const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(G.cnYear, sql, params)); }

// Every table of the year schema with its row count and a digest of its rows.
QStringList snapshot(const db::ConnPtr& cn)
{
    QStringList out;
    auto tables = cn->fetchAll(QStringLiteral("select table_name from information_schema.tables "
                                              "where table_schema = current_schema() order by table_name"));
    for (const QVariantList& row : tables.rows) {
        const QString t = row.at(0).toString();
        auto rs = cn->query(QStringLiteral("select count(*), md5(coalesce(string_agg(t::text, '|' order by t::text), '')) "
                                           "from \"%1\" t")
                                .arg(t));
        rs.next();
        out << QStringLiteral("%1 %2 %3").arg(t, rs.value(0).toString(), rs.value(1).toString());
    }
    return out;
}

// Waits until `pred` holds or `ms` pass.
template <class F>
bool waitFor(F pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

class TestDispatchConcurrency : public QObject {
    Q_OBJECT
private slots:
    // Not a test: the worker's entry (see support/DispatchWorker.h).
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_WORKER_FOLDER"))
            QSKIP("the worker runs only when started with QV_WORKER_FOLDER");
        std::exit(RunDispatchWorker());
    }

    // Three processes save 300 sales dispatch notes each under one prefix.
    // The test holds the year's write lock while they start, so every one of
    // them is first refused as another user's work and saves when it tries
    // again. Every note gets a number of its own, 1 to 900 without a gap, and
    // every row of every note is there under keys of its own.
    // On a server the same runs again with the database's default isolation
    // set to repeatable read: a save must not read keys from a snapshot taken
    // before it waited for the lock.
    void threeProcessesShareOneSeries_data()
    {
        QTest::addColumn<QString>("isolation");
        QTest::newRow("default") << QString();
        if (TestOnServer())
            QTest::newRow("repeatable read") << QStringLiteral("repeatable read");
    }

    void threeProcessesShareOneSeries()
    {
        QFETCH(QString, isolation);
        constexpr int kWorkers = 3, kPerWorker = 300, kAll = kWorkers * kPerWorker;
        TestInstallation inst;
        if (!isolation.isEmpty()) {
            const QString database = G.cnYear->fetchAll(QStringLiteral("select current_database()")).rows.at(0).at(0).toString();
            G.cnYear->execScript(QStringLiteral("ALTER DATABASE \"%1\" SET default_transaction_isolation = '%2'").arg(database, isolation));
        }
        std::vector<std::unique_ptr<QProcess>> workers;
        std::vector<QByteArray> out(kWorkers);
        auto readAll = [&] {
            for (int i = 0; i < kWorkers; ++i) {
                workers[i]->waitForReadyRead(10);
                out[i] += workers[i]->readAllStandardOutput();
            }
        };
        {
            db::Transaction hold(G.cnYear);
            for (int i = 0; i < kWorkers; ++i)
                workers.push_back(StartDispatchWorker(inst, {128, kPerWorker, QStringLiteral("S/"), 100}));
            for (auto& w : workers)
                QVERIFY(w->waitForStarted());
            const bool allBusy = waitFor(
                [&] {
                    readAll();
                    for (auto& w : workers)
                        if (w->state() != QProcess::Running)
                            return true;
                    return std::all_of(out.begin(), out.end(), [](const QByteArray& o) { return o.contains("busy"); });
                },
                60000);
            for (int i = 0; i < kWorkers; ++i)
                QVERIFY2(allBusy && workers[i]->state() == QProcess::Running && out[i].contains("busy"),
                         (out[i] + workers[i]->readAllStandardError()).constData());
            hold.rollback();
        }
        QSet<QString> numbers;
        QSet<qint64> keys;
        int refused = 0;
        for (int i = 0; i < kWorkers; ++i) {
            QVERIFY(workers[i]->state() == QProcess::NotRunning || workers[i]->waitForFinished(180000));
            readAll();
            const DispatchWorkerOutput r = ReadDispatchWorkerOutput(out[i]);
            QVERIFY2(workers[i]->exitCode() == 0 && r.done && r.messages.isEmpty(),
                     (out[i] + workers[i]->readAllStandardError()).constData());
            QCOMPARE(r.saved.size(), kPerWorker);
            QVERIFY(r.busy >= 1);
            refused += r.busy;
            for (const auto& [no, sp] : r.saved) {
                numbers.insert(no);
                keys.insert(sp);
            }
        }
        qInfo("%d saves, %d refused as another user's work and saved again", kAll, refused);
        QCOMPARE(numbers.size(), kAll);
        QCOMPARE(keys.size(), kAll);

        // What the workers say they saved is what the year holds.
        QCOMPARE(num(QStringLiteral("select count(*) from SP where DocId = 128 and DocPref = 'S/'")), double(kAll));
        QCOMPARE(num(QStringLiteral("select count(distinct DocNo) from SP where DocId = 128 and DocPref = 'S/'")), double(kAll));
        QCOMPARE(num(QStringLiteral("select min(DocNo) from SP where DocId = 128 and DocPref = 'S/'")), 1.0);
        QCOMPARE(num(QStringLiteral("select max(DocNo) from SP where DocId = 128 and DocPref = 'S/'")), double(kAll));
        // Each note has its own line, store posting and register row.
        QCOMPARE(num(QStringLiteral("select count(distinct d.SPId) from SPDet d join SP h on h.SPId = d.SPId "
                                    "where h.DocPref = 'S/'")),
                 double(kAll));
        QCOMPARE(num(QStringLiteral("select count(*) from SPDet d join SP h on h.SPId = d.SPId where h.DocPref = 'S/'")),
                 double(kAll));
        QCOMPARE(num(QStringLiteral("select count(distinct m.MdlFrTrnId) from MdlsDefM m join SP h on h.SPId = m.MdlFrTrnId "
                                    "where h.DocPref = 'S/'")),
                 double(kAll));
        QCOMPARE(num(QStringLiteral("select count(*) from MdlsDefM m join SP h on h.SPId = m.MdlFrTrnId "
                                    "where h.DocPref = 'S/'")),
                 double(kAll));
        QCOMPARE(num(QStringLiteral("select count(distinct f.SF1Id) from SF1 f join MdlsDefM m on m.EngnFrTrnId = f.SF1Id "
                                    "join SP h on h.SPId = m.MdlFrTrnId where h.DocPref = 'S/'")),
                 double(kAll));
        QCOMPARE(num(QStringLiteral("select count(*) from SF2 s join MdlsDefM m on m.EngnFrTrnId = s.SF1Id "
                                    "join SP h on h.SPId = m.MdlFrTrnId where h.DocPref = 'S/'")),
                 double(kAll));
    }

    // A workstation killed while its save is inside the transaction leaves
    // nothing of the note on the server, holds no lock, and the next save
    // takes the number it would have taken.
    void killedWorkstationLeavesNoHalfDocument()
    {
        if (!TestOnServer())
            QSKIP("the server's part: run with scripts/test-server.sh");
        TestInstallation inst;
        const db::ConnPtr& y = G.cnYear;
        // The save stops after its first line is written, inside the transaction.
        // Sessions of this database look for a vanished workstation every
        // 100 ms, so the server need not wait for the pause to end to notice.
        const QString database = Str(GetFldVal(y, QStringLiteral("select current_database()")));
        y->execScript(QStringLiteral(
            "alter database \"%1\" set client_connection_check_interval = 100; "
            "create function qv_test_pause() returns trigger language plpgsql as $f$ "
            "begin perform pg_sleep(60); return new; end $f$; "
            "create trigger qv_test_pause after insert on SPDet for each row execute function qv_test_pause()").arg(database));
        const QStringList before = snapshot(y);

        auto w = StartDispatchWorker(inst, {128, 1, QStringLiteral("K/"), -1});
        QVERIFY(w->waitForStarted());
        qint64 backend = 0;
        QVERIFY2(waitFor(
                     [&] {
                         auto rs = y->query(QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                                                           "and wait_event = 'PgSleep'"));
                         backend = rs.next() ? rs.lng(QStringLiteral("pid")) : 0;
                         return backend != 0 || w->state() != QProcess::Running;
                     },
                     60000)
                     && backend != 0,
                 (w->readAllStandardOutput() + w->readAllStandardError()).constData());
        // The rows written so far are there for the dying transaction only.
        QVERIFY(num(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and pid = ?"), {backend}) > 0);
        ::kill(pid_t(w->processId()), SIGKILL);
        QVERIFY(w->waitForFinished(10000));
        QCOMPARE(w->exitStatus(), QProcess::CrashExit);
        // The server ends the dead workstation's session and rolls it back.
        QVERIFY(waitFor([&] { return num(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {backend}) == 0; },
                        20000));
        y->execScript(QStringLiteral("drop trigger qv_test_pause on SPDet; drop function qv_test_pause()"));
        QCOMPARE(snapshot(y), before);

        // The next save is not kept waiting and takes the first number.
        auto next = StartDispatchWorker(inst, {128, 1, QStringLiteral("K/"), 1000});
        QVERIFY(next->waitForFinished(60000));
        const QByteArray text = next->readAllStandardOutput();
        const DispatchWorkerOutput r = ReadDispatchWorkerOutput(text);
        QVERIFY2(next->exitCode() == 0 && r.done && r.saved.size() == 1 && r.busy == 0, text.constData());
        QCOMPARE(r.saved.first().first, QStringLiteral("1"));
        QCOMPARE(num(QStringLiteral("select count(*) from SPDet where SPId = ?"), {r.saved.first().second}), 1.0);
    }

};

QTEST_MAIN(TestDispatchConcurrency)
#include "tst_DispatchConcurrency.moc"

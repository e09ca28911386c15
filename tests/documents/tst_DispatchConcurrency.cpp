// Several workstations on one installation: three processes saving sales
// dispatch notes of one series at once, and a workstation killed in the
// middle of a save. The processes are this program started again as workers
// (support/DispatchWorker.h).
#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/WindowRegistry.h"
#include "documents/DispatchSave.h"
#include "documents/NoteSave.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/DispatchWorker.h"
#include "support/NoteWindows.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WorkerLines.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <algorithm>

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

// A PostgreSQL cluster of this test alone, so that restarting it disturbs no
// other test running at the same time: made in a temporary folder, reachable
// on a Unix socket there, named in QV_TEST_SERVER while it lives.
class OwnServer {
public:
    OwnServer()
    {
        m_previous = qgetenv("QV_TEST_SERVER");
        QStringList bins = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        std::sort(bins.begin(), bins.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        if (bins.isEmpty() || !m_dir.isValid())
            return;
        m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(bins.last());
        if (::geteuid() == 0)
            chown();
        if (run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("postgres"),
                                           QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"),
                                           QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")})
            && pgctl(QStringLiteral("start")))
            m_ok = true;
        if (m_ok)
            qputenv("QV_TEST_SERVER", QStringLiteral("host=%1 port=5432 user=postgres").arg(m_dir.path()).toUtf8());
    }
    ~OwnServer()
    {
        if (m_ok) {
            ResumeServerProcesses(data());
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        }
        qputenv("QV_TEST_SERVER", m_previous);
    }
    bool ok() const { return m_ok; }
    bool restart() { return pgctl(QStringLiteral("restart")); }
    // Stops the server as a crash would: no shutdown of the sessions.
    bool kill() { return pgctl(QStringLiteral("stop"), QStringLiteral("immediate")); }
    bool start() { return pgctl(QStringLiteral("start")); }

private:
    QString data() const { return m_dir.path() + QStringLiteral("/data"); }
    // The folder becomes the server's user's (the server refuses to run as root).
    void chown()
    {
        ChildProcess p;
        p.start(QStringLiteral("chown"), {QStringLiteral("postgres:"), m_dir.path()});
        WaitForEnd(p, kProgramWaitMs);
    }
    bool pgctl(const QString& what, const QString& mode = QStringLiteral("fast"))
    {
        ResumeServerProcesses(data());   // a stopped process would hold up the stop
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-w"), QStringLiteral("-m"), mode, QStringLiteral("-l"),
                    m_dir.path() + QStringLiteral("/server.log"), QStringLiteral("-o"),
                    QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -c fsync=off").arg(m_dir.path()), what});
    }
    bool run(const QString& tool, const QStringList& args)
    {
        ChildProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& k : env.keys())   // the server's tools read PGPORT, PGDATA and the like
            if (k.startsWith(QLatin1String("PG")))
                env.remove(k);
        p.setProcessEnvironment(env);
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), m_bin + tool} + args);
        else
            p.start(m_bin + tool, args);
        return p.waitForFinished(kProgramWaitMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QByteArray m_previous;
    bool m_ok = false;
};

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
                workers[i]->waitForReadyRead(kPollMs);
                out[i] += workers[i]->readAllStandardOutput();
            }
        };
        {
            db::Transaction hold(G.cnYear);
            for (int i = 0; i < kWorkers; ++i)
                workers.push_back(StartDispatchWorker(inst, {128, kPerWorker, QStringLiteral("S/"), 100}));
            for (auto& w : workers)
                QVERIFY(w->waitForStarted(kProgramWaitMs));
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
                         DescribeWorkerRun(*workers[i], out[i]).constData());
            hold.rollback();
        }
        QSet<QString> numbers;
        QSet<qint64> keys;
        int refused = 0;
        for (int i = 0; i < kWorkers; ++i) {
            QVERIFY(workers[i]->state() == QProcess::NotRunning || workers[i]->waitForFinished(kProgramWaitMs));
            readAll();
            const DispatchWorkerOutput r = ReadDispatchWorkerOutput(out[i]);
            QVERIFY2(workers[i]->exitCode() == 0 && r.done && r.messages.isEmpty(),
                     DescribeWorkerRun(*workers[i], out[i]).constData());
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
        // The workstation opens the installation first: the program opens no
        // schema whose table carries a trigger that it did not make.
        const QString database = Str(GetFldVal(y, QStringLiteral("select current_database()")));
        y->execScript(QStringLiteral("alter database \"%1\" set client_connection_check_interval = 100").arg(database));
        DispatchWorkerJob job{128, 1, QStringLiteral("K/"), -1};
        job.holdAfterOpening = true;
        auto w = StartDispatchWorker(inst, job);
        QVERIFY(w->waitForStarted(kProgramWaitMs));
        QByteArray said;
        QVERIFY2(!WaitForLine(*w, "opened", &said).isEmpty(), (said + w->readAllStandardError()).constData());
        y->execScript(QStringLiteral(
            "create function qv_test_pause() returns trigger language plpgsql as $f$ "
            "begin perform pg_sleep(60); return new; end $f$; "
            "create trigger qv_test_pause after insert on SPDet for each row execute function qv_test_pause()"));
        const QStringList before = snapshot(y);
        SendLine(*w, "go");
        qint64 backend = 0;
        QVERIFY2(waitFor(
                     [&] {
                         auto rs = y->query(QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                                                           "and wait_event = 'PgSleep'"));
                         backend = rs.next() ? rs.lng(QStringLiteral("pid")) : 0;
                         // A worker's end is taken note of only in a wait for it.
                         return backend != 0 || w->waitForFinished(kPollMs) || w->state() != QProcess::Running;
                     },
                     60000)
                     && backend != 0,
                 (said + w->readAllStandardOutput() + w->readAllStandardError()).constData());
        // The rows written so far are there for the dying transaction only.
        QVERIFY(num(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and pid = ?"), {backend}) > 0);
        ::kill(pid_t(w->processId()), SIGKILL);
        QVERIFY(w->waitForFinished(kProgramWaitMs));
        QCOMPARE(w->exitStatus(), QProcess::CrashExit);
        // The server ends the dead workstation's session and rolls it back.
        QVERIFY(waitFor([&] { return num(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"), {backend}) == 0; },
                        20000));
        y->execScript(QStringLiteral("drop trigger qv_test_pause on SPDet; drop function qv_test_pause()"));
        QCOMPARE(snapshot(y), before);

        // The next save is not kept waiting and takes the first number.
        auto next = StartDispatchWorker(inst, {128, 1, QStringLiteral("K/"), 1000});
        QVERIFY(next->waitForFinished(kProgramWaitMs));
        const QByteArray text = next->readAllStandardOutput();
        const DispatchWorkerOutput r = ReadDispatchWorkerOutput(text);
        QVERIFY2(next->exitCode() == 0 && r.done && r.saved.size() == 1 && r.busy == 0, text.constData());
        QCOMPARE(r.saved.first().first, QStringLiteral("1"));
        QCOMPARE(num(QStringLiteral("select count(*) from SPDet where SPId = ?"), {r.saved.first().second}), 1.0);
    }

    // A workstation whose server session is ended, and whose server restarts,
    // in the middle of its work: each save that meets the broken session is
    // refused in one plain box, the next one opens a new session and saves.
    // Every note is there once, numbered without a gap.
    void workstationOutlivesALostServer()
    {
        if (!TestOnServer())
            QSKIP("the server's part: run with scripts/test-server.sh");
        OwnServer server;
        QVERIFY(server.ok());
        constexpr int kNotes = 150;
        TestInstallation inst;
        auto w = StartDispatchWorker(inst, {128, kNotes, QStringLiteral("R/"), -1});
        QVERIFY(w->waitForStarted(kProgramWaitMs));
        QByteArray out;
        auto savedSoFar = [&] {
            w->waitForReadyRead(kPollMs);
            out += w->readAllStandardOutput();
            return ReadDispatchWorkerOutput(out).saved.size();
        };
        QVERIFY2(waitFor([&] { return savedSoFar() >= 20 || w->state() != QProcess::Running; }, 120000) && w->state() == QProcess::Running,
                 out.constData());
        // Another session ends every session of the workstation: those on the
        // installation's own database, which only this test opened.
        {
            auto admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
            QVERIFY(admin->fetchAll(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                                   "where datname = ? and application_name = 'quorvel' and pid <> pg_backend_pid()"),
                                    {db::readInstallationBackend(inst.folder()).address.database})
                        .size() > 0);
        }
        const qsizetype atKill = savedSoFar();
        QVERIFY2(waitFor([&] { return savedSoFar() >= atKill + 20 || w->state() != QProcess::Running; }, 120000)
                     && w->state() == QProcess::Running,
                 out.constData());
        QVERIFY(server.restart());
        QVERIFY(w->waitForFinished(kProgramWaitMs));
        out += w->readAllStandardOutput();
        const DispatchWorkerOutput r = ReadDispatchWorkerOutput(out);
        QVERIFY2(w->exitCode() == 0 && r.done && r.messages.isEmpty(), DescribeWorkerRun(*w, out).constData());
        QCOMPARE(r.saved.size(), kNotes);
        QVERIFY2(r.lost >= 1, out.constData());
        QSet<QString> numbers, expected;
        for (int i = 0; i < kNotes; ++i) {
            numbers.insert(r.saved.at(i).first);
            expected.insert(QString::number(i + 1));
        }
        QCOMPARE(numbers, expected);
        // This process's sessions were ended too: its first statement meets that.
        try {
            G.cnYear->query(QStringLiteral("select 1")).next();
        } catch (const db::DbError& e) {
            QVERIFY(e.isConnectionLost());
        }
        QCOMPARE(num(QStringLiteral("select count(*) from SP where DocPref = 'R/'")), double(kNotes));
    }

    // The first statement sent to a server that went away is told as a lost
    // session. A number that could not be proposed then is read again by
    // the save: while the server stays down, Save says that the
    // connection was lost and to save again, never that the number is wrong,
    // and writes nothing; once the server is back, Save saves the note under
    // the next number of its prefix.
    void lostServerIsNotBlamedOnTheNumber()
    {
        if (!TestOnServer())
            QSKIP("the server's part: run with scripts/test-server.sh");
        OwnServer server;
        QVERIFY(server.ok());
        TestInstallation inst;
        notes::RegisterNoteWindows();
        const qint64 prd = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(PrdId) from PrdMst where NewId = ?"), {G.intNewId})));
        const qint64 party = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId})));
        QVERIFY(prd > 0 && party > 0);
        std::unique_ptr<notes::frmNote> w = OpenNoteWindow(QStringLiteral("frmGDNOnLoan"), 159);
        MsgRecorder boxes;
        QVERIFY(server.kill());
        w->blnNewDoc = true;
        w->TxtDocPrefix->setText(QStringLiteral("L/"));
        w->ValidatePrefix();
        QCOMPARE(boxes.count(), 1);
        // Proposing the number only reads the company's data: nothing was changed.
        const QString said = boxes.last().text;
        QVERIFY2(said.startsWith(QStringLiteral("The connection to the database server was lost while reading ")) &&
                     said.contains(G.strCompName.trimmed()) && said.contains(QStringLiteral("nothing was changed")),
                 qPrintable(said));
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("0"));
        w->DTPDate->setValue(G.dtFrDt.addDays(5));
        ui::setTag(w->TxtParty, QString::number(party));
        const notes::GridColumns& c = notes::ColumnsOf(w->kind().family);
        w->Fg->setRows(3);
        w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.prdId, QString::number(prd));
        w->Fg->setTextMatrix(1, c.unitId, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.qty, QStringLiteral("1"));
        w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        boxes.clear();
        QVERIFY(!notes::DispatchSave::SaveDoc(*w));
        QVERIFY2(boxes.count() == 1, qPrintable(boxes.dump()));
        QCOMPARE(boxes.last().text, notes::save::LostSaveText());
        QVERIFY(server.start());
        boxes.clear();
        QVERIFY2(notes::DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(num(QStringLiteral("select DocNo from SP where DocId = 159 and DocPref = 'L/'")), 1.0);
    }

    // A sales window opened while the server is down (killed) does not open: it
    // says so once, and nothing is left of it. Once the server is back the
    // window opens with the company's settings, and a sale of a product with
    // a bill is held to the stock of the bill's input and saved with its
    // automatic issue and receipt.
    void noteWindowOpenedDuringAnOutage()
    {
        if (!TestOnServer())
            QSKIP("the server's part: run with scripts/test-server.sh");
        OwnServer server;
        QVERIFY(server.ok());
        TestInstallation inst;
        notes::RegisterNoteWindows();
        constexpr qint64 kPump = 9101, kSheet = 9111;
        for (auto [id, name] : {std::pair{kPump, "Outage Pump"}, std::pair{kSheet, "Outage Sheet"}})
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values (?,?,?,?,1)"),
                          {id, G.intNewId, QStringLiteral("OP%1").arg(id), QString::fromLatin1(name)});
        // Four pumps are made from three sheets; six sheets are in stock.
        G.cnMst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, OPUnitId) "
                                     "values (9101, ?, 0, 'OB', 1, ?, ?, 4, 1)"),
                      {G.intNewId, G.dtFrDt, kPump});
        G.cnMst->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values (9101, 1, ?, 3, 1, 5)"),
                      {kSheet});
        G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?, ?, 85, ?, 6, 3)"),
                       {G.intNewId, G.intOldId, kSheet});
        SetProductionSetting(QStringLiteral("32"));  // the automatic issue and receipt
        SetStockControl(QStringLiteral("1"));        // an issue above the stock is refused
        const QVariantMap before{{QStringLiteral("intLocDocId"), 128}};

        MsgRecorder boxes;
        QVERIFY(server.kill());
        QVERIFY(!CreateRegisteredWindow(QStringLiteral("frmDCSale"), before));
        QVERIFY2(boxes.count() == 1, qPrintable(boxes.dump()));
        QCOMPARE(boxes.last().text, QStringLiteral("This window could not read its settings from the database and is not "
                                                   "opened. Please open it again when the database can be reached."));
        QVERIFY(server.start());
        boxes.clear();
        std::unique_ptr<notes::frmNote> w(qobject_cast<notes::frmNote*>(CreateRegisteredWindow(QStringLiteral("frmDCSale"), before)));
        QVERIFY2(w, qPrintable(boxes.dump()));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(w->strSysSet1, QStringLiteral("3"));
        QCOMPARE(w->strStkCtrl, QStringLiteral("1"));

        auto sell = [&](double pumps) {
            const notes::GridColumns& c = notes::ColumnsOf(notes::GridFamily::Sale);
            w->blnNewDoc = true;
            w->TxtDocPrefix->setText(QStringLiteral("O/"));
            w->txtDocNo->setText(QStringLiteral("1"));
            w->DTPDate->setValue(G.dtFrDt.addDays(10));
            ui::setTag(w->TxtParty, QStringLiteral("31"));
            w->txtRmk->setPlainText(QStringLiteral("after the outage"));
            w->Fg->setRows(3);
            w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
            w->Fg->setTextMatrix(1, c.prdId, QString::number(kPump));
            w->Fg->setTextMatrix(1, c.name, QStringLiteral("Outage Pump"));
            w->Fg->setTextMatrix(1, c.unitId, QStringLiteral("1"));
            w->Fg->setTextMatrix(1, c.qty, QString::number(pumps));
            w->Fg->setTextMatrix(1, c.rate, QStringLiteral("2"));
            w->Fg->setTextMatrix(1, c.amount, QString::number(2 * pumps));
            w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
            return notes::DispatchSave::SaveDoc(*w);
        };
        // Twelve pumps take nine sheets: refused, nothing written.
        QVERIFY(!sell(12));
        QCOMPARE(boxes.last().text, QStringLiteral("The stock of raw material Outage Sheet is 6.00 and you are trying to issue "
                                                   "quantity is 9.\rCan not issue more than stock?"));
        QCOMPARE(num(QStringLiteral("select count(*) from SP")), 0.0);
        // Eight take six: the sale with its issue and receipt.
        boxes.clear();
        QVERIFY2(sell(8), qPrintable(boxes.dump()));
        const qint64 sale = qint64(num(QStringLiteral("select SPId from SP where DocId = 128 and DocPref = 'O/'")));
        QVERIFY(sale > 0);
        for (int kind : {179, 180})
            QCOMPARE(num(QStringLiteral("select count(*) from System where ScrId = ? and ScrDocId = 128 and DstDocId = ?"),
                         {sale, kind}),
                     1.0);
        const QDate day = G.dtFrDt.addDays(10);
        QCOMPARE(GetOpClStk(day, day, kSheet, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId), 0.0);
        QCOMPARE(GetOpClStk(day, day, kPump, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId), 0.0);
    }
};

QV_TEST_MAIN(TestDispatchConcurrency)
#include "tst_DispatchConcurrency.moc"

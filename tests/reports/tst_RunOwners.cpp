// A report run and its owner on a server, with another workstation beside
// them: the run is kept while the session that locked it lives, whatever
// happens to the owner's other sessions; a run whose owner's session the
// server ended is kept when nobody removed it meanwhile, and when another
// workstation removed it, the owner's window says so, shows nothing of it
// and prepares it again on Ok.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/db/Runs.h"
#include "platform/db/ServerConnection.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "reports/ReportWindows.h"
#include "reports/RptPrdnReports.h"
#include "reports/RptStkLdg.h"
#include "reports/RptStkPosTree.h"
#include "reports/LVWStkLdg.h"
#include "reports/WorkRuns.h"
#include "core/WindowRegistry.h"
#include "support/DispatchWorker.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/Waits.h"
#include "support/TestSupport.h"
#include "support/WorkerLines.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

const QList<db::RunTable> kLedger{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};
constexpr int kLedgerRows = 500;

qint64 count(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnWork->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

qint64 ledgerRows(qint64 id) { return count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}); }
bool reserved(qint64 id) { return count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {id}) == 1; }

int sessionOf(const db::ConnPtr& cn)
{
    auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
    return server ? server->sessionId() : 0;
}

QByteArray number(qint64 n) { return QByteArray::number(n); }

// The words after a worker's first word ("used 500 1234": "500", "1234").
QList<QByteArray> wordsOf(const QByteArray& line) { return line.split(' ').mid(1); }

// The second workstation: QV_OWNER_JOB is what it does, told as lines:
// - "sibling": reserves a ledger run and writes its rows ("reserved ID",
//   "sessions WORK OTHER": the server's process of the work connection and
//   of QV_OWNER_OTHER's, "mst" or "year"); on "use" uses the other
//   connection until it answers ("other lost" when it found its session
//   ended) and then the work connection ("used ROWS WORK"); on "close"
//   "kept ROWS KEPT" (its rows, and 1 when workruns::Kept holds), and
//   deletes the run ("deleted").
// - "window": the material requirement of the demo's first link: Show, every
//   order ticked, Ok ("baseline"), then "shown ID WORK"; on "ok", Ok again,
//   answering Ok to every box, and, when that listed the orders again,
//   ticks them and presses Ok once more; then "box: TEXT" for each box,
//   "done OUTPUTS SAME RUN": the reports shown after the baseline, 1 when
//   the last one equals the baseline, and the window's run. QV_SHOTS=folder
//   keeps a picture of each box there.
int runWorker()
{
    OpenWorkerInstallation();
    const QByteArray job = qgetenv("QV_OWNER_JOB");
    try {
        if (job == "sibling") {
            const db::ConnPtr other = qgetenv("QV_OWNER_OTHER") == "year" ? G.cnYear : G.cnMst;
            const qint32 id = workruns::Reserve(G.cnWork, kLedger);
            {
                db::RunWrite run(G.cnWork, id, kLedger);
                QList<QVariantList> rows;
                for (int i = 0; i < kLedgerRows; ++i)
                    rows.append({id, i + 1});
                G.cnWork->insertRows(QStringLiteral("StkLdgr"), {QStringLiteral("SLId"), QStringLiteral("TempId")}, rows);
                run.commit();
            }
            SayLine("reserved " + number(id));
            SayLine("sessions " + number(sessionOf(G.cnWork)) + ' ' + number(sessionOf(other)));
            if (ReadLine() != "use")
                return 1;
            for (;;) {
                try {
                    other->query(QStringLiteral("SELECT 1")).next();
                    break;
                } catch (const db::DbError& e) {
                    if (!e.isConnectionLost())
                        throw;
                    SayLine("other lost");
                }
            }
            const qint64 rows = ledgerRows(id);   // the work connection's first statement since
            SayLine("used " + number(rows) + ' ' + number(sessionOf(G.cnWork)));
            if (ReadLine() != "close")
                return 1;
            const bool kept = workruns::Kept(G.cnWork, id);
            const qint64 left = ledgerRows(id);
            SayLine("kept " + number(left) + ' ' + number(kept ? 1 : 0));
            workruns::Delete(G.cnWork, id, kLedger);
            SayLine("deleted");
            return 0;
        }
        if (job == "window") {
            RegisterReportWindows();
            QStringList boxes;
            // QV_SHOTS=folder: a picture of each box as it would stand.
            const QString shots = qEnvironmentVariable("QV_SHOTS");
            ui::setMsgBoxHandler([&boxes, shots](const ui::MsgRequest& r) {
                boxes << r.text;
                if (!shots.isEmpty()) {
                    const auto box = ui::makeMessageBox(r);
                    box->show();   // laid out as it stands
                    box->grab().save(QDir(shots).filePath(QStringLiteral("box%1.png").arg(boxes.size())));
                }
                return r.isQuestion() ? int(ui::vbOK) : ui::defaultAnswer(r);
            });
            Captured out;
            std::unique_ptr<QWidget> w(CreateRegisteredWindow(QStringLiteral("RptMtrlRqmt")));
            auto* mr = qobject_cast<RptMtrlRqmt*>(w.get());
            mr->CboLink->setText(mr->CboLink->itemText(0));
            if (!mr->CboLinkValidate())
                return 1;
            auto tickAndOk = [mr] {
                mr->ChkSelAll->setChecked(false);
                mr->ChkSelAll->setChecked(true);
                mr->OptDet->setChecked(true);
                mr->RunReport();
            };
            mr->BuildPendingData();
            tickAndOk();
            if (out.runs != 1 || mr->LVWDoc->rows() == 0 || !boxes.isEmpty()) {
                SayLine("baseline failed: " + boxes.join(QLatin1Char('|')).toUtf8());
                return 1;
            }
            const QString baseline = out.text;
            const qint32 id = mr->runId();
            SayLine("baseline");
            SayLine("shown " + number(id) + ' ' + number(sessionOf(G.cnWork)));
            if (ReadLine() != "ok")
                return 1;
            tickAndOk();
            // A box about the run comes once the Ok that found it has
            // returned; its Ok lists the orders again.
            QCoreApplication::processEvents();
            if (out.runs == 1 && mr->runId() > 0 && mr->runId() != id && mr->LVWDoc->rows() > 0)
                tickAndOk();
            for (const QString& b : std::as_const(boxes))
                SayLine("box: " + b.toUtf8());
            SayLine("done " + number(out.runs - 1) + ' ' + number(out.text == baseline ? 1 : 0) + ' ' + number(mr->runId()));
            return 0;
        }
    } catch (const db::DbError& e) {
        SayLine(QByteArray("error: ") + e.what());
    }
    return 1;
}

// Ends a session of the server as another workstation would see it: the
// server ends its process, and the wait is over once it has gone.
void endSession(int pid, const db::ConnPtr& via = G.cnWork)
{
    QVERIFY(pid > 0);
    via->query(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {pid}).next();
    QElapsedTimer t;
    t.start();
    while (via->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = ?"), {pid}).next())
        QVERIFY2(t.elapsed() < kProgramWaitMs, "the server did not end the session");
}

// Other sessions of this process that end the work session once its
// statement that begins with `statement` waits for a lock of `table`: the
// statement meets a lost session. The first holds `table`'s share update
// lock from the start, so the run's rows go in beside it and the refresh of
// the run's statistics after them waits; then a second one asks for the
// exclusive lock (queued behind the refresh) and the first lets go: the
// refresh runs, and the statement after it waits behind the exclusive lock.
class EndsSessionAt {
public:
    EndsSessionAt(const QString& table, const QString& statement, int pid)
    {
        m_first = db::Connection::open(G.strWorkDb);
        m_hold = std::make_unique<db::Transaction>(m_first, db::Transaction::Lock::Rows);
        m_first->execScript(QStringLiteral("LOCK TABLE %1 IN SHARE UPDATE EXCLUSIVE MODE").arg(table));
        m_thread = std::thread([this, table, statement, pid] {
            std::thread exclusive;
            try {
                const db::ConnPtr second = db::Connection::open(G.strWorkDb);
                const int secondPid = dynamic_cast<db::ServerConnection&>(*second).sessionId();
                // Asked outside any transaction: inside one the server shows
                // the sessions as they were at its first look.
                const db::ConnPtr watch = db::Connection::open(G.strWorkDb);
                auto waits = [&](int who) {
                    auto rs = watch->query(QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER) "
                                                            "AND wait_event_type = 'Lock'"),
                                             {who});
                    return rs.next() ? rs.value(0).toString().trimmed() : QString();
                };
                QDeadlineTimer limit(kProgramWaitMs);
                auto until = [&](const std::function<bool()>& met) {
                    while (!met()) {
                        if (m_stop || limit.hasExpired())
                            return false;
                        QThread::msleep(5);
                    }
                    return true;
                };
                if (!until([&] { return waits(pid).contains(QLatin1String("ANALYZE"), Qt::CaseInsensitive); }))
                    return;
                exclusive = std::thread([&, second] {
                    try {
                        db::Transaction t(second, db::Transaction::Lock::Rows);
                        second->execScript(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
                        while (!m_stop && !ended)
                            QThread::msleep(5);
                    } catch (const db::DbError& e) {
                        failure = QString::fromUtf8(e.what());
                    }
                });
                if (until([&] { return !waits(secondPid).isEmpty(); })) {
                    m_hold.reset();   // the refresh goes on, the exclusive lock after it
                    if (until([&] { return waits(pid).startsWith(statement, Qt::CaseInsensitive); })) {
                        watch->query(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {pid}).next();
                        ended = true;
                    }
                }
            } catch (const db::DbError& e) {
                failure = QString::fromUtf8(e.what());
            }
            m_stop = true;
            if (exclusive.joinable())
                exclusive.join();
            m_hold.reset();
            m_first.reset();
        });
    }
    ~EndsSessionAt()
    {
        m_stop = true;
        join();
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::atomic_bool ended{false};
    QString failure;

private:
    db::ConnPtr m_first;
    std::unique_ptr<db::Transaction> m_hold;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

// The run-lost box of a run whose rows may be gone: the report only read
// the company's year.
QString runGoneWords()
{
    return QStringLiteral("The connection to the database server was lost while the report was open, and its own rows may "
                          "have been removed meanwhile. The report was only reading %1, so nothing of it was changed. Press "
                          "Ok to prepare the report again.")
        .arg(YearDataWords(G.strCompName, G.dtFrDt, G.dtToDt));
}

// What another workstation's reservation starts: the removal of every
// ended run, on a connection of this process.
int removeEndedRuns() { return workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb)); }

}  // namespace

class TestRunOwners : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

    std::unique_ptr<QProcess> startWorker(const QByteArray& job, const QByteArray& other = {})
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_OWNER_JOB"), QString::fromLatin1(job));
        env.insert(QStringLiteral("QV_OWNER_OTHER"), QString::fromLatin1(other));
        auto p = StartWorker(*inst, QStringLiteral("worker"), env);
        p->waitForStarted(kProgramWaitMs);
        return p;
    }

    static void finish(QProcess& p, const QByteArray& log)
    {
        p.closeWriteChannel();
        QVERIFY2(p.waitForFinished(kProgramWaitMs), log.constData());
        QVERIFY2(p.exitCode() == 0, (log + p.readAllStandardError()).constData());
    }

private slots:
    // Not a test: the second workstation's entry.
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_OWNER_JOB"))
            QSKIP("the worker runs only when started with QV_OWNER_JOB");
        std::exit(runWorker());
    }

    void initTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("QV_OWNER_JOB"))
            return;
        if (!TestOnServer())
            QSKIP("sessions of a server");
        // Orders pending under a link, for the material requirement.
        inst = std::make_unique<TestInstallation>(120);
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
    }
    void cleanupTestCase() { inst.reset(); }

    // The owner's masters or year session is ended by the server and then
    // used (it fails once, then opens a new session): the owner's work
    // session, which holds the run's lock, stays the same session, and
    // another workstation's removal of ended runs meanwhile leaves the run
    // and every row of it.
    void aLiveRunOutlivesTheEndOfAnotherSessionOfItsOwner_data()
    {
        QTest::addColumn<QByteArray>("other");
        QTest::newRow("masters") << QByteArray("mst");
        QTest::newRow("year") << QByteArray("year");
    }
    void aLiveRunOutlivesTheEndOfAnotherSessionOfItsOwner()
    {
        QFETCH(QByteArray, other);
        auto owner = startWorker("sibling", other);
        QByteArray log, reservedLine, sessions, used, kept;
        QVERIFY2(!(reservedLine = WaitForLine(*owner, "reserved", &log)).isEmpty(), log.constData());
        QVERIFY2(!(sessions = WaitForLine(*owner, "sessions", &log)).isEmpty(), log.constData());
        const qint32 id = wordsOf(reservedLine).value(0).toInt();
        const QByteArray work = wordsOf(sessions).value(0);
        endSession(wordsOf(sessions).value(1).toInt());
        SendLine(*owner, "use");
        QVERIFY2(!WaitForLine(*owner, "other lost", &log).isEmpty(), log.constData());
        QVERIFY2(!(used = WaitForLine(*owner, "used", &log)).isEmpty(), log.constData());
        removeEndedRuns();
        QVERIFY(reserved(id));
        QCOMPARE(ledgerRows(id), qint64(kLedgerRows));
        QCOMPARE(used, "used " + number(kLedgerRows) + ' ' + work);
        SendLine(*owner, "close");
        QVERIFY2(!(kept = WaitForLine(*owner, "kept", &log)).isEmpty(), log.constData());
        QCOMPARE(kept, "kept " + number(kLedgerRows) + " 1");
        QVERIFY2(!WaitForLine(*owner, "deleted", &log).isEmpty(), log.constData());
        finish(*owner, log);
        QVERIFY(!reserved(id));
    }

    // The server ends the session that holds the run of the owner's
    // material requirement between its Show and its next Ok. Left alone,
    // the run is the owner's still: Ok shows the same report, with no box.
    // Removed by another workstation meanwhile, Ok shows nothing of it: a
    // box says so, its Ok lists the orders again under a new run, and the
    // report then shown is the one shown before.
    void anOwnerWhoseSessionEndedFindsItsRunOrSaysItIsGone_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("left alone") << false;
        QTest::newRow("removed by another workstation") << true;
    }
    void anOwnerWhoseSessionEndedFindsItsRunOrSaysItIsGone()
    {
        QFETCH(bool, removed);
        auto owner = startWorker("window");
        QByteArray log, shown, done;
        QVERIFY2(!WaitForLine(*owner, "baseline", &log).isEmpty(), log.constData());
        QVERIFY2(!(shown = WaitForLine(*owner, "shown", &log)).isEmpty(), log.constData());
        const qint32 id = wordsOf(shown).value(0).toInt();
        QVERIFY(reserved(id));
        endSession(wordsOf(shown).value(1).toInt());
        if (removed) {
            QVERIFY(removeEndedRuns() >= 1);
            QVERIFY(!reserved(id));
            QCOMPARE(count(QStringLiteral("select count(*) from TrnTmp where TmpId = ?"), {id}), qint64(0));
        }
        SendLine(*owner, "ok");
        QVERIFY2(!(done = WaitForLine(*owner, "done", &log)).isEmpty(), log.constData());
        finish(*owner, log);
        QStringList boxes;
        for (const QByteArray& l : log.split('\n'))
            if (l.startsWith("box: "))
                boxes << QString::fromUtf8(l.mid(5));
        const QList<QByteArray> words = wordsOf(done);
        QCOMPARE(words.value(0), QByteArray("1"));   // one report shown after the baseline: the whole one
        QCOMPARE(words.value(1), QByteArray("1"));
        if (removed) {
            QCOMPARE(boxes, QStringList{runGoneWords()});
            QVERIFY(words.value(2).toInt() > id);
        } else {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
            QCOMPARE(words.value(2).toInt(), id);
        }
    }

    // The owner's work session ends; a removal in the owner's own process
    // claims the run and stops after its first part, 20 000 of its 30 000
    // rows left: the owner never finds that run kept.
    void aRunRemovedPartWayInItsOwnersProcessIsNotKept()
    {
        constexpr int kRows = 30000;
        const qint32 id = workruns::Reserve(G.cnWork, kLedger);
        {
            db::RunWrite run(G.cnWork, id, kLedger);
            QList<QVariantList> rows;
            for (int i = 0; i < kRows; ++i)
                rows.append({id, i + 1});
            G.cnWork->insertRows(QStringLiteral("StkLdgr"), {QStringLiteral("SLId"), QStringLiteral("TempId")}, rows);
            run.commit();
        }
        const db::ConnPtr other = db::Connection::open(G.strWorkDb);
        auto left = [&] {
            auto rs = other->query(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id});
            return rs.next() ? rs.value(0).toLongLong() : -1;
        };
        endSession(sessionOf(G.cnWork), other);
        workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb), [&] { return left() == kRows; });
        QCOMPARE(left(), qint64(kRows - 10000));
        QVERIFY(!workruns::Kept(G.cnWork, id));
        // Removed whole by the next removal.
        workruns::RemoveEndedRuns(other);
        QCOMPARE(left(), qint64(0));
        QVERIFY(!reserved(id));
    }

    // The server ends the work session after a window's run was filled and
    // before its viewer read it: the window gives the run up, shows no
    // viewer, and says so in the run-lost box, in the words of a lost read
    // of the company's year, whose Ok prepares the report again and shows it.
    void aSessionLostBeforeTheViewerReadsGivesTheRunLostBox_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("read");
        QTest::newRow("ledger") << QStringLiteral("ledger") << QStringLiteral("StkLdgr") << QStringLiteral("SELECT * FROM StkLdgr");
        QTest::newRow("position") << QStringLiteral("position") << QStringLiteral("StkPos") << QStringLiteral("SELECT * FROM StkPos");
    }
    void aSessionLostBeforeTheViewerReadsGivesTheRunLostBox()
    {
        QFETCH(QString, window);
        QFETCH(QString, table);
        QFETCH(QString, read);
        MsgRecorder msgs;
        msgs.allowBoxesWhileOtherTransactionOpen();
        msgs.answer(ui::vbOK);
        int viewers = 0;
        auto seen = [&](QDialog* v) {
            if (v->objectName().startsWith(QLatin1String("LVW")))
                ++viewers;
            v->done(0);
        };
        SetLedgerModalHook(seen);
        RptStkPosTree::setViewerHook(seen);
        std::unique_ptr<RptDlgFrame> w;
        if (window == QLatin1String("ledger")) {
            auto* ledger = new RptStkLdgTreeSel(0);
            ledger->chSel->setChecked(true);
            ledger->SelectAllClick();
            w.reset(ledger);
        } else {
            auto* position = new RptStkPosTree;
            position->chSel->setChecked(true);
            position->SelectAllClick();
            w.reset(position);
        }
        w->show();
        {
            EndsSessionAt at(table, read, sessionOf(G.cnWork));
            w->cmdOk->click();
            at.join();
            QVERIFY2(at.failure.isEmpty(), qPrintable(at.failure));
            QVERIFY(at.ended);
        }
        // The box comes once Ok has returned; its Ok runs the report again.
        QTRY_VERIFY_WITH_TIMEOUT(msgs.count() >= 1, kEventWaitMs);
        QCOMPARE(msgs.messages().first().text,
                 QStringLiteral("The connection to the database server was lost while reading %1. Reading changes nothing, "
                                "so nothing was changed. The program connects again at its next step. Press Ok to prepare "
                                "the report again.")
                     .arg(YearDataWords(G.strCompName, G.dtFrDt, G.dtToDt)));
        QTRY_COMPARE_WITH_TIMEOUT(viewers, 1, kEventWaitMs);
        QCOMPARE(msgs.count(), 1);
        QVERIFY(w->runId() > 0);
        SetLedgerModalHook({});
        RptStkPosTree::setViewerHook({});
        w->close();
    }
};

QV_TEST_MAIN(TestRunOwners)
#include "tst_RunOwners.moc"

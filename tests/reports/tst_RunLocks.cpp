// Report runs that another workstation (this program started again) owns,
// seen from here. On files a run's lock counts only in the lock file it was
// taken in: a live run is kept when that file is deleted or replaced, its
// owner takes its locks again in the new one, and once it has ended the run
// goes. The lock file is made with the work file's owner and permissions;
// where it cannot be opened for writing, no run is made and the report says
// why. A run entry whose tables the program does not know leaves no rows;
// a key or a run id that another writer took meanwhile shows the busy box,
// never the database's text, and no report takes another's rows as its own;
// a key clash of the program's own says so.
#include "core/Context.h"
#include "platform/db/FastRows.h"
#include "platform/ui/ComboBox.h"
#include "reports/RptDlgFrame.h"
#include "reports/RptLinkReports.h"
#include "reports/StkLdgRun.h"
#include "reports/WorkRuns.h"
#include "schema/Schema.h"
#include "support/DispatchWorker.h"
#include "support/ProcessEnd.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/WorkerLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QList<db::RunTable> kPosition{{QStringLiteral("StkPos"), QStringLiteral("StkPosId")}};
const QList<db::RunTable> kValuation{{QStringLiteral("TempTbl1"), QStringLiteral("TempTbl1Id")}};
const QList<db::RunTable> kLedger{{QStringLiteral("StkLdgr"), QStringLiteral("SLId")}};
constexpr int kRows = 100;
const QString kBusyText = QStringLiteral("Another workstation is preparing a report. Please press Ok again in a moment.");

qint64 count(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnWork->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

bool reserved(qint64 id) { return count(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {id}) == 1; }
qint64 positionRows(qint64 id) { return count(QStringLiteral("select count(*) from StkPos where StkPosId = ?"), {id}); }
QString placeOf(qint64 id)
{
    auto rs = G.cnWork->query(QStringLiteral("select LockPlace from WorkRun where WorkRunId = ?"), {id});
    return rs.next() ? rs.value(0).toString() : QString();
}

// A position run of `rows` rows, its lock held by `work`.
qint32 holdPosition(const db::ConnPtr& work, int rows)
{
    const qint32 id = workruns::Reserve(work, kPosition);
    db::RunWrite t(work, id, kPosition);
    db::RowWriter out(work, QStringLiteral("StkPos"), {QStringLiteral("StkPosId"), QStringLiteral("PrdId")}, 100);
    for (int i = 0; i < rows; ++i) {
        out.add(qint64(id)).add(qint64(i + 1));
        out.endRow();
    }
    out.flush();
    t.commit();
    return id;
}

// The removals that runs reserved and given up here start, and one of its
// own on a connection of its own, as another workstation's would be.
void removeAsAnotherWorkstation()
{
    for (int i = 0; i < 3; ++i)
        workruns::Release(G.cnWork, workruns::Reserve(G.cnWork, kValuation));
    db::waitForBackgroundWork();
    workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb));
}

QString lockFileOf(const QString& work) { return work + QStringLiteral("-runs"); }

// What happens to the lock file while runs are locked in it: a clean-up
// deletes it, a restore or a sync puts a copy of it in its place (its token
// and all), or a new empty file stands there.
enum class Change { Deleted, Copied, Emptied };

void change(const QString& lock, Change how)
{
    const QString aside = lock + QStringLiteral(".restored");
    switch (how) {
    case Change::Deleted:
        QVERIFY(QFile::remove(lock));
        break;
    case Change::Copied:
        QVERIFY(QFile::copy(lock, aside));
        QVERIFY(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(lock).constData()) == 0);
        break;
    case Change::Emptied: {
        QVERIFY(QFile::remove(lock));
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly));
        break;
    }
    }
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The other workstation: QV_LOCKS_JOB is what it does.
// - "hold": a position run of kRows rows ("reserved ID"), then one command a
//   line: "count" ("kept N"), "release" (gives the run up: "released"),
//   "quit" (ends, leaving the run), "close" (deletes it: "deleted", and
//   ends). With QV_LOCKS_EVENTS=1 its events are handled while it waits for
//   a line, as the program's are (its locks are looked after each second).
// - "refuse": reserves a valuation run in the work file QV_LOCKS_WORK:
//   "reserved ID", or "refused TEXT" with the text the report shows.
int runWorker()
{
    const QString job = qEnvironmentVariable("QV_LOCKS_JOB");
    try {
        if (job == QLatin1String("refuse")) {
            const db::ConnPtr work = db::Connection::open(qEnvironmentVariable("QV_LOCKS_WORK"));
            try {
                say(QStringLiteral("reserved %1").arg(workruns::Reserve(work, kValuation)));
            } catch (const workruns::RunRefused& e) {
                say(QStringLiteral("refused ") + e.description());
            }
            return 0;
        }
        OpenWorkerInstallation();
        const bool events = qEnvironmentVariable("QV_LOCKS_EVENTS") == QLatin1String("1");
        static auto* lines = new InputLines;   // its thread reads on to the end of the process
        const qint32 id = holdPosition(G.cnWork, kRows);
        say(QStringLiteral("reserved %1").arg(id));
        for (;;) {
            const QByteArray line = lines->next(events);
            if (line.isEmpty() || line == "quit")
                return 0;
            if (line == "count") {
                say(QStringLiteral("kept %1").arg(positionRows(id)));
            } else if (line == "release") {
                workruns::Release(G.cnWork, id);
                say(QStringLiteral("released"));
            } else if (line == "close") {
                workruns::Delete(G.cnWork, id, kPosition);
                say(QStringLiteral("deleted"));
                return 0;
            }
        }
    } catch (const db::DbError& e) {
        say(QStringLiteral("error: ") + e.description());
        return 1;
    }
}

qint32 numberIn(const QByteArray& line) { return line.split(' ').value(1).toInt(); }

void send(QProcess& p, const char* line)
{
    p.write(line);
    p.write("\n");
    p.waitForBytesWritten(30000);
}

// A dialog on the report frame that makes valuation runs.
class RunDialog : public RptDlgFrame {
public:
    RunDialog()
    {
        FrameOptions o;
        o.runTables = {QStringLiteral("TempTbl1")};
        o.runIdColumn = QStringLiteral("TempTbl1Id");
        SetUpFrame(o);
    }
};

// A trigger of either back end, dropped with the object: before each row
// inserted into `table` for which `condition` holds (over `new`), the SQL
// `insert` runs, as another writer's insert would at that moment.
class InsertBefore {
public:
    InsertBefore(const QString& name, const QString& table, const QString& condition, const QString& insert)
        : m_name(name), m_table(table)
    {
        if (!G.cnWork->isServer()) {
            G.cnWork->execScript(QStringLiteral("create trigger %1 before insert on %2 when %3 begin %4; end")
                                     .arg(name, table, condition, insert));
            return;
        }
        G.cnWork->execScript(QStringLiteral("create function %1_fn() returns trigger language plpgsql as $f$ begin "
                                            "if %3 then %4; end if; return new; end $f$; "
                                            "create trigger %1 before insert on %2 for each row execute function %1_fn()")
                                 .arg(name, table, condition, insert));
    }
    ~InsertBefore()
    {
        if (G.cnWork->isServer())
            G.cnWork->execScript(QStringLiteral("drop trigger %1 on %2; drop function %1_fn()").arg(m_name, m_table));
        else
            G.cnWork->execScript(QStringLiteral("drop trigger %1").arg(m_name));
    }

private:
    QString m_name, m_table;
};

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestRunLocks : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

    std::unique_ptr<QProcess> startWorker(const QString& job, bool events = false, const QProcessEnvironment& more = {},
                                          const QStringList& launcher = {})
    {
        QProcessEnvironment env = more;
        env.insert(QStringLiteral("QV_LOCKS_JOB"), job);
        env.insert(QStringLiteral("QV_LOCKS_EVENTS"), events ? QStringLiteral("1") : QStringLiteral("0"));
        auto p = StartWorker(*inst, QStringLiteral("worker"), env, launcher);
        p->waitForStarted(30000);
        return p;
    }

private slots:
    // Not a test: the other workstation's entry.
    void worker()
    {
        if (qEnvironmentVariableIsEmpty("QV_LOCKS_JOB"))
            QSKIP("the worker runs only when started with QV_LOCKS_JOB");
        std::exit(runWorker());
    }

    void initTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("QV_LOCKS_JOB"))
            return;
        inst = std::make_unique<TestInstallation>(300);
        // The link report's template, as the program's folder holds it.
        QVERIFY(QFile::copy(SourceTemplateDir() + QStringLiteral("/RptPend_NonPend.rpt"),
                            QDir(G.strAppPath).filePath(QStringLiteral("RptPend_NonPend.rpt"))));
    }
    void cleanupTestCase() { inst.reset(); }

    // While another workstation holds a run with its rows, the lock file is
    // deleted, replaced by a copy of itself or by a new empty file; runs
    // reserved here then start removals, and one more runs here: the live
    // run keeps its entry and every row, and its owner finds them all.
    void aLiveRunIsKeptWhenItsLockFileIsDeletedOrReplaced_data()
    {
        QTest::addColumn<Change>("how");
        QTest::newRow("deleted") << Change::Deleted;
        QTest::newRow("replaced by a copy") << Change::Copied;
        QTest::newRow("replaced by an empty file") << Change::Emptied;
    }
    void aLiveRunIsKeptWhenItsLockFileIsDeletedOrReplaced()
    {
        if (G.cnWork->isServer())
            QSKIP("a lock file of a work file");
        QFETCH(Change, how);
        auto owner = startWorker(QStringLiteral("hold"));
        QByteArray log;
        const QByteArray reservedLine = WaitForLine(*owner, "reserved", &log);
        QVERIFY2(!reservedLine.isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        change(lockFileOf(G.strWorkDb), how);
        removeAsAnotherWorkstation();
        QVERIFY(reserved(id));
        QCOMPARE(positionRows(id), qint64(kRows));
        send(*owner, "count");
        QCOMPARE(WaitForLine(*owner, "kept", &log), QByteArray("kept ") + QByteArray::number(kRows));
        send(*owner, "close");
        QVERIFY2(!WaitForLine(*owner, "deleted", &log).isEmpty(), log.constData());
        const QString why = WaitForEnd(*owner, 120000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(!reserved(id));
    }

    // The lock file is replaced while another workstation holds a run. The
    // owner sees the new file and records its run there, kept beside the
    // removals here; killed then, its run goes with the next removal here.
    // An owner that gives its run up and ends before its own removal got to
    // it leaves it to the next removal here as well.
    void aRunWhoseLockFileWasReplacedGoesOnceItsOwnerEnds_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("owner killed after it saw the new file") << true;
        QTest::newRow("owner gave the run up and ended") << false;
    }
    void aRunWhoseLockFileWasReplacedGoesOnceItsOwnerEnds()
    {
        if (G.cnWork->isServer())
            QSKIP("a lock file of a work file");
        QFETCH(bool, killed);
        auto owner = startWorker(QStringLiteral("hold"), killed);
        QByteArray log;
        const QByteArray reservedLine = WaitForLine(*owner, "reserved", &log);
        QVERIFY2(!reservedLine.isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        const QString before = placeOf(id);
        QVERIFY(!before.isEmpty());
        change(lockFileOf(G.strWorkDb), Change::Copied);
        if (killed) {
            QElapsedTimer waited;
            waited.start();
            while (placeOf(id) == before) {
                QVERIFY2(waited.elapsed() < 240000, "the owner never recorded its run in the new lock file");
                QThread::msleep(20);
            }
            removeAsAnotherWorkstation();
            QVERIFY(reserved(id));
            QCOMPARE(positionRows(id), qint64(kRows));
            owner->kill();
            QVERIFY(owner->waitForFinished(60000));
        } else {
            send(*owner, "release");
            QVERIFY2(!WaitForLine(*owner, "released", &log).isEmpty(), log.constData());
            send(*owner, "quit");
            const QString why = WaitForEnd(*owner, 120000);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        removeAsAnotherWorkstation();
        QVERIFY(!reserved(id));
        QCOMPARE(positionRows(id), qint64(0));
    }

    // A lock file made by a process of another user (root) belongs to the
    // work file's owner, with its permissions, and holds its token.
    void theLockFileIsMadeWithTheWorkFilesOwnerAndPermissions()
    {
        ScratchFolder dir(false);
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        schema::openDb(path, schema::DbKind::Work, true);
        const passwd* nobody = ::getpwnam("nobody");
        const bool root = ::geteuid() == 0 && nobody;
        if (root)
            QVERIFY(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const db::ConnPtr work = db::Connection::open(path);
        const qint32 id = workruns::Reserve(work, kValuation);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(lockFileOf(path)).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        if (root) {
            QCOMPARE(st.st_uid, nobody->pw_uid);
            QCOMPARE(st.st_gid, nobody->pw_gid);
        }
        QFile f(lockFileOf(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readLine().startsWith("quorvel-runs "));
        workruns::Delete(work, id, kValuation);
    }

    // A lock file that cannot be opened for writing: a link, a folder, or
    // a file of another user readable by that user alone (made by a run of
    // the program as root) for this one. The report says so and why, and no
    // run is written; from the other user's process (another workstation)
    // the same.
    void aLockFileThatCannotBeOpenedMakesNoRun_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("why");
        QTest::newRow("a link") << QStringLiteral("link") << QStringLiteral("(it is a link)");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("(it is a folder)");
        QTest::newRow("another user's file") << QStringLiteral("other") << QStringLiteral("(Permission denied)");
    }
    void aLockFileThatCannotBeOpenedMakesNoRun()
    {
        QFETCH(QString, what);
        QFETCH(QString, why);
        ScratchFolder dir(false);
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        schema::openDb(path, schema::DbKind::Work, true);
        const QString lock = lockFileOf(path);
        QString text;
        if (what == QLatin1String("other")) {
            const passwd* nobody = ::getpwnam("nobody");
            if (::geteuid() != 0 || !nobody)
                QSKIP("the tests do not run as root: no other user's process can be started");
            // The folder and the work file are the other user's; the lock
            // file root's alone.
            QFileInfoList files = QDir(dir.path()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
            files << QFileInfo(dir.path());
            for (const QFileInfo& file : std::as_const(files))
                QVERIFY(::chown(QFile::encodeName(file.filePath()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            QFile root(lock);
            QVERIFY(root.open(QIODevice::WriteOnly));
            QVERIFY(root.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QProcessEnvironment env;
            env.insert(QStringLiteral("QV_LOCKS_WORK"), path);
            auto other = startWorker(QStringLiteral("refuse"), false, env,
                                     {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                      QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups")});
            QByteArray log;
            const QByteArray line = WaitForLine(*other, "re", &log);
            QVERIFY2(line.startsWith("refused "), (log + other->readAllStandardError()).constData());
            text = QString::fromUtf8(line.mid(8));
            QVERIFY(WaitForEnd(*other, 120000).isEmpty());
        } else {
            if (what == QLatin1String("link")) {
                QFile target(dir.filePath(QStringLiteral("elsewhere")));
                QVERIFY(target.open(QIODevice::WriteOnly));
                QVERIFY(QFile::link(target.fileName(), lock));
            } else {
                QVERIFY(QDir().mkdir(lock));
            }
            // The report's window, on this work file.
            const auto saved = std::make_pair(G.cnWork, G.strWorkDb);
            const auto restore = qScopeGuard([&] { std::tie(G.cnWork, G.strWorkDb) = saved; });
            G.strWorkDb = path;
            G.cnWork = db::Connection::open(path);
            MsgRecorder msgs;
            RunDialog dlg;
            dlg.show();
            QCOMPARE(dlg.BeginRun(), 0);
            QCOMPARE(msgs.count(), 1);
            QCOMPARE(msgs.last().title, QStringLiteral("Informative message"));
            text = msgs.last().text;
            dlg.close();
            QVERIFY(!dlg.isVisible());
        }
        QVERIFY2(text.startsWith(QStringLiteral("The report cannot be made: The file %1 cannot be opened for writing %2.")
                                     .arg(QDir::toNativeSeparators(lock), why)),
                 qPrintable(text));
        const db::ConnPtr work = db::Connection::open(path);
        auto rs = work->query(QStringLiteral("select count(*) from WorkRun"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), qint64(0));
    }

    // An ended run whose entry names no table of the program's runs (a
    // column that holds no run id, an unknown table, nothing, one known and
    // one unknown) leaves none of its rows; another run's rows stay.
    void anEntryWhoseTablesAreDroppedLeavesNoRows_data()
    {
        QTest::addColumn<QString>("tables");
        QTest::newRow("a column that holds no run id") << QStringLiteral("StkPos.PrdId");
        QTest::newRow("a table the program does not know") << QStringLiteral("NoSuchTable.StkPosId");
        QTest::newRow("no name") << QString();
        QTest::newRow("one known table and one unknown") << QStringLiteral("TempTbl1.TempTbl1Id;NoSuchTable.X");
    }
    void anEntryWhoseTablesAreDroppedLeavesNoRows()
    {
        QFETCH(QString, tables);
        const qint32 live = holdPosition(G.cnWork, 3);
        db::ConnPtr owner = db::Connection::open(G.strWorkDb);
        const qint32 id = holdPosition(owner, kRows);
        owner->exec(QStringLiteral("update WorkRun set RunTables = ? where WorkRunId = ?"), {tables, id});
        owner.reset();   // its lock goes, as with its process
        // The removal that the reservation started may claim it first.
        workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb));
        db::waitForBackgroundWork();
        QVERIFY(!reserved(id));
        QCOMPARE(positionRows(id), qint64(0));
        QCOMPARE(positionRows(live), qint64(3));
        workruns::Delete(G.cnWork, live, kPosition);
    }

    // A key clash while the link report writes its run is told by who made
    // it. Another writer (an earlier build numbering rows "largest plus one")
    // took a key of the run's block after the block was reserved: its row
    // stands there, and the busy box says so in words, never the database's
    // text; Ok again makes the run past it. The program's own row written
    // twice under the run's id leaves nothing of another's: the box says it
    // is the program's fault, not another workstation's.
    void aKeyClashIsToldByWhoMadeIt_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<bool>("others");
        QTest::newRow("another writer's row on a key of the run's block")
            << QStringLiteral("WorkKey") << QStringLiteral("new.TblName = 'TrnTmp'")
            << QStringLiteral("insert into TrnTmp (TrnId, TmpId) values (new.FirstKey + 1, -1)") << true;
        QTest::newRow("a row of the run's own written twice")
            << QStringLiteral("TrnTmp") << QStringLiteral("new.TmpId <> -1 and new.TrnId % 2 = 1")
            << QStringLiteral("insert into TrnTmp (TrnId, TmpId) values (new.TrnId + 1, new.TmpId)") << false;
    }
    void aKeyClashIsToldByWhoMadeIt()
    {
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(QString, insert);
        QFETCH(bool, others);
        QString link;   // the link with the most offers
        {
            auto best = G.cnYear->query(QStringLiteral("select AgQDefId from LnkNew1 where NewId = ? group by AgQDefId "
                                                       "order by count(*) desc, AgQDefId"),
                                        {G.intNewId});
            QVERIFY(best.next());
            auto name = G.cnMst->query(QStringLiteral("select LinkName from AgQDef where AgQDefId = ?"), {best.value(0)});
            QVERIFY(name.next());
            link = name.value(0).toString();
        }
        MsgRecorder msgs;
        Captured out;
        RptPendLink w(false);
        w.show();
        w.CboLink->setText(link);
        QVERIFY(w.CboLinkValidate());
        {
            const InsertBefore clash(QStringLiteral("qv_clash"), table, condition, insert);
            QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        }
        QCOMPARE(out.runs, 0);
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.last().title, QStringLiteral("Informative message"));
        if (others) {
            QCOMPARE(msgs.last().text, kBusyText);
        } else {
            QVERIFY2(msgs.last().text.contains(QStringLiteral("fault of the program")), qPrintable(msgs.last().text));
            QVERIFY(!msgs.last().text.contains(QStringLiteral("workstation is preparing")));
        }
        // The other writer's row stays its own; nothing of the run's stays.
        QCOMPARE(count(QStringLiteral("select count(*) from TrnTmp where TmpId = -1")), qint64(others ? 1 : 0));
        QCOMPARE(count(QStringLiteral("select count(*) from TrnTmp where TmpId = ?"), {w.runId()}), qint64(0));
        msgs.clear();
        QTest::mouseClick(w.cmdOk, Qt::LeftButton);
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
        QCOMPARE(out.runs, 1);
        QVERIFY(count(QStringLiteral("select count(*) from TrnTmp where TmpId = ?"), {w.runId()}) > 1);
        w.close();
        QVERIFY(!w.isVisible());
        G.cnWork->exec(QStringLiteral("delete from TrnTmp where TmpId = -1"));
    }

    // Another writer (an earlier build numbering runs "largest plus one")
    // puts two rows under a product ledger's run id while the ledger is
    // written: the ledger fails as a busy store and keeps none of them; run
    // again without that writer it holds its own rows alone.
    void aLedgerNeverCountsAnotherWritersRowsAsItsOwn()
    {
        StkLdgOptions o;
        o.form = LedgerForm::Product;
        o.from = G.dtFrDt;
        o.to = G.dtFrDt.addYears(1).addDays(-1);
        {
            auto rs = G.cnYear->query(QStringLiteral("select PrdId from SF2 group by PrdId order by count(*) desc, PrdId"));
            QVERIFY(rs.next());
            o.products = {rs.value(0).toLongLong()};
        }
        o.newId = G.intNewId;
        o.oldId = G.intOldId;
        o.yearStart = G.dtFrDt;
        const StkLdgConnections cn{G.cnMst, G.cnYear, G.cnWork, G.cnDatSet};
        const qint32 id = workruns::Reserve(G.cnWork, kLedger);
        try {
            const InsertBefore other(QStringLiteral("qv_other_writer"), QStringLiteral("StkLdgr"), QStringLiteral("new.TempId = 1"),
                                     QStringLiteral("insert into StkLdgr (SLId, TempId, PrdId) values (new.SLId, -1, new.PrdId), "
                                                    "(new.SLId, -2, new.PrdId)"));
            FillStkLdgr(o, id, cn);
            QFAIL("the ledger was made with another writer's rows");
        } catch (const db::DbError& e) {
            QVERIFY2(e.isBusy(), e.what());
        }
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {id}), qint64(0));
        workruns::Delete(G.cnWork, id, kLedger);
        const qint32 again = workruns::Reserve(G.cnWork, kLedger);
        const int rows = FillStkLdgr(o, again, cn);
        QVERIFY(rows > 1);
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ? and TempId >= 1"), {again}), qint64(rows));
        QCOMPARE(count(QStringLiteral("select count(*) from StkLdgr where SLId = ?"), {again}), qint64(rows));
        workruns::Delete(G.cnWork, again, kLedger);
    }

    // Every run made here is gone at the end, with its rows.
    void nothingIsLeftAtTheEnd()
    {
        db::waitForBackgroundWork();
        workruns::RemoveEndedRuns(G.cnWork);
        QVERIFY2(count(QStringLiteral("select count(*) from WorkRun")) == 0,
                 qPrintable(RowsText(G.cnWork, QStringLiteral("select WorkRunId, Owner, RunTables, LockHeld, LockPlace from WorkRun"))));
        for (const db::RunTable& t : workruns::KnownTables())
            QCOMPARE(count(QStringLiteral("select count(*) from %1").arg(t.table)), qint64(0));
    }
};

QV_TEST_MAIN(TestRunLocks)
#include "tst_RunLocks.moc"

// Report runs that another workstation (this program started again) owns,
// seen from here. On files whatever becomes of the lock file beside the work
// file (deleted, emptied, copied over, replaced by a copy, a folder, a link
// or a pipe), before or after the run's owner ended, or while it fills its
// run, a live run keeps its rows and an ended one goes. The lock file is
// made with the work file's owner, writable by whoever may read the work
// file; where it or the work file's folder cannot be used (its file system
// without the locks runs need), or the work file or its -wal or -shm cannot
// be written, no run is made and the report says why; a work file mended
// afterwards makes runs. An earlier build's run entry is refused in words. A
// run entry outside the program's ids neither numbers runs nor stays. A run
// entry whose tables the program does not know leaves no rows;
// a key or a run id that another writer took meanwhile shows the busy box,
// never the database's text, and no report takes another's rows as its own;
// a key clash of the program's own says so.
#include "core/Context.h"
#include "platform/db/FastRows.h"
#include "platform/db/FileConnection.h"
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
#include "support/Waits.h"
#include "support/WorkerLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <thread>
#include <fcntl.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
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

// The removals that runs reserved and given up here start (where a run can
// be made here), and one of its own on a connection of its own, as another
// workstation's would be.
void removeAsAnotherWorkstation()
{
    for (int i = 0; i < 3; ++i) {
        try {
            workruns::Release(G.cnWork, workruns::Reserve(G.cnWork, kValuation));
        } catch (const workruns::RunRefused&) {
            break;   // the lock file is no file to show waits in
        }
    }
    db::waitForBackgroundWork();
    workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb));
}

QString lockFileOf(const QString& work) { return work + QStringLiteral("-runs"); }

// What happens to the lock file while runs are locked in it: a clean-up
// deletes it; a restore or a sync puts a copy of it in its place, or copies
// a backup over it (the same file, another content); it is emptied in
// place, or a new empty file stands there; or something that is no file
// takes its place.
enum class Change { Deleted, Copied, CopiedOver, Truncated, Emptied, Folder, Link, Fifo };

// How the run's owner ends: killed after the change, killed before it, or
// having given the run up (and ended) after it.
enum class Ending { KilledAfter, KilledBefore, GaveUp };

// A change that replaces the lock file does so in one step, as the program
// may look at any moment: the replacement is made beside it and renamed over
// it (a folder, which rename(2) cannot put over a file, is exchanged with it).
void change(const QString& lock, Change how)
{
    const QByteArray path = QFile::encodeName(lock);
    const QString aside = lock + QStringLiteral(".restored");
    const QByteArray made = QFile::encodeName(lock + QStringLiteral(".new"));
    auto renameOver = [&] { return ::rename(made.constData(), path.constData()) == 0; };
    switch (how) {
    case Change::Deleted:
        QVERIFY(QFile::remove(lock));
        break;
    case Change::Copied:
        QVERIFY(QFile::copy(lock, aside));
        QVERIFY(::rename(QFile::encodeName(aside).constData(), path.constData()) == 0);
        break;
    case Change::CopiedOver: {
        // As cp writes over a file: opened for writing and emptied, the
        // backup's bytes written in.
        QFile f(lock);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(f.write("a lock file of another day\n") > 0);
        break;
    }
    case Change::Truncated:
        QVERIFY(::truncate(path.constData(), 0) == 0);
        break;
    case Change::Emptied: {
        QFile f(QFile::decodeName(made));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.close();
        QVERIFY(renameOver());
        break;
    }
    case Change::Folder:
        // The file ends up beside it (where clearLockFile finds it).
        QVERIFY(::mkdir(QFile::encodeName(aside).constData(), 0700) == 0);
        QVERIFY(::renameat2(AT_FDCWD, QFile::encodeName(aside).constData(), AT_FDCWD, path.constData(), RENAME_EXCHANGE) == 0);
        break;
    case Change::Link:
        QVERIFY(QFile::copy(lock, aside));
        QVERIFY(::symlink(QFile::encodeName(aside).constData(), made.constData()) == 0);
        QVERIFY(renameOver());
        break;
    case Change::Fifo:
        QVERIFY(::mkfifo(made.constData(), 0600) == 0);
        QVERIFY(renameOver());
        break;
    }
}

// The folder and every file in it become `user`'s.
void giveTo(const QString& folder, const passwd* user)
{
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    files << QFileInfo(folder);
    for (const QFileInfo& file : std::as_const(files))
        QVERIFY(::lchown(QFile::encodeName(file.filePath()).constData(), user->pw_uid, user->pw_gid) == 0);
}

// Whatever stands at the lock file's path goes: the program makes the lock
// file again.
void clearLockFile(const QString& lock)
{
    if (QFileInfo(lock).isDir() && !QFileInfo(lock).isSymLink())
        QDir().rmdir(lock);
    else
        QFile::remove(lock);
    QFile::remove(lock + QStringLiteral(".restored"));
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
// - "fill": a position run being filled ("reserved ID"), a line "more"
//   writing kRows rows more, committed ("wrote N": the rows written so far).
// - "refuse": reserves a valuation run in the work file QV_LOCKS_WORK:
//   "reserved ID", or "refused TEXT" with the text the report shows;
//   "open refused TEXT" when the work file cannot be opened. With
//   QV_LOCKS_STEP=1 it says "open ok" and waits for a line before it
//   reserves.
int runWorker()
{
    const QString job = qEnvironmentVariable("QV_LOCKS_JOB");
    try {
        if (job == QLatin1String("refuse")) {
            db::ConnPtr work;
            try {
                work = db::Connection::open(qEnvironmentVariable("QV_LOCKS_WORK"));
            } catch (const db::DbError& e) {
                say(QStringLiteral("open refused ") + e.description());
                return 0;
            }
            if (qEnvironmentVariable("QV_LOCKS_STEP") == QLatin1String("1")) {
                say(QStringLiteral("open ok"));
                ReadLine();
            }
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
        if (job == QLatin1String("fill")) {
            const qint32 id = workruns::Reserve(G.cnWork, kPosition);
            say(QStringLiteral("reserved %1").arg(id));
            db::RunWrite run(G.cnWork, id, kPosition);
            db::RowWriter out(G.cnWork, QStringLiteral("StkPos"), {QStringLiteral("StkPosId"), QStringLiteral("PrdId")}, 100);
            qint64 written = 0;
            while (lines->next(events) == "more") {
                for (int i = 0; i < kRows; ++i) {
                    out.add(qint64(id)).add(++written);
                    out.endRow();
                }
                out.flush();
                run.outsidePart([] {});   // the part so far committed: the fill goes on
                say(QStringLiteral("wrote %1").arg(written));
            }
            return 0;
        }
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
    p.waitForBytesWritten(kProgramWaitMs);
}

// A WorkRun entry that another tool wrote under `id`, with two position
// rows under it, in one transaction.
void writeForeignEntry(qint64 id, const QVariant& owner)
{
    db::Transaction t(G.cnWork);
    G.cnWork->exec(QStringLiteral("insert into WorkRun (WorkRunId, RunDate, Owner, RunTables, LockHeld) values (?, ?, ?, ?, ?)"),
                   {id, QStringLiteral("2026-12-01 10:00:00"), owner, QStringLiteral("StkPos.StkPosId"), G.cnWork->runLockKind()});
    G.cnWork->exec(QStringLiteral("insert into StkPos (StkPosId, PrdId) values (?, 1), (?, 2)"), {id, id});
    t.commit();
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
Q_DECLARE_METATYPE(Ending)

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
        p->waitForStarted(kProgramWaitMs);
        return p;
    }

    // The "refuse" worker as `user`, on the work file `path` (QV_LOCKS_STEP
    // set: it waits for a line once it opened it).
    std::unique_ptr<QProcess> refuseAs(const passwd* user, const QString& path, bool step = false)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_LOCKS_WORK"), path);
        env.insert(QStringLiteral("QV_LOCKS_STEP"), step ? QStringLiteral("1") : QStringLiteral("0"));
        return startWorker(QStringLiteral("refuse"), false, env,
                           {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user->pw_uid),
                            QStringLiteral("--regid=%1").arg(user->pw_gid), QStringLiteral("--clear-groups")});
    }

    // The "refuse" worker as `user`, on the work file `path`: its line.
    QByteArray reserveAs(const passwd* user, const QString& path)
    {
        auto other = refuseAs(user, path);
        QByteArray log;
        const QByteArray line = WaitForLine(*other, "re", &log);
        const QString why = WaitForEnd(*other, kProgramWaitMs);
        return line.isEmpty() || !why.isEmpty() ? log + other->readAllStandardError() + why.toUtf8() : line;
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

    // Something happens to the lock file while another workstation holds a
    // run with its rows, or after it was killed. Then runs reserved here
    // start removals, and one more runs here: a live run keeps its entry and
    // every row, and its owner finds them all; once its owner was killed, or
    // gave the run up and ended, the run goes with the next removal.
    void aRunOutlivesWhatHappensToItsLockFileAndGoesWithItsOwner_data()
    {
        QTest::addColumn<Change>("how");
        QTest::addColumn<Ending>("ending");
        const std::pair<const char*, Change> changes[] = {
            {"deleted", Change::Deleted},         {"replaced by a copy", Change::Copied},
            {"copied over", Change::CopiedOver},  {"emptied in place", Change::Truncated},
            {"replaced by an empty file", Change::Emptied}, {"replaced by a folder", Change::Folder},
            {"replaced by a link", Change::Link}, {"replaced by a pipe", Change::Fifo}};
        for (const auto& [name, how] : changes)
            QTest::addRow("%s, its owner killed then", name) << how << Ending::KilledAfter;
        for (const auto& [name, how] : changes)
            QTest::addRow("%s after its owner was killed", name) << how << Ending::KilledBefore;
        QTest::newRow("replaced by a copy, the run given up and its owner ended") << Change::Copied << Ending::GaveUp;
        QTest::newRow("emptied in place, the run given up and its owner ended") << Change::Truncated << Ending::GaveUp;
    }
    void aRunOutlivesWhatHappensToItsLockFileAndGoesWithItsOwner()
    {
        if (G.cnWork->isServer())
            QSKIP("a lock file of a work file");
        QFETCH(Change, how);
        QFETCH(Ending, ending);
        const QString lock = lockFileOf(G.strWorkDb);
        const auto restore = qScopeGuard([&] { clearLockFile(lock); });
        auto owner = startWorker(QStringLiteral("hold"), true);
        QByteArray log;
        const QByteArray reservedLine = WaitForLine(*owner, "reserved", &log);
        QVERIFY2(!reservedLine.isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        if (ending == Ending::KilledBefore) {
            owner->kill();
            QVERIFY(owner->waitForFinished(kProgramWaitMs));
        }
        change(lock, how);
        if (ending != Ending::KilledBefore) {
            removeAsAnotherWorkstation();
            QVERIFY(reserved(id));
            QCOMPARE(positionRows(id), qint64(kRows));
            // Its owner counts them after the removals: both were there.
            send(*owner, "count");
            QCOMPARE(WaitForLine(*owner, "kept", &log), QByteArray("kept ") + QByteArray::number(kRows));
            if (ending == Ending::KilledAfter) {
                owner->kill();
                QVERIFY(owner->waitForFinished(kProgramWaitMs));
            } else {
                send(*owner, "release");
                QVERIFY2(!WaitForLine(*owner, "released", &log).isEmpty(), log.constData());
                send(*owner, "quit");
                const QString why = WaitForEnd(*owner, kProgramWaitMs);
                QVERIFY2(why.isEmpty(), qPrintable(why));
            }
        }
        removeAsAnotherWorkstation();
        QVERIFY(!reserved(id));
        QCOMPARE(positionRows(id), qint64(0));
    }

    // Another workstation's window is filling a run when the lock file is
    // replaced, and goes on filling it: its rows stay beside the removals
    // here; killed while it fills, its run goes with the next removal.
    void aRunBeingFilledWhenItsLockFileIsReplacedGoesOnceItsOwnerIsKilled()
    {
        if (G.cnWork->isServer())
            QSKIP("a lock file of a work file");
        const QString lock = lockFileOf(G.strWorkDb);
        const auto restore = qScopeGuard([&] { clearLockFile(lock); });
        auto owner = startWorker(QStringLiteral("fill"), true);
        QByteArray log;
        const QByteArray reservedLine = WaitForLine(*owner, "reserved", &log);
        QVERIFY2(!reservedLine.isEmpty(), log.constData());
        const qint32 id = numberIn(reservedLine);
        send(*owner, "more");
        QCOMPARE(WaitForLine(*owner, "wrote", &log), QByteArray("wrote ") + QByteArray::number(kRows));
        change(lock, Change::Copied);
        send(*owner, "more");
        QCOMPARE(WaitForLine(*owner, "wrote", &log), QByteArray("wrote ") + QByteArray::number(2 * kRows));
        removeAsAnotherWorkstation();
        QVERIFY(reserved(id));
        QCOMPARE(positionRows(id), qint64(2 * kRows));
        // Still filling after the removals: the window lived through them.
        send(*owner, "more");
        QCOMPARE(WaitForLine(*owner, "wrote", &log), QByteArray("wrote ") + QByteArray::number(3 * kRows));
        owner->kill();
        QVERIFY(owner->waitForFinished(kProgramWaitMs));
        removeAsAnotherWorkstation();
        QVERIFY(!reserved(id));
        QCOMPARE(positionRows(id), qint64(0));
    }

    // On a file, a run of this process that another remover claimed (its
    // entry renamed) and began to delete is not kept, though its mark is
    // still held here.
    void aRunClaimedByAnotherRemoverIsNotKept()
    {
        if (G.cnWork->isServer())
            QSKIP("a session's runs are judged by the session");
        const qint32 id = holdPosition(G.cnWork, kRows);
        QVERIFY(workruns::Kept(G.cnWork, id));
        const db::ConnPtr other = db::Connection::open(G.strWorkDb);
        other->exec(QStringLiteral("update WorkRun set Owner = ? where WorkRunId = ?"), {QStringLiteral("elsewhere/1-1"), id});
        other->exec(QStringLiteral("delete from StkPos where StkPosId = ? and PrdId <= ?"), {id, kRows / 2});
        QVERIFY(!workruns::Kept(G.cnWork, id));
        workruns::Delete(G.cnWork, id, kPosition);
    }

    // A process of an earlier build (started before the program was
    // updated) writes its run entry as such builds did: the work file refuses
    // it, in words that its window shows. This build's runs it would read
    // as runs whose end it cannot tell.
    void anEarlierBuildsRunIsRefusedInWords()
    {
        if (G.cnWork->isServer())
            QSKIP("a lock file of a work file");
        const qint32 id = holdPosition(G.cnWork, 1);
        QCOMPARE(count(QStringLiteral("select LockHeld from WorkRun where WorkRunId = ?"), {id}), qint64(2));
        const db::ConnPtr earlier = db::Connection::open(G.strWorkDb);
        try {
            earlier->exec(QStringLiteral("INSERT INTO WorkRun (WorkRunId, RunDate, Owner, RunTables, LockHeld) VALUES (?, ?, ?, ?, ?)"),
                          {id + 1, QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("earlier/1-1"),
                           QStringLiteral("StkPos.StkPosId"), 1});
            QFAIL("an earlier build's run entry was written");
        } catch (const db::DbError& e) {
            QCOMPARE(e.description(), QStringLiteral("The report cannot be made: the program has been updated since it was started "
                                                     "here, and the report runs of this work file are kept by the new one. Close the "
                                                     "program and start it again."));
        }
        QVERIFY(!reserved(id + 1));
        workruns::Delete(G.cnWork, id, kPosition);
    }

    // Runs that a process of an earlier build locked in the lock file (the
    // entries it wrote before this build's first run here) are judged in the
    // lock file their entry names: a run whose owner is gone goes where that
    // file is still at the path (emptied in place since, or named by an
    // entry of a still earlier build with no place); one locked in another
    // lock file, or whose owner still holds its lock, stays.
    void anEarlierBuildsRunIsJudgedInTheLockFileItNames()
    {
        if (G.cnWork->isServer())
            QSKIP("a lock file of a work file");
        ScratchFolder dir(false);
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        schema::openDb(path, schema::DbKind::Work, true);
        const db::ConnPtr work = db::Connection::open(path);
        const QString here = work->runLockPlace();
        QVERIFY(!here.isEmpty());
        const db::ConnPtr owner = db::Connection::open(path);   // an earlier build's live process
        struct Entry {
            qint64 id;
            QVariant place;
            bool alive;
            bool goes;
        };
        const QList<Entry> entries{{1, here + QStringLiteral(":quorvel-runs0123"), false, true},
                                   {2, QVariant(), false, true},
                                   {3, QStringLiteral("%1:quorvel-runs0123").arg(here.toLongLong() + 1), false, false},
                                   {4, here + QStringLiteral(":quorvel-runs0123"), true, false}};
        for (const Entry& e : entries) {
            work->exec(QStringLiteral("insert into WorkRun (WorkRunId, Owner, RunTables, LockHeld, LockPlace) values (?, ?, ?, 1, ?)"),
                       {e.id, QStringLiteral("earlier/%1-1").arg(e.id), QStringLiteral("StkPos.StkPosId"), e.place});
            work->exec(QStringLiteral("insert into StkPos (StkPosId, PrdId) values (?, 1), (?, 2)"), {e.id, e.id});
            if (e.alive)
                QCOMPARE(owner->lockRunInLockFile(e.id), db::Connection::RunLock::Taken);
        }
        change(lockFileOf(path), Change::Truncated);
        QCOMPARE(workruns::RemoveEndedRuns(db::Connection::open(path)), 2);
        for (const Entry& e : entries) {
            auto rs = work->query(QStringLiteral("select (select count(*) from WorkRun where WorkRunId = ?), "
                                                 "(select count(*) from StkPos where StkPosId = ?)"),
                                  {e.id, e.id});
            QVERIFY(rs.next());
            QCOMPARE(rs.value(0).toLongLong(), e.goes ? 0 : 1);
            QCOMPARE(rs.value(1).toLongLong(), e.goes ? 0 : 2);
        }
    }

    // A lock file made by a process of another user (root) belongs to the
    // work file's owner; whoever may read the work file may write it.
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
        QCOMPARE(st.st_mode & 0777, mode_t(0660));
        if (root) {
            QCOMPARE(st.st_uid, nobody->pw_uid);
            QCOMPARE(st.st_gid, nobody->pw_gid);
        }
        workruns::Delete(work, id, kValuation);
    }

    // What keeps a run from being made here: a lock file that cannot be
    // opened for writing (a link, a folder, a pipe, or a file of another
    // user readable by that user alone, made by a run of the program as
    // root), a work file's folder that its user cannot read, a work file it
    // cannot write. The report says so and why, and no run is written. The
    // window's own box for what this process meets; for another user's
    // process (another workstation) the words it got.
    void aRunThatCannotBeMadeHereIsRefusedInWords_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");   // %1: the work file's folder
        const QString lockFile = QStringLiteral("The report cannot be made: The file %1/DataWork.mdb-runs cannot be opened for "
                                                "writing (%2). Every user of the program must be allowed to write that file.");
        QTest::newRow("the lock file is a link") << QStringLiteral("link") << lockFile.arg(QStringLiteral("%1"), QStringLiteral("it is a link"));
        QTest::newRow("the lock file is a folder") << QStringLiteral("folder") << lockFile.arg(QStringLiteral("%1"), QStringLiteral("it is a folder"));
        QTest::newRow("the lock file is a pipe") << QStringLiteral("pipe") << lockFile.arg(QStringLiteral("%1"), QStringLiteral("it is not a plain file"));
        QTest::newRow("the lock file is another user's") << QStringLiteral("other")
                                                         << lockFile.arg(QStringLiteral("%1"), QStringLiteral("Permission denied"));
        const QString noLocks = QStringLiteral("The report cannot be made: The folder %1 lies on a file system that does not keep the "
                                               "locks that report runs need (%2). Keep the installation on a local disk.");
        QTest::newRow("the folder's file system refuses open file description locks")
            << QStringLiteral("no locks EINVAL") << noLocks.arg(QStringLiteral("%1"), QStringLiteral("Invalid argument"));
        QTest::newRow("the folder's file system has no locks left")
            << QStringLiteral("no locks ENOLCK") << noLocks.arg(QStringLiteral("%1"), QStringLiteral("No locks available"));
        QTest::newRow("the work file's folder cannot be read")
            << QStringLiteral("folder unread")
            << QStringLiteral("The report cannot be made: The folder %1 cannot be read (Permission denied). Every user of the program "
                              "must be allowed to read that folder.");
        QTest::newRow("the work file is read-only")
            << QStringLiteral("read-only")
            << QStringLiteral("The report cannot be made: The file %1/DataWork.mdb cannot be written (Permission denied). Every user "
                              "of the program must be allowed to write that file.");
    }
    void aRunThatCannotBeMadeHereIsRefusedInWords()
    {
        QFETCH(QString, what);
        QFETCH(QString, text);
        ScratchFolder dir(false);
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        schema::openDb(path, schema::DbKind::Work, true);
        const QString lock = lockFileOf(path);
        QString shown;
        const bool noLocks = what.startsWith(QLatin1String("no locks"));
        if (what == QLatin1String("link") || what == QLatin1String("folder") || what == QLatin1String("pipe") || noLocks) {
            if (noLocks) {
                // No file system here refuses such locks of a folder: the
                // connection's locks there fail as they would on one.
                db::setRunMarkLocksRefused(dir.path(), what.endsWith(QLatin1String("EINVAL")) ? EINVAL : ENOLCK);
            } else {
                {
                    QFile made(lock);   // as a run made it before
                    QVERIFY(made.open(QIODevice::WriteOnly));
                }
                change(lock, what == QLatin1String("link") ? Change::Link : what == QLatin1String("folder") ? Change::Folder : Change::Fifo);
            }
            const auto locksBack = qScopeGuard([] { db::setRunMarkLocksRefused(QString(), 0); });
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
            shown = msgs.last().text;
            dlg.close();
            QVERIFY(!dlg.isVisible());
        } else {
            const passwd* nobody = ::getpwnam("nobody");
            if (::geteuid() != 0 || !nobody)
                QSKIP("the tests do not run as root: no other user's process can be started");
            // The folder and the work file are the other user's.
            giveTo(dir.path(), nobody);
            if (what == QLatin1String("other")) {
                // The lock file root's alone.
                QFile root(lock);
                QVERIFY(root.open(QIODevice::WriteOnly));
                QVERIFY(root.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            } else if (what == QLatin1String("folder unread")) {
                QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0300) == 0);
            } else {
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
            }
            const QByteArray line = reserveAs(nobody, path);
            QVERIFY2(line.startsWith("refused "), line.constData());
            shown = QString::fromUtf8(line.mid(8));
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);
        }
        QCOMPARE(shown, text.arg(QDir::toNativeSeparators(dir.path())));
        const db::ConnPtr work = db::Connection::open(path);
        auto rs = work->query(QStringLiteral("select count(*) from WorkRun"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), qint64(0));
    }

    // The -wal or -shm beside another user's work file is root's, readable
    // by others only (made so by hand, or by a copy or a restore), so that
    // the user who runs the program cannot write it: the open of the work
    // file, or the report when it came after the open, says so in words
    // that name the file, its owner and how to mend it. No run is written.
    void anotherUsersCompanionIsToldInWords_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("beforeOpen");
        QTest::addColumn<QString>("mend");   // %1: the work file
        const QString wal = QStringLiteral("Give it to nobody (it may hold saved changes of %1: do not remove it).");
        const QString shm = QStringLiteral("Give it to nobody, or remove it while no program uses %1.");
        QTest::newRow("the -wal, there when the work file is opened") << QStringLiteral("-wal") << true << wal;
        QTest::newRow("the -shm, there when the work file is opened") << QStringLiteral("-shm") << true << shm;
        QTest::newRow("the -wal, root's once the work file was opened") << QStringLiteral("-wal") << false << wal;
        QTest::newRow("the -shm, root's once the work file was opened") << QStringLiteral("-shm") << false << shm;
    }
    void anotherUsersCompanionIsToldInWords()
    {
        QFETCH(QString, suffix);
        QFETCH(bool, beforeOpen);
        QFETCH(QString, mend);
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("the tests do not run as root: no other user's process can be started");
        ScratchFolder dir(false);
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        schema::openDb(path, schema::DbKind::Work, true);
        giveTo(dir.path(), nobody);
        // Root's process holds the work file open meanwhile, so its -wal and
        // -shm stay (SQLite gives them the work file's owner).
        const db::ConnPtr held = db::Connection::open(path);
        held->query(QStringLiteral("select count(*) from WorkRun")).next();
        const QByteArray companion = QFile::encodeName(path + suffix);
        auto giveToRoot = [&] { return ::chown(companion.constData(), 0, 0) == 0 && ::chmod(companion.constData(), 0644) == 0; };
        if (beforeOpen)
            QVERIFY(giveToRoot());
        auto other = refuseAs(nobody, path, true);
        QByteArray log;
        const QByteArray opened = WaitForLine(*other, "open", &log);
        const QString words = QStringLiteral("The file %1 belongs to root, and nobody, who runs the program, cannot write it. %2")
                                  .arg(QDir::toNativeSeparators(path + suffix), mend.arg(QDir::toNativeSeparators(path)));
        if (beforeOpen) {
            QCOMPARE(QString::fromUtf8(opened), QStringLiteral("open refused ") + words);
        } else {
            QCOMPARE(opened, QByteArray("open ok"));
            QVERIFY(giveToRoot());
            SendLine(*other, "reserve");
            QCOMPARE(QString::fromUtf8(WaitForLine(*other, "re", &log)), QStringLiteral("refused The report cannot be made: ") + words);
        }
        const QString why = WaitForEnd(*other, kProgramWaitMs);
        QVERIFY2(why.isEmpty(), qPrintable(why + QString::fromUtf8(log)));
        auto rs = held->query(QStringLiteral("select count(*) from WorkRun"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), qint64(0));
    }

    // Another user's work file was read-only when a run was refused there,
    // and the lock file was made then; or an earlier build left a lock file
    // that its user cannot write. Once the work file is mended (writable by
    // its user), that user's process makes its run.
    void aMendedWorkFileMakesRuns_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("the lock file made while the work file was read-only") << false;
        QTest::newRow("a read-only lock file of an earlier build") << true;
    }
    void aMendedWorkFileMakesRuns()
    {
        QFETCH(bool, earlier);
        const passwd* nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("the tests do not run as root: no other user's process can be started");
        ScratchFolder dir(false);
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        const QString lock = lockFileOf(path);
        schema::openDb(path, schema::DbKind::Work, true);
        if (earlier) {
            QFile old(lock);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner));
        }
        giveTo(dir.path(), nobody);
        if (!earlier) {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0400) == 0);
            QByteArray line = reserveAs(nobody, path);
            QVERIFY2(line.startsWith("refused "), line.constData());
            QVERIFY(QFileInfo::exists(lock));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        }
        const QByteArray line = reserveAs(nobody, path);
        QVERIFY2(line.startsWith("reserved "), line.constData());
        const db::ConnPtr work = db::Connection::open(path);
        auto rs = work->query(QStringLiteral("select count(*) from WorkRun where WorkRunId = ?"), {numberIn(line)});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), qint64(1));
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

    // Entries that another tool wrote into WorkRun with ids outside those
    // the program gives out (2^31 - 1, the lock of such entries, and on a
    // file, which keeps larger ids, 2^31 and past it; nought; negative), one
    // without an owner, each with rows under its id, written together: the
    // next run is numbered as if they were not there, and the next removal
    // takes them and their rows, while a live run keeps its own.
    void aForeignRunEntryNeitherBlocksReportsNorStays()
    {
        const qint32 before = workruns::Reserve(G.cnWork, kPosition);
        workruns::Delete(G.cnWork, before, kPosition);
        QList<qint64> ids{0, -3, std::numeric_limits<qint32>::max()};
        if (!G.cnWork->isServer())   // a server keeps run ids in 32 bits
            ids << (qint64(1) << 31) << (qint64(1) << 40);
        for (const qint64 id : std::as_const(ids))
            writeForeignEntry(id, id == 0 ? QVariant::fromValue(nullptr) : QVariant(QStringLiteral("a tool/1")));
        const qint32 next = holdPosition(G.cnWork, 3);
        QCOMPARE(next, before + 1);
        db::waitForBackgroundWork();
        workruns::RemoveEndedRuns(db::Connection::open(G.strWorkDb));
        for (const qint64 id : std::as_const(ids)) {
            QVERIFY2(!reserved(id), qPrintable(QString::number(id)));
            QCOMPARE(positionRows(id), qint64(0));
        }
        QVERIFY(reserved(next));
        QCOMPARE(positionRows(next), qint64(3));
        workruns::Delete(G.cnWork, next, kPosition);
    }

    // Two removals meet at another tool's entry (its id outside the
    // program's, rows under it): the first, once it has claimed the entry,
    // holds before it deletes a row until told; the second, run whole
    // meanwhile, leaves the entry and its rows alone; the first then removes
    // both. A first removal that stops there (its process ends) leaves the
    // entry to the second, which removes it.
    void aForeignEntryIsRemovedByOneRemovalAtATime_data()
    {
        QTest::addColumn<bool>("firstStops");
        QTest::newRow("the first goes on") << false;
        QTest::newRow("the first stops once it has claimed it") << true;
    }
    void aForeignEntryIsRemovedByOneRemovalAtATime()
    {
        QFETCH(bool, firstStops);
        db::waitForBackgroundWork();
        workruns::RemoveEndedRuns(G.cnWork);   // nothing else is left to remove
        constexpr qint64 kId = -7;
        writeForeignEntry(kId, QStringLiteral("a tool/1"));
        const QString path = G.strWorkDb;
        QSemaphore held, told;
        std::atomic<bool> holding{false};
        int firstRemoved = -1;
        QString firstFailed;
        std::thread first([&] {
            try {
                const db::ConnPtr cn = db::Connection::open(path);
                const db::ConnPtr look = db::Connection::open(path);
                firstRemoved = workruns::RemoveEndedRuns(cn, [&] {
                    auto rs = look->query(QStringLiteral("select Owner from WorkRun where WorkRunId = ?"), {kId});
                    if (holding || !rs.next() || !rs.value(0).toString().startsWith(QLatin1String("removing/")))
                        return true;
                    holding = true;
                    held.release();
                    if (firstStops)
                        return false;
                    told.tryAcquire(1, kEventWaitMs);
                    return true;
                });
            } catch (const db::DbError& e) {
                firstFailed = e.description();
            }
            held.release();   // however it ended
        });
        auto join = [&] {
            told.release();
            if (first.joinable())
                first.join();
        };
        const auto joinAtEnd = qScopeGuard(join);
        QVERIFY2(held.tryAcquire(1, kEventWaitMs), "the first removal did not come back once it had claimed the entry");
        if (!holding) {
            join();
            QFAIL(qPrintable(QStringLiteral("the first removal ended without coming back between its claim and its deletes "
                                            "(%1 removed) %2")
                                 .arg(firstRemoved)
                                 .arg(firstFailed)));
        }
        if (firstStops) {
            join();
            QVERIFY2(firstFailed.isEmpty(), qPrintable(firstFailed));
            QCOMPARE(firstRemoved, 0);
        }
        const int secondRemoved = workruns::RemoveEndedRuns(db::Connection::open(path));
        if (firstStops) {
            QCOMPARE(secondRemoved, 1);
        } else {
            QCOMPARE(secondRemoved, 0);
            QVERIFY(reserved(kId));
            QCOMPARE(positionRows(kId), qint64(2));
            join();
            QVERIFY2(firstFailed.isEmpty(), qPrintable(firstFailed));
            QCOMPARE(firstRemoved, 1);
        }
        QVERIFY(!reserved(kId));
        QCOMPARE(positionRows(kId), qint64(0));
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

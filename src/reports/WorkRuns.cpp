#include "reports/WorkRuns.h"

#include "platform/db/SqlName.h"
#include "platform/fs/Leftovers.h"

#include <QDateTime>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <limits>
#include <mutex>

namespace workruns {

namespace {

const db::RunTable kKeyBlocks{QStringLiteral("WorkKey"), QStringLiteral("WorkRunId")};
const QString kRunSeries = QStringLiteral("WorkRun");
// Keys and run ids are kept in 32 bits. The program's run ids end one short
// of the largest: that one is the lock under which the entries outside them
// (another tool's) are removed, which no run of the program takes.
constexpr qint64 kLargestKey = std::numeric_limits<qint32>::max();
constexpr qint64 kLargestId = kLargestKey - 1;
constexpr qint64 kForeignLock = kLargestId + 1;

qint64 largest(const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {})
{
    auto rs = cn->query(sql, params);
    return rs.next() && !rs.value(0).isNull() ? rs.value(0).toLongLong() : 0;
}

// The last value handed out of a series, and a new one (inside the store's
// write transaction).
qint64 lastOf(const db::ConnPtr& cn, const QString& series)
{
    return largest(cn, QStringLiteral("SELECT LastValue FROM WorkSeq WHERE SeqName = ?"), {series});
}

void setLast(const db::ConnPtr& cn, const QString& series, qint64 value)
{
    cn->exec(QStringLiteral("INSERT INTO WorkSeq (SeqName, LastValue) VALUES (?, ?) "
                            "ON CONFLICT (SeqName) DO UPDATE SET LastValue = excluded.LastValue"),
             {series, value});
}

// The first value from `from` on that no row of the table's column
// carries, nor any larger one up to `last` (the largest id or key): rows
// that another writer added (an earlier build, a tool) are stepped over;
// rows past what the program gives out lie where no value of its own goes.
// Only values at or above `from` are read, which no run of this program has
// written yet, so the read meets none of the rows of runs being written or
// deleted meanwhile.
qint64 pastRows(const db::ConnPtr& cn, const db::RunTable& t, qint64 from, qint64 last)
{
    for (;;) {
        const qint64 top = largest(cn, QStringLiteral("SELECT max(%2) FROM %1 WHERE %2 >= ? AND %2 <= ?").arg(t.table, t.runColumn),
                                   {from, last});
        if (top < from)
            return from;
        from = top + 1;
    }
}

// The process's runs given up (Release) and not yet removed, by store: the
// removal takes them too when no lock tells their end (their owner could
// not lock them).
struct GivenUp {
    std::mutex mutex;
    QHash<QString, QSet<qint64>> runs;
};

GivenUp& givenUp()
{
    static GivenUp* g = new GivenUp;
    return *g;
}

// The tables a removal deletes a run's rows from: those its entry names.
// An entry that names a table or column that is not a run table of the
// program (damaged, or of another build), or none at all, cannot say where
// its rows are: they are deleted from every run table, where the run's id
// is its own (ids are given once, from WorkRun's series); else they would
// stay for good once the entry is gone.
QList<db::RunTable> removalTables(const QString& text)
{
    const QList<db::RunTable> named = TablesOf(text);
    qsizetype names = 0;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            ++names;
    return named.isEmpty() || named.size() < names ? KnownTables() : named;
}

// On a file, a work file that holds this build's runs refuses the run
// entry of an earlier build, in words its window shows: such a process (one
// started before the program was updated) locks its runs in the lock file,
// where nothing proves a run of its own alive once that file is replaced.
// It reads this build's entries (LockHeld 2) as runs whose end it cannot
// tell, and leaves them.
const QString kEarlierBuilds =
    QStringLiteral("CREATE TRIGGER IF NOT EXISTS WorkRun_EarlierBuild BEFORE INSERT ON WorkRun WHEN new.LockHeld IS NOT %1 BEGIN "
                   "SELECT RAISE(ABORT, 'The report cannot be made: the program has been updated since it was started here, "
                   "and the report runs of this work file are kept by the new one. Close the program and start it again.'); END")
        .arg(db::Connection::kRunMarked);

// The key column of each table whose rows runs number from key blocks
// (RunKeys), as this process met them: where a key of a run's blocks is
// looked for.
struct KeyColumn {
    QString table, column;
};
struct NumberedTables {
    std::mutex mutex;
    QHash<QString, KeyColumn> byName;   // by the table's name in lower case
};

NumberedTables& numberedTables()
{
    static NumberedTables* n = new NumberedTables;
    return *n;
}

void numberTable(const QString& table, const QString& column)
{
    NumberedTables& n = numberedTables();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.byName.insert(table.toLower(), {table, column});
}

KeyColumn numberedTable(const QString& name)
{
    NumberedTables& n = numberedTables();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.byName.value(name.toLower());
}

// A run entry of an earlier build names the lock file it was locked in by
// its inode (then a colon and a token): a free lock proves its end only in
// that file.
bool sameLockFile(const QString& recorded, const QString& now)
{
    return !now.isEmpty() && recorded.section(QLatin1Char(':'), 0, 0) == now;
}

}  // namespace

QString OwnerMark()
{
    // Never destroyed, as a removal in the background may ask for it while the process ends.
    static const QString* host = new QString(QSysInfo::machineHostName());
    return *host + QLatin1Char('/') + QString::fromLatin1(fs::OwnerMark());
}

QString RemovalMark() { return QStringLiteral("removing/") + OwnerMark(); }

const QList<db::RunTable>& KnownTables()
{
    static const QList<db::RunTable>* tables = [] {
        const char* pairs[][2] = {{"StkMnt", "StkId"},     {"StkLdgr", "SLId"},     {"TempTbl1", "TempTbl1Id"},
                                  {"StkPos", "StkPosId"},  {"StkMntDtPrd", "STDID"}, {"TrnTmp", "TmpId"},
                                  {"TrnDetTmp", "TmpId"},  {"TrnDet2", "TmpId"},    {"TrnTemN", "TmpId"},
                                  {"TrnDetTemN", "TmpId"}, {"MR1", "RptId"},        {"MR2", "RptId"},
                                  {"Prdn1", "ReportId"},   {"Prdn2", "ReportId"},   {"TmpPrdVar", "TmpId"},
                                  {"Cons", "ConsId"}};
        auto* out = new QList<db::RunTable>;   // never destroyed (as OwnerMark's host)
        for (const auto& p : pairs)
            out->append({QString::fromLatin1(p[0]), QString::fromLatin1(p[1])});
        return out;
    }();
    return *tables;
}

QString TablesText(const QList<db::RunTable>& tables)
{
    QStringList parts;
    for (const db::RunTable& t : tables)
        parts << t.table + QLatin1Char('.') + t.runColumn;
    return parts.join(QLatin1Char(';'));
}

QList<db::RunTable> TablesOf(const QString& text)
{
    QList<db::RunTable> out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList names = part.trimmed().split(QLatin1Char('.'));
        if (names.size() != 2)
            continue;
        for (const db::RunTable& known : KnownTables())
            if (known.table.compare(names.at(0), Qt::CaseInsensitive) == 0 &&
                known.runColumn.compare(names.at(1), Qt::CaseInsensitive) == 0) {
                if (std::none_of(out.begin(), out.end(), [&](const db::RunTable& t) { return t.table == known.table; }))
                    out.append(known);
                break;
            }
    }
    return out;
}

qint32 Reserve(const db::ConnPtr& work, const QList<db::RunTable>& tables)
{
    for (const db::RunTable& t : tables)
        db::requireSqlNames(t.table, {t.runColumn});
    // What keeps a run from being made here (its mark cannot be held, the
    // work file cannot be written) is said in words before anything starts.
    auto refused = [&] {
        QString why = work->runLocksUnavailable();
        if (why.isEmpty())
            why = QStringLiteral("the lock of its run cannot be held here.");
        return RunRefused(db::ErrorKind::CannotOpen, 0, QStringLiteral("The report cannot be made: ") + why);
    };
    if (!work->runLocksUnavailable().isEmpty())
        throw refused();
    RemoveEndedRunsLater(work);
    qint64 id = 0;
    db::waitForStore(work, [&] {
        db::Transaction t(work);
        // An entry outside the program's ids (another tool's) is no run of
        // its own: the removal takes it.
        qint64 next = std::max(lastOf(work, kRunSeries),
                               largest(work, QStringLiteral("SELECT max(WorkRunId) FROM WorkRun WHERE WorkRunId <= ?"), {kLargestId})) +
                      1;
        db::Connection::RunLock lock = db::Connection::RunLock::Unknown;
        for (;;) {
            // Past every row of the run's tables, and with a lock nobody holds
            // (a run given up a moment ago is being removed under its lock).
            for (qint64 settled = 0; settled != next;) {
                settled = next;
                for (const db::RunTable& rt : tables)
                    next = pastRows(work, rt, next, kLargestId);
            }
            if (next > kLargestId)
                throw db::DbError(db::ErrorKind::Misuse, 0, QStringLiteral("No further report run can be numbered."));
            lock = work->lockRun(next);
            if (lock != db::Connection::RunLock::Held)
                break;
            ++next;
        }
        // A run that no lock marks alive could never be told ended.
        if (lock == db::Connection::RunLock::Unknown)
            throw refused();
        const int kind = work->runLockKind();
        if (kind == db::Connection::kRunMarked)
            work->exec(kEarlierBuilds);
        // The lock goes again when the reservation fails.
        struct Undo {
            const db::ConnPtr& cn;
            qint64 id;
            bool locked;
            ~Undo()
            {
                if (locked) {
                    try {
                        cn->unlockRun(id);
                    } catch (const db::DbError&) {
                        // a server session that broke has let it go
                    }
                }
            }
        } undo{work, next, true};
        work->exec(QStringLiteral("INSERT INTO WorkRun (WorkRunId, RunDate, Owner, RunTables, LockHeld, LockPlace) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {next, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), OwnerMark(),
                    TablesText(tables), kind, kind == db::Connection::kRunMarked ? QVariant() : QVariant(work->runLockPlace())});
        setLast(work, kRunSeries, next);
        t.commit();
        undo.locked = false;
        id = next;
    });
    return qint32(id);
}

void Release(const db::ConnPtr& work, qint64 runId)
{
    if (runId <= 0)
        return;
    {
        GivenUp& g = givenUp();
        std::lock_guard<std::mutex> lock(g.mutex);
        g.runs[work->path()].insert(runId);
    }
    work->unlockRun(runId);
    RemoveEndedRunsLater(work);
}

void Delete(const db::ConnPtr& work, qint64 runId, const QList<db::RunTable>& tables)
{
    db::deleteRunRows(work, runId, QList<db::RunTable>(tables) << kKeyBlocks);
    db::waitForStore(work, [&] {
        db::Transaction t(work);
        work->exec(QStringLiteral("DELETE FROM WorkRun WHERE WorkRunId = ?"), {runId});
        t.commit();
    });
    work->unlockRun(runId);
}

bool Kept(const db::ConnPtr& work, qint64 runId)
{
    if (runId <= 0)
        return true;
    try {
        if (work->runLockKept(runId)) {
            if (work->runLockKind() != db::Connection::kRunMarked)
                return true;
            // On a file its entry is read as well: any remover, of whatever
            // build, renames it before it deletes a row.
            auto rs = work->query(QStringLiteral("SELECT Owner FROM WorkRun WHERE WorkRunId = ?"), {runId});
            return rs.next() && rs.value(0).toString() == OwnerMark();
        }
        // The lock was free for a while: taken first, so that nobody claims
        // the run from here on, then the run's entry read.
        const db::Connection::RunLock lock = work->lockRun(runId);
        if (lock == db::Connection::RunLock::Held)
            return false;   // a remover holds it
        bool whole = false;
        {
            auto rs = work->query(QStringLiteral("SELECT Owner, LockHeld FROM WorkRun WHERE WorkRunId = ?"), {runId});
            // Its owner's name unchanged: no remover claimed it. A run that
            // could not be locked (no lock file) has nothing to tell its end.
            whole = rs.next() && rs.value(0).toString() == OwnerMark() &&
                    (lock == db::Connection::RunLock::Taken || rs.value(1).toInt() == 0);
        }
        if (!whole && lock == db::Connection::RunLock::Taken)
            work->unlockRun(runId);
        return whole;
    } catch (const db::DbError& e) {
        // A session that cannot be had now proves nothing.
        if (!e.isConnectionLost() && e.kind() != db::ErrorKind::CannotOpen)
            throw;
    }
    return false;
}

int RemoveEndedRuns(const db::ConnPtr& cn, const std::function<bool()>& goOn)
{
    struct Entry {
        qint64 id;
        QString owner;
        QString tables;
        int lockHeld;   // 0: no lock tells its end; else how its owner locked it
        QString place;
    };
    QSet<qint64> given;
    {
        GivenUp& g = givenUp();
        std::lock_guard<std::mutex> lock(g.mutex);
        given = g.runs.take(cn->path());
    }
    QList<Entry> entries;
    {
        auto rs = cn->query(QStringLiteral("SELECT WorkRunId, Owner, RunTables, LockHeld, LockPlace FROM WorkRun ORDER BY WorkRunId"));
        while (rs.next())
            entries.append({rs.value(0).toLongLong(), rs.value(1).toString(), rs.value(2).toString(), rs.value(3).toInt(),
                            rs.value(4).isNull() ? QString() : rs.value(4).toString()});
    }
    {
        QSet<qint64> listed;
        for (const Entry& e : std::as_const(entries))
            listed.insert(e.id);
        given.intersect(listed);   // the others are gone already
    }
    // A claimed run is marked as being removed, never with an owner's own
    // mark: a removal in the owner's process would otherwise leave the run
    // looking unclaimed to its owner (Kept) once it stopped part-way.
    const QString me = RemovalMark();
    int removed = 0;
    // Runs given up here that are left when the removal stops go back to
    // the list for the next one.
    struct GiveBack {
        const QString& store;
        QSet<qint64>& given;
        ~GiveBack()
        {
            if (given.isEmpty())
                return;
            GivenUp& g = givenUp();
            std::lock_guard<std::mutex> lock(g.mutex);
            g.runs[store].unite(given);
        }
    } giveBack{cn->path(), given};
    for (const Entry& e : std::as_const(entries)) {
        if (goOn && !goOn())
            break;
        const bool mine = given.remove(e.id);
        // An entry outside the ids the program gives out is no run of its
        // own (another tool's): no lock tells of it, and it goes as it is,
        // claimed under the one lock of such entries (kForeignLock), so that
        // a remover that finds another at it leaves it, and one that stopped
        // part-way leaves it to the next.
        const bool foreign = e.id <= 0 || e.id > kLargestId;
        if (e.lockHeld == 0 && !mine && !foreign)
            continue;   // its owner's end cannot be told
        // A run's mark tells wherever it is looked at. A run of an earlier
        // build that locked it in a lock file: a free lock tells only in the
        // lock file it was locked in (an entry of a still earlier build
        // names none: the file at the path); a run given up by this process
        // is known to have ended wherever.
        const bool marked = e.lockHeld == db::Connection::kRunMarked;
        auto lockedHere = [&] {
            return foreign || marked || mine || e.place.isEmpty() || sameLockFile(e.place, cn->runLockPlace());
        };
        if (!lockedHere())
            continue;
        // Claimed: its lock taken here (so its owner, or the remover at it,
        // has let it go or has ended), then its owner changed from the one
        // seen, so that of two removers that both took it in turn only one
        // goes on.
        const qint64 lockId = foreign ? kForeignLock : e.id;
        const db::Connection::RunLock lock = marked || foreign ? cn->lockRun(lockId) : cn->lockRunInLockFile(e.id);
        if (lock == db::Connection::RunLock::Held || (lock == db::Connection::RunLock::Unknown && !(mine && e.lockHeld == 0)))
            continue;
        struct Unlock {
            const db::ConnPtr& cn;
            qint64 id;
            ~Unlock()
            {
                try {
                    cn->unlockRun(id);
                } catch (const db::DbError&) {
                    // a session that broke has let it go
                }
            }
        } unlock{cn, lockId};
        // The lock file at the path may have changed while the lock was taken.
        if (!lockedHere())
            continue;
        try {
            // Claimed with the place of the lock taken here: a remover that
            // ends half-way leaves the run to the next one by that lock.
            int claimed = 0;
            db::waitForStore(
                cn,
                [&] {
                    db::Transaction t(cn);
                    claimed = cn->exec(QStringLiteral("UPDATE WorkRun SET Owner = ?, LockPlace = ? WHERE WorkRunId = ? "
                                                      "AND coalesce(Owner, '') = ? AND coalesce(LockPlace, '') = ?"),
                                       {me, marked || foreign ? QVariant() : QVariant(cn->runLockPlace()), e.id, e.owner, e.place});
                    t.commit();
                },
                goOn);
            if (claimed != 1)
                continue;
            // A stop asked for now leaves the run claimed, to the next
            // remover that takes its lock.
            if (goOn && !goOn()) {
                if (mine)
                    given.insert(e.id);
                break;
            }
            if (!db::deleteRunRows(cn, e.id, removalTables(e.tables) << kKeyBlocks, goOn)) {
                if (mine)
                    given.insert(e.id);
                break;   // stopped: the rest stays for a later removal
            }
            db::waitForStore(
                cn,
                [&] {
                    db::Transaction t(cn);
                    cn->exec(QStringLiteral("DELETE FROM WorkRun WHERE WorkRunId = ? AND Owner = ?"), {e.id, me});
                    t.commit();
                },
                goOn);
            ++removed;
        } catch (const db::DbError& err) {
            // One run that cannot be removed stops none of the others.
            if (mine)
                given.insert(e.id);   // tried again by the next removal
            if (err.isConnectionLost())
                throw;
            if (goOn && !goOn())
                break;
            qWarning("report run %lld not removed: %s", qlonglong(e.id), err.what());
        }
    }
    return removed;
}

void RemoveEndedRunsLater(const db::ConnPtr& work)
{
    db::runInBackground(work, QStringLiteral("removal of ended report runs"),
                        [](const db::ConnPtr& cn, const std::function<bool()>& goOn) { RemoveEndedRuns(cn, goOn); });
}

qint64 RowsOfRun(const db::ConnPtr& work, qint64 runId, const db::RunTable& table)
{
    db::requireSqlNames(table.table, {table.runColumn});
    return largest(work, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table.table, table.runColumn), {runId});
}

void RequireOwnRows(const db::ConnPtr& work, qint64 runId, const db::RunTable& table, qint64 expected)
{
    if (RowsOfRun(work, runId, table) != expected)
        throw db::DbError(db::ErrorKind::Busy, 0,
                          QStringLiteral("Another workstation wrote rows of %1 under report run %2.").arg(table.table).arg(runId));
}

bool OthersWroteInRun(const db::ConnPtr& work, qint64 runId, const QList<db::RunTable>& tables)
{
    for (const db::RunTable& t : tables)
        if (RowsOfRun(work, runId, t) > 0)
            return true;
    struct Block {
        QString table;
        qint64 first, last;
    };
    QList<Block> blocks;
    {
        auto rs = work->query(QStringLiteral("SELECT TblName, FirstKey, LastKey FROM WorkKey WHERE WorkRunId = ?"), {runId});
        while (rs.next())
            blocks.append({rs.value(0).toString(), rs.value(1).toLongLong(), rs.value(2).toLongLong()});
    }
    for (const Block& b : std::as_const(blocks)) {
        const KeyColumn key = numberedTable(b.table);
        if (!key.table.isEmpty() &&
            largest(work, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 BETWEEN ? AND ?").arg(key.table, key.column),
                    {b.first, b.last}) > 0)
            return true;
    }
    return false;
}

RunKeys::RunKeys(db::RunWrite& run, const db::ConnPtr& work, QString table, QString column)
    : m_run(run), m_work(work), m_table(std::move(table)), m_column(std::move(column))
{
    db::requireSqlNames(m_table, {m_column});
    numberTable(m_table, m_column);
}

qint64 RunKeys::next()
{
    if (m_next > m_last)
        reserve();
    return m_next++;
}

void RunKeys::reserve()
{
    const qint64 size = m_block;
    m_block = std::min<qint64>(m_block * 2, qint64(1) << 20);
    m_run.outsidePart([&] {
        db::waitForStore(m_work, [&] {
            db::Transaction t(m_work);
            // Past the table's series, the blocks that earlier builds kept in
            // WorkKey, and every key of the table: a key some other writer
            // took starts the block after it.
            const qint64 series = std::max(lastOf(m_work, m_table),
                                           largest(m_work, QStringLiteral("SELECT max(LastKey) FROM WorkKey WHERE TblName = ?"), {m_table}));
            const qint64 first = pastRows(m_work, {m_table, m_column}, series + 1, kLargestKey);
            const qint64 last = first + size - 1;
            if (last > kLargestKey)
                throw db::DbError(db::ErrorKind::Misuse, 0,
                                  QStringLiteral("No further rows of %1 can be numbered now.").arg(m_table));
            setLast(m_work, m_table, last);
            // Kept in WorkKey as well, where earlier builds look for the
            // blocks of other runs (a workstation not yet upgraded).
            m_work->exec(QStringLiteral("INSERT INTO WorkKey (WorkRunId, TblName, FirstKey, LastKey) VALUES (?, ?, ?, ?)"),
                         {m_run.runId(), m_table, first, last});
            t.commit();
            m_next = first;
            m_last = last;
        });
    });
}

}  // namespace workruns

#include "platform/db/FileConnection.h"
#include "platform/db/FigureSql.h"
#include "platform/db/NamedValues.h"
#include "platform/db/Runs.h"

#include "platform/db/Server.h"
#include "platform/fs/Leftovers.h"
#include "platform/fs/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

namespace {

constexpr size_t kCacheSize = 96;

ErrorKind kindOf(int rc, const QString& msg)
{
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorKind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ErrorKind::CannotOpen;
    case SQLITE_CONSTRAINT:
        return ErrorKind::Constraint;
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
        return ErrorKind::Misuse;
    default:
        break;
    }
    if (msg.startsWith(QLatin1String("no such table")))
        return ErrorKind::MissingTable;
    if (msg.contains(QLatin1String("syntax error")) || msg.startsWith(QLatin1String("no such column"))
        || msg.startsWith(QLatin1String("no such function")))
        return ErrorKind::Syntax;
    return ErrorKind::Other;
}

// The rows of a prepared statement, stepped as they are read.
class FileCursor : public Cursor {
public:
    FileCursor(FileConnection* cn, sqlite3_stmt* st, bool cached, const QString& sql)
        : m_cn(cn), m_st(st), m_cached(cached), m_sql(sql)
    {
    }
    ~FileCursor() override { m_cn->release(m_st, m_cached); }

    bool step() override
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_cn->raise(rc, m_sql);
        return false;
    }
    int columnCount() const override { return sqlite3_column_count(m_st); }
    QString columnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(m_st, i)); }
    QVariant value(int i) const override
    {
        switch (sqlite3_column_type(m_st, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_st, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_st, i));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_st, i)),
                                              sqlite3_column_bytes(m_st, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_st, i)), sqlite3_column_bytes(m_st, i)));
        default:
            return QVariant::fromValue(nullptr);
        }
    }

private:
    FileConnection* m_cn;
    sqlite3_stmt* m_st;
    bool m_cached;
    QString m_sql;
};

}  // namespace

namespace {

// The database files this process holds open through SQLite, by their
// canonical path. SQLite shares the locks of one file between the
// connections of a process; any other open and close of such a file in the
// process would drop them. Both are left alive at exit: a connection held by
// a static object closes after every function-local static is gone.
QMutex& openMutex()
{
    static auto* mutex = new QMutex;
    return *mutex;
}
QHash<QString, int>& openFiles()
{
    static auto* files = new QHash<QString, int>;
    return *files;
}

}  // namespace

QStringList openDatabaseFiles()
{
    QMutexLocker lock(&openMutex());
    return openFiles().keys();
}

namespace {

// Gives the plain file `name`, when this process's user owns it, at least
// the permission bits `mode`; looked at through a descriptor of its own, so
// a link put there changes nothing. False when it is not so now.
bool widenMode(const QByteArray& name, mode_t mode)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool done = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ((st.st_mode & mode) == mode || (st.st_uid == ::geteuid() && ::fchmod(fd, (st.st_mode & 07777) | mode) == 0));
    ::close(fd);
    return done;
}

// A user's name, or its number where it has none.
QString userName(uid_t uid)
{
    passwd entry {};
    passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(uid);
}

// SQLite makes a database's -wal and -shm files with the database file's
// permissions, and keeps them: those made while the file was read-only stay
// so after it is mended, and every write fails. Their owner gives them the
// file's permissions again. One that stays unwritable (another user's)
// would fail every write with "attempt to write a readonly database": the
// words name it, its owner and how to mend it; empty when there is none,
// or when the database file itself cannot be written (said apart).
QString mendCompanions(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat db {};
    if (::stat(file.constData(), &db) != 0 || ::access(file.constData(), W_OK) != 0)
        return QString();
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray name = file + suffix;
        if (::access(name.constData(), W_OK) == 0 || errno != EACCES)
            continue;
        widenMode(name, db.st_mode & 0666);
        struct stat st {};
        if (::access(name.constData(), W_OK) == 0 || errno != EACCES || ::stat(name.constData(), &st) != 0)
            continue;
        const QString me = userName(::geteuid());
        // The -wal may hold changes not yet written into the file; the -shm
        // is made again by the next program that opens the file.
        const QString mend = std::strcmp(suffix, "-wal") == 0
                                 ? QStringLiteral("Give it to %1 (it may hold saved changes of %2: do not remove it).")
                                 : QStringLiteral("Give it to %1, or remove it while no program uses %2.");
        return QStringLiteral("The file %1 belongs to %2, and %3, who runs the program, cannot write it. ")
                   .arg(QDir::toNativeSeparators(QFile::decodeName(name)), userName(st.st_uid), me) +
               mend.arg(me, QDir::toNativeSeparators(path));
    }
    return QString();
}

}  // namespace

void FileConnection::openHandle(const QByteArray& name, int flags, bool counted)
{
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        throw DbError(ErrorKind::CannotOpen, rc, msg, m_path);
    }
    sqlite3_extended_result_codes(m_db, 1);
    RegisterFigureFunctions(m_db);
    setBusyTimeout(m_busyMs);
    // Reading the schema tells a database from any other file.
    execScript(QStringLiteral("PRAGMA schema_version"));
    const QString canonical = counted ? QFileInfo(m_path).canonicalFilePath() : QString();
    if (!canonical.isEmpty()) {
        QMutexLocker lock(&openMutex());
        ++openFiles()[canonical];
        m_canonical = canonical;
    }
}

ConnPtr FileConnection::open(const QString& path, Mode mode)
{
    if (mode != Mode::CreateIfMissing && !QFileInfo::exists(path))
        throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("Could not find file '%1'.").arg(path), path);
    if (mode == Mode::Source)
        return openSource(path);
    std::shared_ptr<FileConnection> cn(new FileConnection);
    cn->m_path = path;
    cn->m_mode = mode == Mode::CreateIfMissing ? Mode::OpenExisting : mode;
    int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == Mode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    if (mode != Mode::ReadOnly) {
        const QString refused = mendCompanions(path);
        if (!refused.isEmpty())
            throw DbError(ErrorKind::CannotOpen, SQLITE_READONLY, refused, path);
    }
    try {
        cn->openHandle(path.toUtf8(), flags, true);
        if (mode != Mode::ReadOnly) {
            // Switching a new file to WAL needs a lock for which SQLite does not
            // call the busy handler: wait for it here as any other write waits.
            const QDeadlineTimer deadline(cn->m_busyMs);
            for (;;) {
                try {
                    cn->execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
                    break;
                } catch (const DbError& e) {
                    if (!e.isBusy() || deadline.hasExpired())
                        throw;
                    QThread::msleep(5);
                }
            }
            cn->execScript(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } catch (const DbError& e) {
        throw DbError(e.kind() == ErrorKind::Busy ? ErrorKind::Busy : ErrorKind::CannotOpen, e.number(),
                      QStringLiteral("%1: %2").arg(e.description(), path), path);
    }
    return cn;
}

namespace {

// The files that hold a database's data: the file, its -wal (committed pages
// not yet checked in) and its -journal (what an unfinished write replaced).
constexpr const char* kDataFiles[] = {"", "-wal", "-journal"};

// How a file is seen from outside: where it lies, its size and its times
// (all zero for a missing file). A write changes the size or a time.
struct Look {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Look& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Look lookAt(const QByteArray& path)
{
    Look l;
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return l;
    l.exists = true;
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.size = st.st_size;
    l.mtime = st.st_mtim;
    l.ctime = st.st_ctim;
    return l;
}

bool before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Looks at all files at once, at a moment when every time seen is older than
// the clock read just before: a file system stamps a write with that coarse
// clock (or a finer one), so any write after the look leaves a later time,
// even one in the same tick as the write the look saw. A time still ahead
// after a while (a clock of another machine) is taken as it is.
QList<Look> lookAtAll(const QList<QByteArray>& paths)
{
    for (int waited = 0;; ++waited) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        QList<Look> looks;
        bool settled = true;
        for (const QByteArray& p : paths) {
            looks << lookAt(p);
            settled = settled && (!looks.last().exists || (before(looks.last().mtime, now) && before(looks.last().ctime, now)));
        }
        if (settled || waited >= 50)
            return looks;
        QThread::msleep(1);
    }
}

// True when the file is one that a connection of this process holds open
// (by any path to it): only SQLite may open and close it then.
bool heldOpen(const QString& path)
{
    const std::optional<fs::FileId> id = fs::IdOf(path);
    if (!id)
        return false;
    const QStringList held = openDatabaseFiles();
    for (const QString& h : held)
        if (fs::IdOf(h) == id)
            return true;
    return false;
}

[[noreturn]] void cannotCopy(const QString& path, const QString& why)
{
    throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("%1: %2").arg(why, path), path);
}

QString errorText(int e) { return QString::fromLocal8Bit(strerror(e)); }

// Copies the bytes of `from` into the new file `to` (readable by its owner
// only); false when `from` is missing.
bool copyBytes(const QByteArray& from, const QString& to, const QString& named)
{
    const fs::Descriptor in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen()) {
        if (errno == ENOENT)
            return false;
        cannotCopy(named, QStringLiteral("The file cannot be read (%1)").arg(errorText(errno)));
    }
    const QString folder = QFileInfo(to).absolutePath();
    fs::Descriptor out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.isOpen())
        cannotCopy(named, QStringLiteral("No private copy can be made in %1 (%2)").arg(folder, errorText(errno)));
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in.get(), buf.data(), size_t(buf.size()));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cannotCopy(named, QStringLiteral("The file cannot be read (%1)").arg(errorText(errno)));
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buf.constData() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                cannotCopy(named, QStringLiteral("No private copy can be made in %1 (%2)").arg(folder, errorText(errno)));
            done += w;
        }
    }
    if (::close(out.release()) != 0)
        cannotCopy(named, QStringLiteral("No private copy can be made in %1 (%2)").arg(folder, errorText(errno)));
    return true;
}

// Brings a private copy to one file: what its -wal holds is checked in, what
// a -journal keeps of an unfinished write is put back, as SQLite does on
// opening (the copy is this process's own, so it may write there).
void settleCopy(const QString& copy, const QString& named)
{
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(copy).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    const QString why = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK)
        throw DbError(ErrorKind::CannotOpen, rc, QStringLiteral("%1: %2").arg(why, named), named);
}

std::function<void(const QStringList&)>& sourceCopyHook()
{
    static std::function<void(const QStringList&)> hook;
    return hook;
}

}  // namespace

namespace {
struct RefusedMarkLocks {
    QMutex mutex;
    QString folder;
    int error = 0;
};
RefusedMarkLocks& refusedMarks()
{
    static auto* r = new RefusedMarkLocks;
    return *r;
}
int refusedMarkLocks(const QString& folder)
{
    RefusedMarkLocks& r = refusedMarks();
    QMutexLocker lock(&r.mutex);
    return !r.folder.isEmpty() && r.folder == folder ? r.error : 0;
}
}  // namespace

void setRunMarkLocksRefused(const QString& folder, int error)
{
    RefusedMarkLocks& r = refusedMarks();
    QMutexLocker lock(&r.mutex);
    r.folder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    r.error = error;
}

void setSourceCopyHook(std::function<void(const QStringList&)> hook) { sourceCopyHook() = std::move(hook); }

namespace {

// The private copies' folders in the temporary folder: "quorvel-copy-", the
// maker's mark, six letters or digits.
constexpr char kCopyPrefix[] = "quorvel-copy-";

}  // namespace

void RemoveLeftoverSourceCopies()
{
    const fs::Descriptor temp(::open(QFile::encodeName(QDir::tempPath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (temp.isOpen())
        fs::RemoveLeftovers(temp.get(), kCopyPrefix, QByteArray(), fs::LeftKind::Folder);
}

QList<ConnPtr> FileConnection::openSources(const QStringList& paths)
{
    for (const QString& path : paths)
        if (!QFileInfo::exists(path))
            throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("Could not find file '%1'.").arg(path), path);
    RemoveLeftoverSourceCopies();
    auto dir = std::make_shared<fs::OwnedFolder>(QDir::tempPath(), kCopyPrefix);
    if (!dir->isValid())
        cannotCopy(paths.value(0), QStringLiteral("No private folder for a copy of the source (%1)").arg(dir->errorString()));
    // Each source under its own name in the private folder.
    QStringList copies;
    for (int i = 0; i < paths.size(); ++i)
        copies << dir->filePath(QStringLiteral("%1-%2").arg(i).arg(QFileInfo(paths.at(i)).fileName()));

    // A file this process holds open keeps its locks: SQLite's backup reads
    // it in one read transaction. The others are copied as bytes, every one
    // with its -wal and -journal between two looks at all of them.
    QList<int> bytes;
    QList<QByteArray> watched;
    for (int i = 0; i < paths.size(); ++i) {
        const QByteArray name = QFile::encodeName(paths.at(i));
        if (heldOpen(paths.at(i))) {
            copyFile(paths.at(i), copies.at(i));
            continue;
        }
        bytes << i;
        for (const char* suffix : kDataFiles)
            watched << name + suffix;
    }
    // A few tries, further apart each time: a workstation that saves a
    // document writes for a few milliseconds.
    constexpr int kPauses[] = {20, 50, 100, 200, 400};
    for (int attempt = 0;; ++attempt) {
        const QList<Look> first = lookAtAll(watched);
        for (int i : std::as_const(bytes))
            for (const char* suffix : kDataFiles)
                copyBytes(QFile::encodeName(paths.at(i)) + suffix, copies.at(i) + QLatin1String(suffix), paths.at(i));
        if (sourceCopyHook())
            sourceCopyHook()(paths);
        QList<Look> second;
        for (const QByteArray& w : std::as_const(watched))
            second << lookAt(w);
        const qsizetype changed = [&] {
            for (qsizetype k = 0; k < first.size(); ++k)
                if (!(first.at(k) == second.at(k)))
                    return k;
            return qsizetype(-1);
        }();
        if (changed < 0)
            break;
        for (int i : std::as_const(bytes))
            for (const char* suffix : kDataFiles)
                QFile::remove(copies.at(i) + QLatin1String(suffix));
        const QString file = paths.at(bytes.at(int(changed / std::size(kDataFiles))));
        if (attempt >= int(std::size(kPauses)))
            throw DbError(ErrorKind::Changed, SQLITE_BUSY,
                          QStringLiteral("%1 changed while it was read: someone was writing it").arg(file), file);
        QThread::msleep(kPauses[attempt]);
    }

    QList<ConnPtr> out;
    for (int i = 0; i < paths.size(); ++i) {
        settleCopy(copies.at(i), paths.at(i));
        std::shared_ptr<FileConnection> cn(new FileConnection);
        cn->m_path = paths.at(i);
        cn->m_copy = dir;
        cn->m_emptyFile = QFileInfo(copies.at(i)).size() == 0;
        try {
            cn->openHandle(QFile::encodeName(copies.at(i)), SQLITE_OPEN_READONLY, false);
        } catch (const DbError& e) {
            throw DbError(ErrorKind::CannotOpen, e.number(), QStringLiteral("%1: %2").arg(e.description(), paths.at(i)),
                          paths.at(i));
        }
        out << cn;
    }
    return out;
}

ConnPtr FileConnection::openSource(const QString& path)
{
    return openSources({path}).first();
}

bool FileConnection::isEmptyFile() const
{
    if (m_copy)
        return m_emptyFile;
    // The file the handle reads (none for a database in memory).
    const char* file = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    if (!file || !*file)
        return false;
    const QFileInfo fi(QString::fromUtf8(file));
    return fi.isFile() && fi.size() == 0;
}

void FileConnection::copyFile(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to))
        throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("%1 exists already").arg(to), to);
    ConnPtr src;
    try {
        src = open(from, Mode::ReadOnly);
    } catch (const DbError& e) {
        // Another kind of file is copied as a file: it holds no lock to lose.
        if ((e.number() & 0xff) != SQLITE_NOTADB)
            throw;
        if (!QFile::copy(from, to))
            throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("Cannot copy %1 to %2").arg(from, to), to);
        return;
    }
    sqlite3* dst = nullptr;
    int rc = sqlite3_open_v2(to.toUtf8().constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // Readable by its owner only, as every database file of the installation.
    if (rc == SQLITE_OK) {
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src->handle(), "main");
        if (!b) {
            rc = sqlite3_errcode(dst);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int done = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? done : rc;
        }
    }
    const QString why = dst ? QString::fromUtf8(sqlite3_errmsg(dst)) : QStringLiteral("out of memory");
    sqlite3_close_v2(dst);
    if (rc != SQLITE_OK) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(to + QLatin1String(suffix));
        throw DbError(ErrorKind::CannotOpen, rc, QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, why), to);
    }
}

ConnPtr FileConnection::openMemory(const QString& name)
{
    std::shared_ptr<FileConnection> cn(new FileConnection);
    cn->m_path = name.isEmpty() ? QStringLiteral(":memory:") : name;
    if (sqlite3_open_v2(":memory:", &cn->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("in-memory database"));
    sqlite3_extended_result_codes(cn->m_db, 1);
    RegisterFigureFunctions(cn->m_db);
    return cn;
}

FileConnection::~FileConnection()
{
    // Its locks and marks go with the descriptors.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    for (auto& e : m_cache)
        sqlite3_finalize(e.st);
    m_cache.clear();
    sqlite3_finalize(m_beginImmediate);
    if (m_db)
        sqlite3_close_v2(m_db);
    if (!m_canonical.isEmpty()) {
        QMutexLocker lock(&openMutex());
        if (--openFiles()[m_canonical] <= 0)
            openFiles().remove(m_canonical);
    }
}

namespace {
// SQLite's busy handler: the connection's own wait (see waits in Runs.h).
int waitForWriter(void* self, int count)
{
    auto* cn = static_cast<FileConnection*>(self);
    return cn->busyWaitStep(count) ? 1 : 0;
}

// The first byte of the lock file: held shared by the writers that wait.
// The byte of an earlier build's run lock is its id.
constexpr off_t kWaitingByte = 0;

bool setLock(int fd, short type, off_t at)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}
}  // namespace

qint64 FileConnection::nextPause()
{
    constexpr int kSteps = int(std::size(waits::kRetryMs));
    const qint64 pause = waits::kRetryMs[std::min(m_waitStep, kSteps - 1)];
    m_waitStep = std::min(m_waitStep + 1, kSteps);
    return pause;
}

bool FileConnection::busyWaitStep(int count)
{
    if (count == 0) {
        m_busySince.start();
        // A slice of a longer wait goes on with the pauses where the slice
        // before it left them: starting again at 1 ms in every slice would
        // wake the thread several times as often as one wait does.
        if (m_slicedWaits == 0)
            m_waitStep = 0;
        if (m_waitsMarked)
            markWaiting(true);
    }
    const qint64 spent = m_busySince.elapsed();
    if (m_slicedWaits > 0) {
        // A slice ends at this try rather than after the pause that would
        // take it past its length: the pause is taken between the slices
        // (pauseBetweenSlices), so that the slice's end costs no try of its own.
        const qint64 pause = nextPause();
        if (spent + pause >= m_busyMs) {
            m_sliceEnded = true;
            m_nextTryMs = pause;
            m_nextTry.start();
            return false;
        }
        QThread::msleep(pause);
        return true;
    }
    if (spent >= m_busyMs) {
        markWaiting(false);
        return false;
    }
    QThread::msleep(std::max<qint64>(1, std::min(nextPause(), m_busyMs - spent)));
    return true;
}

namespace {

// The mode of a lock file beside a database file of mode `db`: readable and
// writable by every class of user that may read the database file, so that
// every user who runs the program there can lock in it, whatever the
// database file's own write permissions were when the lock file was made
// (a read-only work file mended later).
mode_t lockFileMode(mode_t db)
{
    const mode_t read = db & 0444;
    return read | (read >> 1);
}

// Opens the lock file `name` read-write, never through a link and nothing
// but a plain file; one that is missing is made (`create`) with the
// database file `db`'s owner, and the mode above, whatever user and umask
// this process has (a lock file made by a run as root, readable by root
// alone, would keep every other user's waits unseen). A lock file that this
// process's user owns and cannot write (made read-only by an earlier build)
// is given that mode. -1 with `error` set (an errno, or kNotPlainFile) when
// it cannot be opened; else the descriptor and, in `place`, its inode.
constexpr int kNotPlainFile = -1;

int openLockFile(const QByteArray& name, const QByteArray& db, bool create, QString* place, int* error)
{
    *error = 0;
    int fd = -1;
    bool mended = false;
    for (int attempt = 0; fd < 0 && attempt < 3; ++attempt) {
        fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            break;
        struct stat like {};
        if ((errno != ENOENT || !create) && (errno != EACCES || mended))
            break;
        const int why = errno;
        if (::stat(db.constData(), &like) != 0) {
            errno = why;
            break;
        }
        const mode_t mode = lockFileMode(like.st_mode);
        if (why == EACCES) {
            // Only its owner may change its mode.
            mended = true;
            if (!widenMode(name, mode)) {
                errno = EACCES;
                break;
            }
            continue;
        }
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;   // another process made it a moment ago
            break;
        }
        ::fchmod(fd, mode);
        if ((like.st_uid != ::geteuid() || like.st_gid != ::getegid()) && ::fchown(fd, like.st_uid, like.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), like.st_gid);   // only root gives a file to another user
    }
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = kNotPlainFile;
        return -1;
    }
    *place = QString::number(qulonglong(st.st_ino));
    return fd;
}

// Run ids go up to this; each database file's marks lie in a span of its
// own of its folder's bytes.
constexpr off_t kMarkSpan = off_t(1) << 31;

QString errnoWords(int error)
{
    switch (error) {
    case ELOOP:
        return QStringLiteral("it is a link");
    case EISDIR:
        return QStringLiteral("it is a folder");
    case kNotPlainFile:
        return QStringLiteral("it is not a plain file");
    default:
        return errorText(error);
    }
}

}  // namespace

QByteArray FileConnection::lockFileName() const { return QFile::encodeName(m_canonical + QStringLiteral("-runs")); }

void FileConnection::beginSlicedWait()
{
    if (m_slicedWaits++ == 0) {
        m_waitStep = 0;
        m_sliceEnded = false;
    }
}

void FileConnection::pauseBetweenSlices()
{
    // The rest of the pause that ended the slice (the hook between slices
    // took the rest); a busy store that SQLite reported without waiting
    // pauses as the next try of the schedule would.
    const qint64 left = m_sliceEnded ? m_nextTryMs - m_nextTry.elapsed() : nextPause();
    m_sliceEnded = false;
    if (left > 0)
        QThread::msleep(left);
}

void FileConnection::endSlicedWait()
{
    if (m_slicedWaits > 0 && --m_slicedWaits == 0) {
        m_waitStep = 0;
        m_sliceEnded = false;
        markWaiting(false);
    }
}

int FileConnection::lockFile(bool create)
{
    if (m_lockFd >= 0 || m_canonical.isEmpty() || m_mode != Mode::OpenExisting)
        return m_lockFd;
    QString place;
    m_lockFd = openLockFile(lockFileName(), QFile::encodeName(m_canonical), create, &place, &m_lockError);
    m_lockPlace = place;
    return m_lockFd;
}

bool FileConnection::lockFileReplaced() const
{
    struct stat held {}, now {};
    if (m_lockFd < 0 || ::fstat(m_lockFd, &held) != 0)
        return false;
    return ::lstat(lockFileName().constData(), &now) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino;
}

void FileConnection::forgetReplacedLockFile()
{
    // A connection that holds no lock there takes the lock file now at the
    // path: there it meets the other workstations' waits.
    if (m_lockFd < 0 || !m_lockFileLocks.isEmpty() || m_markedNow || !lockFileReplaced())
        return;
    ::close(m_lockFd);
    m_lockFd = -1;
    m_lockPlace.clear();
}

void FileConnection::markWaiting(bool waiting)
{
    if (waiting == m_markedNow)
        return;
    // A writer that waits is seen by the lock file's first byte; without a
    // lock file (no run was ever written here) nobody looks for it.
    if (waiting)
        forgetReplacedLockFile();
    const int fd = lockFile(false);
    if (fd < 0)
        return;
    if (setLock(fd, waiting ? F_RDLCK : F_UNLCK, kWaitingByte))
        m_markedNow = waiting;
}

int FileConnection::marksFolder()
{
    if (m_folderFd >= 0 || m_canonical.isEmpty() || m_mode != Mode::OpenExisting)
        return m_folderFd;
    const int fd = ::open(QFile::encodeName(QFileInfo(m_canonical).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::stat(QFile::encodeName(m_canonical).constData(), &st) != 0) {
        m_folderError = errno;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // Two database files of one folder mark their runs apart; a file put in
    // the database's place (a restore) is another one, whose runs' owners
    // wrote elsewhere.
    m_markBase = kMarkSpan * off_t(1 + qulonglong(st.st_ino) % qulonglong(kMarkSpan - 1));
    m_folderFd = fd;
    m_markFault = refusedMarkLocks(QFileInfo(m_canonical).absolutePath());
    return fd;
}

Connection::RunLock FileConnection::lockRun(qint64 runId)
{
    if (runId <= 0 || runId >= kMarkSpan)
        return RunLock::Unknown;
    if (m_runMarks.contains(runId))
        return RunLock::Held;   // a lock of this description would be taken again silently
    // The lock file beside the database, where the writers that wait show
    // themselves, is made with the first run.
    forgetReplacedLockFile();
    lockFile(true);
    const int fd = marksFolder();
    if (fd < 0)
        return RunLock::Unknown;
    // A shared lock is never refused: one that another connection holds is
    // looked for first. Nobody marks a run again once it let its mark go, so
    // a mark found free stays free.
    short held = F_WRLCK;
    if (!markLock(F_OFD_GETLK, &held, markByte(runId)))
        return RunLock::Unknown;
    if (held != F_UNLCK)
        return RunLock::Held;
    short shared = F_RDLCK;
    if (!markLock(F_OFD_SETLK, &shared, markByte(runId)))
        return RunLock::Unknown;
    m_runMarks.insert(runId);
    m_marksKept = true;
    return RunLock::Taken;
}

bool FileConnection::markLock(int cmd, short* type, off_t at)
{
    if (m_markFault != 0) {
        m_markLockError = errno = m_markFault;
        return false;
    }
    struct flock l {};
    l.l_type = *type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    if (::fcntl(m_folderFd, cmd, &l) != 0) {
        m_markLockError = errno;
        return false;
    }
    *type = l.l_type;
    return true;
}

bool FileConnection::marksKept()
{
    if (!m_marksKept && m_markLockError == 0) {
        short shared = F_RDLCK, none = F_UNLCK;
        m_marksKept = markLock(F_OFD_SETLK, &shared, markByte(0)) && markLock(F_OFD_SETLK, &none, markByte(0));
    }
    return m_markLockError == 0;
}

Connection::RunLock FileConnection::lockRunInLockFile(qint64 runId)
{
    if (runId <= 0)
        return RunLock::Unknown;
    if (m_lockFileLocks.contains(runId))
        return RunLock::Held;
    forgetReplacedLockFile();
    const int fd = lockFile(true);
    if (fd < 0)
        return RunLock::Unknown;
    if (setLock(fd, F_WRLCK, off_t(runId))) {
        m_lockFileLocks.insert(runId);
        return RunLock::Taken;
    }
    return errno == EAGAIN || errno == EACCES ? RunLock::Held : RunLock::Unknown;
}

void FileConnection::unlockRun(qint64 runId)
{
    short none = F_UNLCK;
    if (m_runMarks.remove(runId) && m_folderFd >= 0)
        markLock(F_OFD_SETLK, &none, markByte(runId));
    if (m_lockFileLocks.remove(runId) && m_lockFd >= 0)
        setLock(m_lockFd, F_UNLCK, off_t(runId));
}

QString FileConnection::runLockPlace()
{
    forgetReplacedLockFile();
    lockFile(true);
    return m_lockPlace;
}

QString FileConnection::runLocksUnavailable()
{
    if (m_canonical.isEmpty() || m_mode != Mode::OpenExisting)
        return QStringLiteral("The database %1 keeps no report runs.").arg(m_path);
    forgetReplacedLockFile();
    if (lockFile(true) < 0)
        return QStringLiteral("The file %1 cannot be opened for writing (%2). Every user of the program must be allowed to write that file.")
            .arg(QDir::toNativeSeparators(QFile::decodeName(lockFileName())), errnoWords(m_lockError));
    if (marksFolder() < 0)
        return QStringLiteral("The folder %1 cannot be read (%2). Every user of the program must be allowed to read that folder.")
            .arg(QDir::toNativeSeparators(QFileInfo(m_canonical).absolutePath()), errnoWords(m_folderError));
    if (!marksKept()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(m_canonical).absolutePath());
        switch (m_markLockError) {
        case EINVAL:
        case EOPNOTSUPP:
        case ENOLCK:
        case ENOSYS:
            return QStringLiteral("The folder %1 lies on a file system that does not keep the locks that report runs need (%2). "
                                  "Keep the installation on a local disk.")
                .arg(folder, errorText(m_markLockError));
        default:
            return QStringLiteral("The locks that report runs need cannot be taken in the folder %1 (%2).")
                .arg(folder, errorText(m_markLockError));
        }
    }
    const QString companions = mendCompanions(m_canonical);
    if (!companions.isEmpty())
        return companions;
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        // SQLite opens a file it may not write read-only, and the connection
        // stays so after the file is mended.
        const bool now = ::access(QFile::encodeName(m_canonical).constData(), W_OK) != 0;
        return QStringLiteral("The file %1 cannot be written (%2). Every user of the program must be allowed to write that file.")
            .arg(QDir::toNativeSeparators(m_canonical),
                 now ? errnoWords(errno) : QStringLiteral("it could not be when the program opened it: start the program again"));
    }
    return QString();
}

bool FileConnection::writersWaiting()
{
    // The lock file is made by the first look: writers that wait show
    // themselves there from then on (without it they show nowhere).
    const int fd = lockFile(true);
    if (fd < 0)
        return false;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kWaitingByte;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

void FileConnection::letWaitingWritersIn(int ms)
{
    QElapsedTimer t;
    t.start();
    // A writer that waits takes the file at its next try, and lets its mark
    // go once it has.
    while (writersWaiting() && t.elapsed() < ms)
        QThread::msleep(1);
}

std::function<ConnPtr()> FileConnection::reopener() const
{
    if (m_canonical.isEmpty())
        throw DbError(ErrorKind::Misuse, SQLITE_MISUSE, QStringLiteral("This database cannot be opened again"), m_path);
    return [path = m_path, mode = m_mode, busyMs = m_busyMs, durable = m_durable] {
        ConnPtr cn = open(path, mode);
        cn->setBusyTimeout(busyMs);
        if (!durable)
            cn->setCommitsDurable(false);
        return cn;
    };
}

void FileConnection::setBusyTimeout(int ms)
{
    m_busyMs = ms;
    sqlite3_busy_handler(m_db, ms > 0 ? waitForWriter : nullptr, this);
}

void FileConnection::raise(int rc, const QString& sql) const
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    throw DbError(kindOf(rc, msg), rc, msg, sql.isEmpty() ? m_path : sql);
}

sqlite3_stmt* FileConnection::prepare(const QString& sql, bool* cached)
{
    ++m_useClock;
    const size_t hash = qHash(sql);
    for (auto& e : m_cache) {
        if (!e.inUse && e.hash == hash && e.sql == sql) {
            e.inUse = true;
            e.lastUse = m_useClock;
            *cached = true;
            return e.st;
        }
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        raise(rc, sql);
    }
    if (!st)
        throw DbError(ErrorKind::Syntax, SQLITE_ERROR, QStringLiteral("Empty statement"), sql);
    ++m_prepared;
    *cached = true;
    if (m_cache.size() < kCacheSize) {
        m_cache.push_back({sql, hash, st, true, m_useClock});
        return st;
    }
    CacheEntry* oldest = nullptr;
    for (auto& e : m_cache)
        if (!e.inUse && (!oldest || e.lastUse < oldest->lastUse))
            oldest = &e;
    if (!oldest) {  // every cached statement is in use by an open recordset
        *cached = false;
        return st;
    }
    sqlite3_finalize(oldest->st);
    *oldest = {sql, hash, st, true, m_useClock};
    return st;
}

void FileConnection::release(sqlite3_stmt* st, bool cached)
{
    if (!cached) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (auto& e : m_cache) {
        if (e.st == st) {
            e.inUse = false;
            return;
        }
    }
    sqlite3_finalize(st);
}

void FileConnection::bind(sqlite3_stmt* st, const QVariantList& params, const QString& sql)
{
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size())
        throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                      QStringLiteral("Statement takes %1 values, %2 given").arg(expected).arg(params.size()), sql);
    for (int i = 0; i < params.size(); ++i) {
        if (const char* name = sqlite3_bind_parameter_name(st, i + 1); name && name[0] != '?')
            throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                          QStringLiteral("Parameter %1 is named: give the values by name").arg(QString::fromUtf8(name)), sql);
        bindValue(st, i + 1, params.at(i), sql);
    }
}

void FileConnection::bind(sqlite3_stmt* st, const Named& params, const QString& sql)
{
    const int count = sqlite3_bind_parameter_count(st);
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(st, i);
        if (!raw || raw[0] == '?')
            throw DbError(ErrorKind::Misuse, SQLITE_RANGE,
                          QStringLiteral("Parameter %1 has no name: give the values as a list").arg(i), sql);
        names << QString::fromUtf8(raw + 1);
    }
    const QVariantList values = valuesInOrder(params, names, sql);
    for (int i = 0; i < count; ++i)
        bindValue(st, i + 1, values.at(i), sql);
}

int bindFileValue(sqlite3_stmt* st, int idx, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        // A null QString is the empty text, never Null.
        if (v.metaType().id() == QMetaType::QString)
            rc = sqlite3_bind_text(st, idx, "", 0, SQLITE_STATIC);
        else
            rc = sqlite3_bind_null(st, idx);
    } else {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(st, idx, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, idx, v.toDouble());
            break;
        case QMetaType::QDate: {
            const QByteArray t = toIsoDate(v.toDate()).toUtf8();
            rc = sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    return rc;
}

void FileConnection::bindValue(sqlite3_stmt* st, int idx, const QVariant& v, const QString& sql)
{
    if (const int rc = bindFileValue(st, idx, v); rc != SQLITE_OK)
        raise(rc, sql);
}

sqlite3_stmt* FileConnection::prepareBound(const QString& sql, const QVariantList* list, const Named* named, bool* cached)
{
    sqlite3_stmt* st = prepare(sql, cached);
    try {
        if (list)
            bind(st, *list, sql);
        else
            bind(st, *named, sql);
    } catch (...) {
        release(st, *cached);
        throw;
    }
    return st;
}

Recordset FileConnection::run(const QString& sql, const QVariantList* list, const Named* named)
{
    bool cached = false;
    sqlite3_stmt* st = prepareBound(sql, list, named, &cached);
    return Recordset(shared_from_this(), std::make_unique<FileCursor>(this, st, cached, sql), sql);
}

int FileConnection::runExec(const QString& sql, const QVariantList* list, const Named* named)
{
    bool cached = false;
    sqlite3_stmt* st = prepareBound(sql, list, named, &cached);
    int rc;
    do {
        rc = sqlite3_step(st);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        release(st, cached);
        throw DbError(kindOf(rc, msg), rc, msg, sql);
    }
    release(st, cached);
    return sqlite3_changes(m_db);
}

void FileConnection::runScript(const QString& sql, bool guarded)
{
    // Inside a transaction a script that fails half-way is undone whole, as
    // on a server, and the transaction goes on.
    guarded = guarded && !sqlite3_get_autocommit(m_db);
    QByteArray text = sql.toUtf8();
    if (guarded)
        text = "SAVEPOINT qv_stmt;\n" + text + "\n;RELEASE SAVEPOINT qv_stmt";
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_free(err);
        if (guarded)
            sqlite3_exec(m_db, "ROLLBACK TO SAVEPOINT qv_stmt; RELEASE SAVEPOINT qv_stmt", nullptr, nullptr, nullptr);
        throw DbError(kindOf(rc, msg), rc, msg, sql.left(200));
    }
}

namespace {
const QString kBeginImmediate = QStringLiteral("BEGIN IMMEDIATE");
}  // namespace

int FileConnection::beginImmediate()
{
    // The statement is the connection's own, prepared once: a wait in slices
    // steps it again at every slice, without a look through the statement
    // cache each time.
    if (!m_beginImmediate) {
        const QByteArray utf8 = kBeginImmediate.toUtf8();
        const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                          &m_beginImmediate, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_beginImmediate);
            m_beginImmediate = nullptr;
            return rc;
        }
        ++m_prepared;
    }
    // While this BEGIN waits for another writer it shows itself waiting, so a
    // run written in parts lets it in after its part.
    m_waitsMarked = !m_waitsUnseen;
    const int rc = sqlite3_step(m_beginImmediate);
    m_waitsMarked = false;
    sqlite3_reset(m_beginImmediate);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void FileConnection::beginWrite()
{
    const int rc = beginImmediate();
    // A slice of a longer wait that ran out still waits (until endSlicedWait).
    if (rc == SQLITE_OK || m_slicedWaits == 0 || kindOf(rc, QString()) != ErrorKind::Busy)
        markWaiting(false);
    if (rc != SQLITE_OK)
        raise(rc, kBeginImmediate);
}

Connection::WriterLock FileConnection::waitSliceForWriterLock()
{
    // Inside a transaction it is the work's own statements that meet the lock.
    if (m_slicedWaits == 0 || m_depth > 0 || !sqlite3_get_autocommit(m_db))
        return WriterLock::Unknown;
    const int rc = beginImmediate();
    if (rc == SQLITE_OK) {
        // Let go for the work to take; it stays seen waiting until then, so
        // a run written in parts does not take the store back meanwhile.
        rollbackWrite();
        return WriterLock::Free;
    }
    return kindOf(rc, QString()) == ErrorKind::Busy ? WriterLock::Busy : WriterLock::Unknown;
}

QString FileConnection::beginRead(const QString&)
{
    control(QStringLiteral("BEGIN"));
    try {
        // The first read takes the state that the transaction keeps.
        query(QStringLiteral("SELECT count(*) FROM sqlite_master")).next();
    } catch (...) {
        rollbackWrite();
        throw;
    }
    return QString();
}

void FileConnection::endRead() { rollbackWrite(); }

void FileConnection::commitWrite() { control(QStringLiteral("COMMIT")); }

void FileConnection::rollbackWrite()
{
    if (!sqlite3_get_autocommit(m_db))
        control(QStringLiteral("ROLLBACK"));
}

qint64 FileConnection::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

bool FileConnection::tableExists(const QString& table)
{
    return query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"), {table}).next();
}

int FileConnection::schemaVersion()
{
    auto rs = query(QStringLiteral("PRAGMA user_version"));
    return rs.next() ? rs.value(0).toInt() : 0;
}

void FileConnection::setSchemaVersion(int version) { execScript(QStringLiteral("PRAGMA user_version = %1").arg(version)); }

bool FileConnection::indexExists(const QString& name)
{
    return query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name = ? COLLATE NOCASE"), {name}).next();
}

QList<ColumnInfo> FileConnection::columnInfo(const QString& table)
{
    QList<ColumnInfo> out;
    auto rs = query(QStringLiteral("SELECT name, type, dflt_value FROM pragma_table_info(?)"), {table});
    while (rs.next()) {
        ColumnInfo c;
        c.name = rs.value(0).toString();
        c.type = rs.value(1).toString();
        c.dflt = rs.value(2);
        const char* type = nullptr;
        const char* coll = nullptr;
        int notNull = 0, pk = 0, autoinc = 0;
        if (sqlite3_table_column_metadata(m_db, "main", table.toUtf8().constData(), c.name.toUtf8().constData(), &type,
                                          &coll, &notNull, &pk, &autoinc)
                == SQLITE_OK
            && coll && QByteArray(coll).compare("BINARY", Qt::CaseInsensitive) != 0)
            c.collation = QString::fromUtf8(coll);
        out << c;
    }
    return out;
}

QList<SchemaObject> FileConnection::schemaObjects()
{
    // SQLite's own tables (statistics, sequences) are none of the database's.
    QList<SchemaObject> out;
    auto rs = query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                   "AND type IN ('table', 'index') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                   "ORDER BY CASE type WHEN 'table' THEN 0 ELSE 1 END, rowid"));
    while (rs.next())
        out << SchemaObject{rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(), rs.value(3).toString()};
    return out;
}

QString FileConnection::quoteName(const QString& name) const { return quoteIdentifier(name); }

void FileConnection::setCommitsDurable(bool durable)
{
    // In WAL mode NORMAL syncs at checkpoints only: a commit may be lost,
    // the file stays consistent.
    execScript(durable ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL"));
    m_durable = durable;
}

QString FileConnection::attach(const QString& path)
{
    const QString own = QFileInfo(m_path).absoluteFilePath();
    const QString file = QFileInfo(path).absoluteFilePath();
    if (file == own)
        return QStringLiteral("main");
    const int known = int(m_attached.indexOf(file));
    if (known >= 0)
        return QStringLiteral("f%1").arg(known + 1);
    if (readInstallationBackend(QFileInfo(file).absolutePath()).server || !QFileInfo(file).isFile())
        throw DbError(ErrorKind::CannotOpen, SQLITE_CANTOPEN, QStringLiteral("Could not find file '%1'.").arg(file), file);
    const QString alias = QStringLiteral("f%1").arg(m_attached.size() + 1);
    exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias), {file});
    m_attached << file;
    return alias;
}

}  // namespace db

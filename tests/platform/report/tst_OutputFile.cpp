// File outputs against the installation reached by other paths: a bind
// mount of its folder or of a folder below it (with the list of mounts
// readable or not, and detached while the output is written), a hard link to
// one of its databases, and a name or a folder swapped for a link while the
// output is written; and the temporary files of writers killed before their
// commit.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/report/Output.h"
#include "platform/report/OutputFile.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"
#include "platform/fs/Leftovers.h"
#include "support/ChildRun.h"
#include "support/PrivateMounts.h"
#include "support/ProcessEnd.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace rpt;

namespace {

// Every file of the folder (its journals' shared memory aside, which any
// reader of the database may touch) by its name, with its sha256.
QMap<QString, QByteArray> contents(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("-shm")))
            continue;
        QFile f(path);
        out.insert(QDir(folder).relativeFilePath(path),
                   f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                               : QByteArray("unreadable"));
    }
    return out;
}

// One page of one line: the smallest output there is.
QList<Page> onePage()
{
    PlacedLine l;
    l.line.kind = OutLine::Text;
    l.line.parts = {{0, QStringLiteral("Stock list")}};
    Page p;
    p.number = 1;
    p.lines << l;
    return {p};
}

// A folder mounted at a second path (a bind mount), or a new file system
// (tmpfs) mounted on a folder; unmounted with the object.
class Mounted {
public:
    Mounted(const QString& from, const QString& to) : m_to(QFile::encodeName(to))
    {
        mount(QFile::encodeName(from).constData(), nullptr, MS_BIND);
    }
    static Mounted tmpfs(const QString& to) { return Mounted(to, "tmpfs"); }
    // A new file system of another kind than the one `folder` lies on:
    // tmpfs, or ramfs where that is tmpfs.
    static Mounted otherKindThan(const QString& folder, const QString& to)
    {
        struct statfs sf {};
        const bool onTmpfs = ::statfs(QFile::encodeName(folder).constData(), &sf) == 0 && sf.f_type == TMPFS_MAGIC;
        return Mounted(to, onTmpfs ? "ramfs" : "tmpfs");
    }
    Mounted(Mounted&& o) noexcept : m_to(o.m_to), m_mounted(std::exchange(o.m_mounted, false)), m_error(o.m_error) {}
    ~Mounted()
    {
        if (m_mounted)
            ::umount2(m_to.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    Mounted(const QString& to, const char* type) : m_to(QFile::encodeName(to)) { mount("none", type, 0); }
    void mount(const char* from, const char* type, unsigned long flags)
    {
        if (::mount(from, m_to.constData(), type, flags, nullptr) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }

    QByteArray m_to;
    bool m_mounted = false;
    QString m_error;
};

// The children that the mount tests start (with QV_PRIVATE_MOUNTS set) enter
// a mount namespace of their own before their first thread starts: empty
// when they did, else why not.
const QString g_noPrivateMounts = qEnvironmentVariableIsSet("QV_PRIVATE_MOUNTS")
                                      ? EnterPrivateMounts()
                                      : QStringLiteral("runs only in a child that a test starts with QV_PRIVATE_MOUNTS");

// Runs `step` over and over on a thread of its own until the object goes.
class Meddler {
public:
    explicit Meddler(std::function<void()> step)
        : m_thread([this, step] {
              while (!m_stop) {
                  step();
                  ++m_rounds;
              }
          })
    {
    }
    ~Meddler() { stop(); }
    int stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_rounds;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rounds{0};
    std::thread m_thread;
};

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

// A process's start time in clock ticks after boot (the 22nd field of its
// /proc stat line).
qulonglong startTimeOf(int pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(22 - 3).toULongLong();
}

// The one name of `names` that is none of the decoys' and none of `known`;
// empty when there is none.
template <typename Decoys>
QString newIn(const QStringList& names, const Decoys& decoys, const QStringList& known = {})
{
    QStringList fresh;
    for (const QString& n : names) {
        bool decoy = known.contains(n);
        for (const auto& d : decoys)
            decoy = decoy || n == QString::fromLatin1(d.name);
        if (!decoy)
            fresh << n;
    }
    return fresh.size() == 1 ? fresh.first() : QString();
}

}  // namespace

class TestOutputFile : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rec = std::make_unique<MsgRecorder>(); }
    void cleanup() { m_rec.reset(); }

    // A hard link to the masters elsewhere, and the installation mounted at
    // a second path: every way a file is written refuses them as it refuses
    // the first path, and no installation file changes. In a child with
    // mounts of its own, as the tests below.
    void secondPathsAreRefusedAsTheFirst()
    {
        if (!InHarnessChild())
            return runInPrivateMounts("secondPathsAreRefusedAsTheFirst");
        if (!g_noPrivateMounts.isEmpty())
            QSKIP(qPrintable(g_noPrivateMounts));
        TestInstallation inst;
        QTemporaryDir alias, out;
        SetDefaultOutputFolder(out.path());
        const QString folder = QFileInfo(inst.folder()).canonicalFilePath();
        QVERIFY(db::openDatabaseFiles().contains(QDir(folder).filePath(QStringLiteral("M1.sdb"))));
        QFile tpl(out.filePath(QStringLiteral("Products.rpt")));
        QVERIFY(tpl.open(QIODevice::WriteOnly));
        tpl.write("table PrdMst\ncolumn \"Product\" 30 = {PrdMst.PrdName}\n");
        tpl.close();
        const QMap<QString, QByteArray> before = contents(folder);
        QVERIFY(before.contains(QStringLiteral("M1.sdb")) && before.contains(QStringLiteral("Y1.sdb")));
        ReportPreview preview(onePage(), PageGeometry{}, QStringLiteral("Products"), 1);

        // A hard link is the masters' file under another name.
        const QString link = out.filePath(QStringLiteral("M1-copy.sdb"));
        QVERIFY(::link(enc(folder + QStringLiteral("/M1.sdb")).constData(), enc(link).constData()) == 0);
        const QString linkRefusal = CheckOutputFile(link).refusal;
        QVERIFY2(linkRefusal.contains(QStringLiteral("database that the program has open")), qPrintable(linkRefusal));
        refusedEverywhere(link, linkRefusal, tpl.fileName(), preview);
        QCOMPARE(contents(folder), before);

        const Mounted mount(folder, alias.path());
        QVERIFY2(mount.mounted(), qPrintable(mount.error()));
        const QString second = QFileInfo(alias.path()).canonicalFilePath();
        for (const QString& name : {QStringLiteral("M1.sdb"), QStringLiteral("Y1.sdb"), QStringLiteral("new.txt"),
                                    QStringLiteral("Installation.ini")}) {
            const QString first = QDir(folder).filePath(name);
            const QString typed = QDir(second).filePath(name);
            const QString refusal = CheckOutputFile(first).refusal;
            QVERIFY2(refusal.contains(QStringLiteral("installation folder")), qPrintable(refusal));
            // The same message, naming the path that was typed.
            const QString secondRefusal = CheckOutputFile(typed).refusal;
            QCOMPARE(QString(secondRefusal).replace(second, folder), refusal);
            refusedEverywhere(typed, secondRefusal, tpl.fileName(), preview);
        }
        QCOMPARE(contents(folder), before);

        // The report itself runs: only the place was refused.
        ReportControl cr;
        cr.setReportFileName(tpl.fileName());
        cr.setDataFiles(0, G.strMstDb);
        cr.setDestination(2);
        cr.setPrintFileName(QStringLiteral("products.txt"));
        cr.setAction(1);
        QVERIFY(readFile(out.filePath(QStringLiteral("products.txt"))).contains(QStringLiteral("Product")));
    }

    // A name swapped between an ordinary file and a link to the masters
    // while the output is written over and over: the masters never change.
    void swappedNameNeverReachesTheMasters()
    {
        TestInstallation inst;
        QTemporaryDir out;
        const QString folder = QFileInfo(inst.folder()).canonicalFilePath();
        const QMap<QString, QByteArray> before = contents(folder);
        const QString name = out.filePath(QStringLiteral("report.txt"));
        const QByteArray file = enc(name), swapLink = enc(out.filePath(QStringLiteral("swap-link"))),
                         swapFile = enc(out.filePath(QStringLiteral("swap-file"))),
                         masters = enc(QDir(folder).filePath(QStringLiteral("M1.sdb")));
        // Each state is made beside the name and renamed over it, and kept
        // about as long as the other. The ordinary file is empty: a file with
        // data renamed over another waits for its data.
        Meddler swapper([&] {
            const int fd = ::open(swapFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
                ::rename(swapFile.constData(), file.constData());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ::unlink(swapLink.constData());
            if (::symlink(masters.constData(), swapLink.constData()) == 0)
                ::rename(swapLink.constData(), file.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        const int written = writeRepeatedly(name, 2000);
        QVERIFY(swapper.stop() > 0);
        QVERIFY2(written > 0, "no write got through the swaps");
        QCOMPARE(contents(folder), before);
        // A refused or failed write leaves no temporary file behind.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral(".tmp")),
                 QStringList());
    }

    // The output's folder swapped for a link to the installation while the
    // output is written: the write lands in the folder that was checked, or
    // nowhere.
    void swappedFolderNeverReachesTheInstallation()
    {
        TestInstallation inst;
        QTemporaryDir out;
        const QString folder = QFileInfo(inst.folder()).canonicalFilePath();
        const QMap<QString, QByteArray> before = contents(folder);
        const QString sub = out.filePath(QStringLiteral("sub"));
        QVERIFY(QDir().mkdir(sub));
        const QByteArray dir = enc(sub), away = enc(sub + QStringLiteral(".away")), to = enc(folder);
        Meddler swapper([&] {
            if (::rename(dir.constData(), away.constData()) != 0)
                return;
            if (::symlink(to.constData(), dir.constData()) == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ::unlink(dir.constData());
            }
            ::rename(away.constData(), dir.constData());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        const int written = writeRepeatedly(sub + QStringLiteral("/report.txt"), 1000);
        QVERIFY(swapper.stop() > 0);
        QVERIFY2(written > 0, "no write got through the swaps");
        QCOMPARE(contents(folder), before);
        QCOMPARE(QDir(sub).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("report.txt")});
    }

    // A folder below the installation (its local folder) mounted at a second
    // path, from which ".." leads to the mount's own parent and never to the
    // installation: File output and Export to a name under it, in a folder
    // below it or in a missing one are refused, and no installation file
    // changes; so too where the list of mounts cannot be read (an empty
    // file system over /proc) and no folder's place can be told, and the
    // refusal then says that where the file lies could not be told. A folder
    // beside the installation on its own mount (a user's documents folder)
    // is written either way, its mount's number telling that ".." decides;
    // one on another mount of that file system only where the list of
    // mounts can be read; one of another file system either way.
    void mountedSubfolderIsRefused()
    {
        if (!InHarnessChild())
            return runInPrivateMounts("mountedSubfolderIsRefused");
        if (!g_noPrivateMounts.isEmpty())
            QSKIP(qPrintable(g_noPrivateMounts));
        TestInstallation inst;
        QTemporaryDir alias, out, elsewhere, documents, documentsAlias;
        SetDefaultOutputFolder(out.path());
        const QString folder = QFileInfo(inst.folder()).canonicalFilePath();
        QVERIFY(QDir(folder).mkpath(QStringLiteral("local/deeper")));
        QFile year(QDir(folder).filePath(QStringLiteral("local/Y2.sdb")));
        QVERIFY(year.open(QIODevice::WriteOnly));
        year.write("the second year's database");
        year.close();
        QFile tpl(out.filePath(QStringLiteral("Products.rpt")));
        QVERIFY(tpl.open(QIODevice::WriteOnly));
        tpl.write("table PrdMst\ncolumn \"Product\" 30 = {PrdMst.PrdName}\n");
        tpl.close();
        const QMap<QString, QByteArray> before = contents(folder);
        ReportPreview preview(onePage(), PageGeometry{}, QStringLiteral("Products"), 1);

        const Mounted mount(QDir(folder).filePath(QStringLiteral("local")), alias.path());
        QVERIFY2(mount.mounted(), qPrintable(mount.error()));
        // Of another kind than the installation's file system (and the
        // program's, on the same mount): with the list of mounts hidden, its
        // kind alone tells that it lies elsewhere.
        const Mounted other = Mounted::otherKindThan(folder, elsewhere.path());
        QVERIFY2(other.mounted(), qPrintable(other.error()));
        const QString second = QFileInfo(alias.path()).canonicalFilePath();
        const Mounted documentsMount(documents.path(), documentsAlias.path());
        QVERIFY2(documentsMount.mounted(), qPrintable(documentsMount.error()));
        for (const bool hidden : {false, true}) {
            std::optional<Mounted> noProc;
            if (hidden) {
                noProc.emplace(Mounted::tmpfs(QStringLiteral("/proc")));
                QVERIFY2(noProc->mounted(), qPrintable(noProc->error()));
                QVERIFY(!QFile::exists(QStringLiteral("/proc/self/mountinfo")));
            }
            const QString when = hidden ? QStringLiteral(" (mount list hidden)") : QString();
            for (const QString& name : {QStringLiteral("Y2.sdb"), QStringLiteral("new.txt"),
                                        QStringLiteral("deeper/new.txt"), QStringLiteral("missing/new.txt")}) {
                const QString typed = QDir(second).filePath(name);
                const QString refusal = CheckOutputFile(typed).refusal;
                const QString words = hidden ? QStringLiteral("could not be told") : QStringLiteral("lies in the installation folder");
                QVERIFY2(refusal.contains(words) && refusal.contains(QStringLiteral("installation folder ") + QDir::toNativeSeparators(folder)),
                         qPrintable(typed + when + QStringLiteral(": ") + refusal));
                refusedEverywhere(typed, refusal, tpl.fileName(), preview);
                if (QTest::currentTestFailed())
                    return;
            }
            QCOMPARE(contents(folder), before);
            // Folders beside the installation: on its mount, and on another
            // mount of its file system.
            const QString beside = CheckOutputFile(out.filePath(QStringLiteral("list.txt"))).refusal;
            QVERIFY2(beside.isEmpty(), qPrintable(beside + when));
            const QString onItsMount = QDir(documents.path()).filePath(QStringLiteral("list%1.txt").arg(int(hidden)));
            QCOMPARE(CheckOutputFile(onItsMount).refusal, QString());
            WritePagesToFile(onePage(), PageGeometry{}, onItsMount, 2, QStringLiteral("Stock list"));
            QVERIFY(readFile(onItsMount).contains(QStringLiteral("Stock list")));
            const QString throughAnother = CheckOutputFile(QDir(documentsAlias.path()).filePath(QStringLiteral("list.txt"))).refusal;
            if (hidden)
                QVERIFY2(throughAnother.contains(QStringLiteral("could not be told")), qPrintable(throughAnother));
            else
                QVERIFY2(throughAnother.isEmpty(), qPrintable(throughAnother));
            // Nothing of the installation lies on another file system.
            const QString away = QDir(elsewhere.path()).filePath(QStringLiteral("list%1.txt").arg(int(hidden)));
            QCOMPARE(CheckOutputFile(away).refusal, QString());
            WritePagesToFile(onePage(), PageGeometry{}, away, 2, QStringLiteral("Stock list"));
            QVERIFY(readFile(away).contains(QStringLiteral("Stock list")));
        }
    }

    // That mount detached and made again over and over while an output is
    // written to a name under it, again and again: a write checked or
    // committed while its folder's mount is detached (whose place cannot be
    // told then) is refused as one through the mount, and no installation
    // file changes.
    void detachedMountIsRefused()
    {
        if (!InHarnessChild())
            return runInPrivateMounts("detachedMountIsRefused");
        if (!g_noPrivateMounts.isEmpty())
            QSKIP(qPrintable(g_noPrivateMounts));
        TestInstallation inst;
        QTemporaryDir alias;
        const QString folder = QFileInfo(inst.folder()).canonicalFilePath();
        QVERIFY(QDir(folder).mkpath(QStringLiteral("local")));
        const QMap<QString, QByteArray> before = contents(folder);
        const QByteArray from = enc(QDir(folder).filePath(QStringLiteral("local"))), to = enc(alias.path());
        QVERIFY2(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) == 0, std::strerror(errno));
        // Unmounted before the alias's folder is removed, whatever happens.
        const auto unmount = qScopeGuard([&] {
            while (::umount2(to.constData(), MNT_DETACH) == 0) {
            }
        });
        Meddler remounter([&] {
            ::umount2(to.constData(), MNT_DETACH);
            ::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        writeRepeatedly(alias.filePath(QStringLiteral("report.txt")), 2000);
        QVERIFY(remounter.stop() > 0);
        QCOMPARE(contents(folder), before);
    }

    // A writer killed before its commit leaves its temporary file beside the
    // name; the next write into that folder removes it. A running writer's
    // temporary file, in this process or another, stays, and so does
    // everything that only looks like a killed writer's.
    void killedWritersTemporaryFileGoesWithTheNextWrite()
    {
        QTemporaryDir out;
        const QDir dir(out.path());
        auto temporaries = [&] {
            return dir.entryList({QStringLiteral(".output-*")}, QDir::Files | QDir::Hidden | QDir::System);
        };

        // Look-alikes, and what the next write does with each. A mark whose
        // process is gone: a pid that cannot be, or a running pid with
        // another start time (a later process given the pid).
        const QByteArray mine = fs::OwnerMark();
        const QByteArray pidOne = "1-" + QByteArray::number(startTimeOf(1) + 1);
        const QByteArray gone = "99999999-5";
        const struct {
            const char* what;
            QByteArray name;
            char kind;   // 'f' file, 'l' link, 'd' folder, 'o' another user's file, 'k' a file someone holds locked
            bool removed;
        } decoys[] = {
            {"a gone process's", ".output-" + gone + "-abc.tmp", 'f', true},
            {"a pid now another process's", ".output-" + pidOne + "-abc.tmp", 'f', true},
            {"this process's", ".output-" + mine + "-abc.tmp", 'f', false},
            {"a gone process's, still locked", ".output-" + gone + "-lck.tmp", 'k', false},
            {"a link", ".output-" + gone + "-lnk.tmp", 'l', false},
            {"a folder", ".output-" + gone + "-dir.tmp", 'd', false},
            {"another user's", ".output-" + gone + "-oth.tmp", 'o', false},
            {"another ending", ".output-" + gone + "-abc.tmp.bak", 'f', false},
            {"no mark", ".output-abc.tmp", 'f', false},
            {"a part too many", ".output-" + gone + "-a-b.tmp", 'f', false},
            {"a character out of the form", ".output-" + gone + "-a_b.tmp", 'f', false},
        };
        QList<std::shared_ptr<fs::Descriptor>> locks;
        const bool root = ::geteuid() == 0;   // only root gives a file to another user
        for (const auto& d : decoys) {
            if (d.kind == 'o' && !root)
                continue;
            const QByteArray path = QFile::encodeName(dir.filePath(QString::fromLatin1(d.name)));
            switch (d.kind) {
            case 'l':
                QVERIFY(::symlink("nowhere", path.constData()) == 0);
                break;
            case 'd':
                QVERIFY(::mkdir(path.constData(), 0700) == 0);
                break;
            default: {
                auto fd = std::make_shared<fs::Descriptor>(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                QVERIFY(fd->isOpen());
                if (d.kind == 'o')
                    QVERIFY(::fchown(fd->get(), 4321, 4321) == 0);
                if (d.kind == 'k') {
                    QVERIFY(::flock(fd->get(), LOCK_EX) == 0);
                    locks << fd;
                }
            }
            }
        }

        // A writer in another process, running, then killed before its commit.
        ChildProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HOLD_WRITER"), dir.filePath(QStringLiteral("held.txt")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdsAWriterOpen")});
        QString childs;
        QTRY_VERIFY_WITH_TIMEOUT(!(childs = newIn(temporaries(), decoys)).isEmpty() ||
                                     child.state() == QProcess::NotRunning,
                                 kProgramWaitMs);
        QVERIFY2(!childs.isEmpty(), qPrintable(QString::fromLocal8Bit(child.readAll())));
        QVERIFY2(childs.startsWith(QStringLiteral(".output-%1-").arg(child.processId())), qPrintable(childs));

        // A write while it runs, with a writer of this process open too.
        OutputWriter open(dir.filePath(QStringLiteral("open.txt")));
        QVERIFY(open.device());
        const QString opens = newIn(temporaries(), decoys, {childs});
        QVERIFY(!opens.isEmpty());
        WritePagesToFile(onePage(), PageGeometry{}, dir.filePath(QStringLiteral("first.txt")), 2, QStringLiteral("Stock list"));
        QVERIFY(dir.exists(childs));
        QVERIFY(dir.exists(opens));
        QVERIFY(open.commit());
        QVERIFY(!dir.exists(opens));

        child.kill();
        QVERIFY(child.waitForFinished(kProgramWaitMs));
        QVERIFY2(dir.exists(childs), "a killed writer's temporary file is left until the next write");
        QVERIFY(!dir.exists(QStringLiteral("held.txt")));
        WritePagesToFile(onePage(), PageGeometry{}, dir.filePath(QStringLiteral("second.txt")), 2, QStringLiteral("Stock list"));
        QVERIFY2(!dir.exists(childs), qPrintable(childs));
        for (const auto& d : decoys) {
            struct stat st {};
            const bool there = ::lstat(enc(dir.filePath(QString::fromLatin1(d.name))).constData(), &st) == 0;
            if (d.kind != 'o' || root)
                QVERIFY2(there != d.removed, qPrintable(QLatin1String(d.what) + QLatin1Char(' ') + QString::fromLatin1(d.name)));
        }
        QVERIFY(readFile(dir.filePath(QStringLiteral("second.txt"))).contains(QStringLiteral("Stock list")));
    }

    // Run by killedWritersTemporaryFileGoesWithTheNextWrite in a child: a
    // writer opened on the name in QV_HOLD_WRITER, written into and never
    // committed, until the child is killed.
    void holdsAWriterOpen()
    {
        const QString name = qEnvironmentVariable("QV_HOLD_WRITER");
        if (name.isEmpty())
            QSKIP("runs only in the child that a test starts with QV_HOLD_WRITER");
        OutputWriter w(name);
        QVERIFY2(w.device(), qPrintable(w.error()));
        w.device()->write("half a report");
        for (int i = 0; i < 600; ++i)
            QThread::msleep(100);
        QFAIL("not killed");
    }

private:
    // Runs the test function in a child of this program that has mounts of
    // its own: passes when the child passes, skips with the child's reason
    // when it can have none.
    // The child runs from a link (or a copy) of this program in a folder
    // beside the one it works in (its TMPDIR), both in one temporary folder:
    // the program's folder, the installation and every folder of the test
    // then lie on one mount, wherever the build tree lies (on a second mount
    // of the temporary folder's file system, on another file system, or on
    // the same mount).
    void runInPrivateMounts(const char* function)
    {
        QTemporaryDir place;
        QVERIFY2(place.isValid(), qPrintable(place.errorString()));
        const QDir at(place.path());
        QVERIFY(at.mkdir(QStringLiteral("program")) && at.mkdir(QStringLiteral("tmp")));
        const QString self = QCoreApplication::applicationFilePath();
        const QString program = at.filePath(QStringLiteral("program/") + QFileInfo(self).fileName());
        if (::link(enc(self).constData(), enc(program).constData()) != 0)
            QVERIFY2(QFile::copy(self, program), qPrintable(program));
        QProcessEnvironment env;
        env.insert(QStringLiteral("QV_PRIVATE_MOUNTS"), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), at.filePath(QStringLiteral("tmp")));
        const ChildRun r = RunChildTests({QString::fromLatin1(function)}, env, kProgramWaitMs, program);
        QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.output));
        const QString skipped = QStringLiteral("SKIP   : TestOutputFile::%1").arg(QLatin1String(function));
        for (const QString& line : r.output.split(QLatin1Char('\n')))
            if (line.startsWith(skipped))
                QSKIP(qPrintable(line.mid(skipped.size() + 2).trimmed()));   // after "()"
        QVERIFY2(r.output.contains(QStringLiteral("PASS   : TestOutputFile::%1").arg(QLatin1String(function))),
                 qPrintable(r.output));
    }

    // The operator's step (a box, nothing to write), the report's File
    // output and the preview's Export all refuse the name.
    void refusedEverywhere(const QString& typed, const QString& refusal, const QString& tpl, ReportPreview& preview)
    {
        QVERIFY(ConfirmOutputFile(typed).isEmpty());
        QCOMPARE(m_rec->count(), 1);
        QCOMPARE(m_rec->last().title, QStringLiteral("Validation message"));
        QCOMPARE(m_rec->last().text, refusal);
        m_rec->clear();
        ReportControl cr;
        cr.setReportFileName(tpl);
        cr.setDataFiles(0, G.strMstDb);
        cr.setDestination(2);
        cr.setPrintFileName(typed);
        const QList<QPair<QString, std::function<void()>>> writes = {
            {refusal, [&] { cr.setAction(1); }},
            {refusal, [&] { preview.exportTo(typed); }},
            {CheckOutputFile(typed + QStringLiteral(".rtf")).refusal, [&] { preview.exportAs(typed, FileKind::Rtf); }}};
        for (const auto& [expected, write] : writes) {
            if (expected.isEmpty())
                continue;   // the type's extension made it a new, ordinary name
            try {
                write();
                QFAIL(qPrintable(typed + QStringLiteral(" was written")));
            } catch (const ReportError& e) {
                QCOMPARE(e.number(), int(ErrOutputFile));
                QCOMPARE(e.description(), expected);
            }
        }
    }

    // Writes a one-page output to the name `times` times, as a report's File
    // output does; returns how many were written (the others were refused).
    static int writeRepeatedly(const QString& name, int times)
    {
        int written = 0;
        for (int i = 0; i < times; ++i) {
            try {
                WritePagesToFile(onePage(), PageGeometry{}, name, 2, QStringLiteral("Stock list"));
                ++written;
            } catch (const ReportError& e) {
                if (e.number() != int(ErrOutputFile)) {
                    QTest::qFail(qPrintable(e.description()), __FILE__, __LINE__);
                    break;
                }
            }
        }
        return written;
    }

    std::unique_ptr<MsgRecorder> m_rec;
};

QV_TEST_MAIN(TestOutputFile)
#include "tst_OutputFile.moc"

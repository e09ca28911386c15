// Folders that processes no longer running left behind, and a process's own
// folder, removed without crossing into a mount: a file system mounted in
// one, a folder of the same file system mounted there (a bind mount, which
// keeps the device of the folder around it), or the left folder itself
// mounted from elsewhere. What is mounted keeps every file. The program runs
// in a mount namespace of its own (support/PrivateMounts.h), entered before
// its first thread starts.
#include "platform/fs/Leftovers.h"
#include "support/PrivateMounts.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/mount.h>

namespace {

const QString g_noPrivateMounts = EnterPrivateMounts();

constexpr char kPrefix[] = "test-copy-";
// The mark of a process that no longer runs: no process has this pid.
constexpr char kDeadMark[] = "999999999-1";

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

void writeFile(const QString& path, const QByteArray& text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), text.size());
}

// Every file below the folder by its path there, with its text.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        out.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable");
    }
    return out;
}

// A folder mounted at `to` (a bind mount of `from`, or a new tmpfs where
// `from` is empty); unmounted with the object.
class Mounted {
public:
    Mounted(const QString& from, const QString& to) : m_to(enc(to))
    {
        const int rc = from.isEmpty() ? ::mount("none", m_to.constData(), "tmpfs", 0, nullptr)
                                      : ::mount(enc(from).constData(), m_to.constData(), nullptr, MS_BIND, nullptr);
        if (rc == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~Mounted() { unmount(); }
    void unmount()
    {
        if (std::exchange(m_mounted, false))
            ::umount2(m_to.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_to;
    bool m_mounted = false;
    QString m_error;
};

}  // namespace

class TestLeftovers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!g_noPrivateMounts.isEmpty())
            QSKIP(qPrintable(g_noPrivateMounts));
    }

    // A folder mounted below a left folder (or on it) keeps its files when
    // the left folder is removed; the rest of the left folder goes, and once
    // nothing is mounted there any more, all of it does.
    void mountedFolderKeepsItsFiles_data()
    {
        QTest::addColumn<bool>("bind");     // a folder of the same file system, else a tmpfs
        QTest::addColumn<bool>("itself");   // mounted on the left folder, else on a folder below it
        QTest::addColumn<bool>("own");      // this process's own folder dropped, else a dead process's
        QTest::newRow("dead process's, a bind mount below") << true << false << false;
        QTest::newRow("dead process's, a file system below") << false << false << false;
        QTest::newRow("dead process's, itself a bind mount") << true << true << false;
        QTest::newRow("dead process's, itself a file system") << false << true << false;
        QTest::newRow("own, a bind mount below") << true << false << true;
        QTest::newRow("own, a file system below") << false << false << true;
    }
    void mountedFolderKeepsItsFiles()
    {
        QFETCH(bool, bind);
        QFETCH(bool, itself);
        QFETCH(bool, own);
        QTemporaryDir temp, elsewhere;
        std::optional<fs::OwnedFolder> owned;
        QString left;
        if (own) {
            owned.emplace(temp.path(), kPrefix);
            QVERIFY2(owned->isValid(), qPrintable(owned->errorString()));
            left = owned->path();
        } else {
            left = QDir(temp.path()).filePath(QLatin1String(kPrefix) + QLatin1String(kDeadMark) + QLatin1String("-abc123"));
            QVERIFY(QDir().mkdir(left));
        }
        writeFile(QDir(left).filePath(QStringLiteral("0-M1.sdb")), "the copy");
        writeFile(QDir(left).filePath(QStringLiteral("part/1-Y1.sdb")), "the copy's year");
        const QString point = itself ? left : QDir(left).filePath(QStringLiteral("part/mnt"));
        QVERIFY(QDir().mkpath(point));
        Mounted mount(bind ? elsewhere.path() : QString(), point);
        QVERIFY2(mount.mounted(), qPrintable(mount.error()));
        writeFile(QDir(point).filePath(QStringLiteral("kept.txt")), "mounted");
        writeFile(QDir(point).filePath(QStringLiteral("inner/kept.txt")), "mounted too");
        const QMap<QString, QByteArray> mounted = filesIn(point);
        QCOMPARE(mounted.size(), 2);

        const fs::Descriptor tempFd(::open(enc(temp.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (own)
            owned.reset();
        else
            QCOMPARE(fs::RemoveLeftovers(tempFd.get(), kPrefix, QByteArray(), fs::LeftKind::Folder), 0);
        QCOMPARE(filesIn(point), mounted);
        if (itself)
            return;
        // Only the mount point is left of the rest.
        QCOMPARE(QDir(left).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("part")});
        QCOMPARE(QDir(QDir(left).filePath(QStringLiteral("part"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("mnt")});
        if (own)
            return;   // this process's folder is no leftover
        mount.unmount();
        QCOMPARE(fs::RemoveLeftovers(tempFd.get(), kPrefix, QByteArray(), fs::LeftKind::Folder), 1);
        QVERIFY(!QFileInfo::exists(left));
    }
};

QV_TEST_MAIN(TestLeftovers)
#include "tst_Leftovers.moc"

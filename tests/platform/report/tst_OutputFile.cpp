// File outputs against the installation reached by other paths: a bind
// mount of its folder, a hard link to one of its databases, and a name or a
// folder swapped for a link while the output is written.
#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/report/Output.h"
#include "platform/report/OutputFile.h"
#include "platform/report/ReportControl.h"
#include "platform/report/ReportPreview.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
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

// The installation's folder mounted a second time; unmounted with the object.
class BindMount {
public:
    BindMount(const QString& from, const QString& to) : m_to(QFile::encodeName(to))
    {
        if (::mount(QFile::encodeName(from).constData(), m_to.constData(), nullptr, MS_BIND, nullptr) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~BindMount()
    {
        if (m_mounted)
            ::umount2(m_to.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_to;
    bool m_mounted = false;
    QString m_error;
};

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

}  // namespace

class TestOutputFile : public QObject {
    Q_OBJECT

private slots:
    void init() { m_rec = std::make_unique<MsgRecorder>(); }
    void cleanup() { m_rec.reset(); }

    // A hard link to the masters elsewhere, and the installation mounted at
    // a second path: every way a file is written refuses them as it refuses
    // the first path, and no installation file changes.
    void secondPathsAreRefusedAsTheFirst()
    {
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

        // The operator's step (a box, nothing to write), the report's File
        // output and the preview's Export all refuse the name.
        auto refusedEverywhere = [&](const QString& typed, const QString& refusal) {
            QVERIFY(ConfirmOutputFile(typed).isEmpty());
            QCOMPARE(m_rec->count(), 1);
            QCOMPARE(m_rec->last().title, QStringLiteral("Validation message"));
            QCOMPARE(m_rec->last().text, refusal);
            m_rec->clear();
            ReportControl cr;
            cr.setReportFileName(tpl.fileName());
            cr.setDataFiles(0, G.strMstDb);
            cr.setDestination(2);
            cr.setPrintFileName(typed);
            const QList<QPair<QString, std::function<void()>>> writes = {
                {refusal, [&] { cr.setAction(1); }},
                {refusal, [&] { preview.exportTo(typed); }},
                {CheckOutputFile(typed + QStringLiteral(".rtf")).refusal,
                 [&] { preview.exportAs(typed, FileKind::Rtf); }}};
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
        };

        // A hard link is the masters' file under another name.
        const QString link = out.filePath(QStringLiteral("M1-copy.sdb"));
        QVERIFY(::link(enc(folder + QStringLiteral("/M1.sdb")).constData(), enc(link).constData()) == 0);
        const QString linkRefusal = CheckOutputFile(link).refusal;
        QVERIFY2(linkRefusal.contains(QStringLiteral("database that the program has open")), qPrintable(linkRefusal));
        refusedEverywhere(link, linkRefusal);
        QCOMPARE(contents(folder), before);

        const BindMount mount(folder, alias.path());
        if (!mount.mounted())
            QSKIP(qPrintable(QStringLiteral("the installation cannot be mounted a second time: ") + mount.error()));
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
            refusedEverywhere(typed, secondRefusal);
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

private:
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

QTEST_MAIN(TestOutputFile)
#include "tst_OutputFile.moc"

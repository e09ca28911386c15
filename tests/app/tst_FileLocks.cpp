// The locks SQLite holds on the open database files of the program's
// process. POSIX locks belong to the process: any open and close of one of
// those files outside SQLite (a folder view looking inside files for an
// icon, a copy, a hash) drops every lock on it, and another process then
// takes the file for unused (it may check the journal into it and remove
// the -wal that this process still writes into). Each step that might open
// the files is followed by a check that the locks still stand.
#include "core/Context.h"
#include "platform/db/Server.h"
#include "platform/ui/FileViews.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "utilities/frmMergeWIP.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// The database files the working context holds open.
QStringList OpenDatabaseFiles()
{
    QStringList files;
    for (const db::ConnPtr& cn : {G.cnSys, G.cnDatSet, G.cnMst, G.cnYear, G.cnSet, G.cnWork})
        if (cn && !cn->isServer() && !files.contains(cn->path()))
            files << cn->path();
    return files;
}

// The open files on which this process holds no lock (empty when all are
// held). A lock is only visible from another process, so a forked child asks
// the kernel (F_GETLK) for each file whether this process's lock stands in the
// way of a write lock, and answers in its exit code. /proc/locks is not used:
// it is read a page at a time, and locks taken and dropped meanwhile by other
// processes make a read skip lines.
QStringList FilesWithoutLock()
{
    const QStringList files = OpenDatabaseFiles();
    if (files.isEmpty() || files.size() > 7)
        return {QStringLiteral("(%1 open database files)").arg(files.size())};
    std::vector<QByteArray> paths;
    for (const QString& f : files)
        paths.push_back(QFile::encodeName(f));
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        int unlocked = 0;
        for (size_t i = 0; i < paths.size(); ++i) {
            const int fd = ::open(paths[i].constData(), O_RDONLY | O_CLOEXEC);
            struct flock fl = {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_GETLK, &fl) != 0 || fl.l_type == F_UNLCK || fl.l_pid != parent)
                unlocked |= 1 << i;
            if (fd >= 0)
                ::close(fd);
        }
        ::_exit(unlocked);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {QStringLiteral("(the lock probe did not run)")};
    QStringList out;
    for (int i = 0; i < files.size(); ++i)
        if (WEXITSTATUS(status) & (1 << i))
            out << QFileInfo(files.at(i)).fileName();
    return out;
}

// Waits (bounded) until a file system model has listed `folder`, then lets
// the view ask for every row's icon and type as a painted view does.
void ListAndLook(QFileSystemModel* model, const QString& folder)
{
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = model->index(folder);
    model->fetchMore(root);
    for (QDeadlineTimer until(kEventWaitMs); model->rowCount(root) == 0 && !until.hasExpired();)
        loaded.wait(kPollMs);
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex ix = model->index(r, 0, root);
        model->data(ix, Qt::DecorationRole);
        model->type(ix);
    }
    QTest::qWait(200);   // the gatherer's thread finishes what it started
}

}  // namespace

class TestFileLocks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (TestOnServer())
            QSKIP("locks on database files: files only");
        inst = std::make_unique<TestInstallation>(0);
        QVERIFY(OpenDatabaseFiles().size() >= 5);
        QVERIFY2(FilesWithoutLock().isEmpty(), qPrintable(FilesWithoutLock().join(QLatin1Char(' '))));
    }

    void folderViewsKeepTheLocks()
    {
        // The merge's folder chooser showing the installation's own folder,
        // its files included.
        {
            frmMergeWIP f;
            f.show();
            auto* model = static_cast<QFileSystemModel*>(f.Dir1->model());
            QCOMPARE(model->iconProvider(), static_cast<QAbstractFileIconProvider*>(ui::nameOnlyIcons()));
            model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
            ListAndLook(model, G.strAppPath);
            QVERIFY(model->rowCount(model->index(G.strAppPath)) > 5);
            QVERIFY2(FilesWithoutLock().isEmpty(), qPrintable(FilesWithoutLock().join(QLatin1Char(' '))));
        }
        // A file dialog (export) listing it.
        {
            auto dlg = ui::MakeFileDialog(nullptr, QStringLiteral("Export"), G.strAppPath);
            dlg->setOption(QFileDialog::DontUseNativeDialog);
            dlg->show();
            QTRY_VERIFY_WITH_TIMEOUT(dlg->isVisible(), kEventWaitMs);
            QCOMPARE(dlg->iconProvider(), static_cast<QAbstractFileIconProvider*>(ui::nameOnlyIcons()));
            auto* model = dlg->findChild<QFileSystemModel*>();
            QVERIFY(model);
            ListAndLook(model, G.strAppPath);
            QVERIFY(model->rowCount(model->index(G.strAppPath)) > 5);
            dlg->reject();
            QVERIFY(!dlg->isVisible());
            QVERIFY2(FilesWithoutLock().isEmpty(), qPrintable(FilesWithoutLock().join(QLatin1Char(' '))));
        }
    }

    void aMergeKeepsTheLocks()
    {
        MsgRecorder boxes;
        TestInstallation source;   // opens itself into the context: open the current one again
        const qint16 srcNew = qint16(source.demo().newId), srcOld = qint16(source.demo().oldId);
        inst->open();
        const QString sourceFolder = source.folder();
        auto* f = new frmMergeWIP;
        f->Dir1->setCurrentIndex(static_cast<QFileSystemModel*>(f->Dir1->model())->index(sourceFolder));
        QVERIFY(f->CmdSelComp_Click(srcNew, srcOld));
        QVERIFY(f->CmdOk_Click().ok);
        QVERIFY2(FilesWithoutLock().isEmpty(), qPrintable(FilesWithoutLock().join(QLatin1Char(' '))));
        // A merge whose source is this installation's own folder.
        f = new frmMergeWIP;
        f->Dir1->setCurrentIndex(static_cast<QFileSystemModel*>(f->Dir1->model())->index(G.strAppPath));
        QVERIFY(f->CmdSelComp_Click(qint16(G.intNewId), qint16(G.intOldId)));
        QVERIFY(f->CmdOk_Click().ok);
        QVERIFY2(FilesWithoutLock().isEmpty(), qPrintable(FilesWithoutLock().join(QLatin1Char(' '))));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void anotherProcessLeavesTheJournalsInPlace()
    {
        // While this process holds its locks, another process's open and
        // close of the files is not the last one: the -wal files stay.
        const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite.isEmpty())
            QSKIP("no sqlite3 program");
        inst->open();
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdReord = PrdReord where 0 = 1"));
        for (const QString& file : OpenDatabaseFiles()) {
            QVERIFY2(QFileInfo::exists(file + QStringLiteral("-wal")), qPrintable(file));
            ChildProcess p;
            p.start(sqlite, {file, QStringLiteral("select count(*) from sqlite_master;")});
            QVERIFY(p.waitForFinished(kProgramWaitMs));
            QCOMPARE(p.exitCode(), 0);
            QVERIFY2(QFileInfo::exists(file + QStringLiteral("-wal")), qPrintable(file));
        }
        QVERIFY2(FilesWithoutLock().isEmpty(), qPrintable(FilesWithoutLock().join(QLatin1Char(' '))));
    }

    void cleanupTestCase() { inst.reset(); }

private:
    std::unique_ptr<TestInstallation> inst;
};

QV_TEST_MAIN(TestFileLocks)
#include "tst_FileLocks.moc"

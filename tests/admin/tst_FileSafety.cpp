// The installation tool and the file layer under bad input and races: every
// refusal comes with a message and a status not 0 and leaves nothing behind;
// files of the database stay inside the program folder and owner-only.
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/MDIInv.h"
#include "core/frmLoginInv.h"
#include "platform/db/Database.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

const QString kTool = QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin");

struct ToolRun {
    int code = -1;   // -1 also when it did not end (then `err` says so)
    QString out, err;
};

// A run that does not end within 60 s is killed and fails the running test.
ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    ChildProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    const QString late = WaitForEnd(p, kProgramWaitMs);
    if (!late.isEmpty()) {
        QTest::qFail(qPrintable(late), __FILE__, __LINE__);
        return {-1, QString(), late};
    }
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return {code, QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

ToolRun runTool(const QStringList& args, const QByteArray& input = {}) { return runTool(kTool, args, input); }

int rowCount(const QString& folder, const char* table)
{
    auto cn = db::Connection::open(QDir(folder).filePath(QStringLiteral("QVSYSDB.MDB")), db::Connection::Mode::ReadOnly);
    auto rs = cn->query(QStringLiteral("select count(*) from ") + QLatin1String(table));
    rs.next();
    return rs.value(0).toInt();
}

// What a refused step must leave as it was: the folder's files (WAL and
// shared-memory files come and go with connections) and the company and year rows.
QString snapshot(const QString& folder)
{
    if (!QFileInfo::exists(folder))
        return QStringLiteral("<no folder>");
    QStringList names;
    for (const QString& n : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (!n.endsWith(QLatin1String("-wal")) && !n.endsWith(QLatin1String("-shm")))
            names << n;
    QString s = names.join(QLatin1Char(' '));
    if (names.contains(QStringLiteral("QVSYSDB.MDB")))
        s += QStringLiteral(" | companies %1, years %2").arg(rowCount(folder, "NewMst")).arg(rowCount(folder, "OldMst"));
    return s;
}

// An installation with company 1 and its year from 1 April 2024.
void makeInstallation(const QString& folder)
{
    admin::CreateInstallation(folder, QStringLiteral("pw"));
    const int newId = admin::AddCompany(folder, admin::CompanyInfo{QStringLiteral("Acme Tools")});
    admin::AddYear(folder, newId, QDate(2024, 4, 1), QDate(2025, 3, 31));
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

}  // namespace

class TestFileSafety : public QObject {
    Q_OBJECT
private slots:
    void toolRefusesBadInputAndLeavesNothingBehind()
    {
        QTemporaryDir dir;
        const QString inst = dir.filePath(QStringLiteral("inst"));
        makeInstallation(inst);
        // A folder whose system file alone is missing.
        const QString partial = dir.filePath(QStringLiteral("partial"));
        makeInstallation(partial);
        QFile::remove(QDir(partial).filePath(QStringLiteral("QVSYSDB.MDB")));
        const QString fresh = dir.filePath(QStringLiteral("fresh/inst"));

        struct Case {
            const char* what;
            QStringList args;
            QByteArray input;
            QString folder;      // the folder that must stay as it was
            const char* message; // part of the refusal
        };
        const QString longName = QString(admin::kCompanyNameMax + 1, QLatin1Char('N'));
        const QList<Case> cases = {
            {"year of a missing company", {"year", inst, "999", "2025-04-01"}, {}, inst, "There is no company 999"},
            {"year of a company given as text", {"year", inst, "abc", "2025-04-01"}, {}, inst, "COMPANY must be a whole number"},
            {"year of company -1", {"year", inst, "-1", "2025-04-01"}, {}, inst, "COMPANY must be a whole number"},
            {"the same year again", {"year", inst, "1", "2024-04-01"}, {}, inst, "overlaps"},
            {"an overlapping year", {"year", inst, "1", "2024-10-01"}, {}, inst, "2024-04-01 to 2025-03-31"},
            {"a year ending after 9999", {"year", inst, "1", "9999-06-01"}, {}, inst, "10000-05-31 is not a date"},
            {"a day that does not exist", {"year", inst, "1", "2025-02-30"}, {}, inst, "not a date of the form"},
            {"an empty company name", {"company", inst, "", "2025-04-01"}, {}, inst, "must not be empty or blank"},
            {"a blank company name", {"company", inst, "   ", "2025-04-01"}, {}, inst, "must not be empty or blank"},
            {"an over-long company name", {"company", inst, longName, "2025-04-01"}, {}, inst, "at most 50"},
            {"a company whose year cannot be read back", {"company", inst, "Far Future", "9999-06-01"}, {}, inst,
             "is not a date"},
            {"init without a password", {"init", fresh}, "\n", fresh, "must not be empty"},
            {"init with a blank password", {"init", fresh}, "   \n", fresh, "must not be empty"},
            {"init with a password that is not UTF-8", {"init", fresh}, "p\xff\xfew\n", fresh, "not UTF-8"},
            {"init over a folder without its system file", {"init", partial}, "pw\n", partial, "already holds an installation"},
            {"init over an installation", {"init", inst}, "pw\n", inst, "already holds an installation"},
            {"a supervisor password of blanks", {"password", inst}, " \t \n", inst, "must not be empty"},
            {"demo with a scale that is text", {"demo", fresh, "--scale", "abc"}, {}, fresh, "--scale must be a whole number"},
            {"demo with a negative scale", {"demo", fresh, "--scale", "-5"}, {}, fresh, "--scale must be a whole number"},
        };
        for (const Case& c : cases) {
            const QString before = snapshot(c.folder);
            const ToolRun r = runTool(c.args, c.input);
            QVERIFY2(r.code != 0, c.what);
            QVERIFY2(r.err.contains(QLatin1String(c.message)), qPrintable(QStringLiteral("%1: %2").arg(c.what, r.err)));
            QCOMPARE(snapshot(c.folder), before);
        }
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("fresh"))));

        // A company name that is not UTF-8 is refused, not stored changed.
        const QString before = snapshot(inst);
        const ToolRun r = runTool(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("exec \"$0\" company \"$1\" \"$(printf 'Caf\\351')\" 2025-04-01"),
                                   kTool, inst});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("not UTF-8")), qPrintable(r.err));
        QCOMPARE(snapshot(inst), before);

        // What is accepted: the next year, and a name of exactly 50 characters.
        QCOMPARE(runTool({QStringLiteral("year"), inst, QStringLiteral("1"), QStringLiteral("2025-04-01")}).code, 0);
        QCOMPARE(runTool({QStringLiteral("company"), inst, QString(50, QLatin1Char('N')), QStringLiteral("2025-04-01")}).code, 0);
        QCOMPARE(rowCount(inst, "OldMst"), 3);
    }

    void yearEndsTheDayBeforeTheSameDateAYearLater()
    {
        const struct {
            QDate from, to;
        } cases[] = {
            {QDate(2024, 4, 1), QDate(2025, 3, 31)},
            {QDate(2024, 2, 29), QDate(2025, 2, 28)},   // the 28th belongs to this year
            {QDate(2023, 3, 1), QDate(2024, 2, 29)},
            {QDate(2024, 1, 1), QDate(2024, 12, 31)},
            {QDate(2023, 2, 28), QDate(2024, 2, 27)},
        };
        for (const auto& c : cases)
            QCOMPARE(admin::YearEnd(c.from), c.to);

        // The tool stores that year, and the next one starts on the day after.
        QTemporaryDir dir;
        admin::CreateInstallation(dir.path(), QStringLiteral("pw"));
        QCOMPARE(runTool({QStringLiteral("company"), dir.path(), QStringLiteral("Leap Co"), QStringLiteral("2024-02-29")}).code, 0);
        QCOMPARE(runTool({QStringLiteral("year"), dir.path(), QStringLiteral("1"), QStringLiteral("2025-03-01")}).code, 0);
        auto sys = admin::OpenSysDb(dir.path());
        const db::Table years = sys->fetchAll(QStringLiteral("select OldFrDt, OldToDt from OldMst order by OldFrDt"));
        QCOMPARE(years.size(), 2);
        QCOMPARE(years.value(0, QStringLiteral("OldToDt")).toString(), QStringLiteral("2025-02-28"));
        QCOMPARE(years.value(1, QStringLiteral("OldToDt")).toString(), QStringLiteral("2026-02-28"));
    }

    void supervisorPasswordWithBlanksLogsIn()
    {
        const struct {
            QByteArray line;   // as set through the tool
            QString typed;     // as typed at the login
            bool ok;
        } cases[] = {
            {" pw ", QStringLiteral(" pw "), true},
            {" pw ", QStringLiteral("pw"), true},
            {"pw  ", QStringLiteral("pw  "), true},
            {"p w", QStringLiteral("p w"), true},
            {"p w", QStringLiteral("pw"), false},
        };
        MsgRecorder rec;
        for (const auto& c : cases) {
            QTemporaryDir dir;
            QCOMPARE(runTool({QStringLiteral("init"), dir.path()}, c.line + '\n').code, 0);
            ResetContext();
            G.strAppPath = dir.path();
            InitGlobals();
            MDIInv w;
            QVERIFY(w.FormLoad());
            auto* login = new frmLoginInv(&w);
            login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("su"));
            login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(c.typed);
            QVERIFY2(login->cmdOk_Click() == c.ok, c.line.constData());
            QCOMPARE(G.intUserId, qint16(c.ok ? -1 : 0));
            if (!c.ok)
                delete login;
        }
        ResetContext();
    }

    void namesFromTheDatabaseStayInsideThroughLinks()
    {
        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("app"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(app + QStringLiteral("/sub"));
        QDir().mkpath(outside);
        for (const QString& f : {outside + QStringLiteral("/secret.sdb"), app + QStringLiteral("/real.sdb")}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(outside + QStringLiteral("/secret.sdb"), app + QStringLiteral("/Y7.sdb")));
        QVERIFY(QFile::link(outside, app + QStringLiteral("/Data")));
        QVERIFY(QFile::link(outside + QStringLiteral("/new.mdb"), app + QStringLiteral("/New.mdb")));
        QVERIFY(QFile::link(app + QStringLiteral("/real.sdb"), app + QStringLiteral("/Alias.sdb")));
        QVERIFY(QFile::link(app, dir.filePath(QStringLiteral("applink"))));

        const QString realApp = QFileInfo(app).canonicalFilePath();
        const struct {
            const char* appPath;   // the program folder, below the temporary folder
            const char* name;
            QString resolved;      // empty: refused
        } cases[] = {
            {"app", "Y7.sdb", {}},                   // a link to a file outside
            {"app", "Data/secret.sdb", {}},          // through a linked folder
            {"app", "Data/Y1.sdb", {}},              // a file still to be made there
            {"app", "New.mdb", {}},                  // a link that leads nowhere yet
            {"app", "Alias.sdb", realApp + QStringLiteral("/real.sdb")},
            {"app", "sub/Y1.sdb", realApp + QStringLiteral("/sub/Y1.sdb")},
            {"app", "Y1.sdb", realApp + QStringLiteral("/Y1.sdb")},
            {"applink", "real.sdb", realApp + QStringLiteral("/real.sdb")},   // the folder itself reached by a link
            {"applink", "Y7.sdb", {}},
        };
        for (const auto& c : cases) {
            G.strAppPath = dir.filePath(QLatin1String(c.appPath));
            QCOMPARE(ResolveInAppPath(QLatin1String(c.name)), c.resolved);
        }

        // The start-up copy never writes through a link, and a year file that
        // is a link to a file outside is not opened.
        TestInstallation inst;
        const QString out = dir.filePath(QStringLiteral("outside/copied.mdb"));
        QVERIFY(QFile::link(out, inst.folder() + QStringLiteral("/Copy.mdb")));
        {
            auto st = db::Connection::open(G.strSettingsDb);
            st->exec(QStringLiteral("insert into Files (FilesId, MdlId, FileType, Ext1, FrFile, ToFile) "
                                    "values (2, 16, '1', '0', 'QVDATSet1.mdb', 'Copy.mdb')"));
        }
        QVERIFY(MDIInv::FilesCopy());
        QVERIFY(!QFileInfo::exists(out));

        QFile::copy(G.strYearDb, outside + QStringLiteral("/year.sdb"));
        G.cnSys->exec(QStringLiteral("update OldMst set DbName = 'YOut.sdb' where OldId = ?"), {G.intOldId});
        QVERIFY(QFile::link(outside + QStringLiteral("/year.sdb"), inst.folder() + QStringLiteral("/YOut.sdb")));
        QVERIFY_THROWS_EXCEPTION(db::DbError, OpenCompanyConnections(G.intNewId, G.intOldId, G.cnSys));
    }

    void filesAreOwnerOnlyFromTheStart()
    {
        const mode_t oldMask = ::umask(022);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QVSYSDB.MDB"));
        {
            auto cn = admin::CreateDbFile(path, schema::DbKind::Sys);
            cn->exec(QStringLiteral("insert into QVCompSettings (QVCompSettingsId, usPass) values (1, 'x')"));
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const QString f = path + QLatin1String(suffix);
                QVERIFY2(QFileInfo::exists(f), suffix);
                QVERIFY2((modeOf(f) & 077) == 0, qPrintable(QStringLiteral("%1 %2").arg(f).arg(modeOf(f), 0, 8)));
            }
        }
        // An existing file, or a link in its place, is never taken over.
        QVERIFY_THROWS_EXCEPTION(db::DbError, admin::CreateDbFile(path, schema::DbKind::Sys));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.mdb")), dir.filePath(QStringLiteral("Link.mdb"))));
        QVERIFY_THROWS_EXCEPTION(db::DbError, admin::CreateDbFile(dir.filePath(QStringLiteral("Link.mdb")), schema::DbKind::Work));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere.mdb"))));
        ::umask(oldMask);
    }

    void openingANewFileWaitsForAnotherProcess()
    {
        // Another process is switching the same new file to WAL (it holds the
        // write lock of a file not yet in WAL mode), as when two workstations
        // start together: the switch here waits for it instead of failing.
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("DataWork.mdb")));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.constData(), &other), SQLITE_OK);
        // Like every connection of the program, the other one waits for locks:
        // its commit may meet this side's passing shared lock.
        sqlite3_busy_timeout(other, 5000);
        QCOMPARE(sqlite3_exec(other, "create table T (Id integer); begin immediate; insert into T values (1);", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
        });
        QElapsedTimer t;
        t.start();
        db::ConnPtr cn;
        try {
            cn = db::Connection::open(QString::fromUtf8(path));
        } catch (const db::DbError& e) {
            release.join();
            sqlite3_close(other);
            QFAIL(qPrintable(e.description()));
        }
        release.join();
        QVERIFY(t.elapsed() >= 200);
        auto rs = cn->query(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toString(), QStringLiteral("wal"));
        rs = db::Recordset();
        cn.reset();
        sqlite3_close(other);
    }
};

QV_TEST_MAIN(TestFileSafety)
#include "tst_FileSafety.moc"

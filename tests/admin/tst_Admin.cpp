// The installation tool: a new installation, its definitions, and the demo.
#include "admin/Demo.h"
#include "admin/Installation.h"
#include "core/Password.h"
#include "support/PasswordCost.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <functional>

// Checks the installation code at two levels: the first tests call its functions and the demo
// fixture in this process, the later ones run the quorvel-admin program as a child process and
// then read the databases it left behind. Every test builds its own temporary installation, so
// none depends on another having run. Within a test the order does matter, since later commands
// and queries work on what earlier ones wrote to the folder.
class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void initMakesEveryFileAndHashesThePassword()
    {
        QTemporaryDir dir;
        admin::CreateInstallation(dir.path(), QStringLiteral("s3cret"));
        for (const char* f : {"QVSYSDB.MDB", "QVDATSet1.mdb", "Settings.mdb", "DataWork.mdb"}) {
            const QFileInfo fi(dir.filePath(QString::fromLatin1(f)));
            QVERIFY2(fi.exists(), f);
            // The mask keeps only the two read bits for group and others, so the owner's own
            // rights don't affect the result: mode 0600 leaves nothing and passes, while 0640
            // leaves ReadGroup and fails.
            QCOMPARE(fi.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        }
        auto sys = admin::OpenSysDb(dir.path());
        auto rs = sys->query(QStringLiteral("select usPass from QVCompSettings"));
        QVERIFY(rs.next());
        const QString stored = rs.str(QStringLiteral("usPass"));
        QVERIFY(!stored.contains(QStringLiteral("s3cret")));
        QVERIFY(VerifyPassword(stored, QStringLiteral("s3cret")));
        // One letter differs in case, so a comparison that ignored case would be caught here.
        QVERIFY(!VerifyPassword(stored, QStringLiteral("S3cret")));
        // An empty stored value must match nothing, not even an empty password; otherwise a row
        // without a hash would let a blank entry in.
        QVERIFY(!VerifyPassword(QString(), QString()));

        // Every document kind with its type code and direction.
        auto ds = admin::OpenDatSetDb(dir.path());
        // Each comparison counts as 1 or 0, so the sums count the rows of each direction. A kind
        // with neither direction, or with none set, is in the total but in no sum: 30 rows with 18
        // IN and 11 OUT would give 29 against 30 and fail.
        auto k = ds->query(QStringLiteral("select count(*), sum(DocStkType = 'IN'), sum(DocStkType = 'OUT') from DocIdDef where MdlId = 19"));
        QVERIFY(k.next());
        QCOMPARE(k.value(0).toInt(), int(admin::InventoryDocKinds().size()));
        QCOMPARE(k.value(1).toInt() + k.value(2).toInt(), k.value(0).toInt());
        auto t = ds->query(QStringLiteral("select DocType from DocIdDef where DocId = 209"));
        QVERIFY(t.next());
        QCOMPARE(t.str(QStringLiteral("DocType")), QStringLiteral("ISSU"));

        // The installation's file list is never empty, or the program would refuse to start.
        auto st = db::Connection::open(dir.filePath(QStringLiteral("Settings.mdb")));
        QVERIFY(!st->query(QStringLiteral("select * from Files where MdlId = 16")).isEmpty());

        // The folder already holds an installation from the first call, so a second creation must
        // throw and not start over on top of it.
        QVERIFY_THROWS_EXCEPTION(db::DbError, admin::CreateInstallation(dir.path(), QStringLiteral("again")));
    }

    void demoOpensThroughTheContext()
    {
        TestInstallation inst(40);
        // The products are tested against a minimum, while the documents must equal the number
        // asked for in the constructor.
        QVERIFY(inst.demo().products >= 60);
        QCOMPARE(inst.demo().documents, 40);
        auto rs = G.cnYear->query(QStringLiteral("select count(*) from SF2"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toLongLong(), inst.demo().postingLines);
        // The earliest and latest dates stand for all documents, with both ends of the year
        // included. On an empty table min and max are null, the value reads as 0 and the
        // comparison with 1 fails, so the test can't pass without documents.
        auto dates = G.cnYear->query(QStringLiteral("select min(DocDate) >= ? and max(DocDate) <= ? from SF1"), {G.dtFrDt, G.dtToDt});
        QVERIFY(dates.next());
        QCOMPARE(dates.value(0).toInt(), 1);
    }

    void commandLine()
    {
        QTemporaryDir dir;
        const QString tool = QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin");
        ChildProcess p;
        // The tool has no time limit of its own (init hashes the supervisor's
        // password at the interactive cost): the wait is the tests' long one.
        auto ended = [&] {
            // An empty text means the program ended in time. Otherwise its error output is added,
            // so that the failure message shows what it was doing.
            const QString late = WaitForEnd(p, kProgramWaitMs);
            return late.isEmpty() ? QString() : late + QLatin1Char('\n') + QString::fromLocal8Bit(p.readAllStandardError());
        };
        p.start(tool, {QStringLiteral("init"), dir.filePath(QStringLiteral("inst"))});
        p.write("typed-password\n");
        // Closing the channel gives the program end of file after the typed line, so it can't hang
        // waiting for more input.
        p.closeWriteChannel();
        QString late = ended();
        QVERIFY2(late.isEmpty(), qPrintable(late));
        QCOMPARE(p.exitCode(), 0);
        // The same process object is started again, which QProcess allows only once the previous
        // run has ended; hence the check of `late` before each restart.
        p.start(tool, {QStringLiteral("company"), dir.filePath(QStringLiteral("inst")), QStringLiteral("Acme & Co"), QStringLiteral("2025-04-01")});
        late = ended();
        QVERIFY2(late.isEmpty(), qPrintable(late));
        QCOMPARE(p.exitCode(), 0);
        auto sys = admin::OpenSysDb(dir.filePath(QStringLiteral("inst")));
        auto rs = sys->query(QStringLiteral("select OldFrDt, OldToDt, DbName from OldMst"));
        QVERIFY(rs.next());
        // The year ends one day before its first anniversary: a start of 2025-04-01 gives
        // 2026-03-31.
        QCOMPARE(rs.str(QStringLiteral("OldToDt")), QStringLiteral("2026-03-31"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("inst/M1.sdb"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("inst/") + rs.str(QStringLiteral("DbName")))));
        // The installation exists and a name is given, leaving the date as the only argument to
        // refuse.
        p.start(tool, {QStringLiteral("company"), dir.filePath(QStringLiteral("inst")), QStringLiteral("x"), QStringLiteral("not-a-date")});
        late = ended();
        QVERIFY2(late.isEmpty(), qPrintable(late));
        QCOMPARE(p.exitCode(), 2);
    }

    // Every password the tool stores is hashed at the program's interactive
    // cost (the tool is no test program: it never takes the tests' least
    // cost): the supervisor's at init and password, a company's edit and
    // delete password, and the demo's supervisor, users and edit password.
    void toolStoresPasswordsAtTheInteractiveCost()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("inst"));
        const QString demo = dir.filePath(QStringLiteral("demo"));
        const QString tool = QStringLiteral(QV_BINARY_DIR "/bin/quorvel-admin");
        auto one = [](const db::ConnPtr& cn, const QString& sql, const QVariantList& params = {}) {
            auto rs = cn->query(sql, params);
            // A missing row gives an empty string, which then fails the password check below with
            // the command named.
            return rs.next() ? rs.value(0).toString() : QString();
        };
        auto supervisor = [one](const QString& f) { return one(admin::OpenSysDb(f), QStringLiteral("select usPass from QVCompSettings")); };
        auto editPassword = [one](const QString& f) {
            return one(admin::OpenSysDb(f), QStringLiteral("select EdtDelPassHash from NewMst where NewId = 1"));
        };
        auto user = [one](const QString& name) {
            // The returned function is called after `user` has returned, so it holds its own
            // copies of `one` and the name.
            return [one, name](const QString& f) {
                return one(admin::OpenCompanyDb(f, QLatin1Char('S'), 1), QStringLiteral("select UserPass from UserMst where UserName = ?"), {name});
            };
        };
        // The password that the line of the tool's output holding `label`
        // ends with (the demo prints the passwords it chose).
        auto printed = [](const QString& label) {
            // Takes the first line with the label and the text after its last colon and space: a
            // line ending in `"viewer": abc` gives abc. Without such a line the result is empty,
            // which the loop below reports as a failure.
            return [label](const QString& output) {
                for (const QString& line : output.split(QLatin1Char('\n')))
                    if (line.contains(label))
                        return line.mid(line.lastIndexOf(QLatin1String(": ")) + 2).trimmed();
                return QString();
            };
        };
        auto typed = [](const char* password) { return [password](const QString&) { return QString::fromLatin1(password); }; };
        // One stored password to check: `hash` reads it from the installation folder, `password`
        // gets its plain text from the command's output or from what was typed.
        struct Kept {
            const char* what;
            std::function<QString(const QString& folder)> hash;
            std::function<QString(const QString& output)> password;
        };
        // The steps run in this order because they build on each other: `password` replaces what
        // `init` stored, and `editpassword` needs the company made before it. The folder must stay
        // the second argument, since the loop reads it from there.
        const struct {
            QStringList args;
            QByteArray input;
            QList<Kept> kept;
        } steps[] = {
            {{QStringLiteral("init"), folder}, "first-password\n", {{"the supervisor", supervisor, typed("first-password")}}},
            {{QStringLiteral("password"), folder}, "second-password\n", {{"the supervisor", supervisor, typed("second-password")}}},
            {{QStringLiteral("company"), folder, QStringLiteral("Acme"), QStringLiteral("2025-04-01")}, {}, {}},
            {{QStringLiteral("editpassword"), folder, QStringLiteral("1")}, "edit-password\n",
             {{"the edit password", editPassword, typed("edit-password")}}},
            {{QStringLiteral("demo"), demo, QStringLiteral("--scale"), QStringLiteral("0"), QStringLiteral("--password"),
              QStringLiteral("demo-password")},
             {},
             {{"the demo's supervisor", supervisor, typed("demo-password")},
              {"the demo's storekeeper", user(QStringLiteral("storekeeper")), printed(QStringLiteral("log in as \"storekeeper\""))},
              {"the demo's viewer", user(QStringLiteral("viewer")), printed(QStringLiteral("log in as \"viewer\""))},
              {"the demo's edit password", editPassword, printed(QStringLiteral("edit and delete password of the company"))}}},
        };
        // Holds the hashes of all steps together, so a hash left unchanged by a later command, or
        // shared by two accounts, is noticed.
        QStringList seen;
        for (const auto& step : steps) {
            const QString command = step.args.join(QLatin1Char(' '));
            ChildProcess p;
            // With both channels merged, failure messages include the program's errors as well as
            // its normal output.
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(tool, step.args);
            p.write(step.input);
            p.closeWriteChannel();
            QVERIFY2(p.waitForFinished(kProgramWaitMs), qPrintable(command));
            const QString output = QString::fromLocal8Bit(p.readAll());
            // The exit code means something only after a normal exit, so the status is tested
            // first.
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(command + QLatin1String(": ") + output));
            for (const Kept& k : step.kept) {
                const QString what = command + QLatin1String(", ") + QLatin1String(k.what);
                const QString stored = k.hash(step.args.at(1)).trimmed();
                const QString password = k.password(output);
                QVERIFY2(!password.isEmpty() && VerifyPassword(stored, password), qPrintable(what + QLatin1String(": ") + output));
                // A hash made at a lower cost would still verify, so the cost needs its own
                // comparison.
                QVERIFY2(StoredHashCost(stored) == InteractiveHashCost(), qPrintable(what + QLatin1String(": ") + stored));
                QVERIFY2(!seen.contains(stored), qPrintable(what));
                seen << stored;
            }
        }
    }
};

// The class is defined in a source file, so its moc output has to be included after it for the
// Q_OBJECT code to link.
QV_TEST_GUILESS_MAIN(TestAdmin)
#include "tst_Admin.moc"

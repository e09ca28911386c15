// The test programs' own helpers: an answer armed for a dialog that never
// comes fails the test function that armed it and answers nothing later; an
// exception out of a test function, or out of its clean-up, fails it alone;
// a test program's process killed on purpose leaves no folder behind, and a
// test program killed from outside leaves one that the next removes. No
// wait of the tests or the benchmarks takes Qt Test's default limit.
#include "platform/db/Database.h"
#include "support/ChildRun.h"
#include "support/CleanUp.h"
#include "support/ProcessEnd.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/WhenModal.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>

namespace {

const QString kNeverShown = QStringLiteral("frmNeverShown");

// C++ source with its comments and the insides of its string and character
// literals blanked (line breaks kept, so lines keep their numbers): what is
// left is code and empty literals.
QString codeOnly(const QString& text)
{
    QString out = text;
    const qsizetype n = out.size();
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('"') && i > 0 && text[i - 1] == QLatin1Char('R')) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i);
            const QString close = QLatin1Char(')') + text.mid(i + 1, open - i - 1) + QLatin1Char('"');
            const qsizetype end = text.indexOf(close, open);
            blank(i + 1, end < 0 ? n : end + close.size() - 1);
            i = end < 0 ? n : end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < n && text[j] != c && text[j] != QLatin1Char('\n'))
                j += text[j] == QLatin1Char('\\') ? 2 : 1;
            blank(i + 1, j);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The arguments of the call whose "(" (or "{") is at `open`, as texts, at
// the call's own level (none for an empty list).
QStringList argumentsAt(const QString& code, qsizetype open)
{
    int depth = 0;
    QStringList args;
    qsizetype from = open + 1;
    for (qsizetype i = open; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0) {
                const QString last = code.mid(from, i - from).trimmed();
                if (!args.isEmpty() || !last.isEmpty())
                    args << last;
                return args;
            }
        } else if (depth == 1 && c == QLatin1Char(',')) {
            args << code.mid(from, i - from).trimmed();
            from = i + 1;
        }
    }
    return args;
}

// What the harness's check names in a source text, one "LINE: CALL WHAT"
// each: waits of the tests' helpers, Qt Test's and QProcess's that take a
// default limit, none (a negative number, Forever) or one written as a
// number (waitForStarted() and the like without a limit are what a loaded
// machine runs out, and so is a limit written as a number: the limits are
// the program's own or those of support/Waits.h, kPollMs for one look of a
// wait that polls); a deadline written as a number; a timer of one shot
// without a context object (one that ran after its function would act in
// the next one's dialog); and, with `processes`, a process that is no
// ChildProcess (it would outlive its test) or one waited for without end
// (QProcess::execute).
QStringList EscapesOfHarness(const QString& text, bool processes)
{
    // A call; the number of arguments it has when it gives no limit (-1:
    // none then); the argument that is its limit (-1: the last; 0: none).
    static const struct {
        QRegularExpression call;
        int withoutLimit;
        int limitAt;
    } waits[] = {
        {QRegularExpression(QStringLiteral("\\bQTRY_(VERIFY|VERIFY2|COMPARE)\\s*\\(")), -1, 0},
        {QRegularExpression(QStringLiteral("\\bQTRY_(VERIFY|VERIFY2|COMPARE)_WITH_TIMEOUT\\s*\\(")), -1, -1},
        {QRegularExpression(QStringLiteral("\\bqWaitForWindow(Active|Exposed)\\s*\\(")), 1, 2},
        {QRegularExpression(QStringLiteral("\\bqWaitFor\\s*\\(")), 1, 2},
        {QRegularExpression(QStringLiteral("\\.wait\\s*\\(")), 0, 1},
        {QRegularExpression(QStringLiteral("\\bwaitFor(Started|Finished|ReadyRead|BytesWritten)\\s*\\(")), 0, 1},
        {QRegularExpression(QStringLiteral("\\b(WaitForEnd|waitUntil)\\s*\\(")), -1, 2},
        {QRegularExpression(QStringLiteral("\\bwaitForEnd\\s*\\(")), -1, 1},
        {QRegularExpression(QStringLiteral("\\b(WaitForLine|waitForSaying)\\s*\\(")), -1, 4},
        {QRegularExpression(QStringLiteral("\\bRunChildTests\\s*\\(")), -1, 3},
        {QRegularExpression(QStringLiteral("\\bQDeadlineTimer\\s+\\w+\\s*[({]")), -1, 1},
    };
    // Processes that a test's end leaves running, or waited for without end.
    static const QRegularExpression plainProcess(QStringLiteral(
        "\\bQProcess\\s+\\w+\\s*[;,\\[{(]|\\b(make_unique|make_shared|allocate_shared)\\s*<\\s*QProcess\\s*>|"
        "\\bQSharedPointer\\s*<\\s*QProcess\\s*>\\s*::\\s*create\\b|\\bnew\\s+QProcess\\b|\\bQProcess::(execute|startDetached)\\b"));
    // A deadline of a clock written as a number (a limit above what the
    // clock reads).
    static const QRegularExpression deadline(QStringLiteral("\\belapsed\\s*\\(\\s*\\)\\s*<=?\\s*[0-9][0-9']*\\s*(\\)|&&|\\|\\||;|,)"));
    // A timer of one shot, and a timer type in its second place (then its
    // third is what it calls, without a context object).
    static const QRegularExpression singleShot(QStringLiteral("\\bsingleShot\\s*\\("));
    static const QRegularExpression timerType(QStringLiteral("^(Qt\\s*::\\s*)?(Precise|Coarse|VeryCoarse)Timer$"));
    static const QRegularExpression number(QStringLiteral("^[\\s0-9'*+()]*[0-9][\\s0-9'*+()]*$"));
    // No limit: a negative number, or Forever.
    static const QRegularExpression unlimited(QStringLiteral("^[\\s(]*-\\s*[0-9][0-9']*[\\s)]*$|\\bForever\\b"));
    const QString code = codeOnly(text);
    QStringList found;
    auto name = [&](const QRegularExpressionMatch& m, const QString& what) {
        QString call = m.captured();
        if (call.endsWith(QLatin1Char('(')) || call.endsWith(QLatin1Char('{')))
            call.chop(1);
        found << QStringLiteral("%1: %2 %3").arg(code.left(m.capturedStart()).count(QLatin1Char('\n')) + 1).arg(call.trimmed(), what);
    };
    for (const auto& w : waits) {
        for (auto m = w.call.globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch call = m.next();
            const QStringList args = argumentsAt(code, call.capturedEnd() - 1);
            const int at = w.limitAt < 0 ? int(args.size()) : w.limitAt;
            const bool given = at > 0 && at <= args.size();
            if ((w.withoutLimit < 0 ? w.limitAt == 0 : args.size() == w.withoutLimit) ||
                (given && unlimited.match(args.at(at - 1)).hasMatch()))
                name(call, QStringLiteral("without a limit"));
            else if (given && number.match(args.at(at - 1)).hasMatch())
                name(call, QStringLiteral("with a limit written as a number"));
        }
    }
    for (auto m = deadline.globalMatch(code); m.hasNext();)
        name(m.next(), QStringLiteral("a deadline written as a number"));
    for (auto m = singleShot.globalMatch(code); m.hasNext();) {
        const QRegularExpressionMatch call = m.next();
        const QStringList args = argumentsAt(code, call.capturedEnd() - 1);
        if (args.size() == 2 || (args.size() == 3 && timerType.match(args.at(1)).hasMatch()))
            name(call, QStringLiteral("without a context object: it may run in a later function"));
    }
    if (processes)
        for (auto m = plainProcess.globalMatch(code); m.hasNext();)
            name(m.next(), QStringLiteral("not a ChildProcess"));
    return found;
}

}  // namespace

class TestHarness : public QObject {
    Q_OBJECT
private slots:
    // Seen from a second run of this program: the function that armed an
    // answer for a dialog that never came fails, naming the dialog; a later
    // function's dialog of the same name is not answered by it; an answer
    // whose dialog came passes.
    void unusedAnswerFailsItsTest()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        const ChildRun run = RunChildTests({QStringLiteral("armsForNothing"), QStringLiteral("answeredInTime"),
                                            QStringLiteral("laterDialogIsNotAnswered")});
        const QString& out = run.output;
        QVERIFY2(run.finished, qPrintable(out));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::armsForNothing() Not all expected messages were received")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("answered the dialog frmNeverShown")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::answeredInTime()")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::laterDialogIsNotAnswered()")), qPrintable(out));
    }

    // Run only by the check above.
    void armsForNothing()
    {
        if (!InHarnessChild())
            QSKIP("run by unusedAnswerFailsItsTest");
        WhenModal(kNeverShown, [](QDialog* d) { d->accept(); });
        QTest::qWait(50);
    }
    void answeredInTime()
    {
        if (!InHarnessChild())
            QSKIP("run by unusedAnswerFailsItsTest");
        QDialog d;
        d.setObjectName(QStringLiteral("frmShown"));
        bool answered = false;
        WhenModal(d.objectName(), [&answered](QDialog* dlg) {
            answered = true;
            dlg->accept();
        });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        QVERIFY(answered);
    }
    void laterDialogIsNotAnswered()
    {
        if (!InHarnessChild())
            QSKIP("run by unusedAnswerFailsItsTest");
        QDialog d;
        d.setObjectName(kNeverShown);
        QTimer::singleShot(300, &d, [&d] { d.done(7); });
        QCOMPARE(d.exec(), 7);
    }

    // A key typed "as the keyboard does" while no widget has the focus
    // fails the function that typed it, saying so, and the program goes on
    // to its next function (a key sent to no widget would abort it); a wait
    // for a process that runs out says so, and the process is killed.
    void waitsThatRunOutFailTheTest()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        const ChildRun run = RunChildTests({QStringLiteral("typesWithNoFocus"), QStringLiteral("answeredInTime")});
        const QString& out = run.output;
        QVERIFY2(run.finished, qPrintable(out));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::typesWithNoFocus() no widget has the keyboard focus")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::answeredInTime()")), qPrintable(out));

        ChildProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        QVERIFY(sleeper.waitForStarted(kProgramWaitMs));
        constexpr int kRunsOutMs = 100;   // a wait that runs out on purpose
        const QString late = WaitForEnd(sleeper, kRunsOutMs);
        QVERIFY2(late.contains(QLatin1String("sleep 600 did not end within 0.1 s and was killed")), qPrintable(late));
        QCOMPARE(sleeper.state(), QProcess::NotRunning);
    }
    // An exception that leaves a test function (a database error of a
    // helper) fails that function, or that row of its data, naming it, and
    // the program goes on to its next row and function; Qt Test alone
    // aborts the whole program on it.
    void anExceptionFailsItsFunctionOnly()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        const ChildRun run = RunChildTests({QStringLiteral("throwsOut"), QStringLiteral("answeredInTime")});
        const QString& out = run.output;
        QVERIFY2(run.finished, qPrintable(out));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::throwsOut(a database error) an exception left the test "
                                            "function: db::DbError: 2 the session was lost")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::throwsOut(no standard exception) an exception left the "
                                            "test function: an exception of no known type")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::throwsOut(none)")), qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::answeredInTime()")), qPrintable(out));
    }
    void throwsOut_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("a database error") << 1;
        QTest::newRow("no standard exception") << 2;
        QTest::newRow("none") << 0;
    }
    void throwsOut()
    {
        if (!InHarnessChild())
            QSKIP("run by anExceptionFailsItsFunctionOnly");
        QFETCH(int, what);
        if (what == 1)
            throw db::DbError(db::ErrorKind::ConnectionLost, 2, QStringLiteral("the session was lost"));
        if (what == 2)
            throw 7;
    }
    // A clean-up that throws (support/CleanUp.h) fails its test function
    // alone, naming the clean-up's error, and its later steps still run; after
    // a failure of the test's own it is only told beside it. The program goes
    // on to its next function: out of a plain scope guard the exception would
    // end the whole program.
    void aCleanUpThatThrowsFailsItsFunctionOnly()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        const ChildRun run = RunChildTests({QStringLiteral("cleanUpThrows"), QStringLiteral("answeredInTime")});
        const QString& out = run.output;
        QVERIFY2(run.finished, qPrintable(out));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::cleanUpThrows(after a pass) a test's clean-up failed at its "
                                            "step 1 of 2: 40 deadlock detected")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("FAIL!  : TestHarness::cleanUpThrows(after a failure) '!fails' returned FALSE. "
                                            "(the test's own failure)")),
                 qPrintable(out));
        QVERIFY2(out.contains(QLatin1String("QWARN  : TestHarness::cleanUpThrows(after a failure) a test's clean-up failed at "
                                            "its step 1 of 2: 40 deadlock detected")),
                 qPrintable(out));
        QCOMPARE(out.count(QLatin1String("FAIL!  : TestHarness::cleanUpThrows")), 2);
        QCOMPARE(out.count(QLatin1String("the second step ran")), 2);
        QVERIFY2(out.contains(QLatin1String("PASS   : TestHarness::answeredInTime()")), qPrintable(out));
    }
    void cleanUpThrows_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("after a pass") << false;
        QTest::newRow("after a failure") << true;
    }
    void cleanUpThrows()
    {
        if (!InHarnessChild())
            QSKIP("run by aCleanUpThatThrowsFailsItsFunctionOnly");
        QFETCH(bool, fails);
        const auto back = CleanUp([] { throw db::DbError(db::ErrorKind::Busy, 40, QStringLiteral("deadlock detected")); },
                                  [] {
                                      std::printf("the second step ran\n");
                                      std::fflush(stdout);
                                  });
        QVERIFY2(!fails, "the test's own failure");
    }
    void typesWithNoFocus()
    {
        if (!InHarnessChild())
            QSKIP("run by waitsThatRunOutFailTheTest");
        QWidget shown;
        shown.show();
        shown.clearFocus();
        QTest::keyClick(FocusForKeys(200), Qt::Key_Return);
    }

    // A test program's process started by a test and killed on purpose (a
    // workstation killed in the middle of its save) leaves nothing in the
    // temporary folder.
    void killedChildLeavesNoFolder()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        QTemporaryDir tmp, runtime;   // the child's temporary folder; Qt's runtime folder kept out of it
        QVERIFY(tmp.isValid() && runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_HARNESS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        ChildProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("waitsToBeKilled")});
        QVERIFY(child.waitForStarted(kProgramWaitMs));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("waiting"), kProgramWaitMs);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(kProgramWaitMs));
        const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
    // A test program works in a folder of its own in the temporary folder
    // (its QTemporaryDirs within it). Killed, it leaves that folder; the
    // next test program to start removes it, and never the folder of one
    // that still runs. The children stand for programs that ctest starts:
    // nothing of this program's own folder reaches them.
    void killedProgramsFolderGoesWithTheNextProgram()
    {
        if (InHarnessChild())
            QSKIP("the parent's check");
        QTemporaryDir tmp, runtime;
        QVERIFY(tmp.isValid() && runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* inherited : {"QV_TEST_TMP", "QV_TEST_OUTPUTS"})
            env.remove(QLatin1String(inherited));
        env.insert(QStringLiteral("QV_HARNESS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        const QDir root(tmp.path());
        auto folderOf = [&](qint64 pid) {
            return root.entryList({QStringLiteral("qv-tst-%1-*").arg(pid)}, QDir::Dirs | QDir::Hidden);
        };
        auto start = [&](QProcess& child) {
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("waitsToBeKilled")});
            QByteArray said;
            return child.waitForStarted(kProgramWaitMs) &&
                   QTest::qWaitFor([&] { return (said += child.readAllStandardOutput()).contains("waiting"); }, kProgramWaitMs);
        };
        ChildProcess killed, live;
        QVERIFY(start(killed) && start(live));
        const auto stopLive = qScopeGuard([&] {
            live.kill();
            live.waitForFinished(kProgramWaitMs);
        });
        QCOMPARE(folderOf(killed.processId()).size(), 1);
        QCOMPARE(folderOf(live.processId()).size(), 1);
        // What a test program writes goes into its folder.
        QVERIFY2(!QDir(root.filePath(folderOf(killed.processId()).value(0))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 qPrintable(root.entryList().join(QLatin1Char(' '))));
        const QString killedFolder = root.filePath(folderOf(killed.processId()).value(0));
        ::kill(pid_t(killed.processId()), SIGKILL);
        QVERIFY(killed.waitForFinished(kProgramWaitMs));
        QVERIFY(QFileInfo(killedFolder).isDir());

        // The next program: one that only lists its functions still starts as any.
        ChildProcess next;
        next.setProcessEnvironment(env);
        next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        const QString late = WaitForEnd(next, kProgramWaitMs);
        QVERIFY2(late.isEmpty(), qPrintable(late));
        QVERIFY2(!QFileInfo::exists(killedFolder), qPrintable(killedFolder));
        QCOMPARE(folderOf(live.processId()).size(), 1);
        QVERIFY2(folderOf(next.processId()).isEmpty(), "the next program left its own folder");
    }
    // Every wait of the tests and the benchmarks that can run out gives its
    // limit, through a name: Qt Test's default of five seconds (QTRY_VERIFY,
    // QTRY_VERIFY2, QTRY_COMPARE, qWaitForWindowActive/Exposed and qWaitFor
    // without a limit, QSignalSpy::wait()), QProcess's thirty (waitForStarted()
    // and the like) and no limit at all (-1) are what a loaded machine runs
    // out or hangs on, and so is a limit written as a number. Every process
    // that they start ends with them (ChildProcess, support/ProcessEnd.h),
    // and none waits without end (QProcess::execute). A timer of one shot has
    // a context object, so that it never runs after its function (in the
    // next one's dialog). EscapesOfHarness says what is looked for.
    void noWaitTakesQtTestsDefaultLimit()
    {
        QStringList found;
        int files = 0;
        for (const char* folder : {"tests", "bench"}) {
            QDirIterator it(QStringLiteral(QV_SOURCE_DIR "/") + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile f(path);
                QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
                ++files;
                // ProcessEnd.h is where ChildProcess is made of a QProcess.
                const bool processes = !path.endsWith(QLatin1String("/support/ProcessEnd.h"));
                for (const QString& escape : EscapesOfHarness(QString::fromUtf8(f.readAll()), processes))
                    found << QDir(QStringLiteral(QV_SOURCE_DIR)).relativeFilePath(path) + QLatin1Char(':') + escape;
            }
        }
        QVERIFY(files > 100);
        // One line each: Qt Test cuts a long failure message short.
        for (const QString& line : std::as_const(found))
            qInfo("%s", qPrintable(line));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 waits and processes escape the harness's limits (listed above)").arg(found.size())));
    }

    // The check above on lines of code, each with what it names there
    // (nothing: empty). Each form that escapes is named, whatever the limit
    // or the context is written as; the forms that keep to the limits are
    // not, nor a text or a comment that only shows a call.
    void theCheckNamesEachFormThatEscapes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("named");
        const QString noLimit = QStringLiteral("without a limit"), number = QStringLiteral("with a limit written as a number"),
                      noContext = QStringLiteral("without a context object"), plain = QStringLiteral("not a ChildProcess");
        const struct {
            const char* code;
            QString named;
        } cases[] = {
            {"p.waitForFinished();", noLimit},
            {"p.waitForFinished(-1);", noLimit},
            {"p.waitForStarted( - 1 );", noLimit},
            {"p.waitForReadyRead(-1000)", noLimit},
            {"QTest::qWaitFor([&] { return done; }, -1);", noLimit},
            {"QTRY_VERIFY_WITH_TIMEOUT(done, -1);", noLimit},
            {"QDeadlineTimer wait(QDeadlineTimer::Forever);", noLimit},
            {"QTRY_VERIFY(done);", noLimit},
            {"p.waitForFinished(30000);", number},
            {"p.waitForFinished(kProgramWaitMs);", QString()},
            {"QTRY_VERIFY_WITH_TIMEOUT(done, kEventWaitMs);", QString()},
            {"QTimer::singleShot(10, [] {});", noContext},
            {"QTimer::singleShot(10, Qt::PreciseTimer, [&] { done = true; });", noContext},
            {"QTimer::singleShot(kPollMs, Qt::CoarseTimer, &QCoreApplication::quit);", noContext},
            {"QTimer::singleShot(10, &scope, [] {});", QString()},
            {"QTimer::singleShot(10, Qt::PreciseTimer, &scope, [] {});", QString()},
            {"QTimer::singleShot(10, &d, SLOT(accept()));", QString()},
            {"QProcess p;", plain},
            {"auto p = std::make_unique<QProcess>();", plain},
            {"auto p = std::make_shared<QProcess>();", plain},
            {"auto p = std::make_shared< QProcess >(this);", plain},
            {"auto p = QSharedPointer<QProcess>::create();", plain},
            {"auto* p = new QProcess(this);", plain},
            {"QProcess::execute(QStringLiteral(\"true\"));", plain},
            {"auto p = std::make_shared<ChildProcess>();", QString()},
            {"std::unique_ptr<QProcess> p = StartWorker(inst, name, env);", QString()},
            {"const char* said = \"p.waitForFinished(-1)\"; // or QTimer::singleShot(1, [] {})", QString()},
        };
        for (const auto& c : cases)
            QTest::newRow(c.code) << QString::fromUtf8(c.code) << c.named;
    }
    void theCheckNamesEachFormThatEscapes()
    {
        QFETCH(QString, code);
        QFETCH(QString, named);
        const QStringList found = EscapesOfHarness(code, true);
        if (named.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
        } else {
            QCOMPARE(found.size(), 1);
            QVERIFY2(found.first().contains(named), qPrintable(found.first()));
        }
    }

    void waitsToBeKilled()
    {
        if (!InHarnessChild())
            QSKIP("run by killedChildLeavesNoFolder");
        MsgRecorder rec;   // as a worker records its message boxes
        printf("waiting\n");
        fflush(stdout);
        QTest::qWait(60000);
    }
};

QV_TEST_MAIN(TestHarness)
#include "tst_Harness.moc"

// A database server that stops answering: the server process of one of this
// program's sessions is stopped (SIGSTOP) under a report window, a note
// window's save and a bare statement, on the test server's Unix socket and
// over TCP. Within a few seconds the program says that it waits for the
// server and keeps handling paint events; at its limit it gives up in words,
// with nothing saved, and once the server runs again the same action goes
// through. A statement that is merely long is waited for to its end.
#include "core/Context.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/db/Database.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"
#include "records/NoteKinds.h"
#include "reports/RptStkVal.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/Waits.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

using namespace notes;

namespace {

using db::waits::kServerAnswerMs;
using db::waits::kServerNoticeMs;

// Time past the limit for the give-up itself: the server asked to end the
// session (one second at most) and the window's own steps after it.
constexpr qint64 kGiveUpMs = 10000;

int sessionOf(const db::ConnPtr& cn)
{
    auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
    return server ? server->sessionId() : 0;
}

bool sessionAlive(int pid)
{
    auto admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"), db::Connection::Mode::OpenExisting);
    return admin->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"), {pid}).next();
}

// A server process stopped for the life of the object, and let run again
// however the test ends.
class Stopped {
public:
    explicit Stopped(int pid) : m_pid(pid)
    {
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, SIGSTOP), 0);
    }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void resume()
    {
        if (m_pid > 0)
            ::kill(std::exchange(m_pid, 0), SIGCONT);
    }

private:
    int m_pid;
};

// What the windows show while a statement waits: from the first event the
// wait lets through, the time the notice first stood and its texts.
class NoticeWatch {
public:
    NoticeWatch()
    {
        m_clock.start();
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++ticks;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* label = qobject_cast<QLabel*>(w);
                if (!label || w->objectName() != QLatin1String("ServerWaitNotice") || !w->isVisible())
                    continue;
                if (firstSeenMs < 0) {
                    firstSeenMs = m_clock.elapsed();
                    label->grab().save(TestOutputPath(QStringLiteral("ServerWaitNotice.png")));
                }
                if (!texts.contains(label->text()))
                    texts << label->text();
            }
        });
        m_timer.start();
    }
    static bool standing()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ServerWaitNotice") && w->isVisible())
                return true;
        return false;
    }

    qint64 firstSeenMs = -1;
    int ticks = 0;
    QStringList texts;

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

QString gaveUpWords() { return QStringLiteral("The database server did not answer for %1 seconds").arg(kServerAnswerMs / 1000); }

// The checks of one wait that ended: said within a few seconds, in words of
// a wait for the server, the windows handling events all along; given up
// within the limit; the notice gone.
void checkToldAndGaveUp(const NoticeWatch& watch, qint64 tookMs)
{
    QVERIFY2(watch.firstSeenMs >= 0 && watch.firstSeenMs <= kServerNoticeMs + 2000,
             qPrintable(QString::number(watch.firstSeenMs)));
    QVERIFY2(!watch.texts.isEmpty() && watch.texts.first().startsWith(QStringLiteral("Waiting for the database server")),
             qPrintable(watch.texts.join(QLatin1Char('|'))));
    // The seconds go on in the words: repainted through the wait.
    QVERIFY2(watch.texts.size() >= (kServerAnswerMs - kServerNoticeMs) / 1000 / 2, qPrintable(watch.texts.join(QLatin1Char('|'))));
    QVERIFY(watch.ticks >= (kServerAnswerMs - kServerNoticeMs) / 200);
    QVERIFY2(tookMs >= kServerAnswerMs && tookMs <= kServerAnswerMs + kGiveUpMs, qPrintable(QString::number(tookMs)));
    QVERIFY(!NoticeWatch::standing());
}

// The process behind `pid` goes once it runs again: the server was asked to
// end it, so nothing that was sent to it is read after it.
void checkEndsOnceResumed(Stopped& stopped, int pid)
{
    stopped.resume();
    QDeadlineTimer gone(kServerAnswerMs);
    while (sessionAlive(pid))
        QVERIFY2(!gone.hasExpired(), "the stopped session did not end once it ran again");
}

}  // namespace

class TestServerAnswers : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        if (!TestOnServer())
            QSKIP("a database server's sessions");
        inst = std::make_unique<TestInstallation>(40);
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        ui::InstallServerWaitNotice();
    }
    void cleanupTestCase()
    {
        db::setServerWaitHook({});
        inst.reset();
    }

    // The valuation's Ok while the server process of the window's work
    // session is stopped: a notice within a few seconds, the run given up at
    // the limit with a box in words whose Ok would prepare the report again;
    // once the server runs, Ok makes the report.
    void aReportWindowOnAStoppedBackendSaysItWaitsAndGivesUp()
    {
        MsgRecorder rec;
        rec.answer(ui::vbCancel);
        Captured screen;
        RptStkVal dlg(RptStkVal::Variants().at(0));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kEventWaitMs));
        const int pid = sessionOf(G.cnWork);
        qint64 took = 0;
        {
            Stopped stopped(pid);
            NoticeWatch watch;
            QElapsedTimer t;
            t.start();
            dlg.cmdOk->click();
            took = t.elapsed();
            checkToldAndGaveUp(watch, took);
            QCOMPARE(screen.runs, 0);
            // The box comes once Ok has returned.
            QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, kEventWaitMs);
            QVERIFY2(rec.last().text.startsWith(gaveUpWords()), qPrintable(rec.last().text));
            QVERIFY2(rec.last().text.endsWith(QStringLiteral("Press Ok to prepare the report again.")), qPrintable(rec.last().text));
            QCOMPARE(dlg.runId(), 0);
            checkEndsOnceResumed(stopped, pid);
        }
        rec.clear();
        dlg.cmdOk->setEnabled(true);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.runs, 1);
        QVERIFY(dlg.runId() > 0);
        dlg.close();
    }

    // A dispatch note's save while the server process of the year session
    // is stopped: the notice, then words at the limit and nothing of the
    // note in the year; Save again once the server runs saves it once.
    void aNoteSaveOnAStoppedBackendSavesNothingAndSaysSo()
    {
        MsgRecorder rec;
        RegisterNoteWindows();
        const NoteKind* k = NoteKindOf(128);
        std::unique_ptr<frmNote> w(CreateNoteWindow(QString::fromLatin1(k->className), 128));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!w->isLoaded())
            w->AssignId(128);
        w->show();
        auto first = G.cnMst->query(QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId});
        QVERIFY(first.next());
        const QString partyId = first.value(0).toString();
        auto prd = G.cnMst->query(QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"),
                                  {G.intNewId});
        QVERIFY(prd.next());
        const GridColumns& c = ColumnsOf(k->family);
        w->blnNewDoc = true;
        w->TxtDocPrefix->setText(QStringLiteral("STOP/"));
        w->ValidatePrefix();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        w->DTPDate->setValue(G.dtFrDt.addDays(3));
        ui::setTag(w->TxtParty, partyId);
        if (w->txtDept)
            ui::setTag(w->txtDept, partyId);
        w->Fg->setRows(3);
        w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.prdId, prd.value(0).toString());
        w->Fg->setTextMatrix(1, c.unitId, prd.value(1).toString());
        w->Fg->setTextMatrix(1, c.qty, QStringLiteral("1"));
        if (c.rate >= 0) {
            w->Fg->setTextMatrix(1, c.rate, QStringLiteral("10.00"));
            w->Fg->setTextMatrix(1, c.amount, QStringLiteral("10.00"));
        }
        w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        for (int r = 1; r < w->fgExtra->rows(); ++r)   // the extra fields the demo's notes ask for
            w->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
        auto notes = [] {
            auto rs = G.cnYear->query(QStringLiteral("select count(*) from SP where DocPref = 'STOP/'"));
            return rs.next() ? rs.value(0).toLongLong() : -1;
        };
        const qint64 before = notes();
        const int pid = sessionOf(G.cnYear);
        {
            Stopped stopped(pid);
            NoticeWatch watch;
            QElapsedTimer t;
            t.start();
            const bool saved = DispatchSave::SaveDoc(*w);
            const qint64 took = t.elapsed();
            QVERIFY2(!saved, qPrintable(rec.dump()));
            checkToldAndGaveUp(watch, took);
            QCOMPARE(rec.count(), 1);
            QVERIFY2(rec.last().text.startsWith(gaveUpWords()), qPrintable(rec.last().text));
            QVERIFY2(rec.last().text.contains(QStringLiteral("Nothing of the work that waited was saved.")), qPrintable(rec.last().text));
            checkEndsOnceResumed(stopped, pid);
        }
        QCOMPARE(notes(), before);
        rec.clear();
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(rec.dump()));
        QCOMPARE(notes(), before + 1);
        w->close();
    }

    // A bare statement on a stopped server process, over the test server's
    // Unix socket and over TCP: told as a wait for the server within a few
    // seconds, given up at the limit as a lost session of its own words; the
    // connection's next statement opens a new session.
    void aStatementOnAStoppedBackendIsGivenUpAtTheLimit_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("unix socket") << false;
        QTest::newRow("tcp") << true;
    }
    void aStatementOnAStoppedBackendIsGivenUpAtTheLimit()
    {
        QFETCH(bool, tcp);
        ScratchFolder dir;
        db::ServerAddress address = db::readInstallationBackend(dir.path()).address;
        if (tcp) {
            const db::ServerAddress overTcp = TestServerTcpAddress(address.database);
            if (overTcp.host.isEmpty())
                QSKIP("the test server takes no TCP connections (QV_TEST_SERVER_TCP)");
            address = overTcp;
        }
        auto cn = db::Connection::openServer(address, QStringLiteral("answers"), db::Connection::Mode::CreateIfMissing);
        auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
        QVERIFY(server);
        QCOMPARE(server->sessionOption("tcp_user_timeout"), QByteArray::number(kServerAnswerMs));
        QList<std::pair<db::ServerWait, qint64>> told;
        db::setServerWaitHook([&](db::ServerWait s, qint64 ms) { told.append({s, ms}); });
        const int pid = server->sessionId();
        QElapsedTimer t;
        {
            Stopped stopped(pid);
            t.start();
            try {
                cn->query(QStringLiteral("SELECT 1")).next();
                QFAIL("a stopped server process answered");
            } catch (const db::DbError& e) {
                QVERIFY2(e.isConnectionLost() && e.isNoAnswer(), e.what());
                QVERIFY2(e.description().startsWith(gaveUpWords()), e.what());
            }
            const qint64 took = t.elapsed();
            QVERIFY2(took >= kServerAnswerMs && took <= kServerAnswerMs + kGiveUpMs, qPrintable(QString::number(took)));
            QVERIFY(!told.isEmpty());
            QCOMPARE(told.first().first, db::ServerWait::Waiting);
            QVERIFY(told.first().second >= kServerNoticeMs && told.first().second <= kServerNoticeMs + 2000);
            QCOMPARE(told.last().first, db::ServerWait::Over);
            checkEndsOnceResumed(stopped, pid);
        }
        db::setServerWaitHook({});
        ui::InstallServerWaitNotice();
        QCOMPARE(cn->query(QStringLiteral("SELECT 41 + 1")).next(), true);
        QVERIFY(server->sessionId() != pid);
    }

    // A statement that runs past the limit on a server that works is no
    // silence: told as the server at work, and waited for to its end.
    void aLongStatementIsWaitedForToItsEnd()
    {
        ScratchFolder dir;
        auto cn = db::Connection::openServer(db::readInstallationBackend(dir.path()).address, QStringLiteral("answers"),
                                             db::Connection::Mode::CreateIfMissing);
        QList<db::ServerWait> told;
        db::setServerWaitHook([&](db::ServerWait s, qint64) {
            if (told.isEmpty() || told.last() != s)
                told.append(s);
        });
        QElapsedTimer t;
        t.start();
        auto rs = cn->query(QStringLiteral("SELECT pg_sleep(CAST(? AS DOUBLE PRECISION)), 7"), {(kServerAnswerMs + 3000) / 1000.0});
        QVERIFY(rs.next());
        QCOMPARE(rs.value(1).toInt(), 7);
        QVERIFY(t.elapsed() >= kServerAnswerMs + 3000);
        db::setServerWaitHook({});
        ui::InstallServerWaitNotice();
        QVERIFY2(told.contains(db::ServerWait::Working) && told.last() == db::ServerWait::Over,
                 qPrintable(QString::number(told.size())));
    }
};

QV_TEST_MAIN(TestServerAnswers)
#include "tst_ServerAnswers.moc"

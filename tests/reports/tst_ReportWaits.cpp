// A report whose rows wait for a database server that does not answer: the
// server process of the report's session is stopped (SIGSTOP) once the
// report's read-ahead has fetched its eighth batch of rows, so that the
// ninth waits. The ledger of every product printed straight to a file, and
// a preview's export while its layout waits, say within a few seconds that
// they wait for the server and take Escape, which ends the wait within a
// few seconds in words, with nothing written; the window stays usable and
// no thread of the report is left running.
//
// The stopped process holds up every other session of its server that waits
// for all of them, so this program runs on a server of its own (CMakeLists.txt).
#include "core/Context.h"
#include "platform/db/FastRows.h"
#include "platform/db/Runs.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "platform/fs/MachineLoad.h"
#include "platform/report/OutputFile.h"
#include "platform/report/Render.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ServerWaitNotice.h"
#include "platform/ui/TreeView.h"
#include "reports/RptStkLdg.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/types.h>

namespace {

using db::waits::kServerNoticeMs;

// Demo documents enough for the ledger of every product to run past its
// ninth batch of rows (about 35 posting lines a document).
constexpr int kScale = 2600;
// The batches the read-ahead fetches before its server process stops.
constexpr int kStopAfter = 8;
// The notice stands within this long past the program's own limit; the
// wait ends within this long of Escape (the read-ahead's session ended on
// the server, the thread joined, the report's cursor given up).
constexpr qint64 kToldWithinMs = 1000;
constexpr qint64 kLeftWithinMs = 3000;
// How long the notice stands before the test presses Escape.
constexpr qint64 kEscapeAfterMs = 1000;

// The helpers below are as tests/reports/tst_ServerAnswers.cpp has them.
db::ConnPtr serverAdminConnection() { return db::Connection::openServer(TestServerAddress(), QStringLiteral("public"), db::Connection::Mode::OpenExisting); }

bool sessionAlive(int pid)
{
    return serverAdminConnection()->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"), {pid}).next();
}

QFrame* standingNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ServerWaitNotice") && w->isVisible())
            return qobject_cast<QFrame*>(w);
    return nullptr;
}

// The program's next action: it begins once the program has waited for the user.
void nextAction()
{
    QEventLoop idle;
    QTimer::singleShot(5, &idle, &QEventLoop::quit);
    idle.exec();
}

// Stops the server process of a report's read-ahead once its reader has
// fetched `batches` batches, from the read-ahead's thread before it fetches
// the next one; lets it run again however the test ends. Keeps, on the
// test's clock, when the layout began each of its waits for a batch after
// the stop, and the most batches the read-ahead was seen to have fetched.
class StopAtBatch {
public:
    StopAtBatch(int batches, const QElapsedTimer& clock) : m_state(std::make_shared<State>(batches, clock))
    {
        rpt::setReadAheadObserver([state = m_state](const rpt::ReadAheadNews& news) { state->seen(news); });
    }
    ~StopAtBatch()
    {
        rpt::setReadAheadObserver({});
        resume();
    }
    StopAtBatch(const StopAtBatch&) = delete;
    StopAtBatch& operator=(const StopAtBatch&) = delete;

    void resume()
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->pid > 0 && !m_state->resumed) {
            ::kill(m_state->pid, SIGCONT);
            m_state->resumed = true;
        }
    }
    int pid() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->pid;
    }
    int mostFetched() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->mostFetched;
    }
    // The start of the layout's first wait after the stop; -1 when none was.
    qint64 firstWait() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->waits.isEmpty() ? -1 : m_state->waits.first();
    }
    // The start of the layout's last wait begun by `ms`; -1 when none was.
    qint64 lastWaitBy(qint64 ms) const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        qint64 last = -1;
        for (qint64 at : std::as_const(m_state->waits))
            if (at <= ms)
                last = at;
        return last;
    }

private:
    struct State {
        State(int batches, const QElapsedTimer& clock) : at(batches), clock(clock) {}
        void seen(const rpt::ReadAheadNews& news)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (news.kind == rpt::ReadAheadNews::LayoutWaits) {
                if (pid > 0)
                    waits.append(clock.elapsed());
                return;
            }
            mostFetched = std::max(mostFetched, news.batchesFetched);
            if (pid != 0 || news.batchesFetched != at)
                return;
            auto* server = dynamic_cast<db::ServerConnection*>(news.connection.get());
            pid = server ? server->sessionId() : -1;
            if (pid > 0)
                ::kill(pid, SIGSTOP);
        }
        std::mutex mutex;
        const int at;
        const QElapsedTimer& clock;
        int pid = 0;
        bool resumed = false;
        int mostFetched = 0;
        QList<qint64> waits;
    };
    std::shared_ptr<State> m_state;
};

// What the windows show while the report's wait stands, from the first
// event it lets through: when the notice first stood and its words, on the
// test's clock. Escape goes to `escapeTo` once the notice has stood for
// kEscapeAfterMs. Notices of other waits (the run's statements on a busy
// server) before the stop are waited through.
class NoticeWatch {
public:
    NoticeWatch(const QElapsedTimer& clock, QWidget* escapeTo, const StopAtBatch& stop)
        : m_clock(clock), m_escapeTo(escapeTo), m_stop(stop)
    {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        m_timer.start();
    }

    // Read by the wait's bound too.
    std::atomic<qint64> firstSeenMs{-1};
    std::atomic<qint64> leftAtMs{-1};
    QString text;

private:
    void tick()
    {
        QFrame* notice = standingNotice();
        if (!notice || m_stop.pid() == 0)
            return;
        if (firstSeenMs < 0) {
            firstSeenMs = m_clock.elapsed();
            if (auto* label = notice->findChild<QLabel*>(QStringLiteral("ServerWaitText")))
                text = label->text();
        }
        if (leftAtMs >= 0 || m_clock.elapsed() - firstSeenMs < kEscapeAfterMs)
            return;
        leftAtMs = m_clock.elapsed();
        QTest::keyClick(m_escapeTo, Qt::Key_Escape);
    }

    const QElapsedTimer& m_clock;
    QWidget* m_escapeTo;
    const StopAtBatch& m_stop;
    QTimer m_timer;
};

// The bound of a wait that the test leaves by Escape, for the life of the
// object: from a thread of its own it ends the wait where the program has
// not (it lets the stopped server process run again, so that the action
// that waits can return) a few seconds past each limit that the test
// checks: the notice within its limit of the wait's start, Escape (the
// test's, from the window's events) its delay after the notice, the wait's
// end within its limit of Escape. The wait starts with the layout's first
// wait after the stop, or (`startsAt` not negative) then, on the test's
// clock. `why()` says which bound ran out, for the test's failure.
class WaitBound {
public:
    // How far past each limit the bound lets the wait go.
    static constexpr qint64 kGraceMs = 3000;

    WaitBound(const QElapsedTimer& clock, StopAtBatch& stop, const NoticeWatch& watch, qint64 startsAt = -1)
        : m_thread([this, &clock, &stop, &watch, startsAt] { run(clock, stop, watch, startsAt); })
    {
    }
    ~WaitBound() { end(); }
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

    // Empty when the wait ended within its bound; else what the bound saw.
    // The wait has ended: the bound's thread ends too.
    QString why()
    {
        end();
        return m_why;
    }

private:
    void end()
    {
        m_ended = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    void run(const QElapsedTimer& clock, StopAtBatch& stop, const NoticeWatch& watch, qint64 startsAt)
    {
        while (!m_ended) {
            const qint64 now = clock.elapsed(), seen = watch.firstSeenMs, escaped = watch.leftAtMs;
            const qint64 began = startsAt >= 0 ? startsAt : stop.firstWait();
            if (escaped >= 0) {
                if (now - escaped > kLeftWithinMs + kGraceMs)
                    m_why = QStringLiteral("the wait was not left within %1 ms of Escape").arg(now - escaped);
            } else if (seen >= 0) {
                if (now - seen > kEscapeAfterMs + kGraceMs)
                    m_why = QStringLiteral("the window took no events for %1 ms after the notice stood: no Escape could be given")
                                .arg(now - seen - kEscapeAfterMs);
            } else if (began >= 0 && now - began > kServerNoticeMs + kToldWithinMs + kGraceMs) {
                m_why = QStringLiteral("no notice within %1 ms of the wait's start").arg(now - began);
            }
            if (!m_why.isEmpty()) {
                stop.resume();
                return;
            }
            QThread::msleep(kPollMs);
        }
    }

    std::atomic<bool> m_ended{false};
    QString m_why;   // written by the thread, read once it has been joined
    std::thread m_thread;
};

// The notice said a wait for the server with its way out, and Escape ended
// the wait within kLeftWithinMs (`endedMs`); the notice is gone and so is
// every read-ahead of the report.
void checkToldAndLeft(const NoticeWatch& watch, qint64 endedMs)
{
    QVERIFY2(watch.text.startsWith(QStringLiteral("Waiting for the database server")) && watch.text.contains(QStringLiteral("Cancel")),
             qPrintable(watch.text));
    QVERIFY(watch.leftAtMs >= 0);
    QVERIFY2(endedMs - watch.leftAtMs <= kLeftWithinMs, qPrintable(QStringLiteral("%1 ms after Escape").arg(endedMs - watch.leftAtMs)));
    QVERIFY(!standingNotice());
    QCOMPARE(rpt::readAheadsRunning(), 0);
}

// The stop met the read-ahead where it was meant to: after its eighth batch,
// and no batch came after it. Its process goes once it runs again: the
// server was asked to end it.
void checkStoppedAndEnded(StopAtBatch& stop)
{
    const int pid = stop.pid();
    QVERIFY2(pid > 0, "the report's read-ahead never fetched its eighth batch");
    QCOMPARE(stop.mostFetched(), kStopAfter);
    stop.resume();
    QDeadlineTimer gone(kEventWaitMs);
    while (sessionAlive(pid))
        QVERIFY2(!gone.hasExpired(), "the stopped session did not end once it ran again");
}

void tickEveryGroup(RptStkLdgrTreePrd& w)
{
    auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpMnId FROM PrdGrpMn"));
    while (rs.next())
        w.TvwPrd->setChecked(QStringLiteral("M%1").arg(rs.value(0).toLongLong()), true);
}

// A report only reads: its left wait says what it was reading, the
// company's year (the window: the year's data; the preview's layout: the
// reports' working data made of it), and that nothing was changed, never
// that something was not saved.
QString windowLeftWords()
{
    return db::leftReadMessage(YearDataWords(G.strCompName, G.dtFrDt, G.dtToDt)) +
           QStringLiteral(" Press Ok to prepare the report again.");
}
QString layoutLeftWords() { return db::leftReadMessage(ReportDataWords(G.strCompName, G.dtFrDt, G.dtToDt)); }

}  // namespace

class TestReportWaits : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    QTemporaryDir out;

private slots:
    void initTestCase()
    {
        if (!TestOnServer())
            QSKIP("a database server's sessions");
        inst = std::make_unique<TestInstallation>(kScale);
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QVERIFY(QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name)));
        ui::InstallServerWaitNotice();
        // The rows are read ahead however busy the machine.
        fs::SetCoreToSpare(true);
        rpt::SetOutputFolder(out.path());
    }
    void cleanupTestCase()
    {
        fs::SetCoreToSpare(std::nullopt);
        db::setServerWaitHook({});
        inst.reset();
    }
    void init() { nextAction(); }

    // The ledger of every product to a file: the layout on the windows'
    // thread waits for its ninth batch; the notice stands within a few
    // seconds of that wait and Escape ends it with the left words in the
    // window's box, no file written; once the server runs again, the box's
    // Ok prints the whole ledger to the file.
    void aLedgerPrintedToAFileIsLeftByEscape()
    {
        MsgRecorder rec;
        RptStkLdgrTreePrd w;
        tickEveryGroup(w);
        w.optFile->setChecked(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
        const QString file = QDir(out.path()).filePath(QStringLiteral("StkLdgr.doc"));
        QFile::remove(file);
        QElapsedTimer clock;
        clock.start();
        {
            StopAtBatch stop(kStopAfter, clock);
            NoticeWatch watch(clock, &w, stop);
            WaitBound bound(clock, stop, watch);
            w.cmdOk->click();
            const qint64 ended = clock.elapsed();
            const QString beyond = bound.why();
            QVERIFY2(beyond.isEmpty(), qPrintable(beyond));
            QVERIFY2(watch.firstSeenMs >= 0, "no notice");
            const qint64 waitBegan = stop.lastWaitBy(watch.firstSeenMs);
            QVERIFY2(waitBegan >= 0, "the notice stood before the layout waited for a batch");
            QVERIFY2(watch.firstSeenMs - waitBegan <= kServerNoticeMs + kToldWithinMs,
                     qPrintable(QStringLiteral("%1 ms into the wait").arg(watch.firstSeenMs - waitBegan)));
            checkToldAndLeft(watch, ended);
            QVERIFY(!QFile::exists(file));
            QVERIFY(rec.isEmpty());   // the window's box comes once Ok has returned
            checkStoppedAndEnded(stop);
        }
        rec.answer(ui::vbOK);
        QTRY_COMPARE_WITH_TIMEOUT(rec.count(), 1, kEventWaitMs);
        QCOMPARE(rec.last().text, windowLeftWords());
        QVERIFY2(rec.last().text.contains(QStringLiteral("nothing was changed")) && !rec.last().text.contains(QStringLiteral("saved")),
                 qPrintable(rec.last().text));
        // Its Ok ran the report again: the whole ledger in the file.
        nextAction();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QVERIFY(readFile(file).startsWith(QStringLiteral("{\\rtf")));
        QVERIFY2(w.Cr.LastJob().rows > qint64(kStopAfter) * db::RowReader::kBatchRows, qPrintable(w.Cr.LastJob().toText()));
        QCOMPARE(rpt::readAheadsRunning(), 0);
        w.close();
        db::waitForBackgroundWork();
    }

    // The preview's export while the layout behind it waits for its ninth
    // batch: the export waits for the layout with the notice; Escape stops
    // the layout and its read-ahead and ends the wait, no export dialog
    // opens, the preview says the left words and stays with its pages.
    void aPreviewsExportIsLeftByEscape()
    {
        MsgRecorder rec;
        RptStkLdgrTreePrd w;
        tickEveryGroup(w);
        w.optPrinter->setChecked(true);   // this window's print goes to the preview
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
        QElapsedTimer clock;
        clock.start();
        StopAtBatch stop(kStopAfter, clock);
        w.cmdOk->click();
        QPointer<rpt::ReportPreview> preview = qobject_cast<rpt::ReportPreview*>(w.Cr.PreviewWindow());
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview, kEventWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(stop.pid() != 0, kEventWaitMs);
        {
            NoticeWatch watch(clock, preview, stop);
            const qint64 began = clock.elapsed();
            WaitBound bound(clock, stop, watch, began);
            QVERIFY(QMetaObject::invokeMethod(preview.data(), "exportPages"));
            const qint64 ended = clock.elapsed();
            const QString beyond = bound.why();
            QVERIFY2(beyond.isEmpty(), qPrintable(beyond));
            QVERIFY2(watch.firstSeenMs >= 0, "no notice");
            QVERIFY2(watch.firstSeenMs - began <= kServerNoticeMs + kToldWithinMs,
                     qPrintable(QStringLiteral("%1 ms into the wait").arg(watch.firstSeenMs - began)));
            checkToldAndLeft(watch, ended);
        }
        QVERIFY(!preview->findChild<QFileDialog*>());
        checkStoppedAndEnded(stop);
        nextAction();
        QVERIFY2(rec.count() == 1 && rec.last().text == layoutLeftWords() && !rec.last().text.contains(QStringLiteral("saved")),
                 qPrintable(rec.dump()));
        QVERIFY(preview && preview->isVisible() && preview->pageCount() > 0);
        auto* label = preview->findChild<QLabel*>(QStringLiteral("lblPage"));
        QVERIFY(label && !label->text().endsWith(QLatin1Char('+')));
        preview->showPage(1);
        QCOMPARE(preview->currentPage(), 1);
        preview->close();
        w.close();
        db::waitForBackgroundWork();
    }
};

QV_TEST_MAIN(TestReportWaits)
#include "tst_ReportWaits.moc"

/*
 * Fills a note window so that a test can save it, and watches the server and the waiting notice
 * while something holds a save up. onceTheServerShows polls from a thread and a session of its
 * own, so it goes on while the watched session waits. NoticeWatch works from a timer instead, so
 * it sees the notice only while its thread's event loop runs. ProcessorWaitMs lets it take out
 * time in which the thread merely waited for a processor.
 */
#include "support/ServerSaves.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "records/NoteKinds.h"
#include "support/HeldCommits.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

using namespace notes;

// Zero stands for a connection that is not a server's.
int sessionOf(const db::ConnPtr& cn)
{
    auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
    return server ? server->sessionId() : 0;
}

db::ConnPtr serverAdminConnection()
{
    return db::Connection::openServer(TestServerAddress(), QStringLiteral("public"), db::Connection::Mode::OpenExisting);
}

// Returns the window shown and not yet saved, or null when there is no account or product to use
// or when checking the prefix brought up a message.
std::unique_ptr<frmNote> noteWithOneLine(MsgRecorder& rec, const QString& prefix)
{
    RegisterNoteWindows();
    const NoteKind* k = NoteKindOf(128);
    std::unique_ptr<frmNote> w(CreateNoteWindow(QString::fromLatin1(k->className), 128));
    // The unique_ptr owns the window; if closing deleted it too, it would be deleted twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->isLoaded())
        w->AssignId(128);
    w->show();
    auto first = G.cnMst->query(QStringLiteral("select min(ActId) from ActMst where NewId = ?"), {G.intNewId});
    if (!first.next())
        return nullptr;
    const QString partyId = first.value(0).toString();
    auto prd = G.cnMst->query(QStringLiteral("select PrdId, PrdUnit1Id from PrdMst where NewId = ? order by PrdId limit 1"),
                              {G.intNewId});
    if (!prd.next())
        return nullptr;
    const GridColumns& c = ColumnsOf(k->family);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(prefix);
    w->ValidatePrefix();
    // Messages recorded before this call count as well, so the recorder has to come in empty.
    if (!rec.isEmpty()) {
        qWarning("%s", qPrintable(rec.dump()));
        return nullptr;
    }
    w->DTPDate->setValue(G.dtFrDt.addDays(3));
    ui::setTag(w->TxtParty, partyId);
    if (w->txtDept)
        ui::setTag(w->txtDept, partyId);
    // Row 0 is the heading, row 1 the filled line, and row 2 gets only its number.
    w->Fg->setRows(3);
    w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
    w->Fg->setTextMatrix(1, c.prdId, prd.value(0).toString());
    w->Fg->setTextMatrix(1, c.unitId, prd.value(1).toString());
    w->Fg->setTextMatrix(1, c.qty, QStringLiteral("1"));
    // A negative column means that this family of notes has no rate; otherwise the amount matches
    // quantity times rate, 1 x 10.00.
    if (c.rate >= 0) {
        w->Fg->setTextMatrix(1, c.rate, QStringLiteral("10.00"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("10.00"));
    }
    w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
    for (int r = 1; r < w->fgExtra->rows(); ++r)   // the extra fields the demo's notes ask for
        w->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
    return w;
}

qint64 notesOf(const QString& prefix)
{
    auto rs = G.cnYear->query(QStringLiteral("select count(*) from SP where DocPref = ?"), {prefix});
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

// The condition is joined into the SQL as it stands, after AND. The action runs on the watching
// thread, and `done` is held by reference, so the caller must keep it alive until it has joined
// the thread.
std::thread onceTheServerShows(int pid, const QString& condition, std::function<void()> act, std::atomic_bool& done)
{
    return std::thread([pid, condition, act = std::move(act), &done] {
        // A database error ends the watch, never the program: `done` stays
        // false, and the test fails on it.
        try {
            QDeadlineTimer until(kEventWaitMs);
            auto admin = serverAdminConnection();
            while (!until.hasExpired()) {
                auto rs = admin->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER) AND ") + condition,
                                       {pid});
                if (rs.next()) {
                    // The action comes first, so whoever sees `done` true knows that it has
                    // returned.
                    act();
                    done = true;
                    return;
                }
                QThread::msleep(kPollMs);
            }
        } catch (const db::DbError& e) {
            qWarning("the server's sessions could not be watched: %s", e.what());
        }
    });
}

// Counts for the calling thread alone, so two readings can be compared only when the same thread
// took them. A line "500000000 12000000 90" gives 12; where the kernel offers no such file the
// result is 0.
qint64 ProcessorWaitMs()
{
    // "time on a processor, time waiting for one, time slices", in nanoseconds.
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() / 1000000 : 0;
}

NoticeWatch::NoticeWatch(Leave leave, QWidget* escapeTo, qint64 leaveAtMs)
    : m_leave(leave), m_escapeTo(escapeTo), m_leaveAtMs(leaveAtMs)
{
    m_clock.start();
    m_timer.setInterval(100);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    m_timer.start();
}

void NoticeWatch::tick()
{
    ++ticks;
    QFrame* notice = StandingServerNotice();
    if (!notice)
        return;
    auto* label = notice->findChild<QLabel*>(QStringLiteral("ServerWaitText"));
    // A negative time means not seen yet, so the time, place and picture are those of the first
    // sighting.
    if (firstSeenMs < 0) {
        firstSeenMs = m_clock.elapsed();
        firstPlace = notice->frameGeometry();
        notice->grab().save(TestOutputPath(QStringLiteral("ServerWaitNotice.png")));
    }
    if (auto* cancel = notice->findChild<QPushButton*>(QStringLiteral("ServerWaitCancel")))
        cancelAt << cancel->mapToGlobal(QPoint(0, 0));
    if (label && !texts.contains(label->text()))
        texts << label->text();
    // Leaves once, at the first tick that finds the notice standing at or after the set time,
    // which counts from the watch's construction and not from the first sighting.
    if (m_leave == Leave::Never || leftAtMs >= 0 || m_clock.elapsed() < m_leaveAtMs)
        return;
    // Both readings are taken before the click or key, so that the work it sets off counts as time
    // since leaving.
    leftAtMs = m_clock.elapsed();
    m_processorWaitAtLeaveMs = ProcessorWaitMs();
    if (m_leave == Leave::Click)
        QTest::mouseClick(notice->findChild<QPushButton*>(QStringLiteral("ServerWaitCancel")), Qt::LeftButton);
    else
        QTest::keyClick(m_escapeTo, Qt::Key_Escape);
}

// Holds only after the notice was left. If 900 ms have passed and the processor wait grew from 40
// to 240 ms, the result is 700.
qint64 NoticeWatch::ownMsSinceLeft() const
{
    return m_clock.elapsed() - leftAtMs - (ProcessorWaitMs() - m_processorWaitAtLeaveMs);
}

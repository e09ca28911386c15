// Saves on the test server as the tests of unanswered commits drive them: a
// dispatch note window ready to save, the notes stored, what the windows
// show while a statement waits for the server (and the user leaving that
// wait), and a moment inside the program's wait as the server shows it.
#pragma once

#include "platform/db/Database.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QWidget;
namespace notes {
class frmNote;
}

// When a test leaves a wait by default (NoticeWatch).
constexpr qint64 kLeaveAtMs = 5000;

// The server process of a connection's session; 0 on the file back end.
int sessionOf(const db::ConnPtr& cn);

// A session of the test server's own database, as its administrator.
db::ConnPtr serverAdminConnection();

// A dispatch note window with one line typed, ready to save under `prefix`;
// null (after a failed check) when the demo lacks what it needs.
std::unique_ptr<notes::frmNote> noteWithOneLine(MsgRecorder& rec, const QString& prefix);

// Notes saved under a prefix, as the year holds them now.
qint64 notesOf(const QString& prefix);

// A thread of the test's own that runs `act` once the server shows the
// session `pid` as `condition` says (a condition on pg_stat_activity): a
// moment inside the program's own wait, seen at the server. `done` tells
// whether it came within the test's limit (false too when the watch met a
// database error, which it reports as a warning).
std::thread onceTheServerShows(int pid, const QString& condition, std::function<void()> act, std::atomic_bool& done);

// How long the calling thread has waited for a processor since it started
// (runnable, while other processes had the processors: the machine's load),
// from the system's scheduler statistics; 0 where the system keeps none.
qint64 ProcessorWaitMs();

// What the windows show while a statement waits, from the first event the
// wait lets through: the time the notice first stood and its words. With a
// way to leave, the user leaves the wait `leaveAtMs` after the start: a
// click on the notice's Cancel, or Escape to the widget given.
class NoticeWatch {
public:
    enum class Leave { Never, Click, Escape };
    explicit NoticeWatch(Leave leave = Leave::Never, QWidget* escapeTo = nullptr, qint64 leaveAtMs = kLeaveAtMs);

    qint64 firstSeenMs = -1;
    qint64 leftAtMs = -1;
    int ticks = 0;
    QStringList texts;
    QRect firstPlace;          // where the notice first stood
    QList<QPoint> cancelAt;    // where its Cancel stood, at each look
    qint64 sinceStart() const { return m_clock.elapsed(); }
    // The program's own time since the leave was delivered: the time gone
    // less what the windows' thread (the one that made the watch) waited
    // meanwhile for a processor. On a busy machine a thread may wait long
    // for its turn; that is the machine's time, not the program's.
    qint64 ownMsSinceLeft() const;

private:
    void tick();

    Leave m_leave;
    qint64 m_processorWaitAtLeaveMs = 0;
    QWidget* m_escapeTo;
    qint64 m_leaveAtMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

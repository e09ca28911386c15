// Commits that a test server holds up, for the tests of a commit whose
// answer never comes: a synchronous standby that never answers, or a check
// at the commit that sleeps. Also the notice of a wait for the server, as
// the tests find it.
#pragma once

#include "platform/db/Database.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <source_location>
#include <mutex>
#include <thread>

class QFrame;

// The notice of a wait for the database server while it stands; null when none does.
QFrame* StandingServerNotice();

// The schema of the year's data on the test server, quoted for a statement's text.
QString YearSchema();

// Names the server's synchronous standbys (none: empty) and waits until a
// new session reads the setting; false when it does not within the test's limit.
bool NameSynchronousStandby(const QString& name);

// The installation's server database as the test server's superuser.
db::ConnPtr InstallationAdmin();

// CommitsHeld and CommitsSlow put a trigger of the test's on a table of the
// year, made by the test server's superuser: the program opens no schema
// that holds a trigger it did not make, so they are made once the
// workstations that meet them have opened the company, and released before
// a company is chosen again.

// Runs `release` (a helper's clean-up, from its destructor): its exception
// is told as a CleanUp's (support/CleanUp.h), never thrown on.
void ReleasedAtEnd(const std::function<void()>& release,
                   const std::source_location& where = std::source_location::current());

// While it lives, the commit of a transaction that inserts into `table` (of
// the year's schema; with `rowCondition`, a row for which it holds) waits
// for a synchronous standby that never answers: the server keeps the commit
// and its answer never comes. The test servers commit without waiting
// (synchronous_commit off on their command line): such a transaction asks
// for it itself.
class CommitsHeld {
public:
    explicit CommitsHeld(const QString& table, const QString& rowCondition = QString());
    // Released however the test ends; a release that fails (the server's
    // session lost, a wait cut short) fails the test, never the program.
    ~CommitsHeld() { ReleasedAtEnd([this] { release(); }); }
    CommitsHeld(const CommitsHeld&) = delete;
    CommitsHeld& operator=(const CommitsHeld&) = delete;
    bool on() const { return m_on; }
    void release();

private:
    QString m_schema, m_table;
    bool m_on = false, m_released = false;
};

// While it lives, the commit of a transaction that inserted into `table`
// (with `rowCondition`, a row for which it holds) sleeps 30 s before it is
// written: its answer is late, and a commit left meanwhile is not kept.
class CommitsSlow {
public:
    explicit CommitsSlow(const QString& table, const QString& rowCondition = QString());
    ~CommitsSlow() { ReleasedAtEnd([this] { release(); }); }
    CommitsSlow(const CommitsSlow&) = delete;
    CommitsSlow& operator=(const CommitsSlow&) = delete;
    void release();

private:
    QString m_schema, m_table;
    bool m_released = false;
};

// The server process of a connection's session (0 on a file).
int ServerSessionOf(const db::ConnPtr& cn);

// A commit whose fate the test decides. A thread of the test's own stops
// the session's server process (SIGSTOP) once the server shows it as
// `condition` says (a condition on pg_stat_activity: waiting for the
// standby, asleep in a check at the commit), so that nothing the program
// sends it meanwhile (a cancel, the end of a session given up) takes
// effect; settle() then ends the session on the server and lets the
// process run: a commit that waited for the standby is kept (it was written
// before the wait), one inside a check at the commit is undone. The
// process runs again however the test ends.
class CommitSettled {
public:
    CommitSettled(int pid, const QString& condition);
    ~CommitSettled();
    CommitSettled(const CommitSettled&) = delete;
    CommitSettled& operator=(const CommitSettled&) = delete;
    // The server showed the session so within the test's limit, and it was stopped.
    bool stopped() const { return m_stopped.load(); }
    // Asks the thread to settle the commit (any thread; once stopped).
    void settle();
    // settle() has ended the session and let it run.
    bool settled() const { return m_settled.load(); }

private:
    void watch(const QString& condition);

    int m_pid;
    std::atomic_bool m_stopped{false}, m_settled{false};
    std::mutex m_mutex;
    std::condition_variable m_told;
    bool m_settle = false, m_quit = false;
    std::thread m_thread;
};

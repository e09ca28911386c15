// The answer probe: while a statement's answer is awaited, a session of its
// own asks the server whether the statement is at work, for the words of the
// wait only, and ends the waiting session when the user leaves the wait.
#pragma once

#include "platform/db/ServerSession.h"

#include <QByteArray>
#include <QElapsedTimer>

namespace db {

// A session of its own that asks the server about a session whose answer
// is awaited: at work (its process runs the statement: active, and not
// waiting for its client), or not known to be. It only chooses the words
// of the wait, and ends the session when the user leaves the wait. Its
// first statement sets the server's watch over its workstation
// (workstationWatchSettings), so that the server ends it too once the
// workstation is gone. Steps without waiting, from the waiter's loop.
class AnswerProbe {
public:
    AnswerProbe(const ServerAddress& address, int pid);
    AnswerProbe(const AnswerProbe&) = delete;
    AnswerProbe& operator=(const AnswerProbe&) = delete;

    void step();

    // The server said at its last answer, not long ago, that the session is at work.
    bool working() const { return m_working && (m_state == State::Idle || m_since.elapsed() < kFreshMs); }

    // Asks the server to end the session (its process ends before it reads
    // anything more of it, even once it runs again); waits `ms` at most.
    // True when the server took the word.
    bool endSession(int ms, const QByteArray& started);

private:
    // Asked again this often while the wait lasts; an answer older than
    // kFreshMs no longer says the session is at work.
    static constexpr qint64 kAskEveryMs = 1000;
    static constexpr qint64 kFreshMs = 5000;

    void watch();
    void ask();
    pg_conn* pg() const { return m_session.pg(); }

    enum class State { Connecting, Watching, Asking, Idle, Failed };
    SessionOpening m_session;
    QByteArray m_pid;
    State m_state = State::Failed;
    bool m_ending = false;   // endSession: nothing more is asked first
    bool m_working = false;
    QElapsedTimer m_since;   // since the session was asked for, the question sent, or the last answer
};

}  // namespace db

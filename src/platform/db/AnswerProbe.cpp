// The answer probe: a session of its own that asks the server about a
// session whose answer is awaited.
#include "platform/db/AnswerProbe.h"

#include "platform/db/GivenUpSessions.h"
#include "platform/db/ServerWait.h"

#include <algorithm>
#include <poll.h>

namespace db {

AnswerProbe::AnswerProbe(const ServerAddress& address, int pid) : m_session(address), m_pid(QByteArray::number(pid))
{
    // An opening that has failed at once leaves the probe in Failed, where step() does nothing and
    // working() has no answer to go by.
    m_state = m_session.state() == SessionOpening::State::Opening ? State::Connecting : State::Failed;
    m_since.start();
}

// Moves the probe on by at most one state and returns at once: Connecting, Watching, Asking, Idle,
// then Asking again. No branch handles Failed, so it is final.
void AnswerProbe::step()
{
    if (m_state == State::Connecting) {
        const SessionOpening::State opening = m_session.step(0);
        if (opening == SessionOpening::State::Failed)
            m_state = State::Failed;
        else if (opening == SessionOpening::State::Open && m_ending)
            m_state = State::Idle;
        else if (opening == SessionOpening::State::Open)
            watch();
        return;
    }
    if (m_state == State::Watching || m_state == State::Asking) {
        // The flush sends what is left of the statement, and input is read only when the socket
        // has some. A failure of either ends the probe, not the session it asks about.
        if (PQflush(pg()) < 0 || (socketReady(PQsocket(pg()), POLLIN, 0) && !PQconsumeInput(pg()))) {
            m_state = State::Failed;
            return;
        }
        // PQgetResult would block while the answer is incomplete, so it is left to a later step.
        if (PQisBusy(pg()))
            return;
        bool working = false, answered = false;
        // The results are read until null, because libpq takes no new statement on the session
        // before that.
        while (pg_result* res = PQgetResult(pg())) {
            if (PQresultStatus(res) == PGRES_TUPLES_OK) {
                answered = true;
                if (m_state == State::Asking && PQntuples(res) > 0) {
                    const QByteArray state(PQgetvalue(res, 0, 0));
                    const QByteArray waitsFor(PQgetvalue(res, 0, 1));
                    // A state of "active" with an empty wait event counts as at work; "active"
                    // with "ClientRead" does not. When no row comes back, the process is gone and
                    // the answer stays false.
                    working = state == "active" && waitsFor != "ClientRead";
                }
            }
            PQclear(res);
        }
        // An error, or an answer without a row set, counts as failure, for the watch statement as
        // well as for the question.
        if (!answered) {
            m_state = State::Failed;
            return;
        }
        if (m_state == State::Watching) {
            if (m_ending)
                m_state = State::Idle;
            else
                ask();
            return;
        }
        m_working = working;
        m_state = State::Idle;
        // The pause before the next question runs from the answer, so a slow server is not asked
        // more often than it can reply.
        m_since.start();
        return;
    }
    if (m_state == State::Idle && m_since.elapsed() >= kAskEveryMs)
        ask();
}

// The limit `ms` covers both parts together: bringing the probe's own session to rest, and sending
// the ending statement and reading its answer. An empty `started` is refused before anything is
// changed.
bool AnswerProbe::endSession(int ms, const QByteArray& started)
{
    if (started.isEmpty())
        return false;
    // Once open (or watched, or answered) the session asks nothing more:
    // its next statement ends the other, and it is closed right after.
    m_ending = true;
    QElapsedTimer t;
    t.start();
    // In these three states something is still under way on the session, so another statement can
    // not be sent yet. With m_ending set, an opened session goes straight to Idle and skips the
    // watch.
    auto stepping = [this] { return m_state == State::Connecting || m_state == State::Watching || m_state == State::Asking; };
    while (stepping()) {
        if (t.elapsed() >= ms)
            return false;
        step();
        // Waits up to 20 ms for input, so that the loop does not spin.
        if (stepping())
            socketReady(PQsocket(pg()), POLLIN, 20);
    }
    if (m_state == State::Failed)
        return false;
    const char* values[] = {m_pid.constData(), started.constData()};
    if (!PQsendQueryParams(pg(), kEndSessionSql, 2, nullptr, values, nullptr, nullptr, 0))
        return false;
    bool ended = false;
    for (;;) {
        // Flushed again on each turn, since one flush may leave part of the statement unsent. The
        // wait below lasts 50 ms at most for the same reason.
        if (PQflush(pg()) < 0)
            return false;
        if (!PQisBusy(pg()))
            break;
        const qint64 left = ms - t.elapsed();
        if (left <= 0 || (socketReady(PQsocket(pg()), POLLIN, int(std::min<qint64>(left, 50))) && !PQconsumeInput(pg())))
            return false;
    }
    while (pg_result* res = PQgetResult(pg())) {
        // Only a single row whose first character is 't', the text form of a true boolean, counts
        // as ended.
        ended = ended || (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 && PQgetvalue(res, 0, 0)[0] == 't');
        PQclear(res);
    }
    m_state = State::Failed;   // used once
    return ended;
}

void AnswerProbe::watch()
{
    // The server ends this session too once the workstation is gone.
    if (!PQsendQueryParams(pg(), workstationWatchStatement(PQserverVersion(pg())).constData(), 0, nullptr, nullptr, nullptr,
                           nullptr, 0)) {
        m_state = State::Failed;
        return;
    }
    m_state = State::Watching;
    m_since.start();
}

void AnswerProbe::ask()
{
    // The process id travels as text, which is why the statement casts it to an integer.
    const char* values[] = {m_pid.constData()};
    if (!PQsendQueryParams(pg(), "SELECT state, coalesce(wait_event, '') FROM pg_stat_activity WHERE pid = CAST($1 AS INTEGER)",
                           1, nullptr, values, nullptr, nullptr, 0)) {
        m_state = State::Failed;
        return;
    }
    m_state = State::Asking;
    // From here the previous answer holds for kFreshMs more: with no new answer within 5000 ms,
    // working() turns false.
    m_since.start();
}

}  // namespace db

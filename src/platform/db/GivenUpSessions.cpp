// Server sessions given up by this process, and their end on the server.
#include "platform/db/GivenUpSessions.h"

#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace db {

// Keeps the given-up sessions in one list under a mutex and works it off on a single background
// thread. add() puts a session in and starts the thread if none runs; each round of run() copies
// the list, connects once to each server and lets endOn() ask for the ends, and gone() drops what
// has ended. The thread ends when the list is empty or stop() sets the flag, and a later add()
// starts a new one.
const char* const kEndSessionSql = "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE pid = CAST($1 AS INTEGER) AND " QV_EPOCH_MICROS("backend_start") " = CAST($2 AS BIGINT)";
const char* const kSessionThereSql = "SELECT count(*) FROM pg_stat_activity "
                                     "WHERE pid = CAST($1 AS INTEGER) AND " QV_EPOCH_MICROS("backend_start") " = CAST($2 AS BIGINT)";

bool endSessionSeenGone(const std::function<std::optional<qint64>(const char* sql)>& run,
                        const std::function<void(int ms)>& pause, const std::atomic_bool* stop)
{
    // The answer is not used: whether the session had already gone or was just told to end, the
    // looks below decide.
    run(kEndSessionSql);
    for (int i = 0; i < 20 && !(stop && stop->load()); ++i) {
        const std::optional<qint64> there = run(kSessionThereSql);
        // No answer proves nothing, so the session counts as still there and stays listed for
        // another try.
        if (!there)
            return false;
        if (*there == 0)
            return true;
        pause(50);
    }
    return false;
}

GivenUpSessions& GivenUpSessions::instance()
{
    static GivenUpSessions* s = [] {
        auto* made = new GivenUpSessions;   // never destroyed: connections may close after main
        std::atexit([] { instance().stop(); });
        return made;
    }();
    return *s;
}

void GivenUpSessions::add(const ServerAddress& address, const SessionOnServer& session)
{
    // Without both values the statements could not tell this session from another.
    if (session.pid <= 0 || session.started == 0)
        return;
    std::lock_guard<std::mutex> hold(m_mutex);
    // Checked under the mutex stop() sets it under, so no thread starts after stop() has looked
    // for one to join.
    if (m_stop.load())
        return;
    m_sessions.push_back({sessionKeyOf(address), session.reach, QByteArray::number(session.pid), QByteArray::number(session.started)});
    m_count.store(int(m_sessions.size()));
    if (!m_running) {
        // Assigning to a joinable std::thread would terminate the program. Joining under the mutex
        // cannot deadlock: the old thread cleared m_running under it and takes it no more.
        if (m_thread.joinable())
            m_thread.join();   // one that found nothing left and ended
        m_running = true;
        m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

std::vector<GivenUpSessions::Session> GivenUpSessions::of(const QByteArray& key)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<Session> out;
    for (const Session& s : m_sessions)
        if (s.key == key)
            out.push_back(s);
    return out;
}

void GivenUpSessions::gone(const Session& s)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // Finds nothing, harmlessly, when another caller removed the session first.
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const Session& x) { return x.key == s.key && x.pid == s.pid && x.started == s.started; }),
                     m_sessions.end());
    m_count.store(int(m_sessions.size()));
}

void GivenUpSessions::stop()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop.store(true);
        m_wake.notify_all();
    }
    // Joined with the mutex released, since run() needs it to leave.
    if (m_thread.joinable())
        m_thread.join();
}

void GivenUpSessions::run()
{
    for (;;) {
        std::vector<Session> all;
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            // Emptiness and m_running change under one lock, so an add() is either seen here or
            // starts a new thread.
            if (m_sessions.empty() || m_stop.load()) {
                m_running = false;
                return;
            }
            // A copy, so that slow servers do not block add() and gone(), and gone() can erase
            // during the loops below.
            all = m_sessions;
        }
        // Each is asked of the very server it was on, one session a server.
        QList<QByteArray> servers;
        // Three sessions on two servers make two connections.
        for (const Session& s : all)
            if (!servers.contains(sessionKeyOf(s.reach)))
                servers << sessionKeyOf(s.reach);
        for (const QByteArray& server : std::as_const(servers)) {
            const auto it = std::find_if(all.begin(), all.end(), [&](const Session& s) { return sessionKeyOf(s.reach) == server; });
            pg_conn* pg = sessionWithin(it->reach, kTryMs, &m_stop);
            if (!pg)
                continue;
            for (const Session& s : all)
                if (sessionKeyOf(s.reach) == server && endOn(pg, s))
                    gone(s);
            PQfinish(pg);
        }
        std::unique_lock<std::mutex> hold(m_mutex);
        m_wake.wait_for(hold, std::chrono::milliseconds(kAgainMs), [this] { return m_stop.load(); });
    }
}

bool GivenUpSessions::endOn(pg_conn* pg, const Session& s)
{
    const char* values[] = {s.pid.constData(), s.started.constData()};
    auto run = [&](const char* sql) {
        pg_result* res = execWithin(pg, sql, 2, values, kTryMs, &m_stop);
        std::optional<qint64> out;
        // A failed statement or a row count other than one leaves the answer empty.
        if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1)
            out = QByteArray(PQgetvalue(res, 0, 0)).toLongLong();
        PQclear(res);
        return out;
    };
    auto pause = [&](int ms) {
        // Takes the mutex itself, so endOn() must be called without it.
        std::unique_lock<std::mutex> hold(m_mutex);
        m_wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
    };
    return endSessionSeenGone(run, pause, &m_stop);
}

}  // namespace db

// Opening server sessions without waiting inside libpq, and statements with
// a limit of their own on them.
#include "platform/db/ServerSession.h"

#include "platform/db/Runs.h"
#include "platform/db/ServerConnection.h"
#include "platform/db/ServerWait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <utility>
#include <poll.h>
#include <vector>

namespace db {

std::atomic<quint64> g_lostSessions{0};

QByteArray sessionKeyOf(const ServerAddress& a)
{
    QString key = a.host + QLatin1Char('\n') + QString::number(a.port) + QLatin1Char('\n') + a.database + QLatin1Char('\n') + a.user;
    if (!a.hostAddr.isEmpty())
        key += QLatin1Char('\n') + a.hostAddr;
    return key.toUtf8();
}

ServerAddress reachedAddress(pg_conn* pg, const ServerAddress& address)
{
    ServerAddress out = address;
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return out;
    // A host list, or a name with several addresses: the one this session
    // took. Over a Unix socket the host is the socket's folder and there is
    // no address.
    if (const char* host = PQhost(pg); host && *host)
        out.host = QString::fromUtf8(host);
    if (const char* ip = PQhostaddr(pg))
        out.hostAddr = QString::fromUtf8(ip);
    bool ok = false;
    const int port = QByteArray(PQport(pg)).toInt(&ok);
    if (ok && port > 0)
        out.port = port;
    return out;
}

QList<std::pair<QByteArray, QByteArray>> workstationWatchSettings(int serverVersion)
{
    QList<std::pair<QByteArray, QByteArray>> settings{
        {"tcp_keepalives_idle", "10"}, {"tcp_keepalives_interval", "5"}, {"tcp_keepalives_count", "6"}};
    if (serverVersion >= 120000)
        settings.append(std::pair<QByteArray, QByteArray>("tcp_user_timeout", QByteArray::number(waits::kConnectionDeadMs)));
    if (serverVersion >= 140000)
        settings.append(std::pair<QByteArray, QByteArray>("client_connection_check_interval", "5000"));
    return settings;
}

QByteArray workstationWatchStatement(int serverVersion)
{
    QByteArrayList calls;
    for (const auto& [name, value] : workstationWatchSettings(serverVersion))
        calls << "set_config('" + name + "', '" + value + "', false)";
    return "SELECT " + calls.join(", ");
}

namespace {

// A session's options as libpq's connect calls take them: keywords and values
// travel apart (null-ended), so no part of the address can change the others.
struct SessionKeywords {
    explicit SessionKeywords(const ServerAddress& address) : options(ServerConnection::sessionOptions(address))
    {
        for (const auto& [k, v] : options) {
            keys.push_back(k.constData());
            values.push_back(v.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
    SessionKeywords(const SessionKeywords&) = delete;
    SessionKeywords& operator=(const SessionKeywords&) = delete;

    const QList<std::pair<QByteArray, QByteArray>> options;
    std::vector<const char*> keys, values;
};

}  // namespace

namespace {

// The server databases that refused this process's last attempt to open a
// session, each with the moment from which the next attempt may begin and
// how long it has refused; all by their attempt keys (attemptKeyOf).
struct Refusals {
    std::mutex mutex;
    QHash<QByteArray, QDeadlineTimer> turn;
    QHash<QByteArray, QElapsedTimer> since;
    // Attempts under way, all of them and the background ones.
    QHash<QByteArray, int> inFlight, inFlightBackground;
    // The server that an address's sessions reached, by the key of the
    // address as named (a host name, a list of hosts, the default socket).
    QHash<QByteArray, QByteArray> reached;
};
// How often an attempt that waits for another one's outcome looks again.
constexpr qint64 kInFlightLookMs = 10;

Refusals& refusals()
{
    static Refusals* r = new Refusals;   // never destroyed: threads may open sessions while the process ends
    return *r;
}

// Where an address's sessions land, as one text: the IP address libpq is
// told to use (hostaddr), else the host as named (a name, an address, a
// socket's folder; empty: the default socket), with the port, the database
// and the user.
QByteArray landingKeyOf(const ServerAddress& a)
{
    return (QString(a.hostAddr.isEmpty() ? a.host : a.hostAddr) + QLatin1Char('\n') + QString::number(a.port) + QLatin1Char('\n') +
            a.database + QLatin1Char('\n') + a.user)
        .toUtf8();
}

}  // namespace

QByteArray attemptKeyOf(const ServerAddress& a)
{
    const QByteArray named = landingKeyOf(a);
    Refusals& r = refusals();
    std::lock_guard<std::mutex> hold(r.mutex);
    return r.reached.value(named, named);
}

SessionOpening::SessionOpening(const ServerAddress& address, bool background)
    : m_address(address), m_key(attemptKeyOf(address)), m_background(background)
{
    beginInTurn();
}

SessionOpening::~SessionOpening()
{
    landed();
    if (m_pg)
        PQfinish(m_pg);
}

void SessionOpening::landed()
{
    if (!std::exchange(m_inFlight, false))
        return;
    Refusals& r = refusals();
    std::lock_guard<std::mutex> hold(r.mutex);
    if (--r.inFlight[m_key] <= 0)
        r.inFlight.remove(m_key);
    if (m_background && --r.inFlightBackground[m_key] <= 0)
        r.inFlightBackground.remove(m_key);
}

qint64 SessionOpening::beginInTurn()
{
    {
        Refusals& r = refusals();
        std::lock_guard<std::mutex> hold(r.mutex);
        const auto it = r.turn.find(m_key);
        if (const auto s = r.since.constFind(m_key); s != r.since.cend())
            m_refusingForMs = s->elapsed();
        if (it != r.turn.end()) {
            if (const qint64 left = it->remainingTime(); left > 0)
                return left;
        }
        // Its outcome first: another attempt under way may find the
        // database refusing, and then this one waits for the turn after it.
        if ((m_background ? r.inFlight : r.inFlightBackground).value(m_key) > 0)
            return kInFlightLookMs;
        if (it != r.turn.end())
            *it = QDeadlineTimer(kRefusedAgainMs);   // the turn taken: the next one a second on
        ++r.inFlight[m_key];
        if (m_background)
            ++r.inFlightBackground[m_key];
        m_inFlight = true;
    }
    m_begun = true;
    m_turnAfter = QDeadlineTimer(kRefusedAgainMs);
    const SessionKeywords session(m_address);
    m_pg = PQconnectStartParams(session.keys.data(), session.values.data(), 0);
    if (!m_pg || PQstatus(m_pg) == CONNECTION_BAD)
        failed();
    return 0;
}

void SessionOpening::failed()
{
    m_state = State::Failed;
    landed();
    Refusals& r = refusals();
    std::lock_guard<std::mutex> hold(r.mutex);
    QDeadlineTimer& turn = r.turn[m_key];
    if (turn.deadline() < m_turnAfter.deadline())
        turn = m_turnAfter;
    if (!r.since.contains(m_key))
        r.since[m_key].start();
}

SessionOpening::State SessionOpening::step(int ms)
{
    if (m_state != State::Opening)
        return m_state;
    if (!m_begun) {
        // Its turn, while the server database refuses sessions.
        if (const qint64 left = beginInTurn(); left > 0 && ms > 0) {
            QThread::msleep(std::min<qint64>(left, ms));
            beginInTurn();
        }
        return m_state;
    }
    if (!socketReady(PQsocket(m_pg), m_polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, ms))
        return m_state;
    m_polling = PQconnectPoll(m_pg);
    if (m_polling == PGRES_POLLING_FAILED) {
        failed();
    } else if (m_polling == PGRES_POLLING_OK) {
        // Every answer is waited for by the program, never inside libpq.
        PQsetnonblocking(m_pg, 1);
        m_state = State::Open;
        landed();
        // The server it reached keys the address's attempts from now on:
        // the threads' attempts name that server by the address the
        // session reached (reachedAddress), the windows' by the address as
        // named, and the two take their turns together.
        const QByteArray to = landingKeyOf(reachedAddress(m_pg, m_address));
        Refusals& r = refusals();
        std::lock_guard<std::mutex> hold(r.mutex);
        r.turn.remove(m_key);
        r.since.remove(m_key);
        if (const QByteArray named = landingKeyOf(m_address); named != to)
            r.reached.insert(named, to);
    }
    return m_state;
}

pg_conn* SessionOpening::take()
{
    pg_conn* pg = m_pg;
    m_pg = nullptr;
    return pg;
}

pg_conn* openSession(const ServerAddress& address, qint64 timeoutMs, QString* why, bool* left)
{
    SessionOpening session(address);
    if (session.state() == SessionOpening::State::Failed)
        return session.take();
    // Its turn is waited for as the server is, told from the moment the
    // server database began to refuse: attempts in a row, each waiting a
    // second, are one wait that the user sees and can leave.
    ToldWait wait;
    const qint64 before = session.refusingForMs();
    wait.state = [before](qint64 waited) {
        return before + waited >= waits::kServerNoticeMs ? ServerWait::Waiting : ServerWait::Quiet;
    };
    wait.slice = [&](int ms) { return session.step(ms) != SessionOpening::State::Opening; };
    wait.limitMs = timeoutMs;
    switch (awaitTold(wait)) {
    case Waited::TimedOut:
        *why = QStringLiteral("timeout expired");
        return nullptr;
    case Waited::Left:
        *left = true;
        return nullptr;
    case Waited::Ready:
        break;
    }
    return session.take();
}

pg_conn* sessionWithin(const ServerAddress& address, int ms, const std::atomic_bool* stop)
{
    SessionOpening session(address, true);
    if (session.state() == SessionOpening::State::Failed)
        return nullptr;
    QDeadlineTimer until(ms);
    while (!until.hasExpired() && !(stop && stop->load())) {
        const SessionOpening::State state = session.step(50);
        if (state == SessionOpening::State::Open) {
            pg_conn* pg = session.take();
            pg_result* res = execWithin(pg, workstationWatchStatement(PQserverVersion(pg)).constData(), 0, nullptr,
                                        int(std::max<qint64>(until.remainingTime(), 1)), stop);
            const bool watched = res && PQresultStatus(res) == PGRES_TUPLES_OK;
            PQclear(res);
            if (watched)
                return pg;
            PQfinish(pg);
            return nullptr;
        }
        if (state == SessionOpening::State::Failed)
            break;
    }
    return nullptr;
}

pg_result* execWithin(pg_conn* pg, const char* sql, int count, const char* const* values, int ms,
                      const std::atomic_bool* stop)
{
    if (!PQsendQueryParams(pg, sql, count, nullptr, values, nullptr, nullptr, 0))
        return nullptr;
    QDeadlineTimer until(ms);
    for (;;) {
        const int flushed = PQflush(pg);
        if (flushed < 0)
            return nullptr;
        if (flushed == 0 && !PQisBusy(pg))
            break;
        if (until.hasExpired() || (stop && stop->load()))
            return nullptr;
        if (socketReady(PQsocket(pg), short(POLLIN | (flushed ? POLLOUT : 0)), int(std::min<qint64>(until.remainingTime(), 50)))
            && !PQconsumeInput(pg))
            return nullptr;
    }
    pg_result* last = nullptr;
    while (pg_result* res = PQgetResult(pg)) {
        PQclear(last);
        last = res;
    }
    return last;
}

}  // namespace db

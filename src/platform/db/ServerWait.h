// Waiting for the database server, inside the db library: every wait for
// the server (an answer, a new session, another thread's work) is one told
// wait (awaitTold): it waits in slices, tells the hook of the thread
// (setServerWaitHook, Server.h) how long it has waited and what for, and
// ends when what it waits for is there, when the user leaves it or at its
// limit. The public side of it is declared in Server.h.
#pragma once

#include "platform/db/Server.h"

#include <QByteArray>

#include <functional>

struct pg_conn;

namespace db {

// Tells the hook of the calling thread, if it set one; true when the user
// has left the wait (or, on another thread, once its leave flag is set).
bool tellServerWait(ServerWait state, qint64 waitedMs);

// Whether the socket is ready for `events` (poll's) within `ms`.
bool socketReady(int socket, short events, int ms);

// How a told wait ended: what it waited for is there (or can be waited for
// no further), the user left it, or its limit came first.
enum class Waited { Ready, Left, TimedOut };

// One told wait. Before each slice: `ready` (when given) is asked whether
// what is waited for is there without waiting; past `limitMs` (when not
// negative) the wait is given up; from waits::kServerLeaveAskMs on the hook
// is told `state(waited)` and asked whether the user left (first one slice
// up to that moment, then slices of 250 ms, and 50 ms past
// waits::kServerNoticeMs, so that the hook is asked and the window repaints
// often). `slice(ms)` waits at most `ms` and answers true once what is
// waited for is there. Once the hook was asked, the end is told: Ended when
// the user left or `lost` (when given) says the wait ended without its
// answer, Over otherwise. `onLeft` runs when the user left, before that.
struct ToldWait {
    std::function<bool()> ready;
    std::function<ServerWait(qint64 waitedMs)> state;
    std::function<bool(int ms)> slice;
    qint64 limitMs = -1;
    std::function<void()> onLeft;
    std::function<bool()> lost;
};
Waited awaitTold(const ToldWait& wait);

// How a wait for a session's answer ended.
struct Awaited {
    bool answered = true;   // what was sent went, and its answer can be read (or the session failed: read it)
    bool ended = false;     // left: the server took the word to end the session
};

// Waits until what was sent on `pg` has gone and its answer can be read
// without waiting, however long the server takes: a connection shown dead
// fails its socket (keepalives, tcp_user_timeout), and the user may leave
// the wait (the hook). Tells the wait after waits::kServerNoticeMs; a
// session of its own then asks the server whether the statement is at work,
// for the words only (AnswerProbe). `committing`: a COMMIT is among what was
// sent. Left: the statement is cancelled on the server and, where the server
// takes the word within waits::kServerLeaveMs, its session ended there
// (`started`: the session's start on the server).
Awaited awaitReady(pg_conn* pg, const ServerAddress& address, bool committing, const QByteArray& started);

}  // namespace db

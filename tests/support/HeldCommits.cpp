/*
 * Makes commits stall on a test server, with SQL sent over connections separate from the program's
 * own. CommitsHeld and CommitsSlow read the schema from G.cnYear when constructed, so the year
 * must be open by then; they install a trigger there and drop it in release(). CommitSettled works
 * on the server process itself: its thread polls pg_stat_activity, stops the process with a
 * signal, then waits for settle() or the destructor. Those signals only work when the server runs
 * on the same machine and may be signalled by this process.
 */
#include "support/HeldCommits.h"
#include "support/CleanUp.h"

#include "core/Context.h"
#include "platform/db/Database.h"
#include "platform/db/ServerConnection.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QTest>
#include <QThread>

#include <csignal>
#include <utility>

namespace {

// The trigger's scope: every insert statement, or the rows of the condition.
QString triggerScope(const QString& rowCondition)
{
    // WHEN can look at NEW only in a row trigger, so a condition such as NEW.Id = 5 gives FOR EACH
    // ROW WHEN (NEW.Id = 5).
    return rowCondition.isEmpty() ? QStringLiteral("FOR EACH STATEMENT")
                                  : QStringLiteral("FOR EACH ROW WHEN (%1)").arg(rowCondition);
}

}  // namespace

QFrame* StandingServerNotice()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ServerWaitNotice") && w->isVisible())
            return qobject_cast<QFrame*>(w);
    return nullptr;
}

QString YearSchema()
{
    auto rs = G.cnYear->query(QStringLiteral("SELECT current_schema()"));
    return rs.next() ? db::quoteIdentifier(rs.value(0).toString()) : QString();
}

bool NameSynchronousStandby(const QString& name)
{
    auto admin = [] { return db::Connection::openServer(TestServerAddress(), QStringLiteral("public")); };
    // Apart: ALTER SYSTEM runs outside any transaction, a script's statements share one.
    const db::ConnPtr cn = admin();
    cn->execScript(QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = '%1'").arg(name));
    cn->execScript(QStringLiteral("SELECT pg_reload_conf()"));
    // pg_reload_conf() only asks for the reload and returns before it has taken effect, hence the
    // polling.
    for (QDeadlineTimer taken(kEventWaitMs);;) {
        auto rs = admin()->query(QStringLiteral("SHOW synchronous_standby_names"));
        if (rs.next() && rs.value(0).toString() == name)
            return true;
        if (taken.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
}

db::ConnPtr InstallationAdmin()
{
    return db::Connection::openServer(TestServerAddress(db::readInstallationBackend(G.strAppPath).address.database),
                                      QStringLiteral("public"));
}

CommitsHeld::CommitsHeld(const QString& table, const QString& rowCondition) : m_schema(YearSchema()), m_table(table)
{
    // The third argument true makes the setting local to the inserting transaction, so it still
    // holds at that commit and other transactions keep theirs.
    InstallationAdmin()->execScript(QStringLiteral("CREATE FUNCTION %1.qv_test_sync() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$f$ BEGIN PERFORM set_config('synchronous_commit', 'on', true); RETURN NULL; END $f$; "
                                        "CREATE TRIGGER qv_test_sync AFTER INSERT ON %1.%2 %3 EXECUTE FUNCTION %1.qv_test_sync()")
                             .arg(m_schema, m_table, triggerScope(rowCondition)));
    m_on = NameSynchronousStandby(QStringLiteral("qv_never_answers"));
}

void CommitsHeld::release()
{
    // The flag is set before the work, so the destructor does nothing after an explicit release(),
    // even one that threw.
    if (std::exchange(m_released, true))
        return;
    InstallationAdmin()->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_sync ON %1.%2; DROP FUNCTION IF EXISTS %1.qv_test_sync()")
                             .arg(m_schema, m_table));
    NameSynchronousStandby(QString());
}

CommitsSlow::CommitsSlow(const QString& table, const QString& rowCondition) : m_schema(YearSchema()), m_table(table)
{
    // Being deferred, the trigger lets the INSERT return at once and runs at COMMIT. It fires per
    // row: two matching rows sleep 60 s.
    InstallationAdmin()->execScript(QStringLiteral("CREATE FUNCTION %1.qv_test_slow() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$f$ BEGIN PERFORM pg_sleep(30); RETURN NULL; END $f$; "
                                        "CREATE CONSTRAINT TRIGGER qv_test_slow AFTER INSERT ON %1.%2 "
                                        "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW %3 EXECUTE FUNCTION %1.qv_test_slow()")
                             .arg(m_schema, m_table,
                                  rowCondition.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(rowCondition)));
}

void CommitsSlow::release()
{
    if (std::exchange(m_released, true))
        return;
    InstallationAdmin()->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_slow ON %1.%2; DROP FUNCTION IF EXISTS %1.qv_test_slow()")
                             .arg(m_schema, m_table));
}

void ReleasedAtEnd(const std::function<void()>& release, const std::source_location& where)
{
    testcleanup::Run(release, 1, 1, where);
}

int ServerSessionOf(const db::ConnPtr& cn)
{
    auto* server = dynamic_cast<db::ServerConnection*>(cn.get());
    return server ? server->sessionId() : 0;
}

CommitSettled::CommitSettled(int pid, const QString& condition) : m_pid(pid)
{
    m_thread = std::thread([this, condition] {
        // An exception leaving a thread's function would end the whole program, so a database
        // error becomes a warning.
        try {
            watch(condition);
        } catch (const db::DbError& e) {
            qWarning("the commit's session could not be watched: %s", e.what());
        }
    });
}

void CommitSettled::watch(const QString& condition)
{
    auto admin = db::Connection::openServer(TestServerAddress(), QStringLiteral("public"));
    for (QDeadlineTimer until(kEventWaitMs); !m_stopped.load();) {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_quit)
                return;
        }
        auto rs = admin->query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER) AND ") + condition,
                               {m_pid});
        // Only a delivered signal counts as stopped; otherwise polling goes on until the limit,
        // after which settle() has no effect.
        if (rs.next() && ::kill(m_pid, SIGSTOP) == 0)
            m_stopped = true;
        else if (until.hasExpired())
            return;
        else
            QThread::msleep(kPollMs);
    }
    std::unique_lock<std::mutex> hold(m_mutex);
    // The predicate is tested before sleeping, so a settle() that came earlier is not lost. With
    // both flags set, settling wins.
    m_told.wait(hold, [this] { return m_settle || m_quit; });
    if (!m_settle)
        return;   // let run by the destructor
    // Unlocked so that settle() and the destructor need not wait for the server's answer.
    hold.unlock();
    // The end is asked while it is stopped: it takes it first thing once it runs.
    admin->query(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), {m_pid}).next();
    ::kill(m_pid, SIGCONT);
    m_settled = true;
}

// Only leaves the request and returns; settled() turns true later, from the thread.
void CommitSettled::settle()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    m_settle = true;
    m_told.notify_all();
}

CommitSettled::~CommitSettled()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_quit = true;
        m_told.notify_all();
    }
    // Joined first, so both flags are final when read. A process stopped but not settled, also
    // after a failed query, is continued here.
    m_thread.join();
    if (m_stopped.load() && !m_settled.load())
        ::kill(m_pid, SIGCONT);
}

#include "support/HeldCommits.h"

#include "core/Context.h"
#include "platform/db/Database.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QThread>

#include <utility>

namespace {

// The trigger's scope: every insert statement, or the rows of the condition.
QString triggerScope(const QString& rowCondition)
{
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
    for (QDeadlineTimer taken(kEventWaitMs);;) {
        auto rs = admin()->query(QStringLiteral("SHOW synchronous_standby_names"));
        if (rs.next() && rs.value(0).toString() == name)
            return true;
        if (taken.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
}

CommitsHeld::CommitsHeld(const QString& table, const QString& rowCondition) : m_schema(YearSchema()), m_table(table)
{
    G.cnYear->execScript(QStringLiteral("CREATE FUNCTION %1.qv_test_sync() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$f$ BEGIN PERFORM set_config('synchronous_commit', 'on', true); RETURN NULL; END $f$; "
                                        "CREATE TRIGGER qv_test_sync AFTER INSERT ON %1.%2 %3 EXECUTE FUNCTION %1.qv_test_sync()")
                             .arg(m_schema, m_table, triggerScope(rowCondition)));
    m_on = NameSynchronousStandby(QStringLiteral("qv_never_answers"));
}

void CommitsHeld::release()
{
    if (std::exchange(m_released, true))
        return;
    G.cnYear->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_sync ON %1.%2; DROP FUNCTION IF EXISTS %1.qv_test_sync()")
                             .arg(m_schema, m_table));
    NameSynchronousStandby(QString());
}

CommitsSlow::CommitsSlow(const QString& table, const QString& rowCondition) : m_schema(YearSchema()), m_table(table)
{
    G.cnYear->execScript(QStringLiteral("CREATE FUNCTION %1.qv_test_slow() RETURNS trigger LANGUAGE plpgsql AS "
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
    G.cnYear->execScript(QStringLiteral("DROP TRIGGER IF EXISTS qv_test_slow ON %1.%2; DROP FUNCTION IF EXISTS %1.qv_test_slow()")
                             .arg(m_schema, m_table));
}

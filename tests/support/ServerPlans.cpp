/*
 * Finds the statement that a piece of work prepared and asks the server for its plan.
 * PreparedDuring compares the session's prepared names before and after the work; the name it
 * returns goes to ExplainPrepared on the same connection, since a prepared statement belongs to
 * its session.
 */
#include "support/ServerPlans.h"

#include "platform/db/Server.h"

#include <QStringList>

QString PreparedDuring(const db::ConnPtr& cn, const std::function<void()>& run)
{
    // The names' own statement is prepared at its first run, before `run`.
    auto names = [&] {
        QStringList out;
        for (auto rs = cn->query(QStringLiteral("SELECT name FROM pg_prepared_statements")); rs.next();)
            out << rs.value(0).toString();
        return out;
    };
    const QStringList before = names();
    run();
    QStringList added = names();
    for (const QString& n : before)
        added.removeAll(n);
    // With "a" before and "a", "b" after, "b" is left; a statement that was prepared earlier and
    // only reused adds no name, so the result is empty.
    return added.size() == 1 ? added.first() : QString();
}

QString ExplainPrepared(const db::ConnPtr& cn, const QString& name, const QVariantList& values, const QString& options)
{
    QStringList literals;
    for (const QVariant& v : values) {
        switch (v.metaType().id()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            literals << QString::number(v.toLongLong());
            break;
        case QMetaType::Double:
            // Seventeen significant digits bring a double back unchanged.
            literals << QString::number(v.toDouble(), 'g', 17);
            break;
        default:
            literals << QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        }
    }
    QString plan;
    auto rs = cn->query(QStringLiteral("EXPLAIN %1EXECUTE %2(%3)")
                            .arg(options.isEmpty() ? QString() : QLatin1Char('(') + options + QStringLiteral(") "),
                                 db::quoteIdentifier(name), literals.join(QStringLiteral(", "))));
    while (rs.next())
        plan += rs.value(0).toString() + QLatin1Char('\n');
    return plan;
}

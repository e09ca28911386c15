// A server session of libpq's own, for the statements of a test (another
// role's doings, an administrator's): none of the program's look at the
// schemas of its path, nor the take-back of rights that an owner's session
// does as it opens a schema.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <vector>

class RawSession {
public:
    explicit RawSession(const db::ServerAddress& address)
    {
        std::vector<QByteArray> keys, values;
        for (const auto& [k, v] : db::ServerConnection::sessionOptions(address)) {
            keys.push_back(k);
            values.push_back(v);
        }
        std::vector<const char*> k, v;
        for (size_t i = 0; i < keys.size(); ++i) {
            k.push_back(keys[i].constData());
            v.push_back(values[i].constData());
        }
        k.push_back(nullptr);
        v.push_back(nullptr);
        m_pg = PQconnectdbParams(k.data(), v.data(), 0);
        if (PQstatus(m_pg) != CONNECTION_OK)
            throw db::DbError(db::ErrorKind::CannotOpen, 14, QString::fromUtf8(PQerrorMessage(m_pg)));
        exec(QStringLiteral("SET search_path TO public"));
    }
    ~RawSession() { PQfinish(m_pg); }
    pg_conn* handle() const { return m_pg; }
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;

    // Runs the statements; the first value of the last one's first row.
    // Throws db::DbError (kind Other) with the server's words when one fails.
    QString exec(const QString& sql)
    {
        pg_result* res = PQexec(m_pg, sql.toUtf8().constData());
        const auto st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString why = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            PQclear(res);
            throw db::DbError(db::ErrorKind::Other, 1, why);
        }
        const QString value = st == PGRES_TUPLES_OK && PQntuples(res) > 0 ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
        PQclear(res);
        return value;
    }

    // The first value of every row of the last statement, one a line.
    QString execLines(const QString& sql)
    {
        pg_result* res = PQexec(m_pg, sql.toUtf8().constData());
        QString out;
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            const QString why = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            PQclear(res);
            throw db::DbError(db::ErrorKind::Other, 1, why);
        }
        for (int row = 0; row < PQntuples(res); ++row)
            out += QString::fromUtf8(PQgetvalue(res, row, 0)) + QLatin1Char('\n');
        PQclear(res);
        return out;
    }

private:
    pg_conn* m_pg = nullptr;
};

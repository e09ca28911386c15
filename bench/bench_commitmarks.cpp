// What a commit's mark costs a write transaction on a server, and whether
// that cost grows with the installation. A scratch database holds a schema
// with a table t and, later, TABLES more tables (the catalogue rows that a
// test of the role's rights over the schema would read). Two roles that
// work on the schema write one row a transaction through the program's
// connections, in turn, ROUNDS times: one marks its commits, the other may
// not run the mark's function, so its commits go without (the same BEGIN
// question and round trips otherwise); beside them the least work that
// such a write takes, a plain session's BEGIN, INSERT and COMMIT. The same
// for a write transaction that writes nothing (the program's BEGIN, its
// question and its COMMIT, against a plain BEGIN and COMMIT). Every time is
// of the whole transaction, its BEGIN included. Printed: the medians and
// their ratios, taken moments apart in each round; and the buffers that
// the mark touches at the server (EXPLAIN (ANALYZE, BUFFERS) of the mark's
// call after a write), for a session's first mark and for a later one,
// before and after the TABLES are made, which load does not move. The
// verdict: a later mark touches no more buffers with the TABLES than
// without, but for a level an index of the catalogue may grow (no
// catalogue read grows with the installation at each commit).
//
// usage: scripts/test-server.sh build/bench/bench_commitmarks [TABLES [ROUNDS]]
#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "support/RawSession.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kMarking = QStringLiteral("qv_bench_marking");
const QString kUnmarked = QStringLiteral("qv_bench_unmarked");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One row written and committed by `cn`: its time in milliseconds.
double writeOne(const db::ConnPtr& cn, int key)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr(cn);
    cn->exec(QStringLiteral("INSERT INTO t (k, v) VALUES (?, 1)"), {key});
    tr.commit();
    return double(t.nsecsElapsed()) / 1e6;
}

// An empty write transaction of `cn`'s: its time in milliseconds.
double writeNothing(const db::ConnPtr& cn)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr(cn);
    tr.commit();
    return double(t.nsecsElapsed()) / 1e6;
}

// The least work of a write transaction (a plain session's own statements,
// one round trip each): with `key`, one row written; without, nothing.
double plainWrite(pg_conn* pg, int key)
{
    QElapsedTimer t;
    t.start();
    PQclear(PQexec(pg, "BEGIN"));
    if (key > 0)
        PQclear(PQexec(pg, QStringLiteral("INSERT INTO t (k, v) VALUES (%1, 1)").arg(key).toUtf8().constData()));
    PQclear(PQexec(pg, "COMMIT"));
    return double(t.nsecsElapsed()) / 1e6;
}

// The shared buffers that a mark of the session `pg` touches after a write
// of its own (its first or a later one), at the server.
int markBuffers(pg_conn* pg, int key)
{
    auto one = [&](const QString& sql) {
        pg_result* res = PQexec(pg, sql.toUtf8().constData());
        const QString value = PQntuples(res) > 0 ? QString::fromUtf8(PQgetvalue(res, 0, 0)) : QString();
        PQclear(res);
        return value;
    };
    one(QStringLiteral("BEGIN"));
    one(QStringLiteral("INSERT INTO t (k, v) VALUES (%1, 1)").arg(key));
    const QString nsp = one(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = 'marks'"));
    const QString start = one(QStringLiteral("SELECT CAST(round(extract(epoch FROM backend_start) * 1000000) AS bigint) "
                                             "FROM pg_stat_activity WHERE pid = pg_backend_pid()"));
    pg_result* res = PQexec(pg, QStringLiteral("EXPLAIN (ANALYZE, BUFFERS, TIMING OFF, COSTS OFF) SELECT qv_marks.mark(%1, %2, %3)")
                                    .arg(nsp, start)
                                    .arg(key)
                                    .toUtf8()
                                    .constData());
    int buffers = -1;
    static const QRegularExpression hit(QStringLiteral(R"(Buffers: shared hit=(\d+)(?: read=(\d+))?)"));
    for (int row = 0; row < PQntuples(res) && buffers < 0; ++row) {
        const auto m = hit.match(QString::fromUtf8(PQgetvalue(res, row, 0)));
        if (m.hasMatch())
            buffers = m.captured(1).toInt() + m.captured(2).toInt();
    }
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%s", PQresultErrorMessage(res));
    PQclear(res);
    one(QStringLiteral("COMMIT"));
    return buffers;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestOnServer()) {
        std::printf("bench_commitmarks: runs on a server (scripts/test-server.sh build/bench/bench_commitmarks)\n");
        return 0;
    }
    const int tables = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 400;
    ScratchFolder dir;
    const db::ServerAddress owner = db::readInstallationBackend(dir.path()).address;
    auto cn = db::Connection::openServer(owner, QStringLiteral("marks"), db::Connection::Mode::CreateIfMissing);
    cn->execScript(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)"));
    auto admin = db::Connection::openServer(owner, QStringLiteral("public"));
    for (const QString& role : {kMarking, kUnmarked})
        admin->execScript(QStringLiteral("DO $d$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $d$; "
                                         "GRANT USAGE ON SCHEMA marks TO %1; "
                                         "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA marks TO %1")
                              .arg(role));
    admin->execScript(QStringLiteral("REVOKE EXECUTE ON FUNCTION qv_marks.mark(oid, bigint, bigint) FROM PUBLIC; "
                                     "GRANT EXECUTE ON FUNCTION qv_marks.mark(oid, bigint, bigint) TO %1")
                          .arg(kMarking));
    auto addressOf = [&](const QString& role) {
        db::ServerAddress a = owner;
        a.user = role;
        return a;
    };
    auto as = [&](const QString& role) { return db::Connection::openServer(addressOf(role), QStringLiteral("marks")); };

    // The buffers of a first and a later mark, before the tables are made
    // and after, each in a session of its own.
    int key = 1000000;
    auto buffersOf = [&](int& first, int& later) {
        RawSession one(addressOf(kMarking));
        one.exec(QStringLiteral("SET search_path TO marks, public"));
        first = markBuffers(one.handle(), ++key);
        markBuffers(one.handle(), ++key);
        later = markBuffers(one.handle(), ++key);
    };
    int firstSmall = 0, laterSmall = 0, firstLarge = 0, laterLarge = 0;
    buffersOf(firstSmall, laterSmall);
    std::printf("making %d tables...\n", tables);
    std::fflush(stdout);
    cn->execScript(QStringLiteral("DO $d$ BEGIN FOR i IN 1..%1 LOOP "
                                  "EXECUTE format('CREATE TABLE marks.filler%s (a integer PRIMARY KEY, b text)', i); END LOOP; END $d$")
                       .arg(tables));
    buffersOf(firstLarge, laterLarge);

    // The timed rounds: the two roles in turn, the one first changing at
    // each round.
    auto marking = as(kMarking), unmarked = as(kUnmarked);
    RawSession plainOne(addressOf(kMarking));
    plainOne.exec(QStringLiteral("SET search_path TO marks, public"));
    pg_conn* plain = plainOne.handle();
    for (int i = 0; i < 20; ++i) {   // warm
        writeOne(marking, ++key);
        writeOne(unmarked, ++key);
        plainWrite(plain, ++key);
        writeNothing(marking);
        plainWrite(plain, 0);
    }
    std::vector<double> withMark, without, diffs, least, empty, emptyLeast;
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        if (r % 2 == 0) {
            a = writeOne(marking, ++key);
            b = writeOne(unmarked, ++key);
            least.push_back(plainWrite(plain, ++key));
            empty.push_back(writeNothing(marking));
            emptyLeast.push_back(plainWrite(plain, 0));
        } else {
            emptyLeast.push_back(plainWrite(plain, 0));
            empty.push_back(writeNothing(marking));
            least.push_back(plainWrite(plain, ++key));
            b = writeOne(unmarked, ++key);
            a = writeOne(marking, ++key);
        }
        withMark.push_back(a);
        without.push_back(b);
        diffs.push_back(a - b);
    }
    auto rs = admin->query(QStringLiteral("SELECT count(*) FROM qv_marks.commits c JOIN pg_roles r ON r.oid = c.writer "
                                          "WHERE r.rolname = ?"),
                           {kUnmarked});
    rs.next();
    const qint64 unmarkedRows = rs.value(0).toLongLong();
    rs = db::Recordset();
    std::printf("tables in the schema: %d (rounds %d)\n", tables, rounds);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("write transaction, median: with its mark %.3f ms, without %.3f ms; the pairs' difference %.3f ms, ratio %.2f\n",
                median(withMark), median(without), median(diffs), ratio(median(withMark), median(without)));
    std::printf("the least work of a one-row write (BEGIN, INSERT, COMMIT) %.3f ms: the program's with its mark x%.2f\n",
                median(least), ratio(median(withMark), median(least)));
    std::printf("a write transaction that writes nothing: the program's %.3f ms, the least work (BEGIN, COMMIT) %.3f ms, x%.2f\n",
                median(empty), median(emptyLeast), ratio(median(empty), median(emptyLeast)));
    std::printf("mark buffers: a session's first %d (%d with the tables), a later one %d (%d with the tables)\n", firstSmall,
                firstLarge, laterSmall, laterLarge);
    const bool flat = laterSmall > 0 && laterLarge <= laterSmall + 2 && unmarkedRows == 0;
    std::printf("verdict: %s\n", flat ? "flat (a later mark reads nothing that grows with the installation)" : "NOT FLAT");
    marking.reset();
    unmarked.reset();
    cn.reset();
    db::closeIdleSessions(owner.database);
    for (const QString& role : {kMarking, kUnmarked})
        admin->execScript(QStringLiteral("DROP OWNED BY %1").arg(role));
    admin.reset();
    return flat ? 0 : 1;
}

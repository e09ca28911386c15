// What opening a server session costs, and whether that cost grows with
// what other roles own elsewhere in the database. A scratch database holds
// a company's six schemas as the program makes them (masters, year, extra
// data, settings, users, the reports' work store). Timed, ROUNDS times
// each: a session of the year opened while the process has found its
// schemas safe (the later sessions of a company: from the idle pool, and
// new), one that looks at them first (the first session of a schema after
// a company is chosen), and a company's opening (its six schemas looked at
// and opened, as at a company choice); then a role that works on the
// installation makes TABLES tables in a schema of its own (on no path of
// the program's) and everything is timed again. Printed: the medians and
// their ratios, and the shared buffers that the look at the year's schemas
// reads at the server (EXPLAIN (ANALYZE, BUFFERS)), which load does not
// move. The verdict: the look reads as many buffers beside the TABLES as
// without (nothing it reads grows with objects off the path).
//
// usage: scripts/test-server.sh build/bench/bench_sessionopen [TABLES [ROUNDS]]
#include "platform/db/Database.h"
#include "platform/db/SchemaPath.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "schema/Schema.h"
#include "support/RawSession.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kOther = QStringLiteral("qv_bench_other");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// `what` timed: milliseconds.
double timed(const std::function<void()>& what)
{
    QElapsedTimer t;
    t.start();
    what();
    return double(t.nsecsElapsed()) / 1e6;
}

// The shared buffers that the look at `schema`'s path reads at the server.
int lookBuffers(RawSession& raw, const QString& schema)
{
    QString sql = db::pathProblemsSql(true);
    sql.replace(QStringLiteral(":schemas"), db::quoteLiteral(db::schemaArray({schema})));
    raw.exec(QStringLiteral("SET search_path TO pg_catalog, pg_temp"));
    // The plan's first line is the whole statement's.
    const QString plan = raw.execLines(QStringLiteral("EXPLAIN (ANALYZE, BUFFERS, TIMING OFF, COSTS OFF, SUMMARY OFF) SELECT %1").arg(sql));
    static const QRegularExpression hit(QStringLiteral(R"(Buffers: shared hit=(\d+)(?: read=(\d+))?)"));
    const auto m = hit.match(plan);
    return m.hasMatch() ? m.captured(1).toInt() + m.captured(2).toInt() : -1;
}

struct Figures {
    double pooled = 0, fresh = 0, lookedPooled = 0, lookedFresh = 0, company = 0;
    int buffers = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestOnServer()) {
        std::printf("bench_sessionopen: runs on a server (scripts/test-server.sh build/bench/bench_sessionopen)\n");
        return 0;
    }
    const int tables = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 40;
    ScratchFolder dir;
    const db::ServerAddress owner = db::readInstallationBackend(dir.path()).address;
    // The company's schemas, made by the program's own statements.
    const std::vector<std::pair<QString, schema::DbKind>> files{
        {QStringLiteral("M1.sdb"), schema::DbKind::Mst},   {QStringLiteral("Y1.mdb"), schema::DbKind::Year},
        {QStringLiteral("F1.sdb"), schema::DbKind::F},     {QStringLiteral("X1.sdb"), schema::DbKind::Set},
        {QStringLiteral("S1.sdb"), schema::DbKind::Sec},   {QStringLiteral("DataWork.mdb"), schema::DbKind::Work}};
    for (const auto& [file, kind] : files)
        schema::openDb(dir.filePath(file), kind, true);
    auto admin = db::Connection::openServer(owner, QStringLiteral("public"));
    admin->execScript(QStringLiteral("DO $d$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $d$; "
                                     "CREATE SCHEMA IF NOT EXISTS other AUTHORIZATION %1")
                          .arg(kOther));
    RawSession raw(owner);

    auto open = [&] { db::Connection::openServer(owner, QStringLiteral("y1")); };
    auto measure = [&] {
        Figures f;
        std::vector<double> pooled, fresh, lookedPooled, lookedFresh, company;
        open();   // found safe, and a session kept idle
        for (int r = 0; r < rounds; ++r) {
            pooled.push_back(timed(open));
            db::closeIdleSessions(owner.database);
            fresh.push_back(timed(open));
            lookedPooled.push_back(timed([&] {
                db::checkPathsAgain();
                open();
            }));
            db::closeIdleSessions(owner.database);
            lookedFresh.push_back(timed([&] {
                db::checkPathsAgain();
                open();
            }));
            // A company chosen: every one of its schemas looked at and opened, all open at once.
            QStringList paths;
            for (const auto& [file, kind] : files)
                paths << dir.filePath(file);
            company.push_back(timed([&] {
                db::checkPathsAgain(paths);
                std::vector<db::ConnPtr> all;
                for (const auto& [file, kind] : files)
                    all.push_back(db::Connection::open(dir.filePath(file)));
            }));
        }
        f.pooled = median(pooled);
        f.fresh = median(fresh);
        f.lookedPooled = median(lookedPooled);
        f.lookedFresh = median(lookedFresh);
        f.company = median(company);
        f.buffers = lookBuffers(raw, QStringLiteral("y1"));
        return f;
    };
    const Figures without = measure();
    std::printf("making %d tables of another role...\n", tables);
    std::fflush(stdout);
    {
        db::ServerAddress other = owner;
        other.user = kOther;
        RawSession(other).exec(QStringLiteral("DO $d$ BEGIN FOR i IN 1..%1 LOOP "
                                              "EXECUTE format('CREATE TABLE other.filler%s (a integer PRIMARY KEY, b text)', i); "
                                              "END LOOP; END $d$")
                                   .arg(tables));
    }
    const Figures beside = measure();
    auto line = [&](const char* what, double a, double b) {
        std::printf("%-58s %8.3f ms %8.3f ms  x%.2f\n", what, a, b, a > 0 ? b / a : 0.0);
    };
    std::printf("medians of %d rounds                                        without   beside %d tables\n", rounds, tables);
    line("a session of a schema found safe, from the idle pool", without.pooled, beside.pooled);
    line("a session of a schema found safe, new", without.fresh, beside.fresh);
    line("a session that looks at its schemas first, from the pool", without.lookedPooled, beside.lookedPooled);
    line("a session that looks at its schemas first, new", without.lookedFresh, beside.lookedFresh);
    line("a company's six schemas looked at and opened", without.company, beside.company);
    std::printf("the look's buffers at the server: %d without, %d beside the tables\n", without.buffers, beside.buffers);
    // (A few buffers more where an index of the catalogue grew a level.)
    const bool flat = without.buffers > 0 && beside.buffers <= without.buffers + without.buffers / 50 + 8;
    std::printf("verdict: %s\n", flat ? "flat (the look reads nothing of what other roles own off the path)" : "NOT FLAT");
    admin->execScript(QStringLiteral("DROP SCHEMA other CASCADE; DROP OWNED BY %1").arg(kOther));
    admin.reset();
    db::closeIdleSessions(owner.database);
    return flat ? 0 : 1;
}

// What opening a server session costs, and whether that cost grows with
// what other roles own elsewhere in the database. Two scratch databases of
// one server each hold a company's six schemas as the program makes them
// (masters, year, extra data, settings, users, the reports' work store);
// in the second a role that works on the installation has made TABLES
// tables in a schema of its own (on no path of the program's). The
// server's shared catalogue (its record of every database's owners) is the
// same for both, so only what the look reads of the database itself can
// differ. Timed, ROUNDS times each, the two databases taking turns round by
// round (a busy moment of the machine falls on both alike): a session of
// the year opened while the process has found its schemas safe (the later
// sessions of a company: from the idle pool, and new), one that looks at
// them first (the first session of a schema after a company is chosen),
// and a company's opening (its six schemas looked at and opened, as at a
// company choice). Printed: the medians and their ratios, and the shared
// buffers that the look at the year's schemas reads at the server
// (EXPLAIN (ANALYZE, BUFFERS)), which load does not move. The verdict: the
// look reads as many buffers beside the TABLES as without (nothing it
// reads grows with objects off the path).
//
// usage: scripts/test-server.sh build/bench/bench_sessionopen [TABLES [ROUNDS]]
#include "platform/db/Database.h"
#include "platform/db/SchemaPath.h"
#include "platform/db/Server.h"
#include "platform/db/ServerConnection.h"
#include "schema/Schema.h"
#include "OtherRoleTables.h"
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

// The times of one database's rounds.
struct Times {
    std::vector<double> pooled, fresh, lookedPooled, lookedFresh, company;
    Figures medians(int buffers) const
    {
        return Figures{median(pooled), median(fresh), median(lookedPooled), median(lookedFresh), median(company), buffers};
    }
};

// A company's six schemas, made by the program's own statements.
const std::vector<std::pair<QString, schema::DbKind>> kFiles{
    {QStringLiteral("M1.sdb"), schema::DbKind::Mst}, {QStringLiteral("Y1.mdb"), schema::DbKind::Year},
    {QStringLiteral("F1.sdb"), schema::DbKind::F},   {QStringLiteral("X1.sdb"), schema::DbKind::Set},
    {QStringLiteral("S1.sdb"), schema::DbKind::Sec}, {QStringLiteral("DataWork.mdb"), schema::DbKind::Work}};

// One round in the database of `dir`.
void round(const ScratchFolder& dir, Times& t)
{
    const db::ServerAddress owner = db::readInstallationBackend(dir.path()).address;
    auto open = [&] { db::Connection::openServer(owner, QStringLiteral("y1")); };
    db::checkPathsAgain();
    open();   // found safe, and a session kept idle
    t.pooled.push_back(timed(open));
    db::closeIdleSessions(owner.database);
    t.fresh.push_back(timed(open));
    t.lookedPooled.push_back(timed([&] {
        db::checkPathsAgain();
        open();
    }));
    db::closeIdleSessions(owner.database);
    t.lookedFresh.push_back(timed([&] {
        db::checkPathsAgain();
        open();
    }));
    // A company chosen: every one of its schemas looked at and opened, all open at once.
    QStringList paths;
    for (const auto& [file, kind] : kFiles)
        paths << dir.filePath(file);
    t.company.push_back(timed([&] {
        db::checkPathsAgain(paths);
        std::vector<db::ConnPtr> all;
        for (const auto& [file, kind] : kFiles)
            all.push_back(db::Connection::open(dir.filePath(file)));
    }));
    db::closeIdleSessions(owner.database);
}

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
    ScratchFolder plain, crowded;
    for (const ScratchFolder* dir : {&plain, &crowded})
        for (const auto& [file, kind] : kFiles)
            schema::openDb(dir->filePath(file), kind, true);
    const db::ServerAddress owner = db::readInstallationBackend(crowded.path()).address;
    MakeTablesOfAnotherRole(owner, kOther, QStringLiteral("other"), tables);
    Times without, beside;
    for (int r = 0; r < rounds; ++r) {
        // Turn about, each starting every other round.
        if (r % 2 == 0) {
            round(plain, without);
            round(crowded, beside);
        } else {
            round(crowded, beside);
            round(plain, without);
        }
    }
    RawSession rawPlain(db::readInstallationBackend(plain.path()).address), rawCrowded(owner);
    const Figures a = without.medians(lookBuffers(rawPlain, QStringLiteral("y1")));
    const Figures b = beside.medians(lookBuffers(rawCrowded, QStringLiteral("y1")));
    auto line = [&](const char* what, double x, double y) {
        std::printf("%-58s %8.3f ms %8.3f ms  x%.2f\n", what, x, y, x > 0 ? y / x : 0.0);
    };
    std::printf("medians of %d rounds, taking turns                          without   beside %d tables\n", rounds, tables);
    line("a session of a schema found safe, from the idle pool", a.pooled, b.pooled);
    line("a session of a schema found safe, new", a.fresh, b.fresh);
    line("a session that looks at its schemas first, from the pool", a.lookedPooled, b.lookedPooled);
    line("a session that looks at its schemas first, new", a.lookedFresh, b.lookedFresh);
    line("a company's six schemas looked at and opened", a.company, b.company);
    std::printf("the look's buffers at the server: %d without, %d beside the tables\n", a.buffers, b.buffers);
    // (A few buffers more where an index of the database's catalogue grew a level.)
    const bool flat = a.buffers > 0 && b.buffers <= a.buffers + a.buffers / 50 + 8;
    std::printf("verdict: %s\n", flat ? "flat (the look reads nothing of what other roles own off the path)" : "NOT FLAT");
    DropTablesOfAnotherRole(owner, kOther, QStringLiteral("other"));
    db::closeIdleSessions();
    return flat ? 0 : 1;
}

// What a workstation's login costs the database server: the program started
// on a demo installation on the server (its own stores opened, the company
// chooser shown), the demo's year chosen (every file of the company opened,
// the login window shown) and the supervisor logged in, each round a new
// start with no session kept from the round before, as a workstation that
// starts the program has none. Read from the server's own statistics
// (pg_stat_statements, which the server must load: see usage): the time the
// server spent planning and running the program's statements, how many it
// ran, how many sessions opened, and how many of the statements were the
// look at a company's schemas (SchemaPath.h) and the read of the commit
// marks' fitness. Two copies of the installation take turns round by round,
// the second beside TABLES tables of another role in a schema of its own.
// The figures of each round are printed with the medians, and the costliest
// statements of the last; the verdict holds the login's server time to
// GOAL ms and the looks to one at the start and one at the company choice.
//
// usage (one line):
//   QV_TEST_SERVER_SETTINGS="-c shared_preload_libraries=pg_stat_statements -c pg_stat_statements.track_planning=on"
//   scripts/test-server.sh build/bench/bench_login [ROUNDS [TABLES [GOAL]]]
#include "core/Context.h"
#include "core/MDIInv.h"
#include "core/frmLoginInv.h"
#include "core/frmSelAccInv.h"
#include "platform/db/Database.h"
#include "platform/db/Server.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"
#include "OtherRoleTables.h"
#include "support/RawSession.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kOther = QStringLiteral("qv_bench_login_other");

struct Round {
    double serverMs = 0;   // planning and running, the program's statements
    qint64 statements = 0, looks = 0, marksReads = 0, sessions = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The statistics of the installation's database since the last reset: the
// statements of the program's sessions (application_name quorvel cannot be
// told apart there, so the bench's own questions are left out by their text).
Round readRound(RawSession& raw, const QString& database)
{
    Round r;
    const QString where = QStringLiteral("s.dbid = (SELECT oid FROM pg_database WHERE datname = %1) "
                                         "AND s.query NOT LIKE '%pg_stat_statements%'")
                              .arg(db::quoteLiteral(database));
    r.serverMs = raw.exec(QStringLiteral("SELECT coalesce(sum(s.total_plan_time + s.total_exec_time), 0) FROM pg_stat_statements s WHERE %1").arg(where)).toDouble();
    r.statements = raw.exec(QStringLiteral("SELECT coalesce(sum(s.calls), 0) FROM pg_stat_statements s WHERE %1").arg(where)).toLongLong();
    // The look asks after default privileges; the marks' read after the clean function's arguments.
    r.looks = raw.exec(QStringLiteral("SELECT coalesce(sum(s.calls), 0) FROM pg_stat_statements s WHERE %1 AND s.query LIKE '%pg_default_acl%'").arg(where)).toLongLong();
    r.marksReads = raw.exec(QStringLiteral("SELECT coalesce(sum(s.calls), 0) FROM pg_stat_statements s WHERE %1 AND s.query LIKE '%k.proargtypes%'").arg(where)).toLongLong();
    r.sessions = raw.exec(QStringLiteral("SELECT coalesce(sum(s.calls), 0) FROM pg_stat_statements s WHERE %1 AND s.query LIKE 'SET client_min_messages%'").arg(where)).toLongLong();
    return r;
}

// One start, company choice and login; false when a step did not come.
bool loginOnce(const TestInstallation& inst)
{
    ResetContext();
    G.strAppPath = inst.folder();
    InitGlobals();
    MDIInv w;
    if (!w.FormLoad())
        return false;
    w.show();
    w.ShowStartWindow();
    auto* chooser = w.findChild<frmSelAccInv*>();
    if (!chooser)
        return false;
    auto* tree = static_cast<ui::TreeView*>(chooser->findChild<QTreeWidget*>(QStringLiteral("TvwNewOld")));
    tree->setCurrentItem(tree->node(QStringLiteral("O%1").arg(inst.demo().oldId)));
    if (!chooser->cmdOk_Click())
        return false;
    auto* login = w.findChild<frmLoginInv*>();
    if (!login)
        return false;
    login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(QStringLiteral("su"));
    login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QString::fromLatin1(TestInstallation::kPassword));
    const bool in = login->cmdOk_Click();
    ResetContext();
    return in && true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!TestOnServer()) {
        std::printf("bench_login: runs on a server (see the usage at the top of bench/bench_login.cpp)\n");
        return 0;
    }
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    const int tables = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3000;
    const double goal = argc > 3 ? QString::fromLocal8Bit(argv[3]).toDouble() : 100.0;
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        if (!r.text.startsWith(QLatin1String("Welcome")))
            std::fprintf(stderr, "unexpected message: %s\n", qPrintable(r.text));
        return ui::defaultAnswer(r);
    });

    // Two copies of the demo installation; the second with the other role's tables.
    TestInstallation plain, crowded;
    const db::ServerAddress plainAddress = db::readInstallationBackend(plain.folder()).address;
    const db::ServerAddress crowdedAddress = db::readInstallationBackend(crowded.folder()).address;
    RawSession raw(plainAddress);
    raw.exec(QStringLiteral("SET client_min_messages = warning"));
    try {
        for (const db::ServerAddress& a : {plainAddress, crowdedAddress})
            RawSession(a).exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
        raw.exec(QStringLiteral("SELECT pg_stat_statements_reset()"));
    } catch (const db::DbError& e) {
        std::printf("bench_login: the server does not keep statement statistics (%s); see the usage at the top of "
                    "bench/bench_login.cpp\n",
                    qPrintable(e.description()));
        return 1;
    }
    MakeTablesOfAnotherRole(crowdedAddress, kOther, QStringLiteral("other"), tables);

    // One login on `inst`, its figures printed; with `top`, the costliest statements too.
    auto measure = [&](const TestInstallation& inst, const char* title, int i, bool top) {
        const QString database = db::readInstallationBackend(inst.folder()).address.database;
        ResetContext();
        db::closeIdleSessions();
        raw.exec(QStringLiteral("SELECT pg_stat_statements_reset()"));
        if (!loginOnce(inst)) {
            std::printf("bench_login: the login did not come\n");
            std::exit(1);
        }
        db::closeIdleSessions();
        const Round r = readRound(raw, database);
        std::printf("  %s round %2d: %7.2f ms of server time, %lld statements, %lld sessions, %lld looks, %lld reads of the marks\n",
                    title, i + 1, r.serverMs, r.statements, r.sessions, r.looks, r.marksReads);
        if (top) {
            // Where the time went: the costliest statements.
            std::printf("%s", qPrintable(raw.execLines(QStringLiteral(
                "SELECT to_char(s.total_plan_time, 'FM9990.00') || ' + ' || to_char(s.total_exec_time, 'FM9990.00') || ' ms, ' "
                "|| s.calls || 'x: ' || left(regexp_replace(s.query, '\\s+', ' ', 'g'), 110) FROM pg_stat_statements s "
                "WHERE s.query NOT LIKE '%pg_stat_statements%' ORDER BY s.total_plan_time + s.total_exec_time DESC LIMIT 12"))));
        }
        std::fflush(stdout);
        return r;
    };
    // The two installations take turns round by round, each starting every other round.
    std::vector<double> withoutMs, besideMs;
    Round lastWithout, lastBeside;
    for (int i = 0; i < rounds; ++i) {
        const bool top = i == rounds - 1;
        if (i % 2 == 0) {
            lastWithout = measure(plain, "without", i, top);
            lastBeside = measure(crowded, "beside ", i, top);
        } else {
            lastBeside = measure(crowded, "beside ", i, top);
            lastWithout = measure(plain, "without", i, top);
        }
        withoutMs.push_back(lastWithout.serverMs);
        besideMs.push_back(lastBeside.serverMs);
    }
    DropTablesOfAnotherRole(crowdedAddress, kOther, QStringLiteral("other"));
    const double without = median(withoutMs), beside = median(besideMs);

    std::printf("a login's server time, median of %d rounds: %.2f ms without, %.2f ms beside %d tables of another role (goal %.0f ms)\n",
                rounds, without, beside, tables, goal);
    std::printf("looks at the schemas: %lld, reads of the marks: %lld, sessions: %lld\n", lastWithout.looks, lastWithout.marksReads,
                lastWithout.sessions);
    const bool ok = without < goal && beside < goal && lastWithout.looks <= 2 && lastBeside.looks <= 2;
    std::printf("verdict: %s\n", ok ? "within the goal" : "NOT WITHIN THE GOAL");
    return ok ? 0 : 1;
}

// Opening a file made by an earlier build adds what it lacks and keeps its data.
// Runs on the back end that the test support selects (files or a server).
#include "schema/Schema.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace db;

namespace {

int tableCount(const ConnPtr& cn)
{
    auto rs = cn->isServer()
                  ? cn->query(QStringLiteral("select count(*) from information_schema.tables where table_schema = current_schema()"))
                  : cn->query(QStringLiteral("select count(*) from sqlite_master where type = 'table'"));
    return rs.next() ? rs.value(0).toInt() : 0;
}

bool hasIndex(const ConnPtr& cn, const QString& name)
{
    return (cn->isServer()
                ? cn->query(QStringLiteral("select 1 from pg_indexes where schemaname = current_schema() and indexname = lower(?)"), {name})
                : cn->query(QStringLiteral("select 1 from sqlite_master where type = 'index' and name = ?"), {name}))
        .next();
}

// Changes whenever the database's schema is written to.
QString schemaStamp(const ConnPtr& cn)
{
    auto rs = cn->isServer() ? cn->query(QStringLiteral("select xmin::text from qv_schema_version"))
                             : cn->query(QStringLiteral("PRAGMA schema_version"));
    return rs.next() ? rs.value(0).toString() : QString();
}

}  // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void everyKindBuildsFromEmpty()
    {
        ScratchFolder dir;
        const schema::DbKind kinds[] = {schema::DbKind::Sys, schema::DbKind::DatSet, schema::DbKind::Settings,
                                        schema::DbKind::Work, schema::DbKind::Mst, schema::DbKind::Set,
                                        schema::DbKind::Sec, schema::DbKind::F, schema::DbKind::Year};
        int i = 0;
        for (auto k : kinds) {
            auto cn = schema::openDb(dir.filePath(QStringLiteral("f%1.db").arg(i++)), k, true);
            QVERIFY(tableCount(cn) > (cn->isServer() ? 1 : 0));   // a server schema also keeps its version
        }
    }

    void upgradeAddsTablesAndColumnsAndKeepsData()
    {
        ScratchFolder dir;
        const QString path = dir.filePath(QStringLiteral("Y1.sdb"));
        {
            // A year file as an earlier build made it: SF2 without SrNo, no SF1 at all.
            auto old = Connection::open(path, Connection::Mode::CreateIfMissing);
            old->execScript(QStringLiteral("create table SF2 (SF2Id integer primary key, SF1Id integer, PrdId integer, Qty double);"
                                           "insert into SF2 values (1, 7, 42, 12.5);"));
        }
        auto cn = schema::openDb(path, schema::DbKind::Year);
        QVERIFY(cn->tableExists(QStringLiteral("SF1")));
        QVERIFY(cn->tableExists(QStringLiteral("SP")));
        const QStringList cols = cn->columnsOf(QStringLiteral("SF2"));
        QVERIFY(cols.contains(QStringLiteral("SrNo"), Qt::CaseInsensitive));
        auto rs = cn->query(QStringLiteral("select PrdId, Qty, SrNo from SF2 where SF2Id = 1"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 42);
        QCOMPARE(rs.num(QStringLiteral("Qty")), 12.5);
        QVERIFY(rs.isNull(QStringLiteral("SrNo")));
        // The indexes of the posting tables are there too.
        QVERIFY(hasIndex(cn, QStringLiteral("SF2_Prd")));
    }

    void addedTextColumnKeepsItsCollation()
    {
        ScratchFolder dir;
        const QString path = dir.filePath(QStringLiteral("M1.sdb"));
        {
            auto old = Connection::open(path, Connection::Mode::CreateIfMissing);
            old->execScript(QStringLiteral("create table PrdMst (PrdId integer primary key, NewId integer);"
                                           "insert into PrdMst values (1, 1);"));
        }
        auto cn = schema::openDb(path, schema::DbKind::Mst);
        cn->exec(QStringLiteral("update PrdMst set PrdName = ? where PrdId = 1"), {QStringLiteral("Bearing 6204 ZZ")});
        auto rs = cn->query(QStringLiteral("select PrdId from PrdMst where PrdName = ?"), {QStringLiteral("BEARING 6204 zz")});
        QVERIFY(rs.next());
        // A defaulted numeric column added to old rows reads its default.
        auto r2 = cn->query(QStringLiteral("select PrdMinLevel from PrdMst where PrdId = 1"));
        QVERIFY(r2.next());
        QCOMPARE(r2.value(0).toDouble(), 0.0);
    }

    // An index that the schema retires is dropped from a file an earlier
    // build made, its replacement made; the table keeps its rows.
    void retiredIndexIsDropped()
    {
        ScratchFolder dir;
        const QString path = dir.filePath(QStringLiteral("DataWork.mdb"));
        {
            auto old = Connection::open(path, Connection::Mode::CreateIfMissing);
            old->execScript(QStringLiteral("create table Prdn2 (Prdn2Id integer primary key, ReportId integer, PrdId integer);"
                                           "create index Prdn2_Run on Prdn2 (ReportId, PrdId);"
                                           "insert into Prdn2 values (1, 7, 42);"));
        }
        auto cn = schema::openDb(path, schema::DbKind::Work);
        QVERIFY(!hasIndex(cn, QStringLiteral("Prdn2_Run")));
        QVERIFY(hasIndex(cn, QStringLiteral("Prdn2_Report")));
        auto rs = cn->query(QStringLiteral("select PrdId from Prdn2 where ReportId = 7"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 42);
    }

    void upToDateFileIsLeftAlone()
    {
        ScratchFolder dir;
        const QString path = dir.filePath(QStringLiteral("X1.sdb"));
        schema::openDb(path, schema::DbKind::Set, true);
        auto cn = Connection::open(path);
        const QString before = schemaStamp(cn);
        QVERIFY(!before.isEmpty());
        schema::apply(cn, schema::DbKind::Set);
        QCOMPARE(schemaStamp(cn), before);
    }
};

QV_TEST_GUILESS_MAIN(TestSchema)
#include "tst_Schema.moc"

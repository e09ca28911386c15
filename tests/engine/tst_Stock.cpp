// Store stock of a product: the balance at a date, the quantities moved by
// class and by type code, the physical count, and what a failed query gives.
#include "engine/Stock.h"
#include "engine/StockSum.h"
#include "engine/PostingFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

namespace {

// The kinds of this system, as the overview lists them, and a few kinds of
// the sibling modules that the lists treat differently.
const QList<int> kOverviewKinds = {128, 130, 131, 152, 156, 157, 158, 159, 173, 209, 125, 126, 127, 166,
                                   167, 168, 169, 172, 199, 179, 180, 181, 182, 82,  83,  85};

}  // namespace

class TestStock : public QObject {
    Q_OBJECT

    TestInstallation* inst = nullptr;
    Postings post;
    QDate first, mid;

    double bal(const QDate& fr, const QDate& to, qint64 prd, const QString& which)
    {
        return GetOpClStk(fr, to, prd, G.cnYear, which, G.intNewId, G.intOldId);
    }

private slots:
    void initTestCase()
    {
        inst = new TestInstallation(0);
        first = G.dtFrDt;
        mid = first.addMonths(5).addDays(9);
    }
    void cleanupTestCase() { delete inst; }

    // ------------------------------------------------------------ balance

    void balanceDirectionOfEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("sign");
        const QList<int> in = {125, 126, 127, 166, 167, 168, 169, 172, 199, 180, 182, 83};
        const QList<int> out = {128, 130, 131, 152, 156, 157, 158, 159, 173, 209, 179, 181, 82};
        for (int k : kOverviewKinds)
            QTest::addRow("%d", k) << k << (in.contains(k) ? 1 : out.contains(k) ? -1 : 0);
        // Sibling kinds: 223 only in the balance's receipts, 210 only in its
        // issues, 219 and 198 in neither.
        QTest::addRow("223") << 223 << 1;
        QTest::addRow("210") << 210 << -1;
        QTest::addRow("219") << 219 << 0;
        QTest::addRow("198") << 198 << 0;
    }
    void balanceDirectionOfEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(int, sign);
        MsgRecorder msgs;
        const qint64 prd = post.newProduct();
        post.opening(prd, 100);
        post.store(kind, mid, prd, 7);
        QCOMPARE(bal(mid, mid, prd, "CL"), 100.0 + sign * 7);
        QCOMPARE(bal(mid, mid, prd, "OP"), 100.0);
        QCOMPARE(bal(mid.addDays(1), mid.addDays(1), prd, "OP"), 100.0 + sign * 7);
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
    }

    void openingAndClosingByWholeDays()
    {
        MsgRecorder msgs;
        const qint64 prd = post.newProduct();
        post.opening(prd, 40);
        post.opening(prd, 10);  // several rows are summed
        post.store(125, first, prd, 5);
        post.store(128, mid, prd, 3);
        post.store(125, mid, prd, 11);
        post.store(128, mid.addDays(1), prd, 2);

        // The year's first day: the opening stock alone, then the day's documents.
        QCOMPARE(bal(first, first, prd, "OP"), 50.0);
        QCOMPARE(bal(first, first, prd, "CL"), 55.0);
        QCOMPARE(bal(first.addDays(1), first.addDays(1), prd, "OP"), 55.0);
        // "CL" minus "OP" of one day is that day's net movement, in any letter case.
        QCOMPARE(bal(mid, mid, prd, "Cl") - bal(mid, mid, prd, "op"), 8.0);
        // "OP" ignores ToDate and "CL" ignores FrDate.
        QCOMPARE(bal(mid, first, prd, "OP"), 55.0);
        QCOMPARE(bal(first, mid, prd, "cL"), 63.0);
        QCOMPARE(bal(G.dtToDt, G.dtToDt, prd, "CL"), 61.0);
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
    }

    void emptyAndNegativeBalances()
    {
        MsgRecorder msgs;
        const qint64 none = post.newProduct();
        QCOMPARE(bal(mid, mid, none, "CL"), 0.0);
        QCOMPARE(bal(first, first, none, "OP"), 0.0);
        const qint64 issued = post.newProduct();
        post.store(209, mid, issued, 4.5);
        QCOMPARE(bal(mid, mid, issued, "CL"), -4.5);
        QVERIFY(msgs.isEmpty());
    }

    void otherCompaniesYearsAndTimesOfDay()
    {
        const qint64 prd = post.newProduct();
        post.store(125, mid, prd, 1000, 0, G.intNewId, G.intOldId + 1);  // another year
        post.store(125, mid, prd, 100, 0, G.intNewId + 1);               // another company
        post.store(125, mid, prd, 9);
        // A posting stored with a time of day still belongs to its day.
        G.cnYear->exec(QStringLiteral("update SF1 set DocDate = DocDate || ' 23:59:59' where SF1Id = (select max(SF1Id) from SF1)"));
        stocksum::rebuild(G.cnYear);
        QCOMPARE(bal(mid, mid, prd, "CL"), 9.0);
        QCOMPARE(bal(mid, mid, prd, "OP"), 0.0);
        QCOMPARE(bal(mid.addDays(1), mid.addDays(1), prd, "OP"), 9.0);
    }

    // A failed query never yields a balance that looks valid.
    void failedBalanceIsUnknown()
    {
        const qint64 prd = post.newProduct();
        post.opening(prd, 25);
        {
            MsgRecorder msgs;
            const double v = bal(mid, mid, prd, "XX");
            QVERIFY(!StockKnown(v));
            QVERIFY(!(v >= 0) && !(v < 0));
            QCOMPARE(msgs.count(), 1);
            QCOMPARE(msgs.last().title, QStringLiteral("Information message"));
            QCOMPARE(msgs.last().icon(), int(ui::vbInformation));
            QVERIFY2(msgs.last().text.startsWith(QStringLiteral("(Get open/close stock) ")), qPrintable(msgs.last().text));
        }
        // A year file without posting tables: every step fails and is reported.
        auto broken = db::Connection::openMemory();
        broken->execScript(QStringLiteral("create table OpStk (PrdId integer, NewId integer, OldId integer, Qty double)"));
        {
            MsgRecorder msgs;
            QVERIFY(!StockKnown(GetOpClStk(mid, mid, prd, broken, "CL", G.intNewId, G.intOldId)));
            QCOMPARE(msgs.count(), 1);
            QVERIFY(msgs.last().text.startsWith(QStringLiteral("(Get open/close stock) ")));
        }
        // The first-day shortcut reports through the library reader.
        {
            MsgRecorder msgs;
            QVERIFY(!StockKnown(GetOpClStk(first, first, prd, db::Connection::openMemory(), "OP", G.intNewId, G.intOldId)));
            QCOMPARE(msgs.count(), 1);
            QCOMPARE(msgs.last().title, QStringLiteral("Quorvel internal error (LibFun01/01)"));
        }
        {
            MsgRecorder msgs;
            QVERIFY(!StockKnown(GetOpClStk(mid, mid, prd, nullptr, "CL", G.intNewId, G.intOldId)));
            QCOMPARE(msgs.count(), 2);
        }
    }

    // The stock tables have no group columns: the group balances report and are unknown.
    void groupBalancesReportTheirTags_data()
    {
        QTest::addColumn<bool>("main");
        QTest::addColumn<QString>("tag");
        QTest::addRow("group") << false << QStringLiteral("(Get product sub group Op Stk) ");
        QTest::addRow("main group") << true << QStringLiteral("(Get prod main Grp Op Stk) ");
    }
    void groupBalancesReportTheirTags()
    {
        QFETCH(bool, main);
        QFETCH(QString, tag);
        MsgRecorder msgs;
        const double v = main ? GetMainGrpOpClStk(mid, mid, 1, G.cnYear, "CL", G.intNewId, G.intOldId)
                              : GetGrpOpClStk(mid, mid, 1, G.cnYear, "CL", G.intNewId, G.intOldId);
        QVERIFY(!StockKnown(v));
        QCOMPARE(msgs.count(), 2);
        for (const auto& m : msgs.messages())
            QVERIFY2(m.text.startsWith(tag) && m.text.contains(QStringLiteral("PrdGrp")), qPrintable(m.text));
    }

    // ------------------------------------------------------- movements

    void classesOfEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("classes");
        const QHash<int, QString> expected = {
            {125, "REC GRN"}, {126, "REC GRN"}, {127, "REC GRN"}, {166, "REC GRN"}, {167, "REC GRN"},
            {168, "REC GRN"}, {169, "REC GRN"}, {172, "REC GRN"}, {199, "REC GRN"}, {180, "REC"},
            {182, "REC"},     {83, "REC"},      {128, "ISS DC"},  {130, "ISS DC"},  {131, "ISS DC"},
            {152, "ISS DC"},  {156, "ISS DC"},  {157, "ISS DC"},  {158, "ISS DC"},  {159, "ISS DC"},
            {173, "ISS DC"},  {209, "ISS"},     {179, "ISS"},     {181, "ISS"},     {82, "ISS"},
            {85, ""},
        };
        for (int k : kOverviewKinds)
            QTest::addRow("%d", k) << k << expected.value(k, QStringLiteral("?"));
        QTest::addRow("223") << 223 << QString();        // in the balance, in no class
        QTest::addRow("210") << 210 << QStringLiteral("SAL");  // a sale, not an issue
        QTest::addRow("142") << 142 << QStringLiteral("REC SRT SAL");
        QTest::addRow("1") << 1 << QStringLiteral("REC PUR");
        QTest::addRow("12") << 12 << QStringLiteral("ISS PRT");
        QTest::addRow("225") << 225 << QStringLiteral("PUR");
    }
    void classesOfEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, classes);
        QVERIFY2(classes != QLatin1String("?"), "kind missing from the expectations");
        const qint64 prd = post.newProduct();
        post.store(kind, mid, prd, 5);
        const QStringList want = classes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& cls : StockKinds::MovementClasses()) {
            const double got = GetStkQtyByKind(first, G.dtToDt, prd, G.cnYear, cls.toLower(), G.intNewId, G.intOldId);
            QVERIFY2(got == (want.contains(cls) ? 5.0 : 0.0), qPrintable(QStringLiteral("class %1 gave %2").arg(cls).arg(got)));
        }
    }

    void classQuantitiesByPeriod()
    {
        const qint64 prd = post.newProduct();
        post.store(125, mid.addDays(-1), prd, 1);
        post.store(125, mid, prd, 10);
        post.store(126, mid, prd, 20);
        post.store(128, mid, prd, 4);
        post.store(125, mid.addDays(1), prd, 100);
        // The same date twice: that day's movement; both ends included.
        QCOMPARE(GetStkQtyByKind(mid, mid, prd, G.cnYear, "Rec", G.intNewId, G.intOldId), 30.0);
        QCOMPARE(GetStkQtyByKind(mid, mid, prd, G.cnYear, "ISS", G.intNewId, G.intOldId), 4.0);
        QCOMPARE(GetStkQtyByKind(mid.addDays(-1), mid.addDays(1), prd, G.cnYear, "REC", G.intNewId, G.intOldId), 131.0);
        // Company and year come from the arguments.
        QCOMPARE(GetStkQtyByKind(mid, mid, prd, G.cnYear, "REC", G.intNewId + 1, G.intOldId), 0.0);
        // No handler of its own: an unknown class or a database error reaches the caller.
        MsgRecorder msgs;
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetStkQtyByKind(mid, mid, prd, G.cnYear, "XYZ", G.intNewId, G.intOldId));
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 GetStkQtyByKind(mid, mid, prd, db::Connection::openMemory(), "REC", G.intNewId, G.intOldId));
        QVERIFY(msgs.isEmpty());
    }

    void quantitiesByTypeCode()
    {
        // A purchase kind of a sibling module, its code stored untidily.
        G.cnDatSet->exec(QStringLiteral("delete from DocIdDef where DocId = 1"));
        G.cnDatSet->exec(QStringLiteral("insert into DocIdDef (DocId, DocName, DocType, ERPDocType, MdlId, DocStkType) "
                                        "values (1, 'Purchase', ' purc ', '1', 2, 'IN')"));
        const qint64 prd = post.newProduct();
        post.store(1, mid, prd, 2);
        post.store(125, mid, prd, 30);
        post.store(180, mid, prd, 400);
        post.store(182, mid, prd, 5000);
        post.store(83, mid, prd, 60000);
        auto q = [&](const QString& kind, const QString& list) {
            return GetStkQtyByDocType(mid, mid, prd, G.cnYear, kind, G.intNewId, G.intOldId, list);
        };
        QCOMPARE(q("PDN", "'PURC'"), 2.0);
        QCOMPARE(q("", "'PURC','MRNS'"), 32.0);
        QCOMPARE(q("", " 'mrns' , 'RPRD' "), 5430.0);
        // An empty list, or one that matches no kind: the fixed class, matched exactly.
        QCOMPARE(q("PDN", ""), 5400.0);
        QCOMPARE(q("Pdn", ""), 0.0);
        QCOMPARE(q("EXC", "'NONE'"), 60000.0);
        QCOMPARE(q("SHT", ""), 0.0);
        // A list is only ever a list of codes, never a part of the statement.
        QCOMPARE(q("", "'MRNS') or (1=1"), 0.0);
    }

    // The fixed classes used when no type code applies.
    void docTypeClassesOfEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("cls");
        const QHash<int, QString> expected = {{180, "PDN"}, {182, "PDN"}, {83, "EXC"}, {82, "SHT"}};
        for (int k : kOverviewKinds)
            QTest::addRow("%d", k) << k << expected.value(k);
        QTest::addRow("52") << 52 << QStringLiteral("EXC");
        QTest::addRow("53") << 53 << QStringLiteral("SHT");
    }
    void docTypeClassesOfEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, cls);
        const qint64 prd = post.newProduct();
        post.store(kind, mid, prd, 3);
        for (const char* c : {"PDN", "EXC", "SHT"}) {
            const double got = GetStkQtyByDocType(first, G.dtToDt, prd, G.cnYear, QString::fromLatin1(c), G.intNewId,
                                                  G.intOldId, QString());
            QVERIFY2(got == (cls == QLatin1String(c) ? 3.0 : 0.0), c);
        }
    }

    // The default type lists of the stock movement report take every kind of
    // this system exactly once, on its own side.
    void defaultTypeListsCoverEveryKind()
    {
        const QString inTypes = QStringLiteral("'MRNS','PURC','SLRT','EXST','RPRD'");
        const QString outTypes = QStringLiteral("'DLCH','SALE','PRRT','SHST','IPRD','ISSU'");
        for (int k : kOverviewKinds) {
            if (k == 85)
                continue;
            const qint64 prd = post.newProduct();
            post.store(k, mid, prd, 1);
            const double bal1 = bal(mid, mid, prd, "CL");
            const double in = GetStkQtyByDocType(mid, mid, prd, G.cnYear, "", G.intNewId, G.intOldId, inTypes);
            const double out = GetStkQtyByDocType(mid, mid, prd, G.cnYear, "", G.intNewId, G.intOldId, outTypes);
            QVERIFY2(in - out == bal1 && in + out == 1.0, qPrintable(QStringLiteral("kind %1").arg(k)));
        }
    }

    void physicalCountOfOneDay()
    {
        const qint64 prd = post.newProduct();
        auto count = [&](const QDate& d, double q, int kind = 198, int newId = -1) {
            G.cnYear->exec(QStringLiteral("insert into PhysStk (PrdId, DocId, DocDate, NewId, OldId, Qty) values (?,?,?,?,?,?)"),
                           {prd, kind, d, newId < 0 ? G.intNewId : newId, G.intOldId, q});
        };
        count(mid, 12);
        count(mid, 3);
        count(mid.addDays(-1), 500);
        count(mid, 7000, 199);
        count(mid, 80000, 198, G.intNewId + 1);
        QCOMPARE(GetPhysStkQty(mid.addDays(-10), mid, prd, G.cnYear, "PH", 0, 0), 15.0);
        QCOMPARE(GetPhysStkQty(mid, mid.addDays(1), prd, G.cnYear, "PH", 0, 0), 0.0);
    }

    void groupClassQuantitiesReport()
    {
        MsgRecorder msgs;
        QVERIFY(!StockKnown(GetGrpStkQtyByKind(mid, mid, 1, G.cnYear, "REC", G.intNewId, G.intOldId)));
        QVERIFY(!StockKnown(GetMainGrpStkQtyByKind(mid, mid, 1, G.cnYear, "ISS", G.intNewId, G.intOldId)));
        QCOMPARE(msgs.count(), 2);
        for (const auto& m : msgs.messages())
            QVERIFY(m.text.startsWith(QStringLiteral("(Product main group Qty) ")) && m.title == QLatin1String("Information message"));
    }

    // Balances of other products, days and sides reuse the statements of the
    // first ones: nothing is prepared again, so a balance is one statement
    // sent and answered. On the server each form of the balance's statement
    // is prepared once on the session (no form per call or per value type).
    void balancesReuseTheirStatements()
    {
        // No whole month, days of the first month, whole months and days after them.
        const QList<QDate> days{first, first.addDays(9), mid, first.addMonths(11).addDays(20)};
        const QStringList sides{QStringLiteral("OP"), QStringLiteral("CL")};
        for (const QDate& d : days)
            for (const QString& which : sides)
                bal(d, d, 1, which);
        const qint64 before = G.cnYear->statementsPrepared();
        for (qint64 prd : {1, 2, 3})
            for (const QDate& d : days)
                for (const QString& which : sides)
                    QVERIFY(StockKnown(bal(d, d, prd, which)));
        QCOMPARE(G.cnYear->statementsPrepared(), before);
        if (G.cnYear->isServer()) {
            auto rs = G.cnYear->query(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE ?"),
                                      {QStringLiteral("SELECT (SELECT (sum(% FROM OpStk WHERE %")});
            QVERIFY(rs.next());
            QVERIFY2(rs.value(0).toLongLong() >= 1 && rs.value(0).toLongLong() <= 2, qPrintable(rs.value(0).toString()));
        }
    }

    // A balance reads the product's summary rows by the summary's key, on both
    // back ends (the plan that the server keeps for a prepared statement included).
    void balanceQueryUsesTheSummaryIndex()
    {
        // A day in the middle of a month: month rows and the days of that month.
        const auto [balanceSql, params] = engine_detail::BalanceStatement(1, G.dtFrDt, G.dtFrDt.addMonths(5).addDays(9));
        QString p;
        if (!G.cnYear->isServer()) {
            auto rs = G.cnYear->query(QStringLiteral("EXPLAIN QUERY PLAN ") + balanceSql, params);
            while (rs.next())
                p += rs.value(3).toString() + QLatin1Char('\n');
            QVERIFY2(p.contains(QStringLiteral("SEARCH StkSum USING PRIMARY KEY (PrdId=? AND NewId=? AND OldId=? AND DocDate>? AND DocDate<?)")),
                     qPrintable(p));
            QVERIFY2(p.contains(QStringLiteral("SEARCH StkMonth USING PRIMARY KEY (PrdId=? AND NewId=? AND OldId=? AND Month>? AND Month<?)")),
                     qPrintable(p));
            QVERIFY2(!p.contains(QStringLiteral("SCAN Stk")) && !p.contains(QStringLiteral("SCAN OpStk")), qPrintable(p));
            return;
        }
        QStringList literals;
        for (const QVariant& v : params)
            literals << (v.typeId() == QMetaType::QDate ? QLatin1Char('\'') + v.toDate().toString(Qt::ISODate) + QLatin1Char('\'')
                         : v.typeId() == QMetaType::QString ? QLatin1Char('\'') + v.toString() + QLatin1Char('\'')
                                                            : v.toString());
        QString sql = balanceSql;
        for (int i = 1; sql.contains(QLatin1Char('?')); ++i)
            sql.replace(sql.indexOf(QLatin1Char('?')), 1, QStringLiteral("$%1").arg(i));
        // The fixture's tables are tiny: whole-table scans are ruled out to see the indexes used.
        G.cnYear->execScript(QStringLiteral("SET enable_seqscan = off; SET plan_cache_mode = force_generic_plan; "
                                            "PREPARE balance_plan AS ") + sql);
        auto rs = G.cnYear->query(QStringLiteral("EXPLAIN EXECUTE balance_plan(%1)").arg(literals.join(QStringLiteral(", "))));
        while (rs.next())
            p += rs.value(0).toString() + QLatin1Char('\n');
        rs = db::Recordset();
        G.cnYear->execScript(QStringLiteral("DEALLOCATE balance_plan; RESET plan_cache_mode; RESET enable_seqscan"));
        QVERIFY2(p.contains(QStringLiteral("using stksum_pkey on stksum")), qPrintable(p));
        QVERIFY2(p.contains(QStringLiteral("using stkmonth_pkey on stkmonth")), qPrintable(p));
        QVERIFY2(!p.contains(QStringLiteral("Seq Scan")), qPrintable(p));
    }
};

QV_TEST_GUILESS_MAIN(TestStock)
#include "tst_Stock.moc"

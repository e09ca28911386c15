// The library's database helpers: their neutral values for no row, Null and
// failure, and the error boxes they show.
#include "core/LibFun01.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace ui;

// Pins down what the database helpers give back when a query finds a row, finds none, meets Null
// or fails, and which message box goes with a failure. One TestInstallation serves the whole
// class, and the tests reach its databases through the connections in G. The scratch table Ids is
// made once and emptied before every test and data row, whereas changes to the company and
// settings tables stay for later tests.
class TestLibFun01 : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>();
        // Id is a double so that fractional keys can be stored, and Txt ignores case so that
        // d'souza finds D'Souza.
        G.cnYear->execScript(QStringLiteral("create table Ids (Id double, Grp integer, Txt varchar(20) collate nocase);"));
    }
    void cleanupTestCase() { inst.reset(); }
    void init() { G.cnYear->execScript(QStringLiteral("delete from Ids")); }

    void getNextId_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<double>("expected");
        const QString mx = QStringLiteral("select max(Id) from Ids");
        // max over an empty table still gives one row, holding Null, while the query of the last
        // case gives no row at all. Both must count as no key yet and start at 1.
        QTest::newRow("empty table") << "" << mx << 1.0;
        QTest::newRow("largest 41") << "(5,1,null),(41,1,null)" << mx << 42.0;
        QTest::newRow("fraction is kept") << "(7.5,1,null)" << mx << 8.5;
        QTest::newRow("no matching row") << "(9,1,null)" << QStringLiteral("select max(Id) from Ids where Grp = 2") << 1.0;
        QTest::newRow("no row at all") << "" << QStringLiteral("select Id from Ids") << 1.0;
    }
    void getNextId()
    {
        QFETCH(QString, rows);
        QFETCH(QString, sql);
        QFETCH(double, expected);
        // With no rows to add, the joined statement would end after "values" and fail.
        if (!rows.isEmpty())
            G.cnYear->execScript(QStringLiteral("insert into Ids values ") + rows);
        MsgRecorder boxes;
        QCOMPARE(GetNextId(G.cnYear, sql, QStringLiteral("1")), expected);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    void getNextIdFailureShowsItsTag()
    {
        MsgRecorder boxes;
        // Failure gives 0, which cannot be mistaken for the 1 of an empty table. The tag passed
        // last shows in brackets in the box title.
        QCOMPARE(GetNextId(G.cnYear, QStringLiteral("select max(Id) from NoSuchTable"), QStringLiteral("3")), 0.0);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Quorvel internal error(LibFun01/03) [3]"));
        QCOMPARE(boxes.last().icon(), int(vbCritical));
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Quorvel library detected following error (01/03).\r\r")));
        QVERIFY(boxes.last().text.endsWith(QStringLiteral("\r\rPlease write down the above error number and message, and contact "
                                                          "Quorvel support department. It is recommended that you capture "
                                                          "the screen by 'Print Screen' key and save it.")));
        // A failed look-up never becomes a key.
        QVERIFY_THROWS_EXCEPTION(db::DbError, RequireKey(0, QStringLiteral("SF1")));
        QCOMPARE(RequireKey(42, QStringLiteral("SF1")), qint64(42));
    }

    void getFldValKeepsItsThreeCases()
    {
        G.cnYear->execScript(QStringLiteral("insert into Ids values (0, 1, null), (5, 2, 'D''Souza')"));
        MsgRecorder boxes;
        // No row gives a valid, empty text, and so does a stored Null further down, so a caller
        // cannot tell the two apart by type or text.
        const QVariant noRow = GetFldVal(G.cnYear, QStringLiteral("select Id from Ids where Grp = ?"), {99});
        QVERIFY(noRow.isValid());
        QCOMPARE(noRow.toString(), QString());
        QCOMPARE(noRow.metaType().id(), int(QMetaType::QString));

        const QVariant nullValue = GetFldVal(G.cnYear, QStringLiteral("select Txt from Ids where Grp = 1"));
        QVERIFY(nullValue.isValid());
        QCOMPARE(nullValue.metaType().id(), int(QMetaType::QString));
        QCOMPARE(nullValue.toString(), QString());

        // A stored 0 keeps its number type. That is what separates it from no row or Null, since
        // Val reads 0 for all of them.
        const QVariant zero = GetFldVal(G.cnYear, QStringLiteral("select Id from Ids where Grp = 1"));
        QVERIFY(zero.metaType().id() != QMetaType::QString);
        QCOMPARE(Val(zero), 0.0);
        QCOMPARE(Str(zero), QStringLiteral("0"));

        // A text with an apostrophe is a value like any other.
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Id from Ids where Txt = ?"), {QStringLiteral("d'souza")})), 5.0);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));

        // The misspelt "from" makes the statement fail. The result is one that IsEmptyValue
        // recognises, yet Val and Str still read it as 0 and empty text, so a caller that does not
        // test for failure goes on with neutral values.
        const QVariant failed = GetFldVal(G.cnYear, QStringLiteral("select Id fro Ids"));
        QVERIFY(IsEmptyValue(failed));
        QCOMPARE(Val(failed), 0.0);
        QCOMPARE(Str(failed), QString());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Quorvel internal error (LibFun01/01)"));
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Quorvel library detected following error.\r\r")));
        // Only this routine names the failing statement.
        QVERIFY(boxes.last().text.contains(QStringLiteral("select Id fro Ids")));
    }

    void recExists()
    {
        // A row of nothing but Nulls still counts: the test is for a row, not for a value in it.
        G.cnYear->execScript(QStringLiteral("insert into Ids values (null, null, null)"));
        MsgRecorder boxes;
        QVERIFY(RecExists(G.cnYear, QStringLiteral("select Txt from Ids")));
        QVERIFY(!RecExists(G.cnYear, QStringLiteral("select Txt from Ids where Grp = ?"), {3}));
        // A failed query also answers false, so false alone does not prove that the row is absent;
        // the box makes the difference.
        QVERIFY(!RecExists(G.cnYear, QStringLiteral("select * from Nothing")));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Quorvel internal error(LibFun01/04)"));
    }

    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number, so "  12abc" is 12. Text that starts with no number, an invalid variant and a
    // null pointer give 0.
    void valReadsLikeTheWindows()
    {
        struct Case { QVariant in; double out; };
        const Case cases[] = {{QString(), 0}, {QStringLiteral("  12abc"), 12}, {QStringLiteral("abc"), 0},
                              {QStringLiteral("-3.5"), -3.5}, {QStringLiteral(".25"), 0.25}, {QVariant(), 0},
                              {QVariant::fromValue(nullptr), 0}, {QVariant(7.25), 7.25}, {QVariant(qlonglong(9)), 9}};
        for (const auto& c : cases)
            QCOMPARE(Val(c.in), c.out);
    }

    void companyFlagsAndLookups()
    {
        // Flags are single characters of NewRes1 counted from 1: in 1200500129 the eighth is 1 and
        // the ninth 2. The seventh is 0, and for it the helper gives an empty text.
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {QStringLiteral("1200500129"), G.intNewId});
        MsgRecorder boxes;
        QCOMPARE(GetCompFlag(G.intNewId, 8, G.cnSys), QStringLiteral("1"));
        QCOMPARE(GetCompFlag(G.intNewId, 9, G.cnSys), QStringLiteral("2"));
        QCOMPARE(GetCompFlag(G.intNewId, 7, G.cnSys), QString());
        QVERIFY(boxes.isEmpty());
        QCOMPARE(GetCompFlag(99, 8, G.cnSys), QStringLiteral("E"));
        QCOMPARE(boxes.last().text, QStringLiteral("The requested company information can not be retrieved. (LibFun01/20)"));
        QCOMPARE(boxes.last().title, QStringLiteral("Internal working error"));
        QCOMPARE(boxes.last().icon(), int(vbCritical));

        QCOMPARE(GetDocIdsByType(QStringLiteral("'NONE'")), QString());
        QCOMPARE(GetDocIdsByType(QStringLiteral("'SHST'")), QStringLiteral("82"));
        // Types match in any letter case, and the ids of all the listed types come back as one
        // comma-separated text.
        QCOMPARE(GetDocIdsByType(QStringLiteral("'iprd', 'RPRD'")), QStringLiteral("179,180,181,182"));
        // A quote inside the list stays a value.
        QCOMPARE(GetDocIdsByType(QStringLiteral("'x'') or 1=1 --'")), QString());

        QCOMPARE(GetPaperSize(G.intNewId), 0);
        G.cnSet->exec(QStringLiteral("insert into PrintSet (PrintSetId, NewId, Pprsize) values (1, ?, 8.6)"), {G.intNewId});
        QCOMPARE(GetPaperSize(G.intNewId), 9);
    }

    void findRsValue()
    {
        db::Table empty = G.cnMst->fetchAll(QStringLiteral("select * from UnitMst where UnitId < 0"));
        MsgRecorder boxes;
        QCOMPARE(FindRsValue(empty, QStringLiteral("UnitId = 1"), QStringLiteral("UnitName")), QString());
        db::Table units = G.cnMst->fetchAll(QStringLiteral("select * from UnitMst order by UnitId"));
        QCOMPARE(FindRsValue(units, QStringLiteral("UnitSName = 'kg'"), QStringLiteral("UnitName")), QStringLiteral("Kilograms"));
        // A successful search leaves the table's current row on the match, so a caller's earlier
        // position is lost.
        QCOMPARE(units.current, 1);
        QCOMPARE(FindRsValue(units, QStringLiteral("UnitId >= 3"), QStringLiteral("UnitSName")), QStringLiteral("Mtr"));
        QCOMPARE(FindRsValue(units, QStringLiteral("UnitId = 99"), QStringLiteral("UnitSName")), QString());
        QVERIFY(boxes.isEmpty());
        // A criterion that matches nothing is silent; one that names an unknown column gives the
        // same empty text, but with a box.
        QCOMPARE(FindRsValue(units, QStringLiteral("NoColumn = 1"), QStringLiteral("UnitSName")), QString());
        QCOMPARE(boxes.last().title, QStringLiteral("Quorvel internal error(GetData)"));
    }
};

QV_TEST_GUILESS_MAIN(TestLibFun01)
#include "tst_LibFun01.moc"

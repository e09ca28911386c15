// The product master's rules: codes with gaps, names from attributes, the
// settings string, the derived field, name checks and the in-use check over
// every year of the company.
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/PrdMstLib.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

// Goes from plain functions to the database: the code, name and key rules run on literal values or
// a bare in-memory database, while the name and in-use checks each build an installation of their
// own because they work through G. No test relies on data left by another.
class tst_PrdMstLib : public QObject {
    Q_OBJECT
private slots:
    // The search starts at the lowest serial present and takes the first number missing above it;
    // with no serials it starts at 1.
    void firstFreeSerial_data()
    {
        QTest::addColumn<QList<int>>("serials");
        QTest::addColumn<int>("next");
        QTest::newRow("none") << QList<int>{} << 1;
        QTest::newRow("gap after the lowest") << QList<int>{1, 2, 4} << 3;
        // Serials 1 to 4 are free but lie below the lowest one, 5, so the answer is the number
        // after 6.
        QTest::newRow("gap below the lowest is not filled") << QList<int>{5, 6} << 7;
        QTest::newRow("no gap") << QList<int>{1, 2, 3} << 4;
        QTest::newRow("a serial used twice") << QList<int>{1, 1, 2, 4} << 3;
    }
    void firstFreeSerial()
    {
        QFETCH(QList<int>, serials);
        QFETCH(int, next);
        QCOMPARE(FirstFreeSerial(serials), next);
    }

    void codesFromTheDatabase()
    {
        // Only the three code tables exist here, with just the columns that the code functions may
        // use.
        auto cn = db::Connection::openMemory();
        cn->execScript(QStringLiteral(
            "create table PrdGrpMn (PrdGrpMnId integer primary key, NewId integer, PrdGrpMnCode text);"
            "create table PrdGrpMst (PrdGrpId integer primary key, NewId integer, PrdGrpCode text);"
            "create table PrdMst (PrdId integer primary key, NewId integer, PrdCode text);"));
        // With empty tables each level starts at 1, padded to its width: two digits for a main
        // group, the main code plus two for a group, the group code plus three for a product.
        QCOMPARE(NextMainGrpCode(cn, 1), QStringLiteral("01"));
        QCOMPARE(NextGrpCode(cn, 1, QStringLiteral("07")), QStringLiteral("0701"));
        QCOMPARE(NextPrdCode(cn, 1, QStringLiteral("0701")), QStringLiteral("0701001"));

        for (const char* c : {"01", "02", "04"})
            cn->exec(QStringLiteral("insert into PrdGrpMn (NewId, PrdGrpMnCode) values (1, ?)"), {QString::fromLatin1(c)});
        // If this row counted for company 1, serials 1 to 4 would all be taken and the next code
        // would be 05.
        cn->exec(QStringLiteral("insert into PrdGrpMn (NewId, PrdGrpMnCode) values (2, '03')"));   // another company
        QCOMPARE(NextMainGrpCode(cn, 1), QStringLiteral("03"));

        // Groups are found by their main group's code, wherever their serials stand.
        for (const char* c : {"0501", "0502", "0601", "0504"})
            cn->exec(QStringLiteral("insert into PrdGrpMst (NewId, PrdGrpCode) values (1, ?)"), {QString::fromLatin1(c)});
        // Under 05 the serials 1, 2 and 4 are taken, so 3 is free; 0601 belongs to another main
        // group and plays no part.
        QCOMPARE(NextGrpCode(cn, 1, QStringLiteral("05")), QStringLiteral("0503"));

        for (const char* c : {"0501005", "0501006", "0502001"})
            cn->exec(QStringLiteral("insert into PrdMst (NewId, PrdCode) values (1, ?)"), {QString::fromLatin1(c)});
        // Serials 5 and 6 are taken under 0501 and the gap below 5 stays open, so 7 follows;
        // 0502001 is in another group.
        QCOMPARE(NextPrdCode(cn, 1, QStringLiteral("0501")), QStringLiteral("0501007"));

        // Main groups 01 to 99 taken: the next is 00; serials past 999 wrap likewise.
        cn->exec(QStringLiteral("delete from PrdGrpMn"));
        for (int i = 1; i <= 99; ++i)
            cn->exec(QStringLiteral("insert into PrdGrpMn (NewId, PrdGrpMnCode) values (1, ?)"), {QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))});
        // The next serial is 100, of which only the last two digits fit the code. For products,
        // 1000 becomes 000 in the same way.
        QCOMPARE(NextMainGrpCode(cn, 1), QStringLiteral("00"));
        for (int i = 1; i <= 999; ++i)
            cn->exec(QStringLiteral("insert into PrdMst (NewId, PrdCode) values (1, ?)"), {QStringLiteral("0901%1").arg(i, 3, 10, QLatin1Char('0'))});
        QCOMPARE(NextPrdCode(cn, 1, QStringLiteral("0901")), QStringLiteral("0901000"));
    }

    void nameAndSettings()
    {
        QCOMPARE(ComposePrdName({"STEEL", "", "10MM", "", ""}), QStringLiteral("STEEL-10MM"));
        // Every filled attribute after the first position brings its own hyphen, so a name whose
        // first attribute is empty begins with one. Empty attributes add nothing.
        QCOMPARE(ComposePrdName({"", "B", "", "", ""}), QStringLiteral("-B"));
        QCOMPARE(ComposePrdName({"A", "", "C", "", "E"}), QStringLiteral("A-C-E"));

        // The string is the type id in two digits, then one digit for the quantity decimals and
        // one for the rate decimals; the empty rate entry becomes 0.
        QCOMPARE(BuildPrdExt1(3, QStringLiteral("2"), QStringLiteral(""), QString()), QStringLiteral("0320"));
        // An entry that is not a number also becomes 0. Only the first four characters of the old
        // string are replaced; whatever follows them is kept.
        QCOMPARE(BuildPrdExt1(12, QStringLiteral("x"), QStringLiteral("4"), QStringLiteral("0132KEEP")), QStringLiteral("1204KEEP"));
        QCOMPARE(PrdExt1TypeId(QStringLiteral("0732")), 7);
        QCOMPARE(PrdExt1QtyDec(QStringLiteral("0732")), QStringLiteral("3"));
        QCOMPARE(PrdExt1RateDec(QStringLiteral("0732")), QStringLiteral("2"));
    }

    void derivedField_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("value");
        QTest::newRow("type 1") << 1 << QStringLiteral("7.85");
        QTest::newRow("type 2") << 2 << QStringLiteral("100000");
        QTest::newRow("type 3") << 3 << QStringLiteral("0");
        QTest::newRow("no type") << 0 << QStringLiteral("0");
    }
    void derivedField()
    {
        QFETCH(int, type);
        QFETCH(QString, value);
        // Compared as text, so the result must come out as 7.85 or 0 without trailing digits. For
        // type 2 the expected value equals 100 x 50 x 20.
        QCOMPARE(ShortestDecimal(DerivedFldValue(100, 50, 20, type)), value);
    }

    // A key is a kind letter and an id within single quotes. The bare G has neither quotes nor id
    // and must give an empty kind and id 0, so it is not mistaken for a main group such as 'G12'.
    void treeKeys()
    {
        QCOMPARE(NodeKind(QStringLiteral("G")), QString());
        QCOMPARE(NodeKind(QStringLiteral("'S42'")), QStringLiteral("S"));
        QCOMPARE(NodeId(QStringLiteral("'P1234'")), qint64(1234));
        QCOMPARE(NodeId(QStringLiteral("G")), qint64(0));
        QCOMPARE(MainGrpKey(12), QStringLiteral("'G12'"));
    }

    void namesCompareTrimmedWithoutCase()
    {
        TestInstallation inst;
        const QString name = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = 1")));
        QVERIFY(!name.isEmpty());
        // The last argument is the id of the record being edited, which is left out of the search;
        // 0 leaves out none. With id 1, below, the product does not clash with itself.
        QVERIFY(MstValueTaken(G.cnMst, "PrdMst", "PrdName", "PrdId", G.intNewId, QStringLiteral("  ") + name.toUpper() + QStringLiteral(" "), 0));
        QVERIFY(!MstValueTaken(G.cnMst, "PrdMst", "PrdName", "PrdId", G.intNewId, name, 1));      // its own name
        QVERIFY(!MstValueTaken(G.cnMst, "PrdMst", "PrdName", "PrdId", G.intNewId + 1, name, 0));  // another company
        // Typed text is a value, never part of the statement.
        QVERIFY(!MstValueTaken(G.cnMst, "PrdMst", "PrdName", "PrdId", G.intNewId, QStringLiteral("x' or '1'='1"), 0));
    }

    // Mind the direction of the result: ChkPrdInUse() returns true when the product is free to be
    // deleted, and false, with a message, when it is used or a year cannot be searched.
    void inUseInAnyYear()
    {
        TestInstallation inst;
        const int later = admin::AddYear(inst.folder(), G.intNewId, G.dtToDt.addDays(1), G.dtToDt.addYears(1));
        auto year2 = admin::OpenYearDb(inst.folder(), later);
        MsgRecorder rec;
        // Products the demo's opening stock and documents never name.
        QVERIFY(ChkPrdInUse(9005));
        QVERIFY(rec.isEmpty());

        // A line of a document in the other year.
        year2->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId) values (1, ?, ?, 128)"), {G.intNewId, later});
        // The use is found in year2 although G still works in the first year.
        year2->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, PrdId) values (1, 1, 9005)"));
        QVERIFY(!ChkPrdInUse(9005));
        QCOMPARE(rec.last().text, QStringLiteral("There are some transactions for this product, therefore it can not be deleted."));
        QCOMPARE(rec.last().title, QStringLiteral("Message"));
        QCOMPARE(rec.last().icon(), int(ui::vbCritical));

        // Opening stock and the sibling modules' tables of the current year.
        const struct { const char* sql; qint64 prd; } uses[] = {
            {"insert into OpStk (NewId, OldId, PrdId) values (%1, %2, 9006)", 9006},
            {"insert into PrdEnt (PrdEntId, PrdId) values (1, 9007)", 9007},
            {"insert into SF1 (SF1Id, NewId, OldId) values (900, %1, %2); insert into SF2 (SF1Id, PrdId) values (900, 9008)", 9008},
        };
        for (const auto& u : uses) {
            // Each entry has its own product number and is checked as free first, so the refusal
            // afterwards can only come from the row just added.
            QVERIFY(ChkPrdInUse(u.prd));
            // %1 is the company and %2 the year. A script call is needed because the last entry
            // holds two statements.
            G.cnYear->execScript(QString::fromLatin1(u.sql).arg(G.intNewId).arg(G.intOldId));
            QVERIFY2(!ChkPrdInUse(u.prd), u.sql);
        }

        // A year file without some of the tables is searched in the others.
        year2->execScript(QStringLiteral("drop table SPDet; drop table Book2"));
        // Dropping SPDet took away the only use of 9005, so it is free again, and the missing
        // tables must not count as an error. The opening stock row added next shows that the rest
        // of the same file is still searched.
        QVERIFY2(ChkPrdInUse(9005), qPrintable(rec.dump()));
        year2->exec(QStringLiteral("insert into OpStk (NewId, OldId, PrdId) values (?, ?, 9005)"), {G.intNewId, later});
        QVERIFY(!ChkPrdInUse(9005));

        // A year whose file is gone refuses the deletion.
        year2.reset();
        // Earlier refusals are cleared away, so last() below can only be a message of the missing
        // file.
        rec.clear();
        QString dbName;
        {
            // The file name is read from OldMst, where AddYear() registered it; the inner block
            // ends the query before the file is removed.
            auto rs = G.cnSys->query(QStringLiteral("select DbName from OldMst where OldId = ?"), {later});
            rs.next();
            dbName = rs.str(QStringLiteral("DbName"));
        }
        db::removeDatabase(inst.folder() + QLatin1Char('/') + dbName);
        QVERIFY(!db::databaseExists(inst.folder() + QLatin1Char('/') + dbName));
        // No row anywhere names 9009, so the refusal is due to the missing file alone: a year that
        // cannot be searched counts as a possible use.
        QVERIFY(!ChkPrdInUse(9009));
        QCOMPARE(rec.last().text, QStringLiteral("File ") + dbName + QStringLiteral(" not found"));
        QCOMPARE(rec.last().title, QStringLiteral("validation Message"));

        // A year file named outside the program folder is never opened.
        G.cnSys->exec(QStringLiteral("update OldMst set DbName = '../outside.sdb' where OldId = ?"), {later});
        // A name that leads out of the folder is refused with the same "not found" text as a
        // missing file, and the deletion is refused with it.
        QVERIFY(!ChkPrdInUse(9009));
        QCOMPARE(rec.last().text, QStringLiteral("File ../outside.sdb not found"));
    }
};

QV_TEST_MAIN(tst_PrdMstLib)
#include "tst_PrdMstLib.moc"

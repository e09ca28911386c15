// Document helpers: strict-header flag, shared dispatch number series, names
// and type codes of document kinds.
#include "engine/DocHelpers.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

// Checks the look-ups and small tables behind document kinds against one test installation that
// all cases share. Each case writes the GDNSr or DocValid rows it needs through the connections in
// G, calls a helper and compares the text, number or flag it returns. Both tables are emptied
// before every case and every data row, so no case may count on rows of an earlier one. Where a
// MsgRecorder is held, the messages shown are part of the expected result too.
class TestDocHelpers : public QObject {
    Q_OBJECT

    TestInstallation* inst = nullptr;

    // Adds one row per kind in the order of the list, which the expected filters depend on. A
    // negative newId stands for the current company.
    void series(const QList<int>& kinds, int newId = -1)
    {
        for (int k : kinds)
            G.cnSet->exec(QStringLiteral("insert into GDNSr (NewId, GDNDocId) values (?,?)"), {newId < 0 ? G.intNewId : newId, k});
    }

private slots:
    void initTestCase() { inst = new TestInstallation(0); }
    void cleanupTestCase() { delete inst; }
    // QTest calls this before each data row as well, so the flags of strictHeaderFlag don't pile
    // up for the same company, type and kind. DocIdDef is not reset here.
    void init()
    {
        G.cnSet->exec(QStringLiteral("delete from GDNSr"));
        G.cnMst->exec(QStringLiteral("delete from DocValid"));
    }

    void strictHeaderFlag_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("strict");
        // The first character alone decides: "10" and "1abc" count as strict, while " 1" does not,
        // because its first character is a blank.
        QTest::addRow("1") << "1" << true;
        QTest::addRow("10") << "10" << true;
        QTest::addRow("1 with text") << "1abc" << true;
        QTest::addRow("0") << "0" << false;
        QTest::addRow("empty") << "" << false;
        QTest::addRow("2") << "2" << false;
        QTest::addRow("blank first") << " 1" << false;
    }
    void strictHeaderFlag()
    {
        QFETCH(QString, flag);
        QFETCH(bool, strict);
        G.cnMst->exec(QStringLiteral("insert into DocValid (NewId, DocType, DocId, DocValid) values (?, '1', 128, ?)"),
                      {G.intNewId, flag});
        QCOMPARE(IsDocValid(G.intNewId, QStringLiteral("1"), 128), strict);
    }

    void strictHeaderRowMustMatch()
    {
        // Kind 128 is stored under type 1 and kind 130 under type 2, so each refusal below fails
        // on company, type or kind although similar rows exist.
        G.cnMst->exec(QStringLiteral("insert into DocValid (NewId, DocType, DocId, DocValid) values (?, '1', 128, '1')"), {G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into DocValid (NewId, DocType, DocId, DocValid) values (?, '2', 130, '1')"), {G.intNewId});
        QVERIFY(IsDocValid(G.intNewId, QStringLiteral("1"), 128));
        QVERIFY(!IsDocValid(G.intNewId, QStringLiteral("1"), 125));        // no row
        QVERIFY(!IsDocValid(G.intNewId + 1, QStringLiteral("1"), 128));    // another company
        QVERIFY(!IsDocValid(G.intNewId, QStringLiteral("1"), 130));        // another source table
        // The quotes must be compared as plain text. Spliced into the SQL, the or-part would be
        // true by itself and could match a stored row.
        QVERIFY(!IsDocValid(G.intNewId, QStringLiteral("1' or '1'='1"), 130));
    }

    void numberSeriesFilters_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("others");
        // The first text names the whole series, but only if the asked kind belongs to it; the
        // second names the series without that kind. With 128 alone stored, asking for 130 gives
        // an empty filter, yet "DocId = 128" as the others.
        QTest::addRow("no series") << QList<int>{} << 128 << "" << "";
        QTest::addRow("128 alone, 128") << QList<int>{128} << 128 << "DocId = 128" << "";
        QTest::addRow("128 alone, 130") << QList<int>{128} << 130 << "" << "DocId = 128";
        QTest::addRow("128 and 131, 128") << QList<int>{128, 131} << 128 << "DocId = 128 or DocId = 131" << "DocId = 131";
        QTest::addRow("128 and 131, 131") << QList<int>{128, 131} << 131 << "DocId = 128 or DocId = 131" << "DocId = 128";
        QTest::addRow("three, in stored order") << QList<int>{158, 157, 128} << 157
                                                << "DocId = 158 or DocId = 157 or DocId = 128" << "DocId = 158 or DocId = 128";
    }
    void numberSeriesFilters()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, kind);
        QFETCH(QString, filter);
        QFETCH(QString, others);
        series(rows);
        // These rows include 130 and 157, so a look-up that ignored the company would return them
        // even in the "no series" row.
        series({128, 130, 131, 157}, G.intNewId + 1);  // another company's series
        MsgRecorder msgs;
        QCOMPARE(GetGDNSrFilter(kind, G.cnSet), filter);
        QCOMPARE(GetOtherGDNSrFilter(kind, G.cnSet), others);
        QVERIFY(msgs.isEmpty());
    }

    // The filter is a condition on documents that callers put into a query.
    void seriesFilterSelectsTheSeriesDocuments()
    {
        series({128, 131});
        const QString f = GetGDNSrFilter(131, G.cnSet);
        auto cn = db::Connection::openMemory();
        cn->execScript(QStringLiteral("create table SP (DocId integer); insert into SP values (128),(130),(131),(131)"));
        // The brackets keep the or-terms together if a caller adds further conditions. Of the four
        // rows, 128 and both 131 match and 130 doesn't, hence 3.
        auto rs = cn->query(QStringLiteral("select count(*) from SP where (") + f + QStringLiteral(")"));
        QVERIFY(rs.next());
        QCOMPARE(rs.value(0).toInt(), 3);
    }

    void seriesFilterOnAFailedLookUp()
    {
        MsgRecorder msgs;
        // The fresh in-memory database has no GDNSr table, so the query fails. The result is empty
        // just as for a kind without a series; only the message tells the two apart.
        QCOMPARE(GetGDNSrFilter(128, db::Connection::openMemory()), QString());
        QCOMPARE(msgs.count(), 1);
        QCOMPARE(msgs.last().title, QStringLiteral("Quorvel internal error (LibFun01/01)"));
    }

    void namesOfKinds()
    {
        MsgRecorder msgs;
        QCOMPARE(GetDocName(128, QStringLiteral("1")), QStringLiteral("GDN - Sales"));
        QCOMPARE(GetDocName(128, QStringLiteral(" 1 ")), QStringLiteral("GDN - Sales"));
        // The stored type gets a leading blank, to show that blanks are ignored on the table's
        // side as well as in the argument. The change outlasts this case.
        G.cnDatSet->exec(QStringLiteral("update DocIdDef set ERPDocType = ' 1' where DocId = 125"));
        QCOMPARE(GetDocName(125, QStringLiteral("1")), QStringLiteral("GRN - Non Returnable"));
        QCOMPARE(GetDocName(128, QStringLiteral("2")), QString());
        QCOMPARE(GetDocName(4242, QStringLiteral("1")), QString());
        QCOMPARE(GetDocMdlName(128, QStringLiteral("1")), QStringLiteral("Inventory"));
        // Case and outer blanks of the name don't matter, but the second argument must fit: the
        // same name with 2 finds nothing and gives 0.
        QCOMPARE(GetDocIdByName(QStringLiteral("  gdn - for process "), 19), 130);
        QCOMPARE(GetDocIdByName(QStringLiteral("GDN - For Process"), 2), 0);
        QCOMPARE(GetDocIdByName(QStringLiteral("No such kind"), 19), 0);
        QCOMPARE(GetDocIdByName(QStringLiteral("x' or '1'='1"), 19), 0);
        QVERIFY(msgs.isEmpty());
    }

    void typeCodeOfEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        // An empty code is the expected answer for kinds without one, such as 152 or 0.
        const QList<QPair<int, const char*>> rows = {
            {128, "GDN"},  {130, "GDN"},  {131, "GDN"},  {152, ""},     {156, "GDN"},  {157, "GDN"},  {158, "GDN"},
            {159, "GDN"},  {173, "GDN"},  {209, "ISSUE"}, {125, "GRN"}, {126, "GRN"},  {127, "GRN"},  {166, "GRN"},
            {167, "GRN"},  {168, "GRN"},  {169, "GRN"},  {172, "GRN"},  {199, ""},     {179, "IPRD"}, {180, "RPRD"},
            {181, "IPRD"}, {182, "RPRD"}, {82, "SHST"},  {83, "EXST"},  {85, "OPST"},  {219, ""},     {13, ""},
            {14, ""},      {30, ""},      {143, "PURC"}, {142, "SLRT"}, {228, "SALE"}, {64, "JV"},    {0, ""},
        };
        for (const auto& r : rows)
            QTest::addRow("%d", r.first) << r.first << QString::fromLatin1(r.second);
    }
    void typeCodeOfEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QCOMPARE(GetDocTypeCode(kind), code);
    }

    void typeCodeTableNamesEachKindOnce()
    {
        // A kind listed twice, in one entry or in two, would leave its code open to the order of
        // the search.
        QSet<int> seen;
        for (const auto& e : DocTypeCodes::Table())
            for (int k : e.kinds) {
                QVERIFY2(!seen.contains(k), qPrintable(QString::number(k)));
                seen.insert(k);
            }
    }

    void oneFlag()
    {
        QCOMPARE(GetOneFlag(), QStringLiteral("1"));
        QCOMPARE(GetOneFlag(0, QStringLiteral("x"), QDate()), QStringLiteral("1"));
    }
};

QV_TEST_GUILESS_MAIN(TestDocHelpers)
#include "tst_DocHelpers.moc"

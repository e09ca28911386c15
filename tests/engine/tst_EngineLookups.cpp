// Document amounts, print formats, link-chain sources, the excise balance and
// whether an account is used.
#include "core/LibFun01.h"
#include "engine/EngineLookups.h"
#include "support/RowFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace ui;

namespace {

// Months 4 to 12 fall in 2024 and months 1 to 3 in 2025, so D(5, 1) is 1 May 2024 and a test names
// its days without a year.
const QDate D(int m, int d) { return QDate(m >= 4 ? 2024 : 2025, m, d); }

// Inserts a document header alone: no lines, no product and a null date. The map is taken by
// value, so adding the terms leaves the caller's map as it was.
void head(qint64 spId, int kind, const QString& terms, QVariantMap values = {})
{
    values.insert(QStringLiteral("TermsDelevary"), terms);
    InsertDoc(G.cnYear, spId, kind, QDate(), G.intNewId, G.intOldId, values, {}, 0);
}

}  // namespace

// The tests share one installation, and init() empties the listed tables of the year file before
// each of them. That is why they can use fixed ids such as 1 or 30. Print formats live on another
// connection that init() does not clear, so their test deletes the rows it replaces.
class TestEngineLookups : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;

private slots:
    void initTestCase() { inst = std::make_unique<TestInstallation>(); }
    void cleanupTestCase() { inst.reset(); }
    void init()
    {
        G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet; delete from LnkTrn1; delete from LnkTrn2; "
                                            "delete from LnkTrn3; delete from LnkNew1; delete from LnkNew2; delete from Ex1; "
                                            "delete from ExOpBal; delete from OpBal; delete from File1; delete from File2;"));
    }

    void documentAmounts()
    {
        MsgRecorder boxes;
        // 20 - 5 + (-3) + 0.5 = 12.5: the discount is subtracted, while the "less other" value is
        // added with its own sign.
        head(1, 131, QStringLiteral("1 - by road"), {{"STaxVal", 20}, {"DiscVal", 5}, {"LessOthVal", -3}, {"RoundUp", 0.5}});
        QCOMPARE(GetDocAmt(G.cnYear, 1), 12.5);   // no lines: the header alone
        // The line gives 2 * 50 - 4 - 1 = 95, and with the header's 12.5 the document comes to
        // 107.5.
        G.cnYear->exec(QStringLiteral("insert into SPDet (SPId, PrdId, Qty, Rate, Disc1Val, Disc2Val) values (1, 1, 2, 50, 4, 1)"));
        QCOMPARE(GetDocAmt(G.cnYear, 1), 107.5);
        head(2, 131, QStringLiteral("2 - by rail"), {{"STaxVal", 10}});
        head(3, 131, QStringLiteral("1 - by air"), {{"STaxVal", 1}});
        head(4, 128, QStringLiteral("1"), {{"STaxVal", 1000}});
        // The last argument splits the documents of kind 131 by how their terms begin. With 1 it
        // takes those starting with "1", 107.5 + 1 = 108.5; with 0 it takes the others, the 10 of
        // document 2. Document 4 also starts with "1" but is of kind 128, so its 1000 must not
        // show.
        QCOMPARE(GetDocAmtTotal(G.cnYear, G.intNewId, G.intOldId, 131, 1), 108.5);
        QCOMPARE(GetDocAmtTotal(G.cnYear, G.intNewId, G.intOldId, 131, 0), 10.0);
        QVERIFY(boxes.isEmpty());
    }

    void printFormatOfAKind()
    {
        // In place of the company's default formats of these kinds.
        G.cnSet->exec(QStringLiteral("delete from PrnFrmt where DocId in (128, 130)"));
        G.cnSet->exec(QStringLiteral("insert into PrnFrmt (NewID, OldId, DocId, ERPDocType, FrmtName, RptHdng) values "
                                     "(?, 1, 128, '1', 'RptGDNSale.rpt', 'Delivery Challan'), "
                                     "(?, 2, 128, '1', 'GDNSale.txt', 'Challan'), (?, 1, 130, '1', '../RptOut.rpt', 'Out')"),
                      {G.intNewId, G.intNewId, G.intNewId});
        // A missing report file blanks the name only; the heading of the row still comes back.
        QCOMPARE(GetPrnFrmtByType(128, 1, 1), (QStringList{QString(), QStringLiteral("Delivery Challan")}));   // no such file
        // An empty file is enough, because the lookup is only expected to find it present.
        QFile f(QDir(inst->folder()).filePath(QStringLiteral("RptGDNSale.rpt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(GetPrnFrmtByType(128, 1, 1), (QStringList{QStringLiteral("RptGDNSale.rpt"), QStringLiteral("Delivery Challan")}));
        // The second argument selects the row by its OldId column, here the text format stored
        // with 2.
        QCOMPARE(GetPrnFrmtByType(128, 2, 1), (QStringList{QStringLiteral("GDNSale.txt"), QStringLiteral("Challan")}));
        QCOMPARE(GetPrnFrmtByType(130, 1, 1).at(0), QString());   // never outside the program folder
        // No row has document type 2. The result is still two empty strings, not an empty list, so
        // a caller may index it.
        QCOMPARE(GetPrnFrmtByType(128, 1, 2), (QStringList{QString(), QString()}));
    }

    void linkChainSources()
    {
        // Document 30 was made from 20, which was made from 10.
        G.cnYear->execScript(QStringLiteral(
            "insert into LnkTrn1 (LnkTrn1Id, TrnId, DocType) values (1, 30, '1'), (2, 20, '1');"
            "insert into LnkTrn2 (LnkTrn2Id, LnkTrn1Id, AgQDefId, DocType, TrnId) values (1, 1, 5, '1', 20), (2, 2, 6, '1', 10);"
            "insert into LnkTrn3 (LnkTrn2Id, PrdId, Qty) values (1, 77, 1), (2, 77, 1);"
            "insert into LnkNew1 (LnkNew1Id, AgQDefId, DocType, TrnId) values (100, 5, '1', 20), (200, 6, '1', 10);"
            "insert into LnkNew2 (LnkNew1Id, SrNo, PrdId, Qty) values (100, 1, 55, 1), (100, 3, 77, 1), (200, 2, 77, 1);"));
        // The first argument is the position in the chain. 1 is the document itself, which gives
        // 0. For 2, document 30 leads over LnkTrn1 and LnkTrn2 to definition 5 and source 20,
        // which is offer 100. For 3, the same walk from document 20 leads to definition 6 and
        // source 10, offer 200.
        QCOMPARE(GetLinkSourceOffer(1, 30, QStringLiteral("1")), qint64(0));
        QCOMPARE(GetLinkSourceOffer(2, 30, QStringLiteral("1")), qint64(100));
        QCOMPARE(GetLinkSourceOffer(3, 30, QStringLiteral("1")), qint64(200));
        // The serial number is that of product 77 within the offer found for the position: 3 in
        // offer 100 and 2 in offer 200.
        QCOMPARE(GetLinkSourceSrNo(2, 77, 30, QStringLiteral("1")), 3);
        QCOMPARE(GetLinkSourceSrNo(3, 77, 30, QStringLiteral("1")), 2);
        // Offer 100 does list product 55, with serial number 1, but LnkTrn3 has no row for it, so
        // the document did not draw it from there.
        QCOMPARE(GetLinkSourceSrNo(2, 55, 30, QStringLiteral("1")), 0);   // not taken from the source
        // The first source was not made from a link: its own offer.
        G.cnYear->exec(QStringLiteral("delete from LnkTrn1 where LnkTrn1Id = 2"));
        QCOMPARE(GetLinkSourceOffer(3, 30, QStringLiteral("1")), qint64(100));
    }

    void exciseBalance()
    {
        G.cnYear->exec(QStringLiteral("insert into ExOpBal (NewId, OldId, ExAmt, ETAmt, OpDate) values (?, ?, 500, 50, ?)"),
                       {G.intNewId, G.intOldId, D(5, 1)});
        // The dates bind in order: the paid 165 is on 5 May, the unpaid one on 6 May, and the two
        // 170 documents are on 7 May and 20 April. The April one lies before the opening date and
        // must never count.
        G.cnYear->exec(QStringLiteral("insert into Ex1 (ExDocId, ExDocDate, ExAmt, ETAmt, IsPay) values "
                                      "(165, ?, 100, 10, '1'), (165, ?, 999, 99, '0'), (170, ?, 40, 4, '0'), (170, ?, 7, 7, '0')"),
                       {D(5, 5), D(5, 6), D(5, 7), D(4, 20)});
        QCOMPARE(GetExciseBal({}, D(5, 1), QStringLiteral("EX")), 500.0);   // the opening date: the opening alone
        // The asked day is excluded: 500 less the 100 paid on 5 May is 400, without the 40 of 7
        // May. The unpaid 999 is ignored, and the amount name is accepted in lower case with
        // spaces around it.
        QCOMPARE(GetExciseBal({}, D(5, 7), QStringLiteral(" ex ")), 400.0);
        // One day later the document of 7 May counts as well: 50 - 10 + 4 = 44.
        QCOMPARE(GetExciseBal({}, D(5, 8), QStringLiteral("ET")), 44.0);
        QCOMPARE(GetExciseBal({}, D(5, 8), QStringLiteral("HE")), 0.0);
    }

    void accountUsed()
    {
        QVERIFY(!IsActUsed(31, G.intNewId, G.intOldId, {}, {}, G.cnYear));
        // The voucher header names account 40, so account 31 can be found only through the line
        // added next. That line has no company or year of its own; they come from the header
        // through File1Id.
        G.cnYear->exec(QStringLiteral("insert into File1 (File1Id, NewId, OldId, ActId) values (1, ?, ?, 40)"),
                       {G.intNewId, G.intOldId});
        G.cnYear->exec(QStringLiteral("insert into File2 (File1Id, ActId) values (1, 31)"));
        QVERIFY(IsActUsed(31, G.intNewId, G.intOldId, {}, {}, G.cnYear));   // on a voucher line only
        // The same voucher does not count for another year id.
        QVERIFY(!IsActUsed(31, G.intNewId, G.intOldId + 1, {}, {}, G.cnYear));
        // An opening balance row is enough by itself; no voucher names account 50.
        G.cnYear->exec(QStringLiteral("insert into OpBal (NewId, OldId, ActId, OpAmt) values (?, ?, 50, 1)"), {G.intNewId, G.intOldId});
        QVERIFY(IsActUsed(50, G.intNewId, G.intOldId, {}, {}, G.cnYear));
    }
};

QV_TEST_MAIN(TestEngineLookups)
#include "tst_EngineLookups.moc"

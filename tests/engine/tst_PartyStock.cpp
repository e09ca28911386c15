// Party stock, production-floor stock and the job-work balance of a party.
#include "engine/PartyStock.h"
#include "engine/PostingFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "schema/Schema.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// What each routine's own kind list does with a kind: the party balance's
// sign, the class of the two party class routines ("R", "I" or ""), the
// production classes in the store and on the floor, and whether the job-work
// issue and receipt lists take it.
struct KindExpect {
    int kind;
    // Multiplied by the posted quantity: with 50 opening and 4 posted, -1 expects 46, 1 expects 54
    // and 0 leaves 50.
    int partySign;
    // The class letters are C strings, so the tests compare them with qstrcmp; == would compare
    // pointers.
    const char* byKind;
    // Differs from byKind for kind 182 alone, which the first routine counts as a receipt and the
    // second does not count.
    const char* byKind2;
    const char* pdnStore;
    // The mirror of pdnStore: what the store issues the floor receives, and the other way round,
    // as with kinds 179 and 180.
    const char* floor;
    bool jobIssue;
    bool jobReceipt;
};

// Each row is run through all five kind tests, so a kind added here needs its expectation for
// every routine, including the empty ones. The tests reach rows by index, so the order is free.
const QList<KindExpect> kKinds = {
    // dispatches and the issue to a department
    {128, -1, "I", "I", "", "", true, false},
    {130, -1, "I", "I", "", "", true, false},
    {131, -1, "I", "I", "", "", true, false},
    {152, -1, "I", "I", "", "", true, false},
    {156, -1, "I", "I", "", "", true, false},
    {157, -1, "I", "I", "", "", true, false},
    {158, -1, "I", "I", "", "", true, false},
    {159, -1, "I", "I", "", "", true, false},
    {173, -1, "I", "I", "", "", true, false},
    {209, 0, "", "", "", "", true, false},
    // receipts; 199 is no party receipt
    {125, 1, "R", "R", "", "", false, true},
    {126, 1, "R", "R", "", "", false, true},
    {127, 1, "R", "R", "", "", false, true},
    {166, 1, "R", "R", "", "", false, true},
    {167, 1, "R", "R", "", "", false, true},
    {168, 1, "R", "R", "", "", false, true},
    {169, 1, "R", "R", "", "", false, true},
    {172, 1, "R", "R", "", "", false, true},
    {199, 0, "", "", "", "", false, true},
    // production and adjustments
    {179, -1, "I", "I", "I", "R", true, false},
    {180, 1, "R", "R", "R", "I", false, true},
    {181, -1, "I", "I", "I", "R", true, false},
    {182, 1, "R", "", "", "", false, false},
    {82, -1, "I", "I", "", "", true, false},
    {83, 1, "R", "R", "", "", false, true},
    {85, 0, "", "", "", "", false, false},
    // sibling kinds the lists single out
    {14, -1, "I", "I", "", "", false, false},
    {210, 0, "", "", "", "", true, false},
    {219, 0, "", "", "", "", false, false},
    {142, 1, "R", "R", "", "", false, false},
};

// The data column carries an index into kKinds, not the struct, so KindExpect need not be made
// known to Qt's meta-type system. The kind number becomes the row's tag, so a failure names the
// kind that broke.
void addKindRows()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < kKinds.size(); ++i)
        QTest::addRow("%d", kKinds.at(i).kind) << i;
}

}  // namespace

// Nothing is deleted between these tests. They stay apart because each one posts to products it
// has just created, so a new test must do the same and not reuse a product. The slots also depend
// on their order: the last one adds bill tables to the year file, and jobWorkFailuresAreUnknown
// needs that file without them.
class TestPartyStock : public QObject {
    Q_OBJECT

    TestInstallation* inst = nullptr;
    Postings post;
    // Null until initTestCase fills them from the working year, so they cannot be used in member
    // initialisers.
    QDate first, mid;
    qint64 party = 5001, otherParty = 5002;

    // Stores a bill of materials with one input: opQty of the output uses up ipQty of the input.
    // Without a connection it goes to the masters file; the test of the further form passes the
    // year file instead.
    void bill(qint64 output, double opQty, qint64 input, double ipQty, const db::ConnPtr& cn = nullptr)
    {
        const auto& c = cn ? cn : G.cnMst;
        // The next free id. On an empty table max() is null, which coalesce turns into 0, so the
        // first bill gets 1.
        auto rs = c->query(QStringLiteral("select coalesce(max(BOM1Id), 0) + 1 from BOM1"));
        rs.next();
        const qint64 billId = rs.value(0).toLongLong();
        // Dated on the year's first day: the bill in force for every receipt of the year.
        c->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocDate, OPPrdId, OpQty) values (?,?,0,?,?,?)"),
                {billId, G.intNewId, db::toIsoDate(G.dtFrDt), output, opQty});
        c->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty) values (?,1,?,?)"), {billId, input, ipQty});
    }

private slots:
    void initTestCase()
    {
        inst = new TestInstallation(0);
        first = G.dtFrDt;
        // A day well inside the year, leaving room for postings before and after it. For a year
        // that starts on 1 April it is 4 November.
        mid = first.addMonths(7).addDays(3);
    }
    void cleanupTestCase() { delete inst; }

    // ------------------------------------------------- kind lists, one each

    void partyBalanceKinds_data() { addKindRows(); }
    // One product has an opening of 50, a posting of 4 for the party and one of 1000 for another
    // party. Kind 128 must close at 46, kind 125 at 54 and kind 209 at 50.
    void partyBalanceKinds()
    {
        QFETCH(int, row);
        const KindExpect& e = kKinds.at(row);
        const qint64 prd = post.newProduct();
        post.partyOpening(prd, party, 50);
        post.store(e.kind, mid, prd, 4, party);
        // Large on purpose: if the party filter failed, the balance would be off by 1000 and not
        // by a small amount.
        post.store(e.kind, mid, prd, 1000, otherParty);
        QCOMPARE(GetPrtyOpClStk(mid, mid, prd, G.cnYear, "CL", G.intNewId, G.intOldId, party), 50.0 + e.partySign * 4);
        // The opening of a day leaves out that day's own postings, so it is 50 whatever the kind.
        QCOMPARE(GetPrtyOpClStk(mid, mid, prd, G.cnYear, "Op", G.intNewId, G.intOldId, party), 50.0);
    }

    void partyClassKinds_data() { addKindRows(); }
    // Asks both party class routines for receipts and issues of the same posting. For kind 182 the
    // first returns 4 as receipts while the second returns 0 for both classes.
    void partyClassKinds()
    {
        QFETCH(int, row);
        const KindExpect& e = kKinds.at(row);
        const qint64 prd = post.newProduct();
        post.store(e.kind, mid, prd, 4, party);
        post.store(e.kind, mid, prd, 1000, otherParty);
        // The two routines take the party at different places, before the company and year here
        // and after them in the next one. The lambdas keep each order in one spot.
        auto q1 = [&](const char* k) { return GetPrtyStkQtyByKind(mid, mid, prd, G.cnYear, k, party, G.intNewId, G.intOldId); };
        auto q2 = [&](const char* k) { return GetPrtyStkQtyByKind2(mid, mid, prd, G.cnYear, k, G.intNewId, G.intOldId, party); };
        QCOMPARE(q1("rec"), qstrcmp(e.byKind, "R") == 0 ? 4.0 : 0.0);
        QCOMPARE(q1("ISS"), qstrcmp(e.byKind, "I") == 0 ? 4.0 : 0.0);
        // The class word is passed in mixed case and with spaces, since the routines must accept
        // it either way.
        QCOMPARE(q2(" Rec "), qstrcmp(e.byKind2, "R") == 0 ? 4.0 : 0.0);
        QCOMPARE(q2("iss"), qstrcmp(e.byKind2, "I") == 0 ? 4.0 : 0.0);
    }

    void productionKinds_data() { addKindRows(); }
    // Store and floor get different quantities, 4 and 6, for the same kind and product, so a
    // routine that read the other table would return a visibly wrong number.
    void productionKinds()
    {
        QFETCH(int, row);
        const KindExpect& e = kKinds.at(row);
        const qint64 prd = post.newProduct();
        post.store(e.kind, mid, prd, 4);
        post.floor(e.kind, mid, prd, 6);
        auto store = [&](const char* k) { return GetPdnStkQty(first, G.dtToDt, prd, G.cnYear, k, G.intNewId, G.intOldId); };
        auto floor = [&](const char* k) { return GetPdnFloorQty(first, G.dtToDt, prd, G.cnYear, k, G.intNewId, G.intOldId); };
        QCOMPARE(store(" rec"), qstrcmp(e.pdnStore, "R") == 0 ? 4.0 : 0.0);
        QCOMPARE(store("ISS"), qstrcmp(e.pdnStore, "I") == 0 ? 4.0 : 0.0);
        QCOMPARE(floor("REC"), qstrcmp(e.floor, "R") == 0 ? 6.0 : 0.0);
        QCOMPARE(floor("Iss "), qstrcmp(e.floor, "I") == 0 ? 6.0 : 0.0);
        // The floor class as a sign. The product has no floor opening, so its closing stock is the
        // movement alone: 6 for kind 179, -6 for kind 180 and 0 for kind 182.
        const int sign = qstrcmp(e.floor, "R") == 0 ? 1 : qstrcmp(e.floor, "I") == 0 ? -1 : 0;
        QCOMPARE(GetPdnFloorOpClStk(mid, mid, prd, G.cnYear, "CL", G.intNewId, G.intOldId), sign * 6.0);
    }

    void jobIssueKinds_data() { addKindRows(); }
    // Works on full documents, not on store postings. Kind 14 shows that the lists differ: it
    // lowers the party balance but is no job-work issue, so 0 is expected.
    void jobIssueKinds()
    {
        QFETCH(int, row);
        const KindExpect& e = kKinds.at(row);
        const qint64 prd = post.newProduct();
        post.document(e.kind, mid, prd, 4, party);
        post.document(e.kind, mid, prd, 1000, otherParty);
        // The first form is asked for the single day and the other for the whole year; both must
        // find the same 4, so the first and last day of a range count.
        QCOMPARE(GetPrtyIssQty(prd, party, mid, mid, G.cnYear), e.jobIssue ? 4.0 : 0.0);
        QCOMPARE(GetPrtyIssQtyAlt(prd, party, first, G.dtToDt, G.cnYear), e.jobIssue ? 4.0 : 0.0);
    }

    void jobReceiptKinds_data() { addKindRows(); }
    void jobReceiptKinds()
    {
        QFETCH(int, row);
        const KindExpect& e = kKinds.at(row);
        const qint64 output = post.newProduct(), input = post.newProduct();
        // One input for one output, so the consumption equals the quantity counted on the receipt.
        bill(output, 1, input, 1);
        // Received 10, of which 8 accepted: the accepted quantity counts for
        // the receipt notes that have one.
        post.document(e.kind, mid, output, 10, party, 8);
        // Decides which quantity is expected. Kind 126 is in the list and gives 8; kind 127 is a
        // job receipt outside it and gives 10; kind 128 is no receipt and gives 0.
        const bool accepted = QList<int>{125, 126, 170, 172, 199}.contains(e.kind);
        QCOMPARE(GetPrtyBOMConsQty(input, party, mid, mid, G.cnYear, G.cnMst), e.jobReceipt ? (accepted ? 8.0 : 10.0) : 0.0);
    }

    // ------------------------------------------------------ balances

    void partyBalanceByDay()
    {
        const qint64 prd = post.newProduct();
        post.partyOpening(prd, party, 30);
        // Another party's opening of the same product, which must not enter any figure below.
        post.partyOpening(prd, otherParty, 999);
        // The party's stock runs 30 at the opening, 35 after the receipt of the first day and 33
        // after the issue at mid. The four checks that follow read it before and after each
        // movement.
        post.store(125, first, prd, 5, party);
        post.store(128, mid, prd, 2, party);
        QCOMPARE(GetPrtyOpClStk(first, first, prd, G.cnYear, "op", G.intNewId, G.intOldId, party), 30.0);
        QCOMPARE(GetPrtyOpClStk(first, first, prd, G.cnYear, "CL", G.intNewId, G.intOldId, party), 35.0);
        QCOMPARE(GetPrtyOpClStk(mid, mid, prd, G.cnYear, "OP", G.intNewId, G.intOldId, party), 35.0);
        QCOMPARE(GetPrtyOpClStk(mid, mid, prd, G.cnYear, "cl", G.intNewId, G.intOldId, party), 33.0);
        // Party classes: both days included.
        QCOMPARE(GetPrtyStkQtyByKind(first, mid, prd, G.cnYear, "REC", party, G.intNewId, G.intOldId), 5.0);
        // Starting one day later drops the receipt of the first day.
        QCOMPARE(GetPrtyStkQtyByKind(first.addDays(1), mid, prd, G.cnYear, "REC", party, G.intNewId, G.intOldId), 0.0);
        // No handler of their own: a wrong Which or Kind reaches the caller.
        MsgRecorder msgs;
        // An unknown word must throw and not return 0, which a caller could take for a real stock
        // figure.
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetPrtyOpClStk(mid, mid, prd, G.cnYear, "XX", G.intNewId, G.intOldId, party));
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetPrtyStkQtyByKind(mid, mid, prd, G.cnYear, "PUR", party, G.intNewId, G.intOldId));
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetPdnStkQty(mid, mid, prd, G.cnYear, "", G.intNewId, G.intOldId));
        QVERIFY_THROWS_EXCEPTION(db::DbError, GetPdnFloorOpClStk(mid, mid, prd, G.cnYear, "", G.intNewId, G.intOldId));
        // The error reaches the caller by the exception alone; no message box is shown on the way.
        QVERIFY(msgs.isEmpty());
    }

    void floorBalance()
    {
        const qint64 prd = post.newProduct();
        // The floor has an opening table of its own, apart from the party's opening stock.
        G.cnYear->exec(QStringLiteral("insert into OpStkPdn (PrdId, NewId, OldId, Qty) values (?,?,?,20)"), {prd, G.intNewId, G.intOldId});
        post.floor(179, first, prd, 5);
        post.floor(181, mid, prd, 7);
        post.floor(180, mid, prd, 3);
        post.floor(182, mid, prd, 100);  // no floor movement
        QCOMPARE(GetPdnFloorOpClStk(first, first, prd, G.cnYear, "OP", G.intNewId, G.intOldId), 20.0);
        // 20 opening and 5 received on the first day; the postings of mid are not in it yet.
        QCOMPARE(GetPdnFloorOpClStk(mid, mid, prd, G.cnYear, "op", G.intNewId, G.intOldId), 25.0);
        // 25 + 7 - 3 = 29. The 100 of kind 182 would show at once if that kind were counted.
        QCOMPARE(GetPdnFloorOpClStk(mid, mid, prd, G.cnYear, "CL", G.intNewId, G.intOldId), 29.0);
    }

    // -------------------------------------------------------- job work

    void consumptionByBillOfMaterials()
    {
        const qint64 output = post.newProduct(), input = post.newProduct(), other = post.newProduct();
        bill(output, 1, input, 2);
        // 100 received, 90 accepted: 180; a resale receipt of 100: 200.
        post.document(125, mid, output, 100, party, 90);
        // Kind 125 counts the accepted quantity: 90 * 2 = 180.
        QCOMPARE(GetPrtyBOMConsQty(input, party, mid, mid, G.cnYear, G.cnMst), 180.0);
        // Kind 127 counts the received quantity, so an accepted quantity of 0 does not cancel the
        // line. It adds 100 * 2 = 200, and both days together give 380.
        post.document(127, mid.addDays(1), output, 100, party, 0);
        QCOMPARE(GetPrtyBOMConsQty(input, party, mid, mid.addDays(1), G.cnYear, G.cnMst), 380.0);
        // Received products whose bills do not use the input: 0; another party: 0.
        post.document(125, mid, other, 50, party);
        // The bill is stored after the receipt it applies to. That works because bills are dated
        // on the year's first day, not on the day they are entered.
        bill(other, 1, post.newProduct(), 1);
        QCOMPARE(GetPrtyBOMConsQty(input, party, mid, mid, G.cnYear, G.cnMst) , 180.0);
        QCOMPARE(GetPrtyBOMConsQty(input, otherParty, mid, mid, G.cnYear, G.cnMst), 0.0);
        // A bill with a batch quantity of 0 defines no consumption.
        const qint64 zeroOut = post.newProduct(), zeroIn = post.newProduct();
        // With an output of 0 there is no ratio of input to output, so the line cannot be worked
        // out and is refused.
        bill(zeroOut, 0, zeroIn, 5);
        post.document(125, mid, zeroOut, 10, party);
        const double zero = GetPrtyBOMConsQty(zeroIn, party, mid, mid, G.cnYear, G.cnMst);
        QCOMPARE(zero, 0.0);
        // The form for reports hands the refused line back.
        QList<RefusedReceipt> refused;
        // The sum looks the same as for an input that was never used. Only the refused list tells
        // the caller that a receipt was left out, with its output, date and bill number.
        QCOMPARE(PrtyBOMConsumption(zeroIn, party, mid, mid, G.cnYear, G.cnMst, &refused), 0.0);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().outputId, zeroOut);
        QCOMPARE(refused.first().date, mid);
        QVERIFY(!refused.first().billNo.isEmpty());
    }

    void jobWorkOpeningBalance()
    {
        const qint64 output = post.newProduct(), input = post.newProduct();
        bill(output, 1, input, 2);
        // Three decimals, so that the rounding of the result can be seen. Kind 219 is in none of
        // the issue or receipt lists and counts only as the opening.
        post.document(219, first, input, 500.456, party);  // the party's opening
        post.document(130, first.addDays(3), input, 300, party);
        // The two receipts use up different quantities: here the accepted 90, giving 180, and for
        // kind 127 the full 100, giving 200.
        post.document(125, mid.addDays(-1), output, 100, party, 90);
        post.document(127, mid.addDays(-2), output, 100, party);
        // On the asked day itself nothing of the period counts yet.
        post.document(130, mid, input, 7777, party);
        post.document(125, mid, output, 7777, party);

        // The year's first day: the opening documents alone, to two decimals.
        QCOMPARE(GetPrtyWIPOpBal(input, party, first, QVariant(), G.cnYear, G.cnMst), 500.46);
        // B + C - D: 500.456 + 300 - (180 + 200).
        QCOMPARE(GetPrtyWIPOpBal(input, party, mid, QVariant(), G.cnYear, G.cnMst), 420.46);
        // This form is given no masters connection, yet it must arrive at the same balance.
        QCOMPARE(GetPrtyWIPOpBalMst(input, party, mid, G.cnYear), 420.46);
    }

    // A failed query must give a value that StockKnown refuses, together with a message, and never
    // a plain 0. Each block has its own recorder, so the message counts start afresh.
    void jobWorkFailuresAreUnknown()
    {
        const qint64 output = post.newProduct(), input = post.newProduct();
        // A receipt to work on, so that the consumption has a product whose bill must be looked
        // up.
        post.document(125, mid, output, 10, party);
        {
            // A masters connection without bills of materials.
            MsgRecorder msgs;
            QVERIFY(!StockKnown(GetPrtyBOMConsQty(input, party, mid, mid, G.cnYear, db::Connection::openMemory())));
            QCOMPARE(msgs.count(), 1);
            QVERIFY2(msgs.last().text.startsWith(QStringLiteral("(QAFUNWIP 01) ")), qPrintable(msgs.last().text));
            QCOMPARE(msgs.last().title, QStringLiteral("Information message"));
        }
        {
            MsgRecorder msgs;
            // Asked for the day after mid, because an opening balance leaves out the asked day and
            // the receipt would otherwise not be reached.
            QVERIFY(!StockKnown(GetPrtyWIPOpBal(input, party, mid.addDays(1), QVariant(), G.cnYear, db::Connection::openMemory())));
            // The failure lies in one part of the balance and is reported once, not again by the
            // balance itself.
            QCOMPARE(msgs.count(), 1);
        }
        {
            // The further form reads the bills on the year's connection, which has none.
            MsgRecorder msgs;
            // This holds only while the year file has no bill tables. The next test creates them,
            // and Qt Test runs slots in the order of their declaration, so this test has to stay
            // ahead of it.
            QVERIFY(!StockKnown(GetPrtyBOMConsQtyAlt(input, party, mid, mid, G.cnYear)));
            QVERIFY(msgs.last().text.startsWith(QStringLiteral("(QAFUNWIP 04) ")));
        }
        {
            MsgRecorder msgs;
            QVERIFY(!StockKnown(GetPrtyIssQty(input, party, mid, mid, db::Connection::openMemory())));
            QCOMPARE(msgs.last().title, QStringLiteral("Quorvel internal error (LibFun01/01)"));
        }
    }

    void furtherConsumptionFormTakesThePlainQuantity()
    {
        // A year file that also holds the bills.
        const QString masters = schema::schemaText(schema::DbKind::Mst);
        for (const char* t : {"BOM1", "BOM2"}) {
            // Takes the table definition out of the masters schema text, so the copy cannot drift
            // from the real columns. The pattern runs to the last closing bracket before the
            // semicolon.
            const auto m = QRegularExpression(QStringLiteral(R"(CREATE TABLE %1 \([^;]*\))").arg(QLatin1String(t))).match(masters);
            QVERIFY(m.hasMatch());
            if (!G.cnYear->tableExists(QString::fromLatin1(t)))
                G.cnYear->execScript(m.captured(0));
        }
        const qint64 output = post.newProduct(), input = post.newProduct();
        bill(output, 1, input, 2, G.cnYear);
        post.document(125, mid, output, 100, party, 90);
        MsgRecorder msgs;
        // The same receipt seen by both forms: this one counts the 100 received, 100 * 2 = 200,
        // while the usual form counts the 90 accepted and gives 180. The usual form gets the year
        // file for both connections, so the two read the same bill.
        QCOMPARE(GetPrtyBOMConsQtyAlt(input, party, mid, mid, G.cnYear), 200.0);
        QCOMPARE(GetPrtyBOMConsQty(input, party, mid, mid, G.cnYear, G.cnYear), 180.0);
        QVERIFY2(msgs.isEmpty(), qPrintable(msgs.dump()));
    }
};

QV_TEST_GUILESS_MAIN(TestPartyStock)
#include "tst_PartyStock.moc"

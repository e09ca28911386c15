// The link model: offers written and rewritten by saves, executions of a
// document made from two sources, the pending quantity, the guard's "taken"
// test and the removal of a document's links.
#include "core/Context.h"
#include "records/DocWriter.h"
#include "records/LinkModel.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace docs;
using namespace docs::links;

namespace {

qint64 count(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnYear->query(sql, params);
    return rs.next() ? rs.value(0).toLongLong() : -1;
}

LinkDoc doc(qint64 spId, int kind, double no)
{
    LinkDoc d;
    d.spId = spId;
    d.sf1Id = spId + 100;
    d.docId = kind;
    d.docPref = QStringLiteral("L");
    d.docNo = no;
    d.docDate = G.dtFrDt.addDays(int(no));
    d.actId = 31;
    return d;
}

}  // namespace

class TestLinkModel : public QObject {
    Q_OBJECT
private slots:
    void offersExecutionsAndPending()
    {
        TestInstallation inst;
        // Two definitions with base 157, one with base 158 (the demo's own set aside).
        G.cnMst->exec(QStringLiteral("delete from AgQDef where DocId1 in (157, 158)"));
        G.cnMst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2) values "
                                     "(801, ?, 'A', '1', 157, '1', 168), (802, ?, 'B', '1', 157, '1', 128), "
                                     "(803, ?, 'C', '1', 158, '1', 126)"),
                      {G.intNewId, G.intNewId, G.intNewId});
        DocWriter w(G.cnYear);
        const QList<LinkLine> three = {{95001, 10, 2.5, QStringLiteral("first")}, {95002, 4, 0, {}}, {95001, 5, 0, {}}};
        QList<qint64> offers;
        {
            db::Transaction tr(G.cnYear);
            offers = WriteOffers(w, G.cnMst, doc(5001, 157, 1), three);
            tr.commit();
        }
        // Every line offered under each definition, with its rate and amount.
        QCOMPARE(offers.size(), 2);
        QCOMPARE(count(QStringLiteral("select count(*) from LnkNew2")), 6);
        QCOMPARE(count(QStringLiteral("select count(*) from LnkNew1 where TrnId = 5001 and GrpId > 0 and SF1Id = 5101")), 2);
        auto amt = G.cnYear->query(QStringLiteral("select Amt, LnkNew2Ext from LnkNew2 where LnkNew1Id = ? and SrNo = 1"),
                                   {offers.first()});
        QVERIFY(amt.next());
        QCOMPARE(amt.value(0).toDouble(), 25.0);
        QCOMPARE(amt.value(1).toString(), QStringLiteral("first"));

        // A document made from both offers: two sources, one LnkTrn3 per line.
        QList<LinkLine> taken = {{95001, 12, 0, {}, offers.at(0)}, {95002, 1, 0, {}, offers.at(1)}};
        {
            db::Transaction tr(G.cnYear);
            WriteExecutions(w, 801, doc(6001, 168, 3), taken);
            tr.commit();
        }
        QCOMPARE(count(QStringLiteral("select count(*) from LnkTrn2")), 2);
        QCOMPARE(count(QStringLiteral("select count(*) from LnkTrn3 t3 join LnkTrn2 t2 on t2.LnkTrn2Id = t3.LnkTrn2Id "
                                      "where t3.PrdId = 95002 and t2.AgQDefId = 802")), 1);
        const QList<db::ConnPtr> year = {G.cnYear};
        QCOMPARE(PendingQty(year, offers.at(0), 95001), 3.0);   // 10 + 5 offered, 12 taken
        QCOMPARE(PendingQty(year, offers.at(1), 95001), 15.0);  // the other definition's offer is untouched
        QCOMPARE(PendingQty(year, offers.at(1), 95002), 3.0);
        QVERIFY(OffersTaken(year, 5001, G.dtFrDt, G.dtToDt));

        // A re-save keeps the offers, replaces their lines, and keeps what was taken.
        G.cnMst->exec(QStringLiteral("delete from AgQDef where AgQDefId = 802"));
        {
            db::Transaction tr(G.cnYear);
            QCOMPARE(WriteOffers(w, G.cnMst, doc(5001, 157, 1), {{95001, 20, 0, {}}}).size(), 2);
            tr.commit();
        }
        QCOMPARE(count(QStringLiteral("select count(*) from LnkNew1")), 2);
        QCOMPARE(count(QStringLiteral("select count(*) from LnkNew2")), 2);   // no stale or doubled lines
        QCOMPARE(PendingQty(year, offers.at(0), 95001), 8.0);

        // A line without a living source fails the execution; the transaction leaves nothing.
        {
            db::Transaction tr(G.cnYear);
            QVERIFY_THROWS_EXCEPTION(db::DbError, WriteExecutions(w, 801, doc(6002, 168, 4), {{95001, 1, 0, {}, 99999}}));
        }
        QCOMPARE(count(QStringLiteral("select count(*) from LnkTrn1")), 1);

        // Deleting the executing document gives its quantity back; deleting the
        // offering one leaves no pending line.
        {
            db::Transaction tr(G.cnYear);
            DeleteLinks(G.cnYear, 6001);
            tr.commit();
        }
        QCOMPARE(PendingQty(year, offers.at(0), 95001), 20.0);
        QVERIFY(!OffersTaken(year, 5001, G.dtFrDt, G.dtToDt));
        {
            db::Transaction tr(G.cnYear);
            DeleteLinks(G.cnYear, 5001);
            tr.commit();
        }
        QCOMPARE(count(QStringLiteral("select count(*) from LnkNew1")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from LnkNew2")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from LnkTrn3")), 0);
    }
};

QV_TEST_MAIN(TestLinkModel)
#include "tst_LinkModel.moc"

// The writer of document records: keys, the rows that tie a document
// together, rewriting a saved document, postings alone, link rows, and that
// nothing is written outside the caller's transaction or half written.
#include "platform/db/Keys.h"
#include "records/DocWriter.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QTest>

using docs::Document;
using docs::DocWriter;
using docs::Row;

namespace {

QVariant one(const QString& sql, const QVariantList& params = {})
{
    auto rs = G.cnYear->query(sql, params);
    return rs.next() ? rs.value(0) : QVariant();
}
qint64 count(const QString& table) { return one(QStringLiteral("select count(*) from ") + table).toLongLong(); }
QString rows(const QString& sql, const QVariantList& params = {}, const QString& columnSep = QStringLiteral(":"))
{
    return RowsText(G.cnYear, sql, params, columnSep);
}

Document dispatch(int kind = 128)
{
    Document doc;
    doc.sp = {{"NewId", G.intNewId}, {"OldId", G.intOldId}, {"LocId", 0},        {"DocId", kind},
              {"DocPref", "DC"},     {"DocNo", 7},          {"DocDate", QDate(2024, 5, 6)},
              {"Act1Id", 41},        {"SttsId", "2"},       {"UserId", 3}};
    doc.lines = {{{{"PrdId", 11}, {"Qty", 5.5}, {"Rate", 12.25}}, {}, {}},
                 {{{"PrdId", 12}, {"Qty", 2}, {"Qty3", 1}}, {{"Qty", 1}}, {}}};
    doc.fields = {{1, "lorry 7"}, {2, ""}};
    return doc;
}

void save(Document& doc)
{
    db::Transaction tr(G.cnYear);
    DocWriter(G.cnYear).write(doc);
    tr.commit();
}

}  // namespace

class TestDocWriter : public QObject {
    Q_OBJECT
    TestInstallation inst{0};

private slots:
    void init()
    {
        G.cnYear->execScript(QStringLiteral("delete from SP; delete from SPDet; delete from SF1; delete from SF2; delete from PSF1; "
                                            "delete from PSF2; delete from MdlsDefM; delete from SpFldDet; delete from System; "
                                            "delete from LnkNew1; delete from LnkNew2; delete from LnkTrn1; delete from LnkTrn2; "
                                            "delete from LnkTrn3; delete from KeyMark; delete from StkSum; delete from StkMonth;"));
    }

    void newDocumentWritesEveryTiedRow()
    {
        Document doc = dispatch();
        save(doc);
        // An empty table gives the first key 1.
        QCOMPARE(doc.spId, 1);
        QCOMPARE(doc.sf1Id, 1);
        QCOMPARE(doc.mdlDefMId, 1);
        // The posting repeats the header; its status is "1" whatever the header's.
        QCOMPARE(rows("select NewId, OldId, LocId, DocId, DocPrefix, DocNo, DocDate, PartyId, UserId from SF1", {}, "|"),
                 QStringLiteral("%1|%2|0|128|DC|7.0|2024-05-06|41|3").arg(G.intNewId).arg(G.intOldId));
        QCOMPARE(one("select SttsId from SP").toString(), QStringLiteral("2"));
        // The register row ties the document to its posting.
        QCOMPARE(rows("select MdlId, MdlEntType, MdlFrDate, MdlToDate, MdlFrTrnId, MdlToTrnId, EngnId, EngnDat, EngnEntType, "
                      "EngnFrTrnId, EngnToTrnId from MdlsDefM",
                      {}, "|"),
                 QStringLiteral("19|1|2024-05-06|2024-05-06|1|1|2|FY042003.MDB|1|1|1"));
        // Lines and posting lines share their numbers and products; a posting
        // line takes its own quantity where it names one (accepted quantity).
        QCOMPARE(rows("select SPId, SrNo, PrdId, Qty, Rate from SPDet order by SPDetId"),
                 QStringLiteral("1:1:11:5.5:12.25 1:2:12:2.0:0.0"));
        QCOMPARE(rows("select SF1Id, SrNo, PrdId, Qty from SF2 order by SF2Id"),
                 QStringLiteral("1:1:11:5.5 1:2:12:1.0"));
        QCOMPARE(rows("select SPId, SpFldDocType, SPFldId, SpFldVal from SpFldDet order by SpFldDetId"),
                 QStringLiteral("1:1:1:lorry 7 1:1:2:"));
        QCOMPARE(count("PSF1") + count("PSF2"), 0);

        // The next document's keys follow the largest ones.
        Document next = dispatch();
        save(next);
        QCOMPARE(next.spId, 2);
        QCOMPARE(one("select min(SPDetId) from SPDet where SPId = 2").toLongLong(), 3);
    }

    void rewriteKeepsHeaderKeysAndNumberAndRenewsLines()
    {
        Document doc = dispatch();
        save(doc);
        Document other = dispatch();
        save(other);
        Document edited = dispatch();
        edited.spId = 1;
        edited.sp.insert("DocPref", "XX");
        edited.sp.insert("DocNo", 99);
        edited.sp.insert("DocDate", QDate(2024, 5, 9));
        edited.lines.removeLast();
        edited.fields = {{3, "new"}};
        save(edited);
        QCOMPARE(edited.sf1Id, 1);
        QCOMPARE(edited.mdlDefMId, 1);
        QCOMPARE(count("SP"), 2);
        QCOMPARE(count("SF1"), 2);
        QCOMPARE(count("MdlsDefM"), 2);
        QCOMPARE(rows("select DocPref, DocNo, DocDate from SP where SPId = 1", {}, ""), QStringLiteral("DC7.02024-05-09"));
        QCOMPARE(rows("select DocPrefix, DocNo, DocDate from SF1 where SF1Id = 1", {}, ""), QStringLiteral("DC7.02024-05-09"));
        QCOMPARE(one("select MdlFrDate from MdlsDefM where MdlDefMId = 1").toString(), QStringLiteral("2024-05-09"));
        QCOMPARE(rows("select SPDetId from SPDet where SPId = 1"), QStringLiteral("5"));
        QCOMPARE(rows("select SF2Id from SF2 where SF1Id = 1"), QStringLiteral("5"));
        QCOMPARE(rows("select SPFldId, SpFldVal from SpFldDet where SPId = 1", {}, ""), QStringLiteral("3new"));

        Document missing = dispatch();
        missing.spId = 42;
        QVERIFY_THROWS_EXCEPTION(db::DbError, save(missing));
    }

    void productionAndPostingsAlone()
    {
        Document pdn = dispatch(180);
        pdn.floorPosting = true;
        save(pdn);
        QCOMPARE(pdn.psf1Id, 1);
        QCOMPARE(one("select EngnFrTrnId from MdlsDefM where EngnId = 3 and MdlFrTrnId = ?", {pdn.spId}).toLongLong(), 1);
        QCOMPARE(count("PSF2"), 2);

        Document shortage = dispatch(82);
        shortage.header = false;
        shortage.sf1 = {{"UserId", 5}};
        save(shortage);
        QCOMPARE(shortage.spId, 0);
        QCOMPARE(count("SP"), 1);
        QCOMPARE(count("MdlsDefM"), 2);
        QCOMPARE(rows("select DocId, UserId from SF1 where SF1Id = ?", {shortage.sf1Id}, ""), QStringLiteral("825"));
        QCOMPARE(count("SF2"), 4);
    }

    void writesOnlyInsideTheCallersTransactionAndNeverHalf()
    {
        Document doc = dispatch();
        QVERIFY_THROWS_EXCEPTION(db::DbError, DocWriter(G.cnYear).write(doc));
        QCOMPARE(count("SP"), 0);

        // A column the table does not have fails the write; the rollback
        // leaves none of the document's rows.
        Document bad = dispatch();
        bad.lines[1].post.insert("NoSuchColumn", 1);
        QVERIFY_THROWS_EXCEPTION(db::DbError, save(bad));
        QCOMPARE(count("SP") + count("SF1") + count("SPDet") + count("SF2") + count("MdlsDefM") + count("SpFldDet"), 0);

        // A name that is not a plain identifier never reaches the statement.
        Document injected = dispatch();
        injected.sp.insert("DocNo) values (1); drop table SP; --", 1);
        QVERIFY_THROWS_EXCEPTION(db::DbError, save(injected));
        QVERIFY(G.cnYear->tableExists("SP"));

        // A stray negative key never leads to the key 0: keys start above
        // both the largest key and the table's mark.
        G.cnYear->exec("insert into SF1 (SF1Id) values (-1)");
        Document afterNegative = dispatch();
        save(afterNegative);
        QCOMPARE(count("SF1"), 2);
        QCOMPARE(one("select count(*) from SF1 where SF1Id = 0").toInt(), 0);
    }

    void offersAreRewrittenAndExecutionsCopyTheirSources()
    {
        db::Transaction tr(G.cnYear);
        DocWriter w(G.cnYear);
        auto offer = [&](qint64 trnId, int def) {
            return Row{{"AgQDefId", def},   {"NewId", G.intNewId}, {"OldId", G.intOldId},       {"ActId", 41},
                       {"TrnId", trnId},    {"DocId", 128},        {"DocPref", "DC"},           {"DocNo", trnId},
                       {"DocDate", QDate(2024, 5, int(trnId))}};
        };
        const QList<Row> twoLines = {{{"PrdId", 11}, {"Qty", 5}}, {{"PrdId", 12}, {"Qty", 3}}};
        const qint64 a = w.writeOffer(offer(1, 7), twoLines);
        const qint64 b = w.writeOffer(offer(2, 7), twoLines);
        QCOMPARE(w.writeOffer(offer(1, 8), twoLines), 3);  // a second definition: a second offer
        // Saving the document again keeps its offer and renews its lines.
        QCOMPARE(w.writeOffer(offer(1, 7), {{{"PrdId", 11}, {"Qty", 4}}}), a);
        QCOMPARE(rows("select LnkNew2Id, SrNo, Qty from LnkNew2 where LnkNew1Id = ? order by LnkNew2Id", {a}),
                 QStringLiteral("7:1:4.0"));
        QCOMPARE(one("select DocType from LnkNew1 where LnkNew1Id = ?", {a}).toString(), QStringLiteral("1"));

        // Lines from two sources in two groups: one LnkTrn2 row per source,
        // each line under its own source's row.
        const qint64 t = w.writeExecution(9, {{"DocDate", QDate(2024, 6, 1)}},
                                          {{a, {{"PrdId", 11}, {"Qty", 1}}}, {b, {{"PrdId", 12}, {"Qty", 2}}}, {a, {{"PrdId", 11}, {"Qty", 3}}}});
        QCOMPARE(rows("select TrnId, DocType from LnkTrn1 where LnkTrn1Id = ?", {t}, ""), QStringLiteral("91"));
        QCOMPARE(rows("select LnkTrn1Id, AgQDefId, DocType, TrnId from LnkTrn2 order by LnkTrn2Id"),
                 QStringLiteral("1:7:1:1 1:7:1:2"));
        QCOMPARE(rows("select LnkTrn2Id, Qty from LnkTrn3 order by LnkTrn3Id"),
                 QStringLiteral("1:1.0 2:2.0 1:3.0"));

        // A source that no longer exists fails the write.
        QVERIFY_THROWS_EXCEPTION(db::DbError, w.writeExecution(10, {}, {{99, {{"PrdId", 11}, {"Qty", 1}}}}));
    }

    // Several documents in one transaction with counted keys (as the note
    // store saves): every table's keys follow on from its largest key or
    // mark without a gap or a clash, a rewrite in between included, and the
    // marks are written at the commit; a rolled-back transaction forgets.
    void countedKeysAcrossDocumentsAndTables()
    {
        G.cnYear->exec("insert into KeyMark (TblName, LastKey) values ('SP', 40), ('SF2', 30), ('LNKNEW2', 9)");
        auto written = [](const QString& table, const QString& key, qint64 from) {
            return rows(QStringLiteral("select %1 from %2 where %1 > ? order by %1").arg(key, table), {from});
        };
        QList<Document> docs;
        {
            db::Transaction tr(G.cnYear);
            db::CountedKeys keys(G.cnYear);
            DocWriter w(G.cnYear);
            auto offerOf = [&](const Document& doc, const QList<Row>& lines) {
                return w.writeOffer({{"AgQDefId", 7}, {"NewId", G.intNewId}, {"OldId", G.intOldId}, {"TrnId", doc.spId}}, lines);
            };
            for (int i = 0; i < 3; ++i) {
                Document doc = dispatch();
                doc.sp["DocNo"] = 7 + i;
                w.write(doc);
                QVERIFY(w.added(doc.spId));
                QCOMPARE(offerOf(doc, {{{"PrdId", 11}, {"Qty", 1}}}), i + 1);
                docs << doc;
                if (i == 1) {
                    // The first document rewritten: its lines renewed with new keys.
                    w.write(docs[0]);
                }
            }
            // A new document's offer written again is the same offer, its lines renewed.
            QCOMPARE(offerOf(docs.at(2), {{{"PrdId", 12}, {"Qty", 2}}}), 3);
            tr.commit();
        }
        QCOMPARE(docs.at(0).spId, 41);
        QCOMPARE(docs.at(2).spId, 43);
        QCOMPARE(written("SP", "SPId", 0), QStringLiteral("41 42 43"));
        QCOMPARE(written("SF1", "SF1Id", 0), QStringLiteral("1 2 3"));
        // Two lines a posting; the rewrite's two (the first document's
        // 31 and 32 renewed) after the second document's.
        QCOMPARE(written("SF2", "SF2Id", 0), QStringLiteral("33 34 35 36 37 38"));
        QCOMPARE(written("SPDet", "SPDetId", 0), QStringLiteral("3 4 5 6 7 8"));
        QCOMPARE(written("SpFldDet", "SpFldDetId", 0), QStringLiteral("3 4 5 6 7 8"));
        QCOMPARE(rows("select LnkNew2Id, LnkNew1Id, PrdId from LnkNew2 order by LnkNew2Id"), QStringLiteral("10:1:11 11:2:11 13:3:12"));
        QCOMPARE(rows("select TblName, LastKey from KeyMark where TblName in ('SP', 'SF2', 'SPDET', 'LNKNEW2') order by TblName"),
                 QStringLiteral("LNKNEW2:13 SF2:38 SP:43 SPDET:8"));
        {
            db::Transaction tr(G.cnYear);
            db::CountedKeys keys(G.cnYear);
            Document doc = dispatch();
            DocWriter(G.cnYear).write(doc);
            QCOMPARE(doc.spId, 44);
        }
        {
            // Read again after the rollback: the mark of the commit before.
            db::Transaction tr(G.cnYear);
            db::CountedKeys keys(G.cnYear);
            Document doc = dispatch();
            DocWriter(G.cnYear).write(doc);
            QCOMPARE(doc.spId, 44);
            tr.commit();
        }
    }

    void automaticDocumentTie()
    {
        db::Transaction tr(G.cnYear);
        DocWriter(G.cnYear).writeTie(5, 128, 6, 179);
        QCOMPARE(rows("select ScrType, ScrId, ScrDocId, DstType, DstId, DstDocId, '[' || SysExt || ']' from System"),
                 QStringLiteral("1:5:128:1:6:179:[ ]"));
    }
};

QV_TEST_MAIN(TestDocWriter)
#include "tst_DocWriter.moc"

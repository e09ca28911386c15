// The demo data agrees with what the program itself writes: each demo note
// and production document saved again through the program's own save posts
// the same store lines; the weighted-average settings are rows the settings
// window makes and keeps; a production line by bill carries its bill's
// quantity per batch; a sheet's or bar's weight is the master's weight; the
// sales made under automatic production carry the documents that their save
// makes, so reprocessing a fresh demo finds nothing to do.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "records/NoteKinds.h"
#include "records/AutoProduction.h"
#include "records/NoteDoc.h"
#include "records/NoteStore.h"
#include "records/PdnDoc.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "utilities/Reprocess.h"
#include "utilities/WTRateUtil.h"
#include "utilities/WTRateWindows.h"

#include <QCheckBox>
#include <QTest>

namespace {

// A document's store posting lines, through its register row.
QString postingOf(qint64 spId)
{
    return RowsText(G.cnYear,
                    QStringLiteral("select SF2.PrdId, SF2.Qty, SF2.UnitId, SF2.Rate from SF2 join MdlsDefM m on "
                                   "m.EngnFrTrnId = SF2.SF1Id and m.MdlId = 19 and m.EngnId = 2 where m.MdlFrTrnId = ? "
                                   "order by SF2.SF2Id"),
                    {spId});
}

QList<qint64> documentsOf(const QList<int>& kinds)
{
    QList<qint64> out;
    for (int kind : kinds)
        for (auto rs = G.cnYear->query(QStringLiteral("select SPId from SP where DocId = ? and NewId = ? and OldId = ? "
                                                      "order by SPId"),
                                       {kind, G.intNewId, G.intOldId});
             rs.next();)
            out << rs.lng(QStringLiteral("SPId"));
    return out;
}

// The note as its window would hand it to the store for an edit that
// changes nothing.
notes::NoteDraft draftOf(qint64 spId)
{
    notes::NoteDraft d;
    auto h = G.cnYear->query(QStringLiteral("select DocId, DocDate, Act1Id from SP where SPId = ?"), {spId});
    if (!h.next())
        return d;
    d.kind = int(h.lng(QStringLiteral("DocId")));
    d.spId = spId;
    d.version = notes::NoteVersion(spId);
    d.date = h.date(QStringLiteral("DocDate"));
    d.partyId = h.lng(QStringLiteral("Act1Id"));
    // Checked under the company's own settings, as the window reads them.
    if (const notes::NoteKind* kind = notes::NoteKindOf(d.kind)) {
        d.productionMode = kind->readsSysSet ? notes::ProductionMode() : QString();
        if ((kind->readsStkCtrl || kind->readsStkCtrlNum) && d.productionMode != QLatin1String("3"))
            d.stockControl = notes::StockControlMode();
    }
    const db::Table lines = G.cnYear->fetchAll(
        QStringLiteral("select SrNo, PrdId, Qty, Qty1, Qty2, Qty3, Qty4, UnitId, Rate from SPDet where SPId = ? order by SPDetId"),
        {spId});
    const notes::NoteKind* kind = notes::NoteKindOf(d.kind);
    for (int i = 0; i < lines.size(); ++i) {
        notes::NoteLine l;
        // By the names the program uses (a server gives them in lower case).
        for (const char* c : {"SrNo", "PrdId", "Qty", "Qty1", "Qty2", "Qty3", "Qty4", "UnitId", "Rate"})
            if (const QVariant v = lines.value(i, QLatin1String(c)); !v.isNull())
                l.det.insert(QLatin1String(c), v);
        // As the dispatch window does for a kind whose posting records no unit.
        if (kind && !kind->postsUnit)
            l.post.insert(QStringLiteral("UnitId"), 0);
        d.lines << l;
    }
    // Under the asking stock control the operator answers Yes for every
    // product: the demo's issues were made without asking.
    if (d.stockControl == QLatin1String("2"))
        for (const notes::NoteLine& l : d.lines)
            d.acceptedStock.insert(qint64(Val(l.det.value(QStringLiteral("PrdId")))), -1e18);
    // A sale that makes its own production documents carries the plan the
    // window makes before the save.
    if (d.productionMode == QLatin1String("2") || d.productionMode == QLatin1String("3")) {
        docs::Document doc;
        doc.spId = spId;
        doc.sp.insert(QStringLiteral("DocDate"), d.date);
        doc.sp.insert(QStringLiteral("Act1Id"), d.partyId);
        doc.sp.insert(QStringLiteral("Grp1Id"),
                      Val(GetFldVal(G.cnMst, QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {d.partyId})));
        doc.sp.insert(QStringLiteral("DocRmk"),
                      GetFldVal(G.cnYear, QStringLiteral("select DocRmk from SP where SPId = ?"), {spId}));
        for (const notes::NoteLine& l : d.lines)
            doc.lines << docs::DocLine{l.det, {}, {}};
        const qint64 sf1 = qint64(Val(GetFldVal(G.cnYear,
                                                QStringLiteral("select EngnFrTrnId from MdlsDefM where MdlFrTrnId = ? and "
                                                               "MdlId = 19 and EngnId = 2"),
                                                {spId})));
        d.autoPlan = notes::PlanAutoProduction(notes::SaleOf(doc, d.kind, sf1), d.productionMode, d.stockControl);
    }
    return d;
}

// The saved sale as its automatic documents follow it.
notes::Sale saleOf(qint64 spId)
{
    docs::Document doc;
    doc.spId = spId;
    int kind = 0;
    auto h = G.cnYear->query(QStringLiteral("select DocId, DocDate, Act1Id, DocRmk from SP where SPId = ?"), {spId});
    if (h.next()) {
        kind = int(h.lng(QStringLiteral("DocId")));
        doc.sp = {{QStringLiteral("DocDate"), h.date(QStringLiteral("DocDate"))},
                  {QStringLiteral("Act1Id"), h.lng(QStringLiteral("Act1Id"))},
                  {QStringLiteral("Grp1Id"), Val(GetFldVal(G.cnMst, QStringLiteral("select ActGrpId from ActMst where ActId = ?"),
                                                           {h.lng(QStringLiteral("Act1Id"))}))},
                  {QStringLiteral("DocRmk"), h.str(QStringLiteral("DocRmk"))}};
    }
    for (auto rs = G.cnYear->query(QStringLiteral("select SrNo, PrdId, UnitId, Qty, Rate, PrdExt3 from SPDet where SPId = ? "
                                                  "order by SPDetId"),
                                   {spId});
         rs.next();)
        doc.lines << docs::DocLine{{{QStringLiteral("SrNo"), rs.lng(QStringLiteral("SrNo"))},
                                    {QStringLiteral("PrdId"), rs.lng(QStringLiteral("PrdId"))},
                                    {QStringLiteral("UnitId"), rs.lng(QStringLiteral("UnitId"))},
                                    {QStringLiteral("Qty"), rs.num(QStringLiteral("Qty"))},
                                    {QStringLiteral("Rate"), rs.num(QStringLiteral("Rate"))},
                                    {QStringLiteral("PrdExt3"), rs.str(QStringLiteral("PrdExt3"))}},
                                   {},
                                   {}};
    return notes::SaleOf(doc, kind, 0);
}

// The production document as the production windows would hand it to the save.
pdn::PdnDoc pdnOf(qint64 spId)
{
    pdn::PdnDoc d;
    auto h = G.cnYear->query(QStringLiteral("select DocId, DocDate, Act1Id, DocRmk, File1Id, Act2Id, TOTVal, TOTRate, AmtRct "
                                            "from SP where SPId = ?"),
                             {spId});
    if (!h.next())
        return d;
    d.docId = int(h.lng(QStringLiteral("DocId")));
    d.spId = spId;
    d.date = h.date(QStringLiteral("DocDate"));
    d.partyId = h.lng(QStringLiteral("Act1Id"));
    d.narration = h.str(QStringLiteral("DocRmk"));
    for (auto rs = G.cnYear->query(QStringLiteral("select SrNo, PrdId, UnitId, Qty, Qty1, Qty2, Qty3, Qty4, Rate, PrdExt3 from "
                                                  "SPDet where SPId = ? order by SPDetId"),
                                   {spId});
         rs.next();) {
        pdn::PdnLine l{int(rs.lng(QStringLiteral("SrNo"))), rs.lng(QStringLiteral("PrdId")), rs.lng(QStringLiteral("UnitId")),
                       rs.num(QStringLiteral("Qty")),       rs.num(QStringLiteral("Qty2")),  rs.num(QStringLiteral("Qty3")),
                       rs.num(QStringLiteral("Rate")),      rs.str(QStringLiteral("PrdExt3")), rs.num(QStringLiteral("Qty4"))};
        if (pdn::IsBomKind(d.docId)) {
            d.bom.qtyPrd = rs.num(QStringLiteral("Qty1"));
            d.bom.qtyRej = rs.num(QStringLiteral("Qty2"));
            l.qtyOk = l.qty;
        }
        d.lines << l;
    }
    d.version = notes::NoteVersion(spId);
    // Under the asking stock and monthly controls the operator answers Yes
    // for every product, as for the notes.
    if (notes::StockControlMode() == QLatin1String("2"))
        for (const pdn::PdnLine& l : d.lines)
            d.acceptedStock.insert(l.prdId, -1e18);
    if (pdn::MonthIssueControl() == QLatin1String("1"))
        for (const pdn::PdnLine& l : d.lines)
            d.acceptedMonth.insert(l.prdId, 1e18);
    if (pdn::IsBomKind(d.docId)) {
        d.bom.bom1Id = h.lng(QStringLiteral("File1Id"));
        d.bom.prdId = h.lng(QStringLiteral("Act2Id"));
        d.bom.unitId = 1;
        d.bom.batchSize = h.num(QStringLiteral("TOTVal"));
        d.bom.qty = h.num(QStringLiteral("AmtRct"));
        d.bom.rate = h.num(QStringLiteral("TOTRate"));
    }
    return d;
}

}  // namespace

class tst_DemoSaves : public QObject {
    Q_OBJECT
private slots:
    // Every note and production document of the demo, saved again through
    // the program's own save without a change, keeps its store posting; the
    // demo holds receipt lines that accepted less than they received, so a
    // posting of the received quantity would show.
    void documentsPostAsTheirSaves()
    {
        TestInstallation inst(60);
        MsgRecorder boxes;
        QList<int> noteKinds;
        for (auto rs = G.cnYear->query(QStringLiteral("select distinct DocId from SP order by DocId")); rs.next();)
            if (notes::NoteKindOf(int(rs.lng(QStringLiteral("DocId")))))
                noteKinds << int(rs.lng(QStringLiteral("DocId")));
        QVERIFY(noteKinds.contains(125) && noteKinds.contains(128));
        QVERIFY2(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SPDet d join SP h on h.SPId = d.SPId where "
                                                         "h.DocId in (125, 126, 167, 168, 169, 180) and d.Qty3 < d.Qty"))) > 0,
                 "the demo has no receipt line that accepted less than it received");

        int compared = 0;
        // A sale's automatic documents, as the demo made them, by their ties.
        auto automaticOf = [](qint64 sp) {
            QStringList out;
            for (auto rs = G.cnYear->query(QStringLiteral("select DstId from System where ScrId = ? and DstDocId in (179, 180) "
                                                          "order by DstDocId"),
                                           {sp});
                 rs.next();)
                out << QString::number(rs.lng(QStringLiteral("DstId"))) + QLatin1Char('=') + postingOf(rs.lng(QStringLiteral("DstId")));
            return out;
        };
        for (qint64 sp : documentsOf(noteKinds)) {
            const QString demo = postingOf(sp);
            const QStringList demoAutomatic = automaticOf(sp);
            const notes::StoreResult r = notes::SaveNote(draftOf(sp));
            QVERIFY2(r.ok, qPrintable(QStringLiteral("note %1: %2 %3")
                                          .arg(sp)
                                          .arg(r.refusal ? r.refusal->text : QString(),
                                               boxes.isEmpty() ? QString() : boxes.last().text)));
            QVERIFY2(postingOf(sp) == demo, qPrintable(QStringLiteral("kind %1, document %2: saved %3, demo %4")
                                                            .arg(draftOf(sp).kind).arg(sp).arg(postingOf(sp), demo)));
            QCOMPARE(automaticOf(sp), demoAutomatic);
            ++compared;
        }
        for (qint64 sp : documentsOf({pdn::kIssue, pdn::kReceipt, pdn::kBomIssue, pdn::kBomReceipt})) {
            const QString demo = postingOf(sp);
            const pdn::SaveResult r = pdn::SavePdnDoc(pdnOf(sp));
            QVERIFY2(r.outcome == pdn::SaveResult::Outcome::Saved, qPrintable(QStringLiteral("%1: %2").arg(sp).arg(r.refusal)));
            QCOMPARE(postingOf(sp), demo);
            ++compared;
        }
        QVERIFY(compared > 40);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // A dispatch whose window keeps no rate (returnable, on loan, rejection,
    // line rejection, resale, process return) saves rate 0 on its lines and
    // its store posting: the demo's notes of those kinds carry none either.
    void dispatchesWithoutRatesCarryNone()
    {
        TestInstallation inst(60);
        int notesSeen = 0;
        for (const notes::NoteKind& k : notes::NoteKinds()) {
            if (k.receipt || k.storesRates)
                continue;
            const QList<qint64> docs = documentsOf({k.docId});
            notesSeen += int(docs.size());
            for (qint64 sp : docs) {
                const QString rated = RowsText(G.cnYear, QStringLiteral("select count(*) from SPDet where SPId = ? and Rate <> 0"),
                                               {sp});
                QVERIFY2(rated == QStringLiteral("0"), qPrintable(QStringLiteral("kind %1, document %2: %3 lines with a rate")
                                                                     .arg(k.docId)
                                                                     .arg(sp)
                                                                     .arg(rated)));
                for (const QString& line : postingOf(sp).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    QVERIFY2(line.endsWith(QLatin1String(":0.0")), qPrintable(QStringLiteral("kind %1, posting %2").arg(k.docId).arg(line)));
            }
        }
        QVERIFY(notesSeen > 5);
    }

    // The demo company makes an issue to production and a receipt from
    // production with every sale: each sale has them, tied to it, with the
    // lines the planner gives, and reprocessing the automatic documents of
    // the fresh demo changes no stock figure (store postings by product, day
    // and kind; the shop floor's by product) and makes nothing.
    void salesCarryTheirAutomaticDocuments()
    {
        TestInstallation inst(60);
        MsgRecorder boxes;
        QCOMPARE(notes::ProductionMode(), QStringLiteral("3"));
        const QList<qint64> sales = documentsOf({128, 209});
        QVERIFY(sales.size() > 5);
        const QString ties = QStringLiteral("select count(*) from System where ScrId = ? and ScrDocId = ? and DstDocId = ? "
                                            "and DstId in (select SPId from SP where DocId = ? and DocPref = 'Auto')");
        int issues = 0;
        for (qint64 sp : sales) {
            const int kind = int(Val(GetFldVal(G.cnYear, QStringLiteral("select DocId from SP where SPId = ?"), {sp})));
            // What the sale's save plans for it now, under the company's settings.
            const std::optional<notes::AutoPlan> plan = notes::PlanAutoProduction(saleOf(sp), notes::ProductionMode(), QString());
            QVERIFY(plan && plan->receipt);
            QCOMPARE(RowsText(G.cnYear, ties, {sp, kind, 180, 180}), QStringLiteral("1"));
            QCOMPARE(RowsText(G.cnYear, ties, {sp, kind, 179, 179}), plan->issue ? QStringLiteral("1") : QStringLiteral("0"));
            if (plan->issue) {
                ++issues;
                QStringList planned;
                for (const docs::DocLine& l : plan->issueLines)
                    planned << QStringLiteral("%1:%2").arg(Val(l.det.value(QStringLiteral("PrdId")))).arg(Val(l.det.value(QStringLiteral("Qty"))));
                QStringList written;
                for (auto rs = G.cnYear->query(QStringLiteral("select d.PrdId, d.Qty from SPDet d join System s on s.DstId = d.SPId "
                                                              "where s.ScrId = ? and s.ScrDocId = ? and s.DstDocId = 179 "
                                                              "order by d.SPDetId"),
                                               {sp, kind});
                     rs.next();)
                    written << QStringLiteral("%1:%2").arg(rs.num(QStringLiteral("PrdId"))).arg(rs.num(QStringLiteral("Qty")));
                QCOMPARE(written, planned);
            }
        }
        QVERIFY(issues > 0);

        const QString store = QStringLiteral("select PrdId, DocDate, DocId, cast(round(Qty * 1000000) as bigint), Lines from StkSum "
                                             "where Lines > 0 order by PrdId, DocDate, DocId");
        const QString floor = QStringLiteral("select PSF2.PrdId, PSF1.DocId, cast(round(sum(PSF2.Qty) * 1000000) as bigint), count(*) from PSF2 "
                                             "join PSF1 on PSF1.PSF1Id = PSF2.PSF1Id group by PSF2.PrdId, PSF1.DocId "
                                             "order by PSF2.PrdId, PSF1.DocId");
        const QString documents = QStringLiteral("select DocId, count(*) from SP group by DocId order by DocId");
        const QString storeBefore = RowsText(G.cnYear, store), floorBefore = RowsText(G.cnYear, floor),
                      documentsBefore = RowsText(G.cnYear, documents);
        const reproc::Outcome out = reproc::ReprocessAutoEntries();
        QCOMPARE(out.made, 0);
        QVERIFY(out.rebuilt > 0);
        QVERIFY(out.refused.isEmpty() && out.failed.isEmpty() && out.changed.isEmpty());
        QCOMPARE(RowsText(G.cnYear, documents), documentsBefore);
        QCOMPARE(RowsText(G.cnYear, store), storeBefore);
        QCOMPARE(RowsText(G.cnYear, floor), floorBefore);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
    }

    // A line of an issue by bill carries the bill line's input per batch
    // (BOM2.IPQty, the bill's lines in order) and the quantity issued is
    // that times the batches (TOTVal).
    void linesByBillCarryTheirBill()
    {
        TestInstallation inst(200);
        const db::Table docsByBill = G.cnYear->fetchAll(
            QStringLiteral("select SPId, File1Id, TOTVal from SP where DocId = 181 and NewId = ? and File1Id > 0 order by SPId"),
            {G.intNewId});
        QVERIFY(!docsByBill.isEmpty());
        for (int i = 0; i < docsByBill.size(); ++i) {
            const double batches = docsByBill.value(i, QStringLiteral("TOTVal")).toDouble();
            QVERIFY(batches >= 1);
            const db::Table bill = G.cnMst->fetchAll(QStringLiteral("select IPPrdId, IPQty from BOM2 where BOM1Id = ? order by SrNo"),
                                                     {docsByBill.value(i, QStringLiteral("File1Id"))});
            const db::Table lines = G.cnYear->fetchAll(QStringLiteral("select PrdId, Qty, Qty4 from SPDet where SPId = ? order by SPDetId"),
                                                       {docsByBill.value(i, QStringLiteral("SPId"))});
            QCOMPARE(lines.size(), bill.size());
            for (int l = 0; l < lines.size(); ++l) {
                const double perBill = bill.value(l, QStringLiteral("IPQty")).toDouble();
                QVERIFY(perBill > 0);
                QCOMPARE(lines.value(l, QStringLiteral("PrdId")).toLongLong(), bill.value(l, QStringLiteral("IPPrdId")).toLongLong());
                QCOMPARE(lines.value(l, QStringLiteral("Qty4")).toDouble(), perBill);
                QCOMPARE(lines.value(l, QStringLiteral("Qty")).toDouble(), perBill * batches);
            }
        }
    }

    // The settings window shows the demo's weighted-average kinds and keeps
    // them when saved without a change.
    void settingsWindowKeepsTheDemoRows()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        const QString rows = QStringLiteral("select DocId, trim(ERPDocType) from WTRateDocSet order by DocId, 2");
        const QString before = RowsText(G.cnSet, rows);
        QVERIFY(before.contains(QStringLiteral("125:1")) && before.contains(QStringLiteral("2:2")));
        frmWTDocSet w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w.SaveWTDocSet());
        QCOMPARE(RowsText(G.cnSet, rows), before);
        int ticked = 0;
        for (QCheckBox* c : w.chkDoc)
            ticked += c->isChecked();
        QCOMPARE(ticked, 6);
    }

    // The demo's daily weighted-average rates are the program's own: the
    // recalculation of the rates run on a fresh demo leaves every row (its
    // product, day, balance and rate) as it was.
    void dailyRatesAreTheRecalculations()
    {
        TestInstallation inst(60);
        MsgRecorder boxes;
        auto rows = [] {
            return RowsText(G.cnYear, QStringLiteral("select PrdId, WTDate, BalQty, WTRate from WTRate where NewId = ? "
                                                     "order by PrdId, WTDate, WTRId"),
                            {G.intNewId}, QStringLiteral("/"), QStringLiteral("\n"));
        };
        const QString before = rows();
        QVERIFY(before.count(QLatin1Char('\n')) > 100);
        const wtrate::RecalcResult r = wtrate::RecalcWTRates(G.cnYear, G.cnDatSet, G.intNewId, G.intOldId);
        QVERIFY(!r.error);
        QVERIFY(r.products > 0);
        const QString after = rows();
        if (after != before) {
            const QStringList b = before.split(QLatin1Char('\n')), a = after.split(QLatin1Char('\n'));
            int differ = 0;
            for (int i = 0; i < std::min(a.size(), b.size()); ++i)
                differ += a.at(i) != b.at(i);
            for (int i = 0; i < std::min(a.size(), b.size()); ++i)
                if (a.at(i) != b.at(i))
                    QFAIL(qPrintable(QStringLiteral("%1 of %2 rows differ (%3 after), first: %4 became %5")
                                         .arg(differ).arg(b.size()).arg(a.size()).arg(b.at(i), a.at(i))));
            QCOMPARE(a.size(), b.size());
        }
    }

    // The weight of a sheet or bar is what the product master derives from
    // its sizes (length x width x thickness x 7.85 / 100000): 1000 x 100 x 1
    // gives 7.85 kg, the largest demo plate 2750 x 550 x 12 gives 1424.775.
    void weightsAreWeights()
    {
        TestInstallation inst;
        const QString field = QStringLiteral("(select PrdFldVal from PrdDetFld f where f.PrdId = p.PrdId and f.PrdFldId = %1)");
        const db::Table sized = G.cnMst->fetchAll(QStringLiteral("select %1 as L, %2 as W, %3 as T, %4 as Kg from PrdMst p "
                                                                 "where p.NewId = ? and %1 <> ''")
                                                      .arg(field.arg(3), field.arg(4), field.arg(5), field.arg(8)),
                                                  {G.intNewId});
        QVERIFY(sized.size() > 5);
        for (int i = 0; i < sized.size(); ++i) {
            const double l = Val(sized.value(i, QStringLiteral("L"))), w = Val(sized.value(i, QStringLiteral("W"))),
                         t = Val(sized.value(i, QStringLiteral("T"))), kg = Val(sized.value(i, QStringLiteral("Kg")));
            QVERIFY2(qFuzzyCompare(kg, l * w * t * 7.85 / 100000), qPrintable(sized.value(i, QStringLiteral("Kg")).toString()));
            QVERIFY(kg >= 7.85 && kg <= 1424.775 + 1e-9);
        }
    }
};

QV_TEST_MAIN(tst_DemoSaves)
#include "tst_DemoSaves.moc"

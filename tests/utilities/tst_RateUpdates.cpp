// The rate updates: issues repriced at the moving weighted average with
// their posting lines, receipts at the party's latest order on or before the
// document; every rate computed first and written in one transaction, so a
// failure keeps every old rate.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/FlexGrid.h"
#include "records/DocWriter.h"
#include "records/NoteStore.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "utilities/RateUpdateWindows.h"
#include "utilities/RateUpdates.h"

#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

namespace {

QDate D(int m, int d) { return QDate(2024, m, d); }

constexpr qint64 kParty = 31;

struct L {
    qint64 prd;
    double qty, rate;
};

qint64 writeDoc(int kind, const QDate& date, const QList<L>& lines, qint64 party = kParty)
{
    static int no = 0;
    docs::DocWriter w(G.cnYear);
    db::Transaction tr(G.cnYear);
    docs::Document doc;
    doc.floorPosting = true;
    doc.sp = {{"NewId", G.intNewId}, {"OldId", G.intOldId}, {"DocId", kind}, {"DocPref", "RU"},
              {"DocNo", ++no},       {"DocDate", date},     {"Act1Id", party}, {"SttsId", "1"}};
    for (const L& l : lines)
        doc.lines.append({{{"PrdId", l.prd}, {"Qty", l.qty}, {"Rate", l.rate}, {"Qty3", l.qty}, {"UnitId", 1}}, {}, {}});
    w.write(doc);
    tr.commit();
    return doc.spId;
}

// QV_SHOTS=<folder> writes a picture of the window.
void shot(QWidget& w, const char* name)
{
    if (const QByteArray dir = qgetenv("QV_SHOTS"); !dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

QString rates(qint64 spId)
{
    return RowsText(G.cnYear, QStringLiteral("select Rate from SPDet where SPId = ? order by SPDetId"), {spId}) + " | " +
           RowsText(G.cnYear,
                    QStringLiteral("select SF2.Rate from SF2 join MdlsDefM on SF2.SF1Id = MdlsDefM.EngnFrTrnId and "
                                   "MdlsDefM.EngnId = 2 where MdlsDefM.MdlFrTrnId = ? order by SF2.SF2Id"),
                    {spId}) +
           " | " +
           RowsText(G.cnYear,
                    QStringLiteral("select PSF2.Rate from PSF2 join MdlsDefM on PSF2.PSF1Id = MdlsDefM.EngnFrTrnId and "
                                   "MdlsDefM.EngnId = 3 where MdlsDefM.MdlFrTrnId = ? order by PSF2.PSF2Id"),
                    {spId});
}

void order(qint64 id, const QDate& date, qint64 prd, double rate, qint64 party = kParty)
{
    G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, DocId, NewId, OldId, DocDate, Act1Id) values (?, 2, ?, ?, ?, ?)"),
                   {id, G.intNewId, G.intOldId, date, party});
    G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, SrNo, PrdId, Qty, Rate) values (?, ?, 1, ?, 5, ?)"),
                   {id, id, prd, rate});
}

}  // namespace

class tst_RateUpdates : public QObject {
    Q_OBJECT

private slots:
    void issuesAtTheAverage()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        constexpr qint64 p = 97001, q = 97002;
        // The average over opening stock and non returnable receipts.
        G.cnSet->exec(QStringLiteral("delete from WTRateDocSet"));
        G.cnSet->exec(QStringLiteral("insert into WTRateDocSet (WTRateDocSetId, NewId, DocId, ERPDocType) values (1, ?, 125, '1')"),
                      {G.intNewId});
        G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate) values (901, ?, ?, 85, ?, 10, 4)"),
                       {G.intNewId, G.intOldId, p});
        writeDoc(125, D(4, 5), {{p, 10, 6}});
        const qint64 issue = writeDoc(179, D(4, 10), {{p, 2, 0}, {q, 1, 3}, {p, 1, 7}});
        // The product twice again, the line at 0 second this time.
        const qint64 issue2 = writeDoc(179, D(4, 12), {{p, 1, 7}, {p, 2, 0}});
        const QString before = rates(issue);

        FrmRateUpdatWIP w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w.OptOverWrite->isChecked());
        shot(w, "FrmRateUpdatWIP");
        QVERIFY(!w.cmdUpdateClick());  // no option chosen: nothing happens
        QVERIFY(boxes.isEmpty());

        // A failing write keeps every old rate and says so after the rollback.
        w.optIus->setChecked(true);
        w.OptSkip->setChecked(true);
        {
            FaultTrigger fault(G.cnYear, QStringLiteral("PSF2_refuse"), QStringLiteral("PSF2"), QStringLiteral("update"),
                               QStringLiteral("refused"));
            QVERIFY(!w.cmdUpdateClick());
        }
        QCOMPARE(boxes.last().title, QStringLiteral("Quorvel internal error(Rate Update Utility)"));
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Quorvel library detected following error.")));
        QCOMPARE(rates(issue), before);
        QVERIFY(w.ProgUpdate->isHidden());

        // Skipping existing rates: only the line at 0 is repriced (5 = (10 x 4 + 10 x 6) / 20),
        // and only its own posting lines take it: the other line of the
        // same product keeps 7 in the document and in both postings.
        QVERIFY(w.cmdUpdateClick());
        QCOMPARE(boxes.last().text, QStringLiteral("Rate Updated"));
        QCOMPARE(rates(issue), QStringLiteral("5.0 3.0 7.0 | 5.0 3.0 7.0 | 5.0 3.0 7.0"));
        QCOMPARE(rates(issue2), QStringLiteral("7.0 5.0 | 7.0 5.0 | 7.0 5.0"));

        // Over writing: every line; q has no movement of the chosen kinds and no opening stock.
        FrmRateUpdatWIP w2;
        w2.setAttribute(Qt::WA_DeleteOnClose, false);
        w2.optIus->setChecked(true);
        QVERIFY(w2.cmdUpdateClick());
        QCOMPARE(rates(issue), QStringLiteral("5.0 0.0 5.0 | 5.0 0.0 5.0 | 5.0 0.0 5.0"));
        QCOMPARE(rates(issue2), QStringLiteral("5.0 5.0 | 5.0 5.0 | 5.0 5.0"));

        // Dispatches for process: none in this company.
        FrmRateUpdatWIP w3;
        w3.setAttribute(Qt::WA_DeleteOnClose, false);
        w3.optGDNProc->setChecked(true);
        if (!Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocId = 130 and NewId = ?"), {G.intNewId}))) {
            QVERIFY(!w3.cmdUpdateClick());
            QCOMPARE(boxes.last().text, QStringLiteral("There is no Records for Rate Update"));
        }
    }

    void receiptsFromOrders()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        constexpr qint64 p = 97011, q = 97012;
        order(9701, D(4, 1), p, 7);
        order(9702, D(4, 20), p, 8);
        order(9703, D(5, 10), p, 9);          // after the receipt
        order(9704, D(4, 20), q, 4, 32);      // another party's
        order(9705, D(5, 20), q, 6);          // after the receipt
        const qint64 grn = writeDoc(125, D(5, 1), {{p, 3, 1}, {q, 2, 2}});
        const QString before = rates(grn);

        FrmUpdateRateGRN w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.optGRNNonRet->setChecked(true);
        shot(w, "FrmUpdateRateGRN");
        {
            FaultTrigger fault(G.cnYear, QStringLiteral("SPDet_refuse"), QStringLiteral("SPDet"), QStringLiteral("update"),
                               QStringLiteral("refused"));
            QVERIFY(!w.cmdUpdateClick());
        }
        QCOMPARE(rates(grn), before);
        QVERIFY(w.ProgUpdate->isHidden() && w.ProgressBar1->isHidden());

        // The later of the party's orders on or before the receipt; the line
        // without one keeps its rate; the store posting follows the line (the
        // floor's is no rate of the receipt's).
        QVERIFY(w.cmdUpdateClick());
        QCOMPARE(boxes.last().text,
                 QStringLiteral("Successfully Updated Product Rate in \" GRN Non Returnable \" from \" Purchase Order. \""));
        QCOMPARE(rates(grn), QStringLiteral("8.0 2.0 | 8.0 2.0 | 1.0 2.0"));
    }

    // A landed rate of many decimals is kept as the receipt's window keeps a
    // rate, with two: each line's amount is its quantity times the rate it
    // shows, and the line, its posting, the window and the print agree.
    void landedRatesKeepTwoDecimals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("non returnable") << 125;
        QTest::newRow("from production") << 180;
    }
    void landedRatesKeepTwoDecimals()
    {
        QFETCH(int, kind);
        TestInstallation inst;
        MsgRecorder boxes;
        notes::RegisterNoteWindows();
        constexpr qint64 p = 97031, q = 97032;
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id) values "
                                     "(?, ?, 'Impeller', 'RD1', 1), (?, ?, 'Shaft', 'RD2', 1)"),
                      {p, G.intNewId, q, G.intNewId});
        order(9731, D(4, 1), p, 2068.065792);
        order(9732, D(4, 1), q, 2235.21176736);
        const qint64 grn = writeDoc(kind, D(5, 1), {{p, 14, 1}, {q, 3, 1}});
        rateupd::WriteGrnRates(rateupd::PlanGrnRates(kind).lines);
        QCOMPARE(rates(grn), QStringLiteral("2068.07 2235.21 | 2068.07 2235.21 | 1.0 1.0"));
        // No rate with more than two decimals, and the amounts of the rates.
        const QString amounts = RowsText(G.cnYear,
                                         QStringLiteral("select Qty3 * Rate from SPDet where SPId = ? order by SPDetId"), {grn});
        QCOMPARE(amounts, QStringLiteral("28952.98 6705.63"));
        if (kind != 125)
            return;
        auto w = OpenNoteWindow(QStringLiteral("frmGRNNonRet"), 125);
        QVERIFY(w->ShowDocById(grn));
        const notes::GridColumns& c = notes::ColumnsOf(w->kind().family);
        QCOMPARE(w->Fg->textMatrix(1, c.rate), QStringLiteral("2068.07"));
        QCOMPARE(w->Fg->textMatrix(1, c.amount), QStringLiteral("28952.98"));
        QCOMPARE(w->Fg->textMatrix(2, c.amount), QStringLiteral("6705.63"));
        const QString printed = PrintedNote(125, grn);
        for (const char* figure : {"28952.98", "6705.63"})
            QVERIFY2(printed.contains(QLatin1String(figure)) ||
                         printed.contains(QLocale(QLocale::English).toString(QString::fromLatin1(figure).toDouble(), 'f', 2)),
                     qPrintable(printed));
        QVERIFY2(!printed.contains(QStringLiteral("28952.92")) && !printed.contains(QStringLiteral("28,952.92")),
                 qPrintable(printed));
    }

    // Every document whose rates a run changes counts up its version in the
    // run's transaction: an edit shown before the run is refused when it is
    // saved, and the new rates stay. A document the run leaves as it was
    // keeps its version.
    void editShownBeforeTheRunIsRefused()
    {
        TestInstallation inst;
        MsgRecorder boxes;
        constexpr qint64 p = 97021, q = 97022;
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id) values "
                                     "(?, ?, 'Rate A', 'RA1', 1), (?, ?, 'Rate B', 'RA2', 1)"),
                      {p, G.intNewId, q, G.intNewId});
        order(9721, D(4, 1), p, 7);
        const qint64 grn = writeDoc(125, D(5, 1), {{p, 3, 1}});
        const qint64 untouched = writeDoc(125, D(5, 2), {{q, 2, 2}});   // no order of q
        const qint64 issue = writeDoc(130, D(5, 3), {{p, 1, 0}});
        const qint64 issueLine = qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select SPDetId from SPDet where SPId = ?"), {issue})));
        const qint64 shownGrn = notes::NoteVersion(grn), shownIssue = notes::NoteVersion(issue);
        const qint64 before = notes::NoteVersion(untouched);

        rateupd::WriteGrnRates(rateupd::PlanGrnRates(125).lines);
        rateupd::WriteIssueRates({{issue, issueLine, p, 5}});
        QCOMPARE(rates(grn), QStringLiteral("7.0 | 7.0 | 1.0"));
        QCOMPARE(rates(issue), QStringLiteral("5.0 | 5.0 | 5.0"));
        QCOMPARE(notes::NoteVersion(grn), shownGrn + 1);
        QCOMPARE(notes::NoteVersion(issue), shownIssue + 1);
        QCOMPARE(notes::NoteVersion(untouched), before);
        // Run again with the same rates: nothing changes, no version moves.
        rateupd::WriteIssueRates({{issue, issueLine, p, 5}});
        QCOMPARE(notes::NoteVersion(issue), shownIssue + 1);

        // The receipt as its window showed it before the run, saved again
        // with its old rate.
        notes::NoteDraft d;
        d.kind = 125;
        d.spId = grn;
        d.version = shownGrn;
        d.date = D(5, 1);
        d.partyId = kParty;
        d.lines << notes::NoteLine{{{"SrNo", 1}, {"PrdId", p}, {"Qty", 3.0}, {"Qty1", 3.0}, {"Qty2", 0.0}, {"Qty3", 3.0},
                                    {"UnitId", qint64(1)}, {"Rate", 1.0}},
                                   {},
                                   QStringLiteral("Rate A")};
        const notes::StoreResult r = notes::SaveNote(d);
        QVERIFY(!r.ok);
        QCOMPARE(r.refusal->what, notes::StoreRefusal::What::Stale);
        QCOMPARE(rates(grn), QStringLiteral("7.0 | 7.0 | 1.0"));
        QVERIFY(boxes.isEmpty());
    }
};

QV_TEST_MAIN(tst_RateUpdates)
#include "tst_RateUpdates.moc"

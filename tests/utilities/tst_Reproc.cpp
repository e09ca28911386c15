// Reprocessing of the automatic production documents of sales dispatches:
// an issue that lost its lines is made anew as the dispatch's save makes it,
// a complete document is posted again from its lines, a missing receipt is
// made, the stock control's refusal keeps the dispatch's old documents, and
// nothing outside the year's sales dispatches is touched.
#include "../engine/PostingFixture.h"
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/NoteWindows.h"
#include "support/RowFixture.h"
#include "engine/StockSum.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "utilities/Reprocess.h"
#include "utilities/frmReproc.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

constexpr qint64 kPump = 9201, kValve = 9203, kSheet = 9211, kBar = 9212;

struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        for (auto [id, name] : {std::pair{kPump, "Re Pump"}, std::pair{kValve, "Re Valve"}, std::pair{kSheet, "Re Sheet"},
                                std::pair{kBar, "Re Bar"}})
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values (?,?,?,?,1)"),
                          {id, G.intNewId, QStringLiteral("RP%1").arg(id), QString::fromLatin1(name)});
        // The pump's bill makes 4 from 3 sheets and 2 bars.
        G.cnMst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, "
                                     "OPUnitId) values (9201, ?, 0, 'RB', 1, ?, ?, 4, 1)"),
                      {G.intNewId, G.dtFrDt, kPump});
        G.cnMst->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values "
                                     "(9201, 1, ?, 3, 11, 7), (9201, 2, ?, 2, 12, 9)"),
                      {kSheet, kBar});
        for (auto [prd, qty] : {std::pair{kSheet, 20.0}, std::pair{kBar, 50.0}, std::pair{kValve, 10.0}})
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,?,3)"),
                           {G.intNewId, G.intOldId, prd, qty});
        setModes(QStringLiteral("32"), QStringLiteral("0"));
    }
    // The company's production setting (SysSet.Set1) and stock control (8th character of NewRes1).
    static void setModes(const QString& set1, const QString& stkCtrl)
    {
        G.cnSet->exec(QStringLiteral("delete from SysSet where NewId = ?"), {G.intNewId});
        G.cnSet->exec(QStringLiteral("insert into SysSet (SysSetId, NewId, Set1) values (?, ?, ?)"), {900 + G.intNewId, G.intNewId, set1});
        QString res1 = Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}));
        res1 = res1.leftJustified(8, QLatin1Char('0'));
        res1[7] = stkCtrl.at(0);
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res1, G.intNewId});
    }
    static double num(const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(G.cnYear, sql, params)); }
    static double stock(qint64 prd)
    {
        const QDate d = G.dtFrDt.addDays(10);
        return GetOpClStk(d, d, prd, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
    }
    static QStringList dump()
    {
        return DumpTables(G.cnYear, {"SP", "SPDet", "SF1", "SF2", "PSF1", "PSF2", "MdlsDefM", "System"});
    }
};

// Saves a sale of the lines under the production mode (no stock control) through the window.
qint64 sell(const QList<std::pair<qint64, double>>& lines, int no, const QString& mode = QStringLiteral("3"))
{
    std::unique_ptr<frmNote> w(CreateNoteWindow(QStringLiteral("frmDCSale"), 128));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("R/"));
    w->txtDocNo->setText(QString::number(no));
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    ui::setTag(w->TxtParty, QStringLiteral("31"));
    w->txtRmk->setPlainText(QStringLiteral("sold"));
    FillNoteLines(*w, lines);
    // The save follows the company's settings: the window reads them again.
    Fixture::setModes(mode + QStringLiteral("2"), QStringLiteral("0"));
    w->LoadSettings();
    if (!DispatchSave::SaveDoc(*w))
        return 0;
    return qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 128 and DocPref = 'R/' and DocNo = ?"), {no}));
}

qint64 autoOf(qint64 sale, int kind)
{
    return qint64(Fixture::num(QStringLiteral("select DstId from System where ScrId = ? and ScrDocId = 128 and DstDocId = ?"),
                               {sale, kind}));
}

// A document's lines and what its postings hold, as one text.
QString docText(qint64 sp)
{
    return RowsText(G.cnYear, QStringLiteral("select SrNo, PrdId, Qty, UnitId, Rate, PrdExt3, Qty3 from SPDet where SPId = ? "
                                             "order by SPDetId"),
                    {sp}) +
           " | " +
           RowsText(G.cnYear, QStringLiteral("select SF2.SrNo, SF2.PrdId, SF2.Qty, SF2.Rate from SF2 join MdlsDefM m on "
                                             "m.EngnFrTrnId = SF2.SF1Id and m.EngnId = 2 where m.MdlFrTrnId = ? order by SF2.SF2Id"),
                    {sp}) +
           " | " +
           RowsText(G.cnYear, QStringLiteral("select PSF2.SrNo, PSF2.PrdId, PSF2.Qty, PSF2.Rate from PSF2 join MdlsDefM m on "
                                             "m.EngnFrTrnId = PSF2.PSF1Id and m.EngnId = 3 where m.MdlFrTrnId = ? order by "
                                             "PSF2.PSF2Id"),
                    {sp});
}

// The run's log, one line each (its first names the run).
QStringList logLines()
{
    QFile f(frmReproc::LogPath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The store (SF1) and shop-floor (PSF1) posting headers that carry a
// document's kind, prefix and number, whether or not a register row names them.
QString headsOf(qint64 sp)
{
    const QString q = QStringLiteral("select count(*) from %1 h join SP d on d.DocId = h.DocId and d.DocPref = h.DocPrefix and "
                                     "d.DocNo = h.DocNo and d.NewId = h.NewId and d.OldId = h.OldId where d.SPId = ?");
    return RowsText(G.cnYear, q.arg(QStringLiteral("SF1")), {sp}) + QLatin1Char('/') +
           RowsText(G.cnYear, q.arg(QStringLiteral("PSF1")), {sp}) + QLatin1Char('/') +
           RowsText(G.cnYear, QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId = ?"), {sp});
}

}  // namespace

class tst_Reproc : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // An issue that lost its lines is made anew with the bill's quantities,
    // equal to what the save wrote, under a new number; the receipt, whole,
    // is posted again from its lines; running again changes nothing more.
    void lostLinesAndRebuild()
    {
        Fixture f;
        MsgRecorder boxes;
        const qint64 sale = sell({{kValve, 2}, {kPump, 10}}, 1);
        QVERIFY2(sale > 0, qPrintable(boxes.dump()));
        const qint64 issue = autoOf(sale, 179), receipt = autoOf(sale, 180);
        const QString issueAsSaved = docText(issue), receiptAsSaved = docText(receipt);
        QCOMPARE(Fixture::stock(kSheet), 12.5);

        // The issue loses its lines; the receipt loses its store posting lines.
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ?"), {issue});
        G.cnYear->exec(QStringLiteral("delete from SF2 where SF1Id in (select EngnFrTrnId from MdlsDefM where EngnId = 2 and "
                                      "MdlFrTrnId = ?)"),
                       {receipt});
        // The damage as a stock check's rebuild leaves the summary.
        stocksum::rebuild(G.cnYear);

        frmReproc w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        const reproc::Outcome out = w.cmdReprocClick();
        QCOMPARE(boxes.last().text, QStringLiteral("Completed reprocess auto entries."));
        QCOMPARE(boxes.last().title, QStringLiteral("Information message"));
        QCOMPARE(out.made, 1);
        QCOMPARE(out.rebuilt, 1);
        QVERIFY(out.refused.isEmpty() && out.failed.isEmpty());
        QCOMPARE(w.pg->maximum(), int(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 128 and NewId = ? and OldId = ?"),
                                                   {G.intNewId, G.intOldId})));
        QCOMPARE(w.pg->value(), w.pg->maximum());

        const qint64 newIssue = autoOf(sale, 179);
        QVERIFY(newIssue > 0 && newIssue != issue);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId = ?"), {issue}), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId = ?"), {issue}), 0.0);
        QCOMPARE(docText(newIssue), issueAsSaved);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from SP where SPId = ?"), {newIssue})), QStringLiteral("Auto"));
        // The series' largest number plus one, the old issue being gone.
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {newIssue}), 1.0);
        QCOMPARE(autoOf(sale, 180), receipt);
        QCOMPARE(docText(receipt), receiptAsSaved);
        QCOMPARE(Fixture::stock(kSheet), 12.5);
        QCOMPARE(Fixture::stock(kPump), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System where ScrId = ?"), {sale}), 2.0);

        // A second run posts the same documents again and makes nothing.
        const double documents = Fixture::num(QStringLiteral("select count(*) from SP"));
        const reproc::Outcome again = reproc::ReprocessAutoEntries();
        QCOMPARE(again.made, 0);
        QCOMPARE(again.rebuilt, 2);
        QCOMPARE(docText(newIssue), issueAsSaved);
        QCOMPARE(docText(receipt), receiptAsSaved);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), documents);
        QCOMPARE(Fixture::stock(kSheet), 12.5);
        if (const QByteArray shots = qgetenv("QV_SHOTS"); !shots.isEmpty())
            w.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/frmReproc.png"));
    }

    // Under the refusing stock control a dispatch whose issue must be made
    // anew with too little stock keeps its old documents and is named; asked
    // and answered Yes, the issue is made.
    void stockControl()
    {
        Fixture f;
        MsgRecorder boxes;
        const qint64 sale = sell({{kPump, 10}}, 1);
        QVERIFY(sale > 0);
        const qint64 issue = autoOf(sale, 179);
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ?"), {issue});
        // Another issue of 15 sheets leaves 20 - 15 = 5, below the 7.5 the pump needs.
        Postings p;
        p.store(179, G.dtFrDt.addDays(5), kSheet, 15);
        boxes.clear();
        Fixture::setModes(QStringLiteral("32"), QStringLiteral("1"));
        const QStringList before = Fixture::dump();

        frmReproc w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        const reproc::Outcome out = w.cmdReprocClick();
        QCOMPARE(out.refused, QList<qint64>{sale});
        QCOMPARE(Fixture::dump(), before);
        // One box for the run; the refusal and its reason are in the run's log.
        QVERIFY2(boxes.count() == 1, qPrintable(boxes.dump()));
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("Completed reprocess auto entries.\r\r1 dispatch(es) were left "
                                                            "as they were (1 refused by the stock control")));
        QVERIFY(boxes.last().text.endsWith(QDir::toNativeSeparators(frmReproc::LogPath()) + QLatin1Char('.')));
        const QStringList log = logLines();
        QCOMPARE(log.size(), 2);
        QVERIFY2(log.at(1).startsWith(QStringLiteral("R/1: refused by the stock control; it keeps its old automatic entries. "
                                                     "The stock of raw material Re Sheet is 5.00")),
                 qPrintable(log.at(1)));

        // Asked, answered Yes: the issue is made with the full quantity.
        Fixture::setModes(QStringLiteral("32"), QStringLiteral("2"));
        boxes.answer(ui::vbYes);
        const reproc::Outcome yes = reproc::ReprocessAutoEntries();
        QVERIFY(yes.refused.isEmpty());
        QCOMPARE(yes.made, 1);
        QCOMPARE(Fixture::stock(kSheet), -2.5);
    }

    // A tie naming a missing receipt, and a dispatch saved under mode "2"
    // (no receipt), both get a receipt under "3"; a lone tie whose document
    // has lines without a header is left alone; mode "0" changes nothing;
    // an automatic issue that the production window made from a receipt
    // from production keeps its postings.
    void receiptsAndModes()
    {
        Fixture f;
        MsgRecorder boxes;
        const qint64 a = sell({{kPump, 4}}, 1);
        const qint64 b = sell({{kValve, 1}}, 2, QStringLiteral("2"));
        QVERIFY(a > 0 && b > 0);
        QCOMPARE(autoOf(b, 180), 0);
        const qint64 ra = autoOf(a, 180);
        // a's receipt disappears but for its tie and postings; b never had a receipt.
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ?"), {ra});
        G.cnYear->exec(QStringLiteral("delete from SP where SPId = ?"), {ra});
        // A production receipt's automatic issue (tie from kind 180).
        G.cnYear->exec(QStringLiteral("insert into System (SystemId, ScrType, ScrId, ScrDocId, DstType, DstId, DstDocId, SysExt) "
                                      "values (9900, '1', 1, 180, 1, ?, 179, ' ')"),
                       {autoOf(a, 179)});

        Fixture::setModes(QStringLiteral("02"), QStringLiteral("0"));
        const QStringList untouched = Fixture::dump();
        QCOMPARE(reproc::ReprocessAutoEntries().made, 0);
        QCOMPARE(Fixture::dump(), untouched);
        Fixture::setModes(QStringLiteral("31"), QStringLiteral("0"));  // second character not "2": mode "0"
        reproc::ReprocessAutoEntries();
        QCOMPARE(Fixture::dump(), untouched);

        Fixture::setModes(QStringLiteral("32"), QStringLiteral("0"));
        const reproc::Outcome out = reproc::ReprocessAutoEntries();
        QCOMPARE(out.made, 2);
        const qint64 newRa = autoOf(a, 180), rb = autoOf(b, 180);
        QVERIFY(newRa > 0 && newRa != ra && rb > 0);
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select PrdId, Qty from SPDet where SPId = ?"), {rb}),
                 RowsText(G.cnYear, QStringLiteral("select PrdId, Qty from SPDet where SPId = ?"), {b}));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System where ScrId = ? and DstDocId = 180"), {a}), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System where SystemId = 9900")), 1.0);
        QCOMPARE(Fixture::stock(kPump), 0.0);
        QCOMPARE(Fixture::stock(kValve), 10.0);
    }

    // A failure inside a dispatch's transaction rolls that dispatch back
    // whole; the run goes on and reports it.
    void failureKeepsTheDispatch()
    {
        Fixture f;
        MsgRecorder boxes;
        const qint64 a = sell({{kPump, 4}}, 1);
        const qint64 b = sell({{kPump, 8}}, 2);
        QVERIFY(a > 0 && b > 0);
        for (qint64 s : {a, b})
            G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ?"), {autoOf(s, 179)});
        const QString aBefore = docText(autoOf(a, 179)) + RowsText(G.cnYear, QStringLiteral("select * from System where ScrId = ?"), {a});
        reproc::Outcome out;
        {
            // The first dispatch's new issue lines are refused.
            FaultTrigger fault(G.cnYear, QStringLiteral("SPDet_refuse"), QStringLiteral("SPDet"), QStringLiteral("insert"),
                               QStringLiteral("refused"), QStringLiteral("new.Qty = 3"));
            frmReproc w;
            w.setAttribute(Qt::WA_DeleteOnClose, false);
            out = w.cmdReprocClick();
        }
        QCOMPARE(out.failed.size(), 1);
        QCOMPARE(out.failed.first().first, a);
        QVERIFY2(boxes.count() == 1, qPrintable(boxes.dump()));
        QVERIFY(boxes.last().text.contains(QStringLiteral("(0 refused by the stock control, 0 changed on another computer, 1 not written)")));
        QVERIFY(logLines().value(1).startsWith(QStringLiteral("R/1: not written, left as it was: ")));
        QCOMPARE(docText(autoOf(a, 179)) + RowsText(G.cnYear, QStringLiteral("select * from System where ScrId = ?"), {a}), aBefore);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SPDet where SPId = ?"), {autoOf(b, 179)}), 10.0);
    }

    // Posting a whole automatic document again rewrites its postings only:
    // the document's header and lines keep their keys and values.
    void rebuildKeepsTheDocument()
    {
        Fixture f;
        MsgRecorder boxes;
        const qint64 sale = sell({{kValve, 2}, {kPump, 10}}, 1);
        QVERIFY2(sale > 0, qPrintable(boxes.dump()));
        const qint64 issue = autoOf(sale, 179), receipt = autoOf(sale, 180);
        const QString rows = QStringLiteral("select * from %1 where SPId in (?, ?) order by %1Id");
        const QString docs = RowsText(G.cnYear, rows.arg(QStringLiteral("SP")), {issue, receipt}) + " | " +
                             RowsText(G.cnYear, rows.arg(QStringLiteral("SPDet")), {issue, receipt});
        const QString issueAsSaved = docText(issue), receiptAsSaved = docText(receipt);
        const reproc::Outcome out = reproc::ReprocessAutoEntries();
        QCOMPARE(out.rebuilt, 2);
        QCOMPARE(out.made, 0);
        QCOMPARE(RowsText(G.cnYear, rows.arg(QStringLiteral("SP")), {issue, receipt}) + " | " +
                     RowsText(G.cnYear, rows.arg(QStringLiteral("SPDet")), {issue, receipt}),
                 docs);
        QCOMPARE(docText(issue), issueAsSaved);
        QCOMPARE(docText(receipt), receiptAsSaved);
        QCOMPARE(headsOf(issue), QStringLiteral("1/1/2"));
    }


    // An automatic document whose prefix is empty, stored as Null or as ""
    // in its header and in its postings: a posting that lost its register
    // row is still found by kind, prefix and number, so each run leaves one
    // posting of each, never a second.
    void emptyPrefixIsNotDoubled_data()
    {
        QTest::addColumn<QVariant>("prefix");
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("Null") << QVariant::fromValue(nullptr);
    }
    void emptyPrefixIsNotDoubled()
    {
        QFETCH(QVariant, prefix);
        Fixture f;
        MsgRecorder boxes;
        const qint64 sale = sell({{kPump, 10}}, 1);
        QVERIFY2(sale > 0, qPrintable(boxes.dump()));
        const qint64 issue = autoOf(sale, 179), receipt = autoOf(sale, 180);
        for (qint64 doc : {issue, receipt}) {
            G.cnYear->exec(QStringLiteral("update SP set DocPref = ? where SPId = ?"), {prefix, doc});
            for (auto [head, engine] : {std::pair{"SF1", 2}, std::pair{"PSF1", 3}})
                G.cnYear->exec(QStringLiteral("update %1 set DocPrefix = ? where %1Id in (select EngnFrTrnId from MdlsDefM "
                                              "where EngnId = ? and MdlFrTrnId = ?)")
                                   .arg(QLatin1String(head)),
                               {prefix, engine, doc});
        }
        G.cnYear->exec(QStringLiteral("delete from MdlsDefM where MdlFrTrnId = ?"), {issue});
        for (int run = 1; run <= 2; ++run) {
            const reproc::Outcome out = reproc::ReprocessAutoEntries();
            QVERIFY(out.failed.isEmpty() && out.refused.isEmpty());
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SF1 where DocId in (179, 180)")), 2.0);
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from PSF1 where DocId in (179, 180)")), 2.0);
            QCOMPARE(Fixture::stock(kSheet), 12.5);  // 20 less the 7.5 that ten pumps take, once
            QCOMPARE(Fixture::stock(kPump), 0.0);
        }
    }

    // A posting whose register row was lost is still the document's: the run
    // removes it with the others and writes one posting, never a second.
    // Sale 1 sells 10 pumps (7.5 sheets: 10 / 4 x 3), sale 2 sells 4 (3
    // sheets); the 20 sheets of the opening stock keep 20 - 7.5 - 3 = 9.5.
    void lostRegisterRowIsNotDoubled()
    {
        Fixture f;
        MsgRecorder boxes;
        const qint64 a = sell({{kPump, 10}}, 1);
        const qint64 b = sell({{kPump, 4}}, 2);
        QVERIFY2(a > 0 && b > 0, qPrintable(boxes.dump()));
        const qint64 ia = autoOf(a, 179), ra = autoOf(a, 180), ib = autoOf(b, 179);
        QCOMPARE(Fixture::stock(kSheet), 9.5);
        // a's issue loses both register rows and its receipt its shop-floor
        // one; b's issue loses its lines (it is made anew) and its store
        // register row.
        G.cnYear->exec(QStringLiteral("delete from MdlsDefM where MdlFrTrnId = ?"), {ia});
        G.cnYear->exec(QStringLiteral("delete from MdlsDefM where MdlFrTrnId = ? and EngnId = 3"), {ra});
        G.cnYear->exec(QStringLiteral("delete from MdlsDefM where MdlFrTrnId = ? and EngnId = 2"), {ib});
        G.cnYear->exec(QStringLiteral("delete from SPDet where SPId = ?"), {ib});
        for (int run = 1; run <= 2; ++run) {
            const reproc::Outcome out = reproc::ReprocessAutoEntries();
            QVERIFY(out.failed.isEmpty() && out.refused.isEmpty());
            const qint64 nb = autoOf(b, 179);
            QVERIFY(nb > 0);
            QCOMPARE(headsOf(ia) + QLatin1Char(' ') + headsOf(ra) + QLatin1Char(' ') + headsOf(nb),
                     QStringLiteral("1/1/2 1/1/2 1/1/2"));
            // Nothing is left of the old issue of b, and no posting of an
            // automatic issue is without its register row.
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SF1 where DocId = 179 and SF1Id not in "
                                                 "(select EngnFrTrnId from MdlsDefM where EngnId = 2)")),
                     0.0);
            QCOMPARE(Fixture::stock(kSheet), 9.5);
            QCOMPARE(Fixture::stock(kPump), 0.0);
            QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SF2 where PrdId = ? and SF1Id in (select SF1Id from "
                                                 "SF1 where DocId = 179)"),
                                  {kSheet}),
                     10.5);
        }
    }
};

QV_TEST_MAIN(tst_Reproc)
#include "tst_Reproc.moc"

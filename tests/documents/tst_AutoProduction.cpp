// The automatic production documents of a sales dispatch: the issue of the
// bills' inputs and the receipt of the sold products, written in the
// dispatch's transaction by the company's production mode, numbered "Auto",
// tied to the dispatch; the stock test of the inputs; a refused bill; a
// failure that takes the dispatch back with it; edit and delete.
#include "admin/Installation.h"
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/Stock.h"
#include "masters/MastersFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/frmIsuRecPdn.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListView.h"
#include "reports/ReportWindows.h"
#include "reports/RptPrdnReports.h"
#include "reports/RptRegister.h"
#include "core/WindowRegistry.h"
#include "reports/RptStkLdg.h"
#include "reports/rptStkMntDtPrd.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/NoteWindows.h"
#include "support/RowFixture.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>

#include <memory>

using namespace notes;

namespace {

// Products of their own: a pump whose bill makes 4 from 3 sheets and 2 bars,
// a motor whose bill takes 1 sheet each, a valve without a bill.
constexpr qint64 kPump = 9101, kMotor = 9102, kValve = 9103, kGear = 9104, kSheet = 9111, kBar = 9112;

struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        auto& mst = G.cnMst;
        for (auto [id, name] : {std::pair{kPump, "Auto Pump"}, std::pair{kMotor, "Auto Motor"}, std::pair{kValve, "Auto Valve"},
                                std::pair{kSheet, "Auto Sheet"}, std::pair{kBar, "Auto Bar"}})
            mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values (?,?,?,?,1)"),
                      {id, G.intNewId, QStringLiteral("AP%1").arg(id), QString::fromLatin1(name)});
        addBill(9101, kPump, 4, G.dtFrDt, {{kSheet, 3, 11, 7}, {kBar, 2, 12, 9}});
        addBill(9102, kMotor, 1, G.dtFrDt, {{kSheet, 1, 11, 5}});
        for (auto [prd, qty] : {std::pair{kSheet, 20.0}, std::pair{kBar, 50.0}, std::pair{kValve, 10.0}})
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,?,3)"),
                           {G.intNewId, G.intOldId, prd, qty});
    }
    struct In {
        qint64 prd;
        double qty;
        qint64 unit;
        double rate;
    };
    static void addBill(qint64 id, qint64 out, double opQty, const QDate& from, const QList<In>& inputs)
    {
        G.cnMst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, LocId, DocPref, DocNo, DocDate, OPPrdId, OpQty, "
                                     "OPUnitId) values (?,?,0,'AB',?,?,?,?,1)"),
                      {id, G.intNewId, id, from, out, opQty});
        int sr = 0;
        for (const In& in : inputs)
            G.cnMst->exec(QStringLiteral("insert into BOM2 (BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values (?,?,?,?,?,?)"),
                          {id, ++sr, in.prd, in.qty, in.unit, in.rate});
    }
    static double num(const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(G.cnYear, sql, params)); }
    static double stock(qint64 prd)
    {
        const QDate d = G.dtFrDt.addDays(10);
        return GetOpClStk(d, d, prd, G.cnYear, QStringLiteral("Cl"), G.intNewId, G.intOldId);
    }
    // Every row of every table a sale and its automatic documents write.
    static QStringList dump()
    {
        return DumpTables(G.cnYear, {"SP", "SPDet", "SF1", "SF2", "PSF1", "PSF2", "MdlsDefM", "System", "SpFldDet", "LnkNew1",
                                     "LnkNew2", "LnkTrn1", "LnkTrn2", "LnkTrn3"});
    }
};

struct Line {
    qint64 prd;
    double qty;
};

// Puts the lines into the sales grid (rate 2 each) below the header.
void fillLines(frmNote* w, const QList<Line>& lines)
{
    const GridColumns& c = ColumnsOf(GridFamily::Sale);
    w->Fg->setRows(int(lines.size()) + 2);
    int r = 0;
    for (const Line& l : lines) {
        ++r;
        w->Fg->setTextMatrix(r, 0, QString::number(r));
        w->Fg->setTextMatrix(r, c.prdId, QString::number(l.prd));
        w->Fg->setTextMatrix(r, c.name, Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"),
                                                      {l.prd})));
        w->Fg->setTextMatrix(r, c.unitId, QStringLiteral("1"));
        w->Fg->setTextMatrix(r, c.qty, QString::number(l.qty, 'g', 15));
        w->Fg->setTextMatrix(r, c.rate, QStringLiteral("2"));
        w->Fg->setTextMatrix(r, c.amount, QString::number(2 * l.qty, 'g', 15));
        w->Fg->setTextMatrix(r, c.remark, QStringLiteral("line %1").arg(r));
    }
    w->Fg->setTextMatrix(r + 1, 0, QString::number(r + 1));
}

// A new sale (or issue to a department) in a window with the settings it read.
std::unique_ptr<frmNote> openSale(const QList<Line>& lines, int kind = 128, double no = 1)
{
    std::unique_ptr<frmNote> w(CreateNoteWindow(QStringLiteral("frmDCSale"), kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("S/"));
    w->txtDocNo->setText(QString::number(no));
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    ui::setTag(kind == 209 ? w->txtDept : w->TxtParty, QStringLiteral("31"));
    w->txtRmk->setPlainText(QStringLiteral("sold ex works"));
    fillLines(w.get(), lines);
    return w;
}
// The same under the production mode, without stock control.
std::unique_ptr<frmNote> newSale(const QString& mode, const QList<Line>& lines, int kind = 128, double no = 1)
{
    auto w = openSale(lines, kind, no);
    UseNoteSettings(*w, QStringLiteral("0"), mode);
    return w;
}

qint64 saleOf(double no, int kind = 128)
{
    return qint64(
        Fixture::num(QStringLiteral("select SPId from SP where DocId = ? and DocPref = 'S/' and DocNo = ?"), {kind, no}));
}

// The automatic document of a kind tied to the sale (0 when none).
qint64 autoOf(qint64 sale, int kind)
{
    return qint64(Fixture::num(QStringLiteral("select DstId from System where ScrType = '1' and ScrId = ? and DstType = '1' "
                                              "and DstDocId = ?"),
                               {sale, kind}));
}

void openForEdit(Fixture& f, frmNote* w, qint64 sp)
{
    admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
    QVERIFY(w->ShowDocById(sp));
    AnswerPassword(QStringLiteral("secret"));
    DispatchSave::EditClick(*w);
    QVERIFY(!w->blnNewDoc);
}

}  // namespace

class TestAutoProduction : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // Issue and receive: a pump line with a bill and a valve line without one.
    // The issue takes 10 x 3 / 4 sheets and 10 x 2 / 4 bars at the bill's
    // units and rates under the pump line's number; the receipt brings back
    // every line sold; both "Auto" 1, tied, posted to store and shop floor.
    // The next sale's documents are "Auto" 2.
    void issueAndReceive()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newSale(QStringLiteral("3"), {{kValve, 2}, {kPump, 10}});
        // The stock of the sold pumps comes from the receipt: no stock question.
        UseNoteSettings(*w, QStringLiteral("1"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY(boxes.isEmpty());
        const qint64 sale = saleOf(1);
        const qint64 issue = autoOf(sale, 179), receipt = autoOf(sale, 180);
        QVERIFY(issue > 0 && receipt > 0);
        for (qint64 sp : {issue, receipt}) {
            QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPref from SP where SPId = ?"), {sp})), QStringLiteral("Auto"));
            QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {sp}), 1.0);
            QCOMPARE(Fixture::num(QStringLiteral("select Act1Id from SP where SPId = ?"), {sp}), 31.0);
            QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocRmk from SP where SPId = ?"), {sp})),
                     QStringLiteral("sold ex works"));
            QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select SttsId from SP where SPId = ?"), {sp})), QString());
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId = ?"), {sp}), 2.0);
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System where DstId = ? and ScrDocId = 128 and "
                                                 "SysExt = ' '"),
                                  {sp}),
                     1.0);
        }
        QCOMPARE(Fixture::num(QStringLiteral("select Grp2Id from SP where SPId = ?"), {issue}), 6.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Grp2Id from SP where SPId = ?"), {receipt}), 0.0);

        auto lines = G.cnYear->fetchAll(QStringLiteral("select SrNo, PrdId, Qty, UnitId, Rate, PrdExt3 from SPDet where SPId = ? "
                                                       "order by SPDetId"),
                                        {issue});
        QCOMPARE(lines.rows.size(), 2);
        QCOMPARE(lines.rows.at(0), (QVariantList{2, kSheet, 7.5, 11, 7.0, QStringLiteral("line 2")}));
        QCOMPARE(lines.rows.at(1), (QVariantList{2, kBar, 5.0, 12, 9.0, QStringLiteral("line 2")}));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SPDet where SPId = ?"), {receipt}), 2.0);
        // Each line is posted to the store and to the shop floor.
        for (auto [sp, qty] : {std::pair{issue, 12.5}, std::pair{receipt, 12.0}})
            for (const char* sql : {"select sum(SF2.Qty) from SF2 join MdlsDefM m on m.EngnFrTrnId = SF2.SF1Id and "
                                    "m.EngnId = 2 where m.MdlFrTrnId = ?",
                                    "select sum(PSF2.Qty) from PSF2 join MdlsDefM m on m.EngnFrTrnId = PSF2.PSF1Id and "
                                    "m.EngnId = 3 where m.MdlFrTrnId = ?"})
                QCOMPARE(Fixture::num(QLatin1String(sql), {sp}), qty);

        QCOMPARE(Fixture::stock(kSheet), 12.5);
        QCOMPARE(Fixture::stock(kBar), 45.0);
        QCOMPARE(Fixture::stock(kPump), 0.0);
        QCOMPARE(Fixture::stock(kValve), 10.0);

        auto next = newSale(QStringLiteral("3"), {{kPump, 4}}, 128, 2);
        QVERIFY2(DispatchSave::SaveDoc(*next), qPrintable(boxes.dump()));
        const qint64 sale2 = saleOf(2);
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {autoOf(sale2, 179)}), 2.0);
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {autoOf(sale2, 180)}), 2.0);
        QCOMPARE(Fixture::stock(kSheet), 9.5);
    }

    // Which documents each mode makes, for a line with and without a bill;
    // an issue to a department carries no party.
    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("product");
        QTest::addColumn<bool>("issue");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("2 without a bill") << "2" << 128 << kValve << false << false;
        QTest::newRow("2 with a bill") << "2" << 128 << kPump << true << false;
        QTest::newRow("3 without a bill") << "3" << 128 << kValve << false << true;
        QTest::newRow("0 with a bill") << "0" << 128 << kPump << false << false;
        QTest::newRow("empty with a bill") << "" << 128 << kPump << false << false;
        QTest::newRow("3 department") << "3" << 209 << kPump << true << true;
    }
    void modes()
    {
        QFETCH(QString, mode);
        QFETCH(int, kind);
        QFETCH(qint64, product);
        QFETCH(bool, issue);
        QFETCH(bool, receipt);
        Fixture f;
        MsgRecorder boxes;
        auto w = newSale(mode, {{product, 4}}, kind);
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sale = saleOf(1, kind);
        QVERIFY(sale > 0);
        QCOMPARE(autoOf(sale, 179) > 0, issue);
        QCOMPARE(autoOf(sale, 180) > 0, receipt);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId in (179, 180)")), double(issue + receipt));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System")), double(issue + receipt));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId in (179, 180) and Act1Id <> 0")),
                 kind == 209 ? 0.0 : double(issue + receipt));
    }

    // The bill is the newest valid on or before the dispatch's date: with
    // bills from 1 April (3 sheets make 4 pumps) and 1 June (1 sheet a pump).
    void billByDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("sheets");
        QTest::newRow("15 May") << QDate(2024, 5, 15) << 7.5;
        QTest::newRow("1 June") << QDate(2024, 6, 1) << 10.0;
        QTest::newRow("15 June") << QDate(2024, 6, 15) << 10.0;
    }
    void billByDate()
    {
        QFETCH(QDate, date);
        QFETCH(double, sheets);
        Fixture f;
        MsgRecorder boxes;
        Fixture::addBill(9104, kPump, 1, QDate(2024, 6, 1), {{kSheet, 1, 11, 7}});
        auto w = newSale(QStringLiteral("2"), {{kPump, 10}});
        w->DTPDate->setValue(date);
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SPDet where SPId = ? and PrdId = ?"),
                              {autoOf(saleOf(1), 179), kSheet}),
                 sheets);
    }

    // The stock test of the inputs: the second line is held against what the
    // first left (20 sheets: 7.5 for the pumps, then 12.5 for the motors
    // passes, 13 does not); "1" refuses, "2" asks (No refuses, Yes saves and
    // the stock goes negative); "0" tests nothing. Nothing is written on a
    // refusal, the dispatch included.
    void inputStock_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("motors");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("equal passes") << "1" << 12.5 << -1 << true;
        QTest::newRow("above refused") << "1" << 13.0 << -1 << false;
        QTest::newRow("asked, No") << "2" << 13.0 << int(ui::vbNo) << false;
        QTest::newRow("asked, Yes") << "2" << 13.0 << int(ui::vbYes) << true;
        QTest::newRow("no control") << "0" << 13.0 << -1 << true;
    }
    void inputStock()
    {
        QFETCH(QString, control);
        QFETCH(double, motors);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        Fixture f;
        MsgRecorder boxes;
        auto w = newSale(QStringLiteral("2"), {{kPump, 10}, {kMotor, motors}});
        // Mode "2" also holds the sold products against their stock.
        for (qint64 sold : {kPump, kMotor})
            G.cnYear->exec(QStringLiteral("insert into OpStk (NewId, OldId, DocId, PrdId, Qty, Rate) values (?,?,85,?,100,3)"),
                           {G.intNewId, G.intOldId, sold});
        UseNoteSettings(*w, control);
        if (answer >= 0)
            boxes.answer(answer);
        QCOMPARE(DispatchSave::SaveDoc(*w), saved);
        if (control != QLatin1String("0") && motors > 12.5) {
            const QString tail = control == QLatin1String("1") ? QStringLiteral("Can not issue more than stock?")
                                                               : QStringLiteral("Do you want to issue more than stock?");
            QCOMPARE(boxes.last().text, QStringLiteral("The stock of raw material Auto Sheet is 12.50 and you are trying to issue "
                                                       "quantity is 13.\r") +
                                            tail);
            QCOMPARE(boxes.last().title, QStringLiteral("Stock control message"));
        } else {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        }
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), saved ? 2.0 : 0.0);
        QCOMPARE(Fixture::stock(kSheet), saved ? 20 - 7.5 - motors : 20.0);
    }

    // A bill whose output quantity is 0 cannot scale its inputs: refused with
    // a message, nothing written.
    void billWithoutOutputQuantity()
    {
        Fixture f;
        MsgRecorder boxes;
        G.cnMst->exec(QStringLiteral("update BOM1 set OpQty = 0 where BOM1Id = 9101"));
        auto w = newSale(QStringLiteral("3"), {{kPump, 10}});
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("The bill of materials AB 9101 has no output quantity. Please correct the bill "
                                                   "before saving."));
        QCOMPARE(Fixture::dump(), QStringList());
    }

    // An error inside the automatic part takes the dispatch back with it:
    // every table as before, the window keeps its lines, and the next Save
    // writes all.
    void failureRollsBackTheDispatch()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newSale(QStringLiteral("3"), {{kPump, 10}});
        const QStringList before = Fixture::dump();
        {
            // Only the automatic documents write shop-floor lines: the save
            // fails after the dispatch's rows are written.
            FaultTrigger fail(G.cnYear, QStringLiteral("FailFloor"), QStringLiteral("PSF2"), QStringLiteral("insert"),
                              QStringLiteral("forced"));
            QVERIFY(!DispatchSave::SaveDoc(*w));
        }
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Saving): ")));
        QCOMPARE(Fixture::dump(), before);
        QCOMPARE(w->lngTrnId, 0);
        QCOMPARE(w->Fg->rows(), 3);
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY(autoOf(saleOf(1), 180) > 0);
    }

    // A re-save keeps the automatic documents' ids and numbers and rewrites
    // their lines; a dispatch left without a line with a bill loses its issue
    // with its postings (the receipt stays); one that gets a bill line again
    // gets a new issue. Delete removes the dispatch and both documents.
    void editAndDelete()
    {
        Fixture f;
        MsgRecorder boxes;
        auto first = newSale(QStringLiteral("3"), {{kValve, 1}});
        QVERIFY2(DispatchSave::SaveDoc(*first), qPrintable(boxes.dump()));  // receipt "Auto" 1
        auto w = newSale(QStringLiteral("3"), {{kPump, 10}}, 128, 2);
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sale = saleOf(2);
        const qint64 issue = autoOf(sale, 179), receipt = autoOf(sale, 180);
        const double issueSf1 = Fixture::num(QStringLiteral("select SF1Id from SF1 where DocId = 179"));
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {receipt}), 2.0);

        openForEdit(f, w.get(), sale);
        const GridColumns& c = ColumnsOf(GridFamily::Sale);
        w->Fg->setTextMatrix(1, c.qty, QStringLiteral("8"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("16"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(autoOf(sale, 179), issue);
        QCOMPARE(autoOf(sale, 180), receipt);
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {issue}), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where SPId = ?"), {receipt}), 2.0);
        QCOMPARE(Fixture::num(QStringLiteral("select SF1Id from SF1 where DocId = 179")), issueSf1);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System")), 3.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SPDet where SPId = ?"), {issue}), 8 * 5 / 4.0);
        QCOMPARE(Fixture::stock(kSheet), 14.0);

        // No bill line left: the issue goes, with its postings and tie.
        openForEdit(f, w.get(), sale);
        fillLines(w.get(), {{kValve, 3}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(autoOf(sale, 179), 0);
        for (const char* t : {"SP", "SF1", "PSF1"})
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from %1 where DocId = 179").arg(QLatin1String(t))), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SPDet where SPId = ?"), {issue}), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId = ?"), {issue}), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from PSF2 join PSF1 on PSF1.PSF1Id = PSF2.PSF1Id where "
                                             "PSF1.DocId = 179")),
                 0.0);
        QCOMPARE(Fixture::stock(kSheet), 20.0);
        QCOMPARE(autoOf(sale, 180), receipt);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SPDet where SPId = ?"), {receipt}), 3.0);

        // A bill line again: a new issue.
        openForEdit(f, w.get(), sale);
        fillLines(w.get(), {{kValve, 3}, {kPump, 4}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY(autoOf(sale, 179) > 0);
        QCOMPARE(Fixture::num(QStringLiteral("select DocNo from SP where DocId = 179 and DocPref = 'Auto'")), 1.0);

        // An automatic document removed behind the dispatch's back stops the save.
        G.cnYear->exec(QStringLiteral("delete from SP where SPId = ?"), {receipt});
        openForEdit(f, w.get(), sale);
        const QStringList before = Fixture::dump();
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Can't save. Auto entry of 'Receipt from production' not found. If this "
                                                   "entry is saved before your setting of automatic entry then plesae delete "
                                                   "this and make new entry.."));
        QCOMPARE(Fixture::dump(), before);

        // Delete: the dispatch and whatever automatic rows it has.
        w->CmdCancelClick();
        QVERIFY(w->ShowDocById(sale));
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::DeleteClick(*w), qPrintable(boxes.dump()));
        QCOMPARE(autoOf(sale, 179), 0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 179")), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from PSF1")), 1.0);  // the first sale's receipt
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from System")), 1.0);
    }

    // The automatic documents read in the production windows as the goods
    // moved: the receipt's whole quantity accepted, the issue's quantity
    // issued; the receipt saved there unchanged keeps its posting.
    void productionWindowsShowWhatMoved()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newSale(QStringLiteral("3"), {{kPump, 10}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sale = saleOf(1);
        const QString posted = QStringLiteral("select sum(SF2.Qty) from SF2 join MdlsDefM m on m.EngnFrTrnId = SF2.SF1Id and "
                                              "m.MdlId = 19 and m.EngnId = 2 where m.MdlFrTrnId = ?");
        for (auto [kind, qty] : {std::pair{180, 10.0}, std::pair{179, 7.5}}) {
            const qint64 sp = autoOf(sale, kind);
            QCOMPARE(Fixture::num(QStringLiteral("select Qty3 from SPDet where SPId = ? order by SPDetId limit 1"), {sp}), qty);
            G.intPdnDocId = qint16(kind);
            pdn::frmIsuRecPdn pw;
            pw.show();
            QVERIFY(pw.ShowDocById(sp));
            QCOMPARE(Val(pw.Fg->textMatrix(1, pdn::cSavedOk)), qty);
            if (kind == 180) {
                QCOMPARE(Val(pw.Fg->textMatrix(1, pdn::cOk)), qty);
                AnswerPassword(QString());
                pw.CmdEditClick();
                boxes.clear();
                pw.CmdSaveClick();
                QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
                QCOMPARE(Fixture::num(posted, {sp}), qty);
            }
        }
    }

    // The demo company sells with automatic issue and receipt: a sales window
    // opened there takes mode "3", and a sale of a product that the demo sells
    // and that has a bill writes both "Auto" documents.
    void demoTurnsItOn()
    {
        TestInstallation inst(40);
        MsgRecorder boxes;
        qint64 prd = 0;
        for (auto rs = G.cnYear->query(QStringLiteral("select distinct SPDet.PrdId from SPDet join SP on SP.SPId = SPDet.SPId "
                                                      "where SP.DocId = 128 order by SPDet.PrdId"));
             prd == 0 && rs.next();)
            if (RecExists(G.cnMst, QStringLiteral("select 1 from BOM1 where OPPrdId = ? and DocDate <= ?"),
                          {rs.value(0), G.dtFrDt.addDays(10)}))
                prd = rs.value(0).toLongLong();
        QVERIFY(prd > 0);
        auto w = openSale({{prd, 1}});
        QCOMPARE(w->strSysSet1, QStringLiteral("3"));
        for (int r = 1; r < w->fgExtra->rows(); ++r)  // the demo's extra fields want values
            w->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sale = saleOf(1);
        QVERIFY(autoOf(sale, 179) > 0);
        QVERIFY(autoOf(sale, 180) > 0);
        // QV_SHOTS=<folder>: pictures of both as the production window shows them.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
            for (int kind : {179, 180}) {
                G.intPdnDocId = qint16(kind);
                pdn::frmIsuRecPdn pw;
                pw.show();
                QVERIFY(pw.ShowDocById(autoOf(sale, kind)));
                pw.grab().save(QStringLiteral("%1/Auto%2.png").arg(dir).arg(kind));
            }
    }

    // Deleting a sale removes both automatic documents and every row of them.
    void deleteRemovesBoth()
    {
        Fixture f;
        MsgRecorder boxes;
        const QStringList empty = Fixture::dump();
        auto w = newSale(QStringLiteral("3"), {{kPump, 10}, {kValve, 1}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sale = saleOf(1);
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        QVERIFY(w->ShowDocById(sale));
        QVERIFY(w->curAutoIsuSPId.spId > 0 && w->curAutoRctSPId.spId > 0);
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::DeleteClick(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::dump(), empty);
        QCOMPARE(Fixture::stock(kSheet), 20.0);
    }

    // An input scaled by a bill keeps the figure the division gives: one
    // gear sold with a bill of one sheet for three gears issues
    // 0.333333333333333 sheets, stored as it comes, and every layout that
    // prints the issue's line prints it as 0.333333333, never rounded to the
    // sheet's two decimals: the issue itself, the registers of issues to
    // production, the sheet's stock ledger and its date-wise movement, the
    // production report and the consumption.
    void aScaledInputPrintsAsStoredInEveryLayout()
    {
        Fixture f;
        MsgRecorder boxes;
        Captured screen;
        RegisterReportWindows();
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id) values (?,?,'AG','Auto Gear',1)"),
                      {kGear, G.intNewId});
        Fixture::addBill(kGear, kGear, 3, G.dtFrDt, {{kSheet, 1, 1, 6}});
        auto w = newSale(QStringLiteral("2"), {{kGear, 1}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 issue = autoOf(saleOf(1), 179);
        QVERIFY(issue > 0);
        const double stored = Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {issue});
        QCOMPARE(QString::number(stored, 'g', 15), QStringLiteral("0.333333333333333"));

        QList<QPair<QString, QString>> printed{{QStringLiteral("the issue's print"), PrintedNote(179, issue)}};
        for (const RptRegister::Variant& v : RptRegister::Variants()) {
            // The rejection registers list rejected lines, which an issue has none of.
            if (RptRegister::TemplateFor(v, 179).isEmpty() || QLatin1String(v.className).contains(QLatin1String("Rej")))
                continue;
            G.intRptDocId = 179;
            RptRegister reg(v);
            reg.DTPFrDt->setValue(G.dtFrDt);
            reg.DTPToDt->setValue(G.dtToDt);
            reg.cmdOk->click();
            printed << QPair<QString, QString>{QLatin1String(v.className), screen.text};
        }
        RptStockLedger ledger;
        ledger.CboProduct->setText(QStringLiteral("Auto Sheet"));
        QVERIFY(ledger.CboProductValidate());
        ledger.DTPFrDt->setValue(G.dtFrDt);
        ledger.DTPToDt->setValue(G.dtToDt);
        ledger.RunReport();
        printed << QPair<QString, QString>{QStringLiteral("stock ledger"), screen.text};
        rptStkMntDtPrd dateWise;
        for (int r = 0; r < dateWise.lvwProducts->rows(); ++r)
            if (dateWise.lvwProducts->text(r, 1) == QLatin1String("Auto Sheet"))
                dateWise.lvwProducts->setChecked(r, true);
        dateWise.DTPFrDt->setValue(G.dtFrDt);
        dateWise.DTPToDt->setValue(G.dtToDt);
        dateWise.cmdOk->click();
        printed << QPair<QString, QString>{QStringLiteral("date-wise movement"), screen.text};
        {
            std::unique_ptr<QWidget> pw(CreateRegisteredWindow(QStringLiteral("RptPrdn")));
            auto* prdn = qobject_cast<RptPrdn*>(pw.get());
            QVERIFY(prdn);
            prdn->DTPFrDt->setValue(G.dtFrDt);
            prdn->DTPToDt->setValue(G.dtToDt);
            prdn->optDetail->setChecked(true);
            prdn->RunReport();
            printed << QPair<QString, QString>{QStringLiteral("production report"), screen.text};
        }
        {
            std::unique_ptr<QWidget> cw(CreateRegisteredWindow(QStringLiteral("RptCons")));
            auto* cons = qobject_cast<RptCons*>(cw.get());
            QVERIFY(cons);
            cons->DTPFrDt->setValue(G.dtFrDt);
            cons->DTPToDt->setValue(G.dtToDt);
            cons->RunReport();
            printed << QPair<QString, QString>{QStringLiteral("consumption"), screen.text};
        }
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QVERIFY(printed.size() >= 5);
        for (const auto& [what, text] : std::as_const(printed)) {
            QVERIFY2(text.contains(QStringLiteral(" 0.333333333")), qPrintable(what + QLatin1Char('\n') + text));
            static const QRegularExpression rounded(QStringLiteral("(?<![0-9.])0\\.33(?![0-9])"));
            QVERIFY2(!text.contains(rounded), qPrintable(what + QLatin1Char('\n') + text));
        }
    }

    // The automatic issue is a document of its own and is held to what its
    // paper has room for: 99,999,999.99 pumps sold with a bill of 1,000
    // sheets for one pump would issue 99,999,999,990 sheets, which no
    // printed issue can carry; the dispatch is refused in words naming the
    // row and the input, and nothing is written.
    void anIssueBeyondItsPaperIsRefusedInWords()
    {
        Fixture f;
        MsgRecorder boxes;
        G.cnMst->exec(QStringLiteral("update BOM1 set OpQty = 1 where BOM1Id = 9102"));
        G.cnMst->exec(QStringLiteral("update BOM2 set IPQty = 1000 where BOM1Id = 9102"));
        const QStringList before = Fixture::dump();
        auto w = newSale(QStringLiteral("2"), {{kValve, 1}, {kMotor, 99999999.99}});
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("The automatic issue to production of Auto Sheet for row 2: Quantity can not be "
                                                   "more than 9999999999.99, the largest the printed document has room for."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation message"));
        QCOMPARE(Fixture::dump(), before);
        // A thousand times less is issued and prints whole.
        boxes.clear();
        auto fits = newSale(QStringLiteral("2"), {{kMotor, 99999.99}}, 128, 2);
        QVERIFY2(DispatchSave::SaveDoc(*fits), qPrintable(boxes.dump()));
        QCOMPARE(QString::number(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {autoOf(saleOf(2), 179)}), 'f', 2),
                 QStringLiteral("99999990.00"));
    }
};

QV_TEST_MAIN(TestAutoProduction)
#include "tst_AutoProduction.moc"

// The process notes: the bill-of-materials header of the dispatch for
// process (130) and the receipt for process (172) — shown or hidden by the
// company setting, a bill picked into header and grid, the lines scaled to
// the typed quantity, the second unit converted back — and what their saves
// write: the bill's one offer line, the rows of a dispatch of process
// return, the daily weighted-average rate of a dispatch for process, and a
// process return of the bill's output that lowers the job worker's balance
// of the bill's inputs.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "admin/Installation.h"
#include "documents/BomHeader.h"
#include "documents/DispatchGrid.h"
#include "documents/DispatchSave.h"
#include "documents/ReceiptGrid.h"
#include "documents/ReceiptSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/PartyStock.h"
#include "masters/MastersFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "support/TestMain.h"
#include "support/NoteWindows.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

constexpr qint64 kParty = 31;

// An output (9001, box, 4 kg to the box) made of two inputs: 2 of 9002 and
// 5 of 9003 (no quantity decimals, a rate of 0 in the bill) make 10 of
// 9001 (bill 901); bill 902 has no output quantity. Dispatches for process
// are offered to process returns, receipts for process to their returns.
struct Fixture {
    TestInstallation inst;
    explicit Fixture(const QString& unitSystem = QStringLiteral("1"))
    {
        auto& mst = G.cnMst;
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'BOX'), (902, 'KG')"));
        mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id, Unit2Id, UnitConv, PrdExt1) "
                                 "values (9001, ?, 'Pump Body', 'PB1', 901, 902, 4, '112'), "
                                 "(9002, ?, 'Casting', 'CS1', 901, 902, 2.5, '112'), "
                                 "(9003, ?, 'Bolt', 'BL1', 901, 0, 0, '11')"),
                  {G.intNewId, G.intNewId, G.intNewId});
        mst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, DocPref, DocNo, DocDate, OPPrdId, OpQty, BOM1Ext2) values "
                                 "(901, ?, 'BOM', 1, ?, 9001, 10, ?), (902, ?, 'BOM', 2, ?, 9001, 0, '1')"),
                  // Bill 902 is the older one: bill 901 is the bill in force of the year.
                  {G.intNewId, G.dtFrDt, unitSystem.isNull() ? QVariant() : QVariant(unitSystem), G.intNewId, G.dtFrDt.addDays(-1)});
        mst->exec(QStringLiteral("insert into BOM2 (BOM2Id, BOM1Id, SrNo, IPPrdId, IPQty, IPUnitId, Rate) values "
                                 "(9901, 901, 1, 9002, 2, 901, 7), (9902, 901, 2, 9003, 5, 901, 0), (9903, 902, 1, 9002, 1, 901, 3)"));
        mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, BaseEdit) "
                                 "values (9130, ?, 'Process back', '1', 130, '1', 126, '0'), "
                                 "(9172, ?, 'Processed back', '1', 172, '1', 173, '0')"),
                  {G.intNewId, G.intNewId});
        // Enough of the inputs in the store.
        for (auto [id, prd] : {std::pair{9901, 9002}, {9902, 9003}})
            G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty, Rate, TaxType, TaxRate) "
                                          "values (?,?,?,85,?,500,10,'0',0)"),
                           {id, G.intNewId, G.intOldId, prd});
    }
    static double num(const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(G.cnYear, sql, params)); }
};

std::unique_ptr<frmNote> open(int kind)
{
    std::unique_ptr<frmNote> w(CreateNoteWindow(QLatin1String(NoteKindOf(kind)->className), kind));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->isLoaded())
        w->AssignId(qint16(kind));
    return w;
}

// A new document of the kind for the party, dated in the year.
std::unique_ptr<frmNote> newDoc(int kind, const QString& no = QStringLiteral("1"))
{
    auto w = open(kind);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("P/"));
    w->txtDocNo->setText(no);
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    ui::setTag(w->TxtParty, QString::number(kParty));
    UseNoteSettings(*w, QStringLiteral("0"));
    return w;
}

BomHeader* bom(const std::unique_ptr<frmNote>& w) { return BomHeader::of(w.get()); }

QStringList column(const frmNote& w, int col)
{
    QStringList out;
    for (int r = 1; r < w.Fg->rows() - 1; ++r)
        out << w.Fg->textMatrix(r, col);
    return out;
}

// Types into a header box as the operator does.
void type(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

qint64 spOf(int kind)
{
    return qint64(Fixture::num(QStringLiteral("select max(SPId) from SP where DocId = ?"), {kind}));
}

// The job worker's balance of an input: issued for process less what the
// outputs received back consumed by their bills.
double jobBalance(qint64 input)
{
    return GetPrtyIssQty(input, kParty, G.dtFrDt, G.dtToDt, G.cnYear) -
           GetPrtyBOMConsQty(input, kParty, G.dtFrDt, G.dtToDt, G.cnYear, G.cnMst);
}

}  // namespace

class TestProcessNotes : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // The header is shown by the 7th character of the kind's DocSet.Set1:
    // the dispatch unless it is "0" (also with no setting), the receipt only
    // when it is "1".
    void headerShownBySetting_data()
    {
        QTest::addColumn<QString>("set1");
        QTest::addColumn<bool>("dispatch");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("off") << "1100000" << false << false;
        QTest::newRow("no setting") << QString() << true << false;
        QTest::newRow("on") << "1100001" << true << true;
    }
    void headerShownBySetting()
    {
        QFETCH(QString, set1);
        QFETCH(bool, dispatch);
        QFETCH(bool, receipt);
        Fixture f;
        MsgRecorder boxes;
        if (!set1.isNull())
            for (int kind : {130, 172})
                G.cnSet->exec(QStringLiteral("insert into DocSet (NewId, DocId, MdlId, ERPDocType, Set1) values (?,?,19,'1',?)"),
                              {G.intNewId, kind, set1});
        for (auto [kind, shown] : {std::pair{130, dispatch}, {172, receipt}}) {
            auto w = open(kind);
            for (QWidget* c : {static_cast<QWidget*>(w->TxtBomNo), static_cast<QWidget*>(w->CmdBOM),
                               static_cast<QWidget*>(w->TxtProduct), static_cast<QWidget*>(w->TxtQty)})
                QVERIFY2(c->isHidden() != shown, qPrintable(QString::number(kind) + c->objectName()));
        }
    }

    // A bill of 10 with lines of 2 and 5 fills the dispatch; 20 typed shows
    // 4 and 10, 0 shows the message and zero lines; the second unit follows.
    void dispatchPickAndScale()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDoc(130);
        const GridColumns& c = ColumnsOf(GridFamily::Process);
        QVERIFY(bom(w)->LoadBill(901));
        QCOMPARE(w->TxtBomNo->text(), QStringLiteral("BOM1"));
        QCOMPARE(ui::Tag(w->TxtBomNo), QStringLiteral("901"));
        QCOMPARE(w->TxtProduct->text(), QStringLiteral("Pump Body"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("10"));
        QCOMPARE(w->DTPBomNo->value(), G.dtFrDt);
        QCOMPARE(w->lblUnit1->text() + w->lblUnit2->text(), QStringLiteral("BOXKG"));
        QCOMPARE(w->txtQty2->text(), QStringLiteral("40.00"));
        QCOMPARE(column(*w, c.name), (QStringList{"Casting", "Bolt"}));
        QCOMPARE(column(*w, c.qty), (QStringList{"2.00", "5.00"}));  // no decimals: two
        QCOMPARE(column(*w, c.rate), (QStringList{"7.00", "1.00"}));  // a rate of 0 becomes 1
        QCOMPARE(column(*w, c.amount), (QStringList{"14.00", "5.00"}));
        QCOMPARE(column(*w, c.convQty), (QStringList{"5.00", "0.00"}));
        QCOMPARE(column(*w, c.srcBal), (QStringList{"2", "5"}));
        QCOMPARE(column(*w, c.unit), (QStringList{"BOX", "BOX"}));
        QCOMPARE(w->Fg->textMatrix(w->Fg->rows() - 1, 0), QStringLiteral("3"));
        QCOMPARE(w->dblNetAmt, 19.0);
        QVERIFY(!w->CmdLink->isEnabled());
        QVERIFY(w->TxtQty->isEnabled());

        // Typing rescales at once; the key filter lets digits, "." and "/" through.
        type(w->TxtQty, QStringLiteral("2x0"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("20"));
        QCOMPARE(column(*w, c.qty), (QStringList{"4.00", "10.00"}));
        QCOMPARE(column(*w, c.amount), (QStringList{"28.00", "10.00"}));
        QCOMPARE(w->txtQty2->text(), QStringLiteral("80.00"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("38.00"));
        type(w->TxtQty, QStringLiteral("4/a"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("4/"));
        QCOMPARE(column(*w, c.qty), (QStringList{"0.80", "2.00"}));
        QVERIFY(boxes.isEmpty());

        type(w->TxtQty, QStringLiteral("0"));
        QVERIFY(!bom(w)->TxtQtyValidate());
        QCOMPARE(boxes.last().text, QStringLiteral("Quantity can not be zero."));
        QCOMPARE(column(*w, c.qty), (QStringList{"0.00", "0.00"}));

        // A bill without an output quantity loads, but is not scaled: the
        // operator is told instead of a division by zero.
        boxes.clear();
        QVERIFY(bom(w)->LoadBill(902));
        type(w->TxtQty, QStringLiteral("5"));
        QVERIFY(boxes.isEmpty());
        QCOMPARE(column(*w, c.qty), QStringList{"1.00"});
        QVERIFY(bom(w)->TxtQtyValidate());
        QVERIFY(boxes.last().text.contains(QStringLiteral("no output quantity")));
        QCOMPARE(column(*w, c.qty), QStringList{"1.00"});
    }

    // The second-unit box converts back by the output's factor after the
    // question, held against the stock of the output by the stock mode.
    void dispatchSecondUnit()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDoc(130);
        const GridColumns& c = ColumnsOf(GridFamily::Process);
        QVERIFY(bom(w)->LoadBill(901));
        bom(w)->TxtQty2Validate();  // 40 = 10 x 4: nothing to ask
        QVERIFY(boxes.isEmpty());

        w->txtQty2->setText(QStringLiteral("80"));
        boxes.answer(ui::vbYes);
        bom(w)->TxtQty2Validate();
        QCOMPARE(boxes.last().text, QStringLiteral("Do you want to convert first quantity as per conversion factor 4 ?"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("20.00"));
        QCOMPARE(column(*w, c.qty), (QStringList{"4.00", "10.00"}));
        QCOMPARE(w->txtQty2->text(), QStringLiteral("80.00"));

        // Refused over the stock (none of the output) in mode "1".
        UseNoteSettings(*w, QStringLiteral("1"));
        w->txtQty2->setText(QStringLiteral("120"));
        boxes.answer(ui::vbYes);
        bom(w)->TxtQty2Validate();
        QCOMPARE(boxes.last().text, QStringLiteral("Sorry, pressently quantity in stock is 0.00 and quantity after conversion "
                                                   "is 30.00, hence can not be issued!"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("20.00"));
        // Answered No, or a factor of 0: nothing changes.
        boxes.clear();
        boxes.answer(ui::vbNo);
        bom(w)->TxtQty2Validate();
        QCOMPARE(boxes.count(), 1);
        w->dblBOMUnitConv = 0;
        bom(w)->TxtQty2Validate();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(w->TxtQty->text(), QStringLiteral("20.00"));
    }

    // The receipt for process: challan, received and accepted from the bill;
    // a received quantity lowered by hand stays unless above the new challan
    // quantity, one not lowered follows it; a saved receipt shown again
    // scales from the bill, not to 0.
    void receiptPickScaleAndShow()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDoc(172);
        const GridColumns& c = ColumnsOf(GridFamily::GrnProcess);
        QVERIFY(bom(w)->LoadBill(901));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("10.00"));
        QCOMPARE(column(*w, c.chlQty), (QStringList{"2.00", "5.00"}));
        QCOMPARE(column(*w, c.rcvQty), (QStringList{"2.00", "5.00"}));
        QCOMPARE(column(*w, c.accQty), (QStringList{"2.00", "5.00"}));
        QCOMPARE(column(*w, c.rejQty), (QStringList{"0.00", "0.00"}));
        QCOMPARE(column(*w, c.prdId), (QStringList{"9002", "9003"}));
        w->Fg->setTextMatrix(1, c.rcvQty, QStringLiteral("1.50"));
        w->Fg->setTextMatrix(1, c.accQty, QStringLiteral("1.00"));

        w->TxtQty->setText(QStringLiteral("4"));
        QVERIFY(bom(w)->TxtQtyValidate());
        QCOMPARE(w->TxtQty->text(), QStringLiteral("4.00"));
        QCOMPARE(column(*w, c.chlQty), (QStringList{"0.80", "2.00"}));
        QCOMPARE(column(*w, c.rcvQty), (QStringList{"0.80", "2.00"}));
        QCOMPARE(column(*w, c.accQty), (QStringList{"0.80", "2.00"}));
        w->Fg->setTextMatrix(1, c.rcvQty, QStringLiteral("0.50"));
        w->Fg->setTextMatrix(1, c.accQty, QStringLiteral("0.50"));
        w->TxtQty->setText(QStringLiteral("10"));
        QVERIFY(bom(w)->TxtQtyValidate());
        QCOMPARE(column(*w, c.chlQty), (QStringList{"2.00", "5.00"}));
        QCOMPARE(column(*w, c.rcvQty), (QStringList{"0.50", "5.00"}));
        QCOMPARE(column(*w, c.rejQty), (QStringList{"0.00", "0.00"}));

        // 0 is refused and changes nothing.
        w->TxtQty->setText(QStringLiteral("0"));
        QVERIFY(!bom(w)->TxtQtyValidate());
        QCOMPARE(boxes.last().text, QStringLiteral("Quantity can not be zero."));
        QCOMPARE(column(*w, c.chlQty), (QStringList{"2.00", "5.00"}));

        w->TxtQty->setText(QStringLiteral("10"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = spOf(172);
        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->TxtBomNo->text(), QStringLiteral("BOM1"));
        QCOMPARE(w->TxtQty->text(), QStringLiteral("10.00"));
        QCOMPARE(column(*w, c.srcBal), (QStringList{"2.00", "5.00"}));
        w->TxtQty->setText(QStringLiteral("20"));
        QVERIFY(bom(w)->TxtQtyValidate());
        QCOMPARE(column(*w, c.chlQty), (QStringList{"4.00", "10.00"}));
    }

    // A dispatch for process made from a bill offers one line of the output
    // (line 0), in the bill's unit: "2" the second-unit quantity, "1" or no
    // setting the first; its inputs are saved but offer nothing. Shown again,
    // it shows the rate it offered.
    void dispatchSaveOffersTheBill_data()
    {
        QTest::addColumn<QString>("unitSystem");
        QTest::addColumn<double>("offered");
        QTest::newRow("second unit") << "2" << 40.0;
        QTest::newRow("first unit") << "1" << 10.0;
        QTest::newRow("no setting") << QString() << 10.0;
    }
    void dispatchSaveOffersTheBill()
    {
        QFETCH(QString, unitSystem);
        QFETCH(double, offered);
        Fixture f(unitSystem);
        MsgRecorder boxes;
        auto w = newDoc(130);
        QVERIFY(bom(w)->LoadBill(901));
        w->txtRate->setText(QStringLiteral("5"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = spOf(130);
        QCOMPARE(Fixture::num(QStringLiteral("select File1Id from SP where SPId = ?"), {sp}), 901.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Act2Id from SP where SPId = ?"), {sp}), 9001.0);
        QCOMPARE(Fixture::num(QStringLiteral("select AmtRct from SP where SPId = ?"), {sp}), 10.0);
        const QString offer = QStringLiteral("select %1 from LnkNew2 join LnkNew1 on LnkNew1.LnkNew1Id = LnkNew2.LnkNew1Id "
                                             "where LnkNew1.TrnId = ? and LnkNew1.AgQDefId = 9130");
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("count(*)")), {sp}), 1.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.SrNo")), {sp}), 0.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.PrdId")), {sp}), 9001.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.Qty")), {sp}), offered);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.Rate")), {sp}), 5.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.Amt")), {sp}), offered * 5);
        QCOMPARE(Fixture::num(QStringLiteral("select DocAmt from LnkNew1 where TrnId = ? and AgQDefId = 9130"), {sp}), 19.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty4) from SPDet where SPId = ?"), {sp}), 7.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty5) from SPDet where SPId = ?"), {sp}), 5.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SF2 where UnitId <> 0")), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SF2")), 7.0);

        // Shown again: the header, the rate it offered, the lines with their
        // per-bill quantities; an edit offers at that rate again.
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->TxtBomNo->text(), QStringLiteral("BOM1"));
        QCOMPARE(w->txtRate->text(), QStringLiteral("5.00"));
        QCOMPARE(w->strBOMUnitSys, unitSystem.isEmpty() ? QStringLiteral("1") : unitSystem);
        QCOMPARE(column(*w, ColumnsOf(GridFamily::Process).srcBal), (QStringList{"2", "5"}));
        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*w);
        type(w->TxtQty, QStringLiteral("20"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.Rate")), {sp}), 5.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.Qty")), {sp}), offered * 2);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SF2")), 14.0);
    }

    // A dispatch of process return stores no rate anywhere and keeps the
    // received line each line returns.
    void processReturnDispatchRows()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDoc(173);
        const GridColumns& c = ColumnsOf(GridFamily::PrRet);
        w->Fg->setRows(3);
        w->Fg->setTextMatrix(1, 0, QStringLiteral("1"));
        w->Fg->setTextMatrix(1, c.prdId, QStringLiteral("9002"));
        w->Fg->setTextMatrix(1, c.unitId, QStringLiteral("901"));
        w->Fg->setTextMatrix(1, c.qty, QStringLiteral("3"));
        w->Fg->setTextMatrix(1, c.rate, QStringLiteral("8"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("24"));
        w->Fg->setTextMatrix(1, c.remark, QStringLiteral("back"));
        w->Fg->setTextMatrix(1, c.extra16, QStringLiteral("77"));
        w->Fg->setTextMatrix(2, 0, QStringLiteral("2"));
        G.cnMst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2) values "
                                     "(9173, ?, 'Return onward', '1', 173, '1', 999)"),
                      {G.intNewId});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = spOf(173);
        QCOMPARE(Fixture::num(QStringLiteral("select Act2Id from SP where SPId = ?"), {sp}), 2.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Rate + LnkSPDetId from SPDet where SPId = ?"), {sp}), 77.0);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DRemark from SPDet where SPId = ?"), {sp})), QStringLiteral(" "));
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SF2")), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select UnitId from SF2")), 901.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Rate + Amt from LnkNew2")), 0.0);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select LnkNew2Ext from LnkNew2"))), QStringLiteral("back"));
        QCOMPARE(Fixture::num(QStringLiteral("select DocAmt from LnkNew1")), 0.0);
    }

    // The daily weighted-average balance follows a dispatch for process
    // through save, edit and delete; the delete reads the open series again.
    void dispatchRatesAndSeriesAfterDelete()
    {
        Fixture f;
        MsgRecorder boxes;
        auto bal = [] { return Fixture::num(QStringLiteral("select sum(BalQty) from WTRate where PrdId = 9002")); };
        for (const QString& no : {QStringLiteral("1"), QStringLiteral("2")}) {
            auto w = newDoc(130, no);
            QVERIFY(bom(w)->LoadBill(901));
            QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        }
        QCOMPARE(bal(), -4.0);
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        auto w = open(130);
        w->TxtDocPrefix->setText(QStringLiteral("P/"));
        w->txtDocNo->clear();
        w->CmdUpClick();
        QCOMPARE(w->rsBrowse.size(), 2);
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("1"));
        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*w);
        type(w->TxtQty, QStringLiteral("30"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(bal(), -8.0);

        // The arrows go on from the note just saved: Down from the first stays on it.
        w->CmdDownClick();
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("1"));
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::DeleteClick(*w), qPrintable(boxes.dump()));
        QCOMPARE(bal(), -2.0);
        QVERIFY(w->blnBrowseOpen);
        QCOMPARE(w->rsBrowse.size(), 1);
        QCOMPARE(w->browsePos, 0);
        w->CmdUpClick();
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("2"));
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::DeleteClick(*w), qPrintable(boxes.dump()));
        QCOMPARE(bal(), 0.0);
        QVERIFY(!w->blnBrowseOpen);
    }

    // Inputs sent out by a bill come back as the bill's output: the process
    // return made from the dispatch's offer takes it in the bill's unit, and
    // the job worker's balance of every input falls to nothing.
    void returnOfTheOutputConsumesTheInputs_data()
    {
        QTest::addColumn<QString>("unitSystem");
        QTest::addColumn<double>("taken");
        QTest::newRow("first unit") << "1" << 10.0;
        QTest::newRow("second unit") << "2" << 40.0;
    }
    void returnOfTheOutputConsumesTheInputs()
    {
        QFETCH(QString, unitSystem);
        QFETCH(double, taken);
        Fixture f(unitSystem);
        MsgRecorder boxes;
        auto out = newDoc(130);
        QVERIFY(bom(out)->LoadBill(901));
        QVERIFY2(DispatchSave::SaveDoc(*out), qPrintable(boxes.dump()));
        QCOMPARE(jobBalance(9002), 2.0);
        QCOMPARE(jobBalance(9003), 5.0);
        const qint64 offer = qint64(Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1 where AgQDefId = 9130")));

        // The pending line as the link dialog hands it over.
        auto back = newDoc(126);
        ui::FlexGrid sel;
        sel.setRows(2);
        sel.setCols(9);
        for (auto [col, text] : {std::pair{0, QStringLiteral("9001")}, {1, Str(QVariant(taken))}, {2, QStringLiteral("0")},
                                 {4, QString::number(offer)}, {5, QStringLiteral("1")}})
            sel.setTextMatrix(1, col, text);
        ReceiptGrid::of(back.get())->ShowGrid(&sel);
        back->strDocSttsId = QStringLiteral("2");
        back->lngAgQDefId = 9130;
        const GridColumns& c = ColumnsOf(GridFamily::GrnReturn);
        QCOMPARE(back->Fg->textMatrix(1, c.accQty), QStringLiteral("10.00"));
        QCOMPARE(back->Fg->textMatrix(1, c.convQty), QStringLiteral("40.00"));
        QVERIFY2(ReceiptSave::SaveDoc(*back), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from LnkTrn3")), taken);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from LnkNew2 where LnkNew1Id = ?"), {offer}) -
                     Fixture::num(QStringLiteral("select sum(Qty) from LnkTrn3")),
                 0.0);
        QCOMPARE(jobBalance(9002), 0.0);
        QCOMPARE(jobBalance(9003), 0.0);
    }

    // A saved receipt without challan and bill dates shows those boxes empty;
    // a cleared window shows dates in them again.
    void emptyReceiptDatesShowEmpty()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = open(125);
        auto& y = G.cnYear;
        y->exec(QStringLiteral("insert into SP (SPId, DocPref, DocNo, NewId, OldId, DocId, DocDate, Act1Id, SttsId) values "
                               "(50, 'E/', 1, ?, ?, 125, ?, ?, '1')"),
                {G.intNewId, G.intOldId, G.dtFrDt.addDays(3), kParty});
        y->exec(QStringLiteral("insert into SPDet (SPDetId, SPId, SrNo, PrdId, Qty, Qty1, Qty3, UnitId) values "
                               "(50, 50, 1, 9002, 1, 1, 1, 901)"));
        QVERIFY(w->ShowDocById(50));
        QVERIFY(w->dtpDCDate->isEmpty());
        QVERIFY(w->DTPBillDate->isEmpty());
        w->CmdCancelClick();
        QVERIFY(!w->dtpDCDate->isEmpty() && !w->DTPBillDate->isEmpty());
        QVERIFY(boxes.isEmpty());
    }

    // Pictures of the three process windows of the demo, written when
    // QV_SHOTS names a folder: 130 and 172 picking a bill and scaled to 20,
    // 173 showing a demo note.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            QSKIP("no folder");
        TestInstallation inst(300);
        MsgRecorder boxes;
        const qint64 bill = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(BOM1Id) from BOM1"))));
        for (int kind : {130, 172, 173}) {
            auto w = open(kind);
            w->show();
            if (kind == 173) {
                w->ShowDocById(qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select SPId from SP where DocId = 173 and "
                                                                              "DocPref = 'N173/' and DocNo = 1")))));
            } else {
                w->TxtDocPrefix->setText(QStringLiteral("SHOT/"));
                w->txtDocNo->setText(QStringLiteral("1"));
                boxes.answer(ui::vbYes);
                QVERIFY(w->ValidateDocNo());
                QVERIFY(bom(w)->LoadBill(bill));
                type(w->TxtQty, QStringLiteral("20"));
                QVERIFY(bom(w)->TxtQtyValidate());
            }
            QTest::qWait(50);
            w->grab().save(QDir(dir).filePath(QStringLiteral("process_%1.png").arg(kind)));
        }
        // A saved demo document of each bill kind, as a user opens it.
        for (auto [kind, pref] : {std::pair{130, "JW"}, {172, "JR"}}) {
            auto w = open(kind);
            w->show();
            QVERIFY(w->ShowDocById(qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select min(SPId) from SP where DocId = ? and "
                                                                                  "DocPref = ? and File1Id > 0"),
                                                        {kind, QLatin1String(pref)})))));
            QVERIFY(!w->TxtBomNo->text().isEmpty() && !w->TxtBomNo->isHidden());
            QTest::qWait(50);
            w->grab().save(QDir(dir).filePath(QStringLiteral("process_%1_saved.png").arg(kind)));
        }
        // Only the two questions of the new documents.
        QVERIFY2(boxes.count() == 2, qPrintable(boxes.dump()));
    }

    // The button beside "BOM No" opens the bill look-up; the bill chosen
    // there fills the header and the lines, and the window lives on.
    void billPickedFromTheLookup_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("dispatch for process") << 130;
        QTest::newRow("receipt for process") << 172;
    }
    void billPickedFromTheLookup()
    {
        QFETCH(int, kind);
        Fixture f;
        MsgRecorder boxes;
        auto w = open(kind);
        w->show();
        w->TxtDocPrefix->setText(QStringLiteral("P/"));
        w->txtDocNo->setText(QStringLiteral("1"));
        boxes.answer(ui::vbYes);
        QVERIFY(w->ValidateDocNo());
        boxes.clear();
        QVERIFY(w->CmdBOM->isEnabled());
        WhenModal(QStringLiteral("frmSearchBOM"), [](QDialog* dlg) {
            auto* list = dlg->findChild<ui::ListView*>(QStringLiteral("lvwDoc"));
            for (int r = 0; r < list->rows(); ++r)
                if (list->text(r, 2) == QLatin1String("901"))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->topLevelItem(r)).center());
            dlg->findChild<QPushButton*>(QStringLiteral("cmdDoc0"))->click();
        });
        QTest::mouseClick(w->CmdBOM, Qt::LeftButton);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        QCOMPARE(ui::Tag(w->TxtBomNo), QStringLiteral("901"));
        QCOMPARE(w->TxtProduct->text(), QStringLiteral("Pump Body"));
        QCOMPARE(w->Fg->rows(), 4);
        QVERIFY(w->isVisible());
    }

    // The adjustment report button waits for its report window.
    void adjustmentReportNotAvailable()
    {
        Fixture f;
        auto w = open(130);
        QVERIFY(!w->cmdDocAdj->isEnabled());
        w->cmdDocAdj->setEnabled(true);
        QVERIFY(!w->cmdDocAdj->isEnabled());
        QVERIFY(!w->cmdDocAdj->toolTip().isEmpty());
    }
};

QV_TEST_MAIN(TestProcessNotes)
#include "tst_ProcessNotes.moc"

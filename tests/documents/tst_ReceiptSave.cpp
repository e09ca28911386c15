// Receipt saves: the check before the save, the rows a receipt writes (four
// quantities, the posting of the accepted quantity, offers, executions of a
// linked receipt and the source's falling balance), the daily weighted-average
// balance through save, edit and delete, the rates-only save, and a failure in
// the middle of a save that leaves every file as it was.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/ReceiptGrid.h"
#include "documents/ReceiptSave.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "engine/PartyStock.h"
#include "admin/Installation.h"
#include "masters/MastersFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "records/NoteStore.h"
#include "support/CleanUp.h"
#include "support/NoteWindows.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace notes;

namespace {

struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        auto& mst = G.cnMst;
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'BOX')"));
        mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id, PrdExt1) values "
                                 "(9001, ?, 'Receipt Widget', 'RG1', 901, '112'), (9002, ?, 'Raw Widget', 'RG2', 901, '112')"),
                  {G.intNewId, G.intNewId});
        // 2 of RG2 make 5 of RG1.
        mst->exec(QStringLiteral("insert into BOM1 (BOM1Id, NewId, DocDate, OPPrdId, OpQty) values (901, ?, ?, 9001, 5)"),
                  {G.intNewId, G.dtFrDt});
        mst->exec(QStringLiteral("insert into BOM2 (BOM1Id, IPPrdId, IPQty) values (901, 9002, 2)"));
        // Receipts of kind 125 are offered to later documents under definition 9125.
        mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, BaseEdit) "
                                 "values (9125, ?, 'GRN to bill', '1', 125, '1', 999, '1')"),
                  {G.intNewId});
    }
    static double num(const QString& sql, const QVariantList& params = {})
    {
        return Val(GetFldVal(G.cnYear, sql, params));
    }
    // Row counts of every table a receipt writes.
    static QList<double> counts()
    {
        QList<double> out;
        for (const char* t : {"SP", "SPDet", "SF1", "SF2", "MdlsDefM", "SpFldDet", "LnkNew1", "LnkNew2", "LnkTrn1", "LnkTrn2",
                              "LnkTrn3", "WTRate"})
            out << num(QStringLiteral("select count(*) from %1").arg(QLatin1String(t)));
        return out;
    }
};

struct LineQty {
    double chl, rcv, rej, acc, rate;
};

// A new receipt of the kind with its lines put into the grid.
std::unique_ptr<frmNote> newReceipt(const QString& cls, int kind, const QList<LineQty>& lines, const QString& no = "1")
{
    std::unique_ptr<frmNote> w = OpenNoteWindow(cls, kind);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("T/"));
    w->txtDocNo->setText(no);
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    ui::setTag(w->TxtParty, QStringLiteral("31"));
    const GridColumns& c = ColumnsOf(w->kind().family);
    w->Fg->setRows(int(lines.size()) + 2);
    int r = 0;
    for (const LineQty& l : lines) {
        ++r;
        w->Fg->setTextMatrix(r, 0, QString::number(r));
        w->Fg->setTextMatrix(r, c.prdId, QStringLiteral("9001"));
        w->Fg->setTextMatrix(r, c.unitId, QStringLiteral("901"));
        w->Fg->setTextMatrix(r, c.decimals, QStringLiteral("2"));
        for (auto [col, v] : {std::pair{c.chlQty, l.chl}, {c.rcvQty, l.rcv}, {c.rejQty, l.rej}, {c.accQty, l.acc}})
            w->Fg->setTextMatrix(r, col, QString::number(v));
        if (c.rate > 0)
            w->Fg->setTextMatrix(r, c.rate, QString::number(l.rate));
    }
    w->Fg->setTextMatrix(r + 1, 0, QString::number(r + 1));
    return w;
}

double balQty() { return Fixture::num(QStringLiteral("select sum(BalQty) from WTRate where PrdId = 9001")); }
double postedQty()
{
    return Fixture::num(QStringLiteral("select sum(SF2.Qty) from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF2.PrdId = 9001 "
                                       "and SF1.DocId in (125, 127)"));
}

}  // namespace

class TestReceiptSave : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // The check refuses in its order: party, number, lines, accepted quantity.
    void validation()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newReceipt(QStringLiteral("frmGRNReSale"), 127, {{5, 5, 0, 0, 0}});
        ui::setTag(w->TxtParty, QString());
        QVERIFY(!ReceiptSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Please select the party."));
        ui::setTag(w->TxtParty, QStringLiteral("31"));
        QVERIFY(!ReceiptSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Accepted Quantity can not be zero."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
        w->Fg->setRows(2);
        QVERIFY(!ReceiptSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Please select at least one product."));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 127")), 0.0);
    }

    // A receipt stores its four quantities, posts the accepted one, offers it
    // under the kind's definition, and the daily balance follows save, edit
    // and delete.
    void saveEditDelete()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newReceipt(QStringLiteral("frmGRNNonRet"), 125, {{10, 9, 2, 7, 2.333}, {4, 4, 0, 4, 1}});
        w->txtDCNo->setText(QStringLiteral("dc-7"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 125")));
        QVERIFY(sp > 0);
        QCOMPARE(G.lngPrnTrnId, qint32(sp));
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ? and SrNo = 1"), {sp}), 10.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty1 from SPDet where SPId = ? and SrNo = 1"), {sp}), 9.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty2 from SPDet where SPId = ? and SrNo = 1"), {sp}), 2.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty3 from SPDet where SPId = ? and SrNo = 1"), {sp}), 7.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SPDet where SPId = ? and SrNo = 1"), {sp}), 2.333);
        QCOMPARE(postedQty(), 11.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(LnkNew2.Qty) from LnkNew2 join LnkNew1 on LnkNew1.LnkNew1Id = "
                                             "LnkNew2.LnkNew1Id where LnkNew1.TrnId = ? and LnkNew1.AgQDefId = 9125"),
                              {sp}),
                 11.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId = ?"), {sp}), 1.0);
        QCOMPARE(balQty(), postedQty());

        // The same challan number for the same party is refused on a new receipt.
        auto second = newReceipt(QStringLiteral("frmGRNNonRet"), 125, {{1, 1, 0, 1, 1}}, QStringLiteral("2"));
        second->txtDCNo->setText(QStringLiteral(" DC-7 "));
        QVERIFY(!ReceiptSave::SaveDoc(*second));
        QCOMPARE(boxes.last().text, QStringLiteral("DC No.  DC-7  has already used in GRN No. T/1"));

        // Edit: shown again, the second line removed and the first accepted 8.
        QVERIFY(w->ShowDocById(sp));
        w->blnNewDoc = false;
        w->Fg->setRows(3);
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        w->Fg->setTextMatrix(1, c.accQty, QStringLiteral("8"));
        w->Fg->setTextMatrix(1, c.rejQty, QStringLiteral("1"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 125")), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SPDet where SPId = ?"), {sp}), 1.0);
        QCOMPARE(postedQty(), 8.0);
        QCOMPARE(balQty(), postedQty());

        // Delete: password, then the question; every row goes and the balance with it.
        QVERIFY(w->ShowDocById(sp));
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(ReceiptSave::DeleteClick(*w), qPrintable(boxes.dump()));
        QCOMPARE(boxes.last().text, QStringLiteral("Are you sure to delete the GRN?"));
        for (const char* t : {"SP", "SPDet", "SF1", "SF2", "MdlsDefM", "LnkNew1", "LnkNew2"})
            QCOMPARE(Fixture::num(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))), 0.0);
        QCOMPARE(balQty(), 0.0);
    }

    // A receipt that a later document took from: its definition ("1")
    // forbids deleting it and allows editing it without its date and party;
    // "4" forbids both.
    void guardsOfAUsedReceipt()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newReceipt(QStringLiteral("frmGRNReSale"), 127, {{2, 2, 0, 2, 0}});
        G.cnMst->exec(QStringLiteral("update AgQDef set DocId1 = 127 where AgQDefId = 9125"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 127")));
        G.cnYear->exec(QStringLiteral("insert into LnkTrn2 (LnkTrn2Id, LnkTrn1Id, DocType, TrnId) values (9901, 9901, '1', ?)"),
                       {sp});
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        QVERIFY(w->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        QVERIFY(!ReceiptSave::DeleteClick(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("In Link defination it is defined that it can not be Deleted."));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId = ?"), {sp}), 1.0);

        AnswerPassword(QStringLiteral("secret"));
        ReceiptSave::EditClick(*w);
        QVERIFY(!w->CmdEdit->isEnabled());
        QVERIFY(!w->DTPDate->isEnabled());
        QVERIFY(w->Fg->isEnabled());

        G.cnMst->exec(QStringLiteral("update AgQDef set BaseEdit = '4' where AgQDefId = 9125"));
        w->CmdCancelClick();
        QVERIFY(w->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        ReceiptSave::EditClick(*w);
        QCOMPARE(boxes.last().text, QStringLiteral("In Link defination it is defined that it can not be Edited."));
    }

    // An error in the middle of the save (the posting lines refuse) leaves
    // every table as it was, and is reported after the rollback.
    void failureLeavesFilesUnchanged()
    {
        Fixture f;
        MsgRecorder boxes;
        FaultTrigger fault(G.cnYear, QStringLiteral("FailSF2"), QStringLiteral("SF2"), QStringLiteral("insert"),
                           QStringLiteral("forced"));
        auto w = newReceipt(QStringLiteral("frmGRNNonRet"), 125, {{3, 3, 0, 3, 5}});
        const QList<double> before = Fixture::counts();
        QVERIFY(!ReceiptSave::SaveDoc(*w));
        QCOMPARE(Fixture::counts(), before);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Saving): ")));
        QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
        QVERIFY(!w->blnSaved);
        QCOMPARE(w->Fg->textMatrix(1, ColumnsOf(GridFamily::GrnNonRet).accQty), QStringLiteral("3"));
    }

    // A new receipt saved while another workstation holds the year's write
    // lock: the receipt's own busy words end with the id that the save was
    // writing, the one the receipt is stored under when it is saved again.
    void aBusySaveNamesTheIdItWasWriting()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newReceipt(QStringLiteral("frmGRNReSale"), 127, {{2, 2, 0, 2, 0}});
        const int busyMs = G.cnYear->busyTimeout();
        G.cnYear->setBusyTimeout(200);
        auto restore = CleanUp([&] { G.cnYear->setBusyTimeout(busyMs); });
        boxes.allowBoxesWhileOtherTransactionOpen();
        {
            const db::ConnPtr other = db::Connection::open(G.strYearDb);
            db::Transaction held(other);
            QVERIFY(!ReceiptSave::SaveDoc(*w));
        }
        const QString busy = QStringLiteral("Someone else on network is working on same bill OR same data. Please save this bill "
                                            "after some time. Id:\r\n");
        QVERIFY2(boxes.count() == 1 && boxes.last().text.startsWith(busy), qPrintable(boxes.dump()));
        const QString named = boxes.last().text.mid(busy.size());
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(named, QString::number(qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 127")))));
    }

    // The pending lines of an order fill the grid: challan, received and
    // accepted take the balance, rejected 0, the order's quantity and rate;
    // the order number comes into the header; the saved receipt lowers the
    // order's pending quantity.
    void linkFillFromAnOrder()
    {
        Fixture f;
        MsgRecorder boxes;
        auto& y = G.cnYear;
        y->exec(QStringLiteral("insert into LnkNew1 (LnkNew1Id, NewId, OldId, AgQDefId, DocType, TrnId, DocId, DocPref, DocNo, "
                               "DocDate, ActId) values (801, ?, ?, 7001, '2', 501, 2, 'PO/', 4, ?, 31)"),
                {G.intNewId, G.intOldId, G.dtFrDt.addDays(2)});
        y->exec(QStringLiteral("insert into LnkNew2 (LnkNew2Id, LnkNew1Id, SrNo, PrdId, Qty, Rate) values (801, 801, 1, 9001, "
                               "10, 2.333)"));
        auto w = newReceipt(QStringLiteral("frmGRNNonRet"), 125, {});
        ui::FlexGrid sel;
        sel.setRows(3);
        sel.setCols(9);
        const QStringList ticked{"9001", "3", "2.333", "801", "801", "1", "1", "10", "0"};
        const QStringList unticked{"9001", "5", "1.00", "802", "802", "0", "2", "5", "0"};
        for (int col = 0; col < 9; ++col) {
            sel.setTextMatrix(1, col, ticked.at(col));
            sel.setTextMatrix(2, col, unticked.at(col));
        }
        ReceiptGrid::of(w.get())->ShowGrid(&sel);
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        QCOMPARE(w->Fg->rows(), 3);
        QCOMPARE(w->Fg->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(w->Fg->textMatrix(1, c.name), QStringLiteral("Receipt Widget"));
        QCOMPARE(w->Fg->textMatrix(1, c.unit), QStringLiteral("BOX"));
        // The quantities with the product's decimals, the balance as listed.
        for (int col : {c.chlQty, c.rcvQty, c.accQty})
            QCOMPARE(w->Fg->textMatrix(1, col), QStringLiteral("3.00"));
        QCOMPARE(w->Fg->textMatrix(1, c.srcBal), QStringLiteral("3"));
        QCOMPARE(w->Fg->textMatrix(1, c.rejQty), QStringLiteral("0.00"));
        QCOMPARE(w->Fg->textMatrix(1, c.poQty), QStringLiteral("10"));
        // The order's rate as the rate cell shows it, and the amount from it.
        QCOMPARE(w->Fg->textMatrix(1, c.rate), QStringLiteral("2.33"));
        QCOMPARE(w->Fg->textMatrix(1, c.amount), QStringLiteral("6.99"));
        QCOMPARE(w->TxtOrderNo->text(), QStringLiteral("PO/4"));
        QVERIFY(w->blnLinked);

        w->strDocSttsId = QStringLiteral("2");
        w->lngAgQDefId = 7001;
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 125")));
        QCOMPARE(Fixture::num(QStringLiteral("select Qty6 from SPDet where SPId = ?"), {sp}), 10.0);
        QCOMPARE(Fixture::num(QStringLiteral("select SF2.Qty from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF1.DocId = 125")),
                 3.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(LnkTrn3.Qty) from LnkTrn3 join LnkTrn1 on LnkTrn1.LnkTrn1Id = "
                                             "LnkTrn3.LnkTrn1Id where LnkTrn1.TrnId = ?"),
                              {sp}),
                 3.0);
        QCOMPARE(Fixture::num(QStringLiteral("select AgQDefId from LnkTrn1 where TrnId = ?"), {sp}), 7001.0);

        // Stored as shown; shown again, the same rate and amount.
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SPDet where SPId = ?"), {sp}), 2.33);
        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->Fg->textMatrix(1, c.rate), QStringLiteral("2.33"));
        QCOMPARE(w->Fg->textMatrix(1, c.amount), QStringLiteral("6.99"));
    }

    // A receipt for process of a bill's output: the header carries the bill,
    // the offer is one line of the output, and the party's job-work
    // consumption of the bill's input follows the accepted quantity.
    void processReceiptConsumes()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newReceipt(QStringLiteral("FrmGRNProcess"), 172, {{5, 5, 0, 5, 4}});
        G.cnMst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2) "
                                     "values (9172, ?, 'Process receipt to bill', '1', 172, '1', 998)"),
                      {G.intNewId});
        ui::setTag(w->TxtBomNo, QStringLiteral("901"));
        ui::setTag(w->TxtProduct, QStringLiteral("9001"));
        w->TxtQty->setText(QStringLiteral("5"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 172")));
        QCOMPARE(Fixture::num(QStringLiteral("select File1Id from SP where SPId = ?"), {sp}), 901.0);
        QCOMPARE(Fixture::num(QStringLiteral("select AmtRct from SP where SPId = ?"), {sp}), 5.0);
        const QString offer = QStringLiteral("select %1 from LnkNew2 join LnkNew1 on LnkNew1.LnkNew1Id = LnkNew2.LnkNew1Id "
                                             "where LnkNew1.TrnId = ? and LnkNew1.AgQDefId = 9172");
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("count(*)")), {sp}), 1.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.SrNo")), {sp}), 0.0);
        QCOMPARE(Fixture::num(offer.arg(QStringLiteral("LnkNew2.PrdId")), {sp}), 9001.0);
        QCOMPARE(GetPrtyBOMConsQty(9002, 31, G.dtFrDt, G.dtToDt, G.cnYear, G.cnMst), 2.0);
    }

    // A linked receipt takes from its source offer (the pending falls); its
    // rates-only edit changes the rate of the line and of its posting line.
    void linkedReceiptAndRatesOnly()
    {
        Fixture f;
        MsgRecorder boxes;
        // A purchase order offered to receipts: 10 pending.
        auto& y = G.cnYear;
        y->exec(QStringLiteral("insert into LnkNew1 (LnkNew1Id, NewId, OldId, AgQDefId, DocType, TrnId, DocId, DocPref, DocNo, "
                               "ActId, DocAmt) values (801, ?, ?, 7001, '2', 501, 2, 'PO/', 1, 31, 23.33)"),
                {G.intNewId, G.intOldId});
        y->exec(QStringLiteral("insert into LnkNew2 (LnkNew2Id, LnkNew1Id, SrNo, PrdId, Qty, Rate) values (801, 801, 1, 9001, "
                               "10, 2.333)"));
        auto w = newReceipt(QStringLiteral("frmGRNNonRet"), 125, {{6, 6, 0, 6, 2.333}});
        const GridColumns& c = ColumnsOf(GridFamily::GrnNonRet);
        w->strDocSttsId = QStringLiteral("2");
        w->lngAgQDefId = 7001;
        w->Fg->setTextMatrix(1, c.srcBal - 1, QStringLiteral("801"));
        w->Fg->setTextMatrix(1, c.srcBal, QStringLiteral("10"));
        QVERIFY2(ReceiptSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const double pending = Fixture::num(QStringLiteral("select Qty from LnkNew2 where LnkNew2Id = 801")) -
                               Fixture::num(QStringLiteral("select sum(LnkTrn3.Qty) from LnkTrn3 join LnkTrn2 on "
                                                           "LnkTrn2.LnkTrn2Id = LnkTrn3.LnkTrn2Id where LnkTrn2.TrnId = 501"));
        QCOMPARE(pending, 4.0);
        const qint64 sp = qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = 125")));
        QCOMPARE(Fixture::num(QStringLiteral("select SttsId from SP where SPId = ?"), {sp}), 2.0);

        // A source offer that has gone refuses the save and writes nothing.
        auto gone = newReceipt(QStringLiteral("frmGRNNonRet"), 125, {{1, 1, 0, 1, 1}}, QStringLiteral("2"));
        gone->strDocSttsId = QStringLiteral("2");
        gone->Fg->setTextMatrix(1, c.srcBal - 1, QStringLiteral("999"));
        gone->Fg->setTextMatrix(1, c.srcBal, QStringLiteral("10"));
        const QList<double> before = Fixture::counts();
        QVERIFY(!ReceiptSave::SaveDoc(*gone));
        QCOMPARE(boxes.last().text, QStringLiteral("Can't Save. Some problem occured while saving."));
        QCOMPARE(Fixture::counts(), before);

        // Rates only: the line and its posting line take the new rate.
        QVERIFY(w->ShowDocById(sp));
        w->blnEditMode = true;
        w->Fg->setTextMatrix(1, c.rate, QStringLiteral("3.10"));
        QVERIFY(ReceiptSave::SaveDoc(*w));
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SPDet where SPId = ?"), {sp}), 3.1);
        QCOMPARE(Fixture::num(QStringLiteral("select SF2.Rate from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF1.DocId = "
                                             "125")),
                 3.1);
        QCOMPARE(G.lngPrnTrnId, qint32(sp));
        QVERIFY(!w->blnEditMode);

        // The rates-only edit carries the version shown as well: after
        // another workstation's rates it writes nothing and shows the
        // receipt again; after its delete it says so.
        QVERIFY(w->ShowDocById(sp));
        auto other = OpenNoteWindow(QStringLiteral("frmGRNNonRet"), 125);
        QVERIFY(other->ShowDocById(sp));
        other->blnEditMode = true;
        other->Fg->setTextMatrix(1, c.rate, QStringLiteral("4.20"));
        QVERIFY(ReceiptSave::SaveDoc(*other));
        w->blnEditMode = true;
        w->Fg->setTextMatrix(1, c.rate, QStringLiteral("9.99"));
        QVERIFY(!ReceiptSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("This note was changed on another computer; it is shown again."));
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SPDet where SPId = ?"), {sp}), 4.2);
        QCOMPARE(Val(w->Fg->textMatrix(1, c.rate)), 4.2);
        QVERIFY(!w->blnEditMode);
        QVERIFY(EraseNote(125, sp, NoteVersion(sp)).ok);  // deleted on another workstation
        w->blnEditMode = true;
        QVERIFY(!ReceiptSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("This note was deleted on another computer."));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where SPId = ?"), {sp}), 0.0);
    }
};

QV_TEST_MAIN(TestReceiptSave)
#include "tst_ReceiptSave.moc"

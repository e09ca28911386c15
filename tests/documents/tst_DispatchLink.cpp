// Dispatch notes made from the pending lines of earlier documents: a sales
// dispatch made from a sales order through the link button and its two
// dialogs, the lines each kind fills, and the references copied into the
// header from the first line's source.
#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "documents/DispatchGrid.h"
#include "records/LinkModel.h"
#include "documents/frmNoteClasses.h"
#include "masters/frmPrdOrdSel.h"
#include "masters/frmSearchLink.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "support/FocusKeys.h"
#include "support/TestMain.h"
#include "support/NoteWindows.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "support/WhenModal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace notes;

namespace {

constexpr qint64 kParty = 31;   // the demo's customer "C31"
constexpr qint64 kOrderDef = 9128;

struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        auto& mst = G.cnMst;
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitName, UnitSName) values (901, 'Kilogram', 'KGX'), "
                                 "(902, 'Dozen', 'DZX')"));
        product(95001, "P1", "Bolt", 10);
        product(95002, "P2", "Nut", 10);
        product(95003, "P3", "Washer", 100, "003", 902, 2.5);
        // One definition to the sales dispatch: the order's.
        mst->exec(QStringLiteral("delete from AgQDef"));
        mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, BaseEdit) "
                                 "values (?, ?, 'Order to dispatch', '2', 1, '1', 128, '')"),
                  {kOrderDef, G.intNewId});
        // The stock is refused above the balance.
        QString res = Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}));
        res = res.leftJustified(48, QLatin1Char('0'));
        res[7] = QLatin1Char('1');
        G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"), {res, G.intNewId});
    }
    static void product(qint64 id, const char* code, const char* name, double stock, const QString& ext1 = QString(),
                        qint64 unit2 = 0, double conv = 0)
    {
        G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdCode, PrdName, PrdUnit1Id, PrdExt1, Unit2Id, UnitConv) "
                                     "values (?,?,?,?,901,?,?,?)"),
                      {id, G.intNewId, QString::fromLatin1(code), QString::fromLatin1(name), ext1, unit2, conv});
        G.cnYear->exec(QStringLiteral("insert into OpStk (OpStkId, NewId, OldId, DocId, PrdId, Qty) values "
                                      "((select coalesce(max(OpStkId), 0) + 1 from OpStk), ?, ?, 85, ?, ?)"),
                       {G.intNewId, G.intOldId, id, stock});
    }
    // An offer of the party: its head and one line per (product, quantity, rate).
    static void offer(qint64 id, qint64 def, const QString& docType, int docId, qint64 trnId, const QString& pref, int no,
                      const QDate& date, const QList<std::tuple<qint64, double, double>>& lines)
    {
        G.cnYear->exec(QStringLiteral("insert into LnkNew1 (LnkNew1Id, NewId, OldId, AgQDefId, DocType, TrnId, DocId, DocPref, "
                                      "DocNo, DocDate, ActId) values (?,?,?,?,?,?,?,?,?,?,?)"),
                       {id, G.intNewId, G.intOldId, def, docType, trnId, docId, pref, no, date, kParty});
        int sr = 0;
        for (const auto& [prd, qty, rate] : lines)
            G.cnYear->exec(QStringLiteral("insert into LnkNew2 (LnkNew2Id, LnkNew1Id, SrNo, PrdId, Qty, Rate) values "
                                          "((select coalesce(max(LnkNew2Id), 0) + 1 from LnkNew2), ?, ?, ?, ?, ?)"),
                           {id, ++sr, prd, qty, rate});
    }
    static double pending(qint64 offer, qint64 prd) { return docs::links::PendingQty({G.cnYear}, offer, prd); }
};

void type(const QString& keys)
{
    for (QChar c : keys)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
}
void key(Qt::Key k) { QTest::keyClick(FocusForKeys(), k); }

// Runs `act` on the next modal dialog of class T once it is shown, in the
// running test function only: the look ends with it.
template <class T>
void onModal(const std::function<void(T*)>& act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, armedIn = RunningTest()] {
        if (RunningTest() != armedIn) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// The link button of the window: the link definition `def` picked by the
// arrow keys, the pending lines of the offer `offer` ticked (every line when
// it is 0), Done.
void takeLinkedLines(notes::frmNote& w, qint64 def, qint64 offer = 0)
{
    onModal<frmSearchLink>([def](frmSearchLink* d) {
        d->lvwDoc->setFocus();
        QTest::keyClick(d->lvwDoc, Qt::Key_Home);
        for (int r = 0; r < d->lvwDoc->rows() && d->lvwDoc->text(r, 2) != QString::number(def); ++r)
            QTest::keyClick(d->lvwDoc, Qt::Key_Down);
        QTest::mouseClick(d->cmdDoc0, Qt::LeftButton);
    });
    onModal<frmPrdOrdSel>([offer](frmPrdOrdSel* d) {
        for (int r = 0; r < d->LvwLnkNew2->rows(); ++r)
            if (offer == 0 || d->LvwLnkNew2->text(r, frmPrdOrdSel::cLnkNew1Id) == QString::number(offer))
                d->LvwLnkNew2->setChecked(r, true);
        QTest::mouseClick(d->CmdDone, Qt::LeftButton);
    });
    QTest::mouseClick(w.CmdLink, Qt::LeftButton);
}

// The pending-lines selection table as the dialog hands it over.
void selection(ui::FlexGrid& sel, const QList<QStringList>& rows)
{
    sel.setRows(int(rows.size()) + 1);
    sel.setCols(9);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 9; ++c)
            sel.setTextMatrix(r + 1, c, rows.at(r).value(c));
}

}  // namespace

class TestDispatchLink : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // A sales dispatch made from a sales order: the link button, the link
    // picker and the pending lines, all lines ticked. The lines take the
    // whole balance and the offered rate, the window is linked with date and
    // party locked; more than the balance is refused while typing and at the
    // save; the save records the executions and the order's pending
    // quantities fall, to nothing where all was taken.
    void salesDispatchFromAnOrder()
    {
        Fixture f;
        MsgRecorder rec;
        Fixture::offer(801, kOrderDef, QStringLiteral("2"), 1, 501, QStringLiteral("SO/"), 7, G.dtFrDt.addDays(2),
                       {{95001, 6, 12.5}, {95002, 4, 0}});
        // An order dated after the dispatch is not offered.
        Fixture::offer(802, kOrderDef, QStringLiteral("2"), 1, 502, QStringLiteral("SO/"), 8, G.dtFrDt.addDays(40),
                       {{95001, 1, 1}});
        auto w = NewNoteShown(rec, QStringLiteral("frmDCSale"), 128);
        QVERIFY(w);
        const GridColumns& c = ColumnsOf(GridFamily::Sale);

        // Without a party the button says so and opens nothing.
        QVERIFY(w->CmdLink->isEnabled());
        QTest::mouseClick(w->CmdLink, Qt::LeftButton);
        QCOMPARE(rec.last().text, QStringLiteral("Select name of Party."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));

        w->TxtParty->setFocus();
        type(QStringLiteral("C31"));
        key(Qt::Key_Tab);
        QCOMPARE(ui::Tag(w->TxtParty), QString::number(kParty));

        // The definition picked, then the dialog closed without Done: the
        // definition is kept, nothing else changes.
        onModal<frmSearchLink>([](frmSearchLink* d) {
            d->lvwDoc->setFocus();
            QTest::keyClick(d->lvwDoc, Qt::Key_Home);
            QTest::mouseClick(d->cmdDoc0, Qt::LeftButton);
        });
        onModal<frmPrdOrdSel>([](frmPrdOrdSel* d) { QTest::mouseClick(d->CmdClose, Qt::LeftButton); });
        QTest::mouseClick(w->CmdLink, Qt::LeftButton);
        QCOMPARE(w->lngAgQDefId, kOrderDef);
        QVERIFY(!w->blnLinked);
        QCOMPARE(w->Fg->rows(), 2);

        // Both lines of the order taken.
        int listed = 0;
        onModal<frmSearchLink>([](frmSearchLink* d) {
            d->lvwDoc->setFocus();
            QTest::keyClick(d->lvwDoc, Qt::Key_Home);
            QTest::mouseClick(d->cmdDoc0, Qt::LeftButton);
        });
        onModal<frmPrdOrdSel>([&listed](frmPrdOrdSel* d) {
            listed = d->LvwLnkNew2->rows();
            for (int r = 0; r < d->LvwLnkNew2->rows(); ++r)
                d->LvwLnkNew2->setChecked(r, true);
            QTest::mouseClick(d->CmdDone, Qt::LeftButton);
        });
        QTest::mouseClick(w->CmdLink, Qt::LeftButton);
        QCOMPARE(listed, 2);
        auto* fg = w->Fg;
        QCOMPARE(fg->rows(), 4);
        QCOMPARE(fg->textMatrix(3, 0), QStringLiteral("3"));
        const QStringList bolt{fg->textMatrix(1, c.code), fg->textMatrix(1, c.name), fg->textMatrix(1, c.qty),
                               fg->textMatrix(1, c.unit), fg->textMatrix(1, c.rate), fg->textMatrix(1, c.amount),
                               fg->textMatrix(1, c.prdId), fg->textMatrix(1, c.unitId), fg->textMatrix(1, c.srcBal - 1),
                               fg->textMatrix(1, c.srcBal), fg->textMatrix(1, c.srcRate), fg->textMatrix(1, c.balStk)};
        QCOMPARE(bolt, (QStringList{"P1", "Bolt", "6.00", "KGX", "12.50", "75.00", "95001", "901", "801", "6", "12.5", ""}));
        // No rate offered: 1.
        QCOMPARE(fg->textMatrix(2, c.rate), QStringLiteral("1"));
        QCOMPARE(fg->textMatrix(2, c.amount), QStringLiteral("4.00"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("79.00"));
        QCOMPARE(w->windowTitle(), QStringLiteral("GDN For Sales  (Linked)"));
        QCOMPARE(w->strDocSttsId, QStringLiteral("2"));
        QVERIFY(w->blnLinked && w->blnLinesLoaded);
        QVERIFY(!w->DTPDate->isEnabled() && !w->TxtParty->isEnabled() && !w->CboParty->isEnabled());
        QVERIFY(w->CmdLink->isEnabled());
        QCOMPARE(w->TxtOrderNo->text(), QStringLiteral("SO/7"));
        QCOMPARE(w->DTPOrderDate->value(), G.dtFrDt.addDays(2));

        // Typing more than the balance is refused; less is taken.
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        rec.clear();
        fg->setFocus();
        fg->setRowCol(1, c.qty);
        type(QStringLiteral("7"));
        key(Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("Quantity can not be more than balance quantity of its base document."));
        QVERIFY(w->txtGrid->isVisible());
        key(Qt::Key_Escape);
        w->txtGrid->clear();
        fg->setFocus();
        fg->setRowCol(2, c.qty);
        type(QStringLiteral("3"));
        key(Qt::Key_Return);
        QCOMPARE(fg->textMatrix(2, c.qty), QStringLiteral("3.00"));
        QCOMPARE(fg->textMatrix(2, c.amount), QStringLiteral("3.00"));

        // The save holds every line to its balance too.
        fg->setTextMatrix(1, c.qty, QStringLiteral("6.5"));
        rec.clear();
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QCOMPARE(rec.last().text,
                 QStringLiteral("Sorry, In 1 row for product Bolt Quantity is becoming more than balance quantity of based document."));
        QCOMPARE(rec.last().title, QStringLiteral("Stock control message"));
        QVERIFY(!w->blnSaved);
        fg->setTextMatrix(1, c.qty, QStringLiteral("6"));

        rec.clear();
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = G.lngPrnTrnId;
        auto num = [](const QString& sql, const QVariantList& p = {}) { return Val(GetFldVal(G.cnYear, sql, p)); };
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select SttsId from SP where SPId = ?"), {sp})), QStringLiteral("2"));
        QCOMPARE(num(QStringLiteral("select AgQDefId from LnkTrn1 where DocType = '1' and TrnId = ?"), {sp}), double(kOrderDef));
        QCOMPARE(num(QStringLiteral("select count(*) from LnkTrn2 t2 join LnkTrn1 t1 on t1.LnkTrn1Id = t2.LnkTrn1Id "
                                    "where t1.TrnId = ? and t2.DocType = '2' and t2.TrnId = 501 and t2.DocNo = 7"),
                     {sp}),
                 1.0);
        QCOMPARE(num(QStringLiteral("select sum(t3.Qty) from LnkTrn3 t3 join LnkTrn1 t1 on t1.LnkTrn1Id = t3.LnkTrn1Id "
                                    "where t1.TrnId = ?"),
                     {sp}),
                 9.0);
        QCOMPARE(Fixture::pending(801, 95001), 0.0);
        QCOMPARE(Fixture::pending(801, 95002), 1.0);
        // The stock left with the goods.
        QCOMPARE(num(QStringLiteral("select sum(SF2.Qty) from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where SF1.DocId = 128")),
                 9.0);

        // The window starts the next note unlinked.
        QCOMPARE(w->windowTitle(), QStringLiteral("GDN For Sales"));
        QVERIFY(!w->blnLinked && !w->blnLinesLoaded);
        QCOMPARE(w->strDocSttsId, QStringLiteral("1"));
    }

    // The demo installation's sales orders offer their lines to the sales
    // dispatch: one is taken whole from the running window and saved.
    void demoOrderMakesADispatch()
    {
        TestInstallation inst(100);
        MsgRecorder rec;
        auto rs = G.cnYear->query(QStringLiteral("select LnkNew1Id, ActId, AgQDefId from LnkNew1 where NewId = ? and "
                                                 "DocType = '2' and DocId = 1 order by DocDate, LnkNew1Id limit 1"),
                                  {G.intNewId});
        QVERIFY2(rs.next(), "the demo has no sales order on offer");
        const qint64 offer = rs.lng(QStringLiteral("LnkNew1Id")), party = rs.lng(QStringLiteral("ActId"));
        const qint64 def = rs.lng(QStringLiteral("AgQDefId"));
        rs = db::Recordset();
        const QString code = Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {party}));
        QList<qint64> products;
        for (auto p = G.cnYear->query(QStringLiteral("select distinct PrdId from LnkNew2 where LnkNew1Id = ?"), {offer}); p.next();)
            products << p.lng(QStringLiteral("PrdId"));

        auto w = NewNoteShown(rec, QStringLiteral("frmDCSale"), 128);
        QVERIFY(w);
        w->DTPDate->setValue(G.dtToDt);
        w->TxtParty->setFocus();
        type(code);
        key(Qt::Key_Tab);
        QCOMPARE(ui::Tag(w->TxtParty), QString::number(party));
        takeLinkedLines(*w, def, offer);
        QCOMPARE(w->lngAgQDefId, def);
        QVERIFY(w->blnLinked);
        QCOMPARE(w->Fg->rows(), int(products.size()) + 2);
        // QV_SHOTS=<folder>: a picture of the filled window.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty()) {
            w->grab().save(dir + QStringLiteral("/frmDCSale_linked.png"));
            w->Fg->setRowCol(1, ColumnsOf(GridFamily::Sale).amount);
            w->grab().save(dir + QStringLiteral("/frmDCSale_linked_qty.png"));
        }

        // The demo asks before issuing above the stock; the operator goes on,
        // and fills the note's extra fields.
        for (int i = 0; i < 4 * products.size(); ++i)
            rec.answer(ui::vbYes);
        for (int r = 1; r < w->fgExtra->rows(); ++r)
            w->fgExtra->setTextMatrix(r, 2, QStringLiteral("1"));
        rec.clear();
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        for (qint64 prd : products)
            QCOMPARE(docs::links::PendingQty({G.cnYear}, offer, prd), 0.0);
    }

    // A pending balance with more decimals than its product keeps is taken
    // whole: the line shows every decimal of it and the amount of it, the
    // balance typed again stays as it is, the note saves it as it stands
    // and nothing stays pending (a product whose digit is 0 keeps two).
    void wholeBalanceIsTaken_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("srcType");   // the offer's: "2" an order, "1" a note
        QTest::addColumn<int>("srcKind");
        QTest::addColumn<QString>("ext1");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("shown");
        QTest::newRow("order into a sale, 2.555 keeping 2") << "frmDCSale" << 128 << "2" << 1 << "012" << 2.555 << "2.555";
        QTest::newRow("order into a sale, 2.554 keeping 2") << "frmDCSale" << 128 << "2" << 1 << "012" << 2.554 << "2.554";
        QTest::newRow("order into a sale, 2.5 keeping 0") << "frmDCSale" << 128 << "2" << 1 << "010" << 2.5 << "2.50";
        QTest::newRow("chargeable dispatch into a sale") << "frmDCSale" << 128 << "1" << 157 << "012" << 2.555 << "2.555";
        QTest::newRow("dispatch for process into a returnable receipt")
            << "frmGRNReturn" << 126 << "1" << 130 << "012" << 2.555 << "2.555";
    }
    void wholeBalanceIsTaken()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(QString, srcType);
        QFETCH(int, srcKind);
        QFETCH(QString, ext1);
        QFETCH(double, balance);
        QFETCH(QString, shown);
        Fixture f;
        constexpr qint64 kPin = 95004, kDef = 9201, kOffer = 803;
        Fixture::product(kPin, "P4", "Pin", 100, ext1);
        G.cnMst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, "
                                     "BaseEdit) values (?, ?, 'Whole balance', ?, ?, '1', ?, '')"),
                      {kDef, G.intNewId, srcType, srcKind, kind});
        Fixture::offer(kOffer, kDef, srcType, srcKind, 503, QStringLiteral("SRC/"), 9, G.dtFrDt.addDays(2),
                       {{kPin, balance, 10}});
        MsgRecorder rec;
        auto w = NewNoteShown(rec, cls, kind);
        QVERIFY(w);
        w->TxtParty->setFocus();
        type(QStringLiteral("C31"));
        key(Qt::Key_Tab);
        QCOMPARE(ui::Tag(w->TxtParty), QString::number(kParty));
        takeLinkedLines(*w, kDef);
        QVERIFY2(w->blnLinked, qPrintable(rec.dump()));
        const GridColumns& c = ColumnsOf(w->kind().family);
        const bool receipt = w->kind().receipt;
        const int moved = receipt ? c.accQty : c.qty, typed = receipt ? c.chlQty : c.qty;
        QCOMPARE(w->Fg->textMatrix(1, moved), shown);
        if (!receipt)
            QCOMPARE(w->Fg->textMatrix(1, c.amount), FormatDec(balance * 10, 2));

        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        rec.clear();
        w->Fg->setFocus();
        w->Fg->setRowCol(1, typed);
        type(QString::number(balance));
        key(Qt::Key_Return);
        QVERIFY2(!w->txtGrid->isVisible(), qPrintable(rec.dump()));
        QCOMPARE(w->Fg->textMatrix(1, typed), shown);

        rec.clear();
        for (int i = 0; i < 4; ++i)
            rec.answer(ui::vbYes);
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = G.lngPrnTrnId;
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select %1 from SPDet where SPId = ?")
                                             .arg(receipt ? QStringLiteral("Qty3") : QStringLiteral("Qty")),
                               {sp})),
                 balance);
        QCOMPARE(Fixture::pending(kOffer, kPin), 0.0);
    }

    // The cells of a line taken from a link, by window: quantity decimals,
    // the second unit of the dispatch for process, the rate of a line offered
    // without one, the returned receipt line of the process return.
    void lineCellsByKind_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("prd");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("rate");
        // qty, rate, amount, source rate, and an extra column's text (-1: none).
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("extraCol");
        QTest::addColumn<QString>("extra");
        QTest::newRow("chargeable") << "frmGDNCharge" << 157 << "95001" << "2.5" << "12.50"
                                    << QStringList{"2.50", "12.50", "31.25", "12.5"} << -1 << "";
        QTest::newRow("process decimals") << "frmDCProcess" << 130 << "95003" << "4.0000" << "2.00"
                                          << QStringList{"4.000", "2.00", "8.00", "2"} << 7 << "10.000";
        QTest::newRow("process second unit") << "frmDCProcess" << 130 << "95003" << "4.0000" << "2.00"
                                             << QStringList{"4.000", "2.00", "8.00", "2"} << 8 << "DZX";
        QTest::newRow("resale no rate") << "frmDCReSale" << 131 << "95001" << "3" << "0.00"
                                        << QStringList{"3.00", "1.00", "3.00", "1.00"} << 16 << "2";
        QTest::newRow("process return line") << "frmGDNPrRet" << 173 << "95001" << "1" << "5.00"
                                             << QStringList{"1.00", "5.00", "5.00", "5"} << 16 << "77";
    }
    void lineCellsByKind()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(QString, prd);
        QFETCH(QString, balance);
        QFETCH(QString, rate);
        QFETCH(QStringList, cells);
        QFETCH(int, extraCol);
        QFETCH(QString, extra);
        Fixture f;
        MsgRecorder rec;
        auto w = NewNoteShown(rec, cls, kind);
        QVERIFY(w);
        ui::FlexGrid sel;
        selection(sel, {{prd, balance, rate, "1", "801", "1", "1", balance, "77"},
                        {prd, "9", rate, "2", "802", "0", "2", "9", ""}});
        w->dispatchGrid->ShowGrid(&sel, nullptr);
        const GridColumns& c = ColumnsOf(w->kind().family);
        QCOMPARE(w->Fg->rows(), 3);
        QCOMPARE((QStringList{w->Fg->textMatrix(1, c.qty), w->Fg->textMatrix(1, c.rate), w->Fg->textMatrix(1, c.amount),
                              w->Fg->textMatrix(1, c.srcRate)}),
                 cells);
        QCOMPARE(w->Fg->textMatrix(1, c.srcBal), balance);
        QCOMPARE(w->Fg->textMatrix(1, c.srcBal - 1), QStringLiteral("801"));
        if (extraCol >= 0)
            QCOMPARE(w->Fg->textMatrix(1, extraCol), extra);
        QVERIFY(w->blnLinesLoaded);
        // Nothing ticked: no line, and the earlier fill's mark stays.
        selection(sel, {{prd, "9", rate, "2", "802", "0", "2", "9", ""}});
        w->dispatchGrid->ShowGrid(&sel, nullptr);
        QCOMPARE(w->Fg->rows(), 2);
        QCOMPARE(w->Fg->textMatrix(1, 0), QStringLiteral("1"));
        // A kind whose lines keep no rate shows no net amount at all.
        QCOMPARE(w->LblNet != nullptr, w->kind().storesRates);
        if (w->LblNet)
            QCOMPARE(w->LblNet->text(), QStringLiteral("0.00"));
        QVERIFY(w->blnLinesLoaded);
    }

    // The first line's source document gives the header its references, by
    // its type code and the window's boxes.
    void headerFromTheSource_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        // order, invoice, DC, LR ("-" where the window has no such box)
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("chargeable from SALE") << "frmGDNCharge" << 157 << "SALE"
                                              << QStringList{"PO-1", "S/12", "-", "LR-1"};
        QTest::newRow("chargeable from DLCH") << "frmGDNCharge" << 157 << "DLCH"
                                              << QStringList{"PO-1", "BILL-1", "-", "LR-1"};
        QTest::newRow("rejection from SALE") << "frmGDNRej" << 156 << "SALE" << QStringList{"PO-1", "S/12", "DC-1", "LR-1"};
        QTest::newRow("rejection from DLCH") << "frmGDNRej" << 156 << "DLCH" << QStringList{"PO-1", "BILL-1", "S/12", "LR-1"};
        QTest::newRow("rejection from PURC") << "frmGDNRej" << 156 << "PURC" << QStringList{"PO-1", "BILL-1", "DC-1", "LR-1"};
        QTest::newRow("process return from MRNS") << "frmGDNPrRet" << 173 << "MRNS"
                                                  << QStringList{"PO-1", "S/12", "DC-1", "LR-1"};
        QTest::newRow("resale from SALE") << "frmDCReSale" << 131 << "SALE" << QStringList{"PO-1", "-", "-", "LR-1"};
        QTest::newRow("another code") << "frmGDNCharge" << 157 << "SHST" << QStringList{"", "", "-", ""};
    }
    void headerFromTheSource()
    {
        QFETCH(QString, cls);
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QStringList, boxes);
        Fixture f;
        MsgRecorder rec;
        constexpr int kSourceKind = 157;
        G.cnDatSet->exec(QStringLiteral("update DocIdDef set DocType = ? where DocId = ?"), {code, kSourceKind});
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id, PONo, PODate, "
                                      "BillNo, BillDate, DCNo, DCDate, LRNo, LRDate, VehNo, TPTName) values "
                                      "(701, ?, ?, ?, 'S/', 12, ?, ?, 'PO-1', ?, 'BILL-1', ?, 'DC-1', ?, 'LR-1', ?, 'V-1', 'T-1')"),
                       {G.intNewId, G.intOldId, kSourceKind, G.dtFrDt.addDays(1), kParty, G.dtFrDt, G.dtFrDt, G.dtFrDt,
                        G.dtFrDt});
        Fixture::offer(801, 9001, QStringLiteral("1"), kSourceKind, 701, QStringLiteral("S/"), 12, G.dtFrDt.addDays(1),
                       {{95001, 2, 1}});
        auto w = NewNoteShown(rec, cls, kind);
        QVERIFY(w);
        ui::FlexGrid sel;
        selection(sel, {{"95001", "2", "1.00", "1", "801", "1", "1", "2", ""}});
        w->dispatchGrid->ShowGrid(&sel, nullptr);
        auto text = [](QLineEdit* box) { return box ? box->text() : QStringLiteral("-"); };
        QCOMPARE((QStringList{text(w->TxtOrderNo), text(w->txtInvNo), text(w->txtDCNo), text(w->txtLRNo)}), boxes);
        if (!boxes.at(3).isEmpty())
            QCOMPARE(w->txtTnpt->text(), QStringLiteral("T-1"));
    }
};

QV_TEST_MAIN(TestDispatchLink)
#include "tst_DispatchLink.moc"

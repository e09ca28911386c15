// Dispatch saves: the check before the save, the rows a returnable dispatch
// writes and the stock it takes out, the number checked again across the
// shared series, a failure in the middle of a save, edit under the password
// and the link guard, and delete of every row with the offered lines.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "documents/DispatchGrid.h"
#include "documents/DispatchSave.h"
#include "documents/DocWindowBase.h"
#include "documents/frmNote.h"
#include "documents/frmNoteClasses.h"
#include "records/NoteStore.h"
#include "admin/Installation.h"
#include "masters/MastersFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/NoteWindows.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QPushButton>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

using namespace notes;

namespace {

// A dispatch's words for a save that another user's work held up, before the id.
const QString kBusy = QStringLiteral("Someone else on network is working on same bill. Please save this bill after some time. "
                                     "Id:\r\n");

struct Fixture {
    TestInstallation inst;
    Fixture()
    {
        auto& mst = G.cnMst;
        mst->exec(QStringLiteral("insert into UnitMst (UnitId, UnitSName) values (901, 'BOX')"));
        mst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdUnit1Id, PrdExt1) values "
                                 "(9001, ?, 'Out Widget A', 'DA1', 901, '112'), (9002, ?, 'Out Widget B', 'DA2', 901, '112'), "
                                 "(9003, ?, 'Out Widget C', 'DA3', 901, '112')"),
                  {G.intNewId, G.intNewId, G.intNewId});
        // Returnable dispatches are offered to later documents under 9158.
        mst->exec(QStringLiteral("insert into AgQDef (AgQDefId, NewId, LinkName, DocType1, DocId1, DocType2, DocId2, BaseEdit) "
                                 "values (9158, ?, 'Returnable back', '1', 158, '1', 126, '1')"),
                  {G.intNewId});
        // 158 and 159 share one numbering series.
        G.cnSet->exec(QStringLiteral("insert into GDNSr (GDNSrId, NewId, GDNDocId) values (1, ?, 158), (2, ?, 159)"),
                      {G.intNewId, G.intNewId});
    }
    static double num(const QString& sql, const QVariantList& params = {}) { return Val(GetFldVal(G.cnYear, sql, params)); }
    // Every row of every table a dispatch writes, as text.
    static QStringList dump()
    {
        QStringList out;
        for (const char* t : {"SP", "SPDet", "SF1", "SF2", "MdlsDefM", "SpFldDet", "LnkNew1", "LnkNew2", "LnkTrn1", "LnkTrn2",
                              "LnkTrn3"}) {
            auto rs = G.cnYear->query(QStringLiteral("select * from %1").arg(QLatin1String(t)));
            while (rs.next()) {
                QStringList row;
                for (int i = 0; i < rs.columnCount(); ++i)
                    row << rs.value(i).toString();
                out << QLatin1String(t) + QLatin1Char(':') + row.join(QLatin1Char('|'));
            }
        }
        return out;
    }
};

// A new returnable dispatch with one line per (product, quantity).
std::unique_ptr<frmNote> newDispatch(int kind, const QList<std::pair<int, double>>& lines, const QString& no = "1")
{
    const QString cls = kind == 158 ? QStringLiteral("frmGDNReturn") : NoteKindOf(kind)->className;
    std::unique_ptr<frmNote> w = OpenNoteWindow(cls, kind);
    w->blnNewDoc = true;
    w->TxtDocPrefix->setText(QStringLiteral("D/"));
    w->txtDocNo->setText(no);
    w->DTPDate->setValue(G.dtFrDt.addDays(10));
    ui::setTag(w->TxtParty, QStringLiteral("31"));
    const GridColumns& c = ColumnsOf(w->kind().family);
    w->Fg->setRows(int(lines.size()) + 2);
    int r = 0;
    for (const auto& [prd, qty] : lines) {
        ++r;
        w->Fg->setTextMatrix(r, 0, QString::number(r));
        w->Fg->setTextMatrix(r, c.prdId, QString::number(prd));
        w->Fg->setTextMatrix(r, c.unitId, QStringLiteral("901"));
        w->Fg->setTextMatrix(r, c.qty, QString::number(qty));
    }
    w->Fg->setTextMatrix(r + 1, 0, QString::number(r + 1));
    return w;
}

qint64 spOf(int kind, double no)
{
    return qint64(Fixture::num(QStringLiteral("select SPId from SP where DocId = ? and DocNo = ?"), {kind, no}));
}

}  // namespace

class TestDispatchSave : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterNoteWindows(); }

    // The check refuses in its order and writes nothing.
    // The grid's numbers read digit by digit give what Val gives, to the
    // last bit; anything but a plain decimal goes to Val itself.
    void cellNumbersAsValReadsThem()
    {
        const QStringList texts{QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("0.001"), QStringLiteral("100.00"),
                                QStringLiteral("5."), QStringLiteral(".5"), QStringLiteral("-0"), QStringLiteral("-3.25"),
                                QStringLiteral("007"), QStringLiteral("999999999999999"), QStringLiteral("1234567890123456"),
                                QStringLiteral("0.1234567890123456789012"), QStringLiteral("0.12345678901234567890123"),
                                QStringLiteral("1.1.1"), QStringLiteral(" 4"), QStringLiteral("+4"), QStringLiteral("4 "),
                                QStringLiteral("1e3"), QStringLiteral("12abc"), QStringLiteral("-"), QStringLiteral("."),
                                QString(), QStringLiteral("0.30000000000000004"), QStringLiteral("9007199254740993")};
        auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (const QString& t : texts)
            QVERIFY2(same(DispatchSave::CellNumber(t), Val(t)), qPrintable(t));
        // Random quantities, rates and amounts as the grid writes them.
        QRandomGenerator rnd(20241);
        for (int i = 0; i < 100000; ++i) {
            const int decimals = int(rnd.bounded(8));
            const QString t = QString::number(double(rnd.bounded(1000000000)) / std::pow(10.0, decimals), 'f', decimals);
            QVERIFY2(same(DispatchSave::CellNumber(t), Val(t)), qPrintable(t));
        }
    }

    void validation()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 0}});
        ui::setTag(w->TxtParty, QString());
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Please select the party."));
        ui::setTag(w->TxtParty, QStringLiteral("31"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Quantity can not be zero."));
        w->Fg->setRows(2);
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Please select at least one product."));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 0.0);
    }

    // The kinds with amounts refuse a zero amount, the others a zero quantity;
    // the strict header names the rejection kinds' boxes their own way.
    void lineAndHeaderChecks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<QString>("message");
        QTest::newRow("charge amount") << 157 << false << "Amount can not be zero.";
        QTest::newRow("resale quantity") << 131 << false << "Quantity can not be zero.";
        QTest::newRow("rejection strict") << 156 << true << "Enter RCIA No.";
        QTest::newRow("returnable strict") << 158 << true << "Enter Order No.";
    }
    void lineAndHeaderChecks()
    {
        QFETCH(int, kind);
        QFETCH(bool, strict);
        QFETCH(QString, message);
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(kind, {{9001, strict ? 1.0 : 0.0}});
        w->blnDocValid = strict;
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, message);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 0.0);
    }

    // A sales dispatch above the stock: refused under control "1", asked
    // under "2" (No refuses, Yes by both checks saves); a linked line above
    // its source's balance is refused whatever the control.
    void salesStockAndBalance()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(128, {{9001, 2}});
        const GridColumns& c = ColumnsOf(GridFamily::Sale);
        w->Fg->setTextMatrix(1, c.name, QStringLiteral("Out Widget A"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("20"));
        UseNoteSettings(*w, QStringLiteral("1"), QStringLiteral("0"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("The stock of Out Widget A is 0.00 and you are trying to issue quantity is 2.\r"
                                                   "Can not issue more than stock?"));
        QCOMPARE(boxes.last().title, QStringLiteral("Stock control message"));
        UseNoteSettings(*w, QStringLiteral("2"));
        boxes.answer(ui::vbNo);
        QVERIFY(!DispatchSave::SaveDoc(*w));
        UseNoteSettings(*w, QStringLiteral("0"));
        w->strDocSttsId = QStringLiteral("2");
        w->Fg->setTextMatrix(1, c.srcBal, QStringLiteral("1.5"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("Sorry, In 1 row for product Out Widget A Quantity is becoming more than "
                                                   "balance quantity of based document."));
        w->strDocSttsId = QStringLiteral("1");
        UseNoteSettings(*w, QStringLiteral("2"));
        boxes.answer(ui::vbYes);
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 128")), 1.0);
    }

    // The window's copy of the settings never decides what is written: a
    // window opened while the company allowed an issue above the stock,
    // saving after it was set to refuse one, reads the setting again, is
    // refused by the stock check and writes nothing; so is a window whose
    // copy was changed in memory.
    void settingsChangedElsewhere()
    {
        Fixture f;
        MsgRecorder boxes;
        SetProductionSetting(QStringLiteral("12"));
        SetStockControl(QStringLiteral("0"));
        auto w = newDispatch(128, {{9001, 2}});
        const GridColumns& c = ColumnsOf(GridFamily::Sale);
        w->Fg->setTextMatrix(1, c.name, QStringLiteral("Out Widget A"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("20"));
        QCOMPARE(w->strStkCtrl, QStringLiteral("0"));
        SetStockControl(QStringLiteral("1"));  // another computer changes the company's setting
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("The stock of Out Widget A is 0.00 and you are trying to issue quantity is 2.\r"
                                                   "Can not issue more than stock?"));
        QCOMPARE(w->strStkCtrl, QStringLiteral("1"));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 0.0);
        w->strStkCtrl = QStringLiteral("0");  // a stale copy
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 0.0);
        QCOMPARE(w->strStkCtrl, QStringLiteral("1"));
    }

    // A window that read "refuse" follows the company once it allows an
    // issue above the stock: its save and its grid read the setting again.
    void windowFollowsTheCompanysControl()
    {
        Fixture f;
        MsgRecorder boxes;
        SetProductionSetting(QStringLiteral("12"));
        SetStockControl(QStringLiteral("1"));
        auto w = newDispatch(128, {{9001, 2}});
        const GridColumns& c = ColumnsOf(GridFamily::Sale);
        w->Fg->setTextMatrix(1, c.name, QStringLiteral("Out Widget A"));
        w->Fg->setTextMatrix(1, c.rate, QStringLiteral("10.00"));
        QCOMPARE(w->strStkCtrl, QStringLiteral("1"));
        SetStockControl(QStringLiteral("0"));
        QVERIFY(w->dispatchGrid->SetQtyCell(1, QStringLiteral("2")));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY(boxes.isEmpty());
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 128")), 1.0);
    }

    // The process return is held to the company's stock control by its
    // save, whatever the window read: opened under "allow", two units against
    // a stock of 0 saved after the company set "refuse" are refused and
    // nothing is written, also when the window's copy is set back in memory;
    // under "ask" the save asks, and Yes saves.
    void processReturnHeldToTheCompanysControl()
    {
        Fixture f;
        MsgRecorder boxes;
        SetStockControl(QStringLiteral("0"));
        auto w = newDispatch(173, {{9001, 2}});
        QCOMPARE(w->intStkCtrl, 0);
        SetStockControl(QStringLiteral("1"));
        const QString over = QStringLiteral("The quantity you are issueing is more than balance Quantity 0.00");
        QVERIFY(!w->dispatchGrid->SetQtyCell(1, QStringLiteral("2")));
        QCOMPARE(boxes.last().text, over);
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, over);
        QCOMPARE(boxes.last().title, QStringLiteral("Stock control message"));
        w->strStkCtrl = QStringLiteral("0");
        w->intStkCtrl = 0;
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(Fixture::dump(), QStringList());

        SetStockControl(QStringLiteral("2"));
        boxes.clear();
        boxes.answer(ui::vbNo);
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, over + QStringLiteral("\rDo you want to continue?"));
        QCOMPARE(Fixture::dump(), QStringList());
        boxes.clear();
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(w->dispatchGrid->RowBalance(9001), -2.0);
    }

    // A text the tables can not keep, or a figure no column holds, is
    // refused naming its box or grid column, as the operator's to mend, and
    // nothing is written.
    void controlCharactersNameTheirBox()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}});
        w->txtVehNo->setText(QStringLiteral("MH\x07 12"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("The Vehicle No. holds a control character (code 7), which can not be saved. "
                                                   "Please remove it."));
        QCOMPARE(boxes.last().title, QStringLiteral("Validation Message"));
        w->txtVehNo->setText(QStringLiteral("MH 12"));
        const GridColumns& c = ColumnsOf(GridFamily::Plain);
        w->Fg->setTextMatrix(1, c.remark, QStringLiteral("bad") + QChar(0) + QStringLiteral("byte"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("In row 1: The %1 column holds a control character (code 0), which can not be "
                                                   "saved. Please remove it.")
                                        .arg(w->Fg->textMatrix(0, c.remark).trimmed()));
        QCOMPARE(Fixture::dump(), QStringList());
        w->Fg->setTextMatrix(1, c.remark, QStringLiteral("fine"));
        // A figure is named by its grid heading, as the operator sees it.
        w->Fg->setTextMatrix(1, c.artNo, QStringLiteral("99999999999999"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("In row 1: The Pack Nos is too large. Please enter a smaller number."));
        QCOMPARE(Fixture::dump(), QStringList());
        w->Fg->setTextMatrix(1, c.artNo, QStringLiteral("3"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
    }

    // Edit and Delete carry the version the window showed. The three late
    // actions after another workstation's change each end with the message,
    // the note as it stands now, and no write.
    void staleViewsWriteNothing()
    {
        Fixture f;
        MsgRecorder boxes;
        const int qty = ColumnsOf(GridFamily::Plain).qty;
        auto a = newDispatch(158, {{9001, 5}});
        QVERIFY2(DispatchSave::SaveDoc(*a), qPrintable(boxes.dump()));
        const qint64 sp = spOf(158, 1);
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        // Another workstation's window: shows the note, changes line 1, saves.
        std::unique_ptr<frmNote> b = OpenNoteWindow(QStringLiteral("frmGDNReturn"), 158);
        auto otherChanges = [&](const QString& q) {
            QVERIFY(b->ShowDocById(sp));
            AnswerPassword(QStringLiteral("secret"));
            DispatchSave::EditClick(*b);
            b->Fg->setTextMatrix(1, qty, q);
            QVERIFY2(DispatchSave::SaveDoc(*b), qPrintable(boxes.dump()));
        };
        const QString changed = QStringLiteral("This note was changed on another computer; it is shown again.");
        const QString deleted = QStringLiteral("This note was deleted on another computer.");

        // A shows the note; B changes line 1 to 33; A presses Edit.
        QVERIFY(a->ShowDocById(sp));
        otherChanges(QStringLiteral("33"));
        QStringList rows = Fixture::dump();
        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*a);
        QCOMPARE(boxes.last().text, changed);
        QVERIFY(a->CmdEdit->isEnabled());  // not opened for an edit
        QCOMPARE(Val(a->Fg->textMatrix(1, qty)), 33.0);
        QCOMPARE(Fixture::dump(), rows);
        // Shown again, the note can be edited: the remark alone changes.
        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*a);
        QVERIFY(!a->CmdEdit->isEnabled());
        a->txtRmk->setPlainText(QStringLiteral("remark only"));
        QVERIFY2(DispatchSave::SaveDoc(*a), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ?"), {sp}), 33.0);

        // A shows the note; B changes it; A presses Delete: nothing is asked or erased.
        QVERIFY(a->ShowDocById(sp));
        otherChanges(QStringLiteral("40"));
        rows = Fixture::dump();
        AnswerPassword(QStringLiteral("secret"));
        QVERIFY(!DispatchSave::DeleteClick(*a));
        QCOMPARE(boxes.last().text, changed);
        QCOMPARE(Fixture::dump(), rows);
        QCOMPARE(Val(a->Fg->textMatrix(1, qty)), 40.0);

        // A shows the note; B deletes it; A presses Edit, then Delete.
        QVERIFY(b->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::DeleteClick(*b), qPrintable(boxes.dump()));
        boxes.clear();
        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*a);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, deleted);
        QCOMPARE(a->Fg->rows(), 2);  // cleared: the note is gone
        QCOMPARE(Fixture::dump(), QStringList());
    }

    // Three lines saved by hand: header, lines, postings, register row and
    // offers; each product's closing stock falls by its quantity; the window
    // clears and proposes the next number, which is taken across the series.
    void saveByHand()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}, {9002, 3.5}, {9003, 1}});
        w->Fg->setTextMatrix(1, ColumnsOf(GridFamily::Plain).rate, QStringLiteral("9"));  // no rates in this kind
        QList<double> before;
        for (int prd : {9001, 9002, 9003})
            before << w->dispatchGrid->RowBalance(prd);
        QVERIFY(!qIsNaN(before.at(0)));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = spOf(158, 1);
        QVERIFY(sp > 0);
        QCOMPARE(G.lngPrnTrnId, qint32(sp));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SPDet where SPId = ?"), {sp}), 3.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Qty from SPDet where SPId = ? and PrdId = 9002"), {sp}), 3.5);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(SF2.Qty) from SF2 join SF1 on SF1.SF1Id = SF2.SF1Id where "
                                             "SF1.DocId = 158")),
                 6.5);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId = ?"), {sp}), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Rate) from SPDet where SPId = ?"), {sp}), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(UnitId) from SF2")), 3 * 901.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(LnkNew2.Qty) from LnkNew2 join LnkNew1 on LnkNew1.LnkNew1Id = "
                                             "LnkNew2.LnkNew1Id where LnkNew1.TrnId = ? and LnkNew1.AgQDefId = 9158"),
                              {sp}),
                 6.5);
        const double qty[] = {2, 3.5, 1};
        int i = 0;
        for (int prd : {9001, 9002, 9003}) {
            QCOMPARE(w->dispatchGrid->RowBalance(prd), before.at(i) - qty[i]);
            ++i;
        }
        QCOMPARE(w->Fg->rows(), 2);
        w->TxtDocPrefix->setText(QStringLiteral("D/"));
        w->ValidatePrefix();
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("2"));

        // A kind of the same series typed with a number already taken gets
        // the next free one of the series.
        auto other = newDispatch(159, {{9001, 1}}, QStringLiteral("1"));
        G.intRptDocId = 0;
        other->CmdsavePrint->setEnabled(true);
        other->CmdsavePrint->click();
        QCOMPARE(G.intRptDocId, qint16(159));
        QVERIFY(spOf(159, 2) > 0);
        QCOMPARE(spOf(159, 1), 0);
    }

    // The chargeable note keeps its rates in the line, posting and offer,
    // and posts no unit.
    void chargeableRates()
    {
        Fixture f;
        MsgRecorder boxes;
        G.cnMst->exec(QStringLiteral("update AgQDef set DocId1 = 157 where AgQDefId = 9158"));
        auto w = newDispatch(157, {{9001, 4}});
        const GridColumns& c = ColumnsOf(GridFamily::Plain);
        w->Fg->setTextMatrix(1, c.rate, QStringLiteral("2.5"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("10"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SPDet")), 2.5);
        QCOMPARE(Fixture::num(QStringLiteral("select Rate from SF2")), 2.5);
        QCOMPARE(Fixture::num(QStringLiteral("select UnitId from SF2")), 0.0);
        QCOMPARE(Fixture::num(QStringLiteral("select Amt from LnkNew2")), 10.0);
        QCOMPARE(Fixture::num(QStringLiteral("select DocAmt from LnkNew1")), 10.0);
    }

    // An error forced in the middle of the save leaves every table as it was;
    // the window keeps what was typed and the next Save succeeds.
    void failureRollsBack()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}, {9002, 1}});
        const QStringList before = Fixture::dump();
        auto fault = std::make_unique<FaultTrigger>(G.cnYear, QStringLiteral("FailOffer"), QStringLiteral("LnkNew2"),
                                                    QStringLiteral("insert"), QStringLiteral("forced"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(Fixture::dump(), before);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("(Saving): ")));
        QVERIFY(!boxes.last().text.contains(QLatin1Char('/')));
        QCOMPARE(w->lngTrnId, 0);
        QCOMPARE(w->Fg->textMatrix(2, ColumnsOf(GridFamily::Plain).qty), QStringLiteral("1"));
        fault.reset();
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SPDet")), 2.0);
    }

    // A sale whose every statement went through and whose commit the
    // database refused (a check it makes at the commit): nothing is stored,
    // the window keeps what was typed, and the box says so in plain words
    // with the database's own words as its details. The next Save stores it.
    void aSaleRefusedAtItsCommitGivesTheDatabasesWords()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(128, {{9001, 2}});
        const GridColumns& c = ColumnsOf(GridFamily::Sale);
        w->Fg->setTextMatrix(1, c.name, QStringLiteral("Out Widget A"));
        w->Fg->setTextMatrix(1, c.amount, QStringLiteral("20"));
        UseNoteSettings(*w, QStringLiteral("0"));
        const QStringList before = Fixture::dump();
        auto refusal = std::make_unique<CommitRefusal>(G.cnYear, QStringLiteral("qv_test_at_commit"), QStringLiteral("SPDet"),
                                                       QStringLiteral("the sale breaks a rule checked at the commit"));
        QVERIFY(!DispatchSave::SaveDoc(*w));
        QCOMPARE(Fixture::dump(), before);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("Informative message"));
        QCOMPARE(boxes.last().text, QStringLiteral("(Saving): the document could not be written, so nothing of it was saved."
                                                   " Please save this bill again."));
        QVERIFY2(boxes.last().details.contains(refusal->words()), qPrintable(boxes.last().details));
        QCOMPARE(w->lngTrnId, 0);
        QCOMPARE(w->Fg->textMatrix(1, c.qty), QStringLiteral("2"));
        refusal.reset();
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP where DocId = 128")), 1.0);
    }

    // A new note saved while another workstation holds the year's write
    // lock: the dispatch's own busy words end with the id that the save was
    // writing, the one the note is stored under when it is saved again. A
    // note saved and deleted before it took the id above the largest one
    // left, which is never given again.
    void aBusySaveNamesTheIdItWasWriting()
    {
        Fixture f;
        MsgRecorder boxes;
        for (const QString& no : {QStringLiteral("1"), QStringLiteral("2")})
            QVERIFY2(DispatchSave::SaveDoc(*newDispatch(158, {{9001, 1}}, no)), qPrintable(boxes.dump()));
        const qint64 deleted = spOf(158, 2);
        QVERIFY(EraseNote(158, deleted, NoteVersion(deleted)).ok);
        auto w = newDispatch(158, {{9002, 1}}, QStringLiteral("7"));
        SaveWhileYearHeld(boxes, [&] { QVERIFY(!DispatchSave::SaveDoc(*w)); });
        QVERIFY2(boxes.count() == 1 && boxes.last().text.startsWith(kBusy), qPrintable(boxes.dump()));
        const QString named = boxes.last().text.mid(kBusy.size());
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 stored = spOf(158, 7);
        QVERIFY(stored > deleted);
        QCOMPARE(named, QString::number(stored));
    }

    // A new note saved while another session holds the notes' table in
    // ACCESS EXCLUSIVE (a server's lock): the save stops before it takes its
    // id, and the id can not be read behind that lock either, so the busy
    // words say that the note has none yet (never "0"), and the read of it
    // left the connection's lock wait as it was. Once the lock is gone the
    // same window saves it.
    void aSaveStoppedBeforeItsIdSaysItHasNone()
    {
        if (!TestOnServer())
            QSKIP("a lock that a server's session takes on a table");
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9002, 1}}, QStringLiteral("7"));
        int waitAfter = 0;
        SaveWhileYearHeld(
            boxes,
            [&] {
                QVERIFY(!DispatchSave::SaveDoc(*w));
                waitAfter = G.cnYear->busyTimeout();
            },
            true);
        QCOMPARE(boxes.dump(), QStringLiteral("[Help message - Save bill after some time|64] ") + kBusy + docwin::IdNotKnownText());
        QCOMPARE(waitAfter, 200);
        boxes.clear();
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QVERIFY(spOf(158, 7) > 0);
    }

    // Edit keeps the ids and rewrites lines, postings and offers; delete
    // removes every row and the lines it offered.
    void editAndDelete()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}, {9002, 3}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = spOf(158, 1);
        const double sf1 = Fixture::num(QStringLiteral("select SF1Id from SF1"));
        const double offer = Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1"));
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));

        QVERIFY(w->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*w);
        QVERIFY(!w->blnNewDoc);
        QVERIFY(!w->CmdEdit->isEnabled());
        w->Fg->setRows(3);
        w->Fg->setTextMatrix(1, ColumnsOf(GridFamily::Plain).qty, QStringLiteral("5"));
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        QCOMPARE(spOf(158, 1), sp);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select SF1Id from SF1")), sf1);
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from LnkNew1")), 1.0);
        QCOMPARE(Fixture::num(QStringLiteral("select LnkNew1Id from LnkNew1")), offer);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from SF2")), 5.0);
        QCOMPARE(Fixture::num(QStringLiteral("select sum(Qty) from LnkNew2")), 5.0);

        QVERIFY(w->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        boxes.answer(ui::vbYes);
        QVERIFY2(DispatchSave::DeleteClick(*w), qPrintable(boxes.dump()));
        QCOMPARE(boxes.last().text, QStringLiteral("Are you sure to delete this DC?"));
        QCOMPARE(Fixture::dump(), QStringList());
    }

    // A dispatch whose offers a later document took: "1" forbids deleting
    // and lets it be edited without its date and party; "4" forbids both.
    void guardsOfATakenDispatch()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        const qint64 sp = spOf(158, 1);
        G.cnYear->exec(QStringLiteral("insert into LnkTrn2 (LnkTrn2Id, LnkTrn1Id, AgQDefId, DocType, TrnId) values "
                                      "(9901, 9901, 9158, '1', ?)"),
                       {sp});
        G.cnYear->exec(QStringLiteral("insert into LnkTrn3 (LnkTrn3Id, LnkTrn2Id, PrdId, Qty) values (9901, 9901, 9001, 1)"));
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        QVERIFY(w->ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
        QVERIFY(!DispatchSave::DeleteClick(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("In Link defination it is defined that it can not be Deleted."));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 1.0);

        AnswerPassword(QStringLiteral("secret"));
        DispatchSave::EditClick(*w);
        QVERIFY(!w->CmdEdit->isEnabled());
        QVERIFY(!w->DTPDate->isEnabled());

        // The rule refuses before the password is asked.
        G.cnMst->exec(QStringLiteral("update AgQDef set BaseEdit = '4' where AgQDefId = 9158"));
        w->CmdCancelClick();
        QVERIFY(w->ShowDocById(sp));
        DispatchSave::EditClick(*w);
        QCOMPARE(boxes.last().text, QStringLiteral("In Link defination it is defined that it can not be Edited."));

        // A note made from links is never opened for change.
        w->strDocSttsId = QStringLiteral("2");
        DispatchSave::EditClick(*w);
        QCOMPARE(boxes.last().text, QStringLiteral("This document has  adjusted against some other document. Hence can't "
                                                   "Edit.\nInstead Delete & Add New document."));
    }

    // The saved return note 1 shown for deletion, its edit password answered,
    // with a next year added to the company whose file holds a taking of the
    // note's id dated `taken` (no date when none).
    static void showWithNextYearTaking(Fixture& f, frmNote& w, const std::optional<QDate>& taken)
    {
        const qint64 sp = spOf(158, 1);
        const QDate next = G.dtToDt.addDays(1);
        const int year2 = admin::AddYear(f.inst.folder(), G.intNewId, next, next.addYears(1).addDays(-1));
        {
            auto y2 = admin::OpenYearDb(f.inst.folder(), year2);
            y2->exec(QStringLiteral("insert into LnkTrn2 (LnkTrn2Id, LnkTrn1Id, AgQDefId, DocType, TrnId, DocId, DocPref, DocNo, "
                                    "DocDate) values (9901, 9901, 9158, '1', ?, 158, ?, 1, ?)"),
                     {sp, w.TxtDocPrefix->text(), taken ? QVariant(*taken) : QVariant()});
            y2->exec(QStringLiteral("insert into LnkTrn3 (LnkTrn3Id, LnkTrn2Id, PrdId, Qty) values (9901, 9901, 9001, 1)"));
        }
        admin::SetEdtDelPassword(f.inst.folder(), G.intNewId, QStringLiteral("secret"));
        QVERIFY(w.ShowDocById(sp));
        AnswerPassword(QStringLiteral("secret"));
    }

    // The delete guard looks in every year file of the company: a note taken
    // from by a document of the next year cannot be deleted.
    void guardSeesTheNextYear()
    {
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        showWithNextYearTaking(f, *w, std::nullopt);
        QVERIFY(!DispatchSave::DeleteClick(*w));
        QCOMPARE(boxes.last().text, QStringLiteral("In Link defination it is defined that it can not be Deleted."));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), 1.0);
    }

    // A taking in the next year's file counts by the date it copied from its
    // source: dated in this year it took from this note (through an offer
    // carried there) and the delete is refused; dated in the next year it
    // took from that year's note with the same key, and this one is deleted
    // after the question.
    void guardTellsTheNextYearsNamesakeApart_data()
    {
        QTest::addColumn<bool>("thisYear");
        QTest::newRow("carried offer of this note") << true;
        QTest::newRow("next year's namesake") << false;
    }
    void guardTellsTheNextYearsNamesakeApart()
    {
        QFETCH(bool, thisYear);
        Fixture f;
        MsgRecorder boxes;
        auto w = newDispatch(158, {{9001, 2}});
        QVERIFY2(DispatchSave::SaveDoc(*w), qPrintable(boxes.dump()));
        showWithNextYearTaking(f, *w, thisYear ? G.dtFrDt.addDays(1) : G.dtToDt.addDays(2));
        boxes.answer(ui::vbYes);
        QCOMPARE(DispatchSave::DeleteClick(*w), !thisYear);
        QCOMPARE(boxes.last().text, thisYear ? QStringLiteral("In Link defination it is defined that it can not be Deleted.")
                                             : QStringLiteral("Are you sure to delete this DC?"));
        QCOMPARE(Fixture::num(QStringLiteral("select count(*) from SP")), thisYear ? 1.0 : 0.0);
    }
};

QV_TEST_MAIN(TestDispatchSave)
#include "tst_DispatchSave.moc"

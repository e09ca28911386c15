// The production window and its saves: an issue typed with real keys under
// stock control, a receipt in automatic mode with its automatic issue, the
// rollback of a failing automatic issue, the monthly issue ceiling and an
// unchanged re-save, deletion with the automatic issue, the weighted-average
// rows, bills without an output quantity, the kind a window keeps, a window
// that can not read its settings, the company's settings enforced by the
// save, and a document changed or deleted on another computer since shown.
#include "admin/Installation.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "engine/Stock.h"
#include "masters/frmActMst.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "production/frmIsuRecPdn.h"
#include "records/NoteStore.h"
#include "reports/RptWIPBill.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"
#include "production/PdnFixture.h"
#include "masters/MastersFixture.h"

#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QMdiArea>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDialog>
#include "core/WindowRegistry.h"

#include <memory>

using namespace pdn;

using namespace pdntest;

namespace {

qint64 versionOf(qint64 spId)
{
    return qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select Ver from SP where SPId = ?"), {spId})));
}

// The words printed after the product's name on its line of the document
// printed to a text file (quantities, unit, rate, amount).
QStringList printedLine(int kind, qint64 sp, const QString& name)
{
    const QString rpt = QDir(G.strAppPath).filePath(QStringLiteral("RptPdnDoc.rpt"));
    if (!QFile::exists(rpt))
        QFile::copy(SourceTemplateDir() + QStringLiteral("/RptPdnDoc.rpt"), rpt);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("document.txt"));
    G.intRptDocId = qint16(kind);
    G.lngPrnTrnId = qint32(sp);
    {
        RptWIPBill dlg;
        dlg.optFile->setChecked(true);
        dlg.txtFileName->setText(file);
        dlg.cmdOk->click();
    }
    QFile printed(file);
    if (!printed.open(QIODevice::ReadOnly))
        return {};
    const QString line = QString::fromUtf8(printed.readAll()).split(QLatin1Char('\n')).filter(name).value(0);
    return line.mid(line.indexOf(name) + name.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The party of a production document: its Act1Id and Grp1Id, and the
// PartyId of its store and its party (shop-floor) postings, found by its
// register rows; empty when either posting is missing.
QList<qint64> partiesOf(qint64 spId)
{
    auto one = [](const QString& sql, qint64 id) {
        const db::Table t = G.cnYear->fetchAll(sql, {id});
        if (t.isEmpty() || t.rows.first().isEmpty() || t.rows.first().first().isNull())
            return qint64(-1);
        return qint64(Val(t.rows.first().first().toString()));
    };
    const qint64 sf1 = one(QStringLiteral("select EngnFrTrnId from MdlsDefM where MdlId = 19 and EngnId = 2 and MdlFrTrnId = ?"), spId);
    const qint64 psf1 = one(QStringLiteral("select EngnFrTrnId from MdlsDefM where MdlId = 19 and EngnId = 3 and MdlFrTrnId = ?"), spId);
    if (sf1 <= 0 || psf1 <= 0)
        return {};
    return {one(QStringLiteral("select Act1Id from SP where SPId = ?"), spId),
            one(QStringLiteral("select Grp1Id from SP where SPId = ?"), spId),
            one(QStringLiteral("select PartyId from SF1 where SF1Id = ?"), sf1),
            one(QStringLiteral("select PartyId from PSF1 where PSF1Id = ?"), psf1)};
}

// A header box typed into with keys, its text replaced.
void typeBox(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

}  // namespace

class TestProduction : public QObject {
    Q_OBJECT
private slots:
    void init() { RegisterProductionWindows(); }

    // An issue of two products typed with keys under "refuse": the document's
    // lines and engine rows, the store falls and the floor rises, the
    // weighted-average rows.
    void issueOfTwoProducts()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->windowTitle(), QStringLiteral("Issue To Production"));
        QCOMPARE(w->Fg->textMatrix(0, cQty), QStringLiteral("Qty Issued"));
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(10));
        QCOMPARE(w->txtDocNo->text(), QStringLiteral("1"));

        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("px1")));
        QCOMPARE(w->Fg->textMatrix(1, cName), QStringLiteral("Test Sheet"));
        QCOMPARE(w->Fg->rows(), 3);
        // Above the balance of 12.5 under "refuse": the message, the editor keeps the text.
        QVERIFY(typeCell(w.get(), 2, cCode, QStringLiteral("PX2")));
        QVERIFY(!typeCell(w.get(), 2, cQty, QStringLiteral("13")));
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 12.50"));
        QCOMPARE(w->txtGrid->text(), QStringLiteral("13"));
        QTest::keyClick(w->txtGrid, Qt::Key_Backspace);
        QTest::keyClick(w->txtGrid, Qt::Key_Backspace);
        QTest::keyClicks(w->txtGrid, QStringLiteral("4"));
        QTest::keyClick(w->txtGrid, Qt::Key_Return);
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("10")));
        QVERIFY(typeCell(w.get(), 1, cRate, QStringLiteral("2.5")));
        QCOMPARE(w->Fg->textMatrix(1, cAmt), QStringLiteral("25.00"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("25.00"));
        QVERIFY(typeCell(w.get(), 1, cRemark, QStringLiteral("for line A")));
        QCOMPARE(w->Fg->col(), int(cCode));
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));

        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 179"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SPDet where SPId = ?"), {sp}), 2);
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty, Qty3, PrdExt3 from SPDet where SPId = ? order by SrNo"), {sp},
                          QStringLiteral("/"), QStringLiteral(";")),
                 QStringLiteral("10.0/10.0/for line A;4.0/4.0/"));
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select SttsId from SP where SPId = ?"), {sp})), QString());
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select EngnId from MdlsDefM where MdlFrTrnId = ? order by MdlDefMId"), {sp},
                          {}, QStringLiteral(",")),
                 QStringLiteral("2,3"));
        QCOMPARE(f.stock(f.kRaw1, f.day(10)), 190.0);
        QCOMPARE(f.stock(f.kRaw2, f.day(10)), 8.5);
        QCOMPARE(f.floorQty(f.kRaw1, 179), 10.0);
        QCOMPARE(f.floorQty(f.kRaw2, 179), 4.0);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select BalQty from WTRate where PrdId = ? and WTDate = ?"),
                               {f.kRaw1, f.day(10)})),
                 -10.0);
        QVERIFY(w->TxtDocPrefix->hasFocus() || !w->blnNewDoc);
        QCOMPARE(w->Fg->rows(), 2);
    }

    // New, then Enter from the date through the empty party code and name
    // boxes chooses no party (the name's list drops down on the way): both
    // boxes stay empty, nothing is said, and Save stores the document without
    // a party: party id 0 on the document (Act1Id, Grp1Id) and on both its
    // postings, and on a receipt's automatic issue. A party chosen in the
    // list with its arrow keys is stored on the document and, in the direct
    // window, on its postings; the automatic issue stays without one.
    void enterThroughAnEmptyPartyChoosesNone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("issue") << int(kIssue);
        QTest::newRow("receipt with its automatic issue") << int(kReceipt);
        QTest::newRow("issue by bill") << int(kBomIssue);
        QTest::newRow("receipt by bill") << int(kBomReceipt);
    }
    void enterThroughAnEmptyPartyChoosesNone()
    {
        QFETCH(int, kind);
        PdnFixture f;
        PdnFixture::setAuto(kind == kReceipt);
        MsgRecorder rec;
        auto w = openWindow(kind);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QVERIFY(w->CboParty->count() > 1);

        auto enterThroughTheHeader = [&] {
            w->TxtDocPrefix->setText(QStringLiteral("EP"));
            rec.answer(ui::vbYes);
            w->CmdNew->click();
            QTRY_VERIFY2_WITH_TIMEOUT(w->blnNewDoc && focused() == w->DTPDate, qPrintable(rec.dump()), kEventWaitMs);
            w->DTPDate->setValue(f.day(10));
            rec.clear();
            QTest::keyClick(focused(), Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(focused(), static_cast<QWidget*>(w->TxtParty), kEventWaitMs);
            QTest::keyClick(focused(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(w->CboParty->isPopupOpen(), kEventWaitMs);
        };
        auto leaveTheList = [&] {
            QTest::keyClick(focused(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!w->CboParty->isPopupOpen() && focused() && focused() != w->CboParty &&
                                         !w->CboParty->isAncestorOf(focused()),
                                     kEventWaitMs);
        };
        auto fillAndSave = [&]() -> qint64 {
            if (IsBomKind(kind)) {
                typeBox(w->txtBatchSize, QStringLiteral("1"));
                if (!w->LoadBill(9001))
                    return 0;
                typeBox(w->txtBatchNo, QStringLiteral("EP-%1").arg(f.count(QStringLiteral("select count(*) from SP"))));
            } else {
                if (!typeCell(w.get(), 1, cCode, kind == kIssue ? QStringLiteral("PX1") : QStringLiteral("PXF")) ||
                    !typeCell(w.get(), 1, cQty, QStringLiteral("5")))
                    return 0;
            }
            rec.clear();
            w->CmdSave->click();
            if (!w->blnSaved)
                return 0;
            return f.count(QStringLiteral("select max(SPId) from SP where DocId = ? and DocPref = 'EP'"), {kind});
        };

        enterThroughTheHeader();
        leaveTheList();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(ui::Tag(w->TxtParty), QString());
        QCOMPARE(w->TxtParty->text(), QString());
        QCOMPARE(w->CboParty->text(), QString());
        const qint64 none = fillAndSave();
        QVERIFY2(none > 0 && rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(partiesOf(none), (QList<qint64>{0, 0, 0, 0}));
        const qint64 autoIssue =
            f.count(QStringLiteral("select DstId from System where ScrId = ? and ScrDocId = ?"), {none, kind});
        QCOMPARE(autoIssue > 0, kind == kReceipt);
        if (autoIssue > 0)
            QCOMPARE(partiesOf(autoIssue), (QList<qint64>{0, 0, 0, 0}));

        // Chosen in the list by its arrow keys (the second entry).
        const qint64 party = w->CboParty->itemId(1);
        const qint64 group = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select ActGrpId from ActMst where ActId = ?"), {party})));
        QVERIFY(group > 0);
        enterThroughTheHeader();
        QTest::keyClick(focused(), Qt::Key_Down);
        QTest::keyClick(focused(), Qt::Key_Down);
        leaveTheList();
        QCOMPARE(ui::Tag(w->TxtParty), QString::number(party));
        const qint64 chosen = fillAndSave();
        QVERIFY2(chosen > none, qPrintable(rec.dump()));
        // The postings of a document by bill carry no party.
        const qint64 posted = IsBomKind(kind) ? 0 : party;
        QCOMPARE(partiesOf(chosen), (QList<qint64>{party, group, posted, posted}));
        const qint64 autoIssue2 =
            f.count(QStringLiteral("select DstId from System where ScrId = ? and ScrDocId = ?"), {chosen, kind});
        QCOMPARE(autoIssue2 > 0, kind == kReceipt);
        if (autoIssue2 > 0)
            QCOMPARE(partiesOf(autoIssue2), (QList<qint64>{0, 0, 0, 0}));
    }

    // The party list of a new issue dropped for its empty name: the first
    // Down reaches the list's first party, the next Down the second; Enter
    // takes the party reached, and with no move none. The document is
    // stored for that party.
    void firstDownInThePartyListReachesTheFirstParty_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("entry");   // -1: no party
        QTest::newRow("Enter alone") << QList<int>{} << -1;
        QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 0;
        QTest::newRow("Down, Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1;
        QTest::newRow("Down, Down, Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 0;
    }
    void firstDownInThePartyListReachesTheFirstParty()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, entry);
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(kIssue);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QVERIFY(w->CboParty->count() > 2);
        const qint64 party = entry < 0 ? 0 : w->CboParty->itemId(entry);
        w->TxtDocPrefix->setText(QStringLiteral("FD"));
        rec.answer(ui::vbYes);
        w->CmdNew->click();
        QTRY_VERIFY2_WITH_TIMEOUT(w->blnNewDoc && focused() == w->DTPDate, qPrintable(rec.dump()), kEventWaitMs);
        w->DTPDate->setValue(f.day(10));
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(focused(), static_cast<QWidget*>(w->TxtParty), kEventWaitMs);
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->CboParty->isPopupOpen(), kEventWaitMs);
        // Dropped for the empty name, the list shows no party chosen.
        QVERIFY(w->CboParty->view()->selectionModel()->selectedIndexes().isEmpty());
        for (int k : keys)
            QTest::keyClick(focused(), Qt::Key(k));
        // QV_SHOTS=<folder>: pictures of the window and of its party list after the keys.
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty()) {
            const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"));
            w->grab().save(QDir(dir).filePath(QStringLiteral("issue-party-%1.png").arg(name)));
            w->CboParty->view()->window()->grab().save(QDir(dir).filePath(QStringLiteral("issue-party-list-%1.png").arg(name)));
        }
        QTest::keyClick(focused(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->CboParty->isPopupOpen() && focused() != w->CboParty &&
                                     !w->CboParty->isAncestorOf(focused()),
                                 kEventWaitMs);
        QCOMPARE(ui::Tag(w->TxtParty), party > 0 ? QString::number(party) : QString());
        QCOMPARE(w->CboParty->text(), entry < 0 ? QString() : w->CboParty->itemText(entry));

        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("2")));
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 179 and DocPref = 'FD'"));
        QCOMPARE(f.count(QStringLiteral("select Act1Id from SP where SPId = ?"), {sp}), party);
    }

    // A receipt with a rejected quantity keeps one rate and one amount: the
    // order's landed rate is proposed with two decimals, the amount is the
    // quantity produced times that rate on screen, in the saved line and in
    // the print, whose rate times quantity gives its amount. A typed amount
    // sets the rate, and the amount follows the rate kept.
    void receiptAmountIsQuantityTimesRate()
    {
        PdnFixture f;
        G.cnYear->exec(QStringLiteral("insert into SPOrd (SPOrdId, NewId, OldId, DocId, DocDate) values (1, ?, ?, 2, ?)"),
                       {G.intNewId, G.intOldId, f.day(1)});
        G.cnYear->exec(QStringLiteral("insert into SPOrdDet (SPOrdDetId, SPOrdId, SrNo, PrdId, Qty, Rate) values (1, 1, 1, ?, 50, "
                                      "226.876416)"),
                       {f.kMade2});
        MsgRecorder rec;
        auto w = openWindow(180);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("RP"), f.day(20));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PXG")));
        QCOMPARE(w->Fg->textMatrix(1, cRate), QStringLiteral("226.88"));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("10")));
        QVERIFY(typeCell(w.get(), 1, cRej, QStringLiteral("1")));
        QCOMPARE(w->Fg->textMatrix(1, cAmt), QStringLiteral("2268.80"));
        QVERIFY(typeCell(w.get(), 2, cCode, QStringLiteral("PXF")));
        QVERIFY(typeCell(w.get(), 2, cQty, QStringLiteral("3")));
        QVERIFY(typeCell(w.get(), 2, cAmt, QStringLiteral("2000")));
        QCOMPARE(w->Fg->textMatrix(2, cRate), QStringLiteral("666.67"));
        QCOMPARE(w->Fg->textMatrix(2, cAmt), QStringLiteral("2000.01"));
        QCOMPARE(w->LblNet->text(), QStringLiteral("4268.81"));
        const QStringList shown{w->Fg->textMatrix(1, cAmt), w->Fg->textMatrix(2, cAmt)};
        if (const QString dir = qEnvironmentVariable("QV_SHOTS"); !dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QStringLiteral("receipt-rates.png")));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 180"));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty, Qty2, Qty3, Rate from SPDet where SPId = ? order by SrNo"), {sp},
                          QStringLiteral("/"), QStringLiteral(";")),
                 QStringLiteral("10.0/1.0/9.0/226.88;3.0/0.0/3.0/666.67"));
        QCOMPARE(FormatDec(10 * Val(GetFldVal(G.cnYear, QStringLiteral("select Rate from SPDet where SPId = ? and SrNo = 1"), {sp})), 0),
                 shown.at(0));

        // The print: each line's quantity, rate and amount.
        rec.clear();
        QFile::copy(SourceTemplateDir() + QStringLiteral("/RptPdnDoc.rpt"), QDir(G.strAppPath).filePath(QStringLiteral("RptPdnDoc.rpt")));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("receipt.txt"));
        G.intRptDocId = 180;
        G.lngPrnTrnId = qint32(sp);
        {
            RptWIPBill dlg;
            dlg.optFile->setChecked(true);
            dlg.txtFileName->setText(file);
            dlg.cmdOk->click();
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QFile printed(file);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(printed.readAll());
        int row = 0;
        for (const QString& name : {QStringLiteral("Test Motor"), QStringLiteral("Test Pump")}) {
            const QString line = text.split(QLatin1Char('\n')).filter(name).value(0);
            const QStringList words = line.mid(line.indexOf(name) + name.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QVERIFY2(words.size() >= 4, qPrintable(text));
            const double qty = Val(words.first()), rate = Val(words.at(words.size() - 2));
            const QString amount = words.last();
            QCOMPARE(amount, shown.at(row++));
            QCOMPARE(FormatDec(qty * rate, 0), amount);
        }
    }

    // A rate typed with more decimals than the window shows is rounded
    // before the amount is taken from it: the window, the saved line, the
    // document shown again and its print all hold quantity x shown rate.
    void typedRateIsRoundedBeforeTheAmount_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("rej");   // empty: none typed (an issue has no rejected column)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("amount");
        QTest::newRow("receipt, rejected") << 180 << "10" << "1" << "226.876" << "226.88" << "2268.80";
        QTest::newRow("receipt, large") << 180 << "1000" << "" << "12.345" << "12.35" << "12350.00";
        QTest::newRow("issue") << 179 << "10" << "" << "226.876" << "226.88" << "2268.80";
        QTest::newRow("issue, large") << 179 << "1000" << "" << "12.345" << "12.35" << "12350.00";
        QTest::newRow("receipt, rounds down") << 180 << "3" << "" << "0.994" << "0.99" << "2.97";
    }
    void typedRateIsRoundedBeforeTheAmount()
    {
        QFETCH(int, kind);
        QFETCH(QString, qty);
        QFETCH(QString, rej);
        QFETCH(QString, typed);
        QFETCH(QString, rate);
        QFETCH(QString, amount);
        PdnFixture f;
        f.setPrefs(0, 0);   // an issue of 1000 passes without stock
        MsgRecorder rec;
        auto w = openWindow(kind);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, kind == 180 ? QStringLiteral("RP") : QStringLiteral("IP"), f.day(20));
        const QString name = kind == 180 ? QStringLiteral("Test Motor") : QStringLiteral("Test Sheet");
        QVERIFY(typeCell(w.get(), 1, cCode, kind == 180 ? QStringLiteral("PXG") : QStringLiteral("PX1")));
        QVERIFY(typeCell(w.get(), 1, cQty, qty));
        if (!rej.isEmpty())
            QVERIFY(typeCell(w.get(), 1, cRej, rej));
        QVERIFY(typeCell(w.get(), 1, cRate, typed));
        QCOMPARE(w->Fg->textMatrix(1, cRate), rate);
        QCOMPARE(w->Fg->textMatrix(1, cAmt), amount);
        QCOMPARE(w->LblNet->text(), amount);
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = ?"), {kind});
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Rate from SPDet where SPId = ?"), {sp})), Val(rate));

        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->Fg->textMatrix(1, cRate), rate);
        QCOMPARE(w->Fg->textMatrix(1, cAmt), amount);
        QCOMPARE(w->LblNet->text(), amount);

        rec.clear();
        const QStringList words = printedLine(kind, sp, name);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(words.size() >= 3);
        QCOMPARE(words.at(words.size() - 2), rate);
        QCOMPARE(words.last(), amount);
    }

    // A receipt in automatic mode writes the receipt, consumes the bill on the
    // floor and issues the inputs ("Auto" 1, then 2); a failing automatic
    // issue rolls the whole receipt back; deleting removes the automatic
    // issue; the receipt with an automatic issue cannot be edited.
    void receiptWithAutomaticIssue()
    {
        PdnFixture f;
        PdnFixture::setAuto(true);
        MsgRecorder rec;
        auto w = openWindow(180);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->windowTitle(), QStringLiteral("Receive From Production"));
        auto enterReceipt = [&](const QString& qty, const QString& rej) {
            startNew(w.get(), rec, QStringLiteral("RP"), f.day(20));
            QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PXF")));
            QVERIFY(typeCell(w.get(), 1, cQty, qty));
            QVERIFY(typeCell(w.get(), 1, cRej, rej));
        };
        enterReceipt(QStringLiteral("10"), QStringLiteral("2"));
        QCOMPARE(w->Fg->textMatrix(1, cOk), QStringLiteral("8.00"));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 rcpt = f.count(QStringLiteral("select max(SPId) from SP where DocId = 180"));
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select Qty, Qty2, Qty3 from SPDet where SPId = ?"), {rcpt},
                          QStringLiteral("/")),
                 QStringLiteral("10.0/2.0/8.0"));
        QCOMPARE(f.stock(f.kMade, f.day(20)), 8.0);
        // Consumption by the bill: 10 x 2 / 5 and 10 x 0.5 / 5, on the floor.
        QCOMPARE(f.floorQty(f.kRaw1, 180), 4.0);
        QCOMPARE(f.floorQty(f.kRaw3, 180), 1.0);
        // The automatic issue: prefix Auto, number 1, the inputs leave the store.
        const qint64 autoSp = f.count(QStringLiteral("select DstId from System where ScrId = ? and ScrDocId = 180 and "
                                                     "DstDocId = 179"),
                                      {rcpt});
        QVERIFY(autoSp > 0);
        QCOMPARE(RowsText(G.cnYear, QStringLiteral("select DocPref, DocNo from SP where SPId = ?"), {autoSp}, QString()),
                 QStringLiteral("Auto1.0"));
        QCOMPARE(f.stock(f.kRaw1, f.day(20)), 196.0);
        QCOMPARE(f.stock(f.kRaw3, f.day(20)), 49.0);
        QCOMPARE(f.floorQty(f.kRaw1, 179), 4.0);

        enterReceipt(QStringLiteral("5"), QStringLiteral("0"));
        w->CmdSave->click();
        QVERIFY(w->blnSaved);
        QCOMPARE(f.count(QStringLiteral("select max(DocNo) from SP where DocId = 179 and DocPref = 'Auto'")), 2);

        // A failure inside the automatic issue (its tie cannot be written)
        // rolls the receipt back with it, said in plain words with the
        // database's text as the box's details; the window keeps the lines.
        auto fault = std::make_unique<FaultTrigger>(G.cnYear, QStringLiteral("NoTie"), QStringLiteral("System"),
                                                    QStringLiteral("insert"), QStringLiteral("no tie"));
        const qint64 before = f.count(QStringLiteral("select count(*) from SP"));
        enterReceipt(QStringLiteral("3"), QStringLiteral("0"));
        rec.clear();
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().title, QStringLiteral("Save Error"));
        QCOMPARE(rec.last().text, QStringLiteral("The save could not be completed, so nothing of it was saved.\nPlease save the "
                                                 "bill again."));
        QVERIFY2(rec.last().details.contains(QStringLiteral("no tie")), qPrintable(rec.last().details));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), before);
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("3.00"));
        fault.reset();
        w->CmdCancelClick();

        // Shown again: Edit is refused; Delete removes the automatic issue too.
        QVERIFY(w->ShowDocById(rcpt));
        QVERIFY(w->ids.systemId > 0);
        rec.clear();
        w->CmdEdit->setEnabled(true);
        w->CmdEdit->click();
        QCOMPARE(rec.last().text, QStringLiteral("This is automatic generated entry, hence can not be edited or deleted manually."));
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        rec.answer(ui::vbYes);
        w->CmdDelete->setEnabled(true);
        w->CmdDelete->click();
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP where SPId in (?, ?)"), {rcpt, autoSp}), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from SPDet where SPId in (?, ?)"), {rcpt, autoSp}), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from MdlsDefM where MdlFrTrnId in (?, ?)"), {rcpt, autoSp}), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from System where ScrId = ?"), {rcpt}), 0);
        QCOMPARE(f.stock(f.kRaw1, f.day(20)), 198.0);  // only the second receipt's issue of 2 stays
    }

    // The monthly ceiling (refuse): 90 issued, 10 more passes, 10.01 does
    // not; the saved issue opened with Edit saves again unchanged.
    void monthlyCeiling()
    {
        PdnFixture f;
        PdnFixture::setPrefs(0, 3);
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(5));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("90")));
        w->CmdSave->click();
        QVERIFY(w->blnSaved);
        const qint64 first = f.count(QStringLiteral("select max(SPId) from SP"));

        startNew(w.get(), rec, QStringLiteral("IP"), f.day(6));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        rec.clear();
        QVERIFY(!typeCell(w.get(), 1, cQty, QStringLiteral("10.01")));
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than the minimum qty."));
        QCOMPARE(rec.last().title, QStringLiteral("Quantity control message"));
        QTest::keyClick(w->txtGrid, Qt::Key_Backspace);
        QTest::keyClick(w->txtGrid, Qt::Key_Backspace);
        QTest::keyClick(w->txtGrid, Qt::Key_Backspace);
        QTest::keyClick(w->txtGrid, Qt::Key_Return);
        QVERIFY(!w->txtGrid->isVisible());
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("10.00"));
        w->CmdCancelClick();

        // The first issue, edited: its own 90 does not count against it.
        QVERIFY(w->ShowDocById(first));
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdEdit->setEnabled(true);
        w->CmdEdit->click();
        QVERIFY(w->blnEditMode);
        rec.clear();
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("90")));
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP where DocId = 179")), 1);
        QCOMPARE(f.stock(f.kRaw1, f.day(6)), 110.0);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select BalQty from WTRate where PrdId = ? and WTDate = ?"),
                               {f.kRaw1, f.day(5)})),
                 -90.0);
    }

    // A quantity typed and left in its editor by a click on Save is
    // committed with its check, or the save is refused.
    void openEditorCommittedBeforeSave()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(3));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX2")));
        w->Fg->setFocus();
        w->Fg->setRowCol(1, cQty);
        QTest::keyClicks(w->Fg, QStringLiteral("5"));
        QTest::keyClicks(focused(), QStringLiteral("0"));
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);  // 50 is above the balance of 12.5
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 12.50"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 0);
        w->txtGrid->setText(QStringLiteral("7"));
        QTest::mouseClick(w->CmdSave, Qt::LeftButton);
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(f.count(QStringLiteral("select sum(Qty) from SPDet")), 7);
    }

    // A new document saved while another workstation holds the year's write
    // lock: the busy words end with the id that the save was writing (never
    // 0), the one the document is stored under when it is saved again.
    void aBusySaveNamesTheIdItWasWriting()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("IB"), f.day(10));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("px1")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("2")));
        const QString named = IdNamedByBusySave(rec,
                                                QStringLiteral("Someone else on network is working on same bill. Please save this "
                                                               "bill after some time. Id:"),
                                                [&] { w->CmdSave->click(); });
        QVERIFY(!w->blnSaved);
        QVERIFY(!named.isEmpty());
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(named, QString::number(f.count(QStringLiteral("select max(SPId) from SP where DocId = 179"))));
    }

    // Saves without the window: a bill without an output quantity is refused
    // before anything is written; an edit reverses a changed product's rate
    // row; a re-saved receipt keeps its automatic issue and its tie.
    void savesWithoutWindow()
    {
        PdnFixture f;
        f.addBill(9002, f.kMade2, 0, f.day(0), {{f.kRaw2, 1, 1}});
        PdnDoc d;
        d.docId = kReceipt;
        d.prefix = QStringLiteral("R");
        d.docNo = 1;
        d.date = f.day(30);
        d.lines = {{1, f.kMade2, 1, 2, 0, 2, 0, {}}};
        SaveResult r = SavePdnDoc(d);
        QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Refused));
        QVERIFY2(r.refusal.contains(QStringLiteral("TB 9002")), qPrintable(r.refusal));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 0);

        // The typed number already taken: the next free one.
        d.lines = {{1, f.kMade, 1, 5, 0, 5, 0, {}}};
        PdnFixture::setAuto(true);
        r = SavePdnDoc(d);
        QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Saved));
        SaveResult r2 = SavePdnDoc(d);
        QCOMPARE(r2.docNo, 2.0);
        const PdnIds ids = ReadPdnIds(r.spId, kReceipt);
        d.spId = r.spId;
        d.version = r.version;
        d.lines[0].qty = d.lines[0].qtyOk = 10;
        const SaveResult again = SavePdnDoc(d);
        QCOMPARE(again.autoSpId, ids.autoSpId);
        const PdnIds after = ReadPdnIds(r.spId, kReceipt);
        QCOMPARE(after.systemId, ids.systemId);
        QCOMPARE(after.psf1Id, ids.psf1Id);
        QCOMPARE(f.count(QStringLiteral("select count(*) from System where ScrId = ?"), {r.spId}), 1);
        QCOMPARE(f.count(QStringLiteral("select sum(Qty) from SPDet where SPId = ?"), {ids.autoSpId}), 5);  // 4 + 1

        // The weighted-average rows follow a change of product and a deletion.
        UpdatePdnRates(kIssue, {}, {{f.day(8), f.kRaw1, 6}});
        UpdatePdnRates(kIssue, {{f.day(8), f.kRaw1, 6}}, {{f.day(8), f.kRaw2, 6}});
        auto bal = [&](qint64 prd) {
            return Val(GetFldVal(G.cnYear, QStringLiteral("select BalQty from WTRate where PrdId = ? and WTDate = ?"),
                                 {prd, f.day(8)}));
        };
        QCOMPARE(bal(f.kRaw1), 0.0);
        QCOMPARE(bal(f.kRaw2), -6.0);
        UpdatePdnRates(kIssue, {{f.day(8), f.kRaw2, 6}}, {});
        QCOMPARE(bal(f.kRaw2), 0.0);
    }

    // A window that can not read its settings (a table gone under the read,
    // as in an outage) is not opened: one plain message and no window; once
    // they can be read it opens with them.
    void unreadableSettingsKeepTheWindowClosed()
    {
        PdnFixture f;
        PdnFixture::setPrefs(2, 3);
        PdnFixture::setAuto(true);
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        struct Case {
            const char* menu;
            const char* table;
            db::ConnPtr* cn;
        };
        const Case cases[] = {
            {"mnuIsuProd1", "NewMst", &G.cnSys},    // stock control and the month's control
            {"mnuIsuProd1", "DocSet", &G.cnSet},    // rate display
            {"mnuRecProd1", "SysSet", &G.cnSet},    // the automatic issue
            {"mnuRecProd1", "DocValid", &G.cnMst},  // the strict-header flag
        };
        MsgRecorder rec;
        for (const Case& c : cases) {
            const QString table = QLatin1String(c.table);
            (*c.cn)->execScript(QStringLiteral("alter table %1 rename to %1Away").arg(table));
            rec.clear();
            QPointer<QWidget> w = main.OpenMenuItem(QLatin1String(c.menu));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!w, c.menu);
            QVERIFY(main.mdiArea()->subWindowList().isEmpty());
            QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
            QCOMPARE(rec.last().text, QStringLiteral("This window could not read its settings from the database and is not "
                                                     "opened. Please open it again when the database can be reached."));
            (*c.cn)->execScript(QStringLiteral("alter table %1Away rename to %1").arg(table));
            rec.clear();
            auto* again = qobject_cast<frmIsuRecPdn*>(main.OpenMenuItem(QLatin1String(c.menu)));
            QVERIFY2(again && !again->loadFailed(), c.menu);
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QCOMPARE(again->intStkCtrl, 2);
            QCOMPARE(again->intMonthIssueCtrl, 3);
            QCOMPARE(again->strSysSet1, QStringLiteral("2"));
            for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
                delete sub;
        }
        // The window by bill of materials reads the automatic issue too.
        G.cnSet->execScript(QStringLiteral("alter table SysSet rename to SysSetAway"));
        G.intPdnDocId = 182;
        rec.clear();
        QVERIFY(!CreateRegisteredWindow(QStringLiteral("frmIsuPdnBOM")));
        QCOMPARE(rec.count(), 1);
        G.cnSet->execScript(QStringLiteral("alter table SysSetAway rename to SysSet"));
    }

    // The save decides by the company's settings as they stand under the
    // write lock, whatever the window read when it opened: an issue beyond
    // the balance under "refuse" writes nothing; under "ask" the question
    // comes after the rollback and Yes saves; a receipt writes its
    // automatic issue when the setting is "2" now.
    void saveEnforcesTheCompanysSettings()
    {
        PdnFixture f;
        PdnFixture::setPrefs(0, 0);
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->intStkCtrl, 0);
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(10));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX1")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("5")));
        QVERIFY(typeCell(w.get(), 2, cCode, QStringLiteral("PX2")));
        QVERIFY(typeCell(w.get(), 2, cQty, QStringLiteral("13")));  // no control when it was typed
        PdnFixture::setPrefs(1, 0);  // changed on another computer
        QCOMPARE(w->intStkCtrl, 0);
        rec.clear();
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 12.50"));
        QCOMPARE(rec.last().title, QStringLiteral("Stock control message"));
        QCOMPARE(w->Fg->row(), 2);
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 0);
        QCOMPARE(f.stock(f.kRaw2, f.day(10)), 12.5);
        QCOMPARE(w->intStkCtrl, 1);  // the window checks by the setting from now on

        // Asked: No writes nothing, Yes saves; the balance is the one at the date.
        PdnFixture::setPrefs(2, 0);
        rec.clear();
        rec.answer(ui::vbNo);
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 12.50"
                                                 "\rDo you want to issue?"));
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation question"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 0);
        rec.answer(ui::vbYes);
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(f.stock(f.kRaw2, f.day(10)), -0.5);

        // Two lines of one product count together against its balance.
        PdnFixture::setPrefs(1, 0);
        const PdnDoc twice = [&] {
            PdnDoc d = issueOf(f.kRaw3, 30, f.day(12));
            d.lines.append({2, f.kRaw3, 1, 30, 0, 30, 2, {}});
            return d;
        }();
        SaveResult r = SavePdnDoc(twice);
        QCOMPARE(int(r.outcome), int(SaveResult::Outcome::Stock));
        QCOMPARE(r.balance, 50.0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 1);

        // A receipt opened with the automatic issue off, turned on elsewhere.
        auto rw = openWindow(180);
        QVERIFY(QTest::qWaitForWindowActive(rw.get(), kEventWaitMs));
        QCOMPARE(rw->strSysSet1, QStringLiteral("1"));
        PdnFixture::setAuto(true);
        startNew(rw.get(), rec, QStringLiteral("RP"), f.day(20));
        QVERIFY(typeCell(rw.get(), 1, cCode, QStringLiteral("PXF")));
        QVERIFY(typeCell(rw.get(), 1, cQty, QStringLiteral("10")));
        rw->CmdSave->click();
        QVERIFY2(rw->blnSaved, qPrintable(rec.dump()));
        QCOMPARE(f.count(QStringLiteral("select count(*) from System where ScrDocId = 180 and DstDocId = 179")), 1);
        QCOMPARE(f.stock(f.kRaw1, f.day(20)), 191.0);  // 200 - 5 issued - 10 x 2 / 5 by the automatic issue
        QCOMPARE(rw->strSysSet1, QStringLiteral("2"));
    }

    // A quantity typed into an issue is checked by the company's stock and
    // month controls as they are when it is typed: a window opened under
    // "refuse" takes a quantity beyond the balance once the control is off,
    // and one opened without controls refuses it once they are on.
    void gridChecksByTheControlsOfNow()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        QCOMPARE(w->intStkCtrl, 1);
        startNew(w.get(), rec, QStringLiteral("IP"), f.day(10));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX2")));
        PdnFixture::setPrefs(0, 0);
        rec.clear();
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("13")));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(w->intStkCtrl, 0);

        PdnFixture::setPrefs(1, 0);
        QVERIFY(typeCell(w.get(), 2, cCode, QStringLiteral("PX2")));
        // A key beyond the quantity before it is typed: the cursor goes to it.
        rec.clear();
        w->Fg->setFocus();
        w->Fg->setRowCol(2, cRemark);
        QTest::keyClicks(w->Fg, QStringLiteral("x"));
        QCOMPARE(rec.last().text, QStringLiteral("Quantity can not be zero."));
        QVERIFY(!w->txtGrid->isVisible());
        QCOMPARE(w->Fg->col(), cQty);
        rec.clear();
        QVERIFY(!typeCell(w.get(), 2, cQty, QStringLiteral("14")));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than balance Quantity 12.50"));
        QTest::keyClick(focused(), Qt::Key_Escape);
        QApplication::processEvents();

        // The month's control likewise: turned on to refuse after the window opened.
        PdnFixture::setPrefs(0, 3);
        rec.clear();
        QVERIFY(!typeCell(w.get(), 2, cQty, QStringLiteral("1")));
        QCOMPARE(rec.last().text, QStringLiteral("The quantity you are issueing is more than the minimum qty."));
        QCOMPARE(w->intMonthIssueCtrl, 3);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QApplication::processEvents();

        // Controls that can not be read refuse the quantity with a plain message.
        G.cnSys->execScript(QStringLiteral("alter table NewMst rename to NewMstAway"));
        rec.clear();
        QVERIFY(!typeCell(w.get(), 2, cQty, QStringLiteral("1")));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("The company's stock-control setting could not be read, so the quantity "
                                                 "can not be checked. Please enter it again when the database can be "
                                                 "reached."));
        G.cnSys->execScript(QStringLiteral("alter table NewMstAway rename to NewMst"));
        QCOMPARE(w->intMonthIssueCtrl, 3);
    }

    // A document saved or deleted on another computer since it was shown:
    // Edit and Delete show it again (or clear the window) with their
    // messages, and a save or delete over a newer version writes nothing.
    void changedElsewhereSinceShown()
    {
        PdnFixture f;
        MsgRecorder rec;
        const SaveResult first = SavePdnDoc(issueOf(f.kRaw1, 5, f.day(3)));
        QCOMPARE(int(first.outcome), int(SaveResult::Outcome::Saved));
        const qint64 sp = first.spId;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        auto showAndEdit = [&] {
            QVERIFY(w->ShowDocById(sp));
            AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
            w->CmdEdit->setEnabled(true);
            w->CmdEdit->click();
        };
        auto qty = [&] { return Val(GetFldVal(G.cnYear, QStringLiteral("select Qty from SPDet where SPId = ?"), {sp})); };

        // The late Edit: the other computer's 33 is shown, nothing is opened for an edit.
        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(SavePdnDoc(issueOf(f.kRaw1, 33, f.day(3), sp, versionOf(sp))).version, 2);
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdEdit->setEnabled(true);
        rec.clear();
        w->CmdEdit->click();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, QStringLiteral("This document was changed on another computer; it is shown again."));
        QVERIFY(!w->blnEditMode);
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("33.00"));
        QCOMPARE(w->lngDocVer, 2);

        // Saved over on the other computer while it was being edited: the
        // save writes nothing and the document is shown as it stands.
        showAndEdit();
        QVERIFY(w->blnEditMode);
        w->txtRmk->setPlainText(QStringLiteral("only a remark"));
        SavePdnDoc(issueOf(f.kRaw1, 34, f.day(3), sp, versionOf(sp)));
        rec.clear();
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().text, QStringLiteral("This document has been changed on another computer since it was shown. It is "
                                                 "shown again; please make your changes once more."));
        QCOMPARE(qty(), 34.0);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocRmk from SP where SPId = ?"), {sp})), QString());
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("34.00"));
        QVERIFY(!w->blnEditMode);

        // The late Delete: shown again, nothing deleted; under the lock too.
        SavePdnDoc(issueOf(f.kRaw1, 35, f.day(3), sp, versionOf(sp)));
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdDelete->setEnabled(true);
        rec.clear();
        w->CmdDelete->click();
        QCOMPARE(rec.last().text, QStringLiteral("This document was changed on another computer; it is shown again."));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP where SPId = ?"), {sp}), 1);
        QCOMPARE(w->Fg->textMatrix(1, cQty), QStringLiteral("35.00"));
        QCOMPARE(int(DeletePdnDoc(sp, kIssue, versionOf(sp) - 1, true)), int(DeleteOutcome::Stale));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SPDet where SPId = ?"), {sp}), 1);

        // Deleted on the other computer: Edit clears the window; a save of
        // an edit answers that it is gone.
        showAndEdit();
        QVERIFY(w->blnEditMode);
        QCOMPARE(int(DeletePdnDoc(sp, kIssue, versionOf(sp), true)), int(DeleteOutcome::Deleted));
        rec.clear();
        w->CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("Can't save. Somebody else has deleted this record."));
        QCOMPARE(f.count(QStringLiteral("select count(*) from SP")), 0);
        const SaveResult again = SavePdnDoc(issueOf(f.kRaw1, 5, f.day(3)));
        QVERIFY(w->ShowDocById(again.spId));
        QCOMPARE(int(DeletePdnDoc(again.spId, kIssue, again.version, true)), int(DeleteOutcome::Deleted));
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdEdit->setEnabled(true);
        rec.clear();
        w->CmdEdit->click();
        QCOMPARE(rec.last().text, QStringLiteral("This document was deleted on another computer."));
        QCOMPARE(w->lngTrnId, 0);
        QVERIFY(w->txtDocNo->text().isEmpty() || w->Fg->rows() == 2);

        // A receipt saved again rewrites its automatic issue in place: a
        // window showing that issue sees a newer version.
        PdnFixture::setAuto(true);
        PdnDoc rcpt;
        rcpt.docId = kReceipt;
        rcpt.prefix = QStringLiteral("R");
        rcpt.docNo = 1;
        rcpt.date = f.day(4);
        rcpt.lines = {{1, f.kMade, 1, 5, 0, 5, 0, {}}};
        const SaveResult r = SavePdnDoc(rcpt);
        QVERIFY(w->ShowDocById(r.autoSpId));
        rcpt.spId = r.spId;
        rcpt.version = r.version;
        QCOMPARE(int(SavePdnDoc(rcpt).outcome), int(SaveResult::Outcome::Saved));
        AnswerPassword(QLatin1String(PdnFixture::kEditPassword));
        w->CmdEdit->setEnabled(true);
        rec.clear();
        w->CmdEdit->click();
        QCOMPARE(rec.last().text, QStringLiteral("This document was changed on another computer; it is shown again."));
    }

    // Save and Print hands the saved document and the kind to the print dialog.
    void saveAndPrintHandsOver()
    {
        PdnFixture f;
        MsgRecorder rec;
        qint64 printed = 0;
        int kind = 0;
        RegisterWindow(QStringLiteral("RptWIPBill"), [&](const QVariantMap&) {
            printed = G.lngPrnTrnId;
            kind = G.intRptDocId;
            auto* dlg = new QDialog;
            QTimer::singleShot(0, dlg, &QDialog::accept);
            return dlg;
        });
        auto w = openWindow(180);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("RP"), f.day(4));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PXG")));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("2")));
        w->CmdsavePrint->click();
        QVERIFY(w->blnSaved);
        QCOMPARE(printed, f.count(QStringLiteral("select max(SPId) from SP where DocId = 180")));
        QCOMPARE(kind, 180);
        UnregisterWindow(QStringLiteral("RptWIPBill"));
    }

    // Enter typed through a line of every kind of window: the cursor stands
    // only on columns the operator sees (the issue's hidden Qty Rej and Qty
    // Ok, the rate and amount hidden by the setting, the ids), the remark
    // typed and Entered goes on to the next line's code, and the arrow keys
    // keep to the columns shown too.
    void enterWalksOnlyShownColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rateShow");
        QTest::addColumn<QList<int>>("path");
        QTest::addColumn<QString>("amount");
        QTest::newRow("issue") << 179 << 1 << QList<int>{cName, cBal, cQty, cUnit, cRate, cAmt, cRemark, cCode} << "40.00";
        QTest::newRow("issue without rates") << 179 << 2 << QList<int>{cName, cBal, cQty, cUnit, cRemark, cCode} << "0.00";
        QTest::newRow("receipt") << 180 << 1
                                 << QList<int>{cName, cBal, cQty, cUnit, cRej, cOk, cRate, cAmt, cRemark, cCode} << "40.00";
        QTest::newRow("receipt without rates") << 180 << 2
                                               << QList<int>{cName, cBal, cQty, cUnit, cRej, cOk, cRemark, cCode} << "0.00";
        QTest::newRow("issue by bill") << 181 << 1 << QList<int>{bName, bQty, bUnit, bRate, bAmt, bRemark, bCode} << "40.00";
    }
    void enterWalksOnlyShownColumns()
    {
        QFETCH(int, kind);
        QFETCH(int, rateShow);
        QFETCH(QList<int>, path);
        QFETCH(QString, amount);
        PdnFixture f;
        MsgRecorder rec;
        G.cnSet->exec(QStringLiteral("update DocSet set Set1 = ? where NewId = ? and DocId = ?"),
                      {QString::number(rateShow), G.intNewId, kind});
        auto w = openWindow(kind);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("EW"), f.day(3));
        rec.clear();
        const PdnCols& C = w->cols();
        // Keys go only into the window's own grid and editors.
        auto press = [&](const QString& keys, Qt::Key last) {
            for (QChar ch : keys) {
                QWidget* to = focused();
                QVERIFY2(to && w->isAncestorOf(to), "the focus left the window");
                QTest::keyClick(to, ch.toLatin1());
            }
            QWidget* to = focused();
            QVERIFY2(to && w->isAncestorOf(to), "the focus left the window");
            QTest::keyClick(to, last);
            QApplication::processEvents();
        };
        w->Fg->setFocus();
        w->Fg->setRowCol(1, C.code);
        press(QStringLiteral("PX1"), Qt::Key_Return);
        // Values typed where the walk meets them (Space opens the unit's list
        // on its unit, committed again), Enter alone elsewhere.
        const QHash<int, QString> typed{{C.qty, QStringLiteral("10")}, {C.unit, QStringLiteral(" ")}, {C.rej, QStringLiteral("3")},
                                        {C.rate, QStringLiteral("4")}, {C.remark, QStringLiteral("ok")}};
        QList<int> walked;
        for (int i = 0; i < path.size(); ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(focused() == w->Fg, kEventWaitMs);
            const int col = w->Fg->col();
            walked << col;
            QVERIFY2(w->Fg->colWidth(col) > 0, qPrintable(QStringLiteral("hidden column %1 after %2 Enter").arg(col).arg(i + 1)));
            if (i + 1 < path.size())
                press(typed.value(col), Qt::Key_Return);
        }
        QCOMPARE(walked, path);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(w->Fg->row(), 2);
        QCOMPARE(w->Fg->textMatrix(1, C.qty), QStringLiteral("10.00"));
        QCOMPARE(w->Fg->textMatrix(1, C.unitId), QStringLiteral("1"));
        QCOMPARE(w->Fg->textMatrix(1, C.remark), QStringLiteral("ok"));
        QCOMPARE(w->Fg->textMatrix(1, C.amt), amount);
        if (kind == kReceipt)
            QCOMPARE(w->Fg->textMatrix(1, C.ok), QStringLiteral("7.00"));
        else if (kind == kIssue)
            QCOMPARE(w->Fg->textMatrix(1, C.ok), QStringLiteral("10.00"));
        // The arrows: End stops at the remark, Right on it stays, Left from
        // the remark goes back to the last shown column before it.
        press({}, Qt::Key_End);
        QCOMPARE(w->Fg->col(), C.remark);
        press({}, Qt::Key_Right);
        QCOMPARE(w->Fg->col(), C.remark);
        press({}, Qt::Key_Left);
        QCOMPARE(w->Fg->col(), path.at(path.size() - 3));
        press({}, Qt::Key_Home);
        QCOMPARE(w->Fg->col(), C.code);
    }

    // The narration: Enter moves on without a line break, Ctrl+Enter starts a
    // line; what is typed on past it presses no button and saves nothing.
    void narrationByKeys()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(kIssue);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("NR"), f.day(3));
        rec.clear();
        const QString remark = QStringLiteral("First line\nSecond");
        w->txtRmk->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(w->txtRmk->hasFocus(), kEventWaitMs);
        QTest::keyClicks(w->txtRmk, QStringLiteral("First line"));
        QTest::keyClick(w->txtRmk, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(w->txtRmk, QStringLiteral("Second"));
        QCOMPARE(w->txtRmk->toPlainText(), remark);
        QTest::keyClick(w->txtRmk, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->txtRmk->hasFocus(), kEventWaitMs);
        QCOMPARE(w->txtRmk->toPlainText(), remark);
        QWidget* on = focused();
        QVERIFY(on && w->isAncestorOf(on));
        QTest::keyClicks(on, QStringLiteral(" of the issue "));
        QApplication::processEvents();
        QVERIFY(w->blnNewDoc);
        QCOMPARE(w->txtRmk->toPlainText(), remark);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SP where DocPref = 'NR'"))), 0.0);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // Bal Stk: the closing stock at the document date for a product typed by
    // code or chosen by name, in both kinds, and for every line of a saved
    // document shown; a balance that can not be read stays blank.
    void balanceStockColumn()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto w = openWindow(179);
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        startNew(w.get(), rec, QStringLiteral("BS"), f.day(5));
        QVERIFY(typeCell(w.get(), 1, cCode, QStringLiteral("PX2")));
        QCOMPARE(w->Fg->textMatrix(1, cBal), QStringLiteral("12.50"));
        w->Fg->setFocus();
        w->Fg->setRowCol(2, cName);
        QTest::keyClicks(w->Fg, QStringLiteral("t"));
        QTRY_VERIFY_WITH_TIMEOUT(w->CboPrd->isVisible(), kEventWaitMs);
        w->CboPrd->setText(QStringLiteral("test sheet"));
        QTest::keyClick(w->CboPrd, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->CboPrd->isVisible(), kEventWaitMs);
        QCOMPARE(w->Fg->textMatrix(2, cPrdId), QString::number(f.kRaw1));
        QCOMPARE(w->Fg->textMatrix(2, cBal), QStringLiteral("200.00"));
        QVERIFY(typeCell(w.get(), 1, cQty, QStringLiteral("9.5")));
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(w->blnSaved, qPrintable(rec.dump()));
        const qint64 sp = f.count(QStringLiteral("select max(SPId) from SP where DocId = 179"));

        // Shown again: the balances after the issue at its date.
        QVERIFY(w->ShowDocById(sp));
        QCOMPARE(w->Fg->textMatrix(1, cBal), QStringLiteral("3.00"));
        QCOMPARE(w->Fg->textMatrix(2, cBal), QStringLiteral("199.00"));

        // A receipt's line by code reads the same balance.
        auto r = openWindow(180);
        QVERIFY(QTest::qWaitForWindowActive(r.get(), kEventWaitMs));
        startNew(r.get(), rec, QStringLiteral("BR"), f.day(6));
        QVERIFY(typeCell(r.get(), 1, cCode, QStringLiteral("px2")));
        QCOMPARE(r->Fg->textMatrix(1, cBal), QStringLiteral("3.00"));

        // The stock can not be read: said once, and no figure shown.
        G.cnYear->execScript(QStringLiteral("alter table OpStk rename to OpStkAway"));
        rec.clear();
        QVERIFY(typeCell(r.get(), 2, cCode, QStringLiteral("PXG")));
        QCOMPARE(r->Fg->textMatrix(2, cPrdId), QString::number(f.kMade2));
        QCOMPARE(r->Fg->textMatrix(2, cBal), QString());
        QVERIFY(!rec.isEmpty());
        rec.clear();
        QApplication::setActiveWindow(w.get());
        QVERIFY(w->ShowDocById(sp));
        G.cnYear->execScript(QStringLiteral("alter table OpStkAway rename to OpStk"));
        QCOMPARE(w->Fg->textMatrix(1, cPrdId), QString::number(f.kRaw2));
        QCOMPARE(w->Fg->textMatrix(1, cBal), QString());
        QCOMPARE(w->Fg->textMatrix(2, cBal), QString());
        QCOMPARE(rec.count(), 1);
    }

    // Two production windows at once keep the kinds they were opened with;
    // each menu item brings back the open window of its own kind.
    void windowsKeepTheirKinds()
    {
        PdnFixture f;
        MsgRecorder rec;
        auto issue = openWindow(179);
        auto receipt = openWindow(180);
        QCOMPARE(issue->kind(), 179);
        QCOMPARE(receipt->kind(), 180);
        G.intPdnDocId = 180;
        QApplication::setActiveWindow(issue.get());
        QVERIFY(QTest::qWaitForWindowActive(issue.get(), kEventWaitMs));
        startNew(issue.get(), rec, QStringLiteral("K"), f.day(1));
        QVERIFY(typeCell(issue.get(), 1, cCode, QStringLiteral("PX1")));
        QVERIFY(typeCell(issue.get(), 1, cQty, QStringLiteral("1")));
        issue->CmdSave->click();
        QVERIFY(issue->blnSaved);
        QCOMPARE(f.count(QStringLiteral("select DocId from SP")), 179);

        issue.reset();
        receipt.reset();
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        QWidget* a = main.OpenMenuItem(QStringLiteral("mnuIsuProd1"));
        QVERIFY(qobject_cast<frmIsuRecPdn*>(a));
        // The other item opens a window of its own kind beside it.
        QWidget* b = main.OpenMenuItem(QStringLiteral("mnuRecProd1"));
        QVERIFY(b != a);
        QCOMPARE(qobject_cast<frmIsuRecPdn*>(a)->kind(), 179);
        QCOMPARE(qobject_cast<frmIsuRecPdn*>(b)->kind(), 180);
        QCOMPARE(main.OpenMenuItem(QStringLiteral("mnuIsuProd1")), a);
        // It opens at its designed size, not as a bare title bar.
        QVERIFY2(a->parentWidget()->height() > 300 && a->height() > 300, qPrintable(QString::number(a->height())));
        QCOMPARE(main.OpenMenuItem(QStringLiteral("mnuRecProd1")), b);
        // Gone without the quit question each window would ask.
        for (QMdiSubWindow* s : main.mdiArea()->subWindowList())
            delete s;
    }
};

QV_TEST_MAIN(TestProduction)
#include "tst_Production.moc"

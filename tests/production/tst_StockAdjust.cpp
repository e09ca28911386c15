// Shortage and excess of stock, the opening stock of the store and of
// parties, and their print dialog: what the saves write and how balances
// follow, the windows driven by keys, the printed document, and documents
// saved or deleted on another computer since they were shown.
#include "core/Context.h"
#include "admin/Installation.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "core/SettingsGate.h"
#include "core/WindowRegistry.h"
#include "engine/PartyStock.h"
#include "engine/Stock.h"
#include "engine/UtilHelpers.h"
#include "masters/AddPrdMst.h"
#include "masters/MastersFixture.h"
#include "platform/report/ReportControl.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "production/FrmOpStkWIP.h"
#include "records/FrmOpStkWIPDoc.h"
#include "production/FrmShortStk.h"
#include "records/FrmShortStkDoc.h"
#include "production/FrmShortStkGrid.h"
#include "production/FrmShortStkWindows.h"
#include "reports/ReportWindows.h"
#include "reports/RptStock.h"
#include "support/FocusKeys.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/ReportCapture.h"
#include "support/Waits.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace ui;
namespace C = stkgrid;

namespace {

double closing(qint64 prd, const QDate& day) { return GetOpClStk(G.dtFrDt, day, prd, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId); }

double partyClosing(qint64 prd, qint64 party)
{
    return GetPrtyOpClStk(G.dtFrDt, G.dtFrDt, prd, G.cnYear, QStringLiteral("CL"), G.intNewId, G.intOldId, party);
}

QString prdCode(qint64 id) { return Str(GetFldVal(G.cnMst, QStringLiteral("select PrdCode from PrdMst where PrdId = ?"), {id})); }

// A quantity of the product as the windows show it: with its decimals.
QString qtyText(qint64 prd, double qty) { return FormatDec(qty, GetPrdQtyDec(prd, G.cnMst)); }

void setNewRes1Char7(const QString& c)
{
    const QString res = Str(GetFldVal(G.cnSys, QStringLiteral("select NewRes1 from NewMst where NewId = ?"), {G.intNewId}));
    G.cnSys->exec(QStringLiteral("update NewMst set NewRes1 = ? where NewId = ?"),
                  {res.leftJustified(48, QLatin1Char('0')).replace(6, 1, c), G.intNewId});
}

void activate(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
}

// Types text on a grid cell: the first key opens the cell's editor, the rest
// goes to the editor, Enter commits.
void typeCell(FlexGrid* fg, int row, int col, const QString& text, bool enter = true)
{
    fg->setFocus();
    fg->setRowCol(row, col);
    QApplication::processEvents();
    QTest::keyClick(fg, text.at(0).toLatin1());
    for (int i = 1; i < text.size(); ++i)
        QTest::keyClick(FocusForKeys(), text.at(i).toLatin1());
    if (enter)
        QTest::keyClick(FocusForKeys(), Qt::Key_Return);
    QApplication::processEvents();
}

// Picks or types a name in a list column: the first key opens the list over
// the cell, the name goes into its box, Enter commits.
void typeList(FlexGrid* fg, int row, int col, ComboBox* list, const QString& text)
{
    fg->setFocus();
    fg->setRowCol(row, col);
    QApplication::processEvents();
    QTest::keyClick(fg, text.at(0).toLatin1());
    QApplication::processEvents();
    list->hidePopup();
    list->setEditText(text);
    QTest::keyClick(list, Qt::Key_Return);
    QApplication::processEvents();
}

int countOf(const QString& sql, const QVariantList& params = {}) { return int(Val(GetFldVal(G.cnYear, sql, params))); }

using ScreenCapture = Captured;

}  // namespace

class TestStockAdjust : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
    qint64 p1 = 0, p2 = 0, p3 = 0;

    QDate day(int n) const { return G.dtFrDt.addDays(n); }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>();
        RegisterStockAdjustWindows();
        RegisterReportWindows();
        for (const QString& name : QDir(SourceTemplateDir()).entryList({QStringLiteral("*.rpt")}))
            QFile::copy(SourceTemplateDir() + QLatin1Char('/') + name, QDir(G.strAppPath).filePath(name));
        auto rs = G.cnMst->query(QStringLiteral("select PrdId from PrdMst where NewId = ? and PrdGrpId = "
                                                "(select min(PrdGrpId) from PrdMst where NewId = ?) order by PrdId limit 3"),
                                 {G.intNewId, G.intNewId});
        QVERIFY(rs.next());
        p1 = rs.lng(QStringLiteral("PrdId"));
        QVERIFY(rs.next());
        p2 = rs.lng(QStringLiteral("PrdId"));
        QVERIFY(rs.next());
        p3 = rs.lng(QStringLiteral("PrdId"));
        admin::SetEdtDelPassword(inst->folder(), G.intNewId, QString());
    }
    void cleanupTestCase() { inst.reset(); }

    // The menu items open the windows: the shortage and excess windows and
    // the store opening stock once each, the party opening stock anew per click.
    void menuItemsOpenTheWindows()
    {
        MsgRecorder rec;
        MDIInv main;
        main.show();
        GrantAllMenus(&main);
        for (const char* m : {"mnuShrtStk1", "mnuExStk1", "mnuOpStkStore1", "mnuOpStkPrty1"})
            QVERIFY2(main.menuAction(QLatin1String(m))->isEnabled(), m);
        QWidget* shortage = main.OpenMenuItem(QStringLiteral("mnuShrtStk1"));
        QVERIFY(qobject_cast<FrmShortStk*>(shortage));
        QCOMPARE(main.OpenMenuItem(QStringLiteral("mnuShrtStk1")), shortage);
        auto* excess = qobject_cast<FrmShortStk*>(main.OpenMenuItem(QStringLiteral("mnuExStk1")));
        QVERIFY(excess && excess->docId() == 83);
        auto* store = qobject_cast<FrmOpStkWIP*>(main.OpenMenuItem(QStringLiteral("mnuOpStkStore1")));
        QVERIFY(store);
        QCOMPARE(store->intDecide(), 1);
        QVERIFY(!store->TxtParty->isVisible());
        auto* party = qobject_cast<FrmOpStkWIP*>(main.OpenMenuItem(QStringLiteral("mnuOpStkPrty1")));
        QVERIFY(party && party != store);
        QCOMPARE(party->intDecide(), 2);
        QVERIFY(party->TxtParty->isVisible());
        QCOMPARE(main.OpenMenuItem(QStringLiteral("mnuOpStkStore1")), static_cast<QWidget*>(store));
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    // ---- shortage and excess as data

    void shortageAndExcessMoveTheBalanceOnTheirDates()
    {
        const double before = closing(p1, G.dtToDt);
        stkadj::Draft s{82, 0, QStringLiteral("SH"), 1, day(10), {{1, p1, 5, 1, 12.5}}};
        QCOMPARE(stkadj::Save(s), stkadj::SaveResult::Saved);
        stkadj::Draft e{83, 0, QStringLiteral("EX"), 1, day(20), {{1, p1, 3, 1, 10}}};
        QCOMPARE(stkadj::Save(e), stkadj::SaveResult::Saved);
        QCOMPARE(closing(p1, day(9)) - closing(p1, day(10)), 5.0);
        QCOMPARE(closing(p1, day(20)) - closing(p1, day(19)), 3.0);
        QCOMPARE(closing(p1, G.dtToDt), before - 2);
        // Stored positive under their kinds, with no document header or register row.
        QCOMPARE(countOf(QStringLiteral("select count(*) from SF2 where SF1Id = ? and Qty = 5"), {s.sf1Id}), 1);
        QCOMPARE(countOf(QStringLiteral("select count(*) from MdlsDefM where EngnFrTrnId = ? and EngnId = 2"), {s.sf1Id}), 0);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select SttsId || '|' || SF1Ext || '|' || DocId from SF1 where SF1Id = ?"),
                               {s.sf1Id})),
                 QStringLiteral("0| |82"));
        stkadj::Delete(s.sf1Id, s.version);
        stkadj::Delete(e.sf1Id, e.version);
        QCOMPARE(closing(p1, G.dtToDt), before);
        QCOMPARE(countOf(QStringLiteral("select count(*) from SF2 where SF1Id in (?, ?)"), {s.sf1Id, e.sf1Id}), 0);
    }

    void numbersFollowTheSeriesOfPrefixAndKind()
    {
        stkadj::Draft a{82, 0, QStringLiteral("Ns"), 1, day(1), {{1, p1, 1, 1, 1}}};
        stkadj::Save(a);
        QCOMPARE(stkadj::NextNo(82, QStringLiteral(" NS ")), 2.0);  // case and blanks share the series
        QCOMPARE(stkadj::NextNo(83, QStringLiteral("NS")), 1.0);    // another kind has its own
        // A number taken meanwhile moves on to the next free one; the prefix is kept as typed.
        stkadj::Draft b{82, 0, QStringLiteral("ns "), 1, day(2), {{1, p2, 2, 1, 1}}};
        stkadj::Save(b);
        QCOMPARE(b.docNo, 2.0);
        QCOMPARE(Str(GetFldVal(G.cnYear, QStringLiteral("select DocPrefix from SF1 where SF1Id = ?"), {b.sf1Id})),
                 QStringLiteral("ns "));
        QCOMPARE(stkadj::FindNo(82, QStringLiteral("NS"), 2), b.sf1Id);
        // Editing keeps key, prefix and number and replaces the lines.
        stkadj::Draft edit{82, b.sf1Id, QStringLiteral("XX"), 99, day(3), {{1, p1, 4, 1, 2}, {2, p2, 6, 1, 3}}, b.version};
        QCOMPARE(stkadj::Save(edit), stkadj::SaveResult::Saved);
        const auto saved = stkadj::Read(b.sf1Id, 82);
        QVERIFY(saved);
        QCOMPARE(saved->prefix, QStringLiteral("ns "));
        QCOMPARE(saved->docNo, 2.0);
        QCOMPARE(saved->date, day(3));
        QCOMPARE(saved->lines.size(), 2);
        QCOMPARE(saved->lines.at(1).qty, 6.0);
        // An edited document deleted meanwhile writes nothing.
        QCOMPARE(stkadj::Delete(edit.sf1Id, edit.version), stkadj::SaveResult::Saved);
        const int lines = countOf(QStringLiteral("select count(*) from SF2"));
        QCOMPARE(stkadj::Save(edit), stkadj::SaveResult::Gone);
        QCOMPARE(countOf(QStringLiteral("select count(*) from SF2")), lines);
        QVERIFY(!stkadj::Read(b.sf1Id, 82));
        stkadj::Delete(a.sf1Id, a.version);
    }

    // ---- the shortage window

    void shortageWindowEntersSavesShowsAndDeletes()
    {
        MsgRecorder rec;
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Shortage of Stock"));
        QVERIFY(!w->Fg->isEnabled());
        w->TxtDocPrefix->setText(QStringLiteral("WS"));
        rec.answer(vbYes);  // "Do you want to add new record?"
        w->CmdNewClick();
        QVERIFY(w->blnNewDoc);
        QCOMPARE(w->TxtDocNo->text(), QStringLiteral("1"));
        w->DTPDate->setValue(day(30));
        const double before = closing(p1, G.dtToDt);

        // A code that is no product is refused; a product's code (any case) fills the line.
        typeCell(w->Fg, 1, C::Code, QStringLiteral("ZZZ"));
        QCOMPARE(rec.last().text, QStringLiteral("There is no product with this code!"));
        QVERIFY(w->txtGrid->isVisible());
        w->txtGrid->hide();
        typeCell(w->Fg, 1, C::Code, prdCode(p1).toLower());
        QCOMPARE(w->Fg->textMatrix(1, C::PrdId), QString::number(p1));
        QCOMPARE(w->Fg->textMatrix(1, C::Qty), qtyText(p1, 1));
        QCOMPARE(w->Fg->rows(), 3);
        QCOMPARE(w->Fg->textMatrix(2, 0), QStringLiteral("2"));
        // Typing beyond the quantity needs a quantity.
        typeCell(w->Fg, 1, C::Qty, QStringLiteral("5"));
        // A rate typed with three decimals is rounded before the amount is
        // taken from it: 5 x 4.01, not 5 x 4.006.
        typeCell(w->Fg, 1, C::Rate, QStringLiteral("4.006"));
        QCOMPARE(w->Fg->textMatrix(1, C::Rate), QStringLiteral("4.01"));
        QCOMPARE(w->Fg->textMatrix(1, C::Amount), QStringLiteral("20.05"));
        typeCell(w->Fg, 1, C::Rate, QStringLiteral("4"));
        QCOMPARE(w->Fg->textMatrix(1, C::Rate), QStringLiteral("4.00"));
        QCOMPARE(w->Fg->textMatrix(1, C::Amount), QStringLiteral("20.00"));
        typeCell(w->Fg, 1, C::Amount, QStringLiteral("30"));
        QCOMPARE(w->Fg->textMatrix(1, C::Rate), QStringLiteral("6.00"));
        // The amount ends the line: Enter on it, typed or not, goes on to the
        // next line's code.
        QTRY_COMPARE_WITH_TIMEOUT(w->Fg->row(), 2, kEventWaitMs);
        QCOMPARE(w->Fg->col(), int(C::Code));
        w->Fg->setRowCol(1, C::Amount);
        QTest::keyClick(w->Fg, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w->Fg->row(), 2, kEventWaitMs);
        QCOMPARE(w->Fg->col(), int(C::Code));
        // A unit that is no unit keeps the list open; a unit by its short name (any case) is taken.
        typeList(w->Fg, 1, C::Unit, w->CmbUnit, QStringLiteral("ZZ"));
        QCOMPARE(rec.last().text, QStringLiteral("The following Unit not found in master.\nZZ"));
        QVERIFY(w->CmbUnit->isVisible());
        const qint64 kg = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select UnitId from UnitMst where UnitSName = 'Kg'"))));
        QVERIFY(kg > 0);
        w->CmbUnit->setEditText(QStringLiteral("kg"));
        QTest::keyClick(w->CmbUnit, Qt::Key_Return);
        QApplication::processEvents();
        QCOMPARE(w->Fg->textMatrix(1, C::UnitId), QString::number(kg));
        QVERIFY(!w->CmbUnit->isVisible());
        // A second line by name, then emptied again: the line goes.
        const QString name2 = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {p2}));
        typeList(w->Fg, 2, C::Name, w->cmbPrd, name2.toUpper());
        QCOMPARE(w->Fg->textMatrix(2, C::PrdId), QString::number(p2));
        QCOMPARE(w->Fg->rows(), 4);
        typeCell(w->Fg, 2, C::Code, QStringLiteral("x"), false);
        w->txtGrid->setText(QString());
        QTest::keyClick(w->txtGrid, Qt::Key_Return);
        QCOMPARE(w->Fg->rows(), 3);

        // Save and Print prints the document just saved, though the window is cleared.
        rec.clear();
        qint64 printed = -1;
        WhenModal(QStringLiteral("RptStock"), [&printed](QDialog* d) {
            printed = qobject_cast<RptStock*>(d)->documentToPrint();
            d->reject();
        });
        w->CmdsavePrint->click();
        QCOMPARE(rec.messages().first().text, QStringLiteral("Record Saved."));
        QVERIFY(w->blnSaved);
        const qint64 saved = w->lngTemp;
        QCOMPARE(printed, saved);
        QVERIFY(saved > 0);
        QCOMPARE(closing(p1, G.dtToDt), before - 5);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Rate from SF2 where SF1Id = ?"), {saved})), 6.0);
        QCOMPARE(qint64(Val(GetFldVal(G.cnYear, QStringLiteral("select UnitId from SF2 where SF1Id = ?"), {saved}))), kg);
        QVERIFY(!w->CmdPrint->isEnabled());
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("WS"));  // the latest prefix proposed again

        // Found again by its number; deleted under the (empty) edit password.
        w->TxtDocNo->setText(QStringLiteral("1"));
        QVERIFY(w->ValidateDocNo());
        QCOMPARE(w->lngSF1Id, saved);
        QCOMPARE(w->Fg->textMatrix(1, C::Qty), qtyText(p1, 5));
        AnswerPassword(QString());
        rec.answer(vbYes);  // "Are you sure to delete the bill?"
        w->CmdDelete->click();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to delete the bill?"));
        QCOMPARE(closing(p1, G.dtToDt), before);
        QCOMPARE(countOf(QStringLiteral("select count(*) from SF1 where SF1Id = ?"), {saved}), 0);
    }

    // Search opens the voucher look-up; the voucher clicked there and
    // confirmed is shown, and the window lives on.
    void searchShowsTheChosenVoucher()
    {
        MsgRecorder rec;
        stkadj::Draft a{82, 0, QStringLiteral("SR"), 1, day(5), {{1, p1, 1, 1, 1}}};
        stkadj::Draft b{82, 0, QStringLiteral("SR"), 2, day(6), {{1, p2, 2, 1, 1}}};
        stkadj::Save(a);
        stkadj::Save(b);
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        WhenModal(QStringLiteral("frmSearchStk"), [&b](QDialog* dlg) {
            auto* list = dlg->findChild<ui::ListView*>(QStringLiteral("lvwDoc"));
            for (int r = 0; r < list->rows(); ++r)
                if (list->text(r, 2) == QString::number(b.sf1Id))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->topLevelItem(r)).center());
            dlg->findChild<QPushButton*>(QStringLiteral("cmdDoc0"))->click();
        });
        QTest::mouseClick(w->CmdSearch, Qt::LeftButton);
        QCOMPARE(w->lngSF1Id, b.sf1Id);
        QCOMPARE(w->TxtDocNo->text(), QStringLiteral("2"));
        QVERIFY(w->isVisible());
        stkadj::Delete(a.sf1Id, a.version);
        stkadj::Delete(b.sf1Id, b.version);
    }

    void savingRefusesEmptyDocumentsAndStepsThroughTheSeries()
    {
        MsgRecorder rec;
        stkadj::Draft a{82, 0, QStringLiteral("ST"), 1, day(5), {{1, p1, 1, 1, 1}}};
        stkadj::Draft b{82, 0, QStringLiteral("ST"), 2, day(6), {{1, p2, 2, 1, 1}}};
        stkadj::Save(a);
        stkadj::Save(b);
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        w->TxtDocPrefix->setText(QStringLiteral("st"));
        w->TxtDocNo->clear();
        w->CmdUpClick();
        QCOMPARE(w->lngSF1Id, a.sf1Id);
        w->CmdUpClick();
        QCOMPARE(w->lngSF1Id, b.sf1Id);
        w->CmdUpClick();
        QCOMPARE(rec.last().text, QStringLiteral("Last record of the series"));
        QCOMPARE(w->lngSF1Id, b.sf1Id);
        // Deleting the shown document keeps the series of its prefix open without it.
        AnswerPassword(QString());
        rec.answer(vbYes);
        w->CmdDelete->click();
        QVERIFY(!stkadj::Read(b.sf1Id, 82));
        QVERIFY(w->blnBrowseOpen);
        w->CmdDownClick();
        QCOMPARE(w->lngSF1Id, a.sf1Id);
        // A free number declined in the cleared window: the number goes, the
        // series stays for the next New.
        w->CmdCancelClick();
        w->TxtDocPrefix->setText(QStringLiteral("ST"));
        w->TxtDocNo->setText(QStringLiteral("9"));
        rec.answer(vbNo);
        QVERIFY(!w->ValidateDocNo());
        QCOMPARE(w->TxtDocPrefix->text(), QStringLiteral("ST"));
        QCOMPARE(w->TxtDocNo->text(), QString());
        // A new document without lines is refused and nothing is written.
        w->CmdCancelClick();
        w->TxtDocPrefix->setText(QStringLiteral("ST"));
        rec.answer(vbYes);
        w->CmdNewClick();
        QCOMPARE(w->TxtDocNo->text(), QStringLiteral("2"));
        rec.clear();
        w->CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please select at least one product."));
        QVERIFY(!w->blnSaved);
        QCOMPARE(stkadj::FindNo(82, QStringLiteral("ST"), 2), 0);
        stkadj::Delete(a.sf1Id, a.version);
        stkadj::Delete(b.sf1Id, b.version);
    }

    void quickCreationThatGivesNoProductRefusesTheLine()
    {
        MsgRecorder rec;
        auto* w = new FrmExcsStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        QCOMPARE(w->objectName(), QStringLiteral("FrmExcsStk"));
        w->TxtDocPrefix->setText(QStringLiteral("QE"));
        rec.answer(vbYes);
        w->CmdNewClick();
        auto previous = SetPrdGroupPicker([](const db::ConnPtr&, int) { return qint64(0); });
        rec.answer(vbNo);   // the library: "Do you want to add new product?"
        rec.answer(vbYes);  // the window: "Do you want to add in master?" -- but no group is chosen
        typeList(w->Fg, 1, C::Name, w->cmbPrd, QStringLiteral("Brand New Widget"));
        QVERIFY(rec.last().text.contains(QStringLiteral("Do you want to add in master?")));
        QVERIFY(w->Fg->textMatrix(1, C::PrdId).isEmpty());
        QVERIFY(w->cmbPrd->isVisible());
        QCOMPARE(stkgrid::PrdIdByName(QStringLiteral("Brand New Widget")), 0);
        // With a group the product is made and the line takes it (excess: quantity "1").
        const qint64 group = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select min(PrdGrpId) from PrdGrpMst where NewId = ?"),
                                                  {G.intNewId})));
        SetPrdGroupPicker([group](const db::ConnPtr&, int) { return group; });
        rec.answer(vbNo);
        rec.answer(vbYes);
        w->cmbPrd->hidePopup();
        w->cmbPrd->setEditText(QStringLiteral("Brand New Widget"));
        QTest::keyClick(w->cmbPrd, Qt::Key_Return);
        QApplication::processEvents();
        SetPrdGroupPicker(previous);
        const qint64 made = stkgrid::PrdIdByName(QStringLiteral("Brand New Widget"));
        QVERIFY(made > 0);
        QCOMPARE(w->Fg->textMatrix(1, C::PrdId), QString::number(made));
        QCOMPARE(w->Fg->textMatrix(1, C::Qty), QStringLiteral("1.00"));
        // Leaving the list without Enter takes the name too, and the cursor stays.
        const QString name2 = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {p2}));
        w->Fg->setFocus();
        w->Fg->setRowCol(2, C::Name);
        QApplication::processEvents();
        QTest::keyClick(w->Fg, 'x');
        QApplication::processEvents();
        w->cmbPrd->hidePopup();
        w->cmbPrd->setEditText(name2);
        w->Fg->setFocus();
        QApplication::processEvents();
        QCOMPARE(w->Fg->textMatrix(2, C::PrdId), QString::number(p2));
        QCOMPARE(w->Fg->textMatrix(2, C::Name), name2);
        QCOMPARE(w->Fg->col(), int(C::Name));
        QVERIFY(!w->cmbPrd->isVisible());
        w->CmdCancelClick();
    }

    // A shortage saved or deleted on another computer since it was shown:
    // Edit and Delete show it as it stands (or clear the window) with their
    // messages; a save or delete over a newer version writes nothing.
    void stockAdjustmentChangedElsewhereSinceShown()
    {
        MsgRecorder rec;
        stkadj::Draft a{82, 0, QStringLiteral("VR"), 1, day(7), {{1, p1, 5, 1, 2}}};
        QCOMPARE(stkadj::Save(a), stkadj::SaveResult::Saved);
        QCOMPARE(a.version, 1);
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        auto other = [&](double qty) {
            stkadj::Draft b{82, a.sf1Id, QStringLiteral("VR"), 1, day(7), {{1, p1, qty, 1, 2}}, *stkadj::CurrentVersion(a.sf1Id)};
            QCOMPARE(stkadj::Save(b), stkadj::SaveResult::Saved);
        };
        auto qty = [&] { return Val(GetFldVal(G.cnYear, QStringLiteral("select Qty from SF2 where SF1Id = ?"), {a.sf1Id})); };

        // The late Edit: the other computer's 33 is shown, nothing opened for an edit.
        QVERIFY(w->ShowDocById(a.sf1Id));
        other(33);
        AnswerPassword(QString());
        w->CmdEdit->setEnabled(true);
        rec.clear();
        w->CmdEdit->click();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, QStringLiteral("This document was changed on another computer; it is shown again."));
        QVERIFY(!w->editable());
        QCOMPARE(w->Fg->textMatrix(1, C::Qty), qtyText(p1, 33));

        // Saved over while it was being edited: nothing written, shown again.
        AnswerPassword(QString());
        w->CmdEdit->click();
        QVERIFY(w->editable());
        activate(w);  // after the password dialog
        typeCell(w->Fg, 1, C::Qty, QStringLiteral("6"));
        QCOMPARE(Val(w->Fg->textMatrix(1, C::Qty)), 6.0);
        other(34);
        rec.clear();
        w->CmdSave->click();
        QVERIFY(!w->blnSaved);
        QCOMPARE(rec.last().text, QStringLiteral("This document has been changed on another computer since it was shown. It is "
                                                 "shown again; please make your changes once more."));
        QCOMPARE(qty(), 34.0);
        QCOMPARE(w->Fg->textMatrix(1, C::Qty), qtyText(p1, 34));
        QVERIFY(!w->editable());

        // The late Delete: shown again, nothing deleted; under the lock too.
        other(35);
        AnswerPassword(QString());
        w->CmdDelete->setEnabled(true);
        rec.clear();
        w->CmdDelete->click();
        QCOMPARE(rec.last().text, QStringLiteral("This document was changed on another computer; it is shown again."));
        QCOMPARE(qty(), 35.0);
        const qint64 now = *stkadj::CurrentVersion(a.sf1Id);
        QCOMPARE(stkadj::Delete(a.sf1Id, now - 1), stkadj::SaveResult::Stale);
        QCOMPARE(qty(), 35.0);

        // Deleted elsewhere: Delete clears the window and deletes nothing else.
        QCOMPARE(stkadj::Delete(a.sf1Id, now), stkadj::SaveResult::Saved);
        AnswerPassword(QString());
        w->CmdDelete->setEnabled(true);
        rec.clear();
        w->CmdDelete->click();
        QCOMPARE(rec.last().text, QStringLiteral("This document was deleted on another computer."));
        QCOMPARE(w->lngSF1Id, 0);
        QCOMPARE(stkadj::Delete(a.sf1Id, now), stkadj::SaveResult::Gone);
    }

    // The opening stock saved on another computer since Show: the save
    // writes nothing and the rows are shown as they stand.
    void openingStockChangedSinceShow()
    {
        MsgRecorder rec;
        const opstk::Owner store{false, 0};
        const auto keys = opstk::Save(store, {{0, 1, p2, 10, 1, 5}}, {}).keys;
        auto* w = new FrmOpStkWIP;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setIntDecide(1);
        activate(w);
        w->CmdShowClick();
        int row = 0;
        for (int r = 1; r < w->Fg->rows(); ++r)
            if (qint64(Val(w->Fg->textMatrix(r, C::Key))) == keys.at(0))
                row = r;
        QVERIFY(row > 0);
        // Another computer saves the row; this one changes its quantity too.
        opstk::Save(store, {{keys.at(0), 1, p2, 12, 1, 5}}, {});
        typeCell(w->Fg, row, C::Qty, QStringLiteral("20"));
        rec.clear();
        w->CmdSaveClick();
        QCOMPARE(rec.last().text, QStringLiteral("This document has been changed on another computer since it was shown. It is "
                                                 "shown again; please make your changes once more."));
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Qty from OpStk where OpStkId = ?"), {keys.at(0)})), 12.0);
        QCOMPARE(Val(w->Fg->textMatrix(row, C::Qty)), 12.0);
        // Shown again, it saves.
        typeCell(w->Fg, row, C::Qty, QStringLiteral("20"));
        rec.clear();
        w->CmdSaveClick();
        QCOMPARE(rec.last().text, QStringLiteral("Records Saved."));
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Qty from OpStk where OpStkId = ?"), {keys.at(0)})), 20.0);
        opstk::Save(store, {}, {keys.at(0)});
    }

    // The opening stock window reads its duplicate check's setting at load:
    // when it can not, it is not opened.
    void openingStockWithoutItsSettingIsNotOpened()
    {
        MsgRecorder rec;
        G.cnSys->execScript(QStringLiteral("alter table NewMst rename to NewMstAway"));
        QWidget* w = CreateRegisteredWindow(QStringLiteral("FrmOpStkWIP"), {{QStringLiteral("intDecide"), 1}});
        G.cnSys->execScript(QStringLiteral("alter table NewMstAway rename to NewMst"));
        QVERIFY(!w);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, QStringLiteral("This window could not read its settings from the database and is not "
                                                 "opened. Please open it again when the database can be reached."));
        std::unique_ptr<QWidget> again(CreateRegisteredWindow(QStringLiteral("FrmOpStkWIP"), {{QStringLiteral("intDecide"), 1}}));
        QVERIFY(again);
    }

    // An opening stock window whose lists can not be read (a table gone under
    // the read, as in an outage) is not opened: one plain message, the
    // database's words in the log. The store's window reads no party list.
    void openingStockWithoutItsListsIsNotOpened_data()
    {
        QTest::addColumn<int>("decide");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("opens");
        QTest::newRow("store, units") << 1 << "UnitMst" << false;
        QTest::newRow("party, accounts") << 2 << "ActMst" << false;
        QTest::newRow("party, units") << 2 << "UnitMst" << false;
        QTest::newRow("store, accounts") << 1 << "ActMst" << true;
    }
    void openingStockWithoutItsListsIsNotOpened()
    {
        QFETCH(int, decide);
        QFETCH(QString, table);
        QFETCH(bool, opens);
        MsgRecorder rec;
        G.cnMst->execScript(QStringLiteral("alter table %1 rename to %1Away").arg(table));
        if (!opens)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("FrmOpStkWIP not opened: .*%1").arg(table),
                                                                  QRegularExpression::CaseInsensitiveOption |
                                                                      QRegularExpression::DotMatchesEverythingOption));
        QPointer<QWidget> w = CreateRegisteredWindow(QStringLiteral("FrmOpStkWIP"), {{QStringLiteral("intDecide"), decide}});
        std::unique_ptr<QWidget> owned(w.data());
        G.cnMst->execScript(QStringLiteral("alter table %1Away rename to %1").arg(table));
        if (opens) {
            QVERIFY(w);
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            return;
        }
        QVERIFY(!w);
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        QCOMPARE(rec.last().text, ListsUnreadableText());
        // Once they can be read the window opens with them.
        rec.clear();
        std::unique_ptr<QWidget> again(CreateRegisteredWindow(QStringLiteral("FrmOpStkWIP"), {{QStringLiteral("intDecide"), decide}}));
        auto* o = qobject_cast<FrmOpStkWIP*>(again.get());
        QVERIFY(o);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QVERIFY(o->CmbUnit->count() > 0);
        QCOMPARE(o->CboParty->count() > 0, decide == 2);
    }

    // ---- opening stock as data

    void openingStockSaveRewritesAddsAndDeletesWithinItsOwner()
    {
        const opstk::Owner store{false, 0};
        const double before = closing(p3, G.dtFrDt);
        const auto keys = opstk::Save(store, {{0, 1, p3, 10, 1, 5}, {0, 2, p3, 4, 1, 5}}, {}).keys;
        QCOMPARE(keys.size(), 2);
        QCOMPARE(closing(p3, G.dtFrDt), before + 14);
        // One line rewritten in place, the other removed.
        opstk::Save(store, {{keys.at(0), 1, p3, 12, 1, 6}}, {keys.at(1)});
        QCOMPARE(closing(p3, G.dtFrDt), before + 12);
        QCOMPARE(Val(GetFldVal(G.cnYear, QStringLiteral("select Qty from OpStk where OpStkId = ?"), {keys.at(0)})), 12.0);
        // A party's rows: its balance moves, the store's does not; a key of
        // another owner is never rewritten or deleted.
        const qint64 party = 31;
        const double partyBefore = partyClosing(p3, party);
        const auto pk = opstk::Save({true, party}, {{0, 1, p3, 7, 1, 2}}, {keys.at(0)}).keys;
        QCOMPARE(partyClosing(p3, party), partyBefore + 7);
        QCOMPARE(closing(p3, G.dtFrDt), before + 12);
        QCOMPARE(countOf(QStringLiteral("select count(*) from OpStkPrty where OpStkPrtyId = ? and ActId = ? and DocId = 85 "
                                        "and RefId = '1'"),
                         {pk.at(0), party}),
                 1);
        opstk::Save({true, 32}, {{pk.at(0), 1, p3, 99, 1, 2}}, {pk.at(0)});
        QCOMPARE(partyClosing(p3, party), partyBefore + 7);
        // Clean up.
        opstk::Save(store, {}, {keys.at(0)});
        opstk::Save({true, party}, {}, {pk.at(0)});
        G.cnYear->exec(QStringLiteral("delete from OpStkPrty where ActId = 32 and PrdId = ? and Qty = 99"), {p3});
        QCOMPARE(closing(p3, G.dtFrDt), before);
    }

    // ---- the opening stock window

    void storeOpeningShowEditSave()
    {
        MsgRecorder rec;
        setNewRes1Char7(QStringLiteral("1"));
        auto* w = new FrmOpStkWIP;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setIntDecide(1);
        activate(w);
        QVERIFY(!w->TxtParty->isVisible());
        QVERIFY(!w->CmdSave->isEnabled());
        // The group of the test products.
        const qint64 grp = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpId from PrdMst where PrdId = ?"), {p1})));
        const qint64 mn = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpMnId from PrdGrpMst where PrdGrpId = ?"), {grp})));
        w->cboMnGrp->setCurrentIndex(w->cboMnGrp->findId(mn));
        w->FillSubGrpCombo();
        w->cboSubGrp->setCurrentIndex(w->cboSubGrp->findId(grp));
        w->CmdShowClick();
        QVERIFY(w->CmdSave->isEnabled());
        QCOMPARE(w->pic->text(), QStringLiteral("Display stock completed."));
        // Every shown line is a stored row of the group, with its key.
        const int lines = w->Fg->rows() - 2;
        QVERIFY(lines > 0);
        int p1Row = 0;
        for (int r = 1; r <= lines; ++r) {
            const qint64 prd = qint64(Val(w->Fg->textMatrix(r, C::PrdId)));
            QCOMPARE(qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdGrpId from PrdMst where PrdId = ?"), {prd}))), grp);
            QVERIFY(Val(w->Fg->textMatrix(r, C::Key)) > 0);
            if (prd == p1)
                p1Row = r;
        }
        QVERIFY(p1Row > 0);
        const double p1Before = closing(p1, G.dtFrDt), p2Before = closing(p2, G.dtFrDt);
        const double p1Qty = Val(w->Fg->textMatrix(p1Row, C::Qty));
        // A duplicate product is refused while the company's check is on.
        typeCell(w->Fg, lines + 1, C::Code, prdCode(p1));
        QCOMPARE(rec.last().text, QStringLiteral("This product is already selected!"));
        QVERIFY(w->Fg->textMatrix(lines + 1, C::PrdId).isEmpty());
        w->txtGrid->hide();
        // Quantity of p1 changed; the first other line removed.
        typeCell(w->Fg, p1Row, C::Qty, QStringLiteral("25"));
        const int removeRow = p1Row == 1 ? 2 : 1;
        const qint64 removedPrd = qint64(Val(w->Fg->textMatrix(removeRow, C::PrdId)));
        const double removedQty = Val(w->Fg->textMatrix(removeRow, C::Qty));
        const double removedBefore = closing(removedPrd, G.dtFrDt);
        typeCell(w->Fg, removeRow, C::Code, QStringLiteral("x"), false);
        w->txtGrid->setText(QString());
        QTest::keyClick(w->txtGrid, Qt::Key_Return);
        QCOMPARE(w->Fg->rows() - 2, lines - 1);
        QCOMPARE(w->arrDelBookmarks.size(), 1);
        QCOMPARE(w->lblTotQty->text(), FormatDec(w->stkGrid()->sum(C::Qty), 0));
        rec.clear();
        w->CmdSaveClick();
        QCOMPARE(rec.last().text, QStringLiteral("Records Saved."));
        QVERIFY(!w->CmdSave->isEnabled());
        QCOMPARE(w->Fg->rows(), 2);
        if (removedPrd != p1)
            QCOMPARE(closing(removedPrd, G.dtFrDt), removedBefore - removedQty);
        QCOMPARE(closing(p1, G.dtFrDt), p1Before - p1Qty + 25);
        Q_UNUSED(p2Before);
    }

    void mainGroupWithoutGroupsClearsTheGroupList()
    {
        G.cnMst->exec(QStringLiteral("insert into PrdGrpMn (PrdGrpMnId, NewId, PrdGrpMnName) values (8801, ?, 'Empty Main Group')"),
                      {G.intNewId});
        auto* w = new FrmOpStkWIP;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setIntDecide(1);
        w->cboMnGrp->setCurrentIndex(0);
        while (w->cboMnGrp->itemId() == 8801)
            w->cboMnGrp->setCurrentIndex(w->cboMnGrp->currentIndex() + 1);
        w->FillSubGrpCombo();
        QVERIFY(w->cboSubGrp->count() > 0);
        w->cboSubGrp->setCurrentIndex(0);
        w->cboMnGrp->clear();
        w->cboMnGrp->addItem(QStringLiteral("Empty Main Group"), 8801);
        w->cboMnGrp->setCurrentIndex(0);
        w->FillSubGrpCombo();
        QCOMPARE(w->cboSubGrp->count(), 0);
        w->CmdShowClick();
        QCOMPARE(w->Fg->rows(), 2);       // nothing of another group
        QVERIFY(!w->CmdSave->isEnabled());  // a group without products
    }

    void partyOpeningNeedsAPartyAndLocksIt()
    {
        MsgRecorder rec;
        setNewRes1Char7(QStringLiteral("0"));
        auto* w = new FrmOpStkWIP;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->setIntDecide(2);
        activate(w);
        w->CmdShowClick();
        QCOMPARE(rec.last().text, QStringLiteral("Select name of Party."));
        QVERIFY(!w->CmdSave->isEnabled());
        const qint64 party = 31;
        const QString code = Str(GetFldVal(G.cnMst, QStringLiteral("select ActUsrCode1 from ActMst where ActId = ?"), {party}));
        w->TxtParty->setText(code);
        QVERIFY(w->ValidatePartyCode());
        w->CmdShowClick();
        QVERIFY(w->CmdSave->isEnabled());
        QVERIFY(!w->TxtParty->isEnabled());
        QVERIFY(!w->CboParty->isEnabled());
        const double partyBefore = partyClosing(p2, party), storeBefore = closing(p2, G.dtFrDt);
        const int last = w->Fg->rows() - 1;
        typeCell(w->Fg, last, C::Code, prdCode(p2));
        // The cell shows the quantity the line keeps: the number the text begins with.
        typeCell(w->Fg, last, C::Qty, QStringLiteral("12/5"));
        QVERIFY(!w->Fg->textMatrix(last, C::Qty).contains(QLatin1Char('/')));
        QCOMPARE(Val(w->Fg->textMatrix(last, C::Qty)), 12.0);
        // With the check off the same product may stand twice.
        typeCell(w->Fg, last + 1, C::Code, prdCode(p2));
        QCOMPARE(w->Fg->textMatrix(last + 1, C::PrdId), QString::number(p2));
        rec.clear();
        w->CmdSaveClick();
        QCOMPARE(rec.last().text, QStringLiteral("Records Saved."));
        QCOMPARE(partyClosing(p2, party), partyBefore + 13);
        QCOMPARE(closing(p2, G.dtFrDt), storeBefore);
        QVERIFY(w->TxtParty->isEnabled());
    }

    // A write that fails half-way leaves nothing behind, says so after the
    // rollback in plain words with the database's text as the box's
    // details, and the window keeps what was typed.
    void failedSavesRollBackAndKeepTheWindow()
    {
        MsgRecorder rec;
        auto failSf2 = std::make_unique<FaultTrigger>(G.cnYear, QStringLiteral("tst_fail_sf2"), QStringLiteral("SF2"),
                                                      QStringLiteral("insert"), QStringLiteral("refused by test"),
                                                      QStringLiteral("new.Qty = 777"));
        auto failOp = std::make_unique<FaultTrigger>(G.cnYear, QStringLiteral("tst_fail_op"), QStringLiteral("OpStk"),
                                                     QStringLiteral("insert"), QStringLiteral("refused by test"),
                                                     QStringLiteral("new.Qty = 777"));
        const int heads = countOf(QStringLiteral("select count(*) from SF1"));
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        w->TxtDocPrefix->setText(QStringLiteral("FL"));
        rec.answer(vbYes);
        w->CmdNewClick();
        typeCell(w->Fg, 1, C::Code, prdCode(p1));
        typeCell(w->Fg, 2, C::Code, prdCode(p2));
        typeCell(w->Fg, 2, C::Qty, QStringLiteral("777"));
        rec.clear();
        w->CmdSave->click();
        // In plain words; the database's own text is the box's details.
        QCOMPARE(rec.last().title, QStringLiteral("Save Error"));
        QCOMPARE(rec.last().text, QStringLiteral("The save could not be completed, so nothing of it was saved.\nPlease save the "
                                                 "bill again."));
        QVERIFY2(rec.last().details.contains(QStringLiteral("refused by test")), qPrintable(rec.last().details));
        QVERIFY(!w->blnSaved);
        QCOMPARE(countOf(QStringLiteral("select count(*) from SF1")), heads);
        QCOMPARE(w->Fg->textMatrix(2, C::Qty), qtyText(p2, 777));
        QVERIFY(w->editable());
        // Corrected, the same window saves.
        typeCell(w->Fg, 2, C::Qty, QStringLiteral("7"));
        w->CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("Record Saved."));
        stkadj::Delete(w->lngTemp, *stkadj::CurrentVersion(w->lngTemp));

        // The opening stock: the first line's write is undone with the second's failure.
        const int rows = countOf(QStringLiteral("select count(*) from OpStk"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, opstk::Save({false, 0}, {{0, 1, p1, 5, 1, 1}, {0, 2, p2, 777, 1, 1}}, {}));
        QCOMPARE(countOf(QStringLiteral("select count(*) from OpStk")), rows);
        // Its window says so in plain words too, and keeps the line.
        setNewRes1Char7(QStringLiteral("0"));
        auto* o = new FrmOpStkWIP;
        QScopedPointer<QWidget> opGuard(o);
        o->setAttribute(Qt::WA_DeleteOnClose, false);
        o->setIntDecide(1);
        activate(o);
        o->CmdShowClick();
        QVERIFY(o->Fg->rows() >= 2);
        const int last = o->Fg->rows() - 1;
        typeCell(o->Fg, last, C::Code, prdCode(p2));
        typeCell(o->Fg, last, C::Qty, QStringLiteral("777"));
        rec.clear();
        o->CmdSaveClick();
        QCOMPARE(rec.last().title, QStringLiteral("Save Error"));
        QCOMPARE(rec.last().text, QStringLiteral("The save could not be completed, so nothing of it was saved.\nPlease save "
                                                 "again."));
        QVERIFY2(rec.last().details.contains(QStringLiteral("refused by test")), qPrintable(rec.last().details));
        QCOMPARE(countOf(QStringLiteral("select count(*) from OpStk")), rows);
        QCOMPARE(Val(o->Fg->textMatrix(last, C::Qty)), 777.0);
        failSf2.reset();
        failOp.reset();
    }

    // A new shortage note saved while another workstation holds the year's
    // write lock: the busy words end with the id that the save was writing
    // (never 0), the one the note is stored under when it is saved again.
    void aBusySaveNamesTheIdItWasWriting()
    {
        MsgRecorder rec;
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        activate(w);
        w->TxtDocPrefix->setText(QStringLiteral("WB"));
        rec.answer(vbYes);
        w->CmdNewClick();
        w->DTPDate->setValue(day(30));
        typeCell(w->Fg, 1, C::Code, prdCode(p1));
        typeCell(w->Fg, 1, C::Qty, QStringLiteral("2"));
        const QString named = IdNamedByBusySave(rec,
                                                QStringLiteral("Someone else on network is working on same bill. Please save this "
                                                               "bill after some time. Id:"),
                                                [&] { w->CmdSave->click(); });
        QVERIFY(!w->blnSaved);
        QVERIFY(!named.isEmpty());
        w->CmdSave->click();
        QCOMPARE(rec.last().text, QStringLiteral("Record Saved."));
        QCOMPARE(named, QString::number(w->lngTemp));
        stkadj::Delete(w->lngTemp, *stkadj::CurrentVersion(w->lngTemp));
    }

    // ---- the print dialog

    void stockPrintDialogPrintsTheWindowsDocument()
    {
        MsgRecorder rec;
        stkadj::Draft s{82, 0, QStringLiteral("PR"), 1, day(40), {{1, p1, 5, 1, 12.5}}};
        stkadj::Save(s);
        auto* w = new FrmShortStk;
        QScopedPointer<QWidget> guard(w);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY(w->ShowDocById(s.sf1Id));
        QCOMPARE(w->lngTemp, s.sf1Id);
        G.intRptDocId = 82;
        RptStock dlg(w);
        dlg.setWindowFlag(Qt::Dialog);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Shortage Of Stock"));
        {
            ScreenCapture screen;
            dlg.cmdOk->click();
            QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
            QCOMPARE(screen.runs, 1);
            QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{SF1.SF1Id} = %1").arg(s.sf1Id));
            QVERIFY(screen.text.contains(QStringLiteral("Shortage Of Stock")));
            const QString name = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = ?"), {p1}));
            QVERIFY2(screen.text.contains(name.left(20)), qPrintable(screen.text));
            QVERIFY(screen.text.contains(QStringLiteral("62.50")));
        }
        // To PDF and to text, by the file's name; an empty name is refused.
        dlg.optFile->setChecked(true);
        dlg.txtFileName->clear();
        dlg.cmdOk->click();
        QCOMPARE(rec.last().text, QStringLiteral("Please enter correct file name."));
        QTemporaryDir out;
        const QString pdf = out.filePath(QStringLiteral("short.pdf"));
        const QString txt = out.filePath(QStringLiteral("short.txt"));
        rec.clear();
        dlg.txtFileName->setText(pdf);
        dlg.cmdOk->click();
        dlg.txtFileName->setText(txt);
        dlg.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QFile p(pdf);
        QVERIFY(p.open(QIODevice::ReadOnly));
        QVERIFY(p.read(4) == "%PDF");
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(t.readAll());
        QVERIFY(text.contains(QStringLiteral("Shortage Of Stock")));
        QVERIFY(text.contains(G.strCompName));
        stkadj::Delete(s.sf1Id, s.version);

        // The opening stock: every row of kind 85; the caption changes once shown.
        G.intRptDocId = 85;
        RptStock op;
        QCOMPARE(op.windowTitle(), QStringLiteral("Opening Stock"));
        activate(&op);
        QCOMPARE(op.windowTitle(), QStringLiteral("opening Stock"));
        ScreenCapture screen;
        op.cmdOk->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(screen.job.main.selectionFormula, QStringLiteral("{OpStk.DocId} = 85"));
        QVERIFY(screen.job.rows > 0);
    }
};

QV_TEST_MAIN(TestStockAdjust)
#include "tst_StockAdjust.moc"

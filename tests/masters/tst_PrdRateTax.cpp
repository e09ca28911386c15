// The dated rates and taxes of a product: showing, adding and replacing a
// date in one transaction, deleting, the date searches, and the engine's
// look-ups reading what the windows wrote.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/WindowRegistry.h"
#include "engine/Rates.h"
#include "admin/Installation.h"
#include "masters/AccountWindows.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "masters/frmPrdRate.h"
#include "masters/frmPrdTax.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"
#include "masters/MastersFixture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ui;

namespace {

// The three dates run from early to late, and the tests lean on that order: D3 is the one a window
// opens on, and a day soon after D2 falls before D3.
const QDate D1(2024, 4, 1), D2(2024, 6, 1), D3(2024, 9, 1);

// Looks up the key target again for each character, because the first one may open an editor in
// the grid and the rest must then go into that editor. The text has to be Latin-1, since toLatin1
// turns other characters into 0.
void keys(const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(FocusForKeys(), c.toLatin1());
}
void key(Qt::Key k) { QTest::keyClick(FocusForKeys(), k); }

// Needed before any test that sends keys through the focus: a window that is not active does not
// reliably hold the keyboard focus, so the keys could land elsewhere.
void activate(QWidget* w)
{
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
}

// Builds a short-lived W only to read its object name, then has the registry create the real
// window with intId set to the product. RegisterAccountWindows must have run first. The result is
// null when the registered window is not a W. The callers take ownership with a unique_ptr.
template <class W>
W* open(qint64 prdId)
{
    QWidget* w = CreateRegisteredWindow(W().objectName(), {{QStringLiteral("intId"), prdId}});
    return qobject_cast<W*>(w);
}

// The cast drops any fraction, so this suits counts, keys and whole amounts; a rate with decimals
// needs another way of reading.
qint64 num(const QString& sql, const QVariantList& params = {}) { return qint64(Val(GetFldVal(G.cnMst, sql, params))); }

// Writes a row directly, past the window, so a test can set up its starting state. In these tests
// type "1" is the general rate with account 0, and type "2" is the rate of the party in act. The
// caller chooses the key, which has to be free.
void rate(qint64 id, int prd, const char* type, const QDate& d, int act, double pur, double sal)
{
    G.cnMst->exec(QStringLiteral("insert into PrtyWRate (PrtyWRateId, NewId, PrdId, RateType, RateDate, ActId, PurRate, SalRate) "
                                 "values (?,?,?,?,?,?,?,?)"),
                  {id, G.intNewId, prd, QString::fromLatin1(type), d, act, pur, sal});
}

}  // namespace

// Runs the real windows against one test installation that all tests share. The rate tests use
// products 1 to 4 and the tax test product 3, and each clears its product's rows first, so none
// depends on what another one left. MsgRecorder takes the message boxes: an answer is queued
// before the action that asks, and the texts are checked afterwards. What the windows stored is
// then read back with SQL or through GetPrdRate and GetPrdTaxVal.
class tst_PrdRateTax : public QObject {
    Q_OBJECT
    TestInstallation* inst = nullptr;

private slots:
    // Qt Test runs this once before the tests. The registration has to come before open(), which
    // creates its windows by name.
    void initTestCase()
    {
        inst = new TestInstallation(0);
        RegisterAccountWindows();
    }
    void cleanupTestCase() { delete inst; }

    // The product master opens the rate and tax windows for its chosen product.
    void openedFromTheProductMaster()
    {
        // The password stored here must be the same text that AnswerPassword enters further down;
        // change one and the other has to follow.
        admin::SetEdtDelPassword(inst->folder(), G.intNewId, QString());
        MsgRecorder rec;
        FrmProductMaster pm;
        auto* node = pm.TView1->node(PrdKey(5));
        QVERIFY(node);
        pm.TView1->setCurrentItem(node);
        // Making a node current from code does not raise the click signal, so the signal a mouse
        // click would give is sent by hand.
        emit pm.TView1->itemClicked(node, 0);
        // Read from the table instead of written out, so the check holds whatever product 5 is
        // called.
        const QString name = Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = 5")));
        for (const char* cls : {"frmPrdRate", "frmPrdTax"}) {
            QString shown;
            // Must be set up before the window is opened: a modal dialog holds the calling code
            // until it closes, so only this callback can read the label and press Cancel.
            WhenModal(QString::fromLatin1(cls), [&shown](QDialog* d) {
                shown = d->findChild<QLabel*>(QStringLiteral("lblPrdName"))->text();
                d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            });
            // Also queued in advance, because the password is asked for inside the click handler
            // called next.
            AnswerPassword(QString());
            if (QLatin1String(cls) == QLatin1String("frmPrdRate"))
                pm.CmdRate_Click();
            else
                pm.CmdTax_Click();
            // If the dialog did not open, shown is still empty and this comparison fails, so it
            // proves the opening as well as the name.
            QCOMPARE(shown, name);
        }
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void productWithoutRatesOffersOnlyCancel()
    {
        G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId = 1"));
        MsgRecorder rec;
        std::unique_ptr<frmPrdRate> w(open<frmPrdRate>(1));
        QVERIFY(w);
        QCOMPARE(w->lblPrdName->text(), Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst where PrdId = 1"))));
        // Without a stored date to show, the picker falls back to today.
        QCOMPARE(w->DTPDate->value(), QDate::currentDate());
        QVERIFY(!w->CmdEdit->isEnabled() && !w->CmdDelete->isEnabled() && !w->CmdSave->isEnabled());
        // Row 0 is the heading, so two rows mean one empty trailing line, which already carries
        // the number 1.
        QCOMPARE(w->Fg->rows(), 2);
        QCOMPARE(w->Fg->textMatrix(1, 0), QStringLiteral("1"));
        QCOMPARE(w->txtPurRate->text(), QString());

        // Both flags start as true, the opposite of what is expected, so the check fails if the
        // search dialog does not appear.
        bool okEnabled = true, listEnabled = true;
        WhenModal(QStringLiteral("frmSearchRate"), [&](QDialog* d) {
            okEnabled = d->findChild<QPushButton*>(QStringLiteral("cmdDoc(0)"))->isEnabled();
            listEnabled = d->findChild<ListView*>(QStringLiteral("lvwDoc"))->isEnabled();
            d->findChild<QPushButton*>(QStringLiteral("cmdDoc(1)"))->click();
        });
        // Returns only after the callback has pressed cmdDoc(1), so the flags are filled by the
        // next line.
        w->CmdSearch->click();
        QVERIFY(!okEnabled && !listEnabled);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("There is no Rate Entries for this Product."));
        QCOMPARE(rec.last().title, QStringLiteral("Search for Voucher"));
        QCOMPARE(w->DTPDate->value(), QDate::currentDate());

        // Confirming a date without rates asks; No puts the shown date back.
        activate(w.get());
        // The Enter below goes to whatever has the focus, and it is Enter in the picker that
        // confirms the date and raises the question.
        w->DTPDate->setFocus();
        w->DTPDate->setValue(D2);
        rec.answer(vbNo);
        key(Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("Do you want to add rate entries for this date?"));
        QCOMPARE(rec.last().title, QStringLiteral("Question"));
        QCOMPARE(w->DTPDate->value(), QDate::currentDate());
        QVERIFY(w->DTPDate->hasFocus());
        // Yes: the adding state.
        w->DTPDate->setValue(D2);
        rec.answer(vbYes);
        key(Qt::Key_Return);
        QVERIFY(w->txtPurRate->isEnabled() && w->CmdSave->isEnabled() && !w->DTPDate->isEnabled());
        // The focus may move only after further events have run, so this waits instead of checking
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(w->txtPurRate->hasFocus(), kEventWaitMs);
        // Saving empty boxes stores a general row of zeros.
        w->CmdSave->click();
        QCOMPARE(num(QStringLiteral("select count(*) from PrtyWRate where PrdId = 1 and RateType = '1' and RateDate = ? "
                                    "and PurRate = 0 and SalRate = 0"),
                     {D2}),
                 1);
        // The window goes to the latest date after a save, and D2 is now the only one.
        QCOMPARE(w->DTPDate->value(), D2);
        QVERIFY(w->CmdEdit->isEnabled());
    }

    // Replacing one date's rates keeps the other dates, gives the new rows new
    // keys, leaves the window on the latest date, and the engine's look-ups
    // return the new figures.
    void replacingADate()
    {
        G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId = 2"));
        // The highest key of the whole table, not just of product 2, so that base + 1 to base + 5
        // are free and the key the save gives next can be foretold.
        const qint64 base = num(QStringLiteral("select max(PrtyWRateId) from PrtyWRate"));
        // Party 31 has its own rates on D1 and D2 but not on D3, while the general rate exists on
        // all three dates. The look-ups at the end depend on this pattern.
        rate(base + 1, 2, "1", D1, 0, 100, 125);
        rate(base + 2, 2, "2", D1, 31, 90, 120);
        rate(base + 3, 2, "1", D2, 0, 110, 130);
        rate(base + 4, 2, "2", D2, 31, 95, 0);
        rate(base + 5, 2, "1", D3, 0, 120, 140);
        MsgRecorder rec;
        std::unique_ptr<frmPrdRate> w(open<frmPrdRate>(2));
        QCOMPARE(w->DTPDate->value(), D3);
        QCOMPARE(w->txtPurRate->text(), QStringLiteral("120.00"));
        // D3 has a general rate only, which goes into the boxes above the grid, so the grid shows
        // the heading and the trailing line.
        QCOMPARE(w->Fg->rows(), 2);
        activate(w.get());

        // The picker moved to another date shows it at once.
        w->DTPDate->setValue(D2);
        QCOMPARE(w->txtPurRate->text(), QStringLiteral("110.00"));
        QCOMPARE(w->Fg->textMatrix(1, frmPrdRate::ColCode), QStringLiteral("C31"));
        // A stored sales rate of 0 is shown as 0.00 and not as an empty cell.
        QCOMPARE(w->Fg->textMatrix(1, frmPrdRate::ColSal), QStringLiteral("0.00"));
        QCOMPARE(w->Fg->textMatrix(2, 0), QStringLiteral("2"));

        // Editing locks the picker, so the date whose rows are to be replaced cannot change before
        // the save.
        w->CmdEdit->click();
        QVERIFY(!w->DTPDate->isEnabled() && w->Fg->isEnabled());
        w->txtPurRate->setText(QStringLiteral("115"));
        // A party by code on the trailing line, in small letters between blanks.
        w->Fg->setFocus();
        w->Fg->setRowCol(2, frmPrdRate::ColCode);
        keys(QStringLiteral(" c32 "));
        QCOMPARE(w->txtGrid->text(), QStringLiteral("c32 "));   // Space opened the empty cell
        key(Qt::Key_Return);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        QCOMPARE(w->Fg->textMatrix(2, frmPrdRate::ColActId), QStringLiteral("32"));
        QCOMPARE(w->Fg->rows(), 4);
        QCOMPARE(w->Fg->textMatrix(3, 0), QStringLiteral("3"));
        QCOMPARE(w->Fg->col(), int(frmPrdRate::ColName));
        key(Qt::Key_Return);   // the grid's Enter moves right
        QTRY_COMPARE_WITH_TIMEOUT(w->Fg->col(), int(frmPrdRate::ColPur), kEventWaitMs);
        // The letter is dropped while typing, which leaves 77, and Enter writes it with two
        // decimals.
        keys(QStringLiteral("7a7"));
        key(Qt::Key_Return);
        QCOMPARE(w->Fg->textMatrix(2, frmPrdRate::ColPur), QStringLiteral("77.00"));
        // Enter on the purchase rate has already moved to the sales rate, so these digits go there
        // without setting the column.
        keys(QStringLiteral("88"));
        key(Qt::Key_Return);
        QCOMPARE(w->Fg->textMatrix(2, frmPrdRate::ColSal), QStringLiteral("88.00"));
        QCOMPARE(w->Fg->col(), int(frmPrdRate::ColCode));   // back to the code column of the line
        w->Fg->setCol(frmPrdRate::ColSal);
        key(Qt::Key_Return);   // the grid's Enter on the sales rate: the same
        QTRY_COMPARE_WITH_TIMEOUT(w->Fg->col(), int(frmPrdRate::ColCode), kEventWaitMs);
        QCOMPARE(w->Fg->row(), 2);
        // A rate on the trailing line before its party.
        w->Fg->setRowCol(3, frmPrdRate::ColPur);
        keys(QStringLiteral("5"));
        // No message had come up to this point, so the count shows that the refusal is the first
        // and only one.
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Please select the party first."));
        // An unknown code is refused and the editor stays.
        w->Fg->setFocus();
        w->Fg->setRowCol(3, frmPrdRate::ColCode);
        keys(QStringLiteral("ZZ9"));
        key(Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("There is no party with this code!"));
        QVERIFY(w->txtGrid->isVisible() && w->txtGrid->hasFocus());
        // Emptying the first line's code removes the line; the numbers stay in order.
        w->Fg->setFocus();   // leaving the editor drops its text
        QVERIFY(!w->txtGrid->isVisible());
        QCOMPARE(w->Fg->textMatrix(3, frmPrdRate::ColCode), QString());
        w->Fg->setRowCol(1, frmPrdRate::ColCode);
        key(Qt::Key_Space);
        key(Qt::Key_Backspace);
        key(Qt::Key_Return);
        QCOMPARE(w->Fg->textMatrix(1, frmPrdRate::ColActId), QStringLiteral("32"));
        QCOMPARE(w->Fg->rows(), 3);
        QCOMPARE(w->Fg->textMatrix(2, 0), QStringLiteral("2"));
        QCOMPARE(w->Fg->textMatrix(2, frmPrdRate::ColActId), QString());

        // Drops the two refusals recorded above, so that the check after the save sees only what
        // the save itself reports.
        rec.clear();
        w->CmdSave->click();
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        // The other dates are untouched; the date's rows are new, with new keys.
        QCOMPARE(num(QStringLiteral("select count(*) from PrtyWRate where PrdId = 2 and PrtyWRateId in (?,?,?)"),
                     {base + 1, base + 2, base + 5}),
                 3);
        // The general rate and party 32. Party 31 was removed from the grid, so its row of this
        // date is gone.
        QCOMPARE(num(QStringLiteral("select count(*) from PrtyWRate where PrdId = 2 and RateDate = ?"), {D2}), 2);
        // The date's old rows had base + 3 and base + 4. The highest key left without them is base
        // + 5, on D3, so numbering goes on at base + 6.
        QCOMPARE(num(QStringLiteral("select min(PrtyWRateId) from PrtyWRate where PrdId = 2 and RateDate = ?"), {D2}),
                 base + 6);
        QCOMPARE(w->DTPDate->value(), D3);   // the latest date
        QVERIFY(w->DTPDate->isEnabled() && !w->CmdSave->isEnabled());

        // The account is handed over in a variable, and the check below makes sure a party with
        // its own rate comes back unchanged. The last argument picks the figure: 1 gives the
        // purchase rate and 2 the sales rate.
        qint64 act = 32;
        QCOMPARE(GetPrdRate(D2.addDays(5), 2, act, 1), 77.0);
        QCOMPARE(act, qint64(32));
        act = 31;   // its June rate is gone: its April rate holds
        // The party's older rate of 90 wins over the newer general rate of 115: a party's own row
        // comes first, even from an earlier date.
        QCOMPARE(GetPrdRate(D2.addDays(5), 2, act, 1), 90.0);
        act = 0;
        QCOMPARE(GetPrdRate(D2.addDays(5), 2, act, 1), 115.0);
        // Only the purchase box was changed, so the sales rate of 130 was written back as it had
        // been.
        QCOMPARE(GetPrdRate(D2.addDays(5), 2, act, 2), 130.0);

        // Search: the dates in order, the earliest first; Ok shows the chosen one.
        QStringList listed;
        WhenModal(QStringLiteral("frmSearchRate"), [&](QDialog* d) {
            auto* lv = d->findChild<ListView*>(QStringLiteral("lvwDoc"));
            for (int r = 0; r < lv->rows(); ++r)
                listed << lv->text(r, 0);
            // Rows count from 0, so this picks the second date, D2.
            lv->setSelectedRow(1);
            d->findChild<QPushButton*>(QStringLiteral("cmdDoc(0)"))->click();
        });
        w->CmdSearch->click();
        // D1 and D2 have two rows each and D3 has one, yet each date is listed once.
        QCOMPARE(listed, QStringList({"01/04/2024", "01/06/2024", "01/09/2024"}));
        QCOMPARE(w->DTPDate->value(), D2);
        QCOMPARE(w->txtPurRate->text(), QStringLiteral("115.00"));
    }

    // A failure while writing the new rows keeps the date's old rows.
    void failedSaveKeepsTheOldRows()
    {
        G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId = 3"));
        // The highest key is asked for again for the second row, so the two rows get different
        // keys.
        rate(num(QStringLiteral("select max(PrtyWRateId) from PrtyWRate")) + 1, 3, "1", D1, 0, 10, 20);
        rate(num(QStringLiteral("select max(PrtyWRateId) from PrtyWRate")) + 1, 3, "2", D1, 35, 11, 21);
        // The condition lets the general row through and refuses the party row, so the save can
        // fail with part of its work already done.
        auto fault = std::make_unique<FaultTrigger>(G.cnMst, QStringLiteral("refuse_party"), QStringLiteral("PrtyWRate"),
                                                    QStringLiteral("insert"), QStringLiteral("refused"),
                                                    QStringLiteral("new.RateType = '2'"));
        MsgRecorder rec;
        std::unique_ptr<frmPrdRate> w(open<frmPrdRate>(3));
        w->CmdEdit->click();
        w->txtPurRate->setText(QStringLiteral("99"));
        w->CmdSave->click();
        // Ends the fault right after the failed save, so the writes that follow run without it.
        fault.reset();
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().title, QStringLiteral("Save Error"));
        QVERIFY(rec.last().text.contains(QStringLiteral("refused")));
        // Both old rows are there and the rate is 10, not 99, so the removal of the old rows and
        // any new row were undone together.
        QCOMPARE(num(QStringLiteral("select count(*) from PrtyWRate where PrdId = 3 and RateDate = ?"), {D1}), 2);
        QCOMPARE(num(QStringLiteral("select PurRate from PrtyWRate where PrdId = 3 and RateType = '1'")), 10);
        QVERIFY(w->CmdSave->isEnabled());   // still editing: the operator may save again

        // Deleting the only date leaves the empty state.
        rec.answer(vbYes);
        // The failed save left the window in its editing state, and click() does nothing on a
        // disabled button, so Delete is enabled by hand.
        w->CmdDelete->setEnabled(true);
        w->CmdDelete->click();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Delete the Rate Entries?"));
        QCOMPARE(rec.last().title, QStringLiteral("Confirmation Message"));
        QCOMPARE(num(QStringLiteral("select count(*) from PrtyWRate where PrdId = 3")), 0);
        QVERIFY(!w->CmdEdit->isEnabled() && !w->CmdDelete->isEnabled());
        QCOMPARE(w->Fg->rows(), 2);
    }

    // A party chosen by name from the list on the name column.
    void partyByName()
    {
        G.cnMst->exec(QStringLiteral("delete from PrtyWRate where PrdId = 4"));
        MsgRecorder rec;
        std::unique_ptr<frmPrdRate> w(open<frmPrdRate>(4));
        activate(w.get());
        w->DTPDate->setFocus();
        // The picker stands on today, which has no rates, so Enter asks whether to add them, and
        // this queued Yes opens the adding state.
        rec.answer(vbYes);
        key(Qt::Key_Return);
        w->Fg->setFocus();
        w->Fg->setRowCol(1, frmPrdRate::ColName);
        // The first character typed on the name column opens the list instead of the plain editor.
        keys(QStringLiteral("X"));
        QVERIFY(w->cmbAct->isVisible());
        w->cmbAct->setEditText(QStringLiteral("nobody here"));
        QTest::keyClick(w->cmbAct, Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("The following party not found in master.\nnobody here"));
        QVERIFY(w->cmbAct->isVisible());
        w->cmbAct->hidePopup();
        // The surrounding blanks and the small letters must not keep the name from being found.
        w->cmbAct->setEditText(QStringLiteral(" bharat bearings "));
        QTest::keyClick(w->cmbAct, Qt::Key_Return);
        const qint64 id = num(QStringLiteral("select ActId from ActMst where ActName = 'Bharat Bearings'"));
        QCOMPARE(w->Fg->textMatrix(1, frmPrdRate::ColActId), QString::number(id));
        QCOMPARE(w->Fg->textMatrix(1, frmPrdRate::ColCode), QStringLiteral("V%1").arg(id));
        // The code was filled in along with the name, so the cursor goes straight to the purchase
        // rate.
        QCOMPARE(w->Fg->col(), int(frmPrdRate::ColPur));
        QVERIFY(!w->cmbAct->isVisible());
        QCOMPARE(w->Fg->rows(), 3);
    }

    // Taxes: a rate and a value exclude each other, a tax with neither is not
    // stored, the picker's date stays, and the dated look-up reads the rows.
    void taxesOfADate()
    {
        const QDate d(2024, 5, 1);
        G.cnMst->exec(QStringLiteral("delete from PrdTax where PrdId = 3"));
        MsgRecorder rec;
        std::unique_ptr<frmPrdTax> w(open<frmPrdTax>(3));
        const int taxes = int(Val(GetFldVal(G.cnDatSet, QStringLiteral("select count(*) from TaxMst"))));
        QVERIFY(taxes >= 3);
        // One line for each tax under the heading. Unlike the rate grid, there is no trailing line
        // to add to.
        QCOMPARE(w->Fg->rows(), taxes + 1);
        QCOMPARE(w->Fg->textMatrix(1, frmPrdTax::ColRate), QStringLiteral("0"));
        // Edit and Delete are available here even with no rows stored, which differs from the rate
        // window.
        QVERIFY(w->CmdEdit->isEnabled() && w->CmdDelete->isEnabled());
        activate(w.get());
        w->DTPDate->setFocus();
        w->DTPDate->setValue(d);
        rec.answer(vbYes);
        key(Qt::Key_Return);
        QCOMPARE(rec.last().text, QStringLiteral("Do you want to add tax entries for this date?"));
        QTRY_VERIFY_WITH_TIMEOUT(w->Fg->hasFocus(), kEventWaitMs);
        QVERIFY(w->CmdSave->isEnabled() && !w->DTPDate->isEnabled());

        w->Fg->setRowCol(1, frmPrdTax::ColRate);
        keys(QStringLiteral("16"));
        key(Qt::Key_Return);
        QCOMPARE(w->Fg->textMatrix(1, frmPrdTax::ColRate), QStringLiteral("16.00"));
        QCOMPARE(w->Fg->col(), int(frmPrdTax::ColVal));
        // Enter after the rate moved to the value column. Entering 50 there sets the rate of 16
        // back to 0, because a tax holds one or the other.
        keys(QStringLiteral("50"));
        key(Qt::Key_Return);
        QCOMPARE(w->Fg->textMatrix(1, frmPrdTax::ColVal), QStringLiteral("50.00"));
        QCOMPARE(w->Fg->textMatrix(1, frmPrdTax::ColRate), QStringLiteral("0"));
        QCOMPARE(w->Fg->col(), int(frmPrdTax::ColName));
        w->Fg->setRowCol(2, frmPrdTax::ColRate);
        keys(QStringLiteral("12.5"));
        key(Qt::Key_Return);
        // 0 typed into a rate leaves the value as it was.
        w->Fg->setRowCol(3, frmPrdTax::ColVal);
        keys(QStringLiteral("30"));
        key(Qt::Key_Return);
        w->Fg->setRowCol(3, frmPrdTax::ColRate);
        keys(QStringLiteral("0"));
        key(Qt::Key_Return);
        QCOMPARE(w->Fg->textMatrix(3, frmPrdTax::ColVal), QStringLiteral("30.00"));
        w->Fg->setRowCol(3, frmPrdTax::ColVal);
        keys(QStringLiteral("0"));
        key(Qt::Key_Return);
        w->Fg->setRowCol(1, frmPrdTax::ColName);
        keys(QStringLiteral("5"));
        QVERIFY(!w->txtGrid->isVisible());   // the name column takes no key
        // The one message is the question about adding the date; nothing typed since has raised
        // another.
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));

        w->CmdSave->click();
        QVERIFY2(rec.count() == 1, qPrintable(rec.dump()));
        // Tax 1 with the value 50 and tax 2 with the rate 12.5.
        QCOMPARE(num(QStringLiteral("select count(*) from PrdTax where PrdId = 3")), 2);
        QCOMPARE(num(QStringLiteral("select count(*) from PrdTax where PrdId = 3 and TaxId = 1 and PrdTaxRate = 0 and "
                                    "PrdTaxVal = 50 and PrdTaxDate = ? and PrdTaxExt = ''"),
                     {d}),
                 1);
        QCOMPARE(w->DTPDate->value(), d);
        // A stored row shows two decimals even for its unused figure, here 0.00, while tax 3 has
        // no row and shows a bare 0.
        QCOMPARE(w->Fg->textMatrix(2, frmPrdTax::ColRate), QStringLiteral("12.50"));
        QCOMPARE(w->Fg->textMatrix(2, frmPrdTax::ColVal), QStringLiteral("0.00"));
        QCOMPARE(w->Fg->textMatrix(3, frmPrdTax::ColVal), QStringLiteral("0"));

        // The stored value of 50 on 1000 comes back as 5, which is 50 * 100 / 1000. The rate of
        // 12.5 on 400 comes back as 50, which is 400 * 12.5 / 100. The day before the date has no
        // row in force and gives 0.
        QCOMPARE(GetPrdTaxVal(3, G.intNewId, d.addDays(3), 1000, 1, 1), 5.0);
        QCOMPARE(GetPrdTaxVal(3, G.intNewId, d.addDays(3), 400, 2, 2), 50.0);
        QCOMPARE(GetPrdTaxVal(3, G.intNewId, d.addDays(-1), 400, 2, 2), 0.0);

        // Replacing the date: a line with neither rate nor value goes.
        w->CmdEdit->click();
        w->Fg->setFocus();
        w->Fg->setRowCol(1, frmPrdTax::ColVal);
        key(Qt::Key_Space);
        // Selects what the editor holds, so the 0 replaces it instead of being added to it.
        QTest::keyClick(w->txtGrid, Qt::Key_A, Qt::ControlModifier);
        keys(QStringLiteral("0"));
        key(Qt::Key_Return);
        w->CmdSave->click();
        QCOMPARE(num(QStringLiteral("select count(*) from PrdTax where PrdId = 3")), 1);
        // The row of tax 1 is gone and product 3 has no earlier date to fall back on, so the
        // result is 0.
        QCOMPARE(GetPrdTaxVal(3, G.intNewId, d.addDays(3), 1000, 1, 1), 0.0);

        // Delete keeps the picker's date and shows every tax at 0.
        rec.answer(vbYes);
        w->CmdDelete->click();
        QCOMPARE(rec.last().text, QStringLiteral("Are you sure to Delete the Tax Entries?"));
        QCOMPARE(num(QStringLiteral("select count(*) from PrdTax where PrdId = 3")), 0);
        QCOMPARE(w->DTPDate->value(), d);
        // The 12.50 shown before is now a bare 0, the mark of a tax without a row.
        QCOMPARE(w->Fg->textMatrix(2, frmPrdTax::ColRate), QStringLiteral("0"));
    }
};

// The moc file is included after this because the class with Q_OBJECT is declared in a .cpp file,
// and its generated code needs the full class.
QV_TEST_MAIN(tst_PrdRateTax)
#include "tst_PrdRateTax.moc"

// The product searches: the pattern rules, the full search's attribute,
// extra-field and supplier searches, and the multiple choice.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/PrdSearch.h"
#include "masters/frmSrchMultiPrd.h"
#include "masters/frmSrchPrd.h"
#include "masters/frmSrchPrdAll.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/ListView.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Drives each search window as an operator would and checks both the list and the choice handed
// back, which travels through the globals G.lngSelPrdId and G.strSelPrdIds. The tests put a
// different value into such a global before pressing a button, so that an untouched global cannot
// pass. All tests read the products, attributes, extra fields and suppliers written once in
// initTestCase and do not change them, so they can run in any order.
class tst_ProductSearch : public QObject {
    Q_OBJECT

    TestInstallation* inst = nullptr;

    // Keeps the list's order and any repeated names, so a comparison with it also checks the
    // sorting and the duplicates.
    static QStringList names(ui::ListView* l)
    {
        QStringList out;
        for (int r = 0; r < l->rows(); ++r)
            out << l->text(r, 1);
        return out;
    }
    static void activate(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
    }
    // Types the text into the box and leaves it with Enter, which runs its check.
    static void typeAndLeave(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(box->hasFocus(), kEventWaitMs);
        // Setting the text sends no key presses, so characters that the typing rules would refuse
        // get in, just as with pasted text.
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
        // Handling the first batch of events can queue more, such as a focus change, so a second
        // pass picks those up before the caller looks at the result.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Moves the focus as a click would, with any list that opened closed again.
    static void focusTo(QWidget* w)
    {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QApplication::processEvents();
        // A list left open would hold on to the keyboard and mouse, and the next step would not
        // reach its control.
        for (auto* c : w->window()->findChildren<ui::ComboBox*>())
            c->hidePopup();
        QApplication::processEvents();
    }
    static qint64 count(const QString& sql, const QVariantList& p = {})
    {
        return qint64(Val(GetFldVal(G.cnMst, sql, p)));
    }

private slots:
    void initTestCase()
    {
        inst = new TestInstallation(0);
        // Names that differ just enough to part the patterns: QZB at the start, after one
        // character, after two, after two blanks, with a blank in the middle, and a name with an
        // apostrophe.
        const QStringList products = {"QZBOLT", "QZ BOLT", "AQZBOLT", "XXQZB", "QZ", "  qzbolt small", "O'BRIEN QZ PUMP"};
        int id = 9000;
        // The values stand in braces, which C++ evaluates from left to right, so ++id has taken
        // effect before the later uses of id. The products get the ids 9001 to 9007 in the order
        // of the list. Odd ids get PrdId1 = 1, and only 9002 gets PrdId2 = 2.
        for (const auto& n : products)
            G.cnMst->exec(QStringLiteral("insert into PrdMst (PrdId, NewId, PrdName, PrdCode, PrdId1, PrdId2) values (?,?,?,?,?,?)"),
                          {++id, G.intNewId, n, QStringLiteral("QC%1").arg(id), id % 2 ? 1 : 0, id == 9002 ? 2 : 0});
        // The fixture's own attributes, fields and suppliers, in place of the demo's.
        for (const char* table : {"PrdMst1", "PrdMst2", "PrdFld", "PrdDetFld", "PrdSource", "PrdCaption"})
            G.cnMst->exec(QStringLiteral("delete from ") + QLatin1String(table));
        // The products already present lose their attributes, or they could turn up in the
        // attribute search alongside the ones added here.
        G.cnMst->exec(QStringLiteral("update PrdMst set PrdId1 = 0, PrdId2 = 0, PrdId3 = 0, PrdId4 = 0, PrdId5 = 0 where PrdId < 9000"));
        G.cnMst->exec(QStringLiteral("insert into PrdMst1 (PrdId1, NewId, PrdName1) values (1, ?, 'Nos'), (2, ?, 'Kgs')"),
                      {G.intNewId, G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdMst2 (PrdId2, NewId, PrdName2) values (2, ?, 'Bought')"), {G.intNewId});
        // The last column decides which characters the editor of each field accepts: code 2 and
        // code 4 are tried in extraFieldEditor.
        G.cnMst->exec(QStringLiteral("insert into PrdFld (PrdFldId, NewId, PrdFldName, PrdFldValId) values "
                                     "(1, ?, 'Colour', '0'), (2, ?, 'Weight', '2'), (3, ?, 'Grade', '4')"),
                      {G.intNewId, G.intNewId, G.intNewId});
        // Product 9001 matches on both colour and weight, and 9003 on colour only, which gives the
        // repeated name in fullSearch.
        G.cnMst->exec(QStringLiteral("insert into PrdDetFld (PrdDetFldId, PrdId, PrdFldId, PrdFldVal) values "
                                     "(1, 9001, 1, 'RED'), (2, 9001, 2, '12'), (3, 9003, 1, 'RED')"));
        // Gives account 44 the code V44. This runs before account 90 is added, which would
        // otherwise lose its code SAL.
        G.cnMst->exec(QStringLiteral("update ActMst set ActUsrCode1 = 'V' || ActId where ActId > 30"));
        G.cnMst->exec(QStringLiteral("insert into ActMst (ActId, NewId, ActGrpId, ActName, ActUsrCode1) values (90, ?, 7, 'Sales A/c', 'SAL')"),
                      {G.intNewId});
        G.cnMst->exec(QStringLiteral("insert into PrdSource (PrdSourceId, PrdId, ActId) values (1, 9004, 44), (2, 9001, 44)"));
    }
    void cleanupTestCase() { delete inst; }

    // The keys are character codes: 42 is the star, 63 the question mark, 39 the apostrophe, 8
    // Backspace, 65 and 66 the letters A and B. "kept" tells whether the key may go through.
    void typingRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("star first") << "" << 42 << true;
        QTest::newRow("star after text") << "AB" << 42 << false;
        QTest::newRow("star with a question mark") << "?" << 42 << false;
        QTest::newRow("question mark with a star") << "*A" << 63 << false;
        QTest::newRow("question mark after text") << "A" << 63 << true;
        QTest::newRow("apostrophe") << "A" << 39 << false;
        // Once a star stands anywhere but first, even a plain letter is refused. Backspace still
        // works, so the text can be put right.
        QTest::newRow("pasted star not first") << "AB*C" << 65 << false;
        QTest::newRow("backspace after a pasted star") << "AB*C" << 8 << true;
        QTest::newRow("letter after a leading star") << "*A" << 66 << true;
    }
    void typingRules()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(bool, kept);
        // PrdPatternKeyPress changes its last argument and sets it to 0 to refuse the key, so it
        // gets a copy that can be modified.
        int k = key;
        PrdPatternKeyPress(text, text.isEmpty(), k);
        QCOMPARE(k != 0, kept);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("found");
        // Case and the stored name's leading blanks do not count here, so "  qzbolt small" is
        // found and, with its blanks, sorts first. AQZBOLT has the letters one place later and is
        // left out.
        QTest::newRow("starts with") << "qzb" << QStringList{"  qzbolt small", "QZBOLT"};
        QTest::newRow("contains") << "*ZBO" << QStringList{"  qzbolt small", "AQZBOLT", "QZBOLT"};
        // The letters must start at exactly the second character. XXQZB has them at the third and
        // is not found.
        QTest::newRow("one position skipped") << "?QZB" << QStringList{"AQZBOLT"};
        // The skipped positions count on the stored name, leading blanks included.
        QTest::newRow("two positions skipped") << "??QZB" << QStringList{"  qzbolt small", "XXQZB"};
        // With the trailing blank only the name QZ itself is found. QZ BOLT is left out, although
        // it begins with those same three characters.
        QTest::newRow("trailing blank") << "QZ " << QStringList{"QZ"};
        QTest::newRow("pasted apostrophe") << "o'brien" << QStringList{"O'BRIEN QZ PUMP"};
        QTest::newRow("nothing found") << "QZQZ" << QStringList{};
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, found);
        MsgRecorder rec;
        auto* d = new frmSrchPrd;
        activate(d);
        typeAndLeave(d->txtPrdName, pattern);
        QCOMPARE(names(d->lvwPrd), found);
        // With nothing found there is nothing to choose, so both OK and the list are disabled.
        QCOMPARE(d->cmdOk->isEnabled(), !found.isEmpty());
        QCOMPARE(d->lvwPrd->isEnabled(), !found.isEmpty());
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        if (!found.isEmpty()) {
            // No product has the id -1, so the comparison holds only if OK has written the choice.
            // Nothing was selected by hand, so the first line must already be the current one.
            G.lngSelPrdId = -1;
            d->cmdOk->click();
            QCOMPARE(G.lngSelPrdId, qint32(Val(GetFldVal(G.cnMst, QStringLiteral("select PrdId from PrdMst where PrdName = ?"),
                                                             {found.first()}))));
        } else {
            d->close();
        }
    }

    void questionMarksAndRefusal()
    {
        MsgRecorder rec;
        auto* d = new frmSrchPrd;
        activate(d);
        // Leading question marks alone list every product of the company.
        typeAndLeave(d->TxtPrdCode, QStringLiteral("???"));
        QCOMPARE(qint64(d->lvwPrd->rows()), count(QStringLiteral("select count(*) from PrdMst where NewId = ?"), {G.intNewId}));
        // A question mark after other characters is refused and keeps the focus.
        typeAndLeave(d->txtPrdName, QStringLiteral("?B?L"));
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("Selection Criteria string is not correct."));
        QCOMPARE(rec.last().title, QStringLiteral("Validation Message"));
        QCOMPARE(QApplication::focusWidget(), d->txtPrdName);
        // Cancel hands back 0.
        G.lngSelPrdId = 77;
        d->cmdCancel->click();
        QCOMPARE(G.lngSelPrdId, 0);
    }

    void fullSearch()
    {
        MsgRecorder rec;
        auto* d = new frmSrchPrdAll;
        activate(d);
        // The heading and the three extra fields.
        QCOMPARE(d->Fg->rows(), 4);
        QCOMPARE(d->Fg->textMatrix(2, 1), QStringLiteral("Weight"));
        // An empty name box runs no search.
        typeAndLeave(d->txtPrdName, QString());
        QCOMPARE(d->lvwPrd->rows(), 0);
        // Attributes are joined by Or: unit "Kgs" (PrdId1 = 2, none) or type "Bought" (9002).
        focusTo(d->cmbPrd[1]);
        // "kgs " is a unit, but this box holds the types, so leaving it must bring the message and
        // send the focus back.
        d->cmbPrd[1]->setText(QStringLiteral("kgs "));
        focusTo(d->cmbPrd[0]);
        QVERIFY2(rec.count() == 1 && rec.last().text == QStringLiteral("Type not found."), qPrintable(rec.dump()));
        rec.clear();
        // The focus may rest on a part inside the combo box, so controlOf turns it into the
        // control itself before the comparison.
        QTRY_COMPARE_WITH_TIMEOUT(ui::controlOf(QApplication::focusWidget()), static_cast<QWidget*>(d->cmbPrd[1]), kEventWaitMs);
        d->cmbPrd[1]->setText(QStringLiteral("bought"));
        focusTo(d->cmbPrd[0]);
        d->cmbPrd[0]->setText(QStringLiteral("Kgs"));
        focusTo(d->cmdShow1);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
        d->cmdShow1->click();
        // No product has the unit Kgs, so joining the two conditions by And would have found
        // nothing.
        QCOMPARE(names(d->lvwPrd), QStringList{"QZ BOLT"});
        QCOMPARE(d->currentPrdId(), 9002);
        // Extra fields: a product matching two rows is listed twice.
        d->Fg->setTextMatrix(1, 2, QStringLiteral("RED"));
        d->Fg->setTextMatrix(2, 2, QStringLiteral("12"));
        d->cmdShow2->click();
        // 9001 has both the colour RED and the weight 12, and 9003 has only the colour.
        QCOMPARE(names(d->lvwPrd), (QStringList{"AQZBOLT", "QZBOLT", "QZBOLT"}));
        // Supplier by code: the first listed product becomes the choice.
        typeAndLeave(d->txtPrdSrc, QStringLiteral("v44"));
        QCOMPARE(names(d->lvwPrd), (QStringList{"QZBOLT", "XXQZB"}));
        QCOMPARE(d->cmbPrdSrc->currentText(),
                 Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = 44"))));
        // A code of a non-party account is refused and keeps the focus.
        typeAndLeave(d->txtPrdSrc, QStringLiteral("SAL"));
        QCOMPARE(rec.last().text, QStringLiteral("Source Code not found."));
        QCOMPARE(QApplication::focusWidget(), d->txtPrdSrc);
        // The refused code must not have disturbed the earlier list: OK still hands back 9001, its
        // first product.
        G.lngSelPrdId = 0;
        d->cmdOk->click();
        QCOMPARE(G.lngSelPrdId, 9001);
    }

    void extraFieldEditor()
    {
        MsgRecorder rec;
        auto* d = new frmSrchPrdAll;
        activate(d);
        // "Weight" (code 2) takes only digits, "." and "/".
        d->Fg->setFocus();
        d->Fg->setRowCol(2, 2);
        QTRY_VERIFY_WITH_TIMEOUT(d->Fg->hasFocus(), kEventWaitMs);
        // The first character opens the editor and is kept as its first digit. Of "a-2.5" the
        // letter and the minus are dropped, which gives 12.5.
        QTest::keyClicks(d->Fg, QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(d->txtGrid->isVisible(), kEventWaitMs);
        QTest::keyClicks(d->txtGrid, QStringLiteral("a-2.5"));
        QTest::keyClick(d->txtGrid, Qt::Key_Return);
        QCOMPARE(d->Fg->textMatrix(2, 2), QStringLiteral("12.5"));
        // "Grade" (code 4) also takes "-".
        d->Fg->setRowCol(3, 2);
        // For this field the minus is allowed, so it can open the editor itself. Only the x is
        // dropped, which leaves -3.
        QTest::keyClicks(d->Fg, QStringLiteral("-"));
        QTRY_VERIFY_WITH_TIMEOUT(d->txtGrid->isVisible(), kEventWaitMs);
        QTest::keyClicks(d->txtGrid, QStringLiteral("x3"));
        QTest::keyClick(d->txtGrid, Qt::Key_Return);
        QCOMPARE(d->Fg->textMatrix(3, 2), QStringLiteral("-3"));
        d->cmdCancel->click();
        QCOMPARE(G.lngSelPrdId, 0);
    }

    void multipleChoice()
    {
        MsgRecorder rec;
        auto* d = new frmSrchMultiPrd;
        QCOMPARE(d->objectName(), QStringLiteral("frmSrchMultiPrd"));
        activate(d);
        typeAndLeave(d->txtPrdName, QStringLiteral("*QZB"));
        QCOMPARE(names(d->lvwPrd), (QStringList{"  qzbolt small", "AQZBOLT", "QZBOLT", "XXQZB"}));
        // Ticks the second and fourth lines, AQZBOLT and XXQZB, which have lines between them that
        // must not be handed back.
        d->lvwPrd->setChecked(1, true);
        d->lvwPrd->setChecked(3, true);
        // Ids in list order after a sort by name descending... by the code column.
        d->lvwPrd->sortByColumn(0, Qt::DescendingOrder);
        // Read from the sorted list, with the id in column 2, so the expected text follows the
        // order now on screen and not the order of ticking.
        QStringList expected;
        for (int r = 0; r < d->lvwPrd->rows(); ++r)
            if (d->lvwPrd->isChecked(r))
                expected << d->lvwPrd->text(r, 2);
        QCOMPARE(expected.size(), 2);
        G.strSelPrdIds = QStringLiteral("old");
        d->cmdOk->click();
        QCOMPARE(G.strSelPrdIds, expected.join(QLatin1Char(',')));

        auto* d2 = new frmSrchMultiPrd;
        activate(d2);
        // Ticked before any line is listed, so it must also apply to the lines the search brings
        // in afterwards.
        d2->ChSelAll->click();
        typeAndLeave(d2->txtPrdName, QStringLiteral("QZ"));
        QCOMPARE(d2->lvwPrd->checkedRows().size(), d2->lvwPrd->rows());
        // Without this, the comparison above would also hold for an empty list, as 0 equals 0.
        QVERIFY(d2->lvwPrd->rows() > 2);
        d2->cmdCancel->click();
        // Cancel clears the list of ids that the first window left behind, so a caller cannot take
        // the old choice for a new one.
        QCOMPARE(G.strSelPrdIds, QString());
        QCOMPARE(G.lngSelPrdId, 0);
    }
};

QV_TEST_MAIN(tst_ProductSearch)
#include "tst_ProductSearch.moc"

// The document, bill-of-materials and stock voucher look-ups.
#include "core/Context.h"
#include "core/LibFun01.h"
#include "masters/frmSearchDoc.h"
#include "platform/ui/ListView.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

// Opens the look-up windows for documents, bills of materials and stock vouchers and checks what
// they list and which key they hand back. G.intRptDocId names the kind and is set before a
// document or voucher window is made. The document and bill windows answer through G.lngSrchId,
// the voucher window through the property lngSF1Id of a window named FrmShortStk. The slots share
// the rows inserted at the start.
class tst_RecordLookups : public QObject {
    Q_OBJECT

    TestInstallation* inst = nullptr;

    // Key presses and focus need an active window, so each test waits for that before it goes on.
    static void activate(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w, kEventWaitMs));
    }
    // Returns the texts from top to bottom as the list shows them, so a comparison checks the
    // order as well as the content.
    static QStringList column(ui::ListView* l, int col)
    {
        QStringList out;
        for (int r = 0; r < l->rows(); ++r)
            out << l->text(r, col);
        return out;
    }

private slots:
    void initTestCase()
    {
        inst = new TestInstallation(0);
        // Each inserted row has two placeholders, company and year; four rows therefore take this
        // pair four times.
        const QVariantList company{G.intNewId, G.intOldId};
        // Kind 128: three documents, one of a party that no longer exists.
        G.cnYear->exec(QStringLiteral("insert into SP (SPId, NewId, OldId, DocId, DocPref, DocNo, DocDate, Act1Id) values "
                                      "(501, ?, ?, 128, 'B', 1, '2004-01-05', 31), (502, ?, ?, 128, 'A', 10, '2003-12-20', 999), "
                                      "(503, ?, ?, 128, 'A', 2, '2004-02-01', 32), (504, ?, ?, 130, 'A', 1, '2004-02-01', 32)"),
                       company + company + company + company);
        G.cnYear->exec(QStringLiteral("insert into SF1 (SF1Id, NewId, OldId, DocId, DocPrefix, DocNo, DocDate) values "
                                      "(601, ?, ?, 82, 'SH', 1, '2004-01-05'), (602, ?, ?, 82, 'SH', 2, '2004-01-06'), "
                                      "(603, ?, ?, 82, 'SH', 3, '2004-01-07'), (604, ?, ?, 83, 'EX', 1, '2004-01-07')"),
                       company + company + company + company);
    }
    void cleanupTestCase() { delete inst; }

    void documents()
    {
        MsgRecorder rec;
        G.intRptDocId = 128;
        auto* d = new frmSearchDoc;
        activate(d);
        // Ordered by prefix, then by number as a number: compared as text, "A  10" would come
        // before "A  2".
        QCOMPARE(column(d->lvwDoc, 0), (QStringList{"A  2", "A  10", "B  1"}));
        QCOMPARE(column(d->lvwDoc, 1), (QStringList{"01/Feb/2004", "20/Dec/2003", "05/Jan/2004"}));
        QCOMPARE(d->lvwDoc->text(1, 2), QString());   // the party no longer exists
        QCOMPARE(d->lvwDoc->text(0, 2), Str(GetFldVal(G.cnMst, QStringLiteral("select ActName from ActMst where ActId = 32"))));
        // Sorting by the date goes by the calendar and keeps the choice.
        d->lvwDoc->sortByColumn(1);
        QCOMPARE(column(d->lvwDoc, 1), (QStringList{"20/Dec/2003", "05/Jan/2004", "01/Feb/2004"}));
        // Cleared so that the key checked next can only come from the click.
        G.lngSrchId = 0;
        d->cmdDoc0->click();
        // 503 is "A  2", the first line when the window opened. Sorting by date moved it to the
        // end, yet it is still the one chosen.
        QCOMPARE(G.lngSrchId, 503);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));

        // A kind without documents.
        G.intRptDocId = 159;
        auto* e = new frmSearchDoc;
        activate(e);
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.last().text, QStringLiteral("There is no Document."));
        QCOMPARE(rec.last().title, QStringLiteral("Search for Document"));
        QVERIFY(!e->cmdDoc0->isEnabled());
        e->cmdDoc1->click();
        // The slot still held 503 from the first window, so the 0 was written by Cancel.
        QCOMPARE(G.lngSrchId, 0);
    }

    // Esc is Cancel; the title bar's close box leaves the slot as it was.
    void escapeAndCloseBox()
    {
        MsgRecorder rec;
        G.intRptDocId = 128;
        auto* d = new frmSearchDoc;
        activate(d);
        // A value that no row here has as its key, so any write by the closing window would show.
        G.lngSrchId = 55;
        d->close();
        QCOMPARE(G.lngSrchId, 55);
        auto* e = new frmSearchDoc;
        activate(e);
        // The key goes to the widget with the focus, as a typed one would, or to the window itself
        // when none has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : e, Qt::Key_Escape);
        QCOMPARE(G.lngSrchId, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!e->isVisible(), kEventWaitMs);
    }

    void bills()
    {
        MsgRecorder rec;
        auto* d = new frmSearchBOM;
        activate(d);
        const qint64 bills = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("select count(*) from BOM1 where NewId = ?"), {G.intNewId})));
        QVERIFY(bills > 0);
        QCOMPARE(qint64(d->lvwDoc->rows()), bills);
        // Expects bill 1 on the first line, with the name of its output product in column 4.
        QCOMPARE(d->lvwDoc->text(0, 4),
                 Str(GetFldVal(G.cnMst, QStringLiteral("select PrdName from PrdMst, BOM1 where PrdId = OPPrdId and BOM1Id = 1"))));
        // The last line by keys, then Ok.
        d->lvwDoc->setFocus();
        QTest::keyClick(d->lvwDoc, Qt::Key_End);
        G.lngSrchId = 0;
        d->cmdDoc0->click();
        // Column 2 holds the bill's key as text, so Ok must hand over the key of the line that the
        // End key reached.
        QCOMPARE(qint64(G.lngSrchId), qint64(Val(d->lvwDoc->text(d->lvwDoc->rows() - 1, 2))));
        QVERIFY(G.lngSrchId > 1);
        QVERIFY2(rec.isEmpty(), qPrintable(rec.dump()));
    }

    void stockVouchers()
    {
        MsgRecorder rec;
        QWidget shortage;
        // The look-up finds its receiver by this object name, so a plain widget with the name and
        // the property is enough.
        shortage.setObjectName(QStringLiteral("FrmShortStk"));
        shortage.setProperty("lngSF1Id", 0);
        G.intRptDocId = 82;
        auto* d = new frmSearchStk;
        activate(d);
        QCOMPARE(column(d->lvwDoc, 0), (QStringList{"SH  1", "SH  2", "SH  3"}));
        d->lvwDoc->setFocus();
        // Page Down moves the selection but not the choice; Down moves both.
        QTest::keyClick(d->lvwDoc, Qt::Key_PageDown);
        QVERIFY(d->lvwDoc->selectedRow() > 0);
        QCOMPARE(d->currentChoice(), 601);
        // Back to the first line, so that Down has a line to move to and lands on the second
        // voucher, 602.
        QTest::keyClick(d->lvwDoc, Qt::Key_Home);
        QTest::keyClick(d->lvwDoc, Qt::Key_Down);
        QCOMPARE(d->currentChoice(), 602);
        d->cmdDoc0->click();
        QCOMPARE(shortage.property("lngSF1Id").toInt(), 602);

        // Cancel writes nothing; an excess voucher does not reach the shortage window.
        auto* c = new frmSearchStk;
        activate(c);
        c->cmdDoc1->click();
        QCOMPARE(shortage.property("lngSF1Id").toInt(), 602);
        G.intRptDocId = 83;
        auto* x = new frmSearchStk;
        activate(x);
        // Ok would hand over 604 here, but only a shortage, kind 82, is passed on; the property
        // keeps 602.
        x->cmdDoc0->click();
        QCOMPARE(shortage.property("lngSF1Id").toInt(), 602);
        // No voucher of kind 84 was inserted, so the window opens with its message and an empty
        // list.
        G.intRptDocId = 84;
        auto* o = new frmSearchStk;
        activate(o);
        QCOMPARE(rec.last().text, QStringLiteral("There is no Stock Information."));
        QCOMPARE(rec.last().title, QStringLiteral("Search for Voucher"));
        o->cmdDoc1->click();
        QCOMPARE(shortage.property("lngSF1Id").toInt(), 602);
    }
};

QV_TEST_MAIN(tst_RecordLookups)
#include "tst_RecordLookups.moc"

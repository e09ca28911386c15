// What every note window shows without scrolling: each label's whole text,
// the quantity column of a dispatch grid, and the value column of the
// extra-field grid. Where the keys go in each layout: Enter and the arrows
// stand only on columns shown.
#include "core/Context.h"
#include "records/NoteKinds.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace notes;

namespace {

std::unique_ptr<frmNote> shown(const NoteKind& k)
{
    std::unique_ptr<frmNote> w(CreateNoteWindow(QLatin1String(k.className), k.docId));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    if (!w->isLoaded())
        w->AssignId(qint16(k.docId));
    w->show();
    QTest::qWait(10);
    return w;
}

// The right edge of a column as the grid scrolled to its left edge shows it.
int rightEdge(const ui::FlexGrid* fg, int col)
{
    int x = 0;
    for (int c = 0; c <= col; ++c)
        x += fg->columnWidth(c);
    return x;
}

// The columns of the grid shown, left to right (the line numbers left out).
QList<int> shownCols(const ui::FlexGrid* fg)
{
    QList<int> out;
    for (int c = 1; c < fg->cols(); ++c)
        if (fg->colWidth(c) > 0)
            out << c;
    return out;
}

// The columns one key after another lands on, from where the cursor stands.
QList<int> walk(ui::FlexGrid* fg, Qt::Key key, int presses)
{
    QList<int> cols;
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(fg, key);
        // The Enter steps are key strokes that act after the handler.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        cols << fg->col();
    }
    return cols;
}

QString colsText(const QList<int>& cols)
{
    QStringList t;
    for (int c : cols)
        t << QString::number(c);
    return t.join(QLatin1Char(' '));
}

}  // namespace

class TestNoteLayout : public QObject {
    Q_OBJECT
    std::unique_ptr<TestInstallation> inst;
private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallation>(0);
        RegisterNoteWindows();
    }
    void cleanupTestCase() { inst.reset(); }

    void kinds_data()
    {
        QTest::addColumn<int>("docId");
        for (const NoteKind& k : NoteKinds())
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(k.className)).arg(k.docId))) << k.docId;
    }
    void kinds()
    {
        QFETCH(int, docId);
        MsgRecorder boxes;
        const NoteKind& k = *NoteKindOf(docId);
        auto w = shown(k);
        QStringList cut;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty() && !l->wordWrap() &&
                l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width())
                cut << QStringLiteral("%1 \"%2\" %3/%4").arg(l->objectName(), l->text()).arg(l->fontMetrics().horizontalAdvance(l->text())).arg(l->contentsRect().width());
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("cut off: ") + cut.join(QStringLiteral(", "))));
        if (!k.receipt) {
            const int qty = ColumnsOf(k.family).qty;
            QVERIFY2(rightEdge(w->Fg, qty) <= w->Fg->viewport()->width(),
                     qPrintable(QStringLiteral("the quantity column ends at %1 of %2")
                                    .arg(rightEdge(w->Fg, qty))
                                    .arg(w->Fg->viewport()->width())));
        }
        QVERIFY2(rightEdge(w->fgExtra, 2) <= w->fgExtra->viewport()->width(),
                 qPrintable(QStringLiteral("the field value column ends at %1 of %2")
                                .arg(rightEdge(w->fgExtra, 2))
                                .arg(w->fgExtra->viewport()->width())));
    }

    // Enter walks a line of each layout through the columns shown and back
    // to the code, passing over hidden ones (ids, and the rate and amount or
    // the remark a kind or its setting hides) as though Enter had been
    // pressed on each; the arrows, Home and End land on shown columns only.
    void keysStayOnShownColumns_data()
    {
        QTest::addColumn<int>("docId");
        QTest::addColumn<QString>("docSet");     // the kind's DocSet.Set1 when the window loads
        QTest::addColumn<QString>("enterCycle"); // columns after each Enter, from column 1
        auto row = [](int docId, const char* set, const char* cycle, const char* what = "") {
            const NoteKind& k = *NoteKindOf(docId);
            QTest::newRow(qPrintable(QStringLiteral("%1 %2%3").arg(QLatin1String(k.className)).arg(docId).arg(QLatin1String(what))))
                << docId << QString::fromLatin1(set) << QString::fromLatin1(cycle);
        };
        row(128, "", "2 3 4 5 6 7 8 9 10 1");
        row(128, "2", "2 3 4 5 6 7 10 1", ", rates hidden");
        row(209, "2", "2 3 4 5 6 7 10 1", ", rates hidden");
        row(130, "", "2 3 4 5 6 7 8 9 10 11 1");
        row(158, "", "2 3 4 5 6 9 1");
        row(173, "", "2 3 4 5 6 1");
        row(157, "", "2 3 4 5 6 7 8 9 1");
        row(156, "", "2 3 4 5 6 9 1");
        row(152, "", "2 3 4 5 6 9 1");
        row(159, "", "2 3 4 5 6 1");
        row(131, "", "2 3 4 5 6 1");
        row(125, "", "2 3 4 5 6 7 8 9 10 1");
        row(199, "2", "2 3 4 5 6 7 8 1", ", rates hidden");
        row(172, "", "2 3 4 5 6 7 8 9 1");
        row(172, "2", "2 3 4 5 6 7 1", ", rates hidden");
        row(172, "2000002", "2 3 4 5 6 7 1", ", rates hidden, product to return");
        row(126, "", "2 3 4 5 6 7 8 1");
        for (int docId : {127, 168, 166, 169, 167})
            row(docId, "", "2 3 4 5 6 7 1");
    }
    void keysStayOnShownColumns()
    {
        QFETCH(int, docId);
        QFETCH(QString, docSet);
        QFETCH(QString, enterCycle);
        MsgRecorder boxes;
        G.cnSet->exec(QStringLiteral("delete from DocSet where NewId = ? and DocId = ?"), {G.intNewId, docId});
        if (!docSet.isEmpty())
            G.cnSet->exec(QStringLiteral("insert into DocSet (NewId, DocId, Set1) values (?, ?, ?)"), {G.intNewId, docId, docSet});
        const NoteKind& k = *NoteKindOf(docId);
        auto w = shown(k);
        G.cnSet->exec(QStringLiteral("delete from DocSet where NewId = ? and DocId = ?"), {G.intNewId, docId});
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get(), kEventWaitMs));
        // A new document, whose line 1 has a product (so that no kind's
        // Enter on a product-less line leaves the grid); the line is the last,
        // so Down goes nowhere and no row check runs.
        w->TxtDocPrefix->setText(QStringLiteral("W"));
        w->txtDocNo->setText(QStringLiteral("1"));
        w->blnLinkOnly = false;
        boxes.answer(ui::vbYes);
        QVERIFY(w->ValidateDocNo());
        QVERIFY(w->blnNewDoc);
        boxes.clear();
        ui::FlexGrid* fg = w->Fg;
        fg->setTextMatrix(1, ColumnsOf(k.family).prdId, QStringLiteral("1"));
        if (docSet.startsWith(QLatin1Char('2')))
            QCOMPARE(fg->colWidth(k.rateCols.first()), 0);
        const QList<int> shown = shownCols(fg);
        auto hiddenIn = [&shown](const QList<int>& cols) {
            QList<int> out;
            for (int c : cols)
                if (!shown.contains(c))
                    out << c;
            return out;
        };

        fg->setFocus();
        fg->setRowCol(1, 1);
        const QList<int> cycle = walk(fg, Qt::Key_Return, int(enterCycle.split(QLatin1Char(' ')).size()));
        QCOMPARE(colsText(cycle), enterCycle);
        QCOMPARE(fg->row(), 1);
        QVERIFY(fg->hasFocus());

        // Right to the last column shown and Left back, one shown column a key.
        fg->setRowCol(1, 1);
        const QList<int> right = walk(fg, Qt::Key_Right, int(shown.size()));
        QVERIFY2(hiddenIn(right).isEmpty(), qPrintable(colsText(right)));
        QCOMPARE(colsText(right), colsText(shown.mid(1) << shown.last()));
        const QList<int> left = walk(fg, Qt::Key_Left, int(shown.size()));
        QVERIFY2(hiddenIn(left).isEmpty(), qPrintable(colsText(left)));
        QCOMPARE(left.first(), shown.at(shown.size() - 2));
        QCOMPARE(left.last(), 1);
        QCOMPARE(walk(fg, Qt::Key_End, 1), QList<int>{shown.last()});
        QCOMPARE(walk(fg, Qt::Key_Home, 1), QList<int>{1});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));

        // The extra-field grid: its hidden id and check code are never reached.
        w->fgExtra->setRows(2);
        w->fgExtra->setFocus();
        w->fgExtra->setRowCol(1, 1);
        QCOMPARE(walk(w->fgExtra, Qt::Key_Right, 3), (QList<int>{2, 2, 2}));
        QCOMPARE(walk(w->fgExtra, Qt::Key_End, 1), QList<int>{2});
    }
};

QV_TEST_MAIN(TestNoteLayout)
#include "tst_NoteLayout.moc"

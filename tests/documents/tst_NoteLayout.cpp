// What every note window shows without scrolling: each label's whole text,
// the quantity column of a dispatch grid, and the value column of the
// extra-field grid.
#include "records/NoteKinds.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestSupport.h"

#include <QLabel>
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
};

QTEST_MAIN(TestNoteLayout)
#include "tst_NoteLayout.moc"

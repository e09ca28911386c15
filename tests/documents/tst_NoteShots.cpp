// Note windows showing a demo note: the number, the party and every line of
// the stored note are on screen, and a window opened from the menu sits in
// the main window. With QV_SHOTS naming a folder, pictures of them are
// written there for looking at the layout.
#include "core/LibFun01.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "documents/frmNoteClasses.h"
#include "platform/ui/FlexGrid.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace notes;

class TestNoteShots : public QObject {
    Q_OBJECT
private slots:
    void demoNotesShown()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        TestInstallation inst(20);
        MsgRecorder boxes;
        for (auto [cls, kind] : {std::pair{"frmDCSale", 128}, std::pair{"frmGRNNonRet", 125}, std::pair{"frmGDNRej", 156},
                                 std::pair{"frmDCProcess", 130}, std::pair{"FrmGRNProcess", 172}, std::pair{"frmDCSale", 209}}) {
            std::unique_ptr<frmNote> w(CreateNoteWindow(QLatin1String(cls), kind));
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            if (!w->isLoaded())
                w->AssignId(qint16(kind));
            w->show();
            auto rs = G.cnYear->query(
                QStringLiteral("select SPId, DocNo from SP where DocId = ? and DocPref like 'N%' order by DocNo limit 1"), {kind});
            QVERIFY2(rs.next(), cls);
            const qint64 sp = rs.value(0).toLongLong();
            QVERIFY(w->ShowDocById(sp));
            QTest::qWait(20);
            QCOMPARE(w->txtDocNo->text(), DocNoText(rs.value(1)));
            const QLineEdit* party = w->kind().departmentParty ? w->txtDept : w->TxtParty;
            QVERIFY2(party && !party->text().trimmed().isEmpty(), cls);
            const int lines = int(Val(GetFldVal(G.cnYear, QStringLiteral("select count(*) from SPDet where SPId = ?"), {sp})));
            QVERIFY(lines > 0);
            QCOMPARE(w->Fg->rows() - 2, lines);
            const GridColumns& c = ColumnsOf(w->kind().family);
            for (int r = 1; r <= lines; ++r)
                QVERIFY2(!w->Fg->textMatrix(r, c.name).trimmed().isEmpty(), qPrintable(QStringLiteral("%1 row %2").arg(cls).arg(r)));
            if (!dir.isEmpty())
                w->grab().save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(cls)).arg(kind)));
        }
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.dump()));
        // A window opened from the menu, inside the main window.
        RegisterNoteWindows();
        MDIInv main;
        main.resize(1000, 640);
        main.show();
        GrantAllMenus(&main);
        main.OpenMenuItem(QStringLiteral("mnuGRNSalRet2"));
        QTest::qWait(20);
        QMdiSubWindow* sub = main.mdiArea()->activeSubWindow();
        QVERIFY(sub);
        auto* note = qobject_cast<frmNote*>(sub->widget());
        QVERIFY(note);
        QCOMPARE(QLatin1String(note->kind().className), QLatin1String("frmGRNSalRet"));
        QVERIFY(main.rect().contains(sub->geometry()));
        if (!dir.isEmpty())
            main.grab().save(QDir(dir).filePath(QStringLiteral("main_frmGRNSalRet.png")));
        // Closing asks whether to close; the answer is Yes.
        boxes.answer(ui::vbYes);
        main.mdiArea()->closeAllSubWindows();
        QTRY_VERIFY_WITH_TIMEOUT(main.mdiArea()->subWindowList().isEmpty(), kEventWaitMs);
    }
};

QV_TEST_MAIN(TestNoteShots)
#include "tst_NoteShots.moc"

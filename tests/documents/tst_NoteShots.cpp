// Pictures of note windows showing a demo note, for looking at the layout:
// written when QV_SHOTS names a folder, skipped otherwise.
#include "documents/frmNoteClasses.h"
#include "support/TestSupport.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include <QMdiArea>
#include <QTest>
#include <QDir>
using namespace notes;
class TestNoteShots : public QObject {
    Q_OBJECT
private slots:
    void shots()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            QSKIP("no folder");
        TestInstallation inst(300);
        for (auto [cls, kind] : {std::pair{"frmDCSale", 128}, std::pair{"frmGRNNonRet", 125}, std::pair{"frmGDNRej", 156},
                                 std::pair{"frmDCProcess", 130}, std::pair{"FrmGRNProcess", 172}, std::pair{"frmDCSale", 209}}) {
            frmNote* w = CreateNoteWindow(QLatin1String(cls), kind);
            if (!w->isLoaded())
                w->AssignId(qint16(kind));
            w->show();
            auto rs = G.cnYear->query(QStringLiteral("select SPId from SP where DocId = ? and DocPref like 'N%' order by DocNo limit 1"), {kind});
            if (rs.next())
                w->ShowDocById(rs.value(0).toLongLong());
            QTest::qWait(50);
            w->grab().save(QDir(dir).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(cls)).arg(kind)));
            delete w;
        }
        // A window in the main window, as the menu opens it.
        RegisterNoteWindows();
        MDIInv main;
        main.resize(1000, 640);
        main.show();
        GrantAllMenus(&main);
        main.OpenMenuItem(QStringLiteral("mnuGRNSalRet2"));
        QTest::qWait(50);
        main.grab().save(QDir(dir).filePath(QStringLiteral("main_frmGRNSalRet.png")));
        main.mdiArea()->closeAllSubWindows();
    }
};
QTEST_MAIN(TestNoteShots)
#include "tst_NoteShots.moc"

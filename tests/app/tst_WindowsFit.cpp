// Every window the menus open, on a 1366x768 screen with the main window
// maximised: its buttons lie inside the visible area (the main window's
// workspace for a child window, the screen for a window of its own), a second
// window opens inside the workspace too, and a window with a grid grows with
// the main window. With QV_SHOTS naming a folder, pictures of the note, the
// production window and the stock movement report are written there.
#include "app/AllWindows.h"
#include "core/InvMenus.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "masters/FrmProductAddMaster.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

namespace {

// The visible rectangle of a window's control: in the workspace's
// coordinates for a child window, on the screen for a window of its own.
QRect placeOf(QWidget* c, QMdiArea* area)
{
    if (area && area->viewport()->isAncestorOf(c))
        return QRect(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
    return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
}

// The buttons of a window that are cut off or outside the visible area.
QStringList buttonsOutside(QWidget* w, MDIInv& main)
{
    QStringList out;
    QMdiArea* area = main.mdiArea();
    const bool child = area->viewport()->isAncestorOf(w);
    const QRect visible = child ? QRect(QPoint(0, 0), area->viewport()->size()) : w->screen()->availableGeometry();
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->window() != w->window() || b->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Cut by the window itself (a window smaller than its content).
        QWidget* top = child ? static_cast<QWidget*>(qobject_cast<QMdiSubWindow*>(w->parentWidget())) : w->window();
        const QRect inWindow(b->mapTo(top ? top : w, QPoint(0, 0)), b->size());
        const QRect r = placeOf(b, area);
        if (!visible.contains(r) || (top && !top->rect().contains(inWindow)))
            out << QStringLiteral("%1 at %2,%3 %4x%5").arg(b->objectName().isEmpty() ? b->text() : b->objectName())
                       .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return out;
}

}  // namespace

class TestWindowsFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
        RegisterAllWindows();
    }

    void everyWindowFitsTheScreen()
    {
        TestInstallation inst(60);
        // Messages that windows show on opening are answered by their default.
        const auto previous = ui::setMsgBoxHandler([](const ui::MsgRequest& r) { return ui::defaultAnswer(r); });
        // A window that opens a modal dialog of its own is answered by Escape.
        QTimer modal;
        QObject::connect(&modal, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        modal.start(100);

        MDIInv main;
        main.setGeometry(main.screen()->availableGeometry());
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        GrantAllMenus(&main);
        QStringList failures;
        QSet<QString> seen;
        int opened = 0;
        for (const MenuItemDef& d : InvMenuTable()) {
            if (d.window.isEmpty() || !IsWindowRegistered(d.window))
                continue;
            const QString key = d.window + QLatin1Char('/') + QString::number(d.value);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            QPointer<QWidget> w = main.OpenMenuItem(d.name);
            QTest::qWait(30);
            if (!w || !w->isVisible())
                continue;
            ++opened;
            QStringList cut = buttonsOutside(w, main);
            // A laid-out window smaller than its layout allows overlaps its controls.
            if (w->layout() && (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()))
                cut << QStringLiteral("squeezed to %1x%2 below %3x%4")
                           .arg(w->width()).arg(w->height())
                           .arg(w->minimumSizeHint().width()).arg(w->minimumSizeHint().height());
            if (!cut.isEmpty())
                failures << QStringLiteral("%1 (%2): %3").arg(d.name, d.window, cut.join(QStringLiteral("; ")));
            // Gone without a question: the check is about the layout.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                delete sub;
            else
                delete w.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ui::setMsgBoxHandler(previous);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(opened >= 20, qPrintable(QString::number(opened)));
    }

    // A second and third window open inside the workspace, and a window with
    // a grid grows when the main window grows.
    void windowsOpenInsideAndGrow()
    {
        TestInstallation inst(0);
        MsgRecorder rec;
        MDIInv main;
        main.resize(1000, 600);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        GrantAllMenus(&main);
        QWidget* note = main.OpenMenuItem(QStringLiteral("mnuGDNSal2"));
        QWidget* second = main.OpenMenuItem(QStringLiteral("mnuGDNSal2"));
        QWidget* third = main.OpenMenuItem(QStringLiteral("mnuGDNSal2"));
        QVERIFY(note && second && third);
        QTest::qWait(50);
        const QRect room(QPoint(0, 0), main.mdiArea()->viewport()->size());
        for (QWidget* w : {note, second, third}) {
            auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
            QVERIFY(sub);
            QVERIFY2(room.contains(sub->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                    .arg(sub->x()).arg(sub->y()).arg(sub->width())
                                                                    .arg(sub->height()).arg(room.width()).arg(room.height())));
        }
        auto* fg = note->findChild<ui::FlexGrid*>(QStringLiteral("Fg"));
        auto* close = note->findChild<QAbstractButton*>(QStringLiteral("cmdClose"));
        QVERIFY(fg && close);
        const QSize gridBefore = fg->size();
        const QRect noteBefore = note->parentWidget()->geometry();
        main.setGeometry(main.screen()->availableGeometry());
        main.showMaximized();
        QTest::qWait(100);
        QTRY_VERIFY(note->parentWidget()->width() > noteBefore.width());
        QVERIFY(note->parentWidget()->height() > noteBefore.height());
        QVERIFY(fg->width() > gridBefore.width());
        QVERIFY(fg->height() > gridBefore.height());
        QVERIFY(note->rect().contains(QRect(close->mapTo(note, QPoint(0, 0)), close->size())));
        for (QMdiSubWindow* s : main.mdiArea()->subWindowList())
            delete s;
    }

    // The product dialog (designed 780 pixels tall) opens inside the screen
    // with its buttons.
    void productDialogFits()
    {
        TestInstallation inst(0);
        MsgRecorder rec;
        FrmProductMaster master;
        master.TView1->setCurrentItem(master.TView1->node(GrpKey(1)));
        master.blnAdd = true;
        FrmProductAddMaster dlg(&master);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::qWait(50);
        const QRect screen = dlg.screen()->availableGeometry();
        QVERIFY2(screen.contains(dlg.frameGeometry()), qPrintable(QStringLiteral("%1x%2").arg(dlg.width()).arg(dlg.height())));
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(dlg.CmdSave), static_cast<QAbstractButton*>(dlg.CmdCancel)})
            QVERIFY(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }

    void pictures()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            QSKIP("no folder");
        TestInstallation inst(300);
        MsgRecorder rec;
        MDIInv main;
        main.setGeometry(main.screen()->availableGeometry());
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        GrantAllMenus(&main);
        for (const char* item : {"mnuGDNSal2", "mnuIsuProd1", "mnuStkMnt2"}) {
            QPointer<QWidget> w = main.OpenMenuItem(QString::fromLatin1(item));
            QTest::qWait(100);
            main.grab().save(QDir(dir).filePath(QStringLiteral("%1.png").arg(QLatin1String(item))));
            if (w) {
                if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                    delete sub;
                else
                    delete w.data();
            }
        }
    }
};

int main(int argc, char** argv)
{
    // A 1366x768 screen.
    QTemporaryFile config(QDir::tempPath() + QStringLiteral("/screen-XXXXXX.json"));
    config.open();
    config.write(R"({"screens": [{"name": "s1", "x": 0, "y": 0, "width": 1366, "height": 768,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowsFit t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_WindowsFit.moc"

// Every window the menus open, on a 1366x768 screen with the main window
// maximised: its buttons lie inside the visible area (the main window's
// workspace for a child window, the screen for a window of its own), a second
// window opens inside the workspace too, and a window with a grid grows with
// the main window; no control of a window lies outside its frame, over a
// sibling, or cut short of its text, and no list of a combo box, dropped
// down, over a push button of its window. With QV_SHOTS naming a folder, a picture
// of every window is written there. The dialogs that windows open from their
// search, option and rate buttons are checked the same way.
#include "app/AllWindows.h"
#include "core/Context.h"
#include "core/InvMenus.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "masters/FrmProductAddMaster.h"
#include "masters/FrmProductMaster.h"
#include "masters/PrdMstLib.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <functional>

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

// Controls whose inside is drawn by Qt itself (spin boxes, combo boxes, item
// views, scroll areas) are checked as a whole, not their parts.
bool isCompound(const QWidget* w)
{
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QMdiSubWindow*>(w) || qobject_cast<const QDialogButtonBox*>(w) ||
           w->inherits("ui::DatePicker");
}

// A control a user reads or clicks: its text or box must be whole.
bool isReadControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || w->inherits("ui::DatePicker");
}

QString nameOf(const QWidget* w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return QStringLiteral("\"%1\"").arg(b->text());
    if (auto* l = qobject_cast<const QLabel*>(w))
        return QStringLiteral("\"%1\"").arg(l->text());
    return QString::fromLatin1(w->metaObject()->className());
}

// The layout faults of a window's controls: a control reaching outside its
// parent, two sibling controls over one another, a button or label whose
// text is cut because it was given less room than its text needs.
QStringList layoutFaults(QWidget* top)
{
    QStringList out;
    QList<QWidget*> parents{top};
    while (!parents.isEmpty()) {
        QWidget* p = parents.takeFirst();
        QList<QWidget*> kids;
        for (QWidget* c : p->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (c->isWindow() || !c->isVisible() || c->objectName().startsWith(QLatin1String("qt_")))
                continue;
            kids << c;
            if (!isCompound(c))
                parents << c;
        }
        const QRect room = p->rect();
        for (QWidget* c : kids) {
            if (!isReadControl(c) && !qobject_cast<QGroupBox*>(c) && !qobject_cast<QAbstractScrollArea*>(c))
                continue;
            const QRect g = c->geometry();
            if (!room.contains(g))
                out << QStringLiteral("%1 at %2,%3 %4x%5 outside %6 %7x%8")
                           .arg(nameOf(c)).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                           .arg(nameOf(p)).arg(room.width()).arg(room.height());
            // A text cut short: a one-line label or a check or radio button
            // narrower than its text (push buttons may elide a little).
            const auto* l = qobject_cast<QLabel*>(c);
            const bool textCut = (l && !l->wordWrap() && !l->text().isEmpty() && l->pixmap().isNull() &&
                                  !l->hasScaledContents() && l->sizeHint().width() > c->width() + 2) ||
                                 ((qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c)) &&
                                  !static_cast<QAbstractButton*>(c)->text().isEmpty() &&
                                  c->sizeHint().width() > c->width() + 2);
            // A caption left standing beside a control that is hidden.
            if (l && l->buddy() && top->isAncestorOf(l->buddy()) && !l->buddy()->isVisible())
                out << QStringLiteral("%1 beside hidden %2").arg(nameOf(c), nameOf(l->buddy()));
            if (textCut)
                out << QStringLiteral("%1 cut: %2 wide for %3").arg(nameOf(c)).arg(c->width()).arg(c->sizeHint().width());
        }
        for (int i = 0; i < kids.size(); ++i) {
            if (!isReadControl(kids[i]))
                continue;
            for (int j = i + 1; j < kids.size(); ++j) {
                if (!isReadControl(kids[j]))
                    continue;
                const QRect both = kids[i]->geometry() & kids[j]->geometry();
                // A pixel or two of shared border is drawing, not overlap.
                if (both.width() > 2 && both.height() > 2)
                    out << QStringLiteral("%1 over %2").arg(nameOf(kids[i]), nameOf(kids[j]));
            }
        }
    }
    return out;
}

// The push buttons of a window that the list of one of its combo boxes
// lies over, dropped down: a click meant for the button would pick an entry.
QStringList listsOverButtons(QWidget* w)
{
    QStringList out;
    for (ui::ComboBox* c : w->findChildren<ui::ComboBox*>()) {
        if (!c->isVisible() || !c->isEnabled())
            continue;
        c->showPopup();
        if (c->isPopupOpen()) {
            const QRect list = c->view()->window()->geometry();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->isVisible() && b->window() == c->window() && QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).intersects(list))
                    out << QStringLiteral("the list of %1 over %2").arg(nameOf(c), nameOf(b));
        }
        c->hidePopup();
    }
    return out;
}

// Answers every message box by its default and every modal dialog that a
// window opens by Escape (after `onModal`), for as long as it lives.
class Unattended {
public:
    explicit Unattended(std::function<void(QDialog*)> onModal = {}, int everyMs = 100)
        : m_previous(ui::setMsgBoxHandler([](const ui::MsgRequest& r) { return ui::defaultAnswer(r); }))
    {
        QObject::connect(&m_modal, &QTimer::timeout, [onModal = std::move(onModal)] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (onModal)
                    onModal(d);
                d->reject();
            }
        });
        m_modal.start(everyMs);
    }
    ~Unattended() { ui::setMsgBoxHandler(m_previous); }

private:
    ui::MsgBoxHandler m_previous;
    QTimer m_modal;
};

// The main window maximised on the 1366x768 screen, every menu item granted.
bool showMain(MDIInv& main)
{
    main.setGeometry(main.screen()->availableGeometry());
    main.showMaximized();
    if (!QTest::qWaitForWindowExposed(&main, kEventWaitMs))
        return false;
    GrantAllMenus(&main);
    return true;
}

// Closes a window opened from the menu, with its sub-window, without a question.
void closeWindow(const QPointer<QWidget>& w)
{
    if (!w)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        delete sub;
    else
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
        // A user is logged on (the password window opens only then).
        G.intUserId = 1;
        // Messages and modal dialogs that windows show on opening are answered.
        Unattended unattended;
        MDIInv main;
        QVERIFY(showMain(main));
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
            cut << layoutFaults(w) << listsOverButtons(w);
            // A laid-out window smaller than its layout allows overlaps its controls.
            if (w->layout() && (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height()))
                cut << QStringLiteral("squeezed to %1x%2 below %3x%4")
                           .arg(w->width()).arg(w->height())
                           .arg(w->minimumSizeHint().width()).arg(w->minimumSizeHint().height());
            if (!cut.isEmpty())
                failures << QStringLiteral("%1 (%2): %3").arg(d.name, d.window, cut.join(QStringLiteral("; ")));
            // Gone without a question: the check is about the layout.
            closeWindow(w);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(opened >= 20, qPrintable(QString::number(opened)));
    }

    // The dialogs a window opens from its own buttons (search, advanced
    // selection, options, rates): laid out whole and inside the screen.
    void dialogsOfTheWindowsAreWhole()
    {
        TestInstallation inst(60);
        G.intUserId = 1;
        const QString shots = qEnvironmentVariable("QV_SHOTS");
        QStringList failures;
        QString current;
        int checked = 0;
        auto checkDialog = [&](QWidget* d) {
            ++checked;
            const QString name = current + QLatin1Char('/') + (d->objectName().isEmpty() ? d->windowTitle() : d->objectName());
            if (!shots.isEmpty())
                d->grab().save(QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(current).arg(checked)));
            QStringList cut = layoutFaults(d);
            if (!d->screen()->availableGeometry().contains(d->frameGeometry()))
                cut << QStringLiteral("%1x%2 at %3,%4 off the screen").arg(d->width()).arg(d->height()).arg(d->x()).arg(d->y());
            if (!cut.isEmpty())
                failures << name + QStringLiteral(": ") + cut.join(QStringLiteral("; "));
        };
        Unattended unattended(
            [&](QDialog* d) {
                QTest::qWait(50);
                checkDialog(d);
            },
            150);
        MDIInv main;
        QVERIFY(showMain(main));
        static const QRegularExpression opener(QStringLiteral("\\.\\.\\.|Option|Advance|Search|Rate|Tax"),
                                               QRegularExpression::CaseInsensitiveOption);
        QSet<QString> seen;
        for (const MenuItemDef& d : InvMenuTable()) {
            if (d.window.isEmpty() || !IsWindowRegistered(d.window) || seen.contains(d.window))
                continue;
            seen.insert(d.window);
            current = d.name;
            QPointer<QWidget> w = main.OpenMenuItem(d.name);
            QTest::qWait(30);
            if (!w || !w->isVisible())
                continue;
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                const QString text = b->text().remove(QLatin1Char('&'));
                if (!w || !b->isVisible() || !b->isEnabled() || !text.contains(opener))
                    continue;
                const QList<QWidget*> before = QApplication::topLevelWidgets();
                b->click();
                QTest::qWait(100);
                // A window of its own that stays open after the click.
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (t->isVisible() && !before.contains(t) && t != &main && !qobject_cast<QMenu*>(t) &&
                        (t->windowType() == Qt::Dialog || t->windowType() == Qt::Window)) {
                        checkDialog(t);
                        t->close();
                    }
            }
            closeWindow(w);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(checked >= 5, qPrintable(QString::number(checked)));
    }

    // The layout check sees the faults it is there for: two labels over one
    // another, a radio button narrower than its text, a button reaching out
    // of its frame, a caption beside a hidden list; a laid-out window of the
    // same controls passes.
    void layoutCheckSeesFaults()
    {
        QWidget bad;
        bad.resize(300, 200);
        auto* a = new QLabel(QStringLiteral("Opening Stock"), &bad);
        a->setGeometry(10, 10, 120, 20);
        auto* b = new QLabel(QStringLiteral("Closing Stock"), &bad);
        b->setGeometry(60, 15, 120, 20);
        auto* frame = new QGroupBox(QStringLiteral("Value"), &bad);
        frame->setGeometry(10, 50, 200, 100);
        auto* opt = new QRadioButton(QStringLiteral("As Per Master Purchase Rate"), frame);
        opt->setObjectName(QStringLiteral("optMaster"));
        opt->setGeometry(10, 20, 60, 20);
        auto* ok = new QPushButton(QStringLiteral("Ok"), frame);
        ok->setObjectName(QStringLiteral("cmdOk"));
        ok->setGeometry(150, 70, 80, 24);
        auto* caption = new QLabel(QStringLiteral("Party"), &bad);
        caption->setObjectName(QStringLiteral("lblParty"));
        caption->setGeometry(10, 160, 40, 20);
        auto* party = new QComboBox(&bad);
        party->setObjectName(QStringLiteral("cboParty"));
        party->setGeometry(60, 160, 100, 20);
        caption->setBuddy(party);
        bad.show();
        party->hide();
        QVERIFY(QTest::qWaitForWindowExposed(&bad, kEventWaitMs));
        const QString faults = layoutFaults(&bad).join(QLatin1Char('\n'));
        QVERIFY2(faults.contains(QStringLiteral("\"Opening Stock\" over \"Closing Stock\"")), qPrintable(faults));
        QVERIFY2(faults.contains(QStringLiteral("optMaster cut")), qPrintable(faults));
        QVERIFY2(faults.contains(QStringLiteral("cmdOk at 150,70 80x24 outside")), qPrintable(faults));
        QVERIFY2(faults.contains(QStringLiteral("lblParty beside hidden cboParty")), qPrintable(faults));
        QCOMPARE(layoutFaults(&bad).size(), 4);

        QWidget good;
        auto* v = new QVBoxLayout(&good);
        v->addWidget(new QLabel(QStringLiteral("Opening Stock")));
        v->addWidget(new QLabel(QStringLiteral("Closing Stock")));
        auto* g = new QGroupBox(QStringLiteral("Value"));
        auto* gv = new QVBoxLayout(g);
        gv->addWidget(new QRadioButton(QStringLiteral("As Per Master Purchase Rate")));
        gv->addWidget(new QPushButton(QStringLiteral("Ok")));
        v->addWidget(g);
        good.show();
        QVERIFY(QTest::qWaitForWindowExposed(&good, kEventWaitMs));
        QVERIFY2(layoutFaults(&good).isEmpty(), qPrintable(layoutFaults(&good).join(QLatin1Char('\n'))));
    }

    // The windows no menu item opens (viewers, the master windows' own
    // dialogs), each shown by itself on the screen: laid out whole, inside
    // the screen.
    void otherRegisteredWindowsAreWhole()
    {
        TestInstallation inst(60);
        Unattended unattended;
        QSet<QString> byMenu;
        for (const MenuItemDef& d : InvMenuTable())
            byMenu.insert(d.window);
        QStringList failures;
        int opened = 0;
        const QString shots = qEnvironmentVariable("QV_SHOTS");
        for (const QString& name : RegisteredWindowNames()) {
            if (byMenu.contains(name))
                continue;
            QPointer<QWidget> w = CreateRegisteredWindow(name);
            if (!w)
                continue;
            w->show();
            QTest::qWait(50);
            if (!w || !w->isVisible()) {
                delete w.data();
                continue;
            }
            ++opened;
            if (!shots.isEmpty())
                w->grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
            QStringList cut = layoutFaults(w);
            if (!w->screen()->availableGeometry().contains(w->frameGeometry()))
                cut << QStringLiteral("%1x%2 at %3,%4 off the screen")
                           .arg(w->width()).arg(w->height()).arg(w->x()).arg(w->y());
            if (!cut.isEmpty())
                failures << name + QStringLiteral(": ") + cut.join(QStringLiteral("; "));
            delete w.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY2(opened >= 5, qPrintable(QString::number(opened)));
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
        QVERIFY(QTest::qWaitForWindowExposed(&main, kEventWaitMs));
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
        QTRY_VERIFY_WITH_TIMEOUT(note->parentWidget()->width() > noteBefore.width(), kEventWaitMs);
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
        QVERIFY(QTest::qWaitForWindowExposed(&dlg, kEventWaitMs));
        QTest::qWait(50);
        const QRect screen = dlg.screen()->availableGeometry();
        QVERIFY2(screen.contains(dlg.frameGeometry()), qPrintable(QStringLiteral("%1x%2").arg(dlg.width()).arg(dlg.height())));
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(dlg.CmdSave), static_cast<QAbstractButton*>(dlg.CmdCancel)})
            QVERIFY(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }

    // Pictures of every window the menus open (the main window with a child
    // window, a window of its own by itself, and any modal dialog a window
    // opens on the way), for looking at the layout.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("QV_SHOTS");
        if (dir.isEmpty())
            QSKIP("no folder");
        TestInstallation inst(300);
        G.intUserId = 1;
        QString current;
        int modalCount = 0;
        Unattended unattended(
            [&](QDialog* d) {
                d->grab().save(QDir(dir).filePath(QStringLiteral("%1-modal%2.png").arg(current).arg(++modalCount)));
            },
            200);
        MDIInv main;
        QVERIFY(showMain(main));
        QSet<QString> seen;
        for (const MenuItemDef& d : InvMenuTable()) {
            if (d.window.isEmpty() || !IsWindowRegistered(d.window))
                continue;
            const QString key = d.window + QLatin1Char('/') + QString::number(d.value);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            current = d.name;
            modalCount = 0;
            QPointer<QWidget> w = main.OpenMenuItem(d.name);
            QTest::qWait(150);
            const QString file = QDir(dir).filePath(QStringLiteral("%1.png").arg(d.name));
            if (w && w->isVisible() && w->isWindow())
                w->grab().save(file);
            else
                main.grab().save(file);
            closeWindow(w);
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
    testshard::Guarded<TestWindowsFit> t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_WindowsFit.moc"

#include "core/MDIInv.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/QVChkRgt.h"
#include "core/WindowRegistry.h"
#include "core/frmAbout.h"
#include "core/frmCompInfo.h"
#include "core/frmLoginInv.h"
#include "core/frmSelAccInv.h"
#include "platform/db/Server.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LateTelling.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

using namespace ui;

namespace {

MDIInv* g_main = nullptr;
int g_loadSeq = 0;

const char* kWindowProp = "qvWindow";
const char* kNeedsProp = "qvNeeds";
const char* kLoadSeqProp = "qvLoadSeq";
const char* kNewInstanceProp = "qvNewInstance";
// The production kind a single-instance production window was opened for.
const char* kPdnDocIdProp = "qvPdnDocId";

bool isFormName(const QString& n)
{
    static const char* prefixes[] = {"frm", "Frm", "Rpt", "rpt", "LVW", "Lvw", "UserMngInv"};
    for (const char* p : prefixes)
        if (n.startsWith(QLatin1String(p)))
            return true;
    return false;
}

}  // namespace

MDIInv* MainWindow() { return g_main; }

MDIInv::MDIInv(QWidget* parent)
    : QMainWindow(parent)
{
    g_main = this;
    // Late answers are told to the session that saved, as the context names it.
    ui::SetSessionSource([] { return SessionKey(G.intUserId, G.intNewId, G.intOldId); });
    setObjectName(QStringLiteral("MDIInv"));
    setWindowTitle(InvSectionCode());
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    m_mdi->setBackground(QColor(0x80, 0x00, 0x80));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    resize(1024, 720);
}

MDIInv::~MDIInv()
{
    if (g_main == this)
        g_main = nullptr;
}

// ---- building -------------------------------------------------------------

void MDIInv::buildMenus()
{
    QHash<QString, QMenu*> menus;
    QSet<QString> parents;
    for (const auto& d : InvMenuTable())
        parents.insert(d.parent);

    for (const auto& d : InvMenuTable()) {
        QAction* a = nullptr;
        if (d.parent.isEmpty() || parents.contains(d.name)) {
            QMenu* m = d.parent.isEmpty() ? menuBar()->addMenu(d.caption) : menus.value(d.parent)->addMenu(d.caption);
            m->setObjectName(d.name);
            menus.insert(d.name, m);
            a = m->menuAction();
            if (d.name == QLatin1String("mnuWind")) {
                m_windowMenu = m;
                connect(m, &QMenu::aboutToShow, this, &MDIInv::fillWindowMenu);
                fillWindowMenu();
            }
        } else if (d.isSeparator()) {
            a = menus.value(d.parent)->addSeparator();
        } else {
            a = menus.value(d.parent)->addAction(d.caption);
            if (!d.shortcut.isEmpty())
                a->setShortcut(QKeySequence(d.shortcut));
            const QString name = d.name;
            connect(a, &QAction::triggered, this, [this, name] { OpenMenuItem(name); });
        }
        a->setObjectName(d.name);
        if (!d.window.isEmpty())
            a->setProperty(kWindowProp, d.window);
        if (!d.needs.isEmpty())
            a->setProperty(kNeedsProp, d.needs);
        m_actions << a;
    }
    // Items whose window is not built stay in the menu, disabled.
    for (QAction* a : m_actions)
        SetItemState(a, a->isVisible(), a->isEnabled());
}

void MDIInv::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setIconSize(QSize(24, 24));
    const QStyle::StandardPixmap pics[] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_DirOpenIcon, QStyle::SP_DriveHDIcon,
                                           QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogContentsView,
                                           QStyle::SP_DialogHelpButton};
    int i = 0;
    for (auto p : pics) {
        QAction* b = m_toolbar->addAction(style()->standardIcon(p), QString());
        b->setObjectName(QStringLiteral("Toolbar1_Button%1").arg(++i));
        connect(b, &QAction::triggered, this, &MDIInv::Toolbar1_ButtonClick);
    }
}

void MDIInv::buildStatusBar()
{
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar2"));
    setStatusBar(bar);
    // The company's name as wide as it needs, up to a limit; the saves'
    // words take the rest of the bar.
    const int widths[kPanels] = {120, 220, 160, 44, 44, 0};
    for (int i = 0; i < kPanels; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        if (widths[i])
            l->setMinimumWidth(widths[i]);
        else   // a long text is cut off rather than widening the main window
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_panels[i] = l;
        bar->addPermanentWidget(l, i == kSavePanel - 1 ? 1 : 0);
    }
    m_panels[0]->setMaximumWidth(360);
    m_panels[3]->setText(QStringLiteral("NUM"));
    m_panels[4]->setText(QStringLiteral("CAPS"));
    m_panels[3]->setAlignment(Qt::AlignCenter);
    m_panels[4]->setAlignment(Qt::AlignCenter);
}

void MDIInv::fillWindowMenu()
{
    m_windowMenu->clear();
    int n = 0;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        QAction* a = m_windowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, sub] { m_mdi->setActiveSubWindow(sub); });
    }
}

void MDIInv::SetPanel(int panel, const QString& text)
{
    if (panel < 1 || panel > kPanels)
        return;
    m_panels[panel - 1]->setText(text);
    // A narrow main window cuts the saves' words off; hovering shows them whole.
    if (panel == kSavePanel) {
        m_panels[panel - 1]->setToolTip(text);
        m_savePanelSession = text.isEmpty() ? QString() : ui::CurrentSession();
    }
}

QString MDIInv::Panel(int panel) const { return panel >= 1 && panel <= kPanels ? m_panels[panel - 1]->text() : QString(); }

QAction* MDIInv::menuAction(const QString& name) const
{
    for (QAction* a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void MDIInv::SetItemState(QAction* a, bool visible, bool enabled)
{
    const QString window = a->property(kWindowProp).toString();
    const QString needs = a->property(kNeedsProp).toString();
    a->setVisible(visible);
    a->setEnabled(enabled && (window.isEmpty() || IsWindowRegistered(window)) && (needs.isEmpty() || IsWindowRegistered(needs)));
}

// ---- load ----------------------------------------------------------------

namespace {

void ReportUnopenedDatabase(const db::DbError& e)
{
    MsgBox(QStringLiteral("The system database could not be opened.\n\n") + e.description(), vbCritical,
           QStringLiteral("Critical message"), e.details());
}

// A wait for the server that was left, or a lost session, in its own words;
// any other failure with the error's.
void ReportCompaniesUnread(const db::DbError& e)
{
    if (ReportLostSession(e.description()))
        return;
    MsgBox(QStringLiteral("The list of companies could not be read, so no company can be chosen now.\n\n") + e.description(),
           vbCritical, QStringLiteral("Critical message"), e.details());
}

}  // namespace

bool MDIInv::FilesCopy()
{
    db::Table files;
    try {
        db::nameStore(G.strSettingsDb, QStringLiteral("the program's settings"));
        auto cn = schema::openDb(G.strSettingsDb, schema::DbKind::Settings);
        cn->setDisplayName(QStringLiteral("the program's settings"));
        files = cn->fetchAll(QStringLiteral("select * from Files where MdlId = 16 and FileType = '1' order by FilesId"));
    } catch (const db::DbError& e) {
        // A server installation whose server cannot be reached (down, or no
        // password for it) or whose settings are refused is not a broken
        // list: say why the connection failed.
        if (e.kind() == db::ErrorKind::CannotOpen && QFileInfo::exists(QDir(G.strAppPath).filePath(QStringLiteral("Installation.ini")))) {
            ReportUnopenedDatabase(e);
            return false;
        }
        files = db::Table();   // an unreadable list is as fatal as an empty one
    }
    if (files.isEmpty()) {
        MsgBox(QStringLiteral("Software has encountered a sever error of settings!\n"
                              "Either you install the software once more or contact the vendor of software."),
               vbCritical, QStringLiteral("Critical message"));
        return false;
    }
    for (int r = 0; r < files.size(); ++r) {
        if (files.value(r, QStringLiteral("Ext1")).toString() != QLatin1String("0"))
            continue;
        // Both names must stay inside the program folder.
        const QString to = ResolveInAppPath(files.value(r, QStringLiteral("ToFile")).toString());
        const QString from = ResolveInAppPath(files.value(r, QStringLiteral("FrFile")).toString());
        if (to.isEmpty() || from.isEmpty())
            continue;
        // A database in the list is copied as the back end keeps it (a file,
        // or a schema on the server); other files are copied as files.
        bool copied;
        try {
            if (db::databaseExists(from)) {
                if (db::databaseExists(to))
                    continue;
                db::copyDatabase(from, to);
                copied = true;
            } else {
                if (QFileInfo::exists(to))
                    continue;
                copied = QFile::copy(from, to);
            }
        } catch (const db::DbError&) {
            copied = false;
        }
        if (!copied)
            MsgBox(QStringLiteral("The installation file %1 could not be copied to %2.")
                       .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName()),
                   vbExclamation, QStringLiteral("Information message"));
    }
    return true;
}

bool MDIInv::NoCompanyYet()
{
    auto cn = db::Connection::open(G.strSysDb);
    return cn->query(QStringLiteral("Select NewId from NewMst")).isEmpty();
}

bool MDIInv::FormLoad()
{
    // On a server the program's own stores are looked at together, by the first session.
    db::checkPathsAgain({G.strSettingsDb, G.strSysDb, G.strDatSetDb});
    if (!FilesCopy())
        return false;
    ResetMenuRights(this);
    try {
        OpenSystemConnections();
    } catch (const db::DbError& e) {
        ReportUnopenedDatabase(e);
        return false;
    }
    return true;
}

void MDIInv::ShowStartWindow()
{
    if (G.intNewId > 0) {
        if (auto* open = findChild<frmLoginInv*>(); open && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* login = new frmLoginInv(this);
        login->setWindowModality(Qt::ApplicationModal);
        login->show();
        return;
    }
    ShowCompanyChoice();
}

void MDIInv::ShowCompanyChoice()
{
    for (QDialog* open : {static_cast<QDialog*>(findChild<frmCompInfo*>()), static_cast<QDialog*>(findChild<frmSelAccInv*>())}) {
        if (open && open->isVisible()) {   // already on the screen: one chooser at a time
            open->raise();
            open->activateWindow();
            return;
        }
    }
    bool none = false;
    try {
        none = NoCompanyYet();
    } catch (const db::DbError& e) {
        // A list that could not be read is no empty one: no new-company form
        // over companies unseen, and the words say what failed.
        ReportCompaniesUnread(e);
        return;
    }
    QDialog* dlg;
    if (none)
        dlg = new frmCompInfo(this);
    else
        dlg = new frmSelAccInv(this);
    dlg->setWindowModality(Qt::ApplicationModal);
    dlg->show();
}

// ---- shell commands ----------------------------------------------------

void MDIInv::mnuLogIn_Click()
{
    // Another user never logs in under the open documents or reports of a
    // session (nor would their late answers reach the right user).
    if (G.intUserId != 0 && CheckOpenForms(this))
        return;
    ShowStartWindow();
}

void MDIInv::mnuSelComp_Click()
{
    // Another company is never chosen under open documents or reports.
    if (CheckOpenForms(this))
        return;
    ShowCompanyChoice();
}

QString MDIInv::SessionKey(qint16 user, qint16 company, qint16 year)
{
    return QStringLiteral("%1/%2/%3").arg(user).arg(company).arg(year);
}

bool MDIInv::EndSession(ui::SessionEnd end, const QString& question, bool always, const std::function<bool()>& act,
                        const std::optional<QString>& continuing)
{
    // Saves whose answer is still asked about, their windows closed: the
    // end stops the asking (nobody is told after it), and the question says
    // so, with No its default.
    const QString untold = ui::UntoldLateWords(end, continuing);
    if (always || !untold.isEmpty()) {
        if (MsgBox(question + (untold.isEmpty() ? QString() : QLatin1Char(' ') + untold),
                   vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Confirmation message.")) != vbYes)
            return false;
    }
    if (act && !act())
        return false;
    ui::EndLateTellings(continuing);
    // A save's words belong to the session that saved.
    if (!continuing || m_savePanelSession != *continuing)
        SetPanel(kSavePanel, QString());
    return true;
}

void MDIInv::mnuLogOut_Click()
{
    if (G.intUserId == 0) {
        MsgBox(QStringLiteral("Nobody is logged in"), vbExclamation);
        return;
    }
    if (!EndSession(ui::SessionEnd::LogOut, QStringLiteral("Are you sure you want to log out?"), true, [this] { return LogOut(this); }))
        return;
    G.intNewId = 0;
    G.intOldId = 0;
    SetPanel(1, QString());
    SetPanel(2, QString());
}

bool MDIInv::ExitAgreed()
{
    // Saves whose answer the program still asks about, their windows closed:
    // the end leaves them untold, and the question says so. (An open
    // window's own save is asked about as the window closes.)
    // A question that names such a save has No as its default, as a window's
    // own question in the same words has: Enter does not end the telling.
    const QString untold = ui::UntoldLateWords(ui::SessionEnd::Program);
    return MsgBox(QStringLiteral("Are you sure you want to Exit?") + (untold.isEmpty() ? QString() : QLatin1Char(' ') + untold),
                  vbYesNo | vbQuestion | (untold.isEmpty() ? 0 : vbDefaultButton2), QStringLiteral("Confirmation question.")) == vbYes;
}

void MDIInv::mnuExit_Click()
{
    if (!ExitAgreed())
        return;
    // A child window that stays open keeps the program open: nobody is asked twice.
    m_exitAgreed = true;
    const bool closed = close();
    m_exitAgreed = false;
    if (closed)
        QCoreApplication::quit();
}

void MDIInv::mnuAbt_Click()
{
    auto* about = new frmAbout(this);
    about->setWindowModality(Qt::ApplicationModal);
    about->show();
}

void MDIInv::Toolbar1_ButtonClick()
{
    if (G.intNewId == 0)
        MsgBox(QStringLiteral("Please select the company then proceed."), vbInformation,
               QStringLiteral("Informative message."));
}

void MDIInv::closeEvent(QCloseEvent* e)
{
    // Every way out of the program asks what Exit asks.
    if (!m_exitAgreed && !ExitAgreed()) {
        e->ignore();
        return;
    }
    // Each child window asks its own question once. One that answered Yes has
    // closed itself; its frame goes with it now, so that a later attempt to
    // close does not ask the windows again.
    m_closingAll = true;
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        const QPointer<QWidget> child = sub->widget();
        sub->close();
        if (m_mdi->subWindowList().contains(sub) && (!child || !child->isVisible()))
            sub->close();
    }
    m_closingAll = false;
    if (!m_mdi->subWindowList().isEmpty()) {
        e->ignore();   // a child window kept itself open
        return;
    }
    for (const auto& w : m_topWindows)
        if (w)
            w->close();
    e->accept();
}

// ---- opening windows ---------------------------------------------------

QWidget* MDIInv::findOpen(const QString& className, int pdnDocId) const
{
    // Windows made by a new-instance item are never taken for the class's one
    // instance; a production window is the one instance of its own kind only.
    auto isSingle = [&](const QWidget* w) {
        return w && w->objectName() == className && !w->property(kNewInstanceProp).toBool() &&
               (pdnDocId == 0 || w->property(kPdnDocIdProp).toInt() == pdnDocId);
    };
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (isSingle(sub->widget()))
            return sub->widget();
    for (const auto& w : m_topWindows)
        if (isSingle(w))
            return w;
    return nullptr;
}

QWidget* MDIInv::showWindow(QWidget* w, bool activate)
{
    if (!w->property(kLoadSeqProp).isValid())
        w->setProperty(kLoadSeqProp, ++g_loadSeq);
    // Dialogs and windows that ask for it stand on their own; the rest, and
    // dialogs that ask to (report dialogs), are child windows.
    if ((qobject_cast<QDialog*>(w) && !w->property("qvMdiChild").toBool()) || w->property("qvTopLevel").toBool()) {
        if (!m_topWindows.contains(w))
            m_topWindows << QPointer<QWidget>(w);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        if (activate) {
            w->raise();
            w->activateWindow();
        }
        return w;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    if (!sub) {
        // A window laid out by hand has no size hint: keep the size it gave itself.
        const QSize designed = w->testAttribute(Qt::WA_Resized) ? w->size() : QSize();
        w->setAttribute(Qt::WA_DeleteOnClose);
        sub = m_mdi->addSubWindow(w);
        if (designed.isValid() && !designed.isEmpty())
            sub->resize(designed + (sub->size() - w->size()).expandedTo(QSize(0, 0)));
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the window itself also removes its frame.
        connect(w, &QObject::destroyed, sub, [sub] { sub->close(); });
    }
    sub->show();
    w->show();
    if (activate)
        m_mdi->setActiveSubWindow(sub);
    return w;
}

QWidget* MDIInv::OpenMenuItem(const QString& menuName)
{
    const MenuItemDef* d = FindMenuItem(menuName);
    if (!d)
        return nullptr;
    if (d->set == MenuSet::Shell) {
        if (menuName == QLatin1String("mnuLogIn"))
            mnuLogIn_Click();
        else if (menuName == QLatin1String("mnuLogOut"))
            mnuLogOut_Click();
        else if (menuName == QLatin1String("mnuSelComp"))
            mnuSelComp_Click();
        else if (menuName == QLatin1String("mnuExit"))
            mnuExit_Click();
        else if (menuName == QLatin1String("mnuAbt"))
            mnuAbt_Click();
        return nullptr;
    }
    if (d->window.isEmpty() || !IsWindowRegistered(d->window) || (!d->needs.isEmpty() && !IsWindowRegistered(d->needs)))
        return nullptr;

    // Values set before showing, in the order kind or mode, caption, show.
    QVariantMap before;
    switch (d->set) {
    case MenuSet::LocDocIdBefore: before.insert(QStringLiteral("intLocDocId"), d->value); break;
    case MenuSet::DecideBefore: before.insert(QStringLiteral("intDecide"), d->value); break;
    case MenuSet::PdnDocIdBefore: G.intPdnDocId = qint16(d->value); break;
    case MenuSet::RptDocIdBefore: G.intRptDocId = qint16(d->value); break;
    case MenuSet::RptDocIdCaption:
    case MenuSet::RptDocIdCaptionOnly:
        G.intRptDocId = qint16(d->value);
        before.insert(QStringLiteral("caption"), d->windowCaption);
        break;
    case MenuSet::CaptionAssignId: before.insert(QStringLiteral("caption"), d->windowCaption); break;
    default: break;
    }

    const int pdnDocId = d->set == MenuSet::PdnDocIdBefore ? d->value : 0;
    QWidget* w = d->open == MenuOpen::Single ? findOpen(d->window, pdnDocId) : nullptr;
    const bool fresh = !w;
    if (!w)
        w = CreateRegisteredWindow(d->window, before);
    if (!w)
        return nullptr;
    if (pdnDocId != 0 && fresh)
        w->setProperty(kPdnDocIdProp, pdnDocId);
    if (d->open == MenuOpen::New)
        w->setProperty(kNewInstanceProp, true);
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (it.key() == QLatin1String("caption"))
            w->setWindowTitle(it.value().toString());
        else
            w->setProperty(it.key().toLatin1().constData(), it.value());
    }
    // An open register window reached this way is only re-captioned.
    showWindow(w, fresh || d->set != MenuSet::RptDocIdCaptionOnly);

    switch (d->set) {
    case MenuSet::DecideAfter: w->setProperty("intDecide", d->value); break;
    case MenuSet::CaptionAssignId:
        QMetaObject::invokeMethod(w, "AssignId", Q_ARG(qint16, qint16(d->value)));
        break;
    case MenuSet::OpStkStore: {
        // Store opening stock: the party fields are hidden and cleared.
        for (const char* n : {"TxtParty", "CboParty", "lblParty"})
            if (auto* c = w->findChild<QWidget*>(QLatin1String(n)))
                c->hide();
        if (auto* t = w->findChild<QWidget*>(QStringLiteral("TxtParty")))
            ui::setTag(t, QStringLiteral("0"));
        if (auto* c = w->findChild<QComboBox*>(QStringLiteral("CboParty")))
            c->setCurrentIndex(-1);
        w->setProperty("intDecide", d->value);
        break;
    }
    default: break;
    }
    return w;
}

QWidget* MDIInv::ShowIssueRegisterByGroup()
{
    if (!IsWindowRegistered(QStringLiteral("RptWIPPrdGrpWse")))
        return nullptr;
    G.intRptDocId = 179;
    QWidget* w = findOpen(QStringLiteral("RptWIPPrdGrpWse"));
    if (!w)
        w = CreateRegisteredWindow(QStringLiteral("RptWIPPrdGrpWse"));
    return w ? showWindow(w) : nullptr;
}

void MDIInv::ShowForms(const db::ConnPtr& cn, const QVariant& /*unused*/, const QString& menuName)
{
    try {
        auto rs = cn->query(QStringLiteral("Select FormName from FormDef where NewId = ? and OldId = ? and MenuName = ?"),
                            {G.intNewId, G.intOldId, menuName});
        if (!rs.next())
            MsgBox(QStringLiteral("You have not defined which entry form you want to work on."
                                  "Please go to menu 'Utilities\\Entry Form Setting' then start working."),
                   vbInformation, QStringLiteral("Informative message"));
    } catch (const db::DbError& e) {
        MsgBox(QStringLiteral("Quorvel library detected following error.\n\n") + QString::number(e.number()) +
                   QLatin1Char(' ') + e.description() +
                   QStringLiteral("\n\nPlease write down the above error number and message, and contact "
                                  "Quorvel support department. It is recommended that you capture "
                                  "the screen by 'Print Screen' key and save it."),
               vbCritical, QStringLiteral("Quorvel internal error (ShowForms)"));
    }
}

QList<QWidget*> MDIInv::OpenForms() const
{
    QList<QWidget*> out;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget())
            out << sub->widget();
    for (const auto& w : m_topWindows)
        if (w && !out.contains(w.data()))
            out << w.data();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && !out.contains(w) && isFormName(w->objectName()) && !w->testAttribute(Qt::WA_DeleteOnClose))
            out << w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && !out.contains(w) && isFormName(w->objectName()) && w->isVisible())
            out << w;
    // In the order the program loaded them.
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        const int sa = a->property(kLoadSeqProp).isValid() ? a->property(kLoadSeqProp).toInt() : INT_MAX;
        const int sb = b->property(kLoadSeqProp).isValid() ? b->property(kLoadSeqProp).toInt() : INT_MAX;
        return sa < sb;
    });
    return out;
}

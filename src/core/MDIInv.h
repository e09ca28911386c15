// The main window: an MDI frame with the menu bar built from the menu table,
// the toolbar Toolbar1 and the status bar StatusBar2 with its panels. Its load
// puts the installation's files in place, resets the menus, opens the system
// and definitions databases and leads to the company choice.
#pragma once

#include "core/InvMenus.h"
#include "platform/db/Database.h"
#include "platform/ui/LateTelling.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class MDIInv : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIInv(QWidget* parent = nullptr);
    ~MDIInv() override;

    // Steps 1 to 3 of the load: file copy, menu reset, system connections.
    // False when the installation's file list is empty (the fatal message has
    // been shown and the program must end).
    bool FormLoad();
    // Step 4 of the load: login, company information or the company chooser.
    void ShowStartWindow();

    // True when NewMst has no row (read through a connection of its own). A
    // read that fails raises (db::DbError): it tells nothing of the companies.
    static bool NoCompanyYet();
    // Copies the installation's missing files; false when the list is empty.
    static bool FilesCopy();

    // Status panels: 1 to 3 (company, year, user), 4 and 5 (NUM, CAPS), and
    // 6, the words of the windows' saves (ShowStatus).
    void SetPanel(int panel, const QString& text);
    QString Panel(int panel) const;
    static constexpr int kPanels = 6;
    static constexpr int kSavePanel = 6;

    // True while the main window closes its child windows to end the program
    // (Exit, or its own close): a window asked then is told that the program ends.
    bool ClosingAll() const { return m_closingAll; }

    // The session as late answers know it (ui::CurrentSession, which the
    // main window names): the user logged in, the company and the year.
    static QString SessionKey(qint16 user, qint16 company, qint16 year);
    // The end of a user's session, one routine for Log Out, a company chosen
    // and another user's login over it: asks `question` (No the default)
    // with what the end leaves untold of the late answers of every session
    // but `continuing` (ui::UntoldLateWords); with `always` false only when
    // something is left untold. On Yes `act` ends the session (false: it did
    // not, and nothing more is done); then those answers are told by nothing
    // any more, and panel 6's save words go unless they are `continuing`'s.
    // False when the user said No or `act` refused.
    bool EndSession(ui::SessionEnd end, const QString& question, bool always, const std::function<bool()>& act = {},
                    const std::optional<QString>& continuing = std::nullopt);

    QMdiArea* mdiArea() const { return m_mdi; }
    QToolBar* toolbar() const { return m_toolbar; }
    // Every action of the menu bar, in the order of the menu table (submenu
    // headers are their menus' actions).
    const QList<QAction*>& menuActions() const { return m_actions; }
    QAction* menuAction(const QString& name) const;

    // Shows a window the way a menu item does and returns it (nullptr when
    // the item opens nothing or its window is not built).
    QWidget* OpenMenuItem(const QString& menuName);

    // The loaded windows other than the main window, in the order they were
    // loaded (child windows, then other windows of the program).
    QList<QWidget*> OpenForms() const;

    // Puts an enabled state on a menu item, never enabling one whose window
    // is not built.
    static void SetItemState(QAction* a, bool visible, bool enabled);

    // Shell commands (menu items of this window).
    void mnuLogIn_Click();
    void mnuSelComp_Click();
    void mnuLogOut_Click();
    void mnuExit_Click();
    void mnuAbt_Click();
    void Toolbar1_ButtonClick();

    // Shows the company chooser or, when there is no company, the company
    // information window.
    void ShowCompanyChoice();

    // Product-group-wise register of issues to production (no menu item).
    QWidget* ShowIssueRegisterByGroup();

    // Checks that FormDef names the entry window of a menu item for the
    // current company and year; says so when it does not. No menu item
    // calls it. The second argument is not used.
    static void ShowForms(const db::ConnPtr& cn, const QVariant& unused, const QString& menuName);

protected:
    // The close box and Alt+F4 ask Exit's question first (Exit has asked it).
    void closeEvent(QCloseEvent* e) override;

private:
    // Exit's question, naming what the end leaves untold; true for Yes.
    bool ExitAgreed();
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void fillWindowMenu();
    // The open single instance of the class; with pdnDocId, the one opened for that production kind.
    QWidget* findOpen(const QString& className, int pdnDocId = 0) const;
    QWidget* showWindow(QWidget* w, bool activate = true);

    QMdiArea* m_mdi = nullptr;
    QToolBar* m_toolbar = nullptr;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_actions;
    QLabel* m_panels[kPanels] = {};
    bool m_closingAll = false;
    bool m_exitAgreed = false;   // Exit asked its question and closes the window
    QString m_savePanelSession;  // the session whose save words panel 6 shows
    QList<QPointer<QWidget>> m_topWindows;   // non-MDI windows opened by menu items, in load order
};

// The one main window of the program (nullptr before it exists).
MDIInv* MainWindow();

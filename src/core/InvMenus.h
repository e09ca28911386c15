// The menu tree of the main window as data: one row per menu item, in menu
// order. The main window builds its menu bar from it and the rights editor
// reads the same rows, so names, captions and order live in one place.
#pragma once

#include <QList>
#include <QString>

// How an item opens its window.
enum class MenuOpen {
    None,    // a header, a separator or a command of the main window itself
    Single,  // the window's one instance (loaded when missing, else brought to the front)
    New      // a new instance per click
};

// What the item hands to the window it opens.
enum class MenuSet {
    Nothing,
    Shell,             // handled by the main window (Log In, Log Out, Select Company, Exit, About)
    LocDocIdBefore,    // window property intLocDocId = value, before showing
    PdnDocIdBefore,    // G.intPdnDocId = value, before showing
    RptDocIdBefore,    // G.intRptDocId = value, before showing
    RptDocIdCaption,   // G.intRptDocId = value, caption = windowCaption, then show
    RptDocIdCaptionOnly,  // as above, but an open window is only re-captioned, not brought to the front
    DecideBefore,      // window property intDecide = value, before showing
    DecideAfter,       // window property intDecide = value, after showing
    CaptionAssignId,   // caption = windowCaption, show, then AssignId(value)
    OpStkStore         // after showing: party fields hidden, TxtParty tag "0", CboParty none, intDecide = 1
};

struct MenuItemDef {
    QString name;      // objectName of the action (and of its submenu)
    QString parent;    // the menu it sits in; empty for a top menu of the menu bar
    QString caption;   // "&" marks the access key; "-" a separator
    QString shortcut;  // e.g. "Ctrl+I"; empty for none
    QString window;    // class name of the window it opens; empty for none
    MenuOpen open = MenuOpen::None;
    MenuSet set = MenuSet::Nothing;
    int value = 0;
    QString windowCaption;  // the caption the item gives the window
    QString needs;          // a further window class the item opens; disabled until it is registered
    int docKind = 0;        // an entry item: the document kind its window makes (its caption the kind's, core/DocKinds); 0 for none or several

    bool isSeparator() const { return caption == QLatin1String("-"); }
};

// Every item of the main window, parents before their children, in menu order.
const QList<MenuItemDef>& InvMenuTable();

// The row of a menu name; nullptr when there is none.
const MenuItemDef* FindMenuItem(const QString& name);

// A caption as the menu shows it: without the "&" that marks the access key
// (one standing alone between blanks is shown, "Sales & Purchase").
QString MenuCaptionText(const QString& caption);

// True for a name under rights control: it ends in "X" (either case) or in
// one of the digits 1 to 5.
bool IsRightsControlled(const QString& name);

// The section code of the rights: the main window's caption.
QString InvSectionCode();

// Test doubles for the windows that menu items open, and a main window
// started on a demo installation the way the program starts.
#pragma once

#include "core/Context.h"
#include "core/InvMenus.h"
#include "core/MDIInv.h"
#include "core/WindowRegistry.h"
#include "platform/ui/Controls.h"

#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

// A stand-in window that records what the menu handed it and when.
class FakeWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int intLocDocId MEMBER intLocDocId)
    Q_PROPERTY(int intDecide READ decide WRITE setDecide)
public:
    explicit FakeWindow(const QVariantMap& before)
    {
        kindAtLoad = before.value(QStringLiteral("intLocDocId"), -1).toInt();
        decideAtLoad = before.value(QStringLiteral("intDecide"), -1).toInt();
        auto* v = new QVBoxLayout(this);
        auto* party = new QLineEdit(this);
        party->setObjectName(QStringLiteral("TxtParty"));
        ui::setTag(party, QStringLiteral("31"));
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("CboParty"));
        combo->addItems({QStringLiteral("Shree Ganesh Pumps"), QStringLiteral("Deccan Agro Traders")});
        auto* label = new QLabel(QStringLiteral("Party"), this);
        label->setObjectName(QStringLiteral("lblParty"));
        v->addWidget(label);
        v->addWidget(party);
        v->addWidget(combo);
        resize(300, 200);
    }
    int decide() const { return intDecide; }
    void setDecide(int d)
    {
        intDecide = d;
        decideSetWhileVisible = isVisible();
    }
    Q_INVOKABLE void AssignId(qint16 kind)
    {
        assignedKind = kind;
        assignedWhileVisible = isVisible();
    }

    int intLocDocId = 0;
    int intDecide = -1;
    int kindAtLoad = -1;
    int decideAtLoad = -1;
    int assignedKind = 0;
    bool assignedWhileVisible = false;
    bool decideSetWhileVisible = false;
    int pdnDocIdAtShow = -1;
    int rptDocIdAtShow = -1;

protected:
    void showEvent(QShowEvent* e) override
    {
        pdnDocIdAtShow = G.intPdnDocId;
        rptDocIdAtShow = G.intRptDocId;
        QWidget::showEvent(e);
    }
};

// Registers a stand-in for every window class of the menu table.
inline void RegisterFakeWindows()
{
    for (const auto& d : InvMenuTable())
        for (const QString& cls : {d.window, d.needs})
            if (!cls.isEmpty())
                RegisterWindow(cls, [](const QVariantMap& before) { return new FakeWindow(before); });
    RegisterWindow(QStringLiteral("RptWIPPrdGrpWse"), [](const QVariantMap& before) { return new FakeWindow(before); });
}

inline void UnregisterFakeWindows()
{
    for (const auto& d : InvMenuTable())
        for (const QString& cls : {d.window, d.needs})
            if (!cls.isEmpty())
                UnregisterWindow(cls);
    UnregisterWindow(QStringLiteral("RptWIPPrdGrpWse"));
}

// The working context as the program has it when it starts in the folder.
inline void StartContextIn(const QString& folder)
{
    ResetContext();
    G.strAppPath = folder;
    InitGlobals();
}

// The account master: keeps the accounts (parties) of the current company,
// the ActMst row and its ActDet detail row.
//
// Entry windows add a party through it (OpenPartyMaster): the window opens
// with the typed name locked in the name box, the group preset and New run;
// when the operator saves, accountSaved hands the new account back.
#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ui { class ComboBox; }

class frmActMst : public QWidget {
    Q_OBJECT
public:
    explicit frmActMst(QWidget* parent = nullptr);

    // Controls other windows use directly.
    QLabel* lblId;
    QLineEdit* txtActName;
    QLineEdit* txtActCode;
    ui::ComboBox* cmbGrp;
    ui::ComboBox* CboMType;
    QGroupBox* FrameActMst;
    QPushButton *CmdNew, *CmdEdit, *cmdDel, *CmdSearch, *CmdSave, *cmdCancel, *cmdClose;

    // Commands (the buttons' Click).
    void CmdNew_Click();
    void CmdEdit_Click();
    void cmdDel_Click();
    void CmdSearch_Click();
    void CmdSave_Click();
    void cmdCancel_Click();

    // Sets the group box to the entry of that name (none when there is no
    // such entry), which runs the group's Click.
    void setGroupText(const QString& name);
    // Puts the typed name into the name box in upper case and locks the box
    // for as long as the window is open (the quick-add).
    void lockName(const QString& name);

    bool isNewMode() const { return m_new; }
    // Shows the account (the id in lblId); false when it no longer exists.
    bool ShowAct();
    // Whether the account may be deleted: Free when it is no document's party
    // in any financial year of the company; Unknown (reported) when a year's
    // file could not be read.
    enum class ActUse { Free, InUse, Unknown };
    static ActUse ChkActInUse(qint64 actId);
    // The id New proposes: the largest ActId plus one, at least 31.
    static qint64 NextActId();

signals:
    // An account was saved (added or edited).
    void accountSaved(qint64 actId, const QString& actName);

private:
    struct Refusal {
        QString message;
        QWidget* focus = nullptr;
        bool refused() const { return !message.isEmpty(); }
    };
    Refusal checkAccount(qint64 id) const;
    bool ChkAct();
    bool SaveAct();
    void ClearForm();
    void FillCombos();
    void SetMaxLengths();
    void setEditing();
    void cmbGrp_Click();
    qint64 shownId() const;

    QList<QLineEdit*> m_details;   // the ActDet boxes, in the order of kDetail
    bool m_new = false;
};

// Whether the logged-in user may add a party from an entry window: the
// supervisor, or a user whose rights include the account master's menu item.
bool MayAddParty();

// The quick-add of a party from an entry window: opens the account master
// (through the main window's menu item, so the one already open) with the
// name locked in upper case, the company's group of that id chosen and New
// run, and shows it modeless. Connect to accountSaved to get the new account.
// (The library's AddPartyViaMaster does the same by class name for code
// that cannot reach this layer.)
frmActMst* OpenPartyMaster(const QString& name, qint64 actGrpId);

/*
 * Runs the account form as a small state machine: ClearForm gives the idle state, CmdSearch_Click
 * the viewing state and setEditing the entry state shared by New and Edit. The id shown in lblId
 * is the one record of which account is current, and m_new decides whether SaveAct inserts or
 * updates. Saving goes through ChkAct and then SaveAct, which repeats the same tests inside its
 * transaction. Deleting first asks ChkActInUse to look through the financial years of the company.
 * Database errors and refusals are collected while a transaction is open and shown after it has
 * ended.
 */
#include "masters/frmActMst.h"

#include "core/Context.h"
#include "core/EnterTabDialog.h"
#include "core/InvMenus.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/MDIInv.h"
#include "core/QVChkRgt.h"
#include "masters/MasterErrors.h"
#include "platform/db/Server.h"
#include "masters/frmSrchAct.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

namespace {

// One detail field: the object name of its box, its ActDet column, its caption and the longest
// text it takes. The constructor, SetMaxLengths, ShowAct and SaveAct all work from this table by
// index, so entry i must stay the partner of m_details[i], and a new entry needs a column of that
// name in ActDet.
struct DetailBox {
    const char* box;
    const char* column;
    const char* label;
    int width;
};

// The ActDet boxes in screen order, with their columns and widths.
const DetailBox kDetail[] = {
    {"TxtAdd1", "MAdd1", "Address1", 50},        {"TxtAdd2", "MAdd2", "Address2", 50},
    {"TxtCity", "MCity", "City", 30},            {"TxtPin", "MPin", "Pin", 10},
    {"TXtState", "MState", "State", 50},         {"TxtCountry", "MCountry", "Country", 50},
    {"TxtPhoneR", "MPhoneR", "Phone-R", 30},     {"TxtPhoneO", "MPhoneO", "Phone-O", 30},
    {"TxtMobile", "MMobile", "Mobile", 15},      {"TxtEmail", "MEmail", "Email", 50},
    {"TxtMURL", "MURL", "URL", 50},              {"TXtCSTNo", "CSTNo", "CST No.", 20},
    {"TxtBSTNo", "BSTNo", "BST No.", 20},        {"TxtExRegNo", "ExRegNo", "Exsice Reg No.", 50},
    {"TxtEccNo", "EccNo", "ECC No", 50},         {"TxtExRng", "ExRng", "Exsice Range", 50},
    {"TxtExCom", "ExCom", "ExCom", 50},          {"TxtExDiv", "ExDiv", "Exsice Division", 50},
};

// ActDet.MType stores the position in this list counted from 1, so Manufacturer is 1 and None is
// 4. Reordering the entries would change the meaning of rows already saved, and adding one also
// needs the upper bound in ShowAct raised.
const QStringList kTypes = {QStringLiteral("Manufacturer"), QStringLiteral("Importer"), QStringLiteral("Supplier"),
                            QStringLiteral("None")};

const QString kValidation = QStringLiteral("Validation message");
const QString kReserved = QStringLiteral("Upto 30 are reserved accounts, those cannot be edited or deleted.");
const QString kDeletedMeanwhile = QStringLiteral("Some body else has deleted this record.\nPlease search again.");

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The largest account id plus one, at least 31, read on the connection as it
// stands (inside the caller's transaction).
qint64 nextActIdOn(const db::ConnPtr& cn)
{
    // An aggregate without a group clause gives exactly one row, so the result of next() needs no
    // test.
    auto rs = cn->query(QStringLiteral("select max(ActId) as m from ActMst"));
    rs.next();
    // A largest id of 57 gives 58; a largest id of 12 gives 31, which keeps new accounts out of
    // the reserved range up to 30.
    return qMax<qint64>(31, rs.lng(QStringLiteral("m")) + 1);
}

}  // namespace

frmActMst::frmActMst(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmActMst"));
    setWindowTitle(QStringLiteral("Account Master"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    resize(Twips(9450), Twips(6900));

    auto* top = new QGridLayout;
    auto label = [this](const QString& t) { return new QLabel(t, this); };
    lblId = new QLabel(this);
    lblId->setObjectName(QStringLiteral("lblId"));
    lblId->setFrameShape(QFrame::Panel);
    lblId->setFrameShadow(QFrame::Sunken);
    lblId->setMinimumWidth(80);
    txtActName = new QLineEdit(this);
    txtActName->setObjectName(QStringLiteral("txtActName"));
    txtActCode = new QLineEdit(this);
    txtActCode->setObjectName(QStringLiteral("txtActCode"));
    cmbGrp = new ComboBox(this, false);
    cmbGrp->setObjectName(QStringLiteral("cmbGrp"));
    CboMType = new ComboBox(this, false);
    CboMType->setObjectName(QStringLiteral("CboMType"));
    top->addWidget(label(QStringLiteral("Account Id")), 0, 0);
    top->addWidget(lblId, 0, 1, Qt::AlignLeft);
    top->addWidget(label(QStringLiteral("Account Name")), 1, 0);
    top->addWidget(txtActName, 1, 1, 1, 3);
    top->addWidget(label(QStringLiteral("Code")), 2, 0);
    top->addWidget(txtActCode, 2, 1);
    top->addWidget(label(QStringLiteral("Group")), 2, 2);
    top->addWidget(cmbGrp, 2, 3);
    top->addWidget(label(QStringLiteral("Type")), 3, 2);
    top->addWidget(CboMType, 3, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    FrameActMst = new QGroupBox(this);
    FrameActMst->setObjectName(QStringLiteral("FrameActMst"));
    auto* det = new QGridLayout(FrameActMst);
    // Rounds up, so an odd count puts the extra box on the left. With the present 18 entries half
    // is 9: entries 0 to 8 fill the left pair of columns, and entry 9 starts the right pair at row
    // 0 with its label in column 2 and its box in column 3.
    const int half = (int(std::size(kDetail)) + 1) / 2;
    for (int i = 0; i < int(std::size(kDetail)); ++i) {
        const DetailBox& d = kDetail[i];
        auto* box = new QLineEdit(FrameActMst);
        box->setObjectName(QString::fromLatin1(d.box));
        auto* l = new QLabel(QString::fromLatin1(d.label), FrameActMst);
        l->setBuddy(box);
        const int col = i < half ? 0 : 2;
        det->addWidget(l, i % half, col);
        det->addWidget(box, i % half, col + 1);
        m_details << box;
    }
    det->setColumnStretch(1, 1);
    det->setColumnStretch(3, 1);

    CmdNew = button(this, "CmdNew", "&New");
    CmdEdit = button(this, "CmdEdit", "&Edit");
    cmdDel = button(this, "cmdDel", "&Delete");
    CmdSearch = button(this, "CmdSearch", "Sea&rch");
    CmdSave = button(this, "CmdSave", "&Save");
    cmdCancel = button(this, "cmdCancel", "&Cancel");
    cmdClose = button(this, "cmdClose", "C&lose");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {CmdNew, CmdEdit, cmdDel, CmdSearch, CmdSave, cmdCancel, cmdClose})
        buttons->addWidget(b);
    setCausesValidation(cmdCancel, false);
    setCausesValidation(cmdClose, false);

    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(FrameActMst, 1);
    root->addLayout(buttons);

    // Keys: Enter as Tab; boxes select their text on focus and drop an
    // apostrophe; the name box types capitals; the type box takes no typing.
    installKeyPreview(this);
    // A separate list, because the name and code boxes must not get into m_details, whose indexes
    // have to match kDetail.
    QList<QLineEdit*> boxes = m_details;
    boxes << txtActName << txtActCode;
    for (QLineEdit* b : boxes) {
        setDiscardApostrophe(b);
        connect(events(b), &ControlEvents::gotFocus, b, [b] { SelAllText(b); });
    }
    // Shifts the ASCII letters a to z by 32, so 97 becomes 65; other characters pass unchanged.
    connect(events(txtActName), &ControlEvents::keyPress, this, [](int& key) {
        if (key >= 'a' && key <= 'z')
            key -= 32;
    });
    connect(events(CboMType), &ControlEvents::keyPress, this, [](int& key) { key = 0; });
    // This also fires when code changes the choice, so setGroupText runs cmbGrp_Click just as the
    // operator's own choice does. Places that only fill or reset the box block its signals.
    connect(cmbGrp, &QComboBox::currentIndexChanged, this, [this] { cmbGrp_Click(); });

    connect(CmdNew, &QPushButton::clicked, this, &frmActMst::CmdNew_Click);
    connect(CmdEdit, &QPushButton::clicked, this, &frmActMst::CmdEdit_Click);
    connect(cmdDel, &QPushButton::clicked, this, &frmActMst::cmdDel_Click);
    connect(CmdSearch, &QPushButton::clicked, this, &frmActMst::CmdSearch_Click);
    connect(CmdSave, &QPushButton::clicked, this, &frmActMst::CmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmActMst::cmdCancel_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    // Form load.
    CboMType->setEnabled(false);
    // Stays disabled until cmbGrp_Click meets a group whose type carries details.
    FrameActMst->setEnabled(false);
    SetMaxLengths();
    ClearForm();
    FillCombos();
}

void frmActMst::SetMaxLengths()
{
    txtActName->setMaxLength(50);
    txtActCode->setMaxLength(15);
    for (int i = 0; i < m_details.size(); ++i)
        m_details.at(i)->setMaxLength(kDetail[i].width);
}

void frmActMst::FillCombos()
{
    db::Table rows;
    try {
        // Only the groups of the current company are offered. Each item carries its ActGrpId,
        // which cmbGrp_Click and SaveAct read back through itemId().
        rows = RequireConn(G.cnMst)->fetchAll(
            QStringLiteral("select ActGrpId, ActGrpName from ActGrpMst where NewId = ? order by ActGrpName"), {G.intNewId});
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Information message"));
        return;
    }
    if (rows.isEmpty()) {
        MsgBox(QStringLiteral("There is no group defined. First add some group then proceed"), vbInformation,
               QStringLiteral("Information message"));
        return;
    }
    // Qt selects the first item added to an empty combo box, which would run cmbGrp_Click and its
    // query during the fill.
    const QSignalBlocker block(cmbGrp);
    for (int r = 0; r < rows.size(); ++r)
        cmbGrp->addItem(Str(rows.value(r, QStringLiteral("ActGrpName"))),
                        qint64(Val(rows.value(r, QStringLiteral("ActGrpId")))));
    // Undoes that automatic selection, so that checkAccount can tell that no group was chosen.
    cmbGrp->setListIndex(-1);
    for (const QString& t : kTypes)
        CboMType->addItem(t);
    CboMType->setListIndex(-1);
}

// Returns the form to idle: only New, Search and Close can be used, and the empty lblId means that
// no account is current. The constructor, Cancel, a finished save or delete, and a save that finds
// its account gone all end here.
void frmActMst::ClearForm()
{
    CmdNew->setEnabled(true);
    CmdSearch->setEnabled(true);
    cmdClose->setEnabled(true);
    CmdEdit->setEnabled(false);
    cmdDel->setEnabled(false);
    CmdSave->setEnabled(false);
    cmdCancel->setEnabled(false);
    m_new = false;
    txtActName->clear();
    txtActCode->clear();
    lblId->clear();
    for (QLineEdit* b : m_details)
        b->clear();
    txtActName->setEnabled(false);
    txtActCode->setEnabled(false);
    {
        // The group is emptied without running cmbGrp_Click; the inner scope ends the blocking
        // before the box is used again.
        const QSignalBlocker block(cmbGrp);
        cmbGrp->setListIndex(-1);
    }
    cmbGrp->setEnabled(false);
}

// Opens the form for entry. The caller sets m_new itself, since New and Edit share this state.
// Search is disabled here, so the operator cannot replace the id in lblId while an entry is under
// way.
void frmActMst::setEditing()
{
    txtActName->setEnabled(true);
    txtActCode->setEnabled(true);
    cmbGrp->setEnabled(true);
    CmdNew->setEnabled(false);
    CmdEdit->setEnabled(false);
    cmdDel->setEnabled(false);
    CmdSearch->setEnabled(false);
    CmdSave->setEnabled(true);
    cmdCancel->setEnabled(true);
    cmdClose->setEnabled(true);
    CboMType->setEnabled(true);
    // Must follow the enabling above, because a disabled widget cannot take the focus.
    txtActName->setFocus();
}

// Reads the current id back from the label; the searching, editing, saving and deleting steps all
// depend on it, so the label must hold nothing but the id.
qint64 frmActMst::shownId() const { return qint64(Val(lblId->text())); }

// Gives a proposal only and reserves nothing: two stations pressing New can be shown the same
// number. SaveAct settles that by testing the id again inside its transaction.
qint64 frmActMst::NextActId()
{
    // A failed look-up has been reported and gives 0: 31 is proposed then.
    const qint64 id = qint64(GetNextId(G.cnMst, QStringLiteral("select Max(ActId) from ActMst")));
    return qMax<qint64>(31, id);
}

void frmActMst::CmdNew_Click()
{
    // The boxes are deliberately not cleared here, because OpenPartyMaster fills in the name and
    // group before it calls this. Clearing them at this point would lose the quick-add's presets.
    m_new = true;
    setEditing();
    lblId->setText(QString::number(NextActId()));
}

void frmActMst::CmdEdit_Click()
{
    // An empty label counts as id 0 and is refused here too, so the lowest account that can be
    // edited is 31.
    if (shownId() <= 30) {
        MsgBox(kReserved, vbInformation, kValidation);
        return;
    }
    if (!ChkEdtDelPass(G.intUserId))
        return;
    m_new = false;
    setEditing();
}

void frmActMst::CmdSearch_Click()
{
    {
        // The dialog gets this form as its parent, and its outcome is read from lblId after it has
        // closed.
        frmSrchAct dlg(this);
        dlg.exec();
    }
    if (lblId->text().isEmpty())
        return;
    ShowAct();
    // Viewing state: the account can be edited, deleted, searched again or cancelled, but New and
    // Save stay off until Cancel or Edit changes the state.
    CmdNew->setEnabled(false);
    CmdSave->setEnabled(false);
    CmdEdit->setEnabled(true);
    cmdDel->setEnabled(true);
    CmdSearch->setEnabled(true);
    cmdCancel->setEnabled(true);
    cmdClose->setEnabled(true);
}

// Loads the account named by lblId into the boxes: the ActMst row first, then the optional ActDet
// row. When the account is gone the label is emptied, so no later step acts on a dead id.
bool frmActMst::ShowAct()
{
    const qint64 id = shownId();
    try {
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("select ActName, ActUsrCode1, ActGrpId from ActMst where ActId = ?"), {id});
        if (!rs.next()) {
            MsgBox(QStringLiteral("Some body else might have deleted this record.\nPlease search once again"));
            lblId->clear();
            return false;
        }
        txtActName->setText(rs.str(QStringLiteral("ActName")));
        txtActCode->setText(rs.str(QStringLiteral("ActUsrCode1")));
        // The group is chosen by its name, which also runs cmbGrp_Click and so enables the detail
        // frame when the group's type calls for it.
        setGroupText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActGrpName from ActGrpMst where ActGrpId = ?"),
                                   {rs.lng(QStringLiteral("ActGrpId"))})));
        // An account without details shows empty boxes, not the previous account's.
        for (QLineEdit* b : m_details)
            b->clear();
        CboMType->setListIndex(-1);
        auto det = G.cnMst->query(QStringLiteral("select * from ActDet where ActId = ?"), {id});
        if (det.next()) {
            for (int i = 0; i < m_details.size(); ++i)
                m_details.at(i)->setText(det.str(QString::fromLatin1(kDetail[i].column)));
            // A stored 3 selects index 2, Supplier. Text that is no number converts to 0 and, like
            // any value outside 1 to 4, leaves the type box empty.
            const int t = det.str(QStringLiteral("MType")).toInt();
            if (t >= 1 && t <= 4)
                CboMType->setListIndex(t - 1);
        }
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Information message"));
        return false;
    }
    return true;
}

void frmActMst::setGroupText(const QString& name)
{
    // MatchFixedString compares the whole text without regard to case. A name that is not found
    // gives -1, so it empties the choice instead of keeping the previous group.
    const int i = name.isEmpty() ? -1 : cmbGrp->findText(name, Qt::MatchFixedString);
    cmbGrp->setListIndex(i);
}

void frmActMst::lockName(const QString& name)
{
    // Text set from code does not pass the key filter that makes capitals, so it is converted
    // here.
    txtActName->setText(name.toUpper());
    // Read-only is separate from enabled, so the lock survives setEditing and ClearForm, which
    // switch only the enabled state.
    txtActName->setReadOnly(true);
}

void frmActMst::cmbGrp_Click()
{
    // Without a chosen group there is no id to look up.
    if (cmbGrp->listIndex() < 0)
        return;
    // The type is trimmed and upper-cased first, so a stored "asst " still matches ASST.
    const QString type = Str(GetFldVal(G.cnMst, QStringLiteral("select ActGrpType from ActGrpMst where ActGrpId = ?"),
                                       {cmbGrp->itemId()}))
                             .trimmed()
                             .toUpper();
    // Assets, liabilities and employees carry addresses and registrations.
    if (type == QLatin1String("ASST") || type == QLatin1String("LIAB") || type == QLatin1String("EMPY"))
        FrameActMst->setEnabled(true);
}

// Returns the first rule the entry breaks, with the box to correct, or an empty Refusal when it
// passes. It shows no message itself, so SaveAct can call it within a transaction; database errors
// go up to the caller, and both callers catch them.
frmActMst::Refusal frmActMst::checkAccount(qint64 id) const
{
    const QString name = txtActName->text();
    const QString code = txtActCode->text();
    if (name.isEmpty())
        return {QStringLiteral("Please enter Account name"), txtActName};
    if (cmbGrp->listIndex() < 0)
        return {QStringLiteral("Please select account group."), cmbGrp};
    // The account's own row is left out of both look-ups. Editing account 45 without changing its
    // name therefore finds no duplicate, while the same name on account 46 of this company is
    // refused.
    const db::ConnPtr& cn = RequireConn(G.cnMst);
    // The columns compare without regard to case.
    if (cn->query(QStringLiteral("select 1 from ActMst where ActName = ? and NewId = ? and ActId <> ? limit 1"),
                  {name, G.intNewId, id})
            .next())
        return {QStringLiteral("This account name already exists."), txtActName};
    // The code is optional: an empty one is not compared, so several accounts may have none.
    if (!code.isEmpty() &&
        cn->query(QStringLiteral("select 1 from ActMst where ActUsrCode1 = ? and NewId = ? and ActId <> ? limit 1"),
                  {code, G.intNewId, id})
            .next())
        return {QStringLiteral("This code already exists."), txtActCode};
    return {};
}

// The early test, made before any transaction starts, so that ordinary entry mistakes are reported
// without touching the tables.
bool frmActMst::ChkAct()
{
    Refusal r;
    try {
        r = checkAccount(shownId());
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Save Error"));
        return false;
    }
    if (!r.refused())
        return true;
    MsgBox(r.message, vbInformation, kValidation);
    if (r.focus)
        r.focus->setFocus();
    return false;
}

// Writes both rows in one transaction and reports afterwards. It returns true only once the data
// is committed; after a refusal or a database error the typed values stay in the form for another
// try.
bool frmActMst::SaveAct()
{
    qint64 id = shownId();
    const QString name = txtActName->text();
    const QString code = txtActCode->text();
    const qint64 grp = cmbGrp->itemId();
    // The list index counts from 0 and the stored type from 1: Supplier at index 2 becomes 3, and
    // an empty choice of -1 becomes 0.
    const int type = CboMType->listIndex() + 1;   // 0: no type chosen
    Refusal refusal;
    QString failure;
    bool gone = false;
    try {
        const db::ConnPtr& cn = RequireConn(G.cnMst);
        // A refusal or a vanished account leaves this scope without reaching commit().
        db::Transaction tr(cn);
        // Another station may have taken the proposed id since New.
        if (m_new && cn->query(QStringLiteral("select 1 from ActMst where ActId = ?"), {id}).next())
            id = nextActIdOn(cn);
        // Names and codes are tested again just before writing.
        refusal = checkAccount(id);
        // The id may have changed just above, so this second test runs with the final one.
        if (!refusal.refused()) {
            if (m_new) {
                cn->exec(QStringLiteral("insert into ActMst (ActId, ActName, ActGrpId, NewId, OldId, ActUsrCode1) "
                                        "values (?,?,?,?,?,?)"),
                         {id, name, grp, G.intNewId, G.intOldId, code});
            } else {
                // An update that touches no row means that another station has deleted the account
                // since it was shown. Its details are then not written, which would leave an
                // ActDet row without an owner.
                gone = cn->exec(QStringLiteral("update ActMst set ActName = ?, ActGrpId = ?, NewId = ?, OldId = ?, "
                                               "ActUsrCode1 = ? where ActId = ?"),
                                {name, grp, G.intNewId, G.intOldId, code, id}) == 0;
            }
            if (!gone) {
                // Column names and values are gathered side by side, so that the update and the
                // insert below use the same fields in the same order.
                QStringList sets, cols;
                QVariantList values;
                for (int i = 0; i < m_details.size(); ++i) {
                    cols << QString::fromLatin1(kDetail[i].column);
                    values << m_details.at(i)->text();
                }
                // With no type chosen the column is left out altogether: an update keeps the
                // stored type and an insert leaves it to the table's default.
                if (type > 0) {
                    cols << QStringLiteral("MType");
                    values << type;
                }
                for (const QString& c : cols)
                    sets << c + QStringLiteral(" = ?");
                // The two statements need the id at opposite ends: last for the where clause of
                // the update, first in the value list of the insert.
                QVariantList updValues = values;
                updValues << id;
                // Tries the update first and inserts when no row was there. This covers a new
                // account as well as an older one that never had a detail row.
                if (cn->exec(QStringLiteral("update ActDet set %1 where ActId = ?").arg(sets.join(QStringLiteral(", "))),
                             updValues) == 0) {
                    values.prepend(id);
                    // The marks are one for ActId and one per column: 18 boxes and a type make 19
                    // columns, so 20 marks for 20 values.
                    cn->exec(QStringLiteral("insert into ActDet (ActId, %1) values (?%2)")
                                 .arg(cols.join(QStringLiteral(", ")), QStringLiteral(",?").repeated(cols.size())),
                             values);
                }
                // Reached only after both rows are written, so an account is never saved with half
                // of its data.
                tr.commit();
            }
        }
    } catch (const db::DbError& e) {
        failure = DbErrorText(e);
    }
    // Reported only now that the transaction is over.
    lblId->setText(QString::number(id));
    // The label now shows the id that was tried, so a repeated save starts from that number and
    // not from the one first proposed.
    if (!failure.isEmpty()) {
        MsgBox(failure, vbCritical, QStringLiteral("Save Error"));
        return false;
    }
    if (refusal.refused()) {
        MsgBox(refusal.message, vbInformation, kValidation);
        if (refusal.focus)
            refusal.focus->setFocus();
        return false;
    }
    // The entry has no account left to belong to, so the form goes back to idle instead of staying
    // open for another try.
    if (gone) {
        MsgBox(kDeletedMeanwhile);
        ClearForm();
        return false;
    }
    // Sent after the commit, so a receiver can already read the account. The id is the one really
    // used, which may differ from the one New proposed.
    emit accountSaved(id, name);
    return true;
}

void frmActMst::CmdSave_Click()
{
    // The order matters: ChkAct stops simple mistakes first, and SaveAct runs only when it passes.
    // After either fails, the clearing below is skipped.
    if (!ChkAct() || !SaveAct())
        return;
    ClearForm();
    cmbGrp->setListIndex(-1);
    CboMType->setListIndex(-1);
}

// Searches the document table SP of each financial year and stops at the first hit. Any doubt
// gives Unknown and not Free, because cmdDel_Click goes on to delete only after Free.
frmActMst::ActUse frmActMst::ChkActInUse(qint64 actId)
{
    db::Table years;
    try {
        years = RequireConn(G.cnSys)->fetchAll(QStringLiteral("select OldId, DbName from OldMst where NewId = ? order by OldId"),
                                               {G.intNewId});
    } catch (const db::DbError& e) {
        ShowDbError(e, QStringLiteral("Delete Error"));
        return ActUse::Unknown;
    }
    for (int r = 0; r < years.size(); ++r) {
        const QString file = Str(years.value(r, QStringLiteral("DbName"))).trimmed();
        const QString path = ResolveInAppPath(file);
        try {
            // Thrown into the handler below, so that a bad file name is reported in the same way
            // as a file that cannot be opened and also ends in Unknown.
            if (path.isEmpty())
                throw db::DbError(db::ErrorKind::CannotOpen, 0, QStringLiteral("The file name is not valid."), file);
            db::ConnPtr cn;
            // The year being worked in is already open, so its connection is used again.
            if (G.cnYear && db::isDatabase(*G.cnYear, path))
                cn = G.cnYear;
            else {
                // Other years are opened for reading only, since this check has no business
                // changing them.
                cn = db::Connection::open(path, db::Connection::Mode::ReadOnly);
                NameYearData(cn, G.cnSys, G.intNewId, years.value(r, QStringLiteral("OldId")).toLongLong());
            }
            if (cn->query(QStringLiteral("select 1 from SP where Act1Id = ? limit 1"), {actId}).next())
                return ActUse::InUse;
        } catch (const db::DbError& e) {
            if (e.kind() == db::ErrorKind::MissingTable)
                continue;   // a year file without documents
            // A year that cannot be read may hold the account's documents.
            MsgBox(QStringLiteral("The documents of the financial year in %1 could not be read.\n%2")
                       .arg(file, DbErrorText(e)),
                   vbCritical, QStringLiteral("Delete Error"));
            return ActUse::Unknown;
        }
    }
    // Reached only when every listed year either held no document of the account or had no
    // document table.
    return ActUse::Free;
}

// The refusals come in order: reserved account, password, documents in use, and last the
// operator's own confirmation. Nothing is written before all of them are passed.
void frmActMst::cmdDel_Click()
{
    const qint64 id = shownId();
    if (id <= 30) {
        MsgBox(kReserved, vbInformation, kValidation);
        return;
    }
    if (!ChkEdtDelPass(G.intUserId))
        return;
    const ActUse use = ChkActInUse(id);
    if (use == ActUse::Unknown)
        return;
    if (use == ActUse::InUse) {
        MsgBox(QStringLiteral(" There are some transactions posted to this account, therefore it can't be delete"));
        return;
    }
    // The second button, No, is the default, so a hasty Enter does not delete.
    if (MsgBox(QStringLiteral("Are you sure you want to delete?"), vbYesNo | vbQuestion | vbDefaultButton2,
               QStringLiteral("Warning")) != vbYes)
        return;
    QString failure;
    bool gone = false;
    try {
        const db::ConnPtr& cn = RequireConn(G.cnMst);
        db::Transaction tr(cn);
        // The count of deleted rows tells whether the account was still there. At 0 the detail row
        // is left alone and nothing is committed.
        gone = cn->exec(QStringLiteral("delete from ActMst where ActId = ?"), {id}) == 0;
        if (!gone) {
            // An account made elsewhere may have no detail row.
            cn->exec(QStringLiteral("delete from ActDet where ActId = ?"), {id});
            tr.commit();
        }
    } catch (const db::DbError& e) {
        failure = DbErrorText(e);
    }
    // After a failure the account stays on screen, so the operator can try again.
    if (!failure.isEmpty()) {
        MsgBox(failure, vbCritical, QStringLiteral("Delete Error"));
        return;
    }
    if (gone)
        MsgBox(kDeletedMeanwhile);
    ClearForm();
}

void frmActMst::cmdCancel_Click()
{
    ClearForm();
    // Works only after ClearForm, which enables New again.
    CmdNew->setFocus();
}

// ---- quick-add --------------------------------------------------------------

bool MayAddParty()
{
    // The supervisor is id -1 and passes without a look-up; it has to be tested before the next
    // line, which turns away ids of 0 and below.
    if (G.intUserId == -1)
        return true;
    if (G.intUserId <= 0 || !G.cnSec)
        return false;
    try {
        // When a user has several rows for this menu item, the one with the highest UserRightsId
        // decides. No row at all means no right.
        auto rs = G.cnSec->query(QStringLiteral("select Rights from UserRights where UserId = ? and SecCd = ? and NewId = ? "
                                                "and MenuName = ? order by UserRightsId desc limit 1"),
                                 {G.intUserId, InvSectionCode(), G.intNewId, QStringLiteral("mnuActMst1")});
        if (!rs.next())
            return false;
        // The right may be stored as a word or as a number: "True", "yes", 1 and -1 all grant it,
        // while "False" and 0 do not.
        const QVariant v = rs.value(0);
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || Val(v) != 0;
    } catch (const db::DbError&) {
        return false;   // rights that cannot be read grant nothing
    }
}

frmActMst* OpenPartyMaster(const QString& name, qint64 actGrpId)
{
    frmActMst* w = nullptr;
    if (MDIInv* main = MainWindow())
        w = qobject_cast<frmActMst*>(main->OpenMenuItem(QStringLiteral("mnuActMst1")));
    // Used when there is no main window or the menu item gave no account master. An account master
    // that is already open is preferred to a second one.
    if (!w) {
        for (QWidget* t : QApplication::topLevelWidgets())
            if ((w = qobject_cast<frmActMst*>(t)))
                break;
        if (!w) {
            w = new frmActMst;
            // A window made here has no parent, so it deletes itself when closed. The caller does
            // not own the returned pointer and must not use it after that.
            w->setAttribute(Qt::WA_DeleteOnClose);
        }
        w->show();
    }
    w->lockName(name);
    // The group must belong to the current company; otherwise no name is expected back, and
    // setGroupText then leaves the group empty for the operator to choose.
    w->setGroupText(Str(GetFldVal(G.cnMst, QStringLiteral("select ActGrpName from ActGrpMst where ActGrpId = ? and NewId = ?"),
                                  {actGrpId, G.intNewId})));
    // Comes last: it switches the form to entry and proposes the id, and leaves the name and group
    // set above as they are.
    w->CmdNew_Click();
    return w;
}

/*
 * Edits one user's menu rights for a section of the company, and the user's password, in a tick
 * tree. Show builds the tree from the menu table and some main window controls, ticks the stored
 * rights and turns editing on; Save replaces the stored rows with the ticked keys. TreeView1,
 * m_order and m_tags describe the same nodes and are filled by addNode and emptied by ClearTree
 * together. m_applying tells ticks set by the code from those of the operator, whose ticks go
 * through NodeCheck and spread to related nodes.
 */
#include "core/UserMngInv.h"

#include "core/Context.h"
#include "core/EnterTabDialog.h"
#include "core/InvMenus.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/MDIInv.h"
#include "core/Password.h"
#include "core/QVChkRgt.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"
#include "schema/Schema.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

namespace {
const QString kRootKey = QStringLiteral("M");
const QString kRootText = QStringLiteral("MainMenu");
}  // namespace

UserMngInv::UserMngInv(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UserMngInv"));
    setWindowTitle(QStringLiteral("User Rights"));
    resize(Twips(8580), Twips(6885));
    installKeyPreview(this);

    auto label = [this](const char* name, const char* caption, QWidget* buddy) {
        auto* l = new QLabel(QLatin1String(caption), this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        return l;
    };
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    for (QLineEdit* box : {Text1, Text2}) {
        box->setEchoMode(QLineEdit::Password);
        box->setMaxLength(20);
        box->setPlaceholderText(QStringLiteral("(unchanged)"));
        connect(events(box), &ControlEvents::gotFocus, box, [box] { SelAllText(box); });
    }
    lblText1 = label("lblText1", "&New Password", Text1);
    lblText2 = label("lblText2", "Confi&rm New Password", Text2);

    TreeView1 = new TreeView(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setCheckBoxes(true);
    TreeView1->setFrameShape(QFrame::Box);

    cmdLoadRights = new QPushButton(QStringLiteral("&Show"), this);
    cmdLoadRights->setObjectName(QStringLiteral("cmdLoadRights"));
    CmdSave = new QPushButton(QStringLiteral("Sa&ve"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    for (auto* b : {cmdLoadRights, CmdSave, cmdCancel, cmdExit})
        b->setAutoDefault(false);
    for (auto* b : {cmdCancel, cmdExit})
        setCausesValidation(b, false);

    auto* grid = new QGridLayout;
    grid->addWidget(label("lblUser", "&User Name", Combo1), 0, 0);
    grid->addWidget(Combo1, 0, 1);
    grid->addWidget(label("lblModule", "&ModuleName", Combo2), 1, 0);
    grid->addWidget(Combo2, 1, 1, 1, 3);
    grid->addWidget(lblText1, 2, 0);
    grid->addWidget(Text1, 2, 1);
    grid->addWidget(lblText2, 2, 2);
    grid->addWidget(Text2, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {cmdLoadRights, CmdSave, cmdCancel, cmdExit})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addWidget(TreeView1, 1);
    v->addLayout(buttons);

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            m_userId = qint16(Combo1->itemData(i).toInt());
    });
    // The signal also comes for ticks set by code; without the test NodeCheck would start itself
    // again from its own setChecked calls.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* it, int) {
        if (!m_applying)
            NodeCheck(it);
    });
    connect(cmdLoadRights, &QPushButton::clicked, this, [this] { cmdLoadRights_Click(); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);

    setEditing(false);
    // The one section offered is the main window's title, or InvSectionCode() without a main
    // window. Its trimmed text is the SecCd that the rights are read and saved under.
    Combo2->addItem(MainWindow() ? MainWindow()->windowTitle() : InvSectionCode());
    Combo2->setCurrentIndex(0);
    InitCounter();
    try {
        // When this throws, m_cn stays null and Combo1 stays empty, so Show stops at its user
        // check before it would use the connection.
        m_cn = schema::openDb(G.strSecDb, schema::DbKind::Sec);
        // Only the users of this company: the rights are the company's.
        const db::Table users =
            m_cn->fetchAll(QStringLiteral("select UserId, UserName from UserMst where NewId = ? order by UserId"), {G.intNewId});
        for (int r = 0; r < users.size(); ++r)
            Combo1->addItem(Str(users.value(r, QStringLiteral("UserName"))), users.value(r, QStringLiteral("UserId")));
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (UserMngInv)"),
                    e.number(), e.description());
    }
    // Adding the first entry to an empty combo box selects it, so the choice is cleared and the
    // operator has to pick a user.
    Combo1->setCurrentIndex(-1);
    cmdLoadRights->setDefault(true);
    Combo1->setFocus();
}

void UserMngInv::showEvent(QShowEvent* e)
{
    // The widget gets its sub-window after it is built, so the constructor can not place it;
    // m_placed keeps a later show from moving it back.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !m_placed) {
        m_placed = true;
        sub->setGeometry(Twips(1000), Twips(50), Twips(8580), Twips(6885));
    }
    QWidget::showEvent(e);
}

void UserMngInv::setEditing(bool on)
{
    cmdLoadRights->setEnabled(!on);
    for (QWidget* w : std::initializer_list<QWidget*>{CmdSave, cmdCancel, Text1, Text2, lblText1, lblText2})
        w->setEnabled(on);
}

void UserMngInv::InitCounter()
{
    for (int& c : m_counters)
        c = 0;
}

void UserMngInv::ClearTree()
{
    TreeView1->clearNodes();
    m_order.clear();
    m_tags.clear();
}

void UserMngInv::DisPlayPassword()
{
    // A password is never read back: empty boxes keep the user's password.
    Text1->clear();
    Text2->clear();
}

QString UserMngInv::CleanCaption(const QString& caption) { return MenuCaptionText(caption); }

void UserMngInv::addNode(const QString& parentKey, const QString& key, const QString& text, const QString& tag)
{
    // A key without a node enters neither m_order nor m_tags. NodeCheck relies on this, as
    // setChecked does not test the node it is given for null.
    QTreeWidgetItem* it = TreeView1->addNode(parentKey, key, text);
    if (!it)
        return;
    it->setExpanded(true);
    m_order << key;
    m_tags.insert(key, tag);
}

void UserMngInv::ReadMenus()
{
    // The digit at the end of a menu name is its depth; an item hangs under
    // the last item read at the depth above it.
    QString lastAt[6];
    QString topCaption;
    for (const MenuItemDef& d : InvMenuTable()) {
        const QChar last = d.name.isEmpty() ? QChar() : d.name.back();
        // The range 0 to 5 also keeps depth inside the six entries of lastAt and m_counters.
        if (d.isSeparator() || last < QLatin1Char('0') || last > QLatin1Char('5'))
            continue;
        const int depth = last.digitValue();
        const QString text = CleanCaption(d.caption);
        QString parent = kRootKey;
        QString tag = d.name;
        if (depth == 0) {
            topCaption = text;
        } else {
            // Names ending in 0, 1, 2, 1 in turn give a menu, its item, an item below that one,
            // and a second item of the menu. With nothing read at the depth above, the item hangs
            // under the root.
            if (!lastAt[depth - 1].isEmpty())
                parent = lastAt[depth - 1];
            // Items at depth 1 to 5 carry the caption of their depth-0 menu; NodeCheck compares it
            // with a node's text to find what belongs to the menu.
            tag = topCaption;
        }
        addNode(parent, d.name, text, tag);
        lastAt[depth] = d.name;
        ++m_counters[depth];
    }
}

void UserMngInv::ReadOtherControls()
{
    MDIInv* main = MainWindow();
    if (!main)
        return;
    for (QWidget* w : main->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Controls whose name ends in X or x take rights like a menu item; a name the menu table
        // knows is left out, as it belongs to ReadMenus.
        if (!name.endsWith(QLatin1Char('X'), Qt::CaseInsensitive) || FindMenuItem(name))
            continue;
        addNode(kRootKey, name, Tag(w), Tag(w));
    }
}

bool UserMngInv::cmdLoadRights_Click()
{
    ClearTree();
    if (Combo1->currentIndex() < 0) {
        MsgBox(QStringLiteral("Select User "));
        Combo1->setFocus();
        return false;
    }
    if (Combo2->currentIndex() < 0) {
        MsgBox(QStringLiteral("Select Section "));
        Combo2->setFocus();
        return false;
    }
    setEditing(true);
    // Held until the stored ticks are in place. Otherwise each one would run through NodeCheck and
    // tick a small submenu or a whole menu whose items have no row.
    m_applying = true;
    addNode(QString(), kRootKey, kRootText, kRootText);
    DisPlayPassword();
    ReadMenus();
    ReadOtherControls();
    try {
        // A row that refuses its item (Rights false) is not a tick.
        const db::Table rights = m_cn->fetchAll(
            QStringLiteral("select MenuName, Rights from UserRights where UserId = ? and SecCd = ? and NewId = ? order by UserRightsId"),
            {m_userId, Combo2->currentText().trimmed(), G.intNewId});
        // A row whose name has no node is passed over, and as Save deletes the old rows and writes
        // the ticked keys, the next save drops it.
        for (int r = 0; r < rights.size(); ++r)
            if (IsRightGranted(rights.value(r, QStringLiteral("Rights"))))
                if (QTreeWidgetItem* it = TreeView1->node(Str(rights.value(r, QStringLiteral("MenuName"))).trimmed()))
                    it->setCheckState(0, Qt::Checked);
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (UserMngInv)"),
                    e.number(), e.description());
    }
    m_applying = false;
    CmdSave->setDefault(true);
    TreeView1->setFocus();
    return true;
}

void UserMngInv::setChecked(QTreeWidgetItem* node, bool on) { node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }

void UserMngInv::NodeCheck(QTreeWidgetItem* node)
{
    if (!node)
        return;
    m_applying = true;
    // The state goes down to related nodes, but the parents are ticked whatever it is: clearing
    // the last item of a menu leaves the menu ticked.
    const bool on = node->checkState(0) == Qt::Checked;
    const QString text = node->text(0);
    // A depth-0 menu passes its state to every node read under it.
    for (const QString& key : std::as_const(m_order))
        if (m_tags.value(key) == text)
            setChecked(TreeView1->node(key), on);
    // The way to the item stays ticked.
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        setChecked(p, true);
    // A small submenu goes with its header; a large one is ticked item by item.
    const int children = node->childCount();
    // Direct children are counted: a header with five passes its state on, one with six changes
    // alone. A depth-0 menu is not held back by this, as the tag loop above has already set its
    // items.
    const bool small = children >= 1 && children <= 5;
    if (text == kRootText) {
        for (const QString& key : std::as_const(m_order))
            setChecked(TreeView1->node(key), on);
    } else if (small) {
        for (int i = 0; i < children; ++i)
            setChecked(node->child(i), on);
    }
    m_applying = false;
}

QStringList UserMngInv::TickedKeys() const
{
    QStringList out;
    // Walking m_order gives the order of the tree. The root is among the keys, so a ticked
    // MainMenu is saved as a row of its own and ticked again by the next Show.
    for (const QString& key : m_order)
        if (TreeView1->isChecked(key))
            out << key;
    return out;
}

bool UserMngInv::SavePass()
{
    if (Text1->text() == Text2->text())
        return true;
    MsgBox(QStringLiteral("Password not Confirmed"));
    Text2->setFocus();
    Text2->selectAll();
    return false;
}

bool UserMngInv::CmdSave_Click()
{
    const bool passwordOk = SavePass();
    // After a refused password the operator starts again with Cancel and Show.
    CmdSave->setEnabled(false);
    lblText1->setEnabled(false);
    lblText2->setEnabled(false);
    if (!passwordOk || !m_cn)
        return false;
    const QString section = Combo2->currentText().trimmed();
    const QStringList ticked = TickedKeys();
    try {
        // Stored as typed, as the login compares a user's password.
        const QString hash = Text2->text().isEmpty() ? QString() : HashPassword(Text2->text());
        // The delete and the inserts belong together: without the transaction a failed insert
        // would leave the user with a part of the rights.
        db::Transaction tr(m_cn);
        if (!hash.isEmpty())
            m_cn->exec(QStringLiteral("update UserMst set UserPass = ? where UserId = ?"), {hash, m_userId});
        // Cleared items are not written as refusals but lose their row, and ApplyUserRights then
        // goes by the hide-menu preference. With nothing ticked the user has no rows here and gets
        // the logged-out menus.
        m_cn->exec(QStringLiteral("delete from UserRights where UserId = ? and SecCd = ? and NewId = ?"),
                   {m_userId, section, G.intNewId});
        // The ids run over the whole table: with 40 the highest left after the delete, the new
        // rows get 41, 42 and so on, and an empty table starts at 1.
        auto rs = m_cn->query(QStringLiteral("select coalesce(max(UserRightsId), 0) from UserRights"));
        rs.next();
        qint64 id = rs.value(0).toLongLong();
        rs = db::Recordset();
        for (const QString& key : ticked)
            m_cn->exec(QStringLiteral("insert into UserRights (UserRightsId, NewId, UserId, SecCd, MdlName, MenuName, Rights) "
                                      "values (?, ?, ?, ?, ?, ?, 1)"),
                       {++id, G.intNewId, m_userId, section, section, key.trimmed()});
        tr.commit();
    } catch (const db::DbError& e) {
        cmdLoadRights->setEnabled(true);
        MsgBox(e.description(), vbCritical, QStringLiteral("Save Error"));
        return false;
    }
    cmdLoadRights->setEnabled(true);
    MsgBox(QStringLiteral("Rights saved."), vbInformation, QStringLiteral("Information"));
    cmdCancel->setDefault(true);
    return true;
}

void UserMngInv::cmdCancel_Click()
{
    setEditing(false);
    Text1->clear();
    Text2->clear();
    // Both combos go back to no choice, so the next Show asks for a user and a section again.
    Combo1->setCurrentIndex(-1);
    Combo2->setCurrentIndex(-1);
    ClearTree();
    cmdLoadRights->setDefault(true);
    Combo1->setFocus();
}

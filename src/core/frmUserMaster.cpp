/*
 * Lists the current company's users and starts the work on them from five buttons. The buttons,
 * Esc and the Delete key all lead to Command1_Click, whose index is the button's position. New and
 * Edit pass a user id through the hidden label lblTermId to a modal frmUserEntry, which shares the
 * connection cnSecure, and FillList then reads the table again. If the users file cannot be
 * opened, the window still appears with an empty list.
 */
#include "core/frmUserMaster.h"

#include "core/Context.h"
#include "core/EnterTabDialog.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/WindowRegistry.h"
#include "core/frmUserEntry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ui;

namespace {
// The list's columns from left to right; the order has to match the addColumn calls and the cells
// given to addRow.
enum { colSrNo, colName, colSName, colUserId };
}  // namespace

frmUserMaster::frmUserMaster(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUserMaster"));
    setWindowTitle(QStringLiteral("User Master"));
    installKeyPreview(this);

    lvwTermMst = new ListView(this);
    lvwTermMst->setObjectName(QStringLiteral("lvwTermMst"));
    lvwTermMst->addColumn(QStringLiteral("Sr. No."), 700);
    lvwTermMst->addColumn(QStringLiteral("User Name"), 2500);
    lvwTermMst->addColumn(QStringLiteral("User Short Name"), 2500);
    // The zero width keeps the id out of sight, while each row still carries it for Edit to read.
    lvwTermMst->addColumn(QStringLiteral("User Id"), 0);
    // A click on a heading sorts the list by that column's text.
    lvwTermMst->header()->setSectionsClickable(true);
    connect(lvwTermMst->header(), &QHeaderView::sectionClicked, this, [this](int col) { lvwTermMst->sortByColumn(col); });

    // The position of a caption is its button's index, so the order here and the cases in
    // Command1_Click must change together.
    const char* captions[5] = {"&New", "&Edit", "&Delete", "&Print", "&Close"};
    auto* buttons = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        Command1[i] = new QPushButton(QLatin1String(captions[i]), this);
        Command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        Command1[i]->setAutoDefault(false);
        buttons->addWidget(Command1[i]);
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    setCausesValidation(Command1[4], false);
    lblTermId = new QLabel(this);
    lblTermId->setObjectName(QStringLiteral("lblTermId"));
    lblTermId->hide();

    auto* v = new QVBoxLayout(this);
    v->addWidget(lvwTermMst);
    v->addLayout(buttons);
    // The designed size, widened where the five buttons need more.
    setFixedSize(QSize(Twips(6480), Twips(6135)).expandedTo(minimumSizeHint()));

    // Esc closes; the Delete key deletes as the button does.
    connect(keyPreview(this), &KeyPreview::keyDown, this, [this](QWidget* active, int& key, int) {
        if (key == vbKeyEscape) {
            // The key is cleared before the window closes. Delete, by contrast, is left in place
            // and acts only while the list itself is the active control.
            key = 0;
            Command1_Click(4);
        } else if (key == vbKeyDelete && active == lvwTermMst) {
            Command1_Click(2);
        }
    });

    // On failure cnSecure stays null. FillList then shows an empty list, Edit and Delete are
    // disabled, and New returns without doing anything.
    try {
        cnSecure = schema::openDb(G.strSecDb, schema::DbKind::Sec);
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmUserMaster)"),
                    e.number(), e.description());
    }
    FillList();
}

void frmUserMaster::showEvent(QShowEvent* e)
{
    // A fixed window at its place: its frame offers no maximise button.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The cast gives null outside an MDI frame, and nothing is placed then. The flag limits this
    // to the first showing, so a window the user has moved stays where it was put.
    if (sub && !m_placed) {
        m_placed = true;
        sub->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint);
        sub->move(Twips(2800), Twips(500));
    }
    QWidget::showEvent(e);
}

// Each call rebuilds the list and selects the first row, so an earlier selection is not kept. A
// failed read also ends with an empty list and therefore shows the message about no records after
// the error.
void frmUserMaster::FillList()
{
    lvwTermMst->clearRows();
    if (cnSecure) {
        try {
            const db::Table users = cnSecure->fetchAll(
                QStringLiteral("select UserId, UserName, UserSName from UserMst where NewId = ? order by UserName"), {G.intNewId});
            for (int r = 0; r < users.size(); ++r)
                lvwTermMst->addRow({QString::number(r + 1), Str(users.value(r, QStringLiteral("UserName"))),
                                    Str(users.value(r, QStringLiteral("UserSName"))), Str(users.value(r, QStringLiteral("UserId")))});
        } catch (const db::DbError& e) {
            LibErrorBox(QStringLiteral("Quorvel library detected following error."),
                        QStringLiteral("Quorvel internal error (frmUserMaster)"), e.number(), e.description());
        }
    }
    const bool any = lvwTermMst->rows() > 0;
    if (any)
        lvwTermMst->setSelectedRow(0);
    else
        MsgBox(QStringLiteral("There is no record in the User master"), vbInformation);
    // Edit and Delete need a row to work on; New, Print and Close stay available with an empty
    // list.
    Command1[1]->setEnabled(any);
    Command1[2]->setEnabled(any);
}

void frmUserMaster::Command1_Click(int index)
{
    switch (index) {
    case 0:
    case 1: {
        if (!cnSecure)
            return;
        // For a new user the label is emptied, and converting its empty text gives 0, the entry
        // dialog's sign for a new user.
        if (index == 0) {
            lblTermId->clear();
        } else {
            const int row = lvwTermMst->selectedRow();
            if (row < 0)
                return;
            // The id comes from the selected row itself, so it stays right after the list has been
            // sorted by another column.
            lblTermId->setText(lvwTermMst->text(row, colUserId));
        }
        frmUserEntry entry(cnSecure, qint16(lblTermId->text().toInt()), this);
        entry.exec();
        // Runs after a cancelled entry too, as the result of exec() is not looked at.
        FillList();
        break;
    }
    case 2:
        // Users are kept: deleting one is not offered, so the button does nothing.
        break;
    case 3: {
        // Set before the report window is created, so the value is already in place while that
        // window is being built.
        G.intRptDocId = 3;
        QWidget* report = CreateRegisteredWindow(QStringLiteral("RptTermMst"));
        if (auto* dlg = qobject_cast<QDialog*>(report)) {
            // Passing the flags along keeps the report a window of its own; setParent without them
            // would turn it into a child drawn inside this one.
            dlg->setParent(this, dlg->windowFlags());
            dlg->setWindowTitle(QStringLiteral("User Master Report"));
            dlg->exec();
        }
        // Deleted here rather than left to its parent, or each printing would leave another report
        // behind until this window goes. A null pointer, or a window that is no dialog and was
        // never shown, is handled by the same line.
        delete report;
        break;
    }
    case 4:
        close();
        break;
    default: break;
    }
}

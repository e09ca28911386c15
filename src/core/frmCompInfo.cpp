/*
 * Shows one company's row of NewMst in a set of text boxes and writes it back. The table kFields
 * drives everything: the constructor builds a box for each entry, search() fills them, and
 * CmdSave_Click() builds its SQL from the same list. The constructor must create the boxes and
 * open the connection before it calls search(). Only a read that ends without error sets m_read,
 * and saving is refused without it. When no row exists, saving inserts one, opens the company's
 * files and writes the default customisation before it commits.
 */
#include "core/frmCompInfo.h"

#include "core/Context.h"
#include "core/Customisation.h"
#include "core/LibFun01.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ui;

namespace {

// The box name serves as both objectName and key in m_boxes. The column name is pasted into the
// SQL text unquoted, so it must be a plain constant from this table. An empty label means that the
// box gets no caption, as for second address lines.
struct Field {
    const char* box;
    const char* column;
    const char* label;
};

// Boxes in screen order with their columns.
const Field kFields[] = {
    {"TxtName", "NewName", "Name"},
    {"txtSName", "NewSName", "Short Name"},
    {"txtaddr", "NewAdd1", "Address"},
    {"txtAddr2", "NewAdd2", ""},
    {"TxtCity", "NewCity", "City"},
    {"TxtPin", "NewZip", "Pin Code"},
    {"TXtState", "NewState", "State"},
    {"txtphone", "NewPhone", "Phone"},
    {"txtfax", "NewFax", "Fax"},
    {"TxtEmail", "NewEmail", "Email"},
    {"txturl", "NewURL", "URL"},
    {"txtregadd", "NewROAdd1", "Registered Office Address"},
    {"txtRegAdd2", "NewROAdd2", ""},
    {"txtregcity", "NewROCity", "City"},
    {"txtregpin", "NewROZip", "Pin Code"},
    {"TXtCSTNo", "CSTNo", "CST No."},
    {"txtmstno", "SSTNo", "LST No."},
    {"txtexrange", "ExRange", "Excise Range"},
    {"TxtExDiv", "ExDiv", "Excise Division"},
    {"txtexcomm", "ExComm", "Excise Commisionarate"},
    {"txtexrgno", "ExRegNo", "Excise Reg No"},
    {"TxtEccNo", "EccNo", "ECC No."},
};

}  // namespace

frmCompInfo::frmCompInfo(QWidget* parent)
    : EnterTabDialog(parent)
{
    setObjectName(QStringLiteral("frmCompInfo"));
    setWindowTitle(QStringLiteral("Company Information"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(Twips(9375), Twips(6870));
    move(Twips(1000), 0);

    auto* grid = new QGridLayout;
    // Two columns of fields: the company on the left, registrations on the right.
    int row = 0;
    // Index 11 is txtregadd. An entry added or removed above it in kFields shifts the break
    // between the columns, so this number has to move with it.
    const int split = 11;   // first field of the right-hand column
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        const Field& f = kFields[i];
        const int col = i < split ? 0 : 2;
        if (i == split)
            row = 0;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(f.box));
        edit->setMaxLength(50);
        // Must happen for every entry before box() is used, as the connect call and search() below
        // look the boxes up by name.
        m_boxes.insert(edit->objectName(), edit);
        if (*f.label) {
            auto* label = new QLabel(QString::fromLatin1(f.label), this);
            label->setBuddy(edit);
            grid->addWidget(label, row, col);
        }
        grid->addWidget(edit, row, col + 1);
        ++row;
    }
    auto* lblPeriod = new QLabel(QStringLiteral("Accounting period "), this);
    auto* dtp = new ui::DatePicker(this);
    dtp->setObjectName(QStringLiteral("DTPicker1"));
    dtp->setCustomFormat(QStringLiteral("dd/MM/yyyy"));
    // After the loop, row counts the right-hand fields: entries 11 to 21 fill rows 0 to 10, so the
    // period goes into row 11, just below them.
    grid->addWidget(lblPeriod, row, 2);
    grid->addWidget(dtp, row, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setHorizontalSpacing(8);

    CmdSave = new QPushButton(QStringLiteral("&Save"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    cmdClose = new QPushButton(QStringLiteral("C&lose"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    for (auto* b : {CmdSave, cmdClose})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(cmdClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addStretch();
    v->addLayout(buttons);

    connect(box("TxtName"), &QLineEdit::textChanged, this, [this](const QString& t) { CmdSave->setEnabled(!t.isEmpty()); });
    connect(CmdSave, &QPushButton::clicked, this, [this] { CmdSave_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);

    // If the open fails, m_cn stays empty. search() then returns with m_read still false, and Save
    // writes nothing.
    try {
        m_cn = schema::openDb(G.strSysDb, schema::DbKind::Sys);
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmCompInfo)"),
                    e.number(), e.description());
    }
    m_newId = G.intNewId;
    // Disabled before search(), not after: loading a non-empty name fires textChanged, which
    // enables Save again. In the other order an existing company would open with Save off until
    // its name was edited.
    CmdSave->setEnabled(false);
    search();
    box("TxtName")->setFocus();
}

// The name must match a kFields entry letter for letter, case included. An unknown name gives
// nullptr, and the callers use the result without testing it.
QLineEdit* frmCompInfo::box(const char* name) const { return m_boxes.value(QString::fromLatin1(name)); }

void frmCompInfo::search()
{
    // Reset first, so that an error anywhere in the read leaves it false. A query that finds no
    // row still sets it to true, which is what lets the first company be saved.
    m_read = false;
    if (!m_cn)
        return;
    try {
        auto rs = m_cn->query(QStringLiteral("select * from NewMst where NewId = ?"), {m_newId});
        if (rs.next())
            for (const Field& f : kFields)
                box(f.box)->setText(rs.str(QString::fromLatin1(f.column)));
        m_read = true;
    } catch (const db::DbError& e) {
        LibErrorBox(QStringLiteral("Quorvel library detected following error."), QStringLiteral("Quorvel internal error (frmCompInfo)"),
                    e.number(), e.description());
    }
}

// m_read is left alone, so a Save after this still goes ahead and writes the emptied boxes as
// empty text.
void frmCompInfo::clear()
{
    for (const Field& f : kFields) {
        const QString name = QString::fromLatin1(f.box);
        if (name != QLatin1String("TxtName") && name != QLatin1String("txtAddr2") && name != QLatin1String("txtRegAdd2"))
            box(f.box)->clear();
    }
}

bool frmCompInfo::CmdSave_Click()
{
    // The button is already disabled for an empty name, but this method is public and can be
    // called without the button.
    if (box("TxtName")->text().isEmpty())
        return false;
    // Boxes that were never filled from the company's row would overwrite it
    // (or, unread, make a company beside those that exist): nothing is written.
    if (!m_read) {
        MsgBox(QStringLiteral("The company information could not be read when this window opened, so nothing was saved. "
                              "Please close the window and open it again."),
               vbExclamation, QStringLiteral("Informative message"));
        return false;
    }
    QStringList columns;
    QVariantList values;
    // Columns and values are collected in the same pass, so position n in one belongs to position
    // n in the other. Both statements below bind by position and rely on it.
    for (const Field& f : kFields) {
        columns << QString::fromLatin1(f.column);
        values << box(f.box)->text();   // empty text, never Null
    }
    try {
        db::Transaction tr(m_cn);
        // With id 0 the query is skipped. A positive id whose row is gone also leads to the
        // insert, under a new number.
        const bool exists = m_newId > 0 &&
                            m_cn->query(QStringLiteral("select NewId from NewMst where NewId = ?"), {m_newId}).next();
        int createdId = 0;
        if (exists) {
            QStringList sets;
            for (const auto& c : columns)
                sets << c + QStringLiteral(" = ?");
            QVariantList params = values;
            // The id goes last because its placeholder, in the where clause, comes after those of
            // the set list.
            params << m_newId;
            m_cn->exec(QStringLiteral("update NewMst set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" where NewId = ?"),
                       params);
        } else {
            // The first company of the installation, with its four company files.
            auto rs = m_cn->query(QStringLiteral("select coalesce(max(NewId), 0) + 1 from NewMst"));
            rs.next();
            // An empty table gives 0 + 1 = 1, and a highest id of 4 gives 5.
            createdId = rs.value(0).toInt();
            // Lets go of the finished read before the insert runs on the same connection.
            rs = db::Recordset();
            QVariantList params;
            params << createdId << values;
            // The first placeholder is for the id and repeated() adds one for each column: 1 + 22
            // = 23, the length of params. NewRes1 and NewRes2 are literals in the statement and
            // take no parameter.
            m_cn->exec(QStringLiteral("insert into NewMst (NewId, ") + columns.join(QStringLiteral(", ")) +
                           QStringLiteral(", NewRes1, NewRes2) values (?") + QStringLiteral(", ?").repeated(columns.size()) +
                           QStringLiteral(", '', '')"),
                       params);
            const QList<QPair<QChar, schema::DbKind>> files = {{QLatin1Char('M'), schema::DbKind::Mst},
                                                                {QLatin1Char('X'), schema::DbKind::Set},
                                                                {QLatin1Char('S'), schema::DbKind::Sec},
                                                                {QLatin1Char('F'), schema::DbKind::F}};
            // Keeps the connection to the Set file from the loop, because the default
            // customisation is written through it as well as through m_cn. All this comes before
            // the commit, so an error in it means the new row is not committed.
            db::ConnPtr setDb;
            for (const auto& f : files) {
                auto cn = schema::openDb(CompanyFilePath(f.first, createdId), f.second, true);
                if (f.second == schema::DbKind::Set)
                    setDb = cn;
            }
            // A new company starts on the default customisation.
            WriteDefaultCustomisation(createdId, 0, m_cn, setDb);
        }
        tr.commit();
        // Taken over only after the commit. From then on another Save finds the row and updates it
        // instead of inserting a second company; after an update createdId is still 0 and the id
        // stays.
        if (createdId)
            m_newId = createdId;
    } catch (const db::DbError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Save Error"));
        return false;
    }
    MsgBox(QStringLiteral("Record Saved"));
    return true;
}

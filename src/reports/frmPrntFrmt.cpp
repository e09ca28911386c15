/*
 * Lets the user choose the print formats of a document, reading the definitions (FormList,
 * FrmtList) through m_cnDatSet and the company's choices (PrnFrmt) through m_cnSet. The
 * constructor wires the signals, opens both connections and fills the list; selecting its first
 * row runs lstPrntClick, which selects the saved window format and so runs cboPrntClick. While
 * m_filling is set both selection signals are ignored, so filling starts no queries. In PrnFrmt,
 * OldId 1 marks the row of the window format and OldId 2 that of the text format. cmdsaveClick
 * looks the document up again and writes those rows.
 */
#include "reports/frmPrntFrmt.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

using namespace ui;

namespace {
// Twips per pixel at 96 dots per inch (1440 / 96). The window's size and position are given in
// twips and divided by it, so 8295 becomes 553 pixels; the geometry of the controls is already in
// pixels.
constexpr int kTw = 15;
}

frmPrntFrmt::frmPrntFrmt(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPrntFrmt"));
    setWindowTitle(QStringLiteral("Document Print Format Definition"));
    // Closing the window also destroys the object, so a pointer kept to it must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(8295 / kTw, 4775 / kTw);
    move(1800 / kTw, 1800 / kTw);
    installKeyPreview(this);

    auto label = [this](const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        l->setGeometry(x, y, w, 22);
        return l;
    };
    label(QStringLiteral("Document Name"), 8, 8, 200);
    lstPrnt = new QListWidget(this);
    lstPrnt->setObjectName(QStringLiteral("lstPrnt"));
    lstPrnt->setGeometry(8, 30, 220, 240);

    label(QStringLiteral("Graphics Print Format"), 240, 8, 160);
    cboPrnt = new ComboBox(this, false);
    cboPrnt->setObjectName(QStringLiteral("cboPrnt"));
    cboPrnt->setGeometry(400, 8, 150, 22);
    label(QStringLiteral("File:"), 240, 36, 40);
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(284, 36, 266, 22);
    label(QStringLiteral("New Name"), 240, 64, 160);
    txtNewName = new QLineEdit(this);
    txtNewName->setObjectName(QStringLiteral("txtNewName"));
    txtNewName->setGeometry(400, 64, 150, 22);
    label(QStringLiteral("Text Print Format"), 240, 92, 160);
    cboText = new ComboBox(this);
    cboText->setObjectName(QStringLiteral("cboText"));
    cboText->setOpenOnFocus(false);
    cboText->setGeometry(400, 92, 150, 22);
    label(QStringLiteral("Print Format Description"), 240, 120, 200);
    txtPrnt = new QPlainTextEdit(this);
    txtPrnt->setObjectName(QStringLiteral("txtPrnt"));
    txtPrnt->setReadOnly(true);
    txtPrnt->setGeometry(240, 142, 310, 128);

    cmdsave = new QPushButton(QStringLiteral("&Save"), this);
    cmdsave->setObjectName(QStringLiteral("cmdsave"));
    cmdsave->setGeometry(370, 280, 86, 26);
    cmdclose = new QPushButton(QStringLiteral("&Close"), this);
    cmdclose->setObjectName(QStringLiteral("cmdclose"));
    cmdclose->setGeometry(464, 280, 86, 26);
    setCausesValidation(cmdclose, false);
    for (QPushButton* b : {cmdsave, cmdclose})
        b->setAutoDefault(false);
    // Escape goes through the Close button's click, so both ways of closing stay the same. The
    // context limits the key to this window and its children.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, cmdclose, &QPushButton::click);

    // Without the m_filling test, filling the controls would run the handlers on half-loaded data.
    connect(lstPrnt, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            lstPrntClick();
    });
    connect(cboPrnt, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            cboPrntClick();
    });
    connect(cmdsave, &QPushButton::clicked, this, [this] { cmdsaveClick(); });
    connect(cmdclose, &QPushButton::clicked, this, [this] { close(); });

    // Both connections are kept or neither is: lstPrntClick and cboPrntClick test m_cnDatSet
    // alone, yet they use m_cnSet too.
    try {
        m_cnSet = schema::openDb(G.strSetDb, schema::DbKind::Set);
        m_cnDatSet = schema::openDb(G.strDatSetDb, schema::DbKind::DatSet);
    } catch (const db::DbError& e) {
        reportError(e);
        m_cnSet.reset();
        m_cnDatSet.reset();
        return;
    }
    // Comes last, as it needs the open connections and relies on the signals connected above to
    // load the first document.
    fillDocuments();
}

frmPrntFrmt::~frmPrntFrmt() = default;

void frmPrntFrmt::closeEvent(QCloseEvent* e)
{
    // The window's own connections end with it.
    m_cnSet.reset();
    // The object is deleted a little later, through WA_DeleteOnClose; until then the handlers find
    // null connections and return.
    m_cnDatSet.reset();
    QWidget::closeEvent(e);
}

void frmPrntFrmt::reportError(const db::DbError& e)
{
    MsgBox(e.description() + QLatin1Char(' ') + QString::number(e.number()) + QLatin1Char(' ') + e.source(), vbInformation,
           QStringLiteral("Print Format"));
}

void frmPrntFrmt::fillDocuments()
{
    db::Table docs;
    try {
        docs = m_cnDatSet->fetchAll(QStringLiteral("select * from FormList order by FormUsrName"));
    } catch (const db::DbError& e) {
        reportError(e);
        return;
    }
    if (docs.size() == 0) {
        MsgBox(QStringLiteral("Sorry no records"), vbInformation, QStringLiteral("Print Format"));
        return;
    }
    // Keeps lstPrntClick from running while the names are being added.
    m_filling = true;
    for (int i = 0; i < docs.size(); ++i)
        lstPrnt->addItem(docs.value(i, QStringLiteral("FormUsrName")).toString());
    m_filling = false;
    // Must follow the clearing of m_filling: the change from no row to row 0 is what runs
    // lstPrntClick and loads the first document.
    lstPrnt->setCurrentRow(0);
}

void frmPrntFrmt::lstPrntClick()
{
    if (!m_cnDatSet || !lstPrnt->currentItem())
        return;
    // Both sides are trimmed and put in upper case, so spaces around a name or its case in
    // FormList do not prevent a match.
    const QString chosen = lstPrnt->currentItem()->text().trimmed().toUpper();
    try {
        auto doc = m_cnDatSet->query(QStringLiteral("Select DocId, FormListId from FormList where upper(trim(FormUsrName)) = ?"),
                                     {chosen});
        if (!doc.next()) {
            MsgBox(QStringLiteral("NO records"), vbInformation);
            return;
        }
        m_docId = int(doc.lng(QStringLiteral("DocId")));
        // Lets go of the FormList query before the next ones are opened.
        doc = db::Recordset();

        // An empty combo box makes its first added item current and signals it, which would run
        // cboPrntClick for a format nobody chose. The guard covers this, and setListIndex(-1) then
        // leaves nothing selected.
        m_filling = true;
        cboPrnt->clear();
        for (auto rs = m_cnDatSet->query(QStringLiteral("Select * from FrmtList where DocId = ? and WinText = 'W' order by FrmtListId"),
                                         {m_docId});
             rs.next();)
            cboPrnt->addItem(rs.str(QStringLiteral("FrmtUsrName")), rs.lng(QStringLiteral("FrmtListId")));
        cboPrnt->setListIndex(-1);
        cboText->clear();
        for (auto rs = m_cnDatSet->query(QStringLiteral("Select * from FrmtList where DocId = ? and WinText = 'T' order by FrmtListId"),
                                         {m_docId});
             rs.next();)
            cboText->addItem(rs.str(QStringLiteral("FrmtUsrName")), rs.lng(QStringLiteral("FrmtListId")));
        cboText->setListIndex(-1);
        // Signals must be on again before the saved format is selected below, since cboPrntClick
        // is what fills in its description and heading.
        m_filling = false;
        txtPrnt->clear();
        txtNewName->clear();
        Label4->clear();

        // The company's saved window format, then its text format.
        const qint64 winId = qint64(Val(GetFldVal(
            m_cnSet, QStringLiteral("Select FrmtListId from PrnFrmt where NewId = ? and OldId = 1 and DocId = ?"), {G.intNewId, m_docId})));
        SetCboSel(cboPrnt, winId, QString());
        if (cboPrnt->currentIndex() < 0) {
            txtNewName->clear();
            txtPrnt->clear();
        }
        const qint64 textId = qint64(Val(GetFldVal(
            m_cnSet, QStringLiteral("Select FrmtListId from PrnFrmt where NewId = ? and OldId = 2 and DocId = ?"), {G.intNewId, m_docId})));
        // The text format is found by its id but shown by its name, and cmdsaveClick likewise
        // reads this box back by its text.
        const QString textName = Str(GetFldVal(m_cnDatSet, QStringLiteral("Select FrmtUsrName from FrmtList where FrmtListId = ?"), {textId}));
        if (textName.isEmpty())
            cboText->setListIndex(-1);
        else
            cboText->setText(textName);
        // Set from the saved id itself, so the file name is looked up even when that format is not
        // among the items of cboPrnt.
        Label4->setText(Str(GetFldVal(m_cnDatSet, QStringLiteral("Select FrmtName from FrmtList where FrmtListId = ?"), {winId})));
    } catch (const db::DbError& e) {
        // The error may have come between setting and clearing the flag; left set, it would make
        // the window ignore later selections.
        m_filling = false;
        reportError(e);
    }
}

void frmPrntFrmt::cboPrntClick()
{
    // With no format selected nothing is touched here; lstPrntClick clears the fields itself.
    if (!m_cnDatSet || cboPrnt->currentIndex() < 0)
        return;
    const qint64 id = cboPrnt->itemId();
    try {
        auto rs = m_cnDatSet->query(QStringLiteral("Select * from FrmtList where FrmtListId = ?"), {id});
        if (!rs.next()) {
            txtPrnt->clear();
            return;
        }
        txtPrnt->setPlainText(rs.str(QStringLiteral("FrmtDesc")));
        Label4->setText(rs.str(QStringLiteral("FrmtName")));
        // The heading belongs to one company, document and format together. If format 7 is saved
        // with a heading and the user selects format 9, no row matches and the box becomes empty.
        txtNewName->setText(Str(GetFldVal(
            m_cnSet, QStringLiteral("Select RptHdng from PrnFrmt where NewId = ? and DocId = ? and FrmtListId = ? and OldId = 1"),
            {G.intNewId, m_docId, id})));
    } catch (const db::DbError& e) {
        reportError(e);
    }
}

bool frmPrntFrmt::cmdsaveClick()
{
    if (!lstPrnt->currentItem() || lstPrnt->currentRow() < 0) {
        MsgBox(QStringLiteral("Select one item form list "), vbInformation);
        return false;
    }
    if (!m_cnSet || !m_cnDatSet)
        return false;
    // The document is looked up again by its listed name, in the same way as in lstPrntClick,
    // because FormListId is needed as well as DocId.
    const QString chosen = lstPrnt->currentItem()->text().trimmed().toUpper();
    // The window format shown at this moment is the one saved.
    const bool hasWin = cboPrnt->currentIndex() >= 0;
    // An id of 0 stands for no format, here and for textId.
    const qint64 winId = hasWin ? cboPrnt->itemId() : 0;
    // The text is matched as a whole, ignoring case, so typing "plain" finds an item "Plain". Text
    // that is empty or matches no item gives textId 0, and the saved text row is then deleted
    // below.
    const int textIndex = cboText->findText(cboText->currentText().trimmed(), Qt::MatchFixedString);
    const qint64 textId = textIndex >= 0 && !cboText->currentText().trimmed().isEmpty() ? cboText->itemId(textIndex) : 0;
    try {
        auto doc = m_cnDatSet->query(QStringLiteral("select DocId, FormListId from FormList where upper(trim(FormUsrName)) = ?"), {chosen});
        if (!doc.next()) {
            MsgBox(QStringLiteral("NO records"), vbInformation);
            return false;
        }
        const int kind = int(doc.lng(QStringLiteral("DocId")));
        const qint64 formListId = doc.lng(QStringLiteral("FormListId"));
        doc = db::Recordset();

        QString frmtName;
        if (hasWin) {
            // Two databases need two transactions: the rename is committed here, before the one
            // for PrnFrmt begins. The row is found by FrmtListId alone, so the new name is not
            // tied to the working company.
            db::Transaction td(m_cnDatSet);
            m_cnDatSet->exec(QStringLiteral("Update FrmtList set FrmtUsrName = ? where FrmtListId = ?"), {cboPrnt->currentText(), winId});
            td.commit();
            frmtName = Str(GetFldVal(m_cnDatSet, QStringLiteral("select FrmtName from FrmtList where FrmtListId = ?"), {winId}));
        }
        const QString textName =
            textId > 0 ? Str(GetFldVal(m_cnDatSet, QStringLiteral("Select FrmtName from FrmtList where FrmtListId = ?"), {textId})) : QString();

        // Covers the window row and the text row, so that one commit stores both changes together.
        db::Transaction t(m_cnSet);
        // Finds the row of this document, company and format kind, the lowest PrnFrmtId coming
        // first if there are several. The callers take 0 to mean that no row exists yet.
        auto rowOf = [&](int formatKind) {
            return qint64(Val(GetFldVal(m_cnSet,
                                        QStringLiteral("select PrnFrmtId from PrnFrmt where DocId = ? and NewId = ? and OldId = ? "
                                                       "order by PrnFrmtId"),
                                        {kind, G.intNewId, formatKind})));
        };
        // Inserts a row with its key, company and kind alone. The caller's update must follow in
        // the same transaction, since DocId, by which rowOf finds the row again, is still missing.
        // When both rows are new, the second Max query already sees the first insert.
        auto newRow = [&](int formatKind) {
            const qint64 id = RequireKey(GetNextId(m_cnSet, QStringLiteral("Select Max(PrnFrmtId) from PrnFrmt")), QStringLiteral("PrnFrmt"));
            m_cnSet->exec(QStringLiteral("insert into PrnFrmt (PrnFrmtId, NewID, OldId) values (?, ?, ?)"), {id, G.intNewId, formatKind});
            return id;
        };
        // Without a selected window format its saved row stays as it is, unlike the text row,
        // which is deleted when no text format is chosen.
        if (hasWin) {
            qint64 id = rowOf(1);
            if (id == 0)
                id = newRow(1);
            // The heading is cut to 30 characters, so one of 34 loses its last four. DocId is
            // written every time because newRow leaves it out.
            m_cnSet->exec(QStringLiteral("update PrnFrmt set DocId = ?, ERPDocType = '1', FrmtName = ?, FrmtListId = ?, FormListId = ?, "
                                         "RptHdng = ? where PrnFrmtId = ?"),
                          {kind, frmtName, winId, formListId, txtNewName->text().left(30), id});
        }
        const qint64 textRow = rowOf(2);
        if (textId > 0) {
            // An existing row is reused and keeps its key, which holds the document to one text
            // row.
            const qint64 id = textRow > 0 ? textRow : newRow(2);
            m_cnSet->exec(QStringLiteral("update PrnFrmt set DocId = ?, ERPDocType = '1', FrmtName = ?, FrmtListId = ?, FormListId = ? "
                                         "where PrnFrmtId = ?"),
                          {kind, textName, textId, formListId, id});
        } else if (textRow > 0) {
            m_cnSet->exec(QStringLiteral("delete from PrnFrmt where PrnFrmtId = ?"), {textRow});
        }
        t.commit();
    } catch (const db::DbError& e) {
        reportError(e);
        return false;
    }
    // Reached after both transactions have been committed; the failing paths return false before
    // it.
    MsgBox(QStringLiteral("Record saved"), vbInformation);
    return true;
}

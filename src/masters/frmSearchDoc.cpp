/*
 * Three pick lists of saved records that share one course: the constructor sets up the columns,
 * the first show reads the rows from the database, and Ok passes on m_choice. Each row carries its
 * record id in a zero-width column, whose position is the number handed to SearchListDialog.
 * frmSearchDoc and frmSearchBOM answer through G.lngSrchId, while frmSearchStk looks for the open
 * stock window and sets a property on it. The filters are read from G when the list is filled, so
 * the caller sets them before showing the dialog.
 */
#include "masters/frmSearchDoc.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "schema/Schema.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QPushButton>

namespace {

// Windows virtual-key codes: 33 to 36 are Page Up, Page Down, End and Home, 37 to 40 the arrows.
const QSet<int> kPageAndArrowKeys = {33, 34, 35, 36, 37, 38, 39, 40};

void report(const char* where, const db::DbError& e)
{
    LibNotice(QStringLiteral("(%1) ").arg(QLatin1String(where)), e, ui::vbExclamation, QStringLiteral("Information message"));
}

// Prefix AB and number 12 give AB, two spaces and 12; an empty prefix still leaves the two leading
// spaces.
QString docNoText(const QString& pref, const QVariant& no) { return pref + QStringLiteral("  ") + Str(no); }
QString shownDate(const QDate& d) { return d.toString(QStringLiteral("dd/MMM/yyyy")); }
// Year first, so that text order is date order: 2023/12/31 comes before 2024/01/05, while
// 31/Dec/2023 would sort after 05/Jan/2024.
QString sortDate(const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

// Names by id of one column pair of a masters table, read once for a list.
QHash<qint64, QString> namesById(const QString& sql, const QVariantList& params)
{
    // The query must name its two columns Id and Name. A repeated Id keeps the last name read, and
    // a DbError is left to the caller's try block.
    QHash<qint64, QString> out;
    auto rs = RequireConn(G.cnMst)->query(sql, params);
    while (rs.next())
        out.insert(rs.lng(QStringLiteral("Id")), rs.str(QStringLiteral("Name")));
    return out;
}

}  // namespace

// ---- frmSearchDoc -----------------------------------------------------------

frmSearchDoc::frmSearchDoc(QWidget* parent) : SearchListDialog(parent, 3, kPageAndArrowKeys)
{
    setObjectName(QStringLiteral("frmSearchDoc"));
    setWindowTitle(QStringLiteral("Search for Document"));
    placeTwips(3500, 1500, 7830, 6060);
    lvwDoc->addColumn(QStringLiteral("Doc No"), 1200);
    lvwDoc->addColumn(QStringLiteral("Doc Date"), 1500);
    lvwDoc->addColumn(QStringLiteral("Party name"), 4000);
    lvwDoc->addColumn(QStringLiteral("Doc Id"), 0);
    lvwDoc->addColumn(QStringLiteral("DateAsc"), 0);
    // Ties the shown date in column 1 to the hidden DateAsc in column 4, since dd/MMM/yyyy text
    // does not sort by time.
    lvwDoc->setSortKey(1, 4);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    cmdDoc0->setFont(f);
    cmdDoc1->setFont(f);
}

void frmSearchDoc::showEvent(QShowEvent* e)
{
    SearchListDialog::showEvent(e);
    if (!m_filled) {
        // Set before fill, so that a second show event during or after it cannot append the same
        // rows again; fill does not clear the list.
        m_filled = true;
        fill();
    }
}

void frmSearchDoc::fill()
{
    try {
        // Accounts and documents come over different connections, so the names are fetched once
        // and matched here by Act1Id; an id without an account shows an empty name.
        const QHash<qint64, QString> parties =
            namesById(QStringLiteral("Select ActId as Id, ActName as Name from ActMst where NewId = ?"), {G.intNewId});
        auto rs = RequireConn(G.cnYear)->query(
            QStringLiteral("Select SPId, DocPref, DocNo, DocDate, Act1Id from SP where NewId = ? And OldId = ? And DocId = ? "
                           "order by DocPref, DocNo, SPId"),
            {G.intNewId, G.intOldId, G.intRptDocId});
        while (rs.next()) {
            const QDate d = rs.date(QStringLiteral("DocDate"));
            lvwDoc->addRow({docNoText(rs.str(QStringLiteral("DocPref")), rs.value(QStringLiteral("DocNo"))), shownDate(d),
                            parties.value(rs.lng(QStringLiteral("Act1Id"))), Str(rs.value(QStringLiteral("SPId"))),
                            sortDate(d)});
        }
    } catch (const db::DbError& e) {
        report("frmSearchDoc", e);
    }
    finishFill(QStringLiteral("There is no Document."), QStringLiteral("Search for Document"));
}

void frmSearchDoc::okClick() { G.lngSrchId = m_choice; }
void frmSearchDoc::cancelClick() { G.lngSrchId = 0; }

// ---- frmSearchBOM -----------------------------------------------------------

frmSearchBOM::frmSearchBOM(QWidget* parent) : SearchListDialog(parent, 2, kPageAndArrowKeys)
{
    setObjectName(QStringLiteral("frmSearchBOM"));
    setWindowTitle(QStringLiteral("Search for BOM Entry"));
    placeTwips(3500, 1500, 6705, 6060);
    lvwDoc->addColumn(QStringLiteral("Doc No"), 1000);
    lvwDoc->addColumn(QStringLiteral("Doc Date"), 1500);
    lvwDoc->addColumn(QStringLiteral("Doc Id"), 0);
    lvwDoc->addColumn(QStringLiteral("DateAsc"), 0);
    lvwDoc->addColumn(QStringLiteral("Output product"), 3700);
    // The hidden date is column 3 here, because the product name comes after it.
    lvwDoc->setSortKey(1, 3);
}

void frmSearchBOM::showEvent(QShowEvent* e)
{
    SearchListDialog::showEvent(e);
    if (!m_filled) {
        m_filled = true;
        fill();
    }
}

void frmSearchBOM::fill()
{
    try {
        const QHash<qint64, QString> products =
            namesById(QStringLiteral("Select PrdId as Id, PrdName as Name from PrdMst where NewId = ?"), {G.intNewId});
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("Select BOM1Id, DocPref, DocNo, DocDate, OPPrdId from BOM1 where NewId = ? order by BOM1Id"),
            {G.intNewId});
        while (rs.next()) {
            const QDate d = rs.date(QStringLiteral("DocDate"));
            lvwDoc->addRow({docNoText(rs.str(QStringLiteral("DocPref")), rs.value(QStringLiteral("DocNo"))), shownDate(d),
                            Str(rs.value(QStringLiteral("BOM1Id"))), sortDate(d),
                            products.value(rs.lng(QStringLiteral("OPPrdId")))});
        }
    } catch (const db::DbError& e) {
        report("frmSearchBOM", e);
    }
    finishFill(QStringLiteral("There is no BOM Entry."), QStringLiteral("Search for BOM Entry"));
}

void frmSearchBOM::okClick() { G.lngSrchId = m_choice; }
void frmSearchBOM::cancelClick() { G.lngSrchId = 0; }

// ---- frmSearchStk -----------------------------------------------------------

frmSearchStk::frmSearchStk(QWidget* parent) : SearchListDialog(parent, 2, {38, 40})
{
    setObjectName(QStringLiteral("frmSearchStk"));
    setWindowTitle(QStringLiteral("Search for Stock"));
    placeTwips(3800, 1500, 4755, 6060);
    lvwDoc->addColumn(QStringLiteral("Doc No"), 2500);
    lvwDoc->addColumn(QStringLiteral("Doc Date"), 1500);
    lvwDoc->addColumn(QStringLiteral("Doc Id"), 0);
    try {
        // Opened at construction, so G.strYearDb must name the year file by then; the rows
        // themselves are read at the first show. A failure is reported and the dialog still gets
        // built.
        m_cn = schema::openDb(G.strYearDb, schema::DbKind::Year);
    } catch (const db::DbError& e) {
        report("frmSearchStk", e);
    }
}

void frmSearchStk::showEvent(QShowEvent* e)
{
    SearchListDialog::showEvent(e);
    if (!m_filled) {
        m_filled = true;
        fill();
    }
}

void frmSearchStk::fill()
{
    try {
        // SF1 calls its prefix column DocPrefix, where SP and BOM1 have DocPref.
        auto rs = RequireConn(m_cn)->query(
            QStringLiteral("Select SF1Id, DocPrefix, DocNo, DocDate from SF1 where DocId = ? And NewId = ? And OldId = ? "
                           "order by SF1Id"),
            {G.intRptDocId, G.intNewId, G.intOldId});
        while (rs.next())
            lvwDoc->addRow({docNoText(rs.str(QStringLiteral("DocPrefix")), rs.value(QStringLiteral("DocNo"))),
                            shownDate(rs.date(QStringLiteral("DocDate"))), Str(rs.value(QStringLiteral("SF1Id")))});
    } catch (const db::DbError& e) {
        report("frmSearchStk", e);
    }
    finishFill(QStringLiteral("There is no Stock Information."), QStringLiteral("Search for Voucher"));
}

void frmSearchStk::okClick()
{
    // The window of the kind takes the choice through its public lngSF1Id.
    QString windowClass;
    if (G.intRptDocId == 82)
        windowClass = QStringLiteral("FrmShortStk");
    else if (G.intRptDocId == 83)
        windowClass = QStringLiteral("FrmExcsStk");
    else
        return;
    // The first widget with this object name gets the choice, so it must exist before Ok is
    // pressed; without one the choice is dropped. setProperty goes by name: lngSF1Id has to be a
    // declared property for the window to receive it in a member.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == windowClass && w != this) {
            w->setProperty("lngSF1Id", m_choice);
            return;
        }
}

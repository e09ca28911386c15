/*
 * Fills a list with the AgQDef rows that match the company and a target document kind, each with
 * its link name and the name of its base kind. PopLinks has to run before the dialog is of use,
 * since the constructor just sets up the columns. The choice, or 0 after Cancel, travels back in
 * G.lngSrchId.
 */
#include "masters/frmSearchLink.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"

#include <QHash>

frmSearchLink::frmSearchLink(QWidget* parent) : SearchListDialog(parent, 2, {33, 34, 35, 36, 37, 38, 39, 40})
{
    setObjectName(QStringLiteral("frmSearchLink"));
    setWindowTitle(QStringLiteral("Select Link"));
    placeTwips(3000, 1500, 6045, 6060);
    lvwDoc->addColumn(QStringLiteral("Link Name"), 2500);
    lvwDoc->addColumn(QStringLiteral("Base Document"), 2500);
    lvwDoc->addColumn(QStringLiteral("AgQDefId"), 0);
}

QString frmSearchLink::BaseDocName(int docId1)
{
    // Built once, on the first call. A new base kind needs an entry here, or its links are listed
    // with an empty base name.
    static const QHash<int, QString> names = {
        {164, QStringLiteral("DC 164")},
        {165, QStringLiteral("Sales 165")},
        {128, QStringLiteral("DC Sale")},
        {130, QStringLiteral("DC Processing")},
        {131, QStringLiteral("DC Resale")},
        {156, QStringLiteral("RGDN")},
        {152, QStringLiteral("LRGDN")},
        {157, QStringLiteral("CGDN")},
        {158, QStringLiteral("Returnable GDN")},
        {159, QStringLiteral("On Loan GDN")},
        {125, QStringLiteral("MRN Consupmtion")},
        {126, QStringLiteral("MRN Process & Return")},
        {127, QStringLiteral("MRN Resale")},
        {155, QStringLiteral("GRN")},
        {153, QStringLiteral("RCIA")},
        {154, QStringLiteral("Debit Note")},
        {161, QStringLiteral("Sales")},
        {1, QStringLiteral("Sales Order")},
        {2, QStringLiteral("Purchase Order")},
        {5, QStringLiteral("Buying Requisition")},
        {170, QStringLiteral("Purchase Voucher")},
        {172, QStringLiteral("GRN for Process ")},
        {173, QStringLiteral("GDN process return")},
    };
    return names.value(docId1);
}

void frmSearchLink::PopLinks(int QVDocType, int QVDocId)
{
    // A repeated call replaces the list instead of adding to it.
    lvwDoc->clearRows();
    try {
        // DocType2 is compared with text, so a QVDocType of 1 is bound as "1", while DocId2 is
        // bound as a number.
        auto rs = RequireConn(G.cnMst)->query(
            QStringLiteral("Select AgQDefId, LinkName, DocId1 from AgQDef where NewId = ? And DocType2 = ? And DocId2 = ? "
                           "order by LinkName, AgQDefId"),
            {G.intNewId, QString::number(QVDocType), QVDocId});
        // The AgQDefId goes last, into the zero-width column 2 named to the base constructor.
        while (rs.next())
            lvwDoc->addRow({rs.str(QStringLiteral("LinkName")), BaseDocName(int(rs.lng(QStringLiteral("DocId1")))),
                            Str(rs.value(QStringLiteral("AgQDefId")))});
    } catch (const db::DbError& e) {
        LibNotice(QStringLiteral("(frmSearchLink) "), e, ui::vbExclamation, QStringLiteral("Information message"));
    }
    finishFill(QStringLiteral("There is no Link defined for this document."), QStringLiteral("Search for Document"));
}

void frmSearchLink::okClick() { G.lngSrchId = m_choice; }

void frmSearchLink::cancelClick() { G.lngSrchId = 0; }

/*
 * Supplies the list of printable document kinds with their report templates and opens the print
 * dialog for one saved document. The list is built once from a static table and handed out by
 * reference; the default customisation also reads it to write its print format rows. PrintDocument
 * passes the document to the dialog through two global slots, not through arguments, so they are
 * filled before the window is created.
 */
#include "core/DocPrint.h"

#include "core/Context.h"
#include "core/WindowRegistry.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

const QList<DocPrintFormat>& DocPrintFormats()
{
    static const char* const kDispatch = "RptGDNDoc.rpt";
    static const char* const kReceipt = "RptGRNDoc.rpt";
    static const char* const kPdn = "RptPdnDoc.rpt";
    static const char* const kPdnBom = "RptPdnBOMDoc.rpt";
    static const char* const kNoteDesc = "Document number, date and party; each line's product, quantity, unit, rate and amount with the totals.";
    static const char* const kGrnDesc = "Document number, date and party; each line's product with the quantities received, rejected and accepted, rate and amount, with the totals.";
    static const char* const kPdnDesc = "Document number and date; each line's product, quantity, unit, rate and amount with the totals.";
    static const char* const kBomDesc = "Document number and date, the bill of materials with its output product; each line's product, quantities, rate and amount.";
    struct K {
        int docId;
        const char* name;
        const char* file;
        const char* desc;
    };
    static const K kinds[] = {
        {128, "GDN - Sales", kDispatch, kNoteDesc},
        {209, "Issue To Departments", kDispatch, kNoteDesc},
        {130, "GDN - For Process", kDispatch, kNoteDesc},
        {131, "GDN - Resale", kDispatch, kNoteDesc},
        {152, "GDN - Line Rejection", kDispatch, kNoteDesc},
        {156, "GDN - Rejection", kDispatch, kNoteDesc},
        {157, "GDN - Chargeable", kDispatch, kNoteDesc},
        {158, "GDN - Returnable", kDispatch, kNoteDesc},
        {159, "GDN - On Loan", kDispatch, kNoteDesc},
        {173, "GDN - Process Return", kDispatch, kNoteDesc},
        {125, "GRN - Non Returnable", kReceipt, kGrnDesc},
        {199, "GRN - Rejection", kReceipt, kGrnDesc},
        {126, "GRN - Process Return", kReceipt, kGrnDesc},
        {127, "GRN - Resale", kReceipt, kGrnDesc},
        {166, "GRN - Vendor Return", kReceipt, kGrnDesc},
        {167, "GRN - On Loan", kReceipt, kGrnDesc},
        {168, "GRN - Sales Return", kReceipt, kGrnDesc},
        {169, "GRN - Non Master", kReceipt, kGrnDesc},
        {172, "GRN - For Process", kReceipt, kGrnDesc},
        {179, "Issue To Production", kPdn, kPdnDesc},
        {180, "Receive From Production", kPdn, kPdnDesc},
        {181, "Issue To Production - BOM", kPdnBom, kBomDesc},
        {182, "Receive From Production - BOM", kPdnBom, kBomDesc},
    };
    static const QList<DocPrintFormat> formats = [] {
        QList<DocPrintFormat> out;
        int i = 0;
        for (const K& k : kinds) {
            // Keys follow from the position: the first kind, 128, gets 301, the second, 209, gets
            // 302, and the last, 182, gets 323. The reset stores these numbers in PrnFrmt, so new
            // kinds belong at the end; one inserted earlier would shift the keys of those after
            // it.
            ++i;
            // Keys above those of the suite's own lists, so the two never meet.
            out.append({k.docId, k.name, k.file, "Standard", k.desc, 300 + i, 300 + i});
        }
        return out;
    }();
    return formats;
}

void PrintDocument(QWidget* parent, int docId, qint32 spId)
{
    G.intRptDocId = qint16(docId);
    G.lngPrnTrnId = spId;
    // The QPointer turns null if the window is destroyed while the dialog runs, for instance along
    // with its parent, and the final delete then does nothing.
    QPointer<QWidget> wdg = CreateRegisteredWindow(QStringLiteral("RptWIPBill"));
    auto* dlg = qobject_cast<QDialog*>(wdg.data());
    if (!dlg) {
        delete wdg.data();
        return;
    }
    // setParent without flags would turn the dialog into a child widget inside parent; passing its
    // flags with Qt::Dialog keeps it a window.
    if (parent)
        dlg->setParent(parent, dlg->windowFlags() | Qt::Dialog);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->exec();
    delete wdg.data();
}

/*
 * Turns pending lines of earlier documents into the lines and header references of a note window.
 * LoadFromLink has a link picked, which comes back in G.lngSrchId, and runs the selection dialog
 * on it; w.blnLinesLoaded tells afterwards whether lines arrived. FillLines rebuilds the item grid
 * from the ticked rows and raises that flag. CopyHeader starts from a LnkNew1 row and, unless the
 * source is a sales order, goes on to the SP row it names.
 */
#include "documents/NoteLink.h"

#include "core/Context.h"
#include "core/LibFun01.h"
#include "core/QtyDecimals.h"
#include "documents/frmNote.h"
#include "documents/NoteSave.h"
#include "masters/frmPrdOrdSel.h"
#include "masters/frmSearchLink.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/FlexGrid.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>


namespace notes::link {

QString UnitName(qint64 unitId)
{
    return Str(GetFldVal(RequireConn(G.cnMst), QStringLiteral("select UnitSName from UnitMst where UnitId = ?"), {unitId}));
}

namespace {

// The caption of a window whose lines came from a link.
QString linkedCaption(const frmNote& w)
{
    const NoteKind& k = w.kind();
    const QString base = !w.strFrmCaption.isEmpty() ? w.strFrmCaption : !k.caption.isEmpty() ? k.caption : k.showCaption;
    return base + (k.docId == 158 ? QStringLiteral(" (Linked)") : QStringLiteral("  (Linked)"));
}

// When the product row is gone, the result still carries the id, with blank code and name, 2
// decimals and unit 0, so the caller can go on without a check.
LinkedProduct readProduct(qint64 id)
{
    LinkedProduct p;
    p.id = id;
    db::Recordset rs = RequireConn(G.cnMst)->query(
        QStringLiteral("select PrdCode, PrdName, PrdExt1, PrdUnit1Id, Unit2Id, UnitConv from PrdMst where PrdId = ?"), {id});
    if (rs.next()) {
        p.code = rs.str(QStringLiteral("PrdCode"));
        p.name = rs.str(QStringLiteral("PrdName"));
        p.decimals = PrdQtyDec(rs.str(QStringLiteral("PrdExt1")));
        p.unitId = qint64(Val(rs.value(QStringLiteral("PrdUnit1Id"))));
        p.unit2Id = qint64(Val(rs.value(QStringLiteral("Unit2Id"))));
        p.conv = Val(rs.value(QStringLiteral("UnitConv")));
    }
    rs = db::Recordset();
    p.unitName = UnitName(p.unitId);
    return p;
}

// A null picker is skipped, and an empty or unreadable date leaves the picker at the date it
// already shows.
void setDate(ui::DatePicker* p, const QVariant& v)
{
    const QDate d = v.toDate();
    if (p && d.isValid())
        p->setValue(d);
}

}  // namespace

void LoadFromLink(frmNote& w)
{
    if (save::refusedWhileNotKnown(w))
        return;
    const qint64 party = qint64(Val(ui::Tag(w.TxtParty)));
    if (party <= 0) {
        ui::MsgBox(QStringLiteral("Select name of Party."), ui::vbInformation, QStringLiteral("Validation Message"));
        // The issue to a department has no party box to go to.
        QWidget* box = w.TxtParty->isVisible() ? static_cast<QWidget*>(w.TxtParty) : w.txtDept;
        if (box && box->isEnabled())
            box->setFocus();
        return;
    }
    // Zeroed before the picker opens, so that an id left by an earlier search is not taken for a
    // choice. If it is still 0 afterwards, no lines are loaded.
    G.lngSrchId = 0;
    {
        // The picker deletes itself when it closes.
        auto* dlg = new frmSearchLink(&w);
        dlg->PopLinks(1, w.kind().docId);
        dlg->exec();
    }
    if (G.lngSrchId != 0) {
        w.lngAgQDefId = G.lngSrchId;
        frmPrdOrdSel* sel = frmPrdOrdSel::Instance(&w);
        ui::setTag(sel->lblCustName, QString::number(party));
        sel->lblCustName->setText(w.CboParty->currentText());
        if (w.kind().docId == 173) {
            // The process return shows the dialog first, so that its progress
            // bar is seen while the list fills.
            sel->show();
            QApplication::processEvents();
            sel->PopListView(qint32(w.lngAgQDefId), G.intNewId, G.intOldId, w.DTPDate->value(), &w);
            sel->hide();
        } else {
            sel->PopListView(qint32(w.lngAgQDefId), G.intNewId, G.intOldId, w.DTPDate->value(), &w);
        }
        sel->exec();
        // FillLines raises this flag when it copies a ticked row; the result of the dialog's exec
        // is not looked at.
        if (w.blnLinesLoaded) {
            w.setWindowTitle(linkedCaption(w));
            w.strDocSttsId = QStringLiteral("2");
            w.blnLinked = true;
            w.Fg->setFocus();
            // The lines belong to the party and the date they were taken for.
            for (QWidget* box : {static_cast<QWidget*>(w.DTPDate), static_cast<QWidget*>(w.TxtParty),
                                 static_cast<QWidget*>(w.CboParty)})
                box->setEnabled(false);
        }
    }
    w.TxtOrderNo->setFocus();
}

int FillLines(frmNote& w, const ui::FlexGrid* sel, QProgressBar* pg,
              const std::function<void(int, int, const LinkedProduct&)>& cells)
{
    ui::FlexGrid* fg = w.Fg;
    const GridColumns& c = ColumnsOf(w.kind().family);
    // The source offer sits one column before the balance: with srcBal at 12 it goes into column
    // 11.
    const int offerCol = c.srcBal - 1;
    if (pg)
        pg->setRange(0, sel->rows());
    // Dropping to the heading row discards the earlier lines, so linking again replaces them and
    // does not add to them.
    fg->setRows(1);
    int n = 1;
    for (int r = 1; r < sel->rows(); ++r) {
        if (pg)
            pg->setValue(r);
        if (Val(sel->textMatrix(r, 5)) != 1)
            continue;
        w.blnLinesLoaded = w.blnLinked = true;
        fg->setRows(n + 1);
        const LinkedProduct p = readProduct(qint64(Val(sel->textMatrix(r, 0))));
        fg->setTextMatrix(n, 0, QString::number(n));
        fg->setTextMatrix(n, c.prdId, sel->textMatrix(r, 0));
        fg->setTextMatrix(n, c.code, p.code);
        fg->setTextMatrix(n, c.name, p.name);
        fg->setTextMatrix(n, c.unitId, QString::number(p.unitId));
        fg->setTextMatrix(n, c.unit, p.unitName);
        fg->setTextMatrix(n, offerCol, sel->textMatrix(r, 4));
        // Called when the shared cells of the row are in place, so the window's function can read
        // or overwrite them.
        cells(n, r, p);
        ++n;
    }
    fg->setRows(n + 1);
    fg->setTextMatrix(n, 0, QString::number(n));
    return n - 1;
}

void CopyHeader(frmNote& w, qint64 lnkNew1Id)
{
    const NoteKind& k = w.kind();
    const auto& y = RequireConn(G.cnYear);
    db::Recordset l = y->query(QStringLiteral("select * from LnkNew1 where LnkNew1Id = ?"), {lnkNew1Id});
    if (!l.next())
        return;
    const QString docType = l.str(QStringLiteral("DocType"));
    const int docId = int(l.lng(QStringLiteral("DocId")));
    const QString ownNo = l.str(QStringLiteral("DocPref")) + Str(l.value(QStringLiteral("DocNo")));
    const QVariant ownDate = l.date(QStringLiteral("DocDate"));
    const qint64 trnId = l.lng(QStringLiteral("TrnId"));
    l = db::Recordset();
    if (docType == QLatin1String("2")) {
        // A sales order (a receipt of non returnable goods takes any order).
        if (docId == 1 || k.family == GridFamily::GrnNonRet) {
            w.TxtOrderNo->setText(ownNo);
            setDate(w.DTPOrderDate, ownDate);
        }
        return;
    }
    if (docType != QLatin1String("1"))
        return;
    // Trimming and upper case let a stored "sale " match SALE. A code outside the six known ones
    // leaves the header untouched.
    const QString code = Str(GetFldVal(RequireConn(G.cnDatSet), QStringLiteral("select DocType from DocIdDef where DocId = ?"),
                                       {docId}))
                             .trimmed()
                             .toUpper();
    const bool sale = code == QLatin1String("SALE"), dlch = code == QLatin1String("DLCH");
    if (!sale && !dlch && !QStringList{"MRNS", "PURC", "SLRT", "PRRT"}.contains(code))
        return;

    // Where the invoice and DC boxes take their values from, by the source's
    // type code and the window.
    enum From { None, Offer, Bill, DC, OwnNumber };
    const bool rejection = k.rejection;
    const bool dcFromSource = rejection || k.receipt;
    From inv = None, dc = None;
    if (sale) {
        inv = Offer;
        dc = rejection ? DC : None;
    } else if (dlch) {
        // A DLCH source shown in a receipt window puts its own number in the DC box and its BillNo
        // in the invoice box. In a window that is neither receipt nor rejection, the DC box is
        // left alone.
        inv = Bill;
        dc = dcFromSource ? Offer : None;
    } else if (k.docId == 173 && code == QLatin1String("MRNS")) {
        inv = OwnNumber;
        dc = DC;
    } else {
        inv = Bill;
        dc = dcFromSource ? DC : None;
    }
    // A kind without the box, or a window where it is null, drops the choice here, so the setText
    // calls below do not meet a null box.
    if (!k.hasInvoice || !w.txtInvNo)
        inv = None;
    if (!k.hasDC || !w.txtDCNo)
        dc = None;

    // The offer's own number and date come from the LnkNew1 row, so they are filled in even when
    // the SP row turns out to be gone.
    if (inv == Offer) {
        w.txtInvNo->setText(ownNo);
        setDate(w.DtpInvDate, ownDate);
    }
    if (dc == Offer) {
        w.txtDCNo->setText(ownNo);
        setDate(w.dtpDCDate, ownDate);
    }
    db::Recordset sp = y->query(QStringLiteral("select * from SP where SPId = ?"), {trnId});
    if (!sp.next())
        return;
    if (inv == Bill || inv == OwnNumber) {
        // OwnNumber joins the source's prefix and number, so "MR/" and 15 give "MR/15"; the date
        // beside it is BillDate in both cases.
        w.txtInvNo->setText(inv == Bill ? sp.str(QStringLiteral("BillNo"))
                                        : sp.str(QStringLiteral("DocPref")) + Str(sp.value(QStringLiteral("DocNo"))));
        setDate(w.DtpInvDate, sp.date(QStringLiteral("BillDate")));
    }
    if (dc == DC) {
        w.txtDCNo->setText(sp.str(QStringLiteral("DCNo")));
        setDate(w.dtpDCDate, sp.date(QStringLiteral("DCDate")));
    }
    // These texts are overwritten even when the source has them blank, whereas setDate keeps the
    // shown date when the source has none.
    w.TxtOrderNo->setText(sp.str(QStringLiteral("PONo")));
    setDate(w.DTPOrderDate, sp.date(QStringLiteral("PODate")));
    setDate(w.DTPLRDate, sp.date(QStringLiteral("LRDate")));
    w.txtLRNo->setText(sp.str(QStringLiteral("LRNo")));
    w.txtVehNo->setText(sp.str(QStringLiteral("VehNo")));
    w.txtTnpt->setText(sp.str(QStringLiteral("TPTName")));
}

}  // namespace notes::link

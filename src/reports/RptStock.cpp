/*
 * Prepares a print dialog without date fields and tells the frame which template, row selection
 * and data files fit the kind in G.intRptDocId. Kinds 82 and 83 share a template and select one
 * SF1 row, its id taken from an entry window's lngTemp; 85 selects opening stock by DocId alone.
 * The global is read again at each activation and hand-over, so it must still hold the kind then.
 */
#include "reports/RptStock.h"

#include "core/Context.h"

#include <QApplication>
#include <QEvent>

namespace {

QString captionOf(int kind, bool activated)
{
    switch (kind) {
    case 85: return activated ? QStringLiteral("opening Stock") : QStringLiteral("Opening Stock");
    case 82: return QStringLiteral("Shortage Of Stock");
    case 83: return QStringLiteral("Excess Of Stock");
    default: return QStringLiteral("Report View");
    }
}

QString windowOf(int kind)
{
    return kind == 83 ? QStringLiteral("FrmExcsStk") : kind == 82 ? QStringLiteral("FrmShortStk") : QString();
}

}  // namespace

RptStock::RptStock(QWidget* parent) : RptDlgFrame(parent), m_kind(G.intRptDocId)
{
    setObjectName(QStringLiteral("RptStock"));
    FrameOptions o;
    o.hasDates = false;
    o.width = 5220;
    o.height = 2655;
    o.left = 2500;
    o.top = 2500;
    SetUpFrame(o);
    setWindowTitle(captionOf(m_kind, false));
    // The preview is this dialog's window: usable and in front while the
    // dialog is open.
    Cr.setPreviewOwner(this);
}

void RptStock::done(int r)
{
    // Must precede the base call, while this dialog still owns the preview.
    HandPreviewOver();
    RptDlgFrame::done(r);
}

bool RptStock::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        setWindowTitle(captionOf(G.intRptDocId, true));
    return RptDlgFrame::event(e);
}

qint64 RptStock::documentToPrint() const
{
    const QString cls = windowOf(G.intRptDocId);
    if (cls.isEmpty())
        return 0;
    // The window that opened the dialog, else the open window of the kind.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->objectName() == cls)
            return w->property("lngTemp").toLongLong();
    // The order of allWidgets is unspecified, so with several windows of the kind open either may
    // supply the id.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == cls)
            return w->property("lngTemp").toLongLong();
    return 0;
}

RptDlgFrame::HandOver RptStock::ReportHandOver()
{
    HandOver h;
    h.companyFormulas = 5;
    const int kind = G.intRptDocId;
    if (kind == 85) {
        h.templateName = QStringLiteral("\\RptOpStk.rpt");
        h.selection = QStringLiteral("{OpStk.DocId} = 85");
        h.dataFiles = {{0, G.strMstDb}, {1, G.strYearDb}, {2, G.strMstDb}};
    } else if (kind == 82 || kind == 83) {
        h.templateName = QStringLiteral("\\RptShortStk.rpt");
        // With lngTemp 41 this gives "{SF1.SF1Id} = 41"; with no such window, "= 0".
        h.selection = QStringLiteral("{SF1.SF1Id} = ") + QString::number(documentToPrint());
        h.formulas = {{6, kind == 82 ? QStringLiteral("RptHdng='Shortage Of Stock'") : QStringLiteral("RptHdng='Excess Of Stock'")}};
        h.dataFiles = {{0, G.strYearDb}, {1, G.strYearDb}, {2, G.strMstDb}, {3, G.strMstDb}};
    }
    // Any other kind leaves with no template name or data files.
    return h;
}

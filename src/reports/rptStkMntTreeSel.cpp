/*
 * Fills a run of StkMnt for products chosen either in the tree or through a product search, and
 * shows it in a viewer or through a template. The two ways of choosing exclude each other:
 * strAdvPrdIds holds the searched ids, blnTreeSel says that the tree counts, and RunOptions turns
 * them into one kind of filter. TreeNodeCheck and CmdAdvClick maintain that state between runs.
 * RunReport checks dates and file first, fills the run under a new id and then opens the viewer or
 * calls PrintClassesRun.
 */
#include "reports/rptStkMntTreeSel.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "masters/frmSrchMultiPrd.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"
#include "reports/LVWStkMnt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace ui;

namespace {
std::function<void(QDialog*)> g_modalHook;

// Both the search and the viewer open through here, so one hook sees either. The call is queued
// before exec, which blocks, and runs once the dialog's event loop turns; the QPointer covers a
// dialog that is gone by then. The dialog must not be touched after exec, because the search
// deletes itself on closing.
int runModal(QDialog& d)
{
    if (g_modalHook) {
        QPointer<QDialog> p(&d);
        QMetaObject::invokeMethod(&d, [p] { if (p) g_modalHook(p); }, Qt::QueuedConnection);
    }
    return d.exec();
}
}  // namespace

void rptStkMntTreeSel::setModalHook(std::function<void(QDialog*)> hook) { g_modalHook = std::move(hook); }

rptStkMntTreeSel::rptStkMntTreeSel(QWidget* parent) : RptStkFrame(parent)
{
    setObjectName(QStringLiteral("rptStkMntTreeSel"));
    setWindowTitle(QStringLiteral("Stock Movement Report"));
    StkOptions so;
    so.runTable = QStringLiteral("StkMnt");
    so.runIdColumn = QStringLiteral("StkId");
    so.left = 700;
    so.top = 100;
    so.width = 10710;
    so.height = 6825;
    SetUpStkFrame(so);

    QVBoxLayout* o = optionsArea();
    auto radio = [](const QString& name, const QString& caption, QWidget* parent) {
        auto* r = new QRadioButton(caption, parent);
        r->setObjectName(name);
        return r;
    };
    // RunOptions passes the index of the checked button as the closing filter, so the order in
    // optStk carries meaning.
    o->addWidget(ClosingStockBox(optStk, true));
    auto* fraLay = new QGroupBox(this);
    auto* l = new QHBoxLayout(fraLay);
    OptSimple = radio(QStringLiteral("OptSimple"), QStringLiteral("&Simple Report"), fraLay);
    OptDetail = radio(QStringLiteral("OptDetail"), QStringLiteral("&Detail Report"), fraLay);
    l->addWidget(OptSimple);
    l->addWidget(OptDetail);
    o->addWidget(fraLay);
    chRate = new QCheckBox(QStringLiteral("Print with &Value"), this);
    chRate->setObjectName(QStringLiteral("chRate"));
    o->addWidget(chRate);
    FrVal = ValueByBox(this, OptVal);
    o->addWidget(FrVal);
    auto* advRow = new QHBoxLayout;
    CmdAdv = new QPushButton(QStringLiteral("Advance ..."), this);
    CmdAdv->setObjectName(QStringLiteral("CmdAdv"));
    CmdAdv->setAutoDefault(false);
    chkPhyStk = new QCheckBox(QStringLiteral("Physical stock"), this);
    chkPhyStk->setObjectName(QStringLiteral("chkPhyStk"));
    advRow->addWidget(CmdAdv);
    advRow->addWidget(chkPhyStk);
    o->addLayout(advRow);
    o->addStretch();

    // Values at load: only the frame FrVal is disabled, its buttons keep their state.
    optStk[2]->setChecked(true);
    CboComp->setEnabled(false);
    TxtQty->setText(QStringLiteral("0"));
    TxtQty->setEnabled(false);
    OptDetail->setChecked(true);
    OptVal[0]->setChecked(true);
    FrVal->setEnabled(false);
    // toggled also fires when code changes the box, so the frame follows chRate in either case.
    // Disabling the frame blocks the buttons inside it as well.
    connect(chRate, &QCheckBox::toggled, FrVal, &QWidget::setEnabled);
    connect(CmdAdv, &QPushButton::clicked, this, [this] { CmdAdvClick(); });

    // The label has no member in the frame to go by here, so it is found as the one whose buddy is
    // cmbSource. If there is none, lblSource is left alone, hence the test before it joins the
    // locked widgets.
    for (QLabel* lbl : findChildren<QLabel*>())
        if (lbl->buddy() == cmbSource)
            lblSource = lbl;
    // Must come after ValueByBox and ClosingStockBox have filled their arrays, since the pointers
    // are copied into the list now.
    physLocked = {optStk[0], optStk[1], optStk[2], optStk[3], cmbSource, CboComp, TxtQty, FrVal, chRate};
    for (QRadioButton* r : OptVal)
        physLocked << r;
    if (lblSource)
        physLocked << lblSource;
    connect(chkPhyStk, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecked, everything is enabled again whatever the choices are.
        for (QWidget* w : physLocked)
            w->setEnabled(!on);
    });
}

// Unticking a node leaves the searched products in force; only a tick drops them. The base class
// is called in both cases, after the state is set, so its own handling of the check is kept.
void rptStkMntTreeSel::TreeNodeCheck(const QString& key)
{
    // Ticking a node makes the tree the choice again.
    if (TvwPrd->hasNode(key) && TvwPrd->isChecked(key)) {
        blnTreeSel = true;
        strAdvPrdIds.clear();
    }
    RptStkFrame::TreeNodeCheck(key);
}

void rptStkMntTreeSel::CmdAdvClick()
{
    // Cleared first so that a search closed without a choice cannot hand over the ids of an
    // earlier one.
    G.strSelPrdIds.clear();
    // The search deletes itself when it closes.
    runModal(*new frmSrchMultiPrd(this));
    AddPickedProducts(G.strSelPrdIds, strAdvPrdIds, blnTreeSel);
}

// Physical stock comes before the layout and value choices. The name is used only on the template
// path; the viewer does not ask for it.
QString rptStkMntTreeSel::TemplateName() const
{
    if (chkPhyStk->isChecked())
        return QStringLiteral("rptPhysStkNew.rpt");
    if (OptSimple->isChecked())
        return chRate->isChecked() ? QStringLiteral("rptStkMntSmplVal.rpt") : QStringLiteral("rptStkMntSmpl.rpt");
    return chRate->isChecked() ? QStringLiteral("rptStkMntValue.rpt") : QStringLiteral("rptStkMnt.rpt");
}

// Fills either pickedIds or groupIds, never both. Searched ids count only if the text is not blank
// and the tree has not been chosen since.
StkClassOptions rptStkMntTreeSel::RunOptions() const
{
    StkClassOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.listFill = !strAdvPrdIds.trimmed().isEmpty() && !blnTreeSel;
    if (o.listFill) {
        // Empty parts are skipped, and text that is no number converts to 0 and is dropped: 12,,x,
        // 30 gives 12 and 30.
        for (const QString& id : strAdvPrdIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const qint64 v = id.trimmed().toLongLong(); v > 0)
                o.pickedIds << v;
    } else {
        o.groupIds = CheckedGroups();
    }
    o.sourceId = SourceId();
    // -1 remains when no closing button is checked, as 0 is already the first button.
    o.closing = -1;
    for (int i = 0; i < 4; ++i)
        if (optStk[i]->isChecked())
            o.closing = i;
    o.compare = int(CboComp->itemId(CboComp->listIndex()));
    o.qty = Val(TxtQty->text());
    o.withValue = chRate->isChecked();
    for (int i = 0; i < 5; ++i)
        if (OptVal[i]->isChecked())
            o.method = i;
    o.rates = RateReport::ByList;
    o.names = true;
    o.simple = OptSimple->isChecked();
    o.phyStk = !o.listFill;
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

void rptStkMntTreeSel::RunReport()
{
    // The dates are checked, not moved into the year.
    if (!ValidFinYrDate(DTPFrDt->value())) {
        DTPFrDt->setFocus();
        return;
    }
    if (!ValidFinYrDate(DTPToDt->value()))
        return;
    // A period of one day is allowed, since only a later start date is refused.
    if (DTPFrDt->value() > DTPToDt->value()) {
        MsgBox(QStringLiteral("Start Date can not be greater than End Date"), vbInformation, QStringLiteral("Validation Message"));
        return;
    }
    // The file is checked (and an existing one agreed to) before anything is filled.
    if (OptDest2->isChecked() && !ConfirmFileName())
        return;
    Picture1->setText(QStringLiteral("Generating Report please Wait."));
    PrgBar->setVisible(true);
    // The fill below keeps the event loop from running, so the wait text has to be painted at once
    // to be seen.
    Picture1->repaint();
    Guard([&] { Cr.setDiscardSavedData(true); });

    const StkClassOptions opt = RunOptions();
    const qint32 id = BeginRun();
    const bool filled = id > 0 && Guard([&] {
        FillStkMntClasses(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(PrgBar));
    });
    // The bar and the text are cleared before the result is tested, so success and failure leave
    // the window in the same state.
    PrgBar->setVisible(false);
    Picture1->clear();
    if (!filled)
        return;   // no run was made (the box said why): nothing to show

    if (OptDest0->isChecked()) {
        G.intRptDocId = 2;
        StkMntViewArgs a;
        a.runId = runId();
        // The period comes from opt, the values the run was filled with, and not from the pickers
        // again.
        a.from = opt.from;
        a.to = opt.to;
        a.withValue = opt.withValue;
        std::unique_ptr<LVWStkMnt> viewer;
        // A failed read leaves the viewer pointer empty, so the return here must come before
        // runModal dereferences it.
        if (!ReadRun([&] { viewer = std::make_unique<LVWStkMnt>(OptSimple->isChecked(), a, this); }))
            return;
        runModal(*viewer);
        return;
    }
    // The destination is passed as a callback, so PrintClassesRun decides when it is applied among
    // its own settings. With the viewer case gone, the choice is between the report window and the
    // confirmed file.
    PrintClassesRun(TemplateName(), runId(), opt.from, opt.to, opt.sourceId, [&] {
        if (OptDest1->isChecked()) {
            Cr.setDestination(0);
        } else {
            Cr.setPrintFileType(2);
            ApplyFileName();
        }
    });
}

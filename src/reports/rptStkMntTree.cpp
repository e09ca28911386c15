/*
 * Gathers the filters of a stock movement report, fills a run of StkMnt and shows it in a modal
 * viewer or through a report template. FrmTransOpt leaves its chosen document types in the shared
 * context G, where StkValidateInput supplies defaults and RunOptions picks them up. RunReport
 * therefore validates before it reads the options, then reserves an id, fills the run and branches
 * on the destination. Viewer and template both find their rows by the run id, so nothing is shown
 * unless the fill succeeded.
 */
#include "reports/rptStkMntTree.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "reports/LVWStkMnt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace ui;

namespace {
// One hook serves all dialogs of this class in the process. While it is empty, RunReport posts no
// call.
std::function<void(QDialog*)> g_viewerHook;
}

void rptStkMntTree::setViewerHook(std::function<void(QDialog*)> hook) { g_viewerHook = std::move(hook); }

// ---------------------------------------------------------------- FrmTransOpt

FrmTransOpt::FrmTransOpt(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTransOpt"));
    setWindowTitle(QStringLiteral("Transaction option"));
    // The sizes are in twips, 15 to a pixel at 96 dpi: 2000 / 15 gives 133 by integer division,
    // and 4230 by 2850 becomes 282 by 190 pixels.
    move(2000 / 15, 1500 / 15);
    resize(4230 / 15, 2850 / 15);
    // Takes the member by reference, so the call both sets it and returns the new box for the
    // layout. The members have no initial value in the class and must not be read before this has
    // run for them.
    auto box = [this](QCheckBox*& b, const char* name, const char* caption) {
        b = new QCheckBox(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto* g = new QGridLayout(this);
    // Left column from top to bottom; on the right the stock adjustments above the buttons.
    g->addWidget(box(ChDelCh, "ChDelCh", "Delivery Challan"), 0, 0);
    g->addWidget(box(ChSale, "ChSale", "Sales Invoice"), 1, 0);
    g->addWidget(box(ChSalRet, "ChSalRet", "Sales Return"), 2, 0);
    g->addWidget(box(ChGRN, "ChGRN", "GRN"), 3, 0);
    g->addWidget(box(ChPur, "ChPur", "Purchase Voucher"), 4, 0);
    g->addWidget(box(ChPurRet, "ChPurRet", "Purchase Return"), 5, 0);
    g->addWidget(box(ChShStk, "ChShStk", "Shortage of Stock"), 0, 1);
    g->addWidget(box(ChExcStk, "ChExcStk", "Excess of Stock"), 1, 1);
    CmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    CmdOk->setObjectName(QStringLiteral("CmdOk"));
    CmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    for (QPushButton* b : {CmdOk, CmdCancel})
        b->setAutoDefault(false);
    g->addWidget(CmdOk, 4, 1);
    g->addWidget(CmdCancel, 5, 1);
    connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOkClick(); });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    installKeyPreview(this);
}

// Replaces both lists in G with what is ticked now, while Cancel leaves them as they were. If
// nothing is ticked both become empty, and StkValidateInput puts the defaults in before the next
// run. If only one side is ticked the other stays empty and gets no default.
void FrmTransOpt::CmdOkClick()
{
    // Builds a quoted, comma-separated list: Delivery Challan and Sales Invoice ticked give
    // 'DLCH','SALE'. No ticked box gives an empty string.
    auto list = [](const QList<QPair<QCheckBox*, const char*>>& boxes) {
        QStringList codes;
        for (const auto& b : boxes)
            if (b.first->isChecked())
                codes << QLatin1Char('\'') + QLatin1String(b.second) + QLatin1Char('\'');
        return codes.join(QLatin1Char(','));
    };
    // Returns count by the way the goods move: a purchase return is an issue and a sales return a
    // receipt, hence the crossing of the two groups here.
    G.strStkOutTypes = list({{ChDelCh, "DLCH"}, {ChSale, "SALE"}, {ChPurRet, "PRRT"}, {ChShStk, "SHST"}});
    G.strStkInTypes = list({{ChGRN, "MRNS"}, {ChPur, "PURC"}, {ChSalRet, "SLRT"}, {ChExcStk, "EXST"}});
    accept();
}

// ---------------------------------------------------------------- rptStkMntTree

rptStkMntTree::rptStkMntTree(QWidget* parent) : RptStkFrame(parent)
{
    setObjectName(QStringLiteral("rptStkMntTree"));
    setWindowTitle(QStringLiteral("Stock Movement Report"));
    StkOptions so;
    // The selection formula in RunReport names this table and id column literally, so a change
    // here has to be made there as well.
    so.runTable = QStringLiteral("StkMnt");
    so.runIdColumn = QStringLiteral("StkId");
    so.left = 700;
    so.top = 0;
    so.width = 10710;
    so.height = 7260;
    SetUpStkFrame(so);

    // The options stand in two columns so that the window fits a low screen.
    auto* columns = new QHBoxLayout;
    auto* o = new QVBoxLayout;
    auto* o2 = new QVBoxLayout;
    columns->addLayout(o);
    columns->addLayout(o2);
    optionsArea()->addLayout(columns);
    // Qt makes radio buttons exclusive among those with the same parent. The movement and layout
    // choices are therefore given their own group boxes; under one parent, picking a layout would
    // clear the movement choice.
    auto radio = [this](const QString& name, const QString& caption, QWidget* parent) {
        auto* r = new QRadioButton(caption, parent ? parent : this);
        r->setObjectName(name);
        return r;
    };
    // The position of a button in optStk is the value RunOptions passes as the closing-stock
    // filter, so the order of the array matters.
    o->addWidget(ClosingStockBox(optStk, true));
    auto* fraMov = new QGroupBox(QStringLiteral("Movement Options"), this);
    auto* m = new QVBoxLayout(fraMov);
    OptAll = radio(QStringLiteral("OptAll"), QStringLiteral("Show All Products"), fraMov);
    OptMov = radio(QStringLiteral("OptMov"), QStringLiteral("Show Only Moved Products"), fraMov);
    OptNonMov = radio(QStringLiteral("OptNonMov"), QStringLiteral("Show Only Non-Moving Products"), fraMov);
    for (QRadioButton* r : {OptAll, OptMov, OptNonMov})
        m->addWidget(r);
    o->addWidget(fraMov);
    auto* fraLay = new QGroupBox(this);
    auto* l = new QHBoxLayout(fraLay);
    OptSimple = radio(QStringLiteral("OptSimple"), QStringLiteral("&Simple Report"), fraLay);
    OptDetail = radio(QStringLiteral("OptDetail"), QStringLiteral("&Detail Report"), fraLay);
    l->addWidget(OptSimple);
    l->addWidget(OptDetail);
    o->addWidget(fraLay);
    o->addStretch();
    // From here on the name o stands for the right-hand column, and the widgets below land there.
    o = o2;
    chRate = new QCheckBox(QStringLiteral("Print with &Value"), this);
    chRate->setObjectName(QStringLiteral("chRate"));
    o->addWidget(chRate);
    FrVal = ValueByBox(this, OptVal);
    o->addWidget(FrVal);
    ChkSalQty = new QCheckBox(QStringLiteral("Sales &Quantity"), this);
    ChkSalQty->setObjectName(QStringLiteral("ChkSalQty"));
    chkExSh = new QCheckBox(QStringLiteral("Show Excess / Shortage Col"), this);
    chkExSh->setObjectName(QStringLiteral("chkExSh"));
    CmdTransOpt = new QPushButton(QStringLiteral("Transaction Options"), this);
    CmdTransOpt->setObjectName(QStringLiteral("CmdTransOpt"));
    CmdTransOpt->setAutoDefault(false);
    o->addWidget(ChkSalQty);
    o->addWidget(chkExSh);
    o->addWidget(CmdTransOpt);
    o->addStretch();

    // Values at load.
    optStk[2]->setChecked(true);
    CboComp->setEnabled(false);
    TxtQty->setText(QStringLiteral("0"));
    TxtQty->setEnabled(false);
    OptAll->setChecked(true);
    OptDetail->setChecked(true);
    OptVal[0]->setChecked(true);
    // Sets the box and its buttons to follow chRate. It must run after ValueByBox has filled
    // OptVal, and is called once by hand because chRate starts unticked and no click has happened
    // yet.
    auto valueEnabled = [this] {
        const bool on = chRate->isChecked();
        FrVal->setEnabled(on);
        for (QRadioButton* r : OptVal)
            r->setEnabled(on);
    };
    valueEnabled();
    connect(chRate, &QCheckBox::clicked, this, valueEnabled);
    // The dialog's result code is not needed: Ok has already written the choice to G and Cancel
    // has changed nothing.
    connect(CmdTransOpt, &QPushButton::clicked, this, [this] {
        FrmTransOpt dlg(this);
        dlg.exec();
    });
}

// Also fills the document types in G, so it has to run before RunOptions copies them. Defaults are
// set only when both lists are empty, which keeps a choice of receipts alone or issues alone
// intact.
bool rptStkMntTree::StkValidateInput()
{
    if (G.strStkInTypes.isEmpty() && G.strStkOutTypes.isEmpty()) {
        G.strStkInTypes = DefaultStkInTypes();
        G.strStkOutTypes = DefaultStkOutTypes();
    }
    if (!ValidFinYrDate(DTPFrDt->value())) {
        DTPFrDt->setFocus();
        return false;
    }
    if (!ValidFinYrDate(DTPToDt->value()))
        return false;
    // As yyyyMMdd the text sorts like the dates: 20240401 comes before 20250331. Equal days pass.
    if (DTPFrDt->value().toString(QStringLiteral("yyyyMMdd")) > DTPToDt->value().toString(QStringLiteral("yyyyMMdd"))) {
        MsgBox(QStringLiteral("Start Date can not be greater than End Date"), vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    return true;
}

// The simple layout looks only at the value box. In the detail layout the later test wins: excess
// and shortage over sales quantity, and sales quantity over value, so with all three ticked the
// result is rptStkMntWide.rpt.
QString rptStkMntTree::TemplateName() const
{
    if (OptSimple->isChecked())
        return chRate->isChecked() ? QStringLiteral("rptStkMntSmplVal.rpt") : QStringLiteral("rptStkMntSmpl.rpt");
    QString t = chRate->isChecked() ? QStringLiteral("rptStkMntValue.rpt") : QStringLiteral("rptStkMnt.rpt");
    if (ChkSalQty->isChecked())
        t = QStringLiteral("rptStkMntSalQty.rpt");
    if (chkExSh->isChecked())
        t = QStringLiteral("rptStkMntWide.rpt");
    return t;
}

// Reads the controls as they stand, so RunReport calls it after the dates have been moved into the
// year and the types in G have been settled.
StkMntOptions rptStkMntTree::RunOptions() const
{
    StkMntOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.groupIds = CheckedGroups();
    o.sourceId = SourceId();
    // Stays at -1 if none of the four buttons is checked, which keeps that case apart from index
    // 0.
    o.closing = -1;
    for (int i = 0; i < 4; ++i)
        if (optStk[i]->isChecked())
            o.closing = i;
    o.compare = int(CboComp->itemId(CboComp->listIndex()));
    o.qty = Val(TxtQty->text());
    // 1 keeps moved products, 2 non-moving ones and 0 shows all.
    o.movement = OptMov->isChecked() ? 1 : OptNonMov->isChecked() ? 2 : 0;
    o.simple = OptSimple->isChecked();
    o.withValue = chRate->isChecked();
    for (int i = 0; i < 5; ++i)
        if (OptVal[i]->isChecked())
            o.valueBy = i;
    o.salesQty = ChkSalQty->isChecked();
    o.excessShortage = chkExSh->isChecked();
    o.inTypes = G.strStkInTypes;
    o.outTypes = G.strStkOutTypes;
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

void rptStkMntTree::RunReport()
{
    // The dates move into the year first, the end date before the start date.
    DTPToDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPToDt->value()));
    DTPFrDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPFrDt->value()));
    if (!StkValidateInput())
        return;
    // The file is checked (and an existing one agreed to) before anything runs.
    if (OptDest2->isChecked() && !ConfirmFileName())
        return;
    Picture1->setText(QStringLiteral("Generating Report please Wait."));
    PrgBar->setVisible(true);
    // Painted now: the fill runs before the event loop gets back.
    Picture1->repaint();
    Guard([&] { Cr.setDiscardSavedData(true); });

    // The run: the previous one deleted, a new id reserved, the rows written
    // in one transaction (a failed fill leaves no row of its id).
    const qint32 id = BeginRun();
    const StkMntOptions opt = RunOptions();
    // An id that is not positive skips the fill and counts as failure, so both cases leave through
    // the same branch below.
    const bool filled = id > 0 && Guard([&] {
        FillStkMnt(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(PrgBar));
    });
    if (!filled) {
        // No run was made (the box said why): nothing to show.
        PrgBar->setVisible(false);
        Picture1->clear();
        return;
    }

    if (OptDest0->isChecked()) {
        G.intRptDocId = 1;
        StkMntViewArgs a;
        a.runId = runId();
        a.from = DTPFrDt->value();
        a.to = DTPToDt->value();
        a.withValue = chRate->isChecked();
        a.salesQty = ChkSalQty->isChecked();
        a.exSh = chkExSh->isChecked();
        std::unique_ptr<LVWStkMnt> viewer;
        // The viewer is created inside ReadRun so that a failure while it is built comes back as
        // false. The pointer is then still empty, and the return below keeps it from being used.
        const bool read = ReadRun([&] { viewer = std::make_unique<LVWStkMnt>(OptSimple->isChecked(), a, this); });
        runShown();
        if (!read)
            return;
        // exec blocks until the viewer closes, so the hook is queued first and runs in the
        // viewer's own event loop. The viewer is also the context object: if it is destroyed
        // early, Qt drops the pending call.
        if (g_viewerHook)
            QMetaObject::invokeMethod(viewer.get(), [v = viewer.get()] { g_viewerHook(v); }, Qt::QueuedConnection);
        viewer->exec();
        cmdOk->setEnabled(true);
        return;
    }

    const qint64 source = SourceId();
    // Run 42 with source 7 gives {StkMnt.StkId} = 42 And {PrdSource.ActId} = 7. A source of 0 or
    // less means all sources and adds no second condition.
    QString selection = QStringLiteral("{StkMnt.StkId} = ") + QString::number(runId());
    if (source > 0)
        selection += QStringLiteral(" And {PrdSource.ActId} = ") + QString::number(source);
    // Reset must stay ahead of the other settings, since it returns the control to its defaults.
    Guard([&] { Cr.Reset(); });
    Guard([&] { SetRptWindow(&Cr); });
    Guard([&] { Cr.setSelectionFormula(selection); });
    Guard([&] { Cr.setReportFileName(TemplatePath(TemplateName())); });
    Guard([&] { Cr.setWindowState(2); });
    Guard([&] { Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0); });
    // The viewer destination has already returned, so what is left is the report window or a file.
    // The file name was confirmed before the run began.
    if (OptDest1->isChecked()) {
        Guard([&] { Cr.setDestination(0); });
    } else {
        Guard([&] {
            Cr.setPrintFileType(2);
            ApplyFileName();
        });
    }
    Guard([&] {
        // The index is the position of a table in the template, so the order is fixed: position 3
        // reads the work database and the other four the master database.
        const QString f[] = {G.strMstDb, G.strMstDb, G.strMstDb, G.strWorkDb, G.strMstDb};
        for (int i = 0; i < 5; ++i)
            Cr.setDataFiles(i, f[i]);
    });
    Guard([&] {
        const QString fmt = QStringLiteral("dd/MM/yyyy");
        Cr.setFormulas(0, QStringLiteral("DateValues = 'From date : ") + DTPFrDt->value().toString(fmt) +
                              QStringLiteral("    To Date : ") + DTPToDt->value().toString(fmt) + QLatin1Char('\''));
        SetCompanyFormulas(5);
        Cr.setFormulas(6, QStringLiteral("PrdSource= 'Source of the Product/Supplier : ") +
                              (source > 0 ? cmbSource->text() : QStringLiteral("All")) + QLatin1Char('\''));
        // The supplier's id, for the template's supplier table.
        Cr.setFormulas(7, QStringLiteral("SourceId= ") + QString::number(source));
    });
    runShown();
    // This starts the report with everything set above and so has to stay last.
    Guard([&] { Cr.setAction(1); });
}

// The viewer path calls this right after ReadRun, even when the reading failed, so the wait text
// never stays behind.
void rptStkMntTree::runShown()
{
    // The run is filled: the wait text and the full bar go before the report shows.
    PrgBar->setVisible(false);
    Picture1->clear();
}

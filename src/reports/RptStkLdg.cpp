/*
 * Fills a stock ledger run from a dialog's choices and delivers it to a viewer or a report
 * template. The tree dialogs choose products or groups by ticking; the other family chooses one
 * product by code or name, with a party variant. In both, RunReport validates, agrees the output
 * file, fills rows of StkLdgr under a new run id and then hands that id on, while the virtual
 * LedgerValidateInput and LedgerOptions supply what differs. Ids found by the field validators are
 * kept in control tags, and LedgerOptions reads them there, so those validators must run before a
 * fill. One mode of the tree selection dialog makes no run and opens a registered viewer instead.
 */
#include "reports/RptStkLdg.h"

#include "reports/LvwStkMntNew.h"
#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/WindowRegistry.h"
#include "masters/frmSrchMultiPrd.h"
#include "masters/frmSrchPrd.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/TreeView.h"
#include "reports/LVWStkLdg.h"

#include <QCheckBox>
#include <QDir>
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
// A new ledger run of the window filled; false when no run was made (the
// box said why).
bool fillLedgerRun(RptDlgFrame& w, const StkLdgOptions& opt, QProgressBar* bar)
{
    // A run id that is not positive ends the expression at once, so the fill never starts without
    // a run to write under. Otherwise the result is Guard's, and callers take false as "nothing to
    // deliver".
    const qint32 id = w.BeginRun();
    return id > 0 && w.Guard([&] { FillStkLdgr(opt, id, {G.cnMst, G.cnYear, G.cnWork, G.cnDatSet}, BarProgress(bar)); });
}
}  // namespace

namespace {

// Empty unless SetLedgerModalHook has set it; runModal then just executes the dialog.
std::function<void(QDialog*)> g_modalHook;

// The ledgers' file output, in the output folder.
const QString kLedgerFile = QStringLiteral("StkLdgr.doc");

// Shared by the viewer and the product searches. It returns only when the dialog has closed, so
// callers can read the dialog's results on the next line.
int runModal(QDialog& d)
{
    if (g_modalHook) {
        QPointer<QDialog> p(&d);
        // Queued, because exec() below blocks: the call is delivered by the dialog's own event
        // loop once it runs. The QPointer covers a dialog that is gone before the call arrives.
        QMetaObject::invokeMethod(&d, [p] { if (p) g_modalHook(p); }, Qt::QueuedConnection);
    }
    return d.exec();
}

// Year first and fixed width, so comparing the strings compares the dates: 31 March 2024 gives
// "20240331", which sorts before "20240401". An invalid date gives an empty string, which sorts
// before every real date.
QString ymd(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); }

// "Out of financial year." for a start date outside the year or an end date
// after it or before its first day; then the order of the two dates.
bool checkLedgerDates(DatePicker* start, DatePicker* end)
{
    // With a year from 1 April 2024 to 31 March 2025, fr is "20240401" and to is "20250331"; both
    // end days themselves are accepted.
    const QString f = ymd(start->value()), t = ymd(end->value()), fr = ymd(G.dtFrDt), to = ymd(G.dtToDt);
    // Shows the message, moves the focus and returns false, so each range test below can return
    // its result directly.
    auto refuse = [](QWidget* focus) {
        MsgBox(QStringLiteral("Out of financial year."), vbInformation, QStringLiteral("Validation Message"));
        focus->setFocus();
        return false;
    };
    if (f < fr || f > to)
        return refuse(start);
    if (t > to)
        return refuse(end);
    if (t < fr)
        return refuse(start);
    // Both dates are known to lie in the year here, so only their order is left. From "20240510"
    // to "20240501" passes the range tests and stops here; equal dates pass as a ledger of one
    // day.
    if (f > t) {
        MsgBox(QStringLiteral("Start Date should not be greater than end date"), vbInformation, QStringLiteral("Billing.."));
        return false;
    }
    return true;
}

// The template hand-over of the ledgers: the run, the period, the work file
// and the masters (for the tree, its groups too), the destination. A file
// is the one the dialog confirmed before its run (kLedgerFile in the output
// folder).
void handOverLedger(RptDlgFrame& dlg, const QString& templateName, qint32 runId, const QDate& from, const QDate& to,
                    int destination, bool mastersToo)
{
    rpt::ReportControl& cr = dlg.Cr;
    const QString fmt = QStringLiteral("dd/MM/yyyy");
    // Limits the template to the rows filled under this run id. The result of each Guard here is
    // ignored, so the later settings are still attempted after one has failed.
    dlg.Guard([&] { cr.setSelectionFormula(QStringLiteral("{StkLdgr.SLId} = ") + QString::number(runId)); });
    dlg.Guard([&] { cr.setReportFileName(RptDlgFrame::TemplatePath(templateName)); });
    dlg.Guard([&] { cr.setWindowState(2); });
    dlg.Guard([&] {
        // The value is a quoted text inside the formula, hence the closing apostrophe. For April
        // 2024 it reads 'From date : 01/04/2024    To Date : 30/04/2024'.
        cr.setFormulas(0, QStringLiteral("DateValues = 'From date : ") + from.toString(fmt) + QStringLiteral("    To Date : ") +
                              to.toString(fmt) + QLatin1Char('\''));
    });
    dlg.Guard([&] {
        // Index 0 is the work database with the run's rows. The masters follow at index 1, or at 1
        // to 3 when mastersToo is set, so the indexes must keep to the order of the tables in the
        // template.
        cr.setDataFiles(0, G.strWorkDb);
        // The masters: the products' quantity decimals, and the tree's groups.
        for (int i = 1; i <= (mastersToo ? 3 : 1); ++i)
            cr.setDataFiles(i, G.strMstDb);
    });
    dlg.Guard([&] {
        cr.setDestination(destination);
        // Only a file destination needs a type and a name. The name comes from confirmedFile(), so
        // ConfirmOutputName must have succeeded before this point.
        if (destination == 2) {
            cr.setPrintFileType(17);
            cr.setPrintFileName(dlg.confirmedFile());
        }
    });
    // Starts the template with the properties set above, so it has to stay the last step.
    dlg.Guard([&] { cr.setAction(1); });
}

// Qt makes radio buttons with the same parent exclude each other, so the parent must be the group
// box of the choice and not the dialog; otherwise separate choices would switch each other off.
QRadioButton* radio(QWidget* parent, const char* name, const char* caption)
{
    auto* r = new QRadioButton(QString::fromLatin1(caption), parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

}  // namespace

// Passing an empty function takes the hook out again.
void SetLedgerModalHook(std::function<void(QDialog*)> hook) { g_modalHook = std::move(hook); }

// ================================================================ tree dialogs

RptStkLdgTreeBase::RptStkLdgTreeBase(Kind kind, QWidget* parent) : RptStkFrame(parent), m_kind(kind)
{
    // Indexed by int(kind), so the order of the names must follow the values of Kind.
    static const char* names[] = {"RptStkLdgTreeSel", "RptStkLdgrTreePrd", "RptStkLdgrTree"};
    setObjectName(QString::fromLatin1(names[int(kind)]));
    setWindowTitle(QStringLiteral("Stock Ledger Report"));
    StkOptions so;
    so.runTable = QStringLiteral("StkLdgr");
    so.runIdColumn = QStringLiteral("SLId");
    so.left = 1100;
    so.top = 100;
    so.width = 10125;
    so.height = 6825;
    // Creates the frame's controls and fills the tree. Everything below hides, renames or extends
    // those controls, so it cannot move above this call.
    SetUpStkFrame(so);
    // The frame's supplier box, quantity filter and status line are not used here.
    cmbSource->hide();
    CboComp->hide();
    TxtQty->hide();
    // The supplier box's label has no pointer in the frame, so it is found through its buddy.
    for (QLabel* l : findChildren<QLabel*>())
        if (l->buddy() == cmbSource)
            l->hide();
    Picture1->hide();
    // The controls under this dialog's own names.
    optScreen = OptDest0;
    // These are second pointers to the frame's own buttons, not new widgets: a change through
    // optPrinter is a change to OptDest1. After the renaming, a lookup by object name finds only
    // the new names.
    optPrinter = OptDest1;
    optFile = OptDest2;
    optScreen->setObjectName(QStringLiteral("optScreen"));
    optPrinter->setObjectName(QStringLiteral("optPrinter"));
    optFile->setObjectName(QStringLiteral("optFile"));
    if (kind == Kind::Tree) {
        optPrinter->setText(QStringLiteral("&Printer"));
    } else {
        optScreen->setText(QStringLiteral("Screen"));
        optPrinter->setText(QStringLiteral("Print Preview"));
        optFile->setText(QStringLiteral("File"));
    }
    PrgBar1 = PrgBar;
    PrgBar1->setObjectName(QStringLiteral("PrgBar1"));
    cmdCancel = cmdClose;
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setText(QStringLiteral("&Cancel"));
    // The Tree kind chooses whole groups and needs no product nodes. The other kinds hang products
    // below group nodes, which SetUpStkFrame has already put in the tree.
    if (kind != Kind::Tree)
        fillProducts();
}

void RptStkLdgTreeBase::fillProducts()
{
    // Below each group its products by name, keys "P<PrdId>".
    if (!G.cnMst)
        return;
    // While this flag is up, TreeNodeCheck does nothing, so check changes raised by adding nodes
    // pass no state on.
    m_inCheck = true;
    Guard([this] {
        // PrdId breaks ties between products of the same name, so their order stays the same at
        // each opening.
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdId, PrdName, PrdGrpId FROM PrdMst WHERE NewId = ? ORDER BY PrdName, PrdId"),
                                 {G.intNewId});
        while (rs.next()) {
            // A product with PrdGrpId 12 goes below node "S12". One whose group has no node in the
            // tree is left out and cannot be ticked.
            const QString group = QStringLiteral("S") + QString::number(rs.lng(QStringLiteral("PrdGrpId")));
            if (TvwPrd->hasNode(group))
                TvwPrd->addNode(group, QStringLiteral("P") + QString::number(rs.lng(QStringLiteral("PrdId"))),
                                rs.str(QStringLiteral("PrdName")));
        }
    });
    // Outside the guarded block, so the flag also comes down when the query has failed; left up,
    // it would stop ticks from reaching the nodes below.
    m_inCheck = false;
}

// Called when a node's check state changes. The Tree kind keeps the frame's rule; the product
// trees use their own, which works downwards only.
void RptStkLdgTreeBase::TreeNodeCheck(const QString& key)
{
    if (m_kind == Kind::Tree) {
        RptStkFrame::TreeNodeCheck(key);
        return;
    }
    // setChecked below can raise this method again for each child; the flag ends those nested
    // calls.
    if (m_inCheck)
        return;
    // A node passes its state two levels down; nothing passes upwards.
    QTreeWidgetItem* n = TvwPrd->node(key);
    if (!n)
        return;
    const bool on = TvwPrd->isChecked(key);
    m_inCheck = true;
    // Ticking a main group "M1" sets group "S12" as c and its product "P340" in the inner loop;
    // ticking "S12" reaches "P340" as c. Unticking "P340" later leaves "S12" ticked, so a group's
    // tick does not prove that all its products are chosen.
    for (int i = 0; i < n->childCount(); ++i) {
        QTreeWidgetItem* c = n->child(i);
        TvwPrd->setChecked(TreeView::keyOf(c), on);
        for (int j = 0; j < c->childCount(); ++j)
            TvwPrd->setChecked(TreeView::keyOf(c->child(j)), on);
    }
    m_inCheck = false;
}

// Collects product nodes only. A ticked group counts through the products that TreeNodeCheck
// ticked below it.
QList<qint64> RptStkLdgTreeBase::CheckedProducts() const { return CheckedIds(QLatin1Char('P')); }

bool RptStkLdgTreeBase::LedgerValidateInput() { return checkLedgerDates(DTPFrDt, DTPToDt); }

// Reads the pickers and the tree at the moment of the call, so it belongs after any correction of
// the dates. The Tree kind passes group ids and the Groups form; the others pass product ids and
// leave the form at its default.
StkLdgOptions RptStkLdgTreeBase::LedgerOptions() const
{
    StkLdgOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    if (m_kind == Kind::Tree) {
        o.form = LedgerForm::Groups;
        o.groupIds = CheckedGroups();
    } else {
        o.products = CheckedProducts();
    }
    return o;
}

void RptStkLdgTreeBase::RunReport()
{
    if (m_kind == Kind::TreeSel) {
        // The fitted dates are written back to the pickers, because validation, the fill and the
        // report heading all read them from there.
        DTPToDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPToDt->value()));
        DTPFrDt->setValue(FitFinYrDate(G.dtFrDt, G.dtToDt, DTPFrDt->value()));
    } else if (m_kind == Kind::Tree) {
        // Clears what an earlier use left in the report control before this run sets its own
        // properties.
        Guard([&] { Cr.Reset(); });
        Guard([&] { SetRptWindow(&Cr); });
    }
    if (!LedgerValidateInput())
        return;
    PrgBar1->setVisible(true);
    // True means the click has been dealt with in another way: no run is made and Ok stays
    // enabled.
    if (RunOtherMode())
        return;
    // The file is checked (and an existing one agreed to) before the run.
    if (optFile->isChecked() && !ConfirmOutputName(kLedgerFile)) {
        PrgBar1->setVisible(false);
        return;
    }

    if (!fillLedgerRun(*this, LedgerOptions(), PrgBar1)) {
        // No run was made (the box said why): Ok stays for another try.
        PrgBar1->setVisible(false);
        return;
    }
    // Only the product trees have the ledger viewer. The Tree kind sends its screen output through
    // the template as well.
    if (optScreen->isChecked() && m_kind != Kind::Tree) {
        G.intRptDocId = qint16(m_kind == Kind::TreeSel ? 3 : 2);
        PrgBar1->setVisible(false);
        std::unique_ptr<LVWStkLdg> viewer;
        // The viewer is built inside ReadRun, so a failure while building it ends here, before Ok
        // is disabled, and the user can try again.
        if (!ReadRun([&] { viewer = std::make_unique<LVWStkLdg>(StkLdgViewArgs{runId(), DTPFrDt->value(), DTPToDt->value()}, this); }))
            return;
        // Blocks until the viewer closes; the unique_ptr then frees it. The viewer must therefore
        // not delete itself on closing, unlike the product searches, which are passed in with a
        // bare new.
        runModal(*viewer);
    } else {
        handOver();
    }
    // One opening, one run.
    cmdOk->setEnabled(false);
}

void RptStkLdgTreeBase::handOver()
{
    // For the Tree kind, Screen, Printer and File give 0, 1 and 2. In the product trees Screen has
    // gone to the viewer already, so the second button, captioned "Print Preview", gives 0 and
    // File gives 2.
    const int destination = optScreen->isChecked() ? 0 : optPrinter->isChecked() ? (m_kind == Kind::Tree ? 1 : 0) : 2;
    handOverLedger(*this, QStringLiteral("RptStkLdgrTree.rpt"), runId(), DTPFrDt->value(), DTPToDt->value(), destination, true);
    PrgBar1->setVisible(false);
}

// ---------------------------------------------------------------- RptStkLdgTreeSel

RptStkLdgTreeSel::RptStkLdgTreeSel(int mode, QWidget* parent) : RptStkLdgTreeBase(Kind::TreeSel, parent)
{
    QVBoxLayout* o = optionsArea();
    CmdAdv = new QPushButton(QStringLiteral("Advance ..."), this);
    CmdAdv->setObjectName(QStringLiteral("CmdAdv"));
    CmdAdv->setAutoDefault(false);
    o->addWidget(CmdAdv);
    auto* partyRow = new QHBoxLayout;
    auto* lblParty = new QLabel(QStringLiteral("Party"), this);
    cmbParty = new ComboBox(this);
    cmbParty->setObjectName(QStringLiteral("cmbParty"));
    lblParty->setBuddy(cmbParty);
    setDiscardApostrophe(cmbParty);
    partyRow->addWidget(lblParty);
    partyRow->addWidget(cmbParty, 1);
    o->addLayout(partyRow);
    fraRptOpt = new QGroupBox(QStringLiteral("Report Option"), this);
    fraRptOpt->setObjectName(QStringLiteral("fraRptOpt"));
    auto* r = new QVBoxLayout(fraRptOpt);
    optDet = radio(fraRptOpt, "optDet", "Detail Report");
    otpSummery = radio(fraRptOpt, "otpSummery", "Summery Report");
    r->addWidget(optDet);
    r->addWidget(otpSummery);
    optDet->setChecked(true);
    o->addWidget(fraRptOpt);
    o->addStretch();

    connect(CmdAdv, &QPushButton::clicked, this, [this] { CmdAdvClick(); });
    // The signal asks whether to cancel while the validator answers whether the entry is good,
    // hence the negation. The same pattern serves the other validated fields.
    connect(events(cmbParty), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !cmbPartyValidate(); });
    // The party list: every account of the company by name.
    Guard([this] {
        auto rs = G.cnMst->query(QStringLiteral("SELECT DISTINCT ActId, ActName FROM ActMst WHERE NewId = ? ORDER BY ActName"),
                                 {G.intNewId});
        while (rs.next())
            cmbParty->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    });
    // Leaves no party chosen after the list is filled.
    cmbParty->setListIndex(-1);
    setIntDecide(mode);
}

// Mode 0 is the ledger with its destination box. Any other value hides the box, but only 1 makes
// RunOtherMode take over the run.
void RptStkLdgTreeSel::setIntDecide(int mode)
{
    m_decide = mode;
    fraDest->setVisible(mode == 0);
}

// Only a tick drops the picked products. The first "Advance ..." pick unchecks every node, and the
// calls raised by that must not clear the picks just made.
void RptStkLdgTreeSel::TreeNodeCheck(const QString& key)
{
    // Ticking a node makes the tree the choice again.
    if (TvwPrd->isChecked(key) && TvwPrd->hasNode(key)) {
        strAdvPrdIds.clear();
        blnTreeSel = true;
    }
    RptStkLdgTreeBase::TreeNodeCheck(key);
}

void RptStkLdgTreeSel::CmdAdvClick()
{
    // The search hands its result back through this global. Emptying it first keeps the ids of an
    // earlier search from being added again when this one closes without a choice.
    G.strSelPrdIds.clear();
    // The search deletes itself when it closes.
    runModal(*new frmSrchMultiPrd(this));
    AddPickedProducts(G.strSelPrdIds, strAdvPrdIds, blnTreeSel);
}

// Keeps the party's id in the tag of cmbParty: empty for no party, the id for a known name, "0"
// for an unknown one. RunOtherMode reads the tag as a number, so the first and the last both come
// out as 0.
bool RptStkLdgTreeSel::cmbPartyValidate()
{
    const QString text = cmbParty->text();
    if (text.isEmpty()) {
        setTag(cmbParty, QString());
        return true;
    }
    qint64 id = 0;
    Guard([&] {
        // Both sides are trimmed and put in upper case, so " abc " finds "Abc". If several
        // accounts share the name, the first row returned is taken.
        auto rs = G.cnMst->query(QStringLiteral("SELECT ActId FROM ActMst WHERE NewId = ? AND upper(trim(ActName)) = ?"),
                                 {G.intNewId, text.trimmed().toUpper()});
        if (rs.next())
            id = rs.lng(QStringLiteral("ActId"));
    });
    if (id != 0) {
        setTag(cmbParty, QString::number(id));
        return true;
    }
    MsgBox(QStringLiteral("There is no party with this name."), vbInformation, QStringLiteral("Validation Message"));
    setTag(cmbParty, QStringLiteral("0"));
    return false;
}

// Replaces the ticked products with the picked ones, but only while the picks are the current
// choice: the list has text and blnTreeSel is false.
StkLdgOptions RptStkLdgTreeSel::LedgerOptions() const
{
    StkLdgOptions o = RptStkLdgTreeBase::LedgerOptions();
    if (!strAdvPrdIds.trimmed().isEmpty() && !blnTreeSel) {
        o.products.clear();
        // Blank parts, text that is no number and ids below 1 are dropped: "12, 0,x,,45" gives the
        // products 12 and 45.
        for (const QString& s : strAdvPrdIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const qint64 id = s.trimmed().toLongLong(); id > 0)
                o.products << id;
    }
    return o;
}

// Returns false to let RunReport go on with a ledger run. Once the mode is 1 it returns true, even
// if no window could be created, so a ledger is never made in its place.
bool RptStkLdgTreeSel::RunOtherMode()
{
    if (m_decide != 1)
        return false;
    // The reconciliation viewers read the dialog through frmParent; the
    // detail viewer is also handed its products, party and period.
    const bool summary = otpSummery->isChecked();
    const QString cls = summary ? QStringLiteral("LvwStkMntNew") : QStringLiteral("LvwStkMntNewDet");
    if (!summary)
        PrgBar1->setVisible(false);
    // The window is made by its registered name, so this code sees it only as a QWidget and passes
    // values through properties.
    QWidget* w = CreateRegisteredWindow(cls);
    if (!w)
        return true;
    if (!summary) {
        // The products go over as a list of ids (the text form stays for
        // readers of the property).
        QString ids;
        // The same ids go over in two forms: for products 12 and 45 the text is ",12,45", with a
        // leading comma, and the list holds 12 and 45.
        QVariantList list;
        for (qint64 id : CheckedProducts()) {
            ids += QLatin1Char(',') + QString::number(id);
            list << id;
        }
        // setProperty with a name the class does not declare just adds a dynamic property and
        // reports no error to this code, so the names must match exactly what the viewer reads.
        w->setProperty("strTPrdIds", ids);
        w->setProperty("PrdIds", list);
        w->setProperty("lngAct1Id", Tag(cmbParty).toLongLong());
        w->setProperty("dtFr", DTPFrDt->value());
        w->setProperty("dtTo", DTPToDt->value());
        w->setProperty("intDecide", m_decide);
    }
    // This is a plain pointer that does not keep the dialog alive; the viewer can use it only as
    // long as the dialog exists.
    w->setProperty("frmParent", QVariant::fromValue<QObject*>(this));
    // A child of the main window, as the other report windows.
    ShowReportChild(w);
    return true;
}

// ================================================================ one product

RptStockLedger::RptStockLedger(QWidget* parent) : RptStockLedger(false, parent) {}

// The variant comes as a flag because build() runs inside this constructor, where a virtual call
// would not yet reach RptStkLdgParty. m_party must be set before build() reads it.
RptStockLedger::RptStockLedger(bool party, QWidget* parent) : RptDlgFrame(parent), m_party(party)
{
    setObjectName(party ? QStringLiteral("RptStkLdgParty") : QStringLiteral("RptStockLedger"));
    setWindowTitle(party ? QStringLiteral("Party Wise Stock Ledger Report") : QStringLiteral("Stock Ledger Report"));
    build();
}

void RptStockLedger::build()
{
    // An empty layout above the product fields; the party dialog adds its own rows to it after
    // build() has returned.
    m_top = new QVBoxLayout;
    selectionArea()->addLayout(m_top);
    auto* g = new QGridLayout;
    txtPrdId = new QLineEdit(this);
    txtPrdId->setObjectName(QStringLiteral("txtPrdId"));
    auto* lblCode = new QLabel(QStringLiteral("Product Code:"), this);
    lblCode->setBuddy(txtPrdId);
    CboProduct = new ComboBox(this);
    CboProduct->setObjectName(QStringLiteral("CboProduct"));
    auto* lblName = new QLabel(QStringLiteral("Product Name:"), this);
    lblName->setBuddy(CboProduct);
    cmdAdvSrchPrd = new QPushButton(m_party ? QStringLiteral("&Advance Search ...") : QStringLiteral("&Advance Search"), this);
    cmdAdvSrchPrd->setObjectName(QStringLiteral("cmdAdvSrchPrd"));
    cmdAdvSrchPrd->setAutoDefault(false);
    g->addWidget(lblCode, 0, 0);
    g->addWidget(txtPrdId, 0, 1);
    g->addWidget(cmdAdvSrchPrd, 0, 2);
    g->addWidget(lblName, 1, 0);
    g->addWidget(CboProduct, 1, 1, 1, 2);
    selectionArea()->addLayout(g);

    FrameOptions o;
    o.dateFormat = QStringLiteral("dd/MM/yyyy");
    o.frDateName = QStringLiteral("dtpStartDate");
    o.toDateName = QStringLiteral("dtpEndDate");
    o.frDateLabel = QStringLiteral("Start Date :");
    o.toDateLabel = QStringLiteral("End Date :");
    // The destination box is built further down under this dialog's own names, so the frame is
    // told not to make one.
    o.hasOutput = false;
    o.closeCaption = QStringLiteral("&Cancel");
    o.width = 7530;
    o.height = m_party ? 4560 : 3480;
    o.left = 3000;
    o.top = 1500;
    o.runTables = {QStringLiteral("StkLdgr")};
    o.runIdColumn = QStringLiteral("SLId");
    // Creates the date pickers, the buttons and the dialog's layout, all of which the lines below
    // rely on.
    SetUpFrame(o);
    cmdCancel = cmdClose;
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    // The cast is unchecked and holds only while the frame's top layout is a QVBoxLayout.
    auto* v = static_cast<QVBoxLayout*>(layout());
    fraDest = new QGroupBox(QStringLiteral("Destination"), this);
    fraDest->setObjectName(QStringLiteral("fraDest"));
    auto* d = new QHBoxLayout(fraDest);
    optScreen = radio(fraDest, "optScreen", "Screen");
    optPrinter = radio(fraDest, "optPrinter", "Printer");
    optFile = radio(fraDest, "optFile", "File");
    for (QRadioButton* b : {optScreen, optPrinter, optFile})
        d->addWidget(b);
    optScreen->setChecked(true);
    PrgBar1 = new QProgressBar(this);
    PrgBar1->setObjectName(QStringLiteral("PrgBar1"));
    PrgBar1->setVisible(false);
    // The buttons are the layout's last item. With three items, at is 2: the destination box goes
    // to 2, the progress bar to 3, and the buttons move to 4.
    const int at = v->count() - 1;   // before the buttons
    v->insertWidget(at, fraDest);
    v->insertWidget(at + 1, PrgBar1);

    connect(events(txtPrdId), &ControlEvents::gotFocus, this, [this] { SelAllText(txtPrdId); });
    connect(events(txtPrdId), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !txtPrdIdValidate(); });
    connect(events(CboProduct), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !CboProductValidate(); });
    connect(cmdAdvSrchPrd, &QPushButton::clicked, this, [this] { cmdAdvSrchPrdClick(); });
    if (m_party)
        setDiscardApostrophe(CboProduct);
    Guard([this] {
        // Only names go into the list. The id is looked up by findProduct when the field is
        // validated.
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ? ORDER BY PrdName"), {G.intNewId});
        while (rs.next())
            CboProduct->addItem(rs.str(QStringLiteral("PrdName")));
    });
    CboProduct->setListIndex(-1);
}

// The tag of txtPrdId holds the chosen id whether the product came by code, by name or from the
// search; 0 means none is chosen.
qint64 RptStockLedger::ChosenProduct() const { return Tag(txtPrdId).toLongLong(); }

// The company's product whose code or name (by), trimmed and in any case,
// is the typed text: its id (0 when none) and its other column.
std::pair<qint64, QString> RptStockLedger::findProduct(const QString& by, const QString& typed, const QString& other)
{
    // Stays at id 0 when no row matches or the query fails, so callers have a single "not found"
    // case to test.
    std::pair<qint64, QString> found{0, QString()};
    Guard([&] {
        // The column names are this dialog's own constants.
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdId, %1 FROM PrdMst WHERE NewId = ? AND upper(trim(%2)) = ?").arg(other, by),
                                 {G.intNewId, typed.trimmed().toUpper()});
        // Column 1 is read by position because its name varies: a search by PrdCode returns
        // PrdName there, and a search by PrdName returns PrdCode.
        if (rs.next())
            found = {rs.lng(QStringLiteral("PrdId")), Str(rs.value(1))};
    });
    return found;
}

// An empty code is accepted and changes nothing, so a product chosen by name stays chosen.
// Emptying the name field is what clears the choice.
bool RptStockLedger::txtPrdIdValidate()
{
    const QString code = txtPrdId->text();
    if (code.isEmpty())
        return true;
    const auto [id, name] = findProduct(QStringLiteral("PrdCode"), code, QStringLiteral("PrdName"));
    if (id == 0) {
        MsgBox(QStringLiteral("Product Not found"), vbInformation, QStringLiteral("Validation Message"));
        // Name and tag are cleared together, so a refused code does not leave the previous product
        // as the chosen one.
        CboProduct->setText(QString());
        setTag(txtPrdId, QString());
        return false;
    }
    CboProduct->setText(name);
    setTag(txtPrdId, QString::number(id));
    return true;
}

// The mirror of txtPrdIdValidate: the name leads, and the code and the tag follow it. An empty
// name clears both.
bool RptStockLedger::CboProductValidate()
{
    const QString name = CboProduct->text();
    if (name.isEmpty()) {
        txtPrdId->clear();
        setTag(txtPrdId, QString());
        return true;
    }
    const auto [id, code] = findProduct(QStringLiteral("PrdName"), name, QStringLiteral("PrdCode"));
    if (id == 0) {
        MsgBox(QStringLiteral("Product not found."), vbInformation, QStringLiteral("Validation Message"));
        txtPrdId->clear();
        setTag(txtPrdId, QString());
        return false;
    }
    txtPrdId->setText(code);
    setTag(txtPrdId, QString::number(id));
    return true;
}

// The search leaves its choice in G.lngSelPrdId. Code and name are read back by that id, and the
// tag is set with them because LedgerOptions takes the product from the tag.
void RptStockLedger::cmdAdvSrchPrdClick()
{
    runModal(*new frmSrchPrd(this));
    const qint64 id = G.lngSelPrdId;
    QString code, name;
    Guard([&] {
        auto rs = G.cnMst->query(QStringLiteral("SELECT PrdCode, PrdName FROM PrdMst WHERE PrdId = ?"), {id});
        if (rs.next()) {
            code = rs.str(QStringLiteral("PrdCode"));
            name = rs.str(QStringLiteral("PrdName"));
        }
    });
    txtPrdId->setText(code);
    setTag(txtPrdId, QString::number(id));
    CboProduct->setText(name);
}

bool RptStockLedger::LedgerValidateInput()
{
    // Tests the name shown, while the id for the run comes from the tag that the field's validator
    // sets.
    if (CboProduct->text().isEmpty()) {
        MsgBox(QStringLiteral("Please select a product for Ledger"), vbInformation, QStringLiteral("Billing.."));
        return false;
    }
    return checkLedgerDates(DTPFrDt, DTPToDt);
}

// Also the starting point for the party ledger, which then changes the form and the products and
// adds the party.
StkLdgOptions RptStockLedger::LedgerOptions() const
{
    StkLdgOptions o;
    o.form = LedgerForm::Product;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.products = {ChosenProduct()};
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.yearStart = G.dtFrDt;
    return o;
}

void RptStockLedger::RunReport()
{
    // The bar is shown only after both checks, so their early returns have nothing to hide.
    if (!LedgerValidateInput())
        return;
    // The file is checked (and an existing one agreed to) before the run.
    if (optFile->isChecked() && !ConfirmOutputName(kLedgerFile))
        return;
    PrgBar1->setVisible(true);
    if (!fillLedgerRun(*this, LedgerOptions(), PrgBar1)) {
        // No run was made (the box said why): Ok stays for another try.
        PrgBar1->setVisible(false);
        return;
    }
    const int destination = optScreen->isChecked() ? 0 : optPrinter->isChecked() ? 1 : 2;
    // The last argument is false because these templates get the master database at index 1 only.
    handOverLedger(*this, TemplateName(), runId(), DTPFrDt->value(), DTPToDt->value(), destination, false);
    PrgBar1->setVisible(false);
    // The party ledger makes one run per opening; the product ledger one per Ok.
    if (m_party)
        cmdOk->setEnabled(false);
}

// ================================================================ party ledger

namespace {
// Pasted as it stands into the SQL of the party list and of allowedParty, so the names offered and
// the accounts accepted follow one rule. It must remain a bracketed list of quoted values.
const char* kPartyGroupTypes = "('ASST', 'LIAB', 'EMPY', 'PRTY', 'CASH')";
}

RptStkLdgParty::RptStkLdgParty(QWidget* parent) : RptStockLedger(true, parent)
{
    auto* partyRow = new QHBoxLayout;
    auto* lblParty = new QLabel(QStringLiteral("Party"), this);
    TxtParty = new QLineEdit(this);
    TxtParty->setObjectName(QStringLiteral("TxtParty"));
    lblParty->setBuddy(TxtParty);
    cmbParty = new ComboBox(this);
    cmbParty->setObjectName(QStringLiteral("cmbParty"));
    setDiscardApostrophe(TxtParty);
    setDiscardApostrophe(cmbParty);
    partyRow->addWidget(lblParty);
    partyRow->addWidget(TxtParty);
    partyRow->addWidget(cmbParty, 1);
    // m_top exists already: the base constructor has run build() by this point.
    m_top->addLayout(partyRow);
    auto* fraPrd = new QGroupBox(QStringLiteral("Product"), this);
    fraPrd->setObjectName(QStringLiteral("fraPrd"));
    auto* h = new QHBoxLayout(fraPrd);
    OptPrd[0] = radio(fraPrd, "OptPrd0", "All");
    OptPrd[1] = radio(fraPrd, "OptPrd1", "Selected");
    h->addWidget(OptPrd[0]);
    h->addWidget(OptPrd[1]);
    OptPrd[0]->setChecked(true);
    m_top->addWidget(fraPrd);

    connect(events(TxtParty), &ControlEvents::gotFocus, this, [this] { SelAllText(TxtParty); });
    connect(events(TxtParty), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !TxtPartyValidate(); });
    connect(events(cmbParty), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !cmbPartyValidate(); });
    Guard([this] {
        auto rs = G.cnMst->query(QStringLiteral("SELECT ActId, ActName FROM ActMst, ActGrpMst WHERE ActMst.NewId = ? AND "
                                                "ActMst.ActGrpId = ActGrpMst.ActGrpId AND ActGrpType IN %1 ORDER BY ActName")
                                     .arg(QLatin1String(kPartyGroupTypes)),
                                 {G.intNewId});
        while (rs.next())
            cmbParty->addItem(rs.str(QStringLiteral("ActName")));
    });
    cmbParty->setListIndex(-1);
}

// The validators look accounts up by name or code alone, so an account of another group type can
// be found. This check is what refuses it.
bool RptStkLdgParty::allowedParty(qint64 actId) const
{
    return RecExists(G.cnMst,
                     QStringLiteral("SELECT ActGrpMst.ActGrpId FROM ActMst, ActGrpMst WHERE ActMst.ActGrpId = ActGrpMst.ActGrpId "
                                    "AND ActId = ? AND ActGrpType IN %1")
                         .arg(QLatin1String(kPartyGroupTypes)),
                     {actId});
}

bool RptStkLdgParty::cmbPartyValidate()
{
    const QString name = cmbParty->text();
    if (name.isEmpty()) {
        TxtParty->clear();
        setTag(TxtParty, QString());
        return true;
    }
    // No matching account comes out as 0, which the test below refuses together with accounts of
    // other group types.
    const qint64 id = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("SELECT ActId FROM ActMst WHERE NewId = ? AND upper(trim(ActName)) = ?"),
                                           {G.intNewId, name.trimmed().toUpper()})));
    if (id > 0 && allowedParty(id)) {
        TxtParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("SELECT ActUsrCode1 FROM ActMst WHERE ActId = ?"), {id})));
        setTag(TxtParty, QString::number(id));
        return true;
    }
    MsgBox(QStringLiteral("There is no party with this name."), vbInformation, QStringLiteral("Validation Message"));
    return false;
}

// As with the product code, an empty code is accepted and leaves the party as it was; emptying the
// party name is what clears it.
bool RptStkLdgParty::TxtPartyValidate()
{
    const QString code = TxtParty->text();
    if (code.isEmpty())
        return true;
    const qint64 id = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("SELECT ActId FROM ActMst WHERE NewId = ? AND upper(trim(ActUsrCode1)) = ?"),
                                           {G.intNewId, code.trimmed().toUpper()})));
    if (id == 0) {
        MsgBox(QStringLiteral("There is no party with this code."), vbOKOnly);
        return false;
    }
    // The code exists but belongs to an account outside the party group types. The user gets the
    // same message as for an unknown code, and the party is cleared.
    if (!allowedParty(id)) {
        MsgBox(QStringLiteral("There is no party with this code."), vbOKOnly);
        setTag(TxtParty, QString());
        cmbParty->setText(QString());
        return false;
    }
    setTag(TxtParty, QString::number(id));
    cmbParty->setText(Str(GetFldVal(G.cnMst, QStringLiteral("SELECT ActName FROM ActMst WHERE ActId = ?"), {id})));
    return true;
}

// Does not call the base check, which asks for a product every time: here one is needed only when
// "Selected" is on.
bool RptStkLdgParty::LedgerValidateInput()
{
    // The tag is tested and not the text, because the run needs an id that a validator has found.
    if (Tag(TxtParty).toLongLong() == 0) {
        MsgBox(QStringLiteral("Select the party."), vbInformation, QStringLiteral("Validation Message"));
        cmbParty->setFocus();
        return false;
    }
    if (OptPrd[1]->isChecked() && ChosenProduct() == 0) {
        MsgBox(QStringLiteral("Please select a product for Ledger"), vbInformation, QStringLiteral("Billing.."));
        CboProduct->setFocus();
        return false;
    }
    if (!ValidFinYrDate(DTPFrDt->value()) || !ValidFinYrDate(DTPToDt->value())) {
        DTPFrDt->setFocus();
        return false;
    }
    if (ymd(DTPFrDt->value()) > ymd(DTPToDt->value())) {
        MsgBox(QStringLiteral("Start Date should not be greater than end date"), vbInformation, QStringLiteral("Billing.."));
        return false;
    }
    return true;
}

StkLdgOptions RptStkLdgParty::LedgerOptions() const
{
    StkLdgOptions o = RptStockLedger::LedgerOptions();
    o.form = LedgerForm::Party;
    o.partyId = Tag(TxtParty).toLongLong();
    o.partyName = cmbParty->text();
    // With "All" on, the list is empty and stands for every product, even if one is still shown in
    // the product fields.
    o.products = OptPrd[1]->isChecked() ? QList<qint64>{ChosenProduct()} : QList<qint64>{};
    return o;
}

// Changes only the opening words of the box; the text itself still comes from RunErrorText.
void RptStkLdgParty::RunError(const QString& description, int number, const QString& source)
{
    MsgBox(QStringLiteral("(Generating report) ") + RunErrorText(description, number, source), vbInformation,
           QStringLiteral("Information message"));
}

// ================================================================ registry

void RegisterLedgerWindows()
{
    // intDecide has to come in with the values given before creation, as the constructor uses it.
    // When it is absent, toInt() gives 0, the ledger mode with its destination box.
    RegisterWindow(QStringLiteral("RptStkLdgTreeSel"),
                   [](const QVariantMap& before) { return new RptStkLdgTreeSel(before.value(QStringLiteral("intDecide")).toInt()); });
    RegisterWindow(QStringLiteral("RptStkLdgrTreePrd"), [](const QVariantMap&) { return new RptStkLdgrTreePrd; });
    RegisterWindow(QStringLiteral("RptStkLdgrTree"), [](const QVariantMap&) { return new RptStkLdgrTree; });
    RegisterWindow(QStringLiteral("RptStockLedger"), [](const QVariantMap&) { return new RptStockLedger; });
    RegisterWindow(QStringLiteral("RptStkLdgParty"), [](const QVariantMap&) { return new RptStkLdgParty; });
}

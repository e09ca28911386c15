/*
 * Runs four report windows on one pattern: RunReport checks the input, a build method writes rows
 * under a run id into the work database, and the report engine prints a template whose selection
 * formula keeps to that id. Production, variance and consumption start a new run each time the
 * checks pass. Material requirement splits the work: Show starts the run and lists its orders, and
 * Ok adds the explosion of the ticked orders to that same run, so list, run id and closing stock
 * must stay together. Company, year, connections and file paths come from the global context G.
 */
#include "reports/RptPrdnReports.h"

#include "core/Context.h"
#include "core/LibDateNum.h"
#include "core/LibFun01.h"
#include "core/LibWin.h"
#include "core/WindowRegistry.h"
#include "masters/LibWIPStk.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressPace.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using namespace ui;

namespace {

const char* kValidation = "Validation Message";

// Only tells the user; the caller still has to set the focus and leave.
void refuse(const QString& text, const QString& title = QLatin1String(kValidation))
{
    MsgBox(text, vbInformation, title);
}

QString dmy(const QDate& d)
{
    // The month is written as a name, so day and month can't be confused in headings. An invalid
    // date gives an empty string.
    return d.toString(QStringLiteral("dd-MMM-yyyy"));
}

// Two or more options side by side in a titled frame.
QGroupBox* optionFrame(QWidget* parent, const QString& title, const QList<QRadioButton*>& options)
{
    auto* f = new QGroupBox(title, parent);
    auto* h = new QHBoxLayout(f);
    for (QRadioButton* o : options) {
        // Qt keeps radio buttons exclusive among those with the same parent, so the frame must own
        // them: that lets two frames in one window hold separate choices.
        o->setParent(f);
        h->addWidget(o);
    }
    return f;
}

QRadioButton* option(const QString& caption, const QString& name)
{
    // Made without a parent, so nothing owns the button until optionFrame adopts it.
    auto* o = new QRadioButton(caption);
    o->setObjectName(name);
    return o;
}

// The company header formulas of the production reports ("CompName = '...'").
void productionCompanyFormulas(rpt::ReportControl& cr)
{
    // The position is the formula slot: the name goes to 0 and the phone to 5, so callers put
    // their own formulas from 6 on. The two phones are joined with a comma only when the second is
    // filled.
    const std::pair<const char*, QString> header[] = {
        {"CompName", G.strCompName}, {"CompAdd1", G.strCompAdd1}, {"CompAdd2", G.strCompAdd2},
        {"CompCity", G.strCompCity}, {"CompPin", G.strCompPin},
        {"CompPhone", G.strCompPhone2.isEmpty() ? G.strCompPhone : G.strCompPhone + QLatin1Char(',') + G.strCompPhone2}};
    // The bound must match the array length: a further entry would not be sent, and with fewer the
    // loop would read past the end.
    for (int i = 0; i < 6; ++i)
        cr.setFormulas(i, QLatin1String(header[i].first) + QStringLiteral(" = '") + header[i].second + QLatin1Char('\''));
}

}  // namespace

PrdnRunConnections PrdnConnections()
{
    // G is read at the call, so a run works with the company and year that are current when it is
    // built.
    PrdnRunConnections cn;
    cn.year = RequireConn(G.cnYear);
    cn.mst = RequireConn(G.cnMst);
    cn.work = RequireConn(G.cnWork);
    cn.newId = G.intNewId;
    cn.oldId = G.intOldId;
    cn.yearStart = G.dtFrDt;
    return cn;
}

void ReportBillProblems(const QStringList& problems)
{
    // An empty list shows no box, so callers can pass their result without testing it first.
    if (problems.isEmpty())
        return;
    // Keeps the box to a readable height: 15 problems give 12 lines and then "... and 3 more.",
    // while exactly 12 give no extra line.
    QStringList shown = problems.mid(0, 12);
    if (problems.size() > shown.size())
        shown << QStringLiteral("... and %1 more.").arg(problems.size() - shown.size());
    MsgBox(shown.join(QLatin1Char('\n')), vbExclamation, QStringLiteral("Informative message"));
}

// ======================================================= material requirement

RptMtrlRqmt::RptMtrlRqmt(QWidget* parent) : RptLinkBase(parent)
{
    setObjectName(QStringLiteral("RptMtrlRqmt"));
    setWindowTitle(QStringLiteral("Material Requirement Report"));
    addLinkBox(QStringLiteral("Link Name"), false);
    CboLink->setOpenOnFocus(true);
    CmdShow = new QPushButton(QStringLiteral("S&how"), this);
    CmdShow->setObjectName(QStringLiteral("CmdShow"));
    LVWDoc = new ListView(this);
    LVWDoc->setObjectName(QStringLiteral("LVWDoc"));
    LVWDoc->setCheckBoxes(true);
    LVWDoc->addColumn(QStringLiteral("No"), 2000);
    LVWDoc->addColumn(QStringLiteral("Date"), 1200);
    LVWDoc->addColumn(QStringLiteral("Party"), 2500);
    // The zero-width columns carry data for the code. BuildRequirement reads the order id from
    // column 3 by its number, so moving a column means changing that method and the row built in
    // BuildPendingData.
    LVWDoc->addColumn(QStringLiteral("SPOrdId"), 0);
    LVWDoc->addColumn(QStringLiteral("AscDate"), 0);
    LVWDoc->addColumn(QStringLiteral("TmpId"), 0);
    // Ties the Date column to column 4, which holds yyyyMMdd text. The shown dd-MMM-yyyy text
    // would sort by day first, yyyyMMdd sorts in date order.
    LVWDoc->setSortKey(1, 4);
    LVWDoc->setMinimumHeight(150);
    ChkSelAll = new QCheckBox(QStringLiteral("Select All"), this);
    ChkSelAll->setObjectName(QStringLiteral("ChkSelAll"));
    ChkStock = new QCheckBox(QStringLiteral("Show Available Stock"), this);
    ChkStock->setObjectName(QStringLiteral("ChkStock"));
    // Off until Select All is ticked; SelectAllClicked then enables and ticks it.
    ChkStock->setEnabled(false);
    OptDet = option(QStringLiteral("&Detail"), QStringLiteral("OptDet"));
    OptGenSum = option(QStringLiteral("&General Summary"), QStringLiteral("OptGenSum"));
    OptPrd = option(QStringLiteral("&Product"), QStringLiteral("OptPrd"));
    OptParty = option(QStringLiteral("Par&ty"), QStringLiteral("OptParty"));
    auto* show = new QHBoxLayout;
    show->addStretch();
    show->addWidget(CmdShow);
    selectionArea()->addLayout(show);
    selectionArea()->addWidget(LVWDoc, 1);
    auto* ticks = new QHBoxLayout;
    ticks->addWidget(ChkSelAll);
    ticks->addWidget(ChkStock);
    ticks->addStretch();
    selectionArea()->addLayout(ticks);
    auto* frames = new QHBoxLayout;
    frames->addWidget(optionFrame(this, QStringLiteral("Report"), {OptDet, OptGenSum}));
    frames->addWidget(optionFrame(this, QStringLiteral("Group By"), {OptPrd, OptParty}));
    selectionArea()->addLayout(frames);
    OptDet->setChecked(true);
    OptPrd->setChecked(true);
    addProgress();

    FrameOptions o;
    o.toDateName = QStringLiteral("DtpDate");
    o.frDateLabel = QStringLiteral("From Date :");
    o.toDateLabel = QStringLiteral("To Date :");
    o.moveIntoYear = false;
    o.width = 8805;
    o.height = 6585;
    o.top = 500;
    o.left = 1500;
    // The rows of a run sit in these work tables under TmpId, the column the templates' selection
    // formula compares with the run id.
    o.runTables = {QStringLiteral("TrnTmp"), QStringLiteral("TrnDetTmp"), QStringLiteral("TrnDet2")};
    o.runIdColumn = QStringLiteral("TmpId");
    // The date pickers and fraOutPut are used only after this call; keep that order.
    SetUpFrame(o);
    // Print Preview goes to the window, as Screen does.
    OptPrintView = new QRadioButton(QStringLiteral("Print Previe&w"), fraOutPut);
    OptPrintView->setObjectName(QStringLiteral("OptPrintView"));
    // Using rowCount() as the row puts the button below the last row of the grid. As a child of
    // fraOutPut it also excludes the other radio buttons that have this parent.
    if (auto* g = qobject_cast<QGridLayout*>(fraOutPut->layout()))
        g->addWidget(OptPrintView, g->rowCount(), 0);
    DTPFrDt->setValue(G.dtFrDt);
    DTPToDt->setValue(FitFinYrEnd(QDate::currentDate()));

    connect(CmdShow, &QPushButton::clicked, this, [this] { RunAction([this] { BuildPendingData(); }); });
    // toggled also fires when code changes the box, not just on a click.
    connect(ChkSelAll, &QCheckBox::toggled, this, [this] { SelectAllClicked(); });
    // The text is a further SQL condition, hence the leading " And ".
    Guard([this] { FillLinkList(QStringLiteral(" And DocType1 = '2' And DocId1 = 1")); });
}

// Read from the controls at each call: Show uses it for the pending orders and Ok for the
// explosion.
MtrlRqmtOptions RptMtrlRqmt::options() const
{
    MtrlRqmtOptions o;
    o.agQDefId = linkId();
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.newId = G.intNewId;
    o.yearStart = G.dtFrDt;
    return o;
}

void RptMtrlRqmt::SelectAllClicked()
{
    const bool on = ChkSelAll->isChecked();
    // The stock box follows Select All: ticking enables and ticks it, clearing disables and clears
    // it. The rows follow too, so clearing Select All also drops ticks set by hand.
    ChkStock->setEnabled(on);
    ChkStock->setChecked(on);
    for (int r = 0; r < LVWDoc->rows(); ++r)
        LVWDoc->setChecked(r, on);
}

// Starts a new run, fills it with the pending orders and lists them. The run id stays current
// afterwards, because BuildRequirement adds its rows to the same run. RunAgain comes here too.
void RptMtrlRqmt::BuildPendingData()
{
    if (linkId() <= 0) {
        refuse(QStringLiteral("Select Link Name."));
        CboLink->setFocus();
        return;
    }
    // Without a run id there is nothing to write under; leaving here keeps the old list on screen.
    if (BeginRun() <= 0)
        return;
    MtrlPendingResult res;
    QStringList failed;
    RunWithProgress([&](const ProgressFn& step) {
        // connections() fills this holder. It is declared before cn so that it is destroyed after
        // it, and it lives until the fill is over.
        std::unique_ptr<CompanyYearFiles> files;
        const LinkRunConnections cn = connections(files);
        // Must come before the fill, which gets the same list by address and may add to it; copied
        // afterwards, it would overwrite those additions. The copy is also needed because files is
        // gone once the step ends.
        failed = files->failed;
        res = FillMtrlPending(options(), runId(), cn, step, &failed);
    });
    ReportFailedYearFiles(failed);
    // Kept for BuildRequirement, which passes it to the explosion. If the fill failed, res is
    // still in its initial state, so the earlier stock is dropped and the list below ends up
    // empty.
    m_closing = res.closing;
    LVWDoc->clearRows();
    QList<QStringList> rows;
    // The order of the texts must be that of the columns added in the constructor: number, date,
    // party, order id, sortable date, run id.
    for (const PendingOrder& p : res.orders)
        rows << QStringList{p.ordNo, dmy(p.date), p.partyName, QString::number(p.trnId), p.date.toString(QStringLiteral("yyyyMMdd")),
                            QString::number(runId())};
    LVWDoc->addRows(rows);
    // The rows have just been replaced, so a Select All that is still ticked has to be applied
    // again.
    if (ChkSelAll->isChecked())
        SelectAllClicked();
}

// Collects the ticked orders and explodes them into the run that Show started. It does not call
// BeginRun: a new id would leave the listed orders behind under the old one.
bool RptMtrlRqmt::BuildRequirement()
{
    QList<qint64> orders;
    // The heading names this run's order only: none ticked names none.
    m_ticked = 0;
    m_lastCaption.clear();
    for (int r = 0; r < LVWDoc->rows(); ++r) {
        if (!LVWDoc->isChecked(r))
            continue;
        ++m_ticked;
        // Overwritten by each ticked row, so the last one remains; RunReport prints it only when
        // fewer than two are ticked. Order 15 of party A gives "15 Party: A".
        m_lastCaption = LVWDoc->text(r, 0) + QStringLiteral(" Party: ") + LVWDoc->text(r, 2);
        orders << LVWDoc->text(r, 3).toLongLong();
    }
    // Cleared before the early exits, so lastExplosion() can't return the result of an earlier Ok.
    m_explosion = ExplosionResult();
    if (runId() <= 0)
        return true;   // Ok before Show: an empty run
    // The orders listed by Show are read from its run.
    if (!RunKept()) {
        // The ids in the list belong to a run that can no longer be used, so the list goes and
        // false keeps RunReport from printing.
        LVWDoc->clearRows();
        return false;
    }
    const bool ok = RunWithProgress([&](const ProgressFn& step) {
        std::unique_ptr<CompanyYearFiles> files;
        const LinkRunConnections cn = connections(files);
        // Uses the closing stock worked out by the last Show, together with the order ids taken
        // from the list.
        m_explosion = FillRequirement(options(), runId(), orders, cn, step, &m_closing);
    });
    // After a failed run the result is still the empty one set above, so no second box appears.
    ReportBillProblems(m_explosion.problems);
    return ok;
}

void RptMtrlRqmt::RunReport()
{
    if (linkId() <= 0) {
        refuse(QStringLiteral("Select Link Name."));
        CboLink->setFocus();
        return;
    }
    if (!BuildRequirement())
        return;
    const QString run = QString::number(runId());
    bool ok = true;
    // Guard(f) stands first in the && so that each stage runs even when an earlier one has failed.
    auto step = [&](const std::function<void()>& f) { ok = Guard(f) && ok; };
    step([&] { Cr.Reset(); });
    step([&] { SetRptWindow(&Cr); });
    // Print Preview skips ApplyOutput and is sent to the window below by destination 0. For the
    // other outputs a false result ends here, with the run written but nothing printed.
    if (!OptPrintView->isChecked() && !ApplyOutput())
        return;
    if (OptPrintView->isChecked())
        step([&] { Cr.setDestination(0); });
    const bool summary = OptGenSum->isChecked();
    step([&] {
        // Every template keeps to the run.
        Cr.setSelectionFormula(QStringLiteral("{TrnTmp.TmpId} = ") + run);
        Cr.setWindowState(2);
        // Without a settings connection the size is 0 and GetPaperSize is not called.
        Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0);
        // The summary has one template, whatever Group By says; the detail report has one for each
        // grouping.
        Cr.setReportFileName(TemplatePath(summary            ? QStringLiteral("\\RptMRSummary.rpt")
                                          : OptPrd->isChecked() ? QStringLiteral("\\RptMRPrdPrty.rpt")
                                                                : QStringLiteral("\\RptMRPrtyPrd.rpt")));
        Cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        Cr.setFormulas(2, QStringLiteral("CompAdd1= '") + G.strCompAdd1 + QLatin1Char('\''));
        Cr.setFormulas(3, QStringLiteral("CompAdd2= '") + G.strCompAdd2 + QLatin1Char('\''));
        Cr.setFormulas(4, QStringLiteral("CompCity= '") + G.strCompCity + QLatin1Char('\''));
        Cr.setFormulas(5, QStringLiteral("CompPin= '") + G.strCompPin + QLatin1Char('\''));
        Cr.setFormulas(6, QString());
        Cr.setFormulas(7, QStringLiteral("AsOnDate = '") + dmy(DTPToDt->value()) + QLatin1Char('\''));
        // Data files are matched to the template's tables by position: 0 to 2 are the tables of
        // the run in the work database, 3 to 5 lie in the master database.
        for (int i = 0; i <= 2; ++i)
            Cr.setDataFiles(i, G.strWorkDb);
        for (int i = 3; i <= 5; ++i)
            Cr.setDataFiles(i, G.strMstDb);
    });
    if (summary) {
        step([&] {
            // One ticked order is named in the heading and two or more give the general text. With
            // none ticked the caption is empty, so the heading ends after "Doc. No.".
            Cr.setFormulas(8, m_ticked < 2 ? QStringLiteral("RptHdng= 'Material requirement report for Doc. No. ") + m_lastCaption +
                                                 QLatin1Char('\'')
                                           : QStringLiteral("RptHdng= 'Material requirement report for all selected documents' "));
            // While a subreport is named, the settings go to it and not to the main report, so
            // run, data files and formula are set again for each of the two.
            for (const QString& sub : {QStringLiteral("SubRpt1"), QStringLiteral("SubRpt2")}) {
                Cr.setSubreportToChange(sub);
                // Besides the run, the formula joins the three work tables: order to its lines by
                // TrnId, line to its inputs by TrnDetTmpId.
                Cr.setSelectionFormula(QStringLiteral("{TrnTmp.TmpId} = ") + run +
                                       QStringLiteral(" And {TrnTmp.TrnId} = {TrnDetTmp.TrnId} And {TrnDetTmp.TrnDetTmpId} = "
                                                      "{TrnDet2.TrnDetTmpId} "));
                for (int i = 0; i <= 2; ++i)
                    Cr.setDataFiles(i, G.strWorkDb);
                for (int i = 3; i <= 4; ++i)
                    Cr.setDataFiles(i, G.strMstDb);
                Cr.setFormulas(0, ChkStock->isChecked() ? QStringLiteral("Stock = 1") : QStringLiteral("Stock = 0"));
            }
            // The empty name leads back to the main report; without it the action below would
            // start with a subreport still chosen.
            Cr.setSubreportToChange(QString());
        });
    }
    // Starts the report, so it has to come after all the settings.
    step([&] { Cr.setAction(1); });
    Q_UNUSED(ok);
}

// =============================================================== production

RptPrdn::RptPrdn(QWidget* parent) : RptLinkBase(parent)
{
    setObjectName(QStringLiteral("RptPrdn"));
    setWindowTitle(QStringLiteral("Production Report"));
    optInHouse = option(QStringLiteral("In house"), QStringLiteral("optInHouse"));
    optParty = option(QStringLiteral("Party"), QStringLiteral("optParty"));
    cmbParty = new ComboBox(this);
    cmbParty->setObjectName(QStringLiteral("cmbParty"));
    cmbParty->setOpenOnFocus(true);
    cmbParty->setMinimumWidth(260);
    auto* who = optionFrame(this, QString(), {optInHouse, optParty});
    who->layout()->addWidget(cmbParty);
    selectionArea()->addWidget(who);
    addProductFrame({QString(), QStringLiteral("All Products"), QStringLiteral("optAllPrd"), QStringLiteral("Selected"),
                     QStringLiteral("OptSelPrd"), QStringLiteral("txtPrdCode"), QStringLiteral("cboProduct")});
    optSum = option(QStringLiteral("&Summary report"), QStringLiteral("optSum"));
    optDetail = option(QStringLiteral("&Detail report"), QStringLiteral("optDetail"));
    selectionArea()->addWidget(optionFrame(this, QString(), {optSum, optDetail}));
    addProgress();
    PrgBar1->setObjectName(QStringLiteral("pg"));
    lblpg = new QLabel(this);
    lblpg->setObjectName(QStringLiteral("lblpg"));
    selectionArea()->addWidget(lblpg);

    FrameOptions o;
    o.frDateLabel = QStringLiteral("From ");
    o.toDateLabel = QStringLiteral("To");
    o.orderStyle = vbInformation;
    o.orderTitle = QStringLiteral("Vlidation Messgae");
    o.width = 6255;
    o.height = 5670;
    o.left = 1500;
    o.top = 500;
    // One run fills both tables: the main report reads Prdn1 and its Consume subreport reads
    // Prdn2, each by ReportId.
    o.runTables = {QStringLiteral("Prdn1"), QStringLiteral("Prdn2")};
    o.runIdColumn = QStringLiteral("ReportId");
    SetUpFrame(o);
    DTPFrDt->setValue(G.dtFrDt);
    DTPToDt->setValue(G.dtToDt);
    // Close must work even while a field holds input that its validation would refuse.
    setCausesValidation(cmdClose, false);
    optSum->setChecked(true);
    optInHouse->setChecked(true);
    // The handler below is not connected yet when In house is ticked, so the party box is disabled
    // by hand.
    cmbParty->setEnabled(false);
    // In house clears the party; Party lets one be chosen.
    connect(optInHouse, &QRadioButton::toggled, this, [this](bool on) {
        cmbParty->setEnabled(!on);
        if (on)
            cmbParty->setListIndex(-1);
    });
    Guard([this] {
        FillPartyProductLists();
        auto rs = G.cnMst->query(QStringLiteral("Select ActId, ActName from ActMst, ActGrpMst where ActMst.ActGrpId = ActGrpMst.ActGrpId "
                                                "and ActMst.NewId = ? and ActGrpType in ('ASST', 'LIAB', 'PRTY') order by ActName"),
                                 {G.intNewId});
        while (rs.next())
            cmbParty->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
        // No party is preselected; until one is chosen, chosenParty() returns 0.
        cmbParty->setListIndex(-1);
    });
}

// Returns the id of the list item whose text matches the box. The result is 0, which the heading
// shows as in house, when Party is off, the text is empty or it matches no item.
qint64 RptPrdn::chosenParty() const
{
    const int i = cmbParty->findText(cmbParty->text());
    return optParty->isChecked() && i >= 0 && !cmbParty->text().isEmpty() ? cmbParty->itemId(i) : 0;
}

bool RptPrdn::OwnChecks()
{
    return PartyProductChecks();
}

bool RptPrdn::BuildPrdnData()
{
    // A new id for each report keeps these rows apart from those of earlier runs.
    if (BeginRun() <= 0)
        return false;
    PrdnOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.partyId = chosenParty();
    o.prdId = productId();
    // Cleared first, so that after a failed run neither lastRun() nor the problem box shows the
    // previous result.
    m_result = PrdnResult();
    const bool ok = RunWithProgress([&](const ProgressFn& step) {
        // The last argument takes progress texts during the run and puts them in the label under
        // the bar; the label is cleared afterwards, whether the run succeeded or not.
        m_result = FillPrdnRun(o, runId(), PrdnConnections(), step, [this](const QString& s) { lblpg->setText(s); });
    });
    lblpg->clear();
    ReportBillProblems(m_result.problems);
    return ok;
}

void RptPrdn::RunReport()
{
    if (!ValidateInput())
        return;
    if (!BuildPrdnData())
        return;
    const QString run = QString::number(runId());
    if (optScreen->isChecked())
        Guard([&] { Cr.setDestination(0); });
    else if (optPrinter->isChecked())
        Guard([&] { Cr.setDestination(1); });
    Guard([&] { SetRptWindow(&Cr); });
    Guard([&] { Cr.Reset(); });
    // By now the run is written; a false result only skips the printing.
    if (optFile->isChecked() && !ApplyFileName())
        return;
    Guard([&] { productionCompanyFormulas(Cr); });
    const QString dates = dmy(DTPFrDt->value()) + QStringLiteral(" to ") + dmy(DTPToDt->value());
    const qint64 party = chosenParty();
    Guard([&] {
        Cr.setFormulas(6, party > 0 ? QStringLiteral("RptHdng= 'Production report from ") + dates + QStringLiteral(" for ") +
                                          cmbParty->text() + QLatin1Char('\'')
                                    : QStringLiteral("RptHdng= 'Production report in house from ") + dates + QLatin1Char('\''));
        // One product chosen: the last line says which of its inputs' issues were left out.
        if (productId() > 0)
            Cr.setFormulas(7, QStringLiteral("LeftOut = '") + PrdnLeftOutText(m_result) + QLatin1Char('\''));
    });
    Guard([&] {
        Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0);
        Cr.setReportFileName(TemplatePath(optDetail->isChecked() ? QStringLiteral("\\RptPrdn.rpt") : QStringLiteral("\\RptPrdnSum.rpt")));
        Cr.setSelectionFormula(QStringLiteral("{Prdn1.ReportId} = ") + run);
        Cr.setDataFiles(0, G.strWorkDb);
        Cr.setDataFiles(1, G.strMstDb);   // the products' quantity decimals
        Cr.setWindowState(2);
        // The subreport has its own selection and data files. Without the ReportId condition it
        // would not be held to this run's rows in Prdn2.
        Cr.setSubreportToChange(QStringLiteral("Consume"));
        Cr.setSelectionFormula(QStringLiteral("{Prdn2.ReportId} = ") + run);
        Cr.setDataFiles(0, G.strWorkDb);
        Cr.setDataFiles(1, G.strMstDb);
        Cr.setSubreportToChange(QString());
    });
    Guard([&] { Cr.setAction(1); });
}

// ====================================================== production variance

RptPrdVar::RptPrdVar(QWidget* parent) : RptLinkBase(parent)
{
    setObjectName(QStringLiteral("RptPrdVar"));
    setWindowTitle(QStringLiteral("Production Report With Variance"));
    addProductFrame({QString(), QStringLiteral("All Products"), QStringLiteral("optAllPrd"), QStringLiteral("Selected"),
                     QStringLiteral("OptSelPrd"), QStringLiteral("txtPrdCode"), QStringLiteral("cboProduct")});
    optBatch = option(QStringLiteral("Batch No"), QStringLiteral("optBatch"));
    optDate = option(QStringLiteral("Date Range"), QStringLiteral("optDate"));
    txtBatchNo = new QLineEdit(this);
    txtBatchNo->setObjectName(QStringLiteral("txtBatchNo"));
    auto* mode = optionFrame(this, QString(), {optBatch, optDate});
    mode->layout()->addWidget(txtBatchNo);
    selectionArea()->addWidget(mode);
    addProgress();

    FrameOptions o;
    o.frDateLabel = QStringLiteral("From ");
    o.toDateLabel = QStringLiteral("To");
    o.orderStyle = vbInformation;
    o.orderTitle = QStringLiteral("Vlidation Messgae");
    o.width = 6255;
    o.height = 4485;
    o.left = 1500;
    o.top = 500;
    // A single work table holds the run; RunReport selects from it by TmpId.
    o.runTables = {QStringLiteral("TmpPrdVar")};
    o.runIdColumn = QStringLiteral("TmpId");
    SetUpFrame(o);
    DTPFrDt->setValue(G.dtFrDt);
    DTPToDt->setValue(G.dtToDt);
    setCausesValidation(cmdClose, false);
    // Batch No needs no connection of its own: choosing it turns Date Range off, which fires this
    // signal.
    connect(optDate, &QRadioButton::toggled, this, [this] { ModeClicked(); });
    optDate->setChecked(true);
    // Repeating the call changes nothing; it sets the fields to match the mode even if the line
    // above fired no signal.
    ModeClicked();
    Guard([this] { FillPartyProductLists(); });
}

// Lets just one way of choosing lines be filled in. Date mode also empties the batch number, while
// batch mode greys the dates but keeps their values for switching back.
void RptPrdVar::ModeClicked()
{
    const bool dates = optDate->isChecked();
    if (dates)
        txtBatchNo->clear();
    txtBatchNo->setEnabled(!dates);
    for (QWidget* w : QList<QWidget*>{DTPFrDt, DTPToDt, lblFrDt, lblToDt})
        w->setEnabled(dates);
}

bool RptPrdVar::OwnChecks()
{
    // The shared product checks go first, so a single message appears at a time.
    if (!PartyProductChecks())
        return false;
    // A batch number made up of spaces counts as empty.
    if (optBatch->isChecked() && txtBatchNo->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("Enter Batch No."));
        txtBatchNo->setFocus();
        return false;
    }
    return true;
}

bool RptPrdVar::BuildVariance()
{
    if (BeginRun() <= 0)
        return false;
    // The options set here name no product: the run is built for the batch or period, and
    // RunReport narrows the print to the chosen product. The dates are passed in batch mode too,
    // with byBatch telling the two modes apart.
    PrdVarOptions o;
    o.byBatch = optBatch->isChecked();
    o.batch = txtBatchNo->text();
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    QStringList problems;
    const bool ok = RunWithProgress([&](const ProgressFn& step) { FillPrdVarRun(o, runId(), PrdnConnections(), step, &problems); });
    ReportBillProblems(problems);
    return ok;
}

void RptPrdVar::RunReport()
{
    if (!ValidateInput())
        return;
    if (!BuildVariance())
        return;
    if (!ApplyOutput())
        return;
    QString selection = QStringLiteral("{TmpPrdVar.TmpId} = ") + QString::number(runId());
    // The tag of the code box holds the product id. Run 7 with product 42 gives "{TmpPrdVar.TmpId}
    // = 7 and {TmpPrdVar.OPPrdId} = 42"; with all products the second condition is absent.
    if (OptSelPrd->isChecked())
        selection += QStringLiteral(" and {TmpPrdVar.OPPrdId} = ") + QString::number(Tag(TxtPrdCode).toLongLong());
    // All settings share one Guard, so the first that fails also skips the rest, including the
    // action that starts the report.
    Guard([&] {
        productionCompanyFormulas(Cr);
        Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0);
        Cr.setReportFileName(TemplatePath(QStringLiteral("\\RptPrdVar.rpt")));
        Cr.setSelectionFormula(selection);
        Cr.setDataFiles(0, G.strWorkDb);
        Cr.setDataFiles(1, G.strMstDb);
        Cr.setDataFiles(2, G.strMstDb);
        Cr.setWindowState(2);
        SetRptWindow(&Cr);
        Cr.setAction(1);
    });
}

// ================================================================ consumption

RptCons::RptCons(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("RptCons"));
    setWindowTitle(QStringLiteral("Consumption Report"));
    optDet = option(QStringLiteral("&Detail"), QStringLiteral("optDet"));
    optSum = option(QStringLiteral("&Summary"), QStringLiteral("optSum"));
    selectionArea()->addWidget(optionFrame(this, QStringLiteral("Report type"), {optDet, optSum}));
    OptAll = option(QStringLiteral("All"), QStringLiteral("OptAll"));
    OptSelected = option(QStringLiteral("Selected"), QStringLiteral("OptSelected"));
    CmbSelected = new ComboBox(this);
    CmbSelected->setObjectName(QStringLiteral("CmbSelected"));
    CmbSelected->setOpenOnFocus(true);
    CmbSelected->setMinimumWidth(260);
    setDiscardApostrophe(CmbSelected);
    auto* products = optionFrame(this, QStringLiteral("Products"), {OptAll, OptSelected});
    products->layout()->addWidget(CmbSelected);
    selectionArea()->addWidget(products);
    pg = new QProgressBar(this);
    pg->setObjectName(QStringLiteral("pg"));
    // Shown only while BuildConsumption is working.
    pg->hide();
    selectionArea()->addWidget(pg);

    FrameOptions o;
    o.dateFormat = QStringLiteral("dd/MM/yyyy");
    // With no file output, RunReport has just the printer and the screen to tell apart.
    o.hasFile = false;
    o.outputCaption = QStringLiteral("Destination");
    o.width = 5835;
    o.height = 5775;
    o.left = 2500;
    o.top = 1200;
    o.runTables = {QStringLiteral("Cons")};
    o.runIdColumn = QStringLiteral("ConsId");
    SetUpFrame(o);
    DTPFrDt->setValue(G.dtFrDt);
    // Today when it lies in the open year, otherwise the last day of that year, so an earlier year
    // opens with its full period.
    DTPToDt->setValue(IsInFinYr(QDate::currentDate()) ? QDate::currentDate() : G.dtToDt);
    optDet->setChecked(true);
    OptAll->setChecked(true);
    // OptSelected has been off from the start, so its toggled signal will not fire to disable the
    // box.
    CmbSelected->setEnabled(false);
    // The tag holds the id of the validated product, and an empty tag means none. chosenProduct()
    // and OwnChecks() read the tag, not the text.
    setTag(CmbSelected, QString());
    // "All" means all: the chosen product no longer narrows the run.
    connect(OptSelected, &QRadioButton::toggled, this, [this](bool on) { CmbSelected->setEnabled(on); });
    // The signal asks whether to cancel leaving the box, the method whether the name is
    // acceptable, hence the negation.
    connect(events(CmbSelected), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !CmbSelectedValidate(); });
    Guard([this] {
        auto rs = G.cnMst->query(QStringLiteral("select PrdId, PrdName from PrdMst where NewId = ? order by PrdName"), {G.intNewId});
        while (rs.next())
            CmbSelected->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
        CmbSelected->setListIndex(-1);
    });
}

// Turns the typed name into a product id in the tag. An empty name is accepted and clears the tag,
// so the user can leave the box; OwnChecks refuses it later if Selected is still on.
bool RptCons::CmbSelectedValidate()
{
    const QString name = CmbSelected->text();
    if (name.isEmpty()) {
        setTag(CmbSelected, QString());
        return true;
    }
    // Both sides are compared in capitals and without outer spaces, so " bolt " finds "Bolt". The
    // search stays within the current company, and an id of 0 or less counts as not found.
    const qint64 id = qint64(Val(GetFldVal(G.cnMst, QStringLiteral("Select PrdId from PrdMst where NewId = ? And upper(trim(PrdName)) = ?"),
                                           {G.intNewId, name.trimmed().toUpper()})));
    if (id <= 0) {
        refuse(QStringLiteral("Product Name doesn't found"));
        return false;
    }
    setTag(CmbSelected, QString::number(id));
    return true;
}

qint64 RptCons::chosenProduct() const
{
    // With All chosen the result is 0 even if the tag still holds a product picked earlier.
    return OptSelected->isChecked() ? Tag(CmbSelected).toLongLong() : 0;
}

bool RptCons::OwnChecks()
{
    // An empty tag converts to 0, so this also catches a box that was left blank.
    if (OptSelected->isChecked() && Tag(CmbSelected).toLongLong() <= 0) {
        refuse(QStringLiteral("Please Select the product."));
        CmbSelected->setFocus();
        return false;
    }
    return true;
}

bool RptCons::BuildConsumption()
{
    // A new run every time: a period without lines shows an empty report,
    // never the previous one.
    if (BeginRun() <= 0)
        return false;
    ConsOptions o;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.prdId = chosenProduct();
    pg->setValue(0);
    pg->show();
    bool ok = true;
    // This window has its own bar and so does the error handling here, where the others use
    // RunWithProgress.
    try {
        FillConsRun(o, runId(), PrdnConnections(), PacedBar(pg));
    } catch (const db::DbError& e) {
        // TellRunFailure gets the first chance to explain the error; the general box appears only
        // when it returns false, so the user sees one message.
        if (!TellRunFailure(e))
            MsgBox(RunErrorText(e.description(), e.number(), QString()), vbInformation, QStringLiteral("Error detected"));
        // A flag instead of a return, so the bar is hidden after a failure as well.
        ok = false;
    }
    pg->hide();
    return ok;
}

void RptCons::RunReport()
{
    if (!ValidateInput())
        return;
    if (!BuildConsumption())
        return;
    const QString fmt = QStringLiteral("dd-MMM-yyyy");
    // One try around all the settings: the first error skips the rest, so the report is not
    // started half set up.
    try {
        Cr.Reset();
        SetRptWindow(&Cr);
        Cr.setWindowState(2);
        Cr.setSelectionFormula(QStringLiteral("{Cons.ConsId} = ") + QString::number(runId()));
        Cr.setDestination(optPrinter->isChecked() ? 1 : 0);
        Cr.setPaperSize(G.cnSet ? GetPaperSize(G.intNewId) : 0);
        Cr.setReportFileName(TemplatePath(optDet->isChecked() ? QStringLiteral("\\RptCons.rpt") : QStringLiteral("\\RptConsSum.rpt")));
        // The slots differ from those of productionCompanyFormulas: here the name is in 1 and the
        // title in 7, so that helper can't be swapped in.
        Cr.setFormulas(1, QStringLiteral("CompName= '") + G.strCompName + QLatin1Char('\''));
        Cr.setFormulas(2, QStringLiteral("CompAdd1= '") + G.strCompAdd1 + QLatin1Char('\''));
        Cr.setFormulas(3, QStringLiteral("CompAdd2= '") + G.strCompAdd2 + QLatin1Char('\''));
        Cr.setFormulas(4, QStringLiteral("CompCity= '") + G.strCompCity + QLatin1Char('\''));
        Cr.setFormulas(7, QStringLiteral("RptTitle='Consumption report from ") + DTPFrDt->value().toString(fmt) + QStringLiteral(" To ") +
                              DTPToDt->value().toString(fmt) + QLatin1Char('\''));
        // Position 0 is the run's table in the work database; 1 to 3 are in the master database.
        Cr.setDataFiles(0, G.strWorkDb);
        for (int i = 1; i <= 3; ++i)
            Cr.setDataFiles(i, G.strMstDb);
        Cr.setAction(1);
    } catch (const rpt::ReportError& e) {
        // NumberShown decides from the description whether the error number is added, as in
        // "description Report 5".
        MsgBox(NumberShown(e.description()) ? e.description() + QStringLiteral(" Report ") + QString::number(e.number())
                                            : e.description(),
               vbInformation, QStringLiteral("Error detected"));
    } catch (const db::DbError& e) {
        MsgBox(RunErrorText(e.description(), e.number(), QString()), vbInformation, QStringLiteral("Error detected"));
    }
}

// ================================================================ registry

void RegisterProductionReportWindows()
{
    // Each key equals the object name set in that window's constructor. The factories ignore the
    // parameter map and make a new window without a parent at each call; nothing is built at
    // registration.
    RegisterWindow(QStringLiteral("RptMtrlRqmt"), [](const QVariantMap&) { return new RptMtrlRqmt; });
    RegisterWindow(QStringLiteral("RptPrdn"), [](const QVariantMap&) { return new RptPrdn; });
    RegisterWindow(QStringLiteral("RptPrdVar"), [](const QVariantMap&) { return new RptPrdVar; });
    RegisterWindow(QStringLiteral("RptCons"), [](const QVariantMap&) { return new RptCons; });
}

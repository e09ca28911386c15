/*
 * Lets the user pick a party or in-house production, material and product groups and a period,
 * then reads the matching movements, stores them as a run and hands that run to a report template.
 * The combo boxes carry database ids beside their names; RunOptions turns them into an MROptions,
 * ReadMRRun turns that into an MRData, and WriteMRRun stores it under the id that BeginRun
 * obtained. HandOverReport comes last, because its selection refers to the stored rows by that id.
 * m_building is set only around the reading and the writing, and RunError uses it to choose how a
 * failure is reported.
 */
#include "reports/rptMR.h"

#include "core/Context.h"
#include "core/LibFun02.h"
#include "core/LibWin.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgressPace.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

using namespace ui;

namespace {

// Gives dates the form used in the messages and in the report title, such as 05-Apr-2024.
QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd-MMM-yyyy")); }

// Returns the pointer with its own type, so a control can be created, named and assigned to its
// member in one expression.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace

rptMR::rptMR(QWidget* parent) : RptDlgFrame(parent)
{
    setObjectName(QStringLiteral("rptMR"));
    setWindowTitle(QStringLiteral("Material Reconciliation"));

    // Parties.
    fraParties = named(new QGroupBox(QStringLiteral("Parties"), this), "fraParties");
    optSelPrty = named(new QRadioButton(QStringLiteral("P&arty"), fraParties), "optSelPrty");
    optAllPrty = named(new QRadioButton(QStringLiteral("&All"), fraParties), "optAllPrty");
    optInhouse = named(new QRadioButton(QStringLiteral("&In house"), fraParties), "optInhouse");
    CboParty = named(new ComboBox(fraParties), "CboParty");
    TxtParty = named(new QLineEdit(fraParties), "TxtParty");
    setDiscardApostrophe(TxtParty);
    {
        auto* g = new QGridLayout(fraParties);
        g->addWidget(optSelPrty, 0, 0);
        g->addWidget(optAllPrty, 0, 1);
        g->addWidget(optInhouse, 0, 2);
        g->addWidget(TxtParty, 1, 0);
        g->addWidget(CboParty, 1, 1, 1, 2);
        g->setColumnStretch(1, 1);
    }
    // Raw material.
    fraRaw = named(new QGroupBox(QStringLiteral("Raw Material"), this), "fraRaw");
    optAllPrd = named(new QRadioButton(QStringLiteral("A&ll"), fraRaw), "optAllPrd");
    optSelPrd = named(new QRadioButton(QStringLiteral("S&elected"), fraRaw), "optSelPrd");
    TxtPrdCode = named(new QLineEdit(fraRaw), "TxtPrdCode");
    setDiscardApostrophe(TxtPrdCode);
    CboProduct = named(new ComboBox(fraRaw), "CboProduct");
    {
        auto* g = new QGridLayout(fraRaw);
        g->addWidget(optAllPrd, 0, 0);
        g->addWidget(optSelPrd, 0, 1);
        g->addWidget(TxtPrdCode, 1, 0);
        g->addWidget(CboProduct, 1, 1, 1, 2);
        g->setColumnStretch(1, 1);
    }
    // Product groups of the outputs (in-house only) and of the inputs.
    auto groupFrame = [this](const char* name, const QString& caption, ComboBox*& main, ComboBox*& sub,
                             const char* mainName, const char* subName) {
        // main and sub are references to the member pointers, so this helper sets the members
        // themselves; they must be set before the connections further down copy them.
        auto* f = named(new QGroupBox(caption, this), name);
        main = named(new ComboBox(f), mainName);
        sub = named(new ComboBox(f), subName);
        auto* g = new QGridLayout(f);
        auto* lm = new QLabel(QStringLiteral("Maing Group"), f);
        lm->setBuddy(main);
        auto* ls = new QLabel(QStringLiteral("Sub Group"), f);
        ls->setBuddy(sub);
        g->addWidget(lm, 0, 0);
        g->addWidget(main, 0, 1);
        g->addWidget(ls, 1, 0);
        g->addWidget(sub, 1, 1);
        g->setColumnStretch(1, 1);
        return f;
    };
    fraOutGrp = groupFrame("fraOutGrp", QStringLiteral("Product Main Group / Sub Group for Output material"), cmbMnGrp,
                           cmbSubGrp, "cmbMnGrp", "cmbSubGrp");
    fraInGrp = groupFrame("fraInGrp", QStringLiteral("Product Main Group / Sub Group for Intput material"), cmbMnGrpIn,
                          cmbSubGrpIn, "cmbMnGrpIn", "cmbSubGrpIn");
    // Report type and progress.
    fraType = named(new QGroupBox(QStringLiteral("Report Type"), this), "fraType");
    optDet = named(new QRadioButton(QStringLiteral("Detail"), fraType), "optDet");
    optSum = named(new QRadioButton(QStringLiteral("Summary"), fraType), "optSum");
    {
        auto* h = new QHBoxLayout(fraType);
        h->addWidget(optDet);
        h->addWidget(optSum);
    }
    pg = named(new QProgressBar(this), "pg");
    pg->setTextVisible(false);
    pg->setValue(0);

    auto* top = new QHBoxLayout;
    top->addWidget(fraParties, 1);
    top->addWidget(fraRaw, 1);
    selectionArea()->addLayout(top);
    selectionArea()->addWidget(fraOutGrp);
    selectionArea()->addWidget(fraInGrp);
    selectionArea()->addWidget(fraType);

    FrameOptions o;
    o.frDateLabel = QStringLiteral("From date");
    o.toDateLabel = QStringLiteral("To date");
    o.checkForm = OrderOnly;
    o.orderStyle = vbInformation;
    o.orderTitle = QStringLiteral("Validation Message");
    o.width = 7170;
    o.height = 6600;
    o.left = 2500;
    o.top = 500;
    o.runTables = {QStringLiteral("MR1"), QStringLiteral("MR2")};
    o.runIdColumn = QStringLiteral("RptId");
    SetUpFrame(o);
    // The position count - 1 puts the bar just before the last item: with four items it becomes
    // the fourth and the old last one the fifth. The cast is needed because QLayout has no
    // insertWidget, and it holds only while the form's main layout is a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, pg);

    // A typed apostrophe never reaches a query; the boxes select their text on focus.
    for (QLineEdit* box : {TxtParty, TxtPrdCode})
        connect(events(box), &ControlEvents::gotFocus, this, [box] { SelAllText(box); });
    // A party is chosen by its code or its name; a name typed replaces the one shown.
    connect(events(TxtParty), &ControlEvents::validate, this, [this](bool& cancel) { cancel = !TxtPartyValidate(); });
    connect(events(CboParty), &ControlEvents::gotFocus, this, [this] { SelAllText(CboParty); });
    connect(events(CboParty), &ControlEvents::validate, this, [this](bool&) { CboPartyValidate(); });
    // Each pair is captured by value, so a main group box refreshes only its own sub group box.
    // The validate event covers a name that was typed, and activated covers a pick from the list.
    // Qt does not emit activated for index changes made by code, so FillSelLists leaves the sub
    // group boxes unfilled until the user acts.
    for (auto [main, sub] : {std::pair{cmbMnGrp, cmbSubGrp}, std::pair{cmbMnGrpIn, cmbSubGrpIn}}) {
        connect(events(main), &ControlEvents::validate, this, [this, main, sub](bool&) { FillSubGroups(main, sub); });
        connect(main, &QComboBox::activated, this, [this, main, sub](int) { FillSubGroups(main, sub); });
    }
    // Switching buttons fires toggled for the one released and the one pressed, so modeChanged may
    // run twice; it works from the current state alone, and repeating it changes nothing.
    for (QRadioButton* b : {optSelPrty, optAllPrty, optInhouse})
        connect(b, &QRadioButton::toggled, this, [this] { modeChanged(); });

    FillSelLists();
    if (CboParty->count() > 0)
        CboParty->setCurrentIndex(0);
    optSum->setChecked(true);
    optSelPrty->setChecked(true);
    optAllPrd->setChecked(true);
    // Applies the starting mode without relying on one of the calls above having caused a toggle.
    modeChanged();
}

// Selects the party whose code was typed. The result is negated into the cancel flag of the
// validate event, so false refuses the entry. An empty box is accepted and leaves the current
// party as it is.
bool rptMR::TxtPartyValidate()
{
    const QString code = TxtParty->text().trimmed().toUpper();
    if (code.isEmpty())
        return true;
    int index = -1;
    auto rs = G.cnMst->query(QStringLiteral("SELECT ActId FROM ActMst WHERE NewId = ? AND upper(trim(ActUsrCode1)) = ? ORDER BY ActId"),
                             {G.intNewId, code});
    // Several accounts may share a code, and CboParty lists only some account group types. The
    // loop therefore passes over ids that are not in the list and stops at the lowest one that is.
    while (index < 0 && rs.next())
        index = CboParty->findId(rs.lng(QStringLiteral("ActId")));
    if (index < 0) {
        MsgBox(QStringLiteral("There is no party with this code."), vbInformation, QStringLiteral("Validation Message"));
        return false;
    }
    CboParty->setCurrentIndex(index);
    return true;
}

// Matches the typed name to a list row, ignoring case and outer blanks but requiring the whole
// name. This keeps the selected index, which supplies the party id, in step with the text.
void rptMR::CboPartyValidate()
{
    const QString typed = CboParty->currentText();
    const int index = CboParty->findText(typed.trimmed(), Qt::MatchFixedString);
    // The matching row is already selected, so there is nothing to change.
    if (index == CboParty->currentIndex() && index >= 0)
        return;
    // With no match the index becomes -1, which also empties the edit field. The typed text is put
    // back so the user can correct it, and RunReport asks for a party as long as no row is
    // selected.
    CboParty->setCurrentIndex(index);
    if (index < 0)
        CboParty->setEditText(typed);
}

// An in-house run has no party, and only such a run limits its outputs by group. Hiding the output
// groups does not reset them; RunOptions ignores them in party mode.
void rptMR::modeChanged()
{
    const bool inHouse = optInhouse->isChecked();
    CboParty->setEnabled(!inHouse);
    TxtParty->setEnabled(!inHouse);
    fraOutGrp->setVisible(inHouse);
}

// Each query has its own Guard, so one that fails does not keep the other lists from being filled.
void rptMR::FillSelLists()
{
    Guard([&] {
        auto rs = G.cnMst->query(QStringLiteral("SELECT ActId, ActName FROM ActMst, ActGrpMst WHERE ActMst.NewId = ? "
                                                "AND ActMst.ActGrpId = ActGrpMst.ActGrpId AND "
                                                "ActGrpType IN ('ASST', 'LIAB', 'EMPY', 'PRTY') ORDER BY ActName"),
                                 {G.intNewId});
        while (rs.next())
            CboParty->addItem(rs.str(QStringLiteral("ActName")), rs.lng(QStringLiteral("ActId")));
    });
    Guard([&] {
        auto rs = G.cnMst->query(
            QStringLiteral("SELECT PrdId, PrdName FROM PrdMst WHERE NewId = ? AND PrdType = '1' ORDER BY PrdName"),
            {G.intNewId});
        while (rs.next())
            CboProduct->addItem(rs.str(QStringLiteral("PrdName")), rs.lng(QStringLiteral("PrdId")));
    });
    // This entry must go in before the groups so that it takes index 0, which GroupProducts reads
    // as no group chosen.
    for (ComboBox* c : {cmbMnGrp, cmbMnGrpIn})
        c->addItem(QStringLiteral("All main groups"), 0);
    Guard([&] {
        auto rs = G.cnMst->query(
            QStringLiteral("SELECT PrdGrpMnId, PrdGrpMnName FROM PrdGrpMn WHERE NewId = ? ORDER BY PrdGrpMnName"), {G.intNewId});
        // One pass over the result fills both boxes, giving them the same groups in the same
        // order.
        while (rs.next())
            for (ComboBox* c : {cmbMnGrp, cmbMnGrpIn})
                c->addItem(rs.str(QStringLiteral("PrdGrpMnName")), rs.lng(QStringLiteral("PrdGrpMnId")));
    });
    cmbMnGrp->setCurrentIndex(0);
    cmbMnGrpIn->setCurrentIndex(0);
}

// Rebuilds the sub group list for the selected main group. The first entry is added even when the
// query fails or is skipped, so index 0 exists and means no narrowing by sub group.
void rptMR::FillSubGroups(ComboBox* mainGroup, ComboBox* subGroup)
{
    subGroup->clear();
    subGroup->addItem(QStringLiteral("All sub groups"), 0);
    // Both a name that matches no row and the first entry, whose id is 0, give 0 here; the list
    // then holds "All sub groups" alone.
    const qint64 mainId = mainGroup->listIndex() >= 0 ? mainGroup->itemId(mainGroup->listIndex()) : 0;
    if (mainId > 0)
        Guard([&] {
            auto rs = G.cnMst->query(QStringLiteral("SELECT PrdGrpId, PrdGrpName FROM PrdGrpMst WHERE NewId = ? "
                                                    "AND PrdGrpMnId = ? ORDER BY PrdGrpName"),
                                     {G.intNewId, mainId});
            while (rs.next())
                subGroup->addItem(rs.str(QStringLiteral("PrdGrpName")), rs.lng(QStringLiteral("PrdGrpId")));
        });
    subGroup->setCurrentIndex(0);
}

// Returns the product ids of the chosen sub group or, without one, of the whole main group. The
// list is empty both when no main group is chosen and when the chosen group has no products, so a
// caller cannot tell these two cases apart.
QList<qint64> rptMR::GroupProducts(const ComboBox* mainGroup, const ComboBox* subGroup) const
{
    QList<qint64> out;
    if (mainGroup->listIndex() < 1)
        return out;
    // A sub group box that was never filled has no selected row, so it falls to the main group
    // query just as "All sub groups" does.
    const bool bySub = subGroup->listIndex() >= 1;
    const qint64 id = bySub ? subGroup->itemId(subGroup->listIndex()) : mainGroup->itemId(mainGroup->listIndex());
    auto rs = bySub ? G.cnMst->query(QStringLiteral("SELECT PrdId FROM PrdMst WHERE PrdGrpId = ? ORDER BY PrdId"), {id})
                    : G.cnMst->query(QStringLiteral("SELECT PrdMst.PrdId FROM PrdMst, PrdGrpMst WHERE "
                                                    "PrdGrpMst.PrdGrpId = PrdMst.PrdGrpId AND PrdGrpMst.PrdGrpMnId = ? "
                                                    "ORDER BY PrdMst.PrdId"),
                                     {id});
    while (rs.next())
        out << rs.lng(QStringLiteral("PrdId"));
    return out;
}

// Collects the run's settings from the controls, querying the database for the products of the
// chosen groups. outputsChosen may be null; otherwise it receives whether the output list has
// products, which is false in party mode because that list is not filled there.
MROptions rptMR::RunOptions(bool* outputsChosen) const
{
    MROptions o;
    o.inHouse = optInhouse->isChecked();
    o.partyId = CboParty->listIndex() >= 0 ? CboParty->itemId(CboParty->listIndex()) : 0;
    o.from = DTPFrDt->value();
    o.to = DTPToDt->value();
    o.newId = G.intNewId;
    o.oldId = G.intOldId;
    o.locId = G.intLocId;
    if (o.inHouse)
        o.outputs = GroupProducts(cmbMnGrp, cmbSubGrp);
    if (outputsChosen)
        *outputsChosen = !o.outputs.isEmpty();
    o.inputs = GroupProducts(cmbMnGrpIn, cmbSubGrpIn);
    // "Selected" raw material: that material alone (within the input group, when one is chosen).
    if (optSelPrd->isChecked() && CboProduct->listIndex() >= 0) {
        const qint64 id = CboProduct->itemId(CboProduct->listIndex());
        // With a group of products 4, 7 and 9, choosing 7 gives {7} and choosing 5 gives {-1};
        // without a group, 5 gives {5}. The -1 is needed because an empty list would look the same
        // as no choice at all.
        if (o.inputs.isEmpty() || o.inputs.contains(id))
            o.inputs = {id};
        else
            o.inputs = {-1};   // the material is not in the chosen group: nothing
    }
    return o;
}

// The mode picks the MR1 or MR2 template and the report type picks its Sum form. The leading
// backslash is part of the name that is returned.
QString rptMR::TemplateName() const
{
    const bool sum = optSum->isChecked();
    if (optInhouse->isChecked())
        return sum ? QStringLiteral("\\RptMR2Sum.rpt") : QStringLiteral("\\RptMR2.rpt");
    return sum ? QStringLiteral("\\RptMR1Sum.rpt") : QStringLiteral("\\RptMR1.rpt");
}

// Runs the steps in an order that leaves nothing behind when there is nothing to report: input
// checks, reading, the test for rows, and only then BeginRun, writing and the hand-over.
void rptMR::RunReport()
{
    const bool inHouse = optInhouse->isChecked();
    // The party is asked for in party mode only: an in-house run needs none.
    if (!inHouse && (CboParty->listIndex() < 0 || CboParty->text().isEmpty())) {
        MsgBox(QStringLiteral("Please select the party name"), vbInformation, QStringLiteral("Help message"));
        CboParty->setFocus();
        return;
    }
    if (!ValidateInput())
        return;
    blnRowsFound = false;
    bool outputsChosen = false;
    const MROptions o = RunOptions(&outputsChosen);
    // This is a notice only; the run goes on with the empty output list.
    if (inHouse && !outputsChosen)
        MsgBox(QStringLiteral("There is no product from the selected groups. Rerport for all products will be displayed."),
               vbExclamation, QStringLiteral("Informative message"));

    MRData data;
    // The flag has to be on before Guard is entered, since RunError looks at it, and it is cleared
    // straight after, before the result is tested, so a failed read cannot leave it on.
    m_building = true;
    pg->setValue(0);
    const bool read = Guard([&] {
        data = ReadMRRun(o, G.cnYear, G.cnMst, PacedBar(pg, true));
    });
    pg->setValue(0);
    m_building = false;
    if (!read)
        return;
    if (data.documentLines == 0) {
        if (inHouse)
            MsgBox(QStringLiteral("There is no production of inhouse material from ") + dmy(o.from) + QStringLiteral(" to ") +
                       dmy(o.to),
                   vbInformation, QStringLiteral("Informtive message"));
        else
            MsgBox(QStringLiteral("Nothing has been dispatched to ") + CboParty->text() + QStringLiteral(" from ") + dmy(o.from) +
                       QStringLiteral(" to ") + dmy(o.to),
                   vbInformation, QStringLiteral("Informtive message"));
        return;
    }
    blnRowsFound = true;
    // The id is taken only once rows are known to exist, so an empty period uses up no run.
    // Without a valid id nothing is written or printed.
    if (BeginRun() <= 0)
        return;
    m_building = true;
    const bool written = Guard([&] { WriteMRRun(data, runId(), G.cnWork); });
    m_building = false;
    if (!written)
        return;
    // Refused entries are listed after the rest has been stored, and the report still follows.
    if (!data.refused.isEmpty())
        MsgBox(data.refused.join(QLatin1Char('\n')), vbExclamation, QStringLiteral("Informative message"));

    HandOver h;
    // Limits the template to the rows of this run; for run 12 the text is "{MR1.RptId} = 12".
    h.selection = QStringLiteral("{MR1.RptId} = ") + QString::number(runId());
    h.templateName = TemplateName();
    h.companyFormulas = 5;
    // The title is passed as a formula assignment, so its text stands between single quotes and
    // the closing one must be added after the last date.
    h.titleFormula = inHouse ? QStringLiteral("RptHdng=' Material reconciliation In house from ") + dmy(o.from) +
                                   QStringLiteral(" to ") + dmy(o.to) + QLatin1Char('\'')
                             : QStringLiteral("RptHdng=' Material reconciliation for ") + CboParty->text() +
                                   QStringLiteral(" from ") + dmy(o.from) + QStringLiteral(" to ") + dmy(o.to) +
                                   QLatin1Char('\'');
    // 2 and 3: the materials' and products' quantity decimals; 4: the
    // summaries read MR2 twice.
    h.dataFiles = {{0, G.strWorkDb}, {1, G.strWorkDb}, {2, G.strMstDb}, {3, G.strMstDb}, {4, G.strWorkDb}};
    HandOverReport(h);
}

// A failure while the run is read or written is shown as a run error; at other times, such as
// during the hand-over, the message is marked "(Printing)" so the user can tell the two stages
// apart.
void rptMR::RunError(const QString& description, int number, const QString& source)
{
    if (m_building) {
        ShowRunError(description, number, source);
        return;
    }
    MsgBox(QStringLiteral("(Printing) ") + RunErrorText(description, number, source), vbInformation,
           QStringLiteral("Information message"));
}
